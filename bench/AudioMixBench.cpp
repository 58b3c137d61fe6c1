// Mixing 128 voices of 16-bit stereo PCM into 10 s of 44.1 kHz stereo: our
// mixer against SDL2's mixing applied voice by voice with the same volumes;
// and with resampling (voices at 22.05 kHz played at pitch 1.1) against
// SDL2's audio stream conversion followed by its mixing.
#include "Host/Audio/HostAudioApi.h"
#include "support/BenchCompare.h"

#include <SDL.h>

#include <cstring>
#include <vector>

namespace {

// Each pair runs RunOurs and RunSdl on the same cached voices from Sources at the same gains from
// SdlVolume. One iteration on either side yields 10 s of output, and both report output frames as
// items, not frames times voices.
constexpr int kVoices = 128;
constexpr uint32_t kOutRate = 44100;
constexpr uint32_t kOutFrames = kOutRate * 10;
constexpr double kPitch = 1.1;

// One second of noise per voice, looped.
const std::vector<std::vector<int16_t>>& Sources(uint32_t rate) {
  // Slot 0 holds the 44.1 kHz voices and slot 1 those of the first other rate asked for, so only
  // one other rate can be used per run. Both sides read these static buffers.
  static std::vector<std::vector<int16_t>> cache[2];
  auto& voices = cache[rate == kOutRate ? 0 : 1];
  if (voices.empty()) {
    uint32_t seed = 12345;
    for (int v = 0; v < kVoices; ++v) {
      std::vector<int16_t> pcm(size_t{rate} * 2);
      for (int16_t& s : pcm) {
        seed = seed * 1664525u + 1013904223u;
        // The cast comes before the division, so samples span -8192 to 8191. The seed carries on
        // from voice to voice, so the voices differ yet repeat from run to run.
        s = int16_t(int32_t(seed >> 16) - 32768) / 4;
      }
      voices.push_back(std::move(pcm));
    }
  }
  return voices;
}

// Gives 16 to 115; voice 15 gets 16 + 105 % 100 = 21.
int SdlVolume(int voice) { return 16 + (voice * 7) % 100; }  // of 128

void RunOurs(benchmark::State& state, uint32_t rate) {
  HaOutputConfig saved = HaGetOutputConfig();
  HaOutputConfig config;
  config.kind = HA_OUTPUT_NULL;
  config.realTime = false;
  config.quantumFrames = kOutFrames;
  HaSetOutputConfig(config);
  HaSystem* sys = nullptr;
  HaSystemCreate(&sys);
  HaSystemInit(sys, kVoices, 0);
  const auto& sources = Sources(rate);
  for (int v = 0; v < kVoices; ++v) {
    HaSound* sound = nullptr;
    // The length is in bytes: one second at 44.1 kHz is 88200 samples, 176400 bytes.
    HaSystemCreateSound(sys, HA_SOUND_LOOP, 2, int(rate), uint32_t(sources[size_t(v)].size() * 2),
                        sources[size_t(v)].data(), &sound);
    HaChannelId ch = 0;
    // Started paused, so volume and frequency are set before the voice is let go.
    HaSystemPlaySound(sys, sound, true, &ch);
    HaChannelSetVolume(sys, ch, float(SdlVolume(v)) / 128.0f);
    // 22050 * 1.1 plays at 24255 Hz, the input rate RunSdl gives its stream.
    if (rate != kOutRate) HaChannelSetFrequency(sys, ch, float(rate * kPitch));
    HaChannelSetPaused(sys, ch, false);
  }
  for (auto _ : state) HaSystemUpdate(sys);
  HaSystemRelease(sys);
  // The output configuration is set apart from any system, so it is put back for later benchmarks.
  HaSetOutputConfig(saved);
  state.SetItemsProcessed(int64_t(state.iterations()) * kOutFrames);
}

void RunSdl(benchmark::State& state, uint32_t rate) {
  const auto& sources = Sources(rate);
  std::vector<int16_t> mix(size_t{kOutFrames} * 2);
  std::vector<int16_t> converted(size_t{kOutFrames} * 2);
  const int inRate = int(rate * kPitch);
  for (auto _ : state) {
    // SDL adds each voice to what the buffer holds, so it must start silent.
    std::memset(mix.data(), 0, mix.size() * 2);
    for (int v = 0; v < kVoices; ++v) {
      const std::vector<int16_t>& src = sources[size_t(v)];
      const int bytes = int(src.size() * 2);
      const int16_t* voice = src.data();
      if (rate != kOutRate) {
        SDL_AudioStream* stream =
            SDL_NewAudioStream(AUDIO_S16SYS, 2, inRate, AUDIO_S16SYS, 2, int(kOutRate));
        // Enough source for 10 s of output at the raised pitch.
        for (uint32_t fed = 0; fed < kOutFrames * kPitch + rate; fed += rate) {
          // 441000 output frames use up 485100 input frames, 22 buffers; the extra covers what the
          // resampler holds back.
          SDL_AudioStreamPut(stream, src.data(), bytes);
        }
        SDL_AudioStreamGet(stream, converted.data(), int(converted.size() * 2));
        SDL_FreeAudioStream(stream);
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(mix.data()),
                           reinterpret_cast<const Uint8*>(converted.data()), AUDIO_S16SYS,
                           uint32_t(mix.size() * 2), SdlVolume(v));
        continue;
      }
      // Ten one-second copies fill the output exactly, because kOutFrames is a multiple of this
      // rate.
      for (uint32_t at = 0; at < kOutFrames; at += rate) {
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(mix.data() + size_t{at} * 2),
                           reinterpret_cast<const Uint8*>(voice), AUDIO_S16SYS, uint32_t(bytes),
                           SdlVolume(v));
      }
    }
    benchmark::DoNotOptimize(mix.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kOutFrames);
}

XQ_BENCH_PAIR("audio/mix/128-voices-44k", 1.0, [](benchmark::State& s) { RunOurs(s, kOutRate); },
              [](benchmark::State& s) { RunSdl(s, kOutRate); });
// 22050 takes the frequency branch in RunOurs and the stream branch in RunSdl; the pair above
// skips both.
XQ_BENCH_PAIR("audio/mix/128-voices-22k-pitch-1.1", 1.0,
              [](benchmark::State& s) { RunOurs(s, 22050); },
              [](benchmark::State& s) { RunSdl(s, 22050); });

}  // namespace
