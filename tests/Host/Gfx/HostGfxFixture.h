/*
 * Gives each test a device whose calls are recorded, and takes it down again. SetUp opens the
 * adapter object through the recorder and creates the device on it. The helpers create resources
 * and pass them to Own, which queues releases that TearDown runs before it lets go of the device
 * and then of the adapter object. A test that releases a resource itself must keep it out of Own,
 * and one that releases dev must set it to null.
 */
#pragma once
// A recorder with the default adapter and one windowed device on it.
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/graphics/HostGfxParams.h"

#include <gtest/gtest.h>

#include <functional>


class HostGfxTest : public ::testing::Test {
 public:
  void SetUp() override {
    gfx = rec.Open();
    HostGfxPresentParams p = HostGfxTestParams();
    ASSERT_EQ(gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 1, HOST_GFX_CREATE_HARDWARE_VP, &p, &dev), HOST_GFX_OK);
  }
  void TearDown() override {
    for (auto& release : owned) release();
    if (dev) dev->Release();
    gfx->Release();
  }
  template <class T>
  T* Own(T* r) {
    if (r) owned.push_back([r] { HostGfxRelease(r); });
    return r;
  }
  HostGfxTexture* Texture(uint32_t pool, uint32_t usage = 0, uint32_t size = 8, uint32_t levels = 1) {
    HostGfxTexture* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(size, size, levels, usage, HOST_GFX_FMT_A8R8G8B8, pool, &t), HOST_GFX_OK);
    return Own(t);
  }
  HostGfxBuffer* Vertices(uint32_t bytes, uint32_t usage = HOST_GFX_USAGE_WRITE_ONLY,
                          uint32_t pool = HOST_GFX_POOL_MANAGED) {
    HostGfxBuffer* b = nullptr;
    EXPECT_EQ(dev->CreateVertexBuffer(bytes, usage, HOST_GFX_FVF_XYZ, pool, &b), HOST_GFX_OK);
    return Own(b);
  }
  // Stream 0 with room for `vertices` positions, FVF set.
  void ReadyToDraw(uint32_t vertices = 3) {
    // A position is three floats, so 12 bytes a vertex: the default of 3 vertices needs 36 bytes.
    ASSERT_EQ(dev->SetStreamSource(0, Vertices(vertices * 12), 0, 12), HOST_GFX_OK);
    ASSERT_EQ(dev->SetFvf(HOST_GFX_FVF_XYZ), HOST_GFX_OK);
  }

  HostGfxRecorder rec;
  HostGfx* gfx = nullptr;
  HostGfxDevice* dev = nullptr;
  std::vector<std::function<void()>> owned;   // releases at the end
};
