# The triangle file "tri" of a 1024 x 1024 surface (2 million triangles), beside VTK's ASCII
# legacy writer on the same mesh in the same run.
if(TARGET tavix_export)
  tavix_add_bench(bench_export_tri SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_tri.cpp
                  LIBS tavix_export tavix_geometry)
  if(TARGET bench_export_tri)
    target_compile_definitions(bench_export_tri PRIVATE
      TAVIX_VTK_TRI="${CMAKE_CURRENT_LIST_DIR}/export_vtk_tri.py")
  endif()
endif()
