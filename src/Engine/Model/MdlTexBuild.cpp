// The builder table the material sets call, and the variants still to come:
// no shaded variant is made yet, so shaded kinds draw their plain material,
// and the translucent set draws each stage material as the opaque one does
// without an effect.
#include "Engine/Model/MdlInternal.h"

HGrMaterial MdlTexCreateShadedMaterial(uint32_t, const HGrTexture*, const uint32_t*, const uint32_t*, const int32_t*,
                                       const int32_t*, uint32_t, uint32_t, const uint8_t*, uint32_t) {
  return nullptr;
}

HGrMaterial ModelBuildTranslucentStageMaterial(ModelGeometryDef* def, const ModelStageMaterial* material,
                                               uint32_t firstStage, const HGrTexture* slots, uint32_t effectTransform,
                                               uint32_t buildFlags, uint32_t* setFlags) {
  return ModelBuildStageMaterial(def, material, firstStage, 0, slots, effectTransform, buildFlags, setFlags);
}

MdlTexBuilders g_mdlTexBuilders = {
    ModelBuildStageMaterial,    ModelBuildOverlayStageMaterial,
    ModelBuildMipStageMaterial, ModelBuildTranslucentStageMaterial,
    ModelBuildBinaryMaterial,   ModelBuildMipBinaryMaterial,
    ModelLoadMipTextures,
};
