// The device that is current while sound is off: accepts every call, plays
// nothing and reports nothing.
#include "Engine/Sound/SndApi.h"

namespace {

// Fills a device table with functions that do nothing and answer with null, zero or an unknown
// name, so callers can make the same calls while sound is off.
void NAddRef(SndVoice*) {}
SndVoice* NCreateSound(uint32_t, const SndWaveFormat*, uint32_t, const void*) { return nullptr; }
void NNothing() {}
SndVoice* NDuplicate(SndVoice*) { return nullptr; }
int NZero() { return 0; }
uint32_t NCount() { return 0; }
const char* NName() { return "Unknown Device"; }
const char* NVendor() { return "Unknown Vendor"; }
int NGetPosition(SndVoice*, uint32_t* position) {
  if (position) *position = 0;
  return 0;
}
// The outputs are cleared as well as 0 returned, so a caller that goes on regardless sees null and
// zero sizes, not stale values.
int NLock(SndVoice*, uint32_t, uint32_t, void** p1, uint32_t* s1, void** p2, uint32_t* s2) {
  if (p1) *p1 = nullptr;
  if (s1) *s1 = 0;
  if (p2) *p2 = nullptr;
  if (s2) *s2 = 0;
  return 0;
}
void NPlay(const SndVoiceDesc*, const SndWaveFormat*, SndVoice*) {}
int NIsPlaying(SndVoice*) { return 0; }
void NVoice(SndVoice*) {}
void NUint(uint32_t) {}
void N3d(float, float, float, float) {}
void NFrequency(SndVoice*, uint32_t) {}
void NListener(const SndVec3*, const SndVec3*) {}
void NListenerReverb(const SndReverbPreset*) {}
void NPan(SndVoice*, float) {}
void NPosition(SndVoice*, const SndVec3*) {}
void NVoiceReverb(SndVoice*, const SndSourceReverbProps*) {}
void NVolume(SndVoice*, int32_t) {}
void NUnlock(SndVoice*, void*, uint32_t, void*, uint32_t) {}

// Filled by position like the mute device's table. The slot that holds MInit there holds NZero
// here, so initialising reports 0 instead of 1.
SndDevice s_null = {
    NAddRef,   NCreateSound, NNothing,   NDuplicate, NZero,       NCount,          NName,
    NCount,    NCount,       NCount,     NGetPosition, NCount,    NVendor,         NZero,
    NLock,     NPlay,        NIsPlaying, NVoice,     NUint,       NUint,           NUint,
    N3d,       NNothing,     NVoice,     NNothing,   NFrequency,  NListener,       NListenerReverb,
    NPan,      NPosition,    NVoiceReverb, NVolume,  NUnlock,
};

}  // namespace

SndDevice* SndNullDevice() { return &s_null; }
