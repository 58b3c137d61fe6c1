// The visibility data chunk: occluder heights (walls, buildings) per block,
// coded as bytes with runs. The whole chunk is checked at import so that
// decoding later needs no checks and a bad chunk costs only its heights.
#include "Engine/Map/MapVisApi.h"

#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapChunkInternal.h"

#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"

#include <cmath>
#include <cstring>

struct MapVisData {
  float margin = MAPVIS_DEFAULT_MARGIN;
  int32_t blocksX = 0, blocksY = 0;
  Array<uint8_t> table;  // the block table as stored
};

namespace {
constexpr uint32_t kMagic = 0x44534956;  // "VISD"
constexpr uint32_t kNoRecord = 0xFFFFFFFF;

int32_t BlocksAlong(float from, float to) {
  const double n = std::ceil((double(to) - double(from)) / 3072.0);
  return n > 0 && n < 1e6 ? int32_t(n) : 0;
}

// Walks one record's codes; false when they overrun the table or do not end
// exactly at the 256th entry. `out` (when given) receives the codes.
bool WalkCodes(const uint8_t* p, const uint8_t* end, uint8_t* out) {
  uint32_t n = 0;
  int32_t prev = -1;
  while (n < 256) {
    if (p >= end) return false;
    const uint8_t d = *p++;
    if (out) out[n] = d;
    ++n;
    if (d == prev) {
      if (p >= end) return false;
      const uint32_t m = *p++;
      if (n + m > 256) return false;
      if (out) std::memset(out + n, d, m);
      n += m;
      prev = -1;
    } else {
      prev = d;
    }
  }
  return true;
}

float F32At(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
}  // namespace

MapVisData* MapVisDataImport(const MapRect& bounds, uint32_t size, const void* data) {
  auto bad = [](const char* why) -> MapVisData* {
    LogMsg(2, "Map chunk 'VisData' is malformed (%s); the map has no visibility data", why);
    return nullptr;
  };
  ByteReader r(data, size);
  uint32_t magic = 0, version = 0, marginBits = 0, n = 0;
  if (!r.U32(&magic) || !r.U32(&version) || !r.U32(&marginBits) || !r.U32(&n)) return bad("short header");
  if (magic != kMagic) return bad("bad magic");
  if (version != 0) return bad("bad version");
  const uint8_t* table = r.Take(n);
  if (!table) return bad("table beyond the chunk");
  float margin;
  std::memcpy(&margin, &marginBits, 4);
  if (!std::isfinite(margin)) return bad("bad margin");
  const int32_t bx = BlocksAlong(bounds.x0, bounds.x1), by = BlocksAlong(bounds.y0, bounds.y1);
  const uint64_t offsets = uint64_t(bx) * uint64_t(by);
  if (offsets * 4 > n) return bad("block table too small");
  const uint8_t* end = table + n;
  for (uint64_t i = 0; i < offsets; ++i) {
    const uint32_t off = ByteGetU32(table + i * 4);
    if (off == kNoRecord) continue;
    if (off > n || n - off < 8) return bad("offset beyond the table");
    if (!std::isfinite(F32At(table + off)) || !std::isfinite(F32At(table + off + 4))) return bad("bad scale");
    if (!WalkCodes(table + off + 8, end, nullptr)) return bad("codes overrun");
  }
  auto* vis = new MapVisData;
  vis->margin = margin;
  vis->blocksX = bx;
  vis->blocksY = by;
  vis->table.GrowToCount(n);
  if (n) std::memcpy(vis->table.Data(), table, n);
  return vis;
}

void MapVisDataDestroy(MapVisData* data) { delete data; }

float MapVisDataMargin(const MapVisData* data) { return data->margin; }

bool MapVisDataDecode(const MapVisData* data, int32_t bx, int32_t by, float out[256]) {
  if (bx < 0 || by < 0 || bx >= data->blocksX || by >= data->blocksY) return false;
  const uint8_t* table = data->table.Data();
  const uint32_t off = ByteGetU32(table + (size_t(by) * data->blocksX + bx) * 4);
  if (off == kNoRecord) return false;
  const float base = F32At(table + off), scale = F32At(table + off + 4);
  uint8_t codes[256];
  const bool ok = WalkCodes(table + off + 8, table + data->table.Count(), codes);
  EDASSERTMSG(ok, "visibility data changed after its import");
  for (int i = 0; i < 256; ++i) out[i] = codes[i] ? float(codes[i]) * scale + base : 0.0f;
  return true;
}

// ---- The chunk row ----------------------------------------------------------------------

bool MapVisDataChunkImport(MapDataForm form, const wchar*, int32_t, uint32_t, uint32_t size, const void* data,
                           const wchar*, MsProgress*, MapState* map) {
  if (form != MapDataForm::Bloated) return true;
  if (map->visData) MapVisDataDestroy(map->visData);
  // A malformed chunk costs only its heights: the load goes on.
  map->visData = MapVisDataImport(map->params.bounds, size, data);
  return true;
}

void MapVisDataChunkDestroy(MapDataForm, MapState* map) {
  if (map->visData) MapVisDataDestroy(map->visData);
  map->visData = nullptr;
}
