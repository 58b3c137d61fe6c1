// The window placement handle: placing over its target and looking for a
// missing one, the parts under the mouse, dragging, nudging and saving, the
// press that restores the window, painting, and the events it follows.
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiTextLines.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kUiPlaceTestTarget = 4, kUiPlaceTestHandle = 30;
constexpr uint32_t kUiPlaceTestPref = 20;
// The target's procedure (scripted procedure 1): its preferred size is the test's.
constexpr uint32_t kUiPlaceTestTargetProc = 1;

// x, y, width, height in the parent.
using UiPlaceTestRect = std::array<float, 4>;

class UiCtlPlaceTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    prefs = std::make_unique<PrDefaultsScope>();
    parent = Create(host, 0);
    FrSetRect(parent, {0, 0}, {1200, 900});
  }
  void TearDown() override {
    if (FrIsValid(parent)) FrDestroy(parent);
    prefs.reset();
    UiKit::TearDown();
  }
  void AddTarget(UiPlaceTestRect r, uint32_t style = 0) {
    target = Create(parent, kUiPlaceTestTargetProc, 0, style, kUiPlaceTestTarget);
    SetRect(target, r);
    Frame();
  }
  void PreferTarget(float width, float height) {
    Script(kUiPlaceTestTargetProc, FR_MSG_PREFERRED_SIZE, Prefer(width, height));
  }
  void AddHandle() {
    const UiCtlPlaceRec rec = {kUiPlaceTestTarget, kUiPlaceTestPref};
    handle = FrCreate(parent, 0, kUiPlaceTestHandle, UiCtlPlaceProc, reinterpret_cast<uintptr_t>(&rec), u"Handle");
    Frame();
  }
  static void SetRect(FrId frame, UiPlaceTestRect r) { FrSetRect(frame, {r[0], r[1]}, {r[2], r[3]}); }
  static UiPlaceTestRect RectOf(FrId frame) {
    Vec2 pos = {}, size = {};
    FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, size.x, size.y};
  }
  // The part the handle answers for a point of its own (from its lower-left corner).
  uint32_t PartAt(float x, float y) {
    const FrRect at = {300, 200, 300 + RectOf(handle)[2], 200 + RectOf(handle)[3]};
    return FrHitOuter(FrStackFromId(handle), at, {at.x0 + x, at.y0 + y});
  }
  // The left button pressed and released at a point of the handle.
  void ClickAt(float x, float y, uint32_t flags = 0) {
    const UiPlaceTestRect h = RectOf(handle);
    MouseAt(EVT_MOUSE_DOWN, h[0] + x, h[1] + y, 1, flags);
    MouseAt(EVT_MOUSE_UP, h[0] + x, h[1] + y, 0);
    Frame();
  }
  static PrWindowPlacement Stored() {
    PrWindowPlacement rec = {};
    PrGetWindow(kUiPlaceTestPref, &rec);
    return rec;
  }

  std::unique_ptr<PrDefaultsScope> prefs;
  FrId parent = 0, target = 0, handle = 0;
};

TEST_F(UiCtlPlaceTest, CoversItsTargetOnceTheTargetHasASize) {
  AddTarget({100, 120, 0, 0});
  AddHandle();
  const UiPlaceTestRect before = RectOf(handle);
  Frame();
  EXPECT_EQ(RectOf(handle), before) << "no size: the handle keeps looking";
  SetRect(target, {100, 120, 240, 90});
  Frame();  // laid out
  Frame();  // the next tick finds it
  EXPECT_EQ(RectOf(handle), (UiPlaceTestRect{100, 120, 240, 90}));
  // Placed: ticks no longer move it after the target.
  SetRect(target, {150, 120, 240, 90});
  Frame();
  Frame();
  EXPECT_EQ(RectOf(handle), (UiPlaceTestRect{100, 120, 240, 90}));
}

TEST_F(UiCtlPlaceTest, ATargetThatAppearsLaterIsFound) {
  AddHandle();
  Frame();
  AddTarget({40, 50, 100, 60});
  Frame();
  EXPECT_EQ(RectOf(handle), (UiPlaceTestRect{40, 50, 100, 60}));
}

TEST_F(UiCtlPlaceTest, ItsWindowsPreferenceChangeMakesItFollowTheWindow) {
  AddTarget({100, 120, 240, 90});
  AddHandle();
  SetRect(target, {300, 320, 200, 80});
  Frame();
  PrWindowPlacement other = {PR_WINDOW_VISIBLE, 1, 2, 3, 4};
  PrSetWindow(kUiPlaceTestPref + 1, &other);
  Frame();
  EXPECT_EQ(RectOf(handle), (UiPlaceTestRect{100, 120, 240, 90})) << "another window's change";
  PrSetWindow(kUiPlaceTestPref, &other);
  Frame();
  Frame();
  EXPECT_EQ(RectOf(handle), (UiPlaceTestRect{300, 320, 200, 80}));
}

TEST_F(UiCtlPlaceTest, ShowsWithThePageAndGoesWhenItCloses) {
  AddTarget({100, 120, 240, 90});
  AddHandle();
  GameEvtSend<GameEvtUiCustomizeShown>(0);
  EXPECT_FALSE(FrIsVisible(handle));
  GameEvtSend<GameEvtUiCustomizeShown>(1);
  EXPECT_TRUE(FrIsVisible(handle));
  GameEvtSend<GameEvtUiCustomizeEnded>();
  Frame();
  EXPECT_FALSE(FrIsValid(handle));
  EXPECT_TRUE(FrIsValid(target));
}

TEST_F(UiCtlPlaceTest, HitTestAnswersTheFirstGripUnderThePoint) {
  struct Case {
    UiPlaceTestRect rect;
    float x, y;
    uint32_t part;
  };
  const Case cases[] = {
      // Each grip's point, on a handle of 100 x 60.
      {{100, 100, 100, 60}, 0, 60, 4},
      {{100, 100, 100, 60}, 100, 60, 5},
      {{100, 100, 100, 60}, 100, 0, 6},
      {{100, 100, 100, 60}, 0, 0, 7},
      {{100, 100, 100, 60}, 50, 60, 8},
      {{100, 100, 100, 60}, 100, 30, 9},
      {{100, 100, 100, 60}, 50, 0, 10},
      {{100, 100, 100, 60}, 0, 30, 11},
      // A grip's box: its low edges in, its high edges out.
      {{100, 100, 100, 60}, -4, 56, 4},
      {{100, 100, 100, 60}, 3.9f, 63.9f, 4},
      {{100, 100, 100, 60}, 104, 30, 0},
      {{100, 100, 100, 60}, 103.9f, 33.9f, 9},
      {{100, 100, 100, 60}, 4, 60, 0},
      // The inside, and beside it.
      {{100, 100, 100, 60}, 50, 30, 12},
      {{100, 100, 100, 60}, 4, 4, 12},
      {{100, 100, 100, 60}, -5, 30, 0},
      {{100, 100, 100, 60}, 50, 65, 0},
      // A small handle: the grips overlap and the first in order wins.
      {{100, 100, 10, 10}, 2, 8, 4},
      {{100, 100, 10, 10}, 6, 7, 5},
      {{100, 100, 10, 10}, 8, 2, 6},
      {{100, 100, 10, 10}, 1, 1, 7},
      {{100, 100, 10, 10}, 5, 8, 8},
      {{100, 100, 10, 10}, 5, 3, 10},
      {{100, 100, 10, 10}, 5, 5, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rect[2]) + " wide, point " + std::to_string(c.x) + ", " + std::to_string(c.y));
    if (!target) {
      AddTarget(c.rect);
      AddHandle();
    }
    SetRect(target, c.rect);
    SetRect(handle, c.rect);
    Frame();
    EXPECT_EQ(PartAt(c.x, c.y), c.part);
  }
}

TEST_F(UiCtlPlaceTest, DraggingMovesTheTargetByTheActivePart) {
  struct Case {
    const char* name;
    float pressX, pressY;            // in the handle of (100, 100, 200, 100)
    UiPlaceTestRect handleRect;      // where the drag takes the handle
    float preferW, preferH;          // the target's preferred size
    UiPlaceTestRect want;            // the target after it
  };
  const Case cases[] = {
      {"grip 4 keeps x1 and moves y0 with the handle", 0, 100, {80, 90, 220, 130}, 150, 80, {150, 90, 150, 80}},
      {"grip 6 moves x0 and keeps y1", 200, 0, {100, 70, 240, 130}, 150, 80, {100, 120, 150, 80}},
      {"grip 10 with no preferred size keeps the handle's", 100, 0, {100, 60, 200, 140}, 0, 0, {100, 60, 200, 140}},
      {"the inside moves both", 100, 50, {130, 120, 200, 100}, 200, 100, {130, 120, 200, 100}},
      {"grip 4 with no preferred width", 0, 100, {80, 90, 220, 130}, 0, 80, {80, 90, 220, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreferTarget(200, 100);
    if (!target) {
      AddTarget({100, 100, 200, 100});
      AddHandle();
    }
    SetRect(target, {100, 100, 200, 100});
    SetRect(handle, {100, 100, 200, 100});
    Frame();
    ClickAt(c.pressX, c.pressY);
    PreferTarget(c.preferW, c.preferH);
    SetRect(handle, c.handleRect);
    Frame();
    Frame();
    EXPECT_EQ(RectOf(target), c.want);
  }
}

// The player drags the inside with the mouse: the window follows, and where
// it lands is saved once the move ends.
TEST_F(UiCtlPlaceTest, AMouseDragMovesTheWindowAndSavesWhereItEnds) {
  PreferTarget(200, 100);
  AddTarget({100, 100, 200, 100});
  AddHandle();
  const PrWindowPlacement before = Stored();
  MouseAt(EVT_MOUSE_DOWN, 200, 150, 1);
  MouseAt(EVT_MOUSE_MOVE, 230, 170, 1);
  Frame();
  MouseAt(EVT_MOUSE_MOVE, 260, 190, 1);
  Frame();
  EXPECT_EQ(RectOf(target), (UiPlaceTestRect{160, 140, 200, 100}));
  EXPECT_EQ(Stored().left, before.left) << "saved when the move ends";
  MouseAt(EVT_MOUSE_UP, 260, 190, 0);
  Frame();
  Frame();
  EXPECT_EQ(RectOf(handle), (UiPlaceTestRect{160, 140, 200, 100}));
  const PrWindowPlacement rec = Stored();
  EXPECT_EQ(rec.flags & ~PR_WINDOW_VISIBLE, PR_WINDOW_ANCHOR_LEFT | PR_WINDOW_ANCHOR_TOP);
  EXPECT_EQ(rec.left, 160);
  EXPECT_EQ(rec.top, 140);
}

TEST_F(UiCtlPlaceTest, APressWithoutATargetDoesNothing) {
  AddHandle();
  SetRect(handle, {100, 100, 200, 100});
  Frame();
  ClickAt(100, 50);
  EXPECT_FALSE(FrHasFocus(handle));
}

TEST_F(UiCtlPlaceTest, DraggingIsIgnoredWhileTheTargetIsMissing) {
  AddTarget({100, 100, 200, 100});
  AddHandle();
  SetRect(target, {100, 100, 0, 0});
  Frame();
  PrWindowPlacement moved = {PR_WINDOW_VISIBLE, 1, 2, 3, 4};
  PrSetWindow(kUiPlaceTestPref, &moved);
  Frame();
  SetRect(handle, {150, 150, 200, 100});
  Frame();
  Frame();
  EXPECT_EQ(RectOf(target), (UiPlaceTestRect{100, 100, 0, 0}));
}

TEST_F(UiCtlPlaceTest, ArrowKeysNudgeByThePixelUnitAndSaveEachStep) {
  struct Nudge {
    uint32_t code;
    float dx, dy;  // in pixel units
  };
  const Nudge keys[] = {{OS_KEY_DOWN, 0, -1}, {OS_KEY_LEFT, -1, 0}, {OS_KEY_RIGHT, 1, 0}, {OS_KEY_UP, 0, 1}};
  // A screen of 800 x 600 pixels counts a pixel as 1.11 units.
  const std::array<uint32_t, 2> screens[] = {{1200, 900}, {800, 600}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen[0]);
    ScreenSize(screen[0], screen[1]);
    const float unit = FrGetPixelUnit();
    if (!target) {
      AddTarget({100, 100, 200, 100});
      AddHandle();
    }
    SetRect(target, {100, 100, 200, 100});
    Frame();
    FrSetFocus(handle);
    float x = 100, y = 100;
    for (const Nudge& k : keys) {
      SCOPED_TRACE(k.code);
      Key(EVT_KEY_DOWN, k.code);
      Key(EVT_KEY_UP, k.code);
      Frame();
      x += k.dx * unit, y += k.dy * unit;
      for (FrId f : {target, handle}) {
        const UiPlaceTestRect r = RectOf(f);
        EXPECT_NEAR(r[0], x, 1e-3f);
        EXPECT_NEAR(r[1], y, 1e-3f);
        EXPECT_NEAR(r[2], 200, 1e-3f);
      }
      // Near the lower-left corner: anchored left and low, kept at those offsets.
      const PrWindowPlacement rec = Stored();
      EXPECT_EQ(rec.flags & ~PR_WINDOW_VISIBLE, PR_WINDOW_ANCHOR_LEFT | PR_WINDOW_ANCHOR_TOP);
      EXPECT_NEAR(rec.left, x, 1e-3f);
      EXPECT_NEAR(rec.top, y, 1e-3f);
    }
  }
  EXPECT_NEAR(FrGetPixelUnit(), 1.0f / 0.9f, 1e-4f);
  ScreenSize(1200, 900);
}

TEST_F(UiCtlPlaceTest, DoubleClickInsideRestoresThePlacementReadAtCreation) {
  const PrWindowPlacement atCreation = {PR_WINDOW_VISIBLE | PR_WINDOW_ANCHOR_LEFT, 10, 20, 30, 40};
  PrSetWindow(kUiPlaceTestPref, &atCreation);
  AddTarget({100, 100, 200, 100});
  AddHandle();
  const PrWindowPlacement later = {PR_WINDOW_ANCHOR_TOP, 50, 60, 70, 80};
  struct Case {
    const char* name;
    float x, y;
    uint32_t flags;
    bool restores;
  };
  const Case cases[] = {
      {"a single click inside", 100, 50, 0, false},
      {"a double click on a grip", 0, 0, OS_INPUT_DOUBLE_CLICK, false},
      {"a double click inside", 100, 50, OS_INPUT_DOUBLE_CLICK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrSetWindow(kUiPlaceTestPref, &later);
    FrSetFocus(0);
    ClickAt(c.x, c.y, c.flags);
    EXPECT_TRUE(FrHasFocus(handle)) << "every press takes the focus";
    const PrWindowPlacement now = Stored();
    const PrWindowPlacement& want = c.restores ? atCreation : later;
    EXPECT_EQ(now.flags & ~PR_WINDOW_VISIBLE, want.flags & ~PR_WINDOW_VISIBLE);
    EXPECT_EQ(now.flags & PR_WINDOW_VISIBLE, 0u) << "the visibility stays as it was";
    EXPECT_EQ((std::array<float, 4>{now.left, now.bottom, now.right, now.top}),
              (std::array<float, 4>{want.left, want.bottom, want.right, want.top}));
  }
}

// One outline model of layer 0: its rectangle, colour and whether it is stippled.
struct UiPlaceTestOutline {
  FrRect rect;
  uint32_t colour;
  bool stippled;
};

TEST_F(UiCtlPlaceTest, PaintsOutlineHandleRectangleGripsAndTitle) {
  struct Case {
    const char* name;
    bool focus, hover;
    UiPlaceTestRect handleRect;  // the target stays at (100, 100, 200, 100)
    uint32_t colour;
    bool stipple;
  };
  const Case cases[] = {
      {"plain", false, false, {100, 100, 200, 100}, UI_PLACE_COLOUR, false},
      {"hovered", false, true, {100, 100, 200, 100}, UI_PLACE_HOVER_COLOUR, false},
      {"focused beats hovered", true, true, {100, 100, 200, 100}, UI_PLACE_FOCUS_COLOUR, false},
      {"8 units larger is not more than 8", false, false, {100, 100, 208, 100}, UI_PLACE_COLOUR, false},
      {"larger by more than 8 units", true, false, {100, 94, 206, 106}, UI_PLACE_FOCUS_COLOUR, true},
  };
  PreferTarget(200, 100);
  AddTarget({100, 100, 200, 100});
  FrSetTitle(target, TextFormatId(TextIdLiteral, 7, u"Map", 0));
  AddHandle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRect(handle, c.handleRect);
    FrSetFocus(c.focus ? handle : 0);
    Frame();
    const UiPlaceTestRect h = RectOf(handle);
    MouseAt(EVT_MOUSE_MOVE, c.hover ? h[0] + 100 : 1100, c.hover ? h[1] + 50 : 800, 0);
    FrInvalidate(handle);
    Frame();
    ASSERT_EQ(std::u16string(FrGetTitle(target)), u"Map");
    ASSERT_EQ(RectOf(target), (UiPlaceTestRect{100, 100, 200, 100}));
    std::vector<UiPlaceTestOutline> outlines;
    for (HGrModel m : LayerModels(handle, 0)) {
      const std::vector<FrKitVertex> v = ModelVertices(m);
      uint32_t w = 0, hgt = 0;
      const std::vector<uint32_t> texels = ModelTexels(m, &w, &hgt);
      ASSERT_EQ(v.size(), 8u);
      ASSERT_GE(texels.size(), 32u);
      outlines.push_back({{v[0].x, v[0].y, v[3].x, v[3].y}, texels[0], texels[4] == 0});
    }
    const size_t grips = c.focus ? 8 : 0;
    ASSERT_EQ(outlines.size(), 1 + (c.stipple ? 1 : 0) + grips);
    for (const UiPlaceTestOutline& o : outlines) EXPECT_EQ(o.colour, c.colour);
    // The target's rectangle in the handle's units, solid.
    EXPECT_FALSE(outlines[0].stippled);
    EXPECT_EQ((std::array<float, 4>{outlines[0].rect.x0, outlines[0].rect.y0, outlines[0].rect.x1, outlines[0].rect.y1}),
              (std::array<float, 4>{100 - h[0], 100 - h[1], 300 - h[0], 200 - h[1]}));
    if (c.stipple) {
      EXPECT_TRUE(outlines[1].stippled);
      EXPECT_EQ(outlines[1].rect.x1, h[2]);
      EXPECT_EQ(outlines[1].rect.y1, h[3]);
    }
    if (c.focus) {
      // Grip 4 first, at (x0, y1), solid.
      const UiPlaceTestOutline& grip = outlines[c.stipple ? 2 : 1];
      EXPECT_FALSE(grip.stippled);
      EXPECT_EQ((std::array<float, 4>{grip.rect.x0, grip.rect.y0, grip.rect.x1, grip.rect.y1}),
                (std::array<float, 4>{-4, h[3] - 4, 4, h[3] + 4}));
    }
    // The title, one unit right of and above the handle's top-left corner.
    const std::vector<HGrModel> title = LayerModels(handle, 3);
    ASSERT_FALSE(title.empty());
    float left = 1e9f, top = -1e9f;
    for (HGrModel m : title)
      for (const FrKitVertex& v : ModelVertices(m)) left = std::min(left, v.x), top = std::max(top, v.y);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(top, h[3] + 1);
  }
}

// A HUD icon's handle (16 x 16) is smaller than its title: the title shows
// whole on one line, ending at the handle's right, and inside the parent
// when the handle lies at its left edge.
TEST_F(UiCtlPlaceTest, ATitleWiderThanItsHandleShowsWhole) {
  for (const float x : {1000.0f, 2.0f}) {
    SCOPED_TRACE(x);
    AddTarget({x, 860, 16, 16});
    FrSetTitle(target, TextFormatId(TextIdLiteral, 7, u"Download status", 0));
    AddHandle();
    Frame();
    UiTextLines lines;
    Frame();
    std::vector<std::u16string> shown;
    float left = 1e9f, right = -1e9f;
    for (const UiTextLines::Line& line : lines.Shown())
      if (line.frame == handle) {
        shown.push_back(line.text);
        left = std::min(left, line.box.x0), right = std::max(right, line.box.x1);
      }
    // One whole line (the handle's own rectangle would break it after "Do"),
    // drawn past that rectangle, which the parent's clip allows.
    EXPECT_EQ(shown, std::vector<std::u16string>{u"Download status"});
    // The fitting check sees it as drawn: whole, inside the parent.
    EXPECT_EQ(lines.Unfitted(), std::vector<std::string>{});
    const Vec2 corner = FrMapPoint(parent, {0, 0}, 0);
    EXPECT_GE(left, corner.x);
    if (x > 500) EXPECT_LE(right, corner.x + x + 16 + 1 + 1);
    FrDestroy(handle);
    FrDestroy(target);
  }
}

TEST_F(UiCtlPlaceTest, NoTitleNoText) {
  AddTarget({100, 100, 200, 100});
  AddHandle();
  FrInvalidate(handle);
  Frame();
  EXPECT_EQ(LayerModels(handle, 0).size(), 1u);
  EXPECT_TRUE(LayerModels(handle, 3).empty());
}

}  // namespace
