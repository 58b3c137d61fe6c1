// The map's water: the object and its chunk, the choice and set-up of the
// mode with its textures and materials, the per-frame transforms, colours
// and constants, and the two draw passes. The map chunk table's water row
// and the map's level forwarder come with it.
#include "Engine/Map/MapWaterApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapChunkInternal.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapWaterInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
constexpr float kPeriods[3] = {21.96f, 6.73f, 2.7f};
constexpr float kFramesPerSecond = 10.666667f;
constexpr uint32_t kGrey = 0xFF808080u, kBlack = 0xFF000000u;
constexpr uint32_t kMaterialFlags = GR_MATERIAL_DISABLE_CULLING;
// The surface is opaque and lies mostly under the ground: drawn after the
// other opaque models (order 3, not the default 2), its hidden fragments
// fail the depth test before they are shaded, and the picture is the same.
constexpr uint32_t kSortOrder = 3;
// Device options read here.
constexpr uint32_t kOptionWidth = 10, kOptionHeight = 11, kOptionCaps = 19, kOptionVideoMemory = 25;

// Stage flags: texture set 0 through the stage's transform; the reflection
// and the glint sample at the screen place of the camera-space position
// (generated set -1; -3 would be the reflected eye vector).
constexpr uint32_t kPlainStage = GR_STAGE_USE_TRANSFORM;
constexpr uint32_t kScreenStage = GR_STAGE_USE_TRANSFORM | GR_STAGE_PROJECTED | 0x80 | 0x100;  // clamped
constexpr int32_t kScreenCoords = -1;
// The falloff without programs reads the reflected eye vector (generated set -3).
constexpr int32_t kEyeReflection = -3;
// Program passes make their own coordinates: only the sampling is set.
constexpr uint32_t kClampStage = 0x80 | 0x100, kProjectedStage = GR_STAGE_PROJECTED | kClampStage;
constexpr uint32_t kAddedPass = 3;

// Combine codes.
constexpr uint32_t kReplace = 0, kAdd = 3, kBlendAlpha = 7, kModulate2x = 14;
// Explicit stage operations: the bump map's offset of the next stage's
// look-up, and the current alpha kept; the texture's colour and alpha as the input.
constexpr uint32_t kBumpOp = 23, kKeepAlpha = 16, kTextureArguments = 0x3;
// How far the bump map moves the look-up after it: a full texel value moves
// it by 4% of the texture.
constexpr float kBumpStrength = 0.04f;

uint32_t Argb(const uint8_t bgra[4]) {
  return uint32_t(bgra[3]) << 24 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[1]) << 8 | bgra[0];
}

float Wrap(float phase) {
  phase = std::fmod(phase, kTwoPi);
  if (phase < 0) phase += kTwoPi;
  // Not a number, or a rounding up to the period itself, starts again.
  return phase >= 0 && phase < kTwoPi ? phase : 0.0f;
}

void Close(HandleRec** handle) {
  HandleCloseSafe(*handle);
  *handle = nullptr;
}

void DropMaterials(MapWater* w) {
  for (HGrMaterial& m : w->materials) Close(&m);
  w->materialCount = 0;
}

// Every built resource; the mode goes back to "not set up".
void DropAll(MapWater* w) {
  Close(&w->disc);
  DropMaterials(w);
  Close(&w->color);
  Close(&w->falloff);
  for (HGrTexture& t : w->frames) Close(&t);
  Close(&w->base);
  Close(&w->bump);
  Close(&w->target);
  Close(&w->radial);
  w->targetWidth = w->targetHeight = 0;
  w->mode = MAP_WATER_NOT_SET_UP;
  w->programs = false;
  w->frame = 0;
}

void Build(HGrTexture* slot, HGrTexture texture) {
  EDASSERTMSG(!*slot, "water texture built twice");
  *slot = texture;
}

// A texture of every level of a procedural image, each filled by `fill`.
template <typename Fill>
HGrTexture Procedural(PixelFormat format, ImgSize size, Fill fill) {
  const uint32_t levels = GrImageLevelCount(size);
  ImgLevelTable mem = GrImageAlloc(format, size, levels, nullptr);
  for (uint32_t l = 0; l < levels; ++l) fill(mem[l], std::max(size.width >> l, 1u), std::max(size.height >> l, 1u), l);
  HGrTexture t = GrTextureCreate(mem, format, size, levels, 0);
  GrImageFree(mem);
  return t;
}

HGrTexture BuildFalloff() {
  return Procedural(PIXEL_A8, {256, 4}, [](void* p, uint32_t w, uint32_t h, uint32_t) {
    MapWaterFalloffTexels(w, h, static_cast<uint8_t*>(p));
  });
}

HGrTexture BuildRadial() {
  return Procedural(PIXEL_L8, {256, 256}, [](void* p, uint32_t w, uint32_t, uint32_t) {
    MapWaterRadialTexels(w, static_cast<uint8_t*>(p));
  });
}

HGrTexture BuildBump(const std::u16string& name) {
  if (!name.empty()) return GrTextureLoad(name.c_str(), 0);
  return Procedural(PIXEL_VU88, {256, 256}, [](void* p, uint32_t w, uint32_t, uint32_t level) {
    MapWaterBumpTexels(w, level, static_cast<int8_t*>(p));
  });
}

void BuildColor(MapWater* w) { Build(&w->color, GrBuildSolidTexture(Argb(w->colorA))); }

// Colour A as the colour texture uses it: its alpha kept off both ends.
void ClampedColorA(const MapWaterRecord& r, uint8_t out[4]) {
  std::memcpy(out, r.colorA, 4);
  out[3] = std::clamp<uint8_t>(out[3], 1, 254);
}

void BuildTarget(MapWater* w) {
  const uint32_t dw = GrDeviceGetOption(nullptr, kOptionWidth), dh = GrDeviceGetOption(nullptr, kOptionHeight);
  w->deviceWidth = dw, w->deviceHeight = dh;
  const ImgSize size = MapWaterTargetSize(dw, dh, w->highRes, GrDeviceGetOption(nullptr, kOptionVideoMemory));
  w->targetWidth = size.width, w->targetHeight = size.height;
  if (size.width && size.height) Build(&w->target, GrTextureCreateTarget(size, 0));
}

// One opaque pass of explicit stages: the texture (colour and alpha) against
// the current result, the alpha kept from the vertex colour.
struct Stage {
  HGrTexture texture;
  uint32_t op, flags;
  int32_t coordSet, transform;
};
HGrMaterial Shaded(uint32_t count, const Stage* stages) {
  HGrTexture textures[5];
  uint32_t arguments[5], colorOps[5], alphaOps[5], flags[5];
  int32_t sets[5], transforms[5];
  for (uint32_t i = 0; i < count; ++i) {
    if (!stages[i].texture) return nullptr;
    textures[i] = stages[i].texture, arguments[i] = kTextureArguments, colorOps[i] = stages[i].op;
    alphaOps[i] = kKeepAlpha, flags[i] = stages[i].flags, sets[i] = stages[i].coordSet;
    transforms[i] = stages[i].transform;
  }
  const uint32_t blend = kReplace;
  return GrMaterialCreateEx(1, &blend, &count, count, arguments, textures, colorOps, alphaOps, flags, sets, transforms,
                            kMaterialFlags, kSortOrder);
}

using Program = GrProgramSource;
#define XQ_MAP_WATER_PROGRAM(sym) GR_PROGRAM_SOURCE(sym)
const Program kSurface[2] = {XQ_MAP_WATER_PROGRAM(g_mapWaterPixel), XQ_MAP_WATER_PROGRAM(g_mapWaterVertex)};
const Program kGlint[2] = {XQ_MAP_WATER_PROGRAM(g_mapWaterGlintPixel), XQ_MAP_WATER_PROGRAM(g_mapWaterGlintVertex)};
#undef XQ_MAP_WATER_PROGRAM

// Modes 3 and 4 on a device that runs programs: the surface pass over
// (bump, target, falloff, base); mode 4 adds the glint pass over (bump,
// radial, falloff).
HGrMaterial ProgramMaterial(const MapWater* w, uint32_t mode) {
  const uint32_t passes = mode == 4 ? 2 : 1, stages = mode == 4 ? 7 : 4;
  const HGrTexture textures[7] = {w->bump, w->target, w->falloff, w->base, w->bump, w->radial, w->falloff};
  for (uint32_t k = 0; k < stages; ++k)
    if (!textures[k]) return nullptr;
  const uint32_t flags[7] = {0, kProjectedStage, kClampStage, 0, 0, kProjectedStage, kClampStage};
  const uint32_t counts[2] = {4, 3}, blends[2] = {kReplace, kAddedPass};
  HGrMaterialProgram pixel[2] = {}, vertex[2] = {};
  for (uint32_t j = 0; j < passes; ++j) {
    const Program* pair = j == 0 ? kSurface : kGlint;
    pixel[j] = GrMaterialProgramCreate(0, pair[0].words * 4, pair[0].tokens, pair[0].nameCount, pair[0].names);
    vertex[j] = GrMaterialProgramCreate(1, pair[1].words * 4, pair[1].tokens, pair[1].nameCount, pair[1].names);
  }
  HGrMaterial m = GrMaterialCreateFromPrograms(passes, pixel, vertex, counts, textures, flags, nullptr, nullptr, blends,
                                               kMaterialFlags, kSortOrder);
  for (uint32_t j = 0; j < passes; ++j) {
    HandleCloseSafe(pixel[j]);
    HandleCloseSafe(vertex[j]);
  }
  return m;
}

// The material(s) of `mode` from the built textures; false when one could
// not be made (a texture the mode needs is missing).
bool BuildMaterials(MapWater* w, uint32_t mode) {
  EDASSERTMSG(mode <= 4, "water materials of a mode outside 0 to 4");
  DropMaterials(w);
  w->programs = false;
  const int32_t screen = kScreenCoords;
  switch (mode) {
    case 0: {
      const Stage base{w->base, kReplace, kPlainStage, 0, MAP_WATER_STAGE_PATTERN};
      w->materials[0] = Shaded(1, &base);
      w->materialCount = 1;
      break;
    }
    case 1: {
      // The reflection seen through the colour, the base added, each frame's pattern over it.
      for (uint32_t f = 0; f < MAP_WATER_FRAMES; ++f) {
        const Stage stages[4] = {{w->target, kReplace, kScreenStage, screen, MAP_WATER_STAGE_REFLECTION},
                                 {w->color, kBlendAlpha, 0, 0, -1},
                                 {w->base, kAdd, kPlainStage, 0, MAP_WATER_STAGE_PATTERN},
                                 {w->frames[f], kModulate2x, kPlainStage, 0, MAP_WATER_STAGE_DETAIL}};
        w->materials[f] = Shaded(4, stages);
      }
      w->materialCount = MAP_WATER_FRAMES;
      break;
    }
    case 2: {
      // The bump map bends the reflection's look-up; the colour over it, the base added.
      const Stage stages[4] = {{w->bump, kBumpOp, kPlainStage, 0, MAP_WATER_STAGE_DETAIL},
                               {w->target, kReplace, kScreenStage, screen, MAP_WATER_STAGE_REFLECTION},
                               {w->color, kBlendAlpha, 0, 0, -1},
                               {w->base, kAdd, kPlainStage, 0, MAP_WATER_STAGE_BASE}};
      w->materials[0] = Shaded(4, stages);
      w->materialCount = 1;
      break;
    }
    default: {
      if (GrDeviceGetOption(nullptr, kOptionCaps) & MAP_WATER_CAP_PROGRAMS) {
        w->materials[0] = ProgramMaterial(w, mode);
        w->materialCount = 1;
        w->programs = true;
        break;
      }
      // Without programs: the bent reflection dimmed by the falloff over
      // the base; mode 4 adds the sun's glint.
      const Stage stages[5] = {{w->bump, kBumpOp, kPlainStage, 0, MAP_WATER_STAGE_DETAIL},
                               {w->target, kReplace, kScreenStage, screen, MAP_WATER_STAGE_REFLECTION},
                               {w->falloff, kBlendAlpha, kPlainStage, kEyeReflection, MAP_WATER_STAGE_FALLOFF},
                               {w->base, kAdd, kPlainStage, 0, MAP_WATER_STAGE_BASE},
                               {w->radial, kAdd, kScreenStage, screen, MAP_WATER_STAGE_GLINT}};
      w->materials[0] = Shaded(mode == 4 ? 5 : 4, stages);
      w->materialCount = 1;
      break;
    }
  }
  for (uint32_t i = 0; i < w->materialCount; ++i)
    if (!w->materials[i]) {
      DropMaterials(w);
      return false;
    }
  return true;
}

void BuildDisc(MapWater* w) {
  EDASSERTMSG(!w->disc, "water disc built twice");
  EDASSERTMSG(w->materials[0], "water disc without a material");
  w->disc = MapWaterBuildDisc(w->range, w->materials[0]);
  w->frame = 0;
}

// The textures a mode keeps (the rest are released after the choice).
void ReleaseUnused(MapWater* w) {
  const uint32_t m = w->mode;
  if (m != 1 && m != 2) Close(&w->color);
  if (m != 1)
    for (HGrTexture& t : w->frames) Close(&t);
  if (m < 2) Close(&w->bump);
  if (m < 3) Close(&w->falloff);
  if (m != 4) Close(&w->radial);
  if (m == 0) Close(&w->target);
}

void SetStage(HGrModel model, uint32_t stage) { GrModelSetTexTransform(model, stage); }

// Identity, then scaled by `scale` and moved by `offset` (texture set 0).
void ScrollStage(HGrModel model, uint32_t stage, float scale, const Vec2& offset) {
  GrTransIdentity(GR_STACK_TEXCOORD);
  GrTransScale(GR_STACK_TEXCOORD, {scale, scale, 1});
  GrTransTranslate(GR_STACK_TEXCOORD, {offset.x, offset.y, 0});
  SetStage(model, stage);
}

// A stage mapping u = a x + c, v = b y + d of the texture stack's top, as (a, b, c, d).
void SetMapConstant(HGrModel model, uint32_t id) {
  const GrMatrix& t = *GrTransGetTop(GR_STACK_TEXCOORD);
  const float v[4] = {t.m[0][0], t.m[1][1], t.m[0][3], t.m[1][3]};
  GrModelSetPartConstant(model, 0, id, v);
}

void SetColorConstant(HGrModel model, uint32_t id, const uint8_t bgra[4]) {
  const float v[4] = {bgra[2] / 255.0f, bgra[1] / 255.0f, bgra[0] / 255.0f, bgra[3] / 255.0f};
  GrModelSetPartConstant(model, 0, id, v);
}

}  // namespace

// ---- Object ----------------------------------------------------------------------------

MapWater* MapWaterCreate() {
  auto* w = new MapWater;
  w->constIds[MAP_WATER_ABSORPTION] = GrMatConstGetId("waterAbsorption");
  w->constIds[MAP_WATER_FRESNEL] = GrMatConstGetId("waterFresnel");
  w->constIds[MAP_WATER_PATTERN] = GrMatConstGetId("waterPattern");
  w->constIds[MAP_WATER_SPECULAR] = GrMatConstGetId("waterSpecularColor");
  w->mapIds[MAP_WATER_BUMP_MAP] = GrMatConstGetId("waterBumpMap");
  w->mapIds[MAP_WATER_BASE_MAP] = GrMatConstGetId("waterBaseMap");
  w->mapIds[MAP_WATER_GLINT_MAP] = GrMatConstGetId("waterGlintMap");
  return w;
}

MapWater* MapWaterImport(uint32_t size, const void* data, const wchar* names) {
  std::vector<std::u16string> list;
  for (const wchar* n = names; n && *n; n += std::char_traits<wchar>::length(n) + 1) {
    if (list.size() == MAP_WATER_FRAMES) break;
    list.emplace_back(n);
  }
  if (!list.empty() && list.size() < MAP_WATER_FRAMES) {
    LogMsg(2, "Water chunk names %u pattern frames of %u", uint32_t(list.size()), MAP_WATER_FRAMES);
    return nullptr;
  }
  MapWater* w = MapWaterCreate();
  if (!data) {
    w->highRes = true;
  } else if (size >= 5 && MapGetU32(static_cast<const uint8_t*>(data)) == MAP_WATER_CHUNK_VERSION) {
    w->highRes = static_cast<const uint8_t*>(data)[4] != 0;
  }
  w->frameNames = std::move(list);
  return w;
}

void MapWaterDestroy(MapWater* water) {
  if (!water) return;
  DropAll(water);
  delete water;
}

void MapWaterSetFileA(MapWater* water, const wchar* name) {
  DropAll(water);
  water->baseName = name ? name : u"";
}

void MapWaterSetFileB(MapWater* water, const wchar* name) {
  DropAll(water);
  water->bumpName = name ? name : u"";
}

void MapWaterSetHighRes(MapWater* water, bool on) {
  DropAll(water);
  water->highRes = on;
}

// ---- Per frame ---------------------------------------------------------------------------

uint32_t MapWaterWantedMode(const MapWaterRecord& r) {
  if (r.params[6] > 0) return r.params[7] != 0 ? 4 : 3;
  return r.params[2] > 0 ? 2 : 1;
}

void MapWaterAnimateLevel(MapWater* w, float dt, const MapWaterRecord& r) {
  for (int i = 0; i < 3; ++i) w->phases[i] = Wrap(w->phases[i] + kTwoPi / kPeriods[i] * dt);
  w->level = 2 * r.params[0] *
                 (0.75f * std::sin(w->phases[0]) + 0.5f * std::sin(w->phases[1]) + 0.25f * std::sin(w->phases[2])) -
             r.level;
}

void MapWaterSetUp(MapWater* w, const MapWaterRecord& r) {
  const uint32_t wanted = MapWaterWantedMode(r);
  // A range that is no length keeps the disc's: it would rebuild everything every frame.
  const float range = std::isfinite(r.range) && r.range > 0 ? r.range : w->range;
  // Mode 0 for want of a target waits for the device to grow (below), not for the wanted mode.
  const bool waitingForTarget = w->disc && w->mode == 0 && !w->targetWidth;
  if ((wanted != w->mode && w->available[wanted] && !waitingForTarget) || range != w->range) {
    DropAll(w);
    w->range = range;
  }
  if (w->disc) {
    const uint32_t dw = GrDeviceGetOption(nullptr, kOptionWidth), dh = GrDeviceGetOption(nullptr, kOptionHeight);
    if (dw == w->deviceWidth && dh == w->deviceHeight) return;
    if (!MapWaterModeReflects(w->mode)) {
      // Left in mode 0 for want of a target: a usable size now gets the full set-up again.
      if (w->targetWidth || MapWaterTargetSize(dw, dh, w->highRes, ~0u).width == 0) return;
      DropAll(w);
    } else {
      Close(&w->target);
      Close(&w->disc);
      BuildTarget(w);
      if (!w->target || !BuildMaterials(w, w->mode)) {
        // The device shrank below any target: start again from the wanted mode.
        DropAll(w);
      } else {
        BuildDisc(w);
        return;
      }
    }
  }

  ClampedColorA(r, w->colorA);
  BuildColor(w);
  Build(&w->falloff, BuildFalloff());
  for (uint32_t f = 0; f < MAP_WATER_FRAMES; ++f)
    Build(&w->frames[f],
          w->frameNames.empty() ? GrBuildSolidTexture(kGrey) : GrTextureLoad(w->frameNames[f].c_str(), 0));
  Build(&w->base, w->baseName.empty() ? GrBuildSolidTexture(kBlack) : GrTextureLoad(w->baseName.c_str(), 0));
  Build(&w->bump, BuildBump(w->bumpName));
  BuildTarget(w);
  Build(&w->radial, BuildRadial());

  const uint32_t caps = GrDeviceGetOption(nullptr, kOptionCaps);
  if (!(caps & MAP_WATER_CAP_STAGES)) w->available[1] = w->available[2] = false;
  if (!(caps & MAP_WATER_CAP_STAGES) || (caps & MAP_WATER_CAP_BUMP) != MAP_WATER_CAP_BUMP)
    w->available[3] = w->available[4] = false;

  uint32_t mode = 0;
  // Without a target no reflecting mode can be built; they stay available
  // for a device that grows.
  for (uint32_t m = wanted; m >= 1 && w->target; --m) {
    if (!w->available[m]) continue;
    if (BuildMaterials(w, m) && GrDeviceValidateMaterial(nullptr, w->materials[0])) {
      mode = m;
      break;
    }
    DropMaterials(w);
    w->available[m] = false;
  }
  if (!mode) {
    const bool built = BuildMaterials(w, 0);
    EDASSERTMSG(built, "water base material");
  }
  w->mode = mode;
  ReleaseUnused(w);
  BuildDisc(w);
}

void MapWaterUpdate(MapWater* w, float dt, const Vec3& focus, const Vec3& sunDirection, const uint8_t sunColor[3],
                    const MapWaterRecord& r) {
  HGrModel disc = w->disc;
  if (!disc) return;
  GrModelSetPartColor(disc, 0, Argb(r.colorB));
  w->shown = r.colorA[3] != 0 || r.colorB[3] != 0;
  if (!w->shown) return;
  const float* p = r.params;  // p[0] is parameter 1

  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, {0, 0, w->level});
  GrModelSetTransform(disc, 0);
  GrTransPop(GR_STACK_OBJECT, 1);

  GrTransPush(GR_STACK_TEXCOORD);
  const float step = p[5] * dt * 0.01f;
  w->patternScroll.x += r.windX * step, w->patternScroll.y += r.windY * step;
  ScrollStage(disc, MAP_WATER_STAGE_PATTERN, p[4] * 0.00025f, w->patternScroll);

  const uint32_t mode = w->mode;
  const Vec2 s = GrTransProjectionScale();
  // A projection without a usable field of view leaves the screen mappings at the identity.
  const bool mapped = s.x > 0 && s.y > 0 && std::isfinite(s.x) && std::isfinite(s.y);
  if (MapWaterModeReflects(mode)) {
    // A camera-space position lands on its screen place in the target.
    GrTransIdentity(GR_STACK_TEXCOORD);
    if (mapped) GrTransMapRect(GR_STACK_TEXCOORD, {-s.x, -s.y, s.x, s.y}, {0, 0, 1, 1}, {0, 0}, {1, 1}, 1);
    SetStage(disc, MAP_WATER_STAGE_REFLECTION);
  }
  if (mode == 4) {
    // The sun's mirror image below the surface, on the same screen mapping.
    Vec3 sun{focus.x - w->range * sunDirection.x, focus.y - w->range * sunDirection.y,
             focus.z - w->range * sunDirection.z};
    sun.z = 2 * w->level - sun.z;
    GrTransTransformPoints(GR_STACK_VIEW, 0, 1, &sun);
    Vec2 q{-10, -10};  // behind the camera: off the screen
    if (sun.z > 1e-6f && mapped)
      q = {(sun.x / sun.z + s.x) / (2 * s.x), (sun.y / sun.z + s.y) / (2 * s.y)};
    const float k = 2 * p[8];
    const float cu = 0.5f + k * (0.5f - q.x), cv = 0.5f + k * (0.5f - q.y);
    GrTransIdentity(GR_STACK_TEXCOORD);
    if (mapped)
      GrTransMapRect(GR_STACK_TEXCOORD, {-s.x, -s.y, s.x, s.y}, {cu - k / 2, cv - k / 2, cu + k / 2, cv + k / 2},
                     {0, 0}, {1, 1}, 1);
    SetStage(disc, MAP_WATER_STAGE_GLINT);
    if (w->programs) {
      // The same placement on the screen place (0 to 1) the glint program makes.
      const float glint[4] = {k, k, cu - k / 2, cv - k / 2};
      GrModelSetPartConstant(disc, 0, w->mapIds[MAP_WATER_GLINT_MAP], glint);
    }
  }
  if ((mode == 3 || mode == 4) && !w->programs) {
    // The falloff at u = parameter 7 x (1 - cos) of the view angle to the
    // surface: the reflected eye vector's part along the water's up (0, 0, -1)
    // in view space is the cosine. Its alpha dims the reflection where the
    // view is steep; a grazing view keeps it.
    const GrMatrix& view = *GrTransGetTop(GR_STACK_VIEW);
    const float f = p[6];
    const float row0[4] = {f * view.m[0][2], f * view.m[1][2], f * view.m[2][2], f};
    const float row1[4] = {0, 0, 0, 0.5f}, row2[4] = {0, 0, 0, 0};
    GrTransIdentity(GR_STACK_TEXCOORD);
    GrTransMultiply(GR_STACK_TEXCOORD, row0, row1, row2);
    SetStage(disc, MAP_WATER_STAGE_FALLOFF);
  }
  if (mode >= 2 && mode <= 4) {
    // The bump stage's matrix: without it the bump map would move nothing.
    GrTransPush(GR_STACK_BUMP);
    GrTransIdentity(GR_STACK_BUMP);
    GrTransScale(GR_STACK_BUMP, {kBumpStrength, kBumpStrength, 1});
    GrModelSetBumpMatrix(disc, MAP_WATER_STAGE_DETAIL);
    GrTransPop(GR_STACK_BUMP, 1);
    const float against = p[3] * dt * 0.02f;
    w->detailScroll.x -= r.windX * against, w->detailScroll.y -= r.windY * against;
    ScrollStage(disc, MAP_WATER_STAGE_DETAIL, p[1] * 0.0005f, w->detailScroll);
    if (w->programs) SetMapConstant(disc, w->mapIds[MAP_WATER_BUMP_MAP]);
    ScrollStage(disc, MAP_WATER_STAGE_BASE, p[2] * 0.04f, {0, 0});
    if (w->programs) SetMapConstant(disc, w->mapIds[MAP_WATER_BASE_MAP]);
  } else if (mode == 1) {
    ScrollStage(disc, MAP_WATER_STAGE_DETAIL, p[1] * 0.001f, {0, 0});
  }
  GrTransPop(GR_STACK_TEXCOORD, 1);

  uint8_t a[4];
  ClampedColorA(r, a);
  if (std::memcmp(a, w->colorA, 4) != 0) {
    std::memcpy(w->colorA, a, 4);
    if (mode == 1 || mode == 2) {
      // The materials hold the colour texture: both are made again.
      Close(&w->color);
      BuildColor(w);
      const bool built = BuildMaterials(w, mode);
      EDASSERTMSG(built, "water materials rebuilt");
      GrModelSetPartMaterial(disc, 0, w->materials[mode == 1 ? w->frame : 0]);
    }
  }

  if (mode == 3 || mode == 4) {
    SetColorConstant(disc, w->constIds[MAP_WATER_ABSORPTION], a);
    SetColorConstant(disc, w->constIds[MAP_WATER_PATTERN], r.colorB);
    const float fresnel[4] = {p[6], p[6], p[6], p[6]};
    GrModelSetPartConstant(disc, 0, w->constIds[MAP_WATER_FRESNEL], fresnel);
    if (mode == 4) {
      const float specular[4] = {sunColor[0] * p[7] / 255.0f, sunColor[1] * p[7] / 255.0f,
                                 sunColor[2] * p[7] / 255.0f, 1.0f};
      GrModelSetPartConstant(disc, 0, w->constIds[MAP_WATER_SPECULAR], specular);
    }
  }

  if (mode == 1 && p[1] != 0) {
    w->frameClock = std::fmod(w->frameClock + dt * kFramesPerSecond, float(MAP_WATER_FRAMES));
    if (!(w->frameClock >= 0 && w->frameClock < float(MAP_WATER_FRAMES))) w->frameClock = 0;
    const uint32_t frame = std::min(uint32_t(w->frameClock), MAP_WATER_FRAMES - 1);
    if (frame != w->frame) {
      EDASSERTMSG(w->materials[frame], "water frame material missing");
      w->frame = frame;
      GrModelSetPartMaterial(disc, 0, w->materials[frame]);
    }
  }
}

bool MapWaterUpdateDraw(MapWater* water, const Vec3& focus, float dt, const Vec3& sunDirection,
                        const uint8_t sunColor[3], const MapWaterRecord& record, bool* reflect) {
  bool answer = false;
  MapWaterAnimateLevel(water, dt, record);
  if (GrDeviceExists()) {
    MapWaterSetUp(water, record);
    MapWaterUpdate(water, dt, focus, sunDirection, sunColor, record);
    answer = MapWaterModeReflects(water->mode) && water->target && record.colorA[3] != 0 && record.colorB[3] != 255;
  }
  if (reflect) *reflect = answer;
  return answer;
}

// ---- Drawing ----------------------------------------------------------------------------

void MapWaterDraw(const MapWater* water, Array<HandleRec*>* list) {
  if (water && water->shown && water->disc) list->Add(water->disc);
}

bool MapWaterReflectionView(const MapWater* water, const float screen[4], float viewport[4]) {
  if (!water || !water->targetWidth || !water->targetHeight) return false;
  const float size[2] = {float(water->targetWidth), float(water->targetHeight)};
  // The screen's lowest place reads the target's top row (the mirrored view
  // keeps the up it was given): the part is the rectangle turned over.
  const float part[4] = {screen[0], -screen[3], screen[2], -screen[1]};
  for (int k = 0; k < 2; ++k) {
    // A look-up is bent by at most the bump strength in texture units: twice that on the screen's -1..1.
    const float lo = std::clamp((part[k] - 2 * kBumpStrength + 1) / 2, 0.0f, 1.0f);
    const float hi = std::clamp((part[k + 2] + 2 * kBumpStrength + 1) / 2, 0.0f, 1.0f);
    if (!(lo <= hi)) return false;
    viewport[k] = std::floor(lo * size[k]) / size[k];
    viewport[k + 2] = std::ceil(hi * size[k]) / size[k];
  }
  return viewport[0] > 0 || viewport[1] > 0 || viewport[2] < 1 || viewport[3] < 1;
}

void MapWaterDrawReflection(const MapWater* water, uint32_t count, const HGrModel* models, const float* viewport) {
  if (!water || !water->target) return;
  GrDeviceSetRenderTarget(nullptr, water->target, 1);
  if (viewport) GrDeviceSetViewport(nullptr, viewport[0], viewport[1], viewport[2], viewport[3]);
  const uint32_t black = 0;
  // Depth too: the target shares the frame's depth buffer, which still holds
  // the last scene, and the sky and clouds (drawn at the far plane) would fail
  // against it wherever the water reads.
  GrDeviceClear(nullptr, 3, &black);
  // Only what lies above the surface is mirrored.
  const float plane[4] = {0, 0, -1, water->level + 1};
  GrDeviceSetPlanes(nullptr, 1, plane);
  if (count) GrDeviceRenderModels(nullptr, count, models, 0);
  GrDeviceSetPlanes(nullptr, 0, nullptr);
  if (viewport) GrDeviceSetViewport(nullptr, 0, 0, 1, 1);
  GrDeviceSetRenderTarget(nullptr, nullptr, 1);
}

float MapGetWaterLevel() {
  const MapState* map = MapGetCurrent();
  return map && map->water ? map->water->level : 0.0f;
}

// ---- The map chunk table's row ------------------------------------------------------------

namespace {

void WaterCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->water, "map water made twice");
  // A map without a water chunk reads as a chunk without data: high resolution on.
  map->water = MapWaterImport(0, nullptr, nullptr);
}

bool WaterImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar* names,
                 MsProgress*, MapState* map) {
  EDASSERTMSG(!map->water, "map water made twice");
  map->water = MapWaterImport(size, data, names);
  return map->water != nullptr;
}

void WaterDestroy(MapDataForm, MapState* map) {
  MapWaterDestroy(map->water);
  map->water = nullptr;
}

[[maybe_unused]] const bool s_row = [] {
  MapChunkTypeRegister(MAP_CHUNK_WATER, WaterCreate, WaterImport, WaterDestroy, nullptr);
  return true;
}();

}  // namespace
