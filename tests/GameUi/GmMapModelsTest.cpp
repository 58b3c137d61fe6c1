// The map windows' model builders on the renderer's capture back end: the
// tile grid's cells and texture coordinates, the edge fade's geometry,
// texture ramp and rebuild, the icon quad; each leaves its model the only
// holder of what it made.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Map/GmMapApi.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
struct GmMapModelsVertex {
  float x, y, z, u, v;
};

std::vector<GmMapModelsVertex> GmMapModelsVertices(CIGrModel* model, uint32_t part) {
  auto* geoset = static_cast<CIGrGeoset*>(GrModelGetPartGeometry(model, part));
  CIGrGeosetData* d = geoset->data;
  const uint32_t uvAt = GrFvfTexSetOffset(d->format, 0);
  std::vector<GmMapModelsVertex> out(d->vertexCount);
  for (uint32_t i = 0; i < d->vertexCount; ++i) {
    const uint8_t* at = d->vertices.Data() + size_t(i) * d->vertexSize;
    std::memcpy(&out[i].x, at, 3 * sizeof(float));
    std::memcpy(&out[i].u, at + uvAt, 2 * sizeof(float));
  }
  return out;
}

// References on a part's geoset beyond the part's own (its geoset and its
// bound geoset slots).
int32_t GmMapModelsGeosetRefs(CIGrModel* model, uint32_t part) {
  const GrModelPart& p = model->parts[part];
  return p.geoset->RefCount() - 1 - (p.boundGeoset == p.geoset ? 1 : 0);
}

class GmMapModelsTest : public GrFixture {};

// Cells of w - d texel units from the rect's left and top (render y = -map
// y), every cell's texture from half a texel to one minus half a texel.
TEST_F(GmMapModelsTest, GridCellsAndHalfTexelCoordinates) {
  HGrMaterial materials[6];
  for (HGrMaterial& m : materials) m = GrBuildSolidMaterialDefault(0xFF808080u);
  for (uint32_t drop : {0u, 1u}) {
    SCOPED_TRACE(drop);
    // 3 x 2 cells of 64 x 32 texels over 384 pixels: a texel unit of 2 pixels.
    HGrModel handle = GmMapGridModel({100, 50, 484, 200}, 3, 2, 64, 32, drop, materials);
    ASSERT_NE(handle, nullptr);
    CIGrModel* model = GrModelFromHandle(handle);
    ASSERT_EQ(model->partCount, 6u);
    const float cellW = float(64 - drop) * 2, cellH = float(32 - drop) * 2;
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 3; ++x) {
        const uint32_t part = x + 3 * y;
        EXPECT_EQ(model->parts[part].material, GrMaterialFromHandle(materials[part]));
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, minU = 1, maxU = 0, minV = 1, maxV = 0;
        for (const GmMapModelsVertex& v : GmMapModelsVertices(model, part)) {
          minX = std::min(minX, v.x), maxX = std::max(maxX, v.x), minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
          minU = std::min(minU, v.u), maxU = std::max(maxU, v.u), minV = std::min(minV, v.v), maxV = std::max(maxV, v.v);
        }
        EXPECT_FLOAT_EQ(minX, 100 + x * cellW);
        EXPECT_FLOAT_EQ(maxX, 100 + (x + 1) * cellW);
        EXPECT_FLOAT_EQ(maxY, -(50 + y * cellH));
        EXPECT_FLOAT_EQ(minY, -(50 + (y + 1) * cellH));
        EXPECT_FLOAT_EQ(minU, 0.5f / 64);
        EXPECT_FLOAT_EQ(maxU, 1 - 0.5f / 64);
        EXPECT_FLOAT_EQ(minV, 0.5f / 32);
        EXPECT_FLOAT_EQ(maxV, 1 - 0.5f / 32);
      }
    // The model is the only holder of its geosets.
    for (uint32_t part = 0; part < 6; ++part) EXPECT_EQ(GmMapModelsGeosetRefs(model, part), 0);
    HandleClose(handle);
  }
  for (HGrMaterial m : materials) HandleClose(m);
}

TEST_F(GmMapModelsTest, EdgeFadeGeometryRampAndRebuild) {
  EXPECT_EQ(GmMapEdgeRamp(0), 255);
  EXPECT_EQ(GmMapEdgeRamp(31), 0);
  for (uint32_t row = 1; row < GM_MAP_EDGE_SIDE; ++row) EXPECT_LT(GmMapEdgeRamp(row), GmMapEdgeRamp(row - 1));

  const GmMapRectF inner{100, 100, 300, 200}, outer{0, 0, 400, 300};
  HGrModel handle = GmMapEdgeModel(inner, outer, 10);
  ASSERT_NE(handle, nullptr);
  CIGrModel* model = GrModelFromHandle(handle);
  ASSERT_EQ(model->partCount, 1u);
  const CIGrMaterial* material = model->parts[0].material;
  EXPECT_EQ(material->RefCount(), 1) << "the builder released its material";
  EXPECT_EQ(material->creatorFlags, 992u);
  EXPECT_EQ(material->sortOrder, 15u);
  ASSERT_EQ(material->state->codes.Count(), 1u);
  EXPECT_EQ(material->state->codes[0], 15u);
  EXPECT_EQ(material->state->stageFlags[0], 154u);
  ASSERT_EQ(material->texList->textures.Count(), 1u);
  EXPECT_EQ(material->texList->textures[0]->RefCount(), 1) << "the builder released its texture";

  const auto check = [&](const GmMapRectF& in, const GmMapRectF& out, float width) {
    const auto* geoset = static_cast<CIGrGeoset*>(GrModelGetPartGeometry(model, 0));
    EXPECT_EQ(geoset->data->indices.Count(), 48u);
    const std::vector<GmMapModelsVertex> v = GmMapModelsVertices(model, 0);
    ASSERT_EQ(v.size(), 16u);
    uint32_t full = 0, none = 0;
    for (const GmMapModelsVertex& p : v) {
      const bool onInner = (p.x == in.left || p.x == in.right) && (-p.y == in.top || -p.y == in.bottom);
      const bool onOuter = (p.x == out.left || p.x == out.right) && (-p.y == out.top || -p.y == out.bottom);
      if (p.v == 0.5f / 32) {
        EXPECT_TRUE(onInner || onOuter) << p.x << "," << p.y;
        ++full;
      } else {
        EXPECT_EQ(p.v, 31.5f / 32);
        // `width` inside the inner rect along one axis, on its edge along the other.
        const bool inX = p.x == in.left + width || p.x == in.right - width;
        const bool inY = -p.y == in.top + width || -p.y == in.bottom - width;
        EXPECT_TRUE(inX != inY) << p.x << "," << p.y;
        ++none;
      }
    }
    EXPECT_EQ(full, 8u);
    EXPECT_EQ(none, 8u);
  };
  check(inner, outer, 10);
  GmMapEdgeModelRebuild(handle, {50, 60, 250, 160}, {0, 0, 300, 200}, 20);
  EXPECT_EQ(GrModelFromHandle(handle), model) << "the same model";
  EXPECT_EQ(model->parts[0].material, material);
  check({50, 60, 250, 160}, {0, 0, 300, 200}, 20);
  EXPECT_EQ(GmMapModelsGeosetRefs(model, 0), 0);
  HandleClose(handle);
}

// The compass reaches the builder through the windows seam.
TEST_F(GmMapModelsTest, IconQuadThroughTheSeam) {
  EXPECT_NE(GmWindows().GmMapBuildIconModel, GmWindowsInterims().GmMapBuildIconModel);
  HGrModel handle = GmMapBuildIconModel(u"icon.tga");
  ASSERT_NE(handle, nullptr);
  CIGrModel* model = GrModelFromHandle(handle);
  EXPECT_EQ(model->layer, 6u);
  ASSERT_EQ(model->partCount, 1u);
  const CIGrMaterial* material = model->parts[0].material;
  EXPECT_EQ(material->RefCount(), 1);
  EXPECT_EQ(material->creatorFlags, 992u);
  EXPECT_EQ(material->sortOrder, 11u);
  EXPECT_EQ(material->state->codes[0], 4u);
  EXPECT_EQ(material->state->stageFlags[0], 2458u);
  float minX = 1, maxX = -1, minY = 1, maxY = -1;
  for (const auto& v : GmMapModelsVertices(model, 0)) {
    minX = std::min(minX, v.x), maxX = std::max(maxX, v.x), minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
  }
  EXPECT_EQ(minX, -0.5f);
  EXPECT_EQ(maxX, 0.5f);
  EXPECT_EQ(minY, -0.5f);
  EXPECT_EQ(maxY, 0.5f);
  HandleClose(handle);
}
}  // namespace
