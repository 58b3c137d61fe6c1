// The buffer layer over the mixer: version blocks, deferred 3D settings,
// duplicates and lost buffers, on the memory output without real time.
#include "Host/Audio/HostDsApi.h"
#include "support/sound/AudioCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// 100 ms at 44100 Hz, and also the default length of a buffer from Make, so one update plays such
// a buffer exactly once.
constexpr uint32_t kQuantum = 4410;
// Only its address is used, as the window passed to HdsSetCooperativeLevel.
int s_window;

class HostDs : public ::testing::Test {
 protected:
  // The reset comes first so that settings from an earlier test do not carry over. The listener is
  // obtained from the primary buffer, which is therefore created with 3D control.
  void SetUp() override {
    HdsTestReset();
    ASSERT_EQ(HdsCreate(nullptr, &device), HDS_OK);
    ASSERT_EQ(HdsSetCooperativeLevel(device, &s_window, HDS_COOP_PRIORITY), HDS_OK);
    const HdsBufferDesc primaryDesc = {HDS_DESC_SIZE, HDS_BUF_PRIMARY | HDS_BUF_CTRL3D, 0,
                                       nullptr, HDS_ALG_DEFAULT};
    ASSERT_EQ(HdsCreateBuffer(device, &primaryDesc, &primary), HDS_OK);
    ASSERT_EQ(HdsBufferGetListener(primary, &listener), HDS_OK);
  }
  void TearDown() override {
    // Released in the reverse order of creation, with the shared state reset once nothing uses it.
    HdsListenerRelease(listener);
    HdsBufferRelease(primary);
    HdsRelease(device);
    HdsTestReset();
  }
  // Creates a mono 16-bit buffer filled with one value, so that the mixed peak reflects the gain
  // applied. Volume control is added to whatever flags the caller asks for. Returns null when
  // creation fails.
  HdsBuffer* Make(uint32_t flags, int16_t value, uint32_t frames = 4410) {
    static const HdsWaveFormat kMono = {1, 1, 44100, 88200, 2, 16};
    const HdsBufferDesc desc = {HDS_DESC_SIZE, flags | HDS_BUF_CTRLVOLUME, frames * 2, &kMono,
                                HDS_ALG_DEFAULT};
    HdsBuffer* b = nullptr;
    EXPECT_EQ(HdsCreateBuffer(device, &desc, &b), HDS_OK);
    if (!b) return nullptr;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // Locking the whole buffer from offset 0 cannot wrap, so only the first region needs filling.
    EXPECT_EQ(HdsBufferLock(b, 0, frames * 2, &p1, &n1, &p2, &n2), HDS_OK);
    std::vector<int16_t> pcm(n1 / 2, value);
    std::memcpy(p1, pcm.data(), n1);
    EXPECT_EQ(HdsBufferUnlock(b, p1, n1, p2, n2), HDS_OK);
    return b;
  }
  // The louder side of one mixed quantum.
  int Peak() {
    std::vector<int16_t> out = Mix();
    // A source off to one side may be much quieter in the other channel, so both are measured.
    return std::max(PeakAbs(out, 0, 0, kQuantum), PeakAbs(out, 1, 0, kQuantum));
  }
  std::vector<int16_t> Mix() {
    // The mixer below the buffer layer is updated directly; one update yields one quantum, which
    // is then taken away.
    HaSystemUpdate(HdsTestSystem());
    return HaTakeMemoryOutput();
  }

  // Exists before SetUp creates the device and outlasts TearDown.
  AudioCaptureScope capture{kQuantum};
  HdsDevice* device = nullptr;
  HdsBuffer* primary = nullptr;
  HdsListener* listener = nullptr;
};

TEST_F(HostDs, VersionBlockLookupsAndTruncatedBlocks) {
  HdsVersionInfo info;
  info.versionMS = 0x00060002;
  info.versionLS = 7;
  info.strings = {{"CompanyName", "Maker"}};
  const std::vector<uint8_t> block = HdsBuildVersionBlock(info);
  const void* value = nullptr;
  uint32_t n = 0;
  // The path of a single backslash asks for the fixed part of the block. The result is copied out,
  // so no alignment of the pointer inside the block is assumed.
  ASSERT_TRUE(HdsVerQueryValue(block.data(), uint32_t(block.size()), "\\", &value, &n));
  HdsFixedFileInfo fixed;
  ASSERT_EQ(n, sizeof fixed);
  std::memcpy(&fixed, value, sizeof fixed);
  EXPECT_EQ(fixed.signature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.fileVersionMS, 0x00060002u);
  ASSERT_TRUE(HdsVerQueryValue(block.data(), uint32_t(block.size()),
                               "\\StringFileInfo\\040904b0\\CompanyName", &value, &n));
  EXPECT_STREQ(static_cast<const char*>(value), "Maker");
  EXPECT_FALSE(HdsVerQueryValue(block.data(), uint32_t(block.size()), "\\Missing", &value, &n));
  // Every cut of the block: the string is found only when whole, and no read
  // leaves the cut (the copy is exactly as long).
  for (size_t cut = 0; cut < block.size(); ++cut) {
    // At cut 0 the vector is empty and data() may be null, so a lookup in nothing must also simply
    // return false.
    std::vector<uint8_t> part(block.begin(), block.begin() + long(cut));
    EXPECT_FALSE(HdsVerQueryValue(part.data(), uint32_t(cut),
                                  "\\StringFileInfo\\040904b0\\CompanyName", &value, &n))
        << cut;
  }
}

TEST_F(HostDs, Deferred3dSettingsWaitForTheCommit) {
  HdsBuffer* b = Make(HDS_BUF_CTRL3D, 10000);
  ASSERT_EQ(HdsBufferSetMinDistance(b, 1.0f, HDS_3D_IMMEDIATE), HDS_OK);
  // Looping keeps the sound going over the three peaks measured; played once, it would be over
  // after the first.
  ASSERT_EQ(HdsBufferPlay(b, HDS_PLAY_LOOPING), HDS_OK);
  const int near = Peak();
  EXPECT_GT(near, 5000);
  // Far away, deferred: nothing changes until the commit.
  ASSERT_EQ(HdsBufferSet3dPosition(b, 1000, 0, 0, HDS_3D_DEFERRED), HDS_OK);
  // Exact equality holds because the samples are constant and the position in force has not moved.
  EXPECT_EQ(Peak(), near);
  ASSERT_EQ(HdsListenerCommit(listener), HDS_OK);
  const int far = Peak();
  EXPECT_LT(far, near / 10);
  EXPECT_GT(far, 0);
  HdsBufferRelease(b);
}

// Moves the listener instead of the sound: only the distance between them counts. With a maximum
// of 100, a listener at 50 hears the buffer and one at 150 does not, unless the mute flag is
// missing, in which case it is still heard.
TEST_F(HostDs, MutedBeyondMaximumDistanceWhenAsked) {
  struct Case {
    uint32_t flags;
    float x;  // the listener's position; the sound stays at the origin
    bool heard;
  };
  const Case cases[] = {
      {HDS_BUF_CTRL3D | HDS_BUF_MUTE3DATMAXDISTANCE, 50, true},
      {HDS_BUF_CTRL3D | HDS_BUF_MUTE3DATMAXDISTANCE, 150, false},
      {HDS_BUF_CTRL3D, 150, true},
  };
  for (const Case& c : cases) {
    HdsBuffer* b = Make(c.flags, 10000);
    ASSERT_EQ(HdsBufferSetMaxDistance(b, 100.0f, HDS_3D_IMMEDIATE), HDS_OK);
    ASSERT_EQ(HdsBufferPlay(b, HDS_PLAY_LOOPING), HDS_OK);
    ASSERT_EQ(HdsListenerSetPosition(listener, c.x, 0, 0, HDS_3D_DEFERRED), HDS_OK);
    ASSERT_EQ(HdsListenerCommit(listener), HDS_OK);
    EXPECT_EQ(Peak() > 0, c.heard) << c.flags << " at " << c.x;
    // Puts the listener back at the origin at once, so the next case does not start from this
    // one's position.
    ASSERT_EQ(HdsListenerSetPosition(listener, 0, 0, 0, HDS_3D_IMMEDIATE), HDS_OK);
    HdsBufferRelease(b);
  }
}

TEST_F(HostDs, DuplicatesShareDataAndLostBuffersRefuseUntilRestored) {
  // Filled with silence, so the sound heard later can only come from the data written after the
  // restore.
  HdsBuffer* a = Make(HDS_BUF_CTRLPAN, 0);
  HdsBuffer* dup = nullptr;
  ASSERT_EQ(HdsDuplicateBuffer(device, a, &dup), HDS_OK);
  HdsBufferRelease(a);  // the data lives on in the duplicate
  HdsLoseBuffers();
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  EXPECT_EQ(HdsBufferLock(dup, 0, 100, &p1, &n1, &p2, &n2), HDS_ERR_BUFFERLOST);
  EXPECT_EQ(HdsBufferPlay(dup, 0), HDS_ERR_BUFFERLOST);
  // Restoring makes the buffer usable again; its contents are then written anew before it is
  // played.
  ASSERT_EQ(HdsBufferRestore(dup), HDS_OK);
  ASSERT_EQ(HdsBufferLock(dup, 0, 8820, &p1, &n1, &p2, &n2), HDS_OK);
  std::vector<int16_t> pcm(n1 / 2, 7000);
  std::memcpy(p1, pcm.data(), n1);
  ASSERT_EQ(HdsBufferUnlock(dup, p1, n1, p2, n2), HDS_OK);
  ASSERT_EQ(HdsBufferPlay(dup, 0), HDS_OK);
  EXPECT_GT(PeakAbs(Mix(), 0, 0, kQuantum), 5000);
  // The first update consumed exactly the 4410 frames of the buffer. This one runs past the end,
  // so the status below is read after playback has finished.
  Mix();
  uint32_t status = 0;
  ASSERT_EQ(HdsBufferGetStatus(dup, &status), HDS_OK);
  EXPECT_EQ(status & HDS_STATUS_PLAYING, 0u);  // not looping: one pass and done
  EXPECT_EQ(HdsBufferRelease(dup), 0u);
  // The primary buffer is still held by the fixture, so this count does not include it.
  EXPECT_EQ(HdsGetStats().buffers, 0u);
}

TEST_F(HostDs, HardwareVoicesAndPropertySets) {
  HdsConfig config;
  config.hardwareVoices = 2;
  config.reverbVersion = 3;
  // Set after the device was created: the limit on voices is applied when buffers are made.
  HdsSetConfig(config);
  HdsBuffer* hw3d = Make(HDS_BUF_LOCHARDWARE | HDS_BUF_CTRL3D, 0);
  HdsBuffer* hw2d = Make(HDS_BUF_LOCHARDWARE, 0);
  static const HdsWaveFormat kMono = {1, 1, 44100, 88200, 2, 16};
  const HdsBufferDesc third = {HDS_DESC_SIZE, HDS_BUF_LOCHARDWARE, 64, &kMono, HDS_ALG_DEFAULT};
  HdsBuffer* none = nullptr;
  // The two buffers above hold both voices, so a third hardware buffer is refused.
  EXPECT_EQ(HdsCreateBuffer(device, &third, &none), HDS_ERR_ALLOCATED);
  HdsPropertySet* set = nullptr;
  // Property sets are offered on the 3D buffer but not on the one without 3D control.
  EXPECT_EQ(HdsBufferGetPropertySet(hw2d, &set), HDS_ERR_NOINTERFACE);
  ASSERT_EQ(HdsBufferGetPropertySet(hw3d, &set), HDS_OK);
  uint32_t support = 0;
  for (uint32_t version = 2; version <= 5; ++version) {
    // Asking about an unsupported version is not an error: the call succeeds and reports no
    // support. With version 3 configured, 2 and 3 are supported while 4 and 5 are not.
    ASSERT_EQ(HdsPropertySetQuerySupport(set, HdsPropertySetId(version, 1),
                                         HDS_PROPERTY_ALLPARAMETERS, &support),
              HDS_OK);
    EXPECT_EQ(support != 0, version <= 3) << version;
  }
  const int32_t value = -5;
  EXPECT_EQ(HdsPropertySetSet(set, HdsPropertySetId(4, 0), 1, &value, 4), HDS_ERR_UNSUPPORTED);
  EXPECT_EQ(HdsPropertySetSet(set, HdsPropertySetId(3, 0), 1, &value, 4), HDS_OK);
  std::vector<HdsPropertyRecord> records = HdsTakePropertyRecords();
  // The refused version 4 call leaves no record; only the accepted one is kept.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].setId, HdsPropertySetId(3, 0));
  HdsPropertySetRelease(set);
  HdsBufferRelease(hw2d);
  // Each release gives back one voice, so the count falls from 2 to 1 and then to 0.
  EXPECT_EQ(HdsGetStats().hardwareInUse, 1u);
  HdsBufferRelease(hw3d);
  EXPECT_EQ(HdsGetStats().hardwareInUse, 0u);
}

}  // namespace
