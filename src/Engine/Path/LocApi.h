#pragma once
// Locations: two lists of placed points, each with a value and an angle. The
// archive keeps them packed (LocBloat expands them); LocImport reads the
// expanded block. Both read map data: a short or unknown sub-chunk refuses
// the block.
#include "Base/rtl/ArrayApi.h"

#include <cstdint>

constexpr uint32_t LOC_MAGIC = 0x090923F8u;

struct LocData {
  float x, y;
  float value;
  float angle;  // radians
};
static_assert(sizeof(LocData) == 16, "stored record");

struct LocSet {
  Array<LocData> lists[2] = {Array<LocData>{16}, Array<LocData>{16}};
};

LocSet* LocCreateEmpty();
LocSet* LocImport(uint32_t size, const void* data);
// Appends the expanded form of a packed block; false when it is malformed.
bool LocBloat(uint32_t size, const void* data, Array<uint8_t>* out);
void LocDestroy(LocSet* set);
