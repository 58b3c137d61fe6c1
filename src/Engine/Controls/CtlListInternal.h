#pragma once
// The list control's object, cells and the steps its two source files share
// (CtlList.cpp: rows, selection and input; CtlListLayout.cpp: geometry and drawing).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/HashApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrApi.h"

struct CtlListCellIndex {
  int32_t column, row;
  bool operator==(const CtlListCellIndex&) const = default;
};

// A cell's text: the encoded string, terminated, then once decoded the
// display text, terminated. It lives in the room after the cell while it fits
// there, else on the heap.
class CListText {
 public:
  CListText() = default;
  CListText(const CListText&) = delete;
  CListText& operator=(const CListText&) = delete;
  ~CListText() { FreeHeap(); }

  // The room in the cell's block; once, before anything is stored.
  void SetRoom(wchar* room, uint32_t capacity) { data_ = room, capacity_ = capacity; }
  const wchar* Data() const { return data_; }
  uint32_t Count() const { return count_; }
  void SetCount(uint32_t n) {
    EDASSERT(n <= count_);
    count_ = n;
  }
  // Appends n characters, keeping `spare` more free when it must move.
  void Append(const wchar* text, uint32_t n, uint32_t spare = 0);

 private:
  void FreeHeap();
  wchar* data_ = nullptr;
  uint32_t count_ = 0, capacity_ = 0;
  bool onHeap_ = false;
};

// A row's cells share one block, in column order: each cell, then its image
// numbers, its extra data and room for its text.
struct CListCell {
  Vec2 pos;         // bottom-left corner in the list, set at each paint
  Vec2 size;        // as measured; the height becomes the row's
  float hitHeight;  // the row's height, plus the row spacing but in row 0
  uint32_t measuredIn;  // the list's measuring epoch of `size`; 0: not measured
  Array<HGrModel> models{64};
  uint32_t flags;   // CTL_LIST_CELL_*
  uint32_t userValue;
  uint32_t color, format;  // used when itemFlags has CTL_LIST_ITEM_COLOR
  uint32_t itemFlags;
  uint32_t textId;
  CListText text;
  int32_t decoded = -1;  // index of the display text; -1 while undecoded or without text
  uint32_t dataSize;
  uint8_t* data;
  uint32_t imageCount;
  uint32_t* images;
  HashLink byId;  // in the list's map from text id while its text is awaited after the request

  bool HasText() const { return text.Count() != 0; }
  bool AwaitsText() const { return HasText() && decoded < 0; }
  bool InTextMap() const { return ListLinkIsLinked(&byId.all); }
  const wchar* Display() const { return decoded < 0 ? nullptr : text.Data() + decoded; }
  uint32_t DisplayLength() const { return decoded < 0 ? 0 : text.Count() - uint32_t(decoded) - 1; }
  void Invalidate() { measuredIn = 0; }
  void ReleaseModels();
};

using CtlListRow = Array<CListCell*>;

class CListControl {
 public:
  CListControl(FrId frame, uint32_t style);
  // Slot 0: adds the cell's models to `models` (and the list's layers).
  virtual void DrawCell(CtlListCellIndex index, const FrRect& rect, Vec2 pos, Array<HGrModel>* models);
  // Slot 1: the cell's size in the room given.
  virtual Vec2 MeasureCell(CtlListCellIndex index, Vec2 available);
  virtual ~CListControl();

  CListControl(const CListControl&) = delete;
  CListControl& operator=(const CListControl&) = delete;

  Vec2 lastSize = {0, 0};     // of the last layout
  Vec2 contentSize = {0, 0};  // for cells: margins, column spacing and the bar taken off
  HFrameImageList imageList = nullptr;
  uint32_t pageSize = 1;      // rows that fit, at least 1
  int32_t firstRow = 0;       // scroll position; data rows in a header list
  Array<CtlListRow> rows{16};
  float barSpace = 0;
  int32_t selected = -1;
  CtlListCellIndex hover = {-1, -1};
  uint32_t visibleRows = 0;   // rows shown from the first (header included); 0 until counted
  Array<float> fractions{64};
  FrId frame;
  uint32_t style;             // the frame's style word
  Hash<CListCell> byTextId;   // cells whose text is awaited, by text id
  CListCell* asking = nullptr;  // the cell whose text is being requested
  bool inserting = false;     // a row is being filled: texts decoded at once leave the refresh to it
  uint32_t measureEpoch = 1;  // cells measured in an earlier one are measured again

  uint32_t RowCount() const { return rows.Count(); }
  uint32_t Columns() const { return fractions.Count(); }
  bool HasHeader() const { return (style & CTL_LIST_HEADER) != 0; }
  bool Style(uint32_t bits) const { return (style & bits) != 0; }
  // The first data row: 1 in a header list.
  int32_t FirstDataRow() const { return HasHeader() ? 1 : 0; }
  CListCell* Cell(CtlListCellIndex index) const;  // null when there is none
  bool Selectable(uint32_t row) const;            // its column-0 cell
  bool Measured(const CListCell* cell) const { return cell->measuredIn == measureEpoch; }
};

class CListControlOwnerDrawn : public CListControl {
 public:
  using CListControl::CListControl;
  void DrawCell(CtlListCellIndex index, const FrRect& rect, Vec2 pos, Array<HGrModel>* models) override;
  Vec2 MeasureCell(CtlListCellIndex index, Vec2 available) override;
};

// ---- CtlListLayout.cpp --------------------------------------------------------------
CtlListMetrics CtlListQueryMetrics(const CListControl* list);
void CtlListLayout(CListControl* list, float width, float height);
Vec2 CtlListPreferredSize(CListControl* list, Vec2 available);
float CtlListRowHeight(CListControl* list, uint32_t row, const CtlListMetrics& m);
void CtlListUpdatePage(CListControl* list);
void CtlListCountVisible(CListControl* list);
void CtlListSetFirstRow(CListControl* list, int32_t row);
void CtlListSyncBar(CListControl* list);
void CtlListPaint(CListControl* list, const FrPaintRec* paint);
CtlListCellIndex CtlListHitTest(CListControl* list, Vec2 point);
void CtlListRefresh(CListControl* list);
void CtlListInvalidateAll(CListControl* list);
// The scroll bar, child 0.
FrId CtlListBar(const CListControl* list);

// ---- CtlList.cpp --------------------------------------------------------------------
void CtlListSelect(CListControl* list, int32_t row, bool notify);
void CtlListEnsureVisible(CListControl* list, int32_t row);
