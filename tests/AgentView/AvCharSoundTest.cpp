// The character view's sounds on the recording sound device: real sounds of
// a small MP3 file in the archive, decoded by the test (no decode thread),
// playing until the device says they stopped.
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Sound/Mp3Api.h"
#include "Engine/Sound/SndCacheApi.h"
#include "Engine/Sound/SndSoundApi.h"
#include "Engine/Sound/SndThreadApi.h"
#include "AgentView/AvInternal.h"
#include "support/agentview/AvKit.h"
#include "support/fakes/FakeClock.h"
#include "support/sound/Mp3FrameWriter.h"

#include <random>
#include <string>

namespace {

constexpr uint32_t kAvCharSoundFile = 0x3F0A0;
constexpr uint32_t kAvCharSoundFrames = 80;  // about two seconds

// Mono frames of loud noise: the level the talking follows rises above 0.
std::vector<uint8_t> AvCharSoundNoise() {
  std::mt19937 rng(7);
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < kAvCharSoundFrames; ++i) {
    Mp3FrameSpec f;
    f.mode = 3;
    for (auto& gr : f.gr) FillRandomValues(&gr[0], rng, 200, 400, 200);
    const std::vector<uint8_t> frame = WriteMp3Frame(f);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

class AvCharSoundTest : public AvKit {
 protected:
  void SetUp() override {
    AvKit::SetUp();
    Mp3InitTables();
    SndGetHooks()->decodeThreadStart = nullptr;  // the test runs the decodes
    sound.Start();
    RecordingSndScriptOf(RecordingSndKind::First).isPlaying = 1;
    archive.Add(kAvCharSoundFile, 0, AvCharSoundNoise());
    FileIdToName(kAvCharSoundFile, name);
  }
  void TearDown() override {
    AvKit::TearDown();
    SndTestReset();
    SndCacheDestroyAll();
    SndDecodeTestReset();
  }

  AvCharView* Char(uint32_t id, uint32_t player = 0) {
    Agent(id, Flat().x, Flat().y);
    auto* v = new AvCharView(id, 0, 1, player);
    return AvManagerAdd(v) ? v : nullptr;
  }
  // Decodes what waits and starts the sounds that became ready.
  static void Decode() {
    for (int pass = 0; pass < 4; ++pass) {
      while (SndDecodeRunTasks() != SND_DECODE_WAIT_INFINITE) {
      }
      SndCacheStep();
    }
  }
  // The device reports every voice stopped; the sound system's updates
  // reap them (one a frame).
  void StopAll() {
    RecordingSndScriptOf(RecordingSndKind::First).isPlaying = 0;
    for (int k = 0; k < 8; ++k) {
      clock.Advance(20);
      SndUpdate();
    }
  }
  // What the sound system plays the sound with (its flags and position).
  static SndVoiceDesc Played(HSound s) {
    SndSoundState state{};
    EXPECT_TRUE(SndSoundGetState(s, &state));
    return state.desc;
  }

  FakeClock clock;  // the sound system's clock
  wchar name[FILE_NAME_CHARS] = {};
};

// Attached sounds follow the character while they play and are let go when
// they end; the view's going stops those that still play.
TEST_F(AvCharSoundTest, AttachedSoundsFollowTheCharacterAndAreClosedWhenDone) {
  AvCharView* v = Char(60);
  // Started away from the character.
  const SndVec3 away{0, 0, 0};
  HSound ends = SndCreate3d(name, SND_PLAY_POSITIONAL, &away, 0);
  HSound loops = SndCreate3d(name, SND_PLAY_POSITIONAL | SND_PLAY_LOOP, &away, 0);
  Decode();
  ASSERT_TRUE(SndIsPlaying(ends));
  ASSERT_TRUE(SndIsPlaying(loops));
  v->AttachSound(ends);
  v->AttachSound(loops);
  v->Update(0.016f);
  for (HSound s : {ends, loops}) {
    const SndVec3 at = Played(s).position;
    EXPECT_EQ(at.x, v->position.x);
    EXPECT_EQ(at.y, v->position.y);
    EXPECT_EQ(at.z, v->position.z);
  }

  StopAll();  // the loop plays on: only its owner stops it
  EXPECT_FALSE(SndIsPlaying(ends));
  ASSERT_TRUE(SndIsPlaying(loops));
  v->Update(0.016f);
  ASSERT_EQ(v->attachedSounds.Count(), 1u);
  EXPECT_EQ(HandleGetObject(v->attachedSounds[0], SND_HANDLE_KEY), HandleGetObject(loops, SND_HANDLE_KEY));

  AvManagerRemove(v);
  EXPECT_FALSE(SndIsPlaying(loops));
  HandleClose(ends);
  HandleClose(loops);
}

// When the view goes its voice stops; its last one-shot sound plays out.
TEST_F(AvCharSoundTest, TheViewsGoingStopsItsVoiceAndLetsItsLastSoundPlayOut) {
  AvCharView* plain = Char(62);
  AvCharView* speaking = Char(63);
  plain->PlaySound(name, 0);
  speaking->PlaySound(name, AV_CHAR_SOUND_VOICE);
  HSound sound = HandleDuplicate(plain->oneShot);
  HSound voice = HandleDuplicate(speaking->voice);
  Decode();
  ASSERT_TRUE(SndIsPlaying(sound));
  ASSERT_TRUE(SndIsPlaying(voice));
  AvManagerRemove(plain);
  AvManagerRemove(speaking);
  EXPECT_TRUE(SndIsPlaying(sound));
  EXPECT_FALSE(SndIsPlaying(voice));
  HandleClose(sound);
  HandleClose(voice);
}

// The voice: the talking sequence plays at the sound's playback fraction
// while it plays and stops with it.
TEST_F(AvCharSoundTest, TheVoiceDrivesTheTalkingSequenceUntilItStops) {
  AvCharView* v = Char(61);
  HModel talker = AvKitModel(AV_KIT_TALKER_FILE, v->position);
  v->SetModel(talker);
  HandleClose(talker);
  v->PlaySound(name, AV_CHAR_SOUND_VOICE);
  ASSERT_NE(v->voice, nullptr);
  ModelInstance* m = ModelFromHandle(v->model);
  ASSERT_EQ(m->layerEntries.Count(), 1u);
  const ModelSequence* talk = m->layerEntries[0].sequence;
  EXPECT_EQ(talk->id, AV_CHAR_TALK_SEQUENCE);
  Decode();
  ASSERT_TRUE(SndIsPlaying(v->voice));

  float loudest = 0;
  for (int frame = 0; frame < 30; ++frame) {
    clock.Advance(20);
    SndUpdate();
    v->Update(0.02f);
    const float value = std::min(SndGetInstanceValue(v->voice), 1.0f);
    loudest = std::max(loudest, value);
    ASSERT_EQ(m->layerEntries.Count(), 1u);
    const float at = float(m->layerEntries[0].time - int32_t(talk->start)) / float(talk->end - talk->start);
    EXPECT_NEAR(at, value, 1e-4f) << frame;
  }
  EXPECT_GT(loudest, 0.0f);  // the fraction moved the sequence

  StopAll();
  v->Update(0.02f);
  EXPECT_EQ(v->voice, nullptr);
  EXPECT_EQ(m->layerEntries.Count(), 0u);
}

// The one-shot sound: nothing while the last one plays; the caller's
// no-handle flag is cleared, a player's sound is raised, and the voice flag
// makes it the voice.
TEST_F(AvCharSoundTest, TheOneShotSoundWaitsForTheLastAndTakesTheViewsFlags) {
  struct Case {
    const char* what;
    uint32_t player, flags;
    bool raised, voice;
  };
  const Case cases[] = {{"a monster's sound", 0, 0, false, false},
                        {"the no-handle flag cleared", 0, SND_PLAY_NO_HANDLE, false, false},
                        {"a player's sound raised", 5, 0, true, false},
                        {"the voice", 5, AV_CHAR_SOUND_VOICE, true, true}};
  uint32_t id = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSndScriptOf(RecordingSndKind::First).isPlaying = 1;
    AvCharView* v = Char(++id, c.player);
    v->PlaySound(name, c.flags);
    ASSERT_NE(v->oneShot, nullptr);
    Decode();
    ASSERT_TRUE(SndIsPlaying(v->oneShot));
    const uint32_t flags = Played(v->oneShot).flags;
    EXPECT_FALSE(flags & SND_PLAY_NO_HANDLE);
    EXPECT_EQ((flags & SND_PLAY_RAISED) != 0, c.raised);
    EXPECT_EQ(v->voice != nullptr, c.voice);
    if (c.voice) EXPECT_EQ(HandleGetObject(v->voice, SND_HANDLE_KEY), HandleGetObject(v->oneShot, SND_HANDLE_KEY));

    // A second sound while the first plays: nothing new.
    HSound first = HandleDuplicate(v->oneShot);
    v->PlaySound(name, 0);
    EXPECT_EQ(HandleGetObject(v->oneShot, SND_HANDLE_KEY), HandleGetObject(first, SND_HANDLE_KEY));
    // Once it ended the handle is let go, and the next sound plays.
    StopAll();
    v->Update(0.016f);
    EXPECT_EQ(v->oneShot, nullptr);
    RecordingSndScriptOf(RecordingSndKind::First).isPlaying = 1;
    v->PlaySound(name, 0);
    ASSERT_NE(v->oneShot, nullptr);
    EXPECT_NE(HandleGetObject(v->oneShot, SND_HANDLE_KEY), HandleGetObject(first, SND_HANDLE_KEY));
    HandleClose(first);
    AvManagerRemove(v);
  }
}

}  // namespace
