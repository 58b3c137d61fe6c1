// Golden picture of a drawn frame tree: a clipping parent (style 0x40) with a
// child overhanging it, two overlapping sibling layers, a popup over both and
// a layer-9 decoration cut by its parent's clip, drawn through the render
// list and the whole chain (back end and GL executor) into pixels.
#include "Engine/Graphics/GrBuildApi.h"
#include "support/frame/FrKit.h"

#include <map>
#include <vector>

namespace {

class FrDrawGoldenTest : public FrKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(256, 128);  // 1,072 by 536 units
    // Procedure 0 fills its client area in each layer of paint[frame] with the frame's colour.
    Script(0, FR_MSG_PAINT_LAYERS, [this](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      const Look& look = looks[msg->frameId];
      const FrRect r = {0, 0, rec->width, rec->height};
      for (uint32_t layer = 0; layer < FR_CONTENT_LAYERS; ++layer)
        if (rec->mask & look.layers & (1u << layer))
          FrAddSolidRect(msg->frameId, &r, look.material, {1, 1}, {0, 0}, layer, nullptr);
      return 0u;
    });
  }
  void TearDown() override {
    for (auto& [id, look] : looks) HandleClose(look.material);
    FrKit::TearDown();
  }
  FrId Add(FrId parent, FrRect r, uint32_t argb, uint32_t layers, uint32_t style = 0) {
    FrId f = Create(parent, 0, 0, style);
    FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    looks[f] = {GrBuildSolidMaterial(argb, 0, 0), layers};
    return f;
  }

  struct Look {
    HGrMaterial material;
    uint32_t layers;
  };
  std::map<FrId, Look> looks;
};

TEST_F(FrDrawGoldenTest, ClippedChildrenLayersPopupAndDecoration) {
  FrId a = Add(0, {64, 64, 448, 448}, 0xFF203060, 0x2, FR_STYLE_CLIP);
  Add(a, {-96, 192, 192, 320}, 0xFFE08020, 0x2);   // overhangs A's left edge
  Add(a, {320, -32, 448, 96}, 0xFFFFFFFF, 0x200);  // layer-9 decoration over A's bottom right corner
  Add(0, {576, 64, 832, 320}, 0xFF30A040, 0x2);
  FrId upper = Add(0, {704, 192, 960, 448}, 0xFFA03030, 0x2);
  FrSetLayer(upper, 1);
  Add(0, {384, 256, 768, 512}, 0xC0C0C0C0, 0x2, FR_STYLE_POPUP);
  Frame();

  // Every frame's model reached the render list, each under a viewport.
  uint32_t count = 0;
  const FrRenderEntry* entries = FrTestRenderList(&count, nullptr, nullptr);
  uint32_t models = 0, viewports = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].kind == 0) models += entries[i].count;
    if (entries[i].kind >= 2) ++viewports;
  }
  EXPECT_EQ(models, 6u);
  EXPECT_GE(viewports, 3u);  // the screen, A's client area, the screen again
  ExpectScreenGolden("DrawListScene");
}

}  // namespace
