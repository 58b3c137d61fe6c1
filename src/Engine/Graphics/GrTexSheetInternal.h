#pragma once
// Texture sheets inside the renderer: the rectangle packer and the sheet
// object the glyph page cache uses directly.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Engine/Graphics/GrTexInternal.h"

#include <cstdint>

// A binary tree of rectangles: every split node has two children that cover
// it; leaves are free or handed out.
struct CIGrRectangleSheet {
  struct Node {
    uint32_t marker;
    Node* parent;
    Node* first;
    Node* second;
    uint32_t inUse;
    uint32_t rect[4];  // left, top, right, bottom (right and bottom exclusive)
  };

  CIGrRectangleSheet(uint32_t width, uint32_t height);
  ~CIGrRectangleSheet();
  CIGrRectangleSheet(const CIGrRectangleSheet&) = delete;
  CIGrRectangleSheet& operator=(const CIGrRectangleSheet&) = delete;

  // A leaf of exactly w x h marked in use, or null when none fits.
  Node* Alloc(uint32_t w, uint32_t h);
  // Whether w x h would fit now; requests of a quarter of the sheet or more
  // that pass the area and size checks answer yes without searching.
  bool CanFit(uint32_t w, uint32_t h);
  // Gives a leaf back and merges free sibling leaves upward.
  void Release(Node* node);

  uint32_t total = 0;
  uint32_t freeArea = 0;
  Node* root = nullptr;
  uint32_t searches = 0;  // test seam: tree searches made
  uint32_t liveNodes = 0; // test seam: nodes taken from the pool

 private:
  Node* NewNode(Node* parent, uint32_t l, uint32_t t, uint32_t r, uint32_t b);
  Node* Insert(Node* node, uint32_t w, uint32_t h, bool mark);
  TBlockPool<Node> m_pool{"CIGrRectangleSheet::Node"};
};

struct CIGrTextureSheet;

struct GrSheetRecord {
  GrSheetRecord* prev;
  GrSheetRecord* next;
  CIGrRectangleSheet::Node* node;
  CIGrTextureSheet* sheet;  // null once the sheet is destroyed
};

struct CIGrTextureSheet : CHandleObject {
  CIGrTextureSheet(ImgSize size, PixelFormat format, uint32_t textureFlags);
  ~CIGrTextureSheet() override;
  GrSheetRecord* records = nullptr;  // outstanding, doubly linked
  uint32_t flags;
  PixelFormat format;
  CIGrRectangleSheet packer;
  Array<GrSheetRecord*> freeRecords = Array<GrSheetRecord*>(64);
  CIGrTexture* texture = nullptr;  // one reference, made on first use
};

// One reference for the caller; fonts use 256 x 256, ARGB 4444, flag 0x20.
CIGrTextureSheet* GrTextureSheetObjectCreate(ImgSize size, PixelFormat format, uint32_t textureFlags);
void GrTextureSheetObjectDestroy(CIGrTextureSheet* sheet);
// Places the top-left rect-size corner of the image in a new rectangle: its
// texture object with one reference added, or null when it does not fit.
CIGrTexture* GrTextureSheetAllocPixels(CIGrTextureSheet* sheet, ImgSize size, const void* const* image,
                                       PixelFormat imageFormat, ImgSize imageSize, uint32_t imageLevels,
                                       uint32_t rect[4]);
// The destroy callback of every rectangle's texture object.
void GrTextureSheetReleaseRecord(CIGrTexture* texture, void* record);
