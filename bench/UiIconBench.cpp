// The item icon cache against a least-recently-used cache of the same
// capacity built on std::unordered_map and std::list, on one million requests
// over 200 items drawn from a skewed table (about one in nine misses). The
// map is keyed by the id with the standard library's own hash.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Ui/UiIconApi.h"
#include "support/BenchCompare.h"

#include <cmath>
#include <list>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kUiIconBenchItems = 200;
constexpr uint32_t kUiIconBenchCalls = 1000000;

// Item ranks weighted 1 / rank^1.4, drawn with a fixed seed.
const std::vector<uint32_t>& UiIconBenchRequests() {
  static const std::vector<uint32_t> requests = [] {
    std::vector<double> weights;
    for (uint32_t rank = 1; rank <= kUiIconBenchItems; ++rank) weights.push_back(1.0 / std::pow(rank, 1.4));
    std::mt19937 rng(7);
    std::discrete_distribution<uint32_t> pick(weights.begin(), weights.end());
    std::vector<uint32_t> out(kUiIconBenchCalls);
    for (uint32_t& id : out) id = 1 + pick(rng);
    return out;
  }();
  return requests;
}

// A renderer context and one dummy texture that every made icon references.
struct UiIconBenchScene {
  PropSet* oldBlock = ExeGetContext();
  PropSet* block = PropCreate(PROP_FLAG_INTERACTIVE);
  static inline HGrTexture dummy = nullptr;
  static inline uint64_t made = 0;
  UiIconBenchScene() {
    ExeSetContext(block);
    dummy = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
    made = 0;
  }
  ~UiIconBenchScene() {
    HandleClose(dummy);
    ExeSetContext(oldBlock);
    PropDestroy(block);
  }
  static HGrTexture Make(uint32_t) {
    ++made;
    return GrTextureDuplicate(dummy);
  }
};

void UiIconBenchOurs(benchmark::State& state) {
  UiIconBenchScene scene;
  UiIconTestSetItemMaker(UiIconBenchScene::Make);
  const std::vector<uint32_t>& requests = UiIconBenchRequests();
  for (auto _ : state) {
    for (uint32_t id : requests) HandleClose(UiIconGetItem(id));
  }
  UiIconTestSetItemMaker(nullptr);
  state.counters["made"] = double(UiIconBenchScene::made) / double(state.iterations());
}

// The reference: the same capacity and eviction on the standard containers.
class UiIconBenchRefCache {
 public:
  HGrTexture Get(uint32_t key) {
    const auto it = index_.find(key);
    if (it != index_.end()) {
      order_.splice(order_.end(), order_, it->second);
      return it->second->second;
    }
    order_.emplace_back(key, UiIconBenchScene::Make(key));
    index_.emplace(key, std::prev(order_.end()));
    if (order_.size() > UI_ICON_ITEM_CAPACITY) {
      HandleClose(order_.front().second);
      index_.erase(order_.front().first);
      order_.pop_front();
    }
    return order_.back().second;
  }
  ~UiIconBenchRefCache() {
    for (auto& entry : order_) HandleClose(entry.second);
  }

 private:
  std::list<std::pair<uint32_t, HGrTexture>> order_;
  std::unordered_map<uint32_t, std::list<std::pair<uint32_t, HGrTexture>>::iterator> index_;
};

void UiIconBenchRef(benchmark::State& state) {
  UiIconBenchScene scene;
  const std::vector<uint32_t>& requests = UiIconBenchRequests();
  for (auto _ : state) {
    UiIconBenchRefCache cache;
    for (uint32_t id : requests) HandleClose(GrTextureDuplicate(cache.Get(id)));
  }
  state.counters["made"] = double(UiIconBenchScene::made) / double(state.iterations());
}

XQ_BENCH_PAIR("ui/icon-cache/get-skewed", 1.0, UiIconBenchOurs, UiIconBenchRef, 3);

}  // namespace
