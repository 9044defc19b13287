# Fuzz targets of the sound probes and output: sampling and mapping, the player's record
# reader, the remote players' reply reader.
if(TARGET tavix_sound)
  tavix_add_fuzz(sound_probe SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_probe.cpp LIBS tavix_sound)
  tavix_add_fuzz(sound_records SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_records.cpp
                 LIBS tavix_sound)
  tavix_add_fuzz(sound_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_reply.cpp LIBS tavix_sound)
endif()
