/*
 * Synthesises test signals as 16-bit PCM and encodes PCM with LAME. MakeTestPcm computes one
 * channel after the other and interleaves them as it stores; MakeMp3 sets the encoder up, encodes
 * everything in one call, flushes it and closes it on each way out. The PCM's channel count has to
 * match the mode given to MakeMp3, which derives the frame count from it.
 */
#include "support/sound/Mp3StreamMaker.h"

#include <lame/lame.h>

#include <cmath>
#include <random>

std::vector<int16_t> MakeTestPcm(TestSignal signal, uint32_t rate, uint32_t channels, double seconds,
                                 uint32_t seed) {
  size_t frames = size_t(seconds * rate);
  std::vector<int16_t> pcm(frames * channels);
  const double pi = 3.14159265358979323846;
  for (uint32_t ch = 0; ch < channels; ++ch) {
    // Each channel has its own generator, so left and right noise differ while the same seed
    // repeats the same signal.
    std::mt19937 rng(seed * 7919 + ch);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    double pink[7] = {};
    double freq = ch ? 660.0 : 440.0;
    for (size_t i = 0; i < frames; ++i) {
      double t = double(i) / rate;
      double v = 0;
      switch (signal) {
        case TestSignal::Sine: v = 0.5 * std::sin(2 * pi * freq * t); break;
        case TestSignal::Sweep: {
          // 50 Hz to just under half the rate over the whole length.
          double f1 = rate * 0.45, k = (f1 - 50.0) / seconds;
          // The phase is the integral of the frequency 50 + k * t, hence the half. At 44100 Hz the
          // sweep ends at 19845 Hz; the right channel runs one radian ahead.
          v = 0.6 * std::sin(2 * pi * (50.0 * t + 0.5 * k * t * t) + ch);
          break;
        }
        case TestSignal::WhiteNoise: v = 0.4 * uni(rng); break;
        case TestSignal::PinkNoise: {
          // A six-pole pink filter over white noise.
          double w = uni(rng);
          pink[0] = 0.99886 * pink[0] + w * 0.0555179;
          pink[1] = 0.99332 * pink[1] + w * 0.0750759;
          pink[2] = 0.96900 * pink[2] + w * 0.1538520;
          pink[3] = 0.86650 * pink[3] + w * 0.3104856;
          pink[4] = 0.55000 * pink[4] + w * 0.5329522;
          pink[5] = -0.7616 * pink[5] - w * 0.0168980;
          v = 0.1 * (pink[0] + pink[1] + pink[2] + pink[3] + pink[4] + pink[5] + pink[6] + w * 0.5362);
          // Set after `v` is computed, so this term reaches the output one sample late, as the
          // filter needs.
          pink[6] = w * 0.115926;
          break;
        }
        case TestSignal::Silence: v = 0; break;
        case TestSignal::Square: v = std::fmod(t * freq, 1.0) < 0.5 ? 1.0 : -1.0; break;
        case TestSignal::Castanets: {
          // Sharp clicks every 100 ms over quiet, with a short decay.
          double phase = std::fmod(t + ch * 0.03, 0.1);
          v = 0.02 * std::sin(2 * pi * 200 * t) + 0.9 * uni(rng) * std::exp(-phase * 400.0);
          break;
        }
      }
      double s = std::round(v * 32767.0);
      pcm[i * channels + ch] = int16_t(s > 32767 ? 32767 : s < -32768 ? -32768 : s);
    }
  }
  return pcm;
}

std::vector<uint8_t> MakeMp3(const std::vector<int16_t>& pcm, const Mp3MakeOptions& o) {
  uint32_t channels = o.mode == Mp3Mode::Mono ? 1 : 2;
  lame_global_flags* gf = lame_init();
  if (!gf) return {};
  lame_set_in_samplerate(gf, int(o.rate));
  lame_set_out_samplerate(gf, int(o.rate));
  lame_set_num_channels(gf, int(channels));
  lame_set_mode(gf, o.mode == Mp3Mode::Mono ? MONO : o.mode == Mp3Mode::Stereo ? STEREO : JOINT_STEREO);
  if (o.mode == Mp3Mode::JointMidSide) lame_set_force_ms(gf, 1);
  if (o.vbrQuality >= 0) {
    lame_set_VBR(gf, vbr_default);
    lame_set_VBR_quality(gf, float(o.vbrQuality));
  } else {
    lame_set_VBR(gf, vbr_off);
    lame_set_brate(gf, int(o.kbps));
  }
  lame_set_bWriteVbrTag(gf, 0);
  lame_set_error_protection(gf, o.crc ? 1 : 0);
  lame_set_disable_reservoir(gf, o.noReservoir ? 1 : 0);
  lame_set_quality(gf, 5);
  std::vector<uint8_t> out;
  // Settings take effect here, so all of them have to be made before this call.
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    return out;
  }
  size_t frames = pcm.size() / channels;
  std::vector<uint8_t> buf(frames * 5 / 4 + 7200 + 16384);
  int n;
  // The interleaved call is for two channels; mono goes through the planar one with the same
  // samples for both sides.
  if (channels == 2)
    n = lame_encode_buffer_interleaved(gf, const_cast<short*>(pcm.data()), int(frames), buf.data(), int(buf.size()));
  else
    n = lame_encode_buffer(gf, pcm.data(), pcm.data(), int(frames), buf.data(), int(buf.size()));
  if (n < 0) {
    lame_close(gf);
    return out;
  }
  out.assign(buf.begin(), buf.begin() + n);
  // The encoder holds back the last samples; without the flush the end of the signal would be
  // missing.
  n = lame_encode_flush(gf, buf.data(), int(buf.size()));
  if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
  lame_close(gf);
  return out;
}
