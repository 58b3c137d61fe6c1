# The message receive target: the protocol tables behind their recording fakes.
foreach(xq_fuzz_target XqFuzzReplay fuzz-MsgReceive)
  if(TARGET ${xq_fuzz_target})
    xq_msg_proto_table(${xq_fuzz_target} ${xq_fuzz_target} ${CMAKE_SOURCE_DIR}/tests/Net/Msg/MsgTestProto.inc)
    # The authentication channel's answers fake.
    target_link_libraries(${xq_fuzz_target} PRIVATE XqNetProtoFakes)
  endif()
endforeach()

# The combining target loads its base skeleton from the content builder; the
# collision target shows its stream on a builder model, and the effects
# target uses its table on one.
foreach(xq_fuzz_target XqFuzzReplay fuzz-MdlCombine fuzz-MdlCollision fuzz-MdlEffects)
  if(TARGET ${xq_fuzz_target})
    if(NOT TARGET XqContent)
      include(${CMAKE_SOURCE_DIR}/tests/support/content/content.cmake)
    endif()
    target_link_libraries(${xq_fuzz_target} PRIVATE XqContent)
  endif()
endforeach()

# The game windows' target hosts them under the game-view stand-in and
# answers their helpers' questions from the game-window kit's stub; the chat
# line target presses the chat window's keys through the kit's input driver;
# the map target's continent view reads the path grid from the kit's agent view.
foreach(xq_fuzz_target XqFuzzReplay fuzz-GameWindowEvents fuzz-ChatLine fuzz-MapExplored)
  if(TARGET ${xq_fuzz_target})
    if(NOT TARGET XqGameUiKit)
      include(${CMAKE_SOURCE_DIR}/tests/support/gameui/gameui.cmake)
    endif()
    target_link_libraries(${xq_fuzz_target} PRIVATE XqGameUiKit)
  endif()
endforeach()
