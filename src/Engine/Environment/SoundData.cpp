// Reading the map's sound block: the two default sounds and the sources,
// each sound given as an index into the block's name list.
#include "Engine/Environment/SoundApi.h"

#include "Base/rtl/ByteReaderApi.h"

#include <vector>

namespace {

constexpr uint32_t kChunkDefaults = 0, kChunkSources = 1, kChunkEnd = 255;
constexpr uint32_t kRecordBytes = 24;

// Resolves an index to a shared name: 0xFFFF gives none; false for an index
// beyond the list.
bool Resolve(uint32_t index, const std::vector<const wchar*>& names, const wchar** out) {
  *out = nullptr;
  if (index == SOUND_NO_NAME) return true;
  if (index >= names.size()) return false;
  *out = SoundNameAcquire(names[index]);
  return true;
}

bool SoundDataRead(ByteReader& r, const std::vector<const wchar*>& names, SoundMapSet* set) {
  uint32_t magic = 0, version = 0, id = 0;
  if (!r.U32(&magic) || magic != SOUND_MAGIC || !r.U32(&version) || version != SOUND_VERSION) return false;

  uint32_t first = 0, second = 0;
  if (!r.U8(&id) || id != kChunkDefaults || !r.U16(&first) || !r.U16(&second)) return false;
  if (!Resolve(first, names, &set->defaultFirst) || !Resolve(second, names, &set->defaultSecond)) return false;

  uint32_t count = 0;
  if (!r.U8(&id) || id != kChunkSources || !r.U16(&count)) return false;
  if (r.Left() < size_t(count) * kRecordBytes) return false;
  set->sources.Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = r.Take(kRecordBytes);
    const uint32_t r1 = ByteGetU32(p + 12), r3 = ByteGetU32(p + 16), r2 = ByteGetU32(p + 20);
    if (r1 == 0 || r1 > r2 || r2 > r3) continue;
    SoundSource s;
    s.x = float(int32_t(ByteGetU32(p + 4)));
    s.y = float(int32_t(ByteGetU32(p + 8)));
    s.r1Sq = float(r1) * float(r1);
    s.r2Sq = float(r2) * float(r2);
    s.r3Sq = float(r3) * float(r3);
    // The first name is held before the second is resolved: a failure then
    // releases it with the set.
    const bool firstOk = Resolve(ByteGetU16(p), names, &s.first);
    const bool secondOk = firstOk && Resolve(ByteGetU16(p + 2), names, &s.second);
    if (firstOk) set->sources.Add(s);
    if (!secondOk) return false;
  }
  return r.U8(&id) && id == kChunkEnd;
}

}  // namespace

SoundMapSet* SoundMapImport(uint32_t size, const void* data, const wchar* names) {
  std::vector<const wchar*> list;
  for (const wchar* n = names; n && *n;) {
    list.push_back(n);
    while (*n) ++n;
    ++n;
  }
  SoundMapSet* set = SoundMapCreate(nullptr, nullptr);
  ByteReader r(data, size);
  if (!SoundDataRead(r, list, set)) {
    SoundMapDestroy(set);
    return nullptr;
  }
  return set;
}
