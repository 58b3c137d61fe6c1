#pragma once
// Path maps: where agents may walk on the current map. The walkable area is
// a set of planes (0 the ground, 1 and up the walkable surfaces of props),
// each cut into trapezoids with horizontal high and low edges; a small tree
// per plane finds the trapezoid under a point, trapezoids touch across their
// horizontal edges, and links join slanted sides to trapezoids of other
// planes. A set is made from the map's expanded "Path" block (PathImport) or
// empty (PathCreate), and is used by the game thread only.
//
// The block is outside data: every count, index and reference in it is
// checked, and a block that contradicts itself is refused whole.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/IdCacheApi.h"
#include "Base/rtl/PriQApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrModelApi.h"

#include <cstdint>

struct MsProgress;
struct PathTrapezoid;

// A place on the path maps, and the way point record of every walk.
struct PathPosition {
  float x = 0, y = 0;
  int32_t plane = 0;                    // 0 the ground, 1 and up a prop plane
  PathTrapezoid* trapezoid = nullptr;   // null while not located
};

struct PathSeedPoint {
  float x, y;
};
static_assert(sizeof(PathSeedPoint) == 8, "stored as two floats");

constexpr uint16_t PATH_NO_LINK = 0xFFFF;
constexpr uint8_t PATH_LINK_CLOSED = 4;  // closed to the route search; walks still cross
constexpr float PATH_BUFFER_DISTANCE = 50.0f;
constexpr uint32_t PATH_LOCATE_LOOP_LIMIT = 50000;

struct PathTrapezoid {
  uint32_t id;                // over all planes; index of the node table and the marks
  PathTrapezoid* high[2];     // sharing the high edge, left one first
  PathTrapezoid* low[2];      // sharing the low edge
  uint16_t leftLink, rightLink;  // into the plane's links, PATH_NO_LINK none
  float highLeftX, highRightX, highY;
  float lowLeftX, lowRightX, lowY;
};

// Locate-tree nodes; ids run from 1 over all planes in import order.
enum : uint32_t { PATH_NODE_LINE = 0, PATH_NODE_POINT = 1, PATH_NODE_LEAF = 2 };
struct PathTreeNode {
  uint32_t kind;
  uint32_t id;
};
// s = (p.y - y) * dx - (p.x - x) * dy says on which side of the line p lies.
struct PathLineNode : PathTreeNode {
  float x, y, dx, dy;  // upper end and the vector to the lower end
  PathTreeNode* negative;
  PathTreeNode* positive;
};
struct PathPointNode : PathTreeNode {
  float x, y;
  PathTreeNode* above;
  PathTreeNode* below;
};
struct PathLeafNode : PathTreeNode {
  PathTrapezoid* trapezoid;
};

struct PathLink {
  uint16_t ownPlane;
  uint16_t otherPlane;
  uint8_t flags;
  PathLink* twin;         // the other plane's link of the same side; null until paired
  uint32_t count;         // the own plane's trapezoids along this side
  PathTrapezoid** first;  // into the plane's link lists
};

struct PathPlane {
  int32_t prop;       // -1 for plane 0, else the owning prop
  int32_t subPlane;   // -1 for plane 0, else the rank among the prop's planes
  void* block;        // holds every array below but the vertices
  uint32_t seedCount, trapezoidCount, leafCount, lineCount, pointCount, listCount, linkCount;
  PathSeedPoint* seeds;
  PathTrapezoid* trapezoids;
  PathLeafNode* leaves;
  PathLineNode* lines;
  PathPointNode* points;
  PathTrapezoid** lists;
  PathLink* links;
  PathTreeNode* root;
  Array<PathSeedPoint> vertices;  // only while the plane is read
};
template <>
struct ArrayRelocatable<PathPlane> : std::true_type {};

struct PathObstacleCircle {
  float x, y, radius;
};
struct PathObstacleCell {
  uint32_t count;
  PathObstacleCircle* first;
};
// Circles filed in cells of 1024 x 1024 units from the map's minimum x and,
// row 0 at the top, downward from its maximum y.
struct PathObstacleGrid {
  uint32_t columns = 0, rows = 0;
  Array<PathObstacleCell> cells;
  Array<PathObstacleCircle> circles;
};
constexpr float PATH_OBSTACLE_CELL = 1024.0f;

struct PathPropPlaneEntry {
  uint32_t key;  // prop << 16 | sub-plane
  HashLink link;
  uint32_t plane;
};
// The entries are reserved before they are linked and never moved while linked.
template <>
struct ArrayRelocatable<PathPropPlaneEntry> : std::true_type {};

class PathMapData : public CHandleObject {
 public:
  PathMapData();
  ~PathMapData() override;

  uint32_t guid[4] = {};
  Array<PathPlane> planes;
  PathObstacleGrid obstacles;
  Hash<PathPropPlaneEntry> propPlanes;
  Array<PathPropPlaneEntry> propEntries;  // reserved before they are linked, never moved
  Array<PathSeedPoint> seeds;
  uint32_t trapezoidCount = 0;
  uint8_t outOfSync = 0;
};

namespace IPath {
// A pooled node of the route search.
struct PathNode {
  uint32_t closed;  // 0 open, 1 closed
  float cost;
  PriQLink queueLink;
  float key;  // negated estimate: the greatest key is served first
  PathPosition entry;
  PathNode* parent;
};
inline bool PathNodeBefore(const PathNode& a, const PathNode& b) { return a.key > b.key; }
}  // namespace IPath

struct PathCrossing {
  float x, y, dx, dy;  // upper end of the shared side and the vector to its lower end
  int32_t plane;
  PathTrapezoid* trapezoid;
};

struct PathMapSet {
  PathMapSet();
  ~PathMapSet();
  PathMapSet(const PathMapSet&) = delete;
  PathMapSet& operator=(const PathMapSet&) = delete;

  PathMapData* data = nullptr;
  Array<uint32_t> planeStates;  // bit 0: blocked
  Array<IPath::PathNode*> nodeTable;
  IdCache visited;
  PriQ<IPath::PathNode, IPath::PathNodeBefore> open;
  TBlockPool<IPath::PathNode> nodePool{"IPath::PathNode"};
  Array<IPath::PathNode*> liveNodes{64};
  uint32_t counter = 0;  // stays 0
  Array<PathCrossing> crossings{10};
  Array<PathTreeNode*> locateStack{64};
  Array<uint8_t> marks;
  HGrModel debugModel = nullptr;
};

// ---- Sets ---------------------------------------------------------------------------

// A set without planes holding the seed points (count > 0 with null points is
// fatal). Every locate on it fails.
PathMapSet* PathCreate(const uint32_t guid[4], uint32_t seedCount, const PathSeedPoint* seeds);
// Reads an expanded block; null, with everything freed, when it is malformed.
// The progress record (may be null) is advanced in seven steps.
PathMapSet* PathImport(const uint32_t guid[4], uint32_t byteCount, const void* block, MsProgress* progress);
void PathDestroy(PathMapSet* set);
// Sizes the per-plane and per-trapezoid arrays after an import.
void PathMapSetPrepare(PathMapSet* set);

inline uint32_t PathPlaneCount(const PathMapSet* set) { return set->data->planes.Count(); }
// The plane of a prop's sub-plane; 0 (the ground) when there is none.
uint32_t PathFindPropMap(const PathMapSet* set, int32_t prop, int32_t subPlane);
// The prop and sub-plane of a plane. A plane the set does not have logs two
// lines and answers false with both outputs -1.
bool PathGetProp(const PathMapSet* set, uint32_t plane, int32_t* prop, int32_t* subPlane);
// False when the locally built path maps differ from those the map was made with.
bool PathIsUpToDate(const PathMapSet* set);
void PathMapSetBlocked(PathMapSet* set, uint32_t plane);
void PathMapClearBlocked(PathMapSet* set, uint32_t plane);
inline bool PathMapIsBlocked(const PathMapSet* set, uint32_t plane) { return set->planeStates[plane] & 1; }

// ---- Location -----------------------------------------------------------------------

// The trapezoid of the position's plane that holds the point, or null.
PathTrapezoid* FindTrapezoid(PathMapSet* set, const PathPosition& position);
// The holding trapezoid, else the nearest within PATH_BUFFER_DISTANCE, or null.
PathTrapezoid* FindBufferTrapezoid(PathMapSet* set, const PathPosition& position);
// FindTrapezoid, then FindBufferTrapezoid with *approximate set.
PathTrapezoid* PathLocateTrapezoid(PathMapSet* set, const PathPosition& position, bool* approximate);
// Locates and writes the position on its trapezoid: the point itself when it
// lies inside, moved onto the nearest outline when found by the buffer.
PathTrapezoid* PathLocate(PathMapSet* set, const PathPosition& position, PathPosition* out);
bool PathLocatePoint(PathMapSet* set, const PathPosition& position);
// Strictly between the edges' y, on the inner side of (or on) both sides.
bool PathTrapezoidContains(float x, float y, const PathTrapezoid* t);
float PathTrapezoidDistSq(float x, float y, const PathTrapezoid* t);
PathSeedPoint PathClampToTrapezoid(float x, float y, const PathTrapezoid* t);
// Located exactly (not moved) and inside no obstacle circle. The map
// rectangle is minimum x, minimum y, maximum x, maximum y.
bool PathPointOnMap(PathMapSet* set, const float mapRect[4], const PathPosition& position);

// ---- Walks ----------------------------------------------------------------------------

// The straight walk from `start` along the unit direction (dx, dy) for
// `length` units: with `stopAtWall` it ends at the first wall, else it slides
// along walls. Writes at most `capacity` way points and their number to
// *count; false, with *count 0, when the walk fails. A start that does not
// locate gives count 0 and true.
bool PathFindRoute(PathMapSet* set, const PathPosition& start, float dx, float dy, float length, bool stopAtWall,
                   uint32_t capacity, uint32_t* count, PathPosition* points);

// ---- Route search ---------------------------------------------------------------------

// The cross product a.x b.y - a.y b.x, with 0 for a zero vector and for
// products within 0.01 of 0 (below 1 in size, the product of the unit
// vectors is tested instead).
float PathCross(const Vec2& a, const Vec2& b);
// The walking route from start to target: an A* search over trapezoids
// through portal points, no longer than `limit`, then pulled taut. Writes at
// most `capacity` way points (the start not among them; the last the target,
// moved onto the map when it lay off it) and their number. When the target
// cannot be reached within the limit the route ends on the target when the
// nearest trapezoid reached holds it, else it is the straight walk toward the
// target stopping at the first wall. A start off the map gives 0 points.
// Capacity 0 and null outputs are fatal. Uses the set's search scratch and
// leaves it empty.
void PathFindRouteLimited(PathMapSet* set, const PathPosition& start, const PathPosition& target, float limit,
                          uint32_t capacity, uint32_t* count, PathPosition* points);
// Test seam: the bound on pulling iterations (0: the default, 3,000).
void PathFindSetPullBoundForTest(uint32_t bound);

// ---- Obstacles ------------------------------------------------------------------------

// The stored grid: 16-bit columns, rows and circle count, the cells (8-bit
// count, 16-bit first circle) and the circles. False when short or when a
// cell names circles the grid does not have.
bool PathObstacleRead(PathObstacleGrid* grid, const uint8_t* cursor, const uint8_t* end);
// Strictly inside a circle filed in the point's cell.
bool PathObstacleContains(const PathObstacleGrid* grid, const float mapRect[4], float x, float y);

// A solid placement: its position and its collision radius times its scale.
struct PathObstaclePlacement {
  float x, y, radius;
};
// Files every placement with a radius in the cells its square grown by 100
// units meets (a negative radius is fatal). Circles the stored form cannot
// hold (255 a cell, 65,535 entries) are dropped whole, in placement order,
// with one level-2 line. False, with an empty grid, for a rectangle of more
// than 65,535 cells a side.
bool PathObstacleBuild(const float mapRect[4], uint32_t count, const PathObstaclePlacement* placements,
                       PathObstacleGrid* grid);
// Appends the stored form PathObstacleRead reads.
void PathObstacleWrite(const PathObstacleGrid* grid, Array<uint8_t>* out);
// How far, as a fraction of d, a circle of `radius` moving from p by d gets
// before it touches an obstacle: 0 when it starts overlapping one it moves
// toward, +infinity when it touches none. Walks the cells along the ray within
// the query rectangle until one it enters after the first touch (exact for
// moving radii up to the 100-unit filing margin).
float PathObstacleSweep(const PathObstacleGrid* grid, const float mapRect[4], Vec2 p, Vec2 d, float radius,
                        const float query[4], Vec2* hitCentre, float* hitRadius);
// The sweep on the set's obstacles; the trapezoids are not looked at.
float PathLineWalk(PathMapSet* set, const float mapRect[4], Vec2 p, Vec2 d, float radius, const float query[4],
                   Vec2* hitCentre, float* hitRadius);

// ---- Developer views -------------------------------------------------------------------

// One byte per 96 x 96 units of the map rectangle, top row first: 0 where
// plane 0 may be walked, 1 elsewhere. Plane 0 must exist.
void PathRenderToImage(const PathMapSet* set, const float mapRect[4], uint32_t size[2], Array<uint8_t>* bytes);
// The walls of one trapezoid as point pairs (x0, y0, x1, y1).
void PathDebugOutline(const PathTrapezoid* t, Array<PathSeedPoint>* pairs);
// The ground's altitude under a point for the debug model; null: 0 everywhere.
using PathAltitudeProc = float (*)(void* user, float x, float y);
// The walls of plane 0 as vertical quads from 100 below to 100 above the
// ground, in index lists of at most 60,000 indices over at most 40,000 vertices
// each; the obstacle circles as 16-sided columns.
struct PathDebugMesh {
  struct Vertex {
    float x, y, z;
  };
  struct Part {
    Array<Vertex> vertices;
    Array<uint16_t> indices;
  };
  Array<Part*> parts;
  ~PathDebugMesh();
};
void PathBuildDebugMesh(const PathMapSet* set, PathAltitudeProc altitude, void* user, PathDebugMesh* mesh);
// With `build` clear closes the model; else colours it (0xAARRGGBB), building
// it first when there is none.
void PathBuildDebugModel(PathMapSet* set, bool build, uint32_t colour, PathAltitudeProc altitude = nullptr,
                         void* user = nullptr);
void PathToggleDebugModel(PathMapSet* set, uint32_t colour, PathAltitudeProc altitude = nullptr,
                          void* user = nullptr);
void PathDrawDebug(const PathMapSet* set, Array<HGrModel>* drawList);

