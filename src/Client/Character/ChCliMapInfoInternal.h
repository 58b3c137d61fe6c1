#pragma once
// The character client's map information: the map-cell grid download, the
// location tags and the map markers, filled by the code of their messages
// (ChCliMapInfo.cpp).
#include "Base/rtl/ArrayApi.h"

#include <cstdint>

struct ChCliGridDownload {
  Array<uint8_t> bytes;
  uint32_t width = 0, height = 0;  // in cells
  uint32_t received = 0;
};
struct ChCliLocationTag {
  uint32_t words[4];
};
struct ChCliMarker {};
