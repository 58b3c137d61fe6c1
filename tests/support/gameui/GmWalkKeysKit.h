#pragma once
// Movement input's keyboard fixture: the movement kit with the default key
// map installed and a frame under the game-view stand-in that hands its
// key-binding actions to movement input, as the game view does, with the
// movement actions registered on it. Down and Up press and release physical
// keys (released at the end); Fresh starts a row of a table afresh.
#include "Client/Const/ConstApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/gameui/GmWalkKit.h"

#include <string>
#include <vector>

using GmWalkLines = std::vector<std::string>;
inline constexpr uint32_t kGmWalkKeyD = OS_KEY_A + 3;
inline constexpr uint32_t kGmWalkKeyS = OS_KEY_A + 18;
inline constexpr uint32_t kGmWalkKeyW = OS_KEY_A + 22;
inline constexpr uint32_t kGmWalkKeyE = OS_KEY_A + 4;
inline constexpr uint32_t kGmWalkKeyQ = OS_KEY_A + 16;

// A frame that hands its key-binding actions to movement input, as the game
// view does.
inline uint32_t GmWalkKeysProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if ((msg->message == FR_MSG_KEY_DOWN || msg->message == FR_MSG_KEY_UP) && p1) {
    const uint32_t action = reinterpret_cast<const FrKeyMsgRec*>(p1)->code;
    uint32_t handled = 0;
    if (msg->message == FR_MSG_KEY_DOWN) {
      GmWalkAction(action, &handled);
    } else {
      GmWalkActionRelease(action, &handled);
    }
    if (handled) return 1;
  }
  return FrCallNextProc(msg, p1, p2);
}

class GmWalkKeysKit : public GmWalkKit {
 protected:
  void SetUp() override {
    GmWalkKit::SetUp();
    FrGetKeyMap(FR_KEY_COUNT, savedMap_);
    FrSetKeyMap(CONST_KEY_ACTION_COUNT, ConstGetDefaultKeyMap());
    keys_ = view().Open(60, GmWalkKeysProc);
    GmWalkRegisterKeys(keys_);
  }
  void TearDown() override {
    for (uint32_t key : down_) input().KeyUp(key);
    FrSetKeyMap(FR_KEY_COUNT, savedMap_);
    GmWalkKit::TearDown();
  }
  void Down(uint32_t key) {
    input().KeyDown(key);
    down_.push_back(key);
  }
  void Up(uint32_t key) {
    input().KeyUp(key);
    std::erase(down_, key);
  }
  // Forgets the record and the keys, as a fresh start for one row of a table.
  void Fresh() {
    for (uint32_t key : down_) input().KeyUp(key);
    down_.clear();
    GmWalkTestForget();
    GmWalkSetPlayer(GmWalkRecorder::kPlayer);
    rec.facing = Vec2{0, 1};
    rec.Take();
  }

  FrId keys_ = 0;
  uint32_t savedMap_[FR_KEY_COUNT] = {};
  std::vector<uint32_t> down_;
};
