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

# A 1000 x 1000 grid loaded by whole tavix runs, off-screen beside without graphics.
if(TARGET tavix)
  tavix_add_bench(bench_render_batch_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_batch_load.cpp)
  if(TARGET bench_render_batch_load)
    target_compile_definitions(bench_render_batch_load PRIVATE
      TAVIX_BIN_DIR="${CMAKE_BINARY_DIR}/bin" TAVIX_SHARE_DIR="${TAVIX_SOURCE_HOME}")
    add_dependencies(bench_render_batch_load tavix)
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

# Image buffers built from a turned 1024 x 1024 plane beside VTK's reslice and colour mapping,
# and an unchanged redraw beside a bare pixel write.
if(TARGET tavix_render)
  tavix_add_bench(bench_render_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_image.cpp
                  LIBS tavix_render)
  if(TARGET bench_render_image)
    target_compile_definitions(bench_render_image PRIVATE
      TAVIX_VTK_PEER="${CMAKE_CURRENT_LIST_DIR}/render_image_vtk.py")
  endif()
endif()

# The volume ray caster and the textured slices on the Marschner-Lobb volume, beside VTK's
# fixed-point ray caster and smart volume mapper in the same run.
if(TARGET tavix_render)
  tavix_add_bench(bench_render_volume SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_volume.cpp
                  LIBS tavix_render)
  if(TARGET bench_render_volume)
    target_compile_definitions(bench_render_volume PRIVATE
      TAVIX_VTK_VOLUME_PEER="${CMAKE_CURRENT_LIST_DIR}/render_volume_vtk.py")
  endif()
endif()
