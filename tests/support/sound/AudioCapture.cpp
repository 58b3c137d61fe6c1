/*
 * Sets up sound output for a test and puts it back afterwards, and provides signals to play and
 * measurements to take on what was captured. The two scopes save a setting when constructed and
 * restore it when destroyed, so nested ones must end in reverse order. The measuring functions
 * take interleaved stereo and count positions in frames, not samples.
 */
#include "support/sound/AudioCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

AudioCaptureScope::AudioCaptureScope(uint32_t quantumFrames, HaOutputConfig config)
    : m_saved(HaGetOutputConfig()) {
  config.quantumFrames = quantumFrames;
  HaSetOutputConfig(config);
  HaTakeMemoryOutput();
}

AudioCaptureScope::~AudioCaptureScope() {
  HaSetOutputConfig(m_saved);
  HaTakeMemoryOutput();
}

HaOutputConfig AudioCaptureScope::MemoryConfig() {
  HaOutputConfig c;
  c.kind = HA_OUTPUT_MEMORY;
  c.realTime = false;
  return c;
}

SdlAudioDriverScope::SdlAudioDriverScope(const char* driver) {
  const char* was = std::getenv("SDL_AUDIODRIVER");
  m_had = was != nullptr;
  // Copied, because setenv below may invalidate the pointer from getenv.
  if (was) m_saved = was;
  setenv("SDL_AUDIODRIVER", driver, 1);
}

SdlAudioDriverScope::~SdlAudioDriverScope() {
  if (m_had) {
    setenv("SDL_AUDIODRIVER", m_saved.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
}

std::vector<int16_t> SinePcm(uint32_t frames, int channels, double hz, uint32_t rate,
                             double amplitude) {
  std::vector<int16_t> out(size_t{frames} * size_t(channels));
  const double kTwoPi = 6.283185307179586;
  for (uint32_t i = 0; i < frames; ++i) {
    // The amplitude must fit in 16 bits. At a quarter of the rate, 1000 gives 0, 1000, 0, -1000.
    auto v = int16_t(std::lround(amplitude * std::sin(kTwoPi * hz * i / rate)));
    for (int c = 0; c < channels; ++c) out[size_t{i} * size_t(channels) + size_t(c)] = v;
  }
  return out;
}

std::vector<int16_t> ConstantPcm(uint32_t frames, int channels, int16_t value) {
  return std::vector<int16_t>(size_t{frames} * size_t(channels), value);
}

int PeakAbs(const std::vector<int16_t>& stereo, int channel, size_t from, size_t to) {
  int peak = 0;
  to = std::min(to, stereo.size() / 2);
  // Widened to int first, since 32768 does not fit in int16_t.
  for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int(stereo[2 * i + channel])));
  return peak;
}

size_t RisingCrossings(const std::vector<int16_t>& stereo, int channel, size_t from, size_t to) {
  size_t count = 0;
  to = std::min(to, stereo.size() / 2);
  for (size_t i = from + 1; i < to; ++i) {
    // Going from -1 to 0 counts, from 0 to 5 does not, so a wave resting at zero is counted once.
    if (stereo[2 * (i - 1) + channel] < 0 && stereo[2 * i + channel] >= 0) ++count;
  }
  return count;
}

size_t NonZeroFrames(const std::vector<int16_t>& stereo) {
  size_t count = 0;
  for (size_t i = 0; i + 1 < stereo.size(); i += 2) count += (stereo[i] || stereo[i + 1]) ? 1 : 0;
  return count;
}
