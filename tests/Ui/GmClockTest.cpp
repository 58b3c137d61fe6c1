// The recharge clock's wipe read back from its dynamic geometry, and the two
// small procedures beside it: the focus-dropping edit and the plus button.
#include "Ui/Controls/GmClockApi.h"

#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float kGmClockTestTurn = 6.2831855f;

struct GmClockTestPoint {
  float x, y;
};

std::vector<GmClockVertex> GmClockTestVertices(const GmClock& clock) {
  const auto* d = static_cast<const CIGrDynaset*>(GrGeometryFromHandle(clock.geometry));
  std::vector<GmClockVertex> out(d->vertexCount);
  if (!out.empty()) std::memcpy(out.data(), d->vertexBytes.Data(), out.size() * sizeof(GmClockVertex));
  return out;
}

// The wipe's fan as the sweep table writes it for a square: rows ending at
// odd multiples of a quarter right angle, with slopes of 1, -1 and 0.
std::vector<GmClockTestPoint> GmClockTestSquareTable(const FrRect& r, float a) {
  const float ends[5] = {kGmClockTestTurn / 8, 3 * kGmClockTestTurn / 8, 5 * kGmClockTestTurn / 8,
                         7 * kGmClockTestTurn / 8, kGmClockTestTurn};
  const float slopes[5] = {1, -1, 1, -1, 0};
  const uint32_t edges[5] = {3, 2, 1, 0, 3};
  const float hw = (r.x1 - r.x0) / 2, hh = (r.y1 - r.y0) / 2, cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  auto edge = [&](uint32_t e, float t) -> GmClockTestPoint {
    switch (e) {
      case 0: return {r.x0, cy - hw / t};
      case 1: return {cx - hh * t, r.y0};
      case 2: return {r.x1, cy + hw / t};
      default: return {cx + hh * t, r.y1};
    }
  };
  uint32_t row = 0;
  while (row < 5 && !(ends[row] > a)) ++row;
  std::vector<GmClockTestPoint> out;
  if (row == 5) return out;
  GmClockTestPoint current = edge(edges[row], std::tan(a));
  for (; row < 5; ++row) {
    out.push_back({cx, cy});
    out.push_back(current);
    current = edge(edges[row], slopes[row]);
    out.push_back(current);
  }
  return out;
}

// Whether p lies in the triangle (edges included, to a small tolerance).
bool GmClockTestInside(GmClockTestPoint p, const GmClockVertex* t) {
  float sign[3];
  for (int i = 0; i < 3; ++i) {
    const GmClockVertex &a = t[i], &b = t[(i + 1) % 3];
    sign[i] = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  }
  const float eps = 1e-3f;
  return (sign[0] >= -eps && sign[1] >= -eps && sign[2] >= -eps) || (sign[0] <= eps && sign[1] <= eps && sign[2] <= eps);
}

class GmClockTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
  }
  void TearDown() override {
    for (GmClock* c : live) GmClockDestroy(c);
    // A focused edit box sets the input-mode indicator, which outlives the kit.
    EvtEditSetIndicator(0, 0);
    UiKit::TearDown();
  }
  // A clock destroyed at teardown unless the test destroys it (Forget).
  GmClock* Make(GmClock* clock, float duration) {
    GmClockInit(clock, duration);
    live.push_back(clock);
    return clock;
  }
  void Forget(GmClock* clock) { std::erase(live, clock); }
  // Sets the time and draws over `rect`; answers the vertices.
  std::vector<GmClockVertex> Wipe(GmClock* clock, float elapsed, float duration, const FrRect& rect) {
    GmClockSet(clock, elapsed, duration);
    HandleClose(GmClockDraw(clock, rect));
    return GmClockTestVertices(*clock);
  }
  std::vector<GmClock*> live;
};

TEST_F(GmClockTest, RebuildOnASquare) {
  GmClock clock;
  Make(&clock, 8);
  const FrRect square = {10, 20, 50, 60};
  struct Row {
    float elapsed;
    uint32_t vertices;
  } rows[] = {{0, 15}, {1, 12}, {2, 12}, {4, 9}, {7, 3}, {8, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.elapsed);
    const std::vector<GmClockVertex> v = Wipe(&clock, r.elapsed, 8, square);
    ASSERT_EQ(v.size(), r.vertices);
    const std::vector<GmClockTestPoint> table = GmClockTestSquareTable(square, r.elapsed / 8 * kGmClockTestTurn);
    ASSERT_EQ(table.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_NEAR(v[i].x, table[i].x, 1e-4) << i;
      EXPECT_NEAR(v[i].y, table[i].y, 1e-4) << i;
      EXPECT_EQ(v[i].z, 0);
      EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
      EXPECT_EQ(v[i].u, 0.5f);
      EXPECT_EQ(v[i].v, 0.5f);
    }
  }
  // At the start a fan from the top centre all the way round; at half time
  // from the bottom centre (the angle pi on edge 1).
  std::vector<GmClockVertex> v = Wipe(&clock, 0, 8, square);
  EXPECT_EQ(v[1].x, 30);
  EXPECT_EQ(v[1].y, 60);
  EXPECT_EQ(v[14].x, 30);
  EXPECT_EQ(v[14].y, 60);
  v = Wipe(&clock, 4, 8, square);
  EXPECT_NEAR(v[1].x, 30, 1e-4);
  EXPECT_EQ(v[1].y, 20);
}

TEST_F(GmClockTest, WipeCoversExactlyWhatIsStillToRun) {
  const FrRect shapes[] = {{0, 0, 40, 40}, {0, 0, 80, 40}, {5, 10, 35, 100}, {-3, -7, 1, 5}};
  GmClock clock;
  Make(&clock, 1);
  for (const FrRect& r : shapes) {
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    for (int k = 0; k < 48; ++k) {
      const float fraction = (float(k) + 0.37f) / 48;
      SCOPED_TRACE(testing::Message() << "rect " << r.x1 - r.x0 << " x " << r.y1 - r.y0 << " at " << fraction);
      const std::vector<GmClockVertex> v = Wipe(&clock, fraction, 1, r);
      ASSERT_EQ(v.size() % 3, 0u);
      for (const GmClockVertex& p : v) {
        const bool centre = p.x == cx && p.y == cy;
        const bool boundary = (std::fabs(p.x - r.x0) < 1e-4f || std::fabs(p.x - r.x1) < 1e-4f ||
                               std::fabs(p.y - r.y0) < 1e-4f || std::fabs(p.y - r.y1) < 1e-4f) &&
                              p.x >= r.x0 - 1e-4f && p.x <= r.x1 + 1e-4f && p.y >= r.y0 - 1e-4f && p.y <= r.y1 + 1e-4f;
        EXPECT_TRUE(centre || boundary) << p.x << ", " << p.y;
      }
      const float a = fraction * kGmClockTestTurn;
      constexpr int kGrid = 17;
      for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
          const GmClockTestPoint p = {r.x0 + (r.x1 - r.x0) * (i + 0.5f) / kGrid, r.y0 + (r.y1 - r.y0) * (j + 0.5f) / kGrid};
          float angle = std::atan2(p.x - cx, p.y - cy);  // clockwise from up
          if (angle < 0) angle += kGmClockTestTurn;
          // Points on the fan's two bounding rays belong to either side.
          if (std::fabs(angle - a) < 1e-3f || angle < 1e-3f || (p.x == cx && p.y == cy)) continue;
          bool covered = false;
          for (size_t t = 0; t + 2 < v.size() && !covered; t += 3) covered = GmClockTestInside(p, &v[t]);
          EXPECT_EQ(covered, angle >= a) << p.x << ", " << p.y << " at angle " << angle;
        }
      }
    }
  }
}

TEST_F(GmClockTest, AdvanceStopsAtTheDuration) {
  GmClock clock;
  Make(&clock, 2);
  HandleClose(GmClockDraw(&clock, {0, 0, 32, 32}));
  EXPECT_EQ(GmClockTestVertices(clock).size(), 15u);
  EXPECT_TRUE(GmClockAdvance(&clock, 0.5f));
  EXPECT_EQ(clock.elapsed, 0.5f);
  EXPECT_EQ(GmClockTestVertices(clock).size(), 12u);
  EXPECT_FALSE(GmClockAdvance(&clock, 5));
  EXPECT_EQ(clock.elapsed, 2);
  EXPECT_TRUE(GmClockTestVertices(clock).empty()) << "a finished clock draws nothing";
  EXPECT_FALSE(GmClockAdvance(&clock, 0.1f));
  EXPECT_EQ(clock.elapsed, 2);
}

TEST_F(GmClockTest, TimesFromTheServerThatDoNotFit) {
  GmClock clock;
  Make(&clock, 3);
  TakeLog();
  // Past the duration: finished, logged once.
  EXPECT_TRUE(Wipe(&clock, 5, 3, {0, 0, 32, 32}).empty());
  EXPECT_EQ(clock.elapsed, 3);
  const std::vector<std::string> lines = TakeLog();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("GmClock") != std::string::npos; }), 1);
  EXPECT_FALSE(GmClockAdvance(&clock, 1));
  // No duration, or times that are not numbers: nothing drawn, no NaN.
  struct Row {
    float elapsed, duration;
  } rows[] = {{0, 0}, {1, 0}, {0, -2}, {NAN, 2}, {0, NAN}, {0, INFINITY}, {-INFINITY, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.elapsed << " of " << r.duration);
    EXPECT_TRUE(Wipe(&clock, r.elapsed, r.duration, {0, 0, 32, 32}).empty());
    EXPECT_FALSE(GmClockAdvance(&clock, 1));
    EXPECT_TRUE(GmClockTestVertices(clock).empty());
  }
  GmClock none;
  Make(&none, 0);
  HandleClose(GmClockDraw(&none, {0, 0, 32, 32}));
  EXPECT_TRUE(GmClockTestVertices(none).empty());
  EXPECT_XQ_ASSERT(GmClockDraw(&none, {32, 0, 0, 32}), "not ordered");
}

TEST_F(GmClockTest, ClocksShareOneMaterial) {
  GmClock a, b;
  Make(&a, 1);
  Make(&b, 1);
  HGrModel ma = GmClockDraw(&a, {0, 0, 16, 16});
  HGrModel mb = GmClockDraw(&b, {0, 0, 16, 16});
  CIGrModel* ra = GrModelFromHandle(ma);
  EXPECT_EQ(ra->parts[0].material, GrModelFromHandle(mb)->parts[0].material);
  EXPECT_EQ(ra->layer, 6u);
  EXPECT_EQ(GrModelGetTransform(ra, 0)->m[0][0], 1);
  EXPECT_EQ(GrModelGetTransform(ra, 0)->m[0][3], 0);
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> texels = ModelTexels(ma, &w, &h);
  ASSERT_FALSE(texels.empty());
  EXPECT_EQ(texels[0] >> 24, 0xA0u);
  EXPECT_EQ(texels[0] & 0xFFFFFF, 0u);
  const CIGrMaterial* shared = ra->parts[0].material;
  HandleClose(ma);
  HandleClose(mb);
  GmClockDestroy(&a);
  Forget(&a);
  // The survivor's next model still has it.
  mb = GmClockDraw(&b, {0, 0, 16, 16});
  EXPECT_EQ(GrModelFromHandle(mb)->parts[0].material, shared);
  HandleClose(mb);
  GmClockDestroy(&b);
  Forget(&b);
  EXPECT_XQ_ASSERT(GmClockDestroy(&b), "no clock counted");
}

TEST_F(GmClockTest, EditDropsTheFocusUnlessItsFlagsKeepIt) {
  const FrId edit = FrCreate(host, CTL_STYLE_TAB_STOP, 0, UiCtlEditFocusProc, 0, u"Edit");
  FrSetRect(edit, {100, 100}, {200, 26});
  Frame();
  EXPECT_TRUE(FrHasHandler(edit, UiCtlEditHostProc));
  for (uint32_t code : {8u, 9u, 10u, 11u, 12u}) {
    for (uint32_t flags = 0; flags < 8; ++flags) {
      SCOPED_TRACE(testing::Message() << "code " << code << " flags " << flags);
      FrSetHandlerFlags(edit, UiCtlEditFocusProc, flags, 7 & ~flags);
      FrSetFocus(edit);
      ASSERT_EQ(FrGetFocus(), edit);
      FrNotifyParent(edit, code, 0, 0);
      const bool drops = code >= 9 && code <= 11 && !(flags & (1u << (code - 9)));
      EXPECT_EQ(FrGetFocus() == edit, !drops);
    }
  }
  FrDestroy(edit);
}

TEST_F(GmClockTest, PlusButton) {
  UseUiStrings(0);
  const FrId plus = FrCreate(host, 0, 0, UiCtlPlusBtnProc, 0, u"Plus");
  const FrId plain = FrCreate(host, UI_CTL_BTN_FACE, 0, UiCtlBtnProc, 0, u"Plain");
  FrSetHandlerFlags(plain, UiCtlBtnProc, UI_CTL_BTN_TOGGLE, 0);
  FrSetRect(plus, {100, 100}, {40, 20});
  FrSetRect(plain, {100, 200}, {40, 20});
  Frame();
  EXPECT_TRUE(FrFromId(plus)->style & UI_CTL_BTN_FACE);
  EXPECT_TRUE(FrHasHandler(plus, UiCtlBtnProc));
  bool toggle = false;
  for (const FrHandlerEntry& e : FrFromId(plus)->handlers.entries)
    if (e.proc == UiCtlBtnProc) toggle = e.flags & UI_CTL_BTN_TOGGLE;
  EXPECT_TRUE(toggle);
  EXPECT_TRUE(FrHasTooltip(plus));
  EXPECT_EQ(FrGetPreferredSize(plus, {0, 0}).x, FrGetPreferredSize(plain, {0, 0}).x + 16);
  // The tooltip shows text 8 naming "+".
  MouseAt(EVT_MOUSE_MOVE, 120, 110, 0);
  Frame();
  const FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
  ASSERT_NE(tip, 0u);
  Array<wchar> source;
  CtlTextMlGetSourceText(FrGetChild(tip, 0), &source);
  const wchar* expected = TextFormatId(8, 7, static_cast<const wchar*>(u"+"), 0);
  EXPECT_EQ(std::u16string(source.Data()), std::u16string(expected, TextTermOf(expected) - 1));
  FrDestroy(plus);
  FrDestroy(plain);
}

}  // namespace
