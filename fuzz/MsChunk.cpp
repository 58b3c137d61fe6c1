// The sub-chunk codec on arbitrary bytes: the first byte picks a form (any
// value but 0 and 2 reads as Stripped); the rest is one block, walked
// sub-chunk by sub-chunk until a read or skip answers false. The cursor never
// leaves [begin, end] and no read leaves the block.
// Seeds: blocks written by the map forge's block writer in every form.
#include "Engine/Services/MsChunkApi.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const MapDataForm form = MapDataFormFromValue(data[0]);
  // An exact-size heap copy, so the sanitizer sees any read past the block.
  const std::vector<uint8_t> block(data + 1, data + size);
  const uint8_t* begin = block.data();
  const uint8_t* end = begin + block.size();

  // The closing sub-chunk asked for at the start.
  {
    ByteReader r(begin, end);
    uint32_t length = 0;
    const bool ok = MsChunkRead(form, &r, MS_CHUNK_END, MsChunkHasLength(form) ? &length : nullptr);
    Check(r.pos >= begin && r.pos <= end);
    if (ok && MsChunkHasLength(form)) Check(length <= size_t(end - r.pos));
  }

  ByteReader r(begin, end);
  for (uint32_t step = 0;; ++step) {
    const uint8_t* before = r.pos;
    bool ok;
    if (MsChunkHasLength(form) && step % 2) {
      ok = MsChunkSkip(form, &r);
    } else {
      uint32_t id = 0, length = 0;
      ok = MsChunkReadAny(form, &r, &id, &length);
      Check(id < MS_CHUNK_ID_LIMIT);
      // A true answer promises the payload lies inside the block.
      if (ok && MsChunkHasLength(form)) Check(r.Take(length) != nullptr || length == 0);
    }
    Check(r.pos >= begin && r.pos <= end);
    if (!ok) break;
    Check(r.pos > before);  // every true step moves on, so the walk ends
  }
  return 0;
}
