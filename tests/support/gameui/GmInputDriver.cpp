// Input for the game UI's tests.
#include "support/gameui/GmInputDriver.h"

#include "Engine/Frame/FrInternal.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Evt/EvtInputApi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

GmInputDriver::GmInputDriver() : savedMap_(FR_KEY_COUNT) { FrGetKeyMap(FR_KEY_COUNT, savedMap_.data()); }

// Lets go of whatever the test left held, then puts the key map back. SendKey removes one entry of
// keysDown_ per key-up, so the loop ends even when a key was pressed twice. The map comes last so
// that the key-ups go out under the bindings their presses used.
GmInputDriver::~GmInputDriver() {
  while (!keysDown_.empty()) SendKey(EVT_KEY_UP, keysDown_.back(), 0);
  for (uint32_t b = 0; b < FrButtonCount; ++b)
    if (held_ & (1u << b)) Release(b, last_);
  if (mapChanged_ && FrIsStarted()) FrSetKeyMap(FR_KEY_COUNT, savedMap_.data());
}

// An existing binding wins. Otherwise a key is bound for good until the destructor restores the
// map, so the key-up of an action asks again and gets the same key as its key-down.
uint32_t GmInputDriver::KeyOf(uint32_t action) {
  uint32_t index = 0, physical = 0;
  if (FrFindKeyMapping(action, &index, &physical)) return physical;
  // A key bound to nothing but itself, from the top of the map down.
  std::vector<uint32_t> map(FR_KEY_COUNT);
  FrGetKeyMap(FR_KEY_COUNT, map.data());
  // The decrement happens in the test, so k runs from FR_KEY_COUNT - 1 down to 1 and key 0 is
  // never taken. An entry that differs from its own index is already bound and is skipped.
  for (uint32_t k = FR_KEY_COUNT; k-- > 1;) {
    if (map[k] != k) continue;
    map[k] = action;
    FrSetKeyMap(FR_KEY_COUNT, map.data());
    mapChanged_ = true;
    return k;
  }
  fprintf(stderr, "GmInputDriver: no free key for action %u\n", action);
  abort();
}

// Keeps keysDown_ in step with the events, for the destructor. A key-up without a matching press
// is still sent.
void GmInputDriver::SendKey(uint32_t type, uint32_t key, uint32_t modifiers) {
  if (type == EVT_KEY_DOWN) {
    keysDown_.push_back(key);
  } else {
    auto it = std::find(keysDown_.begin(), keysDown_.end(), key);
    if (it != keysDown_.end()) keysDown_.erase(it);
  }
  const EvtKeyData data{key, 0, modifiers};
  EvtDispatchEvent(EvtGetContext(), type, sizeof data, &data, false, false);
}

void GmInputDriver::ActionDown(uint32_t action, uint32_t modifiers) { SendKey(EVT_KEY_DOWN, KeyOf(action), modifiers); }
void GmInputDriver::ActionUp(uint32_t action, uint32_t modifiers) { SendKey(EVT_KEY_UP, KeyOf(action), modifiers); }
void GmInputDriver::KeyDown(uint32_t key, uint32_t modifiers) { SendKey(EVT_KEY_DOWN, key, modifiers); }
void GmInputDriver::KeyUp(uint32_t key, uint32_t modifiers) { SendKey(EVT_KEY_UP, key, modifiers); }

void GmInputDriver::Mouse(uint32_t type, uint32_t value, Vec2 point, uint32_t flags) {
  const Vec2 screen = FrGetScreenSize();
  // The event carries the point as a fraction of the screen: x 400 on a screen 800 wide becomes
  // 0.5. It also carries held_, so Press and Release update that mask before they call this.
  const EvtMouseData data{value, flags, point.x / screen.x, point.y / screen.y, held_, mouseModifiers_};
  last_ = point;
  EvtDispatchEvent(EvtGetContext(), type, sizeof data, &data, false, false);
}

void GmInputDriver::Move(Vec2 point) { Mouse(EVT_MOUSE_MOVE, 5, point, 0); }

FrRect GmInputDriver::RootRect(FrId frame) {
  Vec2 size{0, 0};
  FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
  const FrRect margins = FrGetMargins(frame);
  // The frame's own origin lies inside its margins, so the outer corner is at minus the margins.
  // With a left margin of 4 and an origin at root x 100, the rectangle starts at 96.
  const Vec2 corner = FrMapPoint(frame, Vec2{-margins.x0, -margins.y0}, 0);
  return FrRect{corner.x, corner.y, corner.x + size.x, corner.y + size.y};
}

void GmInputDriver::HoverIn(FrId frame) {
  const FrRect r = RootRect(frame);
  Move(Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
}

void GmInputDriver::HoverOut(FrId frame) {
  const FrRect r = RootRect(frame);
  // A frame starting at x 10 is left at x 8. One starting at 1 and ending at 41 has no room on its
  // left, so the pointer goes to 43.
  Move(Vec2{r.x0 >= 2 ? r.x0 - 2 : r.x1 + 2, (r.y0 + r.y1) / 2});
}

void GmInputDriver::Press(uint32_t button, Vec2 point, bool doubleClick) {
  held_ |= 1u << button;
  Mouse(EVT_MOUSE_DOWN, button, point, doubleClick ? 1u : 0u);
}

void GmInputDriver::Release(uint32_t button, Vec2 point) {
  held_ &= ~(1u << button);
  Mouse(EVT_MOUSE_UP, button, point, 0);
}

void GmInputDriver::Wheel(int32_t delta, Vec2 point) { Mouse(EVT_MOUSE_WHEEL, uint32_t(delta), point, 0); }

// The data holds a distance, not a point, so last_ stays as it was.
void GmInputDriver::CapturedMove(Vec2 delta) {
  const Vec2 screen = FrGetScreenSize();
  const EvtMouseData data{5, 0, delta.x / screen.x, delta.y / screen.y, held_, 0};
  EvtDispatchEvent(EvtGetContext(), EVT_MOUSE_CAPTURED_MOVE, sizeof data, &data, false, false);
}

void GmInputDriver::Steer(FrId frame, Vec2 steering, Vec2 rotation) {
  FrameRec* rec = FrGetRecord(frame);
  if (!rec) return;
  const float words[5] = {0, steering.x, steering.y, rotation.x, rotation.y};
  FrSendToTop(&rec->handlers, 16, reinterpret_cast<uintptr_t>(words), 0);
}

void GmInputDriver::Drag(uint32_t button, Vec2 from, Vec2 to, uint32_t steps) {
  Press(button, from);
  // Zero steps would divide by zero below, so at least one is made. From x 0 to 100 in 4 steps,
  // each captured move is 25.
  steps = std::max(steps, 1u);
  const Vec2 step{(to.x - from.x) / float(steps), (to.y - from.y) / float(steps)};
  for (uint32_t i = 0; i < steps; ++i) CapturedMove(step);
  Release(button, to);
}

// The press comes first so that the left button is in the held mask when the drag begins and
// during both moves. From x 0 to 100 the pointer goes to 50, then 100, and the release there is
// the drop.
void GmInputDriver::DragPayload(FrId source, uint32_t kind, const void* payload, uint32_t size, Vec2 from, Vec2 to) {
  Press(FrButtonLeft, from);
  FrBeginDrag(source, FrButtonLeft, 0, kind, payload, size);
  Move(Vec2{(from.x + to.x) / 2, (from.y + to.y) / 2});
  Move(to);
  Release(FrButtonLeft, to);
}
