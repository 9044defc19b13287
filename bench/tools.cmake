# Delay from a mouse drag to the redrawn frame through the event loop, off-screen.
if(TARGET tavix_tools)
  tavix_add_bench(bench_tools_drag SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools_drag.cpp
                  LIBS tavix_tools)
endif()
