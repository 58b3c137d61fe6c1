// Point location on the path maps: the locate tree against a plain scan
// that tests every trapezoid in order until one holds the point, on the
// same forged lattice and the same points.
#include "Engine/Path/PathApi.h"
#include "support/BenchCompare.h"
#include "support/content/ContentPath.h"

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
