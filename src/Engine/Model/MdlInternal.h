#pragma once
// Between the files of the model module.
#include "Engine/Model/MdlApi.h"

// Destroys the material sets a geometry definition carries; called when its
// content is released.
void ModelMaterialSetsDestroy(ModelGeometryDef* def);

#include "Base/rtl/RiffApi.h"

// A model's name as the log shows it: an archive id as "%#08x", a disk path as it is.
constexpr size_t MDL_DISPLAY_ID_CHARS = 11;
struct MdlDisplayName {
  explicit MdlDisplayName(const wchar* name);
  const wchar* text;
  wchar id[MDL_DISPLAY_ID_CHARS];
};

// A chunk of a container opened over the caller's block: its bytes stay
// valid while the block does, so no read reference is kept. Null when absent.
const uint8_t* MdlChunk(HRiff riff, uint32_t id, uint32_t* size);
// A string list chunk as one allocation of pointers followed by the text;
// an absent or malformed chunk gives an empty list.
void MdlReadNameList(HRiff riff, uint32_t chunk, ModelNameList* list);
// Parses a definition's half of the bloated file; the load code (logged,
// with the definition's content released, when not 0).
uint32_t MdlLoadGeometry(ModelGeometryDef* def, HRiff riff);
uint32_t MdlLoadAnimation(ModelAnimationDef* def, HRiff riff);
// Reports a failed load of `def` with `code`.
void MdlLoadFailed(const ModelDefBase* def, uint32_t code);

// The parts of a loaded geoset record: its stored index lists (levels 1
// and 2 only when their counts differ from the level before), vertices in
// the renderer's format, group values and bone indices.
struct MdlGeosetParts {
  const uint8_t* lists[3];  // level 1 or 2 is null when it shares the level before
  const uint8_t* vertices;
  const uint8_t* groupValues;
  const uint8_t* boneIndices;
};
MdlGeosetParts MdlGeosetSplit(const uint8_t* record);

// An instance of two definitions (a reference is taken on each), built.
HModel ModelCreateFromDefs(ModelGeometryDef* geometry, ModelAnimationDef* animation, const float* position,
                           uint32_t flags, const HGrTexture* slotTextures);

struct ModelInstance;
// Unlinks and releases the children at a link point.
struct ModelLinkPointState;
void ModelReleaseLinkChildren(ModelLinkPointState* state);
// Puts the instance's renderer models into `layer`.
void ModelSetLayerInternal(ModelInstance* model, uint32_t layer);

// A clone of an animation definition that is no clone itself: the same name
// and content, its arrays shared with the source (referenced as its base)
// until replaced; its sub-definitions are cloned alike. No reference is
// held on the result.
ModelAnimationDef* ModelAnimationDefClone(ModelAnimationDef* source);
// Frees what a clone and its sub-definition clones replaced and copies their
// bases' content back.
void ModelAnimationDefResetToBase(ModelAnimationDef* clone);

// Takes a destroyed definition out of the cache (nothing when it is not in it).
void ModelDefCacheRemove(ModelDefBase* def);

// ---- Instances and what later parts fill in ---------------------------------------------
#include "Engine/Model/MdlInstApi.h"

#include "Engine/Model/MdlTexInternal.h"

// Frees the module's default materials, effect tables and cached material sets.
void ModelMaterialShutdown();
// Loads the textures of the definition's materials into the instance's slots.
void ModelLoadMaterialTextures(ModelGeometryDef* geometry, uint32_t flag, HGrTexture* slotTextures, uint32_t state);
// Re-selects the part materials for the instance's opacity.
void ModelSelectPartMaterials(ModelInstance* instance);
// The impostor entry of a model; 0 when none was made.
uint32_t ImpostorRegister(ModelGeometryDef* geometry, ModelAnimationDef* animation, const float* position,
                          const float* forward, const float* up, uint32_t views, uint32_t kind);
void ImpostorUnregister(uint32_t impostor);
// What the drawing update asks of the impostors. Index 0 stands for none.
struct ModelView;
bool ImpostorsEnabled();
void ImpostorMove(uint32_t impostor, const float* position, const float* forward, const float* up);
// Runs with the model clock before the frame's step.
void ImpostorUpkeep(int64_t clock);
// Whether the billboard is to be drawn at `distanceSq` as the limit;
// `tookPart` tells whether the impostor took part in the decision.
bool ImpostorDecide(uint32_t impostor, const ModelView& view, float limitSq, int64_t clock, uint32_t drawFlags,
                    bool* tookPart);
// The fade timer, -1 before the first decision.
int32_t ImpostorGetFade(uint32_t impostor);
HGrModel ImpostorGetBillboard(uint32_t impostor);
// Places the billboard under `view`; `direction` is the horizontal direction from the camera to the model.
void ImpostorPlaceBillboard(uint32_t impostor, const ModelView& view, const float direction[2], float scale);
// The model's share of `requested` opacity; true once the fade to the billboard is complete.
bool ImpostorSplitOpacity(uint32_t impostor, uint32_t* modelOpacity, uint32_t requested);
// The per-frame step of the preloaded models.
void ModelPreloadUpkeep();
// Rebuilds the instance's debug display model for its kind.
void ModelRebuildDebugDisplay(ModelInstance* instance);
// Runs attachment event `entry` of the animation definition at `time`.
void ModelRunAttachmentEvent(ModelInstance* instance, uint32_t entry, uint32_t time);
// The material index of renderer part `part` (geosets, clouds, cloth, lightning, streaks in turn).
uint32_t ModelPartMaterial(const ModelGeometryDef& geometry, uint32_t part);
// Applies the constants, colour and texture transform of the instance's effect key.
void ModelApplyEffectKey(ModelInstance* instance);
// Whether the renderer can build the definition's geosets and cloth (group
// and bone counts that agree).
bool ModelRendererTakes(const ModelGeometryDef& geometry);
// The build of an instance whose main model does not exist yet.
void ModelBuild(ModelInstance* instance);
