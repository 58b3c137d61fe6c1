#pragma once
// The model layout's panel geometry, kept apart so that it can be checked
// for any openness without driving the spring.
#include "Base/rtl/RtlMathApi.h"

struct BkModelGeometry {
  bool strip;  // the image strip is shown
  Vec2 stripSize, stripOffset;
  Vec2 panelPos, panelSize, panelOffset;
  Vec2 arrow;
};
// The strip grows in the last quarter of the opening, the panel unrolls in
// the first three; (w, h) is the layout's preferred size.
BkModelGeometry BkModelGeometryOf(float openness, float w, float h);
