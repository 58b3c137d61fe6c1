// The module's default textures, materials and glow program, shared by the
// material builders, the effects and the debug displays, and the plain
// material creation they are made with.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Model/MdlInternal.h"

namespace {

// Indexed by the MDL_TEX_ values, so the two orders must match: MDL_TEX_RED is 4 and picks
// 0xFFFF0000. The top byte is alpha.
constexpr uint32_t kTextureColours[MDL_TEX_DEFAULTS] = {
    0x00000000, 0xFFA0A0A0, 0xFFC8C8C8, 0xFF300000, 0xFFFF0000, 0xFF003000,
    0xFF00FF00, 0xFFFFFFFF, 0x99000000, 0x60FF0000, 0x6000FF00, 0x600000FF,
};

// Kept apart from a flag value of 0, which would still be passed on as an array.
constexpr uint32_t kNoStageFlags = 0xFFFFFFFF;  // the material is made without a stage flag array

struct DefaultMaterial {
  uint32_t texture, operation, stageFlags, materialFlags;
};
// Rows follow the MDL_MAT_ order, and each names its texture by index, not by handle.
constexpr DefaultMaterial kMaterials[MDL_MAT_DEFAULTS] = {
    {MDL_TEX_RED, 0, kNoStageFlags, 0x80},
    {MDL_TEX_GREEN, 0, kNoStageFlags, 0x80},
    {MDL_TEX_WHITE, 0, kNoStageFlags, 0x80},
    {MDL_TEX_WHITE, 0, 0x400000, 0x80},
    {MDL_TEX_WHITE, 0, 0x400062, 0x80},
    {MDL_TEX_RED_TRANSLUCENT, 7, kNoStageFlags, 0x80},
    {MDL_TEX_GREEN_TRANSLUCENT, 7, kNoStageFlags, 0x80},
    {MDL_TEX_BLUE_TRANSLUCENT, 7, kNoStageFlags, 0x80},
    {MDL_TEX_WHITE, 7, 0x1A, 0},
};

constexpr uint32_t kMaxStages = 16;
// Stage flags that modulate by the diffuse colour, and what the shader mode makes of them.
constexpr uint32_t kModulate = 0x02, kModulate2x = 0x04, kDiffuse = 0x20, kDoubledMaterial = 0x2000;

bool s_created = false;
HGrTexture s_textures[MDL_TEX_DEFAULTS];
HGrMaterial s_materials[MDL_MAT_DEFAULTS];
HGrMaterialProgram s_glow = nullptr;

}  // namespace

// Works on a local copy, so the caller's flags stay unchanged. One matching stage is enough to
// flag the whole material. With the mode on, MDL_MAT_FALLBACK's 0x400062 becomes 0x400064 and its
// material flags go from 0x80 to 0x2080; MDL_MAT_FLAT's 0x1A lacks 0x20 and passes through as it
// is.
HGrMaterial MdlTexCreateMaterial(uint32_t n, const HGrTexture* textures, const uint32_t* operations,
                                 const uint32_t* stageFlags, const int32_t* coords, const int32_t* transforms,
                                 uint32_t materialFlags, uint32_t sortOrder) {
  // The local copy has room for 16 stages.
  EDASSERT(n <= kMaxStages);
  uint32_t doubled[kMaxStages];
  if (MdlTexShaderMode && stageFlags) {
    for (uint32_t k = 0; k < n; ++k) {
      doubled[k] = stageFlags[k];
      if ((doubled[k] & (kModulate | kDiffuse)) == (kModulate | kDiffuse)) {
        doubled[k] = (doubled[k] & ~kModulate) | kModulate2x;
        materialFlags |= kDoubledMaterial;
      }
    }
    stageFlags = doubled;
  }
  return GrMaterialCreate(n, textures, operations, stageFlags, coords, transforms, materialFlags, sortOrder);
}

// Textures come first because the materials take their handles. The shader mode is read here, so a
// later change of mode reaches these materials only after a release and a new call.
void MdlTexInitDefaults() {
  EDASSERT(!s_created);
  for (uint32_t k = 0; k < MDL_TEX_DEFAULTS; ++k) s_textures[k] = GrBuildSolidTexture(kTextureColours[k]);
  for (uint32_t k = 0; k < MDL_MAT_DEFAULTS; ++k) {
    const DefaultMaterial& d = kMaterials[k];
    const bool flagged = d.stageFlags != kNoStageFlags;
    s_materials[k] = MdlTexCreateMaterial(1, &s_textures[d.texture], &d.operation, flagged ? &d.stageFlags : nullptr,
                                          nullptr, nullptr, d.materialFlags, 0);
  }
  // The size is passed in bytes, four per word.
  s_glow = GrMaterialProgramCreate(0, g_mdlGlowProgramWords * 4, g_mdlGlowProgram, g_mdlGlowProgramNameCount,
                                   g_mdlGlowProgramNames);
  s_created = true;
}

// Does nothing when no defaults exist, so it can be called twice. Clearing the flag lets them be
// made again.
void MdlTexReleaseDefaults() {
  if (!s_created) return;
  for (HGrTexture& t : s_textures) HandleReleaseIfSet(&t);
  for (HGrMaterial& m : s_materials) HandleReleaseIfSet(&m);
  HandleReleaseIfSet(&s_glow);
  s_created = false;
}

bool MdlTexDefaultsExist() { return s_created; }

// The caller borrows the handle and must not close it; after a release it has to be fetched again.
HGrTexture MdlTexDefaultTexture(uint32_t which) {
  EDASSERT(s_created && which < MDL_TEX_DEFAULTS);
  return s_textures[which];
}

HGrMaterial MdlTexDefaultMaterial(uint32_t which) {
  EDASSERT(s_created && which < MDL_MAT_DEFAULTS);
  return s_materials[which];
}

HGrMaterialProgram MdlTexGlowProgram() {
  EDASSERT(s_created);
  return s_glow;
}
