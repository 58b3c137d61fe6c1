#pragma once
// The game view's keyboard fixture: the game view's kit with the default
// key map installed, movement input's neighbours recorded (walk) and its
// state forgotten around each test, and the player number the recorder
// knows. Down and Up press and release physical keys (released at the end);
// TickLines is one tick of the view and the movement lines it made.
#include "Client/Const/ConstApi.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/View/GmWalkInternal.h"
#include "support/gameui/GmSeamRecorder.h"
#include "support/gameui/GmViewKit.h"
#include "support/gameui/GmWalkKeysKit.h"

#include <vector>


class GmViewKeysKit : public GmViewKit {
 protected:
  void SetUp() override {
    GmViewKit::SetUp();
    FrGetKeyMap(FR_KEY_COUNT, savedMap_);
    FrSetKeyMap(CONST_KEY_ACTION_COUNT, ConstGetDefaultKeyMap());
    MsCliGetContext()->playerNumber = GmWalkRecorder::kPlayer;
    GmWalkTestForget();
  }
  void TearDown() override {
    for (uint32_t key : down_) input().KeyUp(key);
    GmCamSetRequest(GM_CAM_REQ_FREE, 0);
    // While the framework still runs: a map set after it stops would stay
    // for the next test.
    FrSetKeyMap(FR_KEY_COUNT, savedMap_);
    GmViewKit::TearDown();
    GmWalkTestForget();
  }
  void Down(uint32_t key) {
    input().KeyDown(key);
    down_.push_back(key);
  }
  void Up(uint32_t key) {
    input().KeyUp(key);
    std::erase(down_, key);
  }
  // The movement lines of one tick of the view.
  GmWalkLines TickLines() {
    walk.Take();
    Tick(16);
    return walk.Take();
  }
  bool Open(uint32_t kind) { return GmViewFindWindow(gameView(), kind) != 0; }

  GmWalkRecorder walk;
  uint32_t savedMap_[FR_KEY_COUNT] = {};
  std::vector<uint32_t> down_;
};
