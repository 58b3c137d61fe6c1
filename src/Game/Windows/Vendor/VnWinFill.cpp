// The windows seam's slots of the vendor window and the PvP equipment
// window, filled at start-up: both window rows that host the vendor window,
// the bag preference service and row 38.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Vendor/VnApi.h"

namespace {

const bool s_vnWinFilled = (GmWindowsFill({.PvpItemCreateProc = PvpItemCreateProcOwn,
                                           .VendorProc = VnFrameProcOwn,
                                           .VnFrameProc = VnFrameProcOwn,
                                           .VnBagPrefId = VnBagPrefIdOwn}),
                            true);

}  // namespace
