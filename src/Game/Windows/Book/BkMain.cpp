// The book viewer: child 10 "Book" of the game view. It keeps the context of
// the open book, makes the content frame of the book's layout as its child 0
// and turns the content frame's notifications into the item client's page
// requests.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Client/Item/ItCliApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <bit>

namespace {

// Opens, refreshes and closes the book window, and stands between its content frame and the item
// client. Attaching creates the shared book context; BkOpenBook then fills it from the item and
// its table row, picks the content frame for the layout and sends it the open or refresh message.
// Requests to insert or take out a page go to the item client without changing the context. The
// new state comes back through the item-changed event, which runs BkOpenBook again as a refresh.
constexpr uint32_t kBkContentStyle = 512, kBkSoundFlags = 4;

void BkPlaySound(uint32_t file) {
  // File 0 means no sound, and without a player character there is nobody to play it from.
  if (!file) return;
  const uint32_t player = ChCliGetPlayerChar();
  if (!player) return;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  AvCharPlaySound(player, name, kBkSoundFlags);
}

void BkSetCloseKey(FrId frame) {
  // The preference is a negative one: true takes the hotkey away. This runs on attach and again
  // when the preference changes.
  if (PrGetBool(BK_PREF_NO_CLOSE_KEY)) FrRemoveHotkey(frame, BK_CLOSE_KEY, 0);
  else FrAddHotkey(frame, BK_CLOSE_KEY, 0);
}

class BkMain : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // The context must exist before a message arrives, because the handlers below call
    // BkContextGet, which asserts without one. BkContextCreate asserts on a second one, so one
    // viewer can live at a time.
    BkContextCreate();
    for (uint32_t e : {GameEvtInvItemPlaced::kNumber, GameEvtInvItemLeft::kNumber, GameEvtItemMsg313::kNumber,
                       GameEvtItemChanged::kNumber, PR_MSG_BOOL_CHANGED})
      FrListen(frameId, e);
    BkSetCloseKey(frameId);
    FrSetMouseMask(frameId, 0, ~0u);
  }
  void OnDetach() override {
    BkArtFree();
    BkContextFree();
  }
  void OnKeyDown(uintptr_t p) override {
    const auto* key = reinterpret_cast<const FrKeyMsgRec*>(p);
    if (key && key->code == BK_CLOSE_KEY && !PrGetBool(BK_PREF_NO_CLOSE_KEY)) FrClose(frameId);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != 0) return;
    const BkContext* c = BkContextGet();
    switch (n->code) {
      case BK_NOTIFY_CLOSE: FrClose(frameId); break;
      case BK_NOTIFY_ACTION: ItCliSendBookAction(c->bookItem); break;
      case BK_NOTIFY_TAKE_OUT: {
        const uint32_t slot = uint32_t(n->p1);
        // Slot 0 has no page index and a slot at or above slots is past the last page;
        // BkSlotToPageIndex would assert on both, so they are dropped first. Slot 3 is sent as
        // page index 2.
        if (slot == 0 || slot >= c->slots) break;
        ItCliSendBookRemovePage(c->bookItem, BkSlotToPageIndex(slot), -1, uint32_t(-1));
        break;
      }
      case BK_NOTIFY_INSERT: {
        const uint32_t slot = uint32_t(n->p1);
        if (slot == 0 || slot >= c->slots) break;
        // The content frame names a slot, not an item; the item is looked up at this moment, and
        // nothing is sent if the character holds none.
        if (const uint32_t held = BkGetHeldPageItem(slot))
          ItCliSendBookInsertPage(c->bookItem, held, BkSlotToPageIndex(slot));
        break;
      }
      default: break;
    }
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (const FrId content = FrGetChild(frameId, 0)) FrSetRect(content, Vec2{0, 0}, Vec2{size[0], size[1]});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const FrId content = FrGetChild(frameId, 0);
    if (content && rec->answer) *rec->answer = FrGetPreferredSize(content, Vec2{rec->availWidth, rec->availHeight});
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    const BkContext* c = BkContextGet();
    switch (message) {
      case BK_MSG_OPEN:
        if (const auto* rec = reinterpret_cast<const BkOpenRec*>(p)) BkOpenBook(frameId, rec->bookItem, 1, rec->soundFile);
        break;
      case GameEvtInvItemPlaced::kNumber: Reload(); break;
      case GameEvtInvItemLeft::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtInvItemLeft>(p);
        // When the book itself leaves the inventory there is nothing to show. Any other item may
        // have been a page, so the content frame looks again.
        if (rec && rec->itemId == c->bookItem) FrClose(frameId);
        else Reload();
        break;
      }
      case GameEvtItemMsg313::kNumber:
        BkPlaySound(GameEvtValueOf<GameEvtItemMsg313>(p));
        FrClose(frameId);
        break;
      case GameEvtItemChanged::kNumber:
        // Opening 0 matters: with 1, the same book would count as a second request to open it and
        // close the viewer.
        if (c->bookItem && GameEvtValueOf<GameEvtItemChanged>(p) == c->bookItem) BkOpenBook(frameId, c->bookItem, 0, 0);
        break;
      case PR_MSG_BOOL_CHANGED:
        if (uint32_t(p) == BK_PREF_NO_CLOSE_KEY) BkSetCloseKey(frameId);
        break;
      default: break;
    }
    return 0;
  }

 private:
  void Reload() {
    if (const FrId content = FrGetChild(frameId, 0)) FrSendMsg(content, BK_MSG_RELOAD, 0, 0);
  }
};

// Both constants exist for their side effects: their initialisation registers the viewer's
// procedure and the reset handler. The comma expression only gives the first one a value to hold.
const bool s_bkFilled = (GmWindowsFill({.BkBookProc = BkMainProc}), true);
const bool s_bkReset = GmWinResetRegister("BkBook", BkResetAll);

}  // namespace

void BkOpenBook(FrId viewer, uint32_t bookItem, uint32_t opening, uint32_t soundFile) {
  // The viewer must be attached, since the context is needed below. The checks on item and kind
  // come before any change to the context, so a refused item leaves the current book as it is.
  if (!bookItem || !ItCliItemExists(bookItem)) {
    LogMsg(2, "BkOpenBook (item %u): no such item", bookItem);
    return;
  }
  const uint32_t kind = ItCliGetItemMod647(bookItem);
  if (kind > 32 || ConstGetItemRecord33(kind)->kind == BK_KIND_NONE) {
    // The server named an item that is no book: nothing opens.
    LogMsg(2, "BkOpenBook (item %u): kind %u holds no book", bookItem, kind);
    return;
  }
  BkContext* c = BkContextGet();
  // Asking to open the book that is already open closes it, so the same action works as a toggle.
  if (opening && c->bookItem == bookItem) {
    FrClose(viewer);
    return;
  }
  BkPlaySound(soundFile);
  const BookKindRecord* row = ConstGetItemRecord33(kind);
  c->kind = kind;
  c->bookFlags = row->bookFlags;
  c->coverText = row->coverText;
  c->coverPicture = row->coverPicture;
  c->layout = row->layout;
  c->bookItem = bookItem;
  // BkPageCount reads the kind from the context, so kind has to be set before this. The extra slot
  // is slot 0; a book of 5 pages has slots 6.
  c->slots = BkPageCount() + 1;
  uint32_t mask = ItCliGetItemMod648(bookItem);
  const uint32_t pages = c->slots - 1;
  // Shifting a 32-bit value by 32 is undefined, so 32 pages or more take the full mask. For 5
  // pages the result is 0x1F.
  const uint32_t valid = pages >= 32 ? ~0u : (1u << pages) - 1;
  if (mask & ~valid) {
    // Bits of pages the book does not have: only the book's own are kept.
    LogMsg(2, "BkOpenBook (item %u): present mask 0x%x beyond %u pages", bookItem, mask, pages);
    mask &= valid;
  }
  c->presentMask = mask;
  const FrProc proc = BkGetLayoutProc(c->layout);
  const uint32_t message = opening ? BK_MSG_OPEN : BK_MSG_REFRESH;
  FrId content = FrGetChild(viewer, 0);
  // A content frame that already runs the right procedure is kept, and with it its own state;
  // another layout's frame is replaced.
  if (!content || !FrHasHandler(content, proc)) {
    if (content) FrDestroy(content);
    content = FrCreate(viewer, kBkContentStyle, 0, proc, 0, nullptr);
  }
  // The message goes out last, because its handlers read the finished context.
  if (content) FrSendMsg(content, message, 0, 0);
  FrRequestLayout(viewer);
}

uint32_t BkMainProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<BkMain>(msg, p1, p2);
}
