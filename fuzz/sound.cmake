# Fuzz targets of the sound probes and output.
if(TARGET tavix_sound)
  tavix_add_fuzz(sound_probe SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_probe.cpp LIBS tavix_sound)
endif()
