// The map module's terrain programs (src/Engine/Map/TrnTexPrograms.cpp).
// Pixel programs read P (the lit colour) and Q (the shade colour): the
// program forms as v0 and v1, the built-in shaded forms as c0 and c1; the
// light texture's alpha says how much of the shade shows.
#include "gfxprograms/GfxPrograms.h"

namespace {

constexpr uint32_t kAlpha = HostGfxReplicate(3);
constexpr uint32_t kX = HostGfxReplicate(0);
constexpr uint32_t kY = HostGfxReplicate(1);
constexpr uint32_t kZ = HostGfxReplicate(2);
constexpr uint32_t kW = HostGfxReplicate(3);

uint32_t Tex(uint32_t n) { return HostGfxDst(HOST_GFX_REG_TEXTURE, n); }
uint32_t T(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_TEXTURE, n, swizzle); }
uint32_t R(uint32_t n, uint32_t mask = HOST_GFX_MASK_XYZW) { return HostGfxDst(HOST_GFX_REG_TEMP, n, mask); }
uint32_t RSrc(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW, uint32_t mod = HOST_GFX_SRCMOD_NONE) {
  return HostGfxSrc(HOST_GFX_REG_TEMP, n, swizzle, mod);
}
uint32_t V(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_INPUT, n, swizzle); }
uint32_t C(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW, uint32_t mod = HOST_GFX_SRCMOD_NONE) {
  return HostGfxSrc(HOST_GFX_REG_CONST, n, swizzle, mod);
}
uint32_t OPos() { return HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_POS); }
uint32_t OD0() { return HostGfxDst(HOST_GFX_REG_ATTROUT, 0); }
uint32_t OT(uint32_t n, uint32_t mask = HOST_GFX_MASK_XYZW) { return HostGfxDst(HOST_GFX_REG_TEXCRDOUT, n, mask); }
constexpr uint32_t kUsagePosition = 0, kUsageNormal = 3;

// The constants of the vertex programs, in register order.
const std::vector<std::string> kNames = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
    "grWorldT1",         "grWorldT2",         "trnShinyHeight",    "trnShinyStep",      "grZhot",
    "trnShinyStrength",  "grCamera",          "trnShinyScale",     "trnConst0",         "trnNScale"};
enum : uint32_t {
  kWvp = 0, kWorld = 4, kHeight = 7, kStep = 8, kZhot = 9, kStrength = 10, kCamera = 11, kScale = 12, kConst0 = 13,
  kNScale = 14
};

GfxProgram Near() {
  GfxProgram p{"g_trnNearProgram", "L = lerp(lerp(t0, t1, t1.a), t2, t2.a); lerp(P x L, Q x L, t3.a)", true, {},
               {}};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEX, Tex(1),
      HOST_GFX_OP_TEX, Tex(2),
      HOST_GFX_OP_TEX, Tex(3),
      HOST_GFX_OP_LRP, R(0), T(1, kAlpha), T(1), T(0),
      HOST_GFX_OP_LRP, R(0), T(2, kAlpha), T(2), RSrc(0),
      HOST_GFX_OP_MUL, R(1), V(1), RSrc(0),
      HOST_GFX_OP_MUL, R(0), V(0), RSrc(0),
      HOST_GFX_OP_LRP, R(0), T(3, kAlpha), RSrc(1), RSrc(0),
      GFX_END,
  };
  return p;
}

GfxProgram Far() {
  GfxProgram p{"g_trnFarProgram", "lerp(P x t0, Q x t0, t1.a)", true, {}, {}};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEX, Tex(1),
      HOST_GFX_OP_MUL, R(1), V(1), T(0),
      HOST_GFX_OP_MUL, R(0), V(0), T(0),
      HOST_GFX_OP_LRP, R(0), T(1, kAlpha), RSrc(1), RSrc(0),
      GFX_END,
  };
  return p;
}

// The built-in shaded forms: variant 0 L x saturate((1 - a) P + Q); variant
// 1 2 L ((1 - a) P + Q) with the sum not saturated, kept in range by halving
// both terms before the final x4. They read P and Q as the two constants the
// map sets each frame, since the back end's generated vertex programs light
// by the scene's lights and know nothing of the terrain's two colours.
const std::vector<std::string> kShadedNames = {"lightDiffusePlusAmbient", "lightAmbient"};
std::vector<uint32_t> Shaded(uint32_t variant, uint32_t light) {
  const uint32_t complementAlpha = HostGfxSrc(HOST_GFX_REG_TEXTURE, light, kAlpha, 6);
  const uint32_t p = C(0), q = C(1);
  if (variant == 0)
    return {
        HOST_GFX_OP_MAD, GfxSat(R(1)), complementAlpha, p, q,
        HOST_GFX_OP_MUL, R(0), RSrc(0), RSrc(1),
        GFX_END,
    };
  constexpr uint32_t kHalf = 15u << 24, kTimes4 = 2u << 24;
  return {
      HOST_GFX_OP_MUL, R(1) | kHalf, RSrc(0), q,
      HOST_GFX_OP_MUL, R(0) | kHalf, RSrc(0), complementAlpha,
      HOST_GFX_OP_MAD, R(0) | kTimes4, RSrc(0), p, RSrc(1),
      GFX_END,
  };
}

GfxProgram ShadedNear(uint32_t variant) {
  GfxProgram p{variant ? "g_trnShadedNear1" : "g_trnShadedNear0",
               variant ? "2 L ((1 - a) P + Q), L the three layers" : "L x saturate((1 - a) P + Q), L the three layers",
               true, {}, kShadedNames};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEX, Tex(1),
      HOST_GFX_OP_TEX, Tex(2),
      HOST_GFX_OP_TEX, Tex(3),
      HOST_GFX_OP_LRP, R(0), T(1, kAlpha), T(1), T(0),
      HOST_GFX_OP_LRP, R(0), T(2, kAlpha), T(2), RSrc(0),
  };
  const std::vector<uint32_t> rest = Shaded(variant, 3);
  p.tokens.insert(p.tokens.end(), rest.begin(), rest.end());
  return p;
}

GfxProgram ShadedFar(uint32_t variant) {
  GfxProgram p{variant ? "g_trnShadedFar1" : "g_trnShadedFar0",
               variant ? "2 C ((1 - a) P + Q)" : "C x saturate((1 - a) P + Q)", true, {}, kShadedNames};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEX, Tex(1),
      HOST_GFX_OP_MOV, R(0), T(0),
  };
  const std::vector<uint32_t> rest = Shaded(variant, 1);
  p.tokens.insert(p.tokens.end(), rest.begin(), rest.end());
  return p;
}

// The normal map's normal, through the tangent frame of t1 to t3, reflects
// the eye vector (their w) into the cube texture.
GfxProgram BumpShinePixel() {
  GfxProgram p{"g_trnBumpShinePixel", "cube(reflect(eye, frame x (2 t0 - 1))) x P", true, {}, {}};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEXM3X3PAD, Tex(1), GfxBx2(T(0)),
      HOST_GFX_OP_TEXM3X3PAD, Tex(2), GfxBx2(T(0)),
      HOST_GFX_OP_TEXM3X3VSPEC, Tex(3), GfxBx2(T(0)),
      HOST_GFX_OP_MUL, R(0), T(3), V(0),
      GFX_END,
  };
  return p;
}

GfxProgram PlainShinePixel() {
  GfxProgram p{"g_trnPlainShinePixel", "cube(t0) x P", true, {}, {}};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_MUL, R(0), T(0), V(0),
      GFX_END,
  };
  return p;
}

// Both shine vertex programs start alike: the position, the world position
// in r0 and the shine colour P = strength x (1 - smoothstep(s)) with
// s = clamp((p.z x height.x + step.x) x step.y, zhot.x, zhot.z).
std::vector<uint32_t> ShineStart() {
  return {
      GFX_VS_1_1,
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsagePosition, 0), HostGfxDst(HOST_GFX_REG_INPUT, 0),
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsageNormal, 0), HostGfxDst(HOST_GFX_REG_INPUT, 3),
      HOST_GFX_OP_M4X4, OPos(), V(0), C(kWvp),
      HOST_GFX_OP_M4X3, R(0, HOST_GFX_MASK_XYZ), V(0), C(kWorld),
      HOST_GFX_OP_MAD, R(1, HOST_GFX_MASK_X), RSrc(0, kZ), C(kHeight, kX), C(kStep, kX),
      HOST_GFX_OP_MUL, R(1, HOST_GFX_MASK_X), RSrc(1, kX), C(kStep, kY),
      HOST_GFX_OP_MAX, R(1, HOST_GFX_MASK_X), RSrc(1, kX), C(kZhot, kX),
      HOST_GFX_OP_MIN, R(1, HOST_GFX_MASK_X), RSrc(1, kX), C(kZhot, kZ),
      // s^2 (step.w + step.z s)
      HOST_GFX_OP_MAD, R(1, HOST_GFX_MASK_Y), RSrc(1, kX), C(kStep, kZ), C(kStep, kW),
      HOST_GFX_OP_MUL, R(1, HOST_GFX_MASK_Z), RSrc(1, kX), RSrc(1, kX),
      HOST_GFX_OP_MUL, R(1, HOST_GFX_MASK_Y), RSrc(1, kY), RSrc(1, kZ),
      HOST_GFX_OP_ADD, R(1, HOST_GFX_MASK_Y), C(kConst0, kX), RSrc(1, kY, HOST_GFX_SRCMOD_NEG),
      HOST_GFX_OP_MUL, OD0(), RSrc(1, kY), C(kStrength),
      // r2 = the unit world normal
      HOST_GFX_OP_M3X3, R(2, HOST_GFX_MASK_XYZ), V(3), C(kWorld),
      HOST_GFX_OP_DP3, R(2, HOST_GFX_MASK_W), RSrc(2), RSrc(2),
      HOST_GFX_OP_RSQ, R(2, HOST_GFX_MASK_W), RSrc(2, kW),
      HOST_GFX_OP_MUL, R(2, HOST_GFX_MASK_XYZ), RSrc(2), RSrc(2, kW),
  };
}

GfxProgram PlainShineVertex() {
  GfxProgram p{"g_trnPlainShineVertex", "shine colour, cube coordinate = the view vector reflected about the normal",
               false, ShineStart(), kNames};
  const std::vector<uint32_t> rest = {
      // r3 = p - camera; t0 = r3 - 2 (n . r3) n
      HOST_GFX_OP_ADD, R(3, HOST_GFX_MASK_XYZ), RSrc(0), C(kCamera, HOST_GFX_SWZ_XYZW, HOST_GFX_SRCMOD_NEG),
      HOST_GFX_OP_DP3, R(4, HOST_GFX_MASK_X), RSrc(2), RSrc(3),
      HOST_GFX_OP_ADD, R(4, HOST_GFX_MASK_X), RSrc(4, kX), RSrc(4, kX),
      HOST_GFX_OP_MAD, OT(0, HOST_GFX_MASK_XYZ), RSrc(2), RSrc(4, kX, HOST_GFX_SRCMOD_NEG), RSrc(3),
      GFX_END,
  };
  p.tokens.insert(p.tokens.end(), rest.begin(), rest.end());
  return p;
}

// The tangent frame: tangent = normalise(trnConst0 - (n . trnConst0) n)
// (the world x axis made normal to n), binormal = n x tangent, both scaled by
// trnNScale; rows (tangent, binormal, n) in t1 to t3, with the unit vector
// from the vertex to the camera in their w.
GfxProgram BumpShineVertex() {
  GfxProgram p{"g_trnBumpShineVertex",
               "shine colour, normal map coordinates p.xy x scale, tangent frame rows and eye vector", false,
               ShineStart(), kNames};
  const std::vector<uint32_t> rest = {
      HOST_GFX_OP_MUL, OT(0, HOST_GFX_MASK_X | HOST_GFX_MASK_Y), RSrc(0), C(kScale),
      // r3 = tangent
      HOST_GFX_OP_DP3, R(3, HOST_GFX_MASK_W), RSrc(2), C(kConst0),
      HOST_GFX_OP_MAD, R(3, HOST_GFX_MASK_XYZ), RSrc(2), RSrc(3, kW, HOST_GFX_SRCMOD_NEG), C(kConst0),
      HOST_GFX_OP_DP3, R(3, HOST_GFX_MASK_W), RSrc(3), RSrc(3),
      HOST_GFX_OP_RSQ, R(3, HOST_GFX_MASK_W), RSrc(3, kW),
      HOST_GFX_OP_MUL, R(3, HOST_GFX_MASK_XYZ), RSrc(3), RSrc(3, kW),
      // r4 = binormal = n x tangent
      HOST_GFX_OP_MUL, R(4, HOST_GFX_MASK_XYZ), RSrc(2, HostGfxSwizzle(1, 2, 0, 3)), RSrc(3, HostGfxSwizzle(2, 0, 1, 3)),
      HOST_GFX_OP_MAD, R(4, HOST_GFX_MASK_XYZ), RSrc(2, HostGfxSwizzle(2, 0, 1, 3)),
          RSrc(3, HostGfxSwizzle(1, 2, 0, 3)), RSrc(4, HOST_GFX_SWZ_XYZW, HOST_GFX_SRCMOD_NEG),
      // r5 = unit vector to the camera
      HOST_GFX_OP_ADD, R(5, HOST_GFX_MASK_XYZ), C(kCamera), RSrc(0, HOST_GFX_SWZ_XYZW, HOST_GFX_SRCMOD_NEG),
      HOST_GFX_OP_DP3, R(5, HOST_GFX_MASK_W), RSrc(5), RSrc(5),
      HOST_GFX_OP_RSQ, R(5, HOST_GFX_MASK_W), RSrc(5, kW),
      HOST_GFX_OP_MUL, R(5, HOST_GFX_MASK_XYZ), RSrc(5), RSrc(5, kW),
      // the frame's columns, bump scaled: row k = (tangent.k, binormal.k, n.k) with the tangent plane scaled
      HOST_GFX_OP_MUL, R(3, HOST_GFX_MASK_XYZ), RSrc(3), C(kNScale, kX),
      HOST_GFX_OP_MUL, R(4, HOST_GFX_MASK_XYZ), RSrc(4), C(kNScale, kX),
      HOST_GFX_OP_MOV, OT(1, HOST_GFX_MASK_X), RSrc(3, kX),
      HOST_GFX_OP_MOV, OT(1, HOST_GFX_MASK_Y), RSrc(4, kX),
      HOST_GFX_OP_MOV, OT(1, HOST_GFX_MASK_Z), RSrc(2, kX),
      HOST_GFX_OP_MOV, OT(1, HOST_GFX_MASK_W), RSrc(5, kX),
      HOST_GFX_OP_MOV, OT(2, HOST_GFX_MASK_X), RSrc(3, kY),
      HOST_GFX_OP_MOV, OT(2, HOST_GFX_MASK_Y), RSrc(4, kY),
      HOST_GFX_OP_MOV, OT(2, HOST_GFX_MASK_Z), RSrc(2, kY),
      HOST_GFX_OP_MOV, OT(2, HOST_GFX_MASK_W), RSrc(5, kY),
      HOST_GFX_OP_MOV, OT(3, HOST_GFX_MASK_X), RSrc(3, kZ),
      HOST_GFX_OP_MOV, OT(3, HOST_GFX_MASK_Y), RSrc(4, kZ),
      HOST_GFX_OP_MOV, OT(3, HOST_GFX_MASK_Z), RSrc(2, kZ),
      HOST_GFX_OP_MOV, OT(3, HOST_GFX_MASK_W), RSrc(5, kZ),
      GFX_END,
  };
  p.tokens.insert(p.tokens.end(), rest.begin(), rest.end());
  return p;
}

}  // namespace

std::vector<GfxProgram> GfxProgramsMap() {
  return {Near(),          Far(),           BumpShinePixel(), BumpShineVertex(), PlainShinePixel(),
          PlainShineVertex(), ShadedNear(0), ShadedNear(1),    ShadedFar(0),      ShadedFar(1)};
}
