// Queued 64 KiB reads through the platform's worker threads against a plain
// pread loop over the same file (in the page cache, so the queue's own cost
// shows). The queued side streams as a reader would: it queues the next pass
// into a second buffer before it waits for the previous one, so the workers
// never idle between passes. The plain loop reads into the same two buffers
// in turn, so both sides write the same memory.
#include "Platform/Exe/ExeIoApi.h"
#include "support/BenchCompare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kChunk = 64 * 1024;
constexpr uint32_t kChunks = 64;  // 4 MiB per pass

// A file of kChunks chunks, created once and removed at exit.
const std::string& BenchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/xq-file-bench-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    std::vector<char> chunk(kChunk, 'x');
    for (uint32_t i = 0; i < kChunks; ++i) {
      if (write(fd, chunk.data(), kChunk) != static_cast<ssize_t>(kChunk)) abort();
    }
    close(fd);
    std::string p = name;
    static std::string removeAtExit;
    removeAtExit = p;
    atexit([] { unlink(removeAtExit.c_str()); });
    return p;
  }();
  return path;
}

void NoCompletion(HExeFile, uint32_t, ExeFileRequest*, uintptr_t*) {}

void QueuedReads(benchmark::State& state) {
  std::u16string path(BenchFile().begin(), BenchFile().end());
  uint32_t error;
  HExeFile file = ExeFileOpen(path.c_str(), NoCompletion, &error, EXE_FILE_READ_ONLY, 0, nullptr, nullptr);
  if (!file) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<char> buffers[2] = {std::vector<char>(size_t(kChunk) * kChunks),
                                  std::vector<char>(size_t(kChunk) * kChunks)};
  uint32_t previous = 0;
  int side = 0;
  for (auto _ : state) {
    char* buffer = buffers[side].data();
    uint32_t last = 0;
    for (uint32_t i = 0; i < kChunks; ++i) {
      last = ExeFileRead(file, uint64_t(i) * kChunk, buffer + size_t(i) * kChunk, kChunk, 0, nullptr);
    }
    if (previous) ExeFileWait(previous, 0xFFFFFFFF);
    previous = last;
    side ^= 1;
    benchmark::DoNotOptimize(buffer);
  }
  ExeFileWait(previous, 0xFFFFFFFF);
  ExeFileClose(file, EXE_FILE_KEEP_END);
  // Queued reads report failure only to a completion procedure, and a failed
  // read leaves zeros: check that the last pass read the file's bytes.
  const std::vector<char>& last = buffers[side ^ 1];
  if (std::count(last.begin(), last.end(), 'x') != std::ptrdiff_t(last.size())) {
    state.SkipWithError("the queued reads did not read the file");
    return;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kChunk * kChunks);
}

void PlainPread(benchmark::State& state) {
  int fd = open(BenchFile().c_str(), O_RDONLY);
  if (fd < 0) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<char> buffers[2] = {std::vector<char>(size_t(kChunk) * kChunks),
                                  std::vector<char>(size_t(kChunk) * kChunks)};
  int side = 0;
  for (auto _ : state) {
    char* buffer = buffers[side].data();
    for (uint32_t i = 0; i < kChunks; ++i) {
      if (pread(fd, buffer + size_t(i) * kChunk, kChunk, off_t(i) * kChunk) != ssize_t(kChunk)) abort();
    }
    side ^= 1;
    benchmark::DoNotOptimize(buffer);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kChunk * kChunks);
  close(fd);
}

XQ_BENCH_PAIR("file/read-64k-queued", 0.83, QueuedReads, PlainPread, 3);

}  // namespace
