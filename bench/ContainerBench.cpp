// The intrusive hash table against std::unordered_map (same keys, same hash
// function), and the block pool against malloc/free.
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/HashApi.h"
#include "support/BenchCompare.h"

#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

struct Item {
  uint64_t key;
  uint64_t value;
  HashLink link;
};

uint32_t Mix(uint64_t key) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  return uint32_t(key);
}
struct MixHasher {
  size_t operator()(uint64_t key) const { return Mix(key); }
};

// Owners of large tables give the expected count as a size hint (the map
// reserves the same): growth on add stops at 1,024 buckets.

struct KeySet {
  std::vector<uint64_t> keys;    // inserted
  std::vector<uint64_t> probes;  // lookups, all hits, in random order
  explicit KeySet(size_t n) {
    std::mt19937_64 rng(n);
    for (size_t i = 0; i < n; ++i) keys.push_back(rng());
    for (size_t i = 0; i < 1 << 16; ++i) probes.push_back(keys[rng() % n]);
  }
};

void OursLookup(benchmark::State& state, size_t n) {
  KeySet ks(n);
  std::vector<Item> items(n);
  Hash<Item> h(HASH_LINK_OFFSET(Item, link), uint32_t(n));
  for (size_t i = 0; i < n; ++i) {
    items[i].key = ks.keys[i];
    items[i].value = i;
    h.Add(&items[i], Mix(ks.keys[i]));
  }
  size_t i = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    uint64_t key = ks.probes[i++ & 0xFFFF];
    Item* it = h.Find(Mix(key), [key](const Item& x) { return x.key == key; });
    sum += it->value;
  }
  benchmark::DoNotOptimize(sum);
}

void RefLookup(benchmark::State& state, size_t n) {
  KeySet ks(n);
  std::unordered_map<uint64_t, uint64_t, MixHasher> m;
  m.reserve(n);
  for (size_t i = 0; i < n; ++i) m.emplace(ks.keys[i], i);
  size_t i = 0;
  uint64_t sum = 0;
  for (auto _ : state) sum += m.find(ks.probes[i++ & 0xFFFF])->second;
  benchmark::DoNotOptimize(sum);
}

// Fills an empty table with n items per iteration (the items themselves
// belong to the owner; the map allocates a node per item).
void OursInsert(benchmark::State& state, size_t n) {
  KeySet ks(n);
  std::vector<Item> items(n);
  for (size_t i = 0; i < n; ++i) items[i].key = ks.keys[i];
  for (auto _ : state) {
    Hash<Item> h(HASH_LINK_OFFSET(Item, link), uint32_t(n));
    for (Item& it : items) h.Add(&it, Mix(it.key));
    benchmark::DoNotOptimize(h.BucketCount());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void RefInsert(benchmark::State& state, size_t n) {
  KeySet ks(n);
  for (auto _ : state) {
    std::unordered_map<uint64_t, uint64_t, MixHasher> m;
    m.reserve(n);
    for (uint64_t k : ks.keys) m.emplace(k, 0);
    benchmark::DoNotOptimize(m.bucket_count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

template <size_t N>
int RegisterHashPairs(const char* label) {
  BenchComparePair(std::string("hash/lookup-") + label, 1.0, [](benchmark::State& s) { OursLookup(s, N); },
                   [](benchmark::State& s) { RefLookup(s, N); });
  return BenchComparePair(std::string("hash/insert-") + label, 1.0,
                          [](benchmark::State& s) { OursInsert(s, N); },
                          [](benchmark::State& s) { RefInsert(s, N); });
}
int hash1k = RegisterHashPairs<1000>("1k");
int hash100k = RegisterHashPairs<100000>("100k");
int hash1m = RegisterHashPairs<1000000>("1m");

// Alloc/free cycles over 64 live blocks of one record size, as a pooled
// record type sees them.
template <typename Alloc, typename Free>
void Cycle(benchmark::State& state, Alloc alloc, Free release) {
  void* live[64] = {};
  size_t i = 0;
  for (auto _ : state) {
    size_t slot = (i * 37) & 63;
    release(live[slot]);
    live[slot] = alloc();
    benchmark::DoNotOptimize(live[slot]);
    ++i;
  }
  for (void* p : live) release(p);
}

constexpr size_t kRecord = 48;

XQ_BENCH_PAIR("pool/alloc-free-48", 3.0,
    [](benchmark::State& s) {
      BlockPool pool;
      Cycle(s, [&pool] { return BlockPoolAlloc(&pool, kRecord, "BenchRecord"); },
            [&pool](void* p) { BlockPoolFree(&pool, p); });
      BlockPoolDestroy(&pool);
    },
    [](benchmark::State& s) { Cycle(s, [] { return malloc(kRecord); }, free); });

}  // namespace
