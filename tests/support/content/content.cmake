# The content builder (tests/support/content) as its own library, and the
# program that runs it (tools/content). Tests, benchmarks and tools link the
# library; the game program never does.
if(NOT TARGET XqContent)
  file(GLOB xq_content_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/content/*.cpp)
  add_library(XqContent STATIC ${xq_content_srcs})
  target_include_directories(XqContent PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  # Our libraries come whole with whoever links this one.
  target_link_libraries(XqContent PUBLIC Threads::Threads)

  file(GLOB xq_content_tool_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/content/*.cpp)
  add_executable(XqContentTool ${xq_content_tool_srcs})
  target_link_libraries(XqContentTool PRIVATE XqContent)
  xq_link_whole(XqContentTool)
endif()
