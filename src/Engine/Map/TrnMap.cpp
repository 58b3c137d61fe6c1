// The terrain map's tiled storage, tables, height ranges, shadow set, 2-bit
// map and iterators.
#include "Engine/Map/TrnMapApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Engine/Map/TrnCodecApi.h"
#include "Engine/Map/TrnTerrainApi.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <new>
#include <limits>

namespace {
constexpr uint32_t kTile = TRN_MAP_TILE;
constexpr uint32_t kTileValues = kTile * kTile;

uint32_t CeilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

// TrnTiledAt of a height map without its check, for loops whose bounds were
// checked once: no call, which would spill the vector registers they keep.
const float* HeightAt(const TrnTiled* map, uint32_t x, uint32_t y) {
  return reinterpret_cast<const float*>(map->tiles[(y / kTile) * map->tilesX + x / kTile]) +
         (x % kTile + kTile * (y % kTile));
}
}  // namespace

// ---- Tiled storage ------------------------------------------------------------------

void TrnTiledInit(TrnTiled* map, uint32_t w, uint32_t h, uint32_t elemSize, bool fullTilesFilled) {
  EDASSERTMSG(w % kTile == 0 && h % kTile == 0, "MapIter");
  map->w = w;
  map->h = h;
  map->elemSize = elemSize;
  const uint32_t fx = w / kTile, fy = h / kTile;
  map->tilesX = fx + 1;
  map->tilesY = fy + 1;
  const size_t page = size_t(kTileValues) * elemSize;
  const size_t pages = size_t(fx) * fy + CeilDiv(fy, kTile) + CeilDiv(fx + 1, kTile);
  // A caller that writes every full tile (the import) has only the edge pages
  // cleared; for others calloc, whose large blocks come from fresh pages the
  // system has already zeroed.
  const size_t fullBytes = size_t(fx) * fy * page;
  map->pages = static_cast<uint8_t*>(fullTilesFilled ? std::malloc(pages * page) : std::calloc(pages, page));
  if (!map->pages) throw std::bad_alloc();
  if (fullTilesFilled) std::memset(map->pages + fullBytes, 0, pages * page - fullBytes);
  map->tiles.GrowToCount(map->tilesX * map->tilesY);
  uint8_t* p = map->pages;
  for (uint32_t ty = 0; ty < fy; ++ty) {
    for (uint32_t tx = 0; tx < fx; ++tx, p += page) map->tiles[ty * map->tilesX + tx] = p;
  }
  // Right edge: column 0 only; 32 tile rows interleave in one page.
  for (uint32_t ty = 0; ty < fy; ++ty) {
    map->tiles[ty * map->tilesX + fx] = p + size_t(ty / kTile) * page + size_t(ty % kTile) * elemSize;
  }
  p += size_t(CeilDiv(fy, kTile)) * page;
  // Bottom edge and corner: row 0 only, one after another.
  for (uint32_t tx = 0; tx <= fx; ++tx) map->tiles[fy * map->tilesX + tx] = p + size_t(tx) * kTile * elemSize;
}

void TrnTiledDestroy(TrnTiled* map) {
  std::free(map->pages);
  map->pages = nullptr;
  map->tiles.SetCount(0);
  map->w = map->h = 0;
}

uint8_t* TrnTiledAt(const TrnTiled* map, uint32_t x, uint32_t y) {
  EDASSERTMSG(x <= map->w && y <= map->h, "MapIter");
  return map->tiles[(y / kTile) * map->tilesX + x / kTile] + size_t(x % kTile + kTile * (y % kTile)) * map->elemSize;
}

// ---- Map and tables ---------------------------------------------------------------------

void TrnMapInit(TrnMap* map, uint32_t w, uint32_t h, bool gridsFilled) {
  map->w = w;
  map->h = h;
  TrnTiledInit(&map->heights, w, h, sizeof(float), gridsFilled);
  map->ranges.SetCount(0);
  map->ranges.GrowToCount(w * h / kTileValues);
  map->ranges.ZeroRange(0, map->ranges.Count());
  TrnTiledInit(&map->texIndex, w, h, 1, gridsFilled);
  map->flagTable.SetCount(0);
  map->byteTable.SetCount(0);
  TrnTiledInit(&map->intensity, w, h, 1, gridsFilled);
  TrnShadowSetInit(&map->shadows, w / kTile, h / kTile);
  TrnBitMap2Init(&map->bits2, w, h);
}

void TrnMapDestroy(TrnMap* map) {
  TrnTiledDestroy(&map->heights);
  TrnTiledDestroy(&map->texIndex);
  TrnTiledDestroy(&map->intensity);
  map->ranges = Array<TrnHeightRange>();
  map->flagTable = Array<uint32_t>();
  map->byteTable = Array<uint8_t>();
  map->shadows = TrnShadowSet();
  map->bits2 = TrnBitMap2();
}

void TrnMapSetFlagTable(TrnMap* map, uint32_t n, const uint32_t* values) {
  map->flagTable.SetCount(0);
  map->flagTable.Append(values, n);
}

void TrnMapSetByteTable(TrnMap* map, uint32_t n, const uint8_t* bytes) {
  map->byteTable.SetCount(0);
  map->byteTable.Append(bytes, n);
}

void TrnMapUpdateRanges(TrnMap* map, int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1) {
  const int32_t chunksX = int32_t(map->w / kTile), chunksY = int32_t(map->h / kTile);
  EDASSERTMSG(cx0 >= 0 && cy0 >= 0 && cx1 <= chunksX && cy1 <= chunksY, "TrnMap");
  for (int32_t cy = cy0; cy < cy1; ++cy) {
    for (int32_t cx = cx0; cx < cx1; ++cx) {
      // Comparisons rather than fmin/fmax: a NaN height is passed over either
      // way (minps and maxps answer their second operand, the running value,
      // when either is a NaN). Eight running lanes in two registers, held
      // there rather than in memory, where the single edge value stored into
      // lane 0 on every row would stall the next row's wide load; no lane
      // ever holds a NaN, so folding them gives the same answer as one
      // running pair.
      constexpr uint32_t kLanes = 8;
      __m128 lo[2], hi[2];
      lo[0] = lo[1] = _mm_set1_ps(std::numeric_limits<float>::infinity());
      hi[0] = hi[1] = _mm_set1_ps(-std::numeric_limits<float>::infinity());
      auto takeRow = [&](const float* row) {
        for (uint32_t i = 0; i < kTile; i += kLanes) {
          for (uint32_t k = 0; k < 2; ++k) {
            const __m128 v = _mm_loadu_ps(row + i + 4 * k);
            lo[k] = _mm_min_ps(v, lo[k]);
            hi[k] = _mm_max_ps(v, hi[k]);
          }
        }
      };
      auto take0 = [&](float value) {
        const __m128 v = _mm_set_ss(value);
        lo[0] = _mm_move_ss(lo[0], _mm_min_ss(v, lo[0]));
        hi[0] = _mm_move_ss(hi[0], _mm_max_ss(v, hi[0]));
      };
      const uint32_t x = uint32_t(cx) * kTile;
      for (uint32_t j = 0; j <= kTile; ++j) {
        const uint32_t y = uint32_t(cy) * kTile + j;
        if (y == map->h) {  // the bottom edge row: one value a tile
          for (uint32_t i = 0; i <= kTile; ++i) take0(*HeightAt(&map->heights, x + i, y));
          continue;
        }
        takeRow(HeightAt(&map->heights, x, y));
        take0(*HeightAt(&map->heights, x + kTile, y));
      }
      float los[kLanes], his[kLanes];
      _mm_storeu_ps(los, lo[0]);
      _mm_storeu_ps(los + 4, lo[1]);
      _mm_storeu_ps(his, hi[0]);
      _mm_storeu_ps(his + 4, hi[1]);
      for (uint32_t k = 1; k < kLanes; ++k) {
        los[0] = los[k] < los[0] ? los[k] : los[0];
        his[0] = his[k] > his[0] ? his[k] : his[0];
      }
      map->ranges[uint32_t(cy * chunksX + cx)] = {los[0], his[0]};
    }
  }
}

void TrnMapUpdateAllRanges(TrnMap* map) {
  TrnMapUpdateRanges(map, 0, 0, int32_t(map->w / kTile), int32_t(map->h / kTile));
}

// ---- Shadow set ---------------------------------------------------------------------------

void TrnShadowSetInit(TrnShadowSet* set, uint32_t chunksX, uint32_t chunksY) {
  set->chunksX = chunksX;
  set->chunksY = chunksY;
  const uint32_t n = chunksX * chunksY;
  set->masks.SetCount(0);
  set->masks.GrowToCount(n * TRN_SHADOW_MASK_BYTES);
  set->masks.ZeroRange(0, set->masks.Count());
  set->storage.SetCount(0);
  set->entries.SetCount(0);
  set->entries.GrowToCount(n);
  for (uint32_t i = 0; i < n; ++i) set->entries[i] = {0, nullptr, set->masks.Data() + i * TRN_SHADOW_MASK_BYTES};
}

void TrnShadowSetClear(TrnShadowSet* set) {
  static const uint8_t kZero[TRN_SHADOW_BITMAP_BYTES] = {};
  const uint32_t bits = TRN_SHADOW_STRIDE * 8;
  const uint32_t bound = uint32_t(TrnShadowEncodeBound(bits, TRN_SHADOW_ROWS));
  set->storage.SetCapacity(bound, bound);
  const size_t n = TrnShadowEncode(kZero, bits, TRN_SHADOW_STRIDE, TRN_SHADOW_ROWS, set->storage.Data(),
                                   set->storage.Data() + bound);
  EDASSERTMSG(n != 0, "TrnMap");
  set->storage.SetCapacity(uint32_t(n), uint32_t(n));
  for (TrnShadowEntry& e : set->entries) {
    e.length = uint32_t(n);
    e.rows = set->storage.Data();
  }
  set->masks.ZeroRange(0, set->masks.Count());
}

bool TrnShadowSetRead(TrnShadowSet* set, const uint8_t** cursor, const uint8_t* end) {
  ByteReader r(*cursor, end);
  const uint32_t count = set->entries.Count();
  // Each blob's length comes from the data and is checked against what is
  // left before its bytes are taken, so the storage never outgrows the payload.
  Array<uint32_t> offsets;
  offsets.GrowToCount(count);
  set->storage.SetCount(0);
  // The coded rows fit in what the payload holds besides the length fields;
  // reserved once, since the storage's growth step is small.
  const size_t left = r.Left(), lengths = size_t(count) * 4;
  if (left > lengths) set->storage.Reserve(uint32_t(left - lengths));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n = 0;
    if (!r.U32(&n)) return false;
    const uint8_t* rows = r.Take(n);
    const uint8_t* mask = rows ? r.Take(TRN_SHADOW_MASK_BYTES) : nullptr;
    if (!mask) {
      set->storage.SetCount(0);
      return false;
    }
    offsets[i] = set->storage.Count();
    set->storage.Append(rows, n);
    set->entries[i].length = n;
    std::memcpy(set->entries[i].mask, mask, TRN_SHADOW_MASK_BYTES);
  }
  set->storage.SetCapacity(set->storage.Count(), set->storage.Count());
  for (uint32_t i = 0; i < count; ++i) set->entries[i].rows = set->storage.Data() + offsets[i];
  *cursor = r.pos;
  return true;
}

void TrnShadowSetWrite(const TrnShadowSet* set, Array<uint8_t>* out) {
  for (const TrnShadowEntry& e : set->entries) {
    const uint8_t len[4] = {uint8_t(e.length), uint8_t(e.length >> 8), uint8_t(e.length >> 16),
                            uint8_t(e.length >> 24)};
    out->Append(len, 4);
    if (e.length) out->Append(e.rows, e.length);
    out->Append(e.mask, TRN_SHADOW_MASK_BYTES);
  }
}

bool TrnShadowSetDecode(const TrnShadowSet* set, uint32_t x, uint32_t y, uint8_t out[TRN_SHADOW_BITMAP_BYTES]) {
  const uint64_t index = uint64_t(x) + uint64_t(y) * set->chunksX;
  EDASSERTMSG(x < set->chunksX && index < set->entries.Count(), "TrnMap");
  const TrnShadowEntry& e = set->entries[uint32_t(index)];
  return TrnShadowDecode(e.rows, e.rows + e.length, out, TRN_SHADOW_STRIDE * 8, TRN_SHADOW_STRIDE,
                         TRN_SHADOW_ROWS);
}

// ---- 2-bit map ----------------------------------------------------------------------------

void TrnBitMap2Init(TrnBitMap2* map, uint32_t w, uint32_t h) {
  map->w = w;
  map->h = h;
  map->bits.SetCount(0);
  map->bits.GrowToCount(w / 4 * h);
  map->bits.ZeroRange(0, map->bits.Count());
}

bool TrnBitMap2Read(TrnBitMap2* map, const uint8_t** cursor, const uint8_t* end) {
  const size_t need = size_t(map->w / 4) * map->h;
  if (size_t(end - *cursor) < need) return false;
  const uint8_t* in = *cursor;
  const uint32_t rowBytes = map->w / 4, tileRowBytes = kTile / 4;
  for (uint32_t ty = 0; ty < map->h / kTile; ++ty) {
    for (uint32_t tx = 0; tx < map->w / kTile; ++tx) {
      for (uint32_t r = 0; r < kTile; ++r, in += tileRowBytes) {
        std::memcpy(map->bits.Data() + size_t(ty * kTile + r) * rowBytes + tx * tileRowBytes, in, tileRowBytes);
      }
    }
  }
  *cursor += need;
  return true;
}

uint32_t TrnBitMap2Get(const TrnBitMap2* map, uint32_t x, uint32_t y) {
  EDASSERTMSG(x < map->w && y < map->h, "TrnMap");
  return map->bits[y * (map->w / 4) + x / 4] >> (2 * (x % 4)) & 3;
}

// ---- Iterators ----------------------------------------------------------------------------

namespace {

template <typename T>
void IterSeek(TrnMapIterOf<T>* it, int32_t x, int32_t y);

template <typename T>
void IterInit(TrnMapIterOf<T>* it, const TrnTiled* map, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  EDASSERTMSG(x0 >= 0 && y0 >= 0 && x1 >= x0 && y1 >= y0, "TrnMap");
  EDASSERTMSG(int64_t(x1) <= int64_t(map->w) + 1 && int64_t(y1) <= int64_t(map->h) + 1, "TrnMap");
  it->map = map;
  it->x0 = x0;
  it->y0 = y0;
  it->x1 = x1;
  it->y1 = y1;
  IterSeek(it, x0, y0);
}

template <typename T>
void IterSeek(TrnMapIterOf<T>* it, int32_t x, int32_t y) {
  const TrnTiled* map = it->map;
  if (x < 0 || y < 0 || uint32_t(x) / kTile >= map->tilesX || uint32_t(y) / kTile >= map->tilesY ||
      uint32_t(x) > map->w || uint32_t(y) > map->h) {
    x = 0;
    y = 0;
  }
  const uint32_t tx = uint32_t(x) / kTile, ty = uint32_t(y) / kTile;
  it->x = x;
  it->y = y;
  it->slot = ty * map->tilesX + tx;
  it->cur = reinterpret_cast<T*>(map->tiles[it->slot]) + (uint32_t(x) % kTile + kTile * (uint32_t(y) % kTile));
  int32_t runEnd = int32_t(tx * kTile + kTile);
  if (it->x1 < runEnd) runEnd = it->x1;
  if (int32_t(map->w) + 1 < runEnd) runEnd = int32_t(map->w) + 1;
  it->runLength = runEnd > x ? runEnd - x : 1;
  it->last = it->cur + (it->runLength - 1);
}

template <typename T>
void IterNext(TrnMapIterOf<T>* it) {
  int32_t nx = it->x + int32_t(it->last - it->cur) + 1;
  int32_t ny = it->y;
  if (nx >= it->x1) {
    nx = it->x0;
    ++ny;
  }
  IterSeek(it, nx, ny);
}

template <typename T>
void IterStep(TrnMapIterOf<T>* it) {
  if (it->cur < it->last) {
    ++it->cur;
    ++it->x;
  } else {
    IterNext(it);
  }
}

template <typename T>
T ValueAt(const TrnTiled* map, int32_t x, int32_t y) {
  EDASSERTMSG(x >= 0 && y >= 0, "MapIter");
  T v;
  std::memcpy(&v, TrnTiledAt(map, uint32_t(x), uint32_t(y)), sizeof v);
  return v;
}

const TrnMap* MapOf(const TrnTerrain* terrain) {
  EDASSERTMSG(terrain, "TrnMap");
  return &terrain->map;
}

}  // namespace

void TrnMapIterInit(TrnMapIter* it, const TrnTerrain* terrain, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  IterInit(it, &MapOf(terrain)->heights, x0, y0, x1, y1);
}
void TrnMapTexIterInit(TrnMapTexIter* it, const TrnTerrain* terrain, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1) {
  IterInit(it, &MapOf(terrain)->texIndex, x0, y0, x1, y1);
}
void TrnMapIterSeek(TrnMapIter* it, int32_t x, int32_t y) { IterSeek(it, x, y); }
void TrnMapIterSeek(TrnMapTexIter* it, int32_t x, int32_t y) { IterSeek(it, x, y); }
void TrnMapIterNext(TrnMapIter* it) { IterNext(it); }
void TrnMapTexIterNextRun(TrnMapTexIter* it) { IterNext(it); }
void TrnMapIterRestart(TrnMapIter* it) { IterSeek(it, it->x0, it->y0); }
void TrnMapTexIterRestart(TrnMapTexIter* it) { IterSeek(it, it->x0, it->y0); }
void TrnMapIterStep(TrnMapIter* it) { IterStep(it); }
void TrnMapTexIterStep(TrnMapTexIter* it) { IterStep(it); }

void TrnMapIterSkipRun(TrnMapIter* it, int32_t* counter) {
  *counter -= int32_t(it->last - it->cur) + 1;
  IterNext(it);
}

float TrnMapIterRight(const TrnMapIter* it) {
  if (uint32_t(it->x) % kTile != kTile - 1 && it->cur < it->last) return it->cur[1];
  return ValueAt<float>(it->map, it->x + 1, it->y);
}
float TrnMapIterLeft(const TrnMapIter* it) {
  if (uint32_t(it->x) % kTile != 0) return it->cur[-1];
  return ValueAt<float>(it->map, it->x - 1, it->y);
}
float TrnMapIterUp(const TrnMapIter* it) { return ValueAt<float>(it->map, it->x, it->y - 1); }
float TrnMapIterDown(const TrnMapIter* it) { return ValueAt<float>(it->map, it->x, it->y + 1); }

float TrnHeightAt(const TrnMapIter* it, int32_t x, int32_t y) { return ValueAt<float>(it->map, x, y); }

// ---- Terrain-level queries ----------------------------------------------------------------

void TrnMapCopyHeights(const TrnTerrain* terrain, uint32_t* w, uint32_t* h, Array<float>* out) {
  const TrnMap* map = MapOf(terrain);
  *w = map->w;
  *h = map->h;
  out->SetCount(0);
  out->GrowToCount(map->w * map->h);
  for (uint32_t y = 0; y < map->h; ++y) {
    for (uint32_t tx = 0; tx < map->w / kTile; ++tx) {
      std::memcpy(out->Data() + size_t(y) * map->w + tx * kTile, TrnTiledAt(&map->heights, tx * kTile, y),
                  kTile * sizeof(float));
    }
  }
}

const uint32_t* TrnMapGetFlagTable(const TrnTerrain* terrain, uint32_t* count) {
  const TrnMap* map = MapOf(terrain);
  EDASSERTMSG(count, "TrnMap");
  *count = map->byteTable.Count();
  return map->flagTable.Data();
}

uint32_t TrnMapGetVertexFlags(const TrnTerrain* terrain, int32_t x, int32_t y) {
  const TrnMap* map = MapOf(terrain);
  const uint32_t index = ValueAt<uint8_t>(&map->texIndex, x, y);
  EDASSERTMSG(index < map->byteTable.Count() && index < map->flagTable.Count(), "TrnMap");
  return map->flagTable[index];
}

void TrnNearVertexNormal(const TrnTerrain* terrain, int32_t x, int32_t y, float normal[3]) {
  const TrnMap* map = MapOf(terrain);
  const int32_t w = int32_t(map->w), h = int32_t(map->h);
  auto at = [&](int32_t vx, int32_t vy) {
    if (vx < 0 || vy < 0 || vx > w || vy > h) {
      vx = x;
      vy = y;
    }
    return ValueAt<float>(&map->heights, vx, vy);
  };
  normal[0] = (at(x + 1, y) - at(x - 1, y)) / TRN_CELL_SIZE;
  normal[1] = (at(x, y - 1) - at(x, y + 1)) / TRN_CELL_SIZE;
  normal[2] = -2.0f;
}
