// The drop-list, list, page and scroll-bar skins on the recorded content
// layers: faces by state, the looks they answer their controls, text colours.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"
#include "support/ui/UiKit.h"

#include <array>
#include <functional>

namespace {

// A fixture for controls made of several parts. Each test creates a control under the host, runs
// frames so that it is laid out and drawn, and then compares the recorded layers, the margins and
// the looks the skin answers by message. The box helpers measure where a model was drawn, and
// PointAt moves the pointer on or off a frame. PointAt draws nothing itself, so its effect shows
// only after the next Frame.
class UiCtlControlSkinTest : public UiKit {
 protected:
  void SetUp() override {
    // The base is set up first; the strings are needed because the tests take their texts by id.
    UiKit::SetUp();
    UseUiStrings(0);
  }
  static FrRect UiSkinBoxOf(HGrModel model) {
    // Starts inside out, so the first vertex sets all four sides. A model without vertices gives
    // this inverted box back.
    FrRect r = {1e9f, 1e9f, -1e9f, -1e9f};
    for (const FrKitVertex& v : ModelVertices(model)) {
      r.x0 = std::min(r.x0, v.x), r.y0 = std::min(r.y0, v.y);
      r.x1 = std::max(r.x1, v.x), r.y1 = std::max(r.y1, v.y);
    }
    return r;
  }
  // The same box as an array in the order x0, y0, x1, y1, to be compared with expected values in
  // one step.
  static std::array<float, 4> UiSkinBox(HGrModel model) {
    const FrRect r = UiSkinBoxOf(model);
    return {r.x0, r.y0, r.x1, r.y1};
  }
  void PointAt(FrId f, Vec2 local) {
    // Frame 0 means no frame: the pointer goes to a point away from the controls, which ends a
    // hover.
    const Vec2 at = f ? FrMapPoint(f, local, 0) : Vec2{1100, 800};
    MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
  }
};

const std::vector<uint32_t> kUiDropFaces = {UI_ART_DROP_LIST_OPEN, UI_ART_DROP_LIST, UI_ART_DROP_LIST_DISABLED};

// The steps share one drop list and run in order, each from the state the last one left. The
// pointer is moved off before the disabled step, so that step says nothing about a hovered,
// disabled list. The open step has to come last, because the popup looked up after the loop is the
// one it opened.
TEST_F(UiCtlControlSkinTest, DropListFaceGlowTextAndPopup) {
  const FrId drop = FrCreate(host, 0, 0, UiCtlDropListProc, 0, u"Drop");
  FrSetRect(drop, {100, 400}, {200, 32});
  CtlDropListAddItem(drop, TextFromId(27), 1);
  CtlDropListAddItem(drop, TextFromId(28), 2);
  CtlSendMsg81(drop, 0);
  Frame();
  // Of the 200 width, 14 on the left and 36 on the right are kept free, which leaves 150 for the
  // text.
  EXPECT_EQ(MarginsOf(drop), (std::array<float, 4>{14, 9, 36, 11}));
  // Each step changes the state alone: the skin repaints on enable and hover.
  struct Step {
    const char* name;
    std::function<void()> act;
    uint32_t face;
    bool glow;
    uint32_t text;
  } steps[] = {
      {"enabled", [] {}, UI_ART_DROP_LIST, false, 0xFFFFFFFFu},
      {"hovered", [&] { PointAt(drop, {100, 16}); }, UI_ART_DROP_LIST, true, 0xFFFFFFFFu},
      {"left", [&] { PointAt(0, {}); }, UI_ART_DROP_LIST, false, 0xFFFFFFFFu},
      {"disabled", [&] { FrEnable(drop, 0); }, UI_ART_DROP_LIST_DISABLED, false, UI_CTL_TEXT_DISABLED},
      {"open", [&] { FrEnable(drop, 1), CtlDropListOpen(drop); }, UI_ART_DROP_LIST_OPEN, false, 0xFFFFFFFFu},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    // There is no FrInvalidate here, unlike in the button tests: a skin that failed to repaint on
    // a change would still show the old look.
    Frame();
    const std::vector<HGrModel> layer0 = LayerModels(drop, 0);
    ASSERT_EQ(layer0.size(), s.glow ? 2u : 1u);
    EXPECT_EQ(ArtShown(layer0[0], kUiDropFaces), s.face);
    if (s.glow) {
      EXPECT_TRUE(ShowsArt(layer0[1], UI_ART_BTN_GLOW));
      const FrRect face = UiSkinBoxOf(layer0[0]);
      // The glow lies 3 inside the face on each side; over a face of 200 by 32 it would be 194 by
      // 26.
      EXPECT_EQ(UiSkinBox(layer0[1]), (std::array<float, 4>{face.x0 + 3, face.y0 + 3, face.x1 - 3, face.y1 - 3}));
    }
    EXPECT_TRUE(HasTexel(drop, 6, s.text));
  }
  // The open list: the skin's procedure, face and margins, placed by its offsets.
  FrId popup = 0;
  // The popup is known by its handler, not by a child number. If none has it, popup stays 0 and
  // the assert below stops the test.
  for (FrId c : UiKitChildren(drop))
    if (FrHasHandler(c, UiCtlDropPopupProc)) popup = c;
  ASSERT_NE(popup, 0u);
  EXPECT_TRUE(FrHasHandler(popup, CtlListProc));
  const std::vector<HGrModel> face = LayerModels(popup, 0);
  ASSERT_FALSE(face.empty());
  EXPECT_TRUE(ShowsArt(face[0], UI_ART_DROP_POPUP));
  EXPECT_EQ(MarginsOf(popup), (std::array<float, 4>{4, 4, 4, 2}));
  Vec2 pos = {}, size = {};
  FrGetGeometry(popup, &pos, &size, nullptr, nullptr);
  // From the field's outer left edge (the left margin, 14, left of its client).
  EXPECT_EQ(pos.x, -14 + 4);
  // The full outer width less 4 at each end, which is 192.
  EXPECT_EQ(size.x, 200 - 4 - 4);
  FrDestroy(drop);
}

// The three rows are there to bring out the three text colours, and only the selected one gets a
// border. The border is checked against the rectangle the list itself asks for, so the test does
// not repeat the list's layout sums.
TEST_F(UiCtlControlSkinTest, ListSelectionBorderBarAndItemColours) {
  const CtlListSetup setup = {1, nullptr, nullptr};
  const FrId list = FrCreate(host, 0, 0, UiCtlListProc, uintptr_t(&setup), u"List");
  FrSetRect(list, {100, 300}, {300, 200});
  // Row 0 selectable, row 1 not, row 2 selected.
  for (uint32_t row = 0; row < 3; ++row) {
    // Cleared on each pass, so row 1's unselectable flag does not reach row 2.
    CtlListItem item = {};
    item.flags = CTL_LIST_ITEM_TEXT | CTL_LIST_ITEM_CELL_FLAGS;
    item.cellFlags = row == 1 ? CTL_LIST_CELL_UNSELECTABLE : 0;
    item.text = TextFromId(27 + row);
    FrSendMsg(list, CTL_LIST_INSERT, uintptr_t(&item), 0);
  }
  FrSendMsg(list, CTL_LIST_SELECT, 2, 0);
  // The selected row's rectangle as the list asks for it.
  FrRect selection = {};
  ScriptPassOn(4, list);
  // Listens to the list's background requests and keeps the rectangle of the one with word0 equal
  // to 1. It must pass the message on, or the skin below would never draw the border. The lambda
  // holds a reference to selection, so the list is destroyed before that variable goes out of
  // scope.
  Script(4, FR_MSG_DRAW_BACKGROUND, [&selection](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
    if (rec->word0 == 1) selection = rec->rect;
    return FrCallNextProc(msg, p1, p2);
  }, list);
  // Added before the first frame, so that no background request is missed.
  FrAddHandler(list, Proc(4), 0);
  for (int i = 0; i < 3; ++i) Frame();
  // If the request never came, the rectangle is still all zero and the border check below would
  // mean nothing.
  ASSERT_GT(selection.x1, selection.x0);
  const std::vector<HGrModel> border = LayerModels(list, 4);  // under the item texts
  ASSERT_EQ(border.size(), 1u);
  EXPECT_TRUE(ShowsArt(border[0], UI_ART_SELECT_BORDER_1)) << "selected, not highlighted";
  // Grown by (3, 1, 5, 1), and by 2 more all round by the border art.
  EXPECT_EQ(UiSkinBox(border[0]), (std::array<float, 4>{selection.x0 - 5, selection.y0 - 3, selection.x1 + 7,
                                                       selection.y1 + 3}));
  for (uint32_t colour : {UI_CTL_TEXT_NORMAL, UI_CTL_TEXT_DISABLED, UI_CTL_TEXT_HIGHLIGHTED})
    EXPECT_TRUE(HasTexel(list, 6, colour)) << std::hex << colour;
  CtlListMetrics m = {};
  FrSendMsg(list, CTL_LIST_METRICS, 0, uintptr_t(&m));
  // The skin names the bar's procedure in its answer; the check on child 0 below shows that the
  // list really used it.
  EXPECT_EQ(m.barProc, &UiCtlScrollProc);
  EXPECT_EQ((std::array<float, 6>{m.left, m.bottom, m.right, m.top, m.rowSpacing, m.columnSpacing}),
            (std::array<float, 6>{4, 2, 4, 2, 2, 2}));
  EXPECT_TRUE(FrHasHandler(FrGetChild(list, 0), UiCtlScrollProc)) << "the list's bar wears the skin";
  FrDestroy(list);
}

const std::vector<uint32_t> kUiPageArt = {UI_ART_PAGE_BODY, UI_ART_PAGE_TAB_SELECTED, UI_ART_PAGE_TAB};

// The skin's page and tab procedures are given out only while the tab row shows, so the test
// covers a control with two pages and then one that hides its lone tab.
TEST_F(UiCtlControlSkinTest, PagesAndTabsWearTheSkinWhileTheRowShows) {
  const FrId pages = FrCreate(host, 0, 0, UiCtlPageProc, 0, u"Pages");
  FrSetRect(pages, {100, 100}, {400, 300});
  const FrId first = CtlPageAddPage(pages, TextFromId(27), {0, 0, nullptr, 0});
  const FrId second = CtlPageAddPage(pages, TextFromId(28), {0, 1, nullptr, 0});
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(MarginsOf(pages), (std::array<float, 4>{0, 0, 0, 0}));
  // A tab's child code is the complement of its page's number: ~0 for the first page and ~1 for
  // the second.
  const FrId tabs[2] = {FrGetChild(pages, ~0), FrGetChild(pages, ~1)};
  struct Row {
    const char* name;
    FrId frame;
    uint32_t art;
    std::array<float, 4> margins;
  } rows[] = {
      {"page", first, UI_ART_PAGE_BODY, {8, 8, 8, 12}},
      {"selected tab", tabs[0], UI_ART_PAGE_TAB_SELECTED, {16, 4, 16, 12}},
      {"other tab", tabs[1], UI_ART_PAGE_TAB, {16, 2, 16, 14}},
  };
  // The two tabs differ by 2 in where the text sits, not in its room: 4 + 12 and 2 + 14 are both
  // 16.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // One model: a tab's own background is swallowed.
    const std::vector<HGrModel> layer0 = LayerModels(r.frame, 0);
    ASSERT_EQ(layer0.size(), 1u);
    EXPECT_EQ(ArtShown(layer0[0], kUiPageArt), r.art);
    EXPECT_EQ(MarginsOf(r.frame), r.margins);
  }
  EXPECT_TRUE(FrHasHandler(second, UiCtlPageBodyProc));
  EXPECT_TRUE(HasTexel(tabs[0], 6, 0xFFFFFFFFu));

  // The look as asked with a shown (0) and a hidden tab row.
  CtlPageLook look = {};
  FrSendMsg(pages, 78, 0, uintptr_t(&look));
  EXPECT_EQ(look.pageProc, &UiCtlPageBodyProc);
  EXPECT_EQ(look.tabProc, &UiCtlPageTabProc);
  EXPECT_EQ((std::array<float, 5>{look.x, look.gap, look.space, look.rowHeight, look.leastWidth}),
            (std::array<float, 5>{8, 0, -2, 26, 0}));
  // The record still holds the first answer, so the nulls and zeros below show that the skin
  // writes every one of these fields and does not just leave them alone.
  FrSendMsg(pages, 78, 1, uintptr_t(&look));
  EXPECT_EQ(look.pageProc, nullptr);
  EXPECT_EQ(look.tabProc, nullptr);
  EXPECT_EQ((std::array<float, 5>{look.x, look.gap, look.space, look.rowHeight, look.leastWidth}),
            (std::array<float, 5>{0, 0, 0, 0, 0}));
  FrDestroy(pages);

  // A control that hides a lone tab asks with 1: its page keeps the engine's look.
  const FrId lone = FrCreate(host, 0x2000, 0, UiCtlPageProc, 0, u"Lone");
  FrSetRect(lone, {100, 100}, {400, 300});
  const FrId page = CtlPageAddPage(lone, TextFromId(27), {0, 0, nullptr, 0});
  Frame();
  EXPECT_FALSE(FrHasHandler(page, UiCtlPageBodyProc));
  EXPECT_FALSE(FrHasHandler(FrGetChild(lone, ~0), UiCtlPageTabProc));
  FrDestroy(lone);
}

// At rest the forward arrow shows cell 0 and the back arrow cell 1; a press adds 2 to the pressed
// arrow alone. The presses hit the middle of an arrow 16 long, 8 from an end of the 200 long bar.
// Forward is at the low end of a vertical bar (y = 8) but at the high end of a horizontal one (x =
// 192).
TEST_F(UiCtlControlSkinTest, ScrollBarPartsByDirectionAndPress) {
  struct Row {
    const char* name;
    bool horizontal;
    Vec2 press;              // client point pressed, or (-1, -1) for none
    uint32_t forwardCell, backCell;
  } rows[] = {
      {"vertical", false, {-1, -1}, 0, 1},
      {"vertical, forward arrow pressed", false, {8, 8}, 2, 1},
      {"vertical, back arrow pressed", false, {8, 192}, 0, 3},
      {"horizontal", true, {-1, -1}, 0, 1},
      {"horizontal, forward arrow pressed", true, {192, 8}, 2, 1},
      {"horizontal, back arrow pressed", true, {8, 8}, 0, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const FrId bar = FrCreate(host, r.horizontal ? CTL_SCROLL_HORZ : 0, 0, UiCtlScrollProc, 0, u"Bar");
    FrSetRect(bar, {100, 100}, r.horizontal ? Vec2{200, 16} : Vec2{16, 200});
    CtlScrollRange range = {0, 100};
    FrSendMsg(bar, CTL_SCROLL_MSG_SET_RANGE, uintptr_t(&range), 0);
    FrSendMsg(bar, CTL_SCROLL_MSG_SET_PAGE, 10, 0);
    // Halfway along the range, so the thumb has room on both sides.
    FrSendMsg(bar, CTL_SCROLL_MSG_SET_POS, 50, 0);
    // The bar has to be placed before the point is mapped and the pointer can find it.
    Frame();
    if (r.press.x >= 0) {
      const Vec2 at = FrMapPoint(bar, r.press, 0);
      // The pointer is moved there first, so the bar is already under it when the press comes.
      MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
      MouseAt(EVT_MOUSE_DOWN, at.x, at.y, 1);
      Frame();
    }
    const uint32_t arrows = r.horizontal ? UI_ART_SCROLL_ARROWS_H : UI_ART_SCROLL_ARROWS_V;
    // Layer 4: the track, then the back and the forward arrow.
    const std::vector<HGrModel> layer4 = LayerModels(bar, 4);
    ASSERT_EQ(layer4.size(), 3u);
    EXPECT_TRUE(ShowsArt(layer4[0], r.horizontal ? UI_ART_SCROLL_TRACK_H : UI_ART_SCROLL_TRACK_V));
    EXPECT_TRUE(ShowsArt(layer4[1], arrows));
    EXPECT_TRUE(ShowsArt(layer4[2], arrows));
    EXPECT_EQ(CellShown(layer4[1], {16, 16}, {32, 32}), r.backCell);
    EXPECT_EQ(CellShown(layer4[2], {16, 16}, {32, 32}), r.forwardCell);
    const std::vector<HGrModel> layer5 = LayerModels(bar, 5);
    ASSERT_EQ(layer5.size(), 1u);
    EXPECT_TRUE(ShowsArt(layer5[0], r.horizontal ? UI_ART_SCROLL_THUMB_H : UI_ART_SCROLL_THUMB_V));
    CtlScrollMetrics m = {};
    // This record goes in the first parameter, while the list's metrics and the page look above
    // take theirs in the second.
    FrSendMsg(bar, CTL_SCROLL_MSG_METRICS, uintptr_t(&m), 0);
    EXPECT_EQ(m.thickness, 16);
    EXPECT_EQ(m.arrowLength, 16);
    // Releases the button away from the bar before the bar is destroyed, so the press does not
    // carry over into the next row.
    if (r.press.x >= 0) MouseAt(EVT_MOUSE_UP, 1100, 800, 0);
    FrDestroy(bar);
  }
}

}  // namespace
