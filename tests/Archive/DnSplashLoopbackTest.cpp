// The start-up update run over the real file client and loopback file
// servers: the start-up files arrive behind the update window.
#include "Archive/ArchiveFileApi.h"
#include "Archive/DnApi.h"
#include "Archive/DnArchiveApi.h"
#include "Archive/DnDlgApi.h"
#include "Archive/DnSplashApi.h"
#include "Base/rtl/AppApi.h"
#include "Base/rtl/ConstManifestApi.h"
#include "Base/rtl/ConstTxtEmbApi.h"
#include "Host/Reg/HostRegApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Platform/Install/InstallApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsWindowApi.h"
#include "DnWindowTestUtil.h"
#include "FcSrvTestUtil.h"
#include "Platform/Exe/ExeIoApi.h"
#include "support/content/Content.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace fcsrv;

namespace {

constexpr uint32_t kTableId = 0x70000;  // outside every manifest
constexpr uint32_t kFiles = 200;
uint32_t VersionOf(uint32_t base) { return 0x100000 + base; }

ExeArchiveFile* g_layer = nullptr;
std::vector<uint32_t> g_manifest;

const DnFcOps kClientOps = {
    FcRequestFiles, FcGroupState, FcCancelGroup, FcSetMode, FcGetStats,
    [] { return 0; },  // no interactive queue here: the workers install every file
    [](bool on) { ExeArchiveSetAutoCommit(g_layer, on); },
};

// The run reads the image from the default archive, which the file client
// writes in the program; here the rig's settings archive is the default one,
// so the image the client stored is shared with it once its group is done.
MemArchive* g_defaultArchive = nullptr;
uint32_t g_imageBuild = 0;
void ShareImage() {
  uint32_t opened = 0;
  if (!ExeArchiveOpenFile(g_layer, g_imageBuild, 0, EXE_STREAM_READ, &opened)) return;
  uint32_t size = 0;
  const void* p = ExeArchiveReadFile(g_layer, g_imageBuild, 0, &size);
  if (p) {
    auto* bytes = static_cast<const uint8_t*>(p);
    g_defaultArchive->Add(g_imageBuild, 0, MemArchive::Bytes(bytes, bytes + size));
    ExeFileFreeData(p);
  }
  ExeArchiveCloseFile(g_layer, g_imageBuild, 0, &opened);
}

std::u16string g_programPath;
struct Handed {
  std::vector<uint8_t> image;
  std::u16string path;
};
std::vector<Handed> g_handed;

const DnSplashOps kSplashOps = {
    FcQueryBusy, FcRequestBase, FcRequestFiles,
    [](uint32_t group) {
      const uint32_t state = FcGroupState(group);
      if (state == FC_STATE_DONE && g_imageBuild) ShareImage();
      return state;
    },
    FcGetStats,
    [] { return 0; },
    [](uint32_t* count) -> const uint32_t* {
      *count = uint32_t(g_manifest.size());
      return g_manifest.data();
    },
    [] {
      ADD_FAILURE() << "no discs were asked for";
      return 0;
    },
    [](const void* image, uint32_t size, const wchar* path, int) {
      auto* p = static_cast<const uint8_t*>(image);
      g_handed.push_back({std::vector<uint8_t>(p, p + size), path});
    },
    [](wchar* out, int size) {
      std::u16string path = g_programPath.substr(0, size_t(size - 1));
      std::copy(path.begin(), path.end(), out);
      out[path.size()] = 0;
    },
    DnTrackPoll,
};

void (*s_clockSleep)(uint32_t) = nullptr;
std::vector<std::string> s_statuses;
int s_passes = 0;
std::function<void()> s_onFailure;
bool s_failureShown = false;

std::string StatusLabel() {
  CDnDlg* win = DnSplashTestWindow();
  DnCtl* ctl = win ? DnDlgFindControl(win, 3) : nullptr;
  return ctl && ctl->data ? std::string(reinterpret_cast<const char*>(ctl->data)) : std::string();
}

// Called once a pass has shown a status (then cleared).
std::function<void()> s_onFirstStatus;

// Each pass of the run: the label as shown, and real time for the servers.
void Sleep(uint32_t ms) {
  const std::string label = StatusLabel();
  if (!label.empty() && (s_statuses.empty() || s_statuses.back() != label)) s_statuses.push_back(label);
  if (!s_statuses.empty() && s_onFirstStatus) std::exchange(s_onFirstStatus, nullptr)();
  if (DnSplashTestRunState() == DN_SPLASH_FAILED && !s_failureShown && s_onFailure) {
    s_failureShown = true;
    s_onFailure();
  }
  if (++s_passes == 30000) {
    ADD_FAILURE() << "the run did not end";
    HostInjectClose(OsWindowLastHandle());
  }
  usleep(1000);
  s_clockSleep(ms);
}

class DnSplashLoopback : public ::testing::Test, protected FcLoopbackRig {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/xq-dnsplashl-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    root_ = pattern;
    HostShellSetRoot(root_.c_str());
    HostRegSetBase((root_ + "/reg").c_str());
    InTestReset();
    InStrings strings;
    for (uint32_t i = 0; i < IN_STRING_COUNT; ++i) strings.text[i] = ConstGetEmbeddedText(27 + i, 0, 1252);
    const uint8_t gameId[IN_GUID_BYTES] = {1};
    InInit(strings, gameId);
    HostTestSetScreenSize(1024, 768);
    s_clockSleep = ExeIoGetProcs()->sleep;
    ExeIoGetProcs()->sleep = Sleep;
    s_statuses.clear();
    s_passes = 0;
    s_onFailure = nullptr;
    s_onFirstStatus = nullptr;
    s_failureShown = false;
    std::filesystem::create_directories(root_ + "/prog");
    g_programPath = DnTestSys(root_ + "/prog/Xq");
    g_handed.clear();
    g_imageBuild = 0;
    g_defaultArchive = &archive;
  }
  void TearDown() override {
    DnSplashDestroyWindow();
    ExeIoGetProcs()->sleep = s_clockSleep;
    DnSplashTestSetOps(nullptr);
    DnTestReset();
    DnTestSetFcOps(nullptr);
    InTestReset();
    HostRegSetBase(nullptr);
    HostShellSetRoot(nullptr);
    std::filesystem::remove_all(root_);
  }
  // The real file client on the data archive, under the run.
  void StartClient() {
    g_layer = data->Layer();
    DnTestSetFcOps(&kClientOps);
    DnTestReset();
    DnSplashTestSetOps(&kSplashOps);
    FcStartup(data->Layer(), 0);
    started = true;
  }
  std::string root_;
};

TEST_F(DnSplashLoopback, TheStartUpFilesArriveBehindTheUpdateWindow) {
  uint32_t count = 0;
  const uint32_t* ids = ConstManifestGet(0, &count);
  ASSERT_GE(count, kFiles);
  g_manifest.assign(ids, ids + kFiles);
  auto folder = std::make_shared<ContentFolder>();
  folder->SetProgramImage(BuildNumber(), ContentPlain(64, 1));  // the build this program is
  for (uint32_t i = 0; i < kFiles; ++i) {
    // Files big enough that the download outlasts a status refresh even when
    // the run's passes come slowly on a busy machine.
    folder->Add(g_manifest[i], VersionOf(g_manifest[i]), ContentPlain(16384 + (i * 53) % 4000, i), {});
  }
  folder->MakeDepTable(kTableId);
  // The servers answer the client's hello only once the window has shown a
  // status, so the connecting text is seen however fast the connection is.
  LoopbackFileOptions held;
  held.fault = LoopbackFileFault::kHoldHello;
  Start(folder, held);
  ASSERT_FALSE(HasFatalFailure());
  s_onFirstStatus = [this] {
    for (auto& s : servers)
      if (s) s->Release();
  };
  StartClient();

  EXPECT_EQ(DnSplashRun(0, 0, 0, nullptr), 1);
  EXPECT_EQ(DnSplashTestRunState(), DN_SPLASH_DONE);
  ASSERT_FALSE(s_statuses.empty());
  EXPECT_EQ(s_statuses.front(), "Connecting to Quellbrook");
  bool downloading = false;
  for (const std::string& s : s_statuses) downloading |= s.rfind("Downloading ", 0) == 0;
  EXPECT_TRUE(downloading) << testing::PrintToString(s_statuses);
  EXPECT_EQ(StatusLabel(), "Loading");
  EXPECT_TRUE(g_handed.empty());
  DnSplashDestroyWindow();
  FcShutdown();
  started = false;

  // The independent reader finds every file in the closed archive.
  std::string error;
  ASSERT_TRUE(data->Close(&error)) << error;
  const std::string cmd = "python3 tests/support/archive_model.py dump '" + data->Path() + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string listing;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) listing += buffer;
  EXPECT_EQ(pclose(p), 0) << listing.substr(0, 2000);
  for (uint32_t id : g_manifest) {
    EXPECT_NE(listing.find("id " + std::to_string(VersionOf(id)) + " "), std::string::npos) << id;
  }
  data.reset();
}

}  // namespace

namespace {

// With no file server to be found, the failure panel says so and OK ends the run.
TEST_F(DnSplashLoopback, NoServerReachableShowsUnableToConnect) {
  g_manifest.assign(1, 0x2000);
  auto folder = std::make_shared<ContentFolder>();
  folder->SetProgramImage(BuildNumber(), ContentPlain(64, 1));
  Start(folder);
  ASSERT_FALSE(HasFatalFailure());
  ExeAddrSetResolver([](const char*, uint32_t*, uint32_t) { return 0u; });  // no name resolves
  StartClient();
  s_onFailure = [] { DnTestClick(440, 320); };
  EXPECT_EQ(DnSplashRun(0, 0, 0, nullptr), 0);
  EXPECT_EQ(DnSplashTestRunState(), DN_SPLASH_FAILED);
  EXPECT_TRUE(s_failureShown);
  EXPECT_EQ(OsWindowLastHandle(), 0u);
}

}  // namespace

namespace {

// A server on another build: the run fetches its image and hands exactly
// those bytes over, as the program in the chosen folder.
TEST_F(DnSplashLoopback, AnotherBuildIsFetchedAndHandedOver) {
  g_manifest.assign(1, 0x2000);
  const ContentBytes image = ContentNoise(70000, 7);
  g_imageBuild = BuildNumber() + 1;
  auto folder = std::make_shared<ContentFolder>();
  folder->SetProgramImage(g_imageBuild, image);
  folder->Add(0x2000, VersionOf(0x2000), ContentPlain(100, 1), {});
  folder->MakeDepTable(kTableId);
  Start(folder);
  ASSERT_FALSE(HasFatalFailure());
  StartClient();
  EXPECT_EQ(DnSplashRun(0, 0, 0, nullptr), 0);
  EXPECT_EQ(DnSplashTestRunState(), DN_SPLASH_IMAGE_DONE);
  ASSERT_EQ(g_handed.size(), 1u);
  EXPECT_TRUE(g_handed[0].image == std::vector<uint8_t>(image.begin(), image.end()));
  wchar folderPath[260];
  InFolderFind(260, folderPath);
  EXPECT_EQ(g_handed[0].path, std::u16string(folderPath) + u"\\Xq");
  EXPECT_EQ(OsWindowLastHandle(), 0u);
}

}  // namespace
