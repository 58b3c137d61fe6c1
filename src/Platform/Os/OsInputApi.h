#pragma once
// Keyboard and mouse input. The game window's procedure hands every message
// to this layer, which queues it; the interactive context pumps the thread's
// messages and reads the queue back as input records. Beside that: the
// program's key codes (a fixed numbering of physical keys, whatever the
// keyboard layout), the direct key queries and the mouse capture for mouse look.
#include "Base/rtl/BaseTypesApi.h"
#include "Platform/Os/OsMouseApi.h"

// A native window: the handle of the host's windows, passed through unchanged.
using HWin = uintptr_t;

// ---- Key codes ------------------------------------------------------------------
// Named after the key at that place on a US keyboard.
enum OsKey : uint32_t {
  OS_KEY_ALT = 0, OS_KEY_CTRL = 1, OS_KEY_SHIFT = 2, OS_KEY_QUOTE = 3, OS_KEY_BACKSLASH = 4,
  OS_KEY_CAPS_LOCK = 5, OS_KEY_COMMA = 6, OS_KEY_MINUS = 7, OS_KEY_EQUALS = 8, OS_KEY_ESC = 9,
  OS_KEY_LBRACKET = 10, OS_KEY_NUM_LOCK = 11, OS_KEY_PERIOD = 12, OS_KEY_RBRACKET = 13,
  OS_KEY_SEMICOLON = 14, OS_KEY_SLASH = 15, OS_KEY_PRINT_SCREEN = 16, OS_KEY_GRAVE = 17,
  OS_KEY_BACKSPACE = 18, OS_KEY_DELETE = 19, OS_KEY_ENTER = 20, OS_KEY_SPACE = 21, OS_KEY_TAB = 22,
  OS_KEY_END = 23, OS_KEY_HOME = 24, OS_KEY_INSERT = 25, OS_KEY_PAGE_DOWN = 26, OS_KEY_PAGE_UP = 27,
  OS_KEY_DOWN = 28, OS_KEY_LEFT = 29, OS_KEY_RIGHT = 30, OS_KEY_UP = 31,
  OS_KEY_F1 = 32,   // to F12 = 43
  OS_KEY_0 = 48,    // to 9 = 57
  OS_KEY_A = 65,    // to Z = 90
  OS_KEY_PAD_PLUS = 91, OS_KEY_PAD_PERIOD = 92, OS_KEY_PAD_SLASH = 93, OS_KEY_PAD_STAR = 94,
  OS_KEY_PAD_0 = 95,  // to keypad 9 = 104
  OS_KEY_PAD_ENTER = 105, OS_KEY_PAD_MINUS = 106,
  OS_KEY_KANA = 112, OS_KEY_KANJI = 113, OS_KEY_RIGHT_ALT = 114, OS_KEY_RIGHT_CTRL = 115,
  OS_KEY_OTHER = 116,  // any key without a code of its own
};
constexpr uint32_t OS_KEY_COUNT = 117;

// One row of the key table: the US layout's virtual key (bit 31 for the
// extended flag) and the key code.
struct OsKeyRow {
  uint32_t vk;
  uint32_t key;
};
constexpr uint32_t OS_VK_EXTENDED = 0x80000000u;
// The table sorted by key code and by virtual key.
const OsKeyRow* OsKeyTableByKey(uint32_t* count);
const OsKeyRow* OsKeyTableByVk(uint32_t* count);

// ---- Messages and input records -------------------------------------------------

// Program messages the Direct3D back end and the input-method layer queue.
constexpr uint32_t OS_MSG_PRESENTED = 0x8000;   // after a present step
constexpr uint32_t OS_MSG_DEVICE_RESET = 0x8001;
constexpr uint32_t OS_MSG_IME_FIRST = 0x8002;   // 0x8002 and 0x8004 to 0x800A: input method
constexpr uint32_t OS_MSG_CHAR = 0x8003;        // a character from a second source
constexpr uint32_t OS_MSG_IME_LAST = 0x800A;

// A queued window message.
struct OsMsgRecord {
  HWin win;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t zero;
};

// Input record kinds made by the translation (the input-method layer makes 4 to 12).
enum OsInputKind : uint32_t {
  OS_INPUT_CHAR = 0, OS_INPUT_DEVICE = 1, OS_INPUT_PRESENTED = 2, OS_INPUT_DEVICE_RESET = 3,
  OS_INPUT_CHAR2 = 7, OS_INPUT_KEY_DOWN = 13, OS_INPUT_KEY_UP = 14, OS_INPUT_FOCUS_LOST = 15,
  OS_INPUT_BUTTON_DOWN = 16, OS_INPUT_MOUSE_LEAVE = 17, OS_INPUT_MOUSE_MOVE = 18,
  OS_INPUT_BUTTON_UP = 19, OS_INPUT_CAPTURE_LOST = 20, OS_INPUT_WHEEL = 21, OS_INPUT_MOVE = 22,
  OS_INPUT_ACTIVATE_APP = 23, OS_INPUT_ACTIVATE = 24, OS_INPUT_FOCUS_GAINED = 25,
  OS_INPUT_SIZE = 26, OS_INPUT_TIMER = 27,
};
constexpr uint32_t OS_INPUT_REPEAT = 0x4000;      // flags of key and character records
constexpr uint32_t OS_INPUT_DOUBLE_CLICK = 1;     // flags of button-down records

// Data attached to an input-method record: the bytes of the event that the
// record becomes, in one heap block (MEMALLOC) that the reader frees.
struct OsInputAttached {
  uint32_t size;
  alignas(8) uint8_t bytes[];
};

struct OsInputRecord {
  uint32_t kind;
  int32_t x;
  int32_t y;
  int32_t value;
  uint32_t flags;
  OsInputAttached* attached;  // input-method records only
};

// ---- The input-method layer -----------------------------------------------------
// Its hooks, all optional: `message` sees each message before it is queued
// and answers whether the window procedure goes on to the default handling;
// `eatsKey` may declare a pumped key message its own; `translate` turns its
// messages into input records; `focus` hides (false) or restores (true) the
// language bar.
struct OsImeLayer {
  bool (*message)(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam);
  bool (*eatsKey)(const OsMsgRecord* msg);
  int (*translate)(const OsMsgRecord* msg, OsInputRecord* out);
  void (*focus)(bool restore);
};
void OsInputSetImeLayer(const OsImeLayer* layer);

// ---- Queue, pump and translation ------------------------------------------------

// From the window procedure: shows the message to the input-method layer,
// then queues it (a close request becomes the mark). The result says whether
// the procedure should go on to the default handling.
bool OsInputImeMessage(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues a record without showing it to the input-method layer.
void OsInputPostMessage(const OsMsgRecord* msg);
// One message of the thread: 1 when one was waiting (taken and dispatched;
// *quit set for the quit message), 0 when none.
int OsPumpMessages(int* quit);
// The next useful input record: 1 with one, 0 when the queue has no more.
int OsNextInput(OsInputRecord* out);
// One message to an input record: 1 when it yields one.
int OsInputTranslate(const OsMsgRecord* msg, OsInputRecord* out);
// Once per presented frame: records not read within two frames are dropped;
// a dropped close request still destroys its window.
void OsInputCompact(HWin win);
inline void OsInputEndFrame(HWin win) { OsInputCompact(win); }

// Message records the queue holds and its read position, in records (tests).
uint32_t OsInputQueuedCount();
uint32_t OsInputReadPos();
// Test seam: empties the queue and forgets the held, tracked and captured states.
void OsInputTestReset();

// ---- Keys -----------------------------------------------------------------------

// The key code of a key message: wParam 44 (Print Screen) gives 16; otherwise
// the scan code is mapped to the US layout's virtual key, extended flag added,
// and looked up; 116 when the table lacks it.
uint32_t OsInputKeyFromScan(uintptr_t wParam, intptr_t lParam);
// The character the key prints in the current layout; 0 for codes not in the table.
uint32_t OsInputKeyChar(uint32_t key);
// Held now: only Alt, Ctrl, Shift, Space and Right (other keys are a fatal assertion).
int OsKeyIsDown(uint32_t key);
// Shift held (only modifier 2 may be asked).
int OsInputIsModifierDown(uint32_t modifier);
// Caps Lock's toggle (only key 5 may be asked).
int OsInputKeyToggled(uint32_t key);

// ---- Mouse look -----------------------------------------------------------------

// Hides the cursor and reports moves as movement from the centre of the
// screen; 1 when captured (also when it already was), 0 when the cursor could
// not be placed.
int OsInputCaptureMouse();
void OsInputReleaseMouse();
int OsInputMouseCaptured();
