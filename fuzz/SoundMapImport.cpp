// The map's sound block reader on arbitrary bytes, with a name list of five
// names. An accepted block holds no more sources than its bytes carry, and
// destroying the set releases every shared name it took.
// Seeds: blocks written by the map forge (tests/support/content/ContentSound.h).
#include "Engine/Environment/SoundApi.h"

#include <cstdlib>
#include <vector>

namespace {
constexpr wchar kSoundFuzzNames[] = u"rain\0wind\0birds\0RAIN\0river\0";

void SoundFuzzCheck(bool ok) {
  if (!ok) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  // An exact-size heap copy, so the sanitizer sees any read past the block.
  const std::vector<uint8_t> block(data, data + size);
  const uint32_t namesBefore = SoundNameTableSize();
  SoundMapSet* set = SoundMapImport(uint32_t(block.size()), block.data(), kSoundFuzzNames);
  if (set) SoundFuzzCheck(size_t(set->sources.Count()) * 24 <= block.size());
  SoundMapDestroy(set);
  SoundFuzzCheck(SoundNameTableSize() == namesBefore);
  return 0;
}
