// The auto-complete edit: an edit that offers completions from candidate
// texts its owner supplies. Its procedure sits above the edit's. While the
// player types, a popup below the edit lists, in natural order, the
// candidates that start with the typed text; the text is completed with the
// first of them, the completed part selected so that typing on replaces it.
// Up and Down walk the list; a click takes a row.
//
// The popup is a scroll view whose content is a selectable frame list; the
// view hands the list's messages on, so they are sent to the popup itself.
// Candidates keep their rows' child ids for as long as they stay candidates.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/CtlEditAutoInternal.h"
#include "Engine/Frame/FrApi.h"

#include <algorithm>
#include <new>

namespace {

constexpr int32_t kCtlEditAutoCompletePopupChild = 0;
constexpr uint32_t kCtlEditAutoCompletePopupStyle = 0x20128;
constexpr uint32_t kRowStyle = 0xE001;  // hidden until its text arrives and matches
constexpr uint32_t kFirstRowId = 1024;
constexpr uint32_t kKeyDown = 28, kKeyUp = 31;
constexpr uint32_t kOldest = 1, kNewer = 5;  // FrGetRelative
constexpr uint32_t kRemoveItem = 72;  // frame-list message: destroy the item

CEditAuto* Object(const FrMsgRec* msg) { return CtlObject<CEditAuto>(msg); }

FrId Popup(const CEditAuto* a) { return FrGetChild(a->frame, kCtlEditAutoCompletePopupChild); }

CtlEditAutoLook Look(FrId frame) {
  CtlEditAutoLook look = {CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, 100.0f};
  FrSendMsg(frame, CTL_EDITAUTO_MSG_LOOK, reinterpret_cast<uintptr_t>(&look), 0);
  return look;
}

// The edit's text with its terminator.
void ReadText(FrId frame, Array<wchar>* out) {
  const uint32_t length = CtlEditGetTextLength(frame);
  out->SetCount(0);
  out->GrowToCount(length + 1);
  CtlEditGetText(frame, length + 1, out->Data());
}

void DisplayText(FrId row, Array<wchar>* out) { CtlTextSelectableGetText(row, out); }

// Whether a row's display text starts with the typed text, ASCII case aside.
bool Matches(const wchar* shown, const wchar* typed) {
  return StrCmpIW(shown, typed, StrLenW(typed)) == 0;
}

// Shows or hides one row by the typed text; a row without its text is left alone.
void FilterRow(FrId popup, FrId row, const wchar* typed, Array<wchar>* scratch) {
  DisplayText(row, scratch);
  if (scratch->Count() <= 1) return;
  CtlFrameListShowItem(popup, FrGetChildId(row), Matches(scratch->Data(), typed));
}

void AddRow(FrId popup, const CtlEditAutoLook& look, const CEditAutoEntry* e) {
  CtlFrameListAddFrame(popup, kRowStyle, int32_t(e->rowId), look.rowProc, reinterpret_cast<uintptr_t>(e->text.Data()));
}

void Close(CEditAuto* a) {
  if (FrId popup = Popup(a)) FrDestroy(popup);
}

}  // namespace

CEditAutoEntry::CEditAutoEntry(const wchar* chars, uint32_t length, uint32_t generation, uint32_t rowId)
    : generation(generation), rowId(rowId) {
  text.Append(chars, length);
  text.Add(0);
}

void CtlEditAutoEntryFree(CEditAutoEntry* entry) {
  entry->~CEditAutoEntry();
  MemFree(entry);
}

CEditAuto::CEditAuto(FrId frame) : frame(frame), nextRowId(kFirstRowId) { previous.Add(0); }

CEditAuto::~CEditAuto() {
  while (CEditAutoEntry* e = candidates.First()) {
    candidates.Remove(e);
    CtlEditAutoEntryFree(e);
  }
}

CEditAutoEntry* CtlEditAutoFind(const CEditAuto* a, const wchar* text, uint32_t length) {
  auto same = [&](const CEditAutoEntry& e) {
    return e.text.Count() == length + 1 && StrCmpIW(e.text.Data(), text, length) == 0;
  };
  return a->candidates.Find(StrHashIW(text, length), same);
}

void CtlEditAutoSetCandidates(CEditAuto* a, const Array<wchar>* block) {
  EDASSERTMSG(block, "CtlEditAuto: null candidate block");
  const uint32_t generation = a->generation ? 0 : 1;
  const FrId popup = Popup(a);
  const CtlEditAutoLook look = popup ? Look(a->frame) : CtlEditAutoLook{};
  const wchar* data = block->Data();
  const uint32_t count = block->Count();
  for (uint32_t i = 0; i < count;) {
    // The last text may lack its terminator: it ends with the block.
    uint32_t length = 0;
    while (i + length < count && data[i + length]) ++length;
    const wchar* text = data + i;
    i += length + 1;
    if (!length) continue;
    if (CEditAutoEntry* e = CtlEditAutoFind(a, text, length)) {
      e->generation = generation;
      continue;
    }
    auto* e = new (MEMALLOC(sizeof(CEditAutoEntry), 0)) CEditAutoEntry(text, length, generation, a->nextRowId++);
    a->candidates.Add(e, StrHashIW(text, length));
    if (popup) AddRow(popup, look, e);
  }
  for (CEditAutoEntry* e = a->candidates.First(); e;) {
    CEditAutoEntry* next = a->candidates.Next(e);
    if (e->generation != generation) {
      if (popup && FrExists(popup)) CtlSendMsg(popup, kRemoveItem, e->rowId);
      a->candidates.Remove(e);
      CtlEditAutoEntryFree(e);
    }
    e = next;
  }
  a->generation = generation;
}

void CtlEditAutoOpen(CEditAuto* a) {
  EDASSERTMSG(!Popup(a), "CtlEditAuto: the popup is open already");
  const CtlEditAutoLook look = Look(a->frame);
  CtlViewContentRec content = {0, CtlFrameListSelectProc, 0};
  const FrId popup =
      FrCreate(a->frame, kCtlEditAutoCompletePopupStyle, kCtlEditAutoCompletePopupChild, look.popupProc, reinterpret_cast<uintptr_t>(&content), nullptr);
  FrSetLayer(popup, -1);
  for (const CEditAutoEntry* e = a->candidates.First(); e && FrExists(popup); e = a->candidates.Next(e))
    AddRow(popup, look, e);
  if (FrExists(popup)) CtlSendMsg84(popup, reinterpret_cast<uintptr_t>(&CtlTextSelectableCompare));
}

void CtlEditAutoUpdate(CEditAuto* a, uint32_t style) {
  Array<wchar> typed(128), shown(128);
  ReadText(a->frame, &typed);
  const bool empty = typed.Count() == 1;
  if (empty && !(style & CTL_EDITAUTO_STYLE_OPEN_ON_FOCUS)) {
    Close(a);
  } else if (FrHasFocus(a->frame)) {
    if (FrId popup = Popup(a)) {
      const FrId list = CtlViewGetContent(popup);
      for (FrId row = FrGetRelative(list, kOldest, 0); row; row = FrGetRelative(list, kNewer, row))
        FilterRow(popup, row, typed.Data(), &shown);
    } else {
      CtlEditAutoOpen(a);
    }
    if (const FrId popup = Popup(a)) {
      if (typed.Count() > a->previous.Count()) {
        const FrId row = CtlFrameListStepShown(popup, CTL_FLIST_FIRST, 0, nullptr);
        if (row) {
          DisplayText(row, &shown);
          if (shown.Count() >= typed.Count()) {
            CtlEditSetText(a->frame, shown.Data());
            CtlEditSetSelection(a->frame, shown.Count() - 1, typed.Count() - 1);
          }
        }
      } else {
        CtlSendMsg86(popup);
      }
    }
  }
  a->previous = typed;
}

void CtlEditAutoRowNotify(CEditAuto* a, const FrNotifyRec* rowRec) {
  const FrId popup = Popup(a);
  if (!popup || !FrExists(rowRec->frameId)) return;
  if (rowRec->code == CTL_NOTIFY_SELTEXT_ARRIVED && rowRec->p1 == 0) {
    CtlSendMsg81(popup, uint32_t(rowRec->childId));
    Array<wchar> typed(128), shown(128);
    ReadText(a->frame, &typed);
    FilterRow(popup, rowRec->frameId, typed.Data(), &shown);
  } else if (rowRec->code == CTL_NOTIFY_SELTEXT_ACTIVATED) {
    Array<wchar> shown(128);
    DisplayText(rowRec->frameId, &shown);
    CtlEditSetText(a->frame, shown.Data());
    CtlEditSetSelection(a->frame, shown.Count() - 1, 0);
    Close(a);
  }
}

void CtlEditAutoStep(CEditAuto* a, bool down) {
  const FrId popup = Popup(a);
  if (!popup) return;
  int32_t selected = 0;
  FrId taken = 0;
  if (CtlFrameListGetSelection(popup, &selected)) {
    taken = CtlFrameListStepShown(popup, down ? CTL_FLIST_NEXT : CTL_FLIST_PREV, selected, nullptr);
    if (!taken) {
      CtlSendMsg86(popup);
      CtlEditSetText(a->frame, a->previous.Data());
    }
  } else {
    taken = CtlFrameListStepShown(popup, down ? CTL_FLIST_FIRST : CTL_FLIST_LAST, 0, nullptr);
  }
  if (taken) {
    CtlSendMsg88(popup, uint32_t(FrGetChildId(taken)));
    Array<wchar> shown(128);
    DisplayText(taken, &shown);
    CtlEditSetText(a->frame, shown.Data());
  }
  if (!FrExists(popup) || !CtlFrameListGetSelection(popup, &selected)) return;
  // The row's rectangle, from the root to the content's own corner.
  FrRect root = {0, 0, 0, 0};
  CtlFrameListGetItemRect(popup, selected, &root);
  const FrId content = CtlViewGetContent(popup);
  const FrRect margins = FrGetMargins(content);
  const Vec2 low = FrMapPoint(0, {root.x0, root.y0}, content);
  const Vec2 high = FrMapPoint(0, {root.x1, root.y1}, content);
  const FrRect rect = {low.x + margins.x0, low.y + margins.y0, high.x + margins.x0, high.y + margins.y0};
  CtlViewScrollRectIntoView(popup, &rect);
}

void CtlEditAutoPlace(CEditAuto* a, float width, float height) {
  const FrId popup = Popup(a);
  if (!popup) return;
  const CtlEditAutoLook look = Look(a->frame);
  const float w = std::max(0.0f, width - look.x + look.widthAdjust);
  const float h = FrGetPreferredSize(popup, {w, look.maxHeight}).y;
  Vec2 pos = {look.x, look.spaceBelow - h};
  if (FrMapPoint(a->frame, pos, 0).y < 0) pos = {look.x, look.spaceAbove + height};
  FrSetRect(popup, pos, {w, h});
}

uint32_t CtlEditAutoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      // Completion keeps copies of the typed text and lists candidates in
      // plain text: a password edit never completes.
      EDASSERTMSG(!(*reinterpret_cast<const FrClassQueryRec*>(p1)->style & CTL_EDIT_PASSWORD),
                  "CtlEditAuto: completion in a password edit");
      CtlClassSetBase(p1, CtlEditProc);
      return 0;
    case FR_MSG_ATTACH:
      CTL_OBJECT_NEW(CEditAuto, msg, true, msg->frameId);
      return 0;
    case FR_MSG_DETACH:
      EDASSERTMSG(Object(msg), "CtlEditAuto: no object to free");
      CtlObjectDelete<CEditAuto>(msg);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return FrCallNextProc(msg, p1, p2);
    default:
      break;
  }
  CEditAuto* a = Object(msg);
  EDASSERTMSG(a, "CtlEditAuto: message without its object");
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_KEY_DOWN: {
      const uint32_t key = reinterpret_cast<const FrKeyMsgRec*>(p1)->code;
      if (key != kKeyDown && key != kKeyUp) break;
      CtlEditAutoStep(a, key == kKeyDown);
      return 0;
    }
    case FR_MSG_FOCUS:
      if (!p1) {
        Close(a);
      } else if ((msg->style & CTL_EDITAUTO_STYLE_OPEN_ON_FOCUS) && !Popup(a)) {
        CtlEditAutoOpen(a);
      }
      break;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (rec->childId == kCtlEditAutoCompletePopupChild && rec->code == CTL_NOTIFY_FLIST_ITEM && rec->p1)
        CtlEditAutoRowNotify(a, reinterpret_cast<const FrNotifyRec*>(rec->p1));
      break;
    }
    case FR_MSG_OWN_NOTIFY:
      if (reinterpret_cast<const FrNotifyRec*>(p1)->code == CTL_NOTIFY_EDIT_CHANGED) CtlEditAutoUpdate(a, msg->style);
      break;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      CtlEditAutoPlace(a, size[0], size[1]);
      break;
    }
    case CTL_EDITAUTO_MSG_CANDIDATES:
      CtlEditAutoSetCandidates(a, reinterpret_cast<const Array<wchar>*>(p1));
      return 0;
    default:
      break;
  }
  if (!FrExists(frame)) return 0;
  return FrCallNextProc(msg, p1, p2);
}
