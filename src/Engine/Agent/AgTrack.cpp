// Clock pacing of the client world and the movement tracks that steer it
// along the server world.
//
// Every id keeps a short history of its motion as points, newest first. An
// untracked agent's points are the server world's motion; each frame the
// client-world agent is put back on that history at the client time when it
// strayed, else steered towards where the history goes. An agent moved by
// local input (tracked) records its predicted motion instead, and the
// server's motion for it is compared with the prediction: near it, the
// prediction stands; far off, every agent is copied from the server world.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Engine/Agent/WorldSvcApi.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr int32_t kLeadAhead = 250;
constexpr int32_t kLeadBehind = -50;
// A point this recent with the same goal and motion is not repeated.
constexpr int32_t kRepeatMs = 2500;
// A full block whose newest point is older than this is reused.
constexpr int32_t kReuseMs = 5000;
// A track without a new point for this long gets one.
constexpr int32_t kStaleMs = 3333;
// The client world is steered along the history within this much of its time.
constexpr int32_t kWindowMs = 250;
// How far the server may place a tracked agent from its prediction.
constexpr float kNearPrediction = 100;
constexpr float kCatchUp = 300;
// How far a client-world agent may stray from its track before it is put back.
constexpr float kStray = 25;
constexpr uint32_t kWalkPoints = 4;
// A server move with this facing mode is the server's own (a knock-back, a
// pull) and is taken without comparing.
constexpr uint32_t kServerDrivenMode = 9;
// How long a steady agent is left before it is looked at again anyway, and
// how near its track it must keep meanwhile (inside the 1 unit under which
// steering asks no path query, with room for the floats' rounding).
constexpr int32_t kSteadyMs = 5000;
constexpr double kSteadyDist = 0.9;

// The client clock's speed in 32nds: slowed while the server is silent,
// stopped when it stays silent, else nudged towards a small lead.
uint32_t PaceFactor(uint32_t lag, int32_t lead) {
  if (lag >= AG_LAG_STOP) return 0;
  if (lag >= AG_LAG_SLOW) return 32 - (lag - AG_LAG_SLOW) * 32 / (AG_LAG_STOP - AG_LAG_SLOW);
  if (lead > kLeadAhead) return 33;
  if (lead < kLeadBehind) return 31;
  return 32;
}

uint32_t Clock(const AgWorld* w, uint32_t world) { return w->worlds[world].timer.clock; }

bool SamePlace(const AgPos& a, const AgPos& b) { return a.x == b.x && a.y == b.y && a.plane == b.plane; }

float DistSq(const AgPos& a, const AgPos& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy;
}

// The place in `held` of the first id at or above `id`.
size_t AgTrackHeldFrom(const AgTrack& tr, uint32_t id) {
  return size_t(std::lower_bound(tr.held.begin(), tr.held.end(), id) - tr.held.begin());
}

bool Moves(const AgTrackPoint* p) { return p->velocity[0] != 0 || p->velocity[1] != 0; }

// ---- The queues of ids by time ----------------------------------------------------------

// Earliest first; times compare by their difference, as the clocks wrap.
bool AgTrackDueLater(const AgTrackDue& a, const AgTrackDue& b) { return int32_t(a.time - b.time) > 0; }

// Whether a queue entry still matches its slot: the steady time, or the
// newest point's time.
bool AgTrackSteadyCurrent(const AgTrack& tr, const AgTrackDue& d) {
  return d.id < tr.slots.size() && tr.slots[d.id].steady && tr.slots[d.id].steadyUntil == d.time;
}
bool AgTrackStaleCurrent(const AgTrack& tr, const AgTrackDue& d) {
  return d.id < tr.slots.size() && tr.slots[d.id].newest && tr.slots[d.id].newest->time == d.time;
}

// Entries that no longer match wait for their time to be dropped; when they
// outnumber the ids several times over (an agent changed every frame), the
// queue keeps only the current ones, so that it stays within a few entries
// an id.
template <typename Current>
void AgTrackDuePush(AgTrack& tr, std::vector<AgTrackDue>& q, uint32_t time, uint32_t id, Current current) {
  q.push_back({time, id});
  std::push_heap(q.begin(), q.end(), AgTrackDueLater);
  if (q.size() <= 4 * tr.held.size() + 64) return;
  q.erase(std::remove_if(q.begin(), q.end(), [&](const AgTrackDue& d) { return !current(tr, d); }), q.end());
  std::make_heap(q.begin(), q.end(), AgTrackDueLater);
}

AgTrackDue AgTrackDuePop(std::vector<AgTrackDue>& q) {
  std::pop_heap(q.begin(), q.end(), AgTrackDueLater);
  const AgTrackDue d = q.back();
  q.pop_back();
  return d;
}

// The first id of `set` at or above `id`, or UINT32_MAX.
uint32_t AgTrackNextIn(const AgIdSet& set, uint32_t id) {
  for (size_t word = std::max<size_t>(id / 32, set.base); word < set.End(); ++word) {
    uint32_t bits = set.words[word - set.base];
    if (word == id / 32) bits &= ~0u << (id % 32);
    if (bits) return uint32_t(word * 32 + uint32_t(std::countr_zero(bits)));
  }
  return UINT32_MAX;
}

void AgTrackTouch(AgTrack& tr, uint32_t id) {
  if (id < tr.slots.size()) tr.steerDue.Add(id);
}

// ---- Point storage ----------------------------------------------------------------------

bool InBlock(const AgTrackPoint* p, const AgTrackBlock* b) {
  return p && p >= b->points && p < b->points + AG_TRACK_BLOCK_POINTS;
}

bool Reusable(const AgTrackBlock* b, uint32_t t) {
  for (uint32_t i = 0; i < b->count; ++i)
    if (int32_t(t - b->points[i].time) <= kReuseMs) return false;
  return true;
}

// Histories that reach into `b` end where they leave their own block. The
// points that reached into it lie in newer blocks, which are reused after it.
void Unlink(AgTrack* tr, AgTrackBlock* b) {
  for (uint32_t i = 0; i < b->incomingCount; ++i)
    if (InBlock(b->incoming[i]->next, b)) b->incoming[i]->next = nullptr;
  b->incomingCount = 0;
  for (uint32_t id : tr->held)
    if (InBlock(tr->slots[id].newest, b)) {
      tr->slots[id].newest = nullptr;
      AgTrackTouch(*tr, id);
    }
}

AgTrackPoint* NewPoint(AgTrack* tr, uint32_t t, AgTrackBlock** block) {
  AgTrackBlock* b = tr->blocks.empty() ? nullptr : tr->blocks.back();
  if (!b || b->count == AG_TRACK_BLOCK_POINTS) {
    if (!tr->blocks.empty() && Reusable(tr->blocks.front(), t)) {
      b = tr->blocks.front();
      Unlink(tr, b);
      b->count = 0;
      // Erasing keeps the capacity: the rotation allocates nothing.
      tr->blocks.erase(tr->blocks.begin());
    } else {
      b = new AgTrackBlock;
    }
    tr->blocks.push_back(b);
  }
  EDASSERTMSG(b->count < AG_TRACK_BLOCK_POINTS, "track block overfull");
  *block = b;
  return &b->points[b->count++];
}

// ---- The path services, with the server's planes checked ---------------------------------

// How far a way point of a straight walk may stand off the line, or short of
// its end.
constexpr float kOnLine = 0.5f;

// Whether a walk from `a` goes straight to `b` on their plane, meeting no
// obstacle: then the walk is the straight line and needs no search. A walk
// along a direction, and an obstacle sweep along it, cost a fraction of a
// search between two points.
bool StraightWalk(AgWorld* w, const AgPos& a, const AgPos& b) {
  const WorldSvc& svc = WorldSvcGet();
  if (a.plane != b.plane || !svc.MapWalkDirection || !svc.MapPathLineWalk) return false;
  const AgPos from = AgPathPos(a);
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float dir[2] = {dx, dy};
  AgPos points[kWalkPoints];
  ++w->track.pathQueries;
  const uint32_t n = std::min(svc.MapWalkDirection(from, dir, kWalkPoints, points), kWalkPoints);
  if (n == 0) return false;
  const float lenSq = dx * dx + dy * dy;
  for (uint32_t i = 0; i < n; ++i) {
    const AgPos& q = points[i];
    if (q.plane != from.plane) return false;
    // Off the line by the cross product over the length, without a root.
    const float cross = (q.x - a.x) * dy - (q.y - a.y) * dx;
    if (cross * cross > kOnLine * kOnLine * lenSq) return false;
  }
  if (DistSq(points[n - 1], b) > kOnLine * kOnLine) return false;
  // The sweep's velocity covers the line in one second; it looks in the
  // line's box, a unit wider so that a line along an axis has one.
  const float query[4] = {std::min(a.x, b.x) - 1, std::min(a.y, b.y) - 1, std::max(a.x, b.x) + 1,
                          std::max(a.y, b.y) + 1};
  float centre[2], radius;
  return svc.MapPathLineWalk(from, dir, 0, query, centre, &radius) > 1;
}

float PathDistance(AgWorld* w, const AgPos& a, const AgPos& b, float limit) {
  // A walk is never shorter than the straight line, and a step too short to
  // search is its own length; so is a straight walk that reaches the end.
  const float dSq = DistSq(a, b);
  if (!(dSq <= limit * limit)) return limit + 1;
  if (dSq < 1 && a.plane == b.plane) return std::sqrt(dSq);
  if (StraightWalk(w, a, b)) return std::sqrt(dSq);
  const auto fn = WorldSvcGet().MapPathDistance;
  if (!fn) return std::sqrt(dSq);
  ++w->track.pathQueries;
  return fn(AgPathPos(a), AgPathPos(b), limit);
}

// ---- Comparing the server's motion with a prediction ------------------------------------

// Whether `at` lies within reach of the segment from `from` to `to`.
bool NearSegment(AgWorld* w, const AgPos& at, const AgPos& from, const AgPos& to) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float lenSq = dx * dx + dy * dy;
  if (lenSq == 0) return DistSq(at, from) <= kNearPrediction * kNearPrediction;
  const float f = std::clamp(((at.x - from.x) * dx + (at.y - from.y) * dy) / lenSq, 0.0f, 1.0f);
  const AgPos nearest = f >= 0.99f ? to : AgPos{from.x + f * dx, from.y + f * dy, from.plane, 0};
  return PathDistance(w, at, nearest, kNearPrediction) <= kNearPrediction;
}

// Accepts the server-world agent's motion against the slot's prediction, or
// answers false.
bool Compare(AgWorld* w, AgTrackSlot& s, AgentRec* a) {
  EDASSERT(s.tracked && a->world == AG_WORLD_SERVER);
  if ((AgIsMoving(a) && a->facingMode == kServerDrivenMode) || !AgPosIsSet(a->position)) return true;
  const AgPos at = AgAgentPositionAt(w, a, Clock(w, AG_WORLD_SERVER));
  AgTrackPoint* matched = nullptr;
  AgPos end = s.goal;
  for (AgTrackPoint* p = s.newest; p; end = p->position, p = p->next)
    if (NearSegment(w, at, p->position, AgPosIsSet(end) ? end : p->position)) matched = p;
  if (matched) {
    matched->next = nullptr;
    return true;
  }
  // Off the prediction: acceptable only while the client-world agent can
  // walk back to the server's position unhindered.
  const AgentRec* c = AgFind(w, AG_WORLD_CLIENT, a->id);
  if (!c || !AgPosIsSet(c->position)) return false;
  const AgPos mine = AgAgentPositionAt(w, c, Clock(w, AG_WORLD_CLIENT));
  if (PathDistance(w, at, mine, kCatchUp) > kCatchUp) return false;
  const auto walk = WorldSvcGet().MapWalkToPoint;
  if (!walk) return false;
  AgPos points[kWalkPoints];
  ++w->track.pathQueries;
  const uint32_t n = std::min(walk(AgPathPos(at), AgPathPos(mine), kCatchUp, kWalkPoints, points), kWalkPoints);
  return n > 0 && AgAgentLineFree(w, a, at, points[n - 1]);
}

// ---- Steering the client world ------------------------------------------------------------

// The position of a point's motion at `time`, which ends at `end` by `endTime`.
AgPos Along(const AgWorld* w, const AgTrackPoint* p, const AgPos& end, uint32_t endTime, uint32_t time) {
  if (int32_t(time - endTime) >= 0 && AgPosIsSet(end)) return end;
  const int32_t dt = std::max(int32_t(time - p->time), 0);
  AgPos q = p->position;
  q.x += p->velocity[0] * 0.001f * float(dt);
  q.y += p->velocity[1] * 0.001f * float(dt);
  // The server's velocity need not lead to its end point.
  AgClampToBounds(w, &q.x, &q.y);
  return q;
}

struct Steer {
  AgPos target = AgPosUnset();
  AgPos destination = AgPosUnset();
  float speedFactor = 1;
  uint32_t facingMode = 0;
};

// Where the track puts the agent at `t`, and where it is heading; the
// history older than the point used is cut off.
Steer FindOnTrack(const AgWorld* w, AgTrackSlot& s, const AgPos& p, uint32_t t, bool agentStands) {
  Steer out;
  if (int32_t(t - s.goalTime) > kWindowMs) {
    out.target = AgPosIsSet(s.goal) ? s.goal : s.newest->position;
    return out;
  }
  AgTrackPoint* point = s.newest;
  AgPos end = s.goal;
  uint32_t endTime = s.goalTime;
  const AgTrackPoint* oldest = point;
  while (point && int32_t(point->time - t) > kWindowMs) {
    end = point->position;
    endTime = point->time;
    oldest = point;
    point = point->next;
  }
  if (!point) {
    out.target = oldest->position;
    return out;
  }
  if (!AgPosIsSet(end)) end = point->position;

  // The first point's place at t, unless a nearer one of the window holds.
  AgTrackPoint* chosen = point;
  const uint32_t firstAt = int32_t(t - endTime) < 0 ? t : endTime;
  out.target = Along(w, point, end, endTime, firstAt);
  if (Moves(point)) out.destination = end;
  float bestSq = kStray * kStray;
  for (;;) {
    AgPos candidate = point->position;
    if (Moves(point)) {
      const float dx = end.x - point->position.x, dy = end.y - point->position.y;
      const float lenSq = dx * dx + dy * dy;
      const float f =
          lenSq > 0 ? std::clamp(((p.x - point->position.x) * dx + (p.y - point->position.y) * dy) / lenSq, 0.0f, 1.0f)
                    : 0.0f;
      const int64_t span = std::max(int32_t(endTime - point->time), 0);
      // On the segment (f and span are not negative: adding a half rounds),
      // then within the window.
      int64_t off = int64_t(int32_t(point->time - t)) + int64_t(double(f) * double(span) + 0.5);
      off = std::clamp<int64_t>(off, -kWindowMs, kWindowMs);
      EDASSERTMSG(off >= -kWindowMs && off <= kWindowMs, "track time outside the window");
      candidate = Along(w, point, end, endTime, t + uint32_t(int32_t(off)));
    }
    const float dSq = DistSq(candidate, p);
    if (dSq <= bestSq) {
      bestSq = dSq;
      chosen = point;
      out.target = candidate;
      out.destination = Moves(point) ? end : AgPosUnset();
    }
    if ((agentStands && bestSq < kStray * kStray) || int32_t(t - point->time) > kWindowMs || !point->next) break;
    end = point->position;
    endTime = point->time;
    point = point->next;
  }
  chosen->next = nullptr;
  out.speedFactor = chosen->speedFactor;
  out.facingMode = chosen->facingMode;
  return out;
}

void SteerAgent(AgWorld* w, AgTrackSlot& s, AgentRec* c, uint32_t t) {
  const AgPos p = AgAgentPositionAt(w, c, t);
  const Steer to = FindOnTrack(w, s, p, t, !AgIsMoving(c));
  EDASSERTMSG(AgPosIsSet(to.target), "track target unset");
  auto head = [&] {
    c->speedFactor = to.speedFactor;
    c->facingMode = to.facingMode;
    AgPos d = to.destination;
    d.plane = UINT32_MAX;  // the agent keeps its plane
    AgAgentMove(w, c, d, 0);
  };
  if (PathDistance(w, to.target, p, kStray) > kStray) {
    AgAgentPut(w, c, to.target);
    if (AgPosIsSet(to.destination) && !SamePlace(to.destination, to.target)) head();
  } else if (AgPosIsSet(to.destination) && !SamePlace(to.destination, p) &&
             !SamePlace(to.destination, c->destination)) {
    head();
  }
}

// Whether the bounds leave (x, y) as it is, with a margin for rounding.
bool AgTrackWellInside(const AgWorld* w, double x, double y) {
  return x > w->bounds[0] + 1 && x < w->bounds[2] - 1 && y > w->bounds[1] + 1 && y < w->bounds[3] - 1;
}

// For AgTrackSteadyUntil: at client time tt, whether the walking agent is
// compared with its track's single stretch away from every clamp the
// comparison makes, and within kSteadyDist of the point it is compared with.
// Every quantity here is linear in tt, so what holds at two times holds
// between (the distance is convex in tt).
bool AgTrackSteadyAt(const AgWorld* w, const AgTrackSlot& s, const AgentRec* c, uint32_t tt) {
  const AgTrackPoint* pt = s.newest;
  // The client position (PositionAt, short of the clamp to the bounds).
  const double dt = 0.001 * double(int32_t(tt - c->stateTime));
  const double px = c->position.x + c->velocity[0] * dt, py = c->position.y + c->velocity[1] * dt;
  if (!AgTrackWellInside(w, px, py)) return false;
  // FindOnTrack's projection on the stretch, its time rounded to the ms and
  // clamped to the window, then the track's place at that time (Along).
  const double ex = s.goal.x - pt->position.x, ey = s.goal.y - pt->position.y, lenSq = ex * ex + ey * ey;
  if (!(lenSq > 0)) return false;
  const double f = ((px - pt->position.x) * ex + (py - pt->position.y) * ey) / lenSq;
  if (!(f > 1e-4 && f < 1 - 1e-4)) return false;
  const double span = double(std::max(int32_t(s.goalTime - pt->time), 0));
  const double along = f * span;  // ms past the point
  const double off = along - double(int32_t(tt - pt->time));
  if (!(off > -kWindowMs + 1 && off < kWindowMs - 1 && along >= 1 && along + 1 < span)) return false;
  const double qx = pt->position.x + pt->velocity[0] * 0.001 * along;
  const double qy = pt->position.y + pt->velocity[1] * 0.001 * along;
  if (!AgTrackWellInside(w, qx, qy)) return false;
  // The rounding of the time to the ms, and of the floats.
  const double vx = pt->velocity[0], vy = pt->velocity[1];
  const double slack = 0.0005 * std::sqrt(vx * vx + vy * vy) + 0.05;
  return std::sqrt((qx - px) * (qx - px) + (qy - py) * (qy - py)) + slack <= kSteadyDist;
}

// The latest client time up to which steering would leave the untracked
// client agent `c` as it is (no put, no move, no history cut) while neither
// its track nor its motion changes; t when that is not known past this frame.
// Two cases are known: the agent stands where a track that ended put it;
// or it walks the track's single stretch to the track's goal, near it.
uint32_t AgTrackSteadyUntil(const AgWorld* w, const AgTrackSlot& s, const AgentRec* c, uint32_t t) {
  const AgTrackPoint* pt = s.newest;
  if (!pt || s.tracked || !AgPosIsSet(s.goal) || !AgPosIsSet(c->position)) return t;
  if (!AgIsMoving(c)) {
    // FindOnTrack answers the goal once past the window; the agent, with no
    // velocity, stays where it is.
    if (c->velocity[0] != 0 || c->velocity[1] != 0 || int32_t(t - s.goalTime) <= kWindowMs) return t;
    const AgPos p = AgAgentPositionAt(w, c, t);
    if (p.plane != s.goal.plane || !(std::sqrt(double(DistSq(s.goal, p))) <= kSteadyDist)) return t;
    return t + uint32_t(kSteadyMs);
  }
  // One stretch, within the window, heading where the client agent heads,
  // on the same plane (so that no path query is asked).
  if (pt->next || !Moves(pt) || !AgPosIsSet(c->moveTarget) || !SamePlace(c->destination, s.goal) ||
      c->position.plane != pt->position.plane || int32_t(pt->time - t) > kWindowMs)
    return t;
  // Up to the end of the stretch's window and the client's arrival.
  int32_t span = std::min(kSteadyMs, int32_t(s.goalTime - t) + kWindowMs);
  span = std::min(span, int32_t(c->arrivalTime - t) - 1);
  if (span <= 0 || !AgTrackSteadyAt(w, s, c, t) || !AgTrackSteadyAt(w, s, c, t + uint32_t(span))) return t;
  return t + uint32_t(span);
}

void EndTracking(AgTrackSlot& s) {
  if (!s.tracked) return;
  s.tracked = 0;
  s.newest = nullptr;
}

}  // namespace

void* AgTrackBlock::operator new(size_t size) { return MEMALLOC(size, 0); }
void AgTrackBlock::operator delete(void* p) { MemFree(p); }

void AgTrackShiftTimes(AgTrack* t, uint32_t shift) {
  for (AgTrackBlock* b : t->blocks)
    for (uint32_t i = 0; i < b->count; ++i) b->points[i].time += shift;
  for (uint32_t id : t->held)
    if (t->slots[id].newest) t->slots[id].goalTime += shift;
  // Every queued time moves with the points; what was steady is looked at again.
  for (AgTrackDue& d : t->staleQueue) d.time += shift;
  t->steadyQueue.clear();
  for (uint32_t id : t->held) {
    t->slots[id].steady = false;
    AgTrackTouch(*t, id);
  }
}

AgPos AgPathPos(AgPos p) {
  const auto count = WorldSvcGet().MapPathPlaneCount;
  if (count && p.plane >= count()) p.plane = 0;
  return p;
}

// ---- Pacing ---------------------------------------------------------------------------------

int32_t AgTrackPace(AgWorld* w, int32_t elapsedMs) {
  const uint32_t step = uint32_t(elapsedMs);
  // Saturates: a lag that long has stopped the clock anyway.
  w->lag = w->lag > UINT32_MAX - step ? UINT32_MAX : w->lag + step;
  const uint32_t n = PaceFactor(w->lag, w->lead);
  EDASSERT(n <= 33);
  const uint64_t x = uint64_t(step) * n + w->paceRemainder;
  w->paceRemainder = uint32_t(x % 32);
  const uint64_t paced = x / 32;
  if (w->lag >= AG_LAG_SLOW && w->previousLag < AG_LAG_SLOW) AgSendStalled();
  if (w->lag < AG_LAG_SLOW && w->previousLag >= AG_LAG_SLOW) AgSendRecovered();
  w->previousLag = w->lag;
  return paced > INT32_MAX ? INT32_MAX : int32_t(paced);
}

// ---- Recording ------------------------------------------------------------------------------

void AgTrackRecord(AgWorld* w, const AgentRec* a) {
  AgTrack& tr = w->track;
  if (!AgPosIsSet(a->position) || a->id >= tr.slots.size()) return;
  const uint32_t t = Clock(w, a->world);
  const AgPos p = AgAgentPositionAt(w, a, t);
  const bool moving = AgIsMoving(a);
  const AgPos goal = moving ? a->moveTarget : p;
  const uint32_t goalTime = moving ? a->arrivalTime : t;
  AgTrackSlot& s = tr.slots[a->id];
  AgTrackTouch(tr, a->id);
  const AgTrackPoint* last = s.newest;
  if (last && int32_t(t - last->time) <= kRepeatMs && SamePlace(s.goal, goal) &&
      last->velocity[0] == a->velocity[0] && last->velocity[1] == a->velocity[1] && last->speed == a->speed &&
      last->speedFactor == a->speedFactor && last->facingMode == a->facingMode) {
    if (!moving) {
      s.goal = goal;
      s.goalTime = goalTime;
    }
    return;
  }
  // Taken first: a reused block may end this id's history.
  AgTrackBlock* block;
  AgTrackPoint* point = NewPoint(&tr, t, &block);
  *point = {t, s.newest, p, {a->velocity[0], a->velocity[1]}, a->speed, a->speedFactor, a->facingMode};
  if (s.newest && s.newestBlock != block) {
    EDASSERT(s.newestBlock->incomingCount < AG_TRACK_BLOCK_POINTS);
    s.newestBlock->incoming[s.newestBlock->incomingCount++] = point;
  }
  s.newest = point;
  s.newestBlock = block;
  s.goal = goal;
  s.goalTime = goalTime;
  AgTrackDuePush(tr, tr.staleQueue, t, a->id, AgTrackStaleCurrent);
}

void AgTrackMotionChanged(AgWorld* w, AgentRec* a) {
  AgTrack& tr = w->track;
  AgTrackTouch(tr, a->id);
  // A removal puts the agent where it is; its track has no more use.
  if (a->id >= tr.slots.size() || (a->flags & AG_FLAG_REMOVED) || !(a->flags & AG_FLAG_PLACED)) return;
  AgTrackSlot& s = tr.slots[a->id];
  if (s.tracked && a->world == AG_WORLD_SERVER) {
    if (Compare(w, s, a)) return;
    EndTracking(s);
    AgTrackRecord(w, a);
    AgTrackResyncAll(w);
  } else if (s.tracked || a->world == AG_WORLD_SERVER) {
    AgTrackRecord(w, a);
  }
}

// ---- The frame's steering -------------------------------------------------------------------

void AgTrackReconcile(AgWorld* w) {
  AgTrack& tr = w->track;
  const uint32_t t = Clock(w, AG_WORLD_CLIENT);
  if (tr.steerEveryFrame)
    for (uint32_t id : tr.held) tr.steerDue.Add(id);
  // Agents whose steady time ran out are steered again.
  while (!tr.steadyQueue.empty() && int32_t(t - tr.steadyQueue.front().time) > 0) {
    const AgTrackDue d = AgTrackDuePop(tr.steadyQueue);
    if (AgTrackSteadyCurrent(tr, d)) {
      tr.slots[d.id].steady = false;
      tr.steerDue.Add(d.id);
    }
  }
  // By id, as every agent would be steered in turn; the others would be left
  // as they are. Steering one may change others: those after it are steered
  // in this walk, those before it at the next frame.
  for (uint32_t id = AgTrackNextIn(tr.steerDue, 0); id != UINT32_MAX; id = AgTrackNextIn(tr.steerDue, id + 1)) {
    AgentRec* c = id < tr.slots.size() && tr.slots[id].newest && !tr.slots[id].tracked
                      ? AgFind(w, AG_WORLD_CLIENT, id)
                      : nullptr;
    if (!c || (c->flags & AG_FLAG_REMOVED) || !(c->flags & AG_FLAG_PLACED)) {
      // Nothing to steer until a record, the tracking's end or a placing touches it.
      tr.steerDue.Drop(id);
      continue;
    }
    tr.slots[id].steady = false;
    SteerAgent(w, tr.slots[id], c, t);
    AgTrackSlot& s = tr.slots[id];
    const uint32_t until = AgTrackSteadyUntil(w, s, c, t);
    // Not known to stay: steered again at the next frame.
    if (until == t) continue;
    s.steady = true;
    s.steadyUntil = until;
    AgTrackDuePush(tr, tr.steadyQueue, until, id, AgTrackSteadyCurrent);
    tr.steerDue.Drop(id);
  }
  // Tracks gone quiet get a point; by id, as a walk over them would.
  std::vector<uint32_t>& quiet = tr.staleScratch;
  quiet.clear();
  while (!tr.staleQueue.empty() && int32_t(t - tr.staleQueue.front().time) > kStaleMs) {
    const AgTrackDue d = AgTrackDuePop(tr.staleQueue);
    if (AgTrackStaleCurrent(tr, d)) quiet.push_back(d.id);
  }
  std::sort(quiet.begin(), quiet.end());
  quiet.erase(std::unique(quiet.begin(), quiet.end()), quiet.end());
  for (uint32_t id : quiet) {
    const AgTrackSlot& s = tr.slots[id];
    if (!s.newest || int32_t(t - s.newest->time) <= kStaleMs) continue;
    const AgentRec* a = AgFind(w, s.tracked ? AG_WORLD_CLIENT : AG_WORLD_SERVER, id);
    if (a && !(a->flags & AG_FLAG_REMOVED)) AgTrackRecord(w, a);
    // No new point (the server clock is behind): looked at again next frame.
    const AgTrackSlot& after = tr.slots[id];
    if (after.newest && int32_t(t - after.newest->time) > kStaleMs)
      AgTrackDuePush(tr, tr.staleQueue, after.newest->time, id, AgTrackStaleCurrent);
  }
}

// ---- Slots and tracking ---------------------------------------------------------------------

void AgTrackSlotNew(AgWorld* w, uint32_t agentId) {
  AgTrack& tr = w->track;
  if (tr.slots.size() <= agentId) tr.slots.resize(size_t(agentId) + 1);
  // The record is in its world already: the first of the id's two joins the walk.
  const size_t at = AgTrackHeldFrom(tr, agentId);
  if (at == tr.held.size() || tr.held[at] != agentId) tr.held.insert(tr.held.begin() + ptrdiff_t(at), agentId);
  AgTrackTouch(tr, agentId);
  // A new agent under the id is not the player's agent of before.
  if (agentId == tr.lastTracked) tr.lastTracked = 0;
  ++tr.agents;
}

void AgTrackSlotRelease(AgWorld* w, uint32_t agentId) {
  AgTrack& tr = w->track;
  EDASSERTMSG(tr.agents > 0, "track slot released with no agent");
  if (agentId < tr.slots.size()) tr.slots[agentId] = AgTrackSlot{};
  // The record has left its world: the id leaves the walk with its last one.
  if (!AgFind(w, AG_WORLD_SERVER, agentId) && !AgFind(w, AG_WORLD_CLIENT, agentId)) {
    const size_t at = AgTrackHeldFrom(tr, agentId);
    if (at < tr.held.size() && tr.held[at] == agentId) tr.held.erase(tr.held.begin() + ptrdiff_t(at));
  }
  if (--tr.agents == 0) {
    tr.lastTracked = 0;
    AgTrackFreeBlocks(&tr);
    std::vector<AgTrackSlot>().swap(tr.slots);
    std::vector<uint32_t>().swap(tr.held);
    tr.steerDue = AgIdSet{};
    std::vector<AgTrackDue>().swap(tr.steadyQueue);
    std::vector<AgTrackDue>().swap(tr.staleQueue);
    std::vector<uint32_t>().swap(tr.staleScratch);
  }
}

void AgTrackFreeBlocks(AgTrack* tr) {
  for (AgTrackBlock* b : tr->blocks) delete b;
  std::vector<AgTrackBlock*>().swap(tr->blocks);
  for (AgTrackSlot& s : tr->slots) s.newest = nullptr;
  tr->staleQueue.clear();
  for (uint32_t id : tr->held) AgTrackTouch(*tr, id);
}

void AgTrackStart(AgWorld* w, uint32_t agentId) {
  AgTrack& tr = w->track;
  EDASSERT(agentId < tr.slots.size());
  AgTrackSlot& s = tr.slots[agentId];
  if (s.tracked) return;
  s.newest = nullptr;
  tr.lastTracked = agentId;
  s.tracked = 1;
  AgTrackTouch(tr, agentId);
}

void AgTrackEnd(AgWorld* w, uint32_t agentId) {
  if (agentId < w->track.slots.size()) EndTracking(w->track.slots[agentId]);
  AgTrackTouch(w->track, agentId);
}

void AgTrackEndAll(AgWorld* w) {
  for (AgTrackSlot& s : w->track.slots) EndTracking(s);
  AgTrackSteerAll(w);
}

void AgTrackSteerAll(AgWorld* w) {
  for (uint32_t id : w->track.held) AgTrackTouch(w->track, id);
}

bool AgTrackIsTracked(const AgWorld* w, uint32_t agentId) {
  const AgTrack& tr = w->track;
  return (agentId < tr.slots.size() && tr.slots[agentId].tracked) || (agentId && agentId == tr.lastTracked);
}

void AgTrackResyncAll(AgWorld* w) {
  const std::vector<AgentRec*>& servers = w->worlds[AG_WORLD_SERVER].agents;
  for (size_t id = 0; id < servers.size(); ++id) {
    const AgentRec* from = servers[id];
    AgentRec* to = AgFind(w, AG_WORLD_CLIENT, uint32_t(id));
    if (!to || (to->flags & AG_FLAG_REMOVED)) continue;
    AgTrackEnd(w, uint32_t(id));
    // The player's own agent keeps the turn it was given locally.
    if (from && !(from->flags & AG_FLAG_REMOVED)) AgAgentCopy(w, to, from, id != w->track.lastTracked);
  }
}
