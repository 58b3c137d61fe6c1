#include "Engine/Services/PartitionApi.h"

#include "Engine/Services/BitArray2dApi.h"

#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

struct Item {
  int id = 0;
  PartitionLink link;
};

struct Fixture {
  Partition p;
  explicit Fixture(float x1, float y1, uint32_t n, float x0 = 0, float y0 = 0) {
    p.linkOffset = static_cast<uint32_t>(offsetof(Item, link));
    float bounds[4] = {x0, y0, x1, y1};
    PartitionInit(&p, bounds, n);
  }
  // Items are declared after the fixture and go first.
  void Move(Item* item, float x0, float y0, float x1, float y1) {
    float r[4] = {x0, y0, x1, y1};
    PartitionUpdateRect(&p, item, r);
  }
  std::vector<Item*> Query(float x0, float y0, float x1, float y1) {
    float r[4] = {x0, y0, x1, y1};
    PartitionQueryRect(&p, PartitionCellRange(&p, r));
    Array<void*> out;
    PartitionCollect(&p, &out);
    std::vector<Item*> items;
    for (void* v : out) items.push_back(static_cast<Item*>(v));
    return items;
  }
};

using CellSet = std::set<std::pair<int, int>>;  // (column, row)

CellSet TagsOf(Item* item) {
  CellSet cells;
  for (IPartition::Tag* tag : item->link.tags) {
    EXPECT_EQ(tag->item, item);
    EXPECT_TRUE(cells.insert({tag->column, tag->row}).second) << "two tags in one cell";
  }
  return cells;
}

// The cells a rectangle must cover, worked out in doubles from the grid.
CellSet OracleCells(const Partition& p, float x0, float y0, float x1, float y1) {
  CellSet cells;
  double d = 1.0 / p.inverse;
  double cx0 = std::max<double>(x0, p.minX), cx1 = std::min<double>(x1, p.maxX);
  double cy0 = std::max<double>(y0, p.minY), cy1 = std::min<double>(y1, p.maxY);
  if (!(cx0 < cx1) || !(cy0 < cy1)) return cells;
  for (uint32_t r = 0; r < p.rows; ++r) {
    for (uint32_t c = 0; c < p.columns; ++c) {
      double lx = p.minX + c * d, hx = lx + d, hy = p.maxY - r * d, ly = hy - d;
      // Touching a cell's far edge does not enter it; its near edge does.
      if (cx1 > lx && cx0 < hx && cy0 < hy && cy1 > ly) cells.insert({int(c), int(r)});
    }
  }
  return cells;
}

TEST(Partition, CountsCoverTheWholeArea) {
  struct Row {
    float extent;
    uint32_t n;
    uint32_t cells;
  } rows[] = {
      {10000, 16, 7},       // 6.51 cells
      {9900, 16, 7},        // 6.45: the last partial column is kept
      {9216, 16, 6},        // exact
      {192, 2, 1},          // one cell
      {100, 2, 1},          // half a cell
      {255.4f * 192, 2, 256},  // the old limit no longer holds it back
      {512 * 192, 2, 512},     // the largest grid
      {512.4f * 192, 2, 512},  // nearest 512: rounding up would pass the limit, so 512 stays
      {393216, 16, 256},       // a map of 128 blocks a side at the zones' factor
      {393216, 8, 512},        // and at the smallest factor an owner of map bounds uses
  };
  for (const Row& row : rows) {
    Fixture f(row.extent, row.extent, row.n);
    EXPECT_EQ(f.p.columns, row.cells) << row.extent;
    EXPECT_EQ(f.p.rows, row.cells) << row.extent;
    EXPECT_EQ(f.p.cellCount, row.cells * row.cells);
  }
  Fixture f(10000, 10000, 16);
  const PartitionCell& last = f.p.cells[6];  // row 0, column 6
  EXPECT_FLOAT_EQ(last.x0, 9216);
  EXPECT_FLOAT_EQ(last.x1, 10752);
  EXPECT_FLOAT_EQ(f.p.cells[7].y1, 10000 - 1536);  // row 1 starts one cell down
}

TEST(Partition, LastPartialColumnIsFound) {
  Fixture f(9900, 9900, 16);
  Item a, b;
  f.Move(&a, 9000, 100, 9500, 200);  // columns 5 and 6
  f.Move(&b, 9300, 100, 9800, 200);  // wholly in the partial column
  EXPECT_EQ(TagsOf(&a), (CellSet{{5, 6}, {6, 6}}));
  EXPECT_EQ(TagsOf(&b), (CellSet{{6, 6}}));
  EXPECT_EQ(f.Query(9700, 0, 9900, 300), (std::vector<Item*>{&a, &b}));
}

TEST(Partition, CellFactorAndSizeLimits) {
  XqInstallThrowingAssertHook();
  for (uint32_t n : {0u, 1u, 3u, 24u, 64u}) {
    Partition p;
    float bounds[4] = {0, 0, 1000, 1000};
    EXPECT_XQ_ASSERT(PartitionInit(&p, bounds, n), "power of two");
  }
  Partition p;
  float wide[4] = {0, 0, 512.6f * 192, 100};  // nearest count 513
  EXPECT_XQ_ASSERT(PartitionInit(&p, wide, 2), "limit");
  uint32_t columns, rows;
  PartitionCounts(wide, 2, &columns, &rows);
  EXPECT_EQ(columns, 513u);
  float big[4] = {0, 0, 32 * 96 * 200.0f, 100};
  PartitionInit(&p, big, 32);
  EXPECT_EQ(p.columns, 200u);
  Partition never;
  Item item;
  never.linkOffset = static_cast<uint32_t>(offsetof(Item, link));
  float r[4] = {0, 0, 1, 1};
  EXPECT_XQ_ASSERT(PartitionUpdateRect(&never, &item, r), "not initialised");
  EXPECT_XQ_ASSERT(PartitionQueryRect(&never, {0, 0, 1, 1}), "not initialised");
  EXPECT_XQ_ASSERT(PartitionRemove(&never, &item), "not initialised");
  PartitionClear(&never);  // nothing to do before the first init
}

TEST(Partition, RectanglesOutsideOrTouchingTheBounds) {
  Fixture f(1920, 1920, 2, 0, 0);  // 10 x 10 cells of 192
  Item item;
  struct Row {
    float x0, y0, x1, y1;
  } rows[] = {
      {-500, -500, -100, -100},  // outside
      {-100, 0, 0, 100},         // x1 touches the minimum x
      {1920, 0, 2000, 100},      // x0 touches the maximum x
      {0, 1920, 100, 2000},      // y0 touches the maximum y
      {50, 50, 50, 60},          // no width
  };
  for (const Row& row : rows) {
    float r[4] = {row.x0, row.y0, row.x1, row.y1};
    EXPECT_EQ(PartitionCellRange(&f.p, r), (PartitionRect{})) << row.x0 << "," << row.y0;
    f.Move(&item, 0, 0, 500, 500);
    f.Move(&item, row.x0, row.y0, row.x1, row.y1);
    EXPECT_TRUE(item.link.tags.IsEmpty());
    EXPECT_EQ(item.link.cells[2], 0);
    EXPECT_TRUE(f.Query(row.x0, row.y0, row.x1, row.y1).empty());
    EXPECT_TRUE(f.p.query.IsEmpty());
  }
}

TEST(Partition, MovesKeepTheOverlapTags) {
  Fixture f(1920, 1920, 2);
  Item item;
  f.Move(&item, 200, 200, 500, 500);  // columns 1-2, rows 7-8
  std::map<std::pair<int, int>, IPartition::Tag*> before;
  for (IPartition::Tag* tag : item.link.tags) before[{tag->column, tag->row}] = tag;
  ASSERT_EQ(before.size(), 4u);
  f.Move(&item, 392, 200, 692, 500);  // one cell right
  EXPECT_EQ(TagsOf(&item), (CellSet{{2, 7}, {3, 7}, {2, 8}, {3, 8}}));
  for (IPartition::Tag* tag : item.link.tags) {
    if (tag->column == 2) EXPECT_EQ(tag, (before[{2, tag->row}])) << "an overlap tag was replaced";
  }
}

// Once items are linked, queries and collections of any size cost no heap
// call: the lists have room for every tag in use, counted as tags come and go.
TEST(Partition, LargerQueriesAfterLinkingMakeNoHeapCalls) {
  Fixture f(1920, 1920, 2);
  std::vector<Item> items(40);
  for (size_t i = 0; i < items.size(); ++i) {
    const float at = 40.0f * float(i);
    f.Move(&items[i], at, at, at + 300, at + 300);
  }
  f.Move(&items[0], 900, 900, 1000, 1000);  // moved: its old tags given back
  Array<void*> out;
  const auto collect = [&](float edge) {
    const float r[4] = {0, 0, edge, edge};
    PartitionQueryRect(&f.p, PartitionCellRange(&f.p, r));
    out.SetCount(0);
    PartitionCollect(&f.p, &out);
  };
  collect(100);  // the caller's list gets its room
  AllocCounter counter;
  for (float edge : {500.0f, 1000.0f, 1920.0f}) collect(edge);
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  EXPECT_EQ(out.Count(), items.size());
  for (Item& item : items) PartitionRemove(&f.p, &item);
  EXPECT_EQ(f.p.linked, 0u);
}

// Random moves, shrinks and grows of many items against the exact cell set
// of each; queries must return every item whose cells they touch, once.
TEST(Partition, RandomUpdatesMatchTheOracle) {
  Fixture f(4000, 3000, 2, -800, -500);  // partial last column and row
  std::mt19937 rng(71);
  std::uniform_real_distribution<float> pos(-1200, 4400), size(0, 900);
  std::vector<Item> items(60);
  std::vector<std::array<float, 4>> rects(items.size());
  for (size_t i = 0; i < items.size(); ++i) items[i].id = int(i);
  for (int step = 0; step < 4000; ++step) {
    size_t i = rng() % items.size();
    std::array<float, 4>& r = rects[i];
    switch (rng() % 4) {
      case 0: {  // anywhere
        float x = pos(rng), y = pos(rng);
        r = {x, y, x + size(rng), y + size(rng)};
        break;
      }
      case 1: {  // nudge
        float dx = size(rng) / 3 - 150, dy = size(rng) / 3 - 150;
        r = {r[0] + dx, r[1] + dy, r[2] + dx, r[3] + dy};
        break;
      }
      case 2: {  // shrink or grow on both sides
        float g = size(rng) / 2 - 225;
        r = {r[0] - g, r[1] - g, r[2] + g, r[3] + g};
        if (r[0] > r[2]) std::swap(r[0], r[2]);
        if (r[1] > r[3]) std::swap(r[1], r[3]);
        break;
      }
      default:
        if (rng() % 8 == 0) {
          PartitionRemove(&f.p, &items[i]);
          r = {1e9f, 1e9f, 1e9f, 1e9f};
          continue;
        }
    }
    f.Move(&items[i], r[0], r[1], r[2], r[3]);
    ASSERT_EQ(TagsOf(&items[i]), OracleCells(f.p, r[0], r[1], r[2], r[3])) << "step " << step;
    if (step % 50 == 0) {
      for (size_t k = 0; k < items.size(); ++k) {
        ASSERT_EQ(TagsOf(&items[k]), OracleCells(f.p, rects[k][0], rects[k][1], rects[k][2], rects[k][3]));
      }
      float x = pos(rng), y = pos(rng), w = size(rng) * 2;
      std::vector<Item*> got = f.Query(x, y, x + w, y + w);
      CellSet q = OracleCells(f.p, x, y, x + w, y + w);
      std::set<Item*> want;
      for (Item& it : items) {
        for (auto cell : TagsOf(&it)) {
          if (q.count(cell)) want.insert(&it);
        }
      }
      std::set<Item*> gotSet(got.begin(), got.end());
      ASSERT_EQ(gotSet.size(), got.size()) << "an item collected twice";
      ASSERT_EQ(gotSet, want);
    }
  }
  for (Item& it : items) PartitionRemove(&f.p, &it);
  for (uint32_t c = 0; c < f.p.cellCount; ++c) EXPECT_TRUE(f.p.cells[c].tags.IsEmpty());
}

TEST(Partition, ClearAndReinitResetEveryItem) {
  Fixture f(1920, 1920, 2);
  Item a, b;
  f.Move(&a, 0, 0, 1000, 1000);
  f.Move(&b, 100, 100, 200, 200);
  ASSERT_EQ(f.Query(0, 0, 1920, 1920).size(), 2u);
  EXPECT_NE(a.link.stamp, PARTITION_STAMP_NONE);
  float bounds[4] = {0, 0, 3840, 3840};
  PartitionInit(&f.p, bounds, 4);
  for (Item* it : {&a, &b}) {
    EXPECT_TRUE(it->link.tags.IsEmpty());
    EXPECT_EQ(it->link.stamp, PARTITION_STAMP_NONE);
    EXPECT_EQ(it->link.cells[2], 0);
  }
  EXPECT_TRUE(f.Query(0, 0, 3840, 3840).empty());
  f.Move(&a, 0, 0, 400, 400);
  EXPECT_EQ(f.Query(0, 0, 3840, 3840), (std::vector<Item*>{&a}));
}

TEST(Partition, TheLargestMapKeepsItsLastColumnAndRow) {
  Fixture f(393216, 393216, 16);
  ASSERT_EQ(f.p.columns, 256u);
  Item corner;
  f.Move(&corner, 393000, 0, 393216, 200);  // the last column, the last row
  EXPECT_EQ(TagsOf(&corner), (CellSet{{255, 255}}));
  EXPECT_EQ(corner.link.cells[2], 256);
  EXPECT_EQ(corner.link.cells[3], 256);
  EXPECT_EQ(f.Query(392000, 0, 393216, 1000), (std::vector<Item*>{&corner}));
  PartitionRemove(&f.p, &corner);
}

// ---- Visibility walk ------------------------------------------------------------------

// A visibility grid of the level (25 blocks a side, the point's block at 12)
// with the listed cells set, given as partition columns and rows.
struct VisGrid {
  uint32_t level, size, words;
  std::vector<uint32_t> bits;
  VisGrid(uint32_t lvl) : level(lvl), size(25u << (4 - lvl)), words((size + 31) / 32), bits(size * words) {}
  void Set(int column, int row, int blockX, int blockY) {
    const int shift = 4 - int(level);
    const int lc = column - ((blockX - 12) << shift), lr = row - ((blockY - 12) << shift);
    ASSERT_TRUE(lc >= 0 && lc < int(size) && lr >= 0 && lr < int(size));
    bits[lr * words + lc / 32] |= 1u << (lc % 32);
  }
};

TEST(Partition, VisibilityWalkMarksTheShownCellsWithinTheRadius) {
  struct Case {
    uint32_t n, level;
  } cases[] = {{16, 3}, {8, 2}};
  for (const Case& c : cases) {
    Fixture f(40 * 3072, 40 * 3072, c.n);  // 40 blocks a side
    EXPECT_EQ(f.p.visLevel, c.level);
    f.p.visRadius = 3;
    const float d = float(c.n) * 96;
    // The point in column 30, row 20; its block by 3072 units.
    const float px = 30.5f * d, py = 40 * 3072 - 20.5f * d;
    const int bx = int(px / 3072), by = int((40 * 3072 - py) / 3072);
    VisGrid main(c.level), reflection(c.level);
    main.Set(30, 20, bx, by);
    main.Set(33, 23, bx, by);   // the radius's corner
    main.Set(34, 20, bx, by);   // past the radius: not marked
    main.Set(28, 19, bx, by);   // shown, but holds no item
    reflection.Set(30, 20, bx, by);
    reflection.Set(27, 17, bx, by);
    Item a, b, far, wide;
    auto put = [&](Item* item, int column, int row) {
      const float x = (column + 0.5f) * d, y = 40 * 3072 - (row + 0.5f) * d;
      f.Move(item, x - 1, y - 1, x + 1, y + 1);
    };
    put(&a, 30, 20);
    put(&b, 33, 23);
    put(&far, 34, 20);
    // Spans four cells, two of them shown: listed once per list.
    f.Move(&wide, 26.5f * d, 40 * 3072 - 17.5f * d, 27.5f * d, 40 * 3072 - 16.5f * d);
    const uint32_t count = PartitionMarkVisibleCells(&f.p, px, py, main.bits.data(), reflection.bits.data());
    EXPECT_EQ(count, 3u) << c.n;  // (30, 20), (33, 23), (27, 17)
    std::map<std::pair<int, int>, int> marks;
    for (PartitionCell* cell : f.p.visible) {
      const uint32_t index = uint32_t(cell - f.p.cells);
      marks[{int(index % f.p.columns), int(index / f.p.columns)}] = PartitionCellMark(&f.p, cell);
    }
    EXPECT_EQ(marks, (std::map<std::pair<int, int>, int>{{{30, 20}, 3}, {{33, 23}, 1}, {{27, 17}, 2}}));
    EXPECT_EQ(f.p.marks[19 * f.p.columns + 28], 1);  // marked although empty
    Array<void*> list0, list1;
    PartitionStampVisible(&f.p, f.p.visible, &list0, &list1);
    std::set<void*> zero(list0.begin(), list0.end()), one(list1.begin(), list1.end());
    EXPECT_EQ(zero, (std::set<void*>{&a, &b}));
    EXPECT_EQ(one, (std::set<void*>{&a, &wide}));
    EXPECT_EQ(list1.Count(), 2u);
    // A collection right after still returns every item of its query once.
    EXPECT_EQ(f.Query(0, 0, 40 * 3072, 40 * 3072).size(), 4u);
    // The next walk forgets the last one's marks.
    EXPECT_EQ(PartitionMarkVisibleCells(&f.p, px, py, nullptr, nullptr), 0u);
    EXPECT_EQ(f.p.marks[19 * f.p.columns + 28], 0);
    for (Item* item : {&a, &b, &far, &wide}) PartitionRemove(&f.p, item);
  }
}

// ---- Grid walk ---------------------------------------------------------------------------

using Cells = std::vector<std::pair<uint32_t, uint32_t>>;

Cells Walk(GridWalk* w, Vec2 from, Vec2 to) {
  Cells cells;
  if (!GridWalkStart(w, from, to)) return cells;
  do cells.push_back({w->column, w->row});
  while (GridWalkStep(w));
  return cells;
}

// The cells a segment crosses, in order of entry, from the exact geometry;
// false when the segment passes too near a corner to have one answer.
bool Supercover(const float b[4], uint32_t columns, uint32_t rows, Vec2 p, Vec2 q, Cells* out) {
  const double w = (double(b[2]) - b[0]) / columns, h = (double(b[3]) - b[1]) / rows;
  std::vector<std::pair<double, std::pair<uint32_t, uint32_t>>> hits;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      const double x0 = b[0] + c * w, x1 = x0 + w, y1 = b[3] - r * h, y0 = y1 - h;
      double t0 = 0, t1 = 1;
      const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
      auto clip = [&](double d, double lo, double hi, double start) {
        if (d == 0) return start >= lo && start < hi;
        double a = (lo - start) / d, e = (hi - start) / d;
        if (a > e) std::swap(a, e);
        t0 = std::max(t0, a);
        t1 = std::min(t1, e);
        return t0 <= t1;
      };
      if (!clip(dx, x0, x1, p.x) || !clip(dy, y0, y1, p.y)) continue;
      if (t1 - t0 < 1e-4) return false;  // grazes a corner
      hits.push_back({t0, {c, r}});
    }
  }
  std::sort(hits.begin(), hits.end());
  for (size_t i = 1; i < hits.size(); ++i) {
    if (hits[i].first - hits[i - 1].first < 1e-5) return false;
  }
  out->clear();
  for (auto& hit : hits) out->push_back(hit.second);
  return true;
}

TEST(GridWalk, RandomSegmentsVisitExactlyTheCellsTheyCross) {
  std::mt19937 rng(157);
  int checked = 0;
  for (int grid = 0; grid < 6; ++grid) {
    const uint32_t columns = 3 + rng() % 20, rows = 3 + rng() % 20;
    const float bounds[4] = {-1000.0f + float(rng() % 500), -700.0f, 1500.0f + float(rng() % 700), 900.0f};
    GridWalk w;
    GridWalkInit(&w, bounds, columns, rows);
    std::uniform_real_distribution<float> x(bounds[0] + 1, bounds[2] - 1), y(bounds[1] + 1, bounds[3] - 1);
    for (int i = 0; i < 400; ++i) {
      const Vec2 p = {x(rng), y(rng)}, q = {x(rng), y(rng)};
      Cells want;
      if (!Supercover(bounds, columns, rows, p, q, &want)) continue;
      ASSERT_EQ(Walk(&w, p, q), want) << "grid " << grid << " segment " << i;
      ++checked;
    }
  }
  EXPECT_GT(checked, 2000);
}

TEST(GridWalk, EdgeCases) {
  const float bounds[4] = {0, 0, 400, 300};  // 4 x 3 cells of 100
  GridWalk w;
  GridWalkInit(&w, bounds, 4, 3);
  struct Case {
    const char* name;
    Vec2 from, to;
    Cells cells;
  } cases[] = {
      {"one cell", {150, 150}, {150, 150}, {{1, 1}}},
      {"through a corner: vertical first", {50, 50}, {250, 250}, {{0, 2}, {0, 1}, {1, 1}, {1, 0}, {2, 0}}},
      {"from outside, entering at the nearest edge", {-100, 150}, {150, 150}, {{0, 1}, {1, 1}}},
      {"from outside, pointing away", {-100, 150}, {-300, 150}, {}},
      {"from outside, no length", {-100, 150}, {-100, 150}, {}},
      {"leaving the grid", {350, 250}, {600, 250}, {{3, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(&w, c.from, c.to), c.cells) << c.name;

  // Restricted: without limit, it stops at the restriction.
  const float rect[4] = {50, 120, 260, 180};  // columns 0-2, row 1
  ASSERT_TRUE(GridWalkStartInRect(&w, {60, 150}, {1, 0}, rect));
  Cells cells{{w.column, w.row}};
  float cell[4];
  GridWalkCellRect(&w, cell);
  EXPECT_EQ((std::array<float, 4>{cell[0], cell[1], cell[2], cell[3]}), (std::array<float, 4>{0, 100, 100, 200}));
  while (GridWalkStep(&w)) cells.push_back({w.column, w.row});
  EXPECT_EQ(cells, (Cells{{0, 1}, {1, 1}, {2, 1}}));
  GridWalkCellRect(&w, cell);  // the cell the walk stopped in, past the restriction
  EXPECT_EQ(cell[0], 300);
  // A start outside the restriction fails.
  EXPECT_FALSE(GridWalkStartInRect(&w, {350, 150}, {1, 0}, rect));
  // A walk that left the restriction through its top stays ended when
  // stepped again, though its next edge would keep the column inside.
  ASSERT_TRUE(GridWalkStartInRect(&w, {60, 150}, {0.6f, 0.8f}, rect));
  EXPECT_FALSE(GridWalkStep(&w));
  EXPECT_EQ(w.row, 0u);
  for (int again = 0; again < 3; ++again) EXPECT_FALSE(GridWalkStep(&w));
  EXPECT_EQ((std::pair{w.column, w.row}), (std::pair{0u, 0u}));
}

// ---- Polygons -----------------------------------------------------------------------------

TEST(Polygon, WindingContainsAndAverage) {
  // A concave outline (a U), counter-clockwise, closed.
  const Vec2 u[] = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 0}};
  struct Case {
    Vec2 p;
    int winding;
  } cases[] = {
      {{5, 5}, 1}, {{25, 20}, 1}, {{15, 20}, 0},   // inside the arms, outside the notch
      {{40, 5}, 0}, {{-5, 5}, 0},
      {{30, 15}, 0},                              // on the right edge: nothing
      {{5, 10}, 1},                               // level with a vertex
  };
  for (const Case& c : cases) EXPECT_EQ(PolygonWinding(c.p, u, 8), c.winding) << c.p.x << "," << c.p.y;
  Vec2 reversed[9];
  for (int i = 0; i < 9; ++i) reversed[i] = u[8 - i];
  EXPECT_EQ(PolygonWinding({5, 5}, reversed, 8), -1);
  // Coordinates near the map's limits do not overflow.
  const Vec2 big[] = {{-131072, -131072}, {131072, -131072}, {131072, 131072}, {-131072, 131072}, {-131072, -131072}};
  EXPECT_EQ(PolygonWinding({131000, 131000}, big, 4), 1);
  EXPECT_EQ(PolygonWinding({131073, 0}, big, 4), 0);

  Array<Vec2> open;
  for (int i = 0; i < 8; ++i) open.Add(u[i]);  // not closed: the routine closes it
  EXPECT_TRUE(PolygonContainsPoint({5, 5}, open));
  EXPECT_FALSE(PolygonContainsPoint({15, 20}, open));
  EXPECT_XQ_ASSERT(PolygonContainsPoint({0, 0}, Array<Vec2>()), "no points");

  Vec2 centre;
  float largest;
  Array<Vec2> one;
  one.Add({7, -3});
  PointsAverage(one, &centre, &largest);
  EXPECT_EQ(centre.x, 7);
  EXPECT_EQ(centre.y, -3);
  EXPECT_EQ(largest, 0);
  Array<Vec2> square;
  for (Vec2 v : {Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 10}, Vec2{0, 10}}) square.Add(v);
  PointsAverage(square, &centre, &largest);
  EXPECT_EQ(centre.x, 5);
  EXPECT_EQ(centre.y, 5);
  EXPECT_EQ(largest, 50);
}

// ---- Two-dimensional bit array -----------------------------------------------------------

TEST(BitArray2d, RowsColumnsAndTheLocalRectangle) {
  BitArray2dBlock first;
  BitArray2dSetRows(&first, 0);
  EXPECT_EQ(first.next, nullptr);
  BitArray2dSetColumns(&first, 2);  // 3 words
  BitArray2dGetBlock(&first, 0)[1] = 0xABCD;
  BitArray2dSetRows(&first, 2);
  ASSERT_NE(first.next, nullptr);
  ASSERT_NE(first.next->next, nullptr);
  for (BitArray2dBlock* b : {first.next, first.next->next}) {
    EXPECT_EQ(b->words.Count(), 3u);
    for (uint32_t w : b->words) EXPECT_EQ(w, 0u);
  }
  BitArray2dSetColumns(first.next, 7);  // the second block alone: 8 words
  BitArray2dSetColumns(&first, 5);
  EXPECT_EQ(first.words.Count(), 6u);
  EXPECT_EQ(first.words[1], 0xABCDu);  // kept
  EXPECT_EQ(first.words[5], 0u);
  EXPECT_EQ(first.next->words.Count(), 8u);
  EXPECT_XQ_ASSERT(BitArray2dGetBlock(&first, 3), "fewer blocks");

  struct Case {
    BitArray2dRect cells;
    int32_t bx, by;
    uint32_t detail;
    BitArray2dRect local, shore;
  } cases[] = {
      // Level 3 (two cells a block): origin block 20, so block 8 starts the grid.
      {{40, 41, 44, 45}, 20, 20, 3, {24, 25, 28, 29}, {24, 25, 28, 29}},
      // Left of the grid: raised to 0 with the width kept; the shore's form stays negative.
      {{10, 41, 13, 42}, 20, 20, 3, {0, 25, 3, 26}, {-6, 25, -3, 26}},
      // Level 4: one cell a block.
      {{5, 6, 7, 8}, 6, 6, 4, {11, 12, 13, 14}, {11, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BitArray2dCellRectLocal(c.cells, c.bx, c.by, c.detail), c.local) << c.cells.x0;
    EXPECT_EQ(ShrCellRectLocal(c.cells, c.bx, c.by, c.detail), c.shore) << c.cells.x0;
  }
}

}  // namespace
