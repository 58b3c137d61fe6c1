// The clock and the nap behind the wait loops.
#include "Base/rtl/WaitApi.h"

#include <chrono>
#include <thread>

int64_t WaitNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WaitNap(int64_t ns) {
  if (ns <= 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
  }
}
