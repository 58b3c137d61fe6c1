// Image lists read back from the renderer's textures and materials: cell
// geometry and texture coordinates, cell numbers, pages made on first copy,
// page materials from the planes that exist, the copies and their arguments,
// the cell's own texture, and the content-layer quad of a cell.
#include "Base/rtl/MemApi.h"
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <cmath>
#include <functional>
#include <map>

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

class FrImgListTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    GrTextureSetUnpackBudget(0);  // every copy at once
  }
  void TearDown() override {
    for (HandleRec* h : m_handles) HandleClose(h);
    GrTextureSetUnpackBudget(1);
    FrKit::TearDown();
  }
  HandleRec* Keep(HandleRec* h) {
    m_handles.push_back(h);
    return h;
  }

  // An ARGB 8888 texture whose level k holds texel(k, x, y); closed at the end.
  HGrTexture Pattern(ImgSize size, const std::function<uint32_t(uint32_t, uint32_t, uint32_t)>& texel,
                     uint32_t levels = 1) {
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, size, levels, nullptr);
    for (uint32_t k = 0; k < levels; ++k) {
      uint32_t w = std::max(1u, size.width >> k), h = std::max(1u, size.height >> k);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) static_cast<uint32_t*>(mem[k])[y * w + x] = texel(k, x, y);
    }
    uint32_t flags = GR_TEX_MODIFIABLE | (levels > 1 ? GR_TEX_LEVEL_COUNT : GR_TEX_ONE_LEVEL);
    HGrTexture t = GrTextureCreate(mem, PIXEL_ARGB8888, size, levels, flags);
    MemFree(mem);
    return Keep(t);
  }
  HGrTexture Solid(uint32_t argb, ImgSize size = {64, 64}) {
    return Pattern(size, [argb](uint32_t, uint32_t, uint32_t) { return argb; });
  }
  // Each texel names its place: 0xFF000000 | y << 8 | x.
  HGrTexture Positions(ImgSize size = {64, 64}) {
    return Pattern(size, [](uint32_t, uint32_t x, uint32_t y) { return 0xFF000000u | y << 8 | x; });
  }

  static uint32_t Texel(CIGrTexture* t, uint32_t x, uint32_t y) {
    uint32_t id = GrTexGetId(t), size[2], levels, flags;
    GrTexCbGetSize(id, size, &levels, &flags);
    std::vector<uint32_t> pixels(size_t{size[0]} * size[1]);
    DdiTextureBlt(id, pixels.data(), PIXEL_ARGB8888, size[0] * 4, 0);
    return pixels[size_t{y} * size[0] + x];
  }
  static uint32_t Texel(HGrTexture t, uint32_t x, uint32_t y) { return Texel(GrTexFromHandle(t), x, y); }

  // The cell's material object and coordinates (the handle closed again).
  struct Cell {
    CIGrMaterial* material;
    Vec2 size, origin;
  };
  static Cell GetCell(HFrameImageList list, uint32_t cell) {
    Cell c{};
    HGrMaterial m = FrImgListGetCell(list, cell, &c.size, &c.origin);
    c.material = GrMaterialFromHandle(m);
    HandleClose(m);
    return c;
  }
  // Texture `i` of the cell's page material.
  static CIGrTexture* PageTexture(HFrameImageList list, uint32_t cell, uint32_t i = 0) {
    return GetCell(list, cell).material->texList->textures[i];
  }
  // Whether `got` is the material GrMaterialCreate makes of these (materials are interned).
  static bool MadeOf(CIGrMaterial* got, std::vector<CIGrTexture*> textures, std::vector<uint32_t> ops,
                     std::vector<uint32_t> stageFlags, uint32_t flags, uint32_t sort) {
    std::vector<HGrTexture> handles;
    for (CIGrTexture* t : textures) handles.push_back(GrTexMakeHandle(t, "HGrTexture"));
    HGrMaterial m = GrMaterialCreate(uint32_t(handles.size()), handles.data(), ops.data(), stageFlags.data(),
                                     nullptr, nullptr, flags, sort);
    bool same = GrMaterialFromHandle(m) == got;
    HandleClose(m);
    for (HGrTexture h : handles) HandleClose(h);
    return same;
  }
  static uint32_t LiveHandles() {
    uint32_t chunks = 0, live = 0;
    HandleTestGetPool(&chunks, &live);
    return live;
  }

  HFrameImageList Created(uint32_t w, uint32_t h) { return Keep(FrImgListCreate(PIXEL_ARGB8888, 7, 0, w, h, 0)); }
  HFrameImageList Loaded(uint32_t w, uint32_t h, uint32_t pw, uint32_t ph, uint32_t used) {
    return Keep(FrImgListLoad(PIXEL_ARGB8888, 7, 0, w, h, pw, ph, u"ui\\icons.tga", used));
  }
  static void AllocThrough(HFrameImageList list, uint32_t cell) {
    for (uint32_t n = 0; n <= cell; ++n) EXPECT_EQ(FrImgListAlloc(list), n);
  }

 private:
  std::vector<HandleRec*> m_handles;
};

bool Near(Vec2 got, Vec2 want) { return std::fabs(got.x - want.x) < 1e-6f && std::fabs(got.y - want.y) < 1e-6f; }

// ---- Geometry --------------------------------------------------------------------

TEST_F(FrImgListTest, CellsLieWhereTheGeometryPutsThem) {
  struct Case {
    const char* name;
    uint32_t cw, ch, pw, ph;  // page 0: a created list
    uint32_t cell;
    uint32_t page, x, y;  // the expected place
  } cases[] = {
      {"created 24 x 24, first", 24, 24, 0, 0, 0, 0, 0, 0},
      {"created 24 x 24, second", 24, 24, 0, 0, 1, 1, 0, 0},  // pages of 32 x 32 hold one cell
      {"created 100 x 3", 100, 3, 0, 0, 2, 2, 0, 0},
      {"loaded 32 x 32 on 256, cell 9", 32, 32, 256, 256, 9, 0, 32, 32},
      {"loaded 32 x 32 on 256, cell 63", 32, 32, 256, 256, 63, 0, 224, 224},
      {"loaded 32 x 32 on 256, cell 64", 32, 32, 256, 256, 64, 1, 0, 0},
      {"loaded 24 x 20 on 128 x 64, cell 7", 24, 20, 128, 64, 7, 0, 48, 20},  // 5 a row, 15 a page
      {"loaded 24 x 20 on 128 x 64, cell 16", 24, 20, 128, 64, 16, 1, 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool loaded = c.pw != 0;
    HFrameImageList list = loaded ? Loaded(c.cw, c.ch, c.pw, c.ph, c.cell + 1) : Created(c.cw, c.ch);
    if (!loaded) AllocThrough(list, c.cell);
    uint32_t pw = loaded ? c.pw : (c.cw == 24 ? 32 : 128), ph = loaded ? c.ph : (c.ch == 24 ? 32 : 4);
    // A copy makes the cell's page; cell 0's page is the loaded texture or its own.
    HGrTexture red = Solid(kRed, {128, 128});
    if (!loaded || c.page) FrImgListCopyTexture(list, c.cell, red, {0, 0}, 0, 0);
    if (!loaded && c.cell != 0) FrImgListCopyTexture(list, 0, red, {0, 0}, 0, 0);
    Cell got = GetCell(list, c.cell);
    EXPECT_TRUE(Near(got.origin, {(c.x + 0.5f) / pw, (c.y + 0.5f) / ph}))
        << got.origin.x << ", " << got.origin.y;
    EXPECT_TRUE(Near(got.size, {(c.cw - 1.0f) / pw, (c.ch - 1.0f) / ph})) << got.size.x << ", " << got.size.y;
    EXPECT_EQ(GetCell(list, 0).material == got.material, c.page == 0);
    CIGrTexture* page = got.material->texList->textures[0];
    uint32_t size[2], levels, flags;
    page->data->GetInfo(size, &levels, &flags);
    if (c.page) {
      EXPECT_EQ(size[0], pw);
      EXPECT_EQ(size[1], ph);
      EXPECT_EQ(Texel(page, c.x, c.y), kRed);
      EXPECT_EQ(Texel(page, c.x + c.cw - 1, c.y + c.ch - 1), kRed);
    }
    Vec2 cellSize;
    FrImgListGetCellSize(list, &cellSize);
    EXPECT_TRUE(Near(cellSize, {float(c.cw), float(c.ch)}));
  }
}

TEST_F(FrImgListTest, ListsThatCannotHoldACellAreRefused) {
  EXPECT_XQ_ASSERT(FrImgListCreate(PIXEL_ARGB8888, 7, 0, 600, 32, 0), "FrImgList");
  EXPECT_XQ_ASSERT(FrImgListCreate(PIXEL_ARGB8888, 7, 0, 32, 513, 0), "FrImgList");
  EXPECT_XQ_ASSERT(FrImgListCreate(PIXEL_ARGB8888, 7, 0, 0, 32, 0), "FrImgList");
  EXPECT_XQ_ASSERT(FrImgListLoad(PIXEL_ARGB8888, 7, 0, 64, 32, 32, 32, u"a.tga", 0), "FrImgList");
  EXPECT_XQ_ASSERT(FrImgListLoad(PIXEL_ARGB8888, 7, 0, 0, 32, 32, 32, u"a.tga", 0), "FrImgList");
  EXPECT_XQ_ASSERT(FrImgListLoad(PIXEL_ARGB8888, 7, 0, 32, 32, 32, 32, nullptr, 0), "FrImgList");
  EXPECT_XQ_ASSERT(FrImgListLoad(PIXEL_ARGB8888, 7, 0, 32, 32, 32, 32, u"", 0), "FrImgList");
  HFrameImageList list = Created(512, 512);  // the largest cell still has its page
  FrImgListAlloc(list);
  FrImgListCopyTexture(list, 0, Solid(kRed, {512, 512}), {0, 0}, 0, 0);
  EXPECT_EQ(Texel(PageTexture(list, 0), 511, 511), kRed);
  // No list, another handle type, and a third plane.
  EXPECT_XQ_ASSERT(FrImgListAlloc(nullptr), "FrImgList: not an image list");
  EXPECT_XQ_ASSERT(FrImgListAlloc(Solid(kRed)), "accessKey");
  FrImgListAddPlane(list, PIXEL_ARGB8888, 7, 0);
  EXPECT_XQ_ASSERT(FrImgListAddPlane(list, PIXEL_ARGB8888, 7, 0), "FrImgList");
}

// ---- Cell numbers ----------------------------------------------------------------

TEST_F(FrImgListTest, FreedNumbersComeBackLastFreedFirst) {
  HFrameImageList list = Created(16, 16);
  AllocThrough(list, 9);
  FrImgListFree(list, 5);
  EXPECT_EQ(FrImgListAlloc(list), 5u);
  FrImgListFree(list, 5);
  FrImgListFree(list, 7);
  EXPECT_EQ(FrImgListAlloc(list), 7u);
  EXPECT_EQ(FrImgListAlloc(list), 5u);
  EXPECT_EQ(FrImgListAlloc(list), 10u);
  // A loaded list hands out numbers after those already in its texture.
  EXPECT_EQ(FrImgListAlloc(Loaded(16, 16, 64, 64, 12)), 12u);
}

TEST_F(FrImgListTest, FreedOrNeverGivenNumbersAreRefusedEverywhere) {
  HFrameImageList list = Created(16, 16);
  HFrameImageList other = Created(16, 16);
  AllocThrough(list, 3);
  FrImgListAlloc(other);
  FrImgListFree(list, 2);
  HGrTexture source = Solid(kRed);
  Vec2 a, b;
  const std::function<void(uint32_t)> ops[] = {
      [&](uint32_t cell) { FrImgListFree(list, cell); },
      [&](uint32_t cell) { FrImgListCopyTexture(list, cell, source, {0, 0}, 0, 0); },
      [&](uint32_t cell) { FrImgListSetCell(list, cell, {0, 0}, source, {0, 0, 4, 4}, 0, 0); },
      [&](uint32_t cell) { FrImgListSetCell(list, cell, {16, 0}, source, {0, 0, 4, 4}, 0, 0); },  // copies nothing
      [&](uint32_t cell) { FrImgListCopyCell(list, cell, other, 0, 0); },
      [&](uint32_t cell) { FrImgListCopyCell(other, 0, list, cell, 0); },
      [&](uint32_t cell) { HandleClose(FrImgListGetCell(list, cell, &a, &b)); },
      [&](uint32_t cell) { HandleClose(FrImgListCellTexture(list, cell, &a, &b)); },
  };
  for (size_t i = 0; i < std::size(ops); ++i) {
    SCOPED_TRACE(i);
    EXPECT_XQ_ASSERT(ops[i](2), "FrImgList: cell freed");
    EXPECT_XQ_ASSERT(ops[i](4), "FrImgList: cell never handed out");
  }
}

// ---- Pages, materials and copies -------------------------------------------------

TEST_F(FrImgListTest, PagesAreMadeByCopiesAndMaterialsFromThePlanesThatExist) {
  HFrameImageList list = Keep(FrImgListCreate(PIXEL_ARGB8888, 7, 0x12, 24, 24, 0));
  FrImgListSetParams(list, 0x4, 3);
  AllocThrough(list, 0);
  Vec2 a, b;
  EXPECT_XQ_ASSERT(HandleClose(FrImgListGetCell(list, 0, &a, &b)), "exists in no plane");
  EXPECT_XQ_ASSERT(FrImgListGetCell(list, 0, nullptr, &b), "FrImgList");

  // The first copy makes the page: blank, the plane's format, the page size, flags 112.
  FrImgListCopyTexture(list, 0, Positions(), {8, 4}, 0, 0);
  HGrMaterial first = FrImgListGetCell(list, 0, &a, &b);
  HGrMaterial again = FrImgListGetCell(list, 0, &a, &b);
  EXPECT_NE(first, again);  // a new handle each time, on one material
  CIGrMaterial* m0 = GrMaterialFromHandle(first);
  EXPECT_EQ(GrMaterialFromHandle(again), m0);
  HandleClose(again);
  CIGrTexture* page0 = m0->texList->textures[0];
  uint32_t size[2], levels, flags;
  page0->data->GetInfo(size, &levels, &flags);
  EXPECT_EQ(size[0], 32u);
  EXPECT_EQ(levels, 1u);
  EXPECT_EQ(flags & 112, 112u);
  EXPECT_EQ(page0->data->GetFormat(), PIXEL_ARGB8888);
  EXPECT_EQ(Texel(page0, 0, 0), 0xFF000408u);
  EXPECT_EQ(Texel(page0, 23, 23), 0xFF001B1Fu);
  EXPECT_EQ(Texel(page0, 24, 24), 0u);  // outside the cell: still blank
  EXPECT_TRUE(MadeOf(m0, {page0}, {7}, {0x192}, 0x3E4, 3));

  // A copy into the second plane makes its page, and the material is made again with both.
  FrImgListAddPlane(list, PIXEL_ARGB4444, 12, 0x800);
  FrImgListCopyTexture(list, 0, Solid(kBlue), {0, 0}, 0, FR_CELL_PLANE1);
  CIGrMaterial* m1 = GetCell(list, 0).material;
  EXPECT_NE(m1, m0);
  ASSERT_EQ(m1->texList->textures.Count(), 2u);
  EXPECT_EQ(m1->texList->textures[0], page0);
  CIGrTexture* page1 = m1->texList->textures[1];
  EXPECT_EQ(page1->data->GetFormat(), PIXEL_ARGB4444);
  EXPECT_EQ(Texel(page1, 5, 5), kBlue);
  EXPECT_TRUE(MadeOf(m1, {page0, page1}, {7, 12}, {0x192, 0x980}, 0x3E4, 3));
  HandleClose(first);  // the old material's handle stays good after the list dropped its own
}

TEST_F(FrImgListTest, ClosingTheListClosesItsPagesAndMaterials) {
  HGrTexture red = Solid(kRed);
  uint32_t before = LiveHandles();
  HFrameImageList list = FrImgListCreate(PIXEL_ARGB8888, 7, 0, 16, 16, 0);
  FrImgListAddPlane(list, PIXEL_ARGB8888, 7, 0);
  AllocThrough(list, 2);
  FrImgListCopyTexture(list, 0, red, {0, 0}, 0, 0);
  FrImgListCopyTexture(list, 2, red, {0, 0}, 0, FR_CELL_PLANE1);
  CIGrMaterial* material = GetCell(list, 2).material;
  material->AddRef();
  HandleClose(list);
  EXPECT_EQ(LiveHandles(), before);
  EXPECT_EQ(material->RefCount(), 1);  // the test's own reference only
  material->Release();
}

TEST_F(FrImgListTest, CopiesPassTheirArgumentAsSourceLevelAndBitZeroAsBlend) {
  HFrameImageList list = Created(16, 16);
  AllocThrough(list, 0);
  // Level 0 red, level 1 green: argument 1 reads level 1.
  HGrTexture twoLevels = Pattern({32, 32}, [](uint32_t k, uint32_t, uint32_t) { return k ? kGreen : kRed; }, 2);
  FrImgListCopyTexture(list, 0, twoLevels, {0, 0}, 1, 0);
  EXPECT_EQ(Texel(PageTexture(list, 0), 7, 7), kGreen);
  FrImgListSetCell(list, 0, {2, 3}, twoLevels, {0, 0, 4, 4}, 0, 0);
  EXPECT_EQ(Texel(PageTexture(list, 0), 2, 3), kRed);
  EXPECT_EQ(Texel(PageTexture(list, 0), 5, 6), kRed);
  EXPECT_EQ(Texel(PageTexture(list, 0), 6, 7), kGreen);
  // Clear texels drawn with the blend bit leave the cell as it was; without it they replace it.
  HGrTexture clear = Solid(0x00FFFFFFu);
  FrImgListCopyTexture(list, 0, clear, {0, 0}, 0, FR_CELL_BLEND);
  EXPECT_EQ(Texel(PageTexture(list, 0), 7, 7), kGreen);
  FrImgListCopyTexture(list, 0, clear, {0, 0}, 0, 0);
  EXPECT_EQ(Texel(PageTexture(list, 0), 7, 7), 0x00FFFFFFu);
}

TEST_F(FrImgListTest, SetCellStaysInsideItsCell) {
  // Four 16 x 16 cells on one 32 x 32 page (page 1 of a loaded list is made blank).
  HFrameImageList list = Loaded(16, 16, 32, 32, 8);
  FrImgListCopyTexture(list, 4, Solid(kGreen), {0, 0}, 0, 0);
  FrImgListCopyTexture(list, 5, Solid(kGreen), {0, 0}, 0, 0);
  FrImgListCopyTexture(list, 6, Solid(kGreen), {0, 0}, 0, 0);
  // A whole 64 x 64 texture at (10, 12) of cell 4: only its 6 x 4 corner fits.
  FrImgListSetCell(list, 4, {10, 12}, Solid(kRed), {0, 0, 64, 64}, 0, 0);
  CIGrTexture* page = PageTexture(list, 4);
  EXPECT_EQ(Texel(page, 10, 12), kRed);
  EXPECT_EQ(Texel(page, 15, 15), kRed);
  EXPECT_EQ(Texel(page, 9, 12), kGreen);
  EXPECT_EQ(Texel(page, 16, 12), kGreen);  // cell 5
  EXPECT_EQ(Texel(page, 10, 16), kGreen);  // cell 6
}

TEST_F(FrImgListTest, CopyCellTakesTheSourcePlaneZeroIntoTheChosenPlane) {
  HFrameImageList src = Created(24, 24), dst = Created(24, 24), wide = Created(32, 24);
  AllocThrough(src, 0);
  AllocThrough(dst, 0);
  AllocThrough(wide, 0);
  EXPECT_XQ_ASSERT(FrImgListCopyCell(dst, 0, wide, 0, 0), "different cell sizes");

  FrImgListAddPlane(src, PIXEL_ARGB8888, 7, 0);
  FrImgListCopyTexture(src, 0, Positions(), {1, 2}, 0, 0);
  FrImgListCopyTexture(src, 0, Solid(kBlue), {0, 0}, 0, FR_CELL_PLANE1);  // never read by a copy
  FrImgListAddPlane(dst, PIXEL_ARGB8888, 7, 0);
  FrImgListCopyTexture(dst, 0, Solid(kGreen), {0, 0}, 0, 0);
  FrImgListCopyCell(dst, 0, src, 0, FR_CELL_PLANE1);
  EXPECT_EQ(Texel(PageTexture(dst, 0, 0), 0, 0), kGreen);
  EXPECT_EQ(Texel(PageTexture(dst, 0, 1), 0, 0), 0xFF000201u);
  EXPECT_EQ(Texel(PageTexture(dst, 0, 1), 23, 23), 0xFF001918u);

  // A source cell with no page yet gets a blank one.
  HFrameImageList empty = Created(24, 24);
  AllocThrough(empty, 0);
  FrImgListCopyCell(dst, 0, empty, 0, 0);
  EXPECT_EQ(Texel(PageTexture(dst, 0, 0), 0, 0), 0u);
  EXPECT_EQ(Texel(PageTexture(empty, 0), 0, 0), 0u);

  // Between two cells of one page, and onto itself.
  HFrameImageList shared = Loaded(16, 16, 32, 32, 8);
  FrImgListCopyTexture(shared, 4, Positions(), {0, 0}, 0, 0);
  FrImgListCopyCell(shared, 7, shared, 4, 0);
  FrImgListCopyCell(shared, 4, shared, 4, 0);
  CIGrTexture* page = PageTexture(shared, 4);
  EXPECT_EQ(Texel(page, 16, 16), 0xFF000000u);
  EXPECT_EQ(Texel(page, 31, 31), 0xFF000F0Fu);
  EXPECT_EQ(Texel(page, 15, 15), 0xFF000F0Fu);
}

TEST_F(FrImgListTest, CellTextureHoldsPlaneOneOverPlaneZero) {
  HFrameImageList list = Created(24, 20);
  FrImgListAddPlane(list, PIXEL_ARGB8888, 7, 0);
  AllocThrough(list, 1);
  FrImgListCopyTexture(list, 1, Solid(kRed), {0, 0}, 0, 0);
  // Plane 1: clear on the left half, blue on the right.
  HGrTexture halves = Pattern({64, 64}, [](uint32_t, uint32_t x, uint32_t) { return x < 12 ? 0u : kBlue; });
  FrImgListCopyTexture(list, 1, halves, {0, 0}, 0, FR_CELL_PLANE1);

  uint32_t before = LiveHandles();
  Vec2 size, origin;
  HGrTexture t = Keep(FrImgListCellTexture(list, 1, &size, &origin));
  EXPECT_EQ(LiveHandles(), before + 1);  // the scratch texture is closed
  CIGrTexture* obj = GrTexFromHandle(t);
  uint32_t dims[2], levels, flags;
  obj->data->GetInfo(dims, &levels, &flags);
  EXPECT_EQ(dims[0], 32u);
  EXPECT_EQ(dims[1], 32u);
  EXPECT_EQ(flags & 112, 112u);
  EXPECT_EQ(obj->data->GetFormat(), PIXEL_ARGB8888);
  EXPECT_TRUE(Near(size, {23.0f / 32, 19.0f / 32}));
  EXPECT_TRUE(Near(origin, {0.5f / 32, 0.5f / 32}));
  EXPECT_EQ(Texel(t, 0, 0), kRed);
  EXPECT_EQ(Texel(t, 23, 19), kBlue);
  EXPECT_EQ(Texel(t, 24, 0), 0u);
  EXPECT_EQ(Texel(t, 0, 20), 0u);

  // Only the first plane made: its cell alone. No page at all: a blank texture.
  FrImgListCopyTexture(list, 0, Solid(kGreen), {0, 0}, 0, 0);
  EXPECT_EQ(Texel(Keep(FrImgListCellTexture(list, 0, &size, &origin)), 23, 19), kGreen);
  HFrameImageList blank = Created(24, 20);
  FrImgListAlloc(blank);
  before = LiveHandles();
  Keep(FrImgListCellTexture(blank, 0, &size, &origin));
  EXPECT_EQ(LiveHandles(), before + 1);
}

TEST_F(FrImgListTest, ACellInAContentLayerIsOneQuadOnItsPageMaterial) {
  ScreenSize(800, 600);
  FrRectSetScreenMetrics(800, 600, 1);  // one unit per pixel, so the figures read plainly
  FrLayoutPass();
  HFrameImageList list = Loaded(16, 16, 64, 32, 10);
  FrImgListCopyTexture(list, 9, Solid(kRed), {0, 0}, 0, 0);  // page 1, at (16, 0)
  FrId f = Create(0, 0);
  FrSetRect(f, {0, 0}, {100, 100});
  FrLayoutPass();
  Cell cell = GetCell(list, 9);  // the page material made before the paint
  uint32_t handlesDuringPaint = 0;
  Script(0, FR_MSG_PAINT_LAYERS, [&](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    uint32_t before = LiveHandles();
    const FrRect r = {10, 20, 26, 36};
    FrAddImageListCell(msg->frameId, &r, list, 9, 2, nullptr);
    handlesDuringPaint = LiveHandles() - before;
    return 0u;
  });
  FrContentUpdate(0.016f);
  EXPECT_EQ(handlesDuringPaint, 1u);  // the layer's model only: its own material handle is closed
  std::vector<HGrModel> models = LayerModels(f, 2);
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(GrModelFromHandle(models[0])->parts[0].material, cell.material);
  float u0 = 16.5f / 64, u1 = u0 + 15.0f / 64, v0 = 0.5f / 32, v1 = v0 + 15.0f / 32;
  std::vector<FrKitVertex> got = ModelVertices(models[0]);
  std::vector<FrKitVertex> want = {{10, 20, 0, u0, v1}, {26, 20, 0, u1, v1}, {10, 36, 0, u0, v0}, {26, 36, 0, u1, v0}};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-5f) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-5f) << i;
    EXPECT_NEAR(got[i].u, want[i].u, 1e-6f) << i;
    EXPECT_NEAR(got[i].v, want[i].v, 1e-6f) << i;
  }
}

}  // namespace
