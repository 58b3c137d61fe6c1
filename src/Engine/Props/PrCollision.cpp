// The outlines props give to path building. While a prop block is expanded
// every prop's footprint goes on the ground, and the collision polylines of
// its model file are placed in the world on numbered path planes that the
// prop owns; links between planes get global numbers. Each model file is
// read once per expansion.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Props/PrInternal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// PrOutlineBuild walks the expanded records in order, writes each model's scaled radius back into
// its record and gathers outline vertices in a PrcBuilder. The builder loads models by name, thins
// their polylines and turns, scales and moves them with the prop. Its plane and link totals carry
// over from prop to prop, which makes a model's own numbers global. Ground vertices are given out
// ahead of plane vertices, and link edges are taken from the ground ones alone. The last two
// functions hand out what a prop set has stored.
constexpr uint32_t kPointFlagSeed = 0x01;
constexpr uint32_t kPointFlagEnd = 0x02;
constexpr uint32_t kVertexFlagLink = 0x04;
constexpr float kThinDistance = 2.0f;
// The name index of 2 bytes, three vectors of 12 and the scale of 4 come first: 2 + 36 + 4 = 42.
// It has to match PrReadRecord.
constexpr uint32_t kRadiusOffset = 42;  // of the radius field in an expanded record

// A model's collision point as stored (16 bytes).
struct PrcPoint {
  uint32_t plane, flags, link, otherPlane;
  Vec3 p;
};

PrcPoint PrcDecode(const ModelStreamRecord& r) {
  uint8_t b[16];
  std::memcpy(b, r.words, sizeof b);
  return {b[0], b[1], b[2], b[3], {PrGetF32(b + 4), PrGetF32(b + 8), PrGetF32(b + 12)}};
}

struct PrcFile {
  HashLink link;
  wchar* name = nullptr;  // owned
  uint32_t count = 0;     // of its points in the store
  uint32_t first = 0;
  float radius = 0;
};

struct PrcBuilder {
  // Planes given out so far. With 5 of them a model's plane 2 becomes plane 7; plane 0 is the
  // ground and is not shifted.
  uint32_t planeCount = 0;
  Array<uint16_t>* owners;
  Array<PrOutlineVertex> planeVertices{64};
  Array<PrOutlineVertex> groundVertices{64};
  uint32_t linkCount = 0;
  Hash<PrcFile> files{HASH_LINK_OFFSET(PrcFile, link)};
  Array<PrcPoint> points{64};
  Array<ModelStreamRecord> scratchPoints{64};
  Array<ModelStreamRecord> scratchValues{8};
  Array<PrcPoint> simplified{64};

  explicit PrcBuilder(Array<uint16_t>* planeOwners) : owners(planeOwners) {}
  ~PrcBuilder() {
    while (PrcFile* f = files.First()) {
      files.Remove(f);
      MemFree(f->name);
      delete f;
    }
  }
  PrcBuilder(const PrcBuilder&) = delete;
  PrcBuilder& operator=(const PrcBuilder&) = delete;

  // The entry joins the table before the file is read, so a model that is missing or does not open
  // is tried once and then found again with no points and radius 0. The result is not null even
  // then.
  PrcFile* Load(const wchar* name) {
    const uint32_t hash = StrHashIW(name);
    if (PrcFile* f = files.Find(hash, [name](const PrcFile& x) { return StrCmpIW(x.name, name) == 0; })) return f;
    PrcFile* f = new PrcFile;
    f->name = StrDupW(name);
    f->first = points.Count();
    files.Add(f, hash);
    // A model missing from the archive gives its props their footprints only.
    if (const uint32_t id = FileNameGetId(name);
        id && !FileArchiveHasStream(nullptr, id, 0) && !FileArchiveHasStream(nullptr, id, MDL_STREAM_COLLISION)) {
      LogMsg(2, "Prop FileExists: %08x", id);
      return f;
    }
    HFile file = ModelLoadCollision(name, nullptr);
    if (!file) return f;
    scratchPoints.SetCount(0);
    scratchValues.SetCount(0);
    ModelStreamReadChunks(file, nullptr, nullptr, &scratchPoints, &scratchValues);
    HandleClose(file);
    for (const ModelStreamRecord& r : scratchPoints) points.Add(PrcDecode(r));
    f->count = scratchPoints.Count();
    // The first value record whose leading word is 0 carries the radius as float bits in its
    // second word; without one it stays 0.
    for (const ModelStreamRecord& v : scratchValues) {
      if (v.words[0] != 0) continue;
      f->radius = std::bit_cast<float>(v.words[1]);
      break;
    }
    return f;
  }

  // Distance from p to the endless line through a and b: the cross product's length over that of b
  // - a. For a (0,0,0), b (10,0,0) and p (5,1,0) it is sqrt(100 / 100) = 1.
  static float LineDistance(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3 w{p.x - a.x, p.y - a.y, p.z - a.z};
    const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
    if (dd == 0) return std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    const Vec3 c{w.y * d.z - w.z * d.y, w.z * d.x - w.x * d.z, w.x * d.y - w.y * d.x};
    return std::sqrt((c.x * c.x + c.y * c.y + c.z * c.z) / dd);
  }

  // Runs of nearly collinear points that share plane, link and flags keep
  // their ends only.
  void Simplify(const PrcFile* f) {
    simplified.SetCount(0);
    const PrcPoint* p = points.Data() + f->first;
    const uint32_t n = f->count;
    for (uint32_t k = 0; k < n;) {
      const PrcPoint& copied = p[k];
      simplified.Add(copied);
      uint32_t j = k + 1;
      if (!(copied.flags & (kPointFlagSeed | kPointFlagEnd))) {
        // Point j is dropped while it is closer than 2 to the line from the kept point to j + 1.
        // Of (0,0,0), (5,1,0) and (10,0,0) the middle one is 1 away and goes; the bound j + 1 < n
        // keeps the last.
        while (j + 1 < n && p[j].plane == copied.plane && p[j].link == copied.link && p[j].flags == copied.flags &&
               !(p[j].flags & kPointFlagEnd) && LineDistance(p[j].p, copied.p, p[j + 1].p) < kThinDistance)
          ++j;
      }
      k = j;
    }
  }

  void Place(const PrRecord& r, uint32_t index, const PrcFile* f) {
    Simplify(f);
    const float fx = r.forward.x, fy = r.forward.y, s = r.scale;
    uint32_t maxLink = 0, maxPlane = 0;
    bool havePrevious = false;
    PrOutlineVertex previous{};
    for (const PrcPoint& q : simplified) {
      // Forward (0,1) leaves the model unturned: at scale 2 and position (100,50) the point (3,4)
      // lands on (106,58). Height is not rounded.
      const float x = std::nearbyint((q.p.x * fy + q.p.y * fx) * s + r.position.x);
      const float y = std::nearbyint((q.p.y * fy - q.p.x * fx) * s + r.position.y);
      const float z = s * q.p.z + r.position.z;
      maxLink = std::max(maxLink, q.link);
      maxPlane = std::max(maxPlane, q.plane);
      // Rounding can put neighbours on one spot. The repeat is skipped unless the point before it
      // ended its polyline, because this one then opens the next.
      const bool same = havePrevious && x == previous.x && y == previous.y && z == previous.z &&
                        q.plane == previous.plane && !(previous.flags & kPointFlagEnd);
      havePrevious = true;
      previous = {x, y, z, q.plane, q.flags, 0, 0};
      if (same) continue;
      PrOutlineVertex v{x, y, z, q.plane ? q.plane + planeCount : 0, q.flags, 0, 0};
      if (q.link) {
        v.link = uint16_t(linkCount + q.link);
        v.otherPlane = uint16_t(q.otherPlane ? q.otherPlane + planeCount : 0);
        v.flags |= kVertexFlagLink;
      }
      (q.plane ? planeVertices : groundVertices).Add(v);
    }
    linkCount += maxLink;
    if (maxPlane) {
      const uint32_t first = owners->Count();
      // Indexed by global plane number, with entry 0 for the ground. With 5 planes given out and 2
      // new ones the array grows to 8, and entries 6 and 7 get this prop.
      owners->GrowToCount(planeCount + maxPlane + 1);
      for (uint32_t k = first; k < owners->Count(); ++k) (*owners)[k] = 0;
      for (uint32_t k = planeCount + 1; k <= planeCount + maxPlane; ++k) (*owners)[k] = uint16_t(index);
      planeCount += maxPlane;
    }
  }
};

void PrcPutF32(uint8_t* p, float f) {
  const uint32_t w = std::bit_cast<uint32_t>(f);
  p[0] = uint8_t(w), p[1] = uint8_t(w >> 8), p[2] = uint8_t(w >> 16), p[3] = uint8_t(w >> 24);
}

}  // namespace

bool PrOutlineBuild(uint32_t propCount, uint32_t bytes, uint8_t* records, const wchar* names, MsProgress* progress,
                    Array<PrOutlineVertex>* vertices, Array<uint16_t>* planeOwners, Array<Vec2>* edgePoints) {
  EDASSERTMSG(vertices && planeOwners && edgePoints, "PrOutlineBuild: no output");
  Array<const wchar*> nameList{64};
  // Names lie end to end and an empty one closes the list. A null list holds none, so the first
  // prop is then refused.
  for (const wchar* n = names; n && *n; n += StrLenW(n) + 1) nameList.Add(n);

  PrcBuilder b(planeOwners);
  ByteReader r(records, records ? bytes : 0);
  bool ok = true;
  for (uint32_t i = 0; i < propCount && ok; ++i) {
    if (progress) MsProgressPush(progress, 1.0f / float(propCount));
    // The reader gives const bytes, but they are the caller's writable records, and the radius
    // goes back into them below.
    uint8_t* at = const_cast<uint8_t*>(r.Take(PR_EXPANDED_RECORD_SIZE));
    const PrRecord record = at ? PrReadRecord(at) : PrRecord{};
    const uint8_t* pointBytes = at ? r.Take(size_t(record.pointCount) * 8) : nullptr;
    if (!at || !pointBytes || record.nameIndex >= nameList.Count()) {
      LogMsg(2, "Props: outlines of prop %u not built: %s", i,
             at && pointBytes ? "a file name index beyond the list" : "short block");
      // No return here, because the progress pushed above has to be popped first.
      ok = false;
    } else {
      const PrcFile* file = b.Load(nameList[record.nameIndex]);
      // The footprint goes in even for a prop with PR_FLAG_NO_PATH, which loses only its model's
      // polylines. The last point is flagged as the end.
      for (uint32_t k = 0; k < record.pointCount; ++k) {
        const uint32_t flags = k + 1 == record.pointCount ? kPointFlagEnd : 0;
        b.groundVertices.Add({PrGetF32(pointBytes + 8 * k), PrGetF32(pointBytes + 8 * k + 4), 0, 0, flags, 0, 0});
      }
      PrcPutF32(at + kRadiusOffset, file->radius * record.scale);
      if (!(record.flags & PR_FLAG_NO_PATH)) b.Place(record, i, file);
    }
    if (progress) MsProgressPop(progress);
  }
  // On failure `vertices` and `edgePoints` are untouched, but `planeOwners` may have grown, since
  // the builder fills it directly.
  if (!ok) return false;

  const Array<PrOutlineVertex>& ground = b.groundVertices;
  for (uint32_t k = 0; k < ground.Count(); ++k) {
    // A link edge runs to the next ground vertex; the last one has none.
    if (!(ground[k].flags & kVertexFlagLink) || k + 1 == ground.Count()) continue;
    edgePoints->Add({ground[k].x, ground[k].y});
    edgePoints->Add({ground[k + 1].x, ground[k + 1].y});
  }
  vertices->Append(ground.Data(), ground.Count());
  vertices->Append(b.planeVertices.Data(), b.planeVertices.Count());
  return true;
}

void PrGetPathOutlines(const PrPropSet* set, Array<PrOutlineVertex>* vertices, Array<Vec2>* points) {
  EDASSERTMSG(set && vertices && points, "PrGetPathOutlines: no set or output");
  vertices->Append(set->outlineVertices.Data(), set->outlineVertices.Count());
  points->Append(set->linkEdges.Data(), set->linkEdges.Count());
}

// The array stays the set's own. Indexed with a plane number above 0, it gives the index of the
// prop that owns the plane.
const uint16_t* PrGetPathPlaneIds(const PrPropSet* set, uint32_t* count) {
  EDASSERTMSG(set && count, "PrGetPathPlaneIds: no set or output");
  *count = set->planeOwners.Count();
  return set->planeOwners.Data();
}
