// Debug display geometry from a model file's collision stream: the convex
// volumes of its outlines, its walls and its paths, built once per geometry
// definition.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Model/MdlDebugInternal.h"

#include <cmath>
#include <cstring>

namespace {

// Floats near the quad size of 100000 lie about 0.008 apart, so out there this tolerance only
// catches results that come out practically zero.
constexpr float kOnPlane = 1e-8f;
// A face reaching farther than this from its plane's point nearest the origin is cut off at the
// edge of its starting quad.
constexpr float kQuadHalfSize = 100000.0f;
// Applies to the squared length, so lengths from about 0.995 to 1.005 pass.
constexpr float kUnitTolerance = 0.01f;
// A convex collision volume has a handful of planes; far more is broken data
// whose clipping work would grow with the cube of the count.
constexpr uint32_t kMaxVolumePlanes = 256;
// With at most 65535 vertices the highest index is 65534, which fits the 16-bit index lists.
constexpr uint32_t kMdlDebugGeoMaxVertices = 65535;
constexpr uint32_t kFormatPositionNormalUv = 0x105;
constexpr uint32_t kFormatPosition = 0x1;

constexpr uint8_t kShapeSingle = 0x1;
constexpr uint8_t kShapeChainEnd = 0x2;

struct Shape {
  uint8_t flags;
  uint8_t kind;
  Vec3 p;
};

// Flags sit in byte 1, the kind in byte 2 and the position in bytes 4 to 15; bytes 0 and 3 are not
// used.
Shape ReadShape(const ModelStreamRecord& r) {
  uint8_t bytes[16];
  std::memcpy(bytes, r.words, sizeof bytes);
  Shape s{bytes[1], bytes[2], {}};
  std::memcpy(&s.p, bytes + 4, sizeof s.p);
  return s;
}

Vec3 PlaneNormal(const ModelStreamRecord& r, float* d) {
  float v[4];
  std::memcpy(v, r.words, sizeof v);
  *d = v[3];
  return {v[0], v[1], v[2]};
}

// Vertices and triangles of one geoset under construction.
template <typename V>
struct Mesh {
  std::vector<V> vertices;
  std::vector<uint16_t> indices;

  // Must hold before indices are narrowed to 16 bits; callers check it before appending.
  bool Fits(size_t more) const { return vertices.size() + more <= kMdlDebugGeoMaxVertices; }
  HGrGeoset Create(uint32_t format) {
    if (vertices.empty() || indices.empty()) return nullptr;
    return GrGeosetCreate(uint32_t(vertices.size()), format, vertices.data(), uint32_t(indices.size()),
                          indices.data(), 0);
  }
};

struct VolumeVertex {
  Vec3 p, n;
  float u, v;
};
// The vertices are handed over as raw memory, so padding or a new field would break the layout: 12
// bytes position, 12 normal, 8 texture coordinates.
static_assert(sizeof(VolumeVertex) == 32);

// The collision shapes of the model file; empty without a collision stream.
Array<ModelStreamRecord> ReadShapes(const ModelGeometryDef* g) {
  Array<ModelStreamRecord> shapes(64);
  uint32_t error = 0;
  if (HFile file = ModelLoadCollision(g->name, &error)) {
    ModelStreamReadChunks(file, nullptr, nullptr, &shapes, nullptr);
    HandleClose(file);
  }
  return shapes;
}

// Walks the shapes as walls and paths read them: a single point alone, else
// a segment from a point to the next, two steps when the next ends its
// chain. A chain that ends without its last record loses that record.
template <typename Point, typename Segment>
void WalkShapes(const Array<ModelStreamRecord>& records, Point point, Segment segment) {
  const uint32_t n = records.Count();
  for (uint32_t i = 0; i < n;) {
    const Shape a = ReadShape(records[i]);
    if (a.flags & kShapeSingle) {
      point(a);
      ++i;
      continue;
    }
    // Reached by the last record of the list and by a chain of one record; neither has a partner
    // to draw to.
    if (i + 1 >= n || (a.flags & kShapeChainEnd)) {
      ++i;
      continue;
    }
    const Shape b = ReadShape(records[i + 1]);
    segment(a, b);
    // A chain A, B, C with the end flag on C gives A-B, steps one to B, gives B-C, then steps two
    // past C, so C never starts a segment.
    i += (b.flags & kShapeChainEnd) ? 2 : 1;
  }
}

}  // namespace

void MdlTexClipPolygon(const Vec3& n, float d, std::vector<Vec3>* polygon) {
  std::vector<Vec3>& p = *polygon;
  const size_t count = p.size();
  std::vector<float> f(count);
  std::vector<uint8_t> cls(count);
  bool outside = false, inside = false;
  for (size_t i = 0; i < count; ++i) {
    f[i] = Vec3Dot(n, p[i]) + d;
    // Class 0 is strictly inside, 1 on the plane, 2 strictly outside.
    cls[i] = f[i] > kOnPlane ? 0 : (f[i] < -kOnPlane ? 2 : 1);
    outside |= cls[i] == 2;
    inside |= cls[i] == 0;
  }
  if (!outside) return;
  // Vertices that merely lie on the plane do not save the polygon: one touching it by an edge or
  // corner from outside is cleared.
  if (!inside) {
    p.clear();
    return;
  }
  std::vector<Vec3> out;
  out.reserve(count + 2);
  for (size_t i = 0; i < count; ++i) {
    const size_t next = (i + 1) % count;
    if (cls[i] != 2) out.push_back(p[i]);
    // A crossing is added only between strictly opposite sides. An edge ending on the plane
    // already has its crossing as a vertex, and adding one would duplicate it.
    if (cls[i] != 1 && cls[next] != 1 && cls[next] != cls[i]) {
      // The signs differ here, so the divisor cannot be zero: distances 3 and -1 give t = 3 / 4.
      const float t = f[i] / (f[i] - f[next]);
      out.push_back(Vec3Sum(p[i], Vec3Scaled(Vec3Diff(p[next], p[i]), t)));
    }
  }
  p.swap(out);
}

// Each plane starts as a huge quad that all the other planes cut down to its face, and the faces
// are joined as triangle fans.
HGrGeoset ModelBuildConvexVolume(const ModelStreamRecord* planes, uint32_t count) {
  if (!count || count > kMaxVolumePlanes) return nullptr;
  Mesh<VolumeVertex> mesh;
  std::vector<Vec3> polygon;
  for (uint32_t i = 0; i < count; ++i) {
    float d = 0;
    const Vec3 n = PlaneNormal(planes[i], &d);
    // Written as a negated less-than so that a NaN normal fails too.
    if (!std::isfinite(d) || !(std::fabs(Vec3LengthSq(n) - 1.0f) < kUnitTolerance)) return nullptr;
    // The helper axis must not be nearly parallel to the normal, or the cross product would
    // collapse; x replaces z within about 18 degrees of the z axis.
    const Vec3 aux = std::fabs(n.z) > 0.95f ? Vec3{1, 0, 0} : Vec3{0, 0, -1};
    const Vec3 u = Vec3Scaled(Vec3Normalize(Vec3Cross(aux, n)), kQuadHalfSize);
    const Vec3 v = Vec3Scaled(Vec3Normalize(Vec3Cross(n, Vec3Normalize(u))), kQuadHalfSize);
    // The plane's point nearest the origin: normal (0, 0, 1) with d = -5 gives (0, 0, 5).
    const Vec3 c = Vec3Scaled(n, -d);
    polygon = {Vec3Sum(Vec3Diff(c, v), u), Vec3Sum(Vec3Sum(c, v), u), Vec3Diff(Vec3Sum(c, v), u),
               Vec3Diff(Vec3Diff(c, v), u)};
    for (uint32_t j = 0; j < count && !polygon.empty(); ++j) {
      if (j == i) continue;
      float dj = 0;
      const Vec3 nj = PlaneNormal(planes[j], &dj);
      // Negated because the volume is where n . p + d < 0 while the clipper keeps the positive
      // side. For normal (0, 0, 1) and d = -5, a point at z = 2 gives -3, negated 3, and stays.
      MdlTexClipPolygon(Vec3Scaled(nj, -1.0f), -dj, &polygon);
    }
    // A plane whose quad is clipped away bounds nothing and adds no face.
    if (polygon.size() < 3) continue;
    if (!mesh.Fits(polygon.size())) return nullptr;
    const uint16_t first = uint16_t(mesh.vertices.size());
    for (const Vec3& q : polygon) mesh.vertices.push_back({q, n, 0, 0});
    // Four corners give the triangles 0-1-2 and 0-2-3.
    for (uint32_t k = 2; k < polygon.size(); ++k) {
      mesh.indices.insert(mesh.indices.end(), {first, uint16_t(first + k - 1), uint16_t(first + k)});
    }
  }
  return mesh.Create(kFormatPositionNormalUv);
}

uint32_t ModelVolumeColour(uint32_t mask) {
  if (!mask) return 0xFF000000;
  uint32_t rgb = 0;
  if (mask & 0x1) {
    rgb = 0x00FF00;
  } else if (mask & 0x2) {
    // The tests run in order of priority: mask 6 gets this colour although bit 0x4 is set too.
    rgb = 0x0000FF;
  } else if (mask == 12) {
    rgb = 0xCF6060;
  } else if (mask & 0x4) {
    rgb = 0xFFFF00;
  } else if (mask & 0x8) {
    rgb = 0x00FFFF;
  }
  return 0x60000000 | rgb;
}

void ModelLoadVolumeDisplay(ModelGeometryDef* g) {
  if (g->debugVolumeCount) return;
  // Set before the file is opened, so a missing stream or an empty result is remembered and not
  // tried again.
  g->debugVolumeCount = MODEL_DEBUG_NO_VOLUMES;
  uint32_t error = 0;
  HFile file = ModelLoadCollision(g->name, &error);
  if (!file) return;
  Array<uint32_t> masks(16), counts(16);
  Array<ModelStreamRecord> planes(64);
  ModelStreamReadOutlines(file, &masks, &counts, &planes);
  HandleClose(file);
  std::vector<HGrGeoset> geosets;
  std::vector<uint32_t> colours;
  // 64 bits wide, so adding a huge count from the file cannot wrap past the check against the
  // planes.
  uint64_t at = 0;
  for (uint32_t i = 0; i < counts.Count(); ++i) {
    if (at + counts[i] > planes.Count()) break;
    HGrGeoset volume = ModelBuildConvexVolume(planes.Data() + at, counts[i]);
    // Advances even when the volume failed, so the next outline starts at its own planes.
    at += counts[i];
    // An outline with a broken plane is left out of the display.
    if (!volume) continue;
    geosets.push_back(volume);
    colours.push_back(ModelVolumeColour(masks[i]));
  }
  if (geosets.empty()) return;
  const size_t n = geosets.size();
  g->debugVolumes = static_cast<HandleRec**>(MEMALLOC(n * sizeof(HandleRec*), 0));
  std::memcpy(g->debugVolumes, geosets.data(), n * sizeof(HandleRec*));
  // Runs parallel to debugVolumes: entry i is the colour of geoset i, with skipped outlines
  // missing from both.
  g->debugBlock = MEMALLOC(n * sizeof(uint32_t), 0);
  std::memcpy(g->debugBlock, colours.data(), n * sizeof(uint32_t));
  g->debugVolumeCount = uint32_t(n);
}

const uint32_t* ModelDebugVolumeColours(const ModelGeometryDef* g) {
  return static_cast<const uint32_t*>(g->debugBlock);
}

void ModelLoadWallDisplay(ModelGeometryDef* g) {
  if (g->debugWalls[0] || g->debugWalls[1]) return;
  Mesh<Vec3> walls[2];
  WalkShapes(
      ReadShapes(g), [](const Shape&) {},
      [&walls](const Shape& a, const Shape& b) {
        const bool high = a.kind == 0;
        // At z = 10 a wall of kind 0 spans -90 to 110, one of another kind -15 to 10.
        const float below = high ? 100.0f : 25.0f, above = high ? 100.0f : 0.0f;
        Mesh<Vec3>& m = walls[high ? 0 : 1];
        // A full mesh drops this segment but keeps the walls already added.
        if (!m.Fits(4)) return;
        const uint16_t k = uint16_t(m.vertices.size());
        m.vertices.insert(m.vertices.end(), {{a.p.x, a.p.y, a.p.z - below},
                                             {a.p.x, a.p.y, a.p.z + above},
                                             {b.p.x, b.p.y, b.p.z + above},
                                             {b.p.x, b.p.y, b.p.z - below}});
        m.indices.insert(m.indices.end(), {k, uint16_t(k + 1), uint16_t(k + 2), k, uint16_t(k + 2),
                                           uint16_t(k + 3)});
      });
  for (uint32_t i = 0; i < 2; ++i) g->debugWalls[i] = walls[i].Create(kFormatPosition);
}

void ModelLoadPathDisplay(ModelGeometryDef* g) {
  if (g->debugPaths[0] || g->debugPaths[1] || g->debugPaths[2]) return;
  // Slot 0 takes segments whose first point is of kind 0, slot 1 the other segments, slot 2 the
  // single points.
  Mesh<VolumeVertex> paths[3];
  auto quad = [](Mesh<VolumeVertex>& m, const Vec3 (&q)[4], uint16_t i0, uint16_t i1, uint16_t i2, uint16_t i3,
                 uint16_t i4, uint16_t i5) {
    if (!m.Fits(4)) return;
    const uint16_t k = uint16_t(m.vertices.size());
    for (const Vec3& p : q) m.vertices.push_back({p, {0, 0, -1}, 0, 0});
    m.indices.insert(m.indices.end(), {uint16_t(k + i0), uint16_t(k + i1), uint16_t(k + i2), uint16_t(k + i3),
                                       uint16_t(k + i4), uint16_t(k + i5)});
  };
  WalkShapes(
      ReadShapes(g),
      [&](const Shape& s) {
        const float r = 20.0f;
        const Vec3 q[4] = {{s.p.x - r, s.p.y - r, s.p.z},
                           {s.p.x + r, s.p.y - r, s.p.z},
                           {s.p.x + r, s.p.y + r, s.p.z},
                           {s.p.x - r, s.p.y + r, s.p.z}};
        quad(paths[2], q, 0, 1, 2, 0, 2, 3);
      },
      [&](const Shape& a, const Shape& b) {
        Vec3 dir{b.p.x - a.p.x, b.p.y - a.p.y, 0};
        // Two points over each other give no direction: no segment to show.
        if (!Vec3NormalizeSelf(dir)) return;
        // Perpendicular to the segment in the xy plane, half the strip's width: direction (1, 0,
        // 0) gives (0, 10, 0) for kind 0, a strip 20 wide.
        const Vec3 w = Vec3Scaled(Vec3{-dir.y, dir.x, 0}, a.kind == 0 ? 10.0f : 5.0f);
        const Vec3 q[4] = {Vec3Diff(a.p, w), Vec3Sum(a.p, w), Vec3Diff(b.p, w), Vec3Sum(b.p, w)};
        // The corners zigzag from side to side, unlike the point's square, which runs around its
        // rim; hence the different index order.
        quad(paths[a.kind == 0 ? 0 : 1], q, 0, 1, 2, 1, 2, 3);
      });
  for (uint32_t i = 0; i < 3; ++i) g->debugPaths[i] = paths[i].Create(kFormatPositionNormalUv);
}
