# Test support, one small library per purpose, each linked only by what uses it:
#   XqTestFakes    fakes and harnesses without GoogleTest (clocks, the context
#                  harness, the in-memory archive layer, the allocation
#                  counter), so fuzz targets and benchmarks may link them too;
#   XqTestArchiveFakes  the data archive's fake disk, image builder and
#                  invariant checker (archive/), also without GoogleTest;
#   XqTestSupport  the GoogleTest part: the shared main, assertion helpers,
#                  fixtures over the fakes, golden pictures, and every other
#                  folder until it gets a library of its own;
#   XqTestFixtures the fixtures' own tests.
#   XqTestGraphics the renderer's capture back end and test fixture (graphics/).
#   XqTestFrame    the frame test kit over the renderer fixture (frame/).
#   XqTestChain    the whole drawing chain (chain/): the real back end over
#                  the GL executor, offscreen, for the tests that look at pixels.
#   XqLoopback     the loopback servers (loopback/loopback.cmake, also for
#                  benchmarks).
#   XqMusicPlugin_* the stand-in music plug-in's variants (musicplugin/).
#   XqGameDataFixtures  the named rows of the game-data tables (gamedata/).
#   XqContent      the content builder (content/content.cmake): dependency
#                  tables, file kinds, server folders, archives, disc sets.
#   XqAvRecorder, XqWorldStateKit  the recording agent view and the
#                  world-state kit (worldstate/worldstate.cmake).
#   XqTestPath     the stand-in outside path-finding library (path/path.cmake).
#   XqWorldStateFixture  the world-state kits' core (worldstate/fixture/):
#                  its rig and sessions, with GoogleTest.
#   XqAgentViewTest  the agent view's fixture (agentview/): the world-state
#                  kit's core with the real agent view over a real map.
#   XqUiKit, XqUiFixture  the UI test kit and its loopback road
#                  (ui/ui.cmake).
#   XqGameUiKit    the game-UI test kit (gameui/gameui.cmake).
#   XqStoreKit     the store's test kit (store/store.cmake).
# A later purpose gets a folder of its own and a library here.
set(XQ_SUPPORT_DIR ${CMAKE_SOURCE_DIR}/tests/support)

include(${XQ_SUPPORT_DIR}/fakes/fakes.cmake)
include(${XQ_SUPPORT_DIR}/worldstate/worldstate.cmake)
include(${XQ_SUPPORT_DIR}/path/path.cmake)
include(${XQ_SUPPORT_DIR}/gamedata/gamedata.cmake)
include(${XQ_SUPPORT_DIR}/ui/ui.cmake)
include(${XQ_SUPPORT_DIR}/gameui/gameui.cmake)
include(${XQ_SUPPORT_DIR}/store/store.cmake)

file(GLOB_RECURSE xq_archive_fakes CONFIGURE_DEPENDS ${XQ_SUPPORT_DIR}/archive/*.cpp)
add_library(XqTestArchiveFakes STATIC ${xq_archive_fakes})
target_include_directories(XqTestArchiveFakes PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(XqTestArchiveFakes PUBLIC Threads::Threads)
xq_test_target_options(XqTestArchiveFakes)

if(TARGET GTest::gtest)
  # Everything not in a library of its own above (or the fixtures' tests).
  file(GLOB_RECURSE xq_support CONFIGURE_DEPENDS ${XQ_SUPPORT_DIR}/*.cpp)
  list(FILTER xq_support EXCLUDE REGEX "^${XQ_SUPPORT_DIR}/(fakes|archive|graphics|frame|chain|selftest|loopback|content|musicplugin|worldstate|path|agentview|ui|gameui|store)/")
  add_library(XqTestSupport STATIC ${xq_support})
  target_include_directories(XqTestSupport PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(XqTestSupport PUBLIC XqTestFakes GTest::gtest GTest::gmock)
  xq_test_target_options(XqTestSupport)
  # The suites' shell commands name "python3": the test main puts the folder
  # of the build's interpreter first on the PATH (see the top CMakeLists).
  get_filename_component(xq_python_dir ${Python3_EXECUTABLE} DIRECTORY)
  set_source_files_properties(${XQ_SUPPORT_DIR}/TestMain.cpp PROPERTIES
    COMPILE_DEFINITIONS "XQ_PYTHON_DIR=\"${xq_python_dir}\"")

  # The whole drawing chain (chain/), linked by the suites that draw pixels
  # through the renderer and by the fixtures that offer it to them.
  file(GLOB_RECURSE xq_chain_support CONFIGURE_DEPENDS ${XQ_SUPPORT_DIR}/chain/*.cpp)
  add_library(XqTestChain STATIC ${xq_chain_support})
  target_include_directories(XqTestChain PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(XqTestChain PUBLIC XqTestSupport)
  xq_test_target_options(XqTestChain)

  # The renderer's capture back end and test fixture (graphics/), linked by
  # the suites that test graphics only, so other suites need not link the renderer.
  file(GLOB_RECURSE xq_graphics_support CONFIGURE_DEPENDS ${XQ_SUPPORT_DIR}/graphics/*.cpp)
  add_library(XqTestGraphics STATIC ${xq_graphics_support})
  target_include_directories(XqTestGraphics PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests
)
  target_link_libraries(XqTestGraphics PUBLIC XqTestSupport XqTestChain)
  xq_test_target_options(XqTestGraphics)

  # The frame test kit (frame/): the framework started on the renderer fixture.
  file(GLOB_RECURSE xq_frame_support CONFIGURE_DEPENDS ${XQ_SUPPORT_DIR}/frame/*.cpp)
  add_library(XqTestFrame STATIC ${xq_frame_support})
  target_include_directories(XqTestFrame PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(XqTestFrame PUBLIC XqTestSupport)  # and XqTestGraphics, linked whole beside it
  xq_test_target_options(XqTestFrame)

  # The core of the world-state fixtures (WsKitCore: its rig and sessions),
  # with GoogleTest, linked by the suites that use the kits beside
  # XqWorldStateKit, never by the fuzz targets.
  add_library(XqWorldStateFixture STATIC ${XQ_SUPPORT_DIR}/worldstate/fixture/WsKitCore.cpp)
  target_include_directories(XqWorldStateFixture PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(XqWorldStateFixture PUBLIC XqTestSupport)
  xq_test_target_options(XqWorldStateFixture)
  add_dependencies(XqWorldStateFixture XqNet)

  # The agent view's fixture (agentview/), linked by the agent view's suites
  # and benchmark beside XqAgentView.
  file(GLOB_RECURSE xq_agentview_support CONFIGURE_DEPENDS ${XQ_SUPPORT_DIR}/agentview/*.cpp)
  add_library(XqAgentViewTest STATIC ${xq_agentview_support})
  target_include_directories(XqAgentViewTest PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(XqAgentViewTest PUBLIC XqTestSupport)
  xq_test_target_options(XqAgentViewTest)
  xq_source_pch(XqAgentViewTest)

  if(XQ_TEST_SET STREQUAL "all")
    file(GLOB_RECURSE xq_selftest CONFIGURE_DEPENDS ${XQ_SUPPORT_DIR}/selftest/*.cpp)
    add_executable(XqTestFixtures ${xq_selftest})
    xq_test_target_options(XqTestFixtures)
    target_link_libraries(XqTestFixtures PRIVATE XqTestSupport)
    xq_link_whole(XqTestFixtures)
    xq_add_suite_tests(XqTestFixtures support)
  endif()
endif()

include(${XQ_SUPPORT_DIR}/musicplugin/musicplugin.cmake)
