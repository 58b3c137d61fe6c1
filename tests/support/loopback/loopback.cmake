# The loopback servers (tests/support/loopback) as their own library, and the
# program that runs them (tools/loopback). Tests, benchmarks and fuzz targets
# link the library; the game program never does.
if(NOT TARGET XqLoopback)
  file(GLOB xq_loopback_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/loopback/*.cpp)
  add_library(XqLoopback STATIC ${xq_loopback_srcs})
  target_include_directories(XqLoopback PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  # Our libraries come whole with whoever links this one (tests, benchmarks,
  # the tool): linking them here too would define their symbols twice.
  # The file server serves content folders made by the content builder.
  target_link_libraries(XqLoopback PUBLIC XqContent Threads::Threads)

  file(GLOB xq_loopback_tool_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/loopback/*.cpp)
  add_executable(XqLoopbackServer ${xq_loopback_tool_srcs})
  target_link_libraries(XqLoopbackServer PRIVATE XqLoopback)
  xq_link_whole(XqLoopbackServer)
endif()
