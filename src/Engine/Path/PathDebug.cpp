// Developer views of the path maps: the walkable overlay image, the wall
// outline of a trapezoid, and the debug model of walls and obstacle columns.
#include "Engine/Path/PathInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/GrBuildApi.h"

#include <cmath>

namespace {

// World units along one side of an image cell; the centre of cell i lies (i + 0.5) * 96 from the
// rectangle's edge.
constexpr float kCell = 96.0f;
constexpr uint32_t kImageSideLimit = 65536;
// AddQuad adds four vertices for six indices, so 60000 indices mean at most 40000 vertices and a
// vertex number still fits in 16 bits.
constexpr uint32_t kGeosetIndexLimit = 60000;
constexpr uint32_t kColumnSides = 16;
constexpr float kWallReach = 100.0f;

// A NaN or infinite coordinate would spoil the slopes and cell ranges, so the image leaves such a
// trapezoid out.
inline bool Finite(const PathTrapezoid* t) {
  return std::isfinite(t->highY) && std::isfinite(t->lowY) && std::isfinite(t->highLeftX) &&
         std::isfinite(t->highRightX) && std::isfinite(t->lowLeftX) && std::isfinite(t->lowRightX);
}

uint32_t ImageSide(float extent) {
  // Halves round to even in the default rounding mode: an extent of 240 is 2.5 cells and gives 2.
  const float n = std::nearbyint(extent / kCell);
  // The negated test also turns NaN into 0, along with zero and negative extents.
  if (!(n > 0)) return 0;
  // The limit is tested before the cast, since converting a float too large for uint32_t is
  // undefined.
  return n >= float(kImageSideLimit) ? kImageSideLimit : uint32_t(n);
}

// The first and last index (inclusive) whose cell centre lies in [a, b],
// clipped to [0, n); false when none.
bool CentreRange(double a, double b, uint32_t n, uint32_t* first, uint32_t* last) {
  // A centre at or after a means i >= a / 96 - 0.5. With a = 100 and b = 400 the bounds are 0.54
  // and 3.67, which gives cells 1 to 3, centred at 144, 240 and 336.
  double lo = std::ceil(a / kCell - 0.5), hi = std::floor(b / kCell - 0.5);
  lo = lo < 0 ? 0 : lo;
  hi = hi > double(n) - 1 ? double(n) - 1 : hi;
  // Also false for NaN, and when the span lies wholly outside the image, as hi is then below 0 or
  // lo above n - 1.
  if (!(lo <= hi)) return false;
  *first = uint32_t(lo);
  *last = uint32_t(hi);
  return true;
}

void AddPair(Array<PathSeedPoint>* pairs, float x0, float y0, float x1, float y1) {
  pairs->Add({x0, y0});
  pairs->Add({x1, y1});
}

}  // namespace

// Writes one byte per cell, 1 for blocked and 0 where a trapezoid of plane 0 covers the cell's
// centre. Other planes are not painted. The rectangle is low x, low y, high x, high y, and row 0
// lies along the high y.
void PathRenderToImage(const PathMapSet* set, const float rect[4], uint32_t size[2], Array<uint8_t>* bytes) {
  EDASSERTMSG(set->data->planes.Count() > 0, "PathApi: plane 0");
  const uint32_t width = ImageSide(rect[2] - rect[0]), height = ImageSide(rect[3] - rect[1]);
  size[0] = width;
  size[1] = height;
  bytes->SetCapacity(width * height, width * height);
  for (uint8_t& b : *bytes) b = 1;
  if (!width || !height) return;
  const PathPlane& plane = set->data->planes[0];
  for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
    const PathTrapezoid* t = &plane.trapezoids[i];
    // The slopes divide by this height, so flat or inverted trapezoids are skipped.
    const float span = t->highY - t->lowY;
    if (!Finite(t) || !(span > 0)) continue;
    // Rows whose centre lies between the edges, top row first; a trapezoid
    // reaching past the map rectangle is clipped to it.
    uint32_t r0, r1;
    // Rows count downward from rect[3], so the high edge gives the lower bound. With rect[3] = 960
    // and edges at y 800 and 500 the distances are 160 and 460, which gives rows 2 to 4.
    if (!CentreRange(double(rect[3]) - t->highY, double(rect[3]) - t->lowY, height, &r0, &r1)) continue;
    const double slopeLeft = (double(t->lowLeftX) - t->highLeftX) / span;
    const double slopeRight = (double(t->lowRightX) - t->highRightX) / span;
    for (uint32_t r = r0; r <= r1; ++r) {
      // Signed offset from the high edge, hence the minus when the slope is applied. A left side
      // going from x 0 to 96 over a height of 192 has slope 0.5; 48 below the top, the offset is
      // -48 and xl is 24.
      const double down = (double(rect[3]) - (double(r) + 0.5) * kCell) - t->highY;  // <= 0
      const double xl = t->highLeftX - slopeLeft * down, xr = t->highRightX - slopeRight * down;
      uint32_t c0, c1;
      if (!CentreRange(xl - rect[0], xr - rect[0], width, &c0, &c1)) continue;
      uint8_t* row = bytes->Data() + size_t(r) * width;
      for (uint32_t c = c0; c <= c1; ++c) row[c] = 0;
    }
  }
}

// Appends wall segments as consecutive point pairs and does not clear the array, so the caller
// resets it. A side counts as a wall when it has no link and its ends differ.
void PathDebugOutline(const PathTrapezoid* t, Array<PathSeedPoint>* pairs) {
  const bool leftLength = t->highLeftX != t->lowLeftX || t->highY != t->lowY;
  const bool rightLength = t->highRightX != t->lowRightX || t->highY != t->lowY;
  const bool bothLinked = t->leftLink != PATH_NO_LINK && t->rightLink != PATH_NO_LINK;
  if (t->leftLink == PATH_NO_LINK && leftLength) AddPair(pairs, t->highLeftX, t->highY, t->lowLeftX, t->lowY);
  if (t->rightLink == PATH_NO_LINK && rightLength) AddPair(pairs, t->highRightX, t->highY, t->lowRightX, t->lowY);
  const bool highEmpty = t->highLeftX == t->highRightX, lowEmpty = t->lowLeftX == t->lowRightX;
  if (!t->high[0] && !t->high[1]) {
    // A high edge shrunk to a point between two linked sides has no length to show, so the low
    // edge is recorded in its place.
    if (highEmpty && bothLinked) {
      AddPair(pairs, t->lowLeftX, t->lowY, t->lowRightX, t->lowY);
    } else {
      AddPair(pairs, t->highLeftX, t->highY, t->highRightX, t->highY);
    }
  } else {
    // The parts of the high edge no neighbour's low edge covers; drawn only
    // from here, the trapezoid below the gap.
    float x = t->highLeftX;
    // Each pass moves x forward, to the end of a covering neighbour or to the next start. For an
    // edge 0 to 300 with neighbours over 0 to 100 and 180 to 300, the only pair runs from 100 to
    // 180.
    while (x < t->highRightX) {
      // The neighbour part that starts at or before x and reaches furthest.
      float reach = x;
      float nextStart = t->highRightX;
      for (const PathTrapezoid* n : t->high) {
        if (!n) continue;
        if (n->lowLeftX <= x && n->lowRightX > reach) reach = n->lowRightX;
        if (n->lowLeftX > x && n->lowLeftX < nextStart) nextStart = n->lowLeftX;
      }
      if (reach > x) {
        x = reach;
        continue;
      }
      AddPair(pairs, x, t->highY, nextStart, t->highY);
      x = nextStart;
    }
  }
  // With even one neighbour below, nothing is recorded here; an uncovered part of the low edge is
  // left out.
  if (!t->low[0] && !t->low[1]) {
    if (lowEmpty && bothLinked) {
      AddPair(pairs, t->highLeftX, t->highY, t->highRightX, t->highY);
    } else {
      AddPair(pairs, t->lowLeftX, t->lowY, t->lowRightX, t->lowY);
    }
  }
}

// The mesh owns its parts, which OpenPart allocates.
PathDebugMesh::~PathDebugMesh() {
  for (Part* p : parts) delete p;
}

namespace {

// Returns the last part if the given number of indices still fits, else a new one. Ask for the
// full amount before adding, so that a shape is not split between parts.
PathDebugMesh::Part* OpenPart(PathDebugMesh* mesh, uint32_t indices) {
  if (mesh->parts.Count() && mesh->parts.Last()->indices.Count() + indices <= kGeosetIndexLimit) {
    return mesh->parts.Last();
  }
  PathDebugMesh::Part* part = new PathDebugMesh::Part;
  mesh->parts.Add(part);
  return part;
}

// Expects the corners in zigzag order: start bottom, start top, end bottom, end top. The base must
// be read before the append, as it numbers the first new vertex.
void AddQuad(PathDebugMesh::Part* part, const PathDebugMesh::Vertex v[4]) {
  const uint16_t base = uint16_t(part->vertices.Count());
  part->vertices.Append(v, 4);
  const uint16_t ix[6] = {base, uint16_t(base + 1), uint16_t(base + 2),
                          uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 3)};
  part->indices.Append(ix, 6);
}

float Altitude(PathAltitudeProc proc, void* user, float x, float y) { return proc ? proc(user, x, y) : 0.0f; }

}  // namespace

void PathBuildDebugMesh(const PathMapSet* set, PathAltitudeProc altitude, void* user, PathDebugMesh* mesh) {
  const PathMapData* data = set->data;
  if (data->planes.Count()) {
    const PathPlane& plane = data->planes[0];
    Array<PathSeedPoint> pairs;
    for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
      // The outline only appends, so without this reset the walls of earlier trapezoids would be
      // built again.
      pairs.SetCount(0);
      PathDebugOutline(&plane.trapezoids[i], &pairs);
      for (uint32_t k = 0; k + 1 < pairs.Count(); k += 2) {
        const PathSeedPoint a = pairs[k], b = pairs[k + 1];
        const float za = Altitude(altitude, user, a.x, a.y), zb = Altitude(altitude, user, b.x, b.y);
        // The ground is sampled only at the two ends, so a long wall runs straight between them
        // whatever the terrain does.
        const PathDebugMesh::Vertex v[4] = {{a.x, a.y, za - kWallReach},
                                            {a.x, a.y, za + kWallReach},
                                            {b.x, b.y, zb - kWallReach},
                                            {b.x, b.y, zb + kWallReach}};
        AddQuad(OpenPart(mesh, 6), v);
      }
    }
  }
  // Each obstacle circle as a 16-sided column from 100 below the ground up to it.
  for (const PathObstacleCircle& c : data->obstacles.circles) {
    const float z = Altitude(altitude, user, c.x, c.y);
    PathDebugMesh::Part* part = OpenPart(mesh, 6 * kColumnSides);
    for (uint32_t s = 0; s < kColumnSides; ++s) {
      // Each side spans 22.5 degrees and brings its own four vertices, 64 per column; the last
      // side ends at a full turn, where the first began.
      const float a0 = float(s) * 6.2831853f / kColumnSides, a1 = float(s + 1) * 6.2831853f / kColumnSides;
      const float x0 = c.x + c.radius * std::cos(a0), y0 = c.y + c.radius * std::sin(a0);
      const float x1 = c.x + c.radius * std::cos(a1), y1 = c.y + c.radius * std::sin(a1);
      const PathDebugMesh::Vertex v[4] = {
          {x0, y0, z - kWallReach}, {x0, y0, z}, {x1, y1, z - kWallReach}, {x1, y1, z}};
      AddQuad(part, v);
    }
  }
}

// With build false the model is closed and forgotten. With build true an existing model only
// changes colour: its geometry is not rebuilt, so a changed map shows only after the model has
// been removed and built again.
void PathBuildDebugModel(PathMapSet* set, bool build, uint32_t colour, PathAltitudeProc altitude, void* user) {
  if (!build) {
    HandleCloseSafe(set->debugModel);
    set->debugModel = nullptr;
    return;
  }
  HGrMaterial material = GrBuildSolidMaterialDefault(colour);
  if (!material) return;
  if (set->debugModel) {
    GrModelSetMaterial(set->debugModel, material);
    HandleClose(material);
    return;
  }
  PathDebugMesh mesh;
  PathBuildDebugMesh(set, altitude, user, &mesh);
  Array<HandleRec*> geosets;
  Array<HGrMaterial> materials;
  Array<GrBuildVertexRec> vertices;
  for (PathDebugMesh::Part* part : mesh.parts) {
    vertices.SetCount(0);
    for (const PathDebugMesh::Vertex& v : part->vertices) {
      GrBuildVertexRec* r = vertices.AddNew();
      GrBuildVertex(r, {v.x, v.y, v.z}, {0, 0, 1}, 0, 0);
    }
    HGrGeoset geoset = GrGeosetCreate(vertices.Count(), 0x105, vertices.Data(), part->indices.Count(),
                                      part->indices.Data(), 0);
    // A part whose geoset fails is left out. Geosets and materials are added together, so both
    // arrays keep the same length and order for GrModelCreate.
    if (!geoset) continue;
    geosets.Add(geoset);
    materials.Add(material);
  }
  // With nothing to show the model stays null, and the next toggle tries to build again.
  if (geosets.Count()) {
    set->debugModel = GrModelCreate(geosets.Count(), geosets.Data(), materials.Data(), nullptr, nullptr);
  }
  // These handles are closed only after the model has been created from them.
  for (HandleRec* g : geosets) HandleClose(g);
  HandleClose(material);
}

void PathToggleDebugModel(PathMapSet* set, uint32_t colour, PathAltitudeProc altitude, void* user) {
  PathBuildDebugModel(set, set->debugModel == nullptr, colour, altitude, user);
}

void PathDrawDebug(const PathMapSet* set, Array<HGrModel>* drawList) {
  if (set->debugModel) drawList->Add(set->debugModel);
}
