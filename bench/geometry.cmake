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
# Particle advection and arrows on a 128^3 vector field, beside VTK's stream tracer and hedgehog
# on the same field in the same run.
if(TARGET tavix_geometry)
  tavix_add_bench(bench_geometry_vectors SOURCES ${CMAKE_CURRENT_LIST_DIR}/geometry_vectors.cpp
                  LIBS tavix_geometry tavix_data)
  if(TARGET bench_geometry_vectors)
    target_compile_definitions(bench_geometry_vectors PRIVATE
      TAVIX_VTK_VECTORS="${CMAKE_CURRENT_LIST_DIR}/geometry_vtk_vectors.py")
  endif()
endif()
# Welding of 1-million-vertex soups and smoothing of a 1-million-triangle mesh with a crease
# angle, beside vtkCleanPolyData and vtkPolyDataNormals on the same vertices in the same run.
if(TARGET tavix_geometry)
  tavix_add_bench(bench_geometry_weld SOURCES ${CMAKE_CURRENT_LIST_DIR}/geometry_weld.cpp
                  LIBS tavix_geometry)
  if(TARGET bench_geometry_weld)
    target_compile_definitions(bench_geometry_weld PRIVATE
      TAVIX_VTK_WELD="${CMAKE_CURRENT_LIST_DIR}/geometry_vtk_weld.py")
  endif()
endif()
