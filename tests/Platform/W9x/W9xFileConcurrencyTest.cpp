// Platform files written and read from several threads at once.
#include "Platform/Exe/ExeIoApi.h"

#include "Platform/Os/OsErrorApi.h"
#include "Platform/W9x/W9xInternal.h"
#include "W9xFileTestSupport.h"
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
