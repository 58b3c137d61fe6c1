// The agent view fixture's map, written with the map forge: a client map of
// 2 x 2 terrain chunks whose quarters are flat ground, a pond, a slope and a
// hill on the slope, with one house whose roof is a prop plane.
#include "support/agentview/AvKit.h"

#include "Base/rtl/FileApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapWaterApi.h"
#include "Engine/Model/MdlApi.h"
#include "support/content/ContentDemoMap.h"
#include "support/content/ContentEnv.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentPath.h"
#include "support/content/ContentProps.h"
#include "support/content/ContentTerrain.h"
#include "support/content/ContentTrnTex.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kAvMapCell = 96.0f;
constexpr uint32_t kAvMapCells = 64;  // a side: two terrain chunks of 32 cells
constexpr uint32_t kAvMapHouseFile = 0x3F010;
constexpr uint32_t kAvMapModelTexFile = 0x3F011;
constexpr uint32_t kAvMapTrnTexFile = 0x3F012;

float AvMapDistance(float x, float y, const float centre[2]) { return std::hypot(x - centre[0], y - centre[1]); }

}  // namespace

float AvKitMapHeight(float x, float y) {
  float h = AV_KIT_GROUND;
  if (x > 0) h -= x * AV_KIT_SLOPE;
  const float hill = AvMapDistance(x, y, AV_KIT_HILL);
  if (hill < AV_KIT_HILL_RADIUS) {
    const float t = 1 - hill / AV_KIT_HILL_RADIUS;
    h -= AV_KIT_HILL_HEIGHT * t * t * (3 - 2 * t);
  }
  const float pond = AvMapDistance(x, y, AV_KIT_POND);
  if (pond < AV_KIT_POND_RADIUS) h += (AV_KIT_POND_BOTTOM - AV_KIT_GROUND) * (1 - pond / AV_KIT_POND_RADIUS);
  return float(ContentTrnQuantiseHeight(h));
}

void AvKitPutMap(MemArchive* archive) {
  const float half = kAvMapCell * float(kAvMapCells) / 2;
  ContentClientMap client;
  client.params.x0 = client.params.y0 = -half;
  client.params.x1 = client.params.y1 = half;
  client.params.guid = {0x41564B54, 1, 2, 3};
  ContentMapFile file = ContentMapClient(MapDataForm::Stripped, ContentMapArchiveName(AV_KIT_MAP_FILE), client);

  // The files the map names: one terrain texture, the house and its texture.
  archive->Add(kAvMapTrnTexFile, 0, ContentTrnTexSourceBytes(ContentTrnTexSource{90, 140, 60, 16}));
  archive->Add(kAvMapModelTexFile, 0, ContentSolidDds(16, 0xFF907060));
  ContentModel house = ContentDemoHouse(ContentMapArchiveName(kAvMapModelTexFile));
  // The roof's surface, which altitudes on its plane read (the ramp is left out).
  const float h = CONTENT_DEMO_HOUSE_HALF, top = -CONTENT_DEMO_HOUSE_HEIGHT;
  house.collisionMeshes = {{{0, 2, 1, 0, 3, 2}, {{-h, -h, top}, {h, -h, top}, {h, h, top}, {-h, h, top}}}};
  archive->Add(kAvMapHouseFile, MDL_STREAM_DELIVERED, ContentModelDelivered(house).Bytes());
  archive->Add(kAvMapHouseFile, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(house).Bytes());
  archive->Add(kAvMapHouseFile, MDL_STREAM_COLLISION, ContentModelCollision(house).Bytes());

  ContentTrnPacked trn;
  trn.chunksX = trn.chunksY = kAvMapCells / 32;
  trn.heights.resize(size_t(kAvMapCells) * kAvMapCells);
  for (uint32_t r = 0; r < kAvMapCells; ++r)
    for (uint32_t c = 0; c < kAvMapCells; ++c)
      trn.heights[size_t(r) * kAvMapCells + c] = AvKitMapHeight(-half + float(c) * kAvMapCell, half - float(r) * kAvMapCell);
  file.chunks.push_back(
      ContentMapPackedChunk(MAP_CHUNK_TERRAIN, ContentTrnPackedBytes(trn), {ContentMapArchiveName(kAvMapTrnTexFile)}));

  ContentProps props;
  ContentProp p;
  p.position = {AV_KIT_HOUSE[0], AV_KIT_HOUSE[1], AV_KIT_GROUND};
  p.scaleCode = 127;  // a scale of 1 within 1/256
  props.props.push_back(p);
  props.keys.push_back({AV_KIT_HOUSE_KEY, 0});
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_PROPS, ContentPropsStripped(props), {ContentMapArchiveName(kAvMapHouseFile)}));

  // The ground's path plane grows from a seed on the flat; the roof's comes
  // from the house's own outline.
  ContentPathPacked path;
  path.seeds.push_back({AV_KIT_FLAT[0], AV_KIT_FLAT[1]});
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_PATH, ContentPathPackedBytes(path)));

  // Water: the environment's level over the pond, and the pattern frames' names.
  ContentEnv env;
  ContentEnvWater water;
  water.kind = 1;
  water.params[0] = -AV_KIT_WATER_LEVEL;  // the height over z 0; no waves
  env.waters = {{}, water};
  env.defaults = {0, 0, 0, 0, 0, 0, 1, 0};
  // A small region in the far corner, tagged for the server's environment
  // fades (message 404), with a fog of its own: nothing stands near it.
  env.fogs.push_back({{150, 180, 200}, AV_KIT_TAGGED_FOG_START, 5000, 500, 7000});
  env.regions = {{{0, 0, 1, 0, 0, 0, 1, 0}, 3000, 3000, 8, 16}};
  env.tags = {{AV_KIT_ENV_TAG, 0, 0}};
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_ENVIRONMENT, ContentEnvBlock(env)));
  file.chunks.push_back(ContentMapPackedChunk(MAP_CHUNK_WATER, ContentMapWaterPayload(0), ContentMapWaterNames(MAP_WATER_FRAMES)));

  archive->Add(AV_KIT_MAP_FILE, 0, ContentMapFileBytes(file));
}
