// The drop list: a one-line field showing the chosen entry of a list of
// texts; opened, the entries show in a list control below or above it.
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlDropListInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {

// Control messages of the drop list.
enum : uint32_t {
  kMsgAdd = 70,
  kMsgAddFlagged = 71,
  kMsgClear = 72,
  kMsgClose = 73,
  kMsgCount = 74,
  kMsgPopupLook = 75,  // asked of its own handlers
  kMsgSelection = 76,
  kMsgItemText = 77,
  kMsgItemData = 78,
  kMsgOpen = 79,
  kMsgMaxHeight = 80,
  kMsgSelect = 81,
  kMsgCompare = 82,
  kMsgSetItemData = 83,
  kMsgDrawText = 84,  // asked of its own handlers
};

// Notifications to the parent.
enum : uint32_t { kNotifySelected = 6, kNotifyClosed = 7, kNotifyOpened = 8 };

constexpr int32_t kPopupChild = 0;
constexpr uint32_t kPopupStyle = FR_STYLE_MENU | FR_STYLE_POPUP | FR_STYLE_RELAYOUT_PARENT;
constexpr uint32_t kStyleTabStop = 0x1000;
constexpr uint32_t kStyleSingleLineRows = 0x2000;
constexpr uint32_t kTypeAheadTimer = 0;
constexpr float kTypeAheadSeconds = 1.0f;
constexpr float kArrowMargin = 16.0f;
constexpr uint32_t kTextLayer = 6;

// Serial ids of decode requests, shared by every drop list: a decoded text
// that arrives for an entry removed meanwhile names no entry at all.
uint32_t s_nextSerial = 0;

CDropList* ObjectOf(const FrMsgRec* msg) {
  CDropList* d = CtlObject<CDropList>(msg);
  EDASSERTMSG(d, "CtlDropList: no object");
  return d;
}

int32_t Count(const CDropList* d) { return int32_t(d->items.Count()); }

// No flag records that the list is open: the existence of this child is the state, so the two
// cannot disagree.
FrId PopupOf(FrId frame) { return FrGetChild(frame, kPopupChild); }

// Index -1 names the last entry; anything else must name an entry.
uint32_t CheckedIndex(const CDropList* d, int32_t index, bool lastForMinusOne) {
  // On an empty list -1 stays -1 and fails the assertion.
  if (lastForMinusOne && index == -1) index = Count(d) - 1;
  EDASSERTMSG(index >= 0 && index < Count(d), "CtlDropList: item index beyond the items");
  return uint32_t(index);
}

void RequestDecode(FrId frame, CtlDropListItem* item) {
  // The serial is set before the request, because a cached text comes back inside FrSetText and
  // TextArrived finds the entry by it. That answer may also sort the items, so `item` may point at
  // another entry once the call returns.
  item->serial = ++s_nextSerial;
  FrSetText(frame, item->text.Source(), item->serial);
}

// `addedBy` is 1 for ordinary entries and 0 for those of kMsgAddFlagged, whose rows in the open
// list are marked unselectable. The selection is left alone, so an entry added to an empty list
// does not become the choice by itself.
void AddItem(FrId frame, CDropList* d, const wchar* text, uint32_t value, uint32_t addedBy) {
  EDASSERTMSG(text, "CtlDropList: null text");
  CtlDropListItem* item = d->items.AddNew();
  item->value = value;
  item->addedBy = addedBy;
  item->text.SetSource(text);
  RequestDecode(frame, item);
}

void Refresh(FrId frame) {
  FrInvalidate(frame);
  FrRefreshPlacement(frame);
}

// ---- Selection ------------------------------------------------------------------

void HighlightRow(FrId frame, int32_t index) {
  // Moves only the open list's own highlight, not `selected`. The cast through intptr_t keeps the
  // sign of -1 in the message word.
  if (FrId popup = PopupOf(frame)) FrSendMsg(popup, CTL_LIST_SELECT, uintptr_t(intptr_t(index)), 0);
}

}  // namespace

void CtlDropListSetSelection(FrId frame, CDropList* d, int32_t index) {
  if (index == d->selected) return;
  d->selected = index;
  FrInvalidate(frame);
  // The parent's handler may destroy the frame, so the notification comes last, and callers test
  // FrExists before they touch the frame or `d` again.
  FrNotifyParent(frame, kNotifySelected, uintptr_t(intptr_t(index)), 0);
}

// ---- Sorting --------------------------------------------------------------------

namespace {

// Whether a must come after b; entries not yet decoded never do.
bool After(const CDropList* d, const CtlDropListItem& a, const CtlDropListItem& b) {
  const wchar* ta = a.Display();
  const wchar* tb = b.Display();
  // Any answer but 0 puts a after b. The comparison is a yes or no, not a three-way result: a
  // function that returned -1 for "before" would be taken as a yes.
  return ta && tb && d->compare(ta, a.value, tb, b.value) != 0;
}

}  // namespace

// Runs when a new comparison is set and after each decoded text, so the order can still change
// until the last text has come. Without a comparison the items stay where they are.
void CtlDropListSort(CDropList* d) {
  const uint32_t n = d->items.Count();
  if (!d->compare || n < 2) return;
  const bool hasChoice = d->selected >= 0 && d->selected < int32_t(n);
  // An index means nothing once the items move, so the chosen entry is remembered by its serial
  // and looked up again at the end. `selected` is then written directly: the choice is still the
  // same entry, and the parent gets no notification.
  const uint32_t chosen = hasChoice ? d->items[uint32_t(d->selected)].serial : 0;
  CtlDropListItem* items = d->items.Data();

  // Quicksort on ranges [lo, hi): the middle item is the pivot; the smaller
  // part is sorted first while the larger waits on the stack, which so never
  // holds more than log2(n) ranges.
  struct Range {
    uint32_t lo, hi;
  };
  Range stack[64];
  uint32_t depth = 0;
  Range r = {0, n};
  for (;;) {
    while (r.hi - r.lo > 1) {
      // The pivot waits at `lo` while the scans work on the rest; with four items the middle is 0
      // + 3 / 2 = 1.
      std::swap(items[r.lo], items[r.lo + (r.hi - 1 - r.lo) / 2]);
      const CtlDropListItem& pivot = items[r.lo];
      uint32_t i = r.lo, j = r.hi;
      // Both scans stop at an item that ties with the pivot. This keeps the two parts near the
      // same size when many entries compare alike, as undecoded ones do.
      for (;;) {
        // The bounds hold even when the caller's comparison contradicts itself.
        do ++i;
        while (i < r.hi && After(d, pivot, items[i]));
        do --j;
        while (j > r.lo && After(d, items[j], pivot));
        if (i >= j) break;
        std::swap(items[i], items[j]);
      }
      // Puts the pivot in its final place between the parts. Take B, D, F, A in alphabetical
      // order: D is moved to the front (D, B, F, A), F and A change places (D, B, A, F), and with
      // j at 2 this swap gives A, B, D, F. The ranges [0, 2) and [3, 4) remain.
      std::swap(items[r.lo], items[j]);
      const Range left = {r.lo, j}, right = {j + 1, r.hi};
      const bool leftFirst = left.hi - left.lo <= right.hi - right.lo;
      stack[depth++] = leftFirst ? right : left;
      r = leftFirst ? left : right;
    }
    if (!depth) break;
    r = stack[--depth];
  }

  // The choice stays with its entry (serials are unique).
  if (hasChoice) {
    for (uint32_t i = 0; i < n; ++i)
      if (items[i].serial == chosen) d->selected = int32_t(i);
  }
}

// ---- The open list --------------------------------------------------------------

namespace {

CtlDropListPopupLook AskPopupLook(FrId frame) {
  // Handlers on the frame may fill the record; where none does, the offsets stay 0 and the
  // standard procedure is used. The question is put once when the list is built, for the
  // procedure, and again at each placement, for the offsets, so a handler has to be ready for
  // both.
  CtlDropListPopupLook look = {};
  FrSendMsg(frame, kMsgPopupLook, 0, reinterpret_cast<uintptr_t>(&look));
  if (!look.proc) look.proc = CtlDropListPopupProc;
  return look;
}

// Row of the open list under a point of `from`, -1 for none.
int32_t RowAt(FrId from, FrId popup, float x, float y) {
  const Vec2 p = from == popup ? Vec2{x, y} : FrMapPoint(from, {x, y}, popup);
  // The hit test wants the list's own coordinates, hence the mapping above. The row starts as -1,
  // so a hit test that nobody answers counts as a miss.
  CtlListHitRec hit = {p.x, p.y, -1, -1};
  FrSendMsg(popup, CTL_LIST_HIT_TEST, reinterpret_cast<uintptr_t>(&hit), 0);
  return hit.row;
}

}  // namespace

void CtlDropListBuildPopup(FrId frame, CDropList* d) {
  EDASSERTMSG(!PopupOf(frame), "CtlDropList: the list is open already");
  const CtlDropListPopupLook look = AskPopupLook(frame);
  FrId popup = FrCreate(frame, kPopupStyle, kPopupChild, look.proc, 0, nullptr);
  if (!popup) return;
  FrAddHandler(popup, CtlDropListPopupHover, 0);
  const uint32_t singleLine = FrTestStyle(frame, kStyleSingleLineRows) ? CTL_LIST_CELL_ONE_LINE : 0;
  // Row numbers coming back from the list are used as item indices without translation, so the
  // rows have to go in in item order.
  for (const CtlDropListItem& item : d->items) {
    CtlListItem row = {};
    row.flags = CTL_LIST_ITEM_CELL_FLAGS | CTL_LIST_ITEM_TEXT;
    row.cellFlags = singleLine | (item.addedBy ? 0 : CTL_LIST_CELL_UNSELECTABLE);
    // The row gets the source, not the display text, so the list can be opened while entries are
    // still waiting to be decoded.
    row.text = item.text.Source();
    FrSendMsg(popup, CTL_LIST_INSERT, reinterpret_cast<uintptr_t>(&row), 0);
  }
  if (d->selected >= 0) FrSendMsg(popup, CTL_LIST_SELECT, uintptr_t(intptr_t(d->selected)), 0);
}

void CtlDropListClosePopup(FrId frame) {
  // Does nothing when no list is open, so callers need not ask first. The parent hears of the
  // closing through PopupNotified, when the child reports FR_NOTIFY_DESTROYING.
  if (FrId popup = PopupOf(frame)) {
    FrDestroy(popup);
    if (FrTestStyle(frame, kStyleTabStop)) FrRemoveKeyListener(frame);
  }
}

namespace {

void OpenByUser(FrId frame, CDropList* d) {
  CtlDropListBuildPopup(frame, d);
  // Only opening by key or mouse is reported. kMsgOpen, a request from calling code, builds the
  // list without this notification.
  FrNotifyParent(frame, kNotifyOpened, 0, 0);
}

void PlacePopup(FrId frame, const CDropList* d, const float* rec) {
  FrId popup = PopupOf(frame);
  if (!popup) return;
  const CtlDropListPopupLook look = AskPopupLook(frame);
  const float x0 = rec[2], y0 = rec[3], x1 = rec[4], y1 = rec[5];
  const float w = x1 - x0;
  const float h = FrGetPreferredSize(popup, {w, d->maxHeight}).y;
  // y grows upwards, so the place below the field is y0 - h. With y0 = 0, y1 = 20, h = 150 and no
  // offsets, pos.y is -150. If the frame's origin lies 100 above the screen's bottom edge, that
  // maps to -50, and the list goes to 20 instead, just above the field.
  Vec2 pos = {look.left + x0, y0 - h + look.below};
  // Below the field unless that leaves the screen at the bottom.
  if (FrMapPoint(frame, pos, 0).y < 0) pos.y = y1 + look.above;
  // `left` moves the left edge and `right` the right one: with x0 = 0, x1 = 200, left = -2 and
  // right = 2 the list starts at -2, is 204 wide and ends at 202.
  FrSetRect(popup, pos, {w - look.left + look.right, h});
}

// ---- Input ----------------------------------------------------------------------

bool IsTypedKey(uint32_t code) {
  return code == OS_KEY_SPACE || (code >= OS_KEY_0 && code <= OS_KEY_0 + 9) || (code >= OS_KEY_A && code <= OS_KEY_A + 25);
}

// Folding a to z is enough, since IsTypedKey lets through only the space, the digits and the 26
// letters.
wchar Folded(wchar c) { return c >= u'a' && c <= u'z' ? wchar(c - u'a' + u'A') : c; }

// The first entry whose display text starts with what was typed, -1 for none.
int32_t FindTyped(FrId frame, const CDropList* d) {
  for (int32_t i = 0; i < Count(d); ++i) {
    wchar shown[CTL_DROPLIST_TYPED_MAX + 1] = {};  // a skin may answer message 77 with nothing
    // The text is asked for by message, not read from the item, so a handler that answers message
    // 77 itself is searched by what it shows. An entry without a display text answers with the
    // empty text and cannot match a typed character.
    CtlDropListGetItemText(frame, i, CTL_DROPLIST_TYPED_MAX + 1, shown);
    uint32_t k = 0;
    while (k < d->typedCount && shown[k] && Folded(shown[k]) == Folded(d->typed[k])) ++k;
    if (k == d->typedCount) return i;
  }
  return -1;
}

// True when the key was the drop list's.
bool KeyDown(FrId frame, CDropList* d, uint32_t code) {
  const bool open = PopupOf(frame) != 0;
  const int32_t n = Count(d);
  int32_t index = d->selected;
  switch (code) {
    case OS_KEY_ESC:
    case OS_KEY_ENTER:
    case OS_KEY_PAD_ENTER:
      // False sends the key on to the next procedure, so a closed list does not swallow Esc or
      // Enter.
      if (!open) return false;
      CtlDropListClosePopup(frame);
      return true;
    case OS_KEY_DOWN:
    case OS_KEY_RIGHT:
      if (!open) {
        OpenByUser(frame, d);
        return true;
      }
      // From -1, no choice, this goes to entry 0; at the last entry it stays.
      if (n && index < n - 1) ++index;
      break;
    case OS_KEY_UP:
    case OS_KEY_LEFT:
      if (!open) return false;
      // Up from no choice starts at the end: with three entries -1 becomes 2, then 1, then 0,
      // where it stays.
      if (index == -1 && n)
        index = n - 1;
      else if (index > 0)
        index = std::min(index - 1, n - 1);
      break;
    default:
      // Only keys that stand for a character are typed: a modifier pressed
      // before a letter must not spoil the search, and Tab still moves on.
      if (!open || !FrTestStyle(frame, kStyleTabStop) || !IsTypedKey(code)) return false;
      // Once the buffer is full further characters are dropped, and the search repeats with those
      // already there.
      if (d->typedCount < CTL_DROPLIST_TYPED_MAX) d->typed[d->typedCount++] = code == OS_KEY_SPACE ? u' ' : wchar(code);
      if (int32_t found = FindTyped(frame, d); found >= 0) index = found;
      // Each typed key starts the second anew; when it runs out, FR_MSG_TIMER empties `typed`. A
      // character that matched nothing stays in the buffer, so the keys after it find nothing
      // either until that happens.
      FrRestartTimer(frame, kTypeAheadTimer, kTypeAheadSeconds);
      break;
  }
  // Moving by arrows or typing is already a choice: the parent is told at each step, while the
  // list is still open.
  if (index != d->selected) {
    CtlDropListSetSelection(frame, d, index);
    if (FrExists(frame)) HighlightRow(frame, index);
  }
  return true;
}

void Paint(FrId frame, const CDropList* d, const FrPaintRec* rec) {
  if (!(rec->mask & (1u << kTextLayer)) || d->selected < 0 || d->selected >= Count(d)) return;
  const wchar* shown = d->items[uint32_t(d->selected)].Display();
  // An entry whose text has not come paints nothing; TextArrived invalidates the frame when it
  // does.
  if (!shown) return;
  const float box[4] = {0, 0, rec->width, rec->height};
  // The message goes to the frame's own handlers first, so one of them can draw the entry in its
  // own way. If none takes it, it ends in Command, which adds the text as it is.
  FrSendTextMsg(frame, kMsgDrawText, shown, uint32_t(StrLenW(shown)), box, 0, 0, 0, nullptr, nullptr);
}

void DrawField(FrId frame, const FrBackgroundRec* rec) {
  const FrRect& r = rec->rect;
  const float h = r.y1 - r.y0;
  // The arrow is a square as wide as the field is high: a rectangle of 100 by 20 gives it x from
  // 80 to 100 and leaves 0 to 80 for the field. When the width is less than the height, max keeps
  // the arrow inside and the field part has no width.
  const FrRect arrow = {std::max(r.x0, r.x1 - h), r.y0, r.x1, r.y1};
  const FrRect field = {r.x0, r.y0, arrow.x0, r.y1};
  // Having a child at all counts as being open. The colour is right only because PopupNotified
  // invalidates the frame when the list comes and when it goes.
  const uint32_t arrowColor = FrGetRelative(frame, 1, 0) ? 0xFF8080FF : 0xFF404040;
  for (auto [rect, color] : {std::pair{arrow, arrowColor}, std::pair{field, 0xFF202020u}}) {
    HGrMaterial material = GrBuildSolidMaterial(color, 0x3E0, 0);
    FrAddSolidRect(frame, &rect, material, {1, 1}, {0, 0}, rec->layer, nullptr);
    HandleClose(material);
  }
}

void Measure(FrId frame, const CDropList* d, const FrPreferredSizeRec* rec) {
  const float line = FrGetLineHeight(frame);
  constexpr float kUnbounded = 1e30f;
  // An available size of 0 or less is taken as no limit.
  const float box[4] = {0, 0, rec->availWidth > 0 ? rec->availWidth : kUnbounded,
                        rec->availHeight > 0 ? rec->availHeight : kUnbounded};
  // The width follows the widest decoded entry, not the chosen one, so the field keeps its size
  // when the choice changes; the height is one line. A line height of 14 and texts 40 and 65 wide
  // give {65, 14}, and an empty list asks for {14, 14}.
  Vec2 size = {line, line};
  for (const CtlDropListItem& item : d->items) {
    if (const wchar* shown = item.Display())
      size.x = std::max(size.x, FrMeasureText(frame, shown, uint32_t(StrLenW(shown)), box, 0, -1, 0, nullptr).x);
  }
  *rec->answer = size;
}

void TextArrived(FrId frame, CDropList* d, const FrDecodedTextRec* rec) {
  for (CtlDropListItem& item : d->items) {
    if (item.serial != rec->key) continue;
    EDASSERTMSG(!item.text.HasDisplay(), "CtlDropList: a second display text for an item");
    item.text.AppendDecoded(rec->text);
    // Sorting moves the entries, so `item` must not be used after this and the loop ends here.
    // Refresh also renews the placement, because the new text may be the widest.
    CtlDropListSort(d);
    Refresh(frame);
    return;
  }
  // Else the entry went (message 72) before its text came.
}

void Redecode(FrId frame, CDropList* d) {
  // A cached text comes back inside FrSetText and re-sorts the entries, so
  // all are marked first and then asked for one by one by their serials.
  std::vector<uint32_t> serials;
  for (CtlDropListItem& item : d->items) {
    // An entry still waiting for its text keeps its serial and its running request.
    if (!item.text.HasDisplay()) continue;
    // With the old text still in place, the assertion in TextArrived would fire when the new one
    // comes.
    item.text.DropDecoded();
    item.serial = ++s_nextSerial;
    serials.push_back(item.serial);
  }
  for (uint32_t serial : serials) {
    for (const CtlDropListItem& item : d->items) {
      if (item.serial != serial) continue;
      FrSetText(frame, item.text.Source(), serial);
      break;
    }
  }
}

void Create(FrId frame, CDropList* d, const wchar* datum) {
  // The datum is a run of terminated texts closed by an empty one: "One", "Two" and "" give two
  // entries, and a null datum gives none. The object has to exist by now, because a cached text
  // brings FR_MSG_TEXT_READY to this frame while entries are still being added.
  for (const wchar* p = datum; p && *p; p += StrLenW(p) + 1) AddItem(frame, d, p, 0, 1);
  d->selected = d->items.IsEmpty() ? -1 : 0;
  FrListen(frame, FR_BCAST_FONT_SET);
}

void PopupNotified(FrId frame, CDropList* d, const FrNotifyRec* rec) {
  if (rec->childId != kPopupChild) return;
  switch (rec->code) {
    case FR_NOTIFY_CREATED:
      FrInvalidate(frame);
      FrRequestLayout(frame);
      break;
    case FR_NOTIFY_DESTROYING:
      FrNotifyParent(frame, kNotifyClosed, 0, 0);
      if (!FrExists(frame)) return;
      FrInvalidate(frame);
      FrRequestLayout(frame);
      break;
    case CTL_NOTIFY_LIST_ACTIVATE:
    case CTL_NOTIFY_LIST_CONTEXT: {
      const int32_t row = *reinterpret_cast<const int32_t*>(rec->p1);
      // The open list may hold rows for entries removed since it opened.
      if (row >= 0 && row < Count(d)) CtlDropListSetSelection(frame, d, row);
      // A row that names no entry still closes the list. Choosing comes before closing, so the
      // parent gets kNotifySelected ahead of kNotifyClosed.
      if (FrExists(frame)) CtlDropListClosePopup(frame);
      break;
    }
    default:
      break;
  }
}

// Answers the control messages; the result of FrSendMsg.
uint32_t Command(const FrMsgRec* msg, CDropList* d, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case kMsgAdd:
    case kMsgAddFlagged: {
      const auto* rec = reinterpret_cast<const CtlDropListAddRec*>(p1);
      AddItem(frame, d, rec->text, rec->value, msg->message == kMsgAdd ? 1 : 0);
      return 0;
    }
    case kMsgClear:
      // The open list goes first, since its rows stand for the entries about to be removed, and
      // its closing notification may end the frame, hence the test. The parent is not told that
      // the choice is gone: `selected` is set directly.
      CtlDropListClosePopup(frame);
      if (!FrExists(frame)) return 0;
      d->items.SetCount(0);
      d->selected = -1;
      Refresh(frame);
      return 0;
    case kMsgClose:
      CtlDropListClosePopup(frame);
      return 0;
    case kMsgCount:
    case kMsgSelection: {
      // The word travels as the argument; a getter that hands it as the result is served too.
      auto* word = reinterpret_cast<int32_t*>(p1 ? p1 : p2);
      EDASSERTMSG(word, "CtlDropList: no answer word");
      *word = msg->message == kMsgCount ? Count(d) : d->selected;
      return 0;
    }
    case kMsgItemText: {
      const auto* rec = reinterpret_cast<const CtlDropListTextRec*>(p1);
      const CtlDropListItem& item = d->items[CheckedIndex(d, rec->index, false)];
      if (!rec->capacity) return 0;
      EDASSERTMSG(rec->buffer, "CtlDropList: no text buffer");
      // An entry not yet decoded answers with the empty text, not with its encoded source.
      StrCopyW(rec->buffer, item.Display() ? item.Display() : u"", rec->capacity);
      return 0;
    }
    case kMsgItemData: {
      auto* rec = reinterpret_cast<CtlDropListDataRec*>(p1);
      rec->value = d->items[CheckedIndex(d, rec->index, false)].value;
      return 0;
    }
    case kMsgOpen:
      if (PopupOf(frame)) return 0;
      CtlDropListBuildPopup(frame, d);
      // A drop list that is a tab stop is opened ready for the keyboard: it listens for keys and
      // takes the focus. Losing the focus closes the list, and CtlDropListClosePopup removes the
      // listener.
      if (FrTestStyle(frame, kStyleTabStop)) {
        FrSetKeyListener(frame, 1);
        FrSetFocus(frame);
      }
      return 0;
    case kMsgMaxHeight:
      d->maxHeight = *reinterpret_cast<const float*>(p1);
      // An open list needs a new layout for the limit to show; a closed one gets it from
      // PlacePopup after it is next opened.
      if (PopupOf(frame)) FrRequestLayout(frame);
      return 0;
    case kMsgSelect: {
      int32_t index = int32_t(intptr_t(p1));
      // -1 names the last entry: 3 when there are four, and still -1, no choice, when there are
      // none. Unlike CtlDropListSetSelection this tells the parent nothing, so a parent can select
      // from inside its kNotifySelected handler without being called again.
      if (index == -1) index = Count(d) - 1;
      EDASSERTMSG(index >= -1 && index < Count(d), "CtlDropList: item index beyond the items");
      d->selected = index;
      FrInvalidate(frame);
      HighlightRow(frame, index);
      return 0;
    }
    case kMsgCompare: {
      const auto compare = reinterpret_cast<CtlDropListCompare>(p1);
      // Setting the same comparison again costs no sort. A null one only ends the sorting: the
      // entries keep the order they have, and texts that arrive later do not move them.
      const bool changed = compare != d->compare;
      d->compare = compare;
      if (changed && compare) CtlDropListSort(d);
      return 0;
    }
    case kMsgSetItemData: {
      const auto* rec = reinterpret_cast<const CtlDropListDataRec*>(p1);
      // Here -1 names the last entry; the messages that read an entry's text or value do not
      // accept it.
      d->items[CheckedIndex(d, rec->index, true)].value = rec->value;
      return 0;
    }
    case kMsgDrawText:
      return FrAddTextRec(frame, reinterpret_cast<const FrTextRec*>(p1));
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

}  // namespace

uint32_t CtlDropListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefTabStopProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return 0;
    case FR_MSG_ATTACH:
      Create(frame, CTL_OBJECT_NEW(CDropList, msg, true), reinterpret_cast<const wchar*>(CtlCreationDatum(p1)));
      return 0;
    case FR_MSG_DETACH:
      // The broadcast is given up before the object goes, because its handler, Redecode, works on
      // the object.
      FrUnlisten(frame, FR_BCAST_FONT_SET);
      CtlObjectDelete<CDropList>(msg);
      return 0;
    default:
      break;
  }

  // The messages answered above may come when there is no object yet or no longer; from here on
  // one is required.
  CDropList* d = ObjectOf(msg);
  if (msg->message >= FR_MSG_FIRST_CONTROL) return Command(msg, d, p1, p2);
  switch (msg->message) {
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word0 != 0) break;
      DrawField(frame, rec);
      return 0;
    }
    case FR_MSG_PAINT_LAYERS:
      Paint(frame, d, reinterpret_cast<const FrPaintRec*>(p1));
      break;
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = 0, m[1] = 0, m[2] = kArrowMargin, m[3] = 0;
      return 0;
    }
    case FR_MSG_KEY_DOWN:
      if (KeyDown(frame, d, reinterpret_cast<const FrKeyMsgRec*>(p1)->code)) return 0;
      break;
    case FR_MSG_FOCUS:
      if (!p1) CtlDropListClosePopup(frame);
      // Closing the list notifies the parent, which may destroy this frame and `d` with it. The
      // message then ends here and does not go on to FrCallNextProc; the same test below follows
      // the other steps that can end this way.
      if (!FrExists(frame)) return 0;
      FrInvalidate(frame);
      break;
    case FR_MSG_MOUSE_DOWN: {
      const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (m->value != 0) break;
      if (PopupOf(frame))
        CtlDropListClosePopup(frame);
      else
        OpenByUser(frame, d);
      if (!FrExists(frame)) return 0;
      // The press also goes on to the base, CtlDefTabStopProc, which takes the focus if the frame
      // has the tab stop style.
      break;
    }
    case FR_MSG_MOUSE_MOVE: {
      const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p1);
      FrId popup = PopupOf(frame);
      if (!popup || !(m->held & 1)) break;
      // A press on the field can be dragged into the open list. The moves only light up the row
      // under the mouse; `selected` waits for the release.
      if (int32_t row = RowAt(frame, popup, m->x, m->y); row >= 0) FrSendMsg(popup, CTL_LIST_SELECT, uintptr_t(row), 0);
      break;
    }
    case FR_MSG_MOUSE_UP: {
      const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p1);
      FrId popup = PopupOf(frame);
      if (m->value != 0 || !popup) break;
      const int32_t row = RowAt(frame, popup, m->x, m->y);
      // A release off the rows, such as the one ending the click that opened the list, leaves it
      // open. So the list works both with two clicks and with press, drag and release.
      if (row < 0 || row >= Count(d)) break;
      CtlDropListSetSelection(frame, d, row);
      if (!FrExists(frame)) return 0;
      CtlDropListClosePopup(frame);
      if (!FrExists(frame)) return 0;
      break;
    }
    case FR_MSG_CHILD_NOTIFY:
      PopupNotified(frame, d, reinterpret_cast<const FrNotifyRec*>(p1));
      if (!FrExists(frame)) return 0;
      break;
    case FR_MSG_SHOWN_CHANGED:
      if (!p1) CtlDropListClosePopup(frame);
      if (!FrExists(frame)) return 0;
      break;
    case FR_MSG_SIZE_CHANGED:
      PlacePopup(frame, d, reinterpret_cast<const float*>(p1));
      break;
    case FR_MSG_PREFERRED_SIZE:
      Measure(frame, d, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      break;
    case FR_MSG_TEXT_STYLE_CHANGED:
      Refresh(frame);
      break;
    case FR_MSG_TEXT_READY:
      TextArrived(frame, d, reinterpret_cast<const FrDecodedTextRec*>(p1));
      break;
    case FR_MSG_TIMER:
      if (reinterpret_cast<const FrTimerRec*>(p1)->id == kTypeAheadTimer) d->typedCount = 0;
      break;
    case FR_BCAST_FONT_SET:
      Redecode(frame, d);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// The open list: a list control, with the hover procedure pushed above it.
uint32_t CtlDropListPopupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    CtlClassSetBase(p1, CtlListProc);
    return 0;
  }
  if (msg->message == FR_MSG_CLASS_FIRST_USE || msg->message == FR_MSG_CLASS_LAST_GONE) return 0;
  return FrCallNextProc(msg, p1, p2);
}

// Highlights the row under the mouse while no button is held.
uint32_t CtlDropListPopupHover(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_MOUSE_MOVE) {
    const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p1);
    if (!m->held) {
      // Only the list's highlight follows the mouse. The drop list's choice changes when the list
      // reports a row to PopupNotified.
      if (int32_t row = RowAt(msg->frameId, msg->frameId, m->x, m->y); row >= 0)
        FrSendMsg(msg->frameId, CTL_LIST_SELECT, uintptr_t(row), 0);
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// ---- Callers' functions ---------------------------------------------------------

namespace {

void SendAdd(FrId list, uint32_t msg, const wchar* text, uint32_t value) {
  EDASSERTMSG(text, "CtlDropList: null text");
  // The record can live on the stack: FrSendMsg has done its work when it returns, and AddItem
  // copies the text into the item's own buffer.
  CtlDropListAddRec rec = {text, value};
  FrSendMsg(list, msg, reinterpret_cast<uintptr_t>(&rec), 0);
}

}  // namespace

void CtlDropListAddItem(FrId list, const wchar* text, uint32_t value) { SendAdd(list, kMsgAdd, text, value); }

void CtlDropListAddItemFlagged(FrId list, const wchar* text, uint32_t value) {
  SendAdd(list, kMsgAddFlagged, text, value);
}

void CtlDropListClose(FrId list) { FrSendMsg(list, kMsgClose, 0, 0); }

int32_t CtlDropListGetSelection(FrId list) {
  // The answer is written through the pointer, so 0 comes back if no procedure answers, while -1
  // from the drop list means that nothing is chosen.
  int32_t index = 0;
  FrSendMsg(list, kMsgSelection, reinterpret_cast<uintptr_t>(&index), 0);
  return index;
}

// `index` must name an entry even when `capacity` is 0; in that case nothing is written and
// `buffer` may be null.
void CtlDropListGetItemText(FrId list, int32_t index, uint32_t capacity, wchar* buffer) {
  CtlDropListTextRec rec = {index, capacity, buffer};
  FrSendMsg(list, kMsgItemText, reinterpret_cast<uintptr_t>(&rec), 0);
}

uint32_t CtlDropListGetItemData(FrId list, int32_t index) {
  CtlDropListDataRec rec = {index, 0};
  FrSendMsg(list, kMsgItemData, reinterpret_cast<uintptr_t>(&rec), 0);
  return rec.value;
}

void CtlDropListOpen(FrId list) { FrSendMsg(list, kMsgOpen, 0, 0); }

void CtlDropListSetMaxHeight(FrId list, float height) {
  FrSendMsg(list, kMsgMaxHeight, reinterpret_cast<uintptr_t>(&height), 0);
}

void CtlDropListSetItemData(FrId list, int32_t index, uint32_t value) {
  CtlDropListDataRec rec = {index, value};
  FrSendMsg(list, kMsgSetItemData, reinterpret_cast<uintptr_t>(&rec), 0);
}

int CtlDropListIsOpen(FrId list) {
  EDASSERTMSG(list, "CtlDropList: frame id 0");
  // Frame id 0 answers 0 without reaching FrGetChild.
  return list && PopupOf(list) ? 1 : 0;
}
