// The shared icon texture cache and the module's one instance.
#include "Game/Controls/GmCtlTextureCacheApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"

#include <cstddef>

namespace {

// The instance that all users share, alive exactly while s_gmTexCacheUsers is above 0. That count
// is separate from the users of a single entry, which only protect that entry from being trimmed.
GmCtlTextureCache* s_gmTexCache = nullptr;
uint32_t s_gmTexCacheUsers = 0;

#define GM_TEX_CACHE_ASSERT(expr) EDASSERTMSG(expr, "GmCtlTextureCache: " #expr)

// Every read moves its entry: the list's append is done here in line.
void GmTexCacheMakeRecent(GmCtlTextureCache* cache, GmCtlTextureCacheEntry* entry) {
  // The links are not symmetric: prev points to a ListLink, next holds the address of the
  // following entry as an integer. Hence the cast to an entry on the way forward and none on the
  // way back.
  ListLink* head = &cache->useOrder.Raw()->head;
  ListLink* link = &entry->useLink;
  if (head->prev == link) return;
  // Not the last: the next node is an entry.
  ListLink* prev = link->prev;
  reinterpret_cast<GmCtlTextureCacheEntry*>(link->next)->useLink.prev = prev;
  prev->next = link->next;
  link->prev = head->prev;
  // The old tail's next, the end mark, has to be taken over before the next line overwrites it.
  // Moving A in A, B, C joins the head to B, then hangs A behind C: B, C, A.
  link->next = head->prev->next;
  head->prev->next = reinterpret_cast<uintptr_t>(entry);
  head->prev = link;
}

// The key alone decides: equal keys have equal hashes.
inline GmCtlTextureCacheEntry* GmTexCacheFind(const GmCtlTextureCache* cache, uint32_t fileId) {
  const HashRaw* raw = const_cast<GmCtlTextureCache*>(cache)->table.Raw();
  // Different ids can share a bucket, so the chain is walked until the key itself matches.
  for (void* item = HashRawBucketFirst(raw, GmCtlTextureCacheHash(fileId)); item; item = HashRawBucketNext(raw, item))
    if (static_cast<GmCtlTextureCacheEntry*>(item)->key == fileId) return static_cast<GmCtlTextureCacheEntry*>(item);
  return nullptr;
}

HGrTexture GmTexCacheLoad(const GmCtlTextureCache* cache, uint32_t fileId) {
  wchar name[FILE_NAME_CHARS];
  FileIdStreamToName(fileId, 0, name);
  HGrTexture loaded = GrTextureLoad(name, GM_CTL_TEX_CACHE_LOAD_FLAGS);
  // A failed load returns null even with a pad set, so there is never a blank texture in place of
  // a missing one.
  if (!cache->padSet || !loaded) return loaded;
  const GmCtlTexturePad& pad = cache->pad;
  // The picture is copied into the corner of a blank texture of the pad's size. The loaded one is
  // then closed, so the caller owns a single handle either way.
  HGrTexture padded = GrTextureCreateBlank(pad.format, ImgSize{pad.width, pad.height}, 0,
                                           GM_CTL_TEX_CACHE_LOAD_FLAGS);
  GrTextureCopy(padded, ImgPoint{0, 0}, loaded, 0);
  HandleClose(loaded);
  return padded;
}

// Does not look for an existing entry; callers must have done so, or the key would be in the table
// twice. A failed load is stored too, with a null texture, so the file is not tried again while
// the entry lives.
GmCtlTextureCacheEntry* GmTexCacheAdd(GmCtlTextureCache* cache, uint32_t fileId) {
  GmCtlTextureCacheEntry* entry = cache->entries.New();
  entry->key = fileId;
  entry->texture = GmTexCacheLoad(cache, fileId);
  cache->table.Add(entry, GmCtlTextureCacheHash(fileId));
  cache->useOrder.AddTail(entry);
  ++cache->count;
  return entry;
}

// Takes the entry out of both the table and the use order before deleting it, as either would
// otherwise keep a dangling link. Trim and Clear call this on the entry their loop stands on, so
// they rely on the list's iterator already knowing the next one.
void GmTexCacheFree(GmCtlTextureCache* cache, GmCtlTextureCacheEntry* entry) {
  HandleCloseSafe(entry->texture);
  cache->table.Remove(entry);
  cache->useOrder.Unlink(entry);
  --cache->count;
  cache->entries.Delete(entry);
}

}  // namespace

GmCtlTextureCache::GmCtlTextureCache()
    : table(HASH_LINK_OFFSET(GmCtlTextureCacheEntry, link), GM_CTL_TEX_CACHE_BUCKETS_FIRST,
            GM_CTL_TEX_CACHE_BUCKETS_MAX),
      useOrder(LIST_LINK_OFFSET(GmCtlTextureCacheEntry, useLink)) {}

// The destructor frees no entries itself; GmCtlTextureCacheClear must have run.
GmCtlTextureCache::~GmCtlTextureCache() { GM_TEX_CACHE_ASSERT(count == 0); }

uint32_t GmCtlTextureCacheHash(uint32_t fileId) { return HashDword(fileId); }

void GmCtlTextureCacheInit(GmCtlTextureCache* cache) {
  GM_TEX_CACHE_ASSERT(cache && cache->count == 0);
  cache->table.Resize(GM_CTL_TEX_CACHE_BUCKETS_FIRST);
  cache->padSet = false;
  cache->pad = {};
}

// A plain look: it neither adds a user nor changes the use order.
GmCtlTextureCacheEntry* GmCtlTextureCacheLookup(const GmCtlTextureCache* cache, uint32_t fileId) {
  GM_TEX_CACHE_ASSERT(cache);
  return GmTexCacheFind(cache, fileId);
}

GmCtlTextureCacheEntry* GmCtlTextureCacheFindOrAdd(GmCtlTextureCache* cache, uint32_t fileId) {
  GmCtlTextureCacheEntry* entry = GmCtlTextureCacheLookup(cache, fileId);
  return entry ? entry : GmTexCacheAdd(cache, fileId);
}

// Adds a user on each call, to be paired with one GmCtlTextureCacheReleaseEntry. The texture is
// optional: with a null pointer the entry is only held and keeps its place in the use order. A
// handle given out is a duplicate that the caller has to close.
GmCtlTextureCacheEntry* GmCtlTextureCacheAcquireEntry(GmCtlTextureCache* cache, uint32_t fileId,
                                                      HGrTexture* texture) {
  GmCtlTextureCacheEntry* entry = GmCtlTextureCacheFindOrAdd(cache, fileId);
  ++entry->users;
  if (texture) {
    *texture = entry->texture ? HandleDuplicate(entry->texture) : nullptr;
    GmTexCacheMakeRecent(cache, entry);
  }
  return entry;
}

void GmCtlTextureCacheGetTexture(GmCtlTextureCache* cache, uint32_t fileId, HGrTexture* texture) {
  GM_TEX_CACHE_ASSERT(cache && texture);
  GmCtlTextureCacheEntry* entry = GmTexCacheFind(cache, fileId);
  // For entries the caller already holds: nothing is loaded and no user is added.
  GM_TEX_CACHE_ASSERT(entry && entry->users > 0);
  *texture = entry->texture ? HandleDuplicate(entry->texture) : nullptr;
  GmTexCacheMakeRecent(cache, entry);
}

void GmCtlTextureCacheReleaseEntry(GmCtlTextureCache* cache, uint32_t fileId) {
  GmCtlTextureCacheEntry* entry = GmCtlTextureCacheLookup(cache, fileId);
  GM_TEX_CACHE_ASSERT(entry);
  GM_TEX_CACHE_ASSERT(entry->users > 0);
  // At 0 users the entry stays cached, ready for the next use, until a trim or clear removes it.
  --entry->users;
}

void GmCtlTextureCacheSetPad(GmCtlTextureCache* cache, const GmCtlTexturePad* pad) {
  GM_TEX_CACHE_ASSERT(cache);
  // Applies to later loads only; textures already cached keep the size they were loaded with.
  cache->padSet = pad != nullptr;
  cache->pad = pad ? *pad : GmCtlTexturePad{};
}

// Frees idle entries from the least recently used on. Entries in use are skipped, so the cache may
// stay above the target: with 10 entries, a target of 6 and only 3 idle ones, it ends at 7.
void GmCtlTextureCacheTrim(GmCtlTextureCache* cache, uint32_t target) {
  GM_TEX_CACHE_ASSERT(cache);
  if (cache->count <= target) return;
  uint32_t toGo = cache->count - target;
  for (GmCtlTextureCacheEntry* entry : cache->useOrder) {
    if (!toGo) break;
    if (entry->users) continue;
    GmTexCacheFree(cache, entry);
    --toGo;
  }
}

void GmCtlTextureCacheClear(GmCtlTextureCache* cache) {
  GM_TEX_CACHE_ASSERT(cache);
  for (GmCtlTextureCacheEntry* entry : cache->useOrder) {
    // Unlike a trim, clearing tolerates no entry in use.
    GM_TEX_CACHE_ASSERT(entry->users == 0);
    GmTexCacheFree(cache, entry);
  }
  GM_TEX_CACHE_ASSERT(cache->count == 0);
  cache->padSet = false;
  cache->pad = {};
  cache->table.Resize(GM_CTL_TEX_CACHE_BUCKETS_FIRST);
}

GmCtlTextureCache* GmCtlTextureCacheAcquire() {
  // The first user creates the instance; each later one only raises the count and gets the same
  // pointer.
  if (s_gmTexCacheUsers++ == 0) {
    EDASSERTMSG(!s_gmTexCache, "GmCtlSkImage: a cache without users");
    s_gmTexCache = new GmCtlTextureCache;
    GmCtlTextureCacheInit(s_gmTexCache);
  }
  return s_gmTexCache;
}

void GmCtlTextureCacheReleaseUser() {
  EDASSERTMSG(s_gmTexCacheUsers > 0, "GmCtlSkImage: released without a user");
  if (--s_gmTexCacheUsers) return;
  // Cleared before the delete, because the destructor asserts an empty cache. The pointer is then
  // reset, which the next first user asserts.
  GmCtlTextureCacheClear(s_gmTexCache);
  delete s_gmTexCache;
  s_gmTexCache = nullptr;
}

void GmCtlTextureCachePreload(uint32_t count, const uint32_t* fileIds) {
  EDASSERTMSG(s_gmTexCache, "GmCtlSkImage: preload without a cache");
  EDASSERTMSG(fileIds || count == 0, "GmCtlSkImage: preload of a null list");
  // Preloaded entries get no user, so a trim may drop them before they are needed. An id that is
  // repeated or already cached is not loaded again.
  for (uint32_t i = 0; i < count; ++i) GmCtlTextureCacheFindOrAdd(s_gmTexCache, fileIds[i]);
}

GmCtlTextureCache* GmCtlTextureCacheCurrent() { return s_gmTexCache; }
uint32_t GmCtlTextureCacheUserCount() { return s_gmTexCacheUsers; }

// Returns 0 alike for no cache, an unknown id and an entry without users.
uint32_t GmCtlTextureCacheEntryUsers(uint32_t fileId) {
  const GmCtlTextureCache* cache = GmCtlTextureCacheCurrent();
  const GmCtlTextureCacheEntry* entry = cache ? GmCtlTextureCacheLookup(cache, fileId) : nullptr;
  return entry ? uint32_t(entry->users) : 0;
}

#undef GM_TEX_CACHE_ASSERT
