// Disk files opened, read and rewritten from several threads at once.
#include "Base/rtl/FileApi.h"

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

using Bytes = std::vector<uint8_t>;

using WString = std::u16string;

WString Wide(const std::string& s) { return WString(s.begin(), s.end()); }

class FileDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xq-file-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    m_posix = pattern;
    wchar dir[OS_MAX_PATH];
    ASSERT_TRUE(OsPathFromPosix(pattern, dir, OS_MAX_PATH));
    m_dir = dir;
  }
  void TearDown() override { std::filesystem::remove_all(m_posix); }

  WString Path(const char* name) const { return m_dir + u"\\" + Wide(name); }
  std::string Posix(const char* name) const { return m_posix + "/" + name; }
  void Put(const char* name, const Bytes& bytes) const {
    std::ofstream(Posix(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  Bytes Get(const char* name) const {
    std::ifstream in(Posix(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_posix)) {
      names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static Bytes Contents(HFile file) {
    uint32_t size = 99;
    auto* data = static_cast<const uint8_t*>(FileLockData(file, &size));
    EXPECT_TRUE(data);
    if (!data) return {};
    EXPECT_EQ(data[size], 0);
    EXPECT_EQ(data[size + 1], 0);
    Bytes out(data, data + size);
    FileUnlockData(file, data);
    return out;
  }

  std::string m_posix;
  WString m_dir;
};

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
