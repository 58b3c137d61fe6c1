// Expansion of delivered model files: the geometry chunk against the
// builder's own expanded form, the reduced levels, the rules of every chunk
// and the failure report.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Model/MdlDecompApi.h"
#include "support/LogLines.h"
#include "support/content/Content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ExpandGeometry(const ContentBytes& chunk, bool* ok, uint32_t* fileFlags = nullptr) {
  Array<uint8_t> out;
  uint32_t flags = 0;
  *ok = MdlExpandGeometry(chunk.data(), uint32_t(chunk.size()), &out, &flags);
  // Callers that do not need the file flags may leave the pointer out.
  if (fileFlags) *fileFlags = flags;
  return {out.begin(), out.end()};
}

float F(const uint8_t* p) {
  float f;
  // Copies the bytes because a float inside a packed chunk need not be aligned.
  std::memcpy(&f, p, 4);
  return f;
}

// Compares two expanded geometry chunks: every byte equal except the
// geosets' unit vectors (within their packing) and texture coordinates
// (within 1/65535).
void ExpectSameGeometry(const std::vector<uint8_t>& got, const ContentModelFile& expanded) {
  const ContentBytes& want = *expanded.Chunk(4000);
  // The sizes must agree first, since the comparisons below read want at offsets taken from got.
  ASSERT_EQ(got.size(), want.size());
  const ContentModelPlace* geosets = expanded.Place(4000, ContentModelSection::Geosets);
  size_t from = 0, to = got.size();
  if (geosets) {
    from = geosets->offset;
    to = geosets->offset + geosets->size;
  }
  // Bytes before and after the geosets must match exactly; the tolerances apply inside that
  // section alone.
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + ptrdiff_t(from), want.begin()));
  EXPECT_TRUE(std::equal(got.begin() + ptrdiff_t(to), got.end(), want.begin() + ptrdiff_t(to)));
  size_t at = from;
  while (at < to) {
    const uint8_t* g = got.data() + at;
    // Once the heads are known to be equal, counts read from got describe want as well, and one
    // position can walk both buffers.
    ASSERT_EQ(0, std::memcmp(g, want.data() + at, MdlGeosetHead::SIZE));
    const uint32_t n1 = MdlGet(g, MdlGeosetHead::indexCount1), n2 = MdlGet(g, MdlGeosetHead::indexCount2);
    const uint32_t n3 = MdlGet(g, MdlGeosetHead::indexCount3), V = MdlGet(g, MdlGeosetHead::vertexCount);
    const uint32_t format = MdlVertexFormat(MdlGet(g, MdlGeosetHead::vertexFormat));
    const uint32_t size = GrFvfVertexSize(format);
    // A level whose count equals the one before it has no list of its own. Counts of 100, 60 and
    // 60 store 160 indices, or 320 bytes.
    const size_t indices = 2 * (size_t(n1) + (n2 != n1 ? n2 : 0) + (n3 != n2 ? n3 : 0));
    at += MdlGeosetHead::SIZE;
    ASSERT_EQ(0, std::memcmp(got.data() + at, want.data() + at, indices));
    at += indices;
    // Without texture coordinates this is the vertex size, so the vector loop runs to the end of
    // the vertex and the coordinate loop does nothing.
    const uint32_t texFrom = (format & GR_FVF_TEX_MASK) ? MdlFvfComponentOffset(format, GR_FVF_TEX0) : size;
    const uint32_t vectorsFrom = MdlFvfComponentOffset(format, GR_FVF_NORMAL);
    for (uint32_t v = 0; v < V; ++v, at += size) {
      const uint8_t* a = got.data() + at;
      const uint8_t* b = want.data() + at;
      EXPECT_EQ(0, std::memcmp(a, b, vectorsFrom)) << "position and group of vertex " << v;
      for (uint32_t o = vectorsFrom; o < texFrom; o += 4) EXPECT_NEAR(F(a + o), F(b + o), 2e-2) << v << " " << o;
      for (uint32_t o = texFrom; o < size; o += 4) EXPECT_NEAR(F(a + o), F(b + o), 1.0 / 65535) << v << " " << o;
    }
    // Behind the vertices come four bytes for each group and each bone index and twelve for each
    // item. None of these are packed, so they must match exactly.
    const size_t rest = 4 * (size_t(MdlGet(g, MdlGeosetHead::groupCount)) + MdlGet(g, MdlGeosetHead::boneIndexCount)) +
                        12 * size_t(MdlGet(g, MdlGeosetHead::itemCount));
    ASSERT_EQ(0, std::memcmp(got.data() + at, want.data() + at, rest));
    at += rest;
  }
  // The geosets have to fill their section exactly. Ending anywhere else means a count and the
  // stored data disagree.
  EXPECT_EQ(at, to);
}

TEST(MdlExpandGeometry, SamplesComeBackAsTheBuilderExpandsThem) {
  struct Sample {
    const char* name;
    ContentModel model;
  };
  // The cube gains the optional sections that the plain samples do not set up here. The two
  // lightning records hold 2 and 1 endpoints and 1 and 3 points, so a reader that gave both
  // records the same share would mix them up.
  ContentModel lit = ContentModelCube();
  lit.lights.resize(2);
  lit.lights[1].type = 1;
  lit.streaks.resize(1);
  lit.streaks[0].segments.resize(2);
  lit.collisionMeshes.push_back({{0, 1, 2}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
  lit.visibilityObjects.push_back({{0, 0}, {1, 0}});
  lit.lightning.resize(2);
  lit.lightning[0].endpoints.resize(2);
  lit.lightning[0].points.resize(1);
  lit.lightning[1].endpoints.resize(1);
  lit.lightning[1].points.resize(3);
  ContentModel framed = ContentModelGrid(3);
  framed.geosets[0].tangents.assign(framed.geosets[0].positions.size(), {1, 0, 0});
  // The binormal has length 1 (0.36 + 0.64), as the packing of unit vectors needs, and two
  // components of different size and sign, so a swap or a lost sign shows.
  framed.geosets[0].binormals.assign(framed.geosets[0].positions.size(), {0, 0.6f, -0.8f});
  framed.geosets[0].texSets.push_back(framed.geosets[0].texSets[0]);
  // Moves the second set away from the first: a u of 1 becomes 1.5 and a v of 0 becomes 7. The
  // coordinates must come back with their own offset and scale for each set and axis.
  for (auto& uv : framed.geosets[0].texSets[1]) uv = {uv[0] * 3 - 1.5f, uv[1] + 7};
  const Sample samples[] = {{"triangle", ContentModelTriangle()}, {"cube", ContentModelCube()},
                            {"sphere", ContentModelSphere(8)},     {"grid", ContentModelGrid(4)},
                            {"arm", ContentModelArm()},            {"lights, lightning, streaks, meshes", lit},
                            {"two sets and both vectors", framed}};
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    const ContentModelFile delivered = ContentModelDelivered(s.model);
    bool ok = false;
    uint32_t fileFlags = 1;
    // The delivered file carries the geometry as chunk 3000. The builder's expanded form of the
    // same model, chunk 4000, is what it is measured against.
    const std::vector<uint8_t> got = ExpandGeometry(*delivered.Chunk(3000), &ok, &fileFlags);
    ASSERT_TRUE(ok);
    EXPECT_EQ(fileFlags, s.model.fileFlags);
    ExpectSameGeometry(got, ContentModelExpanded(s.model));
  }
}

// Random geosets: positions, normals and coordinates anywhere in their ranges.
TEST(MdlExpandGeometry, RandomGeosetsComeBack) {
  // A fixed seed gives the same 200 rounds on each run, so the round number in a failure is enough
  // to repeat it.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    // Drops the low eight bits, which repeat after few steps in a generator that wraps at a power
    // of two.
    return seed >> 8;
  };
  // Gives steps of 0.0001 from -1 to 1: 0 maps to -1 and 20000 to 1.
  auto unit = [&] { return float(next() % 20001) / 10000.0f - 1.0f; };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    ContentModel m = ContentModelTriangle();
    ContentModelGeoset g;
    const uint32_t V = 3 + next() % 40;
    // Zero sets is a wanted outcome, since vertices then have no texture coordinates at all.
    const uint32_t sets = next() % 3;
    g.texSets.resize(sets);
    for (uint32_t v = 0; v < V; ++v) {
      g.positions.push_back({unit() * 100, unit() * 100, unit() * 100});
      float n[3] = {unit(), unit(), unit()};
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // A vector close to zero has no usable direction. Setting x to 1 keeps the division below
      // from working with a tiny length.
      if (length < 0.01f) n[0] = 1;
      const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      g.normals.push_back({n[0] / l, n[1] / l, n[2] / l});
      for (auto& set : g.texSets) set.push_back({unit() * 4, unit() * 4});
    }
    // The limit is drawn again on each pass, so the number of triangles varies without being
    // chosen up front. The first pass runs in any case because the limit is at least 1.
    for (uint32_t t = 0; t < 1 + next() % 30; ++t) {
      g.levels[0].insert(g.levels[0].end(), {uint16_t(next() % V), uint16_t(next() % V), uint16_t(next() % V)});
    }
    const uint32_t groups = 1 + next() % 3;
    g.groupValues.clear();
    for (uint32_t k = 0; k < groups; ++k) g.groupValues.push_back(next() % 256);
    // Hands out the groups in rising runs, as the delivered form can only store a count per group.
    // With 10 vertices and 3 groups, vertices 0 to 3 get group 0, 4 to 6 get group 1 and 7 to 9
    // get group 2. There are at least as many vertices as groups, so none is left empty.
    for (uint32_t v = 0; v < V; ++v) g.vertexGroups.push_back(std::min<uint32_t>(v * groups / V, groups - 1));
    g.items.resize(next() % 3);
    // At most 42 vertices exist, so the index fits in the first byte of the item.
    for (auto& item : g.items) item[0] = uint8_t(next() % V);
    m.geosets = {g};
    const ContentModelFile delivered = ContentModelDelivered(m);
    bool ok = false;
    const std::vector<uint8_t> got = ExpandGeometry(*delivered.Chunk(3000), &ok);
    ASSERT_TRUE(ok);
    ExpectSameGeometry(got, ContentModelExpanded(m));
  }
}

// The delivered form keeps only each group's count of vertices, which a
// reader hands out in runs: a geoset whose later bone's vertices come first
// (a figure's face boxes added after its legs) comes back as the same geoset
// put in group order, every vertex on its own bone.
TEST(MdlExpandGeometry, VerticesOutOfGroupOrderKeepTheirGroups) {
  const auto Geoset = [](const std::vector<uint32_t>& order) {
    // Vertex v of the first geoset is vertex order[v] of this one.
    const std::vector<ContentVec3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    // The first triangle belongs to the later group, so with the order unchanged the vertices of
    // group 1 stand before those of group 0.
    const std::vector<uint32_t> groups = {1, 1, 1, 0, 0, 0};
    ContentModelGeoset g;
    g.texSets.resize(1);
    g.positions.resize(6);
    g.normals.resize(6);
    g.texSets[0].resize(6);
    g.vertexGroups.resize(6);
    for (uint32_t v = 0; v < 6; ++v) {
      // Each property moves to the new place together with its position. The opposite normals and
      // the rising u make a vertex that received another one's data stand out.
      g.positions[order[v]] = positions[v];
      g.normals[order[v]] = {0, 0, v < 3 ? 1.0f : -1.0f};
      g.texSets[0][order[v]] = {0.125f * float(v), 0.5f};
      g.vertexGroups[order[v]] = groups[v];
    }
    // Triangles keep their order and corners and are only renumbered, so both geosets describe the
    // same shape.
    for (uint32_t v : {0u, 1u, 2u, 3u, 4u, 5u}) g.levels[0].push_back(uint16_t(order[v]));
    g.groupValues = {1, 1};
    g.boneIndices = {3, 7};
    std::array<uint8_t, 12> seam{};
    // The first word of a seam item is a vertex index, so it has to follow the renumbering too.
    const uint32_t words[3] = {order[1], 0x5EA0, 0};
    std::memcpy(seam.data(), words, sizeof words);
    g.items = {seam};
    ContentModel m = ContentModelTriangle();
    m.geosets = {g};
    return m;
  };
  // The second order sends vertices 0, 1, 2 to 3, 4, 5 and the others to the front, so group 0
  // comes first. That is the form the expansion of the unsorted geoset is expected to give.
  const ContentModel given = Geoset({0, 1, 2, 3, 4, 5}), inOrder = Geoset({3, 4, 5, 0, 1, 2});
  bool ok = false;
  const std::vector<uint8_t> got = ExpandGeometry(*ContentModelDelivered(given).Chunk(3000), &ok);
  ASSERT_TRUE(ok);
  ExpectSameGeometry(got, ContentModelExpanded(inOrder));
}

// Geometry the expanded chunk could not hold, or that would point outside
// its vertices, fails the chunk.
TEST(MdlExpandGeometry, BrokenSectionsAreRefused) {
  using Edit = std::function<void(ContentModel&)>;
  struct Case {
    const char* name;
    Edit edit;
  };
  // Each edit is made to a fresh cube in the builder's model, so the chunk is consistent in itself
  // apart from the one broken rule.
  const Case cases[] = {
      {"index at V", [](ContentModel& m) { m.geosets[0].levels[0][1] = uint16_t(m.geosets[0].positions.size()); }},
      {"group counts short of V",
       [](ContentModel& m) { m.geosets[0].vertexGroups.assign(m.geosets[0].positions.size(), 5); }},
      {"nine texture sets", [](ContentModel& m) { m.geosets[0].texSets.resize(9, m.geosets[0].texSets[0]); }},
      {"seam item beyond V",
       [](ContentModel& m) {
         m.geosets[0].items.resize(1);
         // Valid vertices run from 0 to V - 1, so V is the first index outside.
         m.geosets[0].items[0][0] = uint8_t(m.geosets[0].positions.size());
       }},
      {"five lights", [](ContentModel& m) { m.lights.resize(5); }},
      {"33 streaks",
       [](ContentModel& m) {
         m.streaks.resize(33);
         m.streaks[0].segments.resize(1);
       }},
      {"256 segments",
       [](ContentModel& m) {
         m.streaks.resize(1);
         m.streaks[0].segments.resize(256);
       }},
      {"cloth of a vertex no triangle uses",
       [](ContentModel& m) {
         m.packedCloth = {ContentModelCape(2, 2)};
         // The new vertex gets a matching entry in words, which keeps the two lists in step. What
         // remains wrong is that no triangle of the cape refers to it.
         m.packedCloth[0].vertices.insert(m.packedCloth[0].vertices.end(), {9, 9, 0, 0, 0});
         m.packedCloth[0].words.push_back(0);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ContentModel m = ContentModelCube();
    k.edit(m);
    bool ok = true;
    // A refused chunk must also leave the output empty, so no partly written geometry reaches a
    // caller.
    EXPECT_TRUE(ExpandGeometry(*ContentModelDelivered(m).Chunk(3000), &ok).empty());
    EXPECT_FALSE(ok);
  }
  // The lightning records' own counts must add up to the section's.
  ContentModel m = ContentModelCube();
  m.lightning.resize(1);
  m.lightning[0].endpoints.resize(2);
  m.lightning[0].points.resize(1);
  ContentBytes chunk = *ContentModelDelivered(m).Chunk(3000);
  bool ok = false;
  ExpandGeometry(chunk, &ok);
  // The untouched chunk must expand first, or the failure after the edit would prove nothing about
  // the counts.
  ASSERT_TRUE(ok);
  // The section's counts a, b, c follow the header and the stage materials.
  const size_t counts = 48 + ContentModelExpanded(m).Place(4000, ContentModelSection::StageMaterials)->size;
  // Confirms that the computed position really is the section's three counts: the second one is
  // the number of endpoints, set to 2 above. The records start twelve bytes after it all begins,
  // right behind the three words.
  ASSERT_EQ(ByteGetU32(chunk.data() + counts + 4), 2u);
  // The record says one endpoint while the section carries two.
  chunk[counts + 12 + MdlLightning::endpointCount.offset] = 1;
  ExpandGeometry(chunk, &ok);
  EXPECT_FALSE(ok);
}

// ---- Reduced levels -----------------------------------------------------------------------

struct Levels {
  uint32_t n1, n2, n3;
  // Size of the whole expanded chunk, which shows how many index lists were really stored.
  size_t size;
};

Levels LevelsOf(const ContentModel& m, uint32_t geosetFlags) {
  ContentModelFile delivered = ContentModelDelivered(m);
  ContentBytes chunk = *delivered.Chunk(3000);
  // The single geoset is the last section, its flags word first.
  chunk[chunk.size() - ContentModelPackedGeoset(m.geosets[0]).size()] |= uint8_t(geosetFlags);
  bool ok = false;
  const std::vector<uint8_t> got = ExpandGeometry(chunk, &ok);
  EXPECT_TRUE(ok);
  // Returns zeros after a failure rather than reading a geoset head out of an empty buffer.
  if (!ok) return {};
  // The offset comes from the builder's expansion. It fits the tested output because the index
  // lists lie inside the geoset, behind this offset.
  const uint8_t* g = got.data() + ContentModelExpanded(m).Place(4000, ContentModelSection::Geosets)->offset;
  return {MdlGet(g, MdlGeosetHead::indexCount1), MdlGet(g, MdlGeosetHead::indexCount2),
          MdlGet(g, MdlGeosetHead::indexCount3), got.size()};
}

TEST(MdlExpandGeometry, ReducedLevelsAreKeptOnlyWhenClearlyShorter) {
  // A limit that removes about half of a flat grid.
  ContentModel grid = ContentModelGrid(64);
  grid.reduction1 = 0.1f;
  const Levels reduced = LevelsOf(grid, 0);
  EXPECT_LT(double(reduced.n2), 0.9 * reduced.n1);
  EXPECT_GT(reduced.n2, 0u);
  // With no second reduction set, the third level takes over the count of the second and adds no
  // list.
  EXPECT_EQ(reduced.n3, reduced.n2);
  // Compared with the same grid without reduction, the chunk grows by exactly one list of 16-bit
  // indices, n2 of them.
  EXPECT_EQ(reduced.size, LevelsOf(ContentModelGrid(64), 0).size + 2 * size_t(reduced.n2));

  // No parameters, or both level flags: one list.
  for (uint32_t flags : {0u, 0x06u}) {
    ContentModel m = ContentModelGrid(64);
    // The first round has neither parameters nor flags. The second sets both parameters and both
    // flags, so the flags alone must hold the reduction back.
    if (flags) {
      m.reduction1 = 0.1f;
      m.reduction2 = 1.0f;
    }
    const Levels one = LevelsOf(m, flags);
    EXPECT_EQ(one.n2, one.n1) << flags;
    EXPECT_EQ(one.n3, one.n1) << flags;
  }
  // A smaller limit keeps more than nine tenths: discarded.
  ContentModel fine = ContentModelGrid(64);
  fine.reduction1 = 0.01f;
  const Levels kept = LevelsOf(fine, 0);
  // A discarded list takes the full count back, so a reader sees one shared list and not a nearly
  // equal second one.
  EXPECT_EQ(kept.n2, kept.n1);
  EXPECT_EQ(kept.n3, kept.n1);
}

// ---- Chunk rules --------------------------------------------------------------------------

struct Run {
  // Owns both output files and closes them at the end. It is passed around by unique_ptr, because
  // a copy would close the same handles twice.
  int result = 0;
  HRiff bloated = nullptr, collision = nullptr;
  std::vector<std::string> log;

  std::vector<uint8_t> Chunk(HRiff riff, uint32_t id) const {
    uint32_t length = 0;
    const auto* data = static_cast<const uint8_t*>(RiffFindChunk(riff, id, &length));
    // For an absent chunk the pointer is null and the length 0, which gives an empty vector. A
    // found chunk is copied before it is released, so the result does not depend on the file any
    // more.
    std::vector<uint8_t> out(data, data + length);
    if (data) RiffReleaseChunk(riff, id);
    return out;
  }
  ~Run() {
    if (bloated) HandleClose(bloated);
    if (collision) HandleClose(collision);
  }
};

std::unique_ptr<Run> ExpandFile(const std::vector<ContentChunk>& chunks, const wchar* name = u"model.mdl") {
  auto run = std::make_unique<Run>();
  const ContentBytes bytes = ContentRiffChunks(2, chunks);
  HRiff delivered = RiffOpen(0, uint32_t(bytes.size()), bytes.data());
  EXPECT_TRUE(delivered);
  run->bloated = RiffCreate(2);
  run->collision = RiffCreate(2);
  // Collects the log lines of the expansion. They are copied into the run before this object goes
  // out of scope.
  LogLines log;
  run->result = MdlExpandChunks(name, delivered, run->bloated, run->collision);
  run->log = log.Lines();
  HandleClose(delivered);
  return run;
}

ContentBytes Words(std::vector<uint32_t> words, size_t extra = 0) {
  ContentBytes b;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
  }
  // The extra bytes are 0xAB and not zero, so a payload that was copied can be told from one that
  // was merely allocated.
  b.resize(b.size() + extra, 0xAB);
  return b;
}

TEST(MdlExpandChunks, ChunkRules) {
  const ContentBytes geometry = *ContentModelDelivered(ContentModelTriangle()).Chunk(3000);
  // Overwrites one header field of a good chunk, lowest byte first, so the value itself is the
  // sole reason for a refusal. The width matters because neighbouring fields are packed tightly:
  // the byte at 24 is followed by another field at 25.
  auto header = [&](size_t offset, uint32_t value, int width) {
    ContentBytes b = geometry;
    for (int i = 0; i < width; ++i) b[offset + i] = uint8_t(value >> (8 * i));
    return b;
  };
  ContentBytes trailing = geometry;
  trailing.push_back(0);
  struct Case {
    const char* name;
    ContentChunk chunk;
    int result;
    uint32_t output;       // the output chunk
    bool collisionOutput;  // in the collision file
    std::vector<uint8_t> expected;  // its bytes; empty: absent
  };
  // Too short and broken are different things here. A geometry chunk of 4 bytes is passed over
  // with success and no output, while one of 47 bytes, one short of the 48-byte header, fails.
  // Counts are held against the data: one outline with 2 points needs 32 bytes and finds 16. Some
  // outputs also drop input: string lists lose their version word, and bytes behind the last
  // outline are cut off.
  const Case cases[] = {
      {"geometry of 4 bytes", {3000, {1, 2, 3, 4}}, 1, 4000, false, {}},
      {"geometry of 47 bytes", {3000, ContentBytes(geometry.begin(), geometry.begin() + 47)}, 0, 4000, false, {}},
      {"M = 255", {3000, header(24, 255, 1)}, 0, 4000, false, {}},
      {"S = 128", {3000, header(28, 128, 1)}, 0, 4000, false, {}},
      {"X = 8", {3000, header(32, 8, 4)}, 0, 4000, false, {}},
      {"B = 255", {3000, header(25, 255, 1)}, 0, 4000, false, {}},
      {"C = 256", {3000, header(26, 256, 2)}, 0, 4000, false, {}},
      {"V = 256", {3000, header(30, 256, 2)}, 0, 4000, false, {}},
      {"a byte after the last section", {3000, trailing}, 0, 4000, false, {}},
      {"shapes shorter than 8 bytes", {3002, Words({2}, 3)}, 1, 4004, true, {}},
      {"shapes of another version", {3002, Words({3, 0})}, 0, 4004, true, {}},
      {"shapes past the end", {3002, Words({2, 2}, 16)}, 0, 4004, true, {}},
      {"no shapes", {3002, Words({2, 0})}, 1, 4004, true, Words({2, 0})},
      {"one shape", {3002, Words({2, 1}, 16)}, 1, 4004, true, Words({2, 1}, 16)},
      {"outlines shorter than 5 bytes", {3007, Words({1})}, 1, 4011, true, {}},
      {"no outlines", {3007, Words({1, 0})}, 0, 4011, true, {}},
      {"outline past the end", {3007, Words({1, 1, 7, 2}, 16)}, 0, 4011, true, {}},
      {"bytes after the outlines", {3007, Words({1, 1, 7, 1}, 16 + 5)}, 1, 4011, true, Words({1, 1, 7, 1}, 16)},
      {"string list of another version", {3003, Words({2, 0})}, 0, 4005, false, {}},
      {"string list", {3004, Words({1, 1, 0x41})}, 1, 4006, false, Words({1, 0x41})},
      {"opaque chunk", {3006, Words({1, 9})}, 1, 4009, false, Words({1, 9})},
      {"animation of 4 bytes", {3001, Words({38})}, 1, 4001, false, {}},
      {"animation with bytes after its header", {3001, Words({38, 0, 0, 0, 0, 0, 0, 0x44}, 16)}, 0, 4001, false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto run = ExpandFile({k.chunk});
    EXPECT_EQ(run->result, k.result);
    // Shapes and outlines go to the collision file and the rest to the main output. An empty
    // expectation means the chunk must be absent there.
    EXPECT_EQ(run->Chunk(k.collisionOutput ? run->collision : run->bloated, k.output), k.expected);
    // The collision header is always written.
    EXPECT_EQ(run->Chunk(run->collision, 4012).size(), MdlCollisionHeader::SIZE);
    // A failing chunk logs two lines, the report and its checksum; success logs nothing.
    EXPECT_EQ(run->log.size(), k.result ? 0u : 2u);
  }
}

TEST(MdlExpandChunks, FailureReport) {
  // These bytes mix in as 0x05, 0x0A and 0x0F, and the sum runs through 0x4416ADE0 and 0x882D5BD4
  // to the value expected below.
  const ContentBytes three = {0x01, 0x02, 0x03};
  // By hand: from 0xA20B56F5, each byte c: XOR c ^ (c << 2), then shift left by 1.
  EXPECT_EQ(MdlExpandChecksum(three.data(), 3), 0x105AB7B6u);
  wchar archiveName[FILE_NAME_CHARS];
  // A file known only by its id has an encoded name that would be unreadable in a log. The report
  // shows the id instead, as six hex digits.
  FileIdToName(0x1234, archiveName);
  struct Case {
    const wchar* name;
    std::string shown;
  };
  const Case cases[] = {{u"models\\knight.mdl", "models\\knight.mdl"}, {archiveName, "0x001234"}};
  const ContentBytes geometry = *ContentModelDelivered(ContentModelTriangle()).Chunk(3000);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shown);
    ContentBytes broken = geometry;
    broken[36] = 0x78;  // file flags word
    broken[24] = 255;   // M
    // A good chunk follows the two broken ones, so the test can see that a failure does not end
    // the run.
    auto run = ExpandFile({{3000, broken}, {3003, three}, {3004, Words({1, 1, 0x41})}}, k.name);
    EXPECT_EQ(run->result, 0);
    // The geometry line shows the flags word even though that chunk is refused. Chunk 3003 has no
    // such word and reports 0.
    const std::vector<std::string> expected = {
        "Model Decomp failed on '" + k.shown + "' chunk 3000 size " + std::to_string(broken.size()) + " flags 78",
        "checksum " + [&] {
          char hex[16];
          std::snprintf(hex, sizeof hex, "%x", MdlExpandChecksum(broken.data(), uint32_t(broken.size())));
          return std::string(hex);
        }(),
        "Model Decomp failed on '" + k.shown + "' chunk 3003 size 3 flags 0",
        "checksum 105ab7b6",
    };
    EXPECT_EQ(run->log, expected);
    EXPECT_TRUE(run->Chunk(run->bloated, 4000).empty());
    EXPECT_TRUE(run->Chunk(run->bloated, 4005).empty());
    // Later steps still ran.
    EXPECT_EQ(run->Chunk(run->bloated, 4006), Words({1, 0x41}));
    const std::vector<uint8_t> header = run->Chunk(run->collision, 4012);
    ASSERT_EQ(header.size(), 12u);
    // The file flags reach the collision header at offset 4 although the geometry they came with
    // failed.
    EXPECT_EQ(ByteGetU32(header.data() + 4), 0x78u);
  }
}

// A geoset whose checked counts would expand past the output cap fails
// (eight texture sets and both vector streams over 700,000 vertices: about
// 40 MB in, 78 MB out), and the same shape under the cap expands.
TEST(MdlExpandGeometry, OutputCapFailsTheChunk) {
  const ContentModel m = ContentModelTriangle();
  const ContentBytes delivered = *ContentModelDelivered(m).Chunk(3000);
  // Cuts off the single packed geoset and the four bytes of the geoset count before it, so the
  // handmade geoset can take their place.
  const size_t prefix = delivered.size() - ContentModelPackedGeoset(m.geosets[0]).size() - 4;
  // Groups hold at most 65,535 vertices each (16-bit counts); texture runs
  // at most 65,535 pairs, all with offset 0.
  auto big = [&](uint32_t V) {
    ContentBytes chunk(delivered.begin(), delivered.begin() + ptrdiff_t(prefix));
    // Rounds up: 700,000 vertices need 11 groups. The 5,600,000 coordinate pairs then need 86
    // runs.
    const uint32_t t = 8, G = (V + 65534) / 65535;
    const uint64_t pairs = uint64_t(t) * V;
    const uint32_t runs = uint32_t((pairs + 65534) / 65535);
    // Starts with the geoset count of 1 that was cut off with the prefix; the words of the
    // geoset's head follow, with its flags first.
    const ContentBytes head = Words({1, 0x18, 0, 3, V, t, G, 1, 0});
    chunk.insert(chunk.end(), head.begin(), head.end());
    // Zero filled, so just the counts have to be written: 6 bytes hold the three indices of one
    // triangle, all of them vertex 0, and 24 bytes per vertex come next.
    ContentBytes body(6 + size_t(V) * 24 + 4 + 8 * size_t(runs) + 4 * pairs + 3 * size_t(G) + 1, 0);
    uint8_t* p = body.data() + 6 + size_t(V) * 24;
    // Two 16-bit run counts, both set to the same number and stored with the low byte first.
    p[0] = uint8_t(runs), p[1] = uint8_t(runs >> 8), p[2] = uint8_t(runs), p[3] = uint8_t(runs >> 8);
    p += 4;
    // Fills in the length of each run, 65,535, for both lists. The last run may claim more than is
    // left: 86 full runs cover 5,636,010 pairs.
    for (uint32_t r = 0; r < 2 * runs; ++r, p += 2) p[0] = p[1] = 0xFF;
    p += 4 * size_t(runs) + 4 * pairs;
    // Splits the vertices so that the counts add up to V exactly. For 700,000 that is ten full
    // groups and a last one of 44,650.
    for (uint32_t g = 0, left = V; g < G; ++g, p += 2) {
      const uint32_t n = left < 65535 ? left : 65535;
      p[0] = uint8_t(n), p[1] = uint8_t(n >> 8);
      left -= n;
    }
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
  };
  bool ok = true;
  LogLines quiet;
  ExpandGeometry(big(700000), &ok);
  EXPECT_FALSE(ok);
  // The smaller chunk is built by the same code, so its success shows that the refusal above came
  // from the size and not from a mistake in the layout.
  ExpandGeometry(big(200000), &ok);
  EXPECT_TRUE(ok);
}

}  // namespace
