#pragma once
// Loading progress: a fraction from 0 to 1 over a stack of nested ranges.
// The loader of a map gives each chunk type a share of its range, a step may
// split its share further, and each closed share moves the fraction to its
// end and tells the caller's callback when the fraction changed. A record
// lives for one load or one expansion and belongs to the thread that runs it.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

// Called as (code, user value, fraction); the map operations report code 0.
using MsProgressProc = void (*)(uint32_t code, uint32_t user, float fraction);

struct MsProgressRange {
  float start, end;
};

struct MsProgress {
  MsProgressProc callback = nullptr;
  uint32_t user = 0;
  float value = 0;     // the fraction last reached
  float position = 0;  // where the next sub-range starts
  float reported = 0;  // the fraction last handed to the callback
  Array<MsProgressRange> ranges;  // innermost last; never empty

  // The single range (0, 1) at position 0.
  explicit MsProgress(MsProgressProc callback = nullptr, uint32_t user = 0);
};

// Opens a sub-range covering `fraction` of the innermost range, starting at
// the current position (never past the innermost range's end). A fraction
// above 1 (or below 0) is a fatal assertion.
void MsProgressPush(MsProgress* progress, float fraction);
// Closes the innermost sub-range: position and value become its end; then
// reports code 0. Closing the outermost range is a fatal assertion.
void MsProgressPop(MsProgress* progress);
// Hands the value to the callback when there is one and the value differs
// from the one reported last.
void MsProgressReport(MsProgress* progress, uint32_t code);
