// The Game frame's roads: sign-in, the choice of a travel request and the
// path it takes, travel results, and the screens the frame shows.
#include "Ui/UiGameApi.h"

#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Msg/AcctApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiChSummaryApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiGameKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <cstring>

namespace {

using UiGameLines = std::vector<std::string>;

// The first map of the table whose mission record has `kind`.
uint32_t UiGameTestMapOfKind(uint32_t kind) {
  for (uint32_t m = 1; m < UI_TRAVEL_MAP_NONE; ++m)
    if (ConstGetMission(m)->words[MISSION_W_KIND] == kind) return m;
  return 0;
}

std::string UiGameTestRedirect(uint32_t map, int32_t territory = -3, int32_t district = 0, int32_t language = -1) {
  UiTravelRequest request;
  UiTravelRequestToMap(&request, map);
  const uint32_t type = MsCliGetTravelType(map, UiTravelRequestIsOutpostKind(request) ? 1 : 0);
  return "redirect " + std::to_string(type) + " " + std::to_string(map) + " " + std::to_string(territory) + " " +
         std::to_string(district) + " " + std::to_string(language);
}

// A character summary's bytes with its last place, or its guild hall.
std::vector<uint8_t> UiGameTestSummary(uint32_t map, uint32_t hall) {
  UiChSummary summary;
  UiChSummaryInit(&summary);
  UiChSummaryClear(&summary, map);
  summary.appearance = 1 << 3;
  summary.guildHall[0] = hall;
  Array<uint8_t> bytes;
  UiChSummaryEncode(summary, &bytes);
  return std::vector<uint8_t>(bytes.Data(), bytes.Data() + bytes.Count());
}

class UiGameTest : public UiGameKit {
 protected:
  void SetUp() override {
    UiGameKit::SetUp();
    m_settings = *UiGetClientSettings();
    std::memset(UiGetClientSettings(), 0, sizeof(ExeClientSettings));
  }
  void TearDown() override {
    UiGameKit::TearDown();
    *UiGetClientSettings() = m_settings;
    ParamSetFlag(PARAM_RESETMAP, 0);
  }
  // The game view on the road's end, as a played character reaches it.
  void EnterGame(uint32_t connectFlags = 0) {
    GameEvtMissionConnectingRec connecting{7, 0, 1};
    GameEvtSend<GameEvtMissionConnecting>(&connecting);
    const MsCliMapPosition position{};
    GameEvtMissionMapEnteredRec map{u"(null)", 7, 0, 10.0f, 20.0f, 0.0f, connectFlags, &position};
    GameEvtSend<GameEvtMissionMapEntered>(&map);
    GameEvtSend<GameEvtCharAgentInit>();
  }
  static void Leave(uint32_t toSelection) {
    GameEvtUiLeaveGameRec rec{1, toSelection};
    GameEvtSend<GameEvtUiLeaveGame>(&rec);
  }
  static void ConnectionEnd(uint32_t code) {
    GameEvtMissionConnClosedRec rec{code};
    GameEvtSend<GameEvtMissionConnClosed>(&rec);
  }
  static void TravelResult(uint32_t code) {
    GameEvtMissionConnectResultRec rec{code, {}, 0};
    GameEvtSend<GameEvtMissionConnectResult>(&rec);
  }

 private:
  ExeClientSettings m_settings{};
};

TEST_F(UiGameTest, CreationShowsTheLoginAndSignsInOnlyWithAllThreeSettings) {
  struct Case {
    const char16_t *account, *password, *character;
    bool signsIn;
  };
  const Case cases[] = {
      {u"kitacct", kUiKitPassword, u"Kit Hero", true},
      {u"kitacct", kUiKitPassword, u"", false},
      {u"kitacct", u"", u"Kit Hero", false},
      {u"", kUiKitPassword, u"Kit Hero", false},
  };
  for (const Case& c : cases) {
    ExeClientSettings* settings = UiGetClientSettings();
    StrCopyW(settings->account, c.account, EXE_ACCOUNT_CHARS);
    StrCopyW(settings->password, c.password, EXE_PASSWORD_CHARS);
    StrCopyW(settings->character, c.character, EXE_CHARACTER_CHARS);
    const size_t shown = EventCount(GameEvtUiLoginShown::kNumber);
    MakeGame();
    EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_PREGAME}));
    EXPECT_EQ(UiGetScreen(), UI_SCREEN_LOGIN);
    EXPECT_EQ(UiGameTestPhase(), 1u);
    EXPECT_EQ(EventCount(GameEvtUiLoginShown::kNumber), shown + 1);
    const UiGameLines sent = TakeScreenMsgs();
    if (c.signsIn) {
      EXPECT_EQ(sent, (UiGameLines{"pregame 79 kitacct 12 Kit Hero"}));
      EXPECT_EQ(settings->password[0], 0) << "the password is wiped after its one use";
    } else {
      EXPECT_EQ(sent, UiGameLines{});
      EXPECT_EQ(StrLenW(settings->password), StrLenW(c.password)) << "an unused password stays";
    }
    FrDestroy(game);
    game = 0;
    MemWipe(settings->password, sizeof settings->password);
  }
}

TEST_F(UiGameTest, ASecondGameFrameIsFatal) {
  MakeGame();
  EXPECT_XQ_ASSERT(FrCreate(host, 0, 3, UiGameProc, 0, u"Game2"), "a second Game frame");
}

TEST_F(UiGameTest, PlayChoosesTheRequestInOrder) {
  const uint32_t plainMap = UiGameTestMapOfKind(1);
  const uint32_t closedMap = UiGameTestMapOfKind(21);
  ASSERT_NE(plainMap, 0u);
  int32_t territory = 0;
  uint32_t language = 0;
  UiChooseDistrict(plainMap, &territory, &language);
  const bool sameGroup = DistrictSameGroup(territory, GcGetTerritory());
  const std::string districtLine = sameGroup ? UiGameTestRedirect(plainMap, territory, 0, int32_t(language))
                                             : UiGameTestRedirect(plainMap);
  struct Case {
    const char* name;
    uint32_t map;
    uint32_t instance;
    bool resetMap;
    std::vector<uint8_t> summary;
    std::string expected;
  };
  const Case cases[] = {
      {"a map given", plainMap, 9, true, UiGameTestSummary(plainMap, 0), UiGameTestRedirect(plainMap)},
      {"instance record", 877, 9, true, {}, "travelTo 2 9"},
      {"resetmap", 877, 0, true, UiGameTestSummary(plainMap, 0), UiGameTestRedirect(0)},
      {"summary's hall", 877, 0, false, UiGameTestSummary(plainMap, 5), "travelTo 2 5"},
      {"summary's place", 877, 0, false, UiGameTestSummary(plainMap, 0), districtLine},
      {"closed map", closedMap ? closedMap : 877, 0, false, {}, UiGameTestRedirect(0)},
      {"no summary", 877, 0, false, {}, UiGameTestRedirect(0)},
  };
  MakeGame();
  for (const Case& c : cases) {
    ParamSetFlag(PARAM_RESETMAP, c.resetMap ? 1 : 0);
    const uint32_t instance[4] = {c.instance, 0, 0, 0};
    UiTravelTo(game, c.map, instance, 0, uint32_t(c.summary.size()), c.summary.empty() ? nullptr : c.summary.data());
    EXPECT_EQ(TakeServerCalls(), UiGameLines{c.expected}) << c.name;
  }
}

TEST_F(UiGameTest, TravelGoesThroughTheGameServerOnlyInAMap) {
  MakeGame();
  struct Case {
    int inMap;
    uint32_t event;
    UiGameLines calls;
    bool waits;
  };
  uint32_t record[4] = {4, 0, 0, 0};
  GameEvtUiDistrictMoveRec district{12, 2, 3, 1};
  const Case cases[] = {
      {0, 0x10000176, {UiGameTestRedirect(549)}, true},
      {1, 0x10000176, {"184 549 -3 0 255 1"}, false},
      {0, 0x10000177, {"travelTo 2 4"}, true},
      {1, 0x10000177, {"183 4 1"}, false},
      {0, 0x10000179, {"redirect 1 0 -3 0 -1"}, true},
      {1, 0x10000179, {"185 1"}, false},
      {1, GameEvtUiDistrictMove::kNumber, {"184 12 2 1 3 1"}, false},
  };
  for (const Case& c : cases) {
    inMap = c.inMap;
    const uintptr_t p1 = c.event == 0x10000177                      ? reinterpret_cast<uintptr_t>(record)
                         : c.event == GameEvtUiDistrictMove::kNumber ? reinterpret_cast<uintptr_t>(&district)
                                                                     : 0;
    FrBroadcastMsg(c.event, p1, 0);
    EXPECT_EQ(TakeServerCalls(), c.calls) << std::hex << c.event << " in map " << c.inMap;
    EXPECT_EQ(Child(UI_GAME_TRAVEL_WAIT) != 0, c.waits) << std::hex << c.event;
    if (c.waits) EXPECT_FALSE(FrIsEnabled(Child(UI_GAME_PREGAME)));
    TravelResult(0);
    EXPECT_EQ(Child(UI_GAME_TRAVEL_WAIT), 0u) << "result 0 removes the wait";
    EXPECT_TRUE(FrIsEnabled(Child(UI_GAME_PREGAME)));
  }
  FrBroadcastMsg(0x10000178, 877, 0);
  EXPECT_EQ(TakeServerCalls(), UiGameLines{});
}

TEST_F(UiGameTest, TravelResults) {
  struct Case {
    uint32_t code;
    int reconnect;
    uint32_t flags;
    std::vector<int32_t> children;
    UiGameLines calls;
  };
  const Case cases[] = {
      {5, 1, 0, {UI_GAME_PREGAME, UI_GAME_RECONNECT}, {}},
      {187, 1, 0, {UI_GAME_PREGAME, UI_GAME_RECONNECT}, {}},
      {5, 0, 0, {UI_GAME_PREGAME, UI_GAME_TRAVEL_ERROR}, {"deleteReconnect"}},
      {1, 0, 0, {UI_GAME_PREGAME}, {"deleteReconnect", "logout"}},
      {1, 0, UI_GAME_FLAG_CREATE_TRAVEL, {UI_GAME_PREGAME}, {"deleteReconnect"}},
      {106, 0, 0, {UI_GAME_ACCOUNT_EDIT, UI_GAME_PREGAME, UI_GAME_MESSAGE}, {"deleteReconnect"}},
      {116, 0, 0, {UI_GAME_ACCOUNT_EDIT, UI_GAME_PREGAME, UI_GAME_MESSAGE}, {"deleteReconnect"}},
      {42, 0, 0, {UI_GAME_PREGAME, UI_GAME_TRAVEL_ERROR}, {"deleteReconnect"}},
  };
  for (const Case& c : cases) {
    MakeGame();
    if (c.flags) Notify(UI_GAME_PREGAME, 14, 0);
    const uint32_t instance[4] = {};
    UiTravelTo(game, 877, instance, 0, 0, nullptr);
    TakeServerCalls();
    reconnectMatches = c.reconnect;
    TravelResult(c.code);
    EXPECT_EQ(Children(), c.children) << c.code;
    EXPECT_EQ(TakeServerCalls(), c.calls) << c.code;
    FrDestroy(game);
    game = 0;
    TakeServerCalls();
  }
}

TEST_F(UiGameTest, TravelErrorDialogRetriesOrLogsOut) {
  MakeGame();
  const uint32_t instance[4] = {};
  UiTravelTo(game, 877, instance, 0, 0, nullptr);
  TravelResult(42);
  TakeServerCalls();
  Notify(UI_GAME_TRAVEL_ERROR, 7);
  EXPECT_EQ(TakeServerCalls(), UiGameLines{"retry"});
  EXPECT_NE(Child(UI_GAME_TRAVEL_WAIT), 0u);
  TravelResult(42);
  const size_t declined = EventCount(GameEvtUiTravelDeclined::kNumber);
  Notify(UI_GAME_TRAVEL_ERROR, 6);
  EXPECT_EQ(TakeServerCalls(), (UiGameLines{"deleteReconnect", "logout"}));
  EXPECT_EQ(EventCount(GameEvtUiTravelDeclined::kNumber), declined + 1);
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_PREGAME}));
}

TEST_F(UiGameTest, PlayedCharacterReachesTheGameViewAndLeaves) {
  AvRecorderScope av;
  MakeGame();
  EnterGame(0x10);
  EXPECT_NE(loadingData, 0u);
  EXPECT_EQ(UiGameTestConnectFlags(), 0x10u);
  EXPECT_EQ(av->CallsOf("AvStartup").size(), 1u);
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_VIEW}));
  EXPECT_EQ(viewData, 0x10u);
  EXPECT_EQ(TakeScreenMsgs(), UiGameLines{"loading 70 0"});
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
  EXPECT_EQ(TakeServerCalls(), UiGameLines{});
}

TEST_F(UiGameTest, ConnectionEndChoosesTheScreen) {
  struct Case {
    const char* name;
    int leave;  // -1 none, else toSelection
    uint32_t code;
    int reconnect;
    std::vector<int32_t> children;
    UiGameLines calls;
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
    FrDestroy(game);
    game = 0;
  }
}

TEST_F(UiGameTest, EnteringWithoutALoadingFrame) {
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

TEST_F(UiGameTest, CharacterCreationRoad) {
  MakeGame();
  Notify(UI_GAME_PREGAME, 14, 1);
  EXPECT_EQ(UiGameTestFlags(), UI_GAME_FLAG_CREATE_TRAVEL | UI_GAME_FLAG_PLAY_TYPE);
  EXPECT_EQ(TakeServerCalls(), UiGameLines{"travel 1"});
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
  EXPECT_EQ(createData & 1, 1u);
  EXPECT_EQ(UiGameTestPhase(), 2u);
  EXPECT_EQ(UiGetScreen(), UI_SCREEN_CHAR_CREATE);
  EXPECT_EQ(TakeScreenMsgs(), UiGameLines{"pregame 71 0"});
  // Leaving creation clears bit 0 and says so.
  Notify(UI_GAME_CHAR_CREATE, 7);
  EXPECT_EQ(UiGameTestFlags(), UI_GAME_FLAG_PLAY_TYPE);
  const auto leaves = Events().Of<GameEvtUiLeaveGame>();
  ASSERT_FALSE(leaves.empty());
  EXPECT_EQ(leaves.back()->RecordAs<GameEvtUiLeaveGame>()->request, 0u);
  // The new character travels with status 4.
  GcCharacterEntry entry{};
  StrCopyW(entry.name, u"New Hero", GC_CHARACTER_NAME_CHARS);
  Notify(UI_GAME_CHAR_CREATE, 8, reinterpret_cast<uintptr_t>(&entry));
  EXPECT_EQ(TakeServerCalls(), UiGameLines{UiGameTestRedirect(0)});
  EXPECT_EQ(std::u16string(MsCliGetCharacterName()), u"New Hero");
}

TEST_F(UiGameTest, AccountScreensAndStoreHideAndRestoreThePregame) {
  MakeGame();
  Notify(UI_GAME_PREGAME, 8);
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_ACCOUNT_CREATE, UI_GAME_PREGAME}));
  EXPECT_EQ(TakeScreenMsgs(), UiGameLines{"pregame 83 0"});
  Notify(UI_GAME_ACCOUNT_CREATE, 6);
  EXPECT_EQ(TakeScreenMsgs(), UiGameLines{"pregame 83 1"});
  FrDestroy(Child(UI_GAME_ACCOUNT_CREATE));  // as its fade ends
  const uint32_t words[3] = {1, 2, 3};
  Notify(UI_GAME_PREGAME, 10, reinterpret_cast<uintptr_t>(words));
  EXPECT_EQ(Children(), (std::vector<int32_t>{UI_GAME_STORE, UI_GAME_PREGAME}));
  EXPECT_EQ(UiGetScreen(), UI_SCREEN_STORE);
  EXPECT_EQ(UiGameTestPhase(), 2u);
  EXPECT_EQ(TakeScreenMsgs(), UiGameLines{"pregame 83 0"});
  Notify(UI_GAME_STORE, 6);
  EXPECT_EQ(TakeScreenMsgs(), (UiGameLines{"pregame 83 1", "pregame 82 0"}));
}

TEST_F(UiGameTest, ReconnectOffersAnswered) {
  struct Case {
    int32_t dialog;
    uint32_t code;
    int starts;
    UiGameLines calls;
    std::vector<int32_t> children;
  };
  const Case cases[] = {
      {UI_GAME_RECONNECT, 6, 1, {"reconnect"}, {UI_GAME_PREGAME}},
      {UI_GAME_RECONNECT, 6, 0, {"reconnect", "logout"}, {UI_GAME_PREGAME, UI_GAME_CONNECTION_ERROR}},
      {UI_GAME_RECONNECT, 7, 1, {"deleteReconnect", "logout"}, {UI_GAME_PREGAME}},
  };
  for (const Case& c : cases) {
    MakeGame();
    const uint32_t instance[4] = {};
    UiTravelTo(game, 877, instance, 0, 0, nullptr);
    reconnectMatches = 1;
    reconnectStarts = c.starts;
    TravelResult(5);
    TakeServerCalls();
    Notify(c.dialog, c.code);
    EXPECT_EQ(TakeServerCalls(), c.calls) << c.code << " " << c.starts;
    EXPECT_EQ(Children(), c.children) << c.code << " " << c.starts;
    FrDestroy(game);
    game = 0;
    TakeServerCalls();
  }
}

TEST_F(UiGameTest, DialogEvents) {
  MakeGame();
  GameEvtPartyTextRec noText{nullptr};
  GameEvtSend<GameEvtPartyText>(&noText);
  EXPECT_EQ(Child(UI_GAME_INFO), 0u);
  GameEvtPartyTextRec text{u"Hello"};
  GameEvtSend<GameEvtPartyText>(&text);
  EXPECT_NE(Child(UI_GAME_INFO), 0u);
  // The confirm dialog: 11 sends the pending request again, 9 declines.
  UiTravelRequest request;
  UiTravelRequestToMap(&request, 12);
  inMap = 1;
  UiRequestTravel(game, request, 1);
  TakeServerCalls();
  GameEvtPartyNoticeRec confirm{3, u"Travel?"};
  GameEvtSend<GameEvtPartyStatus>(&confirm);
  ASSERT_NE(Child(UI_GAME_CONFIRM), 0u);
  EXPECT_EQ(FrTestStyle(Child(UI_GAME_CONFIRM), 0x294000u), 0x294000u);
  Notify(UI_GAME_CONFIRM, 11);
  EXPECT_EQ(TakeServerCalls(), UiGameLines{"184 12 -3 0 255 0"});
  const size_t declined = EventCount(GameEvtUiTravelDeclined::kNumber);
  GameEvtSend<GameEvtPartyStatus>(&confirm);
  Notify(UI_GAME_CONFIRM, 9);
  EXPECT_EQ(EventCount(GameEvtUiTravelDeclined::kNumber), declined + 1);
  FrBroadcastMsg(0x1000008D, 0, 0);
  EXPECT_EQ(TakeServerCalls(), UiGameLines{"disconnect"});
}

}  // namespace

namespace {

// The login reply of an account of `territory`; masks all zero when `fresh`.
GcLoginRecord UiGameTestLogin(int32_t territory, bool fresh) {
  GcLoginRecord login{};
  StrCopyW(login.accountName, u"kitacct", GC_ACCOUNT_NAME_CHARS);
  login.territory = territory;
  login.identityA[0] = 0x5A;
  login.contentMask = fresh ? 0 : 1;
  return login;
}

// The installation's registry key, in a home of the test's (the sign-in
// writes the account's territory there), and the preference stores kept in
// memory (the kit's archive is read-only); all as they were afterwards.
class UiGameTestInstall {
 public:
  UiGameTestInstall() : m_start(UiKitStartSpec{}), m_host(PrGetHost()) {
    PrSetHostIsPlayback([] { return 1; });
    static const uint8_t kGameId[IN_GUID_BYTES] = {0x47};
    InStrings strings;
    for (const char*& text : strings.text) text = "Xq Kit";
    InTestReset();
    InInit(strings, kGameId);
  }
  ~UiGameTestInstall() {
    InTestReset();
    PrSetHost(&m_host);
  }

 private:
  UiKitStartScope m_start;
  PrHost m_host;
};

TEST_F(UiGameTest, LoginDoneStoresTheAccountAndOffersWhatItHas) {
  UiGameTestInstall install;
  struct Case {
    const char* name;
    int32_t territory;
    bool fresh;
    int reconnect;
    std::vector<int32_t> children;
    UiGameLines sent;
  };
  const Case cases[] = {
      {"plain", 2, false, 0, {UI_GAME_PREGAME}, {"pregame 80"}},
      {"territory -1 but masks", -1, false, 0, {UI_GAME_PREGAME}, {"pregame 80"}},
      {"a new account", -1, true, 0, {UI_GAME_ACCOUNT_EDIT, UI_GAME_PREGAME}, {"pregame 80", "pregame 83 0"}},
      {"a reconnect record", 3, false, 1, {UI_GAME_PREGAME, UI_GAME_RECONNECT_LOGIN}, {"pregame 80"}},
  };
  for (const Case& c : cases) {
    MakeGame();
    TakeScreenMsgs();
    reconnectMatches = c.reconnect;
    const GcLoginRecord login = UiGameTestLogin(c.territory, c.fresh);
    Notify(UI_GAME_PREGAME, 11, reinterpret_cast<uintptr_t>(&login));
    EXPECT_EQ(Children(), c.children) << c.name;
    EXPECT_EQ(TakeScreenMsgs(), c.sent) << c.name;
    if (c.territory >= 0) EXPECT_EQ(int32_t(PrGetValue(21)), c.territory) << c.name;
    EXPECT_EQ(UiContextGet()->identity[0], 0x5A) << c.name;
    EXPECT_EQ(std::u16string(MsCliGetAccountName()), u"kitacct") << c.name;
    FrDestroy(game);
    game = 0;
    TakeServerCalls();
  }
}

TEST_F(UiGameTest, ReconnectOfferAtLogin) {
  UiGameTestInstall install;
  for (uint32_t code : {6u, 7u}) {
    MakeGame();
    reconnectMatches = 1;
    const GcLoginRecord login = UiGameTestLogin(2, false);
    Notify(UI_GAME_PREGAME, 11, reinterpret_cast<uintptr_t>(&login));
    TakeServerCalls();
    const size_t playing = Events().Of<GameEvtUiPlayState>().size();
    Notify(UI_GAME_RECONNECT_LOGIN, code);
    EXPECT_EQ(Child(UI_GAME_RECONNECT_LOGIN), 0u) << code;
    EXPECT_EQ(TakeServerCalls(), UiGameLines{code == 6 ? "reconnect" : "deleteReconnect"}) << code;
    EXPECT_EQ(Events().Of<GameEvtUiPlayState>().size(), playing + (code == 6 ? 1 : 0)) << code;
    FrDestroy(game);
    game = 0;
    TakeServerCalls();
  }
}

// An appearance word whose primary profession is `profession`.
uint32_t UiGameTestAppearance(uint32_t profession) {
  for (uint32_t shift = 0; shift < 28; ++shift) {
    UiChSummary summary;
    UiChSummaryInit(&summary);
    summary.appearance = profession << shift;
    if (UiChSummaryGetProfession(summary) == profession) return summary.appearance;
  }
  return 0;
}

TEST_F(UiGameTest, SummarySentOnlyForAValidDefaultPlayer) {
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
    av->defaultPlayer.appearance = UiGameTestAppearance(c.profession);
    av->defaultPlayer.count = 1;
    av->defaultPlayer.ids[0] = c.item;
    GameEvtMissionMsg438Rec rec{12, 3, 0};
    GameEvtSend<GameEvtMissionMsg438>(&rec);
    const UiGameLines calls = TakeServerCalls();
    ASSERT_EQ(calls.size(), c.sent ? 1u : 0u) << c.name;
    if (c.sent) {
      EXPECT_EQ(calls[0].rfind("summary Kit Hero ", 0), 0u) << calls[0];
      EXPECT_LE(std::stoul(calls[0].substr(17)), 64u);
    }
  }
}

}  // namespace
