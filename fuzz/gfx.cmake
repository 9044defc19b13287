# Fuzz targets of the platform layer: the picture decoders.
if(TARGET tavix_gfx)
  tavix_add_fuzz(gfx_png SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfx_png.cpp LIBS tavix_gfx)
  tavix_add_fuzz(gfx_jpeg SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfx_jpeg.cpp LIBS tavix_gfx)
endif()
