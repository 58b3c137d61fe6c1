// A skill list group: a collapsible header over a selectable list of entry
// frames, one per occurrence of a skill, kept in name order; laid out as a
// grid of icons or a stack of rows by the description form.
#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Controls/GmCtlSkListInternal.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

// Holds the entries of one group and stands between them and the group's parent. Control messages
// from the parent add, remove, select and restyle entries, and notifications from the entries and
// the header are passed up under the group's own codes. The child list sorts with GmSkGroupCompare
// and, for icons, places its items with the grid functions. Occurrence counts per skill give each
// entry its id, so Add and Remove must keep them in step with the list. A changed count only marks
// the caption, which is refreshed at the next measure or layout.
uint64_t g_gmSkListNameCompares = 0;

namespace {

constexpr uint32_t kGmSkGroupHeaderStyle = 768, kGmSkGroupEntriesStyle = 0x8300;
constexpr uint32_t kGmSkGroupCaption = 59833;
// Entry ids combine the skill with its occurrence number and must fit in 16 bits; Add asserts
// this.
constexpr uint32_t kGmSkGroupIdMax = 0xFFFF;
constexpr float kGmSkGroupIndent = 10;
// The header spans the top and takes its height off the rectangle (flags
// 0x130: 0x10 is the edge of greater y, the top, as y grows upwards); the
// entries fill what is left below it, their rows stacked from the top down.
constexpr uint32_t kGmSkGroupHeaderPlace = FR_PLACE_USE_Y | FR_PLACE_FILL_X | FR_PLACE_MAX_Y;
constexpr uint32_t kGmSkGroupFill = FR_PLACE_FILL_X | FR_PLACE_FILL_Y;
constexpr uint32_t kGmSkGroupHeaderOpened = 6;  // the header's notification: value 1 opened, 0 closed

// Entries compare by their name texts as 16-bit strings; the greater goes after.
// The entries' own names are read in place: a sort compares many times.
int GmSkGroupCompare(FrId a, FrId b) {
  ++g_gmSkListNameCompares;
  // Both start as empty strings, so a name that is not decoded yet compares as empty and sorts
  // first.
  const wchar* pa = u"";
  const wchar* pb = u"";
  FrSendMsg(a, GM_SKENTRY_NAME_VIEW, 0, reinterpret_cast<uintptr_t>(&pa));
  FrSendMsg(b, GM_SKENTRY_NAME_VIEW, 0, reinterpret_cast<uintptr_t>(&pb));
  while (*pa && *pa == *pb) ++pa, ++pb;
  // The first differing unit decides, and equal names give 0. "Fire" against "Fireball" compares
  // the closing zero with 'b' and gives 0; swapped it gives 1. Capitals come before small letters,
  // as 'Z' is 90 and 'a' is 97.
  return *pa > *pb;
}

// The entries in order, walked by the list's child order (a step by child
// id would search the children each time).
constexpr uint32_t kGmSkGroupOldest = 1, kGmSkGroupNewer = 5;

struct GmSkGrid {
  uint32_t columns, rows;
  Vec2 item;
};
// The first item's size stands for all, which holds because the group sends its entries one common
// form. An empty list still reports one column, so no caller divides by zero. Width 300 with items
// of 84 gives 3 columns, and 7 items then need (7 + 3 - 1) / 3 = 3 rows. A width below one item
// still gives one column.
GmSkGrid GmSkGroupGrid(const Array<FrId>* items, float width) {
  if (!items->Count()) return {1, 0, {0, 0}};
  const Vec2 item = FrGetPreferredSize((*items)[0], Vec2{0, 0});
  const uint32_t columns = item.x > 0 ? std::max(1u, uint32_t(std::floor(width / item.x))) : 1;
  return {columns, (items->Count() + columns - 1) / columns, item};
}

// Forms 0 and 1: rows of icons from the top, each row centred by its left margin.
void GmSkGroupGridPlace(const Array<FrId>* items, const float* layout) {
  const GmSkGrid g = GmSkGroupGrid(items, layout[0]);
  // Three columns of 84 in a width of 300 leave 48, so the margin is 24. A partly filled last row
  // uses the same margin and stays aligned with the columns above.
  const float margin = (layout[0] - float(g.columns) * g.item.x) / 2;
  for (uint32_t i = 0; i < items->Count(); ++i) {
    const uint32_t row = i / g.columns, column = i % g.columns;
    // Positions are lower left corners with y growing upwards, hence row + 1. In a height of 252,
    // row 0 of 84 high items starts at 168 and row 2 at 0.
    FrSetRect((*items)[i], Vec2{margin + float(column) * g.item.x, layout[1] - float(row + 1) * g.item.y}, g.item);
  }
}
// Uses the same grid as the placement, so the size asked for matches the cells laid out when the
// width is the same.
void GmSkGroupGridSize(const Array<FrId>* items, const FrPreferredSizeRec* rec) {
  const GmSkGrid g = GmSkGroupGrid(items, rec->availWidth);
  *rec->answer = Vec2{float(g.columns) * g.item.x, float(g.rows) * g.item.y};
}

class GmSkGroup : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmSkListGroupRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "GmCtlSkListGroup: a group without its record");
    key_ = rec->key;
    sortKey_ = rec->sortKey;
    if (rec->header)
      for (const wchar* c = rec->header; *c; ++c) header_.push_back(*c);
    // The closing zero is stored as part of the text, so a missing or empty header has size 1 and
    // gets no header frame below.
    header_.push_back(0);
    if (header_.size() > 1) {
      FrCreate(frameId, kGmSkGroupHeaderStyle, GM_SKGROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
               reinterpret_cast<uintptr_t>(Caption()), nullptr);
    }
    const FrId entries = FrCreate(frameId, kGmSkGroupEntriesStyle, GM_SKGROUP_CHILD_ENTRIES, CtlFrameListSelectProc, 0, nullptr);
    // The compare function is handed over before any entry exists, so the first additions are
    // already sorted.
    CtlSendMsg84(entries, reinterpret_cast<uintptr_t>(&GmSkGroupCompare));
    // The list stays hidden until the parent sends GM_SKGROUP_EXPANDED.
    FrShow(entries, 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId == GM_SKGROUP_CHILD_HEADER) {
      // The group does not open or close itself here; it asks the parent, which answers with
      // GM_SKGROUP_EXPANDED.
      if (rec->code == kGmSkGroupHeaderOpened) FrNotifyParent(frameId, GM_SKGROUP_NOTIFY_TOGGLE, 0, 0);
      return;
    }
    if (rec->childId != GM_SKGROUP_CHILD_ENTRIES) return;
    // Kept in a local because the parent may destroy the group while it handles a notification.
    const FrId self = frameId;
    switch (rec->code) {
      case CTL_NOTIFY_FLIST_SELECTED: {
        FrNotifyParent(self, GM_SKGROUP_NOTIFY_SELECTED, 0, 0);
        if (!FrExists(self)) return;
        // Read after the first notification, so a selection the parent has just changed or cleared
        // is reported as it now stands. Skill 0 means none.
        GmSkListRecord sel = Selection();
        if (sel.skill) FrNotifyParent(self, GM_SKGROUP_NOTIFY_RECORD, reinterpret_cast<uintptr_t>(&sel), 0);
        return;
      }
      case CTL_NOTIFY_FLIST_DESELECTED: FrNotifyParent(self, GM_SKGROUP_NOTIFY_CLEARED, 0, 0); return;
      case CTL_NOTIFY_FLIST_ITEM: {
        // The list wraps the entry's notification, so the inner record holds the real code. Its p1
        // and p2 go up unchanged, so the parent's answer lands directly in the entry's variable.
        const auto* item = reinterpret_cast<const FrNotifyRec*>(rec->p1);
        if (item->code == GM_SKENTRY_NOTIFY_DRAG_SIZE)
          FrNotifyParent(self, GM_SKGROUP_NOTIFY_DRAG_SIZE, item->p1, item->p2);
        else if (item->code == GM_SKENTRY_NOTIFY_MAY_DRAG)
          FrNotifyParent(self, GM_SKGROUP_NOTIFY_MAY_DRAG, item->p1, item->p2);
        else if (item->code == GM_SKENTRY_NOTIFY_RESORT)
          CtlSendMsg81(Entries(), uintptr_t(uint32_t(item->childId)));
        return;
      }
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    RefreshCaption();
    const auto* size = reinterpret_cast<const float*>(p);
    if (size[0] <= 0 || size[1] <= 0) return;
    FrRect rect{0, 0, size[0], size[1]};
    // The header takes its height off the rectangle first, and the entries get the remainder. A
    // group without a header gives them the full height.
    if (const FrId header = FrGetChild(frameId, GM_SKGROUP_CHILD_HEADER))
      FrPlaceInRect(header, kGmSkGroupHeaderPlace, &rect, nullptr);
    if (FrIsVisible(Entries())) {
      FrInsetRect(FR_PLACE_MIN_X, &rect, kGmSkGroupIndent);
      FrPlaceInRect(Entries(), kGmSkGroupFill, &rect, nullptr);
    }
  }

  void OnPreferredSize(uintptr_t p) override {
    RefreshCaption();  // the header is measured with the count it will show
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // A height of zero or less means no limit, replaced by a very large one so the header can be
    // measured.
    FrRect rect{0, 0, rec->availWidth, rec->availHeight > 0 ? rec->availHeight : 1e6f};
    Vec2 running{0, 0};
    if (const FrId header = FrGetChild(frameId, GM_SKGROUP_CHILD_HEADER))
      FrMeasureInRect(header, kGmSkGroupHeaderPlace, &rect, &running, nullptr);
    if (FrIsVisible(Entries())) {
      FrInsetRectAccum(FR_PLACE_MIN_X, &rect, kGmSkGroupIndent, &running);
      const Vec2 entries = FrGetPreferredSize(Entries(), Vec2{std::max(0.0f, rect.x1 - rect.x0), 0});
      running.x = std::max(running.x, entries.x + kGmSkGroupIndent);
      running.y += entries.y;
    }
    *rec->answer = running;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case GM_SKGROUP_DESELECTED: CtlSendMsg86(Entries()); break;
      case GM_SKGROUP_SELECTED: {
        int32_t selected = 0;
        // An existing selection is kept and its record reported again; otherwise the first entry
        // is selected. An empty group does neither.
        if (CtlFrameListGetSelection(Entries(), &selected)) {
          GmSkListRecord sel = Selection();
          FrNotifyParent(frameId, GM_SKGROUP_NOTIFY_RECORD, reinterpret_cast<uintptr_t>(&sel), 0);
          break;
        }
        int32_t first = 0;
        if (CtlFrameListStep(Entries(), CTL_FLIST_FIRST, 0, &first)) CtlSendMsg88(Entries(), uintptr_t(uint32_t(first)));
        break;
      }
      case GM_SKGROUP_ADD: Add(*reinterpret_cast<const GmSkListRecord*>(p)); break;
      case GM_SKGROUP_REMOVE: Remove(uint32_t(p)); break;
      case GM_SKGROUP_IS_EMPTY: Answer(r, count_ == 0 ? 1 : 0); break;
      case GM_SKGROUP_HEADER: {
        auto* out = reinterpret_cast<Array<wchar>*>(r);
        EDASSERT(out);
        out->SetCount(0);
        // The closing zero is copied too, so an empty header yields an array of one element.
        for (wchar c : header_) out->Add(c);
        break;
      }
      // The answer goes through p, not r, and is a zeroed record when nothing is selected.
      case GM_SKGROUP_SELECTION:
        EDASSERT(p);
        *reinterpret_cast<GmSkListRecord*>(p) = Selection();
        break;
      case GM_SKGROUP_COUNT: Answer(r, Occurrences(uint32_t(p))); break;
      case GM_SKGROUP_COLLECT: {
        auto* out = reinterpret_cast<std::vector<GmSkListRecord>*>(p);
        ForEachEntry([&](FrId e) {
          GmSkListRecord rec{};
          FrSendMsg(e, GM_SKENTRY_RECORD, 0, reinterpret_cast<uintptr_t>(&rec));
          // Appends without clearing, so a caller can gather several groups into one vector.
          out->push_back(rec);
        });
        break;
      }
      case GM_SKGROUP_SORT_KEY: Answer(r, sortKey_); break;
      case GM_SKGROUP_KEY: Answer(r, key_); break;
      case GM_SKGROUP_SELECT:
        // The first occurrence has the skill number itself as its id, so the skill can be passed
        // as the item to select.
        if (Occurrences(uint32_t(p))) CtlSendMsg88(Entries(), p);
        break;
      case GM_SKGROUP_OWNER:
        owner_ = uint32_t(p);
        ForEachEntry([&](FrId e) { FrSendMsg(e, GM_SKENTRY_OWNER, owner_, 0); });
        break;
      case GM_SKGROUP_FORM: SetForm(uint32_t(p)); break;
      case GM_SKGROUP_EXPANDED: SetExpanded(p != 0); break;
      default: break;
    }
    return 0;
  }

 private:
  FrId Entries() const { return FrGetChild(frameId, GM_SKGROUP_CHILD_ENTRIES); }
  static void Answer(uintptr_t r, uint32_t value) {
    EDASSERT(r);
    *reinterpret_cast<uint32_t*>(r) = value;
  }
  template <class F>
  void ForEachEntry(F f) const {
    const FrId list = Entries();
    // The next step starts from the current entry, so the callback must not destroy or move it.
    for (FrId e = FrGetRelative(list, kGmSkGroupOldest, 0); e; e = FrGetRelative(list, kGmSkGroupNewer, e)) f(e);
  }
  const wchar* Caption() const { return TextFormatId(kGmSkGroupCaption, 10, header_.data(), 1, count_, 0); }
  // The count in the caption changes with every entry, and a new caption
  // costs a decode: a fill of thousands of entries would decode it for each.
  // It is shown by the next layout, which every change asks for.
  void CaptionChanged() {
    captionStale_ = true;
    FrRequestLayout(frameId);
  }
  void RefreshCaption() {
    if (!captionStale_) return;
    // Cleared at once, so a measure followed by a layout sends the caption only one time per
    // change.
    captionStale_ = false;
    if (const FrId header = FrGetChild(frameId, GM_SKGROUP_CHILD_HEADER))
      FrSendMsg(header, 73, reinterpret_cast<uintptr_t>(Caption()), 0);
  }

  uint32_t Occurrences(uint32_t skill) const {
    auto it = occurrences_.find(skill);
    return it != occurrences_.end() ? it->second : 0;
  }

  GmSkListRecord Selection() const {
    GmSkListRecord rec{};
    int32_t child = 0;
    if (CtlFrameListGetSelection(Entries(), &child))
      FrSendMsg(CtlFrameListGetItem(Entries(), child), GM_SKENTRY_RECORD, 0, reinterpret_cast<uintptr_t>(&rec));
    return rec;
  }

  void Add(const GmSkListRecord& rec) {
    // The first copy of a skill gets the skill number as its id, the third gets it plus twice the
    // step. Ids stay distinct only while skill numbers are below the step.
    const uint32_t id = rec.skill + Occurrences(rec.skill) * GM_SKGROUP_ID_STEP;
    EDASSERTMSG(rec.skill && id <= kGmSkGroupIdMax, "GmCtlSkListGroup: an entry id beyond 16 bits");
    const FrId entry = CtlFrameListAddFrame(Entries(), FrTestStyle(frameId, GM_SKLIST_STYLE_NO_CARD) ? GM_SKLIST_STYLE_NO_CARD : 0, int32_t(id),
                                            GmCtlSkListEntryProc, reinterpret_cast<uintptr_t>(&rec));
    // A new entry starts without an owner, its tip made for none.
    if (owner_) FrSendMsg(entry, GM_SKENTRY_OWNER, owner_, 0);
    // An entry has no children until it receives a form, so one added after SetForm needs the
    // current form sent to it.
    FrSendMsg(entry, GM_SKENTRY_FORM, form_, 0);
    ++occurrences_[rec.skill];
    ++count_;
    CaptionChanged();
  }

  void Remove(uint32_t skill) {
    const uint32_t n = Occurrences(skill);
    EDASSERTMSG(n && count_, "GmCtlSkListGroup: removing a skill the group does not hold");
    // The highest occurrence goes, which keeps the ids free of gaps. Of three copies the one at
    // twice the step is removed, and the next Add uses that id again.
    FrSendMsg(Entries(), 72, skill + (n - 1) * GM_SKGROUP_ID_STEP, 0);
    // The skill leaves the map with its last copy, so the map holds only skills that are present.
    if (n == 1)
      occurrences_.erase(skill);
    else
      --occurrences_[skill];
    --count_;
    CaptionChanged();
  }

  void SetForm(uint32_t form) {
    // Stored for entries added later, which receive it in Add.
    form_ = form;
    ForEachEntry([&](FrId e) { FrSendMsg(e, GM_SKENTRY_FORM, form, 0); });
    const bool grid = form <= 1;
    // Forms 0 and 1 install the grid's placement and size functions as a pair. Other forms clear
    // both, and the list falls back to its own stacking.
    CtlSendMsg82(Entries(), grid ? reinterpret_cast<uintptr_t>(&GmSkGroupGridPlace) : 0);
    FrSendMsg(Entries(), 83, grid ? reinterpret_cast<uintptr_t>(&GmSkGroupGridSize) : 0, 0);
    FrRequestLayout(Entries());
    FrRequestLayout(frameId);
  }

  void SetExpanded(bool expanded) {
    expanded_ = expanded;
    if (const FrId header = FrGetChild(frameId, GM_SKGROUP_CHILD_HEADER)) FrSendMsg(header, 72, expanded ? 1 : 0, 0);
    FrShow(Entries(), expanded);
    FrRequestLayout(frameId);
  }

  // count_ is the sum of the occurrence counts, and owner_ 0 means no owner.
  uint32_t key_ = 0, sortKey_ = 0, owner_ = 0, count_ = 0, form_ = 3;
  bool expanded_ = false, captionStale_ = false;
  std::vector<wchar> header_;
  std::unordered_map<uint32_t, uint32_t> occurrences_;  // by skill
};

}  // namespace

uint32_t GmCtlSkListGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkGroup>(msg, p1, p2);
}
