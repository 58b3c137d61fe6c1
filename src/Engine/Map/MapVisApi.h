#pragma once
// Which cells around the camera can be seen: horizon rays over a grid of
// height ranges, limited to the view's footprint on the ground. The result
// is a bit grid per kind (0: the main view, 1: at or below the water) at
// five levels of coarseness over a window of 25 x 25 blocks centred on the
// camera's block. Process-wide state: one current map is drawn at a time;
// only the game thread touches it.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapParamsApi.h"

#include <cstdint>

struct MapState;
struct MapVisData;

constexpr int32_t MAPVIS_CELLS = 400;           // level-0 cells a side
constexpr int32_t MAPVIS_ROW_PAD = 416;         // height grid row stride
constexpr int32_t MAPVIS_WINDOW = 800;          // terrain cells a side
constexpr int32_t MAPVIS_BLOCK_CELLS = 32;      // terrain cells a block side
constexpr int32_t MAPVIS_CACHE_SIDE = 26;
constexpr float MAPVIS_DEFAULT_MARGIN = 240.0f;
constexpr float MAPVIS_WALL = -3.4028235e38f;

// Runs one update; *changed tells whether the grids' rays were recomputed,
// *water (and the answer) whether any kind-1 cell is set.
bool MapVisUpdate(bool* changed, bool* water, float eyeX, float eyeY, float eyeZ, float waterHeight);
// Where water shows on the screen: the bounds, in the projection's
// normalised -1..1 (x right, y up), of the kind-1 cells' squares at the
// surface height `surfaceZ`, seen through the view stack's top and the
// projection's scale (cut at the eye, clamped to the screen). False when no
// such square reaches the screen. A projection without a usable field of
// view answers the whole screen when any cell is set.
bool MapVisWaterScreenRect(float surfaceZ, float rect[4]);
// The first word of the bit grid of `kind` (0, 1) and `level` (0-4); *end
// (when given) one past its last word.
const uint32_t* MapGetVisibleList(uint32_t kind, uint32_t level, const uint32_t** end);
void MapVisReset();
void MapVisInvalidate();
void MapToggleVisFlag();
bool MapVisFlag();

// ---- Debug display (a developer view) --------------------------------------------------

constexpr int32_t MAPVIS_DEBUG_SIDE = 256;  // texels a side, one per level-0 cell

// Rebuilds, after an update, the boxes over the level-0 cells within 16
// cells of the eye (green seen, red hidden, blue the eye's) and the map
// texture of the window's first 256 x 256 cells (terrain colours, darkened
// once where hidden at level 0 and again where hidden at level 4); true
// when both models exist.
bool MapVisDebugUpdate();
// Appends the boxes (when built) to the main list.
void MapVisDebugDraw(Array<HGrModel>* list);
// Appends the map quad (when built), drawn with identity view and projection
// in the screen's top-left 256 x 256 pixels.
void MapVisDebugDrawPost(Array<HGrModel>* list);
// Releases the debug display's models and texture.
void MapVisClear();
// What the debug display last built: the texels (5-6-5, row by row), the
// texture, the two models (null when not built).
const uint16_t* MapVisDebugTexels();
HGrTexture MapVisDebugTexture();
HGrModel MapVisDebugBoxes();
HGrModel MapVisDebugQuad();

// The steps of an update, for tests and benchmarks.
void MapVisBuildHeights();
void MapVisCastRays();
void MapVisCombine(uint32_t kind);
void MapVisDownsample(uint32_t kind);
bool MapVisAnyWater();

// The window as last placed: first terrain column and row (may be
// negative), clipped ends, world origin, the eye's level-0 cell.
struct MapVisWindow {
  int32_t firstCol, firstRow, endCol, endRow;
  float originX, originY;
  int32_t eyeCol, eyeRow;
  float highest, margin;
};
MapVisWindow MapVisGetWindow();
// The (top, bottom) pair of level-0 cell (col, row) of the window.
const float* MapVisHeightAt(int32_t col, int32_t row);

// ---- Test seams -------------------------------------------------------------------------

// Where the heights come from: bounds and 33 x 33 vertex heights from
// (x0, y0) in row order. Null (the default): the current map's terrain.
struct MapVisSource {
  MapRect bounds;
  void (*heights)(int32_t x0, int32_t y0, float* out);
  const MapVisData* data;
};
void MapVisSetSourceForTest(const MapVisSource* source);
// Per window row the first and last column in view; null (the default):
// the renderer's camera through GrCullCells.
using MapVisFootprintFn = void (*)(const MapVisWindow& window, int32_t (*ranges)[2]);
void MapVisSetFootprintForTest(MapVisFootprintFn fn);

// ---- Visibility data (map chunk) -----------------------------------------------------------

// Validates the whole chunk; null with one log line naming the chunk when
// it is malformed. `bounds`: the map's, which size the block table.
MapVisData* MapVisDataImport(const MapRect& bounds, uint32_t size, const void* data);
void MapVisDataDestroy(MapVisData* data);
float MapVisDataMargin(const MapVisData* data);
// Decodes block (bx, by) of the map into 256 heights (0: no occluder);
// false when the block has no record.
bool MapVisDataDecode(const MapVisData* data, int32_t bx, int32_t by, float out[256]);
// The chunk table row's operations (type 20).
bool MapVisDataChunkImport(MapDataForm form, const wchar* fileName, int32_t kind, uint32_t flags, uint32_t size,
                           const void* data, const wchar* names, MsProgress* progress, MapState* map);
void MapVisDataChunkDestroy(MapDataForm form, MapState* map);
