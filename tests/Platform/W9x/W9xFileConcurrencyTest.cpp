// Platform files written and read from several threads at once.
#include "Platform/Exe/ExeIoApi.h"

#include "Platform/Os/OsErrorApi.h"
#include "Platform/W9x/W9xInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// What completions saw, in the order they ran.
struct Completion {
  uint32_t op;
  uint32_t result;
  uint32_t done;
  void* requestData;
  uint32_t requestId;
  uintptr_t userData;
};

std::mutex s_completionLock;

std::vector<Completion> s_completions;

void Record(HExeFile, uint32_t op, ExeFileRequest* request, uintptr_t* userData) {
  std::lock_guard<std::mutex> hold(s_completionLock);
  s_completions.push_back(
      {op, request->result, request->done, request->requestData, request->requestId, *userData});
}

std::vector<Completion> Completions() {
  std::lock_guard<std::mutex> hold(s_completionLock);
  return s_completions;
}

class W9xFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/xq-file-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    std::lock_guard<std::mutex> hold(s_completionLock);
    s_completions.clear();
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + m_dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }

  std::string Posix(const std::string& name) const { return m_dir + "/" + name; }
  std::u16string Path(const std::string& name) const { return Wide(Posix(name)); }

  void Make(const std::string& name, const std::string& content) const {
    FILE* f = fopen(Posix(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
  }
  std::string Content(const std::string& name) const {
    std::string out;
    FILE* f = fopen(Posix(name).c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
  }

  HExeFile Open(const std::string& name, uint32_t flags, uint32_t* error, uintptr_t data = 0,
                uint64_t* size = nullptr, uint64_t* time = nullptr) const {
    return ExeFileOpen(Path(name).c_str(), Record, error, flags, data, size, time);
  }

  std::string m_dir;
};

// Queued and at-once operations on one file from several threads: positional
// I/O keeps each at its own offset.
using W9xFileConcurrency = W9xFileTest;
TEST_F(W9xFileConcurrency, QueuedAndAtOnceOnOneFile) {
  constexpr uint32_t kBlock = 4096;
  constexpr int kBlocks = 64;
  uint32_t error;
  HExeFile file = Open("mix", EXE_FILE_WRITE, &error);
  ASSERT_NE(file, nullptr);
  std::vector<std::string> blocks(kBlocks);
  for (int i = 0; i < kBlocks; ++i) blocks[i] = std::string(kBlock, static_cast<char>('A' + i % 26));
  std::atomic<int> atOnceErrors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < kBlocks; i += 4) {
        uint64_t offset = uint64_t(i) * kBlock;
        if (i % 2) {
          if (ExeFileWrite(file, offset, blocks[i].data(), kBlock, EXE_FILE_AT_ONCE, nullptr)) ++atOnceErrors;
        } else {
          ExeFileWrite(file, offset, blocks[i].data(), kBlock, EXE_FILE_NOTIFY, nullptr);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ExeFileWait(ExeFileMarker(file, 0, nullptr), OS_WAIT_INFINITE), 1u);
  EXPECT_EQ(atOnceErrors.load(), 0);
  // Read back, half queued and half at once, while the other half is read the other way.
  std::vector<std::string> back(kBlocks, std::string(kBlock, '?'));
  std::thread reader([&] {
    for (int i = 0; i < kBlocks; i += 2) {
      if (ExeFileRead(file, uint64_t(i) * kBlock, back[i].data(), kBlock, EXE_FILE_AT_ONCE, nullptr)) ++atOnceErrors;
    }
  });
  uint32_t last = 0;
  for (int i = 1; i < kBlocks; i += 2) last = ExeFileRead(file, uint64_t(i) * kBlock, back[i].data(), kBlock, 0, nullptr);
  reader.join();
  EXPECT_EQ(ExeFileWait(last, OS_WAIT_INFINITE), 1u);
  EXPECT_EQ(atOnceErrors.load(), 0);
  for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(back[i], blocks[i]) << "block " << i;
  std::vector<Completion> seen = Completions();
  EXPECT_EQ(seen.size(), size_t(kBlocks / 2));
  for (const Completion& c : seen) EXPECT_EQ(c.result, 0u);
  ExeFileClose(file, EXE_FILE_KEEP_END);
}

}  // namespace
