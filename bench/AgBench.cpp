// A crowd in the agent world: n solid agents walking between random points
// of a 4096 x 4096 field for one second of world time in 60 clock steps,
// against the direct way of simulating the same crowd: every agent moved
// every step and every pair tested against the distance they keep.
#include "Base/rtl/PropApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "support/BenchCompare.h"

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
float CrowdLineWalk(const AgPos&, const float[2], float, const float[4], float centre[2], float* radius) {
  centre[0] = centre[1] = 0;
  *radius = 0;
  return INFINITY;
}
uint32_t CrowdWalk(const AgPos& p, const float d[2], uint32_t capacity, AgPos* points) {
  if (capacity < 2) return 0;
  points[0] = p;
  points[1] = {p.x + d[0], p.y + d[1], p.plane, 0};
  return 2;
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
  explicit CrowdWorld(uint32_t n) : rng_(n), saved_(ExeGetContext()) {
    table_ = WorldSvcDefaults();
    table_.MapIsPointPathable = CrowdPathable;
    table_.MapPathLineWalk = CrowdLineWalk;
    table_.MapWalkDirection = CrowdWalk;
    savedTable_ = WorldSvcInstall(&table_);
    block_ = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
    ExeSetContext(block_);
    PropSetSlot(PROP_SLOT_AGENT_WORLD, AgWorldCreate());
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
    AgWorldClear(1);
    AgWorldDestroy(PropGet(PROP_SLOT_AGENT_WORLD));
    PropSetSlot(PROP_SLOT_AGENT_WORLD, nullptr);
    PropDestroy(block_);
    ExeSetContext(saved_);
    WorldSvcInstall(savedTable_);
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

  std::mt19937 rng_;
  PropSet* saved_;
  PropSet* block_ = nullptr;
  WorldSvc table_{};
  const WorldSvc* savedTable_ = nullptr;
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
      const float keepSq = kKeepApart * kKeepApart;
      for (size_t p = 0; p < agents_.size(); ++p) {
        Agent& a = agents_[p];
        for (size_t q = p + 1; q < agents_.size(); ++q) {
          const Agent& b = agents_[q];
          const float dx = b.x - a.x, dy = b.y - a.y;
          if (dx * dx + dy * dy < keepSq && a.moving && a.vx * dx + a.vy * dy > 0) {
            a.moving = false;
            a.wait = kWaitSteps;
          }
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

XQ_BENCH_PAIR("ag/crowd/500", 1.0, CrowdBody<CrowdWorld>(500), CrowdBody<CrowdDirect>(500));
XQ_BENCH_PAIR("ag/crowd/2000", 3.0, CrowdBody<CrowdWorld>(2000), CrowdBody<CrowdDirect>(2000));

}  // namespace
