// The continent view drawn through the whole chain into pixels: the small
// fixture continent at zoom fade 0.5, its tiles flat colours of their own,
// an explored diagonal, so the picture shows the base, the half-faded
// detail tiles, the explored layer's edge along the diagonal and the border
// fading the ground beyond the content.
#include "Engine/Graphics/GrApi.h"
#include "Game/Windows/Map/GmMapViewApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentWorldMap.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmMapKit.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class GmMapViewGoldenTest : public GmMapArchiveKit {
 protected:
  bool OnScreen() const override { return true; }
};

TEST_F(GmMapViewGoldenTest, SmallContinentHalfFadedWithExploredDiagonal) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  ScreenSize(128, 128);
  for (ContentUiFile& f : ContentWorldMapFiles(kGdWorldSmall, false, 8)) archive_.Add(f.id, 0, std::move(f.bytes));
  std::vector<std::pair<uint32_t, uint32_t>> cells;
  for (uint32_t i = 0; i < 48; ++i) cells.push_back({i, i}), cells.push_back({i + 1, i});
  Explored(64, 48, cells);
  GmMapView v;
  GmMapViewInit(&v, kGdWorldSmall, 0);
  const GmMapRectF shown{-100, -100, 1436, 1436};
  GmMapViewSetClip(&v, shown);
  GmMapViewSetVisibleRect(&v, shown);
  GmMapViewSetZoomFade(&v, 0.5f);
  GmMapViewRefreshExplored(&v, {0, 0, 2048, 1536});
  const uint32_t clear = 0xFF203028;
  for (int i = 0; i < 4; ++i) {
    GmMapViewTick(&v, 0.1f);
    GrDeviceBeginScene(device);
    GrDeviceClear(device, 7, &clear);
    GmMapViewDraw(&v);
    GrDeviceEndScene(device);
    GrDevicePresent(device);
    AdvanceMs(16);
  }
  GrChain::ExpectGolden(device, "tests/GameUi/data/GmMapView.png");
  GmMapViewDestroy(&v);
}

}  // namespace
