# XqTestPath: the stand-in outside path-finding library (path/), linked by the
# path suites.
include_guard(GLOBAL)
file(GLOB_RECURSE xq_path_support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/path/*.cpp)
add_library(XqTestPath STATIC ${xq_path_support})
target_include_directories(XqTestPath PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
xq_test_target_options(XqTestPath)
