// Footprints: each step lays a small textured quad on the ground, cut along
// the terrain's cell lines and diagonals so that every piece lies on one
// ground triangle. The prints of a 3,072-unit area share one dynamic vertex
// set written once per print; an area keeps its newest 512 vertices as a
// ring, and at most 256 areas live, the least recently seen going first.
#include "AgentView/AvFootprintInternal.h"

#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

// The built-in shaded material, a material image of the renderer's format:
// the "AMAT" header (version 4); "GRMT" settings: one texture, no texture
// transforms, sort code 3 (sort order 4, as the plain material's), file flags
// 0x8A (lit, tangent frame, translucent), every texture mask set; "GRSN"
// stages: one stage, as five one-entry arrays after five offsets (each
// relative to its field): combine op 13 (code 14, blended by the texture's
// alpha), coordinate set 0, no transform, stage flags 0xD2 (the plain
// material's 384 with the texture modulated by the lit diffuse colour) and
// texture 0.
constexpr uint8_t kAvFpShadedImage[] = {
    'A', 'M', 'A', 'T', 4, 0, 0, 0,
    // GRMT: 24 data bytes
    'G', 'R', 'M', 'T', 24, 0, 0, 0,
    1, 1, 0, 3, 0x8A, 0, 0, 0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    // GRSN: the stage count, five relative offsets, five arrays of one entry
    'G', 'R', 'S', 'N', 44, 0, 0, 0,
    1, 0, 0, 0,
    20, 0, 0, 0, 20, 0, 0, 0, 20, 0, 0, 0, 20, 0, 0, 0, 20, 0, 0, 0,
    13, 0, 0, 0,           // combine op
    0, 0, 0, 0,            // coordinate set
    0xFF, 0xFF, 0xFF, 0xFF,  // transform: none
    0xD2, 0, 0, 0,         // stage flags
    0, 0, 0, 0,            // texture
};

// The plain material: one texture blended by its alpha.
constexpr uint32_t kAvFpPlainCode = 14;
constexpr uint32_t kAvFpPlainStageFlags = 384;
constexpr uint32_t kAvFpPlainFlags = 64;
constexpr uint32_t kAvFpPlainSortOrder = 4;

constexpr double kAvFpPlaneEpsilon = 1e-8;
constexpr float kAvFpDiagonal = 0.70710678f;
constexpr float kAvFpLift = 1.0f;  // the print floats one unit above the ground (z grows down)

struct AvFpSurfaceRow {
  float multiplier;
  uint32_t row;
};
// By surface code / 4; codes of 52 and more use the last entry.
constexpr AvFpSurfaceRow kAvFpShadedSurfaces[14] = {{0, 0},   {1, 0}, {1, 0},   {4, 0}, {4, 0},    {1, 0}, {0.1f, 0},
                                                    {4, 0},   {1, 0}, {1, 0},   {2, 0}, {0.15f, 0}, {4, 1}, {1, 0}};

struct AvFpKeyHash {
  size_t operator()(uint64_t key) const { return HashCalc(&key, sizeof(key)); }
};

struct AvFpState {
  HGrMaterial material = nullptr;
  bool shaded = false;
  std::unordered_map<uint64_t, std::unique_ptr<AvFpGroup>, AvFpKeyHash> groups{8};
  std::list<AvFpGroup*> seen;  // least recently seen first
  Vec3 lastPrint{INFINITY, INFINITY, INFINITY};
  // Scratch reused by every print.
  std::vector<AvFpBuiltVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<uint32_t> polyVerts, nextPolyVerts;  // polygons' vertex numbers, packed
  std::vector<std::pair<uint32_t, uint32_t>> polys, nextPolys;  // (first, count)
  std::vector<std::array<uint32_t, 3>> cutEdges;  // (low, high, new vertex) of one cut
  std::vector<uint16_t> slots;  // the ring positions one print's vertices took
};

AvFpState& AvFpGlobals() {
  static AvFpState state;
  return state;
}

uint64_t AvFpKey(int32_t column, int32_t row) { return uint64_t(uint32_t(column)) | uint64_t(uint32_t(row)) << 32; }

float AvFpGroundZ(float x, float y) { return MapGetAltitude(PathPosition{x, y, 0, nullptr}, 1) - kAvFpLift; }

HGrTexture AvFpLoadTexture(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  return GrTextureLoad(name, AV_FP_TEXTURE_FLAGS);
}

void AvFpGroupDestroy(AvFpGroup* g) {
  AvFpState& s = AvFpGlobals();
  s.seen.erase(g->seen);
  HandleCloseSafe(g->model);
  HandleCloseSafe(g->geometry);
  s.groups.erase(AvFpKey(g->column, g->row));
}

AvFpGroup* AvFpGroupGet(int32_t column, int32_t row) {
  AvFpState& s = AvFpGlobals();
  auto found = s.groups.find(AvFpKey(column, row));
  if (found != s.groups.end()) return found->second.get();
  if (s.groups.size() >= AV_FP_MAX_GROUPS) AvFpGroupDestroy(s.seen.front());
  auto g = std::make_unique<AvFpGroup>();
  g->column = column;
  g->row = row;
  g->geometry = GrDynasetCreate(s.shaded ? AV_FP_SHADED_FORMAT : AV_FP_PLAIN_FORMAT, 0);
  const HandleRec* geometry = g->geometry;
  g->model = GrModelCreate(1, &geometry, &s.material, nullptr, nullptr);
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(g->model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrModelSetLayer(g->model, AV_FP_LAYER);
  g->zMin = INFINITY;
  g->zMax = -INFINITY;
  AvFpGroup* raw = g.get();
  raw->seen = s.seen.insert(s.seen.end(), raw);
  s.groups.emplace(AvFpKey(column, row), std::move(g));
  return raw;
}

// ---- Cutting -----------------------------------------------------------------------------------

// A cutting plane a x + b y + d: in front above the epsilon, behind below its negative.
struct AvFpPlane {
  double a, b, d;
  double Value(const Vec3& p) const { return a * p.x + b * p.y + d; }
};

uint32_t AvFpCrossing(uint32_t i, uint32_t j, double vi, double vj) {
  AvFpState& s = AvFpGlobals();
  const uint32_t lo = std::min(i, j), hi = std::max(i, j);
  for (const auto& e : s.cutEdges)
    if (e[0] == lo && e[1] == hi) return e[2];
  const AvFpBuiltVertex a = s.vertices[i], b = s.vertices[j];
  const float t = float(vi / (vi - vj));
  AvFpBuiltVertex n;
  n.p.x = a.p.x + t * (b.p.x - a.p.x);
  n.p.y = a.p.y + t * (b.p.y - a.p.y);
  n.p.z = AvFpGroundZ(n.p.x, n.p.y);
  n.u = a.u + t * (b.u - a.u);
  n.v = a.v + t * (b.v - a.v);
  const uint32_t k = uint32_t(s.vertices.size());
  s.vertices.push_back(n);
  s.cutEdges.push_back({lo, hi, k});
  return k;
}

void AvFpEmitPoly(const uint32_t* verts, uint32_t count) {
  AvFpState& s = AvFpGlobals();
  if (count < 3) return;
  s.nextPolys.push_back({uint32_t(s.nextPolyVerts.size()), count});
  s.nextPolyVerts.insert(s.nextPolyVerts.end(), verts, verts + count);
}

// Cuts every polygon by the plane, keeping both sides.
void AvFootprintClip(const AvFpPlane& plane) {
  AvFpState& s = AvFpGlobals();
  s.nextPolys.clear();
  s.nextPolyVerts.clear();
  s.cutEdges.clear();
  std::vector<uint32_t> front, back;
  for (const auto& [first, count] : s.polys) {
    front.clear();
    back.clear();
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t i = s.polyVerts[first + k], j = s.polyVerts[first + (k + 1) % count];
      const double vi = plane.Value(s.vertices[i].p), vj = plane.Value(s.vertices[j].p);
      const int si = vi > kAvFpPlaneEpsilon ? 1 : vi < -kAvFpPlaneEpsilon ? -1 : 0;
      const int sj = vj > kAvFpPlaneEpsilon ? 1 : vj < -kAvFpPlaneEpsilon ? -1 : 0;
      if (si >= 0) front.push_back(i);
      if (si <= 0) back.push_back(i);
      if (si * sj < 0) {
        const uint32_t n = AvFpCrossing(i, j, vi, vj);
        front.push_back(n);
        back.push_back(n);
      }
    }
    // A polygon wholly on one side (or lying in the plane) stays as it was.
    if (front.size() < 3 || back.size() < 3) {
      AvFpEmitPoly(&s.polyVerts[first], count);
      continue;
    }
    AvFpEmitPoly(front.data(), uint32_t(front.size()));
    AvFpEmitPoly(back.data(), uint32_t(back.size()));
  }
  std::swap(s.polys, s.nextPolys);
  std::swap(s.polyVerts, s.nextPolyVerts);
}

AvFpPlane AvFpDiagonalPlane(int32_t m) {
  // x - y = m cells: normal (-0.7071, 0.7071).
  return {-kAvFpDiagonal, kAvFpDiagonal, double(kAvFpDiagonal) * double(m) * AV_FP_CELL};
}

// ---- Storing -------------------------------------------------------------------------------

void AvFpWriteVertex(uint8_t* at, const AvFpBuiltVertex& b, const Vec3& normal, const Vec3& tangent,
                     const Vec3& binormal) {
  if (AvFpGlobals().shaded) {
    AvFpShadedVertex v{b.p.x, b.p.y, b.p.z, {normal.x, normal.y, normal.z}, {tangent.x, tangent.y, tangent.z},
                       {binormal.x, binormal.y, binormal.z}, b.u, b.v};
    std::memcpy(at, &v, sizeof(v));
  } else {
    AvFpPlainVertex v{b.p.x, b.p.y, b.p.z, b.u, b.v};
    std::memcpy(at, &v, sizeof(v));
  }
}

void AvFpStore(AvFpGroup* g, const Vec3& normal, const Vec3& tangent, const Vec3& binormal) {
  AvFpState& s = AvFpGlobals();
  const uint32_t nv = uint32_t(s.vertices.size()), ni = uint32_t(s.indices.size());
  const size_t stride = s.shaded ? sizeof(AvFpShadedVertex) : sizeof(AvFpPlainVertex);
  uint32_t base = 0, ring = 0;
  bool wraps = g->vertexCount + nv > AV_FP_RING;
  if (wraps) {
    // Drop the oldest prints until the vertices freed at the write position hold the new ones.
    uint32_t dropIndices = 0;
    while (g->freed < nv && g->queueFirst < g->queue.size()) {
      g->freed += g->queue[g->queueFirst].vertices;
      dropIndices += g->queue[g->queueFirst].indices;
      ++g->queueFirst;
    }
    g->indices.erase(g->indices.begin(), g->indices.begin() + dropIndices);
    if (g->queueFirst * 2 > g->queue.size()) {
      g->queue.erase(g->queue.begin(), g->queue.begin() + g->queueFirst);
      g->queueFirst = 0;
    }
    if (g->freed < nv) {
      // Every print gone and still short (a ring smaller than the print): start the area afresh.
      g->vertexCount = g->writePos = g->freed = 0;
      wraps = false;
    }
  }
  if (!wraps) {
    base = g->vertexCount;
    g->vertexCount += nv;
  } else {
    ring = g->vertexCount;
  }
  auto* out = static_cast<uint8_t*>(GrDynasetLockVertices(g->geometry, g->vertexCount));
  std::vector<uint16_t>& slot = s.slots;
  slot.resize(nv);
  for (uint32_t i = 0; i < nv; ++i) {
    uint32_t at;
    if (wraps) {
      at = g->writePos;
      g->writePos = (g->writePos + 1) % ring;
    } else {
      at = base + i;
    }
    slot[i] = uint16_t(at);
    AvFpWriteVertex(out + stride * at, s.vertices[i], normal, tangent, binormal);
  }
  if (wraps) g->freed -= nv;
  const float x0 = float(g->column) * AV_FP_AREA, y0 = float(g->row) * AV_FP_AREA;
  GrDynasetUnlockVertices(g->geometry, Vec3{x0, y0, g->zMin}, Vec3{x0 + AV_FP_AREA, y0 + AV_FP_AREA, g->zMax});
  for (uint16_t index : s.indices) g->indices.push_back(slot[index]);
  GrDynasetSetIndices(g->geometry, uint32_t(g->indices.size()), g->indices.data());
  g->queue.push_back({nv, ni});
}

}  // namespace

// ---- Building a print --------------------------------------------------------------------------

void AvFootprintBuild(const Vec3& normal, const Vec3& foot, const Vec3& axis, float scale, uint32_t kind,
                      uint32_t row, std::vector<AvFpBuiltVertex>* vertices, std::vector<uint16_t>* indices) {
  AvFpState& s = AvFpGlobals();
  const Vec3 side = Vec3Scaled(Vec3Cross(axis, normal), 0.5f * AV_FP_HALF_LENGTH * scale);
  const Vec3 forward = Vec3Scaled(axis, AV_FP_HALF_LENGTH * scale);
  float u0 = kind < 2 ? 0.25f * float(RandUint() >> 31) + 0.5f : 0;
  float u1 = u0 + 0.25f;
  if (kind & 1) std::swap(u0, u1);
  const float v0 = row ? 0.5f : 0, v1 = v0 + 0.5f;

  s.vertices.clear();
  const float corners[4][3] = {{1, 1, u1}, {1, -1, u0}, {-1, -1, u0}, {-1, 1, u1}};  // forward, side, u
  for (const auto& c : corners) {
    AvFpBuiltVertex b;
    b.p.x = foot.x + c[0] * forward.x + c[1] * side.x;
    b.p.y = foot.y + c[0] * forward.y + c[1] * side.y;
    b.p.z = AvFpGroundZ(b.p.x, b.p.y);
    b.u = c[2];
    b.v = c[0] > 0 ? v0 : v1;
    s.vertices.push_back(b);
  }
  s.polys.assign(1, {0, 4});
  s.polyVerts.assign({0, 1, 2, 3});

  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const AvFpBuiltVertex& b : s.vertices) {
    minX = std::min(minX, b.p.x);
    maxX = std::max(maxX, b.p.x);
    minY = std::min(minY, b.p.y);
    maxY = std::max(maxY, b.p.y);
  }
  const int32_t c0 = int32_t(std::floor(minX / AV_FP_CELL)), c1 = int32_t(std::floor(maxX / AV_FP_CELL));
  const int32_t r0 = int32_t(std::floor(minY / AV_FP_CELL)), r1 = int32_t(std::floor(maxY / AV_FP_CELL));
  if (c1 > c0 || r1 > r0) {
    for (int32_t k = c0 + 1; k <= c1; ++k) AvFootprintClip({1, 0, -double(k) * AV_FP_CELL});
    for (int32_t k = r0 + 1; k <= r1; ++k) AvFootprintClip({0, 1, -double(k) * AV_FP_CELL});
    // Diagonals x - y = m cells meeting the box.
    const int32_t m0 = int32_t(std::floor((minX - maxY) / AV_FP_CELL));
    const int32_t m1 = int32_t(std::ceil((maxX - minY) / AV_FP_CELL));
    for (int32_t m = m0; m <= m1; ++m) AvFootprintClip(AvFpDiagonalPlane(m));
  } else {
    AvFootprintClip(AvFpDiagonalPlane(c0 - r0));
  }

  // Every vertex made is used by some polygon: the corners and both sides of each crossing.
  s.indices.clear();
  for (const auto& [first, count] : s.polys) {
    for (uint32_t i = 2; i < count; ++i) {
      s.indices.push_back(uint16_t(s.polyVerts[first]));
      s.indices.push_back(uint16_t(s.polyVerts[first + i - 1]));
      s.indices.push_back(uint16_t(s.polyVerts[first + i]));
    }
  }
  if (vertices) *vertices = s.vertices;
  if (indices) *indices = s.indices;
}

bool AvFootprintSurface(uint32_t surface, bool shaded, float* multiplier, uint32_t* row) {
  if (surface == 8 || surface == 12 || surface == 28 || surface == 40) return false;
  if (shaded) {
    const AvFpSurfaceRow& e = kAvFpShadedSurfaces[std::min<uint32_t>(surface / 4, 13)];
    *multiplier = e.multiplier;
    *row = e.row;
  } else {
    *multiplier = 1;
    *row = (surface == 24 || surface == 44 || surface == 48) ? 0 : 1;
  }
  return true;
}

// ---- The module's operations ---------------------------------------------------------------------

void AvFootprintInit() {
  AvFpState& s = AvFpGlobals();
  // Areas of an earlier start have the other mode's layout perhaps: they go.
  while (!s.seen.empty()) AvFpGroupDestroy(s.seen.front());
  AvWalkedGridMake();
  const uint32_t features = GrDeviceExists() ? GrDeviceGetOption(nullptr, 19) : 0;
  s.shaded = (features & AV_FP_SHADED_NEEDS) == AV_FP_SHADED_NEEDS && !(features & AV_FP_SHADED_EXCLUDES);
  HandleCloseSafe(s.material);
  s.material = nullptr;
  if (s.shaded) {
    HGrTexture texture = AvFpLoadTexture(AV_FP_SHADED_TEXTURE);
    s.material = GrMaterialCreateShaded(sizeof(kAvFpShadedImage), kAvFpShadedImage, 1, &texture, 0, nullptr, 0);
    HandleClose(texture);
  } else {
    HGrTexture texture = AvFpLoadTexture(AV_FP_PLAIN_TEXTURE);
    s.material = GrMaterialCreate(1, &texture, &kAvFpPlainCode, &kAvFpPlainStageFlags, nullptr, nullptr,
                                  kAvFpPlainFlags, kAvFpPlainSortOrder);
    HandleClose(texture);
  }
  s.lastPrint = {INFINITY, INFINITY, INFINITY};
  s.vertices.reserve(16);
  s.indices.reserve(16);
  s.polys.reserve(16);
}

void AvFootprintPlace(float x, float y, uint32_t plane, const Vec3& foot, const Vec2& facing, float scale,
                      uint32_t kind) {
  AvFpState& s = AvFpGlobals();
  const float half = AV_FP_HALF_LENGTH * scale;
  const MapRect r = MapGetRect();
  if (!std::isfinite(foot.x) || !std::isfinite(foot.y) || !std::isfinite(foot.z) || !std::isfinite(half)) return;
  if (!s.material || x - half < r.x0 || x + half > r.x1 || y - half < r.y0 || y + half > r.y1) return;
  const float dx = foot.x - s.lastPrint.x, dy = foot.y - s.lastPrint.y, dz = foot.z - s.lastPrint.z;
  if (dx * dx + dy * dy + dz * dz < AV_FP_MIN_STEP * AV_FP_MIN_STEP) return;
  s.lastPrint = foot;
  if (plane != 0) return;
  const PathPosition at{x, y, int32_t(plane), nullptr};
  float multiplier;
  uint32_t row;
  if (!AvFootprintSurface(MapGetSurfacePropFlags(at), s.shaded, &multiplier, &row)) return;

  AvFpGroup* g = AvFpGroupGet(int32_t(std::floor(foot.x / AV_FP_AREA)), int32_t(std::floor(foot.y / AV_FP_AREA)));
  Vec3 normal{0, 0, -1};
  if (plane == 0) MapGetTerrainSurface(at, 1, &normal);
  const Vec3 f{facing.x, facing.y, 0};
  Vec3 axis = Vec3Cross(normal, Vec3Cross(f, normal));
  if (!Vec3NormalizeSelf(axis)) axis = {1, 0, 0};

  AvFootprintBuild(normal, foot, axis, scale, kind, row, nullptr, nullptr);
  if (s.vertices.size() > AV_FP_RING) {
    LOG_AT(2, "AvFootprintPlace: a print of %u vertices does not fit an area's %u; no print",
           uint32_t(s.vertices.size()), AV_FP_RING);
    return;
  }
  // The texture's frame: u runs across the foot, v along it.
  Vec3 tangent = Vec3Cross(axis, normal), binormal = axis;
  Vec3NormalizeSelf(tangent);
  Vec3ScaleBy(tangent, multiplier);
  Vec3ScaleBy(binormal, multiplier);
  g->zMin = std::min(g->zMin, foot.z - AV_FP_Z_MARGIN);
  g->zMax = std::max(g->zMax, foot.z + AV_FP_Z_MARGIN);
  AvFpStore(g, normal, tangent, binormal);
}

void AvFootprintCollect(const Vec3& camera, ModelDrawList* models) {
  AvFpState& s = AvFpGlobals();
  const int32_t column = int32_t(std::floor(camera.x / AV_FP_AREA)), row = int32_t(std::floor(camera.y / AV_FP_AREA));
  const uint32_t first = models->Count();
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      auto found = s.groups.find(AvFpKey(column + dx, row + dy));
      if (found == s.groups.end()) continue;
      AvFpGroup* g = found->second.get();
      models->Add(g->model);
      s.seen.splice(s.seen.end(), s.seen, g->seen);
    }
  }
  const uint32_t added = models->Count() - first;
  if (added) GrModelSetCameraMany(added, models->Data() + first);
}

void AvFootprintShutdown() {
  AvFpState& s = AvFpGlobals();
  while (!s.seen.empty()) AvFpGroupDestroy(s.seen.front());
  HandleCloseSafe(s.material);
  s.material = nullptr;
  s.lastPrint = {INFINITY, INFINITY, INFINITY};
  AvWalkedGridFree();
  std::vector<AvFpBuiltVertex>().swap(s.vertices);
  std::vector<uint16_t>().swap(s.indices);
  std::vector<uint32_t>().swap(s.polyVerts);
  std::vector<uint32_t>().swap(s.nextPolyVerts);
  std::vector<uint16_t>().swap(s.slots);
  s.polys.clear();
  s.polys.shrink_to_fit();
  s.nextPolys.clear();
  s.nextPolys.shrink_to_fit();
}

// ---- Test seams ----------------------------------------------------------------------------------

bool AvFootprintShaded() { return AvFpGlobals().shaded; }
HGrMaterial AvFootprintMaterial() { return AvFpGlobals().material; }

const AvFpGroup* AvFootprintFindGroup(int32_t column, int32_t row) {
  AvFpState& s = AvFpGlobals();
  auto found = s.groups.find(AvFpKey(column, row));
  return found == s.groups.end() ? nullptr : found->second.get();
}

uint32_t AvFootprintGroupCount() { return uint32_t(AvFpGlobals().groups.size()); }

std::vector<const AvFpGroup*> AvFootprintSeenOrder() {
  const auto& seen = AvFpGlobals().seen;
  return {seen.begin(), seen.end()};
}

const uint8_t* AvFootprintShadedImage(uint32_t* bytes) {
  *bytes = sizeof(kAvFpShadedImage);
  return kAvFpShadedImage;
}

