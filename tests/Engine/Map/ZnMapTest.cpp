// Groundcover streaming: the level table, ring buffers and slot classes, the
// windows that follow the camera, and the collection of every placement.
#include "Engine/Map/MapFileApi.h"
#include "Engine/Map/ZnDataApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentTerrain.h"
#include "support/fakes/MapRows.h"
#include "support/fixtures/MapContextTest.h"
#include "support/fixtures/ZnFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr float kZnmBounds[4] = {-12288, -12288, 12288, 12288};
constexpr float kZnmMarker = 99;  // an instance's timer before a move

// What placement decided for an instance (not its model handle).
using ZnmKey = std::tuple<uint32_t, int32_t, int32_t>;  // level, cell
struct ZnmPlaced {
  uint32_t level, modelIndex;
  float x, y, z, fx, fy, fz, ux, uy, uz, scale;
  const ZnDefEntry* entry;
  bool operator==(const ZnmPlaced&) const = default;
};

ZnmPlaced ZnmOf(const ZnInstance& r) {
  const float scale = r.model ? ModelFromHandle(r.model)->scale : 1;
  return {r.level,     r.modelIndex, r.position.x, r.position.y, r.position.z, r.forward.x, r.forward.y,
          r.forward.z, r.up.x,       r.up.y,       r.up.z,       scale,        r.entry};
}

class ZnMapTest : public ZnFixture {
 protected:
  // One zone over the whole map (or the rectangle `zone` of it): every
  // level-0 point filled, the larger levels sparsely, with models of a
  // collision radius.
  void BuildCovered(const float bounds[4], float density = 0.3f, const float* zone = nullptr) {
    MakeTerrain(bounds, [](uint32_t, uint32_t) { return -100.0f; });
    const std::u16string tree = PutZnModel(0x600, 12);
    const std::u16string bush = PutZnModel(0x601, 0);
    std::vector<ContentZnEntry> entries;
    for (float size : {10.0f, 20.0f, 40.0f, 80.0f}) {
      // The third model is never collected.
      ContentZnEntry e = ZnTestEntry(size, 0, density, {tree, bush, tree});
      e.flags = {0, 0, ZN_MODEL_NOT_COLLECTED};
      e.scaleVariance = 0.2f;
      entries.push_back(e);
    }
    ASSERT_NE(BuildOneZone(bounds, entries, zone), nullptr);
  }

  bool RectEmptyOf(uint32_t l) const {
    const int32_t* w = set->map.levels[l].window;
    return w[0] >= w[2] || w[1] >= w[3];
  }
  void Window(uint32_t level, int32_t out[4]) const { std::copy_n(set->map.levels[level].window, 4, out); }

  uint32_t LiveRecords() const {
    uint32_t live = 0;
    for (uint32_t n = 1; n <= ZN_CELL_POINTS; ++n) {
      uint32_t free = 0;
      for (uint32_t s = set->map.freeHead[n]; s != ZN_SLOT_NONE; s = set->map.slots[n][s].nextFree) ++free;
      live += set->map.slots[n].Count() - n * free;
    }
    return live;
  }

  // After every update: each window cell shows what it showed the first
  // time (populated only when it entered its window), nothing outside the
  // windows holds records, and every window holds the camera's cell.
  void CheckWindows(const int32_t before[ZN_LEVEL_COUNT][4], const Vec3& eye) {
    uint32_t inWindows = 0;
    for (uint32_t l = 0; l < ZN_LEVEL_COUNT; ++l) {
      const ZnLevel& level = set->map.levels[l];
      const int32_t* w = level.window;
      const int32_t* o = before[l];
      uint32_t nonEmpty = 0;
      for (int32_t y = w[1]; y < w[3]; ++y)
        for (int32_t x = w[0]; x < w[2]; ++x) {
          const std::vector<ZnInstance> cell = Cell(l, x, y);
          if (cell.empty()) continue;
          ++nonEmpty;
          inWindows += uint32_t(cell.size());
          const bool kept = x >= o[0] && x < o[2] && y >= o[1] && y < o[3];
          EXPECT_EQ(cell[0].timer, kept ? kZnmMarker : ZN_OCCLUSION_TIMER) << l << " " << x << "," << y;
          std::vector<ZnmPlaced> placed;
          for (const ZnInstance& r : cell) placed.push_back(ZnmOf(r));
          auto [it, fresh] = seen.emplace(ZnmKey{l, x, y}, placed);
          if (!fresh) EXPECT_TRUE(it->second == placed) << l << " " << x << "," << y;
        }
      const uint32_t entries = uint32_t(std::count_if(level.ring.begin(), level.ring.end(), [](uint32_t e) { return e != 0; }));
      EXPECT_EQ(entries, nonEmpty) << "level " << l;
      const int32_t cx = int32_t(std::floor(eye.x / float(level.cellSize)));
      const int32_t cy = int32_t(std::floor(eye.y / float(level.cellSize)));
      if (eye.x >= kZnmBounds[0] && eye.x < kZnmBounds[2] && eye.y >= kZnmBounds[1] && eye.y < kZnmBounds[3]) {
        EXPECT_TRUE(ZnLevelInWindow(&level, cx, cy)) << "level " << l;
      }
      if (l == 0) {
        EXPECT_EQ(w[0] % 4, 0);
        EXPECT_EQ(w[1] % 4, 0);
      }
    }
    EXPECT_EQ(LiveRecords(), inWindows);
    for (uint32_t n = 1; n <= ZN_CELL_POINTS; ++n)
      for (ZnInstance& r : set->map.slots[n]) r.timer = kZnmMarker;
  }

  std::map<ZnmKey, std::vector<ZnmPlaced>> seen;
};

// ---- Levels, rings, slots ---------------------------------------------------------------

TEST_F(ZnMapTest, LevelTableFollowsTheDistanceMultiplier) {
  const struct {
    uint32_t scale;
    uint32_t level;
    int32_t ring, range;
  } cases[] = {
      {1, 0, 48, 2208},   {1, 1, 48, 4416},  {1, 2, 40, 7296},  {1, 3, 34, 12288},
      {1, 4, 22, 15360},  {2, 0, 168, 7968}, {2, 1, 94, 8832},  {0, 0, 48, 2208},  // 0 acts as 1
  };
  for (const auto& c : cases) {
    ZnSetDistanceScale(c.scale);
    ZnZoneSet* s = ZnCreate(kZnmBounds, 0);
    const ZnLevel& l = s->map.levels[c.level];
    EXPECT_EQ(l.ringWidth, c.ring) << c.scale << " " << c.level;
    EXPECT_EQ(l.ringHeight, c.ring);
    EXPECT_EQ(l.range, c.range) << c.scale << " " << c.level;
    EXPECT_EQ(l.ring.Count(), uint32_t(c.ring * c.ring));
    EXPECT_EQ(s->map.distanceScale, std::max(c.scale, 1u));
    EXPECT_EQ(l.bounds[0], -12288 / (96 << c.level));
    EXPECT_EQ(l.bounds[3], 12288 / (96 << c.level));
    EXPECT_EQ(s->map.clusters.Count(), uint32_t((s->map.levels[0].ringWidth / 4) * (s->map.levels[0].ringWidth / 4)));
    ZnDestroy(s);
  }
  ZnSetDistanceScale(2);
  EXPECT_EQ(ZnLevelDistance(0, ZnGetDistanceScale()), 7680u);
  ZnSetDistanceScale(0);
  EXPECT_EQ(ZnGetDistanceScale(), 1u);
  ZnSetDistanceScale(1000000);  // windows of gigabytes: held at 8
  EXPECT_EQ(ZnGetDistanceScale(), 8u);
}

TEST_F(ZnMapTest, RingShiftsKeepEveryKeptCellInItsSlot) {
  ZnLevel l;
  ZnLevelInit(&l, 0, kZnmBounds, 1);
  const int32_t w = l.ringWidth;
  int32_t start[2] = {-20, 8};
  ZnLevelResetRing(&l, start[0], start[1]);
  // Every cell of the window marks its slot with its own number.
  const auto id = [](int32_t x, int32_t y) { return uint32_t((x + 1000) * 4096 + (y + 1000)); };
  for (int32_t y = start[1]; y < start[1] + w; ++y)
    for (int32_t x = start[0]; x < start[0] + w; ++x) *ZnLevelCellAt(&l, x, y) = id(x, y);
  std::mt19937 rng(5);
  for (int step = 0; step < 200; ++step) {
    const int32_t dx = int32_t(rng() % 61) - 30, dy = int32_t(rng() % 61) - 30;
    ZnLevelShiftRing(&l, dx, dy);
    ASSERT_GE(l.offset[0], 0);
    ASSERT_LT(l.offset[0], w);
    ASSERT_GE(l.offset[1], 0);
    ASSERT_LT(l.offset[1], w);
    const int32_t next[2] = {start[0] + dx, start[1] + dy};
    // Kept cells still read their mark; entering cells take the slots of
    // the cells that left, which are renumbered.
    for (int32_t y = next[1]; y < next[1] + w; ++y)
      for (int32_t x = next[0]; x < next[0] + w; ++x) {
        uint32_t* e = ZnLevelCellAt(&l, x, y);
        const bool kept = x >= start[0] && x < start[0] + w && y >= start[1] && y < start[1] + w;
        if (kept) ASSERT_EQ(*e, id(x, y)) << step;
        else *e = id(x, y);
      }
    start[0] = next[0];
    start[1] = next[1];
  }
  // Cluster records: blocks of 4 x 4 in ring order.
  ZnLevelResetRing(&l, 0, 0);
  EXPECT_EQ(ZnLevelClusterIndex(&l, 0, 0), 0u);
  EXPECT_EQ(ZnLevelClusterIndex(&l, 4, 0), 1u);
  EXPECT_EQ(ZnLevelClusterIndex(&l, 0, 4), uint32_t(w / 4));
  EXPECT_EQ(ZnLevelClusterIndex(&l, 44, 44), uint32_t(w / 4 * 11 + 11));
  ZnLevelShiftRing(&l, 8, -4);  // offset (8, w - 4)
  EXPECT_EQ(ZnLevelClusterIndex(&l, 8, -4), uint32_t(w / 4 * (w / 4 - 1) + 2));
  EXPECT_EQ(ZnLevelClusterIndex(&l, 52, 4), uint32_t(w / 4 + 1));  // wraps to column and row 4
}

TEST_F(ZnMapTest, SlotClassesReuseFreedSlotsFirst) {
  set = ZnCreate(kZnmBounds, 0);
  ZnMap* m = &set->map;
  const uint32_t a = ZnSlotAlloc(m, 3), b = ZnSlotAlloc(m, 3), c = ZnSlotAlloc(m, 2);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 3u);
  EXPECT_EQ(c, 0u);  // classes have their own arrays
  EXPECT_EQ(m->slots[3].Step(), ZN_SLOT_STEP);
  ZnSlotFree(m, 3, a);
  ZnSlotFree(m, 3, b);
  EXPECT_EQ(ZnSlotAlloc(m, 3), b);  // the last freed first
  EXPECT_EQ(ZnSlotAlloc(m, 3), a);
  EXPECT_EQ(ZnSlotAlloc(m, 3), 6u);
  EXPECT_XQ_ASSERT(ZnSlotAlloc(m, 0), "ZnMap");
  EXPECT_XQ_ASSERT(ZnSlotFree(m, 0, 0), "ZnMap");

  // Cells: an entry names its slot, its taken points and its count.
  ZnLevel* l0 = &m->levels[0];
  const int32_t w[4] = {0, 0, 4, 4};
  std::copy_n(w, 4, l0->window);
  ZnLevelResetRing(l0, 0, 0);
  ZnInstance recs[2] = {};
  recs[0].position = {1, 2, 3};
  recs[1].position = {4, 5, 6};
  const bool taken[5] = {false, true, false, true, false};
  ZnCellStore(m, 0, 1, 2, 2, taken, recs);
  const uint32_t e = ZnCellGet(m, 0, 1, 2);
  EXPECT_EQ(ZnEntryCount(e), 2u);
  EXPECT_EQ(ZnEntryMask(e), 0b01010u);
  EXPECT_EQ(ZnCellInstances(m, e)[1].position.y, 5);
  EXPECT_EQ(ZnCellGet(m, 0, 4, 2), 0u);  // outside the window
  EXPECT_XQ_ASSERT(ZnCellStore(m, 0, 1, 2, 2, taken, recs), "twice");
  EXPECT_XQ_ASSERT(ZnCellStore(m, 0, 0, 0, 0, taken, recs), "ZnMap");
  EXPECT_XQ_ASSERT(ZnCellStore(m, 0, 0, 0, 6, taken, recs), "ZnMap");
  *ZnLevelCellAt(l0, 3, 3) = ZnEntryMake(0, 0, 6);
  EXPECT_XQ_ASSERT(ZnCellGet(m, 0, 3, 3), "ZnMap");
  *ZnLevelCellAt(l0, 3, 3) = 0;
  ZnCellRelease(m, 0, 1, 2);
  EXPECT_EQ(ZnCellGet(m, 0, 1, 2), 0u);
  EXPECT_EQ(ZnSlotAlloc(m, 2), ZnEntryIndex(e));
  std::fill_n(l0->window, 4, 0);
}

// ---- The windows follow the camera --------------------------------------------------------

TEST_F(ZnMapTest, WindowsFollowSeededCameraPathsPopulatingOnlyWhatEnters) {
  BuildCovered(kZnmBounds);
  std::mt19937 rng(11);
  int32_t before[ZN_LEVEL_COUNT][4] = {};
  Vec3 eye{0, 0, -500};
  for (int step = 0; step < 70; ++step) {
    const uint32_t kind = rng() % 20;
    if (kind < 16) {
      eye.x += float(int32_t(rng() % 601) - 300);
      eye.y += float(int32_t(rng() % 601) - 300);
    } else if (kind < 19) {
      eye.x = float(int32_t(rng() % 32001) - 16000);
      eye.y = float(int32_t(rng() % 32001) - 16000);
    }
    const int32_t from[2] = {int32_t(std::floor(set->map.eye.x / 96)), int32_t(std::floor(set->map.eye.y / 96))};
    const int32_t to[2] = {int32_t(std::floor(eye.x / 96)), int32_t(std::floor(eye.y / 96))};
    ZnUpdate(set, eye, {eye.x + 10, eye.y + float(step), 0});
    const bool jump = std::abs(to[0] - from[0]) > 32 || std::abs(to[1] - from[1]) > 32;
    // Without a jump a window moves only when its camera cell changes (by
    // the truncated quarter at level 0).
    if (!jump && step > 0) {
      for (uint32_t l = 0; l < ZN_LEVEL_COUNT; ++l) {
        const bool same = l == 0 ? (from[0] / 4 == to[0] / 4 && from[1] / 4 == to[1] / 4)
                                 : ((from[0] >> l) == (to[0] >> l) && (from[1] >> l) == (to[1] >> l));
        if (same) EXPECT_TRUE(std::equal(before[l], before[l] + 4, set->map.levels[l].window)) << step << " " << l;
      }
    }
    CheckWindows(before, eye);
    for (uint32_t l = 0; l < ZN_LEVEL_COUNT; ++l) Window(l, before[l]);
    EXPECT_EQ(set->map.stale, 0u);
    if (HasFailure()) return;
  }
  EXPECT_GT(seen.size(), 5000u);
}

TEST_F(ZnMapTest, FirstUpdateFillsEveryLevelAndJumpsMoveEachLevelOnce) {
  BuildCovered(kZnmBounds, 0.05f);
  static std::vector<std::array<int32_t, 4>> builds;
  builds.clear();
  ZnMapHooks hooks{};
  hooks.buildClusters = [](ZnZoneSet*, const int32_t r[4]) { builds.push_back({r[0], r[1], r[2], r[3]}); };
  ZnMapSetHooks(hooks);
  for (uint32_t l = 0; l < ZN_LEVEL_COUNT; ++l) EXPECT_TRUE(RectEmptyOf(l));
  ZnUpdate(set, {5000, -3000, 0}, {5000, -2900, 0});
  // A jump from outside the map: each window centred once, whole.
  ASSERT_EQ(builds.size(), 1u);
  const int32_t c0[2] = {(5000 / 96) & ~3, int32_t(std::floor(-3000.0f / 96)) & ~3};
  EXPECT_EQ(builds[0], (std::array<int32_t, 4>{c0[0] - 24, c0[1] - 24, c0[0] + 24, c0[1] + 24}));
  for (uint32_t l = 0; l < ZN_LEVEL_COUNT; ++l) {
    EXPECT_FALSE(RectEmptyOf(l)) << l;
    const ZnLevel& lv = set->map.levels[l];
    const int32_t cx = int32_t(std::floor(5000.0f / float(lv.cellSize))) & (l == 0 ? ~3 : ~0);
    const int32_t cy = int32_t(std::floor(-3000.0f / float(lv.cellSize))) & (l == 0 ? ~3 : ~0);
    EXPECT_EQ(lv.window[0], std::max(cx - lv.radius, lv.bounds[0])) << l;
    EXPECT_EQ(lv.window[3], std::min(cy + lv.radius, lv.bounds[3])) << l;
  }
  builds.clear();
  ZnUpdate(set, {-9000, 9000, 0}, {-9000, 9100, 0});
  ASSERT_EQ(builds.size(), 1u);  // no overlap: one rectangle, once
  ZnMapSetHooks(ZnMapDefaultHooks());
}

// From the import each slot class has room for every record the windows can
// hold at once where the zones place models: a camera touring the map never
// moves the records (no class grows), and a zone over a corner of the map
// is given less room than one over all of it.
TEST_F(ZnMapTest, TheImportGivesTheRecordsRoomForEveryWindow) {
  const float corner[4] = {kZnmBounds[0], kZnmBounds[1], -6000, -6000};
  struct Case {
    float density;
    const float* zone;
  } cases[] = {{1, nullptr}, {0.3f, nullptr}, {1, corner}};
  size_t wholeRoom = 0;
  for (const Case& c : cases) {
    BuildCovered(kZnmBounds, c.density, c.zone);
    ASSERT_FALSE(HasFatalFailure());
    const ZnInstance* records[ZN_CELL_POINTS + 1] = {};
    size_t room = 0;
    for (uint32_t n = 1; n <= ZN_CELL_POINTS; ++n) {
      records[n] = set->map.slots[n].Data();
      room += set->map.slots[n].Capacity();
    }
    std::mt19937 rng(5);
    Vec3 eye{-11000, -11000, -500};
    uint32_t placed = 0;
    for (int step = 0; step < 30; ++step) {
      if (rng() % 4) {
        eye.x = std::clamp(eye.x + float(int32_t(rng() % 1201) - 600), -12000.0f, 12000.0f);
        eye.y = std::clamp(eye.y + float(int32_t(rng() % 1201) - 600), -12000.0f, 12000.0f);
      } else {
        eye.x = float(int32_t(rng() % 24001) - 12000);
        eye.y = float(int32_t(rng() % 24001) - 12000);
      }
      ZnUpdate(set, eye, {eye.x + 10, eye.y, 0});
      for (uint32_t n = 1; n <= ZN_CELL_POINTS; ++n)
        ASSERT_EQ(set->map.slots[n].Data(), records[n]) << c.density << " " << step << " class " << n;
      placed = std::max(placed, LiveRecords());
    }
    EXPECT_GT(placed, 0u) << c.density;
    if (c.zone) EXPECT_LT(room, wholeRoom);
    else wholeRoom = std::max(wholeRoom, room);
  }
}

TEST_F(ZnMapTest, CameraInCellMinusOneCentresByStepOrByJump) {
  BuildCovered(kZnmBounds, 0);
  // A small step from cell 4 to cell -1: the truncated quarters differ, so
  // the window centres on 4 x 0.
  ZnUpdate(set, {400, 400, 0}, {0, 0, 0});
  ZnUpdate(set, {-50, 400, 0}, {0, 0, 0});
  EXPECT_EQ(set->map.levels[0].window[0], 0 - 24);
  // A jump to cell -1 clears the low bits: centre -4.
  ZnUpdate(set, {6000, 400, 0}, {0, 0, 0});
  ZnUpdate(set, {-50, 400, 0}, {0, 0, 0});
  EXPECT_EQ(set->map.levels[0].window[0], -4 - 24);
}

TEST_F(ZnMapTest, AWindowEqualToItsBoundsStaysWhileTheCameraIsOnTheMap) {
  const float small[4] = {0, 0, 3072, 3072};
  BuildCovered(small, 0);
  ZnUpdate(set, {100, 100, 0}, {0, 0, 0});
  int32_t w[ZN_LEVEL_COUNT][4];
  for (uint32_t l = 1; l < ZN_LEVEL_COUNT; ++l) {
    Window(l, w[l]);
    EXPECT_TRUE(std::equal(w[l], w[l] + 4, set->map.levels[l].bounds)) << l;
  }
  for (float x : {900.0f, 2000.0f, 3000.0f, 1500.0f}) {
    ZnUpdate(set, {x, 3071 - x / 2, 0}, {0, 0, 0});
    for (uint32_t l = 1; l < ZN_LEVEL_COUNT; ++l) EXPECT_TRUE(std::equal(w[l], w[l] + 4, set->map.levels[l].window));
  }
}

TEST_F(ZnMapTest, ACameraOnItsTargetKeepsTheLastDirection) {
  BuildCovered(kZnmBounds, 0);
  ZnUpdate(set, {100, 100, -50}, {100, 400, -50});
  EXPECT_FLOAT_EQ(set->map.direction.y, 1);
  EXPECT_FLOAT_EQ(set->map.distance, 300);
  ZnUpdate(set, {100, 100, -50}, {100, 100, -50});
  EXPECT_FLOAT_EQ(set->map.direction.y, 1);
  EXPECT_FALSE(std::isnan(set->map.direction.x));
  EXPECT_EQ(set->map.distance, 0);
  ZnUpdate(set, {300, 100, -50}, {300, 100, -50});  // moved onto a new target
  EXPECT_FLOAT_EQ(set->map.direction.y, 1);
  EXPECT_EQ(set->map.distance, 0);
  EXPECT_XQ_ASSERT(ZnUpdate(nullptr, {0, 0, 0}, {0, 0, 0}), "ZnApi");
}

TEST_F(ZnMapTest, TwoRunsAndRepopulationGiveTheSameInstances) {
  const auto snapshot = [&] {
    std::map<ZnmKey, std::vector<ZnmPlaced>> out;
    for (uint32_t l = 0; l < ZN_LEVEL_COUNT; ++l) {
      const int32_t* w = set->map.levels[l].window;
      for (int32_t y = w[1]; y < w[3]; ++y)
        for (int32_t x = w[0]; x < w[2]; ++x)
          for (const ZnInstance& r : Cell(l, x, y)) out[ZnmKey{l, x, y}].push_back(ZnmOf(r));
    }
    return out;
  };
  BuildCovered(kZnmBounds);
  ZnUpdate(set, {1000, 2000, 0}, {0, 0, 0});
  const auto first = snapshot();
  ZnMapPopulateAll(set);  // release and populate again
  EXPECT_TRUE(snapshot() == first);
  EXPECT_EQ(set->map.stale, 1u);
  // A second set from the same data: entries differ as objects, so compare
  // them by position in their definition.
  const ZnDefEntry* entries0 = ZnDefGet(&set->defs, 1)->entries;
  BuildCovered(kZnmBounds);
  ZnUpdate(set, {1000, 2000, 0}, {0, 0, 0});
  auto second = snapshot();
  const ZnDefEntry* entries1 = ZnDefGet(&set->defs, 1)->entries;
  for (auto& [key, list] : second)
    for (ZnmPlaced& p : list) p.entry = entries0 + (p.entry - entries1);
  EXPECT_TRUE(second == first);
  EXPECT_GT(first.size(), 2000u);
}

// ---- Collection --------------------------------------------------------------------------

TEST_F(ZnMapTest, CollectionGathersEveryCellOnceAndRestoresTheWindows) {
  const float bounds[4] = {0, 0, 12288, 12288};
  BuildCovered(bounds, 0.4f);
  ZnUpdate(set, {6000, 6000, 0}, {0, 0, 0});
  EXPECT_XQ_ASSERT(ZnCollectPlacements(set, 5, true, nullptr), "ZnApi");
  Array<ZnPlacement> none;
  EXPECT_XQ_ASSERT(ZnCollectPlacements(set, 5, true, &none), "ZnApi");
  EXPECT_XQ_ASSERT(ZnCollectPlacements(set, 1, true, nullptr), "ZnApi");

  // What the windows show while the camera walks the map: every cell of
  // levels 1 to 4 by its position, scale and radius.
  std::map<ZnmKey, std::vector<ZnmPlaced>> walked;
  const auto gather = [&] {
    for (uint32_t l = 1; l < ZN_LEVEL_COUNT; ++l) {
      const int32_t* w = set->map.levels[l].window;
      for (int32_t y = w[1]; y < w[3]; ++y)
        for (int32_t x = w[0]; x < w[2]; ++x) {
          std::vector<ZnmPlaced> list;
          for (const ZnInstance& r : Cell(l, x, y)) list.push_back(ZnmOf(r));
          walked[ZnmKey{l, x, y}] = list;
        }
    }
  };
  for (float y = 500; y < 12288; y += 2800)
    for (float x = 500; x < 12288; x += 2800) {
      ZnUpdate(set, {x, y, 0}, {0, 0, 0});
      gather();
    }
  std::multiset<std::tuple<float, float, float, float>> expected, expectedSolid;
  for (const auto& [key, list] : walked)
    for (const ZnmPlaced& p : list) {
      if (p.modelIndex == 2) continue;
      const float radius = p.modelIndex == 0 ? 12 * p.scale : 0;
      expected.insert({p.x, p.y, p.scale, radius});
      if (radius != 0) expectedSolid.insert({p.x, p.y, p.scale, radius});
    }
  ASSERT_GT(expectedSolid.size(), 100u);

  const auto before = walked;
  for (bool onlySolid : {false, true}) {
    Array<ZnPlacement> out;
    ZnCollectPlacements(set, 1, onlySolid, &out);
    std::multiset<std::tuple<float, float, float, float>> got;
    for (const ZnPlacement& p : out) {
      got.insert({p.position[0], p.position[1], p.scale, p.radius});
      const float len = p.up[0] * p.up[0] + p.up[1] * p.up[1] + p.up[2] * p.up[2];
      EXPECT_NEAR(len, 1, 0.02);
      EXPECT_EQ(p.position[2], -100);
      EXPECT_NE(p.name, nullptr);
    }
    EXPECT_TRUE(got == (onlySolid ? expectedSolid : expected)) << got.size() << " of " << expected.size();
    EXPECT_EQ(set->pop.collected.Count(), 0u);
    EXPECT_EQ(set->map.stale, 1u);
    // The windows show what they showed.
    walked.clear();
    gather();
    for (const auto& [key, list] : walked) EXPECT_TRUE(before.at(key) == list);
    ZnUpdate(set, {500 + 2800 * 4, 500 + 2800 * 4 + 1, 0}, {0, 0, 0});
  }
  // From level 0: its models have no collision radius, so only-solid drops them.
  Array<ZnPlacement> out;
  ZnCollectPlacements(set, 0, true, &out);
  std::multiset<std::tuple<float, float, float, float>> got;
  for (const ZnPlacement& p : out) got.insert({p.position[0], p.position[1], p.scale, p.radius});
  EXPECT_TRUE(got == expectedSolid);
}

}  // namespace

// ---- The zones' row of the map's chunk table -------------------------------------------------

namespace {

class ZnRowTest : public MapContextTest {
 protected:
  // A packed client map of 2 x 1 blocks with zones (their models named by
  // the type's file-name list) and a terrain.
  ContentBytes Packed(size_t names) {
    ContentClientMap forged;
    forged.params.x0 = 0;
    forged.params.y0 = 0;
    forged.params.x1 = 6144;
    forged.params.y1 = 3072;
    ContentMapFile file = ContentMapClient(MapDataForm::Stripped, kZnrName, forged);
    ContentZones z;
    z.defs.push_back({0, u"meadow", {ZnTestEntry(5, 4, 1, {u"clump", u"tuft"})}});
    z.zones.push_back(ZnTestZone(1, 4, 0, -100, -100, 7000, 4000));
    ContentMapChunk zones;
    zones.type = MAP_CHUNK_ZONES;
    zones.form = MapDataForm::Stripped;
    zones.data = ContentZonesStripped(z);
    zones.names = std::vector<std::u16string>{u"clump", u"tuft"};
    zones.names.resize(names);
    file.chunks.push_back(zones);
    ContentTrnPacked p;
    p.chunksX = 2;
    p.heights.assign(64 * 32, -100);
    ContentMapChunk ground;
    ground.type = MAP_CHUNK_TERRAIN;
    ground.form = MapDataForm::Stripped;
    ground.data = ContentTrnPackedBytes(p);
    file.chunks.push_back(ground);
    return ContentMapFileBytes(file);
  }
  static constexpr const char16_t* kZnrName = u"maps/Heathmoor.map";
  MapStandInRows standIns;
  MsProgress progress;
};

TEST_F(ZnRowTest, ExpandedZonesLoadWithTheirTerrainAndPlace) {
  const MapChunkTypeInfo& row = MapChunkTypeGetInfo(MAP_CHUNK_ZONES);
  ASSERT_TRUE(row.create && row.import && row.destroy && row.bloat && row.bloatFree);
  const ContentBytes packed = Packed(2);
  Array<uint8_t> out;
  ASSERT_TRUE(MapDataBloat(kZnrName, uint32_t(packed.size()), packed.data(), MAP_KIND_CLIENT, MapDataForm::Bloated,
                           &progress, &out));
  MapState* map = MapDataLoad(MAP_KIND_CLIENT, kZnrName, 0, out.Count(), out.Data(), &progress);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->zones, nullptr);
  ASSERT_NE(map->terrain, nullptr);
  EXPECT_EQ(map->zones->pop.terrain, map->terrain);
  const ZnDefinition* def = ZnDefGet(&map->zones->defs, 1);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(std::u16string(def->entries[0].names[1]), u"tuft");
  ZnUpdate(map->zones, {3000, 1500, -500}, {3000, 1600, 0});
  uint32_t placed = 0;
  for (uint32_t n = 1; n <= ZN_CELL_POINTS; ++n) placed += map->zones->map.slots[n].Count();
  EXPECT_GT(placed, 2000u);
  MapDataDestroy(map);

  // A name list shorter than the definitions' models fails the expansion.
  const ContentBytes shortNames = Packed(1);
  LogLines log;
  EXPECT_FALSE(MapDataBloat(kZnrName, uint32_t(shortNames.size()), shortNames.data(), MAP_KIND_CLIENT,
                            MapDataForm::Bloated, &progress, &out));
  EXPECT_TRUE(log.Has("corrupt")) << testing::PrintToString(log.Lines());

  // Created empty: a set without zones that follows the camera all the same.
  MapState* empty = MapDataCreateEmpty(MAP_KIND_CLIENT, 6144, 3072, &progress);
  ASSERT_NE(empty->zones, nullptr);
  EXPECT_EQ(empty->zones->pop.terrain, empty->terrain);
  ZnUpdate(empty->zones, {100, 100, 0}, {0, 0, 0});
  EXPECT_GT(empty->zones->map.levels[0].window[2], 0);
  MapDataDestroy(empty);
}

}  // namespace
