# Reference libraries for differential tests only; the program links none of them.
find_package(OpenSSL REQUIRED)
find_library(XQ_GMP gmp REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE OpenSSL::Crypto ${XQ_GMP})

# A protocol table that uses every field kind: both sides register from it.
xq_msg_proto_table(${XQ_TEST} ${XQ_TEST} ${CMAKE_SOURCE_DIR}/tests/Net/Msg/MsgTestProto.inc)
# A malformed row stops the table compiler with its file and line.
file(GLOB xq_bad_tables ${CMAKE_SOURCE_DIR}/tests/Net/Msg/bad/*.inc)
foreach(bad ${xq_bad_tables})
  get_filename_component(name ${bad} NAME_WE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${bad})
  file(STRINGS ${bad} expect REGEX "^// expect: ")
  string(REPLACE "// expect: " "" expect "${expect}")
  add_test(NAME msg-proto.refuses.${name}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/msg_proto.py ${bad}
            ${CMAKE_BINARY_DIR}/bad.h ${CMAKE_BINARY_DIR}/bad.cpp ${CMAKE_BINARY_DIR}/badFake.h ${CMAKE_BINARY_DIR}/badFake.cpp)
  set_tests_properties(msg-proto.refuses.${name} PROPERTIES WILL_FAIL TRUE LABELS Net)
  add_test(NAME msg-proto.names-line.${name}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/msg_proto.py ${bad}
            ${CMAKE_BINARY_DIR}/bad.h ${CMAKE_BINARY_DIR}/bad.cpp ${CMAKE_BINARY_DIR}/badFake.h ${CMAKE_BINARY_DIR}/badFake.cpp)
  set_tests_properties(msg-proto.names-line.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${name}\\.inc:${expect}" LABELS Net)
endforeach()
