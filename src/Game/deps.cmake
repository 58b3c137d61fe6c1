# The game's parts (one library per subfolder, XqGame standing for all) show
# the world-state clients' agents and items through the engine, and the game
# UI builds on the UI shell; the connection layer comes with them.
xq_library_deps(XqUi XqClient XqEngine XqNet)

# What each part calls in the others, lowest first. The parts sit above the
# agent view (src/AgentView), but none lists it: they call AvApi.h, whose
# definitions each binary chooses (the program the real view, a test the real
# view or the recorder). A call upwards goes through a setter or a slot. The
# order of the game-UI parts: Controls, Camera, Label, Compass, View, then the
# windows' families; a part joins this list with its first source file.
xq_part_deps(Controls)
xq_part_deps(Camera Controls)
xq_part_deps(Label Camera Controls)
xq_part_deps(Compass Camera Controls)
xq_part_deps(View Controls Camera Label Compass)
# The in-game windows, one part per family under Windows/ (XqGameWin<Family>):
# they call the game view and below; the game view reaches them only through
# the windows seam (Controls/GmWindowsApi.h), whose slots they fill.
xq_part_deps(WinCommon View Controls Camera Label Compass)
# The book viewer (its item client header carries the protocol's generated types).
xq_part_deps(WinBook WinCommon View Controls Camera Label Compass)
# The feats board (its mission client header carries the protocol's generated types).
xq_part_deps(WinFeats WinCommon View Controls Camera Label Compass)
xq_part_deps(WinDolls WinCommon View Controls Camera Label Compass)
xq_part_deps(WinTips WinCommon View Controls Camera Label Compass)
xq_part_deps(WinEffects WinTips WinCommon View Controls Camera Label Compass)
xq_part_deps(WinHud WinEffects WinCommon View Controls Camera Label Compass)
xq_part_deps(WinChat WinCommon View Controls Camera Label Compass)
xq_part_deps(WinPanels WinDolls WinEffects WinCommon View Controls Camera Label Compass)
xq_part_deps(WinNotice WinDolls WinCommon View Controls Camera Label Compass)
xq_part_deps(WinDialogs WinCommon View Controls Camera Label Compass)
xq_part_deps(WinTrade WinCommon View Controls Camera Label Compass)
xq_part_deps(WinTimed WinDolls WinCommon View Controls Camera Label Compass)
xq_part_deps(WinInventory WinTips WinDolls WinCommon View Controls Camera Label Compass)
xq_part_deps(WinMap WinCommon View Controls Camera Label Compass)
# The vendor, quest and template windows (subsystem 22), one family each.
xq_part_deps(WinVendor WinDolls WinCommon View Controls Camera Label Compass)
xq_part_deps(WinQuest WinCommon View Controls Camera Label Compass)
# The template windows: the checks, storage menu and summary every one shares.
xq_part_deps(WinTemplates WinTips WinCommon View Controls Camera Label Compass)
xq_part_deps(WinParty WinHud WinCommon View Controls Camera Label Compass)
# The observer windows (subsystem 21): the match browser and the HUD's toggles.
xq_part_deps(WinObserver WinCommon View Controls Camera Label Compass)
# The guild windows (subsystem 20): after the shared handlers and the gold display.
xq_part_deps(WinGuild WinCommon View Controls Camera Label Compass)
# The tournament windows (subsystem 20): the shared handlers' selectable rows.
xq_part_deps(WinTournament WinCommon View Controls Camera Label Compass)
# The attributes window (subsystem 20): after the shared handlers and the agent doll.
xq_part_deps(WinAttrib WinDolls WinCommon View Controls Camera Label Compass)
# Character creation (a pre-game screen the UI shell reaches through its
# neighbour slot charCreateProc) and its step controls.
xq_part_deps(WinCharCreate WinDolls WinCommon View Controls Camera Label Compass)
# The in-game store calls the UI shell and below, no other game-UI part; the
# shell reaches it only through its neighbour slot (storeFrameProc).
xq_part_deps(Store)

# The labels name their pictures by the UI art table (a build product of XqUi).
target_include_directories(${XQ_LIB}Label PRIVATE ${CMAKE_BINARY_DIR}/gen/ui)
add_dependencies(${XQ_LIB}Label XqUiArtGen)
# The game view posts the guild client's notices (the same generated header).
target_include_directories(${XQ_LIB}View PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}View XqNet)
# The loading frame and the status indicator name UI art by its generated ids.
target_include_directories(${XQ_LIB}View PRIVATE ${CMAKE_BINARY_DIR}/gen/ui)
add_dependencies(${XQ_LIB}View XqUiArtGen)
# The selection highlight draws the UI art's border (its header names art by the generated ids).
target_include_directories(${XQ_LIB}Controls PRIVATE ${CMAKE_BINARY_DIR}/gen/ui)
add_dependencies(${XQ_LIB}Controls XqUiArtGen)
target_include_directories(${XQ_LIB}WinFeats PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinFeats XqNet)
# The shared window helpers send item requests of the character protocol
# (its generated header).
target_include_directories(${XQ_LIB}WinCommon PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinCommon XqNet)
# The character action button's entries draw the UI art's selection border
# (its header names art by the generated ids).
target_include_directories(${XQ_LIB}WinCommon PRIVATE ${CMAKE_BINARY_DIR}/gen/ui)
add_dependencies(${XQ_LIB}WinCommon XqUiArtGen)
# The agent doll reads the guild client for the player's emblem (its header
# carries the guild protocol's generated types).
target_include_directories(${XQ_LIB}WinDolls PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinDolls XqNet)
# The HUD bars read the character and item clients (their headers carry the
# protocol's generated types).
target_include_directories(${XQ_LIB}WinHud PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinHud XqNet)
# The compass names UI art by the generated ids.
target_include_directories(${XQ_LIB}Compass PRIVATE ${CMAKE_BINARY_DIR}/gen/ui)
add_dependencies(${XQ_LIB}Compass XqUiArtGen)
# The help guide reads the character and guild clients (their headers carry
# the protocol's generated types).
target_include_directories(${XQ_LIB}WinPanels PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinPanels XqNet)
# The notices read the guild client (its header carries the guild protocol's
# generated types).
target_include_directories(${XQ_LIB}WinNotice PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinNotice XqNet)
# The trade window reads the character and item clients (their headers carry
# the protocol's generated types).
target_include_directories(${XQ_LIB}WinTrade PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinTrade XqNet)
target_include_directories(${XQ_LIB}WinDialogs PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinDialogs XqNet)
# The timed notices read the character client (its header carries the
# protocol's generated types).
target_include_directories(${XQ_LIB}WinTimed PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinTimed XqNet)
# The inventory windows read the item and character clients (their headers
# carry the protocol's generated types).
target_include_directories(${XQ_LIB}WinInventory PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinInventory XqNet)
# The salvage rows draw the UI art's selection border (its table is a build product of XqUi).
target_include_directories(${XQ_LIB}WinInventory PRIVATE ${CMAKE_BINARY_DIR}/gen/ui)
add_dependencies(${XQ_LIB}WinInventory XqUiArtGen)
# The map windows' rules read the character and guild clients (their headers
# carry the protocol's generated types).
target_include_directories(${XQ_LIB}WinMap PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinMap XqNet)
# The vendor window's pieces read the character and item clients (their
# headers carry the protocol's generated types).
target_include_directories(${XQ_LIB}WinVendor PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinVendor XqNet)
# The party windows read the character and party clients (their headers
# carry the protocol's generated types).
target_include_directories(${XQ_LIB}WinParty PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinParty XqNet)
# The quest log reads the character client (its header carries the
# protocol's generated types).
target_include_directories(${XQ_LIB}WinQuest PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinQuest XqNet)
# The guild windows read the guild client (its header carries the guild
# protocol's generated types).
target_include_directories(${XQ_LIB}WinGuild PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinGuild XqNet)
# The attributes window reads the character client (its header carries the
# protocol's generated types).
target_include_directories(${XQ_LIB}WinAttrib PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinAttrib XqNet)
# The book viewer reads the item and character clients (their headers carry
# the protocol's generated types).
target_include_directories(${XQ_LIB}WinBook PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinBook XqNet)
# Character creation reads the character and item clients (their headers
# carry the protocol's generated types).
target_include_directories(${XQ_LIB}WinCharCreate PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinCharCreate XqNet)
# The camera help's panel and the step bar's strip are UI art (its header
# names art by the generated ids).
target_include_directories(${XQ_LIB}WinCharCreate PRIVATE ${CMAKE_BINARY_DIR}/gen/ui)
add_dependencies(${XQ_LIB}WinCharCreate XqUiArtGen)
# The tournament windows read the mission client (its header carries the
# protocol's generated types).
target_include_directories(${XQ_LIB}WinTournament PRIVATE ${CMAKE_BINARY_DIR}/gen/proto)
add_dependencies(${XQ_LIB}WinTournament XqNet)
# The template list's rows draw the UI art's selection border (its header
# names art by the generated ids).
target_include_directories(${XQ_LIB}WinTemplates PRIVATE ${CMAKE_BINARY_DIR}/gen/ui)
add_dependencies(${XQ_LIB}WinTemplates XqUiArtGen)
