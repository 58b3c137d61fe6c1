// Smoke test on a real display: frames of the OpenGL executor shown on a
// window of a virtual X server.
#include "HostGfxGlFixture.h"
#include "support/VirtualDisplay.h"

namespace {

TEST_F(HostGfxGlTest, AFrameIsShownOnARealWindow) {
  Stop();
  xq_display::VirtualDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no virtual X server could start";
  [[maybe_unused]] IgnoreLibraryLeaks ignore;
  xq_display::DisplayEnvironment environment;
  environment.Use(display);
  Start(32, 24);
  if (!HostWinHasDisplay()) {
    Stop();
    GTEST_SKIP() << "the display did not open";
  }
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, 0xFF0000FF, 1.0f, 0), HOST_GFX_OK);
  // Nearer the top than the bottom: a copy that did not turn GL's rows over shows it.
  Quad(8, 2, 24, 14, 0xFFFF0000);
  ASSERT_EQ(dev->EndScene(), HOST_GFX_OK);
  ASSERT_EQ(dev->Present(), HOST_GFX_OK);
  // The frame went to the window's own surface, not through its back buffer.
  std::vector<uint8_t> shown;
  ASSERT_TRUE(HostGfxGlReadShown(exec.get(), 32, 24, &shown));
  EXPECT_EQ(PngCountDifferent(PngFromBgr(shown.data(), 32, 24, 32 * 3),
                              Painted(32, 24, 0x0000FF, {{8, 2, 24, 14, 0xFF0000}}), 0),
            0u);
  // While the display reports the window minimised or hidden, nothing of the
  // program shows: a present leaves the window as it was, and the frames
  // after it draw into their targets but not into the window's back buffer.
  const PngImage first = Painted(32, 24, 0x0000FF, {{8, 2, 24, 14, 0xFF0000}});
  const auto frame = [&](uint32_t argb) {
    dev->BeginScene();
    EXPECT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, argb, 1.0f, 0), HOST_GFX_OK);
    EXPECT_EQ(dev->EndScene(), HOST_GFX_OK);
    EXPECT_EQ(dev->Present(), HOST_GFX_OK);
    EXPECT_TRUE(HostGfxGlReadShown(exec.get(), 32, 24, &shown));
    return PngFromBgr(shown.data(), 32, 24, 32 * 3);
  };
  EXPECT_FALSE(HostWinAllHidden());
  ASSERT_TRUE(HostInjectShown(win, false));
  EXPECT_TRUE(HostWinAllHidden());
  EXPECT_EQ(PngCountDifferent(frame(0xFF00FF00), first, 0), 0u);   // drawn (green), not shown
  dev->BeginScene();
  HostGfxSurface* back = Back();
  HostGfxSurface* target = ClearedTarget(0xFFFFFF00, false);
  ASSERT_TRUE(target);
  EXPECT_EQ(PngCountDifferent(Picture(target), Painted(4, 4, 0xFFFF00), 0), 0u);   // targets are drawn
  ASSERT_EQ(dev->SetRenderTarget(0, back), HOST_GFX_OK);
  EXPECT_EQ(dev->EndScene(), HOST_GFX_OK);
  EXPECT_EQ(PngCountDifferent(frame(0xFFFF00FF), first, 0), 0u);   // not drawn, not shown
  // Shown again: the present after it shows what was last drawn, the frame
  // after that draws again.
  ASSERT_TRUE(HostInjectShown(win, true));
  EXPECT_FALSE(HostWinAllHidden());
  EXPECT_EQ(PngCountDifferent(frame(0xFFFF00FF), Painted(32, 24, 0x00FF00), 0), 0u);
  EXPECT_EQ(PngCountDifferent(frame(0xFFFF00FF), Painted(32, 24, 0xFF00FF), 0), 0u);
  dev->BeginScene();
  Stop();   // the window goes before the display settings come back
}

}  // namespace
