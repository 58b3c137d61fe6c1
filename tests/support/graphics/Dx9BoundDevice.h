#pragma once
// A back-end device record over a windowed device of the recording executor,
// bound as the program's Direct3D object (so the adapter checks reach the
// recorder), with the scripted callback table and the log captured. The
// adapter, compatibility flags and feature word are the test's: call Open.
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/TestAssert.h"
#include "support/graphics/GrCapture.h"
#include "support/graphics/GrScripted.h"
#include "support/graphics/HostGfxParams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class Dx9BoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XqInstallThrowingAssertHook();
    m_log = LogCaptureBegin(0);
  }
  void TearDown() override {
    Close();
    LogCaptureEnd(m_log);
  }
  // Releases the device and the binding; the record starts afresh (for tests
  // that open several devices in turn).
  void Close() {
    if (device.direct3d) {
      Dx9TexturesFree(&device);
      Dx9BufferDestroyAll(&device);
      for (HostGfxSurface** s : {&device.backBuffer, &device.depthSurface, &device.extraDepth, &device.capture})
        if (*s) HostGfxRelease(*s);
      device.direct3d->Release();
      device.planes.FreeStorage();
    }
    device = Dx9Device{};
    Dx9BindExit();
    HostGfxSetOpener(nullptr);
    s_rec = nullptr;
    Dx9TestSetCallbacks(nullptr);
  }

  // Binds a recorder over `adapter` and makes a device on it with a back
  // buffer of the given size and format (depth D24S8, or D16 when `stencil`
  // is false) and the given multisampling.
  void Open(HostGfxAdapterDesc adapter = HostGfxDefaultAdapter(), uint32_t compat = 0,
            uint32_t features = DX9_FEATURE_CUBE_MIP_POINT | DX9_FEATURE_HAL, uint32_t width = 640,
            uint32_t height = 480, uint32_t backFormat = HOST_GFX_FMT_X8R8G8B8, bool stencil = true,
            uint32_t msType = HOST_GFX_MULTISAMPLE_NONE) {
    rec = std::make_unique<HostGfxRecorder>(std::vector<HostGfxAdapterDesc>{adapter});
    s_rec = rec.get();
    HostGfxSetOpener([]() -> HostGfx* { return s_rec->Open(); });
    HostGfx* gfx = Dx9GetDirect3D();
    ASSERT_TRUE(gfx);
    HostGfxPresentParams p = HostGfxTestParams(width, height, stencil ? HOST_GFX_FMT_D24S8 : HOST_GFX_FMT_D16);
    p.backBufferFormat = backFormat;
    p.multiSampleType = msType;
    ASSERT_EQ(gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 1, HOST_GFX_CREATE_HARDWARE_VP, &p, &device.direct3d),
              HOST_GFX_OK);
    device.adapter.compatFlags = compat;
    device.adapter.features = features;
    device.depthFormat = p.autoDepthStencilFormat;
    device.stencil = stencil;
    device.msType = msType;
    device.frameCounter = 1;
    device.textureBudget = 0;
    device.renderTarget = DX9_NONE;
    device.cursorTexture = DX9_NONE;
    device.planeCamera = DX9_NONE;
    device.direct3d->DisplayMode(&device.displayMode);
    device.direct3d->DisplayMode(&device.deviceMode);
    HostGfxSurface* back = nullptr;
    ASSERT_EQ(device.direct3d->BackBuffer(0, &back), HOST_GFX_OK);
    device.direct3d->SurfaceDesc(back, &device.backBufferDesc);
    HostGfxRelease(back);
    Dx9TestSetCallbacks(script.Table());
    Dx9TextureQueryFormats(&device);
    rec->ClearLog();
  }

  // A texture the scripted callbacks answer for.
  GrScripted::Texture& Script(uint32_t id, uint32_t width, uint32_t height, uint32_t levels,
                              std::vector<GrScripted::Texture::Upload> upload, uint32_t flags = 0,
                              uint32_t type = DX9_TEX_TYPE_2D) {
    GrScripted::Texture& t = script.textures[id];
    t.width = width;
    t.height = height;
    t.levels = levels;
    t.upload = std::move(upload);
    t.flags = flags;
    t.type = type;
    return t;
  }

  // The calls of one operation, in order.
  std::vector<HostGfxCall> CallsOf(HostGfxOp op) const {
    std::vector<HostGfxCall> calls;
    for (const HostGfxCall& c : rec->Calls())
      if (c.op == op) calls.push_back(c);
    return calls;
  }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> lines;
    int level = 0;
    while (const wchar* text = LogCaptureNext(m_log, &level)) {
      std::string line;
      for (const wchar* p = text; *p; ++p) line += char(*p);
      lines.push_back(line);
    }
    return lines;
  }
  // Runs a handler on a record built from typed fields.
  uint32_t Run(Dx9Handler handler, uint32_t type, std::vector<uint64_t> fields, std::vector<uint32_t> tail = {}) {
    std::vector<uint8_t> bytes = GrEncode(GrTypedRecord{type, std::move(fields), std::move(tail)});
    return handler(&device, bytes.data(), uint32_t(bytes.size()));
  }

  static inline HostGfxRecorder* s_rec = nullptr;
  std::unique_ptr<HostGfxRecorder> rec;
  GrScripted script;
  Dx9Device device{};
  LogCapture* m_log = nullptr;
};
