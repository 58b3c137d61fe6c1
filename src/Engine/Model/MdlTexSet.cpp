// Material sets of geometry definitions. None is made yet: a definition's
// list stays empty until the sets are built, so there is nothing to destroy.
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Model/MdlInternal.h"

void ModelMaterialSetsDestroy(ModelGeometryDef* def) {
  EDASSERT(def);
  ListRawUnlinkAll(&def->materialSets);
}

// The mode is only kept until the texture sets that read it are built.
static uint32_t s_shaderMode = 0;

void MdlTexSetShaderMode(uint32_t mode) { s_shaderMode = mode; }
uint32_t MdlTexGetShaderMode() { return s_shaderMode; }

// ---- Material sets ----------------------------------------------------------------------
// Until material building exists every material of a set is the white solid
// material, and a set is made per request rather than shared.

ModelMaterialSet* ModelGetMaterialSet(ModelGeometryDef* geometry, uint32_t, const HGrTexture*, uint32_t, uint32_t) {
  EDASSERT(geometry);
  const uint32_t count = geometry->stageMaterialCount + geometry->binaryMaterialCount;
  auto* set = static_cast<ModelMaterialSet*>(MEMALLOC(sizeof(ModelMaterialSet), MEM_FLAG_ZERO));
  set->count = count;
  if (!count) return set;
  set->materials = static_cast<HGrMaterial*>(MEMALLOC(sizeof(HGrMaterial) * count, 0));
  HGrMaterial white = GrBuildSolidMaterialDefault(0xFFFFFFFF);
  for (uint32_t k = 0; k < count; ++k) set->materials[k] = HandleDuplicate(white);
  HandleClose(white);
  return set;
}

void ModelMaterialSetRelease(ModelMaterialSet* set) {
  if (!set) return;
  for (uint32_t k = 0; k < set->count; ++k) HandleCloseSafe(set->materials[k]);
  MemFree(set->materials);
  MemFree(set);
}

void ModelMaterialShutdown() {}

void ModelLoadMaterialTextures(ModelGeometryDef*, uint32_t, HGrTexture*, uint32_t) {}

void ModelApplyEffectKey(ModelInstance*) {}

void ModelInstanceAddEffect(ModelInstance*, uint32_t) {}
void ModelInstanceRemoveEffect(ModelInstance*, uint32_t) {}
void ModelInstanceSetEffectParam(ModelInstance*, uint32_t, const float*) {}
void ModelInstanceSetDisplayMode(ModelInstance*, uint32_t) {}
void ModelInstanceSetSlotTexture(ModelInstance*, uint32_t, HGrTexture) {}
