// The windows seam's slot of the template storage menu, filled at start-up:
// the deck builder and the equipment pane create it through the seam.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Templates/TemplatesApi.h"

namespace {

const bool s_templatesWinFilled = (GmWindowsFill({.TemplatesStorageMenuProc = TemplatesStorageMenuProcOwn}), true);

}  // namespace

namespace {

const bool s_templatesManageFilled = (GmWindowsFill({.TemplatesManageProc = TemplatesManageProcOwn}), true);

}  // namespace
