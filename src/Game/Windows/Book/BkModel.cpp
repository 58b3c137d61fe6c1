// The context of the open book and the page model every layout reads: the
// book table's row of the kind, the book item's present mask and the item
// client's page texts.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Const/ConstApi.h"
#include "Game/Windows/Book/BkApi.h"
#include "Engine/Text/TextApi.h"
#include "Client/Item/ItCliApi.h"

#include <new>

namespace {

// Holds the one open book's context and answers questions about its pages. The viewer creates and
// frees the context, and BkOpenBook fills it; the functions below read it afresh on each call, so
// their answers follow a refresh at once. Slots count from 1 for pages, with 0 kept for the
// contents, while the book table and the item client count pages from 0.
BkContext* s_bkContext = nullptr;
constexpr uint32_t kBkContentsTitle = 71972;

const BookKindRecord* BkRow() { return ConstGetItemRecord33(BkContextGet()->kind); }

}  // namespace

BkContext* BkContextCreate() {
  EDASSERTMSG(!s_bkContext, "BkModel.cpp: a second book context");
  // The object is built in place in MemAlloc's memory, so it goes back through MemFree, not
  // delete. Kind BK_KIND_NONE makes BkPageCount answer 0 until a book is opened.
  s_bkContext = new (MemAlloc(sizeof(BkContext), 0, "BkModel.cpp", __LINE__)) BkContext{};
  s_bkContext->kind = BK_KIND_NONE;
  s_bkContext->layout = BK_LAYOUT_NONE;
  return s_bkContext;
}

BkContext* BkContextGet() {
  EDASSERTMSG(s_bkContext, "BkModel.cpp: no book context");
  return s_bkContext;
}

bool BkContextExists() { return s_bkContext != nullptr; }

void BkContextFree() {
  if (!s_bkContext) return;
  MemFree(s_bkContext);
  s_bkContext = nullptr;
}

FrProc BkGetLayoutProc(uint32_t layout) {
  // The order is the layout number itself, 0 to 3.
  static const FrProc kProcs[4] = {BkTurnBookProc, BkModelLayoutProc, BkGridLayoutProc, BkPictureLayoutProc};
  EDASSERTMSG(layout <= 3, "BkModel.cpp: a layout above 3");
  return kProcs[layout];
}

uint32_t BkPageCount() {
  if (BkContextGet()->kind == BK_KIND_NONE) return 0;
  const BookKindRecord* row = BkRow();
  // The table row marks its pages by a start and an end pointer; a null start means no pages.
  return row->pages ? uint32_t(row->pagesEnd - row->pages) : 0;
}

const BookPageEntry* BkUtilGetPageEntry(uint32_t slot) {
  if (slot == 0) return nullptr;
  EDASSERTMSG(slot - 1 < BkPageCount(), "BkModel.cpp: a page past the book's last");
  return &BkRow()->pages[slot - 1];
}

bool BkIsPagePresent(uint32_t slot) {
  const BkContext* c = BkContextGet();
  if (slot == 0) return c->slots != 0;
  // Bit 0 stands for slot 1: mask 5 means slots 1 and 3 are present. The test against 32 comes
  // first, as a larger shift would be undefined.
  return slot <= 32 && (c->presentMask >> (slot - 1)) & 1;
}

uint32_t BkGetHeldPageItem(uint32_t slot) {
  const BookPageEntry* entry = BkUtilGetPageEntry(slot);
  if (!entry || entry->model == BK_MODEL_NONE || !ItCliHasInventory()) return 0;
  // The second argument is the item to search on from; 0 starts at the beginning, so the first
  // fitting item is returned.
  return ItCliFindItemOfModel(entry->model, 0);
}

// Returns a slot, not a page index, so a hit is at least 1. The result is -1 if the item client
// gives no model for the item or no page has that model; if two pages share it, the earlier one
// wins.
int32_t BkFindPageOfItem(uint32_t item) {
  uint32_t model = 0;
  if (!ItCliGetItemCollect(item, &model)) return -1;
  const uint32_t pages = BkPageCount();
  for (uint32_t p = 0; p < pages; ++p)
    if (BkRow()->pages[p].model == model) return int32_t(p + 1);
  return -1;
}

uint32_t BkSlotToPageIndex(uint32_t slot) {
  EDASSERTMSG(slot != 0 && slot < BkContextGet()->slots, "BkModel.cpp: no page index for the slot");
  return slot - 1;
}

const wchar* BkPageTitle(const BookPageInfo& info) {
  if (info.slot == 0) return TextFromId(kBkContentsTitle);
  // An empty missing-title is none: the server sends every text of a page.
  if (!info.present && info.texts.missingTitle && *info.texts.missingTitle) return info.texts.missingTitle;
  return info.texts.title;
}

const wchar* BkGetBookName() {
  const BkContext* c = BkContextGet();
  const wchar* name = nullptr;
  if (c->bookItem && ItCliItemExists(c->bookItem)) ItCliGetItemTexts(c->bookItem, 0, 1, 0, &name, nullptr);
  return name;
}

BookPageInfo BkPageInfoGet(uint32_t slot) {
  BookPageInfo info{};
  info.slot = slot;
  info.present = BkIsPagePresent(slot) ? 1 : 0;
  // Slot 0 has no table entry, no item and no texts. From here on a slot past the last page
  // asserts in BkUtilGetPageEntry.
  if (slot == 0) return info;
  info.entry = BkUtilGetPageEntry(slot);
  info.heldItem = BkGetHeldPageItem(slot);
  const BkContext* c = BkContextGet();
  const wchar* texts[4] = {};
  if (c->bookItem && ItCliItemExists(c->bookItem)) ItCliGetBookPageTexts(c->bookItem, slot - 1, texts);
  info.texts = BookPageTexts{texts[0], texts[1], texts[2], texts[3]};
  return info;
}
