# The self-patch chain runs real programs: one small program built as version 1 and as version 2.
# Only the test that runs them sees their paths, so every other file compiles the same in any clone.
get_target_property(xq_sources ${XQ_TEST} SOURCES)
list(FILTER xq_sources INCLUDE REGEX "/OsPatchTest\\.cpp$")
if(xq_sources AND NOT TARGET XqPatchProgram1)
  foreach(version 1 2)
    add_executable(XqPatchProgram${version} ${CMAKE_SOURCE_DIR}/tests/Platform/Os/OsPatchProgram.cc)
    target_compile_definitions(XqPatchProgram${version} PRIVATE XQ_PATCH_VERSION=${version})
    xq_link_whole(XqPatchProgram${version})
    xq_test_target_options(XqPatchProgram${version})
    add_dependencies(${XQ_TEST} XqPatchProgram${version})
    set_property(SOURCE ${xq_sources} APPEND PROPERTY COMPILE_DEFINITIONS
      XQ_PATCH_PROGRAM_${version}="$<TARGET_FILE:XqPatchProgram${version}>")
  endforeach()
endif()

# zlib writes and reads the golden pictures of the window tests.
find_package(ZLIB REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE ZLIB::ZLIB)

# The fatal assertion and the heap that every library calls are implemented in
# src/Main (and the test main swaps the assertion's hook), so the suite links
# the start-up driver and, through it, the layers below.
list(APPEND XQ_TEST_LIBS XqMain)

# Compiled alone, outside the unity batches: file-local names that clash with
# a neighbour's.
xq_test_alone(
  Platform/Evt/EvtContextTest.cpp
  Platform/Evt/EvtHandlerTest.cpp
  Platform/Evt/EvtQueueConcurrencyTest.cpp
  Platform/Evt/EvtQueueTest.cpp
  Platform/Evt/EvtRecTest.cpp
  Platform/Exe/ExeThreadConcurrencyTest.cpp)
