#pragma once
// Footprints: prints laid on the terrain, cut along its triangles, kept per
// map area in one dynamic vertex set drawn as one model. Areas keep their
// newest prints in a ring of vertices; the least recently seen areas go.
#include "AgentView/AvInternal.h"

#include <cstdint>
#include <list>
#include <vector>

constexpr float AV_FP_AREA = 3072.0f;          // an area's side: 32 terrain cells
constexpr float AV_FP_CELL = 96.0f;            // a terrain cell's side
constexpr uint32_t AV_FP_RING = 512;           // vertices an area keeps
constexpr uint32_t AV_FP_MAX_GROUPS = 256;
constexpr float AV_FP_MIN_STEP = 3.0f;         // units between two prints of any agents
constexpr float AV_FP_HALF_LENGTH = 7.0f;      // times the model scale
constexpr float AV_FP_Z_MARGIN = 7.0f;
constexpr uint32_t AV_FP_LAYER = 2;
constexpr uint32_t AV_FP_SHADED_TEXTURE = 191423;
constexpr uint32_t AV_FP_PLAIN_TEXTURE = 87548;
constexpr uint32_t AV_FP_TEXTURE_FLAGS = 0x10;
constexpr uint32_t AV_FP_SHADED_FORMAT = 309;
constexpr uint32_t AV_FP_PLAIN_FORMAT = 257;
// Device capabilities (option 19) the shaded prints need, and the one that rules them out.
constexpr uint32_t AV_FP_SHADED_NEEDS = 0x8000 | 0x800000;
constexpr uint32_t AV_FP_SHADED_EXCLUDES = 0x200;
// The character's foot links.
constexpr uint32_t AV_FP_FOOT_LINKS[2] = {0x0932A411, 0x5F19F6F2};

struct AvFpShadedVertex {
  float x, y, z;
  float normal[3];
  float tangent[3];
  float binormal[3];
  float u, v;
};
static_assert(sizeof(AvFpShadedVertex) == 56);
struct AvFpPlainVertex {
  float x, y, z;
  float u, v;
};
static_assert(sizeof(AvFpPlainVertex) == 20);

struct AvFpPrint {
  uint32_t vertices;
  uint32_t indices;
};

struct AvFpGroup {
  int32_t column = 0, row = 0;
  HGrDynaset geometry = nullptr;
  HGrModel model = nullptr;
  std::vector<AvFpPrint> queue;  // oldest first (front at queueFirst)
  uint32_t queueFirst = 0;
  uint32_t writePos = 0;         // the ring's write position
  uint32_t vertexCount = 0;      // vertices in use: the ring's size once it wraps
  uint32_t freed = 0;            // vertices freed at the write position, not yet overwritten
  std::vector<uint16_t> indices;
  float zMin = 0, zMax = 0;
  std::list<AvFpGroup*>::iterator seen;
};

// One emitted vertex of a print before it is stored.
struct AvFpBuiltVertex {
  Vec3 p;
  float u, v;
};

// The module's operations (the agent view's start, stop and draw collection).
void AvFootprintInit();
// Ground query point (x, y, plane), foot position, facing, model scale, foot kind 0-3.
void AvFootprintPlace(float x, float y, uint32_t plane, const Vec3& foot, const Vec2& facing, float scale,
                      uint32_t kind);
// Appends the models of the camera's area and its eight neighbours.
void AvFootprintCollect(const Vec3& camera, ModelDrawList* models);
void AvFootprintShutdown();

// The walked-path grid (AvWalkedGrid.cpp): made over the map rectangle at
// the footprints' start and freed at their stop; each frame (AvUpdate) the
// own character's new position may enter it.
void AvWalkedGridMake();
void AvWalkedGridFree();
void AvWalkedGridStep();
// Enters a point by the grid's rule; false when it does not enter.
bool AvWalkedGridEnter(float x, float y);

// Cuts the print quad along the terrain grid and diagonals: its vertices and
// triangle list (indices from 0) in the scratch arrays, copied out to the
// arrays given (may be null).
void AvFootprintBuild(const Vec3& normal, const Vec3& foot, const Vec3& axis, float scale, uint32_t kind,
                      uint32_t row, std::vector<AvFpBuiltVertex>* vertices, std::vector<uint16_t>* indices);

// The intensity multiplier and texture row of a surface code; false for the
// surfaces that take no print.
bool AvFootprintSurface(uint32_t surface, bool shaded, float* multiplier, uint32_t* row);

// Test seams.
bool AvFootprintShaded();
HGrMaterial AvFootprintMaterial();
const AvFpGroup* AvFootprintFindGroup(int32_t column, int32_t row);
uint32_t AvFootprintGroupCount();
// The groups, least recently seen first.
std::vector<const AvFpGroup*> AvFootprintSeenOrder();
// The built-in shaded material's image.
const uint8_t* AvFootprintShadedImage(uint32_t* bytes);
