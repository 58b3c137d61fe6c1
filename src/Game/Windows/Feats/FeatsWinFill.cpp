// The windows seam's slots of the feats board and the credits, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Feats/FeatsApi.h"

namespace {

const bool s_featsWinFilled = (GmWindowsFill({.FeatBoardProc = FeatBoardOwnProc, .CreditsProc = CreditsOwnProc}), true);

}  // namespace
