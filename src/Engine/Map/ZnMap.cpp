// Groundcover streaming record: the level windows with their ring buffers,
// the slot classes of placed instances, and the window moves.
#include "Base/rtl/AssertApi.h"
#include "Engine/Map/ZnDataApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Cells added to a level's radius beyond its draw distance. Level 0 gets 4, the side of one
// cluster block.
constexpr uint32_t kMargin[ZN_LEVEL_COUNT] = {4, 1, 1, 1, 1};
// Far beyond any map's cells, inside what the rounding takes.
constexpr float kCellLimit = 1 << 20;

// Turns a map bound in world units into a cell edge of the level. The clamp comes before the
// rounding, so a huge bound cannot overflow the integer.
int32_t CellOfBound(float value, int32_t cell) {
  const float v = value / static_cast<float>(cell);
  return MathRoundToInt(std::clamp(v, -kCellLimit, kCellLimit));
}

bool RectEmpty(const int32_t r[4]) { return r[0] >= r[2] || r[1] >= r[3]; }

// The remainder of a negative number is negative or zero in C++, so n is added back: with n = 28,
// -4 gives 24.
int32_t ZnMapWrap(int32_t v, int32_t n) {
  v %= n;
  return v < 0 ? v + n : v;
}

}  // namespace

// Slots are freed through the ring entries, because that is what closes the model handles of level
// 1-4 instances.
ZnMap::~ZnMap() {
  if (!withLevels) return;
  for (ZnLevel& level : levels)
    for (uint32_t& e : level.ring) {
      if (ZnEntryCount(e)) ZnSlotFree(this, ZnEntryCount(e), ZnEntryIndex(e));
      e = 0;
    }
}

// With a distance of 960 at level 0, the radius is 4 + 10 = 14 cells, the ring 28 x 28 and the
// range 13 x 96 = 1248 units. The ring is twice the radius wide because a window spans centre -
// radius to centre + radius, end exclusive.
void ZnLevelInit(ZnLevel* level, uint32_t index, const float bounds[4], uint32_t distanceScale) {
  const int32_t cell = 96 << index;
  const int32_t d = static_cast<int32_t>(ZnLevelDistance(index, distanceScale));
  const int32_t m = static_cast<int32_t>(kMargin[index]);
  level->cellSize = cell;
  level->radius = m + d / cell;
  level->range = (d / cell + m - 1) * cell;
  level->ringWidth = level->ringHeight = 2 * level->radius;
  for (int k = 0; k < 4; ++k) {
    level->bounds[k] = CellOfBound(bounds[k], cell);
    level->window[k] = 0;
  }
  level->ring.SetCount(0);
  level->ring.GrowToCount(static_cast<uint32_t>(level->ringWidth * level->ringHeight));
  level->ring.ZeroRange(0, level->ring.Count());
  level->anchor[0] = level->anchor[1] = 0;
  level->offset[0] = level->offset[1] = 0;
}

void ZnMapInit(ZnMap* map, const float bounds[4], uint32_t mapFlags, uint32_t distanceScale, bool withLevels) {
  std::memcpy(map->bounds, bounds, sizeof(map->bounds));
  map->mapFlags = mapFlags;
  map->distanceScale = std::max(distanceScale, 1u);
  map->withLevels = withLevels;
  for (Array<ZnInstance>& slots : map->slots) slots = Array<ZnInstance>(ZN_SLOT_STEP);
  const float width = bounds[2] - bounds[0], height = bounds[3] - bounds[1];
  // Outside the map, so that the first update moves every window.
  map->eye = {bounds[0] - width, bounds[3] + height, 0};
  map->target = map->eye;
  if (!withLevels) return;
  for (uint32_t i = 0; i < ZN_LEVEL_COUNT; ++i) ZnLevelInit(&map->levels[i], i, bounds, map->distanceScale);
  const ZnLevel& l0 = map->levels[0];
  map->clusters.SetCount(0);
  // One record per 4 x 4 block of the ring, so a 28 x 28 ring has 49. ZnLevelClusterIndex yields
  // indices into this array.
  const uint32_t n = static_cast<uint32_t>((l0.ringWidth / 4) * (l0.ringHeight / 4));
  for (uint32_t i = 0; i < n; ++i) map->clusters.Add(ZnCluster{{0, 0}, 0, {0, 0}, nullptr, 255, 0});
}

bool ZnLevelInWindow(const ZnLevel* level, int32_t x, int32_t y) {
  return x >= level->window[0] && x < level->window[2] && y >= level->window[1] && y < level->window[3];
}

namespace {
// Maps a cell to its place in the ring. One subtraction is enough, since the offset and the
// distance from the anchor are both below the ring size. With width 28, offset 20 and anchor 100,
// column 115 gives 35 and wraps to 7. The caller passes cells inside the window.
void RingColumnRow(const ZnLevel* level, int32_t x, int32_t y, int32_t* column, int32_t* row) {
  int32_t c = level->offset[0] + x - level->anchor[0];
  int32_t r = level->offset[1] + y - level->anchor[1];
  if (c >= level->ringWidth) c -= level->ringWidth;
  if (r >= level->ringHeight) r -= level->ringHeight;
  EDASSERTMSG(c >= 0 && c < level->ringWidth && r >= 0 && r < level->ringHeight, "ZnMap: a cell outside the ring");
  *column = c;
  *row = r;
}
}  // namespace

uint32_t* ZnLevelCellAt(ZnLevel* level, int32_t x, int32_t y) {
  int32_t c = 0, r = 0;
  RingColumnRow(level, x, y, &c, &r);
  return &level->ring[static_cast<uint32_t>(c + level->ringWidth * r)];
}

void ZnLevelResetRing(ZnLevel* level, int32_t x, int32_t y) {
  level->anchor[0] = x;
  level->anchor[1] = y;
  level->offset[0] = level->offset[1] = 0;
}

// Anchor and offset move by the same amount, so a cell that stays in the window keeps its ring
// entry and nothing is copied. With width 28, anchor 100 and offset 0, a shift of -4 gives anchor
// 96 and offset 24; cell 100 then lands on 28, which wraps to 0 as before.
void ZnLevelShiftRing(ZnLevel* level, int32_t dx, int32_t dy) {
  level->anchor[0] += dx;
  level->anchor[1] += dy;
  level->offset[0] = ZnMapWrap(level->offset[0] + dx, level->ringWidth);
  level->offset[1] = ZnMapWrap(level->offset[1] + dy, level->ringHeight);
}

uint32_t ZnLevelClusterIndex(const ZnLevel* level, int32_t x, int32_t y) {
  int32_t c = 0, r = 0;
  RingColumnRow(level, x, y, &c, &r);
  // Correct only for the first cell of a block, where row and column are multiples of 4. With
  // width 28, column 8 and row 4, this is 112 / 16 + 2 = 9.
  return static_cast<uint32_t>((level->ringWidth * r) / 16 + c / 4);
}

// ---- Slots and cells -----------------------------------------------------------------

uint32_t ZnSlotAlloc(ZnMap* map, uint32_t n) {
  EDASSERTMSG(n != 0 && n <= ZN_CELL_POINTS, "ZnMap: slot class out of range");
  Array<ZnInstance>& records = map->slots[n];
  uint32_t slot = map->freeHead[n];
  // A recycled slot keeps its old contents, unlike a new one, which is zeroed below. ZnCellStore
  // overwrites all n records either way.
  if (slot != ZN_SLOT_NONE) {
    map->freeHead[n] = records[slot].nextFree;
    return slot;
  }
  slot = records.Count();
  EDASSERTMSG(slot + n <= ZN_SLOT_INDEX_LIMIT, "ZnMap: more instance records than a cell entry names");
  records.GrowToCount(slot + n);
  records.ZeroRange(slot, n);
  return slot;
}

void ZnSlotFree(ZnMap* map, uint32_t n, uint32_t slot) {
  EDASSERTMSG(n != 0 && n <= ZN_CELL_POINTS, "ZnMap: slot class out of range");
  Array<ZnInstance>& records = map->slots[n];
  for (uint32_t i = 0; i < n; ++i) {
    // Slot classes are shared by all levels, so the record's own level decides whether there is a
    // model handle to close.
    ZnInstance& r = records[slot + i];
    if (r.level != 0 && r.model) HandleClose(r.model);
    r.model = nullptr;
  }
  // The free list runs through the first record of each free slot, and the slot freed last is
  // reused first. A slot stays in its class; the record array never shrinks here.
  records[slot].nextFree = map->freeHead[n];
  map->freeHead[n] = slot;
}

uint32_t ZnCellGet(ZnMap* map, uint32_t level, int32_t x, int32_t y) {
  ZnLevel* l = &map->levels[level];
  // Returning 0 lets callers probe cells beyond the window edge, which the ring lookup itself must
  // not be given.
  if (!ZnLevelInWindow(l, x, y)) return 0;
  const uint32_t e = *ZnLevelCellAt(l, x, y);
  EDASSERTMSG(ZnEntryCount(e) <= ZN_CELL_POINTS, "ZnMap: a cell entry of more than 5 instances");
  return e;
}

ZnInstance* ZnCellInstances(ZnMap* map, uint32_t entry) {
  return &map->slots[ZnEntryCount(entry)][ZnEntryIndex(entry)];
}

// Does not check the window. It must run while the ring still maps the cell, that is, before a
// shift or reset.
void ZnCellRelease(ZnMap* map, uint32_t level, int32_t x, int32_t y) {
  uint32_t* e = ZnLevelCellAt(&map->levels[level], x, y);
  const uint32_t n = ZnEntryCount(*e);
  EDASSERTMSG(n <= ZN_CELL_POINTS, "ZnMap: a cell entry of more than 5 instances");
  if (n) ZnSlotFree(map, n, ZnEntryIndex(*e));
  *e = 0;
}

// The records are packed without gaps, and the mask tells which sample points they came from:
// points 0 and 3 taken give mask 9 and n = 2. The count of taken points has to equal n.
void ZnCellStore(ZnMap* map, uint32_t level, int32_t x, int32_t y, uint32_t n, const bool taken[ZN_CELL_POINTS],
                 const ZnInstance* records) {
  EDASSERTMSG(n != 0 && n <= ZN_CELL_POINTS, "ZnMap: storing 0 or more than 5 instances");
  EDASSERTMSG(*ZnLevelCellAt(&map->levels[level], x, y) == 0, "ZnMap: a cell stored twice");
  const uint32_t slot = ZnSlotAlloc(map, n);
  uint32_t mask = 0;
  for (uint32_t i = 0; i < ZN_CELL_POINTS; ++i)
    if (taken[i]) mask |= 1u << i;
  // A plain byte copy adds no reference to a model, so the slot takes over the caller's and
  // ZnSlotFree closes it.
  std::memcpy(static_cast<void*>(&map->slots[n][slot]), records, n * sizeof(ZnInstance));
  *ZnLevelCellAt(&map->levels[level], x, y) = ZnEntryMake(slot, mask, n);
}

// ---- Rectangles and windows ------------------------------------------------------------

void ZnPopulateRect(ZnZoneSet* set, uint32_t level, const int32_t rect[4]) {
  if (RectEmpty(rect)) return;
  for (int32_t y = rect[1]; y < rect[3]; ++y)
    for (int32_t x = rect[0]; x < rect[2]; ++x) ZnPopulateCell(set, level, x, y);
  // Clusters come after the whole rectangle, since a block combines the instances of 16 cells.
  if (level == 0 && ZnMapGetHooks().buildClusters) ZnMapGetHooks().buildClusters(set, rect);
}

void ZnReleaseRect(ZnZoneSet* set, uint32_t level, const int32_t rect[4]) {
  if (RectEmpty(rect)) return;
  for (int32_t y = rect[1]; y < rect[3]; ++y)
    for (int32_t x = rect[0]; x < rect[2]; ++x) ZnCellRelease(&set->map, level, x, y);
  if (level == 0 && ZnMapGetHooks().releaseClusters) ZnMapGetHooks().releaseClusters(set, rect);
}

void ZnLevelMoveWindow(ZnZoneSet* set, uint32_t level, int32_t cx, int32_t cy) {
  ZnLevel* l = &set->map.levels[level];
  const int32_t r = l->radius;
  int32_t w[4] = {std::max(cx - r, l->bounds[0]), std::max(cy - r, l->bounds[1]), std::min(cx + r, l->bounds[2]),
                  std::min(cy + r, l->bounds[3])};
  // Every empty window becomes the same four zeros, so a camera that stays far outside the map
  // compares equal below and causes no work.
  if (RectEmpty(w)) w[0] = w[1] = w[2] = w[3] = 0;
  // This points at the live window, so it reads the old values only until the new window is copied
  // in.
  const int32_t* o = l->window;
  if (std::equal(w, w + 4, o)) return;

  const int32_t in[4] = {std::max(o[0], w[0]), std::max(o[1], w[1]), std::min(o[2], w[2]), std::min(o[3], w[3])};
  if (!RectEmpty(o) && !RectEmpty(in)) {
    // The strips of the old window that leave it: columns over its height,
    // then rows within the kept columns.
    const int32_t leave[4][4] = {{o[0], o[1], in[0], o[3]},
                                 {in[2], o[1], o[2], o[3]},
                                 {in[0], o[1], in[2], in[1]},
                                 {in[0], in[3], in[2], o[3]}};
    // Leaving cells are released before the shift, while the ring still maps them. Entering cells
    // then reuse those entries, which ZnCellStore requires to be zero. Moving from columns 0-28 to
    // 4-32 releases 0-4 and populates 28-32; the other strips are empty.
    for (const auto& s : leave) ZnReleaseRect(set, level, s);
    ZnLevelShiftRing(l, w[0] - o[0], w[1] - o[1]);
    const int32_t enter[4][4] = {{w[0], w[1], in[0], w[3]},
                                 {in[2], w[1], w[2], w[3]},
                                 {in[0], w[1], in[2], in[1]},
                                 {in[0], in[3], in[2], w[3]}};
    std::memcpy(l->window, w, sizeof(w));
    for (const auto& s : enter) ZnPopulateRect(set, level, s);
    return;
  }
  // Nothing is kept, so the ring restarts with the new window's first cell at offset 0. The
  // release comes first because it needs the old anchor.
  ZnReleaseRect(set, level, o);
  ZnLevelResetRing(l, w[0], w[1]);
  std::memcpy(l->window, w, sizeof(w));
  ZnPopulateRect(set, level, w);
}

void ZnMapPopulateAll(ZnZoneSet* set) {
  ZnMap* map = &set->map;
  if (!map->withLevels) return;
  // Runs from level 4 down to 0; testing before the decrement lets the unsigned counter stop after
  // 0.
  for (uint32_t level = ZN_LEVEL_COUNT; level-- > 0;) {
    int32_t w[4];
    std::memcpy(w, map->levels[level].window, sizeof(w));
    ZnReleaseRect(set, level, w);
    ZnPopulateRect(set, level, w);
  }
  // The draw lists hold pointers to instances that were just released, so they have to be rebuilt.
  map->stale = 1;
}
