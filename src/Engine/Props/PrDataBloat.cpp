// Expansion of the packed prop block: records get their orientation as
// vectors, their scale as a float and their outline points as absolute
// positions, and the outlines the props give to path building are added.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Props/PrInternal.h"
#include "Engine/Services/MsChunkApi.h"

#include <cmath>
#include <cstring>

namespace {

// PrBloat runs one step per part of the packed stream, in stream order, and the steps share one
// reader and one output array. Props writes the expanded records and notes where they start and
// where the chunk's length field is. Outlines needs both, since it has the radii filled into those
// records before it closes the chunk and adds three more. Keys and slot textures pass through
// unchanged. The first step that fails stops the run, and the output is cut back to its former
// size.
constexpr MapDataForm kIn = MapDataForm::Stripped;
constexpr MapDataForm kOut = MapDataForm::Bloated;
constexpr float kTwoPi = 6.2831855f;

void PutBytes(Array<uint8_t>* out, const void* p, uint32_t n) { out->Append(static_cast<const uint8_t*>(p), n); }
void PutU8(Array<uint8_t>* out, uint32_t v) { out->Add(uint8_t(v)); }
void PutU16(Array<uint8_t>* out, uint32_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  PutBytes(out, b, 2);
}
void PutU32(Array<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  PutBytes(out, b, 4);
}
void PutF32(Array<uint8_t>* out, float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  PutU32(out, w);
}
void PutVec3(Array<uint8_t>* out, const Vec3& v) {
  PutF32(out, v.x);
  PutF32(out, v.y);
  PutF32(out, v.z);
}

// A full turn has 256 codes, so code 64 is a quarter turn and 255 stops one step short of the
// start.
float Angle(uint32_t code) { return float(code) * kTwoPi / 256.0f; }

struct Bloat {
  ByteReader r;
  const wchar* names;
  MsProgress* progress;
  Array<uint8_t>* out;
  uint32_t propCount = 0;
  uint32_t propsLength = 0;  // offset of chunk 0's length field
  uint32_t recordsAt = 0;    // where chunk 0's records start in `out`

  bool Fail(const char* why) {
    LogMsg(2, "Props: packed data refused: %s", why);
    return false;
  }

  bool Header() {
    uint32_t magic = 0, version = 0;
    if (!r.U32(&magic) || !r.U8(&version)) return Fail("short header");
    if (magic != PR_DATA_MAGIC || (version != PR_DATA_VERSION && version != PR_DATA_VERSION_ALT)) {
      LogMsg(2, "Props: packed data of magic 0x%08X version %u", magic, version);
      return false;
    }
    // Either accepted version is written out as PR_DATA_VERSION.
    PutU32(out, PR_DATA_MAGIC);
    PutU8(out, PR_DATA_VERSION);
    return true;
  }

  bool Props() {
    if (!MsChunkRead(kIn, &r, PR_CHUNK_PROPS)) return Fail("props chunk missing");
    // The length is patched later, in Outlines. Its offset is kept and not a pointer, because
    // `out` still grows.
    MsChunkWriteHeader(kOut, PR_CHUNK_PROPS, 0, &propsLength, out);
    if (!r.U16(&propCount)) return Fail("short props chunk");
    PutU16(out, propCount);
    recordsAt = out->Count();
    for (uint32_t i = 0; i < propCount; ++i) {
      const uint8_t* p = r.Take(PR_PACKED_RECORD_SIZE);
      if (!p) return Fail("short prop record");
      const Vec3 position{PrGetF32(p + 2), PrGetF32(p + 6), PrGetF32(p + 10)};
      const float a0 = Angle(p[14]), a1 = Angle(p[15]), a2 = Angle(p[16]);
      // Three codes of 0 give up (0,0,-1) and forward (0,1,0), so up runs along negative z. With
      // the third code at 64 instead, forward turns to (1,0,0). Apart from rounding, the two
      // vectors have length 1 and stand at right angles for all codes.
      const Vec3 up{-std::cos(a0) * std::sin(a1), -std::sin(a0), -std::cos(a0) * std::cos(a1)};
      const Vec3 forward{std::sin(a2) * std::cos(a1) - std::sin(a0) * std::sin(a1) * std::cos(a2),
                         std::cos(a0) * std::cos(a2),
                         -std::sin(a1) * std::sin(a2) - std::sin(a0) * std::cos(a1) * std::cos(a2)};
      // Codes 0 and 255 are 1/128 and 2 - 1/256.
      const float scale = float(p[17]) * (2.0f - 1.0f / 256.0f) / 256.0f + 1.0f / 128.0f;
      const uint32_t n = p[19];
      // From here 48 bytes go out in the order PrReadRecord takes them: 2 + 3 * 12 + 4 + 4 + 1 +
      // 1.
      PutBytes(out, p, 2);
      PutVec3(out, position);
      PutVec3(out, up);
      PutVec3(out, forward);
      PutF32(out, scale);
      PutF32(out, 0);  // the radius, filled in by the outline builder
      PutU8(out, p[18]);
      PutU8(out, n);
      const uint8_t* points = r.Take(size_t(n) * 4);
      if (!points) return Fail("short outline points");
      for (uint32_t k = 0; k < n; ++k) {
        // Offsets from the prop are signed whole units: 0xFFFE is -2, so with position.x at 100
        // the point is at 98. Each pair grows from 4 bytes to 8.
        const int16_t dx = int16_t(ByteGetU16(points + 4 * k));
        const int16_t dy = int16_t(ByteGetU16(points + 4 * k + 2));
        PutF32(out, position.x + float(dx));
        PutF32(out, position.y + float(dy));
      }
    }
    return true;
  }

  // The outline step fills the records' radii and gives chunks 1 to 3.
  bool Outlines() {
    Array<PrOutlineVertex> vertices{10};
    Array<uint16_t> owners{128};
    Array<Vec2> edges{32};
    // The builder works on the records inside `out` and writes their radii there, so nothing may
    // be appended to `out` until it returns; growth could move them.
    if (!PrOutlineBuild(propCount, out->Count() - recordsAt, out->Data() + recordsAt, names, progress, &vertices,
                        &owners, &edges))
      return Fail("outlines not built");
    // This has to come before the next chunk's header, as the patch has only the offset and `out`
    // to go by.
    MsChunkPatchLength(kOut, propsLength, out);

    uint32_t at = 0;
    MsChunkWriteHeader(kOut, PR_CHUNK_OUTLINE_VERTICES, 0, &at, out);
    PutU32(out, vertices.Count());
    // Each vertex takes 24 bytes, five fields of 4 and two of 2, which is the step the import has
    // to use.
    for (const PrOutlineVertex& v : vertices) {
      PutF32(out, v.x);
      PutF32(out, v.y);
      PutF32(out, v.z);
      PutU32(out, v.plane);
      PutU32(out, v.flags);
      PutU16(out, v.link);
      PutU16(out, v.otherPlane);
    }
    MsChunkPatchLength(kOut, at, out);

    MsChunkWriteHeader(kOut, PR_CHUNK_PLANE_OWNERS, 0, &at, out);
    // There is an entry for plane 0 too, so the count is one above the highest plane, or 0 when no
    // prop has planes.
    PutU32(out, owners.Count());
    for (uint16_t owner : owners) PutU16(out, owner);
    MsChunkPatchLength(kOut, at, out);

    MsChunkWriteHeader(kOut, PR_CHUNK_LINK_EDGES, 0, &at, out);
    PutU32(out, edges.Count());
    for (const Vec2& e : edges) {
      PutF32(out, e.x);
      PutF32(out, e.y);
    }
    MsChunkPatchLength(kOut, at, out);
    return true;
  }

  bool Keys() {
    uint32_t count = 0;
    if (!MsChunkRead(kIn, &r, PR_CHUNK_KEYS) || !r.U16(&count)) return Fail("keys chunk missing");
    // Prop numbers in the entries are not checked here; the import refuses those beyond its props.
    const uint8_t* entries = r.Take(size_t(count) * 4);
    if (!entries) return Fail("short keys chunk");
    uint32_t at = 0;
    MsChunkWriteHeader(kOut, PR_CHUNK_KEYS, 0, &at, out);
    PutU16(out, count);
    PutBytes(out, entries, count * 4);
    MsChunkPatchLength(kOut, at, out);
    return true;
  }

  bool SlotTextures() {
    const ByteReader before = r;
    if (!MsChunkRead(kIn, &r, PR_CHUNK_SLOT_TEXTURES)) {
      // The chunk is optional. The failed read may have moved the reader, and End has to start
      // from the chunk that is really next.
      r = before;
      return true;
    }
    uint32_t zero = 0, count = 0;
    if (!r.U8(&zero) || zero != 0) return Fail("slot texture chunk without its zero byte");
    if (!r.U16(&count)) return Fail("short slot texture chunk");
    const uint8_t* entries = r.Take(size_t(count) * 4);
    if (!entries) return Fail("short slot texture chunk");
    uint32_t at = 0;
    MsChunkWriteHeader(kOut, PR_CHUNK_SLOT_TEXTURES, 0, &at, out);
    PutU8(out, 0);
    PutU16(out, count);
    PutBytes(out, entries, count * 4);
    MsChunkPatchLength(kOut, at, out);
    return true;
  }

  bool End() {
    if (!MsChunkRead(kIn, &r, MS_CHUNK_END)) return Fail("end missing");
    MsChunkWriteHeader(kOut, MS_CHUNK_END, 0, nullptr, out);
    return true;
  }
};

}  // namespace

bool PrBloat(uint32_t size, const void* data, const wchar* names, MsProgress* progress, Array<uint8_t>* out) {
  EDASSERTMSG(size && data && out, "PrBloat: no data or output");
  Bloat b{ByteReader(data, size), names, progress, out};
  const uint32_t start = out->Count();
  if (b.Header() && b.Props() && b.Outlines() && b.Keys() && b.SlotTextures() && b.End()) return true;
  // Data that was in `out` before the call stays; only what was added here goes.
  out->SetCount(start);
  return false;
}
