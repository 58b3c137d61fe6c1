/*
 * Assembles small sound scripts in memory, runs them and checks their answers, their effects on
 * sounds and music, and the state they leave. A program built with SndScriptAsm becomes a RIFF
 * file, then a code handle, then a context, which a test runs step by step and reads back with
 * State. The fixture keeps the code and context handles it opens and closes them in TearDown
 * before it resets the sound and music state shared by the whole process. The later tests put the
 * script into the test archive instead and let SndUpdate run it against the test clock. Sounds a
 * script starts pass through the cache and its decode tasks, so a run is followed by a few rounds
 * of both before results are read.
 */
#include "Base/rtl/RiffApi.h"
#include "Engine/Sound/SndCategoryApi.h"
#include "Engine/Sound/SndMusicApi.h"
#include "Engine/Sound/SndScriptApi.h"
#include "Engine/Sound/SndSoundApi.h"
#include "SndDecodeTestSupport.h"
#include "SndReverbTestSupport.h"
#include "support/TestAssert.h"
#include "support/sound/SndScriptAssembler.h"

#include <functional>

using namespace snddecode;

namespace {

// Ids of the files in the test archive; IdName turns one into the path that the sound calls take.
// kScriptFile is also the default path for Load, although Load gets its bytes directly and not
// from the archive.
constexpr uint32_t kMono = 310, kLoop = 311, kMusic = 312, kScriptFile = 313;

class SndScriptTest : public SndDecodeTest {
 protected:
  void SetUp() override {
    SndDecodeTest::SetUp();
    SndGetCacheHooks()->createInstance = m_savedCache.createInstance;  // the real instances
    SndCategoryTestReset();
    // The recording device reports its voices as playing until a test says otherwise. Several
    // tests count a script's sounds after more than one run, and a sound that has ended is pruned
    // from that list.
    RecordingSndScriptOf(RecordingSndKind::First).isPlaying = 1;
    // The first argument of the fixture is the channel count: one for the plain sounds, which
    // scripts also play in 3D, and two for the music.
    m_archive.Add(kMono, 0, Mp3Fixture(1, 0.2));
    m_archive.Add(kLoop, 0, Mp3Fixture(1, 0.3));
    m_archive.Add(kMusic, 0, Mp3Fixture(2, 0.5));
    // A fixed seed makes the random opcodes draw the same values on each test run, so the checks
    // on their ranges cannot pass one time and fail the next.
    SndScriptSeedRandom(7);
  }
  // Closes the script handles first and clears the shared sound and music state afterwards, so the
  // next test starts without leftovers from this one.
  void TearDown() override {
    for (HSndScriptContext x : m_contexts) HandleClose(x);
    for (HSndScriptCode c : m_codes) HandleClose(c);
    SndStopAll(0);
    SndMusicDestroyAll();
    // These parameters are global and outlive the music that set them. MusicFromScripts leaves its
    // own values there, so they are zeroed here.
    SndMusicSetPluginParams(0, 0, 0);
    SndDecodeTestReset();
    SndCategoryTestReset();
    SndDecodeTest::TearDown();
  }

  // Opens the bytes as a RIFF file, loads a script from it and closes the RIFF handle at once.
  // Callers may pass a temporary, as Start does, so the code handle has to stand on its own after
  // this returns. The handle goes into m_codes and is closed by TearDown; a test must not close it
  // itself.
  HSndScriptCode Load(const ContentBytes& file, const std::u16string& path = IdName(kScriptFile)) {
    HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
    EXPECT_TRUE(riff);
    HSndScriptCode code = SndScriptLoad(path.c_str(), riff);
    HandleClose(riff);
    m_codes.push_back(code);
    return code;
  }
  // Loads the program and creates a context at position (1, 2, 3), which the play parameter test
  // finds again in the sound it started. Nothing runs yet: the first instruction waits for Run.
  // The context belongs to m_contexts until TearDown.
  HSndScriptContext Start(const SndScriptAsm& a, uint32_t flags = 0) {
    HSndScriptCode code = Load(a.File());
    SndVec3 at{1, 2, 3};
    HSndScriptContext x = SndScriptCreateContext(code, &at, 2.0f, flags);
    m_contexts.push_back(x);
    return x;
  }
  // One run and the decodes it asked for.
  uint32_t Run(HSndScriptContext x) {
    // The answer is taken before the decodes are worked off, so it shows what the script asked for
    // at that moment and not what the decodes did later.
    uint32_t delay = SndScriptRun(x);
    // One round may not be enough: a finished task is picked up by the cache step, which can start
    // a waiting sound and so lead to more work. Four rounds let such a chain run out.
    for (int i = 0; i < 4; ++i) {
      RunTasks();
      SndCacheStep();
    }
    return delay;
  }
  // Gives a snapshot, zeroed first and filled on each call. Ask again after a run or a change from
  // outside, since an older snapshot keeps the old counts and variables. The descriptor is reached
  // through a pointer in it, so use it while the context is open.
  static SndScriptState State(HSndScriptContext x) {
    SndScriptState s{};
    SndScriptGetState(x, &s);
    return s;
  }
  static std::u16string Name(uint32_t id) { return IdName(id); }
  void LoadCategories(const std::string& text) {
    m_archive.Add(sndtest::kCategoryFileId, 0, sndtest::ProfileBytes(text));
    SndLoadCategories(IdName(sndtest::kCategoryFileId).c_str());
  }
  // A sound without an instance makes the expectation fail, but the test goes on with a zeroed
  // state, so further failures below may stem from this one.
  static SndSoundState Sound(HSound h) {
    SndSoundState s{};
    EXPECT_TRUE(SndSoundGetState(h, &s));
    return s;
  }

  std::vector<HSndScriptCode> m_codes;
  std::vector<HSndScriptContext> m_contexts;
};

// Turns a null string into visible text. That keeps a missing name apart from an empty one, which
// the loader can produce, and spares the comparison a null pointer.
std::string Narrow(const wchar* s) { return s ? sndtest::Narrow(s) : "<none>"; }

// ---- Loading ---------------------------------------------------------------------------

TEST_F(SndScriptTest, LoadSplitsNamesAndEndsTheCode) {
  // Builds the name chunk one 16-bit character at a time, so a case can leave out the last
  // terminator, which decides how many names come out.
  auto chars = [](std::initializer_list<char16_t> text) {
    ContentBytes out;
    for (char16_t c : text) SndScriptAsm::AddChar(&out, c);
    return out;
  };
  // One chunk pair and what the loader has to make of it. The bytes 'x', 0, 'y' hold one whole
  // character and half of another, so the result is the single name x.
  struct Case {
    const char* what;
    ContentBytes names, code;
    std::vector<std::string> expectNames;
    // The input with one OpEnd behind it, so {9} becomes {9, OpEnd}. Empty code stays empty: no
    // end is appended where there is nothing to run.
    ContentBytes expectCode;
  } cases[] = {
      {"a last name without its terminator", chars({'a', 0, 'b'}), {2, 1, 0, 0, 0},
       {"a", "b"}, {2, 1, 0, 0, 0, OpEnd}},
      {"a final terminator adds an empty name", chars({'a', 0, 'b', 0}), {9},
       {"a", "b", ""}, {9, OpEnd}},
      {"an odd byte is not a character", ContentBytes{'x', 0, 'y'}, {},
       {"x"}, {}},
      {"no chunks: no names and no code", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HSndScriptCode code = Load(SndScriptAsm::FileOf(c.names, c.code));
    SndScriptCodeInfo info = SndScriptGetCodeInfo(code);
    // Must stop the case on a mismatch, because the loop below uses the loaded count to index the
    // expected names.
    ASSERT_EQ(info.nameCount, c.expectNames.size());
    for (uint32_t i = 0; i < info.nameCount; ++i) {
      EXPECT_EQ(Narrow(SndScriptGetName(code, i)), c.expectNames[i]);
    }
    // The first index behind the table has to give null instead of reading on; an index can come
    // straight from a script's operand.
    EXPECT_EQ(SndScriptGetName(code, info.nameCount), nullptr);
    EXPECT_EQ(ContentBytes(info.code, info.code + info.codeBytes), c.expectCode);
    // The default path has no directory part, so there is no folder to put before the names.
    EXPECT_EQ(Narrow(info.folder), "");
  }
}

// The folder is what precedes the file name, with its last separator kept and forward slashes
// turned into backslashes. It is then put before each name the script uses, so scripts name sounds
// relative to their own place.
TEST_F(SndScriptTest, DiskPathGivesTheFolderOfEveryName) {
  SndScriptAsm a;
  a.Name(u"rain.mp3");
  HSndScriptCode code = Load(a.File(), u"sfx/amb/weather.scr");
  EXPECT_EQ(Narrow(SndScriptGetCodeInfo(code).folder), "sfx\\amb\\");
  // The sound is opened under the joined name: the cache keys it so.
  SndVec3 at{};
  HSndScriptContext x = SndScriptCreateContext(code, &at, 0, 0);
  m_contexts.push_back(x);
  SndScriptAsm play;
  play.Call(OpPlaySound, {0});
  // Combines the name chunk of one assembler with the code of another: index 0 in the play program
  // therefore means rain.mp3.
  HSndScriptCode code2 = Load(SndScriptAsm::FileOf(a.NameChunk(), play.code), u"sfx/amb/w.scr");
  HSndScriptContext y = SndScriptCreateContext(code2, &at, 0, 0);
  m_contexts.push_back(y);
  Run(y);
  // This test adds no such file to the archive. What counts is the key under which the entry was
  // made, not whether the sound could be decoded.
  EXPECT_NE(SndCacheFind(u"sfx\\amb\\rain.mp3", 0), nullptr);
}

// ---- Running ---------------------------------------------------------------------------

// A table of programs with the answers of their runs and what they leave.
TEST_F(SndScriptTest, RunsAnswerAsTheProgramSays) {
  struct Case {
    const char* what;
    std::function<void(SndScriptAsm&)> build;
    // One entry for each call of Run, in order. Entries after the script's end show that an ended
    // script goes on answering 0.
    std::vector<uint32_t> answers;
    // Looks at the state after the last run; null where the answers alone are the result.
    std::function<void(HSndScriptContext)> check;
  } cases[] = {
      {"a wait answers its delay, then the appended end answers 0",
       [](SndScriptAsm& a) { a.Wait(1000); }, {1000, 0, 0}, nullptr},
      {"a loop without a wait ends after 499 instructions",
       [](SndScriptAsm& a) {
         // The drop belongs to the loop: Store leaves its value on the stack, so without it the
         // stack would grow by one on each turn and overflow its 32 slots long before the
         // instruction limit is reached.
         a.Load(0).Push(1).Op(OpAdd).Store(0).Op(OpDrop).Jump(OpJump, 0);
       },
       {0, 0},
       [](HSndScriptContext x) {
         SndScriptState s = State(x);
         EXPECT_EQ(s.pc, SND_SCRIPT_PC_ENDED);
         // 6 instructions a turn: 83 whole turns and the first of the 84th.
         EXPECT_EQ(s.vars[0], 83);
       }},
      {"a loop after a sound started answers 100 while it plays",
       [](SndScriptAsm& a) {
         // The jump goes to itself, so the sound is started once and the rest of the run is spent
         // looping. Without a sound such a loop ends the script; with one playing, the script is
         // asked to come back in 100 ms.
         a.Call(OpPlaySound, {a.Name(Name(kMono))});
         uint16_t top = a.Here();
         a.Jump(OpJump, top);
       },
       {100, 100}, nullptr},
      {"wait 0 is an operand error that answers 1",
       [](SndScriptAsm& a) { a.Wait(0).Wait(50); }, {1, 0}, nullptr},
      {"wait above 300,000 answers 1 as well",
       [](SndScriptAsm& a) { a.Wait(300001); }, {1, 0}, nullptr},
      {"random 5, 2 gives 2 to 5",
       [](SndScriptAsm& a) {
         // The bounds come high first and the draw still covers 2 to 5. Thirty draws fit into the
         // 32 variables, one each.
         for (int i = 0; i < 30; ++i) a.Call(OpRandom, {5, 2}).Store(uint8_t(i)).Op(OpDrop);
       },
       {0},
       [](HSndScriptContext x) {
         SndScriptState s = State(x);
         // Both ends have to turn up, which shows that the range includes them. With four equally
         // likely values, thirty draws would miss a given end about twice in ten thousand seeds.
         bool low = false, high = false;
         for (int i = 0; i < 30; ++i) {
           EXPECT_GE(s.vars[i], 2);
           EXPECT_LE(s.vars[i], 5);
           low |= s.vars[i] == 2;
           high |= s.vars[i] == 5;
         }
         EXPECT_TRUE(low && high);
       }},
      {"random other with lo 1, hi 2 and p3 1 always gives 2",
       [](SndScriptAsm& a) {
         // The third operand is the value to avoid. With 1 and 2 to choose from and 1 ruled out, 2
         // is left, and thirty draws in a row show that this is no accident.
         for (int i = 0; i < 30; ++i) a.Call(OpRandomOther, {1, 2, 1}).Store(uint8_t(i)).Op(OpDrop);
       },
       {0},
       [](HSndScriptContext x) {
         SndScriptState s = State(x);
         for (int i = 0; i < 30; ++i) EXPECT_EQ(s.vars[i], 2) << i;
       }},
      {"arithmetic, comparisons and branches",
       [](SndScriptAsm& a) {
         a.Call(OpSub, {10, 3}).Store(0);                 // 7
         a.Call(OpLess, {-1, 0}).Store(1).Op(OpDrop);      // 1, signed
         a.Call(OpEqual, {4, 4}).Store(2).Op(OpDrop);      // 1
         a.Call(OpNotEqual, {4, 4}).Store(3).Op(OpDrop);   // 0
         a.Push(0);
         // Remembers where the jump starts, since its target is not known yet. The jump is written
         // with target 0 and gets the real one below.
         uint16_t at = a.Here();
         a.Jump(OpJumpIfZero, 0);
         a.Push(99).Store(4);  // skipped
         uint16_t skip = a.Here();
         // The byte after the opcode is the low byte of the 16-bit target. Patching it alone is
         // enough while the program stays under 256 bytes, because the high byte was written as 0.
         a.code[at + 1] = uint8_t(skip);
         // Push(5) has already run when Here() is evaluated, so Here() is the offset of the jump
         // itself. Adding 3 bytes for the jump and 7 for the push and store it skips gives the
         // offset of Push(1).
         a.Push(5).Jump(OpJumpIfNonZero, uint16_t(a.Here() + 3 + 7)).Push(98).Store(5);
         a.Push(1).Store(6);
       },
       {0},
       [](HSndScriptContext x) {
         // Variables 4 and 5 stay 0 because both jumps skip their stores. Variable 6 is 1, so the
         // program went on after the second jump and reached its last instruction.
         SndScriptState s = State(x);
         EXPECT_EQ(std::vector<int32_t>(s.vars, s.vars + 7),
                   (std::vector<int32_t>{7, 1, 1, 0, 0, 0, 1}));
       }},
      {"signals read back, 0 when absent",
       [](SndScriptAsm& a) {
         // The opcode takes the value first and the key second, so this stores 44 under 0x1234.
         // SndScriptSetSignal, the call from outside, takes the key first.
         a.Call(OpSetSignal, {44, 0x1234}).Call(OpGetSignal, {0x1234}).Store(0);
         a.Call(OpGetSignal, {0x999}).Store(1);
       },
       {0},
       [](HSndScriptContext x) {
         EXPECT_EQ(State(x).vars[0], 44);
         EXPECT_EQ(State(x).vars[1], 0);
       }},
      {"sound variables and the music area",
       [](SndScriptAsm& a) {
         a.Call(OpSetVar, {17, 0x55}).Call(OpGetVar, {0x55}).Store(0);
         a.Call(OpSetMusicArea, {6}).Op(OpPushMusicArea).Store(1);
         a.Op(OpPushMusicState).Store(2);
         // 0b1010 has bits 1 and 3 set. Testing bit 3 gives 8, the bit itself and not 1. Testing
         // bit 33 wraps to 33 - 32 = 1 and gives 2.
         a.Call(OpSetVar, {0b1010, int32_t(SND_VAR_MUSIC_STATE)});
         a.Call(OpTestMusicState, {3}).Store(3).Call(OpTestMusicState, {33}).Store(4);
       },
       {0},
       [](HSndScriptContext x) {
         SndScriptState s = State(x);
         EXPECT_EQ(std::vector<int32_t>(s.vars, s.vars + 5),
                   (std::vector<int32_t>{17, 6, 0, 8, 2}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SndScriptAsm a;
    c.build(a);
    HSndScriptContext x = Start(a);
    // All runs of a case use the same context, so each one continues where the previous one
    // stopped.
    for (uint32_t answer : c.answers) EXPECT_EQ(Run(x), answer);
    if (c.check) c.check(x);
  }
}

// While a sound of the script plays, the wait answers the poll interval and is tried again on the
// next run. The program gets past it once the sound has gone.
TEST_F(SndScriptTest, WaitForSilenceGoesOnAfterTheSoundEnded) {
  SndScriptAsm a;
  a.Call(OpPlaySound, {a.Name(Name(kMono))}).Op(OpWaitSilence).Push(1).Store(0).Wait(20);
  HSndScriptContext x = Start(a);
  EXPECT_EQ(Run(x), SND_SCRIPT_SILENCE_POLL_MS);
  EXPECT_EQ(Run(x), SND_SCRIPT_SILENCE_POLL_MS);
  // Two polls have passed and the store behind the wait has still not run.
  EXPECT_EQ(State(x).vars[0], 0);
  SndClose(State(x).sounds[0], 0);
  // The same run that finds the silence carries on through the store up to the next wait, whose 20
  // is the answer.
  EXPECT_EQ(Run(x), 20u);
  EXPECT_EQ(State(x).vars[0], 1);
  EXPECT_EQ(State(x).soundCount, 0u);  // the finished sound was pruned
}

// Starts three sounds in one run with different settings in front of each. Settings apply to the
// next play and are then put back, so what one sound got must not show up in the one after it.
TEST_F(SndScriptTest, PlaySoundPassesThePlayParametersThenResetsThem) {
  LoadCategories("[steps]\r\nSoundType=2\r\n3DMode=1\r\n[default]\r\n3DMode=0\r\n");
  SndScriptAsm a;
  int32_t n = a.Name(Name(kMono));
  a.Call(OpSetCategory, {int32_t(SndCategoryKey("steps"))});
  a.Call(OpSetVolume, {50}).Call(OpSetPitch, {150}).Call(OpSetDistance, {10});
  a.Call(OpSetPlayTime, {700}).Op(OpEnableLevel);
  a.Call(OpPlaySound, {n});
  a.Call(OpSet3dMode, {2}).Call(OpPlaySound, {n});  // no cached mode the second time
  a.Call(OpSetPan, {-50}).Call(OpSet3dMode, {1}).Call(OpPlaySound, {n});  // pan wins
  a.Wait(10);
  // The creator's flags include a loop and the type 3. The check of initialFlags below shows
  // neither: the loop is gone and the low four bits are 1, while 0x80002000 is kept.
  HSndScriptContext x = Start(a, 0x80002000 | SND_PLAY_LOOP | 3);
  EXPECT_EQ(Run(x), 10u);
  SndScriptState s = State(x);
  EXPECT_EQ(s.initialFlags, 0x80002001u);
  // Has to stop the test if a sound is missing, since the three entries are read by index below.
  ASSERT_EQ(s.soundCount, 3u);
  SndVoiceDesc d0 = Sound(s.sounds[0]).desc;
  // The masked-out 3D mode and timed bits have checks of their own next. The 2 at the end is the
  // SoundType of the steps category, which took the place of the 1 in the initial flags.
  EXPECT_EQ(d0.flags & 0xFFFFu & ~0x1400u & ~uint32_t(SND_PLAY_TIMED),
            (0x2000u | 0x80 | SND_PLAY_PITCH | 2));
  EXPECT_TRUE(d0.flags & SND_PLAY_TIMED);
  EXPECT_EQ(d0.flags & 0x1C00u, 0x1400u);  // the category's 3D mode, read once
  EXPECT_TRUE(d0.flags & SND_PLAY_FILTERED);
  // Script operands are percentages: volume 50 becomes a gain of 0.5 and then millibels, pitch 150
  // becomes 1.5. Distance 10 arrives as 120, a factor of 12.
  EXPECT_EQ(d0.envelopeMb, SndGainToMillibels(0.5f));
  EXPECT_FLOAT_EQ(d0.pitch, 1.5f);
  EXPECT_FLOAT_EQ(d0.distanceScale, 120.0f);
  EXPECT_EQ(d0.durationMs, 700u);
  EXPECT_EQ(d0.categoryId, SndCategoryKey("steps"));
  EXPECT_FLOAT_EQ(d0.position.x, 1.0f);
  EXPECT_EQ(s.mode3dCache, 1u);
  SndVoiceDesc d1 = Sound(s.sounds[1]).desc;
  EXPECT_EQ(d1.flags & 0x1C00u, 0x1C00u);
  // The play time, level and pitch were set before the first play and not again, so the second
  // sound must have none of them.
  EXPECT_FALSE(d1.flags & (SND_PLAY_TIMED | SND_PLAY_FILTERED | SND_PLAY_PITCH));
  SndVoiceDesc d2 = Sound(s.sounds[2]).desc;
  // The third sound got a pan and a 3D mode. All three mode bits are clear and the pan of -50
  // percent has become -0.5.
  EXPECT_EQ(d2.flags & 0x1C00u, 0u);
  EXPECT_FLOAT_EQ(d2.pan, -0.5f);
  // The working descriptor is back at the initial flags after the last play as well, ready for
  // settings of a later sound.
  EXPECT_EQ(s.desc->voice.flags, s.initialFlags);
}

// These programs set play parameters but start no sound. As a play would reset the working
// descriptor, leaving it out is what lets the checks read the descriptor directly.
TEST_F(SndScriptTest, SpecialCasesOfTheFlagsAndEnvelopes) {
  LoadCategories("[default]\r\nSoundType=2\r\n");
  struct Case {
    const char* what;
    uint32_t creatorFlags;
    std::function<void(SndScriptAsm&)> build;
    std::function<void(const SndPlayDesc&)> check;
  } cases[] = {
      {"play time 0 loops", 0, [](SndScriptAsm& a) { a.Call(OpSetPlayTime, {0}); },
       [](const SndPlayDesc& d) { EXPECT_TRUE(d.voice.flags & SND_PLAY_LOOP); }},
      {"play time 0 of a fire-and-forget owner sets no flag", 0x80000000,
       [](SndScriptAsm& a) { a.Call(OpSetPlayTime, {0}); },
       [](const SndPlayDesc& d) {
         EXPECT_FALSE(d.voice.flags & (SND_PLAY_LOOP | SND_PLAY_TIMED));
       }},
      {"an unknown category key uses default", 0,
       [](SndScriptAsm& a) { a.Call(OpSetCategory, {int32_t(SndCategoryKey("nosuch"))}); },
       [](const SndPlayDesc& d) {
         // The 2 comes from the SoundType of the default section, which shows that its settings
         // were applied and not merely its key.
         EXPECT_EQ(d.voice.flags & 0xF, 2u);
         EXPECT_TRUE(d.voice.flags & SND_PLAY_HAS_CATEGORY);
       }},
      {"a first point at 500 adds one at 0; an earlier one is ignored", 0,
       [](SndScriptAsm& a) {
         // Operands are time, then millibels. The point at 500 comes first and adds a copy of
         // itself at time 0; 400 lies before 500 and is dropped; 900 is appended. That leaves
         // times 0, 500 and 900.
         a.Call(OpVolumePoint, {500, -300}).Call(OpVolumePoint, {400, -600});
         a.Call(OpVolumePoint, {900, -900});
       },
       [](const SndPlayDesc& d) {
         const auto& p = d.envelopes[SND_ENV_VOLUME].points;
         ASSERT_EQ(p.Count(), 3u);
         EXPECT_EQ(p[0].mb, -300);
         EXPECT_EQ(p[0].timeMs, 0u);
         EXPECT_EQ(p[1].timeMs, 500u);
         EXPECT_EQ(p[2].mb, -900);
         EXPECT_EQ(d.voice.flags & 0x80080u, 0x80080u);
       }},
      {"pan and pitch points", 0,
       [](SndScriptAsm& a) { a.Call(OpPanPoint, {0, 25}).Call(OpPitchPoint, {100, 200}); },
       [](const SndPlayDesc& d) {
         EXPECT_FLOAT_EQ(d.envelopes[SND_ENV_PAN].points[0].value, 0.25f);
         // One pitch point at 100 ms makes two, because the first point was not at time 0. The 200
         // percent it asked for is found at index 1.
         ASSERT_EQ(d.envelopes[SND_ENV_PITCH].points.Count(), 2u);
         EXPECT_FLOAT_EQ(d.envelopes[SND_ENV_PITCH].points[1].value, 2.0f);
         EXPECT_EQ(d.voice.flags & 0x300300u, 0x300300u);
       }},
      {"the creator flag is pushed", 0x2000,
       [](SndScriptAsm& a) { a.Op(OpPushCreatorFlag).Op(OpSetCategory); },
       [](const SndPlayDesc& d) { EXPECT_EQ(d.voice.categoryId, 0x2000u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SndScriptAsm a;
    c.build(a);
    // The final wait also serves as a check: an operand error would have ended the script before
    // it, and the run would not answer 5.
    a.Wait(5);
    HSndScriptContext x = Start(a, c.creatorFlags);
    EXPECT_EQ(Run(x), 5u);
    c.check(*State(x).desc);
  }
}

// Each case: the program, then a marker that must not run, and what the
// substitute value left.
TEST_F(SndScriptTest, OperandErrorsEndTheScriptAfterTheInstruction) {
  // The music section is there for the case that plays a sound of that category with a bad name
  // index.
  LoadCategories("[music]\r\nSoundType=3\r\n");
  struct Case {
    const char* what;
    std::function<void(SndScriptAsm&)> build;
    uint32_t answer;
    std::function<void(HSndScriptContext)> check;
    bool marker = true;  // false where the instruction must be the last
  } cases[] = {
      {"pop from an empty stack yields the bottom slot",
       [](SndScriptAsm& a) { a.Push(42).Op(OpDrop).Op(OpSetReverbPreset); }, 0,
       [](HSndScriptContext x) { EXPECT_EQ(SndScriptGetNotifyValue(x), 42); }},
      {"push onto a full stack loses the value",
       [](SndScriptAsm& a) {
         // The 32 slots take the values 0 to 31. The 33rd push, of 32, finds no room: its value is
         // lost and the top slot keeps 31.
         for (int i = 0; i < 33; ++i) a.Push(i);
       },
       0,
       [](HSndScriptContext x) {
         EXPECT_EQ(State(x).depth, 32u);
         EXPECT_EQ(State(x).stack[31], 31);
       }},
      {"variable 32 uses variable 0",
       [](SndScriptAsm& a) { a.Push(9).Store(32); }, 0,
       [](HSndScriptContext x) { EXPECT_EQ(State(x).vars[0], 9); }},
      {"a ranged value outside gives the low bound",
       [](SndScriptAsm& a) { a.Call(OpSetVolumeMb, {100}); }, 0,
       [](HSndScriptContext x) { EXPECT_EQ(State(x).desc->voice.envelopeMb, -10000); }},
      {"a percent value outside gives the low bound",
       [](SndScriptAsm& a) { a.Call(OpSetPitch, {250}); }, 0,
       [](HSndScriptContext x) { EXPECT_FLOAT_EQ(State(x).desc->voice.pitch, 0.2f); }},
      {"the mode beyond 4", [](SndScriptAsm& a) { a.Call(OpDropMode, {5}); }, 0, nullptr},
      {"a name index beyond the table",
       [](SndScriptAsm& a) { a.Call(OpPlaySound, {3}); }, 0,
       [](HSndScriptContext x) { EXPECT_EQ(State(x).soundCount, 0u); }},
      {"a music-category sound with a bad index",
       [](SndScriptAsm& a) {
         a.Call(OpSetCategory, {int32_t(SndCategoryKey("music"))}).Call(OpPlaySound, {3});
       },
       0, [](HSndScriptContext x) { EXPECT_EQ(State(x).music, nullptr); }},
      {"opcode 48", [](SndScriptAsm& a) { a.Byte(48); }, 0, nullptr},
      {"a truncated last instruction",
       [](SndScriptAsm& a) { a.Push(1).Store(31).Op(OpDrop).Byte(OpPushInt).Byte(1); }, 0,
       [](HSndScriptContext x) {
         // The push has one of its operand bytes, so it does not run and the depth stays 0. A
         // marker behind it would supply the missing bytes and turn it into a whole instruction,
         // which is why this case goes without one.
         EXPECT_EQ(State(x).depth, 0u);
         EXPECT_EQ(State(x).vars[31], 1);
       },
       false},
      {"a category fade to category 5",
       [](SndScriptAsm& a) { a.Call(OpFadeCategory, {100, 50, 5}); }, 0, nullptr},
      {"a category fade to 150 %",
       [](SndScriptAsm& a) { a.Call(OpFadeCategory, {100, 150, 1}); }, 0, nullptr},
      {"a category fade over a negative time",
       [](SndScriptAsm& a) { a.Call(OpFadeCategory, {-1, 50, 1}); }, 0, nullptr},
      {"the 1,025th envelope point",
       [](SndScriptAsm& a) {
         // var 0 counts the points; each turn adds one at time var 0 and waits.
         uint16_t top = a.Here();
         // The first point is at time 0, so no extra one is added. Times 0 to 1023 fill the 1,024
         // places and the point at time 1024 ends the script. The wait in each turn starts a new
         // run, which keeps the loop clear of the instruction limit.
         a.Load(0).Push(-100).Op(OpVolumePoint);
         a.Load(0).Push(1).Op(OpAdd).Store(0).Op(OpDrop).Wait(1).Jump(OpJump, top);
       },
       0,
       [](HSndScriptContext x) {
         EXPECT_EQ(State(x).desc->envelopes[SND_ENV_VOLUME].points.Count(), 1024u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SndScriptAsm a;
    // Gives each program a name table with one entry, so the index 3 used above lies beyond it.
    a.Name(Name(kMono));
    c.build(a);
    // Variable 31 would become 1 if the script went on after the faulty instruction. The check
    // below wants it still 0.
    if (c.marker) a.Push(1).Store(31);
    HSndScriptContext x = Start(a);
    uint32_t answer = Run(x);
    // Serves the envelope case, which answers 1 on each turn of its loop and needs more than a
    // thousand runs. The bound of 2000 keeps a script that fails to end from hanging the test.
    for (int i = 0; i < 2000 && answer == 1 && State(x).pc != SND_SCRIPT_PC_ENDED; ++i) answer = Run(x);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(State(x).pc, SND_SCRIPT_PC_ENDED);
    if (c.marker) EXPECT_EQ(State(x).vars[31], 0);
    if (c.check) c.check(x);
    // The rejected category fades must not have been applied in part. Fades are global, so the
    // check covers each category and also runs after the other cases.
    for (uint32_t i = 0; i < SND_CATEGORIES; ++i) {
      EXPECT_FLOAT_EQ(SndGetCategoryFade(i)->fadeTo, 1.0f) << i;
    }
  }
}

// Fills the table from outside, then shows the two ways a new key is turned down: the outside call
// returns without effect, while the same attempt from the script is an operand error that ends it.
TEST_F(SndScriptTest, SignalsAreBounded) {
  SndScriptAsm a;
  a.Call(OpSetSignal, {5, 1}).Push(1).Store(0).Call(OpSetSignal, {6, 7777}).Push(1).Store(1);
  HSndScriptContext x = Start(a);
  for (uint32_t k = 0; k < SND_SCRIPT_MAX_SIGNALS; ++k) SndScriptSetSignal(x, 10000 + k, k);
  SndScriptSetSignal(x, 1, 1);  // one more from outside is refused too
  EXPECT_FALSE(SndScriptGetSignal(x, 1, nullptr));
  SndScriptSetSignal(x, 10001, 55);  // an existing key is only changed
  int32_t v = 0;
  EXPECT_TRUE(SndScriptGetSignal(x, 10001, &v));
  EXPECT_EQ(v, 55);
  // A value of 0 does not get a new key in either, as the count below is still exactly the
  // maximum.
  SndScriptSetSignal(x, 1, 0);
  EXPECT_EQ(Run(x), 0u);
  SndScriptState s = State(x);
  EXPECT_EQ(s.signalCount, SND_SCRIPT_MAX_SIGNALS);
  EXPECT_EQ(s.vars[0], 0);  // the script ended at its first signal
}

// The fade time is forced into its range: -1 becomes 0, 9000 becomes the maximum, 1200 stays.
// Unlike the operand errors above, this does not end the script, as the store and the wait after
// it show.
TEST_F(SndScriptTest, FadeOutMusicTimeIsLimited) {
  struct Case {
    int32_t ms;
    int32_t expectFade;
  } cases[] = {{-1, 0}, {9000, SND_MUSIC_MAX_FADE_MS}, {1200, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    SndScriptAsm a;
    int32_t n = a.Name(Name(kMusic));
    a.Call(OpPlayMusic, {0, 0, 0, n}).Call(OpFadeOutMusic, {c.ms}).Push(1).Store(0).Wait(5);
    HSndScriptContext x = Start(a);
    EXPECT_EQ(Run(x), 5u);
    EXPECT_EQ(State(x).vars[0], 1);
    SndMusicInfo info{};
    ASSERT_TRUE(SndMusicGetInfo(0, &info));
    // Compares with at least, because the music may already have gone past the stopping state by
    // the time it is looked at.
    EXPECT_GE(info.state, uint32_t(SND_MUSIC_STOPPING));
    EXPECT_EQ(info.fadeMs, c.expectFade);
    // Empties the music list, so that index 0 means the new music in the next turn.
    SndMusicDestroyAll();
  }
}

// Music can start in two ways: by its own opcode, which also hands over three plugin parameters,
// or by playing a sound whose category is of the music type.
TEST_F(SndScriptTest, MusicFromScripts) {
  LoadCategories("[music]\r\nSoundType=3\r\n");
  SndScriptAsm a;
  int32_t n = a.Name(Name(kMusic));
  a.Call(OpPlayMusic, {7, 8, 9, n}).Op(OpPushMusicPlaying).Store(0).Wait(5);
  HSndScriptContext x = Start(a);
  EXPECT_EQ(Run(x), 5u);
  // The operands 7, 8, 9 arrive as 9, 8, 7.
  EXPECT_EQ(std::vector<uint32_t>(SndMusicPluginParams() + 3, SndMusicPluginParams() + 6),
            (std::vector<uint32_t>{9, 8, 7}));
  EXPECT_EQ(State(x).vars[0], 1);
  EXPECT_EQ(State(x).desc->voice.flags & 0xF, 3u);
  ASSERT_TRUE(State(x).music);

  SndScriptAsm b;
  n = b.Name(Name(kMusic));
  // The sound opcode is used here, yet the result is music: the sound count below stays 0 and the
  // context holds a music handle.
  b.Call(OpSetCategory, {int32_t(SndCategoryKey("music"))}).Call(OpPlaySound, {n}).Wait(5);
  b.Op(OpStopMusic).Wait(5);
  // Sets values other than zero first; otherwise the zeros expected below could simply be left
  // from before.
  SndMusicSetPluginParams(1, 2, 3);
  HSndScriptContext y = Start(b);
  EXPECT_EQ(Run(y), 5u);
  EXPECT_EQ(std::vector<uint32_t>(SndMusicPluginParams() + 3, SndMusicPluginParams() + 6),
            (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(State(y).soundCount, 0u);
  ASSERT_TRUE(State(y).music);
  SndMusicInfo info{};
  // The new music is the last in the list; the music of the first script may still be in front of
  // it.
  ASSERT_TRUE(SndMusicGetInfo(SndMusicCount() - 1, &info));
  EXPECT_TRUE(info.desc.flags & 0x10000000u);
  EXPECT_EQ(State(y).desc->voice.flags, State(y).initialFlags);
  EXPECT_EQ(Run(y), 5u);
  // The second run reached the stop opcode. The loop covers the whole list, so the music the first
  // script started must be stopping too.
  for (uint32_t i = 0; i < SndMusicCount(); ++i) {
    ASSERT_TRUE(SndMusicGetInfo(i, &info));
    EXPECT_GE(info.state, uint32_t(SND_MUSIC_STOPPING)) << i;
  }
}

// ---- The operations the instance calls ------------------------------------------------

TEST_F(SndScriptTest, ContextPlumbing) {
  // The 3D mode is set before both plays because a play resets it; the second sound would
  // otherwise not get it.
  SndScriptAsm a;
  int32_t n = a.Name(Name(kMono)), m = a.Name(Name(kMusic));
  a.Call(OpSet3dMode, {2}).Call(OpPlaySound, {n}).Call(OpSet3dMode, {2}).Call(OpPlaySound, {n});
  a.Call(OpPlayMusic, {0, 0, 0, m}).Call(OpSetReverbPreset, {4}).Wait(10);
  HSndScriptContext x = Start(a);
  EXPECT_EQ(SndScriptTakeNotify(x), 0);
  EXPECT_EQ(Run(x), 10u);
  // Taking the notice also clears it, so the second call answers 0. The preset number stays
  // readable afterwards.
  EXPECT_EQ(SndScriptTakeNotify(x), 1);
  EXPECT_EQ(SndScriptTakeNotify(x), 0);
  EXPECT_EQ(SndScriptGetNotifyValue(x), 4);
  SndScriptState s = State(x);
  ASSERT_EQ(s.soundCount, 2u);

  // Far from the starting point (1, 2, 3), so the sounds cannot ignore the change as too small a
  // move.
  SndVec3 far{500, 600, 700};
  SndScriptSetPosition(x, &far);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(Sound(s.sounds[i]).desc.position.y, 600.0f);
  // The script's own descriptor moves along with its sounds, so sounds started later begin at the
  // new place.
  EXPECT_FLOAT_EQ(State(x).desc->voice.position.z, 700.0f);

  SndScriptSetVolume(x, 0.5f);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Sound(s.sounds[i]).desc.volumeMb, SndGainToMillibels(0.5f));
  }
  SndMusicInfo info{};
  ASSERT_TRUE(SndMusicGetInfo(0, &info));
  EXPECT_EQ(info.desc.volumeMb, SndGainToMillibels(0.5f));

  EXPECT_EQ(SndScriptGetInstanceValue(x), 0.0f);

  // Ends the script and empties its list of sounds and its music handle at once, although the
  // music itself may still be fading.
  SndScriptStop(x, 250);
  EXPECT_EQ(State(x).pc, SND_SCRIPT_PC_ENDED);
  EXPECT_EQ(State(x).soundCount, 0u);
  EXPECT_EQ(State(x).music, nullptr);
  // The music may have gone from the list already, and that is as good a result as one that is
  // stopping.
  if (SndMusicGetInfo(0, &info)) EXPECT_GE(info.state, uint32_t(SND_MUSIC_STOPPING));
  EXPECT_EQ(Run(x), 0u);
}

// The program counts its runs in variable 0 and copies signal 3 into variable 1, which tells apart
// what a restart clears and what it keeps.
TEST_F(SndScriptTest, RestartRunsFromTheStartWithClearVariablesAndKeepsSignals) {
  SndScriptAsm a;
  a.Load(0).Push(1).Op(OpAdd).Store(0).Call(OpGetSignal, {3}).Store(1);
  a.Call(OpPlaySound, {a.Name(Name(kLoop))});
  HSndScriptContext x = Start(a);
  SndScriptSetSignal(x, 3, 30);
  // The program has reached its end, but its sound still plays, so the answer is to come back in
  // 100 ms instead of 0.
  EXPECT_EQ(Run(x), 100u);
  EXPECT_EQ(State(x).vars[0], 1);
  HSound first = State(x).sounds[0];
  SndScriptRestart(x);
  SndScriptState s = State(x);
  EXPECT_EQ(s.pc, 0u);
  EXPECT_EQ(s.depth, 0u);
  EXPECT_EQ(s.vars[0], 0);
  EXPECT_EQ(s.soundCount, 0u);
  (void)first;
  EXPECT_EQ(Run(x), 100u);
  // The count is 1 again and not 2, so the variables were cleared. The signal was set once, before
  // the restart, and the second run still reads 30.
  EXPECT_EQ(State(x).vars[0], 1);
  EXPECT_EQ(State(x).vars[1], 30);
}

// The script's sounds in list order: a plain sound (its filter's value, 0)
// and three script sounds whose values the fake hook hands out in turn.
TEST_F(SndScriptTest, InstanceValueIsTheFirstNonZero) {
  // Static because the hook is a plain function pointer: a lambda that captured locals could not
  // be converted to it.
  static std::vector<float> answers;
  static size_t asked;
  answers = {0.0f, 0.5f, 0.75f};
  asked = 0;
  SndScriptAsm sub;
  // The long wait keeps the three script sounds alive, so they are still in the list when their
  // values are asked for.
  sub.Wait(100000);
  m_archive.Add(kScriptFile, 0, sub.File());
  SndScriptAsm a;
  int32_t n = a.Name(Name(kMono)), s = a.Name(Name(kScriptFile));
  a.Call(OpPlaySound, {n}).Call(OpPlaySound, {s}).Call(OpPlaySound, {s}).Call(OpPlaySound, {s});
  a.Wait(10);
  HSndScriptContext x = Start(a);
  EXPECT_EQ(Run(x), 10u);
  ASSERT_EQ(State(x).soundCount, 4u);
  SndScriptHooks saved = *SndGetScriptHooks();
  SndGetScriptHooks()->getInstanceValue = [](HSndScriptContext) {
    // Hands out the prepared values in order. Asking for more than there are gives -1, which is
    // not zero and would show up as the result.
    return asked < answers.size() ? answers[asked++] : -1.0f;
  };
  float value = SndScriptGetInstanceValue(x);
  *SndGetScriptHooks() = saved;
  // The plain sound and the first script sound give 0, the second script sound gives 0.5 and the
  // search stops. The hook was asked twice and 0.75 was not reached.
  EXPECT_EQ(value, 0.5f);
  EXPECT_EQ(asked, 2u);
}

TEST_F(SndScriptTest, DestroyingWithReferencesLeftIsFatal) {
  SndScriptAsm a;
  HSndScriptContext x = Start(a);
  // A death test needs asserts that really end the process, not ones that throw. The throwing hook
  // goes back in at the end for the tests that follow.
  XQ_REAL_ASSERTS();
  // The delete runs in the child process of the death test. Here the handles stay intact, and
  // TearDown closes them as usual.
  EXPECT_DEATH(delete HandleGetObject(x, SND_SCRIPT_CONTEXT_KEY), "");
  EXPECT_DEATH(delete HandleGetObject(m_codes.back(), SND_SCRIPT_CODE_KEY), "");
  XqInstallThrowingAssertHook();
}

// ---- Through the instances and the cache ------------------------------------------------

TEST_F(SndScriptTest, AScriptSoundRunsFromTheSoundUpdate) {
  // The script is played like a sound file: the cache loads it by name and the update runs it,
  // without Load, Start or Run.
  SndScriptAsm a;
  int32_t n = a.Name(Name(kMono));
  a.Call(OpPlaySound, {n}).Call(OpSetReverbPreset, {0}).Wait(200).Call(OpPlaySound, {n});
  m_archive.Add(kScriptFile, 0, a.File());
  HSound h = SndCreate(IdName(kScriptFile).c_str(), 0);
  for (int i = 0; i < 4; ++i) {
    RunTasks();
    SndCacheStep();
  }
  EXPECT_TRUE(Sound(h).hasScript);
  // A script sound counts as waiting, not as playing. The sounds it starts are what raises the
  // playing count below.
  EXPECT_EQ(SndSoundGetStats().waiting, 1u);
  m_clock.Advance(1);
  SndUpdate();
  EXPECT_EQ(SndSoundGetStats().playing, 1u);
  // 250 ms is past the script's wait of 200, so this update runs it again and it starts its second
  // sound.
  m_clock.Advance(250);
  SndUpdate();
  EXPECT_EQ(SndSoundGetStats().playing, 2u);
  SndScriptSignal(h, 1, 2);
  SndClose(h, 0);  // stops the script and its sounds
  EXPECT_EQ(SndSoundGetStats().waiting, 0u);
  EXPECT_EQ(SndSoundGetStats().playing, 0u);
  HandleClose(h);
}

// A callback that closes the sound whose script called it ends that sound's
// step: nothing of the closed sound is touched after the run returns.
TEST_F(SndScriptTest, ACallbackThatClosesItsOwnSoundEndsItsStep) {
  SndScriptAsm a;
  a.Call(OpCallback, {9}).Wait(100).Call(OpCallback, {9});
  m_archive.Add(kScriptFile, 0, a.File());
  HSound h = SndCreate(IdName(kScriptFile).c_str(), 0);
  for (int i = 0; i < 4; ++i) {
    RunTasks();
    SndCacheStep();
  }
  // Registered before the first update, so the first callback opcode already finds it. The sound's
  // handle travels as the user value and comes back as the argument.
  SndRegisterCallback([](uintptr_t sound) { SndClose(reinterpret_cast<HSound>(sound), 0); }, 9, uintptr_t(h));
  ASSERT_EQ(SndSoundGetStats().waiting, 1u);
  m_clock.Advance(1);
  SndUpdate();
  EXPECT_EQ(SndSoundGetStats().waiting, 0u);
  // Past the wait of 100 ms, when the second callback would be due. The sound has gone, so there
  // must be nothing left to run.
  m_clock.Advance(200);
  SndUpdate();
  // Comes before the handle is closed, because the registration still carries that handle.
  SndUnregisterCallback(9);
  HandleClose(h);
}

// A script that starts itself: each update runs one generation, and the
// script sounds stay within the instance limit.
TEST_F(SndScriptTest, AScriptThatStartsItselfStaysBounded) {
  struct Case {
    const char* what;
    // One copy gives a chain with one sound following another. Two copies that stay alive give 1,
    // 3, 7 and so on up to 255 and 511 sounds, which would pass the limit.
    int copies;  // started per run
    bool waits;
  } cases[] = {{"a chain that ends each time", 1, false}, {"a doubling tree", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SndScriptAsm a;
    int32_t self = a.Name(Name(kScriptFile));
    for (int i = 0; i < c.copies; ++i) a.Call(OpPlaySound, {self});
    if (c.waits) a.Wait(100000);
    m_archive.Add(kScriptFile, 0, a.File());
    HSound h = SndCreate(IdName(kScriptFile).c_str(), 0);
    uint32_t most = 0;
    for (int frame = 0; frame < 12; ++frame) {
      m_clock.Advance(1);
      SndUpdate();
      // Takes the peak over the frames, since the count may fall again before the loop ends.
      most = std::max(most, SndSoundGetStats().waiting);
    }
    EXPECT_LE(most, SND_MAX_INSTANCES);
    // Together with the upper bound above, the tree must sit exactly at the limit. The chain must
    // still have a living member, so reaching no limit does not count as success if it died out.
    EXPECT_GE(SndSoundGetStats().waiting, c.waits ? SND_MAX_INSTANCES : 1u);
    HandleClose(h);
    SndStopAll(0);
    for (int i = 0; i < 3; ++i) SndUpdate();
    // The next turn stores another script under the same id. With the old entry still cached, it
    // would run the old program.
    SndCacheDestroyAll();
  }
}

}  // namespace

// Every slot of the front, the cache and the instances is filled once the
// program's modules are linked.
TEST(SndScriptClosing, EveryHookSlotIsFilled) {
  // Reads a hook table as a row of pointers, which works as long as its members are all of pointer
  // size and type. It returns the indexes of the empty slots, so a failure shows which ones they
  // are.
  auto allSet = [](const void* slots, size_t bytes) {
    const auto* p = static_cast<void* const*>(slots);
    std::vector<size_t> empty;
    for (size_t i = 0; i < bytes / sizeof(void*); ++i) {
      if (!p[i]) empty.push_back(i);
    }
    return empty;
  };
  // A plain test without a fixture: it sees the tables as linking left them and as the other tests
  // put them back.
  EXPECT_EQ(allSet(SndGetHooks(), sizeof(SndHooks)), std::vector<size_t>{});
  EXPECT_EQ(allSet(SndGetCacheHooks(), sizeof(SndCacheHooks)), std::vector<size_t>{});
  EXPECT_EQ(allSet(SndGetScriptHooks(), sizeof(SndScriptHooks)), std::vector<size_t>{});
}
