/*
 * Drives the sound system through its Ha calls and compares positions, error codes and mixed
 * samples with values worked out by hand. An AudioCaptureScope chooses the output and the frames
 * per update, and it has to exist before HaSystemCreate. On the memory output, mixing happens when
 * HaSystemUpdate is called and HaTakeMemoryOutput hands over the interleaved stereo result, so
 * those tests depend on no clock. The WAV tests run the same scene through a file and compare it
 * with memory. The real-time tests call no update at all and wait for the output's own thread to
 * move a channel.
 */
#include "Host/Audio/HostAudioApi.h"
#include "Host/Audio/HostAudioInternal.h"

#include "support/sound/AudioCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A started system on the memory output, mixing 10 ms per update.
class HaMixer : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override {
    // sys is still null when HaSystemCreate failed in Start.
    if (sys) HaSystemRelease(sys);
  }
  // Kept apart from SetUp so that a test can release the system and start again with another
  // channel count. It overwrites sys, so the old system must be released first.
  void Start(int channels = 8) {
    ASSERT_EQ(HaSystemCreate(&sys), HA_OK);
    ASSERT_EQ(HaSystemInit(sys, channels, 0), HA_OK);
  }
  // The vector holds samples of all channels together, so the byte size is twice its length
  // whatever the channel count. EXPECT is used because ASSERT cannot leave a function that returns
  // a value.
  HaSound* Sound(const std::vector<int16_t>& pcm, int channels, int rate, uint32_t mode = 0) {
    HaSound* s = nullptr;
    EXPECT_EQ(HaSystemCreateSound(sys, mode, channels, rate, uint32_t(pcm.size() * 2), pcm.data(),
                                  &s),
              HA_OK);
    return s;
  }
  HaChannelId Play(HaSound* s) {
    HaChannelId ch = 0;
    EXPECT_EQ(HaSystemPlaySound(sys, s, false, &ch), HA_OK);
    return ch;
  }
  // Mixes `ms` milliseconds and returns them.
  std::vector<int16_t> Mix(uint32_t ms) {
    // Whole updates only: Mix(500) makes 50 of them, and a remainder below 10 ms would be dropped.
    for (uint32_t i = 0; i < ms / 10; ++i) HaSystemUpdate(sys);
    // Taking the output also empties it, so index 0 of the next Mix is the first frame mixed by
    // that call.
    return HaTakeMemoryOutput();
  }
  bool Playing(HaChannelId ch) {
    bool playing = false;
    EXPECT_EQ(HaChannelIsPlaying(sys, ch, &playing), HA_OK);
    return playing;
  }

  // As a member it is constructed before SetUp creates the system and destroyed after TearDown has
  // released it. 441 frames at 44100 Hz are the 10 ms that Mix counts on.
  AudioCaptureScope capture{441};
  HaSystem* sys = nullptr;
};

// The sound is treated as a ring: a lock that runs past the end continues at the start as a second
// region. Writing a pattern through both regions and reading the whole sound back shows that each
// byte landed in its place.
TEST_F(HaMixer, LockAcrossTheEndGivesTwoRegionsCoveringTheRange) {
  struct Case {
    uint32_t offset, length, first, second;
  };
  // The sound is 500 mono 16-bit samples, 1000 bytes. Offset 900 with length 200 leaves 100 bytes
  // before the end and 100 from the start; offset 999 with length 1000 leaves 1 and 999.
  const Case cases[] = {
      {0, 1000, 1000, 0}, {900, 200, 100, 100}, {999, 1000, 1, 999}, {10, 20, 20, 0}};
  for (const Case& c : cases) {
    HaSound* s = Sound(std::vector<int16_t>(500, 0), 1, 44100);
    void *p1, *p2;
    uint32_t l1, l2;
    ASSERT_EQ(HaSoundLock(s, c.offset, c.length, &p1, &p2, &l1, &l2), HA_OK) << c.offset;
    EXPECT_EQ(l1, c.first);
    EXPECT_EQ(l2, c.second);
    // The second pointer is null exactly when nothing wraps, so callers can test either the
    // pointer or the length.
    EXPECT_EQ(p2 == nullptr, c.second == 0);
    // Byte k of the range gets the value k + 1.
    for (uint32_t k = 0; k < c.length; ++k) {
      uint8_t* p = k < l1 ? static_cast<uint8_t*>(p1) + k : static_cast<uint8_t*>(p2) + (k - l1);
      *p = uint8_t(k + 1);
    }
    ASSERT_EQ(HaSoundUnlock(s, p1, p2, l1, l2), HA_OK);
    // A lock of the full length from offset 0 cannot wrap, so the whole sound is readable through
    // p1 alone.
    ASSERT_EQ(HaSoundLock(s, 0, 1000, &p1, &p2, &l1, &l2), HA_OK);
    const auto* all = static_cast<const uint8_t*>(p1);
    for (uint32_t b = 0; b < 1000; ++b) {
      // Turns a byte of the sound back into its index in the locked range. For offset 900, byte 0
      // gives k = 100, the first byte of the second region, while byte 850 gives 950, outside the
      // 200 locked, and must still be 0. Adding 1000 first keeps the unsigned subtraction from
      // going below zero.
      uint32_t k = (b + 1000 - c.offset) % 1000;
      // The cast wraps just as it did when writing: k = 255 gives 0 in both places.
      uint8_t expect = k < c.length ? uint8_t(k + 1) : 0;
      ASSERT_EQ(all[b], expect) << "offset " << c.offset << " byte " << b;
    }
    // This lock only read, so zero lengths end it with nothing to write back.
    HaSoundUnlock(s, p1, p2, 0, 0);
    HaSoundRelease(s);
  }
}

// The lengths given to unlock say how much of each region was really written, and only that much
// reaches the sound. A lock is held until one matching unlock succeeds.
TEST_F(HaMixer, UnlockWritesBackOnlyWhatWasWrittenAndPairsWithItsLock) {
  HaSound* s = Sound(std::vector<int16_t>(50, 0), 1, 44100);
  void *p1, *p2, *q1, *q2;
  uint32_t l1, l2;
  ASSERT_EQ(HaSoundLock(s, 90, 20, &p1, &p2, &l1, &l2), HA_OK);
  // Separate pointers keep p1 and p2 intact for the unlock below. The lengths are shared, which is
  // harmless because literal sizes are used from here on.
  EXPECT_EQ(HaSoundLock(s, 0, 4, &q1, &q2, &l1, &l2), HA_ERR_ALREADY_LOCKED);
  std::memset(p1, 0x11, 10);
  std::memset(p2, 0x22, 10);
  int foreign = 0;
  // A pointer that did not come from the lock is refused and the lock stays held, as the correct
  // unlock that follows still succeeds.
  EXPECT_EQ(HaSoundUnlock(s, &foreign, p2, 10, 10), HA_ERR_INVALID_PARAM);
  ASSERT_EQ(HaSoundUnlock(s, p1, p2, 4, 3), HA_OK);
  EXPECT_EQ(HaSoundUnlock(s, p1, p2, 4, 3), HA_ERR_NOT_LOCKED);
  ASSERT_EQ(HaSoundLock(s, 0, 100, &p1, &p2, &l1, &l2), HA_OK);
  const auto* b = static_cast<const uint8_t*>(p1);
  for (int i = 0; i < 100; ++i) {
    // Ten bytes were filled in each region but only 4 and 3 handed back: bytes 90 to 93 hold 0x11,
    // bytes 0 to 2 hold 0x22, and the other filled bytes never arrive.
    uint8_t expect = (i >= 90 && i < 94) ? 0x11 : (i < 3 ? 0x22 : 0);
    EXPECT_EQ(b[i], expect) << i;
  }
  HaSoundUnlock(s, p1, p2, 0, 0);
}

TEST_F(HaMixer, BadArgumentsAreRefused) {
  HaSound* s = nullptr;
  int16_t pcm[8] = {};
  EXPECT_EQ(HaSystemCreateSound(sys, 0, 3, 44100, 16, pcm, &s), HA_ERR_INVALID_PARAM);
  EXPECT_EQ(HaSystemCreateSound(sys, 0, 1, 0, 16, pcm, &s), HA_ERR_INVALID_PARAM);
  EXPECT_EQ(HaSystemCreateSound(sys, 0, 1, 44100, 0, pcm, &s), HA_ERR_INVALID_PARAM);
  // One byte over the limit is enough to be refused.
  EXPECT_EQ(HaSystemCreateSound(sys, 0, 1, 44100, HA_MAX_SOUND_BYTES + 1, nullptr, &s),
            HA_ERR_INVALID_PARAM);
  EXPECT_EQ(HaSystemCreateSound(sys, 0x80, 1, 44100, 16, pcm, &s), HA_ERR_INVALID_PARAM);
  // None of the refused calls may leave a sound behind in the output pointer.
  EXPECT_EQ(s, nullptr);
  s = Sound(std::vector<int16_t>(8, 0), 1, 44100);
  void *p1, *p2;
  uint32_t l1, l2;
  // Eight samples are 16 bytes, so offset 16 is the first one outside, length 17 is one more than
  // the whole sound, and an empty range is not a lock.
  EXPECT_EQ(HaSoundLock(s, 16, 1, &p1, &p2, &l1, &l2), HA_ERR_INVALID_PARAM);
  EXPECT_EQ(HaSoundLock(s, 0, 17, &p1, &p2, &l1, &l2), HA_ERR_INVALID_PARAM);
  EXPECT_EQ(HaSoundLock(s, 0, 0, &p1, &p2, &l1, &l2), HA_ERR_INVALID_PARAM);
  HaChannelId ch = Play(s);
  EXPECT_EQ(HaChannelSetFrequency(sys, ch, -1.0f), HA_ERR_INVALID_PARAM);
  EXPECT_EQ(HaChannelSetFrequency(sys, ch, NAN), HA_ERR_INVALID_PARAM);
  EXPECT_EQ(HaChannelSetVolume(sys, ch, NAN), HA_ERR_INVALID_PARAM);
  // The maximum may not lie below the minimum, and the minimum may not be zero.
  EXPECT_EQ(HaChannelSet3dMinMaxDistance(sys, ch, 10, 5), HA_ERR_INVALID_PARAM);
  EXPECT_EQ(HaChannelSet3dMinMaxDistance(sys, ch, 0, 5), HA_ERR_INVALID_PARAM);
  // -1 is the lowest count accepted; the loop count test below sets it successfully.
  EXPECT_EQ(HaChannelSetLoopCount(sys, ch, -2), HA_ERR_INVALID_PARAM);
  // Only one sound has been played, so the next id belongs to no channel; 0 is not a valid id
  // either.
  EXPECT_EQ(HaChannelSetVolume(sys, ch + 1, 0.5f), HA_ERR_INVALID_HANDLE);
  EXPECT_EQ(HaChannelSetVolume(sys, 0, 0.5f), HA_ERR_INVALID_HANDLE);
  // One component that is not a number spoils the whole vector.
  HaVector bad = {0, NAN, 0};
  EXPECT_EQ(HaSystemSetListener(sys, 0, &bad, nullptr, nullptr, nullptr), HA_ERR_INVALID_PARAM);
  EXPECT_EQ(HaSystemSetListener(sys, 1, nullptr, nullptr, nullptr, nullptr),
            HA_ERR_INVALID_PARAM);
  // The channel count is fixed once the system has been initialised, even for a sensible value.
  EXPECT_EQ(HaSystemSetSoftwareChannels(sys, 16), HA_ERR_INITIALIZED);
}

// Positions are bytes in the sound's own format, not output frames. Half a second of stereo at
// 22050 Hz is 11025 frames of 4 bytes, so 44100.
TEST_F(HaMixer, PositionAdvancesByRateTimesBlockAlignment) {
  struct Case {
    int channels, rate;
  };
  for (Case c : {Case{1, 44100}, Case{2, 22050}, Case{2, 88200}, Case{1, 11025}}) {
    HaSound* s = Sound(ConstantPcm(uint32_t(c.rate) * 2, c.channels, 1000), c.channels, c.rate);
    HaChannelId ch = Play(s);
    Mix(500);
    uint32_t pos = 0;
    ASSERT_EQ(HaChannelGetPosition(sys, ch, &pos), HA_OK);
    // For 11025 Hz the integer division gives 5512 frames: the cursor stands at 5512.5 and the
    // reported position leaves out the half frame, giving 11024 bytes.
    EXPECT_EQ(pos, uint32_t(c.rate) / 2 * uint32_t(c.channels) * 2) << c.rate;
    // A paused channel holds its place.
    HaChannelSetPaused(sys, ch, true);
    Mix(100);
    uint32_t held = 0;
    HaChannelGetPosition(sys, ch, &held);
    EXPECT_EQ(held, pos);
    // The id still answers afterwards, because the channel has not been reused.
    HaSoundRelease(s);
    EXPECT_FALSE(Playing(ch));  // releasing a sound stops its channels
  }
}

// A ramp at half the output rate comes out with the midpoints between its
// samples; a frame's neighbour across the end is the start when it loops.
TEST_F(HaMixer, ResamplesByLinearInterpolation) {
  std::vector<int16_t> ramp = {0, 1000, 2000, 3000};
  HaSound* once = Sound(ramp, 1, 22050);
  Play(once);
  std::vector<int16_t> out = Mix(10);
  // Each output frame moves half a source frame. Frame 1 reads position 0.5, halfway from 0 to
  // 1000; frame 7 reads 3.5, where no next sample exists, so the last one is held; frame 8 reads
  // 4.0, past the end, and is silent.
  const int16_t expect[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000, 0};
  for (size_t i = 0; i < std::size(expect); ++i) {
    // The output is interleaved stereo, and an unpanned mono sound reaches both sides at full
    // level.
    EXPECT_EQ(out[2 * i], expect[i]) << i;
    EXPECT_EQ(out[2 * i + 1], expect[i]) << i;
  }
  HaSoundRelease(once);

  HaSound* loop = Sound(ramp, 1, 22050, HA_SOUND_LOOP);
  Play(loop);
  out = Mix(10);
  // Frame 7 again reads 3.5, but now between 3000 and the first sample 0, giving 1500. Frame 8
  // starts the ramp over.
  const int16_t looped[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 1500, 0, 500};
  for (size_t i = 0; i < std::size(looped); ++i) EXPECT_EQ(out[2 * i], looped[i]) << i;
}

// A loop count is the number of repeats after the first pass, so 2 plays the 441 frames three
// times, 1323 in all. The samples are a constant 100, so the number of non-zero frames is the
// length of playback; 400 ms is 17640 frames, all filled by an endless loop.
TEST_F(HaMixer, LoopCountsEndPlaybackAfterTheirPasses) {
  struct Case {
    uint32_t mode;
    int loopCount;  // 99: left as played
    size_t frames;  // of audible output in 400 ms, for a 441-frame sound
    bool playing;
  };
  const Case cases[] = {
      {0, 99, 441, false},               // one pass
      {0, -1, 441, false},               // a sound that does not loop ignores counts
      {HA_SOUND_LOOP, 99, 17640, true},  // loops endlessly
      {HA_SOUND_LOOP, 2, 3 * 441, false},
      {HA_SOUND_LOOP, 0, 441, false},  // finishes its pass
  };
  for (const Case& c : cases) {
    HaSound* s = Sound(ConstantPcm(441, 1, 100), 1, 44100, c.mode);
    HaChannelId ch = Play(s);
    // Set before the first update, so the count applies from the start of the first pass.
    if (c.loopCount != 99) ASSERT_EQ(HaChannelSetLoopCount(sys, ch, c.loopCount), HA_OK);
    std::vector<int16_t> out = Mix(400);
    EXPECT_EQ(NonZeroFrames(out), c.frames) << c.mode << " " << c.loopCount;
    EXPECT_EQ(Playing(ch), c.playing) << c.mode << " " << c.loopCount;
    HaSoundRelease(s);
  }
}

// With one channel, a second sound must wait until the first has ended. The channel then gets a
// new id, so a holder of the old one cannot disturb the new sound.
TEST_F(HaMixer, ChannelsAreReusedAndOldIdsGoStale) {
  HaSystemRelease(sys);
  Start(1);
  HaSound* shortOne = Sound(ConstantPcm(100, 1, 5), 1, 44100);
  HaSound* other = Sound(ConstantPcm(100000, 1, 5), 1, 44100);
  HaChannelId first = Play(shortOne);
  HaChannelId busy = 0;
  EXPECT_EQ(HaSystemPlaySound(sys, other, false, &busy), HA_ERR_CHANNEL_ALLOC);
  Mix(10);
  // Ended but not reused: it answers, not playing, at its last frame.
  EXPECT_FALSE(Playing(first));
  uint32_t pos = 0;
  EXPECT_EQ(HaChannelGetPosition(sys, first, &pos), HA_OK);
  // 100 mono frames are 200 bytes, and the last frame begins at byte 198.
  EXPECT_EQ(pos, 198u);
  HaChannelId second = Play(other);
  EXPECT_NE(second, first);
  // Starts as true so that the check below proves the failing call still wrote false.
  bool playing = true;
  EXPECT_EQ(HaChannelIsPlaying(sys, first, &playing), HA_ERR_INVALID_HANDLE);
  EXPECT_FALSE(playing);
  EXPECT_EQ(HaChannelStop(sys, first), HA_ERR_INVALID_HANDLE);
  EXPECT_TRUE(Playing(second));
}

// Sums are clamped to the 16-bit range instead of wrapping round. Two sounds at 30000 would make
// 60000 on the left, which becomes 32767; the right hears only the unpanned one.
TEST_F(HaMixer, SumsSaturateAndPanSilencesTheOtherSide) {
  HaSound* high = Sound(ConstantPcm(4410, 1, 30000), 1, 44100);
  HaSound* low = Sound(ConstantPcm(4410, 1, -30000), 1, 44100);
  HaChannelId a = Play(high), b = Play(high);
  HaChannelSetPan(sys, a, -1.0f);
  std::vector<int16_t> out = Mix(10);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], 30000);
  // Both loud channels have most of their 4410 frames left and would otherwise cancel the negative
  // sounds played next.
  HaChannelStop(sys, a);
  HaChannelStop(sys, b);
  a = Play(low);
  b = Play(low);
  // -30000 and half of -30000 make -45000, clamped to -32768. At a quarter each, further down, the
  // sum of -7500 twice fits and comes out exactly.
  HaChannelSetVolume(sys, b, 0.5f);
  out = Mix(10);
  EXPECT_EQ(out[0], -32768);
  EXPECT_EQ(out[1], -32768);
  HaChannelSetVolume(sys, a, 0.25f);
  HaChannelSetVolume(sys, b, 0.25f);
  out = Mix(10);
  EXPECT_EQ(out[0], -15000);
}

// Inverse distance between the minimum (10) and the maximum (100), scaled by
// the rolloff; a source straight ahead is centred.
TEST_F(HaMixer, ThreeDGainFallsWithDistanceScaledByRolloff) {
  struct Case {
    float rolloff, distance;
    double gain;
  };
  // The gains follow min / (min + rolloff * (d - min)) with d held between 10 and 100. Rolloff 2
  // at distance 20 gives 10 / (10 + 2 * 10) = 1/3, distance 4 counts as 10, and distance 1000
  // counts as 100.
  const Case cases[] = {{1, 10, 1.0},  {1, 4, 1.0},       {1, 20, 0.5},  {2, 20, 1 / 3.0},
                        {0.5f, 20, 2 / 3.0}, {0, 500, 1.0}, {1, 100, 0.1}, {1, 1000, 0.1}};
  HaSound* s = Sound(ConstantPcm(44100, 1, 10000), 1, 44100, HA_SOUND_3D | HA_SOUND_LOOP);
  for (const Case& c : cases) {
    ASSERT_EQ(HaSystemSet3dSettings(sys, 1.0f, 1.0f, c.rolloff), HA_OK);
    HaChannelId ch = Play(s);
    ASSERT_EQ(HaChannelSet3dMinMaxDistance(sys, ch, 10, 100), HA_OK);
    HaVector at = {0, 0, c.distance};  // the listener faces +z from the origin
    ASSERT_EQ(HaChannelSet3dAttributes(sys, ch, &at, nullptr), HA_OK);
    std::vector<int16_t> out = Mix(10);
    // The tolerance of one step leaves room for rounding gains such as 1/3, where 3333.3 has no
    // exact sample.
    EXPECT_NEAR(out[0], 10000 * c.gain, 1.0) << c.rolloff << " " << c.distance;
    EXPECT_EQ(out[1], out[0]);
    // Without this the looping channel would be added to the next case's output.
    HaChannelStop(sys, ch);
  }
}

// Five updates mix 2205 frames, of which 1000 are kept: 2000 samples in stereo.
TEST(HaMemoryOutput, KeepsAtMostItsLimit) {
  HaOutputConfig config = AudioCaptureScope::MemoryConfig();
  config.memoryLimitFrames = 1000;
  AudioCaptureScope capture(441, config);
  HaSystem* sys = nullptr;
  ASSERT_EQ(HaSystemCreate(&sys), HA_OK);
  ASSERT_EQ(HaSystemInit(sys, 4, 0), HA_OK);
  for (int i = 0; i < 5; ++i) HaSystemUpdate(sys);
  EXPECT_EQ(HaTakeMemoryOutput().size(), 2000u);
  HaSystemRelease(sys);
}

std::string TempFolder() {
  // mkdtemp replaces the X characters in place, so the name needs a writable array. A failure
  // comes back as an empty string, which the caller checks.
  char name[] = "/tmp/xq-audio-XXXXXX";
  const char* made = mkdtemp(name);
  return made ? made : "";
}

// Reads four bytes, lowest first; at + 3 must lie inside the string. Going through uint8_t matters
// where char is signed: in 44 AC 00 00, which is 44100, the AC would otherwise extend its sign
// over the upper bytes.
uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// The same scene mixed into memory and into a WAV file.
std::vector<int16_t> MixScene(const HaOutputConfig& config) {
  AudioCaptureScope capture(441, config);
  HaSystem* sys = nullptr;
  EXPECT_EQ(HaSystemCreate(&sys), HA_OK);
  EXPECT_EQ(HaSystemInit(sys, 4, 0), HA_OK);
  std::vector<int16_t> pcm = SinePcm(22050, 2, 440, 22050, 12000);
  HaSound* s = nullptr;
  HaSystemCreateSound(sys, 0, 2, 22050, uint32_t(pcm.size() * 2), pcm.data(), &s);
  HaChannelId ch = 0;
  HaSystemPlaySound(sys, s, false, &ch);
  HaChannelSetPan(sys, ch, 0.3f);
  for (int i = 0; i < 30; ++i) HaSystemUpdate(sys);
  // Released before anything is read: the memory output outlives the system, and the WAV file is
  // inspected only after this point.
  HaSystemRelease(sys);
  return HaTakeMemoryOutput();
}

TEST(HaWavOutput, FileHoldsWhatMemoryGetsUnderACompleteHeader) {
  std::vector<int16_t> memory = MixScene(AudioCaptureScope::MemoryConfig());
  ASSERT_EQ(memory.size(), 30u * 441 * 2);

  std::string folder = TempFolder();
  ASSERT_FALSE(folder.empty());
  HaOutputConfig config = AudioCaptureScope::MemoryConfig();
  config.kind = HA_OUTPUT_WAV;
  config.wavPath = folder + "/mix.wav";
  // With the WAV output chosen, nothing is collected in memory.
  EXPECT_TRUE(MixScene(config).empty());

  std::ifstream f(config.wavPath, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // 30 updates give 26460 samples, so the file must be 44 + 52920 bytes. The assertion stops the
  // test before the fixed offsets below could read past a short file.
  ASSERT_EQ(b.size(), 44 + memory.size() * 2);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  // The RIFF size does not count its own eight leading bytes.
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(b, 16), 16u);
  // Two neighbouring 16-bit fields are read as one number, the first field in the low half.
  EXPECT_EQ(Le32(b, 20), 1u | 2u << 16);  // PCM, two channels
  EXPECT_EQ(Le32(b, 24), 44100u);
  EXPECT_EQ(Le32(b, 28), 44100u * 4);
  EXPECT_EQ(Le32(b, 32), 4u | 16u << 16);  // block alignment, bits
  EXPECT_EQ(b.substr(36, 4), "data");
  EXPECT_EQ(Le32(b, 40), memory.size() * 2);
  for (size_t i = 0; i < memory.size(); ++i) {
    auto v = int16_t(uint16_t(uint8_t(b[44 + 2 * i])) | uint16_t(uint8_t(b[45 + 2 * i])) << 8);
    ASSERT_EQ(v, memory[i]) << i;
  }
  // The file has to go first, since rmdir removes only an empty folder.
  std::remove(config.wavPath.c_str());
  rmdir(folder.c_str());
}

// A failed init leaves the system created but not initialised: updates are refused, and it must
// still be released.
TEST(HaWavOutput, AFileThatCannotBeMadeFailsInit) {
  HaOutputConfig config = AudioCaptureScope::MemoryConfig();
  config.kind = HA_OUTPUT_WAV;
  config.wavPath = "/nonexistent-folder-of-xq/mix.wav";
  AudioCaptureScope capture(441, config);
  HaSystem* sys = nullptr;
  ASSERT_EQ(HaSystemCreate(&sys), HA_OK);
  EXPECT_EQ(HaSystemInit(sys, 4, 0), HA_ERR_OUTPUT_INIT);
  EXPECT_EQ(HaSystemUpdate(sys), HA_ERR_UNINITIALIZED);
  HaSystemRelease(sys);
}

// Waits up to two seconds for a channel's cursor to move on its own.
bool AdvancesInRealTime(HaSystem* sys) {
  // Ten seconds of sound, well beyond the two seconds of waiting, so the channel cannot end first.
  // HaSystemUpdate is not called here, which means that only the output's own thread can move the
  // cursor.
  std::vector<int16_t> pcm = ConstantPcm(441000, 1, 10);
  HaSound* s = nullptr;
  HaSystemCreateSound(sys, 0, 1, 44100, uint32_t(pcm.size() * 2), pcm.data(), &s);
  HaChannelId ch = 0;
  HaSystemPlaySound(sys, s, false, &ch);
  for (int i = 0; i < 200; ++i) {
    uint32_t pos = 0;
    HaChannelGetPosition(sys, ch, &pos);
    if (pos > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(HaRealTimeOutput, NullOutputThreadMixesWithoutUpdates) {
  HaOutputConfig config;
  config.kind = HA_OUTPUT_NULL;
  AudioCaptureScope capture(441, config);
  HaSystem* sys = nullptr;
  ASSERT_EQ(HaSystemCreate(&sys), HA_OK);
  ASSERT_EQ(HaSystemInit(sys, 4, 0), HA_OK);
  EXPECT_TRUE(AdvancesInRealTime(sys));
  HaSystemRelease(sys);
}

TEST(HaRealTimeOutput, SdlOutputListsItsDeviceAndPlays) {
  // The driver has to be chosen before the system is created, as creation already looks for
  // devices.
  SdlAudioDriverScope dummy("dummy");
  AudioCaptureScope capture(441, HaOutputConfig{});
  HaSystem* sys = nullptr;
  ASSERT_EQ(HaSystemCreate(&sys), HA_OK);
  int count = 0;
  HaSystemGetDriverCount(sys, &count);
  // Entry 0 is the primary driver and entry 1 the one device behind it, so both must report the
  // same capabilities.
  ASSERT_EQ(count, 2);
  char name[HA_DRIVER_NAME_CHARS];
  HaDriverCaps primary{}, device{};
  ASSERT_EQ(HaSystemGetDriverName(sys, 0, name, sizeof name), HA_OK);
  EXPECT_STREQ(name, "Primary Sound Driver");
  HaSystemGetDriverCaps(sys, 0, &primary);
  HaSystemGetDriverCaps(sys, 1, &device);
  EXPECT_EQ(std::memcmp(&primary, &device, sizeof primary), 0);
  EXPECT_EQ(device.speakerMode, HA_SPEAKER_STEREO);
  ASSERT_EQ(HaSystemInit(sys, 4, 0), HA_OK);
  EXPECT_TRUE(AdvancesInRealTime(sys));
  HaSystemRelease(sys);
}

// Without a device the host says once that the game goes on silent, and
// tells the sound system so, which then logs no failure of its own; with a
// device, or another output, the flag is clear again.
TEST(HaRealTimeOutput, AMachineWithoutASoundDeviceIsToldApart) {
  // The failing driver comes twice, around a working one, to show the flag being set, cleared and
  // set again. It is read straight after HaSystemCreate, without an init.
  const struct {
    const char* driver;
    bool noDevice;
  } rows[] = {{"no-such-driver", true}, {"dummy", false}, {"no-such-driver", true}};
  for (const auto& row : rows) {
    SdlAudioDriverScope driver(row.driver);
    AudioCaptureScope capture(441, HaOutputConfig{});
    HaSystem* sys = nullptr;
    ASSERT_EQ(HaSystemCreate(&sys), HA_OK);
    EXPECT_EQ(HaAudioNoDevice(), row.noDevice) << row.driver;
    HaSystemRelease(sys);
  }
  // The last row left the flag set, so finding it clear here shows that creating a system on a
  // memory output resets it.
  HaOutputConfig memory = AudioCaptureScope::MemoryConfig();
  AudioCaptureScope capture(441, memory);
  HaSystem* sys = nullptr;
  ASSERT_EQ(HaSystemCreate(&sys), HA_OK);
  EXPECT_FALSE(HaAudioNoDevice()) << "a memory output";
  HaSystemRelease(sys);
}

TEST(HaDrivers, NamesAreCutToTheBufferGiven) {
  HaOutputConfig config = AudioCaptureScope::MemoryConfig();
  config.drivers = {{std::string(300, 'n'), {0, 1, 2, 3}}};
  AudioCaptureScope capture(441, config);
  HaSystem* sys = nullptr;
  ASSERT_EQ(HaSystemCreate(&sys), HA_OK);
  // Larger than the name limit on purpose: the name is cut to HA_DRIVER_NAME_CHARS - 1 characters
  // even when the buffer has room for more.
  char name[HA_DRIVER_NAME_CHARS + 10];
  ASSERT_EQ(HaSystemGetDriverName(sys, 0, name, sizeof name), HA_OK);
  EXPECT_EQ(std::strlen(name), HA_DRIVER_NAME_CHARS - 1);
  // Four characters and the terminator fit.
  char small[5];
  ASSERT_EQ(HaSystemGetDriverName(sys, 0, small, sizeof small), HA_OK);
  EXPECT_STREQ(small, "nnnn");
  EXPECT_EQ(HaSystemGetDriverName(sys, 1, small, sizeof small), HA_ERR_INVALID_PARAM);
  HaSystemRelease(sys);
}

// The card listing decides whether SDL may try the ALSA library, which
// prints its errors to the terminal when there is no card.
TEST(HaDrivers, TheCardListingNamesACardOnlyOnACardsLine) {
  // A card's line starts with its number, after optional spaces. The line may come after others,
  // so the search cannot stop at the first one, and a null listing counts as having no card.
  const struct {
    const char* name;
    const char* listing;
    bool card;
  } rows[] = {
      {"no listing", nullptr, false},
      {"empty", "", false},
      {"the kernel's no-card line", "--- no soundcards ---\n", false},
      {"one card", " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n                      HDA Intel PCH at 0xf\n", true},
      {"a card after another line", "header\n 1 [USB ]: USB-Audio\n", true},
  };
  for (const auto& row : rows) EXPECT_EQ(HaCardsListACard(row.listing), row.card) << row.name;
}

}  // namespace
