// The windows seam's slots of the inventory windows, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Inventory/InvAggregateApi.h"

namespace {

const bool s_invWinFilled = (GmWindowsFill({.InvAggregateProc = InvAggregateProcOwn}), true);

}  // namespace
