// Child ids formed from a base and an offset.
#include "Base/rtl/AssertApi.h"
#include "Game/View/GmViewChildIdsApi.h"

uint32_t GmViewChildId(uint32_t base, uint32_t n) {
  EDASSERTMSG(n < GM_CHILD_LABEL_SPAN, "GmViewChildId: offset out of range");
  EDASSERTMSG(base <= UINT32_MAX - n, "GmViewChildId: child id past 32 bits");
  return base + n;
}
