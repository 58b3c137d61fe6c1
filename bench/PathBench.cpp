// Point location on the path maps: the locate tree against a plain scan
// that tests every trapezoid in order until one holds the point, on the
// same forged lattice and the same points.
#include "Engine/Path/PathApi.h"
#include "support/BenchCompare.h"
#include "support/content/ContentPath.h"
#include "support/fixtures/PathBuildSets.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>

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

// ---- Building ---------------------------------------------------------------------------

namespace {

constexpr double kBudgetMicrosPerSegment = 10.0;  // the expansion runs on the game thread

// A seeded grid maze of about 20,000 walls built as one plane, against the
// budget; beside it the least any sweep must do: sorting the ends by y.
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
  BenchCompareFigures("path/build/maze", builtMicros / segments, kBudgetMicrosPerSegment, 1.0, false,
                      "us/segment");
  BenchCompareFigures("path/build/maze-vs-sort", builtMicros / segments, sortMicros / segments, 0, false,
                      "us/segment");
}

}  // namespace

BENCHMARK(BuildMaze)->Name("path/build/maze")->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- Obstacle sweep -----------------------------------------------------------------------

namespace {

constexpr float kSweepMap = 65536;
constexpr int kSweepCircles = 50000;
constexpr int kSweepMoves = 100000;
constexpr float kSweepRadius = 20;

// 50,000 obstacle circles on a 65,536-unit map and 100,000 moves of 50 to
// 400 units; the reference tests every circle with the same closed form.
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
