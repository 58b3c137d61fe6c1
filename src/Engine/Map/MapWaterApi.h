#pragma once
// The map's water: a disc of triangles under the camera out to the water
// range, at a level that rises and falls in slow waves, drawn in one of five
// modes from a single texture up to bump-mapped, reflecting, sun-glinting
// water. The environment hands in its blended water record every frame;
// the map's passes draw the disc and render the reflected scene into the
// water's reflection target. Drawing thread only.
//
// Built resources follow the mode: nothing is built until the first update
// (mode 5), and a change of the wanted mode, the range or a texture name
// drops everything to be rebuilt at the next update.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Base/rtl/ArrayApi.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t MAP_WATER_FRAMES = 32;        // pattern frames
constexpr uint32_t MAP_WATER_NOT_SET_UP = 5;     // the mode while nothing is built
constexpr float MAP_WATER_DEFAULT_RANGE = 28072.0f;
constexpr uint32_t MAP_WATER_RINGS = 16;
constexpr uint32_t MAP_WATER_RING_VERTICES = 24;
constexpr uint32_t MAP_WATER_LAYER = 7;
constexpr uint32_t MAP_WATER_CHUNK_VERSION = 1;
// Device capability bits (option 19) the modes above 0 need.
constexpr uint32_t MAP_WATER_CAP_STAGES = 0x80000;                 // modes 1-4
constexpr uint32_t MAP_WATER_CAP_BUMP = 0x8000 | 0x800000;         // modes 3 and 4 as well
constexpr uint32_t MAP_WATER_CAP_PROGRAMS = 0x200;
// The least video memory (option 25) that keeps the high-resolution target.
constexpr uint32_t MAP_WATER_HIGH_RES_MEMORY = 0x4000000;

// The environment's water record: 15 32-bit words.
struct MapWaterRecord {
  float level;
  float range;
  float params[9];  // parameters 1 to 9
  float windX, windY;
  uint8_t colorA[4];  // blue, green, red, alpha
  uint8_t colorB[4];
};
static_assert(sizeof(MapWaterRecord) == 60);

// Texture stage transform indices of the disc.
enum : uint32_t {
  MAP_WATER_STAGE_PATTERN = 0,
  MAP_WATER_STAGE_REFLECTION = 1,
  MAP_WATER_STAGE_DETAIL = 2,
  MAP_WATER_STAGE_GLINT = 3,
  MAP_WATER_STAGE_BASE = 4,
  MAP_WATER_STAGE_FALLOFF = 5,  // modes 3 and 4 without programs
};

// Indices of MapWater::constIds.
enum : uint32_t { MAP_WATER_ABSORPTION = 0, MAP_WATER_FRESNEL = 1, MAP_WATER_PATTERN = 2, MAP_WATER_SPECULAR = 3 };
// Indices of MapWater::mapIds: the stage mappings the programs read as
// constants (scale u, scale v, offset u, offset v), since a program pass
// makes its own coordinates.
enum : uint32_t { MAP_WATER_BUMP_MAP = 0, MAP_WATER_BASE_MAP = 1, MAP_WATER_GLINT_MAP = 2 };

struct MapWater {
  uint32_t constIds[4] = {};
  uint32_t mapIds[3] = {};
  uint8_t colorA[4] = {};  // in use by the colour texture (alpha clamped)
  float range = MAP_WATER_DEFAULT_RANGE;
  HGrMaterial materials[MAP_WATER_FRAMES] = {};  // one per frame in mode 1, else only the first
  uint32_t materialCount = 0;
  HGrModel disc = nullptr;
  std::vector<std::u16string> frameNames;  // none, or the 32 pattern frames
  std::u16string baseName, bumpName;       // empty: the built-in texture
  bool highRes = false;
  float level = 0;
  uint32_t mode = MAP_WATER_NOT_SET_UP;
  bool programs = false;  // modes 3 and 4 drawn by their programs (the device runs programs)
  HGrTexture color = nullptr, falloff = nullptr, base = nullptr, bump = nullptr, target = nullptr,
             radial = nullptr;
  HGrTexture frames[MAP_WATER_FRAMES] = {};
  uint32_t targetWidth = 0, targetHeight = 0;
  uint32_t deviceWidth = 0, deviceHeight = 0;  // the device size the target was made for
  bool shown = false;
  bool available[5] = {true, true, true, true, true};  // modes 0-4; 0 always stays
  float phases[3] = {};
  Vec2 patternScroll{0, 0}, detailScroll{0, 0};
  float frameClock = 0;
  uint32_t frame = 0;
};

MapWater* MapWaterCreate();
// Null when the name list holds 1 to 31 names (a corrupt chunk). Without
// data the high-resolution reflection is on; a chunk of version 1 with its
// flag byte sets it from the byte; any other body leaves it off.
MapWater* MapWaterImport(uint32_t size, const void* data, const wchar* names);
void MapWaterDestroy(MapWater* water);

// Drop every built resource (mode 5) and store the base texture's (A) or
// bump map's (B) name; an empty or null name selects the built-in texture.
void MapWaterSetFileA(MapWater* water, const wchar* name);
void MapWaterSetFileB(MapWater* water, const wchar* name);
void MapWaterSetHighRes(MapWater* water, bool on);

// One frame: the level's waves, the set-up of the mode, the transforms,
// colours and constants. Answers (and stores in `reflect` when given)
// whether the reflection pass is needed.
bool MapWaterUpdateDraw(MapWater* water, const Vec3& focus, float dt, const Vec3& sunDirection,
                        const uint8_t sunColor[3], const MapWaterRecord& record, bool* reflect);
void MapWaterAnimateLevel(MapWater* water, float dt, const MapWaterRecord& record);
void MapWaterSetUp(MapWater* water, const MapWaterRecord& record);
void MapWaterUpdate(MapWater* water, float dt, const Vec3& focus, const Vec3& sunDirection, const uint8_t sunColor[3],
                    const MapWaterRecord& record);

// Appends the disc when the water is shown.
void MapWaterDraw(const MapWater* water, Array<HandleRec*>* list);
// Renders the models into the reflection target (nothing without one);
// `viewport` (fractions x0, y0, x1, y1, y up), when given, is the only part
// of the target drawn and cleared.
void MapWaterDrawReflection(const MapWater* water, uint32_t count, const HGrModel* models,
                            const float* viewport = nullptr);
// The part of the reflection target the water can read when it shows on
// the screen only within `screen` (-1..1, y up): that rectangle turned over
// (the water reads the target upside down), widened by the furthest the bump
// map bends a look-up, on whole texels, as viewport fractions (y up). False
// when that is the whole target.
bool MapWaterReflectionView(const MapWater* water, const float screen[4], float viewport[4]);

// The wanted mode of a record (1 to 4).
uint32_t MapWaterWantedMode(const MapWaterRecord& record);
// Whether a mode samples the reflection target.
inline bool MapWaterModeReflects(uint32_t mode) { return mode >= 1 && mode <= 4; }
// The reflection target's size for a device of w x h; 0 x 0 below 2 in either side.
ImgSize MapWaterTargetSize(uint32_t width, uint32_t height, bool highRes, uint32_t videoMemory);
// The disc's model (one part, no material of its own until the caller's).
HGrModel MapWaterBuildDisc(float range, HGrMaterial material);

// The procedural textures' texels of one level (`side` wide; the falloff
// is 4 rows high). The bump map holds two signed bytes a texel.
void MapWaterFalloffTexels(uint32_t width, uint32_t rows, uint8_t* out);
void MapWaterRadialTexels(uint32_t side, uint8_t* out);
void MapWaterBumpTexels(uint32_t side, uint32_t level, int8_t* out);
