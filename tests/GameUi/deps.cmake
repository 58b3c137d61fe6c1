# The game-UI suites over the recording agent view (the game suites link the
# real one, and one binary links one view): each game-UI part the suites test
# (the camera, the windows' shared helpers with the game view below them),
# the game-UI kit (support/gameui) on the world-state kit's core, the frame
# kit over the renderer fixture, and the start-up driver for the fatal
# assertion and the heap.
list(APPEND XQ_TEST_LIBS XqGameCamera XqGameCompass XqGameView XqGameWinCommon XqGameWinHud XqGameWinChat XqGameWinNotice XqGameWinDialogs XqGameWinTrade XqAvRecorder XqMain XqTestGraphics XqTestFrame
     XqWorldStateKit
     XqWorldStateFixture XqNet XqArchive)
target_link_libraries(${XQ_TEST} PRIVATE XqGameUiKit XqLoopback)
# The renderer fixture's golden pictures are read and written with zlib.
find_package(ZLIB REQUIRED)
target_link_libraries(${XQ_TEST} PRIVATE ZLIB::ZLIB)
# The core-action menu's golden pictures: the UI kit on the drawing chain,
# with the content set's art and texts.
list(APPEND XQ_TEST_LIBS XqUiKit XqUiFixture)
target_link_libraries(${XQ_TEST} PRIVATE XqContent)
# The panels' family (the help guide's content).
list(APPEND XQ_TEST_LIBS XqGameWinPanels)
# The timed notices (Game/Windows/Timed).
list(APPEND XQ_TEST_LIBS XqGameWinTimed)
# The named rows of the game-data tables (support/gamedata): the chat line's template codes.
target_link_libraries(${XQ_TEST} PRIVATE XqGameDataFixtures)
# The tooltips (Game/Windows/Tips) and the effect windows (Game/Windows/Effects).
list(APPEND XQ_TEST_LIBS XqGameWinTips XqGameWinEffects)
# The inventory windows (Game/Windows/Inventory).
list(APPEND XQ_TEST_LIBS XqGameWinInventory)
# The map windows' shared rules (Game/Windows/Map).
list(APPEND XQ_TEST_LIBS XqGameWinMap)
# The vendor window and its shared pieces (Game/Windows/Vendor).
list(APPEND XQ_TEST_LIBS XqGameWinVendor)
# The template windows' shared pieces (Game/Windows/Templates).
list(APPEND XQ_TEST_LIBS XqGameWinTemplates)
# The party windows (Game/Windows/Party).
list(APPEND XQ_TEST_LIBS XqGameWinParty)
# The observer windows (Game/Windows/Observer).
list(APPEND XQ_TEST_LIBS XqGameWinObserver)
# The guild windows (Game/Windows/Guild).
list(APPEND XQ_TEST_LIBS XqGameWinGuild)
# The book viewer (Game/Windows/Book).
list(APPEND XQ_TEST_LIBS XqGameWinBook)
# Character creation (Game/Windows/CharCreate).
list(APPEND XQ_TEST_LIBS XqGameWinCharCreate)
# The tournament windows (Game/Windows/Tournament).
list(APPEND XQ_TEST_LIBS XqGameWinTournament)
# The attributes window (Game/Windows/Attrib).
list(APPEND XQ_TEST_LIBS XqGameWinAttrib)
# The quest log (Game/Windows/Quest).
list(APPEND XQ_TEST_LIBS XqGameWinQuest)
# The feats board (Game/Windows/Feats).
list(APPEND XQ_TEST_LIBS XqGameWinFeats)
