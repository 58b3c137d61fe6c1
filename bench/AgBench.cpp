// A crowd in the agent world: n solid agents walking between random points
// of a 4096 x 4096 field for one second of world time in 60 clock steps,
// against the direct way of simulating the same crowd: every agent moved
// every step and every pair tested against the distance they keep.
#include "Base/rtl/PropApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "support/BenchCompare.h"
#include "support/BenchWorldContext.h"
#include "support/fakes/AllocCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kField = 4096;
constexpr float kSpeed = 288;
constexpr float kRadius = 20;
constexpr float kKeepApart = kRadius + kRadius + AG_KIND_SPACING;
constexpr int kSteps = 60;

// ---- The map: open ground; a line walk costs the same every time.
bool CrowdPathable(const AgPos& p) { return p.x >= 0 && p.x <= kField && p.y >= 0 && p.y <= kField; }

// The agent world in a context of its own, over a map table; cleared and
// destroyed with it.
class BenchContext : public BenchWorldContext {
 public:
  explicit BenchContext(const WorldSvc& table) : BenchWorldContext(table, PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS) {
    PropSetSlot(PROP_SLOT_AGENT_WORLD, AgWorldCreate());
  }
  ~BenchContext() {
    AgWorldClear(1);
    AgWorldDestroy(PropGet(PROP_SLOT_AGENT_WORLD));
    PropSetSlot(PROP_SLOT_AGENT_WORLD, nullptr);
  }
};

// Open ground.
WorldSvc OpenGround() {
  WorldSvc table = WorldSvcDefaults();
  table.MapIsPointPathable = CrowdPathable;
  table.MapPathLineWalk = BenchOpenLineWalk;
  table.MapWalkDirection = BenchOpenWalk;
  return table;
}

// An agent that arrived walks on at once; one that was stopped waits this
// many steps (half a second) before it picks another point.
constexpr int kWaitSteps = 30;

std::vector<uint32_t>* s_idle = nullptr;     // agents to send on now
std::vector<uint32_t>* s_stopped = nullptr;  // agents stopped during this step

void CrowdNotice(const AgNotice* n) {
  if (n->kind == AG_NOTICE_ARRIVED) s_idle->push_back(n->agentId);
  if (n->kind == AG_NOTICE_STOPPED) s_stopped->push_back(n->agentId);
}
AgKindAgent CrowdKind(uint32_t, uint32_t, uint32_t) { return {CrowdNotice, nullptr}; }

// The agent world in a context of its own, over the crowd's map.
class CrowdWorld {
 public:
  explicit CrowdWorld(uint32_t n) : context_(OpenGround()), rng_(n) {
    s_idle = &idle_;
    s_stopped = &waiting_[0];
    AgRegisterKind(1, CrowdKind);
    AgSetMapBounds(0, 0, kField, kField);
    // On a grid, so that nobody starts inside another's distance.
    const uint32_t side = uint32_t(std::ceil(std::sqrt(double(n))));
    for (uint32_t i = 0; i < n; ++i) {
      AgAgentDesc d{};
      d.id = i + 1;
      d.kind = 1;
      d.flags = AG_FLAG_SOLID;
      d.speed = kSpeed;
      d.speedFactor = 1;
      d.radius = kRadius;
      d.innerRadius = kRadius;
      d.facing[0] = 1;
      d.position = {(float(i % side) + 0.5f) * kField / float(side), (float(i / side) + 0.5f) * kField / float(side),
                    0, 0};
      d.moveTarget = d.destination = AgPosUnset();
      AgCreateAgent(d);
      idle_.push_back(d.id);
    }
    SendIdle();
  }
  ~CrowdWorld() {
    // The removals' notices reach the lists before they go.
    AgWorldClear(1);
    s_idle = s_stopped = nullptr;
  }
  CrowdWorld(const CrowdWorld&) = delete;
  CrowdWorld& operator=(const CrowdWorld&) = delete;

  void Second() {
    for (int i = 0; i < kSteps; ++i) {
      // The ring of waiting lists: the slot filled now is sent on kWaitSteps later.
      const size_t slot = size_t(step_++ % kWaitSteps);
      std::vector<uint32_t>& due = waiting_[slot];
      idle_.insert(idle_.end(), due.begin(), due.end());
      due.clear();
      s_stopped = &due;
      // The crowd runs at real speed, as behind a server that keeps pace.
      AgWorldGet()->lag = 0;
      AgWorldGet()->lead = 0;
      AgClockAdvance((i + 1) * 1000 / kSteps - i * 1000 / kSteps);
      SendIdle();
    }
  }

 private:
  void SendIdle() {
    std::uniform_real_distribution<float> at(0, kField);
    for (uint32_t id : idle_) AgMoveAgent(id, at(rng_), at(rng_), 1, 1, 0);
    idle_.clear();
  }

  BenchContext context_;
  std::mt19937 rng_;
  std::vector<uint32_t> idle_;
  std::vector<uint32_t> waiting_[kWaitSteps];
  uint64_t step_ = 0;
};

// ---- The direct way: every agent every step, every pair every step.
class CrowdDirect {
 public:
  explicit CrowdDirect(uint32_t n) : rng_(n), agents_(n) {
    const uint32_t side = uint32_t(std::ceil(std::sqrt(double(n))));
    for (uint32_t i = 0; i < n; ++i) {
      Agent& a = agents_[i];
      a.x = (float(i % side) + 0.5f) * kField / float(side);
      a.y = (float(i / side) + 0.5f) * kField / float(side);
      Send(a);
    }
  }
  void Second() {
    for (int i = 0; i < kSteps; ++i) {
      const float dt = float((i + 1) * 1000 / kSteps - i * 1000 / kSteps) * 0.001f;
      for (Agent& a : agents_) {
        if (!a.moving) {
          if (a.wait > 0) {
            --a.wait;
            continue;
          }
          Send(a);
          continue;
        }
        a.x += a.vx * dt;
        a.y += a.vy * dt;
        a.left -= dt;
        if (a.left <= 0) {
          a.x = a.tx, a.y = a.ty;
          a.moving = false;
        }
      }
      // Every pair once; either of the two stops when it is heading for the
      // other within the distance.
      const float keepSq = kKeepApart * kKeepApart;
      for (size_t p = 0; p < agents_.size(); ++p) {
        Agent& a = agents_[p];
        const float ax = a.x, ay = a.y;
        for (size_t q = p + 1; q < agents_.size(); ++q) {
          Agent& b = agents_[q];
          const float dx = b.x - ax, dy = b.y - ay;
          if (dx * dx + dy * dy >= keepSq) continue;
          if (a.moving && a.vx * dx + a.vy * dy > 0) Stop(a);
          if (b.moving && b.vx * dx + b.vy * dy < 0) Stop(b);
        }
      }
    }
  }

 private:
  struct Agent {
    float x = 0, y = 0, tx = 0, ty = 0, vx = 0, vy = 0, left = 0;
    int wait = 0;
    bool moving = false;
  };
  static void Stop(Agent& a) {
    a.moving = false;
    a.wait = kWaitSteps;
  }
  void Send(Agent& a) {
    std::uniform_real_distribution<float> at(0, kField);
    a.tx = at(rng_), a.ty = at(rng_);
    const float dx = a.tx - a.x, dy = a.ty - a.y, len = std::sqrt(dx * dx + dy * dy);
    if (len <= 1) return;
    a.vx = dx / len * kSpeed, a.vy = dy / len * kSpeed;
    a.left = len / kSpeed;
    a.moving = true;
  }

  std::mt19937 rng_;
  std::vector<Agent> agents_;
};

template <typename Crowd>
BenchBody CrowdBody(uint32_t n) {
  return [n](benchmark::State& state) {
    Crowd crowd(n);
    for (auto _ : state) crowd.Second();
  };
}

XQ_BENCH_PAIR("ag/crowd/500", 1.0, CrowdBody<CrowdWorld>(500), CrowdBody<CrowdDirect>(500), 3);
XQ_BENCH_PAIR("ag/crowd/2000", 3.0, CrowdBody<CrowdWorld>(2000), CrowdBody<CrowdDirect>(2000), 3);

// ---- Ticks: n agents walking on the server's word, shown by the client world
// 60 frames of 16 ms at a time. The server steps its clock every 250 ms and
// sends a tenth of the agents on a new straight walk every second; the
// client world follows each agent's track. The reference keeps the same
// agents in one flat array, moves each one every frame and checks it
// against its latest server point, putting it back when off by more than the
// stray distance: farther than that in a straight line needs no walk to
// tell, and nearer, a walk is asked for only where the straight line between
// the two is not open ground (never on this map), which the reference tells
// for free. Ours tells it by a walk along the line, which costs here what
// locating its start costs, and asks for no walking distance where that walk
// is straight. A walking-distance query costs the same every time here.
namespace tick {

// A map of 8 x 8 agent-map cells, so that an agent's neighbours are those
// near it rather than the whole crowd.
constexpr float kField = 16384;
constexpr float kSpeed = 100;
constexpr float kStray = 25;
constexpr int kFrames = 60;
constexpr int kFrameMs = 16;
constexpr uint32_t kServerStepMs = 250;
// Untimed seconds first: the crowd's first walks, all sent at once, take
// some 20 seconds to give way to the tenth sent on every second; until then
// the client world's checks of the server's motion ask for no walk at all,
// and a row timed or counted there would show a quieter world than a game's.
constexpr int kWarmSeconds = 40;

// Stands in for a walking-distance query on the path data: a fixed amount
// of work of about 300 ns, what locating its two ends alone costs on the
// path maps (path/locate/lattice: some 150 ns a point), before any search.
float FixedCostDistance(float ax, float ay, float bx, float by, int rounds = 180) {
  float d = std::hypot(bx - ax, by - ay);
  float acc = d;
  for (int i = 0; i < rounds; ++i) acc = acc * 0.999f + 0.001f * d;
  benchmark::DoNotOptimize(acc);
  return d;
}

uint64_t s_queries = 0;
float TickPathDistance(const AgPos& a, const AgPos& b, float limit) {
  ++s_queries;
  const float d = FixedCostDistance(a.x, a.y, b.x, b.y);
  return d > limit ? limit + 1 : d;
}
// A walk along a direction on open ground, at the cost of locating its
// start (half a walking-distance query's).
uint32_t TickWalk(const AgPos& p, const float d[2], uint32_t capacity, AgPos* points) {
  FixedCostDistance(p.x, p.y, p.x + d[0], p.y + d[1], 90);
  return BenchOpenWalk(p, d, capacity, points);
}
uint32_t TickPlanes() { return 1; }
bool TickPathable(const AgPos& p) { return p.x >= 0 && p.x <= kField && p.y >= 0 && p.y <= kField; }
void TickNotice(const AgNotice*) {}
AgKindAgent TickKind(uint32_t, uint32_t, uint32_t) { return {TickNotice, nullptr}; }

// Where agent i walks next: the same sequence for both sides.
struct Walks {
  std::mt19937 rng;
  explicit Walks(uint32_t seed) : rng(seed) {}
  float Next() { return std::uniform_real_distribution<float>(64, kField - 64)(rng); }
};

class TickWorld {
 public:
  explicit TickWorld(uint32_t n) : context_(Table()), n_(n), walks_(n) {
    AgRegisterKind(1, TickKind);
    AgSetMapBounds(0, 0, kField, kField);
    for (uint32_t i = 0; i < n; ++i) {
      AgAgentDesc d{};
      d.id = i + 1;
      d.kind = 1;
      d.speed = kSpeed;
      d.speedFactor = 1;
      d.radius = kRadius;
      d.innerRadius = kRadius;
      d.facing[0] = 1;
      d.position = {walks_.Next(), walks_.Next(), 0, 0};
      d.moveTarget = d.destination = AgPosUnset();
      AgCreateAgent(d);
    }
    AgWorld* w = AgWorldGet();
    for (uint32_t i = 0; i < n; ++i) SendOn(w, i);
    for (int s = 0; s < kWarmSeconds; ++s) Second();
  }

  // 60 frames; a server step whenever the client world has run 250 ms.
  void Second() {
    AgWorld* w = AgWorldGet();
    for (int f = 0; f < kFrames; ++f) {
      sinceStep_ += kFrameMs;
      if (sinceStep_ >= kServerStepMs) {
        sinceStep_ -= kServerStepMs;
        ServerStep(w);
      }
      AgClockAdvance(kFrameMs);
    }
  }

 private:
  // What the time-step message does to the worlds, and every fourth one
  // (a second) a tenth of the agents sent on.
  void ServerStep(AgWorld* w) {
    AgTimer& server = w->worlds[AG_WORLD_SERVER].timer;
    AgTimerAdvance(&server, int32_t(kServerStepMs));
    w->lag = 0;
    w->lead = int32_t(server.clock - w->worlds[AG_WORLD_CLIENT].timer.clock);
    if (++steps_ % 4 == 0)
      for (uint32_t k = 0; k < n_ / 10; ++k) SendOn(w, next_++ % n_);
    AgNotifyDeliver(w);
  }
  void SendOn(AgWorld* w, uint32_t i) {
    AgentRec* a = AgFind(w, AG_WORLD_SERVER, i + 1);
    const float x = walks_.Next(), y = walks_.Next();
    AgAgentMove(w, a, {x, y, 0, 0}, 0);
  }

  static WorldSvc Table() {
    WorldSvc table = OpenGround();
    table.MapIsPointPathable = TickPathable;
    table.MapWalkDirection = TickWalk;
    table.MapPathDistance = TickPathDistance;
    table.MapPathPlaneCount = TickPlanes;
    return table;
  }

  BenchContext context_;
  uint32_t n_;
  Walks walks_;
  uint32_t sinceStep_ = 0;
  uint64_t steps_ = 0;
  uint32_t next_ = 0;
};

// The flat array: the server's latest point per agent and the client's copy.
class TickDirect {
 public:
  explicit TickDirect(uint32_t n) : walks_(n), agents_(n) {
    for (Agent& a : agents_) {
      a.sx = a.cx = walks_.Next();
      a.sy = a.cy = walks_.Next();
    }
    for (uint32_t i = 0; i < n; ++i) SendOn(i);
    for (int s = 0; s < kWarmSeconds; ++s) Second();
  }
  void Second() {
    for (int f = 0; f < kFrames; ++f) {
      sinceStep_ += kFrameMs;
      if (sinceStep_ >= kServerStepMs) {
        sinceStep_ -= kServerStepMs;
        serverTime_ += kServerStepMs;
        if (++steps_ % 4 == 0)
          for (size_t k = 0; k < agents_.size() / 10; ++k) SendOn(next_++ % agents_.size());
      }
      clientTime_ += kFrameMs;
      const float dt = kFrameMs * 0.001f;
      for (Agent& a : agents_) {
        // The client's own walk, then the server's point at the client time.
        a.cx += a.cvx * dt;
        a.cy += a.cvy * dt;
        if (a.cLeft > 0 && (a.cLeft -= dt) <= 0) a.cvx = a.cvy = 0;
        const float s = std::clamp(float(int32_t(clientTime_ - a.time)) * 0.001f, 0.0f, a.sLeft);
        const float px = a.sx + a.svx * s, py = a.sy + a.svy * s;
        const float dx = a.cx - px, dy = a.cy - py, dSq = dx * dx + dy * dy;
        bool off = dSq > kStray * kStray;
        if (!off && !(TickPathable({px, py, 0, 0}) && TickPathable({a.cx, a.cy, 0, 0}))) {
          ++queries_;
          off = FixedCostDistance(px, py, a.cx, a.cy) > kStray;
        }
        if (off) a.cx = px, a.cy = py;
        if (a.cvx != a.svx || a.cvy != a.svy) {
          a.cvx = a.svx, a.cvy = a.svy;
          a.cLeft = a.sLeft - s;
        }
      }
    }
  }
  uint64_t Queries() const { return queries_; }

 private:
  struct Agent {
    float sx = 0, sy = 0, svx = 0, svy = 0, sLeft = 0;  // the server's latest point
    uint32_t time = 0;
    float cx = 0, cy = 0, cvx = 0, cvy = 0, cLeft = 0;  // the client's copy
  };
  void SendOn(size_t i) {
    Agent& a = agents_[i];
    // From where the server has it now.
    const float s = std::clamp(float(int32_t(serverTime_ - a.time)) * 0.001f, 0.0f, a.sLeft);
    a.sx += a.svx * s, a.sy += a.svy * s;
    const float x = walks_.Next(), y = walks_.Next();
    const float dx = x - a.sx, dy = y - a.sy, len = std::sqrt(dx * dx + dy * dy);
    a.time = serverTime_;
    a.sLeft = len / kSpeed;
    a.svx = len > 0 ? dx / len * kSpeed : 0, a.svy = len > 0 ? dy / len * kSpeed : 0;
  }

  Walks walks_;
  std::vector<Agent> agents_;
  uint32_t sinceStep_ = 0;
  uint64_t steps_ = 0;
  size_t next_ = 0;
  uint32_t serverTime_ = 0, clientTime_ = 0;
  uint64_t queries_ = 0;
};

BenchBody Ours(uint32_t n) {
  return [n](benchmark::State& state) {
    TickWorld world(n);
    for (auto _ : state) world.Second();
    // Warm: a second of frames takes nothing from the heap.
    const uint64_t before = s_queries;
    AllocCounter counter;
    world.Second();
    const MemTestCounts counts = counter.Stop();
    state.counters["allocs"] = double(counts.allocs);
    if (counts.allocs) state.SkipWithError("warm frames allocated");
    // The reference's queries over the same second.
    TickDirect direct(n);
    const uint64_t directBefore = direct.Queries();
    direct.Second();
    BenchCompareFigures("ag/tick/" + std::to_string(n) + "/path-queries-per-frame",
                        double(s_queries - before) / kFrames, double(direct.Queries() - directBefore) / kFrames, 0,
                        false, "queries");
  };
}

BenchBody Direct(uint32_t n) {
  return [n](benchmark::State& state) {
    TickDirect direct(n);
    for (auto _ : state) direct.Second();
  };
}

}  // namespace tick

XQ_BENCH_PAIR("ag/tick/100", 1.0, tick::Ours(100), tick::Direct(100));
XQ_BENCH_PAIR("ag/tick/500", 1.0, tick::Ours(500), tick::Direct(500));
XQ_BENCH_PAIR("ag/tick/2000", 1.0, tick::Ours(2000), tick::Direct(2000));

}  // namespace
