#pragma once
// A frame standing in for the game view: child 6 of the root with the game
// view's style and layer, hosting the windows and HUD pieces a test creates
// under it by their child ids, and keeping every message it gets (child
// notifications, listened game events, key-binding actions) in order.
#include "Engine/Frame/FrApi.h"

#include <cstdint>
#include <optional>
#include <vector>

struct GmStandInCall {
  uint32_t msg;
  uintptr_t p1, p2;
  // Message 46: the child id and code; 30 and 32: the key code and
  // modifiers; 34 and 42 to 45: the button (or wheel delta) and held buttons.
  uint32_t word0, word1;
};

class GmViewStandIn {
 public:
  GmViewStandIn();
  ~GmViewStandIn();
  GmViewStandIn(const GmViewStandIn&) = delete;
  GmViewStandIn& operator=(const GmViewStandIn&) = delete;

  FrId frame() const { return frame_; }
  // A child under the view, as the game view creates its windows.
  FrId Open(int32_t childId, FrProc proc, uintptr_t userData = 0, uint32_t style = 0, const wchar* name = nullptr);
  // The calls of one message number.
  std::vector<GmStandInCall> CallsOf(uint32_t msg) const;
  // The program's notification codes (6 and up) its children sent, in
  // order; the calls kept so far are cleared.
  std::vector<uint32_t> TakeCodes();

  std::vector<GmStandInCall> calls;

  // What the stand-in answers, as the game view would: the agent of the
  // equip-target query (0x1000019C; unset leaves the sender's preset), and
  // the inventory window's question whether the aggregate bag window is open
  // (its notification 8, an out word).
  std::optional<uint32_t> equipTarget;
  uint32_t aggregateOpen = 0;
  static constexpr int32_t kInventoryChild = 18 + 17;  // the inventory window's row
  static constexpr uint32_t kInventoryQueryCode = 8;

  static constexpr int32_t kChildId = 6;
  static constexpr uint32_t kStyle = 128;
  static constexpr int32_t kLayer = -1;

  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

 private:
  FrId frame_ = 0;
};
