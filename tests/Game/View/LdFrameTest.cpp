// The map-loading frame: its children, the art it shows, the download status
// it reports, its fade and what it puts back when it goes.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Game/View/LdApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/LogLines.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/LdOutsideRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LdFrameTest : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    outside_ = std::make_unique<LdOutsideRecorder>();
  }
  void TearDown() override {
    if (frame_ && FrExists(frame_)) FrDestroy(frame_);
    outside_.reset();
    GmUiKit::TearDown();
  }
  FrId Open(uint32_t mission, uint32_t sameMap = 0, uint32_t announce = 0) {
    record_ = {mission, sameMap, announce};
    frame_ = FrCreate(0, 128, 0, LdFrameProc, reinterpret_cast<uintptr_t>(&record_), nullptr);
    return frame_;
  }
  FrId Child(int32_t id) const { return FrGetChild(frame_, id); }
  static std::string TextOf(FrId text) {
    Array<wchar> source;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? GmTextSpy(source.Data()) : "";
  }
  LdOutsideRecorder& outside() { return *outside_; }

  GameEvtMissionConnectingRec record_{};
  FrId frame_ = 0;

 private:
  std::unique_ptr<LdOutsideRecorder> outside_;
};

// A mission whose art kind is `kind`; 0 when the table has none.
uint32_t LdTestMissionOfKind(uint32_t kind) {
  for (uint32_t id = 1; id <= 876; ++id)
    if (const ConstMissionRec* m = ConstGetMission(id); m && m->words[MISSION_W_ZONE_SUBKIND] == kind) return id;
  return 0;
}

TEST(LdArtFileName, EachKindHasItsFileAndUnknownKindsShowKindZeros) {
  const struct {
    uint32_t kind, file;
  } cases[] = {{0, 134761}, {7, 134765}, {8, 164522}, {11, 164518}, {12, 205497}, {16, 205499}, {17, 283969},
               {20, 283973}, {21, 293929}, {22, 337363}, {25, 337359}, {26, 369352}, {27, 134761}, {99, 134761}};
  for (const auto& c : cases) EXPECT_EQ(LdArtFileName(c.kind), c.file) << "kind " << c.kind;
}

// The shell reaches the frame and the indicator through its slots, filled
// when the library is linked.
TEST(LdSlots, TheShellsSlotsHoldTheLoadingFrameAndTheIndicator) {
  EXPECT_EQ(UiNeighbours().ldFrameProc, LdFrameOwnProc);
  EXPECT_EQ(UiNeighbours().ldStatusIndicatorProc, LdStatusIndicatorOwnProc);
  EXPECT_NE(UiNeighbours().ldStatusIndicatorEnable, UiNeighbourNullTable().ldStatusIndicatorEnable);
}

TEST_F(LdFrameTest, CreationBuildsTheChildrenLimitsTheFrameRateAndStartsTracking) {
  const HGrDevice dev = FrGetDevice();
  GrDeviceSetOption(dev, 0, 3, 0);
  GrDeviceSetOption(dev, 2, 3, 25);
  Open(LdTestMissionOfKind(3), 0, 1);
  EXPECT_EQ(outside().calls, (std::vector<std::string>{"flush", "cancel", "start(1, 1)"}));
  EXPECT_EQ(GrDeviceGetModeOption(dev, 0, 3), 60u);
  EXPECT_EQ(GrDeviceGetModeOption(dev, 2, 3), 60u);
  Frame();

  std::vector<int32_t> order;
  for (FrId c : Walk(frame_, 1, 5)) order.push_back(FrGetChildId(c));
  EXPECT_EQ(order, (std::vector<int32_t>{6, 1, 3, 2, 4, 5, 8, 0}));
  EXPECT_FALSE(FrIsVisible(Child(LD_CHILD_SERVER))) << "hidden until the address is known";
  EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), "680{}");
  const LdFrameTestState state = LdFrameTestGetState();
  EXPECT_EQ(state.frame, frame_);
  EXPECT_EQ(state.flags, LD_FLAG_BUILT);
  EXPECT_EQ(state.artFile, LdArtFileName(3));

  outside().Forget();
  FrDestroy(frame_);
  EXPECT_EQ(outside().calls, std::vector<std::string>{"stop"});
  EXPECT_EQ(GrDeviceGetModeOption(dev, 0, 3), 25u) << "both modes get mode 2's old limit";
  EXPECT_EQ(GrDeviceGetModeOption(dev, 2, 3), 25u);
  EXPECT_EQ(LdFrameTestGetState().count, 0u);
}

TEST_F(LdFrameTest, TheServerAddressShowsOnceKnown) {
  Open(1);
  Frame();
  EXPECT_FALSE(FrIsVisible(Child(LD_CHILD_SERVER)));
  outside().serverIp = 0x7F000102;
  Frame();
  EXPECT_TRUE(FrIsVisible(Child(LD_CHILD_SERVER)));
  EXPECT_EQ(TextOf(Child(LD_CHILD_SERVER)), "8{7:\"127.0.1.2\"}");
}

// The status texts by phase; the download phase in KB below 1000 KB and in
// MB with a tenth from there; the layer's unknown phases show as connecting;
// a negative count of files left shows as no count.
TEST_F(LdFrameTest, ThePhaseTextFollowsTheDownloadStatus) {
  Open(1);
  const struct {
    uint32_t phase, bytes, rate;
    int32_t filesLeft;
    std::string phaseText, filesText;
  } cases[] = {
      {0, 0, 0, -1, "680{}", "1{}"},
      {2, 1023999, 1535, 12, "681{1:999,2:1}", "686{1:12}"},
      {2, 1024000, 1536, 3, "682{1:1,2:0,3:2}", "686{1:3}"},
      {2, 5 * 1024000 + 7 * 102400, 0, 0, "682{1:5,2:7,3:0}", "686{1:0}"},
      {2, 0, 0, -2, "681{1:0,2:0}", "1{}"},
      {2, 0, 0, INT32_MIN, "681{1:0,2:0}", "1{}"},
      {3, 0, 0, -1, "683{}", "1{}"},
      {4, 0, 0, -1, "684{}", "1{}"},
      {5, 0, 0, -1, "685{}", "1{}"},
      {1, 0, 0, -1, "680{}", "1{}"},
      {6, 0, 0, -1, "680{}", "1{}"},
  };
  uint32_t counter = 0;
  LogLines log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phaseText);
    outside().status = {++counter, 50, c.phase, c.bytes, c.rate, c.filesLeft};
    AdvanceMs(100);
    Frame();
    EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), c.phaseText);
    EXPECT_EQ(TextOf(Child(LD_CHILD_FILES)), c.filesText);
    EXPECT_EQ(CtlGetMsg70(Child(LD_CHILD_PROGRESS)), 50u);
  }
  size_t phase1 = 0, phase6 = 0;
  for (const std::string& line : log.Lines()) {
    phase1 += line.find("phase 1 is not known") != std::string::npos;
    phase6 += line.find("phase 6 is not known") != std::string::npos;
  }
  EXPECT_NE(phase1, 0u);
  EXPECT_EQ(phase6, 0u) << "logged once, not for every frame";
}

// No update within 100 ms of the last one, nor without a new counter.
TEST_F(LdFrameTest, TheStatusUpdatesAtMostEvery100MsAndOnlyOnAChange) {
  Open(1);
  outside().status = {1, 0, 3};
  AdvanceMs(100);
  Frame();
  ASSERT_EQ(TextOf(Child(LD_CHILD_PHASE)), "683{}");
  outside().status = {2, 0, 4};
  AdvanceMs(50);
  Frame();
  EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), "683{}") << "50 ms after the last update";
  AdvanceMs(50);
  Frame();
  EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), "684{}");
  outside().status = {2, 0, 5};
  AdvanceMs(500);
  Frame();
  EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), "684{}") << "the same counter";
}

// The art's texture rectangle leaves out the outer half texel; the picture
// is 1024 x 768, covering the screen.
TEST_F(LdFrameTest, TheArtShowsItsTextureRectangleAtItsSize) {
  Open(LdTestMissionOfKind(5));
  EXPECT_EQ(LdFrameTestGetState().artFile, LdArtFileName(5));
  Frame();
  const std::vector<HGrModel> models = LayerModels(Child(LD_CHILD_ART), 5);
  ASSERT_EQ(models.size(), 1u);
  const std::vector<FrKitVertex> corners = {{0, 0, 0, 0.5f / 1024, 1 - 1.0f / 512},
                                            {1024, 0, 0, 1 - 1.0f / 1024, 1 - 1.0f / 512},
                                            {0, 768, 0, 0.5f / 1024, 0.5f / 512},
                                            {1024, 768, 0, 1 - 1.0f / 1024, 0.5f / 512}};
  EXPECT_EQ(ModelVertices(models[0]), corners);
}

// The server's same-map word without a map loaded shows the art.
TEST_F(LdFrameTest, APictureOfTheMapWithoutAMapShowsTheArt) {
  const HGrDevice dev = FrGetDevice();
  const uint32_t mode = GrDeviceGetMode(dev);
  const uint32_t features = GrDeviceGetOption(dev, 19);
  GrDeviceSetOption(dev, mode, 19, features | 0x80000);
  LogLines log;
  Open(LdTestMissionOfKind(2), 1);
  GrDeviceSetOption(dev, mode, 19, features);
  EXPECT_EQ(LdFrameTestGetState().artFile, LdArtFileName(2));
  bool logged = false;
  for (const std::string& line : log.Lines()) logged |= line.find("without a map") != std::string::npos;
  EXPECT_TRUE(logged);
}

// The bar centred with its top h / 48 under the frame's top, the phase text
// under its left end, the files text under its right end unless the two
// would overlap; the band across the top.
TEST_F(LdFrameTest, TheLayoutHidesTheFilesTextWhereItWouldOverlap) {
  Open(1);
  Frame();
  CtlTextSetTextLayout(Child(LD_CHILD_PHASE), u"Downloading");
  CtlTextSetTextLayout(Child(LD_CHILD_FILES), u"12 files left");
  FrRequestLayout(frame_);
  Frame();
  Vec2 bar{}, barSize{}, phase{}, phaseSize{}, files{}, filesSize{}, band{}, bandSize{};
  FrGetGeometry(Child(LD_CHILD_PROGRESS), &bar, &barSize, nullptr, nullptr);
  FrGetGeometry(Child(LD_CHILD_PHASE), &phase, &phaseSize, nullptr, nullptr);
  FrGetGeometry(Child(LD_CHILD_FILES), &files, &filesSize, nullptr, nullptr);
  FrGetGeometry(Child(LD_CHILD_BAND), &band, &bandSize, nullptr, nullptr);
  EXPECT_FLOAT_EQ(bar.x + barSize.x / 2, 512);
  EXPECT_FLOAT_EQ(bar.y + barSize.y, 768 - 16);
  EXPECT_FLOAT_EQ(phase.x, bar.x);
  EXPECT_FLOAT_EQ(phase.y + phaseSize.y, bar.y - 4);
  EXPECT_FLOAT_EQ(files.x + filesSize.x, bar.x + barSize.x);
  EXPECT_FLOAT_EQ(files.y + filesSize.y, bar.y - 4);
  EXPECT_GT(phaseSize.x, 0);
  EXPECT_TRUE(FrIsVisible(Child(LD_CHILD_FILES)));
  EXPECT_FLOAT_EQ(band.y, 668);
  EXPECT_FLOAT_EQ(bandSize.x, 1024);
  EXPECT_FLOAT_EQ(bandSize.y, 100);

  std::u16string wide(200, u'W');
  CtlTextSetTextLayout(Child(LD_CHILD_PHASE), wide.c_str());
  FrRequestLayout(frame_);
  Frame();
  EXPECT_FALSE(FrIsVisible(Child(LD_CHILD_FILES)));
}

// Message 70 fades the frame out over 1.5 s and it removes itself; a close
// before the frame is built only marks it closing.
TEST_F(LdFrameTest, CloseFadesTheFrameOutAndItRemovesItself) {
  Open(1);
  Frame();
  FrSendMsg(frame_, 70, 0, 0);
  EXPECT_EQ(LdFrameTestGetState().flags, LD_FLAG_BUILT | LD_FLAG_CLOSING);
  outside().status = {7, 0, 3};
  const auto step = [this] { AdvanceMs(16), Frame(16); };
  for (int i = 0; i < 47; ++i) step();  // 0.75 s
  EXPECT_EQ(TextOf(Child(LD_CHILD_PHASE)), "680{}") << "no status while closing";
  EXPECT_NEAR(FrGetOpacity(frame_), 0.5f, 0.05f) << "half way through the 1.5-s fade";
  for (int i = 0; i < 60 && FrExists(frame_); ++i) step();
  EXPECT_FALSE(FrExists(frame_));
  EXPECT_EQ(LdFrameTestGetState().count, 0u);

  FrMsgRec close{0, 70, nullptr, 0, 0, 0};
  LdFrameOwnProc(&close, 0, 0);
  EXPECT_EQ(LdFrameTestGetState().flags, LD_FLAG_CLOSING);
  Open(1);
  EXPECT_EQ(LdFrameTestGetState().flags, LD_FLAG_BUILT) << "a new frame starts afresh";
}

}  // namespace
