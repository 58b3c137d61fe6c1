// The model module's programs (src/Engine/Model/MdlTexPrograms.cpp).
#include "gfxprograms/GfxPrograms.h"

namespace {

constexpr uint32_t kAlpha = HostGfxReplicate(3);

uint32_t Tex(uint32_t n) { return HostGfxDst(HOST_GFX_REG_TEXTURE, n); }
uint32_t T(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_TEXTURE, n, swizzle); }
uint32_t R(uint32_t n, uint32_t mask) { return HostGfxDst(HOST_GFX_REG_TEMP, n, mask); }
uint32_t RSrc(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_TEMP, n, swizzle); }

// Two textures: t1 lit by the diffuse colour, and t0 added where t1's alpha
// is above one half (the glow mask); alpha scales the mask by the constant
// colour's alpha.
GfxProgram Glow() {
  GfxProgram p{"g_mdlGlowProgram",
               "colour = t1 x diffuse + t0 x saturate(2 t1.a - 1), alpha = saturate(2 t1.a) x c0.a",
               true,
               {},
               {"grConstColor", "mdlGlowExtrude", "grCamera", "mdlGlowAnim", "mdlGlowColor", "grZhot",
                "grViewProjT0", "grViewProjT1", "grViewProjT2", "grViewProjT3", "grOne", "grHalf"}};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEX, Tex(1),
      // r1.a = saturate(2 t1.a - 1)
      HOST_GFX_OP_MOV, GfxSat(R(1, HOST_GFX_MASK_W)), GfxBx2(T(1, kAlpha)),
      // r1.rgb = t0 x r1.a
      HOST_GFX_OP_MUL, R(1, HOST_GFX_MASK_XYZ), T(0), RSrc(1, kAlpha),
      // r0.rgb = t1 x diffuse + r1
      HOST_GFX_OP_MAD, R(0, HOST_GFX_MASK_XYZ), T(1), HostGfxSrc(HOST_GFX_REG_INPUT, 0), RSrc(1),
      // r0.a = saturate(t1.a + t1.a) x c0.a
      HOST_GFX_OP_ADD, GfxSat(R(0, HOST_GFX_MASK_W)), T(1, kAlpha), T(1, kAlpha),
      HOST_GFX_OP_MUL, R(0, HOST_GFX_MASK_W), RSrc(0, kAlpha), HostGfxSrc(HOST_GFX_REG_CONST, 0, kAlpha),
      GFX_END,
  };
  return p;
}

}  // namespace

std::vector<GfxProgram> GfxProgramsModel() { return {Glow()}; }
