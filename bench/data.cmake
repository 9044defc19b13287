# Loading a 64 MB grid file against a plain sequential read of the same file.
tavix_add_bench(data_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_load.cpp LIBS tavix_data)
