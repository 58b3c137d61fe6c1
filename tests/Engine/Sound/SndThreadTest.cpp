#include "SndDecodeTestSupport.h"
#include "support/TestAssert.h"

using namespace snddecode;

namespace {

class SndThread : public SndDecodeTest {
 protected:
  RecordingSndScript& Script() { return RecordingSndScriptOf(RecordingSndKind::First); }
  // Starts a stream task over `mp3` and takes its voice.
  SndVoice* StartStream(const Bytes& mp3, uint32_t flags, HDecodeTask* task) {
    *task = SndDecodeTaskCreate(nullptr, mp3.data(), uint32_t(mp3.size()), flags | SND_PLAY_STREAM,
                                nullptr);
    SndDecodeRunTasks();
    SndVoice* voice = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    EXPECT_EQ(SndDecodeTaskPoll(task, &voice, &bytes, &format), 1);
    EXPECT_EQ(bytes, kRing);
    EXPECT_EQ(format.channels, 1u);
    EXPECT_TRUE(*task);  // a stream with a voice keeps its handle
    return voice;
  }
  static constexpr uint32_t kFrame = 1152 * 2;  // mono 44.1 kHz
  static constexpr uint32_t kRing = kFrame * SND_STREAM_RING_FRAMES;
};

TEST_F(SndThread, StreamFillsItsRingAndRefillsBehindThePlayCursor) {
  const Bytes& mp3 = Mp3Fixture(1, 10.0);
  Bytes pcm = PcmOf(mp3);
  ASSERT_GT(pcm.size(), 2u * kRing + kFrame);
  HDecodeTask task = nullptr;
  SndVoice* voice = StartStream(mp3, 0, &task);
  ASSERT_TRUE(voice);
  EXPECT_EQ(RecordingSndLog()[0], "first.CreateSound(" + std::to_string(SND_PLAY_STREAM) + "," +
                                      std::to_string(kRing) + ")");
  EXPECT_EQ(RecordingSndLog()[1], "first.Lock(0," + std::to_string(kRing) + ")");
  const Bytes& ring = RecordingSndVoiceBytes(voice);
  EXPECT_TRUE(Bytes(ring.begin(), ring.end()) == Bytes(pcm.begin(), pcm.begin() + kRing));

  // The cursor: (where it is, the lock expected or none).
  struct Step {
    uint32_t cursor;
    uint32_t lockAt, lockBytes;  // lockBytes 0: nothing written
  } steps[] = {
      {0, 0, 0},                   // nothing free
      {kFrame + 32, 0, 0},         // no more than a frame and the gap
      {kFrame + 33, 0, kFrame},    // one whole frame, 33 bytes short of the cursor
      {10000, kFrame, 3 * kFrame}, // (10000 - 2304 - 32) rounded down to frames
      {kRing - 1, 4 * kFrame, 147 * kFrame},
      {5000, 151 * kFrame, 3 * kFrame},  // 2304 bytes to the ring's end, the rest from its start
  };
  uint32_t written = 0, writePos = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.cursor);
    RecordingSndLog().clear();
    Script().playPosition = s.cursor;
    EXPECT_EQ(SndDecodeRunTasks(), 166u);
    size_t locks = CountOps("Lock");
    if (!s.lockBytes) {
      EXPECT_EQ(locks, 0u);
      continue;
    }
    ASSERT_EQ(locks, 1u);
    EXPECT_EQ(RecordingSndLog()[1], "first.Lock(" + std::to_string(s.lockAt) + "," +
                                        std::to_string(s.lockBytes) + ")");
    EXPECT_EQ(s.lockAt, writePos);
    // The bytes written continue the PCM, around the ring.
    for (uint32_t i = 0; i < s.lockBytes; i += 997) {
      ASSERT_EQ(ring[(writePos + i) % kRing], pcm[kRing + written + i]) << i;
    }
    written += s.lockBytes;
    writePos = (writePos + s.lockBytes) % kRing;
    // Whole frames, and never closer than the gap to the cursor.
    EXPECT_EQ(s.lockBytes % kFrame, 0u);
    uint32_t left = (s.cursor + kRing - writePos) % kRing;
    EXPECT_GE(left, SND_STREAM_CURSOR_GAP);
  }
  EXPECT_GT(writePos, 0u);
  EXPECT_LT(writePos, 5000u);

  // A failed position query writes nothing and tries again later.
  RecordingSndLog().clear();
  Script().positionResult = 0;
  Script().playPosition = writePos + kRing / 2;
  EXPECT_EQ(SndDecodeRunTasks(), 166u);
  EXPECT_EQ(CountOps("Lock"), 0u);

  SndGetDevice()->Release(voice);
  HandleClose(task);
}

// A stream whose data ends: (flags, what follows the data in the ring).
TEST_F(SndThread, StreamEnd) {
  const Bytes& mp3 = Mp3Fixture(1, 0.5);
  Bytes pcm = PcmOf(mp3);
  ASSERT_LT(pcm.size(), kRing);
  for (uint32_t flags : {0u, uint32_t(SND_PLAY_LOOP)}) {
    SCOPED_TRACE(flags);
    RecordingSndReset();
    HDecodeTask task = nullptr;
    SndVoice* voice = StartStream(mp3, flags, &task);
    ASSERT_TRUE(voice);
    const Bytes& ring = RecordingSndVoiceBytes(voice);
    EXPECT_TRUE(Bytes(ring.begin(), ring.begin() + long(pcm.size())) == pcm);
    if (flags & SND_PLAY_LOOP) {
      // The decoder starts again: the data repeats right behind itself.
      EXPECT_TRUE(Bytes(ring.begin() + long(pcm.size()), ring.begin() + long(2 * pcm.size())) ==
                  pcm);
    } else {
      EXPECT_TRUE(std::all_of(ring.begin() + long(pcm.size()), ring.end(),
                              [](uint8_t b) { return b == 0; }));
    }
    // Play on around the ring: a one-shot writes silence up to the ring's end
    // and then stops its voice; a looping stream goes on.
    int stopsAt = -1;
    for (int i = 0; i < 12; ++i) {
      Script().playPosition = (Script().playPosition + kRing / 3) % kRing;
      if (SndDecodeRunTasks() == SND_DECODE_WAIT_INFINITE) {
        stopsAt = i;
        break;
      }
    }
    if (flags & SND_PLAY_LOOP) {
      EXPECT_EQ(stopsAt, -1);
      EXPECT_EQ(CountOps("StopLooping"), 0u);
    } else {
      EXPECT_GE(stopsAt, 0);
      EXPECT_EQ(CountOps("StopLooping"), 1u);
      EXPECT_EQ(SndDecodeTaskCount(true), 1u);
      EXPECT_TRUE(std::all_of(ring.begin() + long(pcm.size()), ring.end(),
                              [](uint8_t b) { return b == 0; }));
    }
    SndGetDevice()->Release(voice);
    HandleClose(task);
    SndDecodeTestReset();
  }
}

TEST_F(SndThread, StreamWhoseHandleIsClosedEnds) {
  HDecodeTask task = nullptr;
  SndVoice* voice = StartStream(Mp3Fixture(1, 0.5), SND_PLAY_LOOP, &task);
  SndGetDevice()->Release(voice);
  Script().playPosition = kRing / 2;
  EXPECT_EQ(SndDecodeRunTasks(), 166u);  // a looping stream refills on and on
  HandleClose(task);
  RecordingSndLog().clear();
  EXPECT_EQ(SndDecodeRunTasks(), SND_DECODE_WAIT_INFINITE);
  EXPECT_EQ(CountOps("Lock"), 0u);
  m_clock.Advance(SND_DECODE_REAP_MS);
  SndUpdate();
  EXPECT_EQ(SndDecodeTaskCount(true), 0u);
  EXPECT_EQ(CountOps("Release"), 1u);  // the task's voice went with it
}

// The music plug-in as a stream source: 22,050 Hz stereo, 1,000 bytes a fill.
TEST_F(SndThread, PluginStreamRingsFourSecondsAndFillsGapsWithSilence) {
  struct Restore {
    SndMusicPluginHooks saved = *SndGetMusicPluginHooks();
    ~Restore() { *SndGetMusicPluginHooks() = saved; }
  } restore;
  static std::vector<uint32_t> stopped;
  stopped.clear();
  SndMusicPluginHooks* p = SndGetMusicPluginHooks();
  p->getFormat = [](uint32_t stream, SndWaveFormat* f) {
    if (stream != 5) return 0;
    *f = {1, 2, 22050, 88200, 4, 16, 0};
    return 1;
  };
  p->read = [](uint32_t, void* buffer, uint32_t bytes) -> uint32_t {
    uint32_t give = bytes < 1000 ? bytes : 1000;
    std::memset(buffer, 0x11, give);
    return give;
  };
  p->stop = [](uint32_t stream) { stopped.push_back(stream); };

  constexpr uint32_t kPluginRing = 88200 * 4, kUnit = kPluginRing / 100;
  HDecodeTask task = SndPluginStreamCreate(5);
  HDecodeTask refused = SndPluginStreamCreate(6);
  SndDecodeRunTasks();
  SndVoice* voice = nullptr;
  uint32_t bytes = 0;
  SndWaveFormat format{};
  ASSERT_EQ(SndDecodeTaskPoll(&task, &voice, &bytes, &format), 1);
  ASSERT_TRUE(voice);
  EXPECT_EQ(bytes, kPluginRing);
  EXPECT_EQ(format.samplesPerSec, 22050u);
  const Bytes& ring = RecordingSndVoiceBytes(voice);
  EXPECT_EQ(std::count(ring.begin(), ring.end(), 0x11), 1000);
  EXPECT_EQ(ring[999], 0x11);
  EXPECT_EQ(ring[1000], 0);

  RecordingSndLog().clear();
  Script().playPosition = 10000;
  SndDecodeRunTasks();
  EXPECT_EQ(RecordingSndLog()[1], "first.Lock(0," + std::to_string((10000 - 32) / kUnit * kUnit) + ")");

  SndVoice* none = reinterpret_cast<SndVoice*>(1);
  EXPECT_EQ(SndDecodeTaskPoll(&refused, &none, &bytes, &format), 1);
  EXPECT_FALSE(none);
  EXPECT_FALSE(refused);

  SndGetDevice()->Release(voice);
  HandleClose(task);
  SndDecodeRunTasks();
  Reap();
  EXPECT_EQ(SndDecodeTaskCount(false) + SndDecodeTaskCount(true), 0u);
  std::sort(stopped.begin(), stopped.end());
  EXPECT_EQ(stopped, (std::vector<uint32_t>{5, 6}));  // destroying a task stops its stream
}

TEST_F(SndThread, StreamOverBadDataMakesNoVoice) {
  Bytes junk(5000, 0x55);
  HDecodeTask task = SndDecodeTaskCreate(nullptr, junk.data(), uint32_t(junk.size()),
                                         SND_PLAY_STREAM, nullptr);
  EXPECT_EQ(SndDecodeRunTasks(), SND_DECODE_WAIT_INFINITE);
  SndVoice* voice = reinterpret_cast<SndVoice*>(1);
  EXPECT_EQ(SndDecodeTaskPoll(&task, &voice, nullptr, nullptr), 1);
  EXPECT_FALSE(voice);
  EXPECT_FALSE(task);  // closed: nothing more will come
  EXPECT_EQ(CountOps("CreateSound"), 0u);
}

TEST_F(SndThread, FadeOutFollowsTheClockAndReleasesTheVoice) {
  SndVoice* voice = SndGetDevice()->CreateSound(0, nullptr, 4, nullptr);
  SndFadeOut(voice, 1000, -300);
  SndGetDevice()->Release(voice);  // the task keeps its own reference
  EXPECT_EQ(RecordingSndVoiceRefs(voice), 1);
  struct Tick {
    uint32_t ms;
    float gain;
  } ticks[] = {{0, 1.0f}, {250, 0.75f}, {250, 0.5f}, {400, 0.1f}, {99, 0.001f}, {1, 0.0f}};
  for (const Tick& t : ticks) {
    SCOPED_TRACE(t.ms);
    m_clock.Advance(t.ms);
    RecordingSndLog().clear();
    uint32_t wait = SndDecodeRunTasks();
    ASSERT_GE(RecordingSndLog().size(), 1u);
    EXPECT_EQ(RecordingSndLog()[0],
              "first.SetVolume(" + std::to_string(SndGainToMillibels(t.gain) - 300) + ")");
    if (t.gain > 0) {
      EXPECT_EQ(wait, 50u);
    } else {
      EXPECT_EQ(wait, SND_DECODE_WAIT_INFINITE);
      EXPECT_EQ(RecordingSndLog()[1], "first.Release()");  // the last reference
    }
  }
}

TEST_F(SndThread, FadeOfNoTimeSilencesAtOnce) {
  for (int32_t ms : {0, -5}) {
    SndVoice* voice = SndGetDevice()->CreateSound(0, nullptr, 4, nullptr);
    RecordingSndLog().clear();
    SndFadeOut(voice, ms, -200);
    SndGetDevice()->Release(voice);
    EXPECT_EQ(SndDecodeRunTasks(), SND_DECODE_WAIT_INFINITE);
    EXPECT_EQ(RecordingSndLog(), (std::vector<std::string>{"first.AddRef()", "first.Release()",
                                                           "first.SetVolume(-10200)",
                                                           "first.Release()"}));
  }
  EXPECT_XQ_ASSERT(SndFadeOut(nullptr, 100, 0), "voice");
}

TEST_F(SndThread, PollReportsEachStateOnce) {
  const Bytes& mp3 = Mp3Fixture(1, 0.2);
  HDecodeTask task = SndDecodeTaskCreate(nullptr, mp3.data(), uint32_t(mp3.size()), 0, nullptr);
  SndVoice* voice = nullptr;
  uint32_t bytes = 0;
  SndWaveFormat format{};
  EXPECT_EQ(SndDecodeTaskPoll(&task, &voice, &bytes, &format), 0);  // not run yet
  EXPECT_TRUE(task);
  RunTasks();
  EXPECT_EQ(SndDecodeTaskPoll(&task, &voice, &bytes, &format), 1);
  EXPECT_FALSE(task);  // a whole-file decode is over once polled
  ASSERT_TRUE(voice);
  EXPECT_EQ(bytes, PcmOf(mp3).size());
  EXPECT_EQ(format.samplesPerSec, 44100u);
  EXPECT_EQ(RecordingSndVoiceRefs(voice), 2);  // the task's and the caller's
  SndGetDevice()->Release(voice);

  // A task destroyed under its handle reports the end without a voice.
  task = SndDecodeTaskCreate(nullptr, mp3.data(), uint32_t(mp3.size()), 0, nullptr);
  SndDecodeTestReset();
  voice = reinterpret_cast<SndVoice*>(1);
  EXPECT_EQ(SndDecodeTaskPoll(&task, &voice, &bytes, &format), 1);
  EXPECT_FALSE(voice);
  EXPECT_FALSE(task);
}

TEST_F(SndThread, ReapTakesClosedAndCalledBackTasksEvery166Ms) {
  static std::vector<uintptr_t> called;
  called.clear();
  Bytes junk(100, 1);
  auto make = [&] { return SndDecodeTaskCreate(nullptr, junk.data(), 100, 0, nullptr); };
  HDecodeTask open = make(), withCallback = make(), closed = make();
  SndDecodeTaskSetDoneCallback(withCallback, [](uintptr_t v) { called.push_back(v); }, 7);
  HandleClose(closed);
  RunTasks();
  ASSERT_EQ(SndDecodeTaskCount(true), 3u);
  m_clock.Advance(200);
  SndUpdate();  // reaps: stops at the first task, whose handle is open
  EXPECT_EQ(SndDecodeTaskCount(true), 3u);
  HandleClose(open);
  m_clock.Advance(100);
  SndUpdate();  // too soon after the last reap
  EXPECT_EQ(SndDecodeTaskCount(true), 3u);
  m_clock.Advance(66);
  SndUpdate();
  EXPECT_EQ(SndDecodeTaskCount(true), 0u);
  EXPECT_TRUE(called.empty());  // callbacks come only while the thread runs
  EXPECT_EQ(SndDecodePendingCount(), 0u);
  HandleClose(withCallback);
}

}  // namespace
