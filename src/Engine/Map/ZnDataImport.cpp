// Import of the expanded zone data block.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "Engine/Services/MsChunkApi.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Reads a zone data block front to back into a new ZnZoneSet: a header, chunk 1 with definitions,
// chunk 2 with level-0 models, chunk 3 with zones, chunk 4 with raster bytes, then the end chunk.
// One Import object carries the reader, the place in the separate name pool and two lists that
// later steps depend on: the names gathered from the definitions, which level-0 models index, and
// the zones whose raster offsets Rasters checks and shifts. The steps therefore run in data order.
// The first one to fail stops the import, and ZnImport then deletes the set and returns null.
constexpr MapDataForm kForm = MapDataForm::Bloated;
// The fewest bytes a record can take: a definition (id, L, M) and a zone
// (index, seed, height, count, offset, rectangle).
constexpr uint64_t kDefinitionMin = 12;
constexpr uint64_t kZoneMin = 4 + 1 + 4 + 4 + 4 + 16;

// Resizes before asking the reader for the bytes, so n has to be bounded beforehand: Definition
// and Zones compare it with r.Left(), and Level0Models reads it with U8.
template <typename T>
bool TakeArray(ByteReader* r, uint32_t n, std::vector<T>* out) {
  out->resize(n);
  const uint8_t* p = r->Take(size_t(n) * sizeof(T));
  if (!p) return false;
  // An empty vector may give a null data pointer, which memcpy must not receive even for zero
  // bytes.
  if (n) std::memcpy(out->data(), p, size_t(n) * sizeof(T));
  return true;
}

bool TakeF32(ByteReader* r, float* v) {
  uint32_t w = 0;
  if (!r->U32(&w)) return false;
  std::memcpy(v, &w, sizeof(*v));
  return true;
}

struct Import {
  ZnZoneSet* set;
  ByteReader r;
  const wchar* pool;
  const wchar* poolEnd;
  std::vector<const wchar*> names;  // every model name taken, in order
  std::vector<IZones::Zone*> stored;  // zones whose raster chunk 4 holds

  // Hands out a pointer into the pool rather than a copy, and moves past the terminator. A last
  // name without a terminator fails, as does an empty or null pool, where pool equals poolEnd from
  // the start.
  bool TakeName(const wchar** out) {
    const wchar* at = pool;
    while (pool < poolEnd && *pool) ++pool;
    if (pool == poolEnd) return false;
    ++pool;
    *out = at;
    return true;
  }

  bool Header() {
    uint32_t magic = 0, version = 0;
    if (!r.U32(&magic) || !r.U32(&version)) return false;
    if (magic != ZN_DATA_MAGIC || version != ZN_DATA_VERSION) {
      LogMsg(2, "Zones: data of magic 0x%08X version %u, not 0x%08X version %u", magic, version, ZN_DATA_MAGIC,
             ZN_DATA_VERSION);
      return false;
    }
    return true;
  }

  bool Definition() {
    uint32_t id = 0, l = 0, m = 0;
    if (!r.U32(&id) || !r.U32(&l) || !r.U32(&m)) return false;
    // An entry takes 25 bytes, six 4-byte values and one noise byte, and a model takes 8, a weight
    // and flags. With l = 2 and m = 3 that is 74 bytes. The sum is formed in 64 bits so large
    // counts cannot wrap, and once it passes, the TakeArray calls below cannot run short, which is
    // why their results are ignored.
    if (25 * uint64_t(l) + 8 * uint64_t(m) > r.Left()) return false;
    std::vector<uint32_t> fade, modelCounts, flags;
    std::vector<float> size, exclusion, density, variance, weights;
    std::vector<uint8_t> noise;
    TakeArray(&r, l, &fade);
    TakeArray(&r, l, &size);
    TakeArray(&r, l, &exclusion);
    TakeArray(&r, l, &density);
    TakeArray(&r, l, &variance);
    TakeArray(&r, l, &noise);
    TakeArray(&r, l, &modelCounts);
    TakeArray(&r, m, &weights);
    TakeArray(&r, m, &flags);
    std::vector<ZnDefEntryData> entries(l);
    for (uint32_t i = 0; i < l; ++i)
      entries[i] = {fade[i], size[i], exclusion[i], density[i], variance[i], noise[i], modelCounts[i]};
    std::vector<const wchar*> own(m);
    for (uint32_t k = 0; k < m; ++k) {
      if (!TakeName(&own[k])) {
        LogMsg(2, "Zones: the file-name list ends before definition %u's models", id);
        return false;
      }
      names.push_back(own[k]);
    }
    // Whether the entries' model counts add up to m is checked in ZnDefCreate, which also copies
    // the arrays and names, so these local vectors may go.
    return ZnDefCreate(&set->defs, id, nullptr, l, entries.data(), m, weights.data(), flags.data(), own.data()) !=
           nullptr;
  }

  bool Definitions() {
    uint32_t d = 0;
    if (!MsChunkRead(kForm, &r, 1) || !r.U32(&d)) return false;
    if (d * kDefinitionMin > r.Left()) return false;
    for (uint32_t i = 0; i < d; ++i)
      if (!Definition()) return false;
    return true;
  }

  bool Level0Models() {
    uint32_t n = 0;
    if (!MsChunkRead(kForm, &r, 2) || !r.U8(&n)) return false;
    if (n == 0) return true;
    std::vector<uint32_t> index;
    if (!TakeArray(&r, n, &index)) return false;
    // Size codes are packed two to a byte, low half first, so an odd count rounds up: 5 models
    // take 3 bytes, and model 3 uses the high half of byte 1.
    const uint8_t* codes = r.Take((n + 1) / 2);
    if (!codes) return false;
    std::vector<const wchar*> list(n);
    std::vector<uint32_t> widths(n), heights(n);
    for (uint32_t i = 0; i < n; ++i) {
      if (index[i] >= names.size()) {
        LogMsg(2, "Zones: level-0 model %u names model %u of %zu", i, index[i], names.size());
        return false;
      }
      list[i] = names[index[i]];
      ZnTextureSize((codes[i / 2] >> (4 * (i % 2))) & 15, &widths[i], &heights[i]);
    }
    ZnLevel0ModelsLoad(&set->models, n, list.data(), widths.data(), heights.data());
    return true;
  }

  bool Zones() {
    uint32_t z = 0;
    if (!MsChunkRead(kForm, &r, 3) || !r.U32(&z)) return false;
    if (z * kZoneMin > r.Left()) return false;
    std::vector<Vec2> vertices;
    for (uint32_t i = 0; i < z; ++i) {
      uint32_t defIndex = 0, seed = 0, v = 0, offset = 0;
      float height = 0;
      if (!r.U32(&defIndex) || !r.U8(&seed) || !TakeF32(&r, &height) || !r.U32(&v)) return false;
      // Covers 8 bytes for each vertex plus 20 for the offset and rectangle, 44 bytes for a
      // triangle, so the reads below go unchecked.
      if (uint64_t(v) * 8 + 20 > r.Left()) return false;
      TakeArray(&r, v, &vertices);
      int32_t rect[4];
      r.U32(&offset);
      for (int32_t& k : rect) {
        uint32_t w = 0;
        r.U32(&w);
        k = static_cast<int32_t>(w);
      }
      // Tested only after the zone's bytes are consumed, so that skipping it leaves the reader at
      // the next zone. Unlike the failures below, this does not end the import.
      if (v > ZN_ZONE_VERTICES_MAX) {
        LogMsg(2, "Zone vertex count exceeded 100");
        continue;
      }
      for (const Vec2& p : vertices)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
          LogMsg(2, "Zones: zone %u has a vertex that is not a number", i);
          return false;
        }
      if (!std::isfinite(height)) {
        LogMsg(2, "Zones: zone %u has a height that is not a number", i);
        return false;
      }
      // The width is taken in 64 bits because the difference of two int32 edges can overflow. The
      // test also applies to zones without a stored raster, before their rectangle is recomputed.
      if (rect[0] > rect[2] || rect[1] > rect[3] || (int64_t(rect[2]) - rect[0]) % 4 != 0) {
        LogMsg(2, "Zones: zone %u has a raster rectangle it cannot hold", i);
        return false;
      }
      // The size is checked before ZnZoneAdd, since a zone without a stored raster has its own
      // built during creation.
      if (offset == ZN_RASTER_NONE && v >= 3) {
        ZnRasterRect(set->bounds, v, vertices.data(), rect);
        if (set->pop.rasters.Count() + ZnRasterRectBytes(rect) > ZN_RASTER_BYTES_MAX) {
          LogMsg(2, "Zones: the zones' rasters need more than %llu bytes",
                 static_cast<unsigned long long>(ZN_RASTER_BYTES_MAX));
          return false;
        }
      }
      IZones::Zone* zone = ZnZoneAdd(&set->pop, &set->defs, defIndex, v, vertices.data(), seed,
                                     std::nearbyint(height), offset, rect);
      if (!zone) continue;
      if (set->pop.partitioned) ZnZoneInsert(&set->pop, zone);
      if (offset != ZN_RASTER_NONE) stored.push_back(zone);
    }
    ZnPopCompact(&set->pop);
    // Has to wait until the last zone is added, because a definition with no zones yet would be
    // destroyed. The names list stays valid, as it points into the pool and not into the
    // definitions.
    ZnDefsReleaseUnused(&set->defs);
    return true;
  }

  // Zones without a stored raster (offset ZN_RASTER_NONE) built theirs at
  // creation; the stored bytes follow those, and the stored offsets move
  // with them.
  bool Rasters() {
    uint32_t length = 0;
    if (!MsChunkRead(kForm, &r, 4, &length)) return false;
    const uint8_t* bytes = r.Take(length);
    // Every stored rectangle must lie in the bytes, so coverage questions
    // never read outside them.
    for (const IZones::Zone* zone : stored)
      if (uint64_t(zone->rasterOffset) + ZnRasterRectBytes(zone->raster) > length) {
        LogMsg(2, "Zones: a zone's raster lies outside the raster bytes");
        return false;
      }
    const uint32_t built = set->pop.rasters.Count();
    if (uint64_t(built) + length > ZN_RASTER_BYTES_MAX) return false;
    if (built == 0) {
      ZnRasterLoad(&set->pop, length, bytes);
    } else {
      set->pop.rasters.Append(bytes, length);
      // With 64 bytes built, a stored offset of 16 becomes 80. The range check above must come
      // first, as it compares the unshifted offsets with the stored length.
      for (IZones::Zone* zone : stored) zone->rasterOffset += built;
    }
    return true;
  }

  bool End() { return MsChunkRead(kForm, &r, MS_CHUNK_END); }
};

}  // namespace

ZnZoneSet::~ZnZoneSet() {
  // The zones let go of their definitions first, because ZnDefsFinish asserts that none is still
  // in use.
  for (IZones::Zone* zone : pop.zones)
    if (zone->definition) ZnDefRelease(zone->definition);
  ZnDefsFinish(&defs);
}

void ZnZoneSetDelete(ZnZoneSet* set) {
  if (set && ZnMapGetHooks().releaseMap) ZnMapGetHooks().releaseMap(set);
  delete set;
}

ZnZoneSet* ZnImport(const float bounds[4], uint32_t mapFlags, uint32_t length, const uint8_t* data,
                    const wchar* pool, uint32_t poolChars) {
  EDASSERTMSG(length == 0 || data, "ZnApi: zone data of nonzero length without bytes");
  ZnZoneSet* set = new ZnZoneSet;
  std::memcpy(set->bounds, bounds, sizeof(set->bounds));
  set->mapFlags = mapFlags;
  // Must be set before the definitions are read: ZnDefCreate works out each entry's fade start
  // from it.
  set->defs.distanceScale = ZnGetDistanceScale();
  ZnMapInit(&set->map, bounds, mapFlags, set->defs.distanceScale, true);
  Import im{set, ByteReader(data ? data : reinterpret_cast<const uint8_t*>(""), length), pool,
            pool + (pool ? poolChars : 0), {}, {}};
  const bool ok = ZnPopInit(&set->pop, bounds, true) && im.Header() && im.Definitions() && im.Level0Models() &&
                  im.Zones() && im.Rasters() && im.End() && ZnMapFinishImport(set);
  if (!ok) {
    LogMsg(2, "Zones: the zone data could not be read");
    if (ZnMapGetHooks().releaseMap) ZnMapGetHooks().releaseMap(set);
    delete set;
    return nullptr;
  }
  return set;
}
