// The root frame with the whole UI kit: its children and registrations, the
// per-frame services' hand-over, the hotkeys, the timers, the display
// changes, the title buttons and the chat lines.
#include "Ui/UiRootApi.h"

#include "Base/rtl/MemApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Chat/CtApi.h"
#include "Client/Chat/CtChatLogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/DlgMsgInternal.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiApi.h"
#include "Ui/UiGameApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/fakes/TestHome.h"
#include "support/ui/UiRootKit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The Game frame's play state as it broadcasts it.
void UiRootTestPlayState(uint32_t travelling, uint32_t second) {
  // The tests use three states: (1, 0) before the play time reminder, (0, 1) to make the root
  // listen to chat lines, and (0, 0) to go back to neither when they finish.
  GameEvtUiPlayStateRec state{travelling, second};
  GameEvtSend<GameEvtUiPlayState>(&state);
}

class UiRootTest : public UiRootKit {
 protected:
  static std::u16string Enc(const wchar* text) { return std::u16string(text); }
};

TEST_F(UiRootTest, CreationMakesTheChildrenRegistersTheKeysAndListens) {
  // Describes one expected child; `style` is compared under a mask, so bits outside it may differ
  // freely.
  struct Child {
    int32_t id;
    const char16_t* name;
    FrProc proc;
    uint32_t style;
  };
  for (const Child& c : std::vector<Child>{{2, u"Game", UiGameProc, 0},
                                           {3, u"BtnExit", UiRootTitleBtnProc, 0x20000},
                                           {4, u"BtnRestore", UiRootTitleBtnProc, 0x1020000},
                                           {5, u"BtnMin", UiRootTitleBtnProc, 0x820000}}) {
    const FrId child = FrGetChild(root, c.id);
    ASSERT_NE(child, 0u) << c.id;
    // The name is narrowed one character at a time, which is exact here because the names are
    // plain ASCII.
    EXPECT_TRUE(UiKitFrameHasName(child, std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name))));
    EXPECT_TRUE(FrHasHandler(child, c.proc)) << c.id;
    // The mask keeps bits 16 to 24. The three buttons share bit 17, and the restore and minimise
    // buttons add bit 24 and bit 23 to it.
    EXPECT_EQ(FrTestStyle(child, 0x1FF0000), c.style) << c.id;
  }
  EXPECT_EQ(FrGetChild(root, UI_ROOT_OPTIONS), 0u);
  EXPECT_EQ(FrGetChild(root, UI_ROOT_QUIT), 0u);
  EXPECT_TRUE(FrHasHandler(root, UiRootMenuProc));
  EXPECT_STREQ(ExeGetAppName(), "Harrowmere");
  // Asserted because the cell size query below needs the image list.
  ASSERT_NE(DlgMsgIconImages(), nullptr) << "the message dialogs' icons";
  Vec2 cell = {};
  FrImgListGetCellSize(DlgMsgIconImages(), &cell);
  EXPECT_EQ(cell.x, 64.0f);
  EXPECT_EQ(cell.y, 64.0f);
  EXPECT_EQ(indicator, 2u) << "the status indicator enabled";
  using Hot = std::pair<int32_t, uint32_t>;
  const std::vector<Hot> keys = Hotkeys();
  // Each pair is looked up on its own, so neither the order of registration nor further hotkeys
  // affect the result.
  for (const Hot& want : std::vector<Hot>{{174, 0x45}, {187, 0x45}, {72, 0x69}, {41, 0x61},
                                          {193, 0x44}, {141, 0x44}, {135, 0x44}})
    EXPECT_NE(std::find(keys.begin(), keys.end(), want), keys.end()) << want.first;
  // A required subset: the root may listen to more messages than these without failing the test.
  for (uint32_t m : {60u, 69u, 0x10000013u, 0x1000006Fu, 0x10000050u, 0x1000009Bu, 0x10000142u, 0x10000143u,
                     0x1000017Bu, 0x1000017Eu, 0x10000180u, 0x1000010Fu, 0x1000016Cu, 0x1000016Du, 0x100000C9u,
                     0x10000126u})
    EXPECT_TRUE(Listens(m)) << std::hex << m;
  EXPECT_FALSE(Listens(0x1000007E)) << "chat lines wait for a session";
}

TEST_F(UiRootTest, ASecondRootAndAnUnbalancedDestroyAreFatal) {
  // The attach message goes straight to the procedure while the fixture's root still exists, which
  // is the condition the assertion guards against.
  FrMsgRec attach = {root, FR_MSG_ATTACH, nullptr, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiRootProc(&attach, 0, 0), "a second root frame");
  // This destroy balances the one creation, so the detach sent by hand next is one too many.
  EXPECT_TRUE(FrDestroy(root));
  FrMsgRec detach = {root, FR_MSG_DETACH, nullptr, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiRootProc(&detach, 0, 0), "unbalanced destroy");
}

TEST_F(UiRootTest, FrameServicesStopWhenTheGameViewStartsAndResumeAfterLeaving) {
  // Either message alone must stop the services and end listening to both, so a second start
  // message would find nothing to do. Leaving the game restores the listeners, which is what lets
  // the second pass begin from the same state.
  for (uint32_t start : {0x10000013u, 0x1000006Fu}) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(Listens(FR_BCAST_DRAW_BEGIN));
    FrBroadcastMsg(start, 0, 0);
    EXPECT_FALSE(Listens(FR_BCAST_DRAW_BEGIN));
    EXPECT_FALSE(Listens(0x10000013));
    EXPECT_FALSE(Listens(0x1000006F));
    GameEvtUiLeaveGameRec leave{1, 0};
    GameEvtSend<GameEvtUiLeaveGame>(&leave);
    EXPECT_TRUE(Listens(FR_BCAST_DRAW_BEGIN));
    EXPECT_TRUE(Listens(0x10000013));
    Frame();  // the services run without a connection layer
  }
}

TEST_F(UiRootTest, HotkeysByActionModifiersAndState) {
  // 72 with Control and Shift toggles the interface and the agent views.
  const UiNeighbourNullCounts before = UiNeighbourNullState();
  // The modifier value is a sum of bits: 4 is Shift and 6 is Control with Shift. The action needs
  // both.
  Key(UI_ROOT_ACTION_HIDE_UI, 4);
  EXPECT_TRUE(FrAreTransparentFramesShown()) << "Shift alone does nothing";
  Key(UI_ROOT_ACTION_HIDE_UI, 6);
  EXPECT_FALSE(FrAreTransparentFramesShown());
  EXPECT_EQ(UiNeighbourNullState().agentHides, before.agentHides + 1);
  Key(UI_ROOT_ACTION_HIDE_UI, 6);
  EXPECT_TRUE(FrAreTransparentFramesShown());
  EXPECT_EQ(UiNeighbourNullState().agentShows, before.agentShows + 1);
  // Hidden when the root goes: shown again, the framework's count balanced.
  Key(UI_ROOT_ACTION_HIDE_UI, 6);
  // Destroying the root while the interface is hidden must undo that one hide, or later tests
  // would start with frames hidden.
  FrDestroy(root);
  EXPECT_TRUE(FrAreTransparentFramesShown());

  // 187 toggles the default language down and clears the overrides up.
  root = FrCreate(FrGetRoot(), 0, 0, UiRootProc, 0, u"Root");
  // With the overrides cleared, `text` is the language that releasing the key has to bring back.
  UiLangClearOverrides();
  const uint32_t text = UiLangGetEffective(UI_LANG_TEXT);
  Key(UI_ROOT_ACTION_LANGUAGE);
  EXPECT_EQ(UiLangGetEffective(UI_LANG_TEXT), UiLangGetDefault());
  Key(UI_ROOT_ACTION_LANGUAGE, 0, FR_MSG_KEY_UP);
  EXPECT_EQ(UiLangGetEffective(UI_LANG_TEXT), text);
}

TEST_F(UiRootTest, ScreenshotKeyTakesTheNextDrawnFrame) {
  // The process id keeps test runs on the same machine from sharing a directory.
  const std::string home = testing::TempDir() + "xq-uiroot-shot-" + std::to_string(getpid());
  {
    // The inner block ends this scope before the directory is removed.
    TestHomeScope scope(home);
    // Shift hides the interface for the picture.
    Key(UI_ROOT_ACTION_SCREENSHOT, 4);
    EXPECT_TRUE(UiScreenshotPrepared());
    EXPECT_FALSE(FrAreTransparentFramesShown());
    EXPECT_TRUE(Listens(FR_BCAST_DRAWN));
    // The drawn frame completes the request: the prepared state is cleared, the interface is shown
    // again and the root stops listening for drawn frames.
    Frame();
    EXPECT_FALSE(UiScreenshotPrepared());
    EXPECT_TRUE(FrAreTransparentFramesShown());
    EXPECT_FALSE(Listens(FR_BCAST_DRAWN));
  }
  std::filesystem::remove_all(home);
}

// (account type) -> the graphs made, with their first samples.
TEST_F(UiRootTest, PerformanceGraphsByShiftAndAccount) {
  const HGrDevice d = FrGetDevice();
  // The debug view belongs to the device, which outlives the root, so it is saved here and
  // restored after the cases.
  const uint32_t view = GrDeviceGetDebugView(d);
  struct Case {
    uint32_t accountType;
    std::vector<std::u16string> titles;
  };
  // An empty title means that no graph may exist in that slot. Account type 1 gets a third graph
  // that type 0 does not.
  for (const Case& c : std::vector<Case>{{0, {u"Network Traffic", u"", u""}},
                                         {1, {u"Network Traffic", u"", u"Srv Context Cpu"}}}) {
    SCOPED_TRACE(c.accountType);
    // The order is destroy, log in, create: the new root starts with the case's account type
    // already in place.
    FrDestroy(root);
    GcLoginRecord rec{};
    rec.accountType = c.accountType;
    GcAccountLoginSucceeded(rec, 0, nullptr);
    root = FrCreate(FrGetRoot(), 0, 0, UiRootProc, 0, u"Root");
    Key(UI_ROOT_ACTION_PERF_GRAPHS, 0);
    EXPECT_EQ(GrDeviceGetDebugView(d), view) << "Shift only";
    Key(UI_ROOT_ACTION_PERF_GRAPHS, 4);
    EXPECT_EQ(GrDeviceGetDebugView(d), 1u);
    HGrPerfGraph graphs[3];
    UiRootTestGraphs(graphs);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(graphs[i] != nullptr, !c.titles[i].empty());
      if (!graphs[i]) continue;
      const auto* g = static_cast<const CIGrPerfGraph*>(GrObjectFromHandle(GR_ID_PERF_GRAPH, graphs[i]));
      EXPECT_EQ(std::u16string(g->title), c.titles[i]);
      // One sample for each series must exist straight after the key, before any frame is run.
      EXPECT_EQ(g->samples.Count(), g->seriesColors.Count()) << "sampled at once";
    }
    if (graphs[0]) {
      const auto* g = static_cast<const CIGrPerfGraph*>(GrObjectFromHandle(GR_ID_PERF_GRAPH, graphs[0]));
      EXPECT_EQ(g->seriesColors[0], 0xFFCDCD00u);
      EXPECT_EQ(g->seriesColors[1], 0xFF00CDCDu);
      EXPECT_EQ(g->range[1], 2000.0f);
    }
    // The same key with Shift turns the view off again, so the next case begins with it off.
    Key(UI_ROOT_ACTION_PERF_GRAPHS, 4);
    EXPECT_EQ(GrDeviceGetDebugView(d), 0u);
  }
  GrDeviceSetDebugView(d, view);
  GcAccountTestReset();
}

// Logs in with nothing but the territory set; the other fields of the record are zero.
void UiRootTestTerritory(int32_t territory) {
  GcLoginRecord rec{};
  rec.territory = territory;
  GcAccountLoginSucceeded(rec, 0, nullptr);
}

// (home territory, boolean 18) -> the notice shown when the timer fires.
TEST_F(UiRootTest, RatingNoticeForTerritoryOneWithThePreference) {
  struct Case {
    int32_t territory;
    uint32_t pref;
    bool shown;
  };
  // The notice needs both conditions. The first two rows each lack one of them, and only the third
  // shows it.
  for (const Case& c : std::vector<Case>{{0, 1, false}, {1, 0, false}, {1, 1, true}}) {
    SCOPED_TRACE(testing::Message() << c.territory << " " << c.pref);
    UiRootTestTerritory(c.territory);
    PrSetBool(18, c.pref);
    // The timer message is sent by hand, so a case doesn't have to wait for it. Id 0 is the
    // notice's timer; the play time reminder uses id 1.
    FrTimerRec timer = {0, 3600.0f};
    Send(FR_MSG_TIMER, reinterpret_cast<uintptr_t>(&timer));
    const FrId notice = FrGetChild(root, UI_ROOT_RATING);
    ASSERT_EQ(notice != 0, c.shown);
    if (!notice) continue;
    EXPECT_TRUE(FrHasHandler(notice, UiRatingNoticeProc));
    EXPECT_TRUE(UiKitFrameHasName(notice, "RatingKorea"));
    EXPECT_EQ(UiKitOpacityTarget(notice), 1.0f) << "fading in";
    // The two waits add up to 3600 ms. After 3000 the notice still aims at full opacity; 600 more
    // take it past 3500 and its target drops to 0. It stays in place while fading, and another 300
    // ms and a frame remove it.
    Frame(3000);
    EXPECT_EQ(UiKitOpacityTarget(notice), 1.0f);
    Frame(600);  // past 3.5 s: it fades out and goes
    EXPECT_EQ(UiKitOpacityTarget(FrGetChild(root, UI_ROOT_RATING)), 0.0f);
    Frame(300);
    Frame();
    EXPECT_EQ(FrGetChild(root, UI_ROOT_RATING), 0u);
  }
  // Character selection starts the timer at one second; the login screen stops it.
  FrBroadcastMsg(UI_EVT_RATING_START, 0, 0);
  // 1100 ms is just past the one second delay.
  Frame(1100);
  EXPECT_NE(FrGetChild(root, UI_ROOT_RATING), 0u);
  // Removed so that the zero check after the stop can't be upset by this notice.
  FrDestroy(FrGetChild(root, UI_ROOT_RATING));
  FrBroadcastMsg(UI_EVT_RATING_START, 0, 0);
  FrBroadcastMsg(UI_EVT_RATING_STOP, 0, 0);
  Frame(1100);
  EXPECT_EQ(FrGetChild(root, UI_ROOT_RATING), 0u);
  GcAccountTestReset();
}

TEST_F(UiRootTest, PlayTimeReminderAtMostOnceAnHour) {
  FrTimerRec timer = {1, 300.0f};
  UiContext* context = UiContextGet();
  std::vector<std::u16string> posted;
  // Fires the timer as if play had begun and the last reminder had come the given minutes ago, and
  // returns the chat line this added, or an empty string if none was. The context's times are
  // minute stamps, so the arguments are subtracted directly.
  auto fire = [&](uint32_t playedMinutes, uint32_t sinceReminder) {
    const uint32_t now = TimeGetMinuteStamp();
    context->playStart = now - playedMinutes;
    context->lastPlayReminder = now - sinceReminder;
    const size_t before = ChatLog().size();
    Send(FR_MSG_TIMER, reinterpret_cast<uintptr_t>(&timer));
    const std::vector<std::u16string> log = ChatLog();
    return log.size() > before ? log.back() : std::u16string();
  };
  // Sets the play state before the timer is fired; the last line of the test takes it back.
  UiRootTestPlayState(1, 0);
  // 59 minutes since the last reminder is too soon, and 60 is enough.
  EXPECT_EQ(fire(90, 59), u"");
  // The duration is given in seconds, so 90 minutes become 5400. The log helper ends each line
  // with "@" and a number, here 2.
  EXPECT_EQ(fire(90, 60), Enc(TextFormatId(31476, 10, ConstFormatDuration(90 * 60), 0)) + u"@2");
  EXPECT_EQ(context->lastPlayReminder, TimeGetMinuteStamp());
  // The wording changes after two hours: 120 minutes still use text 31476, while 121 use 31477.
  EXPECT_EQ(fire(120, 60), Enc(TextFormatId(31476, 10, ConstFormatDuration(120 * 60), 0)) + u"@2");
  EXPECT_EQ(fire(121, 61), Enc(TextFormatId(31477, 10, ConstFormatDuration(121 * 60), 0)) + u"@2");
  UiRootTestPlayState(0, 0);
}

TEST_F(UiRootTest, ChatLinesReachTheChatLogAfterASession) {
  CtChatStart();
  GameEvtCommTextRec plain = {3, TextFromId(500)};
  GameEvtSend<GameEvtCommText>(&plain);
  // This event is sent again after the session begins, so the one line expected for it also proves
  // that the early one was dropped and not kept for later.
  EXPECT_TRUE(ChatLog().empty()) << "not listened to before a session";
  // The second value starts the session, and with it the listening to chat events.
  UiRootTestPlayState(0, 1);
  const wchar* message = TextFromId(501);
  GameEvtSend<GameEvtCommText>(&plain);
  GameEvtCharChatAgentRec agent = {4, message, TextFromId(502), 9, 0};
  GameEvtSend<GameEvtCharChatAgent>(&agent);
  GameEvtCharChatNamedRec named = {5, message, u"Ana", u""};
  GameEvtSend<GameEvtCharChatNamed>(&named);
  GameEvtCharChatNamedRec titled = {5, message, u"Ana", u"Sage"};
  GameEvtSend<GameEvtCharChatNamed>(&titled);
  // No player 999 is set up in this test, and the line is still logged, with an empty name.
  GameEvtCharChatPlayerRec player = {6, message, 999};
  GameEvtSend<GameEvtCharChatPlayer>(&player);
  // Each line ends in the event's first number, as in "@3" for the plain one. The others combine
  // speaker and message through text 1643. A name given as plain characters follows the code 7 and
  // one given as coded text follows 10. A title is first joined to the name through text 2067,
  // which yields coded text, so the result follows 10.
  const std::vector<std::u16string> want = {
      Enc(TextFromId(500)) + u"@3",
      Enc(TextFormatId(1643, 10, TextFromId(502), 11, message, 0)) + u"@4",
      Enc(TextFormatId(1643, 7, u"Ana", 11, message, 0)) + u"@5",
      Enc(TextFormatId(1643, 10, TextFormatId(2067, 7, u"Ana", 8, u"Sage", 0), 11, message, 0)) + u"@5",
      Enc(TextFormatId(1643, 7, u"", 11, message, 0)) + u"@6",
  };
  EXPECT_EQ(ChatLog(), want);
  UiRootTestPlayState(0, 0);
}

TEST_F(UiRootTest, DisplayChangeShowsTheTitleButtonsAndKeepsTheMode) {
  const HGrDevice d = FrGetDevice();
  // The test runs in whichever mode the device is in and derives its expectations from that; mode
  // 2 is the windowed one.
  const bool windowed = GrDeviceGetMode(d) == 2;
  const uint32_t maximised = GrDeviceGetModeOption(d, 2, 16);
  const uint32_t mode = GrDeviceGetMode(d), w = GrDeviceGetOption(d, 10), h = GrDeviceGetOption(d, 11);
  GrDeviceSetOption(d, mode, 10, 1024);
  GrDeviceSetOption(d, mode, 11, 768);
  Send(FR_MSG_SIZE_CHANGED);
  // The old size can go back before the checks, because the handler has already run and they read
  // the preferences it wrote.
  GrDeviceSetOption(d, mode, 10, w);
  GrDeviceSetOption(d, mode, 11, h);
  // The buttons stand in for a window's title bar, so they are hidden in one case only: windowed
  // and not maximised.
  for (int32_t id : {3, 4, 5}) EXPECT_EQ(bool(FrIsVisible(FrGetChild(root, id))), !windowed || maximised) << id;
  EXPECT_EQ(PrGetBool(PR_BOOL_WINDOWED), windowed ? 1u : 0u);
  EXPECT_EQ(PrGetValue(PR_VALUE_SCREEN_BORDERLESS), maximised);
  // Windowed and full screen sizes are kept under separate preferences, so the mode decides which
  // pair must hold 1024 and 768.
  EXPECT_EQ(PrGetValue(windowed ? PR_VALUE_WINDOW_SIZE_X : PR_VALUE_SCREEN_SIZE_X), 1024u);
  EXPECT_EQ(PrGetValue(windowed ? PR_VALUE_WINDOW_SIZE_Y : PR_VALUE_SCREEN_SIZE_Y), 768u);

  // The window moved (event 34): its place is kept in windowed mode only.
  const uint32_t x = GrDeviceGetModeOption(d, 2, 6), y = GrDeviceGetModeOption(d, 2, 7);
  GrDeviceSetOption(d, 2, 6, 123);
  GrDeviceSetOption(d, 2, 7, 45);
  // 1 is a marker. Windowed mode must replace it with 123; in full screen it has to survive the
  // event.
  PrSetValue(PR_VALUE_WINDOW_POS_X, 1);
  Event(34, {});
  EXPECT_EQ(PrGetValue(PR_VALUE_WINDOW_POS_X), windowed ? 123u : 1u);
  if (windowed) EXPECT_EQ(PrGetValue(PR_VALUE_WINDOW_POS_Y), 45u);
  GrDeviceSetOption(d, 2, 6, x);
  GrDeviceSetOption(d, 2, 7, y);
}

TEST_F(UiRootTest, RestoreButtonLeavesTheMaximisedWindowOrFullScreen) {
  const HGrDevice d = FrGetDevice();
  const uint32_t mode = GrDeviceGetMode(d), kind = GrDeviceGetModeOption(d, 2, 16);
  // Marks the window as maximised first, so that in windowed mode the restore button has a state
  // to leave.
  GrDeviceSetOption(d, 2, 16, 1);
  Notify(UI_ROOT_BTN_RESTORE, CTL_NOTIFY_BTN_CLICKED);
  if (mode == 2) EXPECT_EQ(GrDeviceGetModeOption(d, 2, 16), 0u) << "windowed: no longer maximised";
  else EXPECT_EQ(GrDeviceGetMode(d), 2u) << "full screen: the windowed mode";
  Notify(UI_ROOT_BTN_MIN, CTL_NOTIFY_BTN_CLICKED);  // no window on the capture: nothing to do
  GrDeviceSetOption(d, 2, 16, kind);
  // The mode differs here when the test began in full screen, since the button then switched to
  // windowed mode.
  if (GrDeviceGetMode(d) != mode) GrDeviceSetMode(d, mode);
  GrDeviceCommitOptions(d);
}

TEST_F(UiRootTest, UiScaleIsAutomaticOnSmallScreens) {
  const HGrDevice d = FrGetDevice();
  // The scale in use and the stored preference are separate values, so both are saved and both are
  // put back.
  const int32_t scale = FrGetUiScale();
  const int32_t pref = PrGetOption(PR_OPTION_UI_SCALE);
  const uint32_t mode = GrDeviceGetMode(d);
  const uint32_t w = GrDeviceGetModeOption(d, mode, 10), h = GrDeviceGetModeOption(d, mode, 11);
  struct Case {
    uint32_t w, h;
    int32_t want;
  };
  PrSetOption(PR_OPTION_UI_SCALE, 2);
  // One small side is enough for the automatic scale of -1: 1024x600 gets it for its height alone.
  // The limits themselves still count as small, while 801x601, one pixel over on each side, uses
  // the preferred 2.
  for (const Case& c : std::vector<Case>{{800, 600, -1}, {1024, 600, -1}, {1024, 768, 2}, {801, 601, 2}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    GrDeviceSetOption(d, mode, 10, c.w);
    GrDeviceSetOption(d, mode, 11, c.h);
    Send(FR_BCAST_SCREEN_PIXELS);
    EXPECT_EQ(FrGetUiScale(), c.want);
  }
  GrDeviceSetOption(d, mode, 10, w);
  GrDeviceSetOption(d, mode, 11, h);
  PrSetOption(PR_OPTION_UI_SCALE, pref);
  FrSetUiScale(scale);
}

// The cells run in pairs by button, normal before held, so the expected cell is (id - 3) * 2 +
// held. Button 5 when held gives 2 * 2 + 1 = 5.
TEST_F(UiRootTest, TitleButtonCellsByStyleAndHeldState) {
  struct Case {
    int32_t id;
    uint32_t held, cell;
  };
  for (const Case& c : std::vector<Case>{{3, 0, 0}, {3, 1, 1}, {4, 0, 2}, {4, 1, 3}, {5, 0, 4}, {5, 1, 5}}) {
    SCOPED_TRACE(testing::Message() << c.id << " held " << c.held);
    const FrId button = FrGetChild(root, c.id);
    // Shown explicitly, because the root hides these buttons in an ordinary window and a hidden
    // one would have nothing to draw.
    FrShow(button, 1);
    FrSetRect(button, {100, 100}, {21, 21});
    // The press is sent straight to the button's frame and not released, so the held state lasts
    // until the drawing below.
    if (c.held) {
      FrMouseMsgRec press = {};
      press.inside = 1;
      FrSendToTop(FrStackFromId(button), FR_MSG_MOUSE_DOWN, uintptr_t(&press), 0);
    }
    // Marks the button for redrawing, so that the frame rebuilds its picture from the current
    // state.
    FrInvalidate(button);
    Frame();
    HGrModel model = nullptr;
    // Takes the first model of the lowest layer that has one, trying layers 0 to 9.
    for (uint32_t layer = 0; layer < 10 && !model; ++layer) {
      const std::vector<HGrModel> models = LayerModels(button, layer);
      if (!models.empty()) model = models[0];
    }
    ASSERT_NE(model, nullptr);
    // The cell is worked out from the 21x21 cell size and the 128x32 image size; six cells side by
    // side take 126 of the 128 across.
    EXPECT_EQ(CellShown(model, {21, 21}, {128, 32}), c.cell);
  }
}

}  // namespace
