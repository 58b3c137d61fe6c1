// Loading progress over a stack of nested ranges.
#include "Engine/Services/MsProgressApi.h"

#include "Base/rtl/AssertApi.h"

#include <algorithm>

MsProgress::MsProgress(MsProgressProc callback, uint32_t user) : callback(callback), user(user), ranges(8) {
  // MsProgressPop refuses to close this outermost range, so a push always finds an enclosing one.
  ranges.Add({0.0f, 1.0f});
}

void MsProgressPush(MsProgress* progress, float fraction) {
  EDASSERT(progress);
  EDASSERTMSG(fraction >= 0.0f && fraction <= 1.0f, "progress fraction above 1");
  EDASSERT(!progress->ranges.IsEmpty());
  const MsProgressRange outer = progress->ranges.Last();
  // Shares that add up to the whole may pass its end by a rounding step.
  const float start = std::min(progress->position, outer.end);
  // The share is of the whole outer range, not of what is left: in 0.2 to 0.6 at position 0.3, a
  // fraction of 0.5 opens 0.3 to 0.5.
  const float end = std::min(start + fraction * (outer.end - outer.start), outer.end);
  progress->ranges.Add({start, end});
}

void MsProgressPop(MsProgress* progress) {
  EDASSERT(progress);
  EDASSERTMSG(progress->ranges.Count() >= 2, "progress pop of the last range");
  const MsProgressRange closed = progress->ranges.Pop();
  // Jumps to the end even when nested steps covered less, so the next push starts there.
  progress->position = closed.end;
  progress->value = closed.end;
  MsProgressReport(progress, 0);
}

void MsProgressReport(MsProgress* progress, uint32_t code) {
  EDASSERT(progress);
  if (!progress->callback || progress->value == progress->reported) return;
  // Stored before the call, so a report made inside the callback finds nothing new.
  progress->reported = progress->value;
  progress->callback(code, progress->user, progress->value);
}
