// The window customization page over a stand-in container of game windows
// that answers the window request: the handles and check boxes it makes, the
// visibility boxes both ways, the revert and defaults buttons, its layout,
// and the end of customization when the options window closes.
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiApi.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiOptionsKit.h"
#include "support/ui/UiWindowContainerKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Five windows: the third is left out of the list, the fifth's child does
// not exist. Handles take child ids from 40 on.
constexpr uint32_t kDlgCustTestWindows = 5;
// The preference number of each window, by index. The page also uses it as the child id of the
// window's check box, which is how Box finds one.
constexpr uint32_t kDlgCustTestPrefs[kDlgCustTestWindows] = {30, 31, 32, 33, 34};
constexpr int32_t kDlgCustTestFirstFree = 40;
// A listener of the preferences' broadcast (scripted procedure 4).
constexpr uint32_t kDlgCustTestWatchProc = 4;

// Sets up the container before the page exists, because the page asks for the game's windows when
// it is created. From the answer it lays handles into the container and check boxes into its own
// list, so tests reach the two through different parents. Preferences meant to be the starting
// state must be set before Open.
class DlgCustomizeTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    scope = std::make_unique<UiOptionsScope>();
    std::vector<UiWindowContainerRow> rows;
    const char16_t* titles[kDlgCustTestWindows] = {u"Chat", u"Party", u"Map", u"Skills", u""};
    // Window ids run from 10 to 14 and the handles' ids from 40 to 44, so the two groups can share
    // the container without clashing.
    for (uint32_t i = 0; i < kDlgCustTestWindows; ++i)
      rows.push_back({int32_t(10 + i), i == 2 ? UI_WINDOW_UNLISTED : 0, kDlgCustTestPrefs[i], titles[i],
                      i + 1 < kDlgCustTestWindows, {50.0f + 200 * float(i), 600, 150, 100}});
    windows.Start(host, rows, kDlgCustTestFirstFree);
    container = windows.Container();
    Frame();
  }
  void TearDown() override {
    // The page goes while the container that holds its handles is still there. Tests that close
    // the page themselves set it to 0 so that it is not destroyed twice.
    if (page) FrDestroy(page);
    windows.Stop();
    scope.reset();
    UiKit::TearDown();
  }
  // The frame step after placing the page lets its layout settle before a test measures or clicks.
  // The page is remembered in one member, so an earlier one must be destroyed before opening
  // again.
  FrId Open() {
    page = FrCreate(host, 0, 1, DlgCustomizeProc, 0, u"DlgCustomize");
    FrSetRect(page, {700, 100}, {460, 500});
    Frame();
    return page;
  }
  FrId Child(int32_t id) const { return FrGetChild(page, id); }
  // The boxes are children of the view's content frame, not of the view that scrolls it.
  FrId List() const { return CtlViewGetContent(Child(DLG_CUST_LIST)); }
  FrId Box(uint32_t window) const { return FrGetChild(List(), int32_t(kDlgCustTestPrefs[window])); }
  // Handles are numbered by window index from the first free id, so window 3 has handle 43. The
  // window without a child has a handle too, 44.
  FrId Handle(uint32_t window) const { return FrGetChild(container, kDlgCustTestFirstFree + int32_t(window)); }
  static bool Checked(FrId box) {
    uint32_t word = 0;
    // Message 72 writes the box's state through the pointer passed as its second parameter.
    FrSendMsg(box, 72, 0, reinterpret_cast<uintptr_t>(&word));
    return word != 0;
  }
  bool Enabled(int32_t id) const { return FrIsEnabled(Child(id)) != 0; }
  static PrWindowPlacement Stored(uint32_t window) {
    PrWindowPlacement rec = {};
    PrGetWindow(kDlgCustTestPrefs[window], &rec);
    return rec;
  }
  // Compares the coordinates exactly: a window counts as put back when the very same values are
  // stored again.
  static bool Same(const PrWindowPlacement& a, const PrWindowPlacement& b) {
    return a.flags == b.flags && a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
  }
  // Reads the subscriptions straight from the frame's internals, so a test can show that a message
  // is not listened for without having to send it.
  static std::vector<uint32_t> ListensTo(FrId frame) {
    std::vector<uint32_t> out;
    for (const FrSubscription* s : FrOfStack(FrStackFromId(frame))->subscriptions) out.push_back(s->msg);
    return out;
  }
  static Vec2 SizeOf(FrId frame) {
    Vec2 size = {};
    FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    return size;
  }
  // The position is the lower left corner and y grows upwards, so a frame's top edge is PosOf(f).y
  // + SizeOf(f).y.
  static Vec2 PosOf(FrId frame) {
    Vec2 pos = {};
    FrGetGeometry(frame, &pos, nullptr, nullptr, nullptr);
    return pos;
  }

  std::unique_ptr<UiOptionsScope> scope;
  UiWindowContainerKit windows;
  FrId container = 0, page = 0;
};

TEST_F(DlgCustomizeTest, AttachLaysAHandleOverEveryWindowAndListsTheShownOnes) {
  // Set before the page opens, with one window hidden between shown ones, so the boxes' first
  // state has to come from the preferences and not from a fixed default.
  PrSetWindowVisible(kDlgCustTestPrefs[0], 1);
  PrSetWindowVisible(kDlgCustTestPrefs[1], 0);
  PrSetWindowVisible(kDlgCustTestPrefs[3], 1);
  Open();
  EXPECT_EQ(Events().Of<GameEvtUiWindowRequest>().size(), 1u);
  EXPECT_TRUE(Events().Of(0x10000069).empty()) << "the character client's event";
  for (uint32_t i = 0; i < kDlgCustTestWindows; ++i) {
    SCOPED_TRACE(i);
    const FrId handle = Handle(i);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(FrHasHandler(handle, UiCtlPlaceProc));
    const FrId window = windows.Window(i);
    if (window) {
      // The fifth window has a handle but no frame of its own, so there is nothing to compare that
      // handle's place with.
      EXPECT_EQ(PosOf(handle).x, PosOf(window).x) << "over its own window";
      EXPECT_EQ(SizeOf(handle).x, SizeOf(window).x);
    }
    const bool listed = window && !(windows.Rows()[i].flags & UI_WINDOW_UNLISTED);
    ASSERT_EQ(Box(i) != 0, listed);
    if (!listed) continue;
    EXPECT_TRUE(FrHasHandler(Box(i), UiCtlBtnProc));
    EXPECT_EQ(Checked(Box(i)), PrIsWindowVisible(kDlgCustTestPrefs[i]) != 0);
    const std::u16string caption = TextSentToDraw(Box(i), 79);
    EXPECT_NE(caption.find(windows.Rows()[i].title), std::u16string::npos) << "caption text 8 with the title";
  }
  // Each handle saves to its own window's preference.
  for (uint32_t i = 0; i + 1 < kDlgCustTestWindows; ++i) {
    SCOPED_TRACE(i);
    PrWindowPlacement before[kDlgCustTestWindows];
    for (uint32_t k = 0; k < kDlgCustTestWindows; ++k) before[k] = Stored(k);
    FrSetFocus(Handle(i));
    Key(EVT_KEY_DOWN, OS_KEY_RIGHT);
    Key(EVT_KEY_UP, OS_KEY_RIGHT);
    Frame();
    // For k equal to i the placement must have changed, and for the others it must not; a handle
    // tied to the wrong preference fails on both counts.
    for (uint32_t k = 0; k < kDlgCustTestWindows; ++k) EXPECT_EQ(Same(Stored(k), before[k]), k != i) << k;
  }
  // The preferences' broadcast is heard; the character client's event of the same low number is not.
  for (FrId f : {page, List()}) {
    const std::vector<uint32_t> numbers = ListensTo(f);
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), PR_MSG_WINDOW_CHANGED), numbers.end());
    EXPECT_EQ(std::find(numbers.begin(), numbers.end(), 0x10000041u), numbers.end());
  }
}

TEST_F(DlgCustomizeTest, DefaultsButtonStartsDisabledOnlyWhenEveryWindowIsAtItsDefault) {
  for (bool moved : {false, true}) {
    SCOPED_TRACE(moved);
    // Preferences outlive the page, so both rounds start from the defaults and differ only in the
    // one window moved below.
    for (uint32_t pref : kDlgCustTestPrefs) PrResetWindow(pref);
    if (moved) {
      const PrWindowPlacement rec = {PR_WINDOW_VISIBLE | PR_WINDOW_ANCHOR_LEFT, 5, 6, 7, 8};
      PrSetWindow(kDlgCustTestPrefs[4], &rec);  // the window without a child counts too
    }
    Open();
    EXPECT_EQ(Enabled(DLG_CUST_DEFAULTS), moved);
    EXPECT_FALSE(Enabled(DLG_CUST_REVERT));
    FrDestroy(page);
    page = 0;
    Frame();
  }
}

// Outside the game nothing answers the request: no handles, no boxes, and
// nothing to reset.
TEST_F(DlgCustomizeTest, WithoutAContainerThePageListsNothing) {
  // Stopping the container before the page opens leaves its window request unanswered.
  windows.Stop();
  container = 0;
  Open();
  EXPECT_EQ(FrGetRelative(List(), 1, 0), 0u);
  EXPECT_FALSE(Enabled(DLG_CUST_DEFAULTS));
  EXPECT_FALSE(Enabled(DLG_CUST_REVERT));
  PrWindowPlacement moved = {PR_WINDOW_VISIBLE, 1, 2, 3, 4};
  PrSetWindow(kDlgCustTestPrefs[0], &moved);
  EXPECT_FALSE(Enabled(DLG_CUST_DEFAULTS)) << "not one of the page's windows";
}

TEST_F(DlgCustomizeTest, CheckBoxesAndVisibilityFollowEachOther) {
  PrSetWindowVisible(kDlgCustTestPrefs[1], 1);
  Open();
  const FrId box = Box(1);
  ASSERT_TRUE(box);
  ASSERT_TRUE(Checked(box));
  // The player's clicks.
  Click(box);
  EXPECT_FALSE(Checked(box));
  EXPECT_EQ(PrIsWindowVisible(kDlgCustTestPrefs[1]), 0u);
  Click(box);
  EXPECT_TRUE(Checked(box));
  EXPECT_EQ(PrIsWindowVisible(kDlgCustTestPrefs[1]), 1u);
  // Changed elsewhere: the box shows it without telling the list, and the
  // preference stays as set.
  constexpr uint32_t kSpy = 5;
  // The spy records what reaches the list and passes it on, so the list still does its work. The
  // pass-on is set up before the handler is added, so no message is swallowed in between.
  ScriptPassOn(kSpy, List());
  Script(kSpy, PR_MSG_WINDOW_CHANGED, CallNext(), List());
  const uint32_t slot = FrAddHandler(List(), Proc(kSpy), 0);
  ClearLog();
  PrSetWindowVisible(kDlgCustTestPrefs[1], 0);
  EXPECT_FALSE(Checked(box));
  EXPECT_EQ(PrIsWindowVisible(kDlgCustTestPrefs[1]), 0u);
  const std::vector<uint32_t> heard = Messages(List());
  EXPECT_NE(std::find(heard.begin(), heard.end(), PR_MSG_WINDOW_CHANGED), heard.end());
  // A notification from the box would look like a player's click and make the list write the
  // preference again.
  EXPECT_EQ(std::find(heard.begin(), heard.end(), uint32_t(FR_MSG_CHILD_NOTIFY)), heard.end());
  FrPopHandler(List(), slot);
  const PrWindowPlacement shown = {PR_WINDOW_VISIBLE, 1, 2, 3, 4};
  PrSetWindow(kDlgCustTestPrefs[1], &shown);
  EXPECT_TRUE(Checked(box));
}

TEST_F(DlgCustomizeTest, MovingAWindowEnablesRevertWhichPutsEveryWindowBack) {
  // Window 3 starts away from its default, so reverting to the state at opening and resetting to
  // the defaults give different results for it.
  const PrWindowPlacement start = {PR_WINDOW_VISIBLE | PR_WINDOW_ANCHOR_LEFT, 11, 12, 13, 14};
  PrSetWindow(kDlgCustTestPrefs[3], &start);
  Open();
  PrWindowPlacement atOpen[kDlgCustTestWindows];
  for (uint32_t k = 0; k < kDlgCustTestWindows; ++k) atOpen[k] = Stored(k);
  // Another window's preference is none of the page's business.
  const PrWindowPlacement elsewhere = {PR_WINDOW_VISIBLE, 1, 2, 3, 4};
  // Number 60 lies outside the page's 30 to 34, so this change must leave the revert button
  // disabled.
  PrSetWindow(60, &elsewhere);
  EXPECT_FALSE(Enabled(DLG_CUST_REVERT));
  // The player nudges window 0 with its handle, then window 3.
  for (uint32_t window : {0u, 3u}) {
    FrSetFocus(Handle(window));
    Key(EVT_KEY_DOWN, OS_KEY_UP);
    Key(EVT_KEY_UP, OS_KEY_UP);
    Frame();
  }
  // Had the key not moved the window, the checks after the click on revert would pass without
  // proving anything.
  ASSERT_FALSE(Same(Stored(0), atOpen[0]));
  EXPECT_TRUE(Enabled(DLG_CUST_REVERT));
  EXPECT_TRUE(Enabled(DLG_CUST_DEFAULTS));
  Click(Child(DLG_CUST_REVERT));
  for (uint32_t k = 0; k < kDlgCustTestWindows; ++k) EXPECT_TRUE(Same(Stored(k), atOpen[k])) << k;
  EXPECT_FALSE(Enabled(DLG_CUST_REVERT));
  EXPECT_TRUE(Enabled(DLG_CUST_DEFAULTS)) << "window 3 is still away from its default";
}

TEST_F(DlgCustomizeTest, DefaultsResetsEveryWindowFromTheLastToTheFirst) {
  for (uint32_t k = 0; k < kDlgCustTestWindows; ++k) {
    // Each window is moved off its default first, so that the reset has something to change and to
    // announce for all five.
    const PrWindowPlacement rec = {PR_WINDOW_VISIBLE | PR_WINDOW_ANCHOR_LEFT, float(k), 2, 30, 40};
    PrSetWindow(kDlgCustTestPrefs[k], &rec);
  }
  Open();
  const FrId watch = Create(host, kDlgCustTestWatchProc);
  FrListen(watch, PR_MSG_WINDOW_CHANGED);
  // Clearing the log after subscribing leaves just the broadcasts caused by the click. Their first
  // parameter is the preference number, so the calls give the order of the resets.
  ClearLog();
  Click(Child(DLG_CUST_DEFAULTS));
  std::vector<uint32_t> order;
  for (const FrKitCall& c : calls)
    if (c.proc == kDlgCustTestWatchProc && c.msg == PR_MSG_WINDOW_CHANGED) order.push_back(uint32_t(c.p1));
  EXPECT_EQ(order, (std::vector<uint32_t>{34, 33, 32, 31, 30}));
  for (uint32_t pref : kDlgCustTestPrefs) EXPECT_TRUE(PrIsWindowDefault(pref)) << pref;
  EXPECT_FALSE(Enabled(DLG_CUST_DEFAULTS));
  EXPECT_TRUE(Enabled(DLG_CUST_REVERT)) << "the windows left where they were at open";
  FrDestroy(watch);
}

TEST_F(DlgCustomizeTest, LayoutHeaderThenTextsBesideButtonsThenTheList) {
  Open();
  const float height = SizeOf(page).y;
  const FrId header = Child(DLG_CUST_HEADER);
  EXPECT_EQ(PosOf(header).y + SizeOf(header).y, height) << "the header at the top";
  // The lowest edge used so far. Each row must end at or below it and then lowers it to the bottom
  // of its button or text, whichever reaches further down, so overlapping rows fail.
  float above = PosOf(header).y;
  for (auto [text, button] : {std::pair{DLG_CUST_TEXT_DEFAULTS, DLG_CUST_DEFAULTS}, {DLG_CUST_TEXT_REVERT, DLG_CUST_REVERT}}) {
    SCOPED_TRACE(button);
    const FrId b = Child(button), t = Child(text);
    EXPECT_EQ(SizeOf(b).x, DLG_CUST_BUTTON_WIDTH);
    EXPECT_EQ(PosOf(b).x + SizeOf(b).x, SizeOf(page).x) << "at the right";
    EXPECT_LT(PosOf(t).x + SizeOf(t).x, PosOf(b).x) << "the text beside it";
    EXPECT_LE(PosOf(b).y + SizeOf(b).y, above);
    above = std::min(PosOf(b).y, PosOf(t).y);
  }
  const FrId view = Child(DLG_CUST_LIST);
  EXPECT_EQ(PosOf(view).y, 0);
  EXPECT_LE(PosOf(view).y + SizeOf(view).y, above);
  EXPECT_GT(SizeOf(view).y, 0);
  // The list: its boxes stacked from the top, sized by the widest and the sum.
  const FrId list = List();
  const float listHeight = SizeOf(list).y;
  // Walks the listed windows from the top edge down: with boxes 20 high in a list of 60 they would
  // cover 40 to 60, 20 to 40 and 0 to 20. Windows 2 and 4 have no box and must leave no gap.
  float top = listHeight, widest = 0, sum = 0;
  for (uint32_t i : {0u, 1u, 3u}) {
    SCOPED_TRACE(i);
    const Vec2 want = FrGetPreferredSize(Box(i), {1000, 0});
    EXPECT_EQ(PosOf(Box(i)).y + SizeOf(Box(i)).y, top);
    EXPECT_EQ(SizeOf(Box(i)).y, want.y);
    top -= want.y;
    widest = std::max(widest, want.x);
    sum += want.y;
  }
  // The list asks for the width of its widest box and the heights added up, given the same 1000 of
  // available width as the boxes were.
  const Vec2 preferred = FrGetPreferredSize(list, {1000, 0});
  EXPECT_EQ(preferred.x, widest);
  EXPECT_EQ(preferred.y, sum);
}

TEST_F(DlgCustomizeTest, ClosingTheOptionsWindowOnThisPageEndsCustomizationOnce) {
  // The child id picks the page that the options window opens on. The page is made by that window,
  // so the fixture's own page stays 0 and its Child, List and Box helpers do not apply here.
  const FrId options = FrCreate(host, UI_OPTIONS_CUSTOMIZE, 0, UiOptionsWindowProc, 0, u"Options");
  FrSetRect(options, {100, 100}, {640, 520});
  Frame();
  for (uint32_t i = 0; i < kDlgCustTestWindows; ++i) EXPECT_TRUE(Handle(i)) << i;
  EXPECT_TRUE(Events().Of<GameEvtUiCustomizeEnded>().empty());
  FrDestroy(options);
  Frame();
  // Exactly one event is expected, although closing takes down both the options window and the
  // page inside it.
  EXPECT_EQ(Events().Of<GameEvtUiCustomizeEnded>().size(), 1u);
  for (uint32_t i = 0; i < kDlgCustTestWindows; ++i) EXPECT_FALSE(Handle(i)) << i;
  // The last index is left out because that window never had a child.
  for (uint32_t i = 0; i + 1 < kDlgCustTestWindows; ++i)
    EXPECT_TRUE(windows.Window(i)) << "the windows stay";
}

}  // namespace
