// The texture cache's interim until the cache itself lands: one entry per
// file id with its users, loaded on first use, padded when asked, freed when
// the last user leaves.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Game/Controls/GmCtlTextureCacheApi.h"

#include <map>

namespace {

struct GmTexPassOnEntry {
  // The entry's own handle, closed only at the clear. It stays null after a failed load, which is
  // not tried again until then.
  HGrTexture texture = nullptr;
  uint32_t users = 0;
};

struct GmTexPassOnState {
  // Users of the whole cache, counted apart from the users of each entry.
  uint32_t users = 0;
  bool padded = false;
  GmCtlTextureCachePad pad{};
  std::map<uint32_t, GmTexPassOnEntry> entries;
};

GmTexPassOnState& GmTexPassOn() {
  static GmTexPassOnState s;
  return s;
}

// Finds or loads the entry without counting a user; the caller does that. A std::map keeps the
// reference valid while other entries are added.
GmTexPassOnEntry& GmTexPassOnFind(uint32_t fileId) {
  GmTexPassOnState& s = GmTexPassOn();
  EDASSERTMSG(s.users, "GmCtlTextureCache: no cache");
  auto [it, added] = s.entries.try_emplace(fileId);
  if (added) {
    wchar name[FILE_NAME_CHARS];
    FileIdStreamToName(fileId, 0, name);
    HGrTexture loaded = GrTextureLoad(name, 48);
    // The pad applies only at load, so entries already made keep their texture when it changes.
    if (s.padded && loaded) {
      HGrTexture blank = GrTextureCreateBlank(s.pad.format, {s.pad.width, s.pad.height}, 0, 48);
      GrTextureCopy(blank, {0, 0}, loaded, 0);
      // The entry keeps one handle, so the loaded one is closed once its pixels are copied.
      HandleClose(loaded);
      loaded = blank;
    }
    it->second.texture = loaded;
  }
  return it->second;
}

}  // namespace

void GmCtlTextureCacheAcquire() { ++GmTexPassOn().users; }

void GmCtlTextureCacheReleaseUser() {
  GmTexPassOnState& s = GmTexPassOn();
  EDASSERTMSG(s.users, "GmCtlTextureCache: a release without a user");
  // With 2 users the first release stops here at 1; the second reaches 0 and clears.
  if (--s.users) return;
  for (auto& [id, e] : s.entries) {
    EDASSERTMSG(!e.users, "GmCtlTextureCache: an entry in use at the clear");
    if (e.texture) HandleClose(e.texture);
  }
  s.entries.clear();
  s.padded = false;
}

void GmCtlTextureCacheSetPad(const GmCtlTextureCachePad* pad) {
  GmTexPassOnState& s = GmTexPassOn();
  s.padded = pad != nullptr;
  if (pad) s.pad = *pad;
}

void GmCtlTextureCacheAcquireEntry(uint32_t fileId, HGrTexture* out) {
  GmTexPassOnEntry& e = GmTexPassOnFind(fileId);
  ++e.users;
  // The caller gets a handle of its own, apart from the entry's.
  if (out) *out = e.texture ? HandleDuplicate(e.texture) : nullptr;
}

void GmCtlTextureCacheGetTexture(uint32_t fileId, HGrTexture* out) {
  EDASSERTMSG(out, "GmCtlTextureCache: a null texture out");
  // A plain find, so a missing entry asserts instead of loading.
  auto it = GmTexPassOn().entries.find(fileId);
  EDASSERTMSG(it != GmTexPassOn().entries.end() && it->second.users, "GmCtlTextureCache: no held entry");
  *out = it->second.texture ? HandleDuplicate(it->second.texture) : nullptr;
}

void GmCtlTextureCacheReleaseEntry(uint32_t fileId) {
  auto it = GmTexPassOn().entries.find(fileId);
  EDASSERTMSG(it != GmTexPassOn().entries.end() && it->second.users, "GmCtlTextureCache: no held entry");
  // At 0 the texture stays loaded, and a later acquire reuses it.
  --it->second.users;
}

uint32_t GmCtlTextureCacheEntryUsers(uint32_t fileId) {
  auto it = GmTexPassOn().entries.find(fileId);
  return it == GmTexPassOn().entries.end() ? 0 : it->second.users;
}
