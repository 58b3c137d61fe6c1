// Map files loaded as client maps, in an interactive property block with the
// renderer and no device. The rows of objects whose modules have not filled
// them are stood in by do-nothing rows, so each object's importer is reached
// here as its row is filled. A refused file leaves no record and the
// progress's ranges as they were; a loaded one is destroyed again.
// Seeds: client maps written by the map forge (tests/support/content/ContentMap.h).
#include "Engine/Map/MapFileApi.h"
#include "support/MapFuzzScope.h"

#include <vector>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1u << 20) return 0;
  MapFuzzScope scope;

  // An exact-size heap copy, so the sanitizer sees any read past the file.
  const std::vector<uint8_t> file(data, data + size);
  MsProgress progress;
  MapState* map = MapDataLoad(MAP_KIND_CLIENT, u"maps/fuzz.map", 0, uint32_t(file.size()), file.data(), &progress);
  MapFuzzCheck(progress.ranges.Count() == 1);
  if (map) {
    MapFuzzCheck(map->kind == MAP_KIND_CLIENT && progress.value > 0.99f);
    MapDataDestroy(map);
  }
  return 0;
}
