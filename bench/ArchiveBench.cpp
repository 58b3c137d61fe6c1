// The archive repair's two passes over a 256 MiB archive of 64 KiB streams in
// the page cache, with the core's immediate reads done by pread: the scan for
// tables against plain 1 MiB preads of the file, and the CRC sweep against
// preads of the same streams with zlib's crc32.
#include "Archive/ArchiveInternal.h"
#include "support/BenchCompare.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStream = 64 * 1024;
constexpr uint32_t kStreams = 4096;  // 256 MiB

struct BenchDisk {
  int fd = -1;
  std::vector<uint32_t> notices;  // queued completions, delivered by Drain
  ArchiveCore* core = nullptr;

  void Drain() {
    while (!notices.empty()) {
      uint32_t notice = notices.front();
      notices.erase(notices.begin());
      ArchiveOnFileEvent(core, notice, 0);
    }
  }
};

uint32_t ReadAt(int fd, uint64_t offset, void* buffer, uint32_t size) {
  ssize_t n = pread(fd, buffer, size, off_t(offset));
  return n == ssize_t(size) ? 0 : 38;
}

ArchiveProcs Procs(BenchDisk* disk) {
  ArchiveProcs procs{};
  procs.user = disk;
  procs.readNow = [](void* user, uint64_t offset, void* buffer, uint32_t size) -> uint32_t {
    return ReadAt(static_cast<BenchDisk*>(user)->fd, offset, buffer, size);
  };
  procs.readStream = [](void*, uint32_t, uint64_t, uint32_t, void*) {};
  procs.writeNow = [](void* user, uint64_t offset, const void* data, uint32_t size) -> uint32_t {
    return pwrite(static_cast<BenchDisk*>(user)->fd, data, size, off_t(offset)) == ssize_t(size) ? 0 : 28;
  };
  // Writes land at once; their completions wait for Drain like a queue's.
  procs.write = [](void* user, uint64_t offset, const void* data, uint32_t size) {
    auto* d = static_cast<BenchDisk*>(user);
    if (pwrite(d->fd, data, size, off_t(offset)) != ssize_t(size)) abort();
    d->notices.push_back(ARCHIVE_NOTICE_WRITE);
  };
  procs.flush = [](void* user) { static_cast<BenchDisk*>(user)->notices.push_back(ARCHIVE_NOTICE_FLUSH); };
  procs.marker = [](void* user) { static_cast<BenchDisk*>(user)->notices.push_back(ARCHIVE_NOTICE_MARKER); };
  return procs;
}

// The archive file, built once and removed at exit; warm in the page cache
// from being written.
struct BenchArchive {
  std::string path;
  int fd = -1;
  uint64_t size = 0;
};

const BenchArchive& Archive() {
  static const BenchArchive archive = [] {
    BenchArchive a;
    char name[] = "/tmp/xq-archive-bench-XXXXXX";
    a.fd = mkstemp(name);
    if (a.fd < 0) abort();
    a.path = name;
    static std::string removeAtExit;
    removeAtExit = a.path;
    atexit([] { unlink(removeAtExit.c_str()); });

    BenchDisk disk;
    disk.fd = a.fd;
    ArchiveProcs procs = Procs(&disk);
    uint32_t error = 0;
    disk.core = ArchiveOpen(true, &procs, 0, nullptr, &error);
    if (!disk.core) abort();
    disk.Drain();
    ArchiveSetAutoCommit(disk.core, false);
    std::vector<uint8_t> data(kStream);
    for (uint32_t id = 1; id <= kStreams; ++id) {
      for (uint32_t i = 0; i < kStream; ++i) data[i] = uint8_t(id * 131 + i * 7 + (i >> 9));
      if (!ArchiveWriteStream(disk.core, id, 0, data.data(), kStream, 0)) abort();
      disk.Drain();
    }
    ArchiveSetAutoCommit(disk.core, true);
    disk.Drain();
    a.size = ArchiveClose(disk.core);
    if (ftruncate(a.fd, off_t(a.size)) != 0) abort();
    return a;
  }();
  return archive;
}

// A read-only core on the bench archive.
struct OpenArchive {
  BenchDisk disk;
  ArchiveCore* core = nullptr;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(ARCHIVE_REPAIR_CHUNK);
  OpenArchive() {
    disk.fd = Archive().fd;
    ArchiveProcs procs = Procs(&disk);
    procs.writeNow = nullptr;
    procs.write = nullptr;
    procs.flush = nullptr;
    procs.marker = nullptr;
    uint32_t error = 0;
    core = ArchiveOpen(false, &procs, Archive().size, nullptr, &error);
    if (!core) abort();
  }
  ~OpenArchive() { ArchiveClose(core); }
};

void OursScan(benchmark::State& state) {
  OpenArchive open;
  uint32_t error = 0;
  for (auto _ : state) {
    if (ArchiveRepairScan(open.core, Archive().size, open.buffer.data(), {nullptr, 0xFFFFFFFF}, &error) !=
        ARCHIVE_LOAD_OK) {
      state.SkipWithError("the scan found no table");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Archive().size));
}

void RefScan(benchmark::State& state) {
  const BenchArchive& a = Archive();
  std::vector<uint8_t> buffer(ARCHIVE_REPAIR_CHUNK);
  for (auto _ : state) {
    for (uint64_t at = 0; at < a.size; at += ARCHIVE_REPAIR_CHUNK) {
      uint32_t length = uint32_t(std::min<uint64_t>(ARCHIVE_REPAIR_CHUNK, a.size - at));
      if (ReadAt(a.fd, at, buffer.data(), length)) abort();
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size));
}

void OursSweep(benchmark::State& state) {
  OpenArchive open;
  uint32_t error = 0;
  uint32_t used = open.core->dir.usedSlots;
  for (auto _ : state) {
    if (ArchiveRepairSweep(open.core, open.buffer.data(), {nullptr, 0xFFFFFFFF}, 0, 256, &error) != ARCHIVE_LOAD_OK) {
      state.SkipWithError("the sweep failed to read");
      return;
    }
  }
  if (open.core->dir.usedSlots != used || used != kStreams) state.SkipWithError("the sweep dropped files");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreams) * kStream);
}

void RefSweep(benchmark::State& state) {
  OpenArchive open;
  // The same extents in the same order.
  std::vector<std::pair<uint64_t, uint32_t>> extents;
  std::vector<uint32_t> crcs;
  for (uint32_t i = ARCHIVE_RESERVED_ENTRIES; i < open.core->mft.Count(); ++i) {
    const MftEntry& e = open.core->mft[i];
    if (e.flags & MFT_FLAG_USED) extents.push_back({e.offset, e.size}), crcs.push_back(e.crc);
  }
  for (auto _ : state) {
    for (size_t k = 0; k < extents.size(); ++k) {
      if (ReadAt(open.disk.fd, extents[k].first, open.buffer.data(), extents[k].second)) abort();
      uint32_t crc = uint32_t(crc32(0, open.buffer.data(), extents[k].second));
      if (crc != crcs[k]) abort();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreams) * kStream);
}

// Three rounds in turn for the scan: both sides are mostly the kernel's copy
// out of the page cache, so a burst of other work on the machine decides a
// single round (0.86 to 1.0 in one whole run).
XQ_BENCH_PAIR("archive/repair/scan", 0.9, OursScan, RefScan, 3);
XQ_BENCH_PAIR("archive/repair/sweep", 0.9, OursSweep, RefSweep);

}  // namespace
