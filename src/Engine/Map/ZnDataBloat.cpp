// Expansion of the packed zone data block: definitions lose their names,
// zones get their heights as floats and their coverage rasters.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "Engine/Services/MsChunkApi.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Reads the packed block front to back and appends its expanded counterpart chunk by chunk:
// header, definitions, a copied chunk 2, zones, rasters and the end chunk. Each step returns false
// on bad input, which ends the run. Zones builds the rasters in a scratch population and writes
// their offsets, and Rasters then writes the bytes those offsets point into, so the two must run
// in that order.
constexpr MapDataForm kOut = MapDataForm::Bloated;
// The least a definition can take: its id, the zero that ends an empty name and two counts, 14
// bytes. The zone minimum below is 11. Being 64-bit, they keep the products with a count from the
// data from wrapping.
constexpr uint64_t kStrippedDefinitionMin = 4 + 2 + 8;
constexpr uint64_t kStrippedZoneMin = 4 + 1 + 2 + 4;

// Writes the low byte first, whatever the byte order of the machine.
void ZnDataBloatPutU32(Array<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out->Append(b, 4);
}

void ZnDataBloatPutF32(Array<uint8_t>* out, float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  ZnDataBloatPutU32(out, w);
}

// vertices points into the packed input, so a record is valid only as long as that data.
struct StrippedZone {
  uint32_t defIndex, seed, vertexCount;
  float height;
  const uint8_t* vertices;  // vertexCount x (x, y), unaligned
};

struct ZnDataBloatBloat {
  ByteReader r;
  Array<uint8_t>* out;
  ZnZonePop pop;  // scratch: no partition, no definitions
  std::vector<StrippedZone> zones;

  bool Header() {
    // The version is one byte in the packed form and four in the expanded one.
    uint32_t magic = 0, version = 0;
    if (!r.U32(&magic) || !r.U8(&version)) return false;
    if (magic != ZN_DATA_MAGIC || version != ZN_DATA_VERSION) {
      LogMsg(2, "Zones: packed data of magic 0x%08X version %u, not 0x%08X version %u", magic, version,
             ZN_DATA_MAGIC, ZN_DATA_VERSION);
      return false;
    }
    ZnDataBloatPutU32(out, ZN_DATA_MAGIC);
    ZnDataBloatPutU32(out, ZN_DATA_VERSION);
    return true;
  }

  // The Stripped chunks 1 and 3 carry 4 bytes after their id that nothing uses.
  bool StrippedHeader(uint32_t id) {
    uint32_t got = 0;
    return r.U8(&got) && got == id && r.Take(4);
  }

  bool Definitions() {
    uint32_t d = 0, at = 0;
    if (!StrippedHeader(1) || !r.U32(&d)) return false;
    // Rejects an impossible count before anything is written for it.
    if (d * kStrippedDefinitionMin > r.Left()) return false;
    // The chunk's length is not known yet; at remembers where MsChunkPatchLength fills it in.
    MsChunkWriteHeader(kOut, 1, 0, &at, out);
    ZnDataBloatPutU32(out, d);
    for (uint32_t i = 0; i < d; ++i) {
      uint32_t id = 0, l = 0, m = 0, ch = 1;
      if (!r.U32(&id)) return false;
      // Steps over the name's 16-bit units up to and including the zero; none of them is written.
      while (ch != 0)
        if (!r.U16(&ch)) return false;
      if (!r.U32(&l) || !r.U32(&m)) return false;
      // The bytes that follow the two counts, computed in 64 bits: l of 2 and m of 3 give 50 + 24
      // = 74. They are copied unchanged.
      const uint64_t rest = 25 * uint64_t(l) + 8 * uint64_t(m);
      if (rest > r.Left()) return false;
      ZnDataBloatPutU32(out, id);
      ZnDataBloatPutU32(out, l);
      ZnDataBloatPutU32(out, m);
      out->Append(r.Take(size_t(rest)), uint32_t(rest));
    }
    MsChunkPatchLength(kOut, at, out);
    return true;
  }

  bool CopyChunk(uint32_t want) {
    uint32_t id = 0, length = 0;
    if (!r.U8(&id) || id != want || !r.U32(&length) || length > r.Left()) return false;
    MsChunkWriteHeader(kOut, id, length, nullptr, out);
    out->Append(r.Take(length), length);
    return true;
  }

  // Reads every record first: the rasters' size is known before any is built.
  bool Zones() {
    uint32_t z = 0, at = 0;
    if (!StrippedHeader(3) || !r.U32(&z)) return false;
    if (z * kStrippedZoneMin > r.Left()) return false;
    // The check above bounds z by the bytes present, so a false count cannot force a huge
    // allocation.
    zones.resize(z);
    uint64_t rasterBytes = 0;
    std::vector<Vec2> vertices;
    for (StrippedZone& zone : zones) {
      // q spreads 65536 steps over -25000 up to just below 25000, about 0.763 each: 0 gives -25000
      // and 32768 gives 0.
      uint32_t q = 0;
      if (!r.U32(&zone.defIndex) || !r.U8(&zone.seed) || !r.U16(&q) || !r.U32(&zone.vertexCount)) return false;
      // Exact in double, then rounded once: the same float on every build.
      zone.height = static_cast<float>(static_cast<double>(q) * 50000.0 / 65536.0 - 25000.0);
      if (uint64_t(zone.vertexCount) * 8 > r.Left()) return false;
      zone.vertices = r.Take(size_t(zone.vertexCount) * 8);
      if (!Buildable(zone)) continue;
      vertices.resize(zone.vertexCount);
      // Copied because the packed vertices may be unaligned.
      std::memcpy(vertices.data(), zone.vertices, vertices.size() * sizeof(Vec2));
      for (const Vec2& p : vertices)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
          LogMsg(2, "Zones: a packed zone has a vertex that is not a number");
          return false;
        }
      int32_t rect[4];
      // Only the rectangle is computed in this pass; the total is checked after each zone, before
      // any raster memory is used.
      ZnRasterRect(pop.bounds, zone.vertexCount, vertices.data(), rect);
      rasterBytes += ZnRasterRectBytes(rect);
      if (rasterBytes > ZN_RASTER_BYTES_MAX) {
        LogMsg(2, "Zones: the zones' rasters need more than %llu bytes",
               static_cast<unsigned long long>(ZN_RASTER_BYTES_MAX));
        return false;
      }
    }
    MsChunkWriteHeader(kOut, 3, 0, &at, out);
    ZnDataBloatPutU32(out, z);
    for (const StrippedZone& zone : zones) {
      // Zones the import skips pass through with an empty raster, so it
      // logs them and the count stays.
      int32_t rect[4] = {};
      // A skipped zone gets the current end of the raster bytes as its offset, with an all-zero
      // rectangle.
      uint32_t offset = pop.rasters.Count();
      if (Buildable(zone)) {
        vertices.resize(zone.vertexCount);
        std::memcpy(vertices.data(), zone.vertices, vertices.size() * sizeof(Vec2));
        const IZones::Zone* built =
            ZnZoneCreate(&pop, zone.vertexCount, vertices.data(), zone.seed, zone.height, ZN_RASTER_NONE, nullptr);
        offset = built->rasterOffset;
        std::memcpy(rect, built->raster, sizeof(rect));
      }
      ZnDataBloatPutU32(out, zone.defIndex);
      out->Add(uint8_t(zone.seed));
      ZnDataBloatPutF32(out, zone.height);
      ZnDataBloatPutU32(out, zone.vertexCount);
      out->Append(zone.vertices, zone.vertexCount * 8);
      ZnDataBloatPutU32(out, offset);
      for (int32_t k : rect) ZnDataBloatPutU32(out, static_cast<uint32_t>(k));
    }
    ZnPopCompact(&pop);
    MsChunkPatchLength(kOut, at, out);
    return true;
  }

  // Both passes use this same test, so the second builds only zones whose vertices were found
  // finite and whose rasters were counted.
  static bool Buildable(const StrippedZone& zone) {
    return zone.vertexCount >= 3 && zone.vertexCount <= ZN_ZONE_VERTICES_MAX;
  }

  bool Rasters() {
    const Array<uint8_t>& bytes = ZnPopRasterBytes(&pop);
    MsChunkWriteHeader(kOut, 4, bytes.Count(), nullptr, out);
    out->Append(bytes.Data(), bytes.Count());
    return true;
  }
};

}  // namespace

bool ZnBloat(const float bounds[4], uint32_t, uint32_t length, const uint8_t* data, Array<uint8_t>* out) {
  EDASSERTMSG(length == 0 || data, "ZnApi: zone data of nonzero length without bytes");
  EDASSERTMSG(out, "ZnApi: expansion without an output array");
  // With length 0 data may be null; the reader still gets a pointer, and Header fails at its first
  // read.
  ZnDataBloatBloat b{ByteReader(data ? data : reinterpret_cast<const uint8_t*>(""), length), out, {}, {}};
  ZnPopInit(&b.pop, bounds, false);
  const bool ok = b.Header() && b.Definitions() && b.CopyChunk(2) && b.Zones() && b.Rasters() &&
                  b.CopyChunk(MS_CHUNK_END);
  if (!ok) LogMsg(2, "Zones: the packed zone data could not be expanded");
  return ok;
}
