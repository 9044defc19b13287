# Element files: the polygon, element and atom reader from arbitrary bytes.
if(TARGET tavix_elements)
  tavix_add_fuzz(elements_polys SOURCES ${CMAKE_SOURCE_DIR}/fuzz/elements_polys.cpp
                 LIBS tavix_elements)
endif()
