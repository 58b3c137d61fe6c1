// The windows seam's slots of the vendor window, filled at start-up: both
// window rows that host it and the bag preference service.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Vendor/VnApi.h"

namespace {

const bool s_vnWinFilled =
    (GmWindowsFill({.VendorProc = VnFrameProcOwn, .VnFrameProc = VnFrameProcOwn, .VnBagPrefId = VnBagPrefIdOwn}),
     true);

}  // namespace
