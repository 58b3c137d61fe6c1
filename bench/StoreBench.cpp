// The store's prefetch of content files on a draw: both shops' entries, four
// picture ids each, every picture already loaded (so each request is one
// lookup in the store's file cache), against the same number of lookups of
// the same ids in a std::unordered_map of the same entries.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PropApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Game/Store/StoreApi.h"
#include "support/BenchCompare.h"
#include "support/fakes/MemArchive.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// Every offered entry's picture ids of both shops, in the prefetch's order.
std::vector<uint32_t> StoreBenchIds() {
  std::vector<uint32_t> ids;
  const uint32_t region = StoreRegion();
  for (uint32_t shop = 0; shop < 2; ++shop) {
    const ConstStoreItemRec* const* first = nullptr;
    const ConstStoreItemRec* const* last = nullptr;
    ConstGetStoreShop(shop, &first, &last);
    for (const ConstStoreItemRec* const* at = first; at != last; ++at)
      if ((*at)->cls == 0 || (*at)->cls == region)
        for (uint32_t file : (*at)->pictureFiles)
          if (file) ids.push_back(file);
  }
  return ids;
}

void StoreBenchNoDownload(uint32_t, const uint32_t*, uint32_t) {}

// The archive holding every picture, the downloads answered by nothing, and
// every picture requested once, so that the cache holds them loaded.
// An interactive property block, as the game thread has: the region reads
// the text language.
struct StoreBenchContext {
  StoreBenchContext() : block(PropCreate(PROP_FLAG_INTERACTIVE)), previous(ExeGetContext()) { ExeSetContext(block); }
  ~StoreBenchContext() {
    ExeSetContext(previous);
    PropDestroy(block);
  }
  PropSet* block;
  PropSet* previous;
};

struct StoreBenchScene {
  MemArchive mem;
  HArchive archive = nullptr;
  std::optional<StoreBenchContext> context;
  WorldSvc services = WorldSvcDefaults();
  const WorldSvc* saved = nullptr;
  std::vector<uint32_t> ids;
  StoreBenchScene() {
    // The default archive is set before the context starts, and the ids
    // read inside it (the region reads the text language).
    for (uint32_t shop = 0; shop < 2; ++shop) {
      const ConstStoreItemRec* const* first = nullptr;
      const ConstStoreItemRec* const* last = nullptr;
      ConstGetStoreShop(shop, &first, &last);
      for (const ConstStoreItemRec* const* at = first; at != last; ++at)
        for (uint32_t file : (*at)->pictureFiles)
          if (file) mem.Add(file, 0, {1, 2, 3, 4});
    }
    uint32_t error = 0;
    archive = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    FileSetDefaultArchive(archive);
    context.emplace();
    ids = StoreBenchIds();
    services.DnRequestFiles = StoreBenchNoDownload;
    saved = WorldSvcInstall(&services);
    StoreFileCacheInit();
    for (uint32_t shop = 0; shop < 2; ++shop) StoreShopRequestFiles(shop);
  }
  ~StoreBenchScene() {
    StoreFileCacheClear();
    WorldSvcInstall(saved);
    context.reset();
    HandleClose(archive);
  }
};

void StoreBenchOurs(benchmark::State& state) {
  StoreBenchScene scene;
  for (auto _ : state) {
    StoreShopRequestFiles(0);
    StoreShopRequestFiles(1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.ids.size()));
}

struct StoreBenchEntry {
  HandleRec* handle;
  uint8_t loaded;
};

void StoreBenchRef(benchmark::State& state) {
  StoreBenchContext context;
  const std::vector<uint32_t> ids = StoreBenchIds();
  std::unordered_map<uint32_t, StoreBenchEntry> map;
  for (uint32_t id : ids) map.emplace(id, StoreBenchEntry{nullptr, 1});
  uint64_t loaded = 0;
  for (auto _ : state) {
    for (uint32_t id : ids) loaded += map.find(id)->second.loaded;
    benchmark::DoNotOptimize(loaded);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}

}  // namespace

XQ_BENCH_PAIR("store/prefetch", 0.5, StoreBenchOurs, StoreBenchRef, 3);
