// The sound category and reverb preset files from arbitrary bytes: whatever
// numbers they hold, loading, the voice limits and
// the blend of five sources at extreme volumes stay defined, and every
// blended field lands in its range.
#include "Engine/Sound/SndCategoryApi.h"
#include "Engine/Sound/SndReverbApi.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

struct Source {
  SndReverbSource source;
  int32_t index;
  int32_t volumeMb;
};

const SndReverbSourceOps kOps = {
    [](const SndReverbSource* s) { return reinterpret_cast<const Source*>(s)->index; },
    [](const SndReverbSource* s) { return reinterpret_cast<const Source*>(s)->volumeMb; },
};

constexpr bool kIntField[23] = {true,  true,  true,  false, false, false, false, true,
                                false, false, false, false, false, false, false, false,
                                true,  false, false, false, false, false, false};
constexpr float kLo[23] = {-10000, -10000, -10000, 0, 0.1f, 0.1f, 0.1f, -10000, 0, -1, -1, -1,
                           0.075f, 0, 0.04f, 0, -10000, 0, -1, -1, -1, 0, -100};
constexpr float kHi[23] = {0, 0, 0, 10, 20.1f, 2, 2, 1000, 0.3f, 1, 1, 1, 0.25f, 1, 4, 1, 2000, 1, 1, 1, 1, 1, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  std::string path = "/tmp/xq-fuzz-snd-" + std::to_string(getpid()) + ".ini";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  std::u16string name(path.begin(), path.end());

  SndSetUseHardware(1);
  SndSetUseEax(1);
  SndLoadCategories(name.c_str());
  SndLoadEaxPresets(name.c_str());
  SndCategoriesUpdate();

  Source sources[5] = {{{}, 0, 0}, {{}, 1, -602}, {{}, 2, 30000}, {{}, 3, -30000}, {{}, -1, 2000}};
  // Added last to first, so preset 0 is the newest and always blended.
  for (int i = 4; i >= 0; --i) {
    sources[i].source.ops = &kOps;
    SndReverbAddSource(&sources[i].source);
  }
  SndReverbUpdate();
  if (SndReverbPresetCount()) {
    uint32_t w[23];
    std::memcpy(w, SndReverbGetListener(), sizeof w);
    for (int i = 0; i < 23; ++i) {
      float v = kIntField[i] ? float(int32_t(w[i])) : std::bit_cast<float>(w[i]);
      Check(v >= kLo[i] && v <= kHi[i]);
    }
  }
  for (Source& s : sources) SndReverbRemoveSource(&s.source);

  SndCategoryTestReset();
  SndReverbTestReset();
  unlink(path.c_str());
  return 0;
}
