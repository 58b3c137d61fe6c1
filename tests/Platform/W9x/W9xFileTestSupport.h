#pragma once
// The fixture of the platform file suites: a scratch folder per test, files
// made and read back beside the code under test, and a completion that
// records what it saw. Internal to each suite's file, so each keeps its own
// record of completions.
#include "Platform/Exe/ExeIoApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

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

inline void Record(HExeFile, uint32_t op, ExeFileRequest* request, uintptr_t* userData) {
  std::lock_guard<std::mutex> hold(s_completionLock);
  s_completions.push_back(
      {op, request->result, request->done, request->requestData, request->requestId, *userData});
}

inline std::vector<Completion> Completions() {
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

}  // namespace
