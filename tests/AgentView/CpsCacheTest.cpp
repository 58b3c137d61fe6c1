// The composite texture cache: shared textures per file and resolution,
// stand-ins synthesized from the low-resolution file and replaced once the
// file arrives, the half-size request, the missing-file line, emptying.
#include "Engine/Graphics/GrTexInternal.h"
#include "AgentView/CpsBaseInternal.h"
#include "AgentView/CpsTexInternal.h"
#include "support/agentview/CpsTexKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Puts small pictures into a test archive, requests them from the composite texture cache under
// different flags, and reads their texels back. Colours depend on block and mip level, so a
// picture taken from the wrong file or level shows as a wrong colour. Object identity and the
// cache's entry count tell whether a request shared, added or replaced an entry. Missing files are
// checked through the log, which is emptied as it is read, so the order of those checks matters.
constexpr uint32_t kCpsCacheFile = 50001;  // its low-resolution file is 50002

uint32_t CpsCacheLevelColour(uint32_t x, uint32_t y, uint32_t level) { return ContentExactBlockColour(level, x / 4, y / 4); }
// The offset of 100 keeps these colours on other level numbers than the first pattern, so a texel
// tells which of two files it came from.
uint32_t CpsCacheOtherColour(uint32_t x, uint32_t y, uint32_t level) {
  return ContentExactBlockColour(100 + level, x / 4, y / 4);
}

// Handles differ per reference even for one texture, so tests of sharing must compare the objects
// behind them.
CIGrTexture* CpsCacheObject(HGrTexture t) { return GrTexFromHandle(t); }

class CpsCacheTest : public CpsTexKit {
 protected:
  HGrTexture Get(uint32_t id, uint32_t flags, uint32_t* synthesized = nullptr) {
    return Keep(CpsCacheGetTexture(id, flags, synthesized));
  }
  // Taking the log empties it: a second call sees only lines written since the first, so two parts
  // of the same output cannot be checked by two calls.
  bool Logged(const std::string& part) {
    const std::vector<std::string> lines = TakeLog();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
  }
};

TEST_F(CpsCacheTest, RequestsOfOneKeyShareOneTextureAndTheLowResolutionKeyIsApart) {
  PutTexture(kCpsCacheFile, PIXEL_DXT5, 64, 32, 1, CpsCacheLevelColour);
  PutTexture(kCpsCacheFile + 1, PIXEL_DXT5, 32, 16, 1, CpsCacheOtherColour);
  // Starts at neither 0 nor 1, so the check below also proves that the cache wrote the result.
  uint32_t synthesized = 7;
  HGrTexture a = Get(kCpsCacheFile, CPS_CACHE_SYNTHESIZE, &synthesized);
  HGrTexture b = Get(kCpsCacheFile, CPS_CACHE_SYNTHESIZE);
  EXPECT_EQ(synthesized, 0u);
  EXPECT_NE(a, b);  // two references
  EXPECT_EQ(CpsCacheObject(a), CpsCacheObject(b));
  EXPECT_EQ(CpsPartTextureCache().Count(), 1u);

  HGrTexture low = Get(kCpsCacheFile, CPS_CACHE_LOW_RES);
  EXPECT_NE(CpsCacheObject(low), CpsCacheObject(a));
  // The low-resolution key is the file id with an extra bit, so both entries stand side by side.
  EXPECT_EQ(CpsPartTextureCache().Count(), 2u);
  const CpsKitPicture full = Read(a), half = Read(low);
  EXPECT_EQ(full.width, 64u);
  EXPECT_EQ(half.width, 32u);
  EXPECT_EQ(full.At(5, 5), CpsCacheLevelColour(5, 5, 0));
  EXPECT_EQ(half.At(5, 5), CpsCacheOtherColour(5, 5, 0));
  EXPECT_TRUE(CpsPartTextureCache().Find(kCpsCacheFile | CPS_CACHE_KEY_LOW_RES));
}

TEST_F(CpsCacheTest, AMissingFileIsSynthesizedUntilItArrives) {
  PutTexture(kCpsCacheFile + 1, PIXEL_DXT5, 64, 32, 7, CpsCacheLevelColour);
  uint32_t synthesized = 0;
  HGrTexture stand = Get(kCpsCacheFile, CPS_CACHE_SYNTHESIZE, &synthesized);
  EXPECT_EQ(synthesized, 1u);
  EXPECT_FALSE(Logged("missing"));  // the stand-in is only traced
  // The 64 x 32 file has seven levels (64 down to 1 wide); doubling puts a 128 x 64 level on top,
  // which makes eight.
  ASSERT_EQ(Levels(stand), 8u);
  const CpsKitPicture top = Read(stand);
  EXPECT_EQ(top.width, 128u);
  EXPECT_EQ(top.height, 64u);
  // Level k + 1 is the file's level k.
  for (uint32_t k = 0; k < 7; ++k) {
    const CpsKitPicture level = Read(stand, k + 1);
    EXPECT_EQ(level.width, std::max(1u, 64u >> k)) << k;
    for (uint32_t y = 0; y < level.height; ++y)
      for (uint32_t x = 0; x < level.width; ++x)
        ASSERT_EQ(level.At(x, y), CpsCacheLevelColour(x, y, k)) << k << " " << x << "," << y;
  }
  // The top level is the file's top scaled up (filtered, coded again): a
  // block's middle keeps about its colour.
  EXPECT_TRUE(CpsKitNear(top.At(4 * 2 + 3, 4 * 2 + 3), CpsCacheLevelColour(4, 4, 0), 12));

  // A plain request while the file is missing answers the stand-in.
  synthesized = 0;
  HGrTexture again = Get(kCpsCacheFile, CPS_CACHE_FILE, &synthesized);
  EXPECT_EQ(synthesized, 1u);
  EXPECT_EQ(CpsCacheObject(again), CpsCacheObject(stand));

  // Once the file is there the stand-in goes.
  PutTexture(kCpsCacheFile, PIXEL_DXT5, 128, 64, 1, CpsCacheOtherColour);
  // The variable still holds 1 from the request before, so reading 0 shows that it was written
  // again.
  HGrTexture real = Get(kCpsCacheFile, CPS_CACHE_FILE, &synthesized);
  EXPECT_EQ(synthesized, 0u);
  EXPECT_NE(CpsCacheObject(real), CpsCacheObject(stand));
  EXPECT_EQ(CpsPartTextureCache().Count(), 1u);
  EXPECT_EQ(CpsPartTextureCache().Find(kCpsCacheFile)->synthesized, 0u);
  EXPECT_EQ(Read(real).At(9, 9), CpsCacheOtherColour(9, 9, 0));
  EXPECT_EQ(Read(stand).width, 128u);  // what a holder has stays usable
}

TEST_F(CpsCacheTest, TheHalfSizeRequestDropsTheTopLevel) {
  PutTexture(kCpsCacheFile, PIXEL_DXT5, 64, 64, 5, CpsCacheLevelColour);
  HGrTexture half = Get(kCpsCacheFile, CPS_CACHE_HALF);
  // The expected count comes from the size alone, not from the file, whose five levels end at 4 x
  // 4 and would leave only four once the top is dropped.
  EXPECT_EQ(Levels(half), GrImageLevelCount({32, 32}));
  const CpsKitPicture p = Read(half);
  EXPECT_EQ(p.width, 32u);
  // The half picture's top is the file's level 1: texel (6, 1) lies in block (1, 0) and carries
  // that level's colour.
  EXPECT_EQ(p.At(6, 1), CpsCacheLevelColour(6, 1, 1));
  // It answers the low-resolution key.
  EXPECT_TRUE(CpsPartTextureCache().Find(kCpsCacheFile | CPS_CACHE_KEY_LOW_RES));
}

TEST_F(CpsCacheTest, MissingFilesAreLoggedWithTheIdLoaded) {
  struct Case {
    uint32_t flags;
    bool lowResFilePresent;
    // The file id expected in the log line, which is also the file put into the archive afterwards
    // to let the waiting work finish.
    uint32_t logged;
  };
  const Case cases[] = {
      {CPS_CACHE_FILE, false, kCpsCacheFile},
      {CPS_CACHE_LOW_RES, false, kCpsCacheFile + 1},
      {CPS_CACHE_SYNTHESIZE, false, kCpsCacheFile},  // no low-resolution file either: the loader's
      {CPS_CACHE_HALF, true, kCpsCacheFile},         // never synthesized
  };
  for (const Case& c : cases) {
    if (c.lowResFilePresent) PutTexture(kCpsCacheFile + 1, PIXEL_DXT1, 32, 32, 1, CpsCacheLevelColour);
    TakeLog();
    uint32_t synthesized = 9;
    HGrTexture t = Get(kCpsCacheFile, c.flags, &synthesized);
    EXPECT_EQ(synthesized, 0u) << c.flags;
    EXPECT_TRUE(Logged("Composite texture file " + std::to_string(c.logged) + " missing.")) << c.flags;
    // Work on the texture waits for the file, which arrives.
    PutTexture(c.logged, PIXEL_DXT1, 32, 32, 6, CpsCacheLevelColour);
    Read(t);
    // The first and third cases use the same key. Without emptying, the third could be answered
    // from the first one's entry and log nothing; the files are removed so that the next case
    // finds them missing again.
    CpsFreeTextureCaches();
    m_archive.Remove(kCpsCacheFile, 0);
    m_archive.Remove(kCpsCacheFile + 1, 0);
  }
}

TEST_F(CpsCacheTest, ALowResolutionFileThatCannotBeDoubledSynthesizesNothing) {
  const std::vector<uint8_t> notAnImage(64, 0x5A);
  m_archive.Add(kCpsCacheFile + 1, 0, notAnImage);
  EXPECT_EQ(CpsCacheSynthesize(kCpsCacheFile + 1), nullptr);
  PutTexture(kCpsCacheFile + 1, PIXEL_ARGB8888, 12, 8, 1, CpsCacheLevelColour);  // not a power of two
  EXPECT_EQ(CpsCacheSynthesize(kCpsCacheFile + 1), nullptr);
  uint32_t synthesized = 9;
  Get(kCpsCacheFile, CPS_CACHE_SYNTHESIZE, &synthesized);
  EXPECT_EQ(synthesized, 0u);
  EXPECT_TRUE(Logged("Composite texture file 50001 missing."));
}

TEST_F(CpsCacheTest, EmptyingReleasesBothCaches) {
  PutTexture(kCpsCacheFile, PIXEL_DXT1, 16, 16, 1, CpsCacheLevelColour);
  HGrTexture held = Get(kCpsCacheFile, CPS_CACHE_FILE);
  // This handle is not passed to Keep; it is handed to the monster cache and the test never closes
  // it.
  CpsMonsterTextureCache().Add(7, 0, CpsCacheGetTexture(kCpsCacheFile, CPS_CACHE_FILE, nullptr));
  // Comparing this address later is sound only because the held reference keeps the old texture
  // alive, so a new one cannot be given the same address.
  CIGrTexture* before = CpsCacheObject(held);
  CpsFreeTextureCaches();
  EXPECT_EQ(CpsPartTextureCache().Count(), 0u);
  EXPECT_EQ(CpsMonsterTextureCache().Count(), 0u);
  EXPECT_EQ(Read(held).At(1, 1), CpsCacheLevelColour(1, 1, 0));  // the caller's reference lives on
  HGrTexture fresh = Get(kCpsCacheFile, CPS_CACHE_FILE);
  EXPECT_NE(CpsCacheObject(fresh), before);
}

TEST_F(CpsCacheTest, TheCachesEmptyWhenTheLastCompositeGoes) {
  // A composite left alive elsewhere would keep the second delete below from being the last one,
  // and the caches would not empty.
  ASSERT_EQ(CpsLiveFirst(), nullptr);
  const float origin[3] = {0, 0, 0};
  auto* first = new CompositePlain(kCpsCacheFile + 10, 0, origin);  // no such file: the placeholder
  auto* second = new CompositePlain(kCpsCacheFile + 10, 0, origin);
  PutTexture(kCpsCacheFile, PIXEL_DXT1, 16, 16, 1, CpsCacheLevelColour);
  // The caller's reference is closed at once, so the entry counted below is there on the cache's
  // account alone.
  HandleClose(CpsCacheGetTexture(kCpsCacheFile, CPS_CACHE_FILE, nullptr));
  // One call fills two places: the low-resolution key becomes the second entry of the part cache,
  // though its file is missing, and the texture becomes the monster cache's single entry.
  CpsMonsterTextureCache().Add(7, 0, CpsCacheGetTexture(kCpsCacheFile, CPS_CACHE_LOW_RES, nullptr));
  // One composite is still alive after this, so both caches must keep their entries; only the
  // second delete empties them.
  delete first;
  EXPECT_EQ(CpsPartTextureCache().Count(), 2u);
  EXPECT_EQ(CpsMonsterTextureCache().Count(), 1u);
  delete second;
  EXPECT_EQ(CpsPartTextureCache().Count(), 0u);
  EXPECT_EQ(CpsMonsterTextureCache().Count(), 0u);
}

}  // namespace
