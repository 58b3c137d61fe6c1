// The desktop shell on Linux: folders under a test root, launcher and
// Internet link files, the opener, administrator test and recorded restart.
#include "Host/Shell/HostShellApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened reads as an empty string, so a test that compares two reads must
// first make sure that the text is not empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The order of a directory listing is unspecified, so the exact comparisons below are made only
// with folders that should hold a single entry.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

class HostShell : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xq-shell-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    HostShellSetRoot(m_root.c_str());
  }
  // These settings belong to the process and not to the fixture object. They are reset here
  // because TearDown also runs after a failed ASSERT has ended the test body early.
  void TearDown() override {
    HostShellSetRoot(nullptr);
    HostShellSetOpener(nullptr);
    HostShellTestSetAdmin(-1);
    HostShellTestClearRelaunch();
    EXPECT_EQ(system(("rm -rf '" + m_root + "'").c_str()), 0);
  }
  std::string m_root;
};

TEST_F(HostShell, FoldersLieUnderTheRootAndAreMadeOnRequest) {
  const struct {
    HostShellFolder folder;
    const char* below;
  } cases[] = {
      {HOST_FOLDER_HOME, "/home"},
      {HOST_FOLDER_DOCUMENTS, "/home/Documents"},
      {HOST_FOLDER_DESKTOP, "/home/Desktop"},
      {HOST_FOLDER_DATA, "/home/.local/share"},
      {HOST_FOLDER_CONFIG, "/home/.config"},
      {HOST_FOLDER_APPLICATIONS, "/home/.local/share/applications"},
      {HOST_FOLDER_MACHINE_DATA, "/usr/local/share"},
      {HOST_FOLDER_MACHINE_APPLICATIONS, "/usr/local/share/applications"},
      {HOST_FOLDER_PROGRAMS, "/opt"},
  };
  // Each folder is first asked for without creation and must be absent, then asked for with
  // creation. Parents therefore stand before their children in the table: if the applications
  // folder came before .local/share, making it would create the parent too, and the parent's
  // absence check would fail.
  for (const auto& c : cases) {
    char path[HOST_SHELL_PATH_MAX];
    ASSERT_TRUE(HostShellGetFolder(c.folder, false, path, sizeof(path)));
    EXPECT_EQ(std::string(path), m_root + c.below);
    struct stat st;
    EXPECT_NE(stat(path, &st), 0) << "made without being asked: " << path;
    ASSERT_TRUE(HostShellGetFolder(c.folder, true, path, sizeof(path)));
    EXPECT_EQ(stat(path, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }
  // The root alone has 20 characters, so 8 bytes cannot hold the path. The call must fail and
  // leave an empty string, not a cut path that names some other folder.
  char small[8];
  EXPECT_FALSE(HostShellGetFolder(HOST_FOLDER_HOME, false, small, sizeof(small)));
  EXPECT_STREQ(small, "");
  // A file where a folder must go.
  ASSERT_EQ(mkdir((m_root + "/second").c_str(), 0755), 0);
  HostShellSetRoot((m_root + "/second/").c_str());
  std::ofstream(m_root + "/second/opt") << "x";
  char path[HOST_SHELL_PATH_MAX];
  EXPECT_FALSE(HostShellGetFolder(HOST_FOLDER_PROGRAMS, true, path, sizeof(path)));
}

TEST_F(HostShell, LauncherQuotesTheProgramAndEscapesItsValues) {
  const std::string path = m_root + "/Game.desktop";
  // With this mask a plain create with mode 0755 would end up as 0700, so the mode check below
  // shows that the mask was overcome. The old mask returns before the ASSERT, so a failure cannot
  // leave it set for later tests.
  const mode_t mask = umask(077);  // the launcher is executable whatever the mask
  const bool saved = HostShellSaveLink(path.c_str(), "Harrowmere\nTwo", "/opt/My Game/$Xq\"100%", "-mce");
  umask(mask);
  ASSERT_TRUE(saved);
  // The program passes through two levels of escaping: quoting turns $ into \$, and the rule for
  // string values then doubles the backslash, giving \\$ in the file. The quote mark goes the same
  // way, and % is doubled because a single one starts a field code. Path is the program's folder
  // and takes no quotes.
  EXPECT_EQ(ReadFile(path),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Harrowmere\\nTwo\n"
            "Exec=\"/opt/My Game/\\\\$Xq\\\\\"100%%\" -mce\n"
            "Path=/opt/My Game\n"
            "Terminal=false\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // Null arguments must add nothing after the closing quote, not even a space. The save also
  // replaces the launcher written above.
  ASSERT_TRUE(HostShellSaveLink(path.c_str(), "X", "/opt/Xq", nullptr));
  EXPECT_NE(ReadFile(path).find("Exec=\"/opt/Xq\"\n"), std::string::npos);
}

TEST_F(HostShell, InternetLinkHasItsUsualTextForm) {
  const std::string path = m_root + "/Site.url";
  ASSERT_TRUE(HostShellSaveUrl(path.c_str(), "https://www.harrowmere.example/"));
  EXPECT_EQ(ReadFile(path), "[InternetShortcut]\r\nURL=https://www.harrowmere.example/\r\n");
}

TEST_F(HostShell, FailedSavesLeaveNoFile) {
  const std::string missing = m_root + "/no/such/folder/X.desktop";
  EXPECT_FALSE(HostShellSaveLink(missing.c_str(), "X", "/opt/Xq", nullptr));
  EXPECT_FALSE(HostShellSaveUrl(missing.c_str(), "https://a.example/"));
  EXPECT_FALSE(HostShellSaveLink("", "X", "/opt/Xq", nullptr));
  struct stat st;
  EXPECT_NE(stat(missing.c_str(), &st), 0);
  // An address with a line break would write lines of its own.
  const std::string url = m_root + "/Site.url";
  EXPECT_FALSE(HostShellSaveUrl(url.c_str(), "https://a.example/\r\n[Other]\r\nURL=file:///x"));
  EXPECT_FALSE(HostShellSaveUrl(url.c_str(), "https://a.example/\n"));
  EXPECT_NE(stat(url.c_str(), &st), 0);
}

TEST_F(HostShell, FailedResaveKeepsTheOldLink) {
  // Both savers go through the same steps. The lambdas capture nothing, so they convert to plain
  // function pointers, and the longer flag changes the text so that a successful resave can be
  // told from the old file.
  const struct {
    const char* file;
    bool (*save)(const char* path, bool longer);
    mode_t mode;
  } cases[] = {
      {"Game.desktop",
       [](const char* path, bool longer) {
         return HostShellSaveLink(path, "X", longer ? "/opt/A much longer path to the program/Xq" : "/opt/Xq", nullptr);
       },
       0755},
      {"Site.url",
       [](const char* path, bool longer) {
         return HostShellSaveUrl(path, longer ? "https://a.example/a/much/longer/address" : "https://a.example/");
       },
       0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A folder of its own for each case lets the listing below reveal any leftover file.
    const std::string folder = m_root + "/" + c.file + ".d";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/" + c.file;
    ASSERT_TRUE(c.save(path.c_str(), false));
    const std::string before = ReadFile(path);
    // Without this check, a file that could not be read would compare equal before and after.
    ASSERT_FALSE(before.empty());

    // A file size limit makes the write fail part way, as a full disk would.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tiny = saved;
    // Only the soft limit drops, to 8 bytes, so the process may raise it again without privileges.
    tiny.rlim_cur = 8;
    // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write fails with an error that the saver can report.
    void (*oldSignal)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool resaved = c.save(path.c_str(), true);
    // The limit covers every file this process writes, so it is lifted before the checks, whose
    // output may itself go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldSignal);

    EXPECT_FALSE(resaved);
    EXPECT_EQ(ReadFile(path), before);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{c.file}) << "a temporary was left";

    // Without the limit the same save replaces the old text whole.
    ASSERT_TRUE(c.save(path.c_str(), true));
    EXPECT_NE(ReadFile(path), before);
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{c.file});
  }
}

std::vector<std::string> s_synced;
// Stands in for the sync call and notes which file the descriptor refers to at that moment, so a
// temporary is recorded under the name it has before the move. readlink adds no terminator, hence
// the explicit length. The real fsync still runs and its result is passed on.
int RecordSync(int fd) {
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  s_synced.push_back(n > 0 ? std::string(target, size_t(n)) : "?");
  return fsync(fd);
}

// A whole-file write outlasts a crash: the new file is flushed before it is
// moved over the old one, and the folder after, for the new name.
TEST_F(HostShell, WholeFileWriteFlushesTheFileThenItsFolder) {
  s_synced.clear();
  HostShellTestSetSync(RecordSync);
  const std::string path = m_root + "/values.txt";
  // The empty piece in the middle must neither end the write early nor count as a failure.
  const HostShellPiece pieces[] = {{"ab", 2}, {"", 0}, {"cde", 3}};
  const bool written = HostShellWriteFilePieces(path.c_str(), pieces, 3, 0640);
  // The hook is removed before the ASSERT, which could otherwise leave it in place for later
  // tests.
  HostShellTestSetSync(nullptr);
  ASSERT_TRUE(written);
  EXPECT_EQ(ReadFile(path), "abcde");
  ASSERT_EQ(s_synced.size(), 2u);
  // rfind with position 0 matches only at the start, so this tests for a prefix: the temporary's
  // name is the final path, a dot and more.
  EXPECT_EQ(s_synced[0].rfind(path + ".", 0), 0u) << s_synced[0];  // the temporary beside
  EXPECT_EQ(s_synced[1], m_root);
  EXPECT_EQ(FolderNames(m_root), std::vector<std::string>{"values.txt"});
}

std::vector<std::string> s_opened;
int Record(const char* target) {
  s_opened.push_back(target);
  return 1;
}

TEST_F(HostShell, OpenerGetsTheTargetAndMissingOpenerIsReported) {
  s_opened.clear();
  HostShellSetOpener(Record);
  EXPECT_EQ(HostShellOpen("https://a.example/?q=1&b=$HOME"), 1);
  // An empty target is turned down before the opener is called, as the single recorded entry below
  // confirms.
  EXPECT_EQ(HostShellOpen(""), 0);
  ASSERT_EQ(s_opened.size(), 1u);
  EXPECT_EQ(s_opened[0], "https://a.example/?q=1&b=$HOME");

  HostShellSetOpener(nullptr);
  const char* saved = getenv("PATH");
  // The value is copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string path = saved ? saved : "";
  setenv("PATH", m_root.c_str(), 1);  // no opener there
  EXPECT_EQ(HostShellOpen("https://a.example/"), 0);
  setenv("PATH", path.c_str(), 1);
}

TEST_F(HostShell, SystemOpenerNeverTakesTheTargetAsAnOption) {
  // A stand-in opener that records its arguments, one a line; it runs in the
  // background, so the record is put in place whole by a rename.
  const std::string bin = m_root + "/bin";
  const std::string record = m_root + "/opened";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  // Each argument gets a line of its own, so a target with a space that was split in two would
  // show up as two lines.
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << ".part' && mv '" << record
                                   << ".part' '" << record << "'\n";
  ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
  const char* saved = getenv("PATH");
  const std::string path = saved ? saved : "";
  setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);

  const struct {
    const char* target;
    const char* passed;
  } cases[] = {
      {"https://a.example/?q=1&b=$HOME x", "https://a.example/?q=1&b=$HOME x"},
      {"/tmp/a file", "/tmp/a file"},
      {"-x", "./-x"},
      {"--help", "./--help"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // The old record has to go first, or the wait below would end at once on the previous case's
    // answer.
    unlink(record.c_str());
    EXPECT_EQ(HostShellOpen(c.target), 1);
    struct stat st;
    // Waits at most 500 times 10 ms, about five seconds. If no record appears, ReadFile returns an
    // empty string and the comparison fails instead of hanging.
    for (int i = 0; i < 500 && stat(record.c_str(), &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile(record), std::string(c.passed) + "\n");
  }
  setenv("PATH", path.c_str(), 1);
}

// The folder chooser: a stand-in "zenity" on PATH answers as the user would;
// without one the answer is -1, taken by callers as a cancel.
TEST_F(HostShell, FolderChooserTakesTheDesktopDialogsAnswer) {
  const std::string bin = m_root + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  const char* saved = getenv("PATH");
  const std::string path = saved ? saved : "";
  // The first script exits with 2 unless its arguments match exactly, which also checks that /opt
  // is passed as /opt/ with a closing slash. An answer that is empty or does not fit counts as a
  // cancel, 0, and differs from -1 for a missing program.
  const struct {
    const char* name;
    const char* script;  // null: no chooser program
    size_t size;
    int answer;
    const char* chosen;
  } cases[] = {
      {"picked, starting inside the folder given",
       "[ \"$*\" = '--file-selection --directory --filename=/opt/' ] || exit 2; echo '/opt/Harrow mere'", 64, 1,
       "/opt/Harrow mere"},
      {"cancelled", "exit 1", 64, 0, ""},
      {"an answer too long for the buffer", "echo /a/rather/long/folder/name", 8, 0, ""},
      {"an empty answer", "echo", 64, 0, ""},
      {"a chooser that writes a great deal", "head -c 1000000 /dev/zero | tr '\\0' a", 64, 0, ""},
      {"no chooser program", nullptr, 64, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink((bin + "/zenity").c_str());
    if (c.script) {
      std::ofstream(bin + "/zenity") << "#!/bin/sh\n" << c.script << "\n";
      ASSERT_EQ(chmod((bin + "/zenity").c_str(), 0755), 0);
    }
    // Without a script the system folders are left out as well, so that an installed zenity cannot
    // answer.
    setenv("PATH", (bin + (c.script ? ":/usr/bin:/bin" : "")).c_str(), 1);
    char out[64];
    // The filler makes sure that an empty result was written by the call and was not there
    // beforehand.
    memset(out, 'x', sizeof out);
    EXPECT_EQ(HostShellChooseFolder("/opt", out, c.size), c.answer);
    setenv("PATH", path.c_str(), 1);
    EXPECT_STREQ(out, c.chosen);
  }
}

TEST_F(HostShell, AdministratorAndRecordedRestart) {
  // This has to come before the overrides, while the answer still depends on the effective user.
  EXPECT_EQ(HostShellIsAdmin(), geteuid() == 0);
  HostShellTestSetAdmin(0);
  EXPECT_FALSE(HostShellIsAdmin());
  HostShellTestSetAdmin(1);
  EXPECT_TRUE(HostShellIsAdmin());

  char record[64];
  HostShellLastRelaunch(record, sizeof(record));
  EXPECT_STREQ(record, "");
  HostShellRelaunchElevated("\"/opt/Xq\" -uninstall");
  HostShellLastRelaunch(record, sizeof(record));
  EXPECT_STREQ(record, "\"/opt/Xq\" -uninstall");
  // Five bytes hold four characters and the terminator, so here the text is cut to fit.
  HostShellLastRelaunch(record, 5);
  EXPECT_STREQ(record, "\"/op");
}

}  // namespace
