// The contended path of the word lock.
#include "Platform/Os/OsWordLockApi.h"

#include "Base/rtl/WaitApi.h"

namespace {
// A pause is 10 to 40 ns; the first wait outlasts a few short holds, so a
// holder posting in a loop keeps the line for several rounds (an event queue
// fed by four threads posts at twice the rate of a first wait of 8 pauses).
constexpr uint32_t kTriesBeforeSleep = 40;
constexpr uint32_t kFirstPause = 32;
constexpr uint32_t kMaxPause = 256;
}  // namespace

void OsWordLockSlow(uint32_t* word) {
  std::atomic_ref<uint32_t> ref(*word);
  // Back off exponentially between tries: a contender that rereads the word
  // at once pulls the line away from the holder, while one that waits lets
  // the holder go on with the line at hand (and take the lock again).
  WaitBackoff backoff(kTriesBeforeSleep, kFirstPause, kMaxPause);
  do {
    uint32_t v = ref.load(std::memory_order_relaxed);
    if (!(v & OS_WORD_LOCK_HELD) &&
        ref.compare_exchange_weak(v, v | OS_WORD_LOCK_HELD, std::memory_order_acquire,
                                  std::memory_order_relaxed)) {
      return;
    }
  } while (backoff.Spin());
  for (;;) {
    uint32_t v = ref.load(std::memory_order_relaxed);
    if (!(v & OS_WORD_LOCK_HELD)) {
      // Others may still sleep, so the sleepers bit stays with the new holder.
      if (ref.compare_exchange_weak(v, v | OS_WORD_LOCK_BITS, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
        return;
      }
      continue;
    }
    if (!(v & OS_WORD_LOCK_SLEEPERS) &&
        !ref.compare_exchange_weak(v, v | OS_WORD_LOCK_SLEEPERS, std::memory_order_relaxed,
                                   std::memory_order_relaxed)) {
      continue;
    }
    ref.wait(v | OS_WORD_LOCK_SLEEPERS, std::memory_order_relaxed);
  }
}
