# The game-state clients broadcast through the frames and read the engine's
# maps; the engine brings the layers below. The constant tables install
# themselves behind the protocol modules' rule interfaces (src/Net/Proto).
xq_library_deps(XqEngine XqNet)

# The constant tables' data: tools/gamedata/gamedata.py writes one source per
# theme from the description in tools/gamedata (build products), and the
# header naming the rows tests rely on (tests/support/gamedata links it).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(xq_gamedata_tool ${CMAKE_SOURCE_DIR}/tools/gamedata/gamedata.py)
set(xq_gamedata_inputs ${CMAKE_SOURCE_DIR}/tools/gamedata/gamedata.json ${CMAKE_SOURCE_DIR}/tools/gamedata/idplan.json)
set(XQ_GAMEDATA_DIR ${CMAKE_BINARY_DIR}/gen/gamedata CACHE INTERNAL "")
execute_process(COMMAND ${Python3_EXECUTABLE} ${xq_gamedata_tool} --themes
  OUTPUT_VARIABLE xq_gamedata_themes OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${xq_gamedata_tool})
string(REPLACE "\n" ";" xq_gamedata_themes "${xq_gamedata_themes}")
set(xq_gamedata_outs "")
foreach(theme ${xq_gamedata_themes})
  list(APPEND xq_gamedata_outs ${XQ_GAMEDATA_DIR}/Const${theme}Data.cpp)
endforeach()
set(xq_gamedata_fixtures ${XQ_GAMEDATA_DIR}/support/gamedata/GameDataFixtures.h)
add_custom_command(OUTPUT ${xq_gamedata_outs} ${xq_gamedata_fixtures}
  COMMAND Python3::Interpreter ${xq_gamedata_tool} ${xq_gamedata_inputs} ${XQ_GAMEDATA_DIR} ${xq_gamedata_fixtures}
  DEPENDS ${xq_gamedata_tool} ${xq_gamedata_inputs}
  COMMENT "Game constant tables"
  VERBATIM)
target_sources(${XQ_LIB} PRIVATE ${xq_gamedata_outs})
add_custom_target(XqGameDataGen DEPENDS ${xq_gamedata_outs} ${xq_gamedata_fixtures})

# The clients implement the protocol blocks' generated client interfaces
# (src/Net/Proto tables): their headers are build products of XqNet.
target_include_directories(${XQ_LIB} PUBLIC ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB} XqNet)
# The item names' header (src/Net/Proto) and the text system's define some of
# the same names: the file that uses the item names compiles alone.
xq_source_alone(Client/Const/ConstInstall.cpp)
# The item client (Item/): the text system's header and the item names'
# (src/Net/Proto) define some of the same names, so the file that uses the
# text system compiles alone.
xq_source_alone(Client/Item/ItCliText.cpp)
