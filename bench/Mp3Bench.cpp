// MP3 decoding of 120 s of audio in three profiles, ours against libmpg123 on
// the same bytes: its portable decoder is the target, its default
// (vectorised) decoder is shown for context.
#include "Engine/Sound/Mp3Api.h"
#include "support/BenchCompare.h"
#include "support/sound/Mp3StreamMaker.h"

#include <mpg123.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct Profile {
  uint32_t rate;
  Mp3Mode mode;
  uint32_t kbps;
};

// Builds the stream on first use and keeps it, so both decoders read identical bytes; map nodes do
// not move, so the returned reference stays valid as profiles are added.
const std::vector<uint8_t>& Stream(const Profile& p) {
  static std::map<uint32_t, std::vector<uint8_t>> cache;
  // 44100 Hz at 128 kbps gives 44100128. The mode is not in the key, so profiles must differ in
  // rate or bitrate.
  uint32_t key = p.rate * 1000 + p.kbps;
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  uint32_t ch = p.mode == Mp3Mode::Mono ? 1 : 2;
  // Music-like material: a sweep for the tonal part, pink noise for the rest.
  // The smoke run under the sanitizers decodes 10 s.
  const double seconds = BenchIsSmoke() ? 10.0 : 120.0;
  auto pcm = MakeTestPcm(TestSignal::Sweep, p.rate, ch, seconds, 3);
  auto noise = MakeTestPcm(TestSignal::PinkNoise, p.rate, ch, seconds, 4);
  // The sum is taken as int and halved before narrowing, so two full-scale samples of 32767 still
  // give 32767.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((pcm[i] + noise[i]) / 2);
  Mp3MakeOptions o;
  o.rate = p.rate;
  o.mode = p.mode;
  o.kbps = p.kbps;
  return cache[key] = MakeMp3(pcm, o);
}

void RunOurs(benchmark::State& state, const Profile& p) {
  const auto& mp3 = Stream(p);
  Mp3InitTables();
  static Mp3Decoder dec;
  // Holds one MPEG-1 Layer III stereo frame: 1152 samples x 2 channels x 2 bytes.
  std::vector<uint8_t> buf(4608);
  size_t bytes = 0;
  for (auto _ : state) {
    // Opening again on each pass restarts the static decoder at the first byte.
    Mp3Open(&dec, mp3.data(), mp3.size(), nullptr);
    bytes = 0;
    for (;;) {
      uint8_t* out = buf.data();
      uint32_t room = uint32_t(buf.size());
      if (Mp3Decode(&dec, &out, &room) != 1) break;
      bytes += buf.size() - room;
      benchmark::DoNotOptimize(buf.data());
    }
  }
  // Throughput counts compressed input on both sides; pcm_bytes is the output of the last pass
  // alone.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mp3.size()));
  state.counters["pcm_bytes"] = double(bytes);
}

void RunRef(benchmark::State& state, const Profile& p, const char* decoder) {
  const auto& mp3 = Stream(p);
  int err = 0;
  mpg123_handle* mh = mpg123_new(decoder, &err);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // With gapless decoding on, the library would trim encoder delay and padding, and its output
  // count would shrink.
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  // Clearing the accepted formats first leaves just 16-bit output at the stream's own rate, so no
  // resampling is timed.
  mpg123_format_none(mh);
  mpg123_format(mh, long(p.rate), MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  size_t bytes = 0;
  for (auto _ : state) {
    mpg123_open_feed(mh);
    mpg123_feed(mh, mp3.data(), mp3.size());
    bytes = 0;
    for (;;) {
      off_t num;
      unsigned char* audio;
      size_t n = 0;
      int r = mpg123_decode_frame(mh, &num, &audio, &n);
      // A format change is reported without audio, so the loop asks again; once the fed bytes run
      // out, the result is no longer MPG123_OK and the pass ends.
      if (r == MPG123_NEW_FORMAT) continue;
      if (r != MPG123_OK) break;
      bytes += n;
      benchmark::DoNotOptimize(audio);
    }
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mp3.size()));
  state.counters["pcm_bytes"] = double(bytes);
}

int Pairs(const char* label, Profile p) {
  std::string name = label;
  BenchComparePair("mp3/decode/" + name, 1.0, [p](benchmark::State& s) { RunOurs(s, p); },
                   [p](benchmark::State& s) { RunRef(s, p, "generic"); }, 3);
  // A null decoder name lets the library choose its default.
  return BenchComparePair("mp3/decode-vs-default/" + name, 0, [p](benchmark::State& s) { RunOurs(s, p); },
                          [p](benchmark::State& s) { RunRef(s, p, nullptr); });
}

int g_pairs = Pairs("44k-joint-128", {44100, Mp3Mode::Joint, 128}) +
              Pairs("22k-mono-32", {22050, Mp3Mode::Mono, 32}) +
              Pairs("48k-stereo-320", {48000, Mp3Mode::Stereo, 320});

}  // namespace
