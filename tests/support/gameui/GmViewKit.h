#pragma once
// The game view's fixture: the game-UI kit with the view's world calls
// recorded (GmViewWorldRecorder) and the real game view created under the
// root as the Game frame creates it (child 6, style 128, layer -1, the
// mission-connect flags as its data), on a map the test chooses, with the
// preferences at their defaults.
//
//   class MyViewTest : public GmViewKit {};
//   TEST_F(MyViewTest, X) {
//     OnMap(kGmViewKitMap, 0);
//     CreateView();
//     Frame();
//     EXPECT_EQ(world().Names(), ...);
//   }
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Game/View/GmViewApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmViewWorldRecorder.h"

#include <memory>

class GmViewKit : public GmUiKit {
 protected:
  // An outpost map of the constant tables.
  static constexpr uint32_t kGmViewKitMap = 1;

  void SetUp() override {
    MsCliStartup();  // the context's mission client is made with the context
    GmUiKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    world_ = std::make_unique<GmViewWorldRecorder>();
    OnMap(kGmViewKitMap, 0);
  }
  void TearDown() override {
    if (view_ && FrExists(view_)) FrDestroy(view_);
    view_ = 0;
    world_.reset();
    prefs_.reset();
    GmUiKit::TearDown();
  }
  // The map client on `map` in `instanceType`, the player number 1.
  static void OnMap(uint32_t map, uint32_t instanceType) {
    MsCliContext* ms = MsCliGetContext();
    ms->mapId = map;
    ms->instanceType = instanceType;
    ms->playerNumber = 1;
  }
  static void Observing(bool on) {
    MsCliContext* ms = MsCliGetContext();
    ms->instanceFlags = on ? (ms->instanceFlags | MS_CLI_FLAG_OBSERVING) : (ms->instanceFlags & ~MS_CLI_FLAG_OBSERVING);
  }
  FrId CreateView(uint32_t connectFlags = 0) {
    view_ = FrCreate(0, 128, 6, GmViewProcOwn, connectFlags, u"GmView");
    FrSetLayer(view_, -1);
    return view_;
  }
  // The player's own agent: the character of player 1.
  static void OwnAgent(uint32_t agent) {
    ChCliContext* ch = ChCliGetContext();
    ch->players.GrowToCount(2);
    ch->players[1].agentId = agent;
  }
  FrId gameView() const { return view_; }
  bool WindowOpen(uint32_t kind) const { return GmViewFindWindow(view_, kind) != 0; }
  FrId Child(uint32_t id) const { return FrGetChild(view_, int32_t(id)); }
  GmViewWorldRecorder& world() { return *world_; }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
  std::unique_ptr<GmViewWorldRecorder> world_;
  FrId view_ = 0;
};
