// Layout 1: a turning model beside a panel that unrolls. A book without a
// page lists the pages that match an item dropped on it; a book with a page
// shows that page with its take-out button.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Game/Windows/Book/BkInternal.h"
#include "Game/Windows/Book/BkModelInternal.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <bit>

namespace {

// Runs a panel that unrolls beside a turning model and shows either a list of fitting pages or one
// page. The layout owns the state: the selected item, the shown slot and the spring that moves the
// panel. Each panel sits in a host that passes messages down and notifications up, and the list
// asks the layout through that chain which item is selected. Inserting or taking out a page rolls
// the panel up and sends a request; the panel unrolls again once the book's present mask agrees
// with the shown slot.
constexpr float kBkMdModelWidth = 512, kBkMdModelHeight = 490, kBkMdPageWidth = 384, kBkMdPageHeight = 450;
constexpr uint32_t kBkMdModelFile = 329762, kBkMdModelSequence = 0x30502BC2, kBkMdModelSequenceFlags = 4;
constexpr uint32_t kBkMdModelStyle = 0x140;
constexpr uint32_t kBkMdTextHeading = 71972, kBkMdTextNoMatch = 72194, kBkMdTextMatchHelp = 77603, kBkMdTextTakeOut = 69950;
constexpr uint32_t kBkMdTitleColour = 0xFF054B50, kBkMdInkColour = 0xFF2A1A0A;
// Kept apart from 0, because a question that nobody answers returns 0, and the list treats that as
// "show every slot".
constexpr uint32_t kBkMdSelectedNone = 0xFFFFFFFFu;
constexpr int32_t kBkMdAnswerAccept = 3;
// The square of 3, compared with a squared distance to avoid a root.
constexpr float kBkMdDragDistance2 = 9;
constexpr uint32_t kBkMdCursorAccept = 9075, kBkMdCursorRefuse = 8957, kBkMdCursorRefuseName = 89820;
constexpr uint32_t kBkMdEntryIconParam = 10;
constexpr float kBkMdRowHeight = 24;
// Row ids are this base plus the slot, so slot 1 is child 101. That keeps rows clear of the list's
// fixed children 0 to 5 and lets a handler tell them apart by id.
constexpr int32_t kBkMdRowBase = 100;
// The match list's and the page view's panel messages.
constexpr uint32_t kBkMdMsgEnableTakeOut = 73;

FrId BkMdLabel(FrId parent, int32_t id, FrProc proc, uint32_t colour) {
  const FrId text = FrCreate(parent, 0, id, proc, 0, nullptr);
  FrSetMouseMask(text, 0, ~0u);
  FrSendMsg(text, 74, colour, 0);
  return text;
}

// Null and empty texts hide the label, and BkMdHeightOf then gives it no height. The flag marked
// must fit the procedure the label was created with: true for BkMarkedTextProc, false for the
// plain text styles.
void BkMdLabelSet(FrId frame, const wchar* text, bool marked) {
  const bool shown = text && *text;
  FrShow(frame, shown ? 1 : 0);
  if (!shown) return;
  if (marked) CtlTextMlSetText(frame, text);
  else CtlTextSetText(frame, text);
}

float BkMdHeightOf(FrId frame, float width) {
  return FrIsVisible(frame) ? FrGetPreferredSize(frame, Vec2{width, kBkMdPageHeight}).y : 0;
}

// The item of a drag of kind 5, 0 for any other drag.
uint32_t BkMdDraggedItem(const FrDragMsgRec& rec) {
  // Other kinds of drag carry other payloads, so the kind is checked before the payload is read as
  // an item id.
  if (rec.kind != INV_DRAG_ITEM || !rec.payload) return 0;
  return *static_cast<const uint32_t*>(rec.payload);
}

void BkMdSetDragCursor(FrId frame, bool accepted) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(accepted ? kBkMdCursorAccept : kBkMdCursorRefuse, name);
  FrSetCursorImage(frame, name, 0, 0);
  // Only the refusing cursor has a second image, set through the cursor's name.
  if (accepted) return;
  FileIdToName(kBkMdCursorRefuseName, name);
  FrSetCursorName(frame, name);
}

// ---- The match entry ---------------------------------------------------------------------
// The first listed page's picture; with an item selected it drags that item.
class BkMatchEntry : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId picture = FrCreate(frameId, 0, 0, BkButtonProc, 0, nullptr);
    FrSetMouseMask(picture, 0, ~0u);
  }
  void OnDetach() override {
    // If the frame goes away in the middle of a drag, DragEnded can no longer close the cursor
    // frame.
    if (dragging_) FrCloseCursorFrame();
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if ((rec->mask & 1) && BkArtHas(2)) BkArtDraw(frameId, 2, FrRect{0, 0, rec->width, rec->height}, false, 0);
  }
  void OnButtonDown(uintptr_t p) override {
    const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p);
    // A press arms a drag only when a real item is selected; neither the "none" value nor 0 can be
    // dragged.
    if (!m || m->value != FrButtonLeft || Selected() == kBkMdSelectedNone || Selected() == 0) return;
    armed_ = true;
    press_ = Vec2{m->rootX, m->rootY};
  }
  void OnMouseMove(uintptr_t p) override {
    const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!m || !armed_) return;
    const float dx = m->rootX - press_.x, dy = m->rootY - press_.y;
    // A small shake of the hand stays a click: a move by (2, 2) gives 8 and waits, one by (3, 0)
    // gives 9 and starts the drag.
    if (dx * dx + dy * dy < kBkMdDragDistance2) return;
    // Disarmed before the drag begins, so further moves cannot start a second one.
    armed_ = false;
    // Asked again, since the selection may have changed between the press and this move.
    const uint32_t item = Selected();
    if (item == kBkMdSelectedNone || item == 0) return;
    const GmItemImageCreateRec icon{0, 0, item, GM_ITIMG_KIND_ITEM};
    // The picture under the cursor is 39 x 48 and is held at its middle, (19.5, 24). If it cannot
    // be opened the drag still starts, just without a picture.
    if (const FrId cursor = FrOpenCursorFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&icon),
                                              Vec2{39, 48}, Vec2{19.5f, 24})) {
      const GmItemImageItemRec rec{kBkMdEntryIconParam, item, GM_ITIMG_KIND_ITEM};
      FrSendMsg(cursor, GM_ITIMG_ITEM, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    // Set before the drag starts, so that OnDetach knows there is a cursor frame to close.
    dragging_ = true;
    // The payload is the bare item id, the form that BkMdDraggedItem reads on the receiving side.
    FrBeginDrag(frameId, FrButtonLeft, 0, INV_DRAG_ITEM, &item, sizeof item);
  }
  void OnButtonUp(uintptr_t p) override {
    const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (m && m->value == FrButtonLeft) armed_ = false;
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrSetRect(FrGetChild(frameId, 0), Vec2{(size[0] - 52) / 2, (size[1] - 64) / 2}, Vec2{52, 64});
  }
  void OnPreferredSize(uintptr_t p) override { CtlSizeSquare(reinterpret_cast<const FrPreferredSizeRec*>(p), 64); }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == BK_MSG_OPEN) Show(uint32_t(p));
    return 0;
  }

  // Ends a drag that this entry began. If the target gave an answer, code 6 goes up, the list
  // turns it into code 10 and the layout forgets the selected item.
  void DragEnded(const FrDragMsgRec* rec) {
    const bool accepted = rec && rec->answer;
    // The notification can lead to this frame being destroyed. The id is copied to a local so that
    // the check after it does not touch a member of a dead object.
    const FrId self = frameId;
    dragging_ = false;
    if (accepted) FrNotifyParent(frameId, 6, 0, 0);
    if (!FrExists(self)) return;
    FrCloseCursorFrame();
    FrClearCursor(frameId);
  }
  void Feedback(const FrDragMsgRec& rec) const {
    if (rec.kind == INV_DRAG_ITEM) BkMdSetDragCursor(frameId, rec.answer != 0);
  }

 private:
  // The question travels as code 7 to the list, as code 9 through the list's host to the layout,
  // and the layout's selected_ comes back as the return value.
  uint32_t Selected() const { return FrNotifyParent(frameId, 7, 0, 0); }
  void Show(uint32_t slot) {
    const FrId picture = FrGetChild(frameId, 0);
    // Slot 0 and slots past the last page give no entry and hide the picture, instead of reaching
    // the assert in BkUtilGetPageEntry.
    const BookPageEntry* entry = slot && slot < BkContextGet()->slots ? BkUtilGetPageEntry(slot) : nullptr;
    if (!entry || entry->picture == 0) {
      // The book table gave the page no picture: the entry shows none.
      if (entry) LogMsg(2, "BkModel: page %u of kind %u has no picture", slot, BkContextGet()->kind);
      FrShow(picture, 0);
      return;
    }
    // A page the book lacks is drawn at half opacity until an item is selected; from then on it
    // shows in full, as something that can be inserted or dragged.
    const bool greyed = !BkIsPagePresent(slot) && Selected() == kBkMdSelectedNone;
    const BkPictureRec rec{(entry->flags & BK_PAGE_PORTRAIT) ? 0u : 1u, entry->picture, 1, greyed ? 1u : 0u};
    FrSendMsg(picture, BK_MSG_OPEN, reinterpret_cast<uintptr_t>(&rec), 0);
    FrSetOpacity(picture, greyed ? 0.5f : 1.0f);
    FrShow(picture, 1);
  }

  bool armed_ = false, dragging_ = false;
  Vec2 press_{0, 0};
};

// ---- The match list ----------------------------------------------------------------------
class BkMatchList : public UiCtlInstance {
 public:
  // Child ids by use: 4 heading, 1 separator, 5 help text, 0 hint, 2 match entry. OnLayout and
  // Rebuild find them by these numbers.
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    CtlTextSetText(BkMdLabel(frameId, 4, BkTextStyle14Proc, kBkMdTitleColour), TextFromId(kBkMdTextHeading));
    FrCreate(frameId, 0x1100, 1, UiCtlSeparatorProc, 0, nullptr);
    CtlTextMlSetText(BkMdLabel(frameId, 5, BkMarkedTextProc, kBkMdInkColour), TextFromId(kBkMdTextMatchHelp));
    BkMdLabel(frameId, 0, BkMarkedTextProc, kBkMdInkColour);
    FrCreate(frameId, 0, 2, BkMatchEntryProc(), 0, nullptr);
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!(rec->mask & 1) || !BkArtHas(6)) return;
    BkArtDraw(frameId, 6, FrRect{0, 0, rec->width, rec->height}, false, 0);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // A row's codes 6 and 7 go up with p1, which the layout takes as the slot to insert. The
    // entry's code 6 means its drag was accepted and is renamed to 10, so that the layout does not
    // mistake it for a row's click.
    if (n->childId >= kBkMdRowBase && (n->code == 6 || n->code == 7)) FrNotifyParent(frameId, n->code, n->p1, 0);
    else if (n->childId == 2 && n->code == 6) FrNotifyParent(frameId, 10, 0, 0);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec->answer) *rec->answer = Vec2{kBkMdPageWidth, kBkMdPageHeight};
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float x0 = 24, w = size[0] - 48;
    // Coordinates grow upwards, so the layout starts at the upper edge and works down.
    float top = size[1] - 24;
    // Puts a child directly below the last one and moves top past it and its gap. In a frame 450
    // high, a heading of height 20 sits at y 406 and leaves top at 402.
    auto place = [&](FrId f, float h, float gap) {
      FrSetRect(f, Vec2{x0, top - h}, Vec2{w, h});
      top -= h + gap;
    };
    place(FrGetChild(frameId, 4), BkMdHeightOf(FrGetChild(frameId, 4), w), 4);
    place(FrGetChild(frameId, 1), 4, 8);
    // The two texts get a fixed room, so that the entry and rows keep their place as the texts change.
    place(FrGetChild(frameId, 5), FrIsVisible(FrGetChild(frameId, 5)) ? 36.0f : 0.0f, 8);
    const FrId entry = FrGetChild(frameId, 2);
    // The entry is centred at a fixed 64 x 64; with its gap of 8 it uses up 72.
    FrSetRect(entry, Vec2{x0 + (w - 64) / 2, top - 64}, Vec2{64, 64});
    top -= 72;
    place(FrGetChild(frameId, 0), FrIsVisible(FrGetChild(frameId, 0)) ? 40.0f : 0.0f, 8);
    // Rows stand in slot order, and slots without a row take no room.
    for (uint32_t slot = 1; slot < kMaxSlots; ++slot)
      if (const FrId row = FrGetChild(frameId, kBkMdRowBase + int32_t(slot))) place(row, kBkMdRowHeight, 4);
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // For the list, p is a pointer to a range, while the page view takes a plain slot in the same
    // message. A reload without a range is ignored.
    if (message == BK_MSG_RELOAD && p) Rebuild(*reinterpret_cast<const BkTocRange*>(p));
    return 0;
  }
  // The entry asks which item is selected: the list asks its parent.
  uint32_t Ask() const { return FrNotifyParent(frameId, 9, 0, 0); }

 private:
  // Slot 0 and the 32 pages that the present mask has bits for.
  static constexpr uint32_t kMaxSlots = 33;
  static FrProc BkMatchEntryProc();

  void Rebuild(const BkTocRange& range) {
    EDASSERTMSG(range.first < range.last, "BkModelLayout.cpp: an empty slot range");
    side_ = range.side;
    // All old rows go first, whatever range they came from; otherwise new rows could share an id
    // with one left over.
    for (uint32_t slot = 1; slot < kMaxSlots; ++slot)
      if (const FrId row = FrGetChild(frameId, kBkMdRowBase + int32_t(slot))) FrDestroy(row);
    // 0: no answer (every slot), none (no slot), else the selected item.
    const uint32_t selected = Ask();
    const uint32_t slots = BkContextGet()->slots;
    // Both ends are cut to the book. For the range {1, 9}, a book with slots 6 lists slots 1 to 5,
    // and one with slots 12 lists slots 1 to 9.
    const uint32_t first = std::min(range.first, slots), end = std::min(range.last + 1, slots);
    // Ends as the last slot that got a row, and stays at first if none did. The entry below shows
    // this slot's picture, greyed if the page is absent and nothing is selected.
    uint32_t shown = first;
    for (uint32_t slot = first; slot < end && slot < kMaxSlots; ++slot) {
      // Without a selection no row is made; with one, a slot is listed only if the item fits its
      // page.
      if (selected == kBkMdSelectedNone || (selected != 0 && !Matches(slot, selected))) continue;
      const FrId row = FrCreate(frameId, 0, kBkMdRowBase + int32_t(slot), BkTocRowProc, 0, nullptr);
      // Message 70 tells the new row which slot it stands for.
      FrSendMsg(row, 70, slot, 0);
      shown = slot;
    }
    FrSendMsg(FrGetChild(frameId, 2), BK_MSG_OPEN, shown, 0);
    const FrId hint = FrGetChild(frameId, 0);
    // The hint and the help text depend on each other: without a selection the hint says that
    // nothing matches and the help is hidden, otherwise the hint is the shown page's own.
    if (selected == kBkMdSelectedNone) {
      BkMdLabelSet(hint, TextFromId(kBkMdTextNoMatch), true);
      FrShow(FrGetChild(frameId, 5), 0);
    } else {
      BkMdLabelSet(hint, shown ? BkPageInfoGet(shown).texts.hint : nullptr, true);
      FrShow(FrGetChild(frameId, 5), 1);
    }
    if (const wchar* name = BkGetBookName()) CtlTextSetText(FrGetChild(frameId, 4), name);
    FrInvalidate(frameId);
    // Rows and visible texts may have changed, so every child needs a new place.
    FrRequestLayout(frameId);
  }
  // The item is one of the character's items of the slot's page model.
  static bool Matches(uint32_t slot, uint32_t item) {
    const BookPageEntry* entry = BkUtilGetPageEntry(slot);
    if (!entry || entry->model == BK_MODEL_NONE || !ItCliHasInventory()) return false;
    // Walks the character's items of this model, each call going on from the item found before,
    // until 0 ends it. Looking at the first one alone would miss a second copy that the player
    // dropped.
    for (uint32_t found = ItCliFindItemOfModel(entry->model, 0); found;
         found = ItCliFindItemOfModel(entry->model, found))
      if (found == item) return true;
    return false;
  }

  uint32_t side_ = 1;
};

// ---- The page view -----------------------------------------------------------------------
class BkPageView : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    // The button gets its caption through the creation datum.
    FrCreate(frameId, 0, 0, CtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kBkMdTextTakeOut)), nullptr);
    FrCreate(frameId, 0x1100, 1, UiCtlSeparatorProc, 0, nullptr);
    BkMdLabel(frameId, 2, BkMarkedTextProc, kBkMdInkColour);
    BkMdLabel(frameId, 4, BkTextStyle13Proc, kBkMdTitleColour);
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!(rec->mask & 1) || !BkArtHas(6)) return;
    BkArtDraw(frameId, 6, FrRect{0, 0, rec->width, rec->height}, false, 0);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // The page view uses BK_NOTIFY_INSERT for its button, but the layout reads that code from this
    // panel as a request to take the page out. The slot is not sent; the layout knows it as
    // shown_.
    if (n->childId == 0 && n->code == 6) FrNotifyParent(frameId, BK_NOTIFY_INSERT, 0, 0);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec->answer) *rec->answer = Vec2{kBkMdPageWidth, kBkMdPageHeight};
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float x0 = 24, w = size[0] - 48;
    float top = size[1] - 24;
    const FrId title = FrGetChild(frameId, 4);
    const float th = BkMdHeightOf(title, w);
    FrSetRect(title, Vec2{x0, top - th}, Vec2{w, th});
    top -= th + 4;
    FrSetRect(FrGetChild(frameId, 1), Vec2{x0, top - 4}, Vec2{w, 4});
    top -= 4 + 12;
    const FrId button = FrGetChild(frameId, 0);
    const Vec2 bs = FrGetPreferredSize(button, Vec2{w, 0});
    // The button sits 24 above the lower edge, and the body takes what is left between it and the
    // separator. With height 450, title 20 and button 24, top is 386 and bottom 56, so the body
    // gets 330.
    FrSetRect(button, Vec2{x0 + (w - bs.x) / 2, 24}, bs);
    const float bottom = 24 + bs.y + 8;
    FrSetRect(FrGetChild(frameId, 2), Vec2{x0, bottom}, Vec2{w, std::max(0.0f, top - bottom)});
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == BK_MSG_RELOAD) {
      // For this view p is the slot itself. Slot 0 hides the body and leaves the contents title.
      const BookPageInfo info = BkPageInfoGet(uint32_t(p));
      BkMdLabelSet(FrGetChild(frameId, 2), info.slot ? info.texts.body : nullptr, true);
      BkMdLabelSet(FrGetChild(frameId, 4), BkPageTitle(info), false);
      FrRequestLayout(frameId);
    } else if (message == kBkMdMsgEnableTakeOut) {
      FrEnable(FrGetChild(frameId, 0), p ? 1 : 0);
    }
    return 0;
  }
};

// ---- The panel host ----------------------------------------------------------------------
// Holds a page of its full size, so that the unrolling panel cuts it
// instead of squeezing it; passes messages down and notifications (with
// their answers) up.
class BkPanelHost : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    FrSetMouseMask(frameId, 0, ~0u);
    // On attach p points to the creation datum, so it is read through once to get the procedure of
    // the page to hold.
    FrCreate(frameId, 0, 0, reinterpret_cast<FrProc>(*reinterpret_cast<uintptr_t*>(p)), 0, nullptr);
  }
  void OnLayout(uintptr_t) override {
    // The page keeps its full size however narrow the host is. Sizing it to the host would wrap
    // its texts anew on each step of the unrolling.
    FrSetRect(FrGetChild(frameId, 0), Vec2{0, 0}, Vec2{kBkMdPageWidth, kBkMdPageHeight});
  }
  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t p2) {
    const FrId content = FrGetChild(frameId, 0);
    // The return value is passed back too, so a sender can talk to the host as if it were the
    // page.
    return content ? FrSendMsg(content, message, p1, p2) : 0;
  }
};

// ---- The image strip ---------------------------------------------------------------------
class BkImageStrip : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override { FrSetMouseMask(frameId, 0, ~0u); }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!(rec->mask & 1) || !BkArtHas(1)) return;
    // The art's width, cut to the strip's height.
    const Vec2 size = BkArtGetSize(1);
    BkArtDraw(frameId, 1, FrRect{0, 0, size.x, std::min(size.y, rec->height)}, false, 0);
  }
};

// ---- The layout --------------------------------------------------------------------------
constexpr int32_t kBkMdArrow = 0, kBkMdModel = 1, kBkMdMatch = 2, kBkMdPage = 3, kBkMdStrip = 4;

class BkModelLayout : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    BkArtBuild(1);
    const FrId model = FrCreate(frameId, kBkMdModelStyle, kBkMdModel, CtlModelViewProc, 0, nullptr);
    // The layers are model 3, arrow 2, strip 1 and panels 0.
    FrSetLayer(model, 3);
    const Vec3 eye{0, 39.5f, 0};
    CtlModelViewSetEye(model, &eye);
    CtlModelViewSetLightMsg(model, Vec3{1, -1, -1}, 0xFFFFFF, 0.75f, 0xFFFFFF, 0.1f);
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kBkMdModelFile, name);
    CtlModelViewSetModelFile(model, name);
    FrSetLayer(FrCreate(frameId, 0, kBkMdStrip, BkImageStripProc(), 0, nullptr), 1);
    FrSetLayer(FrCreate(frameId, BK_ARROW_STYLE_CLOSE, kBkMdArrow, BkButtonBProc, 0, nullptr), 2);
    for (auto [id, proc] : {std::pair{kBkMdMatch, BkMatchListProc()}, std::pair{kBkMdPage, BkPageViewProc()}}) {
      // The host's datum is the procedure of the page it holds.
      const FrId host = FrCreate(frameId, 0, id, BkPanelHostProc(), reinterpret_cast<uintptr_t>(proc), nullptr);
      // Both panels start hidden; BK_MSG_OPEN picks the one to show.
      FrShow(host, 0);
      FrSetLayer(host, 0);
    }
    // The tick drives the spring in Step; without it a closed panel would not open again.
    FrListen(frameId, FR_BCAST_TICK);
    FrListen(frameId, GameEvtInvItemLeft::kNumber);
    FrSetMouseMask(frameId, 8, 0);
    FrFadeTo(frameId, FR_FADE_FROM_START, 0, 1, 0.5f);
  }
  void OnTick(uintptr_t p) override {
    if (const auto* tick = reinterpret_cast<const FrTickRec*>(p)) Step(tick->smoothed);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n->childId == kBkMdArrow && n->code == 6) {
      FrNotifyParent(frameId, BK_NOTIFY_CLOSE, 0, 0);
    } else if (n->childId == kBkMdMatch && (n->code == 6 || n->code == 7)) {
      const uint32_t slot = uint32_t(n->p1);
      ClosePanel();
      // The parent may close the book while handling the notification, so the object is left alone
      // if its frame is gone. The same check guards the take-out branch.
      const FrId self = frameId;
      FrNotifyParent(frameId, BK_NOTIFY_INSERT, slot, 0);
      if (!FrExists(self)) return;
      shown_ = slot;
      FrSendMsg(FrGetChild(frameId, kBkMdPage), BK_MSG_RELOAD, slot, 0);
    } else if (n->childId == kBkMdMatch && n->code == 10) {
      selected_ = kBkMdSelectedNone;
    } else if (n->childId == kBkMdPage && n->code == BK_NOTIFY_INSERT) {
      ClosePanel();
      const FrId self = frameId;
      FrNotifyParent(frameId, BK_NOTIFY_TAKE_OUT, shown_, 0);
      if (!FrExists(self)) return;
      selected_ = kBkMdSelectedNone;
      shown_ = 0;
      RebuildList();
    }
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrSetRect(FrGetChild(frameId, kBkMdModel), Vec2{0, 0}, Vec2{size[0] / 2, size[1]});
    // The strip starts at a quarter of the width, the middle of the model's half. Place needs the
    // new value, so it comes after.
    stripX_ = size[0] / 4;
    Place();
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec->answer) *rec->answer = Vec2{kBkMdModelWidth, kBkMdModelHeight};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    const BkContext* c = BkContextGet();
    switch (message) {
      case BK_MSG_OPEN:
        if (c->presentMask) {
          // The slot of the highest set bit, as this layout shows a single page. Mask 4 has 29
          // leading zeros, which gives slot 3.
          shown_ = 32 - uint32_t(std::countl_zero(c->presentMask));
          FrSendMsg(FrGetChild(frameId, kBkMdPage), BK_MSG_RELOAD, shown_, 0);
          ShowPanel(kBkMdPage);
        } else {
          RebuildList();
          ShowPanel(kBkMdMatch);
        }
        break;
      // A refresh renews the contents of the panel but does not switch panels; that is left to
      // Step, which does it while the panel is rolled up.
      case BK_MSG_REFRESH:
        if (c->presentMask) FrSendMsg(FrGetChild(frameId, kBkMdPage), BK_MSG_RELOAD, shown_, 0);
        else RebuildList();
        break;
      case BK_MSG_RELOAD: RebuildList(); break;
      case GameEvtInvItemLeft::kNumber:
        // A selected item that has left the inventory can no longer be inserted, so the list goes
        // back to having no selection.
        if (const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p); rec && rec->itemId == selected_) {
          selected_ = kBkMdSelectedNone;
          RebuildList();
        }
        break;
      default: break;
    }
    return 0;
  }

  // Answers the list's question, code 9. Everything else gets 0, which BkModelLayoutProc takes as
  // no answer and handles as a normal notification.
  uint32_t Answer(const FrNotifyRec& n) const {
    return n.childId == kBkMdMatch && n.code == 9 ? selected_ : 0;
  }
  void Drop(const FrDragMsgRec& rec) {
    const uint32_t item = BkMdDraggedItem(rec);
    // BkFindPageOfItem returns -1 for an item that fits no page. Dropping the item already
    // selected changes nothing and is skipped.
    if (!item || item == selected_ || BkFindPageOfItem(item) <= 0) return;
    selected_ = item;
    RebuildList();
  }
  // The answer is an accept only for a book without pages, an item other than the selected one,
  // and a page the book lacks. 0 makes the source show its refusing cursor.
  int32_t DragOver(const FrDragMsgRec& rec) const {
    const uint32_t item = BkMdDraggedItem(rec);
    if (!item || BkContextGet()->presentMask || item == selected_) return 0;
    const int32_t slot = BkFindPageOfItem(item);
    return slot > 0 && !BkIsPagePresent(uint32_t(slot)) ? kBkMdAnswerAccept : 0;
  }
  float openness() const { return openness_; }
  // Puts the panel at a given openness. Target and position are equal and the velocity is 0, so
  // the spring has nothing left to move.
  void SetOpenness(float o) {
    openness_ = o;
    target_ = o;
    velocity_ = 0;
    Step(0);
  }

 private:
  static FrProc BkImageStripProc();
  static FrProc BkMatchListProc();
  static FrProc BkPageViewProc();
  static FrProc BkPanelHostProc();

  void RebuildList() {
    const BkTocRange range{1, 9, 1};
    // The range lives on this stack frame; the list reads it during the call and must not keep the
    // pointer.
    FrSendMsg(FrGetChild(frameId, kBkMdMatch), BK_MSG_RELOAD, reinterpret_cast<uintptr_t>(&range), 0);
  }
  // Keeps at most one panel visible. Place depends on this, as it moves the list if that is
  // visible and the page otherwise.
  void ShowPanel(int32_t panel) {
    FrShow(FrGetChild(frameId, kBkMdMatch), panel == kBkMdMatch);
    FrShow(FrGetChild(frameId, kBkMdPage), panel == kBkMdPage);
    FrRequestLayout(frameId);
  }
  void ClosePanel() {
    CtlModelViewPlaySequence(FrGetChild(frameId, kBkMdModel), kBkMdModelSequence, kBkMdModelSequenceFlags);
    target_ = 0;
    // Lets Step unroll the panel again later. Until then the take-out button and the list are
    // disabled, so that a second request cannot follow while the first is pending.
    opened_ = false;
    FrSendMsg(FrGetChild(frameId, kBkMdPage), kBkMdMsgEnableTakeOut, 0, 0);
    FrEnable(FrGetChild(frameId, kBkMdMatch), 0);
  }
  void Step(float dt) {
    MathSmoothDamp(&openness_, target_, &velocity_, 1.0f, dt);
    const BkContext* c = BkContextGet();
    // shown_ is what the player asked for and presentMask what the book item says. After inserting
    // slot 2, shown_ is 2 while the mask is still 0, so the panel waits; it opens once the mask
    // becomes non-zero.
    const bool agree = (shown_ != 0) == (c->presentMask != 0);
    if (!opened_ && openness_ < 0.1f && agree) {
      target_ = 1;
      // The unrolling starts from a tenth, the same limit that the test above uses.
      openness_ = 0.1f;
      opened_ = true;
      // The panel is swapped while it is almost closed, so the change is hardly seen, and its
      // controls are enabled again.
      ShowPanel(c->presentMask ? kBkMdPage : kBkMdMatch);
      FrSendMsg(FrGetChild(frameId, kBkMdPage), kBkMdMsgEnableTakeOut, 1, 0);
      FrEnable(FrGetChild(frameId, kBkMdMatch), 1);
    }
    Place();
  }
  void Place() {
    // The geometry uses the preferred size, not the present one; from the real width only stripX_
    // is taken.
    const BkModelGeometry g = BkModelGeometryOf(openness_, kBkMdModelWidth, kBkMdModelHeight);
    const FrId strip = FrGetChild(frameId, kBkMdStrip);
    FrShow(strip, g.strip ? 1 : 0);
    if (g.strip) {
      FrSetRect(strip, Vec2{stripX_, 20}, g.stripSize);
      FrSetScrollOffset(strip, g.stripOffset);
    }
    const FrId match = FrGetChild(frameId, kBkMdMatch);
    const FrId panel = FrIsVisible(match) ? match : FrGetChild(frameId, kBkMdPage);
    FrSetRect(panel, g.panelPos, g.panelSize);
    FrSetScrollOffset(panel, g.panelOffset);
    FrSetRect(FrGetChild(frameId, kBkMdArrow), g.arrow, Vec2{64, 36});
  }

  // The layout starts fully open and at rest, so a freshly opened book shows its panel without
  // unrolling. stripX_ holds the value for the preferred width until the first OnLayout.
  float openness_ = 1, target_ = 1, velocity_ = 0, stripX_ = kBkMdModelWidth / 4;
  bool opened_ = true;
  uint32_t shown_ = 0, selected_ = kBkMdSelectedNone;
};

uint32_t BkMatchEntryProcImpl(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The drag messages are taken out before the common procedure sees them. DragEnded accepts a
  // null record, Feedback needs a real one.
  if (msg->message == FR_MSG_DRAG_END || msg->message == FR_MSG_DRAG_MOVE) {
    auto* entry = static_cast<BkMatchEntry*>(UiCtlInstanceGet(msg));
    const auto* rec = reinterpret_cast<const FrDragMsgRec*>(p1);
    if (msg->message == FR_MSG_DRAG_END) entry->DragEnded(rec);
    else if (rec) entry->Feedback(*rec);
    return 0;
  }
  return UiCtlInstanceProc<BkMatchEntry>(msg, p1, p2);
}
uint32_t BkMatchListProcImpl(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    // OnChildNotify returns nothing, so a question that needs an answer has to be caught before
    // the common procedure.
    if (n->childId == 2 && n->code == 7) return static_cast<BkMatchList*>(UiCtlInstanceGet(msg))->Ask();
  }
  return UiCtlInstanceProc<BkMatchList>(msg, p1, p2);
}
uint32_t BkPageViewProcImpl(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkPageView>(msg, p1, p2);
}
uint32_t BkPanelHostProcImpl(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    // Sent on from the host's own frame, so the layout sees the host's id and not the page's 0.
    // Codes up to 5 stop here, and the answer goes back down to the page.
    return n->childId == 0 && n->code > 5 ? FrNotifyParent(msg->frameId, n->code, n->p1, n->p2) : 0;
  }
  return UiCtlInstanceProc<BkPanelHost>(msg, p1, p2);
}
uint32_t BkImageStripProcImpl(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkImageStrip>(msg, p1, p2);
}

// The classes name these procedures before they can be defined, since each procedure needs its
// complete class. The static functions close that circle.
FrProc BkMatchList::BkMatchEntryProc() { return BkMatchEntryProcImpl; }
FrProc BkModelLayout::BkImageStripProc() { return BkImageStripProcImpl; }
FrProc BkModelLayout::BkMatchListProc() { return BkMatchListProcImpl; }
FrProc BkModelLayout::BkPageViewProc() { return BkPageViewProcImpl; }
FrProc BkModelLayout::BkPanelHostProc() { return BkPanelHostProcImpl; }

}  // namespace

BkModelGeometry BkModelGeometryOf(float o, float w, float h) {
  BkModelGeometry g{};
  // How far the strip has grown: 0 up to an openness of 0.75, then rising to 1 at full opening. At
  // 0.875 it is 0.5.
  const float s = std::max((o - 0.75f) * 4, 0.0f);
  // A strip below a tenth is not shown, which means it appears at an openness of 0.775.
  g.strip = s >= 0.1f;
  if (g.strip) {
    // For 512 x 490 at openness 0.875 the strip is 64 wide and 450 high, with an offset of -16.
    g.stripSize = Vec2{s * w / 4, h - 40};
    g.stripOffset = Vec2{-(1 - o) * w / 4, 0};
  }
  // How much of the panel is unrolled. At openness 0.375 it is 0.5: with w 512 the panel is 192
  // wide of its full 384, and its offset is -192.
  const float r = o <= 0.75f ? o / 0.75f : 1;
  // The strip pushes the panel to the right as it grows: x is 127.5 without it and 255.5 at full
  // opening, for w 512.
  g.panelPos = Vec2{w / 4 + s * w / 4 - 0.5f, 20};
  g.panelSize = Vec2{r * 0.75f * w, h - 40};
  g.panelOffset = Vec2{-(1 - r) * 0.75f * w, 0};
  // The arrow hangs on the panel's right edge and so travels with it.
  g.arrow = Vec2{g.panelPos.x + g.panelSize.x - 139, 400};
  return g;
}

uint32_t BkModelLayoutProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Drops and drag-overs carry a drag record and are handled before the common procedure. For a
  // drag-over the result is written through the record's answer pointer, if the sender gave one.
  if ((msg->message == FR_MSG_DROP || msg->message == FR_MSG_DRAG_OVER) && p1) {
    auto* layout = static_cast<BkModelLayout*>(UiCtlInstanceGet(msg));
    const auto& rec = *reinterpret_cast<const FrDragMsgRec*>(p1);
    if (msg->message == FR_MSG_DROP) {
      layout->Drop(rec);
    } else if (rec.answer) {
      *reinterpret_cast<int32_t*>(rec.answer) = layout->DragOver(rec);
    }
    return 0;
  }
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    // An unselected state is 0xFFFFFFFF and not 0, so the list's question is answered from here in
    // that case as well. A result of 0 lets the notification go on to OnChildNotify.
    if (const uint32_t answer = static_cast<BkModelLayout*>(UiCtlInstanceGet(msg))->Answer(*n)) return answer;
  }
  return UiCtlInstanceProc<BkModelLayout>(msg, p1, p2);
}
