#pragma once
// A short, non-recursive lock held in the two top bits of a 32-bit word, so
// that the owner can keep its own flags in the other bits of the same cache
// line and word. For locks held a few dozen instructions on hot paths: a
// contender backs off and retries, and only then sleeps on the word.
#include "Base/rtl/BaseTypesApi.h"

#include <atomic>

constexpr uint32_t OS_WORD_LOCK_HELD = 1u << 31;
constexpr uint32_t OS_WORD_LOCK_SLEEPERS = 1u << 30;  // someone may sleep: the release wakes them
constexpr uint32_t OS_WORD_LOCK_BITS = OS_WORD_LOCK_HELD | OS_WORD_LOCK_SLEEPERS;

void OsWordLockSlow(uint32_t* word);

inline void OsWordLockEnter(uint32_t* word) {
  std::atomic_ref<uint32_t> ref(*word);
  uint32_t v = ref.load(std::memory_order_relaxed) & ~OS_WORD_LOCK_BITS;
  if (!ref.compare_exchange_strong(v, v | OS_WORD_LOCK_HELD, std::memory_order_acquire,
                                   std::memory_order_relaxed)) {
    OsWordLockSlow(word);
  }
}

// Clears both lock bits in one step: once the held bit is clear, the next
// holder may free the word (the last holder of an object frees it), so the
// release is the last write to it. Waking touches only the address. The
// sleepers are all woken; those that must sleep again mark the word anew.
inline void OsWordLockLeave(uint32_t* word) {
  std::atomic_ref<uint32_t> ref(*word);
  if (ref.fetch_and(~OS_WORD_LOCK_BITS, std::memory_order_release) & OS_WORD_LOCK_SLEEPERS) {
    ref.notify_all();
  }
}

// The owner's flags in a locked word (the lock's bits masked off), and
// changes to them; only while holding the lock.
inline uint32_t OsWordLockFlags(uint32_t* word) {
  return std::atomic_ref<uint32_t>(*word).load(std::memory_order_relaxed) & ~OS_WORD_LOCK_BITS;
}
inline void OsWordLockSetFlags(uint32_t* word, uint32_t bits) {
  std::atomic_ref<uint32_t>(*word).fetch_or(bits, std::memory_order_relaxed);
}
inline void OsWordLockClearFlags(uint32_t* word, uint32_t bits) {
  std::atomic_ref<uint32_t>(*word).fetch_and(~bits, std::memory_order_relaxed);
}

// Holds a word lock for one scope.
class OsWordLockScope {
 public:
  explicit OsWordLockScope(uint32_t* word) : m_word(word) { OsWordLockEnter(word); }
  ~OsWordLockScope() { OsWordLockLeave(m_word); }
  OsWordLockScope(const OsWordLockScope&) = delete;
  OsWordLockScope& operator=(const OsWordLockScope&) = delete;

 private:
  uint32_t* m_word;
};
