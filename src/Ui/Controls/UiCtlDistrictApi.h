#pragma once
// The district controls: the territory, region and language model they
// share, and the district chooser (a small dialog with three drop lists:
// region, language, district number). The rules of UiApi.h hold here too.
//
// A map runs as many districts; each belongs to a territory (a server
// region) and a district language. Territories 1, 3 and 4 share region 3 and
// are told apart by the language shown for them, while the district
// language sent is the filtered one (0 everywhere but in territory 2).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// ---- Codes ----------------------------------------------------------------------------
constexpr int32_t UI_DISTRICT_TERRITORY_INTL = -2;  // the international territory
constexpr int32_t UI_DISTRICT_TERRITORY_LAST = 6;   // 0 to 6, and the international one
constexpr int32_t UI_DISTRICT_TERRITORY_NONE = 7;
constexpr int32_t UI_DISTRICT_REGION_INTL = 5;  // the international region
constexpr int32_t UI_DISTRICT_REGION_COUNT = 6;  // regions 0 to 5
constexpr int32_t UI_DISTRICT_REGION_NONE = 6;
constexpr int32_t UI_DISTRICT_LANGUAGE_LAST = 10;  // district languages 0 to 10
constexpr int32_t UI_DISTRICT_LANGUAGE_NONE = 18;
constexpr int32_t UI_DISTRICT_NUMBER_ANY = 0;  // any district of the territory and language
constexpr int32_t UI_DISTRICT_NUMBER_NONE = -1;
// The most numbered districts a list offers (the drop-down's item keeps the
// number in 12 bits).
constexpr int32_t UI_DISTRICT_NUMBER_MAX = 4095;
constexpr uint32_t UI_DISTRICT_MAP_NONE = 877;

// What both district controls report.
struct DistrictChoice {
  uint32_t map;
  int32_t territory;
  int32_t language;  // the district language
  int32_t district;  // 0 any, 1 and up a numbered one
  bool operator==(const DistrictChoice&) const = default;
};
static_assert(sizeof(DistrictChoice) == 16);

// ---- Tables -----------------------------------------------------------------------------
// Territory 0 to region 0; 1, 3 and 4 to 3; 2 to 4; 5 to 2; 6 to 1; the
// international one to 5. Any other code is fatal (UiDistrictRegionKnown
// asks first).
int32_t UiDistrictRegionOfTerritory(int32_t territory);
bool UiDistrictRegionKnown(int32_t territory);
// The territory of a region and the language shown for it: region 3 tells
// territories 1, 3 and 4 apart by shown languages 1, 6 and 8 (another gives
// UI_DISTRICT_TERRITORY_NONE). A region outside 0-5 is fatal.
int32_t UiDistrictTerritoryOfRegion(int32_t region, int32_t shownLanguage);
// The language shown for a territory's district language: 1 for territory
// 1, 6 for 3, 8 for 4, 7 for 5 and 6, the language itself elsewhere.
int32_t UiDistrictDisplayLanguage(int32_t territory, int32_t language);
// The text id of a region's name (regions 1 to 3 share one); fatal outside 0-5.
uint32_t UiDistrictRegionName(int32_t region);
// The order the region list offers them in.
inline constexpr int32_t kUiDistrictRegionOrder[UI_DISTRICT_REGION_COUNT] = {0, 4, 3, 1, 2, 5};

// ---- The chooser ------------------------------------------------------------------------
// A dialog (base UiCtlDlgProc) that its parent fills with message 70 and that
// reports with notifications 70 (accepted, then it destroys itself), 71
// (cancelled, likewise) and 72 (the choice changed); 70 and 72 carry a
// DistrictChoice* as parameter 1. Style UI_CTL_DISTRICT_TRAVEL captions the
// accept button as a travel. The counts of numbered districts come from the
// district counts context (UiDistrictCountsApi.h), which must exist.
enum : int32_t {
  UI_CTL_DISTRICT_ACCEPT = 0,
  UI_CTL_DISTRICT_CANCEL = 1,
  UI_CTL_DISTRICT_NUMBERS = 2,
  UI_CTL_DISTRICT_LANGUAGES = 3,
  UI_CTL_DISTRICT_REGIONS = 4,
};
constexpr uint32_t UI_CTL_DISTRICT_TRAVEL = 0x1000;
constexpr uint32_t UI_CTL_DISTRICT_MSG_SET = 70;  // parameter 1: const DistrictChoice*
constexpr uint32_t UI_CTL_DISTRICT_NOTIFY_ACCEPT = 70;
constexpr uint32_t UI_CTL_DISTRICT_NOTIFY_CANCEL = 71;
constexpr uint32_t UI_CTL_DISTRICT_NOTIFY_CHANGED = 72;
uint32_t UiCtlDistrictChooserProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// What a chooser's lists hold selected: the region (UI_DISTRICT_REGION_NONE
// without one), its territory, the district language sent, the language
// shown (UI_DISTRICT_LANGUAGE_NONE without one) and the district number
// (UI_DISTRICT_NUMBER_NONE without one).
struct UiDistrictSelection {
  int32_t region, territory, language, shownLanguage, district;
};
UiDistrictSelection UiCtlDistrictChooserSelection(FrId chooser);

// ---- The drop-down ----------------------------------------------------------------------
// The compact district switch of the game windows: one drop list naming the
// current territory and language with any district, its numbered districts,
// the other places the player may switch to, and a last item that opens the
// chooser. Every item's value packs (territory, district language, kind,
// district number): territory and language as signed 8 bits at 31-24 and
// 23-16, the kind in 15-12, the number in 11-0.
enum : uint32_t {
  UI_DISTRICT_ITEM_ANY = 0,      // a territory and language, any district
  UI_DISTRICT_ITEM_CHOOSER = 2,  // opens the chooser
  UI_DISTRICT_ITEM_NUMBER = 3,   // a numbered district
  UI_DISTRICT_ITEM_NONE = 4,     // what no selection decodes as
};
struct DistrictItem {
  int32_t territory, language;
  uint32_t kind;
  int32_t district;
  bool operator==(const DistrictItem&) const = default;
};
uint32_t DistrictItemEncode(int32_t territory, int32_t language, uint32_t kind, int32_t district);
DistrictItem DistrictItemDecode(uint32_t value);
// The drop list's selected item; kind UI_DISTRICT_ITEM_NONE, territory 7,
// language 18 and district -1 without a selection.
DistrictItem DistrictItemSelected(FrId dropList);

// The parent sets the current choice with message 70 (parameter 1: const
// DistrictChoice*; choices outside the codes are logged and ignored).
// Without style UI_CTL_DISTRICT_LIST_TRAVEL a choice is notified with code 6
// (parameter 1: DistrictChoice*); with it, the player confirms and the
// control broadcasts GameEvtUiDistrictMove, disabled until the move ends.
// Style UI_CTL_DISTRICT_LIST_FILL stretches the list over the width.
enum : int32_t { UI_CTL_DISTRICT_LIST_DROP = 0, UI_CTL_DISTRICT_LIST_CHOOSER = 1, UI_CTL_DISTRICT_LIST_CONFIRM = 2 };
constexpr uint32_t UI_CTL_DISTRICT_LIST_FILL = 0x1000;
constexpr uint32_t UI_CTL_DISTRICT_LIST_TRAVEL = 0x2000;
constexpr uint32_t UI_CTL_DISTRICT_LIST_MSG_SET = 70;
constexpr uint32_t UI_CTL_DISTRICT_LIST_NOTIFY_CHOSEN = 6;
// The Game frame's event when a move ended (the party client's refusal and
// mission state events end the wait too).
constexpr uint32_t UI_CTL_DISTRICT_LIST_MOVE_ENDED = 0x10000171;
uint32_t UiCtlDistrictListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
