// The light slots: what command 29 stores, in the form the draw code reads.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Checks how a set-light command ends up in the device's light slots. A LightRecord holds the
// values as the renderer gives them, with colours blue first; Encode lays them out as the raw
// command and Send passes that through DdiExecute, so dispatch and step size are tested along with
// the handler. The tests then read the slot directly from the device.
struct LightRecord {
  uint32_t slot = 0, type = DX9_LIGHT_POINT;
  float diffuseBgr[3] = {0.1f, 0.2f, 0.3f};
  float ambientBgr[3] = {0.4f, 0.5f, 0.6f};
  float position[3] = {1.0f, -2.0f, 3.5f};
  // The two differ so that a slot built from the wrong one can be told apart.
  float range = 7.0f, radius = 64.0f;
};

// The size and type words come first because the dispatcher reads them to choose the handler and
// to step over the record.
std::vector<uint8_t> Encode(const LightRecord& l) {
  std::vector<uint8_t> bytes(GrRec::LIGHT_BYTES);
  uint8_t* r = bytes.data();
  GrWr32(r, GR_CMD_SIZE, GrRec::LIGHT_BYTES);
  GrWr32(r, GR_CMD_TYPE, GR_CMD_SET_LIGHT);
  GrWr32(r, GrRec::LIGHT_SLOT, l.slot);
  GrWr32(r, GrRec::LIGHT_TYPE, l.type);
  for (uint32_t i = 0; i < 3; ++i) {
    GrWrF32(r, GrRec::LIGHT_DIFFUSE + 4 * i, l.diffuseBgr[i]);
    GrWrF32(r, GrRec::LIGHT_AMBIENT + 4 * i, l.ambientBgr[i]);
    GrWrF32(r, GrRec::LIGHT_POSITION + 4 * i, l.position[i]);
  }
  GrWrF32(r, GrRec::LIGHT_RANGE, l.range);
  GrWrF32(r, GrRec::LIGHT_RADIUS, l.radius);
  return bytes;
}

class Dx9LightSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    XqInstallThrowingAssertHook();
    device_ = std::make_unique<Dx9Device>();
  }
  // The plane array's storage is released explicitly, while the device that holds it still exists.
  void TearDown() override { device_->planes.FreeStorage(); }
  // Through the back end's dispatch, as the renderer sends it.
  uint32_t Send(const LightRecord& light) {
    std::vector<uint8_t> bytes = Encode(light);
    uint32_t step = 0;
    uint32_t result = DdiExecute(0, device_.get(), bytes.data(), uint32_t(bytes.size()), &step);
    // Reached only when the handler returns; a broken invariant throws out of the call above.
    EXPECT_EQ(step, GrRec::LIGHT_BYTES);
    return result;
  }
  std::unique_ptr<Dx9Device> device_;
};

TEST_F(Dx9LightSlots, StoresColoursRedFirstAndPositionUnchanged) {
  LightRecord light;
  light.slot = 5;
  ASSERT_EQ(Send(light), GR_DDI_OK);
  const Dx9Light& s = device_->lights[5];
  EXPECT_EQ(s.type, DX9_LIGHT_POINT);
  EXPECT_EQ(s.position[0], 1.0f);
  EXPECT_EQ(s.position[1], -2.0f);
  EXPECT_EQ(s.position[2], 3.5f);
  // The record's 0.1, 0.2, 0.3 come out reversed, and the fourth component is filled with 0.
  const float diffuse[4] = {0.3f, 0.2f, 0.1f, 0.0f}, ambient[4] = {0.6f, 0.5f, 0.4f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.diffuse[i], diffuse[i]) << i;
    EXPECT_EQ(s.ambient[i], ambient[i]) << i;
  }
  // Only the named slot changes.
  EXPECT_EQ(device_->lights[4].diffuse[0], 0.0f);
  EXPECT_EQ(device_->lights[6].diffuse[0], 0.0f);
}

TEST_F(Dx9LightSlots, AttenuationAndRangeFollowTheRadiusNotTheRecordsRange) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    // Attenuation is 32 / radius: 64 gives 0.5 and an infinite radius gives 0. Range is the radius
    // held to at most 1e19, so 4e19 is cut while its attenuation still uses the full radius.
    float radius, attenuation, range;
  } cases[] = {
      {64.0f, 0.5f, 64.0f},
      {32.0f, 1.0f, 32.0f},
      {inf, 0.0f, 1e19f},
      {1e19f, 32.0f / 1e19f, 1e19f},
      {4e19f, 32.0f / 4e19f, 1e19f},
  };
  for (const Case& c : cases) {
    LightRecord light;
    light.slot = 31;
    light.type = DX9_LIGHT_DIRECTIONAL;
    light.radius = c.radius;
    light.range = 3.0f;
    ASSERT_EQ(Send(light), GR_DDI_OK);
    const Dx9Light& s = device_->lights[31];
    EXPECT_EQ(s.type, DX9_LIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(s.attenuation, c.attenuation) << c.radius;
    EXPECT_EQ(s.range, c.range) << c.radius;
    EXPECT_TRUE(std::isfinite(s.range));
  }
}

TEST_F(Dx9LightSlots, AnotherLightOverwritesTheWholeSlot) {
  LightRecord first;
  first.slot = 2;
  ASSERT_EQ(Send(first), GR_DDI_OK);
  LightRecord second;
  second.slot = 2;
  second.type = DX9_LIGHT_DIRECTIONAL;
  second.diffuseBgr[2] = 0.9f;
  second.ambientBgr[0] = 0.0f;
  second.position[0] = -1.0f;
  second.radius = 16.0f;
  ASSERT_EQ(Send(second), GR_DDI_OK);
  const Dx9Light& s = device_->lights[2];
  EXPECT_EQ(s.type, DX9_LIGHT_DIRECTIONAL);
  // Index 0 is red, which the record keeps at index 2; the ambient check below is the same swap
  // for blue.
  EXPECT_EQ(s.diffuse[0], 0.9f);
  EXPECT_EQ(s.ambient[2], 0.0f);
  EXPECT_EQ(s.position[0], -1.0f);
  // 32 / 16 = 2, with nothing left of the first light's radius of 64.
  EXPECT_EQ(s.attenuation, 2.0f);
  EXPECT_EQ(s.range, 16.0f);
}

TEST_F(Dx9LightSlots, ASlotBeyondTheTableIsABrokenInvariant) {
  LightRecord light;
  light.slot = DX9_LIGHT_SLOTS;
  EXPECT_XQ_ASSERT(Send(light), "light slot");
  // The largest slot number would be -1 if read as signed, so the check has to compare unsigned.
  light.slot = 0xFFFFFFFFu;
  EXPECT_XQ_ASSERT(Send(light), "light slot");
}

}  // namespace
