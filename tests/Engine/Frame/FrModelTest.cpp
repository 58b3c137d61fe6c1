// Frame models read back from the renderer's geosets, materials and
// textures: quads, textured quads with texel-centre insets, nine-grids
// normal and cut, patterned outlines, and the texture cache.
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <cmath>

namespace {

// The builders return handles, and the helpers here look through them at the renderer's own
// objects. Each test closes the handles it opened, and pointers taken from a model are used only
// while its handle is open.
class FrModelTest : public FrKit {
 protected:
  static ::testing::AssertionResult Same(const std::vector<FrKitVertex>& got, const std::vector<FrKitVertex>& want) {
    // Checked first because the loop indexes both lists by the length of one.
    if (got.size() != want.size())
      return ::testing::AssertionFailure() << got.size() << " vertices, want " << want.size();
    for (size_t i = 0; i < got.size(); ++i) {
      const float g[5] = {got[i].x, got[i].y, got[i].z, got[i].u, got[i].v};
      const float w[5] = {want[i].x, want[i].y, want[i].z, want[i].u, want[i].v};
      // Written as a negated "less than" so that a NaN, for which every comparison is false,
      // counts as a difference.
      for (int k = 0; k < 5; ++k)
        if (!(std::fabs(g[k] - w[k]) < 1e-5f))
          return ::testing::AssertionFailure() << "vertex " << i << " component " << k << ": " << g[k] << ", want "
                                               << w[k];
    }
    return ::testing::AssertionSuccess();
  }
  // Whether `got` is the material GrMaterialCreate makes from its own
  // texture with these arguments (materials are interned).
  static ::testing::AssertionResult MadeAs(CIGrMaterial* got, uint32_t op, uint32_t flags,
                                           uint32_t sort) {
    CIGrTexture* texture = got->texList->textures[0];
    // Loaded with flags 48: one level, no level of detail.
    if ((texture->data->GetFlags() & 48) != 48) return ::testing::AssertionFailure() << "texture flags";
    HGrTexture tex = GrTexMakeHandle(texture, "HGrTexture");
    // Interning turns the test into a pointer comparison: equal arguments give back the same
    // object, while a different op, flag or sort value gives another. The new handle is closed
    // only after the comparison.
    HGrMaterial m = GrMaterialCreate(1, &tex, &op, &flags, nullptr, nullptr, 0x3E0, sort);
    bool same = GrMaterialFromHandle(m) == got;
    HandleClose(m);
    HandleClose(tex);
    if (!same) return ::testing::AssertionFailure() << "another material";
    return ::testing::AssertionSuccess();
  }
  // Looks at the first part only. The pointer is borrowed from the model and takes no reference.
  static CIGrMaterial* MaterialOf(HGrModel m) { return GrModelFromHandle(m)->parts[0].material; }
};

TEST_F(FrModelTest, QuadCornersTrianglesTagLayerAndIdentityTransform) {
  HGrMaterial material = GrBuildSolidMaterial(0xFFFFFFFF, 0, 0);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, {5, 6, 7});  // the builder must not keep a caller's transform
  // Corners run lower left, lower right, upper left, upper right. The lower edge gets the larger
  // v, 1, and the upper edge 0.5, because v runs down the texture while y runs up.
  HGrModel m = FrBuildQuad({1, 2, 5, 7}, {0.25f, 0.5f}, {0.75f, 1}, material);
  EXPECT_TRUE(Same(ModelVertices(m), {{1, 2, 0, 0.25f, 1}, {5, 2, 0, 0.75f, 1}, {1, 7, 0, 0.25f, 0.5f},
                                      {5, 7, 0, 0.75f, 0.5f}}));
  EXPECT_EQ(ModelIndices(m), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
  CIGrModel* obj = GrModelFromHandle(m);
  EXPECT_EQ(obj->tag, 0x66726D65u);
  EXPECT_EQ(obj->layer, 6u);
  EXPECT_EQ(obj->partCount, 1u);
  // The model uses the very material passed in but does not take over the caller's handle, so both
  // are closed at the end.
  EXPECT_EQ(obj->parts[0].material, GrMaterialFromHandle(material));
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  const GrMatrix* t = GrModelGetTransform(obj, 0);
  // An assert rather than an expect, since the loop dereferences the pointer.
  ASSERT_NE(t, nullptr);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t->m[r][c], identity.m[r][c]) << r << ", " << c;
  HandleClose(m);
  HandleClose(material);
}

TEST_F(FrModelTest, TexturedQuadInsetsToTexelCentres) {
  // Offset and span are in texels. The rect is 16 x 8 like the span, so one texel covers one unit.
  const uint32_t size[2] = {64, 32}, offset[2] = {8, 4}, span[2] = {16, 8};
  HGrModel m = FrBuildTexturedQuad({10, 20, 26, 28}, u"ui\\panel.tga", size, offset, span, 7, 0);
  // u from 8/64 + 1/128 to 24/64 - 1/128, v from 4/32 + 1/64 (top) to 12/32 - 1/64 (bottom).
  const float u0 = 0.1328125f, u1 = 0.3671875f, vt = 0.140625f, vb = 0.359375f;
  EXPECT_TRUE(Same(ModelVertices(m),
                   {{10, 20, 0, u0, vb}, {26, 20, 0, u1, vb}, {26, 28, 0, u1, vt}, {10, 28, 0, u0, vt}}));
  // The corners go round the rect here instead of row by row as in FrBuildQuad, hence the other
  // index list.
  EXPECT_EQ(ModelIndices(m), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
  EXPECT_TRUE(MadeAs(MaterialOf(m), 7, 0x192, 0));
  HandleClose(m);
}

TEST_F(FrModelTest, TextureMaterialFlagsAndSortValue) {
  // The flags passed in and the ones that reach the material differ: 0x800 is joined to the
  // default, 0x800 | 0x12 = 0x812, while 0x100000 stands alone. Of these ops only 13 gets a sort
  // value other than 0.
  struct Case {
    uint32_t op, flags, wantFlags, wantSort;
  } cases[] = {
      {7, 0, 0x12, 0},
      {7, 0x100000, 0x100000, 0},  // the alpha-blend extra replaces the default 0x12
      {12, 0x800, 0x812, 0},
      {13, 0, 0x12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " flags " << c.flags);
    HGrMaterial m = FrTextureMaterial(u"ui\\a.tga", c.op, c.flags);
    // A wrong flag or sort value shows up as another interned material, so one comparison covers
    // them all.
    EXPECT_TRUE(MadeAs(GrMaterialFromHandle(m), c.op, c.wantFlags, c.wantSort));
    HandleClose(m);
  }
}

TEST_F(FrModelTest, TextureCacheIgnoresTheCaseOfLettersAndLivesUntilFreed) {
  // Two spellings of one path must lead to the same texture object, not just to equal contents.
  HGrMaterial a = FrTextureMaterial(u"UI\\Frame.TGA", 7, 0);
  HGrMaterial b = FrTextureMaterial(u"ui\\frame.tga", 7, 0);
  CIGrMaterial* ma = GrMaterialFromHandle(a);
  CIGrTexture* ta = ma->texList->textures[0];
  EXPECT_EQ(GrMaterialFromHandle(b)->texList->textures[0], ta);
  // The cache holds a reference of its own: with both materials closed the texture stays.
  ta->AddRef();
  HandleClose(a);
  HandleClose(b);
  // Read after both materials are closed: one reference is the test's, so a count above 1 means
  // that something else, the cache, still holds the texture.
  int32_t cached = ta->RefCount();
  EXPECT_GT(cached, 1);
  // Drops the cache's reference. The test's own keeps the object alive, so the count can still be
  // read afterwards.
  FrModelFreeAll();
  EXPECT_EQ(ta->RefCount(), 1);  // only the test's own
  ta->Release();
}

TEST_F(FrModelTest, NineGridKeepsBordersAndCutsThemWhenTooNarrow) {
  const uint32_t tex[2] = {64, 32};
  // Left, bottom, right, top: in the normal case the inner edges are 10 and 100 - 12 = 88 across,
  // 8 and 60 - 6 = 54 up.
  const float m[4] = {10, 8, 12, 6};
  // Half a texel in u and in v, the inset of the outer edges.
  const float hu = 1.0f / 128, hv = 1.0f / 64;
  // Nine cells of two triangles, 54 indices over 16 shared vertices. Each corner cell has four
  // vertices of its own, in the order lower left, lower right, upper right, upper left; the other
  // five cells borrow from them, as the middle one does with 2, 7, 8 and 13.
  const std::vector<uint16_t> triangles = {0, 2,  1,  0,  3,  2,  1,  7,  4,  1,  2,  7,  2,  8,  7,  2,  13, 8,
                                           3, 13, 2,  3,  12, 13, 4,  6,  5,  4,  7,  6,  7,  9,  6,  7,  8,  9,
                                           8, 10, 9,  8,  11, 10, 12, 14, 13, 12, 15, 14, 13, 11, 8,  13, 14, 11};
  // In the narrow case the left border keeps its scale and loses its inner part: 7.2727 units show
  // 7.2727 texels, so u is 7.2727 / 64 = 0.1136. The right one gets the remaining 8.7273, so its u
  // is 1 - 8.7273 / 64 = 0.8636.
  struct Case {
    const char* name;
    FrRect rect;
    float xl, xr, ul, ur;  // inner x edges and their u
    float yb, yt, vb, vt;  // inner y edges and their v
  } cases[] = {
      // u: 1/128 + (1 - 2/128) x 10/64 and x (1 - 12/64); v: 1/64 + (1 - 2/64) x (1 - 6/32) and x 8/32.
      {"normal", {0, 0, 100, 60}, 10, 88, 0.16162109f, 0.80761719f, 8, 54, 0.80273438f, 0.2578125f},
      // 16 wide under 22 of margins: both inner edges at 10/22 x 16, the borders cut.
      {"narrow", {0, 0, 16, 60}, 7.2727273f, 7.2727273f, 0.11363636f, 0.86363636f, 8, 54, 0.80273438f, 0.2578125f},
      // 10 high under 14 of margins: both at 8/14 x 10 above y0.
      {"low", {0, 20, 100, 30}, 10, 88, 0.16162109f, 0.80761719f, 25.714286f, 25.714286f, 1 - 4.285714f / 32,
       5.714286f / 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGrModel model = FrBuildNineGrid(c.rect, m, u"ui\\grid.tga", tex, 7, 0);
    const float x0 = c.rect.x0, y0 = c.rect.y0, x1 = c.rect.x1, y1 = c.rect.y1;
    EXPECT_TRUE(Same(ModelVertices(model), {{x0, y0, 0, hu, 1 - hv},
                                            {c.xl, y0, 0, c.ul, 1 - hv},
                                            {c.xl, c.yb, 0, c.ul, c.vb},
                                            {x0, c.yb, 0, hu, c.vb},
                                            {c.xr, y0, 0, c.ur, 1 - hv},
                                            {x1, y0, 0, 1 - hu, 1 - hv},
                                            {x1, c.yb, 0, 1 - hu, c.vb},
                                            {c.xr, c.yb, 0, c.ur, c.vb},
                                            {c.xr, c.yt, 0, c.ur, c.vt},
                                            {x1, c.yt, 0, 1 - hu, c.vt},
                                            {x1, y1, 0, 1 - hu, hv},
                                            {c.xr, y1, 0, c.ur, hv},
                                            {x0, c.yt, 0, hu, c.vt},
                                            {c.xl, c.yt, 0, c.ul, c.vt},
                                            {c.xl, y1, 0, c.ul, hv},
                                            {x0, y1, 0, hu, hv}}));
    // The triangles are the same in every case. When two inner edges meet, the cells between them
    // merely lose their area.
    EXPECT_EQ(ModelIndices(model), triangles);
    EXPECT_TRUE(MadeAs(MaterialOf(model), 7, 0x192, 0));
    HandleClose(model);
  }
}

TEST_F(FrModelTest, OutlinePatternTexelsAndOneDegenerateTrianglePerEdge) {
  // The pattern is read from the lowest bit up: each byte 0xFC has its two low bits clear and six
  // set, which gives two texels off and six on, four times over the 32.
  HGrModel m = FrBuildOutline({0, 0, 64, 16}, 0xFF20C040, 0xFCFCFCFC);
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> texels = ModelTexels(m, &w, &h);
  ASSERT_EQ(w, 32u);
  ASSERT_EQ(h, 32u);
  // The loop below indexes up to the last row, so a wrong size has to stop the test here.
  ASSERT_EQ(texels.size(), 32u * 32u);
  for (uint32_t row = 0; row < 32; row += 31) {  // the first and the last row
    for (uint32_t i = 0; i < 32; ++i) {
      bool on = i % 8 >= 2;  // off, off, six on, repeating
      EXPECT_EQ(texels[row * 32 + i], on ? 0xFF20C040u : 0u) << "row " << row << " texel " << i;
    }
  }
  // Two vertices per edge, in the order bottom, top, left, right, with u starting again at 0 on
  // each. The pattern repeats every 32 units: 64 / 32 = 2 along the width and 16 / 32 = 0.5 along
  // the height.
  EXPECT_TRUE(Same(ModelVertices(m), {{0, 0, 0, 0, 0},
                                      {64, 0, 0, 2, 0},
                                      {0, 16, 0, 0, 0},
                                      {64, 16, 0, 2, 0},
                                      {0, 0, 0, 0, 0},
                                      {0, 16, 0, 0.5f, 0},
                                      {64, 0, 0, 0, 0},
                                      {64, 16, 0, 0.5f, 0}}));
  // Repeating the second corner makes a triangle without area, which leaves just the line between
  // its two ends.
  EXPECT_EQ(ModelIndices(m), (std::vector<uint16_t>{0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}));
  // Its own texture, drawn as lines through stage flags 0x400312.
  CIGrMaterial* material = MaterialOf(m);
  // The same comparison as in MadeAs, but without its demand on the texture's flags.
  HGrTexture tex = GrTexMakeHandle(material->texList->textures[0], "HGrTexture");
  const uint32_t op = 7, flags = 0x400312;
  HGrMaterial expected = GrMaterialCreate(1, &tex, &op, &flags, nullptr, nullptr, 0x3E0, 0);
  EXPECT_EQ(GrMaterialFromHandle(expected), material);
  HandleClose(expected);
  HandleClose(tex);
  // Closed last, because the material and texture pointers above were borrowed from this model.
  HandleClose(m);
}

}  // namespace
