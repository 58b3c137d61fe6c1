// Texture sheets: the rectangle packer's splits, merges and fit test, pixels
// placed into a sheet's data, and rectangles that outlive their sheet.
#include "Engine/Graphics/GrTexSheetInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Node = CIGrRectangleSheet::Node;
using Rect = std::array<uint32_t, 4>;

// Rectangles are left, top, right, bottom, with right and bottom exclusive: {64, 0, 96, 32} is 32
// x 32. As arrays they compare by value, where raw pointers would compare by address.
Rect RectOf(const uint32_t* r) { return {r[0], r[1], r[2], r[3]}; }
Rect RectOf(const Node* n) { return RectOf(n->rect); }

TEST(GrRectangleSheet, WholeSheetTakesTheRootAndNothingElseFits) {
  CIGrRectangleSheet sheet(256, 256);
  // Empty requests are refused: they would leave leaves that never merge.
  EXPECT_EQ(sheet.Alloc(0, 16), nullptr);
  EXPECT_EQ(sheet.Alloc(16, 0), nullptr);
  // Only the root exists: a refused request must leave no split behind.
  EXPECT_EQ(sheet.liveNodes, 1u);
  Node* all = sheet.Alloc(256, 256);
  // A request of exactly the sheet's size takes the root itself, without a split, and brings the
  // free area from 256 * 256 = 65536 to 0.
  ASSERT_EQ(all, sheet.root);
  EXPECT_EQ(sheet.freeArea, 0u);
  EXPECT_EQ(sheet.Alloc(1, 1), nullptr);
  EXPECT_FALSE(sheet.CanFit(1, 1));
  sheet.Release(all);
  EXPECT_EQ(sheet.freeArea, 65536u);
}

// For 64 x 32 the sheet is first cut at y = 32 over its full width, then the upper strip at x =
// 64. The free area drops by 2048 to 63488, though there are now two free leaves.
TEST(GrRectangleSheet, FirstRequestSplitsAcrossThenAlong) {
  CIGrRectangleSheet sheet(256, 256);
  Node* n = sheet.Alloc(64, 32);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(RectOf(n), (Rect{0, 0, 64, 32}));
  Node* root = sheet.root;
  ASSERT_NE(root->first, nullptr);
  EXPECT_EQ(RectOf(root->first), (Rect{0, 0, 256, 32}));
  EXPECT_EQ(RectOf(root->second), (Rect{0, 32, 256, 256}));
  ASSERT_NE(root->first->first, nullptr);
  EXPECT_EQ(RectOf(root->first->first), (Rect{0, 0, 64, 32}));
  EXPECT_EQ(RectOf(root->first->second), (Rect{64, 0, 256, 32}));
  EXPECT_EQ(sheet.freeArea, 65536u - 64 * 32);

  // A second request of the same height goes to the strip beside it.
  Node* m = sheet.Alloc(32, 32);
  EXPECT_EQ(RectOf(m), (Rect{64, 0, 96, 32}));
  sheet.Release(n);
  // The strip's two leaves can merge only once both are free; the strip then merges with the part
  // below it, which leaves the root as a single leaf.
  sheet.Release(m);
  EXPECT_EQ(sheet.root->first, nullptr);
  EXPECT_EQ(sheet.liveNodes, 1u);
  EXPECT_EQ(sheet.freeArea, 65536u);
}

TEST(GrRectangleSheet, FitTestShortcutsLargeRequestsAndUndoesItsTry) {
  CIGrRectangleSheet sheet(256, 256);
  const uint32_t before = sheet.searches;
  EXPECT_TRUE(sheet.CanFit(128, 128));  // a quarter of the sheet
  EXPECT_EQ(sheet.searches, before);
  // 129 x 1 has far less area than 128 x 128, yet it is the one that needs a search.
  EXPECT_TRUE(sheet.CanFit(129, 1));
  EXPECT_EQ(sheet.searches, before + 1);
  EXPECT_EQ(sheet.liveNodes, 1u);  // the try's splits were merged back
  EXPECT_EQ(sheet.freeArea, 65536u);

  struct Case {
    uint32_t w, h;
    bool fits;
  } cases[] = {{257, 64, false}, {64, 257, false}, {0, 4, false}, {4, 0, false}, {256, 1, true}};
  // The sheet is empty again, so only the sides decide: 257 is over the limit, 0 is refused, and
  // 256 x 1 may span the full width.
  for (const Case& c : cases) EXPECT_EQ(sheet.CanFit(c.w, c.h), c.fits) << c.w << " x " << c.h;

  // Fragmented: a 4 x 4 square in the middle of each quarter leaves no 200 x 8 strip.
  CIGrRectangleSheet frag(16, 16);
  std::vector<Node*> held;
  for (int i = 0; i < 16; ++i) held.push_back(frag.Alloc(4, 4));
  // Sixteen 4 x 4 squares fill the 16 x 16 sheet, and every second one is given back. That frees
  // 128 of 256 units, but in separate pieces: 8 x 3 needs only 24 units and still has no place,
  // while 4 x 3 fits inside one square.
  for (int i = 0; i < 16; i += 2) frag.Release(held[size_t(i)]);
  EXPECT_FALSE(frag.CanFit(8, 3));
  EXPECT_TRUE(frag.CanFit(4, 3));
}

TEST(GrRectangleSheet, RandomAllocationsNeverOverlapAndMergeBackToOneLeaf) {
  // The fixed seed gives the same requests on every run, so the round and step in a failure
  // message can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    CIGrRectangleSheet sheet(64, 64);
    std::vector<Node*> live;
    uint32_t used = 0;
    for (int step = 0; step < 300; ++step) {
      // About two steps in three allocate. An empty list has to allocate, since the release branch
      // takes a remainder by its size.
      if (live.empty() || rng() % 3 != 0) {
        const uint32_t w = 1 + rng() % 24, h = 1 + rng() % 24;
        // A null result is normal on a crowded sheet. The step then changes nothing, and the area
        // check below confirms it.
        if (Node* n = sheet.Alloc(w, h)) {
          ASSERT_EQ(RectOf(n)[2] - RectOf(n)[0], w);
          ASSERT_EQ(RectOf(n)[3] - RectOf(n)[1], h);
          ASSERT_LE(n->rect[2], 64u);
          ASSERT_LE(n->rect[3], 64u);
          for (Node* o : live) {
            // Two rectangles are apart when one ends at or before the other's start on either
            // axis. Edges may touch: 0 to 8 and 8 to 16 do not overlap.
            const bool apart = n->rect[2] <= o->rect[0] || o->rect[2] <= n->rect[0] || n->rect[3] <= o->rect[1] ||
                               o->rect[3] <= n->rect[1];
            ASSERT_TRUE(apart) << "round " << round << " step " << step;
          }
          live.push_back(n);
          used += w * h;
        }
      } else {
        const size_t k = rng() % live.size();
        // The area is read before the release, because the node may be merged away by it.
        used -= (live[k]->rect[2] - live[k]->rect[0]) * (live[k]->rect[3] - live[k]->rect[1]);
        sheet.Release(live[k]);
        live.erase(live.begin() + long(k));
      }
      // Checked after every step, so area lost or counted twice shows at the step that caused it.
      ASSERT_EQ(sheet.freeArea, 4096u - used);
    }
    for (Node* n : live) sheet.Release(n);
    EXPECT_EQ(sheet.liveNodes, 1u);
    EXPECT_EQ(sheet.root->first, nullptr);
    EXPECT_EQ(sheet.freeArea, 4096u);
  }
}

TEST(GrRectangleSheet, ReleasingASplitNodeOrABadMarkerIsFatal) {
  CIGrRectangleSheet sheet(32, 32);
  Node* n = sheet.Alloc(8, 8);
  // The root was split by the 8 x 8 request, so it is no longer a leaf that a caller could hold.
  EXPECT_XQ_ASSERT(sheet.Release(sheet.root), "GrTextureSheet");
  // The marker is spoiled in a copy, which leaves the real node fit for the release at the end.
  Node copy = *n;
  copy.marker = 0;
  EXPECT_XQ_ASSERT(sheet.Release(&copy), "GrTextureSheet");
  sheet.Release(n);
}

class GrTexSheetTest : public GrFixture {};

// A w x h ARGB 4444 image filled with one value.
ImgLevelTable Image4444(ImgSize size, uint16_t value) {
  // The caller owns the image and frees it with GrImageFree.
  ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB4444, size, 1, nullptr);
  auto* p = static_cast<uint16_t*>(mem[0]);
  for (uint32_t i = 0; i < size.width * size.height; ++i) p[i] = value;
  return mem;
}

TEST_F(GrTexSheetTest, PixelsLandInTheirRectangleAndTheRestStaysClear) {
  CIGrTextureSheet* sheet = GrTextureSheetObjectCreate({16, 16}, PIXEL_ARGB4444, GR_TEX_ONE_LEVEL);
  ImgLevelTable a = Image4444({8, 8}, 0xF123);
  ImgLevelTable b = Image4444({8, 8}, 0xF456);
  uint32_t ra[4], rb[4];
  // The rectangle may be smaller than its source: 8 x 4 is taken from an 8 x 8 image, and 4 x 4
  // from the next.
  CIGrTexture* ta = GrTextureSheetAllocPixels(sheet, {8, 4}, a, PIXEL_ARGB4444, {8, 8}, 1, ra);
  CIGrTexture* tb = GrTextureSheetAllocPixels(sheet, {4, 4}, b, PIXEL_ARGB4444, {8, 8}, 1, rb);
  ASSERT_TRUE(ta && tb);
  // The caller holds the only counted reference, so a single Release gives the rectangle back.
  EXPECT_EQ(ta->RefCount(), 1);
  EXPECT_EQ(RectOf(ra), (Rect{0, 0, 8, 4}));
  EXPECT_EQ(RectOf(rb), (Rect{8, 0, 12, 4}));
  auto* data = static_cast<CIGrTexture2dData*>(ta->data);
  EXPECT_EQ(data, tb->data);
  EXPECT_EQ(data->levels, 1u);
  const auto* px = static_cast<const uint16_t*>(data->pixels[0]);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      // Texel (9, 2) is past the first rectangle but left of 12, so it is 0xF456; (12, 0) and
      // everything from row 4 down is 0.
      const uint16_t want = y < 4 && x < 8 ? 0xF123 : y < 4 && x < 12 ? 0xF456 : 0;
      ASSERT_EQ(px[y * 16 + x], want) << x << ", " << y;
    }
  }
  EXPECT_EQ(data->wholeChanged, 1);  // new pixel memory is sent whole

  uint32_t r[4];
  // The first call asks for a rectangle 16 wide from an image 8 wide; the second raises the count
  // from 1 to 2 on a one-level sheet.
  EXPECT_XQ_ASSERT(GrTextureSheetAllocPixels(sheet, {16, 4}, a, PIXEL_ARGB4444, {8, 8}, 1, r), "GrTextureSheet");
  EXPECT_XQ_ASSERT(GrTextureSheetAllocPixels(sheet, {4, 4}, a, PIXEL_ARGB4444, {8, 8}, 2, r), "GrTextureSheet");
  ta->Release();
  tb->Release();
  // Both rectangles are back, 16 * 16 = 256 units, and their two records wait in the free array.
  EXPECT_EQ(sheet->packer.freeArea, 256u);
  EXPECT_EQ(sheet->freeRecords.Count(), 2u);
  GrTextureSheetObjectDestroy(sheet);
  GrTextureSheetObjectDestroy(nullptr);
  GrImageFree(a);
  GrImageFree(b);
}

TEST_F(GrTexSheetTest, RectanglesOutliveTheirSheet) {
  CIGrTextureSheet* sheet = GrTextureSheetObjectCreate({16, 16}, PIXEL_ARGB4444, GR_TEX_ONE_LEVEL);
  ImgLevelTable a = Image4444({4, 4}, 0xFABC);
  uint32_t r[4];
  CIGrTexture* kept = GrTextureSheetAllocPixels(sheet, {4, 4}, a, PIXEL_ARGB4444, {4, 4}, 1, r);
  CIGrTexture* gone = GrTextureSheetAllocPixels(sheet, {4, 4}, a, PIXEL_ARGB4444, {4, 4}, 1, r);
  gone->Release();  // its record waits in the free array
  // The sheet goes while one rectangle is still in use and the record of another lies in its free
  // array, so both kinds are covered.
  GrTextureSheetObjectDestroy(sheet);
  // The data lives on with the rectangle's texture object.
  auto* data = static_cast<CIGrTexture2dData*>(kept->data);
  EXPECT_EQ(static_cast<const uint16_t*>(data->pixels[0])[0], 0xFABC);
  HGrTexture handle = GrTexMakeHandle(kept, "HGrTexture");
  // The handle keeps the texture object alive past this release, so the last reference goes only
  // when the handle is closed, after the sheet.
  kept->Release();
  HandleClose(handle);  // frees only its record (ASan checks the rest)
  GrImageFree(a);
}

TEST_F(GrTexSheetTest, HandleSheetsHandOutTargetRectangles) {
  HGrTextureSheet sheet = GrTextureSheetCreate({64, 64});
  uint32_t r[4] = {};
  HGrTexture t = GrTextureSheetCreateTexture(sheet, {64, 32}, r);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(RectOf(r), (Rect{0, 0, 64, 32}));
  CIGrTextureData* data = GrTexFromHandle(t)->data;
  // Comparing the masked value with the mask requires all of these bits and ignores other flags.
  EXPECT_EQ(data->flags & 0x10150u, 0x10150u);  // target, no level of detail, modifiable
  EXPECT_EQ(data->format, PIXEL_ARGB8888);
  // The first texture took the upper half, so 64 x 32 is left and one more row is too many.
  EXPECT_FALSE(GrTextureSheetCanAlloc(sheet, {64, 33}));
  EXPECT_TRUE(GrTextureSheetCanFit(sheet, {64, 32}));
  // A request wider than the sheet returns null; it does not assert.
  EXPECT_EQ(GrTextureSheetCreateTexture(sheet, {65, 1}, r), nullptr);
  HGrTexture u = GrTextureSheetCreateTexture(sheet, {64, 32}, r);
  EXPECT_TRUE(GrTextureSheetIsFull(sheet));
  HGrTexture whole = GrTextureSheetGetTexture(sheet);
  // The handle for the whole sheet shares the rectangles' data but has a texture object of its
  // own.
  EXPECT_EQ(GrTexFromHandle(whole)->data, data);
  EXPECT_NE(GrTexFromHandle(whole), GrTexFromHandle(t));
  HandleClose(u);
  EXPECT_FALSE(GrTextureSheetIsFull(sheet));
  EXPECT_XQ_ASSERT(GrTextureSheetIsFull(t), "");  // a texture handle is not a sheet
  // The sheet is closed first on purpose of the check: the two texture handles must remain valid
  // to close after it.
  HandleClose(sheet);
  HandleClose(whole);
  HandleClose(t);
}

}  // namespace
