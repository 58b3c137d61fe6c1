// The builder table the material sets call.
#include "Engine/Model/MdlInternal.h"

MdlTexBuilders g_mdlTexBuilders = {
    ModelBuildStageMaterial,    ModelBuildOverlayStageMaterial,
    ModelBuildMipStageMaterial, ModelBuildTranslucentStageMaterial,
    ModelBuildBinaryMaterial,   ModelBuildMipBinaryMaterial,
    ModelLoadMipTextures,
};
