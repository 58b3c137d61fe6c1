// The delivered form of a model file: the expanded chunks' sections with
// their counts in front, geosets compressed (packed unit vectors, run-offset
// texture coordinates), and the version words of the small chunks. Written
// from the model's records and the expanded file's section map, not from the
// model module's decoders.
#include "support/content/Content.h"
#include "support/content/ContentInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Out = ContentOut;

// Two words of a unit vector: x over 16 bits, y over 15, the sign of z on top.
void PutPackedVector(Out& o, const ContentVec3& v) {
  // Maps -1..1 onto 0..max, clamping input outside that range. For x, -1 gives 0, 1 gives 65535,
  // and 0 falls on 32767.5 and rounds up to 32768.
  auto quantise = [](float value, float scale, uint32_t max) {
    const float q = std::round((std::clamp(value, -1.0f, 1.0f) + 1.0f) * scale);
    return std::min<uint32_t>(uint32_t(q), max);
  };
  o.U16(quantise(v[0], 65535.0f / 2, 0xFFFF));
  // Only the sign of z is kept, in the bit that the 15-bit y leaves free. Its size has to follow
  // from x and y, so the vector must be of unit length to come back.
  o.U16(quantise(v[1], 32767.0f / 2, 0x7FFF) | (v[2] < 0 ? 0x8000 : 0));
}

// Integer run offsets with 16-bit fractions, one run list per coordinate.
struct Runs {
  // The two lists run in parallel: lengths[i] values in a row share offsets[i].
  std::vector<uint16_t> lengths;
  std::vector<int16_t> offsets;
  void Add(int16_t offset) {
    // A run grows while the offset repeats, so 0, 0, -1 becomes lengths 2, 1 and offsets 0, -1.
    // The length is a 16-bit word, so a run that reaches 65535 is closed and the next equal value
    // opens a new one.
    if (!lengths.empty() && offsets.back() == offset && lengths.back() < 0xFFFF) {
      ++lengths.back();
    } else {
      lengths.push_back(1);
      offsets.push_back(offset);
    }
  }
};

uint16_t Fraction(float value, int16_t offset) {
  // The offset is the floor of the value, which leaves a part between 0 and 1. A value of 0.25
  // with offset 0 is stored as 16384.
  const float f = std::round((value - float(offset)) * 65535.0f);
  return uint16_t(std::clamp(f, 0.0f, 65535.0f));
}

// Copies one section of chunk 4000 into scratch and returns that same buffer, empty when the
// section is absent. The next call with the same scratch overwrites it, so use the result first.
const ContentBytes* Section(const ContentModelFile& expanded, ContentModelSection section, ContentBytes* scratch) {
  const ContentModelPlace* place = expanded.Place(4000, section);
  scratch->clear();
  if (place) {
    const ContentBytes& chunk = *expanded.Chunk(4000);
    scratch->assign(chunk.begin() + ptrdiff_t(place->offset), chunk.begin() + ptrdiff_t(place->offset + place->size));
  }
  return scratch;
}


// ---- Animation codecs ----------------------------------------------------------------

// A non-decreasing list in the delta-of-delta code: each value against the
// prediction from the two before it, the magnitude over up to five bytes.
void PutDeltaDelta(Out& o, const std::vector<uint32_t>& values) {
  // Both predecessors start at 0, so the first value is stored as it is and the second is
  // predicted as twice the first.
  uint32_t p1 = 0, p2 = 0;
  for (uint32_t v : values) {
    // Unsigned arithmetic wraps, and a difference below 2^31 counts as positive. For times 0,
    // 10000, 20000 the differences are 0, 10000 and 0, so evenly spaced keys take one byte each
    // after the second.
    const uint32_t diff = v - (p1 + (p1 - p2));
    const bool plus = diff < 0x80000000u;
    const uint32_t d = plus ? diff : 0u - diff;
    // The first byte holds 6 bits, the next three hold 7 each and the fifth the rest, hence the
    // limits at 6, 13, 20 and 27 bits. For example, +10000 is written as D0 9C 01.
    const bool more[4] = {d >= (1u << 6), d >= (1u << 13), d >= (1u << 20), d >= (1u << 27)};
    o.U8((d & 0x3F) | (plus ? 0x40 : 0) | (more[0] ? 0x80 : 0));
    const int shifts[3] = {6, 13, 20};
    for (int i = 0; i < 3 && more[i]; ++i) o.U8(((d >> shifts[i]) & 0x7F) | (more[i + 1] ? 0x80 : 0));
    if (more[3]) o.U8(d >> 27);
    p2 = p1;
    p1 = v;
  }
}

template <typename V>
void PutPackedTimes(Out& o, const std::vector<ContentKey<V>>& keys) {
  // Only the times go out here, without a count. The callers write the count before and the values
  // after.
  std::vector<uint32_t> times;
  for (const auto& k : keys) times.push_back(k.time);
  PutDeltaDelta(o, times);
}

// One 16-bit word against the one before: the shorter way round, the sign
// bit meaning subtract.
void PutSignedDelta(Out& o, uint16_t value, uint16_t previous) {
  // The difference wraps at 16 bits, so going from 65530 to 4 is +10 (byte 0A) and back again is
  // -10 (byte 4A). A distance of exactly 0x8000 is written as an addition.
  const uint32_t up = uint16_t(value - previous);
  const bool subtract = up > 0x8000;
  const uint32_t m = subtract ? 0x10000 - up : up;
  o.U8((m & 0x3F) | (subtract ? 0x40 : 0) | (m >> 6 ? 0x80 : 0));
  // The magnitude is at most 0x8000, so 6 bits, then 7, then the remaining 3 are enough and the
  // third byte needs no continuation bit.
  if (m >> 6) o.U8(((m >> 6) & 0x7F) | (m >> 13 ? 0x80 : 0));
  if (m >> 13) o.U8(m >> 13);
}

}  // namespace

// The rotation matrix M = Rx * Ry * Rz (row vectors) of the quaternion,
// taken apart into its three angles, each quantised over [-pi, pi].
std::array<uint16_t, 3> ContentModelRotationWords(const ContentVec4& q) {
  // The matrix terms below hold for a unit quaternion; nothing here normalises it.
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double m00 = 1 - 2 * (y * y + z * z), m01 = 2 * (x * y + w * z), m02 = 2 * (x * z - w * y);
  const double m11 = 1 - 2 * (x * x + z * z), m12 = 2 * (y * z + w * x);
  const double m21 = 2 * (y * z - w * x), m22 = 1 - 2 * (x * x + y * y);
  // Rounding can carry the term slightly past 1, where asin would return NaN, so it is clamped
  // first.
  const double ay = std::asin(std::clamp(-m02, -1.0, 1.0));
  double ax, az;
  if (std::fabs(m02) < 0.999999) {
    ax = std::atan2(m12, m22);
    az = std::atan2(m01, m00);
  } else {  // cos y = 0: only x - z (or x + z) is fixed; put it all in x
    ax = std::atan2(-m21, m11);
    az = 0;
  }
  auto word = [](double a) {
    // -pi maps to 0 and pi to 65535; pi / 2, three quarters of the way, gives 49151.
    const double q = std::round((a + M_PI) * 65535.0 / (2 * M_PI));
    return uint16_t(std::clamp(q, 0.0, 65535.0));
  };
  return {word(ax), word(ay), word(az)};
}

ContentBytes ContentModelPackedKeyTimes(const std::vector<uint32_t>& times) {
  ContentBytes bytes;
  Out o(&bytes);
  PutDeltaDelta(o, times);
  return bytes;
}

namespace {

// Chunk 3001: the first 44 header bytes with the section flags of the
// sections present, the points, then the packed sections in their order.
ContentBytes PackedAnimation(const ContentModel& m, const ContentModelFile& expanded) {
  const ContentBytes& full = *expanded.Chunk(4001);
  // Copies a section out of the expanded chunk 4001, or gives no bytes when it is absent.
  auto place = [&](ContentModelSection section) {
    const ContentModelPlace* p = expanded.Place(4001, section);
    return p ? ContentBytes(full.begin() + ptrdiff_t(p->offset), full.begin() + ptrdiff_t(p->offset + p->size))
             : ContentBytes();
  };
  ContentBytes bytes;
  Out o(&bytes);
  // Only the low three flag bits come from the model. The others are rebuilt from the records, so
  // that a flag is set exactly when its section is written below.
  uint32_t flags = m.animFlags & 0x7;
  const std::pair<bool, uint32_t> present[] = {
      {!m.linkPoints.empty(), 0x08},     {!m.bones.empty(), 0x10},          {!m.texTransforms.empty(), 0x20},
      {!m.colourTracks.empty(), 0x40},   {!m.visibilityTracks.empty(), 0x80}, {!m.events.empty(), 0x100},
      {!m.soundTriggers.empty() || !m.keyedNames.empty(), 0x200}, {!m.cloudScaleTracks.empty(), 0x400},
      {!m.floatTracks.empty(), 0x800},   {!m.fourFloatTracks.empty(), 0x1000}, {!m.byteTracks.empty(), 0x2000},
      {!m.deformers.empty(), 0x4000},    {!m.attachments.empty(), 0x8000}};
  for (const auto& [on, bit] : present) flags |= on ? bit : 0;
  ContentBytes header(full.begin(), full.begin() + 44);
  // The flags sit at byte 8 of the header, lowest byte first, and replace those of the expanded
  // form.
  for (int i = 0; i < 4; ++i) header[8 + i] = uint8_t(flags >> (8 * i));
  o.Raw(header);
  // The points, like the sequences further down, are written without a count in front of them.
  o.Raw(place(ContentModelSection::Points));
  auto counted = [&](bool on, ContentModelSection section, size_t n) {
    if (!on) return;
    o.U32(uint32_t(n));
    o.Raw(place(section));
  };
  counted(flags & 0x08, ContentModelSection::LinkPoints, m.linkPoints.size());
  if (flags & 0x10) {
    o.U32(uint32_t(m.bones.size()));
    o.U32(m.finalPopCount);
    for (const auto& b : m.bones) {
      o.Vec(b.pivot.data(), 3);
      o.U32(b.flags);
      // The three key counts come before any track data because the packed times have no end mark.
      // They are 16-bit words, which limits a track to 65535 keys.
      o.U16(uint32_t(b.translations.size()));
      o.U16(uint32_t(b.rotations.size()));
      o.U16(uint32_t(b.scales.size()));
      PutPackedTimes(o, b.translations);
      for (const auto& k : b.translations) o.Vec(k.value.data(), 3);
      PutPackedTimes(o, b.rotations);
      // The previous words start again at zero for each bone, so its first rotation key is coded
      // against 0 and does not depend on the bone before.
      std::array<uint16_t, 3> before{};
      for (const auto& k : b.rotations) {
        const std::array<uint16_t, 3> words = ContentModelRotationWords(k.value);
        for (int i = 0; i < 3; ++i) PutSignedDelta(o, words[i], before[i]);
        before = words;
      }
      PutPackedTimes(o, b.scales);
      for (const auto& k : b.scales) o.Vec(k.value.data(), 3);
    }
  }
  counted(flags & 0x100, ContentModelSection::Events, m.events.size());
  for (const auto& s : m.sequences) {
    o.U32(s.id);
    o.U32(s.start);
    o.U32(s.end);
    o.U8(s.firstEvent);
    o.U8(s.endEvent);
    // The extra word goes before the loop start, the reverse of their order in the record, and the
    // animation file number is not written.
    o.U32(s.extra);
    o.U32(s.loopStart);
  }
  counted(flags & 0x4000, ContentModelSection::Deformers, m.deformers.size());
  if (flags & 0x200) {
    // Bit 16 of the trigger count marks the wide records. It leaves 16 bits for the count itself.
    o.U32(uint32_t(m.soundTriggers.size()) | (m.wideSoundTriggers ? 0x10000 : 0));
    o.U32(uint32_t(m.keyedNames.size()));
    for (const auto& t : m.soundTriggers) {
      // The sequence's id and which of the sequences of that id it is.
      uint32_t id = 0xD3BDF2C9, occurrence = 0;
      if (t.sequenceIndex < m.sequences.size()) {
        // The occurrence is counted backwards over neighbouring sequences with the same id. With
        // ids 1, 2, 2, 2 a trigger on index 3 gets id 2 and occurrence 2.
        id = m.sequences[t.sequenceIndex].id;
        while (occurrence < t.sequenceIndex && m.sequences[t.sequenceIndex - occurrence - 1].id == id) ++occurrence;
      }
      o.U32(uint32_t(t.timeOffset));
      o.U32(id);
      // The occurrence is the only field whose width changes, making a record 21 bytes instead of
      // 20.
      if (m.wideSoundTriggers) o.U16(occurrence); else o.U8(occurrence);
      o.U8(t.soundName);
      o.U32(t.value);
      for (int16_t v : t.position) o.U16(uint16_t(v));
    }
    for (const auto& k : m.keyedNames) {
      o.U32(k.name);
      o.U32(k.value);
      o.U32(k.key);
    }
  }
  counted(flags & 0x40, ContentModelSection::ColourTracks, m.colourTracks.size());
  if (flags & 0x20) {
    o.U32(uint32_t(m.texTransforms.size()));
    o.U32(m.texTransformWord);
    for (const auto& t : m.texTransforms) {
      o.Vec(t.values.data(), 3);
      o.U32(t.flags);
      o.U32(t.key);
      o.U16(uint32_t(t.translations.size()));
      o.U16(uint32_t(t.scales.size()));
      PutPackedTimes(o, t.translations);
      for (const auto& k : t.translations) o.Vec(k.value.data(), 3);
      PutPackedTimes(o, t.scales);
      for (const auto& k : t.scales) o.Vec(k.value.data(), 3);
    }
  }
  counted(flags & 0x800, ContentModelSection::FloatTracks, m.floatTracks.size());
  counted(flags & 0x2000, ContentModelSection::ByteTracks, m.byteTracks.size());
  counted(flags & 0x1000, ContentModelSection::FourFloatTracks, m.fourFloatTracks.size());
  if (flags & 0x8000) {
    o.U32(uint32_t(m.attachments.size()));
    // Attachments are stored field by field: all the times, then all the kinds, then all the name
    // indices, the last two as single bytes.
    for (const auto& a : m.attachments) o.U32(a.time);
    for (const auto& a : m.attachments) o.U8(a.kind);
    for (const auto& a : m.attachments) o.U8(a.nameIndex);
  }
  // The sections follow a fixed order that is not the order of their flag bits: 0x80 comes after
  // 0x8000 here.
  counted(flags & 0x80, ContentModelSection::VisibilityTracks, m.visibilityTracks.size());
  counted(flags & 0x400, ContentModelSection::CloudScaleTracks, m.cloudScaleTracks.size());
  return bytes;
}

// The packed form keeps each group's count of vertices, not a group per
// vertex: a reader gives the groups out in runs, in vertex order. A geoset
// whose vertices are not in group order is written in that order (false:
// it already is), its index lists and seam entries following its vertices.
bool InGroupOrder(const ContentModelGeoset& g, ContentModelGeoset* out) {
  const uint32_t V = uint32_t(g.positions.size());
  // Vertices past the end of the group list belong to group 0.
  const auto group = [&](uint32_t v) { return v < g.vertexGroups.size() ? g.vertexGroups[v] : 0u; };
  std::vector<uint32_t> order(V);
  for (uint32_t v = 0; v < V; ++v) order[v] = v;
  if (std::is_sorted(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return group(a) < group(b); }))
    return false;
  // The stable sort keeps vertices of one group in their given order, so the result is the same on
  // every run.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return group(a) < group(b); });
  std::vector<uint32_t> place(V);
  // order gives the old vertex for each new position, and place is its inverse. Groups 1, 0, 0
  // give order 1, 2, 0 and place 2, 0, 1, so an index to old vertex 0 becomes 2.
  for (uint32_t i = 0; i < V; ++i) place[order[i]] = i;
  *out = g;
  // A stream shorter than the vertices stands for defaults past its end.
  const auto reorder = [&](auto* stream, auto fill) {
    // An empty stream stays empty, as that already stands for its defaults. The others are copied
    // first because assign overwrites the values still to be read.
    if (stream->empty()) return;
    auto source = *stream;
    stream->assign(V, fill);
    for (uint32_t i = 0; i < V; ++i)
      if (order[i] < source.size()) (*stream)[i] = source[order[i]];
  };
  reorder(&out->positions, ContentVec3{});
  reorder(&out->vertexGroups, 0u);
  reorder(&out->normals, ContentVec3{});
  // These two are moved only when they have one entry per vertex; a list of another length stays
  // as given.
  for (auto* stream : {&out->tangents, &out->binormals})
    if (stream->size() == V) reorder(stream, ContentVec3{});
  for (auto& set : out->texSets) reorder(&set, ContentVec2{});
  for (auto& level : out->levels)
    for (uint16_t& index : level)
      if (index < V) index = uint16_t(place[index]);
  const auto vertexOf = [](const std::array<uint8_t, 12>& item) {
    uint32_t v;
    std::memcpy(&v, item.data(), 4);
    return v;
  };
  for (auto& item : out->items) {
    // An entry's vertex number is replaced in place and its other eight bytes are kept.
    // Renumbering can upset the ascending order, so the entries are sorted again afterwards.
    const uint32_t v = vertexOf(item);
    if (v < V) std::memcpy(item.data(), &place[v], 4);
  }
  std::stable_sort(out->items.begin(), out->items.end(),
                   [&](const auto& a, const auto& b) { return vertexOf(a) < vertexOf(b); });
  return true;
}

}  // namespace

ContentBytes ContentModelPackedGeoset(const ContentModelGeoset& given, uint32_t flags) {
  ContentModelGeoset ordered;
  // The reference may point at the local copy, so ordered has to live as long as g is used.
  const ContentModelGeoset& g = InGroupOrder(given, &ordered) ? ordered : given;
  ContentBytes bytes;
  Out o(&bytes);
  const uint32_t V = uint32_t(g.positions.size()), t = uint32_t(g.texSets.size());
  if (!g.tangents.empty()) flags |= 0x08;
  if (!g.binormals.empty()) flags |= 0x10;
  if (g.packedFlag20) flags |= 0x20;
  // Group vertex counts from the runs of the vertices' groups.
  std::vector<uint16_t> groupCounts(g.groupValues.size(), 0);
  // The vertices are in group order by now, so these counts are all a reader needs to give the
  // groups back. A group number past groupValues is not counted.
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
  // A normal is written for every vertex, with zero for a missing one, while tangents and
  // binormals go out exactly as listed.
  for (uint32_t v = 0; v < V; ++v) PutPackedVector(o, v < g.normals.size() ? g.normals[v] : zero);
  for (const auto* stream : {&g.tangents, &g.binormals}) {
    for (const auto& vec : *stream) PutPackedVector(o, vec);
  }
  // One run list for each coordinate spans all texture sets, so a run can carry on from the last
  // vertex of one set into the first of the next.
  Runs u, w;
  std::vector<std::pair<uint16_t, uint16_t>> fractions;
  for (const auto& set : g.texSets) {
    for (uint32_t v = 0; v < V; ++v) {
      const ContentVec2 uv = v < set.size() ? set[v] : ContentVec2{};
      // Floor rather than truncation keeps the fraction positive for negative coordinates: -0.25
      // becomes offset -1 and fraction 0.75. The whole part has to fit a signed 16-bit word.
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
  // Bone counts and bone indices are single bytes here, so values above 255 do not fit.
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
  // The expanded header's cloth bit speaks for the expanded cloth records, which are separate from
  // the packed ones written here, so it is set again from packedCloth.
  flags = m.packedCloth.empty() ? flags & ~0x20u : flags | 0x20u;
  for (int i = 0; i < 4; ++i) header[8 + i] = uint8_t(flags >> (8 * i));
  o.Raw(header);
  auto counted = [&](ContentModelSection section, std::vector<uint32_t> counts) {
    for (uint32_t c : counts) o.U32(c);
    // The section's bytes are those of the expanded form; only the counts in front are added.
    o.Raw(*Section(expanded, section, &scratch));
  };
  if (!m.lights.empty()) counted(ContentModelSection::Lights, {uint32_t(m.lights.size())});
  if (!m.lightTracks.empty()) counted(ContentModelSection::LightTracks, {uint32_t(m.lightTracks.size())});
  // The two material sections get no counts here, and an absent one adds no bytes, so neither
  // needs a test.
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
    // Geosets are coded anew from the records, since their packed layout differs from the expanded
    // section.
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
    // The size is taken before counted() fills scratch again. Clouds alone have their byte size
    // ahead of the record counts.
    const uint32_t size = uint32_t(Section(expanded, ContentModelSection::Clouds, &scratch)->size());
    counted(ContentModelSection::Clouds, {size, uint32_t(m.emitters.size()), shapes, obstacles});
  }
  // The writer still points at geo, so nothing may be written through it after this move.
  file.chunks.push_back({3000, std::move(geo)});
  file.chunks.push_back({3001, PackedAnimation(m, expanded)});
  if (!m.animationFiles.empty()) {
    ContentBytes list;
    Out w(&list);
    w.U32(1);
    w.Raw(ContentModelStringList(m.animationFiles));
    file.chunks.push_back({3005, std::move(list)});
  }

  // The small chunks: a version word before the string lists, the others as they are.
  const uint32_t lists[4][2] = {{4005, 3003}, {4006, 3004}, {4013, 3008}, {4014, 3009}};
  for (const auto& [from, to] : lists) {
    const ContentBytes* body = expanded.Chunk(from);
    // An absent list is skipped, without an empty wrapper in its place.
    if (!body) continue;
    ContentBytes wrapped;
    Out w(&wrapped);
    w.U32(1);
    w.Raw(*body);
    file.chunks.push_back({to, std::move(wrapped)});
  }
  const uint32_t same[3][3] = {{4009, 3006, 0}, {4004, 3002, 1}, {4011, 3007, 1}};
  // The third column picks the source file: 0 the expanded form, 1 the collision form.
  for (const auto& [from, to, fromCollision] : same) {
    const ContentBytes* body = (fromCollision ? collision : expanded).Chunk(from);
    if (body) file.chunks.push_back({to, *body});
  }
  // A type-5 file delivers its pictures as image files, which the client
  // stores as texture streams (the disk form's 4003 has a head before it).
  if (m.type == 5) {
    const ContentModelFile disk = ContentModelDisk(m);
    const ContentBytes& impostor = *disk.Chunk(4003);
    // Skips the 16-byte head of 4003 so that the chunk starts with the image file itself; 4010 is
    // copied whole.
    file.chunks.push_back({4003, ContentBytes(impostor.begin() + 16, impostor.end())});
    file.chunks.push_back({4010, *disk.Chunk(4010)});
  }
  return file;
}
