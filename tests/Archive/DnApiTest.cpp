// The download layer against a scripted file client: request flags, batches,
// records, waiters, suspension, progress and the names other modules use.
#include "Archive/DnApi.h"

#include "Base/rtl/ConstManifestApi.h"
#include "support/TestAssert.h"
#include "Main/ExeStartupApi.h"
#include "support/fakes/ContextHarness.h"
#include "support/fakes/FakeClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records what the download layer asks of the file client and answers from fields the tests set.
// Nothing moves by itself, so a test plays a download by changing the counts and the state between
// polls.
struct FakeFc {
  struct Request {
    std::vector<uint32_t> ids;
    uint32_t flags;
  };
  std::vector<Request> requests;
  std::map<uint32_t, uint32_t> groupStates;  // absent: 1 (in progress)
  std::vector<uint32_t> cancelled;
  std::vector<uint32_t> modes;
  std::vector<bool> autoCommits;
  // With 3 the layer takes the download as complete, runs the completion waiters and drops its
  // records; with 2 it does not.
  uint32_t state = 2;
  FcStats stats{};
  // Groups are numbered from 1 in the order of the requests, so the numbers in the tests can be
  // read off the calls: the third request is group 3.
  uint32_t nextGroup = 1;
  std::string trace;
};

// The operations below capture nothing and reach the current fake through this pointer, so it must
// be set before the layer can call them.
FakeFc* g_fc = nullptr;

const DnFcOps kFakeOps = {
    [](const uint32_t* ids, uint32_t count, uint32_t flags) {
      g_fc->requests.push_back({std::vector<uint32_t>(ids, ids + count), flags});
      g_fc->trace += "req" + std::to_string(flags) + ";";
      return g_fc->nextGroup++;
    },
    [](uint32_t group) {
      auto it = g_fc->groupStates.find(group);
      return it == g_fc->groupStates.end() ? 1u : it->second;
    },
    [](uint32_t group) {
      g_fc->cancelled.push_back(group);
      g_fc->trace += "cancel" + std::to_string(group) + ";";
    },
    [](uint32_t mode) {
      g_fc->modes.push_back(mode);
      g_fc->trace += "mode" + std::to_string(mode) + ";";
    },
    [](FcStats* out) {
      *out = g_fc->stats;
      return g_fc->state;
    },
    [] { return 0; },
    [](bool on) {
      g_fc->autoCommits.push_back(on);
      g_fc->trace += on ? "commit1;" : "commit0;";
    },
};

class DnApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XqInstallThrowingAssertHook();
    clock_ = std::make_unique<FakeClock>();
    fc_ = std::make_unique<FakeFc>();
    g_fc = fc_.get();
    // The fake goes in before the reset, so calls made by the reset reach it and not the real file
    // client. TearDown keeps the same rule by resetting before it takes the fake out.
    DnTestSetFcOps(&kFakeOps);
    DnTestReset();
  }
  void TearDown() override {
    DnTestReset();
    DnTestSetFcOps(nullptr);
    g_fc = nullptr;
  }

  struct Report {
    uint32_t token, percent, status, bytes, rate;
    int32_t filesLeft;
  };
  Report Poll() {
    Report r{};
    DnPollProgress(&r.token, &r.percent, &r.status, &r.bytes, &r.rate, &r.filesLeft);
    return r;
  }
  uint32_t Progress(uint32_t state = 2) {
    uint32_t token, percent, progress, status, bytes, rate;
    int32_t left;
    DnTrackPoll(state, fc_->stats, &token, &percent, &progress, &status, &bytes, &rate, &left);
    return progress;
  }
  // The hold shows as an unknown file count while files are outstanding, and
  // on a disabled layer as 0 %.
  bool Holding() {
    // Five files are created and settled but none is released, so five count as left and a hold
    // turns that number into -1. The test's own counts are put back afterwards.
    FcStats saved = fc_->stats;
    fc_->stats = FcStats{};
    fc_->stats.created = 5;
    fc_->stats.settled = 5;
    uint32_t token, status, bytes, rate;
    int32_t left;
    uint32_t percent;
    DnTrackPoll(2, fc_->stats, &token, &percent, nullptr, &status, &bytes, &rate, &left);
    fc_->stats = saved;
    return DnIsEnabled() ? left == -1 : percent == 0;
  }

  std::unique_ptr<FakeClock> clock_;
  std::unique_ptr<FakeFc> fc_;
};

const uint32_t kIds[] = {0x2064, 0x2100, 0x2200};

TEST_F(DnApiTest, RequestFlagsBecomeFileClientFlags) {
  // The base value is 1; flag 8 makes it 0 and flag 0x10 makes it 2, even together with 8. Flag 4
  // then adds 0x20 and flag 0x20 adds 0x40, so 4 | 0x20 | 0x10 gives 2 + 0x20 + 0x40 = 0x62. The
  // bits in the last row change nothing.
  struct Case {
    uint32_t flags, fcFlags;
  } cases[] = {
      {0, 1},         {1, 1},          {2, 1},           {8 | 1, 0},        {8 | 0x10000, 0},
      {0x10, 2},      {0x10 | 8 | 1, 2}, {4, 1 | 0x20},  {0x20, 1 | 0x40}, {4 | 0x20 | 0x10, 2 | 0x60},
      {0x40 | 0x80 | 0x1000 | 0x80000000u, 1},
  };
  for (const Case& c : cases) {
    fc_->requests.clear();
    DnRequestFiles(3, kIds, c.flags);
    ASSERT_EQ(fc_->requests.size(), 1u) << std::hex << c.flags;
    EXPECT_EQ(fc_->requests[0].flags, c.fcFlags) << std::hex << c.flags;
    EXPECT_EQ(fc_->requests[0].ids, std::vector<uint32_t>(kIds, kIds + 3));
  }
  EXPECT_TRUE(DnIsPending());
}

TEST_F(DnApiTest, ProgramErrorsStopWithAnAssertion) {
  EXPECT_XQ_ASSERT(DnRequestGroup(0, kIds, 0), "no ids");
  // Flag 8 is refused on its own, while 8 | 1 and 8 | 0x10000 pass in the table of the test above.
  EXPECT_XQ_ASSERT(DnRequestGroup(1, kIds, 8), "urgent");
  EXPECT_XQ_ASSERT(DnSetMode(5), "mode above 4");
  // The second argument makes the tracking exclusive, and 8 | 1 is then refused. The same request
  // passes once tracking has ended, so the window and not the flags was the cause.
  DnTrackBegin(0, 1);
  EXPECT_XQ_ASSERT(DnRequestGroup(1, kIds, 9), "exclusive");
  DnTrackEnd();
  EXPECT_NO_THROW(DnRequestGroup(1, kIds, 9));
  DnInit(0);
  EXPECT_XQ_ASSERT(DnRequestGroup(1, kIds, 0), "disabled");
  FcStats stats{};
  uint32_t a, b, c, d;
  int32_t e;
  EXPECT_XQ_ASSERT(DnTrackPoll(5, stats, &a, nullptr, nullptr, &b, &c, &d, &e), "state");
}

TEST_F(DnApiTest, ModesSetTheFileClientMode) {
  // Indexed by mode: 0 and 3 share a word, as do 1 and 2, and 4 has its own. Each of the two calls
  // below must send it once, hence two equal entries.
  const uint32_t words[] = {1, 0x40000002, 0x40000002, 1, 0xC0000002};
  for (uint32_t mode = 0; mode <= 4; ++mode) {
    fc_->modes.clear();
    DnSetMode(mode);
    DnSetClientPhase(mode);
    EXPECT_EQ(fc_->modes, std::vector<uint32_t>(2, words[mode])) << mode;
  }
}

TEST_F(DnApiTest, BatchModeCollectsRequestsWithEqualFlags) {
  // In mode 1 requests wait and join as long as their flags are equal. Other flags or a return to
  // mode 0 send what has gathered, as one request with one group.
  DnSetMode(1);
  DnRequestFiles(2, kIds, 0x11);
  DnRequestFiles(1, kIds + 2, 0x11);
  EXPECT_TRUE(fc_->requests.empty());
  DnRequestFiles(1, kIds, 0x10);  // other flags: the earlier batch goes first
  ASSERT_EQ(fc_->requests.size(), 1u);
  EXPECT_EQ(fc_->requests[0].ids, std::vector<uint32_t>(kIds, kIds + 3));
  EXPECT_EQ(DnTestRecordGroups(0), std::vector<int32_t>{1});
  DnSetMode(0);
  ASSERT_EQ(fc_->requests.size(), 2u);
  EXPECT_EQ(fc_->requests[1].ids, std::vector<uint32_t>{kIds[0]});
  EXPECT_EQ(DnSubmitBatch(), 0);  // empty
}

TEST_F(DnApiTest, ReleaseFlagFreesTheHoldWhenHandedOver) {
  // A 1 as first argument starts tracking with a hold, and flag 2 lifts it. For a collected
  // request the hold stays until the batch is submitted, because until then the file client knows
  // nothing of the files.
  DnTrackBegin(1, 0);
  DnSetMode(2);
  DnRequestFiles(3, kIds, 2);
  EXPECT_TRUE(Holding()) << "a collected request has not been handed over yet";
  EXPECT_EQ(DnSubmitBatch(), 1);
  EXPECT_FALSE(Holding());

  DnTrackBegin(1, 0);
  DnRequestFiles(0, kIds, 2);  // nothing to ask for, but the hold goes
  EXPECT_FALSE(Holding());
  DnTrackBegin(1, 0);
  DnInit(0);
  DnRequestFiles(3, kIds, 2);  // a disabled layer still releases
  EXPECT_FALSE(Holding());
  EXPECT_EQ(fc_->requests.size(), 1u);
}

TEST_F(DnApiTest, RecordsAreKeptAndFlushed) {
  // Bit 1 puts a request on list 0 and 0x10000 puts it on list 1, which wins when both are set.
  // Without either bit no record is kept.
  DnRequestFiles(1, kIds, 1);           // kept, group 1
  DnRequestFiles(1, kIds, 0x10000);     // manifest, group 2
  DnRequestFiles(1, kIds, 0x10001);     // manifest only, group 3
  DnRequestFiles(1, kIds, 0x10);        // no record, group 4
  DnRequestFiles(1, kIds, 9);           // kept, group 5
  EXPECT_EQ(DnTestRecordGroups(0), (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(DnTestRecordGroups(1), (std::vector<int32_t>{2, 3}));
  // States 3 and 4 leave nothing to cancel, so groups 1 and 3 are just dropped. Group 5 in state 2
  // and group 2 in the default state 1 are cancelled, list 0 before list 1.
  fc_->groupStates[1] = 3;
  fc_->groupStates[3] = 4;
  fc_->groupStates[5] = 2;
  DnFlushRequests();
  EXPECT_EQ(fc_->cancelled, (std::vector<uint32_t>{5, 2}));
  EXPECT_TRUE(DnTestRecordGroups(0).empty());
  EXPECT_TRUE(DnTestRecordGroups(1).empty());
  fc_->trace.clear();
  DnCancelPending();
  EXPECT_EQ(fc_->trace, "");
}

TEST_F(DnApiTest, ManifestRequestsReplaceTheIncompleteOnes) {
  uint32_t n1 = 0, n2 = 0;
  const uint32_t* m1 = ConstManifestGet(1, &n1);
  const uint32_t* m2 = ConstManifestGet(2, &n2);
  DnRequestFiles(1, kIds, 0x10000);  // group 1, incomplete
  DnRequestFiles(1, kIds, 0x10000);  // group 2, complete
  fc_->groupStates[2] = 3;
  DnRequestFiles(1, kIds, 1);        // group 3, kept: untouched
  DnRequestManifest1And2();
  EXPECT_EQ(fc_->cancelled, std::vector<uint32_t>{1});
  ASSERT_EQ(fc_->requests.size(), 5u);
  EXPECT_EQ(fc_->requests[3].ids, std::vector<uint32_t>(m1, m1 + n1));
  EXPECT_EQ(fc_->requests[3].flags, 1u);
  EXPECT_EQ(fc_->requests[4].ids, std::vector<uint32_t>(m2, m2 + n2));
  EXPECT_EQ(fc_->requests[4].flags, 0u);
  EXPECT_EQ(DnTestRecordGroups(1), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(DnTestRecordGroups(0), std::vector<int32_t>{3});

  // Cancels both manifest groups, which are still in progress, and keeps no record of the new
  // request, so list 1 ends up empty.
  DnRequestManifest1();
  EXPECT_EQ(fc_->cancelled, (std::vector<uint32_t>{1, 4, 5}));
  EXPECT_TRUE(DnTestRecordGroups(1).empty());
  EXPECT_EQ(fc_->requests.back().ids.size(), n1);
}

TEST(DnManifestTest, ListsAreSortedUniqueAndSpanTheirRanges) {
  struct Case {
    uint32_t count, first, last;
  } cases[] = {{4711, 0x2064, 0x5CA1F}, {3649, 0x20CE, 0x5C845}, {109, 0x17EF2, 0x5BC9E}};
  // The loop indexes the table by manifest, so a new manifest needs a row here.
  for (uint32_t i = 0; i < CONST_MANIFEST_COUNT; ++i) {
    uint32_t n = 0;
    const uint32_t* ids = ConstManifestGet(i, &n);
    ASSERT_EQ(n, cases[i].count);
    EXPECT_EQ(ids[0], cases[i].first);
    EXPECT_EQ(ids[n - 1], cases[i].last);
    for (uint32_t k = 1; k < n; ++k) ASSERT_LT(ids[k - 1], ids[k]) << i << " at " << k;
  }
  uint32_t n = 7;
  EXPECT_EQ(ConstManifestGet(3, &n), nullptr);
  EXPECT_EQ(n, 0u);
}

// Waiters log their calls here; some act on the layer while called.
std::vector<std::string> g_calls;
std::function<void()> g_during;
// The action is taken out before it runs, so it runs once even if WaitA is called again. The
// results 7, 8 and 9 tell the waiters apart.
int WaitA() { g_calls.push_back("A"); if (g_during) { auto f = g_during; g_during = nullptr; f(); } return 7; }
int WaitB() { g_calls.push_back("B"); return 8; }
int WaitC() { g_calls.push_back("C"); return 9; }

TEST_F(DnApiTest, WaitersRunWhenFilesArriveAndWhenComplete) {
  g_calls.clear();
  // With nothing pending the waiter runs inside the call and its result is passed on; a waiter
  // that is put off gives 0, as below.
  EXPECT_EQ(DnWhenReady(WaitA, 0), 7) << "nothing pending: at once";
  EXPECT_EQ(g_calls, std::vector<std::string>{"A"});
  g_calls.clear();

  DnRequestFiles(3, kIds, 1);
  EXPECT_EQ(DnWhenReady(WaitA, 0), 0);
  EXPECT_EQ(DnWhenReady(WaitA, 0), 0);
  // The second argument 1 waits for the file client to report completion, whereas 0 waits until
  // the files asked for are settled.
  DnWhenReady(WaitB, 1);
  fc_->stats.created = 3;
  fc_->stats.settled = 2;
  Poll();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(DnIsPending());

  fc_->stats.settled = 3;
  fc_->state = 2;
  Poll();
  EXPECT_EQ(g_calls, std::vector<std::string>{"A"}) << "kept once; completion still waits";
  EXPECT_FALSE(DnIsPending());
  EXPECT_EQ(DnTestRecordGroups(0).size(), 1u);

  fc_->state = 3;
  uint32_t bytes = 1;
  DnPollDownloads(&bytes);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(DnTestRecordGroups(0).empty());
  EXPECT_EQ(bytes, 0u);
}

TEST_F(DnApiTest, WaitersMayChangeTheSetsWhileCalled) {
  g_calls.clear();
  fc_->stats.created = 1;
  fc_->stats.settled = 0;
  DnRequestFiles(1, kIds, 0);
  DnWhenReady(WaitA, 0);
  DnWhenReady(WaitB, 0);
  // A asks for more and adds C; B is cancelled by A when A runs first.
  g_during = [] {
    // Both the removal and the addition change the set while the layer is working through it. The
    // new request also makes the layer pending again, yet C is expected in this pass.
    DnCancelWhenReady(WaitB);
    DnRequestFiles(1, kIds, 0);
    DnWhenReady(WaitC, 0);
  };
  fc_->stats.settled = 1;
  Poll();
  // Whichever of A and B runs first, A's actions take effect and C runs in the same pass.
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "A"), g_calls.end());
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "C"), g_calls.end());
  bool bFirst = g_calls[0] == "B";
  // B before A gives B, A, C; A before B cancels B in time and leaves A, C.
  EXPECT_EQ(g_calls.size(), bFirst ? 3u : 2u);

  g_calls.clear();
  DnRequestFiles(1, kIds, 0);
  DnWhenReady(WaitA, 1);
  DnCancelWhenReady(WaitA);
  fc_->state = 3;
  Poll();
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(DnApiTest, SuspensionCancelsAndAsksAgainInListOrder) {
  DnRequestFiles(1, kIds, 1);           // group 1, incomplete
  DnRequestFiles(1, kIds + 1, 1);       // group 2, complete
  DnRequestFiles(1, kIds + 2, 0x10000); // group 3, incomplete
  fc_->groupStates[2] = 3;
  // All files are settled but the state is still 2, so pending clears while the three records stay
  // for the pause to work on.
  fc_->stats.created = fc_->stats.settled = 3;
  Poll();  // pending clears; the file client is not complete
  ASSERT_FALSE(DnIsPending());

  DnSetPaused(1);
  EXPECT_TRUE(DnIsSuspended());
  // Groups 1 and 3 are cancelled but keep their records for later. Group 2 is complete, so its
  // record is dropped and it isn't asked for again.
  EXPECT_EQ(fc_->cancelled, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(DnTestRecordGroups(0), std::vector<int32_t>{1});
  // While paused, a direct request gives -1 and sends nothing. DnRequestFiles still records its
  // ids, with -1 as the group, so that they are asked for on resume.
  EXPECT_EQ(DnRequestGroup(1, kIds, 1), -1);
  DnRequestFiles(1, kIds + 1, 1);
  EXPECT_FALSE(DnIsPending());
  EXPECT_EQ(DnTestRecordGroups(0), (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(fc_->requests.size(), 3u);
  fc_->state = 3;
  Poll();  // complete while suspended: the records stay
  EXPECT_EQ(DnTestRecordGroups(0).size(), 2u);

  DnSetPaused(0);
  EXPECT_FALSE(DnIsSuspended());
  ASSERT_EQ(fc_->requests.size(), 6u);
  // List 0 goes first, in its own order, then list 1. The records take the new groups 4 to 6,
  // including the one that had -1.
  EXPECT_EQ(fc_->requests[3].ids, std::vector<uint32_t>{kIds[0]});
  EXPECT_EQ(fc_->requests[4].ids, std::vector<uint32_t>{kIds[1]});
  EXPECT_EQ(fc_->requests[5].ids, std::vector<uint32_t>{kIds[2]});
  EXPECT_EQ(DnTestRecordGroups(0), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(DnTestRecordGroups(1), std::vector<int32_t>{6});
  EXPECT_TRUE(DnIsPending());
}

// A disabled layer reports 100 % at once unless a hold keeps it at 0 %. The status is 4 in both
// cases, so the percentage alone tells them apart.
TEST_F(DnApiTest, DisabledLayerReportsDoneOrHeld) {
  DnInit(0);
  DnTrackBegin(0, 0);
  Report r = Poll();
  EXPECT_EQ(r.percent, 100u);
  EXPECT_EQ(r.status, 4u);
  EXPECT_EQ(r.token, 100u);
  EXPECT_EQ(r.filesLeft, -1);
  DnTrackBegin(1, 0);
  r = Poll();
  EXPECT_EQ(r.percent, 0u);
  EXPECT_EQ(r.status, 4u);
}

// Progress of a download where every byte needed is `total`: about 4095 x bytes / total.
uint32_t Expected(double bytes, double remaining) {
  // With 146432 bytes done and 15360 + 131072 = 146432 to go, the share is half: 2047.5, rounded
  // to 2048.
  return uint32_t(std::lround(4095.0 * bytes / (bytes + remaining)));
}

TEST_F(DnApiTest, AverageFileSizeStartsAt15360AndBlends) {
  // In the second row 16 files are settled: 655360 / 16 = 40960 measured, averaged with 15360 to
  // 28160. With 40 settled, the third row uses the measured 20000 alone.
  struct Case {
    uint32_t created, settled, released, bytes;
    double average;
  } cases[] = {
      {1, 0, 0, 146432, 15360},                           // nothing downloaded yet
      {32, 16, 20, 16 * 40960, (40960 + 15360) / 2.0},    // the mean of measured and 15,360
      {64, 40, 40, 40 * 20000, 20000},                    // 32 files or more: measured alone
  };
  for (const Case& c : cases) {
    fc_->stats = FcStats{};
    DnTrackBegin(0, 0);
    clock_->Advance(100000);  // slow files: no skip allowance
    fc_->stats.created = c.created;
    fc_->stats.settled = c.settled;
    fc_->stats.released = c.released;
    fc_->stats.totalBytes = c.bytes;
    double remaining = (c.created - c.settled) * c.average + 131072;
    // Each step rounds up, so the progress trails the exact share a little.
    EXPECT_NEAR(Progress(), Expected(c.bytes, remaining), 30) << c.created;
  }
}

TEST_F(DnApiTest, ProgressWaitsForEveryFileAndNeverGoesBack) {
  DnTrackBegin(0, 0);
  fc_->stats.created = 2;
  uint32_t last = 0;
  for (uint32_t bytes = 0; bytes <= 400000; bytes += 20000) {
    clock_->Advance(1000);
    fc_->stats.totalBytes = bytes;
    fc_->stats.settled = bytes >= 200000 ? 1 : 0;
    fc_->stats.released = fc_->stats.settled;
    uint32_t p = Progress();
    EXPECT_GE(p, last);
    last = p;
  }
  // Both files are settled but one isn't released. Bytes alone can't finish the download: status 3
  // and one file left stay until the release.
  fc_->stats.settled = 2;
  fc_->stats.totalBytes = 100000000;
  clock_->Advance(1000);
  EXPECT_EQ(Progress(), 4095u) << "all bytes, one file not finished";
  Report r = Poll();
  EXPECT_EQ(r.status, 3u);
  EXPECT_EQ(r.filesLeft, 1);
  fc_->stats.released = 2;
  r = Poll();
  EXPECT_EQ(r.percent, 100u);
  EXPECT_EQ(r.status, 4u);
  EXPECT_EQ(r.filesLeft, 0);
}

// A first group finishes (100 %), then a larger one is asked for while the
// window stays open: the value goes back to the share of the whole download.
TEST_F(DnApiTest, FilesAskedForAfterEverythingFinishedBringTheShareBack) {
  DnTrackBegin(0, 0);
  fc_->stats.created = fc_->stats.settled = fc_->stats.released = 1;
  fc_->stats.totalBytes = 20000;
  clock_->Advance(1000);
  EXPECT_EQ(Poll().percent, 100u);

  // The new files outweigh the old one: roughly 20000 of 28 million bytes are done, under 1 %. The
  // value may fall here because all the files counted before had finished.
  fc_->stats.created = 1 + 1816;
  clock_->Advance(1000);
  Report r = Poll();
  EXPECT_LE(r.percent, 1u);
  EXPECT_EQ(r.status, 2u);
  EXPECT_EQ(r.filesLeft, 1816);

  // Half of them, at the first guess of their size.
  fc_->stats.settled = fc_->stats.released = 1 + 908;
  fc_->stats.totalBytes = 20000 + 908 * 15360;
  clock_->Advance(100000);
  // 908 files at 15360 bytes and the fixed 131072 make 14077952 to go against 13966880 done, an
  // expected value of about 2039.
  const double remaining = 908 * 15360.0 + 131072;
  EXPECT_NEAR(Progress(), Expected(fc_->stats.totalBytes, remaining), 30);
  EXPECT_EQ(Poll().filesLeft, 908);

  fc_->stats.settled = fc_->stats.released = fc_->stats.created;
  EXPECT_EQ(Poll().percent, 100u);
}

TEST_F(DnApiTest, FastFilesDoNotMakeTheFileBoundJump) {
  // The bound is (released + 1) * 4096 / created, rounded. With no time passed the 90 released
  // files leave both counts, and 1 * 4096 / 10 gives 410. After a second they stay in, and 91 *
  // 4096 / 100 gives 3727.
  struct Case {
    uint32_t elapsedMs, bound;
  } cases[] = {
      {0, (1 * 4096 + 5) / 10},     // 90 files in no time: taken out of the count
      {1000, (91 * 4096 + 50) / 100},
  };
  for (const Case& c : cases) {
    fc_->stats = FcStats{};
    DnTrackBegin(0, 0);
    clock_->Advance(c.elapsedMs);
    fc_->stats.created = 100;
    fc_->stats.settled = 99;
    fc_->stats.released = 90;
    fc_->stats.totalBytes = 100000000;
    EXPECT_EQ(Progress(), c.bound) << c.elapsedMs;
  }
}

TEST_F(DnApiTest, RateFromTheSampleRing) {
  // A first sample has no interval and gives 0; after it, 1000 bytes in 100 ms make 10000 a
  // second. A poll without new bytes lowers the rate but doesn't clear it at once. In the last
  // case 100000000 bytes times 1000 no longer fits 32 bits.
  struct Step {
    uint32_t advanceMs, bytes, rate;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"one sample", {{100, 1000, 0}}},
      {"steady", {{100, 1000, 0}, {100, 2000, 10000}, {100, 3000, 10000}}},
      {"pause", {{100, 1000, 0}, {100, 2000, 10000}, {500, 2000, 2500}}},
      {"100 MB/s", {{1000, 1000000, 0}, {1000, 101000000, 100000000}}},
  };
  for (const Case& c : cases) {
    fc_->stats = FcStats{};
    fc_->stats.created = 1000;
    DnTrackBegin(0, 0);
    for (const Step& s : c.steps) {
      clock_->Advance(s.advanceMs);
      fc_->stats.totalBytes = s.bytes;
      EXPECT_EQ(Poll().rate, s.rate) << c.name << " at " << s.bytes;
    }
  }
}

TEST_F(DnApiTest, TokenChangesExactlyWhenAShownFigureChanges) {
  DnTrackBegin(0, 0);
  fc_->stats.created = 10;
  Report last = Poll();
  // The table mixes real changes with repeats of the step before, so that both a missed change and
  // a needless one would show in the token.
  struct Step {
    uint32_t advanceMs, settled, released, bytes, state;
  } steps[] = {{0, 0, 0, 0, 2},        {10, 0, 0, 0, 2},       {100, 1, 1, 30000, 2},
               {0, 1, 1, 30000, 2},    {100, 5, 2, 60000, 2},  {100, 5, 3, 60000, 2},
               {0, 5, 3, 60000, 4},    {0, 5, 3, 60000, 4},    {100, 10, 10, 90000, 3}};
  for (const Step& s : steps) {
    clock_->Advance(s.advanceMs);
    fc_->stats.settled = s.settled;
    fc_->stats.released = s.released;
    fc_->stats.totalBytes = s.bytes;
    fc_->state = s.state;
    Report r = Poll();
    bool shown = r.percent != last.percent || r.status != last.status || r.bytes != last.bytes ||
                 r.rate != last.rate || r.filesLeft != last.filesLeft;
    EXPECT_EQ(r.token != last.token, shown) << s.released << " " << s.state;
    last = r;
  }
}

TEST_F(DnApiTest, FilesLeftIsUnknownWhileHolding) {
  fc_->stats.created = 7;
  fc_->stats.released = 3;
  DnTrackStart(1, 0);
  uint32_t token, percent, status, bytes, rate;
  int32_t left;
  DnTrackGetStatus(&token, &percent, &status, &bytes, &rate, &left);
  EXPECT_EQ(left, -1);
  // Without the hold the number is created less released, 7 - 3 = 4. A waiting file makes it
  // unknown again even though nothing holds.
  DnTrackRelease();
  DnTrackGetStatus(&token, &percent, &status, &bytes, &rate, &left);
  EXPECT_EQ(left, 4);
  fc_->stats.waiting = 1;
  DnTrackGetStatus(&token, &percent, &status, &bytes, &rate, &left);
  EXPECT_EQ(left, -1);
}

TEST_F(DnApiTest, ArchiveCommitsEveryFiveSecondsWhileTracking) {
  DnTrackBegin(0, 0);
  EXPECT_EQ(fc_->autoCommits, std::vector<bool>{false});
  // Polls drive the timer: 4999 ms is too early, 5000 ms brings a new call. The next interval
  // counts from that call, so 4000 ms more do nothing.
  clock_->Advance(4999);
  Poll();
  EXPECT_EQ(fc_->autoCommits.size(), 1u);
  clock_->Advance(1);
  Poll();
  EXPECT_EQ(fc_->autoCommits, (std::vector<bool>{false, false}));
  clock_->Advance(4000);
  Poll();
  EXPECT_EQ(fc_->autoCommits.size(), 2u);
  DnTrackEnd();
  EXPECT_EQ(fc_->autoCommits, (std::vector<bool>{false, false, true}));
}

TEST_F(DnApiTest, OtherNamesDoWhatTheirDefinitionsDo) {
  struct Case {
    const char* name;
    std::function<std::string()> alias, definition;
  } cases[] = {
      {"DnSetClientPhase", [] { DnSetClientPhase(4); return std::string(); },
       [] { DnSetMode(4); return std::string(); }},
      {"DnTrackIsMode2", [] { DnTrackStart(0, 1); return std::to_string(DnTrackIsMode2()); },
       [] { DnTrackBegin(0, 1); return std::to_string(DnIsExclusive()); }},
      {"DnCancelPendingGroups", [] { DnRequestFiles(1, kIds, 1); DnCancelPendingGroups(); return std::string(); },
       [] { DnRequestFiles(1, kIds, 1); DnFlushRequests(); return std::string(); }},
      {"DnCancelPending", [] { DnRequestFiles(1, kIds, 0x10000); DnCancelPending(); return std::string(); },
       [] { DnRequestFiles(1, kIds, 0x10000); DnFlushRequests(); return std::string(); }},
      {"DnIsDownloading", [] { DnRequestFiles(1, kIds, 0); return std::to_string(DnIsDownloading()); },
       [] { DnRequestFiles(1, kIds, 0); return std::to_string(DnIsPending()); }},
      {"DnTrackStop", [] { DnTrackStart(1, 1); DnTrackStop(); return std::to_string(DnIsExclusive()); },
       [] { DnTrackBegin(1, 1); DnTrackEnd(); return std::to_string(DnIsExclusive()); }},
      {"DnTrackGetStatus",
       [] { uint32_t a, b, c, d, e; int32_t f; DnTrackGetStatus(&a, &b, &c, &d, &e, &f);
            return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(f); },
       [] { uint32_t a, b, c, d, e; int32_t f; DnPollProgress(&a, &b, &c, &d, &e, &f);
            return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(f); }},
  };
  for (const Case& c : cases) {
    std::string out[2], trace[2];
    for (int i = 0; i < 2; ++i) {
      // The layer is reset first and the fake cleared after it, so calls made by the reset don't
      // enter the trace and both runs start from the same state.
      DnTestReset();
      *fc_ = FakeFc{};
      fc_->stats.created = 3;
      out[i] = i ? c.definition() : c.alias();
      trace[i] = fc_->trace;
    }
    EXPECT_EQ(out[0], out[1]) << c.name;
    EXPECT_EQ(trace[0], trace[1]) << c.name;
    // Two empty results would agree without proving anything, so each pair has to leave a call or
    // a result.
    EXPECT_NE(trace[0] + out[0], "") << c.name << ": the case shows nothing";
  }
}

}  // namespace

namespace {

// The start-up steps against scripted platform answers; each call is logged.
struct FakeStart {
  // The defaults describe a first start in which each step succeeds. StartUpPaths fills the first
  // four fields by position, so their order matters.
  int patch = 1;
  int instance = 0;
  int failed = 0;
  int openResult = 1;
  int splash = 1;
  std::vector<std::string> calls = {};
};
FakeStart* g_start = nullptr;

const DnStartOps kFakeStartOps = {
    [] { g_start->calls.push_back("patch"); return g_start->patch; },
    [](const char* title, int* failed) {
      g_start->calls.push_back(std::string("instance ") + title);
      *failed = g_start->failed;
      return g_start->instance;
    },
    [](const char* message) {
      std::string text(message);
      g_start->calls.push_back("error " + text.substr(0, text.find('\n')));
    },
    [](int open) {
      g_start->calls.push_back("open" + std::to_string(open));
      return open ? g_start->openResult : 1;
    },
    [] { g_start->calls.push_back("close"); },
    [](uint32_t fqdn) { g_start->calls.push_back("fcstart" + std::to_string(fqdn)); },
    [] { g_start->calls.push_back("fcstop"); },
    [](int install, uint32_t image, int discs, void*) {
      // The three numbers are joined without a separator: install 1, image 0 and discs 1 read
      // splash101.
      g_start->calls.push_back("splash" + std::to_string(install) + std::to_string(image) +
                               std::to_string(discs));
      return g_start->splash;
    },
    [] { g_start->calls.push_back("splashclose"); },
};

class DnStartTest : public DnApiTest {
 protected:
  void SetUp() override {
    DnApiTest::SetUp();
    g_start = &start_;
    DnTestSetStartOps(&kFakeStartOps);
  }
  void TearDown() override {
    DnTestSetStartOps(nullptr);
    g_start = nullptr;
    DnApiTest::TearDown();
  }
  FakeStart start_;
};

TEST_F(DnStartTest, StartUpPaths) {
  using V = std::vector<std::string>;
  // Paths that stop early end with open0 and result 0. A patch copy stops before the instance
  // check, and the error is shown just when the running instance wasn't found. For a first
  // instance the result is that of open1.
  struct Case {
    const char* name;
    int patch, instance, failed, openResult, result;
    V calls;
  } cases[] = {
      {"patch copy", 0, 0, 0, 1, 0, V{"patch", "open0"}},
      {"first instance", 1, 0, 0, 1, 1, V{"patch", "instance Harrowmere", "open1"}},
      {"archive fails", 1, 0, 0, 0, 0, V{"patch", "instance Harrowmere", "open1"}},
      {"second instance brought forward", 1, 1, 0, 1, 0,
       V{"patch", "instance Harrowmere", "open0"}},
      {"second instance not found", 1, 1, 1, 1, 0,
       V{"patch", "instance Harrowmere", "error Already Running", "open0"}},
  };
  for (const Case& c : cases) {
    start_ = FakeStart{c.patch, c.instance, c.failed, c.openResult};
    EXPECT_EQ(DnStartUp(), c.result) << c.name;
    EXPECT_EQ(start_.calls, c.calls) << c.name;
  }
}

TEST_F(DnStartTest, ShutDownFreesRecordsWithoutCancelling) {
  DnRequestFiles(1, kIds, 1);
  DnRequestFiles(1, kIds, 0x10000);
  DnShutdown();
  // The order matters: the splash goes first, and the file client stops before the archive is
  // closed.
  EXPECT_EQ(start_.calls, (std::vector<std::string>{"splashclose", "fcstop", "close"}));
  EXPECT_TRUE(fc_->cancelled.empty());
  EXPECT_TRUE(DnTestRecordGroups(0).empty());
  EXPECT_TRUE(DnTestRecordGroups(1).empty());
}

int g_updateResult = -1;
void RunUpdateCheck(const EvtDispatchInfo*, const void*) {
  g_updateResult = DnUpdateCheck(1, 0, 1, nullptr, 1);
}

TEST_F(DnStartTest, UpdateCheckStartsTheFileClientAndRunsTheWindow) {
  // A disabled layer returns 1 without starting anything, even with the splash scripted to 0. When
  // enabled, the result is the splash's own.
  struct Case {
    bool enabled;
    int splash, result;
    std::vector<std::string> calls;
  } cases[] = {
      {false, 0, 1, {}},
      {true, 1, 1, {"fcstart1", "splash101"}},
      {true, 0, 0, {"fcstart1", "splash101"}},
  };
  for (const Case& c : cases) {
    start_ = FakeStart{};
    start_.splash = c.splash;
    DnInit(c.enabled);
    fc_->modes.clear();
    g_updateResult = -1;
    {
      // The check must run inside an event context, which the harness provides; the last line of
      // the test shows the assertion without one. The block ends the harness before the results
      // are read.
      ContextHarness harness(*clock_);
      harness.Start(RunUpdateCheck);
      harness.Step();
      EXPECT_TRUE(harness.EndContexts());
    }
    EXPECT_EQ(g_updateResult, c.result);
    EXPECT_EQ(start_.calls, c.calls);
    EXPECT_EQ(fc_->modes, c.enabled ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
  }
  EXPECT_XQ_ASSERT(DnUpdateCheck(0, 0, 0, nullptr, 0), "no event context");
}

TEST(DnServicesTest, TheStartUpDriverReachesTheDownloadLayer) {
  // Compares addresses, so a driver wired to a different function fails even if that function has
  // the same effect.
  const ExeDriverServices* svc = ExeDriverDefaultServices();
  EXPECT_EQ(svc->dnInit, &DnInit);
  EXPECT_EQ(svc->dnStartUp, &DnStartUp);
  EXPECT_EQ(svc->dnUpdateCheck, &DnUpdateCheck);
  EXPECT_EQ(svc->dnSplashClose, &DnSplashClose);
  EXPECT_EQ(svc->dnShutdown, &DnShutdown);
}

}  // namespace
