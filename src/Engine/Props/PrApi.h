#pragma once
// Props: the placed models of a map (buildings, trees, gates, statues), one
// set per loaded map. The set is made from the map's prop block (PrImport) or
// empty (PrCreate). Each frame PrUpdate collects the props near the camera
// that the map's visibility shows, through a partition of 16 x 96-unit cells,
// and PrDraw builds each listed prop's model the first time it is seen,
// advances its animation, fades props that hide the point the camera
// follows, and appends what is to be drawn to the pass's list. Other modules
// reach single props by a 32-bit key through the map.
//
// The prop block comes from the map file: a malformed one is refused
// (PrImport answers null, PrBloat false) and never read past its end. A bad
// argument from code (null set, index out of range) is a fatal assertion.
// Game thread only.
//
// The module shares its prefix with the preferences (Platform/Pr): include
// this header with its folder.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapParamsApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Services/MsProgressApi.h"
#include "Engine/Services/PartitionApi.h"

#include <cstdint>

constexpr uint32_t PR_DATA_MAGIC = 0x39583392;
constexpr uint32_t PR_DATA_VERSION = 17;      // written by the expansion
constexpr uint32_t PR_DATA_VERSION_ALT = 18;  // read like 17
constexpr uint32_t PR_PACKED_RECORD_SIZE = 20;
constexpr uint32_t PR_EXPANDED_RECORD_SIZE = 48;

// Block chunk ids.
enum : uint32_t {
  PR_CHUNK_PROPS = 0,
  PR_CHUNK_OUTLINE_VERTICES = 1,
  PR_CHUNK_PLANE_OWNERS = 2,
  PR_CHUNK_LINK_EDGES = 3,
  PR_CHUNK_KEYS = 4,
  PR_CHUNK_SLOT_TEXTURES = 6,
};

// Prop flags: the low byte as stored, plus PR_FLAG_KEYED.
enum : uint32_t {
  PR_FLAG_NO_PATH = 0x01,         // the model gives no path planes
  PR_FLAG_ALWAYS_DRAWN = 0x02,    // outside the partition, in both lists every frame
  PR_FLAG_NOT_KEYED = 0x04,       // a key does not add PR_FLAG_KEYED
  PR_FLAG_CREATE_40 = 0x08,       // the model is made with creation flag 0x40
  PR_FLAG_KEYED = 0x10,           // set on import for props with a key
  PR_FLAG_CUBE_MAP = 0x20,        // slot 4: the map's cube texture at the prop
  PR_FLAG_EFFECT = 0x40,          // slot 5: post-processing effect 3; drawn into the effect list too
  PR_FLAG_CLASS = 0x80,           // shown by debug modes 1 and 2
};

constexpr uint32_t PR_PARTITION_FACTOR = 16;  // cells of 16 x 96 units
constexpr uint32_t PR_VIS_LEVEL = 3;          // log2(16) - log2(2)
constexpr float PR_DRAW_DISTANCE_UNIT = 21504.0f;
constexpr float PR_DRAW_DISTANCE_MAX = 36864.0f;
constexpr float PR_DEFAULT_RADIUS = 200.0f;  // partition half size before the model file is known
constexpr uint32_t PR_DEBUG_MODE_NORMAL = 6;
constexpr uint32_t PR_DEBUG_MODES = 7;
constexpr uint32_t PR_EFFECT_SLOT = 3;  // the post-processing effect the flagged props sample
constexpr uint32_t PR_MODEL_LAYER = 3;

// A vertex of the outlines props give to path building, as stored.
struct PrOutlineVertex {
  float x, y, z;
  uint32_t plane;
  uint32_t flags;
  uint16_t link;
  uint16_t otherPlane;
};
static_assert(sizeof(PrOutlineVertex) == 24, "stored outline vertex");

// Model file flags.
enum : uint32_t {
  PR_FILE_FILLED = 0x1,   // radius, top and bottom are known
  PR_FILE_NO_FADE = 0x2,  // the model file has flag 0x40
};

// One per distinct model file name of a set.
struct PrModelFile {
  HashLink link;
  wchar* name = nullptr;  // owned
  // Reference point 0 of the model, unscaled: the props' vertical extent is
  // z - scale x top to z - scale x bottom.
  float radius = 0, top = 0, bottom = 0;
  uint32_t flags = 0;
};

struct PrKeyEntry {
  uint32_t key;
  uint32_t prop;
  HashLink link;
};

// Brightness, contrast, hue, saturation, value; the hash is the exclusive-or
// of their five words.
struct PrColor {
  uint32_t hash;
  float values[5];
};

// A texture hook is called with the reloaded texture, its value and whether
// the texture is the model's slot-2 one (else slot 1).
using PrTextureHookFn = void (*)(HGrTexture texture, uint32_t value, uint32_t slot2);
struct PrTextureHook {
  uint32_t value;
  PrTextureHookFn hook;
};

namespace IProps {
struct Prop {
  uint16_t color = 0;  // into the colour table; 0 none
  uint16_t hook = 0;   // into the hook table; 0 none
  // Its first stamp lists the prop in the visible list, its second in the
  // reflection list.
  PartitionLink link;
  uint32_t index = 0;
  Vec3 position{};
  Vec3 forward{};
  Vec3 up{};
  float scale = 1;
  PrModelFile* file = nullptr;
  HModel model = nullptr;  // made by the first pass that draws the prop
  uint32_t animationKey = 0;  // the update key of the last pass that advanced it
  uint32_t drawnStamp = 0;    // the main-pass stamp of the last main pass that drew it
  uint32_t firstDrawable = 0, drawableCount = 0;  // its slice of the drawable list
  uint32_t sequenceId = 0, sequenceFlags = 0;     // restarted when the model is made
  uint32_t flags = 0;
  float opacity = 1.0f;
  float fadeDelay = 1.5f;
  PrKeyEntry* key = nullptr;
  wchar* slot3Name = nullptr;  // owned; null none
};
}  // namespace IProps

struct PrPropSet {
  PrPropSet();
  ~PrPropSet();
  PrPropSet(const PrPropSet&) = delete;
  PrPropSet& operator=(const PrPropSet&) = delete;

  TBlockPool<PrKeyEntry> keyPool{"PrKeyEntry"};
  Hash<PrKeyEntry> keys{HASH_LINK_OFFSET(PrKeyEntry, link)};
  Hash<PrModelFile> files{HASH_LINK_OFFSET(PrModelFile, link)};
  Array<PrColor> colors{10};
  Array<PrTextureHook> hooks{32};
  // The viewer of the last update.
  float distance = 0;
  Vec3 camera{};
  Vec3 toFollowed{};  // camera to followed point
  Vec3 unit{};        // its direction
  float drawDistance = 0;
  uint32_t debugMode = PR_DEBUG_MODE_NORMAL;
  Array<IProps::Prop*> alwaysDrawn{64};
  Partition partition;
  uint32_t drawRadiusCells = 0;
  uint32_t visLevel = PR_VIS_LEVEL;
  Array<IProps::Prop*> props{64};
  TBlockPool<IProps::Prop> propPool{"IProps::Prop"};
  Array<HGrModel> drawables{64};
  Array<void*> reflection{64};  // IProps::Prop*
  uint32_t mainStamp = 1;
  Array<void*> visible{64};  // IProps::Prop*
  // Path outline data, kept only by an import that asks for it.
  Array<PrOutlineVertex> outlineVertices{10};
  Array<uint16_t> planeOwners{128};
  Array<Vec2> linkEdges{32};
  HGrTexture effect = nullptr;  // compared by handle; no reference held
};

// What PrGetPropList appends per prop.
struct PrPropListEntry {
  const wchar* fileName;
  Vec3 position;
  Vec3 forward;
  Vec3 up;
  float scale;
  int32_t key;  // -1 none
  uint32_t flags;
  uint32_t index;
};

// ---- Sets --------------------------------------------------------------------------------

// An empty set over the map rectangle (clipped to PARTITION_MAX_CELLS
// partition cells an axis).
PrPropSet* PrCreate(const MapRect& rect);
// A set from an expanded prop block and its file-name list (double-zero
// terminated; null none). `keepPathData` keeps the outline chunks. Null,
// logged, on a malformed block or a map too large for the partition.
PrPropSet* PrImport(const MapRect& rect, uint32_t size, const void* data, const wchar* names, bool keepPathData);
void PrDestroy(PrPropSet* set);
// The detail used by later PrCreate/PrImport calls; 0 is taken as 1.
void PrSetDetailSetting(uint32_t value);
// `normal` 0 while a cinematic runs.
void PrSetCinematicMode(uint32_t normal);

// Expands a packed prop block into `out` (appended). False on a malformed block.
bool PrBloat(uint32_t size, const void* data, const wchar* names, MsProgress* progress, Array<uint8_t>* out);

// The path outline builder, run by PrBloat over the expanded props chunk
// (`bytes` of records, each followed by its outline points, which it may
// update in place: the records' radii). Appends the outline vertices, the
// owner of each path plane and the ground link edges' end points.
bool PrOutlineBuild(uint32_t propCount, uint32_t bytes, uint8_t* records, const wchar* names,
                    MsProgress* progress, Array<PrOutlineVertex>* vertices, Array<uint16_t>* planeOwners,
                    Array<Vec2>* edgePoints);

// Appends the set's outline vertices and its ground link edges' end points
// (kept only by an import that asked for path data).
void PrGetPathOutlines(const PrPropSet* set, Array<PrOutlineVertex>* vertices, Array<Vec2>* points);
// The owner prop of each path plane (entry 0, the ground, holds 0) and their count.
const uint16_t* PrGetPathPlaneIds(const PrPropSet* set, uint32_t* count);

// ---- Ray tests --------------------------------------------------------------------------

// Whether the ray from `origin` along `direction` over *distance meets the
// prop's bounding cylinder (model radius, top and bottom times its scale);
// a hit sets *distance to the horizontal distance to the entry point. A
// distance below 0.1 answers false untested.
bool PrIntersectBounds(const PrPropSet* set, uint32_t index, const Vec3& origin, const Vec3& direction,
                       float* distance);
// Whether the ray (unit direction) hits one of the drawables the prop gave
// this frame's main pass; the nearest hit shortens *distance. False for a
// prop the pass did not draw.
bool PrIntersectDrawn(const PrPropSet* set, uint32_t index, const Vec3& origin, const Vec3& direction,
                      float* distance);
// Tests the segment from `origin` to origin + direction x *distance against
// the collision meshes of the props listed for the view. On a hit *distance
// shrinks to the nearest one, whose prop index and collision part (1-based:
// the prop's path plane + 1) go out; without one both are 0.
bool PrIntersectSegment(const PrPropSet* set, const Vec3& origin, const Vec3& direction, float* distance,
                        uint32_t* prop, uint32_t* part);

// ---- Frame passes --------------------------------------------------------------------------

// Lists the props to draw for the camera: the map's visibility at the
// partition's level decides which cells are seen.
void PrUpdate(PrPropSet* set, const Vec3& camera, const Vec3& followed, float range);
// The same with the visibility bit grids given (main view, reflection; null none).
void PrUpdateWithBits(PrPropSet* set, const Vec3& camera, const Vec3& followed, float range,
                      const uint32_t* mainBits, const uint32_t* reflectionBits);
// Main pass when `reflection` is 0, else the reflection pass (no effect list).
void PrDraw(PrPropSet* set, uint32_t reflection, float seconds, uint32_t updateKey, Array<HGrModel>* drawList,
            Array<HGrModel>* effectList);

// ---- Props -----------------------------------------------------------------------------

uint32_t PrGetCount(const PrPropSet* set);
// The index of the prop with the key, or -1.
int32_t PrFindProp(const PrPropSet* set, uint32_t key);
// The prop's model file name; null until its model is made.
const wchar* PrGetFileName(const PrPropSet* set, uint32_t index);
// A new handle to the prop's model (the caller closes it); null until made.
HModel PrGetPropModel(const PrPropSet* set, uint32_t index);
int PrLoadSlotTexture(PrPropSet* set, uint32_t index, uint32_t slot);
// Stores the sequence for when the model is made, and plays it now when it is.
int PrPlaySequence(PrPropSet* set, uint32_t index, uint32_t sequenceId, uint32_t sequenceFlags);
void PrSetPropColor(PrPropSet* set, uint32_t index, const float values[5]);
// Value 0 removes the hook. A value already in the table keeps the function
// stored with it.
void PrSetPropTextureHook(PrPropSet* set, uint32_t index, uint32_t value, PrTextureHookFn hook);
// Advances the debug display mode (0-6, 6 normal); answers the previous one.
uint32_t PrCycleDebugMode(PrPropSet* set);
// The height of the prop model's collision plane `plane` (0-based) at the
// point, searched within `radius`; 0 when the model is not made or has none there.
int PrQueryAltitude(PrPropSet* set, uint32_t index, uint32_t plane, const Vec3& point, float radius, float* z);
void PrGetPropList(const PrPropSet* set, Array<PrPropListEntry>* out);

// ---- Forwarders on the current map's props (nothing without a map or prop) ----------------

void MapPropSetPathEnabled(uint32_t key, int32_t plane, int enable);
int MapPropLoadSlotTexture(uint32_t key, uint32_t slot);
int MapPropPlaySequence(uint32_t key, uint32_t sequenceId, uint32_t sequenceFlags);
void MapPropSetColor(uint32_t key, const float values[5]);
void MapPropSetTextureHook(uint32_t key, uint32_t value, PrTextureHookFn hook);
// Null without a map or when the prop's model is not made.
const wchar* MapGetPropFileName(uint32_t index);
// Cycles the props' debug display mode.
void MapTogglePropDebug();

// ---- The current map in and out of cinematic mode ------------------------------------------
// Terrain budget, props and groundcover switch to their cinematic settings
// and back. The props' mode is process-wide, so the end puts it back even
// when the map has gone meanwhile; the rest needs a map.
void MapCinematicBegin();
void MapCinematicEnd();

// The names other modules call the same operations by.
inline void MapPropSetTint(uint32_t key, const float values[5]) { MapPropSetColor(key, values); }
inline void MapPropSetTintOwner(uint32_t key, uint32_t value, PrTextureHookFn hook) {
  MapPropSetTextureHook(key, value, hook);
}
inline void MapPropAddCollision(uint32_t key, const float values[5]) { MapPropSetTint(key, values); }
inline void MapPropAddCollisionData(uint32_t key, uint32_t value, PrTextureHookFn hook) {
  MapPropSetTintOwner(key, value, hook);
}
