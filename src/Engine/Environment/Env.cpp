// The environment object: the built-in defaults, creation and set-up
// (regions numbered and placed in the partition, the light set made), and
// destruction.
#include "Engine/Environment/EnvApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Environment/EnvInternal.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Map/MapWaterApi.h"

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"
namespace {
// Where the link sits inside an EnvRegion; the partition is given this offset to work with regions
// through their embedded links.
const uint32_t kLinkOffset = static_cast<uint32_t>(offsetof(EnvRegion, link));
}  // namespace

// Fields not set here keep the zeros and nulls of their member initialisers, so the record holds
// no interned names to release.
EnvSettings EnvSettingsDefault() {
  EnvSettings s;
  s.groups = 0xFFFFFFFFu;
  s.cloudOpacity = 1.0f;
  s.cloudAltitude = 1600.0f;
  s.cloudScale = 4.0f;
  s.cloudScroll = 0.5f;
  s.tintSaturation = 1.0f;
  s.tintColor[0] = s.tintColor[1] = s.tintColor[2] = 255;
  s.fogColor[0] = 128, s.fogColor[1] = 128, s.fogColor[2] = 96;
  s.fogStart = 5000.0f;
  s.fogEnd = 15000.0f;
  // Stored negative: EnvSendFadeRange flips the sign, so the device gets 1000 for both ends.
  s.range2Start = -1000.0f;
  s.range2End = -1000.0f;
  s.ambientColor[0] = 255, s.ambientColor[1] = 200, s.ambientColor[2] = 200;
  s.ambientIntensity = 0.7f;
  s.sunColor[0] = 128, s.sunColor[1] = 255, s.sunColor[2] = 255;
  s.sunIntensity = 0.8f;
  s.sunAngle = 0.7853982f;
  s.skyA = 1.0f;
  s.waterKind = 1;
  s.waterFlags = 7;
  // Entry 0, the water level, and entry 8 stay 0.
  for (int i = 1; i <= 6; ++i) s.water[i] = 1.0f;
  s.water[7] = 0.5f;
  s.water[9] = 0.5f;
  const uint8_t a[4] = {208, 176, 128, 192}, b[4] = {128, 128, 128, 96};
  for (int i = 0; i < 4; ++i) s.waterColorA[i] = a[i], s.waterColorB[i] = b[i];
  return s;
}

EnvLightsRecord EnvLightsOf(const EnvSettings& s) {
  EnvLightsRecord r;
  for (int i = 0; i < 3; ++i) r.ambientColor[i] = s.ambientColor[i], r.sunColor[i] = s.sunColor[i];
  r.ambientIntensity = s.ambientIntensity;
  r.sunIntensity = s.sunIntensity;
  r.sunAngle = s.sunAngle;
  return r;
}

EnvState::EnvState() {
  defaults.s = EnvSettingsDefault();
  current = defaults.s;
  // Must be set before EnvSetUp places the first region in the partition.
  partition.linkOffset = kLinkOffset;
  tags.reserve(16);
}

EnvState::~EnvState() = default;

EnvFireworksHooks& EnvFireworksHookTable() {
  // Built on the first call, so code that fills the hooks during static initialisation still finds
  // a constructed table.
  static EnvFireworksHooks hooks;
  return hooks;
}

void EnvSendFog(const EnvSettings& s, float rangeFactor) {
  if (!GrDeviceExists()) return;
  // Packs the blue, green, red bytes as opaque ARGB: the defaults 128, 128, 96 give 0xFF608080.
  // The range factor below scales only the far end, so 0.5 turns 15000 into 7500 and leaves the
  // start alone.
  const uint32_t argb = 0xFF000000u | uint32_t(s.fogColor[2]) << 16 | uint32_t(s.fogColor[1]) << 8 | s.fogColor[0];
  GrDeviceSetFog(nullptr, &argb, s.fogStart, s.fogEnd * rangeFactor);
}

void EnvSendFadeRange(const EnvSettings& s) {
  if (GrDeviceExists()) GrDeviceSetFadeRange(nullptr, -s.range2Start, -s.range2End);
}

bool EnvSetUp(EnvState* env, const MapRect& area, const TrnTerrain* terrain, MapWater* water) {
  const float bounds[4] = {area.x0, area.y0, area.x1, area.y1};
  uint32_t columns = 0, rows = 0;
  PartitionCounts(bounds, ENV_PARTITION_FACTOR, &columns, &rows);
  // Tested before anything is written, so a refusal leaves the environment as it was.
  if (columns > PARTITION_MAX_CELLS || rows > PARTITION_MAX_CELLS) {
    LogMsg(2, "Environment: the map area needs %u x %u region cells, more than %u an axis", columns, rows,
           PARTITION_MAX_CELLS);
    return false;
  }
  env->current = env->defaults.s;
  env->reflection = 0;
  env->rangeFactor = EnvGetRangeFactor();
  env->windDirection = {1, 0, 0};
  // An existing light set is kept, so a repeated set-up does not create a second one over it.
  if (!env->light.sun) EnvLightCreate(&env->light, EnvLightsOf(env->defaults.s), area);
  env->sky.radius = ENV_DOME_RADIUS;
  env->clouds.mapRect[0] = area.x0, env->clouds.mapRect[1] = area.y0;
  env->clouds.mapRect[2] = area.x1, env->clouds.mapRect[3] = area.y1;
  PartitionInit(&env->partition, bounds, ENV_PARTITION_FACTOR);
  for (uint32_t i = 0; i < env->regions.Count(); ++i) {
    EnvRegion* r = env->regions[i];
    // The region stores its outer radius squared, and the partition wants the plain length: 10000
    // becomes about 100. The root is taken in place, on a copy.
    float radius = r->s.outerSq;
    MathFastSqrt(&radius);
    PartitionUpdateRadius(&env->partition, r, r->s.centreX, r->s.centreY, radius);
    // The index equals the region's position in the array, so reordering the array would require
    // renumbering.
    r->index = int32_t(i);
  }
  // The alpha textures are made once the regions are numbered: every record's altitude takes part.
  if (terrain) EnvCloudsBuildAlpha(env, terrain);
  if (water && env->defaults.s.waterTextureA) MapWaterSetFileA(water, env->defaults.s.waterTextureA);
  if (water && env->defaults.s.waterTextureB) MapWaterSetFileB(water, env->defaults.s.waterTextureB);
  // Uses the range factor fetched above, so it must follow that assignment.
  EnvSendFog(env->defaults.s, env->rangeFactor);
  EnvSendFadeRange(env->defaults.s);
  return true;
}

EnvState* EnvCreateDefault(const MapRect& area) {
  auto* env = new EnvState();
  if (!EnvSetUp(env, area)) {
    // EnvFree rather than EnvDestroy: the device fog and post-processing settings are left
    // untouched when creation fails.
    EnvFree(env);
    return nullptr;
  }
  return env;
}

void EnvFree(EnvState* env) {
  // Goes first because stopping restores the default settings, whose names are released further
  // down. The environment must not be null here; EnvDestroy filters that out.
  if (env->fireworks && EnvFireworksHookTable().stop) EnvFireworksHookTable().stop(env);
  // The list owns the tags; the map by number holds the same pointers and is only cleared.
  for (EnvTag* tag : env->tagList) delete tag;
  env->tagList.FreeStorage();
  env->tags.clear();
  // The links live inside the regions, so the partition lets go of them before the regions are
  // deleted.
  if (env->partition.initialised) PartitionClear(&env->partition);
  EnvSettingsRelease(&env->defaults.s);
  for (EnvRegion* r : env->regions) {
    // Names are counted, so each region gives its own back before its record disappears.
    EnvSettingsRelease(&r->s);
    delete r;
  }
  env->regions.FreeStorage();
  EnvSkyDestroy(&env->sky);
  EnvLightDestroy(&env->light);
  EnvCloudsDestroy(&env->clouds);
  delete env;
}

void EnvDestroy(EnvState* env) {
  if (!env) return;
  EnvFree(env);
  // The fog belongs to the device and outlives the environment, so it is zeroed explicitly.
  // Without a device only the post-processing reset remains.
  if (GrDeviceExists()) {
    const uint32_t off = 0;
    GrDeviceSetFog(nullptr, &off, 0, 0);
    GrDeviceSetFadeRange(nullptr, 0, 0);
  }
  PostProcResetSettings();
}
