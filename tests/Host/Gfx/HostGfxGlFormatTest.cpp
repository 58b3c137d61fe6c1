// Texture formats on the OpenGL executor: every device format drawn with
// point filtering and compared with a reference decoding of its texels;
// mip chains, the level of detail and cube faces.
#include "Engine/Image/ImgApi.h"
#include "HostGfxGlFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// ARGB of texel (x, y) of an image in the format, decoded here.
using Decode = uint32_t (*)(const uint8_t* bits, uint32_t pitch, uint32_t x, uint32_t y);

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint32_t Expand(uint32_t v, uint32_t bits) {
  uint32_t max = (1u << bits) - 1;
  return (v * 255 + max / 2) / max;
}
uint16_t Word16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Word32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

template <uint32_t kAlphaKind>
uint32_t DecodeDxt(const uint8_t* bits, uint32_t pitch, uint32_t x, uint32_t y) {
  uint32_t bytes = kAlphaKind == IMG_DXT_ALPHA_1BIT ? 8 : 16;
  uint32_t block[4] = {};
  std::memcpy(block, bits + size_t(y / 4) * pitch + size_t(x / 4) * bytes, bytes);
  uint32_t texels[16];
  // Premultiplied layouts are sampled as stored, like their plain twins.
  ImgDxtDecodeBlock(texels, block, kAlphaKind, IMG_DXT_AS_IS);
  uint32_t texel = texels[(y % 4) * 4 + x % 4];
  // The platform samples DXT1's transparent texels as transparent black.
  return kAlphaKind == IMG_DXT_ALPHA_1BIT && texel >> 24 == 0 ? 0 : texel;
}

int8_t Signed(uint8_t v) { return int8_t(v); }
uint32_t Snorm(uint8_t v) { return uint32_t(std::lround(std::clamp(Signed(v) / 127.0, 0.0, 1.0) * 255.0)); }

struct FormatCase {
  const char* name;
  uint32_t format;
  Decode decode;
};

const FormatCase kFormats[] = {
    {"A8R8G8B8", HOST_GFX_FMT_A8R8G8B8,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) { return Word32(b + y * p + x * 4); }},
    {"X8R8G8B8", HOST_GFX_FMT_X8R8G8B8,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) { return Word32(b + y * p + x * 4) | 0xFF000000u; }},
    {"A8B8G8R8", HOST_GFX_FMT_A8B8G8R8,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       const uint8_t* t = b + y * p + x * 4;
       return Argb(t[3], t[0], t[1], t[2]);
     }},
    {"R8G8B8", HOST_GFX_FMT_R8G8B8,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       const uint8_t* t = b + y * p + x * 3;
       return Argb(255, t[2], t[1], t[0]);
     }},
    {"R5G6B5", HOST_GFX_FMT_R5G6B5,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       uint32_t v = Word16(b + y * p + x * 2);
       return Argb(255, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
     }},
    {"X1R5G5B5", HOST_GFX_FMT_X1R5G5B5,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       uint32_t v = Word16(b + y * p + x * 2);
       return Argb(255, Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
     }},
    {"A1R5G5B5", HOST_GFX_FMT_A1R5G5B5,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       uint32_t v = Word16(b + y * p + x * 2);
       return Argb(v >> 15 ? 255 : 0, Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
     }},
    {"A4R4G4B4", HOST_GFX_FMT_A4R4G4B4,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       uint32_t v = Word16(b + y * p + x * 2);
       return Argb((v >> 12) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
     }},
    {"X4R4G4B4", HOST_GFX_FMT_X4R4G4B4,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       uint32_t v = Word16(b + y * p + x * 2);
       return Argb(255, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
     }},
    {"A8", HOST_GFX_FMT_A8,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) { return Argb(b[y * p + x], 0, 0, 0); }},
    {"L8", HOST_GFX_FMT_L8,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       uint32_t l = b[y * p + x];
       return Argb(255, l, l, l);
     }},
    {"A8L8", HOST_GFX_FMT_A8L8,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       const uint8_t* t = b + y * p + x * 2;
       return Argb(t[1], t[0], t[0], t[0]);
     }},
    {"A4L4", HOST_GFX_FMT_A4L4,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       uint32_t v = b[y * p + x], l = (v & 15) * 17;
       return Argb((v >> 4) * 17, l, l, l);
     }},
    // Signed pairs: U in the low byte; negative values reach the target as 0.
    {"V8U8", HOST_GFX_FMT_V8U8,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       const uint8_t* t = b + y * p + x * 2;
       return Argb(255, Snorm(t[0]), Snorm(t[1]), 255);
     }},
    {"R32F", HOST_GFX_FMT_R32F,
     [](const uint8_t* b, uint32_t p, uint32_t x, uint32_t y) {
       float f;
       std::memcpy(&f, b + y * p + x * 4, 4);
       return Argb(255, uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)), 255, 255);
     }},
    {"DXT1", HOST_GFX_FMT_DXT1, DecodeDxt<IMG_DXT_ALPHA_1BIT>},
    {"DXT2", HOST_GFX_FMT_DXT2, DecodeDxt<IMG_DXT_ALPHA_EXPLICIT>},
    {"DXT3", HOST_GFX_FMT_DXT3, DecodeDxt<IMG_DXT_ALPHA_EXPLICIT>},
    {"DXT4", HOST_GFX_FMT_DXT4, DecodeDxt<IMG_DXT_ALPHA_INTERPOLATED>},
    {"DXT5", HOST_GFX_FMT_DXT5, DecodeDxt<IMG_DXT_ALPHA_INTERPOLATED>},
};

class HostGfxGlFormatTest : public HostGfxGlTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(HostGfxGlFormatTest, TexelsDrawAsTheFormatDecodes) {
  const FormatCase& c = GetParam();
  // An 8 x 4 texture (two blocks across for the compressed formats) drawn
  // texel for pixel into a target that keeps alpha.
  constexpr uint32_t W = 8, H = 4;
  HostGfxTexture* t = MakeTexture(W, H, 1, c.format);
  HostGfxLockedRect lr{};
  ASSERT_EQ(dev->LockTexture(t, 0, 0, &lr, nullptr, 0), HOST_GFX_OK);
  uint32_t pitch = uint32_t(lr.pitch);
  bool block = c.format > 0xFFFF;   // the four-character codes
  std::vector<uint8_t> bits(size_t(pitch) * (block ? H / 4 : H));
  uint32_t seed = 0x9E3779B9u ^ c.format;
  for (uint8_t& b : bits) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 24);
  }
  if (c.format == HOST_GFX_FMT_R32F)
    for (size_t i = 0; i < bits.size() / 4; ++i) {
      float f = float(i % 17) / 16.0f;
      std::memcpy(&bits[i * 4], &f, 4);
    }
  // The image library's block decoder applies DXT1's three-colour rule to
  // the colour parts of the alpha formats too, where the platform always
  // reads four colours: the test's blocks keep the first end point larger,
  // where both readings agree.
  if (block && c.format != HOST_GFX_FMT_DXT1)
    for (size_t at = 8; at < bits.size(); at += 16)
      if (Word16(&bits[at]) <= Word16(&bits[at + 2])) {
        std::swap(bits[at], bits[at + 2]);
        std::swap(bits[at + 1], bits[at + 3]);
        if (Word16(&bits[at]) == Word16(&bits[at + 2])) bits[at] ^= 1;
        if (Word16(&bits[at]) < Word16(&bits[at + 2])) std::swap(bits[at], bits[at + 2]);
      }
  std::memcpy(lr.bits, bits.data(), bits.size());
  ASSERT_EQ(dev->UnlockTexture(t, 0, 0), HOST_GFX_OK);

  HostGfxSurface* target = nullptr;
  ASSERT_EQ(dev->CreateRenderTarget(W, H, HOST_GFX_FMT_A8R8G8B8, 0, 0, 0, &target), HOST_GFX_OK);
  Own(target);
  ASSERT_EQ(dev->SetRenderTarget(0, target), HOST_GFX_OK);
  ASSERT_EQ(dev->SetDepthSurface(nullptr), HOST_GFX_OK);
  ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
  SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, 0x12345678, 1.0f, 0), HOST_GFX_OK);
  Quad(-0.5f, -0.5f, W - 0.5f, H - 0.5f, 0);

  uint32_t w = 0, h = 0;
  std::vector<uint8_t> got = ReadBgra(target, &w, &h);
  ASSERT_EQ(w, W);
  uint32_t wrong = 0;
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      uint32_t want = c.decode(bits.data(), pitch, x, y);
      uint32_t have = Word32(&got[(y * W + x) * 4]);
      bool near = true;
      for (uint32_t shift = 0; shift < 32; shift += 8)
        near &= std::abs(int32_t((want >> shift) & 0xFF) - int32_t((have >> shift) & 0xFF)) <= 2;
      if (!near && wrong++ < 4)
        ADD_FAILURE() << c.name << " texel " << x << "," << y << std::hex << ": want " << want << " got " << have;
    }
  EXPECT_EQ(wrong, 0u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Formats, HostGfxGlFormatTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// A 16 x 4 chain down to 1 x 1, each level one colour.
constexpr uint32_t kLevelColors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF};

TEST_F(HostGfxGlTest, ANonSquareMipChainReachesOneByOneAndTheLevelOfDetailIsTheBase) {
  Stop();
  Start(16, 8);
  HostGfxTexture* t = MakeTexture(16, 4, 0);
  ASSERT_EQ(dev->TextureLevelCount(t), 5u);
  for (uint32_t level = 0; level < 5; ++level) FillLevel(t, 0, level, kLevelColors[level]);
  ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
  SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE);
  ASSERT_EQ(dev->SetSamplerState(0, HOST_GFX_SAMP_MIPFILTER, HOST_GFX_FILTER_POINT), HOST_GFX_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, 0xFF000000, 1.0f, 0), HOST_GFX_OK);
  // Level l drawn at its own size samples level l: level 0 on top, the
  // others in a row below.
  Quad(0, 0, 16, 4, 0);
  float x = 0;
  for (uint32_t level = 1; level < 5; ++level) {
    float w = float(16u >> level), h = float(std::max(1u, 4u >> level));
    Quad(x, 4, x + w, 4 + h, 0);
    x += w;
  }
  auto picture = [](uint32_t top) {
    auto rgb = [](uint32_t argb) { return argb & 0xFFFFFF; };
    return Painted(16, 8, 0, {{0, 0, 16, 4, rgb(top)}, {0, 4, 8, 6, rgb(kLevelColors[1])},
                              {8, 4, 12, 5, rgb(kLevelColors[2])}, {12, 4, 14, 5, rgb(kLevelColors[3])},
                              {14, 4, 15, 5, rgb(kLevelColors[4])}});
  };
  PngImage got = Frame();
  EXPECT_EQ(PngCountDifferent(got, picture(kLevelColors[0]), 0), 0u);
  ExpectGolden("MipChain", got);

  // The level of detail drops the top levels; so does the sampler's largest level.
  EXPECT_EQ(dev->SetTextureLod(t, 2), 0u);
  Quad(0, 0, 16, 4, 0);
  EXPECT_EQ(PngCountDifferent(Frame(), picture(kLevelColors[2]), 0), 0u);
  ASSERT_EQ(dev->SetSamplerState(0, HOST_GFX_SAMP_MAXMIPLEVEL, 3), HOST_GFX_OK);
  Quad(0, 0, 16, 4, 0);
  EXPECT_EQ(PngCountDifferent(Frame(), picture(kLevelColors[3]), 0), 0u);
  // Back to the whole chain.
  ASSERT_EQ(dev->SetSamplerState(0, HOST_GFX_SAMP_MAXMIPLEVEL, 0), HOST_GFX_OK);
  EXPECT_EQ(dev->SetTextureLod(t, 0), 2u);
  Quad(0, 0, 16, 4, 0);
  EXPECT_EQ(PngCountDifferent(Frame(), picture(kLevelColors[0]), 0), 0u);
}

// A block of one colour (565) at full alpha in the interpolated-alpha layout.
std::vector<uint8_t> SolidDxt5Block(uint16_t rgb565) {
  return {255, 0, 0, 0, 0, 0, 0, 0, uint8_t(rgb565), uint8_t(rgb565 >> 8), uint8_t(rgb565), uint8_t(rgb565 >> 8),
          0, 0, 0, 0};
}

// A compressed texture's levels below a block's size and a part written
// through a lock after its first draw sample as written (a renderer that
// takes the blocks decoded gets them decoded again, in part).
TEST_F(HostGfxGlTest, ACompressedTexturesSmallLevelsAndUpdatedPartsDrawAsWritten) {
  Stop();
  Start(8, 8);
  constexpr uint16_t kColours[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};   // red, green, blue, yellow
  HostGfxTexture* t = MakeTexture(8, 4, 4, HOST_GFX_FMT_DXT5);
  ASSERT_EQ(dev->TextureLevelCount(t), 4u);
  const auto write = [&](uint32_t level, const HostGfxRect* rect, uint32_t blocks, uint16_t colour) {
    HostGfxLockedRect lr{};
    ASSERT_EQ(dev->LockTexture(t, 0, level, &lr, rect, 0), HOST_GFX_OK);
    for (uint32_t b = 0; b < blocks; ++b) std::memcpy(static_cast<uint8_t*>(lr.bits) + b * 16, SolidDxt5Block(colour).data(), 16);
    ASSERT_EQ(dev->UnlockTexture(t, 0, level), HOST_GFX_OK);
  };
  for (uint32_t level = 0; level < 4; ++level) write(level, nullptr, level ? 1 : 2, kColours[level]);
  ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
  SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE);
  ASSERT_EQ(dev->SetSamplerState(0, HOST_GFX_SAMP_MIPFILTER, HOST_GFX_FILTER_POINT), HOST_GFX_OK);
  const auto draw = [&] {
    EXPECT_EQ(dev->Clear(0, nullptr, HOST_GFX_CLEAR_TARGET, 0xFF000000, 1.0f, 0), HOST_GFX_OK);
    Quad(0, 0, 8, 4, 0);     // level 0
    Quad(0, 4, 4, 6, 0);     // level 1, 4 x 2
    Quad(4, 4, 6, 5, 0);     // level 2, 2 x 1
    Quad(6, 4, 7, 5, 0);     // level 3, 1 x 1
    return Frame();
  };
  const auto picture = [](uint32_t right) {
    return Painted(8, 8, 0, {{0, 0, 4, 4, 0xFF0000}, {4, 0, 8, 4, right}, {0, 4, 4, 6, 0x00FF00},
                             {4, 4, 6, 5, 0x0000FF}, {6, 4, 7, 5, 0xFFFF00}});
  };
  EXPECT_EQ(PngCountDifferent(draw(), picture(0xFF0000), 0), 0u);
  // The right block of level 0 written again after the draw.
  const HostGfxRect right{4, 0, 8, 4};
  write(0, &right, 1, 0xFFFF);
  EXPECT_EQ(PngCountDifferent(draw(), picture(0xFFFFFF), 0), 0u);
}

TEST_F(HostGfxGlTest, CubeFacesAreSampledInThePlatformsOrder) {
  const uint32_t faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  HostGfxTexture* t = MakeTexture(4, 4, 1, HOST_GFX_FMT_X8R8G8B8, true);
  for (uint32_t f = 0; f < 6; ++f) FillLevel(t, f, 0, faces[f]);
  ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
  SetStage(HOST_GFX_TOP_SELECTARG1, HOST_GFX_TA_TEXTURE);
  const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (uint32_t f = 0; f < 6; ++f) {
    const float* d = directions[f];
    float x = float(f);
    HostGfxTlVertex v[4] = {{x, 0, 0.5f, 1, 0, d[0], d[1], d[2]},
                            {x + 1, 0, 0.5f, 1, 0, d[0], d[1], d[2]},
                            {x, 1, 0.5f, 1, 0, d[0], d[1], d[2]},
                            {x + 1, 1, 0.5f, 1, 0, d[0], d[1], d[2]}};
    ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_STRIP, 2, v, sizeof(HostGfxTlVertex)), HOST_GFX_OK);
  }
  PngImage got = Frame();
  for (uint32_t f = 0; f < 6; ++f) {
    const uint8_t* p = &got.rgb[f * 3];
    EXPECT_EQ(uint32_t(p[0] << 16 | p[1] << 8 | p[2]), faces[f] & 0xFFFFFF) << "face " << f;
  }
}

}  // namespace
