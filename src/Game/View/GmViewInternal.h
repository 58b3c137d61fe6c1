#pragma once
// What the game view's source files share: the module state and the parts
// of the frame built in files of their own.
#include "Game/View/GmViewApi.h"

struct ConstMissionRec;

// The one state record (GmViewApi.h), writable.
GmViewState& GmViewMutableState();
// The world table in force.
const GmViewWorld& GmViewCalls();
// 1 while the map client reports observing.
int GmViewObserving();
// A child that draws nothing and wants no room, for the parts not built yet.
uint32_t GmViewPlaceholderProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// ---- Key-binding actions and hotkeys --------------------------------------------------------
void GmViewRegisterHotkeys(FrId view);
void GmViewActionCommand(FrId view, uintptr_t p1);
void GmViewActionRelease(FrId view, uintptr_t p1);
void GmViewRefreshNameFlags();
void GmViewRefreshNameFlags2();
// Event 0x1000008A: the hotkeys again, the missing start-menu icons.
void GmViewOnHotkeysChanged(FrId view);

// ---- Developer keys ------------------------------------------------------------------------------
void GmViewRegisterDevKeys(FrId view);
// 1 when the developer keys handled the key.
uint32_t GmViewDevKey(FrId view, uint32_t key, uint32_t modifiers);
uint32_t GmViewDevKeyRelease(FrId view, uint32_t key);
// Test seam: the developer keys' own toggles (preset cycle, mission entry, detail, cloth) back to their start.
void GmViewTestForgetDev();

// ---- Mouse, picking and drops -----------------------------------------------------------------
// The agent-view filters of the cursor and click picks, and of drop picking.
constexpr uint32_t GM_VIEW_FILTER_PICK = 0x60026DB, GM_VIEW_FILTER_PICK_OBSERVING = 0x40026DB;
constexpr uint32_t GM_VIEW_FILTER_DROP = 0x2000200, GM_VIEW_FILTER_DROP_OBSERVING = 0x200;
// Messages 34, 38, 40, 42, 43, 44 and 45.
uint32_t GmViewOnMouse(FrId view, uint32_t message, uintptr_t p1, uintptr_t p2);
void GmViewMouseDown(FrId view, const FrMouseMsgRec* rec);
void GmViewMouseUp(FrId view, const FrMouseMsgRec* rec);
void GmViewMouseMove(FrId view, const FrMouseMsgRec* rec);
void GmViewMouseDrag(FrId view, const FrMouseMsgRec* rec);
void GmViewMouseWheel(FrId view, const FrMouseMsgRec* rec);
void GmViewDropQuery(FrId view, const FrDragMsgRec* rec);
void GmViewDrop(FrId view, const FrDragMsgRec* rec);
// Stores a new cursor point (view flag 0x1) and sets flags 0x100 and 0x200 to `over` and `dropPicking`.
void GmViewTrackCursor(Vec2 point, uint32_t over, uint32_t dropPicking);
// A plain left press at a view point (-1..1) with the key flags of the press.
void GmViewClickPick(FrId view, Vec2 point, uint32_t keyFlags);
// Selection flags of 0x100000B1 and 0x100000B2.
enum GmViewSelectFlags : uint32_t {
  GM_SELECT_MODIFIER = 0x1,
  GM_SELECT_CLICK = 0x2,
  GM_SELECT_ONLY = 0x4,
};
// Events 0x100000B1, 0x100000B2, 0x1000019D and 0x1000019E; 1 when the event was one of them.
int GmViewOnMouseEvent(FrId view, uint32_t message, uintptr_t p1);
// Makes the agent the chosen target and reports the selection to the server;
// `player` is the character's player number, 0 to take the agent's own.
void GmViewSelect(uint32_t agent, uint32_t player);
// Interacts with an agent (key interactions pass flags without 0x2).
void GmViewInteract(FrId view, uint32_t agent, uint32_t attack, uint32_t flags);
void GmViewDropItem(FrId view, uint32_t item);
// The answers of the drop and move dialogs (children 91, 105, 106 and 107):
// the window registry's notification handler passes each on; 1 when it was one.
int GmViewOnDropNotify(FrId view, const FrNotifyRec* rec);
// The mission record of a map, null past the table.
const ConstMissionRec* GmViewMissionOf(uint32_t map);

// ---- Window registry -----------------------------------------------------------------------------
void GmViewReopenWindows(FrId view);
void GmViewOnChildNotify(FrId view, const FrNotifyRec* rec);
void GmViewRefreshWindowTitles(FrId view);
// A message to the view's child when it exists.
void GmViewSendToChild(FrId view, uint32_t child, uint32_t msg, uintptr_t p1 = 0, uintptr_t p2 = 0);
// The question whether to stop observing (child 87).
void GmViewAskLeaveObserving(FrId view);
// What the start-menu bar reports when an entry is dropped on the view.
struct GmViewStartMenuDrop {
  uint32_t entry;
  Vec2 point;
};
// The template events 0x100001B4 to 0x100001B9; 1 when it was one.
int GmViewOnTemplateEvent(FrId view, uint32_t message, uintptr_t p1);

// ---- Game-event handlers -------------------------------------------------------------------------
void GmViewListenEvents(FrId view);
void GmViewOnGameEvent(FrId view, uint32_t message, uintptr_t p1, uintptr_t p2);
// The attribute and follower events the skill lists' owner contexts follow.
void GmViewOnSkListEvent(uint32_t message, uintptr_t p1);
void GmViewCreatePartyMarkers(FrId view);
// The reminders and notices for one hero of the player.
void GmViewHeroNotices(FrId view, uint32_t hero);
// Labels over agents, camera and screen effects, the cinematic, death and
// revival (GmViewEventFx.cpp); 1 when the event was one of them.
int GmViewOnFxEvent(FrId view, uint32_t message, uintptr_t p1);
// Windows, notices, preferences and the change of target (GmViewEventWindows.cpp); 1 when handled.
int GmViewOnWindowEvent(FrId view, uint32_t message, uintptr_t p1, uintptr_t p2);
// The vendor event 0x100000B3.
struct GameEvtCharDialogRec;
void GmViewOnVendorOpen(FrId view, const GameEvtCharDialogRec* rec);
// The trade event 0x10000160.
struct GameEvtTradeOpenedRec;
void GmViewOnTradeOpened(FrId view, const GameEvtTradeOpenedRec* rec);
// The trade request event 0x100001A0.
struct GameEvtGmTradeRequestRec;
void GmViewOnTradeRequest(FrId view, const GameEvtGmTradeRequestRec* rec);
// Party, heroes, pets, the person notices and the chat notices (GmViewEventParty.cpp); 1 when handled.
int GmViewOnPartyEvent(FrId view, uint32_t message, uintptr_t p1);
int GmViewPartyMarkersAllowed();
// A party marker over the character's agent, in place of an older one.
void GmViewCreatePartyMarker(FrId view, uint32_t character);
// Items, the camera's buff effects, the flash and the pieces made on request (GmViewEventItems.cpp).
int GmViewOnItemEvent(FrId view, uint32_t message, uintptr_t p1);
struct GameEvtInvBagAttachedRec;
void GmViewSetBagPref(const GameEvtInvBagAttachedRec* rec);
// The developer events: examine and the skill trace; 1 when it was one.
int GmViewOnDevEvent(FrId view, uint32_t message, uintptr_t p1);

// ---- Screen effects ------------------------------------------------------------------------------
struct GmViewEffectPreset {
  float amount, factor, third, fourth, fifth, colourAmount;
  uint8_t colour[3];  // blue, green, red
};
constexpr uint32_t GM_VIEW_EFFECT_PRESETS = 9;
extern const GmViewEffectPreset kGmViewEffectPresets[GM_VIEW_EFFECT_PRESETS];
// Shows preset p at an intensity (squared for p above 0); intensity 0 stops the effect.
void GmViewShowEffectPreset(uint32_t preset, float intensity);
// The post-processing calls of the events and the developer keys.
struct GmViewPostProcCalls {
  bool (*isReady)();
  void (*setPair)(float amount, float factor);
  void (*setColor)(uint32_t argb, float amount, float saturation);
  void (*setTriple)(float amount, float frequency, float speed);
  void (*startFade)(float seconds);
  void (*stopFade)(float seconds);
};
const GmViewPostProcCalls& GmViewPostProc();
// Test seam: the calls in force (null: the real ones).
void GmViewTestSetPostProc(const GmViewPostProcCalls* calls);
