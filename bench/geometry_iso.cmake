# Isosurfaces of standard fields at 128^3 and 256^3: gen_3D on an object (serial and on every
# core) and facet_3D alone, beside vtkFlyingEdges3D and vtkMarchingCubes on the same fields in
# the same run (one thread and every core).
if(TARGET tavix_geometry)
  tavix_add_bench(bench_geometry_iso SOURCES ${CMAKE_CURRENT_LIST_DIR}/geometry_iso.cpp
                  LIBS tavix_geometry)
  if(TARGET bench_geometry_iso)
    target_compile_definitions(bench_geometry_iso PRIVATE
      TAVIX_VTK_ISO="${CMAKE_CURRENT_LIST_DIR}/geometry_vtk_iso.py")
  endif()
endif()
