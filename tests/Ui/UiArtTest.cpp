// The UI art routines on the recorded content layers: selection border,
// banner, framed panel, small button and loading band.
#include "Ui/UiArtDrawApi.h"

#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/frame/FrKit.h"
#include "support/ui/UiKit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class UiArtTest : public UiKit {
 protected:
  // A frame of `size` under the host whose procedure 0 runs `paint` on message 8.
  FrId Painted(Vec2 size, std::function<void(FrId, const FrPaintRec*)> paint) {
    Script(0, FR_MSG_PAINT_LAYERS, [paint](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      paint(msg->frameId, reinterpret_cast<const FrPaintRec*>(p1));
      return 0u;
    });
    const FrId frame = Create(host, 0);
    FrSetRect(frame, {10, 10}, size);
    Frame();
    return frame;
  }
  // The first texel of the layer's first model (each art file is one colour).
  static uint32_t UiArtTexel(FrId frame, uint32_t layer) {
    std::vector<HGrModel> models = LayerModels(frame, layer);
    if (models.empty()) return 0;
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> texels = ModelTexels(models[0], &w, &h);
    return texels.empty() ? 0 : texels[0];
  }
  // The cell a small button shows: the texture coordinates of its quad on the
  // 64 x 32 page (cells 0 and 1 on the top row, 2 below).
  static uint32_t UiArtCellShown(FrId button) {
    std::vector<HGrModel> models = LayerModels(button, 0);
    if (models.empty()) return 99;
    const std::vector<FrKitVertex> v = ModelVertices(models.back());
    float u = 0, vv = 0;
    for (const FrKitVertex& p : v) u += p.u / v.size(), vv += p.v / v.size();
    return vv > 0.5f ? 2 : u > 0.5f ? 1 : 0;
  }
};

std::pair<float, float> UiArtSpanX(const std::vector<FrKitVertex>& v) {
  auto [lo, hi] = std::minmax_element(v.begin(), v.end(), [](auto& a, auto& b) { return a.x < b.x; });
  return {lo->x, hi->x};
}

TEST_F(UiArtTest, SelectBorderByFlags) {
  const uint32_t colours[3] = {ArtColour(UI_ART_SELECT_BORDER_0),
                               ArtColour(UI_ART_SELECT_BORDER_1),
                               ArtColour(UI_ART_SELECT_BORDER_2)};
  ASSERT_NE(colours[0], colours[1]);
  ASSERT_NE(colours[1], colours[2]);
  struct Case {
    int selected, highlighted;
    int image;  // -1: nothing
  };
  const Case cases[] = {{0, 0, -1}, {1, 0, 1}, {0, 1, 0}, {1, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "selected " << c.selected << " highlighted " << c.highlighted);
    const FrId frame = Painted({200, 100}, [&](FrId f, const FrPaintRec*) {
      const FrRect r = {20, 30, 120, 70};
      UiArtDrawSelectBorder(f, &r, 3, c.selected, c.highlighted, nullptr);
    });
    // On the caller's layer: the caret's, 7, shows only with the focus.
    for (uint32_t layer = 0; layer < FR_CONTENT_LAYERS; ++layer) {
      if (layer != 3) EXPECT_TRUE(LayerModels(frame, layer).empty()) << layer;
    }
    const std::vector<HGrModel> models = LayerModels(frame, 3);
    if (c.image < 0) {
      EXPECT_TRUE(models.empty());
    } else {
      ASSERT_EQ(models.size(), 1u);
      EXPECT_EQ(UiArtTexel(frame, 3), colours[c.image]);
      // Grown by 2, corners of 16.
      std::vector<FrKitVertex> v = ModelVertices(models[0]);
      std::vector<float> xs, ys;
      for (const FrKitVertex& p : v) xs.push_back(p.x), ys.push_back(p.y);
      std::sort(xs.begin(), xs.end());
      xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
      std::sort(ys.begin(), ys.end());
      ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
      EXPECT_EQ(xs, (std::vector<float>{18, 34, 106, 122}));
      EXPECT_EQ(ys, (std::vector<float>{28, 44, 56, 72}));
    }
    FrDestroy(frame);
    Unscript(0, FR_MSG_PAINT_LAYERS);
  }
}

// Each under both of its names.
TEST_F(UiArtTest, BannerAcrossTheWidth) {
  const uint32_t banner = ArtColour(UI_ART_BANNER);
  for (auto draw : {UiDrawBannerArt, UiDrawBarBackground}) {
    const FrId frame = Painted({300, 100}, [draw](FrId f, const FrPaintRec*) { draw(f, 300, 2); });
    ASSERT_EQ(LayerModels(frame, 2).size(), 1u) << "the caller's layer";
    EXPECT_TRUE(LayerModels(frame, 7).empty());
    EXPECT_EQ(UiArtTexel(frame, 2), banner);
    const std::vector<FrKitVertex> v = ModelVertices(LayerModels(frame, 2)[0]);
    EXPECT_EQ(UiArtSpanX(v), std::make_pair(0.0f, 300.0f));
    FrDestroy(frame);
    Unscript(0, FR_MSG_PAINT_LAYERS);
  }
}

TEST_F(UiArtTest, PanelFrameDrawsItsGridAndAnswersMargins) {
  for (FrProc proc : {UiPanelFrameProc, UiPanelBackgroundProc}) {
    const FrId frame = FrCreate(host, 0, 0, proc, 0, u"Panel");
    FrSetRect(frame, {10, 10}, {200, 150});
    Frame();
    // On layer 0, under the frame's own content: on the caret's layer 7 it
    // covered the frame's texts.
    ASSERT_EQ(LayerModels(frame, 0).size(), 1u);
    EXPECT_TRUE(LayerModels(frame, 7).empty());
    // Over the whole frame: client-local, so from minus the left margin.
    EXPECT_EQ(UiArtSpanX(ModelVertices(LayerModels(frame, 0)[0])), std::make_pair(-8.0f, 192.0f));
    const FrRect m = FrGetMargins(frame);  // left, bottom, right, top
    EXPECT_EQ(m.x0, 8);
    EXPECT_EQ(m.y0, 10);
    EXPECT_EQ(m.x1, 16);
    EXPECT_EQ(m.y1, 14);
    FrHitRec hit = {};
    const FrMsgRec msg = {frame, FR_MSG_HIT_OUTER, nullptr, 0, 0, 0};
    EXPECT_EQ(proc(&msg, reinterpret_cast<uintptr_t>(&hit), 0), 0u);
    FrDestroy(frame);
    Frame();
  }
}

TEST_F(UiArtTest, SmallButtonCells) {
  const FrId button = FrCreate(host, 0, 0, UiSmallBtnProc, 0, u"Small");
  FrSetRect(button, {40, 40}, {32, 16});
  Frame();
  EXPECT_EQ(UiArtCellShown(button), 0u);
  // The size query answers the cell (the framework adds the button's margins).
  Vec2 preferred = {};
  FrPreferredSizeRec query = {0, 0, &preferred};
  const FrMsgRec sizeMsg = {button, FR_MSG_PREFERRED_SIZE, nullptr, 0, 0, 0};
  UiSmallBtnProc(&sizeMsg, reinterpret_cast<uintptr_t>(&query), 0);
  EXPECT_EQ(preferred.x, 32);
  EXPECT_EQ(preferred.y, 16);
  struct Step {
    const char* name;
    std::function<void()> act;
    uint32_t cell, held;
  };
  const Vec2 centre = FrMapPoint(button, {16, 8}, 0);
  const Step steps[] = {
      {"hovered", [&] { MouseAt(EVT_MOUSE_MOVE, centre.x, centre.y, 0); }, 1, 0},
      {"left", [&] { MouseAt(EVT_MOUSE_MOVE, 600, 600, 0); }, 0, 0},
      {"ticked", [&] { FrSendMsg(button, 71, 1, 0); }, 1, 0},
      {"not ticked", [&] { FrSendMsg(button, 71, 0, 0); }, 0, 0},
      {"disabled wins", [&] { FrSendMsg(button, 71, 1, 0), FrEnable(button, 0); }, 2, 0},
      {"enabled again", [&] { FrEnable(button, 1), FrSendMsg(button, 71, 0, 0); }, 0, 0},
      {"pressed", [&] { MouseAt(EVT_MOUSE_MOVE, centre.x, centre.y, 0), MouseAt(EVT_MOUSE_DOWN, centre.x, centre.y, 1); },
       1, 1},
      // The pointer leaving the window takes the hover: the held state alone lights the cell.
      {"held, pointer out of the window",
       [&] {
         Mouse(30, {});
         EXPECT_EQ(FrGetMouseOver(), 0u);
       },
       1, 1},
      {"released outside", [&] { MouseAt(EVT_MOUSE_UP, 600, 600, 0); }, 0, 0},
  };
  for (const Step& s : steps) {
    s.act();
    FrInvalidateLayers(button, 1);
    Frame();
    EXPECT_EQ(UiArtCellShown(button), s.cell) << s.name;
    EXPECT_EQ(CtlGetMsg73(button), s.held) << s.name;
  }
  FrDestroy(button);
}

TEST_F(UiArtTest, LoadingBandVertices) {
  struct Case {
    float width;
    float cap, capU;
  };
  const Case cases[] = {{1024, 384, 0.75f}, {700, 350, 350.0f / 384}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const FrId frame = Painted({c.width, 300}, [&](FrId f, const FrPaintRec* rec) {
      UiLoadingGradient(f, {rec->width, rec->height}, 5);
    });
    const std::vector<HGrModel> models = LayerModels(frame, 5);
    ASSERT_EQ(models.size(), 1u);
    const float w = c.width, h = 300, t = 172, lo = 1.0f / 256, hi = 255.0f / 256, u0 = 1.0f / 1024;
    const std::vector<FrKitVertex> want = {
        {0, h, 0, u0, lo},          {0, t, 0, u0, hi},          {c.cap, h, 0, c.capU, lo},
        {c.cap, t, 0, c.capU, hi},  {w - c.cap, h, 0, c.capU, lo}, {w - c.cap, t, 0, c.capU, hi},
        {w, h, 0, 0, lo},           {w, t, 0, 0, hi},
    };
    EXPECT_EQ(ModelVertices(models[0]), want);
    EXPECT_EQ(ModelIndices(models[0]),
              (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5}));
    FrDestroy(frame);
    Unscript(0, FR_MSG_PAINT_LAYERS);
  }
}

}  // namespace
