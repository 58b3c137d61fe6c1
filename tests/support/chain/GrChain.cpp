#include "support/chain/GrChain.h"

#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Win/HostWinApi.h"

#include <gtest/gtest.h>

namespace {

HostGfxExecutor* g_executor = nullptr;

}  // namespace

GrChain::GrChain() {
  // A screen larger than the fixed one, so the game window takes any client
  // size a test asks for (the adapter reads the screen when it starts).
  HostScreenSize(&m_screenWidth, &m_screenHeight);
  HostTestSetScreenSize(1600, 1200);
  m_executor = HostGfxGlCreate();
  if (!m_executor) return;
  g_executor = m_executor.get();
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

void GrChain::ExpectGolden(HGrDevice device, const std::string& path) {
  PngImage got = Screen(device);
  ASSERT_GT(got.width * got.height, 0u) << path << ": no frame was presented";
  uint32_t off = PngCompareGolden(path, got, 2);
  ASSERT_NE(off, 0xFFFFFFFFu) << path << ": the golden picture cannot be read or written";
  EXPECT_LE(off, got.width * got.height / 200) << path << ": pixels off the golden picture";
}

uint64_t GrChain::ProgramLinks() const {
  return HostGfxGlProgramLinks(m_executor.get());
}
