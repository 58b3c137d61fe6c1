// The game view on the whole drawing chain: a forge map under the game
// camera following the player's agent, drawn by the view's own frame (map
// update, agent collection, the main pass and post-processing), with the
// player's HUD over it.
#include "Client/Event/GameEventApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Map/MapApi.h"
#include "Ui/UiArtApi.h"
#include "Host/Win/HostWinApi.h"
#include "support/agentview/AvTestView.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentEnv.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentUi.h"
#include "support/fixtures/SlopeMap.h"
#include "support/gameui/GmViewKit.h"
#include "support/worldstate/WsStandingAgent.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kGmViewGoldenPlayer = 40;
constexpr uint32_t kGmViewGoldenModelFile = 0x3F010;
constexpr uint32_t kGmViewGoldenTextureFile = 0x3F011;
constexpr uint32_t kGmViewGoldenFigureColour = 0xFFB03030;

// The test character's cube grown to a figure 40 wide and 80 tall, standing
// on its origin (z grows downward), in a red texture of the archive: a
// texture the archive lacks draws black.
ContentModel GmViewGoldenFigure() {
  ContentModel m = AvKitCharacter();
  m.textureNames = {ContentMapArchiveName(kGmViewGoldenTextureFile)};
  for (ContentVec3& p : m.geosets[0].positions) {
    p[0] *= 20;
    p[1] *= 20;
    p[2] = (p[2] - 1) * 40;
  }
  return m;
}

class GmViewGoldenTest : public GmViewKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    // The agent's model comes from the default archive, set outside the
    // event context the kit makes.
    archiveHandle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archiveHandle_);
    FileSetDefaultArchive(archiveHandle_);
    AvKitPutModel(&archive_, GmViewGoldenFigure(), kGmViewGoldenModelFile);
    archive_.Add(kGmViewGoldenTextureFile, 0, ContentSolidDds(8, kGmViewGoldenFigureColour));
    // The UI's art and forms, so the HUD over the view is drawn as in make run.
    for (ContentUiFile& f : ContentUiArtFiles()) archive_.Add(f.id, 0, std::move(f.bytes));
    GmViewKit::SetUp();
  }
  void TearDown() override {
    GmViewTestSetWorld(nullptr);
    if (gameView()) FrDestroy(gameView());
    if (managerStarted_) AvManagerShutdown(), AvCharShutdown();
    AgWorldClear(1);
    PostProcShutdown();
    MapSetCurrent(nullptr);
    GmViewKit::TearDown();
    if (archiveHandle_) HandleClose(archiveHandle_);
    // The chain's game window posts a quit as it closes; left in the queue it
    // would end the next test's event context at its first step.
    HostMsg message;
    while (HostPeekMessage(&message, true)) {
    }
  }
  // The player's agent: a character view of a figure 80 units tall at (x, y).
  bool Player(MapState* map, float x, float y) {
    const MapRect r = map->params.bounds;
    AgSetMapBounds(r.x0, r.y0, r.x1, r.y1);
    AvManagerInit();
    managerStarted_ = true;
    AgCreateAgent(WsStandingAgent(kGmViewGoldenPlayer, GD_AGENT_KIND_PLAIN, 0, x, y));
    AvCharCreateTemplate();
    auto* v = new AvCharView(kGmViewGoldenPlayer, 0, 1, 0);
    if (!AvManagerAdd(v)) return false;
    HModel m = AvKitModel(kGmViewGoldenModelFile, v->position);
    v->SetModel(m);
    HandleClose(m);
    return true;
  }

  MemArchive archive_;
  HArchive archiveHandle_ = nullptr;
  bool managerStarted_ = false;
};

TEST_F(GmViewGoldenTest, AForgeMapUnderTheGameCamera) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  ScreenSize(512, 384);
  MapState* map = SlopeMapMakeCurrent(1);
  ASSERT_TRUE(map);
  const Vec2 middle = SlopeMapLookDown(map);
  ASSERT_TRUE(Player(map, middle.x, middle.y));
  PostProcInit();
  // The real world calls, the game camera's among them.
  GmViewWorld world = GmViewWorldReal();
  GmViewTestSetWorld(&world);
  // The content's forms place the HUD as make run shows it.
  wchar forms[FILE_NAME_CHARS];
  FileIdToName(UI_ART_FORM_FILE, forms);
  FrLoadFormFile(forms);
  CreateView();
  // On arrival the agent view names the player's agent as its focus; the
  // game camera follows it from then on.
  Frame();
  GameEvtSend<GameEvtAvFocusAgent>(kGmViewGoldenPlayer);
  for (int i = 0; i < 4; ++i) Frame();
  // Reduced 4 : 1, so the picture keeps the layout and not each rasterised edge.
  GrChain::ExpectCornerReduced(device, "tests/Game/View/data/GmViewForgeMap.png", 512, 384, 2, 4);
}

}  // namespace
