// The target cycler: steps through the views around the focus view that pass
// a filter, by a score of angle, priority and distance, remembering the
// views visited so that next and previous walk them in order.
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvManagerInternal.h"

#include <cmath>

namespace {

// Ranks views against a stored copy of the focus view's position and facing, and walks them
// through one shared current view, filter and visited list. Next, previous, left and right first
// refresh that copy, because AvCycleScore reads it and not the focus view, then clear the history
// if the filter changed. Next and previous try the visited list, then unvisited views, then wrap;
// left and right go by screen position. Each path that sets a current view leaves it on the
// visited list, since the next step starts from its link.
constexpr float kAvCycleLimit = 4500.0f;
// The angle runs from 0 to pi, so its term adds about 10 at most: facing settles little more than
// near ties, while one priority step costs as much as 750 units of distance.
constexpr float kAvCycleAngleWeight = 3.1830988f;
constexpr float kAvCyclePriorityWeight = 750.0f;

AvManagerState& C() { return g_avManager; }

bool AvCycleTakeFocus() {
  const AvAgent* focus = AvGetAgentView(C().focus);
  if (!focus) return false;
  C().cycleX = focus->position.x;
  C().cycleY = focus->position.y;
  C().cycleFacing = focus->facingAngle;
  return true;
}

void AvCycleUse(uint32_t filter) {
  if (filter != C().cycleFilter) AvCycleReset(filter);
}

bool AvVisited(const AvAgent* v) { return ListLinkIsLinked(&v->links.cycleLink); }

AvAgent* AvMakeCurrent(AvAgent* v) {
  C().cycleCurrent = v;
  return v;
}

// From `from` along the visited list (forward or backward), the first entry
// still qualifying; those that do not are unlinked.
AvAgent* AvCycleWalk(AvViewLinks* from, bool forward, uint32_t filter) {
  List<AvViewLinks>& visited = C().visited;
  for (AvViewLinks* l = from; l;) {
    // Read before Unlink, which takes `l` out of the list and with it the way onward. A view
    // unlinked here counts as unvisited again, so AvCycleUnvisited can pick it once it qualifies.
    AvViewLinks* following = forward ? visited.Next(l) : visited.Prev(l);
    float score = 0;
    if (AvCycleScore(l->view, filter, &score)) return l->view;
    visited.Unlink(l);
    l = following;
  }
  return nullptr;
}

// The unvisited qualifying view of the lowest (or highest) score.
AvAgent* AvCycleUnvisited(uint32_t filter, bool lowest) {
  AvAgent* chosen = nullptr;
  float best = 0;
  for (uint32_t i = 0; i < C().views.Count(); ++i) {
    AvAgent* v = C().views[i];
    float score = 0;
    if (!v || AvVisited(v) || !AvCycleScore(v, filter, &score)) continue;
    if (!chosen || (lowest ? score < best : score > best)) {
      chosen = v;
      best = score;
    }
  }
  return chosen;
}

// With scores A 300, B 700, C 1200 and A current, next adds B, then C, then wraps to A. Had
// previous been the first step from A, it would take the highest, C, and put it at the head; next
// from C then returns to A and goes on to B.
AvAgent* AvCycleStep(uint32_t filter, bool forward) {
  if (!AvCycleTakeFocus()) return nullptr;
  AvCycleUse(filter);
  List<AvViewLinks>& visited = C().visited;
  if (AvAgent* current = C().cycleCurrent) {
    AvViewLinks* from = forward ? visited.Next(&current->links) : visited.Prev(&current->links);
    if (AvAgent* v = AvCycleWalk(from, forward, filter)) return AvMakeCurrent(v);
  }
  if (AvAgent* v = AvCycleUnvisited(filter, forward)) {
    if (forward)
      visited.AddTail(&v->links);
    else
      visited.AddHead(&v->links);
    return AvMakeCurrent(v);
  }
  // May land on the current view again if it is the sole one left. When nothing qualifies, the
  // walk has emptied the list and the current view becomes null.
  return AvMakeCurrent(AvCycleWalk(forward ? visited.First() : visited.Last(), forward, filter));
}

// The view's point on the screen: x and y over w; false behind the camera.
bool AvCycleProject(const AvAgent* v, float* sx, float* sy) {
  Vec3 p = v->position;
  GrTransTransformPoints(GR_STACK_VIEW, 0, 1, &p);
  Vec4 h{p.x, p.y, p.z, 1};
  GrTransProjectPoints4(1, &h);
  if (!(h.w > 0)) return false;
  *sx = h.x / h.w;
  *sy = h.y / h.w;
  return true;
}

AvAgent* AvCycleSide(uint32_t filter, bool right) {
  if (!AvCycleTakeFocus()) return nullptr;
  AvCycleUse(filter);
  AvAgent* current = C().cycleCurrent;
  float cx = 0, cy = 0;
  // Without a current view, or with one behind the camera, the search starts from x 0.
  if (current && !AvCycleProject(current, &cx, &cy)) cx = 0;
  AvAgent* beyond = nullptr;   // the nearest beyond the current in the direction
  AvAgent* farthest = nullptr; // the farthest on the other side, for the wrap-around
  float beyondX = 0, farthestX = 0;
  for (uint32_t i = 0; i < C().views.Count(); ++i) {
    AvAgent* v = C().views[i];
    float score = 0, sx = 0, sy = 0;
    if (!v || v == current || !AvCycleScore(v, filter, &score) || !AvCycleProject(v, &sx, &sy)) continue;
    if (sx < -1 || sx > 1 || sy < -1 || sy > 1) continue;
    // Going right from x 0.2, views at 0.5 and -0.7 give 0.3 and -0.9, so 0.5 is taken. From 0.9
    // they give -0.4 and -1.6: none is beyond, and the smallest value wraps to -0.7.
    const float ahead = right ? sx - cx : cx - sx;  // > 0: beyond the current
    if (ahead > 0 && (!beyond || ahead < beyondX)) {
      beyond = v;
      beyondX = ahead;
    }
    if (!farthest || ahead < farthestX) {
      farthest = v;
      farthestX = ahead;
    }
  }
  AvAgent* chosen = beyond ? beyond : farthest;
  if (!chosen) return current;
  // The view may already be on the list from an earlier step, so it leaves its old place before
  // going to the head.
  ListLinkUnlink(&chosen->links.cycleLink);
  C().visited.AddHead(&chosen->links);
  return AvMakeCurrent(chosen);
}

}  // namespace

// `score` is written only if the filter passes. Priority 2 at 1000 units straight behind gives 10
// + 1500 + 1000 = 2510, within the limit; priority 6 alone uses up all 4500.
bool AvCycleScore(AvAgent* v, uint32_t filter, float* score) {
  uint32_t priority = 0;
  if (!v->PassesFilter(filter, &priority)) return false;
  const float dx = v->position.x - C().cycleX, dy = v->position.y - C().cycleY;
  const float d = std::sqrt(dx * dx + dy * dy);
  float angle = 0;
  if (d > 0) {
    const float cosine = (std::cos(C().cycleFacing) * dx + std::sin(C().cycleFacing) * dy) / d;
    // Rounding can push the cosine just past 1, where acos returns NaN and a view dead ahead would
    // fail the limit test.
    angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, cosine)));
  }
  *score = angle * kAvCycleAngleWeight + float(priority) * kAvCyclePriorityWeight + d;
  return *score <= kAvCycleLimit;
}

void AvCycleReset(uint32_t filter) {
  C().cycleCurrent = nullptr;
  C().visited.UnlinkAll();
  C().cycleFilter = filter;
}

// The history is cleared even when there is no focus view. The comparison with `best` is strict,
// so a view scoring exactly the limit is not chosen here, though a step accepts it.
AvAgent* AvCycleNearest(uint32_t filter) {
  AvCycleReset(filter);
  if (!AvCycleTakeFocus()) return nullptr;
  AvAgent* chosen = nullptr;
  float best = kAvCycleLimit;
  for (uint32_t i = 0; i < C().views.Count(); ++i) {
    AvAgent* v = C().views[i];
    float score = 0;
    if (v && AvCycleScore(v, filter, &score) && score < best) {
      chosen = v;
      best = score;
    }
  }
  if (chosen) C().visited.AddTail(&chosen->links);
  return AvMakeCurrent(chosen);
}

AvAgent* AvCycleNext(uint32_t filter) { return AvCycleStep(filter, true); }
AvAgent* AvCyclePrevious(uint32_t filter) { return AvCycleStep(filter, false); }
AvAgent* AvCycleRight(uint32_t filter) { return AvCycleSide(filter, true); }
AvAgent* AvCycleLeft(uint32_t filter) { return AvCycleSide(filter, false); }
AvAgent* AvCycleCurrent() { return C().cycleCurrent; }

void AvCycleDrop(AvAgent* view) {
  if (view == C().cycleCurrent) {
    AvAgent* next = nullptr;
    // Runs before the unlink below because it needs the view's own link to find its neighbour. It
    // does not wrap: dropping the last entry leaves no current view.
    if (AvCycleTakeFocus() && AvVisited(view)) next = AvCycleWalk(C().visited.Next(&view->links), true, C().cycleFilter);
    C().cycleCurrent = next;
  }
  ListLinkUnlink(&view->links.cycleLink);
}
