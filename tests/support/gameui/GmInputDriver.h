#pragma once
// Input for the game UI's tests, through the event system as the platform
// delivers it (EvtDispatchEvent on the context's event system): key-binding
// actions with their key flags, raw keys, mouse buttons by role (FrButton*,
// held bits FrMask*), moves, the wheel and drags, with or without a payload.
// Points are root coordinates. Key map changes and held keys and buttons are
// undone when it ends.
#include "Engine/Frame/FrApi.h"
#include "Platform/Os/OsMouseApi.h"

#include <cstdint>
#include <vector>

class GmInputDriver {
 public:
  GmInputDriver();
  ~GmInputDriver();
  GmInputDriver(const GmInputDriver&) = delete;
  GmInputDriver& operator=(const GmInputDriver&) = delete;

  // A key bound to the action (one already bound, else a free physical key
  // the driver binds), pressed or released with the modifiers as key flags.
  void ActionDown(uint32_t action, uint32_t modifiers = 0);
  void ActionUp(uint32_t action, uint32_t modifiers = 0);
  void Action(uint32_t action, uint32_t modifiers = 0) { ActionDown(action, modifiers), ActionUp(action, modifiers); }
  // The physical key the driver presses for the action.
  uint32_t KeyOf(uint32_t action);

  void KeyDown(uint32_t key, uint32_t modifiers = 0);
  void KeyUp(uint32_t key, uint32_t modifiers = 0);

  void Move(Vec2 point);
  // The pointer moves onto the centre of the frame's outer rectangle (as
  // laid out), or off it: to the left of it, or to its right when it starts
  // at the screen's left edge.
  void HoverIn(FrId frame);
  void HoverOut(FrId frame);
  // The frame's outer rectangle in root coordinates.
  static FrRect RootRect(FrId frame);
  void Press(uint32_t button, Vec2 point, bool doubleClick = false);
  void Release(uint32_t button, Vec2 point);
  void Click(uint32_t button, Vec2 point) { Press(button, point), Release(button, point); }
  void Wheel(int32_t delta, Vec2 point);
  // Movement while the mouse is captured (message 43 to the frames holding
  // a button), as a distance in root units.
  void CapturedMove(Vec2 delta);
  // Mouse look: framework message 16 to `frame` with its record of five
  // floats {0, steering x (right), steering y (forward), rotation x,
  // rotation y}, straight to the frame's handlers (the frame layer has no
  // mouse-look source of its own yet).
  void Steer(FrId frame, Vec2 steering, Vec2 rotation);
  // Press at `from`, move in `steps` captured steps to `to` with the button
  // held, release there.
  void Drag(uint32_t button, Vec2 from, Vec2 to, uint32_t steps = 4);
  // A drag of `kind` carrying the payload (copied when size is above 0) from
  // `source`, pressed at `from` and dropped at `to`.
  void DragPayload(FrId source, uint32_t kind, const void* payload, uint32_t size, Vec2 from, Vec2 to);

  uint32_t held() const { return held_; }
  // The modifier keys the mouse events carry from now on (1 Alt, 2 Control, 4 Shift).
  void MouseModifiers(uint32_t modifiers) { mouseModifiers_ = modifiers; }

 private:
  void Mouse(uint32_t type, uint32_t value, Vec2 point, uint32_t flags);
  void SendKey(uint32_t type, uint32_t key, uint32_t modifiers);
  std::vector<uint32_t> savedMap_;
  bool mapChanged_ = false;
  uint32_t mouseModifiers_ = 0;
  std::vector<uint32_t> keysDown_;
  uint32_t held_ = 0;
  Vec2 last_{0, 0};
};
