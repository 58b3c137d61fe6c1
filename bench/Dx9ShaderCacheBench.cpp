// Vertex shader cache hits: a working set of 200 generated keys requested in
// random order, as the draw code asks for them, against std::unordered_map
// with the same key, hash and equality.
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/BenchCompare.h"

#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Sends the same requests to Dx9ShaderCache and to a hash map, both filled before timing starts so
// that the timed lookups find their keys. WorkingSet and Order use fixed seeds, which gives both
// sides the same keys in the same sequence. One iteration is a whole pass over the order, hence
// items are iterations times 4,096.
constexpr uint32_t kKeys = 200, kRequests = 4096;

struct Request {
  uint32_t key, code, count;
  uint32_t descriptors[DX9_MAX_DESCRIPTORS];
};

// Keys of the draw code's kind: light counts, fog, colour bits; a few vertex
// codes; one to three texture stages.
std::vector<Request> WorkingSet() {
  std::mt19937 rng(11);
  std::vector<Request> set;
  const uint32_t codes[] = {0x112, 0x152, 0x116, 0x40212};
  while (set.size() < kKeys) {
    Request r{};
    // Two values of 0 to 7 sit in bits 0 to 2 and 3 to 5, one of 0 to 2 in bits 6 and 7; bit 8 is
    // always set and bit 9 is random. Draws of 3, 2, 1 and 1 give 0x353.
    r.key = (rng() % 8) | (rng() % 8) << 3 | (rng() % 3) << 6 | 0x100 | (rng() % 2) << 9;
    r.code = codes[rng() % 4];
    r.count = 1 + rng() % 3;
    for (uint32_t i = 0; i < r.count; ++i) r.descriptors[i] = rng() % 2 ? 0 : 0x3B;
    bool seen = false;
    for (const Request& o : set)
      seen = seen || (o.key == r.key && o.code == r.code && o.count == r.count &&
                      std::equal(o.descriptors, o.descriptors + o.count, r.descriptors));
    // A repeated request is drawn again, so the set ends with exactly 200 distinct ones.
    if (!seen) set.push_back(r);
  }
  return set;
}

std::vector<uint32_t> Order() {
  std::mt19937 rng(5);
  std::vector<uint32_t> order(kRequests);
  for (uint32_t& i : order) i = rng() % kKeys;
  return order;
}

void Ours(benchmark::State& state) {
  HostGfxRecordedDevice d;
  std::vector<Request> set = WorkingSet();
  std::vector<uint32_t> order = Order();
  Dx9ShaderCache* cache = Dx9ShaderCacheNew(d.dev);
  // Requests every key once ahead of the loop; the calls this records are then cleared from the
  // log.
  for (const Request& r : set) Dx9ShaderCacheCreate(cache, -1, r.key, r.code, r.count, r.descriptors, 8, nullptr);
  d.rec.ClearLog();
  for (auto _ : state) {
    for (uint32_t i : order) {
      const Request& r = set[i];
      const std::vector<uint32_t>* constants = nullptr;
      benchmark::DoNotOptimize(Dx9ShaderCacheCreate(cache, -1, r.key, r.code, r.count, r.descriptors, 8, &constants));
      benchmark::DoNotOptimize(constants);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRequests);
  Dx9ShaderCacheDelete(cache);
}

struct Value {
  HostGfxShader* shader;
  std::vector<uint32_t> constants;
};

void Reference(benchmark::State& state) {
  std::vector<Request> set = WorkingSet();
  std::vector<uint32_t> order = Order();
  std::unordered_map<Dx9ShaderKey, Value, Dx9ShaderKeyHash> map;
  for (const Request& r : set) {
    Dx9ShaderKey k{-1, r.key, r.code, r.count, {}};
    std::copy(r.descriptors, r.descriptors + r.count, k.descriptors);
    map.emplace(k, Value{nullptr, {}});
  }
  for (auto _ : state) {
    for (uint32_t i : order) {
      const Request& r = set[i];
      // Building the key is part of the timed lookup. The empty braces zero the descriptors beyond
      // count, so unused slots hold the same values as in the stored key.
      Dx9ShaderKey k{-1, r.key, r.code, r.count, {}};
      std::copy(r.descriptors, r.descriptors + r.count, k.descriptors);
      // The result needs no end check, since each index in order names a request already put in
      // the map.
      auto it = map.find(k);
      benchmark::DoNotOptimize(it->second.shader);
      const std::vector<uint32_t>* constants = &it->second.constants;
      benchmark::DoNotOptimize(constants);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRequests);
}

XQ_BENCH_PAIR("dx9/vscache/hits-200", 1.0, Ours, Reference);

}  // namespace
