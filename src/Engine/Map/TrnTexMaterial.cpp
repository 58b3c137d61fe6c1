// Texture task stage 5 and the chunk materials: the light (and, far, the
// colour) image becomes a texture, and the material is chosen by what the
// device can draw. A program material is validated once per texture set; a
// refused kind is never tried again and the next form is used.
#include "Engine/Map/TrnLightApi.h"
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
#include <cstring>

namespace {

constexpr uint32_t kLightSampler = 384;
constexpr uint32_t kOverlaySampler = 2432;
constexpr uint32_t kPlainBits = 0x62;  // the non-program forms' sampler bits
constexpr uint32_t kNearShineSolid = 0xFF0000FF, kFarShineSolid = 0xFF8080FF;
constexpr int64_t kNearCost = 500;
constexpr int64_t kFarCost[4] = {1300, 900, 90, 50};

using Program = GrProgramSource;
#define XQ_TRN_PROGRAM(sym) GR_PROGRAM_SOURCE(sym)
const Program kNear = XQ_TRN_PROGRAM(g_trnNearProgram);
const Program kFar = XQ_TRN_PROGRAM(g_trnFarProgram);
const Program kBumpPixel = XQ_TRN_PROGRAM(g_trnBumpShinePixel);
const Program kBumpVertex = XQ_TRN_PROGRAM(g_trnBumpShineVertex);
const Program kShinePixel = XQ_TRN_PROGRAM(g_trnPlainShinePixel);
const Program kShineVertex = XQ_TRN_PROGRAM(g_trnPlainShineVertex);
#undef XQ_TRN_PROGRAM

HGrMaterialProgram MakeProgram(uint32_t kind, const Program& p) {
  return GrMaterialProgramCreate(kind, p.words * 4, p.tokens, p.nameCount, p.names);
}

// Up to two passes of programs; pass 2 may have a vertex program.
struct Passes {
  uint32_t count = 0;
  const Program* pixel[2] = {};
  const Program* vertex[2] = {};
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

HGrMaterial Shaded(const TrnTex* tex, const Inputs& in, uint32_t shine, HGrTexture shineTexture, HGrTextureCube cube) {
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
  if (!(features & 0x200)) return Shaded(tex, in, TRN_SHADED_PLAIN, nullptr, nullptr);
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
  if (!(features & 0x200)) return Shaded(tex, in, bump ? TRN_SHADED_BUMP : TRN_SHADED_SHINE, tex->shineTexture, cube);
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

HGrMaterial ChunkMaterial(TrnTex* tex, const TrnChunk* chunk, const Inputs& in) {
  switch (tex->mode) {
    case 0: {
      if (!Shines(tex, chunk)) return PlainMaterial(tex, in);
      // Not a new reference: the cube set keeps it. Without one (no map)
      // there is nothing to reflect.
      HGrTextureCube cube = MapGetCubeMapAt(chunk->worldX, chunk->worldY, chunk->largestZ);
      return cube ? ShineMaterial(tex, in, cube) : PlainMaterial(tex, in);
    }
    case 1: return OverlayMaterial(tex, in);
  }
  EDASSERTMSG(false, "TrnTex");
  return nullptr;
}

TrnChunk* TaskChunk(TrnTerrain* terrain) {
  ITerrain::TextureTask* task = TrnTaskTextureHead(terrain);
  EDASSERTMSG(task, "TrnTex");
  TrnChunk* chunk = terrain->chunks.slots[TrnChunkIndex(&terrain->chunks, task->x, task->y)];
  EDASSERTMSG(chunk && chunk->texLevelRequested >= 0 && chunk->texLevelRequested <= 3, "TrnTex");
  return chunk;
}

// The light image as a DXT5 texture that owns its pixels.
HGrTexture LightTexture(TrnTex* tex, uint32_t side) {
  EDASSERTMSG(tex->lightImageSide == side, "TrnTex");
  const uint32_t levels = TrnLightImageLevels(side);
  ImgLevelTable mem = GrImageAlloc(PIXEL_DXT5, {side, side}, levels, nullptr);
  for (uint32_t l = 0; l < levels; ++l) {
    const uint32_t offset = TrnLightImageOffset(side, l), next = TrnLightImageOffset(side, l + 1);
    std::memcpy(mem[l], tex->lightImage.Data() + offset, next - offset);
  }
  return GrTextureCreate(mem, PIXEL_DXT5, {side, side}, levels, GR_TEX_TAKE_OVER);
}

void Finish(TrnTex* tex, TrnChunk* chunk, HGrTexture base, HGrTexture light, bool near) {
  HGrMaterial material = ChunkMaterial(tex, chunk, {near, base, light});
  TrnChunkSetTexture(chunk, light);
  TrnChunkSetNewMaterial(chunk, material);
  HandleCloseSafe(material);
  HandleCloseSafe(light);
}

}  // namespace

int32_t TrnTexFinishNear(TrnTex* tex, TrnTerrain* terrain, int64_t* budget) {
  TrnChunk* chunk = TaskChunk(terrain);
  EDASSERTMSG(chunk->texLevelRequested == 0, "TrnTex");
  if (*budget < kNearCost) return 0;
  *budget -= kNearCost;
  if (PropIsInteractive()) {
    HGrTexture light = LightTexture(tex, TRN_TEX_SIZE);
    TrnTexSet* set = TrnTexGetSet(tex);
    Finish(tex, chunk, set->atlas.texture, light, true);
    ++set->nearFinished;
  }
  TrnTexLightDrop(tex);
  return 1;
}

int32_t TrnTexFinishFar(TrnTex* tex, TrnTerrain* terrain, int64_t* budget) {
  TrnChunk* chunk = TaskChunk(terrain);
  const uint32_t level = uint32_t(chunk->texLevelRequested);
  const int64_t cost = kFarCost[level];
  if (*budget < std::min<int64_t>(cost, 1000)) return 0;
  *budget -= cost;
  if (PropIsInteractive()) {
    TrnTexSet* set = TrnTexGetSet(tex);
    EDASSERTMSG(set->colourImage, "TrnTex");
    const uint32_t side = 1024u >> level;
    HGrTexture colour = GrTextureCreate(set->colourImage, PIXEL_DXT1, {side, side}, GrImageLevelCount({side, side}),
                                        GR_TEX_TAKE_OVER | GR_TEX_NO_LOD);
    set->colourImage = nullptr;
    HGrTexture light = LightTexture(tex, side / 4);
    Finish(tex, chunk, colour, light, false);
    HandleCloseSafe(colour);
    ++set->farFinished;
  }
  TrnTexAbandon(tex);
  return 1;
}
