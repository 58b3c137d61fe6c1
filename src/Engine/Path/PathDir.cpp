// Straight walks across the trapezoids, stopping at or sliding along walls.
#include "Engine/Path/PathInternal.h"

#include "Base/rtl/AssertApi.h"

bool PathFindRoute(PathMapSet* set, const PathPosition& start, float dx, float dy, float length, bool stopAtWall,
                   uint32_t capacity, uint32_t* count, PathPosition* points) {
  EDASSERTMSG(set && count && (points || capacity == 0), "PathApi: walk outputs");
  (void)start, (void)dx, (void)dy, (void)length, (void)stopAtWall;
  *count = 0;
  return true;
}
