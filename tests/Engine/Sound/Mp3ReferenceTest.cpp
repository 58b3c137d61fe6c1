// The decoder against the reference decoder: streams from an encoder over
// every rate, channel mode and bit-rate kind, and written frames for what
// the encoder never makes (intensity stereo, mixed blocks ...). Everywhere
// at most 1 LSB apart and at most 0.5 LSB RMS.
#include "Engine/Sound/Mp3Api.h"
#include "Engine/Sound/Mp3Reference.h"
#include "Engine/Sound/Mp3TestUtil.h"
#include "support/sound/Mp3FrameWriter.h"
#include "support/sound/Mp3StreamMaker.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void ExpectMatchesReference(const std::vector<uint8_t>& mp3, const std::string& what, size_t expectFrames = 0) {
  auto ours = DecodeAll(mp3);
  ASSERT_EQ(ours.opened, 1) << what;
  uint32_t refChannels = 0;
  auto ref = ReferenceDecode(mp3, &refChannels);
  ASSERT_EQ(refChannels, ours.format.channels) << what;
  EXPECT_EQ(ours.pcm.size(), ref.size()) << what;
  if (expectFrames) {
    EXPECT_EQ(ours.frames, expectFrames) << what;
  }
  auto d = ComparePcm(ours.pcm, ref);
  EXPECT_LE(d.maxAbs, 1.0) << what << " at sample " << d.worstAt;
  EXPECT_LE(d.rms, 0.5) << what;
}

const char* SignalName(TestSignal s) {
  static const char* names[] = {"sine", "sweep", "white", "pink", "silence", "square", "castanets"};
  return names[int(s)];
}

TEST(Mp3Reference, EncodedStreams) {
  const uint32_t rates[] = {32000, 44100, 48000, 16000, 22050, 24000, 8000, 11025, 12000};
  const Mp3Mode modes[] = {Mp3Mode::Mono, Mp3Mode::Stereo, Mp3Mode::Joint, Mp3Mode::JointMidSide};
  const TestSignal signals[] = {TestSignal::Sine,    TestSignal::Sweep,  TestSignal::WhiteNoise,
                                TestSignal::PinkNoise, TestSignal::Silence, TestSignal::Square,
                                TestSignal::Castanets};
  const uint32_t highRates[] = {32, 64, 128, 192, 320, 96, 256};
  const uint32_t lowRates[] = {8, 16, 32, 64, 160, 48, 128};
  int n = 0;
  for (uint32_t rate : rates) {
    for (Mp3Mode mode : modes) {
      ++n;
      Mp3MakeOptions o;
      o.rate = rate;
      o.mode = mode;
      o.kbps = rate >= 32000 ? highRates[n % 7] : lowRates[n % 7];
      // Every fifth stream variable, every seventh with CRCs, every sixth
      // without the reservoir.
      if (n % 5 == 0) o.vbrQuality = n % 10;
      o.crc = n % 7 == 0;
      o.noReservoir = n % 6 == 0;
      TestSignal signal = signals[n % 7];
      uint32_t channels = mode == Mp3Mode::Mono ? 1 : 2;
      auto mp3 = MakeMp3(MakeTestPcm(signal, rate, channels, 0.4, uint32_t(n)), o);
      ASSERT_FALSE(mp3.empty());
      ExpectMatchesReference(mp3, std::to_string(rate) + " Hz mode " + std::to_string(int(mode)) + " " +
                                      SignalName(signal) + " " + std::to_string(o.kbps) + " kb/s" +
                                      (o.vbrQuality >= 0 ? " vbr" : "") + (o.crc ? " crc" : "") +
                                      (o.noReservoir ? " no reservoir" : ""));
    }
  }
}

TEST(Mp3Reference, EverySignalAtTheCommonRate) {
  for (TestSignal signal : {TestSignal::Sine, TestSignal::Sweep, TestSignal::WhiteNoise, TestSignal::PinkNoise,
                            TestSignal::Silence, TestSignal::Square, TestSignal::Castanets}) {
    Mp3MakeOptions o;
    auto mp3 = MakeMp3(MakeTestPcm(signal, 44100, 2, 0.5), o);
    ExpectMatchesReference(mp3, SignalName(signal));
  }
}

// Full-scale squares decode past full scale: samples saturate, never wrap.
TEST(Mp3Reference, FullScaleSquaresSaturate) {
  Mp3MakeOptions o;
  o.mode = Mp3Mode::Mono;
  auto mp3 = MakeMp3(MakeTestPcm(TestSignal::Square, 44100, 1, 0.5), o);
  auto ours = DecodeAll(mp3);
  auto ref = ReferenceDecode(mp3);
  size_t over = 0;
  for (float v : ref) over += v > 32767.0f || v < -32768.0f;
  ASSERT_GT(over, 0u) << "the stream does not go past full scale";
  bool hitTop = false, hitBottom = false;
  for (int16_t v : ours.pcm) hitTop |= v == 32767, hitBottom |= v == -32768;
  EXPECT_TRUE(hitTop && hitBottom);
  auto d = ComparePcm(ours.pcm, ref);
  EXPECT_LE(d.maxAbs, 1.0);
}

// Written frames: a feature set picks the side information at random within it.
struct Features {
  const char* name;
  uint8_t lsf, mpeg25, rateIndex, mode, modeExt;
  int blockKinds;  // 0 long only, 1 every type, 2 short and mixed, 3 mixed only, 4 short only
  bool mixed;      // mixed blocks among the short ones
  bool intensity;  // right channel zero above a random band, positions in its scale factors
};

Mp3FrameSpec RandomFrame(const Features& f, std::mt19937& rng, uint32_t index) {
  Mp3FrameSpec s;
  s.lsf = f.lsf, s.mpeg25 = f.mpeg25, s.sampleRateIndex = f.rateIndex;
  s.mode = f.mode, s.modeExt = f.modeExt;
  s.crc = index % 3 == 0;
  s.emphasis = uint8_t(index % 2);  // decoders leave de-emphasis to the player
  uint32_t nch = f.mode == 3 ? 1 : 2;
  uint32_t granules = f.lsf ? 1 : 2;
  uint8_t blockType[2] = {}, mixed[2] = {};
  for (uint32_t gr = 0; gr < granules; ++gr) {
    switch (f.blockKinds) {
      case 1: blockType[gr] = uint8_t((index + gr) % 4); mixed[gr] = blockType[gr] == 2 && f.mixed && rng() % 2; break;
      case 2: blockType[gr] = 2; mixed[gr] = rng() % 2; break;
      case 3: blockType[gr] = 2; mixed[gr] = 1; break;
      case 4: blockType[gr] = 2; break;
    }
  }
  // Scale-factor reuse serves pairs of granules of long blocks only.
  bool reuse = !f.lsf && blockType[0] != 2 && blockType[1] != 2;
  for (uint32_t ch = 0; ch < nch; ++ch)
    for (int b = 0; b < 4; ++b) s.scfsi[ch][b] = reuse ? uint8_t(rng() % 2) : 0;
  for (uint32_t gr = 0; gr < granules; ++gr) {
    for (uint32_t ch = 0; ch < nch; ++ch) {
      Mp3ChannelSpec& c = s.gr[gr][ch];
      // Both channels of a granule share a block type.
      c.blockType = blockType[gr];
      c.mixed = mixed[gr];
      c.globalGain = uint16_t(140 + rng() % 40);
      c.scalefacCompress = uint16_t(f.lsf ? rng() % 512 : rng() % 16);
      for (auto& g : c.subblockGain) g = uint8_t(rng() % 8);
      c.preflag = uint8_t(rng() % 2);
      c.scalefacScale = uint8_t(rng() % 2);
      c.count1Table = uint8_t(rng() % 2);
      c.region0Count = uint8_t(rng() % 16);
      c.region1Count = uint8_t(rng() % 8);
      for (auto& v : c.sfLong) v = uint8_t(rng() % 16);
      for (auto& w : c.sfShort)
        for (auto& v : w) v = uint8_t(rng() % 16);
      uint32_t end = 100 + rng() % 300;
      FillRandomValues(&c, rng, end / 2, end, rng() % 2 ? 15 : 300);
      if (f.intensity && ch == 1) {
        // The right channel carries values only below a random point; its
        // scale factors are the positions (7 the illegal one).
        if (!f.lsf) c.scalefacCompress = uint16_t(11 + rng() % 5);
        uint32_t stop = rng() % 200;
        for (uint32_t i = stop; i < 576; ++i) c.values[i] = 0;
        for (auto& v : c.sfLong) v = uint8_t(rng() % 8);
        for (auto& w : c.sfShort)
          for (auto& v : w) v = uint8_t(rng() % 8);
      }
    }
  }
  return s;
}

TEST(Mp3Reference, WrittenFrames) {
  const Features cases[] = {
      {"MPEG-1 mono, every block type", 0, 0, 0, 3, 0, 1, false, true},
      {"MPEG-1 stereo, every block type", 0, 0, 1, 0, 0, 1, false, true},
      {"MPEG-1 mid/side, short and mixed", 0, 0, 2, 1, 2, 2, false, true},
      {"MPEG-1 intensity, long", 0, 0, 0, 1, 1, 0, true, true},
      {"MPEG-1 intensity and mid/side, long", 0, 0, 1, 1, 3, 0, true, true},
      {"MPEG-1 intensity, short and mixed", 0, 0, 0, 1, 1, 2, true, true},
      {"MPEG-1 intensity and mid/side, every block type", 0, 0, 2, 1, 3, 1, true, true},
      {"MPEG-2 mono, every block type", 1, 0, 0, 3, 0, 1, false, true},
      {"MPEG-2 stereo, mixed", 1, 0, 1, 0, 0, 3, false, true},
      {"MPEG-2 intensity, long", 1, 0, 0, 1, 1, 0, true, false},
      {"MPEG-2 intensity and mid/side, every block type", 1, 0, 2, 1, 3, 1, true, false},
      {"MPEG-2 intensity, short", 1, 0, 1, 1, 1, 4, true, false},
      {"MPEG 2.5 stereo, every block type", 1, 1, 0, 0, 0, 1, false, true},
      {"MPEG 2.5 intensity and mid/side", 1, 1, 1, 1, 3, 1, true, false},
  };
  for (const Features& f : cases) {
    std::mt19937 rng(uint32_t(std::hash<std::string>()(f.name)));
    std::vector<uint8_t> stream;
    uint32_t frames = 0;
    for (uint32_t i = 0; i < 24; ++i) {
      auto frame = WriteMp3Frame(RandomFrame(f, rng, i));
      if (frame.empty()) continue;
      stream.insert(stream.end(), frame.begin(), frame.end());
      ++frames;
    }
    ASSERT_GT(frames, 12u) << f.name;
    ExpectMatchesReference(stream, f.name, frames);
  }
}

}  // namespace
