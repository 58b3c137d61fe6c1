// The terrain's decoders on arbitrary bytes: no read or write outside the
// given ranges, bounded time, and no allocation beyond the chosen grid. The
// first byte picks the decoder:
//   0  height tiles of a grid of 32 x 32 to 128 x 96 cells, chosen by the
//      second byte;
//   1  the shadow rows of one chunk (272 rows of 272 bits);
//   2  a Huffman table alone, then a few symbols through it.
// Seeds: grids, shadow bitmaps and tables written by the map forge's
// encoders (tests/support/content/ContentTerrain.h) and TrnShadowEncode.
#include "Engine/Map/TrnCodecApi.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void Heights(const uint8_t* data, size_t size) {
  if (size < 1) return;
  static const uint32_t kWidths[4] = {32, 64, 96, 128};
  static const uint32_t kHeights[3] = {32, 64, 96};
  const uint32_t width = kWidths[data[0] % 4], height = kHeights[data[0] / 4 % 3];
  // Exact-size heap copies, so the sanitizer sees any overrun.
  const std::vector<uint8_t> stream(data + 1, data + size);
  std::vector<float> out(size_t(width) * height, -1.0f);
  const uint8_t* begin = stream.data();
  const uint8_t* end = begin + stream.size();
  const uint8_t* cursor = begin;
  const bool ok = TrnHeightDecode(width, height, &cursor, end, out.data());
  if (cursor < begin || cursor > end || (!ok && cursor != begin)) __builtin_trap();
  // The result depends on the stream alone.
  std::vector<float> again(out.size(), 7.0f);
  const uint8_t* cursor2 = begin;
  if (TrnHeightDecode(width, height, &cursor2, end, again.data()) != ok || cursor2 != cursor) __builtin_trap();
  if (ok && std::memcmp(out.data(), again.data(), out.size() * sizeof(float)) != 0) __builtin_trap();
}

void Shadows(const uint8_t* data, size_t size) {
  constexpr uint32_t kRows = 272, kBits = 272, kStride = 34;
  const std::vector<uint8_t> coded(data, data + size);
  std::vector<uint8_t> rows(kRows * kStride);
  const uint8_t* begin = coded.data();
  if (!TrnShadowDecode(begin, begin + coded.size(), rows.data(), kBits, kStride, kRows)) return;
  // What decodes re-encodes to a stream that decodes to the same rows.
  std::vector<uint8_t> again(TrnShadowEncodeBound(kBits, kRows));
  const size_t n = TrnShadowEncode(rows.data(), kBits, kStride, kRows, again.data(), again.data() + again.size());
  std::vector<uint8_t> back(rows.size());
  if (!n || !TrnShadowDecode(again.data(), again.data() + n, back.data(), kBits, kStride, kRows) || back != rows)
    __builtin_trap();
}

void Huffman(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> stream(data, data + size);
  TrnBitReader r;
  TrnBitReaderStart(&r, stream.data(), stream.data() + stream.size());
  auto table = std::make_unique<TrnHuffman>();
  if (!TrnHuffmanRead(&r, table.get())) return;
  if (table->symbolCount > TRN_HUFF_SYMBOLS) __builtin_trap();
  for (int i = 0; i < 64 && TrnBitReaderAvailable(&r); ++i) {
    if (TrnHuffmanDecode(table.get(), &r) >= TRN_HUFF_SYMBOLS) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  switch (data[0] % 3) {
    case 0: Heights(data + 1, size - 1); break;
    case 1: Shadows(data + 1, size - 1); break;
    default: Huffman(data + 1, size - 1); break;
  }
  return 0;
}
