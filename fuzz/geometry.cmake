# Fuzz target of the geometry module: contour definition files.
if(TARGET tavix_geometry)
  tavix_add_fuzz(geometry_contours SOURCES ${CMAKE_CURRENT_LIST_DIR}/geometry_contours.cpp
                 LIBS tavix_geometry)
endif()
# Particle files.
if(TARGET tavix_geometry)
  tavix_add_fuzz(geometry_particles SOURCES ${CMAKE_CURRENT_LIST_DIR}/geometry_particles.cpp
                 LIBS tavix_geometry)
endif()
