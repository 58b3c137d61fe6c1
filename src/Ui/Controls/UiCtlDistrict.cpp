// The district chooser and the territory, region and language tables the
// district controls share. The chooser's region and language lists come
// from the account's home territory; the district numbers from the district
// counts context, asked when the player opens that list with counts unknown
// or stale (the lists stay locked until the counts event for the pair).
#include "Ui/Controls/UiCtlDistrictApi.h"
#include "Ui/Controls/UiCtlDistrictInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/LangApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Msg/AcctApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiDistrictCountsApi.h"

#include <algorithm>
#include <vector>

namespace {

// Runs a dialog of three dependent drop lists and holds the tables that tie territories, regions
// and languages together. The region decides which languages are listed, and region and language
// together give the territory whose districts are numbered. The choice is stored nowhere but in
// the lists' selections, which UiCtlDistrictChooserSelection reads back, so a change higher up
// must refill the lists below it before the parent is told. Opening the numbers may set `waiting`,
// which locks the lists until the matching counts event clears it.
constexpr uint32_t kUiDistrictAcceptStyle = 0x24300, kUiDistrictCancelStyle = 0x22300;
constexpr uint32_t kUiDistrictListStyle = 0x300;
constexpr uint32_t kUiDistrictAcceptText = 35, kUiDistrictTravelText = 687, kUiDistrictCancelText = 24;
constexpr uint32_t kUiDistrictIntlLanguageText = 3;
constexpr uint32_t kUiDistrictAnyText = 68155, kUiDistrictNumberText = 68157;
// Indexed by region. Regions 1, 2 and 3 share one text, so the list items are told apart by their
// data, not their name.
constexpr uint32_t kUiDistrictRegionTexts[UI_DISTRICT_REGION_COUNT] = {68161, 68162, 68162, 68162, 68163, 68164};
constexpr float kUiDistrictNumbersOpenHeight = 150;
constexpr uint32_t kUiDistrictButtonPlace = 137, kUiDistrictListPlace = 152, kUiDistrictRegionPlace = 48;
constexpr uint32_t kUiDistrictDropChanged = 6, kUiDistrictDropOpening = 8;
// Shown languages run from 0 to the last one, so this count is also the array bound.
constexpr int32_t kUiDistrictShownLanguages = UI_DISTRICT_LANGUAGE_LAST + 1;

// The object in the chooser's handler slot.
struct UiCtlDistrictChooser {
  FrId frame = 0;
  // Entry i belongs to the child with id UI_CTL_DISTRICT_NUMBERS + i.
  float widths[3] = {};  // district-number, language and region lists: the widest measured
  // Set by the first accepted choice; UiDistrictReport asserts that this has happened.
  uint32_t map = UI_DISTRICT_MAP_NONE;
  uint8_t waiting = 0;  // counts asked; the lists are locked until they arrive
};

FrId UiDistrictChild(FrId chooser, int32_t id) { return FrGetChild(chooser, id); }

// ---- What the lists offer --------------------------------------------------------------

struct UiDistrictRegionSet {
  // Indexed by region, so several territories of one region mark it just once.
  bool listed[UI_DISTRICT_REGION_COUNT] = {};
};

// A region is offered when at least one of its territories is in the home territory's group.
// Territories 1, 3 and 4, for instance, all mark region 3. The international territory is tested
// apart from the numbered ones.
UiDistrictRegionSet UiDistrictRegionsOf(int32_t home) {
  UiDistrictRegionSet set;
  for (int32_t n = UI_DISTRICT_TERRITORY_LAST; n >= 0; --n)
    if (DistrictSameGroup(home, n)) set.listed[UiDistrictRegionOfTerritory(n)] = true;
  if (DistrictSameGroup(home, UI_DISTRICT_TERRITORY_INTL)) set.listed[UI_DISTRICT_REGION_INTL] = true;
  return set;
}

// The shown languages of a region, lowest first.
std::vector<int32_t> UiDistrictLanguagesOf(int32_t home, int32_t region) {
  // The international region has this one entry whatever the home territory is.
  if (region == UI_DISTRICT_REGION_INTL) return {0};
  // Marking first and collecting afterwards drops duplicates and gives the ascending order.
  bool marked[kUiDistrictShownLanguages] = {};
  for (int32_t n = UI_DISTRICT_TERRITORY_LAST; n >= 0; --n) {
    if (UiDistrictRegionOfTerritory(n) != region || !DistrictSameGroup(home, n)) continue;
    uint32_t count = 0;
    const uint32_t* languages = DistrictDefaults(uint32_t(n), &count);
    for (uint32_t i = 0; i < count; ++i) {
      // Shown languages are collected, not the territory's own: territory 3 marks 6 for each of
      // its defaults, and territories 5 and 6 mark 7.
      const int32_t shown = UiDistrictDisplayLanguage(n, int32_t(languages[i]));
      if (shown >= 0 && shown < kUiDistrictShownLanguages) marked[shown] = true;
    }
  }
  std::vector<int32_t> out;
  for (int32_t l = 0; l < kUiDistrictShownLanguages; ++l)
    if (marked[l]) out.push_back(l);
  return out;
}

// Refilling keeps the player's choice where the new items still hold it and otherwise falls back
// to the first item. An empty list is left without a selection.
void UiDistrictListKeepOrFirst(FrId list, int32_t previous, int32_t none) {
  if (previous != none && UiDistrictListSelect(list, previous)) return;
  if (CtlDropListGetCount(list) > 0) CtlSendMsg81(list, 0);
}

// With fewer than two items there is nothing to choose, so the list is disabled even when no
// counts are awaited. Call it after each refill, since it goes by the item count.
void UiDistrictApplyEnable(const UiCtlDistrictChooser* c, FrId list) {
  FrEnable(list, !c->waiting && CtlDropListGetCount(list) >= 2);
}

void UiDistrictApplyEnableAll(const UiCtlDistrictChooser* c) {
  // Relies on the three lists having consecutive child ids, from the numbers to the regions.
  for (int32_t id = UI_CTL_DISTRICT_NUMBERS; id <= UI_CTL_DISTRICT_REGIONS; ++id)
    UiDistrictApplyEnable(c, UiDistrictChild(c->frame, id));
}

// ---- Filling ---------------------------------------------------------------------------

void UiDistrictFillRegions(UiCtlDistrictChooser* c) {
  const FrId list = UiDistrictChild(c->frame, UI_CTL_DISTRICT_REGIONS);
  // Read before the list is cleared, or the player's choice would be lost.
  const int32_t previous = UiDistrictListSelected(list, UI_DISTRICT_REGION_NONE);
  CtlDropListClear(list);
  const int32_t home = GcGetTerritory();
  const UiDistrictRegionSet set = UiDistrictRegionsOf(home);
  // The items follow the order of this table, and their data carries the region, so a position in
  // the list says nothing about which region it is.
  for (int32_t region : kUiDistrictRegionOrder)
    if (set.listed[region]) CtlDropListAddItem(list, TextFromId(UiDistrictRegionName(region)), uint32_t(region));
  // The earlier selection comes first, then the region of the current territory, then the first
  // item.
  if (previous == UI_DISTRICT_REGION_NONE || !UiDistrictListSelect(list, previous)) {
    // The territories come from the server: one the lists cannot show is
    // logged, and the player starts from the first region offered.
    const int32_t current = GcGetCurrentTerritory();
    // The territory is checked before the lookup because UiDistrictRegionOfTerritory asserts on an
    // unknown one.
    if (!UiDistrictRegionKnown(current) || !UiDistrictListSelect(list, UiDistrictRegionOfTerritory(current))) {
      if (CtlDropListGetCount(list) > 0) {
        LOG_AT(1, "UiCtlDistrict: current territory %d not offered to home territory %d; first region chosen",
               current, home);
        CtlSendMsg81(list, 0);
      } else {
        LOG_AT(1, "UiCtlDistrict: home territory %d offers no region", home);
      }
    }
  }
  UiDistrictApplyEnable(c, list);
}

void UiDistrictFillLanguages(UiCtlDistrictChooser* c) {
  const FrId list = UiDistrictChild(c->frame, UI_CTL_DISTRICT_LANGUAGES);
  const int32_t previous = UiDistrictListSelected(list, UI_DISTRICT_LANGUAGE_NONE);
  // The region list must already be filled and selected; its selection decides what is listed
  // here.
  const int32_t region =
      UiDistrictListSelected(UiDistrictChild(c->frame, UI_CTL_DISTRICT_REGIONS), UI_DISTRICT_REGION_NONE);
  CtlDropListClear(list);
  if (region == UI_DISTRICT_REGION_INTL) {
    CtlDropListAddItem(list, TextFromId(kUiDistrictIntlLanguageText), 0);
  } else if (region != UI_DISTRICT_REGION_NONE) {  // none: the region list logged why
    for (int32_t language : UiDistrictLanguagesOf(GcGetTerritory(), region))
      CtlDropListAddItem(list, TextFromId(LangGetNameTextId(uint32_t(language))), uint32_t(language));
  }
  UiDistrictListKeepOrFirst(list, previous, UI_DISTRICT_LANGUAGE_NONE);
  UiDistrictApplyEnable(c, list);
}

// `keep` adds a district above the known count, so that a choice handed to the dialog can be
// shown: with 3 known and 7 to keep, the list holds any, 1, 2, 3 and 7. Callers with nothing to
// keep pass UI_DISTRICT_NUMBER_NONE.
void UiDistrictFillNumbers(UiCtlDistrictChooser* c, int32_t keep) {
  const FrId list = UiDistrictChild(c->frame, UI_CTL_DISTRICT_NUMBERS);
  const int32_t previous = UiDistrictListSelected(list, UI_DISTRICT_NUMBER_NONE);
  // Territory and language come from the other two lists, which must be filled before this one.
  const UiDistrictSelection sel = UiCtlDistrictChooserSelection(c->frame);
  CtlDropListClear(list);
  // Without both, the list stays empty and is therefore disabled below.
  if (sel.territory != UI_DISTRICT_TERRITORY_NONE && sel.language != UI_DISTRICT_LANGUAGE_NONE) {
    CtlDropListAddItem(list, TextFromId(kUiDistrictAnyText), UI_DISTRICT_NUMBER_ANY);
    const int32_t n = UiDistrictNumbersKnown(c->map, sel.territory, sel.language);
    for (int32_t i = 1; i <= n; ++i) CtlDropListAddItem(list, TextFormatId(kUiDistrictNumberText, 1, i, 0), uint32_t(i));
    if (keep > n) CtlDropListAddItem(list, TextFormatId(kUiDistrictNumberText, 1, keep, 0), uint32_t(keep));
  }
  UiDistrictListKeepOrFirst(list, previous, UI_DISTRICT_NUMBER_NONE);
  UiDistrictApplyEnable(c, list);
}

// The international region has a single language, so its list is hidden.
void UiDistrictApplyLanguageShown(UiCtlDistrictChooser* c) {
  const FrId list = UiDistrictChild(c->frame, UI_CTL_DISTRICT_LANGUAGES);
  const bool shown = UiDistrictListSelected(UiDistrictChild(c->frame, UI_CTL_DISTRICT_REGIONS),
                                            UI_DISTRICT_REGION_NONE) != UI_DISTRICT_REGION_INTL;
  // A new layout is asked for only when the visibility really changes.
  if (bool(FrIsVisible(list)) == shown) return;
  FrShow(list, shown);
  FrRequestLayout(c->frame);
}

// ---- Setting and reporting -------------------------------------------------------------

// Message 70. The parent takes the choice from server data, so one the lists
// cannot show is logged and leaves them as they were.
void UiDistrictSetChoice(UiCtlDistrictChooser* c, const DistrictChoice* m) {
  EDASSERTMSG(m, "UiCtlDistrict: no choice to set");
  const int32_t home = GcGetTerritory();
  // Must come before the region lookup below, which asserts on unknown territories.
  if (!UiDistrictRegionKnown(m->territory)) {
    LOG_AT(1, "UiCtlDistrict: choice of unknown territory %d ignored", m->territory);
    return;
  }
  const int32_t region = UiDistrictRegionOfTerritory(m->territory);
  if (!UiDistrictRegionsOf(home).listed[region]) {
    LOG_AT(1, "UiCtlDistrict: choice of territory %d not offered to home territory %d ignored", m->territory, home);
    return;
  }
  // The language list holds shown languages, so the given one is converted before it is searched
  // for: in territory 5, any language is looked up as 7.
  const int32_t shown = UiDistrictDisplayLanguage(m->territory, m->language);
  const std::vector<int32_t> languages = UiDistrictLanguagesOf(home, region);
  if (std::find(languages.begin(), languages.end(), shown) == languages.end()) {
    LOG_AT(1, "UiCtlDistrict: choice of language %d in territory %d not offered; ignored", m->language, m->territory);
    return;
  }
  if (m->district < 0) {
    LOG_AT(1, "UiCtlDistrict: choice of district %d ignored", m->district);
    return;
  }
  // Up to here nothing has been changed, which lets the refusals above return without undoing
  // anything.
  c->map = m->map;
  // The order is fixed from here on: the languages are filled from the selected region, and the
  // numbers from region and language. Each list is therefore selected before the next is filled.
  UiDistrictFillRegions(c);
  UiDistrictListSelect(UiDistrictChild(c->frame, UI_CTL_DISTRICT_REGIONS), region);
  UiDistrictFillLanguages(c);
  UiDistrictListSelect(UiDistrictChild(c->frame, UI_CTL_DISTRICT_LANGUAGES), shown);
  // The district is passed along so that it is listed even above the known count; otherwise the
  // selection below would not find it.
  UiDistrictFillNumbers(c, m->district);
  UiDistrictListSelect(UiDistrictChild(c->frame, UI_CTL_DISTRICT_NUMBERS), m->district);
  UiDistrictApplyLanguageShown(c);
}

// Notifies the parent with the choice; false (logged) when the lists hold none.
bool UiDistrictReport(const UiCtlDistrictChooser* c, uint32_t code) {
  EDASSERTMSG(c->map != UI_DISTRICT_MAP_NONE, "UiCtlDistrict: reporting a choice without a map");
  const UiDistrictSelection sel = UiCtlDistrictChooserSelection(c->frame);
  // Each part is tested, as a region can be selected while the language or number list is still
  // empty.
  if (sel.territory == UI_DISTRICT_TERRITORY_NONE || sel.language == UI_DISTRICT_LANGUAGE_NONE ||
      sel.district == UI_DISTRICT_NUMBER_NONE) {
    LOG_AT(1, "UiCtlDistrict: no district chosen to report");
    return false;
  }
  DistrictChoice choice = {c->map, sel.territory, sel.language, sel.district};
  // The record lives on the stack, so the pointer is good for the length of this call; a parent
  // that needs the choice later must copy it.
  FrNotifyParent(c->frame, code, reinterpret_cast<uintptr_t>(&choice), 0);
  return true;
}

// ---- Events ----------------------------------------------------------------------------

void UiDistrictOpenNumbers(UiCtlDistrictChooser* c) {
  EDASSERTMSG(!c->waiting, "UiCtlDistrict: the district list opened while counts are awaited");
  const FrId list = UiDistrictChild(c->frame, UI_CTL_DISTRICT_NUMBERS);
  const UiDistrictSelection sel = UiCtlDistrictChooserSelection(c->frame);
  EDASSERTMSG(sel.territory != UI_DISTRICT_TERRITORY_NONE, "UiCtlDistrict: the district list opened without a territory");
  // State 1 can be shown at once; 0 and 2 need a request first.
  const uint32_t state = UiDistrictCountsState(c->map, sel.territory);
  // Closed in either case: to be refilled and opened again below, or to stay shut until the counts
  // arrive.
  CtlDropListClose(list);
  if (state == 0 || state == 2) {
    // Locked first: the counts event may come while the request runs.
    c->waiting = 1;
    UiDistrictApplyEnableAll(c);
    UiDistrictCountsRequest(c->map, sel.territory);
    return;
  }
  EDASSERTMSG(state == 1, "UiCtlDistrict: unexpected district counts state");
  // Refilled just before opening, so the items match the counts now held.
  UiDistrictFillNumbers(c, UI_DISTRICT_NUMBER_NONE);
  CtlDropListOpen(list);
}

void UiDistrictCountsArrived(UiCtlDistrictChooser* c, const GameEvtUiDistrictCountsRec* rec) {
  // Events that nobody here waits for, or that concern another map, are dropped; the next test
  // does the same for another territory.
  if (!rec || !c->waiting || rec->map != c->map) return;
  if (rec->territory != UiCtlDistrictChooserSelection(c->frame).territory) return;
  // A failed query is announced too: the numbers then show what is known.
  c->waiting = 0;
  // `waiting` has to be cleared first, because enabling goes by it.
  UiDistrictApplyEnableAll(c);
  UiDistrictFillNumbers(c, UI_DISTRICT_NUMBER_NONE);
  // The player had asked for this list before the request closed it, so it is opened on their
  // behalf.
  CtlDropListOpen(UiDistrictChild(c->frame, UI_CTL_DISTRICT_NUMBERS));
}

void UiDistrictChildNotify(UiCtlDistrictChooser* c, const FrNotifyRec* rec) {
  // Copied because notifying the parent may destroy the chooser, and its object goes with the
  // frame on detach.
  const FrId frame = c->frame;
  switch (rec->childId) {
    case UI_CTL_DISTRICT_ACCEPT:
      if (rec->code != CTL_NOTIFY_BTN_CLICKED) return;
      // Without a complete choice, accepting turns into a cancel, so the parent hears of the
      // outcome before the dialog goes.
      if (!UiDistrictReport(c, UI_CTL_DISTRICT_NOTIFY_ACCEPT)) FrNotifyParent(frame, UI_CTL_DISTRICT_NOTIFY_CANCEL, 0, 0);
      // The parent may already have destroyed the dialog while handling the notification.
      if (FrExists(frame)) FrDestroy(frame);
      return;
    case UI_CTL_DISTRICT_CANCEL:
      if (rec->code != CTL_NOTIFY_BTN_CLICKED) return;
      FrNotifyParent(frame, UI_CTL_DISTRICT_NOTIFY_CANCEL, 0, 0);
      if (FrExists(frame)) FrDestroy(frame);
      return;
    case UI_CTL_DISTRICT_NUMBERS:
      // Refills select without notifying, so they do not come back here as changes.
      if (rec->code == kUiDistrictDropChanged) UiDistrictReport(c, UI_CTL_DISTRICT_NOTIFY_CHANGED);
      if (rec->code == kUiDistrictDropOpening) UiDistrictOpenNumbers(c);
      return;
    case UI_CTL_DISTRICT_LANGUAGES:
      if (rec->code != kUiDistrictDropChanged) return;
      // Another language can mean another territory: in region 3, going from 1 to 6 moves from
      // territory 1 to 3. The numbers are refilled before the report so that it carries a district
      // of the new one.
      UiDistrictFillNumbers(c, UI_DISTRICT_NUMBER_NONE);
      UiDistrictReport(c, UI_CTL_DISTRICT_NOTIFY_CHANGED);
      return;
    case UI_CTL_DISTRICT_REGIONS:
      if (rec->code != kUiDistrictDropChanged) return;
      // Languages before numbers, since the numbers depend on the language selected here.
      UiDistrictFillLanguages(c);
      UiDistrictFillNumbers(c, UI_DISTRICT_NUMBER_NONE);
      UiDistrictApplyLanguageShown(c);
      UiDistrictReport(c, UI_CTL_DISTRICT_NOTIFY_CHANGED);
      return;
    default:
      return;
  }
}

// ---- Creation and layout ---------------------------------------------------------------

void UiDistrictCreate(UiCtlDistrictChooser* c) {
  const FrId frame = c->frame;
  const uint32_t acceptText = FrTestStyle(frame, UI_CTL_DISTRICT_TRAVEL) ? kUiDistrictTravelText : kUiDistrictAcceptText;
  const FrId accept = FrCreate(frame, kUiDistrictAcceptStyle, UI_CTL_DISTRICT_ACCEPT, UiCtlBtnProc,
                               reinterpret_cast<uintptr_t>(TextFromId(acceptText)), u"BtnAccept");
  const FrId cancel = FrCreate(frame, kUiDistrictCancelStyle, UI_CTL_DISTRICT_CANCEL, UiCtlBtnProc,
                               reinterpret_cast<uintptr_t>(TextFromId(kUiDistrictCancelText)), u"BtnCancel");
  FrSetHandlerFlags(accept, UiCtlBtnProc, UI_CTL_BTN_WIDTH_100, 0);
  FrSetHandlerFlags(cancel, UiCtlBtnProc, UI_CTL_BTN_WIDTH_100, 0);
  const FrId numbers =
      FrCreate(frame, kUiDistrictListStyle, UI_CTL_DISTRICT_NUMBERS, UiCtlDropListProc, 0, u"DropNumber");
  FrCreate(frame, kUiDistrictListStyle, UI_CTL_DISTRICT_LANGUAGES, UiCtlDropListProc, 0, u"DropLanguage");
  FrCreate(frame, kUiDistrictListStyle, UI_CTL_DISTRICT_REGIONS, UiCtlDropListProc, 0, u"DropRegion");
  CtlDropListSetMaxHeight(numbers, kUiDistrictNumbersOpenHeight);
  // The lists are still empty, so this disables all three until they are filled.
  UiDistrictApplyEnableAll(c);
  // Undone in the chooser's detach handler.
  FrListen(frame, GameEvtUiDistrictCounts::kNumber);
}

// The lists' widths only grow, so the dialog does not shrink as the player
// picks shorter names.
void UiDistrictMeasureLists(UiCtlDistrictChooser* c) {
  for (int32_t i = 0; i < 3; ++i) {
    // The hidden language list is measured as well, so its width is known when it comes back.
    const Vec2 size = FrGetPreferredSize(UiDistrictChild(c->frame, UI_CTL_DISTRICT_NUMBERS + i), {0, 0});
    c->widths[i] = std::max(c->widths[i], size.x);
  }
}

void UiDistrictLayout(UiCtlDistrictChooser* c, const float* sized) {
  const FrId frame = c->frame;
  FrRect content = {0, 0, sized[0], sized[1]};
  // The buttons are placed in a copy, so `content` keeps its full height until both are measured.
  FrRect row = content;
  FrSizeSpec cancel = {}, accept = {};
  // Cancel is placed before accept, and both share the one row rectangle.
  FrPlaceInRect(UiDistrictChild(frame, UI_CTL_DISTRICT_CANCEL), kUiDistrictButtonPlace, &row, &cancel);
  FrPlaceInRect(UiDistrictChild(frame, UI_CTL_DISTRICT_ACCEPT), kUiDistrictButtonPlace, &row, &accept);
  // The taller button decides how much is cut off: with ends at 30 and 34 the lists get what is
  // left beyond 34.
  const float buttons = std::max(cancel.y + cancel.outHeight, accept.y + accept.outHeight) - content.y0;
  FrInsetRect(FR_PLACE_MIN_Y, &content, buttons);
  UiDistrictMeasureLists(c);
  FrSizeSpec numbers = {1, c->widths[0], 0, 0, 0, 0, 0};
  FrPlaceInRect(UiDistrictChild(frame, UI_CTL_DISTRICT_NUMBERS), kUiDistrictListPlace, &content, &numbers);
  const FrId languages = UiDistrictChild(frame, UI_CTL_DISTRICT_LANGUAGES);
  // A hidden language list takes no room, which leaves more for the regions.
  if (FrIsVisible(languages)) {
    FrSizeSpec spec = {1, c->widths[1], 0, 0, 0, 0, 0};
    FrPlaceInRect(languages, kUiDistrictListPlace, &content, &spec);
  }
  // Placed last and without a fixed width, in the space the other lists leave.
  FrPlaceInRect(UiDistrictChild(frame, UI_CTL_DISTRICT_REGIONS), kUiDistrictRegionPlace, &content, nullptr);
}

void UiDistrictPreferredSize(UiCtlDistrictChooser* c, const FrPreferredSizeRec* rec) {
  const Vec2 avail = {rec->availWidth, rec->availHeight};
  const Vec2 accept = FrGetPreferredSize(UiDistrictChild(c->frame, UI_CTL_DISTRICT_ACCEPT), avail);
  const Vec2 cancel = FrGetPreferredSize(UiDistrictChild(c->frame, UI_CTL_DISTRICT_CANCEL), avail);
  UiDistrictMeasureLists(c);
  // The lists stand in one row and the buttons in another, so the wider row sets the width and the
  // heights add up. Buttons of 100 + 100 and lists of 80 + 90 + 120 give 290; heights of 24 and 30
  // give 54. The language width counts even while hidden, so the dialog keeps its size.
  float lists = 0, tallest = 0;
  for (int32_t i = 0; i < 3; ++i) {
    lists += c->widths[i];
    tallest = std::max(tallest, FrGetPreferredSize(UiDistrictChild(c->frame, UI_CTL_DISTRICT_NUMBERS + i), avail).y);
  }
  *rec->answer = {std::max(accept.x + cancel.x, lists), tallest + std::max(accept.y, cancel.y)};
}

}  // namespace

// ---- Shared with the drop-down ------------------------------------------------------

int32_t UiDistrictListIndexOf(FrId list, int32_t value) {
  // Compares as signed values, so a negative one stored as unsigned item data is still found. The
  // first match wins, and -1 means not listed.
  const int32_t n = int32_t(CtlDropListGetCount(list));
  for (int32_t i = 0; i < n; ++i)
    if (int32_t(CtlDropListGetItemData(list, i)) == value) return i;
  return -1;
}

// The selected item's value, or `none`.
int32_t UiDistrictListSelected(FrId list, int32_t none) {
  // A negative index means nothing is selected. The caller names the value for that, as each list
  // has its own.
  const int32_t index = CtlDropListGetSelection(list);
  return index < 0 ? none : int32_t(CtlDropListGetItemData(list, index));
}

// Selects the item of `value` without notifying; false when it is not listed.
bool UiDistrictListSelect(FrId list, int32_t value) {
  const int32_t index = UiDistrictListIndexOf(list, value);
  if (index < 0) return false;
  CtlSendMsg81(list, uintptr_t(index));
  return true;
}

// The numbered districts offered: the known count (at least one), bounded.
int32_t UiDistrictNumbersKnown(uint32_t map, int32_t territory, int32_t language) {
  // With no counts to read, district 1 is still offered. State 2 goes on to use the count already
  // held.
  if (UiDistrictCountsState(map, territory) == 0) return 1;
  const uint32_t count = UiDistrictCountsGet(map, territory, uint32_t(language));
  if (count == 0) return 1;
  // Bounds the number of items that UiDistrictFillNumbers adds.
  return int32_t(std::min<uint32_t>(count, UI_DISTRICT_NUMBER_MAX));
}

// ---- Tables ----------------------------------------------------------------------------

bool UiDistrictRegionKnown(int32_t territory) {
  return (territory >= 0 && territory <= UI_DISTRICT_TERRITORY_LAST) || territory == UI_DISTRICT_TERRITORY_INTL;
}

int32_t UiDistrictRegionOfTerritory(int32_t territory) {
  // Indexed by territory: 5 gives region 2 and 6 gives region 1, while 1, 3 and 4 all give region
  // 3. UiDistrictTerritoryOfRegion is the inverse, and the two must be changed together.
  static constexpr int32_t kRegions[UI_DISTRICT_TERRITORY_LAST + 1] = {0, 3, 4, 3, 3, 2, 1};
  if (territory == UI_DISTRICT_TERRITORY_INTL) return UI_DISTRICT_REGION_INTL;
  EDASSERTMSG(UiDistrictRegionKnown(territory), "UiCtlDistrict: unknown territory");
  // Tested again so that the table is not read out of range if the assertion lets the call go on.
  return UiDistrictRegionKnown(territory) ? kRegions[territory] : UI_DISTRICT_REGION_NONE;
}

// Region 3 holds three territories, so the shown language has to tell them apart: 1, 6 and 8 give
// territories 1, 3 and 4, and another language gives none. The other regions ignore the language.
int32_t UiDistrictTerritoryOfRegion(int32_t region, int32_t shownLanguage) {
  switch (region) {
    case 0: return 0;
    case 1: return 6;
    case 2: return 5;
    case 3:
      if (shownLanguage == 1) return 1;
      if (shownLanguage == 6) return 3;
      if (shownLanguage == 8) return 4;
      return UI_DISTRICT_TERRITORY_NONE;
    case 4: return 2;
    case 5: return UI_DISTRICT_TERRITORY_INTL;
    default:
      EdAssertFail("UiCtlDistrict: unknown region", __FILE__, __LINE__);
  }
}

// Some territories show one fixed language whatever the real one is; the rest show the language
// given. The values for 1, 3 and 4 must match those UiDistrictTerritoryOfRegion tests in region 3.
int32_t UiDistrictDisplayLanguage(int32_t territory, int32_t language) {
  switch (territory) {
    case 1: return 1;
    case 3: return 6;
    case 4: return 8;
    case 5:
    case 6: return 7;
    default: return language;
  }
}

uint32_t UiDistrictRegionName(int32_t region) {
  EDASSERTMSG(region >= 0 && region < UI_DISTRICT_REGION_COUNT, "UiCtlDistrict: unknown region");
  // An unknown region yields no text, and the table is not read out of range.
  return region >= 0 && region < UI_DISTRICT_REGION_COUNT ? kUiDistrictRegionTexts[region] : TextIdNone;
}

// Works out the choice from the three lists at the time of the call, so during a refill it
// reflects whatever they hold at that moment. The parts can be missing independently: a caller
// needing a whole choice must test territory, language and district.
UiDistrictSelection UiCtlDistrictChooserSelection(FrId chooser) {
  UiDistrictSelection s;
  s.region = UiDistrictListSelected(UiDistrictChild(chooser, UI_CTL_DISTRICT_REGIONS), UI_DISTRICT_REGION_NONE);
  s.shownLanguage =
      UiDistrictListSelected(UiDistrictChild(chooser, UI_CTL_DISTRICT_LANGUAGES), UI_DISTRICT_LANGUAGE_NONE);
  s.district = UiDistrictListSelected(UiDistrictChild(chooser, UI_CTL_DISTRICT_NUMBERS), UI_DISTRICT_NUMBER_NONE);
  const bool none = s.region == UI_DISTRICT_REGION_NONE || s.shownLanguage == UI_DISTRICT_LANGUAGE_NONE;
  s.territory = none ? UI_DISTRICT_TERRITORY_NONE : UiDistrictTerritoryOfRegion(s.region, s.shownLanguage);
  // The list holds the shown language; DistrictKindFilter turns it into the one to use for the
  // territory.
  s.language = s.territory == UI_DISTRICT_TERRITORY_NONE
                   ? UI_DISTRICT_LANGUAGE_NONE
                   : int32_t(DistrictKindFilter(uint32_t(s.territory), uint32_t(s.shownLanguage)));
  return s;
}

// ---- The chooser -----------------------------------------------------------------------

uint32_t UiCtlDistrictChooserProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->style |= FR_STYLE_POPUP;
      *query->baseProc = UiCtlDlgProc;
      return 0;
    }
    case FR_MSG_ATTACH: {
      auto* c = CTL_OBJECT_NEW(UiCtlDistrictChooser, msg, true);
      // Must be set before UiDistrictCreate, which makes the children under this frame.
      c->frame = msg->frameId;
      UiDistrictCreate(c);
      break;
    }
    case FR_MSG_DETACH:
      // The event is given up before the object that would handle it is deleted.
      FrUnlisten(msg->frameId, GameEvtUiDistrictCounts::kNumber);
      CtlObjectDelete<UiCtlDistrictChooser>(msg);
      break;
    default: {
      UiCtlDistrictChooser* c = CtlObject<UiCtlDistrictChooser>(msg);
      // Without an object, the message goes straight to the dialog skin.
      if (!c) break;
      switch (msg->message) {
        case FR_MSG_CHILD_NOTIFY:
          UiDistrictChildNotify(c, reinterpret_cast<const FrNotifyRec*>(p1));
          return 0;
        case FR_MSG_SIZE_CHANGED:
          UiDistrictLayout(c, reinterpret_cast<const float*>(p1));
          return 0;
        case FR_MSG_PREFERRED_SIZE:
          UiDistrictPreferredSize(c, reinterpret_cast<const FrPreferredSizeRec*>(p1));
          return 0;
        case UI_CTL_DISTRICT_MSG_SET:
          UiDistrictSetChoice(c, reinterpret_cast<const DistrictChoice*>(p1));
          return 0;
        case GameEvtUiDistrictCounts::kNumber:
          UiDistrictCountsArrived(c, GameEvtRecordOf<GameEvtUiDistrictCounts>(p1));
          // Unlike the cases above, the event is still passed on to the base afterwards.
          break;
        default:
          break;
      }
      break;
    }
  }
  return FrCallNextProc(msg, p1, p2);
}
