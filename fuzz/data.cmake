# Data readers: grid files, byte-grid sizes and RGB images from arbitrary bytes.
tavix_add_fuzz(data_grid SOURCES ${CMAKE_SOURCE_DIR}/fuzz/data_grid.cpp LIBS tavix_data)
tavix_add_fuzz(data_bytesize SOURCES ${CMAKE_SOURCE_DIR}/fuzz/data_bytesize.cpp LIBS tavix_data)
tavix_add_fuzz(data_rgb SOURCES ${CMAKE_SOURCE_DIR}/fuzz/data_rgb.cpp LIBS tavix_data)
tavix_add_fuzz(data_kernel SOURCES ${CMAKE_SOURCE_DIR}/fuzz/data_kernel.cpp LIBS tavix_data)
