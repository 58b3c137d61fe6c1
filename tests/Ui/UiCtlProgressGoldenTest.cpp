// Progress bars and recharge clocks drawn through the whole chain (renderer,
// Direct3D 9 layer, GL executor) into pixels: strip bars at three fills,
// horizontal and vertical, with pip rows, and clock wipes over a square and
// a 2:1 rectangle.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Ui/Controls/GmClockApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlProgressApi.h"
#include "Ui/UiArtApi.h"

#include "support/content/Content.h"
#include "support/ui/UiGoldenKit.h"

#include <algorithm>
#include <vector>

namespace {

// A strip of 256 x 16 texels (the bars' height, so drawn unscaled): green filled look, a white edge segment at
// [180, 186), dark red empty look.
HGrMaterial UiProgressGoldenStrip() {
  const ImgSize size{256, 16};
  ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, size, 1, nullptr);
  auto* texels = static_cast<uint32_t*>(mem[0]);
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t x = 0; x < size.width; ++x)
      texels[y * size.width + x] = x < 180 ? 0xFF20C040u : x < 186 ? 0xFFFFFFFFu : 0xFF602020u;
  HGrTexture texture = GrTextureCreate(mem, PIXEL_ARGB8888, size, 1, 0);
  MemFree(mem);
  const uint32_t code = UI_CTL_COMBINE_PLAIN, flags = 0;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, &flags, nullptr, nullptr, 992, 0);
  HandleClose(texture);
  return material;
}

class UiCtlProgressGoldenTest : public UiGoldenKit {};

TEST_F(UiCtlProgressGoldenTest, BarsPipsAndClocks) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  HGrMaterial strip = UiProgressGoldenStrip();
  // Texel centres, as an image list's cell gives them: the columns beyond
  // the strip's ends repeat its first and last texels.
  const UiProgressArt art = {strip, 0.5f / 256, 0.5f / 16, 255.5f / 256, 15.5f / 16, 256, 16, 180, 186};
  // The pip art of a fixed seed: the content set's texels follow the file's
  // place in the id plan.
  Archive().Remove(UI_ART_PROGRESS_PIPS, 0);
  Archive().Add(UI_ART_PROGRESS_PIPS, 0, ContentAtex(32, 16, 31522));
  UiProgressPipListAcquire();
  GmClock clocks[10];
  for (GmClock& c : clocks) GmClockInit(&c, 8);
  const float times[5] = {0, 1, 3, 4, 7};  // of 8 seconds
  // The ground on content layer 2, the icons under the wipes on 3, bars on 4,
  // pips and wipes on 5: within one layer the draw order is not the order of
  // adding.
  Script(0, FR_MSG_PAINT_LAYERS, [&](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    const FrId f = msg->frameId;
    const uint32_t mask = reinterpret_cast<const FrPaintRec*>(p1)->mask;
    FrRect clockRects[10];
    for (int i = 0; i < 5; ++i) {
      clockRects[2 * i] = {16.0f + 40 * i, 16, 48.0f + 40 * i, 48};
      clockRects[2 * i + 1] = {230.0f + 72 * i, 16, 294.0f + 72 * i, 48};
    }
    if (mask & (1u << 2)) {
      const FrRect whole = {0, 0, 600, 200};
      UiCtlAddTintFill(f, &whole, 0xFF707070u, 2);
    }
    if (mask & (1u << 3)) {
      for (const FrRect& r : clockRects) UiCtlAddTintFill(f, &r, 0xFFE0C040u, 3);
    }
    const float fills[3] = {0, 0.3f, 1};
    const int32_t pips[3] = {0, 4, -3};
    for (int i = 0; i < 3; ++i) {
      // Horizontal, then the same bar standing.
      const FrRect bars[2] = {{16, 170.0f - 28 * i, 316, 186.0f - 28 * i}, {340.0f + 28 * i, 80, 356.0f + 28 * i, 186}};
      for (FrRect rect : bars) {
        const bool tall = UiProgressTurn(&rect);
        Array<HGrModel> models(8);
        if (mask & (1u << 4)) {
          models.Add(UiProgressStripModel(rect, art, fills[i]));
          FrAddModels(f, 1, &models[0], 4);
        }
        if ((mask & (1u << 5)) && pips[i]) UiProgressPipRow(f, 5, rect, pips[i], 14, 0, &models);
        if (tall) UiProgressTurnBack(models.Count(), models.Data());
        for (HGrModel m : models) HandleClose(m);
      }
    }
    if (mask & (1u << 4)) {
      // The plain bar beside them.
      HGrModel plain = UiProgressPlainModel({16, 86, 316, 102}, 0.3f);
      FrAddModels(f, 1, &plain, 4);
      HandleClose(plain);
    }
    if (mask & (1u << 5)) {
      for (int i = 0; i < 10; ++i) {
        GmClockSet(&clocks[i], times[i / 2], 8);
        HGrModel model = GmClockDraw(&clocks[i], clockRects[i]);
        FrAddModels(f, 1, &model, 5);
        HandleClose(model);
      }
    }
    return 0u;
  });
  const FrId frame = Create(0, 0);
  FrSetRect(frame, {0, 0}, {600, 200});
  Frame();
  Frame();
  ExpectCorner("tests/Ui/data/UiProgressBarsAndClocks.png", 600, 200);
  FrDestroy(frame);
  for (GmClock& c : clocks) GmClockDestroy(&c);
  UiProgressPipListRelease();
  HandleClose(strip);
}

}  // namespace
