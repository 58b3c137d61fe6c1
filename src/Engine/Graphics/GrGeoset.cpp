// Geosets: static triangle meshes in one vertex format, their palette groups,
// the merged-mesh helpers, the back end's reads and the ray tests.
//
// Vertex and index blocks arrive from model and map files as they are, so
// creation repairs what would make a later reader leave the vertices: a
// palette index beyond the groups, a triangle index beyond the vertices, a
// position too large for the bounds. Each repair is logged.
#include "Engine/Graphics/GrGeoInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Keeps static meshes as id-registered objects that point to reference-counted data, and answers
// reads, merges and ray tests from that data. Creation first asserts the caller's contract, then
// registers the object, then copies or adopts the blocks and repairs them, so that later readers
// can index without checking again. Changes are made in place only when the data has a single
// holder; otherwise a copy is changed and swapped in, and the id is marked changed afterwards. A
// ray test moves the vertices in use into a frame along the line, discards what lies outside by
// bit codes, and computes depths for the remaining triangles. Its two scratch lists are shared by
// all ray tests, so one test must end before another begins.
#define GRGEO_ASSERT(expr) EDASSERTMSG(expr, "GrGeo: " #expr)

namespace {

constexpr uint32_t kGrGeosetKey = HandleKey("grgm");
// Positions beyond this would overflow the squared lengths of the bounds.
constexpr float kMaxCoordinate = 1e9f;

// The caller's contract on an index block, checked before anything is built.
void CheckIndices(uint32_t indexCount, const uint16_t* indices, uint32_t ownership) {
  GRGEO_ASSERT(indexCount == 0 || indices);
  // An adopted block must come from the allocator that MemSize can query, and must hold at least
  // two bytes per index.
  if ((ownership & GR_GEOSET_ADOPT_INDICES) && indices) GRGEO_ASSERT(MemSize(indices) / 2 >= indexCount);
}

void TakeIndices(CIGrGeosetData* data, uint32_t indexCount, uint16_t* indices, uint32_t ownership) {
  if (ownership & GR_GEOSET_ADOPT_INDICES) {
    // The array takes over the caller's block, so the later index repair writes into that block;
    // the other branch leaves the caller's indices untouched.
    data->indices.Attach(indices, indexCount);
  } else {
    data->indices.SetCount(0);
    if (indexCount) data->indices.Append(indices, indexCount);
  }
}

// Everything only code can get wrong, before anything is built.
void CheckCreate(uint32_t vertexCount, uint32_t format, const void* vertices, uint32_t indexCount,
                 const uint16_t* indices, uint32_t paletteCount, const uint32_t* transformCounts,
                 uint32_t ownership) {
  GRGEO_ASSERT(PropIsInteractive());
  // Sizes are checked for the filled-in format, the same one the data is stored in, which may be
  // larger than the format passed.
  format = GrFvfRunFormat(format);
  GRGEO_ASSERT(format & GR_FVF_POSITION);
  // Without a palette index in the vertices, nothing could assign them to a second group.
  GRGEO_ASSERT(paletteCount <= 1 || (format & GR_FVF_PALETTE));
  for (uint32_t i = 0; transformCounts && i < paletteCount; ++i) GRGEO_ASSERT(transformCounts[i] != 0);
  // NewData forms the same product in 32 bits and relies on this check to keep it from wrapping.
  const uint64_t bytes = uint64_t(vertexCount) * GrFvfVertexSize(format);
  GRGEO_ASSERT(bytes <= 0xFFFFFFFFu && (bytes == 0 || vertices));
  if ((ownership & GR_GEOSET_ADOPT_VERTICES) && vertices) GRGEO_ASSERT(MemSize(vertices) >= bytes);
  CheckIndices(indexCount, indices, ownership);
}

// Every index below `limit`: a bad triangle becomes 0, 0, 0; without vertices
// the indices are dropped.
void RepairIndices(uint32_t id, CIGrGeosetData* data, uint32_t limit) {
  Array<uint16_t>& idx = data->indices;
  // Without vertices not even index 0 would be valid, so there is no value to repair to.
  if (limit == 0) {
    if (idx.Count()) {
      LogMsg(1, "GrGeoset %u: %u indices without vertices dropped.\n", id, idx.Count());
      idx.SetCount(0);
    }
    return;
  }
  uint16_t* p = idx.Data();
  const uint32_t n = idx.Count();
  for (uint32_t t = 0; t < n; t += 3) {
    // A count that is no multiple of 3 leaves a short last group: with 7 indices it is index 6
    // alone.
    const uint32_t end = t + 3 <= n ? t + 3 : n;
    for (uint32_t i = t; i < end; ++i) {
      if (p[i] < limit) continue;
      LogMsg(1, "GrGeoset %u: index %u is %u, beyond %u vertices; triangle emptied.\n", id, i, p[i], limit);
      // The whole triangle goes, not just the bad corner, which would stretch it across the mesh.
      // With a limit of 100, the indices 5, 120, 7 become 0, 0, 0: no area, and the index count
      // stays the same.
      for (uint32_t j = t; j < end; ++j) p[j] = 0;
      break;
    }
  }
}

// Coordinates beyond the limit (or not finite) become 0.
void RepairPositions(uint32_t id, CIGrGeosetData* data) {
  uint8_t* v = data->vertices.Data();
  for (uint32_t i = 0; i < data->vertexCount; ++i, v += data->vertexSize) {
    float p[3];
    // The position is the first 12 bytes of a vertex. It goes through a local copy because the
    // stream is plain bytes.
    std::memcpy(p, v, sizeof p);
    for (float& c : p) {
      // A NaN fails this comparison too and is replaced, so 2e9, 5, NaN becomes 0, 5, 0.
      if (std::fabs(c) <= kMaxCoordinate) continue;
      LogMsg(1, "GrGeoset %u: vertex %u has coordinate %g; using 0.\n", id, i, double(c));
      c = 0.0f;
    }
    std::memcpy(v, p, sizeof p);
  }
}

CIGrGeosetData* NewData(uint32_t id, uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                        uint16_t* indices, uint32_t paletteCount, const uint32_t* transformCounts,
                        uint32_t transformListLength, const uint32_t* transformList, uint32_t ownership) {
  // A gap below the highest texture set is still laid out.
  format = GrFvfRunFormat(format);
  if (paletteCount == 0) paletteCount = 1;
  auto* data = new CIGrGeosetData;
  // This is the reference the geoset keeps and its destructor releases.
  data->AddRef();
  data->format = format;
  data->vertexCount = vertexCount;
  data->vertexSize = GrFvfVertexSize(format);
  const uint32_t bytes = vertexCount * data->vertexSize;
  if (ownership & GR_GEOSET_ADOPT_VERTICES) {
    data->vertices.Attach(vertices, bytes);
  } else if (bytes) {
    data->vertices.Append(static_cast<const uint8_t*>(vertices), bytes);
  }
  TakeIndices(data, indexCount, indices, ownership);

  // Runs before anything reads the positions, so bounds and ray tests find finite values.
  RepairPositions(id, data);

  data->groupVertexCounts.GrowToCount(paletteCount);
  data->groupVertexCounts.ZeroRange(0, paletteCount);
  if (format & GR_FVF_PALETTE) {
    uint8_t* v = data->vertices.Data();
    for (uint32_t i = 0; i < vertexCount; ++i, v += data->vertexSize) {
      uint32_t group;
      // The palette index is a 32-bit value right behind the 12-byte position.
      std::memcpy(&group, v + 12, 4);
      if (group >= paletteCount) {
        LogMsg(1, "GrGeoset %u: vertex %u has palette index %u, beyond %u groups; using 0.\n", id, i, group,
               paletteCount);
        group = 0;
        std::memcpy(v + 12, &group, 4);
      }
      // The count is a plain tally, but the bounds and the ray test read it as a run of
      // consecutive vertices, so the vertices must come in group order.
      ++data->groupVertexCounts[group];
    }
  } else {
    data->groupVertexCounts[0] = vertexCount;
  }
  RepairIndices(id, data, vertexCount);

  data->transformCounts.GrowToCount(paletteCount);
  for (uint32_t i = 0; i < paletteCount; ++i) {
    data->transformCounts[i] = transformCounts ? transformCounts[i] : 1;
  }
  // Each group has at least one entry even when a shorter list is given; entries not supplied stay
  // 0 and name transform 0.
  const uint32_t listCount = transformListLength > paletteCount ? transformListLength : paletteCount;
  data->transformList.GrowToCount(listCount);
  data->transformList.ZeroRange(0, listCount);
  if (transformList) std::memcpy(data->transformList.Data(), transformList, 4 * size_t(transformListLength));
  uint32_t largest = 0;
  for (uint32_t t : data->transformList) largest = t > largest ? t : largest;
  // With list entries 2, 5, 1 the limit is 6, one above the largest transform used.
  data->transformLimit = largest + 1;
  // A new geoset uses everything; only GrGeosetSetIndices narrows the groups and vertices in use.
  data->groupsInUse = paletteCount;
  data->verticesInUse = vertexCount;
  return data;
}

CIGrGeoset* NewGeoset() {
  auto* geoset = new CIGrGeoset;
  // Registration comes before the data is built because the repair messages need the id.
  GrObjectRegister(geoset, GR_ID_GEOSET);
  geoset->AddRef();
  return geoset;
}

HGrGeoset ToHandle(CIGrGeoset* geoset) {
  // The handle must be made before the release; in the other order the count would reach zero and
  // the object would be gone.
  HGrGeoset handle = HandleCreate(geoset, "HGrGeoset", kGrGeosetKey);
  geoset->Release();  // the handle holds it now
  return handle;
}

CIGrGeosetData* CopyData(const CIGrGeosetData& from) {
  // The indices are deliberately left out: two of the callers replace them at once, and
  // GrGeosetSetVertices, which keeps them, copies them itself.
  auto* data = new CIGrGeosetData;
  data->AddRef();
  data->groupsInUse = from.groupsInUse;
  data->verticesInUse = from.verticesInUse;
  data->vertices = from.vertices;
  data->groupVertexCounts = from.groupVertexCounts;
  data->transformCounts = from.transformCounts;
  data->transformList = from.transformList;
  data->format = from.format;
  data->vertexCount = from.vertexCount;
  data->vertexSize = from.vertexSize;
  data->transformLimit = from.transformLimit;
  return data;
}

CIGrGeosetData* DataOf(HGrGeoset geoset) { return GrGeosetFromHandle(geoset)->data; }

Vec3 PositionAt(const CIGrGeosetData& d, uint32_t i) {
  Vec3 p;
  std::memcpy(&p, d.vertices.Data() + size_t(i) * d.vertexSize, sizeof p);
  return p;
}

}  // namespace

CIGrGeoset::~CIGrGeoset() {
  // The data outlives the geoset if someone else still holds a reference.
  if (data) data->Release();
  if (id != GR_ID_NONE) GrObjectReleaseId(this);
}

CIGrGeoset* GrGeosetFromHandle(HGrGeoset geoset) {
  return static_cast<CIGrGeoset*>(GrObjectFromHandle(GR_ID_GEOSET, geoset));
}

CIGrGeoset* GrGeosetCreateObject(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                                 uint16_t* indices, uint32_t ownership) {
  CheckCreate(vertexCount, format, vertices, indexCount, indices, 1, nullptr, ownership);
  CIGrGeoset* geoset = NewGeoset();
  geoset->data =
      NewData(geoset->id, vertexCount, format, vertices, indexCount, indices, 1, nullptr, 0, nullptr, ownership);
  return geoset;
}

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                         uint16_t* indices, uint32_t ownership) {
  return ToHandle(GrGeosetCreateObject(vertexCount, format, vertices, indexCount, indices, ownership));
}

HGrGeoset GrGeosetCreateEx(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                           uint16_t* indices, uint32_t paletteCount, const uint32_t* transformCounts,
                           uint32_t transformListLength, const uint32_t* transformList, uint32_t ownership) {
  // No groups given is one group, and the counts array then holds no entry to read.
  if (paletteCount == 0) paletteCount = 1, transformCounts = nullptr;
  CheckCreate(vertexCount, format, vertices, indexCount, indices, paletteCount, transformCounts, ownership);
  GRGEO_ASSERT(transformListLength == 0 || transformList);
  CIGrGeoset* geoset = NewGeoset();
  geoset->data = NewData(geoset->id, vertexCount, format, vertices, indexCount, indices, paletteCount,
                         transformCounts, transformListLength, transformList, ownership);
  return ToHandle(geoset);
}

HGrGeoset GrGeosetCreateDerived(HGrGeoset source, uint32_t indexCount, uint16_t* indices, uint32_t ownership) {
  const CIGrGeosetData& from = *DataOf(source);
  GRGEO_ASSERT(PropIsInteractive());
  CheckIndices(indexCount, indices, ownership);
  CIGrGeoset* geoset = NewGeoset();
  // The derived geoset has its own copy of the vertices, so later changes to the source do not
  // reach it. It also inherits the source's groups and vertices in use.
  geoset->data = CopyData(from);
  TakeIndices(geoset->data, indexCount, indices, ownership);
  // The limit is the vertices in use, not the stored count, because the ray test asserts its
  // indices against the former.
  RepairIndices(geoset->id, geoset->data, geoset->data->verticesInUse);
  return ToHandle(geoset);
}

void GrGeosetSetIndices(HGrGeoset handle, uint32_t indexCount, uint16_t* indices, uint32_t verticesInUse,
                        uint32_t ownership) {
  CIGrGeoset* geoset = GrGeosetFromHandle(handle);
  CheckIndices(indexCount, indices, ownership);
  // Data no one else holds is rewritten where it is: the terrain swaps the
  // indices of its chunks' geosets while streaming, and a copy of the
  // vertices each time would cost heap calls for nothing.
  const bool alone = geoset->data->RefCount() == 1;
  CIGrGeosetData* data = alone ? geoset->data : CopyData(*geoset->data);
  TakeIndices(data, indexCount, indices, ownership);
  // A larger value would let index repair and ray tests run past the stored vertices.
  if (verticesInUse > data->vertexCount) {
    LogMsg(1, "GrGeoset %u: %u vertices in use of %u; using all.\n", geoset->id, verticesInUse, data->vertexCount);
    verticesInUse = data->vertexCount;
  }
  data->verticesInUse = verticesInUse;
  RepairIndices(geoset->id, data, verticesInUse);
  // Groups are counted while the running sum is at most the vertices in use,
  // so the group that starts right at the end is walked too (never past it).
  uint32_t groups = 0, sum = 0;
  while (sum <= verticesInUse && groups < data->groupVertexCounts.Count()) sum += data->groupVertexCounts[groups++];
  // With group counts 4, 6, 5 and 4 vertices in use, the sum goes 0, 4, 10 and two groups are
  // counted; with 3 in use only the first is.
  data->groupsInUse = groups;
  if (!alone) {
    // The old data is released only now, since the copy was read from it. Its other holders keep
    // the old indices.
    geoset->data->Release();
    geoset->data = data;
  }
  GrIdMarkChanged(GR_ID_GEOSET, geoset->id);
}

void GrGeosetSetVertices(HGrGeoset handle, uint32_t vertexCount, const void* vertices) {
  CIGrGeoset* geoset = GrGeosetFromHandle(handle);
  GRGEO_ASSERT(PropIsInteractive());
  // The count must stay the same, because the group counts and the repaired indices are not worked
  // out again.
  GRGEO_ASSERT(vertexCount == geoset->data->vertexCount && (vertexCount == 0 || vertices));
  // New palette indices could move vertices between groups and make the stored group counts wrong.
  GRGEO_ASSERT(!(geoset->data->format & GR_FVF_PALETTE));
  if (geoset->data->RefCount() != 1) {
    CIGrGeosetData* copy = CopyData(*geoset->data);
    // CopyData leaves the indices empty, so without this line the mesh would lose its triangles.
    copy->indices = geoset->data->indices;
    geoset->data->Release();
    geoset->data = copy;
  }
  CIGrGeosetData* data = geoset->data;
  if (vertexCount) std::memcpy(data->vertices.Data(), vertices, size_t(vertexCount) * data->vertexSize);
  // New vertices arrive as unchecked as those at creation and need the same repair.
  RepairPositions(geoset->id, data);
  GrIdMarkChanged(GR_ID_GEOSET, geoset->id);
}

uint32_t GrGeosetGetFormat(HGrGeoset g) { return DataOf(g)->format; }
uint32_t GrGeosetGetVertexCount(HGrGeoset g) { return DataOf(g)->vertexCount; }
uint32_t GrGeosetGetIndexCount(HGrGeoset g) { return DataOf(g)->indices.Count(); }
uint32_t GrGeosetGetGroupsInUse(HGrGeoset g) { return DataOf(g)->groupsInUse; }
uint32_t GrGeosetGetVerticesInUse(HGrGeoset g) { return DataOf(g)->verticesInUse; }
uint32_t GrGeosetGetTransformLimit(HGrGeoset g) { return DataOf(g)->transformLimit; }

uint32_t GrGeosetGetGroupVertexCounts(HGrGeoset g, const uint32_t** counts) {
  // The caller gets a pointer into the geoset's own array, which lasts no longer than the data
  // behind it.
  const CIGrGeosetData* d = DataOf(g);
  *counts = d->groupVertexCounts.Data();
  return d->groupVertexCounts.Count();
}

void GrGeosetGetTransformMap(HGrGeoset g, const uint32_t** counts, const uint32_t** list) {
  const CIGrGeosetData* d = DataOf(g);
  *counts = d->transformCounts.Data();
  *list = d->transformList.Data();
}

uint32_t GrGeosetGroupBounds(HGrGeoset g, GrBound* out) {
  return GrGeosetObjectGroupBounds(GrGeosetFromHandle(g), out);
}

uint32_t GrGeosetObjectGroupBounds(const CIGrGeoset* geoset, GrBound* out) {
  const CIGrGeosetData* d = geoset->data;
  uint32_t first = 0;
  // Covers all groups, not just those in use, so out needs one record per group. For counts 4, 0,
  // 6 the third group starts at vertex 4, and the empty one passes a null pointer.
  for (uint32_t i = 0; i < d->groupVertexCounts.Count(); ++i) {
    const uint32_t n = d->groupVertexCounts[i];
    GrBoundFromPoints(&out[i], n, n ? d->vertices.Data() + size_t(first) * d->vertexSize : nullptr, d->vertexSize);
    first += n;
  }
  return d->groupVertexCounts.Count();
}

void GrGeosetAppendTo(HGrGeoset g, void* destination, uint32_t destinationFormat, uint16_t* destinationIndices,
                      uint32_t* vertexBase, uint32_t* indexBase, const GrMatrix* transforms,
                      const GrMatrix* textureMatrix) {
  const CIGrGeosetData* d = DataOf(g);
  // All stored vertices are merged, even when fewer are in use, so the destination needs room for
  // the full count.
  ConvertFvf(destination, *vertexBase, destinationFormat, d->vertices.Data(), d->format, d->vertexCount, transforms,
             transforms ? 1 : 0);
  if (destinationFormat & GR_FVF_TEX_MASK) {
    GRGEO_ASSERT(textureMatrix);
    // Works on the coordinates the conversion has just written, so it must follow it.
    GrFvfTransformTexCoords(destination, *vertexBase, destinationFormat, 0, d->vertexCount, *textureMatrix);
  }
  // Indices move by the vertices already in the merged mesh: with a base of 100, index 3 becomes
  // 103. The sum is cut to 16 bits, so the merged mesh must keep within 65536 vertices. Both bases
  // advance only at the end because the steps above still need the old values.
  const uint16_t offset = uint16_t(*vertexBase);
  uint16_t* out = destinationIndices + *indexBase;
  for (uint32_t i = 0; i < d->indices.Count(); ++i) out[i] = uint16_t(d->indices[i] + offset);
  *vertexBase += d->vertexCount;
  *indexBase += d->indices.Count();
}

void GrGeosetFillTexSet(HGrGeoset g, void* destination, uint32_t destinationFormat, uint32_t stride,
                        const float pair[2], uint32_t set) {
  const CIGrGeosetData* d = DataOf(g);
  GRGEO_ASSERT(set < 8 && (destinationFormat & (GR_FVF_TEX0 << set)));
  // Stored formats have their sets as a run from 0, so comparing with the count is enough: a
  // geoset with 2 sets returns for set 1 and is filled for set 2.
  if (set < GrFvfTexSetCount(d->format)) return;  // the geoset's own coordinates are there
  // The destination must point at the first vertex of this geoset in the merged block, as no
  // vertex base is added here.
  uint8_t* p = static_cast<uint8_t*>(destination) + GrFvfTexSetOffset(destinationFormat, set);
  for (uint32_t i = 0; i < d->vertexCount; ++i, p += stride) std::memcpy(p, pair, 8);
}

void GrGeosetZeroTexSet(HGrGeoset g, void* destination, uint32_t destinationFormat, uint32_t stride,
                        uint32_t set) {
  const float zero[2] = {0.0f, 0.0f};
  GrGeosetFillTexSet(g, destination, destinationFormat, stride, zero, set);
}

void GrGeoCbGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices, uint32_t* verticesInUse) {
  // The back end receives pointers into the live arrays, so they hold only until the geoset's data
  // is changed or released.
  const CIGrGeosetData* d = static_cast<CIGrGeoset*>(GrCbLookup(GR_ID_GEOSET, geosetId))->data;
  *indexCount = d->indices.Count();
  *indices = d->indices.Data();
  *verticesInUse = d->verticesInUse;
}

void GrGeoCbGetStreams(uint32_t geosetId, uint32_t* vertexCount, const void** vertices, uint32_t* format) {
  const CIGrGeosetData* d = static_cast<CIGrGeoset*>(GrCbLookup(GR_ID_GEOSET, geosetId))->data;
  *vertexCount = d->vertexCount;
  *vertices = d->vertices.Data();
  *format = d->format;
}

// ---- Ray tests -------------------------------------------------------------------------
namespace {

// The forms differ in their radius at depth z: none, a constant w, or w times z.
enum Shape { SHAPE_THIN, SHAPE_CYLINDER, SHAPE_CONE };

constexpr float kGrGeosetInf = std::numeric_limits<float>::infinity();

// Kept between calls; they only grow.
Array<Vec3> g_moved(21);
// One byte for each entry of g_moved. Bits 0x1 and 0x2 mean beyond the low or high x side, 0x4 and
// 0x8 the same for y, 0x10 behind the origin, and 0x20 farther than the best hit so far.
Array<uint8_t> g_codes(256);

Vec3 Unit(const Vec3& v) {
  const float len = std::sqrt(Vec3Dot(v, v));
  // A zero vector comes back as it is, which avoids a division by zero.
  return len > 0.0f ? Vec3Scaled(v, 1.0f / len) : v;
}

// Rows x, y across the line and z along it (in lengths of d).
void SegmentFrame(const Vec3& o, const Vec3& d, float f[3][4]) {
  // The helper axis must not be parallel to d, or the cross product would vanish. For d = 0, 0, 1
  // it is the y axis, and the rows come out as the x, y and z axes.
  const Vec3 up = std::fabs(d.y) > std::fabs(d.x) ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 r0 = Unit(Vec3Cross(up, d));
  const Vec3 r1 = Unit(Vec3Cross(d, r0));
  const Vec3 rows[3] = {r0, r1, d};
  for (int i = 0; i < 3; ++i) {
    f[i][0] = rows[i].x, f[i][1] = rows[i].y, f[i][2] = rows[i].z;
    // Moves the ray origin to 0, 0, 0 of the frame.
    f[i][3] = -Vec3Dot(rows[i], o);
  }
}

// frame ∘ m (m first).
void Combine(const float f[3][4], const GrMatrix& m, float out[3][4]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      out[i][j] = f[i][0] * m.m[0][j] + f[i][1] * m.m[1][j] + f[i][2] * m.m[2][j];
    }
    // The last row of m counts as 0, 0, 0, 1, so the frame's own offset is added once. Combining
    // first saves a second transformation for each vertex.
    out[i][3] += f[i][3];
  }
}

float Cross2(float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; }

// Whether (px, py) lies inside or on the projected triangle.
bool Inside(const Vec3& a, const Vec3& b, const Vec3& c, float px, float py) {
  const Vec3* v[3] = {&a, &b, &c};
  for (int e = 0; e < 3; ++e) {
    const Vec3& s = *v[e];
    const Vec3& t = *v[(e + 1) % 3];
    // A point to the left of an edge is outside, which is right only for corners running clockwise
    // in x and y. The facing test in Intersect passes just those and edge-on triangles.
    if (Cross2(t.x - s.x, t.y - s.y, px - s.x, py - s.y) > 0.0f) return false;
  }
  return true;
}

// The z counted for one edge cut by the roots t1 <= t2 (either may be outside 0..1).
bool EdgeDepth(const Vec3& p, const Vec3& e, float t1, float t2, float* z) {
  // The roots are where the edge cuts the surface; only those from 0 to 1 lie on the edge itself.
  const bool in1 = t1 >= 0.0f && t1 <= 1.0f, in2 = t2 >= 0.0f && t2 <= 1.0f;
  // Between two cuts the lowest z is at the first if the edge rises, else at the second. With only
  // the first cut on the edge, the inner part runs on to its end: p.z = 2, e.z = 4, t1 = 0.25
  // gives 3, while e.z = -4 gives -2, the end point.
  if (in1 && in2) *z = p.z + (e.z > 0.0f ? t1 : t2) * e.z;
  else if (in1) *z = e.z >= 0.0f ? p.z + t1 * e.z : p.z + e.z;
  else if (in2) *z = e.z >= 0.0f ? p.z : p.z + t2 * e.z;
  else return false;
  return true;
}

// The hit depth of a facing triangle in the frame, or false.
bool TriangleDepth(Shape shape, float w, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n, float best,
                   float* depth) {
  const float m = std::fmin(a.z, std::fmin(b.z, c.z));
  if (shape == SHAPE_THIN) {
    // The line is the z axis of the frame, so the hit is where the plane n·x = n·a meets x = y =
    // 0. An edge-on plane has no single such point, and the lowest corner is used instead. This
    // branch leaves the comparison with best to the caller.
    if (!Inside(a, b, c, 0.0f, 0.0f)) return false;
    *depth = n.z == 0.0f ? m : Vec3Dot(n, a) / n.z;
    return true;
  }
  // No point of the triangle is nearer than its lowest corner.
  if (m >= best) return false;
  const Vec3* v[3] = {&a, &b, &c};
  const float s2 = w * w;
  auto within = [&](const Vec3& p) {
    const float r2 = shape == SHAPE_CYLINDER ? s2 : s2 * p.z * p.z;
    return p.x * p.x + p.y * p.y <= r2;
  };
  // With all corners within the radius, the lowest corner is the nearest point and no curve needs
  // solving.
  if (within(a) && within(b) && within(c)) {
    *depth = m;
    return true;
  }
  const Vec3 u = Unit(n);
  // Looks for the lowest point of the plane within the shape. An edge-on triangle skips this and
  // is decided by its edges.
  if (u.z != 0.0f) {
    const float k = -Vec3Dot(u, a);
    const float len = std::sqrt(u.x * u.x + u.y * u.y);
    // h is the depth where the plane meets the axis, and g is the change of depth per unit of
    // radius on the way to the lowest point, negative for a facing triangle.
    const float g = len / u.z, h = -k / u.z;
    // For the cone the radius depends on the depth it leads to: rho = w * (h + g * rho), solved
    // for rho. With w = 0.5, h = 10, g = -1, rho is 3.33 and the depth 6.67, whose half is the
    // radius again.
    const float rho = shape == SHAPE_CYLINDER ? w : h * w / (1.0f - w * g);
    float px = 0.0f, py = 0.0f, pz = -k * u.z;
    if (len != 0.0f) px = -u.x * rho / len, py = -u.y * rho / len, pz = h + g * rho;
    // The whole plane is no nearer than this within the shape, so the triangle cannot be either.
    if (pz >= best) return false;
    // If the plane's lowest point falls outside the triangle, the nearest point must lie on an
    // edge, and the loop below looks there.
    if (Inside(a, b, c, px, py)) {
      *depth = pz;
      return true;
    }
  }
  bool found = false;
  float lowest = kGrGeosetInf;
  for (int e = 0; e < 3; ++e) {
    const Vec3& p = *v[e];
    const Vec3 d = Vec3Diff(*v[(e + 1) % 3], p);
    float qa, qb, qc;
    // Putting p + t * d into the surface equation gives qa * t² + qb * t + qc = 0. For a cylinder
    // with w = 1, p = -2, 0, 4 and d = 4, 0, 8 the values are 16, -16, 3, the roots 0.25 and 0.75,
    // and the depth 6.
    if (shape == SHAPE_CYLINDER) {
      qa = d.x * d.x + d.y * d.y;
      qb = 2.0f * (p.x * d.x + p.y * d.y);
      qc = p.x * p.x + p.y * p.y - s2;
    } else {
      qa = d.x * d.x + d.y * d.y - s2 * d.z * d.z;
      qb = 2.0f * (p.x * d.x + p.y * d.y - s2 * p.z * d.z);
      qc = p.x * p.x + p.y * p.y - s2 * p.z * p.z;
    }
    float z;
    if (qa == 0.0f) {
      if (shape == SHAPE_CYLINDER) {
        // Parallel to the line: its lower end counts when it lies within the radius.
        if (qc > 0.0f) continue;
        z = std::fmin(p.z, p.z + d.z);
      } else {
        // With no square term one root is left, and it is passed as both. If qb is 0 as well, the
        // quotient is infinite or NaN and fails the range tests.
        const float t = -qc / qb;
        if (!EdgeDepth(p, d, t, t, &z)) continue;
      }
    } else {
      const float disc = qb * qb - 4.0f * qa * qc;
      // Written this way so that a NaN also skips the edge.
      if (!(disc >= 0.0f)) continue;
      const float root = std::sqrt(disc);
      float t1 = (-qb - root) / (2.0f * qa), t2 = (-qb + root) / (2.0f * qa);
      // On a cone qa is negative for a steep edge, which reverses the roots, and EdgeDepth needs
      // them in order.
      if (t1 > t2) std::swap(t1, t2);
      if (!EdgeDepth(p, d, t1, t2, &z)) continue;
    }
    found = true;
    lowest = std::fmin(lowest, z);
  }
  if (found) *depth = lowest;
  return found;
}

// The core of every form: `matrices` holds one matrix, or one per palette
// group when `perGroup`. With `points` every hit triangle is collected.
int Intersect(const CIGrGeosetData& d, const GrMatrix* matrices, bool perGroup, const Vec3& origin,
              const Vec3& direction, Shape shape, float w, float* best, Array<Vec3>* points) {
  // A zero radius or slope leaves just the line, for which the other formulas have no width to
  // work with.
  if (w == 0.0f) shape = SHAPE_THIN;
  // When collecting, depth must not exclude anything, so no vertex gets the 0x20 bit.
  const float entry = points ? kGrGeosetInf : *best;
  const uint32_t used = d.verticesInUse;
  g_moved.GrowToCount(used);
  g_codes.GrowToCount(used);
  float frame[3][4], f[3][4];
  SegmentFrame(origin, direction, frame);
  // Keeps the bits shared by all vertices; one left at the end means the whole mesh lies beyond
  // one side. With no vertices it would stay set, hence the separate test for zero.
  uint8_t all = 0x3F;
  uint32_t v = 0;
  for (uint32_t group = 0; group < d.groupsInUse && v < used; ++group) {
    Combine(frame, matrices[perGroup ? group : 0], f);
    // The last group may be only partly in use, so its run is cut off there.
    const uint32_t end = std::min(used, v + d.groupVertexCounts[group]);
    for (; v < end; ++v) {
      const Vec3 p = PositionAt(d, v);
      const Vec3 q = {f[0][0] * p.x + f[0][1] * p.y + f[0][2] * p.z + f[0][3],
                      f[1][0] * p.x + f[1][1] * p.y + f[1][2] * p.z + f[1][3],
                      f[2][0] * p.x + f[2][1] * p.y + f[2][2] * p.z + f[2][3]};
      uint8_t code = q.z > entry ? 0x20 : 0;
      // At or behind the apex w * z is not positive, so a box test would make no sense. The sign
      // of x or y alone still tells the right side of the planes through the apex.
      if (shape == SHAPE_CONE && !(q.z > 0.0f)) {
        code |= 0x10;
        code |= q.x < 0.0f ? 0x1 : 0x2;
        code |= q.y < 0.0f ? 0x4 : 0x8;
      } else {
        const float r = shape == SHAPE_CYLINDER ? w : w * q.z;
        if (q.z < 0.0f) code |= 0x10;
        if (shape == SHAPE_THIN) {
          code |= q.x < 0.0f ? 0x1 : 0x2;
          code |= q.y < 0.0f ? 0x4 : 0x8;
        } else {
          // Tests a square around the circle, so this only sorts out coarsely. With r = 2, x = 3
          // sets 0x2, while a corner of the square passes and is left to the exact test.
          code |= (q.x < -r ? 0x1 : 0) | (q.x > r ? 0x2 : 0) | (q.y < -r ? 0x4 : 0) | (q.y > r ? 0x8 : 0);
        }
      }
      g_moved[v] = q;
      g_codes[v] = code;
      all &= code;
    }
  }
  // The walk above covers every vertex in use: group counts sum to the vertex count.
  if (used == 0 || all) return 0;
  const uint16_t* idx = d.indices.Data();
  const uint32_t triangles = d.indices.Count() / 3;
  float nearest = *best;
  for (uint32_t t = 0; t < triangles; ++t) {
    const uint32_t ia = idx[3 * t], ib = idx[3 * t + 1], ic = idx[3 * t + 2];
    // Index repair against the vertices in use guarantees this; a new way of setting indices must
    // keep it up.
    GRGEO_ASSERT(ia < used && ib < used && ic < used);
    // A shared bit puts all three corners beyond the same plane, and so the whole triangle.
    if (g_codes[ia] & g_codes[ib] & g_codes[ic]) continue;
    const Vec3 &a = g_moved[ia], &b = g_moved[ib], &c = g_moved[ic];
    const Vec3 n = Vec3Cross(Vec3Diff(c, b), Vec3Diff(a, b));
    // Corners a = 0, 0, b = 0, 1 and c = 1, 0 run clockwise and give n.z = -1, which is kept.
    // Edge-on triangles with 0 are kept as well.
    if (n.z > 0.0f) continue;  // faces away
    float depth;
    if (points) {
      if (!TriangleDepth(shape, w, a, b, c, n, kGrGeosetInf, &depth)) continue;
      // Collects positions as stored in the geoset, not in the frame or moved by the matrix, three
      // for each triangle.
      points->Add(PositionAt(d, ia));
      points->Add(PositionAt(d, ib));
      points->Add(PositionAt(d, ic));
    } else if (TriangleDepth(shape, w, a, b, c, n, nearest, &depth) && depth < nearest) {
      nearest = depth;
    }
  }
  // best is written only for a strictly nearer hit, so a caller can pass one value through several
  // geosets: with 10 on entry and hits at 8 and 7, it becomes 7 and the result is 1.
  if (points || !(nearest < *best)) return 0;
  *best = nearest;
  return 1;
}

}  // namespace

int GrGeosetIntersectRayA(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float radius, float* best) {
  // One matrix, the top of the object stack, moves all palette groups alike.
  return Intersect(*DataOf(geoset), GrTransGetTop(GR_STACK_OBJECT), false, origin, direction, SHAPE_CYLINDER,
                   radius, best, nullptr);
}

// The slope is the radius gained per unit of depth, so 0.1 gives a radius of 1 at depth 10.
int GrGeosetIntersectRayC(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float slope, float* best) {
  return Intersect(*DataOf(geoset), GrTransGetTop(GR_STACK_OBJECT), false, origin, direction, SHAPE_CONE, slope,
                   best, nullptr);
}

void GrGeosetIntersectRayB(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float radius,
                           Array<Vec3>* points) {
  GRGEO_ASSERT(points);
  // Only fills the parameter: collecting ignores the best depth. Triangles are added to the list
  // without clearing it first.
  float best = kGrGeosetInf;
  Intersect(*DataOf(geoset), GrTransGetTop(GR_STACK_OBJECT), false, origin, direction, SHAPE_CYLINDER, radius, &best,
            points);
}

int GrGeosetIntersectRayModel(CIGrGeoset* geoset, const GrMatrix* transforms, const Vec3& origin,
                              const Vec3& direction, float slope, float* best) {
  GRGEO_ASSERT(geoset && transforms);
  // Needs a matrix for each group in use, indexed by the group number and not through the
  // transform list.
  return Intersect(*geoset->data, transforms, true, origin, direction, SHAPE_CONE, slope, best, nullptr);
}

void GrGeosetReserveRayTest(const CIGrGeoset* geoset) {
  GRGEO_ASSERT(geoset);
  // The full vertex count is reserved because the number in use can later rise to it, so a test of
  // this geoset need not allocate.
  g_moved.Reserve(geoset->data->vertexCount);
  g_codes.Reserve(geoset->data->vertexCount);
}
