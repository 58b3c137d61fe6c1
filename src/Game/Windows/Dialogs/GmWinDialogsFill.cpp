// The windows seam's slots of the amount dialogs, the NPC dialogue, the
// mission selection, the skill dialogs and the vote, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"
#include "Game/Windows/Dialogs/GmNpcMissionApi.h"
#include "Game/Windows/Dialogs/GmSkillDialogsApi.h"

namespace {

const bool s_gmWinDialogsFilled = (GmWindowsFill({
                                       .AnnouncementProc = AnnouncementProcOwn,
                                       .NPCInteractProc = GmNpcInteractProcOwn,
                                       .SelectMissionProc = GmSelectMissionProcOwn,
                                       .DlgSkillCaptureProc = DlgSkillCaptureProcOwn,
                                       .DlgSkillPlaceProc = DlgSkillPlaceProcOwn,
                                       .SkillTomeProc = SkillTomeProcOwn,
                                       .VoteProc = VoteProcOwn,
                                       .GmAnimMonitorProc = GmAnimMonitorProcOwn,
                                       .GmGoldSplitProc = GmGoldSplitProcOwn,
                                       .GmItemSplitProc = GmItemSplitProcOwn,
                                   }),
                                   true);

}  // namespace
