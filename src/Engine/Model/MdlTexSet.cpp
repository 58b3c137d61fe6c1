// Material sets of geometry definitions. None is made yet: a definition's
// list stays empty until the sets are built, so there is nothing to destroy.
#include "Engine/Model/MdlInternal.h"

void ModelMaterialSetsDestroy(ModelGeometryDef* def) {
  EDASSERT(def);
  ListRawUnlinkAll(&def->materialSets);
}

// The mode is only kept until the texture sets that read it are built.
static uint32_t s_shaderMode = 0;

void MdlTexSetShaderMode(uint32_t mode) { s_shaderMode = mode; }
uint32_t MdlTexGetShaderMode() { return s_shaderMode; }
