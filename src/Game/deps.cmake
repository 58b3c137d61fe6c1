# The game's parts (one library per subfolder, XqGame standing for all) show
# the world-state clients' agents and items through the engine; the connection
# layer comes with them.
xq_library_deps(XqClient XqItem XqEngine XqNet)

# What each part calls in the others, lowest first: the game-UI parts sit
# above the agent view.
xq_part_deps(AgentView)
