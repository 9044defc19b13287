# Key frames: interpolating every track of 64 objects over 10000 frames (straight lines and the
# cubic spline), and recording 100 interpolated frames of a small scene off-screen as pictures.
if(TARGET tavix_render)
  tavix_add_bench(bench_anim SOURCES ${CMAKE_CURRENT_LIST_DIR}/anim_intp.cpp LIBS tavix_render)
endif()
