#pragma once
// A fake millisecond clock for the traffic counters, through the platform's
// tick source.
#include "Platform/Exe/ExeTimeApi.h"

#include <atomic>

struct MsgPerfClock {
  static inline std::atomic<uint32_t> raw{1000};
  static uint32_t Tick() { return raw.load(); }

  MsgPerfClock() {
    ExeTimeTestSetTickSource(Tick);
    // Start on a slot boundary of the clock as modules see it.
    const uint32_t offset = ExeTimeGetMs() - raw.load();
    raw.store(((raw.load() + offset + 4096) & ~uint32_t{511}) - offset);
  }
  ~MsgPerfClock() { ExeTimeTestSetTickSource(nullptr); }
  void Advance(uint32_t ms) { raw.fetch_add(ms); }
};
