// The item views' label suppression, which follows the focus. Interim: the
// gadget and item views come later; until then there is no item view to refresh.
#include "Game/AgentView/AvInternal.h"

void AvItemRefreshLabels() {}
