// The test processes' own homes (support/fakes/TestHome.h): what every suite relies
// on to never read or write the user's files.
#include "support/fakes/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

}  // namespace

TEST(TestHome, TheProcessRunsInFoldersOfItsOwn) {
  const std::string home = Env("HOME");
  ASSERT_TRUE(fs::is_directory(home)) << home;
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  EXPECT_NE(fs::weakly_canonical(home), fs::weakly_canonical(user->pw_dir));
  const struct {
    const char* variable;
    std::string want;
  } rows[] = {
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_CACHE_HOME", home + "/.cache"},
      {"XDG_STATE_HOME", home + "/.local/state"},
      {"XDG_RUNTIME_DIR", fs::path(home).parent_path().string() + "/runtime"},
      {"XDG_DOCUMENTS_DIR", ""},  // the documents folder falls back below the home
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Env(row.variable), row.want) << row.variable;
    if (!row.want.empty()) EXPECT_TRUE(fs::is_directory(row.want)) << row.variable;
  }
  struct stat st;
  ASSERT_EQ(stat(Env("XDG_RUNTIME_DIR").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // the user's alone, as a session's is
}

// Death tests run the binary again: the child works in the parent's folders,
// so that what it writes is where the test looks.
TEST(TestHomeDeathTest, ARerunOfTheBinaryKeepsItsParentsHome) {
  const std::string home = Env("HOME");
  EXPECT_EXIT(_exit(Env("HOME") == home ? 0 : 1), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::is_directory(home));
}

TEST(TestHome, AScopeGivesATestFoldersOfItsOwnThenPutsTheProcesssBack) {
  char folder[] = "/tmp/xq-home-scope-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = std::string(folder) + "/user";
  const std::string home = Env("HOME"), data = Env("XDG_DATA_HOME");
  {
    TestHomeScope scope(root);
    ASSERT_TRUE(scope.Ok());
    EXPECT_EQ(Env("HOME"), root + "/home");
    EXPECT_EQ(Env("XDG_DATA_HOME"), root + "/home/.local/share");
    EXPECT_TRUE(fs::is_directory(root + "/home/.local/share"));
  }
  EXPECT_EQ(Env("HOME"), home);
  EXPECT_EQ(Env("XDG_DATA_HOME"), data);
  fs::remove_all(folder);
}
