// Zone data blocks in both forms.
#include "support/content/ContentZones.h"

#include "support/content/ContentInternal.h"

namespace {

// Writes the entries column by column: one field for all entries, then the next field. The order
// of these loops is therefore the layout itself.
void Definition(ContentOut& o, const ContentZnDef& d, bool packed) {
  o.U32(d.id);
  if (packed) {
    for (char16_t c : d.name) o.U16(c);
    o.U16(0);
  }
  // Total of models over all entries; it gives the length of the two per-model columns at the end.
  uint32_t m = 0;
  for (const ContentZnEntry& e : d.entries) m += uint32_t(e.models.size());
  o.U32(uint32_t(d.entries.size()));
  o.U32(m);
  for (const ContentZnEntry& e : d.entries) o.U32(e.fadeClass);
  for (const ContentZnEntry& e : d.entries) o.F32(e.size);
  for (const ContentZnEntry& e : d.entries) o.F32(e.exclusion);
  for (const ContentZnEntry& e : d.entries) o.F32(e.density);
  for (const ContentZnEntry& e : d.entries) o.F32(e.scaleVariance);
  for (const ContentZnEntry& e : d.entries) o.U8(e.noise);
  for (const ContentZnEntry& e : d.entries) o.U32(uint32_t(e.models.size()));
  // A model without a weight of its own gets its place counted from 1: three models with weights
  // {4} write 4, 2, 3. Weights beyond the models are dropped.
  for (const ContentZnEntry& e : d.entries)
    for (size_t k = 0; k < e.models.size(); ++k) o.F32(k < e.weights.size() ? e.weights[k] : float(k + 1));
  for (const ContentZnEntry& e : d.entries)
    for (size_t k = 0; k < e.models.size(); ++k) o.U32(k < e.flags.size() ? e.flags[k] : 0);
}

void Level0(ContentOut& o, const ContentZones& z) {
  o.U8(uint32_t(z.level0.size()));
  for (const auto& [index, code] : z.level0) o.U32(index);
  // Two 4-bit codes share a byte, the earlier one in the low half; an odd last code leaves the
  // high half 0. Codes 3, 5, 7 become 0x53, 0x07.
  for (size_t i = 0; i < z.level0.size(); i += 2) {
    const uint32_t lo = z.level0[i].second & 15;
    const uint32_t hi = i + 1 < z.level0.size() ? z.level0[i + 1].second & 15 : 0;
    o.U8(lo | hi << 4);
  }
}

void Zone(ContentOut& o, const ContentZnZone& zone, bool packed) {
  o.U32(zone.defIndex);
  o.U8(zone.seed);
  if (packed) o.U16(zone.heightCode);
  else o.F32(zone.height);
  o.U32(uint32_t(zone.vertices.size()));
  for (const auto& v : zone.vertices) {
    o.F32(v[0]);
    o.F32(v[1]);
  }
  // The packed form ends with the vertices; only the expanded form carries the raster offset and
  // rectangle.
  if (packed) return;
  o.U32(zone.rasterOffset);
  for (int32_t k : zone.rect) o.U32(uint32_t(k));
}

// A Bloated chunk: id, length, payload.
void Chunk(ContentOut& o, uint32_t id, const ContentBytes& payload) {
  o.U8(id);
  o.U32(uint32_t(payload.size()));
  o.Raw(payload);
}

}  // namespace

ContentBytes ContentZonesStripped(const ContentZones& z) {
  ContentBytes b;
  ContentOut o(&b);
  o.U32(z.magic);
  o.U8(z.version);
  // Chunks 1 and 3 have a bare id byte and a 32-bit word where Chunk would put a length, so their
  // contents follow directly. Chunks 2 and 255 do carry their length.
  o.U8(1);
  o.U32(z.unused1);
  o.U32(uint32_t(z.defs.size()));
  for (const ContentZnDef& d : z.defs) Definition(o, d, true);
  ContentBytes level0;
  ContentOut l(&level0);
  Level0(l, z);
  Chunk(o, 2, level0);
  o.U8(3);
  o.U32(z.unused3);
  o.U32(uint32_t(z.zones.size()));
  for (const ContentZnZone& zone : z.zones) Zone(o, zone, true);
  Chunk(o, 255, z.endPayload);
  return b;
}

ContentBytes ContentZonesBloated(const ContentZones& z) {
  ContentBytes b, part;
  ContentOut o(&b), p(&part);
  o.U32(z.magic);
  o.U32(z.version);
  p.U32(uint32_t(z.defs.size()));
  for (const ContentZnDef& d : z.defs) Definition(p, d, false);
  Chunk(o, 1, part);
  // `p` keeps writing to `part`, so it is emptied before each new payload; otherwise the next
  // chunk would repeat the previous one's bytes.
  part.clear();
  Level0(p, z);
  Chunk(o, 2, part);
  part.clear();
  p.U32(uint32_t(z.zones.size()));
  for (const ContentZnZone& zone : z.zones) Zone(p, zone, false);
  Chunk(o, 3, part);
  Chunk(o, 4, z.rasters);
  Chunk(o, 255, z.endPayload);
  return b;
}

std::u16string ContentZonesNamePool(const ContentZones& z) {
  std::u16string pool;
  for (const ContentZnDef& d : z.defs)
    for (const ContentZnEntry& e : d.entries)
      for (const std::u16string& name : e.models) {
        // Repeated names are added again, so the pool holds one name per model counted in
        // Definition.
        pool += name;
        pool.push_back(0);
      }
  return pool;
}

std::vector<std::array<float, 2>> ContentZnRect(float x0, float y0, float x1, float y1) {
  // Clockwise with y pointing up, given x0 < x1 and y0 < y1; swapping just one pair reverses the
  // turn.
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}
