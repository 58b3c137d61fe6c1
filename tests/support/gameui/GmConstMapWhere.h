#pragma once
// A map of the constant tables chosen by its mission words, for tests that
// need a map with (or without) a flag or a world-map row:
//   OnMap(GmConstMapWhere([](const uint32_t* w) { return w[MISSION_W_ZONE_CLASS] == 1; }), 0);
#include "Client/Const/ConstApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

// The first map whose mission words pass `fits` (a test failure and map 1
// when none does).
inline uint32_t GmConstMapWhere(const std::function<bool(const uint32_t*)>& fits) {
  for (uint32_t map = 1; map < 877; ++map)
    if (const ConstMissionRec* rec = ConstGetMission(map); rec && fits(rec->words)) return map;
  ADD_FAILURE() << "no map fits";
  return 1;
}
