// Point location on the path maps: the locate tree against a plain scan
// that tests every trapezoid in order until one holds the point, on the
// same forged lattice and the same points. The ground flood of a large
// valley against a plain breadth-first flood of the same triangles, its time
// per million triangles shown with the game thread's budget beside it.
#include "Engine/Path/PathApi.h"
#include "Engine/Path/PathDataApi.h"
#include "Base/rtl/CrcApi.h"
#include "Engine/Map/TrnMapApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "support/BenchCompare.h"
#include "support/content/ContentPath.h"
#include "support/content/ContentTerrain.h"
#include "Engine/Services/MsProgressApi.h"
#include "support/fakes/EvtContextScope.h"
#include "support/fixtures/PathBuildSets.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <queue>

#include <random>
#include <vector>

namespace {

constexpr uint32_t kSide = 100;  // 10,000 trapezoids
constexpr float kCell = 64;
constexpr int kPoints = 100000;

struct Lattice {
  PathMapSet* set = nullptr;
  std::vector<PathPosition> points;
  Lattice() {
    const ContentBytes bytes = ContentPathBytes(ContentPathBlockOf({ContentPathLattice(kSide, kSide, kCell)}));
    const uint32_t guid[4] = {};
    set = PathImport(guid, uint32_t(bytes.size()), bytes.data(), nullptr);
    std::mt19937 rng(120);
    // Inside a cell, off its edges, so that both sides find exactly one trapezoid.
    std::uniform_int_distribution<uint32_t> cell(0, kSide - 1);
    std::uniform_real_distribution<float> within(0.05f, 0.95f);
    for (int i = 0; i < kPoints; ++i) {
      PathPosition p;
      p.x = (float(cell(rng)) + within(rng)) * kCell;
      p.y = (float(cell(rng)) + within(rng)) * kCell;
      points.push_back(p);
    }
  }
};

const Lattice& TheLattice() {
  static const Lattice lattice;
  return lattice;
}

void TreeSide(benchmark::State& state) {
  const Lattice& l = TheLattice();
  uintptr_t sum = 0;
  for (auto _ : state) {
    for (const PathPosition& p : l.points) sum += reinterpret_cast<uintptr_t>(FindTrapezoid(l.set, p));
  }
  benchmark::DoNotOptimize(sum);
}

void ScanSide(benchmark::State& state) {
  const Lattice& l = TheLattice();
  const PathPlane& plane = l.set->data->planes[0];
  uintptr_t sum = 0;
  for (auto _ : state) {
    for (const PathPosition& p : l.points) {
      const PathTrapezoid* found = nullptr;
      for (uint32_t i = 0; i < plane.trapezoidCount && !found; ++i) {
        if (PathTrapezoidContains(p.x, p.y, &plane.trapezoids[i])) found = &plane.trapezoids[i];
      }
      sum += reinterpret_cast<uintptr_t>(found);
    }
  }
  benchmark::DoNotOptimize(sum);
}

}  // namespace

XQ_BENCH_PAIR("path/locate/lattice", 20.0, TreeSide, ScanSide);

// ---- Ground flood --------------------------------------------------------------------

namespace {

constexpr uint32_t kFloodSide = 1024;  // cells
constexpr double kFloodBudgetMsPerMillion = 100.0;
// The expanded path block of the test valley (PathDataTest), the same in every build.
constexpr uint32_t kFloodValleyCrc = 0xFA5E6557u;

// A bowl 700 cells across inside ridges too steep to walk, and 20 seeds in it.
struct FloodValley {
  std::vector<float> heights;
  std::vector<PathSeedPoint> seeds;
  Vec2 corner{0, kFloodSide * 96.0f};
  FloodValley() : heights(size_t(kFloodSide) * kFloodSide) {
    const float mid = kFloodSide / 2.0f;
    for (uint32_t y = 0; y < kFloodSide; ++y) {
      for (uint32_t x = 0; x < kFloodSide; ++x) {
        const float r = std::hypot(float(x) - mid, float(y) - mid);
        // Gentle waves on the floor, so that the slopes vary.
        const float floor = 20.0f * std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.2f);
        heights[size_t(y) * kFloodSide + x] = r < 350 ? floor : floor - 150.0f * (r - 350);
      }
    }
    std::mt19937 rng(181);
    std::uniform_real_distribution<float> angle(0, 6.2831853f), radius(0, 300);
    for (int i = 0; i < 20; ++i) {
      const float a = angle(rng), d = radius(rng);
      seeds.push_back({(mid + d * std::cos(a)) * 96.0f, corner.y - (mid + d * std::sin(a)) * 96.0f});
    }
  }
};

const FloodValley& TheValley() {
  static const FloodValley valley;
  return valley;
}

// The test valley's expanded block, built as the test builds it: a wrong
// checksum means the optimised build floods differently and the timing is moot.
uint32_t FloodTestValleyCrc() {
  const float bounds[4] = {-3072, -3072, 3072, 3072};
  TrnTerrain* terrain = TrnCreate(bounds, 0);
  const std::vector<float> valley = ContentTrnShapeHeights(ContentTrnShape::Valley, 64, 64);
  for (uint32_t y = 0; y <= terrain->height; ++y)
    for (uint32_t x = 0; x <= terrain->width; ++x)
      *reinterpret_cast<float*>(TrnTiledAt(&terrain->map.heights, x, y)) =
          valley[std::min(y, 63u) * 64 + std::min(x, 63u)];
  TrnMapUpdateAllRanges(&terrain->map);
  MapBloatContext context{};
  context.params.bounds = {bounds[0], bounds[1], bounds[2], bounds[3]};
  context.params.flags = 0x02000000;
  context.terrain = terrain;
  ContentPathPacked packed;
  packed.seeds = {{0, 0}, {300, -200}};
  uint32_t crc = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const ContentBytes bytes = ContentPathPackedBytes(packed);
    Array<uint8_t> out;
    MsProgress progress;
    if (!PathBloat(&context, uint32_t(bytes.size()), bytes.data(), &progress, &out)) break;
    packed.checksum = ContentPathBuiltChecksum(out.Data(), out.Count());
    crc = Crc32(0, out.Data(), out.Count());
  }
  TrnDestroy(terrain);
  return crc;
}

double FloodMillions() { return 2.0 * (kFloodSide + 2) * (kFloodSide + 2) / 1e6; }

// One flood of the large valley; the number of walls it made.
uint32_t FloodOnce() {
  const FloodValley& v = TheValley();
  Array<PathBuildSegment> out;
  PathFloodGround(2, kFloodSide, kFloodSide, v.heights.data(), v.corner, false, uint32_t(v.seeds.size()),
                  v.seeds.data(), 0, nullptr, &out);
  return out.Count();
}

// False, with the benchmark skipped, when the test valley expands to other bytes.
bool FloodChecked(benchmark::State& state) {
  EvtContextScope context;
  if (FloodTestValleyCrc() == kFloodValleyCrc) return true;
  state.SkipWithError("the test valley expands to other bytes");
  return false;
}

void FloodOurs(benchmark::State& state) {
  if (!FloodChecked(state)) return;
  uint32_t walls = 0;
  for (auto _ : state) walls += FloodOnce();
  benchmark::DoNotOptimize(walls);
}

// A plain breadth-first flood with std::deque over the walkable bits of the
// same triangles and the same neighbours: no slopes, tracing or simplification.
void FloodPlain(benchmark::State& state) {
  const FloodValley& v = TheValley();
  PathFloodGrid grid;
  PathFloodPrepare(2, kFloodSide, kFloodSide, v.heights.data(), v.corner, false, uint32_t(v.seeds.size()),
                   v.seeds.data(), 0, nullptr, &grid);
  std::vector<uint8_t> walkable(grid.triangles.size());
  for (size_t i = 0; i < walkable.size(); ++i) walkable[i] = (grid.triangles[i].flags & PATH_FLOOD_CLASS) == 0;
  std::vector<uint32_t> starts;
  for (const PathSeedPoint& s : v.seeds) {
    const uint32_t c = uint32_t((s.x - grid.minX) / 96), r = uint32_t((grid.maxY - s.y) / 96);
    starts.push_back((r * grid.columns + c) * 2);
  }
  const int64_t across = int64_t(grid.columns) * 2 - 1;
  size_t reached = 0;
  for (auto _ : state) {
    std::vector<uint8_t> seen(walkable.size(), 0);
    std::deque<uint32_t> queue;
    for (uint32_t s : starts) {
      if (seen[s]) continue;
      seen[s] = 1;
      queue.push_back(s);
      while (!queue.empty()) {
        const uint32_t i = queue.front();
        queue.pop_front();
        ++reached;
        const uint32_t n[3] = {i - 1, i + 1, uint32_t((i & 1) ? int64_t(i) + across : int64_t(i) - across)};
        for (uint32_t j : n) {
          if (walkable[j] && !seen[j]) {
            seen[j] = 1;
            queue.push_back(j);
          }
        }
      }
    }
  }
  benchmark::DoNotOptimize(reached);
}

// Milliseconds per million triangles, the budget of the game thread beside it.
void FloodValleyFigures(benchmark::State& state) {
  if (!FloodChecked(state)) return;
  double seconds = 0;
  uint32_t runs = 0, walls = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    walls += FloodOnce();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  benchmark::DoNotOptimize(walls);
  const double ms = seconds * 1e3 / runs / FloodMillions();
  state.counters["ms_per_million_triangles"] = ms;
  BenchShowFigure("path/flood/valley", ms, "ms/Mtri");
  BenchSetBudget("path/flood/valley", kFloodBudgetMsPerMillion, "ms/Mtri");
}

}  // namespace

BENCHMARK(FloodValleyFigures)->Name("path/flood/valley")->Unit(benchmark::kMillisecond)->Iterations(5);
// The plain flood is a floor (it only visits the triangles): ours, which
// also weighs slopes and traces and simplifies the walls, may take up to
// twelve and a half times as long (the 0.08). About half of ours is
// the C library's acos, once a triangle in doubles, which keeps the slopes
// the same on every build.
XQ_BENCH_PAIR("path/flood/valley-plain", 0.08, FloodOurs, FloodPlain, 3);

// ---- Building ---------------------------------------------------------------------------

namespace {

constexpr double kBudgetMicrosPerSegment = 10.0;  // the expansion runs on the game thread

// A seeded grid maze of about 20,000 walls built as one plane, shown with
// its budget beside it, and against the least any sweep must do: sorting the
// ends by y.
void BuildMaze(benchmark::State& state) {
  // The optimised build must write the same bytes as the sanitizer build.
  const std::vector<uint8_t> fixed = PathBuildFixedPlanes();
  if (Crc32(0, fixed.data(), fixed.size()) != PATH_BUILD_FIXED_CRC) {
    fprintf(stderr, "path/build: built bytes differ from the checked-in CRC-32\n");
    abort();
  }
  const PathBuildInput maze = PathBuildMaze(123, 64, 20000);
  const double segments = double(maze.segments.size());
  double builtMicros = 1e30, sortMicros = 1e30;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const PathBuiltPlane built = PathBuildOne(maze);
    auto t1 = std::chrono::steady_clock::now();
    if (!built.ok) {
      fprintf(stderr, "path/build: the maze failed to build\n");
      abort();
    }
    std::vector<double> ys;
    ys.reserve(maze.segments.size() * 2);
    for (const PathBuildSegment& s : maze.segments) ys.push_back(s.uy), ys.push_back(s.ly);
    auto t2 = std::chrono::steady_clock::now();
    std::sort(ys.begin(), ys.end());
    auto t3 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ys.data());
    builtMicros = std::min(builtMicros, std::chrono::duration<double, std::micro>(t1 - t0).count());
    sortMicros = std::min(sortMicros, std::chrono::duration<double, std::micro>(t3 - t2).count());
  }
  BenchShowFigure("path/build/maze", builtMicros / segments, "us/segment");
  BenchSetBudget("path/build/maze", kBudgetMicrosPerSegment, "us/segment");
  BenchCompareFigures("path/build/maze-vs-sort", builtMicros / segments, sortMicros / segments, 0, false,
                      "us/segment");
}

}  // namespace

BENCHMARK(BuildMaze)->Name("path/build/maze")->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- Obstacle sweep -----------------------------------------------------------------------

namespace {

constexpr float kSweepMap = 65536;
constexpr int kSweepCircles = 50000;
// Both sides time the same moves; 5,000 keep the reference's pass of every
// circle to seconds (100,000 took half a minute, and the test run's single
// pass of every benchmark under the sanitizers most of a minute).
constexpr int kSweepMoves = 5000;
constexpr float kSweepRadius = 20;

// 50,000 obstacle circles on a 65,536-unit map and moves of 50 to 400 units;
// the reference tests every circle with the same closed form.
struct SweepField {
  float rect[4] = {0, 0, kSweepMap, kSweepMap};
  std::vector<PathObstaclePlacement> circles;
  PathObstacleGrid grid;
  struct Move {
    Vec2 p, d;
    float query[4];
  };
  std::vector<Move> moves;
  SweepField() {
    std::mt19937 rng(124);
    std::uniform_real_distribution<float> pos(0, kSweepMap), rad(5, 60), len(50, 400), angle(0, 6.2831853f);
    for (int i = 0; i < kSweepCircles; ++i) circles.push_back({pos(rng), pos(rng), rad(rng)});
    PathObstacleBuild(rect, uint32_t(circles.size()), circles.data(), &grid);
    for (int i = 0; i < kSweepMoves; ++i) {
      Move m;
      m.p = {pos(rng), pos(rng)};
      const float l = len(rng), a = angle(rng);
      m.d = {l * std::cos(a), l * std::sin(a)};
      m.query[0] = std::min(m.p.x, m.p.x + m.d.x) - 200;
      m.query[1] = std::min(m.p.y, m.p.y + m.d.y) - 200;
      m.query[2] = std::max(m.p.x, m.p.x + m.d.x) + 200;
      m.query[3] = std::max(m.p.y, m.p.y + m.d.y) + 200;
      moves.push_back(m);
    }
  }
};

const SweepField& TheSweepField() {
  static const SweepField field;
  return field;
}

void SweepGrid(benchmark::State& state) {
  const SweepField& f = TheSweepField();
  double sum = 0;
  for (auto _ : state) {
    for (const SweepField::Move& m : f.moves) {
      Vec2 c;
      float q;
      const float s = PathObstacleSweep(&f.grid, f.rect, m.p, m.d, kSweepRadius, m.query, &c, &q);
      if (s <= 1) sum += s;
    }
  }
  benchmark::DoNotOptimize(sum);
}

void SweepEvery(benchmark::State& state) {
  const SweepField& f = TheSweepField();
  double sum = 0;
  for (auto _ : state) {
    for (const SweepField::Move& m : f.moves) {
      const double a = double(m.d.x) * m.d.x + double(m.d.y) * m.d.y;
      double best = INFINITY;
      for (const PathObstaclePlacement& c : f.circles) {
        const double ox = double(m.p.x) - c.x, oy = double(m.p.y) - c.y, u = double(kSweepRadius) + c.radius;
        const double t = ox * m.d.x + oy * m.d.y;
        if (t >= 0) continue;
        const double oo = ox * ox + oy * oy;
        if (oo < u * u) {
          best = 0;
          break;
        }
        const double disc = t * t - a * (oo - u * u);
        if (disc > 0) best = std::min(best, (-t - std::sqrt(disc)) / a);
      }
      if (best <= 1) sum += best;
    }
  }
  benchmark::DoNotOptimize(sum);
}

}  // namespace

XQ_BENCH_PAIR("path/sweep/circles", 20.0, SweepGrid, SweepEvery);

// ---- Route search ---------------------------------------------------------------------------

namespace {

constexpr int kRoutePairs = 2000;
constexpr uint32_t kRouteCapacity = 64;
constexpr float kRouteNoLimit = 1e9f;
constexpr uint32_t kMazeCells = 63;  // about 10,000 trapezoids

// A room with `count` square pillars of side 24 on a jittered grid.
void AddPillars(PathBuildInput* in, double x0, double y0, double x1, double y1, uint32_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  const uint32_t columns = uint32_t(std::ceil(std::sqrt(count * (x1 - x0) / (y1 - y0))));
  const uint32_t rows = (count + columns - 1) / columns;
  const double cw = (x1 - x0) / columns, ch = (y1 - y0) / rows;
  std::uniform_real_distribution<double> jitter(0.2, 0.8);
  for (uint32_t i = 0; i < count; ++i) {
    const double cx = x0 + (i % columns + jitter(rng)) * cw, cy = y0 + (i / columns + jitter(rng)) * ch;
    in->Loop({{cx - 12, cy - 12}, {cx + 12, cy - 12}, {cx + 12, cy + 12}, {cx - 12, cy + 12}});
  }
}

struct RouteWorld {
  PathSetPtr set;
  std::vector<PathTrapezoid*> byId;
  std::vector<std::pair<PathPosition, PathPosition>> pairs;
};

PathSetPtr BuildPlanes(const std::vector<PathBuildInput>& planes) {
  std::vector<std::vector<uint8_t>> bytes;
  PathLinkRegistry* registry = PathLinkRegistryCreate();
  for (size_t i = 0; i < planes.size(); ++i) {
    const PathBuiltPlane b = PathBuildOne(planes[i], uint32_t(i), registry);
    if (!b.ok) {
      fprintf(stderr, "path/route: plane %zu of a world failed to build\n", i);
      abort();
    }
    bytes.push_back(b.bytes);
  }
  PathLinkRegistryDestroy(registry);
  return PathBuiltImport(bytes);
}

// Seeded pairs of positions on plane 0 inside the box.
void PickPairs(RouteWorld* w, float x0, float y0, float x1, float y1, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> ux(x0, x1), uy(y0, y1);
  auto pick = [&]() {
    for (;;) {
      PathPosition p;
      p.x = ux(rng);
      p.y = uy(rng);
      if (FindTrapezoid(w->set.get(), p)) return p;
    }
  };
  // A tenth in the smoke run: the plain search over the maze alone took most of
  // its process's two minutes under the sanitizers.
  const size_t count = BenchIsSmoke() ? kRoutePairs / 10 : kRoutePairs;
  while (w->pairs.size() < count) w->pairs.push_back({pick(), pick()});
  for (const PathPlane& plane : w->set->data->planes)
    for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
      PathTrapezoid* t = &plane.trapezoids[i];
      if (w->byId.size() <= t->id) w->byId.resize(t->id + 1, nullptr);
      w->byId[t->id] = t;
    }
}

RouteWorld* FieldWorld() {
  static RouteWorld* w = [] {
    auto* world = new RouteWorld;
    PathBuildInput in;
    in.Loop({{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}});
    AddPillars(&in, 0, 0, 3000, 3000, 500, 31);
    in.Seed(1, 1);
    world->set = BuildPlanes({in});
    PickPairs(world, 0, 0, 3000, 3000, 32);
    return world;
  }();
  return w;
}

RouteWorld* MazeWorld() {
  static RouteWorld* w = [] {
    auto* world = new RouteWorld;
    world->set = BuildPlanes({PathBuildMaze(kMazeCells, 64, 33)});
    PickPairs(world, 0, 0, kMazeCells * 64, kMazeCells * 64, 34);
    return world;
  }();
  return w;
}

// Two rooms on the ground with pillars, joined only by a prop plane's bridge
// whose two ends are links.
RouteWorld* BridgeWorld() {
  static RouteWorld* w = [] {
    auto* world = new RouteWorld;
    PathBuildInput ground;
    ground.Wall(0, 0, 1000, 0);
    ground.Wall(1000, 0, 1000, 400);
    ground.Wall(1000, 400, 1000, 600, 0);
    ground.Wall(1000, 600, 1000, 1000);
    ground.Wall(1000, 1000, 0, 1000);
    ground.Wall(0, 1000, 0, 0);
    ground.Wall(1400, 0, 2400, 0);
    ground.Wall(2400, 0, 2400, 1000);
    ground.Wall(2400, 1000, 1400, 1000);
    ground.Wall(1400, 1000, 1400, 600);
    ground.Wall(1400, 600, 1400, 400, 1);
    ground.Wall(1400, 400, 1400, 0);
    AddPillars(&ground, 0, 0, 1000, 1000, 60, 35);
    AddPillars(&ground, 1400, 0, 2400, 1000, 60, 36);
    ground.links.push_back({0, 1, 1, 3, {0, 0}});
    ground.links.push_back({0, 1, 2, 3, {0, 0}});
    ground.Seed(1, 1);
    ground.Seed(2399, 6);
    PathBuildInput bridge;
    bridge.Wall(1000, 400, 1400, 400);
    bridge.Wall(1400, 400, 1400, 600, 1);
    bridge.Wall(1400, 600, 1000, 600);
    bridge.Wall(1000, 600, 1000, 400, 0);
    bridge.links.push_back({1, 0, 1, 3, {0, 0}});
    bridge.links.push_back({1, 0, 2, 3, {0, 0}});
    bridge.Seed(1200, 500);
    world->set = BuildPlanes({ground, bridge});
    PickPairs(world, 0, 0, 2400, 1000, 37);
    return world;
  }();
  return w;
}

float RouteLength(const PathPosition& from, const PathPosition* points, uint32_t count) {
  float length = 0, x = from.x, y = from.y;
  for (uint32_t i = 0; i < count; ++i) {
    length += std::hypot(points[i].x - x, points[i].y - y);
    x = points[i].x;
    y = points[i].y;
  }
  return length;
}

// The plain A* of the comparison: trapezoids joined by their edges and open
// links, costs between the means of their corners, no portals, no funnel.
struct PlainAStar {
  const RouteWorld& w;
  std::vector<PathTrapezoid*> chain;

  static void Centre(const PathTrapezoid* t, float* x, float* y) {
    *x = (t->highLeftX + t->highRightX + t->lowLeftX + t->lowRightX) / 4;
    *y = (t->highY + t->lowY) / 2;
  }
  static float Between(const PathTrapezoid* a, const PathTrapezoid* b) {
    float ax, ay, bx, by;
    Centre(a, &ax, &ay);
    Centre(b, &bx, &by);
    return std::hypot(bx - ax, by - ay);
  }
  template <typename Visit>
  void Neighbours(const PathTrapezoid* t, uint32_t plane, Visit visit) const {
    for (PathTrapezoid* n : {t->high[0], t->high[1], t->low[0], t->low[1]})
      if (n) visit(n, plane);
    const PathPlane& p = w.set->data->planes[plane];
    for (uint16_t k : {t->leftLink, t->rightLink}) {
      if (k == PATH_NO_LINK || k >= p.linkCount) continue;
      const PathLink& link = p.links[k];
      if ((link.flags & PATH_LINK_CLOSED) || !link.twin) continue;
      for (uint32_t i = 0; i < link.twin->count; ++i) visit(link.twin->first[i], link.twin->ownPlane);
    }
  }
  // The chain of trapezoids from a to b, empty when there is none.
  void Run(PathTrapezoid* a, uint32_t planeA, PathTrapezoid* b) {
    const size_t n = w.byId.size();
    std::vector<float> cost(n, std::numeric_limits<float>::infinity());
    std::vector<uint32_t> from(n, UINT32_MAX), planeOf(n, 0);
    using Item = std::pair<float, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    cost[a->id] = 0;
    planeOf[a->id] = planeA;
    open.push({Between(a, b), a->id});
    chain.clear();
    while (!open.empty()) {
      const Item top = open.top();
      open.pop();
      PathTrapezoid* t = w.byId[top.second];
      if (top.first > cost[t->id] + Between(t, b)) continue;  // a stale entry
      if (t == b) break;
      Neighbours(t, planeOf[t->id], [&](PathTrapezoid* m, uint32_t plane) {
        const float g = cost[t->id] + Between(t, m);
        if (g < cost[m->id]) {
          cost[m->id] = g;
          from[m->id] = t->id;
          planeOf[m->id] = plane;
          open.push({g + Between(m, b), m->id});
        }
      });
    }
    if (std::isinf(cost[b->id])) return;
    for (uint32_t id = b->id; id != UINT32_MAX; id = from[id]) chain.push_back(w.byId[id]);
    std::reverse(chain.begin(), chain.end());
  }
  float Length(const PathPosition& s, const PathPosition& g) const {
    float length = 0, x = s.x, y = s.y;
    for (size_t i = 1; i + 1 < chain.size(); ++i) {
      float cx, cy;
      Centre(chain[i], &cx, &cy);
      length += std::hypot(cx - x, cy - y);
      x = cx;
      y = cy;
    }
    return length + std::hypot(g.x - x, g.y - y);
  }
};

void RouteOurs(benchmark::State& state, RouteWorld* (*world)(), const char* name) {
  EvtContextScope context;  // the search's lines ask whether a recording plays
  RouteWorld* w = world();
  PathPosition points[kRouteCapacity];
  uint32_t count = 0;
  double sum = 0;
  for (auto _ : state) {
    for (const auto& p : w->pairs) {
      PathFindRouteLimited(w->set.get(), p.first, p.second, kRouteNoLimit, kRouteCapacity, &count, points);
      sum += count;
    }
  }
  benchmark::DoNotOptimize(sum);
  // Lengths: our routes against the plain search's polylines through centres.
  double ours = 0, plain = 0;
  PlainAStar a{*w, {}};
  uint32_t compared = 0;
  for (const auto& p : w->pairs) {
    PathFindRouteLimited(w->set.get(), p.first, p.second, kRouteNoLimit, kRouteCapacity, &count, points);
    a.Run(FindTrapezoid(w->set.get(), p.first), 0, FindTrapezoid(w->set.get(), p.second));
    // Only routes both searches finished (the pulling bound may cut ours).
    if (!count || a.chain.empty() || points[count - 1].x != p.second.x || points[count - 1].y != p.second.y) continue;
    ours += RouteLength(p.first, points, count);
    plain += a.Length(p.first, p.second);
    ++compared;
  }
  fprintf(stderr, "path/route/%s: %u of %zu pairs compared, %u trapezoids\n", name, compared, w->pairs.size(),
          w->set->data->trapezoidCount);
  if (compared)
    BenchCompareFigures(std::string("path/route-length/") + name, ours / compared, plain / compared, 1.0, false,
                        "units");
}

void RoutePlain(benchmark::State& state, RouteWorld* (*world)()) {
  RouteWorld* w = world();
  std::vector<std::pair<PathTrapezoid*, PathTrapezoid*>> ends;
  for (const auto& p : w->pairs) ends.push_back({FindTrapezoid(w->set.get(), p.first), FindTrapezoid(w->set.get(), p.second)});
  PlainAStar a{*w, {}};
  size_t sum = 0;
  for (auto _ : state) {
    for (const auto& e : ends) {
      a.Run(e.first, 0, e.second);
      sum += a.chain.size();
    }
  }
  benchmark::DoNotOptimize(sum);
}

}  // namespace

XQ_BENCH_PAIR("path/route/field", 0.7, [](benchmark::State& s) { RouteOurs(s, FieldWorld, "field"); },
              [](benchmark::State& s) { RoutePlain(s, FieldWorld); });
XQ_BENCH_PAIR("path/route/maze", 0.7, [](benchmark::State& s) { RouteOurs(s, MazeWorld, "maze"); },
              [](benchmark::State& s) { RoutePlain(s, MazeWorld); });
XQ_BENCH_PAIR("path/route/bridge", 0.7, [](benchmark::State& s) { RouteOurs(s, BridgeWorld, "bridge"); },
              [](benchmark::State& s) { RoutePlain(s, BridgeWorld); });
