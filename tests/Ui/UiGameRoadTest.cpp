// The Game frame's screens on the road into the game view and back: loading,
// the game view, leaving, a lost connection, character creation, the account
// screens and the store; the character summary; events out of order.
#include "Ui/UiGameApi.h"

#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/ActEditApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSummaryApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/TestAssert.h"
#include "support/graphics/GrDrawSpies.h"
#include "support/ui/UiGameKit.h"
#include "support/worldstate/WsEventRecorder.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <string>
#include <vector>

namespace {

using UiGameRoadLines = std::vector<std::string>;
using UiGameRoadTest = UiGameKit;

TEST_F(UiGameRoadTest, PlayedCharacterReachesTheGameViewAndLeaves) {
  AvRecorderScope av;
  MakeGame();
  EnterGame(0x10);
  EXPECT_NE(loadingData, 0u);
  EXPECT_EQ(UiGameTestConnectFlags(), 0x10u);
  EXPECT_EQ(av->CallsOf("AvStartup").size(), 1u);
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_VIEW}));
  EXPECT_EQ(viewData, 0x10u);
  EXPECT_EQ(TakeScreenMsgs(), UiGameRoadLines{"loading 70 0"});
  EXPECT_EQ(UiGetScreen(), UI_SCREEN_GAME);
  // A second report while the view exists changes nothing.
  GameEvtSend<GameEvtCharAgentInit>();
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_VIEW}));
  Leave(1);
  EXPECT_EQ(UiGameTestFlags(), UI_GAME_FLAG_LEAVING);
  EXPECT_EQ(UiGetScreen(), UI_SCREEN_GAME_LEAVING);
  pregameScreen = UI_SCREEN_CHAR_SELECT;
  ConnectionEnd(0);
  EXPECT_EQ(av->CallsOf("AvShutdown").size(), 1u);
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_PREGAME}));
  EXPECT_EQ(UiGetScreen(), UI_SCREEN_CHAR_SELECT);
  EXPECT_EQ(UiGameTestFlags(), 0u);
  EXPECT_EQ(TakeServerCalls(), UiGameRoadLines{});
}

TEST_F(UiGameRoadTest, ConnectionEndChoosesTheScreen) {
  struct Case {
    const char* name;
    int leave;  // -1 none, else toSelection
    uint32_t code;
    int reconnect;
    std::vector<int32_t> children;
    UiGameRoadLines calls;
  };
  const Case cases[] = {
      {"to selection", 1, 0, 0, {UI_GAME_PREGAME}, {}},
      {"to login", 0, 0, 0, {UI_GAME_PREGAME}, {"logout"}},
      {"lost with a record", -1, 7, 1, {UI_GAME_RECONNECT}, {}},
      {"lost without one", -1, 7, 0, {UI_GAME_PREGAME, UI_GAME_CONNECTION_ERROR}, {}},
      {"closed by the server", -1, 1, 0, {UI_GAME_PREGAME}, {}},
  };
  for (const Case& c : cases) {
    AvRecorderScope av;
    MakeGame();
    EnterGame();
    TakeServerCalls();
    if (c.leave >= 0) Leave(uint32_t(c.leave));
    reconnectMatches = c.reconnect;
    ConnectionEnd(c.code);
    EXPECT_EQ(Children(), c.children) << c.name;
    EXPECT_EQ(TakeServerCalls(), c.calls) << c.name;
    DestroyGame();
  }
}

TEST_F(UiGameRoadTest, EnteringWithoutALoadingFrame) {
  MakeGame();
  const MsCliMapPosition position{};
  // Connect flag bit 0: the map was entered without a loading frame.
  GameEvtMissionMapEnteredRec map{u"(null)", 7, 0, 0, 0, 0, 1, &position};
  GameEvtSend<GameEvtMissionMapEntered>(&map);
  GameEvtSend<GameEvtCharAgentInit>();
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_VIEW}));
  FrDestroy(Child(UI_GAME_VIEW));
  // Without the bit and without a loading frame the report is logged and the view still made.
  map.extra = 0;
  GameEvtSend<GameEvtMissionMapEntered>(&map);
  GameEvtSend<GameEvtCharAgentInit>();
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_VIEW}));
}

TEST_F(UiGameRoadTest, TheLoadedMapBoundsTheAgentsBeforeTheyArrive) {
  MakeGame();
  // Bounds left by an earlier map that the new one lies outside of.
  AgSetMapBounds(50000, 50000, 50001, 50001);
  const MsCliMapPosition position{};
  GameEvtMissionMapEnteredRec map{u"(null)", 7, 0, 0, 0, 0, 1, &position};
  GameEvtSend<GameEvtMissionMapEntered>(&map);
  ASSERT_TRUE(MapExists());
  const MapRect rect = MapGetRect();
  float bounds[4];
  AgGetMapBounds(bounds);
  EXPECT_EQ(bounds[0], rect.x0 - AG_MAP_MARGIN);
  EXPECT_EQ(bounds[1], rect.y0 - AG_MAP_MARGIN);
  EXPECT_EQ(bounds[2], rect.x1 + AG_MAP_MARGIN);
  EXPECT_EQ(bounds[3], rect.y1 + AG_MAP_MARGIN);
}

// A server may send an arrival on another map within the same connection
// (no connection end between): the old map's views stop before the new
// map's start, as the real view manager refuses a start while views remain.
TEST_F(UiGameRoadTest, AnotherMapWithinTheSessionStopsTheOldViewsFirst) {
  AvRecorderScope av;
  MakeGame();
  EnterGame();
  ASSERT_EQ(MapGetCurrentId(), 7);
  const MsCliMapPosition position{};
  GameEvtMissionMapEnteredRec map{u"(null)", 10, 1, 0, 0, 0, 1, &position};
  GameEvtSend<GameEvtMissionMapEntered>(&map);
  std::vector<std::string> steps;
  for (const MsgRecordedCall& c : av->Calls())
    if (c.op == "AvStartup" || c.op == "AvShutdown") steps.push_back(c.op);
  EXPECT_EQ(steps, (std::vector<std::string>{"AvStartup", "AvShutdown", "AvStartup"}));
  EXPECT_TRUE(MapExists());
  EXPECT_EQ(MapGetCurrentId(), 10);
  // The session goes on: leaving stops the new map's views once.
  ConnectionEnd(0);
  EXPECT_EQ(av->CallsOf("AvShutdown").size(), 2u);
  EXPECT_FALSE(MapExists());
}

// The map-load event's one draw asks for the start view's resources: it
// ends its scene while material waiting is off, and leaves the switch as it
// found it.
TEST_F(UiGameRoadTest, FirstDrawEndsItsSceneWithMaterialWaitingOff) {
  MakeGame();
  std::vector<int32_t> depths;
  {
    const GrFlushSpy spy([&depths] { depths.push_back(ModelSkipMaterialWaitDepth()); });
    const MsCliMapPosition position{};
    GameEvtMissionMapEnteredRec map{u"(null)", 7, 0, 0, 0, 0, 1, &position};
    GameEvtSend<GameEvtMissionMapEntered>(&map);
  }
  ASSERT_TRUE(MapExists());
  ASSERT_FALSE(depths.empty()) << "the draw ended no scene";
  EXPECT_GT(depths.back(), 0) << "material waiting was on at the end of the draw";
  EXPECT_EQ(ModelSkipMaterialWaitDepth(), 0);
}

// Leaving the map drops the glyph ranges left unused for the purge age.
TEST_F(UiGameRoadTest, LeavingTheMapPurgesUnusedGlyphRanges) {
  MakeGame();
  EnterGame();
  GrFontAgeSpy font;
  ASSERT_TRUE(font.Loaded());
  font.Age();
  EXPECT_TRUE(font.Loaded()) << "purged before the leaving";
  ConnectionEnd(0);
  EXPECT_EQ(Child(UI_GAME_VIEW), 0u);
  EXPECT_FALSE(font.Loaded());
}

TEST_F(UiGameRoadTest, CharacterCreationRoad) {
  MakeGame();
  Notify(UI_GAME_PREGAME, 14, 1);
  EXPECT_EQ(UiGameTestFlags(), UI_GAME_FLAG_CREATE_TRAVEL | UI_GAME_FLAG_PLAY_TYPE);
  EXPECT_EQ(TakeServerCalls(), UiGameRoadLines{"travel 1"});
  EXPECT_NE(Child(UI_GAME_ENTER_WAIT), 0u);
  // No loading frame for this travel.
  GameEvtMissionConnectingRec connecting{7, 0, 1};
  GameEvtSend<GameEvtMissionConnecting>(&connecting);
  EXPECT_EQ(Child(UI_GAME_LOADING), 0u);
  // Creation opens only over the play-type choice.
  pregameScreen = UI_SCREEN_CHAR_SELECT;
  GameEvtSend<GameEvtMissionMsg399>();
  EXPECT_EQ(Child(UI_GAME_CHAR_CREATE), 0u);
  EXPECT_EQ(Child(UI_GAME_ENTER_WAIT), 0u);
  pregameScreen = UI_SCREEN_PLAY_TYPE;
  GameEvtSend<GameEvtMissionMsg399>();
  ASSERT_NE(Child(UI_GAME_CHAR_CREATE), 0u);
  const auto* create = reinterpret_cast<const UiCharCreateData*>(createData);
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->playType, 1u);
  EXPECT_EQ(create->pregame, Child(UI_GAME_PREGAME));
  EXPECT_EQ(UiGameTestPhase(), 2u);
  EXPECT_EQ(UiGetScreen(), UI_SCREEN_CHAR_CREATE);
  EXPECT_EQ(TakeScreenMsgs(), UiGameRoadLines{"pregame 71 0"});
  // Leaving creation clears bit 0 and says so.
  Notify(UI_GAME_CHAR_CREATE, 7);
  EXPECT_EQ(UiGameTestFlags(), UI_GAME_FLAG_PLAY_TYPE);
  const auto leaves = Events().Of<GameEvtUiLeaveGame>();
  ASSERT_FALSE(leaves.empty());
  EXPECT_EQ(leaves.back()->RecordAs<GameEvtUiLeaveGame>()->request, 0u);
  // The new character travels with status 4.
  UiCreatedCharacter created{};
  StrCopyW(created.name, u"New Hero", UI_CREATED_NAME_CHARS);
  Notify(UI_GAME_CHAR_CREATE, 8, reinterpret_cast<uintptr_t>(&created));
  EXPECT_EQ(TakeServerCalls(), UiGameRoadLines{RedirectLine(0)});
  EXPECT_EQ(std::u16string(MsCliGetCharacterName()), u"New Hero");
}

// Play on the select screen hands over the select screen's own record, whose
// fields lie elsewhere than a list entry's: the travel goes to the map its
// summary names, for the character it names.
TEST_F(UiGameRoadTest, PlayTravelsWithTheSelectScreensRecord) {
  MakeGame();
  UiChSelectPlayRec play{};
  play.identity[0] = 0xB1;
  StrCopyW(play.name, u"Hero", GC_CHARACTER_NAME_CHARS);
  UiChSummary summary;
  summary.map = 33;
  Array<uint8_t> bytes;
  UiChSummaryEncode(summary, &bytes);
  ASSERT_LE(bytes.Count(), sizeof play.summary);
  MemCopy(play.summary, bytes.Data(), bytes.Count());
  play.summaryLength = bytes.Count();
  play.status = 2;
  Notify(UI_GAME_PREGAME, 12, reinterpret_cast<uintptr_t>(&play));
  EXPECT_EQ(std::u16string(MsCliGetCharacterName()), u"Hero");
  const UiGameRoadLines calls = TakeServerCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("redirect ", 0), 0u) << calls[0];
  EXPECT_NE(calls[0].find(" 33 "), std::string::npos) << calls[0];
}

TEST_F(UiGameRoadTest, AccountScreensAndStoreHideAndRestoreThePregame) {
  MakeGame();
  Notify(UI_GAME_PREGAME, 8);
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_ACCOUNT_CREATE, UI_GAME_PREGAME}));
  EXPECT_EQ(TakeScreenMsgs(), UiGameRoadLines{"pregame 83 0"});
  Notify(UI_GAME_ACCOUNT_CREATE, 6);
  EXPECT_EQ(TakeScreenMsgs(), UiGameRoadLines{"pregame 83 1"});
  FrDestroy(Child(UI_GAME_ACCOUNT_CREATE));  // as its fade ends
  const uint32_t words[3] = {1, 2, 3};
  Notify(UI_GAME_PREGAME, 10, reinterpret_cast<uintptr_t>(words));
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_STORE, UI_GAME_PREGAME}));
  EXPECT_EQ(UiGetScreen(), UI_SCREEN_STORE);
  EXPECT_EQ(UiGameTestPhase(), 2u);
  EXPECT_EQ(TakeScreenMsgs(), UiGameRoadLines{"pregame 83 0"});
  Notify(UI_GAME_STORE, 6);
  EXPECT_EQ(TakeScreenMsgs(), (UiGameRoadLines{"pregame 83 1", "pregame 82 0"}));
}

// Account editing, opened from the select screen (7) or for a password reset
// (9), takes the whole Game frame as the pre-game screen it hides did; its
// cancel gives the pre-game back, and once faded the wizard is gone.
TEST_F(UiGameRoadTest, AccountEditingCoversThePregameUntilCancelled) {
  MakeGame();
  pregameScreen = UI_SCREEN_CHAR_SELECT;
  for (uint32_t code : {7u, 9u}) {
    SCOPED_TRACE(code);
    Notify(UI_GAME_PREGAME, code);
    EXPECT_EQ(TakeScreenMsgs(), UiGameRoadLines{"pregame 83 0"});
    Frame();
    const FrId edit = Child(UI_GAME_ACCOUNT_EDIT);
    ASSERT_NE(edit, 0u);
    Vec2 pos{-1, -1}, size{}, gameSize{};
    FrGetGeometry(edit, &pos, &size, &gameSize, nullptr);
    EXPECT_GT(gameSize.x, 0.0f);
    EXPECT_EQ(pos.x, 0.0f);
    EXPECT_EQ(pos.y, 0.0f);
    EXPECT_EQ(size.x, gameSize.x);
    EXPECT_EQ(size.y, gameSize.y);
    EXPECT_EQ(UiGetScreen(), UI_SCREEN_ACCOUNT);
    const FrId cancel = FrGetChild(edit, ACT_EDIT_CANCEL);
    ASSERT_NE(cancel, 0u);
    EXPECT_TRUE(FrIsVisible(cancel));
    ASSERT_EQ(Click(cancel), 1u);
    EXPECT_EQ(TakeScreenMsgs(), UiGameRoadLines{"pregame 83 1"});
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(Child(UI_GAME_ACCOUNT_EDIT), 0u);
    EXPECT_EQ(UiGetScreen(), UI_SCREEN_CHAR_SELECT);
  }
}

// An appearance word whose primary profession is `profession`.
uint32_t UiGameRoadAppearance(uint32_t profession) {
  for (uint32_t shift = 0; shift < 28; ++shift) {
    UiChSummary summary;
    UiChSummaryInit(&summary);
    summary.appearance = profession << shift;
    if (UiChSummaryGetProfession(summary) == profession) return summary.appearance;
  }
  return 0;
}

TEST_F(UiGameRoadTest, SummarySentOnlyForAValidDefaultPlayer) {
  AvRecorderScope av;
  MakeGame();
  MsCliSetCharacterName(u"Kit Hero");
  struct Case {
    const char* name;
    bool player;
    uint32_t profession;
    uint32_t item;
    bool sent;
  };
  const Case cases[] = {
      {"no default player", false, 1, 7, false},
      {"valid", true, 1, 7, true},
      {"profession above 10", true, 11, 7, false},
      {"invalid item", true, 1, 0, false},
  };
  for (const Case& c : cases) {
    av->hasDefaultPlayer = c.player;
    av->defaultPlayer = CpsCompositeInfo{};
    av->defaultPlayer.appearance = UiGameRoadAppearance(c.profession);
    av->defaultPlayer.count = 1;
    av->defaultPlayer.ids[0] = c.item;
    GameEvtMissionMsg438Rec rec{12, 3, 0};
    GameEvtSend<GameEvtMissionMsg438>(&rec);
    const UiGameRoadLines calls = TakeServerCalls();
    ASSERT_EQ(calls.size(), c.sent ? 1u : 0u) << c.name;
    if (c.sent) {
      EXPECT_EQ(calls[0].rfind("summary Kit Hero ", 0), 0u) << calls[0];
      EXPECT_LE(std::stoul(calls[0].substr(17)), 64u);
    }
  }
}

// The secondary profession and the level come from the player's character
// view; without one (or before its level is stored) they are 0.
TEST_F(UiGameRoadTest, SummaryCarriesTheViewsSecondaryProfessionAndLevel) {
  constexpr uint32_t kOwn = 41;
  AvRecorderScope av;
  MakeGame();
  MsCliSetCharacterName(u"Kit Hero");
  av->hasDefaultPlayer = true;
  av->defaultPlayer.appearance = UiGameRoadAppearance(2);
  av->defaultPlayer.count = 1;
  av->defaultPlayer.ids[0] = 7;
  MsCliGetContext()->playerNumber = 1;
  uint32_t data[CH_CLI_DATA_WORDS] = {};
  data[CH_CLI_DATA_PRIMARY] = 2;
  data[CH_CLI_DATA_SECONDARY] = 6;
  ChCliSetPlayer(1, kOwn, data, u"Kit Hero");
  struct Case {
    const char* name;
    bool view;
    uint32_t level;  // 0: none stored
    uint32_t secondary, summaryLevel;
  };
  const Case cases[] = {
      {"no view", false, 0, 0, 0},
      {"view without a level", true, 0, 6, 0},
      {"view with a level", true, 14, 6, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.view && !av->View(kOwn)) av->DeclareView(kOwn);
    if (c.level) AvCharSetLevel(kOwn, c.level);
    GameEvtMissionMsg438Rec rec{12, 3, 0};
    GameEvtSend<GameEvtMissionMsg438>(&rec);
    ASSERT_EQ(TakeServerCalls().size(), 1u);
    UiChSummary summary;
    UiChSummaryInit(&summary);
    ASSERT_TRUE(UiChSummaryDecode(&summary, uint32_t(lastSummary.size()), lastSummary.data(), nullptr));
    EXPECT_EQ(UiChSummaryGetProfession(summary), 2u);
    EXPECT_EQ(summary.secondary, c.secondary);
    EXPECT_EQ(summary.level, c.summaryLevel);
  }
}

TEST_F(UiGameRoadTest, EventsOutOfOrderLeaveTheScreensUsable) {
  AvRecorderScope av;
  MakeGame();
  GameEvtSend<GameEvtMissionMsg399>();  // creation without its travel
  TravelResult(0);                      // a result without a wait
  GameEvtUiLeaveGameRec noRequest{0, 1};
  GameEvtSend<GameEvtUiLeaveGame>(&noRequest);
  const MsCliMapPosition position{};
  GameEvtMissionMapEnteredRec unnamed{nullptr, 7, 0, 0, 0, 0, 0, &position};
  GameEvtSend<GameEvtMissionMapEntered>(&unnamed);
  FrBroadcastMsg(0x10000177, 0, 0);  // an instance travel without its record
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_PREGAME}));
  EXPECT_EQ(UiGameTestFlags(), 0u);
  EXPECT_TRUE(av->CallsOf("AvStartup").empty());
  EXPECT_EQ(TakeServerCalls(), UiGameRoadLines{});
  const uint32_t instance[4] = {};
  UiTravelTo(game, 877, instance, 0, 0, nullptr);
  EXPECT_EQ(TakeServerCalls(), UiGameRoadLines{RedirectLine(0)});
}

}  // namespace
