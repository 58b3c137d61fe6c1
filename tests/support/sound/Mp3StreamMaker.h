#pragma once
// Small MP3 streams made at test time by a reference encoder, from PCM
// synthesised here. For the decoder's tests and the sound tests' fixtures.
// Programs that use it link libmp3lame.
#include <cstdint>
#include <vector>

enum class TestSignal { Sine, Sweep, WhiteNoise, PinkNoise, Silence, Square, Castanets };

// Interleaved 16-bit PCM of `seconds` at `rate` with `channels` (1 or 2).
// The right channel of a stereo signal differs from the left (another
// frequency or noise seed) so that stereo coding has work to do.
std::vector<int16_t> MakeTestPcm(TestSignal signal, uint32_t rate, uint32_t channels, double seconds,
                                 uint32_t seed = 1);

enum class Mp3Mode { Mono, Stereo, Joint, JointMidSide };

struct Mp3MakeOptions {
  uint32_t rate = 44100;
  Mp3Mode mode = Mp3Mode::Joint;
  uint32_t kbps = 128;        // constant bit rate
  int vbrQuality = -1;        // 0 (best) to 9 for variable bit rate; -1 for constant
  bool crc = false;           // a CRC after every header
  bool noReservoir = false;   // every frame carries its own main data
};

// Encodes interleaved PCM (channels from the mode) into a stream without an
// information frame. Empty on failure.
std::vector<uint8_t> MakeMp3(const std::vector<int16_t>& pcm, const Mp3MakeOptions& options);
