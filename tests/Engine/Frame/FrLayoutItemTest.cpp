// Layout items: where the layout pass puts a container's children (regions,
// references, gaps, sizes from the children's wishes, clamping) and how much
// room measuring says the items need. The test font gives text style 0 a
// line height of 20, the gap of the items.
#include "Engine/Frame/FrApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "support/frame/FrTextKit.h"

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One child and the layout item that goes with it. Build gives the id, wish and style to the
// child, and the id, flags and reference to the item, so a row can also describe an item that no
// child backs.
struct ItemSpec {
  int32_t childId;
  uint32_t flags;
  // Either a child id or -1, which measures from the item added just before: in a gapped row the
  // third child lands at 60 + 40 + 20 = 120, counted from the second.
  int32_t reference;
  float width, height;  // the child's wish; a child id above 90 has no child
  uint32_t style;
};

// Corner and size instead of the two corners of FrPlacement. Equality is exact, without a
// tolerance, so the expected numbers have to be ones a float holds exactly.
struct Box {
  float x, y, w, h;
  bool operator==(const Box&) const = default;
};
// gtest picks this up to print a readable box when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "{" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "}";
}

class FrLayoutItemTest : public FrTextKit {
 protected:
  // The 400 x 300 container fixes the arithmetic of the cases: a child 20 high is centred at (300
  // - 20) / 2 = 140, and one 40 wide ends at the right edge from 400 - 40 = 360.
  void SetUp() override {
    FrTextKit::SetUp();
    FrRectSetScreenMetrics(1200, 900, 1);  // one unit per pixel
    FrLayoutPass();
    UseTestFont(0, 0, 0, 20);
    PrepareSlots(1);
    container = Create(0, 0);
    FrSetRect(container, {0, 0}, {400, 300});
  }

  // The scripted answer is tied to this one frame. All children share slot 1, so without the id at
  // the end of the call they could not have different wishes.
  FrId Child(int32_t childId, float width, float height, uint32_t style = 0) {
    FrId id = Create(container, 1, 0, style, childId);
    Script(1, FR_MSG_PREFERRED_SIZE, Prefer(width, height), id);
    return id;
  }
  // The children made and their items added, in order; their frames.
  std::vector<FrId> Build(const std::vector<ItemSpec>& items) {
    std::vector<FrId> frames;
    // An id above 90 still pushes a 0, which keeps the result in step with the items; callers must
    // skip the zeros.
    for (const ItemSpec& s : items)
      frames.push_back(s.childId > 90 ? 0 : Child(s.childId, s.width, s.height, s.style));
    for (const ItemSpec& s : items) FrAddLayoutItem(container, s.childId, s.flags, s.reference);
    return frames;
  }
  // Where the items put a child, in the container's client coordinates.
  static Box Placed(FrId child) {
    // Both edges hang on the container's minimum corner, so their differences are the size. The y
    // axis points up: an item at the bottom has y 0, and one above it has a larger y.
    FrPlacement p;
    FrGetPlacement(child, &p);
    EXPECT_EQ(p.flags, FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y);
    return {p.minX, p.minY, p.maxX - p.minX, p.maxY - p.minY};
  }

  FrId container = 0;
};

// Without a vertical flag or a fill, an item beside another is centred on the reference's middle:
// a child 70 high beside one spanning 125 to 175 starts at 150 - 35 = 115. Above the first child
// with a gap means y = 0 + 20 + 20 = 40. Filling starts behind the reference and the gap, at 40 +
// 20 = 60, and leaves 400 - 60 = 340 of width. Right alignment of a child 500 wide would give 400
// - 500 = -100, which is raised to 0.
TEST_F(FrLayoutItemTest, ItemsArePlacedByRegionReferenceAndGap) {
  constexpr uint32_t kGap = FR_ITEM_GAP, kRightOf = FR_ITEM_RIGHT_OF;
  struct Case {
    const char* what;
    std::vector<ItemSpec> items;
    std::vector<Box> want;  // for the items with a child, in order
  } cases[] = {
      {"the only item, right aligned, is centred vertically whatever its reference",
       {{1, FR_ITEM_RIGHT | FR_ITEM_ABOVE, 5, 40, 20, 0}},
       {{360, 140, 40, 20}}},
      {"an item without a child has size 0 and is still a reference",
       {{99, FR_ITEM_LEFT, -1, 0, 0, 0}, {1, kRightOf | kGap, -1, 40, 20, 0}},
       {{20, 140, 40, 20}}},
      {"a row with the gap",
       {{1, FR_ITEM_LEFT, -1, 40, 20, 0}, {2, kRightOf | kGap, -1, 40, 20, 0}, {3, kRightOf | kGap, -1, 40, 20, 0}},
       {{0, 140, 40, 20}, {60, 140, 40, 20}, {120, 140, 40, 20}}},
      {"a row without it touches",
       {{1, FR_ITEM_LEFT, -1, 40, 20, 0}, {2, kRightOf, -1, 40, 20, 0}, {3, kRightOf, -1, 40, 20, 0}},
       {{0, 140, 40, 20}, {40, 140, 40, 20}, {80, 140, 40, 20}}},
      {"a reference by child id, above and left aligned",
       {{1, FR_ITEM_LEFT | FR_ITEM_BOTTOM, -1, 40, 20, 0}, {2, kRightOf, -1, 30, 10, 0},
        {3, FR_ITEM_ABOVE | FR_ITEM_LEFT | kGap, 1, 50, 10, 0}},
       {{0, 0, 40, 20}, {40, 0, 30, 10}, {0, 40, 50, 10}}},
      {"a child wider than the container goes to x = 0",
       {{1, FR_ITEM_RIGHT, -1, 500, 20, 0}},
       {{0, 140, 500, 20}}},
      {"0x10 takes the edge of the reference's column band",
       {{1, FR_ITEM_LEFT, -1, 40, 20, 0}, {2, FR_ITEM_IN_CONTAINER | FR_ITEM_LEFT | FR_ITEM_BOTTOM, -1, 100, 10, 0},
        {3, kRightOf | FR_ITEM_BAND, 1, 30, 20, 0}},
       {{0, 140, 40, 20}, {0, 0, 100, 10}, {100, 140, 30, 20}}},
      {"without 0x10 the reference's own edge",
       {{1, FR_ITEM_LEFT, -1, 40, 20, 0}, {2, FR_ITEM_IN_CONTAINER | FR_ITEM_LEFT | FR_ITEM_BOTTOM, -1, 100, 10, 0},
        {3, kRightOf, 1, 30, 20, 0}},
       {{0, 140, 40, 20}, {0, 0, 100, 10}, {40, 140, 30, 20}}},
      {"0x4000000 gives a hidden child size 0",
       {{1, FR_ITEM_LEFT | FR_ITEM_HIDDEN_EMPTY, -1, 40, 20, FR_STYLE_HIDDEN}},
       {{0, 150, 0, 0}}},
      {"without it a hidden child keeps its wish",
       {{1, FR_ITEM_LEFT, -1, 40, 20, FR_STYLE_HIDDEN}},
       {{0, 140, 40, 20}}},
      {"0x100000 takes the reference's height beside it",
       {{1, FR_ITEM_LEFT, -1, 40, 50, 0}, {2, kRightOf | FR_ITEM_MATCH_REF, -1, 30, 70, 0}},
       {{0, 125, 40, 50}, {40, 125, 30, 50}}},
      {"0x400000 raises the height to the reference's",
       {{1, FR_ITEM_LEFT, -1, 40, 50, 0}, {2, kRightOf | FR_ITEM_AT_LEAST_REF, -1, 30, 20, 0}},
       {{0, 125, 40, 50}, {40, 125, 30, 50}}},
      {"and keeps a taller wish",
       {{1, FR_ITEM_LEFT, -1, 40, 50, 0}, {2, kRightOf | FR_ITEM_AT_LEAST_REF, -1, 30, 70, 0}},
       {{0, 125, 40, 50}, {40, 115, 30, 70}}},
      {"0x10000 and 0x20000 fill the room there is",
       {{1, FR_ITEM_LEFT, -1, 40, 20, 0}, {2, kRightOf | kGap | FR_ITEM_FILL_WIDTH | FR_ITEM_FILL_HEIGHT, -1, 5, 5, 0}},
       {{0, 140, 40, 20}, {60, 0, 340, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FrId> frames = Build(c.items);
    // Build only registers the items; the placements read below come from this pass.
    FrLayoutPass();
    std::vector<Box> got;
    for (FrId f : frames)
      if (f) got.push_back(Placed(f));
    EXPECT_EQ(got, c.want);
    // Items stay with their container and the cases use the same child ids again, so each case
    // needs a fresh one of the same size.
    FrDestroy(container);
    container = Create(0, 0);
    FrSetRect(container, {0, 0}, {400, 300});
  }
}

// Both children share one container. Only the one whose size came from its wish gets the two
// parent bits, and those are what carry a later change up to the container.
TEST_F(FrLayoutItemTest, AChildSizedByItsWishRelaysItsContainerOutWhenItChanges) {
  FrId sized = Build({{1, FR_ITEM_RIGHT, -1, 40, 20, 0}})[0];
  FrId filled = Build({{2, FR_ITEM_LEFT | FR_ITEM_FILL_WIDTH | FR_ITEM_FILL_HEIGHT, -1, 40, 20, 0}})[0];
  FrLayoutPass();
  EXPECT_EQ(FrTestStyle(sized, FR_STYLE_RELAYOUT_PARENT | FR_STYLE_REFRESH_PARENT),
            FR_STYLE_RELAYOUT_PARENT | FR_STYLE_REFRESH_PARENT);
  EXPECT_EQ(FrTestStyle(filled, FR_STYLE_RELAYOUT_PARENT | FR_STYLE_REFRESH_PARENT), 0u)
      << "a child given both sizes never asked";
  // This replaces the first answer, but nothing moves until the refresh and the pass. The right
  // edge then stays at 400, so x goes from 360 to 400 - 60 = 340.
  Script(1, FR_MSG_PREFERRED_SIZE, Prefer(60, 20), sized);
  FrRefreshPlacement(sized);
  FrLayoutPass();
  EXPECT_EQ(Placed(sized), (Box{340, 140, 60, 20}));
}

// The style bits the pass sets on a child sized by its wish reach the
// child's handlers in message 21, though the pass left its place alone.
TEST_F(FrLayoutItemTest, TheHitTestHandsOutTheStyleThePassSet) {
  constexpr uint32_t kByWish = FR_STYLE_RELAYOUT_PARENT | FR_STYLE_REFRESH_PARENT;
  FrId sized = Child(1, 40, 20);
  FrSetTransparent(container, 0);
  FrSetTransparent(sized, 0);
  // The rect is chosen to equal the item's result, 400 - 40 and (300 - 20) / 2, so that adding the
  // item later changes style bits and no coordinates.
  FrSetRect(sized, {360, 140}, {40, 20});  // where its item will put it
  FrLayoutPass();
  const FrRect outer = FrGetRecord(sized)->rect.outer;
  // The mouse position is a fraction of the screen, hence the division of the rect's middle by
  // 1200 and 900.
  EvtMouseData e = {5, 0, (outer.x0 + outer.x1) / 2 / 1200, (outer.y0 + outer.y1) / 2 / 900, 0, 0};
  uint32_t style = 0, code = 0;
  // The handler copies out the style its message carries. Its answer of 0 still leaves the child
  // as the frame hit, which both asserts on FrHitTest rely on.
  Script(1, FR_MSG_HIT_OUTER, [&style](const FrMsgRec* m, uintptr_t, uintptr_t) {
    style = m->style;
    return 0u;
  });
  ASSERT_EQ(FrHitTest(&e, FrMaskLeft, &code), FrGetRecord(sized));
  EXPECT_EQ(style & kByWish, 0u);

  FrAddLayoutItem(container, 1, FR_ITEM_RIGHT, -1);
  FrLayoutPass();
  // Had the rect moved, a refreshed style could be put down to the move, and the last check would
  // prove nothing.
  ASSERT_EQ(std::memcmp(&FrGetRecord(sized)->rect.outer, &outer, sizeof outer), 0) << "the case needs it kept";
  ASSERT_EQ(FrHitTest(&e, FrMaskLeft, &code), FrGetRecord(sized));
  EXPECT_EQ(style & kByWish, kByWish);
}

// Items in the container get the gap of 20 between neighbours even without the gap flag. A centred
// item must stay centred, so the wider side counts twice: 20 + 2 * 30 + 2 * 20 = 120. Across the
// direction of a row the largest child decides, as with heights 10 and 30 giving 30.
TEST_F(FrLayoutItemTest, MeasuringSumsRowsAndColumnsWithTheGap) {
  constexpr uint32_t kIn = FR_ITEM_IN_CONTAINER;
  struct Case {
    const char* what;
    std::vector<ItemSpec> items;
    float width, height;
  } cases[] = {
      {"left, centre and right: the centre and twice the wider side",
       {{1, kIn | FR_ITEM_LEFT, -1, 10, 10, 0}, {2, kIn, -1, 20, 10, 0}, {3, kIn | FR_ITEM_RIGHT, -1, 30, 10, 0}},
       20 + 2 * 30 + 2 * 20, 10},
      {"left and right side by side",
       {{1, kIn | FR_ITEM_LEFT, -1, 10, 10, 0}, {3, kIn | FR_ITEM_RIGHT, -1, 30, 10, 0}},
       10 + 30 + 20, 10},
      {"bottom and top of a column",
       {{1, kIn | FR_ITEM_BOTTOM, -1, 10, 5, 0}, {2, kIn | FR_ITEM_TOP, -1, 10, 15, 0}},
       10, 5 + 15 + 20},
      {"a centred item in the container beside a left one needs room on both sides",
       {{1, kIn | FR_ITEM_LEFT, -1, 10, 10, 0}, {2, kIn | FR_ITEM_RIGHT_OF, -1, 20, 10, 0}},
       20 + 2 * (10 + 20), 10},
      {"a row of items beside each other",
       {{1, FR_ITEM_LEFT, -1, 10, 10, 0}, {2, FR_ITEM_RIGHT_OF | FR_ITEM_GAP, -1, 20, 30, 0}},
       10 + 20 + 20, 30},
      {"popups and overlays count nothing",
       {{1, kIn, -1, 40, 20, 0}, {2, FR_ITEM_RIGHT_OF, -1, 100, 100, FR_STYLE_POPUP},
        {3, FR_ITEM_ABOVE, -1, 100, 100, FR_STYLE_OVERLAY}},
       40, 20},
      {"0x80000 and 0x40000 leave a dimension out",
       {{1, kIn | FR_ITEM_LEFT, -1, 10, 10, 0}, {2, kIn | FR_ITEM_RIGHT | FR_ITEM_NO_MEASURE_HEIGHT, -1, 30, 99, 0},
        {3, kIn | FR_ITEM_TOP | FR_ITEM_NO_MEASURE_WIDTH, -1, 99, 40, 0}},
       10 + 30, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.items);
    // No layout pass has run for these items; measuring works from the children's wishes alone.
    Vec2 need = FrGetPreferredSize(container, {0, 0});
    EXPECT_EQ(std::make_pair(need.x, need.y), std::make_pair(c.width, c.height));
    FrDestroy(container);
    // Unlike in SetUp no rect is set, as the need does not depend on the size the container has.
    container = Create(0, 0);
  }
}

// The popup starts at the reference's right edge, 40, and is centred on it at 150 - 15 = 135. It
// ends at 540, past the container's 400, yet is not pulled back to 0 as an ordinary child would
// be.
TEST_F(FrLayoutItemTest, PlacingMovesPopupsThatMeasuringPassesOver) {
  std::vector<FrId> frames = Build({{1, FR_ITEM_LEFT, -1, 40, 20, 0}, {2, FR_ITEM_RIGHT_OF, -1, 500, 30, FR_STYLE_POPUP}});
  FrLayoutPass();
  EXPECT_EQ(Placed(frames[1]), (Box{40, 135, 500, 30})) << "a popup is not kept inside";
}

TEST_F(FrLayoutItemTest, PreferredSizeTakesTheFormDefaultThenTheItems) {
  const uint32_t table[8] = {9, 0, 0, 1, 1, 0, 0, 0};
  // The form supplies 0 x 50: the 0 leaves the width to the items, 10 + 20 + 20 = 50, while the 50
  // wins over the 80 the taller item asks for.
  FrApplyFormData(container, u"HalfSized", {0, 50}, 1, table);
  Build({{1, FR_ITEM_LEFT, -1, 10, 10, 0}, {2, FR_ITEM_RIGHT_OF | FR_ITEM_GAP, -1, 20, 80, 0}});
  Vec2 need = FrGetPreferredSize(container, {0, 0});
  EXPECT_EQ(std::make_pair(need.x, need.y), std::make_pair(50.0f, 50.0f))
      << "the height from the form, the width from the items";
}

TEST_F(FrLayoutItemTest, ItemsGoWithTheirFrame) {
  Build({{1, FR_ITEM_LEFT, -1, 10, 10, 0}, {2, FR_ITEM_RIGHT_OF, -1, 10, 10, 0}});
  EXPECT_EQ(FrGetRecord(container)->layoutItems.items.Count(), 2u);
  FrDestroy(container);  // the sanitizer checks that both items are freed
  // The id is dead after the destroy and must not be used again; the pass that follows has to run
  // without meeting the freed items.
  container = 0;
  FrLayoutPass();
}

}  // namespace
