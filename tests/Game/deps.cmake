# The game view's suites run over the real agent view (src/AgentView) and
# link, for the fatal assertion and the heap, the start-up driver.
list(APPEND XQ_TEST_LIBS XqAgentView XqMain)
# The agent view's fixture (support/agentview): the frame kit over the
# renderer fixture, the world-state kit's core with its protocol rig and
# loopback game server, the content builder's map and models.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  list(APPEND XQ_TEST_LIBS XqTestGraphics XqTestFrame XqWorldStateKit XqWorldStateFixture XqNet XqArchive)
  target_link_libraries(${XQ_TEST} PRIVATE XqAgentViewTest XqLoopback XqContent XqGameDataFixtures)
  # The game-UI kit (support/gameui) for the game view's suites.
  target_link_libraries(${XQ_TEST} PRIVATE XqGameUiKit)
  # The store's kit (support/store) for the store's suites.
  target_link_libraries(${XQ_TEST} PRIVATE XqStoreKit)
  # The program's start-up road against the loopback servers (support/ui's
  # UiRoadKit.h), walked on into the real game view.
  target_link_libraries(${XQ_TEST} PRIVATE XqUiFixture XqUiKit)
  find_package(ZLIB REQUIRED)
  target_link_libraries(${XQ_TEST} PRIVATE ZLIB::ZLIB)
endif()

# The UI's character model view over the real composites (Ui/): the UI
# library, which names no agent view of its own.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  list(APPEND XQ_TEST_LIBS XqUi)
endif()
