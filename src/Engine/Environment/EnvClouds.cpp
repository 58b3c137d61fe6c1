// Cloud layers: up to two flat discs at their altitudes, scrolled by the
// wind, faded near their altitude and cut away where the terrain rises
// through them (alpha textures made from the terrain's heights at set-up).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Environment/EnvInternal.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Map/TrnQueryApi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

// A ring's last vertex falls on its first, at angle 2 pi, so 24 vertices give 23 segments round
// the disc.
constexpr uint32_t kRingVertices = 24;
constexpr uint32_t kVertexCount = 1 + ENV_CLOUD_RINGS * kRingVertices;
// The fan round the centre has 24 triangles, its closing one included; between two neighbouring
// rings lie 23 quads of two triangles. DomeGeoset fills exactly this many indices.
constexpr uint32_t kIndexCount = 3 * (kRingVertices + (ENV_CLOUD_RINGS - 1) * (kRingVertices - 1) * 2);
constexpr float kCameraScroll = 1.7811342e-05f;  // 1 / 56144: the disc's texture spans twice its radius
constexpr float kMapSpan = 56144.0f;
// A layer reaches full strength 500 units above or below its altitude, since 500 * 0.002 = 1.
constexpr float kFadeRate = 0.002f;
constexpr float kWindScroll = 0.01f;
constexpr uint32_t kCloudFlags = 192;
// Stages: the cloud texture times the model colour (the texture factor:
// the layer's fade), then the alpha texture's alpha, then the vertex alpha
// (the disc's edge); over the frame by the alpha left.
constexpr uint32_t kBlendAlpha = 7, kModulate = 13, kKeep = 16;
constexpr uint32_t kTexture = 0x3, kCurrentFactor = 0x300, kDiffuse = 0x30;
constexpr uint32_t kTransformed = 0x800;  // the stage's texture transform applies
constexpr uint32_t kClamped = 0x180;      // the alpha texture stops at the map's edges

void Close(HandleRec** h) {
  if (*h) HandleClose(*h);
  *h = nullptr;
}

// Builds the disc at z = 0 in white. Vertex alpha falls as 1 - t * t from the centre to 0 at the
// rim, so halfway out it is 0.75 * 255 = 191. Texture coordinates run from -0.5 to 0.5 across the
// disc, which the transforms set in EnvCloudsDraw rely on.
HGrGeoset DomeGeoset() {
  EnvSkyVertex v[kVertexCount];
  uint16_t idx[kIndexCount];
  v[0] = {0, 0, 0, 0xFFFFFFFFu, 0, 0};
  for (uint32_t k = 0; k < ENV_CLOUD_RINGS; ++k) {
    const float t = float(k) / float(ENV_CLOUD_RINGS - 1), radius = ENV_CLOUD_RADIUS * t;
    const uint32_t alpha = uint32_t((1 - t * t) * 255.0f);
    for (uint32_t i = 0; i < kRingVertices; ++i) {
      const float a = float(i) / float(kRingVertices - 1) * 2 * std::numbers::pi_v<float>;
      const float c = std::cos(a), s = std::sin(a);
      v[1 + k * kRingVertices + i] = {c * radius, s * radius, 0, alpha << 24 | 0xFFFFFFu, c * t * 0.5f, s * t * 0.5f};
    }
  }
  uint32_t n = 0;
  for (uint32_t j = 0; j + 1 < kRingVertices; ++j) idx[n++] = 0, idx[n++] = uint16_t(j + 1), idx[n++] = uint16_t(j + 2);
  idx[n++] = 0, idx[n++] = uint16_t(kRingVertices), idx[n++] = 1;
  for (uint32_t k = 0; k + 1 < ENV_CLOUD_RINGS; ++k)
    for (uint32_t i = 0; i + 1 < kRingVertices; ++i) {
      // a and b are neighbours on ring k, c and d the vertices at the same angles on ring k + 1;
      // the quad is split along a-d. For k = 0 and i = 0 they are 1, 2, 25 and 26.
      const uint16_t a = uint16_t(kRingVertices * k + 1 + i), b = uint16_t(a + 1), c = uint16_t(a + kRingVertices),
                     d = uint16_t(c + 1);
      const uint16_t tri[6] = {a, d, b, a, c, d};
      for (uint16_t x : tri) idx[n++] = x;
    }
  return GrGeosetCreate(kVertexCount, ENV_SKY_FORMAT, v, kIndexCount, idx, 0);
}

// Null for a map without cells. The smaller levels are built from the uncompressed pixels first,
// then the whole chain is converted to DXT5.
HGrTexture AlphaTexture(const TrnTerrain* terrain, float altitude, float fade) {
  uint32_t w = 0, h = 0;
  Array<uint32_t> pixels(1024);
  EnvCloudAlphaPixels(terrain, altitude, fade, &w, &h, &pixels);
  if (!w || !h) return nullptr;
  const ImgSize size{w, h};
  const uint32_t levels = GrImageLevelCount(size);
  ImgLevelTable argb = GrImageAlloc(PIXEL_ARGB8888, size, levels, nullptr);
  std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(argb[0]));
  GrImageBuildMips(argb, nullptr, PIXEL_ARGB8888, size, 1, 0, 1.0f);
  ImgLevelTable dxt = GrImageAlloc(PIXEL_DXT5, size, levels, nullptr);
  GrImageBlt(dxt, nullptr, PIXEL_DXT5, argb, nullptr, PIXEL_ARGB8888, size, levels, 0);
  HGrTexture t = GrTextureCreate(dxt, PIXEL_DXT5, size, levels, 0);
  GrImageFree(dxt);
  GrImageFree(argb);
  return t;
}

void AddAlpha(EnvState* env, const EnvSettings& s, const TrnTerrain* terrain) {
  if (!(s.groups & ENV_GROUP_CLOUD) || !s.cloudTexture || s.cloudFade == 0) return;
  EnvClouds& c = env->clouds;
  int32_t empty = -1;
  for (uint32_t i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i) {
    // One texture serves all settings of the same altitude and keeps the fade of the first that
    // asked. The scan goes on past an empty slot, so a match further along is still noticed.
    if (c.alpha[i] && c.altitudes[i] == s.cloudAltitude) return;
    if (!c.alpha[i] && empty < 0) empty = int32_t(i);
  }
  if (empty < 0) {
    LogMsg(1, "Maps can have a maximum of %d cloud alpha textures.", int(ENV_CLOUD_ALPHA_SLOTS));
    // AlphaFor will find nothing for this altitude, and the layer falls back to the plain
    // material.
    return;
  }
  c.altitudes[empty] = s.cloudAltitude;
  // A null result leaves the slot free, as occupancy is judged by the handle and not by the
  // altitude.
  c.alpha[empty] = AlphaTexture(terrain, s.cloudAltitude, s.cloudFade);
}

HGrTexture AlphaFor(const EnvClouds& c, float altitude) {
  for (uint32_t i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i)
    if (c.alpha[i] && c.altitudes[i] == altitude) return c.alpha[i];
  return nullptr;
}

// The cloud texture, modulated by the alpha texture when there is one.
HGrMaterial CloudMaterial(HGrTexture texture, HGrTexture alpha) {
  // Without an alpha texture the vertex alpha moves up to the second stage and the third is
  // dropped; the arrays keep three entries, of which the first n count.
  const uint32_t n = alpha ? 3 : 2;
  const HGrTexture textures[3] = {texture, alpha, nullptr};
  const uint32_t arguments[3] = {kTexture | kCurrentFactor, alpha ? kTexture : kDiffuse, kDiffuse};
  const uint32_t colorOps[3] = {kModulate, kKeep, kKeep}, alphaOps[3] = {kModulate, kModulate, kModulate};
  const uint32_t flags[3] = {kTransformed, alpha ? kTransformed | kClamped : 0, 0};
  const int32_t sets[3] = {0, 0, 0}, transforms[3] = {0, alpha ? 1 : 0, 0};
  return GrMaterialCreateEx(1, &kBlendAlpha, &n, n, arguments, textures, colorOps, alphaOps, flags, sets, transforms,
                            kCloudFlags, ENV_CLOUD_LAYER);
}

// Takes over the handle: a material the device refuses is closed here and null comes back.
HGrMaterial Validated(HGrMaterial m) {
  if (m && !GrDeviceValidateMaterial(nullptr, m)) Close(&m);
  return m;
}

// The models in use are untouched, because Rebuild gave them handles of their own. Clearing
// keptMade makes the next Rebuild fill the list again.
void DropKept(EnvClouds* c) {
  for (EnvClouds::Kept& k : c->kept) Close(&k.model);
  c->kept.SetCount(0);
  c->keptMade = false;
}

const EnvClouds::Kept* FindKept(const EnvClouds& c, int32_t key) {
  for (const EnvClouds::Kept& k : c.kept)
    if (k.model && k.key == key) return &k;
  return nullptr;
}

// The model of a key's cloud layer, kept (null when it has no cloud texture
// or the device refuses its material in both forms).
const EnvClouds::Kept* MakeKept(EnvState* env, int32_t key) {
  // The pointer returned at the end leads into the kept array, so use it before another model is
  // added.
  EnvClouds& c = env->clouds;
  const EnvSettings& s = EnvSettingsOfKey(env, key);
  if (!s.cloudTexture) return nullptr;
  HGrTexture texture = GrTextureLoad(s.cloudTexture, 0);
  HGrMaterial m = nullptr;
  bool alphaUsed = false;
  if (HGrTexture alpha = AlphaFor(c, s.cloudAltitude)) {
    m = Validated(CloudMaterial(texture, alpha));
    alphaUsed = m != nullptr;
  }
  if (!m) m = Validated(CloudMaterial(texture, nullptr));
  // Both attempts need the texture, so its handle goes after the second and before the early
  // return.
  HandleClose(texture);
  if (!m) return nullptr;  // refused in both forms: the layer is not drawn
  const HandleRec* geometry = c.geoset;
  HGrModel model = GrModelCreate(1, &geometry, &m, nullptr, nullptr);
  HandleClose(m);
  GrModelSetLayer(model, ENV_SKY_LAYER);
  c.kept.Add({key, model, alphaUsed});
  return &c.kept[c.kept.Count() - 1];
}

// The models of the defaults and of every region that sets the clouds.
void MakeEveryKept(EnvState* env) {
  EnvClouds& c = env->clouds;
  c.keptMade = true;
  // Room for the defaults and one model per region, so this pass does not regrow the array.
  c.kept.Reserve(env->regions.Count() + 1);
  MakeKept(env, ENV_KEY_DEFAULT);
  for (const EnvRegion* r : env->regions)
    if ((r->s.groups & ENV_GROUP_CLOUD) && !FindKept(c, r->index)) MakeKept(env, r->index);
}

void Rebuild(EnvState* env) {
  EnvClouds& c = env->clouds;
  if (!c.geoset) c.geoset = DomeGeoset();
  if (!c.keptMade) MakeEveryKept(env);
  // The previous handles are set aside and closed last, after the new ones have been taken.
  HGrModel old[2] = {c.models[0], c.models[1]};
  c.models[0] = c.models[1] = nullptr;
  for (uint32_t i = 0; i < 2 && i < env->cloudKeys.Count(); ++i) {
    c.alphaUsed[i] = false;
    const int32_t key = env->cloudKeys[i].key;
    if (!EnvSettingsOfKey(env, key).cloudTexture) continue;
    const EnvClouds::Kept* k = FindKept(c, key);
    // A key whose model could not be made is not in the list, so it is tried again at each rebuild
    // that needs it.
    if (!k) k = MakeKept(env, key);
    if (!k) continue;
    // The duplicate lets DropKept close the kept model while this one is still being drawn.
    c.models[i] = HandleDuplicate(k->model);
    c.alphaUsed[i] = k->alphaUsed;
  }
  for (HGrModel& m : old) Close(&m);
}

// Uses the texture stack as scratch space: the matrix is pushed, handed to the model as its
// transform n, and popped, so the caller's top of stack is as before.
void TexTransform(HGrModel model, uint32_t n, float sx, float sy, float tx, float ty) {
  GrTransPush(GR_STACK_TEXCOORD);
  GrTransIdentity(GR_STACK_TEXCOORD);
  GrTransScaleTranslate(GR_STACK_TEXCOORD, {sx, sy, 1}, {tx, ty, 0});
  GrModelSetTexTransform(model, n);
  GrTransPop(GR_STACK_TEXCOORD, 1);
}

}  // namespace

void EnvCloudAlphaPixels(const TrnTerrain* terrain, float altitude, float fade, uint32_t* w, uint32_t* h,
                         Array<uint32_t>* out) {
  // Emptied before the early return, so a map without cells yields no pixels and a size of 0 by 0.
  out->SetCount(0);
  uint32_t rect[4];
  TrnGetCellRect(rect, terrain);
  const uint32_t cw = rect[2] - rect[0], ch = rect[3] - rect[1];
  *w = *h = 0;
  if (!cw || !ch) return;
  *w = std::max(1u, std::bit_ceil(cw) / 2);
  *h = std::max(1u, std::bit_ceil(ch) / 2);
  TrnMapIter it;
  TrnMapIterInit(&it, terrain, int32_t(rect[0]), int32_t(rect[1]), int32_t(rect[2]), int32_t(rect[3]));
  // Alpha is full up to height k and falls to 0 over the next j units, which ends exactly at the
  // cloud altitude. With altitude 1000 and fade 0.1, k is 800 and j is 200, so terrain 900 high
  // gives 0.5, stored as 127.
  const float k = altitude - 2 * altitude * fade, j = 2 * altitude * fade;
  out->GrowToCount(*w * *h);
  for (uint32_t row = 0; row < *h; ++row)
    for (uint32_t col = 0; col < *w; ++col) {
      const int32_t x = int32_t(rect[0] + col * cw / *w), y = int32_t(rect[1] + row * ch / *h);
      // Up is negative z here, hence the sign change to get a height.
      const float above = -TrnHeightAt(&it, x, y);
      const float alpha = above > k ? 1 - std::min(1.0f, (above - k) / j) : 1.0f;
      (*out)[row * *w + col] = uint32_t(alpha * 255.0f) << 24 | 0xFFFFFFu;
    }
}

void EnvCloudsBuildAlpha(EnvState* env, const TrnTerrain* terrain) {
  // The defaults come first and so get a slot before the regions compete for the rest. MakeKept
  // looks these textures up, so they must exist before the first rebuild.
  AddAlpha(env, env->defaults.s, terrain);
  for (const EnvRegion* r : env->regions) AddAlpha(env, r->s, terrain);
}

void EnvCloudsResetKey(EnvState* env) {
  // Neither stored key matches a real one afterwards, which forces a rebuild at the next advance.
  // The current models stay until then.
  env->cloudSetKey = ENV_KEY_REBUILD;
  env->clouds.keys = EnvKeySet{};
  DropKept(&env->clouds);
}

void EnvCloudsAdvance(EnvState* env, float dt, const Vec3& wind) {
  Array<EnvKeyWeight>& keys = env->cloudKeys;
  // Changes the caller's array in place. EnvCloudsDraw pairs cloudKeys[i] with models[i], so the
  // keys must stay as they are between this call and the draw.
  EnvKeysKeepStrongest(&keys);
  const int32_t bits = EnvKeysBits(keys);
  const EnvKeySet set = EnvKeysSet(keys);
  // A change of weights alone does not rebuild; the weights act through the scroll speed here and
  // the alpha at draw time.
  if (bits != env->cloudSetKey || !(set == env->clouds.keys)) {
    env->cloudSetKey = bits;
    env->clouds.keys = set;
    Rebuild(env);
  }
  float speed = 0;
  for (const EnvKeyWeight& k : keys) speed += k.weight * EnvSettingsOfKey(env, k.key).cloudScroll;
  // The offset is accumulated, not computed from the time, so a change of wind or speed alters the
  // pace without a jump.
  env->clouds.scrollU += dt * wind.x * kWindScroll * speed;
  env->clouds.scrollV += dt * wind.y * kWindScroll * speed;
}

void EnvCloudsDraw(EnvState* env, const Vec3& camera, Array<HandleRec*>* list) {
  EnvClouds& c = env->clouds;
  const float* r = c.mapRect;
  for (uint32_t i = 0; i < 2 && i < env->cloudKeys.Count(); ++i) {
    HGrModel model = c.models[i];
    const EnvSettings& s = EnvSettingsOfKey(env, env->cloudKeys[i].key);
    if (!model || !s.cloudTexture) continue;
    const float k = s.cloudScale;
    // The disc travels with the camera, so its texture is shifted by the camera's position to stay
    // put over the ground.
    const float u = camera.x * kCameraScroll + c.scrollU, v = camera.y * kCameraScroll + c.scrollV;
    TexTransform(model, 0, k, k, u * k, v * k);
    // The alpha texture spans the map; a map of no extent has nothing to map it onto.
    if (c.alphaUsed[i] && r[2] != r[0] && r[3] != r[1])
      TexTransform(model, 1, kMapSpan / (r[2] - r[0]), -kMapSpan / (r[3] - r[1]), (camera.x - r[0]) / (r[2] - r[0]),
                   1 - (camera.y - r[1]) / (r[3] - r[1]));
    // The layer vanishes as the camera passes through it. At 250 units the factor is 0.5, squared
    // to 0.25; with opacity 0.8 and weight 1 the alpha is 51.
    const float near = std::min(1.0f, std::fabs(-camera.z - s.cloudAltitude) * kFadeRate);
    const float a = near * near * s.cloudOpacity * env->cloudKeys[i].weight * 255.0f;
    const uint32_t alpha = uint32_t(std::clamp(a, 0.0f, 255.0f));
    if (alpha == 0) continue;
    GrModelSetColor(model, alpha << 24 | 0xFFFFFFu);
    GrTransPush(GR_STACK_OBJECT);
    GrTransIdentity(GR_STACK_OBJECT);
    GrTransTranslate(GR_STACK_OBJECT, {0, 0, -s.cloudAltitude});
    GrModelSetTransform(model, 0);
    GrTransPop(GR_STACK_OBJECT, 1);
    // The list borrows the handle; the clouds still own the model.
    list->Add(model);
  }
}

void EnvCloudsDestroy(EnvClouds* c) {
  // Close nulls what it releases, so a second call finds nothing left to do.
  for (HGrTexture& t : c->alpha) Close(&t);
  Close(&c->geoset);
  for (HGrModel& m : c->models) Close(&m);
  DropKept(c);
}
