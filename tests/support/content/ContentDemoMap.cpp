// The demo map generator: hills, a lake, box buildings, trees, groundcover,
// two environment regions, sounds and the rest, placed by fixed rules over a
// square of blocks and written through the forge's chunk writers.
#include "support/content/ContentDemoMap.h"

#include "Base/rtl/FileApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Model/MdlApi.h"
#include "support/content/ContentEnv.h"
#include "support/content/ContentFigure.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentMapVis.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentPath.h"
#include "support/content/ContentProps.h"
#include "support/content/ContentShore.h"
#include "support/content/ContentSight.h"
#include "support/content/ContentSound.h"
#include "support/content/ContentTerrain.h"
#include "support/content/ContentTrnTex.h"
#include "support/content/ContentZones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr float kDemoCell = 96.0f;  // a terrain cell
constexpr uint32_t kDemoCellsPerBlock = 32;

// File ids after CONTENT_DEMO_FILE_BASE, in this order.
enum DemoFile : uint32_t {
  kDemoTrnTex0 = 0,     // four terrain texture sources
  kDemoSky = 4,         // solid sky
  kDemoCloud = 5,       // solid cloud layer
  kDemoSun = 6,
  kDemoShoreTex = 7,
  kDemoModelTex = 8,    // the models' texture
  kDemoBuilding = 9,    // models
  kDemoTree = 10,
  kDemoGrass = 11,
  kDemoBush = 12,
  kDemoWoodTree = 13,
  kDemoSound0 = 14,     // sound names (no files: the sound layer loads them on demand)
  kDemoPropPalette = 19,  // the houses' and trees' colours
  kDemoWater0 = 32,     // MAP_WATER_FRAMES pattern frames
  kDemoFileCount = 64,
};

std::u16string DemoName(uint32_t fileId) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  return name;
}

// Integer lattice noise: a hash of the lattice point and the seed, 0 to 1023.
int32_t DemoLattice(uint32_t seed, int32_t x, int32_t y) {
  uint32_t h = seed * 0x9E3779B1u ^ uint32_t(x) * 0x85EBCA77u ^ uint32_t(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return int32_t(h & 1023);
}

// Smooth value noise over lattice points `step` units apart, 0 to 1.
float DemoNoise(uint32_t seed, float x, float y, float step) {
  const float fx = std::floor(x / step), fy = std::floor(y / step);
  const int32_t ix = int32_t(fx), iy = int32_t(fy);
  float tx = x / step - fx, ty = y / step - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const float a = float(DemoLattice(seed, ix, iy)), b = float(DemoLattice(seed, ix + 1, iy));
  const float c = float(DemoLattice(seed, ix, iy + 1)), d = float(DemoLattice(seed, ix + 1, iy + 1));
  return ((a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty) / 1023.0f;
}

struct DemoLayout {
  uint32_t seed, blocks;
  float half;
  float lakeX, lakeY, lakeR;
  float valleyY;  // the valley runs along this y
  float valleyHalf;
};

DemoLayout DemoLayoutOf(uint32_t seed, uint32_t blocks) {
  DemoLayout l;
  l.seed = seed;
  l.blocks = blocks;
  l.half = CONTENT_DEMO_BLOCK * float(blocks) / 2;
  l.lakeX = -l.half / 2;
  l.lakeY = -l.half / 2;
  l.lakeR = std::min(l.half / 3, 2400.0f);
  l.valleyY = l.half / 4;
  l.valleyHalf = std::min(l.half / 6, 900.0f);
  return l;
}

float DemoHeight(const DemoLayout& l, float x, float y) {
  // Rolling hills, up to 1500 units above the lowland (negative is up).
  float h = -200.0f - 1300.0f * DemoNoise(l.seed, x, y, 2400.0f) - 150.0f * DemoNoise(l.seed + 1, x, y, 500.0f);
  // The valley: flat lowland in a band, rising into the hills.
  const float dv = std::fabs(y - l.valleyY);
  if (dv < l.valleyHalf) {
    h = -160.0f;
  } else if (dv < 2 * l.valleyHalf) {
    const float t = (dv - l.valleyHalf) / l.valleyHalf;
    h = -160.0f + (h + 160.0f) * t;
  }
  // The lake's basin: 500 units under the water at its centre.
  const float dx = x - l.lakeX, dy = y - l.lakeY;
  const float r = std::sqrt(dx * dx + dy * dy);
  if (r < l.lakeR) {
    h = -160.0f + (500.0f + 160.0f) * (1 - r / l.lakeR);
  } else if (r < 1.5f * l.lakeR) {
    const float t = (r - l.lakeR) / (0.5f * l.lakeR);
    h = -160.0f + (h + 160.0f) * t;
  }
  return h;
}

float DemoGround(const DemoLayout& l, float x, float y) { return float(ContentTrnQuantiseHeight(DemoHeight(l, x, y))); }

// ---- Models ----------------------------------------------------------------------------

std::array<uint8_t, 16> DemoPt(uint8_t plane, uint8_t flags, float x, float y, float z, uint8_t link = 0,
                               uint8_t other = 0) {
  return ContentModelCollisionPoint(plane, flags, link, other, {x, y, z});
}

constexpr float kDemoHouseHalf = CONTENT_DEMO_HOUSE_HALF;
constexpr float kDemoHouseHeight = CONTENT_DEMO_HOUSE_HEIGHT;
constexpr float kDemoRampReach = CONTENT_DEMO_RAMP_REACH;
constexpr float kDemoTreeRadius = 40.0f;

// The swatches of the props' palette.
constexpr uint32_t kDemoSwatchBark = 0, kDemoSwatchLeaves = 1, kDemoSwatchStone = 2, kDemoSwatchDark = 3;
constexpr ContentFigureColours kDemoPropColours = {{0xFF6B4A2B, 0xFF2F7A34, 0xFFB4AC9C, 0xFF5E554C}};

// The house as a small stone keep: walls on a dark footing, a cap around
// the roof's edge with merlons on it, a door on the north face (towards the
// valley) and stairs up the east side where the ramp is.
std::vector<ContentFigurePiece> DemoKeepPieces() {
  const float h = kDemoHouseHalf, top = -kDemoHouseHeight;
  std::vector<ContentFigurePiece> p = {
      {{-h, -h, top}, {h, h, 0}, kDemoSwatchStone},                    // the walls
      {{-h - 8, -h - 8, -24}, {h + 8, h + 8, 0}, kDemoSwatchDark},      // the footing
      {{-h - 8, -h - 8, top}, {h + 8, h + 8, top + 16}, kDemoSwatchDark},  // the cap
      {{-36, h, -110}, {36, h + 6, 0}, kDemoSwatchDark},                // the door
  };
  // Five merlons along each edge of the cap, as wide as the gaps between
  // them, one at each corner.
  constexpr uint32_t kMerlons = 5;
  constexpr float kMerlonHeight = 36, kMerlonDepth = 24;
  const float edge = h + 8, width = 2 * edge / (2 * kMerlons - 1);
  for (uint32_t i = 0; i < kMerlons; ++i) {
    const float a = -edge + 2 * width * float(i), b = a + width;
    p.push_back({{a, -edge, top - kMerlonHeight}, {b, -edge + kMerlonDepth, top}, kDemoSwatchStone});
    p.push_back({{a, edge - kMerlonDepth, top - kMerlonHeight}, {b, edge, top}, kDemoSwatchStone});
    p.push_back({{-edge, a, top - kMerlonHeight}, {-edge + kMerlonDepth, b, top}, kDemoSwatchStone});
    p.push_back({{edge - kMerlonDepth, a, top - kMerlonHeight}, {edge, b, top}, kDemoSwatchStone});
  }
  // Stairs under the ramp's slope: each step's tread meets the slope
  // halfway along it.
  constexpr uint32_t kSteps = 8;
  const float run = kDemoRampReach - h;
  for (uint32_t k = 0; k < kSteps; ++k) {
    const float rise = kDemoHouseHeight * float(k + 1) / kSteps;
    const float outer = kDemoRampReach - run * (float(k) + 0.5f) / kSteps;
    p.push_back({{h, -60, -rise}, {outer, 60, 0}, k % 2 ? kDemoSwatchStone : kDemoSwatchDark});
  }
  return p;
}

// A tree `height` units tall: a tapering trunk and a crown of two cones.
std::vector<ContentFigurePiece> DemoTreePieces(float height) {
  const float s = height / 500;
  return {
      {{-16 * s, -16 * s, -190 * s}, {16 * s, 16 * s, 0}, kDemoSwatchBark, 6, 0.7f},
      {{-115 * s, -115 * s, -370 * s}, {115 * s, 115 * s, -130 * s}, kDemoSwatchLeaves, 8, 0},
      {{-85 * s, -85 * s, -500 * s}, {85 * s, 85 * s, -290 * s}, kDemoSwatchLeaves, 8, 0},
  };
}

}  // namespace

ContentModel ContentDemoHouse(const std::u16string& texture) {
  ContentModel m = ContentFigureStill(DemoKeepPieces(), texture);
  // Point 0: the bounding radius, the height of the top and of the bottom.
  m.points = {{0, {500, kDemoHouseHeight, 0}}};
  const float h = kDemoHouseHalf, top = -kDemoHouseHeight;
  m.collisionShapes = {
      // The walls, a closed chain on the ground around the house and its
      // ramp; the ramp's foot is the one edge whose link 1 leads to the roof.
      // Links run across the sweep (here north-south), as walls of the
      // path maps' trapezoids.
      DemoPt(0, 0, -h, -h, 0), DemoPt(0, 0, h, -h, 0), DemoPt(0, 0, h, -60, 0),
      DemoPt(0, 0, kDemoRampReach, -60, 0, 1, 1), DemoPt(0, 0, kDemoRampReach, 60, 0), DemoPt(0, 0, h, 60, 0),
      DemoPt(0, 0, h, h, 0), DemoPt(0, 0, -h, h, 0), DemoPt(0, 2, -h, -h, 0),
      // The roof and the ramp down from its east edge, one plane whose edge at
      // the ramp's foot is link 1 to the ground; its seed on the roof.
      DemoPt(1, 0, -h, -h, top), DemoPt(1, 0, h, -h, top), DemoPt(1, 0, h, -60, top),
      DemoPt(1, 0, kDemoRampReach, -60, 0, 1, 0), DemoPt(1, 0, kDemoRampReach, 60, 0), DemoPt(1, 0, h, 60, top),
      DemoPt(1, 0, h, h, top), DemoPt(1, 0, -h, h, top), DemoPt(1, 2, -h, -h, top),
      DemoPt(1, 1, 0, 0, top),
  };
  ContentModel::Outline sight;
  for (const ContentSightPlane& p : ContentSightBox({h, h, kDemoHouseHeight / 2}, {0, 0, top / 2}))
    sight.records.push_back(ContentModelSightPlane(p));
  m.outlines.push_back(sight);
  return m;
}

namespace {

// A tree 500 units tall with a collision radius (its point of id 0) and a
// sight volume of its crown.
ContentModel DemoTree(const std::u16string& texture) {
  ContentModel m = ContentFigureStill(DemoTreePieces(500), texture);
  m.points = {{1, {7, 7, 7}}, {0, {kDemoTreeRadius, 500, 0}}};
  ContentModel::Outline sight;
  for (const ContentSightPlane& p : ContentSightBox({80, 80, 150}, {0, 0, -350}))
    sight.records.push_back(ContentModelSightPlane(p));
  m.outlines.push_back(sight);
  return m;
}

// Groundcover models are drawn in clusters: one geoset, one material of one
// stage of the cluster operation, drawn from both sides.
void DemoClusterMaterial(ContentModel* m) {
  m->stageMaterials[0].flags = 0x01;            // culling off, as stored
  m->stageMaterials[0].stages[0].operation = 4;  // the cluster operation, as stored
}

// A bound record of a groundcover model's collision stream: kind 1 gives
// the collision radius, kind 0 the draw distance.
std::array<uint8_t, 16> DemoBound(uint32_t kind, float a, float b) {
  std::array<uint8_t, 16> r{};
  std::memcpy(&r[0], &kind, 4);
  std::memcpy(&r[4], &a, 4);
  std::memcpy(&r[8], &b, 4);
  return r;
}

// A grass or bush quad of `size` units, standing up from the ground.
ContentModel DemoQuad(const std::u16string& texture, float size) {
  ContentModel m = ContentModelGrid(1);
  m.textureNames = {texture};
  DemoClusterMaterial(&m);
  for (ContentModelGeoset& g : m.geosets)
    for (ContentVec3& p : g.positions) p = {(p[0] - 0.5f) * size, 0, -p[1] * size};
  m.collisionShapes = {DemoBound(0, 1, 40 * size)};
  return m;
}

// The groundcover's tree, 400 units tall, with its collision radius and a
// solid trunk for sight.
ContentModel DemoWoodTree(const std::u16string& texture) {
  ContentModel m = ContentFigureStill(DemoTreePieces(400), texture);
  DemoClusterMaterial(&m);
  m.collisionShapes = {DemoBound(1, kDemoTreeRadius, 2 * kDemoTreeRadius), DemoBound(0, 1, 8000)};
  return m;
}

void DemoAddModel(ContentDemoMap* out, uint32_t id, const ContentModel& m) {
  out->files.push_back({id, MDL_STREAM_DELIVERED, ContentModelDelivered(m).Bytes()});
  out->expanded.push_back({id, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(m).Bytes()});
  out->expanded.push_back({id, MDL_STREAM_COLLISION, ContentModelCollision(m).Bytes()});
}


}  // namespace

float ContentDemoMapHeight(uint32_t seed, uint32_t blocks, float x, float y) {
  return DemoHeight(DemoLayoutOf(seed, std::clamp(blocks, 1u, 64u)), x, y);
}

ContentDemoMap ContentDemoMapBuild(uint32_t seed, uint32_t blocks, uint32_t pathChecksum, uint32_t fileId) {
  blocks = std::clamp(blocks, 1u, 64u);
  const DemoLayout l = DemoLayoutOf(seed, blocks);
  ContentDemoMap out;
  out.fileId = fileId;
  out.blocks = blocks;
  out.half = l.half;
  out.lakeCentre = {l.lakeX, l.lakeY};
  out.lakeRadius = l.lakeR;
  // The ground crosses the water level where -160 + 660 (1 - r / R) = 0.
  out.shoreRadius = l.lakeR * (1 - 160.0f / 660.0f);
  const auto id = [](uint32_t file) { return CONTENT_DEMO_FILE_BASE + file; };
  const auto name = [&](uint32_t file) { return DemoName(id(file)); };

  // ---- Textures
  const std::array<std::array<uint8_t, 3>, 4> trnColours = {{{70, 140, 50}, {120, 110, 100}, {200, 180, 120},
                                                             {110, 80, 50}}};  // grass, rock, sand, earth
  for (uint32_t i = 0; i < 4; ++i) {
    ContentTrnTexSource s;
    s.r = trnColours[i][0], s.g = trnColours[i][1], s.b = trnColours[i][2];
    out.files.push_back({id(kDemoTrnTex0 + i), 0, ContentTrnTexSourceBytes(s)});
  }
  out.files.push_back({id(kDemoSky), 0, ContentSolidDds(16, 0xFF6090D0)});
  out.files.push_back({id(kDemoCloud), 0, ContentSolidDds(16, 0x80F0F0F0)});
  out.files.push_back({id(kDemoSun), 0, ContentSolidDds(16, 0xFFFFF0C0)});
  out.files.push_back({id(kDemoShoreTex), 0, ContentSolidDds(16, 0xC0E0E0D0)});
  out.files.push_back({id(kDemoModelTex), 0, ContentSolidDds(16, 0xFF907060)});
  out.files.push_back({id(kDemoPropPalette), 0, ContentFigurePalette(kDemoPropColours)});
  std::vector<std::u16string> waterNames;
  for (uint32_t i = 0; i < 32; ++i) {
    out.files.push_back({id(kDemoWater0 + i), 0, ContentSolidDds(8, 0xFF204060 + (i << 8))});
    waterNames.push_back(name(kDemoWater0 + i));
  }

  // ---- Models
  DemoAddModel(&out, id(kDemoBuilding), ContentDemoHouse(name(kDemoPropPalette)));
  DemoAddModel(&out, id(kDemoTree), DemoTree(name(kDemoPropPalette)));
  DemoAddModel(&out, id(kDemoGrass), DemoQuad(name(kDemoModelTex), 24));
  DemoAddModel(&out, id(kDemoBush), DemoQuad(name(kDemoModelTex), 60));
  DemoAddModel(&out, id(kDemoWoodTree), DemoWoodTree(name(kDemoPropPalette)));

  ContentClientMap small;
  small.params.x0 = small.params.y0 = -l.half;
  small.params.x1 = small.params.y1 = l.half;
  small.params.guid = {0x44454D4F, seed, blocks, 0x4D415021};
  small.mission.eye = {l.lakeX, l.lakeY - 2000, -1500};
  small.mission.target = {l.lakeX, l.lakeY, 0};
  // Spawn points along the valley, an exit at each end, one spot by the lake.
  for (uint32_t i = 0; i < 4; ++i)
    small.mission.lists[0].push_back({int32_t(-l.half / 2 + float(i) * l.half / 3), int32_t(l.valleyY), 0, i + 1});
  small.mission.lists[1] = {{int32_t(-l.half + 200), int32_t(l.valleyY), 64, 1},
                            {int32_t(l.half - 200), int32_t(l.valleyY), -64, 2}};
  small.mission.spots = {{l.lakeX, l.lakeY + out.shoreRadius + 200}};
  small.lights.lights = {
      {int32_t(l.lakeX), int32_t(l.lakeY), -300, 600, 1200, {255, 200, 120}, 180},
      {0, int32_t(l.valleyY), -400, 800, 1600, {120, 200, 255}, 160},
  };
  ContentMapFile file = ContentMapClient(MapDataForm::Stripped, DemoName(fileId), small);

  // ---- Terrain
  const uint32_t cells = kDemoCellsPerBlock * blocks;
  ContentTrnPacked trn;
  trn.chunksX = trn.chunksY = blocks;
  trn.elevation = ContentTrnElevationStep(0.7f);
  trn.ambient = ContentTrnLevelStep(0.4f);
  trn.diffuse = ContentTrnLevelStep(0.6f);
  trn.heights.resize(size_t(cells) * cells);
  trn.texIndex.resize(size_t(cells) * cells);
  for (uint32_t r = 0; r < cells; ++r) {
    for (uint32_t c = 0; c < cells; ++c) {
      const float x = -l.half + float(c) * kDemoCell, y = l.half - float(r) * kDemoCell;
      const float h = DemoHeight(l, x, y);
      trn.heights[size_t(r) * cells + c] = h;
      const float dx = x - l.lakeX, dy = y - l.lakeY;
      uint8_t tex = 0;
      if (dx * dx + dy * dy < 1.2f * l.lakeR * 1.2f * l.lakeR) tex = 2;
      else if (h < -1100) tex = 1;
      else if (std::fabs(y - l.valleyY) < l.valleyHalf) tex = 3;
      trn.texIndex[size_t(r) * cells + c] = tex;
    }
  }
  trn.byteTable = {0, 1, 2, 3};
  trn.flagTable = {4, 8, 12, 16};
  std::vector<std::u16string> trnNames;
  for (uint32_t i = 0; i < 4; ++i) trnNames.push_back(name(kDemoTrnTex0 + i));
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_TERRAIN, ContentTrnPackedBytes(trn), trnNames));

  // ---- Props: houses along the valley's south side, trees on the slopes
  ContentProps props;
  const uint32_t houses = std::max(1u, blocks);
  for (uint32_t i = 0; i < houses; ++i) {
    const float x = -l.half + (float(i) + 0.5f) * 2 * l.half / float(houses);
    const float y = l.valleyY - l.valleyHalf / 2;
    ContentProp p;
    p.nameIndex = 0;
    p.position = {x, y, DemoGround(l, x, y)};
    p.scaleCode = 127;  // a scale of 1 within 1/256
    props.props.push_back(p);
    out.buildings.push_back(p.position);
    props.keys.push_back({uint16_t(100 + i), uint16_t(props.props.size() - 1)});
  }
  const uint32_t trees = 6 * blocks;
  for (uint32_t i = 0; i < trees; ++i) {
    const float x = -l.half + (float(i) + 0.5f) * 2 * l.half / float(trees);
    const float y = l.valleyY + 1.4f * l.valleyHalf + float(DemoLattice(seed, int32_t(i), 7) % 400);
    ContentProp p;
    p.nameIndex = 1;
    p.position = {x, y, DemoGround(l, x, y)};
    p.angles = {0, 0, uint8_t(DemoLattice(seed, int32_t(i), 9) & 255)};
    p.scaleCode = 127;
    props.props.push_back(p);
    out.trees.push_back(p.position);
  }
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_PROPS, ContentPropsStripped(props),
                                  {name(kDemoBuilding), name(kDemoTree)}));

  // ---- Groundcover: grass everywhere, bushes along the valley, trees on the far hills
  ContentZones zones;
  ContentZnEntry grass;
  grass.size = 5, grass.density = 0.8f, grass.exclusion = 0, grass.scaleVariance = 0.25f, grass.noise = 4;
  grass.models = {name(kDemoGrass)};
  grass.weights = {1};
  ContentZnEntry bush = grass;
  bush.size = 40, bush.density = 0.3f, bush.exclusion = 20;
  bush.models = {name(kDemoBush)};
  ContentZnEntry tree = grass;
  tree.size = 300, tree.density = 0.2f, tree.exclusion = 120;
  tree.models = {name(kDemoWoodTree)};
  zones.defs = {{1, u"grass", {grass}}, {2, u"bush", {bush}}, {3, u"wood", {tree}}};
  out.grassModel = name(kDemoGrass);
  out.bushModel = name(kDemoBush);
  out.woodTreeModel = name(kDemoWoodTree);
  ContentZnZone meadow;
  meadow.defIndex = 1;
  meadow.seed = uint8_t(seed);
  meadow.vertices = ContentZnRect(-l.half, -l.half, l.half, l.half);
  ContentZnZone shrubs = meadow;
  shrubs.defIndex = 2;
  shrubs.vertices = ContentZnRect(-l.half, l.valleyY - l.valleyHalf, l.half, l.valleyY - l.valleyHalf / 2 - 300);
  ContentZnZone wood = meadow;
  wood.defIndex = 3;
  wood.vertices = ContentZnRect(l.half / 4, -l.half + 300, l.half - 300, l.valleyY - 2 * l.valleyHalf);
  zones.zones = {meadow, shrubs, wood};
  file.chunks.push_back(
      ContentMapPackedChunk(MAP_CHUNK_ZONES, ContentZonesStripped(zones), {name(kDemoGrass), name(kDemoBush), name(kDemoWoodTree)}));

  // ---- Collision outlines: a fence across the valley's west end
  ContentCollision walls;
  const int32_t fenceX = int32_t(-l.half + 600);
  walls.outlines = {{{fenceX, int32_t(l.valleyY - l.valleyHalf), 0}, {fenceX, int32_t(l.valleyY - 200), 0}}};
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_COLLISION, ContentCollisionBytes(walls)));

  // ---- Cube maps: one by the lake, one in the valley
  ContentCube cube;
  cube.samples = {{l.lakeX, l.lakeY, -200, 0, ContentCubeDds(8, {0xFF8090A0, 0xFF8090A0, 0xFF6080C0, 0xFF406020,
                                                                 0xFF708090, 0xFF708090})},
                  {0, l.valleyY, -300, 0, ContentCubeDds(8, {0xFF90A080, 0xFF90A080, 0xFF6080C0, 0xFF605030,
                                                             0xFF809070, 0xFF809070})}};
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_CUBEMAP, ContentCubeBlock(cube)));

  // ---- Water: the pattern frames
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_WATER, ContentMapWaterPayload(1), waterNames));

  // ---- Path seeds in the valley (and on the lake's shore) and the stored checksum
  ContentPathPacked path;
  for (uint32_t i = 0; i < blocks; ++i) {
    const float x = -l.half + (float(i) + 0.5f) * 2 * l.half / float(blocks);
    path.seeds.push_back({x, l.valleyY + l.valleyHalf / 2});
  }
  path.seeds.push_back({l.lakeX, l.lakeY + out.shoreRadius + 300});
  path.checksum = pathChecksum;
  out.pathSeeds = path.seeds;
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_PATH, ContentPathPackedBytes(path)));

  // ---- Environment: a lake region and a hill region with different fog, a tagged region
  ContentEnv env;
  // Names: 0 sky, 1 cloud, 2 sun.
  env.clouds = {{}, {160, 40, 4000, 64, 8, 1}};
  env.tints = {{}, {0, 128, 32, {200, 210, 230}}};
  env.fogs = {{{200, 200, 210}, 2000, 9000, 1000, 12000},
              {{150, 180, 200}, 800, 5000, 500, 7000},
              {{210, 190, 160}, 3000, 12000, 2000, 15000}};
  env.lights = {{{90, 90, 100}, 110, {255, 240, 210}, 200}};
  env.skies = {{}, {0, {0, CONTENT_ENV_NO_NAME, CONTENT_ENV_NO_NAME}, 2, 40, 3, 5, 30, 0}};
  ContentEnvWater water;
  water.kind = 1;
  water.params[0] = CONTENT_DEMO_WATER_LEVEL;
  water.params[1] = 2;  // the waves' height: the level swings at most 6 units
  water.colorA = {80, 60, 30, 160};
  water.colorB = {120, 100, 60, 200};
  env.waters = {{}, water};
  env.winds = {{}, {64, 10, 20, 30}};
  env.defaults = {1, 1, 0, 0, 0, 1, 1, 1};
  env.sunAngle = 40;
  env.regions = {{{1, 1, 1, 0, 0, 1, 1, 1}, int32_t(l.lakeX), int32_t(l.lakeY), uint32_t(l.lakeR),
                  uint32_t(2 * l.lakeR)},
                 {{1, 1, 2, 0, 0, 1, 1, 1}, int32_t(l.half / 2), int32_t(-l.half / 2), uint32_t(l.half / 4),
                  uint32_t(l.half / 2)}};
  env.tags = {{7, 1, 0}};
  file.chunks.push_back(
      ContentMapPackedChunk(MAP_CHUNK_ENVIRONMENT, ContentEnvBlock(env), {name(kDemoSky), name(kDemoCloud), name(kDemoSun)}));

  // ---- Locations
  ContentLocations locations;
  std::vector<ContentLocRecord> spots;
  for (const auto& s : out.pathSeeds) spots.push_back({s[0], s[1], 0, 1000});
  locations.subs = {{0, spots}};
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_LOCATIONS, ContentLocationsPacked(locations)));

  // ---- Shores: the water's edge around the lake, closed
  ContentShores shores;
  ContentShoreChain edge;
  edge.flags = 1;
  edge.height = 20;
  edge.alpha = 0.8f;
  edge.frequency = 0.5f;
  for (uint32_t k = 0; k < 32; ++k) {
    const float a = float(k) * 6.2831855f / 32;
    edge.points.push_back({l.lakeX + out.shoreRadius * std::cos(a), l.lakeY + out.shoreRadius * std::sin(a)});
  }
  shores.chains = {edge};
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_SHORE, ContentShoresBlock(shores), {name(kDemoShoreTex)}));

  // ---- Sight: the packed chunk; the expansion builds the tree from the props' volumes
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_SIGHT, ContentSightStripped()));

  // ---- Sounds: two defaults, a source by the lake and one in the valley
  // with a zone sound of its own
  ContentSounds sounds;
  for (uint32_t i = 0; i < 5; ++i) sounds.names.push_back(name(kDemoSound0 + i));
  sounds.defaultFirst = 0;
  sounds.defaultSecond = 1;
  ContentSoundSource lakeSound;
  lakeSound.first = 2;
  lakeSound.x = int32_t(l.lakeX), lakeSound.y = int32_t(l.lakeY);
  lakeSound.r1 = uint32_t(l.lakeR / 2), lakeSound.r2 = uint32_t(l.lakeR), lakeSound.r3 = uint32_t(1.5f * l.lakeR);
  ContentSoundSource valleySound;
  valleySound.first = 3;
  valleySound.second = 4;
  valleySound.x = int32_t(l.half / 2), valleySound.y = int32_t(l.valleyY);
  valleySound.r1 = 300, valleySound.r2 = 900, valleySound.r3 = 1500;
  sounds.sources = {lakeSound, valleySound};
  out.soundSources = {{l.lakeX, l.lakeY}, {l.half / 2, l.valleyY}};
  file.chunks.push_back(ContentSoundsChunk(sounds, MapDataForm::Stripped));

  // ---- Visibility data: the houses' tops over the ground, per block of 16 x
  // 16 cells of 192 units, blocks and cells in rows from the north; a block
  // without a house has no record (its ground comes from the terrain).
  std::vector<std::optional<ContentVisBlock>> vis;
  constexpr float kVisCell = 192.0f, kVisStep = -8.0f;  // a code's height: 8 units up
  for (uint32_t by = 0; by < blocks; ++by) {
    for (uint32_t bx = 0; bx < blocks; ++bx) {
      std::vector<uint8_t> entries(256, 0);
      bool any = false;
      for (uint32_t k = 0; k < 256; ++k) {
        const float x0 = -l.half + float(bx) * CONTENT_DEMO_BLOCK + float(k % 16) * kVisCell;
        const float y1 = l.half - float(by) * CONTENT_DEMO_BLOCK - float(k / 16) * kVisCell;
        for (const auto& b : out.buildings) {
          if (b[0] + kDemoHouseHalf <= x0 || b[0] - kDemoHouseHalf >= x0 + kVisCell) continue;
          if (b[1] + kDemoHouseHalf <= y1 - kVisCell || b[1] - kDemoHouseHalf >= y1) continue;
          const float top = b[2] - kDemoHouseHeight;
          entries[k] = uint8_t(std::clamp(std::lround(top / kVisStep), 1l, 255l));
          any = true;
        }
      }
      if (any) vis.push_back(ContentVisBlock{0, kVisStep, ContentVisCodes(entries)});
      else vis.push_back(std::nullopt);
    }
  }
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_VISDATA, ContentVisData(300, blocks, blocks, vis)));

  // ---- Occluders: a wall quad across each house's north face
  ContentOccluders occluders;
  for (uint32_t i = 0; i < out.buildings.size(); ++i) {
    const auto& b = out.buildings[i];
    const float y = b[1] + kDemoHouseHalf;
    occluders.occluders.push_back({i + 1,
                                   {{b[0] - kDemoHouseHalf, y, b[2]},
                                    {b[0] + kDemoHouseHalf, y, b[2]},
                                    {b[0] + kDemoHouseHalf, y, b[2] - kDemoHouseHeight},
                                    {b[0] - kDemoHouseHalf, y, b[2] - kDemoHouseHeight}}});
  }
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_OCCLUDERS, ContentOccludersBlock(occluders)));

  out.packed = ContentMapFileBytes(file);
  return out;
}
