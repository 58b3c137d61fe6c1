// The windows seam's slots of the inventory windows, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Inventory/InvAccountApi.h"
#include "Game/Windows/Inventory/InvAggregateApi.h"
#include "Game/Windows/Inventory/InvEquipSetApi.h"
#include "Game/Windows/Inventory/InvWindowApi.h"

namespace {

const bool s_invWinFilled = (GmWindowsFill({.InvProc = InvProcOwn, .InvAccountProc = InvAccountProcOwn,
                                                   .InvAggregateProc = InvAggregateProcOwn, .InvEquipSetProc = InvEquipSetProcOwn}), true);

}  // namespace
