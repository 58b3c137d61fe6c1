// The model module's programs (src/Engine/Model/MdlTexPrograms.cpp).
#include <bit>

#include "gfxprograms/GfxPrograms.h"
#include "support/graphics/AmatBuilder.h"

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

uint32_t Shift2(uint32_t dst) { return dst | 1u << 24; }
uint32_t Const(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_CONST, n, swizzle); }
constexpr uint32_t kDiffuse = HostGfxSrc(HOST_GFX_REG_INPUT, 0);

// The shaded material images: t0 lit by the diffuse colour (twice over when
// doubled), t1 added where t0's alpha is above one half, and with three
// textures the whole doubled and modulated by t2 twice over. The blended ones
// take their alpha from t0's alpha and the model colour's alpha; the opaque
// ones are fully opaque.
constexpr uint16_t kFileLit = 0x2, kFileTranslucent = 0x80;
constexpr uint8_t kSortCodeTranslucent = 9;  // sort order 15, as the translucent set draws them
constexpr uint32_t kFirstColourOutput = 0x1;

struct Image {
  const char* symbol;
  const char* what;
  uint32_t textures;
  bool doubled;
  bool blended;
};

GfxProgram Shaded(const Image& m) {
  GfxProgram p{m.symbol, m.what, true, {GFX_PS_1_1}, {}};
  if (m.blended) p.names = {"grModelColor"};
  std::vector<uint32_t>& t = p.tokens;
  if (!m.blended) {
    const uint32_t one = std::bit_cast<uint32_t>(1.0f);
    t.insert(t.end(), {HOST_GFX_OP_DEF, HostGfxDst(HOST_GFX_REG_CONST, 0), one, one, one, one});
  }
  for (uint32_t k = 0; k < m.textures; ++k) t.insert(t.end(), {HOST_GFX_OP_TEX, Tex(k)});
  t.insert(t.end(), {
      // r1.a = saturate(2 t0.a - 1); r1.rgb = t1 x r1.a
      HOST_GFX_OP_MOV, GfxSat(R(1, HOST_GFX_MASK_W)), GfxBx2(T(0, kAlpha)),
      HOST_GFX_OP_MUL, R(1, HOST_GFX_MASK_XYZ), T(1), RSrc(1, kAlpha),
  });
  if (m.doubled) {
    t.insert(t.end(), {HOST_GFX_OP_MUL, Shift2(R(0, HOST_GFX_MASK_XYZ)), T(0), kDiffuse,  //
                       HOST_GFX_OP_ADD, R(0, HOST_GFX_MASK_XYZ), RSrc(0), RSrc(1)});
  } else {
    t.insert(t.end(), {HOST_GFX_OP_MAD, R(0, HOST_GFX_MASK_XYZ), T(0), kDiffuse, RSrc(1)});
  }
  if (m.textures == 3) t.insert(t.end(), {HOST_GFX_OP_MUL, Shift2(R(0, HOST_GFX_MASK_XYZ)), RSrc(0), T(2)});
  if (m.blended) {
    t.insert(t.end(), {HOST_GFX_OP_ADD, GfxSat(R(0, HOST_GFX_MASK_W)), T(0, kAlpha), T(0, kAlpha),  //
                       HOST_GFX_OP_MUL, R(0, HOST_GFX_MASK_W), RSrc(0, kAlpha), Const(0, kAlpha)});
  } else {
    t.insert(t.end(), {HOST_GFX_OP_MOV, R(0, HOST_GFX_MASK_W), Const(0, kAlpha)});
  }
  t.push_back(GFX_END);

  // One technique "high" of one pass: the program, a sampler per texture.
  // Lit, so the generated vertex program lights the model into the first
  // colour output that the program reads as d; the blended ones sort and
  // blend as translucent by their alpha.
  AmatSettings settings;
  settings.textureCount = uint8_t(m.textures);
  settings.flags = kFileLit | (m.blended ? kFileTranslucent : 0);
  if (m.blended) settings.sortCode = kSortCodeTranslucent;
  AmatShader shader;
  shader.programs = {AmatProgram{t, true, p.names, {}, 0}};
  AmatPass pass;
  pass.flags = kFirstColourOutput;
  if (m.blended) {
    pass.renderMasks[0] = 1u << HOST_GFX_RS_SRCBLEND | 1u << HOST_GFX_RS_DESTBLEND | 1u << HOST_GFX_RS_ALPHABLENDENABLE;
    pass.renderValues = {HOST_GFX_BLEND_SRCALPHA, HOST_GFX_BLEND_INVSRCALPHA, 1};  // in state order
  }
  for (uint32_t k = 0; k < m.textures; ++k) {
    shader.samplers.push_back({int32_t(k), 0, {}});
    pass.samplers.push_back(k);
    // Every texture on the first coordinate set: an image names no sets, and
    // a set the geometry lacks would read one texel everywhere.
    pass.stageKeys.push_back(0);
  }
  AmatTechnique technique;
  technique.passes = {pass};
  technique.vertexVersion = 0;
  technique.pixelVersion = 0x101;
  shader.techniques = {technique};
  std::vector<AmatStage> stages;
  for (uint32_t k = 0; k < m.textures; ++k) stages.push_back({k ? 3u : 0u, 0, -1, 0, int32_t(k)});
  p.image = AmatBuilder().Settings(settings).Stages(stages).Shader(shader).Bytes();
  return p;
}

// The impostor pictures: the vertex program places the billboard, maps its
// coordinates through texture transform 0 (the picture's rectangle on its
// sheet) and hands the haze amount h to the pixels in the colour's alpha,
// computed as the renderer's own vertex programs compute height haze; the
// pixels blend the picture toward the haze colour and stay premultiplied by
// the picture's alpha, so the sheet's cleared corners vanish.
constexpr uint32_t kUsagePosition = 0, kUsageTexcoord = 5;
enum : uint32_t { kWvp = 0, kWorld = 4, kWorldView = 7, kTexTrans = 10, kHazeHeight = 13, kHazeParams = 14, kLit = 15 };

uint32_t In(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_INPUT, n, swizzle); }
uint32_t Neg(uint32_t src) { return src ^ HOST_GFX_SRCMOD_NEG << 24; }
uint32_t Rep(uint32_t src, uint32_t c) { return (src & ~0x00FF0000u) | HostGfxReplicate(c) << 16; }

GfxProgram ImpostorVertex() {
  GfxProgram p{"g_mdlImpostorVertex", "position, t0 = grTexTrans0 (uv, 1, 1), d0 = (0, 0, 0, haze amount)", false, {},
               {"grWorldViewProj", "grWorld", "grWorldView", "grTexTrans0", "grHazeHeight", "grHazeParams"}};
  const uint32_t one = std::bit_cast<uint32_t>(1.0f);
  const uint32_t lit = Const(kLit), params = Const(kHazeParams), height = Const(kHazeHeight);
  p.tokens = {
      GFX_VS_1_1,
      HOST_GFX_OP_DEF, HostGfxDst(HOST_GFX_REG_CONST, kLit), one, 0, 0, 0,
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsagePosition, 0), HostGfxDst(HOST_GFX_REG_INPUT, 0),
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsageTexcoord, 0), HostGfxDst(HOST_GFX_REG_INPUT, 1),
      HOST_GFX_OP_M4X4, HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_POS), In(0), Const(kWvp),
      // r0 = world position, r1.z = view depth
      HOST_GFX_OP_M4X3, R(0, HOST_GFX_MASK_XYZ), In(0), Const(kWorld),
      HOST_GFX_OP_DP4, R(1, HOST_GFX_MASK_Z), In(0), Const(kWorldView + 2),
      // t0 = the 2-D texture transform of (u, v, 1, 1)
      HOST_GFX_OP_MOV, R(2, HOST_GFX_MASK_X | HOST_GFX_MASK_Y), In(1),
      HOST_GFX_OP_MOV, R(2, HOST_GFX_MASK_Z | HOST_GFX_MASK_W), Rep(lit, 0),
      HOST_GFX_OP_DP4, HostGfxDst(HOST_GFX_REG_TEXCRDOUT, 0, HOST_GFX_MASK_X), RSrc(2), Const(kTexTrans),
      HOST_GFX_OP_DP4, HostGfxDst(HOST_GFX_REG_TEXCRDOUT, 0, HOST_GFX_MASK_Y), RSrc(2), Const(kTexTrans + 1),
      // clear share f = max(min(P.w - d P.z, H.w - z H.z), 1 - d H.y); h = 1 - f
      HOST_GFX_OP_MAD, R(3, HOST_GFX_MASK_X), Neg(RSrc(1, HostGfxReplicate(2))), Rep(params, 2), Rep(params, 3),
      HOST_GFX_OP_MAD, R(3, HOST_GFX_MASK_Y), Neg(RSrc(0, HostGfxReplicate(2))), Rep(height, 2), Rep(height, 3),
      HOST_GFX_OP_MAD, R(3, HOST_GFX_MASK_Z), Neg(RSrc(1, HostGfxReplicate(2))), Rep(height, 1), Rep(lit, 0),
      HOST_GFX_OP_MIN, R(3, HOST_GFX_MASK_X), RSrc(3, HostGfxReplicate(0)), RSrc(3, HostGfxReplicate(1)),
      HOST_GFX_OP_MAX, R(3, HOST_GFX_MASK_X), RSrc(3, HostGfxReplicate(0)), RSrc(3, HostGfxReplicate(2)),
      HOST_GFX_OP_ADD, HostGfxDst(HOST_GFX_REG_ATTROUT, 0, HOST_GFX_MASK_W), Neg(RSrc(3, HostGfxReplicate(0))),
      Rep(lit, 0),
      HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_ATTROUT, 0, HOST_GFX_MASK_XYZ), Rep(lit, 1),
      GFX_END,
  };
  return p;
}

GfxProgram Impostor(const GfxProgram& vertex) {
  GfxProgram p{"g_mdlImpostorImage", "colour = t0.a x (h x c0 + (1 - h) x t0), alpha = t0.a", true, {},
               {"grHazeColor"}};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_LRP, R(0, HOST_GFX_MASK_XYZ), HostGfxSrc(HOST_GFX_REG_INPUT, 0, kAlpha), Const(0), T(0),
      HOST_GFX_OP_MUL, R(0, HOST_GFX_MASK_XYZ), RSrc(0), T(0, kAlpha),
      HOST_GFX_OP_MOV, R(0, HOST_GFX_MASK_W), T(0, kAlpha),
      GFX_END,
  };
  AmatSettings settings;
  settings.textureCount = 1;
  settings.texTransformRange = 1;
  settings.flags = kFileTranslucent;
  settings.sortCode = kSortCodeTranslucent;
  AmatShader shader;
  shader.programs = {AmatProgram{p.tokens, true, p.names, {}, 0},
                     AmatProgram{vertex.tokens, true, vertex.names,
                                 {0x40000u | kWvp, 0x30000u | kWorld, 0x30000u | kWorldView, 0x30000u | kTexTrans,
                                  0x10000u | kHazeHeight, 0x10000u | kHazeParams},
                                 0}};
  AmatPass pass;
  pass.pixelProgram = 0;
  pass.vertexProgram = 1;
  pass.flags = kFirstColourOutput;
  // Premultiplied colour over the frame.
  pass.renderMasks[0] = 1u << HOST_GFX_RS_SRCBLEND | 1u << HOST_GFX_RS_DESTBLEND | 1u << HOST_GFX_RS_ALPHABLENDENABLE;
  pass.renderValues = {HOST_GFX_BLEND_ONE, HOST_GFX_BLEND_INVSRCALPHA, 1};  // in state order
  shader.samplers.push_back({0, 0, {}});
  pass.samplers.push_back(0);
  pass.stageKeys.push_back(0);
  // The stage takes the billboard's texture transform 0 (its view's
  // rectangle); a stage that names none reads through a zero matrix.
  pass.transforms = {0};
  AmatTechnique technique;
  technique.name = "medium";
  technique.passes = {pass};
  technique.vertexVersion = 0x101;
  technique.pixelVersion = 0x101;
  shader.techniques = {technique};
  p.image = AmatBuilder().Settings(settings).Stages({{0, 0, 0, 0, 0}}).Shader(shader).Bytes();
  return p;
}

}  // namespace

std::vector<GfxProgram> GfxProgramsModel() {
  static const Image images[] = {
      {"g_mdlOpaqueImage", "colour = t0 x d + t1 x sat(2 t0.a - 1), alpha = 1", 2, false, false},
      {"g_mdlOpaqueDoubledImage", "colour = 2 t0 x d + t1 x sat(2 t0.a - 1), alpha = 1", 2, true, false},
      {"g_mdlBlendedImage", "colour = t0 x d + t1 x sat(2 t0.a - 1), alpha = sat(2 t0.a) x c0.a", 2, false, true},
      {"g_mdlBlendedDoubledImage", "colour = 2 t0 x d + t1 x sat(2 t0.a - 1), alpha = sat(2 t0.a) x c0.a", 2, true,
       true},
      {"g_mdlThreeStageImage",
       "colour = 2 t2 x (2 t0 x d + t1 x sat(2 t0.a - 1)), alpha = sat(2 t0.a) x c0.a", 3, true, true},
  };
  std::vector<GfxProgram> out = {Glow()};
  for (const Image& m : images) out.push_back(Shaded(m));
  const GfxProgram vertex = ImpostorVertex();
  out.push_back(vertex);
  out.push_back(Impostor(vertex));
  return out;
}
