// The calling thread's processor time, for tests that bound the work a step
// does: other processes on a loaded machine stretch the wall clock, not this.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>

inline std::chrono::nanoseconds ThreadCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The least processor time of `runs` calls of `work`: its own cost, with the
// least of what the machine's other work adds.
template <typename Work>
std::chrono::nanoseconds LeastCpuTime(int runs, Work work) {
  std::chrono::nanoseconds least = std::chrono::nanoseconds::max();
  for (int i = 0; i < runs; ++i) {
    const std::chrono::nanoseconds start = ThreadCpuTime();
    work();
    least = std::min(least, ThreadCpuTime() - start);
  }
  return least;
}
