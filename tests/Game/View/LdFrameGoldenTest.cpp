// The loading frame drawn into pixels on the whole drawing chain (GL
// executor): the destination's art with the status texts, and a picture of
// the map loaded, the right way up. 512 x 512, compared at 128 x 128 after a
// 4:1 box filter, within 2 a channel.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/LdApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/Png.h"
#include "support/chain/GrChain.h"
#include "support/fixtures/DemoMapFrame.h"
#include "support/fixtures/MapFrameScope.h"
#include "support/content/ContentUi.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/LdGoldenArt.h"
#include "support/gameui/LdOutsideRecorder.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kLdGoldenScreen = 512, kLdGoldenSide = 128;

class LdFrameGoldenTest : public GmUiKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    // The default archive is chosen outside any event context.
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    FileSetDefaultArchive(archiveHandle_);
    GmUiKit::SetUp();
    if (!chain || !chain->Ready()) return;
    // The program's limited pixel work a frame, from a fresh budget: an
    // earlier test may have spent it or lifted the limit.
    GrTextureSetUnpackBudget(1);
    GrTex2dBudgetResetHook(0);
    ContentUiPutArchive(&archive_, ContentUiTexts::kIds);
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    TextLoadLanguageFiles(0, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(0));
    TextSetLanguage(0);
    // The "Loading" form places the server's address and the mission's name.
    wchar forms[FILE_NAME_CHARS];
    FileIdToName(UI_ART_FORM_FILE, forms);
    FrLoadFormFile(forms);
    outside_ = std::make_unique<LdOutsideRecorder>();
    ScreenSize(kLdGoldenScreen, kLdGoldenScreen);
  }
  void TearDown() override {
    if (frame_ && FrExists(frame_)) FrDestroy(frame_);
    if (mapScope_) MapSetCurrent(nullptr);
    mapScope_.reset();
    outside_.reset();
    GmUiKit::TearDown();
    HandleCloseSafe(archiveHandle_);
  }
  // The shell's backdrop (child 8) is left out of the pictures: its texture is
  // whatever the renderer's name cache first kept under its file name in
  // this process, which other suites' archives decide.
  FrId Open(uint32_t mission, uint32_t sameMap) {
    record_ = {mission, sameMap, 0};
    frame_ = FrCreate(0, 128, 0, LdFrameProc, reinterpret_cast<uintptr_t>(&record_), nullptr);
    FrShow(FrGetChild(frame_, LD_CHILD_BACKDROP), 0);
    return frame_;
  }
  void ExpectGolden(const char* name) {
    const PngImage screen = GrChain::Screen(device);
    ASSERT_EQ(screen.width, kLdGoldenScreen);
    const PngImage small = LdGoldenBoxFiltered(screen, kLdGoldenSide);
    EXPECT_EQ(PngCompareGolden(std::string("tests/Game/View/data/") + name, small, 2), 0u);
  }

  void LoadMap() {
    const uint32_t file = LdGoldenPutRidgeMap(&archive_);
    ASSERT_NE(file, 0u);
    mapScope_ = std::make_unique<MapFrameScope>();
    wchar name[FILE_NAME_CHARS];
    FileIdToName(file, name);
    ASSERT_TRUE(MapLoad(name, 0, nullptr, 0));
  }

  MemArchive archive_;
  std::unique_ptr<MapFrameScope> mapScope_;
  HArchive archiveHandle_ = nullptr;
  std::unique_ptr<LdOutsideRecorder> outside_;
  GameEvtMissionConnectingRec record_{};
  FrId frame_ = 0;
};

TEST_F(LdFrameGoldenTest, TheArtWithTheFilesRemaining) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const ConstMissionRec* mission = ConstGetMission(1);
  ASSERT_TRUE(mission);
  LdGoldenPutArt(&archive_, mission->words[MISSION_W_ZONE_SUBKIND]);
  Open(1, 0);
  outside_->status = {1, 40, 2, 300 * 1024, 2048, 12};
  outside_->serverIp = 0x7F000102;
  for (int i = 0; i < 20; ++i) {
    AdvanceMs(100);
    Frame(100);
  }
  ExpectGolden("LdFrameArt.png");
}

// The map loaded seen from one corner towards the other: the ground below
// the horizon, the ridge rising into the sky beyond.
TEST_F(LdFrameGoldenTest, APictureOfTheMapTheRightWayUp) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  ASSERT_NO_FATAL_FAILURE(LoadMap());
  // The map was on screen before: its terrain is built for the view.
  Array<HandleRec*> drawn(64);
  for (int i = 0; i < 3; ++i) DemoMapDrawFrame(device, {-3072, -3072, 0}, {3072, 3072, 0}, 0.016f, &drawn);
  const uint32_t mode = GrDeviceGetMode(device), features = GrDeviceGetOption(device, 19);
  GrDeviceSetOption(device, mode, 19, features | 0x80000);
  Open(1, 1);
  GrDeviceSetOption(device, mode, 19, features);
  EXPECT_EQ(LdFrameTestGetState().artFile, 0u);
  for (int i = 0; i < 3; ++i) {
    AdvanceMs(100);
    Frame(100);
  }
  ExpectGolden("LdFrameMap.png");
}

}  // namespace
