# Interpreter: commands dispatched per second through the read-execute loop.
tavix_add_bench(bench_zel_dispatch SOURCES ${CMAKE_SOURCE_DIR}/bench/zel_dispatch.cpp LIBS tavix_zel)
