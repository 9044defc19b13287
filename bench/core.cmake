# Benchmarks of the object model's helpers.
tavix_add_bench(core_minmax SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_minmax.cpp LIBS tavix_core)
