// The windows seam's slots of the amount dialogs, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Dialogs/GmDialogsApi.h"

namespace {

const bool s_gmWinDialogsFilled = (GmWindowsFill({
                                       .GmGoldSplitProc = GmGoldSplitProcOwn,
                                       .GmItemSplitProc = GmItemSplitProcOwn,
                                   }),
                                   true);

}  // namespace
