// The step controls of character creation that are not built yet: each one
// passes every message on, so the window can create, show and hide them.
#include "Game/Windows/CharCreate/CrApi.h"

uint32_t CrAppearanceDollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return FrCallNextProc(msg, p1, p2);
}
