# Speed of the sound probes (area test beside numpy; probe drag beside the key-frame drag).
if(TARGET tavix_tools AND TARGET tavix_sound)
  tavix_add_bench(bench_sound_probe SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_probe.cpp
                  LIBS tavix_tools tavix_sound)
  if(TARGET bench_sound_probe)
    target_compile_definitions(bench_sound_probe PRIVATE
      TAVIX_NUMPY_PEER="${CMAKE_CURRENT_LIST_DIR}/sound_area_numpy.py")
  endif()
endif()
# Synthesis of one block of 24 voices per waveform kind beside numpy.
if(TARGET tavix_sound)
  tavix_add_bench(bench_sound_synth SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_synth.cpp
                  LIBS tavix_sound)
  if(TARGET bench_sound_synth)
    target_compile_definitions(bench_sound_synth PRIVATE
      TAVIX_SYNTH_PEER="${CMAKE_CURRENT_LIST_DIR}/sound_synth_numpy.py")
  endif()
endif()
