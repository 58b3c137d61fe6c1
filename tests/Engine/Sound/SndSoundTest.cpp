/*
 * Tests playing sounds from creation to end: limits and voice stealing, handles, envelopes, 3D
 * range, volume and sounds that are scripts. A recording device writes down the voice calls and a
 * test clock moves in steps, so a test can compare exact call lines and times. A created sound
 * first needs its decode and a cache step before it has an instance, which is why the creating
 * helpers settle the cache before they return. Script sounds run against fake hooks that log into
 * one shared ScriptLog, so these tests cover when scripts are called, not what they do.
 */
#include "Engine/Sound/SndCategoryApi.h"
#include "Engine/Sound/SndReverbApi.h"
#include "Engine/Sound/SndSoundApi.h"
#include "SndDecodeTestSupport.h"
#include "SndReverbTestSupport.h"
#include "support/TestAssert.h"

#include <cstdio>

using namespace snddecode;

namespace {

constexpr uint32_t kMono = 300, kStereo = 301, kLong = 302, kScript = 303, kSecond = 304;

// Stands behind both the fake code handle and the fake context handle; they differ in the key they
// are created with. It holds nothing, since the hooks keep their data in ScriptLog.
struct FakeContext final : CHandleObject {};

// What the fake script hooks were asked and what they answer.
struct ScriptLog {
  std::vector<uint32_t> delays;  // what the next runs return, in order (then 0)
  int runs = 0;
  int notifyOnRun = -1;  // the run (0-based) after which the script selected a preset
  // Set by a run and cleared when takeNotify reads it, so one selection is reported once.
  bool notified = false;
  int notifyValueCalls = 0;
  int restarts = 0;
  std::vector<uint32_t> stops;
  std::vector<SndVec3> positions;
  std::vector<float> volumes;
  std::vector<std::pair<uint32_t, uint32_t>> signals;
};
// The hooks are plain function pointers and cannot carry a fixture pointer, so their log lives in
// a function-local static. SetUp replaces its contents for each test.
ScriptLog& Scripts() {
  static ScriptLog log;
  return log;
}

class SndSound : public SndDecodeTest {
 protected:
  void SetUp() override {
    SndDecodeTest::SetUp();
    SndGetCacheHooks()->createInstance = m_savedCache.createInstance;
    // Saved before a test can call ServeScript, which overwrites slots in the table shared by the
    // whole process.
    m_savedScript = *SndGetScriptHooks();
    SndCategoryTestReset();
    SndReverbTestReset();
    Scripts() = ScriptLog{};
    RecordingSndScriptOf(RecordingSndKind::First).isPlaying = 1;  // voices play until told
    m_archive.Add(kMono, 0, Mp3Fixture(1, 0.2));
    m_archive.Add(kStereo, 0, Mp3Fixture(2, 0.2));
    m_archive.Add(kSecond, 0, Mp3Fixture(1, 1.0));
    // Over the whole-decode size and without counts: streamed.
    m_archive.Add(kLong, 0, PaddedTo(Mp3Fixture(1, 0.2), 300 * 1024));
  }
  void TearDown() override {
    // Stops the sounds while the fake hooks are still in place. Script sounds left over hold fake
    // contexts, which the real hooks must not be given.
    SndStopAll(0);
    SndDecodeTestReset();
    *SndGetScriptHooks() = m_savedScript;
    SndCategoryTestReset();
    SndReverbTestReset();
    SndDecodeTest::TearDown();
  }

  void LoadCategories(const std::string& text) {
    m_archive.Add(sndtest::kCategoryFileId, 0, sndtest::ProfileBytes(text));
    SndLoadCategories(IdName(sndtest::kCategoryFileId).c_str());
  }
  void LoadPresets(const std::string& text) {
    m_archive.Add(sndtest::kPresetFileId, 0, sndtest::ProfileBytes(text));
    // An assert in a helper leaves the helper and not the test, so a test goes on after a failure
    // here.
    ASSERT_EQ(SndLoadEaxPresets(IdName(sndtest::kPresetFileId).c_str()), 1);
  }
  // Lets decodes finish and the cache start what waits for them.
  static void Settle() {
    // Repeats both steps because a finished decode can let the cache start something that brings
    // new tasks.
    for (int i = 0; i < 4; ++i) {
      RunTasks();
      SndCacheStep();
    }
  }
  // Returns after the decode, when the start has been granted or refused. A refused sound still
  // gives a handle, with no instance behind it, and that handle has to be closed too.
  HSound Create(uint32_t id, uint32_t flags) {
    HSound h = SndCreate(IdName(id).c_str(), flags);
    Settle();
    return h;
  }
  HSound Create3d(uint32_t id, uint32_t flags, SndVec3 at, float scale) {
    HSound h = SndCreate3d(IdName(id).c_str(), flags, &at, scale);
    Settle();
    return h;
  }
  HSound Play(uint32_t id, const SndPlayDesc& desc) {
    HSound h = SndPlay(IdName(id).c_str(), &desc);
    Settle();
    return h;
  }
  static SndSoundState State(HSound h) {
    SndSoundState s{};
    EXPECT_TRUE(SndSoundGetState(h, &s));
    return s;
  }
  // True for a sound that has an instance, has a voice and is not virtual. A stream out of range
  // keeps its voice but is virtual, so it gives false. Unlike State, a missing instance is no
  // failure here.
  static bool Real(HSound h) {
    SndSoundState s{};
    return SndSoundGetState(h, &s) && !s.isVirtual && s.voice;
  }
  void MoveListener(SndVec3 to) {
    SndVec3 forward = {0, 1, 0};
    SndSetListener(&to, &forward);
  }
  // The clock moves before the update, so the update sees the new time: whatever falls due within
  // the step is handled in it.
  void Step(uint32_t ms) {
    m_clock.Advance(ms);
    SndUpdate();
  }
  // Picks the log lines for one operation of the device. The opening bracket is part of the match,
  // so a longer operation name with the same beginning is not taken in. The log grows until a test
  // clears it.
  static std::vector<std::string> Calls(const std::string& op) {
    std::vector<std::string> out;
    for (const std::string& line : RecordingSndLog()) {
      if (line.rfind("first." + op + "(", 0) == 0) out.push_back(line);
    }
    return out;
  }
  // A script file the cache hands to a loader that accepts everything.
  void ServeScript() {
    // Accepts the file without looking into it; the fake run hook decides the behaviour, whatever
    // the bytes say.
    SndGetCacheHooks()->scriptLoad = [](const wchar*, HandleRec*) -> HSndScriptCode {
      return HandleCreate(new FakeContext(), "HSndScriptCode", HandleKey("scod"));
    };
    m_archive.Add(kScript, 0, Bytes{'f', 'f', 'b', 'q', 8, 1, 0, 0, 0, 2, 0, 0, 0, 7, 7});
    SndScriptHooks* h = SndGetScriptHooks();
    h->createContext = [](HSndScriptCode code, const SndVec3*, float, uint32_t) -> HSndScriptContext {
      EXPECT_TRUE(code);
      return HandleCreate(new FakeContext(), "HSndScriptContext", HandleKey("sctx"));
    };
    // Answers from the prepared list and then 0, which ends the sound. With {100, 50} the runs
    // answer 100, 50 and 0. The notice is compared before the count goes up, so notifyOnRun 1
    // means the second run.
    h->run = [](HSndScriptContext) -> uint32_t {
      ScriptLog& s = Scripts();
      if (s.runs == s.notifyOnRun) s.notified = true;
      uint32_t i = uint32_t(s.runs++);
      return i < s.delays.size() ? s.delays[i] : 0;
    };
    h->takeNotify = [](HSndScriptContext) {
      bool n = Scripts().notified;
      Scripts().notified = false;
      return n ? 1 : 0;
    };
    // Answers preset 0, which a test has to load first if the reverb is to find it.
    h->notifyValue = [](HSndScriptContext) {
      ++Scripts().notifyValueCalls;
      return 0;
    };
    h->restart = [](HSndScriptContext) { ++Scripts().restarts; };
    h->stop = [](HSndScriptContext, uint32_t fadeMs) { Scripts().stops.push_back(fadeMs); };
    // Keeps a copy of the position, because the pointer need not be good after the call.
    h->setPosition = [](HSndScriptContext, const SndVec3* p) { Scripts().positions.push_back(*p); };
    h->setVolume = [](HSndScriptContext, float g) { Scripts().volumes.push_back(g); };
    h->setSignal = [](HSndScriptContext, uint32_t k, uint32_t v) {
      Scripts().signals.push_back({k, v});
    };
  }

  SndScriptHooks m_savedScript{};
};

// The order is loop, then categories 4, 3 and 2, then the raised flag, then category 1, then the
// rest. A loop of category 1 gives 6, and raised with category 1 gives 2. Category 5 counts as 0,
// and the 3D flag adds nothing.
TEST(SndPriority, ClassesFollowLoopCategoryAndRaisedFlag) {
  struct Case {
    uint32_t flags, cls;
  } cases[] = {
      {SND_PLAY_LOOP | 1, 6}, {4, 5}, {3, 4}, {2, 3}, {SND_PLAY_RAISED, 2},
      {SND_PLAY_RAISED | 1, 2}, {1, 1}, {0, 0}, {SND_PLAY_3D | 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(SndPriorityClass(c.flags), c.cls) << std::hex << c.flags;
}

TEST_F(SndSound, VoiceStealingAtTheLimit) {
  // Lifts the category limit above the instance limit of 256, so that the cases meet the overall
  // limit and not the one of the category.
  LoadCategories("[default]\r\nMinSounds=400\r\nMaxSounds=400\r\n");
  // The new sound takes a place if its class is higher than the lowest one playing. Crowd 1 has
  // class 1 and a new 2 has class 3: it starts. Crowd 3 has class 4 and a raised sound has class
  // 2: it is refused, as is an equal class.
  struct Case {
    const char* what;
    uint32_t crowdFlags;  // of the 256 already playing
    uint32_t newFlags;
    bool started;
  } cases[] = {
      {"a loop replaces the lowest one-shot", 0, SND_PLAY_LOOP, true},
      {"an equal class is refused", 0, 0, false},
      {"a higher category replaces", 1, 2, true},
      {"a lower class is refused", 3, SND_PLAY_RAISED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<HSound> crowd;
    for (uint32_t i = 0; i < SND_MAX_INSTANCES; ++i) crowd.push_back(Create(kMono, c.crowdFlags));
    ASSERT_EQ(SndSoundGetStats().playing, SND_MAX_INSTANCES);
    HSound h = Create(kMono, c.newFlags);
    EXPECT_EQ(SndIsPlaying(h), c.started);
    SndSoundState s{};
    EXPECT_EQ(SndSoundGetState(h, &s), c.started);
    EXPECT_EQ(SndSoundGetStats().playing, SND_MAX_INSTANCES);
    size_t alive = 0;
    // Counts the survivors, as a true adds 1. A successful start must cost exactly one of the
    // crowd, so the total stays at the limit.
    for (HSound x : crowd) alive += SndIsPlaying(x);
    EXPECT_EQ(alive, c.started ? SND_MAX_INSTANCES - 1 : SND_MAX_INSTANCES);
    // Frees the instances for the next case. The handles outlive them and are closed separately.
    SndStopAll(0);
    EXPECT_EQ(SndSoundGetStats().playing, 0u);
    for (HSound x : crowd) HandleClose(x);
    HandleClose(h);
  }
}

TEST_F(SndSound, CategoryLimitRefusesTheStart) {
  // Equal minimum and maximum fix the limit at 2, whatever else would choose a value between them.
  LoadCategories("[default]\r\nMinSounds=2\r\nMaxSounds=2\r\n");
  HSound a = Create(kMono, 0), b = Create(kMono, 0), c = Create(kMono, 0);
  EXPECT_TRUE(SndIsPlaying(a));
  EXPECT_TRUE(SndIsPlaying(b));
  EXPECT_FALSE(SndIsPlaying(c));
  EXPECT_EQ(SndCategoryFind(SndCategoryDefaultKey())->GetPlaying(), 2u);
  // Closing without a fade lowers the count at once, so the next start can succeed without an
  // update in between.
  SndClose(a, 0);  // gives its place back
  EXPECT_EQ(SndCategoryFind(SndCategoryDefaultKey())->GetPlaying(), 1u);
  HSound d = Create(kMono, 0);
  EXPECT_TRUE(SndIsPlaying(d));
  for (HSound h : {a, b, c, d}) HandleClose(h);
}

TEST_F(SndSound, StereoDataPlaysAs2dAndTheTraceNamesTheFile) {
  // Asks for 3D with two-channel data. The sound still starts, but without its 3D and positional
  // flags.
  HSound h = Create3d(kStereo, 0, {1, 0, 0}, 1.0f);
  ASSERT_TRUE(SndIsPlaying(h));
  EXPECT_EQ(State(h).desc.flags & (SND_PLAY_3D | SND_PLAY_POSITIONAL), 0u);
  char line[64];
  // The width of 8 includes the prefix, so id 301 is printed as 0x00012d.
  std::snprintf(line, sizeof line, "CSoundImp: 3d sound not mono (%#08x)", kStereo);
  // Fetching the lines also empties the log; the check that the mono sound writes nothing relies
  // on that.
  std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
  // Mono data stays 3D and says nothing.
  HSound m = Create3d(kMono, SND_PLAY_POSITIONAL, {1, 0, 0}, 1.0f);
  EXPECT_TRUE(State(m).desc.flags & SND_PLAY_3D);
  EXPECT_TRUE(LogLines().empty());
  HandleClose(h);
  HandleClose(m);
}

// Some flag combinations are corrected without a word, some give a handle with no sound, and those
// that cannot make sense assert.
TEST_F(SndSound, PlayFlagsThatAreMendedOrRefused) {
  // Unique while the entry has an instance: a handle with nothing behind it.
  HSound first = Create(kMono, 0), unique = Create(kMono, SND_PLAY_UNIQUE);
  EXPECT_TRUE(SndIsPlaying(first));
  EXPECT_FALSE(SndIsPlaying(unique));
  // Own scale 0 is no own scale.
  HSound zero = Create3d(kMono, 0, {1, 0, 0}, 0.0f);
  EXPECT_EQ(State(zero).desc.flags & SND_PLAY_OWN_SCALE, 0u);
  // Pan wins over 3D.
  SndPlayDesc desc{};
  desc.voice.flags = SND_PLAY_3D | SND_PLAY_PAN;
  desc.voice.pan = -0.5f;
  HSound pan = Play(kMono, desc);
  EXPECT_EQ(State(pan).desc.flags & (SND_PLAY_3D | SND_PLAY_PAN), SND_PLAY_PAN);
  // No handle: nothing to hold, but the sound plays.
  EXPECT_EQ(Create(kMono, SND_PLAY_NO_HANDLE), nullptr);
  // The first sound, the one with scale 0, the panned one and the one without a handle are
  // playing. The unique one was refused.
  EXPECT_EQ(SndSoundGetStats().playing, 4u);
  // A loop does not end by itself, and without a handle the caller would have nothing to stop it
  // with.
  EXPECT_XQ_ASSERT(SndCreate(IdName(kMono).c_str(), SND_PLAY_NO_HANDLE | SND_PLAY_LOOP), "loop");
  EXPECT_XQ_ASSERT(SndCreate(IdName(kMono).c_str(), SND_PLAY_KEEP_ENVELOPE), "reserved");
  SndVec3 at{};
  // The same pan flag is accepted in a descriptor given to SndPlay, where it wins over 3D. The 3D
  // call refuses it outright.
  EXPECT_XQ_ASSERT(SndCreate3d(IdName(kMono).c_str(), SND_PLAY_PAN, &at, 1), "reserved");
  EXPECT_XQ_ASSERT(SndSetVolume(first, 1.5f), "0..1");
  for (HSound h : {first, unique, zero, pan}) HandleClose(h);
}

// A handle owns a loop but not a one-shot: closing it stops the loop, while a one-shot plays out.
// Detaching or stopping the loop first breaks that tie.
TEST_F(SndSound, HandleSemantics) {
  struct Case {
    const char* what;
    uint32_t flags;
    // What is done with the handle while it is still open, before it is closed.
    void (*before)(HSound);
    bool playsAfterClose;
  } cases[] = {
      {"closing a loop stops it", SND_PLAY_LOOP, [](HSound) {}, false},
      {"closing a one-shot lets it finish", 0, [](HSound) {}, true},
      {"a detached loop goes on", SND_PLAY_LOOP, [](HSound h) { SndDetach(h); }, true},
      {"a stopped loop goes on", SND_PLAY_LOOP, [](HSound h) { SndStop(h); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HSound h = Create(kMono, c.flags);
    ASSERT_TRUE(SndIsPlaying(h));
    c.before(h);
    HandleClose(h);
    // The count is read after an update, so a sound that is taken down there and not in the close
    // itself has gone too.
    Step(10);
    EXPECT_EQ(SndSoundGetStats().playing, c.playsAfterClose ? 1u : 0u);
    SndStopAll(0);
    EXPECT_EQ(SndSoundGetStats().playing, 0u);
  }
  // The one-shot ends when its voice does.
  HSound h = Create(kMono, 0);
  HandleClose(h);
  // The device now reports the voice as finished. The next update has to remove the sound by
  // itself, as there is no handle left to ask.
  RecordingSndScriptOf(RecordingSndKind::First).isPlaying = 0;
  Step(10);
  EXPECT_EQ(SndSoundGetStats().playing, 0u);
  EXPECT_EQ(SndSoundGetStats().oneShots, 0u);
}

TEST_F(SndSound, CloseWithFadeHandsTheVoiceToAFadeTask) {
  HSound h = Create(kMono, SND_PLAY_LOOP);
  // Fetched while the sound exists; after the close its state can no longer be read, and the voice
  // lives on in the fade task.
  SndVoice* voice = State(h).voice;
  int refs = RecordingSndVoiceRefs(voice);
  SndClose(h, 500);
  EXPECT_FALSE(SndIsPlaying(h));
  EXPECT_EQ(SndDecodeTaskCount(false), 1u);
  EXPECT_EQ(RecordingSndVoiceRefs(voice), refs);  // the task's reference took the place of ours
  SndClose(h, 500);  // nothing left: nothing happens
  EXPECT_EQ(SndDecodeTaskCount(false), 1u);
  HandleClose(h);
}

TEST_F(SndSound, TheNullDeviceGivesHandlesWithoutInstances) {
  // Leaves the null device in place, as if no sound output were available. Callers still get a
  // handle, so they need no special path for that.
  SndTestReset();
  HSound h = Create(kMono, SND_PLAY_LOOP);
  ASSERT_TRUE(h);
  EXPECT_FALSE(SndIsPlaying(h));
  // With no instance behind the handle, the calls answer 0, even when given a null position.
  EXPECT_EQ(SndSetPosition(h, nullptr), 0);
  EXPECT_EQ(SndGetInstanceValue(h), 0.0f);
  // No cache entry was made, so the file was not loaded for a device that cannot play it.
  EXPECT_EQ(SndCacheGetStats().entries, 0u);
  HandleClose(h);
}

// A volume envelope from 0 to -1000 mB over 300 ms, pitch 1 to 2 and pan -1
// to 1 over 100 ms.
SndPlayDesc EnvelopeDesc() {
  SndPlayDesc d{};
  d.voice.flags = SND_PLAY_VOLUME_ENVELOPE | SND_PLAY_PITCH_ENVELOPE | SND_PLAY_PAN_ENVELOPE;
  // These helpers take the value first and the time second, the opposite of the volume point
  // opcode in scripts, which takes the time first.
  SndEnvelopeAddMb(d.envelopes[SND_ENV_VOLUME], 0, 0);
  SndEnvelopeAddMb(d.envelopes[SND_ENV_VOLUME], -1000, 300);
  SndEnvelopeAddValue(d.envelopes[SND_ENV_PITCH], 1.0f, 0);
  SndEnvelopeAddValue(d.envelopes[SND_ENV_PITCH], 2.0f, 100);
  SndEnvelopeAddValue(d.envelopes[SND_ENV_PAN], -1.0f, 0);
  SndEnvelopeAddValue(d.envelopes[SND_ENV_PAN], 1.0f, 100);
  return d;
}

TEST_F(SndSound, EnvelopesFollowTheClockAtTheUpdateInterval) {
  // The table below is worked out for updates 40 ms apart and means nothing with another interval.
  ASSERT_EQ(SndGetQualitySettings()->updateIntervalMs, 40u);
  HSound h = Play(kMono, EnvelopeDesc());
  ASSERT_TRUE(SndIsPlaying(h));
  EXPECT_EQ(SndSoundGetStats().envelopes, 1u);
  RecordingSndLog().clear();
  Step(20);  // under the interval: nothing moves
  EXPECT_EQ(State(h).desc.envelopeMb, 0);
  // At 40 ms the volume is -1000 * 40 / 300 = -133, the pitch is 1.4, so 44100 * 1.4 = 61740, and
  // the pan is -1 + 2 * 0.4 = -0.2. At 120 ms pitch and pan are past their last point at 100 and
  // hold it; the volume goes on to 300.
  struct Tick {
    uint32_t stepMs;
    int32_t mb;
    const char* frequency;  // the last SetFrequency, or "" for none
    const char* pan;
  } ticks[] = {
      {20, -133, "first.SetFrequency(61740)", "first.SetPan(-0.2)"},  // 40 ms: -133.3 truncated
      {40, -266, "first.SetFrequency(79380)", "first.SetPan(0.6)"},   // 80 ms
      {40, -400, "first.SetFrequency(88200)", "first.SetPan(1)"},     // 120 ms: held at the end
      {200, -1000, "", ""},
  };
  for (const Tick& t : ticks) {
    // Cleared before each step, so an empty result means that this step made no such call. In the
    // last row that shows the finished pitch and pan envelopes make none.
    RecordingSndLog().clear();
    Step(t.stepMs);
    SndSoundState s = State(h);
    EXPECT_EQ(s.desc.envelopeMb, t.mb);
    std::vector<std::string> f = Calls("SetFrequency"), p = Calls("SetPan");
    EXPECT_EQ(f.empty() ? "" : f.back(), t.frequency);
    EXPECT_EQ(p.empty() ? "" : p.back(), t.pan);
  }
  SndSoundState s = State(h);
  // A finished envelope takes its flag away, and a sound with none left leaves the envelope list.
  // The last volume reached stays in the final sum.
  EXPECT_EQ(s.desc.flags & SND_PLAY_ENVELOPES, 0u);
  EXPECT_EQ(SndSoundGetStats().envelopes, 0u);
  EXPECT_EQ(s.desc.finalMb, SndCategoryMillibels(0) - 1000);
  HandleClose(h);
}

// With a single point there is nothing to move between, so its value holds from time 0 although
// the point lies at 50 ms. The envelope is over before the first update.
TEST_F(SndSound, OnePointEnvelopeHoldsFromTheStartAndEndsAtOnce) {
  SndPlayDesc d{};
  d.voice.flags = SND_PLAY_VOLUME_ENVELOPE;
  SndEnvelopeAddMb(d.envelopes[SND_ENV_VOLUME], -700, 50);
  HSound h = Play(kMono, d);
  SndSoundState s = State(h);
  EXPECT_EQ(s.desc.envelopeMb, -700);
  EXPECT_EQ(s.desc.flags & SND_PLAY_VOLUME_ENVELOPE, 0u);
  EXPECT_EQ(SndSoundGetStats().envelopes, 0u);
  // The play call itself already carries the -700, so the voice does not start at full volume and
  // get corrected afterwards.
  EXPECT_EQ(Calls("Play").back(), "first.Play(" + std::to_string(s.desc.flags) + "," +
                                      std::to_string(SndCategoryMillibels(0) - 700) + ")");
  HandleClose(h);

  // An envelope flag promises points. A descriptor with the flag and no points is refused by an
  // assert.
  SndPlayDesc empty{};
  empty.voice.flags = SND_PLAY_PAN_ENVELOPE;
  EXPECT_XQ_ASSERT(SndPlay(IdName(kMono).c_str(), &empty), "no points");
}

TEST_F(SndSound, ThreeDLoopsComeAndGoWithTheListener) {
  Snd3dSetDefaults(1.0f, 0.3f, 10.0f, 1.0f);  // range 10
  // 50 away with a range of 10: the loop exists and counts as playing for its handle, but it is
  // virtual and takes up no voice.
  HSound far = Create3d(kMono, SND_PLAY_LOOP, {50, 0, 0}, 1.0f);
  Step(10);
  ASSERT_TRUE(SndIsPlaying(far));
  EXPECT_TRUE(State(far).isVirtual);
  EXPECT_FALSE(State(far).voice);
  EXPECT_EQ(SndSoundGetStats().playing, 0u);
  // Brings the distance down to 5. The next update gives the loop a voice, and moving back to 50
  // takes it away again.
  MoveListener({45, 0, 0});
  Step(10);
  EXPECT_TRUE(Real(far));
  EXPECT_EQ(SndSoundGetStats().playing, 1u);
  MoveListener({0, 0, 0});
  Step(10);
  EXPECT_FALSE(Real(far));

  // A distance scale widens the range by its square.
  HSound wide = Create3d(kMono, SND_PLAY_LOOP, {15, 0, 0}, 2.0f);
  // Both loops are 15 away. Scale 2 gives a range of 10 * 2 * 2 = 40, which includes the first;
  // scale 1 leaves 10, which excludes the second.
  HSound narrow = Create3d(kMono, SND_PLAY_LOOP, {0, 15, 0}, 1.0f);
  Step(10);
  EXPECT_TRUE(Real(wide));
  EXPECT_FALSE(Real(narrow));

  // Out-of-range one-shots are refused at the start.
  HSound shot = Create3d(kMono, 0, {0, 0, 30}, 1.0f);
  // A loop out of range waits as a virtual sound, as it may be heard later. A one-shot is dropped,
  // and its handle has nothing behind it.
  EXPECT_FALSE(SndIsPlaying(shot));
  for (HSound h : {far, wide, narrow, shot}) HandleClose(h);
}

TEST_F(SndSound, CategoryLimitKeepsTheNearestLoopsReal) {
  LoadCategories("[amb]\r\nMinSounds=2\r\nMaxSounds=2\r\n[default]\r\n");
  // A range of 100 covers all the loops here, so the category limit alone decides which ones are
  // real.
  Snd3dSetDefaults(1.0f, 0.3f, 100.0f, 1.0f);
  std::vector<HSound> loops;
  // Seen from 0 the nearest two are at 10 and 20. From 45 the distances are 5, 35, 15 and 25, so
  // the loops at 40 and 30 take over. The creation order is mixed, so that it cannot pass for the
  // order of distance.
  for (float x : {40.0f, 10.0f, 30.0f, 20.0f}) {
    SndPlayDesc d{};
    d.voice.flags = SND_PLAY_LOOP | SND_PLAY_3D | SND_PLAY_HAS_CATEGORY;
    d.voice.categoryId = SndCategoryKey("amb");
    d.voice.position = {x, 0, 0};
    loops.push_back(Play(kMono, d));
  }
  // Further away than the others at first, yet real, since the limit counts within one category.
  HSound other = Create3d(kMono, SND_PLAY_LOOP, {50, 0, 0}, 1.0f);  // another category
  Step(10);
  std::vector<bool> real;
  for (HSound h : loops) real.push_back(Real(h));
  EXPECT_EQ(real, (std::vector<bool>{false, true, false, true}));
  EXPECT_TRUE(Real(other));
  MoveListener({45, 0, 0});
  Step(10);
  real.clear();
  for (HSound h : loops) real.push_back(Real(h));
  EXPECT_EQ(real, (std::vector<bool>{true, false, true, false}));
  for (HSound h : loops) HandleClose(h);
  HandleClose(other);
}

TEST_F(SndSound, StreamedLoopIsHeardInRangeAndSilencedOutOfIt) {
  Snd3dSetDefaults(1.0f, 0.3f, 10.0f, 1.0f);
  HSound h = Create3d(kLong, SND_PLAY_LOOP, {5, 0, 0}, 1.0f);
  // Makes sure that the file really is streamed; a fully decoded loop would give up its voice out
  // of range and the checks below would not fit.
  ASSERT_TRUE(SndCacheEntryGetState(SndCacheFind(IdName(kLong).c_str(), SND_PLAY_3D)).streamed);
  ASSERT_TRUE(SndIsPlaying(h));
  EXPECT_EQ(SndSoundGetStats().streams, 1u);
  // The stream has its voice, but playing starts with the first update that finds it in range.
  EXPECT_TRUE(Calls("Play").empty());
  Step(10);
  ASSERT_TRUE(Real(h));
  SndSoundState s = State(h);
  ASSERT_EQ(Calls("Play").size(), 1u);
  EXPECT_EQ(Calls("Play")[0], "first.Play(" + std::to_string(s.desc.flags) + "," +
                                  std::to_string(s.desc.finalMb) + ")");
  RecordingSndLog().clear();
  MoveListener({100, 0, 0});
  Step(10);
  EXPECT_TRUE(State(h).isVirtual);
  EXPECT_TRUE(State(h).voice);  // a stream keeps its place
  // Out of range, the stream is turned down to silence instead of being stopped. Coming back takes
  // one volume call and no new start.
  EXPECT_EQ(Calls("SetVolume"), std::vector<std::string>{"first.SetVolume(-10000)"});
  RecordingSndLog().clear();
  MoveListener({0, 0, 0});
  Step(10);
  EXPECT_TRUE(Real(h));
  EXPECT_EQ(Calls("SetVolume"),
            std::vector<std::string>{"first.SetVolume(" + std::to_string(s.desc.finalMb) + ")"});
  EXPECT_TRUE(Calls("Play").empty());
  HandleClose(h);
  EXPECT_EQ(SndSoundGetStats().streams, 0u);
}

TEST_F(SndSound, FinalVolumeAddsUpClampsAndFollowsTheWindow) {
  LoadCategories("[default]\r\nVolume=-300\r\n");
  HSound h = Create(kMono, SND_PLAY_LOOP);
  SndSetVolume(h, 0.5f);
  // The final volume is a sum in millibels: the volume of the category, the sound's own gain and
  // the -300 from the category file.
  int32_t expected = SndCategoryMillibels(0) + SndGainToMillibels(0.5f) - 300;
  EXPECT_EQ(State(h).desc.finalMb, expected);
  RecordingSndLog().clear();
  SndSetVolume(h, 0.5f);  // no change, no call
  EXPECT_TRUE(Calls("SetVolume").empty());
  // So quiet that the sum is held at the silent value.
  SndSetVolume(h, 0.0001f);
  EXPECT_EQ(State(h).desc.finalMb, SND_SILENT_MB);
  SndSetVolume(h, 0.5f);

  RecordingSndLog().clear();
  // An inactive window silences the sound without touching its own volume, so the old sum comes
  // back when the window is active again.
  SndSetActiveState(0);
  EXPECT_EQ(State(h).desc.finalMb, SND_SILENT_MB);
  SndSetActiveState(1);
  EXPECT_EQ(Calls("SetVolume"), (std::vector<std::string>{"first.SetVolume(-10000)",
                                                          "first.SetVolume(" +
                                                              std::to_string(expected) + ")"}));
  SndSetPrefFlag(1);  // plays in the background
  SndSetActiveState(0);
  EXPECT_EQ(State(h).desc.finalMb, expected);

  // A category's volume reaches its own sounds only.
  HSound music = Create(kMono, SND_PLAY_LOOP | SND_CATEGORY_MUSIC);
  // Read before the change to category 0, to show that a sound of the music category keeps its
  // volume.
  int32_t musicMb = State(music).desc.finalMb;
  SndSetCategoryVolume(0, 0.25f);
  EXPECT_EQ(State(h).desc.finalMb,
            SndCategoryMillibels(0) + SndGainToMillibels(0.5f) - 300);
  EXPECT_NE(State(h).desc.finalMb, expected);
  EXPECT_EQ(State(music).desc.finalMb, musicMb);
  HandleClose(h);
  HandleClose(music);
}

TEST_F(SndSound, PositionUpdatesNeedTheFlagAndARealMove) {
  // The threshold is a squared distance: 576 is 24 * 24. The cases below stand on both sides of
  // it.
  ASSERT_EQ(SndGetQualitySettings()->moveThreshold2, 576.0f);
  HSound fixed = Create3d(kMono, SND_PLAY_LOOP, {0, 0, 0}, 1.0f);
  HSound moving = Create3d(kMono, SND_PLAY_LOOP | SND_PLAY_POSITIONAL, {0, 0, 0}, 1.0f);
  Step(10);
  struct Case {
    HSound h;
    SndVec3 to;
    bool moved;
  } cases[] = {
      {fixed, {100, 0, 0}, false},
      {moving, {24, 0, 0}, false},  // 576: within the threshold
      {moving, {25, 0, 0}, true},
  };
  for (const Case& c : cases) {
    RecordingSndLog().clear();
    // The call answers 1 even if the position is not taken over, so a caller cannot tell from it
    // whether the sound moved.
    EXPECT_EQ(SndSetPosition(c.h, &c.to), 1);
    EXPECT_EQ(State(c.h).desc.position.x == c.to.x, c.moved);
    EXPECT_EQ(Calls("SetPosition").size(), c.moved ? 1u : 0u);
    // An accepted move also marks the spatial update as due; an ignored one leaves it alone.
    EXPECT_EQ(SndSpatialUpdateDue() != 0, c.moved);
  }
  HandleClose(fixed);
  HandleClose(moving);

  // A script sound passes the move on to its script.
  ServeScript();
  // A long delay from the first run keeps the script sound alive for the check; with an empty list
  // the first run would end it.
  Scripts().delays = {1000};
  HSound script = Create3d(kScript, SND_PLAY_POSITIONAL, {0, 0, 0}, 1.0f);
  ASSERT_TRUE(State(script).hasScript);
  SndVec3 to = {0, 0, 30};
  SndSetPosition(script, &to);
  ASSERT_EQ(Scripts().positions.size(), 1u);
  EXPECT_EQ(Scripts().positions[0].z, 30.0f);
  HandleClose(script);
}

// One loop is flat, one is in range and one is out of range, so a single voice is both 3D and
// real.
TEST_F(SndSound, OnlyReal3dVoicesGetTheirReverbEachUpdate) {
  Snd3dSetDefaults(1.0f, 0.3f, 10.0f, 1.0f);
  HSound flat = Create(kMono, SND_PLAY_LOOP);
  HSound near = Create3d(kMono, SND_PLAY_LOOP, {1, 0, 0}, 1.0f);
  HSound far = Create3d(kMono, SND_PLAY_LOOP, {0, 50, 0}, 1.0f);
  Step(10);
  // The first step gives the loops their voices. Clearing the log after it leaves the calls of an
  // ordinary update to be counted.
  RecordingSndLog().clear();
  Step(10);
  EXPECT_EQ(Calls("SetVoiceReverb").size(), 1u);
  for (HSound h : {flat, near, far}) HandleClose(h);
}

TEST_F(SndSound, TimedScriptsRunRescheduleAndEnd) {
  ServeScript();
  LoadPresets("[p]\r\n");
  // The first run is at 1 ms and answers 100, so the second is due at 101. That one answers 50, so
  // the third is due at 151, finds the list used up and answers 0, which ends the sound.
  Scripts().delays = {100, 50};
  Scripts().notifyOnRun = 1;
  HSound h = Create(kScript, 0);
  ASSERT_TRUE(SndIsPlaying(h));
  EXPECT_TRUE(State(h).hasScript);
  EXPECT_EQ(SndGetStat(2), 1u);
  EXPECT_EQ(SndSoundGetStats().playing, 0u);
  Step(1);
  EXPECT_EQ(Scripts().runs, 1);  // due at once; next in 100 ms
  // Brings the clock to 100 ms, one short of the due time, so nothing may run yet.
  Step(99);
  EXPECT_EQ(Scripts().runs, 1);
  Step(1);
  EXPECT_EQ(Scripts().runs, 2);  // selected a preset: the newest reverb source
  // Earlier updates may have asked for the value already. From 0, the one call made by the reverb
  // update can be counted.
  Scripts().notifyValueCalls = 0;
  SndReverbUpdate();
  EXPECT_EQ(Scripts().notifyValueCalls, 1);

  SndScriptSignal(h, 7, 9);
  SndSetVolume(h, 0.5f);
  SndVec3 at = {1, 2, 3};
  EXPECT_EQ(SndSetPosition(h, &at), 1);  // not positional
  EXPECT_EQ(Scripts().signals, (std::vector<std::pair<uint32_t, uint32_t>>{{7, 9}}));
  EXPECT_EQ(Scripts().volumes, std::vector<float>{0.5f});
  // Signal and volume were passed on, but the position was not, because this sound was created
  // without the positional flag.
  EXPECT_TRUE(Scripts().positions.empty());

  Step(50);  // returns 0: the sound ends
  EXPECT_EQ(Scripts().runs, 3);
  EXPECT_FALSE(SndIsPlaying(h));
  EXPECT_EQ(SndGetStat(2), 0u);
  Scripts().notifyValueCalls = 0;
  SndReverbUpdate();  // the source went with it
  EXPECT_EQ(Scripts().notifyValueCalls, 0);
  HandleClose(h);

  // Closing the handle of a script sound ends it; SndClose stops the script first.
  HSound a = Create(kScript, 0), b = Create(kScript, 0);
  HandleClose(a);
  // Closing the handle ended the first script sound; the one left is the second.
  EXPECT_EQ(SndGetStat(2), 1u);
  SndClose(b, 250);
  // The list has a single entry, the fade time given to SndClose. Neither the script that ended by
  // itself nor the closed handle used the stop hook.
  EXPECT_EQ(Scripts().stops, std::vector<uint32_t>{250});
  EXPECT_EQ(SndGetStat(2), 0u);
  HandleClose(b);
}

TEST_F(SndSound, StopAllAndRestartOfSound) {
  ServeScript();
  // Long answers keep the script sound waiting through the whole test, so it can end only by being
  // stopped.
  Scripts().delays = {1000, 1000, 1000};
  Snd3dSetDefaults(1.0f, 0.3f, 10.0f, 1.0f);
  HSound script = Create(kScript, 0);
  HSound loop = Create(kMono, SND_PLAY_LOOP);
  HSound shot = Create(kMono, 0);
  HSound loop3d = Create3d(kMono, SND_PLAY_LOOP, {100, 0, 0}, 1.0f);
  Step(1);
  EXPECT_EQ(SndSoundGetStats().loops3d, 1u);

  // The device restart keeps the script sound and starts it over.
  SndReinit();
  EXPECT_EQ(Scripts().restarts, 1);
  EXPECT_TRUE(SndIsPlaying(script));
  // The voices were lost with the device, and even the loops are not started again. A script sound
  // has no voice of its own and can start over.
  for (HSound h : {loop, shot, loop3d}) EXPECT_FALSE(SndIsPlaying(h));

  loop = Create(kMono, SND_PLAY_LOOP);
  shot = Create(kMono, 0);
  uint32_t tasks = SndDecodeTaskCount(false);
  SndStopAll(300);
  // Two tasks for the loop and the one-shot. The script sound has no voice to fade and adds none.
  EXPECT_EQ(SndDecodeTaskCount(false), tasks + 2);  // a fade per playing voice
  for (HSound h : {script, loop, shot}) EXPECT_FALSE(SndIsPlaying(h));
  SndSoundStats s = SndSoundGetStats();
  // Counts cannot be negative, so a sum of 0 means that each of the lists is empty.
  EXPECT_EQ(s.playing + s.waiting + s.oneShots + s.envelopes + s.loops3d + s.streams, 0u);
  for (HSound h : {script, loop, shot, loop3d}) HandleClose(h);
}

TEST_F(SndSound, InstanceValueComesFromTheScriptOrTheFilter) {
  HSound plain = Create(kMono, 0);
  EXPECT_EQ(SndGetInstanceValue(plain), 0.0f);
  // The value is the entry's filter value, and the instance moves the filter
  // along as it plays: the first read gives the newest level, later reads
  // walk the ring from its start.
  HSound filtered = Create(kSecond, SND_PLAY_FILTERED | SND_PLAY_LOOP);
  SndCacheEntry* e = SndCacheFind(IdName(kSecond).c_str(), 0);
  float first = SndGetInstanceValue(filtered);
  EXPECT_GT(first, 0.0f);
  EXPECT_LE(first, 0.4f);
  Step(50);
  EXPECT_NE(SndGetInstanceValue(filtered), first);
  // The sound and its cache entry report the same value: the instance has no level of its own.
  EXPECT_EQ(SndGetInstanceValue(filtered), e->FilterValue());
  // The sound has no envelope, but it is kept in that list because the list is what gets updated,
  // and the filter must move along.
  EXPECT_EQ(SndSoundGetStats().envelopes, 1u);  // stays to move its filter

  ServeScript();
  // Set after ServeScript, which leaves this slot alone. TearDown puts the whole table back, so
  // the fake answer does not reach other tests.
  SndGetScriptHooks()->getInstanceValue = [](HSndScriptContext) { return 0.25f; };
  Scripts().delays = {1000};
  HSound script = Create(kScript, 0);
  EXPECT_EQ(SndGetInstanceValue(script), 0.25f);
  for (HSound h : {plain, filtered, script}) HandleClose(h);
}

}  // namespace
