// The archive layer on a real file: completions arrive on the platform's
// worker threads while readers and a writer run on threads of their own.
#include "Archive/ArchiveFileApi.h"
#include "Base/rtl/PathApi.h"
#include "Platform/Os/OsPathApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Content(uint32_t id, uint32_t version) {
  std::vector<uint8_t> out(2000 + (id % 7) * 900);
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t((i / 13) * id + version);
  return out;
}

class ArchiveFileConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xq-archive-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    posix_ = pattern;
    wchar dir[OS_MAX_PATH];
    ASSERT_TRUE(OsPathFromPosix((posix_ + "/Main.dat").c_str(), dir, OS_MAX_PATH));
    path_ = dir;
  }
  void TearDown() override {
    // Completions still on the workers hold the archive open and close it when
    // they end: wait for them, so nothing of this test reaches the next test's
    // file procedures (a fake disk installed there took a late close for its own).
    ExeFileWaitPending(1);
    for (int i = 0; i < 10000 && ExeArchiveIsPathOpen(path_.c_str()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(ExeArchiveIsPathOpen(path_.c_str()));
    std::filesystem::remove_all(posix_);
  }

  std::string posix_;
  std::u16string path_;
};

TEST_F(ArchiveFileConcurrencyTest, ReadersWhileAWriterRewritesAndCommits) {
  uint32_t error = 0;
  ExeArchiveFile* a = ExeArchiveOpen(path_.c_str(), EXE_ARCHIVE_WRITABLE, &error, nullptr);
  ASSERT_NE(a, nullptr) << error;
  constexpr uint32_t kFiles = 24;
  for (uint32_t id = 1; id <= kFiles; ++id) {
    uint32_t opened = 0;
    auto data = Content(id, 0);
    ASSERT_TRUE(ExeArchiveWriteFile(a, id, 0, data.data(), uint32_t(data.size()), 0, &opened));
    ExeArchiveCloseFile(a, id, 0, &opened);
  }
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (uint32_t round = 0; !stop; ++round) {
        uint32_t id = 1 + (round * 5 + t) % kFiles;
        uint32_t opened = 0;
        if (!ExeArchiveOpenFile(a, id, 0, EXE_STREAM_READ, &opened)) {
          ++bad;
          continue;
        }
        uint32_t size = 0;
        auto* p = static_cast<const uint8_t*>(ExeArchiveReadFile(a, id, 0, &size));
        // Any version the writer stored, never a mix or nothing.
        bool ok = p && size == Content(id, 0).size();
        if (ok) {
          uint8_t version = uint8_t(p[0] - 0);
          ok = std::vector<uint8_t>(p, p + size) == Content(id, version);
        }
        if (!ok) ++bad;
        ExeFileFreeData(p);
        ExeArchiveCloseFile(a, id, 0, &opened);
      }
    });
  }
  std::thread writer([&] {
    for (uint32_t v = 1; v <= 20; ++v) {
      for (uint32_t id = 1; id <= kFiles; id += 3) {
        uint32_t opened = 0;
        auto data = Content(id, v);
        if (!ExeArchiveWriteFile(a, id, 0, data.data(), uint32_t(data.size()), 0, &opened)) ++bad;
        ExeArchiveCloseFile(a, id, 0, &opened);
      }
    }
  });
  writer.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad, 0);
  ExeFileWaitPending(1);
  ExeFileRelease(a);

  // Everything reached the disk whole.
  a = nullptr;
  for (int i = 0; i < 200 && !a; ++i) {
    a = ExeArchiveOpen(path_.c_str(), EXE_ARCHIVE_READ_ONLY, &error, nullptr);
    if (!a) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(a, nullptr) << error;
  for (uint32_t id = 1; id <= kFiles; ++id) {
    uint32_t opened = 0, size = 0;
    ASSERT_TRUE(ExeArchiveOpenFile(a, id, 0, EXE_STREAM_READ, &opened));
    auto* p = static_cast<const uint8_t*>(ExeArchiveReadFile(a, id, 0, &size));
    uint32_t v = (id - 1) % 3 == 0 ? 20 : 0;
    EXPECT_EQ(std::vector<uint8_t>(p, p + size), Content(id, v)) << id;
    ExeFileFreeData(p);
    ExeArchiveCloseFile(a, id, 0, &opened);
  }
  ExeFileRelease(a);
}

// Streams long enough to be read in several parts, opened cold by several
// readers at once: whichever reader comes first checks a part, the others
// wait for it, and all see the whole contents.
TEST_F(ArchiveFileConcurrencyTest, ReadersShareTheCheckOfALongStream) {
  uint32_t error = 0;
  ExeArchiveFile* a = ExeArchiveOpen(path_.c_str(), EXE_ARCHIVE_WRITABLE, &error, nullptr);
  ASSERT_NE(a, nullptr) << error;
  std::vector<std::vector<uint8_t>> contents;
  for (uint32_t id = 1; id <= 3; ++id) {
    std::vector<uint8_t> data(500 * 1024 + id * 333);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 2654435761u >> (8 + id));
    uint32_t opened = 0;
    ASSERT_TRUE(ExeArchiveWriteFile(a, id, 0, data.data(), uint32_t(data.size()), EXE_STREAM_PLAIN,
                                    &opened));
    ExeArchiveCloseFile(a, id, 0, &opened);
    contents.push_back(std::move(data));
  }
  ExeFileWaitPending(1);
  std::atomic<int> bad{0};
  for (uint32_t round = 0; round < 6; ++round) {
    uint32_t id = 1 + round % 3;
    std::vector<std::thread> readers;
    std::atomic<int> ready{0};
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&] {
        ++ready;
        while (ready < 4) std::this_thread::yield();
        uint32_t opened = 0, size = 0;
        if (!ExeArchiveOpenFile(a, id, 0, EXE_STREAM_READ, &opened)) {
          ++bad;
          return;
        }
        auto* p = static_cast<const uint8_t*>(ExeArchiveReadFile(a, id, 0, &size));
        if (!p || std::vector<uint8_t>(p, p + size) != contents[id - 1]) ++bad;
        if (p) ExeFileFreeData(p);
        ExeArchiveCloseFile(a, id, 0, &opened);
      });
    }
    for (auto& r : readers) r.join();
  }
  EXPECT_EQ(bad, 0);
  ExeFileRelease(a);
}

}  // namespace
