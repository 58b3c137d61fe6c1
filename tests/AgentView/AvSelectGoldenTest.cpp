// The three ground ring kinds on the whole drawing chain: laid side by side
// on a sloped forge terrain, coloured as a view colours its ring, seen from
// above at a fixed overlay time.
#include "Engine/Map/MapOverlayInternal.h"
#include "AgentView/AvGhostInternal.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentEnv.h"
#include "support/fixtures/ModelFixture.h"
#include "support/fixtures/SlopeMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kAvRingPictureSize = 128;
constexpr uint32_t kAvRingTextureEdge = 32;

// A DDS of a ring `inner` to `outer` texels from the middle (a notch at the
// top rows shows the turn), clear elsewhere.
ContentBytes AvRingTexture(float inner, float outer, uint32_t argb) {
  ContentBytes bytes = ContentSolidDds(kAvRingTextureEdge, 0);
  const size_t header = bytes.size() - size_t(kAvRingTextureEdge) * kAvRingTextureEdge * 4;
  for (uint32_t y = 0; y < kAvRingTextureEdge; ++y)
    for (uint32_t x = 0; x < kAvRingTextureEdge; ++x) {
      const float dx = float(x) - 15.5f, dy = float(y) - 15.5f, d = std::sqrt(dx * dx + dy * dy);
      const bool notch = y < 8 && std::fabs(dx) < 2;
      const uint32_t texel = d > inner && d < outer && !notch ? argb : 0;
      std::memcpy(bytes.data() + header + (size_t(y) * kAvRingTextureEdge + x) * 4, &texel, 4);
    }
  return bytes;
}

class AvSelectGoldenTest : public ModelFixture {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    ModelFixture::SetUp();
    MakeSquareDevice(kAvRingPictureSize);
    GrDeviceSetCurrent(device_);
    mem.Add(AV_SELECT_RING_TEXTURE_A, 0, AvRingTexture(9, 15, 0xFFFFFFFF));
    mem.Add(AV_SELECT_RING_TEXTURE_B, 0, AvRingTexture(11, 14, 0xFFFFFFFF));
  }
  void TearDown() override {
    AvSelectShutdown();
    MapSetCurrent(nullptr);
    ModelFixture::TearDown();
  }
};

TEST_F(AvSelectGoldenTest, TheThreeRingKindsOnASlope) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  MapState* map = SlopeMapMakeCurrent();
  ASSERT_TRUE(map);
  AvSelectStartup();
  const Vec2 middle = SlopeMapLookDown(map);
  const float mx = middle.x, my = middle.y;

  // Kind 0 (turning) red, kind 1 (two swelling layers) green, kind 2 (still)
  // blue, at a view's selected alpha.
  const uint32_t colours[3] = {0xC0FF4040, 0xC040FF40, 0xC04060FF};
  const Vec2 places[3] = {{mx - 150, my + 100}, {mx + 150, my + 100}, {mx, my - 130}};
  HMapOverlay rings[3];
  for (uint32_t kind = 0; kind < 3; ++kind) {
    rings[kind] = AvSelectCreateRing(kind, colours[kind], 90);
    ASSERT_NE(rings[kind], nullptr);
    MapOverlaySet(rings[kind], {places[kind].x, places[kind].y, 0, nullptr}, {1, 0});
    const uint32_t c = colours[kind];
    const uint8_t bytes[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
    MapOverlaySetColor(rings[kind], bytes);
  }

  SlopeGround ground(map, mx, my, 600);
  ASSERT_TRUE(ground.model);

  // Overlay time 1.25 s: kind 0 turned by 45 degrees x 1.25, kind 1's layers
  // at different sizes.
  const float steps[3] = {1.0f, 0.125f, 0.125f};
  for (float dt : steps) {
    Array<HandleRec*> list;
    list.Add(ground.model);
    MapOverlayListDraw(map->overlays, map, dt, &list);
    ASSERT_EQ(list.Count(), 4u);
    GrModelSetCameraMany(list.Count(), list.Data());
    const uint32_t clear = 0xFF102030;
    GrDeviceBeginScene(device_);
    GrDeviceClear(device_, 7, &clear);
    GrDeviceRenderModels(device_, list.Count(), list.Data(), 0);
    GrDeviceEndScene(device_);
    GrDevicePresent(device_);
  }
  GrChain::ExpectGolden(device_, "tests/AgentView/data/AvRingKinds.png");

  for (HMapOverlay h : rings) HandleClose(h);
}

}  // namespace
