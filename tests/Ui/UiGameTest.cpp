// The Game frame's sign-in and travel: the login screen and its automatic
// sign-in, the sign-in's results, the choice of a travel request, the path
// it takes, and the travel results.
#include "Ui/UiGameApi.h"

#include "Archive/DnApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Msg/AcctApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Platform/Pr/PrInternal.h"
#include "Ui/UiChSummaryApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiGameKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <string>
#include <vector>

namespace {

using UiGameLines = std::vector<std::string>;

// The first map of the table whose mission record has `kind`.
uint32_t UiGameTestMapOfKind(uint32_t kind) {
  for (uint32_t m = 1; m < UI_TRAVEL_MAP_NONE; ++m)
    if (ConstGetMission(m)->words[MISSION_W_KIND] == kind) return m;
  return 0;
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

using UiGameTest = UiGameKit;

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
  const std::string districtLine = sameGroup ? RedirectLine(plainMap, territory, 0, int32_t(language))
                                             : RedirectLine(plainMap);
  struct Case {
    const char* name;
    uint32_t map;
    uint32_t instance;
    bool resetMap;
    std::vector<uint8_t> summary;
    std::string expected;
  };
  const Case cases[] = {
      {"a map given", plainMap, 9, true, UiGameTestSummary(plainMap, 0), RedirectLine(plainMap)},
      {"instance record", 877, 9, true, {}, "travelTo 2 9"},
      {"resetmap", 877, 0, true, UiGameTestSummary(plainMap, 0), RedirectLine(0)},
      {"summary's hall", 877, 0, false, UiGameTestSummary(plainMap, 5), "travelTo 2 5"},
      {"summary's place", 877, 0, false, UiGameTestSummary(plainMap, 0), districtLine},
      {"closed map", closedMap ? closedMap : 877, 0, false, {}, RedirectLine(0)},
      {"no summary", 877, 0, false, {}, RedirectLine(0)},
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
      {0, 0x10000176, {RedirectLine(549)}, true},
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

}  // namespace

namespace {

std::vector<uint32_t> g_uiGameTestModes;

// The download layer's file-client side, recording the modes it is told.
const DnFcOps kUiGameTestFcOps = {
    [](const uint32_t*, uint32_t, uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) {},
    [](uint32_t mode) { g_uiGameTestModes.push_back(mode); },
    [](FcStats*) { return 0u; },
    [] { return 0; },
    [](bool) {},
};

TEST_F(UiGameTest, SecondTickTellsTheDownloadLayerThePhase) {
  g_uiGameTestModes.clear();
  DnTestSetFcOps(&kUiGameTestFcOps);
  struct Restore {
    ~Restore() { DnTestSetFcOps(nullptr); }
  } restore;
  MakeGame();
  Frame();
  EXPECT_TRUE(g_uiGameTestModes.empty()) << "the first tick only counts";
  Frame();
  Frame();
  ASSERT_EQ(g_uiGameTestModes.size(), 1u) << "told once, on the second tick";
  const uint32_t pregameWord = g_uiGameTestModes[0];
  GameEvtMissionConnectingRec connecting{7, 0, 1};
  GameEvtSend<GameEvtMissionConnecting>(&connecting);
  EXPECT_EQ(UiGameTestPhase(), 3u);
  Frame();
  Frame();
  ASSERT_EQ(g_uiGameTestModes.size(), 2u);
  EXPECT_NE(g_uiGameTestModes[1], pregameWord) << "loading is a phase of its own";
}

}  // namespace
