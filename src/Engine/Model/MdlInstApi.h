#pragma once
// Model instances: the object behind an HModel, made from the two shared
// definitions of a model file and the renderer objects built for it. Game
// context only; the reference count is the one value other threads may touch.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrClothApi.h"
#include "Engine/Graphics/GrEffectApi.h"
#include "Engine/Graphics/GrLightApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Model/MdlAnimApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Sound/SndApi.h"

constexpr uint32_t MODEL_HANDLE_KEY = 0x6d646c20;  // "mdl "

// State bits of an instance. Creation flags are the low ones.
enum : uint32_t {
  MODEL_STATE_MARK_GEOMETRY = 0x1,        // at a rebuild, marks the geometry definition
  MODEL_STATE_NO_IMPOSTOR = 0x2,
  MODEL_STATE_NO_AMBIENT_SOUNDS = 0x4,
  MODEL_STATE_SEQUENCE_SOUND_FLAG = 0x8,
  MODEL_STATE_FULL_DETAIL = 0x10,
  MODEL_STATE_NO_TEXTURE_WAIT = 0x20,
  MODEL_STATE_IMPOSTOR_KIND = 0x40,
  MODEL_STATE_TEXTURE_FLAG = 0x80,
  MODEL_STATE_MATERIAL_FLAG = 0x100,
  MODEL_STATE_SECONDARY_TRANSFORMS = 0x400,
  MODEL_STATE_EFFECT_TEX_TRANSFORM = 0x800,
  MODEL_STATE_EFFECT_COLOUR = 0x1000,
  MODEL_STATE_FOLLOW_OPACITY = 0x2000,
  MODEL_STATE_FOLLOW_SEQUENCE = 0x4000,
  MODEL_STATE_ORIENTED_LINK = 0x8000,
  MODEL_STATE_TIMED_SEQUENCE = 0x10000,  // a timed secondary sequence is playing
  MODEL_STATE_ORIENTED = 0x20000,
  MODEL_STATE_ANIMATED = 0x40000,
  MODEL_STATE_LINKED_WHEN_REAL = 0x80000,
  MODEL_STATE_EMITTERS_STOPPED = 0x100000,
  MODEL_STATE_LINK_ALWAYS_DRAWN = 0x200000,
  MODEL_STATE_AMBIENT_SOUNDS = 0x400000,
  MODEL_STATE_LINKED = 0x800000,
  MODEL_STATE_REAL_GEOMETRY = 0x1000000,
  MODEL_STATE_DRAWN = 0x2000000,
  MODEL_STATE_DIRTY = 0x4000000,
  MODEL_STATE_IMPOSTOR_IN_USE = 0x8000000,
  MODEL_STATE_EMITTERS_ALIVE = 0x10000000,
  MODEL_STATE_RESELECT_MATERIALS = 0x20000000,
  MODEL_STATE_COLOUR_TRACKS = 0x40000000,
  MODEL_STATE_BINARY_MATERIALS = 0x80000000,
};
constexpr uint32_t MODEL_STATE_AT_CREATION = MODEL_STATE_DIRTY | MODEL_STATE_ORIENTED;

// Detail state bits.
enum : uint32_t {
  MODEL_DETAIL_LEVEL_MASK = 0x7,  // 1, 2 or 4
  MODEL_DETAIL_FADING_IN = 0x10,
  MODEL_DETAIL_MATERIALS_READY = 0x20,
};

struct ModelInstance;

struct ModelCloudEntry {
  uint32_t active;
  HGrCloud cloud;
};

struct ModelLinkPointState {
  float position[3];   // +infinity until first computed
  float direction[3];
  uint32_t active;
  uint32_t key;
  Array<ModelInstance*>* children;  // null until the first link
};

// A sound placed on the model: its handle and its position in model space.
struct ModelPlacedSound {
  HSound sound;
  float local[3];
};

struct ModelSoundParam {
  uint32_t key;
  uint32_t value;
};

// The renderer materials of one geometry definition for one key.
struct ModelMaterialSet;

// Where one play state of an instance is: its sequence (null: the model's
// own keys) and its time on that sequence's animation file.
struct ModelPlayState {
  const ModelSequence* sequence;
  int32_t time;
};

struct ModelInstance : CHandleObject {
  ~ModelInstance() override;
  static void operator delete(void* block);

  ModelGeometryDef* geometry = nullptr;
  ModelAnimationDef* animation = nullptr;
  float position[3] = {};
  float forward[3] = {0, 1, 0};
  float up[3] = {0, 0, -1};
  float scale = 1.0f;
  HGrModel mainModel = nullptr;
  HGrModel secondaryModel = nullptr;
  uint32_t impostor = 0;
  float impostorDistance = 0;
  uint32_t linkCount = 0;
  uint32_t primaryStart = 0;
  const ModelSequence* primarySequence = nullptr;
  uint32_t cloudCount = 0;
  ModelCloudEntry* clouds = nullptr;
  HGrCloth* cloth = nullptr;
  HGrLight* lights = nullptr;
  HGrLightning* lightning = nullptr;
  // The streak handles, then seven words per streak segment.
  HandleRec** streaks = nullptr;
  ModelMaterialSet* opaqueSet = nullptr;
  ModelMaterialSet* translucentSet = nullptr;
  uint32_t linkPointCount = 0;
  ModelLinkPointState* linkPoints = nullptr;
  HGrTexture slotTextures[MODEL_SLOT_TEXTURES] = {};
  uint8_t effectIds[4] = {};  // descending, 0 empty
  uint32_t displayMode = 0;
  uint32_t debugDisplayKind = 0;
  uint32_t toggles = 0xFFFFFFFF;
  uint32_t requestedOpacity = 255;
  uint32_t currentOpacity = 255;
  uint32_t state = 0;
  uint32_t detailState = 0;
  Array<ModelPlacedSound> sequenceSounds{16};
  Array<ModelSoundParam> soundParams{32};
  Array<ModelPlacedSound> ambientSounds{16};
  float effectParams[4][4] = {};
  ModelInstance* linkParent = nullptr;  // not owned; null unless linked
  // The pose's inputs, advanced by the sequences: the primary and the
  // cross-faded secondary play state, and the partial-body layers sorted by bone.
  ModelPlayState primary = {nullptr, 0};
  ModelPlayState secondary = {nullptr, 0};
  const ModelAnimLayer* layers = nullptr;
  uint32_t layerCount = 0;
  // The play flags of both states, the secondary's clock (elapsed, duration,
  // fade-in and fade-out in clock units) and weight, and the layer entries
  // that `layers` shows the pose.
  uint32_t primaryFlags = 0;
  uint32_t secondaryFlags = 0;
  int32_t secondaryElapsed = 0;
  int32_t secondaryDuration = 0;
  int32_t secondaryFadeIn = 0;
  int32_t secondaryFadeOut = 0;
  float secondaryWeight = 0;
  Array<ModelAnimLayer> layerEntries{12};
  // Part animation: units gathered towards the next emitter step, and the
  // points lightning effects flagged so strike from and to.
  int32_t emitterTime = 0;
  float lightningSource[3] = {};
  float lightningTarget[3] = {};
  int64_t materialsReadyTime = -1;  // model clock; -1 until the materials are ready
};

// Poses the instance at its play states with the cross-fade weight `weight`,
// the object stack holding its world matrix on top: one pose slot per bone
// (bones flagged MODEL_BONE_NO_SLOT take none), the bones' lights and the
// texture transforms.
void ModelEvaluatePose(ModelInstance* model, float weight);

// The words a streak block holds per segment record.
constexpr uint32_t MODEL_SEGMENT_WORDS = 7;
// The segment words of a streak block that starts with `streaks` handles.
inline uint32_t* ModelSegmentWords(HandleRec** block, uint32_t streaks) {
  return reinterpret_cast<uint32_t*>(block + streaks);
}

// Creates and builds an instance of the model file `name` (never null) at
// `position` (3 floats) with the creation flags (MODEL_STATE_* below 0x200);
// `slotTextures` (six, null entries allowed) are duplicated. A file that does
// not load gives the placeholder. Never null.
HModel ModelCreateFromFile(const wchar* name, const float* position, uint32_t flags,
                           const HGrTexture* slotTextures);
// The same from two loaded definitions, on which the instance takes references.
HModel ModelCreateFromDefs(ModelGeometryDef* geometry, ModelAnimationDef* animation, const float* position,
                           uint32_t flags, const HGrTexture* slotTextures);
HModel ModelCreateSimple(const wchar* name, const float* position);
// A composite instance over the animation definition of the base file
// `name` (a private clone) and an empty geometry definition: the placeholder
// until it is rebuilt from part files. Never null.
HModel ModelCreateForComposite(const wchar* name, const float* position, uint32_t flags,
                               const HGrTexture* slotTextures);
// Rebuilds a composite from `count` (non-zero) part files; `output` (optional,
// one word per part) gets each part's file flags, or 0 for a part left out.
// The skeleton starts again from the base file's; links at link point keys
// that remain, and the playing sequences, carry over.
void ModelRebuildFromFiles(HModel model, uint32_t count, const wchar* const* names, uint32_t* output);
// The same for archive file ids.
void ModelRebuildFromFileIds(HModel model, uint32_t count, const uint32_t* ids, uint32_t* output);
// The instance behind a handle (asserted to be a model handle).
ModelInstance* ModelFromHandle(HModel model);
// Whether the instance has real geometry.
bool ModelIsLoaded(HModel model);

// Effect ids (1-255) change only while the instance has real geometry: they
// make the key of its opaque set, which is rebuilt and applied to the parts.
void ModelInstanceAddEffect(ModelInstance* model, uint32_t id);
void ModelInstanceRemoveEffect(ModelInstance* model, uint32_t id);
// Parameter 0 is the effect colour, 3 the parts' own colour; 1 and 2 are kept only.
void ModelInstanceSetEffectParam(ModelInstance* model, uint32_t index, const float values[4]);

// Later parts fill these in; until then they change nothing.
void ModelPlaySequenceById(ModelInstance* model, uint32_t id, uint32_t flags);
void ModelInstanceSetDisplayMode(ModelInstance* model, uint32_t mode);
void ModelInstanceSetSlotTexture(ModelInstance* model, uint32_t slot, HGrTexture texture);
void ModelInstanceSetDebugDisplay(ModelInstance* model, uint32_t kind);
void ModelPreloadReleaseAll();

// The collision stream of a model file, rebuilt from the delivered form when
// missing; null (logged, `error` set) when it cannot be opened.
HFile ModelLoadCollision(const wchar* name, uint32_t* error);
// Keeps the definition caches when the last instance goes.
void ModelSetKeepCaches(int keep);
// Live instances.
uint32_t ModelInstanceCount();

// ---- Renderer objects of a definition ------------------------------------------------------
void ModelBuildGeosets(ModelGeometryDef* geometry);
ModelCloudEntry* ModelBuildClouds(ModelGeometryDef* geometry, ModelAnimationDef* animation, uint32_t* count);
HGrCloth* ModelBuildCloth(ModelGeometryDef* geometry);
HGrLightning* ModelBuildLightning(ModelGeometryDef* geometry, const ModelTrackList& colourTracks);
void ModelBuildStreaks(ModelGeometryDef* geometry, const ModelTrackList& colourTracks, HandleRec*** out);
void ModelLinkClouds(ModelInstance* parent, ModelInstance* child, bool attach);

uint32_t ModelEmitterShape(uint32_t code);
uint32_t ModelEndpointShape(uint32_t code);
uint32_t ModelLightType(uint32_t code);
// 1-based index of the first track whose key is `key`; 0 when none.
uint32_t ModelFindTrack(uint32_t key, const ModelTrackList& tracks);
// Index of the first texture transform of `animation` with the key; 0 when none.
uint32_t ModelFindTexTransform(const ModelAnimationDef* animation, uint32_t key);
