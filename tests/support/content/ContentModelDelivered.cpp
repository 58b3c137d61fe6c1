// The delivered form of a model file: the expanded chunks' sections with
// their counts in front, geosets compressed (packed unit vectors, run-offset
// texture coordinates), and the version words of the small chunks. Written
// from the model's records and the expanded file's section map, not from the
// model module's decoders.
#include "support/content/Content.h"
#include "support/content/ContentInternal.h"

#include <algorithm>
#include <cmath>

namespace {

using Out = ContentOut;

// Two words of a unit vector: x over 16 bits, y over 15, the sign of z on top.
void PutPackedVector(Out& o, const ContentVec3& v) {
  auto quantise = [](float value, float scale, uint32_t max) {
    const float q = std::round((std::clamp(value, -1.0f, 1.0f) + 1.0f) * scale);
    return std::min<uint32_t>(uint32_t(q), max);
  };
  o.U16(quantise(v[0], 65535.0f / 2, 0xFFFF));
  o.U16(quantise(v[1], 32767.0f / 2, 0x7FFF) | (v[2] < 0 ? 0x8000 : 0));
}

// Integer run offsets with 16-bit fractions, one run list per coordinate.
struct Runs {
  std::vector<uint16_t> lengths;
  std::vector<int16_t> offsets;
  void Add(int16_t offset) {
    if (!lengths.empty() && offsets.back() == offset && lengths.back() < 0xFFFF) {
      ++lengths.back();
    } else {
      lengths.push_back(1);
      offsets.push_back(offset);
    }
  }
};

uint16_t Fraction(float value, int16_t offset) {
  const float f = std::round((value - float(offset)) * 65535.0f);
  return uint16_t(std::clamp(f, 0.0f, 65535.0f));
}

const ContentBytes* Section(const ContentModelFile& expanded, ContentModelSection section, ContentBytes* scratch) {
  const ContentModelPlace* place = expanded.Place(4000, section);
  scratch->clear();
  if (place) {
    const ContentBytes& chunk = *expanded.Chunk(4000);
    scratch->assign(chunk.begin() + ptrdiff_t(place->offset), chunk.begin() + ptrdiff_t(place->offset + place->size));
  }
  return scratch;
}

}  // namespace

ContentBytes ContentModelPackedGeoset(const ContentModelGeoset& g, uint32_t flags) {
  ContentBytes bytes;
  Out o(&bytes);
  const uint32_t V = uint32_t(g.positions.size()), t = uint32_t(g.texSets.size());
  if (!g.tangents.empty()) flags |= 0x08;
  if (!g.binormals.empty()) flags |= 0x10;
  if (g.packedFlag20) flags |= 0x20;
  // Group vertex counts from the runs of the vertices' groups.
  std::vector<uint16_t> groupCounts(g.groupValues.size(), 0);
  for (uint32_t v = 0; v < V; ++v) {
    const uint32_t group = v < g.vertexGroups.size() ? g.vertexGroups[v] : 0;
    if (group < groupCounts.size()) ++groupCounts[group];
  }
  o.U32(flags);
  o.U32(g.material);
  o.U32(uint32_t(g.levels[0].size()));
  o.U32(V);
  o.U32(t);
  o.U32(uint32_t(g.groupValues.size()));
  o.U32(uint32_t(g.boneIndices.size()));
  o.U32(uint32_t(g.items.size()));
  for (uint16_t i : g.levels[0]) o.U16(i);
  for (const auto& p : g.positions) o.Vec(p.data(), 3);
  const ContentVec3 zero{};
  for (uint32_t v = 0; v < V; ++v) PutPackedVector(o, v < g.normals.size() ? g.normals[v] : zero);
  for (const auto* stream : {&g.tangents, &g.binormals}) {
    for (const auto& vec : *stream) PutPackedVector(o, vec);
  }
  Runs u, w;
  std::vector<std::pair<uint16_t, uint16_t>> fractions;
  for (const auto& set : g.texSets) {
    for (uint32_t v = 0; v < V; ++v) {
      const ContentVec2 uv = v < set.size() ? set[v] : ContentVec2{};
      const int16_t uo = int16_t(std::floor(uv[0])), vo = int16_t(std::floor(uv[1]));
      u.Add(uo);
      w.Add(vo);
      fractions.push_back({Fraction(uv[0], uo), Fraction(uv[1], vo)});
    }
  }
  o.U16(uint32_t(u.lengths.size()));
  o.U16(uint32_t(w.lengths.size()));
  for (uint16_t n : u.lengths) o.U16(n);
  for (uint16_t n : w.lengths) o.U16(n);
  for (int16_t n : u.offsets) o.U16(uint16_t(n));
  for (int16_t n : w.offsets) o.U16(uint16_t(n));
  for (const auto& [fu, fv] : fractions) {
    o.U16(fu);
    o.U16(fv);
  }
  for (uint16_t n : groupCounts) o.U16(n);
  for (uint32_t value : g.groupValues) o.U8(value);
  for (uint32_t bone : g.boneIndices) o.U8(bone);
  for (const auto& item : g.items) o.Raw(item);
  return bytes;
}

ContentModelFile ContentModelDelivered(const ContentModel& m) {
  const ContentModelFile expanded = ContentModelExpanded(m);
  const ContentModelFile collision = ContentModelCollision(m);
  ContentModelFile file;
  file.type = m.type;

  ContentBytes geo;
  Out o(&geo);
  ContentBytes scratch;
  const ContentBytes& full = *expanded.Chunk(4000);
  ContentBytes header(full.begin(), full.begin() + 48);
  // The section flags name the packed sections present.
  uint32_t flags = uint32_t(header[8]) | uint32_t(header[9]) << 8 | uint32_t(header[10]) << 16 |
                   uint32_t(header[11]) << 24;
  flags = m.packedCloth.empty() ? flags & ~0x20u : flags | 0x20u;
  for (int i = 0; i < 4; ++i) header[8 + i] = uint8_t(flags >> (8 * i));
  o.Raw(header);
  auto counted = [&](ContentModelSection section, std::vector<uint32_t> counts) {
    for (uint32_t c : counts) o.U32(c);
    o.Raw(*Section(expanded, section, &scratch));
  };
  if (!m.lights.empty()) counted(ContentModelSection::Lights, {uint32_t(m.lights.size())});
  if (!m.lightTracks.empty()) counted(ContentModelSection::LightTracks, {uint32_t(m.lightTracks.size())});
  o.Raw(*Section(expanded, ContentModelSection::StageMaterials, &scratch));
  o.Raw(*Section(expanded, ContentModelSection::BinaryMaterials, &scratch));
  if (!m.packedCloth.empty()) o.Raw(ContentModelPackedClothSection(m.packedCloth));
  if (!m.lightning.empty()) {
    uint32_t endpoints = 0, points = 0;
    for (const auto& l : m.lightning) {
      endpoints += uint32_t(l.endpoints.size());
      points += uint32_t(l.points.size());
    }
    counted(ContentModelSection::Lightning, {uint32_t(m.lightning.size()), endpoints, points});
  }
  if (!m.geosets.empty()) {
    o.U32(uint32_t(m.geosets.size()));
    for (const auto& g : m.geosets) o.Raw(ContentModelPackedGeoset(g));
  }
  if (!m.collisionMeshes.empty()) counted(ContentModelSection::CollisionGeosets, {uint32_t(m.collisionMeshes.size())});
  if (!m.unread.empty()) counted(ContentModelSection::Unread, {uint32_t(m.unread.size())});
  if (!m.streaks.empty()) {
    uint32_t segments = 0;
    for (const auto& s : m.streaks) segments += uint32_t(s.segments.size());
    counted(ContentModelSection::Streaks, {uint32_t(m.streaks.size()), segments});
  }
  if (!m.visibilityObjects.empty())
    counted(ContentModelSection::VisibilityObjects, {uint32_t(m.visibilityObjects.size())});
  if (!m.emitters.empty()) {
    uint32_t shapes = 0, obstacles = 0;
    for (const auto& e : m.emitters) {
      shapes += uint32_t(e.shapes.size());
      obstacles += uint32_t(e.obstacles.size());
    }
    const uint32_t size = uint32_t(Section(expanded, ContentModelSection::Clouds, &scratch)->size());
    counted(ContentModelSection::Clouds, {size, uint32_t(m.emitters.size()), shapes, obstacles});
  }
  file.chunks.push_back({3000, std::move(geo)});

  // The small chunks: a version word before the string lists, the others as they are.
  const uint32_t lists[4][2] = {{4005, 3003}, {4006, 3004}, {4013, 3008}, {4014, 3009}};
  for (const auto& [from, to] : lists) {
    const ContentBytes* body = expanded.Chunk(from);
    if (!body) continue;
    ContentBytes wrapped;
    Out w(&wrapped);
    w.U32(1);
    w.Raw(*body);
    file.chunks.push_back({to, std::move(wrapped)});
  }
  const uint32_t same[3][3] = {{4009, 3006, 0}, {4004, 3002, 1}, {4011, 3007, 1}};
  for (const auto& [from, to, fromCollision] : same) {
    const ContentBytes* body = (fromCollision ? collision : expanded).Chunk(from);
    if (body) file.chunks.push_back({to, *body});
  }
  return file;
}
