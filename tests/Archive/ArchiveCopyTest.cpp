// Copying archives into one another through the file-system layer.
#include "Archive/ArchiveFileApi.h"
#include "ArchiveTestUtil.h"
#include "support/archive/FakeDiskPlatform.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

using Contents = std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>;  // (id, stream)

class ArchiveCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.Add(u"/xq/src.dat", &srcDisk);
    platform.Add(u"/xq/dst.dat", &dstDisk);
    uint32_t error = 0;
    src = ExeArchiveOpen(u"/xq/src.dat", EXE_ARCHIVE_WRITABLE, &error, nullptr);
    dst = ExeArchiveOpen(u"/xq/dst.dat", EXE_ARCHIVE_WRITABLE, &error, nullptr);
    ASSERT_TRUE(src && dst);
    // Files of the source: ids 0x10.. linked to 0x1000.., streams 0 and 2.
    for (uint32_t f = 0; f < 6; ++f) {
      for (uint32_t s : {0u, 2u}) {
        Put(src, 0x10 + f, s, Bytes(300 + f * 50 + s, uint8_t(f * 3 + s)));
      }
      ASSERT_EQ(ExeArchiveLinkFile(src, 0x1000 + f, 0x10 + f), 1);
    }
    Settle();
  }
  void TearDown() override {
    Settle();
    ExeFileRelease(src);
    ExeFileRelease(dst);
    Settle();
  }
  void Settle() {
    srcDisk.RunAll();
    dstDisk.RunAll();
  }
  void Put(ExeArchiveFile* a, uint32_t id, uint32_t stream, const std::vector<uint8_t>& data) {
    uint32_t opened = 0;
    ASSERT_TRUE(ExeArchiveWriteFile(a, id, stream, data.data(), uint32_t(data.size()), 0, &opened));
    ExeArchiveCloseFile(a, id, stream, &opened);
  }
  // Every stream of every file under each of its ids (by the first and last id).
  Contents Dump(ExeArchiveFile* a) {
    Array<ArchiveFileInfo> rows;
    ExeArchiveListFiles(a, &rows);
    Contents out;
    for (uint32_t i = 0; i < rows.Count(); ++i) {
      for (uint32_t id : {rows[i].minId, rows[i].maxId}) {
        uint32_t opened = 0, size = 0;
        EXPECT_TRUE(ExeArchiveOpenFile(a, id, rows[i].stream, EXE_STREAM_READ, &opened));
        auto* p = static_cast<const uint8_t*>(ExeArchiveReadFile(a, id, rows[i].stream, &size));
        out[{id, rows[i].stream}] = std::vector<uint8_t>(p, p + size);
        ExeFileFreeData(p);
        ExeArchiveCloseFile(a, id, rows[i].stream, &opened);
      }
    }
    return out;
  }
  // Closes the destination and opens a new empty one in its place.
  bool FreshDestination() {
    Settle();
    ExeFileRelease(dst);
    Settle();
    dstDisk.file.clear();
    uint32_t error = 0;
    dst = ExeArchiveOpen(u"/xq/dst.dat", EXE_ARCHIVE_WRITABLE, &error, nullptr);
    return dst != nullptr;
  }
  uint32_t Copy(int stopAfter = -1, bool* cancelled = nullptr) {
    bool c = false;
    s_calls = 0;
    s_stopAfter = stopAfter;
    uint32_t r = ExeArchiveCopyFiles(src, dst, Progress, reinterpret_cast<uintptr_t>(this), &c);
    if (cancelled) *cancelled = c;
    Settle();
    return r;
  }
  static int Progress(uintptr_t user, uint64_t done, uint64_t total) {
    auto* self = reinterpret_cast<ArchiveCopyTest*>(user);
    EXPECT_LE(done, total);
    self->Settle();
    return ++s_calls != s_stopAfter;
  }
  static inline int s_calls = 0;
  static inline int s_stopAfter = -1;

  FakeDisk srcDisk, dstDisk;
  FakeDiskPlatform platform;
  ExeArchiveFile* src = nullptr;
  ExeArchiveFile* dst = nullptr;
};

TEST_F(ArchiveCopyTest, IntoAnEmptyArchive) {
  EXPECT_EQ(Copy(), 0u);
  EXPECT_EQ(Dump(dst), Dump(src));
  EXPECT_EQ(s_calls, 12);
}

TEST_F(ArchiveCopyTest, NothingWhenTheDestinationHoldsEverything) {
  EXPECT_EQ(Copy(), 0u);
  size_t writes = dstDisk.ops.size();
  EXPECT_EQ(Copy(), 0u);
  EXPECT_EQ(s_calls, 0);
  EXPECT_EQ(dstDisk.ops.size(), writes);
  EXPECT_EQ(Dump(dst), Dump(src));
}

TEST_F(ArchiveCopyTest, APartlyHeldFileIsCopiedWhole) {
  Put(dst, 0x12, 0, Bytes(10, 99));  // stream 0 only, stale bytes
  Put(dst, 0x77, 0, Bytes(10, 98));  // a file of the destination's own
  Settle();
  EXPECT_EQ(Copy(), 0u);
  Contents want = Dump(src);
  want[{0x77, 0}] = Bytes(10, 98);
  EXPECT_EQ(Dump(dst), want);
}

TEST_F(ArchiveCopyTest, LeftoversOfCopiedFilesGoRetiredVersionsStay) {
  // A stream left under the temporary id of a file the copy brings: it must
  // not join the new copy. Stream 1 is one the source's file does not have.
  Put(dst, 0x1003 | 0x80000000u, 1, Bytes(50, 1));
  // A retired version of a file the disc does not carry: ids in the same
  // range, but the archive's own data.
  Put(dst, 0x9998 | 0x80000000u, 2, Bytes(50, 2));
  ASSERT_EQ(ExeArchiveLinkFile(dst, 0x9999 | 0x80000000u, 0x9998 | 0x80000000u), 1);
  Settle();
  EXPECT_EQ(Copy(), 0u);
  Contents want = Dump(src);
  want[{0x9998 | 0x80000000u, 2}] = Bytes(50, 2);
  want[{0x9999 | 0x80000000u, 2}] = Bytes(50, 2);
  EXPECT_EQ(Dump(dst), want);
}

// A retired version's ids all have bit 31 set: its largest id with the bit
// is its own id, which cannot serve as its temporary id.
TEST_F(ArchiveCopyTest, FilesWhoseIdsHaveBit31AreCopiedWhole) {
  const uint32_t bit = 0x80000000u;
  struct Case {
    const char* name;
    bool heldInPart;  // the destination holds stream 0 of the file, stale
  };
  Put(src, 0x30 | bit, 0, Bytes(400, 7));
  Put(src, 0x30 | bit, 1, Bytes(90, 8));
  ASSERT_EQ(ExeArchiveLinkFile(src, 0x3000 | bit, 0x30 | bit), 1);
  // A file whose largest id with the bit set is the other's largest id.
  Put(src, 0x50, 0, Bytes(120, 9));
  ASSERT_EQ(ExeArchiveLinkFile(src, 0x3000, 0x50), 1);
  for (const Case& c : {Case{"absent", false}, Case{"held in part", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(FreshDestination());
    if (c.heldInPart) Put(dst, 0x30 | bit, 0, Bytes(10, 99));
    Settle();
    EXPECT_EQ(Copy(), 0u);
    EXPECT_EQ(Dump(dst), Dump(src)) << "every file whole under its ids, none under a temporary id";
  }
}

TEST_F(ArchiveCopyTest, ACancelLeavesOnlyWholeFilesUnderTheirIds) {
  for (int stop = 1; stop <= 11; ++stop) {
    SCOPED_TRACE(stop);
    ASSERT_TRUE(FreshDestination());
    bool cancelled = false;
    EXPECT_EQ(Copy(stop, &cancelled), 0u);
    EXPECT_TRUE(cancelled);
    Contents all = Dump(src), got = Dump(dst);
    for (auto& [key, bytes] : got) {
      if (key.first & 0x80000000u) continue;  // an unfinished file stays under its temporary id
      EXPECT_EQ(all[key], bytes);
      EXPECT_EQ(got.count({key.first, 0}) + got.count({key.first, 2}), 2u) << key.first;
    }
    EXPECT_EQ(Copy(), 0u);  // the next copy completes it
    EXPECT_EQ(Dump(dst), all);
  }
}

TEST_F(ArchiveCopyTest, ARefusedWriteStopsTheCopyWithItsError) {
  dstDisk.fail = [](const FakeDiskOp& op, size_t) {
    return op.kind == FakeDiskOpKind::Write ? EXE_ERROR_ACCESS : 0u;
  };
  Put(dst, 0x5, 0, Bytes(10, 1));
  Settle();  // the write fails: the core stops
  EXPECT_EQ(Copy(), EXE_ERROR_ACCESS);
  EXPECT_EQ(s_calls, 0);
  dstDisk.fail = nullptr;
}

// The copy keeps the bytes of queued reads and writes under its limit: the
// disks move only while the layer sleeps for the limit, so without it the
// destination's writes would pile up to the whole copy.
TEST_F(ArchiveCopyTest, BytesInFlightStayWithinTheLimitPlusOneOperation) {
  constexpr uint32_t kStream = 2u << 20;
  constexpr uint32_t kFiles = 40;  // 80 MiB in all
  for (uint32_t f = 0; f < kFiles; ++f) {
    std::vector<uint8_t> data(kStream);
    for (size_t i = 0; i < data.size(); i += 4096) data[i] = uint8_t(f + i / 4096);
    uint32_t opened = 0;
    ASSERT_TRUE(ExeArchiveWriteFile(src, 0x500 + f, 1, data.data(), kStream, EXE_STREAM_PLAIN, &opened));
    ExeArchiveCloseFile(src, 0x500 + f, 1, &opened);
    Settle();
  }

  static FakeDisk* disks[2];
  static uint64_t peak;
  static ExeIoProcs saved;
  disks[0] = &srcDisk;
  disks[1] = &dstDisk;
  peak = 0;
  ExeIoProcs* procs = ExeIoGetProcs();
  saved = *procs;
  auto inFlight = [] {
    uint64_t n = 0;
    for (FakeDisk* d : disks) {
      for (const FakeDiskOp& op : d->ops) {
        if (!op.done && (op.kind == FakeDiskOpKind::Read || op.kind == FakeDiskOpKind::Write)) n += op.size;
      }
    }
    return n;
  };
  static uint64_t (*measure)() = +inFlight;
  procs->fileRead = [](HExeFile f, void* b, uint64_t o, uint32_t n, uint32_t flags, void* d) {
    uint32_t r = saved.fileRead(f, b, o, n, flags, d);
    peak = std::max(peak, measure());
    return r;
  };
  procs->fileWrite = [](HExeFile f, const void* b, uint64_t o, uint32_t n, uint32_t flags, void* d) {
    uint32_t r = saved.fileWrite(f, b, o, n, flags, d);
    peak = std::max(peak, measure());
    return r;
  };
  procs->sleep = [](uint32_t) {  // the layer waits for the disks: each moves one step
    for (FakeDisk* d : disks) d->Step();
  };
  bool cancelled = false;
  uint32_t result = ExeArchiveCopyFiles(
      src, dst, [](uintptr_t, uint64_t, uint64_t) { return 1; }, 0, &cancelled);
  procs->fileRead = saved.fileRead;
  procs->fileWrite = saved.fileWrite;
  procs->sleep = saved.sleep;
  EXPECT_EQ(result, 0u);
  EXPECT_FALSE(cancelled);
  EXPECT_LE(peak, EXE_COPY_PENDING_LIMIT + kStream);
  EXPECT_GE(peak, EXE_COPY_PENDING_LIMIT);  // the limit, not the copy's size, bounded it
  Settle();
  uint32_t opened = 0, size = 0;
  ASSERT_TRUE(ExeArchiveOpenFile(dst, 0x500 + kFiles - 1, 1, EXE_STREAM_READ, &opened));
  auto* p = static_cast<const uint8_t*>(ExeArchiveReadFile(dst, 0x500 + kFiles - 1, 1, &size));
  EXPECT_EQ(size, kStream);
  EXPECT_EQ(p[4096], uint8_t(kFiles - 1 + 1));
  ExeFileFreeData(p);
  ExeArchiveCloseFile(dst, 0x500 + kFiles - 1, 1, &opened);
}

}  // namespace
