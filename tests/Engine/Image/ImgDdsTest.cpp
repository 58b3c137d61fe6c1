// DDS files: the header check's refusals and level counts, cube maps, the
// writer's header and round trips, and files written by ImageMagick.
#include "ImgFileTestSupport.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

namespace {

// Tests the DDS reader, decoder and writer on files held in memory. MakeDds turns a DdsSpec into
// the bytes of a file, Read runs the header check on them, and the format, size and level count it
// reports go on to the decoder, whose output is compared with the file's data. The writer is
// tested the other way round: its header fields are read at their offsets, and its files go back
// through Read and the decoder. The last test takes its files from ImageMagick and is skipped
// where that tool is missing.
constexpr uint32_t Code(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// A DDS file built field by field; the defaults make a valid 8 x 8 ARGB 8888 file of one level.
struct DdsSpec {
  // Counted without the 4-byte magic, so the data begins at 4 + headerBytes: at 128 for 124, and
  // at 124 for the 120-byte case.
  uint32_t headerBytes = 124;
  // The cases drop single bits from this value: 0x1003 lacks the width bit (4) and 0x0007 the
  // pixel-format bit (0x1000). 0x21007 adds the bit that makes mipCount valid.
  uint32_t flags = 0x1007;
  uint32_t width = 8, height = 8;
  uint32_t mipCount = 0;
  uint32_t pfSize = 32;
  // 0x40 makes the colour masks valid and 1 the alpha mask. With 0x40 alone the alpha mask below
  // is ignored.
  uint32_t pfFlags = 0x41;
  uint32_t code = 0;
  uint32_t bitCount = 32;
  uint32_t red = 0xFF0000, green = 0xFF00, blue = 0xFF, alpha = 0xFF000000;
  uint32_t caps2 = 0;
  // 8 * 8 * 4, exactly one level, so 255 is already too little.
  size_t dataBytes = 256;
};

std::vector<uint8_t> MakeDds(const DdsSpec& s) {
  // The data goes in at offset 128 whatever headerBytes says, and header fields not set below stay
  // 0.
  std::vector<uint8_t> b(128 + s.dataBytes, 0);
  Put32(&b, 0, Code("DDS "));
  Put32(&b, 4, s.headerBytes);
  Put32(&b, 8, s.flags);
  Put32(&b, 12, s.height);
  Put32(&b, 16, s.width);
  Put32(&b, 28, s.mipCount);
  Put32(&b, 76, s.pfSize);
  Put32(&b, 80, s.pfFlags);
  Put32(&b, 84, s.code);
  Put32(&b, 88, s.bitCount);
  Put32(&b, 92, s.red);
  Put32(&b, 96, s.green);
  Put32(&b, 100, s.blue);
  Put32(&b, 104, s.alpha);
  Put32(&b, 108, 0x1000);
  Put32(&b, 112, s.caps2);
  // i * 13 alone repeats every 256 bytes. Adding i / 251 shifts the pattern as it goes on, so a
  // level copied from the wrong offset shows up.
  for (size_t i = 0; i < s.dataBytes; ++i) b[128 + i] = uint8_t(i * 13 + i / 251);
  return b;
}

struct Header {
  bool ok = false;
  PixelFormat format = PIXEL_NONE;
  ImgSize size{0, 0};
  // 99 is none of the kinds the cases expect (0, 1 and 2), so a kind left unset cannot pass for
  // one.
  uint32_t levels = 0, kind = 99;
};
Header Read(const std::vector<uint8_t>& file) {
  Header h;
  h.ok = ImgDdsRead(file.data(), uint32_t(file.size()), &h.format, &h.size, &h.levels, &h.kind);
  return h;
}

// Sums levels 0 to levels - 1. A 16 x 16 DXT1 image of 5 levels takes 128 + 32 + 8 + 8 + 8 = 184
// bytes, since a level smaller than 4 x 4 still fills a whole block.
uint64_t ChainBytes(PixelFormat f, ImgSize size, uint32_t levels) {
  uint64_t n = 0;
  for (uint32_t k = 0; k < levels; ++k) n += ImgCalcFormatLevelBytes(f, size, k);
  return n;
}

TEST(ImgDdsRead, Headers) {
  // The cube bit and the six face bits. The five-face case leaves out 0x8000 but carries data for
  // six faces, so a short file cannot be what refuses it.
  constexpr uint32_t kCube = 0x200 | 0xFC00;
  const uint32_t dxt1Chain = uint32_t(ChainBytes(PIXEL_DXT1, {16, 16}, 5));
  // The data sizes are chosen to tell rules apart. The 32 x 32 file holds 4096 + 1024 + 256 bytes
  // and then 63 of the 64 its fourth level needs, so 3 levels are whole. The ignored mip count of
  // 4 comes with 400 bytes, though four levels would need just 340. The 120-byte header comes with
  // 252 bytes past offset 128, which make a full level of 256 only when read from offset 124.
  struct Case {
    const char* name;
    DdsSpec spec;
    bool ok;
    PixelFormat format = PIXEL_NONE;
    uint32_t levels = 0, kind = 0;
  } cases[] = {
      {"plain ARGB 8888", {}, true, PIXEL_ARGB8888, 1, 0},
      {"a mip count of 10 with data for 3 levels",
       {.flags = 0x21007, .width = 32, .height = 32, .mipCount = 10, .dataBytes = 4096 + 1024 + 256 + 63},
       true, PIXEL_ARGB8888, 3, 0},
      {"levels capped at the full chain",
       {.flags = 0x21007, .width = 2, .height = 2, .mipCount = 7, .dataBytes = 1000}, true, PIXEL_ARGB8888, 2, 0},
      {"without the mip-count flag the count is ignored", {.mipCount = 4, .dataBytes = 400}, true, PIXEL_ARGB8888, 1, 0},
      {"a 120-byte header", {.headerBytes = 120, .dataBytes = 252}, true, PIXEL_ARGB8888, 1, 0},
      {"volume", {.caps2 = 0x200000}, true, PIXEL_ARGB8888, 1, 1},
      {"DXTN by its code", {.pfFlags = 4, .code = Code("DXTN"), .dataBytes = 64}, true, PIXEL_DXTN, 1, 0},
      {"24-bit masks give RGB 888, not XRGB 8888", {.pfFlags = 0x40, .bitCount = 24, .alpha = 0, .dataBytes = 192},
       true, PIXEL_RGB888, 1, 0},
      {"32-bit masks without alpha give XRGB 8888", {.pfFlags = 0x40, .alpha = 0}, true, PIXEL_XRGB8888, 1, 0},
      {"the alpha mask counts only with an alpha flag", {.pfFlags = 0x40}, true, PIXEL_XRGB8888, 1, 0},
      {"luminance ignores blue and green",
       {.pfFlags = 0x20000, .bitCount = 8, .red = 0xFF, .green = 0x55, .blue = 0x66, .dataBytes = 64}, true,
       PIXEL_L8, 1, 0},
      {"alpha only ignores the colour masks",
       {.pfFlags = 0x2, .bitCount = 8, .red = 0x77, .alpha = 0xFF, .dataBytes = 64}, true, PIXEL_A8, 1, 0},
      {"du/dv", {.pfFlags = 0x80000, .bitCount = 16, .red = 0xFF, .green = 0xFF00, .dataBytes = 128}, true,
       PIXEL_VU88, 1, 0},
      {"a complete cube map reports its stated count",
       {.flags = 0x21007, .width = 16, .height = 16, .mipCount = 5, .pfFlags = 4, .code = Code("DXT1"),
        .caps2 = kCube, .dataBytes = 6 * dxt1Chain},
       true, PIXEL_DXT1, 5, 2},
      {"a cube map with five faces",
       {.pfFlags = 4, .code = Code("DXT1"), .caps2 = 0x200 | 0x7C00, .dataBytes = 6 * 32}, false},
      {"a cube map whose last face is cut",
       {.flags = 0x21007, .width = 16, .height = 16, .mipCount = 5, .pfFlags = 4, .code = Code("DXT1"),
        .caps2 = kCube, .dataBytes = 6 * dxt1Chain - 1},
       false},
      {"a cube map stating more levels than its chain",
       {.flags = 0x21007, .width = 16, .height = 16, .mipCount = 6, .pfFlags = 4, .code = Code("DXT1"),
        .caps2 = kCube, .dataBytes = 6 * dxt1Chain + 600},
       false},
      {"header size 122", {.headerBytes = 122}, false},
      {"a header size past the file", {.headerBytes = 0xFFFFFFF0}, false},
      {"no width flag", {.flags = 0x1003}, false},
      {"no pixel-format flag", {.flags = 0x0007}, false},
      {"mip-count flag with a count of 0", {.flags = 0x21007}, false},
      {"pixel-format size 31", {.pfSize = 31}, false},
      {"code flag without a code", {.pfFlags = 0x4}, false},
      {"a code without its flag", {.pfFlags = 0x40, .code = Code("DXT1")}, false},
      {"an unknown code", {.pfFlags = 4, .code = Code("ATI2")}, false},
      {"du/dv with 32 bits", {.pfFlags = 0x80000, .red = 0xFF, .green = 0xFF00}, false},
      {"masks of no format", {.pfFlags = 0x41, .red = 0xFF}, false},
      {"R 32F has no masks", {.pfFlags = 0x20000, .red = 0, .green = 0, .blue = 0, .alpha = 0}, false},
      {"zero width", {.width = 0}, false},
      {"a side above the limit", {.width = 100000, .height = 1}, false},
      {"not even one level", {.dataBytes = 255}, false},
  };
  for (const Case& c : cases) {
    const Header h = Read(MakeDds(c.spec));
    EXPECT_EQ(h.ok, c.ok) << c.name;
    // Format, levels and kind are compared only for a file that was to be accepted and was, so
    // refused cases can leave them at their defaults.
    if (!c.ok || !h.ok) continue;
    EXPECT_EQ(h.format, c.format) << c.name;
    EXPECT_EQ(h.levels, c.levels) << c.name;
    EXPECT_EQ(h.kind, c.kind) << c.name;
  }
  const std::vector<uint8_t> file = MakeDds({});
  Header h;
  // The buffer holds a whole valid file, but the size passed ends one byte short of magic plus
  // header, and that size has to decide.
  EXPECT_FALSE(ImgDdsRead(file.data(), 127, &h.format, &h.size, &h.levels, &h.kind));
}

TEST(ImgDdsDecode, SurfaceAndCube) {
  // A surface: levels copied in turn, the levels past the count zeroed.
  const std::vector<uint8_t> file =
      MakeDds({.flags = 0x21007, .width = 32, .height = 32, .mipCount = 10, .dataBytes = 4096 + 1024 + 256 + 63});
  const Header h = Read(file);
  ASSERT_TRUE(h.ok);
  // Level count 0 gives a table that reaches past the file's 3 levels; the test needs level 3 to
  // exist.
  ImgLevelTable mem = ImgMemAlloc(h.format, h.size, 0, nullptr);
  // Level 3 is 4 x 4 texels of 4 bytes. Filling it first shows that the zero checked below comes
  // from the decoder and not from the allocation.
  memset(mem[3], 0x5A, 64);
  ImgDdsDecodeSurface(file.data(), uint32_t(file.size()), h.format, h.size, h.levels, mem, nullptr);
  EXPECT_EQ(0, memcmp(mem[0], &file[128], 4096));
  EXPECT_EQ(0, memcmp(mem[2], &file[128 + 4096 + 1024], 256));
  // The 63 bytes left over in the file hold 0xF2 at this place (the low byte of 5393 * 13 + 21),
  // so copying the incomplete level would be noticed.
  EXPECT_EQ(static_cast<uint8_t*>(mem[3])[17], 0);
  MemFree(mem);

  // A cube: six faces, each with its whole chain, in order.
  const ImgSize size{16, 16};
  const uint64_t chain = ChainBytes(PIXEL_DXT1, size, 5);
  const std::vector<uint8_t> cubeFile =
      MakeDds({.flags = 0x21007, .width = 16, .height = 16, .mipCount = 5, .pfFlags = 4, .code = Code("DXT1"),
               .caps2 = 0xFE00, .dataBytes = size_t(6 * chain)});
  const Header ch = Read(cubeFile);
  ASSERT_TRUE(ch.ok);
  ImgLevelTable* cube = ImgMemAllocCube(PIXEL_DXT1, size, 0);
  ImgDdsDecode(cubeFile.data(), uint32_t(cubeFile.size()), ch.format, ch.size, ch.levels, cube);
  for (uint32_t face = 0; face < 6; ++face) {
    // The faces follow one another without gaps: face 1 starts at 128 + 184 = 312, and its level 1
    // at 312 + 128 = 440.
    uint64_t at = 128 + face * chain;
    for (uint32_t k = 0; k < 5; ++k) {
      const uint64_t n = ImgCalcFormatLevelBytes(PIXEL_DXT1, size, k);
      EXPECT_EQ(0, memcmp(cube[face][k], &cubeFile[at], n)) << face << " " << k;
      at += n;
    }
  }
  MemFree(cube);
}

TEST(ImgDdsDecode, ChecksItsArguments) {
  XqInstallThrowingAssertHook();
  const std::vector<uint8_t> file = MakeDds({});
  uint32_t* palette = nullptr;
  // Allocated just to get a palette pointer to pass with a format that takes none.
  ImgLevelTable mem = ImgMemAlloc(PIXEL_P8, {8, 8}, 0, &palette);
  ImgLevelTable argb = ImgMemAlloc(PIXEL_ARGB8888, {8, 8}, 0, nullptr);
  EXPECT_XQ_ASSERT(ImgDdsDecodeSurface(file.data(), uint32_t(file.size()), PIXEL_ARGB8888, {8, 8}, 1, argb, palette),
                   "ImgDds");
  // Two levels are asked of a file that holds one.
  EXPECT_XQ_ASSERT(ImgDdsDecodeSurface(file.data(), uint32_t(file.size()), PIXEL_ARGB8888, {8, 8}, 2, argb, nullptr),
                   "ImgDds");
  // XRGB 8888 has the same texel size as the file's ARGB 8888, so the byte counts agree and only
  // the format differs.
  EXPECT_XQ_ASSERT(ImgDdsDecodeSurface(file.data(), uint32_t(file.size()), PIXEL_XRGB8888, {8, 8}, 1, argb, nullptr),
                   "ImgDds");
  ImgLevelTable* cube = ImgMemAllocCube(PIXEL_ARGB8888, {8, 8}, 0);
  // The file is a plain surface without the cube bits, which the cube decoder has to refuse.
  EXPECT_XQ_ASSERT(ImgDdsDecode(file.data(), uint32_t(file.size()), PIXEL_ARGB8888, {8, 8}, 1, cube), "ImgDds");
  MemFree(cube);
  MemFree(argb);
  MemFree(mem);
}

TEST(ImgDdsWrite, Header) {
  const ImgSize size{256, 256};
  // 9 levels are the full chain of 256 x 256, down to 1 x 1.
  ImgLevelTable mem = ImgMemAlloc(PIXEL_DXT5, size, 9, nullptr);
  Array<uint8_t> out;
  ASSERT_EQ(ImgDds(mem, nullptr, PIXEL_DXT5, size, 9, &out), 1u);
  EXPECT_EQ(out.Count(), 128 + ChainBytes(PIXEL_DXT5, size, 9));
  EXPECT_EQ(Get32(out, 4), 124u);
  // 0x1007 plus the mip-count flag 0x20000 and the linear-size flag 0x80000.
  EXPECT_EQ(Get32(out, 8), 0xA1007u);
  EXPECT_EQ(Get32(out, 20), 65536u);  // linear size: level 0's bytes
  EXPECT_EQ(Get32(out, 28), 9u);
  EXPECT_EQ(Get32(out, 80), 4u);
  EXPECT_EQ(Get32(out, 84), Code("DXT5"));
  EXPECT_EQ(Get32(out, 88), 0u);
  // The texture bit 0x1000 with 0x400000 and 8 added for a file of several levels; the one-level
  // file below has 0x1000 alone.
  EXPECT_EQ(Get32(out, 108), 0x401008u);
  MemFree(mem);

  // One level of RGB 888: the pitch, no mip count, caps of a plain texture.
  ImgLevelTable rgb = ImgMemAlloc(PIXEL_RGB888, {5, 3}, 1, nullptr);
  // The same array is used again, and the fixed offsets below hold only if the writer starts it
  // afresh instead of appending.
  ASSERT_EQ(ImgDds(rgb, nullptr, PIXEL_RGB888, {5, 3}, 1, &out), 1u);
  EXPECT_EQ(Get32(out, 8), 0x100Fu);
  // 5 texels of 3 bytes. Rows are not padded to a multiple of 4, which would give 16.
  EXPECT_EQ(Get32(out, 20), 15u);
  EXPECT_EQ(Get32(out, 28), 0u);
  EXPECT_EQ(Get32(out, 80), 0x40u);
  EXPECT_EQ(Get32(out, 88), 24u);
  EXPECT_EQ(Get32(out, 108), 0x1000u);
  MemFree(rgb);
}

TEST(ImgDdsWrite, EveryWrittenFormatReadsBack) {
  const ImgSize size{8, 4};
  // Each enum value below the count is tried, so a new format must either make the round trip or
  // join the exceptions below.
  for (uint32_t f = 0; f < PIXEL_FORMAT_COUNT; ++f) {
    const auto format = PixelFormat(f);
    ImgLevelTable mem = ImgMemAlloc(format, size, 3, nullptr);
    uint32_t seed = f;
    for (uint32_t k = 0; k < 3; ++k) {
      auto* p = static_cast<uint8_t*>(mem[k]);
      for (uint64_t i = 0; i < ImgCalcFormatLevelBytes(format, size, k); ++i) {
        seed = seed * 1103515245 + 12345;
        // The low bits of such a generator repeat after few steps, so the byte is taken from bits
        // 16 to 23.
        p[i] = uint8_t(seed >> 16);
      }
    }
    Array<uint8_t> out;
    const uint32_t written = ImgDds(mem, nullptr, format, size, 3, &out);
    // For these two formats the writer has to report 0 files.
    if (format == PIXEL_P8 || format == PIXEL_R32F) {
      EXPECT_EQ(written, 0u) << f;
      MemFree(mem);
      continue;
    }
    ASSERT_EQ(written, 1u) << f;
    const std::vector<uint8_t> file(out.begin(), out.end());
    const Header h = Read(file);
    ASSERT_TRUE(h.ok) << f;
    EXPECT_EQ(h.format, format) << f;
    // The full chain of 8 x 4 has 4 levels, so a result of 3 shows that the stated count is kept.
    EXPECT_EQ(h.levels, 3u) << f;
    ImgLevelTable back = ImgMemAlloc(format, size, 0, nullptr);
    ImgDdsDecodeSurface(file.data(), uint32_t(file.size()), h.format, h.size, h.levels, back, nullptr);
    for (uint32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(0, memcmp(back[k], mem[k], ImgCalcFormatLevelBytes(format, size, k))) << f << " level " << k;
    }
    MemFree(back);
    MemFree(mem);
  }
  ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, size, 0, nullptr);
  Array<uint8_t> out;
  EXPECT_EQ(ImgDds(mem, nullptr, PIXEL_ARGB8888, size, 5, &out), 0u);  // beyond the full chain
  MemFree(mem);
}

TEST(ImgDdsOutside, ReadsImageMagickFiles) {
  if (!ToolsPresent({"convert"})) GTEST_SKIP() << "ImageMagick missing";
  // Alpha rises from 0 at the left edge to 69/70 at the right, so the image needs a real alpha
  // channel. Without it the uncompressed file is expected as RGB 888.
  const char* kAlphaRamp = "convert rose: -alpha set -channel A -fx 'i/w' +channel ";
  struct Case {
    std::string command;
    PixelFormat format;
  } cases[] = {
      {"convert rose: -define dds:compression=dxt1 DXT1:-", PIXEL_DXT1},
      {std::string(kAlphaRamp) + "DXT5:-", PIXEL_DXT5},
      {"convert rose: -define dds:compression=none DDS:-", PIXEL_RGB888},
      {std::string(kAlphaRamp) + "-define dds:compression=none DDS:-", PIXEL_ARGB8888},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(RunTool(c.command, {}, &file)) << c.command;
    const Header h = Read(file);
    ASSERT_TRUE(h.ok) << c.command;
    EXPECT_EQ(h.format, c.format) << c.command;
    // Neither 70 nor 46 is a multiple of 4, so the DXT files also cover blocks cut off by the
    // right and lower edges.
    EXPECT_EQ(h.size.width, 70u);
    EXPECT_EQ(h.size.height, 46u);
    ImgLevelTable mem = ImgMemAlloc(h.format, h.size, 0, nullptr);
    ImgDdsDecodeSurface(file.data(), uint32_t(file.size()), h.format, h.size, h.levels, mem, nullptr);
    const std::vector<uint32_t> want = MagickArgb(file, "dds", h.size);
    ASSERT_FALSE(want.empty()) << c.command;
    // The reference is made from the same file bytes, and a difference of 1 is left for rounding
    // in the interpolated colours.
    EXPECT_LE(MaxChannelDiff(ToArgb(h.format, h.size, mem[0], nullptr), want, true, true), 1u) << c.command;
    MemFree(mem);
  }
}

}  // namespace
