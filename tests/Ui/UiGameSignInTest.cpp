// The Game frame's sign-in: the login screen and its automatic sign-in, one
// Game frame only, the sign-in's results, the reconnect offer at sign-in and
// the phase told to the download layer.
#include "Ui/UiGameApi.h"

#include "Archive/DnApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Pr/PrApi.h"
#include "Platform/Pr/PrInternal.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/loopback/LoopbackAccount.h"
#include "support/ui/UiGameKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using UiGameSignInLines = std::vector<std::string>;
using UiGameSignInTest = UiGameKit;

// The login reply of an account of `territory`; masks all zero when `fresh`.
GcLoginRecord UiGameSignInLogin(int32_t territory, bool fresh) {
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
class UiGameSignInInstall {
 public:
  UiGameSignInInstall() : m_start(UiKitStartSpec{}), m_host(PrGetHost()) {
    PrSetHostIsPlayback([] { return 1; });
    static const uint8_t kGameId[IN_GUID_BYTES] = {0x47};
    InStrings strings;
    for (const char*& text : strings.text) text = "Xq Kit";
    InTestReset();
    InInit(strings, kGameId);
  }
  ~UiGameSignInInstall() {
    InTestReset();
    PrSetHost(&m_host);
  }

 private:
  UiKitStartScope m_start;
  PrHost m_host;
};

std::vector<uint32_t> g_uiGameSignInModes;

// The download layer's file-client side, recording the modes it is told.
const DnFcOps kUiGameSignInFcOps = {
    [](const uint32_t*, uint32_t, uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) {},
    [](uint32_t mode) { g_uiGameSignInModes.push_back(mode); },
    [](FcStats*) { return 0u; },
    [] { return 0; },
    [](bool) {},
};

TEST_F(UiGameSignInTest, CreationShowsTheLoginAndSignsInOnlyWithAllThreeSettings) {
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
    const UiGameSignInLines sent = TakeScreenMsgs();
    if (c.signsIn)
      EXPECT_EQ(sent, (UiGameSignInLines{"pregame 79 kitacct 12 Kit Hero"}));
    else
      EXPECT_EQ(sent, UiGameSignInLines{});
    // Used or not, the password is gone once the login screen shows.
    EXPECT_TRUE(std::all_of(std::begin(settings->password), std::end(settings->password),
                            [](wchar w) { return w == 0; }));
    DestroyGame();
    MemWipe(settings->password, sizeof settings->password);
  }
}

TEST_F(UiGameSignInTest, ASecondGameFrameIsFatal) {
  MakeGame();
  EXPECT_XQ_ASSERT(FrCreate(host, 0, 3, UiGameProc, 0, u"Game2"), "a second Game frame");
}

TEST_F(UiGameSignInTest, LoginDoneStoresTheAccountAndOffersWhatItHas) {
  UiGameSignInInstall install;
  struct Case {
    const char* name;
    int32_t territory;
    bool fresh;
    int reconnect;
    std::vector<int32_t> children;
    UiGameSignInLines sent;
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
    const GcLoginRecord login = UiGameSignInLogin(c.territory, c.fresh);
    const GcLoginRecord* address = &login;  // as the login frame hands it on
    Notify(UI_GAME_PREGAME, 11, reinterpret_cast<uintptr_t>(&address));
    EXPECT_EQ(Children(), c.children) << c.name;
    EXPECT_EQ(TakeScreenMsgs(), c.sent) << c.name;
    if (c.territory >= 0) EXPECT_EQ(int32_t(PrGetValue(21)), c.territory) << c.name;
    EXPECT_EQ(UiContextGet()->identity[0], 0x5A) << c.name;
    EXPECT_EQ(std::u16string(MsCliGetAccountName()), u"kitacct") << c.name;
    DestroyGame();
    TakeServerCalls();
  }
}

// The account's stored preferences come with the login reply and are
// applied at sign-in: the windows account's block keeps hero commanders 0
// and 1 open and binds F2 to action 220. A login with no block since its
// request, or an empty one, changes nothing.
TEST_F(UiGameSignInTest, LoginDoneAppliesTheAccountsStoredPreferences) {
  UiGameSignInInstall install;
  uint32_t savedMap[FR_KEY_COUNT];
  FrGetKeyMap(FR_KEY_COUNT, savedMap);
  struct Restore {
    uint32_t* map;
    ~Restore() {
      GcAccountSetDataState(uint32_t(-1));
      PrResetAccountPrefs();
      FrSetKeyMap(FR_KEY_COUNT, map);
    }
  } restore{savedMap};
  const std::vector<uint8_t> block = LoopbackCommanderPrefs();
  struct Case {
    const char* name;
    uint32_t state, size;
    bool applied;
  };
  const Case cases[] = {
      {"no block since the login request", uint32_t(-1), 0, false},
      {"an empty block", 0, 0, false},
      {"the windows account's block", 0, uint32_t(block.size()), true},
  };
  constexpr uint32_t kF2 = 33;
  const uint32_t unbound = PrGetKeyMap()[kF2];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GcAccountSetData(c.size, block.data(), c.state);
    MakeGame();
    const GcLoginRecord login = UiGameSignInLogin(2, false);
    const GcLoginRecord* address = &login;
    Notify(UI_GAME_PREGAME, 11, reinterpret_cast<uintptr_t>(&address));
    EXPECT_EQ(PrIsWindowVisible(51) != 0, c.applied);
    EXPECT_EQ(PrIsWindowVisible(52) != 0, c.applied);
    EXPECT_EQ(PrGetKeyMap()[kF2], c.applied ? 220u : unbound);
    uint32_t installed[FR_KEY_COUNT];
    FrGetKeyMap(FR_KEY_COUNT, installed);
    EXPECT_EQ(installed[kF2], c.applied ? 220u : savedMap[kF2]) << "the frames' key map follows";
    DestroyGame();
    TakeServerCalls();
  }

  // Another account signing in next, with no block of its own, starts from
  // the defaults and not from the windows account's.
  GcAccountSetDataState(uint32_t(-1));
  MakeGame();
  GcLoginRecord other = UiGameSignInLogin(2, false);
  other.identityA[0] = 0x5B;
  const GcLoginRecord* address = &other;
  Notify(UI_GAME_PREGAME, 11, reinterpret_cast<uintptr_t>(&address));
  EXPECT_FALSE(PrIsWindowVisible(51));
  EXPECT_FALSE(PrIsWindowVisible(52));
  EXPECT_EQ(PrGetKeyMap()[kF2], unbound);
  uint32_t installed[FR_KEY_COUNT];
  FrGetKeyMap(FR_KEY_COUNT, installed);
  EXPECT_EQ(installed[kF2], savedMap[kF2]);
  DestroyGame();
  TakeServerCalls();
}

TEST_F(UiGameSignInTest, ReconnectOfferAtLogin) {
  UiGameSignInInstall install;
  for (uint32_t code : {6u, 7u}) {
    MakeGame();
    reconnectMatches = 1;
    const GcLoginRecord login = UiGameSignInLogin(2, false);
    const GcLoginRecord* address = &login;
    Notify(UI_GAME_PREGAME, 11, reinterpret_cast<uintptr_t>(&address));
    TakeServerCalls();
    const size_t playing = Events().Of<GameEvtUiPlayState>().size();
    Notify(UI_GAME_RECONNECT_LOGIN, code);
    EXPECT_EQ(Child(UI_GAME_RECONNECT_LOGIN), 0u) << code;
    EXPECT_EQ(TakeServerCalls(), UiGameSignInLines{code == 6 ? "reconnect" : "deleteReconnect"}) << code;
    EXPECT_EQ(Events().Of<GameEvtUiPlayState>().size(), playing + (code == 6 ? 1 : 0)) << code;
    DestroyGame();
    TakeServerCalls();
  }
}

TEST_F(UiGameSignInTest, SecondTickTellsTheDownloadLayerThePhase) {
  g_uiGameSignInModes.clear();
  DnTestSetFcOps(&kUiGameSignInFcOps);
  struct Restore {
    ~Restore() { DnTestSetFcOps(nullptr); }
  } restore;
  MakeGame();
  Frame();
  EXPECT_TRUE(g_uiGameSignInModes.empty()) << "the first tick only counts";
  Frame();
  Frame();
  ASSERT_EQ(g_uiGameSignInModes.size(), 1u) << "told once, on the second tick";
  const uint32_t pregameWord = g_uiGameSignInModes[0];
  GameEvtMissionConnectingRec connecting{7, 0, 1};
  GameEvtSend<GameEvtMissionConnecting>(&connecting);
  EXPECT_EQ(UiGameTestPhase(), 3u);
  Frame();
  Frame();
  ASSERT_EQ(g_uiGameSignInModes.size(), 2u);
  EXPECT_NE(g_uiGameSignInModes[1], pregameWord) << "loading is a phase of its own";
}

}  // namespace
