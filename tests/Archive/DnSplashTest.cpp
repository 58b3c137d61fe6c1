// The start-up update run over a fake file client, its two windows and the
// install menu.
#include "Archive/DnSplashApi.h"

#include "Archive/DnApi.h"
#include "Archive/DnDlgApi.h"
#include "Base/rtl/ConstTxtEmbApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Main/ExeStartupApi.h"
#include "DnWindowTestUtil.h"
#include "Host/Reg/HostRegApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Os/OsRegApi.h"
#include "Platform/Os/OsShellApi.h"
#include "Platform/Pr/ParamApi.h"
#include "support/LogLines.h"
#include "support/fakes/FakeClock.h"
#include "support/fakes/MemArchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kGameId[IN_GUID_BYTES] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
// FakeSplash reports this build unless a case sets another. In update mode it leads straight to
// the manifest files, while kGreetingBuild or any other number leads to an image fetch first.
constexpr uint32_t kOwnBuild = 379775;
constexpr uint32_t kGreetingBuild = 36876;  // what every server greeting carries
// Handles the fake gives back for its two fetches. They differ so that each group has its own
// script in `groups` and its own counter in `polled`.
constexpr uint32_t kBaseGroup = 7, kManifestGroup = 9;
const uint32_t kManifest[] = {0x2000, 0x2001, 0x2002};

// ---- The fake file client and what the run handed over --------------------------

struct FakeSplash {
  std::vector<uint32_t> query = {3};  // answers in turn; the last repeats
  uint32_t build = kOwnBuild;
  // Scripted states per group handle. A group without an entry answers 1 on every poll, so a run
  // that waits for it does not get past it.
  std::map<uint32_t, std::vector<uint32_t>> groups;
  size_t queried = 0;
  std::map<uint32_t, size_t> polled;
  std::vector<std::string> calls;
  int discAnswer = 1;
  std::u16string programPath;
  // The progress report; the token changes with every poll unless fixed.
  uint32_t percent = 0, progress = 0, status = DN_STATUS_CONNECTING, bytes = 0, rate = 0;
  int32_t filesLeft = -1;
  uint32_t polls = 0;
  // The hand-overs outside install mode.
  struct Patch {
    std::vector<uint8_t> image;
    std::u16string path;
    int flag;
  };
  std::vector<Patch> patches;
};
// The operations below are lambdas without captures, since they must convert to plain function
// pointers. They reach the current test's state through this pointer, which SetUp sets and
// TearDown clears.
FakeSplash* g_fake = nullptr;

// Hands out a script one answer per call, then keeps giving the last one. With {1, 2, 3} the fifth
// call has *at == 4, the index is min(4, 2) = 2 and the answer is 3. The script must not be empty:
// at(0) would throw std::out_of_range.
uint32_t Next(const std::vector<uint32_t>& answers, size_t* at) {
  return answers.at(std::min((*at)++, answers.size() - 1));
}

// Filled in by position, so the lambdas must stay in the order in which DnSplashOps declares its
// members. Operations whose use a test checks add a line to `calls`, which gives the order of the
// run's requests as well as their number.
const DnSplashOps kFakeOps = {
    [](FcQueryRecord* out) {
      uint32_t state = Next(g_fake->query, &g_fake->queried);
      // The build is written with every answer, not only with the one that reports a connection.
      out->baseFileId = g_fake->build;
      return state;
    },
    [] {
      g_fake->calls.push_back("base");
      return kBaseGroup;
    },
    [](const uint32_t* ids, uint32_t count, uint32_t flags) {
      // The run must pass on the very ids that the manifest operation further down returned, in
      // the same order.
      EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), std::vector<uint32_t>(std::begin(kManifest), std::end(kManifest)));
      // The flags are recorded in decimal, so a plain update gives "files 3 2" and image mode
      // gives "files 3 66".
      g_fake->calls.push_back("files " + std::to_string(count) + " " + std::to_string(flags));
      return kManifestGroup;
    },
    [](uint32_t group) {
      auto it = g_fake->groups.find(group);
      return it == g_fake->groups.end() ? 1u : Next(it->second, &g_fake->polled[group]);
    },
    [](FcStats* out) {
      *out = FcStats{};
      return 0u;
    },
    [] { return 0; },
    [](uint32_t* count) {
      *count = uint32_t(std::size(kManifest));
      return kManifest;
    },
    [] {
      g_fake->calls.push_back("discs");
      return g_fake->discAnswer;
    },
    [](const void* image, uint32_t size, const wchar* target, int flag) {
      auto* p = static_cast<const uint8_t*>(image);
      // The bytes are copied here, so the checks made after the run do not depend on how long the
      // caller keeps its buffer.
      g_fake->patches.push_back({std::vector<uint8_t>(p, p + size), target, flag});
    },
    [](wchar* out, int size) {
      // Cuts the path to size - 1 characters to leave room for the terminator written below, so
      // `size` must be at least 1.
      std::u16string path = g_fake->programPath.substr(0, size_t(size - 1));
      std::copy(path.begin(), path.end(), out);
      out[path.size()] = 0;
    },
    [](uint32_t, const FcStats&, uint32_t* token, uint32_t* percent, uint32_t* progress,
       uint32_t* status, uint32_t* bytes, uint32_t* rate, int32_t* filesLeft) {
      *token = ++g_fake->polls;
      // This is the one output the caller may leave out; the others are written without a check.
      if (percent) *percent = g_fake->percent;
      *progress = g_fake->progress;
      *status = g_fake->status;
      *bytes = g_fake->bytes;
      *rate = g_fake->rate;
      *filesLeft = g_fake->filesLeft;
    },
};

// The progress tracker's own view of the file client: nothing moves.
const DnFcOps kQuietTrackOps = {
    [](const uint32_t*, uint32_t, uint32_t) { return 1u; }, [](uint32_t) { return 1u; },
    [](uint32_t) {}, [](uint32_t) {}, [](FcStats* out) { *out = FcStats{}; return 0u; },
    [] { return 0; }, [](bool) {},
};

// The hand-overs of InInstallRun.
std::vector<FakeSplash::Patch> s_installPatches;
void RecordInstallPatch(const void* image, uint32_t size, const wchar* path, int flag) {
  auto* p = static_cast<const uint8_t*>(image);
  s_installPatches.push_back({std::vector<uint8_t>(p, p + size), path, flag});
}
// Reports 100 GiB for any path, so free space does not decide a test's outcome. The ull suffix
// matters: 100 << 30 does not fit a 32-bit int.
int PlentyFree(const wchar*, uint64_t* out) {
  *out = 100ull << 30;
  return 1;
}
// Answers 1 at once, so a message box cannot stop a test that has nobody to press its button.
int QuietMessageBox(const char*, const char*, uint32_t) { return 1; }

// What the run logs (made by the fixture), and the passes of its loop.
LogLines* g_log = nullptr;
// Called from Sleep() with the zero-based number of the pass. Hooks capture locals of the test by
// reference, so they are cleared before those locals are used no longer.
std::function<void(int pass)> s_onPass;
int s_passes = 0;
void (*s_clockSleep)(uint32_t) = nullptr;
// Stands in for the program's sleep procedure, which the run's loop calls once per pass. The hook
// runs before the clock moves on, so it sees the window and the time as the pass left them; pass 0
// is seen at the starting time.
void Sleep(uint32_t ms) {
  if (s_onPass) s_onPass(s_passes);
  // A run that never ends is a failure, not a hang.
  if (++s_passes == 5000) {
    ADD_FAILURE() << "the run did not end";
    // Closing the window is what lets the run return, so the test can report the failure. The
    // comparison is with exactly 5000, so this happens once per count.
    HostInjectClose(OsWindowLastHandle());
  }
  s_clockSleep(ms);
}

// Rebuilds the sequence of states from the log, in the order they were entered. "DnSplash: run
// state 3" yields 3; lines that do not begin with the prefix are passed over.
std::vector<uint32_t> RunStates() {
  std::vector<uint32_t> states;
  const std::string prefix = "DnSplash: run state ";
  for (const std::string& line : g_log->Lines()) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    if (line.rfind(prefix, 0) == 0) states.push_back(uint32_t(std::stoul(line.substr(prefix.size()))));
  }
  return states;
}

std::string LabelOf(uint32_t id) {
  CDnDlg* win = DnSplashTestWindow();
  DnCtl* ctl = win ? DnDlgFindControl(win, id) : nullptr;
  return ctl && ctl->data ? std::string(reinterpret_cast<const char*>(ctl->data)) : std::string("<none>");
}
// UINT32_MAX stands for no window, no control or fewer than four bytes of data. memcpy is used
// because the data pointer need not be aligned for a uint32_t.
uint32_t ValueOf(uint32_t id) {
  CDnDlg* win = DnSplashTestWindow();
  DnCtl* ctl = win ? DnDlgFindControl(win, id) : nullptr;
  uint32_t value = UINT32_MAX;
  if (ctl && ctl->data && ctl->dataSize >= 4) memcpy(&value, ctl->data, 4);
  return value;
}
bool HasControl(uint32_t id) {
  CDnDlg* win = DnSplashTestWindow();
  for (size_t i = 0; win && i < win->controls.Count(); ++i) {
    if (win->controls[i]->id == id) return true;
  }
  return false;
}

// Each test gets its own temporary folder, registry base, archive and clock. Most of what SetUp
// replaces is process-wide, so TearDown has to put it back or the next test would inherit it.
class DnSplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the six X characters, so the pattern has to be a
    // writable array and not a pointer to a literal.
    char pattern[] = "/tmp/xq-dnsplash-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    root_ = pattern;
    fs::create_directories(root_ + "/prog");
    fs::create_directories(root_ + "/fs/media");
    HostShellSetRoot((root_ + "/fs").c_str());
    HostRegSetBase((root_ + "/reg").c_str());
    HostTestSetScreenSize(1024, 768);
    OsInputTestReset();
    OsShellSetMessageBoxProc(QuietMessageBox);
    // The running copy sits in fs/media, whereas RegisterInstall records inst/Xq, so the two paths
    // differ in every test.
    OsSetExePathForTest(DnTestSys(root_ + "/fs/media/XqSetup").c_str());
    InTestReset();
    InStrings strings;
    // The installation's strings are consecutive embedded texts: string 0 is text 27, string 1 is
    // text 28, and so on up to IN_STRING_COUNT.
    for (uint32_t i = 0; i < IN_STRING_COUNT; ++i) strings.text[i] = ConstGetEmbeddedText(27 + i, 0, 1252);
    InInit(strings, kGameId);
    InTestSetPatchProc(RecordInstallPatch);
    InTestSetDiskFree(PlentyFree);
    s_installPatches.clear();

    fake_ = std::make_unique<FakeSplash>();
    g_fake = fake_.get();
    fake_->programPath = DnTestSys(root_ + "/prog/Xq");
    DnTestSetFcOps(&kQuietTrackOps);
    DnTestReset();
    DnSplashTestSetOps(&kFakeOps);

    archive_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive_);
    // The tests put images into mem_, and the run is expected to find them through the default
    // archive, so this must be set before DnSplashRun.
    FileSetDefaultArchive(archive_);

    clock_ = std::make_unique<FakeClock>();
    // Read after the FakeClock is constructed, so Sleep() passes its milliseconds on to the
    // procedure in place at that point. TearDown puts this one back before it destroys the clock.
    s_clockSleep = ExeIoGetProcs()->sleep;
    ExeIoGetProcs()->sleep = Sleep;
    s_passes = 0;
    s_onPass = nullptr;
    log_ = std::make_unique<LogLines>();
    g_log = log_.get();
  }
  void TearDown() override {
    // Cleared before the object it points to is destroyed, as the helpers above read the log
    // through it.
    g_log = nullptr;
    log_.reset();
    s_onPass = nullptr;
    // A run that finishes with 1 leaves its window open, and several tests end that way. It is
    // closed here while the fake operations are still in place.
    DnSplashDestroyWindow();
    ExeIoGetProcs()->sleep = s_clockSleep;
    clock_.reset();
    // gtest calls TearDown even when an ASSERT in SetUp failed, so the archive may never have been
    // opened.
    if (archive_) HandleClose(archive_);  // the default archive goes with it
    DnSplashTestSetOps(nullptr);
    DnTestReset();
    DnTestSetFcOps(nullptr);
    g_fake = nullptr;
    InFolderSetChooser(nullptr);
    InTestSetPatchProc(nullptr);
    InTestSetDiskFree(nullptr);
    InTestReset();
    OsSetExePathForTest(nullptr);
    HostShellTestSetAdmin(-1);
    HostShellTestClearRelaunch();
    HostRegSetReadOnly(HOST_REG_MACHINE, false);
    HostRegSetReadOnly(HOST_REG_USER, false);
    OsShellSetMessageBoxProc(nullptr);
    HostShellSetRoot(nullptr);
    HostRegSetBase(nullptr);
    OsInputTestReset();
    fs::remove_all(root_);
  }

  // Records an installation at <root>/inst/Xq: the run proposes its folder.
  void RegisterInstall() {
    // The key is created beneath the registry base that SetUp moved into the temporary folder.
    // Calling this again simply writes the same value. A failed ASSERT leaves only this helper,
    // not the test that called it.
    OsRegKey key = OsRegCreateKey(OsRegCurrentUser(), InGetProductKey(), OS_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    OsRegSetString(key, u"Path", DnTestSys(root_ + "/inst/Xq").c_str());
    OsRegCloseKey(key);
  }

  std::string root_;
  std::unique_ptr<FakeSplash> fake_;
  std::unique_ptr<FakeClock> clock_;
  std::unique_ptr<LogLines> log_;
  MemArchive mem_;
  HArchive archive_ = nullptr;
};

// ---- The run over a fake file client ---------------------------------------------

TEST_F(DnSplashTest, RunPaths) {
  using S = std::vector<uint32_t>;
  using C = std::vector<std::string>;
  const std::vector<uint8_t> image = {0x7F, 'E', 'L', 'F', 1, 2, 3, 4, 5};
  // The cases below use designated initialisers, which C++20 accepts only in declaration order, so
  // a new member must be placed where the cases will name it. `result` has no default, so each
  // case should state it.
  struct Case {
    const char* name;
    uint32_t imageMode = 0;
    int discs = 0, discAnswer = 1;
    std::vector<uint32_t> query = {3};
    uint32_t build = kOwnBuild;
    bool deniedProbe = false;
    bool unreadableImage = false;
    std::function<void(int)> onPass;  // what the user does
    int result;
    C calls;
    S states;
    bool handedOver = false;
  };
  // Clicks on every pass for as long as the failure panel is up, and the click on OK ends the run.
  auto clickOkOnFailure = [](int) {
    if (DnSplashTestRunState() == DN_SPLASH_FAILED) DnTestClick(440, 320);
  };
  // Two routes recur here. With its own build the run goes through states 0, 3, 4, 5 and asks for
  // the manifest files. With another build it goes through 0, 1, 2, asks for the base image and
  // returns 0, whether or not the image could be handed over.
  const Case cases[] = {
      {.name = "equal builds: no probe and no image",
       .query = {1, 1, 2, 3}, .result = 1, .calls = {"files 3 2"}, .states = {0, 3, 4, 5}},
      {.name = "image mode fetches the files and ends", .imageMode = 1,
       .result = 0, .calls = {"files 3 66"}, .states = {0, 3, 4, 5}},
      {.name = "a server on the greeting's build has a new image", .build = kGreetingBuild,
       .result = 0, .calls = {"base"}, .states = {0, 1, 2}, .handedOver = true},
      {.name = "an image that cannot be read is never handed over", .build = kGreetingBuild,
       .unreadableImage = true, .result = 0, .calls = {"base"}, .states = {0, 1, 2}},
      {.name = "an image the server names but never delivered is never handed over",
       .build = kGreetingBuild + 1, .result = 0, .calls = {"base"}, .states = {0, 1, 2}},
      {.name = "no right to write beside the program", .build = kGreetingBuild, .deniedProbe = true,
       .result = 0, .calls = {}, .states = {0}},
      {.name = "no server: the failure panel, then OK", .query = {1, 4}, .onPass = clickOkOnFailure,
       .result = 0, .calls = {}, .states = {0, 6}},
      {.name = "the user closes the window", .query = {1},
       .onPass = [](int pass) { if (pass == 3) HostInjectClose(OsWindowLastHandle()); },
       .result = 0, .calls = {}, .states = {0}},
      {.name = "discs before the files", .discs = 1,
       .result = 1, .calls = {"discs", "files 3 2"}, .states = {0, 3, 4, 5}},
      {.name = "the disc copy cancelled", .discs = 1, .discAnswer = 0,
       .result = 0, .calls = {"discs"}, .states = {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s_passes = 0;
    *fake_ = FakeSplash{};
    // /sys is a kernel file system in which not even root can create ordinary files, so the probe
    // is refused whichever user runs the tests.
    fake_->programPath = DnTestSys((c.deniedProbe ? std::string("/sys") : root_ + "/prog") + "/Xq");
    fake_->query = c.query;
    fake_->build = c.build;
    fake_->discAnswer = c.discAnswer;
    // Each group is ready on its third poll, so the run has to wait through two unfinished answers
    // first.
    fake_->groups[kBaseGroup] = {1, 2, 3};
    fake_->groups[kManifestGroup] = {1, 2, 3};
    HostShellTestSetAdmin(c.deniedProbe ? 0 : -1);
    // mem_ lives as long as the test, so this image is present in every case. The case that asks
    // for kGreetingBuild + 1 finds nothing because only kGreetingBuild is added.
    mem_.Add(kGreetingBuild, 0, image);
    // Set on every turn, with false as well as true, so the read failure of one case does not
    // carry over into the next.
    mem_.FailReads(kGreetingBuild, 0, c.unreadableImage);
    // Removes the probe left by the previous case, so the check after the run speaks for this run
    // alone. fs::remove does not mind a missing file.
    fs::remove(root_ + "/prog/Xq.tmp");
    g_log->Clear();
    s_onPass = c.onPass;
    RegisterInstall();

    EXPECT_EQ(DnSplashRun(0, c.imageMode, c.discs, nullptr), c.result);
    s_onPass = nullptr;
    EXPECT_EQ(fake_->calls, c.calls);
    EXPECT_EQ(RunStates(), c.states);
    // The probe is expected only where an image has to be fetched and the folder can be written.
    // Equal builds must leave no file behind.
    EXPECT_EQ(fs::exists(root_ + "/prog/Xq.tmp"), c.build != kOwnBuild && !c.deniedProbe)
        << "the probe beside the program";
    if (c.handedOver) {
      ASSERT_EQ(fake_->patches.size(), 1u);
      EXPECT_EQ(fake_->patches[0].image, image);
      // The target is the recorded installation, inst/Xq, although the probe was written beside
      // the running program in prog.
      EXPECT_EQ(fake_->patches[0].path, DnTestSys(root_ + "/inst/Xq"));
      EXPECT_EQ(fake_->patches[0].flag, 0);
    } else {
      EXPECT_TRUE(fake_->patches.empty());
    }
    // Only a finished start leaves the window open, for the driver to close.
    EXPECT_EQ(DnSplashTestWindow() != nullptr, c.states.back() == DN_SPLASH_DONE);
    DnSplashDestroyWindow();
    EXPECT_EQ(OsWindowLastHandle(), 0u);
    // Outside install mode the image goes through the splash operations, so the installation
    // layer's own hand-over must stay unused.
    EXPECT_TRUE(s_installPatches.empty());
  }
}

TEST_F(DnSplashTest, TheProbeMakesThePatchFileWritableForTheGroup) {
  fake_->build = kGreetingBuild;
  fake_->groups[kBaseGroup] = {3};
  mem_.Add(kGreetingBuild, 0, {1, 2, 3});
  // The last argument is a made-up non-null pointer. It only marks that patch arguments are there
  // and must not be dereferenced.
  EXPECT_EQ(DnSplashRun(0, 0, 0, reinterpret_cast<void*>(1)), 0);
  struct stat st{};
  ASSERT_EQ(stat((root_ + "/prog/Xq.tmp").c_str(), &st), 0);
  // The mask drops the file type bits. Under the common umask 022 a file created with 0664 would
  // end up as 0644, so the group's write bit is worth its own check.
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  ASSERT_EQ(fake_->patches.size(), 1u);
  EXPECT_EQ(fake_->patches[0].flag, 1) << "patch arguments ask for the image switch";
}

// ---- Install mode ----------------------------------------------------------------

TEST_F(DnSplashTest, InstallModeInstallsOnceTheFolderIsConfirmed) {
  // Both cases return 0, so the result alone does not tell success from failure; the last state
  // and the recorded hand-over do.
  struct Case {
    const char* name;
    bool readOnlyRegistry;
    int result;
    uint32_t lastState;
  };
  const Case cases[] = {
      {"the install succeeds and starts the new program", false, 0, DN_SPLASH_IMAGE_DONE},
      {"the install fails: Unable To Install, then OK", true, 0, DN_SPLASH_FAILED},
  };
  const std::vector<uint8_t> image = {'n', 'e', 'w'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *fake_ = FakeSplash{};
    fake_->programPath = DnTestSys(root_ + "/prog/Xq");
    fake_->query = {2, 3};
    fake_->groups[kBaseGroup] = {1, 3};
    mem_.Add(kOwnBuild, 0, image);  // install mode fetches the image whatever the build
    s_installPatches.clear();
    HostShellTestSetAdmin(1);
    // Must come before the registry is made read-only, because it writes the Path value itself.
    // The locks are lifted at the end of each turn for the same reason.
    RegisterInstall();
    HostRegSetReadOnly(HOST_REG_MACHINE, c.readOnlyRegistry);
    HostRegSetReadOnly(HOST_REG_USER, c.readOnlyRegistry);
    bool shown = false;
    int failedPasses = 0;
    s_onPass = [&](int) {
      // The failure layout is painted by the pump of the pass after it came.
      if (DnSplashTestRunState() != DN_SPLASH_FAILED || ++failedPasses != 2) return;
      shown = true;
      DnTestExpectGolden("DnInstallUnableToInstall");
      DnTestClick(420, 270);
    };
    EXPECT_EQ(DnSplashRun(1, 0, 0, nullptr), c.result);
    s_onPass = nullptr;
    EXPECT_EQ(DnSplashTestRunState(), c.lastState);
    EXPECT_EQ(shown, c.readOnlyRegistry);
    EXPECT_EQ(fake_->calls, std::vector<std::string>{"base"});
    EXPECT_TRUE(fake_->patches.empty()) << "install mode hands over through the installation";
    if (c.readOnlyRegistry) {
      EXPECT_TRUE(s_installPatches.empty());
    } else {
      ASSERT_EQ(s_installPatches.size(), 1u);
      EXPECT_EQ(s_installPatches[0].image, image);
      EXPECT_EQ(s_installPatches[0].path, DnTestSys(root_ + "/inst/Xq"));
    }
    EXPECT_EQ(OsWindowLastHandle(), 0u);
    HostRegSetReadOnly(HOST_REG_MACHINE, false);
    HostRegSetReadOnly(HOST_REG_USER, false);
  }
}

// The refusal comes before the loop starts: no state is logged, no pass is slept and no window is
// left.
TEST_F(DnSplashTest, InstallModeWithoutRightsEndsAtOnce) {
  HostShellTestSetAdmin(0);
  EXPECT_EQ(DnSplashRun(1, 0, 0, nullptr), 0);
  EXPECT_TRUE(RunStates().empty());
  EXPECT_EQ(s_passes, 0);
  EXPECT_EQ(OsWindowLastHandle(), 0u);
}

// The bar creeps while the server is slow, then (750 ms after the first step
// and connected) jumps full under a 500 ms shine before the next layout.
TEST_F(DnSplashTest, InstallWindowConnectingAnimation) {
  HostShellTestSetAdmin(1);
  RegisterInstall();
  // The connection stands after about 600 ms, which is earlier than the 750 ms limit, so it is the
  // limit that decides when the bar jumps.
  fake_->query = std::vector<uint32_t>(60, 1);  // 60 passes of 10 ms unconnected
  fake_->query.push_back(2);
  fake_->groups[kBaseGroup] = {1};  // the image never arrives
  const uint32_t start = clock_->Ms();
  struct Seen {
    uint32_t ms, bar;
    bool shine;
  };
  std::vector<Seen> seen;
  int shinePasses = 0;
  s_onPass = [&](int pass) {
    seen.push_back({clock_->Ms() - start, ValueOf(5), HasControl(1)});
    // The shine lasts 500 ms, about 50 passes. The 25th falls at 750 + 24 * 10 = 990 ms.
    if (HasControl(1) && ++shinePasses == 25) DnTestExpectGolden("DnInstallShine");  // halfway
    // The image group never gets ready, so the run has to be closed from here. Pass 200 is at 2000
    // ms, well after the shine has gone.
    if (pass == 200) HostInjectClose(OsWindowLastHandle());
  };
  EXPECT_EQ(DnSplashRun(1, 0, 0, nullptr), 0);
  // Guards the indexing below and makes sure the run got past 1260 ms; otherwise the later checks
  // in the loop would pass without having tested anything.
  ASSERT_GT(seen.size(), 150u);
  // The first step at 0 ms; each pass is 10 ms later.
  EXPECT_EQ(seen[0].bar, 0u);
  EXPECT_EQ(seen[1].bar, 41u) << "10 ms: 32 free steps, then one per millisecond";
  for (const Seen& s : seen) {
    if (s.ms < 750) {
      EXPECT_FALSE(s.shine) << s.ms;
      EXPECT_EQ(s.bar, DnSplashConnectProgress(s.ms)) << s.ms;
    }
    // The passes from 1250 ms up to 1260 ms are left unchecked, so the layout may change on either
    // side of that boundary.
    if (s.ms >= 750 && s.ms < 1250) {
      EXPECT_TRUE(s.shine) << s.ms;
      EXPECT_EQ(s.bar, DN_PROGRESS_FULL) << s.ms;
    }
    if (s.ms >= 1260) EXPECT_FALSE(s.shine) << s.ms << " the downloading layout replaced it";
  }
  EXPECT_EQ(seen.back().bar, 0u) << "the downloading layout's bar";
}

TEST(DnSplashConnectProgress, SlowsDownTheLongerItTakes) {
  // Four times the wait gives only about twice the bar: 920 at 1000 ms against 1886 at 4000 ms. It
  // stops at 4096, and the UINT32_MAX row shows that very long waits do not wrap round to a small
  // value.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0},
      {1, 33},    // the cost starts below one millisecond: 32 steps cost nothing
      {2, 33},
      {10, 41},
      {1000, 920},
      {4000, 1886},
      {100000, 4096},
      {UINT32_MAX, 4096},
  };
  for (auto [ms, bar] : cases) EXPECT_EQ(DnSplashConnectProgress(ms), bar) << ms;
}

// Without a recorded installation the user confirms the folder; "Change..."
// asks the chooser, whose Cancel keeps the folder.
TEST_F(DnSplashTest, InstallWindowFolderChoice) {
  HostShellTestSetAdmin(1);
  fake_->query = {2, 3};
  fake_->groups[kBaseGroup] = {1, 1, 3};
  mem_.Add(kOwnBuild, 0, {'x'});
  // Static because the chooser is a plain function pointer: a lambda that captured a local could
  // not be converted to one.
  static std::string s_chosen;
  s_chosen = root_ + "/fs/chosen";
  InFolderSetChooser([](const wchar*, size_t size, wchar* out) {
    // Returns 1 only if the path fitted into the caller's buffer; 0 is the same answer as a
    // cancelled dialog.
    return OsPathFromPosix(s_chosen.c_str(), out, int(size)) ? 1 : 0;
  });
  // Each showing of the choice gets the next action: Change, then OK.
  int shown = 0;
  std::vector<std::string> labels;
  // Runs inside the call that logs the line, just when the choice is shown. The injected press and
  // release wait for the window to read them. After "Change..." the choice is shown and logged
  // again, which is why `shown` ends at 2.
  g_log->onLine = [&](const std::string& line) {
    if (line != "DnSplash: choosing the install folder") return;
    HWin win = OsWindowLastHandle();
    int x = 450, y = ++shown == 1 ? 240 : 270;
    HostInjectButton(win, 0, true, x, y, false);
    HostInjectButton(win, 0, false, x, y, false);
  };
  std::vector<std::u16string> folders;
  s_onPass = [&](int) { folders.push_back(DnSplashTestFolder()); };
  EXPECT_EQ(DnSplashRun(1, 0, 0, nullptr), 0);
  g_log->onLine = nullptr;
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(s_installPatches.size(), 1u);
  EXPECT_EQ(s_installPatches[0].path, DnTestSys(root_ + "/fs/chosen/Xq"));
  // The test only names this folder and never creates it, so its existence shows that the run made
  // it.
  EXPECT_TRUE(fs::is_directory(root_ + "/fs/chosen"));
}

TEST_F(DnSplashTest, TheBuiltInChooserWithoutADesktopDialogKeepsTheFolder) {
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  // PATH now names a folder that does not exist, so no dialog program can be found through it. The
  // check on InFolderBrowse is an EXPECT, not an ASSERT, so PATH is put back even when it fails.
  setenv("PATH", (root_ + "/empty").c_str(), 1);
  wchar folder[260];
  StrCopyW(folder, DnTestSys(root_ + "/fs/keep").c_str(), 260);
  InFolderSetChooser(OsShellChooseFolder);
  EXPECT_EQ(InFolderBrowse(260, folder), 0);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(std::u16string(folder), DnTestSys(root_ + "/fs/keep"));
  EXPECT_TRUE(g_log->Has("no folder dialog"));
}

// ---- The update window -------------------------------------------------------------

TEST(DnSplashTexts, StatusAndFilesLabels) {
  struct Case {
    uint32_t status, bytes, rate;
    const char* text;  // null: no text
  };
  // Sizes are cut off and rates are rounded. 1023999 / 1024 gives 999KB, and from 1024000 bytes
  // the text changes to MB, with 1024000 bytes to each. A rate of 1535 is below 1.5KB and shows 1,
  // while 1536 shows 2. At UINT32_MAX the rate rounds up to 4194304, which a 32-bit sum would have
  // wrapped.
  const Case cases[] = {
      {DN_STATUS_CONNECTING, 0, 0, "Connecting to Quellbrook"},
      {DN_STATUS_DOWNLOADING, 1023999, 1535, "Downloading 999KB (1KB/sec)"},
      {DN_STATUS_DOWNLOADING, 1024000, 1536, "Downloading 1.0MB (2KB/sec)"},
      {DN_STATUS_DOWNLOADING, 5 * 1024000 + 3 * 102400 + 5, 0, "Downloading 5.3MB (0KB/sec)"},
      {DN_STATUS_DOWNLOADING, UINT32_MAX, UINT32_MAX, "Downloading 4194.3MB (4194304KB/sec)"},
      {DN_STATUS_DECOMPRESSING, 0, 0, "Decompressing"},
      {DN_STATUS_LOADING, 0, 0, "Loading"},
      {DN_STATUS_FAILED, 0, 0, "Download failed!"},
      {1, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    char text[80];
    // The buffer is longer than DN_SPLASH_TEXT_BYTES and filled with '#', so the loop below
    // notices any byte written past the promised length.
    memset(text, '#', sizeof text);
    const bool has = DnSplashStatusText(c.status, c.bytes, c.rate, text);
    EXPECT_EQ(has, c.text != nullptr) << c.status;
    if (c.text) EXPECT_STREQ(text, c.text);
    for (size_t i = DN_SPLASH_TEXT_BYTES; i < sizeof text; ++i) ASSERT_EQ(text[i], '#');
  }
  // Any negative count means no text, down to INT32_MIN. Only 1 takes the singular; 0 has the
  // plural.
  const std::pair<int32_t, const char*> files[] = {
      {-1, ""}, {-2, ""}, {INT32_MIN, ""}, {1, "1 file remaining"}, {0, "0 files remaining"},
      {4711, "4711 files remaining"}};
  for (auto [left, want] : files) {
    char text[DN_SPLASH_TEXT_BYTES];
    DnSplashFilesText(left, text);
    EXPECT_STREQ(text, want) << left;
  }
}

// The labels follow the report at most every 200 ms, and at once at 100 percent.
TEST_F(DnSplashTest, UpdateWindowRefreshesAtMostEvery200Ms) {
  // About 120 passes of 10 ms before the files are ready: long enough for several 200 ms intervals
  // before pass 80 and for many passes at 100 percent after it.
  fake_->groups[kManifestGroup] = std::vector<uint32_t>(120, 2);
  fake_->groups[kManifestGroup].push_back(3);
  fake_->status = DN_STATUS_DOWNLOADING;
  fake_->percent = 40;
  fake_->filesLeft = 1;
  const uint32_t start = clock_->Ms();
  std::vector<std::pair<uint32_t, std::string>> changes;
  std::string last;
  s_onPass = [&](int pass) {
    const std::string label = LabelOf(3) + " | " + LabelOf(4);
    // Only a changed label is recorded, with the time of the pass that first showed it, so the
    // list gives the moments of refresh.
    if (label != last) changes.push_back({clock_->Ms() - start, label});
    last = label;
    if (pass == 35) DnTestExpectGolden("DnUpdateProgress");
    // Each pass adds 2KB, so a refresh is bound to show a different size. Without that, a refresh
    // would go unnoticed.
    fake_->bytes += 2048;  // every report differs
    if (pass == 80) fake_->percent = 100;
  };
  EXPECT_EQ(DnSplashRun(0, 0, 0, nullptr), 1);
  ASSERT_GE(changes.size(), 5u);
  EXPECT_EQ(changes[0].second, "Downloading 0KB (0KB/sec) | 1 file remaining");
  for (size_t i = 1; i < changes.size(); ++i) {
    if (changes[i].first <= 800) {
      // Up to 800 ms the percentage is below 100 and the limit holds. Later changes are exempt,
      // since the hook raises it to 100 at pass 80.
      EXPECT_GE(changes[i].first - changes[i - 1].first, 200u) << changes[i].second;
    }
  }
  size_t afterFull = 0;
  // Adds 1 for each change later than 810 ms. Some 38 passes remain by then, so asking for 30
  // leaves a little room.
  for (const auto& change : changes) afterFull += change.first > 810;
  EXPECT_GE(afterFull, 30u) << "at 100 percent every pass shows the new figures";
}

// At the longest figures the labels can show (size and rate at their 32-bit
// ends, the count at its 31-bit end), the status and the remaining count each
// fit a rectangle of their own, and the two rectangles do not meet.
TEST_F(DnSplashTest, UpdateWindowLongestTextsLieApart) {
  fake_->groups[kManifestGroup] = std::vector<uint32_t>(20, 2);
  fake_->groups[kManifestGroup].push_back(3);
  fake_->status = DN_STATUS_DOWNLOADING;
  fake_->bytes = UINT32_MAX;
  fake_->rate = UINT32_MAX;
  fake_->filesLeft = INT32_MAX;
  fake_->percent = 37;
  bool checked = false;
  s_onPass = [&](int) {
    // Waits until the label really shows the longest count, which is INT32_MAX, and then does the
    // checks once.
    if (checked || LabelOf(4) != "2147483647 files remaining") return;
    checked = true;
    EXPECT_EQ(LabelOf(3), "Downloading 4194.3MB (4194304KB/sec)");
    CDnDlg* win = DnSplashTestWindow();
    DnRect rects[2];
    for (uint32_t i = 0; i < 2; ++i) {
      const DnCtl* label = DnDlgFindControl(win, 3 + i);
      // The status is control 3 and the count is control 4, so rects[0] and rects[1] follow that
      // order. Each text is measured in the font its own control uses.
      const OsTextSize size = OsWindowMeasureText(win, win->fonts[DnDlgFontOf(label->colour2)],
                                                  reinterpret_cast<const char*>(label->data));
      rects[i] = label->rect;
      EXPECT_LE(int32_t(size.width), rects[i].right - rects[i].left) << label->id;
      EXPECT_LE(int32_t(size.height), rects[i].bottom - rects[i].top) << label->id;
    }
    // Two rectangles meet only if they overlap both across and down. The comparisons are strict,
    // so sharing an edge does not count as meeting.
    const bool meet = rects[0].left < rects[1].right && rects[1].left < rects[0].right &&
                      rects[0].top < rects[1].bottom && rects[1].top < rects[0].bottom;
    EXPECT_FALSE(meet);
    // The rows of the status, the bar and the count.
    const PngImage whole = DnTestLastWindow();
    PngImage crop;
    crop.width = 472;
    crop.height = 76;
    for (uint32_t y = 0; y < crop.height; ++y) {
      // Three bytes per pixel, row by row. The crop starts at column 20 of row 228, so its first
      // byte lies at (228 * width + 20) * 3.
      const uint8_t* row = &whole.rgb[((228 + y) * whole.width + 20) * 3];
      crop.rgb.insert(crop.rgb.end(), row, row + crop.width * 3);
    }
    DnTestExpectGolden("DnUpdateLongTexts", crop);
  };
  EXPECT_EQ(DnSplashRun(0, 0, 0, nullptr), 1);
  // All the checks sit in the hook, so without this the test would pass even if the longest text
  // never appeared.
  EXPECT_TRUE(checked);
}

TEST_F(DnSplashTest, UpdateWindowFailurePanel) {
  fake_->query = {1, 1, 4};
  fake_->filesLeft = -1;
  bool shown = false;
  s_onPass = [&](int) {
    // Acts on the first failed pass only; `shown` keeps later passes from sending the keys again.
    if (DnSplashTestRunState() != DN_SPLASH_FAILED || shown) return;
    shown = true;
    EXPECT_EQ(LabelOf(4), "");
    DnTestExpectGolden("DnUpdateFailure");
    HWin win = OsWindowLastHandle();
    HostInjectKey(win, 0x1C, false, true);  // Enter presses the default OK
    HostInjectKey(win, 0x1C, false, false);
  };
  EXPECT_EQ(DnSplashRun(0, 0, 0, nullptr), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(OsWindowLastHandle(), 0u);
}

TEST_F(DnSplashTest, InstallWindowUnableToConnect) {
  HostShellTestSetAdmin(1);
  // With an installation on record the folder need not be asked for, so the failure to connect is
  // the only thing that waits for the user.
  RegisterInstall();
  fake_->query = {1, 1, 4};
  bool shown = false;
  s_onPass = [&](int) {
    if (DnSplashTestRunState() != DN_SPLASH_FAILED || shown) return;
    shown = true;
    DnTestExpectGolden("DnInstallUnableToConnect");
    DnTestClick(420, 270);
  };
  EXPECT_EQ(DnSplashRun(1, 0, 0, nullptr), 0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(s_installPatches.empty());
}

TEST_F(DnSplashTest, GoldenInstallLayouts) {
  HostShellTestSetAdmin(1);
  // The folder choice shows the default folder's path: one that is the same
  // on every run, so the picture is too (only read here, never written).
  const std::string shown = "/tmp/xq-dnsplash-golden/fs";
  fs::create_directories(shown + "/media");
  HostShellSetRoot(shown.c_str());
  // Five unconnected answers keep the connecting layout up at pass 3, where its picture is taken;
  // the sixth lets the run go on to the folder choice.
  fake_->query = {1, 1, 1, 1, 1, 2};
  fake_->groups[kBaseGroup] = {1};
  // Connecting, then (no installation recorded) the folder choice, where the
  // window waits for the user: the logging thread closes it.
  bool connecting = false;
  s_onPass = [&](int pass) {
    if (pass == 3 && !connecting) {
      connecting = true;
      DnTestExpectGolden("DnInstallConnecting");
    }
  };
  bool choosing = false;
  g_log->onLine = [&](const std::string& line) {
    if (line != "DnSplash: choosing the install folder") return;
    choosing = true;
    OsWindowPump(false);  // its first paint
    DnTestExpectGolden("DnInstallFolderChoice");
    HostInjectClose(OsWindowLastHandle());
  };
  EXPECT_EQ(DnSplashRun(1, 0, 0, nullptr), 0);
  EXPECT_TRUE(connecting);
  EXPECT_TRUE(choosing);
}

// ---- The install menu ----------------------------------------------------------------

TEST_F(DnSplashTest, InstallMenuChoices) {
  struct Case {
    const char* name;
    uint32_t uninstall;
    int32_t x, y;  // -1: the close box
    uint32_t choice;
    const char* golden;
  };
  // The row at y = 276 depends on the mode: normally it is the run option, but when uninstalling
  // was asked it holds the question, where a click chooses nothing and the close box decides.
  const Case cases[] = {
      {"run from its current location", 0, 100, 276, EXE_MENU_RUN_INSTALLED, "DnInstallMenu"},
      {"reinstall", 0, 100, 300, EXE_MENU_INSTALL_HERE, nullptr},
      {"uninstall", 0, 100, 324, EXE_MENU_UNINSTALL, nullptr},
      {"closed", 0, -1, -1, EXE_MENU_CLOSED, nullptr},
      {"uninstall asked: the question takes the run option's place", 1, 100, 276, EXE_MENU_CLOSED,
       "DnInstallMenuUninstall"},
      {"uninstall asked: reinstall", 1, 100, 300, EXE_MENU_INSTALL_HERE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PngImage picture;
    g_log->onLine = [&](const std::string& line) {
      if (line != "DnInstallMenuRun: shown") return;
      HWin win = OsWindowLastHandle();
      OsWindowPump(false);  // its first paint
      // Taken while the menu is still open and compared only after DnInstallMenuRun has returned.
      if (c.golden) picture = DnTestLastWindow();
      if (c.x >= 0) {
        HostInjectButton(win, 0, true, c.x, c.y, false);
        HostInjectButton(win, 0, false, c.x, c.y, false);
      }
      // A click that chose nothing is followed by the close box.
      HostInjectClose(win);
    };
    EXPECT_EQ(DnInstallMenuRun(u"C:\\Games\\Harrowmere\\Xq", c.uninstall, nullptr), c.choice);
    g_log->onLine = nullptr;
    if (c.golden) DnTestExpectGolden(c.golden, picture);
    EXPECT_EQ(OsWindowLastHandle(), 0u);
  }
}

// The start-up driver's install check over the real installation layer: a
// copy started away from the recorded installation shows the menu, and
// "reinstall" goes on in install mode.
TEST_F(DnSplashTest, AnInstalledCopyStartedElsewhereShowsTheInstallMenu) {
  // The rest of the test goes through the driver, so this first makes sure that the driver's
  // default service is the real menu.
  EXPECT_EQ(ExeDriverDefaultServices()->installMenuRun, &DnInstallMenuRun);
  RegisterInstall();
  OsSetExePathForTest(DnTestSys(root_ + "/prog/Xq").c_str());
  HostShellTestSetAdmin(1);
  // Only the program's name, so no option on the command line can steer the check. The parameters
  // are reset and parsed again because they may still hold an earlier command line.
  OsTestSetCommandLine(u"Xq");
  ParamTestReset();
  ParamParse();
  ExeDriverTestReset();
  int shown = 0;
  g_log->onLine = [&](const std::string& line) {
    if (line != "DnInstallMenuRun: shown") return;
    ++shown;
    DnTestClick(100, 300);  // "Reinstall"
  };
  EXPECT_EQ(MainInstCheck(nullptr), 1);
  g_log->onLine = nullptr;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(MainInstIsInstalledHere(), 0);
  EXPECT_EQ(OsWindowLastHandle(), 0u);
  // TearDown does not touch the command line, the parsed parameters or the driver's state, so this
  // test has to restore them itself.
  OsTestSetCommandLine(nullptr);
  ParamTestReset();
  ExeDriverTestReset();
}

}  // namespace
