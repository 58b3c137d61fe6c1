/*
 * Plays music pieces from start to end with a test clock and a recording device: a frame moves the
 * clock, runs the decode tasks and then the sound update, so openings, fades and ends fall on
 * exact milliseconds. The pieces stand in a list whose first entry is the current one; later
 * entries wait in the opening state until it has gone. Data comes from MP3 files in the archive,
 * or from the plug-in when one is loaded. Results are read from SndMusicInfo and from the log of
 * device calls, which has to be cleared before a step whose calls are checked alone.
 */
#include "Base/rtl/RiffApi.h"
#include "Engine/Sound/SndCategoryApi.h"
#include "SndMusicTestSupport.h"
#include "support/TestAssert.h"

using namespace sndmusic;
using snddecode::IdName;
using snddecode::CountOps;
using snddecode::Mp3Fixture;

namespace {

// 1152 samples make one MPEG-1 Layer III frame, at 2 bytes for 16-bit mono.
constexpr uint32_t kMono441Ring = 1152 * 2 * SND_STREAM_RING_FRAMES;
constexpr uint32_t kPluginRing = 88200 * 4;  // the stand-in's 22,050 Hz stereo, 4 s

class SndMusic : public SndMusicTest {
 protected:
  RecordingSndScript& Script() { return RecordingSndScriptOf(RecordingSndKind::First); }

  // Works on a copy, so the base keeps its own flags. The caller owns the returned handle and must
  // close it; closing the last one stops the piece.
  HMusic Play(uint32_t id, uint32_t flags = 0, const SndPlayDesc* base = nullptr) {
    SndPlayDesc desc{};
    if (base) desc = *base;
    desc.voice.flags |= SND_CATEGORY_MUSIC | flags;
    return SndMusicPlay(IdName(id).c_str(), &desc);
  }
  void AddMp3(uint32_t id) { m_archive.Add(id, 0, Mp3Fixture(1, 1.0)); }
  // One frame: time passes, the decode thread's pass runs, then the update.
  void Frame(uint32_t ms = 16) {
    m_clock.Advance(ms);
    // The tasks run before the update so that it sees their result in the same frame: a fade that
    // ends on this millisecond is then cleared by this frame, which the tests with Frame(1) rely
    // on.
    SndDecodeRunTasks();
    SndUpdate();
  }
  // Long enough for the reap step to destroy the finished tasks.
  void Settle() {
    for (int i = 0; i < 3; ++i) Frame(SND_DECODE_REAP_MS);
  }
  SndMusicInfo Info(uint32_t index = 0) {
    SndMusicInfo info{};
    EXPECT_TRUE(SndMusicGetInfo(index, &info));
    return info;
  }
  // Frames until the current piece plays.
  void UntilPlaying() {
    // At most 20 frames of 16 ms, 320 ms in total. An empty list ends the loop, because Info()
    // would fail on it. The ASSERT lines below leave this helper and not the calling test.
    for (int i = 0; i < 20 && SndMusicCount() && Info().state != SND_MUSIC_PLAYING; ++i) Frame();
    ASSERT_TRUE(SndMusicCount());
    ASSERT_EQ(Info().state, uint32_t(SND_MUSIC_PLAYING));
  }
  // *a plays (asking not to be interrupted) and *b waits.
  void PlayWithWaiting(HMusic* a, HMusic* b) {
    AddMp3(1001);
    AddMp3(1002);
    // The device then reports the voice as still sounding; at 0 the update would take the piece as
    // finished.
    Script().isPlaying = 1;
    *a = Play(1001, SND_PLAY_NO_INTERRUPT);
    UntilPlaying();
    *b = Play(1002);
  }
  static size_t Count(const std::string& line) {
    const auto& log = RecordingSndLog();
    return size_t(std::count(log.begin(), log.end(), line));
  }
  static std::string PlayLine(const SndMusicInfo& i) {
    return "first.Play(" + std::to_string(i.desc.flags) + "," + std::to_string(i.desc.finalMb) + ")";
  }
  // Adding millibels multiplies gains: a category at -500, a music key at 0 and an envelope of
  // -2000 give -2500. The sum is held between silence and 0. A handle volume may be passed as the
  // argument too when the envelope is 0.
  static int32_t MusicLevel(int32_t envelopeMb) {
    int32_t sum = SndCategoryMillibels(SND_CATEGORY_MUSIC) + envelopeMb +
                  SndCategoryFind(SndCategoryMusicKey())->GetVolume();
    return std::clamp(sum, SND_SILENT_MB, 0);
  }
};

TEST_F(SndMusic, APieceOpensStreamsAndPlays) {
  AddMp3(1001);
  Script().isPlaying = 1;
  HMusic m = Play(1001);
  ASSERT_TRUE(m);
  EXPECT_TRUE(SndMusicIsPlaying(m));
  SndMusicInfo i = Info();
  EXPECT_EQ(i.state, uint32_t(SND_MUSIC_OPENING));
  EXPECT_EQ(i.fadeMs, SND_MUSIC_FADE_MS);
  EXPECT_EQ(i.desc.flags, SND_CATEGORY_MUSIC | SND_PLAY_STREAM | SND_PLAY_HAS_CATEGORY);
  EXPECT_EQ(i.desc.categoryId, SndCategoryMusicKey());

  UntilPlaying();
  i = Info();
  EXPECT_EQ(Count("first.CreateSound(" + std::to_string(i.desc.flags) + "," +
                  std::to_string(kMono441Ring) + ")"),
            1u);
  EXPECT_EQ(Count(PlayLine(i)), 1u);
  EXPECT_EQ(i.desc.finalMb, MusicLevel(0));
  HandleClose(m);
}

TEST_F(SndMusic, NewestOfThreeQuickPiecesPlaysAfterTheFade) {
  for (uint32_t id : {1001u, 1002u, 1003u, 1004u}) AddMp3(id);
  Script().isPlaying = 1;
  HMusic a = Play(1001);
  UntilPlaying();
  SndVoice* voiceA = Info().voice;
  RecordingSndLog().clear();

  // The first of these starts sets the fade going; the next two just join the list, and the last
  // one plays once the fade is over.
  HMusic b = Play(1002), c = Play(1003), d = Play(1004);
  EXPECT_EQ(Info().state, uint32_t(SND_MUSIC_STOPPING));
  EXPECT_EQ(SndMusicCount(), 4u);
  EXPECT_EQ(RecordingSndVoiceRefs(voiceA), 2);  // the stream's and the fade's
  // The fade runs on the decode thread over 1000 ms; nothing new starts.
  Frame(500);
  EXPECT_GE(CountOps("SetVolume"), 1u);
  EXPECT_EQ(SndMusicCount(), 4u);
  EXPECT_EQ(Info(3).state, uint32_t(SND_MUSIC_OPENING));
  Frame(499);
  EXPECT_EQ(SndMusicCount(), 4u);
  // The log was cleared after the first piece had its voice, so a match here would be a second
  // voice opened during the fade.
  EXPECT_EQ(Count("first.CreateSound(" + std::to_string(Info().desc.flags) + "," +
                  std::to_string(kMono441Ring) + ")"),
            0u);
  Frame(1);  // the fade is over: the old piece ends, the middle ones go
  EXPECT_EQ(SndMusicCount(), 1u);
  EXPECT_TRUE(SndMusicIsPlaying(d));
  EXPECT_FALSE(SndMusicIsPlaying(a));
  EXPECT_FALSE(SndMusicIsPlaying(b));
  EXPECT_FALSE(SndMusicIsPlaying(c));
  UntilPlaying();
  for (HMusic h : {a, b, c, d}) HandleClose(h);
}

TEST_F(SndMusic, APieceThatAsksNotToBeInterruptedPlaysToItsEnd) {
  HMusic a, b;
  PlayWithWaiting(&a, &b);
  for (int i = 0; i < 10; ++i) Frame(100);
  EXPECT_EQ(Info().state, uint32_t(SND_MUSIC_PLAYING));
  EXPECT_EQ(Info(1).state, uint32_t(SND_MUSIC_OPENING));
  EXPECT_EQ(CountOps("SetVolume"), 0u);  // no fade

  Script().isPlaying = 0;  // its voice ends
  // The end takes two frames: this update sees that the voice has ended and marks the piece
  // stopping, the next removes it.
  Frame();
  EXPECT_EQ(Info().state, uint32_t(SND_MUSIC_STOPPING));
  Frame();
  EXPECT_FALSE(SndMusicIsPlaying(a));
  ASSERT_EQ(SndMusicCount(), 1u);
  // Set before the waiting piece opens, or its voice would count as ended too.
  Script().isPlaying = 1;
  UntilPlaying();
  EXPECT_TRUE(SndMusicIsPlaying(b));
  HandleClose(a);
  HandleClose(b);
}

TEST_F(SndMusic, FadeAllLimitsItsTimeAndDropsTheWaitingPieces) {
  struct Row {
    // The time is held to 0..3500 ms, so 10000 becomes 3500 and -20 becomes 0.
    int32_t asked, fadeMs;
  } rows[] = {{10000, 3500}, {500, 500}, {0, 0}, {-20, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.asked);
    HMusic a, b;
    PlayWithWaiting(&a, &b);
    RecordingSndLog().clear();
    uint32_t tasks = SndDecodeTaskCount(false);
    SndMusicFadeAll(r.asked);
    EXPECT_FALSE(SndMusicIsPlaying(b));
    EXPECT_EQ(SndMusicCount(), 1u);
    EXPECT_EQ(Info().fadeMs, r.fadeMs);
    EXPECT_EQ(Info().state, uint32_t(SND_MUSIC_STOPPING));
    if (r.fadeMs == 0) {
      // Silent at once, without a fade task.
      EXPECT_EQ(RecordingSndLog(), std::vector<std::string>({"first.IsPlaying()",
                                                             "first.SetVolume(-10000)",
                                                             "first.Release()"}));
      EXPECT_EQ(SndDecodeTaskCount(false), tasks);
    } else {
      EXPECT_EQ(SndDecodeTaskCount(false), tasks + 1);
      // One millisecond short of the fade, 3499 of 3500 in the first row, the piece must remain;
      // the next frame ends it.
      Frame(uint32_t(r.fadeMs) - 1);
      EXPECT_EQ(SndMusicCount(), 1u);
    }
    Frame(1);
    EXPECT_EQ(SndMusicCount(), 0u);
    EXPECT_FALSE(SndMusicIsPlaying(a));
    HandleClose(a);
    HandleClose(b);
    Settle();
  }
}

TEST_F(SndMusic, StopAllAndClosingTheLastHandleStopThePiece) {
  HMusic a, b;
  PlayWithWaiting(&a, &b);
  SndMusicStopAll();
  EXPECT_FALSE(SndMusicIsPlaying(b));
  EXPECT_EQ(Info().state, uint32_t(SND_MUSIC_STOPPING));
  EXPECT_EQ(Info().fadeMs, SND_MUSIC_FADE_MS);
  Frame(SND_MUSIC_FADE_MS);
  EXPECT_EQ(SndMusicCount(), 0u);
  HandleClose(a);
  HandleClose(b);

  // A second reference keeps the piece; the last one stops it.
  HMusic c = Play(1001);
  HMusic c2 = HandleDuplicate(c);
  UntilPlaying();
  HandleClose(c);
  EXPECT_EQ(Info().state, uint32_t(SND_MUSIC_PLAYING));
  // The piece stays in the list without a handle, since it still has to fade.
  HandleClose(c2);
  EXPECT_EQ(Info().state, uint32_t(SND_MUSIC_STOPPING));
  EXPECT_FALSE(Info().hasHandle);
}

TEST_F(SndMusic, PiecesThatCannotPlayEndAndTheNextStarts) {
  HRiff riff = RiffCreate(SND_SCRIPT_FILE_TYPE);
  Array<uint8_t> script;
  RiffSerialize(riff, &script);
  HandleClose(riff);
  struct Row {
    const char* what;
    bool inArchive;
    Bytes bytes;
    // Null where no log line is checked. 0x0007d1 is id 2001 in hex.
    const char* log;
  } rows[] = {
      {"missing", false, {}, "Music '0x0007d1' failed to open (2)"},
      {"empty", true, {}, nullptr},
      {"a sound script", true, Bytes(script.Data(), script.Data() + script.Count()), nullptr},
      {"not MP3", true, Bytes(3000, 0x55), nullptr},
  };
  Script().isPlaying = 1;
  AddMp3(1001);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    LogLines();
    m_archive.Remove(2001, 0);
    if (r.inArchive) m_archive.Add(2001, 0, r.bytes);
    HMusic bad = Play(2001, SND_PLAY_NO_INTERRUPT);  // so that the next one waits
    HMusic next = Play(1001);
    RecordingSndLog().clear();
    for (int i = 0; i < 6 && SndMusicCount() == 2; ++i) Frame();
    ASSERT_EQ(SndMusicCount(), 1u);
    EXPECT_FALSE(SndMusicIsPlaying(bad));
    EXPECT_EQ(CountOps("Play"), 0u);
    if (r.log) {
      std::vector<std::string> lines = LogLines();
      EXPECT_NE(std::find(lines.begin(), lines.end(), r.log), lines.end());
    }
    UntilPlaying();
    HandleClose(bad);
    HandleClose(next);
    // Closing the handle just starts a fade; this removes the piece at once, so the next row
    // begins with an empty list.
    SndMusicDestroyAll();
  }

  // A disk path names itself.
  HMusic disk = SndMusicPlay(u"/nonexistent/xq-music.mp3", [] {
    static SndPlayDesc d{};
    return &d;
  }());
  Frame();
  EXPECT_EQ(SndMusicCount(), 0u);
  bool found = false;
  for (const std::string& line : LogLines()) {
    found |= line.rfind("Music '/nonexistent/xq-music.mp3' failed to open (", 0) == 0;
  }
  EXPECT_TRUE(found);
  HandleClose(disk);
}

TEST_F(SndMusic, VolumeEnvelopeCategoryAndHandleVolume) {
  AddMp3(1001);
  Script().isPlaying = 1;
  SndPlayDesc desc{};
  desc.voice.flags = SND_PLAY_VOLUME_ENVELOPE;
  SndEnvelopeAddMb(desc.envelopes[SND_ENV_VOLUME], -2000, 0);
  SndEnvelopeAddMb(desc.envelopes[SND_ENV_VOLUME], 0, 1000);
  HMusic m = Play(1001, 0, &desc);
  EXPECT_EQ(Info().desc.envelopeMb, -2000);
  UntilPlaying();
  // Opening takes frames and the envelope may already have moved, so its level is read here and
  // not assumed.
  int32_t at = Info().desc.envelopeMb;
  RecordingSndLog().clear();
  Frame(SND_MUSIC_ENVELOPE_MS);  // not more than 49 ms: nothing moves
  EXPECT_EQ(Info().desc.envelopeMb, at);
  EXPECT_EQ(CountOps("SetVolume"), 0u);
  // The 50th millisecond passes the limit, and the step covers the whole 50 ms since the last one,
  // not just this frame.
  Frame(1);
  int32_t moved = Info().desc.envelopeMb;
  EXPECT_EQ(moved, at + 100);  // 50 ms of 2000 mb over 1000 ms
  EXPECT_EQ(Count("first.SetVolume(" + std::to_string(MusicLevel(moved)) + ")"), 1u);
  for (int i = 0; i < 25; ++i) Frame(50);
  EXPECT_EQ(Info().desc.envelopeMb, 0);
  EXPECT_FALSE(Info().desc.flags & SND_PLAY_VOLUME_ENVELOPE);  // its last point reached

  RecordingSndLog().clear();
  SndSetCategoryVolume(SND_CATEGORY_MUSIC, 0.25f);
  // No frame is run: the new category volume reaches the voice within the call.
  EXPECT_EQ(Info().desc.finalMb, MusicLevel(0));
  EXPECT_EQ(RecordingSndLog(),
            std::vector<std::string>({"first.SetVolume(" + std::to_string(MusicLevel(0)) + ")"}));
  SndMusicSetVolume(m, 0.5f);
  EXPECT_EQ(Info().desc.volumeMb, SndGainToMillibels(0.5f));
  EXPECT_EQ(Info().desc.finalMb, MusicLevel(SndGainToMillibels(0.5f)));
  EXPECT_XQ_ASSERT(SndMusicSetVolume(m, 1.5f), "gain outside 0..1");
  SndSetActiveState(0);
  EXPECT_EQ(Info().desc.finalMb, SND_SILENT_MB);
  SndSetActiveState(1);
  HandleClose(m);
}

TEST_F(SndMusic, WithTheNullDeviceAHandleHasNoStream) {
  SndTestReset();
  ASSERT_EQ(SndGetDevice(), SndNullDevice());
  HMusic m = Play(1001);
  ASSERT_TRUE(m);
  EXPECT_FALSE(SndMusicIsPlaying(m));
  EXPECT_EQ(SndMusicCount(), 0u);
  HandleClose(m);
  SndPlayDesc handleless{};
  handleless.voice.flags = SND_PLAY_NO_HANDLE;
  EXPECT_XQ_ASSERT(SndMusicPlay(IdName(1001).c_str(), &handleless), "needs its handle");
}

TEST_F(SndMusic, ParameterWordsReachThePlugin) {
  EXPECT_EQ(SndMusicPluginParams()[0], 1u);
  // Of the two values, 7 becomes the second plug-in word, while 9 is kept as the music state and
  // is not among the words.
  SndMusicPlayVars(7, 9);
  SndSetMapVar(11);
  SndMusicSetPluginParams(3, 4, 5);
  EXPECT_EQ(SndMusicGetState(), 9u);
  const uint32_t expected[6] = {1, 7, 11, 3, 4, 5};
  EXPECT_EQ(std::vector<uint32_t>(SndMusicPluginParams(), SndMusicPluginParams() + 6),
            std::vector<uint32_t>(expected, expected + 6));

  // Loaded after the words were set: they are kept apart from the library and handed over when the
  // piece starts its stream, on the first frame.
  StandInPluginControl* c = LoadOk();
  Script().isPlaying = 1;
  HMusic m = Play(1001);
  Frame();
  EXPECT_EQ(c->startCalls, 1);
  EXPECT_EQ(std::vector<uint32_t>(c->params, c->params + 6),
            std::vector<uint32_t>(expected, expected + 6));
  HandleClose(m);
}

TEST_F(SndMusic, PluginPiecesAndTheirFallbacks) {
  StandInPluginControl* c = LoadOk();
  AddMp3(1001);
  Script().isPlaying = 1;

  // From the plug-in: its volume is the envelope, its ring 4 s of its PCM.
  HMusic m = Play(1001);
  UntilPlaying();
  EXPECT_EQ(Info().desc.envelopeMb, -300);
  EXPECT_EQ(MusicPluginGetState(), SND_PLUGIN_STREAMING);
  // Here the voice gets the stream flag alone; an archive piece passes its full flags.
  EXPECT_EQ(Count("first.CreateSound(" + std::to_string(SND_PLAY_STREAM) + "," +
                  std::to_string(kPluginRing) + ")"),
            1u);
  const Bytes& ring = RecordingSndVoiceBytes(Info().voice);
  ASSERT_EQ(ring.size(), kPluginRing);
  // Low byte first: 0x8000 is -32768 as a signed 16-bit sample, so a ring of zeros would fail
  // here.
  EXPECT_EQ(ring[0] | ring[1] << 8, 0x8000);  // the triangle's first sample
  EXPECT_FALSE(m_archive.OpenFiles());
  // Stopping it ends the plug-in's stream once the fade is over.
  HandleClose(m);
  for (int i = 0; i < 10; ++i) Frame(200);
  EXPECT_EQ(SndMusicCount(), 0u);
  EXPECT_EQ(c->stopCalls, 1);
  EXPECT_EQ(MusicPluginGetState(), SND_PLUGIN_READY);

  // No data from the plug-in is silence.
  c->totalBytes = 0;
  m = Play(1001);
  UntilPlaying();
  const Bytes& silent = RecordingSndVoiceBytes(Info().voice);
  EXPECT_EQ(std::count(silent.begin(), silent.end(), 0), std::ptrdiff_t(kPluginRing));
  HandleClose(m);
  SndMusicDestroyAll();
  Settle();
  c->totalBytes = 0xFFFFFFFF;

  struct Row {
    const char* what;
    uint32_t flags;
    int startResult;
    uint16_t bits;
    // A refused start leaves no stream to stop. A refused format comes after the stream has
    // opened, so that must be stopped when the archive's MP3 takes over.
    int starts, stops;  // plug-in calls the piece makes
  } rows[] = {
      {"never the plug-in", SND_PLAY_NO_PLUGIN, 1, 16, 0, 0},
      {"a refused start", 0, 0, 16, 1, 0},
      {"a refused format", 0, 1, 8, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    c->startCalls = c->stopCalls = 0;
    c->startResult = r.startResult;
    c->format.bitsPerSample = r.bits;
    RecordingSndLog().clear();
    m = Play(1001, r.flags);
    UntilPlaying();
    EXPECT_EQ(c->startCalls, r.starts);
    EXPECT_EQ(c->stopCalls, r.stops);
    // 0 and not -300: the plug-in's volume must not carry over to the MP3.
    EXPECT_EQ(Info().desc.envelopeMb, 0);
    EXPECT_EQ(Count("first.CreateSound(" + std::to_string(Info().desc.flags) + "," +
                    std::to_string(kMono441Ring) + ")"),
              1u);  // the archive's MP3
    HandleClose(m);
    SndMusicDestroyAll();
    Settle();
  }
}

}  // namespace
