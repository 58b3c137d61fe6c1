// The options window: the pages per variant, the remembered page, the
// customization page's event and the placement kept in a window preference.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiApi.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiOptionsKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the options window much as a user does: it opens the normal, pre-game and customization
// variants, clicks page tabs and ends moves or resizes, then reads back the page control, the
// preferences and the recorded events. The remembered page and the window preferences outlive a
// window, so several tests close it and open another to see what was kept. Open and Close maintain
// the list of live windows, and TearDown destroys whatever a test left open.
class UiOptionsTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    scope = std::make_unique<UiOptionsScope>();
  }
  void TearDown() override {
    // Windows go first, while the options scope they were opened under still exists.
    for (FrId w : windows) FrDestroy(w);
    scope.reset();
    UiKit::TearDown();
  }
  // A window as the root frame opens it; placed unless `place` is false.
  FrId Open(uint32_t style, bool place = true) {
    const FrId w = FrCreate(host, style, 0, UiOptionsWindowProc, 0, u"Options");
    FrAddHandler(w, UiCtlDlgProc, 89);
    // Without this call the window keeps whatever rectangle its own procedure gave it, which is
    // what the stored-placement tests need to see.
    if (place) FrSetRect(w, {100, 100}, {640, 520});
    Frame();
    windows.push_back(w);
    return w;
  }
  void Close(FrId w) {
    // Taken off the list before it is destroyed, so that TearDown does not destroy the same id
    // again.
    std::erase(windows, w);
    FrDestroy(w);
    Frame();
  }
  static FrId Pages(FrId w) { return FrGetChild(w, UI_OPTIONS_CHILD_PAGES); }
  static int32_t Current(FrId w) { return int32_t(CtlGetMsg(Pages(w), 73, 0, 0)); }
  void Choose(FrId w, int32_t page) {
    // A page's tab is the child whose id is the bitwise complement of the page number; for page 4
    // that is ~4, or 0xFFFFFFFB in 32 bits.
    Click(FrGetChild(Pages(w), ~page));
    Frame();
  }
  // Gives the event values in the order they were sent: 1 when the customization page comes up, 0
  // when another page is showing.
  std::vector<uint32_t> Shown() {
    std::vector<uint32_t> out;
    for (const GameEvtKept* e : Events().Of<GameEvtUiCustomizeShown>()) out.push_back(e->Value());
    return out;
  }

  std::unique_ptr<UiOptionsScope> scope;
  std::vector<FrId> windows;
};

TEST_F(UiOptionsTest, PagesAndPlacementPreferenceFollowThePreGameStyle) {
  struct Case {
    uint32_t style;
    bool keysAndCustomize;
    uint32_t pref, otherPref;
  };
  const Case cases[] = {{0, true, UI_OPTIONS_PREF_WINDOW, UI_OPTIONS_PREF_WINDOW_PREGAME},
                        {UI_OPTIONS_PREGAME, false, UI_OPTIONS_PREF_WINDOW_PREGAME, UI_OPTIONS_PREF_WINDOW}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // Both are reset on each pass. Otherwise the placement saved by the first pass would still be
    // in what the second pass treats as the other preference, and its check would fail.
    PrResetWindow(UI_OPTIONS_PREF_WINDOW);
    PrResetWindow(UI_OPTIONS_PREF_WINDOW_PREGAME);
    const FrId w = Open(c.style);
    const FrId pages = Pages(w);
    EXPECT_TRUE(FrHasHandler(pages, UiCtlPageProc));
    EXPECT_TRUE(FrHasHandler(FrGetChild(w, UI_OPTIONS_CHILD_TITLE), CtlTextProc));
    // Pages numbered below the keys page are enabled in both variants; the rest depend on the
    // style.
    for (int32_t page = 0; page <= UI_OPTIONS_PAGE_CUSTOMIZE; ++page)
      EXPECT_EQ(CtlPageIsTabEnabled(pages, page), page < UI_OPTIONS_PAGE_KEYS || c.keysAndCustomize) << page;
    // The scrollable pages hold their page in a frame list of a scroll view.
    const FrId graphics = CtlPageGetPage(pages, UI_OPTIONS_PAGE_GRAPHICS);
    EXPECT_TRUE(FrHasHandler(graphics, UiCtlViewProc));
    EXPECT_TRUE(FrHasHandler(CtlFrameListGetItem(CtlViewGetContent(graphics), 0), DlgOptGrProc));
    EXPECT_EQ(FrHasHandler(CtlPageGetPage(pages, UI_OPTIONS_PAGE_KEYS), DlgKeyProc), c.keysAndCustomize);
    // The title over the pages, both as wide as the window's client area.
    Vec2 titlePos = {}, titleSize = {}, pagesPos = {}, pagesSize = {};
    FrGetGeometry(FrGetChild(w, UI_OPTIONS_CHILD_TITLE), &titlePos, &titleSize, nullptr, nullptr);
    FrGetGeometry(pages, &pagesPos, &pagesSize, nullptr, nullptr);
    EXPECT_GT(titleSize.y, 0);
    EXPECT_EQ(titleSize.x, pagesSize.x);
    // With y growing upward, the top of the pages must meet the bottom of the title, leaving
    // neither gap nor overlap.
    EXPECT_EQ(pagesPos.y + pagesSize.y, titlePos.y);

    // The placement is written when a move ends, so the message is sent by hand in place of a real
    // drag.
    FrSendToTop(FrStackFromId(w), FR_MSG_MOVE_END, 0, 0);
    PrWindowPlacement saved = {}, other = {};
    PrGetWindow(c.pref, &saved);
    PrGetWindow(c.otherPref, &other);
    EXPECT_EQ(saved.flags, 12u);
    // Only the two bits together mark a saved placement here, so one of them alone would still
    // pass.
    EXPECT_NE(other.flags & 12u, 12u);
    Close(w);
  }
}

TEST_F(UiOptionsTest, ThePageChosenIsRememberedExceptInTheCustomizationWindow) {
  FrId w = Open(0);
  EXPECT_EQ(Current(w), UI_OPTIONS_PAGE_GENERAL);
  Choose(w, UI_OPTIONS_PAGE_SOUND);
  EXPECT_EQ(UiOptionsRememberedPage(), UI_OPTIONS_PAGE_SOUND);
  Close(w);
  w = Open(0);
  EXPECT_EQ(Current(w), UI_OPTIONS_PAGE_SOUND);
  Close(w);

  // Opened for customization: page 4 first, and what is chosen there is not kept.
  w = Open(UI_OPTIONS_CUSTOMIZE);
  EXPECT_EQ(Current(w), UI_OPTIONS_PAGE_CUSTOMIZE);
  Choose(w, UI_OPTIONS_PAGE_GRAPHICS);
  EXPECT_EQ(Current(w), UI_OPTIONS_PAGE_GRAPHICS);
  // Still the sound page from the first window: neither opening on the customization page nor
  // choosing graphics there wrote to it.
  EXPECT_EQ(UiOptionsRememberedPage(), UI_OPTIONS_PAGE_SOUND);
  Close(w);

  // A remembered page whose tab is disabled leaves the control's first page.
  w = Open(0);
  Choose(w, UI_OPTIONS_PAGE_KEYS);
  Close(w);
  w = Open(UI_OPTIONS_PREGAME);
  EXPECT_EQ(Current(w), UI_OPTIONS_PAGE_GENERAL);
  // Falling back to the general page is not written back, so the keys page stays remembered for a
  // window that can show it.
  EXPECT_EQ(UiOptionsRememberedPage(), UI_OPTIONS_PAGE_KEYS);
}

// The placement handles listen to 0x10000175; 0x10000075 starts a cinematic.
TEST_F(UiOptionsTest, TheCustomizationPageIsAnnouncedShownAndLeft) {
  const FrId w = Open(0);
  Choose(w, UI_OPTIONS_PAGE_CUSTOMIZE);
  Choose(w, UI_OPTIONS_PAGE_GRAPHICS);
  // Opening on the general page sends 0, choosing the customization page sends 1, and leaving it
  // sends 0.
  EXPECT_EQ(Shown(), (std::vector<uint32_t>{0, 1, 0}));
  Close(w);
  Open(UI_OPTIONS_CUSTOMIZE);
  // Only a 1 is added: closing on the graphics page sends nothing, and a window that opens
  // straight on the customization page sends no 0 first.
  EXPECT_EQ(Shown(), (std::vector<uint32_t>{0, 1, 0, 1}));
  EXPECT_TRUE(Events().Of(0x10000075).empty());
}

TEST_F(UiOptionsTest, AMovedWindowOpensAgainWhereItWas) {
  for (uint32_t visible : {0u, 1u}) {
    SCOPED_TRACE(visible);
    PrResetWindow(UI_OPTIONS_PREF_WINDOW);
    // Saving a placement must keep the visible bit already stored, so the flags come out as 12 + 0
    // = 12 or 12 + 1 = 13.
    PrSetWindowVisible(UI_OPTIONS_PREF_WINDOW, visible);
    FrId w = Open(0);
    FrSetRect(w, {130, 70}, {600, 480});
    Frame();
    FrSendToTop(FrStackFromId(w), FR_MSG_RESIZE_END, 0, 0);
    PrWindowPlacement saved = {};
    PrGetWindow(UI_OPTIONS_PREF_WINDOW, &saved);
    EXPECT_EQ(saved.flags, 12u + visible);
    Vec2 pos = {}, size = {};
    FrGetGeometry(w, &pos, &size, nullptr, nullptr);
    Close(w);

    // Opened without a rectangle from the test, so a matching position and size can only come from
    // the preference.
    w = Open(0, false);
    Vec2 againPos = {}, againSize = {};
    FrGetGeometry(w, &againPos, &againSize, nullptr, nullptr);
    EXPECT_EQ(againPos.x, pos.x);
    EXPECT_EQ(againPos.y, pos.y);
    EXPECT_EQ(againSize.x, size.x);
    EXPECT_EQ(againSize.y, size.y);
    Close(w);
  }
}

// Stored placements are read from a file or a server: one that cannot be a
// window is logged and left alone.
TEST_F(UiOptionsTest, AStoredPlacementThatCannotBeAWindowIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each record fails in its own way: an edge that is not a number, an infinite edge, horizontal
  // edges reversed (300 before 200), and vertical edges reversed (300 before 10).
  const PrWindowPlacement records[] = {
      {12, nan, 10, 200, 300}, {13, 10, 10, 200, std::numeric_limits<float>::infinity()}, {12, 300, 10, 200, 300},
      {12, 10, 300, 200, 10}};
  for (const PrWindowPlacement& rec : records) {
    SCOPED_TRACE(rec.left);
    PrSetWindow(UI_OPTIONS_PREF_WINDOW, &rec);
    // Empties the log, so that a refusal found below comes from this opening and not from an
    // earlier record.
    TakeLog();
    const FrId w = Open(0, false);
    bool refused = false;
    for (const std::string& line : TakeLog()) refused |= line.find("stored placement") != std::string::npos;
    EXPECT_TRUE(refused);
    FrPlacement placement = {};
    FrGetPlacement(w, &placement);
    // The refused record must not have reached the frame, so it may not carry exactly this pair of
    // anchors.
    EXPECT_NE(placement.flags, FR_ANCHOR_MIN_X | FR_ANCHOR_MAX_Y);
    Close(w);
  }
}

}  // namespace
