// The windows seam's slot of the quest log, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Quest/QuestApi.h"

namespace {

const bool s_questWinFilled = (GmWindowsFill({.QuestLogProc = QuestLogWindowProc}), true);

}  // namespace
