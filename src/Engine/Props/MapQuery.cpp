// Map queries and walks: the rules of precedence between the outside
// path-finding adapter, the terrain, the props, the sight data and the path
// maps of the current map.
#include "Engine/Map/MapQueryApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Map/TrnQueryApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Path/PeApi.h"
#include "Engine/Props/PrApi.h"
#include "Engine/Props/StApi.h"

#include <algorithm>
#include <cmath>

namespace {

// The starting value of t in MapIntersectSegment. It multiplies the direction, so it is a length
// in map units only for a unit direction.
constexpr float kMqSegmentLength = 25000.0f;
constexpr uint32_t kMqDistancePoints = 20;
// The search may run this far past the caller's limit while the answer is still cut: with a limit
// of 1000 the search gets 1500 and the result is at most 1001.
constexpr float kMqDistanceSearchExtra = 500.0f;
constexpr float kMqTinyDistanceSq = 1.1920929e-7f;
const Vec3 kMqUp = {0, 0, -1};

// Data without a single plane counts as no path data, because MqOnPlanes falls back to plane 0 and
// that plane must exist.
PathMapSet* MqPath(const MapState* map) {
  return map && map->path && PathPlaneCount(map->path) > 0 ? map->path : nullptr;
}

// A plane the path maps do not have (a server position on a map whose path
// data failed) is taken as the ground, so the walks never index past the planes.
PathPosition MqOnPlanes(const PathMapSet* path, const PathPosition& p) {
  PathPosition q = p;
  // The sign is tested before the cast. The trapezoid is dropped with the plane, so no pointer
  // from another plane travels on with plane 0.
  if (q.plane < 0 || uint32_t(q.plane) >= PathPlaneCount(path)) {
    q.plane = 0;
    q.trapezoid = nullptr;
  }
  return q;
}

bool MqHasMesh(const MapState* map) { return map && PeHasMesh(map->pathEngine); }

void MqRect(const MapState* map, float rect[4]) {
  const MapRect& b = map->params.bounds;
  rect[0] = b.x0, rect[1] = b.y0, rect[2] = b.x1, rect[3] = b.y1;
}

float MqHorizontal(float ax, float ay, float bx, float by) { return std::hypot(bx - ax, by - ay); }

// The prop and sub-plane of a position's plane; false on the ground and for a
// plane the path maps do not have (the position then counts as on the ground).
bool MqPropOf(const MapState* map, uint32_t plane, int32_t* prop, int32_t* subPlane) {
  // Callers cast a signed plane to get here, so a negative one arrives as a huge number and has to
  // be turned down by PathGetProp.
  if (plane == 0 || !map->path) return false;
  return PathGetProp(map->path, plane, prop, subPlane) && *prop >= 0;
}

// The order of a pair that makes the distance independent of the argument
// order: larger plane, then larger y, then larger x first.
bool MqFirst(const PathPosition& a, const PathPosition& b) {
  // For (0, 5) and (9, 5) on one plane, the point with x 9 comes first whichever way they are
  // passed.
  if (a.plane != b.plane) return a.plane > b.plane;
  if (a.y != b.y) return a.y > b.y;
  return a.x >= b.x;
}

}  // namespace

// A mesh answers alone. Without one the terrain gives the ground height, and a position on a
// prop's plane then takes the higher of ground and prop surface. A false result can still leave
// the ground height in altitude, when the prop has no surface there.
bool MapQueryAltitude(const PathPosition& point, float* altitude, float radius, Vec3* normal) {
  EDASSERT(altitude);
  *altitude = 0;
  if (normal) *normal = {0, 0, 0};
  MapState* map = MapGetCurrent();
  if (!map) return false;
  // Being off the mesh is final: there is no fall back to terrain or props, and radius and plane
  // play no part.
  if (MqHasMesh(map)) {
    if (normal) *normal = kMqUp;
    if (PeQueryAltitude(map->pathEngine, point.x, point.y, altitude)) return true;
    *altitude = 0;
    return false;
  }
  float x = point.x, y = point.y;
  const MapRect& b = map->params.bounds;
  // Written as a negated inside test because every comparison with NaN is false, which sends NaN
  // into the correction too.
  if (!(x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1)) {
    LogMsg(2, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", x, y,
           uint32_t(point.plane), b.x0, b.y0, b.x1, b.y1);
    // The point is pulled one unit inside the edge, less on a map narrower than that. The std::max
    // keeps the upper bound of the clamp from falling below the lower: for a width of 1.5 the
    // bounds would be 1 and 0.5, and both become 1.
    const float mx = std::min(b.x1 - b.x0, 1.0f), my = std::min(b.y1 - b.y0, 1.0f);
    // NaN coordinates land on the low edge rather than passing through.
    x = std::isnan(x) ? b.x0 + mx : std::clamp(x, b.x0 + mx, std::max(b.x0 + mx, b.x1 - mx));
    y = std::isnan(y) ? b.y0 + my : std::clamp(y, b.y0 + my, std::max(b.y0 + my, b.y1 - my));
  }
  float ground = 0;
  const bool onGround = map->terrain && TrnQueryAltitude(map->terrain, x, y, radius, &ground, normal);
  if (!onGround) ground = 0;
  *altitude = ground;
  int32_t prop = -1, subPlane = -1;
  if (!MqPropOf(map, uint32_t(point.plane), &prop, &subPlane)) return onGround;
  if (normal) *normal = kMqUp;
  // Heights grow downward, so the smaller value is the higher one: ground -100 and surface -250
  // give -250.
  float surface = 0;
  // A prop index beyond the props (path data out of step with the prop data) has no surface.
  if (!map->props || uint32_t(prop) >= PrGetCount(map->props) ||
      !PrQueryAltitude(map->props, uint32_t(prop), uint32_t(subPlane), {x, y, ground}, radius, &surface))
    return false;
  *altitude = std::min(ground, surface);
  return true;
}

// Drops the success flag, so a 0 may be a real height or a failed query.
float MapGetAltitude(const PathPosition& point, float radius) {
  float altitude = 0;
  MapQueryAltitude(point, &altitude, radius);
  return altitude;
}

bool MapIntersectSegment(const Vec3& origin, const Vec3& direction, Vec3* point, uint32_t* plane) {
  EDASSERT(point && plane);
  *point = {0, 0, 0};
  *plane = 0;
  const MapState* map = MapGetCurrent();
  if (!map) return false;
  float t = kMqSegmentLength;
  bool hit = false;
  uint32_t prop = 0, part = 0;
  // The part is counted from one on the prop side, so part 0 is looked up as sub-plane -1. A hit
  // leaves its distance in t for the terrain to beat.
  if (map->props && PrIntersectSegment(map->props, origin, direction, &t, &prop, &part)) {
    hit = true;
    *plane = map->path ? PathFindPropMap(map->path, int32_t(prop), int32_t(part) - 1) : 0;
  }
  float ground = t;
  // A tie goes to the terrain, which also resets the plane to 0. Without a prop hit t is still the
  // full reach, so ground beyond it is no hit.
  if (map->terrain && TrnQueryRay(map->terrain, origin, direction, &ground) && ground <= t) {
    hit = true;
    t = ground;
    *plane = 0;
  }
  if (!hit) return false;
  *point = {origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t};
  return true;
}

bool MapIntersectTerrain(const Vec3& start, const Vec3& direction, float* distance) {
  const MapState* map = MapGetCurrent();
  return map && map->terrain && TrnQueryRay(map->terrain, start, direction, distance);
}

bool MapIntersectTerrainLine(Vec2 start, Vec2 end, Array<Vec3>* points) {
  const MapState* map = MapGetCurrent();
  return map && map->terrain && TrnQueryLineProfile(map->terrain, start, end, points);
}

// The fraction is written only on a hit; on a miss the caller's value stays. A segment of no
// length never hits.
bool MapIntersectSight(const Vec3& start, const Vec3& end, uint32_t flags, float* fraction, float radius) {
  EDASSERT(fraction);
  const MapState* map = MapGetCurrent();
  if (!map || (start.x == end.x && start.y == end.y && start.z == end.z)) return false;
  float f = 1;
  bool hit = map->sight && StIntersectSegment(map->sight, start, end, flags, &f, radius);
  float ground = 0;
  // Terrain takes part only when bit 0x10 is asked for, and replaces a sight hit only when
  // strictly nearer.
  if ((flags & 0x10) && map->terrain && TrnIntersectSegment(map->terrain, start, end, &ground) && (!hit || ground < f)) {
    hit = true;
    f = ground;
  }
  if (hit) *fraction = f;
  return hit;
}

// The caller must set distance before the call, as it is read as well as written. The end point
// gives only the direction, not a limit. Index 0 is also a valid prop, so only the return value
// tells a miss.
bool MapPickProp(const Vec3& start, const Vec3& end, float* distance, uint32_t* index) {
  EDASSERT(distance && index);
  *index = 0;
  const MapState* map = MapGetCurrent();
  if (!map || !map->props) return false;
  const Vec3 direction = Vec3Normalize({end.x - start.x, end.y - start.y, end.z - start.z});
  bool hit = false;
  const uint32_t count = PrGetCount(map->props);
  for (uint32_t i = 0; i < count; ++i) {
    // The bounds test works on a copy, since a box is usually entered before the drawn surface and
    // would otherwise shorten the distance for the exact test.
    float bounds = *distance;
    if (!PrIntersectBounds(map->props, i, start, direction, &bounds)) continue;
    // The distance carries over from prop to prop, so the last index stored is the nearest prop as
    // long as this call accepts nothing farther.
    if (!PrIntersectDrawn(map->props, i, start, direction, distance)) continue;
    *index = i;
    hit = true;
  }
  return hit;
}

uint32_t MapGetSurfacePropFlags(const PathPosition& position) {
  const MapState* map = MapGetCurrent();
  if (!map) return 0;
  int32_t prop = -1, subPlane = -1;
  if (MqPropOf(map, uint32_t(position.plane), &prop, &subPlane)) {
    if (!map->props || uint32_t(prop) >= PrGetCount(map->props)) return 0;
    HModel model = PrGetPropModel(map->props, uint32_t(prop));
    if (!model) return 0;
    const uint32_t flags = ModelGetFileFlags(model);
    // Closed before the flags are judged, so that each return below leaves no handle open.
    HandleClose(model);
    // The order decides when several bits are set: 0x110 answers 28, not 40.
    if (flags & 0x100) return 28;
    if (flags & 0x10) return 40;
    if (flags & 0x80) return 12;
    return 0;
  }
  int32_t vertex[2];
  if (!map->terrain || !TrnGetNearestVertex(map->terrain, position.x, position.y, vertex)) return 0;
  // Keeps bits 2 to 5, the range the prop answers also fall in. Vertex flags 0x2B give 40, while
  // 0x43 leaves nothing and becomes 4.
  const uint32_t code = TrnMapGetVertexFlags(map->terrain, vertex[0], vertex[1]) & 0x3C;
  return code ? code : 4;
}

// The normal stays straight up on a prop's plane and without a map or terrain.
void MapGetTerrainSurface(const PathPosition& position, float radius, Vec3* normal) {
  EDASSERT(normal);
  *normal = kMqUp;
  const MapState* map = MapGetCurrent();
  if (!map) return;
  int32_t prop = -1, subPlane = -1;
  if (MqPropOf(map, uint32_t(position.plane), &prop, &subPlane) || !map->terrain) return;
  TrnQueryNormalSmooth(map->terrain, position.x, position.y, radius, normal);
}

float MapPathDistance(const PathPosition& a, const PathPosition& b, float limit, bool straight) {
  const bool keep = MqFirst(a, b);
  const PathPosition& first = keep ? a : b;
  const PathPosition& second = keep ? b : a;
  // Stands for "farther than the limit": no result exceeds it, and a missing route returns exactly
  // this.
  const float beyond = limit + 1;
  const float d = MqHorizontal(first.x, first.y, second.x, second.y);
  if (straight || (first.plane == second.plane && d <= 1)) return std::min(d, beyond);
  PathMapSet* path = MqPath(MapGetCurrent());
  if (!path) return beyond;
  PathPosition points[kMqDistancePoints];
  uint32_t count = 0;
  PathFindRouteLimited(path, MqOnPlanes(path, first), MqOnPlanes(path, second), limit + kMqDistanceSearchExtra, kMqDistancePoints, &count, points);
  if (count == 0) return beyond;
  float length = 0, x = first.x, y = first.y;
  for (uint32_t i = 0; i < count; ++i) {
    length += MqHorizontal(x, y, points[i].x, points[i].y);
    x = points[i].x, y = points[i].y;
  }
  // Closes the gap from the last way point to the end, adding 0 when the route already ends there.
  // From (0, 0) over (3, 4) to (3, 10) the length is 5 + 6 = 11.
  length += MqHorizontal(x, y, second.x, second.y);
  return std::min(length, beyond);
}

void MapWalkDirection(const PathPosition& start, Vec2 vector, bool stop, uint32_t capacity, uint32_t* count,
                      PathPosition* points) {
  EDASSERTMSG(capacity > 0 && count && points, "MapWalkDirection: no room for way points");
  *count = 0;
  MapState* map = MapGetCurrent();
  if (!map) return;
  if (MqHasMesh(map)) {
    PeWalkDirection(map->pathEngine, {start.x, start.y}, vector, stop, capacity, count, points);
  } else {
    const float length = std::hypot(vector.x, vector.y);
    if (length == 0) {
      points[0] = start;
      *count = 1;
      return;
    }
    PathMapSet* path = MqPath(map);
    // A NaN length passes the zero test above and is caught here, before the division.
    if (!path || !std::isfinite(length)) return;
    PathFindRoute(path, MqOnPlanes(path, start), vector.x / length, vector.y / length, length + 0.5f, stop, capacity, count, points);
  }
  EDASSERTMSG(*count <= capacity, "MapWalkDirection: more way points than room");
}

// Tries in order: already there, the mesh, a straight walk, then a route search. Only the route
// search heeds the limit.
void MapWalkToPoint(const PathPosition& start, const PathPosition& target, float limit, uint32_t capacity,
                    uint32_t* count, PathPosition* points) {
  EDASSERTMSG(capacity > 0 && count && points, "MapWalkToPoint: no room for way points");
  *count = 0;
  MapState* map = MapGetCurrent();
  if (!map) return;
  const float dx = target.x - start.x, dy = target.y - start.y;
  const float dSq = dx * dx + dy * dy;
  // Also keeps d from being 0 in the divisions below.
  if (dSq <= kMqTinyDistanceSq) {
    points[0] = target;
    *count = 1;
    return;
  }
  if (MqHasMesh(map)) {
    PeWalkToPoint(map->pathEngine, {start.x, start.y}, {target.x, target.y}, capacity, count, points);
    return;
  }
  PathMapSet* path = MqPath(map);
  if (!path || !std::isfinite(dSq)) return;
  const float d = std::sqrt(dSq);
  const PathPosition from = MqOnPlanes(path, start), to = MqOnPlanes(path, target);
  // Counted apart from the caller's count, which must stay 0 if the straight walk is rejected.
  uint32_t n = 0;
  // The extra half unit lets the walk pass the target slightly, so rounding does not fail the
  // distance test below.
  PathFindRoute(path, from, dx / d, dy / d, d + 0.5f, true, capacity, &n, points);
  if (n > 0) {
    const PathPosition& last = points[n - 1];
    float rect[4];
    MqRect(map, rect);
    if (MqHorizontal(start.x, start.y, last.x, last.y) >= d && last.plane == to.plane &&
        PathPointOnMap(path, rect, to)) {
      // Way points on the target itself before the last add nothing to the walk.
      uint32_t i = n - 1;
      // Replaces the overshoot with the exact target. If the point before it is already the
      // target, the two merge: A, target, overshoot becomes A, target with a count of 2.
      points[i] = to;
      while (i > 0 && points[i - 1].x == to.x && points[i - 1].y == to.y) points[--i] = to;
      *count = i + 1;
      return;
    }
  }
  // Overwrites whatever the rejected straight walk left in points.
  PathFindRouteLimited(path, from, to, limit, capacity, count, points);
}

float MapPathLineWalk(const PathPosition& start, Vec2 move, float radius, const float query[4], Vec2* centre,
                      float* hitRadius) {
  *centre = {0, 0};
  *hitRadius = 0;
  MapState* map = MapGetCurrent();
  // Infinity stands for no path data, with centre and radius already zeroed.
  if (!map || !map->path) return INFINITY;
  float rect[4];
  MqRect(map, rect);
  return PathLineWalk(map->path, rect, {start.x, start.y}, move, radius, query, centre, hitRadius);
}

bool MapIsPointPathable(const PathPosition& position) {
  MapState* map = MapGetCurrent();
  PathMapSet* path = MqPath(map);
  if (!path) return false;
  float rect[4];
  MqRect(map, rect);
  return PathPointOnMap(path, rect, MqOnPlanes(path, position));
}

// Unlike MapIsPointPathable, this passes no map rectangle to the lookup.
bool MapPathLocate(const PathPosition& position) {
  PathMapSet* path = MqPath(MapGetCurrent());
  return path && PathLocatePoint(path, MqOnPlanes(path, position));
}

uint32_t MapPathPlaneCount() {
  const MapState* map = MapGetCurrent();
  return map && map->path ? PathPlaneCount(map->path) : 0;
}
