// The party page of the party search window: the parties that look for
// members in five categories, a column header over them, and the pane in
// which the leader describes the own party and picks its category.
//
// The search events mirror the server's messages: a removal of an absent
// row, a count that would go below zero, an event for an unknown entry or an
// entry outside the five categories is logged once and changes nothing else.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Game/Windows/Party/PtSearchInternal.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/GmClockApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <iterator>

namespace {

// Shows the advertised parties as a two-level frame list and edits the player's own advertisement.
// PtSearchPartyList holds one PtSearchCategory item per category under the category's number, and
// a category holds one row per party under the party's id, so ids alone lead from an event to its
// row. Game events enter at the party list, which routes them to a category by message and then
// shows or hides that category by its count of unfiltered rows. Selections climb the other way as
// notifications, and the party list merges them into a single selection.
constexpr uint32_t kPtSlViewStyle = 0x20000, kPtSlListStyle = 0x4000;
constexpr uint32_t kPtSlPlaceHeader = 0x130, kPtSlPlaceView = 0x60, kPtSlMeasureHeader = 0x114, kPtSlMeasureView = 0x130;
constexpr uint32_t kPtScHeaderStyle = 0x300, kPtScListStyle = 0x4200;
constexpr uint32_t kPtScHeaderSetOpen = 72, kPtScHeaderText = 73, kPtScHeaderToggled = 6;
constexpr uint32_t kPtScPlaceHeader = 0x130, kPtScPlaceList = 0x60, kPtScMeasure = 0x130;
constexpr uint32_t kPtScItemDouble = 8, kPtScRowMark = 73, kPtScListRemove = 72;
// Indexed by category number, so category 4 maps to preference 38. The stored value means closed:
// true folds the category, false opens it.
constexpr uint32_t kPtCategoryPrefs[PT_SEARCH_CATEGORIES] = {39, 40, 41, 42, 38};

// Turns the room on offer into a measuring rectangle. A zero width or height counts as no limit:
// 300 by 0 gives {0, 0, 300, CTL_LAYOUT_UNLIMITED}.
FrRect PtSlRoom(const FrPreferredSizeRec* rec) {
  return FrRect{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
                rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
}

// Calls f with the frame and the id of each item. Recount and Refilter depend on the walk reaching
// hidden rows as well as visible ones.
template <typename F>
void PtSlForEachItem(FrId list, F&& f) {
  int32_t id = 0;
  FrId next = 0;
  for (FrId item = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); item; item = next) {
    // The next step overwrites id, so the current value is kept aside for f.
    const int32_t current = id;
    // The successor is fetched before f runs, so f may change or remove the item it is given, but
    // it must not remove the one after it.
    next = CtlFrameListStep(list, CTL_FLIST_NEXT, current, &id);
    f(item, current);
  }
}

// ---- Row order: both sets first, then B only, then A only, then the rest; then the sort key.
uint32_t PtSlRank(uint32_t party) {
  const bool a = PyCliSearchSetA(party) != 0, b = PyCliSearchSetB(party) != 0;
  return a && b ? 0 : b ? 1 : a ? 2 : 3;
}

// Order callback for the category's list: 1 when a belongs after b, otherwise 0. Ties also give 0,
// in both directions.
int PtSlCompare(FrId a, FrId b) {
  // Rows are added with the party id as their child id, so the id is enough to look up everything
  // the order needs.
  const uint32_t pa = uint32_t(FrGetChildId(a)), pb = uint32_t(FrGetChildId(b));
  const uint32_t ra = PtSlRank(pa), rb = PtSlRank(pb);
  // The rank decides before the key: a party in both sets with key 900 comes ahead of a party in
  // neither set with key 5.
  if (ra != rb) return ra > rb ? 1 : 0;
  const PyCliSearchEntry* ea = PyCliFindSearchEntry(pa);
  const PyCliSearchEntry* eb = PyCliFindSearchEntry(pb);
  // A party whose entry has gone gets key 0, which puts it ahead of larger keys within its rank.
  const uint32_t ka = ea ? PtSearchSortKey(ea) : 0, kb = eb ? PtSearchSortKey(eb) : 0;
  return ka > kb ? 1 : 0;
}

// ---- Category ------------------------------------------------------------------------------
class PtSearchCategory : public UiCtlInstance {
 public:
  // The datum points at the creator's loop variable, so the number itself is copied and the
  // pointer is not kept. A missing or too large number becomes category 0, which keeps the later
  // text and preference lookups in range.
  void OnAttach(uintptr_t p) override {
    const auto* category = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p));
    EDASSERTMSG(category && *category < PT_SEARCH_CATEGORIES, "PtSearchCategory: created without its category");
    category_ = category ? *category : 0;
    const FrId header = FrCreate(frameId, kPtScHeaderStyle, PT_SCAT_CHILD_HEADER, UiCtlGroupHeaderProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(PtCategoryTextId(category_))), u"Header");
    const FrId list = FrCreate(frameId, kPtScListStyle, PT_SCAT_CHILD_LIST, CtlFrameListSelectProc, 0, u"Parties");
    FrSetMouseMask(list, 0, ~0u);
    // The preference holds the closed state, hence the negation. Header and list are both set from
    // it, so the arrow state and the visible rows start out in agreement.
    const bool open = !PrGetBool(PtCategoryPref(category_));
    FrSendMsg(header, kPtScHeaderSetOpen, open ? 1 : 0, 0);
    FrShow(list, open ? 1 : 0);
    FrSetMouseMask(frameId, 0, ~0u);
    // Both counts are still zero here. Rows that are added quietly afterwards do not touch this
    // text until PT_SCAT_MSG_SORT arrives.
    Header();
  }

  // Handles the header's toggle here and translates the list's notifications for the party list
  // through PtSearchPassListNotify.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == PT_SCAT_CHILD_HEADER) {
      if (n->code != kPtScHeaderToggled) return;
      // p1 is the new open state and is stored inverted, matching the read in OnAttach: opening
      // writes 0, closing writes 1.
      PrSetBool(PtCategoryPref(category_), n->p1 ? 0 : 1);
      FrShow(List(), n->p1 ? 1 : 0);
      // Showing or hiding the list changes the height this category asks for in OnPreferredSize,
      // so the layout has to be requested again.
      FrRequestLayout(frameId);
      FrRefreshPlacement(frameId);
      return;
    }
    if (n->childId == PT_SCAT_CHILD_LIST) PtSearchPassListNotify(frameId, n, kPtScItemDouble);
  }

  // The header is placed first and the list takes what remains of the same rectangle.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(FrGetChild(frameId, PT_SCAT_CHILD_HEADER), kPtScPlaceHeader, &r, nullptr);
    // A closed category has a hidden list, which gets no place.
    if (FrIsVisible(List())) FrPlaceInRect(List(), kPtScPlaceList, &r, nullptr);
  }

  // Measures in the order OnLayout places, adding into one size. A closed category asks for its
  // header's room only.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r = PtSlRoom(rec);
    Vec2 used{0, 0};
    FrMeasureInRect(FrGetChild(frameId, PT_SCAT_CHILD_HEADER), kPtScMeasure, &r, &used, nullptr);
    if (FrIsVisible(List())) FrMeasureInRect(List(), kPtScMeasure, &r, &used, nullptr);
    *rec->answer = used;
  }

  // Message interface for the party list. Queries give their answer both as the return value and
  // through the slot in r; the party list reads the slot.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case PT_SCAT_MSG_ADD:
      case PT_SCAT_MSG_ADD_QUIET: {
        const auto* rec = reinterpret_cast<const PtSearchRowRec*>(p);
        EDASSERTMSG(rec, "PtSearchCategory: an add without its record");
        // Both add messages run the same code. The quiet one skips the header text, so a bulk fill
        // formats it once at the sort and not once per row.
        if (rec) Add(rec->party, message == PT_SCAT_MSG_ADD);
        return 0;
      }
      case PT_SCAT_MSG_MARK_OWN: MarkOwn(uint32_t(p)); return 0;
      case PT_SCAT_MSG_PARTY_SIZE:
        PtSlForEachItem(List(), [&](FrId row, int32_t) { FrSendMsg(row, PT_SENTRY_MSG_SIZE, p, 0); });
        return 0;
      case PT_SCAT_MSG_SORT:
        // Hands the list PtSlCompare as its order. The header text is refreshed here too, because
        // quiet adds have left it behind.
        FrSendMsg(List(), 84, reinterpret_cast<uintptr_t>(&PtSlCompare), 0);
        Header();
        return 0;
      case PT_SCAT_MSG_SHOWN: return Answer(r, shown_);
      case PT_SCAT_MSG_TOTAL: return Answer(r, total_);
      case PT_SCAT_MSG_REMOVE: return Answer(r, Remove(uint32_t(p)) ? 1 : 0);
      case PT_SCAT_MSG_SELECT_FIRST: {
        int32_t id = 0;
        // Steps over shown rows only, so a row the filter hides cannot become the first selection.
        // The answer is the party id, or 0 when no row is shown.
        const FrId first = CtlFrameListStepShown(List(), CTL_FLIST_FIRST, 0, &id);
        if (first) CtlSendMsg88(List(), uintptr_t(uint32_t(id)));
        return Answer(r, first ? uint32_t(id) : 0);
      }
      case PT_SCAT_MSG_STATE: State(reinterpret_cast<const PtSearchStateRec*>(p)); return 0;
      case PT_SCAT_MSG_SELECT:
        // Party 0 clears the selection. Another id is selected only when its row exists and is
        // visible; otherwise the list stays as it is.
        if (!p) CtlSendMsg86(List());
        else if (Row(uint32_t(p)) && FrIsVisible(Row(uint32_t(p)))) CtlSendMsg88(List(), p);
        return 0;
      case PT_SCAT_MSG_UPDATE_ALL:
        PtSlForEachItem(List(), [&](FrId row, int32_t) { FrSendMsg(row, PT_SENTRY_MSG_CHANGED, p, 0); });
        return 0;
      case PT_SCAT_MSG_REFILTER: Refilter(); return 0;
      case PT_SCAT_MSG_UPDATE: {
        const auto* rec = reinterpret_cast<const PtSearchRowRec*>(p);
        // A missing record and a missing row both end in the answer 0, which tells the party list
        // that this category does not hold the party.
        const FrId row = rec ? Row(rec->party) : 0;
        if (row) FrSendMsg(row, PT_SENTRY_MSG_CHANGED, rec->value, 0);
        return Answer(r, row ? 1 : 0);
      }
      default: return 0;
    }
  }

 private:
  // Writes the slot when the caller gave one and returns the same value, so a caller may pass 0
  // for r.
  static uint32_t Answer(uintptr_t r, uint32_t value) {
    if (r) *reinterpret_cast<uint32_t*>(r) = value;
    return value;
  }
  FrId List() const { return FrGetChild(frameId, PT_SCAT_CHILD_LIST); }
  // Party 0 means no party and is not looked up, so MarkOwn may be called with 0 to drop the mark.
  FrId Row(uint32_t party) const { return party ? CtlFrameListGetItem(List(), int32_t(party)) : 0; }

  // Whether the filter hides the party: only in territory 2, for a party in
  // neither set whose language differs from the player's, unless
  // preference 43 widens the filter.
  static bool Hidden(uint32_t party) {
    // The sets are tested before the entry is looked up, so a party the player has dealings with
    // stays visible whatever its language is. A missing entry is logged only for a party that
    // could be hidden at all.
    if (!PtTerritoryIs2() || PyCliSearchSetA(party) || PyCliSearchSetB(party) || PrGetBool(PT_PREF_SEARCH_FILTER))
      return false;
    const PyCliSearchEntry* e = PyCliFindSearchEntry(party);
    if (!e) {
      LogMsg(2, "PtSearchCategory: party %u has no search entry; shown", party);
      return false;
    }
    // The entry's language is compared with the player's mission block: 2 against 2 is shown, 2
    // against 0 is hidden.
    return int32_t(PtSearchLanguage(e)) != MsCliGetMissionBlock();
  }

  // Rebuilds the title from the counts, so it has to run after every change to shown_ or total_
  // that should be seen.
  void Header() {
    const wchar* name = TextFromId(PtCategoryTextId(category_));
    // With 7 rows of which 3 are hidden the text gets 4 and 7. With none hidden it gets the total
    // 7 alone.
    const wchar* text = shown_ < total_ ? TextFormatId(PT_TEXT_CATEGORY_SHOWN, 10, name, 1, shown_, 2, total_, 0)
                                        : TextFormatId(PT_TEXT_CATEGORY_COUNT, 10, name, 1, total_, 0);
    FrSendMsg(FrGetChild(frameId, PT_SCAT_CHILD_HEADER), kPtScHeaderText, reinterpret_cast<uintptr_t>(text), 0);
  }

  // Adds one row and keeps both counts in step with it. The party id is the item id, so a second
  // add of the same party is refused and not counted twice.
  void Add(uint32_t party, bool header) {
    if (!party || Row(party)) {
      LogMsg(2, "PtSearchCategory %u: party %u added twice or without id; ignored", category_, party);
      return;
    }
    // The record is a local, so the row has to take the party id out of it while it is being
    // created.
    const uint32_t record[1] = {party};
    const FrId row = CtlFrameListAddFrame(List(), 0, int32_t(party), PtSearchPartyProc, reinterpret_cast<uintptr_t>(record));
    if (!row) return;
    // Counted only once the frame exists; a failed creation leaves both counts untouched.
    ++total_;
    if (Hidden(party))
      CtlFrameListShowItem(List(), int32_t(party), 0);
    else
      ++shown_;
    if (header) Header();
  }

  // Returns whether this category held the party, which lets the party list ask the categories in
  // turn.
  bool Remove(uint32_t party) {
    const FrId row = Row(party);
    if (!row) return false;
    // The visibility has to be read before the row is removed, because it decides whether shown_
    // drops along with total_.
    const bool wasShown = FrIsVisible(row) != 0;
    FrSendMsg(List(), kPtScListRemove, party, 0);
    // The counts are unsigned, so a decrement at zero would wrap to a huge number. With total 5
    // and shown 3, removing a hidden row gives 4 and 3, and removing a visible one gives 4 and 2.
    if (total_ == 0 || (wasShown && shown_ == 0)) {
      LogMsg(2, "PtSearchCategory %u: a count would go below zero; counted again", category_);
      // The row has already been removed at this point, so the new count leaves it out and no
      // decrement follows.
      Recount();
    } else {
      --total_;
      if (wasShown) --shown_;
    }
    Header();
    return true;
  }

  // Derives both counts from the rows themselves, for the cases in which the running counts cannot
  // be right.
  void Recount() {
    total_ = shown_ = 0;
    PtSlForEachItem(List(), [&](FrId row, int32_t) {
      ++total_;
      if (FrIsVisible(row)) ++shown_;
    });
  }

  // Moves the own-party mark to the given party. The sets of all rows are cleared first, because
  // they describe dealings with the previous own search entry. The party list sends this to all
  // five categories, so marked_ may name a party whose row is in another category.
  void MarkOwn(uint32_t party) {
    // No bits to set and a full mask: the same pair that the party list sends when a mark is taken
    // back.
    const PtSearchStateRec clear{0, 0, 0, ~0u};
    PtSlForEachItem(List(), [&](FrId row, int32_t) { FrSendMsg(row, PT_SENTRY_MSG_SETS, reinterpret_cast<uintptr_t>(&clear), 0); });
    if (const FrId row = Row(party)) FrSendMsg(row, kPtScRowMark, 1, 0);
    // Without this test, a repeat of the same own party would take away the mark that was set just
    // above.
    if (marked_ != party)
      if (const FrId row = Row(marked_)) FrSendMsg(row, kPtScRowMark, 0, 0);
    marked_ = party;
    // Rows are told to update last, after their sets and the mark have changed.
    PtSlForEachItem(List(), [&](FrId row, int32_t) { FrSendMsg(row, PT_SENTRY_MSG_UPDATE, 0, 0); });
  }

  // Applies a changed mark to one row. The mark can also alter the filter's verdict, since Hidden
  // spares parties in either set: a party in another language appears when it is marked and may
  // vanish when the mark goes.
  void State(const PtSearchStateRec* rec) {
    EDASSERTMSG(rec, "PtSearchCategory: a state change without its record");
    const FrId row = rec ? Row(rec->party) : 0;
    if (!row) {
      LogMsg(2, "PtSearchCategory %u: a state change for party %u without a row; ignored", category_, rec ? rec->party : 0);
      return;
    }
    FrSendMsg(row, PT_SENTRY_MSG_SETS, reinterpret_cast<uintptr_t>(rec), 0);
    FrSendMsg(List(), 81, uintptr_t(rec->party), 0);
    const bool hidden = Hidden(rec->party), wasShown = FrIsVisible(row) != 0;
    // Leaves when the row is already as the filter wants it: hidden and not visible, or not hidden
    // and visible. The counts and the title are then still right.
    if (hidden == !wasShown) return;
    CtlFrameListShowItem(List(), int32_t(rec->party), hidden ? 0 : 1);
    if (hidden) {
      // Guards the unsigned count against wrapping. The row has been hidden by now, so the new
      // count already leaves it out.
      if (shown_ == 0) Recount();
      else --shown_;
    } else {
      ++shown_;
    }
    Header();
  }

  // Applies the filter again to all rows, after the preference or the own party has changed.
  // shown_ is rebuilt from zero, while total_ stays because no row comes or goes.
  void Refilter() {
    shown_ = 0;
    PtSlForEachItem(List(), [&](FrId row, int32_t id) {
      const bool hidden = Hidden(uint32_t(id));
      // True for a visible row that must go and for a hidden row that must appear; rows that are
      // already right are not touched.
      if ((FrIsVisible(row) != 0) == hidden) CtlFrameListShowItem(List(), id, hidden ? 0 : 1);
      if (!hidden) ++shown_;
    });
    Header();
  }

  // PT_CATEGORY_END until OnAttach has read the number.
  uint32_t category_ = PT_CATEGORY_END;
  // marked_ is the party that carries the own mark, 0 for none. shown_ counts the rows the filter
  // lets through and does not exceed total_.
  uint32_t marked_ = 0, total_ = 0, shown_ = 0;
};

// ---- Column header row -----------------------------------------------------------------------
constexpr uint32_t kPtShTextStyle = 3, kPtShPlaceDivider = 0x21, kPtShPlaceColumn = 0x94, kPtShPlaceRest = 0x30;
// The indent applies once before the first column and the gap after each of the three fixed ones.
constexpr float kPtShIndent = 38, kPtShGap = 2;
// Widths of the leader, size and district columns in that order; the description gets the rest.
// With indent and gaps the columns start at 38, 240, 292 and 354.
constexpr float kPtShWidths[] = {200, 50, 60};

// Draws the titles over the list. Child 0 is the divider and children 1 to 4 are the columns from
// left to right; OnLayout finds them by these numbers.
class PtSearchHeaderRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetTextStyle(frameId, kPtShTextStyle);
    FrCreate(frameId, 0, 0, UiCtlDividerProc, 0, u"Divider");
    const std::pair<uint32_t, uint32_t> columns[] = {{PT_TEXT_COLUMN_LEADER, 0x82000},
                                                    {PT_TEXT_COLUMN_SIZE, 0x84000},
                                                    {PT_TEXT_COLUMN_DISTRICT, 0x84000},
                                                    {PT_TEXT_COLUMN_DESCRIPTION, 0x82000}};
    // Starts at 1 because the divider already has id 0. The order of the array therefore fixes
    // which width a column gets.
    int32_t id = 1;
    for (auto [text, style] : columns)
      FrCreate(frameId, style, id++, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(text)), nullptr);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(FrGetChild(frameId, 0), kPtShPlaceDivider, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_X, &r, kPtShIndent);
    // Column i is child i + 1. The columns are cut one after another from the same rectangle, so
    // their order matters and the description must come last.
    for (int32_t i = 0; i < 3; ++i) {
      FrSizeSpec spec{};
      spec.flags = 1;
      spec.width = kPtShWidths[i];
      FrPlaceInRect(FrGetChild(frameId, i + 1), kPtShPlaceColumn, &r, &spec);
      FrInsetRect(FR_PLACE_MIN_X, &r, kPtShGap);
    }
    FrPlaceInRect(FrGetChild(frameId, 4), kPtShPlaceRest, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // Takes the whole width on offer and the height of one text line plus 6.
    if (rec && rec->answer) *rec->answer = Vec2{rec->availWidth, FrGetLineHeight(frameId) + 6};
  }
};

// ---- Party list --------------------------------------------------------------------------------
class PtSearchPartyList : public UiCtlInstance {
 public:
  // Builds the empty categories, fills them from the party client's table, sorts them, selects the
  // first row and only then listens for events. The sort has to come before SelectFirst, or the
  // selected row would not be the top one.
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, 0, PT_SLIST_CHILD_HEADER, PtSearchHeaderRowProc, 0, u"Header");
    const FrId view = FrCreate(frameId, kPtSlViewStyle, PT_SLIST_CHILD_VIEW, UiCtlViewProc, 0, u"View");
    FrAddHandler(view, UiCtlPanelProc, 0);
    CtlViewCreateContent(view, kPtSlListStyle, CtlFrameListProc, 0);
    for (uint32_t pos = 0; pos < PT_SEARCH_CATEGORIES; ++pos) {
      const uint32_t category = PtCategoryAt(pos);
      // Items are added in display order but carry the category number as their id, so the rest of
      // the class can address a category without knowing its position.
      const FrId c = CtlFrameListAddFrame(List(), 0, int32_t(category), PtSearchPartyCategoryProc,
                                          reinterpret_cast<uintptr_t>(&category));
      // Categories start hidden; Visibility shows those that receive an unfiltered row.
      FrShow(c, 0);
    }
    uint32_t cursor = 0;
    // The cursor starts at 0 and is advanced by the client until no entry is left.
    while (const PyCliSearchEntry* e = PyCliNextSearchEntry(&cursor)) {
      const uint32_t category = PtSearchCategoryOf(e);
      // Category answers 0 for a number outside the five, so such an entry is logged and skipped,
      // and the fill goes on.
      if (!Category(category)) {
        LogMsg(2, "PtSearchPartyList: party %u in category %u; not listed", PtSearchId(e), category);
        continue;
      }
      const PtSearchRowRec rec{PtSearchId(e), 1};
      FrSendMsg(Category(category), PT_SCAT_MSG_ADD_QUIET, reinterpret_cast<uintptr_t>(&rec), 0);
      Visibility(category, false);
    }
    // Sorts each category once and also writes the titles that the quiet adds left out.
    for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) FrSendMsg(Category(c), PT_SCAT_MSG_SORT, 0, 0);
    SelectFirst();
    // Covers the whole range, so the search event numbers must stay consecutive from Added to
    // MarkedByOwn. OnEvent ignores those it has no case for.
    for (uint32_t e = GameEvtPartySearchAdded::kNumber; e <= GameEvtPartySearchMarkedByOwn::kNumber; ++e) FrListen(frameId, e);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // Notifications that arrive while the class itself changes a selection are dropped. Otherwise
    // clearing the old category would report party 0 and wipe out the choice just made.
    if (!n || n->childId != PT_SLIST_CHILD_VIEW || n->code != CTL_NOTIFY_FLIST_ITEM || selecting_) return;
    // The outer record comes from the view; its p1 points at the category's own notification,
    // whose childId is the category and whose p1 is the party.
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (!item) return;
    if (item->code == PT_SEARCH_NOTIFY_ACTIVATE) FrNotifyParent(frameId, PT_SEARCH_NOTIFY_ACTIVATE, 0, 0);
    else if (item->code == PT_SEARCH_NOTIFY_SELECTION) Select(uint32_t(item->childId), uint32_t(item->p1), true);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    const FrId view = FrGetChild(frameId, PT_SLIST_CHILD_VIEW);
    FrRect header = r;
    // Shifts the titles by the view's left margin, so that they line up with the rows inside it.
    header.x0 += FrGetMargins(view).x0;
    FrPlaceInRect(FrGetChild(frameId, PT_SLIST_CHILD_HEADER), kPtSlPlaceHeader, &header, nullptr);
    // Only the height left under the header is taken over. Copying the whole rectangle would push
    // the view in by its own margin.
    r.y1 = header.y1;
    FrPlaceInRect(view, kPtSlPlaceView, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r = PtSlRoom(rec);
    Vec2 used{0, 0};
    FrMeasureInRect(FrGetChild(frameId, PT_SLIST_CHILD_HEADER), kPtSlMeasureHeader, &r, &used, nullptr);
    FrMeasureInRect(FrGetChild(frameId, PT_SLIST_CHILD_VIEW), kPtSlMeasureView, &r, &used, nullptr);
    *rec->answer = used;
  }

  // Answers the window's requests; anything else is treated as a game event, because events arrive
  // as messages too.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case PT_SLIST_MSG_SELECTION:
        EDASSERTMSG(r, "PtSearchPartyList: message 70 without its slot");
        if (r) *reinterpret_cast<uint32_t*>(r) = selected_;
        return 0;
      case PT_SLIST_MSG_PARTY_SIZE:
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) FrSendMsg(Category(c), PT_SCAT_MSG_PARTY_SIZE, p, 0);
        return 0;
      case PT_SLIST_MSG_REFILTER:
        // Refilters the rows first and then decides per category whether it still has something to
        // show.
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) Visibility(c, true);
        return 0;
      default: OnEvent(message, p); return 0;
    }
  }

 private:
  FrId List() const { return CtlViewGetContent(FrGetChild(frameId, PT_SLIST_CHILD_VIEW)); }
  // Gives 0 for a number outside the five, and callers use that as their range check.
  FrId Category(uint32_t c) const { return c < PT_SEARCH_CATEGORIES ? CtlFrameListGetItem(List(), int32_t(c)) : 0; }

  // Shows the category only while it has rows that pass the filter. Call it after a change to a
  // category's rows; with refilter set, the rows are filtered again before they are counted.
  void Visibility(uint32_t c, bool refilter) {
    const FrId cat = Category(c);
    if (!cat) return;
    if (refilter) FrSendMsg(cat, PT_SCAT_MSG_REFILTER, 0, 0);
    uint32_t shown = 0;
    FrSendMsg(cat, PT_SCAT_MSG_SHOWN, 0, reinterpret_cast<uintptr_t>(&shown));
    CtlFrameListShowItem(List(), int32_t(c), shown > 0 ? 1 : 0);
  }

  // Selects the first shown row of the first category that has one. It sends no notification; the
  // window asks for the result with PT_SLIST_MSG_SELECTION.
  void SelectFirst() {
    selecting_ = true;
    uint32_t category = PT_CATEGORY_END, party = 0;
    // Stops as soon as a category answers with a party. If none does, Select receives
    // PT_CATEGORY_END and 0, which means no selection.
    for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES && !party; ++c) {
      const FrId cat = Category(c);
      if (!FrIsVisible(cat)) continue;
      FrSendMsg(cat, PT_SCAT_MSG_SELECT_FIRST, 0, reinterpret_cast<uintptr_t>(&party));
      if (party) category = c;
    }
    selecting_ = false;
    Select(category, party, false);
  }

  // Keeps the selection single across lists that know nothing of each other: the new category
  // selects its row, then the one that held the selection before clears its own. Party 0 clears
  // the given category as well.
  void Select(uint32_t category, uint32_t party, bool notify) {
    selecting_ = true;
    if (category != PT_CATEGORY_END) FrSendMsg(Category(category), PT_SCAT_MSG_SELECT, party, 0);
    // The same category is left out, because clearing it would undo the selection made above.
    if (selCategory_ != PT_CATEGORY_END && selCategory_ != category)
      FrSendMsg(Category(selCategory_), PT_SCAT_MSG_SELECT, 0, 0);
    selecting_ = false;
    selCategory_ = category;
    selected_ = party;
    if (notify) FrNotifyParent(frameId, PT_SEARCH_NOTIFY_SELECTION, party, 0);
  }

  // The category that holds the party; PT_CATEGORY_END when none does.
  uint32_t Holder(uint32_t party) const {
    // Looks into each category's list directly, which works because rows use the party id as their
    // item id.
    for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c)
      if (Category(c) && CtlFrameListGetItem(FrGetChild(Category(c), PT_SCAT_CHILD_LIST), int32_t(party))) return c;
    return PT_CATEGORY_END;
  }

  // Files the party under the category its entry names now and then shows that category if the row
  // passes the filter.
  void AddEntry(const PyCliSearchEntry* e) {
    const uint32_t c = PtSearchCategoryOf(e);
    if (!Category(c)) {
      LogMsg(2, "PtSearchPartyList: party %u in category %u; not listed", PtSearchId(e), c);
      return;
    }
    const PtSearchRowRec rec{PtSearchId(e), 0};
    FrSendMsg(Category(c), PT_SCAT_MSG_ADD, reinterpret_cast<uintptr_t>(&rec), 0);
    Visibility(c, false);
  }

  // Tries the categories one by one and does not consult the entry. After a change of category the
  // entry already names the new one while the row still sits in the old one.
  bool RemoveParty(uint32_t party) {
    for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) {
      uint32_t found = 0;
      FrSendMsg(Category(c), PT_SCAT_MSG_REMOVE, party, reinterpret_cast<uintptr_t>(&found));
      if (found) {
        Visibility(c, false);
        return true;
      }
    }
    return false;
  }

  // Sends a row its changed mark, with set holding the bits to add and mask the bits to drop. An
  // added mark uses mask 0 and a withdrawn one uses set 0 with a full mask.
  void Mark(uint32_t party, uint32_t set, uint32_t mask) {
    const PyCliSearchEntry* e = PyCliFindSearchEntry(party);
    const uint32_t c = e ? PtSearchCategoryOf(e) : PT_CATEGORY_END;
    if (!e || !Category(c)) {
      LogMsg(2, "PtSearchPartyList: a search mark for party %u without an entry or category; ignored", party);
      return;
    }
    const PtSearchStateRec rec{party, 1, set, mask};
    FrSendMsg(Category(c), PT_SCAT_MSG_STATE, reinterpret_cast<uintptr_t>(&rec), 0);
    // The mark may have shown or hidden the category's last row.
    Visibility(c, false);
  }

  void OnEvent(uint32_t message, uintptr_t p) {
    switch (message) {
      case GameEvtPartySearchAdded::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtPartySearchAdded>(p);
        if (rec && rec->entry) AddEntry(rec->entry);
        break;
      }
      case GameEvtPartySearchOwn::kNumber: {
        const uint32_t own = GameEvtValueOf<GameEvtPartySearchOwn>(p);
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) FrSendMsg(Category(c), PT_SCAT_MSG_MARK_OWN, own, 0);
        // A new own party changes which parties count as marked, so the filter has to judge all
        // rows again.
        for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) Visibility(c, true);
        break;
      }
      case GameEvtPartySearchRemoved::kNumber: {
        const uint32_t party = GameEvtValueOf<GameEvtPartySearchRemoved>(p);
        if (!RemoveParty(party)) LogMsg(2, "PtSearchPartyList: party %u removed without a row; ignored", party);
        break;
      }
      case GameEvtPartySearchChanged::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtPartySearchChanged>(p);
        if (!rec || !rec->entry) break;
        const PyCliSearchEntry* e = rec->entry;
        const uint32_t party = PtSearchId(e), own = PyCliGetOwnSearchId();
        const PtSearchRowRec update{party, rec->mask};
        uint32_t held = 0;
        // The update goes to the category the entry names now. If the row still sits in another
        // one, held stays 0.
        if (const FrId cat = Category(PtSearchCategoryOf(e)))
          FrSendMsg(cat, PT_SCAT_MSG_UPDATE, reinterpret_cast<uintptr_t>(&update), reinterpret_cast<uintptr_t>(&held));
        // held 0 together with a category change means the row has to move. The own party is taken
        // out and added again even when the row is already in the right category.
        if ((rec->mask & PT_SEARCH_CHANGED_CATEGORY) && (party == own || !held)) {
          // Read before the removal, so that a selected party can be selected again in its new
          // place.
          const uint32_t was = selected_ == party ? selCategory_ : PT_CATEGORY_END;
          RemoveParty(party);
          AddEntry(e);
          // Selects again only if the party has a row now; AddEntry gives none for a category
          // outside the five.
          if (was != PT_CATEGORY_END && Holder(party) != PT_CATEGORY_END) Select(Holder(party), party, false);
        }
        // The own party's flag affects how the other rows present themselves, so all rows of all
        // categories are told.
        if ((rec->mask & PT_SEARCH_CHANGED_FLAG) && party == own)
          for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) FrSendMsg(Category(c), PT_SCAT_MSG_UPDATE_ALL, 2, 0);
        break;
      }
      case GameEvtPartySearchMarkedOwn::kNumber: Mark(GameEvtValueOf<GameEvtPartySearchMarkedOwn>(p), 1, 0); break;
      case GameEvtPartySearchUnmarked::kNumber: Mark(GameEvtValueOf<GameEvtPartySearchUnmarked>(p), 0, ~0u); break;
      case GameEvtPartySearchMarkedByOwn::kNumber: Mark(GameEvtValueOf<GameEvtPartySearchMarkedByOwn>(p), 2, 0); break;
      default: break;
    }
  }

  uint32_t selected_ = 0, selCategory_ = PT_CATEGORY_END;
  // True while this class sends selection messages itself; OnChildNotify ignores what comes back
  // during that time.
  bool selecting_ = false;
};

// ---- Description pane --------------------------------------------------------------------------
constexpr uint32_t kPtSdEditStyle = 0x20000, kPtSdDropStyle = 0x2300;
constexpr uint32_t kPtSdPlaceDrop = 0x86, kPtSdPlaceEdit = 0x22;
constexpr uint32_t kPtSdDropChosen = 6;

// Edits the text and category of the own advertisement. It posts nothing itself: Enter and a new
// category are reported to the window, which then fetches the content by message.
class PtSearchDescription : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId edit = FrCreate(frameId, kPtSdEditStyle, PT_SDESC_CHILD_EDIT, UiCtlEditSkinProc, 0, u"Description");
    // One more than the text length, the same size as the buffer the window passes for reading.
    FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, PT_SEARCH_TEXT_CHARS + 1, 0);
    FrSendMsg(edit, CTL_EDIT_MSG_SET_HINT, reinterpret_cast<uintptr_t>(TextFromId(PT_TEXT_DESCRIPTION_HINT)), 0);
    const FrId drop = FrCreate(frameId, kPtSdDropStyle, PT_SDESC_CHILD_CATEGORY, UiCtlDropListProc, 0, u"Category");
    // Items stand in display order and carry the category number as data, so a position has to be
    // translated before it is used as a category.
    for (uint32_t pos = 0; pos < PT_SEARCH_CATEGORIES; ++pos)
      CtlDropListAddItem(drop, TextFromId(PtCategoryTextId(PtCategoryAt(pos))), PtCategoryAt(pos));
    Reload(false);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == PT_SDESC_CHILD_EDIT && n->code == CTL_NOTIFY_EDIT_ENTER)
      FrNotifyParent(frameId, PT_SEARCH_NOTIFY_ACTIVATE, 0, 0);
    else if (n->childId == PT_SDESC_CHILD_CATEGORY && n->code == kPtSdDropChosen)
      FrNotifyParent(frameId, PT_SEARCH_NOTIFY_SELECTION, CtlDropListGetItemData(Drop(), int32_t(n->p1)), 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(Drop(), kPtSdPlaceDrop, &r, nullptr);
    FrPlaceInRect(Edit(), kPtSdPlaceEdit, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r = PtSlRoom(rec);
    Vec2 used{0, 0};
    FrMeasureInRect(Drop(), kPtSdPlaceDrop, &r, &used, nullptr);
    FrMeasureInRect(Edit(), kPtSdPlaceEdit, &r, &used, nullptr);
    *rec->answer = used;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case PT_SDESC_MSG_TEXT: {
        const auto* rec = reinterpret_cast<const PtSearchTextRec*>(p);
        EDASSERTMSG(rec && rec->buffer && rec->size, "PtSearchDescription: message 70 without its buffer");
        if (rec && rec->buffer && rec->size) CtlEditGetText(Edit(), rec->size, rec->buffer);
        return 0;
      }
      case PT_SDESC_MSG_LENGTH: {
        const uint32_t n = CtlEditGetTextLength(Edit());
        if (r) *reinterpret_cast<uint32_t*>(r) = n;
        return n;
      }
      case PT_SDESC_MSG_CATEGORY: {
        // A negative position means nothing is chosen and is answered with PT_CATEGORY_END.
        const int32_t at = CtlDropListGetSelection(Drop());
        const uint32_t c = at >= 0 ? CtlDropListGetItemData(Drop(), at) : PT_CATEGORY_END;
        if (r) *reinterpret_cast<uint32_t*>(r) = c;
        return c;
      }
      case PT_SDESC_MSG_RELOAD: Reload(p != 0); return 0;
      default: return 0;
    }
  }

 private:
  FrId Edit() const { return FrGetChild(frameId, PT_SDESC_CHILD_EDIT); }
  FrId Drop() const { return FrGetChild(frameId, PT_SDESC_CHILD_CATEGORY); }

  // Brings the controls in line with the own entry. Without an entry the category falls back to 1,
  // but a plain reload leaves a choice that was already made, so an event does not undo what the
  // leader has set.
  void Reload(bool clear) {
    uint32_t category = 1;
    const uint32_t own = PyCliGetOwnSearchId();
    if (const PyCliSearchEntry* e = own ? PyCliFindSearchEntry(own) : nullptr) {
      CtlEditSetText(Edit(), clear ? u"" : PtSearchText(e));
      category = PtSearchCategoryOf(e);
    } else {
      if (clear) CtlEditSetText(Edit(), u"");
      if (!clear && CtlDropListGetSelection(Drop()) >= 0) return;
    }
    // The drop list is set by position, which is -1 for an unknown category. The cast through
    // intptr_t keeps that sign at pointer width.
    CtlSendMsg81(Drop(), uintptr_t(intptr_t(PtCategoryPosition(category))));
  }
};

}  // namespace

// Reduces a list's notifications to the two the window understands: activation on the given
// double-click code, and selection with the item id, or 0 on deselection. n must not be null.
void PtSearchPassListNotify(FrId frame, const FrNotifyRec* n, uint32_t doubleCode) {
  if (n->code == CTL_NOTIFY_FLIST_ITEM) {
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (item && item->code == doubleCode) FrNotifyParent(frame, PT_SEARCH_NOTIFY_ACTIVATE, 0, 0);
  } else if (n->code == CTL_NOTIFY_FLIST_DESELECTED) {
    FrNotifyParent(frame, PT_SEARCH_NOTIFY_SELECTION, 0, 0);
  } else if (n->code == CTL_NOTIFY_FLIST_SELECTED) {
    FrNotifyParent(frame, PT_SEARCH_NOTIFY_SELECTION, n->p1, 0);
  }
}

uint32_t PtCategoryPref(uint32_t category) {
  EDASSERTMSG(category < PT_SEARCH_CATEGORIES, "PtCategoryPref: a category above 4");
  // A number above 4 reads the preference of category 0 and not memory past the table.
  return category < PT_SEARCH_CATEGORIES ? kPtCategoryPrefs[category] : kPtCategoryPrefs[0];
}

// Inverse of PtCategoryAt: finds the display position of a category, or -1 when no position shows
// it.
int32_t PtCategoryPosition(uint32_t category) {
  for (uint32_t pos = 0; pos < PT_SEARCH_CATEGORIES; ++pos)
    if (PtCategoryAt(pos) == category) return int32_t(pos);
  return -1;
}

// This proc and the three below bind a class to a frame. They are what the creators pass, since a
// frame takes a plain function.
uint32_t PtSearchPartyListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtSearchPartyList>(msg, p1, p2);
}
uint32_t PtSearchHeaderRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtSearchHeaderRow>(msg, p1, p2);
}
uint32_t PtSearchPartyCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtSearchCategory>(msg, p1, p2);
}
uint32_t PtSearchDescriptionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtSearchDescription>(msg, p1, p2);
}
