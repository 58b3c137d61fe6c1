// The commanders fill their rows' slots of the windows seam.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Panels/GmCommanderApi.h"

namespace {
const bool s_gmCommandersFilled =
    (GmWindowsFill({.AgentCommanderProc = GmAgentCommanderProcOwn, .PetCommanderProc = GmPetCommanderProcOwn}), true);
}  // namespace
