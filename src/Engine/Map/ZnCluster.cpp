// Level-0 groundcover as clusters: the geometry table and texture atlas of
// the level-0 models, the combined model of each 4 x 4 block of level-0
// cells with its material, and the per-frame fade, light transform and wind.
#include "Engine/Map/ZnInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/SpaceApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Model/MdlServicesApi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Packs the textures of the level-0 models into one atlas, so that a block of cells can be drawn
// as a single model with a single material. ZnClusterAtlasBuild fills the map's geometry table and
// atlas; ZnClustersBuildRect then gathers each block's instances, looks them up in that table by
// cluster id and combines them. The atlas has to come first, because a block built without one
// gets no model, and building it releases the models that exist. Fade, light transform and wind
// afterwards only adjust colour, texture transform and constants, without rebuilding geometry.
constexpr uint32_t kSlotMin = 8, kSlotMax = 512;
// World units per cell. A full block of 4 cells spans 384, and 32 cells make the 3072 of kChunk,
// which is why the light origin is worked out in steps of 32 cells.
constexpr float kZnClusterCell = 96;
constexpr float kChunk = 3072;  // a terrain chunk's side, the light texture's span
constexpr uint32_t kProgramsPixel = 0x8000, kProgramsVertex = 0x800000, kProgramForm = 0x200;
constexpr uint32_t kPlainCode = 7, kPlainStageFlags = 18, kPlainFlags = 0x10080;
constexpr uint32_t kZnClusterBlendAlpha = 7;
constexpr uint32_t kZnClusterLightSampler = 384 | GR_STAGE_USE_TRANSFORM;
constexpr uint32_t kModelFlagsVariant = 288;  // set 1 zeros, set 2 the instance's place
constexpr float kZnClusterTwoPi = 6.2831854820251465f;

// Shared by all builds: each ZnClusterBuild empties and refills it with pointers into the cells'
// instances, so its contents describe only the latest block and builds must not overlap.
Array<ZnInstance*> g_znClusterScratch(64);

// A slot in the packing tree. A child of -1 means none; with child[0] at -1 the node is a leaf and
// only then does texture count. A node with child[0] alone leaves its second half empty.
struct ZncNode {
  uint32_t cls;
  int32_t child[2];
  uint32_t texture;
};

// Walks down from a node at x, y and writes the corner of each leaf's texture to places. A child
// is one class smaller, exactly half of its parent.
void ZncPlace(const std::vector<ZncNode>& nodes, int32_t at, uint32_t x, uint32_t y, uint32_t* places) {
  const ZncNode& node = nodes[size_t(at)];
  if (node.child[0] < 0) {
    places[2 * node.texture] = x;
    places[2 * node.texture + 1] = y;
    return;
  }
  uint32_t w = 0, h = 0;
  ZnAtlasClassSize(node.cls, &w, &h);
  ZncPlace(nodes, node.child[0], x, y, places);
  if (node.child[1] < 0) return;
  // Odd classes are twice as wide as high and split left and right, even ones are square and split
  // top and bottom: class 3 is 32 x 16 with its second half at x + 16, class 2 is 16 x 16 with its
  // second half at y + 8.
  if (node.cls & 1) {
    ZncPlace(nodes, node.child[1], x + w / 2, y, places);
  } else {
    ZncPlace(nodes, node.child[1], x, y + h / 2, places);
  }
}

bool ZncDevicePrograms(uint32_t caps) { return (caps & kProgramsPixel) && (caps & kProgramsVertex); }

// The cluster programs' constants, sent once the device has taken them.
void ZncSetConstants() {
  const float c1[4] = {6.2831855f, -3.1415927f, 1.0f, -0.5f};
  const float c2[4] = {-2.5239851e-7f, 2.47609e-5f, -0.0013888397f, 0.041666642f};
  const float c3[4] = {0.15915494f, 0.25f, 0.001f, 0};
  // Zero until ZnWindUpdate writes the same constant with the current phase.
  const float afs[4] = {0, 0, 0, 0};
  GrDeviceSetVector(nullptr, GrMatConstGetId("znConst1"), c1);
  GrDeviceSetVector(nullptr, GrMatConstGetId("znConst2"), c2);
  GrDeviceSetVector(nullptr, GrMatConstGetId("znConst3"), c3);
  GrDeviceSetVector(nullptr, GrMatConstGetId("znAfs"), afs);
}

// The description by the variant and the map's flag.
HGrMaterial ZncShaded(ZnMap* map, HGrTexture atlas, HGrTexture light, bool variant) {
  const bool bright = (map->mapFlags & ZN_MAP_FLAG_BRIGHT) != 0;
  const uint8_t* image = nullptr;
  uint32_t bytes = 0;
  if (variant) {
    image = bright ? g_znShadedBrightSwayImage : g_znShadedSwayImage;
    bytes = bright ? g_znShadedBrightSwayImageBytes : g_znShadedSwayImageBytes;
    // Their vertex program needs its constants as the program form does.
    if (!map->swayConstantsSent) {
      // The flag lives on the map, so the constants go out with the first variant material only.
      ZncSetConstants();
      map->swayConstantsSent = true;
    }
  } else {
    image = bright ? g_znShadedBrightImage : g_znShadedImage;
    bytes = bright ? g_znShadedBrightImageBytes : g_znShadedImageBytes;
  }
  const HGrTexture textures[2] = {atlas, light};
  const uint32_t lightTransform = 0;  // the model's texture transform 0 (ZnClusterLightTransform)
  return GrMaterialCreateShaded(bytes, image, 2, textures, 1, &lightTransform, 0);
}

// The program pair; the first such material is validated once per map.
HGrMaterial ZncPrograms(ZnMap* map, HGrTexture atlas, HGrTexture light, bool withVertex) {
  HGrMaterialProgram pixel = GrMaterialProgramCreate(0, g_znPixelWords * 4, g_znPixel, g_znPixelNameCount, g_znPixelNames);
  HGrMaterialProgram vertex =
      withVertex ? GrMaterialProgramCreate(1, g_znVertexWords * 4, g_znVertex, g_znVertexNameCount, g_znVertexNames)
                 : nullptr;
  HGrMaterial m = nullptr;
  // A program that was asked for but not created leaves m null, and ZnClusterMaterial falls back
  // to the plain material.
  if (pixel && (vertex || !withVertex)) {
    const uint32_t stages = 2, blend = kZnClusterBlendAlpha;
    const HGrTexture textures[2] = {atlas, light};
    const uint32_t flags[2] = {0, kZnClusterLightSampler};
    // Without the vertex program the light's coordinates are generated from
    // the position; with it the program makes them.
    const int32_t sets[2] = {0, withVertex ? 0 : -1};
    // The atlas has no transform; the light uses texture transform 0, the one
    // ZnClusterLightTransform sets.
    const int32_t transforms[2] = {-1, 0};
    m = GrMaterialCreateFromPrograms(1, &pixel, &vertex, &stages, textures, flags, sets, transforms, &blend, 0, 0);
  }
  // The material is used after this point without these handles, so they are closed whether or not
  // it was created.
  HandleCloseSafe(pixel);
  HandleCloseSafe(vertex);
  // programState is 1 until a material has been validated, 2 once the device has accepted one, and
  // 0 after a refusal. Only state 1 validates, so later materials return here.
  if (!m || map->programState != 1) return m;
  if (GrDeviceValidateMaterial(nullptr, m)) {
    map->programState = 2;
    // Sent even if this first material has no vertex program, since a later one with it skips
    // validation and would not send them.
    ZncSetConstants();
    return m;
  }
  // At state 0 ZnClusterMaterial no longer tries the program pair, so this cluster and later ones
  // get the plain material.
  HandleClose(m);
  map->programState = 0;
  return nullptr;
}

ZnCluster* ZncClusterOf(ZnMap* map, int32_t x, int32_t y) {
  const uint32_t index = ZnLevelClusterIndex(&map->levels[0], x, y);
  EDASSERTMSG(index < map->clusters.Count(), "ZnMapCluster: a block outside the cluster records");
  return &map->clusters[index];
}

// Each 4 x 4 block of a level-0 rectangle, by its first cell.
void ZncEachBlock(const int32_t rect[4], const std::function<void(const int32_t block[4])>& fn) {
  // Counts in 64 bits so that adding 4 near the top of the int32 range cannot overflow. Blocks
  // start at the rectangle's own corner and are clipped at its far edges: {0, 0, 6, 4} gives {0,
  // 0, 4, 4} and {4, 0, 6, 4}. An empty rectangle gives none.
  for (int64_t y = rect[1]; y < rect[3]; y += 4)
    for (int64_t x = rect[0]; x < rect[2]; x += 4) {
      const int32_t block[4] = {int32_t(x), int32_t(y), int32_t(std::min<int64_t>(x + 4, rect[2])),
                                int32_t(std::min<int64_t>(y + 4, rect[3]))};
      fn(block);
    }
}

// Alpha returns to 255 because a new model starts with an opaque colour, and ZnClusterFade skips
// the update when the stored byte already matches.
void ZncCloseModel(ZnCluster* c) {
  if (c->model) HandleClose(c->model);
  c->model = nullptr;
  c->alpha = 255;
  c->flags = 0;
}

}  // namespace

// ---- Atlas ------------------------------------------------------------------------------

void ZnAtlasClassSize(uint32_t k, uint32_t* width, uint32_t* height) {
  *width = 8u << ((k + 1) / 2);
  *height = 8u << (k / 2);
}

// Keeps only sizes that are exactly a class: powers of two from 8 to 512, square or twice as wide
// as high. 64 x 32 stays; 32 x 64 is higher than wide and becomes 8 x 8.
void ZnAtlasSizeClamp(uint32_t* width, uint32_t* height) {
  const uint32_t w = *width, h = *height;
  // Sizes that are no powers of two would not fill a slot of their class.
  if (kSlotMin <= h && h <= w && w <= kSlotMax && w <= 2 * h && std::has_single_bit(w) && std::has_single_bit(h))
    return;
  *width = *height = kSlotMin;
}

// Treats the atlas as a binary tree in which two slots of class k fill one of class k + 1. It
// counts the nodes needed per class, picks the smallest root that holds them and hands the leaves
// to the textures. On overflow it returns false, with every place at 0, 0 and the largest atlas
// size.
bool ZnAtlasPack(uint32_t n, const uint32_t* sizes, uint32_t* places, uint32_t atlas[2]) {
  uint32_t count[ZN_ATLAS_CLASS_MAX + 1] = {};
  std::vector<uint64_t> keys(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t w = sizes[2 * i], h = sizes[2 * i + 1];
    ZnAtlasSizeClamp(&w, &h);
    // The smallest slot has 64 texels, 2 to the 6th, and each class doubles that: 32 x 16 is 512
    // texels, 2 to the 9th, so class 3.
    const uint32_t k = uint32_t(std::bit_width(w * h)) - 1 - 6;
    ++count[k];
    // The class in the high half makes the sort go by size first; the low half keeps the texture's
    // index for the leaf.
    keys[i] = uint64_t(k) << 32 | i;
  }
  // Adds the parents that the class below needs, rounded up for a lone child. Three 8 x 8 textures
  // give counts of 3, 2 and 1 for classes 0 to 2, and then 1 for each class above.
  for (uint32_t k = 0; k < ZN_ATLAS_CLASS_MAX; ++k) count[k + 1] += (count[k] + 1) / 2;
  if (count[ZN_ATLAS_CLASS_MAX] > 1) {
    LogMsg(2, "Maximum groundcover texture budget exceeded");
    std::fill(places, places + 2 * size_t(n), 0u);
    ZnAtlasClassSize(ZN_ATLAS_CLASS_MAX, &atlas[0], &atlas[1]);
    return false;
  }
  // One node here and one below means that this node only wraps the other, as a texture of its own
  // would have raised the count to 2. Dropping such wrappers brings three 8 x 8 textures down to a
  // 16 x 16 atlas. The search ends at class 1, so 16 x 8 is the smallest atlas, while n of 0 keeps
  // the largest.
  uint32_t t = ZN_ATLAS_CLASS_MAX;
  while (count[t] == 1 && count[t - 1] == 1 && t > 1) --t;
  ZnAtlasClassSize(t, &atlas[0], &atlas[1]);
  if (n == 0) return true;
  // Largest class first, the order in which the loop below reaches the leaves; within a class the
  // higher index comes first.
  std::sort(keys.begin(), keys.end(), std::greater<uint64_t>());

  // The nodes of each class consecutive, from class t down; a node takes up
  // to two nodes of the class below in order, or else the next texture.
  std::vector<ZncNode> nodes;
  std::vector<size_t> start(t + 2, 0);
  for (uint32_t c = t + 1; c-- > 0;) {
    start[c] = nodes.size();
    nodes.insert(nodes.end(), count[c], ZncNode{c, {-1, -1}, 0});
  }
  size_t key = 0;
  // Parents take the first nodes of each class, so the nodes left over are as many as the textures
  // of that class and match the sorted keys. For three 8 x 8 textures, texture 2 lands at 0, 0,
  // texture 1 at 8, 0 and texture 0 at 0, 8.
  for (uint32_t c = t + 1; c-- > 0;) {
    size_t next = c ? start[c - 1] : 0;
    const size_t end = c ? start[c - 1] + count[c - 1] : 0;
    for (size_t j = start[c]; j < start[c] + count[c]; ++j) {
      ZncNode& node = nodes[j];
      if (next < end) {
        node.child[0] = int32_t(next++);
        if (next < end) node.child[1] = int32_t(next++);
        continue;
      }
      EDASSERTMSG(key < keys.size(), "ZnMapCluster: an atlas node without a texture");
      node.texture = uint32_t(keys[key++]);
    }
  }
  // With n above 0 the rounding up carries at least one node to the top class, so class t has
  // exactly one node here, the root.
  ZncPlace(nodes, int32_t(start[t]), 0, 0, places);
  return true;
}

// Expects the sizes and places that went through ZnAtlasPack; clamping again yields the same slot
// sizes. Slots are at least 8 texels a side and begin at multiples of 8, so copies stay on the 4 x
// 4 blocks of DXT3. The caller owns the result, which is null if the texture cannot be created.
HandleRec* ZnAtlasCreate(uint32_t n, HandleRec* const* textures, const uint32_t* sizes, const uint32_t* places,
                         const uint32_t atlas[2]) {
  HGrTexture texture = GrTextureCreateBlank(PIXEL_DXT3, {atlas[0], atlas[1]}, 0, GR_TEX_MODIFIABLE);
  if (!texture) return nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    if (!textures[i]) continue;
    uint32_t w = sizes[2 * i], h = sizes[2 * i + 1];
    ZnAtlasSizeClamp(&w, &h);
    GrTextureCopyRect(texture, {places[2 * i], places[2 * i + 1]}, textures[i], {0, 0, w, h}, 0, 0);
  }
  return texture;
}

HandleRec* ZnBlankDxt3(uint32_t width, uint32_t height) {
  const ImgSize size{width, height};
  const uint32_t levels = GrImageLevelCount(size);
  ImgLevelTable mem = GrImageAlloc(PIXEL_DXT3, size, levels, nullptr);
  // Alpha 0xFF everywhere, colour 0 white, every index 0.
  static constexpr uint8_t kBlock[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  for (uint32_t l = 0; l < levels; ++l) {
    // DXT3 stores 16 bytes per 4 x 4 block, hence 8 bits per texel.
    const uint64_t bytes = ImgCalcLevelBytes(8, {4, 4}, size, l);
    auto* p = static_cast<uint8_t*>(mem[l]);
    for (uint64_t at = 0; at + 16 <= bytes; at += 16) std::memcpy(p + at, kBlock, 16);
  }
  // The texture takes over mem, so it is not freed here.
  return GrTextureCreate(mem, PIXEL_DXT3, size, levels, GR_TEX_TAKE_OVER);
}

HandleRec* ZnPlaceholderQuad() {
  // Position, normal, one coordinate set; a small upright card (up is -z).
  float v[4][8] = {{-4, 0, 0, 0, -1, 0, 0, 1}, {4, 0, 0, 0, -1, 0, 1, 1}, {4, 0, -8, 0, -1, 0, 1, 0},
                   {-4, 0, -8, 0, -1, 0, 0, 0}};
  uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  // The flags must match the rows of v: 3 floats of position, 3 of normal and 2 of coordinates.
  return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEX0, v, 6, indices, 0);
}

// Starts by releasing the old drawing state, which closes the models of all clusters, so blocks
// have to be built again afterwards. It returns true also when there are no names or no atlas
// could be made; ZnClusterBuild then leaves blocks without a model.
bool ZnClusterAtlasBuild(ZnZoneSet* set) {
  ZnMap* map = &set->map;
  ZnMapReleaseDrawing(set);
  Array<const wchar*> names(16);
  ZnDefsLevel0Names(&set->defs, true, &names);
  const uint32_t n = names.Count();
  if (n == 0) return true;

  // Sizes and ids from the level-0 table; a name it lacks (data that
  // disagrees with itself) gets the smallest slot and places nothing.
  std::vector<uint32_t> sizes(2 * size_t(n), kSlotMin), ids(n, 0);
  for (uint32_t k = 0; k < n; ++k) {
    if (const ZnLevel0Model* m = ZnLevel0ModelFind(&set->models, names[k])) {
      sizes[2 * k] = m->width;
      sizes[2 * k + 1] = m->height;
      ids[k] = m->id;
    }
  }
  std::vector<HGrGeoset> geosets(n, nullptr);
  std::vector<uint32_t> textureIndex(n, 0), flags(n, 0);
  // Room for a texture per model from ModelCreateCluster and for one more per placeholder appended
  // below.
  std::vector<HGrTexture> textures(2 * size_t(n) + 1, nullptr);
  uint32_t textureCount = 0;
  ModelCreateCluster(n, names.Data(), geosets.data(), &textureCount, textureIndex.data(), textures.data(),
                     flags.data());
  for (uint32_t k = 0; k < n; ++k) {
    // A model without a geoset gets a card and a white texture of its own, appended after the
    // shared ones, and no flags, so it never asks for the variant material.
    if (geosets[k]) continue;
    uint32_t w = sizes[2 * k], h = sizes[2 * k + 1];
    ZnAtlasSizeClamp(&w, &h);
    geosets[k] = ZnPlaceholderQuad();
    textures[textureCount] = ZnBlankDxt3(w, h);
    textureIndex[k] = textureCount++;
    flags[k] = 0;
  }

  // Sizes are declared per model but packed per texture; where models share a texture, the last
  // one's size holds.
  std::vector<uint32_t> textureSizes(2 * size_t(textureCount), kSlotMin);
  for (uint32_t k = 0; k < n; ++k) {
    EDASSERTMSG(textureIndex[k] < textureCount, "ZnMapCluster: a texture index beyond the texture count");
    textureSizes[2 * textureIndex[k]] = sizes[2 * k];
    textureSizes[2 * textureIndex[k] + 1] = sizes[2 * k + 1];
  }
  // A declared size outside the slot range gets an 8 x 8 slot: the texture
  // would not fit it, so the slot shows white instead.
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t t = textureIndex[k];
    uint32_t w = textureSizes[2 * t], h = textureSizes[2 * t + 1];
    ZnAtlasSizeClamp(&w, &h);
    // Also passes a shared texture that was already replaced, since its size is now 8 x 8, so each
    // texture is logged and replaced once.
    if (w == textureSizes[2 * t] && h == textureSizes[2 * t + 1]) continue;
    LogMsg(2, "Zones: level-0 model '%S' declares a %ux%u texture, beyond the atlas slots; drawn white", names[k],
           textureSizes[2 * t], textureSizes[2 * t + 1]);
    HandleCloseSafe(textures[t]);
    textures[t] = ZnBlankDxt3(w, h);
    textureSizes[2 * t] = w;
    textureSizes[2 * t + 1] = h;
  }

  std::vector<uint32_t> places(2 * size_t(textureCount), 0);
  uint32_t atlas[2] = {};
  ZnAtlasPack(textureCount, textureSizes.data(), places.data(), atlas);
  map->atlas = ZnAtlasCreate(textureCount, textures.data(), textureSizes.data(), places.data(), atlas);
  map->atlasSize[0] = atlas[0];
  map->atlasSize[1] = atlas[1];
  // The atlas has its own copy of the texels, so the sources can go.
  for (uint32_t t = 0; t < textureCount; ++t) HandleCloseSafe(textures[t]);

  // Records are indexed directly by id: ids 3 and 7 need 8 records. Those without a model keep a
  // null geoset, which ZnClusterBuild skips.
  const uint32_t records = ids.empty() ? 1 : *std::max_element(ids.begin(), ids.end()) + 1;
  map->geometry.SetCount(0);
  map->geometry.GrowToCount(records);
  // Needed because the loop below closes whatever geoset a record holds before it stores a new
  // one.
  map->geometry.ZeroRange(0, records);
  const float aw = float(atlas[0]), ah = float(atlas[1]);
  for (uint32_t k = 0; k < n; ++k) {
    if (!ids[k]) {
      HandleCloseSafe(geosets[k]);
      continue;
    }
    const uint32_t t = textureIndex[k];
    ZnClusterGeometry& g = map->geometry[ids[k]];
    // Two names with the same id share a record; the later one wins and the earlier geoset is
    // closed.
    HandleCloseSafe(g.geoset);
    g.geoset = geosets[k];
    // Each row is a factor for u, a factor for v and an offset, mapping 0 to 1 onto the slot. A 64
    // x 32 slot at 128, 0 in a 256 x 256 atlas gives u {0.25, 0, 0.5} and v {0, 0.125, 0}.
    g.u[0] = float(textureSizes[2 * t]) / aw;
    g.u[1] = 0;
    g.u[2] = float(places[2 * t]) / aw;
    g.v[0] = 0;
    g.v[1] = float(textureSizes[2 * t + 1]) / ah;
    g.v[2] = float(places[2 * t + 1]) / ah;
    g.flags = flags[k];
  }
  return true;
}

// ---- Clusters ---------------------------------------------------------------------------

const Array<ZnInstance*>& ZnClusterScratch() { return g_znClusterScratch; }

void ZnClusterPlace(const ZnMap* map, const int32_t block[4], float sum, uint32_t count, ZnCluster* cluster) {
  const int32_t b = map->levels[0].bounds[0], e = map->levels[0].bounds[3];
  // Two cells in from the first corner, also for a block clipped at the edge of its rectangle.
  cluster->centre[0] = float(block[0]) * kZnClusterCell + 2 * kZnClusterCell;
  cluster->centre[1] = float(block[1]) * kZnClusterCell + 2 * kZnClusterCell;
  cluster->height = count ? sum / float(count) : 0;
  // The negated corner of the 32-cell chunk that holds the block, in world units. In x, chunks
  // count up from the low bound: with b 0 and block[0] 40, the chunk starts at cell 32, giving
  // -3072.
  cluster->lightOrigin[0] = -float(int64_t(b) + ((int64_t(block[0]) - b) & ~int64_t(31))) * kZnClusterCell;
  // In y, chunks count down from the high bound, and block[3] is exclusive: with e 128, a block
  // ending at 96 lies in cells 64 to 96, giving -6144.
  cluster->lightOrigin[1] = -float(int64_t(e) - 32 * ((int64_t(e) - block[3]) >> 5) - 32) * kZnClusterCell;
}

// Overwrites cluster->model without closing it, so the caller must close an old model first, as
// ZnClustersBuildRect does.
void ZnClusterBuild(ZnMap* map, const int32_t block[4], ZnCluster* cluster) {
  g_znClusterScratch.SetCount(0);
  float sum = 0;
  for (int32_t y = block[1]; y < block[3]; ++y)
    for (int32_t x = block[0]; x < block[2]; ++x) {
      const uint32_t e = ZnCellGet(map, 0, x, y);
      const uint32_t n = ZnEntryCount(e);
      if (!n) continue;
      ZnInstance* r = ZnCellInstances(map, e);
      for (uint32_t i = 0; i < n; ++i) {
        // Index 0 (and an id the table does not hold) has no geometry.
        const uint32_t m = r[i].cluster;
        if (m == 0 || m >= map->geometry.Count() || !map->geometry[m].geoset) continue;
        g_znClusterScratch.Add(&r[i]);
        sum += r[i].position.z;
      }
    }
  cluster->model = nullptr;
  const uint32_t count = g_znClusterScratch.Count();
  if (!count || !map->atlas) return;
  ZnClusterPlace(map, block, sum, count, cluster);

  // Geometry handles, then the three transform rows and the two texture rows.
  void* space = SpaceAlloc(size_t(count) * (sizeof(HGrGeoset) + 18 * sizeof(float)), false);
  // One allocation holds everything: the handles first, for their alignment, then 18 floats per
  // instance, three rows of 4 and two of 3.
  auto* geosets = static_cast<HGrGeoset*>(space);
  auto* rows = reinterpret_cast<float*>(geosets + count);
  float* rows0 = rows;
  float* rows1 = rows0 + 4 * size_t(count);
  float* rows2 = rows1 + 4 * size_t(count);
  float* tex0 = rows2 + 4 * size_t(count);
  float* tex1 = tex0 + 3 * size_t(count);
  uint32_t flags = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ZnInstance& r = *g_znClusterScratch[i];
    const ZnClusterGeometry& g = map->geometry[r.cluster];
    const Vec3& f = r.forward;
    const Vec3& u = r.up;
    const Vec3& p = r.position;
    const Vec3 s = Vec3Cross(f, u);
    geosets[i] = g.geoset;
    const float r0[4] = {-s.x, s.y, -s.z, p.x}, r1[4] = {-f.x, f.y, -f.z, p.y}, r2[4] = {-u.x, u.y, -u.z, p.z};
    std::memcpy(rows0 + 4 * i, r0, sizeof(r0));
    std::memcpy(rows1 + 4 * i, r1, sizeof(r1));
    std::memcpy(rows2 + 4 * i, r2, sizeof(r2));
    std::memcpy(tex0 + 3 * i, g.u, sizeof(g.u));
    std::memcpy(tex1 + 3 * i, g.v, sizeof(g.v));
    // The combined model has one material, so a single instance with the variant flag switches the
    // whole block.
    flags |= g.flags;
  }

  const int32_t b = map->levels[0].bounds[0], e = map->levels[0].bounds[3];
  // Offsets from the low x bound and the high y bound, counted the same way as lightOrigin, so the
  // texture and its transform refer to the same chunk.
  HandleRec* light = MapTerrainGetChunkLight(uint32_t(block[0] - b), uint32_t(e - block[3]));
  HGrMaterial material = ZnClusterMaterial(map, map->atlas, light, cluster, (flags & ZN_CLUSTER_VARIANT) != 0);
  HandleCloseSafe(light);
  cluster->alpha = 255;
  HGrModel model = nullptr;
  if (material) {
    // Reads the flags that ZnClusterMaterial stored, not those gathered above, because it may have
    // fallen back to a material without the variant.
    model = GrModelCreateEx(count, geosets, material, rows0, rows1, rows2, tex0, tex1,
                            (cluster->flags & ZN_CLUSTER_VARIANT) ? kModelFlagsVariant : 0);
    HandleClose(material);
  }
  SpaceFree(space);
  cluster->model = model;
  if (!model) return;
  // Opaque white, in step with the alpha of 255 stored above.
  GrModelSetPartColor(model, 0, 0xFFFFFFFFu);
  GrTransPush(GR_STACK_OBJECT);
  // The instance rows already hold map positions, so the model itself gets the identity.
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrModelSetLayer(model, ZN_CLUSTER_LAYER);
}

// Tries the lit forms first and falls back to the atlas alone. What was achieved goes into
// cluster->flags, which may be less than asked for. Without a device caps is 0 and the plain form
// results.
HandleRec* ZnClusterMaterial(ZnMap* map, HandleRec* atlas, HandleRec* light, ZnCluster* cluster, bool variant) {
  const uint32_t caps = GrDeviceExists() ? GrDeviceGetOption(nullptr, 19) : 0;
  const bool programs = ZncDevicePrograms(caps);
  cluster->flags = 0;
  if (!(caps & kProgramForm) && programs && light) {
    if (HGrMaterial m = ZncShaded(map, atlas, light, variant)) {
      cluster->flags = ZN_CLUSTER_LIT | (variant ? ZN_CLUSTER_VARIANT : 0);
      return m;
    }
  } else if (map->programState != 0 && light && programs) {
    // With light and programs present, this branch means kProgramForm is set. A failed ZncShaded
    // above goes straight to the plain form and does not try the program pair.
    const bool withVertex = variant && (caps & kProgramsVertex);
    if (HGrMaterial m = ZncPrograms(map, atlas, light, withVertex)) {
      cluster->flags = ZN_CLUSTER_LIT | (withVertex ? ZN_CLUSTER_VARIANT : 0);
      return m;
    }
  }
  const uint32_t code = kPlainCode, stageFlags = kPlainStageFlags;
  const int32_t set = 0;
  return GrMaterialCreate(1, &atlas, &code, &stageFlags, &set, nullptr, kPlainFlags, 0);
}

void ZnClustersBuildRect(ZnZoneSet* set, const int32_t rect[4]) {
  ZnMap* map = &set->map;
  ZncEachBlock(rect, [map](const int32_t block[4]) {
    ZnCluster* c = ZncClusterOf(map, block[0], block[1]);
    ZncCloseModel(c);
    ZnClusterBuild(map, block, c);
  });
  map->stale = 1;
}

void ZnClustersReleaseRect(ZnZoneSet* set, const int32_t rect[4]) {
  ZnMap* map = &set->map;
  ZncEachBlock(rect, [map](const int32_t block[4]) { ZncCloseModel(ZncClusterOf(map, block[0], block[1])); });
  map->stale = 1;
}

// Alpha falls linearly over the last 768 units before far. A scale of 1 gives a reach of 1920, or
// 20 cells, so far is 23 x 96 = 2208 and near 1440; at distance 1824 alpha is 0.5 and the byte
// 128.
void ZnClusterFade(const ZnMap* map, ZnCluster* cluster) {
  const float s = float(map->distanceScale);
  const float reach = s < 2 ? 1920 * s : 3840 * s;
  const float far = (std::floor(reach / kZnClusterCell) + 3) * kZnClusterCell, near = far - 768;
  // Distance is measured in the ground plane; the cluster's height plays no part.
  const float dx = cluster->centre[0] - map->eye.x, dy = cluster->centre[1] - map->eye.y;
  const float d2 = dx * dx + dy * dy;
  float alpha = 1;
  if (d2 > far * far) {
    alpha = 0;
  } else if (d2 > near * near) {
    alpha = std::max(1 - (std::sqrt(d2) - near) / (far - near), 0.0f);
  }
  const uint8_t byte = uint8_t(std::lround(alpha * 255));
  if (byte == cluster->alpha) return;
  cluster->alpha = byte;
  if (cluster->model) GrModelSetPartColor(cluster->model, 0, uint32_t(byte) << 24 | 0xFFFFFFu);
}

// Turns map positions into light coordinates: move the chunk's corner to the origin, divide by its
// side and flip v. A point 768 units into the chunk on both axes gets 0.25, 0.75. Expects a
// cluster that has a model.
void ZnClusterLightTransform(const ZnCluster* cluster) {
  GrTransPush(GR_STACK_TEXCOORD);
  GrTransIdentity(GR_STACK_TEXCOORD);
  GrTransScaleTranslate(GR_STACK_TEXCOORD, {1 / kChunk, -1 / kChunk, 1}, {0, 1, 0});
  GrTransTranslate(GR_STACK_TEXCOORD, {cluster->lightOrigin[0], cluster->lightOrigin[1], 0});
  GrTransPushObjectInverse(GR_STACK_TEXCOORD);
  GrModelSetTexTransform(cluster->model, 0);
  // Two entries: the push at the top and the one made by GrTransPushObjectInverse.
  GrTransPop(GR_STACK_TEXCOORD, 2);
}

void ZnWindUpdate(ZnMap* map, float seconds, float rate) {
  // Wraps to one turn. A negative rate leaves a negative remainder, which the next step lifts by a
  // full turn: -0.2 becomes about 6.083. The phase advances even without a device.
  const float phase = std::fmod(map->windPhase + seconds * rate, kZnClusterTwoPi);
  // A step that is no number leaves the phase where it was.
  if (std::isfinite(phase)) map->windPhase = phase < 0 ? phase + kZnClusterTwoPi : phase;
  if (!GrDeviceExists()) return;
  // Looked up once, on the first call that finds a device.
  static const uint32_t s_afs = GrMatConstGetId("znAfs");
  const float afs[4] = {16, 0.2f, 0, map->windPhase};
  GrDeviceSetVector(nullptr, s_afs, afs);
}

// Drops what the atlas build and the cluster builds made but keeps the cluster records,
// programState and swayConstantsSent. With the table empty and the atlas null, a ZnClusterBuild
// made before the next atlas build yields no model.
void ZnMapReleaseDrawing(ZnZoneSet* set) {
  ZnMap* map = &set->map;
  for (ZnCluster& c : map->clusters) ZncCloseModel(&c);
  for (ZnClusterGeometry& g : map->geometry) HandleCloseSafe(g.geoset);
  map->geometry.SetCount(0);
  HandleCloseSafe(map->atlas);
  map->atlas = nullptr;
  map->atlasSize[0] = map->atlasSize[1] = 0;
  // These lists hold pointers to instances and clusters selected for drawing, so they are emptied
  // along with the models.
  for (Array<ZnInstance*>& list : map->visible) list.SetCount(0);
  for (Array<ZnCluster*>& list : map->visibleClusters) list.SetCount(0);
  map->stale = 1;
  g_znClusterScratch.FreeStorage();
}
