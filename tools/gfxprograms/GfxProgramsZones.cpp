// The groundcover clusters' programs (src/Engine/Map/ZnPrograms.cpp). Every
// program names the same seventeen constants, c0 to c16. Pixels: the atlas
// (t0) lit by the map's two colours, P ("lightDiffusePlusAmbient") where the
// terrain's light texture (t1) is clear and Q ("lightAmbient") where its
// alpha shades, with the cluster's fade in the alpha of "grConstColor". The
// vertex program sways each vertex by its weight (set 1) along x, and by
// "znAfs".y of that along y, by "znAfs".x times the sine of the wind phase
// plus 0.001 x (x + y) of its instance (set 2); the sine comes from the
// cosine series of "znConst1" to "znConst3".
#include "gfxprograms/GfxPrograms.h"
#include "support/graphics/AmatBuilder.h"

namespace {

constexpr uint32_t kAlpha = HostGfxReplicate(3);
constexpr uint32_t kX = HostGfxReplicate(0);
constexpr uint32_t kY = HostGfxReplicate(1);
constexpr uint32_t kZ = HostGfxReplicate(2);
constexpr uint32_t kW = HostGfxReplicate(3);
constexpr uint32_t kComplement = 6;  // source modifier 1 - x
constexpr uint32_t kHalf = 15u << 24, kTimes4 = 2u << 24;
constexpr uint32_t kUsagePosition = 0, kUsageTexcoord = 5;

uint32_t Tex(uint32_t n) { return HostGfxDst(HOST_GFX_REG_TEXTURE, n); }
uint32_t T(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW, uint32_t mod = HOST_GFX_SRCMOD_NONE) {
  return HostGfxSrc(HOST_GFX_REG_TEXTURE, n, swizzle, mod);
}
uint32_t R(uint32_t n, uint32_t mask = HOST_GFX_MASK_XYZW) { return HostGfxDst(HOST_GFX_REG_TEMP, n, mask); }
uint32_t RS(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_TEMP, n, swizzle); }
uint32_t V(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_INPUT, n, swizzle); }
uint32_t C(uint32_t n, uint32_t swizzle = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_CONST, n, swizzle); }
uint32_t OPos(uint32_t mask) { return HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_POS, mask); }
uint32_t OT(uint32_t n, uint32_t mask = HOST_GFX_MASK_XYZW) { return HostGfxDst(HOST_GFX_REG_TEXCRDOUT, n, mask); }

const std::vector<std::string> kNames = {
    "grConstColor", "lightAmbient",  "lightDiffusePlusAmbient", "znAfs",         "znConst3",      "znConst1",
    "znConst2",     "grZhot",        "grViewProjT0",            "grViewProjT1",  "grViewProjT2",  "grViewProjT3",
    "grWorldViewT0", "grWorldViewT1", "grWorldViewT2",          "grTexTrans0T0", "grTexTrans0T1"};
enum : uint32_t {
  kColor = 0, kAmbient = 1, kLit = 2, kAfs = 3, kConst3 = 4, kConst1 = 5, kConst2 = 6, kViewProj = 8,
  kTexTrans = 15
};

// P and Q as the map sets them; the fade's alpha from the constant colour.
GfxProgram Pixel(uint32_t form) {
  GfxProgram p{form ? "g_znPixelBright" : "g_znPixel",
               form ? "2 t0 ((1 - a) P + Q), alpha t0.a x c0.a" : "t0 x saturate((1 - a) P + Q), alpha t0.a x c0.a",
               true, {}, kNames};
  p.tokens = {
      GFX_PS_1_1,
      HOST_GFX_OP_TEX, Tex(0),
      HOST_GFX_OP_TEX, Tex(1),
  };
  if (form == 0) {
    p.tokens.insert(p.tokens.end(), {
        HOST_GFX_OP_MAD, GfxSat(R(1)), T(1, kAlpha, kComplement), C(kLit), C(kAmbient),
        HOST_GFX_OP_MUL, R(0, HOST_GFX_MASK_XYZ), T(0), RS(1),
    });
  } else {
    // Both terms halved before the final x4 keep the sum in range.
    p.tokens.insert(p.tokens.end(), {
        HOST_GFX_OP_MUL, R(1) | kHalf, T(0), C(kAmbient),
        HOST_GFX_OP_MUL, R(0) | kHalf, T(0), T(1, kAlpha, kComplement),
        HOST_GFX_OP_MAD, R(0, HOST_GFX_MASK_XYZ) | kTimes4, RS(0), C(kLit), RS(1),
    });
  }
  p.tokens.insert(p.tokens.end(), {
      HOST_GFX_OP_MUL, R(0, HOST_GFX_MASK_W), T(0, kAlpha), C(kColor, kAlpha),
      GFX_END,
  });
  return p;
}

GfxProgram Vertex() {
  GfxProgram p{"g_znVertex", "position swayed by the wind, t0 = set 0, t1 = light transform x position", false, {},
               kNames};
  p.tokens = {
      GFX_VS_1_1,
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsagePosition, 0), HostGfxDst(HOST_GFX_REG_INPUT, 0),
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsageTexcoord, 0), HostGfxDst(HOST_GFX_REG_INPUT, 1),
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsageTexcoord, 1), HostGfxDst(HOST_GFX_REG_INPUT, 2),
      HOST_GFX_OP_DCL, HostGfxDclUsage(kUsageTexcoord, 2), HostGfxDst(HOST_GFX_REG_INPUT, 3),
      // The angle as a fraction of a turn, shifted a quarter so that the
      // cosine series gives its sine, then folded into -pi .. pi.
      HOST_GFX_OP_ADD, R(0, HOST_GFX_MASK_X), V(3, kX), V(3, kY),
      HOST_GFX_OP_MAD, R(0, HOST_GFX_MASK_X), RS(0, kX), C(kConst3, kZ), C(kAfs, kW),
      HOST_GFX_OP_MAD, R(0, HOST_GFX_MASK_X), RS(0, kX), C(kConst3, kX), C(kConst3, kY),
      HOST_GFX_OP_FRC, R(1, HOST_GFX_MASK_X | HOST_GFX_MASK_Y), RS(0, kX),
      HOST_GFX_OP_MAD, R(0, HOST_GFX_MASK_X), RS(1, kY), C(kConst1, kX), C(kConst1, kY),
      HOST_GFX_OP_MUL, R(0, HOST_GFX_MASK_Y), RS(0, kX), RS(0, kX),
      HOST_GFX_OP_MAD, R(1, HOST_GFX_MASK_X), C(kConst2, kX), RS(0, kY), C(kConst2, kY),
      HOST_GFX_OP_MAD, R(1, HOST_GFX_MASK_X), RS(1, kX), RS(0, kY), C(kConst2, kZ),
      HOST_GFX_OP_MAD, R(1, HOST_GFX_MASK_X), RS(1, kX), RS(0, kY), C(kConst2, kW),
      HOST_GFX_OP_MAD, R(1, HOST_GFX_MASK_X), RS(1, kX), RS(0, kY), C(kConst1, kW),
      HOST_GFX_OP_MAD, R(1, HOST_GFX_MASK_X), RS(1, kX), RS(0, kY), C(kConst1, kZ),
      // The sway: amplitude x weight, along x and by the ratio along y.
      HOST_GFX_OP_MUL, R(1, HOST_GFX_MASK_X), RS(1, kX), C(kAfs, kX),
      HOST_GFX_OP_MUL, R(1, HOST_GFX_MASK_X), RS(1, kX), V(2, kX),
      HOST_GFX_OP_MOV, R(2), V(0),
      HOST_GFX_OP_MOV, R(2, HOST_GFX_MASK_W), C(kConst1, kZ),  // a position of three floats has no w
      HOST_GFX_OP_ADD, R(2, HOST_GFX_MASK_X), V(0, kX), RS(1, kX),
      HOST_GFX_OP_MAD, R(2, HOST_GFX_MASK_Y), RS(1, kX), C(kAfs, kY), V(0, kY),
      HOST_GFX_OP_DP4, OPos(HOST_GFX_MASK_X), RS(2), C(kViewProj),
      HOST_GFX_OP_DP4, OPos(HOST_GFX_MASK_Y), RS(2), C(kViewProj + 1),
      HOST_GFX_OP_DP4, OPos(HOST_GFX_MASK_Z), RS(2), C(kViewProj + 2),
      HOST_GFX_OP_DP4, OPos(HOST_GFX_MASK_W), RS(2), C(kViewProj + 3),
      HOST_GFX_OP_MOV, OT(0), V(1),
      HOST_GFX_OP_DP4, OT(1, HOST_GFX_MASK_X), RS(2), C(kTexTrans),
      HOST_GFX_OP_DP4, OT(1, HOST_GFX_MASK_Y), RS(2), C(kTexTrans + 1),
      GFX_END,
  };
  return p;
}

// The description form: one pass of the pixel program (and the vertex
// program with the variant) over the atlas and the light texture, blended
// by alpha over the frame. Without the vertex program the back end makes
// the light's coordinates from the world position through texture transform 0.
std::vector<uint8_t> Image(const GfxProgram& pixel, const GfxProgram* vertex) {
  constexpr uint32_t kWorldPosition = 12 | 3 << 4, kByMatrix = 0x10000;
  AmatSettings settings;
  settings.textureCount = 2;
  settings.texArrayRange = 2;
  settings.texTransformRange = 1;
  AmatShader shader;
  // The description form reads the renderer's own constants where it has
  // them: the part colour as the model colour, the view-projection rows as
  // its four-register matrix, the light's rows as the texture transform of
  // stage 1. A pixel program has eight constant registers: it names only those.
  std::vector<std::string> names(kNames.begin(), kNames.begin() + kViewProj);
  names[kColor] = "grModelColor";
  const std::vector<std::string> pixelNames = names;
  std::vector<uint32_t> registers;
  for (uint32_t k = 0; k < names.size(); ++k) registers.push_back(1u << 16 | k);
  names.insert(names.end(), {"grViewProj", "grWorldViewT0", "grWorldViewT1", "grWorldViewT2", "grTexTrans1"});
  registers.insert(registers.end(), {4u << 16 | kViewProj, 1u << 16 | 12, 1u << 16 | 13, 1u << 16 | 14,
                                     3u << 16 | kTexTrans});
  shader.programs = {AmatProgram{pixel.tokens, true, pixelNames, {}, 0}};
  if (vertex) shader.programs.push_back(AmatProgram{vertex->tokens, true, names, registers, 0});
  AmatPass pass;
  pass.pixelProgram = 0;
  pass.vertexProgram = vertex ? 1 : 0xFFFFFFFFu;
  shader.samplers = {{0, 0, {}}, {1, 0, {}}};
  pass.samplers = {0, 1};
  pass.stageKeys = {0, vertex ? 0 : kWorldPosition | kByMatrix};
  pass.transforms = {0xFFFFFFFFu, 0};
  constexpr uint32_t kRsAlphaTest = 15, kRsSrcBlend = 19, kRsDestBlend = 20, kRsAlphaRef = 24, kRsAlphaFunc = 25,
                     kRsAlphaBlendEnable = 27;
  constexpr uint32_t kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kGreaterEqual = 7;
  pass.renderMasks[0] = 1u << kRsAlphaTest | 1u << kRsSrcBlend | 1u << kRsDestBlend | 1u << kRsAlphaRef |
                        1u << kRsAlphaFunc | 1u << kRsAlphaBlendEnable;
  pass.renderValues = {1, kBlendSrcAlpha, kBlendInvSrcAlpha, 1, kGreaterEqual, 1};  // in state order
  AmatTechnique technique;
  technique.passes = {pass};
  technique.vertexVersion = 0x101;
  technique.pixelVersion = 0x101;
  shader.techniques = {technique};
  const std::vector<AmatStage> stages = {{0, 0, -1, 0, 0}, {3, 0, 0, 0, 1}};
  return AmatBuilder().Settings(settings).Stages(stages).Shader(shader).Bytes();
}

GfxProgram WithImage(GfxProgram p, const char* symbol, const GfxProgram* vertex) {
  p.image = Image(p, vertex);
  p.symbol = symbol;
  p.what += vertex ? " (material description, swayed)" : " (material description)";
  return p;
}

}  // namespace

std::vector<GfxProgram> GfxProgramsZones() {
  const GfxProgram pixel = Pixel(0), bright = Pixel(1), vertex = Vertex();
  return {
      pixel,
      vertex,
      WithImage(pixel, "g_znShaded", nullptr),
      WithImage(bright, "g_znShadedBright", nullptr),
      WithImage(pixel, "g_znShadedSway", &vertex),
      WithImage(bright, "g_znShadedBrightSway", &vertex),
  };
}
