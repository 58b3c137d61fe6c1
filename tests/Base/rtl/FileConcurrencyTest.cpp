// Disk files opened, read and rewritten from several threads at once.
#include "Base/rtl/FileApi.h"

#include "FileDiskTestSupport.h"
#include "FileSizeLimit.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <atomic>
#include <sys/stat.h>
#include <vector>

namespace {

// Threads opening, reading and rewriting one path share one disk file: no
// sharing refusals, and every read sees one whole version of the contents.
using FileDiskConcurrency = FileDisk;

TEST_F(FileDiskConcurrency, ThreadsShareOnePath) {
  Put("shared", Bytes(64, 0));
  WString path = Path("shared");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (uint8_t t = 1; t <= 4; ++t) {
    threads.emplace_back([&, t] {
      const Bytes mine(64, t);
      for (int i = 0; i < 100; ++i) {
        uint32_t error = 0;
        HFile file = FileOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
        if (!file) {
          ++failures;
          continue;
        }
        uint32_t size;
        auto* data = static_cast<const uint8_t*>(FileLockData(file, &size));
        if (!data || size != 64 || Bytes(data, data + 64) != Bytes(64, data[0])) ++failures;
        if (data) FileUnlockData(file, data);
        if (!FileWrite(file, mine.data(), 64)) ++failures;
        HandleClose(file);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
