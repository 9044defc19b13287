# Fuzz target of the key frames: any list of key frames and values given to the interpolation.
tavix_add_fuzz(anim_keys SOURCES ${CMAKE_CURRENT_LIST_DIR}/anim_keys.cpp LIBS tavix_core)
