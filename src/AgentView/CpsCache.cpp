// The composite texture cache: one texture per part file and resolution,
// shared by every composite that shows the part, and full-size stand-ins
// made from the low-resolution file while a part file is still on its way.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "AgentView/CpsTexInternal.h"

#include <cstddef>

namespace {

// Where a debug build would trace a synthesis; a release build says nothing.
void CpsCacheTrace(const char*, uint32_t) {}

}  // namespace

// ---- The table ----------------------------------------------------------------------------------
CpsTextureCache::CpsTextureCache() : table_(HASH_LINK_OFFSET(CpsCacheEntry, link)) {}

// Emptied by its owners while the renderer runs; what is left at exit goes with the process.
CpsTextureCache::~CpsTextureCache() = default;

CpsCacheEntry* CpsTextureCache::Find(uint32_t key) const {
  return table_.Find(HashDword(key), [key](const CpsCacheEntry& e) { return e.key == key; });
}

CpsCacheEntry* CpsTextureCache::Find(uint32_t key, uint32_t second) const {
  return table_.Find(HashDword(key), [key, second](const CpsCacheEntry& e) { return e.key == key && e.synthesized == second; });
}

CpsCacheEntry* CpsTextureCache::Add(uint32_t key, uint32_t synthesized, HGrTexture texture) {
  auto* entry = new CpsCacheEntry{key, synthesized, texture, {}};
  table_.Add(entry, HashDword(key));
  return entry;
}

void CpsTextureCache::Remove(CpsCacheEntry* entry) {
  table_.Remove(entry);
  if (entry->texture) HandleClose(entry->texture);
  delete entry;
}

void CpsTextureCache::Clear() {
  while (CpsCacheEntry* entry = table_.First()) Remove(entry);
}

CpsTextureCache& CpsPartTextureCache() {
  static CpsTextureCache cache;
  return cache;
}

CpsTextureCache& CpsMonsterTextureCache() {
  static CpsTextureCache cache;
  return cache;
}

void CpsFreeTextureCaches() {
  CpsPartTextureCache().Clear();
  CpsMonsterTextureCache().Clear();
}

// ---- Requests -----------------------------------------------------------------------------------
HGrTexture CpsCacheGetTexture(uint32_t fileId, uint32_t cacheFlags, uint32_t* synthesized) {
  EDASSERTMSG(fileId, "CpsCacheGetTexture: file id 0");
  EDASSERTMSG(cacheFlags <= CPS_CACHE_HALF, "CpsCacheGetTexture: cache flags");
  const bool lowRes = (cacheFlags & CPS_CACHE_LOW_RES) != 0;
  const uint32_t key = lowRes ? fileId | CPS_CACHE_KEY_LOW_RES : fileId;
  const uint32_t loadId = lowRes && !(cacheFlags & CPS_CACHE_SYNTHESIZE) ? fileId + 1 : fileId;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(loadId, name);
  const bool present = FileArchiveHasName(nullptr, name);

  CpsTextureCache& cache = CpsPartTextureCache();
  if (CpsCacheEntry* entry = cache.Find(key)) {
    // A stand-in goes once the real file is there.
    if (entry->synthesized && !lowRes && present) {
      cache.Remove(entry);
    } else {
      if (synthesized) *synthesized = entry->synthesized;
      return HandleDuplicate(entry->texture);
    }
  }

  HGrTexture texture = nullptr;
  uint32_t made = 0;
  if (cacheFlags == CPS_CACHE_SYNTHESIZE && !present) {
    texture = CpsCacheSynthesize(fileId + 1);
    if (texture) {
      made = 1;
      CpsCacheTrace("Composite texture file %u missing. Synthesized from low-res texture.", fileId);
    }
  }
  if (!texture) {
    texture = GrTextureLoad(name, GR_TEX_MODIFIABLE);
    if (!present) LogMsg(2, "Composite texture file %u missing.", loadId);
    EDASSERTMSG(texture, "CpsCacheGetTexture: no texture");
    if (cacheFlags == CPS_CACHE_HALF) GrTextureRemoveLevel(texture, 1);
  }
  CpsCacheEntry* entry = cache.Add(key, made, texture);
  if (synthesized) *synthesized = made;
  return HandleDuplicate(entry->texture);
}

HGrTexture CpsCacheSynthesize(uint32_t lowResFileId) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(lowResFileId, name);
  ImgLevelTable file = nullptr;
  PixelFormat format;
  ImgSize size;
  uint32_t levels = 0;
  if (!GrImageLoadFile(name, &file, nullptr, &format, &size, &levels)) return nullptr;
  // The file is outside input: only a picture whose double is a texture, and
  // whose levels fit its chain, is doubled.
  const ImgSize doubled{size.width * 2, size.height * 2};
  const auto pow2 = [](uint32_t v) { return v >= 2 && !(v & (v - 1)); };
  if (!pow2(size.width) || !pow2(size.height) || levels == 0 || levels > GrImageLevelCount(size) ||
      levels + 1 > IMG_BLT_MAX_LEVELS) {
    GrImageFree(file);
    return nullptr;
  }
  ImgLevelTable image = GrImageAlloc(format, doubled, levels + 1, nullptr);
  EDASSERTMSG(image, "CpsCacheSynthesize: no image memory");
  GrImageScale(image[0], nullptr, format, doubled, file[0], nullptr, format, size, 1.0f);
  GrImageBlt(image + 1, nullptr, format, file, nullptr, format, size, levels, 0);
  HGrTexture texture = GrTextureCreate(image, format, doubled, levels + 1, GR_TEX_MODIFIABLE);
  EDASSERTMSG(texture, "CpsCacheSynthesize: no texture");
  GrImageFree(image);
  GrImageFree(file);
  return texture;
}
