// Input records into events of the interactive context. Runs only on the
// thread that steps that context, which also owns the game window.
#include "Platform/Evt/EvtInputApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <cmath>
#include <limits>

namespace {

// Turns the system's input records into events on the posted queue. EvtPumpInput drains the window
// messages, then passes each record to EvtTranslateInput, which picks the handling by kind. Key,
// button and size changes go into s_in before the event is posted, so the event carries the state
// after the change. While a button holds the mouse capture, the coordinates of a move record are
// treated as movement, not as a position. The initializer at the end hooks the pump and the
// capture procedures into the event system.
struct Translation {
  uint32_t keys[(OS_KEY_COUNT + 31) / 32];
  uint32_t modifiers;
  uint32_t buttons;
  // The last position sent with a button or plain move event. Move compares against it to drop
  // repeats, and releases without a usable position of their own reuse it.
  float lastX, lastY;
  uint32_t width, height;
};
Translation s_in;

bool KeyPressed(uint32_t key) { return (s_in.keys[key >> 5] >> (key & 31)) & 1; }

// Keys above Shift give 0, so callers can set or clear the result without testing the key first.
uint32_t ModifierBit(uint32_t key) { return key <= OS_KEY_SHIFT ? 1u << key : 0; }

void Post(EvtQueue* q, uint32_t type, const void* data, uint32_t size) {
  EvtQueuePost(q, type, size, data);
}

void PostMouse(EvtQueue* q, uint32_t type, uint32_t value, uint32_t flags, float x, float y) {
  EvtMouseData d = {value, flags, x, y, s_in.buttons, s_in.modifiers};
  Post(q, type, &d, sizeof d);
}

void PostKeyUp(uint32_t key, uint32_t flags, EvtQueue* q) {
  // The state changes before the event is built: releasing Ctrl while Shift is held takes the
  // modifiers from 6 to 4, and the event carries 4.
  s_in.keys[key >> 5] &= ~(1u << (key & 31));
  s_in.modifiers &= ~ModifierBit(key);
  EvtKeyData d = {key, flags, s_in.modifiers};
  Post(q, EVT_KEY_UP, &d, sizeof d);
}

// The attached data of an input-method record becomes the event, then is freed.
void PostAttached(EvtQueue* q, uint32_t type, const OsInputRecord* r) {
  OsInputAttached* a = r->attached;
  uint32_t size = a ? a->size : 0;
  // The event itself is still posted, with no data, and the attached block is freed below as
  // usual.
  if (size > EVT_RECORD_MAX_DATA) size = 0;  // more than one event can carry: dropped
  Post(q, type, a && size ? a->bytes : nullptr, size);
  if (a) MemFree(a);
}

// Ends the capture of every button: the cursor comes back.
void ReleaseCapture(EvtQueue* q) {
  // Without this test a lost capture that no button held would still post an end event.
  if (EvtMouseGetCaptureBits()) EvtMouseRelease(q);
}

void ButtonDown(const OsInputRecord* r, EvtQueue* q) {
  uint32_t button = static_cast<uint32_t>(r->value);
  // A second press of a held button makes no event, so presses and releases stay paired. The range
  // test comes first because it also keeps the shift valid.
  if (button >= FrButtonCount || (s_in.buttons >> button) & 1) return;
  if (EvtMouseGetCaptureBits()) {
    // Infinity equals no real position, so the first plain move after the capture is always
    // posted.
    s_in.lastX = std::numeric_limits<float>::infinity();
  } else {
    EvtMousePos(r, s_in.width, s_in.height, &s_in.lastX, &s_in.lastY);
  }
  s_in.buttons |= 1u << button;
  PostMouse(q, EVT_MOUSE_DOWN, button, r->flags, s_in.lastX, s_in.lastY);
}

void ButtonUp(const OsInputRecord* r, EvtQueue* q) {
  uint32_t button = static_cast<uint32_t>(r->value);
  if (button >= FrButtonCount || !((s_in.buttons >> button) & 1)) return;
  uint32_t capture = EvtMouseGetCaptureBits();
  if (capture & (1u << button)) {
    // With buttons 0 and 1 captured (bits 3), releasing 1 leaves bit 0, so only that bit is
    // cleared and the mouse stays captured. Releasing 0 next leaves nothing and gives the mouse
    // back.
    if ((capture & ~(1u << button)) == 0) {
      EvtMouseRelease(q);
    } else {
      EvtMouseClearCaptureBit(button);
      uint32_t ended = 1;
      Post(q, EVT_CAPTURE, &ended, sizeof ended);
    }
  } else if (!capture) {
    // Uses the capture state read before the release above, so the button that ends a capture
    // reports the last known position, not this record's coordinates.
    EvtMousePos(r, s_in.width, s_in.height, &s_in.lastX, &s_in.lastY);
  }
  s_in.buttons &= ~(1u << button);
  PostMouse(q, EVT_MOUSE_UP, button, 0, s_in.lastX, s_in.lastY);
}

void Move(const OsInputRecord* r, EvtQueue* q) {
  if (EvtMouseGetCaptureBits()) {
    float dx, dy;
    EvtMouseDelta(r, s_in.width, s_in.height, &dx, &dy);
    PostMouse(q, EVT_MOUSE_CAPTURED_MOVE, 0, 0, dx, dy);
    return;
  }
  float x, y;
  EvtMousePos(r, s_in.width, s_in.height, &x, &y);
  // Exact comparison works because the same pixel and client size give the same fractions; after a
  // resize the same pixel may count as a move.
  if (x == s_in.lastX && y == s_in.lastY) return;
  s_in.lastX = x;
  s_in.lastY = y;
  PostMouse(q, EVT_MOUSE_MOVE, 0, 0, x, y);
}

}  // namespace

// The added 1 puts the bottom row at exactly 0: with height 100, row 99 gives 0 and row 0 gives
// 0.99.
void EvtMousePos(const OsInputRecord* r, uint32_t width, uint32_t height, float* x, float* y) {
  if (width == 0 || height == 0) {
    *x = *y = 0.0f;
    return;
  }
  *x = static_cast<float>(r->x) / static_cast<float>(width);
  *y = 1.0f - static_cast<float>(r->y + 1) / static_cast<float>(height);
}

// A difference needs no row offset, only the flipped sign: 10 pixels up in a height of 200 is y =
// -10 and gives 0.05.
void EvtMouseDelta(const OsInputRecord* r, uint32_t width, uint32_t height, float* dx, float* dy) {
  if (width == 0 || height == 0) {
    *dx = *dy = 0.0f;
    return;
  }
  *dx = static_cast<float>(r->x) / static_cast<float>(width);
  *dy = -static_cast<float>(r->y) / static_cast<float>(height);
}

void EvtPostKeyDown(const OsInputRecord* r, EvtQueue* q) {
  uint32_t key = static_cast<uint32_t>(r->value);
  if (key >= OS_KEY_COUNT) return;
  // A repeat sets the same bit again and still posts its event; the record's flags tell it from
  // the first press.
  s_in.keys[key >> 5] |= 1u << (key & 31);
  s_in.modifiers |= ModifierBit(key);
  EvtKeyData d = {key, r->flags, s_in.modifiers};
  Post(q, EVT_KEY_DOWN, &d, sizeof d);
}

void EvtTranslateInput(const OsInputRecord* r, EvtQueue* q) {
  EDASSERTMSG(r && q, "EvtTranslateInput: null argument");
  switch (r->kind) {
    case OS_INPUT_CHAR:
    case OS_INPUT_CHAR2: {
      EvtCharData d = {static_cast<uint32_t>(r->value) & 0xFFFF, r->flags & OS_INPUT_REPEAT,
                       s_in.modifiers};
      Post(q, r->kind == OS_INPUT_CHAR ? uint32_t(EVT_CHAR) : 18u, &d, sizeof d);
      break;
    }
    case OS_INPUT_PRESENTED: Post(q, 8, nullptr, 0); break;
    case OS_INPUT_DEVICE_RESET: Post(q, 9, nullptr, 0); break;
    case 4: PostAttached(q, 15, r); break;
    case 5: PostAttached(q, 17, r); break;
    case 6: Post(q, 16, nullptr, 0); break;
    case 8:
    case 11: {
      uint32_t words[3] = {static_cast<uint32_t>(r->x), static_cast<uint32_t>(r->y),
                           static_cast<uint32_t>(r->value)};
      // The indicator changes during translation, before the event is dispatched, so a handler of
      // this event already reads the new values.
      if (r->kind == 8) EvtEditSetIndicator(words[1], words[2]);
      Post(q, r->kind == 8 ? 19 : 22, words, sizeof words);
      break;
    }
    case 9: PostAttached(q, 20, r); break;
    case 10: Post(q, 21, nullptr, 0); break;
    case 12: PostAttached(q, 23, r); break;
    case OS_INPUT_KEY_DOWN: EvtPostKeyDown(r, q); break;
    case OS_INPUT_KEY_UP: {
      uint32_t key = static_cast<uint32_t>(r->value);
      if (key >= OS_KEY_COUNT) break;
      // A release without a known press is dropped, such as the real one that follows a release
      // already posted on deactivation.
      if (!KeyPressed(key)) {
        // The system reports only the release of Print Screen.
        if (key != OS_KEY_PRINT_SCREEN) break;
        EvtPostKeyDown(r, q);
      }
      PostKeyUp(key, r->flags, q);
      break;
    }
    case OS_INPUT_FOCUS_LOST: Post(q, EVT_FOCUS_LOST, nullptr, 0); break;
    case OS_INPUT_BUTTON_DOWN: ButtonDown(r, q); break;
    case OS_INPUT_MOUSE_LEAVE: Post(q, 30, nullptr, 0); break;
    case OS_INPUT_MOUSE_MOVE: Move(r, q); break;
    case OS_INPUT_BUTTON_UP: ButtonUp(r, q); break;
    case OS_INPUT_CAPTURE_LOST:
      // The capture ends first, so its event stands in the queue ahead of the releases. With
      // buttons 0 and 2 held, the first release then carries 4 and the second 0.
      ReleaseCapture(q);
      for (uint32_t b = 0; b < FrButtonCount; ++b) {
        if (!((s_in.buttons >> b) & 1)) continue;
        s_in.buttons &= ~(1u << b);
        PostMouse(q, EVT_MOUSE_UP, b, 0, s_in.lastX, s_in.lastY);
      }
      break;
    case OS_INPUT_WHEEL: {
      float x, y;
      EvtMousePos(r, s_in.width, s_in.height, &x, &y);
      // The signed delta travels as its bit pattern. The position goes only into this event and
      // leaves the last position as it was.
      PostMouse(q, EVT_MOUSE_WHEEL, static_cast<uint32_t>(r->value), 0, x, y);
      break;
    }
    case OS_INPUT_MOVE: {
      int32_t pos[2] = {r->x, r->y};
      Post(q, 34, pos, sizeof pos);
      break;
    }
    case OS_INPUT_ACTIVATE_APP: {
      uint32_t active = r->value != 0;
      Post(q, EVT_ACTIVATE, &active, sizeof active);
      break;
    }
    case OS_INPUT_ACTIVATE:
      if (r->value == 0) {
        for (uint32_t key = 0; key < OS_KEY_COUNT; ++key) {
          // Keys are released in ascending order, so the modifiers go first and the releases of
          // other keys no longer carry them.
          if (KeyPressed(key)) PostKeyUp(key, 0, q);
        }
        for (uint32_t& w : s_in.keys) w = 0;
        s_in.modifiers = 0;
      }
      break;
    case OS_INPUT_FOCUS_GAINED: Post(q, EVT_FOCUS_GAINED, nullptr, 0); break;
    case OS_INPUT_SIZE: {
      // Stored at once, so later records in the same pump are already scaled by the new size.
      s_in.width = static_cast<uint32_t>(r->x);
      s_in.height = static_cast<uint32_t>(r->y);
      uint32_t size[2] = {s_in.width, s_in.height};
      Post(q, EVT_CLIENT_SIZE, size, sizeof size);
      break;
    }
    default:
      // Device changes, timers and anything unknown make no event; attached
      // data is still freed.
      if (r->attached) MemFree(r->attached);
      break;
  }
}

void EvtPumpInput(EvtQueue* posted) {
  // A window that keeps asking to be painted must not hold the step for ever:
  // what is left waits for the next step.
  constexpr uint32_t kMessagesPerStep = 4096;
  int quit = 0;
  for (uint32_t n = 0; n < kMessagesPerStep && !quit && OsPumpMessages(&quit); ++n) {
  }
  OsInputRecord record;
  while (OsNextInput(&record)) EvtTranslateInput(&record, posted);
  // Posted last, so input that arrived before the quit is queued ahead of the shutdown.
  if (quit) EvtQueuePost(posted, EVT_SHUTDOWN, 0, nullptr);
}

uint32_t EvtInputModifiers() { return s_in.modifiers; }
uint32_t EvtInputButtons() { return s_in.buttons; }
int EvtInputKeyPressed(uint32_t key) { return key < OS_KEY_COUNT && KeyPressed(key); }
void EvtInputLastPos(float* x, float* y) {
  *x = s_in.lastX;
  *y = s_in.lastY;
}
// Capture bits belong to the other state and survive this; EvtInputTestReset clears them.
void EvtInputTranslateReset() { s_in = Translation{}; }

namespace {
// The input layer's side of the mouse capture and the Caps Lock query.
bool CaptureForLook() { return OsInputCaptureMouse() != 0; }
int CapsLock() { return OsInputKeyToggled(OS_KEY_CAPS_LOCK); }
const EvtInputLayer kLayer = {CaptureForLook, OsInputReleaseMouse, CapsLock};

// The comma expression runs both registrations during static initialization and yields true only
// to give the constant a value.
[[maybe_unused]] const bool s_evtInputRegistered = (EvtSetInputLayer(&kLayer), EvtSetInputPump(EvtPumpInput), true);
}  // namespace
