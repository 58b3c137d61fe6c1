#pragma once
// The frame record and the framework's internal steps, shared by the modules
// of the framework. Each module owns one part of the record and fills its
// entry of the part-hook table when it is built.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/ListApi.h"
#include "Engine/Frame/FrApi.h"
#include "Platform/Evt/EvtApi.h"

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct FrameRec;
struct FrHandlerStack;

struct FrListener;
// One frame's subscription to one broadcast number: a slot in the number's
// listener array, and a link in the frame's own list.
struct FrSubscription {
  FrHandlerStack* stack;
  uint32_t msg;
  uint32_t slot;         // its index in the listener's array
  FrListener* listener;  // null once the listener table is gone
  ListLink frameLink;
};

// ---- Parts of the record, in their order -----------------------------------------
struct FrCachePart {
  // The draw depth is kept in the frame's FrOrderNode, where the walks write it.
  uint32_t style;  // the style word, copied once created (only the creation's class query changes it)
};
struct FrDimmer;
// Content layers 0 to 9 of model handles (each layer made when first used)
// and the opacity fade; the links belong to the content module's queues.
struct FrContentPart {
  // What the layout pass's notifications read and write of every frame,
  // first: the record keeps it in the line after the relation part.
  uint32_t invalid;
  uint32_t layerCount;
  ListLink paintLink;
  float fadeDuration, fadeElapsed;
  uint32_t fadeFlags;
  float fadeStart, fadeEnd;
  uint32_t fadedIn;  // the content update that last stepped its fade
  FrDimmer* dimmer;
  Array<HandleRec*>* layers[10];  // null beyond layerCount and for a layer never grown
  float opacity;
  uint32_t paintedIn;  // the content update that last painted it, shifted left; bit 0: painted twice in it
  ListLink fadeLink;
  FrameRec* frame;  // the record holding this part
};
struct FrCursorImage;
struct FrCursorPart {
  FrCursorImage* cursor;  // the frame's own image, or null
};
struct FrFormPart {
  int32_t item;
  int32_t key;
};
// A frame's hotkey or character-listener registration (FrKey.cpp).
struct FrHotkeyEntry {
  int32_t code;  // -1 for a listener
  uint32_t flags;
  FrameRec* frame;
  ListLink frameLink;  // in the frame's entry list
  ListLink keyLink;    // in the key's hotkey list or the listener list
};
// A key press delivered to a frame, until the key's release.
struct FrKeyDelivery {
  uint32_t code;   // as delivered (the logical code when the key map chose it)
  uint32_t flags;  // the winning entry's, 0 when the focus frame won
  FrameRec* frame;
  ListLink keyLink;    // in the pressed key's delivery list
  ListLink frameLink;  // in the frame's delivery list
};
struct FrKeyPart {
  List<FrKeyDelivery> deliveries{LIST_LINK_OFFSET(FrKeyDelivery, frameLink)};
  List<FrHotkeyEntry> entries{LIST_LINK_OFFSET(FrHotkeyEntry, frameLink)};
};
class FrLayoutItem;
struct FrLayoutItemsPart {
  Array<FrLayoutItem*> items{64};
  ~FrLayoutItemsPart();  // destroys what FrLayoutItemsDestroy left, last first
};
struct FrPressRec;
struct FrTipRec;
struct FrMousePart {
  uint32_t held;  // buttons pressed on this frame and not yet released to it
  uint32_t mask;  // FrMask* bits: the uses of the mouse that may hit it
};
// Moved on by every write to what the hit test keeps a copy of: outer and
// clip rectangles, mouse masks, the style word, the screen metrics, the draw
// list, and each frame's handler entries (their count, place, procedures and
// flags), as the walk calls the top procedure without the stack (FrMouse.cpp).
// No state bit is copied: those that decide whether a frame can be hit
// change the draw list.
extern uint64_t g_frHitInputs;  // 64 bits: never wraps back onto a kept copy
inline void FrHitInputsChanged() { ++g_frHitInputs; }

// A frame's handler entries. The first few live in the handler stack itself,
// so a send finds them beside the frame's id and style; the rest in blocks on
// the heap. An entry never moves once made: a procedure is handed a pointer to
// its user data, which it may write after pushing more handlers in the same
// call. Only the directory of blocks moves as it grows.
class FrHandlerEntries {
 public:
  static constexpr uint32_t kInline = 3;
  static constexpr uint32_t kBlock = 8;  // entries in a heap block
  FrHandlerEntries() = default;
  FrHandlerEntries(const FrHandlerEntries&) = delete;
  FrHandlerEntries& operator=(const FrHandlerEntries&) = delete;
  ~FrHandlerEntries() { Clear(); }

  uint32_t Count() const { return count_; }
  // Entry i, unchecked: for callers that checked i against Count().
  FrHandlerEntry& At(uint32_t i) {
    return i < kInline ? inline_[i] : blocks_[(i - kInline) / kBlock][(i - kInline) % kBlock];
  }
  const FrHandlerEntry& At(uint32_t i) const { return const_cast<FrHandlerEntries*>(this)->At(i); }
  FrHandlerEntry& operator[](uint32_t i) {
    EDASSERT(i < count_);
    return At(i);
  }
  const FrHandlerEntry& operator[](uint32_t i) const {
    EDASSERT(i < count_);
    return At(i);
  }
  template <class Owner, class Entry>
  struct Iterator {
    Owner* owner;
    uint32_t index;
    Entry& operator*() const { return owner->At(index); }
    Iterator& operator++() { return ++index, *this; }
    bool operator!=(const Iterator& other) const { return index != other.index; }
  };
  Iterator<FrHandlerEntries, FrHandlerEntry> begin() { return {this, 0}; }
  Iterator<FrHandlerEntries, FrHandlerEntry> end() { return {this, count_}; }
  Iterator<const FrHandlerEntries, const FrHandlerEntry> begin() const { return {this, 0}; }
  Iterator<const FrHandlerEntries, const FrHandlerEntry> end() const { return {this, count_}; }
  // The top entry; with none, an empty one (null procedure) that is never
  // written. Kept beside the count so a send reaches the top in one load.
  FrHandlerEntry* Top() const { return top_; }
  // The new count. Like every change of the entries, these tell the hit
  // test; a caller writing an entry's procedure or flags in place does so itself.
  uint32_t Add(const FrHandlerEntry& e) {
    if (count_ == capacity_) Grow();
    top_ = &At(count_);
    *top_ = e;
    FrHitInputsChanged();
    return ++count_;
  }
  void Pop() {
    EDASSERT(count_);
    --count_;
    SetTop();
    FrHitInputsChanged();
  }
  // Empty, back in the record.
  void Clear();

 private:
  void Grow();
  void SetTop() { top_ = count_ ? &At(count_ - 1) : &none_; }
  static inline FrHandlerEntry none_{};
  FrHandlerEntry** blocks_ = nullptr;  // (capacity_ - kInline) / kBlock blocks
  FrHandlerEntry* top_ = &none_;
  uint32_t count_ = 0, capacity_ = kInline;
  FrHandlerEntry inline_[kInline];
};

// The part of a frame that sends and broadcasts read: the id, the style, the
// entries. It lives apart from the rest of the record, in a pool of its own in
// creation order, two cache lines each, so a walk over many frames reads
// little memory and in a row. The record refers to it (FrameRec::handlers).
// The first line holds what a send to a frame with one procedure reads: the
// id, the style, the entries' header and the first entry.
struct alignas(64) FrHandlerStack {
  // Set by the frame's initialisation; 0 until then, not what the pool's
  // block held before.
  FrId id = 0;
  uint32_t style = 0;  // the frame's style word (FrameRec::style refers here)
  FrHandlerEntries entries;
  int32_t childId = 0;
  bool tearingDown = false;  // FrRelease is past the point of return
  FrameRec* frame = nullptr;
};
static_assert(sizeof(FrHandlerStack) == 128, "the handler stack is two cache lines");
// A stack for a new record, and the stack back (FrameRec's constructor and destructor).
FrHandlerStack* FrStackTake(FrameRec* frame);
void FrStackGive(FrHandlerStack* stack);
struct FrNonClientPart {};
struct FrRectPart {
  FrRect outer, clip, client;  // root coordinates; the outer first, in the record's first line
  FrPlacement placement;
  uint16_t maxWidth, maxHeight;  // 0: no limit
  uint16_t minWidth, minHeight;  // 0: the form's
  int16_t scrollX, scrollY;
};
// A frame's place in the tree. A relation part without a frame is a
// placeholder: a walk that may run foreign code between its steps keeps one
// linked among the children as its cursor (FrRelationCursorStep).
struct FrKidList;
struct FrRelationPart {
  // What the layout pass reads, first.
  FrameRec* frame;   // null: a placeholder
  FrameRec* parent;  // null for the root and for placeholders
  List<FrRelationPart> created;  // children, oldest first
  ListLink createdLink;          // in the parent's list of children
  FrKidList* kids;               // the children again, for the layout pass; null before the first
  int32_t childId;
  uint32_t kidIndex;  // its place in the parent's kid list
  uint32_t nameHash;  // case-insensitive; 0 when no name was given
  List<FrRelationPart> layered;  // children from the bottom of the drawing order
  int32_t layer;
  ListLink layerLink;         // in the parent's drawing order
  HashLink idLink, nameLink;  // in the child-id and name tables
  bool inNameTable;
};
// A frame's children in creation order, in one array, for the layout pass:
// queueing them reads the array in a row instead of following each child's
// links, a line of each child a step (FrRelation.cpp keeps it beside the
// list). A child that leaves leaves a hole (null); the holes are swept out
// when they outnumber the children.
struct alignas(FrameRec*) FrKidList {
  uint32_t count;  // entries in use, holes included
  uint32_t capacity;
  uint32_t holes;
  FrameRec** Entries() { return reinterpret_cast<FrameRec**>(this + 1); }
  FrameRec* const* Entries() const { return reinterpret_cast<FrameRec* const*>(this + 1); }
};
static_assert(sizeof(FrKidList) % alignof(FrameRec*) == 0, "the entries follow the header");
// One timer of a frame, from the timer module's block pool. A node whose
// period is +infinity is a walk's cursor, not a timer.
struct FrTimerNode {
  uint32_t id;
  float period;   // seconds
  float elapsed;  // seconds
  ListLink link;
};
struct FrTimerPart {
  ListLink globalLink;  // in the list of frames with timers
  List<FrTimerNode> timers{LIST_LINK_OFFSET(FrTimerNode, link)};  // newest first
  FrameRec* frame;      // the record holding this part; null for a walk's cursor
};

// What the render list build reads of a frame's content layers, in one line
// of the frame's drawing-order node instead of the content part's two and
// each layer's array: every layer's models in layer order, while they are
// few. The content module marks it stale on every change of the layers and
// works it out again when next read.
enum FrDigestKind : uint8_t {
  FR_DIGEST_STALE,     // worked out at the next read
  FR_DIGEST_INLINE,    // the models are here
  FR_DIGEST_IN_PLACE,  // too many, or a dimmer: read the layers themselves
};
struct alignas(64) FrLayerDigest {
  static constexpr uint32_t kModels = 6;
  static constexpr uint32_t kEndBits = 3;  // enough for kModels
  HandleRec* models[kModels];
  uint32_t ends;     // kEndBits a layer, from layer 0 up: where its models end in `models`
  uint16_t filled;   // a bit for each layer with models
  uint8_t layerCount;
  FrDigestKind kind;
  // Layer L's models are models[End(L - 1)] up to models[End(L)].
  uint32_t End(uint32_t layer) const { return (ends >> (kEndBits * layer)) & ((1u << kEndBits) - 1); }
  uint32_t Begin(uint32_t layer) const { return layer ? End(layer - 1) : 0; }
};
static_assert(FrLayerDigest::kModels < (1u << FrLayerDigest::kEndBits) && 10 * FrLayerDigest::kEndBits <= 32);

// Whether a frame may have a form item, layout items, content layers or
// children (FrameRec::extras): the layout pass looks at those parts only
// then, so a leaf without the others costs it no line of the record beyond
// the first two. A part sets its bit whenever it gains one; only a new frame
// starts clear.
enum FrExtras : uint32_t { FR_HAS_FORM_ITEM = 1, FR_HAS_LAYOUT_ITEMS = 2, FR_HAS_LAYERS = 4, FR_HAS_CHILDREN = 8 };

// The first line holds what the hit test reads of every frame (the state,
// the draw style, the mouse mask, the parent, the outer rectangle); the second
// the other rectangles and the placement; the third the relation part's
// links and kid list.
// The layout pass reads the first two of every frame, the third of frames
// with children, the line after the relation part (the form binding, the
// content part's head) of frames with those, and the layout items' count of
// frames with items (FrExtras). The records come from one pool in creation
// order (FrApi.cpp).
struct alignas(64) FrameRec {
  FrameRec() : handlers(*FrStackTake(this)), style(handlers.style) {}
  ~FrameRec() { FrStackGive(&handlers); }
  FrameRec(const FrameRec&) = delete;
  FrameRec& operator=(const FrameRec&) = delete;

  FrHandlerStack& handlers;
  uint32_t& style;
  uint32_t state;
  FrCachePart cache;
  FrMousePart mouse;
  uint32_t extras;   // FR_HAS_* bits
  FrameRec* parent;  // relation.parent, set with it once and never changed: here for the walks
  FrRectPart rect;
  alignas(64) FrRelationPart relation;  // its links, read by the layout pass, in one line
  FrFormPart form;
  FrContentPart content;  // its head (the bits and the paint link) in the line of the form binding
  FrLayoutItemsPart layoutItems;
  FrCursorPart cursor;
  FrKeyPart key;
  List<FrSubscription> subscriptions{LIST_LINK_OFFSET(FrSubscription, frameLink)};
  FrPressRec* presses;  // the mouse part's press records, newest first
  FrNonClientPart nonClient;
  uint32_t textStyle;
  FrTimerPart timer;
  FrTipRec* tooltip;
  uint32_t appValue;
};
inline FrameRec* FrOfStack(FrHandlerStack* stack) { return stack->frame; }

// Records come from chunks of one large page each, on a large-page boundary,
// the chunk's number in its last word (FrApi.cpp). A record's index in the
// pool, dense from 0, keys what a module keeps by record without reading the
// record: the layout queue's places, so that queueing the children of a frame
// reads no line of theirs.
constexpr size_t FR_RECORD_CHUNK_BYTES = size_t(2) << 20;
constexpr uint32_t FR_RECORDS_PER_CHUNK = uint32_t((FR_RECORD_CHUNK_BYTES - sizeof(uint32_t)) / sizeof(FrameRec));
inline uint32_t FrRecordIndex(const FrameRec* frame) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(frame), chunk = at & ~uintptr_t(FR_RECORD_CHUNK_BYTES - 1);
  uint32_t number;
  std::memcpy(&number, reinterpret_cast<const void*>(chunk + FR_RECORD_CHUNK_BYTES - sizeof number), sizeof number);
  return number * FR_RECORDS_PER_CHUNK + uint32_t((at - chunk) / sizeof(FrameRec));
}
// Records the pool's chunks hold: every record's index is below it.
uint32_t FrRecordCapacity();

// The style for the drawing walks: the record's copy once the frame is created,
// before that (a walk from a creation handler) the handler stack's word.
inline uint32_t FrDrawStyle(const FrameRec* f) { return f->state & FR_STATE_CREATED ? f->cache.style : f->style; }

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
// The id table, read inline by the lookups on the send path (FrIdMgr.cpp).
struct FrIdTable {
  Array<FrameRec*> records{64};
  // Each live id's handler stack, null for the others: a send goes from the
  // id to the stack without reading the record.
  Array<FrHandlerStack*> stacks{64};
  Array<FrId> free{64};
  Array<FrId> pending{64};
};
extern FrIdTable g_frIds;
// Null for an id not valid.
inline FrHandlerStack* FrStackFromIdOrNull(FrId id) {
  return id < g_frIds.stacks.Count() ? g_frIds.stacks.Data()[id] : nullptr;
}
inline int FrIsValid(FrId id) { return FrStackFromIdOrNull(id) != nullptr; }
// Null for an id not valid.
inline FrameRec* FrFromIdOrNull(FrId id) { return FrStackFromIdOrNull(id) ? g_frIds.records.Data()[id] : nullptr; }
inline FrameRec* FrFromId(FrId id) {
  FrameRec* r = FrFromIdOrNull(id);
  EDASSERTMSG(r, "IdMgr: frame id not valid");
  return r;
}
inline FrHandlerStack* FrStackFromId(FrId id) {
  FrHandlerStack* stack = FrStackFromIdOrNull(id);
  EDASSERTMSG(stack, "IdMgr: frame id not valid");
  return stack;
}
void FrReleaseIds();
// Tear-downs begun so far (FrRelease). A caller holding a frame across code
// that may end frames finds it unchanged when none ended, and the frame is
// alive without a look at the id table or the frame's handler stack.
extern uint64_t g_frTearDowns;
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
// The state rule: new = ((old & ~clear) | set) ^ toggle, stored first; then
// the cache, content, key, mouse and text-style parts are told, in that
// order, also when nothing changed. Stops early when a part ends the frame.
void FrSetFlags(FrameRec* frame, uint32_t set, uint32_t clear, uint32_t toggle);
inline uint32_t FrTestFlags(const FrameRec* frame, uint32_t mask) { return frame->state & mask; }
void FrStateAttach(FrameRec* frame);  // the start-hidden and start-disabled styles

// ---- Tree and relations ----------------------------------------------------------
// Relation kinds of FrGetRelative and the walks below.
enum FrRelKind : uint32_t {
  FR_REL_LAYER_BOTTOM, FR_REL_FIRST, FR_REL_ABOVE, FR_REL_LAST,
  FR_REL_BELOW, FR_REL_NEXT, FR_REL_PREV, FR_REL_LAYER_TOP, FR_REL_KIND_COUNT
};
struct FrPopupRec;  // a frame's entry in the popup order or the overlay set

// The children of every frame in drawing order, in one dense table by frame
// id that the relation module keeps beside the layered lists (placeholders
// left out), with the state bits, the style, the clip rectangle and the layer
// digest the drawing walks read: a walk over the whole tree reads two
// neighbouring lines a frame here, not five lines of every record and two of
// each layer. The table may move when a frame is made.
constexpr uint32_t FR_ORDER_STATE_BITS = FR_STATE_UNDRAWABLE | FR_STATE_TRANSPARENT | FR_STATE_CREATED;
struct alignas(64) FrOrderNode {
  FrameRec* frame;   // null for an id with no frame in the tree
  FrId first, last;  // the children from the bottom of the drawing order; 0 for none
  FrId next, prev;   // the siblings around it
  FrId parent;       // 0 for the root
  int32_t layer;
  uint32_t state;    // the record's FR_ORDER_STATE_BITS, copied on every change
  uint32_t style;    // the record's draw style once created (FrCachePart::style)
  uint32_t depth;    // in the draw list (written by its walk)
  FrRect clip;       // the rectangle part's, copied on every change
  FrLayerDigest digest;  // the second line
};
static_assert(sizeof(FrOrderNode) == 128, "a drawing-order node is two cache lines");
FrOrderNode* FrOrderNodes();
// The table's storage, read inline by the clip's copy (FrRelation.cpp).
struct FrOrderTable {
  FrOrderNode* nodes;
  uint32_t count;
};
extern FrOrderTable g_frOrder;
// Copy the record's state bits, draw style or clip rectangle to its node.
void FrOrderSetState(const FrameRec* frame);
void FrOrderSetStyle(const FrameRec* frame);
// The copy goes to the node of the id without reading it first: the layout
// pass writes every clip it moves. Outside the node's life, before the frame
// is linked or after it is unlinked, the node is read by no walk and is made
// anew when the id's next frame is linked.
inline void FrOrderSetClip(FrId id, const FrRect& clip) {
  if (id < g_frOrder.count) g_frOrder.nodes[id].clip = clip;
}
// The frame's node; null before it is made and after it is gone.
FrOrderNode* FrOrderNodeOf(const FrameRec* frame);

void FrRelationInit(FrameRec* frame, FrameRec* parent, int32_t childId, const wchar* name);
void FrRelationAttach(FrameRec* frame);   // popup and overlay registration
void FrRelationDetach(FrameRec* frame);   // popup and overlay removal
void FrRelationDestroy(FrameRec* frame);  // out of the parent's lists and the tables
FrameRec* FrGetRootRec();                 // fatal before start-up
// The related child of `parent` (kinds above; the reference may be a
// placeholder); placeholders are passed over. Null at the end of the list.
FrRelationPart* FrRelate(FrRelationPart* parent, uint32_t kind, FrRelationPart* ref);
FrameRec* FrLookupChild(FrRelationPart* parent, int32_t childId);
FrameRec* FrLookupChildByName(FrRelationPart* parent, uint32_t nameHash);
// The bucket counts of the child-id and name tables (tests).
void FrRelationTableBuckets(uint32_t* childIds, uint32_t* names);
inline int32_t FrRelGetLayer(const FrRelationPart* rel) { return rel->layer; }
// The related child, and in *layerChanged whether its layer number differs
// from the reference's (0 when there is none).
FrameRec* FrStepWithLayerChange(FrRelationPart* parent, uint32_t kind, FrameRec* ref, int* layerChanged);
// A placeholder for FrRelationCursorStep, unlinked; FrRelationCursorEnd
// unlinks it again (it must be before the placeholder goes away).
void FrRelationCursorInit(FrRelationPart* cursor);
void FrRelationCursorEnd(FrRelationPart* cursor);
// The child related to the cursor's place (kinds 2, 4, 5, 6 need the cursor
// placed by an earlier step); the cursor then moves just past it in the
// direction of the walk. Null at the end, the cursor unlinked.
FrameRec* FrRelationCursorStep(FrRelationPart* parent, uint32_t kind, FrRelationPart* cursor);
void FrActivatePopup(FrPopupRec* popup);  // null: only the top popup loses activation
FrPopupRec* FrFindPopup(const FrRelationPart* rel);
void FrCollectPopups(Array<FrameRec*>& out);    // bottom popup first
void FrCollectOverlays(Array<FrameRec*>& out);  // oldest first
void FrRelationTestReset();                     // popup and overlay records freed
void FrRelationTestForget(FrameRec* frame);     // out of every list and table, unchecked

// ---- Handler stacks --------------------------------------------------------------
void FrPushHandlers(FrHandlerStack* stack, FrProc proc, uintptr_t userData);
void FrPopHandlers(FrHandlerStack* stack);
void FrHandlerStackConstruct(FrHandlerStack* stack);
void FrHandlerStackDestroy(FrHandlerStack* stack);
uint32_t FrCallHandler(FrHandlerStack* stack, uint32_t index, uint32_t msg, uintptr_t p1, uintptr_t p2);
uint32_t FrSendToTop(FrHandlerStack* stack, uint32_t msg, uintptr_t p1, uintptr_t p2);
// FrSendToTopInline's walk past a top entry that is empty or not attached.
uint32_t FrSendBelowTop(FrHandlerStack* stack, uint32_t msg, uintptr_t p1, uintptr_t p2);
// FrSendToTop inlined, for the hot paths that have checked the number (not
// 9 or 11) themselves: the public sends, broadcasts and the layout pass. Only
// the common case, an attached top entry, is inline.
[[gnu::always_inline]] inline uint32_t FrSendToTopInline(FrHandlerStack* stack, uint32_t msg, uintptr_t p1,
                                                         uintptr_t p2) {
  FrHandlerEntry& e = *stack->entries.Top();
  if (e.proc && (e.flags & FR_HANDLER_ATTACHED)) [[likely]] {
    FrMsgRec rec = {stack->id, msg, &e.userData, stack->style, e.flags, stack->entries.Count() - 1};
    return e.proc(&rec, p1, p2);
  }
  return FrSendBelowTop(stack, msg, p1, p2);
}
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
void FrRectConstruct(FrameRec* frame, FrameRec* parent);
void FrRectAttach(FrameRec* frame);
void FrRectDestroy(FrameRec* frame);
void FrRectTestReset();  // the layout queue emptied, unchecked
// The screen in frame units and the pixel unit.
void FrRectSetScreenMetrics(float width, float height, float unit);
void FrQueueLayout(FrameRec* frame, int full);
void FrPlaceByAnchors(FrameRec* frame, Vec2 pos, Vec2 size, uint32_t flags);
FrRect FrComputeOuterRect(FrameRec* frame);
void FrApplyOuterRect(FrameRec* frame, FrRect r);
uint32_t FrHitCode(FrameRec* frame, Vec2 point);  // point in root coordinates
// Whether the point is in the rectangle, its left and top edges included.
inline bool FrContainsHalfOpen(const FrRect& r, Vec2 p) { return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1; }
// FrHitCode past its visible-area test: message 21 for a point and an outer
// rectangle (the hit test passes the copy it keeps); the hit code answered.
// The point stays in memory beside the record the handler is given, so a
// walk reads it again after each send instead of saving and restoring it.
struct FrHitQuery {
  FrHitRec rec;
  uint32_t code;
  float point[4];  // x y x y
  explicit FrHitQuery(Vec2 p) : point{p.x, p.y, p.x, p.y} {}
  FrHitQuery(const FrHitQuery&) = delete;
  FrHitQuery& operator=(const FrHitQuery&) = delete;

  // `send` delivers message 21 with the record it is given.
  template <class Send>
  [[gnu::always_inline]] uint32_t Ask(const FrRect& o, Send send) {
#if defined(__SSE2__)
    // Once per frame of a walk: the four edge tests and the record in a few lanes.
    const __m128 r = _mm_loadu_ps(&o.x0);  // x0 y0 x1 y1
    const __m128 q = _mm_loadu_ps(point);
    const __m128 inside = _mm_shuffle_ps(_mm_cmple_ps(r, q), _mm_cmplt_ps(q, r), _MM_SHUFFLE(3, 2, 1, 0));
    code = uint32_t(_mm_movemask_ps(inside) + 1) >> 4;  // 1 for all four lanes (15)
    float place[4];  // x - x0, y - y0, width, height
    _mm_storeu_ps(place, _mm_sub_ps(_mm_shuffle_ps(q, r, _MM_SHUFFLE(3, 2, 1, 0)), _mm_movelh_ps(r, r)));
    static_assert(offsetof(FrHitRec, height) == 3 * sizeof(float), "the record starts with the four floats");
    std::memcpy(&rec, place, sizeof place);
#else
    const Vec2 p = {point[0], point[1]};
    code = FrContainsHalfOpen(o, p);
    rec = {p.x - o.x0, p.y - o.y0, o.x1 - o.x0, o.y1 - o.y0, nullptr};
#endif
    rec.code = &code;
    send(reinterpret_cast<uintptr_t>(&rec));
    return code;
  }
};
[[gnu::always_inline]] inline uint32_t FrHitOuter(FrHandlerStack* stack, const FrRect& o, Vec2 p) {
  FrHitQuery query(p);
  return query.Ask(o, [stack](uintptr_t rec) { FrSendToTopInline(stack, FR_MSG_HIT_OUTER, rec, 0); });
}
// Message 20 after a client hit, when the frame still lives: the hit code answered.
uint32_t FrHitClientStep(FrId id, Vec2 point);
Vec2 FrPointToRoot(const FrameRec* frame, Vec2 p);
Vec2 FrPointFromRoot(const FrameRec* frame, Vec2 p);
Vec2 FrPointToNormalized(const FrameRec* frame, Vec2 p);
Vec2 FrGetTopLeftOffset(const FrameRec* frame);
void FrSetPosFromTop(FrameRec* frame, Vec2 offset);
void FrSetClientTransforms(const FrameRec* frame);
void FrSetFrameTransforms(const FrameRec* frame);
void FrSetPerspectiveRect(const FrameRec* frame, uint32_t angleMode, float angle, float value);
// Content layers told of rectangle changes: 0 client resized, 1 client moved
// or clip changed, 2 outer resized, 3 outer kept its size.
void FrContentNotify(FrameRec* frame, uint32_t kind, uint32_t mask);
// Whether a notification of that kind does anything: kinds 1 and 3 only aim
// the layers' cameras, so a frame without layers need not hear them.
inline bool FrContentHears(const FrameRec* frame, uint32_t kind) {
  return !(kind == 1 || kind == 3) || ((frame->extras & FR_HAS_LAYERS) && frame->content.layerCount != 0);
}
// Form geometry and layout items, for the placement part (0 without a form or items).
Vec2 FrFormDefaultSize(const FrameRec* frame);
Vec2 FrFormItemSize(const FrameRec* frame, Vec2 parentSize);
Vec2 FrFormItemPos(const FrameRec* frame, Vec2 parentTopLeft, Vec2 parentSize, Vec2 size);
Vec2 FrFormMinSize(const FrameRec* frame);
inline int FrFormHasItem(const FrameRec* frame) { return (frame->extras & FR_HAS_FORM_ITEM) && frame->form.item != -1; }
Vec2 FrLayoutItemsMeasure(FrameRec* frame, Vec2 available);
void FrLayoutItemsApply(FrameRec* frame, Vec2 clientSize);
void FrLayoutItemsDestroy(FrameRec* frame);  // last first
// The form registry (FrForm.cpp): forms sorted by key, each form's items contiguous.
constexpr uint32_t FR_FORM_MAX_ITEMS = 0xFFFF;  // a form's first item index is 16-bit
struct FrForm {
  uint32_t key;  // StrHashIW of the name
  uint16_t defWidth, defHeight;
  uint16_t first, count;
};
struct FrFormItem {
  uint32_t itemKey;  // name hash, or the child id under FR_FORM_CHILD_ID
  uint32_t formKey;
  uint32_t flags;
  int16_t x, y;  // design coordinates, y down from the top
  uint16_t width, height, minWidth, minHeight;
};
void FormLoad(const wchar* path);
uint32_t FrFormBind(FrameRec* frame, const wchar* name);
const FrForm* FrFormFind(uint32_t key);  // null when not registered
const Array<FrFormItem>& FrFormItems();
void FrFormTestReset();  // every form and item forgotten
void FrContentUpdate(float dt);                 // content layers
void FrDrawFrames(float dt);                    // draw list
void FrUpdateScreenMetrics(uint32_t width, uint32_t height);
void FrMouseReevaluate();                       // mouse input
void FrMouseOnEvent(const EvtDispatchInfo* info, const void* data);
void FrKeyOnEvent(const EvtDispatchInfo* info, const void* data);  // keyboard
void FrKeyAttach(FrameRec* frame);                    // keyboard part hooks
void FrKeyOnStateChange(FrameRec* frame, uint32_t oldState);
void FrKeyRelease(FrameRec* frame);
void FrKeyDestroy(FrameRec* frame);
void FrKeyReset();  // tables, focus, modal stack and key map back to the start, records freed
// Stores the input-method language class, tells the focused frame; the old class.
uint32_t FrKeySetInputState(uint32_t open, uint32_t languageClass);
void FrShowCursor(uint32_t show);               // cursors
void FrCursorRefresh();
void FrCursorDraw(float dt);
void FrCursorSetScreenSize(uint32_t width, uint32_t height);
void FrTimersAdvance(float seconds);            // frame timers
void FrTimerConstruct(FrameRec* frame, FrameRec* parent);
void FrTimerDestroy(FrameRec* frame);           // every timer freed, out of the list of frames with timers
void FrTimerTestReset();                        // the same for every frame, without messages
void FrModelFreeAll();                          // frame models: the texture cache
// Content layers: the part hooks, and the test reset of one frame (models
// closed, out of the queues) and of the module (queues emptied, the dimming
// material closed).
void FrContentConstruct(FrameRec* frame, FrameRec* parent);
void FrContentAttach(FrameRec* frame);
void FrContentOnStateChange(FrameRec* frame, uint32_t oldState);
void FrContentDestroy(FrameRec* frame);
void FrContentTestForget(FrameRec* frame);
void FrContentTestReset();
void FrFontShutdown();                          // fonts
// The font of a slot for the current selection (every output optional): a
// new handle, the line height in frame units, the slot's flags.
void FrFontLookup(uint32_t slot, HGrFont* font, float* size, uint32_t* flags);
void FrFontDropResolved();
void FrFontSelectSet(uint32_t set);
void FrFontSelectLevel(int32_t level);
void FrFontTestReset();                         // the table emptied, the selection back to 0
void FrRefreshScreenMetrics();                  // again for the last screen size, after a scale change
void FrNonClientRedecodeTitles();               // non-client area: every title decoded again
// Frame text: the text part's hooks, and the styles and pending decodes emptied.
void FrTextConstruct(FrameRec* frame, FrameRec* parent);
void FrTextRelease(FrameRec* frame);
// Frees the records kept for later decodes (the framework's shut-down).
void FrTextShutdown();
void FrTextTestReset();
// Draw list and render list: the cache part's hooks; FrInvalidateDrawList
// also has the mouse re-evaluated; the draw list refreshed when stale, first
// drawn first.
void FrCacheConstruct(FrameRec* frame, FrameRec* parent);
void FrCacheOnStateChange(FrameRec* frame, uint32_t oldState);
void FrCacheDestroy(FrameRec* frame);
void FrDropRenderList();
void FrInvalidateDrawList();
FrameRec* const* FrGetDrawList(uint32_t* count);
void FrBuildRenderList();                       // when stale, from the draw list as it is
uint32_t FrTestDrawListInvalidations();         // test seam: calls so far
// Test seam: the render list as built (kinds 0 model run, 1 custom render,
// 2 client viewport, 3 frame viewport), its frames and models.
struct FrRenderEntry {
  uint32_t kind, index, count;
};
const FrRenderEntry* FrTestRenderList(uint32_t* count, FrameRec* const** frames, const HGrModel** models);
void FrDrawForgetScreenMetrics();               // the next size is told to the frames even if equal
void FrDrawTestReset();                         // lists dropped, counts and metrics back to the start
// The frame's client viewport (its clip rectangle snapped outwards) and frame
// viewport (its visible area), root coordinates (placement part).
FrRect FrClientViewport(const FrameRec* frame);
FrRect FrFrameViewport(const FrameRec* frame);
FrRect FrSnapOutwards(const FrRect& r);  // grown to whole pixels, as the viewports are
void FrMouseMarkReevaluate();                   // the next draw evaluates hovering again
// Mouse part hooks, the topmost frame hit for the mask (its hit code in
// *code; null and 0 when none) and the module's test reset.
struct EvtMouseData;
void FrMouseAttach(FrameRec* frame);
void FrMouseOnStateChange(FrameRec* frame, uint32_t oldState);
void FrMouseRelease(FrameRec* frame);
void FrMouseDestroy(FrameRec* frame);
FrameRec* FrHitTest(const EvtMouseData* event, uint32_t mask, uint32_t* code);
void FrMouseMotion(const EvtMouseData* event);  // the motion event's step
void FrMouseTestReset();
// Escape's first uses: cancels the drag, else destroys the open popup; 0 when there was neither.
int FrMouseEscape();
// Tooltips: the owner whose tooltip is to be shown (null: none), whether a
// frame is the open tooltip frame, the part's destruction, the test reset.
void FrTipSetActive(FrameRec* owner);
int FrTipIsTooltipFrame(const FrameRec* frame);
void FrTipDestroy(FrameRec* frame);
void FrTipTestReset();
// What the mouse tells the non-client part: the frame under the mouse
// changed, and a press (its answer the handler's result), release or motion
// over that frame with the hit code (0 when it is not the frame hit).
void FrNonClientUnderChanged(FrameRec* oldFrame, FrameRec* newFrame);
uint32_t FrNonClientPress(FrameRec* frame, const EvtMouseData* event, uint32_t code);
void FrNonClientRelease(FrameRec* frame, const EvtMouseData* event, uint32_t code);
void FrNonClientMotion(FrameRec* frame, const EvtMouseData* event, uint32_t code);
// What the mouse tells the cursor part: the mouse moved (fractions of the
// window), the hovered frame changed (its cursor is shown), a drag ended
// (the cursor frame closes).
void FrCursorMouseMoved(float x, float y);
void FrCursorHoverChanged(FrameRec* hovered);
void FrCursorCloseFrame();
// Cursor part hooks, the standard image shown when no frame's is (the
// non-client area's choice), whether a frame is the cursor frame, the test
// reset; and the framework's device.
void FrCursorConstruct(FrameRec* frame, FrameRec* parent);
void FrCursorDestroy(FrameRec* frame);
void FrCursorSelectStd(uint32_t index);
int FrIsCursorFrame(const FrameRec* frame);
void FrCursorTestReset();
void FrCursorTestForget(FrameRec* frame);  // the frame's own image freed, unchecked
HGrModel FrCursorTestModel();  // test seam: the software cursor, null when none is made
int32_t FrCursorTestVisibleCount();  // test seam: the visibility count (0 shown, below 0 hidden)
// Test seam: the file the frame's own image was last set from by name, null
// when it has none or it came from a standard image or a texture.
const wchar* FrCursorTestName(FrId frame);
// Non-client part: its destruction (titles and pending decodes), the codes
// of the paint record (0 for a frame not under the mouse), the test reset.
void FrNonClientDestroy(FrameRec* frame);
void FrNonClientPaintCodes(const FrameRec* frame, uint32_t* pressed, uint32_t* hover);
void FrNonClientTestReset();
// The extra mouse buttons reach the keyboard as key codes: event type 25 or 26.
void FrKeyFromMouse(uint32_t type, uint32_t code, uint32_t modifiers);

// Test seam: the framework's whole state back to not started (frames freed
// without messages), the id table and class table emptied.
void FrTestReset();
void FrMsgTestReset();  // the class table only
