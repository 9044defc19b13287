# Interpreter: command lines through the read-execute loop, and manual files.
tavix_add_fuzz(zel_tokens SOURCES ${CMAKE_SOURCE_DIR}/fuzz/zel_tokens.cpp LIBS tavix_zel)
tavix_add_fuzz(zel_manual SOURCES ${CMAKE_SOURCE_DIR}/fuzz/zel_manual.cpp LIBS tavix_zel)
# Control structures: reading over several lines and bounded stepping.
tavix_add_fuzz(zel_language SOURCES ${CMAKE_SOURCE_DIR}/fuzz/zel_language.cpp LIBS tavix_zel)
