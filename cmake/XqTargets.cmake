# Build rules shared by every folder. Sources are found by glob, so adding a
# file never means editing a build script; a folder that needs extra link
# libraries says so in a deps.cmake beside its sources.

set(XQ_LIBS "" CACHE INTERNAL "")
# Files that are compiled only into the program, never into the libraries.
set(XQ_PROGRAM_ONLY ${CMAKE_SOURCE_DIR}/src/Main/ProgramMain.cpp)

function(xq_add_source_libraries)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/src/*)
  set(libs "")
  foreach(dir ${dirs})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(name ${dir} NAME)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(REMOVE_ITEM srcs ${XQ_PROGRAM_ONLY})
    if(NOT srcs)
      continue()
    endif()
    set(lib Xq${name})
    add_library(${lib} STATIC ${srcs})
    target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${lib} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
    if(EXISTS ${dir}/deps.cmake)
      set(XQ_LIB ${lib})
      include(${dir}/deps.cmake)
    endif()
    list(APPEND libs ${lib})
  endforeach()
  set(XQ_LIBS ${libs} CACHE INTERNAL "")
endfunction()

find_package(Threads REQUIRED)

# Every library goes in whole: modules register themselves from static
# initialisers that nothing else references.
function(xq_link_whole target)
  string(REPLACE ";" "," joined "${XQ_LIBS}")
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${joined}>")
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()

function(xq_add_test_suites)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB_RECURSE support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_library(XqTestSupport STATIC ${support})
  target_include_directories(XqTestSupport PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(XqTestSupport PUBLIC GTest::gtest GTest::gmock)

  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
  foreach(dir ${dirs})
    get_filename_component(name ${dir} NAME)
    if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "support")
      continue()
    endif()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT srcs)
      continue()
    endif()
    set(exe XqTest${name})
    add_executable(${exe} ${srcs})
    target_link_libraries(${exe} PRIVATE XqTestSupport)
    # Every test file includes GoogleTest: parse it once per suite binary.
    target_precompile_headers(${exe} PRIVATE <gtest/gtest.h> <string> <vector>)
    xq_link_whole(${exe})
    if(EXISTS ${dir}/deps.cmake)
      set(XQ_TEST ${exe})
      include(${dir}/deps.cmake)
    endif()
    gtest_discover_tests(${exe}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${name} TIMEOUT 300)
  endforeach()
endfunction()

# Each fuzz target's seed corpus also runs as a plain regression test.
function(xq_add_fuzz_replays)
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${targets})
    get_filename_component(name ${src} NAME_WE)
    set(exe XqFuzzReplay${name})
    add_executable(${exe} ${src} ${CMAKE_SOURCE_DIR}/fuzz/support/ReplayMain.cpp)
    xq_link_whole(${exe})
    # A target may compile in a fake of the tests' support (tests/support).
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME fuzz-replay.${name}
      COMMAND ${exe} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz-replay.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endforeach()
endfunction()

function(xq_add_fuzzers)
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${targets})
    get_filename_component(name ${src} NAME_WE)
    set(exe fuzz-${name})
    add_executable(${exe} ${src})
    target_compile_options(${exe} PRIVATE -fsanitize=fuzzer)
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    xq_link_whole(${exe})
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  endforeach()
endfunction()
