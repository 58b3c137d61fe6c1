/*
 * Gives each disk-file test an empty folder and two independent ways into it. Path names a file
 * for the functions under test, while Posix serves Put, Get and Names, which go through the
 * standard library and so show what is really on disk. Contents reads through an open handle
 * instead, letting a test compare the two views.
 */
#pragma once
// The fixture of the disk-file suites: a scratch folder per test, named both
// by its platform path and by its POSIX path, with files put, read back and
// listed beside the code under test.
#include "Base/rtl/FileApi.h"
#include "Platform/Os/OsPathApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using WString = std::u16string;

inline WString Wide(const std::string& s) { return WString(s.begin(), s.end()); }

class FileDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xq-file-XXXXXX";
    // mkdtemp fills in the X characters in place, so the pattern must be a writable array.
    ASSERT_TRUE(mkdtemp(pattern));
    // Set before the conversion below, so TearDown still removes the folder if that fails.
    m_posix = pattern;
    wchar dir[OS_MAX_PATH];
    ASSERT_TRUE(OsPathFromPosix(pattern, dir, OS_MAX_PATH));
    m_dir = dir;
  }
  void TearDown() override { std::filesystem::remove_all(m_posix); }

  WString Path(const char* name) const { return m_dir + u"\\" + Wide(name); }
  std::string Posix(const char* name) const { return m_posix + "/" + name; }
  void Put(const char* name, const Bytes& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // Put returns.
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
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  static Bytes Contents(HFile file) {
    uint32_t size = 99;
    auto* data = static_cast<const uint8_t*>(FileLockData(file, &size));
    EXPECT_TRUE(data);
    if (!data) return {};
    // Two zero bytes must follow the contents, enough to end them as wide text.
    EXPECT_EQ(data[size], 0);
    EXPECT_EQ(data[size + 1], 0);
    Bytes out(data, data + size);
    FileUnlockData(file, data);
    return out;
  }

  std::string m_posix;
  WString m_dir;
};

}  // namespace
