// The mixer device through the sound system, on the memory output without
// real time: every device update mixes 100 ms.
#include "Engine/Sound/SndTestSupport.h"
#include "Main/EdApi.h"
#include "support/TestAssert.h"
#include "support/sound/AudioCapture.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace sndtest;

namespace {

// One device update mixes this many frames. At 44100 Hz, 4410 frames last 100 ms, so Mix and the
// frame counts in the tests below all depend on this value.
constexpr uint32_t kQuantum = 4410;
// Only the address matters: it stands in as a window handle that is not null, and nothing reads
// the int.
int s_windowToken;

SndWaveFormat Format(uint16_t channels, uint32_t rate) { return PcmFormat(channels, rate); }

// Runs the mixer device behind the real sound system and reads back what it mixed. A test calls
// Start, makes and plays voices, then calls Mix and measures the returned samples. The device
// hook, window and device type are set before Start, because SndInit picks its device from them.
class FModDev : public SndTest {
 protected:
  void SetUp() override {
    SndTest::SetUp();
    SndGetHooks()->fmodDevice = SndFModDevice;
    SndFModTestReset();
    SndSetWindow(&s_windowToken);
    SndSetDeviceType(SND_DEVICE_FMOD);
  }
  // Undoes SetUp in reverse. The sound system is reset while the window and output still exist,
  // and the capture member goes last, since members are destroyed after TearDown has run.
  void TearDown() override {
    SndTestReset();
    SndFModTestReset();
    SndSetWindow(nullptr);
    SndTest::TearDown();
  }
  // Starts sound; true when the mixer device became current.
  bool Start() {
    // A failed start leaves the null device current instead of returning an error, so comparing
    // the current device with d is what detects failure.
    SndInit(1);
    return SndGetDevice() == d;
  }
  // The size passed on is in bytes, two per sample over all channels. Some callers pass a
  // temporary vector, so the samples must not be needed through this pointer once CreateSound has
  // returned.
  SndVoice* Make(uint32_t flags, const SndWaveFormat& f, const std::vector<int16_t>& pcm) {
    return d->CreateSound(flags, &f, uint32_t(pcm.size() * 2), pcm.data());
  }
  // Mixes `ms` milliseconds (a multiple of 100) and returns them.
  std::vector<int16_t> Mix(uint32_t ms) {
    // Integer division drops any remainder: 250 would run two updates and return only 200 ms. The
    // result is interleaved stereo, so frame n starts at index 2 * n.
    for (uint32_t i = 0; i < ms / 100; ++i) d->Update();
    return HaTakeMemoryOutput();
  }

  // Being a member, it is constructed before SetUp runs, so the memory output is already in force
  // when a test starts sound. Tests that need other drivers or outputs nest a second scope inside
  // their own body.
  AudioCaptureScope capture{kQuantum};
  SndDevice* d = SndFModDevice();
};

// One row of the mixing table: how the voice is played, which way the listener at the origin
// faces, and what must then be measured in the mix.
struct MixCase {
  const char* name;
  SndVoiceDesc desc;
  SndVec3 listenerForward;
  int left, right;    // peak amplitudes in the second 100 ms (a 16000 sine at full gain)
  size_t cycles;  // rising crossings in a second, on the louder side
};

// The pitch has to be set by hand, because value initialization would leave it at 0 instead of
// normal speed.
SndVoiceDesc Desc(uint32_t flags, int32_t mb = 0) {
  SndVoiceDesc d{};
  d.flags = flags;
  d.finalMb = mb;
  d.pitch = 1.0f;
  return d;
}

// Builds a voice at a point relative to the listener, who stays at the origin in the mixing test,
// so the coordinates give distance and direction directly.
SndVoiceDesc At(float x, float y, float z, uint32_t extra = 0) {
  SndVoiceDesc d = Desc(SND_PLAY_3D | SND_PLAY_OWN_SCALE | extra);
  d.distanceScale = 10.0f;  // with the start's factors 0.3 and 100: 3 to 1000 units
  d.position = {x, y, z};
  return d;
}

TEST_F(FModDev, MixesKnownSignalsAsDescribed) {
  SndVoiceDesc pan = Desc(SND_PLAY_PAN);
  pan.pan = -1.0f;
  SndVoiceDesc pitch = Desc(SND_PLAY_PITCH);
  pitch.pitch = 0.5f;
  const SndVec3 north = {0, 1, 0};
  const MixCase cases[] = {
      {"full", Desc(0), north, 16000, 16000, 1000},
      {"-602 mB halves", Desc(0, -602), north, 8001, 8001, 1000},
      {"above 0 mB counts as 0", Desc(0, 300), north, 16000, 16000, 1000},
      {"pan -1", pan, north, 16000, 0, 1000},
      {"pitch 0.5", pitch, north, 16000, 16000, 500},
      {"3D at the minimum distance", At(0, 3, 0), north, 16000, 16000, 1000},
      {"3D at twice the minimum", At(0, 6, 0), north, 8000, 8000, 1000},
      {"3D at the maximum", At(0, 1000, 0), north, 48, 48, 1000},
      {"3D beyond the maximum", At(0, 5000, 0), north, 48, 48, 1000},
      {"3D to the right", At(3, 0, 0), north, 0, 16000, 1000},
      {"3D to the right, facing south", At(3, 0, 0), {0, -1, 0}, 16000, 0, 1000},
      {"3D ignores the pan", At(0, 3, 0, SND_PLAY_PAN), north, 16000, 16000, 1000},
  };
  ASSERT_TRUE(Start());
  SndWaveFormat f = Format(1, 44100);
  // Two seconds of sound outlast the single second mixed per case, so the voice cannot run out
  // while its crossings are being counted.
  std::vector<int16_t> sine = SinePcm(44100 * 2, 1, 1000, 44100, 16000);
  for (const MixCase& c : cases) {
    const SndVec3 origin = {0, 0, 0};
    // The listener is set before Play so that the first mixed block already uses this case's
    // direction.
    d->SetListener(&origin, &c.listenerForward);
    SndVoice* v = Make(c.desc.flags, f, sine);
    ASSERT_NE(v, nullptr);
    d->Play(&c.desc, &f, v);
    std::vector<int16_t> out = Mix(1000);
    // The tolerance is 2 plus half a percent: 82 around 16000, but only 2 around 48 or 0, so the
    // quiet cases are held just as strictly. Measuring frames 4410 to 8820 skips the block in
    // which the voice starts.
    EXPECT_NEAR(PeakAbs(out, 0, 4410, 8820), c.left, 2 + c.left / 200) << c.name;
    EXPECT_NEAR(PeakAbs(out, 1, 4410, 8820), c.right, 2 + c.right / 200) << c.name;
    // A hard pan or a voice straight to one side leaves the other side silent, so the larger count
    // of the two sides is the one to compare.
    EXPECT_NEAR(double(std::max(RisingCrossings(out, 0, 0, 44100),
                                RisingCrossings(out, 1, 0, 44100))),
                double(c.cycles), 2.0)
        << c.name;
    // Without the release, this voice would still sound in the next case's mix and raise its
    // peaks.
    d->Release(v);
  }
}

// All three flags must make a voice repeat. One second holds six full passes of 6615 frames, 39690
// in all, plus 4410 frames of the seventh, which puts the cursor at byte 8820.
TEST_F(FModDev, LoopsPlayOnUntilToldToFinishTheirPass) {
  ASSERT_TRUE(Start());
  SndWaveFormat f = Format(1, 44100);
  std::vector<int16_t> tone = ConstantPcm(6615, 1, 1000);  // 150 ms
  for (uint32_t flags : {SND_PLAY_LOOP, SND_PLAY_STREAM, SND_PLAY_TIMED}) {
    SndVoice* v = Make(flags, f, tone);
    SndVoiceDesc desc = Desc(flags);
    d->Play(&desc, &f, v);
    EXPECT_EQ(NonZeroFrames(Mix(1000)), 44100u) << flags;
    ASSERT_TRUE(d->IsPlaying(v));
    uint32_t pos = 0;
    ASSERT_TRUE(d->GetPosition(v, &pos));
    EXPECT_EQ(pos, (44100u - 6u * 6615u) * 2u);  // 100 ms into the seventh pass
    d->StopLooping(v);
    // Stopping the loop does not cut the sound: the 2205 frames left in the seventh pass are still
    // heard, and the rest of the 200 ms is silence.
    EXPECT_EQ(NonZeroFrames(Mix(200)), 6615u - 4410u) << flags;
    EXPECT_FALSE(d->IsPlaying(v));
    d->Release(v);
  }
}

// A replayed voice starts afresh on one channel: none is left looping
// where no voice can reach it.
TEST_F(FModDev, ReplayLeavesNoOrphanChannel) {
  ASSERT_TRUE(Start());
  SndWaveFormat f = Format(1, 44100);
  SndVoice* v = Make(SND_PLAY_LOOP, f, ConstantPcm(4410, 1, 1000));
  SndVoiceDesc desc = Desc(SND_PLAY_LOOP);
  d->Play(&desc, &f, v);
  Mix(100);
  d->Play(&desc, &f, v);
  // If the first channel were still running, both constant signals would add up to a peak of 2000.
  EXPECT_EQ(PeakAbs(Mix(100), 0, 0, 4410), 1000);
  d->Release(v);
  // Silence after the release shows that the voice's one channel was the last thing playing.
  EXPECT_EQ(NonZeroFrames(Mix(100)), 0u);
}

// The cursor counts bytes at the sound's own rate, while the heard length is counted in output
// frames. For the 22050 Hz stereo case, 200 ms is 4410 source frames of 4 bytes, or 17640; its
// 11025 frames come out as 22050. The mono 11025 Hz case turns 5000 frames into 20000.
TEST_F(FModDev, OneShotsEndAndCursorsCountBytes) {
  ASSERT_TRUE(Start());
  struct Case {
    uint16_t channels;
    uint32_t rate;
    uint32_t frames;
  };
  // The first keeps its length when resampled from 22.05 kHz.
  for (Case c : {Case{2, 22050, 11025}, Case{1, 44100, 22050}, Case{1, 11025, 5000}}) {
    SndWaveFormat f = Format(c.channels, c.rate);
    SndVoice* v = Make(0, f, ConstantPcm(c.frames, c.channels, 2000));
    SndVoiceDesc desc = Desc(0);
    d->Play(&desc, &f, v);
    size_t heard = NonZeroFrames(Mix(200));
    uint32_t pos = 0;
    ASSERT_TRUE(d->GetPosition(v, &pos));
    EXPECT_EQ(pos, c.rate / 5 * f.blockAlign) << c.rate;  // 200 ms of the sound's rate
    EXPECT_TRUE(d->IsPlaying(v));
    // The longest case lasts 500 ms, so this second mix runs well past the end and also catches a
    // voice that would play on.
    heard += NonZeroFrames(Mix(1000));
    EXPECT_EQ(heard, size_t{c.frames} * 44100 / c.rate) << c.rate;
    EXPECT_FALSE(d->IsPlaying(v)) << c.rate;
    d->Release(v);
  }
}


constexpr HaDriverCaps kPlain = {0, 8000, 48000, HA_SPEAKER_STEREO};
HaDriverCaps Caps(uint32_t flags, int32_t mode = HA_SPEAKER_STEREO) {
  return {flags, 8000, 48000, mode};
}
// The start compares the drivers with the primary one, so giving both the same caps makes "Card"
// the match, and different caps make none.
std::vector<HaDriver> Pair(HaDriverCaps primary, HaDriverCaps card) {
  return {{"Primary Sound Driver", primary}, {"Card", card}};
}

// One start: the drivers, option, quality and variables going in, and the name, levels and mixer
// settings expected out.
struct InitCase {
  const char* name;
  std::vector<HaDriver> drivers;  // empty: the output's own list
  uint32_t option;
  int quality;
  std::vector<uint32_t> vars;  // set to 1
  const char* device;
  uint32_t reverb, layout;
  int32_t speakerMode;
  int buffers;
  int32_t outputType;
};

// At quality 2 there are 6 buffers, at 0 and 1 there are 8, at 3 and 4 there are 4. Some rows
// override that: an emulated driver gets 10 even at quality 4, and the fast-buffer variable gives
// 4 at quality 0. With both output variables set, the multimedia one wins. Forced stereo changes
// the mixer's mode to 2 but leaves the reported layout at 4.
TEST_F(FModDev, InitReadsDriversAndChoosesTheMixerSettings) {
  const HaDriverCaps eax4 = Caps(0x700);
  const InitCase cases[] = {
      {"own list", {}, 0, 2, {}, "Memory Output", 0, 0, HA_SPEAKER_STEREO, 6, 0},
      {"no match", Pair(kPlain, eax4), 0, 2, {}, "Unknown Device", 0, 0, 2, 6, 0},
      {"match, capped", Pair(eax4, eax4), 0, 2, {}, "Card", 3, 0, 2, 6, 0},
      {"EAX 2", Pair(Caps(0x100), Caps(0x100)), 0, 2, {}, "Card", 2, 0, 2, 6, 0},
      {"before the primary",
       {{"Early", {0, 0, 0, HA_SPEAKER_STEREO}}, {"Primary Sound Driver", eax4}, {"Card", eax4}},
       0, 2, {}, "Early", 0, 0, 2, 6, 0},
      {"emulated", Pair(Caps(0x2), Caps(0x2)), 0, 4, {}, "Card", 0, 0, 2, 10, 0},
      {"fast buffers", {}, 0, 0, {SND_VAR_FASTBUF}, "Memory Output", 0, 0, 2, 4, 0},
      {"quality 0", {}, 0, 0, {}, "Memory Output", 0, 0, 2, 8, 0},
      {"quality 1", {}, 0, 1, {}, "Memory Output", 0, 0, 2, 8, 0},
      {"quality 3", {}, 0, 3, {}, "Memory Output", 0, 0, 2, 4, 0},
      {"quality 4", {}, 0, 4, {}, "Memory Output", 0, 0, 2, 4, 0},
      {"multimedia output", {}, 0, 2, {SND_VAR_WINMM, SND_VAR_ASIO}, "Memory Output", 0, 0, 2,
       10, 7},
      {"ASIO output", {}, 0, 2, {SND_VAR_ASIO}, "Memory Output", 0, 0, 2, 6, 10},
      {"quad", Pair(Caps(0, 3), Caps(0, 3)), 0, 2, {}, "Card", 0, 0, 3, 6, 0},
      {"surround", Pair(Caps(0, 4), Caps(0, 4)), 0, 2, {}, "Card", 0, 2, 4, 6, 0},
      {"5.1", Pair(Caps(0, 5), Caps(0, 5)), 0, 2, {}, "Card", 0, 3, 5, 6, 0},
      {"7.1", Pair(Caps(0, 6), Caps(0, 6)), 0, 2, {}, "Card", 0, 4, 6, 6, 0},
      {"7.1, forced stereo", Pair(Caps(0, 6), Caps(0, 6)), 1, 2, {}, "Card", 0, 4, 2, 6, 0},
  };
  for (const InitCase& c : cases) {
    HaOutputConfig config = AudioCaptureScope::MemoryConfig();
    config.drivers = c.drivers;
    // The scope must exist before Start, which reads the driver list, and it lasts until the end
    // of this pass, after the shutdown below.
    AudioCaptureScope scope(kQuantum, config);
    SndFModTestReset();
    SndSetQuality(c.quality);
    SndSetDeviceOption(c.option);
    for (uint32_t id : c.vars) SndSetVar(id, 1);
    ASSERT_TRUE(Start()) << c.name;
    EXPECT_STREQ(d->GetName(), c.device) << c.name;
    EXPECT_STREQ(d->GetVendor(), "Unknown Vendor") << c.name;
    EXPECT_EQ(d->GetReverbLevel(), c.reverb) << c.name;
    EXPECT_EQ(d->GetSpeakerLayout(), c.layout) << c.name;
    EXPECT_EQ(d->Get2dHardwareVoices() + d->Get3dHardwareVoices(), 0u) << c.name;
    HaSystem* sys = SndFModTestSystem();
    // The starting values match no expected result, so a query that writes nothing fails the
    // comparison.
    int32_t mode = -1, type = -1;
    uint32_t frames = 0;
    int buffers = 0, channels = 0;
    HaSystemGetSpeakerMode(sys, &mode);
    HaSystemGetBuffers(sys, &frames, &buffers);
    HaSystemGetOutputType(sys, &type);
    HaSystemGetSoftwareChannels(sys, &channels);
    EXPECT_EQ(mode, c.speakerMode) << c.name;
    EXPECT_EQ(frames, 1024u) << c.name;
    EXPECT_EQ(buffers, c.buffers) << c.name;
    EXPECT_EQ(type, c.outputType) << c.name;
    EXPECT_EQ(channels, 128) << c.name;
    // Sound is stopped while this row's output scope is still alive. The device type is then
    // chosen again after the reset, so the next row does not depend on what the reset leaves.
    SndShutdown();
    SndTestReset();
    SndSetDeviceType(SND_DEVICE_FMOD);
  }
}

// Whatever stops the start, the null device must end up current and no mixer system may be left
// behind. Exactly one of the two log lines is expected, depending on whether an audio device was
// missing.
TEST_F(FModDev, AFailedStartLogsAndTurnsSoundOff) {
  // Without a device the host's own line says the game goes on silent, and
  // the sound system adds none of its own.
  struct Case {
    const char* name;
    std::function<void(HaOutputConfig&)> arrange;
    bool noDevice;
  };
  const Case cases[] = {
      {"no window", [](HaOutputConfig&) { SndSetWindow(nullptr); }, false},
      {"a WAV file that cannot be made",
       [](HaOutputConfig& c) {
         c.kind = HA_OUTPUT_WAV;
         c.wavPath = "/nonexistent-folder-of-xq/out.wav";
       },
       false},
      {"no audio driver", [](HaOutputConfig& c) { c = HaOutputConfig{}; }, true},
  };
  // Affects only the last row, whose default config goes to SDL; the first two rows keep the
  // memory or WAV output.
  SdlAudioDriverScope missing("no-such-driver");
  for (const Case& c : cases) {
    HaOutputConfig config = AudioCaptureScope::MemoryConfig();
    c.arrange(config);
    AudioCaptureScope scope(kQuantum, config);
    EXPECT_FALSE(Start()) << c.name;
    EXPECT_EQ(SndGetDevice(), SndNullDevice()) << c.name;
    std::vector<std::string> lines = LogLines();
    const bool fmodLine = std::find(lines.begin(), lines.end(), "Unable to initialize FMod.") != lines.end();
    const bool silentLine = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("the game goes on silent") != std::string::npos;
    });
    EXPECT_EQ(fmodLine, !c.noDevice) << c.name;
    EXPECT_EQ(silentLine, c.noDevice) << c.name;
    EXPECT_EQ(SndFModTestSystem(), nullptr) << c.name;
    // The first row clears the window, which would make the later rows fail for the wrong reason.
    SndSetWindow(&s_windowToken);
  }
}

// Two full starts must leave a single section. If each start appended its text, the exact
// comparison would see it twice. The device count of 2 is the length of the driver list, primary
// included.
TEST_F(FModDev, CrashSectionIsAddedOnceWithItsExactText) {
  HaOutputConfig config = AudioCaptureScope::MemoryConfig();
  config.drivers = Pair(Caps(0x700), Caps(0x700));
  AudioCaptureScope scope(kQuantum, config);
  EdTestReset();
  ASSERT_TRUE(Start());
  SndShutdown();
  ASSERT_TRUE(Start());
  EXPECT_STREQ(EdTestExtraText(),
               "*--> DirectSound Device Info <--*\r\n"
               "3D channels  = 0\r\n2D channels  = 0\r\nEAX support  = EAX 4\r\n"
               "Device count = 2\r\n\r\n");
  EdTestReset();
}

// A sound made without data plays silence from a zero buffer of limited size. The limit is 1411200
// bytes, eight seconds of 44100 Hz stereo at 4 bytes a frame: that size is accepted, and one byte
// more asserts.
TEST_F(FModDev, EmptySoundsUseTheZeroBufferAndNullVoicesAreFatal) {
  ASSERT_TRUE(Start());
  SndWaveFormat f = Format(2, 44100);
  SndVoice* v = d->CreateSound(SND_PLAY_STREAM, &f, 1411200, nullptr);
  ASSERT_NE(v, nullptr);
  SndVoiceDesc desc = Desc(SND_PLAY_STREAM);
  d->Play(&desc, &f, v);
  EXPECT_EQ(NonZeroFrames(Mix(500)), 0u);
  EXPECT_TRUE(d->IsPlaying(v));
  EXPECT_XQ_ASSERT(d->CreateSound(0, &f, 1411201, nullptr), "larger");

  SndVec3 p = {0, 0, 0};
  void* ptr = nullptr;
  uint32_t size = 0;
  // Each voice operation must reject null with an assertion naming "v". The output variables are
  // shared, since no call is expected to get far enough to fill them.
  const std::function<void()> ops[] = {
      [&] { d->AddRef(nullptr); },
      [&] { d->Duplicate(nullptr); },
      [&] { d->GetPosition(nullptr, &size); },
      [&] { d->Lock(nullptr, 0, 4, &ptr, &size, &ptr, &size); },
      [&] { d->Play(&desc, &f, nullptr); },
      [&] { d->IsPlaying(nullptr); },
      [&] { d->Release(nullptr); },
      [&] { d->StopLooping(nullptr); },
      [&] { d->SetFrequency(nullptr, 22050); },
      [&] { d->SetPan(nullptr, 0); },
      [&] { d->SetPosition(nullptr, &p); },
      [&] { d->SetVolume(nullptr, 0); },
      [&] { d->Unlock(nullptr, nullptr, 0, nullptr, 0); },
  };
  for (const auto& op : ops) EXPECT_XQ_ASSERT(op(), "v");
  d->Release(v);
}

// The ring has 8820 bytes, so a lock of 1640 from byte 8000 splits into 820 up to the end and 820
// from the start. In samples that is 4000 to 4409 and 0 to 409, which is why frames 0 and 4000 are
// checked below.
TEST_F(FModDev, VoicesShareTheirSoundAndLockItsRing) {
  ASSERT_TRUE(Start());
  SndWaveFormat f = Format(1, 44100);
  SndVoice* a = d->CreateSound(SND_PLAY_STREAM, &f, 8820, nullptr);
  void *p1, *p2;
  uint32_t s1, s2;
  ASSERT_TRUE(d->Lock(a, 8000, 1640, &p1, &s1, &p2, &s2));
  EXPECT_EQ(s1, 820u);
  EXPECT_EQ(s2, 820u);
  std::vector<int16_t> tone = ConstantPcm(820, 1, 700);
  std::memcpy(p1, tone.data(), s1);
  std::memcpy(p2, tone.data(), s2);
  d->Unlock(a, p1, s1, p2, s2);
  // A duplicate plays the same sound and outlives the original.
  SndVoice* b = d->Duplicate(a);
  d->Release(a);
  SndVoiceDesc desc = Desc(0);
  d->Play(&desc, &f, b);
  std::vector<int16_t> out = Mix(100);
  // The 100 ms mixed is exactly one pass of the ring. Only the two locked parts of 410 frames were
  // written, and the remainder is still silent from its creation without data.
  EXPECT_EQ(NonZeroFrames(out), 410u + 410u);
  EXPECT_EQ(out[0], 700);
  EXPECT_EQ(out[2 * 4000], 700);
  d->Release(b);
}

// Voices made before a restart or a stop go quiet instead of reaching a
// system that is gone.
TEST_F(FModDev, VoicesOfAnEarlierStartGoQuiet) {
  ASSERT_TRUE(Start());
  SndWaveFormat f = Format(1, 44100);
  SndVoice* v = Make(SND_PLAY_LOOP, f, ConstantPcm(4410, 1, 500));
  SndVoiceDesc desc = Desc(SND_PLAY_LOOP);
  d->Play(&desc, &f, v);
  ASSERT_TRUE(d->IsPlaying(v));
  // A second Init with no shutdown before it replaces the system under a voice that is still
  // looping.
  ASSERT_EQ(d->Init(), 1);
  EXPECT_FALSE(d->IsPlaying(v));
  d->Play(&desc, &f, v);
  EXPECT_EQ(NonZeroFrames(Mix(100)), 0u);
  void *p1, *p2;
  uint32_t s1, s2;
  EXPECT_FALSE(d->Lock(v, 0, 16, &p1, &s1, &p2, &s2));
  SndVoice* copy = d->Duplicate(v);
  // Both voices are released only after the shutdown, so releasing must also work when no system
  // is left. The copy was made from a voice that was already stale.
  d->Shutdown();
  d->Release(v);
  d->Release(copy);
}

// The sound system plays through the mixer device on SDL2 (its dummy driver
// where there is no sound card).
TEST_F(FModDev, PlaysOnSdl) {
  // Declared outside the inner block so that the driver choice outlasts the output scope that uses
  // it.
  SdlAudioDriverScope dummy("dummy");
  {
    AudioCaptureScope scope(kQuantum, HaOutputConfig{});
    ASSERT_TRUE(Start());
    EXPECT_STRNE(d->GetName(), "Unknown Device");
    SndWaveFormat f = Format(2, 44100);
    SndVoice* v = Make(SND_PLAY_LOOP, f, SinePcm(44100, 2, 440, 44100, 8000));
    SndVoiceDesc desc = Desc(SND_PLAY_LOOP);
    d->Play(&desc, &f, v);
    uint32_t pos = 0;
    // SDL consumes sound in real time, so the loop really sleeps as well as stepping the test's
    // clock. It ends as soon as the cursor moves and gives up after about two seconds.
    for (int i = 0; i < 200 && pos == 0; ++i) {
      Step(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      d->GetPosition(v, &pos);
    }
    EXPECT_GT(pos, 0u);
    EXPECT_TRUE(d->IsPlaying(v));
    d->Release(v);
    SndShutdown();
  }
}

}  // namespace
