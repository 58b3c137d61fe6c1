# XqTestFakes: the fakes and harnesses without GoogleTest, for the suites and
# also for the fuzz targets and benchmarks, which link it instead of
# compiling a fake's source into themselves (two targets doing that would
# clash in the one replay binary).
include_guard(GLOBAL)
file(GLOB_RECURSE xq_fakes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/fakes/*.cpp)
add_library(XqTestFakes STATIC ${xq_fakes})
target_include_directories(XqTestFakes PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(XqTestFakes PUBLIC Threads::Threads)
xq_test_target_options(XqTestFakes)
