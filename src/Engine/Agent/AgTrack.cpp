// Clock pacing of the client world, and the movement tracks. The tracks are
// not built yet: the client world follows only what the messages apply to
// it directly, and no agent counts as tracked.
#include "Base/rtl/AssertApi.h"
#include "Engine/Agent/AgentInternal.h"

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
void AgTrackStart(AgWorld*, uint32_t) {}
void AgTrackEnd(AgWorld*, uint32_t) {}
void AgTrackEndAll(AgWorld*) {}
bool AgTrackIsTracked(const AgWorld*, uint32_t) { return false; }
