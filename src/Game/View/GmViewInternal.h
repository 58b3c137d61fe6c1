#pragma once
// What the game view's source files share: the module state and the parts
// of the frame built in files of their own.
#include "Game/View/GmViewApi.h"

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

// ---- Mouse, picking and drops -----------------------------------------------------------------
// Messages 34, 38, 40, 42, 43, 44 and 45.
uint32_t GmViewOnMouse(FrId view, uint32_t message, uintptr_t p1, uintptr_t p2);
// Interacts with the agent: `attack` the attack flag, flags 0x2 a click.
void GmViewInteract(uint32_t agent, uint32_t attack, uint32_t flags);
// The answers of the drop confirmation and the amount dialogs (children 91, 105, 106, 107).
void GmViewOnDropDialog(FrId view, const FrNotifyRec* rec);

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
void GmViewCreatePartyMarkers(FrId view);
// The reminders and notices for one hero of the player.
void GmViewHeroNotices(FrId view, uint32_t hero);
