# The UI suites: the frame and control kits over the renderer's capture, the
# UI kit (support/ui) with the world-state kit's event recorder, the start-up driver for the fatal assertion and the
# heap, and the recording agent view in place of the real one.
list(APPEND XQ_TEST_LIBS XqAvRecorder XqMain XqTestGraphics XqTestFrame XqWorldStateKit XqUiKit XqUiFixture)
# The golden pictures' PNG writer.
find_package(ZLIB REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE ZLIB::ZLIB)
# The UI's content set (support/content).
target_link_libraries(${XQ_TEST} PRIVATE XqContent)
# The loopback road (UiLoopbackKit.h): the authentication server and the
# connection layer's rig.
target_link_libraries(${XQ_TEST} PRIVATE XqLoopback)
# The named rows of the game-data tables (support/gamedata).
target_link_libraries(${XQ_TEST} PRIVATE XqGameDataFixtures)
# GLM: the card row's spline and transforms are checked against it.
find_path(XQ_GLM_INCLUDE glm/glm.hpp REQUIRED)
target_include_directories(${XQ_TEST} SYSTEM PRIVATE ${XQ_GLM_INCLUDE})

# The screenshots' JPEG files are read back with libjpeg.
find_package(JPEG REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE JPEG::JPEG)
