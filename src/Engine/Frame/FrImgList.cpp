// Image lists: numbered cells on texture pages of one or two planes, pages
// made on first use, one material per page made when a cell is first drawn
// and made again once the page gains a texture in another plane.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <algorithm>

namespace {

// Bounds the cell size in FrImgListCreate, where the page is the cell rounded up to a power of
// two: 512 stays 512, while 513 would need 1024. FrImgListLoad takes its page size from the caller
// and does not use this limit.
constexpr uint32_t kMaxPage = 512;
constexpr uint32_t kPageTextureFlags = GR_TEX_NO_LOD | GR_TEX_ONE_LEVEL | GR_TEX_MODIFIABLE;  // 112
constexpr uint32_t kPlaneStageFlags = 0x180;
constexpr uint32_t kFrImgListMaterialFlags = 0x3E0;

struct FrImgListPlane {
  PixelFormat format;
  uint32_t stageOp, stageFlags;
};

// A cell's number alone fixes its page and place, the same in both planes, so no position is
// stored per cell. The list owns the texture and material handles in its arrays.
struct CFrImgList : CHandleObject {
  // Pages and materials are made on demand, so the arrays may hold null gaps; the release has to
  // pass over them.
  ~CFrImgList() override {
    for (Array<HGrTexture>& plane : pages)
      for (HGrTexture& t : plane) HandleReleaseIfSet(&t);
    for (HGrMaterial& m : materials) HandleReleaseIfSet(&m);
  }
  // 1 or 2; planes[1] and pages[1] are used only once FrImgListAddPlane has made it 2.
  uint32_t planeCount = 1;
  FrImgListPlane planes[2] = {};
  // Per plane, by page number; null until the page is made.
  Array<HGrTexture> pages[2] = {Array<HGrTexture>(8, ARRAY_FLAG_ZERO_FILL),
                                Array<HGrTexture>(8, ARRAY_FLAG_ZERO_FILL)};
  Array<HGrMaterial> materials{8, ARRAY_FLAG_ZERO_FILL};  // by page number; null until needed
  uint32_t cellWidth = 0, cellHeight = 0;
  uint32_t pageWidth = 0, pageHeight = 0;
  // Numbers below it are either in use or on the freeCells stack. A loaded list starts it at the
  // count of cells its texture already holds.
  uint32_t nextCell = 0;         // the lowest number never handed out
  Array<uint32_t> freeCells{64};  // a stack
  // Grown only when a cell is freed, so it may be shorter than nextCell; a number beyond its end
  // counts as not free.
  Array<uint8_t> isFree{64, ARRAY_FLAG_ZERO_FILL};  // by cell number, so validation need not search the stack
  uint32_t materialFlags = 0, sortValue = 0;
};

// Where a cell lies: its page and its corner in texels from the page's origin.
struct CellPlace {
  uint32_t page, x, y;
};

// The cast gives null for an object of another class, so a handle of the wrong kind fails here and
// not at a later field access.
CFrImgList* ListOf(HFrameImageList handle) {
  auto* list = dynamic_cast<CFrImgList*>(HandleGetObject(handle, 0));
  EDASSERTMSG(list, "FrImgList: not an image list");
  return list;
}

// The smallest power of two not below v: 20 gives 32, 32 stays 32, 0 gives 1. v must not exceed
// 2^31, the largest power of two that p can hold.
uint32_t RoundUpToPowerOfTwo(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

FrImgListPlane MakePlane(PixelFormat format, uint32_t stageOp, uint32_t stageFlags) {
  return {format, stageOp, stageFlags | kPlaneStageFlags};
}

CFrImgList* NewList(PixelFormat format, uint32_t stageOp, uint32_t stageFlags, uint32_t cellWidth,
                    uint32_t cellHeight, uint32_t pageWidth, uint32_t pageHeight) {
  auto* list = new CFrImgList;
  list->planes[0] = MakePlane(format, stageOp, stageFlags);
  list->cellWidth = cellWidth, list->cellHeight = cellHeight;
  list->pageWidth = pageWidth, list->pageHeight = pageHeight;
  return list;
}

// Validates the number and places it. Pages hold at least one cell (both
// creators see to it), so the place is always inside its page.
CellPlace Place(const CFrImgList* list, uint32_t cell) {
  // Cells fill a page row by row from its origin. With 64x32 pages and 20x16 cells, perRow is 3
  // and perPage 6, so cell 10 has index 4 on page 1 and its corner at x 20, y 16. Texels left over
  // at the right and bottom edges stay unused.
  EDASSERTMSG(cell < list->nextCell, "FrImgList: cell never handed out");
  EDASSERTMSG(!(cell < list->isFree.Count() && list->isFree[cell]), "FrImgList: cell freed");
  uint32_t perRow = list->pageWidth / list->cellWidth;
  uint32_t perPage = perRow * (list->pageHeight / list->cellHeight);
  uint32_t index = cell % perPage;
  return {cell / perPage, index % perRow * list->cellWidth, index / perRow * list->cellHeight};
}

// Null both for a page past the end of the array and for a gap left when a later page was made
// first.
HGrTexture PageOrNull(const CFrImgList* list, uint32_t plane, uint32_t page) {
  const Array<HGrTexture>& pages = list->pages[plane];
  return page < pages.Count() ? pages[page] : nullptr;
}

// The page's texture, made blank when missing; its material (if any) is
// then dropped, to be made again with the new texture.
HGrTexture EnsurePage(CFrImgList* list, uint32_t plane, uint32_t page) {
  if (HGrTexture t = PageOrNull(list, plane, page)) return t;
  Array<HGrTexture>& pages = list->pages[plane];
  // Pages may be made out of order: making page 5 first leaves pages 0 to 4 null, which PageOrNull
  // reports as missing.
  if (page >= pages.Count()) pages.GrowToCount(page + 1);
  const FrImgListPlane& p = list->planes[plane];
  pages[page] = GrTextureCreateBlank(p.format, {list->pageWidth, list->pageHeight}, 0, kPageTextureFlags);
  // The cached material was built from the planes that had this page at the time. Left in place,
  // it would go on drawing without the new texture, as FrImgListGetCell makes a material only
  // where the slot is null.
  if (page < list->materials.Count()) HandleReleaseIfSet(&list->materials[page]);
  return pages[page];
}

uint32_t PlaneOf(const CFrImgList* list, uint32_t cellFlags) {
  uint32_t plane = (cellFlags & FR_CELL_PLANE1) ? 1 : 0;
  EDASSERTMSG(plane < list->planeCount, "FrImgList: no second plane");
  return plane;
}

// Copies `rect` of `source` to `offset` within the cell of the flags' plane.
void CopyIntoCell(CFrImgList* list, uint32_t cell, ImgPoint offset, HGrTexture source, ImgRect rect,
                  uint32_t copyArg, uint32_t cellFlags) {
  // The cell and the plane are checked before EnsurePage, which may create a texture. The offset
  // and the rectangle are not checked here: callers must keep them within the cell.
  CellPlace at = Place(list, cell);
  uint32_t plane = PlaneOf(list, cellFlags);
  HGrTexture page = EnsurePage(list, plane, at.page);
  // Only the blend bit is passed on; the plane bit has done its work in choosing the page.
  GrTextureCopyRect(page, {at.x + offset.x, at.y + offset.y}, source, rect, copyArg, cellFlags & FR_CELL_BLEND);
}

void ClearTexture(HGrTexture texture, ImgSize size) {
  ImgLevelTable zeros = GrImageAlloc(PIXEL_ARGB8888, size, 1, nullptr);
  // Four bytes a pixel for ARGB8888, all zero: transparent black. The width is widened first so
  // that the product is computed in size_t.
  MemZero(zeros[0], size_t{size.width} * size.height * 4);
  HGrTexture clear = GrTextureCreate(zeros, PIXEL_ARGB8888, size, 1, kPageTextureFlags);
  GrImageFree(zeros);
  GrTextureCopy(texture, {0, 0}, clear, 0);
  HandleClose(clear);
}

// Planes without this page are skipped and the rest packed together, so a page that exists only in
// plane 1 becomes the material's first stage.
HGrMaterial MakeMaterial(const CFrImgList* list, uint32_t page) {
  HGrTexture textures[2];
  uint32_t ops[2], flags[2], count = 0;
  for (uint32_t plane = 0; plane < list->planeCount; ++plane) {
    HGrTexture t = PageOrNull(list, plane, page);
    if (!t) continue;
    textures[count] = t;
    ops[count] = list->planes[plane].stageOp;
    flags[count] = list->planes[plane].stageFlags;
    ++count;
  }
  // Allocating a cell makes no page. Something must have been copied to the cell, or to another on
  // its page, before its material can be asked for.
  EDASSERTMSG(count, "FrImgList: the cell's page exists in no plane");
  return GrMaterialCreate(count, textures, ops, flags, nullptr, nullptr, list->materialFlags | kFrImgListMaterialFlags,
                          list->sortValue);
}

}  // namespace

HFrameImageList FrImgListCreate(PixelFormat format, uint32_t stageOp, uint32_t stageFlags, uint32_t cellWidth,
                                uint32_t cellHeight, uint32_t) {
  // A page never exceeds 512: a larger cell would fit no page.
  EDASSERTMSG(cellWidth && cellHeight, "FrImgList: empty cell");
  EDASSERTMSG(cellWidth <= kMaxPage && cellHeight <= kMaxPage, "FrImgList: cell larger than a page");
  // Rounding up gives less than twice the cell size, so each page holds exactly one cell and the
  // cell number is also the page number: a 20x16 cell gets a 32x16 page.
  CFrImgList* list = NewList(format, stageOp, stageFlags, cellWidth, cellHeight, RoundUpToPowerOfTwo(cellWidth),
                             RoundUpToPowerOfTwo(cellHeight));
  return HandleCreate(list, "HFrameImageList", 0);
}

HFrameImageList FrImgListLoad(PixelFormat format, uint32_t stageOp, uint32_t stageFlags, uint32_t cellWidth,
                              uint32_t cellHeight, uint32_t pageWidth, uint32_t pageHeight, const wchar* texture,
                              uint32_t used) {
  EDASSERTMSG(texture && *texture, "FrImgList: no texture name");
  EDASSERTMSG(cellWidth && cellHeight, "FrImgList: empty cell");
  EDASSERTMSG(pageWidth >= cellWidth && pageHeight >= cellHeight, "FrImgList: page smaller than a cell");
  // The page size is taken as given, not read from the texture; cell places and texture
  // coordinates are worked out from it, and later pages are made blank at the same size.
  CFrImgList* list = NewList(format, stageOp, stageFlags, cellWidth, cellHeight, pageWidth, pageHeight);
  // The first entry of an empty array, so the loaded texture becomes page 0 of plane 0.
  list->pages[0].Add(GrTextureLoad(texture, kPageTextureFlags));
  // Cells 0 to used - 1 count as handed out, so they can be drawn at once; the first
  // FrImgListAlloc returns `used` itself.
  list->nextCell = used;
  return HandleCreate(list, "HFrameImageList", 0);
}

// Ties a list to the life of a frame class: made at the first use, closed when the last frame is
// gone, other messages ignored. The pointer goes back to null so that a later first use passes the
// assertion and loads again.
void FrImgListForClass(const FrMsgRec* msg, HFrameImageList* list, const FrImgListFile& file) {
  if (msg->message == FR_MSG_CLASS_FIRST_USE) {
    EDASSERTMSG(!*list, "FrImgList: the class's list exists");
    wchar name[FILE_NAME_CHARS];
    FileIdToName(file.fileId, name);
    *list = FrImgListLoad(file.format, file.stageOp, file.stageFlags, file.cellWidth, file.cellHeight, file.pageWidth,
                          file.pageHeight, name, file.used);
  } else if (msg->message == FR_MSG_CLASS_LAST_GONE) {
    if (*list) HandleClose(*list);
    *list = nullptr;
  }
}

// Makes no textures. A page of the second plane appears at the first copy with FR_CELL_PLANE1, and
// EnsurePage then drops the page's material so that the next one has both stages.
void FrImgListAddPlane(HFrameImageList handle, PixelFormat format, uint32_t stageOp, uint32_t stageFlags) {
  CFrImgList* list = ListOf(handle);
  EDASSERTMSG(list->planeCount == 1, "FrImgList: a third plane");
  list->planes[1] = MakePlane(format, stageOp, stageFlags);
  list->planeCount = 2;
}

// The values are read when a page's material is made; materials already cached keep those they
// were made with.
void FrImgListSetParams(HFrameImageList handle, uint32_t materialFlags, uint32_t sortValue) {
  CFrImgList* list = ListOf(handle);
  list->materialFlags = materialFlags;
  list->sortValue = sortValue;
}

void FrImgListGetCellSize(HFrameImageList handle, Vec2* size) {
  CFrImgList* list = ListOf(handle);
  EDASSERTMSG(size, "FrImgList: no size out");
  *size = {float(list->cellWidth), float(list->cellHeight)};
}

// Freed numbers are reused first, the latest freed before the others. No texture is touched, so a
// reused cell shows its old pixels until it is drawn again.
uint32_t FrImgListAlloc(HFrameImageList handle) {
  CFrImgList* list = ListOf(handle);
  if (list->freeCells.IsEmpty()) {
    // Stopping here keeps the increment from wrapping to 0 and handing out numbers already in use.
    EDASSERTMSG(list->nextCell != UINT32_MAX, "FrImgList: cell numbers used up");
    return list->nextCell++;
  }
  uint32_t cell = list->freeCells.Pop();
  // In range without a check, since FrImgListFree grew the array to cover each number it pushed.
  list->isFree[cell] = 0;
  return cell;
}

void FrImgListFree(HFrameImageList handle, uint32_t cell) {
  CFrImgList* list = ListOf(handle);
  (void)Place(list, cell);
  // Place has just refused numbers never handed out or already free; a number pushed twice would
  // go to two owners. The page stays, ready for the next use of the cell.
  list->freeCells.Add(cell);
  if (cell >= list->isFree.Count()) list->isFree.GrowToCount(cell + 1);
  list->isFree[cell] = 1;
}

void FrImgListCopyTexture(HFrameImageList handle, uint32_t cell, HGrTexture source, ImgPoint origin,
                          uint32_t copyArg, uint32_t cellFlags) {
  CFrImgList* list = ListOf(handle);
  ImgRect rect = {origin.x, origin.y, origin.x + list->cellWidth, origin.y + list->cellHeight};
  CopyIntoCell(list, cell, {0, 0}, source, rect, copyArg, cellFlags);
}

void FrImgListSetCell(HFrameImageList handle, uint32_t cell, ImgPoint offset, HGrTexture source, ImgRect rect,
                      uint32_t copyArg, uint32_t cellFlags) {
  CFrImgList* list = ListOf(handle);
  // Cut to the cell: a larger rectangle would overwrite the neighbouring cells.
  uint32_t roomX = offset.x < list->cellWidth ? list->cellWidth - offset.x : 0;
  // An offset at or past the cell's edge leaves no room instead of wrapping below zero. With a
  // 32-wide cell, offset 20 and a source 0 to 40, the room is 12 and the right edge becomes 12.
  uint32_t roomY = offset.y < list->cellHeight ? list->cellHeight - offset.y : 0;
  if (rect.right > rect.left) rect.right = rect.left + std::min(rect.right - rect.left, roomX);
  if (rect.bottom > rect.top) rect.bottom = rect.top + std::min(rect.bottom - rect.top, roomY);
  // Nothing is left to copy, so no page is made, but the cell number is still validated.
  if (rect.right <= rect.left || rect.bottom <= rect.top) {
    (void)Place(list, cell);
    return;
  }
  CopyIntoCell(list, cell, offset, source, rect, copyArg, cellFlags);
}

// Reads plane 0 of the source only; the flags choose the plane and the blending at the
// destination.
void FrImgListCopyCell(HFrameImageList dstHandle, uint32_t dstCell, HFrameImageList srcHandle, uint32_t srcCell,
                       uint32_t cellFlags) {
  CFrImgList* dst = ListOf(dstHandle);
  CFrImgList* src = ListOf(srcHandle);
  EDASSERTMSG(dst->cellWidth == src->cellWidth && dst->cellHeight == src->cellHeight,
              "FrImgList: copy between different cell sizes");
  CellPlace from = Place(src, srcCell);
  CellPlace to = Place(dst, dstCell);
  uint32_t plane = PlaneOf(dst, cellFlags);
  HGrTexture page = PageOrNull(src, 0, from.page);
  if (!page) {
    // A texture made blank has no pixels to copy from until something is
    // drawn into it: the new page is cleared first.
    page = EnsurePage(src, 0, from.page);
    ClearTexture(page, {src->pageWidth, src->pageHeight});
  }
  ImgRect rect = {from.x, from.y, from.x + src->cellWidth, from.y + src->cellHeight};
  // A destination page not made yet is null and so differs, as does the other plane of the same
  // page; both take the direct copy.
  if (PageOrNull(dst, plane, to.page) != page) {
    CopyIntoCell(dst, dstCell, {0, 0}, page, rect, 0, cellFlags);
    return;
  }
  // Within one page texture, which cannot be both source and destination
  // of a copy: through a scratch texture of the cell.
  ImgSize size = {RoundUpToPowerOfTwo(src->cellWidth), RoundUpToPowerOfTwo(src->cellHeight)};
  HGrTexture scratch = GrTextureCreateBlank(src->planes[0].format, size, 0, kPageTextureFlags);
  // A plain copy into the scratch; blending, if asked for, happens once, in the second copy
  // against the destination.
  GrTextureCopyRect(scratch, {0, 0}, page, rect, 0, 0);
  CopyIntoCell(dst, dstCell, {0, 0}, scratch, {0, 0, src->cellWidth, src->cellHeight}, 0, cellFlags);
  HandleClose(scratch);
}

HGrMaterial FrImgListGetCell(HFrameImageList handle, uint32_t cell, Vec2* texSize, Vec2* texOrigin) {
  CFrImgList* list = ListOf(handle);
  EDASSERTMSG(texSize && texOrigin, "FrImgList: no coordinate outs");
  CellPlace at = Place(list, cell);
  // Coordinates run from the centre of the cell's first texel to the centre of its last, so
  // filtering does not draw in neighbouring cells. For a 16-wide cell at x 16 on a 64-wide page
  // the origin is 16.5/64 and the size 15/64, ending at 31.5/64.
  float pw = float(list->pageWidth), ph = float(list->pageHeight);
  *texSize = {float(list->cellWidth - 1) / pw, float(list->cellHeight - 1) / ph};
  *texOrigin = {(float(at.x) + 0.5f) / pw, (float(at.y) + 0.5f) / ph};
  // Grown before the reference below is taken, as growing may move the entries.
  if (at.page >= list->materials.Count()) list->materials.GrowToCount(at.page + 1);
  HGrMaterial& material = list->materials[at.page];
  if (!material) material = MakeMaterial(list, at.page);
  // The caller gets a handle of its own to close; the list keeps its handle for the other cells of
  // the page.
  return HandleDuplicate(material);
}

HGrTexture FrImgListCellTexture(HFrameImageList handle, uint32_t cell, Vec2* texSize, Vec2* texOrigin) {
  CFrImgList* list = ListOf(handle);
  EDASSERTMSG(texSize && texOrigin, "FrImgList: no coordinate outs");
  CellPlace at = Place(list, cell);
  // The cell sits at the corner of a texture of its own, so the coordinates are relative to this
  // size and not to the page's.
  ImgSize size = {RoundUpToPowerOfTwo(list->cellWidth), RoundUpToPowerOfTwo(list->cellHeight)};
  float tw = float(size.width), th = float(size.height);
  *texSize = {float(list->cellWidth - 1) / tw, float(list->cellHeight - 1) / th};
  *texOrigin = {0.5f / tw, 0.5f / th};
  HGrTexture result = GrTextureCreateBlank(PIXEL_ARGB8888, size, 0, kPageTextureFlags);
  HGrTexture scratch = GrTextureCreateBlank(PIXEL_ARGB8888, size, 0, kPageTextureFlags);
  const ImgRect rect = {at.x, at.y, at.x + list->cellWidth, at.y + list->cellHeight};
  for (uint32_t plane = 0; plane < list->planeCount; ++plane) {
    HGrTexture page = PageOrNull(list, plane, at.page);
    if (!page) continue;
    // The scratch holds one plane at a time, since the rectangle copy cuts the cell out of its
    // page and the whole-texture copy then lays it on the result.
    GrTextureCopyRect(scratch, {0, 0}, page, rect, 0, 0);
    // The second plane is drawn over the first.
    GrTextureCopy(result, {0, 0}, scratch, plane == 0 ? 0u : uint32_t(GR_BLT_BLEND));
  }
  // Only the scratch is closed; the result passes to the caller and is not kept by the list.
  HandleClose(scratch);
  return result;
}
