// The icon texture cache's read (hash look-up, move to the recent end, a new
// texture reference) against the same work on std::unordered_map and
// std::list: 1,000 cached ids read in a seeded random order. The map is
// keyed by the id with the standard library's own hash.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Game/Controls/GmCtlTextureCacheApi.h"
#include "support/BenchCompare.h"

#include <algorithm>
#include <list>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kGmTexBenchIds = 1000;
constexpr uint32_t kGmTexBenchReads = 100000;
constexpr uint32_t kGmTexBenchFirstId = 70000;

// Every id once per round, rounds shuffled with a fixed seed.
const std::vector<uint32_t>& GmTexBenchReads() {
  static const std::vector<uint32_t> reads = [] {
    std::vector<uint32_t> out;
    std::vector<uint32_t> round(kGmTexBenchIds);
    for (uint32_t i = 0; i < kGmTexBenchIds; ++i) round[i] = kGmTexBenchFirstId + i * 7919;
    std::mt19937 rng(11);
    while (out.size() < kGmTexBenchReads) {
      std::shuffle(round.begin(), round.end(), rng);
      out.insert(out.end(), round.begin(), round.end());
    }
    return out;
  }();
  return reads;
}

// A renderer context of the benchmark's own.
struct GmTexBenchScene {
  PropSet* oldBlock = ExeGetContext();
  PropSet* block = PropCreate(PROP_FLAG_INTERACTIVE);
  GmTexBenchScene() { ExeSetContext(block); }
  ~GmTexBenchScene() {
    ExeSetContext(oldBlock);
    PropDestroy(block);
  }
};

void GmTexBenchOurs(benchmark::State& state) {
  GmTexBenchScene scene;
  GmCtlTextureCache cache;
  GmCtlTextureCacheInit(&cache);
  const std::vector<uint32_t>& reads = GmTexBenchReads();
  for (uint32_t i = 0; i < kGmTexBenchIds; ++i)
    GmCtlTextureCacheAcquireEntry(&cache, reads[i], nullptr);  // in use, as a shown icon is
  for (auto _ : state) {
    for (uint32_t id : reads) {
      HGrTexture t = nullptr;
      GmCtlTextureCacheGetTexture(&cache, id, &t);
      HandleClose(t);
    }
  }
  state.counters["buckets"] = double(cache.table.BucketCount());
  for (uint32_t i = 0; i < kGmTexBenchIds; ++i) GmCtlTextureCacheReleaseEntry(&cache, reads[i]);
  GmCtlTextureCacheClear(&cache);
}

struct GmTexBenchRefEntry {
  HGrTexture texture;
  std::list<uint32_t>::iterator place;  // in the use order
};

void GmTexBenchRef(benchmark::State& state) {
  GmTexBenchScene scene;
  HGrTexture dummy = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
  std::list<uint32_t> order;
  std::unordered_map<uint32_t, GmTexBenchRefEntry> index;
  const std::vector<uint32_t>& reads = GmTexBenchReads();
  for (uint32_t i = 0; i < kGmTexBenchIds; ++i) {
    order.push_back(reads[i]);
    index.emplace(reads[i], GmTexBenchRefEntry{GrTextureDuplicate(dummy), std::prev(order.end())});
  }
  for (auto _ : state) {
    for (uint32_t id : reads) {
      GmTexBenchRefEntry& e = index.find(id)->second;
      order.splice(order.end(), order, e.place);
      HandleClose(HandleDuplicate(e.texture));
    }
  }
  for (auto& [id, e] : index) HandleClose(e.texture);
  HandleClose(dummy);
}

XQ_BENCH_PAIR("ui/texcache/get", 1.0, GmTexBenchOurs, GmTexBenchRef, 3);

}  // namespace
