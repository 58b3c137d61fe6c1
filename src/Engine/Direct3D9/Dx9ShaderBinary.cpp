// Precompiled shader chunks: which technique a device uses, and the
// device's filtering merged into their sampler blocks.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9ShaderObject.h"
#include "Engine/Graphics/GrMatFile.h"

#include <bit>

int32_t Dx9ChooseTechnique(const uint8_t* chunk, uint32_t level, uint32_t vsVersion, uint32_t psVersion,
                           uint32_t stateId) {
  const uint32_t count = ByteGetU32(chunk + 24);
  int32_t candidate = -1;
  for (uint32_t t = 0; t < count; ++t) {
    uint32_t vs, ps;
    GrMatShaderTechniqueVersions(chunk, t, &vs, &ps);
    if (vs > (vsVersion & 0xFFFF) || ps > (psVersion & 0xFFFF)) continue;
    candidate = int32_t(t);
    switch (GrMatShaderTechniqueLevel(chunk, t)) {
      case 'h':
        if (level > 2) return candidate;
        break;
      case 'm':
        if (level > 1) return candidate;
        break;
      case 'l':
        if (level > 0) return candidate;
        break;
      default:
        LogMsg(2, "Invalid shader technique name for %u.", stateId);
        return candidate;
    }
  }
  return candidate;
}

uint32_t Dx9PrecompiledAnisotropy(const Dx9Device* device) {
  uint32_t option = 0, features = 0;
  if (!Dx9GetOption(device, 12, &option) || option != 1) return 0;
  Dx9GetOption(device, 19, &features);
  return features & 0x8 ? 16 : features & 0x4 ? 8 : features & 0x2 ? 4 : 0;
}

void Dx9MergeAnisotropy(uint32_t anisotropy, const uint32_t* block, std::vector<uint32_t>* out) {
  uint32_t values[32] = {};
  uint32_t mask = block[0];
  const uint32_t* v = block + 1;
  for (uint32_t bits = mask; bits; bits &= bits - 1) values[std::countr_zero(bits)] = *v++;
  auto has = [mask](uint32_t state) { return mask >> state & 1; };
  const bool point = has(HOST_GFX_SAMP_MINFILTER) && values[HOST_GFX_SAMP_MINFILTER] == 1;
  const bool noMip = has(HOST_GFX_SAMP_MIPFILTER) && values[HOST_GFX_SAMP_MIPFILTER] <= 1;
  const bool more = has(HOST_GFX_SAMP_MAXANISOTROPY) && values[HOST_GFX_SAMP_MAXANISOTROPY] > anisotropy;
  if (anisotropy && !point && !noMip && !more) {
    mask |= 1u << HOST_GFX_SAMP_MINFILTER | 1u << HOST_GFX_SAMP_MIPFILTER | 1u << HOST_GFX_SAMP_MAXANISOTROPY;
    values[HOST_GFX_SAMP_MINFILTER] = 3;
    values[HOST_GFX_SAMP_MIPFILTER] = 2;
    values[HOST_GFX_SAMP_MAXANISOTROPY] = anisotropy;
  }
  out->push_back(mask);
  for (uint32_t bits = mask; bits; bits &= bits - 1) out->push_back(values[std::countr_zero(bits)]);
}
