#pragma once
// The compass golden pictures' fixture: the skill icon kit's archive in
// memory with the content set's UI art, drawn on screen, the recording agent
// view, the preferences at their defaults, map 1 in the instance type the
// test names, and the compass and its backdrop destroyed afterwards.
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Game/Camera/GmCamInternal.h"
#include "support/content/ContentUi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmBackdrop.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <memory>

class CompassGoldenKit : public GmSkIconKit {
 protected:
  explicit CompassGoldenKit(uint32_t instanceType = 0) : instanceType_(instanceType) {}
  bool OnScreen() const override { return true; }
  void SetUp() override {
    MsCliStartup();
    GmSkIconKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    MsCliContext* ms = MsCliGetContext();
    ms->mapId = 1;
    ms->instanceType = instanceType_;
    ms->playerNumber = 1;
  }
  void TearDown() override {
    if (compass_ && FrExists(compass_)) FrDestroy(compass_);
    backdrop_.reset();
    if (ChCliContext* c = ChCliGetContext()) {
      c->markers.SetCount(0);
      c->heroes.active.SetCount(0);
      c->waypoint = AgPosUnset();
    }
    GmCamReset();
    prefs_.reset();
    GmSkIconKit::TearDown();
  }
  void PutUiArt() {
    for (const ContentUiFile& f : ContentUiArtFiles())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
  }

  AvRecorderScope av;
  std::unique_ptr<PrDefaultsScope> prefs_;
  FrId compass_ = 0;
  std::unique_ptr<GmBackdrop> backdrop_;

 private:
  uint32_t instanceType_;
};
