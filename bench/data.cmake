# Loading a 64 MB grid file against a plain sequential read of the same file.
tavix_add_bench(data_load SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_load.cpp LIBS tavix_data)
# The math command on a 256^3 component of 4 steps, beside a plain copy and numpy's same step.
tavix_add_bench(bench_data_math SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_math.cpp LIBS tavix_data)
if(TARGET bench_data_math)
  target_compile_definitions(bench_data_math PRIVATE
    TAVIX_NUMPY_PEER="${CMAKE_CURRENT_LIST_DIR}/data_math_numpy.py")
endif()
# Transforms and filters on a 128^3 grid beside FFTW called directly, numpy and scipy.
tavix_add_bench(bench_data_fft SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_fft.cpp LIBS tavix_data)
if(TARGET bench_data_fft)
  target_compile_definitions(bench_data_fft PRIVATE
    TAVIX_FFT_PEERS="${CMAKE_CURRENT_LIST_DIR}/data_fft_peers.py")
endif()
# gradient of a 256^3 component beside numpy.gradient plus the length; curl, divergence, cross.
tavix_add_bench(bench_data_vector SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_vector.cpp LIBS tavix_data)
if(TARGET bench_data_vector)
  target_compile_definitions(bench_data_vector PRIVATE
    TAVIX_VECTOR_PEER="${CMAKE_CURRENT_LIST_DIR}/data_vector_numpy.py")
endif()
