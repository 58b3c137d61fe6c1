// Threads and a second process writing one key at once.
#include "Host/Reg/HostRegApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class HostReg : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xq-reg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_base = tmpl;
    HostRegSetBase(tmpl);
  }
  void TearDown() override {
    HostRegSetReadOnly(HOST_REG_MACHINE, false);
    HostRegSetReadOnly(HOST_REG_USER, false);
    HostRegSetBase(nullptr);
    EXPECT_EQ(system(("rm -rf '" + m_base + "'").c_str()), 0);
  }

  HostRegKey* Create(HostRegRoot root, const wchar* path) {
    HostRegKey* key = nullptr;
    EXPECT_EQ(HostRegOpenKey(HostRegRootKey(root), path, HOST_REG_READ | HOST_REG_WRITE, true, &key),
              HOST_REG_OK);
    return key;
  }
  std::string Slurp(const std::string& rel) {
    std::ifstream in(m_base + "/" + rel, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Spill(const std::string& rel, const std::string& text) {
    std::ofstream(m_base + "/" + rel, std::ios::binary) << text;
  }
  std::u16string GetString(HostRegKey* key, const wchar* name, uint32_t* error = nullptr,
                           size_t size = 256) {
    std::vector<wchar> buffer(size + 1, u'#');
    uint32_t e = HostRegGetString(key, name, buffer.data(), size);
    if (error) *error = e;
    return buffer.data();
  }

  std::string m_base;
};

using HostRegConcurrency = HostReg;
TEST_F(HostRegConcurrency, WritersOfOneKeyLoseNothing) {
  // Threads of this process and a second process all change values of one key.
  HostRegKey* key = Create(HOST_REG_USER, u"Shared");
  ASSERT_NE(key, nullptr);
  constexpr int kPerWriter = 40;
  auto nameOf = [](int writer, int i) {
    std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
    return std::u16string(name.begin(), name.end());
  };
  auto write = [&](HostRegKey* k, int writer) {
    for (int i = 0; i < kPerWriter; ++i) HostRegSetNumber(k, nameOf(writer, i).c_str(), static_cast<uint32_t>(i));
  };
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    write(key, 3);
    _exit(0);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(write, key, t);
  for (auto& t : threads) t.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int writer = 0; writer < 4; ++writer) {
    for (int i = 0; i < kPerWriter; ++i) {
      uint32_t n = 99;
      EXPECT_EQ(HostRegGetNumber(key, nameOf(writer, i).c_str(), &n), HOST_REG_OK) << writer << " " << i;
      EXPECT_EQ(n, static_cast<uint32_t>(i));
    }
  }
  HostRegCloseKey(key);
}

}  // namespace
