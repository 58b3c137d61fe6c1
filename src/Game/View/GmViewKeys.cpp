// Key-binding actions and hotkeys of the game view. Not built yet: each
// answers as the view does with no action bound.
#include "Game/View/GmViewInternal.h"

void GmViewRegisterHotkeys(FrId) {}
void GmViewActionCommand(FrId, uintptr_t) {}
void GmViewActionRelease(FrId, uintptr_t) {}
void GmViewRefreshNameFlags() {}
void GmViewRefreshNameFlags2() {}
