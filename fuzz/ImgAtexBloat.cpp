// Downloaded textures are bloated before they are stored. Whatever the
// bytes, the bloat answers the same in one call and step by step (each step
// answering 1 until the last clears the state), writes the same file both
// ways, and a file it writes is a container the header check accepts.
#include "Engine/Image/ImgApi.h"

#include <cstdlib>
#include <cstring>

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The chain of a 64 x 64 image: a few dozen steps at most.
  static const bool limited = (ImgReadTestSetMaxSide(64), true);
  (void)limited;
  if (size > 1u << 16) return 0;
  Array<uint8_t> whole;
  const uint32_t result = ImgAtexBloat(uint32_t(size), data, &whole, nullptr);
  Check(result <= 1);

  Array<uint8_t> stepped;
  void* state = nullptr;
  uint32_t last, calls = 0;
  do {
    last = ImgAtexBloat(uint32_t(size), data, &stepped, &state);
    Check(!state || last == 1);
    Check(++calls < 64);
  } while (state);
  Check(last == result);
  Check(whole.Count() == stepped.Count());
  Check(whole.Count() == 0 || memcmp(whole.Data(), stepped.Data(), whole.Count()) == 0);
  if (!result) return 0;
  PixelFormat format;
  ImgSize imageSize;
  uint32_t levels;
  Check(ImgAtexReadHeader(whole.Data(), whole.Count(), &format, &imageSize, &levels));
  Check(memcmp(whole.Data(), "ATEX", 4) == 0 && memcmp(whole.Data() + 4, data + 4, 8) == 0);
  return 0;
}
