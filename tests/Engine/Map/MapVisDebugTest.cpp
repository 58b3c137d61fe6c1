// The visibility debug display on the capture back end: boxes around the
// eye coloured by their bit, the map texture of terrain colours darkened
// where hidden, the quad in the screen's corner, and their release.
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/content/ContentTerrain.h"
#include "support/graphics/GrFixture.h"
#include "support/graphics/MapVisFootprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

// A 1024 x 1024-cell map, flat at -100 but for a ridge 3000 units high
// along columns 508 to 512.
void RidgeHeights(int32_t x0, int32_t y0, float* out) {
  for (int32_t j = 0; j < 33; ++j)
    for (int32_t i = 0; i < 33; ++i) out[j * 33 + i] = x0 + i >= 508 && x0 + i <= 512 ? -3000.0f : -100.0f;
  (void)y0;
}


bool VisBit(uint32_t level, int32_t c, int32_t r) {
  const int32_t words = ((MAPVIS_CELLS >> level) + 31) / 32;
  return MapGetVisibleList(0, level, nullptr)[r * words + c / 32] >> (c % 32) & 1;
}

// The solid colour (0xAARRGGBB) of a one-stage material.
uint32_t SolidColour(const CIGrMaterial* m) {
  auto* d = static_cast<CIGrTexture2dData*>(m->texList->textures[0]->data);
  uint32_t texels[16] = {};
  void* dst[1] = {texels};
  GrImageBlt(dst, nullptr, PIXEL_ARGB8888, d->pixels, nullptr, d->format, {4, 4}, 1, 0);
  return texels[0];
}

class MapVisDebugTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    device_ = MakeDevice();
    GrDeviceSetOption(device_, 2, 10, 1024);
    GrDeviceSetOption(device_, 2, 11, 768);
    MapVisSetFootprintForTest(MapVisWholeWindowFootprint);
  }
  void TearDown() override {
    MapVisClear();
    MapSetCurrent(nullptr);
    MapVisSetSourceForTest(nullptr);
    MapVisSetFootprintForTest(nullptr);
    MapVisReset();
    GrFixture::TearDown();
  }
  HGrDevice device_ = nullptr;
};

TEST_F(MapVisDebugTest, BoxesAroundTheEyeTakeTheColourOfTheirBit) {
  const MapVisSource source{{0, 0, 1024 * 96.0f, 1024 * 96.0f}, RidgeHeights, nullptr};
  MapVisSetSourceForTest(&source);
  MapVisReset();
  bool changed = false, water = false;
  MapVisUpdate(&changed, &water, 500 * 96.0f + 48, 1024 * 96.0f - (500 * 96.0f + 48), -400, 1e30f);
  ASSERT_TRUE(MapVisDebugUpdate());
  const MapVisWindow w = MapVisGetWindow();

  // Every box's cell and colour, read back from the model: a box is 12
  // ribbons of 4 vertices, the first from its (left, near) top corner.
  std::map<std::pair<int32_t, int32_t>, uint32_t> boxes;
  CIGrModel* model = GrModelFromHandle(MapVisDebugBoxes());
  ASSERT_NE(model, nullptr);
  for (uint32_t p = 0; p < model->partCount; ++p) {
    const uint32_t colour = SolidColour(model->parts[p].material);
    const CIGrGeosetData* g = model->parts[p].geoset->data;
    ASSERT_EQ(g->vertexCount % 48, 0u);
    EXPECT_EQ(g->indices.Count(), g->vertexCount / 48 * 72);
    for (uint32_t b = 0; b < g->vertexCount; b += 48) {
      float v[3];
      std::memcpy(v, g->vertices.Data() + size_t(b) * g->vertexSize, sizeof v);
      const int32_t c = int32_t(std::lround((v[0] - w.originX) / 192));
      const int32_t r = int32_t(std::lround((w.originY - v[1]) / 192)) - 1;
      EXPECT_NEAR(v[2] - 3.0f, MapVisHeightAt(c, r)[0], 0.01f) << c << " " << r;  // spans from the top
      EXPECT_TRUE(boxes.emplace(std::make_pair(c, r), colour).second) << "two boxes on " << c << " " << r;
    }
  }
  ASSERT_EQ(boxes.size(), 33u * 33u);
  int32_t seen = 0, hidden = 0;
  for (int32_t r = w.eyeRow - 16; r <= w.eyeRow + 16; ++r)
    for (int32_t c = w.eyeCol - 16; c <= w.eyeCol + 16; ++c) {
      const uint32_t want = c == w.eyeCol && r == w.eyeRow ? 0xFF0000FF : VisBit(0, c, r) ? 0xFF00FF00 : 0xFFFF0000;
      ASSERT_EQ(boxes[std::make_pair(c, r)], want) << c << " " << r;
      seen += want == 0xFF00FF00;
      hidden += want == 0xFFFF0000;
    }
  // The ridge six cells east of the eye hides what lies behind it.
  EXPECT_GT(seen, 300);
  EXPECT_GT(hidden, 50);
}

TEST_F(MapVisDebugTest, TextureShowsTerrainColoursDarkenedWhereHidden) {
  MsProgress progress;
  MapState* map = MapDataCreateEmpty(MAP_KIND_CLIENT, 64 * 96, 64 * 96, &progress);
  ASSERT_NE(map, nullptr);
  TrnDestroy(map->terrain);
  // Ground at -96 with a dry patch (height 0) and a wall 4000 high across
  // row 40; texture indices 0, 1, 2 in stripes, the set knowing two colours.
  ContentTrnBlock b;
  b.width = b.height = 64;
  b.heights.assign(64 * 64, -96.0f);
  b.byteTable = {0, 0, 0};
  b.flagTable = {0, 0, 0};
  b.texIndex.resize(64 * 64);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      if (x >= 10 && x < 20 && y >= 10 && y < 20) b.heights[y * 64 + x] = 0;
      if (y >= 40 && y <= 42) b.heights[y * 64 + x] = -4000;
      b.texIndex[y * 64 + x] = uint8_t(x / 8 % 3);
    }
  const ContentBytes bytes = ContentTrnBlockBytes(b);
  const MapRect rect = map->params.bounds;
  const float bounds[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
  map->terrain = TrnImport(bounds, 0, uint32_t(bytes.size()), bytes.data(), u"a.dds\0", &progress);
  ASSERT_NE(map->terrain, nullptr) << testing::PrintToString(TakeLog());
  // The import gave the missing file its white; these two stand for loaded files.
  map->terrain->tex.colours.SetCount(0);
  map->terrain->tex.colours.Add(0xF800);
  map->terrain->tex.colours.Add(0x07E0);
  MapSetCurrent(map);
  MapVisReset();
  bool changed = false, water = false;
  MapVisUpdate(&changed, &water, rect.x0 + 30 * 96 + 48, rect.y1 - (20 * 96 + 48), -300, 1e30f);
  ASSERT_TRUE(MapVisDebugUpdate());
  const MapVisWindow w = MapVisGetWindow();
  ASSERT_EQ(w.firstCol, -384);

  auto darken = [](uint16_t c) { return uint16_t((c >> 1) & 0x7BEF); };
  const uint16_t* texels = MapVisDebugTexels();
  uint32_t counts[3] = {};  // dry, coloured, unknown
  int32_t darkened = 0;
  for (int32_t ty = 0; ty < MAPVIS_DEBUG_SIDE; ++ty)
    for (int32_t tx = 0; tx < MAPVIS_DEBUG_SIDE; ++tx) {
      const int32_t x = w.firstCol + 2 * tx, y = w.firstRow + 2 * ty;
      uint16_t want = 0;
      if (x >= 0 && y >= 0 && x <= 64 && y <= 64) {
        // The edge vertex repeats the last row and column.
        const size_t v = size_t(std::min(y, 63)) * 64 + size_t(std::min(x, 63));
        const uint32_t index = b.texIndex[v];
        const bool dry = b.heights[v] >= 0;
        want = dry ? 0x3391 : index == 0 ? 0xF800 : index == 1 ? 0x07E0 : 0x8410;
        ++counts[dry ? 0 : index < 2 ? 1 : 2];
      }
      if (!VisBit(0, tx, ty)) want = darken(want), ++darkened;
      if (!VisBit(4, tx / 16, ty / 16)) want = darken(want);
      ASSERT_EQ(texels[ty * MAPVIS_DEBUG_SIDE + tx], want) << tx << " " << ty;
    }
  EXPECT_GT(counts[0], 0u);
  EXPECT_GT(counts[1], 0u);
  EXPECT_GT(counts[2], 0u);
  EXPECT_GT(darkened, 0);  // behind the wall

  // The back end receives exactly those texels.
  HGrTexture texture = MapVisDebugTexture();
  ASSERT_NE(texture, nullptr);
  capture->pulledPixels.clear();
  EXPECT_EQ(GrDevicePrepareTextures(device_, 1, &texture), 0);
  ASSERT_FALSE(capture->pulledPixels.empty());
  const std::vector<uint8_t>& pulled = capture->pulledPixels.back();
  ASSERT_EQ(pulled.size(), size_t(MAPVIS_DEBUG_SIDE) * MAPVIS_DEBUG_SIDE * 2);
  EXPECT_EQ(std::memcmp(pulled.data(), texels, pulled.size()), 0);
}

TEST_F(MapVisDebugTest, DrawListsTakeTheModelsUntilClearReleasesThem) {
  const MapVisSource source{{0, 0, 1024 * 96.0f, 1024 * 96.0f}, RidgeHeights, nullptr};
  MapVisSetSourceForTest(&source);
  MapVisReset();
  Array<HGrModel> list;
  MapVisDebugDraw(&list);
  MapVisDebugDrawPost(&list);
  EXPECT_EQ(list.Count(), 0u);  // nothing built yet
  bool changed = false, water = false;
  MapVisUpdate(&changed, &water, 500 * 96.0f, 500 * 96.0f, -400, 1e30f);
  ASSERT_TRUE(MapVisDebugUpdate());
  // A second update swaps the texture under the same quad.
  HGrModel quad = MapVisDebugQuad();
  ASSERT_TRUE(MapVisDebugUpdate());
  EXPECT_EQ(MapVisDebugQuad(), quad);
  MapVisDebugDraw(&list);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0], MapVisDebugBoxes());
  // The caller's camera is a real one; the quad's is not, and the caller's comes back.
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, {0, 0, -500}, {100, 100, 0}, {0, 0, 1});
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1.0f, 5000, 1.3f);
  const GrMatrix view = *GrTransGetTop(GR_STACK_VIEW), projection = *GrTransGetTop(GR_STACK_PROJECTION);
  MapVisDebugDrawPost(&list);
  EXPECT_EQ(std::memcmp(GrTransGetTop(GR_STACK_VIEW), &view, sizeof view), 0);
  EXPECT_EQ(std::memcmp(GrTransGetTop(GR_STACK_PROJECTION), &projection, sizeof projection), 0);
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list[1], quad);

  // The quad: 256 x 256 pixels in the top-left corner, in clip space.
  const float width = float(GrDeviceGetOption(nullptr, 10)), height = float(GrDeviceGetOption(nullptr, 11));
  ASSERT_GT(width, 0);
  const CIGrGeosetData* g = GrModelFromHandle(quad)->parts[0].geoset->data;
  float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
  for (uint32_t i = 0; i < g->vertexCount; ++i) {
    float v[3];
    std::memcpy(v, g->vertices.Data() + size_t(i) * g->vertexSize, sizeof v);
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
  }
  EXPECT_FLOAT_EQ(lo[0], -1.0f);
  EXPECT_FLOAT_EQ(hi[0], -1.0f + 512.0f / width);
  EXPECT_FLOAT_EQ(lo[1], 1.0f - 512.0f / height);
  EXPECT_FLOAT_EQ(hi[1], 1.0f);
  // Identity view and projection: the quad's camera maps it onto itself.
  const CIGrCamera* camera = GrModelFromHandle(quad)->camera;
  ASSERT_NE(camera, nullptr);
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_FLOAT_EQ(camera->view.m[i][j], identity.m[i][j]) << i << " " << j;
      EXPECT_FLOAT_EQ(camera->projection.m[i][j], identity.m[i][j]) << i << " " << j;
    }

  MapVisClear();
  EXPECT_EQ(MapVisDebugBoxes(), nullptr);
  EXPECT_EQ(MapVisDebugQuad(), nullptr);
  EXPECT_EQ(MapVisDebugTexture(), nullptr);
  list.SetCount(0);
  MapVisDebugDraw(&list);
  MapVisDebugDrawPost(&list);
  EXPECT_EQ(list.Count(), 0u);
  MapVisClear();  // twice is harmless
}

}  // namespace
