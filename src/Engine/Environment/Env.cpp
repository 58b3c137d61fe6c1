// The environment object: the built-in defaults, creation and set-up
// (regions numbered and placed in the partition, the light set made), and
// destruction.
#include "Engine/Environment/EnvApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"
namespace {
const uint32_t kLinkOffset = static_cast<uint32_t>(offsetof(EnvRegion, link));
}  // namespace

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
  partition.linkOffset = kLinkOffset;
  tags.reserve(16);
}

EnvState::~EnvState() = default;

bool EnvSetUp(EnvState* env, const MapRect& area) {
  const float bounds[4] = {area.x0, area.y0, area.x1, area.y1};
  uint32_t columns = 0, rows = 0;
  PartitionCounts(bounds, ENV_PARTITION_FACTOR, &columns, &rows);
  if (columns > PARTITION_MAX_CELLS || rows > PARTITION_MAX_CELLS) {
    LogMsg(2, "Environment: the map area needs %u x %u region cells, more than %u an axis", columns, rows,
           PARTITION_MAX_CELLS);
    return false;
  }
  env->current = env->defaults.s;
  env->reflection = 0;
  env->windDirection = {1, 0, 0};
  if (!env->light.sun) EnvLightCreate(&env->light, EnvLightsOf(env->defaults.s), area);
  PartitionInit(&env->partition, bounds, ENV_PARTITION_FACTOR);
  for (uint32_t i = 0; i < env->regions.Count(); ++i) {
    EnvRegion* r = env->regions[i];
    float radius = r->s.outerSq;
    MathFastSqrt(&radius);
    PartitionUpdateRadius(&env->partition, r, r->s.centreX, r->s.centreY, radius);
    r->index = int32_t(i);
  }
  return true;
}

EnvState* EnvCreateDefault(const MapRect& area) {
  auto* env = new EnvState();
  if (!EnvSetUp(env, area)) {
    EnvDestroy(env);
    return nullptr;
  }
  return env;
}

void EnvDestroy(EnvState* env) {
  if (!env) return;
  for (EnvTag* tag : env->tagList) delete tag;
  env->tagList.FreeStorage();
  env->tags.clear();
  if (env->partition.initialised) PartitionClear(&env->partition);
  EnvSettingsRelease(&env->defaults.s);
  for (EnvRegion* r : env->regions) {
    EnvSettingsRelease(&r->s);
    delete r;
  }
  env->regions.FreeStorage();
  EnvLightDestroy(&env->light);
  delete env;
}
