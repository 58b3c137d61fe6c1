// The canvas of flags, pings and drawings. Not built yet: the compass has no
// canvas, so placing, clearing and drawing do nothing.
#include "Game/Compass/CompassInternal.h"

CompassCanvas* CompassCanvasMake(FrId, const CompassRect&, HFrameImageList) { return nullptr; }
