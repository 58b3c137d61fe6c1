# The UI test kit (support/ui):
#   XqUiKit               without GoogleTest: frames found by path,
#                         notifications recorded, the hosting parent,
#                         connection events built, the shell's opener recorded
#                         and the secrets watch over the log;
#   XqUiFixture           with GoogleTest, the code of the fixtures (fixture/):
#                         UiKit.h on the control kit, UiGoldenKit.h, the
#                         same on the drawing chain for golden pictures,
#                         UiLoopbackKit.h,
#                         the loopback road with the frames started,
#                         UiRoadKit.h, the program's start-up run in-process
#                         against the loopback servers,
#                         ActCreateKit.h, the account-creation wizard's steps,
#                         and UiChSelectKit.h, the character-select screen
#                         over an account built in memory.
include_guard(GLOBAL)
file(GLOB xq_ui_kit CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/ui/*.cpp)
add_library(XqUiKit STATIC ${xq_ui_kit})
target_include_directories(XqUiKit PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
xq_test_target_options(XqUiKit)

if(TARGET GTest::gtest)
  file(GLOB xq_ui_fixture CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/ui/fixture/*.cpp)
  add_library(XqUiFixture STATIC ${xq_ui_fixture})
  target_include_directories(XqUiFixture PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(XqUiFixture PUBLIC GTest::gtest)
  xq_test_target_options(XqUiFixture)
  xq_source_pch(XqUiFixture)
  # The UI art table's generated header; the protocol tables the mission
  # client's internal header names (the select screen's kit sets its masks).
  target_include_directories(XqUiFixture PRIVATE ${CMAKE_BINARY_DIR}/gen/ui ${CMAKE_BINARY_DIR}/gen/proto)
  add_dependencies(XqUiFixture XqNet XqUiArtGen)
endif()
