// Zones of the groundcover population: records, coverage rasters, partition links.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/ZnDefApi.h"
#include "Engine/Map/ZnZoneApi.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {
// The partition handles its items as void pointers, so it needs the byte position of the link
// inside a zone.
constexpr uint32_t kLinkOffset = static_cast<uint32_t>(offsetof(IZones::Zone, link));
constexpr float kZnZoneCell = static_cast<float>(ZN_RASTER_CELL);
}  // namespace

// The link offset is set here because ZnPopInit passes none to PartitionInit.
ZnZonePop::ZnZonePop() : collected(HASH_LINK_OFFSET(IZones::CPlacementChunk, link)) {
  partition.linkOffset = kLinkOffset;
}

ZnZonePop::~ZnZonePop() {
  for (IZones::Zone* zone : zones) {
    // Unlinked before the zone's memory goes back to the pool: the link sits inside the zone, so
    // the partition would otherwise keep pointing into freed storage.
    if (partitioned) PartitionRemove(&partition, zone);
    zonePool.Delete(zone);
  }
}

// Without a partition `partitioned` stays false, and ZnPopulateCell and ZnReserveInstanceSlots
// then return at once.
bool ZnPopInit(ZnZonePop* pop, const float bounds[4], bool withPartition) {
  std::memcpy(pop->bounds, bounds, sizeof(pop->bounds));
  if (!withPartition) return true;
  uint32_t columns = 0, rows = 0;
  PartitionCounts(bounds, ZN_PARTITION_FACTOR, &columns, &rows);
  // Checked before PartitionInit; on failure `partitioned` is still false, so the destructor
  // leaves the partition alone.
  if (columns > PARTITION_MAX_CELLS || rows > PARTITION_MAX_CELLS) {
    LogMsg(2, "Zones: the map needs %u x %u partition cells, more than %u an axis", columns, rows,
           PARTITION_MAX_CELLS);
    return false;
  }
  PartitionInit(&pop->partition, bounds, ZN_PARTITION_FACTOR);
  pop->partitioned = true;
  return true;
}

void ZnZoneBounds(uint32_t n, const Vec2* vertices, float out[4]) {
  EDASSERTMSG(n > 0, "ZnZone: a zone without vertices");
  // Both corners start on the first vertex and only grow: (10, 40), (30, 20), (20, 60) give 10,
  // 20, 30, 60.
  out[0] = out[2] = vertices[0].x;
  out[1] = out[3] = vertices[0].y;
  for (uint32_t i = 1; i < n; ++i) {
    out[0] = std::fmin(out[0], vertices[i].x);
    out[1] = std::fmin(out[1], vertices[i].y);
    out[2] = std::fmax(out[2], vertices[i].x);
    out[3] = std::fmax(out[3], vertices[i].y);
  }
}

// The order matters: ZnRasterBuild reads the vertices back from the population and classifies
// cells through the BSP, so both must exist before it runs. `rect` is read only when a stored
// raster offset is given.
IZones::Zone* ZnZoneCreate(ZnZonePop* pop, uint32_t n, const Vec2* vertices, uint32_t seed, float height,
                           uint32_t rasterOffset, const int32_t rect[4]) {
  IZones::Zone* zone = pop->zonePool.New();
  zone->seed = seed;
  zone->height = height;
  zone->vertexCount = n;
  // Taken before the append, while the count is still the index of this zone's first vertex.
  zone->firstVertex = pop->vertices.Count();
  pop->vertices.Append(vertices, n);
  zone->bspRoot = ZnBspBuild(&pop->nodes, n, vertices);
  pop->zones.Add(zone);
  if (rasterOffset == ZN_RASTER_NONE) {
    ZnRasterBuild(pop, zone);
  } else {
    zone->rasterOffset = rasterOffset;
    std::memcpy(zone->raster, rect, sizeof(zone->raster));
  }
  return zone;
}

IZones::Zone* ZnZoneAdd(ZnZonePop* pop, ZnDefs* defs, uint32_t defIndex, uint32_t n, const Vec2* vertices,
                        uint32_t seed, float height, uint32_t rasterOffset, const int32_t rect[4]) {
  // Definition and vertex count are both checked before anything is created, so a refused zone
  // leaves no vertices, nodes or definition count behind.
  ZnDefinition* def = nullptr;
  if (defIndex != 0) {
    def = ZnDefGet(defs, defIndex);
    if (!def) {
      LogMsg(2, "Zones: a zone names definition %u, which does not exist", defIndex);
      return nullptr;
    }
  }
  // Refused with a log line here; the same outline would trip the assertion in ZnBspBuild.
  if (n < 3) {
    LogMsg(2, "Zones: a zone of %u vertices", n);
    return nullptr;
  }
  IZones::Zone* zone = ZnZoneCreate(pop, n, vertices, seed, height, rasterOffset, rect);
  // A null definition is legal: the zone exists and has a raster, but ZnPopulateCell passes over
  // it.
  zone->definition = def;
  if (def) ZnDefAddZone(def);
  return zone;
}

// Needs a partition set up by ZnPopInit; `partitioned` is not tested here.
void ZnZoneInsert(ZnZonePop* pop, IZones::Zone* zone) {
  float rect[4];
  ZnZoneBounds(zone->vertexCount, pop->vertices.Data() + zone->firstVertex, rect);
  PartitionUpdateRect(&pop->partition, zone, rect);
}

void ZnRasterRect(const float mapBounds[4], uint32_t n, const Vec2* vertices, int32_t rect[4]) {
  float b[4];
  ZnZoneBounds(n, vertices, b);
  // Both ends into the map's range: an outline far outside it must not
  // reach cell numbers beyond 32 bits.
  for (int k = 0; k < 4; ++k) b[k] = std::fmin(std::fmax(b[k], mapBounds[k % 2]), mapBounds[2 + k % 2]);
  // Starts round down and ends round up, so partly touched cells are included: x from 200 to 1000
  // gives columns 1 to 6, the end being exclusive.
  int32_t c0 = static_cast<int32_t>(std::floor(b[0] / kZnZoneCell));
  int32_t r0 = static_cast<int32_t>(std::floor(b[1] / kZnZoneCell));
  int32_t c1 = static_cast<int32_t>(std::ceil(b[2] / kZnZoneCell));
  int32_t r1 = static_cast<int32_t>(std::ceil(b[3] / kZnZoneCell));
  // A zone wholly outside the map keeps an empty rectangle rather than a
  // negative one.
  if (c1 < c0) c1 = c0;
  if (r1 < r0) r1 = r0;
  rect[0] = c0;
  rect[1] = r0;
  // Four 2-bit codes share a byte, so a width that is a multiple of 4 lets each row start on a
  // whole byte. Columns 1 to 6 are 5 wide and become 8, ending at 9.
  rect[2] = c0 + (c1 - c0 + 3) / 4 * 4;
  rect[3] = r1;
}

// Columns / 4 bytes a row times the rows, widened to 64 bits before subtracting so that large
// rectangles do not overflow. The rectangle 1, 2, 9, 5 takes 8 / 4 * 3 = 6 bytes.
uint64_t ZnRasterRectBytes(const int32_t rect[4]) {
  return uint64_t(int64_t(rect[2]) - rect[0]) / 4 * uint64_t(int64_t(rect[3]) - rect[1]);
}

void ZnRasterBuild(ZnZonePop* pop, IZones::Zone* zone) {
  ZnRasterRect(pop->bounds, zone->vertexCount, pop->vertices.Data() + zone->firstVertex, zone->raster);
  const int32_t c0 = zone->raster[0], r0 = zone->raster[1], c1 = zone->raster[2], r1 = zone->raster[3];
  const int32_t width = c1 - c0;
  // The raster goes at the end of the shared bytes; its offset is the count before they grow.
  zone->rasterOffset = pop->rasters.Count();
  const uint32_t rowBytes = static_cast<uint32_t>(width) / 4;
  const uint32_t bytes = static_cast<uint32_t>(r1 - r0) * rowBytes;
  pop->rasters.GrowToCount(zone->rasterOffset + bytes);
  // The codes are OR-ed in below, so the new bytes must start at zero.
  pop->rasters.ZeroRange(zone->rasterOffset, bytes);
  for (int32_t r = r0; r < r1; ++r) {
    uint8_t* row = pop->rasters.Data() + zone->rasterOffset + static_cast<uint32_t>(r - r0) * rowBytes;
    for (int32_t c = c0; c < c1; ++c) {
      const uint32_t code = ZnRasterClassify(pop, zone, static_cast<float>(c) * kZnZoneCell, static_cast<float>(r) * kZnZoneCell);
      const uint32_t i = static_cast<uint32_t>(c - c0);
      // The leftmost cell takes the top two bits of its byte: codes 3, 1, 0, 0 pack to 0xD0.
      // ZnRasterCell unpacks in the same order.
      row[i / 4] = static_cast<uint8_t>(row[i / 4] | code << (6 - 2 * (i % 4)));
    }
  }
}

// Clips the four sides of the cell whose lowest corner is (x, y) against the zone, and falls back
// on that corner when no side has a part inside.
uint32_t ZnRasterClassify(const ZnZonePop* pop, const IZones::Zone* zone, float x, float y) {
  const Vec2 edges[4][2] = {{{x, y}, {kZnZoneCell, 0}},
                            {{x, y + kZnZoneCell}, {kZnZoneCell, 0}},
                            {{x, y + kZnZoneCell}, {0, -kZnZoneCell}},
                            {{x + kZnZoneCell, y + kZnZoneCell}, {0, -kZnZoneCell}}};
  bool allEdgesInside = true, someEdgeInside = false;
  for (const auto& e : edges) {
    bool any = false, all = false;
    ZnZoneClipSegment(pop, zone, e[0], e[1], &any, &all);
    // A side partly inside and partly outside is crossed by the outline, which settles the cell.
    if (any && !all) return 1;
    allEdgesInside = allEdgesInside && all;
    someEdgeInside = someEdgeInside || any;
  }
  // An outline is a simple polygon without holes, so a cell with its whole border inside is inside
  // throughout.
  if (allEdgesInside) return 3;
  // An edge on the zone's outline counts as outside, so a cell along the
  // outline can have inside edges and outside ones: the outline touches it.
  if (someEdgeInside) return 1;
  return ZnZoneContainsPoint(pop, zone, {x, y}) ? 1 : 0;
}

// Does not check its range: the cell must lie in the zone's rectangle, which ZnZoneCoverage
// ensures by clipping first.
uint32_t ZnRasterCell(const ZnZonePop* pop, const IZones::Zone* zone, int32_t column, int32_t row) {
  const uint32_t rowBytes = static_cast<uint32_t>(zone->raster[2] - zone->raster[0]) / 4;
  const uint32_t i = static_cast<uint32_t>(column - zone->raster[0]);
  const uint8_t byte =
      pop->rasters[zone->rasterOffset + static_cast<uint32_t>(row - zone->raster[1]) * rowBytes + i / 4];
  return (byte >> (6 - 2 * (i % 4))) & 3u;
}

uint32_t ZnZoneCoverage(const ZnZonePop* pop, const IZones::Zone* zone, uint32_t level, int32_t x, int32_t y) {
  // 64-bit cell numbers: a level cell far outside the map must clip, not wrap.
  int64_t c0, r0, c1, r1;
  // A level-0 cell is 96 units wide, half a raster cell, so it takes the code of the raster cell
  // holding it: x = 7 reads column 3.
  if (level == 0) {
    c0 = x / 2;
    r0 = y / 2;
    c1 = c0 + 1;
    r1 = r0 + 1;
  } else {
    // A level-L cell spans 2^(L - 1) raster cells a side: at level 3, x = 5 covers columns 20 to
    // 23.
    const int64_t d = int64_t{1} << (level - 1);
    c0 = x * d;
    r0 = y * d;
    c1 = c0 + d;
    r1 = r0 + d;
  }
  const int64_t k0 = c0 > zone->raster[0] ? c0 : zone->raster[0];
  const int64_t q0 = r0 > zone->raster[1] ? r0 : zone->raster[1];
  const int64_t k1 = c1 < zone->raster[2] ? c1 : zone->raster[2];
  const int64_t q1 = r1 < zone->raster[3] ? r1 : zone->raster[3];
  if (k0 >= k1 || q0 >= q1) return 0;
  bool sawInside = false;
  for (int64_t r = q0; r < q1; ++r)
    for (int64_t c = k0; c < k1; ++c) {
      const uint32_t code = ZnRasterCell(pop, zone, static_cast<int32_t>(c), static_cast<int32_t>(r));
      // One boundary cell decides the answer, so the scan can stop.
      if (code == 1) return 1;
      sawInside = sawInside || code == 3;
    }
  if (!sawInside) return 0;
  // The part cut off has no stored codes, so the level cell cannot count as wholly inside. A 3
  // lets PlaceCell skip its outline test and must not be given lightly.
  const bool clipped = k0 != c0 || q0 != r0 || k1 != c1 || q1 != r1;
  return clipped ? 1 : 3;
}

// Replaces every raster byte, so offsets from earlier builds lose their meaning. Zones created
// with stored offsets index into these bytes; rasters built later are appended behind them.
void ZnRasterLoad(ZnZonePop* pop, uint32_t bytes, const uint8_t* data) {
  pop->rasters.SetCount(0);
  pop->rasters.Append(data, bytes);
}

// The arrays may move here, since zones and nodes refer to them by index and offset, not by
// pointer.
void ZnPopCompact(ZnZonePop* pop) {
  pop->nodes.SetCapacity(pop->nodes.Count(), pop->nodes.Count());
  pop->rasters.SetCapacity(pop->rasters.Count(), pop->rasters.Count());
  pop->vertices.SetCapacity(pop->vertices.Count(), pop->vertices.Count());
}
