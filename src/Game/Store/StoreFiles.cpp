// The store's content files: pictures the pages show that may not be on the
// player's disk yet, each fetched once and announced to the store frames
// when it becomes readable; and the offer switch.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/RtlHelpersApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Frame/FrApi.h"
#include "Game/Store/StoreApi.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kStoreFilesOpenFlags = 1;

Hash<HandleListEntry>* g_storeFiles = nullptr;

Hash<HandleListEntry>& StoreFilesTable() {
  if (!g_storeFiles) StoreFileCacheInit();
  return *g_storeFiles;
}

// -1: not read yet; else the environment's answer (0 or 1).
int32_t s_storeOfferEnvironment = -1;
int32_t s_storeOfferForTest = -1;

}  // namespace

void StoreFileCacheInit() {
  if (g_storeFiles) return;
  void* block = MemAlloc(sizeof(Hash<HandleListEntry>), 0, "StoreFiles.cpp", __LINE__);
  g_storeFiles = new (block) Hash<HandleListEntry>(HANDLE_LIST_ENTRY_LINK);
}

void StoreFileCacheClear() {
  if (!g_storeFiles) return;
  while (HandleListEntry* e = g_storeFiles->First()) {
    HandleListEntryDestroy(e, g_storeFiles);
    MemFree(e);
  }
}

void StoreFileCacheDestroy() {
  if (!g_storeFiles) return;
  StoreFileCacheClear();
  g_storeFiles->~Hash<HandleListEntry>();
  MemFree(g_storeFiles);
  g_storeFiles = nullptr;
}

uint32_t StoreFileCacheBuckets() { return g_storeFiles ? g_storeFiles->BucketCount() : 0; }
uint32_t StoreFileCacheCount() { return g_storeFiles ? g_storeFiles->Count() : 0; }

namespace {

HandleListEntry* StoreFilesFind(const Hash<HandleListEntry>& table, uint32_t fileId, uint32_t hash) {
  return table.Find(hash, [fileId](const HandleListEntry& x) { return x.key == fileId; });
}

// The request once the id's entry is looked up (null: none yet).
uint32_t StoreFileRequestFound(Hash<HandleListEntry>& table, HandleListEntry* e, uint32_t fileId, uint32_t hash,
                               bool closeWhenLoaded) {
  if (!e) {
    WorldSvcGet().DnRequestFiles(1, &fileId, DN_REQ_BACKGROUND);
    e = static_cast<HandleListEntry*>(MemAlloc(sizeof(HandleListEntry), 0, "StoreFiles.cpp", __LINE__));
    HandleListEntryInit(e, fileId);
    // The table doubles its buckets itself while the id's bucket already
    // holds four, up to 1,024.
    table.Add(e, hash);
  }
  if (e->loaded) return 1;
  if (!e->handle) {
    uint32_t error = 0;
    e->handle = FileOpenId(fileId, kStoreFilesOpenFlags, &error);
  }
  if (!e->handle || !FileIsReady(e->handle)) return 0;
  e->loaded = 1;
  FrBroadcastMsg(STORE_MSG_FILE_LOADED, fileId, 0);
  if (closeWhenLoaded) HandleReleaseIfSet(&e->handle);
  return 1;
}

}  // namespace

uint32_t StoreFileRequest(uint32_t fileId, bool closeWhenLoaded) {
  if (!fileId) return 0;
  Hash<HandleListEntry>& table = StoreFilesTable();
  const uint32_t hash = HashDword(fileId);
  return StoreFileRequestFound(table, StoreFilesFind(table, fileId, hash), fileId, hash, closeWhenLoaded);
}

namespace {

// A shop's picture ids in the region, each with its hash: every draw asks
// for all of them again, and they change only with the region (or the
// store's table).
struct StoreFilesShopIds {
  const ConstStoreItemRec* const* first = nullptr;
  const ConstStoreItemRec* const* last = nullptr;
  uint32_t region = 0;
  bool built = false;
  std::vector<std::pair<uint32_t, uint32_t>> ids;  // file id, hash
};
StoreFilesShopIds s_storeFilesShops[2];

void StoreFilesListShop(StoreFilesShopIds* list, const ConstStoreItemRec* const* first,
                        const ConstStoreItemRec* const* last, uint32_t region) {
  list->first = first, list->last = last, list->region = region, list->built = true;
  list->ids.clear();
  for (const ConstStoreItemRec* const* at = first; at != last; ++at) {
    const ConstStoreItemRec* item = *at;
    if (item->cls != 0 && item->cls != region) continue;
    for (uint32_t file : item->pictureFiles)
      if (file) list->ids.emplace_back(file, HashDword(file));
  }
}

}  // namespace

void StoreShopRequestFiles(uint32_t shop) {
  const ConstStoreItemRec* const* first = nullptr;
  const ConstStoreItemRec* const* last = nullptr;
  ConstGetStoreShop(shop, &first, &last);
  const uint32_t region = StoreRegion();
  StoreFilesShopIds scratch;
  StoreFilesShopIds* list = shop < std::size(s_storeFilesShops) ? &s_storeFilesShops[shop] : &scratch;
  if (!list->built || list->first != first || list->last != last || list->region != region)
    StoreFilesListShop(list, first, last, region);
  Hash<HandleListEntry>& table = StoreFilesTable();
  for (const auto& [file, hash] : list->ids) {
    // A loaded picture costs its lookup and no call.
    HandleListEntry* e = StoreFilesFind(table, file, hash);
    if (!e || !e->loaded) StoreFileRequestFound(table, e, file, hash, false);
  }
}

bool StoreOfferSwitch(uint32_t item) {
  (void)item;
  if (s_storeOfferForTest >= 0) return s_storeOfferForTest != 0;
  if (s_storeOfferEnvironment < 0) {
    const char* value = std::getenv(STORE_OFFER_VARIABLE);
    s_storeOfferEnvironment = value && std::strcmp(value, "1") == 0 ? 1 : 0;
  }
  return s_storeOfferEnvironment != 0;
}

void StoreOfferSwitchSetForTest(int32_t on) { s_storeOfferForTest = on < 0 ? -1 : on ? 1 : 0; }
