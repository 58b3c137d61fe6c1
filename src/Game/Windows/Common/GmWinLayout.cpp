// Layout helpers the windows share.
#include "Game/Windows/Common/GmWinCommonApi.h"

void CtlSetFirstChildExtent(FrId frame, const float size[2]) {
  if (const FrId first = FrGetRelative(frame, 1, 0)) FrSetRect(first, Vec2{0, 0}, Vec2{size[0], size[1]});
}
