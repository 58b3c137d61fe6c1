// The HUD's health and energy bars and the target frame drawn through the
// whole chain into pixels: the player's bars at 0.6 and 0.3 with pips
// running right (regeneration) and left (degeneration), and the target
// frame with a foe's health on its tinted background beside the clear
// button.
#include "Game/Windows/Hud/GmAgentStatusApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentUi.h"
#include "support/gameui/GmAgentStatusStub.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kGoldPlayer = 1, kGoldFoe = 12;

class GmAgentStatusGoldenTest : public GmSkIconKit {
 protected:
  bool OnScreen() const override { return true; }
  AvRecorderScope av;
  GmAgentStatusStub peers;
};

TEST_F(GmAgentStatusGoldenTest, PlayerBarsAndTargetFrame) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  for (const ContentUiFile& f : ContentUiArtFiles())
    if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
  archive_.Add(301080, 0, ContentAtex(128, 32, 322));
  archive_.Add(293019, 0, ContentAtex(64, 16, 323));
  av->DeclareView(kGoldPlayer);
  AvRecView* player = av->Edit(kGoldPlayer);
  player->agentKind = 219;
  player->health = AvBarRecord{0.6f, 480, 0.02f, 1, 0};
  player->energy = AvBarRecord{0.3f, 30, -0.033f, 1, 0};
  av->DeclareView(kGoldFoe);
  AvRecView* foe = av->Edit(kGoldFoe);
  foe->agentKind = 219;
  foe->health = AvBarRecord{0.75f, 600, 0, 1, 0};
  foe->colour = 0xFFD03020u;
  peers.instanceType = 1;
  peers.player = kGoldPlayer;

  const FrId health = view().Open(109, GmAgentStatusProc, 0, 0xA2000);
  const FrId energy = view().Open(108, GmAgentStatusProc, 0, 0x92000);
  for (FrId bar : {health, energy}) FrSendMsg(bar, GM_STATUS_MSG_CHARACTER, kGoldPlayer, 0);
  FrSetRect(health, Vec2{8, 100}, Vec2{240, 20});
  FrSetRect(energy, Vec2{8, 74}, Vec2{240, 20});
  const FrId target = view().Open(111, GmTargetProc);
  FrSetRect(target, Vec2{8, 8}, Vec2{240, 48});
  av->SetCurrentTarget(kGoldFoe);
  AvTargetSet(kGoldFoe);
  GameEvtAvTargetsRec rec{kGoldFoe, 1, 0, 0, kGoldFoe, 1};
  GameEvtSend<GameEvtAvTargets>(&rec);
  for (int i = 0; i < 4; ++i) Frame(250);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmAgentStatusHud.png", 256, 128, 2);
  for (FrId f : {health, energy, target}) FrDestroy(f);
}

}  // namespace
