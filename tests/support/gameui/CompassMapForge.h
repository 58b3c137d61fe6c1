#pragma once
// The compass map layer's sources in a test's hands: a mission record the
// test fills, and a world-map row of cols x rows tiles whose files are
// first + col + cols * row (a tile off that grid lies outside the row).
#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Game/Compass/CompassInternal.h"

struct CompassMapForge {
  static inline ConstMissionRec mission{};
  static inline uint32_t first = 0, cols = 0, rows = 0;

  static uint32_t TileFile(uint32_t col, uint32_t row) { return first + col + cols * row; }
  // The forge in place of the game's sources, its mission record cleared.
  static void Use(uint32_t firstFile, uint32_t tileCols, uint32_t tileRows) {
    mission = {};
    first = firstFile, cols = tileCols, rows = tileRows;
    CompassMapTestSetSources(&kSources);
  }
  static void Release() { CompassMapTestSetSources(nullptr); }

 private:
  static const ConstMissionRec* Mission() { return &mission; }
  static const wchar* TileName(uint32_t, uint32_t col, uint32_t row, bool* outside) {
    *outside = col >= cols || row >= rows;
    if (*outside) return nullptr;
    FileIdToName(TileFile(col, row), name);
    return name;
  }
  static inline wchar name[FILE_NAME_CHARS];
  static inline const CompassMapSources kSources = {Mission, TileName};
};
