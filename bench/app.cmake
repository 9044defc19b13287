# Start-up time of the programs.
if(TARGET Quillet)
  tavix_add_bench(bench_app_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_startup.cpp)
  if(TARGET bench_app_startup)
    target_compile_definitions(bench_app_startup PRIVATE
      TAVIX_BIN_DIR="${CMAKE_BINARY_DIR}/bin" TAVIX_SHARE_DIR="${TAVIX_SOURCE_HOME}")
    add_dependencies(bench_app_startup Quillet tavix)
  endif()
endif()
