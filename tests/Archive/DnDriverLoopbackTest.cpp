// The start-up driver with its built-in services over the real download
// layer: the data archive beside the program, the single-instance and patch
// steps, the file client against the loopback file servers (their host names
// mapped to them) and the update window. Only the user interface's start is
// faked; the game connection, which cannot run here, is a recorded stand-in.
#include "Archive/ArchiveFileApi.h"
#include "Archive/DnApi.h"
#include "Archive/DnArchiveApi.h"
#include "Archive/DnSplashApi.h"
#include "Base/rtl/AppApi.h"
#include "Base/rtl/ConstManifestApi.h"
#include "Base/rtl/UrlApi.h"
#include "DnWindowTestUtil.h"
#include "FcSrvTestUtil.h"
#include "Host/Reg/HostRegApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Main/EdApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsInstanceApi.h"
#include "Platform/Os/OsMutexApi.h"
#include "Platform/Os/OsPatchApi.h"
#include "Platform/Os/OsRegApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/TestHome.h"
#include "support/fakes/NoClockProbe.h"
#include "support/fixtures/ContextTest.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace fcsrv;

namespace {

constexpr uint32_t kTableId = 0x70000;  // outside every manifest
uint32_t VersionOf(uint32_t base) { return 0x100000 + base; }

// What the start showed: seen at each pass of the update run and by the
// entries standing in for the user interface and the game connection.
struct Seen {
  bool window = false;  // an update window was open at some pass
  int uiStarts = 0;
  bool windowAtUi = false;   // the update window, when the user interface started
  bool archiveAtUi = false;  // the data archive, then
  std::vector<std::string> connection;  // the game connection's calls
  int passes = 0;
};
Seen g_seen;
void (*g_clockSleep)(uint32_t) = nullptr;

// Each pass of the run: what is open, and real time for the servers and the
// file client's threads.
void Sleep(uint32_t ms) {
  g_seen.window |= DnSplashTestWindow() != nullptr;
  if (++g_seen.passes == 30000) {
    ADD_FAILURE() << "the update run did not end";
    HostInjectClose(OsWindowLastHandle());
  }
  usleep(1000);
  g_clockSleep(ms);
}

// The built-in table, less the user interface's start (up at once) and the
// game connection.
ExeDriverServices Services() {
  ExeDriverServices svc = *ExeDriverDefaultServices();
  svc.uiStart = [](const ExeClientSettings*) {
    ++g_seen.uiStarts;
    g_seen.windowAtUi = DnSplashTestWindow() != nullptr && OsWindowLastHandle() != 0;
    g_seen.archiveAtUi = FileHasDefaultArchive();
    return 1;
  };
  svc.gcStart = [](uint32_t port) {
    g_seen.connection.push_back("gcStart " + std::to_string(port));
    return 1;
  };
  svc.gcStop = [] { g_seen.connection.push_back("gcStop"); };
  return svc;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DnDriverLoopback : public ContextTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xq-dndriver-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    root_ = pattern;
    namespace fs = std::filesystem;
    fs::create_directories(root_ + "/prog");
    fs::create_directories(root_ + "/mutex");
    // The start-up makes the user's folder in the documents folder.
    home_.emplace(root_ + "/user");
    ASSERT_TRUE(home_->Ok());
    cwd_ = fs::current_path();
    appName_ = ExeGetAppName();
    appNumber_ = ExeGetAppNumber();
    HostShellSetRoot(root_.c_str());
    HostRegSetBase((root_ + "/reg").c_str());
    OsMutexSetFolder((root_ + "/mutex").c_str());
    HostTestSetScreenSize(1024, 768);
    OsSystemInfoTestSetProbe(&kNoClockProbe);  // the crash facts gathered at start-up
    program_ = DnTestSys(root_ + "/prog/Xq");
    OsSetExePathForTest(program_.c_str());
    oldResolver_ = ExeAddrSetResolver(ServerResolver);
    g_clockSleep = ExeIoGetProcs()->sleep;
    ExeIoGetProcs()->sleep = Sleep;
    g_seen = Seen();
    const ExeDriverServices svc = Services();
    ExeDriverSetServices(&svc);
    ExeDriverTestReset();
    InTestReset();
    DnTestReset();
    DnArchiveTestReset();
    PrTestReset();
    SetCommandLine(u"Xq");

    // An installed copy started where it was installed, its data archive
    // (empty) beside it: the installation's texts and key as the driver's
    // table makes them.
    const ExeDriverServices* builtIn = ExeDriverDefaultServices();
    const wchar* texts[EXE_INSTALL_TEXT_COUNT];
    for (uint32_t i = 0; i < EXE_INSTALL_TEXT_COUNT; ++i) {
      texts[i] = builtIn->getEmbeddedText(EXE_INSTALL_TEXT_FIRST + i, 0);
    }
    builtIn->inInit(texts);
    OsRegKey key = OsRegCreateKey(OsRegCurrentUser(), InGetProductKey(), OS_KEY_ALL_ACCESS);
    ASSERT_TRUE(key);
    EXPECT_EQ(OsRegSetString(key, u"Path", program_.c_str()), 0u);
    OsRegCloseKey(key);
    InTestReset();
    std::string why;
    std::unique_ptr<ContentArchive> data = ContentArchive::Create(ArchivePath(), &why);
    ASSERT_TRUE(data) << why;
    ASSERT_TRUE(data->Close(&why)) << why;
    // The servers hold the start-up list of files and this program's build.
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    manifest_.assign(ids, ids + count);
    auto folder = std::make_shared<ContentFolder>();
    folder->SetProgramImage(BuildNumber(), ContentPlain(64, 1));
    for (uint32_t i = 0; i < count; ++i) {
      folder->Add(manifest_[i], VersionOf(manifest_[i]), ContentPlain(40 + (i * 53) % 600, i), {});
    }
    folder->MakeDepTable(kTableId);
    StartServerSet(servers_, folder, [](uint32_t) { return LoopbackFileOptions{}; }, &port_);
  }

  void TearDown() override {
    EXPECT_TRUE(harness.EndContexts());
    ExeRelaunch();  // stops the download layer if a case left it running
    for (auto& s : servers_)
      if (s) s->Stop();
    ExeIoTestReset();
    ExeAddrSetResolver(oldResolver_);
    FcSrvTestSetPorts(0, 0);
    ExeIoGetProcs()->sleep = g_clockSleep;
    ExeDriverSetServices(nullptr);
    ExeDriverTestReset();
    DnTestReset();
    DnArchiveTestReset();
    PrTestReset();
    InTestReset();
    EdTestReset();
    UrlSetLanguage(0);
    ParamTestReset();
    OsTestSetCommandLine(nullptr);
    OsSetExePathForTest(nullptr);
    OsInstanceTestRelease();
    OsPatchTestRelease();
    OsMutexSetFolder(nullptr);
    OsSystemInfoTestSetProbe(nullptr);
    ExeWatchdogStart(0, EXE_WATCHDOG_DUMP_KEYS);
    ExeThreadTestResetIdentity();
    ExeSetAppInfo(appName_.c_str(), appNumber_);
    std::filesystem::current_path(cwd_);
    HostRegSetBase(nullptr);
    HostShellSetRoot(nullptr);
    home_.reset();
    std::filesystem::remove_all(root_);
  }

  static void SetCommandLine(const char16_t* line) {
    OsTestSetCommandLine(line);
    ParamTestReset();
  }
  std::string ArchivePath() const { return root_ + "/prog/Xq.dat"; }
  size_t Connections() const {
    size_t n = 0;
    for (const auto& s : servers_)
      if (s) n += s->Connections();
    return n;
  }

  std::string root_;
  std::optional<TestHomeScope> home_;
  std::filesystem::path cwd_;
  std::string appName_;
  uint32_t appNumber_ = 0;
  std::u16string program_;
  std::vector<uint32_t> manifest_;
  std::unique_ptr<LoopbackFileServer> servers_[FC_SRV_NUMBERS + 1];
  uint16_t port_ = 0;
  ExeAddrResolverFn oldResolver_ = nullptr;
};

TEST_F(DnDriverLoopback, ExitSwitchOpensNoWindowNoArchiveAndNoConnection) {
  const std::string before = ReadAll(ArchivePath());
  SetCommandLine(u"Xq -exit");
  ExeStartup();
  for (int i = 0; i < 5; ++i) harness.Step();
  EXPECT_EQ(harness.Quits(), 1);
  EXPECT_EQ(EvtTestContextCount(), 0u);
  EXPECT_EQ(ExeExitStatus(), EXE_EXIT_OK);
  EXPECT_FALSE(g_seen.window);
  EXPECT_EQ(OsWindowLastHandle(), 0u);
  EXPECT_FALSE(FileHasDefaultArchive());
  usleep(50000);  // time for a connection that should not come
  EXPECT_EQ(Connections(), 0u);
  EXPECT_EQ(g_seen.uiStarts, 0);
  EXPECT_TRUE(g_seen.connection.empty());
  ExeRelaunch();  // nothing to stop
  EXPECT_TRUE(ReadAll(ArchivePath()) == before) << "the data archive was written";
}

TEST_F(DnDriverLoopback, NormalStartPassesTheUpdateCheckAndTheWindowClosesOnceTheInterfaceIsUp) {
  ExeStartup();
  ASSERT_EQ(EvtTestContextCount(), 1u);
  EXPECT_TRUE(FileHasDefaultArchive()) << "the archive beside the program is open";
  harness.Step();  // the start procedure: the update run, then the modules

  EXPECT_EQ(DnSplashTestRunState(), DN_SPLASH_DONE);
  EXPECT_TRUE(g_seen.window);
  EXPECT_GT(Connections(), 0u);
  ASSERT_EQ(g_seen.uiStarts, 1) << "the update check let the start go on";
  EXPECT_TRUE(g_seen.windowAtUi) << "the update window stays until the interface is up";
  EXPECT_TRUE(g_seen.archiveAtUi);
  EXPECT_EQ(DnSplashTestWindow(), nullptr);
  EXPECT_EQ(OsWindowLastHandle(), 0u);
  // The game connection is started on the file client's port.
  EXPECT_EQ(g_seen.connection, std::vector<std::string>{"gcStart " + std::to_string(port_)});
  // Every file of the start-up list is in the archive.
  ExeArchiveFile* archive = DnArchiveGetObject();
  ASSERT_NE(archive, nullptr);
  size_t missing = 0;
  for (uint32_t id : manifest_) {
    uint32_t lo = 0, hi = 0;
    ExeArchiveGetIdRange(archive, id, &lo, &hi);
    if (hi != VersionOf(id) && ++missing <= 5) ADD_FAILURE() << "file " << id << " is missing";
  }
  EXPECT_EQ(missing, 0u);

  // The program ends: the modules stop, then the download layer closes the archive.
  EXPECT_TRUE(harness.EndContexts());
  EXPECT_EQ(g_seen.connection.back(), "gcStop");
  ExeRelaunch();
  EXPECT_FALSE(FileHasDefaultArchive());
  EXPECT_EQ(ExeExitStatus(), EXE_EXIT_OK);
}

}  // namespace
