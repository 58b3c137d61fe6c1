/*
 * Checks the two sound devices that need no hardware. The mute device has its cases run through a
 * fixture that starts sound on it and then moves the sound clock by hand with Step, so positions
 * depend on the stepped milliseconds and not on real time. The null device is called directly,
 * with no sound system started, and has to take null voices and answer zero or null. A separate
 * case pins the bytes of the wave format structure that both devices receive.
 */
#include "Engine/Sound/SndTestSupport.h"
#include "support/TestAssert.h"

#include <cstring>

using namespace sndtest;

namespace {

// One second of 16-bit stereo at 44.1 kHz.
SndWaveFormat Format() {
  SndWaveFormat f{};
  f.formatTag = 1;
  f.channels = 2;
  f.samplesPerSec = 44100;
  f.avgBytesPerSec = 176400;
  f.blockAlign = 4;
  f.bitsPerSample = 16;
  return f;
}

// The device type has to be set before SndInit, which picks the device. The assertion stops a case
// early if another device was chosen.
class MuteDev : public SndTest {
 protected:
  void SetUp() override {
    SndTest::SetUp();
    SndSetDeviceType(SND_DEVICE_MUTE);
    SndInit(1);
    ASSERT_EQ(SndGetDevice(), SndMuteDevice());
    Step(10);  // the first update: frame time 0
  }
  SndDevice* d = SndMuteDevice();
};

TEST(SndWaveFormat, ByteLayout) {
  SndWaveFormat f = Format();
  f.extraSize = 0x1122;
  uint8_t b[18];
  std::memcpy(b, &f, sizeof b);
  // Little-endian fields without gaps: 44100 is 0xAC44 and gives 44 AC 00 00, 176400 is 0x2B110
  // and gives 10 B1 02 00. The extra size sits at offset 16.
  const uint8_t expect[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
                              0x22, 0x11};
  EXPECT_EQ(std::memcmp(b, expect, sizeof b), 0);
}

// The mute device moves play positions with the sound clock, without a
// listener call, so one-shot sounds end even where nobody moves the listener.
TEST_F(MuteDev, OneShotEndsAfterItsLengthOfUpdates) {
  SndWaveFormat f = Format();
  SndVoice* v = d->CreateSound(0, &f, f.avgBytesPerSec, nullptr);
  SndVoiceDesc desc{};
  d->Play(&desc, &f, v);
  for (int i = 0; i < 9; ++i) Step(100);
  EXPECT_TRUE(d->IsPlaying(v));
  uint32_t pos = 0;
  EXPECT_TRUE(d->GetPosition(v, &pos));
  // Nine steps of 100 ms at 176400 bytes a second come to 158760. The tenth reaches the end, where
  // the position stays on the last byte, 176399.
  EXPECT_EQ(pos, 9 * f.avgBytesPerSec / 10);
  Step(100);
  EXPECT_FALSE(d->IsPlaying(v));
  EXPECT_TRUE(d->GetPosition(v, &pos));
  EXPECT_EQ(pos, f.avgBytesPerSec - 1);
  d->Release(v);
}

TEST_F(MuteDev, LoopingWrapsInsideItsBuffer) {
  SndWaveFormat f = Format();
  for (uint32_t flags : {SND_PLAY_LOOP, SND_PLAY_TIMED, SND_PLAY_STREAM}) {
    // 70000 bytes last about 397 ms, so 25 steps of 70 ms go round more than four times, and the
    // later 600 ms outlast a full pass.
    SndVoice* v = d->CreateSound(flags, &f, 70000, nullptr);
    SndVoiceDesc desc{};
    d->Play(&desc, &f, v);
    for (int i = 0; i < 25; ++i) {
      Step(70);
      uint32_t pos = 0;
      d->GetPosition(v, &pos);
      ASSERT_LT(pos, 70000u) << flags;
      ASSERT_TRUE(d->IsPlaying(v)) << flags;
    }
    // Told to stop looping, it plays to the end and stops.
    d->StopLooping(v);
    for (int i = 0; i < 6; ++i) Step(100);
    EXPECT_FALSE(d->IsPlaying(v)) << flags;
    d->Release(v);
  }
}

TEST_F(MuteDev, ReferencesAndLocks) {
  SndWaveFormat f = Format();
  SndVoice* v = d->CreateSound(0, &f, 1000, nullptr);
  // The duplicate is the same voice with one more reference, so two releases balance it and the
  // third asserts.
  EXPECT_EQ(d->Duplicate(v), v);
  d->Release(v);
  d->Release(v);
  EXPECT_XQ_ASSERT(d->Release(v), "released once too often");

  SndVoice* w = d->CreateSound(SND_PLAY_STREAM, &f, 8000000, nullptr);
  void *p1, *p2;
  uint32_t s1, s2;
  ASSERT_TRUE(d->Lock(w, 0, 6000000, &p1, &s1, &p2, &s2));  // beyond the first scratch size
  EXPECT_EQ(s1, 6000000u);
  EXPECT_EQ(s2, 0u);
  std::memset(p1, 0x5A, s1);
  EXPECT_XQ_ASSERT(d->Lock(w, 0, 16, &p1, &s1, &p2, &s2), "lock is already open");
  d->Unlock(w, p1, s1, p2, s2);
  EXPECT_XQ_ASSERT(d->Unlock(w, p1, s1, p2, s2), "unlock without a lock");
  d->Release(w);
}

TEST_F(MuteDev, ReportsNoHardware) {
  EXPECT_STREQ(d->GetName(), "Unknown Device");
  EXPECT_STREQ(d->GetVendor(), "Unknown Vendor");
  EXPECT_EQ(d->HasFailed() + d->GetReverbLevel() + d->Get2dHardwareVoices() +
                d->Get3dHardwareVoices() + d->GetSpeakerLayout() + d->GetHardwareBufferCount(),
            0u);
}

TEST(SndNullDevice, AcceptsEverythingAndGivesNothing) {
  SndDevice* d = SndNullDevice();
  SndWaveFormat f = Format();
  uint8_t data[16] = {};
  EXPECT_EQ(d->CreateSound(0, &f, sizeof data, data), nullptr);
  EXPECT_EQ(d->Duplicate(nullptr), nullptr);
  EXPECT_EQ(d->Init(), 0);
  uint32_t pos = 7;
  EXPECT_EQ(d->GetPosition(nullptr, &pos), 0);
  void *p1, *p2;
  uint32_t s1, s2;
  EXPECT_EQ(d->Lock(nullptr, 0, 16, &p1, &s1, &p2, &s2), 0);
  // The pointer was not initialised, so the refused lock itself must have written the null.
  EXPECT_EQ(p1, nullptr);
  EXPECT_EQ(d->IsPlaying(nullptr), 0);
  EXPECT_EQ(d->HasFailed() + d->GetReverbLevel() + d->Get2dHardwareVoices() +
                d->Get3dHardwareVoices() + d->GetSpeakerLayout() + d->GetHardwareBufferCount(),
            0u);
  EXPECT_STREQ(d->GetName(), "Unknown Device");
  EXPECT_STREQ(d->GetVendor(), "Unknown Vendor");
  SndVoiceDesc desc{};
  SndVec3 v{};
  d->Play(&desc, &f, nullptr);
  d->SetListener(&v, &v);
  d->SetVolume(nullptr, -20000);
  d->Release(nullptr);
  d->Update();
  d->Shutdown();
}

}  // namespace
