# Fuzz target of the alpha-map editor: its map files.
if(TARGET tavix_ostrel)
  tavix_add_fuzz(ostrel_map SOURCES ${CMAKE_CURRENT_LIST_DIR}/ostrel_map.cpp LIBS tavix_ostrel)
endif()
