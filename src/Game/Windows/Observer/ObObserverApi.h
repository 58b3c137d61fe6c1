#pragma once
// The observer windows' family: what an observer of matches uses beside the
// party views: the match browser ("ObserveSelect") with its automatic pane,
// list, categories, entries and card, and the HUD's pair of toggles
// ("ObserveAuto").
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

struct MsCliObserverMatch;

// The observer context (made, reset and freed by the game UI's contexts
// through their seams' slots obContextCreate, ObContextReset, ObContextDestroy).
bool ObContextExists();

// The toggles (ObGameSelectHudOwn fills the seam's ObGameSelectHudProc): the
// observer camera mode (child 0) and the hide-when-idle box (child 1).
uint32_t ObGameSelectHudOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { OB_HUD_CHILD_CAMERA = 0, OB_HUD_CHILD_HIDE = 1 };
// The camera request the first toggle sets, and the two toggles' preferences.
constexpr uint32_t OB_HUD_CAMERA_REQUEST = 8;  // GM_CAM_REQ_OBSERVE_AUTO
constexpr uint32_t OB_HUD_PREF_CAMERA = 24, OB_HUD_PREF_HIDE = 25;
constexpr uint32_t OB_HUD_TEXT_CAMERA = 828;
constexpr float OB_HUD_WIDTH = 130;

// ---- The pick history of automatic observing -------------------------------------------------
// Program-wide (it outlives the browser window): the unpicked queue of
// open-category matches in random order, the picked list in pick order, the
// sorted ids of the closed categories' matches, the picked list's cursor and
// the last pick. A test puts it back with GmWinResetAll.
// A refresh from the list: the closed categories' ids always; with `full`
// also the open categories' ids, which prune both lists (the cursor follows
// the picked list's removals before it), join the queue when new, and
// reshuffle it.
void ObPickRefresh(const uint32_t* closed, uint32_t closedCount, const uint32_t* open, uint32_t openCount, bool full);
// The automatic pick: the queue's first match outside the closed categories,
// moved to the picked list; else the picked list walked backwards from the
// cursor (reshuffled and wrapped at most once), skipping the last pick and
// closed matches. 0 when none.
uint32_t ObPickNext();
// Uniform random order (each position swapped with one at or before it).
void ObPickShuffle(Array<uint32_t>* ids);
const Array<uint32_t>& ObPickUnpicked();
const Array<uint32_t>& ObPickPicked();
uint32_t ObPickCursor();
uint32_t ObPickLast();
void ObPickReset();

// ---- Sorting and marking observable matches ----------------------------------------------------
// The browser's category (0 to 13) of a match by its type and event code.
uint32_t ObCategoryOf(uint32_t type, uint32_t eventCode);
constexpr uint32_t OB_CATEGORY_OTHER = 13;
// The category's header text (an encoded string of the text pool).
const wchar* ObCategoryHeaderText(uint32_t category, uint32_t type, uint32_t eventCode);
// The boolean preference keeping a category's closed state; 0 for none
// (categories 9 and above are open whenever the browser opens).
uint32_t ObCategoryPref(uint32_t category);
// The entry's icon cell of the shared list by event code, else by map; OB_ICON_NONE for none.
uint32_t ObEntryIconCell(uint32_t eventCode, uint32_t map);
constexpr uint32_t OB_ICON_NONE = 31;

// ---- The match browser ------------------------------------------------------------------------
// The registry row's procedure (ObserveSelectDispatch fills ObserveSelectProc).
uint32_t ObserveSelectDispatch(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t {
  OB_SELECT_HEADING = 0,
  OB_SELECT_LIST = 1,
  OB_SELECT_EMPTY = 2,
  OB_SELECT_CLOSE = 3,
  OB_SELECT_OBSERVE = 4,
  OB_SELECT_PANE = 5,
};
constexpr uint32_t OB_SELECT_TEXT_HEADING = 831, OB_SELECT_TEXT_EMPTY = 832, OB_SELECT_TEXT_OBSERVE = 827;
constexpr float OB_SELECT_LIST_SECONDS = 15.0f;
// A request without an answer stops blocking the button at the first list
// refresh this long after it.
constexpr uint32_t OB_SELECT_PENDING_MS = 15000;
constexpr float OB_SELECT_BUTTON_MIN_WIDTH = 120;
// Notifications of the list and the pane to the window.
constexpr uint32_t OB_NOTIFY_CATEGORY_TOGGLED = 6, OB_NOTIFY_DOUBLE = 7, OB_NOTIFY_SELECTION = 8;
constexpr uint32_t OB_NOTIFY_COUNTDOWN = 6;

// The automatic-observe pane: the check box (child 0, preference 26) and,
// while it runs, the countdown line (child 1). Message 70 restarts it.
uint32_t ObGameListPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { OB_PANE_CHECK = 0, OB_PANE_LINE = 1 };
constexpr uint32_t OB_PANE_PREF_AUTO = 26, OB_PANE_TEXT_CHECK = 50512, OB_PANE_TEXT_LINE = 50511;
constexpr int32_t OB_PANE_COUNTDOWN_SECONDS = 15;
constexpr uint32_t OB_PANE_MSG_RESTART = 70;

// ---- The list, its categories, entries and card ---------------------------------------------------
uint32_t ObGameListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t ObGameCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t ObGameEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t ObGameCardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
enum : int32_t { OB_LIST_VIEW = 0, OB_LIST_CARD = 1 };
enum : int32_t { OB_CATEGORY_HEADER = 0, OB_CATEGORY_ENTRIES = 1 };
enum : int32_t { OB_ENTRY_ICON = 0, OB_ENTRY_SELECT = 1, OB_ENTRY_EVENT = 2, OB_ENTRY_TITLE = 3 };
enum : int32_t {
  OB_CARD_TEAM1 = 0,
  OB_CARD_TEAM2 = 1,
  OB_CARD_VERSUS = 2,
  OB_CARD_MISSION = 3,
  OB_CARD_TIME = 4,
  OB_CARD_TABARD1 = 5,
  OB_CARD_TABARD2 = 6,
  OB_CARD_PICTURE = 7,
};
// List messages: 70 add a match (its id), 71 remove every category, 72
// collect ids (parameter 1 the mode, 2 an Array<uint32_t>*), 73 remove a
// match, 74 select the first match (answered into a uint32_t*).
constexpr uint32_t OB_LIST_MSG_ADD = 70, OB_LIST_MSG_CLEAR = 71, OB_LIST_MSG_COLLECT = 72, OB_LIST_MSG_REMOVE = 73,
                   OB_LIST_MSG_SELECT_FIRST = 74;
constexpr uint32_t OB_COLLECT_CLOSED = 1, OB_COLLECT_OPEN = 2, OB_COLLECT_ALL = 3;
// Category messages.
constexpr uint32_t OB_CATEGORY_MSG_DESELECT = 70, OB_CATEGORY_MSG_ADD = 72, OB_CATEGORY_MSG_COLLECT = 73,
                   OB_CATEGORY_MSG_EMPTY = 74, OB_CATEGORY_MSG_HEADER = 75, OB_CATEGORY_MSG_SELECTED = 76,
                   OB_CATEGORY_MSG_REMOVE = 77, OB_CATEGORY_MSG_SELECT_FIRST = 78;
// Category notifications to the list.
constexpr uint32_t OB_CATEGORY_NOTIFY_SELECT = 7, OB_CATEGORY_NOTIFY_DOUBLE = 8, OB_CATEGORY_NOTIFY_TOGGLED = 9,
                   OB_CATEGORY_NOTIFY_RESORT = 10, OB_CATEGORY_NOTIFY_ENTRY = 11;
// The creation record of a category.
struct ObCategoryRec {
  uint32_t category;
  const wchar* header;
};
// The card: message 71 shows a match (0: none); timer 0 advances its minutes.
constexpr uint32_t OB_CARD_MSG_MATCH = 71;
constexpr float OB_CARD_TICK_SECONDS = 30.0f;
constexpr uint32_t OB_CARD_TEXT_TIME = 829, OB_CARD_TEXT_VERSUS = 833, OB_TEXT_NO_TEAM = 834, OB_TEXT_TITLE = 835,
                   OB_TEXT_NO_TITLE = 3;
constexpr uint32_t OB_COLOUR_PLAIN = 0xFFF0F0F0u, OB_COLOUR_SELECTED = 0xFFB8EAFFu;
constexpr uint32_t OB_TABARD_NO_TEAM = 7;
// The entries' shared picture sheet: 31 cells of 24 by 24.
constexpr uint32_t OB_ENTRY_ICON_FILE = 158156;

// The fields of an observable match the browser reads.
struct ObMatchView {
  uint32_t id, map, minutes, type, eventCode, teams;
};
ObMatchView ObMatchOf(const MsCliObserverMatch& m);
