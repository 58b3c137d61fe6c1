// The windows seam's slot of the trade window, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Trade/GmTradeApi.h"

namespace {

const bool s_gmWinTradeFilled = (GmWindowsFill({.DlgTradeProc = DlgTradeProcOwn}), true);

}  // namespace
