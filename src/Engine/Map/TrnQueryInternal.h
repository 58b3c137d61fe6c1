#pragma once
// Shared pieces of the terrain queries.
#include "Base/rtl/AssertApi.h"
#include "Engine/Map/TrnQueryApi.h"
#include "Engine/Map/TrnTerrainApi.h"

// The height of vertex (x, y); callers keep x <= w and y <= h.
inline float TrnQz(const TrnTerrain* t, uint32_t x, uint32_t y) {
  const TrnTiled& m = t->map.heights;
  return reinterpret_cast<const float*>(m.tiles.Data()[(y / 32) * m.tilesX + x / 32])[x % 32 + 32 * (y % 32)];
}

// The box a query reads for a chunk, once its pending stitching has run; null
// when the chunk has no record or was never stitched (its ground is read at
// full resolution).
const TrnChunkBox* TrnQueryDrawnBox(TrnTerrain* t, uint32_t cx, uint32_t cy, TrnChunk** chunk);

inline bool TrnBoxBit(const TrnChunkBox* box, uint32_t bit) { return (box->bintreeBits[bit / 8] >> (bit % 8)) & 1; }
// Whether bintree node p of a block of edge s (bit offset o) is split.
inline bool TrnBinSplit(const TrnChunkBox* box, uint32_t o, uint32_t s, uint32_t p) {
  return p < 2 * s * s - 2 && (TrnBoxBit(box, o + 2 * p + 2) || TrnBoxBit(box, o + 2 * p + 3));
}

// A bintree node's containing square (in the 32-unit block frame) and shape
// code: 0-3 a half square with the right angle NW, SE, SW, NE; 4-7 a quarter
// square on its W, N, E, S side.
struct TrnBinShape {
  uint8_t x, y, edge, code;
};
const TrnBinShape* TrnBinShapes();
// Whether offset (x, y) (east, south) from the square's NW corner lies in the shape of edge m.
bool TrnBinShapeHolds(uint32_t code, float x, float y, float m);
