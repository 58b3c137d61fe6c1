// The calling thread's processor time, for tests that bound the work a step
// does: other processes on a loaded machine stretch the wall clock, not this.
#pragma once

#include <chrono>
#include <ctime>

inline std::chrono::nanoseconds ThreadCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}
