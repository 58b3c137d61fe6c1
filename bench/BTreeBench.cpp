// The B-tree against std::multiset on the same random keys.
#include "Base/rtl/BTreeApi.h"
#include "support/BenchCompare.h"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

int CompareU32(const void* key, const void* item, uintptr_t) {
  uint32_t a = *static_cast<const uint32_t*>(key), b = *static_cast<const uint32_t*>(item);
  return a < b ? -1 : a > b;
}

// Every run of a body works on another slice of one long random key stream,
// so neither side gains from a branch predictor that learned a short loop.
constexpr size_t kStream = 1 << 21;

const std::vector<uint32_t>& Stream() {
  static const std::vector<uint32_t> keys = [] {
    std::vector<uint32_t> k(kStream);
    std::mt19937 rng(2024);
    for (uint32_t& key : k) key = rng();
    return k;
  }();
  return keys;
}

const uint32_t* Slice(size_t n, size_t run) { return Stream().data() + (run * n) % (kStream - n); }

// A fixed random order of 0 .. n - 1 (the order of removal).
std::vector<uint32_t> Permutation(size_t n) {
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(9));
  return order;
}

struct Tree {
  BTree tree;
  Tree() { BTreeInit(&tree, CompareU32, sizeof(uint32_t)); }
  ~Tree() { BTreeDestroy(&tree); }
};

void OursInsert(benchmark::State& state, size_t n) {
  size_t run = 0;
  for (auto _ : state) {
    const uint32_t* keys = Slice(n, run++);
    Tree t;
    for (size_t i = 0; i < n; ++i) BTreeInsert(&t.tree, &keys[i]);
    benchmark::DoNotOptimize(t.tree.root);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)n);
}

void RefInsert(benchmark::State& state, size_t n) {
  size_t run = 0;
  for (auto _ : state) {
    const uint32_t* keys = Slice(n, run++);
    std::multiset<uint32_t> set;
    for (size_t i = 0; i < n; ++i) set.insert(keys[i]);
    benchmark::DoNotOptimize(set);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)n);
}

// Looks up stored keys in a long random order.
void OursFind(benchmark::State& state, size_t n) {
  const uint32_t* keys = Slice(n, 0);
  Tree t;
  for (size_t i = 0; i < n; ++i) BTreeInsert(&t.tree, &keys[i]);
  const std::vector<uint32_t>& probes = Stream();
  size_t i = 0;
  for (auto _ : state) {
    void* found = BTreeFind(&t.tree, &keys[probes[i] % n], CompareU32, 0);
    benchmark::DoNotOptimize(found);
    i = (i + 1) & (kStream - 1);
  }
}

void RefFind(benchmark::State& state, size_t n) {
  const uint32_t* keys = Slice(n, 0);
  std::multiset<uint32_t> set(keys, keys + n);
  const std::vector<uint32_t>& probes = Stream();
  size_t i = 0;
  for (auto _ : state) {
    auto it = set.find(keys[probes[i] % n]);
    benchmark::DoNotOptimize(it);
    i = (i + 1) & (kStream - 1);
  }
}

// Removes every key, in another random order, from a full container.
void OursRemove(benchmark::State& state, size_t n) {
  const std::vector<uint32_t> order = Permutation(n);
  size_t run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const uint32_t* keys = Slice(n, run++);
    Tree t;
    for (size_t i = 0; i < n; ++i) BTreeInsert(&t.tree, &keys[i]);
    state.ResumeTiming();
    for (uint32_t i : order) BTreeRemove(&t.tree, &keys[i]);
    benchmark::DoNotOptimize(t.tree.root);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)n);
}

void RefRemove(benchmark::State& state, size_t n) {
  const std::vector<uint32_t> order = Permutation(n);
  size_t run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const uint32_t* keys = Slice(n, run++);
    std::multiset<uint32_t> set(keys, keys + n);
    state.ResumeTiming();
    for (uint32_t i : order) set.erase(set.find(keys[i]));
    benchmark::DoNotOptimize(set);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)n);
}

XQ_BENCH_PAIR("btree/insert-1k", 1.0, [](benchmark::State& s) { OursInsert(s, 1000); },
              [](benchmark::State& s) { RefInsert(s, 1000); });
XQ_BENCH_PAIR("btree/find-1k", 1.0, [](benchmark::State& s) { OursFind(s, 1000); },
              [](benchmark::State& s) { RefFind(s, 1000); });
XQ_BENCH_PAIR("btree/remove-1k", 1.0, [](benchmark::State& s) { OursRemove(s, 1000); },
              [](benchmark::State& s) { RefRemove(s, 1000); });
XQ_BENCH_PAIR("btree/insert-100k", 1.0, [](benchmark::State& s) { OursInsert(s, 100000); },
              [](benchmark::State& s) { RefInsert(s, 100000); });
XQ_BENCH_PAIR("btree/find-100k", 1.0, [](benchmark::State& s) { OursFind(s, 100000); },
              [](benchmark::State& s) { RefFind(s, 100000); });
XQ_BENCH_PAIR("btree/remove-100k", 1.0, [](benchmark::State& s) { OursRemove(s, 100000); },
              [](benchmark::State& s) { RefRemove(s, 100000); });

}  // namespace
