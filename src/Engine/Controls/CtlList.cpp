// The list control: rows of cells, the header row, selection, hover and the
// input that changes them. Geometry and drawing are in CtlListLayout.cpp.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlListInternal.h"
#include "Platform/Os/OsInputApi.h"

namespace {

// Text ids come from one counter for every list, so a decoded text finds its
// cell by id alone. Wrapping would take four billion assignments.
uint32_t s_nextTextId = 0;

// Counting up before returning makes 1 the first id handed out, so 0 is not given to a text until
// the counter wraps.
uint32_t NewTextId() { return ++s_nextTextId; }

// Widens with the sign kept, so -1 (no selection) crosses the unsigned parameter and a receiver
// that casts back to int32_t reads -1 again.
uintptr_t AsValue(int32_t v) { return uintptr_t(intptr_t(v)); }

void CtlListNotify(const CListControl* list, uint32_t code, uintptr_t value) { FrNotifyParent(list->frame, code, value, 0); }
template <typename Rec>
void NotifyRec(const CListControl* list, uint32_t code, const Rec& rec) {
  // The record goes by address and is a temporary at the call sites here, so the pointer is good
  // only until this call returns.
  FrNotifyParent(list->frame, code, reinterpret_cast<uintptr_t>(&rec), 0);
}

Vec2 ToParent(const CListControl* list, Vec2 point) { return FrMapPoint(list->frame, point, FrGetParent(list->frame)); }

uint32_t TextLength(const wchar* text) { return uint32_t(StrLenW(text)); }

// Room kept after a cell's encoded text for its display text, which is
// appended when it comes: most list texts (names, numbers) fit without a move.
constexpr uint32_t kDisplayRoom = 32;

// ---- Cells --------------------------------------------------------------------------

// `length` counts the terminator.
void AssignText(CListControl* list, CListCell* cell, const wchar* text, uint32_t length) {
  // The map holds the cell under its current id, so the cell has to leave before that id is
  // replaced below.
  if (cell->InTextMap()) list->byTextId.Remove(cell);
  // Emptying the text drops the old display text with the old encoded one but keeps the room, so a
  // text that fits is written in place.
  cell->text.SetCount(0);
  cell->text.Append(text, length, kDisplayRoom);
  // A value of -1 means no display text yet; once it has come, `decoded` is the index in `text`
  // where it starts.
  cell->decoded = -1;
  // A fresh id makes a late answer for the replaced text miss: it still carries the old key, which
  // no longer belongs to this cell.
  cell->textId = NewTextId();
}

// Most texts answer at once, from the cache, and find their cell as the one
// being asked for; only a text still awaited after the request enters the map.
void CtlListRequestDecode(CListControl* list, CListCell* cell) {
  // The answer can come inside FrSetText, and handling it can lead to another request. Saving the
  // outer cell lets requests nest: each one puts back the cell that was being asked for before it.
  CListCell* const outer = list->asking;
  list->asking = cell;
  FrSetText(list->frame, cell->text.Data(), cell->textId);
  list->asking = outer;
  if (cell->AwaitsText() && !cell->InTextMap()) list->byTextId.Add(cell, cell->textId);
}

// Ends a cell; its memory belongs to its row's block.
void FreeCell(CListControl* list, CListCell* cell) {
  if (cell->InTextMap()) list->byTextId.Remove(cell);
  // TextArrived compares against `asking` before it looks in the map, so a pointer to an ended
  // cell must not stay there.
  if (list->asking == cell) list->asking = nullptr;
  cell->ReleaseModels();
  // The cell was built with placement new inside the row's block, so only its destructor runs
  // here. RemoveRow frees the block after the last cell has ended.
  cell->~CListCell();
}

// `to` must be a power of two for the mask to work: 13 aligned to 8 is (13 + 7) & ~7 = 16, and 16
// stays 16.
size_t AlignUp(size_t n, size_t to) { return (n + to - 1) & ~(to - 1); }

// Where a cell's parts go in its row's block, from the cell's start: the
// cell, its image numbers, its extra data, then room for its text.
struct CellLayout {
  uint32_t images, bytes;
  uint32_t textLength;  // the encoded text's, with its terminator; 0 without
  uint32_t room;        // characters: the encoded text and a display text of up to kDisplayRoom
  // Both are byte offsets from the cell's start. `end` is rounded up for a CListCell, so the next
  // cell of the row can begin right there.
  size_t textAt, end;
};

// InsertRow calls this twice for each item, once to add up the block and once to place the cell.
// Both calls must give the same answer, so the result may depend only on the item's flags, counts
// and text.
CellLayout LayOutCell(const CtlListItem& item) {
  CellLayout l = {};
  l.images = (item.flags & CTL_LIST_ITEM_IMAGES) ? item.imageCount : 0;
  l.bytes = (item.flags & CTL_LIST_ITEM_DATA) ? item.dataSize : 0;
  EDASSERTMSG(!l.images || item.images, "CtlList: image count without images");
  EDASSERTMSG(!l.bytes || item.data, "CtlList: extra data size without data");
  // An empty but present text still has length 1, its terminator, so 0 means that the item brings
  // no text at all.
  l.textLength = (item.flags & CTL_LIST_ITEM_TEXT) && item.text ? TextLength(item.text) + 1 : 0;
  // For "abc" the length is 4 and the room 36, which leaves 32 characters, terminator included,
  // for the display text.
  l.room = l.textLength ? l.textLength + kDisplayRoom : 0;
  // Extra data can have any byte count, so the text start is rounded up: with 3 data bytes and
  // two-byte characters, one byte of padding follows the data.
  l.textAt = AlignUp(sizeof(CListCell) + ArrayBytes(sizeof(uint32_t), l.images) + l.bytes, alignof(wchar));
  l.end = AlignUp(l.textAt + ArrayBytes(sizeof(wchar), l.room), alignof(CListCell));
  return l;
}

// A new cell from the item at `at` (zeroed, laid out by `l`), appended to its row.
CListCell* CreateCell(CListControl* list, const CtlListItem& item, uint8_t* at, const CellLayout& l) {
  // Filling stays in column order: each cell is appended, so its column is the number of cells the
  // row held before it.
  EDASSERTMSG(item.row >= 0 && uint32_t(item.row) < list->RowCount(), "CtlList: cell of a row that does not exist");
  CtlListRow& row = list->rows[uint32_t(item.row)];
  EDASSERTMSG(row.Count() < list->Columns(), "CtlList: more cells than columns");
  CListCell* cell = new (at) CListCell();
  // The images start directly behind the cell and the data directly behind the images, in the
  // order LayOutCell counted them. With a count of 0 the pointer only marks the place and nothing
  // may be read through it.
  cell->images = reinterpret_cast<uint32_t*>(cell + 1);
  cell->data = reinterpret_cast<uint8_t*>(cell->images) + ArrayBytes(sizeof(uint32_t), l.images);
  // The text borrows its room from the row's block. CListText::Append moves it to the heap only
  // when it outgrows that room.
  cell->text.SetRoom(reinterpret_cast<wchar*>(at + l.textAt), l.room);
  cell->imageCount = l.images;
  cell->dataSize = l.bytes;
  if (l.images) MemCopy(cell->images, item.images, ArrayBytes(sizeof(uint32_t), l.images));
  if (l.bytes) MemCopy(cell->data, item.data, l.bytes);
  // The cell joins its row before its text is requested, so code that runs during the request
  // already finds it through list->Cell.
  row.Add(cell);
  cell->itemFlags = item.flags;
  if (item.flags & CTL_LIST_ITEM_TEXT) {
    EDASSERTMSG(item.text, "CtlList: text flag without a text");
    AssignText(list, cell, item.text, l.textLength);
    CtlListRequestDecode(list, cell);
  }
  if (item.flags & CTL_LIST_ITEM_CELL_FLAGS) cell->flags = item.cellFlags;
  if (item.flags & CTL_LIST_ITEM_COLOR) cell->color = item.color, cell->format = item.format;
  if (item.flags & CTL_LIST_ITEM_USER) cell->userValue = item.userValue;
  return cell;
}

// The bar's range follows the row count: the last row, less the header row
// when there is a data row below it.
void SetBarRange(const CListControl* list) {
  // With 10 rows the maximum is 9, or 8 when the first of them is a header. An empty list, or one
  // with only its header, gives 0 and not a negative maximum.
  int32_t maximum = std::max(int32_t(list->RowCount()) - 1, 0);
  if (list->HasHeader() && maximum > 0) --maximum;
  const CtlScrollRange range = {0, maximum};
  CtlSendMsg79(CtlListBar(list), reinterpret_cast<uintptr_t>(&range));
}

void CtlListChanged(const CListControl* list) {
  FrRefreshPlacement(list->frame);
  FrInvalidate(list->frame);
}

// ---- Rows ---------------------------------------------------------------------------

void InsertRow(CListControl* list, const CtlListItem* items) {
  EDASSERTMSG(items, "CtlList: insert without items");
  const uint32_t before = list->RowCount();
  uint32_t index = before;
  // Only the first item's row is looked at. A row that is negative or past the end means append:
  // asking for row 5 of a list of 3 puts the new row at index 3.
  if ((items[0].flags & CTL_LIST_ITEM_AT_ROW) && items[0].row >= 0 && uint32_t(items[0].row) < before)
    index = uint32_t(items[0].row);
  // The header itself passes this check because it goes in while the list is still empty.
  EDASSERTMSG(!(list->HasHeader() && index == 0 && before), "CtlList: insert above the header row");
  // Doubling: a list filled row by row moves its row array a few times only.
  if (list->rows.Count() == list->rows.Capacity()) list->rows.Reserve(std::max(2 * list->rows.Count(), 16u));
  list->rows.Insert(index, CtlListRow(64));
  // A row holds one cell per column and never more: no room for 64.
  list->rows[index].SetCapacity(list->Columns(), 0);
  // While this is set, TextArrived skips its refresh for every text answered at once. The old
  // value is put back rather than false, so an insert within an insert leaves the outer one
  // marked.
  const bool outer = list->inserting;
  list->inserting = true;
  // The row's cells share one block: one allocation for the row, not one per cell.
  size_t total = 0;
  // Reads one item per column, so the caller's array must hold at least Columns() items.
  for (uint32_t i = 0; i < list->Columns(); ++i) total += LayOutCell(items[i]).end;
  auto* block = static_cast<uint8_t*>(MEMALLOC(total, 0));
  MemZero(block, total);
  size_t at = 0;
  for (uint32_t i = 0; i < list->Columns(); ++i) {
    // The caller's items are const and may carry any row and column, so a copy gets the real
    // position.
    CtlListItem item = items[i];
    item.row = int32_t(index), item.column = int32_t(i);
    const CellLayout l = LayOutCell(item);
    CreateCell(list, item, block + at, l);
    // The first cell lands at offset 0 and so has the block's own address; RemoveRow relies on
    // that to free the block.
    at += l.end;
  }
  list->inserting = outer;
  // The hovered index may now name a different cell. It is dropped without a leave notice, and the
  // next mouse move sets it afresh.
  list->hover = {-1, -1};
  // The selection stays with its row: with row 4 selected, an insert at 2 makes it 5, while an
  // insert at 5 leaves it at 4. No selection, -1, is below every index and stays.
  if (list->selected >= int32_t(index)) ++list->selected;
  CtlListChanged(list);
  SetBarRange(list);
  if (list->Style(CTL_LIST_BOTTOM_UP)) CtlListSyncBar(list);
}

// Notifies 7, frees the row's cells and closes the gap.
void RemoveRow(CListControl* list, uint32_t row) {
  // The parent is told while the row is still whole, so it can read the cells, for example their
  // user values, before they go.
  CtlListNotify(list, CTL_NOTIFY_LIST_DELETING, row);
  // The parent may have changed the rows while told.
  if (row >= list->RowCount()) return;
  CtlListRow& cells = list->rows[row];
  // The address is taken before the cells end, but the block is freed only after the last
  // destructor has run, since all the row's cells lie in it.
  void* block = cells.IsEmpty() ? nullptr : cells[0];  // column 0 starts the row's block
  for (CListCell* cell : cells) FreeCell(list, cell);
  MemFree(block);
  list->rows.DeleteAt(row);
}

// Tries `from` but stops short of `to`: from 2 to -1 by -1 tries 2, 1 and 0. The loop ends only on
// reaching `to` exactly, so `to` must lie in the direction of the step or equal `from`.
int32_t FindSelectable(const CListControl* list, int32_t from, int32_t to, int32_t step) {
  for (int32_t r = from; r != to; r += step)
    if (list->Selectable(uint32_t(r))) return r;
  return -1;
}

void DeleteRow(CListControl* list, int32_t n) {
  // With -1 for the selected row and nothing selected, n stays -1 and the range check below turns
  // the call into nothing.
  if (n == -1) n = list->selected;
  EDASSERTMSG(!(list->HasHeader() && n == 0), "CtlList: deleting the header row");
  if (n < 0 || uint32_t(n) >= list->RowCount()) return;
  const bool wasLast = uint32_t(n) + 1 == list->RowCount();
  list->hover = {-1, -1};
  RemoveRow(list, uint32_t(n));
  CtlListSetFirstRow(list, list->firstRow);
  if (list->selected > n) {
    --list->selected;
  } else if (list->selected == n) {
    const int32_t rows = int32_t(list->RowCount());
    // After the removal, index n names the row that followed. Of 5 rows with row 2 deleted, the
    // search tries 2, 1, 0 and then 3. With the last row, 4, deleted it tries 3 down to 0.
    int32_t found = FindSelectable(list, wasLast ? n - 1 : std::min(n, rows - 1), -1, -1);
    // The upper bound is kept from falling below the start: when row 4 of 5 went, the start is 5
    // and only 4 rows are left, and a loop from 5 up to 4 would not meet its end.
    if (found < 0) found = FindSelectable(list, n + 1, std::max(rows, n + 1), 1);
    // The row found often has the same index as the deleted one. Clearing the selection first
    // makes CtlListSelect treat it as a change, so it scrolls to the row and repaints it.
    list->selected = -1;
    // The id is copied out because the list object may be gone once the parent has heard of the
    // selection; then nothing after the check may touch `list`.
    const FrId frame = list->frame;
    CtlListSelect(list, found, true);
    if (!FrExists(frame)) return;
  }
  // Zero marks the shown rows as not counted; until they are, CtlListEnsureVisible does nothing.
  list->visibleRows = 0;
  CtlListChanged(list);
  SetBarRange(list);
  if (list->Style(CTL_LIST_BOTTOM_UP)) CtlListSyncBar(list);
}

void Clear(CListControl* list) {
  // The header row, if there is one, survives a clear. Rows go from the end, so none has to be
  // shifted, and the parent gets a deleting notice for each.
  const uint32_t keep = uint32_t(list->FirstDataRow());
  while (list->RowCount() > keep) RemoveRow(list, list->RowCount() - 1);
  // The selection is dropped without a selection notice, unlike in DeleteRow, where a deleted
  // selection is reported.
  list->selected = -1;
  list->hover = {-1, -1};
  list->visibleRows = 0;
  CtlListInvalidateAll(list);
  FrRequestLayout(list->frame);
  FrInvalidate(list->frame);
  SetBarRange(list);
  CtlListUpdatePage(list);
}

void MoveRow(CListControl* list, int32_t from, int32_t to) {
  const int32_t rows = int32_t(list->RowCount());
  EDASSERTMSG(from >= 0 && from < rows && to >= 0 && to < rows, "CtlList: moving a row that does not exist");
  EDASSERTMSG(!(list->HasHeader() && (from == 0 || to == 0)), "CtlList: moving the header row");
  if (from == to) return;
  // Only the row's cell pointers move; the cells stay where they are in their block, so pointers
  // to them remain good.
  CtlListRow row = list->rows[uint32_t(from)];
  list->rows.DeleteAt(uint32_t(from));
  // `to` is the row's final index, counted after the removal: moving 1 to 3 in A B C D E gives A C
  // D B E.
  list->rows.Insert(uint32_t(to), row);
  // The selection follows its row. For a move from 1 to 3, a selection of 1 becomes 3, 2 becomes 1
  // and 3 becomes 2; for a move from 3 to 1, a selection of 1 becomes 2 and 2 becomes 3.
  int32_t& s = list->selected;
  if (s == from)
    s = to;
  else if (to < from && s >= to && s < from)
    ++s;
  else if (to > from && s > from && s <= to)
    --s;
  list->hover = {-1, -1};
  FrInvalidate(list->frame);
}

// ---- Find, get, set -----------------------------------------------------------------

CListCell* ItemCell(const CListControl* list, int32_t row, int32_t column) {
  // In a list of one column the item's column is ignored, so callers need not fill it in. With
  // more columns, one out of range gives null.
  if (list->Columns() < 2) column = 0;
  return list->Cell({column, row});
}

// Only the fields flagged in the item are compared, and all of them must agree; an item without
// flags matches any cell.
bool CtlListMatches(const CListCell* cell, const CtlListItem& item) {
  const uint32_t f = item.flags;
  if (f & CTL_LIST_ITEM_TEXT) {
    // Compares the encoded text, not the one on show: the comparison ends at the encoded text's
    // terminator, before the display text. A cell still waiting for its decode does not match.
    if (cell->decoded < 0 || !item.text || StrCmpW(cell->text.Data(), item.text) != 0) return false;
  }
  if ((f & CTL_LIST_ITEM_CELL_FLAGS) && cell->flags != item.cellFlags) return false;
  if (f & CTL_LIST_ITEM_IMAGES) {
    // A prefix is enough: an item with two images matches a cell that holds three if the first two
    // agree. The extra data below works the same way.
    if (item.imageCount > cell->imageCount) return false;
    if (item.imageCount && MemCmp(cell->images, item.images, item.imageCount * sizeof(uint32_t)) != 0) return false;
  }
  if (f & CTL_LIST_ITEM_DATA) {
    if (item.dataSize > cell->dataSize) return false;
    if (item.dataSize && MemCmp(cell->data, item.data, item.dataSize) != 0) return false;
  }
  if ((f & CTL_LIST_ITEM_USER) && cell->userValue != item.userValue) return false;
  if ((f & CTL_LIST_ITEM_COLOR) && (cell->color != item.color || cell->format != item.format)) return false;
  return true;
}

void Find(const CListControl* list, CtlListItem* item) {
  // The item's incoming row is no starting point: each search begins at the first data row and
  // gives the first match, or -1.
  item->row = -1;
  for (uint32_t r = uint32_t(list->FirstDataRow()); r < list->RowCount(); ++r) {
    const CListCell* cell = ItemCell(list, int32_t(r), item->column);
    if (cell && CtlListMatches(cell, *item)) {
      item->row = int32_t(r);
      return;
    }
  }
}

void Get(const CListControl* list, CtlListItem* item) {
  if (!item->flags) return;
  EDASSERTMSG(!(item->flags & CTL_LIST_ITEM_IMAGES) || item->imagesOut, "CtlList: get images without a buffer");
  EDASSERTMSG(!(item->flags & CTL_LIST_ITEM_DATA) || item->dataOut, "CtlList: get data without a buffer");
  const int32_t row = item->row == -1 ? list->selected : item->row;
  const CListCell* cell = row < 0 ? nullptr : ItemCell(list, row, item->column);
  if (!cell) {
    // Row -1 tells the caller that there was no such cell; the item's other fields are left as
    // they came.
    item->row = -1;
    return;
  }
  const uint32_t f = item->flags;
  if ((f & CTL_LIST_ITEM_TEXT) && item->textOut && item->textCapacity) {
    const wchar* shown = cell->Display();
    StrCopyW(item->textOut, shown ? shown : u"", item->textCapacity);
  }
  if (f & CTL_LIST_ITEM_CELL_FLAGS) item->cellFlags = cell->flags;
  if (f & CTL_LIST_ITEM_IMAGES) {
    // The count is the buffer's capacity on the way in and the number copied on the way out: with
    // room for 8 and a cell of 3 it becomes 3, with room for 2 it stays 2.
    item->imageCount = std::min(item->imageCount, cell->imageCount);
    MemCopy(item->imagesOut, cell->images, item->imageCount * sizeof(uint32_t));
  }
  if (f & CTL_LIST_ITEM_DATA) {
    item->dataSize = std::min(item->dataSize, cell->dataSize);
    MemCopy(item->dataOut, cell->data, item->dataSize);
  }
  if (f & CTL_LIST_ITEM_USER) item->userValue = cell->userValue;
  if (f & CTL_LIST_ITEM_COLOR) item->color = cell->color, item->format = cell->format;
}

void SetCell(CListControl* list, const CtlListItem& item) {
  EDASSERTMSG(item.row >= 0 && uint32_t(item.row) < list->RowCount(), "CtlList: set on a row that does not exist");
  CListCell* cell = ItemCell(list, item.row, item.column);
  EDASSERTMSG(cell, "CtlList: set on a cell that does not exist");
  const uint32_t f = item.flags;
  // The image and data areas were sized when the row was made and lie packed in its block, so a
  // set can fill them but not enlarge them. A longer copy would run into the parts behind.
  EDASSERTMSG(!(f & CTL_LIST_ITEM_IMAGES) || (item.images && item.imageCount <= cell->imageCount),
              "CtlList: more images than the cell holds");
  EDASSERTMSG(!(f & CTL_LIST_ITEM_DATA) || (item.data && item.dataSize <= cell->dataSize),
              "CtlList: more data than the cell holds");
  EDASSERTMSG(!(f & CTL_LIST_ITEM_TEXT) || item.text, "CtlList: text flag without a text");
  cell->itemFlags = f;
  // Unlike images and data, a text may grow: one too long for its room moves to the heap.
  if (f & CTL_LIST_ITEM_TEXT) AssignText(list, cell, item.text, TextLength(item.text) + 1);
  if (f & CTL_LIST_ITEM_CELL_FLAGS) cell->flags = item.cellFlags;
  // A shorter set replaces only the first images; the rest and the cell's count stay as they were.
  if (f & CTL_LIST_ITEM_IMAGES) MemCopy(cell->images, item.images, item.imageCount * sizeof(uint32_t));
  if (f & CTL_LIST_ITEM_DATA) MemCopy(cell->data, item.data, item.dataSize);
  if (f & CTL_LIST_ITEM_USER) cell->userValue = item.userValue;
  if (f & CTL_LIST_ITEM_COLOR) cell->color = item.color, cell->format = item.format;
  if (f & CTL_LIST_ITEM_TEXT) FrRefreshPlacement(list->frame);
  cell->Invalidate();
  FrInvalidate(list->frame);
  // The request comes last because the answer may arrive within it; by then the cell's other
  // fields hold their new values.
  if (f & CTL_LIST_ITEM_TEXT) CtlListRequestDecode(list, cell);
}

// `rc` is a row and a column, with -1 for all of either: {-1, 2} renews the third cell of every
// row, {4, -1} all of row 4.
void InvalidateCells(CListControl* list, const int32_t* rc) {
  const int32_t row = rc[0];
  int32_t column = rc[1];
  auto each = [&](uint32_t r) {
    if (r >= list->RowCount()) return;
    CtlListRow& cells = list->rows[r];
    for (uint32_t c = 0; c < cells.Count(); ++c)
      if (column == -1 || int32_t(c) == column) cells[c]->Invalidate();
  };
  if (list->Columns() < 2) column = 0;
  if (row == -1)
    for (uint32_t r = 0; r < list->RowCount(); ++r) each(r);
  else if (row >= 0)
    each(uint32_t(row));
  FrInvalidate(list->frame);
}

// ---- Decoded texts ------------------------------------------------------------------

void TextArrived(CListControl* list, const FrDecodedTextRec* rec) {
  // The cell being asked for is tried first since it enters the map only after its request
  // returns. A text that comes later is found through the map by its key.
  CListCell* cell = list->asking && list->asking->textId == rec->key
                        ? list->asking
                        : list->byTextId.Find(rec->key, [rec](const CListCell& c) { return c.textId == rec->key; });
  if (!cell) return;  // the cell went, or its text was replaced, before the decode came
  EDASSERTMSG(cell->decoded < 0, "CtlList: a cell's text decoded twice");
  // Only cells still waiting stay in the map, which so stays small.
  if (cell->InTextMap()) list->byTextId.Remove(cell);
  // Must be read before the append changes the count. For "abc" the encoded part takes 4
  // characters, so the display text starts at index 4.
  cell->decoded = int32_t(cell->text.Count());
  cell->text.Append(rec->text, TextLength(rec->text) + 1);
  cell->Invalidate();
  // Texts that decode at once while their row is filled: the insert refreshes
  // the placement and repaints once, when the row is whole.
  if (!list->inserting) CtlListChanged(list);
}

void CtlListFontsChanged(CListControl* list) {
  for (CtlListRow& row : list->rows) {
    for (CListCell* cell : row) {
      if (!cell->HasText()) continue;
      // Cuts the old display text off and keeps the encoded one with its terminator, which is what
      // gets decoded again.
      if (cell->decoded >= 0) cell->text.SetCount(uint32_t(cell->decoded));
      if (cell->InTextMap()) list->byTextId.Remove(cell);
      cell->decoded = -1;
      // With a new id, an answer still under way for the old font no longer finds the cell.
      cell->textId = NewTextId();
      cell->Invalidate();
      CtlListRequestDecode(list, cell);
    }
  }
}

// ---- Input --------------------------------------------------------------------------

void InvalidateRow(CListControl* list, int32_t row) {
  if (row < 0 || uint32_t(row) >= list->RowCount()) return;
  for (CListCell* cell : list->rows[uint32_t(row)]) cell->Invalidate();
}

void Key(CListControl* list, uint32_t code) {
  const int32_t rows = int32_t(list->RowCount());
  int32_t row = list->selected;
  int32_t found = -1;
  // With nothing selected, the forward keys start at the first row and the backward keys at the
  // last. Rows that cannot be selected, such as the header, are stepped over.
  if (code == OS_KEY_DOWN || code == OS_KEY_RIGHT)
    found = FindSelectable(list, list->selected < 0 ? 0 : list->selected + 1, rows, 1);
  else if (code == OS_KEY_LEFT || code == OS_KEY_UP)
    found = FindSelectable(list, list->selected < 0 ? rows - 1 : list->selected - 1, -1, -1);
  if (found >= 0) row = found;
  // When no other row is found, the current one is passed again. Nothing scrolls or repaints then,
  // but the parent still gets a selection notice.
  CtlListSelect(list, row, true);
}

struct CellHit {
  CtlListCellIndex index;
  const CListCell* cell;
};
CellHit HitCell(CListControl* list, Vec2 point) {
  CtlListCellIndex index = CtlListHitTest(list, point);
  return {index, index.row < 0 ? nullptr : list->Cell(index)};
}

void MousePress(CListControl* list, const FrMouseMsgRec* m) {
  const Vec2 point = {m->x, m->y};
  const CellHit hit = HitCell(list, point);
  // A press on an unselectable cell, header cells included, ends here: no selection and no notice.
  if (!hit.cell || (hit.cell->flags & CTL_LIST_CELL_UNSELECTABLE)) return;
  const FrId frame = list->frame;
  CtlListSelect(list, hit.index.row, true);
  // The parent may have destroyed the list when told of the selection.
  if (!FrExists(frame)) return;
  const Vec2 parent = ToParent(list, point);
  // A left double click sends only the double-click notice, not a press as well. A press is
  // reported only while the left button alone is held.
  if (m->value == FrButtonLeft && (m->doubleClick & 1)) {
    NotifyRec(list, CTL_NOTIFY_LIST_DOUBLE_CLICK, CtlListClickRec{hit.index.row, hit.index.column, parent.x, parent.y});
  } else if (m->held == FrMaskLeft) {
    // The cell may have gone while the parent heard of the selection.
    const CListCell* cell = list->Cell(hit.index);
    if (!cell) return;
    NotifyRec(list, CTL_NOTIFY_LIST_PRESS,
              CtlListPressRec{hit.index.row, hit.index.column, cell->userValue, parent.x, parent.y, point.x - cell->pos.x,
                              point.y - cell->pos.y, cell->size.x, cell->size.y, m->held, m->modifiers});
  }
}

void MouseRelease(CListControl* list, const FrMouseMsgRec* m) {
  if (list->selected < 0) return;
  uint32_t msg = 0;
  if (m->value == FrButtonLeft) msg = CTL_LIST_ACTIVATE;
  if (m->value == FrButtonRight) msg = CTL_LIST_CONTEXT;
  if (!msg) return;
  CtlListActivateRec rec = {list->selected, 0, m->x, m->y};
  // Sent through the frame rather than by calling Activate, so other handlers on the frame can
  // take part. The point is still in the list's coordinates; Activate maps it to the parent's.
  FrSendMsg(list->frame, msg, reinterpret_cast<uintptr_t>(&rec), 0);
}

void Activate(CListControl* list, uint32_t code, const CtlListActivateRec* rec) {
  EDASSERTMSG(rec, "CtlList: activation without a record");
  const int32_t row = rec->row == -1 ? list->selected : rec->row;
  if (row < 0 || uint32_t(row) >= list->RowCount()) return;
  const Vec2 parent = ToParent(list, {rec->x, rec->y});
  NotifyRec(list, code, CtlListActivateRec{row, 0, parent.x, parent.y});
}

CtlListHoverRec HoverRec(CListControl* list, CtlListCellIndex index, Vec2 point) {
  const CListCell* cell = list->Cell(index);
  const Vec2 parent = ToParent(list, point);
  CtlListHoverRec rec = {index.row, index.column, 0, parent.x, parent.y, 0, 0};
  // The old cell may have been removed since it was hovered; then the user value and the position
  // in the cell stay 0.
  if (cell) rec.userValue = cell->userValue, rec.cellX = point.x - cell->pos.x, rec.cellY = point.y - cell->pos.y;
  return rec;
}

void Hover(CListControl* list, CtlListCellIndex index, Vec2 point) {
  if (index == list->hover) return;
  const CtlListCellIndex old = list->hover;
  // Stored before anyone is told, so a hover change that arrives during the notices compares
  // against the new cell. Going from row 2 to row 3 sends leave for 2, then enter for 3; moving
  // off the list sends only the leave.
  list->hover = index;
  const FrId frame = list->frame;
  if (old.row >= 0) NotifyRec(list, CTL_NOTIFY_LIST_HOVER_LEAVE, HoverRec(list, old, point));
  if (!FrExists(frame)) return;
  if (index.row >= 0) NotifyRec(list, CTL_NOTIFY_LIST_HOVER_ENTER, HoverRec(list, index, point));
}

void Drag(CListControl* list, uint32_t code, const FrDragMsgRec* d) {
  const Vec2 point = {d->x, d->y};
  const CtlListCellIndex index = CtlListHitTest(list, point);
  const Vec2 parent = ToParent(list, point);
  CtlListDragRec rec = {index.row, 0, parent.x, parent.y, 0, 0};
  // A drag counts for the row, so the user value and cell position come from column 0 whichever
  // column is under the point. Off the rows, the parent is still told, with row -1 and zeros.
  if (const CListCell* cell = index.row < 0 ? nullptr : list->Cell({0, index.row}))
    rec.userValue = cell->userValue, rec.cellX = point.x - cell->pos.x, rec.cellY = point.y - cell->pos.y;
  NotifyRec(list, code, rec);
}

void Wheel(CListControl* list, int32_t delta) {
  // Only the sign of the delta counts: each wheel message moves the list by one row, whatever its
  // size.
  int32_t step = delta > 0 ? -1 : 1;
  if (list->Style(CTL_LIST_BOTTOM_UP)) step = -step;
  CtlListSetFirstRow(list, list->firstRow + step);
}

void BarNotified(CListControl* list, const FrNotifyRec* n) {
  // In a bottom-up list the bar runs against the row order, so each step and page changes sign.
  const int32_t r = list->Style(CTL_LIST_BOTTOM_UP) ? -1 : 1;
  // A page is the rows shown less one, the same both ways; before the rows
  // are first counted a page moves one row.
  const int32_t page = std::max(int32_t(list->visibleRows) - 1, 1);
  const int32_t first = list->firstRow;
  switch (n->code) {
    case 6: return CtlListSetFirstRow(list, first + r);
    case 7: return CtlListSetFirstRow(list, first - r);
    case 8: return CtlListSetFirstRow(list, first + r * page);
    case 9: return CtlListSetFirstRow(list, first - r * page);
    case 10: {
      // This code carries the bar's position. Bottom-up it is mirrored: with 100 rows and a page
      // of 10, value 0 gives first row 90 and value 90 gives row 0.
      const int32_t value = int32_t(n->p1);
      if (list->Style(CTL_LIST_BOTTOM_UP))
        return CtlListSetFirstRow(list, int32_t(list->RowCount()) - int32_t(list->pageSize) - value);
      return CtlListSetFirstRow(list, value);
    }
    default:
      return;
  }
}

// ---- Creation -----------------------------------------------------------------------

void CtlListCreate(CListControl* list, const CtlListSetup* setup) {
  // The setup is checked before the list registers anywhere.
  if (setup) {
    EDASSERTMSG(setup->columns && list->fractions.IsEmpty(), "CtlList: no columns, or columns set twice");
    // `left` is the width not yet given out. Fractions are read for all columns but the last,
    // which takes the rest: 0.5 and 0.3 in a list of three leave about 0.2.
    float left = 1;
    for (uint32_t i = 0; i + 1 < setup->columns; ++i) {
      const float f = setup->fractions[i];
      // The lower bound lets a fraction fall below zero by less than a rounding error of 1.0f, so
      // a computed zero still passes.
      EDASSERTMSG(f > -1.1920929e-7f && f <= left, "CtlList: column fraction out of range");
      list->fractions.Add(f);
      left -= f;
    }
    list->fractions.Add(left);
  } else {
    // Without a setup the list has one column over the full width.
    list->fractions.Add(1.0f);
  }
  if (list->HasHeader()) {
    EDASSERTMSG(!list->Style(CTL_LIST_BOTTOM_UP), "CtlList: a header row in a bottom-up list");
    EDASSERTMSG(setup && setup->header, "CtlList: a header row without its items");
  }
  const FrId frame = list->frame;
  FrSetMouseMask(frame, FrMaskWheel | FrMaskRight, 0);
  FrListen(frame, FR_BCAST_FONT_SET);
  // The bar must exist before the header goes in, because InsertRow sends it the new range.
  FrCreate(frame, 0, 0, CtlScrollProc, 0, nullptr);
  FrAddLayoutItem(frame, 0, FR_ITEM_IN_CONTAINER | (list->Style(CTL_LIST_BAR_LEFT) ? FR_ITEM_LEFT : FR_ITEM_RIGHT), -1);
  if (list->HasHeader()) {
    Array<CtlListItem> header(16);
    for (uint32_t i = 0; i < list->Columns(); ++i) {
      CtlListItem item = setup->header[i];
      item.row = 0;
      item.flags |= CTL_LIST_ITEM_AT_ROW;
      // If the caller did not flag the cell flags, the field may hold anything, so it starts from
      // 0 before the unselectable bit is added.
      if (!(item.flags & CTL_LIST_ITEM_CELL_FLAGS)) item.flags |= CTL_LIST_ITEM_CELL_FLAGS, item.cellFlags = 0;
      item.cellFlags |= CTL_LIST_CELL_UNSELECTABLE;
      header.Add(item);
    }
    InsertRow(list, header.Data());
  }
  CtlListUpdatePage(list);
  // The bar starts with no page at all: give it the list's, changed or not.
  CtlSendMsg77(CtlListBar(list), list->pageSize);
}

}  // namespace

// ---- Shared ---------------------------------------------------------------------------

void CListText::Append(const wchar* text, uint32_t n, uint32_t spare) {
  // `n` counts the terminator wherever this file calls it, so an encoded and a display text can
  // lie one behind the other, each with its own. `text` must not point into this object's own
  // buffer, which may be freed before the copy.
  const uint32_t need = count_ + n;
  if (need > capacity_) {
    const uint32_t capacity = need + spare;
    auto* moved = static_cast<wchar*>(MEMALLOC(ArrayBytes(sizeof(wchar), capacity), 0));
    if (count_) MemCopy(moved, data_, ArrayBytes(sizeof(wchar), count_));
    // Only after the old characters are copied may their buffer go. Room borrowed from a row's
    // block is not freed here; it simply stays unused until the row is removed.
    FreeHeap();
    data_ = moved, capacity_ = capacity, onHeap_ = true;
  }
  MemCopy(data_ + count_, text, ArrayBytes(sizeof(wchar), n));
  count_ = need;
}

void CListText::FreeHeap() {
  // `data_` and `capacity_` are left as they were, so a caller that goes on using the text must
  // set them at once, as Append does.
  if (onHeap_) MemFree(data_);
  onHeap_ = false;
}

void CListCell::ReleaseModels() {
  for (HGrModel m : models) HandleClose(m);
  // Emptied so that a second call does not close the same handles again.
  models.SetCount(0);
}

// The map links cells through their own `byId` member instead of allocating nodes, so a cell must
// leave the map before its memory goes.
CListControl::CListControl(FrId frame_, uint32_t style_)
    : frame(frame_), style(style_), byTextId(HASH_LINK_OFFSET(CListCell, byId), 0, 1u << 16) {}

CListControl::~CListControl() {
  if (imageList) HandleClose(imageList);
  imageList = nullptr;
  while (RowCount()) RemoveRow(this, RowCount() - 1);
}

// The column is checked against the cells the row really has, not the list's columns, so a row
// still being filled gives null for cells yet to come.
CListCell* CListControl::Cell(CtlListCellIndex index) const {
  if (index.row < 0 || uint32_t(index.row) >= rows.Count()) return nullptr;
  const CtlListRow& row = rows[uint32_t(index.row)];
  if (index.column < 0 || uint32_t(index.column) >= row.Count()) return nullptr;
  return row[uint32_t(index.column)];
}

bool CListControl::Selectable(uint32_t row) const {
  // The flags of column 0 decide for the whole row. A row out of range or without cells cannot be
  // selected.
  const CListCell* cell = row < rows.Count() && rows[row].Count() ? rows[row][0] : nullptr;
  return cell && !(cell->flags & CTL_LIST_CELL_UNSELECTABLE);
}

void CtlListSelect(CListControl* list, int32_t row, bool notify) {
  if (list->Style(CTL_LIST_NO_SELECTION)) return;
  EDASSERTMSG(row == -1 || (row >= 0 && uint32_t(row) < list->RowCount()), "CtlList: selecting a row that does not exist");
  if (row != list->selected) {
    InvalidateRow(list, list->selected);
    // Asking for an unselectable row clears the selection instead of keeping the old one.
    if (row >= 0 && !list->Selectable(uint32_t(row))) row = -1;
    list->selected = row;
    if (row >= 0) {
      CtlListEnsureVisible(list, row);
      InvalidateRow(list, row);
    }
    FrInvalidate(list->frame);
  }
  // Sent even if the selection did not change, and last, because the parent may destroy the list
  // on hearing it. Callers that go on afterwards check that the frame still exists.
  if (notify) CtlListNotify(list, CTL_NOTIFY_LIST_SELECTION, AsValue(list->selected));
}

void CtlListEnsureVisible(CListControl* list, int32_t row) {
  if (!list->visibleRows) return;
  // Rows first + 1 to first + visible - 1 show under a header; first to first + visible - 1 without.
  const int32_t header = list->FirstDataRow();
  // With a header, firstRow 3 and 10 visible rows, top is 4 and 9 data rows show, 4 to 12. Row 13
  // sets firstRow to 13 - 9 + 1 - 1 = 4, so 5 to 13 show; row 2 sets it to 1 and comes out on top.
  const int32_t top = list->firstRow + header;
  const int32_t shown = int32_t(list->visibleRows) - header;
  if (row < top)
    CtlListSetFirstRow(list, row - header);
  else if (row >= top + shown)
    CtlListSetFirstRow(list, row - shown + 1 - header);
}

uint32_t CtlListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CLASS_QUERY) {
    CtlClassSetBase(p1, CtlDefTabStopProc);
    return FrCallNextProc(msg, p1, p2);
  }
  if (msg->message == FR_MSG_ATTACH) {
    CListControl* list = (msg->style & CTL_LIST_OWNER_DRAWN)
                             ? CTL_OBJECT_NEW(CListControlOwnerDrawn, msg, true, msg->frameId, msg->style)
                             : CTL_OBJECT_NEW(CListControl, msg, true, msg->frameId, msg->style);
    CtlListCreate(list, reinterpret_cast<const CtlListSetup*>(CtlCreationDatum(p1)));
    return FrCallNextProc(msg, p1, p2);
  }
  if (msg->message == FR_MSG_DETACH) {
    CtlObjectDelete<CListControl>(msg);
    return FrCallNextProc(msg, p1, p2);
  }
  CListControl* list = CtlObject<CListControl>(msg);
  // Messages that come while no list object is attached just go on down the chain.
  if (!list) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    // Framework messages.
    case FR_MSG_PAINT_LAYERS:
      CtlListPaint(list, reinterpret_cast<const FrPaintRec*>(p1));
      break;
    case FR_MSG_CREATED: {
      const CtlListMetrics m = CtlListQueryMetrics(list);
      if (m.barProc) FrAddHandler(CtlListBar(list), m.barProc, 0);
      break;
    }
    case FR_MSG_SIZE_CHANGED: {
      const float* size = reinterpret_cast<const float*>(p1);
      CtlListLayout(list, size[0], size[1]);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      *rec->answer = CtlListPreferredSize(list, {rec->availWidth, rec->availHeight});
      break;
    }
    case FR_MSG_TEXT_STYLE_CHANGED:
      CtlListRefresh(list);
      break;
    case FR_MSG_KEY_DOWN:
      Key(list, reinterpret_cast<const FrKeyMsgRec*>(p1)->code);
      break;
    case FR_MSG_MOUSE_DOWN:
      MousePress(list, reinterpret_cast<const FrMouseMsgRec*>(p1));
      break;
    case FR_MSG_MOUSE_UP:
      MouseRelease(list, reinterpret_cast<const FrMouseMsgRec*>(p1));
      break;
    case FR_MSG_HOVER:
      // A zero p1 means that the mouse has left, so the hovered cell gets its leave notice.
      if (!p1) Hover(list, {-1, -1}, {0, 0});
      break;
    case FR_MSG_MOUSE_MOVE: {
      const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p1);
      // While a button is held the hovered cell stays as it was; the drag messages report the
      // position instead.
      if (!m->held) Hover(list, CtlListHitTest(list, {m->x, m->y}), {m->x, m->y});
      break;
    }
    case FR_MSG_DRAG_END:
    case FR_MSG_DRAG_MOVE:
    case FR_MSG_DROP:
    case FR_MSG_DRAG_OVER: {
      // Indexed by the distance from FR_MSG_DRAG_END, so the order must follow the message values.
      // The 0 fills the one value in between that has no case here.
      static constexpr uint32_t kCodes[] = {CTL_NOTIFY_LIST_DRAG_END, CTL_NOTIFY_LIST_DRAG_MOVE, CTL_NOTIFY_LIST_DROP, 0,
                                            CTL_NOTIFY_LIST_DRAG_OVER};
      Drag(list, kCodes[msg->message - FR_MSG_DRAG_END], reinterpret_cast<const FrDragMsgRec*>(p1));
      break;
    }
    case FR_MSG_MOUSE_WHEEL:
      Wheel(list, int32_t(reinterpret_cast<const FrMouseMsgRec*>(p1)->value));
      break;
    case FR_MSG_CHILD_NOTIFY: {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      if (n->frameId == CtlListBar(list)) BarNotified(list, n);
      break;
    }
    case FR_MSG_TEXT_READY:
      TextArrived(list, reinterpret_cast<const FrDecodedTextRec*>(p1));
      break;
    case FR_BCAST_FONT_SET:
      CtlListFontsChanged(list);
      break;
    // The list's own messages.
    case CTL_LIST_INSERT:
      InsertRow(list, reinterpret_cast<const CtlListItem*>(p1));
      break;
    case CTL_LIST_CLEAR:
      Clear(list);
      break;
    case CTL_LIST_DELETE:
      DeleteRow(list, int32_t(p1));
      break;
    case CTL_LIST_INVALIDATE:
      InvalidateCells(list, reinterpret_cast<const int32_t*>(p1));
      break;
    case CTL_LIST_FIND:
      Find(list, reinterpret_cast<CtlListItem*>(p1));
      break;
    case CTL_LIST_HIT_TEST: {
      auto* rec = reinterpret_cast<CtlListHitRec*>(p1);
      const CtlListCellIndex index = CtlListHitTest(list, {rec->x, rec->y});
      rec->row = index.row, rec->column = index.column;
      break;
    }
    case CTL_LIST_GET:
      Get(list, reinterpret_cast<CtlListItem*>(p1));
      break;
    case CTL_LIST_GET_COUNT:
      *reinterpret_cast<uint32_t*>(p1) = list->RowCount();
      break;
    case CTL_LIST_GET_FIRST_ROW:
      *reinterpret_cast<int32_t*>(p1) = list->firstRow;
      break;
    case CTL_LIST_GET_SELECTION:
      *reinterpret_cast<int32_t*>(p1) = list->selected;
      break;
    case CTL_LIST_ACTIVATE:
      Activate(list, CTL_NOTIFY_LIST_ACTIVATE, reinterpret_cast<const CtlListActivateRec*>(p1));
      break;
    case CTL_LIST_CONTEXT:
      Activate(list, CTL_NOTIFY_LIST_CONTEXT, reinterpret_cast<const CtlListActivateRec*>(p1));
      break;
    case CTL_LIST_MOVE: {
      const int32_t* ft = reinterpret_cast<const int32_t*>(p1);
      MoveRow(list, ft[0], ft[1]);
      break;
    }
    case CTL_LIST_SET_IMAGE_LIST: {
      HFrameImageList images = reinterpret_cast<HFrameImageList>(p1);
      // The new handle is duplicated before the old one is closed, so passing the list its own
      // handle works. The list owns the duplicate and closes it in its destructor; the caller
      // keeps its own.
      if (images) images = HandleDuplicate(images);
      if (list->imageList) HandleClose(list->imageList);
      list->imageList = images;
      FrInvalidate(list->frame);
      break;
    }
    case CTL_LIST_SET:
      SetCell(list, *reinterpret_cast<const CtlListItem*>(p1));
      break;
    case CTL_LIST_SET_FIRST_ROW: {
      const int32_t row = int32_t(p1);
      EDASSERTMSG(row < int32_t(list->RowCount()), "CtlList: first row beyond the last");
      CtlListSetFirstRow(list, row);
      break;
    }
    case CTL_LIST_PUSH_BAR_PROC: {
      const FrId bar = CtlListBar(list);
      EDASSERTMSG(bar, "CtlList: no scroll bar");
      FrAddHandler(bar, reinterpret_cast<FrProc>(p1), 0);
      break;
    }
    case CTL_LIST_SELECT: {
      const int32_t row = int32_t(p1);
      EDASSERTMSG(row < int32_t(list->RowCount()), "CtlList: selecting beyond the last row");
      // A selection made by message is not reported back to the parent, unlike one made by key or
      // mouse. Row -1 clears it.
      CtlListSelect(list, row, false);
      break;
    }
    case CTL_LIST_TEXT_SELECTABLE:
    case CTL_LIST_TEXT_UNSELECTABLE:
    case CTL_LIST_TEXT_SELECTED:
      FrAddTextRec(list->frame, reinterpret_cast<const FrTextRec*>(p1));
      break;
    default:
      break;
  }
  // Handled messages are passed on too. Only the message and its parameters are used here, because
  // a notice sent from a handler may have destroyed the list.
  return FrCallNextProc(msg, p1, p2);
}
