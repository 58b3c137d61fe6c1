// The character doll's pass-on procedure until the doll is built: it keeps
// nothing and draws nothing, and a test's listener hears the control
// messages the doll's callers send.
#include "Game/Windows/Dolls/GmDollApi.h"

#include "Engine/Frame/FrMsgIdApi.h"

#include <cstring>

namespace {
GmDollListener s_gmDollListener = nullptr;
}  // namespace

uint32_t GmDollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (s_gmDollListener && msg->message >= FR_MSG_FIRST_CONTROL) s_gmDollListener(msg, p1, p2);
  return FrCallNextProc(msg, p1, p2);
}

uintptr_t GmDollOpacityBits(float opacity) {
  uint32_t bits = 0;
  std::memcpy(&bits, &opacity, sizeof bits);
  return bits;
}

void GmDollTestSetListener(GmDollListener listener) { s_gmDollListener = listener; }
