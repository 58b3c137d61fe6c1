// The character client: map progress, markers, the map-cell grid, location tags and map point sounds. Not built yet:
// the operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliSetWaypoint(const MsgPoint*) {}
void ChCliGridData(uint32_t, const uint32_t*) {}
void ChCliGridBegin(const uint32_t*, uint32_t) {}
void ChCliGridUncover(const uint32_t*) {}
void ChCliMarkerSet(uint32_t, const MsgPoint*, uint32_t, uint32_t, uint32_t, const wchar*) {}
void ChCliMarkerClear(uint32_t) {}
void ChCliMarkerSetKind(uint32_t, uint32_t) {}
void ChCliMarkerSetValueB(uint32_t, uint32_t) {}
void ChCliCompassNotice(uint32_t, uint32_t, uint32_t, const uint32_t*) {}
void ChCliCompassNotice2(const uint32_t*, uint32_t) {}
void ChCliProgressSetAll(uint32_t, const uint32_t*, uint32_t, const uint32_t*, uint32_t, const uint32_t*, uint32_t,
                         const uint32_t*, uint32_t, const uint32_t*) {}
void ChCliProgressSetPair(uint32_t, uint32_t) {}
void ChCliLocationTagsDeliver(uint32_t, const wchar*) {}
void ChCliLocationTagAdd(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliProgressSetP5(uint32_t, uint32_t) {}
void ChCliPlayPointSound(const MsgPoint*, uint32_t) {}
void ChCliProgressSetP6(uint32_t, const uint32_t*) {}
void ChCliProgressMarkP6(uint32_t, uint32_t, uint32_t) {}
