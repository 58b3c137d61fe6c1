// The character client: dialog and service window notices. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliHeroUnlockList(uint32_t, uint32_t, const uint32_t*) {}
void ChCliCollectA(uint32_t, const uint32_t*) {}
void ChCliServiceNotice133(uint32_t) {}
void ChCliServiceNotice134(uint32_t) {}
void ChCliDialogNotice196(uint32_t, uint32_t) {}
void ChCliSetDialogPartner(uint32_t) {}
void ChCliDialogNotice198(uint32_t, const wchar*) {}
void ChCliServiceNotice199(uint32_t, uint32_t) {}
void ChCliDialogNotice200(uint32_t, uint32_t, uint32_t, const uint32_t*) {}
void ChCliDialogNotice201(uint32_t, uint32_t, uint32_t) {}
void ChCliDialogNotice202(uint32_t, uint32_t) {}
void ChCliDialogNotice203(uint32_t, uint32_t) {}
void ChCliDialogNotice204(uint32_t) {}
void ChCliServiceNotice205(uint32_t) {}
void ChCliDialogNotice206(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliServiceNotice213() {}
void ChCliServiceNotice214() {}
void ChCliCollectB(uint32_t, const uint32_t*) {}
void ChCliCollectAB(uint32_t, uint32_t, const uint32_t*) {}
void ChCliServiceNotice226(uint32_t) {}
