#pragma once
// What the event-queue suites read back: every record a queue holds, with
// its bytes and where they stood, numbered payloads, and the queue's block
// counts.
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Evt/EvtQueueRead.h"

#include <cstdint>
#include <vector>

namespace {
struct Rec {
  uint32_t type;
  uint32_t length;
  bool marked;
  std::vector<uint8_t> data;
  uintptr_t address;
};

inline std::vector<Rec> Drain(EvtQueue* queue) {
  std::vector<Rec> out;
  EvtQueueReadAll(queue, [&](uint32_t type, uint32_t length, bool marked, const void* data) {
    auto* bytes = static_cast<const uint8_t*>(data);
    out.push_back({type, length, marked, {bytes, bytes + length}, reinterpret_cast<uintptr_t>(data)});
  });
  return out;
}

inline std::vector<uint8_t> Bytes(uint32_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

inline uint32_t ActiveBlocks(EvtQueue* q) {
  uint32_t active, spare;
  EvtQueueTestCounts(q, &active, &spare);
  return active;
}
inline uint32_t SpareBlocks(EvtQueue* q) {
  uint32_t active, spare;
  EvtQueueTestCounts(q, &active, &spare);
  return spare;
}
}  // namespace
