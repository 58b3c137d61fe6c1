// Clock pacing of the client world, and which agents local input moves
// (tracked). The recorded movement that steers the client world along the
// server world's is not built yet: the client world follows only what the
// messages apply to it directly.
#include "Base/rtl/AssertApi.h"
#include "Engine/Agent/AgentInternal.h"

#include <algorithm>

namespace {

constexpr int32_t kLeadAhead = 250;
constexpr int32_t kLeadBehind = -50;

// The client clock's speed in 32nds: slowed while the server is silent,
// stopped when it stays silent, else nudged towards a small lead.
uint32_t PaceFactor(uint32_t lag, int32_t lead) {
  if (lag >= AG_LAG_STOP) return 0;
  if (lag >= AG_LAG_SLOW) return 32 - (lag - AG_LAG_SLOW) * 32 / (AG_LAG_STOP - AG_LAG_SLOW);
  if (lead > kLeadAhead) return 33;
  if (lead < kLeadBehind) return 31;
  return 32;
}

}  // namespace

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

void AgTrackReconcile(AgWorld*) {}

void AgTrackSlotNew(AgWorld* w, uint32_t agentId) {
  if (w->tracked.size() <= agentId) w->tracked.resize(size_t(agentId) + 1, 0);
  // A new agent under the id is not the player's agent of before.
  if (agentId == w->lastTracked) w->lastTracked = 0;
  ++w->trackAgents;
}

void AgTrackSlotRelease(AgWorld* w, uint32_t agentId) {
  EDASSERTMSG(w->trackAgents > 0, "track slot released with no agent");
  if (agentId < w->tracked.size()) w->tracked[agentId] = 0;
  if (--w->trackAgents == 0) {
    w->lastTracked = 0;
    std::vector<uint8_t>().swap(w->tracked);
  }
}

void AgTrackStart(AgWorld* w, uint32_t agentId) {
  EDASSERT(agentId < w->tracked.size());
  if (w->tracked[agentId]) return;
  w->tracked[agentId] = 1;
  w->lastTracked = agentId;
}

void AgTrackEnd(AgWorld* w, uint32_t agentId) {
  if (agentId < w->tracked.size()) w->tracked[agentId] = 0;
}

void AgTrackEndAll(AgWorld* w) { std::fill(w->tracked.begin(), w->tracked.end(), uint8_t{0}); }

bool AgTrackIsTracked(const AgWorld* w, uint32_t agentId) {
  return (agentId < w->tracked.size() && w->tracked[agentId]) || (agentId && agentId == w->lastTracked);
}
