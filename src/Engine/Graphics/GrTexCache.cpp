// The texture name caches: one per kind (2D, cube), mapping a file name and
// its mip-chain key to the data object made for it, so that each file is read
// and decoded once. Files are read without waiting where the file layer
// allows: pending entries are polled at the end of a frame within a byte
// budget, and a device that needs the pixels sooner reads them on the spot.
#include "Engine/Graphics/GrFileReadInternal.h"
#include "Engine/Graphics/GrTexInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/StrApi.h"

#define GRTEX_ASSERT(expr) EDASSERTMSG(expr, "GrTexture: " #expr)

namespace {

constexpr uint32_t kPollInterval = 10;
constexpr uint32_t kPollByteBudget = 0xFFFF;
constexpr uint32_t kFirstBuckets = 8, kMostBuckets = 1024;

// The transparent 4 x 4 block a texture shows when its file failed.
const uint8_t kPlaceholderBlock[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

struct Messages {
  const wchar* missing;
  const wchar* unrecognized;
  const wchar* tooSmall;
  const wchar* notPowerOfTwo;
};
constexpr Messages k2dMessages = {u"Texture '%s' file not found", u"Texture '%s' format unrecognized",
                                  u"Texture '%s' dimensions too small", u"Texture '%s' dimensions not a power of two"};
constexpr Messages kCubeMessages = {u"Cube texture '%s' file not found", u"Cube texture '%s' format unrecognized",
                                    u"Cube texture '%s' dimensions too small",
                                    u"Cube texture '%s' dimensions not a power of two"};

struct GrTexCacheCache;
struct GrTexCacheEntry;

// An entry's place in the lookup: a plain node, since entries are polymorphic.
struct EntryNode {
  HashLink link;
  GrTexCacheEntry* entry;
};

struct GrTexCacheEntry final : GrTexLoader {
  GrTexCacheEntry(GrTexCacheCache* owner, const wchar* fileName, uint32_t key, CIGrTextureData* d);
  ~GrTexCacheEntry() override;
  bool OpenUnread() override { return file && !data->resident; }
  void ReadNow() override;
  void Reload(bool forced) override;
  bool Pending() override { return pending; }
  void Unlist() override;

  EntryNode node{{}, this};
  GrTexCacheCache* cache;
  wchar* name;
  uint32_t keyFlag;
  uint32_t lastPoll = 0;
  CIGrTextureData* data;  // owns the entry
  HFile file = nullptr;
  bool listed = false;
  bool pending = false;
  GrTexCacheEntry* prev = nullptr;
  GrTexCacheEntry* next = nullptr;
};

struct GrTexCacheCache {
  explicit GrTexCacheCache(bool isCube) : cube(isCube) {}
  bool cube;
  Hash<EntryNode> table{HASH_LINK_OFFSET(EntryNode, link), kFirstBuckets, kMostBuckets};
  GrTexCacheEntry* first = nullptr;
  GrTexCacheEntry* last = nullptr;
  uint32_t serial = 0;

  const Messages& Text() const { return cube ? kCubeMessages : k2dMessages; }
  void Unpend(GrTexCacheEntry* e) {
    if (!e->pending) return;
    (e->prev ? e->prev->next : first) = e->next;
    (e->next ? e->next->prev : last) = e->prev;
    e->prev = e->next = nullptr;
    e->pending = false;
  }
  void AppendPending(GrTexCacheEntry* e) {
    Unpend(e);
    e->prev = last;
    (last ? last->next : first) = e;
    last = e;
    e->pending = true;
  }
};

GrTexCacheCache g_cache2d(false);
GrTexCacheCache g_cacheCube(true);

GrTexCacheEntry::GrTexCacheEntry(GrTexCacheCache* owner, const wchar* fileName, uint32_t key, CIGrTextureData* d)
    : cache(owner), name(StrDupW(fileName)), keyFlag(key), lastPoll(owner->serial), data(d) {}

GrTexCacheEntry::~GrTexCacheEntry() {
  GrFileReadEnd(&file, nullptr);
  Unlist();
  cache->Unpend(this);
  MemFree(name);
}

void GrTexCacheEntry::Unlist() {
  if (listed) cache->table.Remove(&node);
  listed = false;
}

// Logs the message with the file's name and leaves the placeholder, valid mark cleared.
void Fail(GrTexCacheEntry* e, const wchar* message) {
  const GrFileShownName shown(e->name);
  LogMsgW(2, message, shown.text);
  CIGrTextureData* d = e->data;
  d->valid = 0;
  void* block = const_cast<uint8_t*>(kPlaceholderBlock);
  if (e->cache->cube) {
    auto* c = static_cast<CIGrTextureCubeData*>(d);
    if (c->faces) MemFree(c->faces);
    c->faces = nullptr;
    void* faceTables[6][1] = {{block}, {block}, {block}, {block}, {block}, {block}};
    ImgLevelTable faces[6];
    for (int k = 0; k < 6; ++k) faces[k] = faceTables[k];
    c->SetContent(faces, PIXEL_DXT1, {4, 4}, 1, 0, 0, nullptr);
  } else {
    auto* t = static_cast<CIGrTexture2dData*>(d);
    if (t->pixels) MemFree(t->pixels);
    t->pixels = nullptr;
    void* table[1] = {block};
    t->SetContent(table, PIXEL_DXT1, {4, 4}, 1, 0, 0, nullptr);
  }
}

bool PowerOfTwo(uint32_t v) { return (v & (v - 1)) == 0; }

// Decodes the contents and sets the data's content, or reports why not.
void Decode(GrTexCacheEntry* e, const void* bytes, uint32_t size) {
  const Messages& text = e->cache->Text();
  PixelFormat format = PIXEL_NONE;
  ImgSize dims{0, 0};
  uint32_t levels = 0;
  void* image = nullptr;
  int ok;
  if (e->cache->cube) {
    ImgLevelTable* cube = nullptr;
    ok = GrImageLoadDds(size, bytes, &cube, &format, &dims, &levels);
    image = cube;
  } else {
    ImgLevelTable mem = nullptr;
    ok = GrImageLoad(size, bytes, &mem, nullptr, &format, &dims, &levels);
    image = mem;
  }
  GRTEX_ASSERT((ok != 0) == (image != nullptr));
  const wchar* problem = nullptr;
  if (!image) {
    problem = text.unrecognized;
  } else if (dims.width <= 3 || dims.height <= 3) {
    problem = text.tooSmall;
  } else if (!PowerOfTwo(dims.width) || !PowerOfTwo(dims.height)) {
    problem = text.notPowerOfTwo;
  }
  if (problem) {
    if (image) MemFree(image);
    return Fail(e, problem);
  }
  int rejected = 0;
  if (e->cache->cube) {
    auto* c = static_cast<CIGrTextureCubeData*>(e->data);
    if (c->faces) MemFree(c->faces);
    c->faces = nullptr;
    c->SetContent(static_cast<ImgLevelTable*>(image), format, dims, levels, levels, 1, &rejected);
  } else {
    static_cast<CIGrTexture2dData*>(e->data)->SetContent(static_cast<ImgLevelTable>(image), format, dims, levels,
                                                          levels, 1, &rejected);
  }
  GRTEX_ASSERT(!rejected);
}

// One load attempt: 1 when done or still waiting, 0 when the file does not exist.
int AttemptHeld(GrTexCacheEntry* e, bool blocking, uint32_t* byteCounter) {
  if (!e->pending) return 1;
  const bool wasOpen = e->file != nullptr;
  const void* bytes = nullptr;
  uint32_t size = 0;
  const GrFileStep step = GrFileReadStep(e->name, &e->file, blocking, &bytes, &size);
  if (!wasOpen && e->file) e->cache->AppendPending(e);
  switch (step) {
    case GR_FILE_UNAVAILABLE:
    case GR_FILE_WAITING:
      return 1;
    case GR_FILE_MISSING:
      Fail(e, e->cache->Text().missing);
      return 0;
    case GR_FILE_UNREADABLE:
    case GR_FILE_READY:
      break;
  }
  if (byteCounter) *byteCounter += size;
  if (bytes) {
    Decode(e, bytes, size);
  } else {
    Fail(e, e->cache->Text().unrecognized);
  }
  GrFileReadEnd(&e->file, bytes);
  e->cache->Unpend(e);
  return 1;
}

// The same, with the data held: the content it is given runs the work queued
// on it, and a queued copy may hold its last reference. Without the hold the
// data, and this entry with it, would go while the file is still read.
// Answers 1 when the data went with this attempt (the entry is gone then).
int Attempt(GrTexCacheEntry* e, bool blocking, uint32_t* byteCounter) {
  CIGrTextureData* held = e->data->RefCount() > 0 ? e->data : nullptr;
  if (held) held->AddRef();
  const int result = AttemptHeld(e, blocking, byteCounter);
  if (!held) return result;
  const bool gone = held->RefCount() == 1;
  held->Release();
  return gone ? 1 : result;
}

void GrTexCacheEntry::ReadNow() {
  // A file gone since the first read was reported by the attempt; the entry
  // has nothing more to wait for.
  if (!Attempt(this, true, nullptr)) cache->Unpend(this);
}

void GrTexCacheEntry::Reload(bool forced) {
  const uint32_t keep = lastPoll;
  cache->AppendPending(this);
  lastPoll = keep;
  if (forced && OpenUnread()) ReadNow();
}

void Poll(GrTexCacheCache& c) {
  ++c.serial;
  uint32_t bytes = 0;
  while (GrTexCacheEntry* e = c.first) {
    if (c.serial - e->lastPoll < kPollInterval) break;
    e->lastPoll = c.serial;
    c.AppendPending(e);
    // A reload whose file has gone is reported and stops being polled.
    if (!Attempt(e, false, &bytes)) c.Unpend(e);
    if (bytes > kPollByteBudget) break;
  }
}

GrTexCacheEntry* GrTexCacheFind(GrTexCacheCache& c, const wchar* name, uint32_t key, uint32_t hash) {
  EntryNode* n = c.table.Find(
      hash, [&](const EntryNode& x) { return x.entry->keyFlag == key && StrCmpIW(x.entry->name, name) == 0; });
  return n ? n->entry : nullptr;
}

// The entry for a name, made with its data when new; *made tells which.
GrTexCacheEntry* GrTexCacheLookup(GrTexCacheCache& c, const wchar* name, uint32_t flags, bool* made) {
  const uint32_t key = (flags & GR_TEX_ONE_LEVEL) ? 0 : 1;
  const uint32_t hash = StrHashW(name) ^ key;
  if (GrTexCacheEntry* e = GrTexCacheFind(c, name, key, hash)) {
    *made = false;
    return e;
  }
  CIGrTextureData* data = c.cube ? static_cast<CIGrTextureData*>(new CIGrTextureCubeData(flags))
                                 : static_cast<CIGrTextureData*>(new CIGrTexture2dData(flags));
  auto* e = new GrTexCacheEntry(&c, name, key, data);
  c.table.Add(&e->node, hash);
  e->listed = true;
  c.AppendPending(e);
  *made = true;
  return e;
}

// The first attempt of a new entry: it becomes the data's loader, or goes
// when its disk file does not exist (the data keeps the placeholder).
void FirstAttempt(GrTexCacheEntry* e) {
  CIGrTextureData* data = e->data;
  if (Attempt(e, false, nullptr)) {
    GRTEX_ASSERT(!data->loader);
    data->loader = e;
  } else {
    delete e;
  }
}

HandleRec* Handle(CIGrTextureData* data, bool primary, const char* typeName) {
  GRTEX_ASSERT(PropIsInteractive());
  if (primary && data->primary) return GrTexMakeHandle(data->primary, typeName);
  return GrTexMakeHandle(new CIGrTexture(data, primary ? 1 : 0), typeName);
}

}  // namespace

HGrTexture GrTextureLoad(const wchar* fileName, uint32_t flags) {
  GRTEX_ASSERT(fileName);
  GRTEX_ASSERT(!(flags & GR_TEX_TAKE_OVER));
  bool made = false;
  GrTexCacheEntry* e = GrTexCacheLookup(g_cache2d, fileName, flags, &made);
  auto* data = static_cast<CIGrTexture2dData*>(e->data);
  if (!made) {
    if ((data->flags & GR_TEX_DISCARDABLE) && (flags & (GR_TEX_KEEP_PIXELS | GR_TEX_MODIFIABLE))) {
      if (data->valid && data->resident && !data->pixels && data->loader) data->Reload(false);
      data->flags &= ~GR_TEX_DISCARDABLE;
    }
    data->flags |= flags;
  }
  // Keep the data alive across the first attempt, which may replace its content.
  HGrTexture handle = Handle(data, !(flags & GR_TEX_MODIFIABLE), "HGrTexture");
  if (made) FirstAttempt(e);
  return handle;
}

HGrTextureCube GrTextureCubeLoad(const wchar* fileName, uint32_t flags) {
  GRTEX_ASSERT(fileName);
  GRTEX_ASSERT(!(flags & (GR_TEX_TAKE_OVER | GR_TEX_CURSOR | GR_TEX_MODIFIABLE)));
  bool made = false;
  GrTexCacheEntry* e = GrTexCacheLookup(g_cacheCube, fileName, flags, &made);
  if (!made) e->data->flags |= flags;
  HGrTextureCube handle = Handle(e->data, true, "HGrTextureCube");
  if (made) FirstAttempt(e);
  return handle;
}

void GrTexCache2dPoll() { Poll(g_cache2d); }
void GrTexCacheCubePoll() { Poll(g_cacheCube); }
