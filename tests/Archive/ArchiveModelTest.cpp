// Random scripts of writes, rewrites, links and deletes against a model of
// ids and streams, with the invariant checker after every step; the crash
// images of such runs; and a failure injected at every disk operation.
// XQ_ARCHIVE_LONG=1 runs many more and longer scripts.
#include "Archive/ArchiveTestUtil.h"

#include <cstdlib>
#include <random>

namespace {

bool LongRun() {
  const char* value = getenv("XQ_ARCHIVE_LONG");
  return value && *value == '1';
}

struct ScriptOptions {
  uint32_t seed = 1;
  int steps = 100;
  uint32_t maxSize = 200 * 1024;
  bool checkEachStep = true;
};

// Ids from a small pool (and a few far ones) so that rewrites, links and
// deletes meet existing files.
uint32_t PickId(std::mt19937& rng) {
  static const uint32_t far[] = {0x7FFFFFFF, 0x80000001, 0xFFFFFFFF, 0x10000};
  return rng() % 8 ? 1 + rng() % 12 : far[rng() % 4];
}

uint32_t PickSize(std::mt19937& rng, uint32_t maxSize) {
  switch (rng() % 5) {
    case 0: return 0;
    case 1: return 1 + rng() % 600;
    case 2: return 512 * (1 + rng() % 4);  // whole blocks
    default: return rng() % (maxSize + 1);
  }
}

// Runs one script on a created archive; returns the first problem found.
std::string RunScript(ArchiveRig& rig, const ScriptOptions& options) {
  std::mt19937 rng(options.seed);
  for (int step = 0; step < options.steps; ++step) {
    uint32_t action = rng() % 100;
    if (action < 50) {
      uint32_t id = PickId(rng);
      static const uint8_t streams[] = {0, 1, 2, 3, 255};
      uint8_t stream = streams[rng() % 5];
      uint32_t size = PickSize(rng, options.maxSize);
      uint16_t trailer = uint16_t(std::min<uint32_t>(size, rng() % 3 ? 0 : 8));
      rig.Write(id, stream, Bytes(size, uint8_t(rng())), trailer);
    } else if (action < 65) {
      rig.Link(PickId(rng), PickId(rng));
    } else if (action < 80) {
      rig.Delete(PickId(rng));
    } else if (action < 88) {
      rig.SetAutoCommit(rng() % 3 != 0);
    } else {
      for (uint32_t n = rng() % 6; n-- && rig.Step();) {
      }
    }
    if (options.checkEachStep) {
      std::string problem = ArchiveCheckInvariants(rig.core);
      if (problem.empty()) problem = ArchiveCompare(rig.core, rig.model, nullptr, nullptr);
      if (!problem.empty()) return "step " + std::to_string(step) + ": " + problem;
    }
  }
  rig.SetAutoCommit(true);
  rig.RunAll();
  std::string problem = ArchiveCheckInvariants(rig.core);
  if (problem.empty()) {
    problem = ArchiveCompare(rig.core, rig.model, [](void* d) { static_cast<FakeDisk*>(d)->RunAll(); }, &rig.disk);
  }
  return problem;
}

TEST(ArchiveModel, RandomScriptsKeepEveryInvariant) {
  int seeds = LongRun() ? 200 : 6;
  for (int seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(seed);
    ArchiveRig rig;
    CreateSettled(&rig);
    ScriptOptions options;
    options.seed = uint32_t(seed);
    options.steps = LongRun() ? 600 : 120;
    ASSERT_EQ(RunScript(rig, options), "");
    // The archive closes, reopens and holds the same.
    rig.Close();
    ASSERT_EQ(ArchiveCheckClosed(rig), "");
    ArchiveRig again(rig.disk.file);
    ASSERT_EQ(again.Open(true), 0u);
    ASSERT_NE(again.core, nullptr);
    again.model = rig.model;
    options.seed += 1000;
    ASSERT_EQ(RunScript(again, options), "");
  }
}

// Crash images of small scripts: every prefix of completed operations, and
// samples with unflushed writes dropped or torn.
TEST(ArchiveModel, CrashImagesHoldExactlyOneCommit) {
  int seeds = LongRun() ? 100 : 4;
  for (int seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE(seed);
    ArchiveRig rig;
    ASSERT_EQ(rig.Open(true), 0u);
    ASSERT_NE(rig.core, nullptr);
    ScriptOptions options;
    options.seed = uint32_t(seed) + 77;
    options.steps = LongRun() ? 200 : 40;
    options.maxSize = 6000;
    options.checkEachStep = false;
    ASSERT_EQ(RunScript(rig, options), "");
    rig.Close();
    ArchiveCrashOptions crash;
    crash.seed = uint32_t(seed);
    crash.tornSamples = LongRun() ? 2000 : 150;
    ASSERT_EQ(ArchiveCrashSweep(rig, crash), "");
  }
}

TEST(ArchiveModel, CrashSweepNoticesALostTable) {
  // The sweep itself must catch a broken ordering: drop the flush that
  // covers the table, and an image exists whose header names a torn table.
  ArchiveRig rig;
  ASSERT_EQ(rig.Open(true), 0u);
  rig.RunAll();
  rig.Write(1, 0, Bytes(3000, 1));
  rig.RunAll();
  rig.Close();
  // Reorder: the second commit's header write completes before its table write.
  std::vector<size_t>& done = rig.disk.completed;
  auto op = [&](size_t i) -> const FakeDiskOp& { return rig.disk.ops[done[i]]; };
  size_t header = 0;
  while (header < done.size() && !(op(header).kind == FakeDiskOpKind::Write && op(header).offset == 16 &&
                                   op(header).tag == 2))
    ++header;
  ASSERT_LT(header, done.size());
  size_t table = header;
  while (table > 0 && op(table).kind != FakeDiskOpKind::Flush) --table;
  ASSERT_GT(table, 0u);
  --table;
  ASSERT_EQ(op(table).kind, FakeDiskOpKind::Write);
  std::swap(done[table], done[header]);
  EXPECT_NE(ArchiveCrashSweep(rig, ArchiveCrashOptions{}), "");
}

// A failure of each queued write, flush and marker of a short run in turn.
TEST(ArchiveModel, AFailedDiskOperationLeavesThePreviousCommit) {
  auto script = [](ArchiveRig& rig) {
    rig.Write(1, 0, Bytes(2000, 1));
    rig.Write(2, 0, Bytes(100, 2));
    rig.Step();
    rig.Link(3, 1);
    rig.RunAll();
    rig.Write(1, 0, Bytes(700, 3));
    rig.Write(2, 1, Bytes(0, 0));
    rig.Step();
    rig.Step();
    rig.Delete(2);
    rig.RunAll();
  };
  size_t total;
  {
    ArchiveRig reference;
    CreateSettled(&reference);
    total = reference.disk.ops.size();
    script(reference);
    total = reference.disk.ops.size() - total;
  }
  for (size_t k = 0; k < total; ++k) {
    SCOPED_TRACE(k);
    ArchiveRig rig;
    CreateSettled(&rig);
    size_t first = rig.disk.ops.size();
    rig.disk.fail = [&](const FakeDiskOp&, size_t index) -> uint32_t { return index == first + k ? 28 : 0; };
    script(rig);
    const FakeDiskOp& failed = rig.disk.ops[first + k];
    ASSERT_EQ(failed.result, 28u);
    EXPECT_EQ(ArchiveGetError(rig.core), 28u);
    // Changes are refused from now on, and nothing more reaches the disk.
    size_t ops = rig.disk.ops.size();
    EXPECT_EQ(rig.Write(9, 0, Bytes(10, 9)), 0u);
    EXPECT_EQ(rig.Delete(1), 0);
    EXPECT_EQ(rig.Link(8, 1), 0);
    rig.SetAutoCommit(true);
    EXPECT_EQ(rig.disk.ops.size(), ops);
    // List B was not released: nothing the disk's commit uses was reused.
    EXPECT_INVARIANTS(rig.core);
    rig.Close();
    ArchiveCrashOptions crash;
    crash.everyPrefix = false;
    ASSERT_EQ(ArchiveCrashSweep(rig, crash), "");  // nothing torn: only the final image below
    uint32_t generation = 0;
    for (size_t i : rig.disk.completed) {
      const FakeDiskOp& op = rig.disk.ops[i];
      if (!op.result && op.kind == FakeDiskOpKind::Write && op.offset == 16 && op.size == 16) generation = op.tag;
    }
    ASSERT_GT(generation, 0u);
    EXPECT_EQ(ArchiveCheckImage(rig.disk.file, generation, rig.commits), "");
  }
}

}  // namespace
