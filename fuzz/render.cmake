# Fuzz targets of the render pass: the free-form words of the material command and the text
# substitutions of overlay lines.
if(TARGET tavix_render)
  tavix_add_fuzz(render_words SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_words.cpp
                 LIBS tavix_render)
endif()
# The colour- and alpha-map files and the map editors' stream.
if(TARGET tavix_render)
  tavix_add_fuzz(render_cmap SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_cmap.cpp LIBS tavix_render)
endif()
# Image buffers from random grids, matrices and windows; the plane resampler over random sizes.
if(TARGET tavix_render)
  tavix_add_fuzz(render_image SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_image.cpp
                 LIBS tavix_render)
  tavix_add_fuzz(render_scale SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_scale.cpp
                 LIBS tavix_render)
endif()
