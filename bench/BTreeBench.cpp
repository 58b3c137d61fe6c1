// The B-tree against std::multiset on the same random keys.
//
// The tree orders its items with a procedure given at run time, so the rows
// that hold the target give the set the same procedure the same way: both
// sides then do the same ordering work and the figures compare the containers.
// The rows against a set that compiles `<` into its code are shown beside them.
// A search names its comparison where it is called, so both sides inline it.
#include "Base/rtl/BTreeApi.h"
#include "support/BenchCompare.h"

#include <algorithm>
#include <memory>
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

// The two containers behind one interface, so both run the same bodies.
struct OursSide {
  BTree tree;
  OursSide() { BTreeInit(&tree, CompareU32, sizeof(uint32_t)); }
  ~OursSide() { BTreeDestroy(&tree); }
  void Insert(uint32_t key) { BTreeInsert(&tree, &key); }
  bool Find(uint32_t key) { return BTreeFind(&tree, &key, CompareU32, 0) != nullptr; }
  void Remove(uint32_t key) { BTreeRemove(&tree, &key); }
};

// The procedure as the set receives it at run time; the optimiser may not
// see through it to inline the comparison.
BTreeCompare RunTimeCompare() {
  BTreeCompare compare = CompareU32;
  benchmark::DoNotOptimize(compare);
  return compare;
}

struct ByProcedure {
  BTreeCompare compare = RunTimeCompare();
  bool operator()(const uint32_t& a, const uint32_t& b) const { return compare(&a, &b, 0) < 0; }
};

template <typename Order>
struct RefSide {
  std::multiset<uint32_t, Order> set;
  void Insert(uint32_t key) { set.insert(key); }
  bool Find(uint32_t key) { return set.find(key) != set.end(); }
  void Remove(uint32_t key) { set.erase(set.find(key)); }
};

template <typename Side>
void InsertBody(benchmark::State& state, size_t n) {
  size_t run = 0;
  for (auto _ : state) {
    const uint32_t* keys = Slice(n, run++);
    Side side;
    for (size_t i = 0; i < n; ++i) side.Insert(keys[i]);
    benchmark::DoNotOptimize(side);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)n);
}

// Looks up stored keys in a long random order.
template <typename Side>
void FindBody(benchmark::State& state, size_t n) {
  const uint32_t* keys = Slice(n, 0);
  Side side;
  for (size_t i = 0; i < n; ++i) side.Insert(keys[i]);
  const std::vector<uint32_t>& probes = Stream();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(side.Find(keys[probes[i] % n]));
    i = (i + 1) & (kStream - 1);
  }
}

// Removes every key, in another random order, from a full container.
template <typename Side>
void RemoveBody(benchmark::State& state, size_t n) {
  const std::vector<uint32_t> order = Permutation(n);
  size_t run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const uint32_t* keys = Slice(n, run++);
    auto side = std::make_unique<Side>();
    for (size_t i = 0; i < n; ++i) side->Insert(keys[i]);
    state.ResumeTiming();
    for (uint32_t i : order) side->Remove(keys[i]);
    benchmark::DoNotOptimize(side);
    state.PauseTiming();
    side.reset();  // tearing down the empty container is not part of the removal
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)n);
}

using ByLess = RefSide<std::less<uint32_t>>;
using ByProc = RefSide<ByProcedure>;

XQ_BENCH_PAIR("btree/insert-1k", 1.0, [](benchmark::State& s) { InsertBody<OursSide>(s, 1000); },
              [](benchmark::State& s) { InsertBody<ByProc>(s, 1000); });
XQ_BENCH_PAIR("btree/insert-1k-std-less", 0, [](benchmark::State& s) { InsertBody<OursSide>(s, 1000); },
              [](benchmark::State& s) { InsertBody<ByLess>(s, 1000); });
XQ_BENCH_PAIR("btree/find-1k", 1.0, [](benchmark::State& s) { FindBody<OursSide>(s, 1000); },
              [](benchmark::State& s) { FindBody<ByLess>(s, 1000); });
XQ_BENCH_PAIR("btree/remove-1k", 1.0, [](benchmark::State& s) { RemoveBody<OursSide>(s, 1000); },
              [](benchmark::State& s) { RemoveBody<ByProc>(s, 1000); });
XQ_BENCH_PAIR("btree/remove-1k-std-less", 0, [](benchmark::State& s) { RemoveBody<OursSide>(s, 1000); },
              [](benchmark::State& s) { RemoveBody<ByLess>(s, 1000); });
XQ_BENCH_PAIR("btree/insert-100k", 1.0, [](benchmark::State& s) { InsertBody<OursSide>(s, 100000); },
              [](benchmark::State& s) { InsertBody<ByProc>(s, 100000); });
XQ_BENCH_PAIR("btree/insert-100k-std-less", 0, [](benchmark::State& s) { InsertBody<OursSide>(s, 100000); },
              [](benchmark::State& s) { InsertBody<ByLess>(s, 100000); });
XQ_BENCH_PAIR("btree/find-100k", 1.0, [](benchmark::State& s) { FindBody<OursSide>(s, 100000); },
              [](benchmark::State& s) { FindBody<ByLess>(s, 100000); });
XQ_BENCH_PAIR("btree/remove-100k", 1.0, [](benchmark::State& s) { RemoveBody<OursSide>(s, 100000); },
              [](benchmark::State& s) { RemoveBody<ByProc>(s, 100000); });
XQ_BENCH_PAIR("btree/remove-100k-std-less", 0, [](benchmark::State& s) { RemoveBody<OursSide>(s, 100000); },
              [](benchmark::State& s) { RemoveBody<ByLess>(s, 100000); });

}  // namespace
