#pragma once
// The control kit: what every control and window of the game interface shares.
// A control is a frame whose handler stack carries the control's procedure;
// its state is an object the procedure keeps in its handler's user-data word.
// Here: the binding convention, the notification codes, the message senders,
// the window template CtlInstance, tab-stop focus traversal (CtlDef) and the
// layout helper CLayout. Runs on the interactive context's thread, unlocked.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// ---- Style bits the kit reads ----------------------------------------------------
constexpr uint32_t CTL_STYLE_TAB_STOP = 0x1000;    // takes the keyboard focus
constexpr uint32_t CTL_STYLE_OWN_ENABLE = 0x20;    // keeps its enabled state when its focus group changes

// ---- Notification codes (FrNotifyParent; the kit's start at 6) -------------------
constexpr uint32_t CTL_NOTIFY_BTN_CLICKED = 6;
constexpr uint32_t CTL_NOTIFY_BTN_CHECKED = 7;
constexpr uint32_t CTL_NOTIFY_BTN_UNCHECKED = 8;
constexpr uint32_t CTL_NOTIFY_TEXT_ARRIVED = 6;        // value: the text request's value
constexpr uint32_t CTL_NOTIFY_MARKUP_LINKS = 6;        // style 0x4000: the links after a decoding
constexpr uint32_t CTL_NOTIFY_MARKUP_LINK_CLICKED = 7; // value: the link value
constexpr uint32_t CTL_NOTIFY_MARKUP_BEFORE_SHOW = 8;  // the parent may rewrite the decoded text
constexpr uint32_t CTL_NOTIFY_MARKUP_ARRIVED = 9;
constexpr uint32_t CTL_NOTIFY_IMAGE_HOVER = 6;         // message 35 relayed
constexpr uint32_t CTL_NOTIFY_IMAGE_BUTTON = 7;        // message 34 relayed
constexpr uint32_t CTL_NOTIFY_IMAGE_DRAG = 8;          // message 36 relayed
constexpr uint32_t CTL_NOTIFY_SELTEXT_DESELECTED = 6;  // lost its selection by being disabled or made unselectable
constexpr uint32_t CTL_NOTIFY_SELTEXT_SELECT = 7;      // asks to be selected
constexpr uint32_t CTL_NOTIFY_SELTEXT_ACTIVATED = 8;   // value: the mouse record
constexpr uint32_t CTL_NOTIFY_SELTEXT_ARRIVED = 9;

// ---- Binding convention ----------------------------------------------------------
// Every control procedure: message 4 names its base (CtlClassSetBase), message
// 9 makes its object from the heap under the control's source name and stores
// it in the slot (CtlObjectNew), message 11 destroys it and clears the slot
// (CtlObjectDelete), and whatever the control does not end goes on with
// FrCallNextProc. Message 9's parameter 1 points at the word holding the
// creation datum (CtlCreationDatum reads it). Procedures return 0.

// Message 9: the creation datum (the user data given to FrCreate or FrAddHandlerEx).
inline uintptr_t CtlCreationDatum(uintptr_t p1) { return p1 ? *reinterpret_cast<const uintptr_t*>(p1) : 0; }

// Message 4: names `base` as the procedure below this one.
inline void CtlClassSetBase(uintptr_t query, FrProc base) {
  *reinterpret_cast<const FrClassQueryRec*>(query)->baseProc = base;
}
// The object in the slot of the handler being called; null when none.
template <typename T>
inline T* CtlObject(const FrMsgRec* msg) {
  return msg->userData ? reinterpret_cast<T*>(*msg->userData) : nullptr;
}
// Message 9: constructs the object in a heap block named by `file` and `line`
// and stores it in the slot. `checkEmpty`: an object already there is fatal.
template <typename T, typename... Args>
inline T* CtlObjectNew(const FrMsgRec* msg, const char* file, unsigned line, bool checkEmpty, Args&&... args) {
  EDASSERTMSG(msg->userData, "Ctl: message without an instance slot");
  if (checkEmpty) EDASSERTMSG(!*msg->userData, "Ctl: object created twice");
  T* object = new (MemAlloc(sizeof(T), 0, file, line)) T(std::forward<Args>(args)...);
  *msg->userData = reinterpret_cast<uintptr_t>(object);
  return object;
}
// Message 11: destroys the object in the slot (if any) and clears the slot.
template <typename T>
inline void CtlObjectDelete(const FrMsgRec* msg) {
  T* object = CtlObject<T>(msg);
  if (!object) return;
  *msg->userData = 0;
  object->~T();
  MemFree(object);
}
#define CTL_OBJECT_NEW(T, msg, ...) CtlObjectNew<T>((msg), XQ_SOURCE_NAME, __LINE__, __VA_ARGS__)

// ---- Message senders -------------------------------------------------------------
// Record of the two-word commands; words are pointer-wide so either may carry a pointer.
struct CtlPairRec {
  uintptr_t first, second;
};

// A command: `arg` is parameter 1, no result.
uint32_t CtlSendMsg(FrId frame, uint32_t msg, uintptr_t arg);
// A query of one 32-bit word: passes a local word preset to `preset` as the
// result (parameter 2) and returns what it holds afterwards.
uint32_t CtlGetMsg(FrId frame, uint32_t msg, uintptr_t arg, uint32_t preset);

inline void CtlSendMsg70(FrId frame) { CtlSendMsg(frame, 70, 0); }
inline void CtlSendMsg80(FrId frame) { CtlSendMsg(frame, 80, 0); }
inline void CtlSendMsg71(FrId frame, uintptr_t value) { CtlSendMsg(frame, 71, value); }
inline void CtlSendMsg74(FrId frame, uintptr_t value) { CtlSendMsg(frame, 74, value); }
inline void CtlSendMsg75(FrId frame, uintptr_t value) { CtlSendMsg(frame, 75, value); }
inline void CtlSendMsg76(FrId frame, uintptr_t value) { CtlSendMsg(frame, 76, value); }
inline void CtlSendMsg77(FrId frame, uintptr_t value) { CtlSendMsg(frame, 77, value); }
inline void CtlSendMsg78(FrId frame, uintptr_t value) { CtlSendMsg(frame, 78, value); }
inline void CtlSendMsg79(FrId frame, uintptr_t value) { CtlSendMsg(frame, 79, value); }
inline void CtlSendMsg73Pair(FrId frame, uintptr_t first, uintptr_t second) {
  CtlPairRec rec = {first, second};
  CtlSendMsg(frame, 73, reinterpret_cast<uintptr_t>(&rec));
}
inline uint32_t CtlGetMsg71(FrId frame) { return CtlGetMsg(frame, 71, 0, 0); }
inline uint32_t CtlGetMsg72(FrId frame) { return CtlGetMsg(frame, 72, 0, 0); }
inline uint32_t CtlGetMsg73(FrId frame) { return CtlGetMsg(frame, 73, 0, 0); }
// The caller's buffer (a growable string or a record) is the result.
inline void CtlQueryMsg70(FrId frame, void* buffer) {
  FrSendMsg(frame, 70, 0, reinterpret_cast<uintptr_t>(buffer));
}

// ---- Layout helper ---------------------------------------------------------------
// Places the children of one frame in a rectangle from a tree of size nodes
// kept in prefix order: a group node, its members, then a null end marker.
// Alignment codes: horizontal 0 left, 1 centre, 2 right, 3 fill; vertical 0
// top, 1 centre, 2 bottom, 3 fill. Flags are FrPlaceInRect's placement flags.
constexpr uint32_t CTL_ALIGN_LEFT = 0, CTL_ALIGN_HCENTRE = 1, CTL_ALIGN_RIGHT = 2, CTL_ALIGN_HFILL = 3;
constexpr uint32_t CTL_ALIGN_TOP = 0, CTL_ALIGN_VCENTRE = 1, CTL_ALIGN_BOTTOM = 2, CTL_ALIGN_VFILL = 3;
// No alignment on that axis: only the outermost group may have none on both,
// and it then fills the rectangle.
constexpr uint32_t CTL_ALIGN_NONE = 0xffffffffu;
// Size rules of SizeNode::SetSize.
constexpr uint32_t CTL_SIZE_AT_MOST = 0, CTL_SIZE_AT_LEAST = 1, CTL_SIZE_EXACT = 2;
// A size of 0 under the at-most rule, and the size a node starts with: unlimited.
constexpr float CTL_LAYOUT_UNLIMITED = 100000.0f;

namespace Ui {

class CLayout {
 public:
  // One node of the tree, from a block pool.
  struct SizeNode {
    enum Kind : uint8_t { COLUMN = 0, FRAME = 1, SPACER = 2, ROW = 3 };
    // Rule byte bits.
    static constexpr uint8_t RULE_AT_MOST = 0x1, RULE_AT_LEAST = 0x2, RULE_EXACT = 0x4, RULE_KEEP_PLACE = 0x8;

    // Rule CTL_SIZE_*; at most turns a 0 into unlimited. A rule above 2 is fatal.
    void SetSize(float w, float h, uint32_t rule);
    void SetMargins(float l, float b, float r, float t);
    // Keep the node's place while its child frame is hidden.
    void KeepPlace(int keep);

    int32_t childId = 0;  // frame node
    float space = 0;      // spacer
    float width = 0, height = 0;
    uint8_t rule = 0;
    float left = 0, bottom = 0, right = 0, top = 0;  // margins
    uint32_t flags = 0;
    Kind kind = COLUMN;
  };

  CLayout();
  virtual ~CLayout();
  CLayout(const CLayout&) = delete;
  CLayout& operator=(const CLayout&) = delete;
  // What a spacer's flags keep; the base keeps them all.
  virtual uint32_t FilterSpacerFlags(uint32_t flags) const { return flags; }

  FrId frame = 0;
  Array<SizeNode*> nodes;
};

// The layout of windows: a spacer keeps only the axes it consumes along.
class CWindowLayout : public CLayout {
 public:
  CWindowLayout();
  uint32_t FilterSpacerFlags(uint32_t flags) const override;
};

}  // namespace Ui

using CLayout = Ui::CLayout;
using CSizeNode = Ui::CLayout::SizeNode;

// Empties a layout and unbinds its frame (the constructors call it).
void CtlLayoutInit(CLayout* layout);
// Returns every node to the pool and frees the list (the destructor calls it).
void CtlLayoutDestroy(CLayout* layout);
void CtlLayoutSetFrame(CLayout* layout, FrId frame);
// Returns every node to the pool; the list's storage stays.
void CtlLayoutClear(CLayout* layout);
CSizeNode* CtlLayoutBeginColumn(CLayout* layout, uint32_t hAlign, uint32_t vAlign, int consume);
CSizeNode* CtlLayoutBeginRow(CLayout* layout, uint32_t hAlign, uint32_t vAlign, int consume);
CSizeNode* CtlLayoutAddFrame(CLayout* layout, int32_t childId, uint32_t hAlign, uint32_t vAlign, int consume);
CSizeNode* CtlLayoutAddSpace(CLayout* layout, float size, uint32_t hAlign, uint32_t vAlign);
void CtlLayoutEndGroup(CLayout* layout);
// The size the tree needs within `maximum` (0: unlimited).
Vec2 CtlLayoutMeasure(CLayout* layout, Vec2 maximum);
// Places the children inside the rectangle.
void CtlLayoutApply(CLayout* layout, const FrRect* rect);
uint32_t CtlLayoutMakeFlags(uint32_t hAlign, uint32_t vAlign, int consume);
// Fatal on flags without a horizontal or vertical bit or with opposing bits.
void CtlLayoutCheckFlags(uint32_t flags);

// ---- Focus traversal -------------------------------------------------------------
constexpr uint32_t CTL_DEF_BACKWARD = 0x1;  // walk backwards
constexpr uint32_t CTL_DEF_SKIP_OWN = 0x2;  // skip the start frame's own subtree
// Accepts a frame (1) or not (0); may act on it.
using CtlDefTest = int (*)(FrId frame);

// Base of every focusable control (style 0x1000 to take the focus); its own
// base is FrSolidBackgroundProc.
uint32_t CtlDefTabStopProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// A focus group: Tab cycles inside it; its enabled state reaches its descendants.
uint32_t CtlDefGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Moves the focus to the next tab stop from `start`; 1 when the walk ended on success.
int CtlDefMoveFocus(FrId start, uint32_t flags);
// Searches the subtree of `frame` (children first) for a tab stop that `test`
// accepts; reaching `stop` counts as success.
int CtlDefSearchTree(FrId frame, FrId stop, uint32_t flags, CtlDefTest test);
// Accepts a frame with style 0x1000 and gives it the focus.
int CtlDefFocusIfTabStop(FrId frame);

// ---- Window template -------------------------------------------------------------
// The object of a window class: derive from it, add fields, and hide OnCreate
// and OnMsg to handle messages. The frame procedure is CtlInstance<Class>::Proc.
class CtlWindow {
 public:
  CtlWindow();
  virtual ~CtlWindow();
  CtlWindow(const CtlWindow&) = delete;
  CtlWindow& operator=(const CtlWindow&) = delete;
  // Fills the layout tree once the object is bound to its frame.
  virtual void BuildLayout(CLayout* layout);

  // Message 9, after the frame id and the layout are bound: the creation datum.
  void OnCreate(uintptr_t datum) { (void)datum; }
  // Every message after creation but 4 to 6, 9 and 11.
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    (void)msg, (void)p1, (void)p2;
    return 0;
  }

  FrId frameId = 0;
  Ui::CWindowLayout layout;
};

// Message 52: the layout's measured size for the room offered, when not 0 x 0.
void PtSizeFromLayout(CtlWindow* window, const FrPreferredSizeRec* rec);

template <typename T>
class CtlInstance {
 public:
  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
};

template <typename T>
uint32_t CtlInstance<T>::Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  static_assert(std::is_base_of_v<CtlWindow, T>, "a window class derives from CtlWindow");
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH: {
      EDASSERTMSG(!msg->userData || !*msg->userData, "CtlInstance: window created twice");
      T* object = new (MemAlloc(sizeof(T), 0, XQ_SOURCE_NAME, __LINE__)) T();
      EDASSERTMSG(msg->userData, "CtlInstance: no instance slot");
      *msg->userData = reinterpret_cast<uintptr_t>(object);
      EDASSERTMSG(*msg->userData, "CtlInstance: no object in the slot");
      EDASSERTMSG(*msg->userData == reinterpret_cast<uintptr_t>(object), "CtlInstance: another object in the slot");
      object->frameId = msg->frameId;
      CtlLayoutSetFrame(&object->layout, msg->frameId);
      object->OnCreate(CtlCreationDatum(p1));
      object->BuildLayout(&object->layout);
      return 0;
    }
    case FR_MSG_DETACH: {
      EDASSERTMSG(msg->userData && *msg->userData, "CtlInstance: no window to destroy");
      T* object = reinterpret_cast<T*>(*msg->userData);
      object->~T();
      MemFree(object);
      *msg->userData = 0;
      return 0;
    }
    default:
      break;
  }
  EDASSERTMSG(!msg->userData || *msg->userData, "CtlInstance: message to a window without its object");
  T* object = CtlObject<T>(msg);
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    FrCallNextProc(msg, p1, p2);
    return object ? object->OnMsg(msg, p1, p2) : 0;
  }
  uint32_t answer = object ? object->OnMsg(msg, p1, p2) : 0;
  uint32_t next = FrCallNextProc(msg, p1, p2);
  return answer ? answer : next;
}

// ---- text control, button control, text button ----
// Text control: one text in a frame. Creation datum: the text to decode for display, or
// null. Messages: 70 the source text and 72 the display text into a growable
// string (parameter 2, Array<wchar>: the text and its terminator; empty while
// none); 71 the colour (word); 73 the kept models' colour (style 0x100000
// only), 74 the text colour, 75 the text style flags (each a value in
// parameter 1); 76 a text to decode, 77 a text shown as given (parameter 1).
// Notification CTL_NOTIFY_TEXT_ARRIVED when a decoded text has arrived.
constexpr uint32_t CTL_TEXT_STYLE_MODELS = 0x100000;   // keeps its models so 73 recolours them
constexpr uint32_t CTL_TEXT_STYLE_ONE_LINE = 0x80000;  // one line; one line high while empty
uint32_t CtlTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void CtlTextSetText(FrId frame, const wchar* text);        // 76
void CtlTextSetTextLayout(FrId frame, const wchar* text);  // 77
void CtlTextGetDisplayText(FrId frame, Array<wchar>* out); // 72 into an emptied string

// Button control: push button, check box and radio button. Creation datum: the caption to
// decode, or null. Messages: 70 click (not while held down); 71 set checked
// (value, no notification); 72 checked and 73 held down (word); 74 image cell
// and 75 image list (value); 76 caption to decode; 77 blink period (pointer
// to float seconds, null stops); 78 caption shown as given, with its access
// key; 79 draw the caption (FrTextRec, sent to itself while painting); 80 the
// check-mark box (CtlBtnBoxRec in parameter 2, asked of its own handlers).
// Message 15 with CtlBtnActivateRec::code 1 clicks and answers 1.
constexpr uint32_t CTL_BTN_STYLE_ESCAPE = 0x2000;        // Escape clicks
constexpr uint32_t CTL_BTN_STYLE_ENTER = 0x4000;         // Enter clicks, ahead of the focus
constexpr uint32_t CTL_BTN_STYLE_CHECKBOX = 0x8000;
constexpr uint32_t CTL_BTN_STYLE_PRESS = 0x10000;        // clicks on press, not release
constexpr uint32_t CTL_BTN_STYLE_NO_BOX = 0x20000;       // no check-mark box for a check box or radio
constexpr uint32_t CTL_BTN_STYLE_RADIO = 0x40000;
constexpr uint32_t CTL_BTN_STYLE_GROUP = 0x80000;        // first radio button of a group
constexpr uint32_t CTL_BTN_STYLE_WIDTH_MASK = 0x300000;  // minimum width 1, 3, 4.5 or 6 times the height
constexpr uint32_t CTL_BTN_STYLE_DEFAULT = 0x400000;     // Enter, keypad Enter and Space click
struct CtlBtnBoxRec {
  float height, width, gap;
};
struct CtlBtnActivateRec {
  uint32_t word0, code;
};
uint32_t CtlBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void CtlBtnSetText(FrId frame, const wchar* caption);         // 76
void CtlBtnSetTextWithKey(FrId frame, const wchar* caption);  // 78

// Text button: clickable text in a normal and a hover colour. Creation datum: the text to
// decode, or null. Messages (each argument a pointer in parameter 1): 70
// flags word (bit 0 clear: report a click); 71 normal and 72 hover colour
// out; 73 CtlTextBufRec, the display text copied; 74 display length out; 75
// normal colour; 76 text format flags; 77 hover colour; 78 tint of the kept
// models (style 0x4000); 79 text to decode; 80 CtlTextBtnLiteralRec.
constexpr uint32_t CTL_TEXTBTN_STYLE_PRESS = 0x2000;  // reports the click on the press
constexpr uint32_t CTL_TEXTBTN_STYLE_KEEP = 0x4000;   // keeps its models for the tint
constexpr uint32_t CTL_NOTIFY_TEXTBTN_CLICKED = 6;    // data: the double-click flag of a press
constexpr uint32_t CTL_NOTIFY_TEXTBTN_HOVER = 7;      // value: non-zero when the mouse entered
constexpr uint32_t CTL_NOTIFY_TEXTBTN_ARRIVED = 8;    // value: the text request's value
struct CtlTextBufRec {
  wchar* buffer;
  uint32_t capacity;  // characters, terminator included
};
struct CtlTextBtnLiteralRec {
  const wchar* text;
  uint32_t maxLength;
};
uint32_t CtlTextBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void CtlTextBtnSetText(FrId frame, const wchar* encoded);                          // 79
void CtlTextBtnSetTextStyle(FrId frame, uint32_t formatFlags);                     // 76
void CtlTextBtnGetText(FrId frame, wchar* buffer, uint32_t capacity);              // 73
uint32_t CtlTextBtnGetTextLength(FrId frame);                                      // 74
void CtlTextBtnSetLiteralText(FrId frame, const wchar* text, uint32_t maxLength);  // 80

// ---- scroll bar ----
// CtlScrollProc: two arrows, a track and a thumb along one axis. It keeps an
// integer page size, position and inclusive range and tells its parent what
// the user wants (notifications 6 to 10); it never moves its own position in
// answer to the user: the owner answers code 10 with message 78. Every part
// is drawn through message 1 (kinds below), so a skin above it may replace
// the default grey rectangles. Created with FrCreate (parent, style, child
// id, CtlScrollProc, 0, name).
constexpr uint32_t CTL_SCROLL_HORZ = 0x2000;         // horizontal; else vertical
constexpr uint32_t CTL_SCROLL_REVERSED = 0x4000;     // the position runs from the forward end
constexpr uint32_t CTL_SCROLL_ARROWS_ONLY = 0x8000;  // no track or thumb; as long as two arrows

// Parts (hit test, message 71), named by direction along the bar: the back
// end holds the thumb at the minimum position (top, or left), the forward
// end is the other (bottom, or right). Without style 0x4000 the forward
// arrow moves towards larger positions.
enum CtlScrollPart : uint32_t {
  CTL_SCROLL_PART_NONE = 0,
  CTL_SCROLL_PART_FORWARD_ARROW = 1,
  CTL_SCROLL_PART_BACK_ARROW = 2,
  CTL_SCROLL_PART_FORWARD_TRACK = 3,  // between the thumb and the forward arrow
  CTL_SCROLL_PART_BACK_TRACK = 4,     // between the back arrow and the thumb
  CTL_SCROLL_PART_THUMB = 5,
};
// Background kinds (first word of message 1).
constexpr uint32_t CTL_SCROLL_BG_FORWARD_ARROW = 1, CTL_SCROLL_BG_BACK_ARROW = 2, CTL_SCROLL_BG_TRACK = 3,
                   CTL_SCROLL_BG_THUMB = 4;

// Messages. 70 is sent by the bar to its own frame (CtlScrollMetrics as
// parameter 1, preset 0) for a skin to answer; the bar does not.
constexpr uint32_t CTL_SCROLL_MSG_METRICS = 70;
constexpr uint32_t CTL_SCROLL_MSG_GET_PRESSED = 71;  // result: the pressed part
constexpr uint32_t CTL_SCROLL_MSG_GET_PAGE = 72;     // result: page size
constexpr uint32_t CTL_SCROLL_MSG_GET_POS = 73;      // result: position
constexpr uint32_t CTL_SCROLL_MSG_GET_RANGE = 74;    // result: CtlScrollRange
constexpr uint32_t CTL_SCROLL_MSG_SMOOTH = 75;       // parameter 1: signed amount, spread over 0.25 s
constexpr uint32_t CTL_SCROLL_MSG_SPAN = 76;         // parameter 1: CtlScrollSpan* to bring into the page
constexpr uint32_t CTL_SCROLL_MSG_SET_PAGE = 77;     // parameter 1: page size (0 and 1 give 1)
constexpr uint32_t CTL_SCROLL_MSG_SET_POS = 78;      // parameter 1: position, clamped
constexpr uint32_t CTL_SCROLL_MSG_SET_RANGE = 79;    // parameter 1: CtlScrollRange*

// Notifications to the parent; code 10 carries the clamped position wanted.
constexpr uint32_t CTL_NOTIFY_SCROLL_LINE_FORWARD = 6;
constexpr uint32_t CTL_NOTIFY_SCROLL_LINE_BACK = 7;
constexpr uint32_t CTL_NOTIFY_SCROLL_PAGE_FORWARD = 8;
constexpr uint32_t CTL_NOTIFY_SCROLL_PAGE_BACK = 9;
constexpr uint32_t CTL_NOTIFY_SCROLL_TO = 10;

// Message 70: thickness across the axis and arrow length; 0 keeps the default.
struct CtlScrollMetrics {
  float thickness, arrowLength;
};
// An inclusive range of positions; the maximum is never below the minimum.
struct CtlScrollRange {
  int32_t minimum, maximum;
};
// Message 76: positions from start to end (not below start).
struct CtlScrollSpan {
  int32_t start, end;
};
static_assert(sizeof(CtlScrollMetrics) == 8 && sizeof(CtlScrollRange) == 8 && sizeof(CtlScrollSpan) == 8);

uint32_t CtlScrollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Message 74.
CtlScrollRange CtlScrollGetRange(FrId bar);
// Whether the page is smaller than the count of positions.
int CtlScrollCanScroll(FrId bar);
// The value brought into the positions a page of that size can start at:
// the minimum when the page covers the range (the page and the count are
// compared unsigned), else from the minimum to maximum - page + 1.
int32_t CtlScrollClamp(int64_t value, uint32_t page, CtlScrollRange range);

// ---- list control ----
// Rows of cells in fixed columns with an optional header row (row 0), its own
// vertical scroll bar (child 0), single selection and hover. Cell texts are
// encoded strings shown once decoded; until then a cell shows a separator.
uint32_t CtlListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Styles of the list's frame.
constexpr uint32_t CTL_LIST_HEADER = 0x2000;       // row 0 is a header: drawn at the top, never scrolled or selected
constexpr uint32_t CTL_LIST_BAR_LEFT = 0x4000;     // the bar at the left (default right)
constexpr uint32_t CTL_LIST_NO_SELECTION = 0x8000;
constexpr uint32_t CTL_LIST_BOTTOM_UP = 0x10000;   // rows from the bottom, bar mirrored; not with a header
constexpr uint32_t CTL_LIST_OWNER_DRAWN = 0x20000; // the parent draws and measures cells (notifications 9, 11)
constexpr uint32_t CTL_LIST_BAR_ALWAYS = 0x40000;

// Messages of the list (70 to 91). 75, 77, 79 and 80 answer through parameter 1.
enum : uint32_t {
  CTL_LIST_INSERT = 70,          // CtlListItem[columns]
  CTL_LIST_CLEAR = 71,           // every row but the header
  CTL_LIST_DELETE = 72,          // row in the parameter (-1: the selection)
  CTL_LIST_INVALIDATE = 73,      // int32_t {row, column}, -1 for all
  CTL_LIST_FIND = 74,            // CtlListItem; row receives the match or -1
  CTL_LIST_HIT_TEST = 75,        // CtlListHitRec
  CTL_LIST_GET = 76,             // CtlListItem
  CTL_LIST_GET_COUNT = 77,       // uint32_t*: rows, header included
  CTL_LIST_METRICS = 78,         // sent to itself: CtlListMetrics as the result, for a skin to fill
  CTL_LIST_GET_FIRST_ROW = 79,   // int32_t*
  CTL_LIST_GET_SELECTION = 80,   // int32_t*
  CTL_LIST_ACTIVATE = 81,        // CtlListActivateRec: notifies 10
  CTL_LIST_MOVE = 82,            // int32_t {from, to}
  CTL_LIST_CONTEXT = 83,         // CtlListActivateRec: notifies 16
  CTL_LIST_SET_IMAGE_LIST = 84,  // HFrameImageList or null
  CTL_LIST_SET = 85,             // CtlListItem
  CTL_LIST_SET_FIRST_ROW = 86,   // row in the parameter
  CTL_LIST_PUSH_BAR_PROC = 87,   // FrProc pushed on the bar
  CTL_LIST_SELECT = 88,          // row or -1 in the parameter, no notification
  CTL_LIST_TEXT_SELECTABLE = 89,    // FrTextRec: default text of a selectable cell
  CTL_LIST_TEXT_UNSELECTABLE = 90,  // of a cell that is not selectable
  CTL_LIST_TEXT_SELECTED = 91,      // of a cell of the selected row
};

// Notification codes to the parent.
enum : uint32_t {
  CTL_NOTIFY_LIST_DOUBLE_CLICK = 6,  // CtlListClickRec*
  CTL_NOTIFY_LIST_DELETING = 7,      // the row index
  CTL_NOTIFY_LIST_PRESS = 8,         // CtlListPressRec*
  CTL_NOTIFY_LIST_DRAW_CELL = 9,     // CtlListDrawCellRec* (owner-drawn)
  CTL_NOTIFY_LIST_ACTIVATE = 10,     // CtlListActivateRec* (parent coordinates)
  CTL_NOTIFY_LIST_MEASURE_CELL = 11, // CtlListMeasureCellRec* (owner-drawn)
  CTL_NOTIFY_LIST_DRAG_END = 12,     // 12 to 15: CtlListDragRec* for messages 36, 37, 38, 40
  CTL_NOTIFY_LIST_DRAG_MOVE = 13,
  CTL_NOTIFY_LIST_DROP = 14,
  CTL_NOTIFY_LIST_DRAG_OVER = 15,
  CTL_NOTIFY_LIST_CONTEXT = 16,      // CtlListActivateRec* (parent coordinates)
  CTL_NOTIFY_LIST_SELECTION = 17,    // the selected row or -1
  CTL_NOTIFY_LIST_HOVER_ENTER = 18,  // CtlListHoverRec*
  CTL_NOTIFY_LIST_HOVER_LEAVE = 19,  // CtlListHoverRec*
};

// Which fields of a CtlListItem count.
constexpr uint32_t CTL_LIST_ITEM_DATA = 0x01, CTL_LIST_ITEM_CELL_FLAGS = 0x02, CTL_LIST_ITEM_IMAGES = 0x04,
                   CTL_LIST_ITEM_AT_ROW = 0x08, CTL_LIST_ITEM_USER = 0x10, CTL_LIST_ITEM_TEXT = 0x20,
                   CTL_LIST_ITEM_COLOR = 0x40;
// Cell flags.
constexpr uint32_t CTL_LIST_CELL_UNSELECTABLE = 0x1, CTL_LIST_CELL_ONE_LINE = 0x2;

// One cell's fields (thirteen words; pointers widened). Getting (message 76)
// writes through the pointers: the buffers' sizes are the counts given.
struct CtlListItem {
  uint32_t flags;
  uint32_t dataSize;  // bytes
  union {
    const void* data;
    void* dataOut;
  };
  uint32_t cellFlags;
  uint32_t imageCount;
  union {
    const uint32_t* images;  // image-list cell numbers
    uint32_t* imagesOut;
  };
  int32_t row;     // -1: the selection (messages 74's answer and 76)
  int32_t column;  // 0 in a list of one column
  uint32_t userValue;
  uint32_t textCapacity;  // characters, message 76
  union {
    const wchar* text;  // encoded, terminated
    wchar* textOut;
  };
  uint32_t color;   // bytes blue, green, red, alpha
  uint32_t format;  // text format flags
};

// The creation datum: `columns` - 1 fractions of the width (the last column
// takes the rest) and, with CTL_LIST_HEADER, one item per column.
struct CtlListSetup {
  uint32_t columns;
  const float* fractions;
  const CtlListItem* header;
};

// What a skin answers to message 78 (zero-filled first).
struct CtlListMetrics {
  FrProc barProc;  // pushed on the bar when the list is created
  float left, bottom, right, top;
  float rowSpacing, columnSpacing;
};

struct CtlListHitRec {
  float x, y;  // list coordinates
  int32_t row, column;
};
struct CtlListActivateRec {
  int32_t row;  // -1: the selection
  uint32_t reserved;
  float x, y;
};
struct CtlListClickRec {
  int32_t row, column;
  float parentX, parentY;
};
struct CtlListPressRec {
  int32_t row, column;
  uint32_t userValue;
  float parentX, parentY, cellX, cellY, cellWidth, cellHeight;
  uint32_t held, modifiers;
};
struct CtlListDragRec {
  int32_t row;
  uint32_t userValue;
  float parentX, parentY, cellX, cellY;
};
struct CtlListHoverRec {
  int32_t row, column;
  uint32_t userValue;
  float parentX, parentY, cellX, cellY;
};
struct CtlListDrawCellRec {
  int32_t row, column;
  FrRect rect;  // cell-local
  Vec2 pos;     // the cell's corner in the list
  Array<HGrModel>* models;  // the parent adds the cell's models here (and to the list's layers)
};
struct CtlListMeasureCellRec {
  int32_t row, column;
  float availWidth, availHeight;
  Vec2* answer;  // preset {0, 0}
};
