# Server connections are built on the base library and the platform layer; the
# connection layer fills its entries of the start-up driver's table. The
# network diagnostic's window is the download layer's dialog.
xq_library_deps(XqBase XqPlatform XqMain XqArchive)

# Protocol tables: tools/msg_proto.py turns each table (.inc) into its formats,
# tables and registration, the client interface and thunks (compiled into
# `target`), and a recording fake of the client (compiled into `fakeTarget`,
# a library the program never links). The outputs are build products; a
# changed table rebuilds only what it generates.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(xq_msg_proto_table target fakeTarget table)
  get_filename_component(base ${table} NAME_WE)
  set(dir ${CMAKE_BINARY_DIR}/gen/proto)
  set(outs ${dir}/${base}.h ${dir}/${base}.cpp ${dir}/${base}Fake.h ${dir}/${base}Fake.cpp)
  add_custom_command(OUTPUT ${outs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/msg_proto.py ${table} ${outs}
    DEPENDS ${table} ${CMAKE_SOURCE_DIR}/tools/msg_proto.py
    COMMENT "Protocol table ${base}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${base}.cpp ${dir}/${base}.h)
  target_include_directories(${target} PUBLIC ${dir})
  if(NOT TARGET ${fakeTarget})
    # The fakes' own library, built in every preset for tests, benchmarks
    # and fuzz targets.
    add_library(${fakeTarget} STATIC)
    # Headers only: whoever links the fakes links `target` whole already.
    target_include_directories(${fakeTarget} PUBLIC $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
    add_dependencies(${fakeTarget} ${target})
  endif()
  target_sources(${fakeTarget} PRIVATE ${dir}/${base}Fake.cpp ${dir}/${base}Fake.h)
  target_include_directories(${fakeTarget} PUBLIC ${dir} ${CMAKE_SOURCE_DIR}/tests)
endfunction()

# The authentication server's protocol table; its recording fake stands in for
# the account answers in tests and fuzz targets.
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Connection/GcAuthProto.inc)
# The game server's own rows of channel 0.
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Connection/GcGameProto.inc)
# The character protocol (channel 0 rows, registered with the game connection's).
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Proto/CharProto.inc)
# The item, party and trade protocols (channel 0 rows, registered with the game connection's).
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Proto/ItemProto.inc)
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Proto/PartyProto.inc)
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Proto/TradeProto.inc)
# The account, cinematic, gadget and guild protocols (channel 0 rows, registered
# with the game connection's).
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Proto/AcctProto.inc)
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Proto/CiProto.inc)
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Proto/GdProto.inc)
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Proto/GuProto.inc)
# The mission protocol (channel 0 rows, registered with the game connection's).
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Proto/MissionProto.inc)
# The communication protocol (channel 0 rows, registered with the game connection's).
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Proto/CommProto.inc)
# The agent protocol (channel 0 rows of the agent world, registered with the game connection's).
xq_msg_proto_table(XqNet XqNetProtoFakes ${CMAKE_SOURCE_DIR}/src/Net/Proto/AgProto.inc)
