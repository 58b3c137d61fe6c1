// Import of the expanded prop block into a prop set.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Props/PrInternal.h"
#include "Engine/Services/MsChunkApi.h"

#include <cstring>

namespace {

// PrImport makes a new prop set and fills it in chunk order. Chunk cuts each payload out of the
// stream into a reader of its own, so a step that leaves bytes unread does not disturb the next.
// Props has to run before Keys and SlotTextures, which test their prop numbers against the props
// already in the set. A failed step destroys the set and gives null, so the caller gets a fully
// read set or none.
constexpr MapDataForm kForm = MapDataForm::Bloated;
// The limit itself is refused. The test in Props is worded so that a scale that is not a number
// fails too.
constexpr float kScaleLimit = 10000.0f;

Vec3 GetVec3(const uint8_t* p) { return {PrGetF32(p), PrGetF32(p + 4), PrGetF32(p + 8)}; }

struct Import {
  PrPropSet* set;
  ByteReader r;
  // When false, the outline chunks are checked but not stored.
  bool keep;
  Array<const wchar*> names{64};

  bool Fail(const char* why) {
    LogMsg(2, "Props: data refused: %s", why);
    return false;
  }

  // The payload of the next chunk, which must be `id`; the cursor moves past it.
  bool Chunk(uint32_t id, ByteReader* payload) {
    uint32_t length = 0;
    if (!MsChunkRead(kForm, &r, id, &length)) return false;
    *payload = ByteReader(r.Take(length), length);
    return true;
  }

  bool Header() {
    uint32_t magic = 0, version = 0;
    if (!r.U32(&magic) || !r.U8(&version)) return Fail("short header");
    if (magic != PR_DATA_MAGIC || (version != PR_DATA_VERSION && version != PR_DATA_VERSION_ALT)) {
      LogMsg(2, "Props: data of magic 0x%08X version %u", magic, version);
      return false;
    }
    return true;
  }

  bool Props() {
    ByteReader c(nullptr, size_t(0));
    uint32_t count = 0;
    if (!Chunk(PR_CHUNK_PROPS, &c)) return Fail("props chunk missing");
    if (!c.U16(&count)) return Fail("short props chunk");
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = c.Take(PR_EXPANDED_RECORD_SIZE);
      if (!p) return Fail("short prop record");
      const PrRecord record = PrReadRecord(p);
      if (record.nameIndex >= names.Count()) return Fail("a file name index beyond the list");
      // The model module takes scales above 0 and below 10,000 only.
      if (!(record.scale > 0 && record.scale < kScaleLimit)) return Fail("a scale out of range");
      // Props are added in record order, because keys, slot textures and plane owners name a prop
      // by that index.
      PrAddProp(set, record, names[record.nameIndex]);
      // The outline points served the expansion; nothing reads them after.
      if (!c.Take(size_t(record.pointCount) * 8)) return Fail("short outline points");
    }
    return true;
  }

  // A count and its records of `size` bytes, which must fit the chunk.
  template <typename T>
  bool Outline(uint32_t id, uint32_t size, Array<T>* kept, void (*decode)(const uint8_t*, T*)) {
    ByteReader c(nullptr, size_t(0));
    uint32_t count = 0;
    if (!Chunk(id, &c) || !c.U32(&count)) return Fail("outline chunk missing");
    const uint8_t* p = c.Take(size_t(count) * size);
    if (!p) return Fail("short outline chunk");
    // The size is checked before this, so the same data is refused whether or not it is to be
    // kept.
    if (!keep) return true;
    const uint32_t first = kept->Count();
    kept->GrowToCount(first + count);
    for (uint32_t i = 0; i < count; ++i) decode(p + size_t(i) * size, &(*kept)[first + i]);
    return true;
  }

  bool Outlines() {
    // The struct's size doubles as the stored size, so it has to equal the 24 bytes per vertex
    // that the expansion writes; a new field changes the format as well.
    return Outline<PrOutlineVertex>(PR_CHUNK_OUTLINE_VERTICES, sizeof(PrOutlineVertex), &set->outlineVertices,
                                    [](const uint8_t* p, PrOutlineVertex* v) {
                                      *v = {PrGetF32(p),          PrGetF32(p + 4),          PrGetF32(p + 8),
                                            ByteGetU32(p + 12), ByteGetU32(p + 16),     uint16_t(ByteGetU16(p + 20)),
                                            uint16_t(ByteGetU16(p + 22))};
                                    }) &&
           Outline<uint16_t>(PR_CHUNK_PLANE_OWNERS, 2, &set->planeOwners,
                             [](const uint8_t* p, uint16_t* v) { *v = uint16_t(ByteGetU16(p)); }) &&
           Outline<Vec2>(PR_CHUNK_LINK_EDGES, 8, &set->linkEdges,
                         [](const uint8_t* p, Vec2* v) { *v = {PrGetF32(p), PrGetF32(p + 4)}; });
  }

  bool Keys() {
    ByteReader c(nullptr, size_t(0));
    uint32_t count = 0;
    if (!Chunk(PR_CHUNK_KEYS, &c)) return Fail("keys chunk missing");
    if (!c.U16(&count)) return Fail("short keys chunk");
    const uint8_t* p = c.Take(size_t(count) * 4);
    if (!p) return Fail("short keys chunk");
    for (uint32_t i = 0; i < count; ++i) {
      // An entry is the key in two bytes, then the prop's index in two.
      const uint32_t key = ByteGetU16(p + 4 * i);
      const uint32_t prop = ByteGetU16(p + 4 * i + 2);
      if (prop >= set->props.Count()) return Fail("a key for a prop that does not exist");
      PrAddKey(set, key, prop);
    }
    return true;
  }

  bool SlotTextures() {
    const ByteReader before = r;
    ByteReader c(nullptr, size_t(0));
    if (!Chunk(PR_CHUNK_SLOT_TEXTURES, &c)) {
      // Another chunk here means that there are no slot textures, and the reader goes back so that
      // End can read it.
      r = before;
      return true;
    }
    uint32_t zero = 0, count = 0;
    if (!c.U8(&zero) || zero != 0) return Fail("slot texture chunk without its zero byte");
    if (!c.U16(&count)) return Fail("short slot texture chunk");
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = c.Take(4);
      if (!p) return Fail("short slot texture chunk");
      const uint32_t prop = ByteGetU16(p), name = ByteGetU16(p + 2);
      if (prop >= set->props.Count()) return Fail("a slot texture for a prop that does not exist");
      IProps::Prop* target = set->props[prop];
      // The prop owns this string. Freeing the old one lets a prop be listed twice, and the last
      // entry wins.
      MemFree(target->slot3Name);
      // Unlike in Props, a name index beyond the list is accepted and leaves the prop without this
      // name.
      target->slot3Name = name < names.Count() ? StrDupW(names[name]) : nullptr;
    }
    return true;
  }

  // Data that stops short of the end chunk is refused even if the rest was read; what follows that
  // chunk is not looked at.
  bool End() { return MsChunkRead(kForm, &r, MS_CHUNK_END) ? true : Fail("end missing"); }
};

}  // namespace

// Needs 48 readable bytes at `p`: name index at 0, position at 2, up at 14, forward at 26, scale
// at 38, radius at 42, flags at 46 and point count at 47. The outline builder calls this before it
// fills in the radius, so the radius it reads is still the 0 the expansion wrote.
PrRecord PrReadRecord(const uint8_t* p) {
  return {ByteGetU16(p), GetVec3(p + 2), GetVec3(p + 14), GetVec3(p + 26), PrGetF32(p + 38), PrGetF32(p + 42), p[46],
          p[47]};
}

PrPropSet* PrImport(const MapRect& rect, uint32_t size, const void* data, const wchar* names, bool keepPathData) {
  EDASSERTMSG(size && data, "PrImport: no data");
  PrPropSet* set = PrNewSet(rect, false);
  if (!set) return nullptr;
  Import im{set, ByteReader(data, size), keepPathData};
  // Only pointers into the caller's list are gathered, so the list has to stay in place during the
  // import.
  for (const wchar* n = names; n && *n; n += StrLenW(n) + 1) im.names.Add(n);
  if (im.Header() && im.Props() && im.Outlines() && im.Keys() && im.SlotTextures() && im.End()) return set;
  PrDestroy(set);
  return nullptr;
}
