// Traffic counters: per direction a running byte total and eight buckets of
// 512 ms, each holding the total at the end of its slot, so a rate is the
// difference of two totals over their time.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/TimeApi.h"
#include "Net/Msg/MsgApi.h"
#include "Platform/Os/OsApi.h"

#include <atomic>

namespace {
constexpr uint32_t kBuckets = 8;
constexpr uint32_t kSlotMask = ~uint32_t{511};
constexpr int32_t kWindowMs = 4096;

struct Bucket {
  std::atomic<uint32_t> slot{0};
  std::atomic<uint32_t> total{0};  // frozen when the next bucket takes over
  std::atomic<bool> used{false};   // slot 0 is a real slot on a clock that wraps
};
struct Direction {
  // One running total that every add goes to: an add racing a bucket change
  // lands before or after the change, never in a bucket already frozen.
  std::atomic<uint32_t> running{0};
  std::atomic<uint32_t> current{0};
  Bucket buckets[kBuckets];
};
Direction s_perf[2];
OsCritSec s_perfLock = OS_CRITSEC_STATIC_INIT;
}  // namespace

void MsgPerfAdd(uint32_t direction, uint32_t bytes) {
  EDASSERTMSG(direction <= MSG_PERF_SENT, "MsgPerfAdd: direction above 1");
  Direction& d = s_perf[direction];
  const uint32_t slot = TimeGetMs() & kSlotMask;
  const Bucket& seen = d.buckets[d.current.load()];
  if (!seen.used.load() || seen.slot.load() != slot) {
    OsLockScope lock(&s_perfLock);
    const uint32_t current = d.current.load();
    Bucket& now = d.buckets[current];
    if (!now.used.load() || now.slot.load() != slot) {  // another caller may have stamped it
      const uint32_t next = (current + 1) % kBuckets;
      Bucket& fresh = d.buckets[next];
      const uint32_t total = d.running.load();
      now.total.store(total);
      fresh.total.store(total);
      fresh.slot.store(slot);
      fresh.used.store(true);
      d.current.store(next);
    }
  }
  d.running.fetch_add(bytes);
}

uint32_t MsgPerfRate(uint32_t direction) {
  EDASSERTMSG(direction <= MSG_PERF_SENT, "MsgPerfRate: direction above 1");
  Direction& d = s_perf[direction];
  OsLockScope lock(&s_perfLock);
  const uint32_t present = TimeGetMs() & kSlotMask;
  const uint32_t current = d.current.load();
  // From the oldest bucket towards the current one, which is never the start.
  for (uint32_t step = 1; step < kBuckets; ++step) {
    const Bucket& b = d.buckets[(current + step) % kBuckets];
    if (!b.used.load()) continue;
    const int32_t age = static_cast<int32_t>(present - b.slot.load());
    if (age < 0 || age > kWindowMs) continue;
    if (age == 0) return 0;
    const uint32_t bytes = d.running.load() - b.total.load();
    // 64-bit: bytes x 1000 wraps once 4.3 MB pass in the window.
    const uint64_t rate = uint64_t{bytes} * 1000 / static_cast<uint32_t>(age);
    return rate > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(rate);
  }
  return 0;
}

void MsgPerfTestReset() {
  OsLockScope lock(&s_perfLock);
  for (Direction& d : s_perf) {
    d.running.store(0);
    d.current.store(0);
    for (Bucket& b : d.buckets) {
      b.slot.store(0);
      b.total.store(0);
      b.used.store(false);
    }
  }
}
