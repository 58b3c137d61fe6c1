// The account and character block decoders over outside bytes. The first
// byte picks the block; decoding must never stop the program, and a block
// written from what was applied must read back to the same block.
#include "Base/rtl/ArrayApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"

#include <cstdlib>
#include <cstring>

static void Check(bool ok) {
  if (!ok) abort();
}

static uint32_t s_now;

static void Setup() {
  static bool done;
  if (done) return;
  done = true;
  PrHost host{};
  host.nowMs = [] { return s_now; };
  host.setTimer = [](EvtHandlerFn, uintptr_t, float) {};
  host.killTimer = [](EvtHandlerFn, uintptr_t) {};
  host.isPlayback = [] { return 0; };
  host.userLanguage = [] { return 0u; };
  PrSetHost(&host);
  ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
  PrLoad();
}

static void Encode(uint32_t group, Array<uint8_t>* out) {
  out->SetCount(0);
  PrEncodeBlock(group, out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 16) return 0;
  Setup();
  PrResetAccountPrefs();
  uint32_t group = data[0] & 1;
  const uint8_t* block = data + 1;
  uint32_t n = uint32_t(size - 1);
  if (group == PR_GROUP_ACCOUNT)
    PrApplyAccountBlob(n, n ? block : nullptr);
  else
    PrApplyCharacterBlob(n, n ? block : nullptr);

  // Encoding may cut a text or a coordinate once; after that it is stable.
  Array<uint8_t> first, second, third;
  Encode(group, &first);
  PrDecodeBlock(group, first.Count(), first.Data());
  Encode(group, &second);
  PrDecodeBlock(group, second.Count(), second.Data());
  Encode(group, &third);
  Check(second.Count() == third.Count() && memcmp(second.Data(), third.Data(), second.Count()) == 0);
  return 0;
}
