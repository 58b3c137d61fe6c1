#pragma once
// The map's environment: its default settings and the regions (circles, or
// outlines with a fade band) that override groups of them, the tags by which
// the game switches a region's settings, the blend of the regions at a point,
// and the light set the settings drive. Made from the map's environment chunk
// (or as the built-in defaults when the map has none), on the game context's
// thread; only the interned names' reference counts are shared.
//
// Every byte of the chunk comes from outside: a malformed block is refused
// with nothing kept. Misuse by code (releasing a name never interned, a
// blended colour byte of 255.5 or more) is a fatal assertion.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Environment/EnvSkyApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Map/MapParamsApi.h"
#include "Engine/Services/PartitionApi.h"

#include <cstdint>
#include <unordered_map>

// Group bits of EnvSettings::groups.
enum : uint32_t {
  ENV_GROUP_CLOUD = 0x1,
  ENV_GROUP_TINT = 0x2,
  ENV_GROUP_FOG = 0x4,
  ENV_GROUP_LIGHTS = 0x8,
  ENV_GROUP_EXTRA = 0x20,
  ENV_GROUP_SKY = 0x40,
  ENV_GROUP_WATER = 0x80,
  ENV_GROUP_WIND = 0x100,
};

constexpr uint32_t ENV_MAGIC = 0x92991030;
constexpr uint32_t ENV_VERSION_LOW = 16;
constexpr uint32_t ENV_PARTITION_FACTOR = 16;
constexpr int32_t ENV_KEY_DEFAULT = -1;  // the default settings in a key-and-weight array
constexpr int32_t ENV_KEY_REBUILD = -2;  // a cloud or sky key that forces a rebuild

// Names are interned (EnvNameIntern): equal names share one pointer, so a
// change of name is a change of pointer. Colours are bytes blue, green, red
// (and alpha where there are four).
struct EnvSettings {
  float centreX = 0, centreY = 0;
  float innerSq = 0, outerSq = 0;
  uint32_t groups = 0;
  // Cloud layer.
  float cloudOpacity = 0, cloudFade = 0, cloudAltitude = 0, cloudScale = 0, cloudScroll = 0;
  const wchar* cloudTexture = nullptr;
  // Screen tint.
  float tintBase = 0, tintSaturation = 0, tintAmount = 0;
  uint8_t tintColor[3] = {};
  // Fog.
  uint8_t fogColor[3] = {};
  float fogStart = 0, fogEnd = 0, range2Start = 0, range2End = 0;
  // Lights.
  uint8_t ambientColor[3] = {};
  float ambientIntensity = 0;
  uint8_t sunColor[3] = {};
  float sunIntensity = 0;
  float sunAngle = 0;
  const wchar* extraName = nullptr;
  // Sky.
  float skyA = 0, hazeOffset = 0, hazeWidth = 0;
  const wchar* skyTexture[3] = {};
  float scroll1 = 0, scroll2 = 0, sunSize = 0;
  const wchar* sunTexture = nullptr;
  // Water: parameter 0 is the level.
  uint32_t waterKind = 0, waterFlags = 0;
  float water[10] = {};
  uint8_t waterColorA[4] = {}, waterColorB[4] = {};
  const wchar* waterTextureA = nullptr;
  const wchar* waterTextureB = nullptr;
  // Wind.
  float windAzimuth = 0, windElevation = 0, windGust = 0, windSpeed = 0;
};

struct EnvTag {
  uint32_t number = 0;
  int32_t region = -1;  // -1: the default settings
  uint32_t flags = 0;   // bit 0: stored settings, left out of the blend
};
constexpr uint32_t ENV_TAG_STORED = 1;

struct EnvRegion {
  EnvSettings s;
  int32_t index = -1;
  PartitionLink link;
  EnvTag* tag = nullptr;
  Array<Vec2> outline{16};
};

// The light set: a fill light that follows the view (zone A), the sun, and a
// second sun in zone B.
struct EnvLight {
  HGrLight fill = nullptr;
  HGrLightZone zoneA = nullptr;
  HGrLight sun = nullptr;
  Vec3 sunDirection{};
  HGrLight sun2 = nullptr;
  HGrLightZone zoneB = nullptr;
};

// A lights record: the lights group and the sun angle of a settings record.
struct EnvLightsRecord {
  uint8_t ambientColor[3];
  float ambientIntensity;
  uint8_t sunColor[3];
  float sunIntensity;
  float sunAngle;
};
EnvLightsRecord EnvLightsOf(const EnvSettings& s);

struct EnvFireworks;
struct EnvState;
struct MapWater;
struct TrnTerrain;

// The fireworks' entry points, filled by the fireworks module; empty hooks do nothing.
struct EnvFireworksHooks {
  void (*advance)(EnvState* env, float dt, const Vec3& focus, const Vec3& view) = nullptr;
  void (*draw)(EnvState* env, Array<HandleRec*>* list) = nullptr;
  void (*stop)(EnvState* env) = nullptr;  // restores the default settings
};
EnvFireworksHooks& EnvFireworksHookTable();

struct EnvState {
  EnvState();
  ~EnvState();
  EnvState(const EnvState&) = delete;
  EnvState& operator=(const EnvState&) = delete;

  EnvClouds clouds;
  Array<EnvKeyWeight> cloudKeys{32};  // refilled by each blend
  int32_t cloudSetKey = ENV_KEY_REBUILD;  // packed keys of the last cloud rebuild
  EnvFireworks* fireworks = nullptr;      // while fireworks run
  EnvLight light;
  EnvSky sky;
  Array<EnvKeyWeight> skyKeys{32};
  int32_t skyKey = ENV_KEY_REBUILD;  // packed keys of the last sky rebuild
  EnvSettings current;
  uint32_t reflection = 0;
  float rangeFactor = 1.0f;
  Vec3 windDirection{1, 0, 0};
  EnvRegion defaults;
  Array<EnvRegion*> regions{64};
  EnvSettings saved;
  Partition partition;
  std::unordered_map<uint32_t, EnvTag*> tags;  // by number
  Array<EnvTag*> tagList{16};                    // every tag, owned
};
using EnvEnvironment = EnvState;

// ---- Names -----------------------------------------------------------------------

// The interned copy of `name` (null stays null), its count raised by one.
const wchar* EnvNameIntern(const wchar* name);
// Lowers the count of an interned name (null does nothing); the entry goes at 0.
void EnvNameRelease(const wchar* name);
// The count of an interned name; 0 when it has none (test seam).
uint32_t EnvNameCount(const wchar* name);
// The eight names of a settings record, water texture A first.
void EnvSettingsIntern(EnvSettings* s);
void EnvSettingsRelease(EnvSettings* s);

// ---- Creation -------------------------------------------------------------------

// The built-in defaults (no names).
EnvSettings EnvSettingsDefault();
// The default environment over the map area, set up.
EnvState* EnvCreateDefault(const MapRect& area);
// Reads an environment block with its chunk's file-name list (a
// double-zero-terminated list; null for none) and sets it up with the
// terrain and water (either may be null); null when the block is malformed
// or the area has too many partition cells (logged).
EnvState* EnvImport(const MapRect& area, uint32_t size, const void* data, const wchar* names,
                    const TrnTerrain* terrain = nullptr, MapWater* water = nullptr);
// Current settings from the defaults, the light set, the sky's radius, the
// cloud alpha textures (with a terrain), the regions numbered and placed in
// the partition, the water's texture names and the device fog. False
// (logged) when the area has more partition cells an axis than the
// partition takes.
bool EnvSetUp(EnvState* env, const MapRect& area, const TrnTerrain* terrain = nullptr, MapWater* water = nullptr);
// Stops fireworks, frees everything, switches the device fog off and resets
// post-processing. Null does nothing.
void EnvDestroy(EnvState* env);

// ---- Per frame -------------------------------------------------------------------------

// Blends the regions at the focus point and drives the fog, wind, screen
// tint, clouds, lights, sky and water from the result; answers the water's
// reflection answer (false without water).
bool EnvUpdate(EnvState* env, MapWater* water, float dt, const Vec3& focus, const Vec3& view);
// Appends the cloud layers, the sky and the fireworks.
void EnvDraw(EnvState* env, const Vec3& camera, Array<HandleRec*>* list);

// The water record of a settings record and a wind direction.
struct MapWaterRecord;
void EnvWaterRecord(const EnvSettings& s, const Vec3& wind, MapWaterRecord* out);
// Each byte of the sun colour times the sun intensity, rounded.
void EnvSunLightColor(const EnvSettings& s, uint8_t out[3]);
// The wind vector at a wind clock value (the gust's turning direction mixed in).
Vec3 EnvWindVector(const EnvSettings& s, float clock, Vec3* direction);
// The module's wind clock (seconds of wind animation).
float EnvWindClock();
void EnvSetWindClock(float clock);  // test seam

// ---- Queries ---------------------------------------------------------------------------

// Five 32-bit values: ambient colour (blue, green, red, 0), ambient
// intensity, sun colour, sun intensity, sun angle.
void EnvGetShadowInfo(const EnvState* env, uint32_t out[5]);
void EnvGetShadowInfoAlt(const EnvState* env, uint32_t out[5]);  // of the default settings
Vec3 EnvGetSunDirection(const EnvState* env);
// 0 the renderer's default light zone, 1 zone A, 2 zone B; others are fatal.
void EnvSelectLight(EnvState* env, uint32_t kind);
float EnvGetWaterLevel(const EnvState* env);
float EnvGetDrawRange(const EnvState* env);
void EnvGetFogColor(const EnvState* env, uint8_t out[3]);
uint32_t EnvReflectionFlags(const EnvState* env);
uint32_t EnvGetWaterKind(const EnvState* env);
uint32_t EnvReflectionEnabled(const EnvState* env);
float EnvGetScaledRange(const EnvState* env);

// The module's range factor: at least 0.1; each environment's next update
// sets its fog again.
void EnvSetRangeFactor(float factor);
float EnvGetRangeFactor();

// ---- Sky and clouds --------------------------------------------------------------------

void EnvSkyAdvance(EnvState* env, float dt, const EnvSettings& now);
void EnvSkyDraw(EnvState* env, Array<HandleRec*>* list);
void EnvSkyDestroy(EnvSky* sky);
void EnvSkyResetKey(EnvState* env);
// Loads the texture of `name` into the sky's texture cache (kept until the
// sky goes), where any settings that name it find it.
void EnvSkyCacheTexture(EnvState* env, const wchar* name);
// The dome's 264 vertices and 460 triangles (1380 indices).
void EnvSkyDomeGeometry(float radius, EnvSkyVertex* vertices, uint16_t* indices);
// The sun quad's four corners (centre +- u +- v); false when there is no sun.
bool EnvSkySunQuad(const Vec3& sunDirection, float radius, float size, Vec3 corners[4]);
// The fixed-function dome's combine codes and stage flags for one or two
// entries, by whether each names a second sky texture; answers the stage
// count (textures: entry 0's first and second, then entry 1's, skipping
// the second ones that are not named when neither entry has one).
uint32_t EnvSkyFixedStages(uint32_t entries, const bool hasTexture2[2], uint32_t codes[4], uint32_t stageFlags[4]);

void EnvCloudsBuildAlpha(EnvState* env, const TrnTerrain* terrain);
// One alpha texture's pixels (w x h ARGB words) for altitude A and fade band f.
void EnvCloudAlphaPixels(const TrnTerrain* terrain, float altitude, float fade, uint32_t* w, uint32_t* h,
                         Array<uint32_t>* out);
void EnvCloudsAdvance(EnvState* env, float dt, const Vec3& wind);
void EnvCloudsDraw(EnvState* env, const Vec3& camera, Array<HandleRec*>* list);
void EnvCloudsDestroy(EnvClouds* clouds);
void EnvCloudsResetKey(EnvState* env);
// The settings record of a key (-1: the defaults).
const EnvSettings& EnvSettingsOfKey(const EnvState* env, int32_t key);

// ---- Regions and the blend ---------------------------------------------------------

// Whether the point is inside the region, and its weight there (0 to 1).
bool EnvRegionWeight(float x, float y, const EnvRegion& region, float* weight);

struct EnvBlend {
  EnvSettings settings;
  const EnvRegion* cloud = nullptr;  // the strongest region of each unblended group
  const EnvRegion* sky = nullptr;
  const EnvRegion* water = nullptr;
};
// The settings at (x, y); refills the environment's cloud and sky
// key-and-weight arrays.
EnvBlend EnvBlendAt(EnvState* env, float x, float y);

// ---- Lights ----------------------------------------------------------------------

void EnvLightCreate(EnvLight* light, const EnvLightsRecord& record, const MapRect& area);
// Sends the renderer only what changed; the fill light follows the view every call.
void EnvLightUpdate(EnvLight* light, const EnvLightsRecord& old, const EnvLightsRecord& now, const Vec3& view);
void EnvLightDestroy(EnvLight* light);

// ---- Fades -------------------------------------------------------------------------

// Copies the settings of the region tagged `source` into the region tagged
// `target` (or into the defaults when no such region exists) at once, and
// makes the next update rebuild the cloud layers and the sky. An unknown
// source, or one attached to the defaults, is logged and changes nothing.
void EnvFade(EnvState* env, uint32_t target, uint32_t source);

// On the current map (nothing without one or without an environment): the
// fade of EnvFade. The duration is taken from the callers and not used:
// fades switch the settings at once, there is no blending over time.
void MapEnvFade(uint32_t target, uint32_t source, float seconds);

// ---- Fireworks ----------------------------------------------------------------------

// Starts the fireworks (textures of particle lists 0 to 3, the sky texture,
// the sound or null, colour variant 0 or another) and puts the night look on
// the default settings, keeping a copy of them; nothing when they run already.
void EnvStartFireworks(EnvState* env, const wchar* const textures[4], const wchar* skyTexture, const wchar* sound,
                       uint32_t variant);
// Stops them and puts the kept default settings back; the sky is rebuilt.
void EnvStopFireworks(EnvState* env);
// The same on the current map's environment (nothing without one).
void MapStartFireworks(const wchar* const textures[4], const wchar* skyTexture, const wchar* sound,
                       uint32_t variant);
void MapStopFireworks();

// The procedure that plays the server's music entries (null: they are
// dropped with a line in the log); the mission client fills it.
using MapMusicProc = void (*)(uint32_t entry);
void MapSetMusicHook(MapMusicProc play);
MapMusicProc MapGetMusicHook();

// On the current map's environment; without a map or environment the
// outputs are zeros and nothing is selected.
// Kind 0: EnvGetShadowInfo; 1: EnvGetShadowInfoAlt; another kind is fatal.
void MapGetEnvShadowInfo(uint32_t kind, uint32_t out[5]);
void MapEnvSelectLight(uint32_t kind);
// The water kind (0-3); 0 without a map or environment.
uint32_t MapEnvGetWaterKind();
// The names other modules call them by: the water kind is the only water
// type a map has, and selecting a light zone is all "getting" a light does.
inline uint32_t MapGetWaterType() { return MapEnvGetWaterKind(); }
inline void MapEnvGetLight(uint32_t kind) { MapEnvSelectLight(kind); }
