#pragma once
// A property block of a benchmark's own over a world services table (the
// map, downloads and renderer around the agent world and the game-state
// clients): current, with the table installed, while it lives.
#include "Base/rtl/PropApi.h"
#include "Engine/Agent/WorldSvcApi.h"

#include <cmath>
#include <cstdint>

// Open ground for the path queries: a line walk meets nothing, and a walk
// along a direction is its two ends.
inline float BenchOpenLineWalk(const AgPos&, const float[2], float, const float[4], float centre[2], float* radius) {
  centre[0] = centre[1] = 0;
  *radius = 0;
  return INFINITY;
}
inline uint32_t BenchOpenWalk(const AgPos& p, const float d[2], uint32_t capacity, AgPos* points) {
  if (capacity < 2) return 0;
  points[0] = p;
  points[1] = {p.x + d[0], p.y + d[1], p.plane, 0};
  return 2;
}

class BenchWorldContext {
 public:
  BenchWorldContext(const WorldSvc& table, uint32_t flags) : table_(table), saved_(ExeGetContext()) {
    savedTable_ = WorldSvcInstall(&table_);
    block_ = PropCreate(flags);
    ExeSetContext(block_);
  }
  ~BenchWorldContext() {
    ExeSetContext(saved_);
    PropDestroy(block_);
    WorldSvcInstall(savedTable_);
  }
  BenchWorldContext(const BenchWorldContext&) = delete;
  BenchWorldContext& operator=(const BenchWorldContext&) = delete;

 private:
  WorldSvc table_;
  PropSet* saved_;
  PropSet* block_ = nullptr;
  const WorldSvc* savedTable_ = nullptr;
};
