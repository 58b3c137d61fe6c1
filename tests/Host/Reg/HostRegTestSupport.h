/*
 * Gives each test an empty folder as the store's base, so the store's calls and direct file access
 * meet on the same files. SetUp must succeed before a key is opened, and TearDown lifts the
 * read-only flags and the base before it removes the folder.
 */
#pragma once
// The fixture of the settings-store suites: a scratch base folder per test,
// keys made in it, and its files read and written directly beside the code
// under test.
#include "Host/Reg/HostRegApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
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

  // A failed open is recorded without stopping the test and normally leaves null, so callers check
  // the result. They also close the key.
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
    // The stream closes at the end of this statement, so the text is in the file before the next
    // store call.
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

}  // namespace
