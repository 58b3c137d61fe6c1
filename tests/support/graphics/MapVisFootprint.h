#pragma once
// A visibility footprint that covers the whole window, for suites whose
// visibility must not hang on the shared camera the game's footprint culls
// with (the transform stacks every earlier test leaves behind).
//
//   MapVisSetFootprintForTest(MapVisWholeWindowFootprint);
#include "Engine/Map/MapVisApi.h"

#include <cstdint>

inline void MapVisWholeWindowFootprint(const MapVisWindow&, int32_t (*ranges)[2]) {
  for (int32_t r = 0; r < MAPVIS_CELLS; ++r) {
    ranges[r][0] = 0;
    ranges[r][1] = MAPVIS_CELLS - 1;
  }
}
