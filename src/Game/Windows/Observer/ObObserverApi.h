#pragma once
// The observer windows' family: what an observer of matches uses beside the
// party views. So far the HUD's pair of toggles ("ObserveAuto").
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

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
