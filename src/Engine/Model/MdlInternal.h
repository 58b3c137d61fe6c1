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

// Takes a destroyed definition out of the cache (nothing when it is not in it).
void ModelDefCacheRemove(ModelDefBase* def);
