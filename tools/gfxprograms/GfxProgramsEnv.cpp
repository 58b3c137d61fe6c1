// The environment's sky programs (src/Engine/Environment/EnvSkyPrograms.cpp).
// Every program names the same eight constants, c0 to c7. Vertices carry
// the dome's grey g in their colour and one texture coordinate pair. The
// main dome's haze factor g H.x + H.y goes to the fog; the second dome hands
// it to its pixels in the colour's alpha, with the haze colour in its rgb.
// With two skies the pixel programs take entry 0's weight w from c7.w.
#include "gfxprograms/GfxPrograms.h"
#include "support/graphics/AmatBuilder.h"

namespace {

constexpr uint32_t kAlpha = HostGfxReplicate(3);
constexpr uint32_t kX = HostGfxReplicate(0);
constexpr uint32_t kY = HostGfxReplicate(1);
constexpr uint32_t kComplement = 6;  // source modifier 1 - x
constexpr uint32_t kUsagePosition = 0, kUsageTexcoord = 5, kUsageColor = 10;

uint32_t Tex(uint32_t n, uint32_t mask = HOST_GFX_MASK_XYZW) { return HostGfxDst(HOST_GFX_REG_TEXTURE, n, mask); }
uint32_t T(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_TEXTURE, n, swizzle); }
uint32_t R(uint32_t n, uint32_t mask = HOST_GFX_MASK_XYZW) { return HostGfxDst(HOST_GFX_REG_TEMP, n, mask); }
uint32_t RS(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW, uint32_t mod = HOST_GFX_SRCMOD_NONE) {
  return HostGfxSrc(HOST_GFX_REG_TEMP, n, swizzle, mod);
}
uint32_t V(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_INPUT, n, swizzle); }
uint32_t C(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_CONST, n, swizzle); }
uint32_t OPos(uint32_t mask) { return HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_POS, mask); }
uint32_t OFog() { return HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_FOG, HOST_GFX_MASK_X); }
uint32_t OD0(uint32_t mask) { return HostGfxDst(HOST_GFX_REG_ATTROUT, 0, mask); }
uint32_t OT(uint32_t n) { return HostGfxDst(HOST_GFX_REG_TEXCRDOUT, n); }

// Register order: the three rows of the transform, scroll 1, the haze
// scale, scroll 2, the fog colour and the weights.
const std::vector<std::string> kNames = {"grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2",
                                         "skyCloudScroll1",   "skyHazeScale",      "skyCloudScroll2",
                                         "grFogColor",        "skyBlendWeights0"};
// The description form reads the renderer's haze colour in place of the fog colour.
std::vector<std::string> ShadedNames() {
  std::vector<std::string> n = kNames;
  n[6] = "grHazeColor";
  return n;
}
enum : uint32_t { kRow0 = 0, kScroll1 = 3, kHaze = 4, kScroll2 = 5, kFogColor = 6, kWeights = 7 };

std::vector<uint32_t> VsStart() {
  return {
      GFX_VS_1_1,
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsagePosition, 0), HostGfxDst(HOST_GFX_REG_INPUT, 0),
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsageColor, 0), HostGfxDst(HOST_GFX_REG_INPUT, 1),
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsageTexcoord, 0), HostGfxDst(HOST_GFX_REG_INPUT, 2),
      // The third row gives depth and w alike: the dome lies on the far plane.
      HOST_GFX_OP_DP4, OPos(HOST_GFX_MASK_X), V(0), C(kRow0),
      HOST_GFX_OP_DP4, OPos(HOST_GFX_MASK_Y), V(0), C(kRow0 + 1),
      HOST_GFX_OP_DP4, OPos(HOST_GFX_MASK_Z), V(0), C(kRow0 + 2),
      HOST_GFX_OP_DP4, OPos(HOST_GFX_MASK_W), V(0), C(kRow0 + 2),
  };
}

GfxProgram Vertex() {
  GfxProgram p{"g_envSkyVertex", "t0 = t2 = uv, t1 = t3 = uv + scroll 1, fog = g H.x + H.y", false, VsStart(),
               kNames};
  p.tokens.insert(p.tokens.end(), {
      HOST_GFX_OP_MOV, OT(0), V(2),
      HOST_GFX_OP_ADD, OT(1), V(2), C(kScroll1),
      HOST_GFX_OP_MOV, OT(2), V(2),
      HOST_GFX_OP_ADD, OT(3), V(2), C(kScroll1),
      HOST_GFX_OP_MAD, OFog(), V(1, kX), C(kHaze, kX), C(kHaze, kY),
      GFX_END,
  });
  return p;
}

GfxProgram SecondVertex() {
  GfxProgram p{"g_envSkySecondVertex", "t0 = t1 = uv + scroll 2, d0 = (fog colour, g H.x + H.y)", false,
               VsStart(), kNames};
  p.tokens.insert(p.tokens.end(), {
      HOST_GFX_OP_ADD, OT(0), V(2), C(kScroll2),
      HOST_GFX_OP_ADD, OT(1), V(2), C(kScroll2),
      HOST_GFX_OP_MOV, OD0(HOST_GFX_MASK_XYZ), C(kFogColor),
      HOST_GFX_OP_MAD, OD0(HOST_GFX_MASK_W), V(1, kX), C(kHaze, kX), C(kHaze, kY),
      GFX_END,
  });
  return p;
}

// One sky: c = T1 x T1.a; T2.a T2 + (1 - T2.a) c.
GfxProgram Pixel1() {
  GfxProgram p{"g_envSkyPixel1", "c = t0 x t0.a; t1.a t1 + (1 - t1.a) c", true, {}, kNames};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEX, Tex(1),
      HOST_GFX_OP_MUL, R(0), T(0), T(0, kAlpha),
      HOST_GFX_OP_LRP, R(0), T(1, kAlpha), T(1), RS(0),
      GFX_END,
  };
  return p;
}

// Two skies A (t0, t1) and B (t2, t3): C = lerp(B2', A2', w) with X' = (X.rgb
// X.a, X.a); S = lerp(B1 B1.a, A1 A1.a, w); S (1 - C.a) + C.
GfxProgram Pixel2() {
  GfxProgram p{"g_envSkyPixel2", "C = w A2' + (1 - w) B2'; S = w A1 A1.a + (1 - w) B1 B1.a; S (1 - C.a) + C", true,
               {}, kNames};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEX, Tex(1),
      HOST_GFX_OP_TEX, Tex(2),
      HOST_GFX_OP_TEX, Tex(3),
      HOST_GFX_OP_MUL, Tex(1, HOST_GFX_MASK_XYZ), T(1), T(1, kAlpha),
      HOST_GFX_OP_MUL, Tex(3, HOST_GFX_MASK_XYZ), T(3), T(3, kAlpha),
      HOST_GFX_OP_LRP, R(1), C(kWeights, kAlpha), T(1), T(3),
      HOST_GFX_OP_MUL, R(0), T(0), T(0, kAlpha),
      HOST_GFX_OP_MUL, Tex(2), T(2), T(2, kAlpha),
      HOST_GFX_OP_LRP, R(0), C(kWeights, kAlpha), RS(0), T(2),
      HOST_GFX_OP_MAD, R(0), RS(0), RS(1, kAlpha, kComplement), RS(1),
      GFX_END,
  };
  return p;
}

// Second dome, one sky: (f T3.rgb + (1 - f) haze) T3.a, alpha T3.a; f and the
// haze colour come in the colour.
GfxProgram SecondPixel1() {
  GfxProgram p{"g_envSkySecondPixel1", "((f t0 + (1 - f) haze) t0.a, t0.a)", true, {}, kNames};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_LRP, R(0, HOST_GFX_MASK_XYZ), V(0, kAlpha), T(0), V(0),
      HOST_GFX_OP_MUL, R(0, HOST_GFX_MASK_XYZ), RS(0), T(0, kAlpha),
      HOST_GFX_OP_MOV, R(0, HOST_GFX_MASK_W), T(0, kAlpha),
      GFX_END,
  };
  return p;
}

// Second dome, two skies: t = lerp(B3', A3', w); (f t.rgb + (1 - f) haze t.a, t.a).
GfxProgram SecondPixel2() {
  GfxProgram p{"g_envSkySecondPixel2", "t = w A3' + (1 - w) B3'; (f t + (1 - f) haze t.a, t.a)", true, {}, kNames};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEX, Tex(1),
      HOST_GFX_OP_MUL, Tex(0, HOST_GFX_MASK_XYZ), T(0), T(0, kAlpha),
      HOST_GFX_OP_MUL, Tex(1, HOST_GFX_MASK_XYZ), T(1), T(1, kAlpha),
      HOST_GFX_OP_LRP, R(0), C(kWeights, kAlpha), T(0), T(1),
      HOST_GFX_OP_MUL, R(1, HOST_GFX_MASK_XYZ), V(0), RS(0, kAlpha),
      HOST_GFX_OP_LRP, R(0, HOST_GFX_MASK_XYZ), V(0, kAlpha), RS(0), RS(1),
      GFX_END,
  };
  return p;
}

// The description form: one technique of one pass running a pixel and a
// vertex program over `textures` textures; `blended` passes add the
// premultiplied colour over the frame (the second dome).
std::vector<uint8_t> Image(const GfxProgram& pixel, const GfxProgram& vertex, uint32_t textures, bool blended) {
  AmatSettings settings;
  settings.textureCount = uint8_t(textures);
  settings.texArrayRange = uint8_t(textures);
  AmatShader shader;
  const std::vector<std::string> names = ShadedNames();
  shader.programs = {AmatProgram{pixel.tokens, true, names, {}, 0}, AmatProgram{vertex.tokens, true, names, {}, 0}};
  AmatPass pass;
  pass.pixelProgram = 0;
  pass.vertexProgram = 1;
  for (uint32_t k = 0; k < textures; ++k) {
    shader.samplers.push_back({int32_t(k), 0, {}});
    pass.samplers.push_back(k);
    pass.stageKeys.push_back(0);
  }
  if (blended) {
    constexpr uint32_t kRsSrcBlend = 19, kRsDestBlend = 20, kRsAlphaBlendEnable = 27, kRsZWrite = 14;
    constexpr uint32_t kBlendOne = 2, kBlendInvSrcAlpha = 6;
    pass.renderMasks[0] = 1u << kRsZWrite | 1u << kRsSrcBlend | 1u << kRsDestBlend | 1u << kRsAlphaBlendEnable;
    pass.renderValues = {0, kBlendOne, kBlendInvSrcAlpha, 1};  // in state order
  }
  AmatTechnique technique;
  technique.passes = {pass};
  technique.vertexVersion = 0x101;
  technique.pixelVersion = 0x101;
  shader.techniques = {technique};
  std::vector<AmatStage> stages;
  for (uint32_t k = 0; k < textures; ++k) stages.push_back({k ? 3u : 0u, 0, -1, 0, int32_t(k)});
  return AmatBuilder().Settings(settings).Stages(stages).Shader(shader).Bytes();
}

GfxProgram WithImage(GfxProgram p, const char* symbol, const GfxProgram& vertex, uint32_t textures, bool blended) {
  p.image = Image(p, vertex, textures, blended);
  p.symbol = symbol;
  p.what += " (material description)";
  return p;
}

}  // namespace

std::vector<GfxProgram> GfxProgramsEnv() {
  const GfxProgram vertex = Vertex(), second = SecondVertex();
  const GfxProgram p1 = Pixel1(), p2 = Pixel2(), s1 = SecondPixel1(), s2 = SecondPixel2();
  return {
      vertex,
      second,
      p1,
      p2,
      s1,
      s2,
      WithImage(p1, "g_envSkyShaded1", vertex, 2, false),
      WithImage(p2, "g_envSkyShaded2", vertex, 4, false),
      WithImage(s1, "g_envSkySecondShaded1", second, 1, true),
      WithImage(s2, "g_envSkySecondShaded2", second, 2, true),
  };
}
