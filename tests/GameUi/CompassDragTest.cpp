// Dragging a flag over the compass through the framework's own drag: the
// marker under the pointer is highlighted and named in a tool tip placed away
// from the screen's nearer edges, the cursor shows the flag (or that it cannot
// be dropped), and the drop sends the flag to the marker's point.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Ui/UiArtApi.h"
#include "support/gameui/CompassKit.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

class CompassDragTest : public CompassKit {
 protected:
  // Flag `slot` chosen by its key: the timer selects it and the next frame
  // starts the drag that carries it.
  void Choose(uint32_t slot) {
    Send(COMPASS_MSG_FLAG_KEY, slot);
    for (int i = 0; i < 4; ++i) Frame(100);
  }
  Vec2 RootOf(uint32_t marker) {
    const CompassMarker::Slot* s = State().marker->SlotOf(marker);
    return FrMapPoint(compass(), Vec2{s->x, s->y}, 0);
  }
  static std::u16string Art(uint32_t id) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(id, name);
    return name;
  }
  std::u16string CursorName() const {
    const wchar* name = FrCursorTestName(compass());
    return name ? std::u16string(name) : u"(none)";
  }
  // The open tool tip's lower-left and upper-right corners (it is the root's child).
  static void TipCorners(Vec2* low, Vec2* high) {
    const FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
    ASSERT_NE(tip, 0u) << "no tool tip open";
    Vec2 size{0, 0};
    FrGetGeometry(tip, low, &size, nullptr, nullptr);
    *high = Vec2{low->x + size.x, low->y + size.y};
  }
};

// The tool tip opens beside the marker on the side away from the nearer
// screen edges: right and up from a compass at the lower left, left and down
// from one at the upper right; a marker without a name has none.
TEST_F(CompassDragTest, AMarkerUnderTheFlagIsHighlightedAndNamedAwayFromTheEdges) {
  const struct {
    const char* where;
    Vec2 at;
    bool right, up;
  } cases[] = {{"lower left", {10, 10}, true, true}, {"upper right", {800, 530}, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    WithFakes();
    Follow(7, Vec2{0, 0});
    CompassMark(1, Vec2{1500, 0}, u"Gate");
    CompassMark(2, Vec2{-1500, 0}, nullptr);
    Open();
    FrSetRect(compass(), c.at, Vec2{200, 220});
    Frame();
    Choose(1);
    input().Move(RootOf(1));
    Frame();
    EXPECT_EQ(State().marker->SlotOf(1)->alpha, 255u) << "highlighted";
    ASSERT_TRUE(FrHasTooltip(compass()));
    Vec2 low{}, high{};
    ASSERT_NO_FATAL_FAILURE(TipCorners(&low, &high));
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(FrGetChild(0, FR_CHILD_TOOLTIP), 0), &text);
    EXPECT_NE(std::u16string(text.IsEmpty() ? u"" : text.Data()).find(u"Gate"), std::u16string::npos);
    const Vec2 p = RootOf(1);
    EXPECT_NEAR(c.right ? low.x : high.x, p.x + (c.right ? 12 : -12), 0.5f);
    EXPECT_NEAR(c.up ? low.y : high.y, p.y + (c.up ? 12 : -12), 0.5f);

    input().Move(RootOf(2));
    Frame();
    EXPECT_FALSE(FrHasTooltip(compass())) << "a marker without a name";
    EXPECT_EQ(State().marker->SlotOf(2)->alpha, 255u);
    EXPECT_LT(State().marker->SlotOf(1)->alpha, 255u);
    FrCancelDrag();
    FrDestroy(compass());
  }
}

// The cursor carries the chosen flag's image over the compass and the
// no-drop image where nothing takes it; the drag's end clears it.
TEST_F(CompassDragTest, TheCursorShowsTheFlagWhereItCanBeDropped) {
  WithFakes();
  Hero(2, 502, Vec2{INFINITY, INFINITY});
  Hero(3, 503, Vec2{INFINITY, INFINITY});
  Follow(7, Vec2{0, 0});
  Open();
  const struct {
    uint32_t slot, art;
  } cases[] = {{0, UI_ART_COMPASS_CURSOR_PARTY},
               {1, UI_ART_COMPASS_CURSOR_HERO},
               {2, UI_ART_COMPASS_CURSOR_HERO_2},
               {3, UI_ART_COMPASS_CURSOR_HERO_3}};
  const Vec2 disc = FrMapPoint(compass(), Vec2{100, 100}, 0), outside{600, 400};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    Choose(c.slot);
    ASSERT_EQ(Send(COMPASS_MSG_SELECTED), c.slot);
    input().Move(disc);
    EXPECT_EQ(CursorName(), Art(c.art));
    input().Move(outside);
    EXPECT_EQ(CursorName(), Art(UI_ART_COMPASS_CURSOR_NO_DROP));
    FrCancelDrag();
    EXPECT_EQ(CursorName(), u"(none)");
    EXPECT_EQ(Send(COMPASS_MSG_SELECTED), COMPASS_FLAG_NONE);
  }
}

// A drop on a marker sends the party flag (slot 0) or the hero's flag to the
// marker's point; a drop on the bare disc places the flag on the canvas.
TEST_F(CompassDragTest, ADropOnAMarkerSendsTheFlagToItsPoint) {
  WithFakes();
  Follow(7, Vec2{0, 0});
  CompassMark(4, Vec2{1200, -800}, u"Well");
  Open();
  const uint32_t x = std::bit_cast<uint32_t>(1200.0f), y = std::bit_cast<uint32_t>(-800.0f);
  const struct {
    uint32_t slot, message;
    std::vector<uint32_t> words;
  } cases[] = {{0, 31, {x, y, 0}}, {1, 30, {501, x, y, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    Choose(c.slot);
    input().Move(RootOf(4));
    input().Click(FrButtonLeft, RootOf(4));
    Frame();
    EXPECT_EQ(SentOf(c.message), std::vector<std::vector<uint32_t>>{c.words});
    EXPECT_EQ(Send(COMPASS_MSG_SELECTED), COMPASS_FLAG_NONE);
    EXPECT_FALSE(FrHasTooltip(compass())) << "the drag's end takes the tip away";
  }
  EXPECT_TRUE(CompassFakeCanvas::lines.empty());
  Choose(1);
  const Vec2 bare = FrMapPoint(compass(), Vec2{60, 100}, 0);
  input().Move(bare);
  input().Click(FrButtonLeft, bare);
  EXPECT_EQ(CompassFakeCanvas::lines, std::vector<std::string>{"compass 1"});
  EXPECT_TRUE(SentOf(30).empty());
}

}  // namespace
