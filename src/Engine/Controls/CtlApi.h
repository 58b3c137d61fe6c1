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

// ---- selectable text ----
// One row of a pickable list: a text (decoded for display) behind an optional
// number column, drawn with a grey bar while selected. The row never selects
// itself: a press asks the parent (notification 7), which answers with 71
// (select) and 70 (deselect). Creation datum: the initial text or null.
constexpr uint32_t CTL_SELTEXT_STYLE_ON_RELEASE = 0x2000;    // activates on the release over the row
constexpr uint32_t CTL_SELTEXT_STYLE_ONE_LINE = 0x4000;      // the text keeps to one line
constexpr uint32_t CTL_SELTEXT_STYLE_FOLLOW_MOUSE = 0x8000;  // moving over the row asks for the selection
enum CtlSelTextMsg : uint32_t {
  CTL_SELTEXT_MSG_DESELECT = 70,        // a row not selected is fatal
  CTL_SELTEXT_MSG_SELECT = 71,          // a selected or unselectable row is fatal
  CTL_SELTEXT_MSG_GET_NUMBER = 72,      // result: CtlTextSelectableNumber
  CTL_SELTEXT_MSG_GET_SELECTABLE = 73,  // result: word
  CTL_SELTEXT_MSG_GET_SELECTED = 74,    // result: word
  CTL_SELTEXT_MSG_GET_TEXT = 75,        // result: Array<wchar>, the display text ("" while none)
  CTL_SELTEXT_MSG_SET_NUMBER = 76,      // CtlTextSelectableNumber
  CTL_SELTEXT_MSG_SET_SELECTABLE = 77,  // value
  CTL_SELTEXT_MSG_SET_TEXT = 78,        // text to decode, or null to clear
  CTL_SELTEXT_MSG_SET_SHOWN = 79,       // text shown as given, or null to clear
  CTL_SELTEXT_MSG_DRAW_TEXT = 80,       // FrTextRec; sent to itself while painting
  CTL_SELTEXT_MSG_DRAW_NUMBER = 81,     // FrTextRec; sent to itself while painting
  CTL_SELTEXT_MSG_DRAW_BAR = 82,        // FrPaintRec; sent to itself while painting
};
struct CtlTextSelectableNumber {
  int32_t number;  // -1: none
  float columnWidth;
};
uint32_t CtlTextSelectableProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Replaces `out` with the row's display text and its terminator.
void CtlTextSelectableGetText(FrId frame, Array<wchar>* out);
void CtlTextSelectableSetNumber(FrId frame, int32_t number, float columnWidth);
// Messages 73 and 74 with the result preset to 0 (a row: selectable, selected).
uint32_t CtlGetMsg73Zero(FrId frame);
uint32_t CtlGetMsg74Zero(FrId frame);
// The sort order of rows: 1 when row a's display text comes after row b's.
int CtlTextSelectableCompare(FrId a, FrId b);
// Natural order: runs of digits compare as numbers (of any length, leading
// zeros aside), and a pair of numbers decides only when the text up to the
// next pair of numbers, or to the end, is equal. -1, 0 or 1.
int StrCompareNatural(const wchar* a, const wchar* b);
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

// ---- edit ----
// The text-entry field: one line, or several with style CTL_EDIT_MULTI_LINE.
// Its frame procedure keeps the text, caret and selection, filters what is
// typed or pasted by the style bits below, and tells its parent of changes.
uint32_t CtlEditProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Style bits of an edit's frame.
constexpr uint32_t CTL_EDIT_LETTERS = 0x2000;         // with DIGITS: only these pass
constexpr uint32_t CTL_EDIT_LOWER = 0x4000;           // A-Z to a-z
constexpr uint32_t CTL_EDIT_UPPER = 0x8000;           // a-z to A-Z
constexpr uint32_t CTL_EDIT_TITLE = 0xC000;           // both: each word's first letter upper
constexpr uint32_t CTL_EDIT_NO_PASTE = 0x10000;
constexpr uint32_t CTL_EDIT_IME = 0x20000;            // input-method input allowed
constexpr uint32_t CTL_EDIT_NO_SCROLL_BAR = 0x40000;  // multi-line: the bar hidden
constexpr uint32_t CTL_EDIT_MULTI_LINE = 0x80000;     // line feeds may be typed
constexpr uint32_t CTL_EDIT_SINGLE_BLANKS = 0x100000; // no leading or double blank; read without a trailing one
constexpr uint32_t CTL_EDIT_NO_LINE_FEED = 0x200000;
constexpr uint32_t CTL_EDIT_NO_BLANKS = 0x400000;
constexpr uint32_t CTL_EDIT_DIGITS = 0x800000;
constexpr uint32_t CTL_EDIT_PASSWORD = 0x1000000;     // shown as stars, never copied
constexpr uint32_t CTL_EDIT_KEEP_SELECTION = 0x2000000;
constexpr uint32_t CTL_EDIT_DEFAULT_MAX = 0xFFFF;     // characters with the terminator

// Control messages of the edit.
enum : uint32_t {
  CTL_EDIT_MSG_GET_READ_ONLY = 70,  // result: the flag
  CTL_EDIT_MSG_GET_TEXT = 71,       // p1 the buffer's size in characters, p2 the buffer
  CTL_EDIT_MSG_GET_LENGTH = 72,     // result: the length
  CTL_EDIT_MSG_SET_MARKS = 73,      // p1: CtlPairRec {count, uint32_t values}; runs of v > 0 show as kind v + 2
  CTL_EDIT_MSG_SET_MAX = 74,        // p1: the largest count with the terminator (not 0)
  CTL_EDIT_MSG_SET_READ_ONLY = 75,  // p1: the flag
  CTL_EDIT_MSG_SET_HINT = 76,       // p1: encoded text or null
  CTL_EDIT_MSG_SET_SELECTION = 77,  // p1: CtlEditSelectionRec
  CTL_EDIT_MSG_SET_TEXT = 78,       // p1: the text
  CTL_EDIT_MSG_DRAW_TEXT = 79,      // p1: FrTextRec; the edit asks itself so a skin may draw the text
  CTL_EDIT_MSG_CAPS_HINT = 80,      // p1: CtlEditCapsHintRec, preset to zeros (request)
  CTL_EDIT_MSG_CHILD_PROCS = 81,    // p1: CtlEditChildProcsRec, preset to the defaults (request)
};
// Notification codes to the parent.
enum : uint32_t {
  CTL_NOTIFY_EDIT_CHANGED = 6, CTL_NOTIFY_EDIT_FOCUS_GAINED = 7, CTL_NOTIFY_EDIT_FOCUS_LOST = 8,
  CTL_NOTIFY_EDIT_ENTER = 9, CTL_NOTIFY_EDIT_ESCAPE = 10, CTL_NOTIFY_EDIT_TAB = 11,
};
struct CtlEditSelectionRec {
  uint32_t caret, anchor;
};
struct CtlEditCapsHintRec {
  const wchar* text;  // null: no Caps Lock hint
  FrProc proc;        // pushed on the hint when given
};
struct CtlEditChildProcsRec {
  FrProc candidate, reading, scrollBar;
};

// A null frame, text or buffer is a fatal assertion.
void CtlEditGetText(FrId frame, uint32_t size, wchar* buffer);
uint32_t CtlEditGetTextLength(FrId frame);
void CtlEditSetSelection(FrId frame, uint32_t caret, uint32_t anchor);
void CtlEditSetText(FrId frame, const wchar* text);

// ---- input-method reading and candidate windows ----
// Two children of the edit that receives an input method's composition: the
// reading window (child 2, CtlImeReadingProc) and the candidate window (child
// 1, CtlImeCandProc). Each takes its record as message 70: FrImeReadingRec
// and FrImeCandidatesRec as the framework delivers them (messages 27, 22, 24).
constexpr uint32_t CTL_IME_READING_MAX = 20;  // strings kept of a reading
constexpr uint32_t CTL_IME_CAND_ROWS = 10;    // rows of a candidate page
constexpr uint32_t CTL_IME_MSG_DATA = 70;
constexpr uint32_t CTL_IME_READING_MSG_DRAW_TEXT = 71;  // FrTextRec; sent to itself for every string
constexpr uint32_t CTL_IME_CAND_MSG_LOOK = 71;          // CtlImeCandLook, preset to the defaults (request)
// Background kinds of both windows.
constexpr uint32_t CTL_IME_BG_WINDOW = 0, CTL_IME_BG_HIGHLIGHT = 1;
// Operations of GrDeviceImeControl.
enum CtlImeOperation : uint32_t {
  CTL_IME_OP_OFF = 0,
  CTL_IME_OP_ON = 1,
  CTL_IME_OP_CLOSE_CANDIDATES = 2,
  CTL_IME_OP_SELECT = 3,       // second value: the candidate
  CTL_IME_OP_SELECT_PAGE = 4,  // second value: the new page start
  CTL_IME_OP_CANCEL = 5,
  CTL_IME_OP_COMPLETE = 6,
};
// The candidate window's children and gaps. Children 0 and 1 are the page
// buttons, 2 to 11 the rows, 13 the scroll bar and 14 the page label; each
// gap lies left of its child.
struct CtlImeCandLook {
  FrProc nextProc, prevProc, rowProc, barProc, labelProc;
  float prevGap, barGap, labelGap;
  float horizontalColumn;   // number column of a horizontal list
  float verticalMinWidth;   // least width of a vertical list
  float verticalColumn;     // number column of a vertical list
};
uint32_t CtlImeReadingProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CtlImeCandProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The page buttons (captions ">" and "<") and the rows (selectable texts
// whose number is centred in its column).
uint32_t CtlImeCandNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CtlImeCandPrevProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CtlImeCandRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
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

// ---- Drop list and page control ----
// Drop list: a one-line field showing the chosen entry; opened, the entries
// show in a list control below the field (above it near the screen's
// bottom). Creation datum: null, or zero-terminated encoded entry texts
// ended by an empty one. Style 0x1000: a tab stop that also selects entries
// by their first letters while open; 0x2000: one line per row of the open list.
// Notifications: 6 the user changed the selection (value: the index), 7 the
// open list closed, 8 the user opened it. Messages 74 (count) and 76
// (selection) answer into the word their argument points at (without an
// argument, into the result word).
uint32_t CtlDropListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The open list's default procedure (a list control) and the procedure
// pushed on it that follows the mouse without a button held.
uint32_t CtlDropListPopupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CtlDropListPopupHover(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Non-zero when entry a (display text and value) must come after entry b.
using CtlDropListCompare = uint32_t (*)(const wchar* textA, uint32_t valueA, const wchar* textB, uint32_t valueB);
struct CtlDropListAddRec {  // messages 70 and 71
  const wchar* text;        // encoded
  uint32_t value;
};
struct CtlDropListTextRec {  // message 77: the display text, empty until decoded
  int32_t index;
  uint32_t capacity;  // characters, terminator included
  wchar* buffer;
};
struct CtlDropListDataRec {  // messages 78 (answer in value) and 83 (index -1: the last)
  int32_t index;
  uint32_t value;
};
// Request 75, asked of the drop list's own handlers for a skin to answer
// (zeros preset): the open list's procedure (0: CtlDropListPopupProc) and
// its placement: x moved right by `left`, width grown by `right` - `left`,
// y moved by `below` when it hangs below the field and by `above` above it.
struct CtlDropListPopupLook {
  FrProc proc;
  float left, right, below, above;
};
void CtlDropListAddItem(FrId list, const wchar* text, uint32_t value);         // message 70
void CtlDropListAddItemFlagged(FrId list, const wchar* text, uint32_t value);  // message 71: row cell flag 1
void CtlDropListClose(FrId list);                                              // message 73
int32_t CtlDropListGetSelection(FrId list);                                    // -1 for none
void CtlDropListGetItemText(FrId list, int32_t index, uint32_t capacity, wchar* buffer);
uint32_t CtlDropListGetItemData(FrId list, int32_t index);
void CtlDropListOpen(FrId list);  // message 79: with style 0x1000 also the focus
void CtlDropListSetMaxHeight(FrId list, float height);
void CtlDropListSetItemData(FrId list, int32_t index, uint32_t value);
int CtlDropListIsOpen(FrId list);
// Message 81 (CtlSendMsg81): selects an entry (-1: the last) without notifying.
// Message 82 (CtlSendMsg82): the comparison that keeps the entries sorted (null: unsorted).

// Page control: pages are children named by page id (0 or above), each with
// a tab button (child id ~page id) in a row along the top; one page shows at
// a time. Style 0x2000: no tab row while there is at most one page; 0x8000
// and 0x10000: the preferred height and width are the current page's;
// 0x20000: tabs wrap into more rows instead of narrowing. Notifications: 6 a
// tab click changed the page (value: the page id), 7 a page notified
// (value: a CtlPageNotifyRec*).
uint32_t CtlPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Request 78 (argument: whether the tab row is hidden), asked of the
// control's own handlers for a skin to answer: procedures pushed on every
// page and tab (null: none) and the tab row's geometry.
struct CtlPageLook {
  FrProc pageProc;
  FrProc tabProc;
  float x;           // where the row starts (0)
  float gap;         // after each tab (1)
  float space;       // between the row and the pages (0)
  float rowHeight;   // (20)
  float leastWidth;  // of a tab (0)
};
struct CtlPageSpec {
  uint32_t style;
  int32_t pageId;
  FrProc proc;
  uintptr_t datum;
};
struct CtlPageAddRec {  // message 70; the result word receives the page frame
  const wchar* tabDatum;  // the tab button's creation datum (its caption)
  uint32_t style;
  int32_t pageId;
  FrProc proc;
  uintptr_t datum;
};
struct CtlPageNotifyRec {  // notification 7
  int32_t pageId;
  uint32_t code;
  uintptr_t value;
};
FrId CtlPageAddPage(FrId control, const wchar* tabDatum, const CtlPageSpec& page);
FrId CtlPageGetPage(FrId control, int32_t pageId);            // 0 when none
int32_t CtlPageTabToPage(FrId control, int32_t tabChildId);   // the tab's child id must be negative
int CtlPageIsTabEnabled(FrId control, int32_t pageId);        // the tab must exist

// ---- scroll view ----
// CtlViewProc shows one content frame through a clip frame (child 0, the
// content its child 0) and scrolls it with the scroll bars it makes and
// removes by itself as the content's preferred size requires (children 2
// horizontal and 3 vertical); child 1 is an optional extra frame, a strip
// directly above the content. Messages above 69 that the view does not own
// go to the content unchanged (dropped without content), so the view stands
// in for its content. Creation datum: null, or a CtlViewContentRec* from
// which the content is made at once. The content's own notifications reach
// the view's parent as if the view had sent them.
constexpr uint32_t CTL_VIEW_BOTTOM = 0x2000;      // content shorter than the view sits at the bottom
constexpr uint32_t CTL_VIEW_RIGHT = 0x4000;       // content narrower than the view sits at the right
constexpr uint32_t CTL_VIEW_HORZ = 0x8000;        // horizontal scrolling, bar at the bottom
constexpr uint32_t CTL_VIEW_HORZ_TOP = 0x40000;   // horizontal scrolling, bar at the top
constexpr uint32_t CTL_VIEW_VERT_LEFT = 0x10000;  // vertical scrolling, bar at the left
constexpr uint32_t CTL_VIEW_VERT = 0x20000;       // vertical scrolling, bar at the right
constexpr uint32_t CTL_VIEW_KEEP_BARS = 0x80000;  // bars of the enabled directions even when not needed
constexpr int32_t CTL_VIEW_CHILD_CLIP = 0, CTL_VIEW_CHILD_EXTRA = 1, CTL_VIEW_CHILD_HBAR = 2, CTL_VIEW_CHILD_VBAR = 3;
constexpr uint32_t CTL_VIEW_LINE_STEP = 32;  // the line step a view starts with

constexpr uint32_t CTL_VIEW_MSG_SHOW_EXTRA = 0x7ffffff3;    // parameter 1: shown
constexpr uint32_t CTL_VIEW_MSG_SET_POS_V = 0x7ffffff4;     // parameter 1: position
constexpr uint32_t CTL_VIEW_MSG_CONTENT = 0x7ffffff5;       // parameter 1: CtlViewContentRec*
constexpr uint32_t CTL_VIEW_MSG_LINE_STEP = 0x7ffffff6;     // parameter 1: step
constexpr uint32_t CTL_VIEW_MSG_SET_POS_H = 0x7ffffff7;     // parameter 1: position
constexpr uint32_t CTL_VIEW_MSG_EXTRA = 0x7ffffff8;         // parameter 1: CtlViewContentRec*
constexpr uint32_t CTL_VIEW_MSG_RECT_INTO_VIEW = 0x7ffffff9;  // parameter 1: FrRect* in content coordinates
constexpr uint32_t CTL_VIEW_MSG_SHOW_BARS = 0x7ffffffa;     // parameter 1: shown
constexpr uint32_t CTL_VIEW_MSG_GET_SCROLL_V = 0x7ffffffb;  // result: CtlScrollState
constexpr uint32_t CTL_VIEW_MSG_GET_CONTENT = 0x7ffffffc;   // result: frame id
// Asked of the view's own handlers during the layout (result preset 0): a
// procedure to push on every bar the view makes (a skin).
constexpr uint32_t CTL_VIEW_MSG_BAR_SKIN = 0x7ffffffd;
constexpr uint32_t CTL_VIEW_MSG_GET_SCROLL_H = 0x7ffffffe;  // result: CtlScrollState
constexpr uint32_t CTL_VIEW_MSG_GET_EXTRA = 0x7fffffff;     // result: frame id, 0 for none
// To the parent when a layout changed the content's size: CtlViewSizeRec* as the value.
constexpr uint32_t CTL_NOTIFY_VIEW_CONTENT_SIZE = 0x7fffffff;

// A bar's state; all zero when the bar does not exist.
struct CtlScrollState {
  uint32_t page;
  int32_t minimum, maximum, position;
};
// What to make a content or extra frame from.
struct CtlViewContentRec {
  uint32_t style;
  FrProc proc;
  uintptr_t userData;
};
struct CtlViewSizeRec {
  float oldWidth, oldHeight;
  CtlScrollState oldH, oldV;
  float newWidth, newHeight;
  CtlScrollState newH, newV;
};
static_assert(sizeof(CtlScrollState) == 16);

uint32_t CtlViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The clip frame's procedure: relays its children's notifications (codes above 5) to the view.
uint32_t CtlViewClipProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void CtlViewShowExtraFrame(FrId view, int shown);  // fatal without an extra frame
void CtlViewSetScrollPosV(FrId view, int32_t position);
void CtlViewSetScrollPosH(FrId view, int32_t position);
void CtlViewCreateContent(FrId view, uint32_t style, FrProc proc, uintptr_t userData);
void CtlViewCreateExtraFrame(FrId view, uint32_t style, FrProc proc, uintptr_t userData);
void CtlViewSetLineStep(FrId view, uint32_t step);
void CtlViewScrollRectIntoView(FrId view, const FrRect* rect);  // fatal when unordered
void CtlViewShowBars(FrId view, int shown);
CtlScrollState CtlViewGetScrollV(FrId view);
CtlScrollState CtlViewGetScrollH(FrId view);
FrId CtlViewGetContent(FrId view);
FrId CtlViewGetExtraFrame(FrId view);

// ---- frame list ----
// CtlFrameListProc: a container whose items are child frames of any kind,
// named by their child ids, kept in the child order of the list's frame and
// laid out one under the other from the top (or by a placement procedure);
// optionally kept sorted by a comparison procedure. It is the lowest
// procedure of its frame and passes nothing on. Item notifications (codes 6
// and up) reach the list's parent as code 6 with a pointer to a copy of the
// item's record, valid for the call only.
// CtlFrameListSelectProc on top of it (naming it as base) keeps one selected
// item: notifications 7 (value: the child id that lost it) and 8 (gained);
// the items get message 70 when deselected and 71 when selected.
constexpr uint32_t CTL_FLIST_ALL_ITEMS = 0x2000;        // hidden items keep their place
constexpr uint32_t CTL_FLIST_WIDEST = 0x4000;           // preferred width: the widest item's
constexpr uint32_t CTL_FLIST_SELECT_NEIGHBOUR = 0x8000;  // a selected item going away passes the selection on
constexpr uint32_t CTL_FLIST_SELECT_FIRST = 0x10000;    // the first item added is selected
constexpr uint32_t CTL_NOTIFY_FLIST_ITEM = 6;            // value: FrNotifyRec* of the item
constexpr uint32_t CTL_NOTIFY_FLIST_DESELECTED = 7;      // value: child id
constexpr uint32_t CTL_NOTIFY_FLIST_SELECTED = 8;        // value: child id
// Modes of messages 73 and 74, and of 79.
constexpr uint32_t CTL_FLIST_NEXT = 0, CTL_FLIST_PREV = 1, CTL_FLIST_FIRST = 2, CTL_FLIST_LAST = 3;
constexpr uint32_t CTL_FLIST_AFTER = 0, CTL_FLIST_BEFORE = 1, CTL_FLIST_FRONT = 2, CTL_FLIST_BACK = 3;

// Placement (message 82): the items in order and message 51's record
// {width, height, visible rectangle}. Size (message 83): the items and
// message 52's record. Comparison (message 84): non-zero when a must come after b.
using CtlFrameListPlaceFn = void (*)(const Array<FrId>* items, const float* layout);
using CtlFrameListSizeFn = void (*)(const Array<FrId>* items, const FrPreferredSizeRec* rec);
using CtlFrameListCompareFn = int (*)(FrId a, FrId b);

struct CtlFrameListAddRec {  // message 71
  uint32_t style;
  int32_t childId;
  FrProc proc;
  uintptr_t userData;
};
struct CtlFrameListStepRec {  // messages 73 and 74; either output may be null
  uint32_t mode;
  int32_t childId;
  FrId* frameOut;
  int32_t* childOut;
};
struct CtlFrameListMoveRec {  // message 79
  int32_t childId;
  uint32_t mode;
  int32_t reference;
};
struct CtlFrameListShowRec {  // message 85
  int32_t childId;
  uint32_t shown;
};
struct CtlFrameListSelection {  // message 87
  uint32_t selected;
  int32_t childId;
};

uint32_t CtlFrameListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CtlFrameListSelectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
FrId CtlFrameListAddFrame(FrId list, uint32_t style, int32_t childId, FrProc proc, uintptr_t userData);
// The item relative to the named one (modes CTL_FLIST_NEXT ...): its frame id, 0 for none.
FrId CtlFrameListStep(FrId list, uint32_t mode, int32_t childId, int32_t* childOut);
FrId CtlFrameListStepShown(FrId list, uint32_t mode, int32_t childId, int32_t* childOut);
FrId CtlFrameListGetItem(FrId list, int32_t childId);  // 0 when none
void CtlFrameListGetItemRect(FrId list, int32_t childId, FrRect* out);  // root coordinates
int CtlFrameListIsEmpty(FrId list);
int CtlFrameListIsItemShown(FrId list, int32_t childId);
void CtlFrameListMoveItem(FrId list, int32_t childId, uint32_t mode, int32_t reference);
void CtlFrameListShowItem(FrId list, int32_t childId, int shown);
uint32_t CtlFrameListGetSelection(FrId list, int32_t* childOut);  // the selected flag
inline void CtlSendMsg81(FrId frame, uintptr_t value) { CtlSendMsg(frame, 81, value); }
inline void CtlSendMsg82(FrId frame, uintptr_t value) { CtlSendMsg(frame, 82, value); }
inline void CtlSendMsg83(FrId frame, uintptr_t value) { CtlSendMsg(frame, 83, value); }
inline void CtlSendMsg84(FrId frame, uintptr_t value) { CtlSendMsg(frame, 84, value); }
inline void CtlSendMsg86(FrId frame) { CtlSendMsg(frame, 86, 0); }
inline void CtlSendMsg88(FrId frame, uintptr_t value) { CtlSendMsg(frame, 88, value); }

// ---- progress bar, slider ----
// Progress bar: an unsigned value against a maximum (100 at creation) as a
// filled part of the frame, with a caption: a text decoded for display, the
// percentage (style 0x2000) or "value / maximum" (style 0x4000). A non-zero
// rate moves the value by itself; reaching either end notifies 6. A bar
// taller than wide fills upward and shows no caption. Messages: 70 value and
// 71 maximum (word in parameter 2); 72 value, 74 maximum, 75 percentage
// (parameter 1); 73 rate (pointer to float, units per second); 76 caption to
// decode or null; 77 draw the caption (FrTextRec); 78 draw the bar
// (CtlProgressDrawRec); 79 repaint (bits 1 and 2 the fill, 4 the caption).
constexpr uint32_t CTL_PROGRESS_STYLE_PERCENT = 0x2000;
constexpr uint32_t CTL_PROGRESS_STYLE_OF_MAX = 0x4000;
constexpr uint32_t CTL_NOTIFY_PROGRESS_END = 6;
// Message 78, built from the paint record: what a skin above the bar needs to draw it.
struct CtlProgressDrawRec {
  uint32_t mask;        // the layers being painted
  FrRect rect;          // the client rectangle, client-local
  FrRect outer;         // the outer rectangle, client-local
  uint32_t value, maximum;
  const wchar* text;    // the display text, null when empty
};
uint32_t CtlProgressProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Sets each model's transform 0 to the quarter turn that undoes RectRotate90.
void CtlProgressUnrotateModels(uint32_t count, const HGrModel* models);
inline uint32_t CtlGetMsg70(FrId frame) { return CtlGetMsg(frame, 70, 0, 0); }
inline uint32_t CtlGetMsg71Preset(FrId frame, uint32_t preset) { return CtlGetMsg(frame, 71, 0, preset); }
inline void CtlSendMsg73Ref(FrId frame, const void* ref) { CtlSendMsg(frame, 73, reinterpret_cast<uintptr_t>(ref)); }

// Slider: an integer between a minimum and a maximum picked with a thumb on
// a track, horizontal or (style 0x2000) vertical. Creation datum: null or a
// CtlSliderRange. Messages: 70 the range (CtlSliderRange*); 71 the value
// (parameter 1, within the range), no notification; 72 the value into the
// int32_t parameter 1 points at; 73 metrics (CtlSliderMetrics*, asked of its
// own handlers; default {4, 16, 8}). Backgrounds: kind 1 the track (layer
// 4), kind 2 the thumb (layer 5, its model kept and moved).
constexpr uint32_t CTL_SLIDER_STYLE_VERTICAL = 0x2000;
constexpr uint32_t CTL_NOTIFY_SLIDER_PRESSED = 6;   // button 0 pressed
constexpr uint32_t CTL_NOTIFY_SLIDER_CHANGED = 7;   // value: the new value (int32_t)
constexpr uint32_t CTL_NOTIFY_SLIDER_RELEASED = 8;  // value: the final value (int32_t)
struct CtlSliderRange {
  int32_t minimum, maximum;
};
struct CtlSliderMetrics {
  float track;        // track thickness
  float thumbHeight;
  float thumbWidth;
};
uint32_t CtlSliderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The value at a fraction (0..1) of the range: the offset rounded to the
// nearest integer, ties to even; the minimum for an empty range.
int32_t CtlSliderValue(int32_t minimum, int32_t maximum, float fraction);
// The fraction of a value; 0 for an empty range.
float CtlSliderFraction(int32_t minimum, int32_t maximum, int32_t value);

// ---- model view, dragged model ----
// Model view: a model file drawn in the frame's custom render (the class adds
// style 0x40) with its own camera (up along -z, 30 degrees across the
// diagonal), its own directional light and no fog. It draws nothing until it
// has both a model (73) and a light (71). Messages: 70 the eye and 75 the
// target (Vec3*, used from the next render); 71 the light (CtlModelViewLight*;
// both intensities 0: no light); 73 the model file (16-bit name); 74 a
// sequence to play (CtlModelViewSequence*; nothing without a model).
struct CtlModelViewLight {
  uint32_t color;  // blue, green and red bytes as GrLightSetColor reads them, one byte unused
  float intensity;
  Vec3 direction;
  uint32_t createColor;  // the same for GrLightCreateInZone
  float createIntensity;
};
static_assert(sizeof(CtlModelViewLight) == 28);
struct CtlModelViewSequence {
  uint32_t flags;  // play flags of ModelPlaySequence
  uint32_t id;
};
uint32_t CtlModelViewProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void CtlModelViewSetEye(FrId frame, const Vec3* eye);  // 70
void CtlModelViewSetLightMsg(FrId frame, const Vec3& direction, uint32_t createColor, float createIntensity,
                             uint32_t color, float intensity);  // 71
void CtlModelViewSetModelFile(FrId frame, const wchar* name);  // 73
void CtlModelViewPlaySequence(FrId frame, uint32_t id, uint32_t flags);  // 74

// Dragged model: the procedure of a cursor frame (FrOpenCursorFrame) that
// shows one renderer model in content layer 4, painted with layer 5.
// Creation datum: a pointer to an HGrModel, or null. Message 70: a pointer to
// an HGrModel to show (a second handle is kept), or to 0 for none.
uint32_t CtlDragModelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Marked-up text, image list and image controls ----
// Frame procedures. Creation data: CtlImageListProc a CtlPairRec* {list, cell}
// or null; CtlImgProc a CtlImgRec* or null; CtlTextMlProc a marked-up text or null.
uint32_t CtlImageListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CtlImgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t CtlTextMlProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Style bits of the image control: how the image fits its frame.
constexpr uint32_t CTL_IMG_COVER_CENTRED = 0x2000;  // fills the frame, centred, cut at two edges
constexpr uint32_t CTL_IMG_COVER_ORIGIN = 0x4000;   // fills the frame from its origin
constexpr uint32_t CTL_IMG_FIT_INSIDE = 0x8000;     // whole image inside, centred
// Style bits of the marked-up text control.
constexpr uint32_t CTL_TEXTML_SINGLE_LINE = 0x2000;  // runs are laid out on one line each
constexpr uint32_t CTL_TEXTML_LINK_LIST = 0x4000;    // links are listed to the parent, not shown
constexpr uint32_t CTL_TEXTML_LINK_PRESS = 0x8000;   // link buttons act on press

// Image control message 72 (and its creation datum): texture extent and
// offset are fractions of the texture; the image size is its preferred size.
struct CtlImgRec {
  HGrMaterial material;
  Vec2 texExtent, texOffset;
  Vec2 imageSize;
};
// Message 73: the texture transforms, each a slot and three rows of a matrix.
struct CtlImgTransform {
  uint32_t slot;
  float rows[3][4];
};
struct CtlImgTransformsRec {
  uint32_t count;
  const CtlImgTransform* transforms;
};
// Image-list message 70 answers into a CtlPairRec {list with a new reference or null, cell}.
void CtlImageListGetImage(FrId frame, HFrameImageList* list, uint32_t* cell);  // either may be null
void CtlImgSetImage(FrId frame, HGrMaterial material, Vec2 imageSize, Vec2 texExtent, Vec2 texOffset);

// Marked-up text message 71: the texts of one link's buttons, one after another.
struct CtlTextMlLinkTextRec {
  int32_t link;
  uint32_t count;  // characters the buffer holds, terminator included
};
// Notification 6 under CTL_TEXTML_LINK_LIST: the links of the decoded text.
struct CtlTextMlLink {
  int32_t value;
  wchar* text;
};
struct CtlTextMlLinksRec {
  const CtlTextMlLink* links;  // null when none
  uint32_t count;
};
// Message 82: a text with the image files "<img=n>" names by index.
struct CtlTextMlImagesRec {
  const wchar* text;
  uint32_t count;
  const wchar* const* names;
};
// Message 82 (message 81 is CtlTextMlSetText).
inline void CtlTextMlSetTextImages(FrId frame, const wchar* text, uint32_t count, const wchar* const* names) {
  CtlTextMlImagesRec rec = {text, count, names};
  CtlSendMsg(frame, 82, reinterpret_cast<uintptr_t>(&rec));
}
void CtlTextMlSetText(FrId frame, const wchar* text);
void CtlTextMlGetDisplayText(FrId frame, Array<wchar>* out);
void CtlTextMlGetSourceText(FrId frame, Array<wchar>* out);
// Copies the link's texts into `buffer` (count characters with the terminator).
void CtlTextMlGetLinkText(FrId frame, int32_t link, wchar* buffer, uint32_t count);
// The bullet of "<li" items, shared by every marked-up text; a null texture
// name removes it. The view size is the size.
void CtlTextMlSetBulletImage(const wchar* texture, Vec2 artSize, Vec2 viewPos, Vec2 size, Vec2 offset);

// ---- item draw hook ----
// The base of a drop menu's pictures: the button's face and each entry's
// icon. A picture procedure names it in its class query (CtlSetItemDrawProc)
// and draws on message 1 (FrBackgroundRec): word 0 the picture's value (its
// creation datum, replaced by message 71), word 1 the drawing state below,
// into content layer 0 over the client rectangle. The framework's own
// message 1 comes with state 0, which a picture draws nothing for. A face
// (style CTL_ITEM_STYLE_FACE) draws its background state first, then its
// value plain; a left press on an enabled face puts it down and notifies its
// parent 7 (open the list), message 72 (the list closed) lifts it. An icon
// leaves the pointer to its entry, which lights it with message 70.
uint32_t CtlItemDrawProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Message 4: names the item draw hook as the base.
inline void CtlSetItemDrawProc(uintptr_t query) { CtlClassSetBase(query, CtlItemDrawProc); }
constexpr uint32_t CTL_ITEM_STYLE_FACE = 0x2000;
constexpr uint32_t CTL_ITEM_DRAW_FACE_UP = 1, CTL_ITEM_DRAW_FACE_DOWN = 2, CTL_ITEM_DRAW_LIT = 4,
                   CTL_ITEM_DRAW_PLAIN = 5;
constexpr uint32_t CTL_ITEM_MSG_LIT = 70, CTL_ITEM_MSG_VALUE = 71, CTL_ITEM_MSG_CLOSED = 72;

// ---- message dialog ----
// A focus group showing a message (marked-up text in a scroll view), an
// optional icon from the program-wide icon list, an optional check box and
// one to three buttons chosen by style; it reports a result to its parent and
// then, unless style 0x100000 keeps it, destroys itself. Creation datum: a
// DlgMsgCreateRec* or null. Messages: 71 the check box's state (word in
// parameter 2); 72 the message text; 73 the caption of button 2; 74 check the
// box quietly (value); 75 to 78 the captions of children 3 to 6; 79 the
// icon's image (CtlImgRec*). Asked of its own handlers once created: 70 with
// a DlgMsgSkinRec in parameter 2.
constexpr uint32_t DLG_MSG_STYLE_MORE = 0x1000;       // a further button
constexpr uint32_t DLG_MSG_STYLE_CHECKBOX = 0x2000;   // check box, child 3
constexpr uint32_t DLG_MSG_STYLE_PAIR_A = 0x4000;     // with 0x10000: buttons 6 and 4
constexpr uint32_t DLG_MSG_STYLE_SINGLE5 = 0x8000;    // button 5 instead of 2; with 0x1000: 5 and 2
constexpr uint32_t DLG_MSG_STYLE_PAIR_B = 0x10000;    // with 0x4000: buttons 6 and 4
constexpr uint32_t DLG_MSG_STYLE_ICON2 = 0x20000;     // icon cell 2
constexpr uint32_t DLG_MSG_STYLE_ICON1 = 0x40000;     // icon cell 1
constexpr uint32_t DLG_MSG_STYLE_ICON0 = 0x80000;     // icon cell 0
constexpr uint32_t DLG_MSG_STYLE_STAY = 0x100000;     // stays after reporting a result
constexpr uint32_t DLG_MSG_STYLE_WIDE = 0x400000;     // preferred width 560 instead of 360
constexpr int32_t DLG_MSG_CHILD_ICON = 0, DLG_MSG_CHILD_VIEW = 1, DLG_MSG_CHILD_CHECKBOX = 3;
// Results notified to the parent (value 0 unless said).
constexpr uint32_t DLG_MSG_RESULT_LINK = 6;       // value: the link's value
constexpr uint32_t DLG_MSG_RESULT_BUTTON2 = 7;
constexpr uint32_t DLG_MSG_RESULT_CHECKBOX = 8;   // value: 1 checked, 0 unchecked; the dialog stays
constexpr uint32_t DLG_MSG_RESULT_BUTTON4 = 9;
constexpr uint32_t DLG_MSG_RESULT_BUTTON5 = 10;
constexpr uint32_t DLG_MSG_RESULT_BUTTON6 = 11;
struct DlgMsgCreateRec {
  const wchar* text;  // the message, marked-up; null for none
};
// Skin procedures pushed once the dialog is created: `buttons` on every
// button (children 2 to 6), `view` on the message view; null for none.
struct DlgMsgSkinRec {
  FrProc buttons;
  FrProc view;
};
uint32_t DlgMsgProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Reports the result to the parent, then destroys the dialog unless it has
// style 0x100000 or is gone already.
void DlgMsgClose(FrId dialog, uint32_t result, uint32_t value);
// The icon list of every message dialog (a handle of its own is kept; the
// old one is closed); closed when the event context shuts down.
void DlgMsgSetIconImages(HFrameImageList list);

// ---- auto-complete edit ----
// An edit (CtlEditAutoProc names CtlEditProc as its base) that completes the
// typed text from candidate texts its owner gives with message 82. While it
// has the focus, a popup below it lists the candidates that start with the
// typed text, in natural order; the text is completed with the first of
// them, the completed part selected. Up and Down walk the list; a click takes
// a row. Candidates are compared and hashed ignoring ASCII case.
constexpr uint32_t CTL_EDITAUTO_STYLE_OPEN_ON_FOCUS = 0x4000000;  // opens on the focus, stays open when empty
// Message 82: Array<wchar>* of consecutive zero-terminated candidate texts
// (empty ones are skipped); candidates missing from it are dropped.
constexpr uint32_t CTL_EDITAUTO_MSG_CANDIDATES = 82;
// Asked of its own handlers, preset to the defaults: CtlEditAutoLook*.
constexpr uint32_t CTL_EDITAUTO_MSG_LOOK = 83;
struct CtlEditAutoLook {
  FrProc rowProc;    // CtlTextSelectableProc
  FrProc popupProc;  // CtlViewProc
  float x;           // of the popup from the edit's left edge
  float widthAdjust; // added to the edit's width less x
  float spaceAbove;  // between the edit and a popup standing above it
  float spaceBelow;  // added to the y of a popup hanging below it
  float maxHeight;   // of the popup (100)
};
uint32_t CtlEditAutoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- names other subsystems use ----
// Further names under which windows reach the kit. Each forwards to the one
// implementation above; none adds behaviour of its own.

// The focus group procedure under the name dialogs use for their default
// button and focus handling. An alias of the pointer, not a forwarding
// function: the focus walk recognises a group by this very procedure.
inline constexpr FrProc CtlDefProc = CtlDefGroupProc;
// Message 4: names CtlDefProc as the base, so the frame becomes a focus group.
inline void CtlSetDefProc(uintptr_t query) { CtlClassSetBase(query, CtlDefProc); }

// Message 74 with an ARGB word: a text control's text colour, a marked-up
// text's default link colour.
inline void CtlTextMlSetColor(FrId frame, uint32_t argb) { CtlSendMsg74(frame, argb); }
// The shared bullet of marked-up texts: image file (null releases it), image
// size, origin in the image, cell size, offset.
inline void CtlTextMlSetImageSheet(const wchar* file, Vec2 imageSize, Vec2 origin, Vec2 cellSize, Vec2 offset) {
  CtlTextMlSetBulletImage(file, imageSize, origin, cellSize, offset);
}

// The object a window's instance slot holds; a missing record, slot or object is fatal.
template <typename T>
inline T* CtlInstanceGetData(const FrMsgRec* msg) {
  EDASSERTMSG(msg && msg->userData, "Ctl: no instance record");
  T* object = CtlObject<T>(msg);
  EDASSERTMSG(object, "Ctl: no object in the instance slot");
  return object;
}
// Runs the held object's destructor, frees its block and clears the slot;
// nothing held is fatal. The slot holds the object's own address (as
// CtlInstance and CtlObjectNew store it).
template <typename T>
inline void CtlInstanceDestroyData(const FrMsgRec* msg) {
  CtlInstanceGetData<T>(msg);
  CtlObjectDelete<T>(msg);
}
// The same for an object owning one dynamic array: its destructor frees the array.
template <typename T>
inline void CtlInstanceFreeArrayObj(const FrMsgRec* msg) {
  CtlInstanceDestroyData<T>(msg);
}
// The same through the virtual destructor of a base (a window by default).
template <typename T = CtlWindow>
inline void CtlInstanceDeleteData(const FrMsgRec* msg) {
  static_assert(std::has_virtual_destructor_v<T>, "deleting through a base needs its virtual destructor");
  CtlInstanceDestroyData<T>(msg);
}

// Edit: the largest count of characters with the terminator; a longer text is cut at once, unnotified.
inline void CtlEditSetLimit(FrId frame, uint32_t count) { CtlSendMsg74(frame, count); }

// Further one-line senders of the generic shapes.
inline void CtlSendMsg72(FrId frame) { CtlSendMsg(frame, 72, 0); }
inline void CtlSendMsg72Arg(FrId frame, uintptr_t value) { CtlSendMsg(frame, 72, value); }
inline void CtlSendMsg73Arg(FrId frame, uintptr_t value) { CtlSendMsg(frame, 73, value); }
// Message 73 with `result` as the result pointer and no argument.
inline void CtlSendMsg73(FrId frame, void* result) { FrSendMsg(frame, 73, 0, reinterpret_cast<uintptr_t>(result)); }
// Queries whose result word starts as the frame id: what comes back unchanged
// when nothing answered.
inline uint32_t CtlGetMsg70Arg(FrId frame, uintptr_t value) { return CtlGetMsg(frame, 70, value, frame); }
inline uint32_t CtlGetMsg70B(FrId frame) { return CtlGetMsg(frame, 70, 0, frame); }
inline uint32_t CtlGetMsg74(FrId frame) { return CtlGetMsg(frame, 74, 0, frame); }

// Drop list: removes every entry (message 72); the count of entries (74).
inline void CtlDropListClear(FrId list) { CtlSendMsg72(list); }
inline uint32_t CtlDropListGetCount(FrId list) { return CtlGetMsg(list, 74, 0, 0); }

// A control's owner and one word of state, the record many controls start with.
struct CtlOwnerRef {
  FrId owner;
  uint32_t word;
};
inline void CtlOwnerRefInit(CtlOwnerRef* ref, FrId owner) { *ref = {owner, 0}; }
// Clears the selection (frame-list message 86) of child 1 of the frame that
// `record`'s first word names. A record without a frame, or a frame without
// child 1, is fatal.
inline void CtlFrameListMsg86Child1B(const void* record) {
  EDASSERTMSG(record, "Ctl: no record");
  const FrId owner = *static_cast<const FrId*>(record);
  EDASSERTMSG(owner, "Ctl: record without a frame");
  const FrId list = FrGetChild(owner, 1);
  EDASSERTMSG(list, "Ctl: the record's frame has no child 1");
  CtlSendMsg86(list);
}

// Message 52: answers n x n. The other names are the sizes windows ask for.
inline void CtlSizeSquare(const FrPreferredSizeRec* rec, float n) { *rec->answer = {n, n}; }
inline void CtlMeasure32(const FrPreferredSizeRec* rec) { CtlSizeSquare(rec, 32); }
inline void CtlSizeRequest22(const FrPreferredSizeRec* rec) { CtlSizeSquare(rec, 22); }
inline void CtlSizeRequest23(const FrPreferredSizeRec* rec) { CtlSizeSquare(rec, 23); }
inline void CtlSizeRequest24(const FrPreferredSizeRec* rec) { CtlSizeSquare(rec, 24); }
