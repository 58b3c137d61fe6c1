// Map files expanded as client maps into a byte array, the rows of objects
// whose modules have not filled them stood in by do-nothing rows. A refused
// file writes nothing; an expanded one is a client container whose chunks
// are all in the Bloated form and which loads back as far as the stand-ins go.
// Seeds: packed client maps written by the map forge (tests/support/content/ContentMap.h).
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Map/MapFileApi.h"
#include "support/MapFuzzScope.h"

#include <vector>


// Every chunk of the expanded file is in the Bloated form.
static void CheckChunks(const Array<uint8_t>& output) {
  MapFuzzCheck(RiffGetFileType(output.Count(), output.Data()) == 3);
  ByteReader r(output.Data(), output.Count());
  r.Take(RIFF_HEADER_SIZE);
  uint32_t id = 0, length = 0;
  while (r.U32(&id)) {
    MapFuzzCheck(r.U32(&length) && r.Take(length));
    MapFuzzCheck(id >> MAP_CHUNK_FORM_SHIFT == uint32_t(MapDataForm::Bloated));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 256u << 10) return 0;
  MapFuzzScope scope;

  const std::vector<uint8_t> file(data, data + size);
  MsProgress progress;
  Array<uint8_t> output;
  const bool ok = MapDataBloat(u"maps/fuzz.map", uint32_t(file.size()), file.data(), MAP_KIND_CLIENT,
                               MapDataForm::Bloated, &progress, &output);
  MapFuzzCheck(progress.ranges.Count() == 1);
  MapFuzzCheck(ok || output.IsEmpty());
  if (ok) {
    CheckChunks(output);
    MsProgress again;
    if (MapState* map = MapDataLoad(MAP_KIND_CLIENT, u"maps/fuzz.map", 0, output.Count(), output.Data(), &again)) {
      MapDataDestroy(map);
    }
  }
  return 0;
}
