#include "Engine/Services/PartitionApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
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
      {255 * 192, 2, 255},  // the largest grid
      {255.4f * 192, 2, 255},  // nearest 255: rounding up would give 256, so 255 stays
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
  float wide[4] = {0, 0, 255.6f * 192, 100};  // nearest count 256
  EXPECT_XQ_ASSERT(PartitionInit(&p, wide, 2), "255");
  uint32_t columns, rows;
  PartitionCounts(wide, 2, &columns, &rows);
  EXPECT_EQ(columns, 256u);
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

}  // namespace
