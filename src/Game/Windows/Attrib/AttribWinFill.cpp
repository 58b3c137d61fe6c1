// The windows seam's slot of the attributes window, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Attrib/AttribApi.h"

namespace {

const bool s_attribWinFilled = (GmWindowsFill({.AttributesProc = AttribFrameProc, .AttribListProc = AttribListOwnProc}), true);

}  // namespace
