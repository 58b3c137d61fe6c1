// Reading the occluders' map block (always packed: sub-chunk ids without
// lengths).
#include "Engine/Props/OccludersApi.h"

#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Services/MsChunkApi.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t kRecordHead = 5;  // point count and id
constexpr uint32_t kPointBytes = 12;

float F32(const uint8_t* p) { return std::bit_cast<float>(ByteGetU32(p)); }

bool ReadOccluders(OccluderSet* set, ByteReader* r, uint32_t* skipped) {
  uint32_t count = 0;
  if (!MsChunkRead(MapDataForm::Stripped, r, 0) || !r->U16(&count)) return false;
  // Room for what the bytes left can hold, not for what the count claims.
  set->occluders.Reserve(set->occluders.Count() + uint32_t(std::min<size_t>(count, r->Left() / kRecordHead)));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n = 0, id = 0;
    if (!r->U8(&n) || !r->U32(&id)) return false;
    const uint8_t* p = r->Take(size_t(n) * kPointBytes);
    if (!p) return false;
    // The culler reads four corners per occluder: another count would move
    // every later occluder's corners, and none has no centre.
    if (n != OCCLUDER_POINTS) {
      ++*skipped;
      continue;
    }
    auto* o = new Occluder;
    o->id = id;
    Vec3 sum{0, 0, 0};
    for (uint32_t k = 0; k < n; ++k, p += kPointBytes) {
      const Vec3 v{F32(p), F32(p + 4), F32(p + 8)};
      o->points.Add(v);
      sum.x += v.x, sum.y += v.y, sum.z += v.z;
    }
    o->centre = {sum.x / float(n), sum.y / float(n), sum.z / float(n)};
    OccludersAdd(set, o);
  }
  return true;
}

bool Read(OccluderSet* set, ByteReader* r, uint32_t* skipped) {
  uint32_t magic = 0, version = 0;
  if (!r->U32(&magic) || !r->U32(&version) || magic != OCCLUDERS_MAGIC || version != OCCLUDERS_VERSION) return false;
  return ReadOccluders(set, r, skipped) && MsChunkRead(MapDataForm::Stripped, r, MS_CHUNK_END);
}

}  // namespace

OccluderSet* OccludersImport(uint32_t size, const void* data, const wchar*) {
  OccluderSet* set = OccludersCreateEmpty();
  ByteReader r(data, data ? size : 0);
  uint32_t skipped = 0;
  if (!Read(set, &r, &skipped)) {
    LogMsg(2, "Occluder data is malformed");
    OccludersDestroy(set);
    return nullptr;
  }
  if (skipped) LogMsg(2, "Occluders: %u records without four points skipped", skipped);
  return set;
}
