// Regions at a point: their weights, the blend of their settings with the
// defaults, the fades that switch a tagged region's settings at once, and the
// light set the blended lights drive.
#include "Engine/Environment/EnvApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"

#include <algorithm>
#include <cmath>

namespace {
// Works out which environment settings hold at a point and drives the lights from such settings.
// EnvBlendAt collects candidate regions from the partition, weighs each with EnvRegionWeight, sums
// the numeric groups in one Acc per group and lets the defaults fill whatever weight is left below
// 1. Clouds, textures and the water kind cannot be averaged, so they come whole from the strongest
// region, while the cloud and sky key lists in the state record who contributed how much. EnvFade
// rewrites stored settings, which later blends then read. The light functions create the lights
// once, then send changes by comparing an old and a new record.
constexpr float kQueryEdge = 16.0f;
constexpr float kFillShare = 0.35f;
constexpr float kFillTurn = 1.0471976f;  // 60 degrees
constexpr uint32_t kLightAreaFactor = 32;

// The blended groups: a weight and weighted sums of the group's values,
// and whether every settings record added gave a value the same, which is
// then the blend's exactly (weighted sums of equal values drift by a
// rounding step, and a sun or fog rebuilt for that is work for nothing).
struct Acc {
  float weight = 0;
  float v[12] = {};
  float first[12] = {};
  bool mixed[12] = {};
  bool any = false;
  // The first call fills `first`; later calls only mark a value mixed when it differs from that.
  // `any` is set after the loop so that the whole first record is stored.
  void Add(const float* values, int n, float w) {
    for (int i = 0; i < n; ++i) {
      v[i] += w * values[i];
      if (!any) first[i] = values[i];
      else if (values[i] != first[i]) mixed[i] = true;
    }
    any = true;
    weight += w;
  }
  // Two records with 10 at weight 0.25 and 20 at weight 0.75 give 17.5 / 1 = 17.5. An unmixed
  // value skips the division, which also covers a total weight of 0.
  float Blended(int i) const { return mixed[i] ? v[i] / weight : first[i]; }
};
constexpr int kTint = 0, kFog = 1, kLights = 2, kSky = 3, kWater = 4, kAccs = 6;  // 5: wind
constexpr uint32_t kAccBits[kAccs] = {ENV_GROUP_TINT, ENV_GROUP_FOG,   ENV_GROUP_LIGHTS,
                                      ENV_GROUP_SKY,  ENV_GROUP_WATER, ENV_GROUP_WIND};

// The group's values as floats, in a fixed order; `Put` writes them back.
int Get(int g, const EnvSettings& s, float* v) {
  // Returns how many floats were written, at most 9 (water), which fits the arrays of 12. The
  // order here must match Put, or values land in the wrong fields.
  int n = 0;
  auto bytes = [&](const uint8_t* b, int k) {
    for (int i = 0; i < k; ++i) v[n++] = b[i];
  };
  switch (g) {
    case kTint:
      v[n++] = s.tintBase, v[n++] = s.tintSaturation, v[n++] = s.tintAmount;
      bytes(s.tintColor, 3);
      break;
    case kFog:
      bytes(s.fogColor, 3);
      v[n++] = s.fogStart, v[n++] = s.fogEnd, v[n++] = s.range2Start, v[n++] = s.range2End;
      break;
    case kLights:
      bytes(s.ambientColor, 3);
      v[n++] = s.ambientIntensity;
      bytes(s.sunColor, 3);
      v[n++] = s.sunIntensity;
      break;
    case kSky:
      v[n++] = s.skyA, v[n++] = s.hazeOffset, v[n++] = s.hazeWidth;
      v[n++] = s.scroll1, v[n++] = s.scroll2, v[n++] = s.sunSize;
      break;
    case kWater:
      // water[0] is left out of the sums: EnvBlendAt takes it from the strongest water region
      // together with the water kind.
      for (int i = 1; i < 10; ++i) v[n++] = s.water[i];
      break;
    default:
      v[n++] = s.windAzimuth, v[n++] = s.windElevation, v[n++] = s.windGust, v[n++] = s.windSpeed;
      break;
  }
  return n;
}

uint8_t Byte(float x) {
  const float r = std::nearbyint(x);
  // 255.5 would round to 256, which does not fit a byte.
  EDASSERTMSG(x < 255.5f, "EnvApi: blended colour byte out of range");
  return uint8_t(r);
}

void Put(int g, const float* v, EnvSettings* s) {
  int n = 0;
  auto bytes = [&](uint8_t* b, int k) {
    for (int i = 0; i < k; ++i) b[i] = Byte(v[n++]);
  };
  switch (g) {
    case kTint:
      s->tintBase = v[n++], s->tintSaturation = v[n++], s->tintAmount = v[n++];
      bytes(s->tintColor, 3);
      break;
    case kFog:
      bytes(s->fogColor, 3);
      s->fogStart = v[n++], s->fogEnd = v[n++], s->range2Start = v[n++], s->range2End = v[n++];
      break;
    case kLights:
      bytes(s->ambientColor, 3);
      s->ambientIntensity = v[n++];
      bytes(s->sunColor, 3);
      s->sunIntensity = v[n++];
      break;
    case kSky:
      s->skyA = v[n++], s->hazeOffset = v[n++], s->hazeWidth = v[n++];
      s->scroll1 = v[n++], s->scroll2 = v[n++], s->sunSize = v[n++];
      break;
    case kWater:
      for (int i = 1; i < 10; ++i) s->water[i] = v[n++];
      break;
    default:
      s->windAzimuth = v[n++], s->windElevation = v[n++], s->windGust = v[n++], s->windSpeed = v[n++];
      break;
  }
}

// Water colours are bytes too but four each: kept apart from the float sums.
struct WaterColours {
  float a[4] = {}, b[4] = {};
};

// One list serves every blend, so its contents last only until the next EnvBlendAt clears it.
Array<void*>& Collected() {
  static Array<void*> list(64);
  return list;
}

// The first byte goes lowest and the top byte stays 0: {10, 20, 30} gives 0x001E140A.
uint32_t Packed(const uint8_t* bgr) { return uint32_t(bgr[0]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16; }
constexpr uint32_t kEnvRegionWhite = 0x00FFFFFF;

bool SameColour(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
}  // namespace

// Returns false outside the region and leaves *weight untouched. A circle fades linearly in
// squared distance: with innerSq 100 and outerSq 400, a point at d2 250 weighs 150 / 300 = 0.5. An
// outline fades from its edges inwards instead, where innerSq is the squared depth at which full
// weight is reached: 25 / 100 = 0.25 at 5 units from the nearest edge.
bool EnvRegionWeight(float x, float y, const EnvRegion& r, float* weight) {
  if (r.outline.IsEmpty()) {
    const float dx = x - r.s.centreX, dy = y - r.s.centreY;
    const float d2 = dx * dx + dy * dy;
    if (d2 > r.s.outerSq) return false;
    if (d2 >= r.s.innerSq) {
      const float band = r.s.outerSq - r.s.innerSq;
      // Equal radii: on the circle itself, as at any outer edge, the weight is 0.
      *weight = band > 0 ? (r.s.outerSq - d2) / band : 0.0f;
    } else {
      *weight = 1.0f;
    }
    return true;
  }
  const Vec2 p{x, y};
  if (!PolygonContainsPoint(p, r.outline)) return false;
  if (r.s.innerSq == 0) {
    *weight = 1.0f;
    return true;
  }
  float least = INFINITY;
  const uint32_t n = r.outline.Count();
  for (uint32_t i = 0; i < n; ++i) {
    float t;
    // The modulo joins the last corner to the first, so the closing edge counts too.
    least = std::min(least, Seg2DistSqParam(p, r.outline[i], r.outline[(i + 1) % n], &t));
  }
  *weight = std::min(1.0f, least / r.s.innerSq);
  return true;
}

// A key occurs once in the list, its weights added up; several regions can share the default key.
void EnvKeysAdd(Array<EnvKeyWeight>* keys, int32_t key, float weight) {
  for (EnvKeyWeight& k : *keys)
    if (k.key == key) {
      k.weight += weight;
      return;
    }
  keys->Add({key, weight});
}

void EnvKeysKeepStrongest(Array<EnvKeyWeight>* keys) {
  const uint32_t n = keys->Count();
  if (n < 2) return;
  // The stable sort keeps equal weights in the order they were added, so ties resolve the same way
  // for the same input order.
  std::stable_sort(keys->begin(), keys->end(),
                   [](const EnvKeyWeight& a, const EnvKeyWeight& b) { return a.weight > b.weight; });
  if (n <= 2) return;
  keys->SetCount(2);
  // Dropping keys loses weight, so the two left are scaled back to a sum of 1: 0.5, 0.3, 0.2
  // becomes 0.625, 0.375. Lists of one or two keys keep their weights as they are.
  const float sum = (*keys)[0].weight + (*keys)[1].weight;
  if (sum > 0)
    for (EnvKeyWeight& k : *keys) k.weight /= sum;
}

int32_t EnvKeysBits(const Array<EnvKeyWeight>& keys) {
  uint32_t bits = 0;
  // Each key shifts the earlier ones up by 8 bits, so order matters: keys 3, 5 give 773 and 5, 3
  // give 1283.
  for (const EnvKeyWeight& k : keys) bits = bits * 256 + uint32_t(k.key);
  return int32_t(bits);
}

// Takes the first two keys in list order, so the list has to be sorted beforehand if the strongest
// are wanted.
EnvKeySet EnvKeysSet(const Array<EnvKeyWeight>& keys) {
  EnvKeySet set;
  for (const EnvKeyWeight& k : keys)
    if (set.count < 2) set.keys[set.count++] = k.key;
  return set;
}

const EnvSettings& EnvSettingsOfKey(const EnvState* env, int32_t key) {
  // A negative key or one past the last region means the defaults.
  if (key < 0 || uint32_t(key) >= env->regions.Count()) return env->defaults.s;
  return env->regions[uint32_t(key)]->s;
}

EnvBlend EnvBlendAt(EnvState* env, float x, float y) {
  Array<void*>& list = Collected();
  list.SetCount(0);
  if (env->partition.initialised) {
    // The query covers a square that starts at the point, so it can return regions that do not
    // contain the point; EnvRegionWeight sorts those out below.
    const float rect[4] = {x, y, x + kQueryEdge, y + kQueryEdge};
    PartitionQueryRect(&env->partition, PartitionCellRange(&env->partition, rect));
    PartitionCollect(&env->partition, &list);
  }
  // The key lists are left in the state for the caller, with all contributors still in them.
  env->cloudKeys.SetCount(0);
  env->skyKeys.SetCount(0);

  const EnvSettings& d = env->defaults.s;
  EnvBlend out;
  out.cloud = out.sky = out.water = &env->defaults;
  // Starting below 0 lets even a region of weight 0 beat the defaults. The strict comparisons keep
  // the first region on a tie.
  float cloudWeight = -1, skyWeight = -1, waterWeight = -1;
  float total = 0;
  Acc acc[kAccs];
  WaterColours colours;
  float waterColourWeight = 0;
  float v[12];

  for (void* item : list) {
    const EnvRegion& r = *static_cast<const EnvRegion*>(item);
    float w = 0;
    if (!EnvRegionWeight(x, y, r, &w)) continue;
    if (r.tag && (r.tag->flags & ENV_TAG_STORED)) continue;
    const uint32_t g = r.s.groups;
    if (w > cloudWeight && (g & ENV_GROUP_CLOUD)) cloudWeight = w, out.cloud = &r;
    if (w > skyWeight && (g & ENV_GROUP_SKY)) skyWeight = w, out.sky = &r;
    if (w > waterWeight && (g & ENV_GROUP_WATER)) waterWeight = w, out.water = &r;
    // A region without the group still claims its weight, but on behalf of the defaults.
    EnvKeysAdd(&env->cloudKeys, (g & ENV_GROUP_CLOUD) ? r.index : ENV_KEY_DEFAULT, w);
    EnvKeysAdd(&env->skyKeys, (g & ENV_GROUP_SKY) ? r.index : ENV_KEY_DEFAULT, w);
    total += w;
    for (int a = 0; a < kAccs; ++a) {
      // Groups the region does not set take the defaults' values at the region's weight, so every
      // group collects the same total weight.
      const EnvSettings& src = (g & kAccBits[a]) ? r.s : d;
      const int n = Get(a, src, v);
      acc[a].Add(v, n, w);
      if (a == kWater) {
        for (int i = 0; i < 4; ++i) colours.a[i] += w * src.waterColorA[i], colours.b[i] += w * src.waterColorB[i];
        waterColourWeight += w;
      }
    }
  }

  // Key weights end up summing to 1. A total of 0.25 gives the default key another 0.75, and no
  // region at all gives it 1; a total of 1.5 is divided out instead.
  if (total < 1) {
    EnvKeysAdd(&env->cloudKeys, ENV_KEY_DEFAULT, 1 - total);
    EnvKeysAdd(&env->skyKeys, ENV_KEY_DEFAULT, 1 - total);
  } else {
    for (EnvKeyWeight& k : env->cloudKeys) k.weight /= total;
    for (EnvKeyWeight& k : env->skyKeys) k.weight /= total;
  }

  EnvSettings& s = out.settings;
  s = d;
  for (int a = 0; a < kAccs; ++a) {
    const int n = Get(a, d, v);
    if (acc[a].weight < 1) {
      const float rest = 1 - acc[a].weight;
      // One region with fogEnd 1000 at weight 0.25 over a default of 2000 gives 250 + 1500 = 1750.
      // Two regions at weight 1 leave no rest, and Blended divides by 2.
      acc[a].Add(v, n, rest);
      if (a == kWater) {
        for (int i = 0; i < 4; ++i) colours.a[i] += rest * d.waterColorA[i], colours.b[i] += rest * d.waterColorB[i];
      }
      // Set to exactly 1, since w + (1 - w) can be off by a rounding step.
      acc[a].weight = 1;
    }
    float blended[12];
    for (int i = 0; i < n; ++i) blended[i] = acc[a].Blended(i);
    Put(a, blended, &s);
    if (a == kWater) {
      // The default's share was added to the colours but not to waterColourWeight, so below 1 the
      // sums already stand for a full weight of 1.
      const float wsum = waterColourWeight < 1 ? 1.0f : waterColourWeight;
      for (int i = 0; i < 4; ++i)
        s.waterColorA[i] = Byte(colours.a[i] / wsum), s.waterColorB[i] = Byte(colours.b[i] / wsum);
    }
  }

  // These come whole from one region, so they jump when another region becomes the strongest.
  const EnvSettings& c = out.cloud->s;
  s.cloudOpacity = c.cloudOpacity, s.cloudFade = c.cloudFade, s.cloudAltitude = c.cloudAltitude;
  s.cloudScale = c.cloudScale, s.cloudScroll = c.cloudScroll, s.cloudTexture = c.cloudTexture;
  s.sunTexture = out.sky->s.sunTexture;
  const EnvSettings& wr = out.water->s;
  s.waterKind = wr.waterKind, s.waterFlags = wr.waterFlags, s.water[0] = wr.water[0];
  // A region may set the water group without naming textures; the defaults' names then stand in.
  // The names in the result are borrowed pointers with no count taken, so the blend must not be
  // passed to EnvSettingsRelease.
  s.waterTextureA = wr.waterTextureA ? wr.waterTextureA : d.waterTextureA;
  s.waterTextureB = wr.waterTextureB ? wr.waterTextureB : d.waterTextureB;
  return out;
}

// ---- Fades ----------------------------------------------------------------------------

void EnvFade(EnvState* env, uint32_t target, uint32_t source) {
  auto t = env->tags.find(target);
  auto sIt = env->tags.find(source);
  // A source attached to the defaults names no region: no valid source either.
  if (sIt == env->tags.end() || sIt->second->region < 0 ||
      uint32_t(sIt->second->region) >= env->regions.Count()) {
    // Without a valid source nothing is changed, not even the cloud and sky keys.
    LogMsg(2, "EnvFade() could not find tagged environment %u", source);
    return;
  }
  const EnvTag* src = sIt->second;
  // A tag faded to itself skips the copy but still resets the keys below.
  if (t == env->tags.end() || t->second != src) {
    // An unknown target, or one attached to no region, changes the defaults.
    EnvSettings* to = &env->defaults.s;
    if (t != env->tags.end() && t->second->region >= 0 && uint32_t(t->second->region) < env->regions.Count())
      to = &env->regions[uint32_t(t->second->region)]->s;
    EnvSettings from = env->regions[uint32_t(src->region)]->s;
    // The new names are counted before the old ones are released. In the other order, a name that
    // both records share could reach count 0 and be freed while `from` still points to it.
    EnvSettingsIntern(&from);
    EnvSettingsRelease(to);
    // Everything after the group bits; the target keeps its place and shape.
    from.centreX = to->centreX, from.centreY = to->centreY;
    from.innerSq = to->innerSq, from.outerSq = to->outerSq;
    from.groups = to->groups;
    *to = from;
  }
  // The settings changed in place, so region indices, and with them the keys, can look the same as
  // before; the reset keeps that from hiding the change.
  EnvCloudsResetKey(env);
  EnvSkyResetKey(env);
}

// ---- Lights ---------------------------------------------------------------------------

void EnvLightCreate(EnvLight* light, const EnvLightsRecord& l, const MapRect& area) {
  // The angle turns in the x-z plane and gives a unit vector: 0 is (1, 0, 0), a quarter turn is
  // (0, 0, 1).
  light->sunDirection = {std::cos(l.sunAngle), 0, std::sin(l.sunAngle)};
  const uint32_t sun = Packed(l.sunColor), ambient = Packed(l.ambientColor);
  light->sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, &sun, l.sunIntensity);
  GrLightSetDirection(light->sun, light->sunDirection, 0);
  // Each sun also carries the ambient colour, which is set apart from the sun colour given at
  // creation.
  GrLightSetColor(light->sun, &ambient, l.ambientIntensity);
  light->zoneA = GrLightZoneCreate(0);
  // The fill light is white at 0.35 of the sun's intensity, so a sun of 2.0 gives 0.7. Its
  // direction comes from EnvLightUpdate, as it depends on the view.
  light->fill = GrLightCreateInZone(light->zoneA, GR_LIGHT_DIRECTIONAL, &kEnvRegionWhite, l.sunIntensity * kFillShare);
  light->zoneB = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
  light->sun2 = GrLightCreateInZone(light->zoneB, GR_LIGHT_DIRECTIONAL, &sun, l.sunIntensity);
  GrLightSetDirection(light->sun2, light->sunDirection, 0);
  GrLightSetColor(light->sun2, &ambient, l.ambientIntensity);
  const float a[4] = {area.x0, area.y0, area.x1, area.y1};
  GrLightZoneSetArea(nullptr, a, kLightAreaFactor);
}

// `o` must be the record the lights were last set from, since a value equal in both records is not
// sent again. The fill light's direction is set on each call, because the view can move while the
// settings stay the same.
void EnvLightUpdate(EnvLight* light, const EnvLightsRecord& o, const EnvLightsRecord& n, const Vec3& view) {
  light->sunDirection = {std::cos(n.sunAngle), 0, std::sin(n.sunAngle)};
  if (!SameColour(o.sunColor, n.sunColor) || o.sunIntensity != n.sunIntensity) {
    const uint32_t sun = Packed(n.sunColor);
    GrLightSetDiffuse(light->sun, &sun, n.sunIntensity);
    GrLightSetDiffuse(light->sun2, &sun, n.sunIntensity);
    GrLightSetDiffuse(light->fill, &kEnvRegionWhite, n.sunIntensity * kFillShare);
  }
  if (!SameColour(o.ambientColor, n.ambientColor) || o.ambientIntensity != n.ambientIntensity) {
    const uint32_t ambient = Packed(n.ambientColor);
    GrLightSetColor(light->sun, &ambient, n.ambientIntensity);
    GrLightSetColor(light->sun2, &ambient, n.ambientIntensity);
  }
  if (o.sunAngle != n.sunAngle) {
    GrLightSetDirection(light->sun, light->sunDirection, 0);
    GrLightSetDirection(light->sun2, light->sunDirection, 0);
  }
  const Vec3 back = Vec3Scaled(view, -1.0f);
  float lengthSq = view.y * view.y + view.x * view.x;
  if (lengthSq == 0) {
    // Looking straight up or down there is no horizontal axis to turn about.
    GrLightSetDirection(light->fill, back, 0);
    return;
  }
  // lengthSq now holds about 1 / length. For a view of (3, 4, 0) it goes from 25 to about 0.2,
  // which makes the axis (0.8, -0.6, 0), level and at right angles to the view.
  MathFastRsqrt(&lengthSq);
  const Vec3 axis = Vec3Scaled(Vec3{view.y, -view.x, 0}, lengthSq);
  GrLightSetDirection(light->fill, Vec3RotateAxisAngle(back, axis, kFillTurn), 0);
}

void EnvLightDestroy(EnvLight* light) {
  // The lights are closed before the zones they were created in. Null handles are skipped and the
  // struct is reset, so a partly filled or already destroyed set can be passed.
  for (HandleRec* h : {light->fill, light->sun, light->sun2, light->zoneA, light->zoneB})
    if (h) HandleClose(h);
  *light = EnvLight();
}
