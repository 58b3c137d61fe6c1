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
void GmViewOpenWindow(FrId view, uint32_t kind);
void GmViewOnChildNotify(FrId view, const FrNotifyRec* rec);
void GmViewRefreshWindowTitles(FrId view);

// ---- Game-event handlers -------------------------------------------------------------------------
void GmViewListenEvents(FrId view);
void GmViewOnGameEvent(FrId view, uint32_t message, uintptr_t p1, uintptr_t p2);
void GmViewCreatePartyMarkers(FrId view);
// The reminders and notices for one hero of the player.
void GmViewHeroNotices(FrId view, uint32_t hero);
