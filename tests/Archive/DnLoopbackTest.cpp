// The download layer over the real file client and loopback file servers:
// a manifest-sized request with waiters, and the progress it reports.
#include "Archive/ArchiveFileApi.h"
#include "Archive/DnApi.h"
#include "Base/rtl/ConstManifestApi.h"
#include "FcSrvTestUtil.h"
#include "Platform/Exe/ExeIoApi.h"
#include "support/content/Content.h"
#include "support/fakes/FakeClock.h"
#include "support/loopback/LoopbackFileServer.h"

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

using namespace fcsrv;

namespace {

constexpr uint32_t kBuildId = 400321;
constexpr uint32_t kTableId = 0x70000;  // outside every manifest
uint32_t VersionOf(uint32_t base) { return 0x100000 + base; }

ExeArchiveFile* g_layer = nullptr;
int g_arrived = 0, g_completed = 0;

const DnFcOps kRealClientOps = {
    FcRequestFiles, FcGroupState, FcCancelGroup, FcSetMode, FcGetStats,
    [] { return 0; },  // no interactive queue here: the workers install every file
    [](bool on) { ExeArchiveSetAutoCommit(g_layer, on); },
};

class DnLoopback : public ::testing::Test, protected FcLoopbackRig {
 protected:
  void TearDown() override {
    DnTestReset();
    DnTestSetFcOps(nullptr);
  }
  // The servers over the folder (its table made here), and the real file
  // client under the download layer.
  void StartClient(const std::shared_ptr<ContentFolder>& folder) {
    folder->MakeDepTable(kTableId);
    Start(folder);
    ASSERT_FALSE(HasFatalFailure());
    g_layer = data->Layer();
    DnTestSetFcOps(&kRealClientOps);
    DnTestReset();
    FcStartup(data->Layer(), 0);
    started = true;
  }
};

TEST_F(DnLoopback, AManifestArrivesWithWaitersAndSteadyProgress) {
  // The content covers both manifests asked for.
  std::set<uint32_t> all;
  for (uint32_t m : {1u, 2u}) {
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(m, &count);
    all.insert(ids, ids + count);
  }
  auto folder = std::make_shared<ContentFolder>();
  folder->SetProgramImage(kBuildId, ContentPlain(64, 1));
  uint32_t i = 0;
  for (uint32_t id : all) {
    folder->Add(id, VersionOf(id), ContentPlain(100 + (i * 53) % 4000, i), {});
    ++i;
  }
  StartClient(folder);
  ASSERT_FALSE(HasFatalFailure());

  DnTrackBegin(1, 0);
  DnRequestManifest1And2();  // manifest 1, then 2 urgently; both recorded
  DnRequestFiles(0, nullptr, DN_REQ_RELEASE);
  g_arrived = g_completed = 0;
  DnWhenReady([] { return ++g_arrived; }, DN_WAIT_ARRIVAL);
  DnWhenReady([] { return ++g_completed; }, DN_WAIT_COMPLETE);
  ASSERT_TRUE(DnIsPending());

  uint32_t token = 0, percent = 0, status = 0, bytes = 0, rate = 0, lastPercent = 0;
  int32_t left = 0;
  for (int round = 0; round < 4000 && status != DN_STATUS_LOADING; ++round) {
    DnPollProgress(&token, &percent, &status, &bytes, &rate, &left);
    ASSERT_NE(status, DN_STATUS_FAILED);
    ASSERT_GE(percent, lastPercent) << "round " << round;
    lastPercent = percent;
    WaitFor([] { return false; }, 5);
    clock.Advance(50);
  }
  EXPECT_EQ(status, DN_STATUS_LOADING);
  EXPECT_EQ(percent, 100u);
  EXPECT_EQ(left, 0);
  EXPECT_GT(bytes, 0u);
  for (uint32_t id : all) {
    uint32_t lo = 0, hi = 0;
    ExeArchiveGetIdRange(data->Layer(), id, &lo, &hi);
    ASSERT_EQ(hi, VersionOf(id)) << "file " << id << " is in the archive";
  }
  EXPECT_EQ(g_arrived, 1);
  EXPECT_EQ(g_completed, 1);
  EXPECT_FALSE(DnIsPending());
  EXPECT_TRUE(DnTestRecordGroups(1).empty()) << "complete: the records are freed";
  DnTrackEnd();
}

// A map whose files are asked for twice (as the game server may send the
// map twice: again while the first request runs, the second time naming each
// file twice) and the first request then cancelled: the files left never
// count below none, and end at none.
TEST_F(DnLoopback, AMapAskedForTwiceNeverCountsBelowNoFilesLeft) {
  constexpr uint32_t kMapFiles = 24, kFirstFile = 0x3000;
  auto folder = std::make_shared<ContentFolder>();
  folder->SetProgramImage(kBuildId, ContentPlain(64, 1));
  std::vector<uint32_t> map;
  for (uint32_t i = 0; i < kMapFiles; ++i) {
    map.push_back(kFirstFile + i);
    folder->Add(kFirstFile + i, VersionOf(kFirstFile + i), ContentPlain(3000 + i * 97, i), {});
  }
  StartClient(folder);
  ASSERT_FALSE(HasFatalFailure());

  DnTrackBegin(0, 0);
  DnRequestFiles(kMapFiles, map.data(), DN_REQ_KEEP);
  std::vector<uint32_t> twice = map;
  twice.insert(twice.end(), map.begin(), map.end());
  DnRequestFiles(uint32_t(twice.size()), twice.data(), 0);

  uint32_t token = 0, percent = 0, status = 0, bytes = 0, rate = 0;
  int32_t left = 0;
  for (int round = 0; round < 4000 && status != DN_STATUS_LOADING; ++round) {
    DnPollProgress(&token, &percent, &status, &bytes, &rate, &left);
    ASSERT_NE(status, DN_STATUS_FAILED);
    FcStats stats{};
    FcGetStats(&stats);
    ASSERT_GE(stats.created, stats.released) << "round " << round;
    ASSERT_GE(left, -1) << "round " << round;
    ASSERT_LE(left, int32_t(2 * kMapFiles)) << "round " << round;
    if (round == 3) DnFlushRequests();  // the first request, still running, is cancelled
    WaitFor([] { return false; }, 5);
    clock.Advance(50);
  }
  EXPECT_EQ(status, DN_STATUS_LOADING);
  EXPECT_EQ(left, 0);
  for (uint32_t id : map) {
    uint32_t lo = 0, hi = 0;
    ExeArchiveGetIdRange(data->Layer(), id, &lo, &hi);
    EXPECT_EQ(hi, VersionOf(id)) << "file " << id << " is in the archive";
  }
  DnTrackEnd();
}

}  // namespace
