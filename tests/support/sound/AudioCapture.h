#pragma once
// The host mixer's memory output without real time, for tests: each update
// mixes one quantum into memory. Also PCM makers and measures of mixed audio.
#include "Host/Audio/HostAudioApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Sets the output configuration for its lifetime (memory, no real time, the
// quantum given) and puts the earlier one back, emptying the memory store.
class AudioCaptureScope {
 public:
  explicit AudioCaptureScope(uint32_t quantumFrames = 441, HaOutputConfig config = MemoryConfig());
  ~AudioCaptureScope();
  AudioCaptureScope(const AudioCaptureScope&) = delete;
  AudioCaptureScope& operator=(const AudioCaptureScope&) = delete;

  static HaOutputConfig MemoryConfig();

 private:
  HaOutputConfig m_saved;
};

// Sets SDL2's audio driver (SDL_AUDIODRIVER) for its lifetime: "dummy" stands
// for a sound card where there is none.
class SdlAudioDriverScope {
 public:
  explicit SdlAudioDriverScope(const char* driver);
  ~SdlAudioDriverScope();
  SdlAudioDriverScope(const SdlAudioDriverScope&) = delete;
  SdlAudioDriverScope& operator=(const SdlAudioDriverScope&) = delete;

 private:
  bool m_had;
  std::string m_saved;
};

// Interleaved 16-bit PCM: a sine of `hz` (every channel alike), or a constant.
std::vector<int16_t> SinePcm(uint32_t frames, int channels, double hz, uint32_t rate,
                             double amplitude);
std::vector<int16_t> ConstantPcm(uint32_t frames, int channels, int16_t value);

// Measures over frames [from, to) of interleaved stereo; channel 0 left, 1 right.
int PeakAbs(const std::vector<int16_t>& stereo, int channel, size_t from, size_t to);
// Rising crossings of zero: the number of cycles of a periodic signal.
size_t RisingCrossings(const std::vector<int16_t>& stereo, int channel, size_t from, size_t to);
size_t NonZeroFrames(const std::vector<int16_t>& stereo);
