// Reading the shores' map block: the header, the chain records and the end
// sub-chunk with its length, whatever form the map declares.
#include "Engine/Environment/ShrInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Services/MsChunkApi.h"

#include <algorithm>
#include <bit>

namespace {

// Builds a set in one pass over the block, in file order. The first read or check that fails makes
// the whole import fail, and ShrImport then destroys the set along with the chains already added.
// Chains too short for a strip are only counted, for one log line at the end.
constexpr uint32_t kRecordHead = 20;  // flags, height, alpha, frequency, point count
constexpr uint32_t kRecordMin = kRecordHead + 4;

float ShrDataImportF32(const uint8_t* p) { return std::bit_cast<float>(ByteGetU32(p)); }

// Name `index` of a double-zero-terminated list; null beyond its end.
const wchar* NameAt(const wchar* names, uint32_t index) {
  if (!names) return nullptr;
  // An empty name ends the list. With the names "a" and "b", index 1 skips two characters and
  // returns "b"; index 2 returns null.
  for (uint32_t i = 0; *names; ++i) {
    if (i == index) return names;
    names += StrLenW(names) + 1;
  }
  return nullptr;
}

bool ReadChains(ShrSet* set, ByteReader* r, const wchar* names, uint32_t* skipped) {
  uint32_t count = 0;
  if (!r->U32(&count)) return false;
  // The count comes from the block, so the reserve is capped by what the bytes left can hold: 240
  // bytes reserve at most 10 records of 24.
  set->chains.Reserve(uint32_t(std::min<size_t>(count, r->Left() / kRecordMin)));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* head = r->Take(kRecordHead);
    if (!head) return false;
    const uint32_t flags = ByteGetU32(head), n = ByteGetU32(head + 16);
    const float alpha = ShrDataImportF32(head + 8);
    // The negated range also refuses a NaN, which fails both comparisons.
    if (!(alpha >= 0.0f && alpha <= 1.0f)) return false;
    const uint8_t* points = r->Take(size_t(n) * 8);
    uint32_t index = 0;
    if (!points || !r->U32(&index)) return false;
    const wchar* name = NameAt(names, index);
    if (!name) return false;
    // A strip needs a segment.
    if (n < 2) {
      // The record has been read to its end by now, so the reader stands at the next one.
      ++*skipped;
      continue;
    }
    set->chains.Add(ShrChainCreate(points, n, flags & 1, ShrDataImportF32(head + 4), alpha, ShrDataImportF32(head + 12), name));
  }
  return true;
}

bool ShrDataImportRead(ShrSet* set, ByteReader* r, const wchar* names, uint32_t* skipped) {
  uint32_t magic = 0, version = 0;
  if (!r->U32(&magic) || !r->U32(&version) || magic != SHR_MAGIC || version != SHR_VERSION) return false;
  return ReadChains(set, r, names, skipped) && MsChunkRead(MapDataForm::Bloated, r, MS_CHUNK_END);
}

}  // namespace

ShrSet* ShrImport(const MapRect& bounds, uint32_t size, const void* data, const wchar* names) {
  EDASSERTMSG(!size || data, "shore data of a size without bytes");
  ShrSet* set = ShrCreate(bounds);
  ByteReader r(data, data ? size : 0);
  uint32_t skipped = 0;
  if (!ShrDataImportRead(set, &r, names, &skipped)) {
    LogMsg(2, "Shore data is malformed");
    ShrDestroy(set);
    return nullptr;
  }
  if (skipped) LogMsg(2, "Shores: %u chains of fewer than two points skipped", skipped);
  return set;
}
