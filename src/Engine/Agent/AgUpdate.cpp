// An agent's movement and turning. An agent holds a state at a state time
// and a constant velocity; everything later is extrapolated, and the agent
// asks its world's timer to call it back at the next moment something must
// change: arrival, turn end, leaving its cells, a possible collision with an
// obstacle or with another agent.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Engine/Agent/WorldSvcApi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <span>

namespace {

constexpr float kAgUpdatePi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kAgUpdatePi;
constexpr uint32_t kEndlessTurnMs = 0x1FFFFFFF;
constexpr float kNoContactSeconds = 536870.9375f;
constexpr double kAvoidCapMs = 60000.0;
constexpr uint32_t kMaxDetours = 6;
constexpr uint32_t kAgUpdateWalkPoints = 4;

float WrapAngle(float a) {
  a = std::fmod(a, kTwoPi);
  if (a > kAgUpdatePi) a -= kTwoPi;
  if (a < -kAgUpdatePi) a += kTwoPi;
  return a;
}

float KnownAngle(const AgentRec* a) { return std::isinf(a->angle) ? std::atan2(a->facing[1], a->facing[0]) : a->angle; }

bool Turning(const AgentRec* a) { return a->turnEndTime != 0; }

uint32_t AgUpdateClock(const AgWorld* w, const AgentRec* a) { return w->worlds[a->world].timer.clock; }

inline AgPos PositionAt(const AgWorld* w, const AgentRec* a, uint32_t t) {
  if (!AgPosIsSet(a->position)) return a->position;
  if (AgIsMoving(a) && AgTimeReached(a->arrivalTime, t) && AgPosIsSet(a->moveTarget)) return a->moveTarget;
  AgPos p = a->position;
  const float dt = 0.001f * float(int32_t(t - a->stateTime));
  p.x += a->velocity[0] * dt;
  p.y += a->velocity[1] * dt;
  AgClampToBounds(w, &p.x, &p.y);
  p.extra = 0;
  return p;
}

Vec2 At(const AgPos& p) { return {p.x, p.y}; }
Vec2 Velocity(const AgentRec* a) { return {a->velocity[0], a->velocity[1]}; }

bool Pathable(const AgPos& p) {
  const auto fn = WorldSvcGet().MapIsPointPathable;
  return fn && AgPosIsSet(p) && fn(AgPathPos(p));
}

// Seconds until the agent moving from `from` with `v` meets an obstacle
// inside its obstacle-layer cells; +infinity when none.
float LineWalk(const AgentRec* a, const AgPos& from, Vec2 v, Vec2* centre, float* obstacleRadius) {
  *centre = {0, 0};
  *obstacleRadius = 0;
  const auto fn = WorldSvcGet().MapPathLineWalk;
  if (!fn) return INFINITY;
  const AgCellRect& r = a->cells[AG_LAYER_OBSTACLE];
  const float limit[4] = {r.x0 * AG_CELL_SIZE, r.y0 * AG_CELL_SIZE, r.x1 * AG_CELL_SIZE, r.y1 * AG_CELL_SIZE};
  const float vel[2] = {v.x, v.y};
  float c[2] = {0, 0};
  const float s = fn(AgPathPos(from), vel, a->radius, limit, c, obstacleRadius);
  *centre = {c[0], c[1]};
  return s > kNoContactSeconds || std::isnan(s) ? INFINITY : s;
}

// Cosine between u and v above 0.5, without roots.
bool Ahead(Vec2 u, Vec2 v) {
  const float dot = Vec2Dot(u, v);
  return dot > 0 && dot * dot > 0.25f * Vec2LengthSq(u) * Vec2LengthSq(v);
}

// The smallest s >= 0 at which |rel + relV s|^2 = distSq, for a pair not yet
// within the distance; +infinity when they never get that close. Inlined:
// the neighbour walks call it for every pair.
[[gnu::always_inline]] inline double ContactSeconds(Vec2 rel, Vec2 relV, float distSq) {
  const double qa = double(relV.x) * relV.x + double(relV.y) * relV.y;
  if (qa == 0) return INFINITY;
  const double qb = 2 * (double(rel.x) * relV.x + double(rel.y) * relV.y);
  const double qc = double(rel.x) * rel.x + double(rel.y) * rel.y - distSq;
  const double disc = qb * qb - 4 * qa * qc;
  if (disc < 0) return INFINITY;
  const double s = (-qb - std::sqrt(disc)) / (2 * qa);
  return s < 0 ? INFINITY : s;
}

uint32_t AvoidAt(uint32_t t, double seconds) {
  return AgNonZero(t + uint32_t(std::min(std::ceil(seconds * 1000.0), kAvoidCapMs)));
}

// `candidate` earlier than `current` (0: none) as seen from t.
bool Earlier(uint32_t candidate, uint32_t current, uint32_t t) {
  return !current || int32_t(candidate - t) < int32_t(current - t);
}

void QueueNotice(AgWorld* w, AgentRec* a, uint32_t kind, uint32_t* value) {
  if (a->world == AG_WORLD_CLIENT) AgNotifyQueue(w, kind, a, nullptr, *value);
  *value = 0;
}

void EndTurn(AgentRec* a) {
  a->turnEndTime = 0;
  a->turnRate = a->targetAngle = 0;
}

void SetAngle(AgentRec* a, float angle) {
  a->angle = angle;
  a->facing[0] = std::cos(angle);
  a->facing[1] = std::sin(angle);
}

// Item by item: the straight stretch to `target`.
void MoveTo(AgWorld* w, AgentRec* a, AgPos target, bool onDetour, bool setFacing) {
  EDASSERTMSG(AgPosIsSet(target) && AgPosIsSet(a->position), "agent move: position or target unset");
  AgMapCheckInside(&w->worlds[a->world].map, target.x, target.y);
  AgAgentSync(w, a);
  if (Pathable(a->position)) a->lastValid = a->position;
  if (!(a->flags & AG_FLAG_SELF_TURN)) EndTurn(a);
  if (onDetour) {
    a->flags |= AG_FLAG_ON_DETOUR;
  } else {
    a->flags &= ~AG_FLAG_ON_DETOUR;
    a->detourCount = 0;
  }
  a->moveTarget = target;
  const Vec2 d = Vec2Diff(At(target), At(a->position));
  const float lenSq = Vec2LengthSq(d);
  const float v = a->speed * a->speedFactor;
  if (lenSq <= 1) {
    a->position = target;
    a->arrivalTime = AgNonZero(a->stateTime + 1);
    a->velocity[0] = a->velocity[1] = 0;
  } else if (!(v > 0)) {
    // No speed: the agent stands with its move kept, resumed by a speed.
    a->arrivalTime = 0;
    a->velocity[0] = a->velocity[1] = 0;
  } else {
    const float len = std::sqrt(lenSq);
    a->arrivalTime = AgNonZero(a->stateTime + uint32_t(std::floor(double(len) * 1000.0 / v)));
    const Vec2 u = Vec2Scaled(d, 1.0f / len);
    a->velocity[0] = u.x * v;
    a->velocity[1] = u.y * v;
    if (setFacing) AgAgentSetFacing(a, u.x, u.y, a->facingMode);
  }
  AgNearMoved(w, a);
  AgTrackMotionChanged(w, a);
}

void TurnEnd(AgWorld* w, AgentRec* a) {
  const float target = a->targetAngle;
  AgAgentSync(w, a);
  if (!std::isinf(target)) SetAngle(a, target);
  EndTurn(a);
  QueueNotice(w, a, AG_NOTICE_TURN_ENDED, &a->turnNotice);
}

// What an agent's collision distances depend on, kept apart from the record
// so that a scan can be finished after the agent has changed.
struct Collider {
  uint32_t id, kind, stanceCode, destinationAgent;
  float radius, innerRadius;
};
Collider ColliderOf(const AgentRec* a) {
  return {a->id, a->kind, a->stanceCode, a->destinationAgent, a->radius, a->innerRadius};
}

float KindSpacing(const AgWorld* w, uint32_t kind) {
  return kind <= AG_KIND_MAX ? w->kinds[kind].spacing : AG_KIND_SPACING;
}

// Inlined into the neighbour walks, which call it for every pair.
[[gnu::always_inline]] inline float CollisionDistSq(const AgWorld* w, const Collider& a, const AgentRec* b) {
  float d;
  if (a.kind != b->kind) {
    d = a.radius + b->radius;
  } else if (a.stanceCode != 0 && a.stanceCode == b->stanceCode && a.destinationAgent != b->id &&
             b->destinationAgent != a.id) {
    d = 2 * std::min(a.innerRadius, b->innerRadius);
  } else {
    d = a.radius + b->radius + KindSpacing(w, a.kind);
  }
  return d * d;
}

// At least the collision distance of `a` to any agent of the grid.
float CollisionReach(const AgWorld* w, const Collider& a, const AgNearGrid* g) {
  const float own = std::max(std::fabs(a.radius), std::fabs(a.innerRadius));
  return 2 * std::max(own, g->radius) + std::fabs(KindSpacing(w, a.kind));
}

// The ids, in order, of the agents registered in `layer` within `rect` that
// may stand within the reach `r` of the grid `g` now, or are in `also`;
// every agent registered there when there is no grid or no finite reach.
// With `seen`, the ids in it are left out, and it becomes the answer's set
// including them. With `only`, the ids outside it are left out too. The
// answer holds until the next call.
std::span<const uint32_t> Candidates(AgWorld* w, uint32_t world, uint32_t layer, AgCellRect rect, AgNearGrid* g,
                                     const AgNearReach& r, const AgIdSet* also = nullptr, AgIdSet* seen = nullptr,
                                     const AgIdSet* only = nullptr) {
  const AgIdSet& all = AgMapQueryKept(&w->worlds[world].map, layer, rect);
  // Word i of every array below is word all.base + i of the id range.
  const size_t size = all.words.size(), base = all.base;
  const uint32_t* in = all.words.data();
  // When `also` holds every agent registered there (the avoidance scan's
  // last level while they all move), the walk over the grid adds nothing:
  // with or without it the answer is every agent registered there.
  bool covered = g && also && !only;
  for (size_t word = 0; covered && word < size; ++word) covered = !(in[word] & ~also->WordAt(base + word));
  AgIdSet& marks = w->nearScratch;
  bool near = false;
  if (!covered) {
    marks.words.assign(size, 0);
    marks.base = uint32_t(base);
    near = g && AgNearSelect(g, r, also, &marks);
  }
  if (seen) seen->Cover(base, base + size);
  std::vector<uint32_t>& ids = w->nearIds;
  if (ids.size() < size * 32) ids.resize(size * 32);
  const uint32_t* mask = marks.words.data();
  uint32_t* before = seen ? seen->words.data() + (base - seen->base) : nullptr;
  uint32_t* out = ids.data();
  size_t count = 0;
  const AgIdSet* within = near ? only : nullptr;
  for (size_t word = 0; word < size; ++word) {
    uint32_t bits = in[word] & (near ? mask[word] : ~0u);
    if (within) bits &= within->WordAt(base + word);
    if (before) {
      const uint32_t now = bits;
      bits &= ~before[word];
      before[word] = now;
    }
    for (; bits; bits &= bits - 1) out[count++] = uint32_t((base + word) * 32 + std::countr_zero(bits));
  }
  return {ids.data(), count};
}

// Takes a detour round the contact point when one is left and usable.
bool TakeDetour(AgWorld* w, AgentRec* a, float cx, float cy, float clearanceSq) {
  if (a->detourCount >= kMaxDetours) return false;
  AgPos point;
  if (!AgAgentDetourPoint(w, a, cx, cy, clearanceSq, &point)) return false;
  const uint32_t taken = a->detourCount + 1;
  MoveTo(w, a, point, true, false);
  a->detourCount = taken;
  return true;
}

}  // namespace

// ---- Where the agent is and where it faces -------------------------------------------

AgPos AgAgentPositionAt(const AgWorld* w, const AgentRec* a, uint32_t t) { return PositionAt(w, a, t); }

float AgAgentAngleAt(const AgentRec* a, uint32_t t) {
  const float angle = KnownAngle(a);
  if (!Turning(a)) return angle;
  const float turned = float(int32_t(t - a->stateTime)) * a->turnRate * 0.001f;
  // An endless turn goes the way its infinity points: the character client
  // turns right with -infinity and left with +infinity.
  if (std::isinf(a->targetAngle)) return WrapAngle(angle + std::copysign(turned, a->targetAngle));
  const float d = WrapAngle(a->targetAngle - angle);
  return WrapAngle(angle + std::copysign(std::fabs(turned), d));
}

void AgAgentFacingAt(const AgentRec* a, uint32_t t, float out[2]) {
  if (!Turning(a)) {
    out[0] = a->facing[0];
    out[1] = a->facing[1];
    return;
  }
  if (int32_t(t - a->turnEndTime) > 0) t = a->turnEndTime;
  const float angle = AgAgentAngleAt(a, t);
  out[0] = std::cos(angle);
  out[1] = std::sin(angle);
}

void AgAgentSync(AgWorld* w, AgentRec* a) {
  const uint32_t t = AgUpdateClock(w, a);
  if (AgIsMoving(a)) {
    a->position = AgAgentPositionAt(w, a, t);
    AgMapCheckInside(&w->worlds[a->world].map, a->position.x, a->position.y);
  }
  if (Turning(a)) SetAngle(a, AgAgentAngleAt(a, t));
  a->stateTime = t;
}

// ---- Moves ---------------------------------------------------------------------------

void AgAgentMove(AgWorld* w, AgentRec* a, AgPos target, uint32_t destinationAgent) {
  EDASSERTMSG(a->flags & AG_FLAG_PLACED, "AgAgentMove: agent not placed");
  a->flags &= ~AG_FLAG_SPEED_STATE;
  if (target.plane != UINT32_MAX) a->position.plane = target.plane;
  target.plane = a->position.plane;
  a->moveTarget = a->destination = target;
  a->destinationAgent = destinationAgent;
  MoveTo(w, a, target, false, true);
  AgAgentRegisterCells(w, a);
  AgAgentBlockedCheck(w, a);
  AgAgentAvoid(w, a, 1, false);
  AgAgentScheduleNeighbours(w, a, false);
  AgAgentSchedule(w, a);
}

void AgAgentSetSpeed(AgWorld* w, AgentRec* a, float speed) {
  EDASSERTMSG(speed >= 0, "AgAgentSetSpeed: negative speed");
  AgAgentSync(w, a);
  a->speed = speed;
  if ((a->flags & AG_FLAG_PLACED) && AgPosIsSet(a->destination))
    AgAgentMove(w, a, a->destination, a->destinationAgent);
}

void AgAgentSetSpeedState(AgWorld*, AgentRec* a, float factor, uint32_t mode) {
  EDASSERT(factor >= 0.01f && factor <= 1.0f && mode <= 15);
  EDASSERTMSG(a->flags & AG_FLAG_PLACED, "AgAgentSetSpeedState: agent not placed");
  a->flags |= AG_FLAG_SPEED_STATE;
  a->facingMode = mode;
  a->speedFactor = factor;
}

void AgAgentSetFacing(AgentRec* a, float dx, float dy, uint32_t mode) {
  const Vec2 d{dx, dy}, r{dy, -dx}, l{-dy, dx};
  Vec2 f;
  switch (mode) {
    case 1: f = d; break;
    case 2: f = Vec2NormalizeFast(Vec2Sum(Vec2Scaled(d, 2), r)); break;
    case 3: f = Vec2NormalizeFast(Vec2Sum(Vec2Scaled(d, 2), l)); break;
    case 4: f = Vec2Scaled(d, -1); break;
    case 5: f = Vec2NormalizeFast(Vec2Diff(r, d)); break;
    case 6: f = Vec2NormalizeFast(Vec2Diff(l, d)); break;
    case 7: f = r; break;
    case 8: f = l; break;
    default: return;
  }
  a->facing[0] = f.x;
  a->facing[1] = f.y;
  a->angle = INFINITY;
}

void AgAgentStopAt(AgWorld* w, AgentRec* a, AgPos at) {
  AgAgentSync(w, a);
  a->position = at;
  a->velocity[0] = a->velocity[1] = 0;
  a->moveTarget = a->destination = AgPosUnset();
  a->destinationAgent = 0;
  if (Pathable(at)) a->lastValid = at;
  a->cellTime = a->blockedTime = a->arrivalTime = 0;
  AgNearMoved(w, a);
  AgTrackMotionChanged(w, a);
}

void AgAgentStop(AgWorld* w, AgentRec* a) {
  if (!(a->flags & AG_FLAG_PLACED)) return;
  QueueNotice(w, a, AG_NOTICE_STOPPED, &a->moveNotice);
  AgAgentSync(w, a);
  AgAgentStopAt(w, a, a->position);
  AgAgentScheduleNeighbours(w, a, false);
  AgAgentSchedule(w, a);
}

void AgAgentPut(AgWorld* w, AgentRec* a, AgPos at) {
  if (AgIsMoving(a)) {
    AgAgentStopAt(w, a, at);
  } else {
    a->position = at;
    if (Pathable(at)) a->lastValid = at;
    AgNearMoved(w, a);
    AgTrackMotionChanged(w, a);
  }
  AgAgentRegisterCells(w, a);
  a->blockedTime = 0;
  AgAgentAvoid(w, a, 1, true);
  AgAgentScheduleNeighbours(w, a, true);
  AgAgentSchedule(w, a);
}

// ---- Turns ---------------------------------------------------------------------------

void AgAgentTurn(AgWorld* w, AgentRec* a, float angle, float rate) {
  EDASSERTMSG(a->flags & AG_FLAG_PLACED, "AgAgentTurn: agent not placed");
  if (AgIsMoving(a) && !(a->flags & AG_FLAG_SELF_TURN)) return;
  // The running turn is brought up to now before the new one replaces it.
  AgAgentSync(w, a);
  a->angle = KnownAngle(a);
  a->targetAngle = angle;
  a->turnRate = rate;
  uint32_t ms = kEndlessTurnMs;
  if (!std::isinf(angle)) ms = uint32_t(std::floor(std::fabs(WrapAngle(angle - a->angle)) * 1000.0 / rate));
  a->turnEndTime = AgNonZero(a->stateTime + ms);
  AgAgentSchedule(w, a);
}

void AgAgentStopTurn(AgWorld* w, AgentRec* a) {
  if (!(a->flags & AG_FLAG_PLACED)) return;
  QueueNotice(w, a, AG_NOTICE_TURN_STOPPED, &a->turnNotice);
  AgAgentSync(w, a);
  EndTurn(a);
  AgAgentSchedule(w, a);
}

// ---- Collisions ----------------------------------------------------------------------

float AgCollisionDistSq(const AgWorld* w, const AgentRec* a, const AgentRec* b) {
  return CollisionDistSq(w, ColliderOf(a), b);
}

bool AgAgentBlockedCheck(AgWorld* w, AgentRec* a) {
  bool acted = false;
  for (;;) {
    if (!AgIsMoving(a) || !(a->flags & AG_FLAG_SOLID)) {
      a->blockedTime = 0;
      return acted;
    }
    const uint32_t t = AgUpdateClock(w, a);
    const AgPos p = PositionAt(w, a, t);
    Vec2 c;
    float obstacleRadius;
    const float s = LineWalk(a, p, Velocity(a), &c, &obstacleRadius);
    if (std::isinf(s)) {
      a->blockedTime = 0;
      return acted;
    }
    const uint32_t ms = uint32_t(std::lround(double(s) * 1000.0));
    if (ms) {
      a->blockedTime = AgNonZero(t + ms);
      return acted;
    }
    // Blocked now.
    const float clearance = obstacleRadius + a->radius;
    if (!(a->flags & AG_FLAG_KEEP_GOING) &&
        Vec2LengthSq(Vec2Diff(At(a->destination), c)) <= clearance * clearance) {
      QueueNotice(w, a, AG_NOTICE_STOPPED, &a->moveNotice);
      AgAgentStopAt(w, a, p);
      return true;
    }
    if (!TakeDetour(w, a, c.x, c.y, clearance * clearance)) {
      a->blockedTime = 0;
      return acted;
    }
    AgAgentRegisterCells(w, a);
    acted = true;
  }
}

bool AgAgentDetourPoint(AgWorld* w, AgentRec* a, float cx, float cy, float clearanceSq, AgPos* out) {
  const AgPos p = AgAgentPositionAt(w, a, AgUpdateClock(w, a));
  const Vec2 c{cx, cy}, d = At(a->destination);
  if (!AgPosIsSet(a->destination) || Vec2LengthSq(Vec2Diff(d, c)) <= clearanceSq) return false;
  const Vec2 pd = Vec2Diff(d, At(p));
  const float len = std::sqrt(Vec2LengthSq(pd));
  if (len == 0) return false;
  const float side = Vec2Dot(Vec2Diff(c, At(p)), Vec2{pd.y / len, -pd.x / len});
  float r = clearanceSq;
  MathFastSqrt(&r);
  const float along = r + 10 - std::fabs(side);
  const Vec2 v = Velocity(a);
  const Vec2 u = Vec2NormalizeFast(side >= 0 ? Vec2{-v.y, v.x} : Vec2{v.y, -v.x});
  if (Vec2LengthSq(u) == 0) return false;
  AgPos q{p.x + along * u.x, p.y + along * u.y, p.plane, 0};
  // A point off the agent map could not be moved to.
  const float* b = w->bounds;
  if (!(q.x >= b[0] && q.x <= b[2] && q.y >= b[1] && q.y <= b[3])) return false;
  if (!Pathable(q) || !AgAgentLineFree(w, a, p, q)) return false;
  const auto walk = WorldSvcGet().MapWalkDirection;
  if (!walk) return false;
  AgPos points[kAgUpdateWalkPoints];
  const float dir[2] = {q.x - p.x, q.y - p.y};
  const uint32_t n = std::min(walk(AgPathPos(p), dir, kAgUpdateWalkPoints, points), kAgUpdateWalkPoints);
  if (n == 0) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (points[i].plane != p.plane) return false;
  *out = q;
  return true;
}

bool AgAgentLineFree(AgWorld* w, AgentRec* a, AgPos from, AgPos to) {
  const uint32_t t = AgUpdateClock(w, a);
  const Vec2 dir = Vec2Diff(At(to), At(from));
  // Only agents within a collision distance of `from` can block the line.
  const Collider self = ColliderOf(a);
  AgNearGrid* g = AgNearAt(w, a->world, t);
  const AgNearReach r{from.x, from.y, 0, 0, g ? CollisionReach(w, self, g) : 0, dir.x, dir.y};
  for (uint32_t id : Candidates(w, a->world, AG_LAYER_OBSTACLE, a->cells[AG_LAYER_OBSTACLE], g, r)) {
    const AgentRec* b = AgFind(w, a->world, id);
    if (!b || b == a) continue;
    const Vec2 rel = Vec2Diff(At(PositionAt(w, b, t)), At(from));
    if (Ahead(dir, rel) && Vec2LengthSq(rel) < CollisionDistSq(w, self, b)) return false;
  }
  const float v = a->speed * a->speedFactor;
  const float len = std::sqrt(Vec2LengthSq(dir));
  const Vec2 vel = len > 0 ? Vec2Scaled(dir, v / len) : Vec2{0, 0};
  Vec2 c;
  float obstacleRadius;
  return LineWalk(a, from, vel, &c, &obstacleRadius) >= 0.0005f;
}

namespace {

// The avoidance scan looks first at the agents that could meet the mover
// within the shortest of these horizons (seconds), and farther only while
// nothing that early is found; the last level looks at every agent that
// could meet it at all.
constexpr float kAvoidHorizons[] = {0.2f, 1.0f, 2.0f, 4.0f};
constexpr uint32_t kAvoidFull = uint32_t(std::size(kAvoidHorizons));
// What a scan's own walk over the grid costs, counted in agents looked at.
constexpr float kAvoidScanCost = 16;
constexpr uint32_t kAvoidNoStop = UINT32_MAX;
constexpr uint32_t kAvoidMaxPasses = AG_AVOID_PASSES;
static_assert(kAvoidMaxPasses >= kMaxDetours + 2);

// One pass of the scan, with the mover as it was when the pass began.
struct AvoidPass {
  AgPos p;
  Vec2 va;
  Collider self;
  AgCellRect sight;
  uint32_t stopAt;  // the id of the agent the pass acted on; ids from it on are not its own
  uint32_t level;   // how far `best` looked
  uint32_t best;    // the earliest avoid time among the ids below stopAt; 0: none
  uint32_t slot;    // of the world's sets of agents looked at
};

struct AvoidContact {
  AgentRec* b = nullptr;
  Vec2 rel;
  float distSq;
};

// Scans the pass's agents at `level` up to its stop id, setting its best;
// answers the first agent within its collision distance (only at the level
// that decides the action, where every such agent is in view). The last
// level with a `bound` (seconds, above 0) looks only at the agents that could
// meet the mover within it: a meeting later cannot come before a time
// already found that far off.
AvoidContact AvoidScan(AgWorld* w, AgentRec* a, AvoidPass& pass, uint32_t level, uint32_t t, bool forced,
                       float bound = 0) {
  AvoidContact hit;
  AgNearGrid* g = AgNearAt(w, a->world, t);
  AgNearReach r{};
  const AgIdSet* also = nullptr;
  if (g) {
    // Only agents ahead of the mover count, on either level.
    const float reach = CollisionReach(w, pass.self, g);
    if (level < kAvoidFull || bound > 0) {
      // Meeting within H seconds: the other stands now within its collision
      // distance plus H seconds at the fastest speed of the mover's path.
      const float h = level < kAvoidFull ? kAvoidHorizons[level] : bound;
      r = {pass.p.x, pass.p.y, pass.va.x * h, pass.va.y * h, reach + g->speed * h * 1.001f, pass.va.x, pass.va.y};
    } else {
      // Meeting ever: a standing agent lies within its collision distance
      // of the mover's line ahead, which runs on past the grid; the others
      // may come from anywhere.
      const float speed = std::sqrt(Vec2LengthSq(pass.va));
      const float run = std::fabs(pass.p.x - g->originX) + std::fabs(pass.p.y - g->originY) +
                        float(g->nx + g->ny) * g->cell + reach + 1;
      const float k = speed > 0 ? run / speed : 0.0f;
      r = {pass.p.x, pass.p.y, pass.va.x * k, pass.va.y * k, reach, pass.va.x, pass.va.y};
      also = &g->movers;
      // A speed whose square overflows gives no line to follow.
      if (std::isinf(speed)) g = nullptr;
    }
  }
  // A deeper level looks only at the agents the pass has not looked at.
  AgIdSet& seen = w->avoidSeen[pass.slot];
  if (level == 0) {
    seen.Reset();
    pass.best = 0;
  }
  pass.level = level;
  const AgPos& p = pass.p;
  const Vec2 va = pass.va;
  for (uint32_t id : Candidates(w, a->world, AG_LAYER_OBSTACLE, pass.sight, g, r, also, &seen)) {
    if (id >= pass.stopAt) return hit;
    AgentRec* b = AgFind(w, a->world, id);
    if (!b || b == a || !(b->flags & AG_FLAG_SOLID)) continue;
    const Vec2 rel = Vec2Diff(At(PositionAt(w, b, t)), At(p));
    if (rel.x == 0 && rel.y == 0) continue;
    if (!Ahead(va, rel)) continue;
    const Vec2 relV = Vec2Diff(Velocity(b), va);
    if (!forced && Vec2Dot(rel, relV) > 0) continue;
    const float distSq = CollisionDistSq(w, pass.self, b);
    if (Vec2LengthSq(rel) <= distSq) {
      hit = {b, rel, distSq};
      pass.stopAt = id;
      return hit;
    }
    const double s = ContactSeconds(rel, relV, distSq);
    if (std::isinf(s)) continue;
    const uint32_t when = AvoidAt(t, s);
    if (Earlier(when, pass.best, t)) pass.best = when;
  }
  return hit;
}

// How the pass looks farther than `level`.
struct AvoidStep {
  uint32_t level;
  float bound;  // for the last level: seconds it need look out, 0: all
};

// The step after `level` when the earliest time found so far is `best` (0:
// none): the next horizon; or the last level at once when the line and the
// movers, with one scan's own cost, come to less than four times what the
// next horizon's reach is expected to hold with one scan's cost, or
// when `best` comes within that horizon, bounded by `best` while its reach is
// expected to hold fewer agents than the line and the movers.
AvoidStep AvoidNextStep(AgWorld* w, const AgentRec* a, const AvoidPass& pass, uint32_t level, uint32_t best,
                        uint32_t t) {
  const uint32_t next = level + 1;
  const AgNearGrid* g = AgNearAt(w, a->world, t);
  if (!g) return {kAvoidFull, 0};
  const float width = float(g->nx) * g->cell, height = float(g->ny) * g->cell;
  const float density = float(g->count) / (width * height);
  const float reach = CollisionReach(w, pass.self, g);
  const float speed = std::sqrt(Vec2LengthSq(pass.va));
  auto expected = [&](float h) {
    const float around = reach + g->speed * h;
    return density * (kAgUpdatePi * around * around + 2 * around * speed * h);
  };
  const float lineCount = float(g->moverCount) + density * 2 * reach * (width + height);
  // A meeting at or after `best` changes nothing.
  const float left = best ? float(int32_t(best - t)) * 0.001f : INFINITY;
  if (next < kAvoidFull) {
    if (left > kAvoidHorizons[next]) {
      const bool lineCheaper = lineCount + kAvoidScanCost <= 4 * (expected(kAvoidHorizons[next]) + kAvoidScanCost);
      return {lineCheaper ? kAvoidFull : next, 0};
    }
    return {kAvoidFull, left};
  }
  const bool bounded = best && std::isfinite(speed) && expected(left) < lineCount;
  return {kAvoidFull, bounded ? left : 0};
}

}  // namespace

void AgAgentAvoid(AgWorld* w, AgentRec* a, int flag, bool forced) {
  const uint32_t t = AgUpdateClock(w, a);
  // Flag 0 keeps a pending avoid time unless something earlier is found.
  uint32_t kept = !flag && a->avoidTime && int32_t(a->avoidTime - t) > 0 ? a->avoidTime : 0;
  AvoidPass passes[kAvoidMaxPasses];
  uint32_t count = 0;
  while (AgIsMoving(a) && (a->flags & AG_FLAG_SOLID)) {
    if (count == kAvoidMaxPasses) {
      // Out of room: the oldest pass is finished now and kept as a time.
      AvoidScan(w, a, passes[0], kAvoidFull, t, forced);
      if (passes[0].best && Earlier(passes[0].best, kept, t)) kept = passes[0].best;
      const uint32_t slot = passes[0].slot;
      std::copy(passes + 1, passes + count, passes);
      passes[--count].slot = slot;
    } else {
      passes[count].slot = count;
    }
    AvoidPass& pass = passes[count++];
    pass = {PositionAt(w, a, t), Velocity(a), ColliderOf(a), a->cells[AG_LAYER_SIGHT], kAvoidNoStop, 0, 0, pass.slot};
    const AvoidContact c = AvoidScan(w, a, pass, 0, t, forced);
    if (!c.b) break;
    const AgPos p = pass.p;
    if (c.b->id == a->destinationAgent) {
      QueueNotice(w, a, AG_NOTICE_ARRIVED, &a->moveNotice);
      AgAgentStopAt(w, a, p);
      continue;
    }
    const bool onDestination = Vec2LengthSq(Vec2Diff(At(a->destination), At(p))) <= 1;
    if (!onDestination && TakeDetour(w, a, p.x + c.rel.x, p.y + c.rel.y, c.distSq)) {
      AgAgentBlockedCheck(w, a);
      AgAgentRegisterCells(w, a);
      continue;
    }
    QueueNotice(w, a, AG_NOTICE_STOPPED, &a->moveNotice);
    AgAgentStopAt(w, a, p);
  }
  // The earliest time over the passes; a pass looks farther while an agent
  // beyond its horizon could still be earlier than what was found.
  for (;;) {
    uint32_t best = kept;
    for (uint32_t i = 0; i < count; ++i)
      if (passes[i].best && Earlier(passes[i].best, best, t)) best = passes[i].best;
    AvoidPass* shallow = nullptr;
    for (uint32_t i = 0; i < count && !shallow; ++i) {
      const uint32_t level = passes[i].level;
      if (level == kAvoidFull) continue;
      const int32_t horizonMs = int32_t(kAvoidHorizons[level] * 1000);
      if (!best || int32_t(best - t) > horizonMs) shallow = &passes[i];
    }
    if (!shallow) {
      a->avoidTime = best;
      AgNearAvoidSet(w, a);
      return;
    }
    const AvoidStep step = AvoidNextStep(w, a, *shallow, shallow->level, best, t);
    AvoidScan(w, a, *shallow, step.level, t, forced, step.bound);
  }
}

void AgAgentScheduleNeighbours(AgWorld* w, AgentRec* a, bool forced) {
  // Only a solid agent is in another's way (the avoidance looks at no other),
  // so only one can bring a neighbour's avoid time forward.
  if (!(a->flags & AG_FLAG_SOLID)) return;
  const uint32_t t = AgUpdateClock(w, a);
  const AgPos p = PositionAt(w, a, t);
  if (!AgPosIsSet(p)) return;
  AgNearGrid* g = AgNearAt(w, a->world, t);
  AgNearReach r{};
  const AgIdSet* also = nullptr;
  // How far off a neighbour may stand and still meet the agent, as a distance
  // and a speed of approach; none without a grid.
  float within = INFINITY, closing = 0;
  if (g) {
    // A neighbour's avoid time only falls for a meeting before it, which is
    // within AG_NEAR_FAR_MS unless the neighbour is in the far set.
    const float h = AG_NEAR_FAR_MS * 0.001f;
    const Vec2 va = Velocity(a);
    within = CollisionReach(w, ColliderOf(a), g);
    closing = std::sqrt(Vec2LengthSq(va)) + g->speed;
    r = {p.x, p.y, va.x * h, va.y * h, within + g->speed * h * 1.001f};
    also = &AgNearFar(w, a->world, t);
  }
  // Only agents on a move have an avoid time to lower.
  const AgIdSet* moving = g ? &g->moving : nullptr;
  // Where the grid saw a neighbour is off by at most this much now, which
  // with its avoid time as the grid keeps it settles most of the far ones
  // without their records.
  const float stale = g ? AgNearStale(g) : 0;
  const float slack = 1e-4f * (std::fabs(p.x) + std::fabs(p.y)) + 1;
  for (uint32_t id : Candidates(w, a->world, AG_LAYER_SIGHT, a->cells[AG_LAYER_OBSTACLE], g, r, also, nullptr, moving)) {
    if (g && id < g->cellOf.size() && g->cellOf[id] < AgNearGrid::kLoose) {
      const AgNearGrid::Point seen = g->at[id];
      const int32_t left = int32_t(seen.avoidTime - t);
      if (seen.avoidTime && left <= 0) continue;
      if (seen.avoidTime && double(left) <= kAvoidCapMs) {
        const float most = (within + closing * float(left) * 0.001f) * 1.001f + 1;
        const float far = most * 1.0001f + stale + slack;
        const Vec2 off = Vec2Diff(At(p), {seen.x, seen.y});
        if (Vec2LengthSq(off) > far * far) continue;
      }
    }
    AgentRec* b = AgFind(w, a->world, id);
    if (!b || b == a || !AgIsMoving(b) || !(b->flags & AG_FLAG_SOLID)) continue;
    const Vec2 rel = Vec2Diff(At(p), At(PositionAt(w, b, t)));
    if (b->avoidTime) {
      // Nothing comes before a time already here; a meeting before one up to
      // the longest a meeting is put off needs the neighbour within reach.
      const int32_t left = int32_t(b->avoidTime - t);
      if (left <= 0) continue;
      if (double(left) <= kAvoidCapMs) {
        const float most = (within + closing * float(left) * 0.001f) * 1.001f + 1;
        if (Vec2LengthSq(rel) > most * most) continue;
      }
    }
    const Vec2 relV = Vec2Diff(Velocity(a), Velocity(b));
    if (!forced && Vec2Dot(rel, relV) > 0) continue;
    const float distSq = CollisionDistSq(w, ColliderOf(b), a);
    const double s = Vec2LengthSq(rel) <= distSq ? 0.0 : ContactSeconds(rel, relV, distSq);
    if (std::isinf(s)) continue;
    const uint32_t when = AvoidAt(t, s);
    if (!Earlier(when, b->avoidTime, t)) continue;
    b->avoidTime = when;
    AgNearAvoidSet(w, b);
    AgAgentSchedule(w, b);
  }
}

// ---- The timer's call ----------------------------------------------------------------

void AgAgentDue(AgWorld* w, AgentRec* a) {
  EDASSERTMSG(a->due != 0, "AgAgentDue: no due time");
  const uint32_t t = AgUpdateClock(w, a);
  const bool arrived = AgTimeReached(a->arrivalTime, t);
  if (arrived) {
    if (a->flags & AG_FLAG_ON_DETOUR) {
      MoveTo(w, a, a->destination, false, false);
    } else {
      AgAgentSync(w, a);
      EDASSERTMSG(Vec2LengthSq(Vec2Diff(At(a->destination), At(a->position))) <= 1,
                  "AgAgentDue: arrived away from the destination");
      const AgPos at = a->destination;
      QueueNotice(w, a, AG_NOTICE_ARRIVED, &a->moveNotice);
      AgAgentStopAt(w, a, at);
    }
  }
  if (AgTimeReached(a->turnEndTime, t)) TurnEnd(w, a);
  const bool changed = (AgTimeReached(a->cellTime, t) || arrived) && AgAgentRegisterCells(w, a);
  bool acted = false;
  if (AgTimeReached(a->blockedTime, t) || arrived || changed) acted = AgAgentBlockedCheck(w, a);
  if (AgTimeReached(a->avoidTime, t) || arrived)
    AgAgentAvoid(w, a, 1, false);
  else if (changed || acted)
    AgAgentAvoid(w, a, acted ? 1 : 0, false);
  if (arrived || changed || acted) AgAgentScheduleNeighbours(w, a, false);
  a->flags &= ~AG_FLAG_SPEED_STATE;
  AgAgentSchedule(w, a);
}

// ---- Copy between the worlds ----------------------------------------------------------

void AgAgentCopy(AgWorld* w, AgentRec* to, const AgentRec* from, int rotation) {
  const uint32_t t = AgUpdateClock(w, to);
  if (AgIsMoving(to)) AgAgentStopAt(w, to, AgAgentPositionAt(w, to, t));
  const AgPos at = AgAgentPositionAt(w, from, t);
  AgAgentSync(w, to);
  if (AgIsMoving(from) && !AgTimeReached(from->arrivalTime, t) && (to->flags & AG_FLAG_PLACED)) {
    to->position = at;
    to->speed = from->speed;
    to->speedFactor = from->speedFactor;
    to->facingMode = from->facingMode;
    AgAgentMove(w, to, from->destination, from->destinationAgent);
  } else {
    AgAgentPut(w, to, at);
  }
  if (rotation) {
    EndTurn(to);
    const uint32_t capped = Turning(from) && int32_t(t - from->turnEndTime) > 0 ? from->turnEndTime : t;
    SetAngle(to, AgAgentAngleAt(from, capped));
    to->stateTime = t;
    if (Turning(from) && int32_t(from->turnEndTime - t) > 0) {
      to->targetAngle = from->targetAngle;
      to->turnRate = from->turnRate;
      to->turnEndTime = from->turnEndTime;
    }
    AgAgentSchedule(w, to);
  }
}
