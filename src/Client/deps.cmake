# The game-state clients broadcast through the frames and read the engine's
# maps; the engine brings the layers below.
xq_library_deps(XqEngine)
