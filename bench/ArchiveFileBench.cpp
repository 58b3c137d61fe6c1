// Stream reads and writes through the archive's file-system layer on a real
// file, with the platform's workers: reads of plain streams (page cache warm,
// stream cache cold, every CRC checked) against pread of the same bytes; and
// 1,000 compressed 16 KiB streams written and committed against zlib level 6,
// crc32 and pwrite into one file with one fdatasync.
#include "Archive/ArchiveFileApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/BenchCompare.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string TempDir() {
  // Never destroyed: the removal at exit, which runs after the platform's
  // shut-down (registered later, at the first open), still needs it.
  static const std::string* dir = [] {
    char pattern[] = "/tmp/xq-archive-bench-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    atexit([] { std::filesystem::remove_all(TempDir()); });
    return new std::string(pattern);
  }();
  return *dir;
}

std::u16string PathOf(const std::string& posix) {
  wchar out[OS_MAX_PATH];
  if (!OsPathFromPosix(posix.c_str(), out, OS_MAX_PATH)) abort();
  return out;
}

// Text, zeros, records and random bytes in turn.
std::vector<uint8_t> Mixed(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char* words[] = {"the ", "sword ", "of ", "quest ", "gold ", "dragon ", "and ", "city "};
  std::vector<uint8_t> v;
  v.reserve(size);
  for (int kind = 0; v.size() < size; ++kind) {
    size_t n = std::min<size_t>(1024, size - v.size());
    size_t end = v.size() + n;
    switch (kind % 4) {
      case 0:
        while (v.size() < end) {
          const char* w = words[rng() % 8];
          v.insert(v.end(), w, w + strlen(w));
        }
        v.resize(end);
        break;
      case 1: v.insert(v.end(), n, 0); break;
      case 2:
        for (uint32_t id = 0; v.size() < end; id += 1 + rng() % 4) {
          uint8_t rec[12] = {uint8_t(id), uint8_t(id >> 8), 0, 0, uint8_t(rng() % 5), 1};
          v.insert(v.end(), rec, rec + 12);
        }
        v.resize(end);
        break;
      default:
        while (v.size() < end) v.push_back(uint8_t(rng()));
    }
  }
  return v;
}

// The read archive: streams stored plain, and where each lies in the file.
struct ReadSet {
  ExeArchiveFile* archive = nullptr;
  int fd = -1;
  std::map<uint32_t, std::pair<uint64_t, uint32_t>> where;  // id -> offset, size
};

constexpr uint32_t kOne1M = 1, kOne16M = 2, kBatch4K = 1000, kBatch64K = 2000, kBatch = 256;

ReadSet& Reads() {
  static ReadSet set = [] {
    ReadSet s;
    std::string posix = TempDir() + "/read.dat";
    std::u16string path = PathOf(posix);
    uint32_t error = 0;
    s.archive = ExeArchiveOpen(path.c_str(), EXE_ARCHIVE_WRITABLE, &error, nullptr);
    if (!s.archive) abort();
    auto put = [&](uint32_t id, size_t size) {
      auto data = Mixed(size, id);
      uint32_t opened = 0;
      if (!ExeArchiveWriteFile(s.archive, id, 0, data.data(), uint32_t(size), EXE_STREAM_PLAIN, &opened)) abort();
      ExeArchiveCloseFile(s.archive, id, 0, &opened);
    };
    ExeArchiveSetAutoCommit(s.archive, false);
    put(kOne1M, 1 << 20);
    put(kOne16M, 16 << 20);
    for (uint32_t i = 0; i < kBatch; ++i) put(kBatch4K + i, 4096);
    for (uint32_t i = 0; i < kBatch; ++i) put(kBatch64K + i, 65536);
    ExeArchiveSetAutoCommit(s.archive, true);
    ExeFileWaitPending(1);
    Array<ArchiveFileInfo> rows;
    ExeArchiveListFiles(s.archive, &rows);
    for (uint32_t i = 0; i < rows.Count(); ++i) s.where[rows[i].minId] = {rows[i].offset, rows[i].size};
    s.fd = open(posix.c_str(), O_RDONLY);
    if (s.fd < 0) abort();
    return s;
  }();
  return set;
}

void OursRead(benchmark::State& state, uint32_t first, uint32_t count) {
  ReadSet& s = Reads();
  std::vector<uint32_t> opened(count);
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < count; ++i) {
      opened[i] = 0;
      if (!ExeArchiveOpenFile(s.archive, first + i, 0, EXE_STREAM_READ, &opened[i])) abort();
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t size = 0;
      const void* p = ExeArchiveReadFile(s.archive, first + i, 0, &size);
      if (!size) abort();
      benchmark::DoNotOptimize(p);
      bytes += size;
      ExeFileFreeData(p);
      ExeArchiveCloseFile(s.archive, first + i, 0, &opened[i]);
    }
  }
  state.SetBytesProcessed(int64_t(bytes));
}

void RefRead(benchmark::State& state, uint32_t first, uint32_t count) {
  ReadSet& s = Reads();
  std::vector<std::vector<uint8_t>> buffers(count);
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < count; ++i) {
      auto [offset, size] = s.where[first + i];
      buffers[i].resize(size);
      if (pread(s.fd, buffers[i].data(), size, off_t(offset)) != ssize_t(size)) abort();
      bytes += size;
    }
    benchmark::DoNotOptimize(buffers.data());
  }
  state.SetBytesProcessed(int64_t(bytes));
}

// Three rounds in turn: ours hands each read to the platform's workers, and
// how soon they run swings with the machine's other work (256x4k read 0.42
// at its best in one whole run and 0.51-0.68 alone straight after).
#define READ_PAIR(name, first, count)                                                  \
  XQ_BENCH_PAIR(name, 0.5, [](benchmark::State& st) { OursRead(st, first, count); }, \
                [](benchmark::State& st) { RefRead(st, first, count); }, 3)

READ_PAIR("archive/read/1m", kOne1M, 1);
READ_PAIR("archive/read/16m", kOne16M, 1);
READ_PAIR("archive/read/256x4k", kBatch4K, kBatch);
READ_PAIR("archive/read/256x64k", kBatch64K, kBatch);

constexpr uint32_t kWrites = 1000;
constexpr uint32_t kWriteSize = 16 * 1024;

const std::vector<std::vector<uint8_t>>& WriteData() {
  static std::vector<std::vector<uint8_t>> data = [] {
    std::vector<std::vector<uint8_t>> d;
    for (uint32_t i = 0; i < kWrites; ++i) d.push_back(Mixed(kWriteSize, 7 + i));
    return d;
  }();
  return data;
}

void OursWrite(benchmark::State& state) {
  const auto& data = WriteData();
  std::string posix = TempDir() + "/write.dat";
  std::u16string path = PathOf(posix);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(posix);
    state.ResumeTiming();
    uint32_t error = 0;
    ExeArchiveFile* a = ExeArchiveOpen(path.c_str(), EXE_ARCHIVE_WRITABLE, &error, nullptr);
    if (!a) abort();
    ExeArchiveSetAutoCommit(a, false);
    for (uint32_t i = 0; i < kWrites; ++i) {
      uint32_t opened = 0;
      if (!ExeArchiveWriteFile(a, i + 1, 0, data[i].data(), kWriteSize, 0, &opened)) abort();
      ExeArchiveCloseFile(a, i + 1, 0, &opened);
    }
    ExeArchiveSetAutoCommit(a, true);  // the one commit
    ExeFileRelease(a);
    while (ExeArchiveIsPathOpen(path.c_str())) std::this_thread::yield();  // until its marker completed
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWrites * kWriteSize);
}

void RefWrite(benchmark::State& state) {
  const auto& data = WriteData();
  std::string posix = TempDir() + "/ref.dat";
  std::vector<uint8_t> out(compressBound(kWriteSize));
  for (auto _ : state) {
    int fd = open(posix.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) abort();
    uint64_t at = 0;
    uint32_t crcs = 0;
    for (uint32_t i = 0; i < kWrites; ++i) {
      uLongf n = out.size();
      if (compress2(out.data(), &n, data[i].data(), kWriteSize, 6) != Z_OK) abort();
      crcs ^= uint32_t(crc32(0, out.data(), uInt(n)));
      if (pwrite(fd, out.data(), n, off_t(at)) != ssize_t(n)) abort();
      at += n;
    }
    benchmark::DoNotOptimize(crcs);
    fdatasync(fd);
    close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWrites * kWriteSize);
}

XQ_BENCH_PAIR("archive/write/16k", 0.7, OursWrite, RefWrite);

}  // namespace
