// The frame list: child frames as items in the child order of the list's
// frame, laid out from the top, optionally sorted; and the selection layer
// that keeps one of them selected.
#include "Engine/Controls/CtlApi.h"

#include <algorithm>
#include <vector>

namespace {

// Relations of FrGetRelative in the list's child order.
constexpr uint32_t kFirst = 1, kLast = 3, kNext = 5, kPrev = 6;
// FrMoveSibling modes.
constexpr uint32_t kMoveAfter = 0, kMoveBefore = 1;
// Added to the caller's style for each item that message 71 creates.
constexpr uint32_t kItemStyle = FR_STYLE_RELAYOUT_PARENT | FR_STYLE_REFRESH_PARENT;

// The state of one list frame. A null function selects the default: DefaultLayout for `place`,
// DefaultSize for `size`, and no sorting for `compare`.
struct CFrameList {
  explicit CFrameList(FrId frame) : frame(frame) {}
  FrId frame;
  CtlFrameListPlaceFn place = nullptr;
  CtlFrameListSizeFn size = nullptr;
  // compare(a, b) is nonzero when a must come after b. It has to give 0 for equal items; Sort and
  // PlaceItem rely on that to leave equals in their order.
  CtlFrameListCompareFn compare = nullptr;
};

// The selection layer's own state, kept apart from the list's object. `childId` means something
// only while `selected` is set: Deselect leaves the old id in it, and 0 can be an item's id.
struct CFrameListSelect {
  explicit CFrameListSelect(FrId frame) : frame(frame) {}
  FrId frame;
  uint32_t selected = 0;
  int32_t childId = 0;
};

FrId Item(FrId list, int32_t childId) { return FrGetChild(list, childId); }

// For requests in which an unknown id is the caller's mistake. Showing an item and message 81 use
// Item instead and ignore such an id, and message 75 answers 0 for it.
FrId MustItem(FrId list, int32_t childId) {
  FrId item = Item(list, childId);
  EDASSERTMSG(item, "CtlFrameList: no item with that child id");
  return item;
}

template <typename T>
T* Result(uintptr_t p2) {
  EDASSERTMSG(p2, "CtlFrameList: query without a result");
  return reinterpret_cast<T*>(p2);
}

// The items the layout and the measure see: the shown ones, or all with style 0x2000.
Array<FrId> Items(FrId list) {
  Array<FrId> items(64);
  bool all = FrTestStyle(list, CTL_FLIST_ALL_ITEMS) != 0;
  for (FrId f = FrGetRelative(list, kFirst, 0); f; f = FrGetRelative(list, kNext, f))
    if (all || FrIsVisible(f)) items.Add(f);
  return items;
}

void DefaultLayout(const Array<FrId>& items, const float* layout) {
  // The vertical axis points up, so the first item's bottom is the list's height less its own. At
  // height 100, items 20 and 30 high get y = 80 and y = 50.
  float width = layout[0], y = layout[1];  // from the top down
  for (FrId item : items) {
    float h = FrGetPreferredSize(item, {width, 0}).y;
    y -= h;
    FrSetRect(item, {0, y}, {width, h});
  }
}

void DefaultSize(FrId list, const Array<FrId>& items, const FrPreferredSizeRec* rec) {
  Vec2 answer = {0, 0};
  for (FrId item : items) {
    // The same question DefaultLayout asks, so the summed height fits the layout when the list
    // gets the width offered here.
    Vec2 s = FrGetPreferredSize(item, {rec->availWidth, 0});
    answer.x = std::max(answer.x, s.x);
    answer.y += s.y;
  }
  // Items of 40 x 20 and 60 x 30 with 100 available answer 100 x 50, or 60 x 50 with the widest
  // style.
  if (!FrTestStyle(list, CTL_FLIST_WIDEST)) answer.x = rec->availWidth;
  *rec->answer = answer;
}

// Messages 73 and 74. Shown only: the walk skips hidden items, and modes 2
// and 3 search from the first or last item on.
void Step(FrId list, const CtlFrameListStepRec* rec, bool shownOnly) {
  FrId found = 0;
  uint32_t dir = 0;
  switch (rec->mode) {
    // Next and previous need an existing item to start from; first and last do not read the child
    // id.
    case CTL_FLIST_NEXT: found = FrGetRelative(list, kNext, MustItem(list, rec->childId)), dir = kNext; break;
    case CTL_FLIST_PREV: found = FrGetRelative(list, kPrev, MustItem(list, rec->childId)), dir = kPrev; break;
    case CTL_FLIST_FIRST: found = FrGetRelative(list, kFirst, 0), dir = kNext; break;
    // The search direction points back into the list, so a hidden last item leads to the nearest
    // shown one before it.
    case CTL_FLIST_LAST: found = FrGetRelative(list, kLast, 0), dir = kPrev; break;
    default: EDASSERTMSG(false, "CtlFrameList: unknown step mode");
  }
  while (shownOnly && found && !FrIsVisible(found)) found = FrGetRelative(list, dir, found);
  if (rec->frameOut) *rec->frameOut = found;
  // An id of 0 can also belong to a real item, so only the frame tells whether one was found.
  if (rec->childOut) *rec->childOut = found ? FrGetChildId(found) : 0;
}

// Does not consult the compare function: in a sorted list the new position lasts only until the
// next sort moves the item.
void MoveItem(FrId list, const CtlFrameListMoveRec* rec) {
  FrId item = MustItem(list, rec->childId);
  switch (rec->mode) {
    case CTL_FLIST_AFTER: FrMoveSibling(item, kMoveAfter, MustItem(list, rec->reference)); break;
    case CTL_FLIST_BEFORE: FrMoveSibling(item, kMoveBefore, MustItem(list, rec->reference)); break;
    // The front and back modes pass no sibling and do not read `reference`.
    case CTL_FLIST_FRONT: FrMoveSibling(item, kMoveAfter, 0); break;
    case CTL_FLIST_BACK: FrMoveSibling(item, kMoveBefore, 0); break;
    default: EDASSERTMSG(false, "CtlFrameList: unknown move mode");
  }
  FrRequestLayout(list);
}

// Bottom-up merge sort over the child order; only moves of a later item in
// front of an earlier one that must come after it, so equal items keep their order.
void Sort(const CFrameList* fl) {
  FrId list = fl->frame;
  // Gives 0 when the list ends within the n steps, which the merge below takes as the end of the
  // last run.
  auto advance = [list](FrId f, uint32_t n) {
    for (; f && n; --n) f = FrGetRelative(list, kNext, f);
    return f;
  };
  bool moved = false;
  // Each pass merges neighbouring runs of `run` items. For 3 1 2, the pass with run 1 gives 1 3 2,
  // and the pass with run 2 merges (1 3) with (2) into 1 2 3.
  for (uint32_t run = 1;; run *= 2) {
    uint32_t pairs = 0;
    for (FrId p = FrGetRelative(list, kFirst, 0); p;) {
      ++pairs;  // a last run without a partner counts, or a pass could end one merge early
      FrId q = advance(p, run);
      if (!q) break;
      FrId end = advance(q, run);  // never moved: the boundary holds
      // `p` walks the first run and `q` the second. The first run is used up when `p` arrives at
      // `q`, the second when `q` arrives at `end`.
      while (p != q && q != end) {
        if (fl->compare(p, q)) {
          // Read before the move, after which q's neighbour is p.
          FrId next = FrGetRelative(list, kNext, q);
          FrMoveSibling(q, kMoveBefore, p);
          q = next;
          moved = true;
        } else {
          p = FrGetRelative(list, kNext, p);
        }
      }
      p = end;
    }
    // With at most one pair the pass has covered the whole list in one merge. The second test
    // stops before doubling `run` would wrap to 0 and the passes would never end.
    if (pairs <= 1 || run > 0x40000000u) break;
  }
  if (moved) FrRequestLayout(list);
}

// The farthest item from `from` on (towards `dir`) that the item goes past,
// `from` itself known to. The items the item is moved among are in order, so
// the test holds up to one point and fails after it: probes at doubling
// distances and then halving the last stretch find that point in about
// 2 log n comparisons, where a step-by-step walk made n. The walk along the
// list still visits each item up to there, but without comparing, and takes
// the items up to each probe in one call to the frame layer.
template <typename GoesPast>
FrId LastPassed(FrId list, uint32_t dir, FrId from, GoesPast goesPast) {
  std::vector<FrId> run{from};
  // run[passed] is known to pass. run[failed], once set, is known to fail or lies one beyond the
  // end. A real `failed` is at least 1, which leaves 0 free for unknown.
  size_t passed = 0, failed = 0, step = 1;  // failed: 0 while unknown
  bool ended = false;
  while (!failed) {
    const size_t probe = passed + step;
    // Fetches only the items still missing up to the probe, going on from the last one held. Fewer
    // than asked for means that the list has ended.
    if (run.size() <= probe && !ended) {
      const size_t have = run.size(), want = probe + 1 - have;
      run.resize(probe + 1);
      const uint32_t got = FrGetRelatives(list, dir, run[have - 1], &run[have], uint32_t(want));
      run.resize(have + got);
      ended = got < want;
    }
    if (run.size() <= probe)
      failed = run.size();  // the end: the items after `passed` are still to test
    else if (goesPast(run[probe]))
      passed = probe, step *= 2;
    else
      failed = probe;
  }
  // If index 5 is the last that passes, probes 1 and 3 pass and 7 fails; then 5 passes and 6
  // fails, which leaves 5 after five comparisons.
  while (failed - passed > 1) {
    const size_t mid = passed + (failed - passed) / 2;
    (goesPast(run[mid]) ? passed : failed) = mid;
  }
  return run[passed];
}

// Needs the other items to be in order already. One comparison with each neighbour then tells
// which way the item must go, if at all, and an item equal to its neighbours stays.
void PlaceItem(const CFrameList* fl, FrId item) {
  FrId list = fl->frame;
  bool moved = false;
  FrId next = FrGetRelative(list, kNext, item);
  if (next && fl->compare(item, next)) {
    // The comparison above has shown that the item goes past `next`, which is the condition
    // LastPassed sets for its starting item.
    FrMoveSibling(item, kMoveAfter, LastPassed(list, kNext, next, [&](FrId n) { return fl->compare(item, n) != 0; }));
    moved = true;
  } else if (FrId prev = FrGetRelative(list, kPrev, item); prev && fl->compare(prev, item)) {
    FrMoveSibling(item, kMoveBefore, LastPassed(list, kPrev, prev, [&](FrId p) { return fl->compare(p, item) != 0; }));
    moved = true;
  }
  if (moved) FrRequestLayout(list);
}

// A new item, made last, into sort order. One that the first item must come
// after goes to the front at once; an equal one stays behind its equals.
void InsertSorted(const CFrameList* fl, FrId item) {
  FrId list = fl->frame;
  FrId first = FrGetRelative(list, kFirst, 0);
  if (first && first != item && !fl->compare(item, first) && fl->compare(first, item)) {
    FrMoveSibling(item, kMoveBefore, first);
    FrRequestLayout(list);
    return;
  }
  FrId last = FrGetRelative(list, kLast, 0);
  // An item that is already last skips this branch. PlaceItem then compares it with the one before
  // it and leaves it there if the order holds.
  if (last && last != item && !fl->compare(last, item)) {
    FrMoveSibling(item, kMoveAfter, last);
    FrRequestLayout(list);
    return;
  }
  PlaceItem(fl, item);
}

void ShowItem(FrId list, const CtlFrameListShowRec* rec) {
  FrId item = Item(list, rec->childId);
  // An unknown id or an unchanged state ends here, so no needless layout is requested.
  if (!item || (FrIsVisible(item) != 0) == (rec->shown != 0)) return;
  FrShow(item, rec->shown != 0);
  // With this style hidden items keep their place in layout and measure, so showing or hiding one
  // moves nothing.
  if (FrTestStyle(list, CTL_FLIST_ALL_ITEMS)) return;
  FrRefreshPlacement(list);
  FrRequestLayout(list);
}

// ---- Selection ---------------------------------------------------------------------------

void Deselect(CFrameListSelect* s) {
  if (!s->selected) return;
  // Cleared before any message goes out, so a handler that asks for the selection already sees
  // none. The list and the id are copied because a handler may destroy the list and this object
  // with it.
  s->selected = 0;
  FrId list = s->frame;
  int32_t childId = s->childId;
  FrSendMsg(MustItem(list, childId), 70, 0, 0);
  if (FrExists(list)) FrNotifyParent(list, CTL_NOTIFY_FLIST_DESELECTED, uintptr_t(uint32_t(childId)), 0);
}

void Select(CFrameListSelect* s, int32_t childId) {
  // Selecting the selected item again sends nothing.
  if (s->selected && s->childId == childId) return;
  FrId list = s->frame;
  FrId item = MustItem(list, childId);
  EDASSERTMSG(FrIsVisible(item), "CtlFrameList: selecting a hidden item");
  Deselect(s);
  // Deselect has run handlers of the old item and of the parent, and either may have destroyed the
  // list or the new item. `s` may be used again only when the list still exists.
  if (!FrExists(list) || !FrExists(item)) return;
  // Set before the item hears of it, so a query from its handler gets the new selection.
  s->selected = 1;
  s->childId = childId;
  FrSendMsg(item, 71, 0, 0);
  if (FrExists(list)) FrNotifyParent(list, CTL_NOTIFY_FLIST_SELECTED, uintptr_t(uint32_t(childId)), 0);
}

// The selected item goes away: a shown neighbour takes the selection with
// style 0x8000, the next one first; otherwise it is cleared.
void SelectAway(CFrameListSelect* s) {
  if (!s->selected) return;
  FrId list = s->frame;
  // The item must still be in the list: the search starts from it, and Deselect sends it a
  // message.
  FrId item = MustItem(list, s->childId);
  FrId to = 0;
  if (FrTestStyle(list, CTL_FLIST_SELECT_NEIGHBOUR)) {
    for (FrId f = FrGetRelative(list, kNext, item); f && !to; f = FrGetRelative(list, kNext, f))
      if (FrIsVisible(f)) to = f;
    // Runs only when no shown item follows, since `to` is already set otherwise.
    for (FrId f = FrGetRelative(list, kPrev, item); f && !to; f = FrGetRelative(list, kPrev, f))
      if (FrIsVisible(f)) to = f;
  }
  if (to)
    Select(s, FrGetChildId(to));
  else
    Deselect(s);
}

}  // namespace

uint32_t CtlFrameListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    // These messages are answered before the object is looked up, because it exists only from
    // attach to detach.
    case FR_MSG_CLASS_QUERY:
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE: return 0;
    case FR_MSG_ATTACH: CTL_OBJECT_NEW(CFrameList, msg, true, msg->frameId); return 0;
    case FR_MSG_DETACH: CtlObjectDelete<CFrameList>(msg); return 0;
    default: break;
  }
  CFrameList* fl = CtlObject<CFrameList>(msg);
  EDASSERTMSG(fl, "CtlFrameList: no object");
  FrId list = fl->frame;
  switch (msg->message) {
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (rec->code < FR_NOTIFY_FIRST_PROGRAM) break;
      // The parent gets the item's whole record inside one list notification. The copy lives on
      // this stack, so a receiver must not keep the pointer.
      FrNotifyRec copy = *rec;
      FrNotifyParent(list, CTL_NOTIFY_FLIST_ITEM, reinterpret_cast<uintptr_t>(&copy), 0);
      break;
    }
    case FR_MSG_SIZE_CHANGED: {
      Array<FrId> items = Items(list);
      if (fl->place)
        fl->place(&items, reinterpret_cast<const float*>(p1));
      else
        DefaultLayout(items, reinterpret_cast<const float*>(p1));
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      Array<FrId> items = Items(list);
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (fl->size)
        fl->size(&items, rec);
      else
        DefaultSize(list, items, rec);
      break;
    }
    case 70: FrDestroyChildren(list); break;
    case 71: {
      const auto* rec = reinterpret_cast<const CtlFrameListAddRec*>(p1);
      FrId item = FrCreate(list, rec->style | kItemStyle, rec->childId, rec->proc, rec->userData, nullptr);
      // Creating the item can run code that destroys the list, so its existence is tested before
      // `fl` is read.
      if (item && FrExists(list) && fl->compare) InsertSorted(fl, item);
      if (p2) *reinterpret_cast<uint32_t*>(p2) = item;
      break;
    }
    case 72: FrDestroy(MustItem(list, int32_t(p1))); break;
    case 73: Step(list, reinterpret_cast<const CtlFrameListStepRec*>(p1), false); break;
    case 74: Step(list, reinterpret_cast<const CtlFrameListStepRec*>(p1), true); break;
    case 75: *Result<uint32_t>(p2) = Item(list, int32_t(p1)); break;
    case 76: {
      FrRect* out = Result<FrRect>(p2);
      FrId item = MustItem(list, int32_t(p1));
      Vec2 pos = {0, 0}, size = {0, 0};
      FrGetGeometry(item, &pos, &size, nullptr, nullptr);
      // Only the corner is mapped, from the list's coordinates to the root's; the size is added as
      // it is.
      Vec2 root = FrMapPoint(list, pos, 0);
      *out = {root.x, root.y, root.x + size.x, root.y + size.y};
      break;
    }
    case 77: *Result<uint32_t>(p2) = FrGetRelative(list, kFirst, 0) == 0; break;
    case 78: *Result<uint32_t>(p2) = FrIsVisible(MustItem(list, int32_t(p1))) != 0; break;
    case 79: MoveItem(list, reinterpret_cast<const CtlFrameListMoveRec*>(p1)); break;
    // Message 80 sorts the whole list. Message 81 moves a single item, for instance after its sort
    // key changed, and needs the others to be in order.
    case 80:
      if (fl->compare) Sort(fl);
      break;
    case 81:
      if (FrId item = Item(list, int32_t(p1)); item && fl->compare) PlaceItem(fl, item);
      break;
    case 82: {
      auto place = reinterpret_cast<CtlFrameListPlaceFn>(p1);
      // Setting the same function again costs no layout.
      if (place == fl->place) break;
      fl->place = place;
      FrRequestLayout(list);
      break;
    }
    case 83: {
      auto size = reinterpret_cast<CtlFrameListSizeFn>(p1);
      if (size == fl->size) break;
      fl->size = size;
      // Only the measure depends on this function, so the placement is refreshed without a layout
      // request of its own.
      FrRefreshPlacement(list);
      break;
    }
    case 84: {
      auto compare = reinterpret_cast<CtlFrameListCompareFn>(p1);
      if (compare == fl->compare) break;
      fl->compare = compare;
      // Taking the function away leaves the items in their present order.
      if (compare) Sort(fl);
      break;
    }
    case 85: ShowItem(list, reinterpret_cast<const CtlFrameListShowRec*>(p1)); break;
    default: break;
  }
  return 0;
}

uint32_t CtlFrameListSelectProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    // The list procedure is the base of this class: what this layer does not finish itself goes on
    // to it through FrCallNextProc.
    case FR_MSG_CLASS_QUERY: CtlClassSetBase(p1, CtlFrameListProc); return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE: return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH: CTL_OBJECT_NEW(CFrameListSelect, msg, true, msg->frameId); return 0;
    case FR_MSG_DETACH: CtlObjectDelete<CFrameListSelect>(msg); return 0;
    default: break;
  }
  CFrameListSelect* s = CtlObject<CFrameListSelect>(msg);
  EDASSERTMSG(s, "CtlFrameList: no selection object");
  FrId list = s->frame;
  switch (msg->message) {
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      // An item asks for the selection with code 7, and the selected item gives it up with code 6.
      // Both are used up here; code 6 from another item goes on to the list.
      if (rec->code == 7) {
        Select(s, rec->childId);
        return 0;
      }
      if (rec->code == 6 && s->selected && s->childId == rec->childId) {
        SelectAway(s);
        return 0;
      }
      break;
    }
    // Must come before the base destroys the items, since Deselect still sends a message to the
    // selected one.
    case 70: Deselect(s); break;
    case 71: {
      // The base goes first, because the item has to exist before it can be selected.
      uint32_t answer = FrCallNextProc(msg, p1, p2);
      if (!FrExists(list) || !FrTestStyle(list, CTL_FLIST_SELECT_FIRST)) return answer;
      FrId first = FrGetRelative(list, kFirst, 0);
      // A first item without a next one means that the list holds exactly one item.
      if (first && !FrGetRelative(list, kNext, first))
        Select(s, reinterpret_cast<const CtlFrameListAddRec*>(p1)->childId);
      return answer;
    }
    case 72:
      // The selection moves on while the item still exists; the base destroys it afterwards.
      if (s->selected && s->childId == int32_t(p1)) SelectAway(s);
      break;
    case 85: {
      const auto* rec = reinterpret_cast<const CtlFrameListShowRec*>(p1);
      // Done before the base hides the item, and only for a request to hide the selected one.
      if (!rec->shown && s->selected && s->childId == rec->childId) SelectAway(s);
      break;
    }
    case 86: Deselect(s); break;
    case 87: *Result<CtlFrameListSelection>(p2) = {s->selected, s->childId}; break;
    case 88: Select(s, int32_t(p1)); break;
    default: break;
  }
  // The selection handlers called above may have destroyed the list, and then there is nothing
  // left to pass the message to.
  return FrExists(list) ? FrCallNextProc(msg, p1, p2) : 0;
}

// ---- Wrappers ----------------------------------------------------------------------------

FrId CtlFrameListAddFrame(FrId list, uint32_t style, int32_t childId, FrProc proc, uintptr_t userData) {
  CtlFrameListAddRec rec = {style, childId, proc, userData};
  // Stays 0 when no item could be created.
  uint32_t item = 0;
  FrSendMsg(list, 71, reinterpret_cast<uintptr_t>(&rec), reinterpret_cast<uintptr_t>(&item));
  return item;
}

static FrId StepWith(FrId list, uint32_t msg, uint32_t mode, int32_t childId, int32_t* childOut) {
  FrId frame = 0;
  CtlFrameListStepRec rec = {mode, childId, &frame, childOut};
  FrSendMsg(list, msg, reinterpret_cast<uintptr_t>(&rec), 0);
  return frame;
}
FrId CtlFrameListStep(FrId list, uint32_t mode, int32_t childId, int32_t* childOut) {
  return StepWith(list, 73, mode, childId, childOut);
}
FrId CtlFrameListStepShown(FrId list, uint32_t mode, int32_t childId, int32_t* childOut) {
  return StepWith(list, 74, mode, childId, childOut);
}

// The cast through uint32_t keeps a negative id from filling the upper half of a wider parameter;
// the list turns it back with int32_t.
FrId CtlFrameListGetItem(FrId list, int32_t childId) { return CtlGetMsg(list, 75, uintptr_t(uint32_t(childId)), 0); }

void CtlFrameListGetItemRect(FrId list, int32_t childId, FrRect* out) {
  EDASSERTMSG(out, "CtlFrameList: no rectangle to fill");
  *out = {0, 0, 0, 0};
  FrSendMsg(list, 76, uintptr_t(uint32_t(childId)), reinterpret_cast<uintptr_t>(out));
}

int CtlFrameListIsEmpty(FrId list) { return CtlGetMsg(list, 77, 0, 0) != 0; }

int CtlFrameListIsItemShown(FrId list, int32_t childId) {
  return CtlGetMsg(list, 78, uintptr_t(uint32_t(childId)), 0) != 0;
}

void CtlFrameListMoveItem(FrId list, int32_t childId, uint32_t mode, int32_t reference) {
  CtlFrameListMoveRec rec = {childId, mode, reference};
  FrSendMsg(list, 79, reinterpret_cast<uintptr_t>(&rec), 0);
}

void CtlFrameListShowItem(FrId list, int32_t childId, int shown) {
  // Reduces any nonzero value to 1.
  CtlFrameListShowRec rec = {childId, shown ? 1u : 0u};
  FrSendMsg(list, 85, reinterpret_cast<uintptr_t>(&rec), 0);
}

uint32_t CtlFrameListGetSelection(FrId list, int32_t* childOut) {
  EDASSERTMSG(childOut, "CtlFrameList: no child id to fill");
  // A list without the selection layer leaves this untouched and so reports no selection. After a
  // deselection the id may still be the old one, so callers go by the returned flag.
  CtlFrameListSelection sel = {0, 0};
  FrSendMsg(list, 87, 0, reinterpret_cast<uintptr_t>(&sel));
  *childOut = sel.childId;
  return sel.selected;
}
