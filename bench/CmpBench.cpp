// The compressor against zlib on the same inputs: decompression speed against
// inflate and against libdeflate (the faster of the two, on zlib's level-6
// stream), compression speed and size against levels 1, 6 and 9, and speed at
// size: against the zlib level whose output is the smallest that is still no
// smaller than ours (level 1 trades size for speed, so its speed alone says
// little about a coder that writes less).
#include "Base/compress/CmpApi.h"
#include "support/BenchCompare.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Rng {
  uint64_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (uint32_t)(s >> 16);
  }
};

void AppendText(Bytes& v, size_t n, Rng& r) {
  static const char* const words[] = {"the ",    "of ",     "and ",      "a ",       "to ",
                                      "in ",     "is ",     "harbour ",  "lantern ", "quarry ",
                                      "which ",  "their ",  "wanderer ", "meadow ",  "citadel ",
                                      "would ",  "number ", "people ",   "water ",   "after ",
                                      "came. ",  "said, ",  "\n",        "through ", "obsidian "};
  size_t end = v.size() + n;
  while (v.size() < end) {
    uint32_t a = r.Next() % 25, b = r.Next() % 25;
    const char* w = words[a < b ? a : b];
    v.insert(v.end(), w, w + strlen(w));
  }
  v.resize(end);
}

void AppendBinary(Bytes& v, size_t n, Rng& r) {
  size_t end = v.size() + n;
  uint32_t id = 1;
  float x = 0;
  while (v.size() < end) {
    uint8_t rec[20] = {};
    id += 1 + r.Next() % 4;
    x += (float)(r.Next() % 64) * 0.5f;
    uint32_t flags = r.Next() % 8 ? 0x100 : r.Next();
    memcpy(rec, &id, 4);
    memcpy(rec + 4, &x, 4);
    memcpy(rec + 8, &flags, 4);
    rec[12] = (uint8_t)(r.Next() % 5);
    v.insert(v.end(), rec, rec + sizeof rec);
  }
  v.resize(end);
}

// Text, binary records, zeros and random bytes in equal parts of 4 KiB and up.
Bytes Mixed(size_t size) {
  Rng r{size * 0x9E3779B97F4A7C15ull + 1};
  Bytes v;
  v.reserve(size);
  const size_t part = size >= 16384 ? size / 16 : 1024;
  int kind = 0;
  while (v.size() < size) {
    size_t n = std::min(part, size - v.size());
    switch (kind++ % 4) {
      case 0: AppendText(v, n, r); break;
      case 1: AppendBinary(v, n, r); break;
      case 2: v.insert(v.end(), n, 0); break;
      default:
        for (size_t i = 0; i < n; ++i) v.push_back((uint8_t)r.Next());
    }
  }
  return v;
}

Bytes Text(size_t size) {
  Rng r{size + 77};
  Bytes v;
  AppendText(v, size, r);
  return v;
}

Bytes Binary(size_t size) {
  Rng r{size + 99};
  Bytes v;
  AppendBinary(v, size, r);
  return v;
}

struct Input {
  Bytes data;
  Bytes ours;
  Bytes zlib6;
  int atSizeLevel = 0;  // see AtSizeLevel
};

Bytes Ours(const Bytes& in) {
  Bytes out(in.size());
  uint32_t size = 0;
  CmpCompress(out.data(), &size, in.data(), (uint32_t)in.size(), nullptr, 0, 0);
  out.resize(size);
  return out;
}

Bytes Zlib(const Bytes& in, int level) {
  uLongf size = compressBound(in.size());
  Bytes out(size);
  compress2(out.data(), &size, in.data(), in.size(), level);
  out.resize(size);
  return out;
}

using Maker = Bytes (*)(size_t);

Input& Get(const std::string& name, Maker make, size_t size) {
  static std::map<std::string, Input> inputs;
  auto it = inputs.find(name);
  if (it == inputs.end()) {
    Input in;
    in.data = make(size);
    in.ours = Ours(in.data);
    in.zlib6 = Zlib(in.data, 6);
    it = inputs.emplace(name, std::move(in)).first;
  }
  return it->second;
}

// The highest zlib level (the smallest output of levels 1 to 9 that is still
// at least as large as ours), or 1 when even level 1 writes less than ours.
int AtSizeLevel(const Input& in) {
  int best = 1;
  size_t bestSize = 0;
  for (int level = 1; level <= 9; ++level) {
    const size_t n = Zlib(in.data, level).size();
    if (n >= in.ours.size() && (bestSize == 0 || n < bestSize)) best = level, bestSize = n;
  }
  return best;
}

// The rows measured against a target whose two sides are close run in turn
// three times, each side at its best.
constexpr int kRounds = 3;

void SetBytes(benchmark::State& s, size_t n) { s.SetBytesProcessed((int64_t)(s.iterations() * n)); }

int Register(const std::string& name, Maker make, size_t size) {
  const BenchBody ours = [=](benchmark::State& s) {
    const Input& in = Get(name, make, size);
    Bytes out(size);
    bool ok = true;
    for (auto _ : s) {
      ok = CmpDecompress(out.data(), (uint32_t)size, in.ours.data(), (uint32_t)in.ours.size(), nullptr, 0);
      benchmark::DoNotOptimize(ok);
    }
    if (!ok || out != in.data) s.SkipWithError("round trip differs");
    SetBytes(s, size);
  };
  BenchComparePair("cmp/decompress/" + name, 1.5, ours, [=](benchmark::State& s) {
    const Input& in = Get(name, make, size);
    Bytes out(size);
    int result = Z_OK;
    for (auto _ : s) {
      uLongf n = size;
      result = uncompress(out.data(), &n, in.zlib6.data(), in.zlib6.size());
      benchmark::DoNotOptimize(result);
    }
    if (result != Z_OK || out != in.data) s.SkipWithError("round trip differs");
    SetBytes(s, size);
  });
  BenchComparePair("cmp/decompress/" + name + "/libdeflate", 1.0, ours, [=](benchmark::State& s) {
    const Input& in = Get(name, make, size);
    Bytes out(size);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    libdeflate_result result = LIBDEFLATE_SUCCESS;
    for (auto _ : s) {
      result = libdeflate_zlib_decompress(d, in.zlib6.data(), in.zlib6.size(), out.data(), size, nullptr);
      benchmark::DoNotOptimize(result);
    }
    libdeflate_free_decompressor(d);
    if (result != LIBDEFLATE_SUCCESS || out != in.data) s.SkipWithError("round trip differs");
    SetBytes(s, size);
  }, kRounds);
  const BenchBody compressOurs = [=](benchmark::State& s) {
    const Input& in = Get(name, make, size);
    Bytes out(size);
    for (auto _ : s) {
      uint32_t n = 0;
      CmpCompress(out.data(), &n, in.data.data(), (uint32_t)size, nullptr, 0, 0);
      benchmark::DoNotOptimize(n);
    }
    SetBytes(s, size);
  };
  // The one figure of speed and size together: bytes per second at equal or
  // smaller output.
  BenchComparePair("cmp/compress-at-size/" + name, 1.0, compressOurs, [=](benchmark::State& s) {
    Input& in = Get(name, make, size);
    if (in.atSizeLevel == 0) in.atSizeLevel = AtSizeLevel(in);
    Bytes out(compressBound(size));
    int result = Z_OK;
    for (auto _ : s) {
      uLongf n = out.size();
      result = compress2(out.data(), &n, in.data.data(), size, in.atSizeLevel);
      benchmark::DoNotOptimize(n);
    }
    if (result != Z_OK) s.SkipWithError("compress2 failed");
    s.SetLabel("zlib level " + std::to_string(in.atSizeLevel));
    SetBytes(s, size);
  }, kRounds);
  for (int level : {1, 6, 9}) {
    const std::string tag = "cmp/compress-z" + std::to_string(level) + "/" + name;
    BenchComparePair(
        // Targets against level 6 (speed, and a size within 5%) and level 1's
        // size; level 1's speed (bought with a larger output: the row above
        // weighs the two) and level 9 are shown beside them.
        tag, level == 6 ? 1.0 : 0.0, compressOurs,
        [=](benchmark::State& s) {
          const Input& in = Get(name, make, size);
          Bytes out(compressBound(size));
          size_t zsize = 0;
          int result = Z_OK;
          for (auto _ : s) {
            uLongf n = out.size();
            result = compress2(out.data(), &n, in.data.data(), size, level);
            zsize = n;
          }
          if (result != Z_OK) {
            s.SkipWithError("compress2 failed");
            return;
          }
          SetBytes(s, size);
          // Sizes: zlib's ratio / ours, so above 1 means ours is smaller.
          BenchCompareFigures(tag + "/size", (double)in.ours.size(), (double)zsize,
                              level == 6 ? 1 / 1.05 : level == 1 ? 1.0 : 0.0, false, "bytes");
        },
        level == 6 ? kRounds : 1);
  }
  return 0;
}

int registered = [] {
  Register("mixed-4k", Mixed, 4096);
  Register("mixed-64k", Mixed, 65536);
  Register("mixed-1m", Mixed, 1 << 20);
  Register("mixed-16m", Mixed, 16 << 20);
  Register("text-1m", Text, 1 << 20);
  Register("binary-1m", Binary, 1 << 20);
  return 0;
}();

}  // namespace
