#pragma once
// The OpenGL executor on an offscreen context, one windowed device on it
// presenting into a headless Host/Win window, and the helpers its picture
// tests share: pre-transformed quads, read-back as pictures, golden files.
#include "Host/Gfx/HostGfxGlApi.h"
#include "HostGfxFixture.h"
#include "Host/Win/HostWinApi.h"
#include "support/Png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// FVF 0x144 (and 0x144 with three coordinates for cube textures).
struct HostGfxTlVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v, w;
};
constexpr uint32_t HOST_GFX_TEST_FVF = HOST_GFX_FVF_XYZRHW | HOST_GFX_FVF_DIFFUSE | 0x100 | (1u << 16);

class HostGfxGlTest : public ::testing::Test {
 public:
  static intptr_t Proc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return HostDefWindowProc(win, message, wParam, lParam);
  }

  void SetUp() override { Start(8, 8); }
  void TearDown() override { Stop(); }

  // A device with a back buffer of this size (X8R8G8B8, depth D24S8) on a
  // window of the same client size.
  void Start(uint32_t width, uint32_t height, uint32_t msType = HOST_GFX_MULTISAMPLE_NONE,
             uint32_t windowWidth = 0, uint32_t windowHeight = 0) {
    exec = HostGfxGlCreate();
    ASSERT_NE(exec, nullptr) << "no OpenGL context (EGL surfaceless on Mesa)";
    HostWinDesc desc = {"gfx", 0, 0, windowWidth ? windowWidth : width, windowHeight ? windowHeight : height, 0,
                        Proc, 0};
    win = HostWinCreate(&desc);
    ASSERT_NE(win, HWin(0));
    gfx = HostGfxOpenWith(exec.get());
    HostGfxPresentParams p = HostGfxTestParams();
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.multiSampleType = msType;
    ASSERT_EQ(gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, uintptr_t(win), HOST_GFX_CREATE_HARDWARE_VP, &p, &dev),
              HOST_GFX_OK);
    // Colour straight from the texture or, without one, from the vertices.
    SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_DIFFUSE);
    ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_CULLMODE, HOST_GFX_CULL_NONE), HOST_GFX_OK);
    // Depth is tested only where a test asks for it (and clears it).
    ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_ZENABLE, 0), HOST_GFX_OK);
    ASSERT_EQ(dev->SetFvf(HOST_GFX_TEST_FVF), HOST_GFX_OK);
    ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  }
  void Stop() {
    for (auto& release : owned) release();
    owned.clear();
    if (dev) dev->EndScene();
    if (dev) dev->Release();
    if (gfx) gfx->Release();
    dev = nullptr;
    gfx = nullptr;
    exec.reset();
    if (win) HostWinDestroy(win);
    win = 0;
  }

  template <class T>
  T* Own(T* r) {
    if (r) owned.push_back([r] { HostGfxRelease(r); });
    return r;
  }
  void SetStage(uint32_t op, uint32_t arg) {
    EXPECT_EQ(dev->SetStageState(0, HOST_GFX_TSS_COLOROP, op), HOST_GFX_OK);
    EXPECT_EQ(dev->SetStageState(0, HOST_GFX_TSS_COLORARG1, arg), HOST_GFX_OK);
    EXPECT_EQ(dev->SetStageState(0, HOST_GFX_TSS_ALPHAOP, op), HOST_GFX_OK);
    EXPECT_EQ(dev->SetStageState(0, HOST_GFX_TSS_ALPHAARG1, arg), HOST_GFX_OK);
  }

  // A managed texture (cube: width is the edge) of a 32-bit format.
  HostGfxTexture* MakeTexture(uint32_t width, uint32_t height, uint32_t levels = 1,
                              uint32_t format = HOST_GFX_FMT_X8R8G8B8, bool cube = false) {
    HostGfxTexture* t = nullptr;
    HostGfxResult r = cube ? dev->CreateCubeTexture(width, levels, 0, format, HOST_GFX_POOL_MANAGED, &t)
                           : dev->CreateTexture(width, height, levels, 0, format, HOST_GFX_POOL_MANAGED, &t);
    EXPECT_EQ(r, HOST_GFX_OK);
    return Own(t);
  }
  // Writes texels of a 32-bit level through a lock of `rect` (null: the
  // whole level); `texel` gives each one from its place in the level.
  void WriteLevel(HostGfxTexture* t, uint32_t face, uint32_t level, const HostGfxRect* rect, uint32_t flags,
                  const std::function<uint32_t(uint32_t x, uint32_t y)>& texel) {
    HostGfxSurfaceDesc d{};
    ASSERT_EQ(dev->TextureDesc(t, level, &d), HOST_GFX_OK);
    HostGfxRect r = rect ? *rect : HostGfxRect{0, 0, int32_t(d.width), int32_t(d.height)};
    HostGfxLockedRect lr{};
    ASSERT_EQ(dev->LockTexture(t, face, level, &lr, rect, flags), HOST_GFX_OK);
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        uint32_t c = texel(uint32_t(x), uint32_t(y));
        std::memcpy(static_cast<uint8_t*>(lr.bits) + size_t(y - r.top) * uint32_t(lr.pitch) + size_t(x - r.left) * 4,
                    &c, 4);
      }
    ASSERT_EQ(dev->UnlockTexture(t, face, level), HOST_GFX_OK);
  }
  void FillLevel(HostGfxTexture* t, uint32_t face, uint32_t level, uint32_t color, const HostGfxRect* rect = nullptr,
                 uint32_t flags = 0) {
    WriteLevel(t, face, level, rect, flags, [color](uint32_t, uint32_t) { return color; });
  }

  // Corners in screen pixels; texture coordinates from (u0, v0) to (u1, v1).
  static void QuadVertices(HostGfxTlVertex out[4], float l, float t, float r, float b, uint32_t color, float z = 0.5f,
                           float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    out[0] = {l, t, z, 1, color, u0, v0, 0};
    out[1] = {r, t, z, 1, color, u1, v0, 0};
    out[2] = {l, b, z, 1, color, u0, v1, 0};
    out[3] = {r, b, z, 1, color, u1, v1, 0};
  }
  void Quad(float l, float t, float r, float b, uint32_t color, float z = 0.5f, float u0 = 0, float v0 = 0,
            float u1 = 1, float v1 = 1) {
    HostGfxTlVertex v[4];
    QuadVertices(v, l, t, r, b, color, z, u0, v0, u1, v1);
    ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 2, v, sizeof(HostGfxTlVertex)), HOST_GFX_OK);
  }

  // A 4 x 4 A8R8G8B8 target, made the device's target (no depth) and cleared to `argb`.
  HostGfxSurface* ClearedTarget(uint32_t argb, bool lockable) {
    HostGfxSurface* rt = nullptr;
    EXPECT_EQ(dev->CreateRenderTarget(4, 4, HOST_GFX_FMT_A8R8G8B8, 0, 0, lockable, &rt), HOST_GFX_OK);
    if (!rt) return nullptr;
    Own(rt);
    EXPECT_EQ(dev->SetRenderTarget(0, rt), HOST_GFX_OK);
    EXPECT_EQ(dev->SetDepthSurface(nullptr), HOST_GFX_OK);
    EXPECT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, argb, 1.0f, 0), HOST_GFX_OK);
    return rt;
  }
  HostGfxSurface* Back() {
    HostGfxSurface* s = nullptr;
    EXPECT_EQ(dev->BackBuffer(0, &s), HOST_GFX_OK);
    return Own(s);
  }
  // What a 32-bit target holds, read back through a system-memory surface:
  // rows of B, G, R, A bytes.
  std::vector<uint8_t> ReadBgra(HostGfxSurface* target, uint32_t* width, uint32_t* height) {
    HostGfxSurfaceDesc d{};
    EXPECT_EQ(dev->SurfaceDesc(target, &d), HOST_GFX_OK);
    HostGfxSurface* copy = nullptr;
    EXPECT_EQ(dev->CreateOffscreenSurface(d.width, d.height, d.format, HOST_GFX_POOL_SYSTEM_MEM, &copy), HOST_GFX_OK);
    EXPECT_EQ(dev->ReadRenderTarget(target, copy), HOST_GFX_OK);
    HostGfxLockedRect lr{};
    EXPECT_EQ(dev->LockSurface(copy, &lr, nullptr, HOST_GFX_LOCK_READ_ONLY), HOST_GFX_OK);
    std::vector<uint8_t> out(size_t(d.width) * d.height * 4);
    for (uint32_t y = 0; y < d.height; ++y)
      std::memcpy(&out[size_t(y) * d.width * 4], static_cast<uint8_t*>(lr.bits) + size_t(y) * uint32_t(lr.pitch),
                  d.width * 4);
    dev->UnlockSurface(copy);
    HostGfxRelease(copy);
    *width = d.width;
    *height = d.height;
    return out;
  }
  PngImage Picture(HostGfxSurface* target) {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> bgra = ReadBgra(target, &w, &h);
    PngImage p{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (size_t i = 0; i < size_t(w) * h; ++i) {
      p.rgb[i * 3] = bgra[i * 4 + 2];
      p.rgb[i * 3 + 1] = bgra[i * 4 + 1];
      p.rgb[i * 3 + 2] = bgra[i * 4];
    }
    return p;
  }
  PngImage Frame() { return Picture(Back()); }

  // A picture of one colour with rectangles of others.
  struct Fill { int32_t l, t, r, b; uint32_t rgb; };
  static PngImage Painted(uint32_t w, uint32_t h, uint32_t rgb, std::initializer_list<Fill> fills = {}) {
    PngImage p{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    auto put = [&](uint32_t x, uint32_t y, uint32_t c) {
      uint8_t* px = &p.rgb[(size_t(y) * w + x) * 3];
      px[0] = uint8_t(c >> 16), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c);
    };
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) put(x, y, rgb);
    for (const Fill& f : fills)
      for (int32_t y = f.t; y < f.b; ++y)
        for (int32_t x = f.l; x < f.r; ++x) put(uint32_t(x), uint32_t(y), f.rgb);
    return p;
  }
  // Compares with tests/Host/Gfx/data/<name>.png (XQ_UPDATE_GOLDEN=1 rewrites
  // it): per channel within 2, and at most one pixel in 64 off.
  static void ExpectGolden(const std::string& name, const PngImage& got) {
    const std::string path = "tests/Host/Gfx/data/" + name + ".png";
    if (const char* update = std::getenv("XQ_UPDATE_GOLDEN"); update && *update == '1') {
      ASSERT_TRUE(PngWrite(path, got));
    }
    PngImage want;
    ASSERT_TRUE(PngRead(path, &want)) << path;
    EXPECT_LE(PngCountDifferent(got, want, 2), got.width * got.height / 64) << name;
  }

  std::unique_ptr<HostGfxExecutor> exec;
  HWin win = 0;
  HostGfx* gfx = nullptr;
  HostGfxDevice* dev = nullptr;
  std::vector<std::function<void()>> owned;   // releases at the end
};
