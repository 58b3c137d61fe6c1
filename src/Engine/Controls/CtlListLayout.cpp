// The list control's geometry and drawing: the metrics a skin gives, the
// content area, page and visible rows, measuring, placing and drawing cells,
// hit testing, and the owner-drawn cells that the parent draws and measures.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlListInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTransApi.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kCellLayer = 6;
constexpr uint32_t kSelectionLayer = 4;
constexpr uint32_t kPaintedLayers = (1u << kCellLayer) | (1u << kSelectionLayer);
constexpr uint32_t kSeparatorColor = 0xFF000000;  // opaque black
constexpr uint32_t kMaterialFlags = 0x3E0;
constexpr float kFit = 0.00001f;       // page and preferred size
constexpr float kVisibleFit = 0.25f;   // visible rows
constexpr float kUnlimited = 1e9f;

// The row spacing before row `row` in the page and preferred-size walks: none
// for the row the walk counts from.
float SpacingBefore(const CListControl* list, uint32_t row, const CtlListMetrics& m) {
  return int64_t(row) == int64_t(list->firstRow) + list->FirstDataRow() ? 0 : m.rowSpacing;
}

float ColumnWidth(const CListControl* list, uint32_t column) { return list->fractions[column] * list->contentSize.x; }

uint32_t LayoutFlags(const CListCell* cell) { return (cell->flags & CTL_LIST_CELL_ONE_LINE) ? FR_TEXT_SINGLE_LINE : 0; }

void PlaceRow(CListControl* list, uint32_t row, float offset, float height, const CtlListMetrics& m) {
  float x = m.left + (list->Style(CTL_LIST_BAR_LEFT) ? list->barSpace : 0);
  const float y = list->Style(CTL_LIST_BOTTOM_UP) ? offset + m.bottom : list->contentSize.y - offset - height + m.bottom;
  CtlListRow& cells = list->rows[row];
  for (uint32_t j = 0; j < cells.Count(); ++j) {
    CListCell* cell = cells[j];
    const float width = ColumnWidth(list, j);
    cell->pos = FrSnapPoint({x, y});
    cell->ReleaseModels();
    const FrRect local = {0, 0, width, height};
    list->DrawCell({int32_t(j), int32_t(row)}, local, cell->pos, &cell->models);
    if (!cell->models.IsEmpty()) {
      GrTransIdentity(GR_STACK_OBJECT);
      GrTransTranslate(GR_STACK_OBJECT, {cell->pos.x, cell->pos.y, 0});
      for (HGrModel model : cell->models) GrModelSetTransform(model, 0);
    }
    x += width + m.columnSpacing;
  }
}

// "Field out of bounds" and the child ids from the list up to the root.
[[noreturn]] void OutOfBounds(const CListControl* list) {
  wchar path[256] = {};
  size_t used = 0;
  for (FrId f = list->frame; f && used + 16 < 256; f = FrGetParent(f))
    used += size_t(StrPrintfW(path + used, 256 - used, u",%d", FrGetChildId(f)));
  LogMsgW(2, u"Field out of bounds %s", path);
  EdAssertFail("Field out of bounds", __FILE__, __LINE__);
}

bool Contains(const CListControl* list, const CListCell* cell, uint32_t column, Vec2 p) {
  return p.x >= cell->pos.x && p.y >= cell->pos.y && p.x < cell->pos.x + ColumnWidth(list, column) &&
         p.y < cell->pos.y + cell->hitHeight;
}

int32_t HitColumn(const CListControl* list, uint32_t row, Vec2 p) {
  const CtlListRow& cells = list->rows[row];
  for (uint32_t j = 0; j < cells.Count(); ++j)
    if (Contains(list, cells[j], j, p)) return int32_t(j);
  return -1;
}

}  // namespace

FrId CtlListBar(const CListControl* list) { return FrGetChild(list->frame, 0); }

CtlListMetrics CtlListQueryMetrics(const CListControl* list) {
  CtlListMetrics m = {};
  FrSendMsg(list->frame, CTL_LIST_METRICS, 0, reinterpret_cast<uintptr_t>(&m));
  return m;
}

void CtlListInvalidateAll(CListControl* list) {
  // A new epoch leaves every measurement stale without touching the cells;
  // only when the counter wraps are they told one by one.
  if (++list->measureEpoch) return;
  list->measureEpoch = 1;
  for (CtlListRow& row : list->rows)
    for (CListCell* cell : row) cell->Invalidate();
}

void CtlListLayout(CListControl* list, float width, float height) {
  bool repaint = false;
  if (width != list->lastSize.x || height != list->lastSize.y) CtlListInvalidateAll(list), repaint = true;
  list->lastSize = {width, height};
  const Vec2 previous = list->contentSize;
  const CtlListMetrics m = CtlListQueryMetrics(list);
  list->contentSize = {width - (float(list->Columns()) * m.columnSpacing + m.left + m.right),
                       height - (m.top + m.bottom)};
  CtlListUpdatePage(list);
  const FrId bar = CtlListBar(list);
  const bool show = list->Style(CTL_LIST_BAR_ALWAYS) || CtlScrollCanScroll(bar);
  FrShow(bar, show);
  list->barSpace = 0;
  if (show) {
    list->barSpace = FrGetPreferredSize(bar, list->lastSize).x + 0.25f * FrGetLineHeight(list->frame);
    list->contentSize.x -= list->barSpace;
  }
  // The bar coming or going changes the width the cells were measured for.
  if (list->contentSize.x != previous.x || list->contentSize.y != previous.y) {
    CtlListInvalidateAll(list);
    repaint = true;
    CtlListUpdatePage(list);
  }
  CtlListSetFirstRow(list, list->firstRow);
  CtlListSyncBar(list);
  if (repaint) FrInvalidate(list->frame);
}

Vec2 CtlListPreferredSize(CListControl* list, Vec2 available) {
  const CtlListMetrics m = CtlListQueryMetrics(list);
  const float gaps = float(list->Columns() - 1) * m.columnSpacing;
  // An offer of 0 leaves that side unlimited.
  const float w = available.x > 0 ? std::max(available.x - m.left - m.right - gaps, 0.0f) : kUnlimited;
  const float h = available.y > 0 ? std::max(available.y - m.top - m.bottom, 0.0f) : kUnlimited;
  Vec2 answer = {0, 0};
  for (uint32_t r = 0; r < list->RowCount(); ++r) {
    float rowWidth = 0, rowHeight = 0;
    const CtlListRow& cells = list->rows[r];
    for (uint32_t j = 0; j < cells.Count(); ++j) {
      const Vec2 size = list->MeasureCell({int32_t(j), int32_t(r)}, {w * list->fractions[j], h});
      rowWidth += size.x;
      rowHeight = std::max(rowHeight, size.y);
    }
    rowHeight += SpacingBefore(list, r, m);
    if (answer.y + rowHeight > h + kFit) break;
    answer.x = std::max(answer.x, rowWidth);
    answer.y += rowHeight;
  }
  answer.x += m.left + m.right + gaps;
  answer.y += m.top + m.bottom;
  return answer;
}

float CtlListRowHeight(CListControl* list, uint32_t row, const CtlListMetrics& m) {
  CtlListRow& cells = list->rows[row];
  // The row's height came from its tallest cell: when one cell is measured
  // again the others are too, so a cell that shrank can lower the row.
  bool stale = false;
  for (const CListCell* cell : cells) stale |= !list->Measured(cell);
  float tallest = 0;
  for (uint32_t j = 0; j < cells.Count(); ++j) {
    CListCell* cell = cells[j];
    if (stale) {
      cell->size = list->MeasureCell({int32_t(j), int32_t(row)}, {ColumnWidth(list, j), list->contentSize.y});
      cell->measuredIn = list->measureEpoch;
    }
    tallest = std::max(tallest, cell->size.y);
  }
  for (CListCell* cell : cells) {
    cell->size.y = tallest;
    cell->hitHeight = row ? tallest + m.rowSpacing : tallest;
  }
  return tallest;
}

void CtlListUpdatePage(CListControl* list) {
  const CtlListMetrics m = CtlListQueryMetrics(list);
  const uint32_t header = uint32_t(list->FirstDataRow());
  float running = header && list->RowCount() ? CtlListRowHeight(list, 0, m) : 0;
  uint32_t count = 0;
  for (uint32_t r = list->RowCount(); r-- > header;) {
    running += CtlListRowHeight(list, r, m) + SpacingBefore(list, r, m);
    if (running > list->contentSize.y + kFit) break;
    ++count;
  }
  count = std::max(count, 1u);
  if (count == list->pageSize) return;
  list->pageSize = count;
  CtlSendMsg77(CtlListBar(list), count);
}

void CtlListCountVisible(CListControl* list) {
  const CtlListMetrics m = CtlListQueryMetrics(list);
  list->visibleRows = 0;
  if (!list->RowCount()) return;
  const float limit = list->contentSize.y + kVisibleFit;
  float total = 0;
  uint32_t count = 0;
  uint32_t start = uint32_t(list->firstRow);
  if (list->HasHeader()) {
    total = CtlListRowHeight(list, 0, m);
    if (total > limit) return;
    count = 1;
    ++start;
  }
  for (uint32_t r = start; r < list->RowCount(); ++r) {
    const float add = (r == start ? 0 : m.rowSpacing) + CtlListRowHeight(list, r, m);
    if (total + add > limit) break;
    total += add;
    ++count;
  }
  list->visibleRows = count;
}

void CtlListSetFirstRow(CListControl* list, int32_t row) {
  const int32_t highest = int32_t(list->RowCount()) - int32_t(list->pageSize) - list->FirstDataRow();
  row = std::max(std::min(row, highest), 0);
  if (row == list->firstRow) return;
  list->firstRow = row;
  list->visibleRows = 0;
  FrInvalidate(list->frame);
  CtlListSyncBar(list);
}

void CtlListSyncBar(CListControl* list) {
  int32_t pos = list->firstRow;
  if (list->Style(CTL_LIST_BOTTOM_UP))
    pos = std::max(0, int32_t(list->RowCount()) - int32_t(list->pageSize) - list->firstRow);
  CtlSendMsg78(CtlListBar(list), uintptr_t(intptr_t(pos)));
}

void CtlListPaint(CListControl* list, const FrPaintRec* paint) {
  // Rows are drawn into two layers at once; a paint of only one of them asks for both.
  if (!(paint->mask & kPaintedLayers)) return;
  if ((paint->mask & kPaintedLayers) != kPaintedLayers) return FrInvalidateLayers(list->frame, kPaintedLayers);
  CtlListMetrics m = CtlListQueryMetrics(list);
  // The framework may paint with a size the list has not laid out yet (a
  // layout carried over to the next draw): lay out for it first.
  if (std::fabs(paint->height - (list->contentSize.y + m.bottom + m.top)) > 0.001f ||
      std::fabs(paint->width - list->lastSize.x) > 0.001f) {
    CtlListLayout(list, paint->width, paint->height);
    m = CtlListQueryMetrics(list);
  }
  CtlListCountVisible(list);
  const uint32_t header = uint32_t(list->FirstDataRow());
  const uint32_t visible = list->visibleRows;
  const uint32_t first = uint32_t(list->firstRow) + header;
  const uint32_t end = std::min(list->RowCount(), first + (visible > header ? visible - header : 0));
  for (uint32_t r = 0; r < list->RowCount(); ++r) {
    const bool drawn = (header && r == 0 && visible) || (r >= first && r < end);
    if (!drawn)
      for (CListCell* cell : list->rows[r]) cell->ReleaseModels();
  }
  if (!visible) return;
  float s = 0;
  if (header) {
    const float h = CtlListRowHeight(list, 0, m);
    PlaceRow(list, 0, 0, h, m);
    s = h;
  }
  for (uint32_t r = first; r < end; ++r) {
    const float h = CtlListRowHeight(list, r, m);
    if (r != first) s += m.rowSpacing;
    PlaceRow(list, r, s, h, m);
    s += h;
  }
  const int32_t sel = list->selected;
  if (sel >= int32_t(first) && sel < int32_t(end)) {
    const CListCell* cell = list->rows[uint32_t(sel)][0];
    const FrRect rect = {cell->pos.x, cell->pos.y, cell->pos.x + list->contentSize.x, cell->pos.y + cell->size.y};
    FrDrawBackground(list->frame, 1, 0, &rect, kSelectionLayer, nullptr);
  }
}

CtlListCellIndex CtlListHitTest(CListControl* list, Vec2 point) {
  const uint32_t visible = list->visibleRows;
  if (!visible) return {-1, -1};
  if (list->RowCount() < uint32_t(list->firstRow) + visible) OutOfBounds(list);
  const uint32_t header = uint32_t(list->FirstDataRow());
  if (header) {
    const int32_t column = HitColumn(list, 0, point);
    if (column >= 0) return {column, 0};
  }
  for (uint32_t r = uint32_t(list->firstRow) + header; r < uint32_t(list->firstRow) + visible; ++r) {
    const int32_t column = HitColumn(list, r, point);
    if (column >= 0) return {column, int32_t(r)};
  }
  return {-1, -1};
}

void CtlListRefresh(CListControl* list) {
  CtlListInvalidateAll(list);
  FrRequestLayout(list->frame);
  FrInvalidate(list->frame);
  FrRefreshPlacement(list->frame);
}

// ---- Default cells ------------------------------------------------------------------

namespace {

const CListCell* CheckedCell(const CListControl* list, CtlListCellIndex index) {
  const CListCell* cell = list->Cell(index);
  EDASSERTMSG(cell, "CtlList: no cell at that index");
  return cell;
}

}  // namespace

void CListControl::DrawCell(CtlListCellIndex index, const FrRect& rect, Vec2 pos, Array<HGrModel>* models) {
  (void)pos;
  const CListCell* cell = CheckedCell(this, index);
  if (cell->decoded < 0) {
    HGrMaterial material = GrBuildSolidMaterial(kSeparatorColor, kMaterialFlags, 0);
    const FrRect line = {0, 1, rect.x1 - rect.x0, 2};
    HGrModel model = nullptr;
    FrAddSolidRect(frame, &line, material, {1, 1}, {0, 0}, kCellLayer, &model);
    HandleClose(material);
    if (model) models->Add(model);
    return;
  }
  const float lineHeight = FrGetLineHeight(frame);
  float indent[2] = {float(cell->imageCount) * lineHeight, 0};
  float bounds[4] = {0, 0, 0, 0};
  FrTextLayoutOut out = {FR_TEXT_OUT_INDENT | FR_TEXT_OUT_RECT, bounds, nullptr, nullptr, indent, 0};
  const float box[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
  if (cell->itemFlags & CTL_LIST_ITEM_COLOR) {
    FrAddText(frame, cell->Display(), cell->DisplayLength(), box, LayoutFlags(cell), -1, cell->format, cell->color, &out,
              models, kCellLayer);
  } else {
    uint32_t msg = CTL_LIST_TEXT_UNSELECTABLE;
    if (index.row == selected)
      msg = CTL_LIST_TEXT_SELECTED;
    else if (!(cell->flags & CTL_LIST_CELL_UNSELECTABLE))
      msg = CTL_LIST_TEXT_SELECTABLE;
    FrSendTextMsg(frame, msg, cell->Display(), cell->DisplayLength(), box, LayoutFlags(cell), 0, 0, &out, models);
  }
  if (!imageList) return;
  const float width = rect.x1 - rect.x0;
  for (uint32_t i = 0; i < cell->imageCount && float(i + 1) * lineHeight <= width; ++i) {
    const FrRect square = {float(i) * lineHeight, bounds[3] - lineHeight, float(i + 1) * lineHeight, bounds[3]};
    HGrModel model = nullptr;
    FrAddImageListCell(frame, &square, imageList, cell->images[i], kCellLayer, &model);
    if (model) models->Add(model);
  }
}

Vec2 CListControl::MeasureCell(CtlListCellIndex index, Vec2 available) {
  const CListCell* cell = CheckedCell(this, index);
  if (cell->decoded < 0) return {0, 3};
  const float lineHeight = FrGetLineHeight(frame);
  float indent[2] = {float(cell->imageCount) * lineHeight, 0};
  FrTextLayoutOut out = {FR_TEXT_OUT_INDENT, nullptr, nullptr, nullptr, indent, 0};
  const float box[4] = {0, 0, std::max(available.x, 0.0f), std::max(available.y, 0.0f)};
  Vec2 size = FrMeasureText(frame, cell->Display(), cell->DisplayLength(), box, LayoutFlags(cell), -1, 0, &out);
  size.y = std::max(size.y, lineHeight);
  return size;
}

void CListControlOwnerDrawn::DrawCell(CtlListCellIndex index, const FrRect& rect, Vec2 pos, Array<HGrModel>* models) {
  CheckedCell(this, index);
  CtlListDrawCellRec rec = {index.row, index.column, rect, pos, models};
  FrNotifyParent(frame, CTL_NOTIFY_LIST_DRAW_CELL, reinterpret_cast<uintptr_t>(&rec), 0);
}

Vec2 CListControlOwnerDrawn::MeasureCell(CtlListCellIndex index, Vec2 available) {
  CheckedCell(this, index);
  Vec2 answer = {0, 0};
  CtlListMeasureCellRec rec = {index.row, index.column, available.x, available.y, &answer};
  FrNotifyParent(frame, CTL_NOTIFY_LIST_MEASURE_CELL, reinterpret_cast<uintptr_t>(&rec), 0);
  return answer;
}
