#pragma once
// Shores: animated strips of wave texture laid along the water's edge. A
// map's shore data is a list of chains, polylines in the x, y plane with a
// texture, a height, an opacity and a wave frequency. Geometry exists only
// for a window of 10 x 10 chunk-sized cells around the viewer; each built
// cell is one model (one part per chain strip) drawn twice, the model and a
// clone of it, as two wave layers half a wave apart. Every update moves the
// window with the viewer and sets each part's texture offset and colour from
// the wave curve; the strips take one colour from the environment's sun.
//
// The block comes from the map file: a malformed one is refused, a chain
// that cannot form a strip is skipped with a log line. Game thread only.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Map/MapParamsApi.h"
#include "Engine/Services/BitArray2dApi.h"

#include <cstdint>

constexpr uint32_t SHR_MAGIC = 0x53484F52;  // "ROHS"
constexpr uint32_t SHR_VERSION = 3;
constexpr float SHR_CELL = 3072.0f;         // a window cell: one terrain chunk
constexpr int32_t SHR_SLOTS = 11;           // slots a side of the window array
constexpr int32_t SHR_WINDOW = 10;          // cells a side of the window
constexpr uint32_t SHR_VERTEX_FORMAT = 265;  // position, colour, one texture pair
constexpr float SHR_CLONE_OFFSET = -0.65f;  // the second layer's horizontal texture offset
// Material mode bits.
constexpr uint32_t SHR_MATERIAL_TRY = 1;       // the advanced material is still to be tried
constexpr uint32_t SHR_MATERIAL_ADVANCED = 2;  // the device accepted it

struct ShrChainRec {
  Array<Vec2> points{16};
  float minX = 0, minY = 0, maxX = 0, maxY = 0;  // bounding box of the points
  uint32_t closed = 0;                           // the last point joins the first
  float height = 0;                              // the inner edge lies at height - 1
  float alpha = 0;                               // the inner edge's opacity, [0, 1]
  float frequency = 0;                           // waves per unit of time; 0: still
  Array<wchar> texture{16};                      // the texture's name, terminated
  uint32_t texWidth = 0, texHeight = 0;          // in texels; 0 until first read
};

// One window slot: a model with one part per strip and its clone, or none.
struct ShrCell {
  Array<float> periods{4};  // per strip: 1 / frequency, 0 when still
  HGrModel model = nullptr;
  HGrModel clone = nullptr;
};

struct ShrSet {
  Array<ShrChainRec*> chains{64};
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  int32_t cols = 0, rows = 0;  // the map's size in cells
  Vec3 viewer{};               // starts outside the map, so the first update builds the window
  ShrCell slots[SHR_SLOTS * SHR_SLOTS];
  int32_t originX = 0, originY = 0;  // the cell of slot 0
  // The window's cells [x0, x1) x [y0, y1), columns from the west, rows from
  // the south; all zero when empty.
  BitArray2dRect window{0, 0, 0, 0};
  double time = 0;
  uint8_t color[3] = {255, 255, 255};  // red, green, blue
  Vec3 light{};
  uint32_t materialMode = SHR_MATERIAL_TRY;
  Array<ShrChainRec*> scratchChains{64};
  Array<HandleRec*> scratchModels{64};
};

// The strip vertex of format 265.
struct ShrVertex {
  float x, y, z;
  uint32_t color;  // ARGB
  float u, v;
};
static_assert(sizeof(ShrVertex) == 24, "format 265 is 24 bytes a vertex");

// An empty set for a map of `bounds`.
ShrSet* ShrCreate(const MapRect& bounds);
// The block with the shore texture names (a double-zero-terminated list, or
// null). Null when the block is malformed (logged). A size above 0 without
// data is a fatal assertion.
ShrSet* ShrImport(const MapRect& bounds, uint32_t size, const void* data, const wchar* names);
// Null is ignored.
void ShrDestroy(ShrSet* set);

// Moves the window with the viewer and advances the waves by `elapsed`; the
// strips sink with a water level below 0.
void ShrUpdate(ShrSet* set, const Vec3& viewer, float elapsed, float waterLevel);
// The shore colour from the light's direction (its z as given) and two
// colours, blue, green, red, each scaled by its intensity: per channel
// (B + light.z x A) x 255, within [0, 255].
void ShrUpdateCells(ShrSet* set, const Vec3& light, const uint8_t colorA[3], float intensityA,
                    const uint8_t colorB[3], float intensityB);
// Appends the models (each strip model, then its clone) of the window's
// cells that the map's visible-chunk bits show; answers how many.
uint32_t ShrDraw(ShrSet* set, Array<HandleRec*>* list);

// ---- Pieces, for the tests -----------------------------------------------------------

// The strip of `chain` for the cell [x0, x1) x [y0, y1): only segments that
// start in the cell. Null when none does. The chain's texture size must be
// known (ShrChainTextureSize).
HGrGeoset ShrBuildStrip(const ShrChainRec* chain, float x0, float y0, float x1, float y1);
// The unit direction away from the chain at point b towards the left of
// travel, from the segments around it (zero when they cancel).
Vec2 ShrStripOffset(const ShrChainRec* chain, uint32_t b);
// The texture's v offset and the layer's opacity at wave phase t in [0, 1).
void ShrWave(float t, float* vOffset, float* opacity);
// Reads the chain's texture size once: 128 x 128 (logged) when unreadable.
void ShrChainTextureSize(ShrChainRec* chain);
