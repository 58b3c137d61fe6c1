// The layout helper: trees of columns, rows, frames and spacers placed in a
// 400 x 300 frame and read back from the framework, measured sizes, and the
// checks that stop a tree built wrong.
#include "Engine/Controls/CtlApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// NONE is accepted for the outermost group. Frames, spacers and inner groups that use it are
// fatal, as the last test shows.
constexpr uint32_t L = CTL_ALIGN_LEFT, R = CTL_ALIGN_RIGHT, HF = CTL_ALIGN_HFILL, NONE = CTL_ALIGN_NONE;
constexpr uint32_t T = CTL_ALIGN_TOP, B = CTL_ALIGN_BOTTOM, VF = CTL_ALIGN_VFILL;

// Rectangles compared as (x0, y0, x1, y1).
using Box = std::vector<float>;
// As vectors the four edges compare in one go, and a failure prints them all.
Box BoxOf(const FrRect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

class CtlLayoutTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(1024, 768);
    // Children 1 to 4 prefer 50 x 20, 60 x 25, 70 x 30 and 80 x 35; child 5 the room it is offered.
    Script(1, FR_MSG_PREFERRED_SIZE, [](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      auto* rec = reinterpret_cast<FrPreferredSizeRec*>(p1);
      // One procedure serves all five children, so the child id decides the answer. Child 5 echoes
      // its offer, which lets a test see the room the layout passed down.
      int32_t id = FrGetChildId(msg->frameId);
      *rec->answer = id == 5 ? Vec2{rec->availWidth, rec->availHeight} : Vec2{40.0f + 10 * id, 15.0f + 5 * id};
      return 0u;
    });
  }
  // Builds a new parent and children and binds the layout to that parent. A test that destroys the
  // parent has to call this again before it places anything else.
  void MakeScene() {
    parent = Create(0, 0);
    FrSetRect(parent, {100, 100}, {400, 300});
    // The child id doubles as the index into kid, so kid[0] stays 0.
    for (int32_t id = 1; id <= 5; ++id) kid[id] = Create(parent, 1, 0, 0, id);
    Frame();
    CtlLayoutSetFrame(&layout, parent);
  }
  // The child's rectangle in its parent's client area.
  static FrRect RectOf(FrId f) {
    // The position is relative to the parent, so the parent's own offset of (100, 100) does not
    // show in the expected rectangles.
    Vec2 pos = {}, size = {};
    FrGetGeometry(f, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }

  FrId parent = 0;
  FrId kid[6] = {};
  // Shared by the cases of a test, so a finished tree must be cleared before the next one is
  // built.
  Ui::CWindowLayout layout;
};

// In the expected rectangles y grows upwards: a 20-high child at the top of the 300-high frame
// spans 280 to 300.
TEST_F(CtlLayoutTest, TreesPlaceTheirChildren) {
  using Build = std::function<void(CLayout*, FrId* kid)>;
  struct Case {
    const char* what;
    Build build;
    std::map<int, FrRect> expected;  // child id -> rectangle
  };
  // Returns the node so that a case can go on to set a size rule or keep the place of a hidden
  // child.
  auto frame = [](CLayout* l, int32_t id, uint32_t h, uint32_t v, int consume, float left = 0, float right = 0) {
    CSizeNode* n = CtlLayoutAddFrame(l, id, h, v, consume);
    n->SetMargins(left, 0, right, 0);
    return n;
  };
  const Case cases[] = {
      {"consuming frames in a row: the second after the first plus both margins",
       [&](CLayout* l, FrId*) {
         // Child 1 spans 5 to 55. Its right margin of 7 and the next left margin of 5 put child 2
         // at 55 + 7 + 5 = 67.
         CtlLayoutBeginRow(l, NONE, NONE, 0);
         frame(l, 1, L, T, 1, 5, 7), frame(l, 2, L, T, 1, 5, 7);
         CtlLayoutEndGroup(l);
       },
       {{1, {5, 280, 55, 300}}, {2, {67, 275, 127, 300}}}},
      {"without the consume bit both start at the left edge",
       [&](CLayout* l, FrId*) {
         CtlLayoutBeginRow(l, NONE, NONE, 0);
         frame(l, 1, L, T, 0, 5, 7), frame(l, 2, L, T, 0, 5, 7);
         CtlLayoutEndGroup(l);
       },
       {{1, {5, 280, 55, 300}}, {2, {5, 275, 65, 300}}}},
      {"right-aligned consuming frames take from the right",
       [&](CLayout* l, FrId*) {
         // Child 1 ends at 400 - 7 = 393 and starts at 343. Child 2 then ends at 343 - 5 - 7 = 331
         // and starts at 271.
         CtlLayoutBeginRow(l, NONE, NONE, 0);
         frame(l, 1, R, B, 1, 5, 7), frame(l, 2, R, B, 1, 5, 7);
         CtlLayoutEndGroup(l);
       },
       {{1, {343, 0, 393, 20}}, {2, {271, 0, 331, 25}}}},
      {"a spacer in a row takes width only",
       [&](CLayout* l, FrId*) {
         CtlLayoutBeginRow(l, NONE, NONE, 0);
         frame(l, 1, L, T, 1);
         CtlLayoutAddSpace(l, 30, L, T);
         frame(l, 2, L, T, 1);
         CtlLayoutEndGroup(l);
       },
       {{1, {0, 280, 50, 300}}, {2, {80, 275, 140, 300}}}},
      {"a spacer in a column takes height only",
       [&](CLayout* l, FrId*) {
         // From the top: 300 - 20 = 280 for child 1, 250 after the spacer, and 225 for the bottom
         // of child 2. The left edge stays at 0.
         CtlLayoutBeginColumn(l, NONE, NONE, 0);
         frame(l, 1, L, T, 1);
         CtlLayoutAddSpace(l, 30, L, T);
         frame(l, 2, L, T, 1);
         CtlLayoutEndGroup(l);
       },
       {{1, {0, 280, 50, 300}}, {2, {0, 225, 60, 250}}}},
      {"an exact group takes its own height whatever its members measure",
       [&](CLayout* l, FrId*) {
         CtlLayoutBeginColumn(l, NONE, NONE, 0);
         // The members are at most 35 high, yet the group uses up 40, so child 1 below it starts
         // at 260 and not at 265.
         CtlLayoutBeginRow(l, L, T, 1)->SetSize(160, 40, CTL_SIZE_EXACT);
         frame(l, 3, L, T, 1), frame(l, 4, L, T, 1);
         CtlLayoutEndGroup(l);
         frame(l, 1, L, T, 1);
         CtlLayoutEndGroup(l);
       },
       {{3, {0, 270, 70, 300}}, {4, {70, 265, 150, 300}}, {1, {0, 240, 50, 260}}}},
      {"a first group without alignment fills the rectangle",
       [&](CLayout* l, FrId*) {
         CtlLayoutBeginColumn(l, NONE, NONE, 0);
         frame(l, 1, HF, T, 1);
         CtlLayoutEndGroup(l);
       },
       {{1, {0, 280, 400, 300}}}},
      {"an aligned first group is as wide as its members",
       [&](CLayout* l, FrId*) {
         // The same fill member as in the case before, but an aligned group shrinks to its
         // members, so the child gets its preferred 50 and not 400.
         CtlLayoutBeginColumn(l, L, T, 0);
         frame(l, 1, HF, T, 1);
         CtlLayoutEndGroup(l);
       },
       {{1, {0, 280, 50, 300}}}},
      {"a centred group is centred on both axes",
       [&](CLayout* l, FrId*) {
         // The group measures 60 x 45 (widest member, summed heights). It starts at x = (400 - 60)
         // / 2 = 170 and its top is at 150 + 22.5 = 172.5.
         CtlLayoutBeginColumn(l, CTL_ALIGN_HCENTRE, CTL_ALIGN_VCENTRE, 1);
         frame(l, 1, L, T, 1), frame(l, 2, L, T, 1);
         CtlLayoutEndGroup(l);
       },
       {{1, {170, 152.5f, 220, 172.5f}}, {2, {170, 127.5f, 230, 152.5f}}}},
      {"a hidden child takes no space",
       [&](CLayout* l, FrId* k) {
         FrShow(k[1], 0);
         CtlLayoutBeginRow(l, NONE, NONE, 0);
         frame(l, 1, L, T, 1), frame(l, 2, L, T, 1);
         CtlLayoutEndGroup(l);
       },
       {{2, {0, 275, 60, 300}}}},
      {"a hidden child that keeps its place takes its space",
       [&](CLayout* l, FrId* k) {
         FrShow(k[1], 0);
         CtlLayoutBeginRow(l, NONE, NONE, 0);
         // The kept place moves child 2 to 50, while in the case before it starts at 0. Child 1 is
         // hidden, so its rectangle is not checked.
         frame(l, 1, L, T, 1)->KeepPlace(1);
         frame(l, 2, L, T, 1);
         CtlLayoutEndGroup(l);
       },
       {{2, {50, 275, 110, 300}}}},
      {"a missing child takes no space",
       [&](CLayout* l, FrId*) {
         CtlLayoutBeginRow(l, NONE, NONE, 0);
         // No child has id 99. The node is skipped without an assertion, and child 2 starts at the
         // left edge.
         frame(l, 99, L, T, 1), frame(l, 2, L, T, 1);
         CtlLayoutEndGroup(l);
       },
       {{2, {0, 275, 60, 300}}}},
      {"a fill member takes all the width still left",
       [&](CLayout* l, FrId*) {
         CtlLayoutBeginRow(l, NONE, NONE, 0);
         frame(l, 1, L, T, 1), frame(l, 2, HF, VF, 1);
         CtlLayoutEndGroup(l);
       },
       {{1, {0, 280, 50, 300}}, {2, {50, 0, 400, 300}}}},
      {"size rules reach the placement: exact, at least, at most",
       [&](CLayout* l, FrId*) {
         CtlLayoutBeginColumn(l, NONE, NONE, 0);
         frame(l, 1, L, T, 1)->SetSize(90, 10, CTL_SIZE_EXACT);
         frame(l, 2, L, T, 1)->SetSize(100, 40, CTL_SIZE_AT_LEAST);
         // The width is cut from 70 to 30. A limit of 0 means no limit, so the height stays at the
         // preferred 30.
         frame(l, 3, L, T, 1)->SetSize(30, 0, CTL_SIZE_AT_MOST);
         CtlLayoutEndGroup(l);
       },
       {{1, {0, 290, 90, 300}}, {2, {0, 250, 100, 290}}, {3, {0, 220, 30, 250}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new scene for each case, so that a child hidden by one case is visible again in the next.
    MakeScene();
    k.build(&layout, kid);
    FrRect all = {0, 0, 400, 300};
    CtlLayoutApply(&layout, &all);
    Frame();
    for (const auto& [id, rect] : k.expected) EXPECT_EQ(BoxOf(RectOf(kid[id])), BoxOf(rect)) << "child " << id;
    // Without this the next case would add its nodes to the old tree.
    CtlLayoutClear(&layout);
    FrDestroy(parent);
  }
}

TEST_F(CtlLayoutTest, MeasureReportsWhatTheTreeNeeds) {
  MakeScene();
  // Empty: 0 x 0, and applying places nothing, bound or not.
  EXPECT_EQ(CtlLayoutMeasure(&layout, {400, 300}).x, 0);
  // An empty layout is accepted even without a frame. As soon as it holds a tree, measuring
  // without a frame is fatal.
  Ui::CWindowLayout unbound;
  FrRect all = {0, 0, 400, 300};
  CtlLayoutApply(&unbound, &all);
  // A maximum of 0 does not turn into the unlimited size here, as there is no member to take it
  // up.
  EXPECT_EQ(CtlLayoutMeasure(&unbound, {0, 0}).y, 0);

  struct Case {
    const char* what;
    std::function<void(CLayout*)> build;
    Vec2 maximum, expected;
  };
  const Case cases[] = {
      {"a row adds consuming widths with margins, the tallest height",
       [](CLayout* l) {
         // Width: 5 + 50 + 7 for child 1 and 60 for child 2 make 122. Height: child 1 needs 23
         // with its margins, but child 3 sets it to 30 although it adds no width.
         CtlLayoutBeginRow(l, NONE, NONE, 0);
         CtlLayoutAddFrame(l, 1, L, T, 1)->SetMargins(5, 1, 7, 2);
         CtlLayoutAddFrame(l, 2, L, T, 1);
         CtlLayoutAddFrame(l, 3, L, T, 0);  // consumes nothing: adds no width
         CtlLayoutEndGroup(l);
       },
       {400, 300}, {122, 30}},
      {"an exact group is its own size",
       [](CLayout* l) {
         CtlLayoutBeginColumn(l, NONE, NONE, 0);
         // Added up, the members would give 150 x 35; the exact size replaces that.
         CtlLayoutBeginRow(l, L, T, 1)->SetSize(160, 40, CTL_SIZE_EXACT);
         CtlLayoutAddFrame(l, 3, L, T, 1), CtlLayoutAddFrame(l, 4, L, T, 1);
         CtlLayoutEndGroup(l);
         CtlLayoutEndGroup(l);
       },
       {400, 300}, {160, 40}},
      {"a maximum of 0 is unlimited",
       [](CLayout* l) {
         CtlLayoutBeginColumn(l, NONE, NONE, 0);
         // Child 5 answers with what it is offered, so the result shows that both zeros were
         // raised to the unlimited size before the child was asked.
         CtlLayoutAddFrame(l, 5, L, T, 1);
         CtlLayoutEndGroup(l);
       },
       {0, 0}, {CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED}},
      {"a negative maximum is kept",
       [](CLayout* l) {
         CtlLayoutBeginColumn(l, NONE, NONE, 0);
         // Just 0 means unlimited. A maximum of -5 reaches the child as it is and comes back as
         // the measured width.
         CtlLayoutAddFrame(l, 5, L, T, 1);
         CtlLayoutEndGroup(l);
       },
       {-5, 300}, {-5, 300}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    k.build(&layout);
    Vec2 size = CtlLayoutMeasure(&layout, k.maximum);
    EXPECT_EQ(size.x, k.expected.x);
    EXPECT_EQ(size.y, k.expected.y);
    CtlLayoutClear(&layout);
  }
}

TEST_F(CtlLayoutTest, AtMostTurnsZeroIntoUnlimitedOtherRulesKeepIt) {
  MakeScene();
  // Frames need an open group. This one is never closed, which does no harm because the tree is
  // not measured.
  CtlLayoutBeginColumn(&layout, NONE, NONE, 0);
  const float u = CTL_LAYOUT_UNLIMITED;
  struct Case {
    uint32_t rule;
    float w, h;
    // What the node should hold after SetSize. The axes are treated separately: at most 0 x 7
    // becomes unlimited x 7.
    float width, height;
  } cases[] = {{CTL_SIZE_AT_MOST, 0, 0, u, u}, {CTL_SIZE_AT_MOST, 0, 7, u, 7}, {CTL_SIZE_AT_LEAST, 0, 0, 0, 0},
               {CTL_SIZE_EXACT, 0, 0, 0, 0}};
  for (const Case& k : cases) {
    CSizeNode* n = CtlLayoutAddFrame(&layout, 1, L, T, 1);
    n->SetSize(k.w, k.h, k.rule);
    EXPECT_EQ(n->width, k.width) << "rule " << k.rule;
    EXPECT_EQ(n->height, k.height) << "rule " << k.rule;
  }
}

TEST_F(CtlLayoutTest, TreesBuiltWrongAreFatalNamingTheLayout) {
  MakeScene();
  using Step = std::function<void(CLayout*)>;
  // Opens the outermost group for the cases that need one, so that the failure comes from the step
  // after it.
  auto column = [](CLayout* l) { CtlLayoutBeginColumn(l, NONE, NONE, 0); };
  struct Case {
    const char* what;
    Step step;
  };
  // The raw bits match the labels: 0x1 bottom, 0x4 left, 0x8 right, 0x10 top, 0x20 fill width,
  // 0x40 fill height. Clashing pairs come with a valid flag for the other axis, so the clash is
  // the one thing wrong.
  const Case cases[] = {
      {"no flags", [](CLayout*) { CtlLayoutCheckFlags(0); }},
      {"no vertical flag", [](CLayout*) { CtlLayoutCheckFlags(0x4); }},
      {"no horizontal flag", [](CLayout*) { CtlLayoutCheckFlags(0x10); }},
      {"left and right", [](CLayout*) { CtlLayoutCheckFlags(0x4 | 0x8 | 0x10); }},
      {"bottom and top", [](CLayout*) { CtlLayoutCheckFlags(0x4 | 0x1 | 0x10); }},
      {"fill width and left", [](CLayout*) { CtlLayoutCheckFlags(0x20 | 0x4 | 0x10); }},
      {"fill width and right", [](CLayout*) { CtlLayoutCheckFlags(0x20 | 0x8 | 0x10); }},
      {"fill height and bottom", [](CLayout*) { CtlLayoutCheckFlags(0x4 | 0x40 | 0x1); }},
      {"fill height and top", [](CLayout*) { CtlLayoutCheckFlags(0x4 | 0x40 | 0x10); }},
      {"horizontal code out of range", [](CLayout*) { CtlLayoutMakeFlags(4, 0, 0); }},
      {"vertical code out of range", [](CLayout*) { CtlLayoutMakeFlags(0, 7, 0); }},
      {"spacer filling the width", [&](CLayout* l) { column(l), CtlLayoutAddSpace(l, 5, HF, T); }},
      {"spacer filling the height", [&](CLayout* l) { column(l), CtlLayoutAddSpace(l, 5, L, VF); }},
      {"spacer without flags", [&](CLayout* l) { column(l), CtlLayoutAddSpace(l, 5, NONE, NONE); }},
      {"frame outside any group", [](CLayout* l) { CtlLayoutAddFrame(l, 1, L, T, 1); }},
      {"frame without alignment", [&](CLayout* l) { column(l), CtlLayoutAddFrame(l, 1, NONE, T, 1); }},
      {"end marker on an empty list", [](CLayout* l) { CtlLayoutEndGroup(l); }},
      {"an inner group without alignment", [&](CLayout* l) { column(l), CtlLayoutBeginRow(l, NONE, NONE, 0); }},
      {"size rule out of range", [&](CLayout* l) { column(l), CtlLayoutAddFrame(l, 1, L, T, 1)->SetSize(1, 1, 3); }},
      {"a tree not closed",
       [&](CLayout* l) { column(l), CtlLayoutAddFrame(l, 1, L, T, 1), CtlLayoutMeasure(l, {400, 300}); }},
      {"a tree with a marker too many",
       [&](CLayout* l) {
         // One group opened and two end markers: a tree must close exactly as many groups as it
         // opens.
         column(l), CtlLayoutEndGroup(l), CtlLayoutEndGroup(l);
         CtlLayoutMeasure(l, {400, 300});
       }},
      {"a row member without a horizontal flag",
       [](CLayout* l) {
         CtlLayoutBeginRow(l, NONE, NONE, 0);
         // The flags are replaced after the node was added, because CtlLayoutAddFrame itself
         // refuses a frame without a horizontal flag.
         CtlLayoutAddFrame(l, 1, L, T, 1)->flags = FR_PLACE_MAX_Y;
         CtlLayoutEndGroup(l);
         CtlLayoutMeasure(l, {400, 300});
       }},
      {"a fixed spacer",
       [&](CLayout* l) {
         // A spacer's extent comes from its length, so an exact size on top of it is refused.
         column(l), CtlLayoutAddSpace(l, 5, L, T)->SetSize(3, 3, CTL_SIZE_EXACT), CtlLayoutEndGroup(l);
         CtlLayoutMeasure(l, {400, 300});
       }},
      {"measured without a frame",
       [&](CLayout* l) {
         // Undoes the binding made by the loop below. The tree itself is well formed, so the
         // absent frame is the sole error.
         CtlLayoutSetFrame(l, 0);
         column(l), CtlLayoutEndGroup(l), CtlLayoutMeasure(l, {400, 300});
       }},
      {"an unordered rectangle",
       [&](CLayout* l) {
         column(l), CtlLayoutEndGroup(l);
         // The left edge, 10, lies beyond the right edge, 0.
         FrRect bad = {10, 0, 0, 10};
         CtlLayoutApply(l, &bad);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A layout of its own for each case, since a failed step leaves a half-built tree behind.
    Ui::CWindowLayout l;
    CtlLayoutSetFrame(&l, parent);
    bool caught = false;
    try {
      k.step(&l);
    } catch (const XqAssertion& e) {
      caught = true;
      // The assertion has to come from the layout's own source. One raised deeper in the framework
      // would mean that the bad tree got past the layout's checks.
      EXPECT_NE(e.file.find("CtlLayout"), std::string::npos) << e.file;
    }
    // Catches the case where the step ran through without any assertion.
    EXPECT_TRUE(caught);
  }
}

}  // namespace
