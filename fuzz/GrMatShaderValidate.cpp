// The precompiled-shader chunk of material files: whatever the bytes, the
// validator reads only inside the chunk, and a chunk it accepts can be walked
// by the back end's reads (every technique, every pass) without leaving it.
//
// Layout: texture count (u8), then the chunk, header included.
#include "Base/rtl/ByteReaderApi.h"
#include "Engine/Graphics/GrMatFile.h"

#include <cstdlib>
#include <vector>

static bool KnownStates(uint32_t kind, uint32_t state) { return kind == 1 ? state <= 13 : state != 63; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  const uint32_t textureCount = data[0];
  // An exact copy, so that a read beyond the chunk is caught.
  const std::vector<uint8_t> chunk(data + 1, data + size);
  const uint32_t bytes = uint32_t(chunk.size());
  const bool valid = GrMatValidateShaderChunk(chunk.data(), bytes, textureCount, nullptr);
  if (GrMatValidateShaderChunk(chunk.data(), bytes, textureCount, KnownStates) && !valid) abort();
  if (!valid) return 0;
  const uint8_t* c = chunk.data();
  const uint32_t techniques = ByteGetU32(c + 24);
  const uint8_t* table = c + 28 + int32_t(ByteGetU32(c + 28));
  for (uint32_t t = 0; t < techniques; ++t) {
    GrMatShaderTechniqueLevel(c, t);
    const uint8_t* tech = table + 4 * t + int32_t(ByteGetU32(table + 4 * t));
    const uint32_t passes = ByteGetU32(tech + 16);
    for (uint32_t p = 0; p < passes; ++p) GrMatShaderPassVertexProgram(c, t, p);
  }
  return 0;
}
