// A finer grid over where a world's agents stand, beside the coarse agent
// map: the scans that only care about agents that can come near (within a
// distance of a point, or able to meet a moving agent within some seconds)
// look at the grid's cells instead of every agent of the coarse cells.
//
// The grid holds each agent's position at the time it was placed there: all
// at the build, and again at each motion change of the agent. Positions are
// taken at most kNearWindowMs apart; between motion changes an agent moves
// continuously at no more than the fastest speed the grid has seen, so a
// query widens its reach by how far that speed goes in the window. When the
// clock leaves the window the agents with a velocity are placed again; the
// grid is rebuilt when the map bounds change or a motion change was missed.
#include "Engine/Agent/AgentInternal.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kNearWindowMs = 40;
constexpr uint32_t kNearMaxCells = 64;  // per axis
constexpr float kNearMinCell = 64;
constexpr float kNearCellsAcross = 32;

bool NearFinite(float v) { return std::isfinite(v); }

float NearSpeed(const AgentRec* a) {
  return std::sqrt(a->velocity[0] * a->velocity[0] + a->velocity[1] * a->velocity[1]);
}

float NearRadius(const AgentRec* a) { return std::max(std::fabs(a->radius), std::fabs(a->innerRadius)); }

// The cell column or row of a coordinate, clamped to the grid.
uint32_t NearCell(float c, float origin, float cell, uint32_t count) {
  const float f = std::floor((c - origin) / cell);
  if (!(f > 0)) return 0;
  if (f >= float(count - 1)) return count - 1;
  return uint32_t(f);
}

// The chain a cell's ids are linked in; the loose ones have one of their own.
uint32_t& NearHead(AgNearGrid* g, uint32_t cell) { return g->heads[cell == AgNearGrid::kLoose ? g->heads.size() - 1 : cell]; }

void NearRemove(AgNearGrid* g, uint32_t id) {
  if (id >= g->cellOf.size()) return;
  const uint32_t cell = g->cellOf[id];
  if (cell == AgNearGrid::kNone) return;
  uint32_t* link = &NearHead(g, cell);
  while (*link != id) link = &g->next[*link];
  *link = g->next[id];
  if (cell != AgNearGrid::kLoose && g->heads[cell] == AgNearGrid::kNone)
    g->rows[cell / g->nx] &= ~(uint64_t(1) << (cell % g->nx));
  g->cellOf[id] = AgNearGrid::kNone;
  --g->count;
}

void NearInsert(AgNearGrid* g, const AgWorld* w, const AgentRec* a, uint32_t t) {
  if (a->id >= g->cellOf.size()) {
    g->cellOf.resize(size_t(a->id) + 1, AgNearGrid::kNone);
    g->next.resize(size_t(a->id) + 1, AgNearGrid::kNone);
    g->at.resize(size_t(a->id) + 1);
  }
  const AgPos p = AgAgentPositionAt(w, a, t);
  // A point off the grid goes with the loose ones, which every query meets.
  uint32_t cell = AgNearGrid::kLoose;
  const float fx = std::floor((p.x - g->originX) / g->cell), fy = std::floor((p.y - g->originY) / g->cell);
  if (fx >= 0 && fx < float(g->nx) && fy >= 0 && fy < float(g->ny)) cell = uint32_t(fy) * g->nx + uint32_t(fx);
  uint32_t& head = NearHead(g, cell);
  g->next[a->id] = head;
  head = a->id;
  g->cellOf[a->id] = cell;
  g->at[a->id] = {p.x, p.y, a->avoidTime};
  if (cell != AgNearGrid::kLoose) g->rows[cell / g->nx] |= uint64_t(1) << (cell % g->nx);
  ++g->count;
  g->speed = std::max(g->speed, NearSpeed(a));
  g->radius = std::max(g->radius, NearRadius(a));
}

bool NearBuild(AgNearGrid* g, const AgWorld* w, uint32_t world, uint32_t t) {
  g->valid = false;
  const float* b = w->bounds;
  for (int i = 0; i < 4; ++i) {
    if (!NearFinite(b[i])) return false;
    g->bounds[i] = b[i];
  }
  const float width = std::max(b[2] - b[0], 0.0f), height = std::max(b[3] - b[1], 0.0f);
  g->cell = std::max(std::max(width, height) / kNearCellsAcross, kNearMinCell);
  g->originX = b[0];
  g->originY = b[1];
  // One more than fits, so that the far edges of the bounds lie inside.
  g->nx = std::min(uint32_t(width / g->cell) + 1, kNearMaxCells);
  g->ny = std::min(uint32_t(height / g->cell) + 1, kNearMaxCells);
  g->heads.assign(size_t(g->nx) * g->ny + 1, AgNearGrid::kNone);
  g->rows.assign(g->ny, 0);
  const std::vector<AgentRec*>& agents = w->worlds[world].agents;
  g->cellOf.assign(agents.size(), AgNearGrid::kNone);
  g->next.assign(agents.size(), AgNearGrid::kNone);
  g->at.assign(agents.size(), {0, 0, 0});
  g->speed = g->radius = 0;
  g->count = 0;
  for (const AgentRec* a : agents)
    if (a) NearInsert(g, w, a, t);
  g->builtAt = t;
  g->valid = true;
  return true;
}

bool NearSameBounds(const AgNearGrid* g, const AgWorld* w) {
  for (int i = 0; i < 4; ++i)
    if (g->bounds[i] != w->bounds[i]) return false;
  return true;
}

// A grid kept up to date with every motion change since it was laid out
// holds the agents without a velocity where they still stand: only the
// others are placed again.
void NearRefresh(AgNearGrid* g, const AgWorld* w, uint32_t world, uint32_t t) {
  const std::vector<AgentRec*>& agents = w->worlds[world].agents;
  g->speed = g->radius = 0;
  // Over the ids records hold, not up to the highest id: this runs every
  // window while agents move.
  for (uint32_t id : w->track.held)
    if (const AgentRec* a = id < agents.size() ? agents[id] : nullptr) g->radius = std::max(g->radius, NearRadius(a));
  const std::vector<uint32_t>& words = g->movers.words;
  for (size_t word = 0; word < words.size(); ++word) {
    for (uint32_t bits = words[word]; bits; bits &= bits - 1) {
      const uint32_t id = uint32_t((g->movers.base + word) * 32 + std::countr_zero(bits));
      const AgentRec* a = id < agents.size() ? agents[id] : nullptr;
      if (!a) continue;
      NearRemove(g, id);
      NearInsert(g, w, a, t);
    }
  }
  g->builtAt = t;
}

bool NearCurrent(const AgNearGrid* g, const AgWorld* w, uint32_t t) {
  if (!g->valid) return false;
  const uint32_t since = t - g->builtAt;
  return since <= kNearWindowMs && NearSameBounds(g, w);
}

void NearSetBit(AgIdSet* set, uint32_t id, bool on) {
  if (on)
    set->Add(id);
  else
    set->Drop(id);
}

bool NearFar(const AgentRec* a, uint32_t t) {
  return AgIsMoving(a) && (!a->avoidTime || int32_t(a->avoidTime - t) > int32_t(AG_NEAR_FAR_MS));
}

// Marks the agent's far bit as of the world's time; looks at every agent
// again when the clock has gone back since the set was last looked at.
void NearUpdateFar(AgWorld* w, const AgentRec* a) {
  AgNearGrid* g = &w->worlds[a->world].near;
  const uint32_t t = w->worlds[a->world].timer.clock;
  if (int32_t(t - g->farClock) < 0) {
    AgNearFar(w, a->world, t);
    return;
  }
  g->farClock = t;
  NearSetBit(&g->far, a->id, NearFar(a, t));
  if (a->id < g->at.size()) g->at[a->id].avoidTime = a->avoidTime;
}

}  // namespace

const AgIdSet& AgNearFar(AgWorld* w, uint32_t world, uint32_t t) {
  AgNearGrid* g = &w->worlds[world].near;
  if (int32_t(t - g->farClock) < 0) {
    g->far.Reset();
    for (const AgentRec* a : w->worlds[world].agents)
      if (a && NearFar(a, t)) g->far.Add(a->id);
  }
  g->farClock = t;
  return g->far;
}

void AgNearAvoidSet(AgWorld* w, const AgentRec* a) { NearUpdateFar(w, a); }

AgNearGrid* AgNearAt(AgWorld* w, uint32_t world, uint32_t t) {
  AgNearGrid* g = &w->worlds[world].near;
  if (NearCurrent(g, w, t)) return g;
  if (g->valid && NearSameBounds(g, w)) {
    NearRefresh(g, w, world, t);
    return g;
  }
  return NearBuild(g, w, world, t) ? g : nullptr;
}

void AgNearMoved(AgWorld* w, const AgentRec* a) {
  AgNearGrid* g = &w->worlds[a->world].near;
  const uint32_t t = w->worlds[a->world].timer.clock;
  const bool mover = a->velocity[0] != 0 || a->velocity[1] != 0;
  if (mover != g->movers.Has(a->id)) g->moverCount += mover ? 1 : uint32_t(-1);
  NearSetBit(&g->movers, a->id, mover);
  NearSetBit(&g->moving, a->id, AgIsMoving(a));
  NearUpdateFar(w, a);
  if (!NearCurrent(g, w, t)) {
    if (!g->valid || !NearSameBounds(g, w)) {
      g->valid = false;
      return;
    }
    NearRefresh(g, w, a->world, t);
  }
  NearRemove(g, a->id);
  NearInsert(g, w, a, t);
}

void AgNearDrop(AgWorld* w, const AgentRec* a) {
  AgNearGrid* g = &w->worlds[a->world].near;
  NearRemove(g, a->id);
  if (g->movers.Has(a->id)) --g->moverCount;
  g->movers.Drop(a->id);
  g->moving.Drop(a->id);
  g->far.Drop(a->id);
}

float AgNearStale(const AgNearGrid* g) { return g->speed * (kNearWindowMs + 2) * 0.001f * 1.001f + 4; }

namespace {

// Whether a placed position lies within a circle and on one side of a line.
struct NearPointTest {
  float mx, my, circleSq, nx, ny, behind;
  bool Passes(const AgNearGrid::Point& q) const {
    const float qx = q.x - mx, qy = q.y - my;
    return (qx * qx + qy * qy <= circleSq) & (qx * nx + qy * ny >= behind);
  }
};

// Walks the cells the reach covers, handing `visit` each cell's first id and
// the test its ids are to pass by where they were placed (null: none); the
// loose ones go last, untested. False when the reach is not finite.
template <typename Visit>
bool NearWalk(const AgNearGrid* g, const AgNearReach& r, bool pointwise, Visit visit) {
  // Where a position taken in the window may have gone since, and the
  // rounding of the callers' sums.
  const float stale = AgNearStale(g);
  const float reach = r.reach + stale + 0.001f * std::fabs(r.reach);
  const float x1 = r.x + r.dx, y1 = r.y + r.dy;
  if (!NearFinite(reach) || !NearFinite(r.x) || !NearFinite(r.y) || !NearFinite(x1) || !NearFinite(y1)) return false;
  // The half-plane ahead, as far back as a position may be stale.
  const float aheadLen = std::sqrt(r.ax * r.ax + r.ay * r.ay);
  const bool ahead = aheadLen > 0 && NearFinite(aheadLen);
  const float nx = ahead ? r.ax / aheadLen : 0, ny = ahead ? r.ay / aheadLen : 0;
  // Where agents crowd, a short reach's cells hold many more of them than
  // it does: they are taken by the circle round the segment's middle that
  // holds the reach, and by the half-plane, with room for the rounding of
  // these sums.
  const float slack = 1 + 1e-4f * (std::fabs(r.x) + std::fabs(r.y) + std::fabs(r.dx) + std::fabs(r.dy) + reach);
  const float circle = reach + 0.5f * std::sqrt(r.dx * r.dx + r.dy * r.dy) + slack;
  NearPointTest test{r.x + 0.5f * r.dx, r.y + 0.5f * r.dy, circle * circle, nx, ny, 0};
  test.behind = -stale - 1 - slack - (nx * (test.mx - r.x) + ny * (test.my - r.y));
  pointwise = pointwise && NearFinite(test.circleSq) && NearFinite(test.behind);
  const uint32_t cy0 = NearCell(std::min(r.y, y1) - reach, g->originY, g->cell, g->ny);
  const uint32_t cy1 = NearCell(std::max(r.y, y1) + reach, g->originY, g->cell, g->ny);
  // Row by row, the cells within reach of the part of the segment that
  // comes within reach of the row.
  for (uint32_t cy = cy0; cy <= cy1; ++cy) {
    // Agents stand in few rows of the grid.
    if (!g->rows[cy]) continue;
    const float lo = g->originY + float(cy) * g->cell - reach, hi = lo + g->cell + 2 * reach;
    float u0 = 0, u1 = 1;
    if (r.dy != 0) {
      const float a = (lo - r.y) / r.dy, b = (hi - r.y) / r.dy;
      u0 = std::max(std::min(a, b), 0.0f);
      u1 = std::min(std::max(a, b), 1.0f);
      if (u0 > u1) continue;
    } else if (r.y < lo || r.y > hi) {
      continue;
    }
    const float xa = r.x + u0 * r.dx, xb = r.x + u1 * r.dx;
    float left = std::min(xa, xb) - reach, right = std::max(xa, xb) + reach;
    if (ahead) {
      // Within the row's band, (q - p).n >= -stale leaves x on one side of
      // a bound; the row's most favourable y gives the widest.
      const float ya = g->originY + float(cy) * g->cell - r.y, yb = ya + g->cell;
      const float most = std::max(ny * ya, ny * yb);
      const float need = -stale - 1 - most;
      if (nx > 0) {
        left = std::max(left, r.x + need / nx);
      } else if (nx < 0) {
        right = std::min(right, r.x + need / nx);
      } else if (need > 0) {
        continue;
      }
      if (left > right) continue;
    }
    const uint32_t cx0 = NearCell(left, g->originX, g->cell, g->nx);
    const uint32_t cx1 = NearCell(right, g->originX, g->cell, g->nx);
    const uint32_t* row = &g->heads[size_t(cy) * g->nx];
    // The occupied cells from cx0 to cx1.
    uint64_t occupied = g->rows[cy] >> cx0;
    if (cx1 - cx0 < 63) occupied &= (uint64_t(2) << (cx1 - cx0)) - 1;
    for (; occupied; occupied &= occupied - 1)
      visit(row[cx0 + uint32_t(std::countr_zero(occupied))], pointwise ? &test : nullptr);
  }
  visit(g->heads.back(), nullptr);
  return true;
}

}  // namespace

bool AgNearSelect(AgNearGrid* g, const AgNearReach& r, const AgIdSet* also, AgIdSet* marks) {
  uint32_t* words = marks->words.data();
  const size_t size = marks->words.size();
  const uint32_t base = marks->base;
  const uint32_t* next = g->next.data();
  const AgNearGrid::Point* at = g->at.data();
  auto mark = [&](uint32_t id, const NearPointTest* test) {
    if (test) {
      // Without branches: which agents pass is hard to foresee.
      for (; id != AgNearGrid::kNone; id = next[id]) {
        const uint32_t word = id / 32 - base;  // wraps below the span
        const bool inside = word < size;
        words[inside ? word : 0] |= uint32_t(inside & test->Passes(at[id])) << (id % 32);
      }
      return;
    }
    for (; id != AgNearGrid::kNone; id = next[id])
      if (id / 32 - base < size) words[id / 32 - base] |= 1u << (id % 32);
  };
  // With `also`, which it adds whole, little is left out this way.
  if (!NearWalk(g, r, !also && size > 0, mark)) return false;
  if (also)
    for (size_t i = 0; i < size; ++i) words[i] |= also->WordAt(base + i);
  return true;
}
