// The district drop-down: one drop list of the places the player may switch
// to from the current choice, refilled whenever the current or the shown
// choice changes. Four waits (counts, a requested move, the chooser, the
// confirmation) each set a busy bit; the list is disabled while any is set.
#include "Ui/Controls/UiCtlDistrictApi.h"
#include "Ui/Controls/UiCtlDistrictInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/LangApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Msg/AcctApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiDistrictCountsApi.h"
#include "Ui/UiStartApi.h"

#include <cstddef>

namespace {

// Each wait owns its own bit, so waits may overlap: clearing one leaves the list locked while
// another is still on.
constexpr uint32_t kUiDlBusyCounts = 0x1, kUiDlBusyMove = 0x2, kUiDlBusyChooser = 0x4, kUiDlBusyConfirm = 0x8;
constexpr uint32_t kUiDlDropStyle = 0x300;
constexpr float kUiDlOpenHeight = 150;
constexpr uint32_t kUiDlChooserStyle = FR_STYLE_MODAL;
constexpr uint32_t kUiDlConfirmStyle = 0x254000, kUiDlConfirmText = 1144, kUiDlYesText = 25, kUiDlNoText = 26;
constexpr uint32_t kUiDlYesCaption = 78, kUiDlNoCaption = 76;  // the captions of the dialog's buttons 6 and 4
constexpr uint32_t kUiDlItemText = 68159, kUiDlPlaceText = 68160, kUiDlChooserText = 68165;
constexpr uint32_t kUiDlAnyText = 68155, kUiDlNumberText = 68157;
constexpr uint32_t kUiDlDropChanged = 6, kUiDlDropOpening = 8;
constexpr uint32_t kUiDlMapTypeAnyDistrict = 19;
// The last territory and language visited outside the international territory.
constexpr uint32_t kUiDlPrefLanguage = PR_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE;
// The territory's value id is taken as the one right after the language's, so the two ids must
// stay neighbours.
constexpr uint32_t kUiDlPrefTerritory = PR_VALUE_DISTRICT_LAST_VISITED_NON_INTERNATIONAL_LANGUAGE + 1;
// Where the territories' languages are looked at for "no other choice".
constexpr int32_t kUiDlTerritoryWalk[] = {0, 2, 1, 4, 3, 6, 5, UI_DISTRICT_TERRITORY_INTL};
// The state before the first message 70. UiDlRefill skips a shown choice with this map, and
// UiDlOpening refuses to open while both map and territory are still these.
constexpr DistrictChoice kUiDlNoChoice = {UI_DISTRICT_MAP_NONE, UI_DISTRICT_TERRITORY_NONE, UI_DISTRICT_LANGUAGE_NONE,
                                          UI_DISTRICT_NUMBER_NONE};

// UiDlRequestMove fills the event record by position from a DistrictChoice, so a field added to
// only one of the two types has to stop the build.
static_assert(sizeof(GameEvtUiDistrictMoveRec) == sizeof(DistrictChoice));
static_assert(offsetof(GameEvtUiDistrictMoveRec, district) == offsetof(DistrictChoice, district));

// Each field has one writer: current changes in UiDlSetCurrent, shown in UiDlShow and busy in
// UiDlSetBusy. Go through these, because they also refill the list or reapply its enabled state.
struct UiCtlDistrictList {
  FrId frame = 0;
  DistrictChoice current = kUiDlNoChoice;
  DistrictChoice shown = kUiDlNoChoice;  // what the list displays while a change is pending
  uint32_t busy = 0;
};

FrId UiDlDrop(const UiCtlDistrictList* d) { return FrGetChild(d->frame, UI_CTL_DISTRICT_LIST_DROP); }

// The drop list's enabled state is derived from two inputs, so this runs again when either
// changes: the busy bits, or the control's own state through FR_MSG_ENABLED_CHANGED.
void UiDlApplyEnable(const UiCtlDistrictList* d) { FrEnable(UiDlDrop(d), FrIsEnabled(d->frame) && d->busy == 0); }

// Reapplies the enabled state only when busy passes between zero and nonzero. Going from 0x4 to
// 0x6 and then to 0x2 does nothing to the list; clearing the last bit unlocks it, provided the
// control itself is enabled.
void UiDlSetBusy(UiCtlDistrictList* d, uint32_t bit, bool on) {
  const bool before = d->busy != 0;
  d->busy = on ? d->busy | bit : d->busy & ~bit;
  if (before != (d->busy != 0)) UiDlApplyEnable(d);
}

// ---- Items -----------------------------------------------------------------------------

const wchar* UiDlPlaceName(int32_t territory, int32_t language) {
  // Asked first because UiDistrictRegionOfTerritory is fatal on an unknown code such as 7.
  if (!UiDistrictRegionKnown(territory)) return TextFromId(TextIdNone);
  const int32_t region = UiDistrictRegionOfTerritory(territory);
  const wchar* regionName = TextFromId(UiDistrictRegionName(region));
  if (region == UI_DISTRICT_REGION_INTL) return regionName;
  // Territories 1, 3 and 4 get the same region name, so the shown language is what separates them:
  // territory 3 with district language 0 is labelled with language 6.
  const uint32_t shown = uint32_t(UiDistrictDisplayLanguage(territory, language));
  return TextFormatId(kUiDlPlaceText, 10, regionName, 11, TextFromId(LangGetNameTextId(shown)), 0);
}

// Everything needed to act on an item later is packed into its value, so the item is understood by
// decoding it and its position carries no meaning.
void UiDlAdd(const UiCtlDistrictList* d, int32_t territory, int32_t language, uint32_t kind, int32_t district) {
  const wchar* text = nullptr;
  // The chooser item carries the codes for no territory and no language, so it gets a fixed text
  // and no place name.
  if (kind == UI_DISTRICT_ITEM_CHOOSER) {
    text = TextFromId(kUiDlChooserText);
  } else {
    const wchar* which = kind == UI_DISTRICT_ITEM_NUMBER ? TextFormatId(kUiDlNumberText, 1, district, 0)
                                                         : TextFromId(kUiDlAnyText);
    text = TextFormatId(kUiDlItemText, 10, UiDlPlaceName(territory, language), 11, which, 0);
  }
  CtlDropListAddItem(UiDlDrop(d), text, DistrictItemEncode(territory, language, kind, district));
}

// The item a choice is shown by.
DistrictItem UiDlTargetOf(const DistrictChoice& c) {
  // District 0 gives the "any" item, 5 gives the numbered item 5. UiDlMatch then looks for exactly
  // that kind.
  return {c.territory, c.language, c.district != 0 ? UI_DISTRICT_ITEM_NUMBER : UI_DISTRICT_ITEM_ANY, c.district};
}

// The last item matching the target, -1 for none.
int32_t UiDlMatch(FrId drop, const DistrictItem& target) {
  // The same place can be listed twice, for instance the international territory once as the
  // pending choice and again as a regular destination in UiDlRefill. Walking backwards picks the
  // later, regular one.
  for (int32_t i = int32_t(CtlDropListGetCount(drop)) - 1; i >= 0; --i) {
    const DistrictItem item = DistrictItemDecode(CtlDropListGetItemData(drop, i));
    if (item.kind != target.kind) continue;
    switch (item.kind) {
      case UI_DISTRICT_ITEM_ANY:
        if (item.territory == target.territory && item.language == target.language) return i;
        break;
      case UI_DISTRICT_ITEM_CHOOSER:
        // Matched by kind alone, since its territory and language are only placeholders.
        return i;
      case UI_DISTRICT_ITEM_NUMBER:
        if (item.territory == target.territory && item.language == target.language && item.district == target.district)
          return i;
        break;
      default:
        EdAssertFail("UiCtlDistrict: unknown item kind", __FILE__, __LINE__);
    }
  }
  return -1;
}

// A map where any district stands for the international one, for a player
// who may go there; or no territory of the player's group offers anything
// but the current place.
bool UiDlNoOtherChoice(const UiCtlDistrictList* d, int32_t home) {
  const DistrictChoice& cur = d->current;
  // The bound is tested first so that the "no map" code never reaches the mission lookup.
  if (cur.map < UI_DISTRICT_MAP_NONE &&
      ConstGetMission(cur.map)->words[MISSION_W_KIND] == kUiDlMapTypeAnyDistrict &&
      DistrictSameGroup(home, UI_DISTRICT_TERRITORY_INTL))
    return true;
  // One territory and language pair that differs from the current one settles the answer. With
  // territory 2 and language 1 current, a second default language of territory 2 is enough, if
  // that territory is in the player's group. A territory without default languages offers nothing.
  for (int32_t t : kUiDlTerritoryWalk) {
    if (!DistrictSameGroup(home, t)) continue;
    uint32_t count = 0;
    const uint32_t* languages = DistrictDefaults(uint32_t(t), &count);
    for (uint32_t i = 0; i < count; ++i)
      if (t != cur.territory || int32_t(languages[i]) != cur.language) return false;
  }
  return true;
}

// Rebuilds the whole list in a fixed order: the current place with any district, its numbers, the
// pending choice, the current territory's other languages, another territory, the chooser. Indices
// shift between fills, so the selection is carried over by item value.
void UiDlRefill(UiCtlDistrictList* d) {
  const FrId drop = UiDlDrop(d);
  // Read before the clear, which would lose the selection.
  const DistrictItem previous = DistrictItemSelected(drop);
  const int32_t textLanguage = int32_t(UiLangGetChosen(0));
  const int32_t home = GcGetTerritory();
  const DistrictChoice& cur = d->current;
  CtlDropListClear(drop);

  UiDlAdd(d, cur.territory, cur.language, UI_DISTRICT_ITEM_ANY, 0);
  // At least 1 even when no count is known, so the current place has a numbered item in any case.
  const int32_t n = UiDistrictNumbersKnown(cur.map, cur.territory, cur.language);
  for (int32_t i = 1; i <= n; ++i) UiDlAdd(d, cur.territory, cur.language, UI_DISTRICT_ITEM_NUMBER, i);
  // The current district can lie above the known count: with n = 3 and district 5 the list shows
  // 1, 2, 3 and 5. Without this item the match for the current choice below would find nothing.
  if (cur.district > n) UiDlAdd(d, cur.territory, cur.language, UI_DISTRICT_ITEM_NUMBER, cur.district);

  const DistrictChoice& s = d->shown;
  // The pending choice gets its own item only if the items above lack it. With n = 3, district 2
  // of the current place is listed already, while district 7 is added unless it is the current
  // one. UiDlShow depends on finding it.
  if (s.map != UI_DISTRICT_MAP_NONE &&
      (s.territory != cur.territory || s.language != cur.language || (s.district > n && s.district != cur.district))) {
    const DistrictItem item = UiDlTargetOf(s);
    UiDlAdd(d, item.territory, item.language, item.kind, item.district);
  }

  uint32_t count = 0;
  const uint32_t* languages = DistrictDefaults(uint32_t(cur.territory), &count);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t l = int32_t(languages[i]);
    // Only language 0 and the player's text language are offered directly; with text language 2
    // and current language 0, a default language 3 is left out here.
    if (l != cur.language && (l == 0 || l == textLanguage)) UiDlAdd(d, cur.territory, l, UI_DISTRICT_ITEM_ANY, 0);
  }

  // Without another choice the list gets neither a second territory nor the chooser item.
  if (!UiDlNoOtherChoice(d, home)) {
    if (cur.territory == UI_DISTRICT_TERRITORY_INTL) {
      // From the international territory the list offers the way back to the last place visited
      // outside it.
      const int32_t t = int32_t(PrGetValue(kUiDlPrefTerritory));
      const uint32_t l = PrGetValue(kUiDlPrefLanguage);
      // The stored pair is used only if it still names a place this player may choose: a known
      // territory of the same group and a language that the filter leaves unchanged. The language
      // is compared unsigned, so a stored negative value fails the upper bound as well.
      const bool valid = UiDistrictRegionKnown(t) && l <= uint32_t(UI_DISTRICT_LANGUAGE_LAST) &&
                         DistrictSameGroup(home, t) && DistrictKindFilter(uint32_t(t), l) == l;
      if (valid)
        UiDlAdd(d, t, int32_t(l), UI_DISTRICT_ITEM_ANY, 0);
      else
        UiDlAdd(d, home, int32_t(DistrictKindFilter(uint32_t(home), uint32_t(textLanguage))), UI_DISTRICT_ITEM_ANY, 0);
    } else if (DistrictSameGroup(home, UI_DISTRICT_TERRITORY_INTL)) {
      UiDlAdd(d, UI_DISTRICT_TERRITORY_INTL, 0, UI_DISTRICT_ITEM_ANY, 0);
    }
    UiDlAdd(d, UI_DISTRICT_TERRITORY_NONE, UI_DISTRICT_LANGUAGE_NONE, UI_DISTRICT_ITEM_CHOOSER, 0);
  }

  // The earlier selection survives if an equal item exists; otherwise the current choice is
  // selected. If number 5 was selected and the new list ends at 3, the selection falls back.
  int32_t index = previous.kind != UI_DISTRICT_ITEM_NONE ? UiDlMatch(drop, previous) : -1;
  if (index < 0) index = UiDlMatch(drop, UiDlTargetOf(cur));
  // Holds for any district of 0 or more: 0 is the first item, 1 to n come from the loop, and a
  // higher one was added after it.
  EDASSERTMSG(index >= 0, "UiCtlDistrict: the current choice is not listed");
  if (index >= 0) CtlSendMsg81(drop, uintptr_t(index));
}

// ---- Choices ---------------------------------------------------------------------------

// Selects c's item even when c is shown already: the player may have
// picked the chooser item, which must not stay selected once it is done.
void UiDlShow(UiCtlDistrictList* d, const DistrictChoice& c) {
  // shown must be stored before the refill, which reads it to add an item for a choice not
  // otherwise listed.
  if (c != d->shown) {
    d->shown = c;
    UiDlRefill(d);
  }
  // Matched again because the refill restores the previous selection, which need not be c.
  const int32_t index = UiDlMatch(UiDlDrop(d), UiDlTargetOf(c));
  EDASSERTMSG(index >= 0, "UiCtlDistrict: the shown choice is not listed");
  if (index >= 0) CtlSendMsg81(UiDlDrop(d), uintptr_t(index));
}

// With the counts of its language known to be 0, any district stands for it.
DistrictChoice UiDlAdjusted(DistrictChoice c) {
  // The language range is checked before the count is looked up with it. A zero counts only when
  // the state is nonzero; a nonzero count leaves the number alone, so district 3 stays 3 even with
  // a count of 2.
  if (c.language >= 0 && c.language <= UI_DISTRICT_LANGUAGE_LAST && UiDistrictCountsState(c.map, c.territory) != 0 &&
      UiDistrictCountsGet(c.map, c.territory, uint32_t(c.language)) == 0)
    c.district = 0;
  return c;
}

void UiDlRequestMove(UiCtlDistrictList* d, const DistrictChoice& c) {
  const DistrictChoice adjusted = UiDlAdjusted(c);
  GameEvtUiDistrictMoveRec rec = {adjusted.map, adjusted.territory, adjusted.language, adjusted.district};
  // Locked before the event goes out: if the move ended while the send runs, a bit set afterwards
  // would have nothing left to clear it.
  UiDlSetBusy(d, kUiDlBusyMove, true);
  GameEvtSend<GameEvtUiDistrictMove>(&rec);
}

// The parent receives the address of a local, so it must copy the choice if it wants to keep it.
void UiDlNotifyChosen(const UiCtlDistrictList* d, const DistrictChoice& c) {
  DistrictChoice adjusted = UiDlAdjusted(c);
  FrNotifyParent(d->frame, UI_CTL_DISTRICT_LIST_NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&adjusted), 0);
}

// The parent takes the current choice from the mission client: one the list
// cannot show is logged and the earlier one stays.
void UiDlSetCurrent(UiCtlDistrictList* d, const DistrictChoice* c) {
  EDASSERTMSG(c, "UiCtlDistrict: no current choice");
  // The limits follow the item packing: district 4096 would lose its top bit in the 12-bit field
  // and read back as 0. Without a real map only "any district" is accepted.
  if (!UiDistrictRegionKnown(c->territory) || c->language < 0 || c->language > UI_DISTRICT_LANGUAGE_LAST ||
      c->district < 0 || c->district > UI_DISTRICT_NUMBER_MAX ||
      (c->map >= UI_DISTRICT_MAP_NONE && c->district != 0)) {
    LOG_AT(1, "UiCtlDistrict: current choice (map %u, territory %d, language %d, district %d) ignored", c->map,
           c->territory, c->language, c->district);
    return;
  }
  // Repeating the same choice leaves an open list and a pending shown choice untouched.
  if (*c == d->current) return;
  d->current = *c;
  // Closed first, so the items are not replaced under an open list.
  CtlDropListClose(UiDlDrop(d));
  UiDlRefill(d);
  // While the list is locked, the pending choice stays on display. The end of a move, or a
  // cancelled chooser or confirmation, shows the new current choice later.
  if (FrIsEnabled(UiDlDrop(d))) UiDlShow(d, d->current);
}

void UiDlOpenChooser(UiCtlDistrictList* d, const DistrictChoice& c) {
  EDASSERTMSG(!FrGetChild(d->frame, UI_CTL_DISTRICT_LIST_CHOOSER), "UiCtlDistrict: a second chooser");
  // The chooser takes the travel style from this control, so its accept button matches what
  // accepting will do here.
  const uint32_t style = kUiDlChooserStyle | (FrTestStyle(d->frame, UI_CTL_DISTRICT_LIST_TRAVEL) ? UI_CTL_DISTRICT_TRAVEL : 0);
  const FrId chooser =
      FrCreate(d->frame, style, UI_CTL_DISTRICT_LIST_CHOOSER, UiCtlDistrictChooserProc, 0, u"DistrictChooser");
  DistrictChoice preset = c;
  FrSendMsg(chooser, UI_CTL_DISTRICT_MSG_SET, reinterpret_cast<uintptr_t>(&preset), 0);
  UiDlSetBusy(d, kUiDlBusyChooser, true);
}

// The choice being confirmed is not handed to the dialog. It is kept in shown, which
// UiDlItemChosen has just set and which button 6 reads back; the lock keeps the player from
// picking another item meanwhile.
void UiDlConfirm(UiCtlDistrictList* d) {
  DlgMsgCreateRec rec = {TextFromId(kUiDlConfirmText)};
  const FrId dialog = FrCreate(d->frame, kUiDlConfirmStyle, UI_CTL_DISTRICT_LIST_CONFIRM, UiCtlMsgDlgProc,
                               reinterpret_cast<uintptr_t>(&rec), nullptr);
  FrAddHandler(dialog, UiCtlDlgProc, 0);
  FrSendMsg(dialog, kUiDlYesCaption, reinterpret_cast<uintptr_t>(TextFromId(kUiDlYesText)), 0);
  FrSendMsg(dialog, kUiDlNoCaption, reinterpret_cast<uintptr_t>(TextFromId(kUiDlNoText)), 0);
  UiDlSetBusy(d, kUiDlBusyConfirm, true);
}

void UiDlItemChosen(UiCtlDistrictList* d, int32_t index) {
  const FrId drop = UiDlDrop(d);
  // The index comes from the notification and may be negative or past the end, in which case
  // nothing was chosen.
  if (index < 0 || index >= int32_t(CtlDropListGetCount(drop))) return;
  const DistrictItem item = DistrictItemDecode(CtlDropListGetItemData(drop, index));
  const DistrictChoice& cur = d->current;
  DistrictChoice choice = {cur.map, item.territory, item.language, 0};
  const bool chooser = item.kind == UI_DISTRICT_ITEM_CHOOSER;
  // The chooser item's own codes name no place, so the chooser starts from the current place with
  // any district.
  if (chooser) choice = {cur.map, cur.territory, cur.language, 0};
  if (item.kind == UI_DISTRICT_ITEM_NUMBER) choice.district = item.district;
  // This may refill the list and make index stale, which is why the item was decoded into a local
  // beforehand.
  UiDlShow(d, choice);
  if (chooser) {
    UiDlOpenChooser(d, choice);
  } else if (!FrTestStyle(d->frame, UI_CTL_DISTRICT_LIST_TRAVEL)) {
    UiDlNotifyChosen(d, choice);
  } else {
    // Compared with where the player actually is, not with current. Someone in district 2 who
    // picks "any district" of the same place still gets the confirmation, as 0 differs from 2;
    // picking district 2 itself asks nothing.
    const DistrictChoice present = {MsCliGetMapId(), GcGetCurrentTerritory(), MsCliGetDistrictLanguage(),
                                    MsCliGetDistrictNumber()};
    if (choice != present) UiDlConfirm(d);
  }
}

// Takes over the opening: the list is closed at once and opened again only with fresh items,
// either below when the counts are ready or in UiDlCountsArrived.
void UiDlOpening(UiCtlDistrictList* d) {
  const FrId drop = UiDlDrop(d);
  CtlDropListClose(drop);
  const DistrictChoice& cur = d->current;
  if (cur.map == UI_DISTRICT_MAP_NONE && cur.territory == UI_DISTRICT_TERRITORY_NONE) return;  // nothing set yet
  const uint32_t state = UiDistrictCountsState(cur.map, cur.territory);
  if (state == 0 || state == 2) {
    // Locked first: the counts event may come while the request runs.
    UiDlSetBusy(d, kUiDlBusyCounts, true);
    UiDistrictCountsRequest(cur.map, cur.territory);
    return;
  }
  EDASSERTMSG(state == 1, "UiCtlDistrict: unexpected district counts state");
  UiDlRefill(d);
  CtlDropListOpen(drop);
}

void UiDlChildNotify(UiCtlDistrictList* d, const FrNotifyRec* rec) {
  // Holds a choice only for the chooser's accept and change codes. For the drop list the same
  // parameter is an index, so it must not be read through this pointer.
  const auto* choice = reinterpret_cast<const DistrictChoice*>(rec->p1);
  // A chooser or confirmation closed without an answer (Escape) would
  // otherwise keep the list locked.
  if (rec->code == FR_NOTIFY_DESTROYING) {
    if (FrIsDestroying(d->frame)) return;  // going with the control
    const uint32_t bit = rec->childId == UI_CTL_DISTRICT_LIST_CHOOSER   ? kUiDlBusyChooser
                         : rec->childId == UI_CTL_DISTRICT_LIST_CONFIRM ? kUiDlBusyConfirm
                                                                        : 0;
    // An answered dialog has cleared its bit already, so its later destruction does nothing here.
    // After an accepted travel, busy goes from 0x4 to 0 to 0x2, and the requested place stays on
    // display instead of jumping back to the current one.
    if (bit && (d->busy & bit)) {
      UiDlSetBusy(d, bit, false);
      UiDlShow(d, d->current);
    }
    return;
  }
  switch (rec->childId) {
    case UI_CTL_DISTRICT_LIST_DROP:
      if (rec->code == kUiDlDropChanged) UiDlItemChosen(d, int32_t(intptr_t(rec->p1)));
      if (rec->code == kUiDlDropOpening) UiDlOpening(d);
      return;
    case UI_CTL_DISTRICT_LIST_CHOOSER:
      if (rec->code == UI_CTL_DISTRICT_NOTIFY_ACCEPT && choice) {
        // Cleared before the choice is passed on, so that the chooser's own destruction is not
        // taken for a cancel.
        UiDlSetBusy(d, kUiDlBusyChooser, false);
        if (FrTestStyle(d->frame, UI_CTL_DISTRICT_LIST_TRAVEL))
          UiDlRequestMove(d, *choice);
        else
          UiDlNotifyChosen(d, *choice);
      } else if (rec->code == UI_CTL_DISTRICT_NOTIFY_CANCEL) {
        UiDlSetBusy(d, kUiDlBusyChooser, false);
        UiDlShow(d, d->current);
      } else if (rec->code == UI_CTL_DISTRICT_NOTIFY_CHANGED && choice) {
        // The drop list follows the chooser while it is open. Only shown changes, so cancelling
        // can go back to current.
        UiDlShow(d, *choice);
      }
      return;
    case UI_CTL_DISTRICT_LIST_CONFIRM:
      if (rec->code == DLG_MSG_RESULT_BUTTON4) {
        UiDlSetBusy(d, kUiDlBusyConfirm, false);
        UiDlShow(d, d->current);
      } else if (rec->code == DLG_MSG_RESULT_BUTTON6) {
        UiDlSetBusy(d, kUiDlBusyConfirm, false);
        UiDlRequestMove(d, d->shown);
      }
      return;
    default:
      return;
  }
}

// Success and refusal end alike: the list returns to current, which is the new place if the parent
// has set it by then and the old one otherwise.
void UiDlMoveEnded(UiCtlDistrictList* d) {
  UiDlSetBusy(d, kUiDlBusyMove, false);
  UiDlShow(d, d->current);
}

void UiDlCountsArrived(UiCtlDistrictList* d, const GameEvtUiDistrictCountsRec* rec) {
  // The event may concern another map or territory, or arrive when nobody asked to open the list;
  // only the awaited one may pop it open.
  if (!rec || !(d->busy & kUiDlBusyCounts) || rec->map != d->current.map || rec->territory != d->current.territory)
    return;
  // A failed query is announced too: the list then shows what is known.
  UiDlSetBusy(d, kUiDlBusyCounts, false);
  UiDlRefill(d);
  // Completes the opening that UiDlOpening broke off.
  CtlDropListOpen(UiDlDrop(d));
}

void UiDlCreate(UiCtlDistrictList* d) {
  const FrId frame = d->frame;
  FrSetMouseMask(frame, 0, ~0u);
  const FrId drop = FrCreate(frame, kUiDlDropStyle, UI_CTL_DISTRICT_LIST_DROP, UiCtlDropListProc, 0, u"DropDistrict");
  CtlDropListSetMaxHeight(drop, kUiDlOpenHeight);
  // Needed once here because UiDlSetBusy acts only on changes, and the control may have been
  // created disabled.
  UiDlApplyEnable(d);
  // The four numbers listened for here each have a case in UiCtlDistrictListProc; keep the two in
  // step.
  FrListen(frame, GameEvtPartyRefused::kNumber);
  FrListen(frame, GameEvtPartyMissionState::kNumber);
  FrListen(frame, GameEvtUiDistrictCounts::kNumber);
  FrListen(frame, UI_CTL_DISTRICT_LIST_MOVE_ENDED);
}

// The height is always the drop list's preferred one. Sized 300 by 50 with a preferred 180 by 24,
// the list becomes 180 by 24, or 300 by 24 with the fill style.
void UiDlLayout(const UiCtlDistrictList* d, const float* sized) {
  const FrId drop = UiDlDrop(d);
  const Vec2 preferred = FrGetPreferredSize(drop, {sized[0], sized[1]});
  const float width = FrTestStyle(d->frame, UI_CTL_DISTRICT_LIST_FILL) ? sized[0] : preferred.x;
  FrSetRect(drop, {0, 0}, {width, preferred.y});
}

}  // namespace

// Territory 2, language 3, a numbered item, district 5 pack to 0x02033005. Values are masked, not
// checked, so callers must keep them within the field widths.
uint32_t DistrictItemEncode(int32_t territory, int32_t language, uint32_t kind, int32_t district) {
  return (uint32_t(territory) & 0xFF) << 24 | (uint32_t(language) & 0xFF) << 16 | (kind & 0xF) << 12 |
         (uint32_t(district) & 0xFFF);
}

DistrictItem DistrictItemDecode(uint32_t value) {
  // The casts through int8_t restore the sign, so 0xFE reads as territory -2. The district is not
  // sign-extended: a packed -1 comes back as 4095.
  return {int32_t(int8_t(value >> 24)), int32_t(int8_t(value >> 16)), value >> 12 & 0xF, int32_t(value & 0xFFF)};
}

DistrictItem DistrictItemSelected(FrId dropList) {
  const int32_t index = CtlDropListGetSelection(dropList);
  if (index < 0)
    return {UI_DISTRICT_TERRITORY_NONE, UI_DISTRICT_LANGUAGE_NONE, UI_DISTRICT_ITEM_NONE, UI_DISTRICT_NUMBER_NONE};
  return DistrictItemDecode(CtlDropListGetItemData(dropList, index));
}

uint32_t UiCtlDistrictListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      auto* d = CTL_OBJECT_NEW(UiCtlDistrictList, msg, true);
      d->frame = msg->frameId;
      // The frame id must be stored first, since creating the drop list and registering the events
      // both use it.
      UiDlCreate(d);
      break;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<UiCtlDistrictList>(msg);
      break;
    default: {
      UiCtlDistrictList* d = CtlObject<UiCtlDistrictList>(msg);
      // Messages that come while no object is attached go straight to the next procedure.
      if (!d) break;
      switch (msg->message) {
        case FR_MSG_ENABLED_CHANGED:
          UiDlApplyEnable(d);
          break;
        case FR_MSG_CHILD_NOTIFY:
          UiDlChildNotify(d, reinterpret_cast<const FrNotifyRec*>(p1));
          return 0;
        case FR_MSG_SIZE_CHANGED:
          UiDlLayout(d, reinterpret_cast<const float*>(p1));
          return 0;
        case FR_MSG_PREFERRED_SIZE: {
          const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
          // Asks for the full width offered but only the drop list's height; UiDlLayout then
          // decides how much of that width the list takes.
          const Vec2 drop = FrGetPreferredSize(UiDlDrop(d), {rec->availWidth, rec->availHeight});
          *rec->answer = {rec->availWidth, drop.y};
          return 0;
        }
        case UI_CTL_DISTRICT_LIST_MSG_SET:
          UiDlSetCurrent(d, reinterpret_cast<const DistrictChoice*>(p1));
          return 0;
        case GameEvtPartyRefused::kNumber:
        case UI_CTL_DISTRICT_LIST_MOVE_ENDED:
          // Events leave the switch with break and so still reach the next procedure, unlike the
          // messages answered above with return 0.
          UiDlMoveEnded(d);
          break;
        case GameEvtPartyMissionState::kNumber:
          // Only a zero parameter ends the wait; other mission states leave the list locked.
          if (p1 == 0) UiDlMoveEnded(d);
          break;
        case GameEvtUiDistrictCounts::kNumber:
          UiDlCountsArrived(d, GameEvtRecordOf<GameEvtUiDistrictCounts>(p1));
          break;
        default:
          break;
      }
      break;
    }
  }
  return FrCallNextProc(msg, p1, p2);
}
