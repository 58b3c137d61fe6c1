// Stream handling of the MP3 decoder: synchronisation, header checks, output
// room, cut and truncated streams, damaged data.
#include "Engine/Sound/Mp3Api.h"
#include "Engine/Sound/Mp3Reference.h"
#include "Engine/Sound/Mp3TestUtil.h"
#include "support/TestAssert.h"
#include "support/TestRandom.h"
#include "support/fakes/AllocCounter.h"
#include "support/sound/Mp3FrameWriter.h"
#include "support/sound/Mp3StreamMaker.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A run of written MPEG-1 frames (44.1 kHz unless said otherwise).
std::vector<uint8_t> WrittenFrames(uint32_t count, uint8_t mode = 3, uint8_t crc = 0, uint8_t lsf = 0,
                                   uint8_t rateIndex = 0, uint32_t seed = 5) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; ++i) {
    Mp3FrameSpec f;
    f.lsf = lsf;
    f.sampleRateIndex = rateIndex;
    f.mode = mode;
    f.crc = crc;
    for (auto& gr : f.gr)
      for (auto& ch : gr) {
        FillRandomValues(&ch, rng, 60, 120, 20);
        ch.scalefacCompress = uint16_t(rng() % (lsf ? 400 : 16));
        for (auto& s : ch.sfLong) s = uint8_t(rng() % 16);
      }
    auto frame = WriteMp3Frame(f);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class Mp3Stream : public testing::Test {
 protected:
  void SetUp() override { Mp3InitTables(); }
};

TEST_F(Mp3Stream, HeadersThatOpenAndHeadersThatDoNot) {
  auto good = WrittenFrames(1);
  auto withHeader = [&](uint8_t b1, uint8_t b2) {
    std::vector<uint8_t> v(good.size(), 0);
    v[0] = 0xFF, v[1] = b1, v[2] = b2, v[3] = 0xC0;
    return v;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int opens;
  } cases[] = {
      {"valid frame", good, 1},
      {"bit-rate index 15", withHeader(0xFB, 0xF0), 0},
      {"sample-rate index 3", withHeader(0xFB, 0x9C), 0},
      {"Layer I", withHeader(0xFF, 0x90), 0},
      {"Layer II", withHeader(0xFD, 0x90), 0},
      {"free format alone", withHeader(0xFB, 0x00), 0},
      {"4,096 zero bytes first", Join({std::vector<uint8_t>(4096, 0), good}), 1},
      {"5,000 zero bytes first", Join({std::vector<uint8_t>(5000, 0), good}), 0},
      {"a bad header then a good frame", Join({withHeader(0xFB, 0xF0), good}), 1},
      {"a lone frame and a tag", Join({good, std::vector<uint8_t>(128, 'T')}), 1},
      {"empty", {}, 0},
      {"a header cut short", {0xFF, 0xFB, 0x90}, 0},
  };
  for (auto& c : cases) {
    Mp3Decoder dec;
    Mp3WaveFormat fmt{};
    EXPECT_EQ(Mp3Open(&dec, c.data.data(), c.data.size(), &fmt), c.opens) << c.name;
    if (c.opens) {
      EXPECT_EQ(fmt.formatTag, MP3_FORMAT_PCM) << c.name;
      EXPECT_EQ(fmt.channels, 1) << c.name;
      EXPECT_EQ(fmt.samplesPerSec, 44100u) << c.name;
      EXPECT_EQ(fmt.avgBytesPerSec, 88200u) << c.name;
      EXPECT_EQ(fmt.blockAlign, 2) << c.name;
      EXPECT_EQ(fmt.bitsPerSample, 16) << c.name;
      EXPECT_EQ(fmt.extraSize, 0) << c.name;
    }
  }
}

// A sync inside other bytes (a stream cut from a longer one, a tag) is not
// taken for the first frame unless a matching header follows it.
TEST_F(Mp3Stream, FalseSyncBeforeTheStreamDoesNotFixTheFormat) {
  std::vector<uint8_t> junk(300, 0x11);
  junk[50] = 0xFF, junk[51] = 0xFB, junk[52] = 0x94, junk[53] = 0x00;  // 48 kHz stereo
  auto frames = WrittenFrames(3);
  Mp3Decoder dec;
  Mp3WaveFormat fmt{};
  auto data = Join({junk, frames});
  ASSERT_EQ(Mp3Open(&dec, data.data(), data.size(), &fmt), 1);
  EXPECT_EQ(fmt.samplesPerSec, 44100u);
  EXPECT_EQ(fmt.channels, 1);
  EXPECT_EQ(DecodeAll(data).pcm, DecodeAll(frames).pcm);
}

// Frames that do not belong to the stream are passed over like false syncs:
// the stream decodes as if they were not there.
TEST_F(Mp3Stream, ForeignFramesAreSkipped) {
  auto a = WrittenFrames(3, 3, 0, 0, 0, 1);
  auto b = WrittenFrames(3, 3, 0, 0, 0, 2);
  std::vector<uint8_t> freeFormat(400, 0);
  freeFormat[0] = 0xFF, freeFormat[1] = 0xFB, freeFormat[2] = 0x00, freeFormat[3] = 0xC0;
  struct Case {
    const char* name;
    std::vector<uint8_t> intruder;
  } cases[] = {
      {"another sample rate", WrittenFrames(1, 3, 0, 0, 1)},
      {"another channel count", WrittenFrames(1, 0)},
      {"another version", WrittenFrames(1, 3, 0, 1, 0)},
      {"free format", freeFormat},
  };
  auto plain = DecodeAll(Join({a, b}));
  ASSERT_EQ(plain.frames, 6u);
  for (auto& c : cases) {
    auto mixed = DecodeAll(Join({a, c.intruder, b}));
    EXPECT_EQ(mixed.frames, 6u) << c.name;
    EXPECT_EQ(mixed.pcm, plain.pcm) << c.name;
  }
}

TEST_F(Mp3Stream, CrcAfterHeaderDecodesLikeWithout) {
  for (uint8_t mode : {0, 3}) {
    auto without = DecodeAll(WrittenFrames(4, mode, 0));
    auto with = DecodeAll(WrittenFrames(4, mode, 1));
    ASSERT_EQ(without.frames, 4u);
    EXPECT_EQ(with.pcm, without.pcm) << "mode " << int(mode);
  }
  // And an encoder's own stream with CRCs matches the reference.
  Mp3MakeOptions o;
  o.crc = true;
  auto mp3 = MakeMp3(MakeTestPcm(TestSignal::Sweep, 44100, 2, 0.5), o);
  auto d = ComparePcm(DecodeAll(mp3).pcm, ReferenceDecode(mp3));
  EXPECT_LE(d.maxAbs, 1.0);
}

TEST_F(Mp3Stream, BytesPerCall) {
  struct Case {
    uint32_t rate;
    Mp3Mode mode;
    uint32_t bytes;
  } cases[] = {{44100, Mp3Mode::Joint, 4608}, {22050, Mp3Mode::Mono, 1152}, {8000, Mp3Mode::Stereo, 2304},
               {48000, Mp3Mode::Mono, 2304}};
  for (auto& c : cases) {
    Mp3MakeOptions o;
    o.rate = c.rate;
    o.mode = c.mode;
    o.kbps = c.rate < 32000 ? 32 : 128;
    auto mp3 = MakeMp3(MakeTestPcm(TestSignal::Sine, c.rate, c.mode == Mp3Mode::Mono ? 1 : 2, 0.3), o);
    Mp3Decoder dec;
    Mp3WaveFormat fmt;
    ASSERT_EQ(Mp3Open(&dec, mp3.data(), mp3.size(), &fmt), 1);
    EXPECT_EQ(Mp3FrameSamples(fmt.samplesPerSec, fmt.channels, 2), c.bytes);
    std::vector<uint8_t> buf(c.bytes * 3);
    uint8_t* out = buf.data();
    uint32_t room = uint32_t(buf.size());
    ASSERT_EQ(Mp3Decode(&dec, &out, &room), 1);
    EXPECT_EQ(out - buf.data(), ptrdiff_t(c.bytes)) << c.rate;
    EXPECT_EQ(room, c.bytes * 2) << c.rate;
  }
}

// The decoder's context is the caller's: a whole stream, opened and decoded
// to its end, takes nothing from the heap.
TEST_F(Mp3Stream, ALongDecodeAllocatesNothing) {
  Mp3MakeOptions o;
  o.rate = 44100;
  o.mode = Mp3Mode::Joint;
  o.kbps = 128;
  auto mp3 = MakeMp3(MakeTestPcm(TestSignal::PinkNoise, o.rate, 2, 20.0), o);
  Mp3Decoder dec;
  Mp3WaveFormat fmt;
  std::vector<uint8_t> buf(4608 * 4);
  uint32_t frames = 0;
  AllocCounter counter;
  ASSERT_EQ(Mp3Open(&dec, mp3.data(), mp3.size(), &fmt), 1);
  for (;;) {
    uint8_t* out = buf.data();
    uint32_t room = uint32_t(buf.size());
    if (Mp3Decode(&dec, &out, &room) != 1) break;
    ++frames;
  }
  MemTestCounts counts = counter.Stop();
  EXPECT_GT(frames, 700u);  // 20 s of 1,152-sample frames at 44.1 kHz
  EXPECT_EQ(counts.allocs, 0u);
  EXPECT_EQ(counts.reallocs, 0u);
  EXPECT_EQ(counts.frees, 0u);
}

TEST_F(Mp3Stream, FrameSamplesTable) {
  struct Case {
    uint32_t rate, channels, bytes;
  } cases[] = {{8000, 1, 1152},  {11025, 2, 2304}, {24000, 1, 1152}, {31999, 2, 2304},
               {32000, 1, 2304}, {44100, 2, 4608}, {48000, 2, 4608}};
  for (auto& c : cases) EXPECT_EQ(Mp3FrameSamples(c.rate, c.channels, 2), c.bytes) << c.rate;
  EXPECT_XQ_ASSERT(Mp3FrameSamples(44100, 3, 2), "channels");
  EXPECT_XQ_ASSERT(Mp3FrameSamples(44100, 2, 1), "bytesPerSample");
}

TEST_F(Mp3Stream, MissingArgumentsAreFatal) {
  auto mp3 = WrittenFrames(2);
  Mp3Decoder dec;
  ASSERT_EQ(Mp3Open(&dec, mp3.data(), mp3.size(), nullptr), 1);
  std::vector<uint8_t> buf(4608);
  uint8_t* out = buf.data();
  uint8_t* none = nullptr;
  uint32_t room = 4608;
  EXPECT_XQ_ASSERT(Mp3Open(nullptr, mp3.data(), mp3.size(), nullptr), "dec");
  EXPECT_XQ_ASSERT(Mp3Decode(nullptr, &out, &room), "dec");
  EXPECT_XQ_ASSERT(Mp3Decode(&dec, nullptr, &room), "output");
  EXPECT_XQ_ASSERT(Mp3Decode(&dec, &none, &room), "output");
  EXPECT_XQ_ASSERT(Mp3Decode(&dec, &out, nullptr), "room");
}

// A fresh process has no tables: every entry point refuses to run.
TEST(Mp3StreamDeathTest, CallsBeforeInitTablesAreFatal) {
  auto run = [](int which) {
    static uint8_t data[8] = {};
    static Mp3Decoder dec;
    try {
      if (which == 0) Mp3Open(&dec, data, sizeof data, nullptr);
      if (which == 1) {
        uint8_t* out = data;
        uint32_t room = sizeof data;
        Mp3Decode(&dec, &out, &room);
      }
      if (which == 2) Mp3FrameSamples(44100, 2, 2);
    } catch (const XqAssertion& e) {
      exit(strstr(e.what(), "Mp3InitTables") ? 7 : 8);
    }
    exit(0);
  };
  for (int which = 0; which < 3; ++which) EXPECT_EXIT(run(which), testing::ExitedWithCode(7), "") << which;
}

// Too little room returns -2 and consumes nothing: the next call with room
// delivers that same frame.
TEST_F(Mp3Stream, TooLittleRoomKeepsTheFrame) {
  Mp3MakeOptions o;
  auto mp3 = MakeMp3(MakeTestPcm(TestSignal::Sweep, 44100, 2, 0.5), o);
  auto whole = DecodeAll(mp3);
  ASSERT_GT(whole.frames, 5u);
  Mp3Decoder dec;
  ASSERT_EQ(Mp3Open(&dec, mp3.data(), mp3.size(), nullptr), 1);
  std::vector<uint8_t> buf(4608);
  std::vector<int16_t> got;
  for (size_t frame = 0; frame < 4; ++frame) {
    uint8_t* out = buf.data();
    uint32_t room = 4000;
    ASSERT_EQ(Mp3Decode(&dec, &out, &room), -2);
    EXPECT_EQ(out, buf.data());
    EXPECT_EQ(room, 4000u);
    room = 4608;
    ASSERT_EQ(Mp3Decode(&dec, &out, &room), 1);
    const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
    got.insert(got.end(), s, s + 2304);
  }
  EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.pcm.begin()));
}

// A stream cut from a longer one starts at its first frame whose main data
// is all there, and from there on matches the reference.
TEST_F(Mp3Stream, CutStreamStartsAtFirstDecodableFrame) {
  Mp3MakeOptions o;
  o.kbps = 96;
  auto mp3 = MakeMp3(MakeTestPcm(TestSignal::PinkNoise, 44100, 2, 2.0), o);
  for (size_t cut : {size_t(1), size_t(417), size_t(3001), mp3.size() / 2 + 13}) {
    std::vector<uint8_t> part(mp3.begin() + ptrdiff_t(cut), mp3.end());
    auto ours = DecodeAll(part);
    ASSERT_EQ(ours.opened, 1) << cut;
    ASSERT_GT(ours.frames, 0u) << cut;
    auto ref = ReferenceDecode(part);
    ASSERT_GE(ref.size(), ours.pcm.size()) << cut;
    // Both end with the same frames; the first frame after the cut may differ
    // by what each decoder had of the one before, so it is left out.
    size_t skip = 2304 * 2;
    ASSERT_GT(ours.pcm.size(), skip);
    std::vector<int16_t> tail(ours.pcm.begin() + ptrdiff_t(skip), ours.pcm.end());
    auto d = ComparePcm(tail, ref, ref.size() - ours.pcm.size() + skip);
    EXPECT_LE(d.maxAbs, 1.0) << cut;
    EXPECT_LE(d.rms, 0.5) << cut;
  }
}

// Main data that the end of the data cuts off decodes as zero bytes.
TEST_F(Mp3Stream, MainDataPastTheEndReadsAsZeros) {
  auto frames = WrittenFrames(3, 0);
  size_t lastSize = frames.size() - WrittenFrames(2, 0).size();
  for (size_t lost : {size_t(1), size_t(40), lastSize - 36}) {
    std::vector<uint8_t> cut(frames.begin(), frames.end() - ptrdiff_t(lost));
    std::vector<uint8_t> zeroed = frames;
    std::fill(zeroed.end() - ptrdiff_t(lost), zeroed.end(), 0);
    auto a = DecodeAll(cut);
    auto b = DecodeAll(zeroed);
    EXPECT_EQ(a.frames, 3u) << lost;
    EXPECT_EQ(a.pcm, b.pcm) << lost;
  }
}

// Long stereo streams at a high rate fill the reservoir past its limit many
// times; every move must keep the main data in order.
TEST_F(Mp3Stream, ReservoirMoveKeepsTheBitsInOrder) {
  Mp3MakeOptions o;
  o.rate = 48000;
  o.mode = Mp3Mode::Stereo;
  o.kbps = 320;
  auto mp3 = MakeMp3(MakeTestPcm(TestSignal::Castanets, 48000, 2, 1.5), o);
  Mp3Decoder dec;
  ASSERT_EQ(Mp3Open(&dec, mp3.data(), mp3.size(), nullptr), 1);
  std::vector<uint8_t> buf(4608);
  std::vector<int16_t> pcm;
  uint32_t moves = 0, lastFill = 0;
  for (;;) {
    uint8_t* out = buf.data();
    uint32_t room = 4608;
    if (Mp3Decode(&dec, &out, &room) != 1) break;
    if (dec.resFill < lastFill) ++moves;
    lastFill = dec.resFill;
    EXPECT_LE(dec.resFill, 8187u);
    const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
    pcm.insert(pcm.end(), s, s + 2304);
  }
  EXPECT_GE(moves, 3u);
  auto d = ComparePcm(pcm, ReferenceDecode(mp3));
  EXPECT_LE(d.maxAbs, 1.0);
  EXPECT_LE(d.rms, 0.5);
}

// Damaged data never reads or writes outside the stream and the context
// (the sanitizers watch), never loops, and every call answers 1 or 0.
TEST_F(Mp3Stream, DamagedStreamsDecodeSafely) {
  Mp3MakeOptions o;
  o.mode = Mp3Mode::Joint;
  auto mp3 = MakeMp3(MakeTestPcm(TestSignal::Castanets, 44100, 2, 0.5), o);
  auto lsf = WrittenFrames(8, 1, 0, 1, 0);
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> data = round % 2 ? mp3 : lsf;
    switch (round % 3) {
      case 0:  // flipped bits everywhere but the sync
        for (int i = 0; i < 40; ++i) data[rng() % data.size()] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:  // a random block over the middle
        for (size_t i = data.size() / 3, n = 0; n < 300 && i < data.size(); ++i, ++n) data[i] = uint8_t(rng());
        break;
      case 2:  // random side information after each header
        for (size_t i = 0; i + 40 < data.size(); ++i)
          if (data[i] == 0xFF && (data[i + 1] & 0xE0) == 0xE0)
            for (int k = 4; k < 36; ++k) data[i + size_t(k)] = uint8_t(rng());
        break;
    }
    Mp3Decoder dec;
    if (!Mp3Open(&dec, data.data(), data.size(), nullptr)) continue;
    std::vector<uint8_t> buf(4608);
    int calls = 0;
    for (;; ++calls) {
      uint8_t* out = buf.data();
      uint32_t room = 4608;
      int rc = Mp3Decode(&dec, &out, &room);
      ASSERT_TRUE(rc == 1 || rc == 0) << rc;
      if (rc == 0) break;
      ASSERT_LT(calls, 1000);
    }
  }
  auto noise = RandomBytes(20000, 3);
  for (size_t i = 0; i < noise.size(); i += 997) noise[i] = 0xFF, noise[i + 1] = 0xFB;
  Mp3Decoder dec;
  if (Mp3Open(&dec, noise.data(), noise.size(), nullptr)) {
    std::vector<uint8_t> buf(4608);
    for (int calls = 0; calls < 1000; ++calls) {
      uint8_t* out = buf.data();
      uint32_t room = 4608;
      if (Mp3Decode(&dec, &out, &room) != 1) break;
    }
  }
}

}  // namespace
