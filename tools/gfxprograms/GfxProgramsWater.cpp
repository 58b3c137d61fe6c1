// The water's programs (src/Engine/Map/MapWaterPrograms.cpp): the surface
// pass over (bump, reflection target, falloff, base) and the sun-glint pass
// over (bump, radial, falloff), each a vertex and a pixel program. Both
// vertex programs name the same constants, c0 to c12; the disc's vertices
// carry their object-space position only.
//
// Screen places are projective: (x + w, y + w) / 2 of the clip position,
// with w as the last coordinates, so that the stage's projected sampling
// reads the target at the pixel's own place. The falloff's u is
// waterFresnel x |cos| of the view angle to the level surface: a grazing
// look reads the falloff's full alpha, a steep one little.
#include "gfxprograms/GfxPrograms.h"

namespace {

constexpr uint32_t kX = HostGfxReplicate(0);
constexpr uint32_t kZ = HostGfxReplicate(2);
constexpr uint32_t kW = HostGfxReplicate(3);
constexpr uint32_t kAlpha = HostGfxReplicate(3);
constexpr uint32_t kZw = HostGfxSwizzle(2, 3, 2, 3);
constexpr uint32_t kComplement = 6;  // source modifier 1 - x
constexpr uint32_t kUsagePosition = 0;
constexpr uint32_t kXy = HOST_GFX_MASK_X | HOST_GFX_MASK_Y, kZwMask = HOST_GFX_MASK_Z | HOST_GFX_MASK_W;

uint32_t Tex(uint32_t n) { return HostGfxDst(HOST_GFX_REG_TEXTURE, n); }
uint32_t T(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW, uint32_t mod = HOST_GFX_SRCMOD_NONE) {
  return HostGfxSrc(HOST_GFX_REG_TEXTURE, n, swizzle, mod);
}
uint32_t R(uint32_t n, uint32_t mask = HOST_GFX_MASK_XYZW) { return HostGfxDst(HOST_GFX_REG_TEMP, n, mask); }
uint32_t RS(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW, uint32_t mod = HOST_GFX_SRCMOD_NONE) {
  return HostGfxSrc(HOST_GFX_REG_TEMP, n, swizzle, mod);
}
uint32_t V(uint32_t n) { return HostGfxSrc(HOST_GFX_REG_INPUT, n); }
uint32_t C(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_CONST, n, swizzle); }
uint32_t OPos() { return HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_POS); }
uint32_t OT(uint32_t n, uint32_t mask) { return HostGfxDst(HOST_GFX_REG_TEXCRDOUT, n, mask); }

// The vertex programs' constants, in register order. The three maps are
// (scale u, scale v, offset u, offset v) of a stage's coordinates: the bump
// and base maps of the object-space position, the glint map of the screen
// place.
const std::vector<std::string> kVertexNames = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
    "grWorldT1",         "grWorldT2",         "grCamera",          "grHalf",            "waterBumpMap",
    "waterBaseMap",      "waterFresnel",      "waterGlintMap"};
enum : uint32_t { kWvp = 0, kWorld = 4, kCamera = 7, kHalf = 8, kBump = 9, kBase = 10, kFresnel = 11, kGlint = 12 };

// Position, bump coordinates in t0, falloff coordinate in t2; r0 keeps the clip position.
std::vector<uint32_t> VertexStart() {
  return {
      GFX_VS_1_1,
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsagePosition, 0), HostGfxDst(HOST_GFX_REG_INPUT, 0),
      HOST_GFX_OP_M4X4, R(0), V(0), C(kWvp),
      HOST_GFX_OP_MOV, OPos(), RS(0),
      HOST_GFX_OP_MAD, OT(0, kXy), V(0), C(kBump), C(kBump, kZw),
      // r2 = the way to the camera; its z over its length is the view angle's cosine.
      HOST_GFX_OP_M4X3, R(2, HOST_GFX_MASK_XYZ), V(0), C(kWorld),
      HOST_GFX_OP_ADD, R(2, HOST_GFX_MASK_XYZ), C(kCamera), RS(2, HOST_GFX_SWZ_XYZW, HOST_GFX_SRCMOD_NEG),
      HOST_GFX_OP_DP3, R(2, HOST_GFX_MASK_W), RS(2), RS(2),
      HOST_GFX_OP_RSQ, R(2, HOST_GFX_MASK_W), RS(2, kW),
      HOST_GFX_OP_MUL, R(2, HOST_GFX_MASK_Z), RS(2, kZ), RS(2, kW),
      HOST_GFX_OP_MAX, R(2, HOST_GFX_MASK_Z), RS(2, kZ), RS(2, kZ, HOST_GFX_SRCMOD_NEG),
      HOST_GFX_OP_MUL, OT(2, HOST_GFX_MASK_X), RS(2, kZ), C(kFresnel, kX),
      HOST_GFX_OP_MOV, OT(2, HOST_GFX_MASK_Y), C(kHalf, kX),
      // r1.xy = the screen place times w
      HOST_GFX_OP_ADD, R(1, kXy), RS(0), RS(0, kW),
      HOST_GFX_OP_MUL, R(1, kXy), RS(1), C(kHalf),
  };
}

GfxProgram SurfaceVertex() {
  GfxProgram p{"g_mapWaterVertex", "t0 bump, t1 screen place (projective), t2 falloff, t3 base", false,
               VertexStart(), kVertexNames};
  p.tokens.insert(p.tokens.end(), {
      HOST_GFX_OP_MOV, OT(1, kXy), RS(1),
      HOST_GFX_OP_MOV, OT(1, kZwMask), RS(0, kW),
      HOST_GFX_OP_MAD, OT(3, kXy), V(0), C(kBase), C(kBase, kZw),
      GFX_END,
  });
  return p;
}

GfxProgram GlintVertex() {
  GfxProgram p{"g_mapWaterGlintVertex", "t0 bump, t1 glint = screen place x scale + offset (projective), t2 falloff",
               false, VertexStart(), kVertexNames};
  p.tokens.insert(p.tokens.end(), {
      HOST_GFX_OP_MUL, R(1, kXy), RS(1), C(kGlint),
      HOST_GFX_OP_MAD, OT(1, kXy), RS(0, kW), C(kGlint, kZw), RS(1),
      HOST_GFX_OP_MOV, OT(1, kZwMask), RS(0, kW),
      GFX_END,
  });
  return p;
}

// The surface: the reflection (bent by the bump map) shows the fog colour
// where nothing was drawn into it (alpha 0); the falloff mixes it with
// colour A, and the base tinted by colour B is added.
const std::vector<std::string> kSurfaceNames = {"waterAbsorption", "waterPattern", "grFogColor"};
GfxProgram SurfacePixel() {
  GfxProgram p{"g_mapWaterPixel", "R = t1 + (1 - t1.a) fog; lerp(A, R, t2.a) + t3 x B, alpha B.a", true, {},
               kSurfaceNames};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEXBEM, Tex(1), T(0),
      HOST_GFX_OP_TEX, Tex(2),
      HOST_GFX_OP_TEX, Tex(3),
      HOST_GFX_OP_MAD, R(1), T(1, kAlpha, kComplement), C(2), T(1),
      HOST_GFX_OP_LRP, R(0), T(2, kAlpha), RS(1), C(0),
      HOST_GFX_OP_MAD, R(0, HOST_GFX_MASK_XYZ), T(3), C(1), RS(0),
      HOST_GFX_OP_MOV, R(0, HOST_GFX_MASK_W), C(1, kAlpha),
      GFX_END,
  };
  return p;
}

// The glint: the radial texture (bent by the bump map) in the sun's
// colour, as strong as the falloff; added over the surface.
GfxProgram GlintPixel() {
  GfxProgram p{"g_mapWaterGlintPixel", "t1 x specular x t2.a", true, {}, {"waterSpecularColor"}};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEXBEM, Tex(1), T(0),
      HOST_GFX_OP_TEX, Tex(2),
      HOST_GFX_OP_MUL, R(0), T(1), C(0),
      HOST_GFX_OP_MUL, R(0), RS(0), T(2, kAlpha),
      GFX_END,
  };
  return p;
}

}  // namespace

std::vector<GfxProgram> GfxProgramsWater() { return {SurfaceVertex(), SurfacePixel(), GlintVertex(), GlintPixel()}; }
