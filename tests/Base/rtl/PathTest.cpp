// Path helpers (rows from Python's ntpath, see tests/Platform/Os/OsPathCases.py)
// and the program's identity.
#include "Base/rtl/AppApi.h"
#include "Base/rtl/PathApi.h"
#include "Platform/Os/OsPathApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Makes text for trace output: characters from 0x80 up become '?', and null gives an empty string.
std::string Narrow(const wchar* s) {
  std::string out;
  for (; s && *s; ++s) out += *s < 0x80 ? char(*s) : '?';
  return out;
}

// One row of the table: the input path, then the results expected from PathGetDir, PathRemoveExt,
// PathSetExt with "new", and PathGetFileName.
struct PathCase {
  const wchar* path;
  const wchar* dir;
  const wchar* noExt;
  const wchar* newExt;
  const wchar* fileName;
  const char16_t* differs;
};
// The result of joining dir and name, the same whether the output is a separate buffer or one of
// the two inputs.
struct JoinCase {
  const wchar* dir;
  const wchar* name;
  const wchar* joined;
  const char16_t* differs;
};

#include "PathCases.inc"

TEST(Path, HelpersMatchNtpathTable) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(Narrow(c.path));
    wchar out[OS_MAX_PATH];
    PathGetDir(out, c.path, OS_MAX_PATH);
    EXPECT_EQ(std::u16string(out), c.dir);
    PathRemoveExt(out, c.path, OS_MAX_PATH);
    EXPECT_EQ(std::u16string(out), c.noExt);
    PathSetExt(out, c.path, u".new", OS_MAX_PATH);
    EXPECT_EQ(std::u16string(out), c.newExt);
    PathSetExt(out, c.path, u"new", OS_MAX_PATH);  // the dot is added when missing
    EXPECT_EQ(std::u16string(out), c.newExt);
    PathGetFileName(out, c.path, OS_MAX_PATH);
    EXPECT_EQ(std::u16string(out), c.fileName);
  }
}

TEST(Path, JoinMatchesNtpathTableAndTakesItsOutputAsInput) {
  for (const JoinCase& c : kJoinCases) {
    wchar out[OS_MAX_PATH];
    EXPECT_TRUE(PathJoin(out, c.dir, c.name, OS_MAX_PATH));
    EXPECT_EQ(std::u16string(out), c.joined) << Narrow(c.dir) << " + " << Narrow(c.name);
    wchar same[OS_MAX_PATH];
    // u16string::copy writes no terminator, so the next line adds it.
    std::u16string(c.dir).copy(same, OS_MAX_PATH);
    same[std::u16string(c.dir).size()] = 0;
    EXPECT_TRUE(PathJoin(same, same, c.name, OS_MAX_PATH));
    EXPECT_EQ(std::u16string(same), c.joined);
    // The other overlap: the result begins with dir, at the place where the name still stands in
    // the buffer.
    std::u16string(c.name).copy(same, OS_MAX_PATH);
    same[std::u16string(c.name).size()] = 0;
    EXPECT_TRUE(PathJoin(same, c.dir, same, OS_MAX_PATH));
    EXPECT_EQ(std::u16string(same), c.joined);
  }
}

// A cut path names another file: the join says so.
TEST(Path, JoinReportsACut) {
  const std::u16string longDir = u"C:\\" + std::u16string(300, u'd');
  const std::u16string longName(300, u'n');
  struct Case {
    const char* name;
    std::u16string dir, file;
    int size;
    bool whole;
  };
  // size includes the terminator. C:\a, a separator and bc are 4 + 1 + 2 = 7 characters and fit in
  // 8; bcd would need 9. C:\abc with \d is 8 characters and needs 9 too. The last two rows have
  // room for 1000 but still fail, because one part of 303 or 300 characters is too long by itself.
  const Case cases[] = {
      {"fits exactly", u"C:\\a", u"bc", 8, true},
      {"one character over", u"C:\\a", u"bcd", 8, false},
      {"the separator over", u"C:\\abc", u"d", 8, false},
      {"a folder over the path limit", longDir, u"x", 1000, false},
      {"a name over the path limit", u"C:\\", longName, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<wchar> out(size_t(c.size));
    EXPECT_EQ(PathJoin(out.data(), c.dir.c_str(), c.file.c_str(), c.size), c.whole);
    // A cut result is still terminated inside the buffer; without that, building the string would
    // read past its end.
    EXPECT_LT(std::u16string(out.data()).size(), size_t(c.size));
  }
}

TEST(Path, EdgeCases) {
  wchar out[OS_MAX_PATH];
  PathGetDir(out, u"C:\\a\\b.txt", OS_MAX_PATH);
  EXPECT_EQ(std::u16string(out), u"C:\\a\\");
  PathGetDir(out, u"b.txt", OS_MAX_PATH);
  EXPECT_EQ(std::u16string(out), u"");
  // The dot belongs to the folder a.b and not to the file name, so nothing is removed.
  PathRemoveExt(out, u"C:\\a.b\\c", OS_MAX_PATH);
  EXPECT_EQ(std::u16string(out), u"C:\\a.b\\c");
  PathSetDefaultExt(out, u"readme", u".txt", OS_MAX_PATH);
  EXPECT_EQ(std::u16string(out), u"readme.txt");
  PathSetDefaultExt(out, u"readme.md", u".txt", OS_MAX_PATH);
  EXPECT_EQ(std::u16string(out), u"readme.md");
  // No file name follows the last separator, so the extension lands right behind it, and the
  // slashes come out as backslashes.
  PathSetDefaultExt(out, u"//srv/", u".txt", OS_MAX_PATH);  // empty share name
  EXPECT_EQ(std::u16string(out), u"\\\\srv\\.txt");
  PathGetFileName(out, u"\\\\server\\share\\x.dat", OS_MAX_PATH);
  EXPECT_EQ(std::u16string(out), u"x.dat");
  // An empty extension takes the old one away together with its dot.
  PathSetExt(out, u"C:\\a\\b.txt", u"", OS_MAX_PATH);
  EXPECT_EQ(std::u16string(out), u"C:\\a\\b");

  // The output may be the path itself, and a short buffer cuts.
  wchar same[OS_MAX_PATH] = u"C:\\dir\\file.txt";
  PathSetExt(same, same, u".bak", OS_MAX_PATH);
  EXPECT_EQ(std::u16string(same), u"C:\\dir\\file.bak");
  wchar small[6];
  PathGetDir(small, u"C:\\dir\\file.txt", 6);
  // Five characters and the terminator fill the six places.
  EXPECT_EQ(std::u16string(small), u"C:\\di");
}

TEST(Path, BadArgumentsAreProgrammingErrors) {
  wchar out[OS_MAX_PATH];
  EXPECT_XQ_ASSERT(PathGetDir(nullptr, u"a", OS_MAX_PATH), "out");
  EXPECT_XQ_ASSERT(PathGetDir(out, nullptr, OS_MAX_PATH), "path");
  EXPECT_XQ_ASSERT(PathGetDir(out, u"a", 0), "size > 0");
  EXPECT_XQ_ASSERT((void)PathJoin(out, u"a", nullptr, OS_MAX_PATH), "fileName");
  // The output may be the path but not the extension, which would be overwritten while it is still
  // needed.
  wchar ext[8] = u".txt";
  EXPECT_XQ_ASSERT(PathSetExt(ext, u"a", ext, 8), "out != ext");
  EXPECT_XQ_ASSERT(PathSetDefaultExt(ext, u"a", ext, 8), "out != ext");
  EXPECT_XQ_ASSERT(PathGetExeDir(out, 0), "size > 0");
}

TEST(Path, ExeDirComesFromTheProgramPath) {
  OsSetExePathForTest(u"C:\\Games\\Xq\\Xq");
  wchar out[OS_MAX_PATH];
  PathGetExeDir(out, OS_MAX_PATH);
  EXPECT_EQ(std::u16string(out), u"C:\\Games\\Xq\\");
  // The data archive beside the program, as the installation check builds it.
  wchar archive[OS_MAX_PATH];
  // out already ends in a separator, so the join must not add a second one.
  EXPECT_TRUE(PathJoin(archive, out, AppGetShortName(), OS_MAX_PATH));
  PathSetExt(archive, archive, u".dat", OS_MAX_PATH);
  EXPECT_EQ(std::u16string(archive), u"C:\\Games\\Xq\\Xq.dat");
  // After the null the folder depends on where the tests run, so only its form is checked: not
  // empty, and ending in a separator.
  OsSetExePathForTest(nullptr);
  PathGetExeDir(out, OS_MAX_PATH);
  EXPECT_NE(out[0], 0);
  EXPECT_TRUE(OsPathIsSeparator(out[std::u16string(out).size() - 1]));
}

TEST(App, IdentityAndTheTwoBuildNumbers) {
  // AppGetShortName and AppShortName return different texts and cannot replace each other; the
  // same goes for the two build numbers below.
  EXPECT_EQ(std::u16string(AppGetShortName()), u"Xq");
  EXPECT_EQ(std::u16string(AppGetName()), u"Harrowmere");
  EXPECT_EQ(std::u16string(AppShortName()), u"xq1");
  EXPECT_EQ(AppGetBuildId(), 36876u);  // greetings, crash report, recordings
  EXPECT_EQ(BuildNumber(), 379775u);   // the update check
  EXPECT_FALSE(AppIsFailing());
  // Nothing here takes the mark back, so the check for false holds only while no earlier code in
  // this process has set it.
  AppMarkFailing();
  EXPECT_TRUE(AppIsFailing());
}

}  // namespace
