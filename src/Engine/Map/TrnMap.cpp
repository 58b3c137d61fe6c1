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
constexpr uint32_t kTrnMapTile = TRN_MAP_TILE;
constexpr uint32_t kTileValues = kTrnMapTile * kTrnMapTile;

uint32_t CeilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }
}  // namespace

// ---- Tiled storage ------------------------------------------------------------------

void TrnTiledInit(TrnTiled* map, uint32_t w, uint32_t h, uint32_t elemSize, bool fullTilesFilled) {
  EDASSERTMSG(w % kTrnMapTile == 0 && h % kTrnMapTile == 0, "MapIter");
  map->w = w;
  map->h = h;
  map->elemSize = elemSize;
  const uint32_t fx = w / kTrnMapTile, fy = h / kTrnMapTile;
  map->tilesX = fx + 1;
  map->tilesY = fy + 1;
  const size_t page = size_t(kTileValues) * elemSize;
  const size_t pages = size_t(fx) * fy + CeilDiv(fy, kTrnMapTile) + CeilDiv(fx + 1, kTrnMapTile);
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
    map->tiles[ty * map->tilesX + fx] = p + size_t(ty / kTrnMapTile) * page + size_t(ty % kTrnMapTile) * elemSize;
  }
  p += size_t(CeilDiv(fy, kTrnMapTile)) * page;
  // Bottom edge and corner: row 0 only, one after another.
  for (uint32_t tx = 0; tx <= fx; ++tx) map->tiles[fy * map->tilesX + tx] = p + size_t(tx) * kTrnMapTile * elemSize;
}

void TrnTiledDestroy(TrnTiled* map) {
  std::free(map->pages);
  map->pages = nullptr;
  map->tiles.SetCount(0);
  map->w = map->h = 0;
}

uint8_t* TrnTiledAt(const TrnTiled* map, uint32_t x, uint32_t y) {
  EDASSERTMSG(x <= map->w && y <= map->h, "MapIter");
  return map->tiles[(y / kTrnMapTile) * map->tilesX + x / kTrnMapTile] + size_t(x % kTrnMapTile + kTrnMapTile * (y % kTrnMapTile)) * map->elemSize;
}

// ---- Map and tables ---------------------------------------------------------------------

void TrnMapInit(TrnMap* map, uint32_t w, uint32_t h, bool gridsFilled) {
  map->w = w;
  map->h = h;
  TrnTiledInit(&map->heights, w, h, sizeof(float), gridsFilled);
  map->ranges.SetCount(0);
  map->ranges.GrowToCount(w * h / kTileValues);
  if (!gridsFilled) map->ranges.ZeroRange(0, map->ranges.Count());
  TrnTiledInit(&map->texIndex, w, h, 1, gridsFilled);
  map->flagTable.SetCount(0);
  map->byteTable.SetCount(0);
  TrnTiledInit(&map->intensity, w, h, 1, gridsFilled);
  TrnShadowSetInit(&map->shadows, w / kTrnMapTile, h / kTrnMapTile, gridsFilled);
  TrnBitMap2Init(&map->bits2, w, h, gridsFilled);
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

namespace {
constexpr float kTrnMapInf = std::numeric_limits<float>::infinity();
constexpr size_t kRowBytes = kTrnMapTile * sizeof(float);

float LoadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A chunk's running smallest and largest heights in eight lanes (lane k takes
// columns k, k + 8, k + 16 and k + 24; lane 0 also the column beyond the
// tile). minps and maxps answer their second operand, the running value, when
// the first is a NaN or equal to it: a NaN height is passed over, and of equal
// values (0 and -0) the first taken stays. That keep-the-first rule is
// associative, so each row is reduced on its own, from empty lanes, and then
// merged into the running ones: rows no longer wait for one another, where one
// chain through lane 0 held the pass to its latency. No lane ever holds a NaN.
// Rows are read unaligned: they come from the map's tiles or from a payload.
struct RangeLanes {
  __m128 lo[2], hi[2];
  static RangeLanes Empty() {
    RangeLanes r;
    r.lo[0] = r.lo[1] = _mm_set1_ps(kTrnMapInf);
    r.hi[0] = r.hi[1] = _mm_set1_ps(-kTrnMapInf);
    return r;
  }
  // Takes `later`, whose values all come after this one's.
  void Merge(const RangeLanes& later) {
    for (uint32_t k = 0; k < 2; ++k) {
      lo[k] = _mm_min_ps(later.lo[k], lo[k]);
      hi[k] = _mm_max_ps(later.hi[k], hi[k]);
    }
  }
  void TakeRow(const uint8_t* row) {
    for (uint32_t i = 0; i < kTrnMapTile; i += 8) {
      const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(row) + i);
      const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(row) + i + 4);
      lo[0] = _mm_min_ps(a, lo[0]);
      hi[0] = _mm_max_ps(a, hi[0]);
      lo[1] = _mm_min_ps(b, lo[1]);
      hi[1] = _mm_max_ps(b, hi[1]);
    }
  }
  void TakeLane0(float value) {
    const __m128 v = _mm_set_ss(value);
    lo[0] = _mm_move_ss(lo[0], _mm_min_ss(v, lo[0]));
    hi[0] = _mm_move_ss(hi[0], _mm_max_ss(v, hi[0]));
  }
  // A row with the value beyond it, reduced on its own and merged.
  void TakeRowAndBeyond(const uint8_t* row, float beyond) {
    RangeLanes r = Empty();
    r.TakeRow(row);
    r.TakeLane0(beyond);
    Merge(r);
  }
  TrnHeightRange Fold() const {
    float los[8], his[8];
    _mm_storeu_ps(los, lo[0]);
    _mm_storeu_ps(los + 4, lo[1]);
    _mm_storeu_ps(his, hi[0]);
    _mm_storeu_ps(his + 4, hi[1]);
    for (uint32_t k = 1; k < 8; ++k) {
      los[0] = los[k] < los[0] ? los[k] : los[0];
      his[0] = his[k] > his[0] ? his[k] : his[0];
    }
    return {los[0], his[0]};
  }
};

// The 32 rows of a chunk's tile (`rows`, 32 values a row), each followed by
// the value beyond it (`beyond`, the same stride: column 0 of the next tile,
// the edge column, or the row's own last value where that column repeats
// it); with kCopy the rows are also copied to the map's tile `to`.
template <bool kCopy>
void TakeTileRows(RangeLanes* all, const uint8_t* rows, const uint8_t* beyond, uint8_t* to) {
  for (uint32_t j = 0; j < kTrnMapTile; ++j, rows += kRowBytes, beyond += kRowBytes) {
    all->TakeRowAndBeyond(rows, LoadF32(beyond));
    if (kCopy) std::memcpy(to + kRowBytes * j, rows, kRowBytes);
  }
}

#if defined(__x86_64__)
// The same with the eight lanes in one wide register, operation for
// operation: three-operand forms and half the instructions. The copy stores
// the values just loaded, so the rows are read once.
template <bool kCopy>
[[gnu::target("avx")]] void TakeTileRowsWide(RangeLanes* all, const uint8_t* rows, const uint8_t* beyond,
                                             uint8_t* to) {
  const __m256 inf = _mm256_set1_ps(kTrnMapInf), negInf = _mm256_set1_ps(-kTrnMapInf);
  __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(all->lo[0]), all->lo[1], 1);
  __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(all->hi[0]), all->hi[1], 1);
  float* out = reinterpret_cast<float*>(to);
  for (uint32_t j = 0; j < kTrnMapTile; ++j, rows += kRowBytes, beyond += kRowBytes, out += kCopy ? kTrnMapTile : 0) {
    const float* row = reinterpret_cast<const float*>(rows);
    __m256 v = _mm256_loadu_ps(row);
    if (kCopy) _mm256_storeu_ps(out, v);
    __m256 rowLo = _mm256_min_ps(v, inf), rowHi = _mm256_max_ps(v, negInf);
    for (uint32_t i = 8; i < kTrnMapTile; i += 8) {
      v = _mm256_loadu_ps(row + i);
      if (kCopy) _mm256_storeu_ps(out + i, v);
      rowLo = _mm256_min_ps(v, rowLo);
      rowHi = _mm256_max_ps(v, rowHi);
    }
    // The value beyond, in lane 0 only: the other lanes see the empty values.
    const __m256 b = _mm256_set1_ps(LoadF32(beyond));
    rowLo = _mm256_min_ps(_mm256_blend_ps(inf, b, 1), rowLo);
    rowHi = _mm256_max_ps(_mm256_blend_ps(negInf, b, 1), rowHi);
    lo = _mm256_min_ps(rowLo, lo);
    hi = _mm256_max_ps(rowHi, hi);
  }
  all->lo[0] = _mm256_castps256_ps128(lo);
  all->lo[1] = _mm256_extractf128_ps(lo, 1);
  all->hi[0] = _mm256_castps256_ps128(hi);
  all->hi[1] = _mm256_extractf128_ps(hi, 1);
}

bool WideLanes() {
  static const bool has = [] {
    __builtin_cpu_init();
    // The feature check includes the system's saving of the wide registers.
    return __builtin_cpu_supports("avx");
  }();
  return has;
}
#endif

using TileRowsFn = void (*)(RangeLanes*, const uint8_t*, const uint8_t*, uint8_t*);

template <bool kCopy>
TileRowsFn PickTileRows() {
#if defined(__x86_64__)
  if (WideLanes()) return TakeTileRowsWide<kCopy>;
#endif
  return TakeTileRows<kCopy>;
}

// The bottom edge row below a chunk: 33 values, one a tile, in lane 0.
void TakeBottomRow(RangeLanes* all, const uint8_t* row, float beyond) {
  for (uint32_t i = 0; i < kTrnMapTile; ++i) all->TakeLane0(LoadF32(row + i * sizeof(float)));
  all->TakeLane0(beyond);
}
}  // namespace

void TrnTiledRepeatRightEdge(TrnTiled* map, uint32_t y0, uint32_t y1) {
  const uint32_t e = map->elemSize;
  for (uint32_t y = y0; y < y1; ++y) std::memcpy(TrnTiledAt(map, map->w, y), TrnTiledAt(map, map->w - 1, y), e);
}

void TrnTiledRepeatBottomEdge(TrnTiled* map) {
  const uint32_t e = map->elemSize;
  for (uint32_t x = 0; x <= map->w; ++x) std::memcpy(TrnTiledAt(map, x, map->h), TrnTiledAt(map, x, map->h - 1), e);
}

void TrnMapUpdateRanges(TrnMap* map, int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1) {
  const int32_t chunksX = int32_t(map->w / kTrnMapTile), chunksY = int32_t(map->h / kTrnMapTile);
  EDASSERTMSG(cx0 >= 0 && cy0 >= 0 && cx1 <= chunksX && cy1 <= chunksY, "TrnMap");
  const TrnTiled* heights = &map->heights;
  const TileRowsFn takeTile = PickTileRows<false>();
  for (int32_t cy = cy0; cy < cy1; ++cy) {
    for (int32_t cx = cx0; cx < cx1; ++cx) {
      // The chunk's tile and the one to its right (a full tile or the edge
      // column), whose column 0 has the same row stride.
      const uint32_t slot = uint32_t(cy) * heights->tilesX + uint32_t(cx);
      RangeLanes all = RangeLanes::Empty();
      takeTile(&all, heights->tiles[slot], heights->tiles[slot + 1], nullptr);
      // Row 0 of the tile row below; the bottom edge holds one value a tile.
      const uint32_t x = uint32_t(cx) * kTrnMapTile, y = uint32_t(cy + 1) * kTrnMapTile;
      const uint8_t* below = TrnTiledAt(heights, x, y);
      const float beyond = LoadF32(TrnTiledAt(heights, x + kTrnMapTile, y));
      if (y == map->h) {
        TakeBottomRow(&all, below, beyond);
      } else {
        all.TakeRowAndBeyond(below, beyond);
      }
      map->ranges[uint32_t(cy * chunksX + cx)] = all.Fold();
    }
  }
}

void TrnMapReadHeights(TrnMap* map, const uint8_t* payload) {
  TrnTiled* heights = &map->heights;
  const uint32_t tilesX = map->w / kTrnMapTile, tilesY = map->h / kTrnMapTile;
  const TileRowsFn copyTile = PickTileRows<true>();
  const size_t tileBytes = kTrnMapTile * kRowBytes, tileRowBytes = tilesX * tileBytes;
  for (uint32_t ty = 0; ty < tilesY; ++ty) {
    for (uint32_t tx = 0; tx < tilesX; ++tx) {
      const uint8_t* tile = payload + ty * tileRowBytes + tx * tileBytes;
      // Beyond the last tile the edge column repeats the tile's last column.
      const uint8_t* beyond = tx + 1 == tilesX ? tile + (kTrnMapTile - 1) * sizeof(float) : tile + tileBytes;
      RangeLanes all = RangeLanes::Empty();
      copyTile(&all, tile, beyond, heights->tiles[ty * heights->tilesX + tx]);
      if (ty + 1 == tilesY) {
        // The bottom edge row repeats the tile's last row.
        const size_t last = tileBytes - kRowBytes;
        TakeBottomRow(&all, tile + last, LoadF32(beyond + last));
      } else {
        all.TakeRowAndBeyond(tile + tileRowBytes, LoadF32(beyond + tileRowBytes));
      }
      map->ranges[ty * tilesX + tx] = all.Fold();
    }
    TrnTiledRepeatRightEdge(heights, ty * kTrnMapTile, (ty + 1) * kTrnMapTile);
  }
  TrnTiledRepeatBottomEdge(heights);
}

void TrnMapUpdateAllRanges(TrnMap* map) {
  TrnMapUpdateRanges(map, 0, 0, int32_t(map->w / kTrnMapTile), int32_t(map->h / kTrnMapTile));
}

// ---- Shadow set ---------------------------------------------------------------------------

namespace {
// Zeroed masks of the set's own, one a chunk.
void ZeroMasks(TrnShadowSet* set) {
  set->masks.SetCount(0);
  set->masks.GrowToCount(set->entries.Count() * TRN_SHADOW_MASK_BYTES);
  set->masks.ZeroRange(0, set->masks.Count());
  for (uint32_t i = 0; i < set->entries.Count(); ++i) set->entries[i].mask = set->masks.Data() + i * TRN_SHADOW_MASK_BYTES;
}
}  // namespace

void TrnShadowSetInit(TrnShadowSet* set, uint32_t chunksX, uint32_t chunksY, bool masksFilled) {
  set->chunksX = chunksX;
  set->chunksY = chunksY;
  const uint32_t n = chunksX * chunksY;
  set->storage.SetCount(0);
  set->entries.SetCount(0);
  set->entries.GrowToCount(n);
  for (uint32_t i = 0; i < n; ++i) set->entries[i] = {0, nullptr, nullptr};
  set->masks = Array<uint8_t>();
  if (!masksFilled) ZeroMasks(set);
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
  ZeroMasks(set);
}

bool TrnShadowSetRead(TrnShadowSet* set, const uint8_t** cursor, const uint8_t* end) {
  // Each blob's length comes from the data and is checked against what is
  // left before the walk goes on, so the storage never outgrows the payload.
  ByteReader r(*cursor, end);
  const uint32_t count = set->entries.Count();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n = 0;
    if (!r.U32(&n) || !r.Take(n) || !r.Take(TRN_SHADOW_MASK_BYTES)) return false;
  }
  // The blobs are kept as read, in one copy: the coded rows and the masks
  // point into it, and the lengths between them stay (a few bytes a chunk)
  // rather than copying each part on its own.
  const size_t bytes = size_t(r.pos - *cursor);
  EDASSERTMSG(bytes <= 0xFFFFFFFFu, "TrnMap");
  set->storage.SetCount(0);
  set->storage.SetCapacity(uint32_t(bytes), uint32_t(bytes));
  uint8_t* kept = set->storage.Data();
  if (bytes) std::memcpy(kept, *cursor, bytes);
  for (TrnShadowEntry& e : set->entries) {
    e.length = ByteGetU32(kept);
    e.rows = kept + 4;
    e.mask = kept + 4 + e.length;
    kept = e.mask + TRN_SHADOW_MASK_BYTES;
  }
  // Masks of the set's own are no longer used.
  set->masks = Array<uint8_t>();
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

void TrnBitMap2Init(TrnBitMap2* map, uint32_t w, uint32_t h, bool filled) {
  map->w = w;
  map->h = h;
  map->bits.SetCount(0);
  map->bits.GrowToCount(w / 4 * h);
  if (!filled) map->bits.ZeroRange(0, map->bits.Count());
}

bool TrnBitMap2Read(TrnBitMap2* map, const uint8_t** cursor, const uint8_t* end) {
  const size_t need = size_t(map->w / 4) * map->h;
  if (size_t(end - *cursor) < need) return false;
  // The input holds 32 x 32-cell tiles of 32 rows of 8 bytes; each output row
  // is written in one go from the same row of every tile of its tile row.
  constexpr uint32_t kTileRowBytes = kTrnMapTile / 4, kTileBytes = kTrnMapTile * kTileRowBytes;
  const uint32_t tilesX = map->w / kTrnMapTile, rowBytes = map->w / 4;
  uint8_t* out = map->bits.Data();
  for (uint32_t ty = 0; ty < map->h / kTrnMapTile; ++ty) {
    const uint8_t* tiles = *cursor + size_t(ty) * tilesX * kTileBytes;
    for (uint32_t r = 0; r < kTrnMapTile; ++r, out += rowBytes) {
      const uint8_t* in = tiles + r * kTileRowBytes;
      for (uint32_t tx = 0; tx < tilesX; ++tx) std::memcpy(out + tx * kTileRowBytes, in + tx * kTileBytes, kTileRowBytes);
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
  if (x < 0 || y < 0 || uint32_t(x) / kTrnMapTile >= map->tilesX || uint32_t(y) / kTrnMapTile >= map->tilesY ||
      uint32_t(x) > map->w || uint32_t(y) > map->h) {
    x = 0;
    y = 0;
  }
  const uint32_t tx = uint32_t(x) / kTrnMapTile, ty = uint32_t(y) / kTrnMapTile;
  it->x = x;
  it->y = y;
  it->slot = ty * map->tilesX + tx;
  it->cur = reinterpret_cast<T*>(map->tiles[it->slot]) + (uint32_t(x) % kTrnMapTile + kTrnMapTile * (uint32_t(y) % kTrnMapTile));
  int32_t runEnd = int32_t(tx * kTrnMapTile + kTrnMapTile);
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
  if (uint32_t(it->x) % kTrnMapTile != kTrnMapTile - 1 && it->cur < it->last) return it->cur[1];
  return ValueAt<float>(it->map, it->x + 1, it->y);
}
float TrnMapIterLeft(const TrnMapIter* it) {
  if (uint32_t(it->x) % kTrnMapTile != 0) return it->cur[-1];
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
    for (uint32_t tx = 0; tx < map->w / kTrnMapTile; ++tx) {
      std::memcpy(out->Data() + size_t(y) * map->w + tx * kTrnMapTile, TrnTiledAt(&map->heights, tx * kTrnMapTile, y),
                  kTrnMapTile * sizeof(float));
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
