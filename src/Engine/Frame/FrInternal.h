#pragma once
// The frame record and the framework's internal steps, shared by the modules
// of the framework. Each module owns one part of the record and fills its
// entry of the part-hook table when it is built.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/ListApi.h"
#include "Engine/Frame/FrApi.h"
#include "Platform/Evt/EvtApi.h"

struct FrameRec;
struct FrHandlerStack;

// One frame's subscription to one broadcast number, linked in the number's
// listener and in the frame's own list.
struct FrSubscription {
  FrHandlerStack* stack;
  uint32_t msg;
  ListLink listenerLink;
  ListLink frameLink;
};

// ---- Parts of the record, in their order -----------------------------------------
struct FrCachePart {
  uint32_t depth;
};
struct FrContentPart {
  void* layers[10];
  float opacity;
  uint32_t invalid;
};
struct FrCursorPart {
  void* cursor;
};
struct FrFormPart {
  int32_t item;
  int32_t key;
};
struct FrKeyPart {
  void* entries;
};
struct FrLayoutItemsPart {
  Array<void*> items{64};
};
struct FrMousePart {
  uint32_t held;
  uint32_t mask;
  void* presses;
};
struct FrHandlerStack {
  Array<FrHandlerEntry> entries{4};
  int32_t childId;
  FrId id;
  bool tearingDown;  // FrRelease is past the point of return
  List<FrSubscription> subscriptions{LIST_LINK_OFFSET(FrSubscription, frameLink)};
};
struct FrNonClientPart {};
struct FrRectPart {
  ListLink queueLink;
};
struct FrRelationPart {
  FrameRec* parent;
  int32_t childId;
  const wchar* name;
  List<FrameRec> children;  // oldest first
  ListLink siblingLink;
};
struct FrTimerPart {
  ListLink globalLink;
  ListLink timers;
};

struct FrameRec {
  FrCachePart cache;
  FrContentPart content;
  FrCursorPart cursor;
  FrFormPart form;
  FrKeyPart key;
  FrLayoutItemsPart layoutItems;
  FrMousePart mouse;
  FrHandlerStack handlers;
  FrNonClientPart nonClient;
  FrRectPart rect;
  FrRelationPart relation;
  uint32_t state;
  uint32_t style;
  uint32_t textStyle;
  FrTimerPart timer;
  void* tooltip;
  uint32_t appValue;
};

inline FrameRec* FrOfStack(FrHandlerStack* stack) {
  return reinterpret_cast<FrameRec*>(reinterpret_cast<uint8_t*>(stack) - offsetof(FrameRec, handlers));
}

// ---- Part hooks ------------------------------------------------------------------
// One entry per part; an empty hook does nothing. `construct` runs in FrInit
// after the part's defaults are set; `attach` after the handlers are stacked,
// before message 9; `stateChange` whenever the state word changes;
// `release` and `destroy` in FrRelease's tear-down order (FrTearDownOrder).
enum FrPart : uint32_t {
  FR_PART_CACHE, FR_PART_CONTENT, FR_PART_CURSOR, FR_PART_FORM, FR_PART_KEY, FR_PART_LAYOUT_ITEMS,
  FR_PART_MOUSE, FR_PART_HANDLERS, FR_PART_NONCLIENT, FR_PART_RECT, FR_PART_RELATION, FR_PART_STATE,
  FR_PART_STYLE, FR_PART_TEXT_STYLE, FR_PART_TIMER, FR_PART_TOOLTIP, FR_PART_APP_VALUE, FR_PART_COUNT
};
struct FrPartHooks {
  void (*construct)(FrameRec* frame, FrameRec* parent);
  void (*attach)(FrameRec* frame);
  void (*stateChange)(FrameRec* frame, uint32_t oldState);
  void (*release)(FrameRec* frame);
  void (*destroy)(FrameRec* frame);
};
extern FrPartHooks g_frPartHooks[FR_PART_COUNT];

enum FrHookKind : uint32_t { FR_HOOK_CONSTRUCT, FR_HOOK_ATTACH, FR_HOOK_STATE, FR_HOOK_RELEASE, FR_HOOK_DESTROY };
struct FrHookStep {
  FrPart part;
  FrHookKind kind;
};
// The attach hooks in their order, and the tear-down of FrRelease (the handler
// pop is the handler part's release, the id's retirement its destroy).
extern const FrHookStep FrAttachOrder[6];
extern const FrHookStep FrTearDownOrder[17];

// ---- Id manager ------------------------------------------------------------------
FrameRec* FrFromId(FrId id);
FrameRec* FrFromIdOrNull(FrId id);  // null for an id not valid
int FrIsValid(FrId id);
void FrReleaseIds();
FrameRec* FrGetRecord(FrId id);
void FrAssertId(FrId id);
FrId FrIdTake(FrameRec* frame);
void FrIdRetire(FrId id);

// ---- Life of frames --------------------------------------------------------------
void FrInit(FrameRec* frame, FrameRec* parent, uint32_t style, int32_t childId, const wchar* name);
void FrInitRoot(FrameRec* frame);
FrameRec* FrNew(FrameRec* parent, uint32_t style, int32_t childId, FrProc proc, uintptr_t userData,
                const wchar* name);
int FrRequestClose(FrameRec* frame);
void FrRelease(FrameRec* frame);
// Sets and clears state bits, telling every part when the word changed.
void FrSetStateFlags(FrameRec* frame, uint32_t set, uint32_t clear);

// ---- Handler stacks --------------------------------------------------------------
void FrPushHandlers(FrHandlerStack* stack, FrProc proc, uintptr_t userData);
void FrPopHandlers(FrHandlerStack* stack);
void FrHandlerStackConstruct(FrHandlerStack* stack);
void FrHandlerStackDestroy(FrHandlerStack* stack);
uint32_t FrCallHandler(FrHandlerStack* stack, uint32_t index, uint32_t msg, uintptr_t p1, uintptr_t p2);
uint32_t FrSendToTop(FrHandlerStack* stack, uint32_t msg, uintptr_t p1, uintptr_t p2);
void FrSetHandlerAt(FrHandlerStack* stack, uint32_t index, FrProc proc, uint32_t flags, uintptr_t userData = 0);
uint32_t FrNotifyParentInt(FrHandlerStack* stack, uint32_t code, uintptr_t p1, uintptr_t p2);
void FrBroadcastInt(uint32_t msg, uintptr_t p1, uintptr_t p2);
void FrListenerAdd(FrHandlerStack* stack, uint32_t msg);
// Unlinks a subscription from its listener and its frame, and frees it.
void FrSubscriptionFree(FrSubscription* s);
uint32_t FrClassQuery(FrProc proc, uint32_t msg, uintptr_t p1);

// ---- Event handlers and the draw -------------------------------------------------
void FrOnTick(const EvtDispatchInfo* info, const void* data);
void FrOnDraw(const EvtDispatchInfo* info, const void* data);
void FrOnCursorEvent(const EvtDispatchInfo* info, const void* data);
void FrOnInputStateEvent(const EvtDispatchInfo* info, const void* data);
void FrOnMessageEvent(const EvtDispatchInfo* info, const void* data);
void FrOnScreenSizeEvent(const EvtDispatchInfo* info, const void* data);
void FrCaptureSetup();
void FrScreenCapture();

// ---- Other modules' entry points (each filled by its module) ---------------------
void FrLayoutPass();                            // placement and layout
void FrResetLayout(FrameRec* root);
void FrContentUpdate(float dt);                 // content layers
void FrDrawFrames(float dt);                    // draw list
void FrUpdateScreenMetrics(uint32_t width, uint32_t height);
void FrMouseReevaluate();                       // mouse input
void FrMouseOnEvent(const EvtDispatchInfo* info, const void* data);
void FrKeyOnEvent(const EvtDispatchInfo* info, const void* data);  // keyboard
// Stores the input-method language class, tells the focused frame; the old class.
uint32_t FrKeySetInputState(uint32_t open, uint32_t languageClass);
void FrShowCursor(uint32_t show);               // cursors
void FrCursorRefresh();
void FrCursorDraw(float dt);
void FrCursorSetScreenSize(uint32_t width, uint32_t height);
void FrTimersAdvance(float seconds);            // frame timers
void FrModelFreeCache();                        // frame models
void FrFontShutdown();                          // fonts

// Test seam: the framework's whole state back to not started (frames freed
// without messages), the id table and class table emptied.
void FrTestReset();
void FrMsgTestReset();  // the class table only
