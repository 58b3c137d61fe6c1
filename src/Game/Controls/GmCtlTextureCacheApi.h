#pragma once
// The one shared cache of skill and item icon textures: one texture per
// archive file id, shared by every control that shows it. Each entry counts
// its users; a release leaves an idle entry loaded (reopening a window finds
// its icons), and only a trim frees idle entries, least recently used first.
// The cache lives from its first module user to its last. UI thread only.
//
// Misuse is a fatal assertion ("GmCtlTextureCache"): a null texture out,
// reading or releasing a missing entry, a release below 0 users, clearing
// while an entry is in use.
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/ListApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Image/ImgApi.h"

#include <cstdint>

// Textures load with these flags (no level-of-detail bias, one level).
constexpr uint32_t GM_CTL_TEX_CACHE_LOAD_FLAGS = GR_TEX_NO_LOD | GR_TEX_ONE_LEVEL;
// What the module's trim keeps.
constexpr uint32_t GM_CTL_TEX_CACHE_TRIM_TARGET = 100;
// The table's bucket counts: the first, and the largest growth reaches.
constexpr uint32_t GM_CTL_TEX_CACHE_BUCKETS_FIRST = 8;
constexpr uint32_t GM_CTL_TEX_CACHE_BUCKETS_MAX = 1024;

// The bucket link and the key lie together: a look-up walks them only.
struct GmCtlTextureCacheEntry {
  HashLink link{};   // hash and bucket chain
  uint32_t key = 0;  // archive file id
  int32_t users = 0;
  HGrTexture texture = nullptr;
  ListLink useLink;  // use order, least recent first
};

// Entries made while it is set are blank textures of this format and size
// with the loaded icon copied to (0, 0).
struct GmCtlTexturePad {
  PixelFormat format;
  uint32_t width, height;
};

struct GmCtlTextureCache {
  GmCtlTextureCache();
  ~GmCtlTextureCache();  // must be cleared first
  GmCtlTextureCache(const GmCtlTextureCache&) = delete;
  GmCtlTextureCache& operator=(const GmCtlTextureCache&) = delete;

  TBlockPool<GmCtlTextureCacheEntry> entries{"GmCtlTextureCache::Entry"};  // side by side in memory
  Hash<GmCtlTextureCacheEntry> table;
  List<GmCtlTextureCacheEntry> useOrder;
  uint32_t count = 0;
  bool padSet = false;
  GmCtlTexturePad pad{};
};

// The key's hash: HashCalc over its four bytes, lowest first.
uint32_t GmCtlTextureCacheHash(uint32_t fileId);

// ---- Cache operations ----------------------------------------------------------------------
// Empties the table (8 buckets), the count and the pad format.
void GmCtlTextureCacheInit(GmCtlTextureCache* cache);
// The entry for `fileId`, made when missing; one more user. With `texture`,
// a new reference to its texture goes there and the entry becomes the most
// recent.
GmCtlTextureCacheEntry* GmCtlTextureCacheAcquireEntry(GmCtlTextureCache* cache, uint32_t fileId,
                                                      HGrTexture* texture);
// A new reference to the texture of an entry in use; the entry becomes the
// most recent.
void GmCtlTextureCacheGetTexture(GmCtlTextureCache* cache, uint32_t fileId, HGrTexture* texture);
// One user less; the entry stays.
void GmCtlTextureCacheReleaseEntry(GmCtlTextureCache* cache, uint32_t fileId);
// The entry for `fileId`, made idle when missing.
GmCtlTextureCacheEntry* GmCtlTextureCacheFindOrAdd(GmCtlTextureCache* cache, uint32_t fileId);
// The entry for `fileId`, or null; nothing changes.
GmCtlTextureCacheEntry* GmCtlTextureCacheLookup(const GmCtlTextureCache* cache, uint32_t fileId);
// Sets (or with null removes) the pad format of entries made from now on.
void GmCtlTextureCacheSetPad(GmCtlTextureCache* cache, const GmCtlTexturePad* pad);
// Frees idle entries from the least recent end until at most `target`
// remain or none idle is left. A null cache is a fatal assertion.
void GmCtlTextureCacheTrim(GmCtlTextureCache* cache, uint32_t target);
// Frees every entry (none may be in use), the pad format and the table.
void GmCtlTextureCacheClear(GmCtlTextureCache* cache);

// ---- The module's one cache ----------------------------------------------------------------
// One more user; the first makes the cache. Returns it.
GmCtlTextureCache* GmCtlTextureCacheAcquire();
// One user less; the last clears and frees the cache.
void GmCtlTextureCacheReleaseUser();
// Makes an idle entry for each id that has none. Needs the cache.
void GmCtlTextureCachePreload(uint32_t count, const uint32_t* fileIds);
// The cache, or null while it has no user.
GmCtlTextureCache* GmCtlTextureCacheCurrent();
uint32_t GmCtlTextureCacheUserCount();
// Test seam: the users of the module cache's entry for `fileId` (0 without one).
uint32_t GmCtlTextureCacheEntryUsers(uint32_t fileId);
