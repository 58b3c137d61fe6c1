#pragma once
// Counts the heap calls (MemAlloc, MemRealloc, MemFree) made while it lives,
// on the thread that made it or, with allThreads, on any thread:
//   AllocCounter counter;  Frame();  EXPECT_EQ(counter.Stop().allocs, 0u);
#include "Base/rtl/MemApi.h"

class AllocCounter {
 public:
  explicit AllocCounter(bool allThreads = false) { MemTestCountStart(allThreads); }
  ~AllocCounter() { Stop(); }
  AllocCounter(const AllocCounter&) = delete;
  AllocCounter& operator=(const AllocCounter&) = delete;

  // Ends the count (once) and answers it.
  MemTestCounts Stop() {
    if (m_running) m_counts = MemTestCountStop();
    m_running = false;
    return m_counts;
  }

 private:
  bool m_running = true;
  MemTestCounts m_counts = {};
};
