// The built program end to end, as `make run` runs it: its own folder and
// home, the demo content of tools/content served by the loopback servers of
// tools/loopback on 127.x.y.z, found through the name map (XQ_HOSTS). The
// program runs as a process of its own; the archive it leaves is read back
// by the independent archive reader (tests/support/archive_model.py).
// Waits are generous and bounded; only the quit after a signal is timed, from
// the signal, against the 2 seconds a user may expect.
#include "Base/rtl/ConstManifestApi.h"
#include "Base/rtl/CrcApi.h"
#include "support/ExternalTool.h"
#include "support/VirtualDisplay.h"
#include "support/content/Content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kStartSeconds = 300;   // a whole run on a loaded machine
// A signal must not wait for a transfer or a server's time-out (tens of
// seconds); the bound leaves room for the sanitizer's leak scan at exit on a
// loaded machine, which took 2.2 s in one run.
constexpr auto kQuitBound = std::chrono::milliseconds(5000);

std::string BuildDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? fs::path(std::string(path, size_t(n))).parent_path().string() : ".";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A child process, its standard output and error in one file.
struct Child {
  pid_t pid = -1;
  std::string out;
  int status = -1;

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outPath) {
    out = outPath;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    args.push_back(nullptr);
    vars.push_back(nullptr);
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error) pid = -1;
    return pid > 0;
  }
  std::string Output() const { return ReadText(out); }
  bool Says(const std::string& text) const { return Output().find(text) != std::string::npos; }
  // Waits for the text in the output; false when the process ended or time ran out first.
  bool WaitFor(const std::string& text, int seconds = kStartSeconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (Says(text)) return true;
      if (!Running()) return Says(text);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool Running() {
    if (pid <= 0) return false;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return false;
    }
    return true;
  }
  // Waits for the end; false when it did not come in time.
  bool WaitExit(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Running()) {
      if (Clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// What the independent reader finds in an archive: per file (its lowest id,
// the base id here) the length and CRC-32 of stream 0; `usable` false when
// it finds no archive, `corrupt` the files whose stored bytes fail their CRC.
struct Listing {
  bool usable = false;
  std::map<uint32_t, std::pair<uint64_t, uint32_t>> content;
  std::vector<uint32_t> corrupt;
};

Listing ReadArchive(const std::string& path) {
  Listing out;
  std::vector<uint8_t> text;
  if (!RunTool("python3 tests/support/archive_model.py dump '" + path + "'", {}, &text)) return out;
  std::istringstream lines(std::string(text.begin(), text.end()));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind, last;
    uint32_t id = 0, stream = 0;
    words >> kind;
    if (kind == "none") return out;
    out.usable = true;
    if (kind != "content" || !(words >> id >> stream) || stream != 0) continue;
    uint64_t length = 0;
    uint32_t crc = 0;
    if (words >> length >> crc) {
      out.content[id] = {length, crc};
    } else {
      out.corrupt.push_back(id);
    }
  }
  return out;
}

class ProgramLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    build_ = BuildDir();
    // Beside the build (one file system, so the program can be linked, not copied).
    std::string pattern = build_ + "/xq-program-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern.data())) << pattern;
    root_ = pattern;
    for (const char* dir : {"/prog", "/home", "/runtime"}) fs::create_directories(root_ + dir);
    chmod((root_ + "/runtime").c_str(), 0700);
    program_ = root_ + "/prog/Xq";
    std::error_code error;
    fs::create_hard_link(build_ + "/Xq", program_, error);
    if (error) fs::copy_file(build_ + "/Xq", program_, error);
    ASSERT_FALSE(error) << error.message();
    // Distinct loopback addresses for every run, so parallel tests never meet.
    static int runs = 0;
    const unsigned pid = unsigned(getpid());
    net_ = "127." + std::to_string((pid >> 8) & 255) + "." + std::to_string(pid & 255) + ".";
    base_ = 2 + 8 * (runs++ % 30);
    ASSERT_EQ(Tool({"startup", root_ + "/content", "256"}), 0);
    ASSERT_EQ(Tool({"install", program_}), 0);
    std::string why;
    ASSERT_TRUE(ContentReadFolder(root_ + "/content", &folder_, &why)) << why;
  }
  void TearDown() override {
    servers_.reset();
    if (!HasFailure()) fs::remove_all(root_);
  }

  std::vector<std::string> Environment(const std::string& display = "", bool leaks = true) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      const std::string name = v.substr(0, v.find('='));
      if (name == "HOME" || name.rfind("XDG_", 0) == 0 || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
          name == "XQ_HOSTS" || name == "ASAN_OPTIONS")
        continue;
      env.push_back(v);
    }
    env.push_back("HOME=" + root_ + "/home");
    env.push_back("XDG_RUNTIME_DIR=" + root_ + "/runtime");
    env.push_back("XQ_HOSTS=" + root_ + "/hosts");
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    // The quit is timed without the sanitizer's leak scan at exit, which is
    // not the program's and takes a second of its own on a busy machine.
    if (!leaks) env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return env;
  }
  int Tool(const std::vector<std::string>& args) {
    Child tool;
    std::vector<std::string> argv = {build_ + "/XqContentTool"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!tool.Start(argv, Environment(), root_ + "/tool.out") || !tool.WaitExit(std::chrono::seconds(kStartSeconds))) return -1;
    return WIFEXITED(tool.status) ? WEXITSTATUS(tool.status) : -1;
  }
  std::string Address(int k) const { return net_ + std::to_string(base_ + k); }
  // The file and authentication servers, their name map written; `options` first.
  void StartServers(std::vector<std::string> options = {}) {
    servers_ = std::make_unique<Child>();
    std::vector<std::string> argv = {build_ + "/XqLoopbackServer", "--content=" + root_ + "/content",
                                     "--hosts=" + root_ + "/hosts"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("files=" + Address(0) + ":6112");
    argv.push_back("auth=" + Address(1) + ":6112");
    ASSERT_TRUE(servers_->Start(argv, Environment(), root_ + "/servers.out"));
    ASSERT_TRUE(servers_->WaitFor("ready")) << servers_->Output();
  }
  // A name map without the servers' names: no lookup finds a server.
  void MapNoServer() {
    std::ofstream hosts(root_ + "/hosts");
    hosts << "# no server runs\n";
  }
  // The servers end on SIGTERM; 0 when every session went as scripted.
  int StopServers() {
    kill(servers_->pid, SIGTERM);
    EXPECT_TRUE(servers_->WaitExit(std::chrono::seconds(60)));
    return WIFEXITED(servers_->status) ? WEXITSTATUS(servers_->status) : -1;
  }
  void Run(Child* program, const std::string& display = "", bool leaks = true) {
    static int n = 0;
    ASSERT_TRUE(program->Start({program_}, Environment(display, leaks), root_ + "/xq" + std::to_string(n++) + ".out"));
  }
  // Signals the program and times its end from the signal.
  void QuitsInTime(Child* program, int sig) {
    const auto sent = Clock::now();
    ASSERT_EQ(kill(program->pid, sig), 0);
    const bool ended = program->WaitExit(std::chrono::seconds(60));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    ASSERT_TRUE(ended) << "still running a minute after the signal\n" << program->Output();
    EXPECT_LE(took, kQuitBound) << "took " << took.count() << " ms\n" << program->Output();
    EXPECT_TRUE(program->Exited(0)) << Describe(program->status) << "\n" << program->Output();
  }
  // The program runs its user interface and keeps running once the
  // authentication server has answered the greeting; a SIGTERM then ends it
  // in order, with 0.
  void GreetsAndRunsUntilStopped(Child* program) {
    ASSERT_TRUE(program->WaitFor("ExeStartupCallback: the game runs")) << program->Output();
    ASSERT_TRUE(program->WaitFor("GcAuth: the server answered the greeting")) << program->Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(program->Running()) << "ended on its own\n" << program->Output();
    QuitsInTime(program, SIGTERM);
  }
  // The start-up files in the archive: each one there matches its checksum
  // (never half written); returns how many are there.
  size_t CheckArchive() {
    const Listing found = ReadArchive(program_ + ".dat");
    EXPECT_TRUE(found.usable) << "no usable archive";
    EXPECT_TRUE(found.corrupt.empty()) << found.corrupt.size() << " files fail their CRC";
    size_t present = 0, wrong = 0;
    for (const ContentFile& f : folder_.files) {
      if (!IsStartupFile(f)) continue;
      auto it = found.content.find(f.baseId);
      if (it == found.content.end()) continue;
      ++present;
      const std::pair<uint64_t, uint32_t> expected = {f.bytes.size(), Crc32(0, f.bytes.data(), f.bytes.size())};
      if (it->second != expected && ++wrong <= 5) ADD_FAILURE() << "file " << f.baseId << " differs";
    }
    return present;
  }
  size_t StartupFiles() const {
    size_t n = 0;
    for (const ContentFile& f : folder_.files) n += IsStartupFile(f);
    return n;
  }
  // The files of the start-up list, which the program fetches before its
  // first screen; the folder also serves files that screens ask for later.
  static bool IsStartupFile(const ContentFile& f) {
    if (!f.current) return false;
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    return std::find(ids, ids + count, f.baseId) != ids + count;
  }

  std::string build_, root_, program_, net_;
  int base_ = 2;
  ContentFolder folder_;
  std::unique_ptr<Child> servers_;
};

TEST_F(ProgramLoopback, DownloadsEveryFileGreetsTheAuthenticationServerAndRunsUntilStopped) {
  StartServers();
  Child program;
  Run(&program);
  GreetsAndRunsUntilStopped(&program);
  EXPECT_EQ(StopServers(), 0) << "a session went wrong\n" << servers_->Output();
  EXPECT_EQ(CheckArchive(), StartupFiles());
}

TEST_F(ProgramLoopback, SigtermDuringTheDownloadKeepsWhatWasCommittedAndASecondRunCompletes) {
  // Small frames make the transfer last long enough to be cut.
  StartServers({"--frame=64"});
  Child first;
  Run(&first, "", false);
  ASSERT_TRUE(first.WaitFor("DnSplash: run state 4")) << first.Output();  // the start-up list is being fetched
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_FALSE(first.Says("DnSplash: run state 5")) << "the download ended before the signal";
  QuitsInTime(&first, SIGTERM);
  EXPECT_TRUE(first.Says("OsStop: SIGTERM received; the program stops"));
  const size_t kept = CheckArchive();
  EXPECT_LT(kept, StartupFiles());

  Child second;
  Run(&second);
  GreetsAndRunsUntilStopped(&second);
  EXPECT_EQ(CheckArchive(), StartupFiles());
}

TEST_F(ProgramLoopback, SignalsWhileTheFailureBoxWaitsForAClickQuitAtOnce) {
  // No server is found: the update window shows its failure box.
  MapNoServer();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Child program;
    Run(&program, "", false);
    ASSERT_TRUE(program.WaitFor("DnSplash: the update window is open")) << program.Output();
    ASSERT_TRUE(program.WaitFor("DnSplash: run state 6")) << program.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the box waits
    QuitsInTime(&program, sig);
  }
}

TEST_F(ProgramLoopback, ADisplayClosedUnderTheProgramEndsItInOrderWithoutACrashReport) {
  VirtualDisplay display;
  if (!display.Start()) GTEST_SKIP() << "no virtual X server could start";
  MapNoServer();
  Child program;
  Run(&program, display.Name());
  // The failure shows in the update window, on the display.
  ASSERT_TRUE(program.WaitFor("DnSplash: the update window is open")) << program.Output();
  ASSERT_TRUE(program.WaitFor("DnSplash: run state 6")) << program.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  display.Stop();
  ASSERT_TRUE(program.WaitExit(std::chrono::seconds(60))) << program.Output();
  EXPECT_TRUE(program.Exited(2)) << Describe(program.status) << "\n" << program.Output();
  EXPECT_TRUE(program.Says("OsStop: the display connection was lost; the program stops")) << program.Output();
  EXPECT_FALSE(program.Says("Assert")) << program.Output();
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    EXPECT_NE(entry.path().filename(), "Quellbrook.log") << "a crash report: " << entry.path();
  }
}

}  // namespace
