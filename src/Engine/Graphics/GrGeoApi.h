#pragma once
// Geometry of the renderer: vertex format codes and the conversion of vertex
// arrays between them, geosets (static triangle meshes with palette groups and
// ray tests) and dynasets (geometry rewritten by its owner). Interactive
// context only. Every geometry handle carries the access key 'grgm'.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <cstdint>

// ---- Vertex formats ------------------------------------------------------------------
// A format code is a set of components laid out in mask order without gaps.
enum : uint32_t {
  GR_FVF_POSITION = 0x1,       // 3 floats
  GR_FVF_PALETTE = 0x2,        // 32-bit matrix index; its low byte picks the matrix
  GR_FVF_NORMAL = 0x4,         // 3 floats
  GR_FVF_COLOR = 0x8,          // ARGB word
  GR_FVF_TANGENT = 0x10,       // 3 floats
  GR_FVF_BINORMAL = 0x20,      // 3 floats
  GR_FVF_PACKED_FRAME = 0x40,  // packed normal, tangent, binormal words
  GR_FVF_IGNORED = 0x80,       // carries nothing
  GR_FVF_TEX0 = 0x100,         // texture set k is 0x100 << k, two floats each
  GR_FVF_TEX_MASK = 0xFF00,
};

uint32_t GrFvfVertexSize(uint32_t format);
// The highest texture set present plus one (sets are used as a run from 0).
uint32_t GrFvfTexSetCount(uint32_t format);
// Position, sets 0 .. textureSets-1, the normal when asked, the palette index
// when more than one transform blends.
void GrFvfMakeFormat(int withNormal, uint32_t textureSets, uint32_t transformCount, uint32_t* format,
                     uint32_t* size);
// A unit vector as the word 0x00XXYYZZ (components -1..1 map to 0..255).
uint32_t GrFvfPackVector(const Vec3& v);

// Writes `count` vertices from `source` into `destination` from vertex
// `destinationFirst` on, converting the format. With `transform` (or when a
// source palette index has no place in the destination) positions and
// directions are moved by transforms[palette index & 0xFF] (entry 0 without
// an index). Texture sets are never transformed here.
void ConvertFvf(void* destination, uint32_t destinationFirst, uint32_t destinationFormat, const void* source,
                uint32_t sourceFormat, uint32_t count, const GrMatrix* transforms, int transform);
// An affine 2D transform of texture set `set` of vertices first .. first+count-1,
// in place, through rows 0 and 1 of the matrix; its flags choose the loop.
void GrFvfTransformTexCoords(void* vertices, uint32_t first, uint32_t format, uint32_t set, uint32_t count,
                             const GrMatrix& matrix);

// ---- Geosets -------------------------------------------------------------------------
using HGrGeoset = HandleRec*;   // access key 'grgm'
using HGrDynaset = HandleRec*;  // access key 'grgm'

// Ownership bits: the geoset takes the caller's MemAlloc block instead of a copy.
enum : uint32_t { GR_GEOSET_ADOPT_INDICES = 0x1, GR_GEOSET_ADOPT_VERTICES = 0x2 };

// Vertex and index data may come from files: a palette index at or beyond the
// palette count becomes 0, a triangle with an index beyond the vertices
// becomes 0, 0, 0, a position that is not finite or beyond 1e9 becomes 0;
// each repair is logged with the geoset's id.
HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                         uint16_t* indices, uint32_t ownership);
// paletteCount 0 counts as 1; transformCounts (non-zero each) and transformList may be null.
HGrGeoset GrGeosetCreateEx(uint32_t vertexCount, uint32_t format, void* vertices, uint32_t indexCount,
                           uint16_t* indices, uint32_t paletteCount, const uint32_t* transformCounts,
                           uint32_t transformListLength, const uint32_t* transformList, uint32_t ownership);
// A copy of the source's vertices and palette data with its own index list.
HGrGeoset GrGeosetCreateDerived(HGrGeoset source, uint32_t indexCount, uint16_t* indices, uint32_t ownership);
// Swaps in a new index list over the leading `verticesInUse` vertices.
void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices, uint32_t verticesInUse,
                        uint32_t ownership);
// Rewrites the vertices of a geoset without palette groups with as many
// new ones, repaired as at creation; its indices and groups stay.
void GrGeosetSetVertices(HGrGeoset geoset, uint32_t vertexCount, const void* vertices);
// The terrain's name for the same swap.
inline void GrGeosetUpdateVertices(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices, uint32_t verticesInUse,
                                   uint32_t ownership) {
  GrGeosetSetIndices(geoset, indexCount, indices, verticesInUse, ownership);
}

uint32_t GrGeosetGetFormat(HGrGeoset geoset);
uint32_t GrGeosetGetVertexCount(HGrGeoset geoset);
uint32_t GrGeosetGetIndexCount(HGrGeoset geoset);
uint32_t GrGeosetGetGroupsInUse(HGrGeoset geoset);
uint32_t GrGeosetGetVerticesInUse(HGrGeoset geoset);
uint32_t GrGeosetGetTransformLimit(HGrGeoset geoset);
// The vertex count of each palette group; returns the palette count.
uint32_t GrGeosetGetGroupVertexCounts(HGrGeoset geoset, const uint32_t** counts);
void GrGeosetGetTransformMap(HGrGeoset geoset, const uint32_t** counts, const uint32_t** list);
// One bound per palette group (room for the palette count); returns that count.
uint32_t GrGeosetGroupBounds(HGrGeoset geoset, GrBound* out);

// Appends all vertices (converted, transformed when `transforms` is given, set 0
// through `textureMatrix` when the destination has texture sets) and indices
// (offset by vertexBase) to merged arrays, then advances both bases.
void GrGeosetAppendTo(HGrGeoset geoset, void* destination, uint32_t destinationFormat, uint16_t* destinationIndices,
                      uint32_t* vertexBase, uint32_t* indexBase, const GrMatrix* transforms,
                      const GrMatrix* textureMatrix);
// Writes (u, v) into texture set `set` of the geoset's vertex count of
// destination vertices when the geoset itself lacks that set.
void GrGeosetFillTexSet(HGrGeoset geoset, void* destination, uint32_t destinationFormat, uint32_t stride,
                        const float pair[2], uint32_t set);
void GrGeosetZeroTexSet(HGrGeoset geoset, void* destination, uint32_t destinationFormat, uint32_t stride,
                        uint32_t set);

// Ray tests in the frame of the line origin + t direction, z measured in
// lengths of direction; vertices go through the top of the object stack.
// A: nearest hit of a cylinder of `radius` (0: a thin ray); C: of a cone of
// `slope`. Both lower *best and return 1 when they hit nearer than it.
int GrGeosetIntersectRayA(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float radius, float* best);
int GrGeosetIntersectRayC(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float slope, float* best);
// B: appends the three untransformed vertex positions of every hit triangle.
void GrGeosetIntersectRayB(HGrGeoset geoset, const Vec3& origin, const Vec3& direction, float radius,
                           Array<Vec3>* points);

// ---- Dynasets ------------------------------------------------------------------------
// The vertices follow model transform `transformIndex` (0 for every caller so far).
HGrDynaset GrDynasetCreate(uint32_t format, uint32_t transformIndex);
// Locks hold the storage exactly at n elements (the capacity never shrinks).
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t n);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t n);
// Corners below -1e6 (or not numbers) or above 1e6 leave the bounds empty.
int GrDynasetUnlockVertices(HGrDynaset dynaset, const Vec3& minimum, const Vec3& maximum);
// n = 0 drops the indices: the vertices are then a plain triangle list.
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t n, const uint16_t* indices);
