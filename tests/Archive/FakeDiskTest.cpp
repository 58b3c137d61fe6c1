// The fake disk that the archive suites rely on: order, failures, crash
// images and its platform face.
#include "support/archive/FakeDisk.h"
#include "support/archive/FakeDiskPlatform.h"

#include <gtest/gtest.h>

namespace {

// Drives the fake disk through two faces: its ArchiveProcs table, and FakeDiskPlatform, which puts
// the same disk behind the platform's file procedures. Writes, flushes and markers wait in a queue
// until Step, RunAll or a request wait carries them out. The tests therefore queue first, step
// second, and then compare disk.file and the reported results. Crash images are built afterwards
// from the operations that ran. Buffers filled with one byte value show which write a byte came
// from.
std::vector<uint8_t> Fill(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

TEST(FakeDisk, QueuedOperationsRunInOrderAndNotify) {
  FakeDisk disk;
  ArchiveProcs procs = disk.Procs();
  std::vector<uint32_t> notices;
  disk.notify = [&](uint32_t notice, uint32_t result) {
    notices.push_back(notice);
    EXPECT_EQ(result, 0u);
  };
  auto a = Fill(600, 1), b = Fill(10, 2);
  procs.write(&disk, 0, a.data(), 600);
  a.assign(600, 9);  // the queued write kept its own copy
  procs.flush(&disk);
  procs.write(&disk, 590, b.data(), 10);
  procs.marker(&disk);
  // The four calls above have only been queued, so the file is still empty.
  EXPECT_TRUE(disk.file.empty());
  EXPECT_EQ(disk.Pending(), 4u);
  ASSERT_TRUE(disk.Step());
  EXPECT_EQ(disk.file, Fill(600, 1));
  disk.RunAll();
  EXPECT_EQ(notices, (std::vector<uint32_t>{ARCHIVE_NOTICE_WRITE, ARCHIVE_NOTICE_FLUSH, ARCHIVE_NOTICE_WRITE,
                                            ARCHIVE_NOTICE_MARKER}));
  // The second write covers bytes 590 to 599, the tail of the first. Byte 590 holds 2 only if the
  // writes ran in queue order.
  EXPECT_EQ(disk.file[589], 1);
  EXPECT_EQ(disk.file[590], 2);
  std::vector<uint8_t> back(20);
  EXPECT_EQ(procs.readNow(&disk, 590, back.data(), 10), 0u);
  // The file ends at 600. Ten bytes from 590 just fit, while ten from 595 would run five past the
  // end.
  EXPECT_EQ(procs.readNow(&disk, 595, back.data(), 10), FAKE_DISK_SHORT_READ);
}

TEST(FakeDisk, AFailedWriteChangesNothing) {
  FakeDisk disk(Fill(100, 7));
  // A nonzero return fails the operation with that code, and 0 lets it run.
  disk.fail = [](const FakeDiskOp& op, size_t) -> uint32_t { return op.kind == FakeDiskOpKind::Write ? 28 : 0; };
  uint32_t seen = 0;
  disk.notify = [&](uint32_t, uint32_t result) { seen = result; };
  ArchiveProcs procs = disk.Procs();
  auto a = Fill(10, 1);
  procs.write(&disk, 0, a.data(), 10);
  disk.RunAll();
  EXPECT_EQ(seen, 28u);
  EXPECT_EQ(disk.file, Fill(100, 7));
}

TEST(FakeDisk, CrashImages) {
  FakeDisk disk(Fill(2048, 0));
  ArchiveProcs procs = disk.Procs();
  auto a = Fill(1024, 1), b = Fill(1024, 2);
  procs.write(&disk, 0, a.data(), 1024);
  procs.flush(&disk);
  procs.write(&disk, 1024, b.data(), 1024);  // two sectors, never flushed
  disk.RunAll();
  // The number counts the operations that took effect: 0 gives the starting content, 1 adds the
  // first write, and 3 is write, flush, write.
  EXPECT_EQ(FakeDiskImageAfter(disk, 0), Fill(2048, 0));
  EXPECT_EQ(FakeDiskImageAfter(disk, 1)[0], 1);
  EXPECT_EQ(FakeDiskImageAfter(disk, 3), disk.file);
  // Torn images keep the flushed write and land the other whole, not at all,
  // or by sectors.
  std::mt19937 rng(3);
  bool sawTorn = false, sawDropped = false;
  for (int i = 0; i < 64; ++i) {
    std::vector<bool> applied;
    std::vector<uint8_t> image = FakeDiskTornImage(disk, 3, rng, &applied);
    ASSERT_EQ(image.size(), 2048u);
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 1024), Fill(1024, 1));
    // Sectors 2 and 3, bytes 1024 to 2047, belong to the unflushed write. Each must hold a single
    // value, though the two may differ.
    for (size_t sector = 2; sector < 4; ++sector) {
      uint8_t first = image[sector * 512];
      EXPECT_EQ(std::vector<uint8_t>(image.begin() + sector * 512, image.begin() + (sector + 1) * 512),
                Fill(512, first));
    }
    bool whole = image[1024] == 2 && image[1536] == 2;
    // Index 2 is the second write, after the first write and the flush. One sector landed out of
    // two still counts as not applied.
    EXPECT_EQ(applied[2], whole);
    sawTorn |= image[1024] != image[1536];
    sawDropped |= image[1024] == 0 && image[1536] == 0;
  }
  EXPECT_TRUE(sawTorn);
  EXPECT_TRUE(sawDropped);
}

TEST(FakeDisk, PlatformFace) {
  FakeDisk disk(Fill(1000, 5));
  FakeDiskPlatform platform;
  platform.Add(u"/data/Xq.dat", &disk);
  ExeIoProcs* procs = ExeIoGetProcs();

  // Collects copies of the completed requests. Its address travels as the user value of fileOpen
  // and is cast back in the callback.
  struct Seen {
    std::vector<ExeFileRequest> requests;
  } seen;
  auto complete = [](HExeFile, uint32_t, ExeFileRequest* request, uintptr_t* user) {
    reinterpret_cast<Seen*>(*user)->requests.push_back(*request);
  };
  uint32_t error = 99;
  uint64_t size = 0;
  EXPECT_EQ(procs->fileOpen(u"/data/missing", complete, &error, EXE_FILE_MUST_EXIST, 0, &size, nullptr), nullptr);
  EXPECT_EQ(error, EXE_ERROR_NOT_FOUND);
  HExeFile file = procs->fileOpen(u"/data/Xq.dat", complete, &error, EXE_FILE_WRITE,
                                  reinterpret_cast<uintptr_t>(&seen), &size, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(size, 1000u);

  uint8_t buffer[8] = {};
  // A read at once returns no request id and fills the buffer before it returns, so it adds
  // nothing to the three requests seen later.
  EXPECT_EQ(procs->fileRead(file, buffer, 0, 8, EXE_FILE_AT_ONCE, nullptr), 0u);
  EXPECT_EQ(buffer[0], 5);
  uint8_t bytes[4] = {1, 2, 3, 4};
  int tag = 0;
  uint32_t write = procs->fileWrite(file, bytes, 998, 4, EXE_FILE_NOTIFY, &tag);
  uint32_t flush = procs->fileFlush(file, 1, EXE_FILE_KEEP_END, nullptr);
  uint32_t marker = procs->fileMarker(file, 1, nullptr);
  EXPECT_NE(write, 0u);
  EXPECT_EQ(procs->requestWait(flush, 0), 0u);
  EXPECT_EQ(procs->requestWait(flush, 0xFFFFFFFF), 1u);  // steps the disk up to the flush
  EXPECT_EQ(disk.Pending(), 1u);
  // The marker was queued before this hook was set and still gets 5, because the hook is asked
  // when an operation runs.
  disk.fail = [](const FakeDiskOp& op, size_t) -> uint32_t { return op.kind == FakeDiskOpKind::Marker ? 5 : 0; };
  disk.RunAll();
  ASSERT_EQ(seen.requests.size(), 3u);
  EXPECT_EQ(seen.requests[0].op, EXE_FILE_OP_WRITE);
  EXPECT_EQ(seen.requests[0].requestData, &tag);
  EXPECT_EQ(seen.requests[0].done, 4u);
  EXPECT_EQ(seen.requests[1].op, EXE_FILE_OP_FLUSH);
  EXPECT_EQ(seen.requests[2].op, EXE_FILE_OP_MARKER);
  EXPECT_EQ(seen.requests[2].requestId, marker);
  EXPECT_EQ(seen.requests[2].result, 5u);
  EXPECT_EQ(disk.file.size(), 1002u);
  procs->fileClose(file, 600);
  // The size given on closing cuts the file, here from 1002 bytes to 600.
  EXPECT_EQ(disk.file.size(), 600u);
}

}  // namespace
