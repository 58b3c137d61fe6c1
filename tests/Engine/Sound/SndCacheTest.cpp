#include "SndDecodeTestSupport.h"
#include "support/CpuClock.h"
#include "support/TestAssert.h"

#include <chrono>

using namespace snddecode;

namespace {

class SndCache : public SndDecodeTest {
 protected:
  // Plays `id` and runs its decode to the end; the entry.
  SndCacheEntry* PlayDecoded(uint32_t id, uint32_t flags) {
    Play(id, flags);
    RunTasks();
    SndCacheStep();
    return Entry(id, flags);
  }
};

TEST_F(SndCache, EntriesAreKeyedByFoldedNameAndPlayMode) {
  std::u16string lower = u"sounds/step.mp3", upper = u"SOUNDS/Step.MP3";
  SndCacheCreateInstance(lower.c_str(), nullptr, 0, nullptr);
  SndCacheCreateInstance(upper.c_str(), nullptr, 0, nullptr);
  EXPECT_EQ(SndCacheGetStats().entries, 1u);
  SndCacheCreateInstance(lower.c_str(), nullptr, SND_PLAY_3D, nullptr);
  EXPECT_EQ(SndCacheGetStats().entries, 2u);
  // Flags outside the key share the entry.
  SndCacheCreateInstance(upper.c_str(), nullptr, SND_PLAY_LOOP | 2, nullptr);
  EXPECT_EQ(SndCacheGetStats().entries, 2u);
}

TEST_F(SndCache, UniqueFlagMakesNoInstanceWhileTheEntryHasUsers) {
  m_archive.Add(40, 0, Mp3Fixture(1, 0.2), false);
  Play(40, 0);
  EXPECT_EQ(FakeUser::Made(), 1);
  Play(40, SND_PLAY_UNIQUE);
  EXPECT_EQ(FakeUser::Made(), 1);
  FakeUser::All()[0]->Destroy();
  Play(40, SND_PLAY_UNIQUE);
  EXPECT_EQ(FakeUser::Made(), 2);
}

TEST_F(SndCache, MissingFileIsLoggedAndRefusesItsInstances) {
  Play(0x1234, 0);
  SndCacheEntry* e = Entry(0x1234, 0);
  ASSERT_TRUE(e);
  EXPECT_FALSE(SndCacheEntryGetState(e).valid);
  std::vector<std::string> lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Sound '0x001234' not found"), lines.end());
  EXPECT_TRUE(FakeUser::All().empty());  // refused and destroyed at once
  Play(0x1234, 0);
  EXPECT_EQ(FakeUser::Made(), 2);
  EXPECT_TRUE(FakeUser::All().empty());
  EXPECT_EQ(CountOps("CreateSound"), 0u);

  std::u16string path = u"/nonexistent/folder/boom.mp3";
  SndCacheCreateInstance(path.c_str(), nullptr, 0, nullptr);
  lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Sound '/nonexistent/folder/boom.mp3' not found"),
            lines.end());
}

TEST_F(SndCache, LateContentsKeepTheEntryPendingUntilReady) {
  m_archive.Add(41, 0, Mp3Fixture(1, 0.2), false);
  Play(41, 0);
  SndCacheEntry* e = Entry(41, 0);
  for (int i = 0; i < 3; ++i) {
    SndCacheStep();
    RunTasks();
  }
  EXPECT_TRUE(SndCacheEntryGetState(e).pending);
  EXPECT_EQ(SndDecodeTaskCount(false) + SndDecodeTaskCount(true), 0u);
  ASSERT_EQ(FakeUser::All().size(), 1u);
  EXPECT_EQ(FakeUser::All()[0]->starts, 0);

  m_archive.SetReady(41, 0, true);
  SndCacheStep();  // locks the contents, starts the decode
  EXPECT_EQ(SndDecodeTaskCount(false), 1u);
  EXPECT_EQ(SndDecodePendingCount(), 1u);
  RunTasks();
  SndCacheStep();  // takes the voice, starts the user
  SndCacheEntryState s = SndCacheEntryGetState(e);
  EXPECT_TRUE(s.valid);
  EXPECT_TRUE(s.hasVoice);
  EXPECT_FALSE(s.pending);
  ASSERT_EQ(FakeUser::All().size(), 1u);
  EXPECT_TRUE(FakeUser::All()[0]->voice);
  EXPECT_EQ(m_archive.LockedData(), 0);  // the entry and the task gave their locks back
}

TEST_F(SndCache, StreamDecision) {
  Bytes plain = PaddedTo(Mp3Fixture(1, 0.2), 300 * 1024);
  Bytes amp = WithAmp(plain, 10, 10);
  struct Case {
    const char* what;
    const Bytes* data;
    size_t size;
    uint32_t flags;
    bool stream;
  } cases[] = {
      {"exactly 0x40000 bytes", &plain, 0x40000, 0, false},
      {"one byte more", &plain, 0x40001, 0, true},
      {"300 KiB looping with AMP", &amp, amp.size(), SND_PLAY_LOOP, false},
      {"300 KiB timed with AMP", &amp, amp.size(), SND_PLAY_TIMED, false},
      {"300 KiB looping without AMP", &plain, plain.size(), SND_PLAY_LOOP, true},
      {"300 KiB one-shot with AMP", &amp, amp.size(), 0, true},
      {"AMP counts of zero", nullptr, 0, SND_PLAY_LOOP, true},
  };
  Bytes zeroAmp = WithAmp(plain, 0, 0);
  cases[6].data = &zeroAmp;
  cases[6].size = zeroAmp.size();
  uint32_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SndShouldStream(c.data->data(), uint32_t(c.size), c.flags), c.stream);
    // The entry follows the same rule.
    m_archive.Add(id, 0, Bytes(c.data->begin(), c.data->begin() + long(c.size)));
    Play(id, c.flags);
    SndCacheEntryState s = SndCacheEntryGetState(Entry(id, c.flags));
    EXPECT_EQ(s.streamed, c.stream);
    ++id;
  }
}

TEST_F(SndCache, DecodingIsHeldBackByMutedCategoriesAndPendingDecodes) {
  const Bytes& mp3 = Mp3Fixture(1, 0.2);
  SndSetCategoryVolume(1, 0.0f);
  m_archive.Add(50, 0, mp3);
  m_archive.Add(51, 0, mp3);
  Play(50, 1);  // a one-shot in a muted category: never decoded, never plays
  EXPECT_EQ(SndDecodeTaskCount(false), 0u);
  EXPECT_TRUE(FakeUser::All().empty());
  EXPECT_EQ(m_archive.LockedData(), 0);
  Play(51, 1 | SND_PLAY_LOOP);  // a looping one is
  EXPECT_EQ(SndDecodeTaskCount(false), 1u);
  RunTasks();
  SndCacheStep();
  Reap();

  // The quality level allows this many decodes at once.
  uint32_t limit = SndGetQualitySettings()->maxPendingDecodes;
  for (uint32_t i = 0; i <= limit; ++i) {
    m_archive.Add(60 + i, 0, mp3);
    Play(60 + i, 2);
  }
  EXPECT_EQ(SndDecodePendingCount(), limit);
  // The one held back got no voice and its user was refused.
  EXPECT_EQ(FakeUser::All().size(), size_t{limit} + 1);  // with the looping one
  // A pending decode that finishes makes room for the one held back.
  RunTasks();
  SndCacheStep();
  EXPECT_EQ(SndDecodePendingCount(), limit);  // until the finished tasks are destroyed
  Reap();
  EXPECT_EQ(SndDecodePendingCount(), 0u);
  Play(60 + limit, 2);
  EXPECT_EQ(SndDecodePendingCount(), 1u);
}

// The whole-file decode: one voice made of the trimmed PCM.
TEST_F(SndCache, WholeFileDecodeTrimsByTheAmpCounts) {
  const Bytes& mono = Mp3Fixture(1, 0.2);
  const Bytes& stereo = Mp3Fixture(2, 0.2);
  Bytes monoPcm = PcmOf(mono), stereoPcm = PcmOf(stereo);
  struct Case {
    const char* what;
    Bytes file;
    const Bytes* pcm;
    size_t offset, length;
  } cases[] = {
      {"no header", mono, &monoPcm, 0, monoPcm.size()},
      {"mono skip and drop", WithAmp(mono, 100, 50), &monoPcm, 200, monoPcm.size() - 300},
      // 3 samples of 2 bytes: the start moves down to a whole stereo frame.
      {"stereo odd skip", WithAmp(stereo, 3, 0), &stereoPcm, 4, stereoPcm.size() - 8},
      {"stereo even skip", WithAmp(stereo, 4, 2), &stereoPcm, 8, stereoPcm.size() - 12},
      {"counts beyond the data", WithAmp(mono, 0x7FFFFFFF, 0x7FFFFFFF), &monoPcm, 0, 0},
  };
  uint32_t id = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingSndLog().clear();
    m_archive.Add(id, 0, c.file);
    SndCacheEntry* e = PlayDecoded(id, 0);
    ASSERT_EQ(CountOps("CreateSound"), 1u);
    EXPECT_EQ(RecordingSndLog()[0], "first.CreateSound(0," + std::to_string(c.length) + ")");
    ASSERT_EQ(FakeUser::All().size(), 1u);
    const Bytes& got = RecordingSndVoiceBytes(FakeUser::All()[0]->voice);
    EXPECT_TRUE(got == Bytes(c.pcm->begin() + long(c.offset),
                             c.pcm->begin() + long(c.offset + c.length)));
    EXPECT_EQ(SndCacheEntryGetState(e).accountedBytes, c.length);
    FakeUser::All()[0]->Destroy();
    ++id;
  }
}

TEST_F(SndCache, FailedDuplicateDropsTheVoiceAndDecodesAgain) {
  m_archive.Add(70, 0, Mp3Fixture(1, 0.2));
  SndCacheEntry* e = PlayDecoded(70, 0);
  uint64_t total = SndCacheGetStats().totalBytes;
  EXPECT_GT(total, 0u);
  RecordingSndScriptOf(RecordingSndKind::First).duplicateFails = 1;
  RecordingSndLog().clear();
  Play(70, 0);
  // The second user was refused; the entry let its voice and bytes go.
  EXPECT_EQ(FakeUser::All().size(), 1u);
  EXPECT_EQ(CountOps("Release"), 1u);  // the entry's own
  SndCacheEntryState s = SndCacheEntryGetState(e);
  EXPECT_FALSE(s.hasVoice);
  EXPECT_TRUE(s.valid);
  EXPECT_TRUE(s.pending);
  EXPECT_EQ(SndCacheGetStats().totalBytes, 0u);
  Reap();  // the first decode's task goes; the update's cache step decodes again
  EXPECT_EQ(SndDecodePendingCount(), 1u);
  RunTasks();
  SndCacheStep();
  EXPECT_TRUE(SndCacheEntryGetState(e).hasVoice);
  EXPECT_EQ(SndCacheGetStats().totalBytes, total);
}

TEST_F(SndCache, BudgetFollowsTheMachinesMemory) {
  struct Case {
    uint32_t mb;
    uint32_t budget;
  } cases[] = {{128, 16}, {256, 16}, {271, 16}, {272, 32}, {300, 32}, {399, 32}, {400, 64}, {512, 64}};
  for (const Case& c : cases) EXPECT_EQ(SndCacheBudgetForMb(c.mb), c.budget << 20) << c.mb;
}

TEST_F(SndCache, EvictionTakesTheOldestIdleEntryAndNeverOneWithUsers) {
  const Bytes& mp3 = Mp3Fixture(1, 0.2);
  for (uint32_t id : {80u, 81u, 82u}) {
    m_archive.Add(id, 0, mp3);
    PlayDecoded(id, 0);
  }
  uint64_t each = SndCacheGetStats().totalBytes / 3;
  // 81 goes idle first, then 80; 82 keeps its user.
  FakeUser::All()[1]->Destroy();
  FakeUser::All()[0]->Destroy();
  SndCacheTestSetBudget(3 * each);
  SndCacheEvict();
  EXPECT_FALSE(Entry(81, 0));
  EXPECT_TRUE(Entry(80, 0));
  EXPECT_EQ(SndCacheGetStats().totalBytes, 2 * each);
  SndCacheTestSetBudget(1);
  SndCacheEvict();
  EXPECT_FALSE(Entry(80, 0));
  EXPECT_TRUE(Entry(82, 0));
  EXPECT_EQ(SndCacheGetStats().totalBytes, each);
  EXPECT_EQ(SndCacheGetStats().idle, 0u);
}

TEST_F(SndCache, ReleasingMoreThanTheCountedBytesIsFatal) {
  m_archive.Add(85, 0, Mp3Fixture(1, 0.2));
  SndCacheEntry* e = PlayDecoded(85, 0);
  uint32_t bytes = SndCacheEntryGetState(e).accountedBytes;
  EXPECT_XQ_ASSERT(e->ReleaseStreamAccounting(bytes + 1), "more bytes");
}

struct FakeScriptCode final : CHandleObject {};

TEST_F(SndCache, ScriptFilesAreLoadedThroughTheHookAndSurviveThePurge) {
  static std::vector<std::string> loaded;
  loaded.clear();
  SndGetCacheHooks()->scriptLoad = [](const wchar* name, HandleRec* riff) -> HSndScriptCode {
    loaded.push_back(NarrowText(name));
    EXPECT_TRUE(riff);
    return HandleCreate(new FakeScriptCode(), "HSndScriptCode", HandleKey("scod"));
  };
  Bytes script = {'f', 'f', 'b', 'q', 8, 1, 0, 0, 0, 2, 0, 0, 0, 7, 7};
  m_archive.Add(90, 0, script);
  m_archive.Add(91, 0, Mp3Fixture(1, 0.2));
  Play(90, 0);
  SndCacheEntry* s = Entry(90, 0);
  EXPECT_EQ(loaded, std::vector<std::string>{NarrowText(IdName(90).c_str())});
  EXPECT_TRUE(s->HoldsScript());
  EXPECT_EQ(SndCacheEntryGetState(s).accountedBytes, script.size());
  ASSERT_EQ(FakeUser::All().size(), 1u);
  EXPECT_TRUE(FakeUser::All()[0]->scriptRunning);
  EXPECT_EQ(CountOps("CreateSound"), 0u);
  PlayDecoded(91, 0);
  for (FakeUser* u : std::vector<FakeUser*>(FakeUser::All())) u->Destroy();

  SndCachePurge();
  EXPECT_TRUE(Entry(90, 0));
  EXPECT_FALSE(Entry(91, 0));
  EXPECT_EQ(SndCacheGetStats().totalBytes, script.size());

  // Without a loader the script entry holds nothing and refuses its users.
  SndGetCacheHooks()->scriptLoad = nullptr;
  m_archive.Add(92, 0, script);
  Play(92, 0);
  EXPECT_FALSE(SndCacheEntryGetState(Entry(92, 0)).valid);
}

// A looping sound script can give one entry hundreds of users. Each play
// used to walk the user list once per user: the plays below took some 18 s
// under the sanitizers, and half a second now on a quiet machine (2 s seen on
// a loaded one, so the bound leaves room for that and still catches the walk).
TEST_F(SndCache, PlaysOfAnEntryWithManyUsersStayCheap) {
  SndGetCacheHooks()->scriptLoad = [](const wchar*, HandleRec*) -> HSndScriptCode {
    return HandleCreate(new FakeScriptCode(), "HSndScriptCode", HandleKey("scod"));
  };
  m_archive.Add(93, 0, Bytes{'f', 'f', 'b', 'q', 8, 1, 0, 0, 0, 2, 0, 0, 0, 7, 7});
  constexpr int kPlays = 3000;
  const auto start = ThreadCpuTime();
  for (int i = 0; i < kPlays; ++i) Play(93, 0);
  const auto took = ThreadCpuTime() - start;
  ASSERT_EQ(FakeUser::All().size(), size_t(kPlays));
  for (FakeUser* u : FakeUser::All()) EXPECT_TRUE(u->scriptRunning);
  for (FakeUser* u : std::vector<FakeUser*>(FakeUser::All())) u->Destroy();
  EXPECT_LT(took, std::chrono::seconds(8));
}

TEST_F(SndCache, FilteredSoundsGetALevelFilterOnTheirEntry) {
  m_archive.Add(95, 0, Mp3Fixture(1, 0.2));
  SndCacheEntry* e = PlayDecoded(95, SND_PLAY_FILTERED);
  ASSERT_TRUE(SndCacheEntryGetState(e).hasFilter);
  // The first read jumps to the newest level: a sine at full scale has one.
  e->AdvanceFilter(0);
  EXPECT_GT(e->FilterValue(), 0.0f);
  EXPECT_LE(e->FilterValue(), 0.4f);
}

TEST_F(SndCache, CategoryChangesReachEveryUser) {
  m_archive.Add(96, 0, Mp3Fixture(1, 0.2));
  m_archive.Add(97, 0, Mp3Fixture(1, 0.2));
  PlayDecoded(96, 0);
  PlayDecoded(97, 0);
  SndCacheCategoryChanged(3);
  for (FakeUser* u : FakeUser::All()) EXPECT_EQ(u->categories, std::vector<uint32_t>{3});
}

}  // namespace
