# The game-UI test kit (support/gameui), without GoogleTest so that fuzz
# targets link it too: the frame and encoded-string spies, the input driver,
# the windows seam's recorder, the game-view stand-in, and movement input's
# recorder and wire fixture (GmWalk*). GmUiKit.h is the suites' fixture over
# the world-state kit's core (XqWorldStateFixture).
# The one kit of the game windows: their suites add their parts here.
include_guard(GLOBAL)
file(GLOB xq_gameui_kit CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/gameui/*.cpp)
add_library(XqGameUiKit STATIC ${xq_gameui_kit})
target_include_directories(XqGameUiKit PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
xq_test_target_options(XqGameUiKit)
# The common standard headers parsed once for the kit, not per file.
xq_source_pch(XqGameUiKit)
# The camera kit and the movement input's wire fixture reach the character and
# mission clients' internals, whose headers carry the protocol's generated
# types (a build product of XqNet).
target_include_directories(XqGameUiKit PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(XqGameUiKit XqNet)
# The goldens' look loads the form file the UI art table names (its header is
# a build product of XqUi).
target_include_directories(XqGameUiKit PRIVATE ${CMAKE_BINARY_DIR}/gen/ui)
add_dependencies(XqGameUiKit XqUiArtGen)
