#pragma once
// A back-end device record over a windowed device of the recording executor,
// for tests of the back end's parts below the device handlers.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/TestAssert.h"
#include "support/graphics/HostGfxParams.h"

#include <gtest/gtest.h>

#include <vector>

class Dx9RecordedDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XqInstallThrowingAssertHook();
    gfx = rec.Open();
    HostGfxPresentParams p = HostGfxTestParams(640, 480, HOST_GFX_FMT_UNKNOWN);
    ASSERT_EQ(gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 1, HOST_GFX_CREATE_HARDWARE_VP, &p, &device.direct3d),
              HOST_GFX_OK);
    rec.ClearLog();
  }
  void TearDown() override {
    device.inBatch = 0;
    Dx9FvfReleaseCache(&device);
    Dx9BufferDestroyAll(&device);
    if (device.direct3d) device.direct3d->Release();
    gfx->Release();
  }
  // The operations of the log, in order.
  std::vector<HostGfxOp> Ops() const {
    std::vector<HostGfxOp> ops;
    for (const HostGfxCall& c : rec.Calls()) ops.push_back(c.op);
    return ops;
  }

  HostGfxRecorder rec;
  HostGfx* gfx = nullptr;
  Dx9Device device{};
};
