#pragma once
// The continent view's explored layer: which of the character's explored
// cells (one bit per 32 x 32 map pixels, 16 x 16 cells a detail tile)
// surround a cell, the explored share at each corner of a cell, the
// geometry a detail tile is drawn with (its unexplored ground fading out
// through the share), and the DXT3 alpha block of a cell of the explored
// picture.
#include "Base/rtl/HashApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Game/Windows/Map/GmMapApi.h"
#include "Game/Windows/Map/GmMapFrontierApi.h"

#include <cstdint>
#include <vector>

// The character's explored cells as the server sent them: `width` x
// `height` bits, row by row, in `count` words. The grid may not have the
// continent's size: a cell beyond it counts as unexplored.
struct GmMapExploredGrid {
  const uint32_t* words = nullptr;
  uint32_t count = 0;
  uint32_t width = 0, height = 0;
  // The continent's cells: a grid wider or taller than the continent is read
  // only inside it (the rest counts as unexplored).
  uint32_t limitWidth = UINT32_MAX, limitHeight = UINT32_MAX;
};
// The grid the character client holds.
GmMapExploredGrid GmMapExploredOfCharacter();
bool GmMapExploredAt(const GmMapExploredGrid& g, int32_t x, int32_t y);

// Bit 3·dy + dx for each explored cell (x - 1 + dx, y - 1 + dy), dx and dy in 0..2.
uint32_t GmMapExploredNeighbours(const GmMapExploredGrid& g, int32_t x, int32_t y);
// The explored share at a cell's corners from its neighbourhood: top-left,
// top-right, bottom-left, bottom-right (each the mean of the four cells
// around that corner).
struct GmMapExploredCorners {
  float topLeft, topRight, bottomLeft, bottomRight;
};
GmMapExploredCorners GmMapExploredCornerShares(uint32_t mask);

constexpr uint32_t GM_MAP_EXPLORED_CELL = 32;         // map pixels a cell
constexpr uint32_t GM_MAP_TILE_SIDE = 512;            // map pixels a detail tile
constexpr uint32_t GM_MAP_TILE_CELLS = GM_MAP_TILE_SIDE / GM_MAP_EXPLORED_CELL;

// A detail tile's vertex: position, its picture's coordinates, and the
// share twice (the second texture set, sampling the cache's default texture).
struct GmMapExploredVertex {
  float x, y, z, u, v, share0, share1;
};
static_assert(sizeof(GmMapExploredVertex) == 28, "seven floats");
// The geometry of detail tile (col, row) over its 512 x 512 map pixels in
// render space (x, -y): 16 x 16 quads of four vertices (top-left, top-right,
// bottom-left, bottom-right), triangles 0,3,2 and 0,1,3.
void GmMapExploredTileGeometry(const GmMapExploredGrid& g, uint32_t col, uint32_t row,
                               std::vector<GmMapExploredVertex>* vertices, std::vector<uint16_t>* indices);

// The 8-byte DXT3 alpha block of a cell: 0 with no explored neighbour, else
// texel (u, v), u and v in {0, 1/4, 1/2, 3/4}, floor(15 x the bilinear share).
void GmMapExploredAlphaBlock(uint32_t mask, uint8_t out[8]);

// ---- The continent view ------------------------------------------------------------------------
// One continent drawn through the renderer: the base picture, the explored
// picture (showing only where the character has been), detail tiles loaded
// on demand and fading in, clouds, the paper overlay, the frontier, the path
// dots, two markers and the fade at the content's edges. Its owner feeds it
// rects, fades and time and calls its draws from its own render messages.

// A detail tile of the cache: its file while loading, its model once loaded.
struct GmMapTile {
  uint32_t col = 0, row = 0;
  HashLink link{};
  float fadeLeft = 0.25f;
  HandleRec* file = nullptr;
  uint32_t pending = 0;  // in the pending list
  uint32_t fading = 0;   // in the fading list
  float lastUse = 0;
  HandleRec* model = nullptr;
};

struct GmMapTileCache {
  GmMapTileCache();
  ~GmMapTileCache();
  GmMapTileCache(const GmMapTileCache&) = delete;
  GmMapTileCache& operator=(const GmMapTileCache&) = delete;

  HandleRec* defaultTexture = nullptr;
  Hash<GmMapTile> tiles;
  std::vector<GmMapTile*> pendingList;
  std::vector<GmMapTile*> fadingList;
  uint32_t bucketLimit = 1024;
  // 1 until the device was asked about the tile material, 2 after it said
  // yes, 0 for good after it said no.
  uint32_t loadingEnabled = 1;
  uint32_t region = 0;
};

struct GmMapMarker {
  Vec2 point{GM_MAP_NO_COORD, GM_MAP_NO_COORD};
  float angle = 0;
  HandleRec* model = nullptr;
};

struct GmMapView {
  uint32_t baseCols = 0, baseRows = 0;
  uint32_t midCols = 0, midRows = 0;
  uint32_t midTexels = 0;
  uint32_t tileCols = 0, tileRows = 0;
  GmMapTileCache* tiles = nullptr;
  HandleRec* cloudModel = nullptr;
  HandleRec* cloudModel2 = nullptr;
  HandleRec* paperModel = nullptr;
  uint32_t withClouds = 0;
  uint32_t firstRequest = 1;
  HandleRec* borderModel = nullptr;
  GmMapRectF borderOuter;  // render space
  GmMapFrontierSet frontier;
  std::vector<HandleRec*> frontierModels;
  uint32_t visibleCols = 0, visibleRows = 0;
  HandleRec* pathDynaset = nullptr;
  uint32_t pathEnabled = 0;
  HandleRec* pathModel = nullptr;
  int32_t lastPathCell[2] = {-1, -1};
  HandleRec* baseModel = nullptr;
  Vec2 playerPoint{0, 0};
  int32_t markedAgent = -1;
  GmMapMarker markers[2];
  uint32_t drawMarker = 0;
  uint32_t markerAlpha = 0;
  std::vector<HandleRec*> drawModels;
  std::vector<uint32_t> batchEnds;
  float time = 0;
  float opacity = 1;
  Vec2 lastVisibleSize{0, 0};
  GmMapRectF clipRect;  // map pixels
  int32_t firstCol = 0, firstRow = 0;
  std::vector<HandleRec*> midTextures;
  HandleRec* midModel = nullptr;
  GmMapRectI currentArea;
  uint32_t region = 0;
  Vec2 visibleOrigin{0, 0};
  GmMapRectF contentRect;  // render space: left, -bottom, right, -top
  float zoomFade = 0;
  float scale = 1;
  // Not in the picture: a grid of another size than the continent's is told once.
  uint32_t gridSizeLogged = 0;
};

constexpr float GM_MAP_TILE_FADE = 0.25f;
constexpr float GM_MAP_TILE_KEEP = 10.0f;

void GmMapViewInit(GmMapView* v, uint32_t region, uint32_t withClouds);
void GmMapViewDestroy(GmMapView* v);
void GmMapViewTick(GmMapView* v, float dt);
void GmMapViewDraw(GmMapView* v);
void GmMapViewDrawMarker(GmMapView* v);
void GmMapViewSetVisibleRect(GmMapView* v, const GmMapRectF& rect);
void GmMapViewSetClip(GmMapView* v, const GmMapRectF& rect);
void GmMapViewSetContent(GmMapView* v, const GmMapRectF& rect);
void GmMapViewSetMapArea(GmMapView* v, const GmMapRectI& area);
void GmMapViewSetPathEnabled(GmMapView* v, uint32_t enabled);
void GmMapViewSetZoomFade(GmMapView* v, float t);
void GmMapViewSetScale(GmMapView* v, float scale);
void GmMapViewSetOpacity(GmMapView* v, float opacity);
void GmMapViewSetPlayerPoint(GmMapView* v, Vec2 point);
void GmMapViewSetMarkers(GmMapView* v, int32_t agent, Vec2 first, Vec2 second);
void GmMapViewClearMarkers(GmMapView* v);
void GmMapViewRefreshExplored(GmMapView* v, const GmMapRectF& rect);
// The frontier's models again (after the locations' levels changed).
void GmMapViewRefreshFrontier(GmMapView* v);

// The explored grid as the view reads it: the character's, kept inside the continent.
GmMapExploredGrid GmMapViewExploredGrid(const GmMapView* v);
// The alpha of a tile drawn at `alpha`: ramped in while it fades.
float GmMapTileAlpha(const GmMapTile& t, float alpha);
GmMapTile* GmMapTileFind(GmMapTileCache* c, uint32_t col, uint32_t row);
// The tile picture's material: the picture, then the default texture on the
// second coordinate set (the explored share).
HandleRec* GmMapTileMaterial(HandleRec* picture, HandleRec* defaultTexture);
// The rect of the explored picture's texels one refresh rewrites in tile
// (mx, my): the met part of `texels` (layer texels, right and bottom
// exclusive), aligned and raised to powers of two within the tile; false
// when the rect misses the tile.
struct GmMapTexelRect {
  uint32_t x = 0, y = 0, w = 0, h = 0;
};
bool GmMapExploredTileRect(uint32_t midTexels, uint32_t mx, uint32_t my, int32_t left, int32_t top, int32_t right,
                           int32_t bottom, GmMapTexelRect* out);
// The explored picture's blocks (DXT3, 16 bytes each, colour left zero) of
// texel rect r of tile (mx, my).
void GmMapExploredBlocks(const GmMapExploredGrid& g, uint32_t midTexels, uint32_t mx, uint32_t my,
                         const GmMapTexelRect& r, std::vector<uint8_t>* blocks);
// The marker angle rule: the direction from the player (when the mark lies
// behind it as seen from the area's centre) or from the area's centre.
float GmMapMarkerAngle(Vec2 mark, Vec2 player, const GmMapRectI& area);
