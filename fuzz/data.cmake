# Data readers: grid files, byte-grid sizes and RGB images from arbitrary bytes.
# The hostile files too large to keep (an endless title, a picture bomb) come from the data
# fixture script.
tavix_add_fuzz(data_grid SOURCES ${CMAKE_SOURCE_DIR}/fuzz/data_grid.cpp LIBS tavix_data
               SEEDS_FROM data_fixtures ${CMAKE_BINARY_DIR}/fixtures/data/fuzz/data_grid)
tavix_add_fuzz(data_bytesize SOURCES ${CMAKE_SOURCE_DIR}/fuzz/data_bytesize.cpp LIBS tavix_data)
tavix_add_fuzz(data_rgb SOURCES ${CMAKE_SOURCE_DIR}/fuzz/data_rgb.cpp LIBS tavix_data
               SEEDS_FROM data_fixtures ${CMAKE_BINARY_DIR}/fixtures/data/fuzz/data_rgb)
# Kernel files: the convolution cases' kernels come from the filter fixture script.
tavix_add_fuzz(data_kernel SOURCES ${CMAKE_SOURCE_DIR}/fuzz/data_kernel.cpp LIBS tavix_data
               SEEDS_FROM data_fixtures ${CMAKE_BINARY_DIR}/fixtures/filters/kernels)
