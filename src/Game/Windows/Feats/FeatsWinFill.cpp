// The windows seam's slot of the feats board, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Feats/FeatsApi.h"

namespace {

const bool s_featsWinFilled = (GmWindowsFill({.FeatBoardProc = FeatBoardOwnProc}), true);

}  // namespace
