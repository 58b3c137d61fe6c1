// The windows seam's slot of the effects monitor, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Effects/GmEffectsApi.h"

namespace {

const bool s_gmWinEffectsFilled = (GmWindowsFill({.GmEffectProc = GmEffectProcOwn}), true);

}  // namespace
