// The progress bar geometry read back from the renderer's objects: the
// sliding strip, the plain bar, pip rows, vertical bars and the easing rules.
#include "Ui/Controls/UiCtlProgressApi.h"

#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <functional>
#include <vector>

namespace {

class UiCtlProgressTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    material = GrBuildSolidMaterial(0xFFFFFFFFu, 0, 0);
  }
  void TearDown() override {
    HandleClose(material);
    UiKit::TearDown();
  }
  // The strip art of the tests: T 256, edge segment [180, 186], v0 0.25 and v1 0.75.
  UiProgressArt Art() const { return {material, 0, 0.25f, 1, 0.75f, 256, 32, 180, 186}; }
  // Runs `draw` while the frame paints content layer 4, as a bar's message
  // 78 does.
  FrId PaintLayer4(std::function<void(FrId)> draw) {
    Script(0, FR_MSG_PAINT_LAYERS, [draw](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      if (reinterpret_cast<const FrPaintRec*>(p1)->mask & (1u << 4)) draw(msg->frameId);
      return 0u;
    });
    const FrId frame = Create(0, 0);
    FrSetRect(frame, {0, 0}, {200, 20});
    Frame();
    return frame;
  }
  HGrMaterial material = nullptr;
};

struct UiProgressStripCase {
  const char* what;
  float width;
  float fraction;
  std::vector<float> xs, us;  // per pair of vertices
};

TEST_F(UiCtlProgressTest, StripSlidesItsEdgeToTheFillPoint) {
  const UiProgressStripCase cases[] = {
      // The edge at x0: no left quad, the empty column right of the strip.
      {"empty", 600, 0, {0, 76, 600}, {180.0f / 256, 1, 1}},
      // The edge at x1 - s: the filled column on the left, no right quad.
      {"full", 600, 1, {0, 414, 600}, {0, 0, 1 - 70.0f / 256}},
      {"half", 600, 0.5f, {0, 117, 373, 600}, {0, 0, 1, 1}},
      // A bar narrower than the strip shows only a window of it.
      {"narrow", 100, 0.5f, {0, 100}, {133.0f / 256, 1 - 23.0f / 256}},
      // Out of range: clamped rather than an inverted quad.
      {"beyond full", 600, 1.5f, {0, 414, 600}, {0, 0, 1 - 70.0f / 256}},
      {"below empty", 600, -2, {0, 76, 600}, {180.0f / 256, 1, 1}},
  };
  for (const UiProgressStripCase& c : cases) {
    SCOPED_TRACE(c.what);
    HGrModel model = UiProgressStripModel({0, 10, c.width, 30}, Art(), c.fraction);
    ASSERT_NE(model, nullptr);
    const std::vector<FrKitVertex> v = ModelVertices(model);
    ASSERT_EQ(v.size(), 2 * c.xs.size());
    for (size_t p = 0; p < c.xs.size(); ++p) {
      SCOPED_TRACE(p);
      // Each pair: v0 at y1, v1 at y0.
      EXPECT_EQ(v[2 * p], (FrKitVertex{c.xs[p], 30, 0, c.us[p], 0.25f}));
      EXPECT_EQ(v[2 * p + 1], (FrKitVertex{c.xs[p], 10, 0, c.us[p], 0.75f}));
    }
    const std::vector<uint16_t> indices = ModelIndices(model);
    ASSERT_EQ(indices.size(), 6 * (c.xs.size() - 1));
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6), (std::vector<uint16_t>{0, 2, 1, 2, 3, 1}));
    EXPECT_EQ(indices.back(), 2 * c.xs.size() - 3);
    CIGrModel* m = GrModelFromHandle(model);
    EXPECT_EQ(m->layer, UI_PROGRESS_MODEL_LAYER);
    EXPECT_EQ(m->partCount, 1u);
    HandleClose(model);
  }
}

TEST_F(UiCtlProgressTest, FractionOfTheRequest) {
  struct Row {
    uint32_t value, maximum;
    float fraction;
  } rows[] = {{0, 0, 0}, {5, 0, 0}, {30, 100, 0.3f}, {100, 100, 1}, {150, 100, 1}, {UINT32_MAX, UINT32_MAX, 1}};
  for (const Row& r : rows) EXPECT_FLOAT_EQ(UiProgressFraction(r.value, r.maximum), r.fraction) << r.value;
  // The engine bar's message 78 record and its repaint bits as read by the skins.
  const wchar text[] = u"42%";
  const CtlProgressDrawRec rec = {0x30, {1, 2, 3, 4}, {0, 0, 5, 6}, 7, 8, text};
  const UiProgressDraw draw = UiProgressDrawOf(reinterpret_cast<uintptr_t>(&rec));
  EXPECT_EQ(draw.layers, UI_PROGRESS_LAYER_FILL | UI_PROGRESS_LAYER_OVERLAY);
  EXPECT_EQ(draw.rect.x1, 3);
  EXPECT_EQ(draw.value, 7u);
  EXPECT_EQ(draw.maximum, 8u);
  EXPECT_EQ(draw.text, text);
  for (uint32_t bits = 0; bits < 8; ++bits) {
    const UiProgressRepaint r = UiProgressRepaintOf(bits);
    EXPECT_EQ(r.bar, (bits & 3) != 0) << bits;
    EXPECT_EQ(r.text, (bits & 4) != 0) << bits;
  }
}

TEST_F(UiCtlProgressTest, PlainBarSplitsAtTheFill) {
  HGrModel model = UiProgressPlainModel({10, 0, 110, 20}, 0.3f);
  CIGrModel* m = GrModelFromHandle(model);
  ASSERT_EQ(m->partCount, 2u);
  EXPECT_EQ(m->layer, UI_PROGRESS_MODEL_LAYER);
  const float edges[2][2] = {{10, 40}, {40, 110}};
  const uint32_t colours[2] = {0xFFFF00FFu, 0xFF800080u};
  for (uint32_t part = 0; part < 2; ++part) {
    SCOPED_TRACE(part);
    const CIGrGeosetData* data = m->parts[part].geoset->data;
    ASSERT_EQ(data->format, 257u);
    ASSERT_EQ(data->vertexCount, 4u);
    const auto* v = reinterpret_cast<const FrKitVertex*>(data->vertices.Data());
    EXPECT_EQ(v[0].x, edges[part][0]);
    EXPECT_EQ(v[3].x, edges[part][1]);
    EXPECT_EQ(data->indices.Count(), 6u);
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> texels = ModelTexels(model, &w, &h, part);
    ASSERT_FALSE(texels.empty());
    // The solid texture may hold fewer bits per channel.
    for (uint32_t shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(double((texels[0] >> shift) & 0xFF), double((colours[part] >> shift) & 0xFF), 4) << shift;
  }
  HandleClose(model);
}

// One hold on the shared pip list for a scope, so that a failed test does not
// leave it held for the next.
struct UiProgressPipHold {
  UiProgressPipHold() : list(UiProgressPipListAcquire()) {}
  ~UiProgressPipHold() { UiProgressPipListRelease(); }
  HFrameImageList list;
};

struct UiProgressPipCase {
  const char* what;
  FrRect rect;
  int32_t count;
  float height, reserved;
  std::vector<float> lefts;  // each pip's x0, in the order drawn
};

TEST_F(UiCtlProgressTest, PipRowsFromTheCentre) {
  // Pips 16 high are 10 wide.
  const UiProgressPipCase cases[] = {
      {"four right", {0, 0, 200, 20}, 4, 16, 0, {115, 125, 135, 145}},
      {"three left", {0, 0, 200, 20}, -3, 16, 0, {75, 65, 55}},
      {"reserved widens the gap", {0, 0, 200, 20}, 2, 16, 30, {125, 135}},
      // Near the end the row moves in to keep a pip's width of room.
      {"pushed in", {0, 0, 80, 20}, 4, 16, 0, {30, 40, 50, 60}},
      // Five on a short bar: only the pips wholly inside.
      {"five on a short bar", {0, 0, 40, 20}, 5, 16, 0, {0, 10, 20}},
      {"five left on a short bar", {0, 0, 40, 20}, -5, 16, 0, {30, 20, 10}},
      {"half height", {0, 0, 200, 20}, 1, 8, 4, {107}},
  };
  const UiProgressPipHold hold;
  ASSERT_NE(hold.list, nullptr);
  for (const UiProgressPipCase& c : cases) {
    SCOPED_TRACE(c.what);
    Array<HGrModel> list(8);
    const FrId frame =
        PaintLayer4([&](FrId f) { UiProgressPipRow(f, 4, c.rect, c.count, c.height, c.reserved, &list); });
    ASSERT_EQ(list.Count(), c.lefts.size());
    const float f = c.height * 10 / 16, cy = (c.rect.y0 + c.rect.y1) / 2;
    for (uint32_t i = 0; i < list.Count(); ++i) {
      const std::vector<FrKitVertex> v = ModelVertices(list[i]);
      ASSERT_EQ(v.size(), 4u);
      float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
      for (const FrKitVertex& p : v) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      EXPECT_FLOAT_EQ(x0, c.lefts[i]) << i;
      EXPECT_FLOAT_EQ(x1 - x0, f) << i;
      EXPECT_FLOAT_EQ(y0, cy - c.height / 2) << i;
      EXPECT_FLOAT_EQ(y1, cy + c.height / 2) << i;
      EXPECT_EQ(CellShown(list[i], {10, 16}, {32, 16}), c.count > 0 ? 1u : 0u) << i;
      HandleClose(list[i]);
    }
    EXPECT_EQ(LayerModels(frame, 4).size(), c.lefts.size());
    FrDestroy(frame);
  }
}

TEST_F(UiCtlProgressTest, PipRowPreconditionsAreFatal) {
  const FrId frame = Create(0, 0);
  const FrRect good = {0, 0, 100, 20};
  EXPECT_XQ_ASSERT(UiProgressPipRow(frame, 4, good, 1, 16, 0, nullptr), "not held");
  const UiProgressPipHold hold;
  EXPECT_XQ_ASSERT(UiProgressPipRow(frame, 10, good, 1, 16, 0, nullptr), "content layer 9");
  EXPECT_XQ_ASSERT(UiProgressPipRow(frame, 4, {100, 0, 0, 20}, 1, 16, 0, nullptr), "not ordered");
  EXPECT_XQ_ASSERT(UiProgressPipRow(frame, 4, good, 0, 16, 0, nullptr), "no pips");
  EXPECT_XQ_ASSERT(UiProgressPipRow(frame, 4, good, 1, 0, 0, nullptr), "no height");
  EXPECT_XQ_ASSERT(UiProgressPipRow(frame, 4, good, 1, 16, -1, nullptr), "negative reserved");
  FrDestroy(frame);
}

TEST_F(UiCtlProgressTest, PipListLivesFromFirstAcquireToLastRelease) {
  const HFrameImageList first = UiProgressPipListAcquire();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(UiProgressPipListAcquire(), first);
  UiProgressPipListRelease();
  // Still held once: a row can use it.
  const FrId frame = PaintLayer4([](FrId f) { UiProgressPipRow(f, 4, {0, 0, 100, 20}, 1, 16, 0, nullptr); });
  EXPECT_EQ(LayerModels(frame, 4).size(), 1u);
  FrDestroy(frame);
  UiProgressPipListRelease();
  EXPECT_XQ_ASSERT(UiProgressPipListRelease(), "released more often");
  // Made anew after the last release.
  EXPECT_NE(UiProgressPipListAcquire(), nullptr);
  UiProgressPipListRelease();
}

TEST_F(UiCtlProgressTest, TallBarIsBuiltTurnedAndTurnedBack) {
  FrRect rect = {0, 0, 20, 100};
  ASSERT_TRUE(UiProgressTurn(&rect));
  EXPECT_EQ(rect.x0, 0);
  EXPECT_EQ(rect.y0, -20);
  EXPECT_EQ(rect.x1, 100);
  EXPECT_EQ(rect.y1, 0);
  FrRect wide = {0, 0, 100, 20};
  EXPECT_FALSE(UiProgressTurn(&wide));
  EXPECT_EQ(wide.x1, 100);

  HGrModel models[2] = {UiProgressStripModel(rect, Art(), 0.5f), UiProgressPlainModel(rect, 0.5f)};
  UiProgressTurnBack(2, models);
  for (HGrModel model : models) {
    // The turned rectangle's corners land back on the tall bar's.
    const GrMatrix* t = GrModelGetTransform(GrModelFromHandle(model), 0);
    const float corners[2][2] = {{0, -20}, {100, 0}}, back[2][2] = {{20, 0}, {0, 100}};
    for (uint32_t i = 0; i < 2; ++i) {
      const float x = corners[i][0], y = corners[i][1];
      EXPECT_FLOAT_EQ(t->m[0][0] * x + t->m[0][1] * y + t->m[0][3], back[i][0]);
      EXPECT_FLOAT_EQ(t->m[1][0] * x + t->m[1][1] * y + t->m[1][3], back[i][1]);
    }
    HandleClose(model);
  }
}

TEST_F(UiCtlProgressTest, EasingAndBlend) {
  struct EaseRow {
    float t, d, ease;
  } eases[] = {{0.3f, 0, 1}, {0.3f, -1, 1}, {2, 2, 0}, {0, 2, 1}, {1, 2, 0.5f}, {3, 2, 0}, {0.5f, 2, 0.84375f}};
  for (const EaseRow& r : eases) EXPECT_FLOAT_EQ(UiProgressEase(r.t, r.d), r.ease) << r.t << " of " << r.d;
  struct BlendRow {
    float t;
    uint32_t start, target, out;
  } blends[] = {
      {0, 0x10203040u, 0xF0E0D0C0u, 0xF0E0D0C0u},
      {0.5f, 0x10203040u, 0xF0E0D0C0u, 0x10203040u},
      {0.8f, 0x10203040u, 0xF0E0D0C0u, 0x10203040u},
      // Halfway, each byte truncated: (0x00 + 0xFF) / 2 = 0x7F.
      {0.25f, 0x00FF0010u, 0xFF00FF11u, 0x7F7F7F10u},
  };
  for (const BlendRow& r : blends) EXPECT_EQ(UiProgressBlend(r.t, r.start, r.target), r.out) << r.t;
}

}  // namespace
