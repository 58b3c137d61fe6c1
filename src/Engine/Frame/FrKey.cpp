// The framework's keyboard and input-method input: entry points the frame
// core calls. Only the language class is kept so far.
#include "Engine/Frame/FrInternal.h"

namespace {
uint32_t s_languageClass = 0;
}

void FrKeyOnEvent(const EvtDispatchInfo*, const void*) {}

uint32_t FrKeySetInputState(uint32_t, uint32_t languageClass) {
  uint32_t old = s_languageClass;
  s_languageClass = languageClass;
  return old;
}
