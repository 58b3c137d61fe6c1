// The loading frame drawn into pixels on the whole drawing chain (GL
// executor): the destination's art with the status texts, and a picture of
// the map loaded, the right way up. 512 x 512, compared at 128 x 128 after a
// 4:1 box filter, within 2 a channel.
#include "Base/rtl/FileApi.h"
#include "Archive/DnBloatApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/LdApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/Png.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentPartTexture.h"
#include "support/content/ContentTerrain.h"
#include "support/content/ContentTrnTex.h"
#include "support/fixtures/DemoMapFrame.h"
#include "support/fixtures/MapFrameScope.h"
#include "support/content/ContentUi.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/LdOutsideRecorder.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kLdGoldenScreen = 512, kLdGoldenSide = 128;

// The screen averaged over 4 x 4 blocks.
PngImage LdGoldenBoxFiltered(const PngImage& screen) {
  PngImage out;
  const uint32_t step = screen.width / kLdGoldenSide;
  out.width = out.height = kLdGoldenSide;
  out.rgb.resize(size_t(kLdGoldenSide) * kLdGoldenSide * 3);
  if (!step || screen.height / step < kLdGoldenSide) return out;
  for (uint32_t y = 0; y < kLdGoldenSide; ++y)
    for (uint32_t x = 0; x < kLdGoldenSide; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        uint32_t sum = 0;
        for (uint32_t dy = 0; dy < step; ++dy)
          for (uint32_t dx = 0; dx < step; ++dx)
            sum += screen.rgb[(size_t(y * step + dy) * screen.width + x * step + dx) * 3 + c];
        out.rgb[(size_t(y) * kLdGoldenSide + x) * 3 + c] = uint8_t((sum + step * step / 2) / (step * step));
      }
  return out;
}

class LdFrameGoldenTest : public GmUiKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    // The default archive is chosen outside any event context.
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    FileSetDefaultArchive(archiveHandle_);
    GmUiKit::SetUp();
    if (!chain || !chain->Ready()) return;
    ContentUiPutArchive(&archive_);
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    TextLoadLanguageFiles(0, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(0));
    TextSetLanguage(0);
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
  FrId Open(uint32_t mission, uint32_t sameMap) {
    record_ = {mission, sameMap, 0};
    frame_ = FrCreate(0, 128, 0, LdFrameProc, reinterpret_cast<uintptr_t>(&record_), nullptr);
    return frame_;
  }
  void ExpectGolden(const char* name) {
    const PngImage screen = GrChain::Screen(device);
    ASSERT_EQ(screen.width, kLdGoldenScreen);
    EXPECT_EQ(PngCompareGolden(std::string("tests/Game/View/data/") + name, LdGoldenBoxFiltered(screen), 2), 0u);
  }

  // A map of the forge, 2 x 2 terrain chunks around the origin, its flat
  // ground 300 units below the capture's eye (z grows downward) and a ridge
  // across its far side rising 600 above it.
  void LoadMap() {
    constexpr uint32_t kMapFile = 0x3F0A0, kTextureFile = 0x3F0A1, kCells = 64;
    constexpr float kCell = 96, kHalf = kCell * kCells / 2;
    ContentClientMap client;
    client.params.x0 = client.params.y0 = -kHalf;
    client.params.x1 = client.params.y1 = kHalf;
    ContentMapFile file = ContentMapClient(MapDataForm::Stripped, ContentMapArchiveName(kMapFile), client);
    archive_.Add(kTextureFile, 0, ContentTrnTexSourceBytes(ContentTrnTexSource{90, 140, 60, 16}));
    ContentTrnPacked trn;
    trn.chunksX = trn.chunksY = kCells / 32;
    trn.heights.resize(size_t(kCells) * kCells);
    for (uint32_t r = 0; r < kCells; ++r)
      for (uint32_t c = 0; c < kCells; ++c) {
        const float x = -kHalf + float(c) * kCell, y = kHalf - float(r) * kCell;
        trn.heights[size_t(r) * kCells + c] = float(ContentTrnQuantiseHeight(x + y > 2000 ? -300 : 300));
      }
    file.chunks.push_back(
        ContentMapPackedChunk(MAP_CHUNK_TERRAIN, ContentTrnPackedBytes(trn), {ContentMapArchiveName(kTextureFile)}));
    const ContentBytes packed = ContentMapFileBytes(file);
    archive_.Add(kMapFile, 0, packed);
    ASSERT_NE(DnBloatGetExpanders()->MapBloatFile(kMapFile, uint32_t(packed.size()), packed.data()), 0);
    mapScope_ = std::make_unique<MapFrameScope>();
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kMapFile, name);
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
  // Sky over grass, a red mark at the top left: the picture's way up shows.
  archive_.Add(LdArtFileName(mission->words[MISSION_W_ZONE_SUBKIND]), 0,
               ContentPartTexture(PIXEL_ARGB8888, 256, 128, 1, [](uint32_t x, uint32_t y, uint32_t) {
                 if (x < 48 && y < 24) return 0xFFD02020u;
                 return y < 64 ? 0xFF000000u | (0x40 + y) << 8 | 0xC0 + y : 0xFF207020u;
               }));
  // The band: dark, fading to clear downwards.
  archive_.Add(205453, 0, ContentPartTexture(PIXEL_ARGB8888, 8, 32, 1, [](uint32_t, uint32_t y, uint32_t) {
                 return uint32_t(0xE0 - y * 7) << 24 | 0x101018u;
               }));
  Open(1, 0);
  outside_->status = {1, 40, 2, 300 * 1024, 2048, 12};
  for (int i = 0; i < 4; ++i) {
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
