// Crash images of an archive changed through the file-system layer and the
// platform file procedures: each must open without repair and hold exactly
// the state of one commit.
#include "Archive/ArchiveFileApi.h"
#include "ArchiveTestUtil.h"
#include "support/archive/FakeDiskPlatform.h"

namespace {

const char16_t* const kPath = u"/xq/crash.dat";
const char16_t* const kSourcePath = u"/xq/source.dat";

class LayerCrashRun {
 public:
  explicit LayerCrashRun(std::function<uint32_t(const FakeDiskOp&, size_t)> fail = nullptr) {
    platform.Add(kPath, &rig.disk);
    platform.Add(kSourcePath, &sourceDisk);
    rig.disk.tagger = [this] { return archive ? ArchiveCheckGeneration(ExeArchiveGetCore(archive)) : 0; };
    rig.disk.notify = [this](uint32_t, uint32_t) { Note(); };
    rig.disk.fail = std::move(fail);
  }
  ~LayerCrashRun() { rig.disk.fail = nullptr; }

  void Open() {
    uint32_t error = 0;
    archive = ExeArchiveOpen(kPath, EXE_ARCHIVE_WRITABLE, &error, nullptr);
    ASSERT_NE(archive, nullptr) << error;
    Note();
  }
  void Close() {
    ExeArchiveFile* a = archive;
    archive = nullptr;  // its core goes now
    ExeFileRelease(a);
    rig.disk.RunAll();
  }
  void Write(uint32_t id, uint8_t stream, const std::vector<uint8_t>& data, uint32_t flags = 0) {
    uint32_t opened = 0;
    if (ExeArchiveWriteFile(archive, id, stream, data.data(), uint32_t(data.size()), flags, &opened)) {
      uint32_t size = 0, trailer = 0;
      auto* p = static_cast<const uint8_t*>(ExeArchiveReadRaw(archive, id, stream, &size, &trailer));
      rig.model.Write(id, stream, std::vector<uint8_t>(p, p + size), uint16_t(trailer));
      ExeFileFreeData(p);
    }
    ExeArchiveCloseFile(archive, id, stream, &opened);
    Note();
  }
  void Link(uint32_t newId, uint32_t id) {
    if (ExeArchiveLinkFile(archive, newId, id)) rig.model.Link(newId, id);
    Note();
  }
  void Delete(uint32_t id) {
    if (ExeArchiveDeleteFile(archive, id)) rig.model.Delete(id);
    Note();
  }
  void AutoCommit(bool on) {
    ExeArchiveSetAutoCommit(archive, on);
    Note();
  }
  void Step(int n) {
    for (int i = 0; i < n && rig.disk.Step(); ++i) {
    }
  }

  // A run of changes, with disk progress between them.
  void Scenario() {
    Open();
    Write(0x10, 0, Bytes(3000, 1));
    Step(2);
    Write(0x11, 0, std::vector<uint8_t>(5000, 'z'));  // compressed
    Write(0x11, 4, Bytes(700, 2), EXE_STREAM_PLAIN);
    Link(0x9000, 0x11);
    Step(3);
    AutoCommit(false);
    Write(0x12, 0, Bytes(1500, 3));
    Delete(0x10);
    Write(0x11, 0, Bytes(100, 4));
    AutoCommit(true);
    Step(4);
    Delete(0x9000);
    Write(0x13, 1, Bytes(40, 5));
    if (withCopy) {
      Step(2);
      CopyIn();
      Step(3);
      Write(0x41, 3, Bytes(64, 11));  // a change after the copy
    }
    rig.disk.RunAll();
    Close();  // cuts the file at the end of used space
  }
  bool withCopy = false;

  // Copies a source archive into this one (one commit): a file of its own,
  // a file this one holds in part (0x12, replaced whole) and one under two ids.
  void CopyIn() {
    uint32_t error = 0;
    ExeArchiveFile* source = ExeArchiveOpen(kSourcePath, EXE_ARCHIVE_WRITABLE, &error, nullptr);
    ASSERT_NE(source, nullptr) << error;
    auto put = [&](uint32_t id, uint8_t stream, const std::vector<uint8_t>& data) {
      uint32_t opened = 0;
      ASSERT_TRUE(ExeArchiveWriteFile(source, id, stream, data.data(), uint32_t(data.size()), 0, &opened));
      ExeArchiveCloseFile(source, id, stream, &opened);
    };
    put(0x12, 0, Bytes(900, 7));
    put(0x12, 1, Bytes(300, 8));
    put(0x40, 0, std::vector<uint8_t>(4000, 'q'));
    put(0x40, 2, Bytes(1200, 9));
    ASSERT_EQ(ExeArchiveLinkFile(source, 0x4040, 0x40), 1);
    put(0x41, 0, Bytes(2500, 10));
    sourceDisk.RunAll();
    rig.disk.RunAll();
    Note();
    // The state after the copy, as stored in the source; no commit comes
    // between, since the copy turns automatic commits off.
    if (rig.model.ids.count(0x12)) rig.model.Delete(0x12);
    const std::pair<uint32_t, uint8_t> copied[] = {{0x12, 0}, {0x12, 1}, {0x40, 0}, {0x40, 2}, {0x41, 0}};
    for (auto [id, stream] : copied) {
      uint32_t opened = 0, size = 0, trailer = 0;
      ASSERT_TRUE(ExeArchiveOpenFile(source, id, stream, EXE_STREAM_READ, &opened));
      auto* p = static_cast<const uint8_t*>(ExeArchiveReadRaw(source, id, stream, &size, &trailer));
      rig.model.Write(id, stream, std::vector<uint8_t>(p, p + size), uint16_t(trailer));
      ExeFileFreeData(p);
      ExeArchiveCloseFile(source, id, stream, &opened);
    }
    rig.model.Link(0x4040, 0x40);
    bool cancelled = false;
    auto progress = [](uintptr_t user, uint64_t, uint64_t) {
      reinterpret_cast<LayerCrashRun*>(user)->Step(1);  // the disk moves as the copy runs
      return 1;
    };
    uintptr_t user = reinterpret_cast<uintptr_t>(this);
    EXPECT_EQ(ExeArchiveCopyFiles(source, archive, progress, user, &cancelled), 0u);
    EXPECT_FALSE(cancelled);
    ExeFileRelease(source);
    sourceDisk.RunAll();
  }

  ArchiveRig rig;  // only its disk, model and commits: the layer owns the core
  FakeDisk sourceDisk;
  FakeDiskPlatform platform;
  ExeArchiveFile* archive = nullptr;

 private:
  void Note() {
    if (!archive) return;
    uint32_t generation = ArchiveCheckGeneration(ExeArchiveGetCore(archive));
    if (generation != last_) {
      last_ = generation;
      rig.commits[generation] = rig.model;
    }
  }
  uint32_t last_ = 0;
};

TEST(ArchiveFileCrash, EveryImageHoldsOneCommit) {
  LayerCrashRun run;
  run.Scenario();
  ArchiveCrashOptions options;
  options.tornSamples = 200;
  EXPECT_EQ(ArchiveCrashSweep(run.rig, options), "");
}

TEST(ArchiveFileCrash, EveryImageOfARunWithACopyHoldsOneCommit) {
  LayerCrashRun run;
  run.withCopy = true;
  run.Scenario();
  ArchiveCrashOptions options;
  options.tornSamples = 200;
  EXPECT_EQ(ArchiveCrashSweep(run.rig, options), "");
}

TEST(ArchiveFileCrash, AFailedWriteCommitsNothingUnwritten) {
  size_t writes = 0;
  {
    LayerCrashRun count;
    count.Scenario();
    for (const FakeDiskOp& op : count.rig.disk.ops) writes += op.kind == FakeDiskOpKind::Write;
  }
  ASSERT_GT(writes, 5u);
  for (size_t k = 0; k < writes; ++k) {
    SCOPED_TRACE(k);
    size_t seen = 0;
    LayerCrashRun run([&seen, k](const FakeDiskOp& op, size_t) -> uint32_t {
      if (op.kind != FakeDiskOpKind::Write) return 0;
      return seen++ == k ? EXE_ERROR_BAD_PATH : 0;  // the disk is full
    });
    run.Scenario();
    EXPECT_EQ(ArchiveCrashSweep(run.rig, ArchiveCrashOptions{}), "");
  }
}

}  // namespace
