// The matrix card's picture: the grid of labelled cells with the requested
// cells marked in order.
#include "Ui/ActMatrixCardApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

namespace {

// Draws the card as one hundred child frames, each a small cell with a text child. The grid
// creates the cells, then tells some of them by message which character to show and whether it is
// a label or a request; a cell remembers that as its marking and picks its tint from it when
// painting. The border image is shared by all cells and follows the lifetime of the cell class,
// not of a single grid.
constexpr uint32_t kMatrixGridSide = 10, kMatrixCardSide = 9;
constexpr uint32_t kMatrixCellTextStyle = 0x24080, kMatrixCellStyle = 0x100;
constexpr uint32_t kMatrixCellLayer = 0;
constexpr uint32_t kMatrixCellBorderTexels = 32;
// The border every cell paints, loaded while the class has frames.
HFrameImageList g_matrixCellBorder = nullptr;

class MatrixCardCell : public CtlWindow {
 public:
  void OnCreate(uintptr_t) {
    const FrId text = FrCreate(frameId, kMatrixCellTextStyle, 0, CtlTextProc, 0, nullptr);
    FrSetMouseMask(text, 0, ~0u);
  }
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    switch (msg->message) {
      case ACT_MATRIX_CELL_LABEL:
      case ACT_MATRIX_CELL_REQUESTED: {
        const wchar text[2] = {wchar(p1), 0};
        CtlTextSetTextLayout(FrGetChild(frameId, 0), text);
        // 0 stays for an unmarked cell, 1 is a label and 2 a requested cell. The repaint is needed
        // because the tint depends on it.
        marking = msg->message == ACT_MATRIX_CELL_LABEL ? 1 : 2;
        FrInvalidate(frameId);
        return 1;
      }
      case FR_MSG_PAINT_LAYERS: {
        const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
        if (!(paint->mask & (1u << kMatrixCellLayer))) return 0;
        const FrRect r = {0, 0, paint->width, paint->height};
        EDASSERTMSG(marking <= 2, "ActMatrixCardGrid.cpp: a cell marking above 2");
        // The tint is added before the border, in the same layer; an unmarked cell gets the border
        // alone.
        if (marking)
          UiCtlAddTintFill(frameId, &r, marking == 1 ? ACT_MATRIX_CELL_LABEL_TINT : ACT_MATRIX_CELL_REQUESTED_TINT,
                           kMatrixCellLayer);
        if (g_matrixCellBorder) FrAddImageListCell(frameId, &r, g_matrixCellBorder, 0, kMatrixCellLayer, nullptr);
        return 0;
      }
      case FR_MSG_SIZE_CHANGED: {
        const auto* size = reinterpret_cast<const float*>(p1);
        FrSetRect(FrGetChild(frameId, 0), {0, 0}, {size[0], size[1]});
        return 0;
      }
      default:
        return 0;
    }
  }
  uint32_t marking = 0;
};

class MatrixCardGrid : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum) {
    // The cells must exist before the labels and marks are sent, since those look up children by
    // id.
    for (uint32_t row = 0; row < kMatrixGridSide; ++row)
      for (uint32_t column = 0; column < kMatrixGridSide; ++column)
        FrCreate(frameId, kMatrixCellStyle, int32_t(row * kMatrixGridSide + column), ActMatrixCardCellProc, 0,
                 nullptr);
    // i = 1 puts "1" in child 10 and "A" in child 1. The corner, child 0, gets no label.
    for (uint32_t i = 1; i <= kMatrixCardSide; ++i) {
      FrSendMsg(Cell(i, 0), ACT_MATRIX_CELL_LABEL, u'0' + i, 0);
      FrSendMsg(Cell(0, i), ACT_MATRIX_CELL_LABEL, u'A' + i - 1, 0);
    }
    const auto* cells = reinterpret_cast<const uint32_t*>(datum);
    for (uint32_t k = 0; cells && k < 3; ++k) {
      EDASSERTMSG(cells[k] / kMatrixCardSide < kMatrixCardSide, "ActMatrixCardGrid.cpp: a cell beyond the card");
      // Card numbers count nine to a row without the label row and column, hence the + 1 on both
      // parts: 13 gives row 2, column 5, which is child 25, beside "2" and under "E".
      FrSendMsg(Cell(cells[k] / kMatrixCardSide + 1, cells[k] % kMatrixCardSide + 1), ACT_MATRIX_CELL_REQUESTED,
                u'1' + k, 0);
    }
  }
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    if (msg->message != FR_MSG_SIZE_CHANGED) return 0;
    // A tenth of the grid each, ten a row from the top (y grows upward).
    const auto* size = reinterpret_cast<const float*>(p1);
    const Vec2 cell = {size[0] * 0.1f, size[1] * 0.1f};
    for (uint32_t i = 0; i < kMatrixGridSide * kMatrixGridSide; ++i) {
      const uint32_t row = i / kMatrixGridSide, column = i % kMatrixGridSide;
      // In a grid 256 high a cell is 25.6 high, so row 0 starts at y 230.4 and row 9 at 0.
      if (const FrId item = FrGetChild(frameId, int32_t(i)))
        FrSetRect(item, {cell.x * float(column), size[1] - cell.y * float(row + 1)}, cell);
    }
    return 0;
  }

 private:
  FrId Cell(uint32_t row, uint32_t column) const {
    EDASSERTMSG(row < kMatrixGridSide && column < kMatrixGridSide, "ActMatrixCardGrid.cpp: a row or column above 9");
    return FrGetChild(frameId, int32_t(row * kMatrixGridSide + column));
  }
};

}  // namespace

uint32_t ActMatrixCardCellProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Loaded before the message reaches the cell object, so the image is there when cells paint.
  if (msg->message == FR_MSG_CLASS_FIRST_USE && !g_matrixCellBorder)
    g_matrixCellBorder = UiCtlLoadArtCells(UI_ART_MATRIX_CELL_BORDER, kMatrixCellBorderTexels, kMatrixCellBorderTexels, 1);
  if (msg->message == FR_MSG_CLASS_LAST_GONE && g_matrixCellBorder) {
    HandleClose(g_matrixCellBorder);
    // Cleared so that a later first use loads the border again instead of painting with a closed
    // handle.
    g_matrixCellBorder = nullptr;
  }
  return CtlInstance<MatrixCardCell>::Proc(msg, p1, p2);
}

uint32_t ActMatrixCardGridProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<MatrixCardGrid>::Proc(msg, p1, p2);
}
