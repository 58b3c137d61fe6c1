# The agent view's suites link, for the fatal assertion and the heap, the
# start-up driver.
list(APPEND XQ_TEST_LIBS XqMain)
# The agent view's fixture (support/agentview): the frame kit over the
# renderer fixture, the world-state kit's core with its protocol rig and
# loopback game server, the content builder's map and models.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  list(APPEND XQ_TEST_LIBS XqTestGraphics XqTestFrame XqWorldStateKit XqWorldStateFixture XqNet XqArchive)
  target_link_libraries(${XQ_TEST} PRIVATE XqAgentViewTest XqLoopback XqContent XqGameDataFixtures)
  # Some scenes (support/agentview's AvSceneKit, the fight scene) show the
  # agents in the game view, with its camera, walk and labels, and read the
  # game-UI kit's text spy.
  list(APPEND XQ_TEST_LIBS XqGameView)
  target_link_libraries(${XQ_TEST} PRIVATE XqGameUiKit)
  find_package(ZLIB REQUIRED)
  target_link_libraries(${XQ_TEST} PRIVATE ZLIB::ZLIB)
endif()

# The recording agent view defines every name of the real view: a binary
# listing it beside the view, or beside a library that depends on the view,
# must fail to configure and say why; each alone configures.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  foreach(xq_case "refuses.recorder-with-view:XqAvRecorder,XqAgentView"
                  "refuses.recorder-with-a-user-of-the-view:XqProbeUser,XqAvRecorder"
                  "accepts.view-alone:XqAgentView"
                  "accepts.recorder-alone:XqAvRecorder")
    string(REPLACE ":" ";" xq_case "${xq_case}")
    list(GET xq_case 0 xq_name)
    list(GET xq_case 1 xq_libs)
    string(REPLACE "," "\\;" xq_libs "${xq_libs}")
    add_test(NAME one-agent-view.${xq_name}
      COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}/tests/AgentView/oneview -B ${CMAKE_BINARY_DIR}/oneview/${xq_name}
              -G ${CMAKE_GENERATOR} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
              -DXQ_SOURCE_ROOT=${CMAKE_SOURCE_DIR} "-DXQ_PROBE_LIBS=${xq_libs}")
    if(xq_name MATCHES "^refuses")
      set_tests_properties(one-agent-view.${xq_name} PROPERTIES LABELS AgentView
        PASS_REGULAR_EXPRESSION "links Xq[A-Za-z]+ and XqAvRecorder: one agent view")
    else()
      set_tests_properties(one-agent-view.${xq_name} PROPERTIES LABELS AgentView)
    endif()
  endforeach()
endif()

