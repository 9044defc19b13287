# Generation time of a 1024 x 1024 surface with 10 contour bands and of its contour lines,
# beside VTK's banded and line contour filters on the same triangles in the same run.
if(TARGET tavix_geometry)
  tavix_add_bench(bench_geometry_contours SOURCES ${CMAKE_CURRENT_LIST_DIR}/geometry_contours.cpp
                  LIBS tavix_geometry)
  if(TARGET bench_geometry_contours)
    target_compile_definitions(bench_geometry_contours PRIVATE
      TAVIX_VTK_CONTOURS="${CMAKE_CURRENT_LIST_DIR}/geometry_vtk_contours.py")
  endif()
endif()
