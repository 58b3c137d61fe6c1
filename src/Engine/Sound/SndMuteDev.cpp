// The mute device: accepts everything and plays nothing, but keeps each
// voice's play position moving with the sound clock so that one-shot sounds
// end and their instances are reaped as on a real device.
#include "Engine/Sound/SndApi.h"

#include "Base/rtl/AssertApi.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Keeps a list of reference-counted voices and moves their play positions by arithmetic alone; the
// sample data is never read. MCreateSound lists a voice with one reference, MPlay starts it from
// zero, MUpdate advances it by frame time and byte rate, and the MRelease that drops the last
// reference unlists and frees it. MLock lends one shared scratch buffer to write into.
// s_sndMuteDevLock is held within a call, not between MLock and MUnlock; s_lockOpen marks that
// span.
struct SndMuteVoice : SndVoice {
  uint32_t refs;
  SndWaveFormat format;
  uint32_t flags;
  bool looping;
  bool playing;
  uint32_t bytes;
  uint32_t position;
};

SndMuteVoice* MuteVoice(SndVoice* voice) { return static_cast<SndMuteVoice*>(voice); }

constexpr size_t kScratchBytes = 4410000;
constexpr size_t kScratchSlack = 4096;

// The decode thread creates and releases voices while the game thread
// advances them, so the voice list has a lock of its own.
std::mutex s_sndMuteDevLock;
std::vector<SndMuteVoice*> s_voices;
std::vector<uint8_t> s_scratch;
bool s_lockOpen = false;

void MAddRef(SndVoice* voice) {
  SndMuteVoice* v = MuteVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  ++v->refs;
}

SndVoice* MCreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes, const void*) {
  SndMuteVoice* v = new SndMuteVoice{};
  v->refs = 1;
  if (format) v->format = *format;
  v->flags = flags;
  // Timed and streamed voices wrap like looping ones, so here they stop only after MStopLooping.
  v->looping = (flags & (SND_PLAY_LOOP | SND_PLAY_TIMED | SND_PLAY_STREAM)) != 0;
  v->bytes = bytes;
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  s_voices.push_back(v);
  return v;
}

void MShutdown() {
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  // Swapping with an empty vector gives the memory back, which clear() would not. Voices stay
  // listed, so a release after shutdown still finds them.
  std::vector<uint8_t>().swap(s_scratch);
  s_lockOpen = false;
}

// A duplicate is the same voice with one more reference, so both holders share one play position.
SndVoice* MDuplicate(SndVoice* v) {
  MAddRef(v);
  return v;
}

int MZero() { return 0; }
uint32_t MCount() { return 0; }
const char* MName() { return "Unknown Device"; }
const char* MVendor() { return "Unknown Vendor"; }

int MGetPosition(SndVoice* voice, uint32_t* position) {
  SndMuteVoice* v = MuteVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  if (position) *position = v->position;
  return 1;
}

int MInit() {
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  if (s_scratch.size() < kScratchBytes) s_scratch.resize(kScratchBytes);
  return 1;
}

int MLock(SndVoice*, uint32_t, uint32_t bytes, void** p1, uint32_t* s1, void** p2, uint32_t* s2) {
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  EDASSERTMSG(!s_lockOpen, "MuteDev: a lock is already open");
  s_lockOpen = true;
  // A request above the current size grows the buffer: 5,000,000 bytes makes it 5,004,096. Growing
  // can move the data, which is one reason only one lock may be open.
  if (s_scratch.size() < bytes) s_scratch.resize(size_t{bytes} + kScratchSlack);
  *p1 = s_scratch.data();
  *s1 = bytes;
  if (p2) *p2 = nullptr;
  if (s2) *s2 = 0;
  return 1;
}

void MPlay(const SndVoiceDesc*, const SndWaveFormat*, SndVoice* voice) {
  SndMuteVoice* v = MuteVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  v->position = 0;
  v->playing = true;
}

int MIsPlaying(SndVoice* voice) {
  SndMuteVoice* v = MuteVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  return v->playing ? 1 : 0;
}

void MRelease(SndVoice* voice) {
  SndMuteVoice* v = MuteVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  // A voice no longer listed was freed by an earlier release: look it up
  // rather than touching it.
  size_t i = 0;
  while (i < s_voices.size() && s_voices[i] != v) ++i;
  EDASSERTMSG(i < s_voices.size(), "MuteDev: voice released once too often");
  if (--v->refs > 0) return;
  // The last voice fills the gap, so the list keeps no order; MUpdate treats each voice on its own
  // and needs none.
  s_voices[i] = s_voices.back();
  s_voices.pop_back();
  delete v;
}

void MUint(uint32_t) {}
void M3d(float, float, float, float) {}
void MNothing() {}

void MStopLooping(SndVoice* voice) {
  SndMuteVoice* v = MuteVoice(voice);
  EDASSERT(v);
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  // The voice plays on to the end of its buffer, where MUpdate then stops it instead of wrapping.
  v->looping = false;
}

// Advances every playing voice by one frame of the sound clock.
void MUpdate() {
  uint64_t frameMs = SndGetFrameMs();
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  for (SndMuteVoice* v : s_voices) {
    if (!v->playing) continue;
    // At 176,400 bytes per second a 16 ms frame adds 2,822 bytes. From 9,000 in a 10,000-byte
    // buffer that reaches 11,822: a looping voice goes on at 1,822, a one-shot stops at 9,999. The
    // 64-bit sum cannot wrap on the way.
    uint64_t pos = v->position + frameMs * v->format.avgBytesPerSec / 1000;
    if (pos < v->bytes) {
      v->position = static_cast<uint32_t>(pos);
    } else if (v->looping && v->bytes > 0) {
      v->position = static_cast<uint32_t>(pos % v->bytes);
    } else {
      v->playing = false;
      v->position = v->bytes > 0 ? v->bytes - 1 : 0;
    }
  }
}

void MFrequency(SndVoice*, uint32_t) {}
void MListener(const SndVec3*, const SndVec3*) {}
void MListenerReverb(const SndReverbPreset*) {}
void MPan(SndVoice*, float) {}
void MPosition(SndVoice*, const SndVec3*) {}
void MVoiceReverb(SndVoice*, const SndSourceReverbProps*) {}
void MVolume(SndVoice*, int32_t) {}

void MUnlock(SndVoice*, void*, uint32_t, void*, uint32_t) {
  std::lock_guard<std::mutex> g(s_sndMuteDevLock);
  EDASSERTMSG(s_lockOpen, "MuteDev: unlock without a lock");
  s_lockOpen = false;
}

// Slots are filled by position, so the order must match SndDevice; two swapped entries of one
// signature would still compile.
SndDevice s_mute = {
    MAddRef,  MCreateSound, MShutdown,  MDuplicate, MZero,        MCount,  MName,
    MCount,   MCount,       MCount,     MGetPosition, MCount,     MVendor, MInit,
    MLock,    MPlay,        MIsPlaying, MRelease,   MUint,        MUint,   MUint,
    M3d,      MNothing,     MStopLooping, MUpdate,  MFrequency,   MListener, MListenerReverb,
    MPan,     MPosition,    MVoiceReverb, MVolume,  MUnlock,
};

}  // namespace

SndDevice* SndMuteDevice() { return &s_mute; }
