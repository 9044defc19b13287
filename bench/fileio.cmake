# Remote against local reading of one large file, through the F* layer and the test server.
tavix_add_bench(fileio_read SOURCES ${CMAKE_CURRENT_LIST_DIR}/fileio_read.cpp LIBS tavix_fileio)
if(TARGET fileio_read)
  add_dependencies(fileio_read tavix_fileserver)
  target_compile_definitions(fileio_read PRIVATE
    TAVIX_FILESERVER="$<TARGET_FILE:tavix_fileserver>")
endif()
