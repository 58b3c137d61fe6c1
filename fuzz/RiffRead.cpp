// The chunked-file reader over outside bytes. Whatever the block, opening
// must not stop the program; every chunk found must lie inside the block, and
// writing the container back and opening that again must give the same
// chunks and the same bytes.
#include "Base/rtl/RiffApi.h"

#include <cstdlib>
#include <cstring>

static void Check(bool ok) {
  if (!ok) abort();
}

// Each chunk of `a` is found in `b` with the same bytes.
static void SameChunks(HRiff a, HRiff b, const uint8_t* block, uint32_t size) {
  // Walk the serialised form of `a` for its ids.
  Array<uint8_t> bytes;
  RiffSerialize(a, &bytes);
  for (uint32_t at = RIFF_HEADER_SIZE; at < bytes.Count();) {
    uint32_t id, length;
    memcpy(&id, bytes.Data() + at, 4);
    memcpy(&length, bytes.Data() + at + 4, 4);
    uint32_t na, nb;
    auto* da = static_cast<const uint8_t*>(RiffFindChunk(a, id, &na));
    auto* db = static_cast<const uint8_t*>(RiffFindChunk(b, id, &nb));
    Check(da && db && na == length && nb == length && memcmp(da, db, length) == 0);
    if (block) Check(da >= block + RIFF_HEADER_SIZE + 8 && da + na <= block + size);
    RiffReleaseChunk(a, id);
    RiffReleaseChunk(b, id);
    at += 8 + length;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  uint32_t n = uint32_t(size);
  HRiff riff = RiffOpen(RIFF_MODE_CALLER_BLOCK, n, data);
  Check((riff != nullptr) == (RiffGetFileType(n, data) != 0));
  if (!riff) return 0;

  Array<uint8_t> first;
  RiffSerialize(riff, &first);
  Check(first.Count() <= n);
  HRiff again = RiffOpen(RIFF_MODE_WRITE, first.Count(), first.Data());
  Check(again != nullptr);
  SameChunks(riff, again, data, n);

  // A rewritten chunk replaces the old bytes in the next serialisation.
  Array<uint8_t>* chunk = RiffBeginChunk(again, 0x7FFFFFFF);
  chunk->Add(0x5A);
  RiffCommitChunk(again, 0x7FFFFFFF);
  Array<uint8_t> second;
  RiffSerialize(again, &second);
  HRiff third = RiffOpen(0, second.Count(), second.Data());
  Check(third != nullptr);
  SameChunks(again, third, nullptr, 0);

  HandleClose(third);
  HandleClose(again);
  HandleClose(riff);
  return 0;
}
