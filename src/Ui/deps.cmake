# The UI shell and its screens sit on the game-state clients (items among them), the engine, the
# connection layer and the data archive. No agent view is named here: the
# program links the real one (XqAgentView), a test it or the recorder
# (XqAvRecorder), never both. The subsystems above the shell (game view,
# character windows, store) link it and fill its neighbour slots
# (UiNeighbourApi.h); the shell never links them.
xq_library_deps(XqClient XqEngine XqNet XqArchive)

# The UI art table (UiArtApi.h): tools/gamedata/uiart.py writes its ids from
# the id plan's UI block, which the content builders read too.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(xq_ui_art_dir ${CMAKE_BINARY_DIR}/gen/ui)
set(xq_ui_art_tool ${CMAKE_SOURCE_DIR}/tools/gamedata/uiart.py)
set(xq_ui_art_plan ${CMAKE_SOURCE_DIR}/tools/gamedata/idplan.json)
add_custom_command(OUTPUT ${xq_ui_art_dir}/UiArtTable.h
  COMMAND Python3::Interpreter ${xq_ui_art_tool} ${xq_ui_art_plan} ${xq_ui_art_dir}/UiArtTable.h
  DEPENDS ${xq_ui_art_tool} ${xq_ui_art_plan}
  COMMENT "UI art table"
  VERBATIM)
add_custom_target(XqUiArtGen DEPENDS ${xq_ui_art_dir}/UiArtTable.h)
target_include_directories(${XQ_LIB} PUBLIC ${xq_ui_art_dir})
add_dependencies(${XQ_LIB} XqUiArtGen)

# The guild client's header (tabards read the guild's design) names the
# generated protocol tables.
target_include_directories(${XQ_LIB} PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB} XqNet)
