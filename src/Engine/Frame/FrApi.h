#pragma once
// The frame framework: frames named by small integer ids, each with a stack
// of message procedures, in one tree under a root frame that covers the
// screen. Runs on the thread that steps the interactive event context.
// Frame id 0 means no frame (or the root where a parent is taken); caller
// errors are fatal assertions, after which an operation returns 0.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrModelApi.h"

#include <cstdint>

using FrId = uint32_t;

// What every procedure receives. The user-data slot is the word of the handler
// entry being called (null for the class messages 4, 5 and 6).
struct FrMsgRec {
  uint32_t frameId;
  uint32_t message;
  uintptr_t* userData;
  uint32_t style;
  uint32_t handlerFlags;
  uint32_t handlerIndex;
};
using FrProc = uint32_t (*)(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

constexpr uint32_t FR_HANDLER_ATTACHED = 0x80000000u;
struct FrHandlerEntry {
  FrProc proc;         // null: an empty slot
  uintptr_t userData;  // the procedure's own word, 0 when made
  uint32_t flags;      // bit 31 attached; bits 0 to 30 the procedure's
};

// Message 4: the class names its base procedure, the base entry's flags and user data.
struct FrClassQueryRec {
  uint32_t parentId;
  uint32_t* style;
  uintptr_t userData;
  FrProc* baseProc;
  uint32_t* baseFlags;
  uintptr_t* baseUserData;
};

struct FrNotifyRec {
  uint32_t frameId;
  int32_t childId;
  uint32_t code;
  uintptr_t p1;
  uintptr_t p2;
  uint32_t result;
};

// Records of the framework's broadcasts.
struct FrTickRec {
  float smoothed, raw;
};
struct FrDrawBeginRec {
  float smoothed, raw;
  const void* timing;  // the event context's frame-timing record
};
struct FrPostedRec {
  uint32_t words[3];
  const void* rest;
};

// State word: what the framework changes as a frame lives (0x4000 at creation).
constexpr uint32_t FR_STATE_SCROLLED = 0x1;        // has a scroll offset: clips its children
constexpr uint32_t FR_STATE_CLIPPED = 0x2;         // outer rectangle outside the visible area
constexpr uint32_t FR_STATE_CREATED = 0x4;         // handlers attached
constexpr uint32_t FR_STATE_DESTROYING = 0x8;
constexpr uint32_t FR_STATE_DISABLED = 0x10;
constexpr uint32_t FR_STATE_FOCUSED = 0x20;        // has the keyboard focus
constexpr uint32_t FR_STATE_HOVERED = 0x40;        // the mouse is over it
constexpr uint32_t FR_STATE_DROP_TARGET = 0x80;    // current drop target of a drag
constexpr uint32_t FR_STATE_HIDDEN = 0x200;
constexpr uint32_t FR_STATE_OWN_OPACITY = 0x400;   // applies its opacity itself (message 33)
constexpr uint32_t FR_STATE_LAID_OUT = 0x800;      // laid out at least once
constexpr uint32_t FR_STATE_NO_RENDER_MSG = 0x1000;  // custom render message 49 suppressed
constexpr uint32_t FR_STATE_RELAYOUT = 0x2000;     // full relayout requested
constexpr uint32_t FR_STATE_TRANSPARENT = 0x4000;  // not drawn or hit itself unless transparent frames are shown
constexpr uint32_t FR_STATE_MOVING = 0x8000;       // being moved by its title
constexpr uint32_t FR_STATE_SIZING = 0x10000;      // being resized by its border
constexpr uint32_t FR_STATE_INVISIBLE = 0x20000;   // content opacity gives alpha 0
// Any of these makes a frame and its whole subtree undrawable.
constexpr uint32_t FR_STATE_UNDRAWABLE = FR_STATE_CLIPPED | FR_STATE_HIDDEN | FR_STATE_INVISIBLE;

// Style word: what kind of frame it is, given at creation. Other bits belong
// to the control kinds.
constexpr uint32_t FR_STYLE_HIDDEN = 0x1;     // starts hidden
constexpr uint32_t FR_STYLE_DISABLED = 0x2;   // starts disabled
constexpr uint32_t FR_STYLE_MENU = 0x8;       // popup that closes on a click elsewhere
constexpr uint32_t FR_STYLE_MODAL = 0x10;     // stops hit testing below it; centred when a popup
constexpr uint32_t FR_STYLE_POPUP = 0x20;     // in the popup order, kept on the screen
constexpr uint32_t FR_STYLE_CLIP = 0x40;      // clips its children, normalised mouse points, message 49
constexpr uint32_t FR_STYLE_FILL = 0x80;      // outer rectangle = the parent's client rectangle
constexpr uint32_t FR_STYLE_RELAYOUT_PARENT = 0x100;  // its changes relay out its parent
constexpr uint32_t FR_STYLE_REFRESH_PARENT = 0x200;   // its changes refresh its parent's placement
constexpr uint32_t FR_STYLE_OVERLAY = 0x400;  // in the overlay set, kept on the screen

// Child ids of the two special popups under the root.
constexpr int32_t FR_CHILD_TOOLTIP = -1;
constexpr int32_t FR_CHILD_CURSOR = -2;

// ---- The framework ---------------------------------------------------------------
void FrStartup(HGrDevice device);
void FrShutdown();
int FrIsStarted();
// The device the framework draws with (null before FrStartup).
HGrDevice FrGetDevice();

// ---- Frames ----------------------------------------------------------------------
FrId FrCreate(FrId parent, uint32_t style, int32_t childId, FrProc proc, uintptr_t userData, const wchar* name);
int FrClose(FrId frame);             // 1 when the frame is gone afterwards
int FrDestroy(FrId frame);           // 1 when it was destroyed
void FrDestroyChildren(FrId frame);  // last-created first
int FrIsDestroying(FrId frame);
int FrExists(FrId frame);            // any id, 0 included
FrId FrGetRoot();
// Frees the frame models' shared textures (the next draw loads what it needs).
void FrModelFreeAll();

// ---- Tree ------------------------------------------------------------------------
// Kinds of FrGetRelative. Creation order is oldest first; layer order is the
// drawing order from the bottom (lowest layer number, then earliest inserted).
// 0 bottom child, 1 oldest child, 2 the child above the reference, 3 newest
// child, 4 the child below the reference, 5 the next newer, 6 the next older,
// 7 top child. Kinds 2, 4, 5 and 6 need a reference.
FrId FrGetParent(FrId frame);                 // 0 for the root
FrId FrGetChild(FrId parent, int32_t childId);  // the oldest live match; parent 0: the root
int32_t FrGetChildId(FrId frame);
FrId FrGetRelative(FrId frame, uint32_t kind, FrId reference);
// Up to `max` relatives in a row from the reference by a stepping kind (2, 4,
// 5 or 6): the first is FrGetRelative's answer, each next one steps from the
// last. Answers how many were stored; 0 when the reference is not a child.
uint32_t FrGetRelatives(FrId frame, uint32_t kind, FrId reference, FrId* out, uint32_t max);
int FrIsAncestor(FrId ancestor, FrId frame);  // a frame counts as its own ancestor
// Moves a frame in its parent's creation order. Mode 0: after the sibling, or
// first; mode 1: before the sibling, or last. The layer order stays.
void FrMoveSibling(FrId frame, uint32_t mode, FrId sibling);
// A new number puts the frame at the top of its new layer.
void FrSetLayer(FrId frame, int32_t layer);
// Activates the popup holding the frame; outside any popup, only deactivates the top one.
void FrBringToFront(FrId frame);

// ---- State and style -------------------------------------------------------------
void FrEnable(FrId frame, int enable);  // message 12 on a change
void FrShow(FrId frame, int show);      // message 50 on a change
void FrSetTransparent(FrId frame, int transparent);
int FrIsEnabled(FrId frame);
int FrIsVisible(FrId frame);
// Disabled by an ancestor too, up to the nearest popup or overlay.
int FrIsEffectivelyEnabled(FrId frame);
// Hidden, clipped or fully transparent itself or by any ancestor.
int FrIsEffectivelyVisible(FrId frame);
// Nests: each call with 0 is undone by one with non-zero. Frames with state
// 0x4000 are drawn and hit while no call with 0 is left open.
void FrShowTransparentFrames(int show);
int FrAreTransparentFramesShown();
// 0 suppresses the frame's custom render message 49 (state 0x1000).
void FrEnableRenderMsg(FrId frame, int enable);
// The frame's depth in the draw list (higher is drawn later).
uint32_t FrGetDrawDepth(FrId frame);
uint32_t FrTestStyle(FrId frame, uint32_t mask);
// One word for the caller; the framework never reads it.
void FrSetAppValue(FrId frame, uint32_t value);
uint32_t FrGetAppValue(FrId frame);

// ---- Messages --------------------------------------------------------------------
uint32_t FrSendMsg(FrId frame, uint32_t msg, uintptr_t p1, uintptr_t p2);  // msg >= 70
void FrBroadcastMsg(uint32_t msg, uintptr_t p1, uintptr_t p2);            // msg >= 70
uint32_t FrNotifyParent(FrId frame, uint32_t code, uintptr_t p1, uintptr_t p2);  // code > 5
uint32_t FrCallNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void FrListen(FrId frame, uint32_t msg);
void FrUnlisten(FrId frame, uint32_t msg);

// ---- Handler slots ---------------------------------------------------------------
// The Ex forms hand `userData` to the procedure's message 9, as FrCreate does.
uint32_t FrAddHandler(FrId frame, FrProc proc, uint32_t flags);
uint32_t FrAddHandlerEx(FrId frame, FrProc proc, uint32_t flags, uintptr_t userData);
void FrSetHandler(FrId frame, uint32_t index, FrProc proc, uint32_t flags);
void FrSetHandlerEx(FrId frame, uint32_t index, FrProc proc, uint32_t flags, uintptr_t userData);
void FrPopHandler(FrId frame, uint32_t index);
int FrHasHandler(FrId frame, FrProc proc);
void FrSetHandlerFlags(FrId frame, FrProc proc, uint32_t set, uint32_t clear);

// ---- Frame time ------------------------------------------------------------------
// Reported frame time: hitches of 0.25 s or more pass through with the carried
// residual; shorter times are averaged and the residual paid back an eighth a frame.
float FrSmoothFrameTime(float seconds);

// ---- Timers ----------------------------------------------------------------------
// A timer fires once: at the first draw after `period` seconds of raw frame
// time have passed, it is removed and the frame's topmost handler gets message
// 55 with an FrTimerRec. Periods are finite and not negative. A frame may run
// several timers with one id; FrRestartTimer keeps only the new one.
struct FrTimerRec {
  uint32_t id;
  float elapsed;  // seconds counted, at least the period
};
static_assert(sizeof(FrTimerRec) == 8);
void FrSetTimer(FrId frame, uint32_t id, float period);
void FrKillTimer(FrId frame, uint32_t id);  // every timer of the frame with that id
void FrRestartTimer(FrId frame, uint32_t id, float period);

// ---- Placement and coordinates ---------------------------------------------------
// Frame units, y growing upward; a rectangle is (x0, y0, x1, y1) with
// x0 <= x1 and y0 <= y1. A frame stores how it is anchored to its parent's
// client rectangle; the layout pass of each draw turns that into rectangles.
struct FrRect {
  float x0, y0, x1, y1;
};
constexpr uint32_t FR_ANCHOR_FORM = 0x1;  // placed by the frame's form; offsets unused
constexpr uint32_t FR_ANCHOR_MIN_X = 0x2;
constexpr uint32_t FR_ANCHOR_MIN_Y = 0x4;
constexpr uint32_t FR_ANCHOR_MAX_X = 0x8;
constexpr uint32_t FR_ANCHOR_MAX_Y = 0x10;
struct FrPlacement {
  uint32_t flags;
  float minX, minY, maxX, maxY;  // offsets, read by the anchor flags
};
// Message 52: the room there is, and where the handler writes its wish.
struct FrPreferredSizeRec {
  float availWidth, availHeight;
  Vec2* answer;
};
// Messages 20 and 21: the point relative to the rectangle's bottom-left corner.
struct FrHitRec {
  float x, y, width, height;
  uint32_t* code;
};
// Placement flags of FrPlaceInRect and FrMeasureInRect.
constexpr uint32_t FR_PLACE_MIN_Y = 0x1, FR_PLACE_CENTRE = 0x2, FR_PLACE_MIN_X = 0x4, FR_PLACE_MAX_X = 0x8,
                   FR_PLACE_MAX_Y = 0x10, FR_PLACE_FILL_X = 0x20, FR_PLACE_FILL_Y = 0x40,
                   FR_PLACE_USE_X = 0x80, FR_PLACE_USE_Y = 0x100;
// Flags: 1 width exact, 2 width at most, 4 width at least, 8 height exact,
// 0x10 height at most, 0x20 height at least. x, y, outWidth and outHeight
// receive the result.
struct FrSizeSpec {
  uint32_t flags;
  float width, height;
  float x, y, outWidth, outHeight;
};

void FrSetRect(FrId frame, Vec2 pos, Vec2 size);
void FrSetRectAnchored(FrId frame, Vec2 pos, Vec2 size, uint32_t flags);
void FrSetPos(FrId frame, Vec2 pos);
void FrSetWidth(FrId frame, float width);  // a negative width counts as 1
void FrSetHeight(FrId frame, float height);
void FrSetSize(FrId frame, Vec2 size);
void FrSetPlacement(FrId frame, const FrPlacement* placement);
void FrGetPlacement(FrId frame, FrPlacement* out);
void FrSetScrollOffset(FrId frame, Vec2 offset);  // whole units, added to the children
void FrSetMinSize(FrId frame, uint32_t width, uint32_t height);  // low 16 bits; 0 none
void FrSetMaxSize(FrId frame, uint32_t width, uint32_t height);
Vec2 FrGetMinSize(FrId frame);  // zero parts from the form
Vec2 FrGetMaxSize(FrId frame);
FrRect FrGetMargins(FrId frame);  // message 19: (left, bottom, right, top)
FrRect FrGetClipRect(FrId frame);
Vec2 FrGetPreferredSize(FrId frame, Vec2 available);  // 0: unbounded
Vec2 FrGetNaturalSize(FrId frame);
// Frame 0 is the root; every out pointer may be null.
void FrGetGeometry(FrId frame, Vec2* pos, Vec2* size, Vec2* parentSize, uint32_t* flags);
Vec2 FrGetScreenSize();
void FrRefreshPlacement(FrId frame);
void FrRequestLayout(FrId frame);  // the next pass sends 51 even without a size change
void FrPlaceInRect(FrId frame, uint32_t flags, FrRect* rect, FrSizeSpec* spec);
void FrMeasureInRect(FrId frame, uint32_t flags, FrRect* rect, Vec2* running, FrSizeSpec* spec);
void FrInsetRect(uint32_t flags, FrRect* rect, float amount);
void FrInsetRectAccum(uint32_t flags, FrRect* rect, float amount, Vec2* running);
Vec2 FrMapPoint(FrId from, Vec2 point, FrId to);  // 0: the root; the frames must differ
Vec2 FrPointFromNormalized(FrId frame, Vec2 point);
float FrGetPixelUnit();
Vec2 FrSnapPoint(Vec2 point);
float FrSnapUp(float value);    // within 0.01 pixel above a multiple goes down to it
float FrSnapDown(float value);  // within 0.01 pixel below a multiple goes up to it
// Loads stack 0 with a perspective over the frame's clip rectangle; the
// angle describes a 4:3 view in mode 0, the mode which extent stays.
void FrSetPerspective(FrId frame, uint32_t angleMode, float angle, float value);

// ---- Forms and layout items ------------------------------------------------------
// A form places its children by name or child id from design coordinates
// (y down from the top); its anchors say how each control follows a parent
// larger or smaller than the design.
constexpr uint32_t FR_FORM_BOTTOM = 0x1, FR_FORM_LEFT = 0x2, FR_FORM_RIGHT = 0x4, FR_FORM_TOP = 0x8,
                   FR_FORM_SCREEN = 0x10, FR_FORM_CHILD_ID = 0x80000000;
struct FrFormSize {
  uint32_t width, height;  // low 16 bits used
};
// Profile files, one section per form: "DefSize=w,h" and one key per control,
// "x,y,width,height,anchors,minWidth,minHeight". Unreadable files, names that
// hash alike and missing design sizes are logged, never fatal.
void FrLoadFormFile(const wchar* path);
// Compiled tables: eight 32-bit values per item (child id, x, y, width,
// height, anchors, minWidth, minHeight), low 16 bits of all but the first.
// A name registered before keeps its form.
void FrRegisterForm(const wchar* name, FrFormSize size, uint32_t count, const uint32_t* table);
// Bind the form to the frame's children (frame 0: the root): first item + item
// count, 0 when no form has the name.
uint32_t FrApplyFormData(FrId frame, const wchar* name, FrFormSize size, uint32_t count, const uint32_t* table);
uint32_t FrApplyForm(FrId frame, const wchar* name);

// Layout items place children in a three-by-three grid of the client area or
// beside an earlier item (client coordinates, y up).
constexpr uint32_t FR_ITEM_ABOVE = 0x1, FR_ITEM_RIGHT_OF = 0x2, FR_ITEM_LEFT_OF = 0x4, FR_ITEM_BELOW = 0x8,
                   FR_ITEM_BAND = 0x10, FR_ITEM_GAP = 0x20, FR_ITEM_BOTTOM = 0x40, FR_ITEM_CENTRE = 0x80,
                   FR_ITEM_LEFT = 0x100, FR_ITEM_RIGHT = 0x200, FR_ITEM_TOP = 0x400, FR_ITEM_IN_CONTAINER = 0x800,
                   FR_ITEM_FILL_WIDTH = 0x10000, FR_ITEM_FILL_HEIGHT = 0x20000, FR_ITEM_NO_MEASURE_HEIGHT = 0x40000,
                   FR_ITEM_NO_MEASURE_WIDTH = 0x80000, FR_ITEM_MATCH_REF = 0x100000, FR_ITEM_AT_MOST_REF = 0x200000,
                   FR_ITEM_AT_LEAST_REF = 0x400000, FR_ITEM_HIDDEN_EMPTY = 0x4000000;
// reference -1: the item added just before; else that child's item.
void FrAddLayoutItem(FrId frame, int32_t childId, uint32_t flags, int32_t reference);

// ---- Keyboard focus --------------------------------------------------------------
// Gives the focus (0 clears it): the old frame loses state 0x20 and gets
// message 31 with 0, the new one gains it and gets 31 with 1. A frame hidden,
// clipped or transparent itself or by an ancestor does not take it.
void FrSetFocus(FrId frame);
FrId FrGetFocus();
int FrHasFocus(FrId frame);

// ---- Keyboard --------------------------------------------------------------------
// Key codes are those of OsInputApi (OsKey, 0 to 116; 110 and 111 the extra
// mouse buttons); modifier bits 1 Alt, 2 Control, 4 Shift.
constexpr uint32_t FR_KEY_COUNT = 117;
// Messages 3, 30 and 32: parameter 1 points at this.
struct FrKeyMsgRec {
  uint32_t code;       // the key as delivered, or the character
  uint32_t repeat;     // the event's repeat field (0 in releases the framework makes)
  uint32_t modifiers;  // (0 in releases the framework makes)
};
// Hotkey flags.
constexpr uint32_t FR_HOTKEY_PRIORITY = 0x1;   // wins over a candidate without it
constexpr uint32_t FR_HOTKEY_ALT = 0x2;        // requires Alt
constexpr uint32_t FR_HOTKEY_ANY_MODS = 0x4;   // any modifiers; loses to a candidate without it
constexpr uint32_t FR_HOTKEY_CTRL = 0x8;       // requires Control
constexpr uint32_t FR_HOTKEY_REPEAT = 0x10;    // receives auto-repeated presses (and characters)
constexpr uint32_t FR_HOTKEY_SHIFT = 0x20;     // requires Shift
constexpr uint32_t FR_HOTKEY_REGISTERED = 0x40;  // on every hotkey; beats the focus on F1 to F12

// Registers a hotkey: the same one twice keeps one entry; flag 4 replaces the
// frame's other entries for the key, and after a flag-4 entry nothing is added.
void FrAddHotkey(FrId frame, uint32_t code, uint32_t flags);
// The frame's entries of the key whose flags without 0x40 equal `flags`.
void FrRemoveHotkey(FrId frame, uint32_t code, uint32_t flags);
void FrClearHotkeys(FrId frame);  // the listener entry too
// Typed characters go to the best listener ahead of the focus frame.
void FrSetKeyListener(FrId frame, uint32_t flags);
void FrRemoveKeyListener(FrId frame);
// Physical key code to logical key code, FR_KEY_COUNT entries (identity at
// start). Setting it broadcasts 63.
void FrSetKeyMap(uint32_t count, const uint32_t* map);
void FrGetKeyMap(uint32_t count, uint32_t* map);
// The next physical key from *index on mapped to `logical`: 1 with it in
// *physical and *index one past it, 0 at the end.
int FrFindKeyMapping(uint32_t logical, uint32_t* index, uint32_t* physical);
int FrIsKeyDown(uint32_t code);
int FrIsKeyToggled(uint32_t code);  // Caps Lock (5) only

// Input-method messages (parameter 1 points at the record; blocks are the
// event's bytes, valid for the call only).
struct FrImeCandidatesRec {  // messages 22 and 24
  uint32_t layoutA, total, layoutB, selected, pageFirst, pageSize, stringCount, stringBytes;
  const char16_t* strings;  // stringCount strings, each with its terminator
};
struct FrImeStatusRec {  // message 25
  uint32_t open, languageClass;
};
struct FrImeReadingRec {  // message 27
  uint32_t layout, count, errorPos, bytes;
  const void* chars;  // count pairs of 16-bit words: the character, then 0
};
struct FrImeSelectionRec {  // message 28
  uint32_t caret, start, end;
};
struct FrImeCompositionRec {  // message 29
  uint32_t start, end, caret, composing, korean;
  const char16_t* text;
  uint32_t length;    // in 16-bit characters
  const void* runs;   // clause runs of three words (start, end, attribute); null without runs
  uint32_t runCount;
};

// ---- Mouse ---------------------------------------------------------------------
// Buttons and mask bits are those of OsMouseApi (FrButton*, FrMask*). A new
// frame's mask is FrMaskLeft | FrMaskHover.
// Messages 34, 42, 43, 44 and 45: parameter 1 points at this.
struct FrMouseMsgRec {
  uint32_t value;        // the button, the wheel delta, or 5 for motion
  uint32_t doubleClick;  // 1 for a double click
  float x, y;            // from the client rectangle's bottom-left corner; -1..1 for style 0x40;
                         // for message 43 the captured movement
  uint32_t inside;       // 1 when this frame is the one the event hit
  uint32_t held;         // this frame's held buttons after the event
  uint32_t modifiers;    // 1 Alt, 2 Control, 4 Shift
  float rootX, rootY;    // the point in root coordinates (not for message 43)
};
// Messages 36 and 37 (to the source: `answer` is the drop answer) and 38 and
// 40 (to the target: `answer` points at the int32_t drop answer, which the
// target sets non-zero to accept).
struct FrDragMsgRec {
  float x, y;
  uint32_t kind;
  const void* payload;
  uintptr_t answer;
  uint32_t modifiers;
  uint32_t doubleClick;
};
// FrBeginDrag mode: the drag outlives the release and ends at the next press.
constexpr uint32_t FR_DRAG_UNTIL_PRESS = 0x1;

void FrSetMouseMask(FrId frame, uint32_t set, uint32_t clear);
int FrIsMouseOver(FrId frame);
FrId FrGetMouseOver();  // the hovered frame, 0 for none
// A payload size above 0 copies the payload for the drag's life; 0 keeps the
// caller's pointer. The source gets message 37 at once.
void FrBeginDrag(FrId frame, uint32_t button, uint32_t mode, uint32_t kind, const void* payload, uint32_t size);
void FrCancelDrag();  // ends the drag with answer 0; nothing without one
void FrCaptureMouse(uint32_t button);  // while the button is held
int FrIsButtonDown(uint32_t button);   // as the platform reports it, buttons 0 to 4

// ---- Cursors -------------------------------------------------------------------
// Images are 32 x 32 textures named by file (loaded once per name, case
// ignored); the hotspot is the pixel, from the top-left, that lies on the
// mouse point. Six standard images (0 the ordinary cursor); a frame's own
// image shows while the mouse hovers over it.
void FrSetStdCursor(uint32_t index, const wchar* name, uint32_t hotX, uint32_t hotY);
void FrSetCursor(FrId frame, uint32_t index);  // a copy of the standard image
// Shown at once, hovered or not, until the hover next changes.
void FrSetCursorImage(FrId frame, const wchar* name, uint32_t hotX, uint32_t hotY);
void FrSetCursorName(FrId frame, const wchar* name);          // the hotspot stays
void FrSetCursorTexture(FrId frame, HGrTexture texture);      // its pixels; the hotspot stays
void FrClearCursor(FrId frame);
// 1 raises, 0 lowers the visibility count; the cursor shows while it is 0 or more.
void FrShowCursor(uint32_t show);
// The one frame under the root that follows the mouse (style 0x20 is added,
// never hit by the mouse): its lower-left corner at the mouse point minus the hotspot.
FrId FrOpenCursorFrame(uint32_t style, FrProc proc, uintptr_t userData, Vec2 size, Vec2 hotspot);
int FrCloseCursorFrame();  // the close result, 0 when none is open

// ---- Titles and the non-client area --------------------------------------------
// Encoded strings; the display texts arrive (the frame repaints) after.
void FrSetTitle(FrId frame, const wchar* encoded);
void FrSetTitleKey(FrId frame, const wchar* encoded);
const wchar* FrGetTitle(FrId frame);     // empty until the display text arrives
const wchar* FrGetTitleKey(FrId frame);
// The encoded string last set as the title (key 0) or its key (1); null when none.
const wchar* FrGetTitleSource(FrId frame, int key);
// Message 41: the pressed or hovered area of the decoration changed. Flags
// of the mouse event (bit 0 double click), the codes whose state changed (bit
// n for code n), the pressed and the hovered code.
struct FrNonClientRec {
  uint32_t flags, mask, pressed, hover;
};

// ---- Tooltips --------------------------------------------------------------------
// A tooltip is the recipe of a frame made beside its owner while the mouse
// hovers over it: a style (0x20 is added), a procedure and its user data.
// Alignment words: frame 2 left, 4 right, 1 bottom, 8 top of the owner (else
// the centre); tip 2 left, 4 right, 1 bottom, 8 top of the tooltip lies on
// that point (else its centre). FrSetTooltip starts at 12 and 3: the
// tooltip's lower-left corner at the owner's upper-right corner.
// A length above 0 copies the user data into the record.
void FrSetTooltip(FrId frame, uint32_t style, FrProc proc, const void* userData, uint32_t length);
void FrSetTooltipPlacement(FrId frame, uint32_t frameAlign, uint32_t tipAlign, Vec2 offset);
void FrClearTooltip(FrId frame);  // the content; the placement stays
int FrHasTooltip(FrId frame);

// ---- Image lists -----------------------------------------------------------------
// Equally sized cells (icons, portraits) on the square-ish pages of one or two
// texture planes, drawn through one material per page. Cell numbers are
// handed out like ids; a number never handed out, or freed, is a caller error
// in every operation. Cell flags: bit 1 the destination plane, bit 0 the blit
// flag of the texture copy; the copy argument is the copy's source level.
using HFrameImageList = HandleRec*;  // close with HandleClose
constexpr uint32_t FR_CELL_BLEND = 0x1;
constexpr uint32_t FR_CELL_PLANE1 = 0x2;

// Pages of each cell dimension rounded up to a power of two; cells above
// 512 are refused. The count has no effect.
HFrameImageList FrImgListCreate(PixelFormat format, uint32_t stageOp, uint32_t stageFlags, uint32_t cellWidth,
                                uint32_t cellHeight, uint32_t count);
// Page 0 of plane 0 is the texture file; cells below `used` are in it already.
HFrameImageList FrImgListLoad(PixelFormat format, uint32_t stageOp, uint32_t stageFlags, uint32_t cellWidth,
                              uint32_t cellHeight, uint32_t pageWidth, uint32_t pageHeight, const wchar* texture,
                              uint32_t used);
// A window class's shared image list over one texture file: FrImgListLoad's
// arguments, with the file by id.
struct FrImgListFile {
  PixelFormat format;
  uint32_t stageOp, stageFlags;
  uint32_t cellWidth, cellHeight, pageWidth, pageHeight;
  uint32_t fileId;
  uint32_t used;
};
// For a class procedure: loads `*list` at the class's first use and closes it
// when the class's last frame goes; other messages leave it.
void FrImgListForClass(const FrMsgRec* msg, HFrameImageList* list, const FrImgListFile& file);
void FrImgListAddPlane(HFrameImageList list, PixelFormat format, uint32_t stageOp, uint32_t stageFlags);
// For the page materials made afterwards.
void FrImgListSetParams(HFrameImageList list, uint32_t materialFlags, uint32_t sortValue);
void FrImgListGetCellSize(HFrameImageList list, Vec2* size);
uint32_t FrImgListAlloc(HFrameImageList list);  // the last freed number, else a new one
void FrImgListFree(HFrameImageList list, uint32_t cell);
// The cell-sized rectangle of `source` at `origin` into the cell.
void FrImgListCopyTexture(HFrameImageList list, uint32_t cell, HGrTexture source, ImgPoint origin,
                          uint32_t copyArg, uint32_t cellFlags);
// The source rectangle to the cell's corner plus `offset`, cut to the cell.
void FrImgListSetCell(HFrameImageList list, uint32_t cell, ImgPoint offset, HGrTexture source, ImgRect rect,
                      uint32_t copyArg, uint32_t cellFlags);
// The source cell's plane 0 into the destination cell; equal cell sizes only.
void FrImgListCopyCell(HFrameImageList dst, uint32_t dstCell, HFrameImageList src, uint32_t srcCell,
                       uint32_t cellFlags);
// A new handle on the material of the cell's page (which must exist in some
// plane) and the texture coordinates from the centre of the cell's first
// texel to the centre of its last.
HGrMaterial FrImgListGetCell(HFrameImageList list, uint32_t cell, Vec2* texSize, Vec2* texOrigin);
// A new ARGB 8888 texture of the cell size rounded up to powers of two,
// holding plane 0 with plane 1 drawn over it, and its coordinates of the cell.
HGrTexture FrImgListCellTexture(HFrameImageList list, uint32_t cell, Vec2* texSize, Vec2* texOrigin);

// ---- Content layers --------------------------------------------------------------
// A frame shows renderer models in content layers 0 to 9: 0 the background
// (message 1 before message 8), 0 to 3 and 9 in the frame's visible area,
// 4 to 8 in its clip rectangle, 7 the caret layer (shown only while the frame
// has the focus, blinking). Invalid layers are repainted once per draw: the
// handlers answer messages 1 and 8 by adding models to the layers being
// painted, and only then. Rectangles are client-local (origin at the client
// rectangle's bottom-left corner) and snapped up to the pixel unit. An out
// pointer receives a handle of its own for the caller to close.
constexpr uint32_t FR_CONTENT_LAYERS = 10;
constexpr uint32_t FR_LAYER_CARET = 7;

// Message 1 (and FrDrawBackground): the two words are the handler's own.
struct FrBackgroundRec {
  uint32_t word0, word1;
  FrRect rect;
  uint32_t layer;
  HGrModel* out;
};
// Message 8: the layers being painted, the client size, the client and outer
// rectangles in client-local units, and the non-client pressed and hover areas.
struct FrPaintRec {
  uint32_t mask;
  float width, height;
  FrRect client, outer;
  uint32_t pressed, hover;
};
static_assert(sizeof(FrPaintRec) == 13 * 4);
// Message 49 (style 0x40): the draw time and the device viewport in force,
// as fractions of the screen with y upward.
struct FrCustomRenderRec {
  float dt;
  float x0, y0, x1, y1;
};
// Message 33 (state 0x400): parameter 1 points at this.
struct FrOpacityRec {
  float opacity;
};
// FrAddModelRec: a rectangle outline in `color` (ARGB) through the 32-texel
// pattern (bit i: texel i shown).
struct FrOutlineRec {
  uint32_t color;
  uint32_t pattern;
  uint32_t layer;
  HGrModel* out;
};
// FrFadeTo flags.
constexpr uint32_t FR_FADE_RELEASE = 0x1;     // release the frame at the start of the next update after the end
constexpr uint32_t FR_FADE_FOCUS = 0x2;       // give it the focus at the end
constexpr uint32_t FR_FADE_FROM_START = 0x4;  // jump to the start opacity first

void FrAddSolidRect(FrId frame, const FrRect* rect, HGrMaterial material, Vec2 texSize, Vec2 texOrigin,
                    uint32_t layer, HGrModel* out);
// One quad of the cell through its page's material.
void FrAddImageListCell(FrId frame, const FrRect* rect, HFrameImageList list, uint32_t cell, uint32_t layer,
                        HGrModel* out);
void FrAddModelRec(FrId frame, const FrRect* rect, const FrOutlineRec* rec);
// The layer takes references of its own; the caller keeps its handles.
void FrAddModels(FrId frame, uint32_t count, const HGrModel* models, uint32_t layer);
// Texture sizes are powers of two, width not below height; texels from
// `offset` over `size`. An empty rectangle adds nothing and stores null.
void FrAddTexturedRect(FrId frame, const FrRect* rect, const wchar* texture, const uint32_t texSize[2],
                       const uint32_t offset[2], const uint32_t size[2], uint32_t stageOp, uint32_t stageFlags,
                       uint32_t layer, HGrModel* out);
// Margins (left, bottom, right, top) in units and texels; FrAddNineGrid takes a third of the texture.
void FrAddNineGrid(FrId frame, const FrRect* rect, const wchar* texture, const uint32_t texSize[2],
                   uint32_t stageOp, uint32_t stageFlags, uint32_t layer, HGrModel* out);
void FrAddNineGridEx(FrId frame, const FrRect* rect, const float margins[4], const wchar* texture,
                     const uint32_t texSize[2], uint32_t stageOp, uint32_t stageFlags, uint32_t layer, HGrModel* out);
// Sends message 1 with the record to the frame's topmost handler.
void FrDrawBackground(FrId frame, uint32_t word0, uint32_t word1, const FrRect* rect, uint32_t layer, HGrModel* out);
void FrInvalidate(FrId frame);
void FrInvalidateLayers(FrId frame, uint32_t mask);  // mask not 0
// The frame's own opacity, 0 to 1; its models show the product of the own
// opacities up to the nearest popup or overlay. Alpha 0 makes the frame and
// its subtree undrawable (state 0x20000) until raised again.
void FrSetOpacity(FrId frame, float opacity);
float FrGetOpacity(FrId frame);
// State 0x400: the frame's handlers apply opacity themselves (message 33).
void FrSetOwnOpacity(FrId frame, int own);
// Starts or restarts a fade from `start` to `end` over `seconds`, continuing
// from the current opacity (flags FR_FADE_*).
void FrFadeTo(FrId frame, uint32_t flags, float start, float end, float seconds);
// A procedure that answers message 1 with a solid rectangle whose grey and
// alpha the record's layer chooses; every other message goes on down the stack.
uint32_t FrSolidBackgroundProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Fonts and UI scale ----------------------------------------------------------
// The font table: for each font set, UI scale level and slot, the face names
// (range files) for character ranges [first, end) and the size. Filled once
// at start-up. A slot of size 0 is undefined and falls back to the nearest
// lower defined slot; an unknown set falls back to set 0, a level beyond the
// set's to its highest; an empty table gives the built-in font at 14 pixels.
struct FrFontRange {
  uint32_t first, end;
};
struct FrFontSlot {
  uint32_t flags;      // render flags added to text set in the slot
  int32_t firstSize;   // maximum glyph width, pixels
  int32_t size;        // line height, pixels; 0: undefined
  uint32_t nameCount;
  uint32_t firstName;  // into the name pool
  uint32_t firstRange;  // into the range pool
};
// desc: {maximum glyph width, line height}; names may be null (an empty name
// is skipped). A cell that already has names is not registered again.
void FrFontRegister(uint32_t set, uint32_t level, uint32_t slot, uint32_t flags, const int32_t desc[2],
                    uint32_t nameCount, const wchar* const* names, const FrFontRange* ranges);
// Flags bit 0: keep the fonts and the layout (only titles and broadcast 64);
// bit 1 is handed on in broadcast 64 {set, bit 1}.
void FrSetFontSet(uint32_t set, uint32_t flags);
// Levels -9 and up; a negative level uses the level-0 fonts shrunk by a tenth a step.
void FrSetUiScale(int32_t level);
int32_t FrGetUiScale();
int FrIsUiScaleAuto();  // always 0
// The current level's slot-0 size against set 0 level 0's (1 + level / 10 below 0).
float FrGetTextScale();

// ---- Text ------------------------------------------------------------------------
// Text styles name a font slot, render flags and a colour; each frame has a
// style index (a new frame takes its parent's). Text is laid out in lines
// inside a rectangle and drawn as renderer text models, one per line.
struct FrTextStyle {
  uint32_t slot;
  uint32_t flags;
  uint32_t color;     // ARGB; alpha 0: undefined
  const wchar* name;  // may be null
};
// Layout flags.
constexpr uint32_t FR_TEXT_CENTRE = 0x1, FR_TEXT_RIGHT = 0x2, FR_TEXT_VCENTRE = 0x4, FR_TEXT_BOTTOM = 0x8,
                   FR_TEXT_SINGLE_LINE = 0x10;
// Output flags of FrTextLayoutOut.
constexpr uint32_t FR_TEXT_OUT_RECT = 0x1, FR_TEXT_OUT_COUNT = 0x2, FR_TEXT_OUT_LINES = 0x4,
                   FR_TEXT_OUT_INDENT = 0x8, FR_TEXT_OUT_HIT = 0x10;
struct FrTextLine {
  const wchar* start;
  uint32_t visible;  // trailing white space excluded
  uint32_t used;     // with the white space and line feed that ended the line
  float left, bottom, right, top;
};
// With FR_TEXT_OUT_HIT, `count` receives the number of characters of the
// first line that fit between its start and hitX.
struct FrTextLayoutOut {
  uint32_t flags;
  float* rect;  // left, bottom, right, top: the union of the line boxes
  uint32_t* count;
  Array<FrTextLine>* lines;
  float* indent;  // x, y: read and updated
  float hitX;
};
struct FrTextRec {
  const wchar* text;
  uint32_t length;
  float rect[4];
  uint32_t layoutFlags;
  uint32_t renderFlags;
  uint32_t value;  // carried for the receiver
  FrTextLayoutOut* out;
  Array<HGrModel>* models;
};
// Message 54.
struct FrDecodedTextRec {
  uint32_t key;
  const wchar* text;
};
// colour: blue, green, red, alpha; alpha 0 is a caller error.
void FrDefineTextStyle(uint32_t index, uint32_t slot, uint32_t flags, const uint8_t color[4], const wchar* name);
int32_t FrFindTextStyle(const wchar* name);  // ASCII case ignored; -1 when none
void FrSetTextStyle(FrId frame, uint32_t index);  // message 53
float FrGetLineHeight(FrId frame);
float FrGetStyleLineHeight(int32_t index);
// style -1: the frame's. A colour of alpha 0: the style's.
void FrLayoutText(FrId frame, const wchar* text, uint32_t length, const float rect[4], uint32_t layoutFlags,
                  int32_t style, uint32_t renderFlags, uint32_t color, FrTextLayoutOut* out,
                  Array<HGrModel>* models);
Vec2 FrMeasureText(FrId frame, const wchar* text, uint32_t length, const float rect[4], uint32_t layoutFlags,
                   int32_t style, uint32_t renderFlags, const FrTextLayoutOut* out);
// Adds the models to a content layer being painted; the number added.
uint32_t FrAddText(FrId frame, const wchar* text, uint32_t length, const float rect[4], uint32_t layoutFlags,
                   int32_t style, uint32_t renderFlags, uint32_t color, FrTextLayoutOut* out,
                   Array<HGrModel>* models, uint32_t layer);
// The frame's style and colour, layer 6.
uint32_t FrAddTextRec(FrId frame, const FrTextRec* rec);
uint32_t FrSendTextMsg(FrId frame, uint32_t msg, const wchar* text, uint32_t length, const float rect[4],
                       uint32_t layoutFlags, uint32_t renderFlags, uint32_t value, FrTextLayoutOut* out,
                       Array<HGrModel>* models);
// Decodes an encoded string for display; the frame gets message 54 with the
// key and the text when it is ready (maybe before the call returns). A newer
// call with the same frame and key replaces a decode not yet delivered.
void FrSetText(FrId frame, const wchar* encoded, uint32_t key);
