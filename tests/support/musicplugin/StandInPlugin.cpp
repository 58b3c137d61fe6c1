// A stand-in music plug-in: a 16-bit triangle tone. The variant built is
// chosen by one of STAND_IN_INITFAILS, STAND_IN_NOVOLUME (ArtistryGetVolume
// not exported) and STAND_IN_NOLOGGING (ArtistrySetLogging not exported).
#include "StandInPlugin.h"

#include <cstring>

// Gives each entry point an unmangled C name and default visibility, so a loader can find it by
// that name.
#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

StandInPluginControl s_control;
uint32_t s_phase = 0;

// Values climb from -32768 at p = 0 to 30720 at p = 31 and fall to -30720 at p = 63. At the peak,
// p = 32 gives 32768, one more than int16_t holds, hence the clamp.
int16_t Sample() {
  // A triangle of period 64 samples.
  uint32_t p = s_phase++ % 64;
  int v = p < 32 ? int(p) * 2048 - 32768 : (64 - int(p)) * 2048 - 32768;
  return int16_t(v > 32767 ? 32767 : v);
}

}  // namespace

// Hands out the live record, not a copy, so an answer changed by a test takes effect on the next
// call.
STAND_IN_EXPORT StandInPluginControl* StandInPluginGetControl() { return &s_control; }

STAND_IN_EXPORT int ArtistryInitialize() {
  ++s_control.initCalls;
#ifdef STAND_IN_INITFAILS
  return 0;
#else
  return 1;
#endif
}

STAND_IN_EXPORT void ArtistryDestroy() { ++s_control.destroyCalls; }

#ifndef STAND_IN_NOLOGGING
STAND_IN_EXPORT void ArtistrySetLogging() { ++s_control.loggingCalls; }
#endif

STAND_IN_EXPORT int ArtistryStart(const uint32_t* params) {
  ++s_control.startCalls;
  // Reads six words whatever the caller passes, so `params` must point at that many.
  std::memcpy(s_control.params, params, sizeof s_control.params);
  s_control.givenBytes = 0;
  s_phase = 0;
  return s_control.startResult;
}

STAND_IN_EXPORT void ArtistryStop() { ++s_control.stopCalls; }

STAND_IN_EXPORT int ArtistryGetFormat(void* format) {
  ++s_control.formatCalls;
  std::memcpy(format, &s_control.format, sizeof s_control.format);
  return s_control.formatResult;
}

STAND_IN_EXPORT uint32_t ArtistryGetData(void* buffer, uint32_t bytes) {
  ++s_control.dataCalls;
  uint32_t left = s_control.totalBytes - s_control.givenBytes;
  uint32_t n = bytes < s_control.chunkBytes ? bytes : s_control.chunkBytes;
  if (n > left) n = left;
  // Whole samples only: with 5 bytes left, 4 are written, and a last odd byte is never given.
  n -= n % 2;
  auto* out = static_cast<int16_t*>(buffer);
  for (uint32_t i = 0; i < n / 2; ++i) out[i] = Sample();
  s_control.givenBytes += n;
  // The end of the data stays a plain 0 even when overReport is set; givenBytes counts only what
  // was really written.
  return n ? n + s_control.overReport : 0;
}

#ifndef STAND_IN_NOVOLUME
STAND_IN_EXPORT int32_t ArtistryGetVolume() {
  ++s_control.volumeCalls;
  return s_control.volume;
}
#endif
