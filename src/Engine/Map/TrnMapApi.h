#pragma once
// The terrain map: every per-vertex and per-cell value of a terrain. The
// per-vertex maps share one tiled storage of (w + 1) x (h + 1) values in
// tiles of 32 x 32, so that a rectangle is walked as runs of contiguous
// values and a new tile is looked up only at tile borders. The extra vertex
// column and row live in packed edge tiles: the right edge tiles use only
// their column 0 and 32 of them interleave in one page; the bottom edge
// tiles use only their row 0 and lie one after another.
//
// Readers of outside bytes answer false on a short payload; rectangles
// outside the map, table indices beyond the count and an overfull shadow
// storage are fatal assertions.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <cstdint>

struct TrnTerrain;

constexpr uint32_t TRN_MAP_TILE = 32;
constexpr uint32_t TRN_SHADOW_MASK_BYTES = 128;    // one bit per cell of a chunk
constexpr uint32_t TRN_SHADOW_ROWS = 272;
constexpr uint32_t TRN_SHADOW_STRIDE = 34;
constexpr uint32_t TRN_SHADOW_BITMAP_BYTES = TRN_SHADOW_ROWS * TRN_SHADOW_STRIDE;  // 9248

// A tiled map of (w + 1) x (h + 1) values of `elemSize` bytes.
struct TrnTiled {
  uint32_t w = 0, h = 0;
  uint32_t elemSize = 0;
  uint32_t tilesX = 0, tilesY = 0;  // w / 32 + 1, h / 32 + 1
  uint8_t* pages = nullptr;          // the one allocation: full tiles one after another, row by row, then the edges
  Array<uint8_t*> tiles;             // row by row
};

// With `fullTilesFilled` the full tiles are left unset for a caller that
// writes every one of them before anything reads the map; the rest is zeroed.
void TrnTiledInit(TrnTiled* map, uint32_t w, uint32_t h, uint32_t elemSize, bool fullTilesFilled = false);
void TrnTiledDestroy(TrnTiled* map);
// The value of vertex (x, y); outside the (w + 1) x (h + 1) vertices a fatal
// assertion.
uint8_t* TrnTiledAt(const TrnTiled* map, uint32_t x, uint32_t y);
// The extra column's rows y0 to y1 - 1 repeat column w - 1; the extra row
// repeats row h - 1 (the extra column included).
void TrnTiledRepeatRightEdge(TrnTiled* map, uint32_t y0, uint32_t y1);
void TrnTiledRepeatBottomEdge(TrnTiled* map);

struct TrnHeightRange {
  float smallest, largest;
};

struct TrnShadowEntry {
  uint32_t length = 0;
  const uint8_t* rows = nullptr;  // into the set's storage
  uint8_t* mask = nullptr;        // 128 bytes, into the masks or, once read, the storage
};

struct TrnShadowSet {
  uint32_t chunksX = 0, chunksY = 0;
  Array<TrnShadowEntry> entries;
  Array<uint8_t> masks;
  Array<uint8_t> storage{256};  // the coded rows; once read, the blobs as read, lengths and masks between
};

struct TrnBitMap2 {
  uint32_t w = 0, h = 0;
  Array<uint8_t> bits;  // w / 4 bytes a row, the first cell of a byte in its low bits
};

struct TrnMap {
  uint32_t w = 0, h = 0;
  TrnTiled heights;  // f32
  Array<TrnHeightRange> ranges;  // per chunk, row by row
  TrnTiled texIndex;  // u8
  Array<uint32_t> flagTable;
  Array<uint8_t> byteTable;
  TrnTiled intensity;  // u8
  TrnShadowSet shadows;
  TrnBitMap2 bits2;
};

// ---- Construction and tables ------------------------------------------------------

// `gridsFilled`: the caller writes every full tile of the height, index and
// intensity grids, the height ranges, the 2-bit map and the shadow masks
// before the map is read, so they are left unset (see TrnTiledInit).
void TrnMapInit(TrnMap* map, uint32_t w, uint32_t h, bool gridsFilled = false);
void TrnMapDestroy(TrnMap* map);
void TrnMapSetFlagTable(TrnMap* map, uint32_t n, const uint32_t* values);
void TrnMapSetByteTable(TrnMap* map, uint32_t n, const uint8_t* bytes);
void TrnMapUpdateAllRanges(TrnMap* map);
// Chunks cx0..cx1 - 1 by cy0..cy1 - 1.
void TrnMapUpdateRanges(TrnMap* map, int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1);
// The w x h heights from `payload` (32 x 32-value tiles, row-major, tile rows
// one after another; little-endian floats, unaligned, at least w x h of them,
// checked by the caller) into the full tiles, the extra column and row
// repeating the last ones, with every chunk's height range taken as it goes.
void TrnMapReadHeights(TrnMap* map, const uint8_t* payload);

// With `masksFilled` no masks of the set's own are made, for a caller that
// reads every blob (TrnShadowSetRead) before anything reads the set.
void TrnShadowSetInit(TrnShadowSet* set, uint32_t chunksX, uint32_t chunksY, bool masksFilled = false);
void TrnShadowSetClear(TrnShadowSet* set);
// Reads one blob per chunk from [*cursor, end); false on a short payload,
// the set then unchanged. The cursor moves past what was read.
bool TrnShadowSetRead(TrnShadowSet* set, const uint8_t** cursor, const uint8_t* end);
void TrnShadowSetWrite(const TrnShadowSet* set, Array<uint8_t>* out);
// Decodes chunk (x, y) into 272 rows of 34 bytes; the codec's success.
bool TrnShadowSetDecode(const TrnShadowSet* set, uint32_t x, uint32_t y, uint8_t out[TRN_SHADOW_BITMAP_BYTES]);

// With `filled` the cells are left unset for a caller that reads the whole
// map (TrnBitMap2Read) before anything reads it.
void TrnBitMap2Init(TrnBitMap2* map, uint32_t w, uint32_t h, bool filled = false);
bool TrnBitMap2Read(TrnBitMap2* map, const uint8_t** cursor, const uint8_t* end);
// The 2-bit value of cell (x, y).
uint32_t TrnBitMap2Get(const TrnBitMap2* map, uint32_t x, uint32_t y);

// ---- Iterators --------------------------------------------------------------------
//
// Over a rectangle (x0, y0, x1, y1) of vertices, end-exclusive. A run is the
// part of one tile row inside the rectangle. Rows are not limited by y1:
// the caller stops after (x1 - x0) x (y1 - y0) values. Positioning at a
// vertex whose tile does not exist puts the iterator at vertex (0, 0).

template <typename T>
struct TrnMapIterOf {
  const TrnTiled* map = nullptr;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t x = 0, y = 0;
  uint32_t slot = 0;
  int32_t runLength = 0;
  T* cur = nullptr;
  T* last = nullptr;
};
using TrnMapIter = TrnMapIterOf<float>;
using TrnMapTexIter = TrnMapIterOf<uint8_t>;

void TrnMapIterInit(TrnMapIter* it, const TrnTerrain* terrain, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void TrnMapTexIterInit(TrnMapTexIter* it, const TrnTerrain* terrain, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1);

void TrnMapIterSeek(TrnMapIter* it, int32_t x, int32_t y);
void TrnMapIterSeek(TrnMapTexIter* it, int32_t x, int32_t y);
// The start of the next run.
void TrnMapIterNext(TrnMapIter* it);
void TrnMapTexIterNextRun(TrnMapTexIter* it);
void TrnMapIterRestart(TrnMapIter* it);
void TrnMapTexIterRestart(TrnMapTexIter* it);
// One value on.
void TrnMapIterStep(TrnMapIter* it);
void TrnMapTexIterStep(TrnMapTexIter* it);
// The rest of the run; *counter goes down by the values skipped.
void TrnMapIterSkipRun(TrnMapIter* it, int32_t* counter);

// The heights at x + 1, x - 1, y - 1 and y + 1 of the current position.
float TrnMapIterRight(const TrnMapIter* it);
float TrnMapIterLeft(const TrnMapIter* it);
float TrnMapIterUp(const TrnMapIter* it);
float TrnMapIterDown(const TrnMapIter* it);

// The height at vertex (x, y) of the iterator's map.
float TrnHeightAt(const TrnMapIter* it, int32_t x, int32_t y);

// ---- Terrain-level queries --------------------------------------------------------

// The heights of vertices 0..w - 1 by 0..h - 1, row by row (w x h floats,
// `out` emptied first).
void TrnMapCopyHeights(const TrnTerrain* terrain, uint32_t* w, uint32_t* h, Array<float>* out);
// The flag table; *count is the byte table's count.
const uint32_t* TrnMapGetFlagTable(const TrnTerrain* terrain, uint32_t* count);
// The flag table entry of the texture at vertex (x, y).
uint32_t TrnMapGetVertexFlags(const TrnTerrain* terrain, int32_t x, int32_t y);
// The unnormalised normal at vertex (x, y); a neighbour outside the
// vertices is replaced by the vertex itself.
void TrnNearVertexNormal(const TrnTerrain* terrain, int32_t x, int32_t y, float normal[3]);
