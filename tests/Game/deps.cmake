# The agent view's suites link, for the fatal assertion and the heap, the
# start-up driver.
list(APPEND XQ_TEST_LIBS XqMain)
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

# The recording agent view defines every name of the real view: a binary
# listing it beside the view, or beside XqGame that stands for it, must fail
# to configure and say why; each alone configures.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  foreach(xq_case "refuses.recorder-with-part:XqAvRecorder,XqGameAgentView"
                  "refuses.recorder-with-game:XqGame,XqAvRecorder"
                  "accepts.part-alone:XqGameAgentView"
                  "accepts.recorder-alone:XqAvRecorder")
    string(REPLACE ":" ";" xq_case "${xq_case}")
    list(GET xq_case 0 xq_name)
    list(GET xq_case 1 xq_libs)
    string(REPLACE "," "\\;" xq_libs "${xq_libs}")
    add_test(NAME one-agent-view.${xq_name}
      COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}/tests/Game/oneview -B ${CMAKE_BINARY_DIR}/oneview/${xq_name}
              -G ${CMAKE_GENERATOR} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
              -DXQ_SOURCE_ROOT=${CMAKE_SOURCE_DIR} "-DXQ_PROBE_LIBS=${xq_libs}")
    if(xq_name MATCHES "^refuses")
      set_tests_properties(one-agent-view.${xq_name} PROPERTIES LABELS Game
        PASS_REGULAR_EXPRESSION "links Xq[A-Za-z]+ and XqAvRecorder: one agent view")
    else()
      set_tests_properties(one-agent-view.${xq_name} PROPERTIES LABELS Game)
    endif()
  endforeach()
endif()

# The UI's character model view over the real composites (Ui/): the UI
# library, which names no agent view of its own.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  list(APPEND XQ_TEST_LIBS XqUi)
endif()
