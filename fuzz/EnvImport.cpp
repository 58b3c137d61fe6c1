// The environment and cube map block readers on arbitrary bytes, in an
// interactive property block with the renderer on its stub back end. The
// first byte picks the reader: even bytes the environment (a name list of
// four names over an area of 4 x 3 blocks), odd bytes the cube maps; the
// rest is the block. Whatever is read is freed again; an accepted block holds
// no more regions, tags or samples than its bytes can carry.
// Seeds: blocks written by the map forge (tests/support/content/ContentEnv.h).
#include "Base/rtl/PropApi.h"
#include "Engine/Environment/CubeMapApi.h"
#include "Engine/Environment/EnvApi.h"

#include <cstdlib>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

static constexpr wchar kNames[] = u"a\0b\0c\0d\0";
static constexpr float kBlock = 3072;

static void Environment(const std::vector<uint8_t>& block) {
  EnvState* env = EnvImport({0, 0, 4 * kBlock, 3 * kBlock}, uint32_t(block.size()), block.data(), kNames);
  if (env) {
    Check(env->regions.Count() * 32 <= block.size());
    Check(env->tagList.Count() * 5 <= block.size());
    EnvBlendAt(env, 100, 100);
    EnvFade(env, 0, 1);
  }
  EnvDestroy(env);
}

static void CubeMaps(const std::vector<uint8_t>& block) {
  CubeMapSet* set = CubeMapImport(uint32_t(block.size()), block.data(), nullptr);
  if (set) {
    Check(set->samples.Count() * 20 <= block.size());
    CubeMapFindAt(set, 0, 0, 0);
  }
  CubeMapDestroy(set);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);
  // An exact-size heap copy, so the sanitizer sees any read past the block.
  const std::vector<uint8_t> payload(data + 1, data + size);
  if (data[0] % 2 == 0)
    Environment(payload);
  else
    CubeMaps(payload);
  ExeSetContext(previous);
  return 0;
}
