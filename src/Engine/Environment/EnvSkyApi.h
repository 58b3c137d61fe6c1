#pragma once
// The environment's sky (a dome of up to two blended skies, a second dome for
// a third sky texture, a sun billboard) and its cloud layers (up to two flat
// discs that scroll with the wind and can be cut away where the terrain rises
// through them). Both are driven by key-and-weight arrays that the region
// blend fills: each entry names a settings record (a region index, or -1 for
// the defaults) and its weight at the focus point. Game context thread only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdint>
#include <string>
#include <unordered_map>

struct EnvKeyWeight {
  int32_t key;
  float weight;
};

// Adds to an existing key's weight or appends the key.
void EnvKeysAdd(Array<EnvKeyWeight>* keys, int32_t key, float weight);
// Sorts by weight, largest first (ties keep their order); with more than two
// entries keeps the first two and renormalises them to sum 1.
void EnvKeysKeepStrongest(Array<EnvKeyWeight>* keys);
// The packed key bits of (at most two) entries: bits x 256 + key, in order.
int32_t EnvKeysBits(const Array<EnvKeyWeight>& keys);

// The kept keys of the last rebuild. Compared as a list: the packed bits of
// two entries (0, k) equal those of the single entry k, and region indices
// above 255 overlap, so the bits alone would miss a change.
struct EnvKeySet {
  uint32_t count = 0;  // 0: a rebuild is needed
  int32_t keys[2] = {};
  bool operator==(const EnvKeySet&) const = default;
};
EnvKeySet EnvKeysSet(const Array<EnvKeyWeight>& keys);

// Device option 19 bits the sky reads.
constexpr uint32_t ENV_SKY_CAP_PROGRAMS = 0x800000 | 0x8000;
constexpr uint32_t ENV_SKY_CAP_PROGRAM_FORM = 0x200;  // programs instead of the shaded description
constexpr float ENV_DOME_RADIUS = 33941.0f;
constexpr uint32_t ENV_SKY_RINGS = 11;
constexpr uint32_t ENV_SKY_RING_VERTICES = 24;
constexpr uint32_t ENV_SKY_FORMAT = 0x109;  // position, colour, one texture set
constexpr uint32_t ENV_SKY_SORT = 192;
constexpr uint32_t ENV_SKY_SORT_SECOND = 449;
constexpr uint32_t ENV_SKY_SORT_FIXED = 448;
constexpr uint32_t ENV_SKY_LAYER = 4;
constexpr float ENV_SUN_EXTENT = 25000.0f;

// Which material the dome got at its last rebuild.
enum class EnvSkyForm : uint32_t { None = 0, Fixed = 1, Shaded = 2, Programs = 3 };

struct EnvSkyVertex {
  float x, y, z;
  uint32_t color;  // ARGB
  float u, v;
};
static_assert(sizeof(EnvSkyVertex) == 24);

struct EnvSky {
  uint32_t blendIds[2] = {};   // "skyBlendWeights0", "skyBlendWeights1"
  uint32_t scrollIds[2] = {};  // "skyCloudScroll1", "skyCloudScroll2"
  uint32_t hazeId = 0;         // "skyHazeScale"
  EnvKeySet keys;              // of the last material rebuild
  bool third = false;  // some entry has a third sky texture
  float createdRadius = 0;
  float radius = 0;  // set by the set-up
  bool created = false;
  HGrModel dome = nullptr, dome2 = nullptr;
  // Pixel: main dome one and two entries, second dome one and two entries;
  // vertex: second dome, main dome.
  HGrMaterialProgram pixel[4] = {}, vertex[2] = {};
  HGrTexture black = nullptr;
  std::unordered_map<std::u16string, HGrTexture> cache;  // names compared case-sensitively
  float scroll1 = 0, scroll2 = 1.5707964f;
  HGrModel sun = nullptr;
  bool programs = false;
  EnvSkyForm form = EnvSkyForm::None;
  // The materials of every key set the regions can blend, made with the
  // sky (or at its first rebuild after the settings change), so a camera
  // crossing regions makes none; then those of the last few other sets.
  // Dropped when the settings change.
  struct Kept {
    int32_t bits = 0;
    EnvKeySet keys;
    uint32_t features = 0;
    HGrMaterial dome = nullptr, dome2 = nullptr;
    EnvSkyForm form = EnvSkyForm::None;
    bool third = false;
  };
  Array<Kept> kept{16};
  uint32_t keptMade = 0;  // the entries made for the regions; the rest are replaced in turn
  uint32_t keptFeatures = 0;  // the device features the regions' entries were made for
  bool keptReady = false;     // the regions' entries are made
  uint32_t keptNext = 0;  // the entry past those the next materials replace
  // The last few suns built, for the same reason; each holds its texture's name.
  struct KeptSun {
    const wchar* texture = nullptr;
    float size = 0, radius = 0;
    Vec3 direction{};
    HGrModel model = nullptr;
  };
  KeptSun keptSuns[4] = {};
  uint32_t keptSunNext = 0;
};

struct EnvClouds {
  HGrTexture alpha[5] = {};
  float altitudes[5] = {};
  EnvKeySet keys;  // of the last model rebuild
  float scrollU = 0, scrollV = 0;
  HGrGeoset geoset = nullptr;
  HGrModel models[2] = {};
  bool alphaUsed[2] = {};
  // The model of every key with a cloud texture, made at the first rebuild
  // after the settings change, so a camera crossing regions makes none.
  struct Kept {
    int32_t key = 0;
    HGrModel model = nullptr;
    bool alphaUsed = false;
  };
  Array<Kept> kept{8};
  bool keptMade = false;
  float mapRect[4] = {};  // x0, y0, x1, y1 of the map, for the alpha texture's transform
};
constexpr uint32_t ENV_CLOUD_ALPHA_SLOTS = 5;
constexpr uint32_t ENV_CLOUD_RINGS = 7;
constexpr float ENV_CLOUD_RADIUS = 28072.0f;
constexpr uint32_t ENV_CLOUD_SORT = 192;
constexpr uint32_t ENV_CLOUD_LAYER = 8;
