#pragma once
// The fireworks' particle system: what the environment holds while
// fireworks run, and the seams its tests read.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/ListApi.h"
#include "Engine/Environment/EnvApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Sound/SndApi.h"

#include <cstdint>

constexpr uint32_t ENV_FW_LISTS = 4;
constexpr uint32_t ENV_FW_FORMAT = 265;  // position, colour, one texture set
constexpr uint32_t ENV_FW_STAGE_FLAGS = 482;
constexpr uint32_t ENV_FW_MATERIAL_FLAGS = 448;
constexpr uint32_t ENV_FW_SOUND_FLAGS = 1;
constexpr uint32_t ENV_FW_ROCKET_LIMIT = 20;  // counting the new rocket
// Each particle takes four vertices of a list's 16-bit indices.
constexpr uint32_t ENV_FW_LIST_MAX = 65536 / 4;
constexpr float ENV_FW_DOME = 14036.0f;
constexpr float ENV_FW_RISE = 1.0f;
constexpr float ENV_FW_TRAIL_STEP = 1.0f / 40.0f;
constexpr float ENV_FW_LIGHT_FACTOR = 2.0f;
constexpr float ENV_FW_SHORT_DIRECTION = 0.010000001f;  // squared length below which a direction is straight down

// Lists: 0 flashes and ring bursts, 1 sphere bursts, 2 trails, 3 none.
enum : uint32_t { ENV_FW_LIST_FLASH = 0, ENV_FW_LIST_SPHERE = 1, ENV_FW_LIST_TRAIL = 2 };
enum class EnvFwKind : uint32_t { Flash = 1, Ring = 2, Sphere = 3 };

struct EnvFwParticle {
  Vec3 position, velocity, acceleration;
  float age, lifetime;
  float startSize, endSize;
  uint8_t color[4];  // blue, green, red, alpha
  uint32_t light;    // carries the firework light
  float fadeIn, hold;
};
static_assert(sizeof(EnvFwParticle) == 68);

struct EnvFireworks;

struct EnvFireworksRocket {
  EnvFireworksRocket(EnvFireworks* owner, EnvFwKind kind);
  ~EnvFireworksRocket();
  EnvFireworksRocket(const EnvFireworksRocket&) = delete;
  EnvFireworksRocket& operator=(const EnvFireworksRocket&) = delete;
  // One step; false when the rocket is done.
  bool Update(float dt);

  EnvFireworks* owner;
  ListLink link;
  Vec3 ground{};
  Vec3 burst{};
  float age = 0;
  float trailTimer = 0;
  EnvFwKind kind;
};

struct EnvFireworks {
  HGrDynaset dynasets[ENV_FW_LISTS] = {};
  List<EnvFireworksRocket> rockets;
  HGrLight light = nullptr;
  uint32_t lightInUse = 0;
  HGrModel model = nullptr;
  float timers[3] = {};  // flash, ring rocket, sphere rocket
  Array<EnvFwParticle> lists[ENV_FW_LISTS] = {Array<EnvFwParticle>(3), Array<EnvFwParticle>(3), Array<EnvFwParticle>(3),
                                              Array<EnvFwParticle>(3)};
  HSound sound = nullptr;
  uint32_t variant = 0;
  Vec3 boundsMin{}, boundsMax{};  // of the last geometry
};

// The textures of lists 0 to 3 and the sound (null: none).
EnvFireworks* EnvFireworksCreate(const wchar* const textures[ENV_FW_LISTS], const wchar* sound, uint32_t variant);
void EnvFireworksDestroy(EnvFireworks* fw);
void EnvFireworksUpdate(EnvFireworks* fw, float dt, const Vec3& focus, const Vec3& view);
void EnvFireworksDraw(EnvFireworks* fw, Array<HandleRec*>* list);

// Makes a rocket of the kind and links it, or destroys it at once when the
// limit is reached; true when it was linked.
bool EnvFireworksSpawn(EnvFireworks* fw, EnvFwKind kind);
// The rockets that exist in the module.
uint32_t EnvFireworksRocketCount();
// A point of the burst dome and a direction from the current context's
// 15-bit generator (not normalised; straight down when too short).
Vec3 EnvFireworksBurstPoint();
Vec3 EnvFireworksDirection();
// The fade of a particle at its age (0 to 1).
float EnvFireworksFade(const EnvFwParticle& p);
// The vertex colour of a particle with that fade (ARGB).
uint32_t EnvFireworksColor(const EnvFwParticle& p, float fade);
// The six colours of a variant (blue, green, red, alpha).
const uint8_t (*EnvFireworksColors(uint32_t variant))[4];
