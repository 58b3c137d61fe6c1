// The model file builder: writes the records of a ContentModel field by field
// in the order the stored format gives, keeping a map of where each section
// landed. It does not use the model module's layouts, so that a test of the
// readers against it checks two independent writings of the format.
#include "support/content/Content.h"
#include "support/content/ContentInternal.h"

#include "Base/rtl/ArrayApi.h"
#include "Engine/Image/ImgApi.h"

#include <cmath>
#include <cstring>

namespace {

using Out = ContentOut;

// Takes the array by value, so the caller's raw record stays as it was and calls can be chained.
// The word goes in low byte first: 0x0102 at offset 4 stores 02 01 00 00. There is no range check;
// offset + 4 must not exceed N.
template <size_t N>
std::array<uint8_t, N> WithWord(std::array<uint8_t, N> raw, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) raw[offset + i] = uint8_t(v >> (8 * i));
  return raw;
}
template <size_t N>
std::array<uint8_t, N> WithFloat(std::array<uint8_t, N> raw, size_t offset, float f) {
  // Copying the bits keeps the exact float pattern, where a cast would round the value to an
  // integer.
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return WithWord(raw, offset, v);
}

// Writes a chunk's sections and records where each one went.
class ChunkWriter {
 public:
  ChunkWriter(ContentModelFile* file, uint32_t id) : file_(file), id_(id), out_(&bytes_) {}
  Out& out() { return out_; }
  // There is one start mark, so sections follow each other and cannot be nested. Offsets count
  // from the start of the chunk.
  void Begin() { start_ = out_.Size(); }
  void End(ContentModelSection section) {
    // A section that wrote nothing gets no place, so Place returns null for it and CutSection
    // returns false.
    if (out_.Size() > start_) file_->places.push_back({id_, section, start_, out_.Size() - start_});
  }
  // Begin and End around a callable, for sections that a single call writes.
  template <typename F>
  void Section(ContentModelSection section, F&& write) {
    Begin();
    write();
    End(section);
  }
  void Finish() {
    // Moves the bytes out, so this has to be the last call on the writer. A chunk without bytes is
    // left out of the file.
    if (!bytes_.empty()) file_->chunks.push_back({id_, std::move(bytes_)});
  }

 private:
  ContentModelFile* file_;
  uint32_t id_;
  // Declared ahead of out_, which is constructed with its address; members are initialized in
  // declaration order.
  ContentBytes bytes_;
  Out out_;
  size_t start_ = 0;
};

// The value type picks the stored form at compile time. Whatever is not a float, a byte or four
// raw bytes is taken as an array of floats and written at its own length.
template <typename V>
void PutValue(Out& o, const V& v) {
  if constexpr (std::is_same_v<V, float>) {
    o.F32(v);
  } else if constexpr (std::is_same_v<V, uint8_t>) {
    o.U8(v);
  } else if constexpr (std::is_same_v<V, std::array<uint8_t, 4>>) {
    o.Raw(v);
  } else {
    o.Vec(v.data(), int(v.size()));
  }
}

// Times first, then values.
template <typename V>
void PutKeys(Out& o, const std::vector<ContentKey<V>>& keys) {
  // Two passes split the pairs: keys (10, a) and (20, b) come out as 10, 20, a, b.
  for (const auto& k : keys) o.U32(k.time);
  for (const auto& k : keys) PutValue(o, k.value);
}

// Each track carries its own key and count, so tracks of different lengths can follow one another.
// An empty list writes nothing, and its section then gets no place.
template <typename V>
void PutTracks(Out& o, const std::vector<ContentModelTrack<V>>& tracks) {
  for (const auto& t : tracks) {
    o.U32(t.key);
    o.U32(uint32_t(t.keys.size()));
    PutKeys(o, t.keys);
  }
}

// The same split as PutKeys, for keys whose time is a float: all first members, then all second
// ones.
void PutFloatPairs(Out& o, const std::vector<std::pair<float, float>>& keys) {
  for (const auto& k : keys) o.F32(k.first);
  for (const auto& k : keys) o.F32(k.second);
}

// Adds up the nested lists of all items. The headers need such totals because a material or
// emitter record holds only its own counts.
template <typename T, typename F>
uint32_t Sum(const std::vector<T>& items, F count) {
  uint32_t n = 0;
  for (const T& item : items) n += uint32_t(count(item));
  return n;
}

// Derives the format word from the data present. The shift sets bit 0 and one bit per texture set
// from bit 4 up: one set gives 2 * 16 - 15 = 0x11, two give 0x31. With 0x4 added, a plain geoset
// with one set is 0x15. More than one group, or bit 0x01 in the model's flags, adds the per-vertex
// group word.
uint32_t GeosetFormat(const ContentModel& m, const ContentModelGeoset& g) {
  uint32_t sets = uint32_t(g.texSets.size());
  uint32_t compact = ((1u << sets) * 16 - 15) | 0x4;
  if ((m.geoFlags & 0x01) || g.groupValues.size() > 1) compact |= 0x2;
  if (!g.tangents.empty()) compact |= 0x1000;
  if (!g.binormals.empty()) compact |= 0x2000;
  return compact;
}

// The count of a reduced level: an empty list shares the level before.
uint32_t LevelCount(const ContentModelGeoset& g, int level) {
  // Level 0 ends the recursion and counts as it is, even when empty. List sizes 300, 0, 60 give
  // the counts 300, 300, 60.
  if (level == 0 || !g.levels[level].empty()) return uint32_t(g.levels[level].size());
  return LevelCount(g, level - 1);
}

// The format word written in the head also steers the vertex loop, so the announced layout and the
// stored one agree. The positions set the vertex count: other lists that are shorter are filled up
// with zeros, and entries beyond the positions are not written.
void PutGeoset(Out& o, const ContentModel& m, const ContentModelGeoset& g) {
  const uint32_t format = GeosetFormat(m, g);
  const uint32_t n[3] = {LevelCount(g, 0), LevelCount(g, 1), LevelCount(g, 2)};
  o.U16(g.material);
  o.U16(g.packedFlag20 ? 1 : 0);
  o.U32(n[0]);
  o.U32(n[1]);
  o.U32(n[2]);
  o.U32(uint32_t(g.positions.size()));
  o.U32(format);
  o.U32(uint32_t(g.groupValues.size()));
  o.U32(uint32_t(g.boneIndices.size()));
  o.U32(uint32_t(g.items.size()));
  for (int level = 0; level < 3; ++level) {
    // Sharing shows in the counts alone. A reduced level as long as the one before is therefore
    // left out, even if its own list holds other indices.
    if (level > 0 && n[level] == n[level - 1]) continue;
    for (uint16_t i : g.levels[level]) o.U16(i);
  }
  const ContentVec3 zero{};
  for (size_t v = 0; v < g.positions.size(); ++v) {
    o.Vec(g.positions[v].data(), 3);
    // The optional fields depend on the format and not on this vertex, so the stride stays
    // constant within a geoset. A vertex without a group gets 0.
    if (format & 0x2) o.U32(v < g.vertexGroups.size() ? g.vertexGroups[v] : 0);
    o.Vec((v < g.normals.size() ? g.normals[v] : zero).data(), 3);
    if (format & 0x1000) o.Vec((v < g.tangents.size() ? g.tangents[v] : zero).data(), 3);
    if (format & 0x2000) o.Vec((v < g.binormals.size() ? g.binormals[v] : zero).data(), 3);
    for (const auto& set : g.texSets) {
      const ContentVec2 uv = v < set.size() ? set[v] : ContentVec2{};
      o.Vec(uv.data(), 2);
    }
  }
  for (uint32_t v : g.groupValues) o.U32(v);
  for (uint32_t v : g.boneIndices) o.U32(v);
  for (const auto& item : g.items) o.Raw(item);
}

// The head's first values, common to both cloth forms, and the vertex count.
void PutClothStart(Out& o, const ContentModelClothMesh& c) {
  o.U32(uint32_t(c.groupSizes.size()));
  o.U32(uint32_t(c.boneList.size()));
  o.U32(c.material);
  o.U8(c.flags);
  o.U32(c.kept13);
  o.U8(c.kept17);
  o.U8(c.bend);
  o.U8(c.texturePairs);
  o.U16(c.VertexCount());
}

// The arrays up to the anchors, common to both forms.
void PutClothMesh(Out& o, const ContentModelClothMesh& c) {
  for (uint32_t v : c.groupSizes) o.U32(v);
  for (uint32_t v : c.boneList) o.U32(v);
  for (uint32_t v : c.words) o.U32(v);
  for (float v : c.vertices) o.F32(v);
  for (uint16_t i : c.indices) o.U16(i);
  for (const auto& a : c.anchors) o.Raw(a);
}

// Start, further counts, the common arrays, then the arrays of this form. The rest lengths,
// barycentric weights and triangles are written whole with no count of their own in the head, so
// the caller has to size them to match the rest.
void PutCloth(Out& o, const ContentModelCloth& c) {
  PutClothStart(o, c);
  o.U32(uint32_t(c.indices.size()));
  o.U32(c.lockedCount);
  o.U32(uint32_t(c.anchors.size()));
  o.U16(uint32_t(c.freeWeights.size()));
  o.U16(uint32_t(c.constraints.size()));
  o.U16(uint32_t(c.reducedConstraints.size()));
  o.U16(c.reducedVertexCount);
  o.U32(uint32_t(c.reducedIndices.size()));
  PutClothMesh(o, c);
  for (float w : c.freeWeights) o.F32(w);
  // A pair shares one word, the first index in the low half: (3, 5) becomes 0x00050003.
  for (const auto& p : c.constraints) o.U32(p.first | uint32_t(p.second) << 16);
  for (float r : c.restLengths) o.F32(r);
  for (const auto& p : c.reducedConstraints) o.U32(p.first | uint32_t(p.second) << 16);
  for (float r : c.reducedRestLengths) o.F32(r);
  for (uint16_t i : c.reducedIndices) o.U16(i);
  for (const auto& w : c.barycentric) o.Vec(w.data(), 3);
  for (const auto& t : c.triangles) {
    for (uint16_t i : t) o.U16(i);
  }
}

// The same start and common arrays as PutCloth, but a shorter head: the locked count has 16 bits
// and the anchor count 8, so at most 255 anchors can be stated. A weight takes a 16-bit value and
// a byte.
void PutPackedCloth(Out& o, const ContentModelPackedCloth& c) {
  PutClothStart(o, c);
  o.U32(uint32_t(c.indices.size()));
  o.U16(c.lockedCount);
  o.U8(uint32_t(c.anchors.size()));
  o.U16(uint32_t(c.weights.size()));
  PutClothMesh(o, c);
  for (const auto& w : c.weights) {
    o.U16(w.first);
    o.U8(w.second);
  }
}

// Computes the totals, writes the header, then the sections in a fixed order. The header gives
// counts but no section offsets, so changing the order or size of a section shifts everything
// behind it. Tests find a section through the recorded places instead.
void WriteGeometry(ContentModelFile* file, const ContentModel& m) {
  ChunkWriter w(file, 4000);
  Out& o = w.out();
  const uint32_t stages = Sum(m.stageMaterials, [](const auto& s) { return s.stages.size(); });
  const uint32_t refs = Sum(m.binaryMaterials, [](const auto& b) { return b.textureRefs.size(); });
  const uint32_t constants = Sum(m.binaryMaterials, [](const auto& b) { return b.constants.size(); });
  const uint32_t values = Sum(m.binaryMaterials, [](const auto& b) { return b.values.size(); });
  const uint32_t segments = Sum(m.streaks, [](const auto& s) { return s.segments.size(); });
  const uint32_t shapes = Sum(m.emitters, [](const auto& e) { return e.shapes.size(); });
  const uint32_t obstacles = Sum(m.emitters, [](const auto& e) { return e.obstacles.size(); });
  const uint32_t emitters = uint32_t(m.emitters.size());
  // Must equal what the Clouds section writes below. An obstacle is four floats and two words, 16
  // + 8 = 24 bytes. One emitter with 2 shapes and 3 obstacles gives 88 + 160 + 72 = 320.
  const uint32_t cloudSize = 88 * emitters + 80 * shapes + 24 * obstacles;

  // The bits for filled lists are added to the model's own flags. A test can thus set a bit while
  // the list is empty, but cannot clear the bit of a list that has entries.
  uint32_t flags = m.geoFlags;
  if (!m.lights.empty()) flags |= 0x02;
  if (cloudSize) flags |= 0x04;
  if (!m.geosets.empty()) flags |= 0x08;
  if (!m.collisionMeshes.empty()) flags |= 0x10;
  if (!m.cloth.empty()) flags |= 0x20;
  if (!m.lightTracks.empty()) flags |= 0x40;
  if (!m.lightning.empty()) flags |= 0x80;
  if (!m.visibilityObjects.empty()) flags |= 0x100;
  if (!m.streaks.empty()) flags |= 0x200;
  if (!m.unread.empty()) flags |= 0x400;

  w.Begin();
  o.U32(38);
  o.U32(m.geoWord4);
  o.U32(flags);
  o.U32(m.skeletonSignature);
  o.U32(m.visibilitySignature);
  o.U32(m.geoWord20);
  o.U8(uint32_t(m.stageMaterials.size()));
  o.U8(uint32_t(m.binaryMaterials.size()));
  // The stage, reference, constant and value counts are totals over all materials. Stages and
  // references get one byte each, so their totals must stay within 255; constants and values have
  // 16 bits.
  o.U16(constants);
  o.U8(stages);
  o.U8(refs);
  o.U16(values);
  o.U32(m.extendedStages);
  o.U32(m.fileFlags);
  o.F32(m.reduction1);
  o.F32(m.reduction2);
  o.U8(uint32_t(m.lights.size()));
  o.U8(uint32_t(m.streaks.size()));
  o.U8(segments);
  o.U8(0);
  o.U32(cloudSize);
  o.U32(emitters);
  o.U32(shapes);
  o.U32(obstacles);
  o.U32(uint32_t(m.geosets.size()));
  o.U32(uint32_t(m.visibilityObjects.size()));
  o.U16(uint32_t(m.collisionMeshes.size()));
  o.U16(uint32_t(m.unread.size()));
  o.U16(uint32_t(m.lightTracks.size()));
  o.U16(uint32_t(m.lightning.size()));
  w.End(ContentModelSection::Header);

  w.Begin();
  for (const auto& l : m.lights) {
    o.U8(l.type);
    for (uint8_t c : l.rgb) o.U8(c);
    o.F32(l.intensity);
    o.F32(l.nearValue);
    o.F32(l.range);
    o.Vec(l.vector.data(), 3);
  }
  w.End(ContentModelSection::Lights);

  w.Begin();
  for (const auto& t : m.lightTracks) {
    o.U32(t.light);
    o.U32(t.word4);
    // The four key counts come ahead of the keys, and each track's keys follow its own head
    // directly instead of being pooled over all tracks.
    o.U32(uint32_t(t.colour.size()));
    o.U32(uint32_t(t.a.size()));
    o.U32(uint32_t(t.b.size()));
    o.U32(uint32_t(t.d.size()));
    for (const auto& k : t.colour) o.F32(k.first);
    for (const auto& k : t.colour) o.Raw(k.second);
    PutFloatPairs(o, t.a);
    PutFloatPairs(o, t.b);
    PutFloatPairs(o, t.d);
  }
  w.End(ContentModelSection::LightTracks);

  // The header carries the same word, so the blit bytes of stages and of texture references have
  // to depend on this one condition.
  const bool extended = m.extendedStages != 0;
  w.Begin();
  // Stages of all materials are pooled and written field by field. A material states only its
  // count, so its first stage is the sum of the counts before it: with counts 2 and 3, the second
  // material owns stages 2 to 4.
  std::vector<ContentModelStage> all;
  for (const auto& s : m.stageMaterials) {
    o.U8(s.flags);
    o.U8(s.sortOrder);
    o.U32(s.trackKey);
    o.U8(s.shaderKind);
    o.U8(uint32_t(s.stages.size()));
    all.insert(all.end(), s.stages.begin(), s.stages.end());
  }
  for (const auto& s : all) o.U16(s.flags);
  for (const auto& s : all) o.U8(uint8_t(s.coord));
  for (const auto& s : all) o.U32(s.transformKey);
  for (const auto& s : all) o.U8(s.operation);
  for (const auto& s : all) o.U8(s.texture);
  if (extended) {
    for (const auto& s : all) o.U8(s.blit);
  }
  w.End(ContentModelSection::StageMaterials);

  w.Begin();
  // Three pools on the same principle as the stages, each filled in material order so that the
  // running sums of the counts find the right entries.
  std::vector<ContentModelTextureRef> allRefs;
  std::vector<ContentModelConstant> allConstants;
  std::vector<ContentModelValue> allValues;
  for (const auto& b : m.binaryMaterials) {
    o.U8(b.flags);
    o.U8(b.nameIndex);
    o.U32(b.trackKey);
    o.U8(uint32_t(b.textureRefs.size()));
    o.U8(uint32_t(b.constants.size()));
    o.U8(uint32_t(b.values.size()));
    allRefs.insert(allRefs.end(), b.textureRefs.begin(), b.textureRefs.end());
    allConstants.insert(allConstants.end(), b.constants.begin(), b.constants.end());
    allValues.insert(allValues.end(), b.values.begin(), b.values.end());
  }
  for (const auto& r : allRefs) o.U16(r.flags);
  for (const auto& r : allRefs) o.U8(r.texture);
  if (extended) {
    for (const auto& r : allRefs) o.U8(r.blit);
  }
  for (const auto& c : allConstants) o.U32(c.kindFlags);
  for (const auto& c : allConstants) o.U32(c.trackKey);
  for (const auto& c : allConstants) {
    for (char ch : c.name) o.U8(uint8_t(ch));
    o.U8(0);
  }
  for (const auto& v : allValues) o.U32(v.first);
  for (const auto& v : allValues) o.U32(v.transformKey);
  w.End(ContentModelSection::BinaryMaterials);

  // The two leading words would make the section non-empty even without records, so the whole
  // block is skipped when there is no cloth.
  if (!m.cloth.empty()) {
    w.Begin();
    // The records go to a buffer of their own first, because their total size in bytes is written
    // ahead of them.
    ContentBytes records;
    Out r(&records);
    for (const auto& c : m.cloth) PutCloth(r, c);
    o.U32(uint32_t(records.size()));
    o.U32(uint32_t(m.cloth.size()));
    o.Raw(records);
    w.End(ContentModelSection::Cloth);
  }

  w.Begin();
  for (const auto& l : m.lightning) {
    // The fields and list sizes overwrite the words at 0, 4, 40 and 44 of a copy of the raw
    // record, so values a test puts there in raw are lost. All records come first, then all
    // endpoints, then all points.
    auto raw = WithWord(l.raw, 0, l.flags);
    raw = WithWord(raw, 4, l.material);
    raw = WithWord(raw, 40, uint32_t(l.endpoints.size()));
    o.Raw(WithWord(raw, 44, uint32_t(l.points.size())));
  }
  for (const auto& l : m.lightning) {
    for (const auto& e : l.endpoints) o.Raw(e);
  }
  for (const auto& l : m.lightning) {
    for (const auto& p : l.points) o.Raw(p);
  }
  w.End(ContentModelSection::Lightning);

  w.Begin();
  for (const auto& g : m.geosets) PutGeoset(o, m, g);
  w.End(ContentModelSection::Geosets);

  w.Begin();
  for (const auto& c : m.collisionMeshes) {
    // Unlike the pooled lists, each collision mesh is complete in itself: both counts, its
    // indices, then its positions.
    o.U32(uint32_t(c.indices.size()));
    o.U32(uint32_t(c.positions.size()));
    for (uint16_t i : c.indices) o.U16(i);
    for (const auto& p : c.positions) o.Vec(p.data(), 3);
  }
  w.End(ContentModelSection::CollisionGeosets);

  w.Begin();
  for (const auto& u : m.unread) {
    o.U32(u.word);
    o.U32(uint32_t(u.a.size()));
    o.U32(uint32_t(u.b.size()));
    for (uint16_t v : u.a) o.U16(v);
    for (const auto& b : u.b) o.Raw(b);
  }
  w.End(ContentModelSection::Unread);

  w.Begin();
  for (const auto& s : m.streaks) o.Raw(WithWord(WithWord(s.raw, 4, s.material), 8, uint32_t(s.bone)));
  // The segments are pooled behind all the streaks, and the word at 4 of each is set to the index
  // of its owner: those of the second streak get 1.
  for (size_t i = 0; i < m.streaks.size(); ++i) {
    for (const auto& seg : m.streaks[i].segments) o.Raw(WithWord(seg, 4, uint32_t(i)));
  }
  w.End(ContentModelSection::Streaks);

  w.Begin();
  for (const auto& list : m.visibilityObjects) {
    o.U32(uint32_t(list.size()));
    for (const auto& p : list) {
      o.U32(p.first);
      o.U32(p.second);
    }
  }
  w.End(ContentModelSection::VisibilityObjects);

  w.Begin();
  for (const auto& e : m.emitters) {
    // As with lightning, named fields replace parts of the raw bytes. The counts at 80 and 84 come
    // from the lists, so they match the shapes and obstacles written below.
    auto raw = WithWord(e.raw, 0, e.flags);
    raw = WithWord(raw, 4, uint32_t(e.bone));
    raw = WithWord(raw, 8, e.material);
    raw = WithWord(raw, 12, e.scaleTrackKey);
    raw = WithFloat(raw, 16, e.value16);
    raw = WithWord(raw, 80, uint32_t(e.shapes.size()));
    o.Raw(WithWord(raw, 84, uint32_t(e.obstacles.size())));
  }
  for (const auto& e : m.emitters) {
    for (const auto& s : e.shapes) {
      // A copy, so that the sort key and code can be put in while the model stays unchanged.
      auto raw = s.raw;
      raw[16] = s.sortKey;
      o.Raw(WithWord(raw, 20, s.code));
    }
  }
  // Obstacles are stored by field over all emitters: every plane, then every value, then every
  // kind. The three loops must visit them in the same order, or the parts of an obstacle would no
  // longer belong together.
  for (const auto& e : m.emitters) {
    for (const auto& ob : e.obstacles) o.Vec(ob.plane.data(), 4);
  }
  for (const auto& e : m.emitters) {
    for (const auto& ob : e.obstacles) o.U32(ob.value);
  }
  for (const auto& e : m.emitters) {
    for (const auto& ob : e.obstacles) o.U32(ob.kind);
  }
  w.End(ContentModelSection::Clouds);
  w.Finish();
}

// The counterpart of WriteGeometry for the second chunk: all list counts in the header, then the
// sections in a fixed order. Key counts are not in the header; they stand beside the tracks, bones
// and texture transforms they belong to.
void WriteAnimation(ContentModelFile* file, const ContentModel& m) {
  ChunkWriter w(file, 4001);
  Out& o = w.out();
  w.Begin();
  o.U32(38);
  o.U32(m.animWord4);
  o.U32(m.animFlags);
  // Both signatures come from the fields that the geometry header uses, so the two chunks of one
  // model agree.
  o.U32(m.skeletonSignature);
  o.U32(m.visibilitySignature);
  o.U32(uint32_t(m.points.size()));
  o.U32(uint32_t(m.sequences.size()));
  o.U32(m.animationWord);
  o.F32(m.impostorDistance);
  o.U32(m.linkKey);
  o.F32(m.drawDistance);
  o.U32(uint32_t(m.bones.size()));
  o.U32(m.finalPopCount);
  o.U32(uint32_t(m.linkPoints.size()));
  o.U32(uint32_t(m.visibilityTracks.size()));
  o.U16(uint32_t(m.events.size()));
  o.U16(uint32_t(m.attachments.size()));
  o.U32(uint32_t(m.soundTriggers.size()));
  o.U32(uint32_t(m.keyedNames.size()));
  o.U32(uint32_t(m.texTransforms.size()));
  o.U32(m.texTransformWord);
  o.U16(uint32_t(m.colourTracks.size()));
  o.U16(uint32_t(m.deformers.size()));
  // The last four track counts are bytes, which limits each of these lists to 255 tracks.
  o.U8(uint32_t(m.cloudScaleTracks.size()));
  o.U8(uint32_t(m.floatTracks.size()));
  o.U8(uint32_t(m.byteTracks.size()));
  o.U8(uint32_t(m.fourFloatTracks.size()));
  w.End(ContentModelSection::Header);

  w.Begin();
  for (const auto& p : m.points) {
    o.U32(p.number);
    o.Vec(p.value.data(), 3);
  }
  w.End(ContentModelSection::Points);

  w.Begin();
  for (const auto& l : m.linkPoints) o.Raw(l);
  w.End(ContentModelSection::LinkPoints);

  w.Begin();
  for (const auto& b : m.bones) {
    o.Vec(b.pivot.data(), 3);
    o.U32(b.flags);
  }
  // The fixed part of every bone comes first, so it can be indexed directly. The key lists vary in
  // length and have to be walked bone by bone: three counts, then translations, rotations and
  // scales.
  for (const auto& b : m.bones) {
    o.U16(uint32_t(b.translations.size()));
    o.U16(uint32_t(b.rotations.size()));
    o.U16(uint32_t(b.scales.size()));
    PutKeys(o, b.translations);
    PutKeys(o, b.rotations);
    PutKeys(o, b.scales);
  }
  w.End(ContentModelSection::Bones);

  w.Begin();
  for (const auto& t : m.visibilityTracks) {
    o.U32(t.gate);
    o.U32(uint32_t(t.times.size()));
    o.U32(t.offParity);
    for (uint32_t time : t.times) o.U32(time);
  }
  w.End(ContentModelSection::VisibilityTracks);

  w.Begin();
  // Times of all events first, then one code byte per event in the same order.
  for (const auto& e : m.events) o.U32(e.time);
  for (const auto& e : m.events) o.U8(e.code);
  w.End(ContentModelSection::Events);

  w.Begin();
  for (const auto& s : m.sequences) {
    o.U8(s.animationFile);
    o.U32(s.id);
    o.U32(s.start);
    o.U32(s.end);
    o.U8(s.firstEvent);
    o.U8(s.endEvent);
    o.U32(s.loopStart);
    o.U32(s.extra);
  }
  w.End(ContentModelSection::Sequences);

  w.Begin();
  for (const auto& d : m.deformers) {
    o.U32(d.word0);
    o.U32(d.sequenceId);
    o.U32(d.variant);
    o.U32(uint32_t(d.bones.size()));
    for (uint32_t b : d.bones) o.U32(b);
  }
  w.End(ContentModelSection::Deformers);

  w.Begin();
  // The sequence indices form a column of their own ahead of the remaining fields.
  for (const auto& s : m.soundTriggers) o.U32(s.sequenceIndex);
  for (const auto& s : m.soundTriggers) {
    o.U32(uint32_t(s.timeOffset));
    o.U32(s.soundName);
    o.U32(s.value);
    // The cast keeps the bit pattern of negative coordinates: -2 is stored as 0xFFFE.
    for (int16_t v : s.position) o.U16(uint16_t(v));
  }
  // The keyed names share this section and stand at its end, so CutSection on SoundTriggers takes
  // their bytes before those of the triggers.
  for (const auto& k : m.keyedNames) {
    o.U32(k.name);
    o.U32(k.value);
    o.U32(k.key);
  }
  w.End(ContentModelSection::SoundTriggers);

  w.Begin();
  for (const auto& t : m.texTransforms) {
    o.Vec(t.values.data(), 3);
    o.U32(t.flags);
    o.U32(t.key);
  }
  // Laid out like the bones: the fixed records of all transforms, then for each one its two counts
  // and its keys.
  for (const auto& t : m.texTransforms) {
    o.U16(uint32_t(t.translations.size()));
    o.U16(uint32_t(t.scales.size()));
    PutKeys(o, t.translations);
    PutKeys(o, t.scales);
  }
  w.End(ContentModelSection::TexTransforms);

  // The lists differ only in the type of their values; PutTracks deduces it and PutValue picks the
  // stored form.
  w.Section(ContentModelSection::ColourTracks, [&] { PutTracks(o, m.colourTracks); });
  w.Section(ContentModelSection::CloudScaleTracks, [&] { PutTracks(o, m.cloudScaleTracks); });
  w.Section(ContentModelSection::FloatTracks, [&] { PutTracks(o, m.floatTracks); });
  w.Section(ContentModelSection::ByteTracks, [&] { PutTracks(o, m.byteTracks); });
  w.Section(ContentModelSection::FourFloatTracks, [&] { PutTracks(o, m.fourFloatTracks); });

  w.Begin();
  for (const auto& a : m.attachments) o.U32(a.time);
  for (const auto& a : m.attachments) {
    o.U32(a.kind);
    o.U32(a.nameIndex);
  }
  w.End(ContentModelSection::Attachments);
  w.Finish();
}

// For chunks without inner sections: the whole content becomes one Body place at offset 0. Empty
// bytes add neither a chunk nor a place.
void WriteBody(ContentModelFile* file, uint32_t id, ContentBytes bytes) {
  if (bytes.empty()) return;
  // The size is read before the next line moves the bytes away.
  file->places.push_back({id, ContentModelSection::Body, 0, bytes.size()});
  file->chunks.push_back({id, std::move(bytes)});
}

void WriteNames(ContentModelFile* file, uint32_t id, const std::vector<std::u16string>& names) {
  // The check is needed because an empty list would still encode as a count of 0, and WriteBody
  // would store that as a chunk.
  if (!names.empty()) WriteBody(file, id, ContentModelStringList(names));
}

void WriteExpanded(ContentModelFile* file, const ContentModel& m) {
  WriteGeometry(file, m);
  WriteAnimation(file, m);
  WriteNames(file, 4005, m.textureNames);
  WriteNames(file, 4006, m.animationNames);
  WriteNames(file, 4008, m.animationFiles);
  // An opaque value that is set but empty still gives a chunk, which then holds just the leading
  // word.
  if (m.opaque) {
    ContentBytes body;
    Out(&body).U32(1);
    body.insert(body.end(), m.opaque->begin(), m.opaque->end());
    WriteBody(file, 4009, std::move(body));
  }
  WriteNames(file, 4013, m.materialNames);
  WriteNames(file, 4014, m.attachmentNames);
}

// The head chunk is written for every model and repeats the file flags and animation word of the
// two large chunks. The other chunks appear only when their lists have entries.
void WriteCollision(ContentModelFile* file, const ContentModel& m) {
  ContentBytes header;
  Out h(&header);
  h.U32(1);
  h.U32(m.fileFlags);
  h.U32(m.animationWord);
  WriteBody(file, 4012, std::move(header));

  if (!m.collisionShapes.empty()) {
    ContentBytes body;
    Out o(&body);
    o.U32(2);
    o.U32(uint32_t(m.collisionShapes.size()));
    for (const auto& s : m.collisionShapes) o.Raw(s);
    WriteBody(file, 4004, std::move(body));
  }
  // In a disk file the points are stored twice, here with their own count and in the animation
  // chunk; both are written from the same list.
  if (!m.points.empty()) {
    ContentBytes body;
    Out o(&body);
    o.U32(1);
    o.U32(uint32_t(m.points.size()));
    for (const auto& p : m.points) {
      o.U32(p.number);
      o.Vec(p.value.data(), 3);
    }
    WriteBody(file, 4007, std::move(body));
  }
  if (!m.outlines.empty()) {
    ContentBytes body;
    Out o(&body);
    o.U32(1);
    o.U32(uint32_t(m.outlines.size()));
    for (const auto& outline : m.outlines) {
      o.U32(outline.kind);
      o.U32(uint32_t(outline.records.size()));
      for (const auto& r : outline.records) o.Raw(r);
    }
    WriteBody(file, 4011, std::move(body));
  }
}

// A picture of one colour through the image library's writer of its extension.
ContentBytes Picture(const ContentModelPicture& p) {
  // Bytes supplied by the test win over the generated picture; size, colour and extension are then
  // ignored.
  if (!p.file.empty()) return p.file;
  std::vector<uint32_t> pixels(size_t(p.width) * p.height, p.argb);
  const void* levels[1] = {pixels.data()};
  Array<uint8_t> out;
  // When the writer fails, the result is empty: the 4003 chunk then keeps its four words without a
  // picture, and WriteBody leaves out the 4010 chunk.
  if (!ImgFileWrite(p.extension.c_str(), levels, nullptr, PIXEL_ARGB8888, {p.width, p.height}, 1, &out)) return {};
  return ContentBytes(out.begin(), out.end());
}

}  // namespace

// A count, then the 16-bit characters of each name closed by a zero. The single name ab takes 4 +
// 6 = 10 bytes; an empty name is just its zero.
ContentBytes ContentModelStringList(const std::vector<std::u16string>& names) {
  ContentBytes out;
  Out o(&out);
  o.U32(uint32_t(names.size()));
  for (const auto& name : names) {
    for (char16_t c : name) o.U16(c);
    o.U16(0);
  }
  return out;
}

ContentModelFile ContentModelExpanded(const ContentModel& model) {
  ContentModelFile file;
  file.type = model.type;
  WriteExpanded(&file, model);
  return file;
}

ContentModelFile ContentModelCollision(const ContentModel& model) {
  ContentModelFile file;
  // The collision form has a fixed type, whatever the model's own type is.
  file.type = 2;
  WriteCollision(&file, model);
  return file;
}

// Holds the chunks of the expanded form followed by those of the collision form, under the model's
// own type. Type 5 adds the two picture chunks at the end.
ContentModelFile ContentModelDisk(const ContentModel& model) {
  ContentModelFile file;
  file.type = model.type;
  WriteExpanded(&file, model);
  WriteCollision(&file, model);
  if (model.type == 5) {
    ContentBytes impostor;
    Out o(&impostor);
    o.U32(1);
    o.U32(model.impostorWord4);
    o.U32(1);
    o.U32(16);
    o.Raw(Picture(model.impostorPicture));
    WriteBody(&file, 4003, std::move(impostor));
    WriteBody(&file, 4010, Picture(model.secondPicture));
  }
  return file;
}

// ---- The written file and its mutators --------------------------------------------------

ContentBytes ContentModelFile::Bytes() const { return ContentRiffChunks(type, chunks); }

// Returns the first chunk with this id, or null. The pointer leads into the file's own list and is
// lost once chunks are added or removed.
const ContentBytes* ContentModelFile::Chunk(uint32_t id) const {
  for (const ContentChunk& c : chunks) {
    if (c.id == id) return &c.bytes;
  }
  return nullptr;
}

const ContentModelPlace* ContentModelFile::Place(uint32_t chunk, ContentModelSection section) const {
  for (const ContentModelPlace& p : places) {
    if (p.chunk == chunk && p.section == section) return &p;
  }
  return nullptr;
}

// Takes bytes off the end of a section, at most its whole size, and closes the gap. The counts in
// the headers stay as they were, so the file then claims more than it holds. Returns false when
// the section or chunk was not written.
bool ContentModelFile::CutSection(uint32_t chunk, ContentModelSection section, size_t bytes) {
  const ContentModelPlace* place = Place(chunk, section);
  ContentBytes* data = const_cast<ContentBytes*>(Chunk(chunk));
  if (!place || !data) return false;
  const size_t cut = std::min(bytes, place->size);
  const size_t end = place->offset + place->size;
  data->erase(data->begin() + ptrdiff_t(end - cut), data->begin() + ptrdiff_t(end));
  // Keeps the places true for further cuts. With sections at 0 (size 100) and 100 (size 40),
  // cutting 10 from the first leaves size 90 and moves the second to 90. The old end, taken before
  // the change, decides which places move.
  for (ContentModelPlace& p : places) {
    if (p.chunk != chunk) continue;
    if (&p == place) {
      p.size -= cut;
    } else if (p.offset >= end) {
      p.offset -= cut;
    }
  }
  return true;
}

// The places are left alone, so the extra bytes belong to no section and a later cut of the last
// one removes bytes in front of them.
bool ContentModelFile::AppendToChunk(uint32_t chunk, const ContentBytes& extra) {
  ContentBytes* data = const_cast<ContentBytes*>(Chunk(chunk));
  if (!data) return false;
  data->insert(data->end(), extra.begin(), extra.end());
  return true;
}

bool ContentModelFile::SetField(uint32_t chunk, size_t offset, uint32_t value, uint32_t width) {
  ContentBytes* data = const_cast<ContentBytes*>(Chunk(chunk));
  // The offset is compared first so that the subtraction cannot wrap below zero. In a chunk of 10
  // bytes, offset 8 takes a width of 2 but not 4.
  if (!data || (width != 1 && width != 2 && width != 4) || offset > data->size() || data->size() - offset < width) {
    return false;
  }
  // Low byte first; bits of the value above the width are dropped. The size stays the same, so the
  // places remain valid.
  for (uint32_t i = 0; i < width; ++i) (*data)[offset + i] = uint8_t(value >> (8 * i));
  return true;
}

// Gives the section the same frame as the cloth in WriteGeometry: byte size, record count,
// records. An empty list still yields the two words, both zero. The result is returned on its own
// and is not entered in a file's chunks or places.
ContentBytes ContentModelPackedClothSection(const std::vector<ContentModelPackedCloth>& records) {
  ContentBytes body;
  Out b(&body);
  for (const auto& c : records) PutPackedCloth(b, c);
  ContentBytes section;
  Out o(&section);
  o.U32(uint32_t(body.size()));
  o.U32(uint32_t(records.size()));
  o.Raw(body);
  return section;
}
