// Image memory: level counts and sizes, the block layout, re-targeting to
// another size, validation, and the size rules of the image readers.
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

uint8_t* Base(const void* mem) { return static_cast<uint8_t*>(const_cast<void*>(mem)); }
// Distance in bytes from the start of the block. The layout tests compare these offsets, since the
// addresses themselves change from run to run.
ptrdiff_t Offset(const void* mem, const void* at) { return static_cast<const uint8_t*>(at) - Base(mem); }

// The count follows the longer side, rounded to the nearest power of two with a tie going up. 80
// rounds to 64 and gives 7 levels; 96 lies midway between 64 and 128, counts as 128 and gives 8.
// In the same way 383 gives 9 and 384 gives 10.
TEST(ImgCalc, LevelCounts) {
  struct Case {
    ImgSize size;
    uint32_t want;
  } cases[] = {
      {{1, 1}, 1},   {{3, 3}, 3},   {{80, 80}, 7},   {{96, 96}, 8},  {{256, 256}, 9},
      {{300, 300}, 9}, {{383, 383}, 9}, {{384, 384}, 10}, {{256, 64}, 9}, {{1, 300}, 9},
  };
  for (const Case& c : cases) EXPECT_EQ(ImgCalcLevelCount(c.size), c.want) << c.size.width << "x" << c.size.height;
}

// Sides are halved per level and stop at 1, and block formats round up to whole blocks. DXT1 at 8
// x 8 takes four 8-byte blocks, then one block for 4 x 4, 2 x 2 and 1 x 1 alike. ARGB 8888 at 256
// x 64 is 4 x 1 on level 6, which is 16 bytes. The 45 bytes of RGB 888 at 3 x 5 show that rows are
// not padded.
TEST(ImgCalc, LevelBytes) {
  struct Case {
    PixelFormat format;
    ImgSize size;
    uint32_t level;
    uint64_t want;
  } cases[] = {
      {PIXEL_DXT1, {8, 8}, 0, 32},  {PIXEL_DXT1, {8, 8}, 1, 8},  {PIXEL_DXT1, {8, 8}, 2, 8},
      {PIXEL_DXT1, {8, 8}, 3, 8},   {PIXEL_DXT5, {1, 1}, 0, 16}, {PIXEL_ARGB8888, {256, 64}, 6, 16},
      {PIXEL_ARGB8888, {256, 64}, 7, 8}, {PIXEL_ARGB8888, {256, 64}, 8, 4}, {PIXEL_RGB888, {3, 5}, 0, 45},
      {PIXEL_ARGB8888, {65535, 65535}, 0, 65535ull * 65535ull * 4},  // past 32 bits
      {PIXEL_ARGB8888, {4, 4}, 40, 4},  // far below the chain: 1 x 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImgCalcFormatLevelBytes(c.format, c.size, c.level), c.want)
        << c.format << " " << c.size.width << "x" << c.size.height << " level " << c.level;
  }
  EXPECT_EQ(ImgCalcLevelBytes(32, {1, 1}, {0xFFFFFFFF, 0xFFFFFFFF}, 0), UINT64_MAX);  // saturates
}

// The block starts with the pointer table, followed by the levels from smallest to largest. The
// offset of the last level therefore gives the table's capacity: 112 / 8 = 14 entries. Levels 8 to
// 1 take 87380 bytes, which puts level 0 at 87492, and its 262144 bytes end the block at 349636.
TEST(ImgMem, LayoutOfAFullChain) {
  ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {256, 256}, 0, nullptr);
  EXPECT_EQ(Offset(mem, mem[8]), 112);
  EXPECT_EQ(Offset(mem, mem[7]), 116);
  EXPECT_EQ(Offset(mem, mem[0]), 87492);
  // The entries past the ninth level are spare and must be null; the first of them ends the chain.
  for (int k = 9; k < 14; ++k) EXPECT_EQ(mem[k], nullptr) << k;
  EXPECT_GE(MemSize(mem), 349636u);
  EXPECT_TRUE(ImgMemValidate(mem, PIXEL_ARGB8888, {256, 256}, 0, false));
  MemFree(mem);

  mem = ImgMemAlloc(PIXEL_ARGB8888, {64, 64}, 0, nullptr);  // 7 levels, a 12-entry table
  EXPECT_EQ(Offset(mem, mem[6]), 96);
  EXPECT_EQ(mem[7], nullptr);
  MemFree(mem);
}

TEST(ImgMem, PaletteAndLevelRequests) {
  // A non-null start value shows whether the call writes the out-parameter, which matters most
  // below, where null is expected back.
  uint32_t* palette = reinterpret_cast<uint32_t*>(1);
  ImgLevelTable mem = ImgMemAlloc(PIXEL_P8, {16, 16}, 0, &palette);
  // The palette lies between table and levels: 96 bytes of table plus 256 * 4 bytes of palette put
  // the smallest level at 1120. That level is a single byte, yet the next starts at 1124, rounded
  // up to a multiple of 4.
  EXPECT_EQ(Offset(mem, palette), 96);
  EXPECT_EQ(Offset(mem, mem[4]), 1120);
  EXPECT_EQ(Offset(mem, mem[3]), 1124);
  EXPECT_TRUE(ImgMemValidate(mem, PIXEL_P8, {16, 16}, 0, true));
  // Without the palette flag its entries would be spare table entries: an
  // all-zero palette passes for a longer table, colours do not.
  for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | i;
  EXPECT_FALSE(ImgMemValidate(mem, PIXEL_P8, {16, 16}, 0, false));
  MemFree(mem);

  // A paletted format without the out-parameter has no palette area.
  mem = ImgMemAlloc(PIXEL_P8, {16, 16}, 0, nullptr);
  EXPECT_EQ(Offset(mem, mem[4]), 96);
  EXPECT_TRUE(ImgMemValidate(mem, PIXEL_P8, {16, 16}, 0, false));
  MemFree(mem);

  // Other formats get none and report null; the flag is ignored for them.
  palette = reinterpret_cast<uint32_t*>(1);
  mem = ImgMemAlloc(PIXEL_ARGB8888, {256, 256}, 3, &palette);
  EXPECT_EQ(palette, nullptr);
  EXPECT_NE(mem[2], nullptr);
  EXPECT_EQ(mem[3], nullptr);
  EXPECT_EQ(Offset(mem, mem[2]), 96);
  EXPECT_TRUE(ImgMemValidate(mem, PIXEL_ARGB8888, {256, 256}, 3, true));
  // The block holds three levels, so the fourth entry is the null terminator and a request for
  // four must fail.
  EXPECT_FALSE(ImgMemValidate(mem, PIXEL_ARGB8888, {256, 256}, 4, false));
  MemFree(mem);

  // More levels than the chain has means the full chain.
  mem = ImgMemAlloc(PIXEL_DXT1, {8, 8}, 99, nullptr);
  // The chain of 8 x 8 has four levels, and the three smallest take one 8-byte block each, hence
  // steps of 8.
  EXPECT_EQ(Offset(mem, mem[3]), 96);
  EXPECT_EQ(Offset(mem, mem[2]), 104);
  EXPECT_EQ(Offset(mem, mem[1]), 112);
  EXPECT_EQ(Offset(mem, mem[0]), 120);
  EXPECT_EQ(mem[4], nullptr);
  EXPECT_TRUE(ImgMemValidate(mem, PIXEL_DXT1, {8, 8}, 0, false));
  MemFree(mem);
}

TEST(ImgMem, CubeFaces) {
  // 4 x 4 ARGB 8888: a face is a 96-byte table and 84 bytes of levels, 184 with
  // the padding that keeps every face table 8-byte aligned.
  ImgLevelTable* cube = ImgMemAllocCube(PIXEL_ARGB8888, {4, 4}, 0);
  // The block opens with six face pointers, 48 bytes, and the faces follow at a fixed stride of
  // 184. Within a face the levels of 4, 16 and 64 bytes start at 96, 100 and 116.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Offset(cube, cube[i]), 48 + i * 184) << i;
    EXPECT_EQ(Offset(cube[i], cube[i][2]), 96) << i;
    EXPECT_EQ(Offset(cube[i], cube[i][0]), 116) << i;
    EXPECT_EQ(cube[i][3], nullptr);
  }
  EXPECT_GE(MemSize(cube), 48u + 6 * 184);
  EXPECT_TRUE(ImgMemValidateCube(cube, PIXEL_ARGB8888, {4, 4}, 0));
  EXPECT_FALSE(ImgMemValidateCube(cube, PIXEL_ARGB8888, {4, 4}, 2));
  EXPECT_TRUE(ImgMemCheckCubeLayout(cube, PIXEL_ARGB8888, {4, 4}, 3));

  // One thing is damaged at a time and put back before the next: a level address off by 4, a spare
  // table entry that is not null, and a face address off by 8. The last needs no repair, because
  // MemFree takes the address of the whole block.
  cube[4][1] = static_cast<uint8_t*>(cube[4][1]) + 4;
  EXPECT_FALSE(ImgMemValidateCube(cube, PIXEL_ARGB8888, {4, 4}, 0));
  cube[4][1] = static_cast<uint8_t*>(cube[4][1]) - 4;
  cube[2][7] = cube[2][0];
  EXPECT_FALSE(ImgMemValidateCube(cube, PIXEL_ARGB8888, {4, 4}, 0));
  cube[2][7] = nullptr;
  cube[5] = reinterpret_cast<ImgLevelTable>(Base(cube[5]) + 8);
  EXPECT_FALSE(ImgMemValidateCube(cube, PIXEL_ARGB8888, {4, 4}, 0));
  MemFree(cube);

  // The table of a single image is not a table of six faces and must be refused rather than
  // followed.
  ImgLevelTable flat = ImgMemAlloc(PIXEL_ARGB8888, {4, 4}, 0, nullptr);
  EXPECT_FALSE(ImgMemValidateCube(flat, PIXEL_ARGB8888, {4, 4}, 0));
  MemFree(flat);
  EXPECT_FALSE(ImgMemValidateCube(nullptr, PIXEL_ARGB8888, {4, 4}, 0));

  ImgLevelTable* dxt = ImgMemAllocLevels(PIXEL_DXT5, {16, 8}, 2);
  EXPECT_TRUE(ImgMemValidateCube(dxt, PIXEL_DXT5, {16, 8}, 2));
  MemFree(dxt);
}

void FillLevels(ImgLevelTable mem, ImgSize size, uint8_t first, uint32_t from = 0) {
  // Runs up to the null entry that ends the chain. The size must be the one the memory was laid
  // out for, since the fill length is computed from it.
  for (uint32_t k = from; mem[k]; ++k) {
    MemFill(mem[k], uint8_t(first + k), size_t(ImgCalcFormatLevelBytes(PIXEL_ARGB8888, size, k)));
  }
}

// Level k holds byte first + k in every byte, for the levels from `from` on.
void ExpectLevels(ImgLevelTable mem, ImgSize size, uint32_t count, uint8_t first, uint32_t from) {
  uint32_t k = 0;
  for (; mem[k]; ++k) {
    // Skipped levels still advance k, so the chain length is checked at the end even when the
    // content of the top level is undefined.
    if (k < from) continue;
    const uint8_t* p = static_cast<const uint8_t*>(mem[k]);
    const size_t n = size_t(ImgCalcFormatLevelBytes(PIXEL_ARGB8888, size, k));
    // Wrong bytes are counted first, so a bad level gives one failure instead of one per byte.
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i) bad += p[i] != uint8_t(first + k);
    EXPECT_EQ(bad, 0u) << "level " << k;
  }
  EXPECT_EQ(k, count);
}

// Halving drops the top level and doubling adds one, through whichever path
// the heap allows: large blocks, and small ones whose shrink stays within the
// heap's slack.
TEST(ImgMem, ResizeMovesLevelsByOne) {
  for (uint32_t side : {256u, 16u}) {
    SCOPED_TRACE(side);
    const ImgSize big{side, side}, half{side / 2, side / 2};
    const uint32_t count = ImgCalcLevelCount(big);
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, big, 0, nullptr);
    FillLevels(mem, big, 0x40);

    // The old level 1 becomes level 0, so the first byte value expected afterwards is 0x41. The
    // returned pointer replaces the old one, as the chain may have moved.
    mem = ImgMemResizeLevels(mem, PIXEL_ARGB8888, half, count - 1);
    EXPECT_TRUE(ImgMemValidate(mem, PIXEL_ARGB8888, half, count - 1, false));
    ExpectLevels(mem, half, count - 1, 0x41, 0);

    // Indices go up by one again, so level k holds 0x40 + k as at the start, except for the new
    // level 0.
    mem = ImgMemResizeLevels(mem, PIXEL_ARGB8888, big, count);
    EXPECT_TRUE(ImgMemValidate(mem, PIXEL_ARGB8888, big, count, false));
    ExpectLevels(mem, big, count, 0x40, 1);  // level 0 is new and unset

    // The same count gives the same memory back.
    EXPECT_EQ(ImgMemRemoveLevels(mem, PIXEL_ARGB8888, big, 0), mem);
    MemFree(mem);
  }
}

// A chain in a block with room to spare (within the heap's slack) grows
// where it lies.
TEST(ImgMem, GrowWithinTheBlockStaysInPlace) {
  const ImgSize small{8, 8}, big{16, 16};
  // The zero fill leaves the unused table entries null, as validation requires. The 8 x 8 chain
  // ends at byte 436, and the 1024 bytes of the new 16 x 16 level exactly fill the rest of the
  // 1460.
  ImgLevelTable mem = static_cast<ImgLevelTable>(MEMALLOC(1460, MEM_FLAG_ZERO));  // 16 x 16's total
  // Offsets of levels 0 to 3: after the 96-byte table come 4, 16 and 64 bytes, and level 0 starts
  // at 180.
  const uint32_t offsets[4] = {180, 116, 100, 96};
  for (int k = 0; k < 4; ++k) mem[k] = Base(mem) + offsets[k];
  ASSERT_TRUE(ImgMemValidate(mem, PIXEL_ARGB8888, small, 0, false));
  FillLevels(mem, small, 0x30);
  ImgLevelTable grown = ImgMemResizeLevels(mem, PIXEL_ARGB8888, big, 0);
  EXPECT_EQ(grown, mem);
  EXPECT_TRUE(ImgMemValidate(grown, PIXEL_ARGB8888, big, 0, false));
  // The old level 0, filled with 0x30, is now level 1. A first value of 0x2F makes the expected
  // byte 0x2F + 1 = 0x30.
  ExpectLevels(grown, big, 5, 0x2F, 1);
  MemFree(grown);
}

// A table whose capacity is too small for the new chain takes the copy path.
TEST(ImgMem, ResizeBeyondTheTableCopies) {
  ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {1, 1}, 1, nullptr);  // 12 slots
  FillLevels(mem, {1, 1}, 0x20);
  // 4096 x 1 has 13 levels, which with the null terminator need 14 entries, more than the 12 in
  // the old table.
  ImgLevelTable grown = ImgMemResizeLevels(mem, 32, {1, 1}, {4096, 1}, 0);
  EXPECT_NE(grown, mem);
  EXPECT_TRUE(ImgMemValidate(grown, PIXEL_ARGB8888, {4096, 1}, 13, false));
  // Old level 0 (1 x 1) is new level 12.
  const uint8_t* p = static_cast<const uint8_t*>(grown[12]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], 0x20) << i;
  MemFree(grown);
}

TEST(ImgMem, ValidateRefusesWithoutAsserting) {
  const ImgSize size{256, 256};
  EXPECT_FALSE(ImgMemValidate(nullptr, PIXEL_ARGB8888, size, 0, false));
  EXPECT_FALSE(ImgMemCheckLayout(nullptr, PIXEL_ARGB8888, size, 0, false));

  ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, size, 0, nullptr);
  EXPECT_TRUE(ImgMemCheckLayout(mem, PIXEL_ARGB8888, size, 0, false));
  // 256 x 128 has the same number of levels as 256 x 256, so the count cannot give the mismatch
  // away; the level positions have to.
  EXPECT_FALSE(ImgMemValidate(mem, PIXEL_ARGB8888, {256, 128}, 0, false));
  EXPECT_FALSE(ImgMemValidate(mem, PIXEL_ARGB8888, {0, 256}, 0, false));
  EXPECT_FALSE(ImgMemValidate(mem, PIXEL_RGB565, size, 0, false));

  void* saved = mem[3];
  mem[3] = Base(saved) + 4;
  EXPECT_FALSE(ImgMemValidate(mem, PIXEL_ARGB8888, size, 0, false));
  mem[3] = saved;
  // Entry 11 lies beyond the nine levels but within the 14-entry table, where spare entries must
  // be null.
  mem[11] = mem[0];
  EXPECT_FALSE(ImgMemValidate(mem, PIXEL_ARGB8888, size, 0, false));
  mem[11] = nullptr;
  // Entry 8 is the last level, from whose offset the capacity is derived. A wrong value here is
  // the dangerous one, as it would set how far the table is scanned.
  saved = mem[8];
  mem[8] = Base(mem) + (uint64_t(1) << 40);  // a capacity far past the block: never read
  EXPECT_FALSE(ImgMemValidate(mem, PIXEL_ARGB8888, size, 0, false));
  mem[8] = Base(mem) - 64;
  EXPECT_FALSE(ImgMemValidate(mem, PIXEL_ARGB8888, size, 0, false));
  mem[8] = saved;
  // Passing again shows that the repairs were complete, so each refusal above came from its own
  // change.
  EXPECT_TRUE(ImgMemValidate(mem, PIXEL_ARGB8888, size, 0, false));
  MemFree(mem);
}

// Hand-made blocks for one 1 x 1 ARGB 8888 level: a 12-entry table and 4 bytes.
TEST(ImgMem, ValidateHandMadeBlocks) {
  struct Case {
    size_t bytes;
    uint32_t levelAt;
    bool want;
    const char* what;
  } cases[] = {
      {100, 96, true, "exactly what the allocator builds"},
      {100 + 4097, 96, false, "4,097 bytes too large"},
      {100, 8, false, "a capacity of 1 for 1 level"},
      {100, 0, false, "a capacity of 0"},
      {100, 92, false, "a level address inside the table"},
      {16, 96, false, "too small for the level and its terminator"},
  };
  for (const Case& c : cases) {
    void** block = static_cast<void**>(MEMALLOC(c.bytes, MEM_FLAG_ZERO));
    if (c.bytes > 8) block[0] = Base(block) + c.levelAt;
    EXPECT_EQ(ImgMemValidate(block, PIXEL_ARGB8888, {1, 1}, 1, false), c.want) << c.what;
    MemFree(block);
  }
}

TEST(ImgMem, CallerErrorsAssert) {
  // A zero side asserts here, while ImgMemValidate just returns false for it. The block sides
  // refused below, 3, 0 and 6, are not powers of two.
  EXPECT_XQ_ASSERT(ImgCalcLevelCount({0, 4}), "ImgCalc");
  EXPECT_XQ_ASSERT(ImgCalcLevelBytes(32, {3, 4}, {4, 4}, 0), "ImgCalc");
  EXPECT_XQ_ASSERT(ImgCalcLevelBytes(32, {4, 0}, {4, 4}, 0), "ImgCalc");
  EXPECT_XQ_ASSERT(ImgMemAlloc(PixelFormat(23), {4, 4}, 0, nullptr), "ImgMem");
  EXPECT_XQ_ASSERT(ImgMemAlloc(32, {1, 6}, {4, 4}, 0, nullptr), "ImgMem");
  EXPECT_XQ_ASSERT(ImgMemAlloc(PIXEL_ARGB8888, {4, 0}, 0, nullptr), "ImgCalc");
  EXPECT_XQ_ASSERT(ImgMemAllocCube(PIXEL_P8, {4, 4}, 0), "ImgMem");
  EXPECT_XQ_ASSERT(ImgMemAlloc(PIXEL_ARGB8888, {65535, 65535}, 1, nullptr), "ImgMem");
  // The format is checked even though the memory is null; with a valid format the same call
  // returns false.
  EXPECT_XQ_ASSERT(ImgMemValidate(nullptr, PixelFormat(24), {4, 4}, 0, false), "ImgMem");

  ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {4, 4}, 0, nullptr);
  EXPECT_XQ_ASSERT(ImgMemResizeLevels(mem, PIXEL_P8, {2, 2}, 0), "ImgMem");
  EXPECT_XQ_ASSERT(ImgMemResizeLevels(nullptr, PIXEL_ARGB8888, {2, 2}, 0), "ImgMem");
  void* first = mem[0];
  // Resizing relies on an intact chain, so a missing level 0 is a caller error.
  mem[0] = nullptr;
  EXPECT_XQ_ASSERT(ImgMemResizeLevels(mem, PIXEL_ARGB8888, {2, 2}, 0), "ImgMem");
  mem[0] = first;
  MemFree(mem);
}

// The side limit is 8192, inclusive. For cubes the total counts as well: level 0 of ARGB 8888 at
// 8192 x 8192 is 256 MiB, or 1.5 GiB for six faces, while DXT1 needs an eighth of that and passes.
TEST(ImgRead, SizeCheck) {
  struct Case {
    PixelFormat format;
    ImgSize size;
    bool cube;
    bool want;
  } cases[] = {
      {PIXEL_ARGB8888, {0, 16}, false, false},
      {PIXEL_ARGB8888, {16, 0}, false, false},
      {PIXEL_ARGB8888, {8192, 8192}, false, true},
      {PIXEL_ARGB8888, {8193, 1}, false, false},
      {PIXEL_ARGB8888, {1, 8193}, false, false},
      {PIXEL_P8, {8192, 8192}, false, true},
      {PIXEL_ARGB8888, {4096, 4096}, true, true},
      {PIXEL_ARGB8888, {8192, 8192}, true, false},  // six faces pass the heap's largest request
      {PIXEL_DXT1, {8192, 8192}, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImgReadCheckSize(c.format, c.size, c.cube), c.want)
        << c.format << " " << c.size.width << "x" << c.size.height << (c.cube ? " cube" : "");
  }
  ImgReadTestSetMaxSide(64);
  EXPECT_TRUE(ImgReadCheckSize(PIXEL_ARGB8888, {64, 64}, false));
  EXPECT_FALSE(ImgReadCheckSize(PIXEL_ARGB8888, {65, 1}, false));
  // Zero brings back the normal limit, as the next check shows; a leftover limit of 64 would
  // affect later tests.
  ImgReadTestSetMaxSide(0);
  EXPECT_TRUE(ImgReadCheckSize(PIXEL_ARGB8888, {8192, 1}, false));
}

bool LevelIsAll(ImgLevelTable mem, ImgSize size, uint32_t k, uint8_t byte) {
  const uint8_t* p = static_cast<const uint8_t*>(mem[k]);
  const size_t n = size_t(ImgCalcFormatLevelBytes(PIXEL_ARGB8888, size, k));
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != byte) return false;
  }
  return true;
}

TEST(ImgRead, ZeroFillsTheLevelsNotDecoded) {
  const ImgSize size{16, 8};
  // Zero asks for the full chain, five levels for 16 x 8; three gives a shortened chain, where the
  // zeroing has to stop at the end of the chain.
  for (uint32_t levels : {0u, 3u}) {
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, size, levels, nullptr);
    FillLevels(mem, size, 0xA0);
    // The last argument is the first level to clear: levels 0 and 1 keep 0xA0 and 0xA1, and the
    // rest become zero.
    ImgReadZeroLevels(mem, PIXEL_ARGB8888, size, 2);
    const uint32_t count = levels ? levels : 5;
    for (uint32_t k = 0; k < count; ++k) {
      EXPECT_TRUE(LevelIsAll(mem, size, k, k < 2 ? uint8_t(0xA0 + k) : 0)) << levels << " level " << k;
    }
    MemFree(mem);
  }
}

}  // namespace
