#pragma once
// What the mixer and its outputs share inside Host/Audio.
#include "Host/Audio/HostAudioApi.h"

#include <memory>

// Mixes `frames` stereo frames into `out`, advancing every channel; takes the
// system's lock.
using HaPullProc = void (*)(void* user, int16_t* out, uint32_t frames);

// Where mixed frames go. An output with its own thread (SDL2's callback, or a
// thread paced in real time) pulls blocks between Open and Close; one without
// is handed each quantum that the update mixes.
class HaOutput {
 public:
  virtual ~HaOutput() = default;
  virtual bool Open() = 0;
  // Returns once no thread pulls any more.
  virtual void Close() = 0;
  virtual bool PullsItself() const = 0;
  virtual void Write(const int16_t* frames, uint32_t count) = 0;
};

std::unique_ptr<HaOutput> HaMakeOutput(const HaOutputConfig& config, uint32_t blockFrames,
                                       uint32_t blockCount, HaPullProc pull, void* user);

// The drivers a system lists when the configuration names none. Opening the
// desktop's audio to name its device is counted (`acquired`): HaAudioHostRelease
// undoes it.
std::vector<HaDriver> HaAudioHostAcquire(const HaOutputConfig& config, bool* acquired);
void HaAudioHostRelease();

// Whether a listing in the form of /proc/asound/cards names a card (a line
// that starts with its number); null (no listing) names none.
bool HaCardsListACard(const char* listing);
