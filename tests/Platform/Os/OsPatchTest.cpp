/*
 * Tests how a running program replaces its own file: building the new command line, writing the
 * file, the clean-up at startup and the whole chain of processes. Most tests call one step
 * directly and use OsSetExePathForTest to choose whether this process passes for the program or
 * for its ".tmp" patch copy. The last test starts a real program, which writes a journal that the
 * test then checks line by line.
 */
#include "Platform/Os/OsPatchApi.h"

#include "Base/rtl/LogApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsMutexApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A missing file reads as an empty string, which lets the last test poll a journal that does not
// exist yet.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is closed at the end of its statement, before chmod runs. Setting the mode afterwards
// makes it exact whatever the umask, and allows a read-only result such as 0444.
void Spill(const std::string& path, const std::string& data, mode_t mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
  chmod(path.c_str(), mode);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Uses lstat, so a symbolic link counts even when its target is gone.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Widens byte by byte, which is right only for ASCII paths.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Names are returned in the order the find calls give them, without sorting. The tests compare
// whole lists, so they depend on that order.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  OsFindData data;
  std::u16string pattern = Wide(folder + "/*");
  OsFindHandle find = OsFindFirstFile(pattern.c_str(), &data);
  for (bool more = find != nullptr; more; more = OsFindNextFile(find, &data)) {
    std::string name(data.name, data.name + std::char_traits<char16_t>::length(data.name));
    if (name != "." && name != "..") names.push_back(name);
  }
  if (find) OsFindClose(find);
  return names;
}

class OsPatch : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xq-patch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    ASSERT_EQ(mkdir((m_root + "/run").c_str(), 0700), 0);
    // The mutex files go to "run" and the programs to "app", so a listing of "app" shows only what
    // patching leaves there.
    ASSERT_EQ(mkdir((m_root + "/app").c_str(), 0755), 0);
    OsMutexSetFolder((m_root + "/run").c_str());
  }
  void TearDown() override {
    OsPatchTestRelease();
    OsSetExePathForTest(nullptr);
    OsMutexSetFolder(nullptr);
    EXPECT_EQ(system(("rm -rf '" + m_root + "'").c_str()), 0);
  }
  // True when no other holder keeps the patch mutex.
  bool PatchMutexFree() {
    OsNamedMutex* mutex = OsMutexOpen("QB-Mutex-OsPatch");
    // Tries without waiting, and closes the handle straight after, so the check does not keep the
    // mutex itself.
    bool free = mutex && OsMutexAcquire(mutex, 0);
    OsMutexClose(mutex);
    return free;
  }
  std::string m_root;
};

TEST_F(OsPatch, CommandLineKeepsTheArgumentsAndAddsTheImageSwitch) {
  struct Case {
    const wchar* current;
    int image;
    const wchar* expected;
  };
  // The first word is swapped for the quoted new path and the rest is kept as it stands. Blanks
  // inside quotes do not end that word, so an unclosed quote takes in the whole line and no
  // arguments remain.
  const Case cases[] = {
      {u"\"C:\\Games\\Xq\" -windowed -port 9000", 1, u"\"D:\\New\\Xq.tmp\" -windowed -port 9000 -image"},
      {u"\"C:\\Games\\Xq\" -windowed -port 9000", 0, u"\"D:\\New\\Xq.tmp\" -windowed -port 9000"},
      {u"Xq -a \"b c\"", 0, u"\"D:\\New\\Xq.tmp\" -a \"b c\""},
      {u"\"C:\\My Games\\Xq\"", 1, u"\"D:\\New\\Xq.tmp\" -image"},
      {u"\"C:\\My Games\\Xq\"x -a", 0, u"\"D:\\New\\Xq.tmp\" -a"},  // the word runs to the blank
      {u"Xq", 0, u"\"D:\\New\\Xq.tmp\""},
      {u"\"unclosed -a", 0, u"\"D:\\New\\Xq.tmp\""},
  };
  for (const Case& c : cases) {
    wchar line[128];
    ASSERT_TRUE(OsPatchMakeCommandLine(c.current, u"D:\\New\\Xq.tmp", c.image, line, CountOf(line)));
    EXPECT_EQ(std::u16string(line), c.expected);
  }
  wchar line[128];
  // Quotes inside the path are escaped and a backslash at its end is doubled, because a single one
  // would escape the closing quote.
  ASSERT_TRUE(OsPatchMakeCommandLine(u"x", u"/a \"q\" b\\", 0, line, CountOf(line)));
  EXPECT_EQ(std::u16string(line), u"\"/a \\\"q\\\" b\\\\\"");
  wchar small[8];
  // A line that does not fit leaves the buffer empty, so a caller cannot start a program with a
  // cut-off command line.
  EXPECT_FALSE(OsPatchMakeCommandLine(u"Xq -a", u"D:\\New\\Xq.tmp", 1, small, CountOf(small)));
  EXPECT_EQ(small[0], 0);
}

TEST_F(OsPatch, WriteFileReplacesWholeFilesEvenRunningProgramsAndNeverOpensThemToOthers) {
  // Fixes the umask, because the mode expected for a new file depends on it.
  umask(022);
  std::string big(200000, '\0');
  // i * 7 alone repeats every 256 bytes, so all blocks of 64 KB would look alike. Adding i / 65536
  // makes them differ, and a block written twice or out of order shows up.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 65536);
  struct Case {
    const char* what;
    int oldMode;  // -1: no file before
    mode_t expected;
  };
  // An existing file keeps its mode with two changes: others lose the right to write (0666 becomes
  // 0664) and the owner gains it (0444 becomes 0644).
  const Case cases[] = {
      {"new file", -1, 0755},
      {"open to everybody", 0666, 0664},
      {"read-only", 0444, 0644},
      {"program", 0755, 0755},
  };
  for (const Case& c : cases) {
    std::string path = m_root + "/app/file";
    unlink(path.c_str());
    if (c.oldMode >= 0) Spill(path, "old contents that are longer than nothing", static_cast<mode_t>(c.oldMode));
    ASSERT_EQ(OsPatchWriteFile(Wide(path).c_str(), big.data(), static_cast<uint32_t>(big.size()), 0), 1) << c.what;
    EXPECT_EQ(Slurp(path), big) << c.what;
    EXPECT_EQ(ModeOf(path), c.expected) << c.what;
  }
  EXPECT_EQ(OsPatchWriteFile(Wide(m_root + "/app/file").c_str(), nullptr, 0, 0), 1);
  EXPECT_EQ(Slurp(m_root + "/app/file"), "");

  // A program that runs is replaced; it runs on from its old contents.
  std::string program = m_root + "/app/sleeper";
  Spill(program, Slurp("/bin/sleep"), 0755);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Gives the child time to start the program. If the file were replaced earlier, the child would
  // try to run "new".
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Linux refuses to open a running program's file for writing, so this can only succeed by
  // putting a new file under the same name.
  EXPECT_EQ(OsPatchWriteFile(Wide(program).c_str(), "new", 3, 2000), 1);
  EXPECT_EQ(Slurp(program), "new");
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  // A folder that does not exist, or a folder in the way: 0, and no temporary file is left.
  EXPECT_EQ(OsPatchWriteFile(Wide(m_root + "/missing/file").c_str(), "x", 1, 0), 0);
  ASSERT_EQ(mkdir((m_root + "/app/folder").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((m_root + "/app/folder/inside").c_str(), 0755), 0);
  EXPECT_EQ(OsPatchWriteFile(Wide(m_root + "/app/folder").c_str(), "x", 1, 0), 0);
  EXPECT_EQ(Listing(m_root + "/app"), (std::vector<std::string>{"file", "folder", "sleeper"}));
}

TEST_F(OsPatch, StartupOfTheProgramRemovesThePatchCopyAndReleasesTheMutex) {
  std::string app = m_root + "/app/Xq";
  Spill(app, "program", 0755);
  Spill(app + ".tmp", "patch copy", 0755);
  // The path has no ".tmp" at its end, so the startup acts as the installed program and removes
  // the copy beside it.
  OsSetExePathForTest(Wide(app).c_str());
  EXPECT_EQ(OsPatchStartup(), 1);
  EXPECT_FALSE(Exists(app + ".tmp"));
  EXPECT_TRUE(PatchMutexFree());
  EXPECT_EQ(OsPatchStartup(), 1);  // nothing left to remove
}

TEST_F(OsPatch, PatchCopyThatCannotReplaceTheProgramGoesOnRunning) {
  std::string app = m_root + "/app/Xq";
  ASSERT_EQ(mkdir(app.c_str(), 0755), 0);  // in the way of the rename
  ASSERT_EQ(mkdir((app + "/x").c_str(), 0755), 0);
  Spill(app + ".tmp", "patch copy", 0755);
  OsSetExePathForTest(Wide(app + ".tmp").c_str());
  // 1 means go on running. The copy could not take the program's place, but it must still start
  // for the user and must not keep the mutex.
  EXPECT_EQ(OsPatchStartup(), 1);
  EXPECT_TRUE(PatchMutexFree());
  EXPECT_EQ(Listing(m_root + "/app"), (std::vector<std::string>{"Xq", "Xq.tmp"}));
}

TEST_F(OsPatch, PatchThatCannotBeWrittenOrStartedIsFatal) {
  std::string app = m_root + "/app/Xq";
  Spill(app, "not a program", 0644);
  // The ".tmp" name is taken by a folder that holds a file.
  ASSERT_EQ(mkdir((app + ".tmp").c_str(), 0755), 0);
  // A file inside keeps the folder from being removed as an empty one, so the name stays blocked.
  Spill(app + ".tmp/x", "", 0644);
  EXPECT_XQ_ASSERT(OsPatchRun("image", 5, Wide(app).c_str(), 1), "Unable to write patch file '");
  // Lets go of what the failed run may still hold before the next run begins.
  OsPatchTestRelease();
  // No image: the target itself is started, and it is no program.
  EXPECT_XQ_ASSERT(OsPatchRun(nullptr, 0, Wide(app).c_str(), 0), "Unable to execute patch file '");
}

std::vector<std::string> g_logged;
void KeepLog(int, const wchar* text) {
  std::string line;
  // Characters outside ASCII become '?', which is enough to search the log for plain text.
  for (; *text; ++text) line += *text < 0x80 ? char(*text) : '?';
  g_logged.push_back(line);
}

// The line logged for a start that failed shows the arguments with the
// password masked.
TEST_F(OsPatch, FailedStartLogsNoPassword) {
  const std::string app = m_root + "/app/Xq";
  Spill(app, "not a program", 0644);
  // OsPatchRun builds the new command line from the current one, so the password has to be planted
  // there.
  OsTestSetCommandLine(u"Xq -email a@b -password hunter2 -mute");
  g_logged.clear();
  LogAddSink(KeepLog);
  EXPECT_XQ_ASSERT(OsPatchRun(nullptr, 0, Wide(app).c_str(), 1), "Unable to execute patch file '");
  LogRemoveSink(KeepLog);
  OsTestSetCommandLine(nullptr);
  std::string all;
  for (const std::string& line : g_logged) all += line + "\n";
  EXPECT_NE(all.find("CreateProcess(\"" + app + "\" -email a@b -password *** -mute -image) failed"), std::string::npos)
      << all;
  // Searches all the lines that were logged, so the password may not appear in any other message
  // either.
  EXPECT_EQ(all.find("hunter2"), std::string::npos) << all;
}

TEST_F(OsPatch, WholeChainReplacesTheRunningProgramAndRemovesTheLeftovers) {
  const std::string app = m_root + "/app/Xq";
  const std::string image = m_root + "/new";
  const std::string journal = m_root + "/journal";
  const std::string oldProgram = Slurp(XQ_PATCH_PROGRAM_1);
  const std::string newProgram = Slurp(XQ_PATCH_PROGRAM_2);
  ASSERT_FALSE(oldProgram.empty());
  // If the two builds were identical, the final comparison could not show that the file was
  // replaced.
  ASSERT_NE(oldProgram, newProgram);
  Spill(app, oldProgram, 0755);
  Spill(image, newProgram, 0644);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // OsMutexSetFolder reaches only this process. The spawned programs get their folder through
    // XDG_RUNTIME_DIR, so an inherited value is left out and the test's own is added.
    if (strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.push_back(*e);
  }
  env.push_back("XDG_RUNTIME_DIR=" + m_root + "/run");
  env.push_back("XQ_PATCH_JOURNAL=" + journal);
  std::vector<char*> envp;
  // The pointers lead into the strings of env, so env must be complete by now: adding to it later
  // could move them.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {app, "-windowed", "-port", "9000", "-patch", image};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, app.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The two later processes run detached: wait for the last one's word.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Once the deadline passes the loop just ends, and the checks below fail and print the journal
  // as far as it got.
  while (Slurp(journal).find("v2 Xq running") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string text = Slurp(journal);
  const std::string tail = " -windowed -port 9000 -patch " + image;
  const std::string expected[] = {
      "v1 Xq start" + tail,
      "v1 Xq patched",
      "v2 Xq.tmp start" + tail + " -image",  // the patch copy, started with the image switch
      "v2 Xq.tmp handed over",
      "v2 Xq start" + tail + " -image",      // the program, with the patch copy's arguments
      "v2 Xq running",
  };
  size_t lines = 0;
  for (const std::string& line : expected) {
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\nin\n" << text;
  }
  for (char c : text) lines += c == '\n';
  // Exactly six lines: the search above would not notice a process that was started twice.
  EXPECT_EQ(lines, std::size(expected)) << text;
  // Each step waited for the one before it to end.
  EXPECT_LT(text.find("v1 Xq patched"), text.find("v2 Xq.tmp handed over")) << text;
  // The searched text is 14 characters long, so this position means it is the journal's last line.
  EXPECT_EQ(text.rfind("v2 Xq running\n"), text.size() - 14) << text;

  // A plain comparison inside EXPECT_TRUE keeps a failure from printing two whole program files.
  EXPECT_TRUE(Slurp(app) == newProgram) << "the program's file holds the new image";
  EXPECT_EQ(Listing(m_root + "/app"), std::vector<std::string>{"Xq"});
  EXPECT_EQ(ModeOf(app) & 0777, 0755u);
}

}  // namespace
