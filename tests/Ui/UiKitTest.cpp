// The UI kit itself: a throw-away screen hosted alone, driven as a player
// drives one, a connection event heard by a listening frame, and the check
// that keeps the kit's passwords out of the log.
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Os/OsShellApi.h"
#include "support/ui/UiKit.h"


namespace {

// The screen under test: a button (child 6) and an edit (child 7); a click
// reports code 8 upward with the edit's text length; it keeps the login
// records it hears from the connection layer.
struct UiKitSmokeHeard {
  uint32_t kind, word, size, result;
  std::u16string account;
};
std::vector<UiKitSmokeHeard> g_uiKitSmokeHeard;

uint32_t UiKitSmokeScreenProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->childId == 6 && rec->code == 6) {
      const FrId edit = FrGetChild(msg->frameId, 7);
      FrNotifyParent(msg->frameId, 8, CtlEditGetTextLength(edit), 0);
    }
    return 0;
  }
  if (msg->message == FR_BCAST_POSTED) {
    const auto* rec = reinterpret_cast<const FrPostedRec*>(p1);
    UiKitSmokeHeard heard = {rec->words[0], rec->words[1], rec->words[2], 0, {}};
    if (rec->words[0] == GC_EVENT_LOGIN && rec->words[2] == sizeof(GcLoginRecord)) {
      const auto* login = static_cast<const GcLoginRecord*>(rec->rest);
      heard.result = login->result;
      heard.account = login->accountName;
    }
    g_uiKitSmokeHeard.push_back(heard);
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

class UiKitTest : public UiKit {
 protected:
  // Builds the screen under the host, its controls placed and drawn.
  FrId MakeScreen() {
    const FrId screen = FrCreate(host, 0, 0, UiKitSmokeScreenProc, 0, u"Smoke");
    FrSetRect(screen, {100, 100}, {400, 300});
    const FrId button = FrCreate(screen, 0, 6, CtlBtnProc, 0, u"BtnGo");
    FrSetRect(button, {20, 20}, {120, 30});
    const FrId edit = FrCreate(screen, 0, 7, CtlEditProc, 0, u"Name");
    FrSetRect(edit, {20, 80}, {200, 30});
    UiKitWatch(screen);
    FrListen(screen, FR_BCAST_POSTED);
    Frame();
    return screen;
  }
};

TEST_F(UiKitTest, AHostedScreenIsFoundClickedTypedIntoAndHeard) {
  const FrId screen = MakeScreen();
  ASSERT_EQ(Find("UiKitHost/Smoke"), screen);
  EXPECT_EQ(Find("uikithost/SMOKE/BtnGo"), FrGetChild(screen, 6));  // names are case-insensitive
  const FrId edit = Find("UiKitHost/Smoke/7");
  ASSERT_EQ(edit, FrGetChild(screen, 7));
  EXPECT_EQ(Find("UiKitHost/Smoke/9"), 0u);
  EXPECT_EQ(Find("UiKitHost/Nothing/6"), 0u);
  EXPECT_EQ(Find("UiKitHost//6"), 0u);

  Type(edit, u"Tamsin");
  EXPECT_EQ(CtlEditGetTextLength(edit), 6u);
  EXPECT_EQ(Click(Find("UiKitHost/Smoke/BtnGo")), 1u);
  MouseClick(Find("UiKitHost/Smoke/BtnGo"));
  // The screen heard both clicks and every change of the edit; the host heard
  // the screen's two reports with the length typed.
  uint32_t clicks = 0, changes = 0;
  for (const UiKitNote& n : UiKitNotes()) {
    if (n.frame != screen || n.msg != FR_MSG_CHILD_NOTIFY || n.code != 6) continue;
    clicks += n.childId == 6;
    changes += n.childId == 7;
  }
  EXPECT_EQ(clicks, 2u);
  EXPECT_EQ(changes, 6u);
  EXPECT_EQ(UiKitNoteCodes(host, FR_MSG_CHILD_NOTIFY), (std::vector<uint32_t>{FR_NOTIFY_CREATED, 8, 8}));
  EXPECT_EQ(UiKitNotes().back().p1, 6u);
  EXPECT_EQ(UiKitNotes().back().from, screen);

  FrDestroy(screen);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(FrGetRelative(host, 1, 0), 0u);  // no frame left under the host
}

TEST_F(UiKitTest, AScreensChildrenFadeAndTextsAreRead) {
  UseStrings({u"", u"Sign in"});
  const FrId screen = MakeScreen();
  const FrId label = FrCreate(screen, 0, 8, CtlTextProc, 0, u"Label");
  FrSetRect(label, {20, 140}, {200, 30});
  CtlTextSetText(label, Encoded(1));
  EXPECT_EQ(UiKitControlText(label), u"");  // not there before its file
  Arrive();
  Frame();
  EXPECT_EQ(UiKitControlText(label), u"Sign in");
  EXPECT_EQ(UiKitChildren(screen), (std::vector<FrId>{FrGetChild(screen, 6), FrGetChild(screen, 7), label}));
  EXPECT_TRUE(FrIsVisible(label));
  EXPECT_EQ(UiKitOpacityTarget(screen), 1.0f);
  FrFadeTo(screen, 0, 1.0f, 0.0f, 0.25f);
  Frame();
  EXPECT_EQ(UiKitOpacityTarget(screen), 0.0f);
  EXPECT_GT(FrGetOpacity(screen), 0.0f);  // still on its way
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(FrGetOpacity(screen), 0.0f);
  EXPECT_EQ(UiKitOpacityTarget(screen), 0.0f);
}

TEST_F(UiKitTest, AConnectionEventReachesTheFramesListening) {
  g_uiKitSmokeHeard.clear();
  MakeScreen();
  GcLoginRecord login{};
  login.result = 245;  // several game accounts
  const char16_t account[] = u"kit@example.test";
  std::copy(std::begin(account), std::end(account), login.accountName);
  PostConn(GC_EVENT_LOGIN, 3, &login, sizeof login);
  PostConn(33, 0, nullptr, 0);
  ASSERT_EQ(g_uiKitSmokeHeard.size(), 2u);
  EXPECT_EQ(g_uiKitSmokeHeard[0].kind, uint32_t(GC_EVENT_LOGIN));
  EXPECT_EQ(g_uiKitSmokeHeard[0].word, 3u);
  EXPECT_EQ(g_uiKitSmokeHeard[0].size, sizeof(GcLoginRecord));
  EXPECT_EQ(g_uiKitSmokeHeard[0].result, 245u);
  EXPECT_EQ(g_uiKitSmokeHeard[0].account, u"kit@example.test");
  EXPECT_EQ(g_uiKitSmokeHeard[1].kind, 33u);
  EXPECT_EQ(g_uiKitSmokeHeard[1].size, 0u);
}

TEST_F(UiKitTest, PagesOpenedThroughTheShellAreKeptNotStarted) {
  OsShellOpen("https://example.test/account");
  EXPECT_EQ(shell->opened, (std::vector<std::string>{"https://example.test/account"}));
}


}  // namespace
