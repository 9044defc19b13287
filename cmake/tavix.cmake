# Shared build helpers: warnings, one static library per folder, tests, fuzz targets, benchmarks.

set(TAVIX_WARNINGS -Wall -Wextra -Wshadow -Wundef -Wformat=2 -Wmissing-declarations)
if(TAVIX_WERROR)
  list(APPEND TAVIX_WARNINGS -Werror)
endif()
if(TAVIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  # The sanitizers' instrumentation at -O1 makes g++ see uninitialised reads inside the
  # standard library's own headers (<regex>, <functional>) that are not there.
  list(APPEND TAVIX_WARNINGS -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TAVIX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  list(APPEND TAVIX_WARNINGS -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=thread)
endif()
# A fuzz build instruments every library, not only the harness, so the fuzzer sees the edges of
# the code under test and the sanitizers watch it; the fuzzer's own main is linked into the
# fuzz targets alone.
set(TAVIX_FUZZ_REAL OFF)
if(TAVIX_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(TAVIX_FUZZ_REAL ON)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TAVIX_FUZZ)
  message(WARNING "TAVIX_FUZZ needs clang; the fuzz targets are built as replays only")
endif()

function(tavix_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${TAVIX_WARNINGS}>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
endfunction()

# The layer table (cmake/layers.txt): for each source folder, the folders (or single headers,
# "folder/header.h") of ours it may include.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/layers.txt tavix_layer_lines REGEX "^uses[ \t]")
foreach(line IN LISTS tavix_layer_lines)
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(POP_FRONT words _ folder)
  set(TAVIX_LAYER_${folder} ${words})
  list(APPEND TAVIX_LAYER_FOLDERS ${folder})
endforeach()

# tavix_layer_includes(target folder)
# Gives target an include path that holds only what sources of folder may include: a
# directory in the build tree with links to the folder itself and to what the layer table
# allows it, so an include of a higher layer fails to compile.
function(tavix_layer_includes target folder)
  if(NOT folder IN_LIST TAVIX_LAYER_FOLDERS)
    message(FATAL_ERROR "src/${folder}/ is not in the layer table (cmake/layers.txt)")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/layers/${folder})
  file(REMOVE_RECURSE ${dir})
  foreach(entry ${folder} ${TAVIX_LAYER_${folder}})
    get_filename_component(parent ${dir}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${entry} ${dir}/${entry} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# tavix_add_library(name SOURCES ... [DEPS ...])
# A static library of one folder. Headers are included as "folder/header.h", from the folders
# the layer table allows it; programs, tests, fuzz targets and benchmarks that use the library
# name src/ themselves.
function(tavix_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  tavix_layer_includes(${name} ${folder})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  tavix_warnings(${name})
endfunction()

# tavix_add_gtest(name SOURCES ... [LIBS ...])
# A GoogleTest program under CTest. Tests run with TAVIX_HOME set to the source tree's
# share/tavix and with TAVIX_BIN pointing at the directory of the programs.
function(tavix_add_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock
                        Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TAVIX_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests"
    TAVIX_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  tavix_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TAVIX_HOME=${TAVIX_BUILD_HOME};TAVIX_BIN=${CMAKE_BINARY_DIR}/bin"
               TIMEOUT 300)
endfunction()

# tavix_add_fuzz(name SOURCES ... [LIBS ...] [SEEDS_FROM target dir])
# A libFuzzer target. With TAVIX_FUZZ and clang it is a real fuzzer over instrumented code;
# otherwise it is linked with a replay driver that runs every saved input (the crash inputs in
# tests/fuzz-regress/<name>/, the seeds in fuzz/seeds/<name>/ and, with SEEDS_FROM, the seeds
# that `target` writes into `dir` at build time) through the target, as a plain CTest test.
function(tavix_add_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;SEEDS_FROM" ${ARGN})
  set(target fuzz_${name})
  if(TAVIX_FUZZ_REAL)
    add_executable(${target} ${A_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  tavix_warnings(${target})
  # libFuzzer refuses a corpus folder that does not exist: pass only those that do (generated
  # seeds exist once their target has run, which the test waits for).
  set(corpus)
  foreach(dir ${CMAKE_SOURCE_DIR}/tests/fuzz-regress/${name} ${CMAKE_SOURCE_DIR}/fuzz/seeds/${name})
    if(IS_DIRECTORY ${dir})
      list(APPEND corpus ${dir})
    endif()
  endforeach()
  if(A_SEEDS_FROM)
    list(GET A_SEEDS_FROM 0 seed_target)
    list(GET A_SEEDS_FROM 1 seed_dir)
    add_dependencies(${target} ${seed_target})
    list(APPEND corpus ${seed_dir})
  endif()
  if(TAVIX_FUZZ_REAL)
    set(replay ${target} -runs=0 ${corpus})
  else()
    set(replay ${target} ${corpus})
  endif()
  add_test(NAME fuzz_replay.${name} COMMAND ${replay})
  set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 300
    ENVIRONMENT "TAVIX_HOME=${TAVIX_BUILD_HOME}")
  set_property(GLOBAL APPEND PROPERTY TAVIX_FUZZ_TARGETS ${name})
endfunction()

# tavix_add_bench(name SOURCES ... [LIBS ...])
# A Google Benchmark program; built with everything, never run by CTest.
function(tavix_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  tavix_warnings(${name})
endfunction()
