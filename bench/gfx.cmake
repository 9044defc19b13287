# Benchmarks of the platform layer: off-screen frame times with Mesa's llvmpipe.
if(TARGET tavix_gfx)
  tavix_add_bench(gfx_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfx_frame.cpp LIBS tavix_gfx)
endif()
