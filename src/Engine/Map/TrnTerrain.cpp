// The terrain record: creation, import of the terrain block, destruction,
// the terrain row of the map's chunk table and the map's forwarders.
#include "Engine/Map/TrnTerrainApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/MapChunkInternal.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/ZnMapApi.h"
#include "Engine/Services/MsChunkApi.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace {
constexpr uint32_t kTrnTerrainTile = TRN_MAP_TILE;
constexpr float kInvCell = 0.010416667f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kMinLight = 0.01f;

// The terrain header's fixed layout.
struct TrnTerrainHeaderLayout {
  static constexpr size_t width = 0, height = 4, viewDistance = 8, elevation = 12, shade = 16, ambient = 18,
                          diffuse = 22, size = 26;
};
static_assert(TrnTerrainHeaderLayout::size == TRN_DATA_HEADER_SIZE);
// The shine parameters: byte 0 unread, four values.
struct ShineLayout {
  static constexpr size_t a = 1, b = 5, c = 9, d = 13, size = 17;
};
static_assert(ShineLayout::size == TRN_DATA_SHINE_SIZE);

uint32_t SideFromExtent(float extent) {
  uint32_t n = uint32_t(std::lround(extent * kInvCell));
  n = (n + kTrnTerrainTile - 1) / kTrnTerrainTile * kTrnTerrainTile;
  return n ? n : 64;
}

// Everything of TrnCreate's record initialisation up to the defaults.
TrnTerrain* NewTerrain(uint32_t width, uint32_t height, const float bounds[4], uint32_t flags, bool gridsFilled) {
  TrnTerrain* t = new TrnTerrain();
  t->width = width;
  t->height = height;
  t->chunksX = int32_t(width / kTrnTerrainTile);
  t->chunksY = int32_t(height / kTrnTerrainTile);
  t->flags = flags;
  t->x0 = bounds[0];
  t->y0 = bounds[1];
  t->x1 = bounds[2];
  t->y1 = bounds[3];
  TrnMapInit(&t->map, width, height, gridsFilled);
  t->debug = 0;
  TrnChunkTableInit(&t->chunks, width / kTrnTerrainTile, height / kTrnTerrainTile);
  TrnTaskQueuesInit(&t->tasks);
  TrnTexInit(&t->tex, t);
  TrnUpdateInit(&t->update);
  TrnPrefsApply(t);
  if (flags & TRN_FLAG_VARIANT) TrnTexSetVariant(&t->tex, 1);
  return t;
}

// Fills the full tiles (vertices below w and h) of a tiled map with one value.
template <typename T>
void FillFullTiles(TrnTiled* map, T value) {
  for (uint32_t ty = 0; ty < map->h / kTrnTerrainTile; ++ty) {
    for (uint32_t tx = 0; tx < map->w / kTrnTerrainTile; ++tx) {
      T* tile = reinterpret_cast<T*>(map->tiles[ty * map->tilesX + tx]);
      for (uint32_t i = 0; i < kTrnTerrainTile * kTrnTerrainTile; ++i) tile[i] = value;
    }
  }
}

bool GridFits(const ByteReader& payload, const TrnTiled* map) {
  const size_t page = size_t(kTrnTerrainTile) * kTrnTerrainTile * map->elemSize;
  return payload.Left() / page >= size_t(map->w / kTrnTerrainTile) * (map->h / kTrnTerrainTile);
}

// A byte grid's payload (checked by GridFits) into the full tiles, with the
// extra column and row; answers the largest value. The payload's tiles and
// the map's full tiles lie in the same order, one after another. Copied a
// tile row at a time in 16-byte moves that also take the largest value, so
// the payload is read once (four running maxima: the loads do not wait on
// one another), and the edge column while the row is in the cache.
uint8_t ReadByteGrid(const uint8_t* in, TrnTiled* map) {
  __m128i top[4] = {};
  const size_t rowBytes = size_t(map->w) * kTrnTerrainTile;
  for (uint32_t ty = 0; ty < map->h / kTrnTerrainTile; ++ty, in += rowBytes) {
    uint8_t* out = map->tiles[ty * map->tilesX];
    for (size_t i = 0; i < rowBytes; i += 64) {
      for (uint32_t k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16 * k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16 * k), v);
        top[k] = _mm_max_epu8(top[k], v);
      }
    }
    TrnTiledRepeatRightEdge(map, ty * kTrnTerrainTile, (ty + 1) * kTrnTerrainTile);
  }
  TrnTiledRepeatBottomEdge(map);
  uint8_t lanes[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes),
                   _mm_max_epu8(_mm_max_epu8(top[0], top[1]), _mm_max_epu8(top[2], top[3])));
  uint8_t largest = 0;
  for (const uint8_t lane : lanes) largest = lane > largest ? lane : largest;
  return largest;
}

struct ImportContext {
  const float* bounds;
  uint32_t flags;
  TrnTerrain* terrain = nullptr;
  float shine[4] = {};
  bool shineRead = false;
  uint8_t topTexIndex = 0;  // the largest texture index of the grid
};

// The next sub-chunk's payload when it has `id` and fits; the block reader
// moves past it.
bool TakeChunk(ByteReader* r, uint32_t id, ByteReader* payload) {
  uint32_t length = 0;
  if (!MsChunkRead(MapDataForm::Bloated, r, id, &length)) return false;
  *payload = ByteReader(r->pos, length);
  r->pos += length;
  return true;
}

bool TrnTerrainStepMagic(ByteReader* r, ImportContext*) {
  uint32_t magic = 0, version = 0;
  return r->U32(&magic) && r->U32(&version) && magic == TRN_DATA_MAGIC && version == TRN_DATA_VERSION;
}

bool TrnTerrainStepHeader(ByteReader* r, ImportContext* c) {
  ByteReader p(nullptr, size_t(0));
  if (!TakeChunk(r, TRN_DATA_HEADER, &p)) return false;
  const uint8_t* h = p.Take(TrnTerrainHeaderLayout::size);
  if (!h) return false;
  const uint32_t width = MapGetU32(h + TrnTerrainHeaderLayout::width), height = MapGetU32(h + TrnTerrainHeaderLayout::height);
  const float view = MapGetF32(h + TrnTerrainHeaderLayout::viewDistance), elevation = MapGetF32(h + TrnTerrainHeaderLayout::elevation);
  if (uint64_t(width) * height > TRN_IMPORT_MAX_CELLS) return false;
  if (width % kTrnTerrainTile || height % kTrnTerrainTile) return false;
  // A grid without cells has no last column or row to repeat.
  if (width == 0 || height == 0) return false;
  if (!(view >= 0.0f)) return false;
  if (!(elevation >= 0.0f && elevation <= kHalfPi)) return false;
  // The grids that must follow take more bytes than the maps they fill, so a
  // block too short for them is refused before anything is allocated.
  const uint64_t cells = uint64_t(width) * height;
  if (r->Left() < cells * (sizeof(float) + 1 + 1) + cells / 4) return false;
  TrnTerrain* t = NewTerrain(width, height, c->bounds, c->flags, /*gridsFilled=*/true);
  c->terrain = t;
  TrnSetViewDistance(&t->update, view);
  TrnTexSetAmbient(&t->tex, std::fmax(MapGetF32(h + TrnTerrainHeaderLayout::ambient), kMinLight));
  TrnTexSetElevation(&t->tex, elevation);
  TrnTexSetShadeColour(&t->tex, MapGetU16(h + TrnTerrainHeaderLayout::shade));
  TrnTexSetDiffuse(&t->tex, std::fmax(MapGetF32(h + TrnTerrainHeaderLayout::diffuse), kMinLight));
  return true;
}

bool TrnTerrainStepHeights(ByteReader* r, ImportContext* c) {
  ByteReader p(nullptr, size_t(0));
  TrnMap* map = &c->terrain->map;
  if (!TakeChunk(r, TRN_DATA_HEIGHTS, &p) || !GridFits(p, &map->heights)) return false;
  TrnMapReadHeights(map, p.pos);
  return true;
}

bool TrnTerrainStepTexIndex(ByteReader* r, ImportContext* c) {
  ByteReader p(nullptr, size_t(0));
  TrnTiled* map = &c->terrain->map.texIndex;
  if (!TakeChunk(r, TRN_DATA_TEXINDEX, &p) || !GridFits(p, map)) return false;
  c->topTexIndex = ReadByteGrid(p.pos, map);  // for the tables that follow
  return true;
}

// One byte n, then n bytes.
const uint8_t* ReadTable(ByteReader* r, uint32_t id, uint32_t* n) {
  ByteReader p(nullptr, size_t(0));
  if (!TakeChunk(r, id, &p) || !p.U8(n)) return nullptr;
  // An empty table still answers a non-null pointer.
  return *n ? p.Take(*n) : p.pos ? p.pos : reinterpret_cast<const uint8_t*>("");
}

bool TrnTerrainStepByteTable(ByteReader* r, ImportContext* c) {
  uint32_t n = 0;
  const uint8_t* bytes = ReadTable(r, TRN_DATA_BYTETABLE, &n);
  if (!bytes) return false;
  TrnMapSetByteTable(&c->terrain->map, n, bytes);
  return true;
}

bool TrnTerrainStepFlagTable(ByteReader* r, ImportContext* c) {
  uint32_t n = 0;
  const uint8_t* bytes = ReadTable(r, TRN_DATA_FLAGTABLE, &n);
  if (!bytes) return false;
  uint32_t values[256];
  for (uint32_t i = 0; i < n; ++i) values[i] = bytes[i] & 0x7Fu;
  TrnMap* map = &c->terrain->map;
  TrnMapSetFlagTable(map, n, values);
  // Every texture index below the tables' count, so that the run-time
  // lookups of a vertex's flags never meet an index the tables do not hold.
  return map->flagTable.Count() == map->byteTable.Count() && c->topTexIndex < map->byteTable.Count();
}

bool TrnTerrainStepBitMap2(ByteReader* r, ImportContext* c) {
  ByteReader p(nullptr, size_t(0));
  if (!TakeChunk(r, TRN_DATA_BITMAP2, &p)) return false;
  const uint8_t* cursor = p.pos;
  return TrnBitMap2Read(&c->terrain->map.bits2, &cursor, p.end);
}

bool TrnTerrainStepIntensity(ByteReader* r, ImportContext* c) {
  ByteReader p(nullptr, size_t(0));
  TrnTiled* map = &c->terrain->map.intensity;
  if (!TakeChunk(r, TRN_DATA_INTENSITY, &p) || !GridFits(p, map)) return false;
  ReadByteGrid(p.pos, map);
  return true;
}

bool TrnTerrainStepShadows(ByteReader* r, ImportContext* c) {
  ByteReader p(nullptr, size_t(0));
  if (!TakeChunk(r, TRN_DATA_SHADOWS, &p)) return false;
  const uint8_t* cursor = p.pos;
  return TrnShadowSetRead(&c->terrain->map.shadows, &cursor, p.end);
}

bool TrnTerrainStepShine(ByteReader* r, ImportContext* c) {
  const uint8_t* back = r->pos;
  uint32_t id = 0, length = 0;
  if (!MsChunkReadAny(MapDataForm::Bloated, r, &id, &length) || id != TRN_DATA_BITMAP2) {
    r->pos = back;
    return true;
  }
  if (length > r->Left() || length < ShineLayout::size) return false;
  const uint8_t* s = r->pos;
  r->pos += length;
  TrnTexSetShine(&c->terrain->tex, nullptr, MapGetF32(s + ShineLayout::d), MapGetF32(s + ShineLayout::c),
                 MapGetF32(s + ShineLayout::a), MapGetF32(s + ShineLayout::b));
  return true;
}

bool TrnTerrainStepEnd(ByteReader* r, ImportContext*) {
  ByteReader p(nullptr, size_t(0));
  return TakeChunk(r, MS_CHUNK_END, &p);
}

struct ImportStep {
  float weight;
  bool (*run)(ByteReader*, ImportContext*);
};
constexpr ImportStep kTrnTerrainSteps[] = {
    {0.04f, TrnTerrainStepMagic},     {0.10f, TrnTerrainStepHeader},    {0.10f, TrnTerrainStepHeights},   {0.10f, TrnTerrainStepTexIndex},
    {0.10f, TrnTerrainStepByteTable}, {0.10f, TrnTerrainStepFlagTable}, {0.10f, TrnTerrainStepBitMap2},   {0.12f, TrnTerrainStepIntensity},
    {0.12f, TrnTerrainStepShadows},   {0.04f, TrnTerrainStepShine},     {0.12f, TrnTerrainStepEnd},
};

// The names after the shine file (when flag 0x08 names one) go to the
// texture set; false when there are more than the texture set can hold.
bool HandOverNames(TrnTerrain* t, const wchar* names) {
  const wchar* rest = names;
  if ((t->flags & TRN_FLAG_SHINE) && *rest) {
    const TrnTex& tex = t->tex;
    TrnTexSetShine(&t->tex, rest, tex.shineStrength, tex.shineScale, tex.shineNScale, tex.shineHeight);
    while (*rest) ++rest;
    ++rest;
  }
  uint32_t count = 0;
  for (const wchar* p = rest; *p; ++p) {
    while (*p) ++p;
    ++count;
  }
  if (count > TRN_TEXTURE_MAX) return false;
  TrnTexSetFiles(&t->tex, rest);
  return true;
}

void CheckTerrain(const TrnTerrain* terrain, const char* who) {
  EDASSERTMSG(terrain, who);
  EDASSERTMSG(terrain->busy == 0, who);
}
}  // namespace

// ---- Creation, import, destruction ---------------------------------------------------

TrnTerrain* TrnCreate(const float bounds[4], uint32_t flags) {
  EDASSERTMSG(bounds, "TrnCreate");
  const float extentX = bounds[2] - bounds[0], extentY = bounds[3] - bounds[1];
  EDASSERTMSG(extentX >= 0.0f && extentY >= 0.0f, "TrnCreate");
  const uint32_t columns = SideFromExtent(extentX), rows = SideFromExtent(extentY);
  EDASSERTMSG(columns <= TRN_CREATE_MAX_SIDE && rows <= TRN_CREATE_MAX_SIDE, "TrnCreate");
  const float fitted[4] = {bounds[0], bounds[3] - TRN_CELL_SIZE * float(rows), bounds[0] + TRN_CELL_SIZE * float(columns),
                           bounds[3]};
  TrnTerrain* t = NewTerrain(columns, rows, fitted, flags, /*gridsFilled=*/false);
  FillFullTiles(&t->map.heights, -100.0f);
  FillFullTiles<uint8_t>(&t->map.texIndex, 0);
  const uint8_t zero = 0;
  const uint32_t zeroFlag = 0;
  TrnMapSetByteTable(&t->map, 1, &zero);
  TrnMapSetFlagTable(&t->map, 1, &zeroFlag);
  const float i = std::fmin(t->tex.ambient + t->tex.diffuse * std::sin(t->tex.elevation), 1.0f);
  FillFullTiles(&t->map.intensity, uint8_t(std::lround(255.0f * i)));
  TrnTexSetFiles(&t->tex, nullptr);
  TrnTexSetShadeColourRgb(&t->tex, 0, 0, 0);
  return t;
}

TrnTerrain* TrnImport(const float bounds[4], uint32_t flags, uint32_t size, const void* data, const wchar* names,
                      MsProgress* progress) {
  EDASSERTMSG(bounds && (data || size == 0), "TrnDataImport");
  EDASSERTMSG(names && progress, "TrnDataImport");
  ImportContext c;
  c.bounds = bounds;
  c.flags = flags;
  ByteReader r(data ? data : "", size);
  bool ok = true;
  for (const ImportStep& step : kTrnTerrainSteps) {
    MsProgressPush(progress, step.weight);
    ok = step.run(&r, &c);
    MsProgressPop(progress);
    if (!ok) break;
    MsProgressReport(progress, 0);
  }
  if (ok) ok = HandOverNames(c.terrain, names);
  if (!ok) {
    if (c.terrain) TrnDestroy(c.terrain);
    LogMsg(2, "Terrain: Failed to import data.");
    return nullptr;
  }
  return c.terrain;
}

void TrnDestroy(TrnTerrain* terrain) {
  CheckTerrain(terrain, "TrnDestroy");
  TrnFlushTasks(terrain);
  // Tasks the flush left (suspended, or more than its budget) have no terrain to work on.
  TrnDropTasks(terrain);
  TrnUpdateDestroy(&terrain->update);
  TrnTexDestroy(&terrain->tex);
  TrnTaskQueuesDestroy(&terrain->tasks);
  TrnChunkTableDestroy(&terrain->chunks);
  TrnMapDestroy(&terrain->map);
  delete terrain;
  TrnQueryLineRelease();
  TrnQueryGeoRelease();
}

// ---- The map's forwarders ------------------------------------------------------------------

bool MapTerrainIterInit(TrnMapIter* it, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MapState* map = MapGetCurrent();
  if (!map || !map->terrain) return false;
  TrnMapIterInit(it, map->terrain, x0, y0, x1, y1);
  return true;
}

bool MapTerrainTexIterInit(TrnMapTexIter* it, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  MapState* map = MapGetCurrent();
  if (!map || !map->terrain) return false;
  TrnMapTexIterInit(it, map->terrain, x0, y0, x1, y1);
  return true;
}

const uint32_t* MapTerrainGetFlagTable(uint32_t* count) {
  MapState* map = MapGetCurrent();
  *count = 0;
  if (!map || !map->terrain) return nullptr;
  return TrnMapGetFlagTable(map->terrain, count);
}

// ---- The terrain row -----------------------------------------------------------------------

namespace {
constexpr wchar kTrnTerrainNoNames[2] = {0, 0};

// The zones place their models on the terrain; they come earlier in every
// load list that has them (the server's has none).
void HandToZones(int32_t kind, ZnZoneSet* zones, TrnTerrain* terrain) {
  EDASSERTMSG(zones || kind == MAP_KIND_SERVER, "terrain made before the zones");
  if (zones) ZnSetTerrain(zones, terrain);
}

void TerrainCreate(float, float, int32_t kind, MapDataForm, MsProgress*, MapState* map) {
  EDASSERTMSG(!map->terrain, "terrain made twice");
  const MapRect& b = map->params.bounds;
  const float bounds[4] = {b.x0, b.y0, b.x1, b.y1};
  map->terrain = TrnCreate(bounds, map->params.flags);
  HandToZones(kind, map->zones, map->terrain);
}

bool TerrainImport(MapDataForm, const wchar*, int32_t kind, uint32_t, uint32_t size, const void* data,
                   const wchar* names, MsProgress* progress, MapState* map) {
  EDASSERTMSG(!map->terrain, "terrain made twice");
  const MapRect& b = map->params.bounds;
  const float bounds[4] = {b.x0, b.y0, b.x1, b.y1};
  MsProgress local;
  map->terrain = TrnImport(bounds, map->params.flags, size, data, names ? names : kTrnTerrainNoNames,
                           progress ? progress : &local);
  if (map->terrain) HandToZones(kind, map->zones, map->terrain);
  return map->terrain != nullptr;
}

void TerrainDestroy(MapDataForm, MapState* map) {
  if (!map->terrain) return;
  if (map->zones) ZnSetTerrain(map->zones, nullptr);
  TrnDestroy(map->terrain);
  map->terrain = nullptr;
}

[[maybe_unused]] const bool s_trnTerrainRow = [] {
  MapChunkTypeRegister(MAP_CHUNK_TERRAIN, TerrainCreate, TerrainImport, TerrainDestroy, nullptr);
  return true;
}();
}  // namespace
