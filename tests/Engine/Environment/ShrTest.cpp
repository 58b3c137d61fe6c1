// Shore blocks read into chains; strips built per cell; the window of cells
// that follows the viewer; the waves, the colour, the materials and the
// drawing of the visible cells.
#include "Engine/Environment/ShrApi.h"

#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Props/OccludersApi.h"
#include "support/FuzzSeeds.h"
#include "support/TestAssert.h"
#include "support/content/ContentMap.h"
#include "support/fakes/MapRows.h"
#include "support/content/ContentShore.h"
#include "support/graphics/GrFixture.h"
#include "support/graphics/TestTga.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// This is the side of one cell in map units. It is a float, so sums such as 5 * 3072 + 1500 need
// no casts. The values used here are whole numbers small enough for a float to hold exactly, which
// is why the tests can compare corners with EXPECT_EQ.
constexpr float kShoreBlock = 3072;
// The map runs from 0 to 49152 on both axes, which import turns into 16 columns and 16 rows.
constexpr MapRect kShoreMap{0, 0, 16 * kShoreBlock, 16 * kShoreBlock};

// A 32-bit uncompressed image file of w x h texels in the test's home folder.
std::u16string ShoreTextureFile(uint32_t w, uint32_t h) {
  // The file name is built from the size, so two sizes do not share a file. Every texel has the
  // same value because these tests read only the file's dimensions.
  return TestTgaFile("shore" + std::to_string(w) + "x" + std::to_string(h), w, h,
                     [](uint32_t, uint32_t) { return 0x80808080u; });
}

// Each name carries its own terminator, and a chain's texture index counts names from 0. With the
// fixture's three names, index 2 is the last one that import accepts.
std::u16string ShoreNameList(const std::vector<std::u16string>& names) {
  std::u16string list;
  for (const std::u16string& n : names) list += n + u'\0';
  return list;  // the string's own terminator ends the list
}

// The z of (c - b) x (a - b) for the second triangle (a, b, c) of the quad at `first`.
float ShoreSecondNormalZ(const ShrVertex* v, uint32_t first) {
  // A strip stores outer and inner vertices in turn, so a quad is outer, inner, outer, inner, and
  // its second triangle is first, first + 2, first + 3. A negative result faces up. For an
  // eastward quad with a = (100, 127.4), b = (300, 127.4), c = (300, 100) it is -(-27.4 * -200),
  // about -5486.
  const ShrVertex &a = v[first], &b = v[first + 2], &c = v[first + 3];
  return (c.x - b.x) * (a.y - b.y) - (c.y - b.y) * (a.x - b.x);
}

// The fixture holds a device, a texture list and the sets and strips a test makes. Tests go
// through Import or OneChain to get a set and through Strip or ShrUpdate to get geometry, and
// TearDown releases what those helpers recorded.
class ShoreTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    device = MakeDevice();
    // Index 0 and index 2 name a readable file and index 1 names one that cannot be read, so a
    // test picks the texture-size case through the chain's texture index.
    tex64x32 = ShoreTextureFile(64, 32);
    names = ShoreNameList({tex64x32, u"shore/none.tga", tex64x32});
  }
  void TearDown() override {
    // The sets and strips are released while the graphics fixture is still up, so its own TearDown
    // has to come last.
    for (ShrSet* s : sets) ShrDestroy(s);
    for (HandleRec* g : geosets) HandleClose(g);
    GrFixture::TearDown();
  }
  ShrSet* Import(const ContentShores& block, const MapRect& bounds = kShoreMap) {
    // The block's bytes live only until this function returns, so nothing a test later reads from
    // the set may point into them.
    std::vector<uint8_t> exact = ContentShoresBlock(block);
    ShrSet* s = ShrImport(bounds, uint32_t(exact.size()), exact.data(), names.c_str());
    // A refused block gives null, which is returned to the test but not recorded, so TearDown gets
    // only real sets.
    if (s) sets.push_back(s);
    return s;
  }
  // A chain of the first texture (64 x 32 texels).
  static ContentShoreChain Chain(std::vector<std::array<float, 2>> points, bool closed = false, float alpha = 0.8f) {
    // The texture index keeps its default. The default alpha of 0.8 shows up in the strips as 0.8
    // * 255 = 204, or 0xCC, and the height of 10 as z 9 on the inner edge and 4.5 on the outer
    // one.
    ContentShoreChain c;
    c.flags = closed ? 1 : 0;
    c.height = 10;
    c.alpha = alpha;
    c.points = std::move(points);
    return c;
  }
  // The chain returned belongs to a set recorded in `sets`, so the pointer is good until TearDown.
  // Null comes back when import refuses the block or skips the chain.
  ShrChainRec* OneChain(const ContentShoreChain& chain) {
    ContentShores block;
    block.chains = {chain};
    ShrSet* s = Import(block);
    EXPECT_TRUE(s);
    if (!s || s->chains.Count() != 1) return nullptr;
    // The size has to be read before a strip is built, because the strip's width comes from the
    // texture's height and its u coordinates from the texture's width.
    ShrChainTextureSize(s->chains[0]);
    return s->chains[0];
  }
  // The strip's vertices and indices (empty when there is none).
  void Strip(const ShrChainRec* chain, float x0, float y0, float x1, float y1, std::vector<ShrVertex>* v,
             std::vector<uint16_t>* i) {
    // Both outputs are emptied first, so a cell in which nothing starts leaves them empty and not
    // with the previous strip.
    v->clear(), i->clear();
    HGrGeoset g = ShrBuildStrip(chain, x0, y0, x1, y1);
    if (!g) return;
    geosets.push_back(g);
    const CIGrGeosetData* d = GrGeosetFromHandle(g)->data;
    // The cast below is valid only if the geoset really holds ShrVertex records, so the format is
    // checked before the bytes are read.
    EXPECT_EQ(d->format, SHR_VERTEX_FORMAT);
    const auto* first = reinterpret_cast<const ShrVertex*>(d->vertices.Data());
    // The vertices and indices are copied out, so a test may hold several strips at once, as the
    // boundary test does with west and east.
    v->assign(first, first + d->vertexCount);
    i->assign(d->indices.begin(), d->indices.end());
  }
  // One short east-going chain near the south-west corner of every cell.
  ShrSet* EveryCell(float frequency = 0) {
    // The 256 chains are stored row by row. Each runs from 100 to 400 units inside its cell, so it
    // crosses no boundary and gives its cell exactly one part. A frequency of 0 makes still waves.
    ContentShores block;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        ContentShoreChain chain = Chain({{c * kShoreBlock + 100, r * kShoreBlock + 100},
                                         {c * kShoreBlock + 400, r * kShoreBlock + 100}});
        chain.frequency = frequency;
        block.chains.push_back(chain);
      }
    return Import(block);
  }
  // The point lies inside cell (c, r), 36 units short of its centre on both axes. At(5, 5) is
  // (16860, 16860).
  static Vec3 At(int c, int r) { return {c * kShoreBlock + 1500, r * kShoreBlock + 1500, -300}; }
  static const ShrCell& Cell(const ShrSet* s, int c, int r) {
    // The slots hold the window row by row, starting at the origin cell, so a cell's slot changes
    // when the window moves. With originX 1, cell (10, 0) is in slot 9. The cell must lie within
    // SHR_SLOTS of the origin, or the index leaves its row or the array.
    return s->slots[(c - s->originX) + (r - s->originY) * SHR_SLOTS];
  }
  static const GrMatrix& TexTransform(HGrModel m, uint32_t part) {
    // In these matrices m[0][3] shifts u and m[1][3] shifts v; the wave tests read both.
    return GrModelFromHandle(m)->texTransforms[part];
  }
  static uint32_t PartColor(HGrModel m, uint32_t part) { return GrModelFromHandle(m)->parts[part].color; }
  static GrStateForm PartForm(HGrModel m, uint32_t part) { return GrModelFromHandle(m)->parts[part].material->state->form; }
  // The translation sits in the fourth column, so m[2][3] is the model's height.
  static float ModelZ(HGrModel m) { return GrModelGetTransform(GrModelFromHandle(m), 0)->m[2][3]; }

  HGrDevice device = nullptr;
  std::u16string tex64x32, names;
  // These are owned by the fixture. A set that belongs to a map must not be added here, since the
  // map destroys it.
  std::vector<ShrSet*> sets;
  // The strips' geoset handles stay open until TearDown closes them.
  std::vector<HandleRec*> geosets;
};

// ---- Import ------------------------------------------------------------------------------

TEST_F(ShoreTest, ImportKeepsChainsWithTheirBoxesAndTextures) {
  ContentShores block;
  block.chains = {Chain({{10, 20}, {-5, 40}, {30, 35}}, true), Chain({{0, 0}, {1, 1}})};
  block.chains[0].frequency = 0.25f;
  block.chains[0].flags = 0xFFFFFFFF;  // only bit 0 is read
  block.chains[1].texture = 1;
  ShrSet* s = Import(block);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->chains.Count(), 2u);
  const ShrChainRec* c = s->chains[0];
  EXPECT_EQ(c->closed, 1u);
  EXPECT_EQ(c->points.Count(), 3u);
  // The box takes each side from whichever point reaches furthest: -5 and 40 come from the second
  // point, 20 from the first and 30 from the third.
  EXPECT_EQ((std::array<float, 4>{c->minX, c->minY, c->maxX, c->maxY}), (std::array<float, 4>{-5, 20, 30, 40}));
  EXPECT_EQ(c->height, 10.0f);
  EXPECT_EQ(c->alpha, 0.8f);
  EXPECT_EQ(c->frequency, 0.25f);
  EXPECT_EQ(std::u16string(c->texture.Data()), tex64x32);
  EXPECT_EQ(std::u16string(s->chains[1]->texture.Data()), u"shore/none.tga");
  EXPECT_EQ(s->chains[1]->closed, 0u);
  EXPECT_EQ((std::array<int32_t, 2>{s->cols, s->rows}), (std::array<int32_t, 2>{16, 16}));
}

TEST_F(ShoreTest, ImportRefusesMalformedBlocks) {
  // Each case starts from the same valid two-chain block and spoils one thing, so a refusal can be
  // put down to that one change.
  struct Case {
    const char* name;
    std::function<void(ContentShores*)> spoil;
    size_t cut;           // bytes taken off the end
    bool bareEnd = false;  // an end id without its length
  };
  // NaN is neither below 0 nor above 1, so a check written as two refusals would let it pass; the
  // test must be that alpha lies within the range. Texture 3 is the first index past the three
  // names, and a count of 3 is one more than the records written.
  const Case cases[] = {
      {"alpha 1.5", [](ContentShores* b) { b->chains[1].alpha = 1.5f; }, 0},
      {"alpha below 0", [](ContentShores* b) { b->chains[0].alpha = -0.01f; }, 0},
      {"alpha not a number", [](ContentShores* b) { b->chains[0].alpha = std::nanf(""); }, 0},
      {"texture beyond the names", [](ContentShores* b) { b->chains[1].texture = 3; }, 0},
      {"magic", [](ContentShores* b) { b->magic = 0x53484F53; }, 0},
      {"version", [](ContentShores* b) { b->version = 2; }, 0},
      {"no end", [](ContentShores* b) { b->end = false; }, 0},
      {"end without its length", [](ContentShores* b) { b->end = false; }, 0, true},
      {"count beyond the records", [](ContentShores* b) { b->count = 3; }, 0},
      {"points beyond the data", [](ContentShores* b) { b->chains[1].declared = 40; }, 0},
      {"cut in the texture index", [](ContentShores* b) { b->end = false; }, 2},
  };
  for (const Case& c : cases) {
    ContentShores block;
    block.chains = {Chain({{0, 0}, {10, 0}}), Chain({{5, 5}, {6, 6}})};
    c.spoil(&block);
    // The order matters: spoil changes the fields before the block is written out, then the bare
    // end id is added, and the cut comes last. With no end record, the last two bytes belong to
    // the final chain's texture index.
    std::vector<uint8_t> bytes = ContentShoresBlock(block);
    if (c.bareEnd) bytes.push_back(255);
    bytes.resize(bytes.size() - c.cut);
    // This empties the log, so the lines read after the import come from this case alone.
    TakeLog();
    EXPECT_EQ(ShrImport(kShoreMap, uint32_t(bytes.size()), bytes.data(), names.c_str()), nullptr) << c.name;
    bool logged = false;
    for (const std::string& line : TakeLog()) logged |= line.find("Shore data is malformed") != std::string::npos;
    EXPECT_TRUE(logged) << c.name;
  }
  // Alpha 0 and 1 are within; the last name of the list is index 2.
  ContentShores edge;
  edge.chains = {Chain({{0, 0}, {10, 0}}, false, 0), Chain({{0, 0}, {10, 0}}, false, 1)};
  edge.chains[1].texture = 2;
  EXPECT_TRUE(Import(edge));
  // A null block with a non-zero size is a caller's mistake, so it asserts, unlike bad data, which
  // is logged and answered with null.
  EXPECT_XQ_ASSERT(ShrImport(kShoreMap, 4, nullptr, names.c_str()), "size");
}

TEST_F(ShoreTest, ChainsThatCannotFormAStripAreSkippedWithALine) {
  ContentShores block;
  // A strip needs at least one segment, so the chains of no points and of one point are dropped.
  // The rest close up: the chain written fourth becomes index 1.
  block.chains = {Chain({}), Chain({{0, 0}, {10, 0}}), Chain({{3, 3}}), Chain({{0, 0}, {20, 0}, {20, 20}})};
  TakeLog();
  ShrSet* s = Import(block);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->chains.Count(), 2u);
  EXPECT_EQ(s->chains[1]->points.Count(), 3u);
  const std::vector<std::string> lines = TakeLog();
  // Both dropped chains are reported together in a single line that gives their count.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("2 chains"), std::string::npos) << lines[0];
}

TEST_F(ShoreTest, UnreadableTextureSizeIs128WithOneLine) {
  ContentShoreChain chain = Chain({{0, 0}, {10, 0}});
  chain.texture = 1;
  ShrChainRec* c = OneChain(chain);
  ASSERT_TRUE(c);
  EXPECT_EQ((std::array<uint32_t, 2>{c->texWidth, c->texHeight}), (std::array<uint32_t, 2>{128, 128}));
  // OneChain has already asked for the size once. This second call must find the stored 128 x 128
  // and not log again, which is why one line is expected below.
  ShrChainTextureSize(c);
  int lines = 0;
  for (const std::string& line : TakeLog())
    lines += line.find("Could not get texture dimensions for shore texture.") != std::string::npos;
  EXPECT_EQ(lines, 1);
  ShrChainRec* read = OneChain(Chain({{0, 0}, {10, 0}}));
  EXPECT_EQ((std::array<uint32_t, 2>{read->texWidth, read->texHeight}), (std::array<uint32_t, 2>{64, 32}));
}

// ---- Strips -----------------------------------------------------------------------------

TEST_F(ShoreTest, OpenChainOfTwoPointsIsOneQuadFadedAtBothEnds) {
  ShrChainRec* c = OneChain(Chain({{100, 100}, {300, 100}}));
  ASSERT_TRUE(c);
  std::vector<ShrVertex> v;
  std::vector<uint16_t> i;
  Strip(c, 0, 0, kShoreBlock, kShoreBlock, &v, &i);
  ASSERT_EQ(v.size(), 4u);
  // Vertices 0 and 2 are the outer edge and 1 and 3 the inner one, so the triangles are (0, 3, 1)
  // and (0, 2, 3).
  EXPECT_EQ(i, (std::vector<uint16_t>{0, 3, 1, 0, 2, 3}));
  // One texel covers 6/7 of a unit. The strip is 32 * 6/7 = 27.43 units wide, and 200 units of
  // length span 200 / (64 * 6/7) = 3.65 repeats of the 64-texel texture.
  const float width = 32 * 6.0f / 7.0f, u = 200 * 7.0f / (6 * 64);
  for (int k = 0; k < 4; ++k) {
    const bool outer = k % 2 == 0;
    EXPECT_EQ(v[k].color, 0x00FFFFFFu) << k;  // the outer edge is clear, and so is an open chain's inner end
    EXPECT_EQ(v[k].x, k < 2 ? 100.0f : 300.0f) << k;
    EXPECT_NEAR(v[k].y, outer ? 100 + width : 100, 1e-4) << k;  // left of travel: north
    EXPECT_EQ(v[k].z, outer ? 4.5f : 9.0f) << k;
    EXPECT_NEAR(v[k].u, k < 2 ? 0 : u, 1e-5) << k;
    EXPECT_EQ(v[k].v, outer ? 1.0f : 0.0f) << k;
  }
  // Nothing starts in a cell further east.
  Strip(c, kShoreBlock, 0, 2 * kShoreBlock, kShoreBlock, &v, &i);
  EXPECT_TRUE(v.empty());
}

TEST_F(ShoreTest, ClosedChainBuildsEverySegmentAndEndsAtTheFirstPoint) {
  ShrChainRec* c = OneChain(Chain({{0, 0}, {1000, 0}, {0, 1000}}, true, 0.5f));
  ASSERT_TRUE(c);
  std::vector<ShrVertex> v;
  std::vector<uint16_t> i;
  Strip(c, -100, -100, 3000, 3000, &v, &i);
  // Three points give three segments, the last one leading back to the first point. That point is
  // stored twice, because its second copy needs its own u, so there are 4 pairs of vertices and 3
  // * 6 indices.
  ASSERT_EQ(v.size(), 8u);
  ASSERT_EQ(i.size(), 18u);
  const float inner[4][2] = {{0, 0}, {1000, 0}, {0, 1000}, {0, 0}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v[2 * k + 1].x, inner[k][0]) << k;
    EXPECT_EQ(v[2 * k + 1].y, inner[k][1]) << k;
    // Alpha 0.5 gives 127.5, which is cut down to 127, or 0x7F.
    EXPECT_EQ(v[2 * k + 1].color, 0x7FFFFFFFu) << k;  // no fade on a closed chain
  }
  for (int s = 0; s < 3; ++s) {
    const std::vector<uint16_t> quad(i.begin() + 6 * s, i.begin() + 6 * s + 6);
    // Neighbouring quads share a pair of vertices, so each quad starts two further on. Quad 1 is
    // 2, 5, 3, 2, 4, 5.
    const uint16_t w = uint16_t(2 * s);
    EXPECT_EQ(quad, (std::vector<uint16_t>{w, uint16_t(w + 3), uint16_t(w + 1), w, uint16_t(w + 2), uint16_t(w + 3)}));
  }
}

TEST_F(ShoreTest, ReversedSecondTrianglesAreTurnedOver) {
  // At the triangle's corners the strip folds: the outer vertex of a
  // corner falls on the next side, which turns that quad's second triangle down.
  ShrChainRec* c = OneChain(Chain({{0, 0}, {1000, 0}, {0, 1000}}, true));
  ASSERT_TRUE(c);
  std::vector<ShrVertex> v;
  std::vector<uint16_t> i;
  Strip(c, -100, -100, 3000, 3000, &v, &i);
  ASSERT_EQ(v.size(), 8u);
  // Built without the fix, the first quad's second triangle would face down.
  const float width = 32 * 6.0f / 7.0f;
  // The offsets are unit directions, so the strip's width scales them. Here they are (0.707,
  // 0.707) at point 0 and (-1, 0) at point 1.
  const Vec2 o0 = ShrStripOffset(c, 0), o1 = ShrStripOffset(c, 1);
  ShrVertex unfixed[4] = {{o0.x * width, o0.y * width, 4.5f, 0, 0, 1}, v[1],
                          {1000 + o1.x * width, o1.y * width, 4.5f, 0, 0, 1}, v[3]};
  // This checks that the case really needs turning over. The outer corners are (19.4, 19.4) and
  // (972.6, 0) and the inner end is (1000, 0), so the result is 27.4 * 19.4, about 532, which
  // faces down.
  ASSERT_GE(ShoreSecondNormalZ(unfixed, 0), 0.0f);
  // Its two outer records were swapped whole.
  EXPECT_NEAR(v[0].x, unfixed[2].x, 1e-3);
  EXPECT_NEAR(v[0].y, unfixed[2].y, 1e-3);
  EXPECT_NEAR(v[2].x, unfixed[0].x, 1e-3);
  // The u coordinates moved along with the positions, so they now run backwards on the outer edge.
  EXPECT_GT(v[0].u, v[2].u);
  // An open chain going east needs no fix.
  ShrChainRec* straight = OneChain(Chain({{100, 100}, {300, 100}, {500, 100}}));
  Strip(straight, 0, 0, kShoreBlock, kShoreBlock, &v, &i);
  ASSERT_EQ(v.size(), 6u);
  // The two quads start at vertices 0 and 2, and both already face up.
  for (uint32_t q : {0u, 2u}) EXPECT_LT(ShoreSecondNormalZ(v.data(), q), 0.0f) << q;
  EXPECT_EQ(v[0].x, 100.0f);
}

TEST_F(ShoreTest, ChainCrossingACellBoundaryMeetsAtTheCrossingSegmentsEnd) {
  ShrChainRec* c = OneChain(Chain({{1000, 100}, {4000, 100}, {5000, 100}}));
  ASSERT_TRUE(c);
  std::vector<ShrVertex> west, east;
  std::vector<uint16_t> i;
  Strip(c, 0, 0, kShoreBlock, kShoreBlock, &west, &i);
  // A segment belongs to the cell its first point lies in. The boundary is at x = 3072, so the
  // segment from 1000 to 4000 is built in the west only and the one from 4000 to 5000 in the east
  // only.
  EXPECT_EQ(i.size(), 6u);
  Strip(c, kShoreBlock, 0, 2 * kShoreBlock, kShoreBlock, &east, &i);
  EXPECT_EQ(i.size(), 6u);
  ASSERT_EQ(west.size(), 4u);
  ASSERT_EQ(east.size(), 4u);
  EXPECT_EQ(west[3].x, 4000.0f);  // the western piece ends at the crossing segment's end
  EXPECT_EQ(east[1].x, 4000.0f);  // where the eastern piece starts
  // The outer corners meet as well, because the offset at a point is taken from the whole chain
  // and not from the part inside one cell.
  EXPECT_EQ(west[2].y, east[0].y);
  EXPECT_EQ(west[3].color, 0xCCFFFFFFu);  // not an end of the chain: opaque as its alpha
  EXPECT_EQ(west[1].color & 0xFF000000, 0u);
  EXPECT_EQ(east[3].color & 0xFF000000, 0u);
}

TEST_F(ShoreTest, StripOffsetSumsTheNormalsAroundAPoint) {
  // The sum of left normals of segments b - s .. b + s - 1, normalised.
  auto expected = [](const std::vector<std::array<float, 2>>& p, bool closed, int b, int s) {
    const int n = int(p.size());
    float x = 0, y = 0;
    for (int d = b - s; d <= b + s - 1; ++d) {
      int i0 = d, i1 = d + 1;
      if (closed) {
        // The remainder of a negative number is negative in C++, so n is added before the second
        // remainder. For n = 7, segment -1 becomes 6. An open chain has no such neighbours and
        // leaves them out.
        i0 = (i0 % n + n) % n, i1 = (i1 % n + n) % n;
      } else if (i0 < 0 || i1 > n - 1) {
        continue;
      }
      // The normals are summed at their segments' full length, so a long segment turns the result
      // more than a short one.
      x -= p[i1][1] - p[i0][1];
      y += p[i1][0] - p[i0][0];
    }
    const float l = std::sqrt(x * x + y * y);
    // Normals that cancel have no direction, and the answer is then zero, not a division by zero.
    return l > 0 ? Vec2{x / l, y / l} : Vec2{0, 0};
  };
  const std::vector<std::array<float, 2>> seven{{0, 0}, {40, -5}, {90, 10}, {100, 70}, {60, 120}, {10, 90}, {-20, 40}};
  std::vector<std::array<float, 2>> eight = seven;
  eight.push_back({-15, 10});
  struct Case {
    const std::vector<std::array<float, 2>>* points;
    bool closed;
    int s;
  };
  // The number of segments taken on each side, s, depends on the chain: a closed chain of seven
  // points uses 1, a closed chain of eight uses 2, and an open chain of seven uses 2.
  for (const Case& k : {Case{&seven, true, 1}, Case{&eight, true, 2}, Case{&seven, false, 2}}) {
    ContentShoreChain chain = Chain(*k.points, k.closed);
    ShrChainRec* c = OneChain(chain);
    ASSERT_TRUE(c);
    for (int b = 0; b < int(k.points->size()); ++b) {
      const Vec2 want = expected(*k.points, k.closed, b, k.s), got = ShrStripOffset(c, uint32_t(b));
      EXPECT_NEAR(got.x, want.x, 1e-5) << k.points->size() << " " << k.closed << " " << b;
      EXPECT_NEAR(got.y, want.y, 1e-5) << k.points->size() << " " << k.closed << " " << b;
    }
  }
  // Left of travel: north of an eastward chain, east of a southward one; opposite segments cancel.
  const Vec2 north = ShrStripOffset(OneChain(Chain({{0, 0}, {10, 0}, {20, 0}})), 1);
  EXPECT_EQ((std::array<float, 2>{north.x, north.y}), (std::array<float, 2>{0, 1}));
  const Vec2 east = ShrStripOffset(OneChain(Chain({{0, 0}, {0, -10}})), 0);
  EXPECT_EQ((std::array<float, 2>{east.x, east.y}), (std::array<float, 2>{1, 0}));
  // Going there and back gives the normals (0, 10) and (0, -10), whose sum is zero.
  const Vec2 none = ShrStripOffset(OneChain(Chain({{0, 0}, {10, 0}}, true)), 0);
  EXPECT_EQ((std::array<float, 2>{none.x, none.y}), (std::array<float, 2>{0, 0}));
}

// ---- The window ---------------------------------------------------------------------------

TEST_F(ShoreTest, FirstUpdateBuildsTheWindowFromOutside) {
  ShrSet* s = EveryCell();
  ASSERT_TRUE(s);
  // A new set's viewer lies outside the map on both axes, so the first update finds the viewer in
  // a new cell and builds the window.
  EXPECT_LT(s->viewer.x, kShoreMap.x0);
  EXPECT_GT(s->viewer.y, kShoreMap.y1);
  ShrUpdate(s, At(5, 5), 0, 0);
  // The window runs from 5 cells before the viewer's cell up to, but not including, 5 cells after
  // it. Slots past its 10 columns and rows stay empty.
  EXPECT_EQ(s->window, (BitArray2dRect{0, 0, 10, 10}));
  EXPECT_EQ(s->originX, 0);
  for (int r = 0; r < SHR_SLOTS; ++r)
    for (int c = 0; c < SHR_SLOTS; ++c) {
      const ShrCell& cell = s->slots[c + r * SHR_SLOTS];
      EXPECT_EQ(cell.model != nullptr, c < 10 && r < 10) << c << " " << r;
      EXPECT_EQ(cell.clone != nullptr, c < 10 && r < 10) << c << " " << r;
    }
  // At the map's corner the window is clamped to the map.
  ShrSet* corner = EveryCell();
  ShrUpdate(corner, {-500, -500, 0}, 0, 0);
  // The viewer is first moved to the map's edge, which is cell 0. The window from -5 to 5 then
  // loses its part outside the map and leaves 0 to 5.
  EXPECT_EQ(corner->window, (BitArray2dRect{0, 0, 5, 5}));
  EXPECT_EQ(corner->viewer.x, 0.0f);
}

TEST_F(ShoreTest, WindowMovesByChunk) {
  ShrSet* s = EveryCell();
  ASSERT_TRUE(s);
  ShrUpdate(s, At(5, 5), 0, 0);
  std::vector<HGrModel> before(SHR_SLOTS * SHR_SLOTS);
  for (int k = 0; k < SHR_SLOTS * SHR_SLOTS; ++k) before[k] = s->slots[k].model;
  // Within the chunk nothing changes.
  ShrUpdate(s, {At(5, 5).x + 1000, At(5, 5).y - 1400, 0}, 0, 0);
  // The viewer moved to 2500 and 100 units within the same cell, so even the model handles must be
  // the same ones.
  for (int k = 0; k < SHR_SLOTS * SHR_SLOTS; ++k) EXPECT_EQ(s->slots[k].model, before[k]) << k;
  // One chunk east: column 0 leaves, column 10 comes, the rest shift one slot west.
  ShrUpdate(s, At(6, 5), 0, 0);
  EXPECT_EQ(s->window, (BitArray2dRect{1, 0, 11, 10}));
  EXPECT_EQ(s->originX, 1);
  for (int r = 0; r < 10; ++r) {
    // A cell that stays in the window keeps its model and only changes slot: cell (1, 0) goes from
    // slot 1 to slot 0.
    for (int c = 1; c < 10; ++c) EXPECT_EQ(Cell(s, c, r).model, before[c + r * SHR_SLOTS]) << c << " " << r;
    const ShrCell& fresh = Cell(s, 10, r);
    ASSERT_TRUE(fresh.model) << r;
    // Column 0's models were closed, and a new handle may take a closed one's
    // place: the fresh cell is compared with the models still alive.
    for (int k = 0; k < SHR_SLOTS * SHR_SLOTS; ++k)
      if (k % SHR_SLOTS != 0) EXPECT_NE(fresh.model, before[k]) << k;
    // With originX 1, slot 10 stands for cell 11, which is just outside the window.
    EXPECT_FALSE(s->slots[10 + r * SHR_SLOTS].model) << r;
  }
  // Far away: everything rebuilt around the new cell.
  ShrUpdate(s, At(15, 15), 0, 0);
  EXPECT_EQ(s->window, (BitArray2dRect{10, 10, 16, 16}));
  EXPECT_TRUE(Cell(s, 15, 15).model);
  int built = 0;
  for (const ShrCell& cell : s->slots) built += cell.model != nullptr;
  // The new window is clamped at 16, so it has 6 x 6 cells. It shares none with the old one, and
  // the old models must be gone from the slots.
  EXPECT_EQ(built, 36);
}

TEST_F(ShoreTest, CellHoldsOnePartPerChainStripAndItsClone) {
  ContentShores block;
  block.chains = {Chain({{100, 100}, {400, 100}}), Chain({{3000, 2000}, {3500, 2000}}),
                  Chain({{3072, 500}, {3072, 900}}), Chain({{9000, 9000}, {9100, 9000}})};
  // A frequency of 2 is stored as a period of 0.5, while frequency 0 is stored as period 0 and
  // marks a still wave.
  block.chains[1].frequency = 2;
  ShrSet* s = Import(block);
  ASSERT_TRUE(s);
  ShrUpdate(s, At(0, 0), 0, 0);
  const ShrCell& first = Cell(s, 0, 0);
  ASSERT_TRUE(first.model);
  // The second chain starts at x = 3000 and so belongs to this cell, although it ends in the next
  // one. The fourth starts in cell (2, 2).
  EXPECT_EQ(GrModelFromHandle(first.model)->partCount, 2u);
  EXPECT_EQ(GrModelFromHandle(first.clone)->partCount, 2u);
  EXPECT_EQ((std::vector<float>(first.periods.begin(), first.periods.end())), (std::vector<float>{0, 0.5f}));
  // The chain along the cells' shared edge builds in the eastern cell only.
  const ShrCell& second = Cell(s, 1, 0);
  ASSERT_TRUE(second.model);
  // A cell includes its western edge, x = 3072 here, and excludes its eastern one, so a chain on
  // the edge is built once.
  EXPECT_EQ(GrModelFromHandle(second.model)->partCount, 1u);
  EXPECT_FALSE(Cell(s, 0, 1).model);
}

// ---- Animation and colour --------------------------------------------------------------------

TEST_F(ShoreTest, WaveCurve) {
  struct Case {
    float t, v, opacity;
  };
  const float pi = 3.14159265f;
  // In the first half the expected values follow v = 1.0625 * sin(pi * t) - 1 and opacity 0.5 +
  // 0.4 * (2t)^8; at t = 0.25 the power is 1/256. In the second half both fall along cosines, from
  // 0.0625 and from 0.9.
  for (const Case& c : {Case{0, -1, 0.5f}, Case{0.25f, 1.0625f * std::sin(pi / 4) - 1, 0.4f / 256 + 0.5f},
                        Case{0.5f, 0.0625f, 0.9f}, Case{0.75f, 1.0625f * std::cos(pi / 8) - 1, 0.9f * std::cos(pi / 4)},
                        Case{0.999f, 1.0625f * std::cos(pi * 0.499f / 2) - 1, 0.9f * std::cos(pi * 0.499f)}}) {
    float v = 0, o = 0;
    ShrWave(c.t, &v, &o);
    EXPECT_NEAR(v, c.v, 1e-5) << c.t;
    EXPECT_NEAR(o, c.opacity, 1e-5) << c.t;
  }
  // The two halves must meet at 0.5 or the wave would jump. Opacity climbs steeply there, being
  // about 0.0006 lower at 0.4999, so its tolerance is wider than v's.
  float below = 0, belowO = 0, at = 0, atO = 0;
  ShrWave(0.4999f, &below, &belowO);
  ShrWave(0.5f, &at, &atO);
  EXPECT_NEAR(below, at, 1e-4);
  EXPECT_NEAR(belowO, atO, 2e-3);
}

TEST_F(ShoreTest, StillWavesHoldBothLayersAtHalfPhase) {
  ShrSet* s = EveryCell(0);
  ShrUpdate(s, At(3, 3), 0.7f, 0);
  // With period 0 the elapsed time has no effect: both layers stay at phase 0.5, where v is 0.0625
  // and the opacity 0.9.
  ShrUpdate(s, At(3, 3), 12.25f, 0);
  const ShrCell& cell = Cell(s, 3, 3);
  ASSERT_TRUE(cell.model);
  const GrMatrix &a = TexTransform(cell.model, 0), &b = TexTransform(cell.clone, 0);
  EXPECT_NEAR(a.m[1][3], 0.0625f, 1e-6);
  EXPECT_NEAR(b.m[1][3], 0.0625f, 1e-6);
  EXPECT_EQ(a.m[0][3], 0.0f);
  // The clone's texture is shifted along the strip, so the two layers do not lie exactly on each
  // other.
  EXPECT_NEAR(b.m[0][3], -0.65f, 1e-6);
  EXPECT_EQ(PartColor(cell.model, 0), 0xE5FFFFFFu);  // opacity 0.9: 229
  EXPECT_EQ(PartColor(cell.clone, 0), 0xE5FFFFFFu);
}

TEST_F(ShoreTest, CloneRunsHalfAWaveBehind) {
  ShrSet* s = EveryCell(0.5f);  // a period of 2
  ShrUpdate(s, At(3, 3), 0.25f, 0);
  ShrUpdate(s, At(3, 3), 0.25f, 0);
  // The two steps of 0.25 add up to 0.5, a quarter of the period of 2. The model is thus at phase
  // 0.25 and its clone at 0.75.
  EXPECT_EQ(s->time, 0.5);
  const ShrCell& cell = Cell(s, 3, 3);
  ASSERT_TRUE(cell.model);
  float v1 = 0, o1 = 0, v2 = 0, o2 = 0;
  ShrWave(0.25f, &v1, &o1);
  ShrWave(0.75f, &v2, &o2);
  EXPECT_NEAR(TexTransform(cell.model, 0).m[1][3], v1, 1e-6);
  EXPECT_NEAR(TexTransform(cell.clone, 0).m[1][3], v2, 1e-6);
  EXPECT_EQ(PartColor(cell.model, 0) >> 24, uint32_t(std::floor(o1 * 255)));
  EXPECT_EQ(PartColor(cell.clone, 0) >> 24, uint32_t(std::floor(o2 * 255)));
}

TEST_F(ShoreTest, WaterLevelSinksTheStripsOnlyBelowZero) {
  ShrSet* s = EveryCell();
  // Coming back to 0 after -50 shows that the height is set afresh on each update and not added to
  // the last one.
  for (float level : {50.0f, -50.0f, 0.0f}) {
    ShrUpdate(s, At(2, 2), 0.1f, level);
    const ShrCell& cell = Cell(s, 2, 2);
    ASSERT_TRUE(cell.model);
    EXPECT_EQ(ModelZ(cell.model), std::min(level, 0.0f)) << level;
    EXPECT_EQ(ModelZ(cell.clone), std::min(level, 0.0f)) << level;
  }
}

TEST_F(ShoreTest, ColourFromTheLight) {
  ShrSet* s = EveryCell();
  struct Case {
    float z;
    std::array<uint8_t, 3> a, b;  // blue, green, red
    float ia, ib;
  };
  for (const Case& c : {Case{0.5f, {0, 128, 255}, {30, 20, 10}, 1.0f, 0.5f},
                        Case{2.0f, {255, 255, 255}, {255, 255, 255}, 1.5f, 1.0f},
                        Case{-1.0f, {200, 100, 50}, {10, 10, 10}, 1.0f, 1.0f}}) {
    ShrUpdateCells(s, {0.3f, -0.2f, c.z}, c.a.data(), c.ia, c.b.data(), c.ib);
    for (int k = 0; k < 3; ++k) {
      // The light bytes come blue first while the set's colour is stored red first, so the index
      // is turned round.
      const int byte = 2 - k;
      // The second light is added whole and the first is scaled by the direction's z. For red in
      // the first case that is 10 * 0.5 + 0.5 * 255 = 132.5, cut down to 132.
      const float v = std::floor((c.b[byte] * c.ib / 255.0f + c.z * (c.a[byte] * c.ia / 255.0f)) * 255.0f);
      // The value is limited to 0 to 255 before the conversion, because converting a float outside
      // a byte's range is undefined. The second case goes over the top and the third below zero.
      EXPECT_EQ(s->color[k], v > 255 ? 255 : v < 0 ? 0 : uint8_t(v)) << c.z << " " << k;
    }
    EXPECT_EQ(s->light.z, c.z);
  }
  // The last case has z = -1, which takes more away than the second light adds, so the colour ends
  // up black. A new colour is set next, so that the part's colour can be told from black.
  EXPECT_EQ((std::array<uint8_t, 3>{s->color[0], s->color[1], s->color[2]}), (std::array<uint8_t, 3>{0, 0, 0}));
  ShrUpdateCells(s, {0, 0, 0.5f}, std::array<uint8_t, 3>{0, 128, 255}.data(), 1.0f,
                 std::array<uint8_t, 3>{30, 20, 10}.data(), 0.5f);
  ShrUpdate(s, At(1, 1), 0, 0);
  // The mask drops the top byte, which holds the wave's opacity. The light's colour fills the
  // lower three bytes, red highest.
  EXPECT_EQ(PartColor(Cell(s, 1, 1).model, 0) & 0xFFFFFF, uint32_t(s->color[0]) << 16 | s->color[1] << 8 | s->color[2]);
}

// ---- Materials -------------------------------------------------------------------------------

TEST_F(ShoreTest, AcceptedAdvancedMaterialServesEveryCell) {
  ShrSet* s = EveryCell();
  // The capture is cleared after import, so the count below covers only what the first update
  // records.
  capture->Clear();
  ShrUpdate(s, At(0, 0), 0, 0);
  EXPECT_EQ(s->materialMode, SHR_MATERIAL_ADVANCED);
  EXPECT_EQ(PartForm(Cell(s, 0, 0).model, 0), GR_FORM_STAGES);
  EXPECT_EQ(PartForm(Cell(s, 4, 4).model, 0), GR_FORM_STAGES);
  int validations = 0;
  for (const GrTypedRecord& r : capture->Records()) validations += r.type == GR_CMD_VALIDATE_MATERIAL;
  // The update builds 25 cells, yet the device is asked once and the answer is kept for the whole
  // set.
  EXPECT_EQ(validations, 1);
}

TEST_F(ShoreTest, RefusedAdvancedMaterialFallsBackForGood) {
  ShrSet* s = EveryCell();
  capture->Clear();
  // The refusal must be scripted before the first update, because that is when the material is
  // validated.
  capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, GR_DDI_NO_DEVICE);
  ShrUpdate(s, At(0, 0), 0, 0);
  EXPECT_EQ(s->materialMode, 0u);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(PartForm(Cell(s, c, c).model, 0), GR_FORM_SIMPLE) << c;
  int validations = 0;
  for (const GrTypedRecord& r : capture->Records()) validations += r.type == GR_CMD_VALIDATE_MATERIAL;
  // One request for 25 cells shows that the refusal is remembered and the advanced material is not
  // tried again for each cell.
  EXPECT_EQ(validations, 1);
  // The plain material: combine code 7 with its stage flags and the part's transform.
  const CIGrMaterialState* state = GrModelFromHandle(Cell(s, 0, 0).model)->parts[0].material->state;
  EXPECT_EQ(state->codes[0], 7u);
  EXPECT_EQ(state->transforms[0], 0);
}

// ---- Drawing ----------------------------------------------------------------------------------

TEST_F(ShoreTest, DrawAppendsTheModelsOfVisibleCells) {
  ShrSet* s = EveryCell();
  ShrUpdate(s, At(5, 5), 0, 0);
  const uint32_t* grid = MapGetVisibleList(0, 4, nullptr);
  // The test writes into the map's own visible list, so the 25 words are saved first and put back
  // after the draw.
  uint32_t* bits = const_cast<uint32_t*>(grid);
  uint32_t saved[25];
  std::copy(bits, bits + 25, saved);
  std::fill(bits, bits + 25, 0u);
  // The viewer's chunk (5, 5) sits at column 12, row 12; rows count from the north.
  bits[12] |= 1u << 12;
  // Columns grow eastward and words grow southward from the viewer's (12, 12). Cell (2, 7) is 3
  // west and 2 north of (5, 5), which gives column 9 of word 10.
  bits[12 - 2] |= 1u << (12 - 3);  // cell (2, 7)
  bits[12 + 5] |= 1u << (12 + 4);  // cell (9, 0)
  bits[0] = ~0u;                   // north of the window: nothing there
  Array<HandleRec*> list;
  // An entry already in the list must stay in front, since drawing appends and returns only the
  // number it added.
  list.Add(nullptr);
  const uint32_t n = ShrDraw(s, &list);
  // The list is restored before the checks, because a failed ASSERT leaves the test at once.
  std::copy(saved, saved + 25, bits);
  EXPECT_EQ(n, 6u);
  ASSERT_EQ(list.Count(), 7u);
  // The cells come row by row from the south, so (9, 0) is first and (2, 7) last, with each model
  // directly before its clone.
  const std::vector<HandleRec*> want{nullptr, Cell(s, 9, 0).model, Cell(s, 9, 0).clone, Cell(s, 5, 5).model,
                                     Cell(s, 5, 5).clone, Cell(s, 2, 7).model, Cell(s, 2, 7).clone};
  EXPECT_EQ(std::vector<HandleRec*>(list.begin(), list.end()), want);
}

TEST_F(ShoreTest, MapRowMakesEmptyShoresFromTheBounds) {
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(MAP_CHUNK_SHORE);
  // The row's functions are called through pointers below, so a missing one must end the test
  // here.
  ASSERT_TRUE(row.create && row.import && row.destroy);
  MapState map;
  // The bounds are 6144 by 12288 units around the origin, which gives 2 columns and 4 rows.
  map.params.bounds = {-3072, -6144, 3072, 6144};
  // No data is passed, so the shores take their size from the bounds and hold no chains.
  row.create(0, 0, MAP_KIND_CLIENT, MapDataForm::Bloated, nullptr, &map);
  ASSERT_TRUE(map.shores);
  EXPECT_EQ((std::array<int32_t, 2>{map.shores->cols, map.shores->rows}), (std::array<int32_t, 2>{2, 4}));
  EXPECT_TRUE(map.shores->chains.Count() == 0);
  row.destroy(MapDataForm::Bloated, &map);
  EXPECT_EQ(map.shores, nullptr);
}

// A map file with both chunks: the shores read their texture names from
// the chunk's file-name list, the occluders their packed block.
TEST_F(ShoreTest, MapLoadMakesShoresAndOccludersFromTheirChunks) {
  MapStandInRows standIns;
  const std::u16string name = u"maps/shore.map";
  ContentMapFile file = ContentMapClient(MapDataForm::Bloated, name);
  ContentShores shores;
  shores.chains = {Chain({{100, 100}, {400, 100}})};
  // Index 1 tells the chunk's own name list apart from a default of 0: the chain must end up with
  // wave1.
  shores.chains[0].texture = 1;
  ContentOccluders occluders;
  occluders.occluders = {ContentOccluderQuad(5, 0, 0)};
  file.chunks.push_back({MAP_CHUNK_SHORE, MapDataForm::Bloated, ContentShoresBlock(shores), {u"wave0", u"wave1"}});
  file.chunks.push_back({MAP_CHUNK_OCCLUDERS, MapDataForm::Bloated, ContentOccludersBlock(occluders), {}});
  const ContentBytes bytes = ContentMapFileBytes(file);
  MsProgress progress;
  MapState* map = MapDataLoad(MAP_KIND_CLIENT, name.c_str(), 0, uint32_t(bytes.size()), bytes.data(), &progress);
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->shores && map->occluders);
  ASSERT_EQ(map->shores->chains.Count(), 1u);
  EXPECT_EQ(std::u16string(map->shores->chains[0]->texture.Data()), u"wave1");
  EXPECT_EQ(map->shores->cols, 2);  // the forge's map is 6144 units a side
  EXPECT_EQ(map->occluders->occluders.Count(), 1u);
  // The map owns its shores and occluders, so they are freed here and not by the fixture.
  MapDataDestroy(map);
}

}  // namespace

namespace {

// The fuzz target's seeds: a selector byte (even occluders, odd shores) and a
// block. XQ_UPDATE_GOLDEN=1 writes them.
TEST(ShoreFuzz, SeedsAreCurrent) {
  ContentOccluders occluders;
  occluders.occluders = {ContentOccluderQuad(1, 6000, 6000), ContentOccluderQuad(2, 6100, 6000),
                         ContentOccluderQuad(3, 40000, 0), ContentOccluderQuad(4, 6050, 5900)};
  // This seed repeats the valid occluders and adds one with three points in the middle and one
  // with no points at the end.
  ContentOccluders mend = occluders;
  mend.occluders.insert(mend.occluders.begin() + 1, {9, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}});
  mend.occluders.push_back({10, {}});
  ContentShores shores;
  ContentShoreChain open;
  open.height = 4, open.alpha = 0.75f, open.frequency = 0.2f;
  // The chain starts in cell 0 and runs past x = 3072 and x = 6144, so its segments cross cell
  // boundaries.
  open.points = {{1000, 1000}, {2500, 1200}, {3500, 1300}, {7000, 1000}};
  ContentShoreChain closed = open;
  closed.flags = 1, closed.texture = 2, closed.frequency = 0;
  closed.points = {{5000, 5000}, {6500, 5000}, {6500, 7000}, {5500, 7500}, {5000, 6000}};
  ContentShoreChain single = open;
  // A single point cannot form a strip, so this record takes the path on which import skips a
  // chain.
  single.points = {{100, 100}};
  shores.chains = {open, closed, single};
  std::vector<FuzzSeed> seeds = {
      {"occluders", ContentOccludersBlock(occluders)},
      {"occluders-mend", ContentOccludersBlock(mend)},
      {"shores", ContentShoresBlock(shores)},
  };
  // The block writers do not add the selector, so it goes in front of each finished block: 0 for
  // the two occluder seeds and 1 for the shores.
  seeds[0].second.insert(seeds[0].second.begin(), 0);
  seeds[1].second.insert(seeds[1].second.begin(), 0);
  seeds[2].second.insert(seeds[2].second.begin(), 1);
  ExpectFuzzSeedsCurrent("OccludersShores", seeds);
}

}  // namespace
