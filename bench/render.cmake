# Frame time of the render pass: a lit, colour-mapped grid surface of about 2 million triangles
# off-screen, redrawn unchanged and with its arrays rebuilt, beside the same mesh drawn by VTK.
if(TARGET tavix_render)
  tavix_add_bench(bench_render_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_frame.cpp
                  LIBS tavix_render)
  if(TARGET bench_render_frame)
    target_compile_definitions(bench_render_frame PRIVATE
      TAVIX_VTK_PEER="${CMAKE_CURRENT_LIST_DIR}/render_vtk_surface.py")
  endif()
endif()
# Map work against numpy in the same run: fscale over 67 M values, and parsing editor maps.
if(TARGET tavix_render)
  tavix_add_bench(bench_render_cmap SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_cmap.cpp
                  LIBS tavix_render)
  if(TARGET bench_render_cmap)
    target_compile_definitions(bench_render_cmap PRIVATE
      TAVIX_NUMPY_PEER="${CMAKE_CURRENT_LIST_DIR}/render_cmap_numpy.py")
  endif()
endif()
