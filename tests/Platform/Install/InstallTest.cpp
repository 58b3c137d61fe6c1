// The installation against a temporary file-system root and a temporary
// registry: the full listing, the per-user fallback, undo on failure,
// uninstall, the registry questions, rights and the install folder.
#include "Platform/Install/InstallApi.h"

#include "Base/rtl/StrApi.h"
#include "Host/Reg/HostRegApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsErrorApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Os/OsShellApi.h"
#include "Base/rtl/FileSizeLimit.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The strings are read by index, 0 to 14, so their order matters: InString(14) is the uninstall
// message and 15 asserts. The two %u take the required and then the available megabytes.
const InStrings kEnglish = {{
    "Harrowmere",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Harrowmere Web Site",
    "Harrowmere Support Web Site",
    "https://www.harrowmere.example/",
    "https://support.harrowmere.example/",
    "The location you've chosen to install Harrowmere is on a disk that doesn't have enough free space.\n"
    "    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or free additional "
    "disk space to proceed with installation.",
    "Uninstall Successful",
}};
const uint8_t kGameId[IN_GUID_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct Message {
  std::string text, caption;
  uint32_t style;
};
std::vector<Message> s_messages;
// Takes the place of the message box: it keeps what would have been shown and answers OK at once,
// so no test waits for a user.
int RecordMessage(const char* text, const char* caption, uint32_t style) {
  s_messages.push_back({text, caption, style});
  return OS_IDOK;
}

struct Patch {
  std::u16string path;
  uint32_t size;
  int imageFlag;
};
std::vector<Patch> s_patches;
// Takes the place of the step that patches the written program. A test reads s_patches to see
// whether the install got that far and which file it named.
void RecordPatch(const void*, uint32_t size, const wchar* path, int imageFlag) {
  s_patches.push_back({path, size, imageFlag});
}

uint64_t s_freeBytes;
// Gives the same free space for whatever path is asked about, so a test chooses the amount through
// s_freeBytes.
int InjectedFree(const wchar*, uint64_t* freeBytes) {
  *freeBytes = s_freeBytes;
  return 1;
}

std::string Utf8(const std::u16string& wide) {
  std::string out(StrUtf8Size(wide.c_str()), '\0');
  out.resize(StrUtf16ToUtf8(out.data(), wide.c_str(), out.size()));
  return out;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  // lstat does not follow links, so a link counts as existing even when its target is gone.
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Every folder ("name/") and file below `dir`; with `values`, the lines of
// the registry's values files in place of those files.
void List(const std::string& dir, const std::string& rel, bool values, std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  // A folder that is not there adds no lines, which lets a listing be taken before the registry
  // folder has been made.
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(d);
  // readdir promises no order; without the sort the golden listing could differ from one file
  // system to the next.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    struct stat st;
    // lstat again, so a link to a folder is listed as a file and not entered, and the recursion
    // cannot run in a circle.
    lstat(path.c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      out.push_back(rel + name + "/");
      List(path, rel + name + "/", values, out);
    } else if (!values) {
      out.push_back(rel + name);
    } else if (name == ".values") {
      // Each value becomes a line of its own under its key's path, such as
      // "reg/Machine/software/quellbrook/harrowmere/  sz Path=...".
      std::istringstream lines(ReadFile(path));
      for (std::string line; std::getline(lines, line);) out.push_back(rel + "  " + line);
    }
  }
}

// Gives each test a new root folder, with the file system below fs and the registry below reg. The
// hooks set here are process-wide, so SetUp installs them before InInit and TearDown takes them
// out again.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xq-inst-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    m_fs = m_root + "/fs";
    ASSERT_EQ(mkdir(m_fs.c_str(), 0755), 0);
    HostShellSetRoot(m_fs.c_str());
    HostRegSetBase((m_root + "/reg").c_str());
    OsShellSetMessageBoxProc(RecordMessage);
    InTestSetPatchProc(RecordPatch);
    InTestSetDiskFree(nullptr);
    s_messages.clear();
    s_patches.clear();
    // The test binary poses as a setup program on a medium. This path is what the golden listing
    // shows as Src, and the name decides which folder InFolderFind proposes.
    SetExe(m_fs + "/media/XqSetup");
    InTestReset();
    InInit(kEnglish, kGameId);
  }
  // A fatal ASSERT ends the test body but TearDown still runs, so whatever a test may have
  // switched is put back here and not only in the tests.
  void TearDown() override {
    InTestReset();
    InTestSetPatchProc(nullptr);
    InTestSetDiskFree(nullptr);
    InFolderSetChooser(nullptr);
    OsShellSetMessageBoxProc(nullptr);
    OsSetExePathForTest(nullptr);
    OsTestSetCommandLine(nullptr);
    HostShellSetRoot(nullptr);
    HostShellTestSetAdmin(-1);
    HostShellTestClearRelaunch();
    HostRegSetReadOnly(HOST_REG_MACHINE, false);
    HostRegSetReadOnly(HOST_REG_USER, false);
    HostRegSetBase(nullptr);
    // Write permission comes back first, because rm cannot empty a folder that is read-only. The
    // semicolon drops chmod's result, so only a failing rm fails the check.
    EXPECT_EQ(system(("chmod -R u+w '" + m_root + "' 2>/dev/null; rm -rf '" + m_root + "'").c_str()), 0);
  }

  // The system form of a path below the test root.
  std::u16string Sys(const std::string& posix) {
    wchar out[OS_MAX_PATH];
    EXPECT_TRUE(OsPathFromPosix(posix.c_str(), out, OS_MAX_PATH));
    return out;
  }
  void SetExe(const std::string& posix) { OsSetExePathForTest(Sys(posix).c_str()); }
  // The command line the shell was last given for a restart with rights.
  static std::string LastRelaunch() {
    // Large enough for the longest command line the tests build, about 4 KB. An empty result means
    // that no restart has been recorded since the last clear.
    std::vector<char> record(16384);
    HostShellLastRelaunch(record.data(), record.size());
    return record.data();
  }

  // Files below the root, then registry keys with their values; the root's
  // own path shows as "<R>".
  std::vector<std::string> Listing() {
    std::vector<std::string> out;
    List(m_fs, "", false, out);
    List(m_root + "/reg", "reg/", true, out);
    // mkdtemp picks a new name on each run, so the root is replaced by a fixed mark to make
    // listings comparable. The inner loop ends because the mark does not contain the root's path.
    const std::string sysRoot = Utf8(Sys(m_root));
    for (std::string& line : out)
      for (size_t at; (at = line.find(sysRoot)) != std::string::npos;) line.replace(at, sysRoot.size(), "<R>");
    return out;
  }

  int RunInstall(const std::string& target) {
    // The literal is in two parts because the E would otherwise be read as a further hex digit of
    // the escape. The size passed leaves out the terminator, so 14 bytes are installed.
    static const char kImage[] = "\x7f" "ELF new build";
    return InInstallRun(kImage, sizeof(kImage) - 1, Sys(target).c_str(), 1);
  }

  std::string m_root, m_fs;
};

// Makes one text with a line per entry, so that a failed comparison is shown as a difference of
// lines.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST_F(Install, FullInstallMatchesTheGoldenListing) {
  ASSERT_EQ(RunInstall(m_fs + "/opt/Harrowmere/Xq"), 1);
  // The whole tree is compared, so an extra file, key or value fails the test just as a missing
  // one does. Key names are stored in lower case here, while value names and data keep their
  // spelling.
  EXPECT_EQ(Join(Listing()),
            "opt/\n"
            "opt/Harrowmere/\n"
            "opt/Harrowmere/Xq\n"
            "usr/\n"
            "usr/local/\n"
            "usr/local/share/\n"
            "usr/local/share/applications/\n"
            "usr/local/share/applications/Harrowmere/\n"
            "usr/local/share/applications/Harrowmere/Harrowmere Support Web Site.url\n"
            "usr/local/share/applications/Harrowmere/Harrowmere Web Site.url\n"
            "usr/local/share/applications/Harrowmere/Harrowmere.desktop\n"
            "reg/Machine/\n"
            "reg/Machine/software/\n"
            "reg/Machine/software/microsoft/\n"
            "reg/Machine/software/microsoft/windows/\n"
            "reg/Machine/software/microsoft/windows/currentversion/\n"
            "reg/Machine/software/microsoft/windows/currentversion/uninstall/\n"
            "reg/Machine/software/microsoft/windows/currentversion/uninstall/harrowmere/\n"
            "reg/Machine/software/microsoft/windows/currentversion/uninstall/harrowmere/  sz DisplayName=Harrowmere\n"
            "reg/Machine/software/microsoft/windows/currentversion/uninstall/harrowmere/  "
            "sz UninstallString=\"<R>\\fs\\opt\\Harrowmere\\Xq\" -uninstall\n"
            "reg/Machine/software/quellbrook/\n"
            "reg/Machine/software/quellbrook/harrowmere/\n"
            "reg/Machine/software/quellbrook/harrowmere/  sz Path=<R>\\fs\\opt\\Harrowmere\\Xq\n"
            "reg/Machine/software/quellbrook/harrowmere/  sz Src=<R>\\fs\\media\\XqSetup\n");
  EXPECT_EQ(ReadFile(m_fs + "/opt/Harrowmere/Xq"), "\x7f" "ELF new build");
  // The launcher names the program by its POSIX path, quoted in Exec, while the registry holds the
  // same program in the system form. Its lines end in a bare line feed, those of the .url files in
  // CR LF.
  EXPECT_EQ(ReadFile(m_fs + "/usr/local/share/applications/Harrowmere/Harrowmere.desktop"),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Harrowmere\nExec=\"" + m_fs +
                "/opt/Harrowmere/Xq\"\nPath=" + m_fs + "/opt/Harrowmere\nTerminal=false\n");
  EXPECT_EQ(ReadFile(m_fs + "/usr/local/share/applications/Harrowmere/Harrowmere Web Site.url"),
            "[InternetShortcut]\r\nURL=https://www.harrowmere.example/\r\n");
  ASSERT_EQ(s_patches.size(), 1u);
  EXPECT_EQ(s_patches[0].path, Sys(m_fs + "/opt/Harrowmere/Xq"));
  EXPECT_EQ(s_patches[0].imageFlag, 1);

  wchar path[OS_MAX_PATH];
  InGetInstallPath(path, OS_MAX_PATH);
  EXPECT_EQ(std::u16string(path), Sys(m_fs + "/opt/Harrowmere/Xq"));
}

TEST_F(Install, ReadOnlyMachineRootPutsEverythingUnderTheUser) {
  // The failing machine root is what moves the links, the keys and the uninstall entry to the
  // user's side; the program file still goes to the folder asked for.
  HostRegSetReadOnly(HOST_REG_MACHINE, true);
  ASSERT_EQ(RunInstall(m_fs + "/opt/Harrowmere/Xq"), 1);
  const std::string listing = Join(Listing());
  EXPECT_EQ(listing.find("usr/"), std::string::npos) << listing;
  // The "s" matters: it matches the software key below the machine root, while an empty
  // reg/Machine/ folder would be allowed.
  EXPECT_EQ(listing.find("reg/Machine/s"), std::string::npos) << listing;
  for (const char* want : {
           "home/.local/share/applications/Harrowmere/Harrowmere.desktop\n",
           "home/.local/share/applications/Harrowmere/Harrowmere Web Site.url\n",
           "home/.local/share/applications/Harrowmere/Harrowmere Support Web Site.url\n",
           "home/Desktop/Harrowmere.desktop\n",
           "reg/User/software/quellbrook/harrowmere/  sz Path=<R>\\fs\\opt\\Harrowmere\\Xq\n",
           "reg/User/software/microsoft/windows/currentversion/uninstall/harrowmere/  sz DisplayName=Harrowmere\n",
       })
    EXPECT_NE(listing.find(want), std::string::npos) << want << "\n" << listing;

  // Later writes go where "Path" was found.
  InSetTerritory(7);
  InSetChapterInstalled(2);
  // Read back from the user's key, as the machine root is still read-only. The listing below shows
  // the territory as a number and chapter 2 as a string value named "Chapter 2".
  EXPECT_EQ(InGetTerritory(), 7);
  const std::string after = Join(Listing());
  EXPECT_NE(after.find("reg/User/software/quellbrook/harrowmere/  dword Territory=7\n"), std::string::npos) << after;
  EXPECT_NE(after.find("reg/User/software/quellbrook/harrowmere/  sz Chapter 2=1\n"), std::string::npos) << after;
}

TEST_F(Install, FailingProgramFileUndoesEverything) {
  // The file and the empty opt folder were there before the install, so the undo must leave them
  // and take away only the Harrowmere folder made below opt.
  std::ofstream(m_fs + "/keep.txt") << "mine";
  ASSERT_EQ(mkdir((m_fs + "/opt").c_str(), 0755), 0);
  const std::vector<std::string> before = Listing();
  // A file name too long for the file system: the folder is made, the write fails.
  std::string name;
  // Ninety characters of three bytes each make 270 bytes, over the usual limit of 255 for a file
  // name, yet only 90 units in UTF-16, so the path itself stays short.
  for (int i = 0; i < 90; ++i) name += "\xE2\x82\xAC";
  EXPECT_EQ(RunInstall(m_fs + "/opt/Harrowmere/" + name), 0);
  EXPECT_EQ(Join(Listing()), Join(before));
  EXPECT_TRUE(s_patches.empty());
}

TEST_F(Install, FailingRegistryWritesUndoEverything) {
  const std::vector<std::string> before = Listing();
  HostRegSetReadOnly(HOST_REG_MACHINE, true);
  // With the user's root closed as well there is no fallback left, so the install must fail and
  // take back what it had already made.
  HostRegSetReadOnly(HOST_REG_USER, true);
  EXPECT_EQ(RunInstall(m_fs + "/opt/Harrowmere/Xq"), 0);
  EXPECT_EQ(Join(Listing()), Join(before));
  // The patch step has not been reached when the registry writes fail.
  EXPECT_TRUE(s_patches.empty());
}

// A re-install over an earlier program: when any step fails the earlier
// program is back as it was (contents and permissions); when all succeed the
// new one is in place. Either way nothing else is left beside it.
TEST_F(Install, ReinstallKeepsTheEarlierProgramUntilItSucceeds) {
  // Names the step that is made to fail: the registry writes, which come after the program is in
  // place, or the write of the program itself.
  enum Fault { kNone, kRegistry, kProgramWrite };
  const struct {
    const char* name;
    Fault fault;
    int result;
  } cases[] = {
      {"a later step fails", kRegistry, 0},
      {"the program write fails", kProgramWrite, 0},
      {"every step succeeds", kNone, 1},
  };
  const std::string folder = m_fs + "/opt/Harrowmere";
  const std::string program = folder + "/Xq";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left, so that each one starts from the earlier build alone and
    // an empty registry.
    ASSERT_EQ(system(("rm -rf '" + m_fs + "/opt' '" + m_root + "/reg'").c_str()), 0);
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::ofstream(program) << "earlier build";
    // An unusual mode on purpose: a program created anew with default permissions would not end up
    // with 0750, so the check below can tell whether the mode was carried over.
    ASSERT_EQ(chmod(program.c_str(), 0750), 0);
    int result;
    if (c.fault == kRegistry) {
      HostRegSetReadOnly(HOST_REG_MACHINE, true);
      HostRegSetReadOnly(HOST_REG_USER, true);
      result = RunInstall(program);
      HostRegSetReadOnly(HOST_REG_MACHINE, false);
      HostRegSetReadOnly(HOST_REG_USER, false);
    } else if (c.fault == kProgramWrite) {
      // The image has 14 bytes, more than the limit of 4, so its write fails. The limit object
      // lives only in this block, away from the checks that follow.
      FileSizeLimit limit(4);
      ASSERT_TRUE(limit.Set());
      result = RunInstall(program);
    } else {
      result = RunInstall(program);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ReadFile(program), c.result ? "\x7f" "ELF new build" : "earlier build");
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    std::vector<std::string> names;
    List(folder, "", false, names);
    // Xq alone: neither a back-up of the earlier build nor a half-written new one may remain.
    EXPECT_EQ(names, std::vector<std::string>{"Xq"});
  }
}

TEST_F(Install, FailingDesktopLinkDoesNotStopTheInstall) {
  // Sends the install to the user's side, where a desktop link is made too; the golden listing of
  // the machine-wide install has none.
  HostRegSetReadOnly(HOST_REG_MACHINE, true);
  ASSERT_EQ(mkdir((m_fs + "/home").c_str(), 0755), 0);
  // A plain file under this name keeps the desktop folder from being made, so the link cannot be
  // written. The install must still succeed and leave the file's contents alone.
  std::ofstream(m_fs + "/home/Desktop") << "a file where the desktop folder should be";
  ASSERT_EQ(RunInstall(m_fs + "/opt/Harrowmere/Xq"), 1);
  EXPECT_TRUE(Exists(m_fs + "/home/.local/share/applications/Harrowmere/Harrowmere.desktop"));
  EXPECT_EQ(ReadFile(m_fs + "/home/Desktop"), "a file where the desktop folder should be");
  EXPECT_EQ(s_patches.size(), 1u);
}

TEST_F(Install, OntoTheRunningProgramWritesTheImageBesideIt) {
  // Only the path is claimed; no file is made there. That Xq is still absent afterwards proves
  // that the image went to Xq.tmp and nowhere else.
  SetExe(m_fs + "/opt/Harrowmere/Xq");
  ASSERT_EQ(RunInstall(m_fs + "/opt/Harrowmere/Xq"), 1);
  EXPECT_TRUE(Exists(m_fs + "/opt/Harrowmere/Xq.tmp"));
  EXPECT_FALSE(Exists(m_fs + "/opt/Harrowmere/Xq"));
  ASSERT_EQ(s_patches.size(), 1u);
  EXPECT_EQ(s_patches[0].path, Sys(m_fs + "/opt/Harrowmere/Xq.tmp"));
  wchar path[OS_MAX_PATH];
  InGetInstallPath(path, OS_MAX_PATH);
  // The registry names the final program and not the .tmp file that was written.
  EXPECT_EQ(std::u16string(path), Sys(m_fs + "/opt/Harrowmere/Xq"));
}

TEST_F(Install, UninstallRemovesWhatTheInstallationMade) {
  HostRegSetReadOnly(HOST_REG_MACHINE, true);
  const std::vector<std::string> before = Listing();
  ASSERT_EQ(RunInstall(m_fs + "/opt/Harrowmere/Xq"), 1);
  // The installation is recorded under the user although the machine root can be written again, so
  // the uninstall has to go by where the record was found.
  HostRegSetReadOnly(HOST_REG_MACHINE, false);
  // These five are removed along with the program, though the installation did not write them.
  // Xq.log below is not among them and stays, even though it carries the program's name.
  for (const char* made : {"Xq.dat", "Xq.tmp", "Quellbrook.log", "NetworkDiag.log", "AvError.log"})
    std::ofstream(m_fs + "/opt/Harrowmere/" + made) << "x";
  // The user's own files beside the program stay, logs among them.
  for (const char* mine : {"Screenshot.jpg", "tax-2025.log", "Xq.log"})
    std::ofstream(m_fs + "/opt/Harrowmere/" + mine) << "the player's";

  EXPECT_EQ(InUninstall(), 1);
  ASSERT_EQ(s_messages.size(), 1u);
  EXPECT_EQ(s_messages[0].text, "Uninstall Successful");
  EXPECT_EQ(s_messages[0].caption, "Harrowmere");
  std::vector<std::string> want = before;
  // Folders stay even when they end up empty, such as home/Desktop/. In the registry the
  // quellbrook key goes altogether, while the shared uninstall key loses only its harrowmere
  // entry.
  for (const char* kept : {"home/", "home/.local/", "home/.local/share/", "home/.local/share/applications/",
                           "home/.local/share/applications/Harrowmere/", "home/Desktop/", "opt/", "opt/Harrowmere/",
                           "opt/Harrowmere/Screenshot.jpg", "opt/Harrowmere/Xq.log", "opt/Harrowmere/tax-2025.log",
                           "reg/User/", "reg/User/software/", "reg/User/software/microsoft/",
                           "reg/User/software/microsoft/windows/",
                           "reg/User/software/microsoft/windows/currentversion/",
                           "reg/User/software/microsoft/windows/currentversion/uninstall/"})
    want.push_back(kept);
  // Listing sorts names folder by folder and without their slash, which can differ from sorting
  // whole lines, so both sides are sorted the same way before they are compared.
  std::sort(want.begin(), want.end());
  std::vector<std::string> after = Listing();
  std::sort(after.begin(), after.end());
  EXPECT_EQ(Join(after), Join(want));

  // Without a recorded installation nothing happens and nothing is said.
  s_messages.clear();
  // The first uninstall took the recorded path away, so this one finds no installation.
  EXPECT_EQ(InUninstall(), 0);
  EXPECT_TRUE(s_messages.empty());
}

TEST_F(Install, UninstallSaysWhatStayed) {
  ASSERT_EQ(RunInstall(m_fs + "/opt/Harrowmere/Xq"), 1);
  // Something in the program's place that cannot be deleted as a file.
  ASSERT_EQ(unlink((m_fs + "/opt/Harrowmere/Xq").c_str()), 0);
  // A folder with a file in it can be removed neither by unlink nor by rmdir, whatever rights the
  // test runs with.
  ASSERT_EQ(mkdir((m_fs + "/opt/Harrowmere/Xq").c_str(), 0755), 0);
  std::ofstream(m_fs + "/opt/Harrowmere/Xq/inside") << "x";
  EXPECT_EQ(InUninstall(), 0);
  ASSERT_EQ(s_messages.size(), 1u);
  // rfind with position 0 only looks at the start of the text, so this checks a prefix.
  EXPECT_EQ(s_messages[0].text.rfind("Uninstall incomplete.", 0), 0u) << s_messages[0].text;
  EXPECT_NE(s_messages[0].text.find("Harrowmere\\Xq"), std::string::npos) << s_messages[0].text;
  // The links are gone although the program could not be deleted: one failure does not end the
  // clean-up.
  EXPECT_FALSE(Exists(m_fs + "/usr/local/share/applications/Harrowmere/Harrowmere.desktop"));
}

TEST_F(Install, SelfDeleteOfTheRunningProgramGivesUp) {
  ASSERT_EQ(RunInstall(m_fs + "/opt/Harrowmere/Xq"), 1);
  ASSERT_EQ(unlink((m_fs + "/opt/Harrowmere/Xq").c_str()), 0);
  ASSERT_EQ(mkdir((m_fs + "/opt/Harrowmere/Xq").c_str(), 0755), 0);
  std::ofstream(m_fs + "/opt/Harrowmere/Xq/inside") << "x";
  // The uninstall now runs from the very file it should delete, which is the case that is handed
  // to a script.
  SetExe(m_fs + "/opt/Harrowmere/Xq");
  const std::string tmp = m_root + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
  const char* saved = getenv("TMPDIR");
  // Copied before setenv, which may make the pointer from getenv stale. The pointer itself still
  // tells whether the variable was set, so that an unset one is unset again and not left empty.
  const std::string savedTmp = saved ? saved : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  // A link planted under the script's name is not followed.
  std::ofstream(m_root + "/victim") << "not a script";
  ASSERT_EQ(symlink((m_root + "/victim").c_str(), (tmp + "/_uninxq$.sh").c_str()), 0);
  // Small bounds let the script give up soon. They have to be set before InUninstall, which starts
  // it.
  InTestSetSelfDeleteBounds(3, 0);
  EXPECT_EQ(InUninstall(), 1);  // the script takes the program file over
  EXPECT_EQ(ReadFile(m_root + "/victim"), "not a script");
  InTestSetSelfDeleteBounds(30, 1);
  if (saved) setenv("TMPDIR", savedTmp.c_str(), 1);
  else unsetenv("TMPDIR");
  // The script ends on its own after its tries and removes itself. It runs at
  // the lowest priority, so a busy machine may hold it back for seconds.
  for (int i = 0; i < 6000 && Exists(tmp + "/_uninxq$.sh"); ++i) usleep(10000);
  // The loop above waits at most 6000 times 10 ms, one minute, before this check decides.
  EXPECT_FALSE(Exists(tmp + "/_uninxq$.sh"));
  // The script gives up on the folder without emptying it.
  EXPECT_TRUE(Exists(m_fs + "/opt/Harrowmere/Xq/inside"));
}

TEST_F(Install, SelfDeleteThatCannotStartIsReported) {
  ASSERT_EQ(RunInstall(m_fs + "/opt/Harrowmere/Xq"), 1);
  ASSERT_EQ(unlink((m_fs + "/opt/Harrowmere/Xq").c_str()), 0);
  ASSERT_EQ(mkdir((m_fs + "/opt/Harrowmere/Xq").c_str(), 0755), 0);
  std::ofstream(m_fs + "/opt/Harrowmere/Xq/inside") << "x";
  SetExe(m_fs + "/opt/Harrowmere/Xq");
  // A temporary folder that does not exist: the script cannot be written.
  const char* saved = getenv("TMPDIR");
  const std::string savedTmp = saved ? saved : "";
  setenv("TMPDIR", (m_root + "/no-such-tmp").c_str(), 1);
  // Here the answer is 0 and a message is shown, unlike the case where the script has started and
  // the uninstall counts as done.
  EXPECT_EQ(InUninstall(), 0);
  if (saved) setenv("TMPDIR", savedTmp.c_str(), 1);
  else unsetenv("TMPDIR");
  ASSERT_EQ(s_messages.size(), 1u);
  EXPECT_EQ(s_messages[0].text.rfind("Uninstall incomplete.", 0), 0u) << s_messages[0].text;
  EXPECT_NE(s_messages[0].text.find("Harrowmere\\Xq"), std::string::npos) << s_messages[0].text;
  EXPECT_TRUE(Exists(m_fs + "/opt/Harrowmere/Xq/inside"));
}

TEST_F(Install, RegistryQuestions) {
  // -1 stands for no recorded installation. Once there is one but no Territory value, as after a
  // fresh install, the answer is 0.
  EXPECT_EQ(InGetTerritory(), -1);
  wchar path[OS_MAX_PATH];
  InGetInstallPath(path, OS_MAX_PATH);
  EXPECT_EQ(path[0], 0);
  InSetTerritory(5);  // no installation recorded: nothing
  EXPECT_EQ(InGetTerritory(), -1);
  ASSERT_EQ(RunInstall(m_fs + "/opt/Harrowmere/Xq"), 1);
  EXPECT_EQ(InGetTerritory(), 0);
  InGetSourcePath(path, OS_MAX_PATH);
  EXPECT_EQ(path[0], 0);
  // There are 15 strings, so index 14 is the last valid one.
  EXPECT_XQ_ASSERT(InString(15), "index");
  EXPECT_STREQ(InString(14), "Uninstall Successful");
  EXPECT_EQ(std::u16string(InGetAppFolderName()), u"Harrowmere");
  EXPECT_EQ(std::u16string(InGetProductKey()), u"Software\\Quellbrook\\Harrowmere");
}

TEST_F(Install, AdministratorRights) {
  HostShellTestSetAdmin(1);
  EXPECT_EQ(InRequireAdmin(), 1);
  HostShellTestSetAdmin(0);
  // From its program file: a restart with rights is recorded for the end.
  OsTestSetCommandLine(u"XqSetup -uninstall");
  EXPECT_EQ(InRequireAdmin(), 0);
  // InRequireAdmin only notes the request. The record stays empty until InRelaunchElevated hands
  // the command to the shell.
  EXPECT_EQ(InElevatedRestartRequested(), 1);
  EXPECT_TRUE(s_messages.empty());
  EXPECT_EQ(LastRelaunch(), "");
  InRelaunchElevated();
  // The typed program name is replaced by the full quoted path of the program file; only the
  // arguments are taken from the command line.
  EXPECT_EQ(LastRelaunch(), "\"" + m_fs + "/media/XqSetup\" -uninstall");
  EXPECT_EQ(InElevatedRestartRequested(), 0);
  // The request is used once.
  HostShellTestClearRelaunch();
  // The record was cleared just before, so a second launch would show here.
  InRelaunchElevated();
  EXPECT_EQ(LastRelaunch(), "");
  // Not from a program file: the user is told.
  SetExe(m_fs + "/media/Xq.sh");
  EXPECT_EQ(InRequireAdmin(), 0);
  ASSERT_EQ(s_messages.size(), 1u);
  // With a program name that cannot be restarted, the same text serves as for a folder that cannot
  // be made.
  EXPECT_EQ(s_messages[0].text, "Error: unable to create folder.");
  EXPECT_EQ(s_messages[0].style, OS_MB_ICONERROR);
}

// The restart hands the shell the program's own path, quoted, and the
// arguments as typed: the command line after the program (quoted or not) and
// the spaces after it.
TEST_F(Install, RelaunchElevatedPassesTheArguments) {
  // Three times the path limit, so that a parser copying the program into a path buffer would stop
  // inside it and take the rest for arguments.
  const std::u16string longName(3 * OS_MAX_PATH, u'p');
  // Each line is paired with the UTF-8 text expected after the program. A closing quote ends the
  // program even without a space, so "-a" may follow it directly; without quotes a tab ends it
  // too, but is then kept as part of the arguments.
  struct Case {
    std::u16string line;
    const char* parameters;
  } cases[] = {
      {u"Xq -a -b", "-a -b"},
      {u"\"/opt/my games/Xq\" -a \"x y\"", "-a \"x y\""},
      {u"\"/opt/my games/Xq\"-a", "-a"},
      {u"  Xq     -a ", "-a "},
      {u"Xq\t-a", "\t-a"},  // only spaces are skipped after the program
      {u"Xq -a \"x y\" \u00E9", "-a \"x y\" \xC3\xA9"},
      {u"Xq", ""},
      {u"", ""},
      {u"\"unterminated", ""},
      // A program longer than a path is passed over whole, quoted or not:
      // none of it becomes a parameter.
      {u"\"/opt/" + longName + u" x\" -a", "-a"},
      {u"/opt/" + longName + u" -a", "-a"},
  };
  HostShellTestSetAdmin(0);
  SetExe(m_fs + "/opt/my games/Xq");
  const std::string program = "\"" + m_fs + "/opt/my games/Xq\"";
  for (const Case& c : cases) {
    HostShellTestClearRelaunch();
    OsTestSetCommandLine(c.line.c_str());
    // Asked again for each case, because InRelaunchElevated uses the request up.
    ASSERT_EQ(InRequireAdmin(), 0);
    InRelaunchElevated();
    // Without arguments the record is the quoted program alone, with no space after it.
    EXPECT_EQ(LastRelaunch(), program + (c.parameters[0] ? std::string(" ") + c.parameters : ""))
        << Utf8(c.line);
  }
}

// The command the shell prints (and records) never shows a password, in any
// spelling the parser reads it; the other arguments stay as typed.
TEST_F(Install, RelaunchElevatedMasksThePassword) {
  // The spellings covered are a value after a space, after "=" or after ":", a slash as the switch
  // sign, another letter case, a quoted value with a space, and a value joined to a run of
  // switches. The quotes remain around the mask.
  const struct {
    const char16_t* line;
    const char* parameters;
  } cases[] = {
      {u"Xq -email a@b -password hunter2 -character Hero", "-email a@b -password *** -character Hero"},
      {u"Xq -password=hunter2", "-password=***"},
      {u"Xq /Password:\"hunter2 x\" -mute", "/Password:\"***\" -mute"},
      {u"Xq -mutepasswordhunter2", "-mutepassword***"},
  };
  HostShellTestSetAdmin(0);
  SetExe(m_fs + "/opt/Xq");
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.line));
    HostShellTestClearRelaunch();
    OsTestSetCommandLine(c.line);
    ASSERT_EQ(InRequireAdmin(), 0);
    // The capture covers only the relaunch, which prints the command; it has to be ended before
    // the checks can read the text.
    testing::internal::CaptureStderr();
    InRelaunchElevated();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LastRelaunch(), "\"" + m_fs + "/opt/Xq\" " + c.parameters);
    EXPECT_NE(printed.find(c.parameters), std::string::npos) << printed;
    // The password contains this word in all four cases, so one search is enough for them.
    EXPECT_EQ(printed.find("hunter2"), std::string::npos) << printed;
  }
}

TEST_F(Install, RelaunchElevatedKeepsAWholeLongCommandLine) {
  std::string arguments;
  // The arguments come to 3890 characters, and the comparison below fails if even the last of them
  // is cut off.
  for (int i = 0; i < 500; ++i) arguments += " -arg" + std::to_string(i);
  const std::string line = "Xq -email a@b" + arguments;
  HostShellTestSetAdmin(0);
  SetExe(m_fs + "/opt/Xq");
  // Widening byte by byte is right here only because the line is plain ASCII.
  OsTestSetCommandLine(std::u16string(line.begin(), line.end()).c_str());
  ASSERT_EQ(InRequireAdmin(), 0);
  InRelaunchElevated();
  EXPECT_EQ(LastRelaunch(), "\"" + m_fs + "/opt/Xq\" -email a@b" + arguments);
}

// -- Install folder -------------------------------------------------------------

TEST_F(Install, FolderFindProposals) {
  wchar out[OS_MAX_PATH];
  // A setup program: the programs folder with the product name, nothing left behind.
  InFolderFind(OS_MAX_PATH, out);
  // XqSetup counts as a setup program, so its own folder is not proposed; under the name Xq,
  // further down, it is.
  EXPECT_EQ(std::u16string(out), Sys(m_fs + "/opt/Harrowmere"));
  EXPECT_EQ(Join(Listing()), "");
  // The programs folder cannot be used: the documents folder.
  std::ofstream(m_fs + "/opt") << "not a folder";
  InFolderFind(OS_MAX_PATH, out);
  EXPECT_EQ(std::u16string(out), Sys(m_fs + "/home/Documents/Harrowmere"));
  // The home folder made while trying the documents folder is taken away again as well.
  EXPECT_FALSE(Exists(m_fs + "/home"));
  // A copy of the program under another name: its own folder.
  SetExe(m_fs + "/games/Xq");
  InFolderFind(OS_MAX_PATH, out);
  EXPECT_EQ(std::u16string(out), Sys(m_fs + "/games"));
  // A recorded installation wins.
  unlink((m_fs + "/opt").c_str());
  ASSERT_EQ(RunInstall(m_fs + "/opt/Harrowmere/Xq"), 1);
  SetExe(m_fs + "/media/XqSetupFull");
  InFolderFind(OS_MAX_PATH, out);
  EXPECT_EQ(std::u16string(out), Sys(m_fs + "/opt/Harrowmere"));
  EXPECT_XQ_ASSERT(InFolderFind(0, out), "size");
}

TEST_F(Install, FolderTestErrors) {
  wchar path[OS_MAX_PATH] = u"", work[OS_MAX_PATH];
  // An empty path is refused with a fixed error. The path buffer is both input and output, and on
  // success the work buffer receives the full path too.
  EXPECT_EQ(InFolderTest(OS_MAX_PATH, path, work), OS_ERROR_PATH_NOT_FOUND);
  std::ofstream(m_fs + "/file") << "x";
  StrCopyW(path, Sys(m_fs + "/file/sub").c_str(), OS_MAX_PATH);
  // A folder cannot be made below a plain file. Only some error is asked for, not a certain
  // number.
  EXPECT_NE(InFolderTest(OS_MAX_PATH, path, work), 0u);
  // Read-only even for the administrator.
  StrCopyW(path, u"/sys/xq-install-test", OS_MAX_PATH);
  EXPECT_EQ(InFolderTest(OS_MAX_PATH, path, work), OS_ERROR_ACCESS_DENIED);
  // A usable folder becomes a full path, made, with no test file left.
  StrCopyW(path, Sys(m_fs + "/a/./b/../c").c_str(), OS_MAX_PATH);
  EXPECT_EQ(InFolderTest(OS_MAX_PATH, path, work), 0u);
  // The "." and ".." steps are resolved, so a/./b/../c comes back as a/c in both buffers.
  EXPECT_EQ(std::u16string(path), Sys(m_fs + "/a/c"));
  EXPECT_EQ(std::u16string(work), Sys(m_fs + "/a/c"));
  EXPECT_TRUE(Exists(m_fs + "/a/c"));
  EXPECT_FALSE(Exists(m_fs + "/a/c/_temp$.dat"));
  // A folder whose test file's path would be cut: nothing is written under
  // the cut name, and the folder is not taken.
  std::string deep = m_fs + "/long";
  while (Sys(deep).size() < OS_MAX_PATH - 10) deep += "/" + std::string(std::min<size_t>(50, OS_MAX_PATH - 10 - Sys(deep).size()), 'f');
  // The loop ends 10 or 9 characters short of OS_MAX_PATH, so the folder's own path fits. A
  // separator and the 10 characters of _temp$.dat no longer do.
  ASSERT_LT(Sys(deep).size(), size_t(OS_MAX_PATH - 1));
  StrCopyW(path, Sys(deep).c_str(), OS_MAX_PATH);
  EXPECT_EQ(InFolderTest(OS_MAX_PATH, path, work), OS_ERROR_FILENAME_EXCED_RANGE);
  // is_empty throws when the folder is missing, so this also shows that the folder itself had been
  // made.
  EXPECT_TRUE(std::filesystem::is_empty(deep))
      << "nothing written in the folder";
}

TEST_F(Install, FolderValidateMessagesAndFreeSpace) {
  InTestSetDiskFree(InjectedFree);
  // 3,600,000,000 bytes are required and exactly that much passes. A megabyte counts as 1,000,000
  // bytes and is rounded down, so one byte less is refused and shown as 3599 MB. The cases with 1
  // << 40 bytes have ample space, so that only the path can fail.
  struct Case {
    std::string path;
    uint64_t freeBytes;
    int want;
    std::string message;
  } cases[] = {
      {m_fs + "/new/Harrowmere", 3600000000ull, 1, ""},
      {m_fs + "/new/Harrowmere", 1500000000ull, 0,
       "The location you've chosen to install Harrowmere is on a disk that doesn't have enough free space.\n"
       "    Required:  3600 MB\n    Available: 1500 MB\n\nPlease choose an alternate location or free "
       "additional disk space to proceed with installation."},
      {m_fs + "/new/Harrowmere", 3599999999ull, 0, "Available: 3599 MB"},
      {"/sys/xq-install-test", 1ull << 40, 0, "Error: unable to create folder. "},
      {"", 1ull << 40, 0, "Invalid folder name "},
  };
  for (const Case& c : cases) {
    s_messages.clear();
    s_freeBytes = c.freeBytes;
    wchar path[OS_MAX_PATH];
    // The empty path is passed as it is, without going through Sys, so that the check sees an
    // empty string.
    StrCopyW(path, c.path.empty() ? u"" : Sys(c.path).c_str(), OS_MAX_PATH);
    EXPECT_EQ(InFolderValidate(nullptr, OS_MAX_PATH, path), c.want) << c.path;
    if (c.message.empty()) {
      EXPECT_TRUE(s_messages.empty());
    } else {
      ASSERT_EQ(s_messages.size(), 1u) << c.path;
      // Searched for and not compared whole, because some cases give only a part of the text.
      EXPECT_NE(s_messages[0].text.find(c.message), std::string::npos) << s_messages[0].text;
    }
    // Folders the check made are gone again.
    EXPECT_FALSE(Exists(m_fs + "/new"));
  }
  // The error text carries the system's message and number.
  s_messages.clear();
  wchar path[OS_MAX_PATH] = u"/sys/xq-install-test";
  InFolderValidate(nullptr, OS_MAX_PATH, path);
  ASSERT_EQ(s_messages.size(), 1u);
  // 5 is the system's number for access denied, the error that InFolderTest gives for this same
  // path.
  EXPECT_NE(s_messages[0].text.find("(5)"), std::string::npos) << s_messages[0].text;
  EXPECT_EQ(s_messages[0].caption, "Invalid folder name");
}

std::vector<std::u16string> s_choices;
size_t s_asked;
// Plays the user in the folder dialogue: it hands out s_choices one after the other and cancels
// with 0 when they run out, so that asking again always comes to an end.
int Choose(const wchar*, size_t size, wchar* out) {
  if (s_asked >= s_choices.size()) return 0;
  StrCopyW(out, s_choices[s_asked++].c_str(), size);
  return 1;
}

TEST_F(Install, FolderBrowseAsksAgainUntilTheChoicePasses) {
  // No window layer to ask: cancelled, the path as it was.
  wchar path[OS_MAX_PATH] = u"/opt/Harrowmere";
  EXPECT_EQ(InFolderBrowse(OS_MAX_PATH, path), 0);
  EXPECT_EQ(std::u16string(path), u"/opt/Harrowmere");
  InTestSetDiskFree(InjectedFree);
  s_freeBytes = 1ull << 40;
  InFolderSetChooser(Choose);
  // The first choice cannot be created and brings up a message, the second passes. That makes two
  // questions but only one message.
  s_choices = {u"/sys/xq-install-test", Sys(m_fs + "/games/Harrowmere")};
  s_asked = 0;
  EXPECT_EQ(InFolderBrowse(OS_MAX_PATH, path), 1);
  EXPECT_EQ(std::u16string(path), Sys(m_fs + "/games/Harrowmere"));
  EXPECT_EQ(s_messages.size(), 1u);
  s_choices.clear();
  s_asked = 0;
  // With no choices left the first question is already cancelled.
  EXPECT_EQ(InFolderBrowse(OS_MAX_PATH, path), 0);
}

}  // namespace
