// The hardware device on the host's buffer layer, configured per case, with
// the mixer on the memory output without real time.
#include "Engine/Sound/SndReverbApi.h"
#include "Engine/Sound/SndTestSupport.h"
#include "Host/Audio/HostDsApi.h"
#include "Main/EdApi.h"
#include "support/TestAssert.h"
#include "support/sound/AudioCapture.h"

#include <cstring>
#include <functional>
#include <string>

using namespace sndtest;

namespace {

// In frames: 100 ms at 44.1 kHz. A mono sound of 4410 samples therefore fills exactly one mixer
// update.
constexpr uint32_t kQuantum = 4410;
int s_windowToken;

SndWaveFormat Format(uint16_t channels, uint32_t rate) { return PcmFormat(channels, rate); }

// The cast relies on the device handing out the layer's buffers themselves as voices. If voices
// became wrapper objects, this helper and InHardware would have to change.
HdsBufferCaps CapsOf(SndVoice* v) {
  HdsBufferCaps caps{};
  HdsBufferGetCaps(reinterpret_cast<HdsBuffer*>(v), &caps);
  return caps;
}

bool InHardware(SndVoice* v) { return (CapsOf(v).flags & HDS_BUF_LOCHARDWARE) != 0; }

// Reads a property record as the structure the caller expects. A size mismatch fails the test but
// does not overrun: the copy stops at the shorter size and the rest of the value stays zero.
template <typename T>
T Record(const HdsPropertyRecord& r) {
  T value{};
  EXPECT_EQ(r.data.size(), sizeof value);
  std::memcpy(&value, r.data.data(), std::min(r.data.size(), sizeof value));
  return value;
}

class DsDev : public SndTest {
 protected:
  // Sets up both devices, because one case switches from the hardware device to the other one.
  // Sound is not started here, so that a case can first configure the layer and call Start.
  void SetUp() override {
    SndTest::SetUp();
    SndGetHooks()->dsoundDevice = SndDsDevice;
    SndGetHooks()->fmodDevice = SndFModDevice;
    SndDsTestReset();
    SndFModTestReset();
    HdsTestReset();
    SndSetWindow(&s_windowToken);
    SndSetDeviceType(SND_DEVICE_DSOUND);
  }
  // Undone from the top down: the sound system first, then the devices, then the host layer they
  // run on.
  void TearDown() override {
    SndTestReset();
    SndDsTestReset();
    SndFModTestReset();
    HdsTestReset();
    SndSetWindow(nullptr);
    SndTest::TearDown();
  }
  // Starts sound on the device with the layer so configured.
  bool Start(const HdsConfig& config = HdsConfig{}, uint32_t hardwareOption = 0) {
    // The layer's configuration and the hardware option are read during SndInit, so both come
    // first. The result is false when sound ended up on another device, as it does when the
    // hardware device fails to open.
    HdsSetConfig(config);
    SndSetUseHardware(hardwareOption);
    SndInit(1);
    return SndGetDevice() == d;
  }
  SndVoice* Make(uint32_t flags, const std::vector<int16_t>& pcm, uint16_t channels = 1) {
    SndWaveFormat f = Format(channels, 44100);
    // The size is in bytes, two for each 16-bit sample. For stereo the samples have to be
    // interleaved already, since the vector is passed as it is.
    return d->CreateSound(flags, &f, uint32_t(pcm.size() * 2), pcm.data());
  }
  // The voice description carries the play flags, level and pan separately from the flags given at
  // creation, so a sound made without the loop flag can still be played looping.
  void PlayIt(SndVoice* v, uint32_t flags, int32_t mb = 0, float pan = 0) {
    SndVoiceDesc desc{};
    desc.flags = flags;
    desc.finalMb = mb;
    desc.pan = pan;
    desc.pitch = 1.0f;
    SndWaveFormat f = Format(1, 44100);
    d->Play(&desc, &f, v);
  }
  std::vector<int16_t> Mix(uint32_t quanta) {
    // Each update mixes one quantum at once, without waiting. Taking the output also empties it,
    // so a later call returns just what was mixed since the previous one.
    for (uint32_t i = 0; i < quanta; ++i) HaSystemUpdate(HdsTestSystem());
    return HaTakeMemoryOutput();
  }

  AudioCaptureScope capture{kQuantum};
  SndDevice* d = SndDsDevice();
};

// Runs all 54 combinations of voice count, reverb support, reverb cap and hardware option, and
// derives the expected values from the inputs instead of listing them.
TEST_F(DsDev, ConfigurationGivesCountsLevelsModesAndDuplicates) {
  const SndWaveFormat f = Format(1, 44100);
  const std::vector<int16_t> pcm(441, 1000);
  for (uint32_t voices : {0u, 16u, 64u}) {
    for (uint32_t support : {2u, 3u, 5u}) {
      for (uint32_t cap : {2u, 3u, 5u}) {
        for (uint32_t hardware : {1u, 0u}) {
          const std::string name = "voices " + std::to_string(voices) + ", support " +
                                   std::to_string(support) + ", cap " + std::to_string(cap) +
                                   (hardware ? ", hardware on" : ", hardware off");
          // The reset comes before the cap is set, and the cap before Start, because the reverb
          // level is settled while the device opens.
          SndDsTestReset();
          d->SetMaxReverbLevel(cap);
          HdsConfig config;
          config.hardwareVoices = voices;
          config.reverbVersion = support;
          ASSERT_TRUE(Start(config, hardware)) << name;
          EXPECT_EQ(d->Get3dHardwareVoices(), voices) << name;
          EXPECT_EQ(d->Get2dHardwareVoices(), voices) << name;
          // Reverb needs a hardware 3D buffer to ask.
          const uint32_t detected = voices ? std::min(support, cap) : 0;
          EXPECT_EQ(d->GetReverbLevel(), detected) << name;
          // The level in force stops at 3 even where 5 is detected, so the reported level and the
          // used level can differ.
          EXPECT_EQ(SndDsTestReverbInForce(), std::min(detected, 3u)) << name;
          // Hardware off gives mode 2. With it on, 64 voices give mode 0, while 0 or 16 voices
          // give mode 1.
          const uint32_t mode = !hardware ? 2 : (voices > 27 ? 0 : 1);
          EXPECT_EQ(SndGetDeviceMode(), mode) << name;
          const uint32_t levelLimit = kSndQualityTable[SndGetQuality()].voiceLimit;
          // Mode 0 cannot go beyond the hardware's own voices, mode 1 takes the first row of the
          // quality table whatever the quality is, and mode 2 follows the current quality.
          const uint32_t limit = mode == 0   ? std::min(voices, levelLimit)
                                 : mode == 1 ? kSndQualityTable[0].voiceLimit
                                             : levelLimit;
          EXPECT_EQ(SndGetVoiceLimit(), limit) << name;

          // Duplicates of a 3D sound: a hardware copy under the cap where a
          // voice is free, else shared data (none in mode 0).
          SndVoice* source = d->CreateSound(SND_PLAY_3D, &f, 882, pcm.data());
          ASSERT_NE(source, nullptr) << name;
          for (uint32_t hwCap : {256u, 0u}) {
            d->SetMaxHardwareBuffers(hwCap);
            SndVoice* dup = d->Duplicate(source);
            // Three conditions must hold together for a hardware copy. Mode 1 with 16 voices
            // copies under the cap of 256 but shares under the cap of 0, whereas mode 0 under the
            // cap of 0 gives no duplicate.
            const bool copy = mode != 2 && hwCap > 0 && voices > 0;
            if (!copy && mode == 0) {
              EXPECT_EQ(dup, nullptr) << name << ", cap " << hwCap;
              continue;
            }
            ASSERT_NE(dup, nullptr) << name << ", cap " << hwCap;
            EXPECT_EQ(InHardware(dup), copy) << name << ", cap " << hwCap;
            // The source is a software buffer in all three modes, so a copy brings the count to 1
            // and not to 2.
            EXPECT_EQ(d->GetHardwareBufferCount(), copy ? 1u : 0u) << name;
            d->Release(dup);
            EXPECT_EQ(d->GetHardwareBufferCount(), 0u) << name;
          }
          d->Release(source);
          SndShutdown();
        }
      }
    }
  }
}

TEST_F(DsDev, DuplicatesShareOrCopyTheData) {
  HdsConfig config;
  // Four voices are not over 27, so the mode is 1, where a 3D source is copied and a flat one
  // shared.
  config.hardwareVoices = 4;
  ASSERT_TRUE(Start(config, 1));  // mode 1
  // Both sources start out silent. Whatever is heard later must come from the data written after
  // the duplicates were made.
  SndVoice* flat = Make(0, std::vector<int16_t>(4410, 0));
  SndVoice* spatial = Make(SND_PLAY_3D, std::vector<int16_t>(4410, 0));
  SndVoice* shared = d->Duplicate(flat);
  SndVoice* copied = d->Duplicate(spatial);
  ASSERT_TRUE(shared && copied);
  EXPECT_FALSE(InHardware(shared));
  EXPECT_TRUE(InHardware(copied));
  // Writing the sources after duplication reaches the shared duplicate only.
  for (SndVoice* v : {flat, spatial}) {
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // 8820 bytes are the whole buffer of 4410 samples, so the lock needs no second part.
    ASSERT_EQ(d->Lock(v, 0, 8820, &p1, &n1, &p2, &n2), 1);
    std::vector<int16_t> loud(n1 / 2, 8000);
    std::memcpy(p1, loud.data(), n1);
    d->Unlock(v, p1, n1, p2, n2);
  }
  PlayIt(shared, 0);
  EXPECT_GT(PeakAbs(Mix(1), 0, 0, kQuantum), 4000);
  PlayIt(copied, SND_PLAY_3D);
  // The shared duplicate is loud, so it is released before the copy is mixed. The copy kept its
  // own silent data, and a single non-zero frame would show that it shares with its source.
  d->Release(shared);
  EXPECT_EQ(NonZeroFrames(Mix(1)), 0u);
  // A copy whose lock is refused is dropped: the duplicate shares instead.
  LogLines();
  // Duplicate makes the hardware copy first and then locks it to fill it, so this failure hits
  // after the buffer exists. The count further down shows that the abandoned copy was given back.
  HdsInject(HDS_OP_LOCK, HDS_ERR_GENERIC);
  SndVoice* fallback = d->Duplicate(spatial);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(InHardware(fallback));
  EXPECT_TRUE(Logged("DsDev::DsLock() failed 0x80004005"));
  EXPECT_EQ(d->GetHardwareBufferCount(), 1u);  // `copied` alone
  for (SndVoice* v : {flat, spatial, copied, fallback}) d->Release(v);
  EXPECT_EQ(d->GetHardwareBufferCount(), 0u);
}

// Unlike the null device, which accepts null voices quietly, this one has to assert on them in
// each operation that takes a voice.
TEST_F(DsDev, NullVoicesAreFatal) {
  ASSERT_TRUE(Start());
  SndVoiceDesc desc{};
  SndWaveFormat f = Format(1, 44100);
  SndVec3 p = {0, 0, 0};
  SndSourceReverbProps props{};
  void* ptr = nullptr;
  uint32_t size = 0;
  const std::function<void()> ops[] = {
      [&] { d->AddRef(nullptr); },
      [&] { d->Duplicate(nullptr); },
      [&] { d->GetPosition(nullptr, &size); },
      [&] { d->Lock(nullptr, 0, 4, &ptr, &size, &ptr, &size); },
      [&] { d->Unlock(nullptr, ptr, 0, ptr, 0); },
      [&] { d->Play(&desc, &f, nullptr); },
      [&] { d->IsPlaying(nullptr); },
      [&] { d->Release(nullptr); },
      [&] { d->StopLooping(nullptr); },
      [&] { d->SetFrequency(nullptr, 22050); },
      [&] { d->SetPan(nullptr, 0); },
      [&] { d->SetPosition(nullptr, &p); },
      [&] { d->SetVoiceReverb(nullptr, &props); },
      [&] { d->SetVolume(nullptr, 0); },
  };
  // The operations run one at a time inside the check, so one that stops asserting fails the test
  // without hiding the others.
  for (const auto& op : ops) EXPECT_XQ_ASSERT(op(), "");
}

TEST_F(DsDev, InitBranches) {
  // One way of opening the device and what must be left of it afterwards. When starts is false the
  // remaining fields are not looked at.
  struct Case {
    const char* name;
    // Runs after the resets and before Start. It may change the configuration, inject failures
    // into the layer or take away the window.
    std::function<void(HdsConfig&)> arrange;
    bool starts;
    // 36 is the size of the newer buffer description and 20 that of the older one, which the
    // device falls back to when the newer is not accepted.
    uint32_t descSize;  // of the buffers made after the primary
    // Whether a 3D listener was obtained. Without one, a sound asked to be 3D is made as a plain
    // buffer.
    bool listener;
    uint32_t coop;
    bool primaryFormat;
    uint32_t voices3d;
    uint32_t voices2d;
  };
  const Case cases[] = {
      {"everything granted", [](HdsConfig& c) { c.hardwareVoices = 8; }, true, 36, true,
       HDS_COOP_PRIORITY, true, 8, 8},
      {"only the older description",
       [](HdsConfig& c) {
         // The device must retry with the older description and still get 3D and the full voice
         // count.
         c.acceptsNewDescription = false;
         c.hardwareVoices = 8;
       },
       true, 20, true, HDS_COOP_PRIORITY, true, 8, 8},
      {"no 3D primary buffer",
       [](HdsConfig&) { HdsInject(HDS_OP_CREATE_PRIMARY_3D, HDS_ERR_UNSUPPORTED, 0xFFFFFFFF); },
       true, 20, false, HDS_COOP_PRIORITY, true, 0, 0},
      {"priority refused",
       [](HdsConfig&) { HdsInject(HDS_OP_COOPERATIVE_PRIORITY, HDS_ERR_GENERIC); }, true, 36,
       true, HDS_COOP_NORMAL, false, 0, 0},
      {"more voices than are counted", [](HdsConfig& c) { c.hardwareVoices = 300; }, true, 36,
       true, HDS_COOP_PRIORITY, true, 256, 256},
      {"the twelfth buffer refused",
       [](HdsConfig& c) {
         c.hardwareVoices = 64;
         // Lets eleven creations pass and fails one. The 3D voices are counted first and stop at
         // 11. The failure is then used up, so the 2D count reaches all 64.
         HdsInject(HDS_OP_CREATE_BUFFER, HDS_ERR_OUTOFMEMORY, 1, 11);
       },
       true, 36, true, HDS_COOP_PRIORITY, true, 11, 64},
      {"no primary buffer at all",
       [](HdsConfig&) { HdsInject(HDS_OP_CREATE_PRIMARY, HDS_ERR_GENERIC, 0xFFFFFFFF); }, false,
       0, false, 0, false, 0, 0},
      {"no driver", [](HdsConfig& c) { c.noDevice = true; }, false, 0, false, 0, false, 0, 0},
      {"no window", [](HdsConfig&) { SndSetWindow(nullptr); }, false, 0, false, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    // Both resets have to come before arrange, because a reset afterwards would drop the failures
    // it injects.
    SndDsTestReset();
    HdsTestReset();
    HdsConfig config;
    c.arrange(config);
    LogLines();
    const bool started = Start(config);
    // Puts back the window that one case removes, before an assertion can leave the loop.
    SndSetWindow(&s_windowToken);
    ASSERT_EQ(started, c.starts) << c.name;
    if (!started) {
      EXPECT_TRUE(Logged("Sound failed to init")) << c.name;
      EXPECT_EQ(SndGetDevice(), SndNullDevice()) << c.name;
      // Sound has fallen back to the null device, so there are no buffers or listener to examine.
      continue;
    }
    EXPECT_EQ(d->Get3dHardwareVoices(), c.voices3d) << c.name;
    EXPECT_EQ(d->Get2dHardwareVoices(), c.voices2d) << c.name;
    HdsStats stats = HdsGetStats();
    EXPECT_EQ(stats.coopLevel, c.coop) << c.name;
    // The primary format is set only under the priority level. When that is refused, the rate
    // stays 0 and sound still starts.
    EXPECT_EQ(stats.primaryFormat.samplesPerSec, c.primaryFormat ? 44100u : 0u) << c.name;
    if (c.primaryFormat) {
      EXPECT_EQ(stats.primaryFormat.channels, 2);
      EXPECT_EQ(stats.primaryFormat.avgBytesPerSec, 176400u);
      EXPECT_EQ(stats.primaryFormat.blockAlign, 4);
      EXPECT_EQ(stats.primaryFormat.bitsPerSample, 16);
    }
    EXPECT_TRUE(stats.primaryPlaying && stats.primaryLooping) << c.name;

    SndVoice* v = Make(SND_PLAY_3D, std::vector<int16_t>(64, 0));
    ASSERT_NE(v, nullptr) << c.name;
    stats = HdsGetStats();
    // The newest entry is the voice made just above. Buffers created while opening the device,
    // such as those for counting voices, come earlier in the list.
    EXPECT_EQ(stats.created.back().descSize, c.descSize) << c.name;
    EXPECT_EQ((CapsOf(v).flags & HDS_BUF_CTRL3D) != 0, c.listener) << c.name;
    // The listener: distance factor and rolloff wait for the first commit.
    EXPECT_EQ(stats.distanceFactor, c.listener ? 1.0f : 0.0f) << c.name;
    const SndVec3 at = {1, 2, 3}, forward = {0, 1, 0};
    d->SetListener(&at, &forward);
    stats = HdsGetStats();
    EXPECT_EQ(stats.listenerPosition[2], c.listener ? 3.0f : 0.0f) << c.name;
    if (c.listener) {
      // The factor is metres per inch, so game distances are taken as inches.
      EXPECT_FLOAT_EQ(stats.distanceFactor, 0.0254f);
      EXPECT_FLOAT_EQ(stats.rolloffFactor, 1.0f);
      EXPECT_EQ(stats.listenerOrientation[5], -1.0f);
    }
    d->Release(v);
    SndShutdown();
  }
}

TEST_F(DsDev, SpeakerLayoutAndTheStereoOption) {
  struct Case {
    uint32_t config;  // high bytes carry the geometry, which is ignored
    uint32_t layout;
  };
  const Case cases[] = {
      {HDS_SPEAKER_STEREO | 0x50000, SND_SPEAKERS_STEREO}, {1, SND_SPEAKERS_STEREO},
      {HDS_SPEAKER_QUAD, SND_SPEAKERS_QUAD},   {HDS_SPEAKER_SURROUND, SND_SPEAKERS_SURROUND},
      {HDS_SPEAKER_5POINT1, SND_SPEAKERS_5_1}, {HDS_SPEAKER_7POINT1 | 0x100, SND_SPEAKERS_7_1},
  };
  for (const Case& c : cases) {
    for (uint32_t option : {0u, 1u}) {
      SndDsTestReset();
      SndSetDeviceOption(option);
      HdsConfig config;
      // The layout is matched without the geometry bits. A stereo configuration carrying 0x50000
      // still reports stereo.
      config.speakerConfig = c.config;
      ASSERT_TRUE(Start(config)) << c.config;
      EXPECT_EQ(d->GetSpeakerLayout(), c.layout) << c.config;
      // The option forces the output to stereo but does not change the reported layout: a quad
      // setup still reports quad. Without the option the configuration is left as found, geometry
      // bits included.
      EXPECT_EQ(HdsGetStats().speakerConfig, option ? HDS_SPEAKER_STEREO : c.config) << c.config;
      SndShutdown();
    }
  }
}

TEST_F(DsDev, DeviceInformationAndCrashSection) {
  const std::string dir = "C:\\WINDOWS\\system32\\drivers\\";
  // Builds a version block in the given language. A padTo above 0 stretches it, which one case
  // uses to go past the size the device will read.
  auto block = [](uint16_t language, uint32_t padTo) {
    HdsVersionInfo info;
    info.versionMS = 0x00050001;
    info.versionLS = 0x0A280000;
    info.language = language;
    info.strings = {{"CompanyName", "Acme Audio"}};
    info.padTo = padTo;
    return HdsBuildVersionBlock(info);
  };
  // The part shared by the cases: two hardware voices for both counts, reverb support 3 and the
  // two outputs configured below.
  const std::string tail = "3D channels  = 2\r\n2D channels  = 2\r\nEAX support  = EAX 3\r\n"
                           "Device count = 2\r\n\r\n";
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    std::string text;  // after the section's title line
    const char* vendor;
  };
  // Version numbers are read in either language, but the company is taken from the US English
  // block alone. The oversized block is ignored whole, so its versions come out as zero too.
  const Case cases[] = {
      {"US English company", block(1033, 0),
       "Description  = Card Two\r\nModule       = two.sys\r\nVersion (MS) = 0x00050001\r\n"
       "Version (LS) = 0x0a280000\r\nCompany      = Acme Audio\r\n" + tail,
       "Acme Audio"},
      {"another language", block(1031, 0),
       "Description  = Card Two\r\nModule       = two.sys\r\nVersion (MS) = 0x00050001\r\n"
       "Version (LS) = 0x0a280000\r\n" + tail,
       "Unknown Vendor"},
      {"a block over 8192 bytes", block(1033, 8193),
       "Description  = Card Two\r\nModule       = two.sys\r\nVersion (MS) = 0x00000000\r\n"
       "Version (LS) = 0x00000000\r\n" + tail,
       "Unknown Vendor"},
  };
  for (const Case& c : cases) {
    SndDsTestReset();
    EdTestReset();
    HdsConfig config;
    config.hardwareVoices = 2;
    config.reverbVersion = 3;
    config.outputs = {{{1, 0, 0, {}}, "Card One", "one.sys"},
                      {{2, 0, 0, {}}, "Card Two", "two.sys"}};
    // The default is the second output, so taking the first in the list would report the wrong
    // card. The other module's block holds a valid company name, which would show up in the last
    // two cases if the wrong file were read.
    config.defaultId = {2, 0, 0, {}};
    config.versionBlocks = {{dir + "two.sys", c.block}, {dir + "one.sys", block(1033, 0)}};
    ASSERT_TRUE(Start(config)) << c.name;
    // Starting again must not append the section a second time, and the exact comparison that
    // follows would catch it.
    SndShutdown();
    ASSERT_TRUE(Start(config)) << c.name;  // gathered once per process
    EXPECT_EQ(std::string(EdTestExtraText()), "*--> DirectSound Device Info <--*\r\n" + c.text)
        << c.name;
    EXPECT_STREQ(d->GetName(), "Card Two") << c.name;
    EXPECT_STREQ(d->GetVendor(), c.vendor) << c.name;
    SndShutdown();
  }

  // Without a configured list: the mixer's output, no module, no block.
  SndDsTestReset();
  // The collected text outlives a sound shutdown and has to be emptied apart from the device's own
  // reset. The last line of the test does the same for the tests that follow, since TearDown does
  // not.
  EdTestReset();
  ASSERT_TRUE(Start());
  EXPECT_STREQ(EdTestExtraText(),
               "*--> DirectSound Device Info <--*\r\n"
               "Description  = Memory Output\r\nModule       = \r\nVersion (MS) = 0x00000000\r\n"
               "Version (LS) = 0x00000000\r\n3D channels  = 0\r\n2D channels  = 0\r\n"
               "EAX support  = None\r\nDevice count = 1\r\n\r\n");
  EXPECT_STREQ(d->GetVendor(), "Unknown Vendor");
  EdTestReset();
}

TEST_F(DsDev, BufferDescriptionsFollowFlagsModeAndQuality) {
  struct Case {
    // Flags given when the sound is created. Of these rows, just the streams reach hardware, and
    // they need mode 0 for it. A 3D sound loses its pan control, because its place is set through
    // the 3D interface.
    uint32_t flags;
    uint32_t hardwareOption;  // with 64 voices: on gives mode 0
    int quality;
    uint32_t want;      // description flags beyond volume and focus
    // Expected for software 3D sounds at qualities 0 and 2. From quality 3 up, and for hardware
    // buffers at quality 0, the algorithm is not forced.
    bool noVirtualisation;
  };
  const uint32_t base3d = HDS_BUF_CTRL3D | HDS_BUF_MUTE3DATMAXDISTANCE;
  const Case cases[] = {
      {0, 0, 2, HDS_BUF_LOCSOFTWARE, false},
      {SND_PLAY_PAN | SND_PLAY_PITCH, 0, 2,
       HDS_BUF_LOCSOFTWARE | HDS_BUF_CTRLPAN | HDS_BUF_CTRLFREQUENCY, false},
      {SND_PLAY_3D | SND_PLAY_PAN, 0, 0, HDS_BUF_LOCSOFTWARE | base3d, true},
      {SND_PLAY_3D, 0, 2, HDS_BUF_LOCSOFTWARE | base3d, true},
      {SND_PLAY_3D, 0, 3, HDS_BUF_LOCSOFTWARE | base3d, false},
      {SND_PLAY_3D, 1, 4, HDS_BUF_LOCSOFTWARE | base3d, false},
      {SND_PLAY_STREAM, 0, 2, HDS_BUF_LOCSOFTWARE | HDS_BUF_GETCURRENTPOSITION2, false},
      {SND_PLAY_STREAM, 1, 2, HDS_BUF_LOCHARDWARE | HDS_BUF_GETCURRENTPOSITION2, false},
      {SND_PLAY_STREAM | SND_PLAY_3D, 1, 0,
       HDS_BUF_LOCHARDWARE | HDS_BUF_GETCURRENTPOSITION2 | base3d, false},
  };
  for (const Case& c : cases) {
    const std::string name = "flags " + std::to_string(c.flags) + ", hardware " +
                             std::to_string(c.hardwareOption) + ", quality " +
                             std::to_string(c.quality);
    SndDsTestReset();
    // Set after the reset and before the buffer is made, as the quality decides the 3D algorithm.
    SndSetQuality(c.quality);
    HdsConfig config;
    config.hardwareVoices = 64;
    ASSERT_TRUE(Start(config, c.hardwareOption)) << name;
    SndVoice* v = Make(c.flags, std::vector<int16_t>(64, 0));
    ASSERT_NE(v, nullptr) << name;
    // Copied out before anything else is created, while the last entry is still this voice.
    const HdsCreated made = HdsGetStats().created.back();
    EXPECT_EQ(made.flags, c.want | HDS_BUF_CTRLVOLUME | HDS_BUF_GLOBALFOCUS) << name;
    EXPECT_EQ(made.algorithm3d == HDS_ALG_NO_VIRTUALIZATION, c.noVirtualisation) << name;
    const bool hardware = (c.want & HDS_BUF_LOCHARDWARE) != 0;
    EXPECT_EQ(d->GetHardwareBufferCount(), hardware ? 1u : 0u) << name;
    d->Release(v);
    EXPECT_EQ(d->GetHardwareBufferCount(), 0u) << name;
    SndShutdown();
  }
}

TEST_F(DsDev, LocksRestoreLostBuffersAndFailedLocksGiveNoVoice) {
  ASSERT_TRUE(Start());
  SndVoice* v = Make(0, std::vector<int16_t>(4410, 0));
  ASSERT_NE(v, nullptr);
  // The next lock is told that the memory is lost. It must restore the buffer and lock again by
  // itself, so the caller sees a plain success and one restore.
  HdsLoseBuffers();
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  ASSERT_EQ(d->Lock(v, 0, 8820, &p1, &n1, &p2, &n2), 1);
  EXPECT_EQ(HdsGetStats().restores, 1u);
  std::vector<int16_t> loud(n1 / 2, 9000);
  std::memcpy(p1, loud.data(), n1);
  d->Unlock(v, p1, n1, p2, n2);
  PlayIt(v, 0);
  EXPECT_GT(PeakAbs(Mix(1), 0, 0, kQuantum), 4000);
  // Lost twice in a row: one restore, then the lock fails.
  HdsLoseBuffers();
  // Two failures cover the first attempt and the one after the restore. There is no third attempt:
  // Lock returns 0 and clears the pointer, which still held the address from the earlier lock.
  HdsInject(HDS_OP_LOCK, HDS_ERR_BUFFERLOST, 2);
  EXPECT_EQ(d->Lock(v, 0, 100, &p1, &n1, &p2, &n2), 0);
  EXPECT_EQ(p1, nullptr);
  d->Release(v);

  // Creating the buffer succeeds and filling it fails, so CreateSound has to release what it made.
  // An unchanged count proves that it did.
  const uint32_t buffers = HdsGetStats().buffers;
  LogLines();
  HdsInject(HDS_OP_LOCK, HDS_ERR_GENERIC);
  EXPECT_EQ(Make(0, std::vector<int16_t>(64, 1)), nullptr);
  EXPECT_TRUE(Logged("DsDev::CreateSound() lock failed 0x80004005"));
  EXPECT_EQ(HdsGetStats().buffers, buffers);
  HdsInject(HDS_OP_CREATE_BUFFER, HDS_ERR_OUTOFMEMORY);
  EXPECT_EQ(Make(0, std::vector<int16_t>(64, 1)), nullptr);
  EXPECT_TRUE(Logged("DsDevice::CreateSound() failed 0x8007000e"));
  // Refused locks and lack of memory cost a single sound. They do not mark the device as failed,
  // as a missing driver does.
  EXPECT_FALSE(d->HasFailed());
}

TEST_F(DsDev, PanVolumeAndLooping) {
  ASSERT_TRUE(Start());
  // 2205 frames are 50 ms, half a quantum, so a sound played once ends within a single mix.
  const std::vector<int16_t> pcm = ConstantPcm(2205, 1, 10000);
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t mb;
    float pan;
    bool left, right;
  };
  const Case cases[] = {
      {"centre", SND_PLAY_PAN, 0, 0.0f, true, true},
      {"full left", SND_PLAY_PAN, 0, -1.0f, true, false},
      {"full right", SND_PLAY_PAN, 0, 1.0f, false, true},
      {"below the floor is silent", 0, -20000, 0.0f, false, false},
  };
  for (const Case& c : cases) {
    SndVoice* v = Make(c.flags, pcm);
    ASSERT_NE(v, nullptr) << c.name;
    PlayIt(v, c.flags, c.mb, c.pan);
    std::vector<int16_t> out = Mix(1);
    // The first 2000 frames lie within the 2205 of the sound. The threshold of 1000 is well under
    // the sample value of 10000, which leaves room for pan and mixing gain.
    EXPECT_EQ(PeakAbs(out, 0, 0, 2000) > 1000, c.left) << c.name;
    EXPECT_EQ(PeakAbs(out, 1, 0, 2000) > 1000, c.right) << c.name;
    d->Release(v);
  }
  // Looping plays on past the end; StopLooping lets it finish its pass.
  SndVoice* v = Make(0, pcm);
  PlayIt(v, SND_PLAY_LOOP);
  // Three quanta are 13230 frames, exactly six passes. After StopLooping one more pass of 2205
  // frames fits into the next quantum of 4410, so the voice has stopped by then.
  Mix(3);
  EXPECT_EQ(d->IsPlaying(v), 1);
  d->StopLooping(v);
  Mix(1);
  EXPECT_EQ(d->IsPlaying(v), 0);
  // Levels are attenuations in hundredths of a decibel with 0 as full volume, so a positive one is
  // a caller's error.
  EXPECT_XQ_ASSERT(d->SetVolume(v, 1), "above 0");
  d->Release(v);
}

TEST_F(DsDev, ListenerReverbAtLevelsTwoAndThree) {
  SndReverbPreset preset{};
  preset.roomEffect = -1000;
  preset.roomEffectHF = -200;
  preset.roomEffectLF = -30;
  preset.decayTime = 1.5f;
  preset.reflections = -400;
  preset.reverbPan = {0.25f, 0, 0};
  preset.airAbsorptionHF = -5;
  preset.environmentDiffusion = 0.75f;
  for (uint32_t support : {2u, 3u}) {
    // The previous round ended with reverb switched off by a refused set, so the device needs a
    // fresh start to detect it again.
    SndDsTestReset();
    HdsConfig config;
    config.hardwareVoices = 4;
    config.reverbVersion = support;
    ASSERT_TRUE(Start(config));
    // Discards what was set while opening the device, so the next records come from the listener
    // call alone.
    HdsTakePropertyRecords();
    d->SetListenerReverb(&preset);
    std::vector<HdsPropertyRecord> records = HdsTakePropertyRecords();
    ASSERT_EQ(records.size(), 1u) << support;
    EXPECT_EQ(records[0].setId, HdsPropertySetId(support, HDS_PROPSET_LISTENER));
    EXPECT_EQ(records[0].property, HDS_PROPERTY_ALLPARAMETERS);
    if (support == 2) {
      auto l = Record<HdsEax2Listener>(records[0]);
      EXPECT_EQ(l.room, -1000);
      EXPECT_EQ(l.roomHF, -200);
      EXPECT_EQ(l.reflections, -400);
      EXPECT_FLOAT_EQ(l.decayTime, 1.5f);
      // The preset does not hold this value, the environment number or the flags. The device
      // supplies them itself, the same size at both levels.
      EXPECT_FLOAT_EQ(l.environmentSize, 7.5f);
      EXPECT_FLOAT_EQ(l.environmentDiffusion, 0.75f);
      EXPECT_FLOAT_EQ(l.airAbsorptionHF, -5.0f);
      EXPECT_EQ(l.environment, 0u);
      EXPECT_EQ(l.flags, 0x20u);
    } else {
      // The larger structure also carries the low-frequency room level and the pan vector, which
      // the level 2 checks leave out.
      auto l = Record<HdsEax3Listener>(records[0]);
      EXPECT_EQ(l.roomLF, -30);
      EXPECT_FLOAT_EQ(l.reverbPan.x, 0.25f);
      EXPECT_FLOAT_EQ(l.environmentSize, 7.5f);
      EXPECT_FLOAT_EQ(l.lfReference, 250.0f);
      EXPECT_EQ(l.flags, 0x20u);
    }
    // A refused set ends reverb: the property set and its voice go.
    const uint32_t inUse = HdsGetStats().hardwareInUse;
    HdsInject(HDS_OP_PROPERTY_SET, HDS_ERR_GENERIC);
    d->SetListenerReverb(&preset);
    EXPECT_EQ(SndDsTestReverbInForce(), 0u);
    EXPECT_EQ(HdsGetStats().hardwareInUse, inUse - 1);
    // With reverb ended, a further call must be harmless and send nothing to the layer.
    d->SetListenerReverb(&preset);
    EXPECT_TRUE(HdsTakePropertyRecords().empty());
    SndShutdown();
  }
}

TEST_F(DsDev, VoiceReverbOnlyForHardware3dBuffers) {
  SndSourceReverbProps props{};
  props.direct = -100;
  props.room = -200;
  props.obstruction = -300;
  props.occlusion = -400;
  props.exclusion = -500;
  props.occlusionRoomRatio = 0.5f;
  for (uint32_t support : {2u, 3u}) {
    SndDsTestReset();
    HdsConfig config;
    config.hardwareVoices = 64;
    config.reverbVersion = support;
    ASSERT_TRUE(Start(config, 1));  // mode 0: streams in hardware
    // One voice meets both conditions and the other two miss one each: the second is in hardware
    // but flat, the third is 3D but in software.
    SndVoice* hardware3d = Make(SND_PLAY_STREAM | SND_PLAY_3D, std::vector<int16_t>(64, 0));
    SndVoice* hardware2d = Make(SND_PLAY_STREAM, std::vector<int16_t>(64, 0));
    SndVoice* software3d = Make(SND_PLAY_3D, std::vector<int16_t>(64, 0));
    HdsTakePropertyRecords();
    // Three calls must leave one record. The other two voices are passed over without an assert,
    // so callers need not check where a voice lives.
    for (SndVoice* v : {hardware3d, hardware2d, software3d}) d->SetVoiceReverb(v, &props);
    std::vector<HdsPropertyRecord> records = HdsTakePropertyRecords();
    ASSERT_EQ(records.size(), 1u) << support;
    EXPECT_EQ(records[0].setId, HdsPropertySetId(support, HDS_PROPSET_BUFFER));
    if (support == 2) {
      auto b = Record<HdsEax2Buffer>(records[0]);
      EXPECT_EQ(b.direct, -100);
      EXPECT_EQ(b.occlusion, -400);
      EXPECT_FLOAT_EQ(b.occlusionRoomRatio, 0.5f);
      EXPECT_EQ(b.flags, 7u);
    } else {
      auto b = Record<HdsEax3Buffer>(records[0]);
      EXPECT_EQ(b.room, -200);
      EXPECT_EQ(b.obstruction, -300);
      EXPECT_EQ(b.exclusion, -500);
      EXPECT_EQ(b.flags, 7u);
    }
    for (SndVoice* v : {hardware3d, hardware2d, software3d}) d->Release(v);
    EXPECT_EQ(d->GetHardwareBufferCount(), 0u);
    SndShutdown();
  }
}

TEST_F(DsDev, NoDriverTurnsSoundOffAtTheNextUpdate) {
  struct Case {
    const char* name;
    // The layer operation that will report the missing driver, matched to the device call that
    // reaches it.
    HdsOp op;
    std::function<void(SndDevice*, SndVoice*)> call;
  };
  const Case cases[] = {
      {"IsPlaying", HDS_OP_STATUS,
       [](SndDevice* d, SndVoice* v) { EXPECT_EQ(d->IsPlaying(v), 0); }},
      {"Play", HDS_OP_PLAY,
       [](SndDevice* d, SndVoice* v) {
         SndVoiceDesc desc{};
         SndWaveFormat f = Format(1, 44100);
         d->Play(&desc, &f, v);
       }},
      {"CreateSound", HDS_OP_CREATE_BUFFER,
       [](SndDevice* d, SndVoice*) {
         SndWaveFormat f = Format(1, 44100);
         EXPECT_EQ(d->CreateSound(0, &f, 64, nullptr), nullptr);
       }},
  };
  for (const Case& c : cases) {
    SndDsTestReset();
    ASSERT_TRUE(Start()) << c.name;
    SndVoice* v = Make(0, std::vector<int16_t>(64, 0));
    // Injected after the voice exists. Earlier, the CreateSound case would lose its failure to the
    // creation of this voice.
    HdsInject(c.op, HDS_ERR_NODRIVER);
    c.call(d, v);
    // The failing call just sets the flag. Sound is turned off later, in the update, so the device
    // is still current here and the voice can be released normally.
    EXPECT_TRUE(d->HasFailed()) << c.name;
    d->Release(v);
    LogLines();
    // Empties the recorded calls, so the decode stop found below must come from this one update.
    RecordingSndReset();
    Step(20);
    EXPECT_TRUE(Logged("A serious sound error occurred, turning off sound.")) << c.name;
    EXPECT_EQ(SndGetDevice(), SndNullDevice()) << c.name;
    const std::vector<std::string>& log = RecordingSndLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "hook.decodeStop"), log.end()) << c.name;
    // Turning sound off also clears the flag, which lets the same device object be started again
    // in the next round.
    EXPECT_FALSE(d->HasFailed()) << c.name;
  }
}

TEST_F(DsDev, TheHardwareOptionChoosesTheDevice) {
  SndSetDeviceType(SND_DEVICE_AUTO);
  ASSERT_TRUE(Start(HdsConfig{}, 1));
  EXPECT_EQ(SndGetDeviceMode(), 1u);
  EXPECT_NE(HdsTestSystem(), nullptr);
  // Changing the option while sound runs swaps the device at once, with no further SndInit. The
  // old device's mixer must be gone and the new one's running.
  SndSetUseHardware(0);
  EXPECT_EQ(SndGetDevice(), SndFModDevice());
  EXPECT_EQ(HdsTestSystem(), nullptr);
  EXPECT_NE(SndFModTestSystem(), nullptr);
}

}  // namespace
