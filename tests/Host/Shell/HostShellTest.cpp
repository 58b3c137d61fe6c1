// The desktop shell on Linux: folders under a test root, launcher and
// Internet link files, the opener, administrator test and recorded restart.
#include "Host/Shell/HostShellApi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HostShell : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xq-shell-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    HostShellSetRoot(m_root.c_str());
  }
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
  ASSERT_TRUE(HostShellSaveLink(path.c_str(), "Harrowmere\nTwo", "/opt/My Game/$Xq\"100%", "-mce"));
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

std::vector<std::string> s_opened;
int Record(const char* target) {
  s_opened.push_back(target);
  return 1;
}

TEST_F(HostShell, OpenerGetsTheTargetAndMissingOpenerIsReported) {
  s_opened.clear();
  HostShellSetOpener(Record);
  EXPECT_EQ(HostShellOpen("https://a.example/?q=1&b=$HOME"), 1);
  EXPECT_EQ(HostShellOpen(""), 0);
  ASSERT_EQ(s_opened.size(), 1u);
  EXPECT_EQ(s_opened[0], "https://a.example/?q=1&b=$HOME");

  HostShellSetOpener(nullptr);
  const char* saved = getenv("PATH");
  const std::string path = saved ? saved : "";
  setenv("PATH", m_root.c_str(), 1);  // no opener there
  EXPECT_EQ(HostShellOpen("https://a.example/"), 0);
  setenv("PATH", path.c_str(), 1);
}

TEST_F(HostShell, AdministratorAndRecordedRestart) {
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
  HostShellLastRelaunch(record, 5);
  EXPECT_STREQ(record, "\"/op");
}

}  // namespace
