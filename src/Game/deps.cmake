# The game's parts (one library per subfolder, XqGame standing for all) show
# the world-state clients' agents and items through the engine; the connection
# layer comes with them.
xq_library_deps(XqClient XqItem XqEngine XqNet)

# What each part calls in the others, lowest first: the game-UI parts sit
# above the agent view.
xq_part_deps(AgentView)

# The character view reads the guild client, whose header carries the guild
# protocol's generated types (a build product of XqNet).
target_include_directories(${XQ_LIB}AgentView PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}AgentView XqNet)
