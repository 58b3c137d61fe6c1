// The whole file client against twelve loopback file servers: groups of
// files with dependencies are fetched, verified and installed into an
// archive file while the current server is killed halfway.
#include "Archive/ArchiveFileApi.h"
#include "Archive/FcClientApi.h"
#include "FcSrvTestUtil.h"
#include "Platform/Exe/ExeIoApi.h"
#include "support/content/Content.h"
#include "support/fakes/FakeClock.h"
#include "support/loopback/LoopbackFileServer.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <memory>

using namespace fcsrv;

namespace {

// Requests a tree of 2000 files as three overlapping groups and advances a fake clock until the
// groups are done or the client fails. Meanwhile a second thread polls the statistics and stops
// the server in use. That thread is joined before the outcome is judged. After shutdown each file
// is read back from the archive and compared with the folder that the servers were started with.
constexpr uint32_t kFiles = 2000;
constexpr uint32_t kBuildId = 400123;
constexpr uint32_t kTableId = 9001;
// Bases run from 10000 to 11999 and versions from 30000 to 31999, so the two kinds of id cannot
// collide.
uint32_t BaseOf(uint32_t i) { return 10000 + i; }
uint32_t VersionOf(uint32_t i) { return 30000 + i; }

std::shared_ptr<const ContentFolder> Folder() {
  auto folder = std::make_shared<ContentFolder>();
  folder->SetProgramImage(kBuildId, ContentPlain(64, 1));
  for (uint32_t i = 0; i < kFiles; ++i) {
    std::vector<uint32_t> deps;
    if (i) deps.push_back(BaseOf(i / 2));  // a tree: every file needs its parent
    // Every third file is noise of 100 to 599 bytes, the others plain of 200 to 3199. File 4 gets
    // 200 + 148 = 348 bytes.
    ContentBytes bytes = (i % 3) ? ContentPlain(200 + (i * 37) % 3000, i) : ContentNoise(100 + i % 500, i);
    folder->Add(BaseOf(i), VersionOf(i), std::move(bytes), deps);
  }
  folder->MakeDepTable(kTableId);
  return folder;
}

class FcClientConcurrency : public ::testing::Test, protected FcLoopbackRig {};

TEST_F(FcClientConcurrency, ThreeGroupsArriveWholeThoughTheServerDiesHalfway) {
  auto folder = Folder();
  Start(folder);
  ASSERT_FALSE(HasFatalFailure());
  ExeArchiveSetAutoCommit(data->Layer(), false);

  FcStartup(data->Layer(), 0);
  started = true;
  // Overlapping ranges: groups share entries, and the tree pulls in parents.
  auto ids = [](uint32_t from, uint32_t to) {
    std::vector<uint32_t> out;
    for (uint32_t i = from; i < to; ++i) out.push_back(BaseOf(i));
    return out;
  };
  // Files 600 to 699 and 1300 to 1399 are in two ranges each, and together the ranges cover all
  // 2000.
  const std::vector<uint32_t> ranges[3] = {ids(0, 700), ids(600, 1400), ids(1300, kFiles)};
  uint32_t groups[3];
  for (int k = 0; k < 3; ++k) groups[k] = FcRequestFiles(ranges[k].data(), uint32_t(ranges[k].size()), k % 3);

  // Kills the current server as soon as half of the files have settled.
  std::atomic<bool> killed{false}, stop{false};
  std::thread killer([&] {
    while (!stop && !killed) {
      FcStats stats;
      FcGetStats(&stats);
      uint32_t current = FcSrvTestCurrentAddr();
      // The address can be 0 while no server is current, and then there is nothing to stop yet.
      if (stats.settled >= kFiles / 2 && current) {
        servers[NumberOf(current)]->Stop();
        killed = true;
      }
      std::this_thread::yield();
    }
  });
  auto allDone = [&] {
    for (uint32_t id : groups)
      if (FcGroupState(id) != FC_STATE_DONE) return false;
    return true;
  };
  // The round limit makes a stuck download end at the assertion below instead of hanging.
  for (int round = 0; round < 4000 && !allDone(); ++round) {
    if (FcGetStats(nullptr) == FC_STATE_FAILED) break;
    WaitFor([&] { return allDone(); }, 10);
    clock.Advance(50);
  }
  // Ends the thread even if half was never reached. The join comes before the assertions, since a
  // failing ASSERT returns from the test and destroying a joinable std::thread terminates the
  // program.
  stop = true;
  killer.join();
  ASSERT_TRUE(allDone());
  EXPECT_TRUE(killed);
  FcStats stats;
  EXPECT_EQ(FcGetStats(&stats), FC_STATE_DONE);
  EXPECT_EQ(stats.settled, stats.created);
  EXPECT_EQ(stats.released, stats.created);

  FcShutdown();
  started = false;
  for (uint32_t i = 0; i < kFiles; ++i) {
    uint32_t lo = 0, hi = 0;
    ExeArchiveGetIdRange(data->Layer(), BaseOf(i), &lo, &hi);
    ASSERT_EQ(lo, BaseOf(i)) << i;
    ASSERT_EQ(hi, VersionOf(i)) << i;
    uint32_t opened = 0, size = 0;
    ASSERT_TRUE(ExeArchiveOpenFile(data->Layer(), BaseOf(i), 0, EXE_STREAM_READ, &opened));
    const void* p = ExeArchiveReadFile(data->Layer(), BaseOf(i), 0, &size);
    const ContentBytes& want = folder->Find(VersionOf(i))->bytes;
    // The size is compared first, so memcmp never runs past the shorter buffer.
    EXPECT_TRUE(size == want.size() && std::memcmp(p, want.data(), size) == 0) << i;
    ExeFileFreeData(p);
    ExeArchiveCloseFile(data->Layer(), BaseOf(i), 0, &opened);
  }
}

}  // namespace
