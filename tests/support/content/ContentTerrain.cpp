// The map forge's terrain writers: bits most significant first, canonical
// Huffman tables and height tiles.
#include "support/content/ContentTerrain.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <random>

// ---- Bits -----------------------------------------------------------------------

void ContentMsbBits::Put(uint32_t value, uint32_t n) {
  for (uint32_t i = n; i-- > 0;) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (value >> i & 1) bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
    ++bits_;
  }
}

void ContentMsbBits::Align() { bits_ = (bits_ + 7) / 8 * 8; }

// ---- Huffman tables ---------------------------------------------------------------

namespace {

constexpr uint32_t kMaxLength = 18;
constexpr uint32_t kSymbols = 1024;

uint32_t BitsFor(uint64_t v) {
  uint32_t n = 1;
  while (n < 64 && (v >> n)) ++n;
  return n;
}

// Plain Huffman code lengths, no limit.
std::vector<uint32_t> TreeLengths(const std::vector<uint64_t>& freq) {
  struct Node {
    uint64_t weight;
    int left, right;
  };
  std::vector<Node> nodes;
  using Item = std::pair<uint64_t, int>;  // weight, node; ties by node number keep it repeatable
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  for (size_t s = 0; s < freq.size(); ++s) {
    if (!freq[s]) continue;
    nodes.push_back({freq[s], -1 - int(s), 0});
    heap.push({freq[s], int(nodes.size()) - 1});
  }
  std::vector<uint32_t> lengths(freq.size(), 0);
  if (nodes.size() == 1) {
    lengths[size_t(-1 - nodes[0].left)] = 1;
    return lengths;
  }
  while (heap.size() > 1) {
    const Item a = heap.top();
    heap.pop();
    const Item b = heap.top();
    heap.pop();
    nodes.push_back({a.first + b.first, a.second, b.second});
    heap.push({a.first + b.first, int(nodes.size()) - 1});
  }
  // Depths from the root down.
  std::vector<std::pair<int, uint32_t>> todo;
  if (!heap.empty()) todo.push_back({heap.top().second, 0});
  while (!todo.empty()) {
    const auto [n, depth] = todo.back();
    todo.pop_back();
    if (nodes[size_t(n)].left < 0) {
      lengths[size_t(-1 - nodes[size_t(n)].left)] = depth;
    } else {
      todo.push_back({nodes[size_t(n)].left, depth + 1});
      todo.push_back({nodes[size_t(n)].right, depth + 1});
    }
  }
  return lengths;
}

}  // namespace

std::vector<uint32_t> ContentHuffmanLengths(const std::vector<uint64_t>& freq, uint32_t maxLength) {
  // Flatten the frequencies until the longest code fits; a used symbol keeps
  // a weight of at least 1.
  std::vector<uint64_t> f = freq;
  for (;;) {
    std::vector<uint32_t> lengths = TreeLengths(f);
    if (*std::max_element(lengths.begin(), lengths.end()) <= maxLength) return lengths;
    for (uint64_t& w : f) {
      if (w) w = (w >> 1) | 1;
    }
  }
}

std::vector<uint32_t> ContentHuffmanFixedLengths(const std::vector<uint64_t>& freq) {
  const uint64_t used = uint64_t(std::count_if(freq.begin(), freq.end(), [](uint64_t w) { return w != 0; }));
  const uint32_t length = used <= 1 ? 1 : BitsFor(used - 1);
  std::vector<uint32_t> lengths(freq.size(), 0);
  for (size_t s = 0; s < freq.size(); ++s) lengths[s] = freq[s] ? length : 0;
  return lengths;
}

std::vector<ContentHuffCode> ContentHuffmanWrite(const std::vector<uint32_t>& lengths, ContentMsbBits* out) {
  uint32_t counts[kMaxLength + 1] = {};
  for (uint32_t len : lengths) {
    if (len) ++counts[len];
  }
  uint32_t most = 0;
  for (uint32_t len = 1; len <= kMaxLength; ++len) most = std::max(most, counts[len]);
  const uint32_t countBits = BitsFor(most);
  out->Put(countBits - 1, 8);
  for (uint32_t len = 1; len <= kMaxLength; ++len) out->Put(counts[len], countBits);

  std::vector<ContentHuffCode> codes(lengths.size());
  uint32_t code = 0;
  for (uint32_t len = 1; len <= kMaxLength; ++len) {
    for (size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] != len) continue;
      out->Put(uint32_t(s), 10);
      codes[s] = {code++, len};
    }
    code <<= 1;
  }
  return codes;
}

// ---- Height tiles -------------------------------------------------------------------

namespace {

// One level of the transform and its inverse check: x = (a - b - c,
// a - b + c, a + b - d, a + b + d).
bool Forward4(const int32_t x[4], int32_t out[4]) {
  const int32_t sumLo = x[0] + x[1], sumHi = x[2] + x[3];
  const int32_t difLo = x[1] - x[0], difHi = x[3] - x[2];
  if (difLo % 2 || difHi % 2 || (sumLo + sumHi) % 4 || (sumHi - sumLo) % 4) return false;
  out[0] = (sumLo + sumHi) / 4;
  out[1] = (sumHi - sumLo) / 4;
  out[2] = difLo / 2;
  out[3] = difHi / 2;
  return true;
}

bool FitsS16(int32_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

int32_t ContentTrnQuantiseHeight(float height) { return int32_t(std::lround(height / 16.0f)) * 16; }

bool ContentTrnHeightForward(const int32_t h[16], int32_t q[16]) {
  int32_t t[16];
  for (int r = 0; r < 4; ++r) {
    if (!Forward4(h + 4 * r, t + 4 * r)) return false;
  }
  for (int c = 0; c < 4; ++c) {
    const int32_t column[4] = {t[c], t[4 + c], t[8 + c], t[12 + c]};
    int32_t v[4];
    if (!Forward4(column, v)) return false;
    for (int k = 0; k < 4; ++k) q[4 * k + c] = v[k];
  }
  return true;
}

bool ContentTrnHeightTile(const int32_t* heights, ContentTrnTable table, ContentMsbBits* out,
                          std::string* error) {
  int32_t q[64][16];
  for (int block = 0; block < 64; ++block) {
    int32_t h[16];
    for (int i = 0; i < 16; ++i) h[i] = heights[(block / 8 * 4 + i / 4) * 32 + block % 8 * 4 + i % 4];
    if (!ContentTrnHeightForward(h, q[block])) {
      *error = "height tile: block " + std::to_string(block) + " has heights that are not multiples of 16";
      return false;
    }
  }
  int32_t baseMin = q[0][0], baseMax = q[0][0];
  int32_t escMin = 0, escMax = 0;
  bool anyEscape = false;
  std::vector<uint64_t> freq(kSymbols, 0);
  for (auto& block : q) {
    baseMin = std::min(baseMin, block[0]);
    baseMax = std::max(baseMax, block[0]);
    for (int i = 1; i < 16; ++i) {
      const int32_t v = block[i];
      if (v >= -512 && v <= 510) {
        ++freq[size_t(v + 512)];
      } else {
        ++freq[1023];
        escMin = anyEscape ? std::min(escMin, v) : v;
        escMax = anyEscape ? std::max(escMax, v) : v;
        anyEscape = true;
      }
    }
  }
  const uint32_t baseBits = BitsFor(uint64_t(int64_t(baseMax) - baseMin));
  const uint32_t escBits = BitsFor(uint64_t(int64_t(escMax) - escMin));
  if (!FitsS16(baseMin) || baseBits > 16 || !FitsS16(escMin) || escBits > 16) {
    *error = "height tile: coefficients beyond the 16-bit fields";
    return false;
  }
  out->Put(uint32_t(baseMin) & 0xFFFF, 16);
  out->Put(baseBits - 1, 4);
  out->Put(uint32_t(escMin) & 0xFFFF, 16);
  out->Put(escBits - 1, 4);
  out->Align();
  const std::vector<uint32_t> lengths = table == ContentTrnTable::Fixed ? ContentHuffmanFixedLengths(freq)
                                                                         : ContentHuffmanLengths(freq, kMaxLength);
  const std::vector<ContentHuffCode> codes = ContentHuffmanWrite(lengths, out);
  for (auto& block : q) {
    out->Put(uint32_t(block[0] - baseMin), baseBits);
    for (int i = 1; i < 16; ++i) {
      const int32_t v = block[i];
      const bool plain = v >= -512 && v <= 510;
      const ContentHuffCode& code = codes[plain ? size_t(v + 512) : 1023];
      out->Put(code.code, code.length);
      if (!plain) out->Put(uint32_t(v - escMin), escBits);
    }
  }
  out->Align();
  return true;
}

bool ContentTrnHeights(uint32_t width, uint32_t height, const std::vector<float>& rows, ContentTrnTable table,
                       ContentBytes* out, std::string* error) {
  if (width % 32 || height % 32 || rows.size() != size_t(width) * height) {
    *error = "heights: the grid is not whole tiles";
    return false;
  }
  ContentMsbBits bits;
  std::vector<int32_t> tile(1024);
  for (uint32_t ty = 0; ty < height / 32; ++ty) {
    for (uint32_t tx = 0; tx < width / 32; ++tx) {
      for (uint32_t i = 0; i < 1024; ++i) {
        tile[i] = ContentTrnQuantiseHeight(rows[size_t(ty * 32 + i / 32) * width + tx * 32 + i % 32]);
      }
      if (!ContentTrnHeightTile(tile.data(), table, &bits, error)) return false;
    }
  }
  *out = bits.Bytes();
  return true;
}

std::vector<float> ContentTrnHillyHeights(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> phase(0.0f, 6.2831853f);
  std::uniform_real_distribution<float> noise(-24.0f, 24.0f);
  const float p0 = phase(rng), p1 = phase(rng), p2 = phase(rng);
  std::vector<float> rows(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const float fx = float(x), fy = float(y);
      rows[size_t(y) * width + x] = 1800.0f * std::sin(fx * 0.021f + p0) * std::cos(fy * 0.017f + p1) +
                                    400.0f * std::sin((fx + fy) * 0.09f + p2) + noise(rng);
    }
  }
  return rows;
}
