// Image flips: pixel formats, block formats without decoding, and the levels
// that go through ARGB 8888.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks in-place flips against several independent references: the original bytes after two
// flips, texels tracked through compressed blocks, a flipped decoded picture, and small results
// worked out by hand. RandomImage supplies the level data, and Bytes copies it before a flip
// overwrites it. For block formats, PaddedTexels and EndPoints split a level into what must move
// inside a block and what must stay with it, guided by the kBlockCodes table. Levels that have to
// be re-encoded are left out of the exact comparisons and get a test of their own with colours
// that survive encoding.
struct MemFreeDeleter {
  void operator()(void* p) const { MemFree(p); }
};
using Mem = std::unique_ptr<void*, MemFreeDeleter>;

// Halves by shifting and stops at 1, so 12 x 12 goes 6 x 6, 3 x 3, 1 x 1 and 16 x 2 goes 8 x 1, 4
// x 1.
ImgSize Level(ImgSize s, uint32_t i) { return {std::max(1u, s.width >> i), std::max(1u, s.height >> i)}; }

// Random bytes are valid input for block formats as well, and reach index patterns and end point
// orders that an encoder might not produce. The returned pointer owns the level table and releases
// it with MemFree.
Mem RandomImage(PixelFormat f, ImgSize size, uint32_t levels, std::mt19937& rng) {
  Mem mem(ImgMemAlloc(f, size, levels, nullptr));
  for (uint32_t i = 0; i < levels; ++i) {
    uint8_t* p = static_cast<uint8_t*>(mem.get()[i]);
    for (uint64_t k = 0; k < ImgCalcFormatLevelBytes(f, size, i); ++k) p[k] = uint8_t(rng());
  }
  return mem;
}

// Returns a copy, because ImgFlip changes the level memory itself.
std::vector<uint8_t> Bytes(void** mem, PixelFormat f, ImgSize size, uint32_t i) {
  const uint8_t* p = static_cast<const uint8_t*>(mem[i]);
  return std::vector<uint8_t>(p, p + ImgCalcFormatLevelBytes(f, size, i));
}

bool IsBlock(PixelFormat f) { return ImgPixelFormatInfo(f) & IMG_FMT_BLOCK; }

// Left-right and top-bottom flags. The pair with both clear is left to EdgeCases.
const bool kPairs[3][2] = {{true, false}, {false, true}, {true, true}};

TEST(ImgFlip, TwiceIsTheIdentity) {
  std::mt19937 rng(106);
  const ImgSize pixelSizes[] = {{5, 3}, {4, 6}, {7, 1}, {1, 1}};
  // Sizes whose every level is whole blocks or at most one block for every flag pair.
  const ImgSize blockSizes[] = {{16, 8}, {8, 16}, {4, 4}, {3, 3}, {2, 1}};
  for (uint32_t f = 0; f < PIXEL_FORMAT_COUNT; ++f) {
    const PixelFormat format = PixelFormat(f);
    // Flipping DXTN raises an assertion, which EdgeCases expects.
    if (format == PIXEL_DXTN) continue;
    // Block formats get their own sizes because a level that passes through ARGB 8888 is encoded
    // anew, and two such flips need not restore its bytes.
    for (const ImgSize size : IsBlock(format) ? std::vector<ImgSize>(std::begin(blockSizes), std::end(blockSizes))
                                              : std::vector<ImgSize>(std::begin(pixelSizes), std::end(pixelSizes))) {
      const uint32_t levels = ImgCalcLevelCount(size);
      Mem mem = RandomImage(format, size, levels, rng);
      std::vector<std::vector<uint8_t>> before;
      for (uint32_t i = 0; i < levels; ++i) before.push_back(Bytes(mem.get(), format, size, i));
      // The pairs share one image. Each double flip must restore it, or the following pairs start
      // from changed bytes and fail as well.
      for (const auto& pair : kPairs) {
        ImgFlip(mem.get(), format, size, levels, pair[0], pair[1]);
        ImgFlip(mem.get(), format, size, levels, pair[0], pair[1]);
        for (uint32_t i = 0; i < levels; ++i) {
          EXPECT_EQ(Bytes(mem.get(), format, size, i), before[i])
              << "format " << f << " " << size.width << "x" << size.height << " level " << i << " flags "
              << pair[0] << pair[1];
        }
      }
    }
  }
}

// The raw texel values of every block of a level on its padded grid of
// whole blocks: colour indices, alpha nibbles and interpolated indices all
// show through, whatever the level's size.
struct BlockCode {
  PixelFormat format;
  // The first two are handed to ImgDxtDecodeBlock as they are; bytes is the size of one block and
  // so the step from block to block.
  uint32_t alphaKind, treatment, bytes;
};
const BlockCode kBlockCodes[] = {
    {PIXEL_DXT1, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS, 8},          {PIXEL_DXT2, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_AS_IS, 16},
    {PIXEL_DXT3, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_AS_IS, 16},     {PIXEL_DXT4, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS, 16},
    {PIXEL_DXT5, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS, 16}, {PIXEL_DXTA, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_ALPHA_ONLY, 8},
    {PIXEL_DXTL, IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_AS_IS, 16},
};

std::vector<uint32_t> PaddedTexels(const BlockCode& c, const void* level, ImgSize size) {
  // Rounds up to whole blocks: a 6 x 3 level has 2 across and 1 down, which gives a grid of 8 x 4
  // texels.
  const uint32_t across = (size.width + 3) / 4, down = (size.height + 3) / 4;
  std::vector<uint32_t> grid(across * 4 * down * 4);
  for (uint32_t by = 0; by < down; ++by) {
    for (uint32_t bx = 0; bx < across; ++bx) {
      uint32_t block[4], t[16];
      // Copied into words first, since the level may come from a byte vector.
      std::memcpy(block, static_cast<const uint8_t*>(level) + (by * across + bx) * c.bytes, c.bytes);
      ImgDxtDecodeBlock(t, block, c.alphaKind, c.treatment);
      for (int j = 0; j < 4; ++j) {
        // The grid is stored by rows, not by blocks. With across = 2, texel i = 3, j = 2 of block
        // bx = 1, by = 1 lands at 6 * 8 + 7 = 55.
        for (int i = 0; i < 4; ++i) grid[(by * 4 + j) * across * 4 + bx * 4 + i] = t[j * 4 + i];
      }
    }
  }
  return grid;
}

// End points of each block, which a flip moves but never changes.
std::vector<uint8_t> EndPoints(const BlockCode& c, const uint8_t* block) {
  // Two 16-bit colours; the other four bytes are the indices, which do move.
  if (c.format == PIXEL_DXT1) return {block, block + 4};
  // An alpha block starts with its two end point bytes, followed by the indices.
  if (c.format == PIXEL_DXTA) return {block, block + 2};
  // In 16-byte blocks the colour half follows the alpha half, so its end points are bytes 8 to 11.
  std::vector<uint8_t> e(block + 8, block + 12);
  // DXT2 and DXT3 store an alpha nibble for each texel in the first half and have no alpha end
  // points. The other formats add bytes 0 and 1.
  if (c.format != PIXEL_DXT2 && c.format != PIXEL_DXT3) e.insert(e.end(), block, block + 2);
  return e;
}

// The stage each level goes through, per level: 1 whole blocks, 2 one block
// mirrored within the level's size, 3 through ARGB 8888 (not checked here).
// The texels on the padded grid must move exactly so; end points stay with
// their blocks.
TEST(ImgFlip, BlockStagesMoveTexelFieldsExactly) {
  struct Case {
    PixelFormat format;
    ImgSize size;
    bool leftRight, topBottom;
    // One digit for each level, starting at level 0. The stage depends on the flipped sides: DXTA
    // at 16 x 2 flipped left to right is stage 1, as 16 is a multiple of 4 and the height does not
    // matter.
    const char* stages;
  } cases[] = {
      {PIXEL_DXT5, {16, 16}, false, true, "11122"},
      {PIXEL_DXT3, {8, 16}, true, false, "11222"},
      {PIXEL_DXT1, {12, 12}, true, false, "1"},
      {PIXEL_DXT1, {16, 8}, true, true, "11222"},
      {PIXEL_DXT2, {8, 4}, true, true, "122"},
      {PIXEL_DXT4, {4, 8}, false, true, "112"},  // 2 x 4 is whole blocks top to bottom
      {PIXEL_DXTA, {16, 2}, true, false, "11122"},
      {PIXEL_DXTL, {3, 2}, true, true, "22"},
      {PIXEL_DXTA, {8, 8}, true, true, "1122"},
      // A level of one block after one through ARGB 8888 is still mirrored exactly.
      {PIXEL_DXT1, {12, 12}, true, false, "1322"},
      {PIXEL_DXT5, {20, 20}, false, true, "13322"},
  };
  std::mt19937 rng(7106);
  for (const Case& c : cases) {
    const BlockCode* code = nullptr;
    for (const BlockCode& b : kBlockCodes) {
      if (b.format == c.format) code = &b;
    }
    ASSERT_NE(code, nullptr);
    // The string also sets how many levels are made and flipped, so "1" tests a 12 x 12 level
    // alone.
    const uint32_t levels = uint32_t(std::strlen(c.stages));
    Mem mem = RandomImage(c.format, c.size, levels, rng);
    std::vector<std::vector<uint8_t>> before;
    for (uint32_t i = 0; i < levels; ++i) before.push_back(Bytes(mem.get(), c.format, c.size, i));
    ImgFlip(mem.get(), c.format, c.size, levels, c.leftRight, c.topBottom);
    for (uint32_t i = 0; i < levels; ++i) {
      // Re-encoded texels need not match exactly; OtherLevelsGoThroughArgb covers this path.
      if (c.stages[i] == '3') continue;
      SCOPED_TRACE("format " + std::to_string(c.format) + ", " + std::to_string(c.size.width) + "x" +
                   std::to_string(c.size.height) + ", level " + std::to_string(i));
      const ImgSize s = Level(c.size, i);
      const uint32_t across = (s.width + 3) / 4, down = (s.height + 3) / 4, gw = across * 4, gh = down * 4;
      const auto old = PaddedTexels(*code, before[i].data(), s);
      const auto now = PaddedTexels(*code, mem.get()[i], s);
      const bool whole = c.stages[i] == '1';
      // Stage 1 mirrors the whole padded grid, stage 2 only the texels inside the level.
      const uint32_t w = whole ? gw : s.width, h = whole ? gh : s.height;
      for (uint32_t y = 0; y < gh; ++y) {
        for (uint32_t x = 0; x < gw; ++x) {
          uint32_t fx = x, fy = y;
          // For 3 x 2 flipped both ways, texel (0, 0) moves to (2, 1), while the padding texel (3,
          // 0) must stay where it is.
          if (x < w && y < h) {
            if (c.leftRight) fx = w - 1 - x;
            if (c.topBottom) fy = h - 1 - y;
          }
          ASSERT_EQ(now[fy * gw + fx], old[y * gw + x]) << x << "," << y;
        }
      }
      for (uint32_t by = 0; by < down; ++by) {
        for (uint32_t bx = 0; bx < across; ++bx) {
          // In stage 1 the blocks trade places, so with four across block 0 goes to 3. In stage 2
          // the single block keeps its place. Comparing end points also catches a block rewritten
          // with other end points that still decodes to equal texels.
          const uint32_t fbx = whole && c.leftRight ? across - 1 - bx : bx;
          const uint32_t fby = whole && c.topBottom ? down - 1 - by : by;
          EXPECT_EQ(EndPoints(*code, static_cast<uint8_t*>(mem.get()[i]) + (fby * across + fbx) * code->bytes),
                    EndPoints(*code, before[i].data() + (by * across + bx) * code->bytes));
        }
      }
    }
  }
}

// Flipping the blocks decodes to the flipped picture.
TEST(ImgFlip, DecodeOfFlipIsFlipOfDecode) {
  // Whole blocks both ways, so no pair needs re-encoding. Three blocks across leave a middle
  // column that is mirrored in place.
  constexpr ImgSize kSize{12, 8};
  std::mt19937 rng(61);
  for (const BlockCode& code : kBlockCodes) {
    for (const auto& pair : kPairs) {
      Mem mem = RandomImage(code.format, kSize, 1, rng);
      std::vector<uint32_t> picture(kSize.width * kSize.height), flipped(picture.size());
      void* pictureLevel[] = {picture.data(), nullptr};
      void* flippedLevel[] = {flipped.data(), nullptr};
      // Has to run before the blocks are flipped, since it takes the unflipped picture that serves
      // as reference.
      ImgBlt(pictureLevel, nullptr, PIXEL_ARGB8888, nullptr, mem.get(), nullptr, code.format, nullptr, kSize, 1, 0,
             nullptr);
      // The reference relies on the ARGB 8888 flip, which EdgeCases checks against written-out
      // results.
      ImgFlip(pictureLevel, PIXEL_ARGB8888, kSize, 1, pair[0], pair[1]);
      ImgFlip(mem.get(), code.format, kSize, 1, pair[0], pair[1]);
      ImgBlt(flippedLevel, nullptr, PIXEL_ARGB8888, nullptr, mem.get(), nullptr, code.format, nullptr, kSize, 1, 0,
             nullptr);
      EXPECT_EQ(flipped, picture) << "format " << code.format << " flags " << pair[0] << pair[1];
    }
  }
}

TEST(ImgFlip, EdgeCases) {
  struct Case {
    const char* what;
    ImgSize size;
    bool leftRight, topBottom;
    std::vector<uint32_t> pixels, want;
  } cases[] = {
      {"3 x 1 left to right keeps the middle", {3, 1}, true, false, {1, 2, 3}, {3, 2, 1}},
      {"3 x 1 both ways", {3, 1}, true, true, {1, 2, 3}, {3, 2, 1}},
      {"3 x 1 top to bottom", {3, 1}, false, true, {1, 2, 3}, {1, 2, 3}},
      {"1 x 3 both ways", {1, 3}, true, true, {1, 2, 3}, {3, 2, 1}},
      {"2 x 1 both ways", {2, 1}, true, true, {1, 2}, {2, 1}},
      {"3 x 3 both ways", {3, 3}, true, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"2 x 2 top to bottom", {2, 2}, false, true, {1, 2, 3, 4}, {3, 4, 1, 2}},
      {"both flags clear", {2, 2}, false, false, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (Case& c : cases) {
    void* levels[] = {c.pixels.data(), nullptr};
    ImgFlip(levels, PIXEL_ARGB8888, c.size, 1, c.leftRight, c.topBottom);
    EXPECT_EQ(c.pixels, c.want) << c.what;
  }
  // 24-bit pixels move as three bytes.
  uint8_t rgb[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  void* rgbLevel[] = {rgb, nullptr};
  // Reversing single bytes would give 9, 8, 7 first; the expected 7, 8, 9 keeps each pixel's byte
  // order.
  ImgFlip(rgbLevel, PIXEL_RGB888, {3, 1}, 1, true, false);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 9), (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));

  // A 12 x 12 DXT1 level: three blocks a row, the middle one mirrored where it is.
  // Index rows 0, 1, 2, 3 become 3, 2, 1, 0; end points stay.
  std::vector<uint32_t> dxt1(9 * 2);
  // The first word holds the end points and numbers the block. In the second, each byte is a row
  // of 2-bit indices with the leftmost texel lowest: 0xE4 is 0, 1, 2, 3 and its mirror 0x1B is 3,
  // 2, 1, 0.
  for (uint32_t b = 0; b < 9; ++b) dxt1[2 * b] = 0x1000 * b + 1, dxt1[2 * b + 1] = 0xE4E4E4E4;
  void* dxt1Level[] = {dxt1.data(), nullptr};
  ImgFlip(dxt1Level, PIXEL_DXT1, {12, 12}, 1, true, false);
  for (uint32_t row = 0; row < 3; ++row) {
    for (uint32_t b = 0; b < 3; ++b) {
      // Blocks swap within their own row: in row 1, block 3 now carries the end points of block 5,
      // 0x5001, and block 4 keeps 0x4001.
      EXPECT_EQ(dxt1[2 * (3 * row + b)], 0x1000 * (3 * row + 2 - b) + 1) << row << " " << b;
      EXPECT_EQ(dxt1[2 * (3 * row + b) + 1], 0x1B1B1B1Bu);
    }
  }

  // Nothing to do leaves even DXTN alone; flipping it is a caller error.
  XqInstallThrowingAssertHook();
  std::vector<uint32_t> dxtn(4, 0x12345678);
  void* dxtnLevel[] = {dxtn.data(), nullptr};
  // With both flags clear the format is not rejected; the next call differs only in one flag and
  // must assert.
  ImgFlip(dxtnLevel, PIXEL_DXTN, {4, 4}, 1, false, false);
  EXPECT_XQ_ASSERT(ImgFlip(dxtnLevel, PIXEL_DXTN, {4, 4}, 1, true, false), "ImgFlip");
  void* missing[] = {nullptr};
  // A null level pointer is also an assertion once there is something to flip.
  EXPECT_XQ_ASSERT(ImgFlip(missing, PIXEL_ARGB8888, {4, 4}, 1, true, false), "ImgFlip");
}

// A level larger than one block whose flipped side is not whole blocks goes
// through ARGB 8888. Halves of two colours re-encode exactly.
TEST(ImgFlip, OtherLevelsGoThroughArgb) {
  // Two blocks a side, with 6 not a multiple of 4. Mirroring the padded grid of 8 would bring
  // column 7, outside the picture, to column 0, where column 5 belongs.
  constexpr ImgSize kSize{6, 6};
  std::vector<uint32_t> picture(36);
  for (uint32_t y = 0; y < 6; ++y) {
    // The edge at x = 3 falls inside the first block, yet no block has more than two colours
    // before or after the flip. Pure red and pure blue are exact in DXT1's 16-bit end points, so
    // the final comparison can demand equality.
    for (uint32_t x = 0; x < 6; ++x) picture[y * 6 + x] = x < 3 ? 0xFFFF0000u : 0xFF0000FFu;
  }
  std::vector<uint32_t> blocks(4 * 2);
  void* blockLevel[] = {blocks.data(), nullptr};
  void* pictureLevel[] = {picture.data(), nullptr};
  ImgBlt(blockLevel, nullptr, PIXEL_DXT1, nullptr, pictureLevel, nullptr, PIXEL_ARGB8888, nullptr, kSize, 1, 0,
         nullptr);
  ImgFlip(blockLevel, PIXEL_DXT1, kSize, 1, true, false);
  std::vector<uint32_t> out(36);
  void* outLevel[] = {out.data(), nullptr};
  ImgBlt(outLevel, nullptr, PIXEL_ARGB8888, nullptr, blockLevel, nullptr, PIXEL_DXT1, nullptr, kSize, 1, 0, nullptr);
  for (uint32_t y = 0; y < 6; ++y) {
    for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(out[y * 6 + x], x < 3 ? 0xFF0000FFu : 0xFFFF0000u) << x << "," << y;
  }
}

}  // namespace
