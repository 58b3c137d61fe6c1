# Reference libraries for differential tests only; the program links none of them.
find_package(OpenSSL REQUIRED)
find_library(XQ_GMP gmp REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE OpenSSL::Crypto ${XQ_GMP})

# The rest serves the table tests, which the concurrency binary (XqTestConcurrency) does not hold.
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
# A protocol table that uses every field kind: both sides register from it.
xq_msg_proto_table(${XQ_TEST} ${XQ_TEST} ${CMAKE_SOURCE_DIR}/tests/Net/Msg/MsgTestProto.inc)
# A malformed row stops the table compiler with its file and line.
file(GLOB xq_bad_tables ${CMAKE_SOURCE_DIR}/tests/Net/Msg/bad/*.inc)
foreach(xq_bad ${xq_bad_tables})
  get_filename_component(xq_bad_name ${xq_bad} NAME_WE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${xq_bad})
  file(STRINGS ${xq_bad} xq_bad_expect REGEX "^// expect: ")
  string(REPLACE "// expect: " "" xq_bad_expect "${xq_bad_expect}")
  add_test(NAME msg-proto.refuses.${xq_bad_name}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/msg_proto.py ${xq_bad}
            ${CMAKE_BINARY_DIR}/bad/${xq_bad_name}.h ${CMAKE_BINARY_DIR}/bad/${xq_bad_name}.cpp ${CMAKE_BINARY_DIR}/bad/${xq_bad_name}Fake.h ${CMAKE_BINARY_DIR}/bad/${xq_bad_name}Fake.cpp)
  set_tests_properties(msg-proto.refuses.${xq_bad_name} PROPERTIES WILL_FAIL TRUE LABELS Net)
  add_test(NAME msg-proto.names-line.${xq_bad_name}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/msg_proto.py ${xq_bad}
            ${CMAKE_BINARY_DIR}/bad/${xq_bad_name}.h ${CMAKE_BINARY_DIR}/bad/${xq_bad_name}.cpp ${CMAKE_BINARY_DIR}/bad/${xq_bad_name}Fake.h ${CMAKE_BINARY_DIR}/bad/${xq_bad_name}Fake.cpp)
  set_tests_properties(msg-proto.names-line.${xq_bad_name} PROPERTIES PASS_REGULAR_EXPRESSION "${xq_bad_name}\\.inc:${xq_bad_expect}" LABELS Net)
endforeach()
endif()

# The fatal assertion and the heap that every library calls are implemented in
# src/Main (and the test main swaps the assertion's hook), so the suite links
# the start-up driver and, through it, the layers below.
list(APPEND XQ_TEST_LIBS XqMain)
# The connection layer's address cache is also tested over a data archive on disk.
list(APPEND XQ_TEST_LIBS XqArchive)

# The loopback servers and their listener.
target_link_libraries(${XQ_TEST} PRIVATE XqLoopback)
# The authentication answers' recording fake.
target_link_libraries(${XQ_TEST} PRIVATE XqNetProtoFakes)
# The program test runs the loopback servers' program beside the suite (not
# a concurrency test: the ThreadSanitizer build does without the program).
if(NOT XQ_TEST STREQUAL "XqTestConcurrency")
  add_dependencies(${XQ_TEST} XqLoopbackServer)
endif()

# Compiled alone, outside the unity batches: file-local names that clash with
# a neighbour's.
xq_test_alone(
  Net/Check/GmNameTest.cpp
  Net/Connection/GcAliasTest.cpp
  Net/Connection/GcConnConcurrencyTest.cpp
  Net/Msg/LoopbackServerProgramTest.cpp
  Net/Msg/MsgConnLoopbackTest.cpp
  Net/Proto/ItemPartyTradeLoopbackTest.cpp)
