// The blitter registry and the drivers ImgBlt and ImgBltRect.
#include "Engine/Image/ImgApi.h"
#include "Engine/Image/ImgInternal.h"
#include "Base/rtl/MemApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

// Checks how a conversion is chosen and then how it is driven over pictures. Conversions are
// registered under destination format, source format and flags; a request resolves to one entry or
// to a decode into ARGB 8888 followed by a second entry, and an impossible one asserts. The later
// tests fill source levels from seeded generators, run ImgBlt over whole mip levels or ImgBltRect
// over a part, and compare the bytes with a route built by hand or with the mip filter. Tests that
// expect an assertion install the throwing hook first. Pictures are owned through Mem, which
// releases them with MemFree.
struct MemFreeDeleter {
  void operator()(void* p) const { MemFree(p); }
};
using Mem = std::unique_ptr<void*, MemFreeDeleter>;

// The owned pointer is the table of level pointers, so level i is get()[i] and the levels are not
// released one by one. When a palette pointer is passed, the allocation sets it, and it must not
// be used after the Mem is gone.
Mem Alloc(PixelFormat f, ImgSize size, uint32_t levels, uint32_t** palette = nullptr) {
  return Mem(ImgMemAlloc(f, size, levels, palette));
}

// Fills every level with random bytes.
void Randomise(void** mem, PixelFormat f, ImgSize size, uint32_t levels, std::mt19937& rng) {
  for (uint32_t i = 0; i < levels; ++i) {
    uint8_t* p = static_cast<uint8_t*>(mem[i]);
    // The byte count comes from the format, so block formats are filled in whole blocks even where
    // a level is smaller than one. Passing fewer levels than were allocated leaves the rest
    // untouched.
    for (uint64_t k = 0; k < ImgCalcFormatLevelBytes(f, size, i); ++k) p[k] = uint8_t(rng());
  }
}

// Copies a level out, so that it can be compared after the picture it came from has been released.
std::vector<uint8_t> Level(void** mem, PixelFormat f, ImgSize size, uint32_t i) {
  const uint8_t* p = static_cast<const uint8_t*>(mem[i]);
  return std::vector<uint8_t>(p, p + ImgCalcFormatLevelBytes(f, size, i));
}

// Rounds down, and gives 0 for both 0 and 1; a block width of 4 gives 2.
uint32_t Log2Of(uint32_t v) {
  uint32_t r = 0;
  while (v > 1) v >>= 1, ++r;
  return r;
}

// Walks the registration list and checks it against the hashed lookup. A repeated key would make
// the answer depend on the order of registration, so each one may occur once.
TEST(ImgBlt, RegistryKeysAreUniqueAndEverySourceDecodes) {
  std::set<uint32_t> keys;
  uint32_t count = 0;
  for (const ImgBlitter* b = ImgBltRegistryFirst(); b; b = ImgBltRegistryNext(b), ++count) {
    EXPECT_EQ(b->hash, ImgBltKeyHash(b->destFormat, b->sourceFormat, b->flags));
    // Packs the three parts of the key into separate bit fields, so two entries collide here only
    // if all three agree.
    EXPECT_TRUE(keys.insert(b->destFormat << 16 | b->sourceFormat << 8 | b->flags).second);
    EXPECT_EQ(ImgBltLookup(b->destFormat, b->sourceFormat, b->flags), b);
  }
  EXPECT_EQ(count, ImgBltRegisteredCount());
  EXPECT_LE(ImgBltRegistryBucketCount(), 1024u);
  for (uint32_t f = 0; f < PIXEL_FORMAT_COUNT; ++f) {
    // A plain decoder for each format is what makes the two-step route possible from any source.
    EXPECT_NE(ImgBltLookup(PIXEL_ARGB8888, PixelFormat(f), 0), nullptr) << f;
    // No fallback to other flags.
    EXPECT_EQ(ImgBltLookup(PixelFormat(f), PixelFormat(f), 5), f == PIXEL_DXT5 ? ImgBltLookup(PIXEL_DXT5, PIXEL_DXT5, 5) : nullptr);
  }
  // Separate keys may share a function: AL 8 and L 8 use the same encoder.
  EXPECT_EQ(ImgBltLookup(PIXEL_AL8, PIXEL_ARGB8888, 0)->func, ImgBltLookup(PIXEL_L8, PIXEL_ARGB8888, 0)->func);
  // RGB 565 has no alpha to blend with, so its blend entry is the plain copy.
  EXPECT_EQ(ImgBltLookup(PIXEL_RGB565, PIXEL_RGB565, IMG_BLT_BLEND)->func, ImgBltCopy16);
}

TEST(ImgBlt, FindBlittersResolvesDirectTwoStepOrFatal) {
  XqInstallThrowingAssertHook();
  const ImgBlitter* first;
  const ImgBlitter* second;
  for (uint32_t f = 0; f < PIXEL_FORMAT_COUNT; ++f) {
    // Copying a format onto itself must be a single step for each format, including those without
    // an encoder, such as R 32F.
    ImgBltFindBlitters(PixelFormat(f), PixelFormat(f), 0, true, &first, &second);
    EXPECT_EQ(second, nullptr) << f;
    EXPECT_EQ(first, ImgBltLookup(PixelFormat(f), PixelFormat(f), 0));
  }
  struct Case {
    PixelFormat dest, source;
    // Matters when both sides are P 8: the same index means another colour under another palette,
    // so the pixels must go through ARGB 8888.
    bool samePalette;
    uint32_t answer;  // 1 direct, 2 two-step
  };
  const Case cases[] = {
      {PIXEL_P8, PIXEL_P8, true, 1},           {PIXEL_P8, PIXEL_P8, false, 2},
      {PIXEL_RGB565, PIXEL_DXT1, true, 1},     {PIXEL_RGB565, PIXEL_ARGB4444, true, 2},
      {PIXEL_VU88, PIXEL_ARGB4444, true, 2},   {PIXEL_DXTN, PIXEL_DXT1, true, 2},
      {PIXEL_DXT5, PIXEL_ARGB4444, true, 1},   {PIXEL_ARGB8888, PIXEL_DXT5, true, 1},
      {PIXEL_ARGB4444, PIXEL_R32F, true, 2},
  };
  for (const Case& c : cases) {
    ImgBltFindBlitters(c.dest, c.source, 0, c.samePalette, &first, &second);
    // A null second blitter is how a direct conversion is reported, so the count of steps can be
    // read from it.
    EXPECT_EQ(second ? 2u : 1u, c.answer) << c.dest << " from " << c.source;
    if (second) {
      EXPECT_EQ(first, ImgBltLookup(PIXEL_ARGB8888, c.source, 0));
      EXPECT_EQ(second, ImgBltLookup(c.dest, PIXEL_ARGB8888, 0));
    }
  }
  // No encoder into R 32F; DXTN and VU 88 have none with flags.
  EXPECT_XQ_ASSERT(ImgBltFindBlitters(PIXEL_R32F, PIXEL_ARGB8888, 0, true, &first, &second), "ImgBlt");
  // The decode from L 8 exists, but a two-step route needs both halves and nothing encodes into R
  // 32F.
  EXPECT_XQ_ASSERT(ImgBltFindBlitters(PIXEL_R32F, PIXEL_L8, 0, true, &first, &second), "ImgBlt");
  EXPECT_XQ_ASSERT(ImgBltFindBlitters(PIXEL_DXTN, PIXEL_DXTN, IMG_BLT_BLEND, true, &first, &second), "ImgBlt");
  EXPECT_XQ_ASSERT(ImgBltFindBlitters(PIXEL_VU88, PIXEL_L8, IMG_BLT_BLEND, true, &first, &second), "ImgBlt");
  EXPECT_XQ_ASSERT(ImgBltFindBlitters(PIXEL_RGB565, PIXEL_L8, 5, true, &first, &second), "ImgBlt");
}

// The question callers with outside data ask before a blit: a yes never
// meets the missing-blitter assertion, and the listed noes are refused.
TEST(ImgBlt, CanConvertAnswersBeforeTheBlitAsserts) {
  XqInstallThrowingAssertHook();
  struct Case {
    PixelFormat dest, source;
    uint32_t flags;
    bool answer;
  };
  // A yes may be direct or through ARGB 8888. A no covers a missing entry, flags that ask to keep
  // both colour and alpha, keeping alpha in a format that has none, and a format value out of
  // range.
  const Case cases[] = {
      {PIXEL_DXT3, PIXEL_ARGB8888, IMG_BLT_PRESERVE_RGB, true},   // an encoder keeping colour
      {PIXEL_DXT3, PIXEL_RGB565, IMG_BLT_PRESERVE_RGB, true},     // through ARGB 8888
      {PIXEL_DXT3, PIXEL_DXT3, 3, true},                          // direct
      {PIXEL_ARGB8888, PIXEL_ARGB8888, IMG_BLT_PRESERVE_RGB, false},
      {PIXEL_ARGB8888, PIXEL_DXT3, IMG_BLT_PRESERVE_RGB, false},
      {PIXEL_R32F, PIXEL_L8, 0, false},
      {PIXEL_DXTN, PIXEL_DXTN, IMG_BLT_BLEND, false},
      {PIXEL_DXT5, PIXEL_DXT5, IMG_BLT_PRESERVE_RGB | IMG_BLT_PRESERVE_ALPHA, false},
      {PIXEL_RGB565, PIXEL_ARGB8888, IMG_BLT_PRESERVE_ALPHA, false},  // no alpha to keep
      {PIXEL_FORMAT_COUNT, PIXEL_ARGB8888, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ImgBltCanConvert(c.dest, c.source, c.flags), c.answer)
      << c.dest << " from " << c.source << " flags " << c.flags;
  const ImgBlitter* first;
  const ImgBlitter* second;
  // Tries each pair of formats with flags 0 to 5; 6 and 7 are left out because they ask to
  // preserve colour and alpha together.
  for (uint32_t d = 0; d < PIXEL_FORMAT_COUNT; ++d)
    for (uint32_t s = 0; s < PIXEL_FORMAT_COUNT; ++s)
      for (uint32_t flags = 0; flags <= 5; ++flags) {
        if (!ImgBltCanConvert(PixelFormat(d), PixelFormat(s), flags)) continue;
        // An assertion here would throw and fail the test, which is the point: the yes given above
        // has to hold.
        ImgBltFindBlitters(PixelFormat(d), PixelFormat(s), flags, true, &first, &second);
        EXPECT_NE(first, nullptr) << d << " from " << s << " flags " << flags;
      }
}

// The registrations of the program, in their construction order.
TEST(ImgBlt, CompleteRegistryInConstructionOrder) {
  // Formats are given by their numeric values, so {17,0,4} reads as destination 17 from source 0
  // with flags 4. Format 0 is ARGB 8888, the one that has a decoder from each of the others.
  struct Key {
    uint32_t dest, source, flags;
  };
  // The rows must stand in registration order, because the list is walked in step with them.
  // Adding, removing or moving a registration means changing this table, and possibly the number
  // of distinct functions below.
  const Key table[] = {
      {0,0,0}, {1,1,0}, {2,2,0}, {3,3,0}, {4,4,0}, {5,5,0}, {6,6,0}, {7,7,0}, {8,8,0}, {9,9,0},
      {10,10,0}, {11,11,0}, {12,12,0}, {13,13,0}, {14,14,0}, {15,15,0}, {16,16,0}, {17,17,0}, {17,17,4}, {18,18,0},
      {19,19,0}, {19,19,4}, {20,20,0}, {21,21,0}, {22,22,0}, {0,2,0}, {0,3,0}, {0,4,0}, {0,5,0}, {0,6,0},
      {0,8,0}, {0,9,0}, {0,10,0}, {0,11,0}, {0,12,0}, {0,7,0}, {0,13,0}, {0,14,0}, {0,15,0}, {0,16,0},
      {0,17,0}, {0,18,0}, {0,19,0}, {0,20,0}, {0,21,0}, {0,22,0}, {1,0,0}, {2,0,0}, {3,0,0}, {4,0,0},
      {5,0,0}, {6,0,0}, {8,0,0}, {9,0,0}, {10,0,0}, {11,0,0}, {12,0,0}, {13,0,0}, {15,0,0}, {16,0,0},
      {17,0,0}, {18,0,0}, {19,0,0}, {20,0,0}, {21,0,0}, {17,0,4}, {19,0,4}, {22,0,0}, {15,0,4}, {15,0,2},
      {14,0,0}, {4,13,0}, {5,15,0}, {11,15,0}, {2,12,0}, {19,15,0}, {15,17,0}, {17,19,0}, {15,15,4}, {17,20,4},
      {19,20,4}, {15,21,0}, {5,11,0}, {12,15,0}, {3,15,0}, {2,16,0}, {2,17,0}, {2,18,0}, {2,19,0}, {17,15,0},
      {19,20,0}, {5,21,0}, {2,20,0}, {0,1,0}, {0,0,1}, {1,1,1}, {2,2,1}, {3,3,1}, {4,4,1}, {5,5,1},
      {6,6,1}, {8,8,1}, {9,9,1}, {10,10,1}, {11,11,1}, {12,12,1}, {13,13,1}, {14,14,1}, {15,15,1}, {15,15,3},
      {16,16,1}, {16,16,3}, {17,17,1}, {17,17,3}, {18,18,1}, {18,18,3}, {19,19,1}, {19,19,3}, {19,19,5}, {20,20,1},
      {21,21,1}, {1,0,1}, {2,0,1}, {3,0,1}, {4,0,1}, {5,0,1}, {6,0,1}, {8,0,1}, {9,0,1}, {10,0,1},
      {11,0,1}, {12,0,1}, {13,0,1}, {15,0,1}, {16,0,1}, {17,0,1}, {18,0,1}, {19,0,1}, {20,0,1}, {21,0,1},
      {15,0,3}, {16,0,3}, {17,0,3}, {18,0,3}, {19,0,3}, {20,0,3}, {21,0,3}, {17,16,1}, {17,16,3}, {15,16,1},
      {15,17,1}, {15,19,3}, {19,2,0}, {19,2,1},
  };
  const ImgBlitter* b = ImgBltRegistryFirst();
  std::set<ImgBltFunc> conversions;
  std::map<uint32_t, uint32_t> chains;
  for (const Key& k : table) {
    // Has to stop the test rather than only record a failure, since b is dereferenced on the next
    // lines.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->destFormat, k.dest);
    EXPECT_EQ(b->sourceFormat, k.source);
    EXPECT_EQ(b->flags, k.flags);
    conversions.insert(b->func);
    // Masking with the bucket count minus one picks a bucket only when the count is a power of
    // two; with 1024 it keeps the low ten bits of the hash.
    ++chains[b->hash & (ImgBltRegistryBucketCount() - 1)];
    b = ImgBltRegistryNext(b);
  }
  // The list must end exactly where the table does, so an extra registration is caught as well as
  // a missing one.
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(ImgBltRegisteredCount(), std::size(table));
  // Fewer functions than rows, because several keys share one, as the two 8-bit luminance encoders
  // do.
  EXPECT_EQ(conversions.size(), 127u);
  EXPECT_EQ(ImgBltRegistryBucketCount(), 1024u);
  // Bounds the length of a lookup: no bucket in use may hold more than four entries.
  for (const auto& [bucket, length] : chains) EXPECT_LE(length, 4u) << bucket;
}

// What the complete registry resolves each request to.
TEST(ImgBlt, CompleteRegistryResolution) {
  XqInstallThrowingAssertHook();
  const ImgBlitter* first;
  const ImgBlitter* second;
  struct Case {
    const char* what;
    PixelFormat dest, source;
    uint32_t flags;
    ImgBltFunc first, second;  // second null: direct
  } cases[] = {
      {"DXT5 onto DXT5, blend and preserve rgb", PIXEL_DXT5, PIXEL_DXT5, 5, ImgBltBlendDxt5PreserveRgb, nullptr},
      {"preserve alpha alone into DXT1", PIXEL_DXT1, PIXEL_DXT5, 2, ImgBltDecodeDxt5, ImgBltEncodeDxt1PreserveAlpha},
      {"R 32F onto itself", PIXEL_R32F, PIXEL_R32F, 0, ImgBltCopy32, nullptr},
      {"DXTN by its copy", PIXEL_DXTN, PIXEL_DXTN, 0, ImgBltCopyBlocks16, nullptr},
      {"DXTN by its encoder", PIXEL_DXTN, PIXEL_L8, 0, ImgBltDecodeL8, ImgBltEncodeDxtn},
      {"AL 8 encoder", PIXEL_AL8, PIXEL_ARGB8888, 0, ImgBltEncodeL8, nullptr},
      {"L 8 encoder", PIXEL_L8, PIXEL_ARGB8888, 0, ImgBltEncodeL8, nullptr},
      {"XRGB blends with the ARGB blend", PIXEL_XRGB8888, PIXEL_XRGB8888, 1, ImgBltBlendArgb8888, nullptr},
      {"RGB 565 blends by copy", PIXEL_RGB565, PIXEL_RGB565, 1, ImgBltCopy16, nullptr},
      {"ARGB with blend", PIXEL_ARGB8888, PIXEL_ARGB8888, 1, ImgBltBlendArgb8888, nullptr},
      {"DXT5 onto ARGB with blend", PIXEL_ARGB8888, PIXEL_DXT5, 1, ImgBltDecodeDxt5, ImgBltBlendArgb8888},
      {"P 8 with blend", PIXEL_P8, PIXEL_P8, 1, ImgBltBlendP8, nullptr},
      {"DXT3 from DXT2 keeping alpha", PIXEL_DXT3, PIXEL_DXT2, 3, ImgBltBlendDxt2ToDxt3PreserveAlpha, nullptr},
      {"DXT1 from DXT3 blended", PIXEL_DXT1, PIXEL_DXT3, 1, ImgBltBlendDxt3ToDxt1, nullptr},
      {"DXT1 from DXT5 blended, two steps", PIXEL_DXT1, PIXEL_DXT5, 1, ImgBltDecodeDxt5, ImgBltBlendEncodeDxt1},
      {"DXTL keeping alpha", PIXEL_DXTL, PIXEL_RGB565, 3, ImgBltDecodeRgb565, ImgBltBlendEncodeDxtlPreserveAlpha},
      {"DXT5 from ARGB 4444 blended", PIXEL_DXT5, PIXEL_ARGB4444, 1, ImgBltBlendArgb4444ToDxt5, nullptr},
      {"DXT3 preserve rgb from ARGB", PIXEL_DXT3, PIXEL_ARGB8888, 4, ImgBltEncodeDxt3PreserveRgb, nullptr},
  };
  for (const Case& c : cases) {
    ImgBltFindBlitters(c.dest, c.source, c.flags, true, &first, &second);
    // In a two-step answer the flags belong to the second step and the first is a plain decode:
    // DXT5 onto ARGB with blend is ImgBltDecodeDxt5, then ImgBltBlendArgb8888.
    EXPECT_EQ(first->func, c.first) << c.what;
    EXPECT_EQ(second ? second->func : nullptr, c.second) << c.what;
  }

  struct Impossible {
    const char* what;
    PixelFormat dest, source;
    uint32_t flags;
  } impossible[] = {
      {"flags 5 onto DXT3", PIXEL_DXT3, PIXEL_DXT3, 5},
      {"flags 5 from ARGB into DXT5", PIXEL_DXT5, PIXEL_ARGB8888, 5},
      {"preserve alpha alone into DXT5", PIXEL_DXT5, PIXEL_ARGB8888, 2},
      {"preserve alpha alone into ARGB 4444", PIXEL_ARGB4444, PIXEL_ARGB4444, 2},
      {"into R 32F", PIXEL_R32F, PIXEL_ARGB8888, 0},
      {"R 32F blended", PIXEL_R32F, PIXEL_R32F, 1},
      {"DXTN blended", PIXEL_DXTN, PIXEL_DXTN, 1},
      {"DXTN blended from ARGB", PIXEL_DXTN, PIXEL_ARGB8888, 1},
      {"VU 88 blended from ARGB", PIXEL_VU88, PIXEL_ARGB8888, 1},
      {"preserve rgb onto A 8", PIXEL_A8, PIXEL_ARGB8888, 4},
      {"preserve alpha onto RGB 565", PIXEL_RGB565, PIXEL_ARGB8888, 2},
  };
  // Flags are matched as a whole and never reduced. DXT3 onto itself is registered with 1 and with
  // 4, yet 5 must assert instead of quietly dropping one of the two.
  for (const Impossible& c : impossible) {
    // Adds the row's text to a failure message, as the rows share a single assertion line.
    SCOPED_TRACE(c.what);
    EXPECT_XQ_ASSERT(ImgBltFindBlitters(c.dest, c.source, c.flags, true, &first, &second), "ImgBlt");
  }
}

TEST(ImgBlt, LevelPitchesRoundToBlocks) {
  uint32_t p[4];
  // Widths 10, 5, 2, 1 at three bytes a pixel. The 15 shows that rows are not padded to a multiple
  // of four.
  ImgBltLevelPitches(p, PIXEL_RGB888, 10, 4);
  EXPECT_EQ(std::vector<uint32_t>(p, p + 4), (std::vector<uint32_t>{30, 15, 6, 3}));
  // The same widths need 3, 2, 1 and 1 blocks of 8 bytes, since a part of a block takes a whole
  // one.
  ImgBltLevelPitches(p, PIXEL_DXT1, 10, 4);
  EXPECT_EQ(std::vector<uint32_t>(p, p + 4), (std::vector<uint32_t>{24, 16, 8, 8}));
}

// Each level is converted at its own size; a direct pair gives the two-step bits.
TEST(ImgBlt, WholeLevelsHalveToOneAndMatchPerLevelConversion) {
  std::mt19937 rng(1);
  // Twice as many halvings in width as the height can follow: the height reaches 1 on level 1 and
  // must stay there while the width goes on to 1.
  const ImgSize size{8, 2};
  for (PixelFormat sf : {PIXEL_ARGB4444, PIXEL_DXT1, PIXEL_P8}) {
    uint32_t* spal = nullptr;
    Mem src = Alloc(sf, size, 4, sf == PIXEL_P8 ? &spal : nullptr);
    Randomise(src.get(), sf, size, 4, rng);
    if (spal)
      for (int i = 0; i < 256; ++i) spal[i] = rng();
    Mem dst = Alloc(PIXEL_RGB565, size, 4);
    uint32_t result = 0;
    ImgBlt(dst.get(), nullptr, PIXEL_RGB565, nullptr, src.get(), spal, sf, nullptr, size, 4, 0, &result);
    // The result reports the number of steps used, so it must be 1 exactly when the registry has a
    // direct entry for the pair.
    EXPECT_EQ(result, ImgBltLookup(PIXEL_RGB565, sf, 0) ? 1u : 2u) << sf;
    // Each level equals a decode then encode of the level size 8x2, 4x1, 2x1, 1x1.
    const ImgSize sizes[4] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
    uint32_t sp[4];
    ImgBltLevelPitches(sp, sf, 8, 4);
    for (uint32_t i = 0; i < 4; ++i) {
      std::vector<uint32_t> mid(sizes[i].width * sizes[i].height);
      std::vector<uint16_t> want(mid.size());
      // The expected bits always take the two-step route at the level's own size, so where ImgBlt
      // used a direct conversion this also shows that the shortcut gives equal bits.
      ImgBltLookup(PIXEL_ARGB8888, sf, 0)->Blit(mid.data(), nullptr, nullptr, sizes[i].width * 4, src.get()[i], spal,
                                                sp[i], sizes[i]);
      ImgBltEncodeRgb565(want.data(), nullptr, nullptr, sizes[i].width * 2, mid.data(), nullptr,
                         sizes[i].width * 4, sizes[i]);
      // The rows of want are packed without gaps, as the level's are, so one comparison covers the
      // whole level.
      EXPECT_EQ(std::memcmp(want.data(), dst.get()[i], want.size() * 2), 0) << sf << " level " << i;
    }
  }
}

// Two-step conversions through strips of the intermediate picture give the
// bits of the whole-level route.
TEST(ImgBlt, StripAndWholeLevelRoutesAgree) {
  std::mt19937 rng(31);
  // Odd sides give levels of 37x23, 18x11, 9x5, 4x2 and 2x1, so blocks are cut at the edges and
  // the last strip of a level can be shorter than the others.
  const ImgSize size{37, 23};
  const uint32_t levels = 5;
  const std::pair<PixelFormat, PixelFormat> pairs[] = {{PIXEL_DXT5, PIXEL_DXT3}, {PIXEL_ARGB4444, PIXEL_DXT1},
                                                       {PIXEL_DXT1, PIXEL_RGB565}, {PIXEL_P8, PIXEL_AL88}};
  for (auto [df, sf] : pairs) {
    Mem src = Alloc(sf, size, levels);
    Randomise(src.get(), sf, size, levels, rng);
    uint32_t* dp = nullptr;
    std::vector<std::vector<uint8_t>> want;
    // The 0 must come first, because that run fills want and the others are compared with it. 4
    // and 8 rows end on block boundaries, while 1 is less than the height of a block.
    for (uint32_t rows : {0u, 4u, 8u, 1u}) {
      Mem dst = Alloc(df, size, levels, df == PIXEL_P8 ? &dp : nullptr);
      // The palette belongs to the destination allocation, which is new on each round, so it has
      // to be filled again.
      if (dp)
        for (uint32_t i = 0; i < 256; ++i) dp[i] = 0xFF000000u | i * 0x010307u;
      // This setting is shared state outside the call and stays in force for later conversions
      // until it is set again.
      ImgBltTestSetStripRows(rows);
      uint32_t result = 0;
      ImgBlt(dst.get(), dp, df, nullptr, src.get(), nullptr, sf, nullptr, size, levels, 0, &result);
      EXPECT_EQ(result, 2u);
      for (uint32_t i = 0; i < levels; ++i) {
        if (rows == 0) want.push_back(Level(dst.get(), df, size, i));
        else EXPECT_EQ(Level(dst.get(), df, size, i), want[i]) << df << " from " << sf << " rows " << rows;
      }
    }
    ImgBltTestSetStripRows(1);
  }
}

TEST(ImgBlt, LevelCountAndPaletteChecks) {
  XqInstallThrowingAssertHook();
  // A width of 4096 has 13 levels, 4096 down to 1. That is one more than ImgBlt accepts, so the
  // limit can be tried with memory that really holds them all.
  const ImgSize size{4096, 1};
  Mem a = Alloc(PIXEL_L8, size, 13), b = Alloc(PIXEL_L8, size, 13);
  uint32_t result = 0;
  ImgBlt(a.get(), nullptr, PIXEL_L8, nullptr, b.get(), nullptr, PIXEL_L8, nullptr, size, 12, 0, &result);
  EXPECT_EQ(result, 1u);
  EXPECT_XQ_ASSERT(ImgBlt(a.get(), nullptr, PIXEL_L8, nullptr, b.get(), nullptr, PIXEL_L8, nullptr, size, 13, 0,
                          &result),
                   "ImgBlt");
  result = 0;
  // The L 8 memory is too small for RGB 565, which does no harm here because a count of 0 writes
  // nothing. The step count is still reported: 1 here, and 2 for ARGB 4444 below.
  ImgBlt(a.get(), nullptr, PIXEL_RGB565, nullptr, b.get(), nullptr, PIXEL_L8, nullptr, size, 0, 0, &result);
  EXPECT_EQ(result, 1u) << "count 0 converts nothing and still answers";
  ImgBlt(a.get(), nullptr, PIXEL_ARGB4444, nullptr, b.get(), nullptr, PIXEL_L8, nullptr, size, 0, 0, &result);
  EXPECT_EQ(result, 2u);
  // P 8 is the destination format but no palette is given, so there is nothing to encode against.
  EXPECT_XQ_ASSERT(ImgBlt(a.get(), nullptr, PIXEL_P8, nullptr, b.get(), nullptr, PIXEL_L8, nullptr, size, 1, 0,
                          &result),
                   "ImgBlt: a paletted format");
  // Level 0 is present and level 1 is null; asking for two levels must assert.
  void* missing[2] = {a.get()[0], nullptr};
  EXPECT_XQ_ASSERT(ImgBlt(missing, nullptr, PIXEL_L8, nullptr, b.get(), nullptr, PIXEL_L8, nullptr, size, 2, 0,
                          &result),
                   "ImgBlt: a missing level");
}

TEST(ImgBlt, PalettedToPalettedReencodesThroughTheDestinationPalette) {
  std::mt19937 rng(3);
  const ImgSize size{16, 16};
  uint32_t *sp, *dp;
  Mem src = Alloc(PIXEL_P8, size, 1, &sp), dst = Alloc(PIXEL_P8, size, 1, &dp);
  Randomise(src.get(), PIXEL_P8, size, 1, rng);
  // The source palette is random, and the destination palette is a grey ramp running down from
  // white at 0 to black at 255. The two differ, so copying the indices would give wrong colours.
  for (int i = 0; i < 256; ++i) sp[i] = 0xFF000000u | rng(), dp[i] = 0xFF000000u | uint32_t(255 - i) * 0x010101u;
  uint32_t result = 0;
  ImgBlt(dst.get(), dp, PIXEL_P8, nullptr, src.get(), sp, PIXEL_P8, nullptr, size, 1, 0, &result);
  EXPECT_EQ(result, 2u);
  // The inverse map takes a colour in 565 form and gives the palette index for it. It is a
  // separate allocation with its own release call.
  uint8_t* map = ImgPalInverseMapCreate(dp);
  const uint8_t* s = static_cast<const uint8_t*>(src.get()[0]);
  const uint8_t* d = static_cast<const uint8_t*>(dst.get()[0]);
  // Follows one pixel by hand: source index to source colour, colour to 565, and that through the
  // map to the destination index.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(d[i], map[ImgEncode565(sp[s[i]])]);
  ImgPalInverseMapFree(map);
  // With the same palette on both sides the indices keep their meaning, so one step is enough and
  // the bytes must match.
  ImgBlt(dst.get(), sp, PIXEL_P8, nullptr, src.get(), sp, PIXEL_P8, nullptr, size, 1, 0, &result);
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(Level(dst.get(), PIXEL_P8, size, 0), Level(src.get(), PIXEL_P8, size, 0));
}

// ---------------------------------------------------------------------------
// Rectangles

TEST(ImgBlt, RectOfTheWholeImageEqualsImgBlt) {
  std::mt19937 rng(4);
  const ImgSize size{32, 32};
  // One pair without blocks, one with blocks on both sides, and one with blocks only in the
  // source.
  for (auto pair : {std::pair{PIXEL_RGB565, PIXEL_ARGB8888}, std::pair{PIXEL_DXT5, PIXEL_DXT1},
                    std::pair{PIXEL_ARGB4444, PIXEL_DXT3}}) {
    const uint32_t levels = ImgCalcLevelCount(size);
    Mem src = Alloc(pair.second, size, levels);
    Randomise(src.get(), pair.second, size, levels, rng);
    Mem a = Alloc(pair.first, size, levels), b = Alloc(pair.first, size, levels);
    uint32_t ra = 0, rb = 0;
    ImgBlt(a.get(), nullptr, pair.first, nullptr, src.get(), nullptr, pair.second, nullptr, size, levels, 0, &ra);
    ImgBltRect(b.get(), nullptr, pair.first, {0, 0}, size, nullptr, src.get(), nullptr, pair.second,
               {0, 0, size.width, size.height}, size, nullptr, levels, 0, &rb);
    EXPECT_EQ(ra, rb);
    // Below one block the rectangle leaves the block grid and the levels are rebuilt.
    const uint32_t blockLevels = levels - Log2Of(std::max(ImgFormatBlockSize(pair.first).width,
                                                          ImgFormatBlockSize(pair.second).width));
    // A 32 x 32 picture has 6 levels. With 4 x 4 blocks on either side 6 - 2 = 4 of them are
    // compared, down to 4 x 4; the pair without blocks compares all 6.
    for (uint32_t i = 0; i < blockLevels; ++i)
      EXPECT_EQ(Level(a.get(), pair.first, size, i), Level(b.get(), pair.first, size, i)) << i;
  }
}

// Level 1 of the destination: converted from the source (phases agree) or rebuilt from level 0.
TEST(ImgBlt, RectKeepsConvertingOnlyWhilePhasesAgree) {
  const ImgSize size{16, 16};
  Mem src = Alloc(PIXEL_L8, size, 2);
  Mem dst = Alloc(PIXEL_L8, size, 2);
  std::memset(src.get()[0], 0x40, 256);
  std::memset(src.get()[1], 0xC0, 64);  // differs from what level 0 filters to
  // The source rectangle starts at x = 5. Halving pairs pixels from even positions, so destination
  // 3, also odd, keeps the same pairs, while 4 pairs them differently and source level 1 no longer
  // fits.
  for (uint32_t destX : {3u, 4u}) {
    // Cleared on each round, so a value left from the first cannot pass for a result of the
    // second.
    std::memset(dst.get()[0], 0, 256);
    std::memset(dst.get()[1], 0, 64);
    // The last argument, the place for the step count, may be null.
    ImgBltRect(dst.get(), nullptr, PIXEL_L8, {destX, 2}, size, nullptr, src.get(), nullptr, PIXEL_L8, {5, 2, 13, 10},
               size, nullptr, 2, 0, nullptr);
    // Destination pixel (destX/2 + 1, 2) on level 1 lies inside the rectangle.
    const uint8_t v = static_cast<const uint8_t*>(dst.get()[1])[2 * 8 + destX / 2 + 1];
    // 0xC0 can only come from level 1 of the source, and 0x40 only from filtering level 0, so the
    // value tells which route was taken.
    EXPECT_EQ(v, destX == 3 ? 0xC0 : 0x40) << destX;
  }
}

TEST(ImgBlt, RectBetweenBlockFormatsOfDifferentParityConvertsLevelZeroOnly) {
  const ImgSize size{32, 32};
  Mem src = Alloc(PIXEL_DXT5, size, 2), dst = Alloc(PIXEL_DXT5, size, 2);
  std::mt19937 rng(8);
  Randomise(src.get(), PIXEL_DXT5, size, 2, rng);
  // Random bytes in the destination make a level 1 that was left alone differ from the expected
  // one.
  Randomise(dst.get(), PIXEL_DXT5, size, 2, rng);
  // Source block column 1, destination block column 2: halves fall apart.
  ImgBltRect(dst.get(), nullptr, PIXEL_DXT5, {8, 0}, size, nullptr, src.get(), nullptr, PIXEL_DXT5, {4, 0, 20, 16},
             size, nullptr, 2, 0, nullptr);
  // Level 1's blocks (1..2, 0..1) are what the mip filter makes of level 0.
  Mem want = Alloc(PIXEL_DXT5, size, 2);
  // Starts from level 0 as the blit left it, so only the rebuilding of level 1 is judged here.
  std::memcpy(want.get()[0], dst.get()[0], ImgCalcFormatLevelBytes(PIXEL_DXT5, size, 0));
  ImgMipGenerate(want.get(), PIXEL_DXT5, size, nullptr, 1, 2);
  const uint8_t* got = static_cast<const uint8_t*>(dst.get()[1]);
  const uint8_t* exp = static_cast<const uint8_t*>(want.get()[1]);
  // Level 1 is 16 x 16, four blocks of 16 bytes or 64 bytes to a row. The offset of 16 skips block
  // column 0 and the 32 bytes cover columns 1 and 2; the other columns still hold random bytes and
  // are not compared.
  for (uint32_t by = 0; by < 2; ++by)
    EXPECT_EQ(std::memcmp(got + by * 64 + 16, exp + by * 64 + 16, 32), 0) << by;
}

// Rebuilding whole levels one by one gives the mip chain, down to the
// levels smaller than one block.
TEST(ImgBlt, RegenerateWholeLevelsEqualsTheMipChain) {
  std::mt19937 rng(21);
  const ImgSize size{32, 16};
  const uint32_t levels = ImgCalcLevelCount(size);
  for (PixelFormat f : {PIXEL_DXT5, PIXEL_ARGB8888}) {
    Mem a = Alloc(f, size, levels), b = Alloc(f, size, levels);
    // Only level 0 is filled. Picture a gets its chain from ImgMipGenerate and b from the loop, so
    // both must start from the same level 0.
    Randomise(a.get(), f, size, 1, rng);
    std::memcpy(b.get()[0], a.get()[0], ImgCalcFormatLevelBytes(f, size, 0));
    ImgMipGenerate(a.get(), f, size, nullptr, 1, levels);
    const ImgSize block = ImgFormatBlockSize(f);
    uint32_t pitches[8];
    ImgBltLevelPitches(pitches, f, size.width, levels);
    // The order must be upwards from 1: in b only level 0 holds data at first, and the smaller
    // levels follow from the larger ones.
    for (uint32_t j = 1; j < levels; ++j) {
      const uint32_t w = std::max(1u, size.width >> j), h = std::max(1u, size.height >> j);
      // The rectangle is counted in blocks, rounded up, so a 2 x 1 level of DXT5 is still one
      // whole block.
      const ImgRect blocks{0, 0, (w + block.width - 1) / block.width, (h + block.height - 1) / block.height};
      // Bytes per block: 8 bits x 16 pixels / 8 = 16 for DXT5, and 32 x 1 / 8 = 4 for ARGB 8888,
      // whose block is one pixel.
      ImgBltRegenerateRect(b.get(), f, size, pitches, block, ImgFormatBitsPerPixel(f) * block.width * block.height / 8,
                           blocks, j);
      EXPECT_EQ(Level(a.get(), f, size, j), Level(b.get(), f, size, j)) << f << " level " << j;
    }
  }
}

TEST(ImgBlt, RectWritesNothingOutsideItsOuterBounds) {
  std::mt19937 rng(12);
  const ImgSize size{32, 32};
  const uint32_t levels = ImgCalcLevelCount(size);
  const std::pair<PixelFormat, PixelFormat> pairs[] = {
      {PIXEL_L8, PIXEL_L8}, {PIXEL_RGB565, PIXEL_ARGB8888}, {PIXEL_DXT1, PIXEL_DXT1},
      {PIXEL_DXT5, PIXEL_ARGB4444}, {PIXEL_ARGB8888, PIXEL_DXT3}};
  for (auto [df, sf] : pairs) {
    const ImgSize db = ImgFormatBlockSize(df), sb = ImgFormatBlockSize(sf);
    // The rectangle must lie on the grid of both formats, so the step is the larger of the two
    // block sizes; for RGB 565 or ARGB pairs without blocks it is 1.
    const uint32_t ax = std::max(db.width, sb.width), ay = std::max(db.height, sb.height);
    Mem src = Alloc(sf, size, levels);
    Randomise(src.get(), sf, size, levels, rng);
    for (int round = 0; round < 40; ++round) {
      Mem dst = Alloc(df, size, levels);
      for (uint32_t i = 0; i < levels; ++i)
        std::memset(dst.get()[i], 0xA5, ImgCalcFormatLevelBytes(df, size, i));
      // The point and the rectangle are drawn separately, so the rectangle may run past the right
      // or bottom edge of the destination and must then be clipped.
      ImgPoint at{uint32_t(rng() % (32 / ax)) * ax, uint32_t(rng() % (32 / ay)) * ay};
      ImgRect r;
      r.left = uint32_t(rng() % (32 / ax)) * ax;
      r.top = uint32_t(rng() % (32 / ay)) * ay;
      // At least one step wide and at most up to the edge. The left side is never beyond 32 - ax,
      // so the divisor of the remainder is at least 1.
      r.right = r.left + (1 + uint32_t(rng() % ((32 - r.left) / ax))) * ax;
      r.bottom = r.top + (1 + uint32_t(rng() % ((32 - r.top) / ay))) * ay;
      ImgBltRect(dst.get(), nullptr, df, at, size, nullptr, src.get(), nullptr, sf, r, size, nullptr, levels, 0,
                 nullptr);
      // Outer block bounds on each level.
      uint32_t x0 = at.x / db.width, y0 = at.y / db.height;
      // Clipped to the destination and counted in its blocks. The division is exact, because the
      // positions are multiples of ax and that is a multiple of the destination's block width.
      uint32_t x1 = (at.x + std::min(r.right - r.left, 32 - at.x)) / db.width;
      uint32_t y1 = (at.y + std::min(r.bottom - r.top, 32 - at.y)) / db.height;
      uint32_t pitches[8];
      ImgBltLevelPitches(pitches, df, 32, levels);
      const uint32_t bpb = ImgFormatBitsPerPixel(df) * db.width * db.height / 8;
      for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t lw = std::max(1u, 32u >> i), lh = lw;
        const uint32_t bw = (lw + db.width - 1) / db.width, bh = (lh + db.height - 1) / db.height;
        const uint8_t* p = static_cast<const uint8_t*>(dst.get()[i]);
        for (uint32_t by = 0; by < bh; ++by)
          for (uint32_t bx = 0; bx < bw; ++bx) {
            // Only blocks outside the bounds are looked at; what belongs inside is left to the
            // other tests.
            if (bx >= x0 && bx < x1 && by >= y0 && by < y1) continue;
            for (uint32_t k = 0; k < bpb; ++k)
              ASSERT_EQ(p[by * pitches[i] + bx * bpb + k], 0xA5)
                  << df << " from " << sf << " level " << i << " block " << bx << "," << by;
          }
        // The start rounds down and the end rounds up, so the bounds take in each block that the
        // rectangle touches even partly: blocks 3 to 4, held as 3 and 5, become 1 and 3, which is
        // blocks 1 to 2.
        x0 >>= 1, y0 >>= 1, x1 = (x1 + 1) >> 1, y1 = (y1 + 1) >> 1;
      }
    }
  }
}

TEST(ImgBlt, RectArgumentChecks) {
  XqInstallThrowingAssertHook();
  const ImgSize size{16, 16};
  Mem a = Alloc(PIXEL_RGB565, size, 1), b = Alloc(PIXEL_RGB565, size, 1);
  // The defaults describe a valid call, so each line below can break one rule at a time. The
  // buffers are RGB 565 throughout; the other formats named below have to be refused before
  // anything is written.
  auto rect = [&](ImgPoint at, ImgRect r, uint32_t levels, uint32_t flags, PixelFormat df = PIXEL_RGB565,
                  ImgSize ds = {16, 16}) {
    ImgBltRect(a.get(), nullptr, df, at, ds, nullptr, b.get(), nullptr, PIXEL_RGB565, r, size, nullptr, levels,
               flags, nullptr);
  };
  EXPECT_XQ_ASSERT(rect({0, 0}, {0, 0, 17, 4}, 1, 0), "ImgBlt: source rectangle outside");
  EXPECT_XQ_ASSERT(rect({0, 0}, {0, 0, 4, 17}, 1, 0), "ImgBlt: source rectangle outside");
  // A point exactly on the right edge passes the check for being outside, but clipping leaves a
  // width of 0. One further, at 17, the point itself is refused.
  EXPECT_XQ_ASSERT(rect({16, 0}, {0, 0, 4, 4}, 1, 0), "ImgBlt: the clipped rectangle holds no whole block");
  EXPECT_XQ_ASSERT(rect({17, 0}, {0, 0, 4, 4}, 1, 0), "ImgBlt: destination point outside");
  // The right side, 2, is less than the left side, 4.
  EXPECT_XQ_ASSERT(rect({0, 0}, {4, 0, 2, 4}, 1, 0), "ImgBlt");
  // Unlike ImgBlt, which takes a level count of 0 as nothing to do, the rectangle call refuses it.
  EXPECT_XQ_ASSERT(rect({0, 0}, {0, 0, 4, 4}, 0, 0), "ImgBlt");
  EXPECT_XQ_ASSERT(rect({0, 0}, {0, 0, 4, 4}, 13, 0), "ImgBlt");
  // A width of 12 is not a power of two, although the rectangle itself would fit.
  EXPECT_XQ_ASSERT(rect({0, 0}, {0, 0, 4, 4}, 1, 0, PIXEL_RGB565, {12, 16}), "ImgBlt: sizes must be powers of two");
  EXPECT_XQ_ASSERT(rect({0, 0}, {0, 0, 4, 4}, 1, 6), "ImgBlt: preserve alpha and preserve rgb");
  // RGB 565 has no alpha to preserve, just as A 8 in the next check has no colour.
  EXPECT_XQ_ASSERT(rect({0, 0}, {0, 0, 4, 4}, 1, IMG_BLT_PRESERVE_ALPHA), "ImgBlt: preserve alpha onto");
  EXPECT_XQ_ASSERT(rect({0, 0}, {0, 0, 4, 4}, 1, IMG_BLT_PRESERVE_RGB, PIXEL_A8), "ImgBlt: preserve rgb onto");
  // DXT1 is written in whole 4 x 4 blocks, and x = 2 falls inside one.
  EXPECT_XQ_ASSERT(rect({2, 0}, {0, 0, 4, 4}, 1, 0, PIXEL_DXT1), "ImgBlt: rectangle not aligned");
}

}  // namespace
