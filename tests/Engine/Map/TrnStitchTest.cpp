// Stitching of chunk boxes into triangles: the decimation stages run over a
// block of live chunks in the order the terrain's tasks use, and the shown
// mesh checked as a whole (no crack, gap or overlap, one winding).
#include "Engine/Map/TrnLodApi.h"
#include "Engine/Map/TrnTableApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/Png.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <array>
#include <algorithm>
#include <set>
#include <string>
#include <random>
#include <utility>
#include <vector>

namespace {

using StitchHeights = std::function<float(uint32_t, uint32_t)>;

uint32_t StitchHash(uint32_t seed, uint32_t x, uint32_t y) {
  uint32_t h = seed * 0x9E3779B1u ^ x * 0x85EBCA77u ^ y * 0xC2B2AE3Du;
  h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12, h *= 0x297A2D39u, h ^= h >> 15;
  return h;
}

// Value noise: random heights on a lattice of `step` cells, smoothly blended.
float StitchNoise(uint32_t seed, uint32_t x, uint32_t y, uint32_t step) {
  const uint32_t ix = x / step, iy = y / step;
  const float fx = float(x % step) / float(step), fy = float(y % step) / float(step);
  const auto v = [&](uint32_t a, uint32_t b) { return float(StitchHash(seed, a, b) % 2001) / 1000.0f - 1.0f; };
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * sx;
  const float bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

StitchHeights NoiseTerrain(uint32_t seed) {
  return [seed](uint32_t x, uint32_t y) {
    return 900.0f * StitchNoise(seed, x, y, 16) + 150.0f * StitchNoise(seed + 1, x, y, 4) +
           10.0f * StitchNoise(seed + 2, x, y, 1);
  };
}

StitchHeights TerraceTerrain(uint32_t seed) {
  return [seed](uint32_t x, uint32_t y) { return 300.0f * std::floor(3.0f * StitchNoise(seed, x, y, 12)); };
}

StitchHeights HillTerrain() {
  return [](uint32_t x, uint32_t y) {
    const float dx = float(x) - 70.0f, dy = float(y) - 40.0f;
    return -2500.0f * std::exp(-(dx * dx + dy * dy) / 900.0f);
  };
}

bool StitchLive(const TrnChunk* c) { return c && (c->flags & TRN_CHUNK_LIVE); }

// A terrain of w x h chunks, every chunk live with its error bytes, run
// through whole generations: classification, predecimation, the three
// decimation stages, then a commit that keeps the emitted triangles.
struct StitchWorld {
  TrnTerrain* terrain = nullptr;
  uint32_t w = 0, h = 0;
  std::vector<TrnChunk*> chunks;
  Array<TrnChunk*> decimation, triangulation;
  Array<TrnEdgeRequest> requests;
  std::vector<std::vector<uint16_t>> shown;
  bool keep = true;  // copy the triangles out at each commit
  uint32_t stitched = 0, applied = 0;

  StitchWorld(uint32_t cw, uint32_t ch, const StitchHeights& height) : w(cw), h(ch) {
    const float bounds[4] = {0, 0, float(cw) * TRN_CHUNK_SIZE, float(ch) * TRN_CHUNK_SIZE};
    terrain = TrnCreate(bounds, 0);
    for (uint32_t y = 0; y <= 32 * ch; ++y)
      for (uint32_t x = 0; x <= 32 * cw; ++x)
        *reinterpret_cast<float*>(TrnTiledAt(&terrain->map.heights, x, y)) = height(x, y);
    chunks.assign(size_t(cw) * ch, nullptr);
    shown.resize(chunks.size());
    for (uint32_t y = 0; y < ch; ++y)
      for (uint32_t x = 0; x < cw; ++x) Create(x, y);
  }
  ~StitchWorld() { TrnDestroy(terrain); }

  float Height(uint32_t x, uint32_t y) const { return *reinterpret_cast<float*>(TrnTiledAt(&terrain->map.heights, x, y)); }

  // A built chunk, linked with its live neighbours, as the update makes it.
  void Create(uint32_t x, uint32_t y) {
    const float bounds[4] = {0, 0, float(w) * TRN_CHUNK_SIZE, float(h) * TRN_CHUNK_SIZE};
    TrnChunk* c = TrnChunkAcquire(&terrain->chunks, x, y);
    TrnChunkSetPosition(c, x, y, bounds);
    const float corners[4] = {Height(32 * x, 32 * y), Height(32 * x + 32, 32 * y), Height(32 * x, 32 * y + 32),
                              Height(32 * x + 32, 32 * y + 32)};
    TrnChunkSetCorners(c, corners);
    TrnComputeChunkError(terrain, c, x, y);
    c->flags |= TRN_CHUNK_LIVE | TRN_CHUNK_JUST_BUILT;
    chunks[y * w + x] = c;
    const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
    for (uint32_t side = 0; side < 4; ++side) {
      const int nx = int(x) + dx[side], ny = int(y) + dy[side];
      TrnChunk* n = nx >= 0 && ny >= 0 && nx < int(w) && ny < int(h) ? At(uint32_t(nx), uint32_t(ny)) : nullptr;
      c->neighbours[side] = n;
      if (n) n->neighbours[side ^ 1] = c;
    }
  }
  // Unlinks the chunk from its neighbours and gives its record back.
  void Release(uint32_t x, uint32_t y) {
    TrnChunk* c = At(x, y);
    for (uint32_t side = 0; side < 4; ++side)
      if (TrnChunk* n = c->neighbours[side]) {
        n->neighbours[side ^ 1] = nullptr;
        n->pendingEdgeMask = uint8_t(n->pendingEdgeMask & ~(1u << (side ^ 1)));
      }
    TrnChunkRelease(&terrain->chunks, x, y);
    chunks[y * w + x] = nullptr;
    shown[y * w + x].clear();
  }

  TrnChunk* At(uint32_t x, uint32_t y) const { return chunks[y * w + x]; }

  void Triangulate(TrnChunk* c) {
    if (c->flags & TRN_CHUNK_ON_TRIANGULATE) return;
    c->flags |= TRN_CHUNK_ON_TRIANGULATE;
    triangulation.Add(c);
  }

  void Generation(const Vec3& viewer) {
    for (TrnChunk* c : chunks)
      if (c) TrnClassifyChunk(c, 0, viewer);
    for (TrnChunk* c : chunks)
      if (c) TrnChunkPredecimate(c, viewer, &decimation);
    for (uint32_t i = 0; i < decimation.Count(); ++i) {
      TrnChunk* c = decimation[i];
      TrnChunkStitch(c, &decimation, &requests);
      ++stitched;
      TrnChunkEdgeRequests(c, &requests);
      Triangulate(c);
    }
    for (uint32_t i = 0; i < requests.Count(); ++i) {
      const TrnEdgeRequest r = requests[i];
      for (uint32_t j = 0; j < i; ++j)  // one request per chunk side and generation
        EXPECT_FALSE(requests[j].x == r.x && requests[j].y == r.y && requests[j].side == r.side);
      TrnChunk* c = At(r.x, r.y);
      TrnChunk* n = c ? c->neighbours[r.side] : nullptr;
      if (!StitchLive(c) || !StitchLive(n)) continue;
      TrnChunkApplyEdge(c, n, r.side, &requests);
      ++applied;
      Triangulate(n);
    }
    for (TrnChunk* c : triangulation) {
      TrnChunkEmitTriangles(c);
      if (keep) shown[c->chunkY * w + c->chunkX].assign(c->pendingData, c->pendingData + c->pendingTriangles);
      TrnChunkCommit(c, terrain, 0);
    }
    decimation.SetCount(0);
    triangulation.SetCount(0);
    requests.SetCount(0);
  }

  // Triangles of the shown mesh in terrain cells (x, y) per corner.
  std::vector<std::array<std::pair<int, int>, 3>> Mesh() const {
    const TrnTable& t = TrnTableGet();
    std::vector<std::array<std::pair<int, int>, 3>> out;
    for (uint32_t k = 0; k < chunks.size(); ++k) {
      if (!chunks[k]) continue;
      const int ox = int(32 * (k % w)), oy = int(32 * (k / w));
      for (size_t i = 0; i + 2 < shown[k].size(); i += 3) {
        std::array<std::pair<int, int>, 3> tri;
        for (int j = 0; j < 3; ++j) tri[j] = {ox + t.vx[shown[k][i + j]], oy + t.vy[shown[k][i + j]]};
        out.push_back(tri);
      }
    }
    return out;
  }
};

long long Cross(const std::array<std::pair<int, int>, 3>& v) {
  return (long long)(v[1].first - v[0].first) * (v[2].second - v[0].second) -
         (long long)(v[1].second - v[0].second) * (v[2].first - v[0].first);
}

// Every interior edge is shared by exactly two triangles that run it in
// opposite directions, every outer edge belongs to one triangle, every
// triangle turns the table's way and the areas add up to the terrain.
void ExpectCrackFree(const StitchWorld& world, const std::string& what) {
  const TrnTable& t = TrnTableGet();
  const std::array<std::pair<int, int>, 3> root = {
      std::pair<int, int>{t.vx[t.bin[0].apex], t.vy[t.bin[0].apex]}, {t.vx[t.bin[0].left], t.vy[t.bin[0].left]},
      {t.vx[t.bin[0].right], t.vy[t.bin[0].right]}};
  const bool rootPositive = Cross(root) > 0;
  const int maxX = int(32 * world.w), maxY = int(32 * world.h);
  // Directed edges as (from, to) vertex keys, sorted.
  const auto key = [&](const std::pair<int, int>& a, const std::pair<int, int>& b) {
    return uint64_t(uint32_t(a.second * (maxX + 1) + a.first)) << 32 | uint32_t(b.second * (maxX + 1) + b.first);
  };
  std::vector<uint64_t> directed;
  long long area = 0;
  const auto mesh = world.Mesh();
  for (const auto& tri : mesh) {
    const long long c = Cross(tri);
    ASSERT_NE(c, 0) << what;
    ASSERT_EQ(c > 0, rootPositive) << what << " triangle at " << tri[0].first << "," << tri[0].second;
    area += std::llabs(c);
    for (int j = 0; j < 3; ++j) directed.push_back(key(tri[j], tri[(j + 1) % 3]));
  }
  long long live = 0;
  for (const TrnChunk* c : world.chunks) live += c != nullptr;
  EXPECT_EQ(area, 2LL * 32 * 32 * live) << what;
  std::sort(directed.begin(), directed.end());
  ASSERT_TRUE(std::adjacent_find(directed.begin(), directed.end()) == directed.end()) << what << ": overlapping triangles";
  for (uint64_t e : directed) {
    const uint32_t from = uint32_t(e >> 32), to = uint32_t(e);
    const int ax = int(from % uint32_t(maxX + 1)), ay = int(from / uint32_t(maxX + 1));
    const int bx = int(to % uint32_t(maxX + 1)), by = int(to / uint32_t(maxX + 1));
    // Outer: on the terrain's border or next to a chunk that is not there.
    const auto dead = [&](int cx, int cy) {
      return cx < 0 || cy < 0 || cx >= int(world.w) || cy >= int(world.h) || !world.At(uint32_t(cx), uint32_t(cy));
    };
    const bool vertical = ax == bx && ax % 32 == 0, horizontal = ay == by && ay % 32 == 0;
    const int lo = vertical ? std::min(ay, by) / 32 : std::min(ax, bx) / 32;
    const bool outer = (vertical && (dead(ax / 32 - 1, lo) || dead(ax / 32, lo))) ||
                       (horizontal && (dead(lo, ay / 32 - 1) || dead(lo, ay / 32)));
    const bool twin = std::binary_search(directed.begin(), directed.end(), uint64_t(to) << 32 | from);
    ASSERT_EQ(twin, !outer) << what << ": edge (" << ax << "," << ay << ")-(" << bx << "," << by << ")";
  }
}

struct TrnStitchTest : ::testing::Test {
  void SetUp() override {
    XqInstallThrowingAssertHook();
    TrnSetLodScale(nullptr, 1.0f);
  }
  void TearDown() override { TrnSetLodScale(nullptr, 1.0f); }
};

TEST_F(TrnStitchTest, GenerationsOverVariedTerrainsStayCrackFree) {
  struct Case {
    const char* name;
    StitchHeights heights;
  };
  const Case cases[] = {{"noise", NoiseTerrain(7)}, {"terrace", TerraceTerrain(5)}, {"hill", HillTerrain()}};
  std::mt19937 rng(160);
  for (const Case& c : cases) {
    StitchWorld world(4, 3, c.heights);
    uint32_t refined = 0;
    Vec3 viewer{0, 0, 0};
    for (int g = 0; g < 26; ++g) {
      if (g < 6) {
        // Jumps, high and low, over and beside the terrain.
        viewer = {float(int(rng() % 15000)) - 1000.0f, float(int(rng() % 11000)) - 1000.0f, -float(100 + rng() % 4000)};
      } else if (g < 18) {
        // Small steps: only some chunks change, the others keep their stitching.
        viewer.x += float(int(rng() % 801) - 400);
        viewer.y += float(int(rng() % 801) - 400);
        viewer.z = std::min(-100.0f, viewer.z + float(int(rng() % 401) - 200));
      } else {
        // A still viewer while chunks leave the view and come back.
        const uint32_t x = rng() % 4, y = rng() % 3;
        if (world.At(x, y)) world.Release(x, y);
        else world.Create(x, y);
      }
      if (g == 25)
        for (uint32_t k = 0; k < 12; ++k)
          if (!world.At(k % 4, k / 4)) world.Create(k % 4, k / 4);
      world.Generation(viewer);
      ExpectCrackFree(world, std::string(c.name) + " generation " + std::to_string(g));
      for (TrnChunk* ch : world.chunks) {
        if (!ch) continue;
        EXPECT_EQ(ch->requestMask, 0) << c.name;
        EXPECT_EQ(ch->flags & (TRN_CHUNK_ON_DECIMATE | TRN_CHUNK_ON_TRIANGULATE | TRN_CHUNK_FIRST_STITCH), 0u);
        EXPECT_EQ(ch->current, &ch->working);
        refined += ch->working.nodeCount > 1 && !(ch->flags & TRN_CHUNK_NEAREST);
      }
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(refined, 8u) << c.name;  // the boxes are mixed, not all roots
  }
}

TEST_F(TrnStitchTest, FlatChunksKeepTheirRootBoxAndRefineOnlyTowardsTheNearest) {
  StitchWorld world(5, 5, [](uint32_t, uint32_t) { return 0.0f; });
  world.Generation({2.5f * TRN_CHUNK_SIZE, 2.5f * TRN_CHUNK_SIZE, -300});
  ExpectCrackFree(world, "flat");
  const TrnTable& t = TrnTableGet();
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      const TrnChunk* c = world.At(x, y);
      const std::vector<uint16_t>& tris = world.shown[y * 5 + x];
      if (x == 2 && y == 2) {
        EXPECT_EQ(c->working.nodeCount, 1024);
        EXPECT_EQ(tris.size(), 3u * 2 * 1024);
        continue;
      }
      EXPECT_EQ(c->working.nodeCount, 1) << x << "," << y;
      // Vertices per chunk side: left, right, top, bottom.
      std::vector<std::set<uint16_t>> onSide(4);
      for (uint16_t v : tris) {
        if (t.vx[v] == 0) onSide[TRN_SIDE_LEFT].insert(t.vy[v]);
        if (t.vx[v] == 32) onSide[TRN_SIDE_RIGHT].insert(t.vy[v]);
        if (t.vy[v] == 0) onSide[TRN_SIDE_TOP].insert(t.vx[v]);
        if (t.vy[v] == 32) onSide[TRN_SIDE_BOTTOM].insert(t.vx[v]);
      }
      for (uint32_t side = 0; side < 4; ++side) {
        const TrnChunk* n = c->neighbours[side];
        // Towards the nearest chunk every cell; elsewhere only the grading
        // that keeps the refined side's triangles whole: no gap below 2 cells.
        if (n == world.At(2, 2)) {
          EXPECT_EQ(onSide[side].size(), 33u) << x << "," << y << " side " << side;
          continue;
        }
        uint16_t previous = 0;
        for (uint16_t v : onSide[side])
          if (v) EXPECT_GE(v - previous, 2) << x << "," << y << " side " << side, previous = v;
        EXPECT_LE(onSide[side].size(), 6u) << x << "," << y << " side " << side;
      }
      // Chunks that touch the nearest one only at a corner, or not at all, stay two triangles.
      const bool touchesSide = (x == 2 && (y == 1 || y == 3)) || (y == 2 && (x == 1 || x == 3));
      if (!touchesSide && (x == 0 || x == 4) && (y == 0 || y == 4)) EXPECT_EQ(tris.size(), 6u) << x << "," << y;
    }
}

// A fixed viewer over a fixed noise terrain, drawn as a wireframe: the
// picture shows how the blocks refine towards the viewer and how the chunk
// sides are stitched.
TEST_F(TrnStitchTest, WireframeMatchesTheGoldenPicture) {
  // Gentle rolling ground with a few bumps, so that the levels vary.
  StitchWorld world(3, 3, [](uint32_t x, uint32_t y) {
    return 700.0f * StitchNoise(42, x, y, 32) + 90.0f * StitchNoise(43, x, y, 8) + 3.0f * StitchNoise(44, x, y, 2);
  });
  world.Generation({-1800, 1.4f * TRN_CHUNK_SIZE, -800});  // left of the terrain: no chunk is nearest
  ExpectCrackFree(world, "golden");
  constexpr int kScale = 4, kSize = 96 * kScale + 1;
  PngImage image;
  image.width = image.height = kSize;
  image.rgb.assign(size_t(kSize) * kSize * 3, 16);
  const auto plot = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &image.rgb[(size_t(y) * kSize + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
  };
  for (const auto& tri : world.Mesh())
    for (int j = 0; j < 3; ++j) {
      const auto [ax, ay] = tri[j];
      const auto [bx, by] = tri[(j + 1) % 3];
      const int steps = std::max(std::abs(bx - ax), std::abs(by - ay)) * kScale;
      for (int s = 0; s <= steps; ++s) {
        const int px = ax * kScale + (bx - ax) * kScale * s / steps, py = ay * kScale + (by - ay) * kScale * s / steps;
        const bool chunkSide = (ax == bx && ax % 32 == 0) || (ay == by && ay % 32 == 0);
        if (chunkSide) plot(px, py, 255, 190, 40);
        else plot(px, py, 200, 220, 255);
      }
    }
  EXPECT_EQ(PngCompareGolden("tests/Engine/Map/data/TrnStitchWire.png", image, 0), 0u);
}

// Predecimation, stitching, edge application and emission over a moving
// viewer reuse their records, lists and buffers once warm.
TEST_F(TrnStitchTest, SteadyGenerationsAllocateNothingOnceWarm) {
  StitchWorld world(4, 3, NoiseTerrain(99));
  world.keep = false;
  const auto route = [&](int step) {
    const float s = float(step);
    world.Generation({1500.0f + 180.0f * s, 1200.0f + 120.0f * s + 900.0f * std::sin(s * 0.3f), -400.0f - 40.0f * s});
  };
  // Twice, so that the jump back to the start has been made once too.
  for (int pass = 0; pass < 2; ++pass)
    for (int step = 0; step < 50; ++step) route(step);
  world.stitched = world.applied = 0;
  AllocCounter counter;
  for (int step = 0; step < 50; ++step) route(step);
  EXPECT_EQ(counter.Stop().allocs, 0u);
  // Misuse is fatal: a chunk not listed for decimation, a side that is none.
  TrnChunk* c = world.At(1, 1);
  EXPECT_XQ_ASSERT(TrnChunkStitch(c, &world.decimation, &world.requests), "TrnChunkLod");
  EXPECT_XQ_ASSERT(TrnChunkApplyEdge(c, c->neighbours[0], 4, &world.requests), "Unknown edge type.");
  EXPECT_GT(world.stitched, 100u);  // the route does change the boxes
  EXPECT_GT(world.applied, 20u);
}

}  // namespace
