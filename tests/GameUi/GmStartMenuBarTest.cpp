// The start menu's frames: the bar opening its pop-up towards the middle of
// the screen, the list in menu order, highlighting by a drag from the bar,
// picks, entries dragged out onto the screen, and an entry's layout.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Hud/GmStartMenuApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "support/gameui/GmStartMenuStub.h"
#include "support/gameui/GmUiKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr GmStartMenuState kSmBarField{0, 0, 0, 1, 0, 0, 0, 0, 0};

// Messages 70 and 71 a spied frame gets: "<child id>:<message>=<value>", the
// value a point "x,y" for the pop-up's.
std::vector<std::string>& SmSpied() {
  static std::vector<std::string> lines;
  return lines;
}
uint32_t SmSpyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 70 || msg->message == 71) {
    const int32_t id = FrGetChildId(msg->frameId);
    std::string value = std::to_string(p1);
    if (id == GM_SM_BAR_CHILD_POPUP && p1) {
      const auto* at = reinterpret_cast<const Vec2*>(p1);
      value = std::to_string(int(at->x)) + "," + std::to_string(int(at->y));
    }
    SmSpied().push_back(std::to_string(id) + ":" + std::to_string(msg->message) + "=" + value);
  }
  return FrCallNextProc(msg, p1, p2);
}

// The view's notifications from the bar, read while they are sent:
// "10:<entry>" for a pick, "9:<entry>@x,y" for a drop.
std::vector<std::string>& SmBarNotes() {
  static std::vector<std::string> lines;
  return lines;
}
uint32_t SmViewSpyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
  if (msg->message == FR_MSG_CHILD_NOTIFY && rec && rec->childId == int32_t(GM_CHILD_START_MENU_BAR)) {
    if (rec->code == GM_SM_NOTIFY_BAR_PICK) SmBarNotes().push_back("10:" + std::to_string(rec->p1));
    if (rec->code == GM_SM_NOTIFY_BAR_DROP) {
      const auto* drop = reinterpret_cast<const GmStartMenuDropRec*>(rec->p1);
      char line[64];
      std::snprintf(line, sizeof line, "9:%u@%g,%g", drop->entry, double(drop->point.x), double(drop->point.y));
      SmBarNotes().push_back(line);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

class GmStartMenuBarTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    peers.state = kSmBarField;
    Frame();
    bar = view().Open(int32_t(GM_CHILD_START_MENU_BAR), GmStartMenuBarProcOwn, 0, 32);
    ASSERT_NE(bar, 0u);
    FrAddHandler(view().frame(), SmViewSpyProc, 0);
    PlaceBar({10, 10});
  }
  void TearDown() override {
    SmSpied().clear();
    SmBarNotes().clear();
    GmUiKit::TearDown();
  }
  // Pressed at `from`, moved there in steps, let go: a drag as a hand makes it.
  void DragTo(Vec2 from, Vec2 to) {
    input().Press(FrButtonLeft, from);
    for (int i = 1; i <= 4; ++i)
      input().Move(Vec2{from.x + (to.x - from.x) * float(i) / 4, from.y + (to.y - from.y) * float(i) / 4});
    input().Release(FrButtonLeft, to);
  }
  void PlaceBar(Vec2 at) {
    FrSetRect(bar, at, Vec2{GM_SM_BAR_WIDTH, GM_SM_BAR_HEIGHT});
    Frame();
  }
  FrId Popup() const { return FrGetChild(bar, GM_SM_BAR_CHILD_POPUP); }
  FrId Open() {
    if (!Popup()) FrSendMsg(bar, GM_SM_BAR_MSG_TOGGLE, 0, 0);
    Frame();
    return Popup();
  }
  // The pop-up's children in creation order: entries by number, separators "-<id>".
  std::string Children() const {
    std::string out;
    for (FrId c = FrGetRelative(Popup(), 1, 0); c; c = FrGetRelative(Popup(), 5, c)) {
      const int32_t id = FrGetChildId(c);
      out += std::string(out.empty() ? "" : " ") + (id >= GM_SM_POPUP_SEPARATOR_FIRST ? "-" : "") + std::to_string(id);
    }
    return out;
  }
  // A point in the middle of a pop-up child, in root coordinates.
  Vec2 Middle(int32_t child) const {
    const FrId c = FrGetChild(Popup(), child);
    Vec2 size{0, 0};
    FrGetGeometry(c, nullptr, &size, nullptr, nullptr);
    return FrMapPoint(c, Vec2{size.x / 2, size.y / 2}, 0);
  }
  Vec2 InPopup(Vec2 root) const { return FrMapPoint(0, root, Popup()); }
  static std::vector<std::string> BarNotes() { return std::move(SmBarNotes()); }

  GmStartMenuStub peers;
  FrId bar = 0;
};

TEST_F(GmStartMenuBarTest, ListHoldsTheShownEntriesInMenuOrder) {
  struct Case {
    const char* what;
    uint32_t flag4;
    const char* children;
  };
  const Case cases[] = {
      {"field", 0, "3 12 6 -17 16 13 5 4 -18 10 9 8 -19 15 2 0 7 1"},
      // Observing: 11 in place of 10; the separators stay.
      {"observing", 1, "3 12 6 -17 16 13 5 4 -18 11 9 8 -19 15 2 0 7 1"},
  };
  for (const Case& c : cases) {
    peers.state.flag4 = c.flag4;
    ASSERT_NE(Open(), 0u) << c.what;
    EXPECT_EQ(Children(), c.children) << c.what;
    EXPECT_EQ(CtlGetMsg72(bar), 1u) << "the bar shows checked while open";
    GmStartMenuToggle(bar);  // as key action 303 closes it
    EXPECT_EQ(Popup(), 0u) << c.what;
    EXPECT_EQ(CtlGetMsg72(bar), 0u);
  }
  // The bar may go while its list is open (the view leaving the map).
  ASSERT_NE(Open(), 0u);
  FrDestroy(bar);
  Frame();
  EXPECT_FALSE(FrExists(bar));
  bar = 0;
}

TEST_F(GmStartMenuBarTest, PopupOpensTowardsTheMiddleOverlappingTheBar) {
  struct Case {
    const char* where;
    Vec2 bar;
    // The pop-up's lower-left corner less the bar's, by its size (w, h):
    // x = 0 or bar width - w; y = bar height - 15 or 15 - h.
    bool alignRight, below;
    const char* margins;  // left, bottom, right, top
  };
  const Case cases[] = {
      {"lower left", {10, 10}, false, false, "4,24,10,10"},
      {"lower right", {930, 10}, true, false, "10,24,4,10"},
      {"upper left", {10, 737}, false, true, "4,10,10,24"},
      {"upper right", {930, 737}, true, true, "10,10,4,24"},
  };
  for (const Case& c : cases) {
    PlaceBar(c.bar);
    const FrId popup = Open();
    ASSERT_NE(popup, 0u) << c.where;
    Vec2 size{0, 0};
    FrGetGeometry(popup, nullptr, &size, nullptr, nullptr);
    EXPECT_GE(size.x, GM_SM_POPUP_MIN_WIDTH) << c.where;
    const Vec2 at = FrMapPoint(popup, Vec2{0, 0}, 0);
    const FrRect m = FrGetMargins(popup);
    // The client origin lies inside the margins: the outer corner is less them.
    const Vec2 outer{at.x - m.x0, at.y - m.y0};
    const float wantX = c.alignRight ? c.bar.x + GM_SM_BAR_WIDTH - size.x : c.bar.x;
    const float wantY = c.below ? c.bar.y + 15 - size.y : c.bar.y + GM_SM_BAR_HEIGHT - 15;
    EXPECT_FLOAT_EQ(outer.x, wantX) << c.where;
    EXPECT_FLOAT_EQ(outer.y, wantY) << c.where;
    char margins[64];
    std::snprintf(margins, sizeof margins, "%g,%g,%g,%g", double(m.x0), double(m.y0), double(m.x1), double(m.y1));
    EXPECT_STREQ(margins, c.margins) << c.where;
    FrSendMsg(bar, GM_SM_BAR_MSG_TOGGLE, 0, 0);
  }
}

TEST_F(GmStartMenuBarTest, DraggingFromTheBarHighlightsPastFourUnitsAndPicksOnRelease) {
  const Vec2 press{30, 20};
  input().Press(FrButtonLeft, press);
  ASSERT_NE(Popup(), 0u) << "a press opens the list";
  Frame();
  FrAddHandler(Popup(), SmSpyProc, 0);
  input().Move(Vec2{press.x + 3, press.y});
  EXPECT_TRUE(SmSpied().empty()) << "3 units are no drag yet";
  input().Move(Vec2{press.x, press.y + 4});
  ASSERT_EQ(SmSpied().size(), 1u) << "exactly 4 units are";
  EXPECT_EQ(SmSpied()[0].substr(0, 5), "0:71=");
  SmSpied().clear();
  // Onto entry 6: it lights; released there it is picked.
  for (const int32_t e : {6, 12}) FrAddHandler(FrGetChild(Popup(), e), SmSpyProc, 0);
  const Vec2 six = Middle(6);
  input().Move(six);
  const Vec2 twelve = Middle(12);
  input().Move(twelve);
  EXPECT_EQ(SmSpied(), (std::vector<std::string>{"0:71=" + std::to_string(int(InPopup(six).x)) + "," +
                                                   std::to_string(int(InPopup(six).y)),
                                               "6:70=1", "0:71=" + std::to_string(int(InPopup(twelve).x)) + "," +
                                                             std::to_string(int(InPopup(twelve).y)),
                                               "6:70=0", "12:70=1"}));
  input().Release(FrButtonLeft, twelve);
  EXPECT_EQ(BarNotes(), (std::vector<std::string>{"10:12"}));
  EXPECT_EQ(Popup(), 0u) << "a pick closes the list";
  EXPECT_EQ(CtlGetMsg72(bar), 0u);
}

TEST_F(GmStartMenuBarTest, PicksOnlyOverAnEnabledEntry) {
  struct Case {
    const char* what;
    int32_t child;  // under the point; -1 outside the list
    uint32_t flag4;
    std::vector<std::string> notes;
    bool stays;
  };
  const Case cases[] = {
      {"a separator", GM_SM_POPUP_SEPARATOR_FIRST, 0, {}, true},
      {"outside every entry", -1, 0, {}, true},
      {"entry 15 while observing (disabled)", 15, 1, {}, true},
      {"entry 15", 15, 0, {"10:15"}, false},
  };
  for (const Case& c : cases) {
    peers.state.flag4 = c.flag4;
    ASSERT_NE(Open(), 0u);
    const Vec2 at = c.child < 0 ? Vec2{-50, -50} : InPopup(Middle(c.child));
    FrSendMsg(Popup(), GM_SM_POPUP_MSG_PICK, reinterpret_cast<uintptr_t>(&at), 0);
    EXPECT_EQ(BarNotes(), c.notes) << c.what;
    EXPECT_EQ(Popup() != 0, c.stays) << c.what;
    if (Popup()) FrSendMsg(bar, GM_SM_BAR_MSG_TOGGLE, 0, 0);
  }
}

TEST_F(GmStartMenuBarTest, AClickOnAnEntryPicksIt) {
  ASSERT_NE(Open(), 0u);
  input().Click(FrButtonLeft, Middle(9));
  EXPECT_EQ(BarNotes(), (std::vector<std::string>{"10:9"}));
  EXPECT_EQ(Popup(), 0u);
}

TEST_F(GmStartMenuBarTest, EntryColoursAndKeyNames) {
  peers.state.flag4 = 1;  // 15 shown but disabled
  peers.keys[228] = 40;   // entry 6
  peers.keys[142] = 41;   // entry 15
  ASSERT_NE(Open(), 0u);
  struct Case {
    int32_t entry;
    uint32_t name, key;  // colours; key 0: no key child
  };
  for (const Case c : {Case{6, GM_SM_COLOR_ENABLED, 1}, Case{15, GM_SM_COLOR_DISABLED, GM_SM_COLOR_DISABLED},
                       Case{9, GM_SM_COLOR_ENABLED, 0}}) {
    const FrId entry = FrGetChild(Popup(), c.entry);
    ASSERT_NE(entry, 0u) << c.entry;
    EXPECT_EQ(CtlGetMsg71(FrGetChild(entry, GM_SM_ENTRY_NAME)), c.name) << c.entry;
    const FrId key = FrGetChild(entry, GM_SM_ENTRY_KEY);
    EXPECT_EQ(key != 0, c.key != 0) << c.entry;
    if (key && c.key != 1) EXPECT_EQ(CtlGetMsg71(key), c.key) << c.entry;
  }
}

// A drop target under the list that records the drags crossing it: "kind:payload".
std::vector<std::string>& SmDrags() {
  static std::vector<std::string> lines;
  return lines;
}
uint32_t SmDropTargetProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_DRAG_OVER) {
    const auto* drag = reinterpret_cast<const FrDragMsgRec*>(p1);
    const uint32_t payload = drag->payload ? *static_cast<const uint32_t*>(drag->payload) : 0;
    const std::string line = std::to_string(drag->kind) + ":" + std::to_string(payload);
    if (SmDrags().empty() || SmDrags().back() != line) SmDrags().push_back(line);
  }
  return FrCallNextProc(msg, p1, p2);
}

TEST_F(GmStartMenuBarTest, AnEntryDraggedOutBecomesADropForTheView) {
  const FrId target = view().Open(3, SmDropTargetProc, 0, FR_STYLE_FILL);
  FrSetMouseMask(target, FrMaskDrop, 0);
  ASSERT_NE(Open(), 0u);
  const Vec2 from = Middle(6), to{600, 500};
  DragTo(from, to);
  EXPECT_EQ(SmDrags(), (std::vector<std::string>{"9:6"})) << "drag kind 9 carrying the entry";
  SmDrags().clear();
  // The picture's top-left corner: 12 left of and 12 above the cursor, in the view's units.
  EXPECT_EQ(BarNotes(), (std::vector<std::string>{"9:6@588,512"}));
  EXPECT_EQ(Popup(), 0u) << "a drop closes the list";

  // Let go over the list itself: no drop.
  ASSERT_NE(Open(), 0u);
  DragTo(Middle(6), Middle(9));
  EXPECT_EQ(BarNotes(), (std::vector<std::string>{}));
  SmDrags().clear();
}

TEST(GmStartMenuEntryShape, LayoutAndPreferredWidthByKeyWidth) {
  struct Case {
    const char* what;
    bool hasKey;
    float key;
    float keyX0;   // in an entry 200 wide
    float width;   // preferred, for a name 100 wide
  };
  const Case cases[] = {
      {"no key", false, 0, 0, 24 + 100 + 4 + 30},
      {"narrow key centred 13 from the right", true, 20, 200 - 13 - 10, 24 + 100 + 4 + 30},
      {"key of 26 still centred", true, 26, 200 - 13 - 13, 24 + 100 + 4 + 30},
      {"wide key 4 from the right", true, 40, 200 - 4 - 40, 24 + 100 + 4 + 40 + 8},
  };
  for (const Case& c : cases) {
    const GmStartMenuEntryLayout l = GmStartMenuEntryLayoutOf(200, 30, 100, c.key, c.hasKey);
    EXPECT_FLOAT_EQ(l.icon.x0, 0) << c.what;
    EXPECT_FLOAT_EQ(l.icon.x1 - l.icon.x0, 21) << c.what;
    EXPECT_FLOAT_EQ(l.icon.y0, 4.5f) << c.what << ": centred";
    EXPECT_FLOAT_EQ(l.name.x0, 28) << c.what;
    EXPECT_FLOAT_EQ(l.name.y1 - l.name.y0, 24) << c.what;
    if (c.hasKey) {
      EXPECT_FLOAT_EQ(l.key.x0, c.keyX0) << c.what;
      EXPECT_FLOAT_EQ(l.key.x1 - l.key.x0, c.key) << c.what;
    }
    EXPECT_FLOAT_EQ(GmStartMenuEntryWidth(100, c.key, c.hasKey), c.width) << c.what;
  }
}

TEST(GmStartMenuBarShape, ArtAndLabelMirrorInTheRightHalf) {
  const FrRect left = GmStartMenuBarArtRect(84, 21, false);
  EXPECT_FLOAT_EQ(left.x0, 0);
  EXPECT_FLOAT_EQ(left.x1, 128);
  EXPECT_FLOAT_EQ(left.y0, -3);
  EXPECT_FLOAT_EQ(left.y1, 24) << "21 of the 27 rows over the bar";
  const FrRect right = GmStartMenuBarArtRect(84, 42, true);
  EXPECT_FLOAT_EQ(right.x0, 84) << "mirrored: right-aligned, x0 > x1";
  EXPECT_FLOAT_EQ(right.x1, 84 - 256);
  EXPECT_FLOAT_EQ(right.y0, -6);
  // Label margins: the smaller of 22 and (width - 9 - label) towards the near edge, 9 away from it.
  struct Case {
    float label;
    bool rightHalf;
    float left, right;
  };
  for (const Case c : {Case{30, false, 22, 9}, Case{60, false, 15, 9}, Case{30, true, 9, 22}, Case{60, true, 9, 15}}) {
    const Vec2 m = GmStartMenuBarLabelMargins(84, c.label, c.rightHalf);
    EXPECT_FLOAT_EQ(m.x, c.left) << c.label << " " << c.rightHalf;
    EXPECT_FLOAT_EQ(m.y, c.right) << c.label << " " << c.rightHalf;
  }
}

}  // namespace
