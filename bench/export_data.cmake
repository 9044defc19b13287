# The data writer on a 256^3 grid of 3 channels and 2 steps beside numpy's tofile, and saved
# pictures of a 1024 x 768 window beside VTK's JPEG and PNG writers and ImageMagick's SGI
# writer, each in the same run.
if(TARGET tavix_export)
  tavix_add_bench(bench_export_data SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_data.cpp
                  LIBS tavix_export)
  if(TARGET bench_export_data)
    target_compile_definitions(bench_export_data PRIVATE
      TAVIX_NUMPY_PEER="${CMAKE_CURRENT_LIST_DIR}/export_data_numpy.py")
  endif()
  tavix_add_bench(bench_export_picture SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_picture.cpp
                  LIBS tavix_export)
  if(TARGET bench_export_picture)
    target_compile_definitions(bench_export_picture PRIVATE
      TAVIX_VTK_PEER="${CMAKE_CURRENT_LIST_DIR}/export_picture_vtk.py")
  endif()
endif()
