# The UI test kit (support/ui), without GoogleTest: frames found by path,
# notifications recorded, the hosting parent, connection events built, the
# shell's opener recorded and the secrets watch over the log. The fixture
# (UiKit.h) is a header over the control kit.
include_guard(GLOBAL)
file(GLOB xq_ui_kit CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/ui/*.cpp)
add_library(XqUiKit STATIC ${xq_ui_kit})
target_include_directories(XqUiKit PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
xq_test_target_options(XqUiKit)
