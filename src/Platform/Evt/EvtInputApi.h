#pragma once
// Keyboard, mouse, focus and window input as events of the interactive
// context. At the start of each of its steps the context pumps its thread's
// window messages and turns every input record into events in its posted
// queue. The translation keeps its own state (keys held, modifiers, buttons
// held, last mouse position, client size), apart from the state that follows
// the dispatched events (EvtKeyIsDown and the other queries).
#include "Platform/Evt/EvtApi.h"
#include "Platform/Os/OsInputApi.h"

// Modifier bits: bit k while key k is held, for the keys 0 (Alt), 1 (Ctrl), 2 (Shift).
constexpr uint32_t EVT_MOD_ALT = 1;
constexpr uint32_t EVT_MOD_CTRL = 2;
constexpr uint32_t EVT_MOD_SHIFT = 4;

// Data of the key events 25 and 26.
struct EvtKeyData {
  uint32_t key;
  uint32_t flags;      // the input record's flags: OS_INPUT_REPEAT
  uint32_t modifiers;  // after the change
};
static_assert(sizeof(EvtKeyData) == 12);

// Data of the character events 3 and 18.
struct EvtCharData {
  uint32_t ch;         // the 16-bit character in the low half
  uint32_t flags;      // OS_INPUT_REPEAT for a repeat
  uint32_t modifiers;
};
static_assert(sizeof(EvtCharData) == 12);

// Data of the mouse events 28, 29, 31, 32 and 33. Positions are fractions of
// the client area, x from the left, y from the bottom; +infinity in x is no
// position (a press while the mouse is captured).
struct EvtMouseData {
  uint32_t value;    // the button; the wheel delta (signed) for 33; 0 for moves
  uint32_t flags;    // for 29 the record's flags (OS_INPUT_DOUBLE_CLICK); else 0
  float x;
  float y;
  uint32_t buttons;  // held after the change, bit n for button n
  uint32_t modifiers;
};
static_assert(sizeof(EvtMouseData) == 24);

// Pumps the thread's window messages until none is left or the quit message
// came, translates every input record, and queues event 6 after a quit.
void EvtPumpInput(EvtQueue* posted);
// One input record into its events.
void EvtTranslateInput(const OsInputRecord* record, EvtQueue* posted);
// Marks the key held, updates the modifiers and posts event 25.
void EvtPostKeyDown(const OsInputRecord* record, EvtQueue* posted);
// Absolute position: x = px / width, y = 1 − (py + 1) / height; 0, 0 while
// the size is 0.
void EvtMousePos(const OsInputRecord* record, uint32_t width, uint32_t height, float* x, float* y);
// Captured movement: dx = px / width, dy = −py / height; 0, 0 while the size is 0.
void EvtMouseDelta(const OsInputRecord* record, uint32_t width, uint32_t height, float* dx,
                   float* dy);

// The translation's view (tests and the frame framework's start-up).
uint32_t EvtInputModifiers();
uint32_t EvtInputButtons();
int EvtInputKeyPressed(uint32_t key);
void EvtInputLastPos(float* x, float* y);
// Test seam: forgets the translation state.
void EvtInputTranslateReset();
