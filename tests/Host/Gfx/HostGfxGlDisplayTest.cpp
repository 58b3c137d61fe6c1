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
  // program shows and a present leaves the window as it was.
  EXPECT_FALSE(HostWinAllHidden());
  ASSERT_TRUE(HostInjectShown(win, false));
  EXPECT_TRUE(HostWinAllHidden());
  dev->BeginScene();
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, 0xFF00FF00, 1.0f, 0), HOST_GFX_OK);
  ASSERT_EQ(dev->EndScene(), HOST_GFX_OK);
  ASSERT_EQ(dev->Present(), HOST_GFX_OK);
  ASSERT_TRUE(HostGfxGlReadShown(exec.get(), 32, 24, &shown));
  EXPECT_EQ(PngCountDifferent(PngFromBgr(shown.data(), 32, 24, 32 * 3),
                              Painted(32, 24, 0x0000FF, {{8, 2, 24, 14, 0xFF0000}}), 0),
            0u);
  ASSERT_TRUE(HostInjectShown(win, true));
  EXPECT_FALSE(HostWinAllHidden());
  ASSERT_EQ(dev->Present(), HOST_GFX_OK);
  ASSERT_TRUE(HostGfxGlReadShown(exec.get(), 32, 24, &shown));
  EXPECT_EQ(PngCountDifferent(PngFromBgr(shown.data(), 32, 24, 32 * 3), Painted(32, 24, 0x00FF00), 0), 0u);
  dev->BeginScene();
  Stop();   // the window goes before the display settings come back
}

}  // namespace
