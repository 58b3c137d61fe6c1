// Texture sheets: a rectangle packer over one texture, rectangles handed out
// as texture objects sharing the sheet's data, and the records that give a
// rectangle back when its texture object goes (even after the sheet went).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrTexSheetInternal.h"

#include <algorithm>
#include <cstring>

// Serves rectangle requests from two entrances, the handle functions and the object functions,
// which both meet in HandOut. There the packer picks a leaf, the shared texture data is made if
// needed, pixels are copied in when an image is given, and a record ties the leaf to a new texture
// object. That object's destroy callback later follows the record back to return the leaf and
// recycle the record. The sheet may go first, so records carry a sheet pointer that its destructor
// clears.
#define GRSHEET_ASSERT(expr) EDASSERTMSG(expr, "GrTextureSheet")

namespace {

constexpr uint32_t kSheetKey = HandleKey("grts");
constexpr uint32_t kNodeMarker = 0x52534E44;  // "RSND"
constexpr uint32_t kTargetFlags = 0x10110;

uint32_t Width(const CIGrRectangleSheet::Node* n) { return n->rect[2] - n->rect[0]; }
uint32_t Height(const CIGrRectangleSheet::Node* n) { return n->rect[3] - n->rect[1]; }
// A split node has its first child set, so it does not count here even when both its children are
// free.
bool FreeLeaf(const CIGrRectangleSheet::Node* n) { return !n->first && !n->inUse; }

CIGrTextureSheet* SheetFromHandle(HGrTextureSheet sheet) {
  GRSHEET_ASSERT(sheet);
  return static_cast<CIGrTextureSheet*>(HandleGetObject(sheet, kSheetKey));
}

// Makes the shared texture on first use, with a size and format but no pixel memory. The reference
// added here belongs to the sheet and is dropped in its destructor.
void EnsureTexture(CIGrTextureSheet* sheet) {
  if (sheet->texture) return;
  auto* data = new CIGrTexture2dData(sheet->flags | GR_TEX_MODIFIABLE);
  const CIGrRectangleSheet::Node* root = sheet->packer.root;
  data->SetContent(nullptr, sheet->format, {Width(root), Height(root)}, 0, sheet->flags & GR_TEX_ONE_LEVEL ? 1 : 0,
                   0, nullptr);
  sheet->texture = new CIGrTexture(data, 0);
  sheet->texture->AddRef();
}

void Unlink(GrSheetRecord* record) {
  if (record->prev) record->prev->next = record->next;
  if (record->next) record->next->prev = record->prev;
  // A record at the head has no predecessor to patch, so the sheet's list head moves instead. The
  // sheet pointer is null for records that outlived their sheet.
  if (record->sheet && record->sheet->records == record) record->sheet->records = record->next;
  record->prev = record->next = nullptr;
}

// Hands out a rectangle: its texture object with no reference of the caller yet.
CIGrTexture* HandOut(CIGrTextureSheet* sheet, ImgSize size, uint32_t rect[4], const void* const* image,
                     PixelFormat imageFormat, ImgSize imageSize, uint32_t imageLevels) {
  if (image) {
    GRSHEET_ASSERT(imageSize.width >= size.width && imageSize.height >= size.height);
    GRSHEET_ASSERT(!(sheet->flags & GR_TEX_ONE_LEVEL) || imageLevels == 1);
  }
  // Allocating before the texture is made means a request that does not fit creates nothing and
  // leaves rect untouched.
  CIGrRectangleSheet::Node* node = sheet->packer.Alloc(size.width, size.height);
  if (!node) return nullptr;
  std::memcpy(rect, node->rect, sizeof node->rect);
  EnsureTexture(sheet);
  auto* data = static_cast<CIGrTexture2dData*>(sheet->texture->data);
  if (image) {
    const bool fresh = !data->pixels;
    if (fresh) {
      data->pixels = ImgMemAlloc(data->format, data->size, data->levels, nullptr);
      // The rest of a new sheet reads as transparent, not as old heap bytes.
      for (uint32_t level = 0; level < data->levels; ++level) {
        std::memset(data->pixels[level], 0, size_t(ImgCalcFormatLevelBytes(data->format, data->size, level)));
      }
    }
    // The copy lands at the leaf's left and top, and covers only the levels that both the sheet
    // and the image have.
    GrImageBltRect(data->pixels, nullptr, data->format, {node->rect[0], node->rect[1]}, data->size, image, nullptr,
                   imageFormat, {0, 0, size.width, size.height}, imageSize, std::min(data->levels, imageLevels), 0);
    // The first image marks everything changed, because the cleared area around the rectangle is
    // new content too. Later images mark just their own rectangle.
    if (fresh) {
      data->MarkWholeChanged();
    } else {
      data->MarkRect(node->rect);
    }
  }
  GrSheetRecord* record;
  if (sheet->freeRecords.Count()) {
    record = sheet->freeRecords.Last();
    sheet->freeRecords.SetCount(sheet->freeRecords.Count() - 1);
  } else {
    record = new GrSheetRecord{};
  }
  record->node = node;
  record->sheet = sheet;
  record->prev = nullptr;
  record->next = sheet->records;
  if (sheet->records) sheet->records->prev = record;
  sheet->records = record;
  // Each rectangle gets its own texture object over the same data, so its destruction can be told
  // apart from that of the sheet's texture.
  auto* texture = new CIGrTexture(data, 0);
  GrTexSetDestroyCallback(texture, GrTextureSheetReleaseRecord, record);
  return texture;
}

}  // namespace

// ---- Packer ------------------------------------------------------------------------

CIGrRectangleSheet::CIGrRectangleSheet(uint32_t width, uint32_t height) {
  total = width * height;
  freeArea = total;
  root = NewNode(nullptr, 0, 0, width, height);
}

CIGrRectangleSheet::~CIGrRectangleSheet() = default;  // the pool returns every node

CIGrRectangleSheet::Node* CIGrRectangleSheet::NewNode(Node* parent, uint32_t l, uint32_t t, uint32_t r, uint32_t b) {
  ++liveNodes;
  return m_pool.New(Node{kNodeMarker, parent, nullptr, nullptr, 0, {l, t, r, b}});
}

// Searches depth first for a leaf and splits it down to the exact size. Splitting happens even
// when mark is false, so a caller that only probes has to merge the result back.
CIGrRectangleSheet::Node* CIGrRectangleSheet::Insert(Node* node, uint32_t w, uint32_t h, bool mark) {
  if (node->first) {
    GRSHEET_ASSERT(node->second);
    // The child whose height equals the request is tried first, which fills rows of equal height
    // before new ones are cut.
    Node* a = Height(node->first) == h ? node->first : node->second;
    Node* b = a == node->first ? node->second : node->first;
    if (Node* hit = Insert(a, w, h, mark)) return hit;
    return Insert(b, w, h, mark);
  }
  if (node->inUse) return nullptr;
  const uint32_t dw = Width(node), dh = Height(node);
  if (w > dw || h > dh) return nullptr;
  if (w == dw && h == dh) {
    if (mark) node->inUse = 1;
    return node;
  }
  const uint32_t* r = node->rect;
  // In an empty 256 x 256 sheet, a 32 x 16 request first cuts the root into a row 16 high and the
  // 240 below, then cuts that row at x = 32. The test on w keeps a first child of matching width
  // from being cut into an empty second half.
  const bool vertical = h == dh || (node->parent && node->parent->first == node && w != dw);
  if (vertical) {
    node->first = NewNode(node, r[0], r[1], r[0] + w, r[3]);
    node->second = NewNode(node, r[0] + w, r[1], r[2], r[3]);
  } else {
    node->first = NewNode(node, r[0], r[1], r[2], r[1] + h);
    node->second = NewNode(node, r[0], r[1] + h, r[2], r[3]);
  }
  // The new first child matches the request in one dimension, so at most one more cut follows
  // before the exact match.
  return Insert(node->first, w, h, mark);
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::Alloc(uint32_t w, uint32_t h) {
  // A zero-sized rectangle would leave empty leaves that never merge back.
  if (!w || !h || uint64_t(w) * h > freeArea) return nullptr;
  ++searches;
  Node* node = Insert(root, w, h, true);
  if (node) freeArea -= w * h;
  return node;
}

bool CIGrRectangleSheet::CanFit(uint32_t w, uint32_t h) {
  if (!w || !h || uint64_t(w) * h > freeArea) return false;
  // The shortcut must not say yes to a rectangle wider or taller than the sheet.
  if (w > Width(root) || h > Height(root)) return false;
  // For a 256 x 256 sheet the limit is 16384, so 128 x 128 gets a yes here. Free area may still be
  // fragmented, so Alloc can return null afterwards.
  if (uint64_t(w) * h >= total >> 2) return true;
  ++searches;
  Node* node = Insert(root, w, h, false);
  if (!node) return false;
  // Undoes the splits of the probe. The leaf was not marked in use, so the free area stays as it
  // was.
  Release(node);
  return true;
}

void CIGrRectangleSheet::Release(Node* node) {
  GRSHEET_ASSERT(node && node->marker == kNodeMarker && !node->first);
  if (node->inUse) {
    freeArea += Width(node) * Height(node);
    GRSHEET_ASSERT(freeArea <= Width(root) * Height(root));
    node->inUse = 0;
  }
  // Merging climbs while both siblings are free leaves. Releasing the lone 32 x 16 rectangle from
  // the example in Insert joins its row, then the whole sheet, taking five nodes back to one. The
  // node passed in may be deleted here, so callers must not use it afterwards.
  while (Node* parent = node->parent) {
    if (!FreeLeaf(parent->first) || !FreeLeaf(parent->second)) break;
    parent->first->marker = 0;
    parent->second->marker = 0;
    m_pool.Delete(parent->first);
    m_pool.Delete(parent->second);
    liveNodes -= 2;
    parent->first = parent->second = nullptr;
    node = parent;
  }
}

// ---- Sheet objects -------------------------------------------------------------------

CIGrTextureSheet::CIGrTextureSheet(ImgSize size, PixelFormat pixelFormat, uint32_t textureFlags)
    : flags(textureFlags), format(pixelFormat), packer(size.width, size.height) {}

CIGrTextureSheet::~CIGrTextureSheet() {
  if (texture) texture->Release();
  for (GrSheetRecord* record : freeRecords) delete record;
  // Rectangles still out keep their texture objects; their records now only free themselves.
  for (GrSheetRecord* record = records; record;) {
    GrSheetRecord* next = record->next;
    // The nodes go with the packer, so a null sheet tells the release callback not to touch the
    // record's node.
    record->sheet = nullptr;
    record->prev = record->next = nullptr;
    record = next;
  }
  records = nullptr;
}

CIGrTextureSheet* GrTextureSheetObjectCreate(ImgSize size, PixelFormat format, uint32_t textureFlags) {
  // The packer counts area in 32 bits, so the whole sheet's area has to fit.
  GRSHEET_ASSERT(size.width && size.height && uint64_t(size.width) * size.height <= 0xFFFFFFFFu);
  auto* sheet = new CIGrTextureSheet(size, format, textureFlags);
  sheet->AddRef();
  return sheet;
}

void GrTextureSheetObjectDestroy(CIGrTextureSheet* sheet) {
  if (sheet) sheet->Release();
}

CIGrTexture* GrTextureSheetAllocPixels(CIGrTextureSheet* sheet, ImgSize size, const void* const* image,
                                       PixelFormat imageFormat, ImgSize imageSize, uint32_t imageLevels,
                                       uint32_t rect[4]) {
  GRSHEET_ASSERT(sheet && image && !(sheet->flags & GR_TEX_TARGET));
  CIGrTexture* texture = HandOut(sheet, size, rect, image, imageFormat, imageSize, imageLevels);
  if (texture) texture->AddRef();
  return texture;
}

void GrTextureSheetReleaseRecord(CIGrTexture*, void* user) {
  auto* record = static_cast<GrSheetRecord*>(user);
  CIGrTextureSheet* sheet = record->sheet;
  // Unlinking comes first because it needs the record's neighbours, and the record is then either
  // deleted or put up for reuse.
  Unlink(record);
  if (!sheet) {
    delete record;
    return;
  }
  sheet->packer.Release(record->node);
  // Release may have merged the node away, so the recycled record must not keep pointing at it.
  record->node = nullptr;
  sheet->freeRecords.Add(record);
}

// ---- Handle interface ----------------------------------------------------------------

HGrTextureSheet GrTextureSheetCreate(ImgSize size) {
  GRSHEET_ASSERT(PropIsInteractive());
  GRSHEET_ASSERT(size.width && size.height && uint64_t(size.width) * size.height <= 0xFFFFFFFFu);
  return HandleCreate(new CIGrTextureSheet(size, PIXEL_ARGB8888, kTargetFlags), "HGrTextureSheet", kSheetKey);
}

HGrTexture GrTextureSheetCreateTexture(HGrTextureSheet handle, ImgSize size, uint32_t rect[4]) {
  CIGrTextureSheet* sheet = SheetFromHandle(handle);
  // Without an image, HandOut neither allocates pixel memory nor marks a change.
  CIGrTexture* texture = HandOut(sheet, size, rect, nullptr, PIXEL_NONE, {0, 0}, 0);
  return texture ? GrTexMakeHandle(texture, "HGrTexture") : nullptr;
}

int GrTextureSheetCanAlloc(HGrTextureSheet handle, ImgSize size) {
  return SheetFromHandle(handle)->packer.CanFit(size.width, size.height);
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet handle) {
  CIGrTextureSheet* sheet = SheetFromHandle(handle);
  EnsureTexture(sheet);
  return GrTexMakeHandle(sheet->texture, "HGrTexture");
}

// Full means no free area at all; a sheet with scattered gaps reports not full even if a given
// size no longer fits.
int GrTextureSheetIsFull(HGrTextureSheet handle) { return SheetFromHandle(handle)->packer.freeArea == 0; }
