#pragma once
// The game view's mouse and drop suites' fixture: the view's kit (the real
// view, its world calls recorded) over the recording agent view, with the
// player's own character in the real character client (player 1 on agent 30,
// GmWalkWire: ground walks show the recorder's marker and send message 68)
// and a character view of it. The game-view stand-in takes no mouse input, so
// presses reach the view. Points are view points (-1..1), turned into root
// points for the input driver by Root.
#include "Game/Camera/GmCamInternal.h"
#include "Game/View/GmViewInternal.h"
#include "support/gameui/GmViewKit.h"
#include "support/gameui/GmWalkWire.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <memory>

class GmViewMouseKit : public GmViewKit {
 protected:
  static constexpr uint32_t kOwnAgent = GmWalkWire::kOwnAgent;
  static constexpr uint32_t kOwnPlayer = 1;

  void SetUp() override {
    GmViewKit::SetUp();
    av_ = std::make_unique<AvRecorderScope>();
    wire_ = std::make_unique<GmWalkWire>();
    GmWalkTestForget();  // movement input keeps its last destination past a reset
    AvRecorder::Get().CreateChar(kOwnAgent, 0, kOwnPlayer);
    FrSetMouseMask(view().frame(), 0, uint32_t(-1));
    CreateView();
    Frame();  // lays the view out over the screen
    // Without a form the clock fills the screen over everything; placed by
    // the form it is a small corner. The pieces not built yet take no mouse.
    FrSetMouseMask(Child(GM_CHILD_CLOCK), 0, ~0u);
    // So do the HUD bars' slots (the bars measure the whole screen without a form).
    for (uint32_t bar : {GM_CHILD_SKILL_BAR, GM_CHILD_WEAPON_BAR})
      if (const FrId frame = Child(bar)) {
        FrSetMouseMask(frame, 0, ~0u);
        for (FrId slot = FrGetRelative(frame, 1, 0); slot; slot = FrGetRelative(frame, 5, slot))
          FrSetMouseMask(slot, 0, ~0u);
      }
    world().lines.clear();
  }
  void TearDown() override {
    if (gameView() && FrExists(gameView())) FrDestroy(gameView());
    wire_.reset();
    av_.reset();
    GmWalkTestForget();
    GmViewKit::TearDown();
  }
  static Vec2 Root(Vec2 at) {
    const Vec2 screen = FrGetScreenSize();
    return Vec2{(at.x + 1) * 0.5f * screen.x, (at.y + 1) * 0.5f * screen.y};
  }
  // A character view of `agent` that the view can select.
  static AvRecView& Agent(uint32_t agent, uint32_t player = 0) {
    AvRecorder::Get().CreateChar(agent, 0, player);
    return *AvRecorder::Get().Edit(agent);
  }
  static GmViewState& State() { return GmViewMutableState(); }
  static GmCamState& Cam() { return GmCamGet()->state; }
  GmWalkWire& wire() { return *wire_; }

 private:
  std::unique_ptr<AvRecorderScope> av_;
  std::unique_ptr<GmWalkWire> wire_;
};
