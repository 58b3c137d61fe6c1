// Texture task stage 5 and the chunk materials: the light (and, far, the
// colour) image becomes a texture, and the material is chosen by what the
// device can draw. A program material is validated once per texture set; a
// refused kind is never tried again and the next form is used. The textures
// and material of a build no chunk draws any more are rewritten by a later
// build of their sizes rather than made anew.
#include "Engine/Map/TrnLightApi.h"
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexFileApi.h"
#include "Engine/Map/TrnTexInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Environment/CubeMapApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kLightSampler = 384;
constexpr uint32_t kOverlaySampler = 2432;
constexpr uint32_t kPlainBits = 0x62;  // the non-program forms' sampler bits
constexpr uint32_t kNearShineSolid = 0xFF0000FF, kFarShineSolid = 0xFF8080FF;
constexpr int64_t kNearCost = 500;
constexpr int64_t kFarCost[4] = {1300, 900, 90, 50};

using TrnTexMaterialProgram = GrProgramSource;
#define XQ_TRN_PROGRAM(sym) GR_PROGRAM_SOURCE(sym)
const TrnTexMaterialProgram kNear = XQ_TRN_PROGRAM(g_trnNearProgram);
const TrnTexMaterialProgram kFar = XQ_TRN_PROGRAM(g_trnFarProgram);
const TrnTexMaterialProgram kBumpPixel = XQ_TRN_PROGRAM(g_trnBumpShinePixel);
const TrnTexMaterialProgram kBumpVertex = XQ_TRN_PROGRAM(g_trnBumpShineVertex);
const TrnTexMaterialProgram kShinePixel = XQ_TRN_PROGRAM(g_trnPlainShinePixel);
const TrnTexMaterialProgram kShineVertex = XQ_TRN_PROGRAM(g_trnPlainShineVertex);
#undef XQ_TRN_PROGRAM

HGrMaterialProgram MakeProgram(uint32_t kind, const TrnTexMaterialProgram& p) {
  return GrMaterialProgramCreate(kind, p.words * 4, p.tokens, p.nameCount, p.names);
}

// Up to two passes of programs; pass 2 may have a vertex program.
struct Passes {
  uint32_t count = 0;
  const TrnTexMaterialProgram* pixel[2] = {};
  const TrnTexMaterialProgram* vertex[2] = {};
  uint32_t stages[2] = {};
  uint32_t blends[2] = {};
};

HGrMaterial FromPrograms(const Passes& p, const HGrTexture* textures, const uint32_t* flags, const int32_t* sets) {
  HGrMaterialProgram pixel[2] = {}, vertex[2] = {};
  for (uint32_t k = 0; k < p.count; ++k) {
    pixel[k] = MakeProgram(0, *p.pixel[k]);
    if (p.vertex[k]) vertex[k] = MakeProgram(1, *p.vertex[k]);
  }
  HGrMaterial m = GrMaterialCreateFromPrograms(p.count, pixel, vertex, p.stages, textures, flags, sets, nullptr,
                                               p.blends, 0, 0);
  for (uint32_t k = 0; k < p.count; ++k) {
    HandleCloseSafe(pixel[k]);
    HandleCloseSafe(vertex[k]);
  }
  return m;
}

uint32_t Features() { return GrDeviceExists() ? GrDeviceGetOption(nullptr, 19) : 0; }
bool Has(uint32_t features, uint32_t bits) { return (features & bits) == bits; }
bool Usable(const TrnTex* tex, TrnProbe probe) { return (tex->probes[probe] & (TRN_PROBE_UNTRIED | TRN_PROBE_USABLE)) != 0; }

// A program material's first creation is validated; a refusal releases it
// and closes its kind for the texture set's life.
HGrMaterial Probed(TrnTex* tex, TrnProbe probe, HGrMaterial m) {
  if (!m || !(tex->probes[probe] & TRN_PROBE_UNTRIED)) return m;
  if (GrDeviceValidateMaterial(nullptr, m)) {
    tex->probes[probe] = TRN_PROBE_USABLE;
    return m;
  }
  HandleClose(m);
  tex->probes[probe] = 0;
  return nullptr;
}

uint32_t Plain(uint32_t global) { return global | kPlainBits; }

// The textures of a chunk's material.
struct Inputs {
  bool near;
  HGrTexture base;   // the atlas (near) or the colour texture (far)
  HGrTexture light;
};

HGrMaterial NearProgram(TrnTex* tex, const Inputs& in, uint32_t features, uint32_t global) {
  if (!Has(features, 0x200 | 0x8000 | 0x400000) || !Usable(tex, TRN_PROBE_NEAR)) return nullptr;
  const HGrTexture t[4] = {in.base, in.base, in.base, in.light};
  const uint32_t flags[4] = {global, global, global, kLightSampler};
  const int32_t sets[4] = {0, 1, 2, 3};
  Passes p;
  p.count = 1;
  p.pixel[0] = &kNear;
  p.stages[0] = 4;
  return Probed(tex, TRN_PROBE_NEAR, FromPrograms(p, t, flags, sets));
}

// Three atlas layers, each over the last by its alpha, lit by the vertex colour.
HGrMaterial NearMultiTexture(TrnTex* tex, const Inputs& in, uint32_t global) {
  if (!Usable(tex, TRN_PROBE_MULTI)) return nullptr;
  constexpr uint32_t kTextureArg = 0x3, kDiffuseArg = 0x30;
  constexpr uint32_t kSelect = 0, kBlendByAlpha = 7, kModulate = 13, kKeep = 16;
  const uint32_t blends[1] = {0}, counts[1] = {4};
  const uint32_t args[4] = {kTextureArg, kTextureArg, kTextureArg, kDiffuseArg};
  const HGrTexture t[4] = {in.base, in.base, in.base, nullptr};
  const uint32_t colour[4] = {kSelect, kBlendByAlpha, kBlendByAlpha, kModulate};
  const uint32_t alpha[4] = {kSelect, kKeep, kKeep, kKeep};
  const uint32_t flags[4] = {global, global, global, 0};
  const int32_t sets[4] = {0, 1, 2, 0};
  return Probed(tex, TRN_PROBE_MULTI,
                GrMaterialCreateEx(1, blends, counts, 4, args, t, colour, alpha, flags, sets, nullptr, 0, 0));
}

HGrMaterial NearLayers(const Inputs& in, uint32_t global) {
  const HGrTexture t[3] = {in.base, in.base, in.base};
  const uint32_t codes[3] = {0, 7, 7};
  const uint32_t f = Plain(global), flags[3] = {f, f, f};
  const int32_t sets[3] = {0, 1, 2};
  return GrMaterialCreate(3, t, codes, flags, sets, nullptr, 0, 0);
}

HGrMaterial FarProgram(TrnTex* tex, const Inputs& in, uint32_t features, uint32_t global) {
  if (!Has(features, 0x200 | 0x8000 | 0x400000) || !Usable(tex, TRN_PROBE_FAR)) return nullptr;
  const HGrTexture t[2] = {in.base, in.light};
  const uint32_t flags[2] = {global, kLightSampler};
  const int32_t sets[2] = {0, 0};
  Passes p;
  p.count = 1;
  p.pixel[0] = &kFar;
  p.stages[0] = 2;
  return Probed(tex, TRN_PROBE_FAR, FromPrograms(p, t, flags, sets));
}

HGrMaterial FarColour(const Inputs& in, uint32_t global) {
  const uint32_t code = 0, flags = Plain(global);
  const int32_t set = 0;
  return GrMaterialCreate(1, &in.base, &code, &flags, &set, nullptr, 0, 0);
}

HGrMaterial TrnTexMaterialShaded(const TrnTex* tex, const Inputs& in, uint32_t shine, HGrTexture shineTexture, HGrTextureCube cube) {
  HGrTexture t[8];
  uint32_t n = 0;
  if (in.near) t[n++] = in.base, t[n++] = in.base, t[n++] = in.base;
  else t[n++] = in.base;
  t[n++] = in.light;
  if (shine == TRN_SHADED_BUMP) t[n++] = shineTexture, t[n++] = shineTexture, t[n++] = shineTexture;
  if (shine != TRN_SHADED_PLAIN) t[n++] = cube;
  const TrnShadedImage image = TrnTexShadedImage(in.near, tex->variant, shine);
  return GrMaterialCreateShaded(image.bytes, image.data, n, t, 0, nullptr, 0);
}

HGrMaterial PlainMaterial(TrnTex* tex, const Inputs& in) {
  const uint32_t features = Features(), global = TrnTexSamplerFlags();
  if (!(features & 0x200)) return TrnTexMaterialShaded(tex, in, TRN_SHADED_PLAIN, nullptr, nullptr);
  if (in.near) {
    if (HGrMaterial m = NearProgram(tex, in, features, global)) return m;
    if (HGrMaterial m = NearMultiTexture(tex, in, global)) return m;
    return NearLayers(in, global);
  }
  if (HGrMaterial m = FarProgram(tex, in, features, global)) return m;
  return FarColour(in, global);
}

// Pass 1 draws the plain program; pass 2 adds the shine.
HGrMaterial ShineMaterial(TrnTex* tex, const Inputs& in, HGrTextureCube cube) {
  const uint32_t features = Features(), global = TrnTexSamplerFlags();
  if (!Has(features, 0x8000 | 0x800000)) return PlainMaterial(tex, in);
  const bool bump = tex->detail > 2;
  if (bump && !tex->shineTexture) tex->shineTexture = GrBuildSolidTexture(in.near ? kNearShineSolid : kFarShineSolid);
  if (!(features & 0x200)) return TrnTexMaterialShaded(tex, in, bump ? TRN_SHADED_BUMP : TRN_SHADED_SHINE, tex->shineTexture, cube);
  HGrTexture t[8];
  uint32_t flags[8];
  int32_t sets[8];
  uint32_t n = 0;
  const auto add = [&](HGrTexture texture, uint32_t f, int32_t set) {
    t[n] = texture, flags[n] = f, sets[n] = set;
    ++n;
  };
  Passes p;
  p.count = 2;
  p.blends[1] = 3;  // added over pass 1
  if (in.near) {
    add(in.base, global, 0), add(in.base, global, 1), add(in.base, global, 2), add(in.light, kLightSampler, 3);
    p.pixel[0] = &kNear;
    p.stages[0] = 4;
  } else {
    add(in.base, global, 0), add(in.light, kLightSampler, 0);
    p.pixel[0] = &kFar;
    p.stages[0] = 2;
  }
  // The shine programs make their own coordinates: the sets of pass 2 are not read.
  if (bump) {
    for (int32_t k = 0; k < 3; ++k) add(tex->shineTexture, 0, 0);
    add(cube, 0, 0);
    p.pixel[1] = &kBumpPixel;
    p.vertex[1] = &kBumpVertex;
    p.stages[1] = 4;
  } else {
    add(cube, 0, 0);
    p.pixel[1] = &kShinePixel;
    p.vertex[1] = &kShineVertex;
    p.stages[1] = 1;
  }
  return FromPrograms(p, t, flags, sets);
}

HGrMaterial OverlayMaterial(const TrnTex* tex, const Inputs& in) {
  EDASSERTMSG(tex->overlay, "TrnTex");
  const uint32_t global = TrnTexSamplerFlags();
  if (in.near) {
    const HGrTexture t[4] = {in.base, in.base, in.base, tex->overlay};
    const uint32_t codes[4] = {0, 7, 7, 13}, flags[4] = {global, global, global, kOverlaySampler};
    const int32_t sets[4] = {0, 1, 2, 3};
    return GrMaterialCreate(4, t, codes, flags, sets, nullptr, 0, 0);
  }
  const HGrTexture t[2] = {in.base, tex->overlay};
  const uint32_t codes[2] = {0, 13}, flags[2] = {global, kOverlaySampler};
  const int32_t sets[2] = {0, 0};
  return GrMaterialCreate(2, t, codes, flags, sets, nullptr, 0, 0);
}

// The altitude of the chunk's lowest point is the negated largest z.
bool Shines(const TrnTex* tex, const TrnChunk* chunk) {
  return tex->shineStrength != 0.0f && -chunk->largestZ <= tex->shineHeight;
}

// The cube a chunk's shine reflects: null when it does not shine. Not a new
// reference: the cube set keeps it. Without one (no map) there is nothing to reflect.
HGrTextureCube ChunkCube(const TrnTex* tex, const TrnChunk* chunk) {
  if (tex->mode != 0 || !Shines(tex, chunk)) return nullptr;
  return MapGetCubeMapAt(chunk->worldX, chunk->worldY, chunk->largestZ);
}

const void* ObjectOf(HandleRec* h) { return h ? h->object : nullptr; }

TrnTexMaterialKey KeyOf(const TrnTex* tex, HGrTextureCube cube, bool near) {
  TrnTexMaterialKey k;
  k.atlas = near && tex->set ? ObjectOf(tex->set->atlas.texture) : nullptr;
  k.cube = ObjectOf(cube);
  k.shine = cube ? ObjectOf(tex->shineTexture) : nullptr;
  k.overlay = tex->mode == 1 ? ObjectOf(tex->overlay) : nullptr;
  k.mode = tex->mode;
  k.variant = tex->variant;
  k.detail = tex->detail;
  k.sampler = TrnTexSamplerFlags();
  k.features = Features();
  return k;
}

HGrMaterial ChunkMaterial(TrnTex* tex, HGrTextureCube cube, const Inputs& in) {
  switch (tex->mode) {
    case 0: return cube ? ShineMaterial(tex, in, cube) : PlainMaterial(tex, in);
    case 1: return OverlayMaterial(tex, in);
  }
  EDASSERTMSG(false, "TrnTex");
  return nullptr;
}

TrnChunk* TrnTexMaterialTaskChunk(TrnTerrain* terrain) {
  ITerrain::TextureTask* task = TrnTaskTextureHead(terrain);
  EDASSERTMSG(task, "TrnTex");
  TrnChunk* chunk = terrain->chunks.slots[TrnChunkIndex(&terrain->chunks, task->x, task->y)];
  EDASSERTMSG(chunk && chunk->texLevelRequested >= 0 && chunk->texLevelRequested <= 3, "TrnTex");
  return chunk;
}

// ---- Kept builds ------------------------------------------------------------------------

// The spares of each size (near, and far at each level) hold at most this
// much pixel memory, and at least two are kept. Many chunks change level at
// once as the viewer moves, each dropping one build and needing one of the
// next size before its old one is let go of: the small far levels keep
// dozens, the near and the large far ones a few.
constexpr uint64_t kSpareBytesPerSize = 1536 * 1024;
constexpr uint32_t kSparesAlways = 2;
// The first build of a size makes spares for every chunk that can draw one
// of its size at once, so that moving over the map finds one to rewrite,
// within this much pixel memory for the size.
constexpr uint64_t kPrimeBytesPerSize = 4 * 1024 * 1024;

uint64_t ImageBytes(PixelFormat format, uint32_t side) {
  uint64_t bytes = 0;
  for (uint32_t l = 0; l < GrImageLevelCount({side, side}); ++l) bytes += ImgCalcFormatLevelBytes(format, {side, side}, l);
  return bytes;
}
uint64_t BuildBytes(const TrnTexKept& k) {
  return ImageBytes(PIXEL_DXT5, k.lightSide) + (k.colourSide ? ImageBytes(PIXEL_DXT1, k.colourSide) : 0);
}

uint32_t SizeClass(uint32_t colourSide) {
  if (!colourSide) return 0;
  uint32_t level = 0;
  while (level < 3 && (1024u >> level) != colourSide) ++level;
  return 1 + level;
}

bool IsSpare(const TrnTexKept& k) { return k.material->object->RefCount() == 1; }

void CloseKept(TrnTexKept* k) {
  HandleReleaseIfSet(&k->light);
  HandleReleaseIfSet(&k->colour);
  HandleReleaseIfSet(&k->material);
}

void Forget(TrnTexSet* set, uint32_t i) {
  CloseKept(&set->kept[i]);
  set->kept[i] = set->kept[set->kept.Count() - 1];
  set->kept.SetCount(set->kept.Count() - 1);
}

// Spares past the bound of their size, and near ones over an atlas since
// replaced (it stays alive while they do), are closed.
void Sweep(TrnTexSet* set) {
  uint32_t spares[5] = {};
  uint64_t bytes[5] = {};
  for (uint32_t i = set->kept.Count(); i-- > 0;) {
    const TrnTexKept& k = set->kept[i];
    if (!IsSpare(k)) continue;
    const bool stale = !k.colourSide && k.key.atlas != ObjectOf(set->atlas.texture);
    const uint32_t size = SizeClass(k.colourSide);
    bytes[size] += BuildBytes(k);
    const uint32_t keep = std::max(kSparesAlways, set->primed[size]);
    if (stale || (++spares[size] > keep && bytes[size] > kSpareBytesPerSize)) Forget(set, i);
  }
}

// A spare of the sizes, one with an equal key first; -1: none.
int32_t FindSpare(const TrnTexSet* set, uint32_t lightSide, uint32_t colourSide, const TrnTexMaterialKey& key) {
  int32_t found = -1;
  for (uint32_t i = 0; i < set->kept.Count(); ++i) {
    const TrnTexKept& k = set->kept[i];
    if (k.lightSide != lightSide || k.colourSide != colourSide || !IsSpare(k)) continue;
    if (k.key == key) return int32_t(i);
    if (found < 0) found = int32_t(i);
  }
  return found;
}

// The light image's levels in place, for the renderer to copy.
struct LightLevels {
  void* levels[16] = {};
  uint32_t count = 0;
};
LightLevels LightImageLevels(TrnTex* tex, uint32_t side) {
  EDASSERTMSG(tex->lightImageSide == side, "TrnTex");
  LightLevels out;
  out.count = TrnLightImageLevels(side);
  EDASSERTMSG(out.count <= 16 && out.count == GrImageLevelCount({side, side}), "TrnTex");
  for (uint32_t l = 0; l < out.count; ++l) out.levels[l] = tex->lightImage.Data() + TrnLightImageOffset(side, l);
  return out;
}

// Rewrites a spare's textures with this build's images and keeps its
// material when made from the same inputs, else makes one over them: false
// (and the spare closed) when the renderer refused a rewrite or no material
// could be made.
bool Reuse(TrnTex* tex, TrnTexSet* set, uint32_t i, const LightLevels& light, void* const* colour,
           HGrTextureCube cube, const TrnTexMaterialKey& key) {
  TrnTexKept& k = set->kept[i];
  const uint32_t cs = k.colourSide, ls = k.lightSide;
  if (!GrTextureRewrite(k.light, light.levels, PIXEL_DXT5, {ls, ls}, light.count) ||
      (cs && !GrTextureRewrite(k.colour, colour, PIXEL_DXT1, {cs, cs}, GrImageLevelCount({cs, cs})))) {
    Forget(set, i);
    return false;
  }
  if (k.key == key) return true;
  HandleReleaseIfSet(&k.material);
  k.material = ChunkMaterial(tex, cube, {cs == 0, cs ? k.colour : set->atlas.texture, k.light});
  if (!k.material) {
    Forget(set, i);
    return false;
  }
  k.key = KeyOf(tex, cube, cs == 0);
  return true;
}

// New renderer objects of a build (k's material null when none could be made).
TrnTexKept Make(TrnTex* tex, TrnTexSet* set, const LightLevels& light, uint32_t lightSide, uint32_t colourSide,
                void* const* colour, HGrTextureCube cube) {
  const bool near = colourSide == 0;
  ++set->buildsMade;
  TrnTexKept k;
  k.lightSide = lightSide;
  k.colourSide = colourSide;
  k.light = GrTextureCreate(const_cast<void**>(light.levels), PIXEL_DXT5, {lightSide, lightSide}, light.count, 0);
  if (!near)
    k.colour = GrTextureCreate(const_cast<void**>(colour), PIXEL_DXT1, {colourSide, colourSide},
                               GrImageLevelCount({colourSide, colourSide}), GR_TEX_NO_LOD);
  k.material = ChunkMaterial(tex, cube, {near, near ? set->atlas.texture : k.colour, k.light});
  k.key = KeyOf(tex, cube, near);
  return k;
}

// Stage 5's renderer work: the chunk's light texture (and, far, its colour
// texture from `colour`) and its material, taken from a spare of the sizes
// when there is one, else made and kept. The first of its sizes also makes
// spares for the others of the `atOnce` chunks that can draw its sizes.
void TrnTexMaterialBuild(TrnTex* tex, TrnChunk* chunk, uint32_t lightSide, uint32_t colourSide, void* const* colour,
           uint32_t atOnce) {
  TrnTexSet* set = TrnTexGetSet(tex);
  const bool near = colourSide == 0;
  const LightLevels light = LightImageLevels(tex, lightSide);
  HGrTextureCube cube = ChunkCube(tex, chunk);
  const TrnTexMaterialKey key = KeyOf(tex, cube, near);
  Sweep(set);
  const int32_t spare = FindSpare(set, lightSide, colourSide, key);
  if (spare >= 0 && Reuse(tex, set, uint32_t(spare), light, colour, cube, key)) {
    const TrnTexKept& k = set->kept[uint32_t(spare)];
    TrnChunkSetTexture(chunk, k.light);
    TrnChunkSetNewMaterial(chunk, k.material);
    return;
  }
  TrnTexKept k = Make(tex, set, light, lightSide, colourSide, colour, cube);
  TrnChunkSetTexture(chunk, k.light);
  TrnChunkSetNewMaterial(chunk, k.material);
  if (!k.material) {
    CloseKept(&k);
    return;
  }
  set->kept.Add(k);
  const uint32_t size = SizeClass(colourSide);
  if (set->primed[size]) return;
  const uint64_t fit = std::max<uint64_t>(1, kPrimeBytesPerSize / BuildBytes(k));
  set->primed[size] = uint32_t(std::min<uint64_t>(std::max(atOnce, 1u), fit));
  set->kept.Reserve(set->kept.Count() + set->primed[size]);
  for (uint32_t i = 1; i < set->primed[size]; ++i) {
    TrnTexKept spare = Make(tex, set, light, lightSide, colourSide, colour, cube);
    if (!spare.material) {
      CloseKept(&spare);
      break;
    }
    set->kept.Add(spare);
  }
}

}  // namespace

int32_t TrnTexFinishNear(TrnTex* tex, TrnTerrain* terrain, int64_t* budget) {
  TrnChunk* chunk = TrnTexMaterialTaskChunk(terrain);
  EDASSERTMSG(chunk->texLevelRequested == 0, "TrnTex");
  if (*budget < kNearCost) return 0;
  *budget -= kNearCost;
  if (PropIsInteractive()) {
    TrnTexMaterialBuild(tex, chunk, TRN_TEX_SIZE, 0, nullptr, TrnTexLevelChunksAtOnce(tex->detail, 0, terrain->chunks.records));
    ++TrnTexGetSet(tex)->nearFinished;
  }
  TrnTexLightDrop(tex);
  return 1;
}

int32_t TrnTexFinishFar(TrnTex* tex, TrnTerrain* terrain, int64_t* budget) {
  TrnChunk* chunk = TrnTexMaterialTaskChunk(terrain);
  const uint32_t level = uint32_t(chunk->texLevelRequested);
  const int64_t cost = kFarCost[level];
  if (*budget < std::min<int64_t>(cost, 1000)) return 0;
  *budget -= cost;
  if (PropIsInteractive()) {
    TrnTexSet* set = TrnTexGetSet(tex);
    EDASSERTMSG(set->colourImage, "TrnTex");
    const uint32_t side = 1024u >> level;
    TrnTexMaterialBuild(tex, chunk, side / 4, side, set->colourImage,
          TrnTexLevelChunksAtOnce(tex->detail, int32_t(level), terrain->chunks.records));
    ++set->farFinished;
  }
  TrnTexAbandon(tex);
  return 1;
}

void TrnTexKeptRelease(TrnTexSet* set) {
  for (TrnTexKept& k : set->kept) CloseKept(&k);
  set->kept = Array<TrnTexKept>();
  std::fill(std::begin(set->primed), std::end(set->primed), 0u);
}

uint32_t TrnTexKeptCount(const TrnTexSet* set, uint32_t* spares) {
  uint32_t n = 0;
  for (const TrnTexKept& k : set->kept) n += IsSpare(k);
  if (spares) *spares = n;
  return set->kept.Count();
}
