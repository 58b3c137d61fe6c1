// Handler lists walked with a cursor node, and the input state that the
// dispatched events keep for frames and controls.
#include "Platform/Evt/EvtApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <cstring>

// ---- Handler lists -------------------------------------------------------------------

EvtHandlerSet::EvtHandlerSet() {
  // The offset tells a list where its link sits inside a node, so it must be set before a handler
  // or cursor is put in.
  for (List<EvtHandlerNode>& list : lists) list.SetOffset(LIST_LINK_OFFSET(EvtHandlerNode, link));
}

EvtHandlerSet::~EvtHandlerSet() { EvtHandlerFreeAll(this); }

void EvtHandlerAdd(EvtHandlerSet* set, uint32_t type, EvtHandlerFn proc, int32_t priority) {
  EDASSERTMSG(type < EVT_HANDLER_LISTS, "EvtHandlerAdd: type");
  EDASSERTMSG(proc, "EvtHandlerAdd: null procedure");
  List<EvtHandlerNode>& list = set->lists[type];
  EvtHandlerNode* node = MEMNEW(EvtHandlerNode);
  node->marker = 0;
  node->priority = priority;
  node->proc = proc;
  list.InitLink(node);
  // In front of the first handler of lower priority; cursors are passed over.
  EvtHandlerNode* before = nullptr;
  // The comparison is strict, so handlers of equal priority run in the order they were added. With
  // 9, 5, 5, 1 in the list, a new 5 stops at the 1 and lands behind both others.
  for (EvtHandlerNode* at : list) {
    if (at->marker == 0 && at->priority < priority) {
      before = at;
      break;
    }
  }
  list.InsertBefore(node, before);
}

void EvtHandlerRemove(EvtHandlerSet* set, uint32_t type, EvtHandlerFn proc) {
  EDASSERTMSG(type < EVT_HANDLER_LISTS, "EvtHandlerRemove: type");
  List<EvtHandlerNode>& list = set->lists[type];
  for (EvtHandlerNode* at : list) {
    if (at->marker == 0 && at->proc == proc) {
      // Returning at once keeps the walk from stepping on from a freed node. Only the first match
      // goes, so a procedure added twice must be removed twice.
      list.Unlink(at);
      MemFree(at);
      return;
    }
  }
}

void EvtHandlerDispatch(EvtHandlerSet* set, uint32_t flags, uint32_t type, uint32_t size,
                        const void* data, void* extra) {
  EDASSERTMSG(type < EVT_HANDLER_LISTS, "EvtHandlerDispatch: type");
  List<EvtHandlerNode>& list = set->lists[type];
  // Handlers get the address of this word through the info record; a non-zero value ends the walk
  // once the handler that set it returns.
  uint32_t stop = 0;
  EvtDispatchInfo info = {flags, type, size, &stop, extra};
  // The walk holds only its cursor, so handlers may change the list freely.
  EvtHandlerNode cursor{};
  cursor.marker = 1;
  list.InitLink(&cursor);
  list.AddHead(&cursor);
  // The cursor lives on this stack frame, so it has to leave the list on every way out, or the
  // list would keep a link into a dead frame.
  struct Unlink {
    List<EvtHandlerNode>& list;
    EvtHandlerNode* cursor;
    ~Unlink() { list.Unlink(cursor); }
  } unlinkAtExit{list, &cursor};
  while (EvtHandlerNode* node = list.Next(&cursor)) {
    list.Unlink(&cursor);
    // The cursor moves behind the node before the call, so the handler may remove and free itself.
    // A handler added during the call with the same or a lower priority lands behind the cursor
    // and still runs in this walk.
    list.InsertAfter(&cursor, node);
    // With A, B and C, if B dispatches the same type again, the inner walk calls A and B, meets
    // the outer cursor and ends; the outer walk then calls C.
    if (node->marker != 0) break;  // an outer walk of this type: it goes on from there
    node->proc(&info, data);
    if (stop) break;
  }
}

void EvtHandlerFreeAll(EvtHandlerSet* set) {
  for (List<EvtHandlerNode>& list : set->lists) {
    while (EvtHandlerNode* node = list.First()) {
      list.Unlink(node);
      // A cursor is part of a running dispatch's stack frame, not of the heap, so it is unlinked
      // but not freed.
      if (node->marker == 0) MemFree(node);
    }
  }
}

// ---- Input state ---------------------------------------------------------------------

namespace {
// Written and read on the thread that steps the interactive context.
struct InputState {
  // One bit per key. EVT_KEY_MAX is itself a valid key, hence the 32 in the rounding: a maximum of
  // 64 needs 65 bits and gives 96 / 32 = 3 words.
  uint32_t keys[(EVT_KEY_MAX + 32) / 32];
  uint32_t buttons;
  uint32_t captureMask = 0x1F;
  // Bit n is set while button n holds the capture; any set bit makes the translation report mouse
  // movement as deltas.
  uint32_t captureBits;
  uint32_t clientWidth, clientHeight;
  uint32_t editLayout, editMode;
  EvtInputLayer layer;
};
InputState s_input;
}  // namespace

int EvtKeyIsDown(uint32_t key) {
  EDASSERTMSG(key <= EVT_KEY_MAX, "EvtKeyIsDown: key");
  // Key 37 is bit 5 of word 1.
  return (s_input.keys[key >> 5] >> (key & 31)) & 1;
}

int EvtKeyIsToggled(uint32_t key) {
  EDASSERTMSG(key <= EVT_KEY_MAX, "EvtKeyIsToggled: key");
  EDASSERTMSG(key == 5, "EvtKeyIsToggled: only Caps Lock reports a toggle");
  return s_input.layer.capsLockToggled ? s_input.layer.capsLockToggled() : 0;
}

int EvtMouseIsDown(uint32_t button) {
  EDASSERTMSG(button <= EVT_BUTTON_MAX, "EvtMouseIsDown: button");
  return (s_input.buttons >> button) & 1;
}

void EvtGetClientSize(uint32_t* width, uint32_t* height) {
  EDASSERTMSG(width && height, "EvtGetClientSize: null argument");
  *width = s_input.clientWidth;
  *height = s_input.clientHeight;
}

void EvtEditSetIndicator(uint32_t layout, uint32_t mode) {
  s_input.editLayout = layout;
  s_input.editMode = mode;
}
uint32_t EvtEditGetLayout() { return s_input.editLayout; }
uint32_t EvtEditGetMode() { return s_input.editMode; }

void EvtMouseSetCaptureMask(uint32_t mask) { s_input.captureMask = mask & 0x1F; }
uint32_t EvtMouseGetCaptureBits() { return s_input.captureBits; }
// Neither calls the layer nor posts an event; ButtonUp posts the end itself while other buttons
// keep the capture.
void EvtMouseClearCaptureBit(uint32_t button) { s_input.captureBits &= ~(1u << (button & 31)); }

void EvtSetInputLayer(const EvtInputLayer* layer) { s_input.layer = layer ? *layer : EvtInputLayer{}; }
EvtInputLayer EvtGetInputLayer() { return s_input.layer; }

void EvtMouseCapture(uint32_t button, EvtQueue* queue) {
  EDASSERTMSG(button <= EVT_BUTTON_MAX, "EvtMouseCapture: button");
  EDASSERTMSG(s_input.buttons != 0, "EvtMouseCapture: no mouse button is down");
  if (!((s_input.captureMask >> button) & 1)) return;
  // The bit is set and the event posted only after the layer has really taken the mouse, so a
  // refusal leaves no trace.
  if (!s_input.layer.capture || !s_input.layer.capture()) return;
  s_input.captureBits |= 1u << button;
  uint32_t started = 0;
  EvtQueuePost(queue, EVT_CAPTURE, sizeof started, &started);
}

void EvtMouseRelease(EvtQueue* queue) {
  if (s_input.layer.release) s_input.layer.release();
  s_input.captureBits = 0;
  uint32_t ended = 1;
  EvtQueuePost(queue, EVT_CAPTURE, sizeof ended, &ended);
}

// Event data is read by word; short data (a recording's) leaves the state alone.
static bool Word(const void* data, uint32_t size, uint32_t index, uint32_t* out) {
  if (!data || size < (index + 1) * 4) return false;
  std::memcpy(out, static_cast<const uint8_t*>(data) + index * 4, 4);
  return true;
}

void EvtTrackInput(uint32_t type, uint32_t size, const void* data) {
  uint32_t a, b;
  switch (type) {
    case EVT_KEY_DOWN:
    case EVT_KEY_UP:
      // Keys can come from a recording, so the range is checked here before the key indexes the
      // array.
      if (Word(data, size, 0, &a) && a <= EVT_KEY_MAX) {
        uint32_t bit = 1u << (a & 31);
        if (type == EVT_KEY_DOWN) {
          s_input.keys[a >> 5] |= bit;
        } else {
          s_input.keys[a >> 5] &= ~bit;
        }
      }
      break;
    case EVT_MOUSE_CAPTURED_MOVE:
    case EVT_MOUSE_DOWN:
    case EVT_MOUSE_MOVE:
    case EVT_MOUSE_UP:
    case EVT_MOUSE_WHEEL:
      // Word 4 is the buttons field of EvtMouseData, bytes 16 to 19. It holds the whole set after
      // the change, so it replaces the old state instead of flipping one bit.
      if (Word(data, size, 4, &a)) s_input.buttons = a & 0x1F;
      break;
    case EVT_CLIENT_SIZE:
      // Both words must be present before either is stored, so width and height stay a pair from
      // one event.
      if (Word(data, size, 0, &a) && Word(data, size, 1, &b)) {
        s_input.clientWidth = a;
        s_input.clientHeight = b;
      }
      break;
    default:
      break;
  }
}

// Test seam: forgets every key, button, capture and size.
void EvtInputTestReset() {
  // The layer is registered once during static initialization, so it is carried over the reset;
  // otherwise capture and the toggle query would stop working.
  EvtInputLayer layer = s_input.layer;
  s_input = InputState{};
  s_input.layer = layer;
}
