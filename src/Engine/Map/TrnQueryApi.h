#pragma once
// Read-only questions about the terrain's ground: where a segment first meets
// it, how high it lies under a footprint, grid conversions, the profile of
// the drawn surface under a line, the drawn triangles under a circle or quad,
// and ground normals. Game thread only.
//
// Misuse is a fatal assertion: a null or busy terrain, a null output, a
// negative radius, an alignment that is not a power of two, an inverted
// rectangle. Everything else is an answer: a footprint or segment that misses
// the ground answers false.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <cstdint>

struct TrnTerrain;

constexpr float TRN_RAY_MAX = 40000.0f;
constexpr uint32_t TRN_GEO_MAX_VERTICES = 16383;  // one geoset of 16-bit indices

// ---- Intersection -------------------------------------------------------------------------

// No hit when the segment runs along the normal (meets the plane from
// behind), when both ends lie on one side, or when the fraction is below
// `minT`; the fraction is 0 for a segment in the plane.
bool PlaneIntersectSegment(const Plane& plane, const Vec3& start, const Vec3& end, const Vec3& direction, float minT,
                           float* t);
// Whether the segment's bounding box meets the box on all three axes.
bool SegmentBoxOverlap(const Vec3& start, const Vec3& end, const Vec3& boxMin, const Vec3& boxMax);
// Chunk (cx, cy) as a box: its square and its height range.
void TrnChunkBounds(const TrnTerrain* terrain, uint32_t cx, uint32_t cy, Vec3* boxMin, Vec3* boxMax);
// The plane z = 0 (normal (0, 0, -1)) that bounds the ground from below with TRN_FLAG_FLOOR.
const Plane& TrnFloorPlane();
// The first front-facing ground triangle (or floor) the segment meets, at
// fraction *t (at least minT).
bool TrnQuerySegment(const TrnTerrain* terrain, const Vec3& start, const Vec3& end, float minT, float* t);
// False: *t = 0.
bool TrnIntersectSegment(const TrnTerrain* terrain, const Vec3& start, const Vec3& end, float* t);
// The distance is first limited to TRN_RAY_MAX; a hit gives distance x
// fraction (in units of the direction's length), a miss leaves it.
bool TrnQueryRay(const TrnTerrain* terrain, const Vec3& origin, const Vec3& direction, float* distance);

// ---- Altitude -----------------------------------------------------------------------------

// The smallest z of the full-resolution ground within the footprint (radius
// below 1 acts as 1) and the mean normal of the triangles met. A miss: false,
// altitude 0, normal (0, 0, 0). Either output may be null.
bool TrnQueryAltitude(const TrnTerrain* terrain, float x, float y, float radius, float* altitude, Vec3* normal);
// The same against the meshes as drawn (chunks first finish their pending
// stitching); chunks without a drawn mesh answer at full resolution.
bool TrnQueryAltitudeLod(TrnTerrain* terrain, float x, float y, float radius, float* altitude);

// The pieces, exposed for the line query and for tests.
// The footprint square's cells (i0, j0, i1, j1) and chunks, ends exclusive;
// false when the square misses the terrain.
bool TrnQueryDiscCells(const TrnTerrain* terrain, float x, float y, float radius, uint32_t cells[4],
                       uint32_t chunks[4]);
// Flags: 1 altitude into *altitude (running minimum), 2 unit normal added to
// *normalSum. Vertices relative to the footprint's centre, wound clockwise
// seen from above. True when the triangle meets the disc.
bool TrnQueryAltitudeTriangle(const Vec3 p[3], float radius, uint32_t flags, float* altitude, Vec3* normalSum);
// The point of smallest z of the plane on the circle of the radius about
// the origin; a level plane is a fatal assertion.
Vec3 PlaneLowestOnCircle(const Plane& plane, float radius);

// ---- Grid conversions ---------------------------------------------------------------------

// Kind 0: a chunk (3072, 3072); kind 1: a cell (96, 96).
void TrnGetUnitSize(float size[2], uint32_t kind);
// The vertex rectangle (0, 0, w + 1, h + 1).
void TrnGetCellRect(uint32_t rect[4], const TrnTerrain* terrain);
// The nearest vertex of a point within half a cell of the terrain.
bool TrnGetNearestVertex(const TrnTerrain* terrain, float x, float y, int32_t vertex[2]);
// World rectangle (left, bottom, right, top) snapped to the grid by its
// centre, clipped, as cells (i0, j0, i1, j1) aligned outward to `align` (a
// power of two). Optional: the centre vertex and the size in vertices.
bool TrnQueryRect(const TrnTerrain* terrain, const float rect[4], uint32_t align, uint32_t cells[4],
                  int32_t centre[2], int32_t size[2]);
// Whether the light texture of the chunk under the point is fully opaque there.
bool TrnQueryFullShade(TrnTerrain* terrain, float x, float y);
// A new reference to the light texture of the chunk holding vertex (x, y)
// and, when asked, the chunk's requested texture level; null and level 0
// for a chunk without a record or texture.
HandleRec* TrnTexGetChunkTexture(const TrnTerrain* terrain, uint32_t x, uint32_t y, int32_t* level);

// ---- Lines, drawn geometry and normals ----------------------------------------------------

// Appends the polyline of the drawn surface under the segment (x, y); true
// when the segment reaches the terrain. Afterwards `points` holds at least
// two points (the segment's ends at z 0 when nothing else).
bool TrnQueryLineProfile(TrnTerrain* terrain, Vec2 start, Vec2 end, Array<Vec3>* points);
// The drawn triangles meeting the circle (centre x, y, radius z) or the
// convex quad (corners clockwise) into the caller's position-only geoset;
// *changed is 1 when the geoset was replaced or removed, 0 when it stays
// (the key, which the caller keeps, tells).
void TrnQueryGeoCircle(TrnTerrain* terrain, const Vec3& circle, HandleRec** geoset, uint32_t* key,
                       uint32_t* changed);
void TrnQueryGeoQuad(TrnTerrain* terrain, const Vec2 corners[4], HandleRec** geoset, uint32_t* key,
                     uint32_t* changed);
// Replaces the caller's geoset with `count` gathered positions (none: removed).
void TrnGeoCommit(const Vec3* vertices, uint32_t count, HandleRec** geoset, uint32_t* key, uint32_t* changed);
// 0, 1, ... n - 1 (and n for odd n, padding the last pair), MemAlloc'd;
// *length is the list's length.
uint16_t* TrnGeoIndexList(uint32_t n, uint32_t* length);
// The normal of the full-resolution triangle under the point (clamped into
// the terrain).
void TrnQueryNormal(const TrnTerrain* terrain, float x, float y, Vec3* normal);
// Vertex normals averaged over the radius (below 96: TrnQueryNormal).
void TrnQueryNormalSmooth(const TrnTerrain* terrain, float x, float y, float radius, Vec3* normal);
