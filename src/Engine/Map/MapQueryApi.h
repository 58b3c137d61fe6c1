#pragma once
// Questions about the current map that combine its objects: altitudes,
// segment and sight tests, surface codes, walking distances and walks. While
// the outside path-finding adapter holds a mesh, altitudes and walks come
// from it; otherwise from the terrain, the props and the path maps. Without
// a map each answers its empty value (false, 0, no way points).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Path/PathApi.h"

#include <cstdint>

// The altitude (smaller z is higher) under (x, y) of the point's plane,
// searched within the footprint `radius` (below 1 acts as 1); a point off the
// map's bounds is logged and clamped inside them. On a prop plane the higher
// of the ground and the prop's surface. The normal, when asked, is the
// ground's, or (0, 0, -1) on a prop plane or an outside mesh.
bool MapQueryAltitude(const PathPosition& point, float* altitude, float radius, Vec3* normal = nullptr);
// MapQueryAltitude's altitude, whatever its answer.
float MapGetAltitude(const PathPosition& point, float radius);
// The nearest of a prop's collision mesh and the terrain on the segment from
// `origin` along `direction` (25000 times its length): the hit point and its
// path plane (0 for the terrain). False, both zero, without a hit.
bool MapIntersectSegment(const Vec3& origin, const Vec3& direction, Vec3* point, uint32_t* plane);
// The terrain's ray test (TrnQueryRay).
bool MapIntersectTerrain(const Vec3& start, const Vec3& direction, float* distance);
// The terrain's line profile (TrnQueryLineProfile); false, the array untouched, without a terrain.
bool MapIntersectTerrainLine(Vec2 start, Vec2 end, Array<Vec3>* points);
// Whether the segment meets a sight volume the flags select or, with flag
// 0x10, the terrain; *fraction gets the nearest contact's share of the
// segment. Equal ends meet nothing.
bool MapIntersectSight(const Vec3& start, const Vec3& end, uint32_t flags, float* fraction, float radius = 0);
// The nearest drawn prop on the segment within *distance (shortened to it);
// at equal distances the first. *index is 0 without a hit.
bool MapPickProp(const Vec3& start, const Vec3& end, float* distance, uint32_t* index);
// The footstep surface code under a position: by the prop model's file flags
// on a prop plane, by the ground texture's flags on the ground.
uint32_t MapGetSurfacePropFlags(const PathPosition& position);
// The surface normal under a position, smoothed over `radius` on the ground.
void MapGetTerrainSurface(const PathPosition& position, float radius, Vec3* normal);
// The walking distance between two positions (the straight one with
// `straight`), at most limit + 1, which also means no route. Symmetric in
// its arguments.
float MapPathDistance(const PathPosition& a, const PathPosition& b, float limit, bool straight);
// The way points of a walk from `start` along `vector` (its horizontal
// length), stopping at walls with `stop`, else sliding along them.
// Capacity 0 and null outputs are fatal.
void MapWalkDirection(const PathPosition& start, Vec2 vector, bool stop, uint32_t capacity, uint32_t* count,
                      PathPosition* points);
// The way points from `start` to `target`: the straight walk when it gets
// there, else a route search up to `limit`.
void MapWalkToPoint(const PathPosition& start, const PathPosition& target, float limit, uint32_t capacity,
                    uint32_t* count, PathPosition* points);
// The fraction of `move` a circle of `radius` from `start` covers before it
// touches an obstacle, looking inside `query` (min x, min y, max x, max y);
// +infinity when none. The obstacle's centre and radius go out.
float MapPathLineWalk(const PathPosition& start, Vec2 move, float radius, const float query[4], Vec2* centre,
                      float* hitRadius);
// Whether the position lies exactly on the path maps and in no obstacle.
bool MapIsPointPathable(const PathPosition& position);
// Whether the position locates on its plane (PathLocatePoint).
bool MapPathLocate(const PathPosition& position);
// The number of planes of the current map's path maps (0: none).
uint32_t MapPathPlaneCount();
