// The start-up driver against a recording table of services: every call to
// another module is written to a trace. The interactive context runs on the
// real event system on the fake clock, stepped by the context harness as a
// worker would step it.
#include "Main/ExeStartupApi.h"

#include "Base/rtl/AppApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/PropApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/TestAssert.h"
#include "support/fixtures/ContextTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Each UTF-16 unit gives one byte: ASCII stays as it is and everything from 0x80 up becomes '?',
// so a trace entry keeps the length of its text. The text must be non-null and end in a zero.
std::string U8(const wchar* text) {
  std::string out;
  for (; *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}
// Widens byte by byte with no decoding, so it is right for ASCII text only.
std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// ---- The recording services --------------------------------------------------------

std::vector<std::string> g_trace;
// Entries are the service's name, then its arguments after a space. Tests compare them whole or by
// prefix, so a change of wording here changes what the tests must expect.
void Log(const std::string& call) { g_trace.push_back(call); }

// What the fake services answer. They read it at the moment of the call, so a test may change a
// value between two frames. SetUp puts the defaults back by assigning a fresh object.
struct FakeAnswers {
  std::u16string installPath;
  std::u16string userDir = u"/home/player/Harrowmere";
  int requireAdmin = 1;
  uint32_t menu = EXE_MENU_CLOSED;
  int dnStartUp = 1;
  int updateCheck = 1;
  int gcStart = 1;
  int uiStart = 1;
  int territory = 3;
  uint32_t deviceMode = 0;
  int keys = 0;  // bits 0 Alt, 1 Ctrl, 2 Shift
  // False only logs a frame-rate request. True passes it to the driver's own service, so that
  // EvtGetFrameRate shows the effect.
  bool realFrameRate = false;
  int windowsHidden = 0;
  std::u16string prefAccount = u"pref@account", prefCharacter = u"Pref Char";
} g_answers;

// A copy made while uiStart runs, so the tests can read it after the call has returned.
ExeClientSettings g_settings;
// Null until the fake uiStart has run, then the context it ran on. Post and the queue search need
// it, so a test must step a frame before using them.
EvtContext* g_ctx;
// Runs on through a whole test and over restarts, so a reader takes the difference of two values.
uint32_t g_exeStartupDraws = 0;   // frames drawn: the device's present returns at once
void ExeStartupCountDraw(const EvtDispatchInfo*, const void*) { ++g_exeStartupDraws; }

// The lambda captures nothing, which lets it convert to the plain function pointer the table
// holds.
#define SVC_LOG(name) [] { Log(name); }
// The entries are matched to the members by position alone. Two neighbours of the same signature
// could change places and still compile, each then logging under the other's name, so keep the
// order of ExeDriverServices.
const ExeDriverServices kFake = {
    [] { Log("setCurrentDirToExe"); return 1; },
    [] { return 7; },
    [](int language) { Log("urlSetLanguage " + std::to_string(language)); },
    [](uint32_t, int) -> const wchar* { return u"text"; },
    [](uint32_t index, const wchar*) { Log("setCrashText " + std::to_string(index)); },
    [](uint32_t set, uint32_t clear) {
      Log("watchdogStart " + std::to_string(set) + " " + std::to_string(clear));
    },
    [](uint32_t key) { return (g_answers.keys >> key) & 1; },

    [](const wchar* const*) { Log("inInit"); },
    [](wchar* out, uint32_t size) { StrCopyW(out, g_answers.userDir.c_str(), size); },
    [](const wchar* folder) { Log("setReportDir " + U8(folder)); },
    [](wchar* out, uint32_t size) { StrCopyW(out, g_answers.installPath.c_str(), size); },
    [] { Log("inRequireAdmin"); return g_answers.requireAdmin; },
    SVC_LOG("inUninstall"),
    [] { return g_answers.territory; },
    [](int t) { Log("inSetTerritory " + std::to_string(t)); },
    SVC_LOG("inReturnToMediaCenter"),
    SVC_LOG("inRelaunchElevated"),
    [](const wchar* path, uint32_t uninstall, void*) {
      Log("installMenuRun " + U8(path) + " " + std::to_string(uninstall));
      return g_answers.menu;
    },
    [](const wchar* path, void*) { Log("patchRunInstalled " + U8(path)); },

    [] { return u"NetworkDiag.log"; },
    [](const wchar* path) { Log("netDiagRun " + U8(path)); },

    [](int window) { Log("dnInit " + std::to_string(window)); },
    [] { Log("dnStartUp"); return g_answers.dnStartUp; },
    [](int notHere, uint32_t image, int update, void*, uint32_t fqdn) {
      // The four flags are written without spaces, in the order notHere, image, update, fqdn:
      // "dnUpdateCheck 1000" would mean that only the first is set.
      Log("dnUpdateCheck " + std::to_string(notHere) + std::to_string(image) +
          std::to_string(update) + std::to_string(fqdn));
      return g_answers.updateCheck;
    },
    SVC_LOG("dnSplashClose"),
    SVC_LOG("dnShutdown"),
    []() -> uint32_t { return 6113; },

    SVC_LOG("prLoad"),
    SVC_LOG("prSaveOnExit"),
    [](uint32_t id) { return id; },
    [](uint32_t id) { return static_cast<int32_t>(id) + 1000; },
    [](uint32_t id) { return -static_cast<int32_t>(id); },
    [](uint32_t id) -> const wchar* {
      // Only ids 0 and 2 have a text, the account and the character name. Every other string
      // preference reads as empty.
      return id == 0 ? g_answers.prefAccount.c_str() : id == 2 ? g_answers.prefCharacter.c_str() : u"";
    },

    [](const wchar* address) { Log("gcAuthSetFixedAddress " + U8(address)); },
    [](uint32_t port) { Log("gcStart " + std::to_string(port)); return g_answers.gcStart; },
    SVC_LOG("gcStop"),

    [](const ExeClientSettings* s) {
      Log("uiStart");
      g_settings = *s;
      // The start procedure calls this from inside the context, so the current context is the one
      // to remember for later posts.
      g_ctx = EvtGetContext();
      // Registered anew at each start, because every restart makes a new context.
      EvtRegister(EVT_DRAW, ExeStartupCountDraw, 0);
      // To refuse, the fake closes the context itself before it returns 0.
      if (!g_answers.uiStart) EvtContextClose();
      return g_answers.uiStart;
    },
    SVC_LOG("uiCreateRoot"),
    SVC_LOG("uiStop"),
    [](uint32_t request) {
      if (g_answers.realFrameRate) {
        // Goes round the recording table to the default service. Nothing is logged on this path,
        // so a test looks at either the trace or the real rate.
        ExeDriverDefaultServices()->uiSetFrameRateLimit(request);
      } else {
        Log("uiSetFrameRateLimit " + std::to_string(request));
      }
    },
    [] { return g_answers.deviceMode; },
    []() -> const void* { return &g_answers; },
    [](uint32_t id, const void* table) {
      // The fake string table is just the address of g_answers. The suffix " table" shows that the
      // pointer handed out by one service reached this one unchanged; any other pointer gives "
      // ?".
      Log("textSetStringSource " + std::to_string(id) + (table == &g_answers ? " table" : " ?"));
    },

    [](int on) { Log("modelSetKeepCaches " + std::to_string(on)); },
    [](int on) { Log("modelPushFadeOff " + std::to_string(on)); },
    [](int on) { Log("modelPushFullDetail " + std::to_string(on)); },
    SVC_LOG("modelReleaseCaches"),
    SVC_LOG("cpsLoadData"),
    SVC_LOG("cpsShutdown"),
    [](int all) { Log("agWorldClear " + std::to_string(all)); },

    [](uint32_t device) { Log("sndSetDeviceType " + std::to_string(device)); },
    [](uint32_t var, uint32_t value) {
      char text[64];
      std::snprintf(text, sizeof text, "sndSetVar %#x %u", var, value);
      Log(text);
    },
    [](const wchar* name) { Log("sndInitCategories " + std::to_string(FileNameToId(name))); },
    [](const wchar* name) { Log("sndInitEax " + std::to_string(FileNameToId(name))); },
    [](void*) { Log("sndInit"); },
    SVC_LOG("sndShutdown"),
    [](int on) { Log("sndSetActiveState " + std::to_string(on)); },

    [] { return g_answers.windowsHidden; },
};

// ---- The fixture ------------------------------------------------------------------------

class ExeStartupTest : public ContextTest {
 protected:
  // Every piece of global state is set here, as the driver, the command line and the fakes all
  // outlive a single test. The services are in place before the driver is reset, and no test
  // starts with switches.
  void SetUp() override {
    // The install check looks for the archive beside the program: the program
    // lies in an empty folder of the test's own, whatever a run of the real
    // program left beside the test binary.
    char folder[] = "/tmp/xq-startup-XXXXXX";
    // mkdtemp writes the final name over the X's, which is why folder is a writable array and not
    // a pointer to a literal.
    ASSERT_NE(mkdtemp(folder), nullptr);
    programFolder = folder;
    // Only the path is set; no file is created there.
    OsSetExePathForTest(U16(programFolder + "/Xq").c_str());
    g_trace.clear();
    g_answers = FakeAnswers();
    g_settings = {};
    g_ctx = nullptr;
    ExeDriverSetServices(&kFake);
    ExeDriverTestReset();
    SetCommandLine(u"Xq");
  }
  // The context ends first, while the fakes are still installed, because its shut-down calls
  // services such as prSaveOnExit and uiStop. The paths and switches are given back only after
  // that.
  void TearDown() override {
    EndContext();
    ExeDriverSetServices(nullptr);
    ExeDriverTestReset();
    OsTestSetCommandLine(nullptr);
    OsSetExePathForTest(nullptr);
    ParamTestReset();
    // With an error code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(programFolder, ec);
  }
  // Ends the context as the program's quit does, then lets it shut down.
  void EndContext() { EXPECT_TRUE(harness.EndContexts()); }
  // A fresh start-up with the command line.
  void Restart(const char16_t* line) {
    // An earlier context must have been ended before this, since the scheduler is reset.
    // ExeStartup only creates the context; the start procedure runs in the next Frame. The trace
    // and the answers are left alone, so a test clears them itself where it matters.
    SetCommandLine(line);
    ExeDriverTestReset();
    EvtTestResetScheduler();
    ExeStartup();
  }
  // Forgets the switches of the previous line as well, so none carries over. It does not parse the
  // new one: a test that goes round ExeStartup calls ParamParse itself.
  static void SetCommandLine(const char16_t* line) {
    OsTestSetCommandLine(line);
    ParamTestReset();
  }
  // One scheduler pass 20 ms after the last: one frame at 60 or more per second.
  void Frame() { harness.Step(20); }
  // Counts over the whole test, so a second start-up that ends the program brings it to 2.
  int Quits() const { return harness.Quits(); }
  // The event waits in the queue until the next Frame. Its size comes from the type table and its
  // bytes from one uint32_t, so this suits only types of at most four bytes. A failed assertion
  // leaves Post, not the test that called it.
  static void Post(uint32_t type, uint32_t value = 0) {
    ASSERT_TRUE(g_ctx);
    EvtQueuePost(&g_ctx->posted, type, EvtTypeSize[type], &value);
  }
  // The trace from the first entry equal to the text, arguments included, to the end. It is empty
  // if there is none, so check that before taking an element from it.
  static std::vector<std::string> TraceFrom(const std::string& first) {
    for (size_t i = 0; i < g_trace.size(); ++i) {
      if (g_trace[i] == first) return {g_trace.begin() + i, g_trace.end()};
    }
    return {};
  }
  // Matches by prefix, so "gcStart" finds "gcStart 6113" and "sndInit" also finds sndInitEax and
  // sndInitCategories.
  static bool Called(const std::string& prefix) {
    for (const auto& call : g_trace) {
      if (call.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
  }

  std::string programFolder;
};

}  // namespace

// ---- ExeStartup on the main thread ------------------------------------------------------

TEST_F(ExeStartupTest, ExitSwitchEndsBeforeArchiveAndWindow) {
  SetCommandLine(u"Xq -exit");
  ExeStartup();
  EXPECT_EQ(Quits(), 1);
  EXPECT_EQ(EvtTestContextCount(), 0u);
  // The whole trace is compared, so any further service call fails the test. The 7 is the language
  // the fake table answers, and the ten crash texts are set before the watchdog starts. That
  // inInit is missing shows how early the switch takes effect.
  const std::vector<std::string> expected = {
      "setCurrentDirToExe", "urlSetLanguage 7", "setCrashText 0", "setCrashText 1",
      "setCrashText 2",     "setCrashText 3",   "setCrashText 4", "setCrashText 5",
      "setCrashText 6",     "setCrashText 7",   "setCrashText 8", "setCrashText 9",
      "watchdogStart 1 0"};
  EXPECT_EQ(g_trace, expected);
  EXPECT_EQ(ExeExitStatus(), EXE_EXIT_OK);  // asked for: not a failure
  ExeRelaunch();  // nothing was started, so nothing is stopped
  EXPECT_FALSE(Called("dnShutdown"));
}

TEST_F(ExeStartupTest, DiagSwitchRunsOnlyTheDiagnosticWithItsLogInTheUserFolder) {
  SetCommandLine(u"Xq -diag");
  ExeStartup();
  EXPECT_EQ(Quits(), 1);
  EXPECT_EQ(EvtTestContextCount(), 0u);
  // The report folder is passed on as the service gave it, while the log's path has its slashes
  // turned to backslashes and the file name joined on. With no entry after netDiagRun, the
  // diagnostic is the last thing done.
  EXPECT_EQ(TraceFrom("inInit"),
            (std::vector<std::string>{"inInit", "setReportDir /home/player/Harrowmere",
                                      "netDiagRun \\home\\player\\Harrowmere\\NetworkDiag.log"}));
}

TEST_F(ExeStartupTest, RefusalsEndTheProgramQuietly) {
  // The program does not lie at this path and has no archive beside it, so the check goes on to
  // ask for an administrator, and the answer 0 refuses.
  g_answers.installPath = u"/nowhere/Xq";
  g_answers.requireAdmin = 0;
  ExeStartup();
  EXPECT_EQ(Quits(), 1);
  EXPECT_FALSE(Called("dnInit"));
  EXPECT_EQ(ExeExitStatus(), EXE_EXIT_OK);

  // The second refusal starts from a clean driver and default answers. The empty install path lets
  // the install check pass, so the start-up gets as far as the download layer.
  ExeDriverTestReset();
  g_trace.clear();
  g_answers = FakeAnswers();
  g_answers.dnStartUp = 0;
  ExeStartup();
  EXPECT_EQ(Quits(), 2);
  // The trace stops at dnStartUp: once that service has refused, no other one is called.
  EXPECT_EQ(TraceFrom("dnInit 1"), (std::vector<std::string>{"dnInit 1", "dnStartUp"}));
  EXPECT_EQ(EvtTestContextCount(), 0u);
  EXPECT_EQ(ExeExitStatus(), EXE_EXIT_STARTUP_FAILED);  // the process says so
  ExeRelaunch();  // the download layer was started, so it is stopped
  EXPECT_TRUE(Called("dnShutdown"));
}

TEST_F(ExeStartupTest, SettingsComeFromSwitchesElsePreferences) {
  SetCommandLine(u"Xq -authsrv 10.0.0.1:7000 -password secret -character Hero");
  // Bits 0 to 2 are all set, so Alt, Ctrl and Shift are held together, which is what gives
  // safeStart 1 below.
  g_answers.keys = 7;
  ExeStartup();
  // Checked before the first Frame: the address is set by ExeStartup itself and not by the start
  // procedure in the context.
  EXPECT_TRUE(Called("gcAuthSetFixedAddress 10.0.0.1:7000"));
  ASSERT_EQ(EvtTestContextCount(), 1u);
  Frame();
  ASSERT_TRUE(Called("uiStart"));
  // There is no -email on the line, so the account falls back to the preference, while the
  // password and character come from their switches.
  EXPECT_EQ(U8(g_settings.account), "pref@account");
  EXPECT_EQ(U8(g_settings.password), "secret");
  EXPECT_EQ(U8(g_settings.character), "Hero");
  EXPECT_EQ(g_settings.safeStart, 1u);
  EXPECT_EQ(g_settings.flags, 0u);
  // Each preference field carries the preference it is named after: the fake
  // answers a boolean with its id, an option with id + 1000, a number with
  // minus its id.
  struct Field {
    // The values are widened to int64_t so that signed and unsigned fields can share one table
    // without a change of sign.
    const char* name;
    int64_t value;
    int64_t want;
  };
  const ExeClientSettings& g = g_settings;
  // The ids are widened before the minus sign, as negating an unsigned 32-bit id would wrap to a
  // large positive number.
  const Field fields[] = {
      {"soundEax", g.soundEax, PR_BOOL_SOUND_EAX},
      {"soundOptimizeStereo", g.soundOptimizeStereo, PR_BOOL_SOUND_OPTIMIZE_STEREO},
      {"postProcess", g.postProcess, PR_BOOL_POST_PROCESS},
      {"soundGlobalFocus", g.soundGlobalFocus, PR_BOOL_SOUND_GLOBAL_FOCUS},
      {"soundHardware3d", g.soundHardware3d, PR_BOOL_SOUND_HARDWARE_3D},
      {"noLod", g.noLod, PR_BOOL_NO_LOD},
      {"reflections", g.reflections, 1000 + PR_OPTION_REFLECTIONS},
      {"shadowQuality", g.shadowQuality, 1000 + PR_OPTION_SHADOW_QUALITY},
      {"terrainQuality", g.terrainQuality, 1000 + PR_OPTION_TERRAIN_QUALITY},
      {"textureLod", g.textureLod, -int64_t(PR_VALUE_TEXTURE_LOD)},
      {"volMaster", g.volMaster, -int64_t(PR_VALUE_VOL_MASTER)},
      {"volMusic", g.volMusic, -int64_t(PR_VALUE_VOL_MUSIC)},
      {"volBackground", g.volBackground, -int64_t(PR_VALUE_VOL_BACKGROUND)},
      {"volDialog", g.volDialog, -int64_t(PR_VALUE_VOL_DIALOG)},
      {"volEffect", g.volEffect, -int64_t(PR_VALUE_VOL_EFFECT)},
      {"volUi", g.volUi, -int64_t(PR_VALUE_VOL_UI)},
      {"soundQuality", g.soundQuality, -int64_t(PR_VALUE_SOUND_QUALITY)},
  };
  for (const Field& f : fields) EXPECT_EQ(f.value, f.want) << f.name;

  EndContext();
  g_answers.keys = 3;  // Shift not held
  // The name has 25 characters and the field room for 20 with its end, so the last six are
  // dropped.
  Restart(u"Xq -email a@b -character ThisNameIsFarTooLongForIt");
  Frame();
  EXPECT_EQ(U8(g_settings.account), "a@b");
  EXPECT_EQ(U8(g_settings.character), "ThisNameIsFarTooLon");  // 19 characters and the end
  // The earlier "secret" is gone: without the switch the password is empty, and no preference
  // fills it in.
  EXPECT_EQ(U8(g_settings.password), "");
  EXPECT_EQ(g_settings.safeStart, 0u);
}

// Whether the UTF-16 text lies anywhere in the queue's blocks, spent ones too.
bool QueueHolds(EvtQueue* queue, const std::u16string& text) {
  // A length in bytes, because the search moves one byte at a time and so needs no alignment of
  // the text within a block. It runs to the block's capacity, not to the part in use, so what a
  // spent event left behind is found too. The bound i + n keeps the compare inside the block.
  const size_t n = text.size() * sizeof(char16_t);
  for (List<EvtQueueBlock>* list : {&queue->active, &queue->spare}) {
    for (EvtQueueBlock* block : *list) {
      const uint8_t* data = block->data;
      for (size_t i = 0; i + n <= block->capacity; ++i) {
        if (std::memcmp(data + i, text.data(), n) == 0) return true;
      }
    }
  }
  return false;
}

// The password reaches the user interface but never the start record, which
// is queued (its block then kept for reuse) and recorded when the context
// records; the switches forget it once it was taken.
TEST_F(ExeStartupTest, PasswordNeverTravelsInTheStartRecord) {
  SetCommandLine(u"Xq -password Sw0rdfish -character Hero");
  ExeStartup();
  ASSERT_EQ(EvtTestContextCount(), 1u);
  Frame();
  ASSERT_TRUE(Called("uiStart"));
  EXPECT_EQ(U8(g_settings.password), "Sw0rdfish");
  EXPECT_EQ(U8(g_settings.character), "Hero");
  ASSERT_TRUE(g_ctx);
  // Both lists are searched after the event has been handled, so this also covers a block that was
  // put aside for reuse.
  EXPECT_FALSE(QueueHolds(&g_ctx->posted, u"Sw0rdfish"));
  EXPECT_TRUE(QueueHolds(&g_ctx->posted, u"Hero"));  // the search finds what the record holds
  // The whole buffer is compared, not just its first character: a text ended early would read as
  // empty while the rest of the password still lay behind the zero.
  const wchar* kept = ParamGetString(PARAM_PASSWORD);
  EXPECT_EQ(std::u16string(kept, kept + PARAM_STRING_CHARS), std::u16string(PARAM_STRING_CHARS, u'\0'));
}

// ---- The install check -------------------------------------------------------------------

namespace {
struct InstallCase {
  const char* name;
  const char* program;       // relative to the temporary folder
  const char* installPath;   // relative to it; "" not installed
  bool archiveBeside;
  bool installedFileExists;  // the program at the install path
  const char16_t* commandLine;
  int requireAdmin;
  // The menu's answer. In the rows below 0 runs the installed program, 1 installs here, 2
  // uninstalls and 3 is a closed menu.
  uint32_t menu;
  // 1 lets the start-up go on, 0 ends the program.
  int result;
  int installedHere;
  const char* lastCall;  // the last service the check called, or ""
};
}  // namespace

TEST_F(ExeStartupTest, InstallCheck) {
  // Rows worth knowing: "INST/xq" matches "inst/Xq", so paths are compared without regard to case.
  // "run/Xq.exe" goes on but does not count as installed here, even with Xq.dat beside it. The
  // -uninstall row meets both conditions for being installed here and still reaches the menu.
  const InstallCase cases[] = {
      {"not installed", "run/Xq", "", false, false, u"Xq", 1, 0, 1, 0, ""},
      {"runs at the install path", "inst/Xq", "INST/xq", false, false, u"Xq", 1, 0, 1, 1, ""},
      {"archive beside the program", "run/Xq", "inst/Xq", true, false, u"Xq", 1, 0, 1, 1, ""},
      {"program file by the extension rule only", "run/Xq.exe", "inst/Xq", true, false, u"Xq", 1,
       0, 1, 0, ""},
      {"not an administrator", "run/Xq", "inst/Xq", false, false, u"Xq", 0, 0, 0, 0,
       "inRequireAdmin"},
      {"menu: run installed, none there", "run/Xq", "inst/Xq", false, false, u"Xq", 1, 0, 1, 0,
       "installMenuRun"},
      {"menu: run installed", "run/Xq", "inst/Xq", false, true, u"Xq", 1, 0, 0, 0,
       "patchRunInstalled"},
      {"menu: install here", "run/Xq", "inst/Xq", false, false, u"Xq", 1, 1, 1, 0,
       "installMenuRun"},
      {"menu: uninstall", "run/Xq", "inst/Xq", false, false, u"Xq", 1, 2, 0, 0, "inUninstall"},
      {"menu: closed", "run/Xq", "inst/Xq", false, false, u"Xq", 1, 3, 0, 0, "installMenuRun"},
      {"uninstall switch skips the here checks", "inst/Xq", "inst/Xq", true, false,
       u"Xq -uninstall", 1, 3, 0, 0, "installMenuRun"},
  };
  namespace fs = std::filesystem;
  // The process id keeps two runs at the same time out of each other's folder.
  fs::path root = fs::temp_directory_path() / ("xq-inst-" + std::to_string(getpid()));
  for (const InstallCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(root / "run");
    fs::create_directories(root / "inst");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // check looks for it.
    if (c.archiveBeside) std::ofstream(fs::path(root / c.program).parent_path() / "Xq.dat") << "a";
    if (c.installedFileExists) std::ofstream(root / c.installPath) << "p";
    std::u16string program = U16((root / c.program).string());
    OsSetExePathForTest(program.c_str());
    g_answers.installPath = c.installPath[0] ? U16((root / c.installPath).string()) : u"";
    g_answers.requireAdmin = c.requireAdmin;
    g_answers.menu = c.menu;
    SetCommandLine(c.commandLine);
    // MainInstCheck is called directly here, without ExeStartup, so the switches have to be parsed
    // first.
    ParamParse();
    ExeDriverTestReset();
    g_trace.clear();
    EXPECT_EQ(MainInstCheck(nullptr), c.result);
    EXPECT_EQ(MainInstIsInstalledHere(), c.installedHere);
    // Cut to the length of the expected name, since entries such as installMenuRun go on with a
    // path that differs from run to run.
    EXPECT_EQ(g_trace.empty() ? std::string() : g_trace.back().substr(0, std::strlen(c.lastCall)),
              c.lastCall);
  }
  // The menu's "install here" clears what an earlier check set.
  fs::remove_all(root);
  fs::create_directories(root / "inst");
  std::u16string installed = U16((root / "inst" / "Xq").string());
  OsSetExePathForTest(installed.c_str());
  g_answers.installPath = installed;
  SetCommandLine(u"Xq");
  ParamParse();
  ASSERT_EQ(MainInstCheck(nullptr), 1);
  ASSERT_EQ(MainInstIsInstalledHere(), 1);
  // The driver is deliberately not reset between the two checks. The first has set the
  // installed-here answer to 1, and only then can the second show that choosing "install here"
  // takes it back.
  SetCommandLine(u"Xq -uninstall");
  ParamParse();
  g_answers.menu = EXE_MENU_INSTALL_HERE;
  EXPECT_EQ(MainInstCheck(nullptr), 1);
  EXPECT_EQ(MainInstIsInstalledHere(), 0);
  // An answer outside the menu's values is a programming error and asserts, and is not taken for a
  // closed menu.
  g_answers.menu = 7;
  EXPECT_XQ_ASSERT(MainInstCheck(nullptr), "install menu");
  fs::remove_all(root);
}

// ---- The start procedure -----------------------------------------------------------------

TEST_F(ExeStartupTest, StartProcedureOrder) {
  SetCommandLine(u"Xq -image -repair -fqdn -lodfull");
  g_answers.territory = 9;  // outside 0 to 6: the preference's value is set
  ExeStartup();
  // Loading the preferences is the last step on the main thread. The trace is then cleared, so the
  // list below holds only what the context's first frame does.
  EXPECT_EQ(TraceFrom("inInit").back(), "prLoad");
  g_trace.clear();
  Frame();
  // The values trace back to the fakes: -21 is minus the id of the number preference asked for,
  // and 6113 is the port from the download layer. In 1111 the first digit says the program is not
  // installed here, and the others follow -image, -repair and -fqdn.
  const std::vector<std::string> expected = {
      "textSetStringSource 100298 table",
      "modelSetKeepCaches 1",
      "inSetTerritory -21",
      "dnUpdateCheck 1111",
      "cpsLoadData",
      "gcStart 6113",
      "uiStart",
      "sndInitCategories 175192",
      "sndInitEax 175191",
      "sndInit",
      "uiCreateRoot",
      "modelPushFullDetail 1",
      "modelPushFadeOff 1",
      "dnSplashClose",
  };
  EXPECT_EQ(g_trace, expected);
  // The trace has no uiSetFrameRateLimit and the fake would not change the rate, so the start
  // procedure sets this one in the event system directly.
  EXPECT_EQ(EvtGetFrameRate(), EXE_FRAME_RATE_BACKGROUND);
}

TEST_F(ExeStartupTest, StartProcedureFailures) {
  // Each row lets one service refuse with 0. A refused update check is an orderly end with status
  // OK; the other two count as a failed start-up.
  struct Case {
    const char* name;
    int updateCheck, gcStart, uiStart;
    const char* last;
    int exitStatus;
  } cases[] = {
      {"update check refuses", 0, 1, 1, "dnUpdateCheck", EXE_EXIT_OK},
      {"connection layer refuses", 1, 0, 1, "gcStart", EXE_EXIT_STARTUP_FAILED},
      {"user interface refuses", 1, 1, 0, "uiStart", EXE_EXIT_STARTUP_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_answers.updateCheck = c.updateCheck;
    g_answers.gcStart = c.gcStart;
    g_answers.uiStart = c.uiStart;
    ExeDriverTestReset();
    EvtTestResetScheduler();
    g_trace.clear();
    ExeStartup();
    Frame();
    std::vector<std::string> started = TraceFrom("textSetStringSource 100298 table");
    ASSERT_FALSE(started.empty());
    // The shut-down follows within a few frames; nothing after the refusal starts.
    for (int i = 0; i < 5 && EvtTestContextCount(); ++i) Frame();
    EXPECT_EQ(EvtTestContextCount(), 0u);
    // By prefix this rules out all three sound start calls, which come after the last service that
    // can refuse.
    EXPECT_FALSE(Called("sndInit"));
    EXPECT_TRUE(Called(c.last));
    EXPECT_TRUE(Called("prSaveOnExit"));
    EXPECT_EQ(ExeExitStatus(), c.exitStatus);
    // Nothing but frame-rate requests comes between the refusal and the shut-down.
    std::vector<std::string> calls;
    // Rate requests are left out because their number depends on how many frames pass before the
    // context ends.
    for (const std::string& call : g_trace) {
      if (call.rfind("uiSetFrameRateLimit", 0) != 0) calls.push_back(call);
    }
    size_t refused = 0;
    while (refused < calls.size() && calls[refused].rfind(c.last, 0) != 0) ++refused;
    // There must be an entry after the refusal before it can be read. For the first row the calls
    // end as dnUpdateCheck, then prSaveOnExit.
    ASSERT_LT(refused + 1, calls.size());
    EXPECT_EQ(calls[refused + 1], "prSaveOnExit");
  }
}

// Each row drops the strongest switch of the row before, so the next one down shows: -nosound,
// -mute, -dsound, -sndasio, -sndwinmm, -sndfastbuf. Comparing the whole list also proves that the
// weaker switches on the line make no calls of their own. The last sets a variable but picks no
// device.
TEST_F(ExeStartupTest, SoundSwitchPrecedence) {
  struct Case {
    const char16_t* line;
    std::vector<std::string> calls;
  } cases[] = {
      {u"Xq", {}},
      {u"Xq -sndfastbuf -sndwinmm -sndasio -dsound -mute -nosound", {"sndSetDeviceType 4"}},
      {u"Xq -sndfastbuf -sndwinmm -sndasio -dsound -mute", {"sndSetDeviceType 3"}},
      {u"Xq -sndfastbuf -sndwinmm -sndasio -dsound", {"sndSetDeviceType 2"}},
      {u"Xq -sndfastbuf -sndwinmm -sndasio", {"sndSetVar 0x30027bea 1", "sndSetDeviceType 1"}},
      {u"Xq -sndfastbuf -sndwinmm", {"sndSetVar 0x30311cd0 1", "sndSetDeviceType 1"}},
      {u"Xq -sndfastbuf", {"sndSetVar 0x636fff0f 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.line));
    Restart(c.line);
    g_trace.clear();
    Frame();
    std::vector<std::string> sound;
    for (const auto& call : g_trace) {
      if (call.rfind("sndSetDeviceType", 0) == 0 || call.rfind("sndSetVar", 0) == 0) sound.push_back(call);
    }
    EXPECT_EQ(sound, c.calls);
    EndContext();
  }
}

// ---- Activation and the frame rate -------------------------------------------------------

TEST_F(ExeStartupTest, FrameRateFollowsFocusAndActivation) {
  g_answers.realFrameRate = true;
  ExeStartup();
  Frame();
  ASSERT_TRUE(g_ctx);
  EXPECT_EQ(EvtGetFrameRate(), 60u);  // set by the start procedure
  Frame();
  EXPECT_EQ(EvtGetFrameRate(), 60u);  // the active flag starts clear: ticks ask for 60
  EXPECT_EQ(ExeIsActive(), 0);

  // Goes through the real queue, so the flag and the rate change only in the frame after the post.
  Post(EVT_FOCUS_GAINED);
  Frame();
  EXPECT_EQ(ExeIsActive(), 1);
  EXPECT_EQ(EvtGetFrameRate(), 400u);
  Frame();
  EXPECT_EQ(EvtGetFrameRate(), 400u);  // and the ticks keep asking for the fastest
  Post(EVT_FOCUS_LOST);
  Frame();
  EXPECT_EQ(EvtGetFrameRate(), 60u);

  // Activation counts only while the device is in mode 0.
  g_answers.deviceMode = 1;
  // Posted while the device is in mode 1, so it must leave the flag at the 0 that the loss of
  // focus gave it.
  Post(EVT_ACTIVATE, 1);
  Frame();
  EXPECT_EQ(ExeIsActive(), 0);
  g_answers.deviceMode = 0;
  Post(EVT_ACTIVATE, 1);
  Frame();
  EXPECT_EQ(ExeIsActive(), 1);
  EXPECT_EQ(EvtGetFrameRate(), 400u);
  Post(EVT_ACTIVATE, 0);
  Frame();
  EXPECT_EQ(EvtGetFrameRate(), 60u);

  // Sound hears only the changes.
  std::vector<std::string> sound;
  // Four changes, four calls. The activation ignored in mode 1 and the frames without a change add
  // nothing.
  for (const auto& call : g_trace) {
    if (call.rfind("sndSetActiveState", 0) == 0) sound.push_back(call);
  }
  EXPECT_EQ(sound, (std::vector<std::string>{"sndSetActiveState 1", "sndSetActiveState 0",
                                             "sndSetActiveState 1", "sndSetActiveState 0"}));
}

TEST_F(ExeStartupTest, FrameRateSwitchIsClampedThroughTheDriver) {
  g_answers.realFrameRate = true;
  struct Case {
    const char16_t* line;
    // The switch is first held to 15 to 400, and without focus the rate is also capped at 60. So
    // 100 gives 100 and 60, 30 gives 30 twice, 5 gives 15 twice, and 1000 gives 400 and 60.
    uint32_t focused, background;
  } cases[] = {{u"Xq -fps 100", 100, 60}, {u"Xq -fps 30", 30, 30}, {u"Xq -fps 5", 15, 15},
               {u"Xq -fps 1000", 400, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.line));
    Restart(c.line);
    // The first frame runs the start procedure; the second gives the ticks time to ask for the
    // rate the switch allows.
    Frame();
    Frame();
    EXPECT_EQ(EvtGetFrameRate(), c.background);
    Post(EVT_FOCUS_GAINED);
    Frame();
    EXPECT_EQ(EvtGetFrameRate(), c.focused);
    EndContext();
  }
}

// The frames drawn in a second of the test clock, the scheduler called back
// to back as the worker calls it (its waits move the clock), when every frame
// costs nothing: the loop alone paces them, at the rate each state asks for.
TEST_F(ExeStartupTest, FramesASecondHoldTheRateOfEachState) {
  g_answers.realFrameRate = true;
  struct Case {
    const char* what;
    const char16_t* line;
    bool focused;
    // Hidden windows bring the rate down to 15 whether or not the program has the focus.
    int hidden;
    uint32_t frames;
  } cases[] = {
      {"focused, -fps 60", u"Xq -fps 60", true, 0, 60},
      {"focused, no switch", u"Xq", true, 0, 400},
      {"unfocused", u"Xq", false, 0, 60},
      {"unfocused, -fps 30", u"Xq -fps 30", false, 0, 30},
      {"minimised or hidden, focused", u"Xq -fps 60", true, 1, 15},
      {"minimised or hidden, unfocused", u"Xq", false, 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_answers.windowsHidden = c.hidden;
    Restart(c.line);
    Frame();
    Frame();
    if (c.focused) Post(EVT_FOCUS_GAINED);
    for (int i = 0; i < 5; ++i) Frame();   // the rate asked for takes hold
    const uint64_t start = clock.ElapsedUs();
    // The counter is never reset between cases, so only the growth over the measured second
    // counts.
    const uint32_t drawn = g_exeStartupDraws;
    while (clock.ElapsedUs() - start < 1000000) EvtRunContexts(TimeGetRealMs(), 1);
    const uint32_t frames = g_exeStartupDraws - drawn;
    // One frame either way is allowed, as the second may begin or end in the middle of a frame:
    // for 60, counts of 59 to 61 pass.
    EXPECT_GE(frames + 1, c.frames);
    EXPECT_LE(frames, c.frames + 1);
    EndContext();
  }
  g_answers.windowsHidden = 0;
}

TEST_F(ExeStartupTest, FrameRateRule) {
  // The rows fit one rule. The smallest non-zero value of request, fps and preference, or 400 if
  // there is none, is held to 15 to 400. If a refresh rate is given and that limit reaches it, the
  // result is 0. So 60 against a refresh of 60 gives 0, 30 against 60 stays 30, and 400 against
  // 500 stays 400.
  struct Case {
    uint32_t request, fps, preference, refresh, rate;
  } cases[] = {
      {0, 0, 0, 0, 400},    {60, 0, 0, 0, 60},    {0, 120, 0, 0, 120},  {0, 0, 90, 0, 90},
      {0, 120, 90, 0, 90},  {60, 120, 0, 0, 60},  {0, 3, 0, 0, 15},     {0, 0, 0, 60, 0},
      {60, 0, 0, 60, 0},    {0, 30, 0, 60, 30},   {0, 0, 0, 500, 400},  {500, 0, 0, 0, 400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExeFrameRateFor(c.request, c.fps, c.preference, c.refresh), c.rate)
        << c.request << " " << c.fps << " " << c.preference << " " << c.refresh;
  }
}

// ---- Shut-down and relaunch --------------------------------------------------------------

TEST_F(ExeStartupTest, ShutdownOrderThenRelaunch) {
  SetCommandLine(u"Xq -mce -windowed");
  ExeStartup();
  Frame();
  ASSERT_TRUE(Called("dnSplashClose"));
  g_trace.clear();
  EndContext();
  EXPECT_EQ(EvtTestContextCount(), 0u);
  EXPECT_EQ(Quits(), 1);
  // Called after the context has gone: the download layer outlives it and is stopped here, before
  // the two relaunch services are called.
  ExeRelaunch();
  const std::vector<std::string> expected = {
      "prSaveOnExit", "uiStop", "agWorldClear 1", "gcStop", "cpsShutdown", "modelReleaseCaches",
      "sndShutdown",  "dnShutdown", "inReturnToMediaCenter", "inRelaunchElevated"};
  EXPECT_EQ(g_trace, expected);
  g_trace.clear();
  ExeRelaunch();  // a second call finds nothing left to stop
  EXPECT_FALSE(Called("dnShutdown"));
}

TEST_F(ExeStartupTest, PlayedBackStartEventShorterThanTheSettings) {
  // A recording's start event is outside input: a short one gives zeros.
  EvtRun(ExeStartupCallback, 6, "ab\0cd", nullptr);
  Frame();
  ASSERT_TRUE(Called("uiStart"));
  // The literal is six bytes, 61 62 00 63 64 00, its own end included. The first four read as a
  // little-endian number give 0x63006261 for flags; the remaining 64 00, filled up with zeros,
  // gives 0x64 for soundEax.
  EXPECT_EQ(g_settings.flags, 0x63006261u);
  EXPECT_EQ(g_settings.soundEax, 0x64u);
  EXPECT_EQ(g_settings.account[0], 0);
}

TEST_F(ExeStartupTest, PlayedBackStartEventWithUnterminatedTextsAndExtraBytes) {
  // Every byte set, and more of them than the record holds: each text is cut
  // to its field with its last character the end, the rest is ignored.
  std::vector<uint8_t> data(sizeof(ExeClientSettings) + 100, 0x41);
  EvtRun(ExeStartupCallback, static_cast<uint32_t>(data.size()), data.data(), nullptr);
  Frame();
  ASSERT_TRUE(Called("uiStart"));
  const std::u16string full = std::u16string(EXE_ACCOUNT_CHARS - 1, u'\x4141');
  // The string is built up to the first zero, so equality shows that the end sits exactly in the
  // field's last place.
  EXPECT_EQ(std::u16string(g_settings.account), full);
  EXPECT_EQ(std::u16string(g_settings.password), full);
  EXPECT_EQ(std::u16string(g_settings.character),
            std::u16string(EXE_CHARACTER_CHARS - 1, u'\x4141'));
  EXPECT_EQ(g_settings.soundQuality, 0x41414141);
}
