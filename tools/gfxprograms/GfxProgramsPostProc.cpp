// The post-processing passes' programs (src/Engine/Environment/PostProcPrograms.cpp).
// Every vertex program maps the pass's quad or mesh vertex v (0 to 1, y down)
// to the clip position (2 v.x - 1, 1 - 2 v.y); texture coordinates add half a
// texel so that a full-size source is read at its texel centres. An
// instruction reads at most one constant register, as vs_1_1 requires.
#include "gfxprograms/GfxPrograms.h"

#include <bit>

namespace {

constexpr uint32_t kX = HostGfxReplicate(0), kY = HostGfxReplicate(1), kZ = HostGfxReplicate(2),
                   kW = HostGfxReplicate(3);
constexpr uint32_t kXY = HOST_GFX_MASK_X | HOST_GFX_MASK_Y;
constexpr uint32_t kZW = HOST_GFX_MASK_Z | HOST_GFX_MASK_W;
constexpr uint32_t kComplement = 6u << 24;  // 1 - x

uint32_t R(uint32_t n, uint32_t mask = HOST_GFX_MASK_XYZW) { return HostGfxDst(HOST_GFX_REG_TEMP, n, mask); }
uint32_t RS(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW, uint32_t mod = 0) {
  return HostGfxSrc(HOST_GFX_REG_TEMP, n, swizzle, mod);
}
uint32_t C(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW, uint32_t mod = 0) {
  return HostGfxSrc(HOST_GFX_REG_CONST, n, swizzle, mod);
}
uint32_t V(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW, uint32_t mod = 0) {
  return HostGfxSrc(HOST_GFX_REG_INPUT, n, swizzle, mod);
}
uint32_t T(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW, uint32_t mod = 0) {
  return HostGfxSrc(HOST_GFX_REG_TEXTURE, n, swizzle, mod);
}
uint32_t TDst(uint32_t n, uint32_t mask = HOST_GFX_MASK_XYZW) { return HostGfxDst(HOST_GFX_REG_TEXTURE, n, mask); }
uint32_t OT(uint32_t n, uint32_t mask = HOST_GFX_MASK_XYZW) { return HostGfxDst(HOST_GFX_REG_TEXCRDOUT, n, mask); }
uint32_t OPos(uint32_t mask) { return HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_POS, mask); }
uint32_t OD0() { return HostGfxDst(HOST_GFX_REG_ATTROUT, 0); }
// A destination with the result halved (_d2).
constexpr uint32_t Half(uint32_t dst) { return dst | 15u << 24; }
// A destination with the result doubled (_x2).
constexpr uint32_t Double(uint32_t dst) { return dst | 1u << 24; }

void Def(std::vector<uint32_t>& t, uint32_t reg, float x, float y, float z, float w) {
  t.insert(t.end(), {HOST_GFX_OP_DEF, HostGfxDst(HOST_GFX_REG_CONST, reg), std::bit_cast<uint32_t>(x),
                     std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(z), std::bit_cast<uint32_t>(w)});
}

// Luminance weights L(c).
constexpr float kLr = 0.2125f, kLg = 0.7154f, kLb = 0.0721f;

// The start every vertex program shares: dcl_position v0, the clip constant
// in `clip` = (2, -2, -1, 1) and oPos from v0 at depth 0.
std::vector<uint32_t> VsStart(uint32_t clip) {
  std::vector<uint32_t> t = {GFX_VS_1_1};
  Def(t, clip, 2.0f, -2.0f, -1.0f, 1.0f);
  Def(t, clip + 1, 0.5f, 0.125f, 0.0f, 1.0f);
  t.insert(t.end(), {HOST_GFX_OP_DCL, HostGfxDclUsage(0, 0), HostGfxDst(HOST_GFX_REG_INPUT, 0)});
  return t;
}
void VsPosition(std::vector<uint32_t>& t, uint32_t clip, uint32_t pos) {
  // oPos.xy = pos.xy (2, -2) + (-1, 1); oPos.zw = (0, 1)
  t.insert(t.end(), {HOST_GFX_OP_MAD, OPos(kXY), pos, C(clip), C(clip, HostGfxSwizzle(2, 3, 3, 3)),
                     HOST_GFX_OP_MOV, OPos(kZW), C(clip + 1, HostGfxSwizzle(2, 2, 2, 3))});
}

// Copy and the bloom composites: t0 = v + 0.5 texel (the scene), t1 = v +
// 0.125 texel (the blurred quarter image), diffuse = the saturation (the
// colour interpolator clamps it to 0..1).
GfxProgram VsScreen() {
  GfxProgram p{"g_postProcVsScreen", "t0 = v + 0.5 texel, t1 = v + 0.125 texel, d0 = saturate(saturation)", false,
               VsStart(2), {"ScreenDimsInv", "PostProcSaturation"}};
  auto& t = p.tokens;
  VsPosition(t, 2, V(0));
  t.insert(t.end(), {HOST_GFX_OP_MOV, R(0), C(0),
                     HOST_GFX_OP_MAD, OT(0), RS(0), C(3, kX), V(0),
                     HOST_GFX_OP_MAD, OT(1), RS(0), C(3, kY), V(0),
                     HOST_GFX_OP_MOV, OD0(), C(1), GFX_END});
  return p;
}

// The bright-pass downsample: four taps at v + (1, 1), (3, 1), (1, 3), (3, 3) texels.
GfxProgram VsDownsample() {
  GfxProgram p{"g_postProcVsDownsample", "t0-t3 = v + (1, 1), (3, 1), (1, 3), (3, 3) texels", false, VsStart(1),
               {"ScreenDimsInv"}};
  auto& t = p.tokens;
  Def(t, 3, 1.0f, 3.0f, 0.0f, 0.0f);
  VsPosition(t, 1, V(0));
  const uint32_t taps[4] = {HostGfxSwizzle(0, 0, 2, 2), HostGfxSwizzle(1, 0, 2, 2), HostGfxSwizzle(0, 1, 2, 2),
                            HostGfxSwizzle(1, 1, 2, 2)};
  t.insert(t.end(), {HOST_GFX_OP_MOV, R(0), C(0)});
  for (uint32_t i = 0; i < 4; ++i) t.insert(t.end(), {HOST_GFX_OP_MAD, OT(i), RS(0), C(3, taps[i]), V(0)});
  t.push_back(GFX_END);
  return p;
}

// One direction of the separable blur: four taps around u0 = v + 0.5 source
// texel at -2.24766, -0.444672, +1.33924 and +3 texels x BlurParams.w.
GfxProgram VsBlur(bool vertical) {
  GfxProgram p{vertical ? "g_postProcVsBlurB" : "g_postProcVsBlurA",
               vertical ? "t0-t3 = u0 + (0, o) for the four offsets o" : "t0-t3 = u0 + (o, 0) for the four offsets o",
               false, VsStart(1), {"BlurParams"}};
  auto& t = p.tokens;
  Def(t, 3, -2.24766f, -0.444672f, 1.33924f, 3.0f);
  VsPosition(t, 1, V(0));
  // r0 = u0; r1 = one scaled texel along the direction (BlurParams.z is 0).
  const uint32_t step = vertical ? HostGfxSwizzle(2, 3, 2, 2) : HostGfxSwizzle(3, 2, 2, 2);
  t.insert(t.end(), {HOST_GFX_OP_MOV, R(1), C(0),
                     HOST_GFX_OP_MAD, R(0), RS(1), C(2, kX), V(0),
                     HOST_GFX_OP_MUL, R(1), RS(1), C(0, step)});
  for (uint32_t i = 0; i < 4; ++i)
    t.insert(t.end(), {HOST_GFX_OP_MAD, OT(i), RS(1), C(3, HostGfxReplicate(i)), RS(0)});
  t.push_back(GFX_END);
  return p;
}

// The previous frame magnified about the centre: t0 = (2 - factor) (v + 0.5
// texel) + (factor - 1) / 2, with MotionBlur = ((factor - 1) / 2, 2 - factor, 0, amount).
GfxProgram VsMotionBlur() {
  GfxProgram p{"g_postProcVsMotionBlur", "t0 = (v + 0.5 texel) x MotionBlur.y + MotionBlur.x", false, VsStart(2),
               {"MotionBlur", "ScreenDimsInv"}};
  auto& t = p.tokens;
  VsPosition(t, 2, V(0));
  t.insert(t.end(), {HOST_GFX_OP_MOV, R(0), C(1),
                     HOST_GFX_OP_MAD, R(0), RS(0), C(3, kX), V(0),
                     HOST_GFX_OP_MAD, OT(0), RS(0), C(0, kY), C(0, kX), GFX_END});
  return p;
}

// The fine mesh's wave: the vertex moves by offset x edge factor / 3 while
// its texture coordinates stay those of VsScreen. Sines come from range
// reduction to [-pi, pi) and the cosine's Taylor series to the tenth power,
// a quarter period later.
GfxProgram VsWave() {
  GfxProgram p{"g_postProcVsWave", "the screen program with the vertex displaced by the wave", false, VsStart(3),
               {"ScreenDimsInv", "PostProcSaturation", "DistortAFT"}};
  auto& t = p.tokens;
  constexpr float kPi = 3.14159265f, kSqrt2 = 1.41421356f;
  Def(t, 5, 0.5f, kSqrt2, 10.0f, 1.0f / 3.0f);
  Def(t, 6, 1.0f / (2.0f * kPi), 0.25f, 2.0f * kPi, -kPi);
  Def(t, 7, -1.0f / 2.0f, 1.0f / 24.0f, -1.0f / 720.0f, 1.0f / 40320.0f);
  Def(t, 8, -1.0f / 3628800.0f, 1.0f, -1.0f, 0.001f);
  const uint32_t xyz = HOST_GFX_MASK_XYZ;
  t.insert(t.end(), {
      // r0.xy = (dx, dy), r0.zw = 0
      HOST_GFX_OP_ADD, R(0, kXY), V(0), C(5, kX, HOST_GFX_SRCMOD_NEG),
      HOST_GFX_OP_MOV, R(0, kZW), C(4, kZ),
      // r1.w = d^2, r1.z = 1 / d, r1.y = d
      HOST_GFX_OP_DP3, R(1, HOST_GFX_MASK_W), RS(0), RS(0),
      HOST_GFX_OP_RSQ, R(1, HOST_GFX_MASK_Z), RS(1, kW),
      HOST_GFX_OP_MUL, R(1, HOST_GFX_MASK_Y), RS(1, kW), RS(1, kZ),
      // r2 = (d, sqrt2 (dx + dy), sqrt2 (dy - dx))
      HOST_GFX_OP_MOV, R(2, HOST_GFX_MASK_X), RS(1, kY),
      HOST_GFX_OP_ADD, R(2, HOST_GFX_MASK_Y), RS(0, kX), RS(0, kY),
      HOST_GFX_OP_ADD, R(2, HOST_GFX_MASK_Z), RS(0, kY), RS(0, kX, HOST_GFX_SRCMOD_NEG),
      HOST_GFX_OP_MUL, R(2, HOST_GFX_MASK_Y | HOST_GFX_MASK_Z), RS(2), C(5, kY),
      // r2 = F r2 + P, then a quarter period back (sin x = cos(x - pi / 2))
      HOST_GFX_OP_MAD, R(2, xyz), RS(2), C(2, kY), C(2, kZ),
      // r2 = frac(r2 / 2pi - 1 / 4 + 1 / 2) 2pi - pi: in [-pi, pi)
      HOST_GFX_OP_MAD, R(2, xyz), RS(2), C(6, kX), C(6, kY),
      HOST_GFX_OP_FRC, R(2, xyz), RS(2),
      HOST_GFX_OP_MAD, R(2, xyz), RS(2), C(6, kZ), C(6, kW),
      // r3 = cos r2 by Horner's rule in z = r2^2
      HOST_GFX_OP_MUL, R(4, xyz), RS(2), RS(2),
      HOST_GFX_OP_MUL, R(3, xyz), RS(4), C(8, kX),
      HOST_GFX_OP_ADD, R(3, xyz), RS(3), C(7, kW),
      HOST_GFX_OP_MAD, R(3, xyz), RS(4), RS(3), C(7, kZ),
      HOST_GFX_OP_MAD, R(3, xyz), RS(4), RS(3), C(7, kY),
      HOST_GFX_OP_MAD, R(3, xyz), RS(4), RS(3), C(7, kX),
      HOST_GFX_OP_MAD, R(3, xyz), RS(4), RS(3), C(8, kY),
      // r3 = (s1, s2, s3) = A sin
      HOST_GFX_OP_MUL, R(3, xyz), RS(3), C(2, kX),
      // r4.xy = u s1 = (dx, dy) / d x s1
      HOST_GFX_OP_MUL, R(4, kXY), RS(0), RS(1, kZ),
      HOST_GFX_OP_MUL, R(4, kXY), RS(4), RS(3, kX),
      // r4.xy += sqrt2 (s2 - s3, s2 + s3)
      HOST_GFX_OP_MAD, R(5, kXY), RS(3, kZ), C(8, HostGfxSwizzle(2, 1, 1, 1)), RS(3, kY),
      HOST_GFX_OP_MAD, R(4, kXY), RS(5), C(5, kY), RS(4),
      // r6.xy = min(1, 10 min(v, 1 - v)); r6.w = their product, 0 below 0.001, over 3
      HOST_GFX_OP_ADD, R(6, kXY), C(8, kY), V(0, HOST_GFX_SWZ_XYZW, HOST_GFX_SRCMOD_NEG),
      HOST_GFX_OP_MIN, R(6, kXY), RS(6), V(0),
      HOST_GFX_OP_MUL, R(6, kXY), RS(6), C(5, kZ),
      HOST_GFX_OP_MIN, R(6, kXY), RS(6), C(8, kY),
      HOST_GFX_OP_MUL, R(6, HOST_GFX_MASK_W), RS(6, kX), RS(6, kY),
      HOST_GFX_OP_SGE, R(6, HOST_GFX_MASK_Z), RS(6, kW), C(8, kW),
      HOST_GFX_OP_MUL, R(6, HOST_GFX_MASK_W), RS(6, kW), RS(6, kZ),
      HOST_GFX_OP_MUL, R(6, HOST_GFX_MASK_W), RS(6, kW), C(5, kW),
      // r7.xy = v + offset x e / 3
      HOST_GFX_OP_MAD, R(7, kXY), RS(4), RS(6, kW), V(0),
  });
  VsPosition(t, 3, RS(7));
  t.insert(t.end(), {HOST_GFX_OP_MOV, R(8), C(0),
                     HOST_GFX_OP_MAD, OT(0), RS(8), C(4, kX), V(0),
                     HOST_GFX_OP_MAD, OT(1), RS(8), C(4, kY), V(0),
                     HOST_GFX_OP_MOV, OD0(), C(1), GFX_END});
  return p;
}

// ---- Pixel programs: t0 the scene (or source), t1 the blurred image ----

GfxProgram PsMotionBlur() {
  return {"g_postProcPsMotionBlur", "colour = previous frame, alpha = MotionBlur.w", true,
          {GFX_PS_1_1,
           HOST_GFX_OP_TEX, TDst(0),
           HOST_GFX_OP_MOV, R(0, HOST_GFX_MASK_XYZ), T(0),
           HOST_GFX_OP_MOV, R(0, HOST_GFX_MASK_W), C(0, kW),
           GFX_END},
          {"MotionBlur"}};
}

GfxProgram PsBlur() {
  GfxProgram p{"g_postProcPsBlur", "colour = the four taps x 0.147914, 0.487427, 0.328026, 0.0366328", true,
               {GFX_PS_1_1}, {}};
  auto& t = p.tokens;
  const float w[4] = {0.147914f, 0.487427f, 0.328026f, 0.0366328f};
  for (uint32_t i = 0; i < 4; ++i) Def(t, i, w[i], w[i], w[i], w[i]);
  for (uint32_t i = 0; i < 4; ++i) t.insert(t.end(), {HOST_GFX_OP_TEX, TDst(i)});
  t.insert(t.end(), {HOST_GFX_OP_MUL, R(0), T(0), C(0),
                     HOST_GFX_OP_MAD, R(0), T(1), C(1), RS(0),
                     HOST_GFX_OP_MAD, R(0), T(2), C(2), RS(0),
                     HOST_GFX_OP_MAD, R(0), T(3), C(3), RS(0), GFX_END});
  return p;
}

GfxProgram PsDownsample() {
  GfxProgram p{"g_postProcPsDownsample", "a = the mean of the four taps; colour = a x L(a)", true, {GFX_PS_1_1}, {}};
  auto& t = p.tokens;
  Def(t, 0, kLr, kLg, kLb, 0.0f);
  for (uint32_t i = 0; i < 4; ++i) t.insert(t.end(), {HOST_GFX_OP_TEX, TDst(i)});
  t.insert(t.end(), {HOST_GFX_OP_ADD, Half(R(0)), T(0), T(1),
                     HOST_GFX_OP_ADD, Half(R(1)), T(2), T(3),
                     HOST_GFX_OP_ADD, Half(R(0)), RS(0), RS(1),
                     HOST_GFX_OP_DP3, R(1), RS(0), C(0),
                     HOST_GFX_OP_MUL, R(0), RS(0), RS(1), GFX_END});
  return p;
}

GfxProgram PsCopy() {
  return {"g_postProcPsCopy", "colour = source", true,
          {GFX_PS_1_1, HOST_GFX_OP_TEX, TDst(0), HOST_GFX_OP_MOV, R(0), T(0), GFX_END}, {}};
}

GfxProgram PsBloom() {
  return {"g_postProcPsBloom", "colour = scene + 2 B blurred", true,
          {GFX_PS_1_1, HOST_GFX_OP_TEX, TDst(0), HOST_GFX_OP_TEX, TDst(1),
           HOST_GFX_OP_MUL, Double(R(1)), T(1), C(0),
           HOST_GFX_OP_ADD, R(0), RS(1), T(0), GFX_END},
          {"BloomAmount"}};
}

GfxProgram PsBloomScreen() {
  return {"g_postProcPsBloomScreen", "colour = 1 - (1 - 2 B blurred) (1 - scene)", true,
          {GFX_PS_1_1, HOST_GFX_OP_TEX, TDst(0), HOST_GFX_OP_TEX, TDst(1),
           HOST_GFX_OP_MUL, Double(R(1)), T(1), C(0),
           HOST_GFX_OP_MAD, R(0), RS(1), T(0, HOST_GFX_SWZ_XYZW, kComplement >> 24), T(0), GFX_END},
          {"BloomAmount"}};
}

// The saturation S arrives clamped in the diffuse colour (VsScreen, VsWave).
// The bloom term is added as 2 (B blurred + x / 2), with x halved on its
// write: ps_1_1 doubles results, not sources.
GfxProgram PsBloomSaturation() {
  GfxProgram p{"g_postProcPsBloomSaturation", "colour = S scene + (1 - S) L(scene) + 2 B blurred", true,
               {GFX_PS_1_1}, {"BloomAmount"}};
  auto& t = p.tokens;
  Def(t, 1, kLr, kLg, kLb, 0.0f);
  t.insert(t.end(), {HOST_GFX_OP_TEX, TDst(0), HOST_GFX_OP_TEX, TDst(1),
                     HOST_GFX_OP_DP3, R(1), T(0), C(1),
                     HOST_GFX_OP_LRP, Half(R(0)), V(0), T(0), RS(1),
                     HOST_GFX_OP_MAD, Double(R(0)), T(1), C(0), RS(0), GFX_END});
  return p;
}

// s = S scene + (1 - S) L; m = s T; k = 1 - (1 - s)(1 - T); g = L^2 k + (1 - L^2) m;
// colour = a g + (1 - a) s + 2 B blurred, T and a from PostProcTintColor.
GfxProgram PsBloomTint() {
  GfxProgram p{"g_postProcPsBloomTint", "colour = a g + (1 - a) s + 2 B blurred (saturation and tint grade)", true,
               {GFX_PS_1_1}, {"BloomAmount", "PostProcTintColor", "PostProcTintColorComp"}};
  auto& t = p.tokens;
  Def(t, 3, kLr, kLg, kLb, 0.0f);
  t.insert(t.end(), {HOST_GFX_OP_TEX, TDst(0), HOST_GFX_OP_TEX, TDst(1),
                     // r1 = L, r0 = s
                     HOST_GFX_OP_DP3, R(1), T(0), C(3),
                     HOST_GFX_OP_LRP, R(0), V(0), T(0), RS(1),
                     // r1 = L^2, t0 = (1 - s)(1 - T), t2 = m
                     HOST_GFX_OP_MUL, R(1), RS(1), RS(1),
                     HOST_GFX_OP_MUL, TDst(0), RS(0, HOST_GFX_SWZ_XYZW, kComplement >> 24), C(2),
                     HOST_GFX_OP_MUL, TDst(2), RS(0), C(1),
                     // t0 = g, r0 = a g + (1 - a) s, then the bloom
                     HOST_GFX_OP_LRP, TDst(0), RS(1), T(0, HOST_GFX_SWZ_XYZW, kComplement >> 24), T(2),
                     HOST_GFX_OP_LRP, Half(R(0)), C(1, kW), T(0), RS(0),
                     HOST_GFX_OP_MAD, Double(R(0)), T(1), C(0), RS(0), GFX_END});
  return p;
}

}  // namespace

std::vector<GfxProgram> GfxProgramsPostProc() {
  return {VsScreen(),     VsDownsample(), VsBlur(false), VsBlur(true),      VsMotionBlur(), VsWave(),
          PsMotionBlur(), PsBlur(),       PsDownsample(), PsCopy(),         PsBloom(),      PsBloomScreen(),
          PsBloomSaturation(), PsBloomTint()};
}
