// Point location on the path maps: the locate tree against a plain scan
// that tests every trapezoid in order until one holds the point, on the
// same forged lattice and the same points.
#include "Engine/Path/PathApi.h"
#include "support/BenchCompare.h"
#include "support/content/ContentPath.h"
#include "support/fixtures/PathBuildSets.h"

#include <algorithm>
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
