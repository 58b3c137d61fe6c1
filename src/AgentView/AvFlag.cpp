// Numbered flag markers standing on the map's ground (index 0 to 7), each an
// effect ghost that lasts until it is removed.
#include "Base/rtl/LogApi.h"
#include "AgentView/AvGhostInternal.h"

namespace {

constexpr uint32_t kAvFlagStep = 64;
constexpr uint32_t kAvFlagFiles[AV_FLAG_MARKERS] = {254690, 254695, 254696, 254697, 254695, 254695, 254695, 254695};

struct AvFlagState {
  Array<AvGhost*>* markers = nullptr;  // by index; made on first use
};
AvFlagState s_avFlag;

AvGhost*& AvFlagSlot(uint32_t index) {
  if (!s_avFlag.markers) s_avFlag.markers = new Array<AvGhost*>(kAvFlagStep);
  Array<AvGhost*>& m = *s_avFlag.markers;
  if (index >= m.Count()) {
    const uint32_t old = m.Count();
    m.GrowToCount(index + 1);
    for (uint32_t i = old; i <= index; ++i) m[i] = nullptr;
  }
  return m[index];
}

// A marker ending by itself leaves the array.
void AvFlagEnded(AvGhost* ghost) {
  if (!s_avFlag.markers) return;
  for (AvGhost*& g : *s_avFlag.markers)
    if (g == ghost) g = nullptr;
}

}  // namespace

bool AvFlagPlace(uint32_t index, float x, float y, uint32_t plane) {
  // The index comes from the compass and the server.
  if (index >= AV_FLAG_MARKERS) {
    LogMsg(2, "AvFlagPlace: flag index %u is above %u; ignored", index, AV_FLAG_MARKERS - 1);
    return false;
  }
  AvFlagRemove(index);
  if (!AvViewsShown()) return false;
  AvGhost* g = AvGhostCreateOnGround("AvFlagPlace", kAvFlagFiles[index], x, y, plane, AV_GHOST_FOREVER);
  if (!g) return false;
  g->onEnd = AvFlagEnded;
  AvFlagSlot(index) = g;
  return true;
}

void AvFlagRemove(uint32_t index) {
  if (!s_avFlag.markers || index >= s_avFlag.markers->Count()) return;
  AvGhost*& g = (*s_avFlag.markers)[index];
  AvGhostDestroy(g);
  g = nullptr;
}

AvGhost* AvFlagMarker(uint32_t index) {
  return s_avFlag.markers && index < s_avFlag.markers->Count() ? (*s_avFlag.markers)[index] : nullptr;
}

void AvFlagShutdown() {
  delete s_avFlag.markers;
  s_avFlag.markers = nullptr;
}
