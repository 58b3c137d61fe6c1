// The fuzz targets built into the replay binary, by name; the list ends with a
// row of nulls.
#pragma once

#include <cstddef>
#include <cstdint>

struct XqFuzzTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

extern const XqFuzzTarget kXqFuzzTargets[];
