#pragma once
// Material sets of the model module: the renderer materials of a geometry
// definition built for one key, shared by the instances that ask for the same
// combination, and the module's defaults, switches and effect tables that
// the material builders share. Game context only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/ListApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"

struct ModelInstance;
struct ModelEffectData;

// Keys a set is built for besides the effect keys (0: no effect).
constexpr int32_t MODEL_KEY_TRANSLUCENT = 1;
constexpr int32_t MODEL_KEY_OVERLAY = 2;
constexpr int32_t MODEL_KEY_MIP_DISPLAY = -1;
constexpr int32_t MODEL_KEY_PART_COUNT = -2;

// Build flags: renderer creator flags that every material of a set gets.
enum : uint32_t {
  MODEL_BUILD_WAIT_FOR_TEXTURES = 0x2,
  MODEL_BUILD_FLAG_100 = 0x100,    // instance state 0x80
  MODEL_BUILD_FLAG_800 = 0x800,    // instance state 0x100
  MODEL_BUILD_FLAG_1000 = 0x1000,  // instance state 0x40
};

// One key's materials of a geometry definition. The definition link is first:
// the definition's list of sets is kept at offset 0.
struct ModelMaterialSet {
  ListLink definitionLink;
  ListLink releasedLink;  // on the global released list while no instance holds the set
  int32_t key;
  HGrTexture slotTextures[MODEL_SLOT_TEXTURES];  // own handles, compared by texture
  uint32_t buildFlags;
  uint32_t instanceFlags;  // state bits the set imposes while current: 0x800, 0x1000, 0x20000000
  uint32_t count;  // stage materials, then binary materials
  // Four arrays of `count` entries in one zero-filled allocation (null when count is 0).
  HGrMaterial* materials;
  uint32_t* constantBegin;
  uint32_t* constantEnd;
  const uint8_t** effectEntries;  // per binary material the effect table entry that replaced it
  const uint8_t* effectTable;     // the table data the set was built with; null for none
  ModelEffectData* effectData;    // a reference that keeps `effectTable` alive
  Array<uint32_t> constants{64};  // indices of the definition's material constants
  uint32_t refCount;
  uint32_t releaseTime;  // set clock when the count last reached 0
};

// Makes `*current` the set of the definition for `key` (building it when no
// cached set has the same key, slot textures and build flags), releasing the
// set it replaces; its instance flags leave `*state` and the new set's enter
// it. `slots` are the six slot textures the materials draw with.
void ModelGetMaterialSet(ModelGeometryDef* geometry, int32_t key, const HGrTexture* slots, uint32_t texTransformCount,
                         ModelMaterialSet** current, uint32_t* state);
// Drops one reference; a set nobody holds is parked for ten seconds of model time.
void ModelMaterialSetRelease(ModelGeometryDef* geometry, ModelMaterialSet* set);
// The build flags an instance with state bits `state` gets now.
uint32_t ModelMaterialBuildFlags(uint32_t state);
// 1 when every geoset part's opaque material is ready, or while the material
// wait is skipped; an instance without sets has nothing to wait for.
int ModelMaterialsReady(const ModelInstance* instance);
// Adds `step` (0.00001 s units) to the set clock and destroys the released
// sets older than ten seconds (every one when the clock goes negative, which
// restarts it at 0); returns how many were destroyed.
uint32_t MdlTexFlushReleasedSets(int32_t step);
uint32_t MdlTexFlushAllSets();
// The set clock, for tests that age sets from a known point.
int32_t MdlTexSetClock();

// Display modes 0 (normal), 1 (mip display) and 2 (part counts): the opaque
// set for the mode, the part materials applied. Another mode returns 0 and
// changes nothing.
int ModelApplyDisplayMode(ModelInstance* instance, uint32_t mode);

// ---- Defaults ----------------------------------------------------------------------------

enum : uint32_t {
  MDL_TEX_CLEAR,
  MDL_TEX_GREY_160,
  MDL_TEX_GREY_200,
  MDL_TEX_MISSING,
  MDL_TEX_RED,
  MDL_TEX_DARK_GREEN,
  MDL_TEX_GREEN,
  MDL_TEX_WHITE,
  MDL_TEX_SHADOW,
  MDL_TEX_RED_TRANSLUCENT,
  MDL_TEX_GREEN_TRANSLUCENT,
  MDL_TEX_BLUE_TRANSLUCENT,
  MDL_TEX_DEFAULTS
};
enum : uint32_t {
  MDL_MAT_DEBUG_RED,
  MDL_MAT_DEBUG_GREEN,
  MDL_MAT_DEBUG_WHITE,
  MDL_MAT_NORMALS,
  MDL_MAT_FALLBACK,
  MDL_MAT_WALL_RED,
  MDL_MAT_WALL_GREEN,
  MDL_MAT_WALL_BLUE,
  MDL_MAT_FLAT,
  MDL_MAT_DEFAULTS
};
// Made on the first material request after start or after a release.
void MdlTexInitDefaults();
void MdlTexReleaseDefaults();
bool MdlTexDefaultsExist();
// Not new handles; the defaults must exist.
HGrTexture MdlTexDefaultTexture(uint32_t which);
HGrMaterial MdlTexDefaultMaterial(uint32_t which);
HGrMaterialProgram MdlTexGlowProgram();

// A material of `n` stages; with a non-zero shader mode, stages whose flags
// modulate by the diffuse colour modulate twice and the material gets 0x2000.
HGrMaterial MdlTexCreateMaterial(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                 const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                 uint32_t materialFlags, uint32_t sortOrder);

// The glow program's token stream and constant names (MdlTexPrograms.cpp,
// generated by tools/gfxprograms).
extern const uint32_t g_mdlGlowProgram[];
extern const uint32_t g_mdlGlowProgramWords;
extern const char* const g_mdlGlowProgramNames[];
extern const uint32_t g_mdlGlowProgramNameCount;

// ---- Globals -----------------------------------------------------------------------------

extern uint32_t MdlTexShaderMode;
extern int32_t ModelSkipMaterialWaitCount;
constexpr uint32_t MODEL_ART_ROOT_CHARS = 260;
extern wchar ArtRootFolder[MODEL_ART_ROOT_CHARS];

// The bytes of a loaded effect table, shared by the table and by every
// material set built with it, so that a set outlives a reload of the tables.
struct ModelEffectData {
  uint32_t refs = 1;
  Array<uint8_t> bytes{256};
};
// New data holding a copy of `size` bytes (one reference).
ModelEffectData* ModelEffectDataCreate(const void* bytes, uint32_t size);
ModelEffectData* ModelEffectDataAddRef(ModelEffectData* data);  // null passes through
void ModelEffectDataRelease(ModelEffectData* data);               // null is allowed

// An effect table file and what it loaded; `header` is null while none is loaded.
struct ModelEffectTable {
  ModelEffectData* data = nullptr;
  const uint8_t* header = nullptr;
  HGrTexture* textures = nullptr;
  uint32_t textureCount = 0;
  HGrTexture* colourTextures = nullptr;
  uint32_t colourCount = 0;
};
extern ModelEffectTable ModelEffectArchiveTable;
extern ModelEffectTable ModelEffectLooseTable;
// The table a definition's materials take their effects from.
const ModelEffectTable* ModelEffectTableOf(const ModelGeometryDef* def);
// Closes the table's textures and lets go of its data.
void ModelEffectTableClear(ModelEffectTable* table);
// Loads one table from a file (an archive id's name or a disk path); a file
// that is missing or fails any check leaves the table empty (logged).
void ModelEffectsInitialize(ModelEffectTable* table, const wchar* fileName);
// Position of the first key not below `key` in a table's sorted array of `count` keys.
uint32_t ModelEffectKeyPosition(const uint8_t* keys, uint32_t count, uint32_t key);
// The effect record of `key`, or null.
const uint8_t* ModelEffectFindRecord(const ModelEffectTable* table, int32_t key);
// Appends the stages of `key`'s record to a stage list of `*n` entries (at
// most 16 in all) and adds the record's instance flags to `*setFlags`; 0 when
// the table has no record for the key.
int ModelEffectAppendStages(const ModelEffectTable* table, int32_t key, uint32_t* n, HGrTexture* textures,
                            uint32_t* operations, uint32_t* stageFlags, int32_t* coords, int32_t* transforms,
                            uint32_t effectTransform, uint32_t* setFlags, const uint8_t** record);
// What the instance's effect key asks of its parts: the named constants of
// the replaced binary materials, the effect colour and the effect transform.
void ModelApplyEffectConstants(ModelInstance* instance, const ModelMaterialSet* set);
void ModelApplyEffectColour(ModelInstance* instance);
void ModelApplyEffectTexTransform(ModelInstance* instance);

// ---- Builders ----------------------------------------------------------------------------
// One renderer material per stage or binary material, never null. The set
// calls them through this table, which tests may replace.

struct MdlTexBuilders {
  // Key 0 and the effect keys; may add instance flags to `*setFlags`.
  HGrMaterial (*stage)(ModelGeometryDef* def, const ModelStageMaterial* material, uint32_t firstStage, int32_t key,
                       const HGrTexture* slots, uint32_t effectTransform, uint32_t buildFlags, uint32_t* setFlags);
  HGrMaterial (*overlayStage)(ModelGeometryDef* def, const ModelStageMaterial* material, uint32_t firstStage,
                              const HGrTexture* slots, uint32_t buildFlags);
  HGrMaterial (*mipStage)(ModelGeometryDef* def, const ModelStageMaterial* material, uint32_t firstStage);
  HGrMaterial (*translucentStage)(ModelGeometryDef* def, const ModelStageMaterial* material, uint32_t firstStage,
                                  const HGrTexture* slots, uint32_t effectTransform, uint32_t buildFlags,
                                  uint32_t* setFlags);
  // `*entry` gets the effect table entry that replaced the material, or null.
  HGrMaterial (*binary)(ModelGeometryDef* def, const ModelBinaryMaterial* material, uint32_t firstTextureRef,
                        const HGrTexture* slots, uint32_t firstValue, uint32_t buildFlags, int32_t key,
                        const ModelEffectTable* table, const uint8_t** entry);
  HGrMaterial (*mipBinary)(ModelGeometryDef* def, const ModelBinaryMaterial* material, uint32_t firstTextureRef,
                           uint32_t firstValue);
  void (*loadMipTextures)(ModelGeometryDef* def);
};
extern MdlTexBuilders g_mdlTexBuilders;

// The builders the table starts with.
HGrMaterial ModelBuildStageMaterial(ModelGeometryDef* def, const ModelStageMaterial* material, uint32_t firstStage,
                                    int32_t key, const HGrTexture* slots, uint32_t effectTransform, uint32_t buildFlags,
                                    uint32_t* setFlags);
HGrMaterial ModelBuildOverlayStageMaterial(ModelGeometryDef* def, const ModelStageMaterial* material,
                                           uint32_t firstStage, const HGrTexture* slots, uint32_t buildFlags);
HGrMaterial ModelBuildMipStageMaterial(ModelGeometryDef* def, const ModelStageMaterial* material, uint32_t firstStage);
HGrMaterial ModelBuildTranslucentStageMaterial(ModelGeometryDef* def, const ModelStageMaterial* material,
                                               uint32_t firstStage, const HGrTexture* slots, uint32_t effectTransform,
                                               uint32_t buildFlags, uint32_t* setFlags);
HGrMaterial ModelBuildBinaryMaterial(ModelGeometryDef* def, const ModelBinaryMaterial* material,
                                     uint32_t firstTextureRef, const HGrTexture* slots, uint32_t firstValue,
                                     uint32_t buildFlags, int32_t key, const ModelEffectTable* table,
                                     const uint8_t** entry);
HGrMaterial ModelBuildMipBinaryMaterial(ModelGeometryDef* def, const ModelBinaryMaterial* material,
                                        uint32_t firstTextureRef, uint32_t firstValue);
void ModelLoadMipTextures(ModelGeometryDef* def);

// A shaded variant of a stage list, or null when the device draws none.
HGrMaterial MdlTexCreateShadedMaterial(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                       const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                       uint32_t materialFlags, uint32_t sortOrder, const uint8_t* record,
                                       uint32_t translucent);
// The same as passes without pixel programs: null for fewer than two stages
// or when the device cannot draw it.
HGrMaterial MdlTexCreateLayeredMaterial(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                        const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                        uint32_t materialFlags, uint32_t sortOrder, const uint8_t* record,
                                        uint32_t translucent);
// Translucent forms of an opaque stage list, each null when the list is not
// of its kind or (except the modulating one) the device cannot draw it.
HGrMaterial MdlTexTranslucentModulate(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                      const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                      uint32_t materialFlags, uint32_t sortOrder);
HGrMaterial MdlTexTranslucentDetail(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                    const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                    uint32_t materialFlags, uint32_t sortOrder);
HGrMaterial MdlTexTranslucentBlend(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                   const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                   uint32_t materialFlags, uint32_t sortOrder);
// The renderer calls the variants make, which tests may replace to record them.
struct MdlTexVariantCalls {
  decltype(&GrDeviceGetOption) getOption;
  decltype(&GrDeviceValidateMaterial) validate;
  decltype(&GrMaterialCreate) create;
  decltype(&GrMaterialCreateEx) createEx;
  decltype(&GrMaterialCreateShaded) createShaded;
  decltype(&GrMaterialCreateFromPrograms) createFromPrograms;
};
extern MdlTexVariantCalls g_mdlTexVariantCalls;
// The sort order of a translucent form: drawn late (15) when the material
// already was translucent (11) or its first stage blends, else 11.
uint32_t MdlTexTranslucentSortOrder(uint32_t sortOrder, uint32_t firstOperation);

// ---- Textures and material files --------------------------------------------------------
// Stage lists hold at most this many stages.
constexpr uint32_t MDL_TEX_MAX_STAGES = 16;
// Name buffers of resolved texture and material names.
constexpr uint32_t MDL_TEX_NAME_CHARS = 260;

// The texture a stage draws with (not a new handle): the instance's slot
// texture when the blit slot names one that is set, else the definition's
// file texture; the missing texture when the reference is out of range or
// the texture was never loaded.
HGrTexture ModelStageTexture(uint32_t textureRef, uint32_t blit, const HGrTexture* fileTextures, uint32_t fileCount,
                             const HGrTexture* slots);
// A texture named by a model file (resolved as MdlTexResolveName does), as a
// cube when `cube`; null when the name cannot be resolved.
HGrTexture MdlTexLoadTexture(const wchar* modelName, const wchar* name, bool cube, uint32_t flags);
// A name of a model loaded from disk that is relative to the model's folder
// becomes absolute and lower-case in `buffer`, and `*name` points at it; a
// name that does not fit leaves both empty. Archive models' names are used
// as they are stored.
void MdlTexResolveName(const wchar** name, const wchar* modelName, wchar* buffer, uint32_t size);
// The image of a model's texture, or null (logged) when it cannot be read or
// its sides are not powers of two; free with GrImageFree.
ImgLevelTable MdlTexLoadImage(const wchar* modelName, const wchar* name, ImgSize* size, PixelFormat* format);
// The texture recoloured per level for the mip display; never null.
HGrTexture MdlTexLoadMipTinted(const wchar* modelName, const wchar* name);
// A 4 x 4 white DXT1 texture of three levels.
HGrTexture MdlTexCreateWhiteDxt1(uint32_t flags);
// A material file's material with the given textures and transform indices;
// the name is resolved against `base` when given. Null when it cannot be resolved.
HGrMaterial MdlTexLoadMaterial(const wchar* base, const wchar* name, uint32_t textureCount, const HGrTexture* textures,
                               uint32_t valueCount, const uint32_t* values, uint32_t materialFlags);

// The shaded material images (MdlTexPrograms.cpp): each a material file of
// one technique and one pixel program, and that program's token stream.
#define MDL_TEX_IMAGE(sym)                         \
  extern const uint32_t sym[];                    \
  extern const uint32_t sym##Words;               \
  extern const char* const sym##Names[];          \
  extern const uint32_t sym##NameCount;           \
  extern const uint8_t sym##Image[];              \
  extern const uint32_t sym##ImageBytes;
MDL_TEX_IMAGE(g_mdlOpaqueImage)
MDL_TEX_IMAGE(g_mdlOpaqueDoubledImage)
MDL_TEX_IMAGE(g_mdlBlendedImage)
MDL_TEX_IMAGE(g_mdlBlendedDoubledImage)
MDL_TEX_IMAGE(g_mdlThreeStageImage)
// The impostor pictures' image: a vertex and a pixel program.
MDL_TEX_IMAGE(g_mdlImpostorImage)
#undef MDL_TEX_IMAGE
extern const uint32_t g_mdlImpostorVertex[];
extern const uint32_t g_mdlImpostorVertexWords;
extern const char* const g_mdlImpostorVertexNames[];
extern const uint32_t g_mdlImpostorVertexNameCount;
