# The message receive target: the protocol tables behind their recording fakes.
foreach(xq_fuzz_target XqFuzzReplay fuzz-MsgReceive)
  if(TARGET ${xq_fuzz_target})
    xq_msg_proto_table(${xq_fuzz_target} ${xq_fuzz_target} ${CMAKE_SOURCE_DIR}/tests/Net/Msg/MsgTestProto.inc)
    # The authentication channel's answers fake.
    target_link_libraries(${xq_fuzz_target} PRIVATE XqNetProtoFakes)
  endif()
endforeach()
