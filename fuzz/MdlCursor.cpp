// The model cursor and the record sizes over outside bytes. The input is a
// walk: each step's first byte picks a read (a number, an array of records,
// or one of the variable records whose size comes from its own counts), the
// rest is read by it. A read that does not fit must fail without moving the
// cursor; everything taken must lie inside the input; a record refused half
// way leaves the cursor where the record began, as the readers rely on.
#include "Engine/Model/MdlApi.h"

#include <cstdlib>

static void Check(bool ok) {
  if (!ok) abort();
}

namespace {

struct Walk {
  const uint8_t* begin;
  const uint8_t* end;
  MdlCursor c;

  // Takes `count` records and checks they lie inside the input.
  bool Array(uint64_t count, uint64_t recordSize) {
    const uint8_t* before = c.pos;
    const uint8_t* at = c.TakeArray(count, recordSize);
    if (!at) {
      Check(c.pos == before);
      return false;
    }
    Check(at == before && at >= begin && c.pos <= end && uint64_t(c.pos - at) == count * recordSize);
    return true;
  }

  // The rest of a record whose head was taken and whose whole size is known.
  bool Rest(uint64_t size, uint64_t head) { return size >= head && Array(1, size - head); }

  bool LightTrack() {
    const uint8_t* h = c.Take(MdlLightTrackHead::SIZE);
    return h && Rest(MdlLightTrackSize(MdlGet(h, MdlLightTrackHead::colourKeys), MdlGet(h, MdlLightTrackHead::keysA),
                                       MdlGet(h, MdlLightTrackHead::keysB), MdlGet(h, MdlLightTrackHead::keysD)),
                     MdlLightTrackHead::SIZE);
  }
  bool BoneBlock() {
    uint64_t t = 0, r = 0, s = 0;
    return c.Count16(&t) && c.Count16(&r) && c.Count16(&s) &&
           Rest(MdlBoneBlockSize(t, r, s), MDL_BONE_BLOCK_HEAD);
  }
  bool TexTransformBlock() {
    uint64_t t = 0, s = 0;
    return c.Count16(&t) && c.Count16(&s) && Rest(MdlTexTransformBlockSize(t, s), MDL_TEX_TRANSFORM_BLOCK_HEAD);
  }
  bool Cloth() {
    const uint8_t* h = c.Take(MdlClothHead::SIZE);
    uint64_t size = 0;
    return h && MdlClothRecordSize(h, &size) && Rest(size, MdlClothHead::SIZE);
  }
  bool Geoset() {
    const uint8_t* h = c.Take(MdlGeosetHead::SIZE);
    if (!h) return false;
    const uint64_t n1 = MdlGet(h, MdlGeosetHead::indexCount1), n2 = MdlGet(h, MdlGeosetHead::indexCount2),
                   n3 = MdlGet(h, MdlGeosetHead::indexCount3);
    const uint32_t format = MdlGet(h, MdlGeosetHead::vertexFormat);
    Check(MdlVertexSize(format) <= 4 * 12 + 4 + 4 + 8 * 8);
    Check((MdlVertexFormat(format) & ~0xFF3Fu) == 0);
    return Array(n1, 2) && (n2 == n1 || Array(n2, 2)) && (n3 == n2 || Array(n3, 2)) &&
           Array(MdlGet(h, MdlGeosetHead::vertexCount), MdlVertexSize(format)) &&
           Array(MdlGet(h, MdlGeosetHead::groupCount), 4) && Array(MdlGet(h, MdlGeosetHead::boneIndexCount), 4) &&
           Array(MdlGet(h, MdlGeosetHead::itemCount), MDL_GEOSET_ITEM_SIZE);
  }

  // One step; false ends the walk.
  bool Step(uint32_t kind) {
    const uint8_t* before = c.pos;
    bool ok = false;
    float f;
    int32_t i;
    uint64_t n = 0, size = 0;
    switch (kind % 13) {
      case 0: ok = c.F32(&f); break;
      case 1: ok = c.I8(&i); Check(!ok || (i >= -128 && i < 128)); break;
      case 2: ok = c.I16(&i); Check(!ok || (i >= -32768 && i < 32768)); break;
      case 3: ok = c.I32(&i); break;
      case 4: ok = c.Count8(&n); Check(!ok || n < 0x100); break;
      case 5: ok = c.Count16(&n); Check(!ok || n < 0x10000); break;
      case 6: ok = c.Count32(&n); Check(!ok || n <= UINT32_MAX); break;
      case 7: ok = c.Count32(&n) && c.Count16(&size) && Array(n, size); break;
      case 8: ok = LightTrack(); break;
      case 9: ok = BoneBlock(); break;
      case 10: ok = TexTransformBlock(); break;
      case 11: ok = Cloth(); break;
      case 12: ok = Geoset(); break;
    }
    if (!ok) c.pos = before;  // a refused record is stepped back over
    Check(c.pos >= begin && c.pos <= end);
    return ok;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Walk w{data, data + size, MdlCursor(data, size)};
  uint32_t kind = 0;
  while (w.c.U8(&kind)) {
    if (!w.Step(kind)) break;
  }
  Check(w.c.pos <= w.end);
  return 0;
}
