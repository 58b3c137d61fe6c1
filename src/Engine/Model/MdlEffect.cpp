// Model effects and their tables. No effect table file is read yet: both
// tables stay empty, so no key finds a record, and adding or removing an
// effect changes nothing.
#include "Engine/Model/MdlInternal.h"

ModelEffectTable ModelEffectArchiveTable;
ModelEffectTable ModelEffectLooseTable;
wchar ArtRootFolder[MODEL_ART_ROOT_CHARS] = {};

namespace {

void CloseAll(HGrTexture** textures, uint32_t* count) {
  for (uint32_t k = 0; k < *count; ++k) HandleCloseSafe((*textures)[k]);
  MemFree(*textures);
  *textures = nullptr;
  *count = 0;
}

}  // namespace

void ModelEffectTableClear(ModelEffectTable* table) {
  EDASSERT(table);
  CloseAll(&table->textures, &table->textureCount);
  CloseAll(&table->colourTextures, &table->colourCount);
  table->header = nullptr;
  table->data.SetCount(0);
}

const uint8_t* ModelEffectFindRecord(const ModelEffectTable* table, int32_t) {
  EDASSERT(table);
  return nullptr;
}

int ModelEffectAppendStages(const ModelEffectTable* table, int32_t, uint32_t*, HGrTexture*, uint32_t*, uint32_t*,
                            int32_t*, int32_t*, uint32_t, uint32_t*, const uint8_t** record) {
  EDASSERT(table && record);
  *record = nullptr;
  return 0;
}

void ModelApplyEffectKey(ModelInstance*) {}

void ModelInstanceAddEffect(ModelInstance*, uint32_t) {}
void ModelInstanceRemoveEffect(ModelInstance*, uint32_t) {}
void ModelInstanceSetEffectParam(ModelInstance*, uint32_t, const float*) {}
