# The agent views draw the game-state clients' agents and items through the
# engine. Nothing above names this library: the clients, the UI shell and the
# game view call AvApi.h and CpsApi.h, whose definitions each binary chooses
# (the program this view; a test this view or the recording view, never both).
xq_library_deps(XqClient XqEngine XqNet)
# The character view reads the guild client, whose header carries the guild
# protocol's generated types (a build product of XqNet).
target_include_directories(${XQ_LIB} PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB} XqNet)
