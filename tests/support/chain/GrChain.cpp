#include "support/chain/GrChain.h"

#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Win/HostWinApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

HostGfxExecutor* g_executor = nullptr;
// The GL executor of the last chain, kept for the next one: a context and the
// programs linked on it cost more under the sanitizers than most tests that
// draw. It goes at exit, before the leak checker looks (the driver's own
// allocations are out of its sight while the context lives).
HostGfxExecutor* g_kept = nullptr;

void Keep(std::unique_ptr<HostGfxExecutor> executor) {
  static const bool dropAtExit = [] {
    return std::atexit([] {
      delete g_kept;
      g_kept = nullptr;
    }) == 0;
  }();
  if (dropAtExit) g_kept = executor.release();
}

}  // namespace

GrChain::GrChain() {
  // A screen larger than the fixed one, so the game window takes any client
  // size a test asks for (the adapter reads the screen when it starts).
  HostScreenSize(&m_screenWidth, &m_screenHeight);
  HostTestSetScreenSize(1600, 1200);
  if (g_kept) m_executor.reset(std::exchange(g_kept, nullptr));
  else m_executor = HostGfxGlCreate();
  m_kept = m_executor != nullptr;
  Bind();
}

GrChain::GrChain(std::unique_ptr<HostGfxExecutor> executor) {
  HostScreenSize(&m_screenWidth, &m_screenHeight);
  HostTestSetScreenSize(1600, 1200);
  m_executor = std::move(executor);
  Bind();
}

void GrChain::Bind() {
  if (!m_executor) return;
  g_executor = m_executor.get();
  // The test's steps are the display's refreshes: a program started on the
  // chain takes its present for one that waits and leaves its frames to them.
  HostGfxGlSetPresentWaits(g_executor, true);
  // A Direct3D object the back end bound before (over another executor) goes first.
  Dx9BindExit();
  HostGfxSetOpener([]() -> HostGfx* { return HostGfxOpenWith(g_executor); });
  m_previous = GrBackEndSetEntry(GR_BACKEND_D3D9, DdiProcess);
}

GrChain::~GrChain() {
  HostTestSetScreenSize(m_screenWidth, m_screenHeight);
  if (!m_executor) return;
  GrBackEndSetEntry(GR_BACKEND_D3D9, m_previous);
  Dx9DdiTestReset();
  Dx9BindExit();
  HostGfxSetOpener(nullptr);
  g_executor = nullptr;
  // Kept only when nothing of this test stays with it.
  if (m_kept && !g_kept && HostGfxGlStartAfresh(m_executor.get())) Keep(std::move(m_executor));
}

PngImage GrChain::Screen(HGrDevice handle) {
  if (CIGrDevice* d = handle ? GrDeviceFromHandle(handle) : nullptr) GrDeviceFlush(d);
  for (uint32_t i = 0; i < Dx9DeviceTableCount(); ++i) {
    const Dx9Device* device = Dx9DeviceAt(i);
    if (!device || !device->window) continue;
    uint32_t width = 0, height = 0;
    const uint8_t* bgr = HostWinBackBuffer(device->window, &width, &height);
    if (bgr && width && height) return PngFromBgr(bgr, width, height, width * 3);
  }
  return {};
}

PngImage GrChain::ScreenRect(HGrDevice device, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const PngImage screen = Screen(device);
  if (uint64_t(x) + w > screen.width || uint64_t(y) + h > screen.height) return {};
  PngImage cut;
  cut.width = w, cut.height = h;
  const uint32_t top = screen.height - y - h;  // rows come top first
  for (uint32_t row = 0; row < h; ++row) {
    const auto first = screen.rgb.begin() + ptrdiff_t((uint64_t(top + row) * screen.width + x) * 3);
    cut.rgb.insert(cut.rgb.end(), first, first + ptrdiff_t(w) * 3);
  }
  return cut;
}

void GrChain::ExpectGolden(HGrDevice device, const std::string& path) {
  PngImage got = Screen(device);
  ASSERT_GT(got.width * got.height, 0u) << path << ": no frame was presented";
  uint32_t off = PngCompareGolden(path, got, 2);
  ASSERT_NE(off, 0xFFFFFFFFu) << path << ": the golden picture cannot be read or written";
  EXPECT_LE(off, got.width * got.height / 200) << path << ": pixels off the golden picture";
}

void GrChain::ExpectCorner(HGrDevice device, const std::string& path, uint32_t w, uint32_t h, uint32_t tolerance) {
  // Rows come top first, so the corner is the last h of them.
  const PngImage screen = Screen(device);
  ASSERT_GE(screen.height, h);
  ASSERT_GE(screen.width, w);
  PngImage corner;
  corner.width = w, corner.height = h;
  for (uint32_t y = screen.height - h; y < screen.height; ++y) {
    const uint8_t* row = &screen.rgb[size_t(y) * screen.width * 3];
    corner.rgb.insert(corner.rgb.end(), row, row + w * 3);
  }
  EXPECT_LE(PngCompareGolden(path, corner, tolerance), w * h / 200u) << path;
}

void GrChain::ExpectCornerReduced(HGrDevice device, const std::string& path, uint32_t w, uint32_t h,
                                  uint32_t tolerance, uint32_t factor, uint32_t oneIn) {
  ASSERT_TRUE(factor >= 1 && w % factor == 0 && h % factor == 0) << "the corner is no whole number of blocks";
  const PngImage screen = Screen(device);
  ASSERT_GE(screen.height, h);
  ASSERT_GE(screen.width, w);
  PngImage reduced;
  reduced.width = w / factor, reduced.height = h / factor;
  reduced.rgb.resize(size_t(reduced.width) * reduced.height * 3);
  // Rows come top first, so the corner is the last h of them.
  const uint32_t top = screen.height - h, area = factor * factor;
  for (uint32_t y = 0; y < reduced.height; ++y)
    for (uint32_t x = 0; x < reduced.width; ++x)
      for (uint32_t k = 0; k < 3; ++k) {
        uint32_t sum = 0;
        for (uint32_t dy = 0; dy < factor; ++dy)
          for (uint32_t dx = 0; dx < factor; ++dx)
            sum += screen.rgb[(size_t(top + factor * y + dy) * screen.width + factor * x + dx) * 3 + k];
        reduced.rgb[(size_t(y) * reduced.width + x) * 3 + k] = uint8_t((sum + area / 2) / area);
      }
  EXPECT_LE(PngCompareGolden(path, reduced, tolerance), reduced.width * reduced.height / oneIn) << path;
}

void GrChain::ExpectPixels(const PngImage& got, uint32_t width, uint32_t height,
                           const std::function<uint32_t(uint32_t x, uint32_t y)>& want) {
  ASSERT_EQ(got.width, width);
  ASSERT_EQ(got.height, height);
  int worst = 0, beyond = 0;
  uint32_t firstX = 0, firstY = 0, firstGot = 0, firstWant = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t w = want(x, y);
      const uint8_t* p = &got.rgb[(size_t(y) * width + x) * 3];
      int d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(p[k]) - int(w >> (16 - 8 * k) & 255)));
      if (d > 2 && !beyond++) {
        firstX = x, firstY = y, firstWant = w;
        firstGot = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      }
      worst = std::max(worst, d);
    }
  EXPECT_EQ(beyond, 0) << "worst difference " << worst << "; first at (" << firstX << ", " << firstY << "): "
                       << std::hex << firstGot << " for " << firstWant;
}

uint64_t GrChain::ProgramLinks() const {
  return HostGfxGlProgramLinks(m_executor.get());
}
