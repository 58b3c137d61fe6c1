// The OpenGL executor's pictures: adapter, pixel centres, clears, viewports,
// render states, locks, surfaces and present.
#include "HostGfxGlFixture.h"
#include "Host/Gfx/HostGfxInternal.h"
#include "Host/Gfx/HostGfxShaderApi.h"

#include <cstring>
#include <thread>
#include <tuple>

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

TEST_F(HostGfxGlTest, TheAdapterDescribesWhatTheContextServes) {
  HostGfxCaps caps{};
  ASSERT_EQ(gfx->DeviceCaps(0, HOST_GFX_DEVTYPE_HAL, &caps), HOST_GFX_OK);
  EXPECT_EQ(caps.vertexShaderVersion, HostGfxVsVersion(1, 1));
  EXPECT_EQ(caps.maxVertexShaderConst, 256u);
  EXPECT_EQ(caps.pixelShaderVersion, HostGfxPsVersion(1, 1));
  EXPECT_EQ(caps.maxTextureBlendStages, 8u);
  EXPECT_EQ(caps.maxSimultaneousTextures, 8u);
  EXPECT_GE(caps.maxAnisotropy, 2u);
  EXPECT_LE(caps.maxAnisotropy, 16u);
  EXPECT_EQ(caps.textureCaps & (HOST_GFX_TEXCAPS_POW2 | HOST_GFX_TEXCAPS_NONPOW2_CONDITIONAL), 0u);
  EXPECT_TRUE(caps.textureFilterCaps & HOST_GFX_FILTERCAPS_MIP_LINEAR);
  EXPECT_TRUE(caps.cubeTextureFilterCaps & HOST_GFX_FILTERCAPS_MIP_LINEAR);
  EXPECT_TRUE(caps.caps2 & HOST_GFX_CAPS2_FULLSCREEN_GAMMA);
  EXPECT_EQ(caps.devCaps & (HOST_GFX_DEVCAPS_HW_RASTERIZATION | HOST_GFX_DEVCAPS_HW_TRANSFORM_LIGHT),
            HOST_GFX_DEVCAPS_HW_RASTERIZATION | HOST_GFX_DEVCAPS_HW_TRANSFORM_LIGHT);
  EXPECT_EQ(caps.presentWaitsForRefresh, 0u) << "a present reads back or swaps and returns";
  EXPECT_EQ(gfx->VideoMemory(0), 256ull << 20);

  HostGfxAdapterId id{};
  ASSERT_EQ(gfx->AdapterIdentifier(0, 0, &id), HOST_GFX_OK);
  EXPECT_EQ(id.vendorId, 0u);
  EXPECT_EQ(id.deviceId, 0u);
  EXPECT_NE(std::strlen(id.description), 0u);

  // The headless screen size is among the modes, every mode 32-bit.
  bool headless = false;
  uint32_t modes = gfx->ModeCount(0, HOST_GFX_FMT_X8R8G8B8);
  for (uint32_t i = 0; i < modes; ++i) {
    HostGfxMode m{};
    ASSERT_EQ(gfx->EnumMode(0, HOST_GFX_FMT_X8R8G8B8, i, &m), HOST_GFX_OK);
    headless |= m.width == 1024 && m.height == 768;
  }
  EXPECT_TRUE(headless);

  struct FormatCase { uint32_t usage, type, format; HostGfxResult want; };
  const FormatCase formats[] = {
      {0, HOST_GFX_RTYPE_TEXTURE, HOST_GFX_FMT_DXT1, HOST_GFX_OK},
      {0, HOST_GFX_RTYPE_TEXTURE, HOST_GFX_FMT_V8U8, HOST_GFX_OK},
      {0, HOST_GFX_RTYPE_CUBE_TEXTURE, HOST_GFX_FMT_A8L8, HOST_GFX_OK},
      {0, HOST_GFX_RTYPE_TEXTURE, HOST_GFX_FMT_P8, HOST_GFX_ERR_NOT_AVAILABLE},
      {HOST_GFX_USAGE_RENDER_TARGET, HOST_GFX_RTYPE_TEXTURE, HOST_GFX_FMT_A8R8G8B8, HOST_GFX_OK},
      {HOST_GFX_USAGE_RENDER_TARGET, HOST_GFX_RTYPE_TEXTURE, HOST_GFX_FMT_DXT5, HOST_GFX_ERR_NOT_AVAILABLE},
      {HOST_GFX_USAGE_DEPTH_STENCIL, HOST_GFX_RTYPE_SURFACE, HOST_GFX_FMT_D24S8, HOST_GFX_OK},
      {HOST_GFX_USAGE_DEPTH_STENCIL, HOST_GFX_RTYPE_SURFACE, HOST_GFX_FMT_D16, HOST_GFX_OK},
  };
  for (const FormatCase& c : formats)
    EXPECT_EQ(gfx->CheckFormat(0, HOST_GFX_DEVTYPE_HAL, HOST_GFX_FMT_X8R8G8B8, c.usage, c.type, c.format), c.want)
        << c.format;
  uint32_t levels = 0;
  EXPECT_EQ(gfx->CheckMultiSample(0, HOST_GFX_DEVTYPE_HAL, HOST_GFX_FMT_X8R8G8B8, 1, 4, &levels), HOST_GFX_OK);
}

TEST_F(HostGfxGlTest, QuadsWithWholePixelCornersCoverExactlyThosePixels) {
  struct Case { float l, t, r, b; };
  const Case cases[] = {{0, 0, 8, 8}, {2, 2, 6, 5}, {1, 3, 2, 4}, {5, 0, 8, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlack, 1.0f, 0), HOST_GFX_OK);
    Quad(c.l, c.t, c.r, c.b, kRed);
    PngImage want = Painted(8, 8, 0, {{int32_t(c.l), int32_t(c.t), int32_t(c.r), int32_t(c.b), 0xFF0000}});
    EXPECT_EQ(PngCountDifferent(Frame(), want, 0), 0u) << c.l << "," << c.t << "," << c.r << "," << c.b;
  }
}

TEST_F(HostGfxGlTest, APointFilteredTexelLandsOnOnePixel) {
  HostGfxTexture* t = MakeTexture(8, 8);
  PngImage want{8, 8, std::vector<uint8_t>(8 * 8 * 3)};
  WriteLevel(t, 0, 0, nullptr, 0, [&](uint32_t x, uint32_t y) {
    uint32_t c = 0xFF000000u | (x * 32) << 16 | (y * 32) << 8 | ((x + y) & 1) * 0xFF;
    uint8_t* p = &want.rgb[(y * 8 + x) * 3];
    p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
    return c;
  });
  ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
  SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE);
  // The platform's texel centres sit half a pixel in from the quad's corners.
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, kBlack);
  EXPECT_EQ(PngCountDifferent(Frame(), want, 0), 0u);
}

TEST_F(HostGfxGlTest, ClearsTouchOnlyTheViewportAndTheirRectangles) {
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlue, 1.0f, 0), HOST_GFX_OK);
  HostGfxViewport v{2, 1, 5, 4, 0.0f, 1.0f};
  ASSERT_EQ(dev->SetViewport(v), HOST_GFX_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kRed, 1.0f, 0), HOST_GFX_OK);
  // Rectangles are cut to the viewport: this one reaches past its left edge.
  HostGfxRect r{0, 3, 4, 8};
  ASSERT_EQ(dev->Clear(1, &r, HOST_GFX_CLEAR_TARGET, kGreen, 1.0f, 0), HOST_GFX_OK);
  PngImage got = Frame();
  EXPECT_EQ(PngCountDifferent(got, Painted(8, 8, 0x0000FF, {{2, 1, 7, 5, 0xFF0000}, {2, 3, 4, 5, 0x00FF00}}), 0), 0u);
  ExpectGolden("ClearViewport", got);
}

TEST_F(HostGfxGlTest, TheLowerHalfViewportDrawsTheLowerRows) {
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlack, 1.0f, 0), HOST_GFX_OK);
  // A back end's viewport (0, 0.5) to (1, 1) of the height: rows 4 to 7, top first in memory.
  ASSERT_EQ(dev->SetViewport({0, 4, 8, 4, 0.0f, 1.0f}), HOST_GFX_OK);
  Quad(0, 0, 8, 8, kGreen);   // screen pixels: only the viewport's share is drawn
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kRed, 1.0f, 0), HOST_GFX_OK);
  ASSERT_EQ(dev->SetViewport({0, 0, 8, 4, 0.0f, 1.0f}), HOST_GFX_OK);
  Quad(0, 0, 8, 2, kBlue);
  PngImage got = Frame();
  EXPECT_EQ(PngCountDifferent(got, Painted(8, 8, 0, {{0, 4, 8, 8, 0xFF0000}, {0, 0, 8, 2, 0x0000FF}}), 0), 0u);
  ExpectGolden("LowerHalfViewport", got);
}

// Two overlapping quads: A (left, drawn first) and B (right, drawn with the
// case's states). Each case names the colours of A alone, the overlap and B alone.
struct StateCase {
  const char* name;
  std::vector<std::pair<uint32_t, uint32_t>> states;   // for B
  uint32_t colorA, colorB;
  float zA, zB;
  bool bWindsBackwards;
  uint32_t wantA, wantOverlap, wantB;   // 0xRRGGBB
};

class HostGfxGlStateTest : public HostGfxGlTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(HostGfxGlStateTest, TwoOverlappingQuads) {
  const StateCase& c = GetParam();
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET | HOST_GFX_CLEAR_ZBUFFER | HOST_GFX_CLEAR_STENCIL, kBlack,
                       1.0f, 0),
            HOST_GFX_OK);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_ZENABLE, 1), HOST_GFX_OK);
  // A marks the stencil with 1 where it draws.
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_STENCILENABLE, 1), HOST_GFX_OK);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_STENCILPASS, HOST_GFX_STENCILOP_REPLACE), HOST_GFX_OK);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_STENCILREF, 1), HOST_GFX_OK);
  Quad(0, 0, 5, 8, c.colorA, c.zA);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_STENCILENABLE, 0), HOST_GFX_OK);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_CULLMODE, HOST_GFX_CULL_CCW), HOST_GFX_OK);   // the default
  for (auto [state, value] : c.states) ASSERT_EQ(dev->SetRenderState(state, value), HOST_GFX_OK);
  if (c.bWindsBackwards) Quad(8, 0, 3, 8, c.colorB, c.zB, 1, 0, 0, 1);
  else Quad(3, 0, 8, 8, c.colorB, c.zB);
  PngImage want = Painted(8, 8, 0, {{0, 0, 3, 8, c.wantA}, {3, 0, 5, 8, c.wantOverlap}, {5, 0, 8, 8, c.wantB}});
  EXPECT_EQ(PngCountDifferent(Frame(), want, 2), 0u);
}

constexpr uint32_t RS_BLEND = HOST_GFX_RS_ALPHABLENDENABLE, RS_SRC = HOST_GFX_RS_SRCBLEND,
                   RS_DST = HOST_GFX_RS_DESTBLEND;
const StateCase kStateCases[] = {
    {"NoState", {}, kRed, kGreen, 0.5f, 0.5f, false, 0xFF0000, 0x00FF00, 0x00FF00},
    {"BlendSourceAlpha",
     {{RS_BLEND, 1}, {RS_SRC, HOST_GFX_BLEND_SRCALPHA}, {RS_DST, HOST_GFX_BLEND_INVSRCALPHA}},
     kRed, 0x8000FF00, 0.5f, 0.5f, false, 0xFF0000, 0x7F8000, 0x008000},
    {"BlendAdd", {{RS_BLEND, 1}, {RS_SRC, HOST_GFX_BLEND_ONE}, {RS_DST, HOST_GFX_BLEND_ONE}},
     0xFF800000, 0xFF808000, 0.5f, 0.5f, false, 0x800000, 0xFF8000, 0x808000},
    {"BlendDestColor", {{RS_BLEND, 1}, {RS_SRC, HOST_GFX_BLEND_DESTCOLOR}, {RS_DST, HOST_GFX_BLEND_ZERO}},
     0xFFFF8000, 0xFF80FFFF, 0.5f, 0.5f, false, 0xFF8000, 0x808000, 0x000000},
    {"BlendOffIgnoresFactors", {{RS_SRC, HOST_GFX_BLEND_ZERO}, {RS_DST, HOST_GFX_BLEND_ONE}},
     kRed, kGreen, 0.5f, 0.5f, false, 0xFF0000, 0x00FF00, 0x00FF00},
    {"BlendSubtract",
     {{RS_BLEND, 1}, {RS_SRC, HOST_GFX_BLEND_ONE}, {RS_DST, HOST_GFX_BLEND_ONE}, {HOST_GFX_RS_BLENDOP, 3}},
     0xFFFF8000, 0xFF404040, 0.5f, 0.5f, false, 0xFF8000, 0xBF4000, 0x000000},
    {"DepthLessKeepsTheNearer", {}, kRed, kGreen, 0.25f, 0.75f, false, 0xFF0000, 0xFF0000, 0x00FF00},
    {"DepthGreater", {{HOST_GFX_RS_ZFUNC, HOST_GFX_CMP_GREATER}}, kRed, kGreen, 0.25f, 0.75f, false, 0xFF0000,
     0x00FF00, 0x000000},
    {"DepthOffDrawsBehind", {{HOST_GFX_RS_ZENABLE, 0}}, kRed, kGreen, 0.25f, 0.75f, false, 0xFF0000, 0x00FF00,
     0x00FF00},
    {"ColorMaskRedOnly", {{HOST_GFX_RS_COLORWRITEENABLE, 1}}, 0xFF0000FF, 0xFFFFFF00, 0.5f, 0.5f, false, 0x0000FF,
     0xFF00FF, 0xFF0000},
    {"ColorMaskNone", {{HOST_GFX_RS_COLORWRITEENABLE, 0}}, kRed, kGreen, 0.5f, 0.5f, false, 0xFF0000, 0xFF0000,
     0x000000},
    {"CullCounterClockwiseDrawsClockwise", {}, kRed, kGreen, 0.5f, 0.5f, false, 0xFF0000, 0x00FF00, 0x00FF00},
    {"CullCounterClockwiseDropsCounterClockwise", {}, kRed, kGreen, 0.5f, 0.5f, true, 0xFF0000, 0xFF0000, 0x000000},
    {"CullClockwiseDropsClockwise", {{HOST_GFX_RS_CULLMODE, HOST_GFX_CULL_CW}}, kRed, kGreen, 0.5f, 0.5f, false,
     0xFF0000, 0xFF0000, 0x000000},
    {"CullNoneDrawsBoth", {{HOST_GFX_RS_CULLMODE, HOST_GFX_CULL_NONE}}, kRed, kGreen, 0.5f, 0.5f, true, 0xFF0000,
     0x00FF00, 0x00FF00},
    {"StencilEqualDrawsOnlyOverA",
     {{HOST_GFX_RS_STENCILENABLE, 1}, {HOST_GFX_RS_STENCILFUNC, HOST_GFX_CMP_EQUAL}, {HOST_GFX_RS_STENCILREF, 1}},
     kRed, kGreen, 0.5f, 0.5f, false, 0xFF0000, 0x00FF00, 0x000000},
    {"StencilNotEqualDrawsOutsideA",
     {{HOST_GFX_RS_STENCILENABLE, 1}, {HOST_GFX_RS_STENCILFUNC, HOST_GFX_CMP_NOTEQUAL}, {HOST_GFX_RS_STENCILREF, 1}},
     kRed, kGreen, 0.5f, 0.5f, false, 0xFF0000, 0xFF0000, 0x00FF00},
    {"StencilMaskHidesTheMark",
     {{HOST_GFX_RS_STENCILENABLE, 1}, {HOST_GFX_RS_STENCILFUNC, HOST_GFX_CMP_EQUAL}, {HOST_GFX_RS_STENCILREF, 0},
      {HOST_GFX_RS_STENCILMASK, 0xFE}},
     kRed, kGreen, 0.5f, 0.5f, false, 0xFF0000, 0x00FF00, 0x00FF00},
    {"AlphaTestDropsTheLowAlpha",
     {{HOST_GFX_RS_ALPHATESTENABLE, 1}, {HOST_GFX_RS_ALPHAFUNC, HOST_GFX_CMP_GREATER}, {HOST_GFX_RS_ALPHAREF, 0x80}},
     kRed, 0x4000FF00, 0.5f, 0.5f, false, 0xFF0000, 0xFF0000, 0x000000},
    {"AlphaTestKeepsTheHighAlpha",
     {{HOST_GFX_RS_ALPHATESTENABLE, 1}, {HOST_GFX_RS_ALPHAFUNC, HOST_GFX_CMP_GREATER}, {HOST_GFX_RS_ALPHAREF, 0x80}},
     kRed, 0xC000FF00, 0.5f, 0.5f, false, 0xFF0000, 0x00FF00, 0x00FF00},
    {"TwoSidedStencilUsesTheCounterClockwiseSet",
     {{HOST_GFX_RS_CULLMODE, HOST_GFX_CULL_NONE}, {HOST_GFX_RS_STENCILENABLE, 1},
      {HOST_GFX_RS_TWOSIDEDSTENCILMODE, 1}, {HOST_GFX_RS_STENCILFUNC, HOST_GFX_CMP_NEVER},
      {HOST_GFX_RS_CCW_STENCILFUNC, HOST_GFX_CMP_EQUAL}, {HOST_GFX_RS_STENCILREF, 1}},
     kRed, kGreen, 0.5f, 0.5f, true, 0xFF0000, 0x00FF00, 0x000000},
};

INSTANTIATE_TEST_SUITE_P(States, HostGfxGlStateTest, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// The same quad through a declaration and an index buffer: positions as
// floats, the colour as B, G, R, A bytes, coordinates as floats.
TEST_F(HostGfxGlTest, ADeclarationReadsVerticesAsTheFvfDoes) {
  const HostGfxVertexElement elements[] = {
      {0, 0, HOST_GFX_DECLTYPE_FLOAT4, 0, HOST_GFX_DECLUSAGE_POSITIONT, 0},
      {0, 16, HOST_GFX_DECLTYPE_COLOR, 0, HOST_GFX_DECLUSAGE_COLOR, 0},
      {0, 20, HOST_GFX_DECLTYPE_FLOAT3, 0, HOST_GFX_DECLUSAGE_TEXCOORD, 0},
      HOST_GFX_DECL_END};
  HostGfxDecl* decl = nullptr;
  ASSERT_EQ(dev->CreateDecl(elements, &decl), HOST_GFX_OK);
  Own(decl);
  ASSERT_EQ(dev->SetDecl(decl), HOST_GFX_OK);
  HostGfxTexture* t = MakeTexture(2, 1);
  WriteLevel(t, 0, 0, nullptr, 0, [](uint32_t x, uint32_t) { return x ? 0xFF0000FFu : 0xFFFFFF00u; });
  ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
  ASSERT_EQ(dev->SetStageState(0, HOST_GFX_TSS_COLOROP, HOST_GFX_TOP_MODULATE), HOST_GFX_OK);
  ASSERT_EQ(dev->SetStageState(0, HOST_GFX_TSS_COLORARG1, HOST_GFX_TA_TEXTURE), HOST_GFX_OK);
  ASSERT_EQ(dev->SetStageState(0, HOST_GFX_TSS_COLORARG2, HOST_GFX_TA_DIFFUSE), HOST_GFX_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlack, 1.0f, 0), HOST_GFX_OK);
  HostGfxTlVertex v[4];
  QuadVertices(v, -0.5f, -0.5f, 7.5f, 7.5f, 0xFF80FF40);   // texture times diffuse
  const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
  HostGfxBuffer* ib = nullptr;
  ASSERT_EQ(dev->CreateIndexBuffer(sizeof(indices), 0, HOST_GFX_FMT_INDEX16, HOST_GFX_POOL_MANAGED, &ib), HOST_GFX_OK);
  Own(ib);
  HostGfxBuffer* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(sizeof(v), 0, 0, HOST_GFX_POOL_MANAGED, &vb), HOST_GFX_OK);
  Own(vb);
  for (auto [buffer, bytes, size] : {std::tuple{ib, static_cast<const void*>(indices), sizeof(indices)},
                                     std::tuple{vb, static_cast<const void*>(v), sizeof(v)}}) {
    void* p = nullptr;
    ASSERT_EQ(dev->LockBuffer(buffer, 0, 0, &p, 0), HOST_GFX_OK);
    std::memcpy(p, bytes, size);
    ASSERT_EQ(dev->UnlockBuffer(buffer), HOST_GFX_OK);
  }
  ASSERT_EQ(dev->SetIndices(ib), HOST_GFX_OK);
  ASSERT_EQ(dev->SetStreamSource(0, vb, 0, sizeof(HostGfxTlVertex)), HOST_GFX_OK);
  ASSERT_EQ(dev->DrawIndexedPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 0, 4, 0, 2), HOST_GFX_OK);
  // Yellow times (80, FF, 40) on the left half, blue times it on the right.
  EXPECT_EQ(PngCountDifferent(Frame(), Painted(8, 8, 0x80FF00, {{4, 0, 8, 8, 0x000040}}), 1), 0u);
}

// Vertices with betas after the position (XYZB1 to XYZB5): the weights
// first, then, with a last-beta flag, the blend indices in the last one.
// A shader shows weights plus indices as the colour, so a beta read from
// the wrong place shows as the wrong colour.
TEST_F(HostGfxGlTest, BlendWeightsAndIndicesAreReadFromTheirBetas) {
  const uint32_t dclPosition[] = {HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_POSITION, 0),
                                  HostGfxDst(HOST_GFX_REG_INPUT, 0)};
  const uint32_t dclIndices[] = {HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_BLENDINDICES, 0),
                                 HostGfxDst(HOST_GFX_REG_INPUT, 1)};
  const uint32_t dclWeights[] = {HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_BLENDWEIGHT, 0),
                                 HostGfxDst(HOST_GFX_REG_INPUT, 2)};
  std::vector<uint32_t> tokens = {HostGfxVsVersion(1, 1)};
  for (const auto& dcl : {dclPosition, dclIndices, dclWeights}) tokens.insert(tokens.end(), dcl, dcl + 3);
  const uint32_t all = HOST_GFX_SWZ_XYZW;
  const uint32_t body[] = {HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_POS),
                           HostGfxSrc(HOST_GFX_REG_INPUT, 0, all),
                           HOST_GFX_OP_ADD, HostGfxDst(HOST_GFX_REG_ATTROUT, 0, HOST_GFX_MASK_XYZ),
                           HostGfxSrc(HOST_GFX_REG_INPUT, 1, all), HostGfxSrc(HOST_GFX_REG_INPUT, 2, all),
                           HOST_GFX_SHADER_END};
  tokens.insert(tokens.end(), std::begin(body), std::end(body));
  HostGfxShader* vs = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(tokens.data(), uint32_t(tokens.size()), &vs), HOST_GFX_OK);
  Own(vs);
  ASSERT_EQ(dev->SetVertexShader(vs), HOST_GFX_OK);

  auto word = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  // XYZB1 to XYZB5 step by 2.
  constexpr uint32_t kB1 = HOST_GFX_FVF_XYZB1, kB2 = kB1 + 2, kB3 = kB1 + 4, kB5 = HOST_GFX_FVF_XYZB5;
  struct BetaCase {
    const char* name;
    uint32_t fvf;
    std::vector<uint32_t> betas;   // the words after the position
    uint32_t rgb;                  // weights (missing ones 0) plus indices (missing ones 0)
  };
  const BetaCase cases[] = {
      {"one beta of colour indices", kB1 | HOST_GFX_FVF_LASTBETA_COLOR, {0xFF20A0E0}, 0x20A0E0},
      {"one weight", kB1, {word(0.5f)}, 0x800000},
      {"two weights", kB2, {word(0.25f), word(0.75f)}, 0x40BF00},
      {"a weight and colour indices", kB2 | HOST_GFX_FVF_LASTBETA_COLOR, {word(0.25f), 0xFF002040},
       0x402040},
      {"two weights and byte indices", kB3 | HOST_GFX_FVF_LASTBETA_UBYTE4,
       {word(0.25f), word(0.5f), 0x00010000}, 0x4080FF},
      {"four weights and byte indices", kB5 | HOST_GFX_FVF_LASTBETA_UBYTE4,
       {word(0), word(0.5f), word(0.25f), word(1), 0x00000001}, 0xFF8040},
  };
  for (const BetaCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(dev->SetFvf(c.fvf), HOST_GFX_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlack, 1.0f, 0), HOST_GFX_OK);
    // A strip over the whole target in clip coordinates.
    std::vector<uint32_t> vertices;
    for (auto [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}}) {
      for (float f : {x, y, 0.5f}) vertices.push_back(word(f));
      vertices.insert(vertices.end(), c.betas.begin(), c.betas.end());
    }
    const uint32_t stride = uint32_t(4 * (3 + c.betas.size()));
    ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 2, vertices.data(), stride), HOST_GFX_OK);
    EXPECT_EQ(PngCountDifferent(Frame(), Painted(8, 8, c.rgb), 2), 0u);
  }
}

// User clip planes meet a vertex program's output position (clip space):
// each enabled plane cuts away what lies on its negative side, a plane that
// is set but not enabled cuts nothing, and pre-transformed vertices are past
// clipping whatever is enabled.
TEST_F(HostGfxGlTest, EnabledClipPlanesCutAwayTheirNegativeSide) {
  const uint32_t all = HOST_GFX_SWZ_XYZW;
  const uint32_t tokens[] = {HostGfxVsVersion(1, 1),
                             HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_POSITION, 0),
                             HostGfxDst(HOST_GFX_REG_INPUT, 0),
                             HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_COLOR, 0),
                             HostGfxDst(HOST_GFX_REG_INPUT, 1),
                             HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_POS),
                             HostGfxSrc(HOST_GFX_REG_INPUT, 0, all),
                             HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_ATTROUT, 0), HostGfxSrc(HOST_GFX_REG_INPUT, 1, all),
                             HOST_GFX_SHADER_END};
  HostGfxShader* vs = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(tokens, uint32_t(std::size(tokens)), &vs), HOST_GFX_OK);
  Own(vs);
  struct ClipVertex {
    float x, y, z;
    uint32_t color;
  };
  // The whole target in clip coordinates (y up), at w 1.
  const ClipVertex quad[4] = {{-1, 1, 0.5f, kRed}, {1, 1, 0.5f, kRed}, {-1, -1, 0.5f, kRed}, {1, -1, 0.5f, kRed}};
  // Pixel centres lie at clip x = -1 + k / 4 (column k) and y = 1 - r / 4
  // (row r): every plane below passes between two of them.
  struct PlaneCase {
    const char* name;
    uint32_t index, enabled;
    float plane[4];
    bool transformed;   // through the vertex program, or pre-transformed
    Fill drawn;         // red; the rest black
  };
  const PlaneCase cases[] = {
      {"x >= -1/8 keeps the right half", 0, 1, {1, 0, 0, 0.125f}, true, {4, 0, 8, 8, 0xFF0000}},
      {"set but not enabled cuts nothing", 0, 0, {1, 0, 0, 0.125f}, true, {0, 0, 8, 8, 0xFF0000}},
      {"the last plane, y <= 1/8, keeps the lower half", 5, 1u << 5, {0, -1, 0, 0.125f}, true,
       {0, 4, 8, 8, 0xFF0000}},
      {"enabling another plane leaves this one off", 2, 1u << 3, {1, 0, 0, 0.125f}, true, {0, 0, 8, 8, 0xFF0000}},
      {"x <= 5/8 through the w part keeps seven columns", 1, 1u << 1, {-4, 0, 0, 2.5f}, true,
       {0, 0, 7, 8, 0xFF0000}},
      {"pre-transformed vertices are not clipped", 0, 1, {1, 0, 0, 0.125f}, false, {0, 0, 8, 8, 0xFF0000}},
  };
  for (const PlaneCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The other planes keep everything: only the plane under test can cut.
    const float keep[4] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < HOST_GFX_CLIP_PLANES; ++i) ASSERT_EQ(dev->SetClipPlane(i, keep), HOST_GFX_OK);
    ASSERT_EQ(dev->SetClipPlane(c.index, c.plane), HOST_GFX_OK);
    ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_CLIPPLANEENABLE, c.enabled), HOST_GFX_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlack, 1.0f, 0), HOST_GFX_OK);
    if (c.transformed) {
      ASSERT_EQ(dev->SetVertexShader(vs), HOST_GFX_OK);
      ASSERT_EQ(dev->SetFvf(HOST_GFX_FVF_XYZ | HOST_GFX_FVF_DIFFUSE), HOST_GFX_OK);
      ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 2, quad, sizeof(ClipVertex)), HOST_GFX_OK);
    } else {
      ASSERT_EQ(dev->SetVertexShader(nullptr), HOST_GFX_OK);
      ASSERT_EQ(dev->SetFvf(HOST_GFX_TEST_FVF), HOST_GFX_OK);
      Quad(0, 0, 8, 8, kRed);
    }
    EXPECT_EQ(PngCountDifferent(Frame(), Painted(8, 8, 0, {c.drawn}), 0), 0u);
  }
}

TEST_F(HostGfxGlTest, PreTransformedDepthsIgnoreTheViewportsDepthRange) {
  ASSERT_EQ(dev->SetViewport({0, 0, 8, 8, 0.5f, 1.0f}), HOST_GFX_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET | HOST_GFX_CLEAR_ZBUFFER, kBlack, 0.4f, 0), HOST_GFX_OK);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_ZENABLE, 1), HOST_GFX_OK);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_ZFUNC, HOST_GFX_CMP_LESS), HOST_GFX_OK);
  Quad(0, 0, 4, 8, kRed, 0.3f);     // nearer than the cleared 0.4 as it stands, not once mapped into 0.5 to 1
  Quad(4, 0, 8, 8, kGreen, 0.45f);  // behind it either way
  EXPECT_EQ(PngCountDifferent(Frame(), Painted(8, 8, 0, {{0, 0, 4, 8, 0xFF0000}}), 0), 0u);
}

TEST_F(HostGfxGlTest, DepthBiasIsInDepthBufferUnits) {
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET | HOST_GFX_CLEAR_ZBUFFER, kBlack, 1.0f, 0), HOST_GFX_OK);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_ZENABLE, 1), HOST_GFX_OK);
  Quad(0, 0, 8, 8, kRed, 0.5f);
  // The same depth loses against LESS until a negative bias pulls it nearer.
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_ZFUNC, HOST_GFX_CMP_LESS), HOST_GFX_OK);
  Quad(0, 0, 4, 8, kGreen, 0.5f);
  float bias = -4.0f / float(1 << 24);
  uint32_t bits;
  std::memcpy(&bits, &bias, 4);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_DEPTHBIAS, bits), HOST_GFX_OK);
  Quad(4, 0, 8, 8, kBlue, 0.5f);
  EXPECT_EQ(PngCountDifferent(Frame(), Painted(8, 8, 0xFF0000, {{4, 0, 8, 8, 0x0000FF}}), 0), 0u);
}

TEST_F(HostGfxGlTest, DynamicBufferLocksDrawWhatWasWritten) {
  HostGfxBuffer* vb = nullptr;
  constexpr uint32_t kQuad = 4 * sizeof(HostGfxTlVertex);
  ASSERT_EQ(dev->CreateVertexBuffer(4 * kQuad, HOST_GFX_USAGE_DYNAMIC | HOST_GFX_USAGE_WRITE_ONLY, HOST_GFX_TEST_FVF,
                                    HOST_GFX_POOL_DEFAULT, &vb),
            HOST_GFX_OK);
  Own(vb);
  ASSERT_EQ(dev->SetStreamSource(0, vb, 0, sizeof(HostGfxTlVertex)), HOST_GFX_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlack, 1.0f, 0), HOST_GFX_OK);
  auto write = [&](uint32_t at, uint32_t flags, float l, uint32_t color) {
    void* p = nullptr;
    ASSERT_EQ(dev->LockBuffer(vb, at * kQuad, kQuad, &p, flags), HOST_GFX_OK);
    QuadVertices(static_cast<HostGfxTlVertex*>(p), l, 0, l + 2, 8, color);
    ASSERT_EQ(dev->UnlockBuffer(vb), HOST_GFX_OK);
  };
  write(0, HOST_GFX_LOCK_DISCARD, 0, kRed);
  ASSERT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 0, 2), HOST_GFX_OK);
  write(1, HOST_GFX_LOCK_NO_OVERWRITE, 2, kGreen);
  ASSERT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 4, 2), HOST_GFX_OK);
  // Discard: the new contents are drawn, whatever the old draws still read.
  write(0, HOST_GFX_LOCK_DISCARD, 4, kBlue);
  ASSERT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 0, 2), HOST_GFX_OK);
  // An indexed draw over the same buffer, from a base vertex.
  HostGfxBuffer* ib = nullptr;
  ASSERT_EQ(dev->CreateIndexBuffer(12, HOST_GFX_USAGE_WRITE_ONLY, HOST_GFX_FMT_INDEX16, HOST_GFX_POOL_MANAGED, &ib),
            HOST_GFX_OK);
  Own(ib);
  void* p = nullptr;
  ASSERT_EQ(dev->LockBuffer(ib, 0, 0, &p, 0), HOST_GFX_OK);
  const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
  std::memcpy(p, indices, sizeof(indices));
  ASSERT_EQ(dev->UnlockBuffer(ib), HOST_GFX_OK);
  ASSERT_EQ(dev->SetIndices(ib), HOST_GFX_OK);
  write(2, HOST_GFX_LOCK_NO_OVERWRITE, 6, 0xFFFFFFFF);
  ASSERT_EQ(dev->DrawIndexedPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 8, 0, 4, 0, 2), HOST_GFX_OK);
  EXPECT_EQ(PngCountDifferent(Frame(),
                              Painted(8, 8, 0, {{0, 0, 2, 8, 0xFF0000}, {2, 0, 4, 8, 0x00FF00}, {4, 0, 6, 8, 0x0000FF},
                                                {6, 0, 8, 8, 0xFFFFFF}}),
                              0),
            0u);
}

TEST_F(HostGfxGlTest, ADirtyRectangleUpdatesOnlyThatPartOfATexture) {
  HostGfxTexture* t = MakeTexture(8, 8);
  FillLevel(t, 0, 0, kRed);
  ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
  SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE);
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, kBlack);   // the texture now lives on the GL side
  // Written everywhere, but only the dirty rectangle is sent.
  FillLevel(t, 0, 0, kBlue, nullptr, HOST_GFX_LOCK_NO_DIRTY_UPDATE);
  HostGfxRect dirty{1, 2, 4, 5};
  ASSERT_EQ(dev->AddDirtyRect(t, 0, &dirty), HOST_GFX_OK);
  // A locked rectangle sends only itself.
  HostGfxRect part{6, 6, 8, 8};
  FillLevel(t, 0, 0, kGreen, &part);
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, kBlack);
  EXPECT_EQ(PngCountDifferent(Frame(), Painted(8, 8, 0xFF0000, {{1, 2, 4, 5, 0x0000FF}, {6, 6, 8, 8, 0x00FF00}}), 0),
            0u);
}

TEST_F(HostGfxGlTest, ARenderTargetTextureIsDrawnIntoAndSampled) {
  HostGfxTexture* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, HOST_GFX_USAGE_RENDER_TARGET, HOST_GFX_FMT_A8R8G8B8, HOST_GFX_POOL_DEFAULT,
                               &t),
            HOST_GFX_OK);
  Own(t);
  HostGfxSurface* level = nullptr;
  ASSERT_EQ(dev->TextureSurface(t, 0, 0, &level), HOST_GFX_OK);
  Own(level);
  HostGfxSurface* back = Back();
  ASSERT_EQ(dev->SetRenderTarget(0, level), HOST_GFX_OK);
  ASSERT_EQ(dev->SetDepthSurface(nullptr), HOST_GFX_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlue, 1.0f, 0), HOST_GFX_OK);
  Quad(0, 0, 2, 4, kRed);
  EXPECT_EQ(PngCountDifferent(Picture(level), Painted(4, 4, 0x0000FF, {{0, 0, 2, 4, 0xFF0000}}), 0), 0u);
  ASSERT_EQ(dev->SetRenderTarget(0, back), HOST_GFX_OK);
  ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
  SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE);
  Quad(-0.5f, -0.5f, 7.5f, 7.5f, kBlack);   // each texel twice as large
  EXPECT_EQ(PngCountDifferent(Frame(), Painted(8, 8, 0x0000FF, {{0, 0, 4, 8, 0xFF0000}}), 0), 0u);
}

TEST_F(HostGfxGlTest, StretchCopiesScaleWithPointFiltering) {
  HostGfxSurface* small = nullptr;
  ASSERT_EQ(dev->CreateRenderTarget(4, 4, HOST_GFX_FMT_X8R8G8B8, 0, 0, 0, &small), HOST_GFX_OK);
  Own(small);
  HostGfxSurface* back = Back();
  ASSERT_EQ(dev->SetRenderTarget(0, small), HOST_GFX_OK);
  ASSERT_EQ(dev->SetDepthSurface(nullptr), HOST_GFX_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlue, 1.0f, 0), HOST_GFX_OK);
  Quad(1, 1, 2, 3, kRed);
  ASSERT_EQ(dev->SetRenderTarget(0, back), HOST_GFX_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlack, 1.0f, 0), HOST_GFX_OK);
  ASSERT_EQ(dev->StretchCopy(small, nullptr, back, nullptr, HOST_GFX_FILTER_POINT), HOST_GFX_OK);
  EXPECT_EQ(PngCountDifferent(Frame(), Painted(8, 8, 0x0000FF, {{2, 2, 4, 6, 0xFF0000}}), 0), 0u);
  // Rectangles on both sides: the source's top-left texel into the back buffer's corner.
  HostGfxRect from{1, 1, 2, 2}, to{6, 0, 8, 2};
  ASSERT_EQ(dev->StretchCopy(small, &from, back, &to, HOST_GFX_FILTER_POINT), HOST_GFX_OK);
  EXPECT_EQ(PngCountDifferent(Frame(), Painted(8, 8, 0x0000FF, {{2, 2, 4, 6, 0xFF0000}, {6, 0, 8, 2, 0xFF0000}}), 0),
            0u);
}

TEST_F(HostGfxGlTest, AMultisampledTargetIsResolvedByAStretchCopyAndNotReadDirectly) {
  HostGfxSurface* ms = nullptr;
  ASSERT_EQ(dev->CreateRenderTarget(8, 8, HOST_GFX_FMT_X8R8G8B8, 4, 0, 0, &ms), HOST_GFX_OK);
  Own(ms);
  HostGfxSurface* depth = nullptr;
  ASSERT_EQ(dev->CreateDepthSurface(8, 8, HOST_GFX_FMT_D24S8, 4, 0, 0, &depth), HOST_GFX_OK);
  Own(depth);
  HostGfxSurface* back = Back();
  ASSERT_EQ(dev->SetRenderTarget(0, ms), HOST_GFX_OK);
  ASSERT_EQ(dev->SetDepthSurface(depth), HOST_GFX_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET | HOST_GFX_CLEAR_ZBUFFER, kBlack, 1.0f, 0), HOST_GFX_OK);
  // A triangle's slanted edge: resolved pixels along it are blends.
  HostGfxTlVertex tri[3] = {{0, 0, 0.5f, 1, kGreen, 0, 0, 0}, {8, 0, 0.5f, 1, kGreen, 0, 0, 0},
                            {0, 8, 0.5f, 1, kGreen, 0, 0, 0}};
  ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 1, tri, sizeof(HostGfxTlVertex)), HOST_GFX_OK);
  HostGfxSurface* copy = nullptr;
  ASSERT_EQ(dev->CreateOffscreenSurface(8, 8, HOST_GFX_FMT_X8R8G8B8, HOST_GFX_POOL_SYSTEM_MEM, &copy), HOST_GFX_OK);
  Own(copy);
  EXPECT_EQ(dev->ReadRenderTarget(ms, copy), HOST_GFX_ERR_INVALID_CALL);
  ASSERT_EQ(dev->SetRenderTarget(0, back), HOST_GFX_OK);
  ASSERT_EQ(dev->StretchCopy(ms, nullptr, back, nullptr, HOST_GFX_FILTER_NONE), HOST_GFX_OK);
  PngImage got = Frame();
  uint32_t partial = 0;
  for (uint32_t i = 0; i < 64; ++i) partial += got.rgb[i * 3 + 1] > 8 && got.rgb[i * 3 + 1] < 247;
  EXPECT_GE(partial, 4u);
  EXPECT_EQ(got.rgb[(1 * 8 + 1) * 3 + 1], 0xFF);  // inside
  EXPECT_EQ(got.rgb[(7 * 8 + 7) * 3 + 1], 0x00);  // outside
  // Resolved into a smaller target: resolve and stretch in one call.
  HostGfxSurface* half = nullptr;
  ASSERT_EQ(dev->CreateRenderTarget(4, 4, HOST_GFX_FMT_X8R8G8B8, 0, 0, 0, &half), HOST_GFX_OK);
  Own(half);
  ASSERT_EQ(dev->StretchCopy(ms, nullptr, half, nullptr, HOST_GFX_FILTER_POINT), HOST_GFX_OK);
  PngImage small = Picture(half);
  EXPECT_GE(small.rgb[1], 0x40);   // from source pixel 0 or 1, both reached by the triangle
  EXPECT_EQ(small.rgb[(3 * 4 + 3) * 3 + 1], 0x00);
}

TEST_F(HostGfxGlTest, ALockedTargetShowsWhatWasDrawnAndKeepsWhatWasWritten) {
  HostGfxSurface* rt = ClearedTarget(0x80102030, true);
  ASSERT_NE(rt, nullptr);
  HostGfxLockedRect lr{};
  ASSERT_EQ(dev->LockSurface(rt, &lr, nullptr, 0), HOST_GFX_OK);
  uint32_t first;
  std::memcpy(&first, lr.bits, 4);
  EXPECT_EQ(first, 0x80102030u);
  const uint32_t white = 0xFFFFFFFF;
  std::memcpy(static_cast<uint8_t*>(lr.bits) + uint32_t(lr.pitch) + 4, &white, 4);
  ASSERT_EQ(dev->UnlockSurface(rt), HOST_GFX_OK);
  PngImage got = Picture(rt);
  EXPECT_EQ(PngCountDifferent(got, Painted(4, 4, 0x102030, {{1, 1, 2, 2, 0xFFFFFF}}), 0), 0u);
}

// A new target's memory is made only when something needs it; each first
// use must still find the zeros a new target holds.
TEST_F(HostGfxGlTest, ANewTargetHoldsZerosHoweverItIsFirstUsed) {
  enum class First { Locked, ReadIntoSystemMemory, CopiedOnTheGlSide };
  for (First first : {First::Locked, First::ReadIntoSystemMemory, First::CopiedOnTheGlSide}) {
    SCOPED_TRACE(int(first));
    HostGfxSurface* rt = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(4, 4, HOST_GFX_FMT_A8R8G8B8, 0, 0, 1, &rt), HOST_GFX_OK);
    Own(rt);
    std::vector<uint8_t> got;
    if (first == First::Locked) {
      HostGfxLockedRect lr{};
      ASSERT_EQ(dev->LockSurface(rt, &lr, nullptr, HOST_GFX_LOCK_READ_ONLY), HOST_GFX_OK);
      for (uint32_t y = 0; y < 4; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(lr.bits) + size_t(y) * uint32_t(lr.pitch);
        got.insert(got.end(), row, row + 16);
      }
      ASSERT_EQ(dev->UnlockSurface(rt), HOST_GFX_OK);
    } else if (first == First::ReadIntoSystemMemory) {
      uint32_t w = 0, h = 0;
      got = ReadBgra(rt, &w, &h);
    } else {
      // Copied over a white target: the GL side makes its texture from the target first.
      HostGfxSurface* white = ClearedTarget(0xFFFFFFFF, false);
      ASSERT_NE(white, nullptr);
      ASSERT_EQ(dev->StretchCopy(rt, nullptr, white, nullptr, HOST_GFX_FILTER_NONE), HOST_GFX_OK);
      uint32_t w = 0, h = 0;
      got = ReadBgra(white, &w, &h);
    }
    EXPECT_EQ(got, std::vector<uint8_t>(64, 0));
  }
}

TEST_F(HostGfxGlTest, PresentLandsInTheWindowWithTheGammaRampOnly) {
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, 0xFF204060, 1.0f, 0), HOST_GFX_OK);
  Quad(0, 0, 4, 8, kRed);
  ASSERT_EQ(dev->EndScene(), HOST_GFX_OK);
  ASSERT_EQ(dev->Present(), HOST_GFX_OK);
  uint32_t w = 0, h = 0;
  const uint8_t* bgr = HostWinBackBuffer(win, &w, &h);
  ASSERT_NE(bgr, nullptr);
  PngImage want = Painted(8, 8, 0x204060, {{0, 0, 4, 8, 0xFF0000}});
  EXPECT_EQ(PngCountDifferent(PngFromBgr(bgr, w, h, w * 3), want, 0), 0u);
  // An inverting ramp changes what is shown, not what the back buffer holds.
  HostGfxGammaRamp ramp;
  for (uint32_t i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t((255 - i) * 257);
  dev->SetGammaRamp(ramp);
  ASSERT_EQ(dev->Present(), HOST_GFX_OK);
  bgr = HostWinBackBuffer(win, &w, &h);
  EXPECT_EQ(PngCountDifferent(PngFromBgr(bgr, w, h, w * 3), Painted(8, 8, 0xDFBF9F, {{0, 0, 4, 8, 0x00FFFF}}), 0),
            0u);
  EXPECT_EQ(PngCountDifferent(Frame(), want, 0), 0u);
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
}

// Nothing reads an off-screen window in a running program: a present keeps
// its frame on the GL side, and the window's back buffer gets it only when
// asked on the drawing thread, as presented, whatever the next frame has
// drawn since.
TEST_F(HostGfxGlTest, AnOffscreenFrameIsReadIntoItsWindowOnlyWhenAskedFor) {
  auto readBacks = [this] {
    uint64_t n = 0;
    EXPECT_TRUE(HostGfxGlReadBacks(exec.get(), &n));
    return n;
  };
  auto shows = [this](uint32_t w, uint32_t h, uint32_t rgb) {
    uint32_t gw = 0, gh = 0;
    const uint8_t* bgr = HostWinBackBuffer(win, &gw, &gh);
    if (!bgr || gw != w || gh != h) return false;
    return PngCountDifferent(PngFromBgr(bgr, w, h, w * 3), Painted(w, h, rgb), 0) == 0;
  };
  auto frame = [this](uint32_t argb) {
    ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, argb, 1.0f, 0), HOST_GFX_OK);
    ASSERT_EQ(dev->EndScene(), HOST_GFX_OK);
    ASSERT_EQ(dev->Present(), HOST_GFX_OK);
    ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  };
  const uint64_t before = readBacks();
  frame(kRed);
  frame(kGreen);
  EXPECT_EQ(readBacks(), before);
  // The next frame is under way in the back buffer.
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlue, 1.0f, 0), HOST_GFX_OK);
  Quad(0, 0, 4, 8, kRed);
  // The context is not current on another thread: a reader there gets the
  // picture read last (none yet: black), and the frame stays kept.
  bool otherSawBlack = false;
  std::thread([&] { otherSawBlack = shows(8, 8, 0); }).join();
  EXPECT_TRUE(otherSawBlack);
  EXPECT_EQ(readBacks(), before);
  EXPECT_TRUE(shows(8, 8, 0x00FF00));
  EXPECT_TRUE(shows(8, 8, 0x00FF00));
  EXPECT_EQ(readBacks(), before + 1);
  // A new size gives the window a new back buffer: the frame of the old size
  // is not read into it.
  frame(kBlue);
  ASSERT_TRUE(HostInjectSize(win, 16, 8));
  EXPECT_TRUE(shows(16, 8, 0));
  EXPECT_EQ(readBacks(), before + 1);
}

TEST_F(HostGfxGlTest, AMultisampledBackBufferIsPresentedScaledToTheWindow) {
  Stop();
  Start(8, 8, 4, 16, 8);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlue, 1.0f, 0), HOST_GFX_OK);
  // Edges on pixel borders (half a pixel off whole numbers): every sample agrees.
  Quad(-0.5f, -0.5f, 3.5f, 7.5f, kRed);
  ASSERT_EQ(dev->EndScene(), HOST_GFX_OK);
  ASSERT_EQ(dev->Present(), HOST_GFX_OK);
  uint32_t w = 0, h = 0;
  const uint8_t* bgr = HostWinBackBuffer(win, &w, &h);
  ASSERT_NE(bgr, nullptr);
  PngImage got = PngFromBgr(bgr, w, h, w * 3);
  EXPECT_EQ(PngCountDifferent(got, Painted(16, 8, 0x0000FF, {{0, 0, 8, 8, 0xFF0000}}), 0), 0u);
  ExpectGolden("PresentScaled", got);
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
}

// The read-back picture packed to the window's three bytes from either order
// the driver reads in, for every count of pixels left over from the groups
// of four the packing takes at once.
TEST(HostGfxGlPackTest, EveryPixelTurnsToBlueGreenRedFromEitherOrder) {
  for (const bool rgba : {false, true}) {
    for (size_t pixels = 0; pixels <= 9; ++pixels) {
      SCOPED_TRACE(testing::Message() << (rgba ? "RGBA, " : "BGRA, ") << pixels << " pixels");
      std::vector<uint8_t> in(pixels * 4), want;
      for (size_t i = 0; i < pixels; ++i) {
        const uint8_t r = uint8_t(10 * i + 1), g = uint8_t(10 * i + 2), b = uint8_t(10 * i + 3);
        const uint8_t px[4] = {rgba ? r : b, g, rgba ? b : r, 0xEE};
        std::memcpy(&in[i * 4], px, 4);
        want.insert(want.end(), {b, g, r});
      }
      // One byte past the end watches for a write beyond the picture.
      std::vector<uint8_t> out(pixels * 3 + 1, 0x5A);
      HostGfxGlPackBgr(in.data(), pixels, rgba, out.data());
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), want);
      EXPECT_EQ(out.back(), 0x5A);
    }
  }
}

// An unscaled present with a ramp that gives every value back reads the
// back buffer straight; these cases check that shortcut against the pass.
TEST_F(HostGfxGlTest, UnscaledPresentsShowTheBackBufferThroughTheRamp) {
  struct Case {
    const char* name;
    uint32_t msType;
    uint32_t scale;   // ramp entry i is i * scale
    uint32_t shownWhite;
  } cases[] = {
      {"identity", HOST_GFX_MULTISAMPLE_NONE, 257, 0xFFFFFF},
      {"identity, multisampled", 4, 257, 0xFFFFFF},
      // i * 256 looks like identity but rounds 255 down to 254 on the way out.
      {"near identity", HOST_GFX_MULTISAMPLE_NONE, 256, 0xFEFEFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stop();
    Start(8, 8, c.msType);
    HostGfxGammaRamp ramp;
    for (uint32_t i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(i * c.scale);
    dev->SetGammaRamp(ramp);
    ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), HOST_GFX_OK);
    Quad(-0.5f, -0.5f, 3.5f, 7.5f, 0xFF000000);
    ASSERT_EQ(dev->EndScene(), HOST_GFX_OK);
    ASSERT_EQ(dev->Present(), HOST_GFX_OK);
    uint32_t w = 0, h = 0;
    const uint8_t* bgr = HostWinBackBuffer(win, &w, &h);
    ASSERT_NE(bgr, nullptr);
    EXPECT_EQ(PngCountDifferent(PngFromBgr(bgr, w, h, w * 3), Painted(8, 8, c.shownWhite, {{0, 0, 4, 8, 0}}), 0),
              0u);
    ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  }
}

TEST_F(HostGfxGlTest, AResetKeepsManagedTexturesAndMakesNewImplicitSurfaces) {
  HostGfxTexture* t = MakeTexture(1, 1);
  FillLevel(t, 0, 0, kGreen);
  ASSERT_EQ(dev->EndScene(), HOST_GFX_OK);
  HostGfxPresentParams p = HostGfxTestParams();
  p.backBufferWidth = 4;
  p.backBufferHeight = 4;
  p.autoDepthStencilFormat = HOST_GFX_FMT_D16;
  ASSERT_EQ(dev->Reset(&p), HOST_GFX_OK);
  ASSERT_EQ(dev->SetFvf(HOST_GFX_TEST_FVF), HOST_GFX_OK);
  ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET | HOST_GFX_CLEAR_ZBUFFER, kBlack, 1.0f, 0), HOST_GFX_OK);
  Quad(0, 0, 2, 4, kRed);   // the default stage modulates texture and diffuse
  EXPECT_EQ(PngCountDifferent(Frame(), Painted(4, 4, 0, {}), 0), 0u);
  Quad(0, 0, 2, 4, 0xFFFFFFFF);
  EXPECT_EQ(PngCountDifferent(Frame(), Painted(4, 4, 0, {{0, 0, 2, 4, 0x00FF00}}), 0), 0u);
}

TEST_F(HostGfxGlTest, TwoDevicesPresentIntoTheirOwnWindows) {
  HostWinDesc desc = {"second", 0, 0, 8, 8, 0, Proc, 0};
  HWin other = HostWinCreate(&desc);
  ASSERT_NE(other, HWin(0));
  HostGfxPresentParams p = HostGfxTestParams();
  p.backBufferWidth = p.backBufferHeight = 8;
  HostGfxDevice* second = nullptr;
  ASSERT_EQ(gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, uintptr_t(other), HOST_GFX_CREATE_HARDWARE_VP, &p, &second),
            HOST_GFX_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kRed, 1.0f, 0), HOST_GFX_OK);
  ASSERT_EQ(second->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kGreen, 1.0f, 0), HOST_GFX_OK);
  ASSERT_EQ(dev->EndScene(), HOST_GFX_OK);
  ASSERT_EQ(second->Present(), HOST_GFX_OK);
  ASSERT_EQ(dev->Present(), HOST_GFX_OK);
  // The second device going leaves the first presenting where it did.
  second->Release();
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlue, 1.0f, 0), HOST_GFX_OK);
  ASSERT_EQ(dev->Present(), HOST_GFX_OK);
  uint32_t w = 0, h = 0;
  const uint8_t* mine = HostWinBackBuffer(win, &w, &h);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(PngCountDifferent(PngFromBgr(mine, w, h, w * 3), Painted(8, 8, 0x0000FF), 0), 0u);
  const uint8_t* theirs = HostWinBackBuffer(other, &w, &h);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(PngCountDifferent(PngFromBgr(theirs, w, h, w * 3), Painted(8, 8, 0x00FF00), 0), 0u);
  HostWinDestroy(other);
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
}

// A frame whose calls repeat the last frame shown runs none of them and keeps
// the window's picture; a change anywhere in it draws it again, and a frame
// that reads what the last one left is always drawn. Two changed frames in a
// row (a moving scene) make the next frame drawn as well.
TEST_F(HostGfxGlTest, AFrameRepeatingTheLastShownRunsNothingAndKeepsItsPicture) {
  HostGfxTexture* t = MakeTexture(8, 8);
  struct Step {
    uint32_t texel, quad;
    bool blendsOntoTheLast;   // the right half is not cleared and is added to
  };
  auto draw = [&](const Step& f) {
    HostGfxRect left{0, 0, 4, 8};
    ASSERT_EQ(dev->Clear(f.blendsOntoTheLast ? 1 : 0, &left, HOST_GFX_CLEAR_TARGET, kBlack, 1.0f, 0), HOST_GFX_OK);
    FillLevel(t, 0, 0, f.texel);
    ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
    SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE);
    Quad(0, 0, 4, 8, kBlack);
    ASSERT_EQ(dev->SetTexture(0, nullptr), HOST_GFX_OK);
    SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_DIFFUSE);
    ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_ALPHABLENDENABLE, f.blendsOntoTheLast), HOST_GFX_OK);
    ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_SRCBLEND, HOST_GFX_BLEND_ONE), HOST_GFX_OK);
    ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_DESTBLEND, HOST_GFX_BLEND_ONE), HOST_GFX_OK);
    Quad(4, 0, 8, 8, f.quad);
    ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_ALPHABLENDENABLE, 0), HOST_GFX_OK);
    ASSERT_EQ(dev->EndScene(), HOST_GFX_OK);
    ASSERT_EQ(dev->Present(), HOST_GFX_OK);
    ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  };
  auto shown = [&] {
    uint32_t w = 0, h = 0;
    const uint8_t* bgr = HostWinBackBuffer(win, &w, &h);
    return bgr ? PngFromBgr(bgr, w, h, w * 3) : PngImage{};
  };
  auto counts = [&] {
    uint64_t run = 0, kept = 0;
    EXPECT_TRUE(HostGfxGlRepeatCounts(exec.get(), &run, &kept));
    return std::pair{run, kept};
  };
  const Step first{kRed, kGreen, false};
  // Twice: the first frame starts from the fixture's states, not the frame's own.
  draw(first);
  draw(first);
  struct Case {
    const char* what;
    Step frame;
    bool keptWhenRepeated;
    uint32_t right, rightRepeated;   // the right half's colour after the frame, and after it again
  };
  const Case cases[] = {
      {"the same frame", first, true, 0x00FF00, 0x00FF00},
      {"a texture update", {kBlue, kGreen, false}, true, 0x00FF00, 0x00FF00},
      {"one draw different", {kBlue, 0xFF008000, false}, true, 0x008000, 0x008000},
      {"blending onto the last frame", {kBlue, 0xFF000040, true}, false, 0x008040, 0x008080},
  };
  Step last = first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool same = c.frame.texel == last.texel && c.frame.quad == last.quad && !c.frame.blendsOntoTheLast;
    auto before = counts();
    draw(c.frame);
    auto after = counts();
    EXPECT_EQ(after.second - before.second, same ? 1u : 0u);
    EXPECT_EQ(after.first == before.first, same);
    const uint32_t texel = c.frame.texel & 0xFFFFFF;
    EXPECT_EQ(PngCountDifferent(shown(), Painted(8, 8, 0, {{0, 0, 4, 8, texel}, {4, 0, 8, 8, c.right}}), 0), 0u);
    // Once more: kept unless it reads what the last frame left.
    draw(c.frame);
    auto again = counts();
    EXPECT_EQ(again.second - after.second, c.keptWhenRepeated ? 1u : 0u);
    EXPECT_EQ(again.first == after.first, c.keptWhenRepeated);
    EXPECT_EQ(PngCountDifferent(shown(), Painted(8, 8, 0, {{0, 0, 4, 8, texel}, {4, 0, 8, 8, c.rightRepeated}}), 0),
              0u);
    last = c.frame;
  }
  // Moving: each frame differs from the last; once it stops, the first still
  // frame is drawn (and hashed whole), the next kept.
  const Step still{kRed, kGreen, false};
  for (uint32_t quad : {0xFF000010u, 0xFF000020u}) draw({kRed, quad, false});
  auto moved = counts();
  draw(still);
  auto afterMoving = counts();
  EXPECT_EQ(afterMoving.second, moved.second);
  draw(still);
  EXPECT_EQ(counts().second - afterMoving.second, 1u);
  EXPECT_EQ(PngCountDifferent(shown(), Painted(8, 8, 0, {{0, 0, 4, 8, 0xFF0000}, {4, 0, 8, 8, 0x00FF00}}), 0), 0u);
}

// The held calls' list grows while a kept frame's calls are held; a change
// at the frame's end then runs every held draw with its own state and
// textures, wherever the list's growth moved them.
TEST_F(HostGfxGlTest, AChangeAfterManyHeldDrawsRunsEachWithItsTextures) {
  HostGfxTexture* t = MakeTexture(8, 8);
  FillLevel(t, 0, 0, kRed);
  auto draw = [&](uint32_t right) {
    ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, kBlack, 1.0f, 0), HOST_GFX_OK);
    ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
    SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE);
    for (int i = 0; i < 64; ++i) Quad(0, 0, 4, 8, kBlack);
    ASSERT_EQ(dev->SetTexture(0, nullptr), HOST_GFX_OK);
    SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_DIFFUSE);
    Quad(4, 0, 8, 8, right);
    ASSERT_EQ(dev->EndScene(), HOST_GFX_OK);
    ASSERT_EQ(dev->Present(), HOST_GFX_OK);
    ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  };
  // The first frame starts from the fixture's states; the second is hashed
  // whole; the third holds its draws until its last one differs.
  draw(kGreen);
  draw(kGreen);
  draw(kBlue);
  uint32_t w = 0, h = 0;
  const uint8_t* bgr = HostWinBackBuffer(win, &w, &h);
  ASSERT_NE(bgr, nullptr);
  EXPECT_EQ(PngCountDifferent(PngFromBgr(bgr, w, h, w * 3),
                              Painted(8, 8, 0, {{0, 0, 4, 8, 0xFF0000}, {4, 0, 8, 8, 0x0000FF}}), 0),
            0u);
}

}  // namespace
