// Fireworks: rockets rise from the ground to random points of a half dome
// and burst into coloured sparks, with flashes, trails, a moving coloured
// light and an optional sound; the environment's night look while they run.
// Every random value comes from the current context's 15-bit generator.
#include "Engine/Environment/EnvFireworksInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Environment/EnvInternal.h"
#include "Engine/Environment/SoundApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

constexpr float kFwPi = std::numbers::pi_v<float>;
// From pi / 16, about 11 degrees, to 0.4 pi, or 72 degrees.
constexpr float kFwElevationLow = 0.19634955f, kFwElevationHigh = 1.2566371f;
constexpr uint32_t kFwModes[ENV_FW_LISTS] = {4, 4, 7, 4};
constexpr uint32_t kFwLayerMode7 = 9, kFwLayerOther = 10;

// Spawn pairs (A, B) of the flash, the ring rocket and the sphere rocket.
constexpr float kFwSpawn[3][2] = {{5.0f, 1.0f}, {3.0f, 0.25f}, {3.0f, 0.5f}};
// Same order as the spawn pairs and the system's three timers.
constexpr EnvFwKind kFwSpawnKinds[3] = {EnvFwKind::Flash, EnvFwKind::Ring, EnvFwKind::Sphere};

constexpr uint8_t kFwColors[2][6][4] = {
    {{255, 247, 16, 255},
     {233, 150, 0, 255},
     {255, 211, 0, 255},
     {0, 69, 238, 255},
     {0, 41, 200, 255},
     {0, 158, 247, 255}},
    {{90, 135, 33, 255},
     {230, 255, 7, 255},
     {63, 200, 76, 255},
     {6, 137, 41, 255},
     {131, 185, 44, 255},
     {144, 105, 163, 255}},
};
constexpr uint8_t kFwWhite[4] = {255, 255, 255, 255};
constexpr uint8_t kFwTrailColor[4] = {255, 255, 255, 48};

struct FwBurst {
  uint32_t count;
  float endSize, lifetime;
};
constexpr float kFwFlashStart = 250.0f, kFwFlashEnd = 5000.0f, kFwFlashLife = 0.6f;
constexpr float kFwTrailStart = 100.0f, kFwTrailEnd = 2000.0f, kFwTrailLife = 2.0f;
// One of each count is a sizeless particle that may carry the light, so the bursts show 99 and 59
// sparks.
constexpr uint32_t kFwSphereCount = 100, kFwRingCount = 60;
constexpr float kFwSparkStart = 100.0f, kFwSphereEnd = 1000.0f, kFwRingEnd = 500.0f, kFwSparkLife = 2.0f;
constexpr float kFwSphereSpeed = 2000.0f, kFwRingSpeedLow = 1200.0f, kFwRingSpeedHigh = 2500.0f;
// A cosine: directions within about 18 degrees of the ring's axis are drawn again.
constexpr float kFwRingSpread = 0.95f;

// Shared by all systems and kept by the rocket's constructor and destructor, so rockets must be
// deleted for the limit to hold.
uint32_t s_fwRockets = 0;

// From 0 up to, but not including, 1.
float Uniform() { return float(RandCrt15()) / 32768.0f; }

// The vector must not be zero, as its length is a divisor.
Vec3 Normalised(const Vec3& v) {
  const float length = std::sqrt(Vec3LengthSq(v));
  return {v.x / length, v.y / length, v.z / length};
}

// Adds a particle to a list; a full list takes no more.
void AddParticle(EnvFireworks* fw, uint32_t list, const Vec3& position, const Vec3& velocity, float startSize,
                 float endSize, float lifetime, const uint8_t color[4], float fadeIn, float hold, bool light) {
  // Tested before the light is claimed: a particle that is dropped must not mark the light as in
  // use, since nothing would ever give it back.
  if (fw->lists[list].Count() >= ENV_FW_LIST_MAX) return;
  EnvFwParticle p{};
  p.position = position;
  p.velocity = velocity;
  p.lifetime = lifetime;
  p.startSize = startSize;
  p.endSize = endSize;
  for (int i = 0; i < 4; ++i) p.color[i] = color[i];
  p.fadeIn = fadeIn;
  p.hold = hold;
  // One light serves the whole system. While a particle holds it, later bursts go without.
  if (light && !fw->lightInUse) {
    p.light = 1;
    fw->lightInUse = 1;
  }
  fw->lists[list].Add(p);
}

const uint8_t* BurstColor(const EnvFireworks* fw) { return EnvFireworksColors(fw->variant)[RandCrt15() % 6]; }

// One colour is drawn for the whole burst. The sparks share one speed, so they stay on a growing
// sphere, 4000 units in radius after their 2 seconds.
void SphereBurst(EnvFireworks* fw, const Vec3& at) {
  const uint8_t* c = BurstColor(fw);
  for (uint32_t i = 0; i + 1 < kFwSphereCount; ++i) {
    const Vec3 v = Vec3Scaled(Normalised(EnvFireworksDirection()), kFwSphereSpeed);
    AddParticle(fw, ENV_FW_LIST_SPHERE, at, v, kFwSparkStart, kFwSphereEnd, kFwSparkLife, c, 0.1f, 0.3f, false);
  }
  // Still and without size, this particle exists to carry the light for as long as the sparks
  // live.
  AddParticle(fw, ENV_FW_LIST_SPHERE, at, {}, 0, 0, kFwSparkLife, c, 0.1f, 0.3f, true);
}

void RingBurst(EnvFireworks* fw, const Vec3& at) {
  // The same draw sets the ring's speed and the flash's size, so a faster ring has a bigger flash.
  // At 0.5 the speed is 1850 and the flash grows to 5000 * 1.15 = 5750.
  const float r = Uniform();
  const float speed = kFwRingSpeedLow + (kFwRingSpeedHigh - kFwRingSpeedLow) * r;
  const Vec3 d = Normalised(EnvFireworksDirection());
  const float fadeIn = 0.05f + 0.1f * Uniform();
  const float hold = 0.6f * Uniform();
  AddParticle(fw, ENV_FW_LIST_FLASH, at, {}, kFwFlashStart, kFwFlashEnd * (0.8f + 0.7f * r), kFwFlashLife, kFwWhite,
              fadeIn, hold, false);
  const uint8_t* c = BurstColor(fw);
  for (uint32_t i = 0; i + 1 < kFwRingCount; ++i) {
    Vec3 dir = Normalised(EnvFireworksDirection());
    if (Vec3Dot(dir, d) >= kFwRingSpread) dir = Normalised(EnvFireworksDirection());
    // Taking away the part along d leaves a vector across it. Normalised and given one speed, such
    // vectors form a flat ring with d as its axis.
    Vec3 side = Vec3Diff(dir, Vec3Scaled(d, Vec3Dot(dir, d)));
    // A second draw along the main direction leaves nothing to normalise:
    // any direction across it serves.
    if (Vec3LengthSq(side) == 0) side = d.x != 0 || d.y != 0 ? Vec3{d.y, -d.x, 0} : Vec3{1, 0, 0};
    AddParticle(fw, ENV_FW_LIST_FLASH, at, Vec3Scaled(Normalised(side), speed), kFwSparkStart, kFwRingEnd, kFwSparkLife,
                c, 0.1f, 0.3f, false);
  }
  AddParticle(fw, ENV_FW_LIST_FLASH, at, {}, 0, 0, kFwSparkLife, c, 0.1f, 0.3f, true);
}

void EnvFireworksClose(HandleRec** h) {
  if (*h) HandleClose(*h);
  *h = nullptr;
}

// Releasing the flag lets the next burst claim the light.
void FwDarken(EnvFireworks* fw) {
  const uint32_t black = 0;
  GrLightSetDiffuse(fw->light, &black, 0);
  fw->lightInUse = 0;
}

void Extend(Vec3* lo, Vec3* hi, const Vec3& p) {
  lo->x = std::min(lo->x, p.x), lo->y = std::min(lo->y, p.y), lo->z = std::min(lo->z, p.z);
  hi->x = std::max(hi->x, p.x), hi->y = std::max(hi->y, p.y), hi->z = std::max(hi->z, p.z);
}

// Written straight into the dynaset, so the layout has to agree with ENV_FW_FORMAT.
struct FwVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(FwVertex) == 24);

// Turns each particle into a square facing the viewer, one dynaset per list. The axes come in at
// half length, so a particle's size is the full edge of its square. The light is steered here as
// well, from the particle that holds it.
void Geometry(EnvFireworks* fw, const Vec3& right, const Vec3& up) {
  static constexpr float kUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  static constexpr float kSide[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  bool any = false;
  for (uint32_t l = 0; l < ENV_FW_LISTS; ++l) {
    const Array<EnvFwParticle>& list = fw->lists[l];
    const uint32_t n = list.Count();
    uint16_t* indices = GrDynasetLockIndices(fw->dynasets[l], n * 6);
    for (uint32_t i = 0; i < n; ++i) {
      // The first of the particle's four corners; for the third particle it is 8, and its indices
      // are 8, 9, 11, 11, 9, 10. Being 16 bits wide, indices reach 16384 particles per list.
      const uint16_t c = uint16_t(i * 4);
      const uint16_t quad[6] = {c, uint16_t(c + 1), uint16_t(c + 3), uint16_t(c + 3), uint16_t(c + 1), uint16_t(c + 2)};
      for (int k = 0; k < 6; ++k) indices[i * 6 + k] = quad[k];
    }
    GrDynasetUnlockIndices(fw->dynasets[l]);
    // Stays locked until all lists are done, because each unlock is given bounds that cover the
    // whole system.
    auto* v = static_cast<FwVertex*>(GrDynasetLockVertices(fw->dynasets[l], n * 4));
    for (uint32_t i = 0; i < n; ++i) {
      const EnvFwParticle& p = list[i];
      const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
      // Size runs linearly over the lifetime: a plain flash at 0.3 of its 0.6 seconds measures
      // 2625.
      const float size = p.startSize + (p.endSize - p.startSize) * t;
      const float f = EnvFireworksFade(p);
      const uint32_t color = EnvFireworksColor(p, f);
      for (int k = 0; k < 4; ++k) {
        const float a = kSide[k][0] * size, b = kSide[k][1] * size;
        const Vec3 corner{p.position.x + right.x * a + up.x * b, p.position.y + right.y * a + up.y * b,
                          p.position.z + right.z * a + up.z * b};
        v[i * 4 + k] = {corner.x, corner.y, corner.z, color, kUv[k][0], kUv[k][1]};
        Extend(&lo, &hi, corner);
      }
      any = true;
      if (p.light) {
        // The light shines from the particle towards the origin. A particle exactly there has no
        // direction to give, so the previous one stands.
        if (Vec3LengthSq(p.position) > 0) GrLightSetDirection(fw->light, Normalised(Vec3Scaled(p.position, -1)), 0);
        // The colour is made opaque because the fade is passed on as the light's intensity
        // instead.
        const uint32_t lightColor = color | 0xFF000000u;
        GrLightSetDiffuse(fw->light, &lightColor, f * ENV_FW_LIGHT_FACTOR);
      }
    }
  }
  // Without particles the bounds are still inside out from their starting values, so they become a
  // point at the origin.
  if (!any) lo = hi = {0, 0, 0};
  fw->boundsMin = lo, fw->boundsMax = hi;
  for (uint32_t l = 0; l < ENV_FW_LISTS; ++l) GrDynasetUnlockVertices(fw->dynasets[l], lo, hi);
}

// The hooks expect a running system; the update uses the pointer without a test.
void HookAdvance(EnvState* env, float dt, const Vec3& focus, const Vec3& view) {
  EnvFireworksUpdate(env->fireworks, dt, focus, view);
}
void HookDraw(EnvState* env, Array<HandleRec*>* list) { EnvFireworksDraw(env->fireworks, list); }

// Runs during static initialisation and fills the hook table, through which the system is then
// advanced, drawn and stopped.
[[maybe_unused]] const bool s_fwHooks = [] {
  EnvFireworksHooks& hooks = EnvFireworksHookTable();
  hooks.advance = HookAdvance;
  hooks.draw = HookDraw;
  hooks.stop = EnvStopFireworks;
  return true;
}();

}  // namespace

// ---- Random values ------------------------------------------------------------------------

Vec3 EnvFireworksBurstPoint() {
  // The azimuth covers the half circle on the negative y side. The horizontal distance is
  // ENV_FW_DOME whatever the elevation, which affects the height alone: from about 0.195 to 0.951
  // of the dome's size, upwards being negative z.
  const float a = -kFwPi + kFwPi * Uniform();
  const float e = kFwElevationLow + (kFwElevationHigh - kFwElevationLow) * Uniform();
  return {std::cos(a) * ENV_FW_DOME, std::sin(a) * ENV_FW_DOME, -std::sin(e) * ENV_FW_DOME};
}

// Each component lies between -1 and 1 and the result is not normalised. Near-zero vectors become
// straight up, which keeps the callers' normalising well defined.
Vec3 EnvFireworksDirection() {
  Vec3 v;
  v.x = float(RandCrt15()) * 2 / 32767 - 1;
  v.y = float(RandCrt15()) * 2 / 32767 - 1;
  v.z = float(RandCrt15()) * 2 / 32767 - 1;
  if (Vec3LengthSq(v) < ENV_FW_SHORT_DIRECTION) return {0, 0, -1};
  return v;
}

const uint8_t (*EnvFireworksColors(uint32_t variant))[4] { return kFwColors[variant ? 1 : 0]; }

// Brightness in three phases, given as fractions of the lifetime: rise, hold, fall. With fadeIn
// 0.1 and hold 0.3 it is 0.5 at 0.05, 1 from 0.1 to 0.4, and back to 0.5 at 0.7.
float EnvFireworksFade(const EnvFwParticle& p) {
  const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  if (p.fadeIn != 0 && t < p.fadeIn) return t / p.fadeIn;
  const float e = p.fadeIn + p.hold;
  // When rise and hold fill the whole life there is no falling phase, and the test avoids a
  // division by zero.
  if (e <= t) return e < 1 ? 1 - (t - e) / (1 - e) : 0;
  return 1;
}

uint32_t EnvFireworksColor(const EnvFwParticle& p, float fade) {
  // Rounded twice, first the fade to a byte and then its product with the colour's alpha: a fade
  // of 0.5 gives 128, and with the trail's 48 the result is 24.
  const float alpha = std::nearbyint(std::nearbyint(fade * 255) * float(p.color[3]) / 255);
  return uint32_t(p.color[0]) | uint32_t(p.color[1]) << 8 | uint32_t(p.color[2]) << 16 | uint32_t(alpha) << 24;
}

// ---- Rockets ------------------------------------------------------------------------------

EnvFireworksRocket::EnvFireworksRocket(EnvFireworks* fw, EnvFwKind k) : owner(fw), kind(k) {
  ++s_fwRockets;
  burst = EnvFireworksBurstPoint();
  // Straight below the burst point, so the rocket rises vertically.
  ground = {burst.x, burst.y, 0};
}

EnvFireworksRocket::~EnvFireworksRocket() { --s_fwRockets; }

// Returns false once the rocket is finished; the caller then unlinks and deletes it. The flash
// kind does not rise: it adds its particle at the burst point on the first call and ends.
bool EnvFireworksRocket::Update(float dt) {
  if (kind == EnvFwKind::Flash) {
    AddParticle(owner, ENV_FW_LIST_FLASH, burst, {}, kFwFlashStart, kFwFlashEnd, kFwFlashLife, kFwWhite, 0.1f, 0,
                false);
    return false;
  }
  age += dt;
  // Held at 1 so that a long step does not carry the rocket past its burst point.
  const float s = std::min(1.0f, age / ENV_FW_RISE);
  const Vec3 at = Vec3Sum(ground, Vec3Scaled(Vec3Diff(burst, ground), s));
  trailTimer += dt;
  if (trailTimer > ENV_FW_TRAIL_STEP) {
    // The timer starts afresh instead of keeping the remainder, so one update leaves at most one
    // trail particle, however long it is.
    trailTimer = 0;
    AddParticle(owner, ENV_FW_LIST_TRAIL, at, {}, kFwTrailStart, kFwTrailEnd, kFwTrailLife, kFwTrailColor, 0.1f, 0.4f,
                false);
  }
  // The rocket bursts when its rise is over, at exactly 1 s too, so that
  // none ends without its burst.
  if (age < ENV_FW_RISE) return true;
  if (kind == EnvFwKind::Sphere)
    SphereBurst(owner, at);
  else
    RingBurst(owner, at);
  return false;
}

uint32_t EnvFireworksRocketCount() { return s_fwRockets; }

bool EnvFireworksSpawn(EnvFireworks* fw, EnvFwKind kind) {
  auto* rocket = new EnvFireworksRocket(fw, kind);
  // The new rocket has already counted itself, so at most ENV_FW_ROCKET_LIMIT - 1 stay alive.
  // Deleting it takes the count back down.
  if (s_fwRockets >= ENV_FW_ROCKET_LIMIT) {
    delete rocket;
    return false;
  }
  fw->rockets.AddTail(rocket);
  return true;
}

// ---- The system ---------------------------------------------------------------------------

EnvFireworks* EnvFireworksCreate(const wchar* const textures[ENV_FW_LISTS], const wchar* sound, uint32_t variant) {
  auto* fw = new EnvFireworks();
  // The list finds its links inside the rockets by this offset, so it is set before one can be
  // added.
  fw->rockets.SetOffset(uint32_t(offsetof(EnvFireworksRocket, link)));
  fw->variant = variant;
  const uint32_t black = 0;
  // The light begins black and stays dark until a burst claims it.
  fw->light = GrLightCreate(GR_LIGHT_DIRECTIONAL, &black, 0);
  GrLightSetDirection(fw->light, {0, 0, 1}, 0);
  HGrMaterial materials[ENV_FW_LISTS];
  for (uint32_t l = 0; l < ENV_FW_LISTS; ++l) {
    fw->dynasets[l] = GrDynasetCreate(ENV_FW_FORMAT, 0);
    // A list may go without a texture; its material is then made with a null one.
    HGrTexture texture = textures[l] ? GrTextureLoad(textures[l], 0) : nullptr;
    const uint32_t mode = kFwModes[l];
    materials[l] = GrMaterialCreate(1, &texture, &mode, &ENV_FW_STAGE_FLAGS, nullptr, nullptr, ENV_FW_MATERIAL_FLAGS,
                                    mode == 7 ? kFwLayerMode7 : kFwLayerOther);
    if (texture) HandleClose(texture);
  }
  const HandleRec* geometry[ENV_FW_LISTS] = {fw->dynasets[0], fw->dynasets[1], fw->dynasets[2], fw->dynasets[3]};
  fw->model = GrModelCreate(ENV_FW_LISTS, geometry, materials, nullptr, nullptr);
  for (HGrMaterial m : materials)
    if (m) HandleClose(m);
  // The particles hold their final positions, so the model's own transform is the identity.
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(fw->model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  if (sound) fw->sound = SoundSvcTable().create(sound, ENV_FW_SOUND_FLAGS);
  return fw;
}

void EnvFireworksDestroy(EnvFireworks* fw) {
  // Taken off the list before deletion, and deleted one by one to keep the shared rocket count
  // right.
  while (EnvFireworksRocket* r = fw->rockets.First()) {
    fw->rockets.Unlink(r);
    delete r;
  }
  for (HandleRec*& d : fw->dynasets) EnvFireworksClose(&d);
  EnvFireworksClose(&fw->light);
  EnvFireworksClose(&fw->model);
  if (fw->sound) SoundSvcTable().release(fw->sound);
  fw->sound = nullptr;
  for (Array<EnvFwParticle>& list : fw->lists) list.FreeStorage();
  delete fw;
}

void EnvFireworksUpdate(EnvFireworks* fw, float dt, const Vec3&, const Vec3& view) {
  for (int i = 0; i < 3; ++i) {
    fw->timers[i] -= dt;
    if (fw->timers[i] > 0) continue;
    const float a = kFwSpawn[i][0], b = kFwSpawn[i][1];
    const float r1 = Uniform();
    const float r2 = Uniform();
    // The wait is a random share of a random length between a and b. For the flash, two draws of
    // 0.5 give 0.5 * 3 = 1.5 seconds. The timer is set anew even if the limit refuses the rocket.
    fw->timers[i] = r2 * (a + r1 * (b - a));
    EnvFireworksSpawn(fw, kFwSpawnKinds[i]);
  }

  float lengthSq = view.y * view.y + view.x * view.x;
  Vec3 right{1, 0, 0};
  // A view straight up or down has no horizontal right: any horizontal axis serves.
  if (lengthSq > 0) {
    // The squared length is replaced in place by one over the length. A view of (0.6, 0.8, 0)
    // gives the right axis (0.8, -0.6, 0) and, below, the up axis (0, 0, -1).
    MathFastRsqrt(&lengthSq);
    right = {view.y * lengthSq, -view.x * lengthSq, 0};
  }
  // Has unit length only if the view does, so the view should come in normalised.
  Vec3 up = Vec3Cross(view, right);
  Vec3ScaleBy(right, 0.5f);
  Vec3ScaleBy(up, 0.5f);

  for (Array<EnvFwParticle>& list : fw->lists) {
    // Goes from the end, so that a removal disturbs only places already visited.
    for (uint32_t i = list.Count(); i-- > 0;) {
      EnvFwParticle& p = list[i];
      p.age += dt;
      if (p.age > p.lifetime) {
        // The light has to be given back with its particle, or no later burst could use it.
        if (p.light) FwDarken(fw);
        list.DeleteAtUnordered(i);
        continue;
      }
      // Half the step's acceleration is added before moving, which makes the path exact for
      // constant acceleration; the velocity follows afterwards.
      const Vec3 step = Vec3Sum(p.velocity, Vec3Scaled(p.acceleration, 0.5f * dt));
      Vec3AddTo(p.position, Vec3Scaled(step, dt));
      Vec3AddTo(p.velocity, Vec3Scaled(p.acceleration, dt));
    }
  }

  // Rockets come after the particles, so what they add this time is first drawn at age 0.
  for (EnvFireworksRocket* r : fw->rockets) {
    if (r->Update(dt)) continue;
    fw->rockets.Unlink(r);
    delete r;
  }

  Geometry(fw, right, up);
}

void EnvFireworksDraw(EnvFireworks* fw, Array<HandleRec*>* list) {
  // The list borrows the model, which stays the system's.
  if (fw->model) list->Add(fw->model);
}

// ---- The environment's side -----------------------------------------------------------------

void EnvStartFireworks(EnvState* env, const wchar* const textures[4], const wchar* skyTexture, const wchar* sound,
                       uint32_t variant) {
  if (env->fireworks) return;
  env->fireworks = EnvFireworksCreate(textures, sound, variant);
  env->saved = env->defaults.s;
  // The plain copy shares its names with the defaults; interning gives the saved settings their
  // own hold, so names can be released from the defaults below.
  EnvSettingsIntern(&env->saved);
  EnvSettings& s = env->defaults.s;
  const uint8_t ambient[3] = {118, 116, 105}, sun[3] = {255, 127, 118};
  for (int i = 0; i < 3; ++i) {
    s.ambientColor[i] = ambient[i];
    s.sunColor[i] = sun[i];
    s.fogColor[i] = 0;
  }
  s.ambientIntensity = 0.2f;
  s.sunIntensity = 0.896094f;
  s.sunSize = 0;
  s.hazeWidth = 1.0f;
  s.tintBase = 0.6f;
  for (int i = 1; i < 3; ++i) {
    EnvNameRelease(s.skyTexture[i]);
    s.skyTexture[i] = nullptr;
  }
  // The sky is keyed on its settings' keys, which have not changed, so it has to be told to start
  // over.
  EnvSkyResetKey(env);
  if (skyTexture) EnvSkyCacheTexture(env, skyTexture);
}

void EnvStopFireworks(EnvState* env) {
  if (env->fireworks) {
    EnvFireworksDestroy(env->fireworks);
    env->fireworks = nullptr;
    // Releases the names held by the fireworks' look before the saved settings overwrite them.
    EnvSettingsRelease(&env->defaults.s);
    env->defaults.s = env->saved;
    // The names now belong to the defaults again; emptying the saved copy prevents a second
    // release.
    env->saved = EnvSettings{};
  }
  EnvSkyResetKey(env);
}
