# The fatal assertion and the heap that every library calls are implemented in
# src/Main (and the test main swaps the assertion's hook), so the suite links
# the start-up driver and, through it, the layers below.
list(APPEND XQ_TEST_LIBS XqMain)
# Game events go to frames: the frame test kit over the renderer fixture. The
# concurrency build has no test here that draws.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  list(APPEND XQ_TEST_LIBS XqTestGraphics XqTestFrame)
  # The renderer fixture's golden pictures are read and written with zlib.
  find_package(ZLIB REQUIRED)
  target_link_libraries(${XQ_TEST} PRIVATE ZLIB::ZLIB)

  # The world-state test kit: the recording agent view in place of the null
  # one, the protocol rig over the game channel's tables (the connection
  # layer) and the loopback game server with the connection layer's game rig
  # over a data archive.
  list(APPEND XQ_TEST_LIBS XqAvRecorder XqWorldStateKit XqWorldStateFixture XqNet XqArchive)
  target_link_libraries(${XQ_TEST} PRIVATE XqLoopback)
  # The protocol blocks' recording clients, for blocks whose client a test stands in for.
  target_link_libraries(${XQ_TEST} PRIVATE XqNetProtoFakes)
  # The kit's own test runs a throw-away protocol block on the game channel.
  xq_msg_proto_table(${XQ_TEST} ${XQ_TEST} ${CMAKE_SOURCE_DIR}/tests/Client/WorldState/WsProbeProto.inc)
endif()

# The game event table refuses a number declared twice at build time: each
# table of tests/Client/Event/tables is compiled in place of the program's
# (syntax only). A table named Twice* must stop the compile, and say why; any
# other must compile, so that the refusals are the repeated number's doing.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  file(GLOB xq_evt_tables ${CMAKE_SOURCE_DIR}/tests/Client/Event/tables/*.inc)
  foreach(xq_evt_table ${xq_evt_tables})
    get_filename_component(xq_evt_name ${xq_evt_table} NAME_WE)
    set(xq_evt_compile ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -I${CMAKE_SOURCE_DIR}/src
        "-DXQ_GAME_EVENT_TABLE=\"${xq_evt_table}\"" ${CMAKE_SOURCE_DIR}/tests/Client/Event/tables/TableProbe.cc)
    if(xq_evt_name MATCHES "^Twice")
      add_test(NAME game-event-table.refuses.${xq_evt_name} COMMAND ${xq_evt_compile})
      set_tests_properties(game-event-table.refuses.${xq_evt_name} PROPERTIES WILL_FAIL TRUE LABELS Client)
      add_test(NAME game-event-table.says-why.${xq_evt_name} COMMAND ${xq_evt_compile})
      set_tests_properties(game-event-table.says-why.${xq_evt_name} PROPERTIES
        PASS_REGULAR_EXPRESSION "game event number is declared twice" LABELS Client)
    else()
      add_test(NAME game-event-table.accepts.${xq_evt_name} COMMAND ${xq_evt_compile})
      set_tests_properties(game-event-table.accepts.${xq_evt_name} PROPERTIES LABELS Client)
    endif()
  endforeach()
endif()

# The constant tables' tests name the generated rows they rely on.
target_link_libraries(${XQ_TEST} PRIVATE XqGameDataFixtures)
# The item-name composer's header and the text system's both declare the text
# parameter record.
xq_test_alone(Client/Const/ConstInstallTest.cpp)
# The item client's record tests read the composer's header beside the text
# system's.
xq_test_alone(Client/Item/ItCliItemTest.cpp)
