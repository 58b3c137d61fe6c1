// The frontier field and its contour on the renderer's capture back end: the
// field's falloff and gradient, the contour between two groups and its
// strip, closed and open chains, laziness, determinism on degenerate
// layouts, the blocked field against the literal loop, and the continent's
// set over the game data.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RandomApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Game/Windows/Map/GmMapApi.h"
#include "Game/Windows/Map/GmMapFrontierApi.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {
struct GmMapFrontierStrip {
  std::vector<GmMapFrontierVertex> vertices;
  std::vector<uint16_t> indices;
};

GmMapFrontierStrip GmMapFrontierStripOf(const GmMapFrontier& f, uint32_t group, float texScale = 1) {
  GmMapFrontierChains chains;
  GmMapFrontierTrace(&f, group, &chains);
  GmMapFrontierStrip s;
  GmMapFrontierBuildStrip(&f, chains, texScale, &s.vertices, &s.indices);
  return s;
}

bool GmMapFrontierSame(const GmMapFrontierStrip& a, const GmMapFrontierStrip& b) {
  return a.indices == b.indices && a.vertices.size() == b.vertices.size() &&
         std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(GmMapFrontierVertex)) == 0;
}

class GmMapFrontierTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    GmMapFrontierInit(&f);
    GmMapFrontierSetParams(&f, 20, 500, 1000, 0);
    GmMapFrontierSetCellSize(&f, 25);
    // The alpha range stays (0, 0): full wherever another group reaches.
  }
  void TearDown() override {
    GmMapFrontierDestroy(&f);
    GrFixture::TearDown();
  }
  GmMapFrontier f;
};

// One source: 1 at the source, 1 / (k r0 + 1) at r0, linearly to 0 at r1
// and nothing from r1 on; the gradient points away from the source; the
// value is the saturated own influence w / (w + 1).
TEST_F(GmMapFrontierTest, OneSourceFalloffAndGradient) {
  GmMapFrontierSetSource(&f, 1, 0, {0, 0});
  const float k = 0.05f, r0 = 500, r1 = 1000, f0 = 1 / (k * r0 + 1);
  struct Row {
    float d, w, gradient;  // gradient: the own influence's slope
  };
  const Row rows[] = {
      {0, 1, 0},
      {r0 / 2, 1 / (k * r0 / 2 + 1), k / ((k * r0 / 2 + 1) * (k * r0 / 2 + 1))},
      {r0, f0, f0 / (r1 - r0)},
      {(r0 + r1) / 2, f0 / 2, f0 / (r1 - r0)},
      {r1 - 0.01f, f0 * 0.01f / (r1 - r0), f0 / (r1 - r0)},
      {r1, 0, 0},
  };
  // The field takes the fast square root (about half a percent): each value
  // within what 1% of the distance moves it.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.d);
    const float slope = r.d < r0 ? k * r.w * r.w : f0 / (r1 - r0);
    const float tolerance = slope * r.d * 0.01f + 1e-6f;
    // Along a diagonal: the direction is checked as well as the size.
    const Vec2 p{r.d * 0.6f, r.d * 0.8f};
    const GmMapFrontierSample s = GmMapFrontierField(&f, 0, p);
    EXPECT_NEAR(s.value, r.w / (r.w + 1), tolerance);
    EXPECT_GE(s.value, 0.0f) << "the falloff ends at 0";
    EXPECT_EQ(s.others, 0.0f);
    const float size = std::hypot(s.gradient.x, s.gradient.y);
    EXPECT_NEAR(size, r.gradient / (r.w + 1), 0.02f * r.gradient + 1e-9f);
    if (r.gradient > 0) {
      EXPECT_NEAR(s.gradient.x / size, 0.6f, 1e-3f);
      EXPECT_NEAR(s.gradient.y / size, 0.8f, 1e-3f);
    }
    // The other group sees it as the others' influence.
    const GmMapFrontierSample o = GmMapFrontierField(&f, 1, p);
    EXPECT_EQ(o.value, -s.value);
    EXPECT_NEAR(o.others, r.w, tolerance * 2);
  }
}

// Two sources of groups 0 and 1: group 0's contour is their bisector, its
// strip's outer points 32 units on group 0's side.
TEST_F(GmMapFrontierTest, TwoGroupsMeetOnTheBisector) {
  struct Case {
    float left, bisector;
  };
  // The bisector between grid points, and through the column of grid points
  // at x = 0, where the two groups tie exactly (value 0).
  for (const Case& c : {Case{-310, -5}, Case{-300, 0}}) {
    SCOPED_TRACE(c.bisector);
    GmMapFrontierSetSource(&f, 1, 0, {c.left, 100});
    GmMapFrontierSetSource(&f, 2, 1, {300, 100});
    GmMapFrontierChains chains;
    GmMapFrontierTrace(&f, 0, &chains);
    ASSERT_FALSE(chains.nodes.empty());
    EXPECT_EQ(chains.chains.size(), 1u) << "an isolated pair: one open chain";
    EXPECT_EQ(chains.chains[0]->prev, nullptr);
    for (const GmMapFrontierNode* n : chains.nodes)
      EXPECT_LE(std::fabs(n->point.x - c.bisector), 25.0f / 4) << n->point.y;
    std::vector<GmMapFrontierVertex> vertices;
    std::vector<uint16_t> indices;
    GmMapFrontierBuildStrip(&f, chains, 1, &vertices, &indices);
    ASSERT_FALSE(indices.empty());
    EXPECT_EQ(indices.size() % 6, 0u);
    for (const GmMapFrontierVertex& v : vertices) {
      if (v.v == 1) EXPECT_NEAR(v.x, c.bisector - 32, 25.0f / 4 + 1) << v.y;
      else EXPECT_LE(std::fabs(v.x - c.bisector), 25.0f / 4);
    }
    // Group 1's line mirrors it; a lone group draws none.
    EXPECT_FALSE(GmMapFrontierStripOf(f, 1).indices.empty());
    GmMapFrontierRemoveSource(&f, 2);
    EXPECT_TRUE(GmMapFrontierStripOf(f, 0).indices.empty());
    GmMapFrontierRemoveSource(&f, 1);
  }
}

// A group-0 source ringed by group-1 sources: one closed chain, whose strip
// ends on the vertices it began with.
TEST_F(GmMapFrontierTest, ARingClosesItsChainAndStrip) {
  GmMapFrontierSetSource(&f, 100, 0, {0, 0});
  for (uint32_t i = 0; i < 8; ++i) {
    const float a = float(i) * 0.785398f;
    GmMapFrontierSetSource(&f, i, 1, {600 * std::cos(a), 600 * std::sin(a)});
  }
  GmMapFrontierChains chains;
  GmMapFrontierTrace(&f, 0, &chains);
  ASSERT_EQ(chains.chains.size(), 1u);
  const GmMapFrontierNode* start = chains.chains[0];
  uint32_t steps = 0;
  const GmMapFrontierNode* at = start;
  do {
    ASSERT_NE(at->next, nullptr) << "closed";
    at = at->next;
    ++steps;
  } while (at != start && steps <= chains.nodes.size());
  EXPECT_EQ(at, start);
  EXPECT_EQ(steps, chains.nodes.size()) << "every node on the loop";
  for (const GmMapFrontierNode* n : chains.nodes) EXPECT_LE(start->serial, n->serial) << "the first made";

  const GmMapFrontierStrip s = GmMapFrontierStripOf(f, 0);
  ASSERT_GE(s.vertices.size(), 4u);
  const GmMapFrontierVertex& first = s.vertices[1];
  const GmMapFrontierVertex& last = s.vertices.back();
  EXPECT_EQ(first.x, last.x);
  EXPECT_EQ(first.y, last.y);
}

// Alpha follows the others' sum at the line; u grows with the texture
// scale; a stretch where the others are too weak breaks the strip.
TEST_F(GmMapFrontierTest, StripAlphaAndTextureRuns) {
  // 85 units from the line each: the others' sum there is about 0.19.
  GmMapFrontierSetSource(&f, 1, 0, {-90, 0});
  GmMapFrontierSetSource(&f, 2, 1, {80, 0});
  GmMapFrontierSetAlphaRange(&f, 0.17f, 0.18f);
  const GmMapFrontierStrip s = GmMapFrontierStripOf(f, 0);
  ASSERT_FALSE(s.vertices.empty());
  for (const GmMapFrontierVertex& v : s.vertices) EXPECT_EQ(v.argb & 0xFFFFFF, 0xFFFFFFu);
  // Near the pair's axis the others are strong: full there.
  bool full = false;
  for (const GmMapFrontierVertex& v : s.vertices) full |= std::fabs(v.y) < 50 && (v.argb >> 24) == 255;
  EXPECT_TRUE(full);
  // Twice the texture scale, twice the u.
  const GmMapFrontierStrip twice = GmMapFrontierStripOf(f, 0, 2);
  ASSERT_EQ(twice.vertices.size(), s.vertices.size());
  for (size_t i = 0; i < s.vertices.size(); ++i) EXPECT_NEAR(twice.vertices[i].u, 2 * s.vertices[i].u, 1e-3f);
  // Each run starts with a's outer and contour points; each segment adds
  // b's and the triangles (a-outer, a-contour, b-outer), (b-outer,
  // a-contour, b-contour).
  for (size_t t = 0; t < s.indices.size(); t += 6) {
    const uint16_t a = s.indices[t];
    EXPECT_EQ(std::vector<uint16_t>(s.indices.begin() + long(t), s.indices.begin() + long(t) + 6),
              (std::vector<uint16_t>{a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 2), uint16_t(a + 1),
                                     uint16_t(a + 3)}));
    EXPECT_EQ(s.vertices[a].v, 1.0f);
    EXPECT_EQ(s.vertices[a + 1].v, 0.0f);
  }
  // Runs: two vertices a run and two a segment. A texture scale that moves u
  // by several hundred a segment wraps it past 1,000 every second segment or
  // so, each time with a new run.
  const auto runs = [](const GmMapFrontierStrip& x) { return x.vertices.size() / 2 - x.indices.size() / 6; };
  const GmMapFrontierStrip wrapped = GmMapFrontierStripOf(f, 0, 1000);
  EXPECT_LT(runs(s), s.indices.size() / 6);
  EXPECT_GE(runs(wrapped) * 3, wrapped.indices.size() / 6);
  for (const GmMapFrontierVertex& v : wrapped.vertices) EXPECT_LT(std::fabs(v.u), 2000.0f);
  // With the alpha range above every sum nothing shows.
  GmMapFrontierSetAlphaRange(&f, 5, 6);
  EXPECT_TRUE(GmMapFrontierStripOf(f, 0).indices.empty());
}

// The strip of a hand-made chain along y = 0 (gradient +x, so the outer
// points 32 units toward -x): alpha by the others' sum, and a segment whose
// ends are both clear breaks the strip.
TEST_F(GmMapFrontierTest, StripAlphaRampAndBreaks) {
  GmMapFrontierSetAlphaRange(&f, 0.17f, 0.18f);
  const float others[] = {0.16f, 0.175f, 0.19f, 0.1f, 0.1f, 0.2f};
  GmMapFrontierChains chains;
  for (uint32_t i = 0; i < std::size(others); ++i) {
    auto* n = new GmMapFrontierNode;
    n->point = {0, -float(i) * 10};
    n->gradient = {1, 0};
    n->others = others[i];
    n->serial = i;
    if (i) {
      n->prev = chains.nodes.back();
      chains.nodes.back()->next = n;
    }
    chains.nodes.push_back(n);
  }
  chains.chains = {chains.nodes[0]};
  std::vector<GmMapFrontierVertex> v;
  std::vector<uint16_t> idx;
  GmMapFrontierBuildStrip(&f, chains, 1, &v, &idx);
  // Run one: nodes 0 to 3 (segments 0-1, 1-2, 2-3); 3-4 both clear; run
  // two: 4-5.
  std::vector<uint32_t> alphas;
  for (size_t i = 0; i < v.size(); i += 2) alphas.push_back(v[i].argb >> 24);
  EXPECT_EQ(alphas, (std::vector<uint32_t>{0, 127, 255, 0, 0, 255}));
  EXPECT_EQ(idx.size(), 4u * 6);
  for (size_t i = 0; i < v.size(); i += 2) {
    EXPECT_EQ(v[i].x, -32) << "outer";
    EXPECT_EQ(v[i + 1].x, 0) << "contour";
  }
  // u grows by |middle step| / |half the outer offsets| = 10 / 32 a segment;
  // it belongs to the chain and goes on across the break.
  EXPECT_FLOAT_EQ(v[2].u, 10.0f / 32);
  EXPECT_FLOAT_EQ(v[10].u, 50.0f / 32);
}

// Setters within their tolerances leave the model as built; a real change
// rebuilds it once.
TEST_F(GmMapFrontierTest, GroupsRebuildOnlyOnRealChanges) {
  EXPECT_EQ(GmMapFrontierGroupModel(&f, 0), nullptr) << "no sources, no model";
  GmMapFrontierSetSource(&f, 1, 0, {-310, 0});
  GmMapFrontierSetSource(&f, 2, 1, {300, 0});
  HandleRec* first = GmMapFrontierGroupModel(&f, 0);
  ASSERT_NE(first, nullptr);
  const CIGrModel* built = GrModelFromHandle(first);
  const auto same = [&](const char* what) {
    HandleRec* again = GmMapFrontierGroupModel(&f, 0);
    EXPECT_EQ(GrModelFromHandle(again), built) << what;
    HandleClose(again);
  };
  GmMapFrontierSetParams(&f, 20.0001f, 500.005f, 1000.005f, 0.00005f);
  same("parameters within 0.01");
  GmMapFrontierSetCellSize(&f, 25.005f);
  same("cell within 0.01");
  GmMapFrontierSetAlphaRange(&f, 0.00005f, 0.00009f);
  same("alpha range within 0.0001");
  GmMapFrontierSetSource(&f, 1, 0, {-310.0005f, 0.0005f});
  same("a source moved within 0.001");
  GmMapFrontierRemoveSource(&f, 99);
  same("an unknown source removed");

  GmMapFrontierSetSource(&f, 1, 0, {-330, 0});
  HandleRec* rebuilt = GmMapFrontierGroupModel(&f, 0);
  EXPECT_NE(GrModelFromHandle(rebuilt), built);
  const CIGrModel* second = GrModelFromHandle(rebuilt);
  HandleRec* again = GmMapFrontierGroupModel(&f, 0);
  EXPECT_EQ(GrModelFromHandle(again), second) << "rebuilt once";
  HandleClose(again);
  HandleClose(rebuilt);
  HandleClose(first);
}

// Changes the drawing shows rebuild the groups: an alpha range is a
// fraction (0.17 to 0.18 by default), and the width's reciprocal is small.
TEST_F(GmMapFrontierTest, SmallChangesThatShowRebuild) {
  GmMapFrontierSetSource(&f, 1, 0, {-310, 0});
  GmMapFrontierSetSource(&f, 2, 1, {300, 0});
  const struct {
    const char* name;
    std::function<void()> change;
  } rows[] = {
      {"alpha range 0 to 0, then 0 to 0.01", [&] { GmMapFrontierSetAlphaRange(&f, 0, 0.01f); }},
      {"alpha range moved by 0.005", [&] { GmMapFrontierSetAlphaRange(&f, 0.005f, 0.015f); }},
      {"width 20 to 24", [&] { GmMapFrontierSetParams(&f, 24, 500, 1000, 0); }},
      {"cell 25 to 25.5", [&] { GmMapFrontierSetCellSize(&f, 25.5f); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HandleRec* before = GmMapFrontierGroupModel(&f, 0);
    ASSERT_NE(before, nullptr);
    const CIGrModel* built = GrModelFromHandle(before);
    row.change();
    HandleRec* after = GmMapFrontierGroupModel(&f, 0);
    EXPECT_NE(GrModelFromHandle(after), built);
    HandleClose(after);
    HandleClose(before);
  }
}

// The same input gives the same buffers, and layouts that cancel the
// gradient or stack sources give no NaN and no infinity.
TEST_F(GmMapFrontierTest, DeterministicAndFiniteOnDegenerateLayouts) {
  struct Layout {
    const char* name;
    std::vector<std::pair<uint32_t, Vec2>> sources;  // group, point
  };
  const Layout layouts[] = {
      {"two groups at one point", {{0, {0, 0}}, {1, {0, 0}}}},
      {"a symmetric square", {{0, {-200, -200}}, {0, {200, 200}}, {1, {-200, 200}}, {1, {200, -200}}}},
      {"a grid-aligned pair", {{0, {-500, 0}}, {1, {500, 0}}}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    GmMapFrontier g;
    GmMapFrontierInit(&g);
    GmMapFrontierSetParams(&g, 20, 500, 1000, 0);
    GmMapFrontierSetCellSize(&g, 25);
    GmMapFrontierSetAlphaRange(&g, 0, 0.01f);
    uint32_t id = 0;
    for (const auto& [group, p] : l.sources) GmMapFrontierSetSource(&g, ++id, group, p);
    for (uint32_t group : {0u, 1u}) {
      const GmMapFrontierStrip a = GmMapFrontierStripOf(g, group), b = GmMapFrontierStripOf(g, group);
      EXPECT_TRUE(GmMapFrontierSame(a, b));
      for (const GmMapFrontierVertex& v : a.vertices)
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u)) << v.x << "," << v.y;
      for (uint16_t i : a.indices) EXPECT_LT(i, a.vertices.size());
    }
    GmMapFrontierDestroy(&g);
  }
}

// The blocked field gives the literal loop's strips bit for bit.
TEST_F(GmMapFrontierTest, BlockedFieldEqualsTheLiteralLoop) {
  RandSeed(7, 11);
  for (uint32_t layout = 0; layout < 50; ++layout) {
    SCOPED_TRACE(layout);
    GmMapFrontier g;
    GmMapFrontierInit(&g);
    GmMapFrontierSetParams(&g, 20, 500, 1000, 0);
    GmMapFrontierSetCellSize(&g, 100);
    GmMapFrontierSetAlphaRange(&g, 0.17f, 0.18f);
    const uint32_t count = 1 + RandUint() % 300;
    for (uint32_t i = 0; i < count; ++i)
      GmMapFrontierSetSource(&g, i, RandUint() % 4, {float(RandUint() % 4000), -float(RandUint() % 3000)});
    const uint32_t group = layout % 2;
    const GmMapFrontierStrip blocked = GmMapFrontierStripOf(g, group);
    g.literalField = 1;
    const GmMapFrontierStrip literal = GmMapFrontierStripOf(g, group);
    EXPECT_TRUE(GmMapFrontierSame(blocked, literal)) << count << " sources";
    GmMapFrontierDestroy(&g);
  }
}

// A source of a group that draws no line (level status 2 or 3) still
// counts among the others: it pushes group 0's line toward group 0.
TEST_F(GmMapFrontierTest, AThirdGroupPushesTheLine) {
  GmMapFrontierSetSource(&f, 1, 0, {-310, 0});
  GmMapFrontierSetSource(&f, 2, 1, {300, 0});
  const auto lineX = [this] {
    GmMapFrontierChains chains;
    GmMapFrontierTrace(&f, 0, &chains);
    float x = 0;
    uint32_t n = 0;
    for (const GmMapFrontierNode* node : chains.nodes)
      if (std::fabs(node->point.y) < 100) x += node->point.x, ++n;
    return n ? x / float(n) : 1e9f;
  };
  const float before = lineX();
  EXPECT_NEAR(before, -5, 25.0f / 4);
  GmMapFrontierSetSource(&f, 3, 2, {-150, 300});
  EXPECT_LT(lineX(), before - 10);
}

// The continent's set: lines only on row 2, between the demo continent's
// level-0 and level-1 locations, each group with its own material.
TEST_F(GmMapFrontierTest, TheSetDrawsOnRowTwoOnly) {
  for (uint32_t region : {0u, 1u, 5u, 7u}) {
    GmMapFrontierSet set;
    GmMapFrontierSetInit(&set, region);
    std::vector<HandleRec*> models;
    GmMapFrontierSetCollectModels(&set, &models);
    EXPECT_TRUE(models.empty()) << region;
    GmMapFrontierSetDestroy(&set);
  }
  GmMapFrontierSet set;
  GmMapFrontierSetInit(&set, kGdWorldDemo);
  // Every listed location with a point is a source of its level status's
  // group, but one of status 4.
  uint32_t listed = 0;
  const uint32_t* maps = ConstMissionRegionList(kGdWorldDemo, &listed);
  EXPECT_EQ(GmMapLevelStatus(kGdMapFixLevelNone), 4u);
  EXPECT_EQ(std::count(maps, maps + listed, kGdMapFixLevelNone), 1);
  EXPECT_EQ(set.frontier->sources.Count(), listed - 1);
  for (const GmMapFrontierSource* s : set.frontier->sources) {
    EXPECT_EQ(s->group, GmMapLevelStatus(s->id)) << s->id;
    EXPECT_NE(s->id, kGdMapFixLevelNone);
  }
  // A source whose location's status is 4 at the next update leaves the field.
  GmMapFrontierSetSource(set.frontier, kGdMapFixLevelNone, 0, {1950, -990});
  GmMapFrontierSetUpdate(&set);
  EXPECT_EQ(set.frontier->sources.Count(), listed - 1);
  std::vector<HandleRec*> models;
  GmMapFrontierSetCollectModels(&set, &models);
  ASSERT_EQ(models.size(), 2u);
  EXPECT_NE(GrModelFromHandle(models[0])->parts[0].material, GrModelFromHandle(models[1])->parts[0].material);
  for (HandleRec* m : models) HandleClose(m);
  GmMapFrontierSetDestroy(&set);
}
// The groups' textured material, or the plain one of the same texture where
// the device refuses it.
TEST_F(GmMapFrontierTest, TheGroupMaterialFallsBackWhenRefused) {
  HGrDevice device = MakeDevice();
  GrDeviceSetCurrent(device);
  uint8_t texels[16] = {};
  void* levels[1] = {texels};
  HGrTexture texture = GrTextureCreate(levels, PIXEL_L8, ImgSize{4, 4}, 1, 0);
  struct Row {
    uint32_t answer, creatorFlags;
  };
  for (const Row& r : {Row{GR_DDI_OK, 0x10003E0u}, Row{GR_DDI_NO_DEVICE, 992u}}) {
    capture->ScriptAnswer(GR_CMD_VALIDATE_MATERIAL, r.answer);
    HGrMaterial material = GmMapFrontierMaterial(texture);
    ASSERT_NE(material, nullptr);
    const CIGrMaterial* m = GrMaterialFromHandle(material);
    EXPECT_EQ(m->creatorFlags, r.creatorFlags) << r.answer;
    ASSERT_EQ(m->texList->textures.Count(), 1u);
    HandleClose(material);
  }
  HandleClose(texture);
}
}  // namespace
