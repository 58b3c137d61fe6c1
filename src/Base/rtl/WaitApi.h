#pragma once
// Waiting for a condition that another thread makes true where there is no
// kernel object to sleep on: spinning with back-off, and polls that spin,
// then nap. Every hand-written wait loop of the program is one of these.
#include "Base/rtl/BaseTypesApi.h"

#include <climits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// A limit of this many ms means none.
constexpr uint32_t WAIT_NO_LIMIT = 0xFFFFFFFF;

// A pause in a spin loop: frees the core's resources while the loop waits.
inline void WaitCpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A bounded spin for a condition expected within a few hundred cycles: each
// Spin() pauses, the pause doubling from `firstPause` up to `maxPause`, and
// returns false once `tries` spins are spent, when the caller turns to its
// own slow way (yielding, sleeping on the word).
class WaitBackoff {
 public:
  WaitBackoff(uint32_t tries, uint32_t firstPause, uint32_t maxPause)
      : m_tries(tries), m_pause(firstPause), m_maxPause(maxPause) {}
  bool Spin() {
    if (m_tries == 0) return false;
    --m_tries;
    for (uint32_t i = 0; i < m_pause; ++i) WaitCpuRelax();
    if (m_pause < m_maxPause) m_pause = m_pause * 2 < m_maxPause ? m_pause * 2 : m_maxPause;
    return true;
  }

 private:
  uint32_t m_tries;
  uint32_t m_pause;
  uint32_t m_maxPause;
};

// How a poll waits between looks at its condition: it spins for `spinUs`,
// then naps; each nap is the time waited so far divided by `divisor`, kept
// within [minNapUs, maxNapUs] (divisor 0: always maxNapUs, a fixed period).
// A nap of 0 yields the processor.
struct WaitPace {
  uint32_t spinUs;
  uint32_t minNapUs;
  uint32_t maxNapUs;
  uint32_t divisor;
};

// A fixed poll: a look every `ms` milliseconds.
constexpr WaitPace WaitEvery(uint32_t ms) { return {0, ms * 1000, ms * 1000, 0}; }

// The monotonic clock in ns, and a nap (EINTR only shortens it).
int64_t WaitNowNs();
void WaitNap(int64_t ns);

// Looks at `done` until it returns true (then true) or `limitMs` has passed
// (then false, after a last look at the limit). The first look is at once;
// a limit of 0 is that look alone.
template <typename Done>
bool WaitUntil(Done&& done, const WaitPace& pace, uint32_t limitMs = WAIT_NO_LIMIT) {
  if (done()) return true;
  const int64_t start = WaitNowNs();
  const int64_t limit = limitMs == WAIT_NO_LIMIT ? INT64_MAX : int64_t(limitMs) * 1000000;
  for (;;) {
    const int64_t waited = WaitNowNs() - start;
    if (waited >= limit) return false;
    if (waited < int64_t(pace.spinUs) * 1000) {
      for (int i = 0; i < 16; ++i) WaitCpuRelax();
    } else {
      int64_t nap = int64_t(pace.maxNapUs) * 1000;
      if (pace.divisor) {
        const int64_t share = waited / pace.divisor;
        const int64_t least = int64_t(pace.minNapUs) * 1000;
        if (share < nap) nap = share < least ? least : share;
      }
      if (nap > limit - waited) nap = limit - waited;
      WaitNap(nap);
    }
    if (done()) return true;
  }
}
