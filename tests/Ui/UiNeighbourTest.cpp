// The neighbour slots: the stand-ins the program runs with until the
// subsystems above the shell fill them, and the filling itself.
#include "Ui/DlgOptApi.h"
#include "Ui/UiApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <cmath>

namespace {

class UiNeighbourTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    XqInstallThrowingAssertHook();
    UiNeighbourNullTestReset();
  }
  void TearDown() override {
    UiNeighbourNullTestReset();
    FrKit::TearDown();
  }
};

struct UiNbRecorded {
  std::vector<float> fovs;
  std::vector<uint32_t> cacheKeys;
};
// Slots hold plain function pointers with no context argument, so what the recorders hear has to
// go into a global.
UiNbRecorded g_uiNbRecorded;
void UiNbRecordFov(float degrees) { g_uiNbRecorded.fovs.push_back(degrees); }
HGrTexture UiNbRecordFind(uint32_t key) {
  g_uiNbRecorded.cacheKeys.push_back(key);
  return nullptr;
}

TEST_F(UiNeighbourTest, LoadingStandInClosesItsFrameOnFinishAndPassesTheRestOn) {
  const FrId parent = Create(0, 0);
  const FrId loading = FrCreate(parent, 128, 0, LdFrameProc, 0, u"Loading");
  FrSetRect(loading, {0, 0}, {100, 100});
  Frame();
  EXPECT_TRUE(FrExists(loading));
  EXPECT_EQ(FrSendMsg(loading, 71, 0, 0), 0u);  // not its message: passed on, nobody answers
  EXPECT_TRUE(FrExists(loading));
  FrSendMsg(loading, 70, 0, 0);
  // The closing is checked only after a frame has run, so the test does not demand that the frame
  // vanish inside the message call itself.
  Frame();
  EXPECT_FALSE(FrExists(loading));
  EXPECT_TRUE(FrExists(parent));
}

TEST_F(UiNeighbourTest, ContextsAreMadeOnceAndGoTogether) {
  struct Case {
    const char* name;
    void (*create)();
    const char* assertion;
  };
  const Case cases[] = {
      {"game-UI", GmContextConstruct, "GmContextConstruct"},
      {"tournament", AtnContextCreate, "AtnContextCreate"},
      {"guild", GuildContextCreate, "GuildContextCreate"},
      {"observer", ObContextCreate, "ObContextCreate"},
      {"help guide", GmHelpGuideContextCreate, "GmHelpGuideContextCreate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.create();
    // A second creation while the context lives must assert, and the message must contain the name
    // of the create function.
    EXPECT_XQ_ASSERT(c.create(), c.assertion);
  }
  const UiNeighbourNullCounts made = UiNeighbourNullState();
  // One of each kind: the refused second calls must not have raised a count.
  EXPECT_EQ(made.gmContexts + made.atnContexts + made.guildContexts + made.obContexts + made.helpGuideContexts, 5u);
  GmContextReset();
  EXPECT_EQ(UiNeighbourNullState().gmContextResets, 1u);
  GmContextDestroy();
  GmContextConstruct();  // a new life after the destruction
  // This would assert if the tournament context had outlived the game-UI context destroyed above.
  AtnContextCreate();
  // The count follows living contexts, not creations: two were constructed here, but one was
  // destroyed in between.
  EXPECT_EQ(UiNeighbourNullState().gmContexts, 1u);
  GmContextDestroy();
}

TEST_F(UiNeighbourTest, CameraAndTextureCacheStandIns) {
  GmApiSetCameraFov(70);
  GmApiSetCameraRate(0.5f);
  EXPECT_EQ(UiNeighbourNullState().cameraFov, 70);
  EXPECT_EQ(UiNeighbourNullState().cameraRate, 0.5f);

  const Vec3 point = {10, 20, -30};
  GmCamView view{};
  GmApiCamViewOfPoint(&point, &view);
  // The eye stands 200 below the point along y, 20 - 200 = -180, with x and z unchanged.
  EXPECT_FLOAT_EQ(view.eye.y, -180);
  EXPECT_FLOAT_EQ(view.eye.x, 10);
  EXPECT_FLOAT_EQ(view.eye.z, -30);
  // The view maps the point straight ahead, 200 units away.
  const float* r2 = view.view.m[2];
  // The third matrix row, with its translation in the fourth element, gives the depth in view
  // space. The absolute value below accepts either sign convention.
  const float depth = r2[0] * point.x + r2[1] * point.y + r2[2] * point.z + r2[3];
  EXPECT_NEAR(std::fabs(depth), 200, 1e-3);

  // Two acquires and one release leave one reference while the cache is trimmed and searched. The
  // next release uses it up, so the one after that must assert.
  GmApiTextureCacheAcquire();
  GmApiTextureCacheAcquire();
  GmApiTextureCacheRelease();
  GmApiTrimTextureCache();
  EXPECT_EQ(GmCtlTextureCacheFind(7), nullptr);
  GmApiTextureCacheRelease();
  EXPECT_XQ_ASSERT(GmApiTextureCacheRelease(), "released more often");
}

TEST_F(UiNeighbourTest, ARecorderInASlotSeesTheCallsUntilTakenOut) {
  // The recorder's global is not covered by the fixture's reset, so it is cleared here.
  g_uiNbRecorded = {};
  const UiNeighbourTable recorder = {.gmApiSetCameraFov = UiNbRecordFov, .gmCtlTextureCacheFind = UiNbRecordFind};
  UiNeighbourFill(recorder);
  GmApiSetCameraFov(55);
  GmCtlTextureCacheFind(0x1234);
  EXPECT_EQ(UiNeighbourNullState().cameraFov, 60);  // the stand-in heard nothing
  // A slot takes one function at a time, and offering the very function it already holds is
  // refused too.
  EXPECT_XQ_ASSERT(UiNeighbourFill({.gmApiSetCameraFov = UiNbRecordFov}), "gmApiSetCameraFov filled twice");
  UiNeighbourUnfill(recorder);
  GmApiSetCameraFov(65);
  EXPECT_EQ(g_uiNbRecorded.fovs, (std::vector<float>{55}));
  EXPECT_EQ(g_uiNbRecorded.cacheKeys, (std::vector<uint32_t>{0x1234}));
  EXPECT_EQ(UiNeighbourNullState().cameraFov, 65);
  EXPECT_EQ(UiNeighbours().gmApiSetCameraFov, UiNeighbourNullTable().gmApiSetCameraFov);
  // Taking out what is not there is the caller's mistake.
  EXPECT_XQ_ASSERT(UiNeighbourUnfill(recorder), "holds another function");
}

// Every frame procedure that stands in or waits for its screen passes each
// message on, so a procedure under it answers.
TEST_F(UiNeighbourTest, PassOnProceduresForwardEveryMessage) {
  const std::pair<const char*, FrProc> procs[] = {
      {"LdStatusIndicatorProc", LdStatusIndicatorProc},
      {"GmViewProc", GmViewProc},           {"CharCreateProc", CharCreateProc},
      {"StoreFrameProc", StoreFrameProc},
  };
  for (const auto& [name, proc] : procs) {
    SCOPED_TRACE(name);
    Script(1, 71, Answer(0x71));
    Script(1, 90, Answer(0x90));
    // Twin frames under procedure 1, the pass-on procedure on one of them.
    const FrId plain = Create(0, 1);
    const FrId covered = Create(0, 1);
    FrAddHandler(covered, proc, 0);
    // Clearing here keeps creation and the attaching of the extra handler, which only one twin
    // goes through, out of the comparison.
    ClearLog();
    for (FrId f : {plain, covered}) {
      EXPECT_EQ(FrSendMsg(f, 71, 0, 0), 0x71u);
      EXPECT_EQ(FrSendMsg(f, 90, 0, 0), 0x90u);
      FrSetRect(f, {0, 0}, {50, 50});
    }
    Frame();
    Frame();
    // Comparing whole logs also covers messages the frame system sends by itself, such as those
    // caused by sizing, which the two explicit sends would miss.
    EXPECT_EQ(Messages(covered), Messages(plain));
    FrDestroy(plain);
    FrDestroy(covered);
  }
}

}  // namespace
