// The root frame's dialogs: the quit question and the options window by
// screen and key, the question before a web page opens, and the offer.
#include "Ui/UiRootApi.h"

#include "Base/rtl/MemApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiApi.h"
#include "Ui/UiErrorApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiStartApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiRootKit.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tests drive the root frame through state inherited from the kit. `screen` is set before a
// key is sent, `heard` collects broadcasts and `shell->opened` collects addresses handed on for
// opening. Both lists grow across the cases of a loop, so a loop that counts entries clears them
// before it acts.
class UiRootMenuTest : public UiRootKit {
 protected:
  // Copies the text into a string so that comparisons go by content and not by pointer. The text
  // must be non-null and end in a zero.
  static std::u16string Enc(const wchar* text) { return std::u16string(text); }
};

// The quit question by screen: which buttons it offers and what they do.
TEST_F(UiRootMenuTest, QuitQuestionByScreenAndAnswer) {
  // `style` holds the expected bits under the mask used below, and `buttons` pairs each child id
  // with its caption.
  struct Case {
    uint32_t screen;
    bool shown;
    uint32_t style;
    std::vector<std::pair<int32_t, std::u16string>> buttons;
  };
  // For the four screens without a dialog the style and buttons are not read, because the loop
  // moves on first.
  const std::vector<Case> cases = {
      {UI_SCREEN_ACCOUNT, false, 0, {}},
      {UI_SCREEN_LOGIN, false, 0, {}},
      {UI_SCREEN_LOADING, false, 0, {}},
      {UI_SCREEN_GAME_LEAVING, false, 0, {}},
      {UI_SCREEN_CHAR_SELECT, true, 0x354000, {{6, u"Text 25"}, {4, u"Text 26"}}},
      {UI_SCREEN_GAME, true, 0x355000, {{6, u"Text 25"}, {4, u"Text 58772"}, {2, u"Text 26"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    screen = c.screen;
    Key(UI_ROOT_ACTION_QUIT);
    Frame();
    const FrId dialog = FrGetChild(root, UI_ROOT_QUIT);
    // A mismatch here ends the whole test, so past this line the dialog's presence agrees with the
    // table.
    ASSERT_EQ(dialog != 0, c.shown);
    if (!dialog) continue;
    // The mask keeps bits 12 to 21. The two dialogs differ in bit 12 alone: 0x355000 with three
    // buttons in the game, 0x354000 with two on the select screen.
    EXPECT_EQ(FrTestStyle(dialog, 0x3FF000), c.style);
    EXPECT_TRUE(FrHasHandler(dialog, UiCtlDlgProc));
    for (const auto& [id, caption] : c.buttons) EXPECT_EQ(TextSentToDraw(FrGetChild(dialog, id), 79), caption) << id;
    // A dialog left open would be found again by the next case, which could then pass without its
    // key having done anything.
    FrDestroy(dialog);
  }

  // The answers: (button, screen) -> the leave broadcast, if any.
  struct Answered {
    // The meaning of a button id depends on the screen. Button 4 leaves to character selection in
    // the game (p2 is 1), but on the select screen it carries the caption that button 2 has in the
    // game, and it leaves nothing.
    uint32_t screen;
    int32_t button;
    bool leaves;
    uintptr_t toSelect;
  };
  for (const Answered& a : std::vector<Answered>{{UI_SCREEN_GAME, 6, true, 0},
                                                  {UI_SCREEN_GAME, 4, true, 1},
                                                  {UI_SCREEN_GAME, 2, false, 0},
                                                  {UI_SCREEN_CHAR_SELECT, 6, true, 0},
                                                  {UI_SCREEN_CHAR_SELECT, 4, false, 0}}) {
    SCOPED_TRACE(testing::Message() << a.screen << " button " << a.button);
    screen = a.screen;
    heard.clear();
    FrBroadcastMsg(UI_EVT_ASK_QUIT, 0, 0);  // as the quit key
    Frame();
    Answer(UI_ROOT_QUIT, a.button);
    EXPECT_EQ(FrGetChild(root, UI_ROOT_QUIT), 0u) << "the dialog goes";
    // The count is asserted before `heard[0]` is read, since indexing an empty list would be
    // undefined.
    ASSERT_EQ(heard.size(), a.leaves ? 1u : 0u);
    if (a.leaves) {
      EXPECT_EQ(heard[0].p1, 1u);
      EXPECT_EQ(heard[0].p2, a.toSelect);
    }
  }
}

TEST_F(UiRootMenuTest, OptionsWindowTogglesByKeyAndScreen) {
  // `action` is sent as the key action itself; the key map test below covers the step from a
  // physical key to an action.
  struct Case {
    uint32_t screen;
    uint32_t action;
    bool opens;
    uint32_t style;
  };
  for (const Case& c : std::vector<Case>{{UI_SCREEN_LOGIN, 141, true, 0x1020},
                                         {UI_SCREEN_LOGIN, 193, false, 0},
                                         {UI_SCREEN_LOADING, 141, false, 0},
                                         {UI_SCREEN_NONE, 141, false, 0},
                                         {UI_SCREEN_GAME, 141, true, 0x20},
                                         {UI_SCREEN_GAME, 193, true, 0x2020}}) {
    SCOPED_TRACE(testing::Message() << c.screen << " action " << c.action);
    screen = c.screen;
    Key(c.action);
    // No frame is run in between, so the window must exist by the time the key has been handled.
    const FrId options = FrGetChild(root, UI_ROOT_OPTIONS);
    ASSERT_EQ(options != 0, c.opens);
    if (!options) continue;
    // The mask looks at bits 5, 12 and 13. Bit 5 is set in every opening case, bit 12 is added on
    // the login screen, and bit 13 when action 193 opens the window in the game.
    EXPECT_EQ(FrTestStyle(options, 0x3020), c.style);
    // One frame carries both procedures: the window's own and the common dialog one.
    EXPECT_TRUE(FrHasHandler(options, UiOptionsWindowProc));
    EXPECT_TRUE(FrHasHandler(options, UiCtlDlgProc));
    EXPECT_TRUE(UiKitFrameHasName(options, "Options"));
    Key(c.action);
    EXPECT_EQ(FrGetChild(root, UI_ROOT_OPTIONS), 0u) << "the same key closes it";
  }
  // The login screen's button asks as the key does; a game server connection
  // closes the window and the quit question.
  screen = UI_SCREEN_CHAR_SELECT;
  GameEvtSend<GameEvtUiOpenOptions>();
  Key(UI_ROOT_ACTION_QUIT);
  // Both are proved open first, so that the zero checks after the broadcast show it closed them
  // and not that they were missing all along.
  ASSERT_NE(FrGetChild(root, UI_ROOT_OPTIONS), 0u);
  ASSERT_NE(FrGetChild(root, UI_ROOT_QUIT), 0u);
  FrBroadcastMsg(GameEvtMissionConnecting::kNumber, 0, 0);
  EXPECT_EQ(FrGetChild(root, UI_ROOT_OPTIONS), 0u);
  EXPECT_EQ(FrGetChild(root, UI_ROOT_QUIT), 0u);
}

// The default key map gives action 141 a key (F11), so the player can open
// the window on the select screen, where no button does, and close it again.
TEST_F(UiRootMenuTest, OptionsKeyOfTheDefaultKeyMap) {
  // The key map outlives this test's root frame, so the full map is saved here and put back at the
  // end.
  uint32_t saved[FR_KEY_COUNT];
  FrGetKeyMap(FR_KEY_COUNT, saved);
  FrSetKeyMap(CONST_KEY_ACTION_COUNT, ConstGetDefaultKeyMap());
  screen = UI_SCREEN_CHAR_SELECT;
  // Goes through the framework kit's key events instead of the fixture's action helper, so the key
  // map has to turn the key into action 141. F1 + 10 is F11.
  const auto press = [this] {
    FrKit::Key(EVT_KEY_DOWN, OS_KEY_F1 + 10);
    FrKit::Key(EVT_KEY_UP, OS_KEY_F1 + 10);
  };
  press();
  const FrId options = FrGetChild(root, UI_ROOT_OPTIONS);
  ASSERT_NE(options, 0u);
  EXPECT_EQ(FrTestStyle(options, 0x3020), 0x1020u);
  press();
  EXPECT_EQ(FrGetChild(root, UI_ROOT_OPTIONS), 0u);
  FrSetKeyMap(FR_KEY_COUNT, saved);
}

// The web question: (address, ask preferences, answer) -> opened, events and
// the preference after.
TEST_F(UiRootMenuTest, WebQuestionByAddressPreferenceAndAnswer) {
  struct Case {
    const char* url;
    uint32_t askGeneric, askWiki;
    int32_t button;  // 0: no dialog expected; 5 yes, 2 no
    bool tick;
    bool opened;
    uint32_t genericAfter, wikiAfter;
  };
  // A tick counts only with a yes. In the fourth row, tick and yes on a general address turn the
  // general preference from 1 to 0 and leave the wiki one at 1; in the last row, tick and no leave
  // both at 1 and open nothing.
  const std::vector<Case> cases = {
      {"https://a.example/", 0, 1, 0, false, true, 0, 1},
      {"https://wiki.example/x", 1, 0, 0, false, true, 1, 0},
      {"https://a.example/", 1, 1, 5, false, true, 1, 1},
      {"https://a.example/", 1, 1, 5, true, true, 0, 1},
      {"https://wiki.example/x", 1, 1, 5, true, true, 1, 0},
      {"https://wiki.example/x", 1, 1, 2, true, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.url << " button " << c.button << " tick " << c.tick);
    // Both preferences are set for every case because a ticked case changes one of them.
    PrSetBool(PR_BOOL_WARN_ON_URL_LAUNCH_GENERIC, c.askGeneric);
    PrSetBool(PR_BOOL_WARN_ON_URL_LAUNCH_WIKI, c.askWiki);
    shell->opened.clear();
    heard.clear();
    AskUrl(c.url);
    Frame();
    const FrId dialog = FrGetChild(root, UI_ROOT_WEB);
    ASSERT_EQ(dialog != 0, c.button != 0);
    if (dialog) {
      EXPECT_EQ(FrTestStyle(dialog, 0x3FF000), 0x2B000u);
      EXPECT_EQ(TextSentToDraw(FrGetChild(dialog, 5), 79), u"Text 23");
      EXPECT_EQ(TextSentToDraw(FrGetChild(dialog, 2), 79), u"Text 24");
      // Mirrors the table's addresses: those containing "wiki." expect the longer question, which
      // is the general text 68604 with texts 7 and 69099 appended.
      const bool wiki = std::string(c.url).find("wiki.") != std::string::npos;
      Array<wchar> text;
      CtlTextMlGetSourceText(FrGetChild(dialog, DLG_MSG_CHILD_VIEW), &text);
      const std::u16string want = wiki ? Enc(TextAppendId(TextAppendId(TextFromId(68604), 7), 69099))
                                       : Enc(TextFromId(68604));
      // An empty result becomes an empty string, so missing text fails the comparison instead of
      // reading from an empty array.
      EXPECT_EQ(text.IsEmpty() ? std::u16string() : std::u16string(text.Data()), want);
      // The box has to be ticked before the answer, because answering removes the dialog.
      if (c.tick) Click(FrGetChild(dialog, DLG_MSG_CHILD_CHECKBOX));
      Answer(UI_ROOT_WEB, c.button);
      EXPECT_EQ(FrGetChild(root, UI_ROOT_WEB), 0u);
    }
    EXPECT_EQ(shell->opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    // Each request ends in exactly one event carrying the address, even when no question was
    // asked: 0x1000017D if the page was opened, 0x1000017C if it was refused.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].msg, c.opened ? 0x1000017Du : 0x1000017Cu);
    EXPECT_EQ(heard[0].url, c.url);
    EXPECT_EQ(PrGetBool(PR_BOOL_WARN_ON_URL_LAUNCH_GENERIC), c.genericAfter);
    EXPECT_EQ(PrGetBool(PR_BOOL_WARN_ON_URL_LAUNCH_WIKI), c.wikiAfter);
  }
}

// Without a program for web pages the player is told so, with the address;
// a page that opens leaves no note.
TEST_F(UiRootMenuTest, APageNoProgramOpensIsNamedInANote) {
  // Looks among the children of the framework's own root, not of the test's `root`, for message
  // boxes, and reads the displayed text from the message view inside each box's child 0.
  const auto notes = [] {
    std::vector<std::u16string> found;
    for (const FrId f : UiKitChildren(FrGetRoot()))
      if (FrHasHandler(f, UiMsgBoxProc)) {
        Array<wchar> text;
        CtlTextMlGetDisplayText(FrGetChild(FrGetChild(f, 0), DLG_MSG_CHILD_VIEW), &text);
        found.push_back(text.IsEmpty() ? std::u16string() : std::u16string(text.Data()));
      }
    return found;
  };
  UiOpenUrlNow("https://a.example/page");
  Frame();
  EXPECT_EQ(shell->opened, std::vector<std::string>{"https://a.example/page"});
  EXPECT_TRUE(notes().empty());
  // An opener that returns 0 stands for a failed launch; the same address now has to produce a
  // note.
  HostShellSetOpener([](const char*) { return 0; });
  UiOpenUrlNow("https://a.example/page");
  Frame();
  const std::vector<std::u16string> shown = notes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(u"No program on this computer opens web pages"), std::u16string::npos);
  EXPECT_NE(shown[0].find(u"https://a.example/page"), std::u16string::npos);
  // Plain assignment would build the new watch first and destroy the old one after it, so the old
  // one is released beforehand.
  shell.reset();  // the kit's opener again
  shell = std::make_unique<UiKitShellWatch>();
}

// The freed blocks that held one of the test's addresses, in order.
std::vector<std::string> s_uiRootMenuFreedUrls;
// The size check comes first so that the prefix comparison stays inside the block; the prefix is
// 10 characters long. The search for a zero within the block then makes it valid to copy the text
// as a string. A block that holds the address anywhere but at its start is not counted.
void UiRootMenuWatchFree(const void* block, size_t size, void*) {
  const char* text = static_cast<const char*>(block);
  if (size >= 10 && strncmp(text, "https://u.", 10) == 0 && memchr(text, 0, size))
    s_uiRootMenuFreedUrls.push_back(text);
}

TEST_F(UiRootMenuTest, WebQuestionFreesItsCopiesOfTheAddress) {
  // With the preference off the address would be opened without a question, and no copy would be
  // held for one.
  PrSetBool(PR_BOOL_WARN_ON_URL_LAUNCH_GENERIC, 1);
  s_uiRootMenuFreedUrls.clear();
  MemTestWatchFrees(UiRootMenuWatchFree, nullptr);
  AskUrl("https://u.example/one");
  AskUrl("https://u.example/two");  // replaces the first question
  Frame();
  Answer(UI_ROOT_WEB, 2);
  AskUrl("https://u.example/three");
  Frame();
  FrDestroy(root);  // the open question goes with the root
  // The watch ends before the comparison, which builds strings with these same addresses.
  MemTestWatchFrees(nullptr, nullptr);
  // Each address must be freed exactly once and in this order: the first when it is replaced, the
  // second when it is answered with no, the third when the root is destroyed.
  EXPECT_EQ(s_uiRootMenuFreedUrls,
            (std::vector<std::string>{"https://u.example/one", "https://u.example/two", "https://u.example/three"}));
  EXPECT_TRUE(shell->opened.empty());
}

TEST_F(UiRootMenuTest, NullOrEmptyAddressIsFatal) {
  // Straight to the procedure: an assertion thrown through a broadcast would
  // leave the framework's walk behind.
  GameEvtUiTextMsgRec empty = {1, ""};
  // The record names the root and the message; the event's payload travels separately, as the
  // procedure's second argument.
  FrMsgRec msg = {root, GameEvtUiTextMsg::kNumber, nullptr, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiRootProc(&msg, reinterpret_cast<uintptr_t>(&empty), 0), "empty web address");
  GameEvtUiTextMsgRec none = {0, nullptr};
  EXPECT_XQ_ASSERT(UiRootProc(&msg, reinterpret_cast<uintptr_t>(&none), 0), "null web address");
  EXPECT_XQ_ASSERT(UiOpenUrlNow(nullptr), "null web address");
  EXPECT_XQ_ASSERT(UiOpenUrlNow(""), "empty web address");
}

TEST_F(UiRootMenuTest, OfferIsAskedRememberedAndAnswered) {
  auto remembered = [] {
    // 77 is a marker: if nothing answers the query it comes back unchanged and matches none of the
    // expected values 0, 5 and 1.
    uint32_t value = 77;
    GameEvtUiOfferQueryRec rec = {&value};
    GameEvtSend<GameEvtUiOfferQuery>(&rec);
    return value;
  };
  GameEvtSend<GameEvtUiOffer>(0);
  EXPECT_EQ(FrGetChild(root, UI_ROOT_OFFER), 0u) << "a null value only remembers";
  EXPECT_EQ(remembered(), 0u);
  GameEvtSend<GameEvtUiOffer>(5);
  EXPECT_EQ(remembered(), 5u);
  Frame();
  const FrId dialog = FrGetChild(root, UI_ROOT_OFFER);
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(FrTestStyle(dialog, 0x3FF000), 0x89000u);
  EXPECT_EQ(TextSentToDraw(FrGetChild(dialog, 5), 79), u"Text 23");
  Answer(UI_ROOT_OFFER, 5);
  // A yes replaces the remembered 5 with 1.
  EXPECT_EQ(remembered(), 1u);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].msg, GameEvtUiLeaveGame::kNumber);
  EXPECT_EQ(heard[0].p1, 1u);
  // The same values as button 4 of the quit question in the game: leave, and go to character
  // selection.
  EXPECT_EQ(heard[0].p2, 1u);
}

}  // namespace
