// The flag buttons' layer. Not built yet: the compass has no buttons, so the
// flag keys and the button band do nothing.
#include "Game/Compass/CompassInternal.h"

CompassButtons* CompassButtonsMake(Vec2, HFrameImageList) { return nullptr; }
