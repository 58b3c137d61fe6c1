#pragma once
// What the sight data's files share.
#include "Engine/Props/StApi.h"

#include <cstring>
#include <vector>

constexpr uint32_t ST_NODE_SIZE = 16;  // a node without its object indices
// The deepest tree an import takes; the queries descend it recursively.
constexpr uint32_t ST_MAX_DEPTH = 64;
// The deepest a build splits: many objects in one spot stay listed there.
constexpr uint32_t ST_BUILD_DEPTH = 24;

// A 32-bit word or float at a byte offset the import checked.
inline uint32_t StWordAt(const uint8_t* bytes, uint32_t offset) {
  uint32_t w;
  std::memcpy(&w, bytes + offset, 4);
  return w;
}
inline float StFloatAt(const uint8_t* bytes, uint32_t offset) {
  float f;
  std::memcpy(&f, bytes + offset, 4);
  return f;
}

// The 3 x 3 determinant of a placement's rows.
inline float StDeterminant(const float r[3][4]) {
  return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
         r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}
// The affine inverse of rows whose determinant is `det` (not 0).
void StInvertRows(const float r[3][4], float det, float out[3][4]);

// Tests the segment against the object's enabled volumes of the categories
// in `flags` (0 selects none), lowering *best to a nearer contact.
void StTestObject(const StSightSet* set, uint32_t index, const Vec3& start, const Vec3& end, uint32_t flags,
                  float radius, float* best);

// A plane of a sight volume: a point is inside when a x + b y + c z + d <= 0.
struct StPlane {
  float a, b, c, d;
};
// Appends the corners of a convex volume: each point where three planes
// meet inside all the others, duplicates kept. False when it has none (or
// more planes than a build takes).
bool StVolumeCorners(const StPlane* planes, uint32_t count, std::vector<Vec3>* out);
