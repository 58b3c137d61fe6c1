# The rows of the game's constant tables that tests rely on, named
# (GameDataFixtures.h, written with the tables by tools/gamedata/gamedata.py):
# include "support/gamedata/GameDataFixtures.h".
add_library(XqGameDataFixtures INTERFACE)
target_include_directories(XqGameDataFixtures INTERFACE ${XQ_GAMEDATA_DIR})
add_dependencies(XqGameDataFixtures XqGameDataGen)
