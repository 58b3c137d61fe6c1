// Expansion of a delivered model file from the input: no crash, no read
// outside the input, the answer 0 or 1, the collision header always written,
// and an expanded geometry chunk that holds at least its header and stays
// within the output cap plus a constant times the input.
//
// Layout: u8 container type, then chunks: u8 selector (chunk 3000 + selector
// % 10), u16 length, the bytes; whatever is missing ends the file. Seeds
// are whole container files of the builder; an input that is already a
// container is taken as it is.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Model/MdlDecompApi.h"

#include <cstdlib>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  std::vector<uint8_t> file;
  if (RiffGetFileType(uint32_t(size), data)) {
    file.assign(data, data + size);
  } else {
    ByteReader r(data, size);
    uint32_t type = 0;
    if (!r.U8(&type)) return 0;
    file = {'f', 'f', 'b', 'q', uint8_t(1 + type % 8)};
    uint32_t selector = 0, length = 0;
    while (r.U8(&selector) && r.U16(&length)) {
      const uint32_t n = length < r.Left() ? length : uint32_t(r.Left());
      const uint8_t* bytes = r.Take(n);
      for (uint32_t v : {3000 + selector % 10, n}) {
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
      }
      file.insert(file.end(), bytes, bytes + n);
    }
  }
  HRiff delivered = RiffOpen(0, uint32_t(file.size()), file.data());
  if (!delivered) return 0;
  HRiff bloated = RiffCreate(2), collision = RiffCreate(2);
  const int result = MdlExpandChunks(u"fuzz.mdl", delivered, bloated, collision);
  Check(result == 0 || result == 1);
  uint32_t length = 0;
  Check(RiffFindChunk(collision, MDL_CHUNK_COLLISION_HEADER, &length) && length == MdlCollisionHeader::SIZE);
  RiffReleaseChunk(collision, MDL_CHUNK_COLLISION_HEADER);
  const auto* geometry = static_cast<const uint8_t*>(RiffFindChunk(bloated, MDL_CHUNK_GEOMETRY, &length));
  if (geometry) {
    Check(length >= MdlGeoHeader::SIZE);
    Check(length <= MDL_EXPAND_OUTPUT_MAX + 64 * uint64_t(size) + 4096);
    RiffReleaseChunk(bloated, MDL_CHUNK_GEOMETRY);
  }
  HandleClose(delivered);
  HandleClose(bloated);
  HandleClose(collision);
  return 0;
}
