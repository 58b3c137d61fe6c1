// The generated pixel programs on 1 x 1 quads against C++ references: the
// texture-stage operations with their arguments and modifiers, bump mapping
// of the next stage, projected coordinates, vertex fog and ps_1_1 programs;
// and the program cache linking once per combination.
#include "HostGfxGlFixture.h"
#include "Host/Gfx/HostGfxShaderApi.h"
#include "support/graphics/HostGfxParams.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The channels sit in r, g, b, a order, so index 3 is alpha throughout. The references below loop
// over channels by index and pick a blend weight with [3].
struct Rgba {
  float v[4];  // r, g, b, a, 0-1
  float& operator[](int i) { return v[i]; }
  float operator[](int i) const { return v[i]; }
};
Rgba Of(uint32_t argb) {
  return {{float(argb >> 16 & 255) / 255, float(argb >> 8 & 255) / 255, float(argb & 255) / 255,
           float(argb >> 24) / 255}};
}

// The three alphas, 0xC0, 0x80 and 0x40, differ, as do the colours channel by channel. An
// operation that takes its weight or argument from the wrong source therefore gives another
// result.
constexpr uint32_t kDiffuse = 0xC0406080, kTexel = 0x80C02040, kFactor = 0x40FF8010;
// Modifier bits above the low four that choose the source. They combine with a source by or, and
// Reference masks them off with & 15 before it compares.
constexpr uint32_t COMP = 0x10, AREP = 0x20;

// One stage operation of the platform on one channel set (colour or alpha).
Rgba Reference(uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t arg0, bool alpha) {
  // Works on the fixed inputs the fixture and the quads supply. The four channels go through one
  // formula; a colour check uses the first three of the result, an alpha check only index 3.
  const Rgba d = Of(kDiffuse), t = Of(kTexel), f = Of(kFactor);
  auto arg = [&](uint32_t a) {
    Rgba v = (a & 15) == HOST_GFX_TA_TEXTURE ? t : (a & 15) == HOST_GFX_TA_TFACTOR ? f : d;   // current = diffuse at stage 0
    // Skipped for alpha, where the argument already is the alpha value. It must come before the
    // complement: the texel's alpha 0.502 with both bits gives 0.498 in each channel.
    if ((a & AREP) && !alpha) v = {{v[3], v[3], v[3], v[3]}};
    // The complement includes channel 3, so the operations below that weight by a1[3] see the
    // complemented alpha as well.
    if (a & COMP)
      for (float& x : v.v) x = 1 - x;
    return v;
  };
  const Rgba a1 = arg(arg1), a2 = arg(arg2), a0 = arg(arg0);
  Rgba r{};
  for (int c = 0; c < 4; ++c) {
    float x = a1[c], y = a2[c];
    // An operation without a case here leaves the channel at 0, so a new entry in the test's table
    // needs its formula added first.
    switch (op) {
      case 2: r[c] = x; break;
      case 3: r[c] = y; break;
      case 4: r[c] = x * y; break;
      case 5: r[c] = 2 * x * y; break;
      case 6: r[c] = 4 * x * y; break;
      case 7: r[c] = x + y; break;
      case 8: r[c] = x + y - 0.5f; break;
      case 9: r[c] = 2 * (x + y - 0.5f); break;
      case 10: r[c] = x - y; break;
      case 11: r[c] = x + y - x * y; break;
      case 12: r[c] = x * d[3] + y * (1 - d[3]); break;
      case 13: r[c] = x * t[3] + y * (1 - t[3]); break;
      case 14: r[c] = x * f[3] + y * (1 - f[3]); break;
      case 15: r[c] = x + y * (1 - t[3]); break;
      case 16: r[c] = x * d[3] + y * (1 - d[3]); break;   // current alpha is the diffuse's at stage 0
      // Operations 18 to 21 weight by the first argument's own alpha and are colour operations.
      // The alpha branch just passes x through, and the test skips their alpha half.
      case 18: r[c] = alpha ? x : x + a1[3] * y; break;
      case 19: r[c] = alpha ? x : x * y + a1[3]; break;
      case 20: r[c] = alpha ? x : (1 - a1[3]) * y + x; break;
      case 21: r[c] = alpha ? x : (1 - x) * y + a1[3]; break;
      // Red, green and blue alone enter the sum, and the one result goes to each channel. For
      // texel and factor the products are 0.126, -0.001 and 0.109, so the result is 4 x 0.235 =
      // 0.94.
      case 24: {
        float dot = 0;
        for (int k = 0; k < 3; ++k) dot += (a1[k] - 0.5f) * (a2[k] - 0.5f);
        r[c] = 4 * dot;
        break;
      }
      case 25: r[c] = a0[c] + x * y; break;
      // The third argument is the weight, channel by channel. With the diffuse alpha replicated
      // into it, the colour takes 0.753 of x and 0.247 of y.
      case 26: r[c] = a0[c] * x + (1 - a0[c]) * y; break;
    }
    // Clamping waits until the formula is complete, so a sum inside it may pass 1. Texel + diffuse
    // gives red 192 + 64 = 256, held at 255; texel - diffuse gives green 32 - 96, held at 0.
    r[c] = std::clamp(r[c], 0.0f, 1.0f);
  }
  return r;
}

// The third argument comes last although its name ends in 0, so two-argument operations read {op,
// first, second, 0}. The same record feeds both the device, through Stage, and Reference.
struct StageCase {
  uint32_t op, arg1, arg2, arg0;
};

// Puts the texel and the factor that Reference assumes on the device, then offers a way to program
// a stage and to read a drawn pixel back. The diffuse colour is not device state: each test passes
// it with its vertices.
class HostGfxGlPipelineTest : public HostGfxGlTest {
 protected:
  void SetUp() override {
    // Has to run first, since the lines after it already create resources and set state on the
    // device.
    HostGfxGlTest::SetUp();
    texture = MakeTexture(1, 1, 1, HOST_GFX_FMT_A8R8G8B8);
    FillLevel(texture, 0, 0, kTexel);
    ASSERT_EQ(dev->SetTexture(0, texture), HOST_GFX_OK);
    ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_TEXTUREFACTOR, kFactor), HOST_GFX_OK);
  }
  // Sets one half of a stage: kind 0 is the colour operation, another value the alpha operation.
  // The other half keeps its earlier state, so a test that draws with both must set both.
  void Stage(uint32_t stage, uint32_t kind, const StageCase& c) {
    // The operation and its first two arguments are addressed as base, base + 1 and base + 2,
    // which relies on these states being numbered in a row. The third argument is set by its own
    // name.
    uint32_t base = kind == 0 ? HOST_GFX_TSS_COLOROP : HOST_GFX_TSS_ALPHAOP;
    EXPECT_EQ(dev->SetStageState(stage, base, c.op), HOST_GFX_OK);
    EXPECT_EQ(dev->SetStageState(stage, base + 1, c.arg1), HOST_GFX_OK);
    EXPECT_EQ(dev->SetStageState(stage, base + 2, c.arg2), HOST_GFX_OK);
    EXPECT_EQ(dev->SetStageState(stage, kind == 0 ? HOST_GFX_TSS_COLORARG0 : HOST_GFX_TSS_ALPHAARG0, c.arg0),
              HOST_GFX_OK);
  }
  // The colour of pixel (x, 0) of the frame, 0-1.
  Rgba Pixel(uint32_t x) {
    // Fetches the whole frame for one pixel. The picture has three bytes a pixel and no alpha, so
    // alpha is reported as 1 and a test must turn it into colour to see it.
    PngImage p = Frame();
    const uint8_t* px = &p.rgb[x * 3];
    return {{px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, 1}};
  }
  // Bound to stage 0 by SetUp. Tests that need another map there replace the binding, not this
  // pointer.
  HostGfxTexture* texture = nullptr;
};

MATCHER_P(NearColour, want, "is within 2 of " + ::testing::PrintToString(std::vector<float>(want.v, want.v + 3))) {
  *result_listener << "is " << ::testing::PrintToString(std::vector<float>(arg.v, arg.v + 3));
  // Compares red, green and blue and ignores alpha. The extra half step makes room for references
  // that fall between two byte values: for 96.4, bytes 94 to 98 pass.
  for (int c = 0; c < 3; ++c)
    if (std::fabs(arg[c] - want[c]) > 2.5f / 255) return false;
  return true;
}

// Every operation with plain, complemented and alpha-replicated arguments:
// the colour drawn with the stage's alpha kept aside, then the alpha shown
// through a second stage that replicates it.
TEST_F(HostGfxGlPipelineTest, StageOperationsMatchTheReference) {
  using T = uint32_t;
  const T D = HOST_GFX_TA_DIFFUSE, X = HOST_GFX_TA_TEXTURE, F = HOST_GFX_TA_TFACTOR, CUR = HOST_GFX_TA_CURRENT;
  // The fields are operation, first, second and third argument. The last entry checks replicate
  // and complement together, and that the current register at stage 0 reads as the diffuse.
  // Operation 22, which acts on the next stage, has its own test below.
  const std::vector<StageCase> cases = {
      {2, X, D, 0},        {3, X, F, 0},         {4, X, D, 0},         {5, X, D | COMP, 0},  {6, X, F, 0},
      {7, X, D, 0},        {8, X, F | AREP, 0},  {9, X, D, 0},         {10, X, D, 0},        {11, X, F, 0},
      {12, X, F, 0},       {13, F, D, 0},        {14, X, D, 0},        {15, X, D, 0},        {16, X | COMP, F, 0},
      {18, X, D, 0},       {19, F, X, 0},        {20, X, D, 0},        {21, D, X, 0},        {24, X, F, 0},
      {25, X, F, D},       {26, X, F, D | AREP}, {4, X | AREP | COMP, CUR, 0}};
  for (const StageCase& c : cases) {
    SCOPED_TRACE("operation " + std::to_string(c.op) + " arguments " + std::to_string(c.arg1) + ", " +
                 std::to_string(c.arg2));
    // Colour: stage 0 alone, the alpha op keeping the diffuse's.
    Stage(0, 0, c);
    Stage(0, 1, {HOST_GFX_TOP_SELECTARG1, D, D, 0});
    // The alpha half of the previous case left stage 1 switched on; without this it would replace
    // the colour under test with the replicated alpha.
    ASSERT_EQ(dev->SetStageState(1, HOST_GFX_TSS_COLOROP, HOST_GFX_TOP_DISABLE), HOST_GFX_OK);
    // The edges lie half a pixel outside the whole coordinates 0 to 7, so with pixel centres at
    // whole coordinates pixel 0 is well covered.
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, kDiffuse);
    EXPECT_THAT(Pixel(0), NearColour(Reference(c.op, c.arg1, c.arg2, c.arg0, false)));
    // Alpha (the colour-only operations have no alpha form).
    if (c.op >= 18 && c.op <= 21) continue;
    // The roles are swapped now: the colour operation is a plain pass-through, and the alpha
    // operation is the one under test.
    Stage(0, 0, {HOST_GFX_TOP_SELECTARG1, D, D, 0});
    Stage(0, 1, c);
    // Copies the alpha left by stage 0 into red, green and blue, where Pixel can see it.
    Stage(1, 0, {HOST_GFX_TOP_SELECTARG1, CUR | AREP, CUR, 0});
    Stage(1, 1, {HOST_GFX_TOP_SELECTARG1, CUR, CUR, 0});
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, kDiffuse);
    // Texel times diffuse, for example, gives alpha 0.502 x 0.753 = 0.378, so a grey of about 96
    // is expected.
    float a = Reference(c.op, c.arg1, c.arg2, c.arg0, true)[3];
    EXPECT_THAT(Pixel(0), NearColour(Rgba{{a, a, a, 1}}));
  }
}

// The temporary register and a later stage reading the earlier's result.
TEST_F(HostGfxGlPipelineTest, ResultsGoToTheTemporaryOrTheCurrentRegister) {
  Stage(0, 0, {HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE, 0, 0});
  // Redirects the result of stage 0, which leaves the current register untouched for stage 1 to
  // read.
  ASSERT_EQ(dev->SetStageState(0, HOST_GFX_TSS_RESULTARG, HOST_GFX_TA_TEMP), HOST_GFX_OK);
  Stage(1, 0, {HOST_GFX_TOP_ADD, HOST_GFX_TA_TEMP, HOST_GFX_TA_CURRENT, 0});
  Stage(1, 1, {HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_CURRENT, 0, 0});
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, kDiffuse);
  // temp = texel, current still the diffuse: their sum.
  Rgba t = Of(kTexel), d = Of(kDiffuse);
  // In bytes: red 192 + 64 held at 255, green 32 + 96 = 128, blue 64 + 128 = 192. Had stage 0
  // written the current register too, green would be 32 + 32 = 64.
  EXPECT_THAT(Pixel(0), NearColour(Rgba{{std::min(1.0f, t[0] + d[0]), std::min(1.0f, t[1] + d[1]),
                                         std::min(1.0f, t[2] + d[2]), 1}}));
}

// A 2 x 1 texture, red left and green right, point-sampled.
HostGfxTexture* TwoTexels(HostGfxGlTest* test, HostGfxDevice* dev, uint32_t stage) {
  HostGfxTexture* t = nullptr;
  // The checks in this helper are EXPECT because it returns a value; the ASSERT macros return
  // without one and compile only in void functions.
  EXPECT_EQ(dev->CreateTexture(2, 1, 1, 0, HOST_GFX_FMT_X8R8G8B8, HOST_GFX_POOL_MANAGED, &t), HOST_GFX_OK);
  HostGfxLockedRect lr{};
  EXPECT_EQ(dev->LockTexture(t, 0, 0, &lr, nullptr, 0), HOST_GFX_OK);
  const uint32_t texels[2] = {0xFFFF0000u, 0xFF00FF00u};
  // Both texels lie in the single row, so the copy needs no pitch.
  std::memcpy(lr.bits, texels, 8);
  EXPECT_EQ(dev->UnlockTexture(t, 0, 0), HOST_GFX_OK);
  EXPECT_EQ(dev->SetTexture(stage, t), HOST_GFX_OK);
  // Point filtering keeps the two colours unmixed: u below 0.5 reads red and u above it green,
  // which lets a test read a coordinate's position from the colour.
  EXPECT_EQ(dev->SetSamplerState(stage, HOST_GFX_SAMP_MINFILTER, HOST_GFX_FILTER_POINT), HOST_GFX_OK);
  EXPECT_EQ(dev->SetSamplerState(stage, HOST_GFX_SAMP_MAGFILTER, HOST_GFX_FILTER_POINT), HOST_GFX_OK);
  EXPECT_EQ(dev->SetSamplerState(stage, HOST_GFX_SAMP_MIPFILTER, HOST_GFX_FILTER_NONE), HOST_GFX_OK);
  return test->Own(t);
}

TEST_F(HostGfxGlPipelineTest, ProjectedCoordinatesDivideByTheirLast) {
  TwoTexels(this, dev, 0);
  Stage(0, 0, {HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE, 0, 0});
  HostGfxTlVertex v[4];
  QuadVertices(v, -0.5f, -0.5f, 7.5f, 7.5f, kDiffuse);
  // The third coordinate is 3 in both draws, so the transform flag set between them is the one
  // difference.
  for (HostGfxTlVertex& x : v) x.u = 0.75f, x.v = 0.5f, x.w = 3.0f;
  ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 2, v, sizeof v[0]), HOST_GFX_OK);
  EXPECT_THAT(Pixel(0), NearColour(Of(0xFF00FF00u)));   // u 0.75: the green texel
  // Asks for three coordinates, divided by the third. v shrinks too, from 0.5 to 0.17, but the
  // texture has one row, so only u shows.
  ASSERT_EQ(dev->SetStageState(0, HOST_GFX_TSS_TEXTURETRANSFORMFLAGS, 0x100 | 3), HOST_GFX_OK);
  ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 2, v, sizeof v[0]), HOST_GFX_OK);
  EXPECT_THAT(Pixel(0), NearColour(Of(0xFFFF0000u)));   // 0.75 / 3: the red one
}

// A V8U8 map on stage 0 moves stage 1's coordinates by its 2 x 2 matrix:
// du 0.5 through a matrix of 1 moves u from 0.25 (red) to 0.75 (green);
// with the matrix 0 the texel stays red.
TEST_F(HostGfxGlPipelineTest, BumpMappingMovesTheNextStagesCoordinates) {
  HostGfxTexture* bump = nullptr;
  ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, HOST_GFX_FMT_V8U8, HOST_GFX_POOL_MANAGED, &bump), HOST_GFX_OK);
  Own(bump);
  HostGfxLockedRect lr{};
  ASSERT_EQ(dev->LockTexture(bump, 0, 0, &lr, nullptr, 0), HOST_GFX_OK);
  const int8_t duv[2] = {64, 0};   // du 64 / 127, dv 0
  // U is the first byte and V the second, both signed.
  std::memcpy(lr.bits, duv, 2);
  ASSERT_EQ(dev->UnlockTexture(bump, 0, 0), HOST_GFX_OK);
  ASSERT_EQ(dev->SetTexture(0, bump), HOST_GFX_OK);
  TwoTexels(this, dev, 1);
  ASSERT_EQ(dev->SetStageState(0, HOST_GFX_TSS_COLOROP, 22), HOST_GFX_OK);   // bump-environment map
  // The vertices carry a single coordinate set, so stage 1 is pointed at set 0, the same one the
  // bump map uses.
  ASSERT_EQ(dev->SetStageState(1, HOST_GFX_TSS_TEXCOORDINDEX, 0), HOST_GFX_OK);
  // Stage 1 shows its texture unchanged, so the pixel tells directly which texel the moved
  // coordinate hit.
  Stage(1, 0, {HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE, 0, 0});
  Stage(1, 1, {HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE, 0, 0});
  HostGfxTlVertex v[4];
  QuadVertices(v, -0.5f, -0.5f, 7.5f, 7.5f, kDiffuse);
  for (HostGfxTlVertex& x : v) x.u = 0.25f, x.v = 0.5f, x.w = 1.0f;
  ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 2, v, sizeof v[0]), HOST_GFX_OK);
  EXPECT_THAT(Pixel(0), NearColour(Of(0xFFFF0000u)));   // the matrix starts at 0
  const float one = 1.0f;
  uint32_t bits;
  // Stage states are 32-bit integers, so the matrix entry travels as the bit pattern of the float,
  // not as a converted number.
  std::memcpy(&bits, &one, 4);
  // This entry scales du into u: 0.25 + 64 / 127 = 0.754, the green half. The other entries stay
  // as they were, and dv is 0.
  ASSERT_EQ(dev->SetStageState(0, HOST_GFX_TSS_BUMPENVMAT00, bits), HOST_GFX_OK);
  ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 2, v, sizeof v[0]), HOST_GFX_OK);
  EXPECT_THAT(Pixel(0), NearColour(Of(0xFF00FF00u)));
}

// Pre-transformed fog comes from the specular alpha: colour = f x colour + (1 - f) x fog colour.
TEST_F(HostGfxGlPipelineTest, VertexFogBlendsToTheFogColourByTheFactor) {
  // The field order and the lack of texture coordinates must match the vertex format set below,
  // because the device reads the vertices by that format and the stride.
  struct FogVertex {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
  };
  ASSERT_EQ(dev->SetFvf(HOST_GFX_FVF_XYZRHW | HOST_GFX_FVF_DIFFUSE | HOST_GFX_FVF_SPECULAR), HOST_GFX_OK);
  Stage(0, 0, {HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_DIFFUSE, 0, 0});
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_FOGENABLE, 1), HOST_GFX_OK);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_FOGCOLOR, 0xFF0000FFu), HOST_GFX_OK);
  // The specular alpha 0x40 makes the factor 64 / 255 = 0.251, so a quarter of the orange is kept
  // and the fog colour supplies the rest.
  const FogVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFF8000u, 0x40000000u},
                          {7.5f, -0.5f, 0.5f, 1, 0xFFFF8000u, 0x40000000u},
                          {-0.5f, 7.5f, 0.5f, 1, 0xFFFF8000u, 0x40000000u},
                          {7.5f, 7.5f, 0.5f, 1, 0xFFFF8000u, 0x40000000u}};
  ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 2, v, sizeof v[0]), HOST_GFX_OK);
  float f = 64.0f / 255;
  // In bytes this is about 64, 32, 191. With the factor used the wrong way round red would be 191.
  EXPECT_THAT(Pixel(0), NearColour(Rgba{{f, f * 128 / 255, 1 - f, 1}}));
  // The same program again with another fog colour: the new colour is sent.
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_FOGCOLOR, 0xFF00FF00u), HOST_GFX_OK);
  ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 2, v, sizeof v[0]), HOST_GFX_OK);
  // Green now gets both shares, about 32 + 191 = 223, and blue drops to 0. A fog colour left over
  // from the first draw would still show blue.
  EXPECT_THAT(Pixel(0), NearColour(Rgba{{f, f * 128 / 255 + (1 - f), 0, 1}}));
}

// ps_1_1 programs: texture reads, arithmetic, source and destination
// modifiers, def, and the result clamped into r0.
TEST_F(HostGfxGlPipelineTest, PixelShadersMatchTheReference) {
  // Builds the destination token for r0, the register whose final value is the pixel's colour;
  // modifiers are or'ed into the token.
  auto r0 = [](uint32_t mask = HOST_GFX_MASK_XYZW, uint32_t mods = 0) {
    return HostGfxDst(HOST_GFX_REG_TEMP, 0, mask) | mods;
  };
  const uint32_t t0 = HostGfxSrc(HOST_GFX_REG_TEXTURE, 0), v0 = HostGfxSrc(HOST_GFX_REG_INPUT, 0);
  const uint32_t c0 = HostGfxSrc(HOST_GFX_REG_CONST, 0), c1 = HostGfxSrc(HOST_GFX_REG_CONST, 1);
  // The same register as t0 above, encoded as a destination: tex writes it, and later instructions
  // read it through the source token.
  const uint32_t texT0 = HostGfxDst(HOST_GFX_REG_TEXTURE, 0);
  // The result scale is a signed four-bit shift at bit 24: 1 doubles, and 15, which is -1 in four
  // bits, halves.
  const uint32_t kSat = 1u << 20, kX2 = 1u << 24, kD2 = 15u << 24;
  // Source modifiers as the cases use them: 1 negates, 2 subtracts 0.5, 4 maps x to 2x - 1, and 6
  // takes 1 - x.
  auto mod = [](uint32_t src, uint32_t m) { return src | m << 24; };
  auto f = [](float x) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
  };
  const Rgba t = Of(kTexel), d = Of(kDiffuse);
  // k0 reaches the program through def and k1 through SetPixelConstants, so both routes are
  // checked. The alpha of k0 is exactly 0.5, which is not greater than 0.5, so the cnd case must
  // pick its last source.
  const Rgba k0{{0.25f, 0.5f, 0.75f, 0.5f}}, k1{{0.6f, 0.6f, 0.6f, 0.6f}};
  // The body holds just the instructions; the loop adds the version, the def of c0 and the end
  // token. The expected values come from lambdas that refer to locals of this test, so the list
  // must not outlive it.
  struct PsCase {
    const char* name;
    std::vector<uint32_t> body;
    std::function<float(int c)> want;
  };
  auto sat = [](float x) { return std::clamp(x, 0.0f, 1.0f); };
  const std::vector<PsCase> cases = {
      {"tex", {HOST_GFX_OP_TEX, texT0, HOST_GFX_OP_MOV, r0(), t0}, [&](int c) { return t[c]; }},
      {"mul", {HOST_GFX_OP_TEX, texT0, HOST_GFX_OP_MUL, r0(), t0, v0}, [&](int c) { return t[c] * d[c]; }},
      {"add_x2 of a complement", {HOST_GFX_OP_ADD, r0(HOST_GFX_MASK_XYZW, kX2), mod(v0, 6), c0},
       [&](int c) { return sat(2 * ((1 - d[c]) + k0[c])); }},
      {"mad_d2 with bias", {HOST_GFX_OP_MAD, r0(HOST_GFX_MASK_XYZW, kD2), mod(v0, 2), c1, c0},
       [&](int c) { return sat(((d[c] - 0.5f) * k1[c] + k0[c]) / 2); }},
      {"sub_sat with negation", {HOST_GFX_OP_SUB, r0(HOST_GFX_MASK_XYZW, kSat), c0, mod(v0, 1)},
       [&](int c) { return sat(k0[c] + d[c]); }},
      {"dp3 of signed values", {HOST_GFX_OP_DP3, r0(), mod(c0, 4), mod(c1, 4)},
       [&](int c) {
         (void)c;
         // With these constants the terms are -0.1, 0 and 0.1, so the expected pixel is black.
         float s = 0;
         for (int k = 0; k < 3; ++k) s += (2 * k0[k] - 1) * (2 * k1[k] - 1);
         return sat(s);
       }},
      {"lrp", {HOST_GFX_OP_TEX, texT0, HOST_GFX_OP_LRP, r0(), c0, t0, v0},
       [&](int c) { return k0[c] * t[c] + (1 - k0[c]) * d[c]; }},
      {"cnd on r0.a", {HOST_GFX_OP_MOV, r0(), c0, HOST_GFX_OP_CND, r0(), c1, v0, c0},
       [&](int c) { return k0[3] > 0.5f ? d[c] : k0[c]; }},
  };
  for (const PsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The version token for ps_1_1 comes first, then def with its destination and four floats as
    // bit patterns. The def stands before the instructions that read c0.
    std::vector<uint32_t> tokens = {0xFFFF0101u, HOST_GFX_OP_DEF, HostGfxDst(HOST_GFX_REG_CONST, 0), f(k0[0]),
                                    f(k0[1]), f(k0[2]), f(k0[3])};
    tokens.insert(tokens.end(), c.body.begin(), c.body.end());
    tokens.push_back(HOST_GFX_SHADER_END);
    HostGfxShader* ps = nullptr;
    ASSERT_EQ(dev->CreatePixelShader(tokens.data(), uint32_t(tokens.size()), &ps), HOST_GFX_OK);
    Own(ps);
    ASSERT_EQ(dev->SetPixelShader(ps), HOST_GFX_OK);
    // Loads one four-float vector into c1; c0 is left to the def inside the program.
    ASSERT_EQ(dev->SetPixelConstants(1, k1.v, 1), HOST_GFX_OK);
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, kDiffuse);
    EXPECT_THAT(Pixel(0), NearColour(Rgba{{c.want(0), c.want(1), c.want(2), 1}}));
  }
  ASSERT_EQ(dev->SetPixelShader(nullptr), HOST_GFX_OK);
}

// A stream the checks pass but the executor cannot run is a failed creation:
// a texm3x2tex without the texm3x2pad row before it.
TEST_F(HostGfxGlPipelineTest, APixelShaderTheExecutorCannotRunIsRefusedAtCreation) {
  const uint32_t t0 = HostGfxSrc(HOST_GFX_REG_TEXTURE, 0), t1 = HostGfxDst(HOST_GFX_REG_TEXTURE, 1);
  const uint32_t lone[] = {0xFFFF0101u, HOST_GFX_OP_TEX, HostGfxDst(HOST_GFX_REG_TEXTURE, 0),
                           HOST_GFX_OP_TEXM3X2TEX, t1, t0,
                           HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_TEMP, 0), HostGfxSrc(HOST_GFX_REG_TEXTURE, 1),
                           HOST_GFX_SHADER_END};
  // Shows that the general checks accept the stream, so the refusal below has to come from the
  // executor.
  ASSERT_TRUE(HostGfxShaderValidate(lone, uint32_t(std::size(lone)), true, HostGfxShaderLimitsFor(lone[0], 0),
                                    nullptr, nullptr));
  HostGfxShader* ps = nullptr;
  EXPECT_EQ(dev->CreatePixelShader(lone, uint32_t(std::size(lone)), &ps), HOST_GFX_ERR_INVALID_CALL);
  // A failed creation hands back no object, so there is nothing to release.
  EXPECT_EQ(ps, nullptr);
}

// Two devices on one executor number their shaders alike; each draws with its own.
TEST_F(HostGfxGlPipelineTest, DevicesOnOneExecutorKeepTheirShadersApart) {
  HostGfxPresentParams p = HostGfxTestParams();
  p.backBufferWidth = p.backBufferHeight = 8;
  HostGfxDevice* other = nullptr;
  ASSERT_EQ(gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, uintptr_t(win), HOST_GFX_CREATE_HARDWARE_VP, &p, &other),
            HOST_GFX_OK);
  // Makes and binds a program that writes one constant colour. The caller gets the reference: the
  // red shader goes to Own, the green one is released by hand.
  auto solid = [](HostGfxDevice* d, uint32_t argb) {
    Rgba c = Of(argb);
    uint32_t bits[4];
    std::memcpy(bits, c.v, 16);
    const uint32_t tokens[] = {0xFFFF0101u, HOST_GFX_OP_DEF, HostGfxDst(HOST_GFX_REG_CONST, 0), bits[0], bits[1],
                               bits[2], bits[3], HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_TEMP, 0),
                               HostGfxSrc(HOST_GFX_REG_CONST, 0), HOST_GFX_SHADER_END};
    HostGfxShader* ps = nullptr;
    EXPECT_EQ(d->CreatePixelShader(tokens, uint32_t(std::size(tokens)), &ps), HOST_GFX_OK);
    EXPECT_EQ(d->SetPixelShader(ps), HOST_GFX_OK);
    return ps;
  };
  ASSERT_EQ(dev->SetTexture(0, nullptr), HOST_GFX_OK);   // both devices alike but for the shader
  HostGfxShader* red = Own(solid(dev, 0xFFFF0000u));
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, kDiffuse);
  EXPECT_THAT(Pixel(0), NearColour(Of(0xFFFF0000u)));
  // The other device's shader gets the same resource id as the red one.
  std::vector<HostGfxBuffer*> padding;
  // Uses up ids on the second device until the next one equals the red shader's. If red has id 5,
  // the loop ends once a buffer gets 4. At least one buffer is made; an overshoot is caught by the
  // check on the ids below.
  for (;;) {
    HostGfxBuffer* b = nullptr;
    ASSERT_EQ(other->CreateVertexBuffer(16, 0, 0, HOST_GFX_POOL_MANAGED, &b), HOST_GFX_OK);
    padding.push_back(b);
    if (HostGfxResourceId(b) + 1 >= HostGfxResourceId(red)) break;
  }
  HostGfxShader* green = solid(other, 0xFF00FF00u);
  ASSERT_EQ(HostGfxResourceId(green), HostGfxResourceId(red));
  // State belongs to a device, so what was set on the first one has to be set again here before
  // drawing.
  ASSERT_EQ(other->SetFvf(HOST_GFX_TEST_FVF), HOST_GFX_OK);
  ASSERT_EQ(other->SetRenderState(HOST_GFX_RS_ZENABLE, 0), HOST_GFX_OK);
  ASSERT_EQ(other->BeginScene(), HOST_GFX_OK);
  HostGfxTlVertex v[4];
  QuadVertices(v, -0.5f, -0.5f, 7.5f, 7.5f, kDiffuse);
  ASSERT_EQ(other->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 2, v, sizeof v[0]), HOST_GFX_OK);
  ASSERT_EQ(other->EndScene(), HOST_GFX_OK);
  HostGfxSurface* back = nullptr;
  ASSERT_EQ(other->BackBuffer(0, &back), HOST_GFX_OK);
  HostGfxSurface* copy = nullptr;
  ASSERT_EQ(other->CreateOffscreenSurface(8, 8, HOST_GFX_FMT_X8R8G8B8, HOST_GFX_POOL_SYSTEM_MEM, &copy), HOST_GFX_OK);
  // Copies the drawn back buffer into a system-memory surface, which can then be locked and read.
  ASSERT_EQ(other->ReadRenderTarget(back, copy), HOST_GFX_OK);
  HostGfxLockedRect lr{};
  ASSERT_EQ(other->LockSurface(copy, &lr, nullptr, HOST_GFX_LOCK_READ_ONLY), HOST_GFX_OK);
  uint32_t texel = 0;
  std::memcpy(&texel, lr.bits, 4);
  other->UnlockSurface(copy);
  // The top byte of an X8 format carries no meaning, so it is masked off.
  EXPECT_EQ(texel & 0xFFFFFF, 0x00FF00u);
  // Everything obtained from the second device is released before the device itself.
  HostGfxRelease(copy);
  HostGfxRelease(back);
  HostGfxRelease(green);
  for (HostGfxBuffer* b : padding) HostGfxRelease(b);
  other->Release();
  // And the first device still draws red.
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, kDiffuse);
  // The red shader was not bound again. A program looked up by shader id alone would now draw
  // green.
  EXPECT_THAT(Pixel(0), NearColour(Of(0xFFFF0000u)));
  (void)red;
}

// A fixed scene of a few state combinations links each program once, then
// draws 100 frames without linking again.
TEST_F(HostGfxGlPipelineTest, TheProgramCacheLinksOncePerCombination) {
  // Three draws with three combinations: modulate, add, and add with the alpha test. The alpha
  // test is switched off at the end so that the next run starts from the same state.
  auto scene = [&] {
    Stage(0, 0, {HOST_GFX_TOP_MODULATE, HOST_GFX_TA_TEXTURE, HOST_GFX_TA_DIFFUSE, 0});
    Quad(-0.5f, -0.5f, 3.5f, 7.5f, kDiffuse);
    Stage(0, 0, {HOST_GFX_TOP_ADD, HOST_GFX_TA_TEXTURE, HOST_GFX_TA_TFACTOR, 0});
    Quad(3.5f, -0.5f, 7.5f, 7.5f, kDiffuse);
    EXPECT_EQ(dev->SetRenderState(HOST_GFX_RS_ALPHATESTENABLE, 1), HOST_GFX_OK);
    Quad(3.5f, -0.5f, 7.5f, 7.5f, kDiffuse);
    EXPECT_EQ(dev->SetRenderState(HOST_GFX_RS_ALPHATESTENABLE, 0), HOST_GFX_OK);
  };
  scene();
  // Counted after a first run, which may link; the check below then allows no further link in 100
  // repeats.
  uint64_t links = HostGfxGlProgramLinks(exec.get());
  for (int frame = 0; frame < 100; ++frame) scene();
  EXPECT_EQ(HostGfxGlProgramLinks(exec.get()), links);
}

}  // namespace
