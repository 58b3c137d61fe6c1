/*
 * Checks the small system services: random bytes and GUIDs, user and computer names, UTF-8
 * conversion, the command line, FPU precision and file rights. Where the system offers a second
 * way to the same answer, such as getpwuid or gethostname, the result is compared with it. Other
 * cases swap in a failing random source or a fixed command line. These replacements and the FPU
 * setting are shared state, so each test that changes one puts it back before it ends.
 */
#include "Platform/Os/OsApi.h"

#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Os/OsTextInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Allocates the size StrUtf8Size asks for, then shrinks to the count really written, so nothing
// past the text gets into a comparison.
std::string Utf8(const wchar* text) {
  std::string out(StrUtf8Size(text), '\0');
  out.resize(StrUtf16ToUtf8(out.data(), text, out.size()));
  return out;
}

// ---- GUIDs and names ----

bool FailingSource(void*, size_t) { return false; }

TEST(Os, CreateGuid) {
  uint8_t a[16], b[16];
  ASSERT_EQ(OsCreateGuid(a), 1);
  ASSERT_EQ(OsCreateGuid(b), 1);
  EXPECT_NE(std::string(a, a + 16), std::string(b, b + 16));
  EXPECT_EQ(a[7] >> 4, 4);       // version 4
  EXPECT_EQ(a[8] & 0xC0, 0x80);  // standard variant

  OsTestSetRandomSource(FailingSource);
  uint8_t c[16];
  // The filler proves that a failed call clears the whole GUID instead of leaving old or partial
  // bytes behind.
  for (auto& byte : c) byte = 0xAA;
  EXPECT_EQ(OsCreateGuid(c), 0);
  EXPECT_EQ(std::string(c, c + 16), std::string(16, '\0'));
  OsTestSetRandomSource(nullptr);
}

// The system's random source as a platform call: any length, fresh bytes on
// each call, and a failing source reported with nothing half-filled left.
TEST(Os, RandomBytes) {
  for (size_t size : {size_t(1), size_t(16), size_t(300), size_t(1) << 20}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> a(size, 0), b(size, 0);
    ASSERT_TRUE(OsGetRandomBytes(a.data(), size));
    ASSERT_TRUE(OsGetRandomBytes(b.data(), size));
    // Short draws can be equal by chance, one time in 256 for a single byte. With 16 bytes or more
    // a match means a broken source.
    if (size >= 16) {
      EXPECT_NE(a, b);
      EXPECT_NE(std::count(a.end() - 16, a.end(), 0), 16) << "the tail was never filled";
    }
    // Among 1,048,576 bytes each value is expected about 4096 times, so a missing one is no
    // accident.
    if (size > 65536) {
      // Every byte value turns up in a megabyte; a stuck or partial fill would not.
      std::vector<bool> seen(256);
      for (uint8_t byte : a) seen[byte] = true;
      EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
    }
  }
  // A length of zero succeeds and needs no buffer.
  EXPECT_TRUE(OsGetRandomBytes(nullptr, 0));

  OsTestSetRandomSource(FailingSource);
  uint8_t c[40];
  for (auto& byte : c) byte = 0xAA;
  EXPECT_FALSE(OsGetRandomBytes(c, sizeof c));
  EXPECT_EQ(std::string(c, c + sizeof c), std::string(sizeof c, '\0'));
  OsTestSetRandomSource(nullptr);
}

TEST(Os, UserAndComputerNames) {
  wchar name[300];
  uint32_t n = OsGetUserName(CountOf(name), name);
  // The name expected is that of the effective user, so the lookup uses geteuid and not getuid.
  passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Utf8(name), entry->pw_name);
  EXPECT_EQ(n, std::char_traits<char16_t>::length(name));

  // Cut to the buffer, terminator included; a 1-character buffer is empty.
  wchar cut[3] = {1, 1, 1};
  // Only a name of two characters or more fills the three-unit buffer; a shorter one would return
  // a smaller count.
  if (n >= 2) {
    EXPECT_EQ(OsGetUserName(3, cut), 2u);
    EXPECT_EQ(cut[2], 0);
  }
  EXPECT_EQ(OsGetUserName(1, cut), 0u);
  EXPECT_EQ(cut[0], 0);

  wchar host[64];
  n = OsGetComputerName(CountOf(host), host);
  char expected[256];
  ASSERT_EQ(gethostname(expected, sizeof expected), 0);
  std::string want(expected);
  // The computer name stops at 15 characters even though the buffer has room for 63.
  EXPECT_EQ(Utf8(host), want.substr(0, 15));
  EXPECT_LE(n, 15u);
}

TEST(Os, Utf8ConversionCutsAtWholeCharacters) {
  // The conversions the platform's system calls use.
  wchar out[8];
  // "aé€😀": 1, 1, 1 and 2 characters.
  EXPECT_EQ(StrUtf8ToUtf16(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 8), 5u);
  // The fifth unit is the second half of the emoji's surrogate pair, so the pair arrived whole.
  EXPECT_EQ(out[4], 0xDE00);
  // Five units leave four for text. Three go to the first characters, and the pair needs two more,
  // so it is left out.
  EXPECT_EQ(StrUtf8ToUtf16(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 5), 3u);  // no half pair
  // The stray 0xFF and the cut-off 0xC3 each become one replacement character around the "a",
  // three units in all.
  EXPECT_EQ(StrUtf8ToUtf16(out, "\xFF" "a\xC3", 8), 3u);                             // bad bytes
  EXPECT_EQ(out[0], 0xFFFD);
  EXPECT_EQ(out[2], 0xFFFD);
  EXPECT_EQ(Utf8(u"a\xE9\x20AC\xD83D\xDE00"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  char posix[64];
  ASSERT_TRUE(OsPathToPosix(u"dir\\sub/file.dat", posix, sizeof posix));
  EXPECT_STREQ(posix, "dir/sub/file.dat");
}

// ---- Command line ----

TEST(Os, CommandLineQuotesEachArgument) {
  // Backslashes are special only in front of a quote. In "C:\my dir\" the last one must be
  // doubled, or it would escape the closing quote and the argument would run on into the next.
  struct Case {
    std::u16string arg;
    std::u16string quoted;
  } cases[] = {
      {u"plain", u"plain"},
      {u"", u"\"\""},
      {u"two words", u"\"two words\""},
      {u"tab\there", u"\"tab\there\""},
      {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
      {u"C:\\dir\\", u"C:\\dir\\"},                  // no quoting needed: kept as is
      {u"C:\\my dir\\", u"\"C:\\my dir\\\\\""},      // doubled before the closing quote
      {u"a\\\"b", u"\"a\\\\\\\"b\""},                // backslash before a quote: 2n + 1
  };
  for (const Case& c : cases) {
    std::u16string line;
    OsAppendQuotedArg(line, c.arg);
    EXPECT_EQ(line, c.quoted) << Utf8(c.arg.c_str());
  }
}

TEST(Os, CommandLineOfTheProcess) {
  std::string line = Utf8(OsGetCommandLine());
  EXPECT_NE(line.find("XqTestPlatform"), std::string::npos) << line;
  // The replacement must be undone with null, after which the process's own line has to come back
  // unchanged.
  OsTestSetCommandLine(u"Xq.exe -fps 30");
  EXPECT_EQ(Utf8(OsGetCommandLine()), "Xq.exe -fps 30");
  OsTestSetCommandLine(nullptr);
  EXPECT_EQ(Utf8(OsGetCommandLine()), line);
}

// ---- FPU precision and file rights ----

TEST(Os, FpuPrecisionChangesOnlyThePrecisionBits) {
  uint32_t original = OsGetFpuPrecision();
  EXPECT_EQ(original & ~0x300u, 0u);
  // These are the x87 precision settings: 24, 53 and 64 bits. The remaining pattern, 0x100, is
  // reserved and is not tried. Each set returns the value that was in force before it.
  for (uint32_t bits : {0u, 0x200u, 0x300u}) {
    uint32_t before = OsGetFpuPrecision();
    EXPECT_EQ(OsSetFpuPrecision(bits), before);
    EXPECT_EQ(OsGetFpuPrecision(), bits);
  }
  // The precision affects later arithmetic on this thread, so the first value is restored.
  OsSetFpuPrecision(original);
  EXPECT_EQ(OsGetFpuPrecision(), original);
}

TEST(Os, OpenFileSecurityLetsTheGroupWriteButNotEveryone) {
  char path[] = "/tmp/XqOsTestXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // mkstemp creates the file for its owner alone, so the write right for others is added by hand.
  // The call must then remove it, give others reading only and give the group both: 0602 becomes
  // 0664.
  chmod(path, 0602);
  std::u16string wide;
  // The temporary path is plain ASCII, so widening it byte by byte is correct.
  for (char c : std::string(path)) wide += static_cast<char16_t>(c);
  OsOpenFileSecurity(wide.c_str());
  struct stat st;
  ASSERT_EQ(stat(path, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  unlink(path);
  OsOpenFileSecurity(wide.c_str());  // a missing file is left alone
}

}  // namespace
