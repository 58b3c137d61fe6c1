// The icon texture cache: one entry per file id, users counted, idle entries
// kept until a trim takes the least recently used, padding into a larger
// texture, and the module's one cache from its first user to its last.
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Game/Controls/GmCtlTextureCacheApi.h"
#include "Game/View/GmContextApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/TestAssert.h"
#include "support/agentview/CpsTexKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kGmTexIconFirst = 4000;
constexpr uint32_t kGmTexIconPadded = 4900;  // its own id: the renderer shares a loaded file by name
constexpr uint32_t kGmTexIconColour = 0xFF20A040u;

class GmCtlTextureCacheTest : public CpsTexKit {
 protected:
  void SetUp() override {
    CpsTexKit::SetUp();
    GmCtlTextureCacheInit(&cache);
  }
  void TearDown() override {
    for (GmCtlTextureCacheEntry* e : cache.useOrder) e->users = 0;
    GmCtlTextureCacheClear(&cache);
    CpsTexKit::TearDown();
  }
  // Icons of one colour, 4 x 4 unless told.
  void PutIcons(uint32_t first, uint32_t count, uint32_t side = 4) {
    for (uint32_t id = first; id < first + count; ++id)
      PutTexture(id, PIXEL_ARGB8888, side, side, 1, [](uint32_t, uint32_t, uint32_t) { return kGmTexIconColour; });
  }
  // The keys from the least recently used on.
  std::vector<uint32_t> UseOrder() const {
    std::vector<uint32_t> keys;
    for (GmCtlTextureCacheEntry* e : cache.useOrder) keys.push_back(e->key);
    return keys;
  }
  uint32_t Users(uint32_t id) const {
    const GmCtlTextureCacheEntry* e = GmCtlTextureCacheLookup(&cache, id);
    return e ? uint32_t(e->users) : ~0u;
  }

  GmCtlTextureCache cache;
};

TEST_F(GmCtlTextureCacheTest, TwoUsersShareOneLoadAndTheIdleEntryStaysUntilATrim) {
  PutIcons(kGmTexIconFirst, 1);
  HGrTexture a = nullptr, b = nullptr;
  GmCtlTextureCacheAcquireEntry(&cache, kGmTexIconFirst, &a);
  GmCtlTextureCacheEntry* entry = GmCtlTextureCacheAcquireEntry(&cache, kGmTexIconFirst, &b);
  Keep(a);
  Keep(b);
  EXPECT_EQ(cache.count, 1u);
  EXPECT_EQ(entry->users, 2);
  EXPECT_EQ(GrTexFromHandle(a), GrTexFromHandle(entry->texture));
  EXPECT_EQ(GrTexFromHandle(b), GrTexFromHandle(entry->texture));
  EXPECT_EQ(Read(a).At(1, 1), kGmTexIconColour);

  GmCtlTextureCacheReleaseEntry(&cache, kGmTexIconFirst);
  GmCtlTextureCacheReleaseEntry(&cache, kGmTexIconFirst);
  EXPECT_EQ(Users(kGmTexIconFirst), 0u);
  EXPECT_EQ(GmCtlTextureCacheLookup(&cache, kGmTexIconFirst), entry);  // still loaded
  GmCtlTextureCacheTrim(&cache, 0);
  EXPECT_EQ(GmCtlTextureCacheLookup(&cache, kGmTexIconFirst), nullptr);
  EXPECT_EQ(cache.count, 0u);
}

// Only a read that hands out the texture makes an entry the most recent;
// an acquire without an out keeps the entry where it is.
TEST_F(GmCtlTextureCacheTest, ReadsMoveAnEntryToTheRecentEnd) {
  PutIcons(kGmTexIconFirst, 4);
  for (uint32_t id = kGmTexIconFirst; id < kGmTexIconFirst + 4; ++id) GmCtlTextureCacheFindOrAdd(&cache, id);
  const uint32_t a = kGmTexIconFirst, b = a + 1, c = a + 2, d = a + 3;
  ASSERT_EQ(UseOrder(), (std::vector<uint32_t>{a, b, c, d}));

  GmCtlTextureCacheAcquireEntry(&cache, a, nullptr);
  EXPECT_EQ(UseOrder(), (std::vector<uint32_t>{a, b, c, d}));
  HGrTexture t = nullptr;
  GmCtlTextureCacheAcquireEntry(&cache, b, &t);
  Drop(Keep(t));
  EXPECT_EQ(UseOrder(), (std::vector<uint32_t>{a, c, d, b}));
  GmCtlTextureCacheGetTexture(&cache, a, &t);
  Drop(Keep(t));
  EXPECT_EQ(UseOrder(), (std::vector<uint32_t>{c, d, b, a}));
}

// 170 entries, 20 of them in use and scattered through the order: a trim to
// 100 takes 70 idle ones from the least recent end; a trim to 0 takes every
// idle one and keeps the 20 in use.
TEST_F(GmCtlTextureCacheTest, TrimTakesIdleEntriesFromTheLeastRecentEndAndKeepsThoseInUse) {
  PutIcons(kGmTexIconFirst, 170);
  std::vector<uint32_t> idle;
  for (uint32_t i = 0; i < 170; ++i) {
    const uint32_t id = kGmTexIconFirst + i;
    if (i % 8 == 3 && i < 160) {
      GmCtlTextureCacheAcquireEntry(&cache, id, nullptr);
    } else {
      GmCtlTextureCacheFindOrAdd(&cache, id);
      idle.push_back(id);
    }
  }
  ASSERT_EQ(cache.count, 170u);
  ASSERT_EQ(idle.size(), 150u);

  GmCtlTextureCacheTrim(&cache, 100);
  EXPECT_EQ(cache.count, 100u);
  for (size_t i = 0; i < idle.size(); ++i)
    EXPECT_EQ(GmCtlTextureCacheLookup(&cache, idle[i]) != nullptr, i >= 70) << idle[i];
  for (uint32_t i = 3; i < 160; i += 8) EXPECT_EQ(Users(kGmTexIconFirst + i), 1u);

  GmCtlTextureCacheTrim(&cache, 0);
  EXPECT_EQ(cache.count, 20u);
  for (GmCtlTextureCacheEntry* e : cache.useOrder) EXPECT_EQ(e->users, 1) << e->key;
  GmCtlTextureCacheTrim(&cache, 20);  // at the target: nothing happens
  EXPECT_EQ(cache.count, 20u);
}

TEST_F(GmCtlTextureCacheTest, APadFormatPutsTheIconAtTheCornerOfALargerTexture) {
  PutTexture(kGmTexIconPadded, PIXEL_ARGB8888, 32, 32, 1,
             [](uint32_t x, uint32_t y, uint32_t) { return 0xFF000000u | (x * 8) << 16 | (y * 8); });
  PutIcons(kGmTexIconFirst, 1);
  const GmCtlTexturePad pad{PIXEL_ARGB8888, 64, 64};
  GmCtlTextureCacheSetPad(&cache, &pad);
  HGrTexture t = nullptr;
  GmCtlTextureCacheAcquireEntry(&cache, kGmTexIconPadded, &t);
  const CpsKitPicture p = Read(Keep(t));
  ASSERT_EQ(p.width, 64u);
  ASSERT_EQ(p.height, 64u);
  EXPECT_EQ(p.At(0, 0), 0xFF000000u);
  EXPECT_EQ(p.At(31, 0), 0xFFF80000u);
  EXPECT_EQ(p.At(5, 31), 0xFF2800F8u);
  EXPECT_EQ(p.At(32, 0) >> 24, 0u);  // beyond the icon: blank
  EXPECT_EQ(p.At(0, 32) >> 24, 0u);

  GmCtlTextureCacheSetPad(&cache, nullptr);  // entries made from now on are the file's own size
  GmCtlTextureCacheAcquireEntry(&cache, kGmTexIconFirst, &t);
  EXPECT_EQ(Read(Keep(t)).width, 4u);
}

// Keys whose hashes share the low three bits land in one of the first 8
// buckets: the fifth of them doubles the table, and every key stays found.
TEST_F(GmCtlTextureCacheTest, TheTableDoublesWhenAFifthKeyLandsInOneBucket) {
  std::vector<uint32_t> keys;
  for (uint32_t k = 1; keys.size() < 5; ++k)
    if ((GmCtlTextureCacheHash(k) & 7) == (GmCtlTextureCacheHash(1) & 7)) keys.push_back(k);
  PutIcons(keys[0], 1);
  for (uint32_t k : keys)
    if (k != keys[0]) PutIcons(k, 1);
  for (size_t i = 0; i < 4; ++i) GmCtlTextureCacheFindOrAdd(&cache, keys[i]);
  EXPECT_EQ(cache.table.BucketCount(), 8u);
  GmCtlTextureCacheFindOrAdd(&cache, keys[4]);
  EXPECT_EQ(cache.table.BucketCount(), 16u);
  for (uint32_t k : keys) EXPECT_NE(GmCtlTextureCacheLookup(&cache, k), nullptr) << k;
  const uint8_t bytes[4] = {4, 3, 2, 1};
  EXPECT_EQ(GmCtlTextureCacheHash(0x01020304), HashCalc(bytes, 4, 0x325D1EAE));
}

TEST_F(GmCtlTextureCacheTest, MisuseIsFatal) {
  PutIcons(kGmTexIconFirst, 1);
  GmCtlTextureCacheFindOrAdd(&cache, kGmTexIconFirst);
  HGrTexture t = nullptr;
  EXPECT_XQ_ASSERT(GmCtlTextureCacheGetTexture(&cache, kGmTexIconFirst, nullptr), "GmCtlTextureCache");
  EXPECT_XQ_ASSERT(GmCtlTextureCacheGetTexture(&cache, kGmTexIconFirst, &t), "GmCtlTextureCache");  // idle
  EXPECT_XQ_ASSERT(GmCtlTextureCacheGetTexture(&cache, 77, &t), "GmCtlTextureCache");
  EXPECT_XQ_ASSERT(GmCtlTextureCacheReleaseEntry(&cache, 77), "GmCtlTextureCache");
  EXPECT_XQ_ASSERT(GmCtlTextureCacheReleaseEntry(&cache, kGmTexIconFirst), "GmCtlTextureCache");
  EXPECT_XQ_ASSERT(GmCtlTextureCacheTrim(nullptr, 100), "GmCtlTextureCache");
  GmCtlTextureCacheAcquireEntry(&cache, kGmTexIconFirst, nullptr);
  EXPECT_XQ_ASSERT(GmCtlTextureCacheClear(&cache), "GmCtlTextureCache");
}

// ---- The module's cache and its entry points --------------------------------------------------

class GmCtlTextureModuleTest : public CpsTexKit {
 protected:
  void TearDown() override {
    while (GmCtlTextureCacheUserCount()) GmCtlTextureCacheReleaseUser();
    CpsTexKit::TearDown();
  }
};

TEST_F(GmCtlTextureModuleTest, TheFirstUserMakesTheCacheAndTheLastClearsAndFreesIt) {
  PutTexture(kGmTexIconFirst, PIXEL_ARGB8888, 4, 4, 1, [](uint32_t, uint32_t, uint32_t) { return kGmTexIconColour; });
  EXPECT_EQ(GmCtlTextureCacheCurrent(), nullptr);
  GmApiTrimTextureCache();  // the options window before any icon: nothing to do
  EXPECT_XQ_ASSERT(GmCtlTextureCachePreload(0, nullptr), "GmCtlSkImage");

  GmApiTextureCacheAcquire();
  GmCtlTextureCache* cache = GmCtlTextureCacheAcquire();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(GmCtlTextureCacheUserCount(), 2u);
  EXPECT_XQ_ASSERT(GmCtlTextureCachePreload(2, nullptr), "GmCtlSkImage");
  const uint32_t ids[] = {kGmTexIconFirst, kGmTexIconFirst + 1, kGmTexIconFirst};
  GmCtlTextureCachePreload(3, ids);
  EXPECT_EQ(cache->count, 2u);
  for (GmCtlTextureCacheEntry* e : cache->useOrder) EXPECT_EQ(e->users, 0);

  // The shell's look-up answers a reference of its own and adds nothing.
  HGrTexture found = GmCtlTextureCacheFind(kGmTexIconFirst);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Read(found).At(0, 0), kGmTexIconColour);
  HandleClose(found);
  EXPECT_EQ(GmCtlTextureCacheFind(kGmTexIconFirst + 9), nullptr);
  EXPECT_EQ(cache->count, 2u);

  // Preloaded entries are idle: a trim may take them before anyone shows them.
  GmCtlTextureCacheTrim(cache, 0);
  EXPECT_EQ(cache->count, 0u);

  GmCtlTextureCacheAcquireEntry(cache, kGmTexIconFirst, nullptr);
  GmCtlTextureCacheReleaseEntry(cache, kGmTexIconFirst);
  GmApiTextureCacheRelease();
  EXPECT_EQ(GmCtlTextureCacheCurrent(), cache);
  GmCtlTextureCacheReleaseUser();  // the last user: cleared and freed (ASan sees the rest)
  EXPECT_EQ(GmCtlTextureCacheCurrent(), nullptr);
  EXPECT_EQ(GmCtlTextureCacheFind(kGmTexIconFirst), nullptr);
  EXPECT_XQ_ASSERT(GmCtlTextureCacheReleaseUser(), "GmCtlSkImage");
}

TEST_F(GmCtlTextureModuleTest, TheEntryPointTrimsToAHundred) {
  GmCtlTextureCache* cache = GmCtlTextureCacheAcquire();
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < 130; ++i) {
    ids.push_back(kGmTexIconFirst + i);
    PutTexture(ids.back(), PIXEL_ARGB8888, 4, 4, 1, [](uint32_t, uint32_t, uint32_t) { return kGmTexIconColour; });
  }
  GmCtlTextureCachePreload(uint32_t(ids.size()), ids.data());
  GmApiTrimTextureCache();
  EXPECT_EQ(cache->count, 100u);
  EXPECT_EQ(GmCtlTextureCacheLookup(cache, ids[29]), nullptr);
  EXPECT_NE(GmCtlTextureCacheLookup(cache, ids[30]), nullptr);
}

}  // namespace
