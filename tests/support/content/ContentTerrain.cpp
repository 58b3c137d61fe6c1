// The map forge's terrain writers: bits most significant first, canonical
// Huffman tables and height tiles.
#include "support/content/ContentTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>
#include <random>

// ---- Bits -----------------------------------------------------------------------

void ContentMsbBits::Put(uint32_t value, uint32_t n) {
  // Writes the low n bits of value, highest first, and starts a new zero byte whenever the last
  // one is full. Put(5, 3) on an empty writer sets the bits 1, 0, 1 and leaves the byte 0xA0.
  for (uint32_t i = n; i-- > 0;) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (value >> i & 1) bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
    ++bits_;
  }
}

// Only the bit count moves, for instance from 3 to 8: the skipped bits are already zero because
// each byte starts as zero, and the next Put opens a new byte.
void ContentMsbBits::Align() { bits_ = (bits_ + 7) / 8 * 8; }

// ---- Huffman tables ---------------------------------------------------------------

namespace {

constexpr uint32_t kMaxLength = 18;
constexpr uint32_t kSymbols = 1024;

// The number of bits needed to hold v, at least 1 even for 0: 3 gives 2 and 4 gives 3. The test
// against 64 keeps the shift within the type's width.
uint32_t BitsFor(uint64_t v) {
  uint32_t n = 1;
  while (n < 64 && (v >> n)) ++n;
  return n;
}

// Plain Huffman code lengths, no limit.
std::vector<uint32_t> TreeLengths(const std::vector<uint64_t>& freq) {
  // A leaf stores its symbol as -1 - symbol in `left`, so a negative `left` marks a leaf even for
  // symbol 0; inner nodes hold two node indices.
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
  // A lone symbol would be the root with depth 0, and a code of no bits cannot be written, so it
  // gets one bit.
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
  // With no used symbol the heap is empty and every length stays 0, the mark of an unused symbol.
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
  // Halving brings the weights closer together, so the tree gets flatter: 1000 and 3 become 501
  // and 1. Once all are 1 the tree is balanced, 10 levels for 1024 symbols. maxLength must allow
  // at least that balanced depth or the loop has no end, and freq must not be empty because the
  // largest length is read from it.
  for (;;) {
    std::vector<uint32_t> lengths = TreeLengths(f);
    if (*std::max_element(lengths.begin(), lengths.end()) <= maxLength) return lengths;
    for (uint64_t& w : f) {
      if (w) w = (w >> 1) | 1;
    }
  }
}

// Gives every used symbol the same length, just enough to number them all: 5 used symbols need
// BitsFor(4) = 3 bits. Unused symbols get 0, as in the Huffman variant, so both results go through
// the same writer.
std::vector<uint32_t> ContentHuffmanFixedLengths(const std::vector<uint64_t>& freq) {
  const uint64_t used = uint64_t(std::count_if(freq.begin(), freq.end(), [](uint64_t w) { return w != 0; }));
  const uint32_t length = used <= 1 ? 1 : BitsFor(used - 1);
  std::vector<uint32_t> lengths(freq.size(), 0);
  for (size_t s = 0; s < freq.size(); ++s) lengths[s] = freq[s] ? length : 0;
  return lengths;
}

// Writes the table and returns the codes indexed by symbol. The table holds lengths and symbols
// but no codes, because canonical codes follow from that order alone. Lengths must not exceed
// kMaxLength, which bounds the counts array, and symbols must fit 10 bits.
std::vector<ContentHuffCode> ContentHuffmanWrite(const std::vector<uint32_t>& lengths, ContentMsbBits* out) {
  uint32_t counts[kMaxLength + 1] = {};
  for (uint32_t len : lengths) {
    if (len) ++counts[len];
  }
  uint32_t most = 0;
  for (uint32_t len = 1; len <= kMaxLength; ++len) most = std::max(most, counts[len]);
  // All 18 counts share one width, set by the largest of them; that width less one goes ahead of
  // them in 8 bits.
  const uint32_t countBits = BitsFor(most);
  out->Put(countBits - 1, 8);
  for (uint32_t len = 1; len <= kMaxLength; ++len) out->Put(counts[len], countBits);

  std::vector<ContentHuffCode> codes(lengths.size());
  // Codes count up within a length and gain a zero bit on the step to the next length. Lengths 1,
  // 2, 2 give 0, 10 and 11, so no code is the start of another. The symbols must go out in this
  // same order, by length and then by number.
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
  // Solving the four equations gives sumLo = 2a - 2b, sumHi = 2a + 2b, difLo = 2c and difHi = 2d.
  // For 0, 16, 32, 48 the result is a = 24, b = 16, c = 8, d = 8. A remainder means that no whole
  // coefficients rebuild the input, so the call fails instead of rounding.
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

// Rounds to the nearest multiple of 16, halves away from zero: 25 becomes 32 and -8 becomes -16.
// The two transform passes may each divide by 4, so multiples of 16 stay whole through both.
int32_t ContentTrnQuantiseHeight(float height) { return int32_t(std::lround(height / 16.0f)) * 16; }

// Transforms the rows of a 4 x 4 block, then the columns of that result. q[0] ends as the average
// of all 16 heights and the other 15 hold differences. On failure q may be partly filled.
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

// Goes over the blocks twice, since the ranges and the code table stand before the coefficients
// and depend on all of them. `heights` holds 32 x 32 values row by row. Both error returns come
// before the first Put, so a refused tile adds nothing to the output.
bool ContentTrnHeightTile(const int32_t* heights, ContentTrnTable table, ContentMsbBits* out,
                          std::string* error) {
  int32_t q[64][16];
  for (int block = 0; block < 64; ++block) {
    int32_t h[16];
    // Picks a 4 x 4 block out of the 32-wide tile, eight blocks to a row: block 9 starts at row 4,
    // column 4, which is index 132.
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
      // Values from -512 to 510 map to symbols 0 to 1022, so 5 becomes 517. Symbol 1023 is the
      // escape, which is why 511 is already outside the plain range.
      if (v >= -512 && v <= 510) {
        ++freq[size_t(v + 512)];
      } else {
        ++freq[1023];
        // The first escaped value sets both ends; starting from 0 instead would widen the range
        // and cost extra bits per escape.
        escMin = anyEscape ? std::min(escMin, v) : v;
        escMax = anyEscape ? std::max(escMax, v) : v;
        anyEscape = true;
      }
    }
  }
  // Both widths cover the distance from the minimum, not the value itself: averages from 100 to
  // 160 need BitsFor(60) = 6 bits. The subtraction is done in 64 bits so that it cannot overflow.
  const uint32_t baseBits = BitsFor(uint64_t(int64_t(baseMax) - baseMin));
  const uint32_t escBits = BitsFor(uint64_t(int64_t(escMax) - escMin));
  if (!FitsS16(baseMin) || baseBits > 16 || !FitsS16(escMin) || escBits > 16) {
    *error = "height tile: coefficients beyond the 16-bit fields";
    return false;
  }
  out->Put(uint32_t(baseMin) & 0xFFFF, 16);
  // Widths run from 1 to 16, so one less fits the 4-bit field. A tile without escapes still writes
  // the escape fields, with minimum 0 and width 1.
  out->Put(baseBits - 1, 4);
  out->Put(uint32_t(escMin) & 0xFFFF, 16);
  out->Put(escBits - 1, 4);
  out->Align();
  const std::vector<uint32_t> lengths = table == ContentTrnTable::Fixed ? ContentHuffmanFixedLengths(freq)
                                                                         : ContentHuffmanLengths(freq, kMaxLength);
  const std::vector<ContentHuffCode> codes = ContentHuffmanWrite(lengths, out);
  for (auto& block : q) {
    // The average bypasses the Huffman table and goes out as its distance from baseMin; the 15
    // differences follow as codes.
    out->Put(uint32_t(block[0] - baseMin), baseBits);
    for (int i = 1; i < 16; ++i) {
      const int32_t v = block[i];
      const bool plain = v >= -512 && v <= 510;
      const ContentHuffCode& code = codes[plain ? size_t(v + 512) : 1023];
      out->Put(code.code, code.length);
      // An escape code is followed by the raw distance from escMin, in the width announced at the
      // start of the tile.
      if (!plain) out->Put(uint32_t(v - escMin), escBits);
    }
  }
  out->Align();
  return true;
}

// Codes the tiles row by row into one bit stream, each with its own ranges and table. The output
// is assigned after the last tile, so a failure leaves the caller's bytes as they were.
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
        // Cell i of a tile lies at row i / 32 and column i % 32 within it. Rounding here lets
        // callers pass arbitrary heights, such as the noisy hills below.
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
  // The phases are drawn before the noise and in this order; changing the order changes the
  // terrain that a seed gives.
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

// ---- The terrain block --------------------------------------------------------------

namespace {

// Lowest byte first, whatever the host's order: 0x12345678 goes out as 78 56 34 12.
void PutU32(ContentBytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}
void PutF32(ContentBytes* out, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  PutU32(out, u);
}

// Row-major values to tile order, `size` bytes each.
template <typename T>
ContentBytes Tiled(uint32_t w, uint32_t h, const std::vector<T>& rows) {
  ContentBytes out;
  out.reserve(size_t(w) * h * sizeof(T));
  for (uint32_t ty = 0; ty < h / 32; ++ty)
    for (uint32_t tx = 0; tx < w / 32; ++tx)
      for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
          const size_t i = size_t(ty * 32 + y) * w + tx * 32 + x;
          // Missing cells become zero, so a short or empty list still fills the whole grid.
          const T v = i < rows.size() ? rows[i] : T(0);
          const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
          out.insert(out.end(), p, p + sizeof(T));
        }
  return out;
}

// The 2-bit map: tile by tile, 8 bytes a tile row, 4 cells a byte (low bits first).
ContentBytes Bits2Tiled(uint32_t w, uint32_t h, const std::vector<uint8_t>& cells) {
  ContentBytes bits;
  for (uint32_t ty = 0; ty < h / 32; ++ty)
    for (uint32_t tx = 0; tx < w / 32; ++tx)
      for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; x += 4) {
          uint8_t byte = 0;
          for (uint32_t k = 0; k < 4; ++k) {
            const size_t i = size_t(ty * 32 + y) * w + tx * 32 + x + k;
            // Cells 1, 2, 3, 0 pack into 0x39. Each cell is cut to two bits, and cells past the
            // end of the list count as 0.
            byte |= uint8_t((i < cells.size() ? cells[i] & 3 : 0) << (2 * k));
          }
          bits.push_back(byte);
        }
  return bits;
}

}  // namespace

// Packs 272 x 272 bits, 34 bytes a row with the highest bit first, into run lengths that restart
// on each row. The bitmap must hold all 9248 bytes.
ContentBytes ContentTrnShadowRows(const std::vector<uint8_t>& bitmap) {
  ContentBytes out;
  for (uint32_t r = 0; r < 272; ++r) {
    // Every row starts with an assumed 0, so a row that opens with a set bit first writes a run of
    // length 0.
    uint32_t value = 0, run = 0;
    for (uint32_t b = 0; b < 272; ++b) {
      const uint32_t bit = bitmap[size_t(r) * 34 + b / 8] >> (7 - b % 8) & 1;
      if (bit != value) {
        // The byte 255 stands for 254 cells without a toggle, so longer runs are split: a clear
        // row of 272 cells becomes 255, 18.
        while (run > 254) {
          out.push_back(255);
          run -= 254;
        }
        out.push_back(uint8_t(run));  // 0 to 254: the value toggles after it
        value = bit;
        run = 0;
      }
      ++run;
    }
    while (run > 254) {
      out.push_back(255);
      run -= 254;
    }
    if (run) out.push_back(uint8_t(run));
  }
  return out;
}

// This form stores a 4-byte payload length after the id; the packed form further down leaves it
// out.
void ContentTrnSubChunk(uint32_t id, const ContentBytes& payload, ContentBytes* out) {
  out->push_back(uint8_t(id));
  PutU32(out, uint32_t(payload.size()));
  out->insert(out->end(), payload.begin(), payload.end());
}

std::vector<std::pair<uint32_t, ContentBytes>> ContentTrnBlockParts(const ContentTrnBlock& given) {
  std::vector<std::pair<uint32_t, ContentBytes>> parts;
  // A header the import refuses gets grids of a single tile: whatever its
  // sizes, the block stays small.
  ContentTrnBlock b = given;
  if (b.width % 32 || b.height % 32 || uint64_t(b.width) * b.height > 0x1000000) b.width = b.height = 32;
  ContentBytes header;
  // The sizes come from `given`, not from the adjusted copy, so a header meant to be refused keeps
  // its odd sizes while the grids shrink to 32 x 32.
  PutU32(&header, given.width);
  PutU32(&header, given.height);
  PutF32(&header, b.viewDistance);
  PutF32(&header, b.elevation);
  header.push_back(uint8_t(b.shade));
  header.push_back(uint8_t(b.shade >> 8));
  PutF32(&header, b.ambient);
  PutF32(&header, b.diffuse);
  parts.push_back({0, header});
  parts.push_back({1, Tiled(b.width, b.height, b.heights)});
  parts.push_back({2, Tiled(b.width, b.height, b.texIndex)});
  // The entry count is a single byte, so a table must stay within 255 entries for the count to
  // match.
  ContentBytes table{uint8_t(b.byteTable.size())};
  table.insert(table.end(), b.byteTable.begin(), b.byteTable.end());
  parts.push_back({4, table});
  table = {uint8_t(b.flagTable.size())};
  table.insert(table.end(), b.flagTable.begin(), b.flagTable.end());
  parts.push_back({5, table});
  parts.push_back({3, Bits2Tiled(b.width, b.height, b.bits2)});
  parts.push_back({9, Tiled(b.width, b.height, b.intensity)});
  ContentBytes shadows;
  const size_t chunks = size_t(b.width / 32) * (b.height / 32);
  const ContentBytes zero = ContentTrnShadowRows(std::vector<uint8_t>(272 * 34, 0));
  for (size_t c = 0; c < chunks; ++c) {
    // A chunk without a shadow of its own gets clear rows, 544 bytes of run lengths, and a mask of
    // 128 zero bytes, so there is one record per chunk.
    const ContentTrnShadow* s = c < b.shadows.size() ? &b.shadows[c] : nullptr;
    const ContentBytes& rows = s ? s->rows : zero;
    PutU32(&shadows, uint32_t(rows.size()));
    shadows.insert(shadows.end(), rows.begin(), rows.end());
    if (s) {
      shadows.insert(shadows.end(), s->mask.begin(), s->mask.end());
    } else {
      shadows.insert(shadows.end(), 128, 0);
    }
  }
  parts.push_back({7, shadows});
  // This part repeats id 3 of the 2-bit map, so a search by id alone finds the map first.
  if (b.shine) {
    ContentBytes shine{0};
    for (uint32_t v : b.shineValues) PutU32(&shine, v);
    parts.push_back({3, shine});
  }
  parts.push_back({255, {}});
  return parts;
}

// Takes nothing but the magic and version from the block; the content comes from `parts`, so a
// caller can change, drop or reorder them before joining.
ContentBytes ContentTrnJoin(const ContentTrnBlock& b, const std::vector<std::pair<uint32_t, ContentBytes>>& parts) {
  ContentBytes out;
  PutU32(&out, b.magic);
  PutU32(&out, b.version);
  for (const auto& [id, payload] : parts) ContentTrnSubChunk(id, payload, &out);
  return out;
}

ContentBytes ContentTrnBlockBytes(const ContentTrnBlock& block) {
  return ContentTrnJoin(block, ContentTrnBlockParts(block));
}

std::vector<float> ContentTrnShapeHeights(ContentTrnShape shape, uint32_t w, uint32_t h) {
  std::vector<float> out(size_t(w) * h);
  std::mt19937 rng(7);
  // Random points stand 8 cells apart. The two extra per row and column give the last cells a
  // right and lower neighbour: at width 32 there are 6 points a row, and x = 31 reads points 3 and
  // 4.
  std::vector<float> lattice(size_t(w / 8 + 2) * (h / 8 + 2));
  for (float& v : lattice) v = float(rng() % 2048) - 1024.0f;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const float fx = float(x), fy = float(y);
      const float dx = fx - w / 2.0f, dy = fy - h / 2.0f;
      float z = -100.0f;
      switch (shape) {
        case ContentTrnShape::Flat: z = -100.0f; break;
        case ContentTrnShape::Plane: z = 3.0f * fx - 5.0f * fy; break;
        case ContentTrnShape::Hill: z = -2000.0f * std::exp(-(dx * dx + dy * dy) / (2.0f * 12.0f * 12.0f)); break;
        case ContentTrnShape::Valley: {
          // Ridges steeper than 45 degrees (more than 96 units a cell) around a closed bowl.
          const float r = std::sqrt(dx * dx + dy * dy);
          // Level out to 10 cells from the centre, then 150 units down per cell until -1800 at 22
          // cells, and level again beyond.
          z = r < 10.0f ? 0.0f : -150.0f * std::fmin(r - 10.0f, 12.0f);
          break;
        }
        case ContentTrnShape::Terraces: z = -16.0f * std::floor(fx / 4.0f) - 25.0f * std::floor(fy / 6.0f); break;
        case ContentTrnShape::Noise: {
          const uint32_t lx = x / 8, ly = y / 8, stride = w / 8 + 2;
          // tx and ty are the cell's position between its four lattice points: x = 12 gives point
          // 1 and tx = 0.5. The blend runs along x first, then along y.
          const float tx = (fx - 8.0f * lx) / 8.0f, ty = (fy - 8.0f * ly) / 8.0f;
          const float a = lattice[ly * stride + lx], b = lattice[ly * stride + lx + 1];
          const float c = lattice[(ly + 1) * stride + lx], d = lattice[(ly + 1) * stride + lx + 1];
          z = (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
          break;
        }
        case ContentTrnShape::Basin: z = 400.0f - 3.0f * std::fmin(std::fabs(dx) + std::fabs(dy), 100.0f); break;
      }
      // Heights are already multiples of 16 here, so the rounding in ContentTrnHeights leaves them
      // unchanged and expected values can be compared exactly.
      out[size_t(y) * w + x] = float(ContentTrnQuantiseHeight(z));
    }
  }
  return out;
}

// ---- The packed terrain block ----------------------------------------------------------

uint8_t ContentTrnElevationStep(float radians) {
  // A half turn is 508 steps, so a quarter turn gives 254. The result is one byte, which limits
  // the angle to little more than a quarter turn.
  return uint8_t(std::lround(double(radians) * 508.0 / 3.14159265358979323846));
}

// Maps 0 to 2 onto 0 to 255; a level of 1 is 127.5 and rounds up to 128.
uint8_t ContentTrnLevelStep(float level) { return uint8_t(std::lround(double(level) * 255.0 / 2.0)); }

// The width is written only when there are values, so an empty list is a single zero byte. Two
// values of 2 bits take 8 + 3 + 4 = 15 bits, padded to 2 bytes. The 3-bit width field allows at
// most 7 bits a value.
ContentBytes ContentTrnPackedList(const std::vector<uint8_t>& values, uint32_t bits) {
  ContentMsbBits out;
  out.Put(uint32_t(values.size()), 8);
  if (!values.empty()) {
    out.Put(bits, 3);
    for (uint8_t v : values) out.Put(v, bits);
  }
  out.Align();
  return out.Bytes();
}

bool ContentTrnPackedParts(const ContentTrnPacked& b, std::vector<std::pair<uint32_t, ContentBytes>>* parts,
                           std::string* error) {
  parts->clear();
  const uint32_t w = 32 * b.chunksX, h = 32 * b.chunksY;
  ContentBytes header;
  // The chunk counts are stored less one, so a byte covers 1 to 256: four chunks across put 3 in
  // the top byte.
  PutU32(&header, (b.viewChunks & 63) | (b.layout & 3) << 6 | (b.cellSize & 0xFF) << 8 |
                      ((b.chunksY - 1) & 0xFF) << 16 | ((b.chunksX - 1) & 0xFF) << 24);
  header.push_back(b.elevation);
  header.push_back(uint8_t(b.shade));
  header.push_back(uint8_t(b.shade >> 8));
  header.push_back(b.ambient);
  header.push_back(b.diffuse);
  parts->push_back({0, header});
  std::vector<float> heights = b.heights;
  // ContentTrnHeights demands exactly w * h values, so the list is padded with zeros or cut first.
  heights.resize(size_t(w) * h, 0.0f);
  ContentBytes coded;
  if (!ContentTrnHeights(w, h, heights, ContentTrnTable::Huffman, &coded, error)) return false;
  parts->push_back({1, coded});
  parts->push_back({2, Tiled(w, h, b.texIndex)});
  uint32_t bits = b.listBits;
  // A listBits of 0 picks the smallest width that holds the largest entry of both tables: a top
  // value of 20 gives 5 bits. The cap of 7 comes from the width field, so entries need to stay
  // below 128 to be kept whole.
  if (!bits) {
    uint32_t top = 1;
    for (uint8_t v : b.byteTable) top = std::max<uint32_t>(top, v);
    for (uint8_t v : b.flagTable) top = std::max<uint32_t>(top, v);
    bits = std::min<uint32_t>(BitsFor(top), 7);
  }
  parts->push_back({4, ContentTrnPackedList(b.byteTable, bits)});
  parts->push_back({5, ContentTrnPackedList(b.flagTable, bits)});
  parts->push_back({3, Bits2Tiled(w, h, b.bits2)});
  // Here no shadows means no part at all, and a short list is not filled up to the chunk count as
  // it is in the unpacked form.
  if (!b.shadows.empty()) {
    ContentBytes blobs;
    for (const ContentTrnShadow& s : b.shadows) {
      PutU32(&blobs, uint32_t(s.rows.size()));
      blobs.insert(blobs.end(), s.rows.begin(), s.rows.end());
      blobs.insert(blobs.end(), s.mask.begin(), s.mask.end());
    }
    parts->push_back({7, blobs});
  }
  if (b.shine) {
    ContentBytes shine{0};
    for (uint32_t v : b.shineValues) PutU32(&shine, v);
    parts->push_back({3, shine});
  }
  parts->push_back({255, {}});
  return true;
}

// The version takes one byte and no part has a length, so a payload's end must follow from its own
// content and from the header's sizes.
ContentBytes ContentTrnPackedJoin(const ContentTrnPacked& b,
                                  const std::vector<std::pair<uint32_t, ContentBytes>>& parts) {
  ContentBytes out;
  PutU32(&out, b.magic);
  out.push_back(b.version);
  for (const auto& [id, payload] : parts) {
    out.push_back(uint8_t(id));
    out.insert(out.end(), payload.begin(), payload.end());
  }
  return out;
}

ContentBytes ContentTrnPackedBytes(const ContentTrnPacked& block, std::string* error) {
  std::vector<std::pair<uint32_t, ContentBytes>> parts;
  // Stands in for the message when the caller passes no error string, since the coder writes
  // through the pointer on failure. A failed block returns empty bytes.
  std::string ignored;
  if (!ContentTrnPackedParts(block, &parts, error ? error : &ignored)) return {};
  return ContentTrnPackedJoin(block, parts);
}
