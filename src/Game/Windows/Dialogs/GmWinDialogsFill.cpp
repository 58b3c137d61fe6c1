// The windows seam's slots of the amount dialogs, the NPC dialogue and the
// mission selection, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Game/Windows/Dialogs/GmNpcMissionApi.h"

namespace {

const bool s_gmWinDialogsFilled = (GmWindowsFill({
                                       .NPCInteractProc = GmNpcInteractProcOwn,
                                       .SelectMissionProc = GmSelectMissionProcOwn,
                                       .GmGoldSplitProc = GmGoldSplitProcOwn,
                                       .GmItemSplitProc = GmItemSplitProcOwn,
                                   }),
                                   true);

}  // namespace
