// The windows seam's slots of the tooltips, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Tips/GmTipsApi.h"

namespace {

// Registers the tooltip procedures in the seam's table as a side effect of initialising a
// constant: the comma expression runs the fill, then yields true for the bool. The lot tip goes
// into the slot named for batches.
const bool s_gmWinTipsFilled = (GmWindowsFill({.GmTipSkillProc = GmTipSkillProcOwn,
                                                 .GmTipItemProc = GmTipItemProcOwn,
                                                 .GmTipItemQuantityProc = GmTipItemQuantityProcOwn,
                                                 .GmTipItemPvpProc = GmTipItemPvpProcOwn,
                                                 .GmTipItemUnlockProc = GmTipItemUnlockProcOwn,
                                                 .GmTipItemPairProc = GmTipItemPairProcOwn,
                                                 .GmTipItemBatchProc = GmTipItemLotProc}), true);

}  // namespace
