// Folders, files, listings and disk space on a temporary tree.
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsErrorApi.h"
#include "Platform/Os/OsPathInternal.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <grp.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Makes a path printable for failure messages. Each UTF-16 unit of 0x80 or more becomes one '?',
// so a surrogate pair shows as two.
std::string Narrow(const std::u16string& s) {
  std::string out;
  for (wchar c : s) out += c < 0x80 ? char(c) : '?';
  return out;
}

// Gives each test a fresh folder under /tmp in two spellings: m_root for direct POSIX calls and
// m_sys for the Os functions. Tests build and inspect the tree mostly through mkdir, fopen and
// stat, so the expected state does not depend on the functions being tested.
class OsDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/xq-dir-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    wchar sys[OS_MAX_PATH];
    ASSERT_TRUE(OsPathFromPosix(tmpl, sys, OS_MAX_PATH));
    m_sys = sys;
  }
  void TearDown() override {
    // The drive root and the program path outlive the fixture object. Left set, they would change
    // how the next test's paths resolve.
    OsPathSetDriveRoot(nullptr);
    OsSetExePathForTest(nullptr);
    std::string cmd = "rm -rf '" + m_root + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  // A system path inside the tree ('\' separators).
  std::u16string Sys(const std::u16string& rel) const { return rel.empty() ? m_sys : m_sys + u"\\" + rel; }
  std::string Posix(const std::string& rel) const { return m_root + "/" + rel; }
  // A failing ASSERT returns from this helper only; the test itself carries on with the failure
  // recorded. The parent folder must already exist, since mkdir makes one level.
  void MakeDir(const std::string& rel) const { ASSERT_EQ(mkdir(Posix(rel).c_str(), 0777), 0) << rel; }
  void MakeFile(const std::string& rel, size_t size = 3) const {
    FILE* f = fopen(Posix(rel).c_str(), "wb");
    ASSERT_NE(f, nullptr) << rel;
    for (size_t i = 0; i < size; ++i) fputc('x', f);
    fclose(f);
  }
  // stat follows links, so a link to a folder counts as a folder here.
  bool IsDir(const std::string& rel) const {
    struct stat st;
    return stat(Posix(rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  // lstat looks at the name itself, so a link counts as existing even when its target is gone.
  bool Exists(const std::string& rel) const {
    struct stat st;
    return lstat(Posix(rel).c_str(), &st) == 0;
  }
  std::string ToPosix(const std::u16string& path) const {
    char out[4096];
    EXPECT_TRUE(OsPathToPosix(path.c_str(), out, sizeof(out)));
    return out;
  }

  std::string m_root;
  std::u16string m_sys;
};

TEST_F(OsDir, DriveLettersMapToTheConfiguredRoot) {
  OsPathSetDriveRoot(m_root.c_str());
  EXPECT_EQ(ToPosix(u"C:\\Games\\Xq"), m_root + "/Games/Xq");
  EXPECT_EQ(ToPosix(u"d:/x"), m_root + "/x");
  // A drive with nothing after it is the root folder and keeps its slash.
  EXPECT_EQ(ToPosix(u"C:"), m_root + "/");
  EXPECT_EQ(ToPosix(u"\\abs\\p"), "/abs/p");  // a rooted path without drive is the real root
  EXPECT_EQ(ToPosix(u"rel\\a"), "rel/a");
  EXPECT_EQ(ToPosix(u"\u00c4rger\\\u65e5"), "\xc3\x84rger/\xe6\x97\xa5");
  OsPathSetDriveRoot(nullptr);
  // With no root configured, drive letters lead to the real root.
  EXPECT_EQ(ToPosix(u"C:\\etc"), "/etc");
  // "/abcdef" needs seven bytes and a terminator, so six are too few, and the call fails instead
  // of handing back a cut path.
  char tiny[6];
  EXPECT_FALSE(OsPathToPosix(u"C:\\abcdef", tiny, sizeof(tiny)));
}

TEST_F(OsDir, MissingCaseIsLookedUpFolderByFolder) {
  MakeDir("Data");
  MakeDir("Data/Sub");
  MakeFile("Data/Sub/File.TXT");
  MakeDir("\xc3\x84rger");  // "Ärger"
  MakeDir("\xce\x86\xce\xbb\xcf\x86\xce\xb1");  // "Άλφα"
  MakeDir("\xd2\x90\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xba");  // "Ґанок"
  OsPathSetDriveRoot(m_root.c_str());
  // Every expected path is relative to m_root. In the first case DATA is matched to Data, then sub
  // is looked up inside Data and matched to Sub, then the file inside that. Once a part has no
  // match, as with NewDir, the rest is kept as given.
  struct Case {
    const wchar* path;
    std::string want;
  } cases[] = {
      {u"C:\\DATA\\sub\\file.txt", "/Data/Sub/File.TXT"},
      {u"C:\\Data\\Sub\\File.TXT", "/Data/Sub/File.TXT"},
      // Names that exist in no case keep the case they were given.
      {u"C:\\data\\NewDir\\New.txt", "/Data/NewDir/New.txt"},
      {u"C:\\data\\sub\\", "/Data/Sub/"},
      {u"C:\\\u00e4RGER\\x", "/\xc3\x84rger/x"},
      {u"C:\\\u03ac\u039b\u03a6\u0391", "/\xce\x86\xce\xbb\xcf\x86\xce\xb1"},  // accented Greek capital
      {u"C:\\\u0491\u0410\u041d\u041e\u041a", "/\xd2\x90\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xba"},  // Ukrainian
      {u"C:\\data\\..\\DATA\\sub", "/Data/../Data/Sub"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToPosix(c.path), m_root + c.want) << Narrow(c.path);
  // Two names differing only in case: the exact one wins, else the smallest.
  MakeDir("data");
  // Data and data now both exist. "data" has an exact match; "DATA" has none, so the smaller name
  // wins, and 'D' (0x44) sorts before 'd' (0x64).
  EXPECT_EQ(ToPosix(u"C:\\data"), m_root + "/data");
  EXPECT_EQ(ToPosix(u"C:\\DATA"), m_root + "/Data");
}

TEST_F(OsDir, FilesAreFoundAndCreatedThroughTheLookup) {
  MakeDir("Logs");
  OsPathSetDriveRoot(m_root.c_str());
  // The folder part "logs" is matched to the existing Logs, while the file name matches nothing
  // and is created as spelled.
  int fd = OsCreateFile(u"C:\\logs\\Quellbrook.log", OS_GENERIC_WRITE, 0, OS_CREATE_NEW, 0);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(Exists("Logs/Quellbrook.log"));  // the new file keeps its exact name
  EXPECT_EQ(OsFileExists(u"c:\\LOGS\\quellbrook.LOG"), 1);
  // OS_CREATE_NEW insists on a new file, so the one made above turns the same call into an error.
  EXPECT_EQ(OsCreateFile(u"C:\\Logs\\Quellbrook.log", OS_GENERIC_WRITE, 0, OS_CREATE_NEW, 0), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILE_EXISTS);
  EXPECT_EQ(OsCreateFile(u"C:\\Logs\\none.log", OS_GENERIC_READ, 0, OS_OPEN_EXISTING, 0), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILE_NOT_FOUND);
  // OS_OPEN_ALWAYS can make a missing file but not a missing folder, so the error is about the
  // path and not the file.
  EXPECT_EQ(OsCreateFile(u"C:\\NoDir\\none.log", OS_GENERIC_READ, 0, OS_OPEN_ALWAYS, 0), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(OsCreateFile(u"C:\\Logs", OS_GENERIC_READ, 0, OS_OPEN_EXISTING, 0), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_ACCESS_DENIED);
  // 9 is not an accepted creation mode, and the call reports that as a bad parameter even though
  // the file is missing too.
  EXPECT_EQ(OsCreateFile(u"C:\\Logs\\x", OS_GENERIC_READ, 0, 9, 0), -1);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_INVALID_PARAMETER);
}

TEST_F(OsDir, FileOperationsAndTheirErrors) {
  MakeFile("a.txt");
  MakeFile("b.txt");
  MakeDir("dir");
  MakeFile(".hidden");
  const std::u16string a = Sys(u"a.txt"), b = Sys(u"b.txt"), c = Sys(u"c.txt");
  EXPECT_FALSE(OsMoveFile(a.c_str(), b.c_str()));  // never replaces
  EXPECT_EQ(OsGetLastError(), OS_ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(OsMoveFile(a.c_str(), c.c_str()));
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_TRUE(Exists("c.txt"));

  // Only the folder bit is compared, so other attributes on the folder would not matter. The file
  // checks below compare the whole value.
  EXPECT_EQ(OsGetFileAttributes(Sys(u"dir").c_str()) & OS_FILE_ATTRIBUTE_DIRECTORY, OS_FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(OsGetFileAttributes(c.c_str()), OS_FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(OsGetFileAttributes(Sys(u".hidden").c_str()), OS_FILE_ATTRIBUTE_HIDDEN);
  // A missing last part gives "file not found"; a missing folder on the way to it gives "path not
  // found". Callers can tell the two apart by the last error.
  EXPECT_EQ(OsGetFileAttributes(Sys(u"none").c_str()), OS_INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OsGetFileAttributes(Sys(u"none\\x").c_str()), OS_INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_PATH_NOT_FOUND);
  // OS_FILE_ATTRIBUTE_NORMAL is reported only when nothing else applies: read-only takes its
  // place, and setting normal removes read-only again.
  EXPECT_TRUE(OsSetFileAttributes(c.c_str(), OS_FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(OsGetFileAttributes(c.c_str()), OS_FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(OsSetFileAttributes(c.c_str(), OS_FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(OsGetFileAttributes(c.c_str()), OS_FILE_ATTRIBUTE_NORMAL);

  EXPECT_EQ(OsFileExists(c.c_str()), 1);
  EXPECT_EQ(OsFileExists(Sys(u"dir").c_str()), 0);
  EXPECT_EQ(OsFileDelete(Sys(u"dir").c_str()), 0);  // folders are not files
  EXPECT_EQ(OsGetLastError(), OS_ERROR_ACCESS_DENIED);
  EXPECT_EQ(OsFileDelete(c.c_str()), 1);
  EXPECT_EQ(OsFileExists(c.c_str()), 0);
  EXPECT_EQ(OsFileDelete(c.c_str()), 0);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILE_NOT_FOUND);

  wchar text[128];
  EXPECT_GT(OsFormatError(OS_ERROR_PATH_NOT_FOUND, 128, text), 0);
  EXPECT_EQ(std::u16string(text), u"The system cannot find the path specified.");
  // An unknown code returns 0 and empties the buffer, so the message of the previous call does not
  // linger in it.
  EXPECT_EQ(OsFormatError(0xDEAD, 128, text), 0);
  EXPECT_EQ(text[0], 0);
}

// A replace puts the new file in place of the old in one move, with the old
// one's permissions; what it refuses leaves both names as they were.
TEST_F(OsDir, ReplaceFileMovesOverTheTargetKeepingItsMode) {
  // Returns a marker for a missing file, which keeps it distinct from an empty one in the
  // comparisons below.
  auto read = [&](const std::string& rel) {
    std::string text;
    FILE* f = fopen(Posix(rel).c_str(), "rb");
    if (!f) return std::string("<missing>");
    // ch is an int because fgetc returns EOF outside the range of bytes; a char could confuse it
    // with 0xFF.
    for (int ch; (ch = fgetc(f)) != EOF;) text += char(ch);
    fclose(f);
    return text;
  };
  auto put = [&](const std::string& rel, const char* text, mode_t mode) {
    FILE* f = fopen(Posix(rel).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
    // The mode given at creation is reduced by the umask, so chmod is what makes it exact.
    ASSERT_EQ(chmod(Posix(rel).c_str(), mode), 0);
  };
  // The modes differ on purpose of the check: 0604 after the replace can only have come from the
  // old file, since the new one had 0600.
  put("old", "old", 0604);
  put("new", "new", 0600);
  // The superuser can also give the old file's owner to the new one.
  const bool super = geteuid() == 0;
  if (super) {
    ASSERT_EQ(chown(Posix("old").c_str(), 4321, 4321), 0);
  }
  EXPECT_TRUE(OsReplaceFile(Sys(u"new").c_str(), Sys(u"old").c_str()));
  EXPECT_EQ(read("old"), "new");
  EXPECT_FALSE(Exists("new"));
  struct stat st;
  ASSERT_EQ(stat(Posix("old").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and keeps the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (super) {
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4321u);
  }

  // No file to replace: a plain move.
  put("new", "fresh", 0600);
  EXPECT_TRUE(OsReplaceFile(Sys(u"new").c_str(), Sys(u"made").c_str()));
  EXPECT_EQ(read("made"), "fresh");

  MakeDir("dir");
  ASSERT_EQ(symlink("old", Posix("link").c_str()), 0);
  put("linked", "linked", 0644);
  // "linked" and "second" are now two names of one file. Moving a new file over one name would
  // leave the other on the old content, and the call refuses that.
  ASSERT_EQ(link(Posix("linked").c_str(), Posix("second").c_str()), 0);
  struct Refused {
    const char* what;
    std::u16string to;
    uint32_t error;
  } refused[] = {
      {"a folder", u"dir", OS_ERROR_ACCESS_DENIED},
      {"a link", u"link", OS_ERROR_ACCESS_DENIED},
      {"a file with another name", u"linked", OS_ERROR_ACCESS_DENIED},
      {"a missing folder", u"none\\x", OS_ERROR_PATH_NOT_FOUND},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    // Written anew in each round, so a move that wrongly succeeds in one case does not take the
    // source away from the next.
    put("new", "new", 0600);
    EXPECT_FALSE(OsReplaceFile(Sys(u"new").c_str(), Sys(r.to).c_str()));
    EXPECT_EQ(OsGetLastError(), r.error);
    EXPECT_EQ(read("new"), "new");
  }
  EXPECT_TRUE(IsDir("dir"));
  EXPECT_EQ(read("link"), "new");  // the link still leads to the replaced file
  EXPECT_EQ(read("linked"), "linked");
  // With no source file the call fails, and the target must keep its content.
  EXPECT_FALSE(OsReplaceFile(Sys(u"gone").c_str(), Sys(u"old").c_str()));
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(read("old"), "new");
}

// A user who may not give a file away still gives it the old file's group
// when they belong to it. Run as an ordinary user in a child process, which
// needs the superuser to make it one.
TEST_F(OsDir, ReplaceFileKeepsTheGroupWhenTheOwnerCannotBeKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to become an ordinary user";
  // mkdtemp creates the folder for its owner alone. The child gives up superuser rights and could
  // not otherwise create or rename files in it.
  ASSERT_EQ(chmod(m_root.c_str(), 0777), 0);
  MakeFile("old");
  ASSERT_EQ(chown(Posix("old").c_str(), 0, 4322), 0);
  ASSERT_EQ(chmod(Posix("old").c_str(), 0664), 0);
  const std::u16string from = Sys(u"new"), to = Sys(u"old");
  const std::string fresh = Posix("new");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const gid_t groups[] = {4321, 4322};
    // The order matters: setuid comes last because it takes away the right to change groups. 4322
    // is only a supplementary group, so a new file gets group 4321 unless the replace changes it.
    if (setgroups(2, groups) != 0 || setgid(4321) != 0 || setuid(4321) != 0) _exit(2);
    FILE* f = fopen(fresh.c_str(), "wb");
    if (!f) _exit(3);
    fclose(f);
    // _exit skips the exit handlers and buffered output inherited from the test process. The
    // status tells which step failed: 2 for changing identity, 3 for creating the file, 1 for the
    // replace.
    _exit(OsReplaceFile(from.c_str(), to.c_str()) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  struct stat st;
  ASSERT_EQ(stat(Posix("old").c_str(), &st), 0);
  // The owner remains the child's user, as an ordinary user cannot give files away. Group 4322 and
  // mode 0664 must both come from the old file.
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST_F(OsDir, CreateDirsResultCodes) {
  MakeDir("have");
  MakeFile("file");
  // Without OS_DIRS_SYSTEM_ERRORS the result is a small code: 0 for done, 1 for a missing parent,
  // 3 for a file in the way, 4 for a folder that had to be new. With the flag it is a system error
  // code, and the last two cases share OS_ERROR_ALREADY_EXISTS. An existing folder is a success
  // unless OS_DIRS_MUST_BE_NEW is given.
  struct Case {
    std::u16string path;
    uint32_t flags;
    uint32_t result;
    const char* made;  // folder that must exist afterwards, or null
  } cases[] = {
      {Sys(u"x\\y\\z"), OS_DIRS_ALL_LEVELS, 0, "x/y/z"},
      {Sys(u"have"), OS_DIRS_ALL_LEVELS, 0, "have"},
      {Sys(u"have"), OS_DIRS_ALL_LEVELS | OS_DIRS_MUST_BE_NEW, 4, "have"},
      {Sys(u"file"), OS_DIRS_ALL_LEVELS, 3, nullptr},
      {Sys(u"p\\q"), 0, 1, nullptr},  // one level only: the parent is missing
      {Sys(u"p\\q"), OS_DIRS_SYSTEM_ERRORS, OS_ERROR_PATH_NOT_FOUND, nullptr},
      {Sys(u"have"), OS_DIRS_SYSTEM_ERRORS, 0, "have"},
      {Sys(u"have"), OS_DIRS_SYSTEM_ERRORS | OS_DIRS_MUST_BE_NEW, OS_ERROR_ALREADY_EXISTS, "have"},
      {Sys(u"file"), OS_DIRS_SYSTEM_ERRORS, OS_ERROR_ALREADY_EXISTS, nullptr},
      {Sys(u"f1\\f2\\name.txt"), OS_DIRS_ALL_LEVELS | OS_DIRS_HAS_FILE_NAME, 0, "f1/f2"},
      {Sys(u"new1\\"), OS_DIRS_MUST_BE_NEW, 0, "new1"},  // a trailing separator is no second level
      {Sys(u"s1/s2//s3"), OS_DIRS_ALL_LEVELS, 0, "s1/s2/s3"},
  };
  // The cases share one tree and run in order, so folders made by one are there for the next. Both
  // p\q cases need p to be missing, so no earlier case may create it.
  for (const Case& c : cases) {
    EXPECT_EQ(OsPathCreateDirs(c.path.c_str(), c.flags), c.result) << Narrow(c.path) << " flags " << c.flags;
    if (c.made) {
      EXPECT_TRUE(IsDir(c.made)) << c.made;
    }
  }
  // OS_DIRS_HAS_FILE_NAME sets the last part aside: f1 and f2 are made, and name.txt is neither a
  // folder nor a file.
  EXPECT_FALSE(Exists("f1/f2/name.txt"));
  EXPECT_FALSE(Exists("p"));
  EXPECT_EQ(OsPathCreateDirs(u"", OS_DIRS_ALL_LEVELS), 1u);
}

TEST_F(OsDir, CreateDirsReportsAccessDenied) {
  // Permissions do not bind the superuser, but sysfs refuses new folders to everyone.
  std::u16string path = u"\\sys\\xq-test";
  if (geteuid() != 0) {
    MakeDir("locked");
    // Mode 0500 lets the owner list and enter the folder but not add to it, which provokes the
    // refusal.
    chmod(Posix("locked").c_str(), 0500);
    path = Sys(u"locked\\x");
  } else if (!IsDir("../../sys/class")) {
    GTEST_SKIP() << "no folder here refuses the superuser";
  }
  // Code 2 is the short form of access denied; the next call gets the same refusal as a system
  // error.
  EXPECT_EQ(OsPathCreateDirs(path.c_str(), 0), 2u);
  EXPECT_EQ(OsPathCreateDirs(path.c_str(), OS_DIRS_SYSTEM_ERRORS), OS_ERROR_ACCESS_DENIED);
  chmod(Posix("locked").c_str(), 0700);
}

TEST_F(OsDir, RemoveDirsTakesEmptyParentsOnlyWhenAsked) {
  MakeDir("keep");
  MakeFile("keep/file");
  MakeDir("keep/a");
  MakeDir("keep/a/b");
  MakeDir("keep/a/b/c");
  // Without OS_DIRS_ALL_LEVELS only the named folder goes, although b is empty afterwards as well.
  OsPathRemoveDirs(Sys(u"keep\\a\\b\\c").c_str(), 0);
  EXPECT_FALSE(Exists("keep/a/b/c"));
  EXPECT_TRUE(IsDir("keep/a/b"));
  // file.txt does not exist and need not, since the flag drops the last part. The walk starts at
  // b, removes it, then removes a, which is empty by then, and fails on keep.
  OsPathRemoveDirs(Sys(u"keep\\a\\b\\file.txt").c_str(), OS_DIRS_ALL_LEVELS | OS_DIRS_HAS_FILE_NAME);
  EXPECT_FALSE(Exists("keep/a"));
  EXPECT_TRUE(IsDir("keep"));  // not empty: the walk up stops here
  EXPECT_TRUE(Exists("keep/file"));
  // A folder with content, a file and a link are never removed.
  MakeDir("full");
  MakeFile("full/x");
  OsPathRemoveDirs(Sys(u"full").c_str(), OS_DIRS_ALL_LEVELS);
  EXPECT_TRUE(Exists("full/x"));
  OsPathRemoveDirs(Sys(u"full\\x").c_str(), 0);
  EXPECT_TRUE(Exists("full/x"));
  MakeDir("target");
  ASSERT_EQ(symlink(Posix("target").c_str(), Posix("link").c_str()), 0);
  OsPathRemoveDirs(Sys(u"link").c_str(), 0);
  EXPECT_TRUE(Exists("link"));
  EXPECT_TRUE(IsDir("target"));
}

// Runs one search and returns path and kind of each hit in the order found. strip is the number of
// leading characters to cut, so that rows can be written relative to the tree; a path shorter than
// that would make substr throw.
std::vector<std::pair<std::u16string, uint32_t>> Find(const std::u16string& pattern, uint32_t flags,
                                                      size_t strip) {
  Array<OsFoundFile> found(4);
  PathFindFiles(found, pattern.c_str(), flags);
  EXPECT_EQ(found.Step(), 64u);  // a smaller growth step is raised
  std::vector<std::pair<std::u16string, uint32_t>> out;
  for (const OsFoundFile& f : found) out.emplace_back(std::u16string(f.path).substr(strip), f.kind);
  return out;
}

TEST_F(OsDir, FindFilesByFlagsInNameOrder) {
  MakeFile("b.txt", 5);
  MakeFile("A.txt", 7);
  MakeFile("c.dat");
  MakeFile(".h.txt");
  MakeDir("Sub");
  MakeDir(".hdir");
  MakeFile("Sub/d.txt");
  MakeDir("Sub/Deep");
  MakeFile("Sub/Deep/e.TXT");
  MakeFile(".hdir/f.txt");
  ASSERT_EQ(symlink(Posix("Sub").c_str(), Posix("zlink").c_str()), 0);
  // One more than the root's length, to cut the separator as well.
  const size_t strip = m_sys.size() + 1;
  using Rows = std::vector<std::pair<std::u16string, uint32_t>>;

  // The kind is a set of bits: 1 for a file, 2 for a folder, 4 for hidden. A hidden file is thus 5
  // and a hidden folder 6. Names sort without regard to case, with a folder's own entries ahead of
  // those in its subfolders.
  EXPECT_EQ(Find(Sys(u"*.txt"), PATH_FIND_FILES, strip), (Rows{{u"A.txt", 1}, {u"b.txt", 1}}));
  EXPECT_EQ(Find(Sys(u"*.txt"), PATH_FIND_FILES | PATH_FIND_HIDDEN, strip),
            (Rows{{u".h.txt", 5}, {u"A.txt", 1}, {u"b.txt", 1}}));
  EXPECT_EQ(Find(Sys(u"*"), PATH_FIND_DIRS, strip), (Rows{{u"Sub", 2}, {u"zlink", 2}}));
  // "*.*" also matches names without a dot, such as Sub.
  EXPECT_EQ(Find(Sys(u"*.*"), PATH_FIND_DIRS | PATH_FIND_HIDDEN, strip),
            (Rows{{u".hdir", 6}, {u"Sub", 2}, {u"zlink", 2}}));
  // "?" stands for exactly one character, and the extension matches in either case, so e.TXT is
  // found.
  EXPECT_EQ(Find(Sys(u"?.txt"), PATH_FIND_FILES | PATH_FIND_RECURSE, strip),
            (Rows{{u"A.txt", 1}, {u"b.txt", 1}, {u"Sub\\d.txt", 1}, {u"Sub\\Deep\\e.TXT", 1}}));
  // "**" recurses without the flag; links to folders are listed, not entered.
  EXPECT_EQ(Find(Sys(u"**"), PATH_FIND_FILES | PATH_FIND_DIRS, strip),
            (Rows{{u"A.txt", 1}, {u"b.txt", 1}, {u"c.dat", 1}, {u"Sub", 2}, {u"zlink", 2},
                  {u"Sub\\d.txt", 1}, {u"Sub\\Deep", 2}, {u"Sub\\Deep\\e.TXT", 1}}));
  // .hdir\f.txt has kind 1: hidden is judged by the entry's own name, not by the folder it lies
  // in. Without PATH_FIND_HIDDEN the search does not enter .hdir at all, as the recursive cases
  // above show.
  EXPECT_EQ(Find(Sys(u"*.txt"), PATH_FIND_FILES | PATH_FIND_HIDDEN | PATH_FIND_RECURSE, strip),
            (Rows{{u".h.txt", 5}, {u"A.txt", 1}, {u"b.txt", 1}, {u".hdir\\f.txt", 1}, {u"Sub\\d.txt", 1},
                  {u"Sub\\Deep\\e.TXT", 1}}));
  // A missing folder gives an empty list, just like a pattern without matches.
  EXPECT_TRUE(Find(Sys(u"none\\*"), PATH_FIND_FILES, strip).empty());
  EXPECT_TRUE(Find(Sys(u"*.zip"), PATH_FIND_FILES, strip).empty());

  Array<OsFoundFile> found;
  // An arbitrary marker, there to show whether the search overwrites it.
  OsSetLastError(1234);
  PathFindFiles(found, Sys(u"a.TXT").c_str(), PATH_FIND_FILES);
  EXPECT_EQ(OsGetLastError(), 1234u);  // the walk leaves the last error alone
  ASSERT_EQ(found.Count(), 1u);
  EXPECT_EQ(found[0].size, 7u);
  struct stat st;
  ASSERT_EQ(stat(Posix("A.txt").c_str(), &st), 0);
  // The time counts ticks of 100 ns: seconds are shifted by a fixed offset and multiplied by ten
  // million, then nanoseconds are divided by 100. The division drops the remainder, so 250 ns adds
  // 2 ticks.
  EXPECT_EQ(found[0].lastWriteTime,
            (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100);
}

TEST_F(OsDir, FindFirstFileListsDotEntriesAndReportsErrors) {
  MakeFile("one");
  OsFindData fd;
  OsFindHandle h = OsFindFirstFile(Sys(u"*").c_str(), &fd);
  ASSERT_NE(h, nullptr);
  // The first call already delivers an entry, so it goes into the list before the loop asks for
  // more.
  std::vector<std::u16string> names{fd.name};
  while (OsFindNextFile(h, &fd)) names.push_back(fd.name);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_NO_MORE_FILES);
  OsFindClose(h);
  // Unlike PathFindFiles, this listing includes "." and "..".
  EXPECT_EQ(names, (std::vector<std::u16string>{u".", u"..", u"one"}));
  EXPECT_EQ(OsFindFirstFile(Sys(u"*.none").c_str(), &fd), nullptr);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OsFindFirstFile(Sys(u"missing\\*").c_str(), &fd), nullptr);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_PATH_NOT_FOUND);
}

TEST_F(OsDir, FindFirstFileRefusesAFolderWithNoRoomForItsSeparator) {
  // "C:ab:" becomes "<root>/ab:", which fills the POSIX path to its last byte
  // and leaves no room for the '/' a listing puts after its folder.
  const std::string root = "/" + std::string(OS_POSIX_PATH_MAX - 6, 'r');
  OsPathSetDriveRoot(root.c_str());
  char posix[OS_POSIX_PATH_MAX];
  ASSERT_TRUE(OsPathToPosix(u"C:ab:", posix, sizeof posix));
  ASSERT_EQ(strlen(posix), size_t(OS_POSIX_PATH_MAX - 1));
  OsFindData fd;
  EXPECT_EQ(OsFindFirstFile(u"C:ab:*", &fd), nullptr);
  EXPECT_EQ(OsGetLastError(), OS_ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(OsDir, FullPaths) {
  MakeDir("base");
  wchar out[OS_MAX_PATH];
  const std::u16string base = Sys(u"base");
  // Relative paths are joined to base, then "." and ".." are resolved in the text, so the parts
  // need not exist. For "..\.." the first step leaves base and the second leaves the tree's root,
  // giving its parent. ".." cannot climb above a drive, and a trailing separator is kept.
  struct Case {
    const wchar* path;
    std::u16string want;
  } cases[] = {
      {u"a\\..\\b\\.\\c", base + u"\\b\\c"},
      {u"x/y/", base + u"\\x\\y\\"},
      {u"..\\..", m_sys.substr(0, m_sys.rfind(u'\\'))},
      {u"C:\\x\\..\\y", u"C:\\y"},
      {u"C:\\..\\..", u"C:\\"},
      {u"c:rel", u"c:\\rel"},
      {u"\\\\srv\\share\\a\\..\\b", u"\\\\srv\\share\\b"},
      {u"\\abs\\.\\p", u"\\abs\\p"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OsGetFullPathFrom(out, c.path, OS_MAX_PATH, base.c_str()), 1) << Narrow(c.path);
    EXPECT_EQ(std::u16string(out), c.want) << Narrow(c.path);
    EXPECT_EQ(OsPathResolveIn(out, c.path, OS_MAX_PATH, base.c_str()), 1);
  }
  // Here the base folder does matter: if it is missing, the call fails and empties the output.
  EXPECT_EQ(OsGetFullPathFrom(out, u"a", OS_MAX_PATH, Sys(u"nothere").c_str()), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(OsGetFullPathFrom(out, u"a", 4, base.c_str()), 0);  // does not fit
  EXPECT_EQ(out[0], 0);
  // The output may be the input.
  wchar same[OS_MAX_PATH] = u"C:\\a\\..\\b";
  EXPECT_EQ(OsGetFullPath(same, same, OS_MAX_PATH), 1);
  EXPECT_EQ(std::u16string(same), u"C:\\b");
  EXPECT_EQ(OsGetFullPath(out, u"", OS_MAX_PATH), 0);

  wchar* part = nullptr;
  // On success the result is the length without terminator, 12 for this path, and part points at
  // the file name inside out. When the buffer is too small the result is the size needed with
  // terminator, 13.
  EXPECT_EQ(OsGetFullPathName(u"C:\\dir\\f.txt", OS_MAX_PATH, out, &part), 12);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(std::u16string(part), u"f.txt");
  EXPECT_EQ(OsGetFullPathName(u"C:\\dir\\f.txt", 5, out, &part), 13);  // the size needed
}

TEST_F(OsDir, CurrentFolder) {
  wchar before[OS_MAX_PATH], now[OS_MAX_PATH];
  // The current folder belongs to the whole process, so it is remembered and put back at the end,
  // before the tree is deleted.
  GetDir(before, OS_MAX_PATH);
  ASSERT_NE(before[0], 0);
  EXPECT_EQ(OsSetCurrentDir(m_sys.c_str()), 1);
  GetDir(now, OS_MAX_PATH);
  EXPECT_EQ(std::u16string(now), m_sys);
  MakeFile("rel.txt");
  EXPECT_EQ(OsFileExists(u"rel.txt"), 1);
  // Prefilled so that the check can tell an emptied buffer from an untouched one; the folder's
  // path is too long for four characters.
  wchar small[4] = u"abc";
  GetDir(small, 4);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(OsSetCurrentDir(Sys(u"missing").c_str()), 0);
  EXPECT_EQ(OsSetCurrentDir(before), 1);
}

TEST_F(OsDir, ProgramPathTempAndPersonalFolders) {
  wchar path[OS_MAX_PATH];
  OsGetExePath(path, OS_MAX_PATH);
  // Ties the test to the name of its own program; renaming the build target means changing this
  // text.
  EXPECT_EQ(std::u16string(OsPathFindName(path)), u"XqTestPlatform");
  EXPECT_EQ(OsFileExists(path), 1);
  EXPECT_TRUE(OsPathHasProgramExt(path));

  OsSetExePathForTest(u"C:\\Games\\Xq\\Xq");
  OsGetExePath(path, OS_MAX_PATH);
  EXPECT_EQ(std::u16string(path), u"C:\\Games\\Xq\\Xq");
  // Only the folder has to exist for the change of folder below; no file Xq is created in it.
  OsSetExePathForTest((m_sys + u"\\Xq").c_str());
  wchar before[OS_MAX_PATH], now[OS_MAX_PATH];
  GetDir(before, OS_MAX_PATH);
  EXPECT_EQ(OsSetCurrentDirToExe(), 1);
  GetDir(now, OS_MAX_PATH);
  EXPECT_EQ(std::u16string(now), m_sys);
  EXPECT_EQ(OsSetCurrentDir(before), 1);
  wchar tiny[4] = u"abc";
  GetModuleName(nullptr, tiny, 4);
  EXPECT_EQ(tiny[0], 0);
  EXPECT_XQ_ASSERT(GetModuleName(nullptr, nullptr, 4), "buffer");
  EXPECT_XQ_ASSERT(GetModuleName(nullptr, path, 0), "size > 0");

  const char* savedTmp = getenv("TMPDIR");
  // Copied because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  std::string keepTmp = savedTmp ? savedTmp : "";
  setenv("TMPDIR", m_root.c_str(), 1);
  // The returned length includes the added trailing separator but not the terminator.
  EXPECT_EQ(OsGetTempDir(path, OS_MAX_PATH), int(m_sys.size() + 1));
  EXPECT_EQ(std::u16string(path), m_sys + u"\\");
  // The result is 0 although text is written, so a caller has to look at the result to notice the
  // fallback.
  EXPECT_EQ(OsGetTempDir(path, 5), 0);
  EXPECT_EQ(std::u16string(path), u"C:\\t");  // the fallback, cut to the buffer
  if (savedTmp) setenv("TMPDIR", keepTmp.c_str(), 1);
  else unsetenv("TMPDIR");

  const char* savedHome = getenv("HOME");
  std::string keepHome = savedHome ? savedHome : "";
  setenv("HOME", m_root.c_str(), 1);
  // The Documents folder did not exist before; asking for its path also creates it.
  GetPersonalDir(path, OS_MAX_PATH);
  EXPECT_EQ(std::u16string(path), m_sys + u"\\Documents");
  EXPECT_TRUE(IsDir("Documents"));
  unsetenv("HOME");
  // With HOME unset, the call yields an empty path.
  GetPersonalDir(path, OS_MAX_PATH);
  EXPECT_EQ(path[0], 0);
  if (savedHome) setenv("HOME", keepHome.c_str(), 1);
  EXPECT_XQ_ASSERT(OsGetPersonalFolder(100, path), "size >= OS_MAX_PATH");
}

TEST_F(OsDir, DiskFreeAgreesWithStatvfs) {
  uint64_t bytes = 1;
  ASSERT_EQ(OsGetDiskFree(m_sys.c_str(), &bytes), 1);
  struct statvfs vfs;
  ASSERT_EQ(statvfs(m_root.c_str(), &vfs), 0);
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize, so space reserved for
  // the superuser is left out.
  const uint64_t want = uint64_t(vfs.f_bavail) * vfs.f_frsize;
  // Other programs write meanwhile: allow 64 MiB of drift.
  const uint64_t drift = bytes > want ? bytes - want : want - bytes;
  // The difference is taken larger minus smaller, since these unsigned values would otherwise wrap
  // to a huge number.
  EXPECT_LT(drift, 64ull << 20) << bytes << " vs " << want;
  // A failed query sets the count to 0, so the value from the successful call above does not
  // survive.
  EXPECT_EQ(OsGetDiskFree(Sys(u"missing\\x").c_str(), &bytes), 0);
  EXPECT_EQ(bytes, 0u);
}

}  // namespace
