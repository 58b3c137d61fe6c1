// The windows seam's slots of the inventory windows, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Inventory/InvAccountApi.h"
#include "Game/Windows/Inventory/InvAggregateApi.h"
#include "Game/Windows/Inventory/InvAuxApi.h"
#include "Game/Windows/Inventory/InvEquipSetApi.h"
#include "Game/Windows/Inventory/InvSalvageApi.h"
#include "Game/Windows/Inventory/InvUpgradeApi.h"
#include "Game/Windows/Inventory/InvWindowApi.h"

namespace {

// Passes the seven inventory window procedures to GmWindowsFill while the namespace's variables
// are initialised, so no code has to call into here. The comma operator drops the call's result
// and yields true, which gives the constant a value. The designated initialisers must follow the
// order in which the slot struct declares its members.
const bool s_invWinFilled = (GmWindowsFill({.InvProc = InvProcOwn,
                                            .InvAccountProc = InvAccountProcOwn,
                                            .InvAggregateProc = InvAggregateProcOwn,
                                            .InvAuxiliaryProc = InvAuxProcOwn,
                                            .InvEquipSetProc = InvEquipSetProcOwn,
                                            .InvUpgradeProc = InvUpgradeProcOwn,
                                            .SalvageProc = InvSalvageProcOwn}),
                              true);

}  // namespace
