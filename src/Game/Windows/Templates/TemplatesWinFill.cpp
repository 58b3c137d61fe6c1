// The windows seam's slots of the template windows and the storage menu,
// filled at start-up: the game view opens the windows and the deck builder
// and the equipment pane create the menu through the seam.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Templates/TemplatesApi.h"

namespace {

const bool s_templatesWinFilled = (GmWindowsFill({
                                       .TemplatesCodeProc = TemplatesCodeProcOwn,
                                       .TemplatesLoadProc = TemplatesLoadProcOwn,
                                       .TemplatesSaveProc = TemplatesSaveProcOwn,
                                       .TemplatesStorageMenuProc = TemplatesStorageMenuProcOwn,
                                   }),
                                   true);

}  // namespace

namespace {

const bool s_templatesManageFilled = (GmWindowsFill({.TemplatesManageProc = TemplatesManageProcOwn}), true);

}  // namespace
