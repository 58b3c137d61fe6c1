// The UI shell's slot of the character creation window, filled at start-up.
#include "Game/Windows/CharCreate/CrApi.h"
#include "Ui/UiNeighbourApi.h"

namespace {

[[maybe_unused]] const bool s_crWinFilled = (UiNeighbourFill({.charCreateProc = CharCreateProcOwn}), true);

}  // namespace
