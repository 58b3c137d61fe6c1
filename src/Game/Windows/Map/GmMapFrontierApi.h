#pragma once
// The soft frontier lines of a continent: every location is a point source
// of an influence that falls off with distance; for each group the line is
// where its own (saturated) influence equals the others', traced over a
// grid (marching squares) into chains, and each chain becomes a textured
// strip 32 units wide on the group's own side, as transparent as the other
// groups are weak there. Groups rebuild lazily, when their model is asked
// for after a change. Coordinates are render space: map pixel (x, y) is the
// point (x, -y).
#include "Base/rtl/HashApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <cstdint>
#include <vector>

struct HandleRec;

struct GmMapFrontierSource {
  uint32_t id = 0;     // the location's map id
  uint32_t group = 0;
  Vec2 point{};
  HashLink link{};
};

struct GmMapFrontierGroup {
  uint32_t id = 0;
  HashLink link{};
  HandleRec* material = nullptr;  // none until set (then a solid one at the first build)
  float texScale = 1.0f;
  HandleRec* model = nullptr;     // none until built
  uint32_t dirty = 1;
};

struct GmMapFrontier {
  GmMapFrontier();
  ~GmMapFrontier();
  GmMapFrontier(const GmMapFrontier&) = delete;
  GmMapFrontier& operator=(const GmMapFrontier&) = delete;

  Hash<GmMapFrontierSource> sources;
  Hash<GmMapFrontierGroup> groups;
  float k = 1, r0 = 0, r1 = 1000, c = 0;
  float r1sq = 0, s = 0, sr1 = 0, f0 = 0;  // derived: r1², f0 / (r1 - r0), s·r1, 1 / (k r0 + 1)
  float cell = 100;
  float alphaLow = 0, alphaHigh = 0;
  // The literal field (every source for every point) instead of the blocked
  // one: the reference the tests and the benchmark compare with.
  uint32_t literalField = 0;
};

// One crossing of the contour with a grid edge; chains link through these.
struct GmMapFrontierNode {
  GmMapFrontierNode* prev = nullptr;
  GmMapFrontierNode* next = nullptr;
  Vec2 point{};
  Vec2 gradient{};
  float others = 0;
  uint32_t serial = 0;  // creation order: a loop's canonical node is its first made
};

// The strip's vertex (format 265: position, colour, one texture set).
struct GmMapFrontierVertex {
  float x, y, z;
  uint32_t argb;
  float u, v;
};
static_assert(sizeof(GmMapFrontierVertex) == 24, "format 265 is 24 bytes");
constexpr uint32_t GM_MAP_FRONTIER_FORMAT = 265;

// The field of group `group` at `p`: the value, its gradient and the others'
// raw sum.
struct GmMapFrontierSample {
  float value = 0;
  Vec2 gradient{};
  float others = 0;
};

void GmMapFrontierInit(GmMapFrontier* f);
void GmMapFrontierDestroy(GmMapFrontier* f);
void GmMapFrontierSetParams(GmMapFrontier* f, float width, float r0, float r1, float c);
void GmMapFrontierSetCellSize(GmMapFrontier* f, float cell);
void GmMapFrontierSetAlphaRange(GmMapFrontier* f, float low, float high);
void GmMapFrontierSetSource(GmMapFrontier* f, uint32_t id, uint32_t group, Vec2 point);
void GmMapFrontierRemoveSource(GmMapFrontier* f, uint32_t id);
// The group takes its own reference to `material`; its texture scale is 1 / scale.
void GmMapFrontierSetGroupMaterial(GmMapFrontier* f, uint32_t group, HandleRec* material, float scale);
// A new reference to the group's model (rebuilt first when dirty), or null.
HandleRec* GmMapFrontierGroupModel(GmMapFrontier* f, uint32_t group);
GmMapFrontierGroup* GmMapFrontierFindGroup(GmMapFrontier* f, uint32_t group);

GmMapFrontierSample GmMapFrontierField(const GmMapFrontier* f, uint32_t group, Vec2 p);

// The bounding box of the sources grown by r1, and the grid over it.
struct GmMapFrontierGrid {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  uint32_t cols = 0, rows = 0;
};
GmMapFrontierGrid GmMapFrontierBounds(const GmMapFrontier* f);

// The traced chains of one group: every node made, and one canonical node
// per chain (first of an open chain, first made of a loop), in making order.
struct GmMapFrontierChains {
  std::vector<GmMapFrontierNode*> nodes;  // owned
  std::vector<GmMapFrontierNode*> chains;
  GmMapFrontierChains() = default;
  GmMapFrontierChains(const GmMapFrontierChains&) = delete;
  GmMapFrontierChains& operator=(const GmMapFrontierChains&) = delete;
  ~GmMapFrontierChains();
};
void GmMapFrontierTrace(const GmMapFrontier* f, uint32_t group, GmMapFrontierChains* out);
// The strip of the chains: vertices and triangles (empty when nothing shows).
void GmMapFrontierBuildStrip(const GmMapFrontier* f, const GmMapFrontierChains& chains, float texScale,
                             std::vector<GmMapFrontierVertex>* vertices, std::vector<uint16_t>* indices);

// ---- The continent's set: groups 0 and 1 drawn on row 2, fed with one
// source per location of the region, grouped by level status.
struct GmMapFrontierSet {
  GmMapFrontier* frontier = nullptr;
  uint32_t region = 0;
};
void GmMapFrontierSetInit(GmMapFrontierSet* set, uint32_t region);
void GmMapFrontierSetDestroy(GmMapFrontierSet* set);
void GmMapFrontierSetUpdate(GmMapFrontierSet* set);
// Appends the drawn groups' models (new references, the caller's) to the
// empty array.
void GmMapFrontierSetCollectModels(GmMapFrontierSet* set, std::vector<HandleRec*>* models);
// The groups' textured material, or a plain one where the device refuses it.
HandleRec* GmMapFrontierMaterial(HandleRec* texture);
