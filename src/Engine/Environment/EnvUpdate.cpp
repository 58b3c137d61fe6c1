// The environment each frame: the blend at the focus point drives the screen
// tint, the device fog, the models' wind, the cloud layers, the lights, the
// sky and the water; the queries read the blend of the last update.
#include "Base/rtl/AssertApi.h"
#include "Engine/Environment/EnvInternal.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Map/MapWaterApi.h"
#include "Engine/Model/MdlDrawApi.h"

#include <bit>
#include <cmath>

namespace {
// Samples the blend at the focus point, passes it on, and keeps it in env->current, which is both
// the old side of the next update's comparisons and the source for many of the queries. Fog, fade
// range, wind and water textures are sent again only when something they depend on has changed,
// while the tint, clouds, lights and sky run on every update. The wind step has to come before the
// clouds and the water, which read the env->windDirection it writes. The range factor and the wind
// clock are single values shared by every EnvState.
float s_rangeFactor = 1.0f;
float s_windClock = 0;

constexpr float kMinRangeFactor = 0.1f;
constexpr float kScaledRange = 0.00125f;

bool SameBytes(const uint8_t* a, const uint8_t* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// These are the four settings EnvWindVector reads; another one used there must be compared here
// too, or a steady wind would not be sent again when it changes.
bool WindChanged(const EnvSettings& a, const EnvSettings& b) {
  return a.windAzimuth != b.windAzimuth || a.windElevation != b.windElevation || a.windGust != b.windGust ||
         a.windSpeed != b.windSpeed;
}

// Byte 0 lands in the low bits and the top byte stays 0: {0x10, 0x20, 0x30} gives 0x00302010.
uint32_t Bgr(const uint8_t* c) { return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16; }

// The three floats travel as raw bit patterns, so 1.0f is stored as 0x3F800000 and a reader must
// cast the bits back.
void ShadowInfo(const EnvSettings& s, uint32_t out[5]) {
  out[0] = Bgr(s.ambientColor);
  out[1] = std::bit_cast<uint32_t>(s.ambientIntensity);
  out[2] = Bgr(s.sunColor);
  out[3] = std::bit_cast<uint32_t>(s.sunIntensity);
  out[4] = std::bit_cast<uint32_t>(s.sunAngle);
}
}  // namespace

// Environments take the factor over in their next EnvUpdate, which sends the fog again because of
// it; until then EnvGetDrawRange answers with the old one.
void EnvSetRangeFactor(float factor) { s_rangeFactor = factor < kMinRangeFactor ? kMinRangeFactor : factor; }
float EnvGetRangeFactor() { return s_rangeFactor; }
float EnvWindClock() { return s_windClock; }
void EnvSetWindClock(float clock) { s_windClock = clock; }

// Leans the steady direction toward a horizontal unit vector that swings with the clock, then
// rescales to the wind speed. With azimuth and elevation 0, a gust of 0.5 and a swing of (0, 1),
// the mix (0.5, 0.5, 0) becomes (0.707, 0.707, 0) times the speed.
Vec3 EnvWindVector(const EnvSettings& s, float clock, Vec3* direction) {
  const float s1 = std::sin(clock * 2.223f), s2 = std::sin(clock * 3.223f + 0.1243123f);
  float gust[2] = {0, 0};
  float lengthSq = s1 * s1 + s2 * s2;
  // Both sines at 0 give no gust direction: the gust then pulls toward none.
  if (lengthSq > 0) {
    MathFastRsqrt(&lengthSq);
    gust[0] = s1 * lengthSq, gust[1] = s2 * lengthSq;
  }
  const float a = s.windAzimuth, e = s.windElevation;
  const Vec3 d{std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
  // Stored before the gust is mixed in, so the clouds and the water follow the steady heading and
  // do not sway.
  if (direction) *direction = d;
  Vec3 v{d.x + (gust[0] - d.x) * s.windGust, d.y + (gust[1] - d.y) * s.windGust, d.z + (0 - d.z) * s.windGust};
  float length = v.x * v.x + v.y * v.y + v.z * v.z;
  // A gust of 0.5 straight against the wind cancels it exactly; there is then no direction to
  // normalise.
  if (length == 0) return {0, 0, 0};
  MathFastRsqrt(&length);
  const float k = length * s.windSpeed;
  return {v.x * k, v.y * k, v.z * k};
}

void EnvSunLightColor(const EnvSettings& s, uint8_t out[3]) {
  for (int i = 0; i < 3; ++i) {
    const float x = float(s.sunColor[i]) * s.sunIntensity;
    // Blended intensities stay below 1 (data bytes / 256), so a byte never rounds past 255.
    EDASSERTMSG(x < 255.5f, "EnvApi: sun light colour out of range");
    out[i] = uint8_t(std::nearbyint(x));
  }
}

void EnvWaterRecord(const EnvSettings& s, const Vec3& wind, MapWaterRecord* r) {
  r->level = s.water[0];
  r->range = ENV_DOME_RADIUS;
  // water[0] is the level, so the parameters start one place further on: params[0] is water[1] and
  // params[8] is water[9].
  for (int i = 0; i < 9; ++i) r->params[i] = s.water[i + 1];
  float lengthSq = wind.x * wind.x + wind.y * wind.y;
  // A wind straight up or down has no horizontal direction.
  if (lengthSq > 0) {
    MathFastRsqrt(&lengthSq);
    r->windX = wind.x * lengthSq, r->windY = wind.y * lengthSq;
  } else {
    r->windX = r->windY = 0;
  }
  for (int i = 0; i < 4; ++i) r->colorA[i] = s.waterColorA[i], r->colorB[i] = s.waterColorB[i];
}

bool EnvUpdate(EnvState* env, MapWater* water, float dt, const Vec3& focus, const Vec3& view) {
  EnvFireworksHooks& fireworks = EnvFireworksHookTable();
  // Runs before the blend is taken, so the hook still finds the previous update's settings in
  // env->current.
  if (env->fireworks && fireworks.advance) fireworks.advance(env, dt, focus, view);

  const EnvBlend blend = EnvBlendAt(env, focus.x, focus.y);
  const EnvSettings& n = blend.settings;
  // A reference, not a copy: it shows the old settings only until env->current is assigned at the
  // end, so every comparison has to come before that.
  const EnvSettings& c = env->current;

  // The bases go in before PostProcUpdate, which mixes them into this frame's outputs; set
  // afterwards, they would show a frame late.
  PostProcSetBaseLevel(0, n.tintBase);
  PostProcSetTint(n.tintColor, n.tintAmount, n.tintSaturation);
  PostProcUpdate(dt);

  const float factor = s_rangeFactor;
  if (factor != env->rangeFactor || !SameBytes(n.fogColor, c.fogColor, 3) || n.fogStart != c.fogStart ||
      n.fogEnd != c.fogEnd)
    EnvSendFog(n, factor);
  if (n.range2Start != c.range2Start || n.range2End != c.range2End) EnvSendFadeRange(n);

  // A gusting wind changes with the clock and is sent every frame, a steady one only when its
  // settings change. The clock stands still in between, so a later gust carries on from the same
  // phase.
  if (n.windGust > 0 || WindChanged(n, c)) {
    s_windClock += dt;
    const Vec3 v = EnvWindVector(n, s_windClock, &env->windDirection);
    const float wind[3] = {v.x, v.y, v.z};
    ModelSetWind(wind);
  }

  EnvCloudsAdvance(env, dt, env->windDirection);
  // Comes before the water, which is given the sun direction held in env->light.
  EnvLightUpdate(&env->light, EnvLightsOf(c), EnvLightsOf(n), view);
  EnvSkyAdvance(env, dt, n);

  bool reflect = false;
  if (water) {
    if (n.waterTextureA != c.waterTextureA) MapWaterSetFileA(water, n.waterTextureA ? n.waterTextureA : u"");
    if (n.waterTextureB != c.waterTextureB) MapWaterSetFileB(water, n.waterTextureB ? n.waterTextureB : u"");
    uint8_t sun[3];
    EnvSunLightColor(n, sun);
    MapWaterRecord record;
    EnvWaterRecord(n, env->windDirection, &record);
    MapWaterUpdateDraw(water, focus, dt, env->light.sunDirection, sun, record, &reflect);
  }
  env->reflection = reflect ? 1 : 0;
  env->current = n;
  env->rangeFactor = factor;
  return reflect;
}

void EnvDraw(EnvState* env, const Vec3& camera, Array<HandleRec*>* list) {
  EnvCloudsDraw(env, camera, list);
  EnvSkyDraw(env, list);
  EnvFireworksHooks& fireworks = EnvFireworksHookTable();
  if (env->fireworks && fireworks.draw) fireworks.draw(env, list);
}

// ---- Queries ------------------------------------------------------------------------------

void EnvGetShadowInfo(const EnvState* env, uint32_t out[5]) { ShadowInfo(env->current, out); }
void EnvGetShadowInfoAlt(const EnvState* env, uint32_t out[5]) { ShadowInfo(env->defaults.s, out); }
Vec3 EnvGetSunDirection(const EnvState* env) { return env->light.sunDirection; }

void EnvSelectLight(EnvState* env, uint32_t kind) {
  switch (kind) {
    case 0:
      GrLightZoneResetCurrent();
      return;
    case 1:
      GrLightZoneSetCurrent(env->light.zoneA);
      return;
    case 2:
      GrLightZoneSetCurrent(env->light.zoneB);
      return;
    default:
      EDASSERTMSG(false, "EnvLight");
  }
}

float EnvGetWaterLevel(const EnvState* env) { return env->current.water[0]; }

float EnvGetDrawRange(const EnvState* env) {
  const float r = env->rangeFactor, e = env->current.fogEnd;
  return r > 1 ? e * (r + 0.5f) : e * r;
}

void EnvGetFogColor(const EnvState* env, uint8_t out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = env->current.fogColor[i];
}

uint32_t EnvReflectionFlags(const EnvState* env) { return env->current.waterFlags; }
uint32_t EnvGetWaterKind(const EnvState* env) { return env->current.waterKind; }
uint32_t EnvReflectionEnabled(const EnvState* env) { return env->reflection; }
float EnvGetScaledRange(const EnvState* env) { return env->current.windSpeed * kScaledRange; }
