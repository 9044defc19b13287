# Loading a 50 x 50 x 50 mesh of 8-node bricks from a text element file, and the gradient on
# it, beside VTK reading the same mesh as a legacy file and making every element face into
# normals-carrying triangles, and VTK's gradient filter, in the same run.
if(TARGET tavix_elements)
  tavix_add_bench(bench_elements_mesh SOURCES ${CMAKE_CURRENT_LIST_DIR}/elements_mesh.cpp
                  LIBS tavix_elements)
  if(TARGET bench_elements_mesh)
    target_compile_definitions(bench_elements_mesh PRIVATE
      TAVIX_VTK_ELEMENTS="${CMAKE_CURRENT_LIST_DIR}/elements_vtk.py")
  endif()
endif()
