// Locations: the expanded block's reader, the packed block's expansion and
// the locations row of the map's chunk table.
#include "Engine/Path/LocApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Engine/Map/MapFileApi.h"

#include <cstring>

namespace {
// Turns the packed location block of the archive into the expanded one, and reads the expanded one
// into the two lists of a LocSet. Both forms start with the same eight header bytes and go on as
// sub-chunks up to an end chunk, where the sub-chunk id picks the list. The expansion writes each
// record in the memory layout of LocData, which is why the import can copy records in bulk.
constexpr uint32_t kLocHeaderBytes = 8;
constexpr uint32_t kLocRecordBytes = 16;
constexpr uint32_t kLocPackedBytes = 11;
constexpr float kLocAngleStep = 0.024543693f;  // 2 pi / 256
// 65535 / 65536 exactly: the rounded decimal would turn 65535 into 65533.996.
constexpr float kLocValueScale = 65535.0f / 65536.0f;

// Moves the reader past the header, so it must run once, before the first sub-chunk is read.
bool LocHeaderOk(ByteReader* reader) {
  const uint8_t* head = reader->Take(kLocHeaderBytes);
  return head && ByteGetU32(head) == LOC_MAGIC && ByteGetU32(head + 4) == 0;
}

void LocPutU32(uint32_t v, Array<uint8_t>* out) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out->Append(b, 4);
}
// Copies the float's bits unchanged, as the import takes them back with a plain memcpy.
void LocPutFloat(float f, Array<uint8_t>* out) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  LocPutU32(v, out);
}

void LocRowCreate(float, float, int32_t, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->locations, "locations made twice");
  map->locations = LocCreateEmpty();
}

bool LocRowImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar*,
                  MsProgress*, MapState* map) {
  EDASSERTMSG(!map->locations, "locations made twice");
  if (!data) return false;
  map->locations = LocImport(size, data);
  return map->locations != nullptr;
}

void LocRowDestroy(MapDataForm, MapState* map) {
  LocDestroy(map->locations);
  map->locations = nullptr;
}

bool LocRowBloat(MapDataForm target, int32_t, uint32_t size, const void* data, const wchar*, MapBloatContext*,
                 MsProgress*, Array<uint8_t>* output) {
  // A missing chunk is no failure here: nothing is written and the expansion goes on. The import,
  // in contrast, refuses null data.
  if (target != MapDataForm::Bloated || !data) return true;
  return LocBloat(size, data, output);
}

[[maybe_unused]] const bool s_locRow = [] {
  MapChunkTypeRegister(MAP_CHUNK_LOCATIONS, LocRowCreate, LocRowImport, LocRowDestroy, LocRowBloat);
  return true;
}();
}  // namespace

LocSet* LocCreateEmpty() { return new LocSet; }

LocSet* LocImport(uint32_t size, const void* data) {
  LocSet* set = new LocSet;
  ByteReader reader(data, data ? size : 0);
  uint32_t id = 0, length = 0;
  bool ok = LocHeaderOk(&reader) && MsChunkReadAny(MapDataForm::Bloated, &reader, &id, &length);
  while (ok && id != MS_CHUNK_END) {
    uint32_t count = 0;
    const uint8_t* records = nullptr;
    // The id is tested first because it indexes the two lists below.
    ok = id <= 1 && reader.U16(&count) && (records = reader.Take(size_t(count) * kLocRecordBytes)) != nullptr;
    if (!ok) break;
    Array<LocData>& list = set->lists[id];
    // Records go after those already there, so a second sub-chunk with the same id extends its
    // list.
    const uint32_t at = list.Count();
    list.GrowToCount(at + count);
    // An empty sub-chunk adds nothing; its list may have no storage yet.
    if (count) std::memcpy(list.Data() + at, records, size_t(count) * kLocRecordBytes);
    ok = MsChunkReadAny(MapDataForm::Bloated, &reader, &id, &length);
  }
  if (!ok) {
    LocDestroy(set);
    return nullptr;
  }
  return set;
}

bool LocBloat(uint32_t size, const void* data, Array<uint8_t>* out) {
  ByteReader reader(data, data ? size : 0);
  // The header's address is taken before LocHeaderOk moves the reader on; it is used only once
  // that check has passed.
  const uint8_t* head = reader.Peek(kLocHeaderBytes);
  if (!LocHeaderOk(&reader)) return false;
  out->Append(head, kLocHeaderBytes);
  for (;;) {
    uint32_t id = 0;
    if (!MsChunkReadAny(MapDataForm::Stripped, &reader, &id)) return false;
    if (id > 1 && id != MS_CHUNK_END) return false;
    uint32_t lengthOffset = 0;
    // The length is written as 0 and patched after the records. The end chunk returns before the
    // patch and keeps its 0.
    MsChunkWriteHeader(MapDataForm::Bloated, id, 0, &lengthOffset, out);
    if (id == MS_CHUNK_END) return true;
    uint32_t count = 0;
    if (!reader.U16(&count)) return false;
    const uint8_t n[2] = {uint8_t(count), uint8_t(count >> 8)};
    out->Append(n, 2);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = reader.Take(kLocPackedBytes);
      if (!p) return false;
      out->Append(p, 8);  // x and y as they are
      // The packed record holds the angle byte before the 16-bit value, the expanded one has the
      // value first, so 11 bytes become 16. A stored value of 32768 gives 32767.5, and an angle
      // byte of 64 gives about 1.5708, a quarter turn.
      LocPutFloat(float(ByteGetU16(p + 9)) * kLocValueScale, out);
      LocPutFloat(float(p[8]) * kLocAngleStep, out);
    }
    MsChunkPatchLength(MapDataForm::Bloated, lengthOffset, out);
  }
}

void LocDestroy(LocSet* set) {
  EDASSERTMSG(set, "LocApi: no location set");
  delete set;
}
