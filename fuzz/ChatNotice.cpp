// The chat log's connection notices from arbitrary bytes: a run of notices,
// each a selector byte (its low three bits choose sub-code 45 to 51 or 38,
// bit 3 makes the body claim one byte more than it holds), a 16-bit
// little-endian length and that many record bytes (cut where the input
// ends). The log holds whispers throughout, so every whisper is parsed,
// filtered and queued; destroying the log frees them. No input may fail an
// assertion or read outside a notice's bytes.
#include "Base/rtl/PropApi.h"
#include "Client/Chat/CtChatLogApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kChatNoticeCodes[8] = {45, 46, 47, 48, 49, 50, 51, 38};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PropSet* const saved = ExeGetContext();
  PropSet* const context = PropCreate(PROP_FLAG_INTERACTIVE);
  ExeSetContext(context);
  if (!PrIsLoaded()) {
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);  // the defaults, never a profile on disk
    PrLoad();
  }
  CtChatLogCreate();
  size_t at = 0;
  while (size - at >= 3) {
    const uint8_t selector = data[at];
    size_t length = size_t(data[at + 1] | data[at + 2] << 8);
    at += 3;
    if (length > size - at) length = size - at;
    const uint32_t claimed = uint32_t(length) + ((selector & 8) ? 1 : 0);
    // The event as the event system hands it on: its body, then exactly the bytes.
    std::vector<uint8_t> event(sizeof(EvtPostBody) + length);
    const EvtPostBody body{kChatNoticeCodes[selector & 7], 0, claimed};
    memcpy(event.data(), &body, sizeof body);
    if (length) memcpy(event.data() + sizeof body, data + at, length);
    at += length;
    const EvtDispatchInfo info{0, EVT_POSTED, uint32_t(event.size()), nullptr, nullptr};
    CtChatLogOnNotice(&info, event.data());
  }
  CtChatLogDestroy();
  ExeSetContext(saved);
  PropDestroy(context);
  return 0;
}
