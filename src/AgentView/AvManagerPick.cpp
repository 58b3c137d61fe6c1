// Picking: the view under a screen point, by the views' cylinders first and
// their part models where no cylinder is hit, and the hover highlight.
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "AgentView/AvManagerInternal.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a screen point into a world ray, cuts it off at the terrain and scores the drawn views
// that pass the filter by hit distance plus a priority cost, the lowest score winning. The same
// call renews the highlight list: old entries are retested first, then the list is rebuilt from
// the live views. Highlighting does not depend on which view is returned, so several views can
// carry the flag at once.
constexpr float kAvPickRange = 5000.0f;
constexpr float kAvPickNearNoFocus = 500.0f;
constexpr float kAvPickNearShare = 0.9f;     // of the distance to the focus view
constexpr float kAvPickPriorityStep = 200.0f;
constexpr float kAvPartPrecision = 0.01f;
constexpr float kAvPartNearest = 20.0f;
constexpr float kAvHighlightKeep = 0.125f;
constexpr float kAvHighlightTake = 0.025f;

// The nearest hit of the view's part models within `range`; false without one.
bool AvPickParts(const AvAgent* v, const Vec3& o, const Vec3& d, float range, float* distance) {
  const Array<HGrModel>& parts = g_avManager.parts;
  bool hit = false;
  float best = range;
  // Keeps the view's range inside the parts array. On a miss the caller's distance is still
  // written, as `range`.
  const uint32_t end = std::min<uint32_t>(uint32_t(v->partFirst) + v->partCount, parts.Count());
  for (uint32_t i = v->partFirst; i < end; ++i) {
    float t = best;
    if (GrModelIntersectRay(parts[i], o, d, kAvPartPrecision, &t, 0) && t <= best) {
      best = t;
      hit = true;
    }
  }
  *distance = best;
  return hit;
}

}  // namespace

AvAgent* AvPickView(uint32_t filter, float x, float y) {
  AvManagerState& m = g_avManager;
  const Vec3 o = GrTransScreenToWorld(0, x, y);
  const Vec3 far = GrTransScreenToWorld(1, x, y);
  Vec3 d{far.x - o.x, far.y - o.y, far.z - o.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(length > 0)) return nullptr;
  d = {d.x / length, d.y / length, d.z / length};
  float range = kAvPickRange;
  float terrain = kAvPickRange;
  if (MapIntersectTerrain(o, d, &terrain) && terrain < range) range = terrain;

  // Cylinder scores at or below this are ignored. With the focus view 1000 units from the ray's
  // start the limit is 900: a hit at 800 with priority 0 is passed over, but with priority 1 it
  // scores 1000 and counts.
  float nearLimit = kAvPickNearNoFocus;
  if (const AvAgent* focus = AvGetAgentView(m.focus)) {
    const Vec3& p = focus->position;
    nearLimit = kAvPickNearShare * std::sqrt((p.x - o.x) * (p.x - o.x) + (p.y - o.y) * (p.y - o.y) +
                                             (p.z - o.z) * (p.z - o.z));
  }

  const bool shown = AvViewsShown();
  for (AvAgent* v : m.highlight) {
    uint32_t priority = 0;
    const bool keep = shown && v->DrawnThisFrame() && v->PassesFilter(filter, &priority) &&
                      v->HoverTest(o, d, range, kAvHighlightKeep);
    // Must happen before the main loop, which takes a flag still set as proof that the view passed
    // this test and adds it back without another.
    if (!keep) v->SetViewFlags(AV_FLAG_HIGHLIGHT, false);
  }
  m.highlight.SetCount(0);

  AvAgent* cylinder = nullptr;
  AvAgent* part = nullptr;
  float best = range, bestPart = range;
  for (AvAgent* v : m.live) {
    if (!v->DrawnThisFrame()) continue;
    uint32_t priority = 0;
    if (!v->PassesFilter(filter, &priority)) continue;
    if (shown) {
      if (v->flags & AV_FLAG_HIGHLIGHT) {
        m.highlight.Add(v);
      } else if (v->HoverTest(o, d, range, kAvHighlightTake)) {
        m.highlight.Add(v);
        v->SetViewFlags(AV_FLAG_HIGHLIGHT, true);
      }
    }
    const float base = float(priority) * kAvPickPriorityStep;
    float t = range;
    if (v->HitRay(o, d, &t)) {
      // Capping keeps a costly view in play: with range 1500, priority 2 and a hit at 1200, 1600
      // becomes 1500 and still wins if nothing scores lower. On equal scores the later view in
      // `live` wins.
      const float score = std::min(base + t, range);
      if (score > nearLimit && score <= best) {
        best = score;
        cylinder = v;
      }
    }
    // Skipped once a cylinder has been accepted, since a cylinder is returned ahead of any part.
    // Parts are held to the fixed near limit, not the one taken from the focus view.
    if (!cylinder && v->currentOpacity != 0 && AvPickParts(v, o, d, range, &t)) {
      const float score = std::min(base + t, range);
      if (score > kAvPartNearest && score <= bestPart) {
        bestPart = score;
        part = v;
      }
    }
  }
  return cylinder ? cylinder : part;
}
