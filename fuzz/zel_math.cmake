# Expression evaluator: arbitrary text cut into elements, built and evaluated.
tavix_add_fuzz(zel_math SOURCES ${CMAKE_SOURCE_DIR}/fuzz/zel_math.cpp LIBS tavix_zel)
