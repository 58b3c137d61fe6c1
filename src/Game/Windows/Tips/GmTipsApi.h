#pragma once
// Tooltip contents that windows attach to their icons (FrSetTooltip).
//
// The skill tooltip (GmTipSkillProc of the windows seam, record
// GmTipSkillRec): a header row of the skill's name and its statistics, the
// description under it, kept current when the rank it shows or the
// preference of concise descriptions changes.
//
// The upkeep tooltip (GmUpkeepInfoProc, record GmUpkeepInfoRec): three lines
// naming the upkeep's skill, the agent it acts on and a fixed line.
#include "Engine/Frame/FrApi.h"
#include "Game/Controls/GmCtlSkStatApi.h"

#include <cstdint>

uint32_t GmTipSkillProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Children of the skill tooltip: the statistic controls by their kind (1, 3,
// 4, 5, 6, 7, 9), the description and the name.
constexpr int32_t GM_TIPSKILL_CHILD_DESCRIPTION = 11, GM_TIPSKILL_CHILD_NAME = 12;
// Hint texts of hint flags 1 and 2, the text before them, the key action
// they name; the preference of concise descriptions.
constexpr uint32_t GM_TIPSKILL_HINT1_TEXT = 54515, GM_TIPSKILL_HINT2_TEXT = 56680, GM_TIPSKILL_HINT_BREAK = 7;
constexpr uint32_t GM_TIPSKILL_HINT_ACTION = 208, GM_TIPSKILL_PREF_CONCISE = 50;
constexpr uint32_t GM_TIPSKILL_NAME_COLOUR = 0xFFFFEAB8, GM_TIPSKILL_TEXT_COLOUR = 0xFFF0F0F0;
// A statistic is placed this wide, may reach this far above the row, and the
// description starts this far under it; a tooltip narrower than the wide
// width takes the description's width for it.
constexpr float GM_TIPSKILL_STAT_WIDTH = 35, GM_TIPSKILL_STAT_REACH = 4, GM_TIPSKILL_GAP = 5;
constexpr float GM_TIPSKILL_WIDE = 200;

// The statistic kinds a skill's record shows, in the order the tooltip
// creates them (1, 3, 4, 9, 6, 5, 7 as present); answers how many.
uint32_t GmTipSkillStatKinds(const GmSkStatFacts& facts, uint32_t kinds[7]);

uint32_t GmUpkeepInfoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The upkeep icon's record; the upkeep id is not read here.
struct GmUpkeepInfoRec {
  uint32_t upkeep, skill, target;
};
static_assert(sizeof(GmUpkeepInfoRec) == 12);
// The third line, the second for a target that is no character.
constexpr uint32_t GM_UPKEEP_INFO_TEXT = 1114, GM_UPKEEP_INFO_NO_CHARACTER = 704;
constexpr uint32_t GM_UPKEEP_INFO_SKILL_COLOUR = 0xFFFFFF80;

// The item tooltips (GmTipItem.cpp): the item's name (text style 7) over its
// description, composed by the item client with the record's text flags
// (255: every part) and composed again when the item changes (0x10000104).
// GmTipItemProcOwn shows an item, ...PvpProcOwn a PvP item by its index,
// ...UnlockProcOwn an entry of the account's unlock list: record GmTipItemRec.
// A tooltip frame with style GM_TIPITEM_STYLE_OWNER composes an item with
// the value its holder's view keeps for the composer.
uint32_t GmTipItemProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmTipItemPvpProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmTipItemUnlockProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The value an item is composed with under style GM_TIPITEM_STYLE_OWNER:
// the one its holder's view (or pending data) keeps for the composer, 0 for
// an item in no bag or held by an agent without either.
uint32_t GmTipItemOwnerValue(uint32_t item);
// An item type without an item (an empty equipment slot): its datum is the
// type itself (no record), the second line says whether the type is worn.
uint32_t GmTipItemTypeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Two items one under the other (GmTipItemPairRec).
uint32_t GmTipItemPairProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// One item composed for a quantity (GmTipItemQuantityRec).
uint32_t GmTipItemQuantityProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// One item and how many lots of a size it makes (GmTipItemLotRec).
uint32_t GmTipItemLotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The vendor windows reach the lot tip through the seam as GmTipItemBatchProc.

struct GmTipItemRec {
  uint32_t item, flags;
};
struct GmTipItemPairRec {
  uint32_t first, second, flags;
};
struct GmTipItemQuantityRec {
  uint32_t item, quantity, flags;
};
struct GmTipItemLotRec {
  uint32_t item, lotSize, flags;
};
static_assert(sizeof(GmTipItemRec) == 8 && sizeof(GmTipItemPairRec) == 12);
static_assert(sizeof(GmTipItemQuantityRec) == 12 && sizeof(GmTipItemLotRec) == 12);

// Children: the (first) item's description and name, the second item's
// description and name; the lot tip's lot line is child 2 too.
constexpr int32_t GM_TIPITEM_CHILD_TEXT = 0, GM_TIPITEM_CHILD_NAME = 1;
constexpr int32_t GM_TIPITEM_CHILD_TEXT2 = 2, GM_TIPITEM_CHILD_NAME2 = 3, GM_TIPITEM_CHILD_LOT = 2;
constexpr uint32_t GM_TIPITEM_NAME_STYLE = 7, GM_TIPITEM_STYLE_OWNER = 0x1000;
// The lot line for one lot or more (name, lots, lot size) and for none
// (name, lot size); the type tip's lines for a worn type and another.
constexpr uint32_t GM_TIPITEM_LOTS_TEXT = 1060, GM_TIPITEM_NO_LOT_TEXT = 1061;
constexpr uint32_t GM_TIPITEM_TYPE_WORN_TEXT = 2458, GM_TIPITEM_TYPE_OTHER_TEXT = 2457;
// The gap under a name, and the widest a tooltip grows before it wraps.
constexpr float GM_TIPITEM_GAP = 5, GM_TIPITEM_WIDTH_MAX = 400;
