#pragma once
// What the map fuzz targets share: an abort-on-failure check, and a scope
// that runs one input in an interactive property block (made once) with the
// rows of objects whose modules have not filled them stood in by do-nothing
// rows, restoring the caller's context after.
#include "Base/rtl/PropApi.h"
#include "support/fakes/MapRows.h"

#include <cstdlib>

inline void MapFuzzCheck(bool ok) {
  if (!ok) abort();
}

class MapFuzzScope {
 public:
  MapFuzzScope() : previous_(ExeGetContext()) {
    static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
    static MapStandInRows* const standIns = new MapStandInRows(MAP_KIND_CLIENT);
    (void)standIns;
    ExeSetContext(block);
  }
  ~MapFuzzScope() { ExeSetContext(previous_); }
  MapFuzzScope(const MapFuzzScope&) = delete;
  MapFuzzScope& operator=(const MapFuzzScope&) = delete;

 private:
  PropSet* previous_;
};
