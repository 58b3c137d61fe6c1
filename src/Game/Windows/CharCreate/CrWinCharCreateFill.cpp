// The UI shell's slots of the character creation window and its preview
// projection, filled at start-up.
#include "Game/Windows/CharCreate/CrApi.h"
#include "Ui/UiNeighbourApi.h"

namespace {

[[maybe_unused]] const bool s_crWinFilled = (UiNeighbourFill({.charCreateProc = CharCreateProcOwn, .crPreviewProjection = CrPreviewProjectionOwn}), true);

}  // namespace
