#pragma once
// Groundcover zones: simple polygons of 3 to 100 vertices with a seed and a
// height. Each zone carries a coverage raster (2 bits per 192-unit cell:
// 0 outside, 1 boundary, 3 wholly inside) and a 2-D BSP tree of its edges,
// both made once at creation. The population record owns the zones, the
// shared vertex, raster and node arrays, and the partition the zones are
// linked into. Game thread only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Services/PartitionApi.h"

#include <cstdint>

struct ZnDefinition;
struct ZnDefEntry;
struct ZnPlacement;
struct TrnTerrain;
struct EnvState;

constexpr uint32_t ZN_RASTER_CELL = 192;      // world units of a raster cell
constexpr uint32_t ZN_RASTER_NONE = 0xFFFFFFFFu;  // no stored raster: build it
constexpr uint32_t ZN_PARTITION_FACTOR = 16;

namespace IZones {
struct Zone {
  uint32_t rasterOffset = 0;     // into the population's raster bytes
  int32_t raster[4] = {};        // first column, first row, end column, end row
  uint32_t bspRoot = 0;          // index of the first node
  ZnDefinition* definition = nullptr;
  PartitionLink link;
  uint32_t seed = 0;
  float height = 0;
  uint32_t vertexCount = 0;
  uint32_t firstVertex = 0;
};

// A level cell whose placements were collected.
struct CPlacementChunk {
  uint32_t level;
  int32_t x, y;
  HashLink link;
};
}  // namespace IZones

// The key of a collected cell.
inline uint32_t ZnChunkKey(uint32_t level, int32_t x, int32_t y) {
  return uint32_t(y) ^ ((uint32_t(x) ^ (level << 8)) << 8);
}

// One zone entry to place in the cell being populated.
struct ZnWorkItem {
  IZones::Zone* zone;
  const ZnDefEntry* entry;
  uint32_t coverage;
};

// Side of p: (p.x - x) * dy - (p.y - y) * dx; positive is the front. A missing
// front child is the zone's inside, a missing back child its outside.
struct ZnBspNode {
  float x, y, dx, dy;
  int32_t front, back;
};

struct ZnZonePop {
  ZnZonePop();
  ~ZnZonePop();
  ZnZonePop(const ZnZonePop&) = delete;
  ZnZonePop& operator=(const ZnZonePop&) = delete;

  float bounds[4] = {};  // the map's, in world units: min x, min y, max x, max y
  bool partitioned = false;
  TBlockPool<IZones::Zone> zonePool{"IZones::Zone"};
  Array<IZones::Zone*> zones{16};
  Array<Vec2> vertices{64};
  Array<uint8_t> rasters{256};
  Array<ZnBspNode> nodes{64};
  Partition partition;
  // Placement.
  TrnTerrain* terrain = nullptr;
  EnvState* environment = nullptr;
  Array<ZnPlacement>* collect = nullptr;
  bool onlySolid = false;
  TBlockPool<IZones::CPlacementChunk> chunkPool{"IZones::CPlacementChunk"};
  Hash<IZones::CPlacementChunk> collected;
  Array<void*> candidates{64};
  Array<ZnWorkItem> work{21};
};

// Sets the bounds and, when asked, the partition of n = 16. False (and a log
// line) when the bounds need more partition cells an axis than it holds.
bool ZnPopInit(ZnZonePop* pop, const float bounds[4], bool withPartition);

// Appends a zone (vertices copied, BSP built). rasterOffset ZN_RASTER_NONE
// builds the raster from the zone's bounds; otherwise the stored offset and
// rectangle are kept as given (their caller checks them against the bytes).
IZones::Zone* ZnZoneCreate(ZnZonePop* pop, uint32_t n, const Vec2* vertices, uint32_t seed, float height,
                           uint32_t rasterOffset, const int32_t rect[4]);
// Links the zone into the partition with its vertices' bounding rectangle.
void ZnZoneInsert(ZnZonePop* pop, IZones::Zone* zone);
// Min x, min y, max x, max y.
void ZnZoneBounds(uint32_t n, const Vec2* vertices, float out[4]);

// The raster rectangle of an outline: its bounds clipped to the map's, in
// whole cells, widened to a multiple of 4 columns; and its byte count.
// Outlines must be finite: the map bounds only clip finite values.
void ZnRasterRect(const float mapBounds[4], uint32_t n, const Vec2* vertices, int32_t rect[4]);
uint64_t ZnRasterRectBytes(const int32_t rect[4]);
void ZnRasterBuild(ZnZonePop* pop, IZones::Zone* zone);
uint32_t ZnRasterClassify(const ZnZonePop* pop, const IZones::Zone* zone, float x, float y);
// 0, 1 or 3 for the level-L cell (x, y).
uint32_t ZnZoneCoverage(const ZnZonePop* pop, const IZones::Zone* zone, uint32_t level, int32_t x, int32_t y);
// The code of one raster cell inside the zone's rectangle.
uint32_t ZnRasterCell(const ZnZonePop* pop, const IZones::Zone* zone, int32_t column, int32_t row);

void ZnRasterLoad(ZnZonePop* pop, uint32_t bytes, const uint8_t* data);
inline const Array<uint8_t>& ZnPopRasterBytes(const ZnZonePop* pop) { return pop->rasters; }
inline const Array<Vec2>& ZnPopVertices(const ZnZonePop* pop) { return pop->vertices; }
void ZnPopCompact(ZnZonePop* pop);

// BSP of the zone's edges; returns the root's index.
uint32_t ZnBspBuild(Array<ZnBspNode>* nodes, uint32_t n, const Vec2* vertices);
void ZnBspInsert(Array<ZnBspNode>* nodes, uint32_t root, Vec2 start, Vec2 vector);
// Splits start + t * vector into the part on the node's front and the rest.
void ZnBspSplit(Vec2 start, Vec2 vector, float t, float startSide, Vec2* front, Vec2* frontVec, Vec2* back,
                Vec2* backVec);
float ZnLineDistanceSq(const ZnBspNode& node, Vec2 p);

bool ZnZoneContainsPoint(const ZnZonePop* pop, const IZones::Zone* zone, Vec2 p);
bool ZnZoneContainsCircle(const ZnZonePop* pop, const IZones::Zone* zone, Vec2 p, float radius);
void ZnZoneClipSegment(const ZnZonePop* pop, const IZones::Zone* zone, Vec2 start, Vec2 vector, bool* anyInside,
                       bool* allInside);

struct ZnDefs;
// A zone naming definition `defIndex` (0 for none): null, with a log line,
// when the index names no definition or the outline has fewer than 3
// vertices; otherwise the definition's zone count is raised.
IZones::Zone* ZnZoneAdd(ZnZonePop* pop, ZnDefs* defs, uint32_t defIndex, uint32_t n, const Vec2* vertices,
                        uint32_t seed, float height, uint32_t rasterOffset, const int32_t rect[4]);
