// The loading band drawn through the whole chain (renderer, Direct3D 9 layer,
// GL executor) into pixels.
#include "Ui/UiArtApi.h"

#include "support/Png.h"
#include "support/chain/GrChain.h"
#include "support/ui/UiKit.h"

namespace {

class UiArtGoldenTest : public UiKit {
 protected:
  bool OnScreen() const override { return true; }
};

TEST_F(UiArtGoldenTest, LoadingBandOnASmallFrame) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Script(0, FR_MSG_PAINT_LAYERS, [](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    if (rec->mask & 0x2) UiLoadingGradient(msg->frameId, {rec->width, rec->height}, 1);
    return 0u;
  });
  const FrId frame = Create(0, 0);
  FrSetRect(frame, {0, 0}, {128, 128});
  Frame();
  Frame();
  // The frame's corner of the screen (rows top first, so the last 128).
  const PngImage screen = GrChain::Screen(device);
  ASSERT_GE(screen.height, 128u);
  ASSERT_GE(screen.width, 128u);
  PngImage corner;
  corner.width = corner.height = 128;
  for (uint32_t y = screen.height - 128; y < screen.height; ++y) {
    const uint8_t* row = &screen.rgb[size_t(y) * screen.width * 3];
    corner.rgb.insert(corner.rgb.end(), row, row + 128 * 3);
  }
  EXPECT_LE(PngCompareGolden("tests/Ui/data/UiLoadingBand.png", corner, 2), 128u * 128u / 200u);
}

}  // namespace
