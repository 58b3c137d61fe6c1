// The input queue of window messages, the pump, and the translation of a
// message into an input record. The queue is filled by the game window's
// procedure and read by the thread that steps the interactive context; both
// run on the thread that owns the window, so it has no lock.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Os/OsInputInternal.h"
#include "Platform/PlatformLogInternal.h"

namespace {

// A queue nobody reads (no interactive context yet) stops growing here; a
// close request is still taken, so it cannot be lost.
constexpr uint32_t kQueueLimit = 65536;

// Records before readPos have been read but stay in the array until it is emptied or compacted.
// readPos, saved and mark all count from the start of records, so whatever removes records at the
// front must shift all of them together.
struct InputQueue {
  Array<OsMsgRecord> records{4096 / sizeof(OsMsgRecord)};
  uint32_t readPos = 0;
  uint32_t saved[2] = {0, 0};  // fill levels of the last two compactions
  uint32_t toggle = 0;
  int64_t mark = -1;           // the last queued close request
};
InputQueue s_queue;

// What must be remembered between messages: one bit per held button, numbered by button code, and
// whether a mouse-leave notice is currently requested.
struct TranslateState {
  uint32_t heldButtons = 0;
  bool tracking = false;
};
TranslateState s_state;
OsImeLayer s_ime = {};

// The toggle can stay as it is: with both saved levels at 0 it makes no difference which one the
// next compaction uses.
void Empty() {
  s_queue.records.SetCount(0);
  s_queue.readPos = 0;
  s_queue.saved[0] = s_queue.saved[1] = 0;
  s_queue.mark = -1;
}

// An input-method message dropped unread: its translation takes over the
// block it carries, so translate it and free what comes out.
void Discard(const OsMsgRecord& msg) {
  // The input-method numbers have a gap: 0x8003 is OS_MSG_CHAR, so the test takes 0x8002 and then
  // 0x8004 to 0x800A.
  const bool ime = msg.message == OS_MSG_IME_FIRST || (msg.message >= OS_MSG_IME_FIRST + 2 && msg.message <= OS_MSG_IME_LAST);
  if (!ime || !s_ime.translate) return;
  OsInputRecord r{};
  if (s_ime.translate(&msg, &r) && r.attached) MemFree(r.attached);
}

// The limit compares the whole array, including records already read but not yet removed. A
// message refused here goes through Discard so that a block it carries is released.
void Push(const OsMsgRecord& msg) {
  if (s_queue.records.Count() >= kQueueLimit && msg.message != HOST_MSG_CLOSE) {
    PLATFORM_LOG(2, "Input queue full: message %x dropped", msg.message);
    Discard(msg);
    return;
  }
  OsMsgRecord copy = msg;
  copy.zero = 0;
  // Taken before the Add, so the count is the index the close request is about to get.
  if (copy.message == HOST_MSG_CLOSE) s_queue.mark = s_queue.records.Count();
  s_queue.records.Add(copy);
}

// The cast to a signed 16-bit value keeps negative coordinates: a low word of 0xFFFF becomes -1,
// not 65535.
int16_t LowWord(intptr_t v) { return static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFF); }
int16_t HighWord(intptr_t v) { return static_cast<int16_t>((static_cast<uint32_t>(v) >> 16) & 0xFFFF); }

int Button(const OsMsgRecord* msg, OsInputRecord* out, bool down) {
  uint32_t button, flags = 0;
  switch (msg->message) {
    case HOST_MSG_LBUTTONDBLCLK: flags = OS_INPUT_DOUBLE_CLICK; [[fallthrough]];
    case HOST_MSG_LBUTTONDOWN: case HOST_MSG_LBUTTONUP: button = FrButtonLeft; break;
    case HOST_MSG_MBUTTONDBLCLK: flags = OS_INPUT_DOUBLE_CLICK; [[fallthrough]];
    case HOST_MSG_MBUTTONDOWN: case HOST_MSG_MBUTTONUP: button = FrButtonMiddle; break;
    case HOST_MSG_RBUTTONDBLCLK: flags = OS_INPUT_DOUBLE_CLICK; [[fallthrough]];
    case HOST_MSG_RBUTTONDOWN: case HOST_MSG_RBUTTONUP: button = FrButtonRight; break;
    case HOST_MSG_XBUTTONDBLCLK: flags = OS_INPUT_DOUBLE_CLICK; [[fallthrough]];
    // Reached by the extra buttons' down, up and double-click messages, which name the button in
    // the high word of wParam: 1 is the first, any other value the second.
    default:
      button = ((msg->wParam >> 16) & 0xFFFF) == 1 ? FrButtonExtra1 : FrButtonExtra2;
      break;
  }
  *out = {down ? OS_INPUT_BUTTON_DOWN : OS_INPUT_BUTTON_UP, LowWord(msg->lParam),
          HighWord(msg->lParam), static_cast<int32_t>(button), down ? flags : 0, nullptr};
  // The window keeps the mouse while any button is held.
  uint32_t bit = 1u << button;
  // Capture starts with the first button down and ends with the last one up. Left down, right
  // down, left up leaves the right bit set, so the window keeps the mouse until right goes up too.
  if (down) {
    if (s_state.heldButtons == 0) HostSetCapture(msg->win);
    s_state.heldButtons |= bit;
  } else {
    // Cleared before the release, so that a capture-changed message caused by it finds no held
    // button and is not reported as a lost capture.
    s_state.heldButtons &= ~bit;
    if (s_state.heldButtons == 0) HostReleaseCapture();
  }
  return 1;
}

}  // namespace

// The hooks are copied, so the caller's structure need not outlive the call; null removes them
// all.
void OsInputSetImeLayer(const OsImeLayer* layer) { s_ime = layer ? *layer : OsImeLayer{}; }

// The message is queued whatever the hook answers; the answer only steers the window procedure.
bool OsInputImeMessage(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  bool goOn = s_ime.message ? s_ime.message(win, message, wParam, lParam) : true;
  Push({win, message, wParam, lParam, 0});
  return goOn;
}

void OsInputPostMessage(const OsMsgRecord* msg) {
  EDASSERTMSG(msg, "OsInputPostMessage: null record");
  Push(*msg);
}

// The quit message also returns 1, without being dispatched. *quit is written only then, so the
// caller must set it to 0 beforehand.
int OsPumpMessages(int* quit) {
  HostMsg msg;
  if (!HostPeekMessage(&msg, false)) return 0;
  if (!HostGetMessage(&msg)) {
    if (quit) *quit = 1;
    return 1;
  }
  // A key the input method claims counts as a message taken but is not dispatched, so it does not
  // reach the window procedure.
  if (s_ime.eatsKey) {
    const OsMsgRecord record{msg.win, msg.message, msg.wParam, msg.lParam, 0};
    if (s_ime.eatsKey(&record)) return 1;
  }
  // Window procedures may change the precision bits; the game relies on its own.
  uint32_t precision = OsGetFpuPrecision();
  HostDispatchMessage(&msg);
  OsSetFpuPrecision(precision);
  return 1;
}

// Messages that yield no record are consumed and skipped, so 0 means the queue was read to its
// end.
int OsNextInput(OsInputRecord* out) {
  EDASSERTMSG(out, "OsNextInput: null record");
  while (s_queue.readPos < s_queue.records.Count()) {
    // A copy: translating may queue further messages (capture changes) and move the array.
    // A close request once read is handled there: compaction must not end its window again.
    if (int64_t(s_queue.readPos) == s_queue.mark) s_queue.mark = -1;
    OsMsgRecord msg = s_queue.records[s_queue.readPos++];
    int got = OsInputTranslate(&msg, out);
    // The count is read again after translating: if that queued more messages, the array must be
    // kept and the loop goes on with them.
    if (s_queue.readPos >= s_queue.records.Count()) Empty();
    if (got) return 1;
  }
  return 0;
}

// Button, focus and mouse messages change shared state or call the host, so each message should be
// translated once and in arrival order.
int OsInputTranslate(const OsMsgRecord* msg, OsInputRecord* out) {
  EDASSERTMSG(msg && out, "OsInputTranslate: null argument");
  *out = {};
  uint32_t bits = static_cast<uint32_t>(msg->lParam);
  uint32_t repeat = (bits & HOST_KEY_WAS_DOWN) ? OS_INPUT_REPEAT : 0;
  switch (msg->message) {
    case HOST_MSG_CLOSE:
      HostWinDestroy(msg->win);
      return 0;
    case HOST_MSG_SETFOCUS:
      if (s_ime.focus) s_ime.focus(false);
      out->kind = OS_INPUT_FOCUS_GAINED;
      return 1;
    case HOST_MSG_KILLFOCUS:
      if (s_ime.focus) s_ime.focus(true);
      out->kind = OS_INPUT_FOCUS_LOST;
      return 1;
    case HOST_MSG_KEYDOWN:
    case HOST_MSG_KEYUP:
    case HOST_MSG_SYSKEYDOWN:
    case HOST_MSG_SYSKEYUP: {
      if (msg->wParam == 229) return 0;  // a key the input method is processing
      // Only the key-down is held back; the matching key-up still yields a record. OS_KEY_F1 + 3
      // is 35, the code of F4.
      uint32_t key = OsInputKeyFromScan(msg->wParam, msg->lParam);
      // Alt+Enter and Alt+F4 belong to the window manager.
      if (msg->message == HOST_MSG_SYSKEYDOWN && (key == OS_KEY_ENTER || key == OS_KEY_F1 + 3)) return 0;
      bool down = msg->message == HOST_MSG_KEYDOWN || msg->message == HOST_MSG_SYSKEYDOWN;
      *out = {down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP, 0, 0, static_cast<int32_t>(key), repeat, nullptr};
      return 1;
    }
    case HOST_MSG_CHAR:
    case OS_MSG_CHAR: {
      uint32_t ch = msg->wParam & 0xFFFF;
      // Control characters yield no character record; keys such as Enter, Tab and Backspace are
      // seen through their key records.
      if (ch < 32 || ch == 127) return 0;
      *out = {msg->message == HOST_MSG_CHAR ? OS_INPUT_CHAR : OS_INPUT_CHAR2, 0, 0,
              static_cast<int32_t>(ch), repeat, nullptr};
      return 1;
    }
    case HOST_MSG_DEVICECHANGE:
      if (msg->wParam != 0x8000 && msg->wParam != 0x8004) return 0;
      out->kind = OS_INPUT_DEVICE;
      out->value = msg->wParam == 0x8000 ? 1 : 0;
      return 1;
    case OS_MSG_PRESENTED:
      out->kind = OS_INPUT_PRESENTED;
      return 1;
    case OS_MSG_DEVICE_RESET:
      out->kind = OS_INPUT_DEVICE_RESET;
      return 1;
    case HOST_MSG_LBUTTONDOWN: case HOST_MSG_LBUTTONDBLCLK:
    case HOST_MSG_RBUTTONDOWN: case HOST_MSG_RBUTTONDBLCLK:
    case HOST_MSG_MBUTTONDOWN: case HOST_MSG_MBUTTONDBLCLK:
    case HOST_MSG_XBUTTONDOWN: case HOST_MSG_XBUTTONDBLCLK:
      return Button(msg, out, true);
    case HOST_MSG_LBUTTONUP: case HOST_MSG_RBUTTONUP:
    case HOST_MSG_MBUTTONUP: case HOST_MSG_XBUTTONUP:
      return Button(msg, out, false);
    case HOST_MSG_CAPTURECHANGED:
      // With no button held, the change is either our own release or of no interest, so no record
      // is made.
      if (!s_state.heldButtons) return 0;
      s_state.heldButtons = 0;
      out->kind = OS_INPUT_CAPTURE_LOST;
      return 1;
    case HOST_MSG_MOUSEMOVE: {
      // Requested once and again only after a leave message clears the flag; a failed request is
      // retried on the next move.
      if (!s_state.tracking) s_state.tracking = HostTrackMouseLeave(msg->win);
      int32_t x = LowWord(msg->lParam), y = HighWord(msg->lParam);
      OsMouseLookMove(msg->win, &x, &y);
      *out = {OS_INPUT_MOUSE_MOVE, x, y, 0, 0, nullptr};
      return 1;
    }
    case HOST_MSG_MOUSELEAVE:
      s_state.tracking = false;
      out->kind = OS_INPUT_MOUSE_LEAVE;
      return 1;
    // The wheel amount is the signed high word of wParam: 0xFF88 gives -120.
    case HOST_MSG_MOUSEWHEEL:
      *out = {OS_INPUT_WHEEL, LowWord(msg->lParam), HighWord(msg->lParam),
              static_cast<int16_t>((msg->wParam >> 16) & 0xFFFF), 0, nullptr};
      return 1;
    case HOST_MSG_MOVE:
      *out = {OS_INPUT_MOVE, LowWord(msg->lParam), HighWord(msg->lParam), 0, 0, nullptr};
      return 1;
    case HOST_MSG_ACTIVATEAPP:
      out->kind = OS_INPUT_ACTIVATE_APP;
      out->value = static_cast<int32_t>(msg->wParam);
      return 1;
    case HOST_MSG_ACTIVATE:
      out->kind = OS_INPUT_ACTIVATE;
      out->value = (msg->wParam & 0xFFFF) != 0;
      return 1;
    case HOST_MSG_SIZE:
      out->kind = OS_INPUT_SIZE;
      // Sizes are read unsigned, unlike positions: a width of 40000 must not turn negative.
      out->x = static_cast<int32_t>(bits & 0xFFFF);
      out->y = static_cast<int32_t>(bits >> 16);
      return 1;
    case HOST_MSG_TIMER:
      out->kind = OS_INPUT_TIMER;
      return 1;
    case HOST_MSG_INPUTLANGCHANGE:
    case HOST_MSG_IME_STARTCOMPOSITION:
    case HOST_MSG_IME_ENDCOMPOSITION:
    case HOST_MSG_IME_COMPOSITION:
    case HOST_MSG_IME_SETCONTEXT:
    case HOST_MSG_IME_NOTIFY:
    case OS_MSG_IME_FIRST:
      return s_ime.translate ? s_ime.translate(msg, out) : 0;
    default:
      if (msg->message >= OS_MSG_IME_FIRST + 2 && msg->message <= OS_MSG_IME_LAST) {
        return s_ime.translate ? s_ime.translate(msg, out) : 0;
      }
      return 0;
  }
}

// The two saved levels alternate, so each call sees the fill level of two calls ago. With nothing
// read and 10, 15 and 20 records at three successive calls, the first two drop nothing; the third
// finds the saved 10, drops 10 and shifts the saved levels 15 and 20 to 5 and 10.
void OsInputCompact(HWin win) {
  s_queue.toggle ^= 1;
  uint32_t& slot = s_queue.saved[s_queue.toggle];
  uint32_t drop = std::max(s_queue.readPos, slot);
  // Stored before the early return, or a call that drops nothing would leave no level for the call
  // two frames later.
  slot = s_queue.records.Count();
  if (drop == 0) return;
  drop = std::min(drop, s_queue.records.Count());
  HWin closed = 0;
  if (s_queue.mark >= 0 && s_queue.mark < int64_t(drop)) {
    closed = s_queue.records[uint32_t(s_queue.mark)].win;
    if (!closed) closed = win;
  }
  // Starts at readPos because records before it were already translated and their blocks handed to
  // the reader; translating them again would repeat that.
  for (uint32_t i = s_queue.readPos; i < drop; ++i) Discard(s_queue.records[i]);
  s_queue.records.MoveRange(0, drop, s_queue.records.Count() - drop);
  s_queue.records.SetCount(s_queue.records.Count() - drop);
  // Stops at 0 instead of wrapping the unsigned value: a level of 3 with 10 dropped becomes 0.
  auto down = [drop](uint32_t v) { return v > drop ? v - drop : 0; };
  s_queue.readPos = down(s_queue.readPos);
  s_queue.saved[0] = down(s_queue.saved[0]);
  s_queue.saved[1] = down(s_queue.saved[1]);
  if (closed) {
    // The window is destroyed last, when the indices are consistent again, since destroying it may
    // queue further messages.
    s_queue.mark = -1;
    // The close request was never read: it still ends the window.
    HostWinDestroy(closed);
  } else if (s_queue.mark >= 0) {
    s_queue.mark -= drop;
  }
}

uint32_t OsInputQueuedCount() { return s_queue.records.Count(); }
uint32_t OsInputReadPos() { return s_queue.readPos; }

// The input-method hooks stay installed; a test that set them must remove them with
// OsInputSetImeLayer(nullptr).
void OsInputTestReset() {
  Empty();
  s_queue.toggle = 0;
  s_state = TranslateState{};
  OsMouseLookReset();
}
