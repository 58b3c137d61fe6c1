// Groundcover drawing: the four draw lists from the visibility grids, the
// per-frame walk that animates, fades and appends the listed models, and the
// instances' distance and occlusion fades.
#include "Engine/Map/ZnInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Services/BitArray2dApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Neighbouring instances sway at slightly different speeds.
constexpr float kZndFactors[4] = {1.0f, 1.01f, 0.99f, 1.005f};
// The side of a level-0 cell in world units; 32 of them make a visibility block 3072 units wide.
constexpr float kZndCell = 96;
constexpr int32_t kZndBlockShift = 5;  // 32 level-0 cells a visibility block
constexpr float kZndFadedAlpha = 0.2f;
constexpr float kZndReturnDelay = 0.5f;
// Alpha per second: fading from 1 to 0.2 takes 0.4 seconds and returning takes 0.2.
constexpr float kZndFadeOutRate = 2, kZndFadeInRate = 4;
constexpr float kZndLowRadius = 36;  // models no larger never fade for the view
constexpr uint32_t kZndReflectionDraw = 2;

// Index 0 is the main pass and index 1 the reflection. A row takes whole 32-bit words, so a side
// of 48 cells would use 2 words.
struct ZndGrid {
  const uint32_t* bits[2];
  const uint32_t* end[2];
  int32_t side;
  int32_t words;
};

ZndGrid ZndGridOf(uint32_t detail) {
  ZndGrid g{};
  for (uint32_t k = 0; k < 2; ++k) g.bits[k] = MapGetVisibleList(k, detail, &g.end[k]);
  g.side = MAPVIS_CELLS >> detail;
  g.words = (g.side + 31) / 32;
  return g;
}

// Bit 0: seen in the main pass, bit 1: in the reflection. A cell beyond the
// grid (windows grown past it by a large distance multiplier) is not seen.
uint32_t ZndSeen(const ZndGrid& g, int32_t column, int32_t row) {
  if (column < 0 || row < 0 || column >= g.side || row >= g.side) return 0;
  uint32_t seen = 0;
  for (uint32_t k = 0; k < 2; ++k) {
    // Column 37 is bit 5 of the row's word 1.
    const uint32_t* word = g.bits[k] + row * g.words + column / 32;
    EDASSERTMSG(word < g.end[k], "ZnMap: a visibility row outside its grid");
    seen |= (*word >> (column % 32) & 1u) << k;
  }
  return seen;
}

// Measured on the ground plane; height differences do not count.
float ZndDistanceSq(const ZnMap* map, float x, float y) {
  const float dx = x - map->eye.x, dy = y - map->eye.y;
  return dx * dx + dy * dy;
}

// Tells whether a drawn model stands between the eye and the target. The cheap refusals come
// first, then a flat test of the eye-to-target line against a circle of the entry's size, and only
// then the ray tests against the model's draw items.
bool ZndOccludes(const ZnMap* map, const ZnInstance* r, HandleRec* const* items, uint32_t count) {
  if (!count || map->occlusionOff || !(map->distance > 0)) return false;
  const ZnDefEntry* e = r->entry;
  const ZnModelInfo* info = e->models ? e->models[r->modelIndex] : nullptr;
  if (!info || info->occlusionExempt || !(info->boundingRadius > kZndLowRadius)) return false;
  const Circle2 circle{r->position.x, r->position.y, e->size};
  float t1 = 0, t2 = 0;
  if (!Circle2IntersectRay(circle, Vec2{map->eye.x, map->eye.y},
                           Vec2{map->target.x - map->eye.x, map->target.y - map->eye.y}, &t1, &t2))
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    // Set afresh for each item, because the call receives its address and may change it.
    float distance = map->distance;
    if (GrModelIntersectRay(items[i], map->eye, map->direction, 0, &distance, 0)) return true;
  }
  return false;
}

}  // namespace

void ZnDraw(ZnZoneSet* set, uint32_t pass, float seconds, float rate, uint32_t stamp, Array<HandleRec*>* out) {
  EDASSERTMSG(set, "ZnApi: drawing without a zone set");
  EDASSERTMSG(out, "ZnApi: drawing without a draw list");
  ZnMapDraw(set, pass, seconds, rate, stamp, out);
}

void ZnSetCinematic(ZnZoneSet* set, uint32_t value) {
  EDASSERTMSG(set, "ZnApi: no zone set");
  // The flag is the inverse of the argument: 0 switches occlusion fading off, any other value
  // switches it on.
  set->map.occlusionOff = value == 0 ? 1 : 0;
}

void ZnMapGatherVisible(ZnZoneSet* set) {
  ZnMap* map = &set->map;
  for (Array<ZnInstance*>& list : map->visible) list.SetCount(0);
  for (Array<ZnCluster*>& list : map->visibleClusters) list.SetCount(0);
  // Cleared before the early returns, so a map without levels counts as up to date with empty
  // lists, and ZnMapDraw's assertion passes.
  map->stale = 0;
  if (!map->withLevels) return;
  // Clamping keeps the block position inside the map when the eye is outside it. Rows count down
  // from the top bound, so y is subtracted from it. An eye 3200 units from the left bound is in
  // cell 33, block 1.
  const float x = std::clamp(map->eye.x, map->bounds[0], map->bounds[2]);
  const float y = std::clamp(map->eye.y, map->bounds[1], map->bounds[3]);
  const int32_t bx = int32_t(std::floor((x - map->bounds[0]) / kZndCell)) >> kZndBlockShift;
  const int32_t by = int32_t(std::floor((map->bounds[3] - y) / kZndCell)) >> kZndBlockShift;

  for (uint32_t level = 1; level < ZN_LEVEL_COUNT; ++level) {
    const ZnLevel& l = map->levels[level];
    const int32_t* w = l.window;
    const int32_t* b = l.bounds;
    if (w[0] >= w[2] || w[1] >= w[3]) continue;
    // Turns the window's upward rows into the grid's downward ones: with a top bound of 100,
    // window rows 10 to 20 become 80 to 90. The cell lookup below mirrors this by starting at w[3]
    // - 1.
    const BitArray2dRect cells{w[0] - b[0], b[3] - w[3], w[2] - b[0], b[3] - w[1]};
    const BitArray2dRect local = ShrCellRectLocal(cells, bx, by, level - 1);
    EDASSERTMSG(local.x1 - local.x0 == w[2] - w[0] && local.y1 - local.y0 == w[3] - w[1],
                "ZnMap: a visibility rectangle of another size than its window");
    const ZndGrid grid = ZndGridOf(level - 1);
    for (int32_t row = 0; row < w[3] - w[1]; ++row)
      for (int32_t column = 0; column < w[2] - w[0]; ++column) {
        const uint32_t seen = ZndSeen(grid, local.x0 + column, local.y0 + row);
        if (!seen) continue;
        const uint32_t e = ZnCellGet(map, level, w[0] + column, w[3] - 1 - row);
        const uint32_t n = ZnEntryCount(e);
        if (!n) continue;
        ZnInstance* r = ZnCellInstances(map, e);
        // An instance seen in both passes goes into both lists; ZnMapDraw's stamp keeps it from
        // being animated twice.
        for (uint32_t i = 0; i < n; ++i)
          for (uint32_t k = 0; k < 2; ++k)
            if (seen >> k & 1) map->visible[k].Add(&r[i]);
      }
  }

  const ZnLevel& l0 = map->levels[0];
  const int32_t* w = l0.window;
  const int32_t* b = l0.bounds;
  if (w[0] >= w[2] || w[1] >= w[3]) return;
  // Level-0 cells are handled in blocks of 4 by 4, with the near edge rounded down and the far
  // edge up: cells 5 to 14 become blocks 1 to 4.
  const BitArray2dRect blocks{(w[0] - b[0]) >> 2, (b[3] - w[3]) >> 2, (w[2] - b[0] + 3) >> 2,
                              (b[3] - w[1] + 3) >> 2};
  const BitArray2dRect local = ShrCellRectLocal(blocks, bx, by, 1);
  const ZndGrid grid = ZndGridOf(1);
  // Blocks start at the window's first cell, as they were built; the top row first.
  for (int32_t first = w[1] + (w[3] - w[1] - 1) / 4 * 4; first >= w[1]; first -= 4)
    for (int32_t left = w[0]; left < w[2]; left += 4) {
      // The topmost block can be cut short by the window: with rows 0 to 10, first runs 8, 4, 0
      // and the block at 8 ends at 10.
      const int32_t top = std::min(first + 4, w[3]);
      ZnCluster* c = &map->clusters[ZnLevelClusterIndex(&l0, left, first)];
      if (!c->model) continue;
      const int32_t column = local.x0 + ((left - b[0]) >> 2) - blocks.x0;
      const int32_t row = local.y0 + ((b[3] - top) >> 2) - blocks.y0;
      const uint32_t seen = ZndSeen(grid, column, row);
      for (uint32_t k = 0; k < 2; ++k)
        if (seen >> k & 1) map->visibleClusters[k].Add(c);
    }
}

void ZnMapDraw(ZnZoneSet* set, uint32_t pass, float seconds, float rate, uint32_t stamp, Array<HandleRec*>* out) {
  ZnMap* map = &set->map;
  EDASSERTMSG(!map->stale, "ZnMap: drawing with stale lists (ZnUpdate runs after every camera change)");
  EDASSERTMSG(pass <= 1, "ZnMap: a pass other than 0 or 1");
  // A clock that steps back or is no number does not animate.
  if (!(seconds > 0)) seconds = 0;
  uint32_t counter = stamp;
  for (ZnInstance* r : map->visible[pass]) {
    if (!r->model) continue;
    // The range test and the alpha update belong to the main pass only; the reflection uses
    // whatever alpha the instance has.
    if (pass == 0) {
      const float range = float(map->levels[r->level].range);
      if (!(ZndDistanceSq(map, r->position.x, r->position.y) < range * range)) continue;
    }
    float step = 0;
    // An instance already drawn with this stamp gets a step of 0, so the second pass shows the
    // same pose. The counter starts from the stamp, so the speed factors shift from frame to
    // frame: at stamp 8 the first instance animated gets 1.01 and the next 0.99.
    if (r->stamp != stamp) step = seconds * kZndFactors[++counter % 4];
    // Marks where this model's items begin in the shared draw list, so the occlusion test sees
    // only those.
    const uint32_t before = out->Count();
    ModelUpdateForDraw(r->model, out, step, pass ? kZndReflectionDraw : 0);
    if (pass == 0) ZnInstanceUpdateAlpha(map, r, seconds, out->Data() + before, out->Count() - before);
    r->stamp = stamp;
  }
  for (ZnCluster* c : map->visibleClusters[pass]) {
    // Comes first because the alpha tested below decides whether the cluster is drawn at all.
    ZnClusterFade(map, c);
    if (c->flags & ZN_CLUSTER_LIT) ZnClusterLightTransform(c);
    if (c->alpha) out->Add(c->model);
  }
  ZnWindUpdate(map, seconds, rate);
}

float ZnInstanceDistanceAlpha(const ZnMap* map, const ZnInstance* r) {
  const float range = float(map->levels[r->level].range), start = r->entry->fadeStart;
  const float d2 = ZndDistanceSq(map, r->position.x, r->position.y);
  if (d2 >= range * range) return 0;
  if (d2 <= start * start) return 1;
  // Falls linearly from start to range: with 600 and 1000, a distance of 900 gives 0.25. The two
  // returns above spare most instances the square root, and since one of them applies whenever
  // start equals range, they also rule out a division by zero.
  return std::clamp((range - std::sqrt(d2)) / (range - start), 0.0f, 1.0f);
}

void ZnInstanceInitAlpha(const ZnMap* map, ZnInstance* r) {
  // Level 0 is drawn as clusters, which fade through ZnClusterFade instead.
  EDASSERTMSG(r->level != 0, "ZnMap: a level-0 instance in an instance fade");
  r->alpha = ZnInstanceDistanceAlpha(map, r);
}

void ZnHookInitAlpha(ZnZoneSet* set, ZnInstance* r) { ZnInstanceInitAlpha(&set->map, r); }

// Beyond the fade start, distance alone sets the alpha. Nearer, one timer serves both directions:
// while the model blocks the view it runs down to 0 before the alpha sinks towards 0.2, and once
// the view is clear it must climb to 0.5 before the alpha rises again. Reaching full alpha rearms
// it with ZN_OCCLUSION_TIMER.
void ZnInstanceUpdateAlpha(ZnMap* map, ZnInstance* r, float seconds, HandleRec* const* items, uint32_t count) {
  EDASSERTMSG(r->level != 0, "ZnMap: a level-0 instance in an instance fade");
  const float before = r->alpha, start = r->entry->fadeStart;
  if (ZndDistanceSq(map, r->position.x, r->position.y) > start * start) {
    r->alpha = ZnInstanceDistanceAlpha(map, r);
  } else if (r->level == 1) {
    r->alpha = 1;
  } else if (ZndOccludes(map, r, items, count)) {
    if (r->timer != 0) {
      // The clamp makes the timer land on exactly 0, which the test above relies on to let the
      // fade begin.
      r->timer = std::max(r->timer - seconds, 0.0f);
    } else if (r->alpha > kZndFadedAlpha) {
      r->alpha = std::max(r->alpha - kZndFadeOutRate * seconds, kZndFadedAlpha);
    }
  } else if (r->timer < kZndReturnDelay) {
    r->timer = std::min(r->timer + seconds, kZndReturnDelay);
  } else {
    r->alpha += kZndFadeInRate * seconds;
    if (r->alpha >= 1) {
      r->alpha = 1;
      r->timer = ZN_OCCLUSION_TIMER;
    }
  }
  EDASSERTMSG(r->alpha >= 0 && r->alpha <= 1, "ZnMap: an instance alpha outside 0 to 1");
  // Only a changed alpha is passed to the model, rounded to a byte: 0.2 becomes 51.
  if (r->alpha != before && r->model) ModelSetAlpha(r->model, uint32_t(std::lround(r->alpha * 255)));
}
