/*
 * Sets up footprint tests and reads back what the footprint module wrote. SetUp fills the archive,
 * Start picks the mode and starts the module, and Step then places prints that the lookups find by
 * area. AvFootprintKitBuild bypasses the queue and builds one print directly.
 */
#include "support/agentview/AvFootprintKit.h"

#include "Engine/Map/MapQueryApi.h"
#include "support/content/ContentEnv.h"

#include <cmath>

void AvFootprintKitPutTexture(MemArchive* archive) {
  archive->Add(AV_FP_PLAIN_TEXTURE, 0, ContentSolidDds(16, 0x80604020));
}

void AvFootprintKit::SetUp() {
  AvKit::SetUp();
  AvFootprintKitPutTexture(&archive);
  archive.Add(AV_FP_SHADED_TEXTURE, 0, ContentSolidDds(16, 0x80604020));
}

void AvFootprintKit::TearDown() {
  AvFootprintShutdown();
  AvKit::TearDown();
}

void AvFootprintKit::Start(bool shaded) {
  // The option goes in before AvFootprintInit, since the resulting mode is asserted straight after
  // it.
  GrDeviceSetOption(device, 2, 19, shaded ? AV_FP_SHADED_NEEDS : 0);
  AvFootprintInit();
  ASSERT_EQ(AvFootprintShaded(), shaded);
}

void AvFootprintKit::Step(float x, float y, float scale, uint32_t kind, Vec2 facing, uint32_t plane) {
  AvFootprintPlace(x, y, plane, Vec3{x, y, Ground(x, y)}, facing, scale, kind);
}

const AvFpGroup* AvFootprintKit::AvFootprintKitGroupAt(float x, float y) {
  // Floor keeps negative areas apart: a quotient of -0.5 gives area -1, where truncation would
  // give 0.
  return AvFootprintFindGroup(int32_t(std::floor(x / AV_FP_AREA)), int32_t(std::floor(y / AV_FP_AREA)));
}

std::vector<AvFpPlainVertex> AvFootprintKitLastPrint(const Vec3& near) {
  const AvFpGroup* g = AvFootprintKit::AvFootprintKitGroupAt(near.x, near.y);
  if (!g || g->queue.empty()) return {};
  auto* set = dynamic_cast<CIGrDynaset*>(GrGeometryFromHandle(g->geometry));
  std::vector<AvFpPlainVertex> held(set->vertexCount);
  std::memcpy(static_cast<void*>(held.data()), set->vertexBytes.Data(), held.size() * sizeof(AvFpPlainVertex));
  // The newest print is the tail of the set: with 30 vertices held and 10 in the last queue entry,
  // elements 20 to 29 are returned.
  return {held.end() - g->queue.back().vertices, held.end()};
}

AvFpKitPrint AvFootprintKitBuild(float x, float y, float angle, float scale, uint32_t kind, uint32_t row) {
  AvFpKitPrint p;
  p.foot = {x, y, 0};
  p.scale = scale;
  MapGetTerrainSurface(PathPosition{x, y, 0, nullptr}, 1, &p.normal);
  const Vec3 f{std::cos(angle), std::sin(angle), 0};
  // The double cross product removes the facing's part along the normal, so the axis lies in the
  // slope.
  p.axis = Vec3Normalize(Vec3Cross(p.normal, Vec3Cross(f, p.normal)));
  AvFootprintBuild(p.normal, p.foot, p.axis, scale, kind, row, &p.vertices, &p.indices);
  return p;
}
