// The windows seam's slots of the HUD bars, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmHudApi.h"

namespace {

const bool s_gmWinHudFilled = (GmWindowsFill({
                                   .GmPerfProc = GmPerfProcOwn,
                                   .GmSkBarProc = GmSkBarProcOwn,
                                   .GmWeaponBarProc = GmWeaponBarProcOwn,
                               }),
                               true);

}  // namespace
