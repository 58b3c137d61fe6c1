// The scroll bar driven through the frame framework: platform mouse and key
// events, timers and ticks of the fake clock, and the paint read back from the
// models and from a skin procedure pushed above the bar.
#include "Engine/Controls/CtlScrollInternal.h"
#include "Platform/Evt/EvtInputApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Note {
  uint32_t code;
  int32_t value;
  bool operator==(const Note&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Note& n) { return os << "{" << n.code << ", " << n.value << "}"; }

// What the skin saw of message 1.
struct Drawn {
  uint32_t kind;
  FrRect rect;
  uint32_t layer;
};

// A skin above the bar: records backgrounds and ticks, may answer the metrics
// query, and may draw the backgrounds itself; every other message goes on.
struct Skin {
  std::vector<Drawn> drawn;  // kinds 1 to 4
  std::vector<float> ticks;  // the time step of every tick broadcast the bar heard
  CtlScrollMetrics metrics = {0, 0};
  bool ownBackgrounds = false;
};
// Cleared before the kit shuts down, so SkinProc tests it for null and then passes every message
// on.
Skin* s_skin = nullptr;

uint32_t SkinProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (s_skin && msg->message == FR_MSG_DRAW_BACKGROUND) {
    const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
    // The record is made before the skin may swallow the message, so drawn lists the parts even
    // when ownBackgrounds keeps the bar from drawing them. Kind 0 is not listed.
    if (rec->word0 != 0) s_skin->drawn.push_back({rec->word0, rec->rect, rec->layer});
    if (s_skin->ownBackgrounds) return 0;
  }
  if (s_skin && msg->message == FR_BCAST_TICK) s_skin->ticks.push_back(reinterpret_cast<const FrTickRec*>(p1)->smoothed);
  if (s_skin && msg->message == CTL_SCROLL_MSG_METRICS) {
    // The nonzero metrics are written into the sender's record, and the message still goes on to
    // the bar.
    auto* m = reinterpret_cast<CtlScrollMetrics*>(p1);
    if (s_skin->metrics.thickness != 0) m->thickness = s_skin->metrics.thickness;
    if (s_skin->metrics.arrowLength != 0) m->arrowLength = s_skin->metrics.arrowLength;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Step codes as the owner's answer moves the position.
constexpr uint32_t kLineFwd = CTL_NOTIFY_SCROLL_LINE_FORWARD, kLineBack = CTL_NOTIFY_SCROLL_LINE_BACK,
                   kPageFwd = CTL_NOTIFY_SCROLL_PAGE_FORWARD, kPageBack = CTL_NOTIFY_SCROLL_PAGE_BACK,
                   kTo = CTL_NOTIFY_SCROLL_TO;

class CtlScrollTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(1024, 768);  // one unit per pixel
    s_skin = &skin;
    owner = Create(0, 0);
    FrSetRect(owner, {kOrigin, kOrigin}, {500, 500});
    FrSetTransparent(owner, 0);
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      if (n->code < FR_NOTIFY_FIRST_PROGRAM) return 0u;  // the framework's own
      // The note is taken before Follow answers it. Setting the position sends no notification of
      // its own, so answering from inside the handler does not recurse.
      notes.push_back({n->code, int32_t(n->p1)});
      if (follow) Follow(n->frameId, n->code, int32_t(n->p1));
      return 0u;
    });
    Frame();
  }
  void TearDown() override {
    s_skin = nullptr;
    FrKit::TearDown();
  }

  // The owner that scrolls: steps move the position, code 10 sets it.
  static void Follow(FrId bar, uint32_t code, int32_t value) {
    // Both values are read as signed because ranges may lie below 0. The sums may leave the range:
    // in 0 to 99, a page of 20 at position 70 asks for 90, and message 78 brings it back to the
    // last page start, 80.
    int32_t pos = int32_t(CtlGetMsg73(bar)), page = int32_t(CtlGetMsg72(bar));
    switch (code) {
      case kLineFwd: CtlSendMsg78(bar, pos + 1); break;
      case kLineBack: CtlSendMsg78(bar, pos - 1); break;
      case kPageFwd: CtlSendMsg78(bar, pos + page); break;
      case kPageBack: CtlSendMsg78(bar, pos - page); break;
      case kTo: CtlSendMsg78(bar, value); break;
      default: break;
    }
  }

  // A bar at the owner's bottom-left corner with the skin above it, drawn once.
  FrId MakeBar(uint32_t style, Vec2 size, CtlScrollRange range, uint32_t page, int32_t pos) {
    FrId bar = FrCreate(owner, style, 1, CtlScrollProc, 0, nullptr);
    FrAddHandler(bar, SkinProc, 0);
    FrSetRect(bar, {0, 0}, size);
    FrSetTransparent(bar, 0);
    // The order range, page, position matters: each is clamped against what is stored so far, so a
    // position of 5000 sent before its range could be cut to an older one. The message gets the
    // address of a parameter, valid during the call.
    CtlSendMsg79(bar, reinterpret_cast<uintptr_t>(&range));
    CtlSendMsg77(bar, page);
    CtlSendMsg78(bar, uintptr_t(pos));
    // At and Thumb use this to choose the axis, so they work for the bar made last.
    horizontal = (style & CTL_SCROLL_HORZ) != 0;
    Frame();
    // The first paint and its records are dropped, so tests see what they cause themselves. The
    // ticks are kept and are cleared where a test counts them.
    skin.drawn.clear();
    notes.clear();
    return bar;
  }

  // Mouse events at a coordinate along the bar's axis, across it in its middle.
  EvtMouseData At(uint32_t value, float along, uint32_t buttons) const {
    float x = horizontal ? along : 5, y = horizontal ? 5 : along;
    return {value, 0, (x + kOrigin) / 1024, (y + kOrigin) / 768, buttons, 0};
  }
  void Press(float along) { MouseEvent(EVT_MOUSE_DOWN, At(FrButtonLeft, along, FrMaskLeft)); }
  void Move(float along, uint32_t buttons = FrMaskLeft) { MouseEvent(EVT_MOUSE_MOVE, At(5, along, buttons)); }
  void Release(float along) { MouseEvent(EVT_MOUSE_UP, At(FrButtonLeft, along, 0)); }
  // The part is held while the button is down, so it is read between press and release. On an
  // arrow or the track the press also sends a step notification.
  uint32_t PartAt(FrId bar, float along) {
    Press(along);
    uint32_t part = CtlGetMsg71(bar);
    Release(along);
    return part;
  }

  // The backgrounds of one kind the skin saw since the last clear.
  std::vector<FrRect> DrawnOf(uint32_t kind) const {
    std::vector<FrRect> out;
    for (const Drawn& d : skin.drawn)
      if (d.kind == kind) out.push_back(d.rect);
    return out;
  }
  // The thumb as the last paint drew it, along the axis: {near, far}.
  std::pair<float, float> Thumb() const {
    // A missing thumb gives NAN, which fails every comparison instead of passing for an edge at 0.
    std::vector<FrRect> t = DrawnOf(CTL_SCROLL_BG_THUMB);
    if (t.empty()) return {NAN, NAN};
    const FrRect& r = t.back();
    // Near is the end toward the back arrow. That arrow is at the top of a vertical bar and at the
    // left of a horizontal one, hence y1 in one case and x0 in the other.
    return horizontal ? std::pair{r.x0, r.x1} : std::pair{r.y1, r.y0};
  }
  // Paints every layer of the bar again.
  void Repaint(FrId bar) {
    FrInvalidate(bar);
    skin.drawn.clear();
    Frame();
  }

  // The owner stands off the screen's corner, which lets the tests move the mouse past the bar:
  // -100 along the axis is still y = 0 on the screen.
  static constexpr float kOrigin = 100;
  Skin skin;
  FrId owner = 0;
  bool horizontal = false;
  bool follow = false;
  std::vector<Note> notes;
};

// A vertical bar 20 x 240 with default metrics: arrows 20 long, track from
// 20 to 220 (200 units). Range 0..99 with page 20 gives a thumb of 40 and 2
// units per position.
constexpr Vec2 kTall = {20, 240}, kWide = {240, 20};
// 100 positions with a page of 20 leave 99 - 20 + 1 = 80 as the last page start, so the thumb's
// free way of 160 divides into 2 units each.
constexpr CtlScrollRange kHundred = {0, 99};

// ---- Clamping and the stored values ---------------------------------------------------

TEST(CtlScrollClampTest, BringsValuesIntoThePositionsAPageCanStartAt) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  // A page can start from the minimum to maximum - page + 1: for 0 to 99 and page 10 that is 90,
  // for -10 to 10 and page 4 it is 7. If the page covers the count, the minimum wins. The full
  // span has 2^32 positions, a count that is 0 in 32 bits. The page 0xFFFFFFFF would be -1 if
  // compared as signed and would seem small.
  struct Case {
    const char* what;
    int64_t value;
    uint32_t page;
    CtlScrollRange range;
    int32_t want;
  } cases[] = {
      {"inside", 50, 10, {0, 99}, 50},
      {"below the minimum", -5, 10, {0, 99}, 0},
      {"past the last page start", 95, 10, {0, 99}, 90},
      {"the last page start itself", 90, 10, {0, 99}, 90},
      {"page equal to the count", 50, 100, {0, 99}, 0},
      {"page larger than the count", 50, 500, {10, 99}, 10},
      {"page 0 allows one past the maximum", 500, 0, {0, 99}, 100},
      {"a range of one position", 7, 1, {5, 5}, 5},
      {"a range below 0 keeps negative positions", -5, 1, {-10, 10}, -5},
      {"a range below 0, raised", -50, 4, {-10, 10}, -10},
      {"a range below 0, lowered", 50, 4, {-10, 10}, 7},
      {"the full 32-bit span counts as none", 12345, 10, {kMin, kMax}, kMin},
      {"a huge page is compared unsigned", 5, 0xFFFFFFFFu, {0, 99}, 0},
      {"far values beyond 32 bits", int64_t(1) << 40, 10, {0, 99}, 90},
  };
  for (const Case& c : cases) EXPECT_EQ(CtlScrollClamp(c.value, c.page, c.range), c.want) << c.what;
}

TEST_F(CtlScrollTest, PageRangeAndPositionAreStoredClampedAndNeverNotify) {
  FrId bar = MakeBar(0, kTall, kHundred, 20, 50);
  EXPECT_EQ(CtlGetMsg72(bar), 20u);
  EXPECT_EQ(CtlGetMsg73(bar), 50u);
  CtlScrollRange r = CtlScrollGetRange(bar);
  EXPECT_EQ(r.minimum, 0);
  EXPECT_EQ(r.maximum, 99);

  // A page of 0 is stored as 1, so the extra position that CtlScrollClamp allows for page 0 does
  // not appear in a bar.
  for (uint32_t page : {0u, 1u}) {
    CtlSendMsg77(bar, page);
    EXPECT_EQ(CtlGetMsg72(bar), 1u) << "page " << page;
  }
  CtlSendMsg78(bar, 1000);
  EXPECT_EQ(CtlGetMsg73(bar), 99u) << "a page of 1 can start at the maximum";
  CtlSendMsg77(bar, 30);
  EXPECT_EQ(CtlGetMsg73(bar), 70u) << "a larger page pulls the position back";
  CtlScrollRange small = {10, 39};
  CtlSendMsg79(bar, reinterpret_cast<uintptr_t>(&small));
  EXPECT_EQ(CtlGetMsg73(bar), 10u) << "the page covers the new range";
  CtlSendMsg78(bar, uintptr_t(-3));
  EXPECT_EQ(CtlGetMsg73(bar), 10u);
  EXPECT_TRUE(notes.empty());

  // Each change repaints the thumb.
  skin.drawn.clear();
  CtlSendMsg77(bar, 5);
  Frame();
  EXPECT_EQ(DrawnOf(CTL_SCROLL_BG_THUMB).size(), 1u);
  EXPECT_TRUE(DrawnOf(CTL_SCROLL_BG_TRACK).empty()) << "only layer 5 was invalid";
}

TEST_F(CtlScrollTest, CanScrollWhileThePageIsSmallerThanTheCount) {
  FrId bar = MakeBar(0, kTall, kHundred, 99, 0);
  EXPECT_TRUE(CtlScrollCanScroll(bar));
  CtlSendMsg77(bar, 100);
  EXPECT_FALSE(CtlScrollCanScroll(bar));
}

TEST_F(CtlScrollTest, MisuseIsFatal) {
  // Called straight, so that the assertion does not unwind through the framework.
  FrId frame = MakeBar(0, kTall, kHundred, 20, 0);
  // The procedure finds its object through the slot in the message record, so a bar on the stack
  // can stand in for the one the frame owns. Its pressed part can then be set directly.
  CScrollBar bar(frame);
  uintptr_t slot = reinterpret_cast<uintptr_t>(&bar);
  auto send = [&](uint32_t message, uintptr_t p1, uintptr_t p2) {
    const FrMsgRec rec = {frame, message, &slot, 0, 0, 0};
    CtlScrollProc(&rec, p1, p2);
  };
  for (uint32_t query : {71u, 72u, 73u, 74u}) EXPECT_XQ_ASSERT(send(query, 0, 0), "without a result");
  CtlScrollRange backwards = {10, 9};
  EXPECT_XQ_ASSERT(send(79, reinterpret_cast<uintptr_t>(&backwards), 0), "maximum below");
  CtlScrollSpan span = {10, 9};
  EXPECT_XQ_ASSERT(send(76, reinterpret_cast<uintptr_t>(&span), 0), "span ends before");
  // The thumb is dragged and has no step to repeat; arrows and tracks do.
  bar.pressed = CTL_SCROLL_PART_THUMB;
  EXPECT_XQ_ASSERT(CtlScrollRepeatStep(&bar), "repeat step");
}

// ---- Thumb and paint ------------------------------------------------------------------

TEST_F(CtlScrollTest, ThumbLengthFollowsThePageWithAFloorOf32OrHalfAShortTrack) {
  // The thumb takes the page's share of the track: 200 * 20 / 100 = 40 and 200 * 33 / 200 = 33.
  // For 10 of 1000 the share would be 2, so the floor of 32 applies. The bar of 90 has a track of
  // 50, and half of it, 25, is the smaller floor.
  struct Case {
    const char* what;
    float length;  // of the vertical bar; the track is 40 shorter
    CtlScrollRange range;
    uint32_t page;
    float thumb;
  } cases[] = {
      {"proportional", 240, {0, 99}, 20, 40},
      {"proportional, one unit past the floor", 240, {0, 199}, 33, 33},
      {"32 on a short track", 240, {0, 999}, 10, 32},
      {"half a track shorter than 64", 90, {0, 999}, 10, 25},
      {"the page covers the count: the whole track", 240, {0, 9}, 10, 200},
      {"a page beyond the count", 240, {0, 9}, 50, 200},
  };
  for (const Case& c : cases) {
    FrId bar = MakeBar(0, {20, c.length}, c.range, c.page, 0);
    Repaint(bar);
    auto [nearEdge, farEdge] = Thumb();
    EXPECT_FLOAT_EQ(nearEdge - farEdge, c.thumb) << c.what;
    EXPECT_FLOAT_EQ(nearEdge, c.length - 20) << c.what << ": position 0 sits at the back arrow";
    FrDestroy(bar);
  }
}

TEST_F(CtlScrollTest, ThePaintPutsEachPartInItsLayerWithTheDefaultGreys) {
  FrId bar = MakeBar(0, kTall, kHundred, 20, 10);
  Repaint(bar);
  // The thumb has layer 5 to itself, so a move can repaint it without the track and arrows in
  // layer 4. Its place follows from position 10: 220 - 2 * 10 = 200 down to 160.
  struct Want {
    uint32_t kind;
    FrRect rect;
    uint32_t layer;
    uint32_t grey;
  } want[] = {
      {CTL_SCROLL_BG_THUMB, {0, 160, 20, 200}, 5, 0x80},
      {CTL_SCROLL_BG_TRACK, {0, 20, 20, 220}, 4, 0xC8},
      {CTL_SCROLL_BG_BACK_ARROW, {0, 220, 20, 240}, 4, 0x60},
      {CTL_SCROLL_BG_FORWARD_ARROW, {0, 0, 20, 20}, 4, 0x60},
  };
  ASSERT_EQ(skin.drawn.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const Drawn& d = skin.drawn[i];
    EXPECT_EQ(d.kind, want[i].kind) << i;
    EXPECT_EQ(d.layer, want[i].layer) << i;
    EXPECT_EQ(std::vector<float>({d.rect.x0, d.rect.y0, d.rect.x1, d.rect.y1}),
              std::vector<float>({want[i].rect.x0, want[i].rect.y0, want[i].rect.x1, want[i].rect.y1}))
        << i;
  }
  // The models the default backgrounds left, in the order they were drawn.
  std::vector<HGrModel> layer4 = LayerModels(bar, 4), layer5 = LayerModels(bar, 5);
  ASSERT_EQ(layer4.size(), 3u);
  ASSERT_EQ(layer5.size(), 1u);
  const HGrModel models[] = {layer5[0], layer4[0], layer4[1], layer4[2]};
  for (size_t i = 0; i < std::size(want); ++i) {
    std::vector<FrKitVertex> v = ModelVertices(models[i]);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].x, want[i].rect.x0) << i;
    EXPECT_EQ(v[0].y, want[i].rect.y0) << i;
    EXPECT_EQ(v[3].x, want[i].rect.x1) << i;
    EXPECT_EQ(v[3].y, want[i].rect.y1) << i;
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> texels = ModelTexels(models[i], &w, &h);
    ASSERT_FALSE(texels.empty());
    // The grey is repeated in the three colour bytes under full alpha: 0x80 gives 0xFF808080.
    uint32_t g = want[i].grey, argb = 0xFF000000u | g << 16 | g << 8 | g;
    for (int shift = 0; shift < 32; shift += 8)  // a compressed texture may round a little
      EXPECT_LE(std::abs(int(texels[0] >> shift & 0xFF) - int(argb >> shift & 0xFF)), 4) << i;
  }

  // A skin that answers message 1 itself replaces every default rectangle.
  skin.ownBackgrounds = true;
  Repaint(bar);
  EXPECT_EQ(skin.drawn.size(), 4u);
  EXPECT_TRUE(LayerModels(bar, 4).empty());
  EXPECT_TRUE(LayerModels(bar, 5).empty());
}

TEST_F(CtlScrollTest, GeometryOfBothAxesShortBarsAndSkinMetrics) {
  // With arrows of 30 the track is 180 long, the thumb 180 * 20 / 100 = 36 and a position 144 / 80
  // = 1.8. Position 10 puts the near edge at 210 - 18 = 192. Such steps are not exact in floating
  // point, hence the tolerance in the comparison.
  struct Case {
    const char* what;
    uint32_t style;
    Vec2 size;
    float arrow;  // answered by the skin; 0 = default
    std::vector<std::pair<uint32_t, FrRect>> want;
  } cases[] = {
      {"horizontal",
       CTL_SCROLL_HORZ,
       kWide,
       0,
       {{4, {40, 0, 80, 20}}, {3, {20, 0, 220, 20}}, {2, {0, 0, 20, 20}}, {1, {220, 0, 240, 20}}}},
      {"arrow length from the skin",
       0,
       kTall,
       30,
       {{4, {0, 156, 20, 192}}, {3, {0, 30, 20, 210}}, {2, {0, 210, 20, 240}}, {1, {0, 0, 20, 30}}}},
      {"shorter than two arrows: each arrow half, no track or thumb", 0, {20, 30}, 0,
       {{2, {0, 15, 20, 30}}, {1, {0, 0, 20, 15}}}},
      {"arrows only", CTL_SCROLL_ARROWS_ONLY, kTall, 0, {{2, {0, 220, 20, 240}}, {1, {0, 0, 20, 20}}}},
  };
  for (const Case& c : cases) {
    skin.metrics.arrowLength = c.arrow;
    FrId bar = MakeBar(c.style, c.size, kHundred, 20, 10);
    Repaint(bar);
    std::vector<std::pair<uint32_t, FrRect>> got;
    for (const Drawn& d : skin.drawn) got.push_back({d.kind, d.rect});
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      const FrRect &g = got[i].second, &w = c.want[i].second;
      EXPECT_EQ(got[i].first, c.want[i].first) << c.what << " " << i;
      EXPECT_NEAR(g.x0, w.x0, 1e-3) << c.what << " " << i;
      EXPECT_NEAR(g.y0, w.y0, 1e-3) << c.what << " " << i;
      EXPECT_NEAR(g.x1, w.x1, 1e-3) << c.what << " " << i;
      EXPECT_NEAR(g.y1, w.y1, 1e-3) << c.what << " " << i;
    }
    FrDestroy(bar);
  }
}

TEST_F(CtlScrollTest, PreferredSizeTakesTheOfferedLengthUnlessArrowsOnly) {
  // Without a skin the bar asks for a thickness of 12 and arrows of 12, so two arrows need 24.
  // With {16, 20} two arrows need 40. The thickness ignores the 100 offered across the bar.
  struct Case {
    const char* what;
    uint32_t style;
    CtlScrollMetrics metrics;
    Vec2 available;
    Vec2 want;
  } cases[] = {
      {"vertical takes the height offered", 0, {0, 0}, {100, 500}, {12, 500}},
      {"no less than two arrows", 0, {0, 0}, {100, 10}, {12, 24}},
      {"horizontal takes the width offered", CTL_SCROLL_HORZ, {0, 0}, {300, 100}, {300, 12}},
      {"arrows only: exactly two arrows", CTL_SCROLL_ARROWS_ONLY, {0, 0}, {100, 500}, {12, 24}},
      {"arrows only with skin metrics", CTL_SCROLL_ARROWS_ONLY | CTL_SCROLL_HORZ, {16, 20}, {300, 100}, {40, 16}},
  };
  for (const Case& c : cases) {
    skin.metrics = c.metrics;
    FrId bar = MakeBar(c.style, kTall, kHundred, 20, 0);
    Vec2 got = FrGetPreferredSize(bar, c.available);
    EXPECT_EQ(got.x, c.want.x) << c.what;
    EXPECT_EQ(got.y, c.want.y) << c.what;
    FrDestroy(bar);
  }
}

// ---- Mouse ------------------------------------------------------------------------------

TEST_F(CtlScrollTest, HitTestEdgesBelongToTheInnerPart) {
  // Position 10: vertical thumb from 200 down to 160; horizontal from 40 to 80.
  struct Case {
    float at;
    // Parts 1 and 2 are the forward and back arrows, 3 and 4 the track on the forward and back
    // side of the thumb, and 5 the thumb. A shared edge goes inward: 20 is track rather than
    // arrow, and 160 is thumb rather than track.
    uint32_t vertical, horizontal;
  } cases[] = {
      {0.5f, 1, 2},   {19.5f, 1, 2}, {20, 3, 4},    {40, 3, 5},     {80, 3, 5},  {80.5f, 3, 3},
      {159.5f, 3, 3}, {160, 5, 3},   {200, 5, 3},   {200.5f, 4, 3}, {220, 4, 3}, {220.5f, 2, 1},
      {239.5f, 2, 1},
  };
  for (uint32_t style : {0u, CTL_SCROLL_HORZ}) {
    FrId bar = MakeBar(style, style ? kWide : kTall, kHundred, 20, 10);
    for (const Case& c : cases)
      EXPECT_EQ(PartAt(bar, c.at), style ? c.horizontal : c.vertical) << (style ? "horizontal " : "vertical ") << c.at;
    FrDestroy(bar);
  }

  // Off the bar's length is no part: an arrow held there stops stepping.
  MakeBar(0, kTall, kHundred, 20, 40);
  Press(10);
  Move(-5);
  // The step at the press is the first note. The 0.5 s until the first repeat pass with the mouse
  // off the bar, so nothing is added, but the timer keeps running and steps again once the mouse
  // is back.
  Frame(250), Frame(250), Frame(100);
  Move(250);
  Frame(100);
  EXPECT_EQ(notes.size(), 1u) << "below and above the bar";
  Move(10);
  Frame(100);
  EXPECT_EQ(notes.size(), 2u) << "back on the arrow";
  Release(10);
}

TEST_F(CtlScrollTest, OnlyALeftPressAloneTakesAPartAndTheReleaseClearsIt) {
  FrId bar = MakeBar(0, kTall, kHundred, 20, 10);
  MouseEvent(EVT_MOUSE_DOWN, At(FrButtonRight, 10, FrMaskRight));
  EXPECT_EQ(CtlGetMsg71(bar), 0u);
  MouseEvent(EVT_MOUSE_DOWN, At(FrButtonLeft, 10, FrMaskLeft | FrMaskRight));
  EXPECT_EQ(CtlGetMsg71(bar), 0u) << "left with right held";
  EXPECT_TRUE(notes.empty());
  MouseEvent(EVT_MOUSE_UP, At(FrButtonLeft, 10, FrMaskRight));
  MouseEvent(EVT_MOUSE_UP, At(FrButtonRight, 10, 0));
  Press(10);
  EXPECT_EQ(CtlGetMsg71(bar), uint32_t(CTL_SCROLL_PART_FORWARD_ARROW));
  Release(10);
  EXPECT_EQ(CtlGetMsg71(bar), 0u);
}

TEST_F(CtlScrollTest, HoldingOnTheTrackRepeatsUntilTheThumbIsUnderTheMouse) {
  follow = true;
  // Each page step moves the thumb 20 * 2 = 40 units down, from 180 to 140 at the far edge and
  // then to 100. The edge counts as under the mouse, so a mouse at 100 stops the steps there.
  FrId bar = MakeBar(0, kTall, kHundred, 20, 0);  // thumb from 220 down to 180
  Press(100);
  EXPECT_EQ(notes, (std::vector<Note>{{kPageFwd, 0}})) << "one step at once";
  EXPECT_EQ(CtlGetMsg73(bar), 20u);
  Frame(250);
  EXPECT_EQ(notes.size(), 1u);
  Frame(250);
  EXPECT_EQ(notes.size(), 2u) << "the second step after 0.5 s";
  EXPECT_EQ(CtlGetMsg73(bar), 40u);  // thumb from 140 down to 100: its far edge under the mouse
  Frame(100);
  Frame(100);
  EXPECT_EQ(notes.size(), 2u) << "the thumb is under the mouse";
  Move(60);
  Frame(100);
  EXPECT_EQ(notes.size(), 3u) << "the mouse moved on past the thumb";
  EXPECT_EQ(CtlGetMsg73(bar), 60u);
  Frame(100);
  EXPECT_EQ(notes.size(), 3u);
  Move(10);  // onto the forward arrow: not the pressed part
  Frame(100);
  EXPECT_EQ(notes.size(), 3u);
  Move(30);
  Frame(100);
  EXPECT_EQ(notes.size(), 4u) << "back on the track, every 0.1 s";
  Release(30);
  for (int i = 0; i < 10; ++i) Frame(100);
  EXPECT_EQ(notes.size(), 4u) << "the release stopped the timer";
  for (const Note& n : notes) EXPECT_EQ(n.code, kPageFwd);
}

TEST_F(CtlScrollTest, ArrowsAndTracksStepByTheirCodesAndReversedBarsSwapThem) {
  struct Case {
    float at;  // position 40: thumb from 140 down to 100
    uint32_t code, reversedCode;
  } cases[] = {
      {10, kLineFwd, kLineBack},
      {230, kLineBack, kLineFwd},
      {50, kPageFwd, kPageBack},
      {170, kPageBack, kPageFwd},
  };
  for (uint32_t style : {0u, CTL_SCROLL_REVERSED}) {
    // Reversed, position 40 mirrors to 99 - 20 + 1 - 40 = 40: the thumb stays put.
    FrId bar = MakeBar(style, kTall, kHundred, 20, 40);
    for (const Case& c : cases) {
      notes.clear();
      Press(c.at);
      Release(c.at);
      EXPECT_EQ(notes, (std::vector<Note>{{style ? c.reversedCode : c.code, 0}})) << "style " << style << " at " << c.at;
    }
    FrDestroy(bar);
  }
}

TEST_F(CtlScrollTest, DragNotifiesOnlyChangedPositionsAndNeverMovesTheBar) {
  FrId bar = MakeBar(0, kTall, kHundred, 20, 10);  // thumb from 200 down to 160, 2 units a position
  Press(180);                                      // grabbed 20 below its near edge
  EXPECT_EQ(CtlGetMsg71(bar), uint32_t(CTL_SCROLL_PART_THUMB));
  EXPECT_TRUE(notes.empty());
  Frame();  // the press repaints the whole bar for a skin that shows the pressed part
  // The near edge keeps its distance of 20 to the mouse, and the position is (220 - near) / 2
  // rounded: a mouse at 178 puts the edge at 198 and gives 11. A new note needs a difference from
  // the position reported last, not from the stored one, which stays at 10. The edge is held
  // between 220 and 60.
  struct Step {
    float to;
    std::vector<Note> want;
    float thumbNear;
  } steps[] = {
      {179.25f, {}, 199.25f},            // 10.375 rounds to 10
      {178, {{kTo, 11}}, 198},            // 11
      {177.5f, {}, 197.5f},              // 11.25: the same position again
      {176, {{kTo, 12}}, 196},
      {500, {{kTo, 0}}, 220},             // above the bar: the thumb stops at the back arrow
      {-100, {{kTo, 80}}, 60},            // below it: the last page start
      {-50, {}, 60},
  };
  for (const Step& s : steps) {
    notes.clear();
    skin.drawn.clear();
    Move(s.to);
    Frame();
    EXPECT_EQ(notes, s.want) << "to " << s.to;
    EXPECT_EQ(skin.drawn.size(), 1u) << "to " << s.to << ": layer 5 repaints on every move";
    EXPECT_FLOAT_EQ(Thumb().first, s.thumbNear) << "to " << s.to;
    EXPECT_EQ(CtlGetMsg73(bar), 10u) << "the owner did not answer";
  }
  Release(-50);
  Frame();
  skin.drawn.clear();
  Move(100, 0);
  Frame();
  EXPECT_TRUE(skin.drawn.empty()) << "no drag without the button";
  Repaint(bar);
  EXPECT_FLOAT_EQ(Thumb().first, 200) << "released, the thumb shows the position again";
}

TEST_F(CtlScrollTest, HorizontalDragCountsFromTheLeft) {
  FrId bar = MakeBar(CTL_SCROLL_HORZ, kWide, kHundred, 20, 10);  // thumb from 40 to 80
  Press(50);                                                      // grabbed 10 right of its near edge
  // The near edge goes to 70 - 10 = 60, and (60 - 20) / 2 = 20. At 300 it is held at 180, the last
  // page start 80.
  Move(70);
  Move(300);
  EXPECT_EQ(notes, (std::vector<Note>{{kTo, 20}, {kTo, 80}}));
  Repaint(bar);
  EXPECT_FLOAT_EQ(Thumb().first, 180) << "kept on the track";
}

TEST_F(CtlScrollTest, ARangeNotStartingAtZeroPlacesTheThumbFromItsMinimum) {
  follow = true;
  // The last page start is 200 - 10 + 1 = 191, and 91 steps share the free way of 200 - 32 = 168.
  // The share of the page, 200 * 10 / 101, is below 20, so the thumb has its floor of 32.
  FrId bar = MakeBar(0, kTall, {100, 200}, 10, 100);  // 101 positions: thumb 32, 168 / 91 units a position
  Repaint(bar);
  auto [nearEdge, farEdge] = Thumb();
  EXPECT_FLOAT_EQ(nearEdge, 220) << "position 100 sits at the back arrow";
  EXPECT_FLOAT_EQ(farEdge, 188);
  Press(219);
  Move(0);
  EXPECT_EQ(notes, (std::vector<Note>{{kTo, 191}}));
  Release(0);
  EXPECT_EQ(CtlGetMsg73(bar), 191u);
  Repaint(bar);
  EXPECT_NEAR(Thumb().second, 20, 1e-3) << "the last position puts the thumb at the forward arrow";

  // A drag back to the start reports the minimum, not 0.
  notes.clear();
  Press(30);
  Move(500);
  EXPECT_EQ(notes, (std::vector<Note>{{kTo, 100}}));
}

TEST_F(CtlScrollTest, AThumbFillingTheTrackDragsToTheMinimumOnly) {
  // Ten positions with a page of 10 leave the thumb no free way, so the drag has nothing to divide
  // by and has to give the minimum 5. The loop accepts any number of notes as long as each says
  // so.
  FrId bar = MakeBar(0, kTall, {5, 14}, 10, 5);
  Press(120);
  EXPECT_EQ(CtlGetMsg71(bar), uint32_t(CTL_SCROLL_PART_THUMB));
  for (float to : {0.f, 240.f, 60.f}) Move(to);
  for (const Note& n : notes) EXPECT_EQ(n, (Note{kTo, 5}));
  Repaint(bar);
  auto [nearEdge, farEdge] = Thumb();
  EXPECT_FLOAT_EQ(nearEdge, 220);
  EXPECT_FLOAT_EQ(farEdge, 20);
}

TEST_F(CtlScrollTest, ReversedBarPutsPositionZeroAtTheForwardEnd) {
  follow = true;
  // A reversed bar draws the mirrored position: 80 - 0 = 80 puts the far edge at 20. The drag is
  // mirrored back, so the back end, drawn as 0, reports 80.
  FrId bar = MakeBar(CTL_SCROLL_REVERSED, kTall, kHundred, 20, 0);
  Repaint(bar);
  EXPECT_FLOAT_EQ(Thumb().second, 20);
  // Dragging the thumb to the back end gives the largest position.
  Press(40);
  Move(500);
  EXPECT_EQ(notes, (std::vector<Note>{{kTo, 80}}));
  Release(500);
  Repaint(bar);
  EXPECT_FLOAT_EQ(Thumb().first, 220);
}

// ---- Keys -------------------------------------------------------------------------------

TEST_F(CtlScrollTest, KeysNotifyStepsAndReversedBarsSwapThem) {
  struct Case {
    uint32_t key;
    uint32_t code, reversedCode;  // 0: nothing
  } cases[] = {
      {26, kPageFwd, kPageBack}, {27, kPageBack, kPageFwd}, {28, kLineFwd, kLineBack}, {30, kLineFwd, kLineBack},
      {29, kLineBack, kLineFwd}, {31, kLineBack, kLineFwd}, {20, 0, 0},                {21, 0, 0},
  };
  for (uint32_t style : {0u, CTL_SCROLL_REVERSED}) {
    // Keys reach the bar through the focus, so it is made a tab stop and the focus is asserted
    // before the first key.
    FrId bar = MakeBar(style | CTL_STYLE_TAB_STOP, kTall, kHundred, 20, 40);
    FrSetFocus(bar);
    ASSERT_TRUE(FrHasFocus(bar));
    for (const Case& c : cases) {
      notes.clear();
      Key(EVT_KEY_DOWN, c.key);
      Key(EVT_KEY_UP, c.key);
      uint32_t want = style ? c.reversedCode : c.code;
      std::vector<Note> expected;
      if (want) expected.push_back({want, 0});
      EXPECT_EQ(notes, expected) << "style " << style << " key " << c.key;
    }
    FrDestroy(bar);
  }
}

// ---- Smooth scroll ----------------------------------------------------------------------

TEST_F(CtlScrollTest, SmoothScrollStepsAddUpToTheAmountAtAnyFrameRate) {
  follow = true;
  struct Case {
    uint32_t ms;  // one frame
    int32_t amount;
  } cases[] = {{17, 32}, {7, 32}, {27, 32}, {17, -32}, {7, 1}, {27, 1000}};
  for (const Case& c : cases) {
    // 5000 in 0 to 10000 leaves room on both sides, so clamping does not cut any amount, not even
    // 1000.
    FrId bar = MakeBar(0, kTall, {0, 10000}, 10, 5000);
    skin.ticks.clear();
    CtlSendMsg75(bar, uintptr_t(c.amount));
    for (int i = 0; i < 100; ++i) Frame(c.ms);
    EXPECT_EQ(int32_t(CtlGetMsg73(bar)), 5000 + c.amount) << c.ms << " ms, amount " << c.amount;
    // A notification on every tick until 0.25 s have passed, then one more
    // tick to stop listening.
    ASSERT_EQ(skin.ticks.size(), notes.size() + 1) << c.ms << " ms";
    float spent = 0;
    // The last tick gives no notification and the one before it is the last step, so the sum
    // leaves out both. It has to be below 0.25 s, and adding the last step has to reach it. A tick
    // with an unchanged position still notifies, as the count for the amount of 1 requires.
    for (size_t i = 0; i + 2 < skin.ticks.size(); ++i) spent += skin.ticks[i];
    EXPECT_LT(spent, 0.25f) << c.ms << " ms";
    EXPECT_GE(spent + skin.ticks[notes.size() - 1], 0.25f) << c.ms << " ms";
    FrDestroy(bar);
  }
}

TEST_F(CtlScrollTest, ASecondSmoothScrollRestartsAndAPressStopsIt) {
  follow = true;
  FrId bar = MakeBar(0, kTall, {0, 10000}, 10, 5000);
  CtlSendMsg75(bar, 32);
  // Three frames are 51 ms of 250, so a part of the 32 is done. The second amount replaces what is
  // left instead of adding to it.
  for (int i = 0; i < 3; ++i) Frame(17);
  int32_t partial = int32_t(CtlGetMsg73(bar)) - 5000;
  EXPECT_GT(partial, 0);
  EXPECT_LT(partial, 32);
  CtlSendMsg75(bar, uintptr_t(-20));
  notes.clear();
  for (int i = 0; i < 30; ++i) Frame(17);
  EXPECT_EQ(int32_t(CtlGetMsg73(bar)), 5000 + partial - 20) << "the new amount from its beginning";
  EXPECT_GE(notes.size(), 14u) << "a full 0.25 s again";

  CtlSendMsg75(bar, 32);
  Frame(17);
  Press(180);  // the thumb is far off: a page step, and the scroll is over
  Release(180);
  notes.clear();
  skin.ticks.clear();
  for (int i = 0; i < 5; ++i) Frame(17);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(skin.ticks.size(), 1u) << "one more tick, then the bar stops listening";
}

TEST_F(CtlScrollTest, SmoothScrollsGoOnWhenTheOwnerIgnoresThem) {
  // follow stays false, so the position remains 5000 and each step is computed from there. The
  // values do not add up, and none can pass 5000 + 32.
  FrId bar = MakeBar(0, kTall, {0, 10000}, 10, 5000);
  CtlSendMsg75(bar, 32);
  for (int i = 0; i < 30; ++i) Frame(17);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(CtlGetMsg73(bar), 5000u);
  for (const Note& n : notes) {
    EXPECT_EQ(n.code, kTo);
    EXPECT_GE(n.value, 5000);
    EXPECT_LE(n.value, 5032) << "each step from the unmoved position";
  }
}

TEST_F(CtlScrollTest, ABarDestroyedByItsOwnerInTheMiddleOfAStepStopsCleanly) {
  FrId bar = MakeBar(0, kTall, kHundred, 20, 40);
  // The owner's answer to a notification destroys the bar while its procedure is still running,
  // first in a mouse press and then in a tick. Code after a notification must not touch the object
  // before checking that the frame still exists.
  Script(0, FR_MSG_CHILD_NOTIFY, Destroy(bar));
  Press(10);  // the step destroys the bar before its timer is armed
  EXPECT_FALSE(FrExists(bar));
  Release(10);
  FrId second = MakeBar(0, kTall, {0, 10000}, 10, 5000);
  Script(0, FR_MSG_CHILD_NOTIFY, Destroy(second));
  CtlSendMsg75(second, 32);
  Frame(17);
  EXPECT_FALSE(FrExists(second));
  // More frames give a timer or tick left behind the chance to reach the destroyed bar.
  for (int i = 0; i < 20; ++i) Frame(17);
}

// ---- Span into view ---------------------------------------------------------------------

TEST_F(CtlScrollTest, SpanIntoViewAsksForTheNearestPageThatShowsIt) {
  FrId bar = MakeBar(0, kTall, {0, 1000}, 10, 50);  // positions 50 to 60 visible
  // A span within one page goes to the near edge of the view: 45 starts it, or 65 - 10 = 55 ends
  // it. A longer one shows the end nearest the view, so 30 to 45 gives 45 - 10 = 35. Starts are
  // then clamped, so 1200 becomes 1000 - 10 + 1 = 991.
  struct Case {
    const char* what;
    CtlScrollSpan span;
    std::vector<Note> want;
  } cases[] = {
      {"before, fits: its start", {45, 48}, {{kTo, 45}}},
      {"before, larger than the page: its end at the page end", {30, 45}, {{kTo, 35}}},
      {"after, fits: its end at the page end", {58, 65}, {{kTo, 55}}},
      {"after, larger than the page: its start", {55, 80}, {{kTo, 55}}},
      {"inside", {52, 58}, {}},
      {"the whole page exactly", {50, 60}, {}},
      {"larger than the page, over the whole view", {40, 70}, {}},
      {"clamped to the range", {-8, -2}, {{kTo, 0}}},
      {"clamped at the far end", {1200, 1300}, {{kTo, 991}}},
  };
  for (const Case& c : cases) {
    notes.clear();
    CtlSendMsg76(bar, reinterpret_cast<uintptr_t>(&c.span));
    EXPECT_EQ(notes, c.want) << c.what;
  }
  // The message notifies and leaves the position at 50, so every case starts from the same view.
  EXPECT_EQ(CtlGetMsg73(bar), 50u);
}

}  // namespace
