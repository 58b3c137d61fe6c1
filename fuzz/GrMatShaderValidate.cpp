// The precompiled-shader chunk of material files: whatever the bytes, the
// validator reads only inside the chunk, and a chunk it accepts can be walked
// by the back end's reads (every technique, every pass, its blocks,
// samplers, outputs and programs) without leaving it.
//
// Layout: texture count (u8), then the chunk, header included.
#include "Base/rtl/ByteReaderApi.h"
#include "Engine/Graphics/GrMatFileApi.h"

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
  volatile uint32_t sink = 0;
  for (uint32_t t = 0; t < techniques; ++t) {
    GrMatShaderTechniqueLevel(c, t);
    const uint8_t* tech = table + 4 * t + int32_t(ByteGetU32(table + 4 * t));
    const uint32_t passes = ByteGetU32(tech + 16);
    if (GrMatShaderPassCount(c, t) != passes) abort();
    for (uint32_t p = 0; p < passes; ++p) {
      GrMatShaderPassVertexProgram(c, t, p);
      // Every word the binary shader object reads of the pass.
      const uint8_t* pass = GrMatShaderPass(c, t, p);
      const uint32_t words = ByteGetU32(pass + 8);
      const uint8_t* block = words ? GrMatShaderFollow(pass + 12) : nullptr;
      for (uint32_t w = 0; w < words; ++w) sink = sink + ByteGetU32(block + 4 * w);
      const uint32_t samplers = ByteGetU32(pass + 16);
      const uint8_t* list = samplers ? GrMatShaderFollow(pass + 20) : nullptr;
      for (uint32_t s = 0; s < samplers; ++s) {
        const uint8_t* r = GrMatShaderSampler(c, ByteGetU32(list + 4 * s));
        const uint32_t values = ByteGetU32(r + 4);
        const uint8_t* sb = values ? GrMatShaderFollow(r + 8) : nullptr;
        for (uint32_t v = 0; v <= values && sb; ++v) sink = sink + ByteGetU32(sb + 4 * v);
      }
      const uint32_t outputs = ByteGetU32(pass + 32);
      for (uint32_t o = 0; o < outputs; ++o)
        sink = sink + ByteGetU32(GrMatShaderFollow(pass + 36) + 4 * o) + ByteGetU32(GrMatShaderFollow(pass + 40) + 4 * o);
      const uint8_t* program = GrMatShaderProgram(c, ByteGetU32(pass + 24));
      const uint64_t end = uint64_t(program - c) + 8 + ByteGetU32(program + 4);
      if (end > bytes) abort();
    }
  }
  return 0;
}
