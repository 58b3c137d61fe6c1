// The map's light set: records forged into a light chunk become renderer
// point lights, read back from the renderer's own light records.
#include "Engine/Map/MapParamsApi.h"

#include "Engine/Graphics/GrLightInternal.h"
#include "support/content/ContentMap.h"
#include "support/graphics/GrFixture.h"

#include <vector>

namespace {

// Each test imports a forged payload into one light set, then compares the set's own records with
// the renderer's light objects and with the default zone's member list. The set is created with
// the fixture object, before SetUp runs, and is destroyed before the renderer's light state is
// reset.
class MapLightTest : public GrFixture {
 protected:
  void TearDown() override {
    MapLightDestroy(set);
    GrLightTestReset();
    GrFixture::TearDown();
  }
  bool Import(const ContentBytes& bytes) {
    std::vector<uint8_t> exact(bytes);  // AddressSanitizer sees a read past the payload
    return MapLightImport(set, uint32_t(exact.size()), exact.data());
  }
  // Resolves a light handle to the renderer's object by its type key, so the tests read what the
  // renderer stored and not what the set remembers.
  static CIGrLight* Obj(HGrLight h) { return static_cast<CIGrLight*>(HandleGetObject(h, HandleKey("grlt"))); }
  // Walks the zone's linked list and counts its members; a default zone that does not exist counts
  // as 0.
  static size_t DefaultZoneLights() {
    CIGrLightZone* zone = GrLightZoneGetDefault();
    size_t n = 0;
    for (CIGrLight* l = zone ? zone->members.First() : nullptr; l; l = zone->members.Next(l)) ++n;
    return n;
  }

  MapLightSet* set = MapLightCreate();
};

// The intensity codes 128, 255 and 0 take in the point where intensity is zero and both ends of
// the byte. The third light also has the largest 32-bit range and a radius of 0.
ContentMapLights ThreeLights() {
  ContentMapLights l;
  l.lights = {
      {100, -200, -300, 500, 800, {0xFF, 0x80, 0x00}, 128},
      {-7, 8, 9, 1, 2, {0x10, 0x20, 0x30}, 255},
      {0, 0, 0, 0xFFFFFFFF, 0, {0, 0, 0xFF}, 0},
  };
  return l;
}

TEST_F(MapLightTest, RecordsBecomePointLightsAsGiven) {
  ASSERT_TRUE(Import(ContentMapLightPayload(ThreeLights())));
  ASSERT_EQ(set->records.Count(), 3u);
  ASSERT_EQ(set->lights.Count(), 3u);
  // Intensity is code * 0.234375 - 30, so 128 gives 0, 255 gives 29.765625 and 0 gives -30. The
  // factor is 15/64, which a float holds exactly, so these comparisons need no tolerance.
  EXPECT_EQ(set->records[0].intensity, 0.0f);  // code 128
  EXPECT_EQ(set->records[1].intensity, 255 * 0.234375f - 30);
  EXPECT_EQ(set->records[2].intensity, -30.0f);
  EXPECT_EQ(set->records[0].color, 0x000080FFu);
  EXPECT_EQ(set->records[1].color, 0x00302010u);

  struct Expected {
    Vec3 position;
    float diffuse[3];  // blue, green, red
    float range, radius;
  };
  const float i1 = 255 * 0.234375f - 30;
  // Each diffuse part is colour byte * intensity / 255; for the second light 16 * 29.765625 / 255
  // is about 1.868. Negative intensity is not clamped, hence -30. The range 0xFFFFFFFF rounds up
  // to 4294967296 as a float.
  const Expected expected[] = {
      {{100, -200, -300}, {0, 0, 0}, 500, 800},
      {{-7, 8, 9}, {0x10 * i1 / 255, 0x20 * i1 / 255, 0x30 * i1 / 255}, 1, 2},
      {{0, 0, 0}, {0, 0, -30}, 4294967296.0f, 0},
  };
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CIGrLight* light = Obj(set->lights[i]);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, GR_LIGHT_POINT);
    EXPECT_EQ(light->position.x, expected[i].position.x);
    EXPECT_EQ(light->position.y, expected[i].position.y);
    EXPECT_EQ(light->position.z, expected[i].position.z);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(light->diffuse[c], expected[i].diffuse[c], 1e-4) << c;
    EXPECT_EQ(light->range, expected[i].range);
    EXPECT_EQ(light->radius, expected[i].radius);
  }
  EXPECT_EQ(DefaultZoneLights(), 3u);
  MapLightDestroy(set);
  // Cleared so that TearDown does not destroy the same set a second time.
  set = nullptr;
  EXPECT_EQ(DefaultZoneLights(), 0u);
}

TEST_F(MapLightTest, RefusedChunksMakeNoLight) {
  ContentMapLights overCounted = ThreeLights();
  overCounted.count = 4;
  ContentMapLights wrongMagic = ThreeLights();
  wrongMagic.magic = 0x4554494D;
  ContentMapLights wrongVersion = ThreeLights();
  wrongVersion.version = 1;
  const ContentBytes whole = ContentMapLightPayload(ThreeLights());
  const ContentBytes cases[] = {
      ContentMapLightPayload(overCounted),
      ContentMapLightPayload(wrongMagic),
      ContentMapLightPayload(wrongVersion),
      ContentBytes(whole.begin(), whole.end() - 1),  // the last record one byte short
      ContentBytes(whole.begin(), whole.begin() + 6),
      {},
  };
  // One set takes every payload in turn. A refused import must leave it without records, lights or
  // zone members, and still able to accept the valid payload that follows the loop.
  for (const ContentBytes& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    EXPECT_FALSE(Import(bytes));
    EXPECT_TRUE(set->records.IsEmpty());
    EXPECT_TRUE(set->lights.IsEmpty());
    EXPECT_EQ(DefaultZoneLights(), 0u);
  }
  // No records at all is a valid, empty set.
  EXPECT_TRUE(Import(ContentMapLightPayload({})));
  EXPECT_TRUE(set->lights.IsEmpty());
}

}  // namespace
