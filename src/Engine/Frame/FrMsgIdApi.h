#pragma once
// The framework's message, notification and broadcast numbers. Numbers below
// 70 are the framework's own; control kinds use 70 and above.
#include <cstdint>

enum FrMsgId : uint32_t {
  FR_MSG_DRAW_BACKGROUND = 1,
  FR_MSG_POPUP_ACTIVATE = 2,    // 1 became the top popup, 0 lost it
  FR_MSG_CHAR = 3,
  FR_MSG_CLASS_QUERY = 4,       // FrClassQueryRec, frame id 0
  FR_MSG_CLASS_FIRST_USE = 5,   // frame id 0, once per life of the class table
  FR_MSG_CLASS_LAST_GONE = 6,   // frame id 0, when the last handler stack dies
  FR_MSG_CLOSE_QUERY = 7,       // parameter 2: the refusal word
  FR_MSG_PAINT_LAYERS = 8,
  FR_MSG_ATTACH = 9,            // parameter 1: the handler's user-data value
  FR_MSG_CREATED = 10,
  FR_MSG_DETACH = 11,
  FR_MSG_ENABLED_CHANGED = 12,  // parameter 1: non-zero enabled
  FR_MSG_MARGINS = 19,
  FR_MSG_HIT_CLIENT = 20,
  FR_MSG_HIT_OUTER = 21,
  FR_MSG_IME_FIRST = 22,
  FR_MSG_IME_LAST = 29,
  FR_MSG_KEY_DOWN = 30,
  FR_MSG_FOCUS = 31,
  FR_MSG_KEY_UP = 32,
  FR_MSG_APPLY_OPACITY = 33,
  FR_MSG_MOUSE_DOWN = 34,
  FR_MSG_HOVER = 35,
  FR_MSG_DRAG_FIRST = 36,
  FR_MSG_DRAG_END = 36,         // FrDragMsgRec to the source: the drag is over
  FR_MSG_DRAG_MOVE = 37,        // FrDragMsgRec to the source, on every motion
  FR_MSG_DROP = 38,             // FrDragMsgRec to the target that accepted
  FR_MSG_DROP_TARGET = 39,      // 1 became the drop target, 0 stopped being it
  FR_MSG_DRAG_OVER = 40,        // FrDragMsgRec to the target: it sets the answer to accept
  FR_MSG_DRAG_LAST = 40,
  FR_MSG_NONCLIENT = 41,
  FR_MSG_MOUSE_MOVE = 42,
  FR_MSG_MOUSE_CAPTURED_MOVE = 43,
  FR_MSG_MOUSE_UP = 44,
  FR_MSG_MOUSE_WHEEL = 45,
  FR_MSG_CHILD_NOTIFY = 46,     // FrNotifyRec from a child
  FR_MSG_OWN_NOTIFY = 47,       // FrNotifyRec; parameter 2: its result word
  FR_MSG_PLACED = 48,
  FR_MSG_CUSTOM_RENDER = 49,
  FR_MSG_SHOWN_CHANGED = 50,    // parameter 1: non-zero shown
  FR_MSG_SIZE_CHANGED = 51,
  FR_MSG_PREFERRED_SIZE = 52,
  FR_MSG_TEXT_STYLE_CHANGED = 53,
  FR_MSG_TEXT_READY = 54,
  FR_MSG_TIMER = 55,
  FR_MSG_MOVE_BEGIN = 56,
  FR_MSG_MOVE_END = 57,
  FR_MSG_RESIZE_BEGIN = 58,
  FR_MSG_RESIZE_END = 59,
  FR_MSG_FIRST_CONTROL = 70,    // control kinds' own messages start here
};

// Notification codes (FrNotifyRec::code); 6 and above are the program's.
enum FrNotifyId : uint32_t {
  FR_NOTIFY_CLOSE = 1,      // parameter 2: the refusal word
  FR_NOTIFY_CREATED = 2,
  FR_NOTIFY_DESTROYING = 3, // before the frame's children go
  FR_NOTIFY_PLACEMENT = 4,
  FR_NOTIFY_MOUSE_DOWN = 5,
  FR_NOTIFY_FIRST_PROGRAM = 6,
};

// The framework's broadcasts; the program's own start at 70 (the game uses
// 0x10000000 + n and 0x20000000 + n).
enum FrBroadcastId : uint32_t {
  FR_BCAST_DRAW_BEGIN = 60,     // FrDrawBeginRec
  FR_BCAST_TICK = 61,           // FrTickRec
  FR_BCAST_INPUT_CLASS = 62,    // old and new input-method language class
  FR_BCAST_KEY_MAP = 63,
  FR_BCAST_FONT_SET = 64,       // font set, flags bit 1 (1 or 0)
  FR_BCAST_HOVER = 65,          // new hovered frame, previous one
  FR_BCAST_POSTED = 66,         // FrPostedRec
  FR_BCAST_LAID_OUT = 67,       // draw time (float)
  FR_BCAST_DRAWN = 68,
  FR_BCAST_SCREEN_PIXELS = 69,
};
