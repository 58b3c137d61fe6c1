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
// Rebuilds the instance's debug display model for its kind.
void ModelRebuildDebugDisplay(ModelInstance* instance);
// Runs attachment event `entry` of the animation definition at `time`.
void ModelRunAttachmentEvent(ModelInstance* instance, uint32_t entry, uint32_t time);
// Applies the constants, colour and texture transform of the instance's effect key.
void ModelApplyEffectKey(ModelInstance* instance);
// Whether the renderer can build the definition's geosets and cloth (group
// and bone counts that agree).
bool ModelRendererTakes(const ModelGeometryDef& geometry);
// The build of an instance whose main model does not exist yet.
void ModelBuild(ModelInstance* instance);
