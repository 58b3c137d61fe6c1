// The material builders the sets call. Until stage, binary and variant
// materials are built from their descriptions, every one is the fallback
// material, and the textures they would draw with are not loaded.
#include "Engine/Model/MdlInternal.h"

namespace {

HGrMaterial Fallback() { return HandleDuplicate(MdlTexDefaultMaterial(MDL_MAT_FALLBACK)); }

}  // namespace

HGrMaterial ModelBuildStageMaterial(ModelGeometryDef*, const ModelStageMaterial*, uint32_t, int32_t, const HGrTexture*,
                                    uint32_t, uint32_t, uint32_t*) {
  return Fallback();
}

HGrMaterial ModelBuildOverlayStageMaterial(ModelGeometryDef*, const ModelStageMaterial*, uint32_t, const HGrTexture*,
                                           uint32_t) {
  return Fallback();
}

HGrMaterial ModelBuildMipStageMaterial(ModelGeometryDef*, const ModelStageMaterial*, uint32_t) { return Fallback(); }

HGrMaterial ModelBuildTranslucentStageMaterial(ModelGeometryDef*, const ModelStageMaterial*, uint32_t,
                                               const HGrTexture*, uint32_t, uint32_t, uint32_t*) {
  return Fallback();
}

HGrMaterial ModelBuildBinaryMaterial(ModelGeometryDef*, const ModelBinaryMaterial*, uint32_t, const HGrTexture*,
                                     uint32_t, uint32_t, int32_t, const ModelEffectTable*, const uint8_t** entry) {
  EDASSERT(entry);
  *entry = nullptr;
  return Fallback();
}

HGrMaterial ModelBuildMipBinaryMaterial(ModelGeometryDef*, const ModelBinaryMaterial*, uint32_t, uint32_t) {
  return Fallback();
}

void ModelLoadMipTextures(ModelGeometryDef*) {}

void ModelLoadMaterialTextures(ModelGeometryDef*, uint32_t, HGrTexture*, uint32_t) {}

MdlTexBuilders g_mdlTexBuilders = {
    ModelBuildStageMaterial,    ModelBuildOverlayStageMaterial,
    ModelBuildMipStageMaterial, ModelBuildTranslucentStageMaterial,
    ModelBuildBinaryMaterial,   ModelBuildMipBinaryMaterial,
    ModelLoadMipTextures,
};
