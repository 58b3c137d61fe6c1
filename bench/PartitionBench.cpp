// The spatial partition against a plain scan of every item, and the grid walk
// against a plain floating-point grid traversal, on the same data.
#include "Engine/Services/PartitionApi.h"
#include "support/BenchCompare.h"

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

// ---- partition/query ------------------------------------------------------------------

constexpr int kItems = 20000;
// World holds 16 times this many query corners, so the queried places repeat every 16 frames.
constexpr int kQueries = 64;
constexpr float kMap = 100000;
constexpr float kQuerySize = 3000;

struct Item {
  float rect[4];
  PartitionLink link;
};

// Every item drifts a little each frame; queries land at fixed random places.
struct World {
  // Parallel arrays: index i in all five belongs to item i.
  std::vector<float> x, y, half, vx, vy;
  std::vector<std::array<float, 2>> queries;
  World() {
    std::mt19937 rng(164);
    // The ranges keep each rectangle on the map: at the extremes an edge lies at 1000 - 12 * 32 -
    // 400 = 216.
    std::uniform_real_distribution<float> pos(1000, kMap - 1000), size(25, 400), speed(-12, 12);
    for (int i = 0; i < kItems; ++i) {
      x.push_back(pos(rng));
      y.push_back(pos(rng));
      half.push_back(size(rng));
      vx.push_back(speed(rng));
      vy.push_back(speed(rng));
    }
    // Stopping one query size short of the far edge keeps the whole query square on the map.
    std::uniform_real_distribution<float> q(0, kMap - kQuerySize);
    for (int i = 0; i < kQueries * 16; ++i) queries.push_back({q(rng), q(rng)});
  }
  // The item's rectangle at a frame: back and forth over 64 frames.
  void RectAt(int i, uint32_t frame, float out[4]) const {
    // Runs from -32 at frame 0 to 31 at frame 63, then jumps back to -32 at frame 64.
    const float t = float(int(frame % 64) - 32);
    const float cx = x[i] + vx[i] * t, cy = y[i] + vy[i] * t;
    out[0] = cx - half[i];
    out[1] = cy - half[i];
    out[2] = cx + half[i];
    out[3] = cy + half[i];
  }
};

// Built on the first call, ahead of the timed loop, and shared, so both sides measure the same
// items and queries.
const World& TheWorld() {
  static const World world;
  return world;
}

// Strict comparisons: rectangles that only share an edge do not overlap.
bool Overlaps(const float a[4], const float b[4]) {
  return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

void PartitionSide(benchmark::State& state) {
  const World& world = TheWorld();
  Partition p;
  // The partition is handed items as bare pointers; this offset tells it where in an Item its link
  // lies.
  p.linkOffset = static_cast<uint32_t>(offsetof(Item, link));
  const float bounds[4] = {0, 0, kMap, kMap};
  PartitionInit(&p, bounds, 16);
  // Sized once and never grown, since the partition is given the addresses of these elements.
  std::vector<Item> items(kItems);
  Array<void*> found(1024);
  uint32_t frame = 0;
  size_t hits = 0;
  for (auto _ : state) {
    // Updating is timed together with the queries, so the partition pays for its upkeep: 20,000
    // updates for 64 queries.
    for (int i = 0; i < kItems; ++i) {
      world.RectAt(i, frame, items[i].rect);
      PartitionUpdateRect(&p, &items[i], items[i].rect);
    }
    for (int q = 0; q < kQueries; ++q) {
      // Frame 1 starts at corner 64 and frame 16 is back at corner 0. The scan uses the same
      // formula, so the two sides must change together.
      const auto& at = world.queries[(frame * kQueries + q) % world.queries.size()];
      const float rect[4] = {at[0], at[1], at[0] + kQuerySize, at[1] + kQuerySize};
      PartitionQueryRect(&p, PartitionCellRange(&p, rect));
      found.SetCount(0);
      PartitionCollect(&p, &found);
      // The owner tests each candidate's real extent, as the scan does.
      for (void* v : found) hits += Overlaps(static_cast<Item*>(v)->rect, rect);
    }
    ++frame;
  }
  benchmark::DoNotOptimize(hits);
  // The items are destroyed before the partition, being declared after it, so they are taken out
  // while both still exist.
  for (Item& item : items) PartitionRemove(&p, &item);
}

void ScanSide(benchmark::State& state) {
  const World& world = TheWorld();
  std::vector<std::array<float, 4>> rects(kItems);
  std::vector<int> found;
  found.reserve(1024);
  uint32_t frame = 0;
  size_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) world.RectAt(i, frame, rects[i].data());
    for (int q = 0; q < kQueries; ++q) {
      const auto& at = world.queries[(frame * kQueries + q) % world.queries.size()];
      const float rect[4] = {at[0], at[1], at[0] + kQuerySize, at[1] + kQuerySize};
      found.clear();
      for (int i = 0; i < kItems; ++i) {
        // Matches are gathered in a list instead of just counted, so that the scan also produces a
        // result set.
        if (Overlaps(rects[i].data(), rect)) found.push_back(i);
      }
      hits += found.size();
    }
    ++frame;
  }
  benchmark::DoNotOptimize(hits);
}

// The factor is the scan's time over the partition's: 4.0 asks the partition to take at most a
// quarter as long.
XQ_BENCH_PAIR("partition/query", 4.0, PartitionSide, ScanSide);

// ---- partition/gridwalk ---------------------------------------------------------------

constexpr int kSegments = 100000;
// With 100,000 segments, 100 iterations make one full pass.
constexpr int kSlice = 1000;  // segments walked per iteration, in turn
constexpr uint32_t kGrid = 256;
constexpr float kCell = 96;

struct Segment {
  Vec2 from, to;
};

const std::vector<Segment>& Segments() {
  static const std::vector<Segment> segments = [] {
    std::vector<Segment> s;
    std::mt19937 rng(165);
    const float side = kGrid * kCell;
    std::uniform_real_distribution<float> pos(1, side - 1), length(200, 20000), angle(0, 6.2831853f);
    while (s.size() < size_t(kSegments)) {
      const Vec2 a = {pos(rng), pos(rng)};
      const float l = length(rng), t = angle(rng);
      const Vec2 b = {a.x + l * std::cos(t), a.y + l * std::sin(t)};
      // A segment ending on or beyond the border is dropped and both ends are drawn anew, so
      // neither walk needs clipping. This favours shorter segments.
      if (b.x <= 0 || b.y <= 0 || b.x >= side || b.y >= side) continue;
      s.push_back({a, b});
    }
    return s;
  }();
  return segments;
}

void WalkSide(benchmark::State& state) {
  const std::vector<Segment>& segments = Segments();
  GridWalk w;
  const float bounds[4] = {0, 0, kGrid * kCell, kGrid * kCell};
  GridWalkInit(&w, bounds, kGrid, kGrid);
  size_t at = 0, sum = 0;
  for (auto _ : state) {
    // The position carries over between iterations, and advancing it in the loop header means a
    // segment that fails to start is still passed over.
    for (int i = 0; i < kSlice; ++i, at = (at + 1) % segments.size()) {
      if (!GridWalkStart(&w, segments[at].from, segments[at].to)) continue;
      // Adds the starting cell before the first step, as the float traversal does.
      do sum += w.column + w.row;
      while (GridWalkStep(&w));
    }
  }
  benchmark::DoNotOptimize(sum);
}

// Amanatides and Woo's traversal in floats: rows counted down from the top
// as the walk counts them.
void DdaSide(benchmark::State& state) {
  const std::vector<Segment>& segments = Segments();
  const float top = kGrid * kCell;
  size_t at = 0, sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSlice; ++i, at = (at + 1) % segments.size()) {
      const Segment& s = segments[at];
      // Cell units, with y flipped: 48 units below the top edge gives 0.5, which is row 0.
      const float x0 = s.from.x / kCell, y0 = (top - s.from.y) / kCell;
      const float x1 = s.to.x / kCell, y1 = (top - s.to.y) / kCell;
      int cx = int(x0), cy = int(y0);
      const int ex = int(x1), ey = int(y1);
      const float dx = x1 - x0, dy = y1 - y0;
      const int stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? 1 : -1;
      // The share of the segment needed to cross one column: 0.25 when it spans 4 columns.
      const float deltaX = dx != 0 ? std::fabs(1 / dx) : INFINITY;
      const float deltaY = dy != 0 ? std::fabs(1 / dy) : INFINITY;
      // The share at which the first column border is met. From 2.25 with dx = 4 it is (3 - 2.25)
      // * 0.25 = 0.1875; with dx = -4 it is 0.25 * 0.25 = 0.0625.
      float maxX = dx > 0 ? (float(cx + 1) - x0) * deltaX : (x0 - float(cx)) * deltaX;
      float maxY = dy > 0 ? (float(cy + 1) - y0) * deltaY : (y0 - float(cy)) * deltaY;
      sum += uint32_t(cx) + uint32_t(cy);
      while (cx != ex || cy != ey) {
        // The nearer border is crossed first; on a tie the row changes before the column.
        if (maxX < maxY) {
          // Past 1 the segment has ended. Rounding can make the walk miss the end cell, and the
          // loop condition alone would then not stop it.
          if (maxX > 1) break;
          maxX += deltaX;
          cx += stepX;
        } else {
          if (maxY > 1) break;
          maxY += deltaY;
          cy += stepY;
        }
        sum += uint32_t(cx) + uint32_t(cy);
      }
    }
  }
  benchmark::DoNotOptimize(sum);
}

// The two sides are close: they run in turn three times, each taken at its
// best, so that a burst of other work on the machine does not decide the row.
XQ_BENCH_PAIR("partition/gridwalk", 0.8, WalkSide, DdaSide, 3);

}  // namespace
