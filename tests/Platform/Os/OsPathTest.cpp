// Path text: the table rows come from Python's ntpath (OsPathCases.py);
// rows where the system's rule departs on purpose say why.
#include "Platform/Os/OsPathApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Makes text printable for failure messages: a unit outside ASCII becomes '?', so a surrogate pair
// shows as two, and null gives an empty string.
std::string Narrow(const wchar* s) {
  std::string out;
  for (; s && *s; ++s) out += *s < 0x80 ? char(*s) : '?';
  return out;
}

// Null counts as empty here, so a table row may use either for a missing part.
std::u16string Str(const wchar* s) { return s ? std::u16string(s) : std::u16string(); }

// The row types must stand before the include of OsPathCases.inc, whose tables are built from
// them. The tests don't read differs; it only carries the reason for a row that departs from
// ntpath.
struct SplitCase {
  const wchar* path;
  const wchar* drive;
  const wchar* dir;
  const wchar* name;
  const wchar* ext;
  const char16_t* differs;
};
// The length is a count of 16-bit units and must hold with a and b in either order.
struct CommonCase {
  const wchar* a;
  const wchar* b;
  int length;
  const char16_t* differs;
};
// The base is taken as a directory, so its last component counts as a level to climb out of.
struct RelativeCase {
  const wchar* base;
  const wchar* target;
  const wchar* relative;
  const char16_t* differs;
};
struct FindExtCase {
  const wchar* path;
  const wchar* ext;
  const char16_t* differs;
};

#include "OsPathCases.inc"

TEST(OsPath, SplitMatchesNtpathTable) {
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(Narrow(c.path));
    wchar drive[PATH_DRIVE_MAX], dir[PATH_DIR_MAX], name[PATH_NAME_MAX], ext[PATH_EXT_MAX];
    PathSplit(c.path, drive, dir, name, ext);
    EXPECT_EQ(Str(drive), Str(c.drive));
    EXPECT_EQ(Str(dir), Str(c.dir));
    EXPECT_EQ(Str(name), Str(c.name));
    EXPECT_EQ(Str(ext), Str(c.ext));
    // Splitting and joining again gives the path back, separators aside.
    wchar joined[OS_MAX_PATH];
    PathMake(joined, OS_MAX_PATH, drive, dir, name, ext);
    std::u16string want = c.path;
    // PathMake writes backslashes only, so the expected text is brought to the same form before
    // comparing.
    for (auto& ch : want) ch = ch == u'/' ? u'\\' : ch;
    EXPECT_EQ(Str(joined), want);
  }
}

TEST(OsPath, SplitTakesNullOutputsAndCutsLongParts) {
  wchar ext[PATH_EXT_MAX];
  // A caller may ask for a single part; the null outputs are skipped and the extension is still
  // found.
  PathSplit(u"C:\\dir\\file.txt", nullptr, nullptr, nullptr, ext);
  EXPECT_EQ(Str(ext), u".txt");

  std::u16string longName(400, u'n');
  std::u16string path = u"C:\\d\\" + longName + u".e";
  wchar name[PATH_NAME_MAX];
  PathSplit(path.c_str(), nullptr, nullptr, name, ext);
  // The name keeps PATH_NAME_MAX - 1 characters and a terminator. The extension is taken from the
  // full path, so cutting the name doesn't lose or shift it.
  EXPECT_EQ(Str(name), longName.substr(0, PATH_NAME_MAX - 1));
  EXPECT_EQ(Str(ext), u".e");
}

TEST(OsPath, SplitRefusesTheInputAsOutput) {
  wchar path[] = u"C:\\a\\b.txt";
  // The directory output is the input itself. Writing it would change the path while it is still
  // being read, so the call asserts.
  EXPECT_XQ_ASSERT(PathSplit(path, nullptr, path, nullptr, nullptr), "path");
}

// PathMake supplies what is missing between parts: a separator after the directory and a dot
// before the extension. It drops one leading separator from the name, so "dir" with "/file" and
// "txt" gives dir\file.txt. Nothing goes between drive and directory, since C:dir and C:\dir are
// different paths.
TEST(OsPath, MakeJoinsAndNormalises) {
  struct Case {
    const wchar* drive;
    const wchar* dir;
    const wchar* name;
    const wchar* ext;
    const wchar* want;
  } cases[] = {
      {u"C:", u"dir", u"/file", u"txt", u"C:dir\\file.txt"},
      {u"C:", u"\\a/b/", u"c", u".d", u"C:\\a\\b\\c.d"},
      {nullptr, nullptr, u"\\\\x", nullptr, u"\\x"},  // only one leading separator goes
      {u"", u"", u"", u"", u""},
      {u"//srv/share", u"/d", nullptr, nullptr, u"\\\\srv\\share\\d\\"},
      {nullptr, u"dir", nullptr, u"ext", u"dir\\.ext"},
  };
  for (const Case& c : cases) {
    wchar out[OS_MAX_PATH];
    PathMake(out, OS_MAX_PATH, c.drive, c.dir, c.name, c.ext);
    EXPECT_EQ(Str(out), Str(c.want)) << Narrow(c.want);
  }
}

TEST(OsPath, MakeCutsToTheBufferAndNeverSplitsAPair) {
  wchar out[8];
  // The whole result would be C:\abc\defgh.ij. Eight units leave room for seven characters, which
  // ends the text just after the separator.
  PathMake(out, 8, u"C:", u"\\abc", u"defgh", u"ij");
  EXPECT_EQ(Str(out), u"C:\\abc\\");  // seven characters and the terminator
  PathMake(out, 1, u"C:", nullptr, nullptr, nullptr);
  EXPECT_EQ(Str(out), u"");
  // A character outside the 16-bit range is two units; the cut keeps neither half.
  PathMake(out, 4, nullptr, nullptr, u"ab\U0001F600", nullptr);
  // Three units fit before the terminator, enough for "ab" and the first half of the pair, yet
  // that half is dropped too.
  EXPECT_EQ(Str(out), u"ab");
}

TEST(OsPath, MakeRefusesADriveEndingInASeparator) {
  wchar out[OS_MAX_PATH];
  EXPECT_XQ_ASSERT(PathMake(out, OS_MAX_PATH, u"C:\\", u"x", nullptr, nullptr), "separator");
}

// Both orders are checked, since a shared prefix can't depend on which path comes first.
TEST(OsPath, CommonPrefixMatchesNtpathTable) {
  for (const CommonCase& c : kCommonCases) {
    EXPECT_EQ(OsPathCommonPrefix(c.a, c.b), c.length) << Narrow(c.a) << " / " << Narrow(c.b);
    EXPECT_EQ(OsPathCommonPrefix(c.b, c.a), c.length) << Narrow(c.b) << " / " << Narrow(c.a);
  }
}

TEST(OsPath, MakeRelativeMatchesNtpathTable) {
  for (const RelativeCase& c : kRelativeCases) {
    wchar out[OS_MAX_PATH];
    EXPECT_EQ(OsPathMakeRelative(out, OS_PATH_IS_DIR, c.base, 0, c.target, OS_MAX_PATH), 1);
    EXPECT_EQ(Str(out), Str(c.relative)) << Narrow(c.base) << " -> " << Narrow(c.target);
  }
}

TEST(OsPath, MakeRelativeFromAFileDropsItsName) {
  wchar out[OS_MAX_PATH];
  // Without OS_PATH_IS_DIR the base is a file, so the walk starts at its directory C:\a\b: one
  // step up to C:\a, then down into c\f.txt.
  EXPECT_EQ(OsPathMakeRelative(out, 0, u"C:\\a\\b\\x.ini", 0, u"C:\\a\\c\\f.txt", OS_MAX_PATH), 1);
  EXPECT_EQ(Str(out), u"..\\c\\f.txt");
  EXPECT_EQ(OsPathMakeRelative(out, 0, u"C:\\a\\x.ini", 0, u"C:\\a\\f.txt", OS_MAX_PATH), 1);
  // Within the same directory the result starts with ".\" and is not the bare file name.
  EXPECT_EQ(Str(out), u".\\f.txt");
}

TEST(OsPath, MakeRelativeFailsWithoutSharedRootOrRoom) {
  // The buffer starts with junk to show that a refusal empties it. Paths on different drives share
  // no root, so no relative path between them exists.
  wchar out[OS_MAX_PATH] = u"junk";
  EXPECT_EQ(OsPathMakeRelative(out, OS_PATH_IS_DIR, u"C:\\a", 0, u"D:\\a\\f", OS_MAX_PATH), 0);
  EXPECT_EQ(Str(out), u"");
  // A cut relative path would name another file: refused whole.
  wchar small[6] = u"junk";
  // The answer ..\c\f.txt needs ten characters and a terminator, and the buffer has six units.
  EXPECT_EQ(OsPathMakeRelative(small, OS_PATH_IS_DIR, u"C:\\a\\b", 0, u"C:\\a\\c\\f.txt", 6), 0);
  EXPECT_EQ(Str(small), u"");
}

// Any leading separator or drive letter makes a path not relative, even c:a, which has no
// separator after the colon. The digit in 1:a is no drive letter, so that path stays relative.
TEST(OsPath, IsRelative) {
  struct Case {
    const wchar* path;
    int relative;
  } cases[] = {{u"", 1}, {u"a\\b", 1}, {u"..\\b", 1}, {u"\\a", 0}, {u"/a", 0}, {u"C:\\a", 0},
               {u"c:a", 0}, {u"1:a", 1}, {u"\\\\srv\\s", 0}};
  for (const Case& c : cases) EXPECT_EQ(OsPathIsRelative(c.path), c.relative) << Narrow(c.path);
}

// A bare \\srv\share has no file name, because server and share together form the root.
// OsPathSkipUncRoot returns the text after that root, separator included, and gives back the whole
// path when there is no share, so a drive letter is not skipped.
TEST(OsPath, FindNameFindExtAndSkipUncRoot) {
  struct Case {
    const wchar* path;
    const wchar* name;
    const wchar* uncRest;
  } cases[] = {
      {u"C:\\a\\b.txt", u"b.txt", u"C:\\a\\b.txt"},
      {u"C:b.txt", u"b.txt", u"C:b.txt"},
      {u"a/b", u"b", u"a/b"},
      {u"C:\\a\\", u"", u"C:\\a\\"},
      {u"\\\\srv\\share", u"", u""},
      {u"\\\\srv\\share\\x.dat", u"x.dat", u"\\x.dat"},
      {u"//srv/share.d/f", u"f", u"/f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(OsPathFindName(c.path)), Str(c.name)) << Narrow(c.path);
    EXPECT_EQ(Str(OsPathSkipUncRoot(c.path)), Str(c.uncRest)) << Narrow(c.path);
  }
  for (const FindExtCase& c : kFindExtCases) {
    const wchar* ext = OsPathFindExt(c.path);
    EXPECT_EQ(Str(ext), Str(c.ext)) << Narrow(c.path);
    EXPECT_TRUE(ext >= c.path && ext <= c.path + Str(c.path).size());  // end of text, never null
  }
}

// With no program extension on this platform, a path passes the test when its last component has
// none. The dot in C:\a.b\Xq belongs to a directory and doesn't count.
TEST(OsPath, ProgramExtensionIsNoneOnThisPlatform) {
  EXPECT_EQ(Str(OsGetProgramExt()), u"");
  EXPECT_TRUE(OsPathHasProgramExt(u"\\opt\\xq\\Xq"));
  EXPECT_TRUE(OsPathHasProgramExt(u"C:\\a.b\\Xq"));
  EXPECT_FALSE(OsPathHasProgramExt(u"C:\\Games\\Xq.exe"));
  EXPECT_FALSE(OsPathHasProgramExt(u"Xq.tmp"));
}

}  // namespace
