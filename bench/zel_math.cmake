# Expression evaluation speed, and the reference loops run by tclsh.
tavix_add_bench(zel_math_bench SOURCES ${CMAKE_SOURCE_DIR}/bench/zel_math_loops.cpp LIBS tavix_zel)
if(TARGET zel_math_bench)
  target_compile_definitions(zel_math_bench PRIVATE
    TAVIX_BENCH_TCL_DIR="${CMAKE_SOURCE_DIR}/bench/tcl"
    TAVIX_BENCH_ZEL_DIR="${CMAKE_SOURCE_DIR}/bench/zel")
endif()
