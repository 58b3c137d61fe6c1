// Groundcover drawing: the draw lists from the visibility grids, the frame's
// walk (animation once per stamp, cluster fades), the instances' distance
// fade and the occlusion timeline, and the misuse that stays fatal.
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Map/ZnDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/fixtures/ZnSceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

constexpr float kZndtBounds[4] = {0, 0, 12288, 12288};

class ZnDrawTest : public ZnSceneFixture {
 protected:
  // Level-0 cards and one larger entry of `size` (level 1 for 10, level 2
  // for 20) over the zone; the larger models are cubes of the given
  // collision radius (bounding radius twice that).
  void BuildScene(const float zone[4], float size, float collisionRadius) {
    MakeCurrentTerrain(kZndtBounds);
    const std::u16string model = PutZnModelOf(ContentModelCube(), 0x910, collisionRadius);
    ContentZones z;
    ContentZnDef def;
    def.entries.push_back(ZnTestEntry(5, 4, 1, {u"card"}));
    def.entries.push_back(ZnTestEntry(size, 4, 1, {model}));
    z.defs.push_back(def);
    z.level0 = {{0, 6}};
    z.zones.push_back(ZnTestZone(1, 5, 0, zone[0], zone[1], zone[2], zone[3]));
    ASSERT_NE(Build(kZndtBounds, z), nullptr);
  }

  // The instances of a level's window, with their cells.
  struct Placed {
    ZnInstance* r;
    int32_t x, y;
  };
  std::vector<Placed> Instances(uint32_t level) {
    std::vector<Placed> out;
    const int32_t* w = set->map.levels[level].window;
    for (int32_t y = w[1]; y < w[3]; ++y)
      for (int32_t x = w[0]; x < w[2]; ++x) {
        const uint32_t e = ZnCellGet(&set->map, level, x, y);
        ZnInstance* r = ZnEntryCount(e) ? ZnCellInstances(&set->map, e) : nullptr;
        for (uint32_t i = 0; i < ZnEntryCount(e); ++i) out.push_back({r + i, x, y});
      }
    return out;
  }

  // Where a level cell (or a level-0 block, detail 1) lies in the
  // visibility grid of `detail`: 25 blocks centred on the camera's block,
  // columns from the map's left edge, rows down from its top edge.
  void GridCell(int32_t column, int32_t row, uint32_t detail, int32_t* gx, int32_t* gy) const {
    const ZnMap& m = set->map;
    const int32_t bx = int32_t(std::floor((m.eye.x - m.bounds[0]) / 96)) >> 5;
    const int32_t by = int32_t(std::floor((m.bounds[3] - m.eye.y) / 96)) >> 5;
    const uint32_t s = 4 - detail;
    *gx = (column & ((1 << s) - 1)) + (((column >> s) - bx + 12) << s);
    *gy = (row & ((1 << s) - 1)) + (((row >> s) - by + 12) << s);
  }
  void SeeCell(uint32_t kind, uint32_t level, int32_t x, int32_t y) {
    const int32_t* b = set->map.levels[level].bounds;
    int32_t gx = 0, gy = 0;
    GridCell(x - b[0], b[3] - 1 - y, level - 1, &gx, &gy);
    SetVisible(kind, level - 1, gx, gy);
  }

  std::set<ZnInstance*> Listed(uint32_t pass) const {
    const Array<ZnInstance*>& l = set->map.visible[pass];
    return std::set<ZnInstance*>(l.Data(), l.Data() + l.Count());
  }
  static std::set<ZnInstance*> Of(const std::vector<Placed>& all, int32_t x, int32_t y) {
    std::set<ZnInstance*> out;
    for (const Placed& p : all)
      if (p.x == x && p.y == y) out.insert(p.r);
    return out;
  }
  static std::set<ZnInstance*> Union(std::set<ZnInstance*> a, const std::set<ZnInstance*>& b) {
    a.insert(b.begin(), b.end());
    return a;
  }
};

TEST_F(ZnDrawTest, ListsHoldOnlyCellsSeenByTheirPass) {
  const float zone[4] = {3072, 3072, 4608, 4608};
  BuildScene(zone, 10, 0);
  SetAllVisible(false);
  ZnUpdate(set, {3800, 3800, -300}, {3800, 3900, -100});
  EXPECT_TRUE(Listed(0).empty());
  EXPECT_TRUE(Listed(1).empty());

  // Three populated level-1 cells: one seen by the main pass, one by the
  // reflection, one by both; every other populated cell by neither.
  const std::vector<Placed> all = Instances(1);
  std::vector<std::pair<int32_t, int32_t>> cells;
  for (const Placed& p : all)
    if (cells.empty() || cells.back() != std::make_pair(p.x, p.y)) cells.emplace_back(p.x, p.y);
  ASSERT_GE(cells.size(), 4u);
  const auto [ax, ay] = cells[0];
  const auto [bx, by] = cells[1];
  const auto [cx, cy] = cells[cells.size() - 1];
  SeeCell(0, 1, ax, ay);
  SeeCell(1, 1, bx, by);
  SeeCell(0, 1, cx, cy);
  SeeCell(1, 1, cx, cy);
  ZnMapGatherVisible(set);
  EXPECT_EQ(Listed(0), Union(Of(all, ax, ay), Of(all, cx, cy)));
  EXPECT_EQ(Listed(1), Union(Of(all, bx, by), Of(all, cx, cy)));
  EXPECT_EQ(set->map.visible[0].Count(), Listed(0).size());  // each once

  // Clusters: one block seen by the main pass only.
  EXPECT_TRUE(set->map.visibleClusters[0].IsEmpty());
  const int32_t* w = set->map.levels[0].window;
  const int32_t* b0 = set->map.levels[0].bounds;
  ZnCluster* seen = nullptr;
  int32_t sx = 0, sy = 0;
  for (int32_t y = w[1]; y < w[3] && !seen; y += 4)
    for (int32_t x = w[0]; x < w[2] && !seen; x += 4) {
      ZnCluster* c = &set->map.clusters[ZnLevelClusterIndex(&set->map.levels[0], x, y)];
      if (c->model) seen = c, sx = x, sy = y;
    }
  ASSERT_NE(seen, nullptr);
  int32_t gx = 0, gy = 0;
  GridCell((sx - b0[0]) >> 2, (b0[3] - sy - 4) >> 2, 1, &gx, &gy);
  SetVisible(0, 1, gx, gy);
  ZnMapGatherVisible(set);
  ASSERT_EQ(set->map.visibleClusters[0].Count(), 1u);
  EXPECT_EQ(set->map.visibleClusters[0][0], seen);
  EXPECT_TRUE(set->map.visibleClusters[1].IsEmpty());
}

TEST_F(ZnDrawTest, EachInstanceIsAnimatedOncePerStampWithTurningFactors) {
  const float zone[4] = {3072, 3072, 3840, 3840};
  BuildScene(zone, 10, 0);
  SetAllVisible(true);
  ZnUpdate(set, {3400, 3400, -300}, {3400, 3500, -100});
  const Array<ZnInstance*>& main = set->map.visible[0];
  ASSERT_GE(main.Count(), 4u);
  EXPECT_EQ(set->map.visible[1].Count(), main.Count());
  std::vector<int32_t> before;
  for (ZnInstance* r : main) before.push_back(ModelFromHandle(r->model)->primary.time);
  Array<HandleRec*> out(64);
  // Stamp 7: the counter's first step gives factor 0.
  ZnDraw(set, 0, 0.2f, 1, 7, &out);
  ZnDraw(set, 1, 0.2f, 1, 7, &out);
  // Steps in the model clock's units, against the first one's (factor 1).
  const float factors[4] = {1.0f, 1.01f, 0.99f, 1.005f};
  const float unit = float(ModelFromHandle(main[0]->model)->primary.time - before[0]);
  ASSERT_GT(unit, 0);
  for (uint32_t i = 0; i < main.Count(); ++i) {
    const float step = float(ModelFromHandle(main[i]->model)->primary.time - before[i]);
    EXPECT_NEAR(step / unit, factors[i % 4], 1e-4) << i;
    EXPECT_EQ(main[i]->stamp, 7u);
  }
  // The next stamp animates them again, in the reflection pass too.
  before.clear();
  for (ZnInstance* r : main) before.push_back(ModelFromHandle(r->model)->primary.time);
  ZnDraw(set, 1, 0.2f, 1, 8, &out);
  EXPECT_NEAR(float(ModelFromHandle(main[0]->model)->primary.time - before[0]) / unit, factors[1], 1e-4);
}

TEST_F(ZnDrawTest, ClustersBeyondTheirFadeAreNotDrawn) {
  const float zone[4] = {0, 0, 12288, 12288};
  BuildScene(zone, 10, 0);
  SetAllVisible(true);
  ZnUpdate(set, {6000, 6000, -300}, {6000, 6100, -100});
  Array<HandleRec*> out(256);
  ZnDraw(set, 0, 0.1f, 1, 1, &out);
  const std::set<HandleRec*> drawn(out.Data(), out.Data() + out.Count());
  uint32_t near = 0, far = 0;
  for (ZnCluster* c : set->map.visibleClusters[0]) {
    const float d = std::hypot(c->centre[0] - 6000, c->centre[1] - 6000);
    const bool expected = d < 2207;
    if (d > 2209) EXPECT_EQ(c->alpha, 0);
    if (d <= 1440) EXPECT_EQ(c->alpha, 255);
    if (std::abs(d - 2208) > 1) EXPECT_EQ(drawn.count(c->model) == 1, expected) << d;
    (expected ? near : far) += 1;
  }
  EXPECT_GT(near, 0u);
  EXPECT_GT(far, 0u);
}

TEST_F(ZnDrawTest, DistanceFadeOfALevelOneInstance) {
  const float zone[4] = {3072, 3072, 3840, 3840};
  BuildScene(zone, 10, 0);
  ZnDefEntry entry{};
  entry.level = 1;
  entry.fadeStart = ZnDefFadeStart(1, 0, 1);
  ZnInstance r{};
  r.level = 1;
  r.entry = &entry;
  r.position = {1000, 1000, 0};
  r.timer = 0.25f;
  struct Case {
    float distance, alpha;
  };
  const Case cases[] = {{0, 1}, {3916, 1}, {4000, 0.832f}, {4166, 0.5f}, {4416, 0}, {9000, 0}};
  for (const Case& c : cases) {
    set->map.eye = {1000 + c.distance, 1000, -500};
    EXPECT_NEAR(ZnInstanceDistanceAlpha(&set->map, &r), c.alpha, 1e-3) << c.distance;
    ZnInstanceInitAlpha(&set->map, &r);
    EXPECT_NEAR(r.alpha, c.alpha, 1e-3) << c.distance;
    // Within the fade start level 1 is simply opaque; beyond it the timer is left alone.
    r.alpha = 0.3f;
    ZnInstanceUpdateAlpha(&set->map, &r, 0.1f, nullptr, 0);
    EXPECT_NEAR(r.alpha, c.distance <= 3916 ? 1 : c.alpha, 1e-3) << c.distance;
    EXPECT_EQ(r.timer, 0.25f);
  }
  r.level = 0;
  EXPECT_XQ_ASSERT(ZnInstanceInitAlpha(&set->map, &r), "ZnMap");
  EXPECT_XQ_ASSERT(ZnInstanceUpdateAlpha(&set->map, &r, 0.1f, nullptr, 0), "ZnMap");
}

class ZnOcclusionTest : public ZnDrawTest {
 protected:
  // A level-2 cube instance near the middle of a small zone; the camera 300
  // units west of it looking east through it.
  void SetUpTree() {
    const float zone[4] = {4608, 4608, 5376, 5376};
    BuildScene(zone, 20, 20);
    SetAllVisible(true);
    ZnUpdate(set, {5000, 5000, -300}, {5000, 5100, -100});
    const std::vector<Placed> trees = Instances(2);
    ASSERT_FALSE(trees.empty());
    tree = trees[trees.size() / 2].r->position;
    eye = {tree.x - 300, tree.y, tree.z};
    Look({tree.x + 300, tree.y, tree.z});
  }
  void Look(const Vec3& target) {
    ZnUpdate(set, eye, target);
    for (const Placed& p : Instances(2))
      if (p.r->position.x == tree.x && p.r->position.y == tree.y) instance = p.r;
    ASSERT_NE(instance, nullptr);
  }
  // Frames of 0.1 s; the alpha after each.
  std::vector<float> Frames(int n) {
    std::vector<float> alphas;
    Array<HandleRec*> out(64);
    for (int i = 0; i < n; ++i) {
      out.SetCount(0);
      ZnDraw(set, 0, 0.1f, 1, ++stamp, &out);
      alphas.push_back(instance->alpha);
    }
    return alphas;
  }

  Vec3 tree{}, eye{};
  ZnInstance* instance = nullptr;
  uint32_t stamp = 0;
};

TEST_F(ZnOcclusionTest, ATreeBeforeTheTargetFadesAfterADelayAndComesBack) {
  SetUpTree();
  std::vector<float> a = Frames(14);  // 1.4 s
  EXPECT_EQ(a.back(), 1.0f);
  a = Frames(6);  // to 2.0 s: 0.4 s of fading after the 1.5 s
  EXPECT_NEAR(a.back(), 0.2f, 1e-5);
  EXPECT_LT(a[2], 1.0f);
  // The target moves away: 0.5 s more at 0.2, then back within 0.2 s.
  Look({tree.x - 300, tree.y + 300, tree.z});
  a = Frames(4);
  EXPECT_NEAR(a.back(), 0.2f, 1e-5);
  a = Frames(4);
  EXPECT_EQ(a.back(), 1.0f);
  EXPECT_EQ(instance->timer, ZN_OCCLUSION_TIMER);
}

TEST_F(ZnOcclusionTest, NothingFadesDuringACinematic) {
  SetUpTree();
  ZnSetCinematic(set, 0);
  std::vector<float> a = Frames(30);
  EXPECT_EQ(*std::min_element(a.begin(), a.end()), 1.0f);
  ZnSetCinematic(set, 1);
  a = Frames(20);
  EXPECT_NEAR(a.back(), 0.2f, 1e-5);
}

TEST_F(ZnDrawTest, MisuseIsFatal) {
  const float zone[4] = {3072, 3072, 3840, 3840};
  BuildScene(zone, 10, 0);
  Array<HandleRec*> out(16);
  // Fresh from the import the lists are stale until the first update.
  EXPECT_XQ_ASSERT(ZnDraw(set, 0, 0.1f, 1, 1, &out), "ZnMap");
  ZnUpdate(set, {3400, 3400, -300}, {3400, 3500, -100});
  ZnDraw(set, 0, 0.1f, 1, 1, &out);
  Array<ZnPlacement> placements(16);
  ZnCollectPlacements(set, 1, false, &placements);
  EXPECT_XQ_ASSERT(ZnDraw(set, 0, 0.1f, 1, 2, &out), "ZnMap");
  EXPECT_XQ_ASSERT(ZnDraw(nullptr, 0, 0.1f, 1, 2, &out), "ZnApi");
  EXPECT_XQ_ASSERT(ZnDraw(set, 0, 0.1f, 1, 2, nullptr), "ZnApi");
  EXPECT_XQ_ASSERT(ZnSetCinematic(nullptr, 0), "ZnApi");
}

}  // namespace
