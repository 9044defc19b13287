# The remote file client fed arbitrary replies, and the test server fed arbitrary requests.
tavix_add_fuzz(fileio_client SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fileio_client.cpp
               LIBS tavix_fileio Threads::Threads)
tavix_add_fuzz(fileio_server SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fileio_server.cpp
               ${CMAKE_SOURCE_DIR}/tests/peers/fileserver_session.cpp LIBS Threads::Threads)
target_include_directories(fuzz_fileio_server PRIVATE ${CMAKE_SOURCE_DIR}/tests/peers)
