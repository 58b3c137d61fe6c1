// The map-cell grid as the server sends it: the input is the announced
// width, height and byte size (three little-endian 32-bit words), a byte
// giving the words per data message, and the coded buffer. The announcement
// and the buffer go through the character client's download in data messages
// of that many words (one more past the end), then cells are uncovered; the
// buffer is also decoded directly on a grid of the width and height cut to a
// thousand cells a side. No input may fail an assertion, crash, read outside
// the buffer, write outside the bits, or leave more held than the caps allow.
#include "Base/rtl/PropApi.h"
#include "Client/Character/ChCliInternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint32_t GridWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The buffer in messages of `piece` words (the last one padded), then one more.
void GridFeed(const std::vector<uint8_t>& buffer, uint32_t piece) {
  const size_t bytes = size_t{piece} * 4;
  const size_t messages = (buffer.size() + bytes - 1) / bytes + 1;
  for (size_t i = 0; i < messages; ++i) {
    uint32_t words[64] = {};
    const size_t at = i * bytes;
    const size_t n = at < buffer.size() ? std::min(buffer.size() - at, bytes) : 0;
    if (n) std::memcpy(words, buffer.data() + at, n);
    ChCliGridData(piece, words);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 13) return 0;
  const uint32_t dims[2] = {GridWord(data), GridWord(data + 4)};
  const uint32_t announced = GridWord(data + 8);
  const uint32_t piece = 1 + data[12] % 64;
  // The buffer in a block of its own size, so that a read past its end is seen.
  const std::vector<uint8_t> buffer(data + 13, data + size);

  PropSet* const saved = ExeGetContext();
  PropSet* const context = PropCreate(PROP_FLAG_INTERACTIVE);
  ExeSetContext(context);
  if (ChCliContext* c = ChCliGetContext()) {
    ChCliGridBegin(dims, announced);
    GridFeed(buffer, piece);
    if (c->grid.bytes.Capacity() > CH_CLI_GRID_BYTES_MAX) __builtin_trap();
    if (uint64_t{c->mapCellBits.Count()} * 32 > CH_CLI_GRID_CELLS_MAX) __builtin_trap();
    const uint32_t cells[][2] = {{0, 0}, {dims[0], dims[1]}, {dims[0] - 1, dims[1] - 1}, {dims[1], dims[0]}};
    for (const auto& cell : cells) ChCliGridUncover(cell);
  }
  ExeSetContext(saved);
  PropDestroy(context);

  Array<uint32_t> bits;
  const uint32_t width = dims[0] % 1024 / 32 * 32, height = dims[1] % 1024;
  ChCliGridDecode(buffer.empty() ? nullptr : buffer.data(), uint32_t(buffer.size()), width, height, &bits);
  if (bits.Count() != width * height / 32) __builtin_trap();
  return 0;
}
