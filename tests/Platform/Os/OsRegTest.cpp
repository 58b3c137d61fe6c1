/*
 * Checks the registry calls against a store kept in a fresh temporary directory for each test. The
 * fixture points the host registry at that directory before the test runs and afterwards lifts the
 * read-only mark, drops the base and deletes the directory. The tests cover reads of the wrong
 * type or without a key, the order in which the two roots are searched, and writes to a read-only
 * machine root. Output buffers are filled with stale data first, so a call that forgets to clear
 * them shows up.
 */
#include "Platform/Os/OsRegApi.h"

#include "Host/Reg/HostRegApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class OsReg : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/xq-osreg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_base = tmpl;
    HostRegSetBase(tmpl);
  }
  void TearDown() override {
    // The mark is set on the host registry, not on one key, so left in place it could refuse
    // writes in a later test.
    HostRegSetReadOnly(HOST_REG_MACHINE, false);
    HostRegSetBase(nullptr);
    EXPECT_EQ(system(("rm -rf '" + m_base + "'").c_str()), 0);
  }
  std::string m_base;
};

TEST_F(OsReg, NumberReadAsStringIsEmptyAndStringAsNumberIsZero) {
  OsRegKey key = OsRegCreateKey(OsRegCurrentUser(), u"Software\\Quellbrook\\Harrowmere", OS_KEY_ALL_ACCESS);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(OsRegSetDword(key, u"Chapter", 3), 0u);
  EXPECT_EQ(OsRegSetString(key, u"Path", u"C:\\Xq"), 0u);

  wchar text[16] = u"stale";
  OsRegGetString(key, u"Chapter", CountOf(text), text);
  EXPECT_EQ(std::u16string(text), u"");
  // Three units hold two characters and the terminator, hence "C:".
  OsRegGetString(key, u"Path", 3, text);  // cut at the size
  EXPECT_EQ(std::u16string(text), u"C:");

  // 77 is a marker: a value of the wrong type must set it to 0, while a null key further down must
  // leave it alone.
  uint32_t value = 77;
  EXPECT_EQ(OsRegReadDword(key, u"Path", &value), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(OsRegReadDword(key, u"Chapter", &value), 1);
  EXPECT_EQ(value, 3u);

  // No key: reads leave the empty text and the out value as they are.
  value = 77;
  EXPECT_EQ(OsRegReadDword(nullptr, u"Chapter", &value), 0);
  EXPECT_EQ(value, 77u);
  text[0] = u'x';
  OsRegGetString(nullptr, u"Path", CountOf(text), text);
  EXPECT_EQ(text[0], 0);
  EXPECT_NE(OsRegSetDword(nullptr, u"Chapter", 1), 0u);

  EXPECT_EQ(OsRegDeleteValue(key, u"Chapter"), 0u);
  // The first call removed the value, so the second reports 2, the system's code for something not
  // found.
  EXPECT_EQ(OsRegDeleteValue(key, u"Chapter"), 2u);
  // A size of 0 leaves no room even for the terminator, so it is a caller's error and not an empty
  // read.
  EXPECT_XQ_ASSERT(OsRegGetString(key, u"Path", 0, text), "size != 0");
  EXPECT_XQ_ASSERT(OsRegGetString(key, nullptr, CountOf(text), text), "name");
  EXPECT_XQ_ASSERT(OsRegOpenKey(OsRegCurrentUser(), nullptr, OS_KEY_READ), "subKey");
  OsRegCloseKey(key);
  OsRegCloseKey(nullptr);
}

TEST_F(OsReg, SoftwareStringPrefersTheMachineAndFallsBackToTheUser) {
  struct Case {
    const char* what;
    const wchar* machineValue;  // null: no key under the machine's root
    const wchar* userValue;     // null: no key under the user's root
    const wchar* expected;
  };
  const Case cases[] = {
      {"both", u"machine", u"user", u"machine"},
      {"user only", nullptr, u"user", u"user"},
      {"machine key without the value", u"", u"user", u""},  // the key was found: no fallback
      {"neither", nullptr, nullptr, u""},
  };
  for (const Case& c : cases) {
    for (auto [root, value] : {std::pair{OsRegLocalMachine(), c.machineValue},
                               std::pair{OsRegCurrentUser(), c.userValue}}) {
      // Rows share one key path, so what the previous row left under this root is removed first.
      OsRegDeleteKey(root, u"Software\\Quellbrook\\Test");
      if (!value) continue;
      OsRegKey key = OsRegCreateKey(root, u"Software\\Quellbrook\\Test", OS_KEY_WRITE);
      ASSERT_NE(key, nullptr);
      // An empty string in the table means a key without the value, unlike null, which means no
      // key.
      if (*value) OsRegSetString(key, u"Src", value);
      OsRegCloseKey(key);
    }
    wchar out[32] = u"stale";
    // The path is given without its leading Software part, which the call adds under each root.
    OsRegReadSoftwareString(u"Quellbrook\\Test", u"Src", out, CountOf(out));
    EXPECT_EQ(std::u16string(out), c.expected) << c.what;
  }
}

TEST_F(OsReg, ReadOnlyMachineRootRefusesWritesAsAccessDenied) {
  OsRegKey key = OsRegCreateKey(OsRegLocalMachine(), u"Software\\Quellbrook", OS_KEY_ALL_ACCESS);
  ASSERT_NE(key, nullptr);
  OsRegSetDword(key, u"Territory", 2);
  HostRegSetReadOnly(HOST_REG_MACHINE, true);
  // The key was opened with full access before the root became read-only. The write is refused all
  // the same, so the check happens at the write and not just at opening.
  EXPECT_EQ(OsRegSetDword(key, u"Territory", 3), 5u);
  // Full access is refused even for a key that already exists, while the read-only open below
  // succeeds.
  EXPECT_EQ(OsRegCreateKey(OsRegLocalMachine(), u"Software\\Quellbrook", OS_KEY_ALL_ACCESS), nullptr);
  OsRegKey reader = OsRegOpenKey(OsRegLocalMachine(), u"Software\\Quellbrook", OS_KEY_READ);
  ASSERT_NE(reader, nullptr);
  uint32_t territory = 0;
  EXPECT_EQ(OsRegReadDword(reader, u"Territory", &territory), 1);
  // Still the first value: the refused write changed nothing.
  EXPECT_EQ(territory, 2u);
  EXPECT_EQ(OsRegDeleteKey(OsRegLocalMachine(), u"Software\\Quellbrook"), 5u);
  OsRegCloseKey(reader);
  OsRegCloseKey(key);
}

}  // namespace
