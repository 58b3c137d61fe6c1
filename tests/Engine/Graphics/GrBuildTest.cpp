// The standard-object builders: the box, disc, cylinder and quad geometry,
// the one-part models and who holds their geosets, and solid colours as
// textures and materials.
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Builds the standard shapes through their handles, then opens the geosets, models, textures and
// materials behind them and compares the contents with worked values. Handles passed through Keep
// are closed at teardown, before the fixture's own. A model given to ExpectModelOwnsGeoset is
// closed there and must not be kept as well, or it would be closed twice. Vertices and Indices
// return copies; PartGeoset returns a pointer that holds no reference.
class GrBuildTest : public GrFixture {
 protected:
  void TearDown() override {
    for (HandleRec* h : m_handles) HandleClose(h);
    GrFixture::TearDown();
  }
  HandleRec* Keep(HandleRec* h) {
    if (h) m_handles.push_back(h);
    return h;
  }
  static std::vector<GrBuildVertexRec> Vertices(HGrGeoset g) {
    const CIGrGeosetData* d = GrGeosetFromHandle(g)->data;
    // The format is checked because the bytes are then read as GrBuildVertexRec. It is EXPECT, as
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(d->format, 0x105u);
    std::vector<GrBuildVertexRec> v(d->vertexCount);
    std::memcpy(v.data(), d->vertices.Data(), v.size() * sizeof(GrBuildVertexRec));
    return v;
  }
  static std::vector<uint16_t> Indices(HGrGeoset g) {
    const CIGrGeosetData* d = GrGeosetFromHandle(g)->data;
    return std::vector<uint16_t>(d->indices.Data(), d->indices.Data() + d->indices.Count());
  }
  static CIGrGeoset* PartGeoset(HGrModel m) { return GrModelFromHandle(m)->parts[0].geoset; }
  // Closing the model must free its geoset: nobody else holds it.
  static void ExpectModelOwnsGeoset(HGrModel m) {
    CIGrGeoset* g = PartGeoset(m);
    // The extra reference keeps the geoset alive past the close so its count can be read. If the
    // model held the one other reference, 1 is left; a builder that kept its own would leave 2.
    g->AddRef();
    HandleClose(m);
    EXPECT_EQ(g->RefCount(), 1);
    g->Release();
  }

  std::vector<HandleRec*> m_handles;
};

TEST_F(GrBuildTest, BoxHas26VerticesAroundItsCornersAnd16Triangles) {
  HGrGeoset box = Keep(GrBuildBox({-1, -2, 0}, {3, 2, 5}));
  ASSERT_NE(box, nullptr);
  const auto v = Vertices(box);
  ASSERT_EQ(v.size(), 26u);
  // Each end has its middle and four corners, vertices 0 to 4 and 5 to 9; the four sides have four
  // vertices each, from 10, 14, 18 and 22, so 10 + 16 = 26. Corners repeat because the normal and
  // texture coordinates differ from face to face.
  struct Row {
    uint32_t i;
    float x, y, z, nx, ny, nz, u, vv;
  } rows[] = {
      {0, 1, 0, 0, 0, 0, -1, 0, 0},          {2, 3, -2, 0, 0, 0, -1, 0.25f, 0.25f},
      {5, 1, 0, 5, 0, 0, 1, 0, 1},           {8, 3, 2, 5, 0, 0, 1, 0.5f, 0.75f},
      {11, 3, -2, 0, 0, -1, 0, 0.25f, 0.25f}, {17, 3, 2, 5, 1, 0, 0, 0.5f, 0.75f},
      {19, -1, 2, 0, 0, 1, 0, 0.75f, 0.25f}, {25, -1, -2, 5, -1, 0, 0, 1, 0.75f},
  };
  for (const Row& r : rows) {
    const GrBuildVertexRec& got = v[r.i];
    EXPECT_EQ((std::vector<float>{got.x, got.y, got.z, got.nx, got.ny, got.nz, got.u, got.v}),
              (std::vector<float>{r.x, r.y, r.z, r.nx, r.ny, r.nz, r.u, r.vv}))
        << "vertex " << r.i;
  }
  const auto ix = Indices(box);
  ASSERT_EQ(ix.size(), 48u);
  // Four triangles fan out from the middle of the end at z = 0, the last one closing on corner 1.
  // Two such fans and two triangles a side make 16 triangles, 48 indices.
  EXPECT_EQ(std::vector<uint16_t>(ix.begin(), ix.begin() + 12), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4}));
  EXPECT_EQ(std::vector<uint16_t>(ix.end() - 6, ix.end()), (std::vector<uint16_t>{22, 23, 24, 24, 23, 25}));

  // Equal corners: every vertex at the one point.
  HGrGeoset flat = Keep(GrBuildBox({1, 1, 1}, {1, 1, 1}));
  for (const GrBuildVertexRec& p : Vertices(flat)) EXPECT_TRUE(p.x == 1 && p.y == 1 && p.z == 1);

  for (Vec3 bad : {Vec3{2, 0, 0}, Vec3{0, 2, 0}, Vec3{0, 0, 2}}) {
    EXPECT_XQ_ASSERT((void)GrBuildBox(bad, {1, 1, 1}), "GrBuild");
  }
}

TEST_F(GrBuildTest, DiscRimCoordinatesInBothModes) {
  HGrMaterial mat = Keep(GrBuildSolidMaterialDefault(0xFF808080));
  HGrModel disc = GrBuildDiscModel({1, 2, 3}, 4, 2, 1, mat);
  ASSERT_NE(disc, nullptr);
  const CIGrGeosetData* d = PartGeoset(disc)->data;
  ASSERT_EQ(d->vertexCount, 5u);
  const auto* v = reinterpret_cast<const GrBuildVertexRec*>(d->vertices.Data());
  EXPECT_EQ(v[0].u, 0.5f);
  EXPECT_EQ(v[0].v, 0.5f);
  // Mode 1 maps the rim to (0.5 + cos a / 2, 0.5 - sin a / 2), so v runs against y: a quarter turn
  // gives (0.5, 0).
  const float want[4][2] = {{1, 0.5f}, {0.5f, 0}, {0, 0.5f}, {0.5f, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(v[i + 1].u, want[i][0], 1e-6) << i;
    EXPECT_NEAR(v[i + 1].v, want[i][1], 1e-6) << i;
    EXPECT_EQ(v[i + 1].z, 3.0f);
  }
  EXPECT_NEAR(v[2].x, 1.0f, 1e-6);
  EXPECT_NEAR(v[2].y, 4.0f, 1e-6);
  EXPECT_EQ(std::vector<uint16_t>(d->indices.Data(), d->indices.Data() + 12),
            (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4}));
  // Closes the model, and with it goes the geoset that d and v point into.
  ExpectModelOwnsGeoset(disc);

  HGrModel plain = GrBuildDiscModel({0, 0, 0}, 4, 1, 0, mat);
  const auto* p = reinterpret_cast<const GrBuildVertexRec*>(PartGeoset(plain)->data->vertices.Data());
  EXPECT_EQ(p[0].u, 0.0f);
  EXPECT_NEAR(p[2].u, 0.0f, 1e-6);  // (cos a, sin a) at a quarter turn
  EXPECT_NEAR(p[2].v, 1.0f, 1e-6);
  HandleClose(plain);

  EXPECT_XQ_ASSERT((void)GrBuildDiscModel({0, 0, 0}, 2, 1, 0, mat), "GrBuild");
  EXPECT_XQ_ASSERT((void)GrBuildDiscModel({0, 0, 0}, 4, 1, 0, GrTexMakeHandle(nullptr, "x")), "");
}

TEST_F(GrBuildTest, CylinderBandCoversTheHalfHeightAngleAndClosesItsSeam) {
  HGrGeoset cyl = Keep(GrBuildCylinderGeoset({5, 6, 99}, 1, 3, 2, 4));
  ASSERT_NE(cyl, nullptr);
  const auto v = Vertices(cyl);
  // Two end middles, two rims of five and five top-bottom pairs for the side: 2 + 10 + 10 = 22.
  // The fifth rim step repeats the first position with u = 1 instead of 0, which a shared vertex
  // could not hold.
  ASSERT_EQ(v.size(), 4u * 4 + 6);
  // Half the height is 1 and the radius 2, so the angle is atan(1 / 2), which as a share of pi is
  // 0.1476; the rims lie at v = 0.5 + 0.1476 and 0.5 - 0.1476.
  const float t = std::atan(0.5f) / 3.14159265f;
  EXPECT_NEAR(t, 0.1476f, 1e-4);
  EXPECT_EQ((std::vector<float>{v[0].x, v[0].y, v[0].z, v[0].nz, v[0].u, v[0].v}),
            (std::vector<float>{5, 6, 3, 1, 0.5f, 1}));
  EXPECT_EQ((std::vector<float>{v[6].z, v[6].nz, v[6].u, v[6].v}), (std::vector<float>{1, -1, 0.5f, 0}));
  for (uint32_t i = 0; i <= 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(v[1 + i].v, 0.6476f, 1e-4);
    EXPECT_NEAR(v[7 + i].v, 0.3524f, 1e-4);
    EXPECT_FLOAT_EQ(v[1 + i].u, float(i) / 4);
    const GrBuildVertexRec& top = v[12 + 2 * i];
    const GrBuildVertexRec& bottom = v[13 + 2 * i];
    EXPECT_EQ(top.z, 3.0f);
    EXPECT_EQ(bottom.z, 1.0f);
    EXPECT_EQ(top.nz, 0.0f);
    EXPECT_NEAR(top.nx * top.nx + top.ny * top.ny, 1.0f, 1e-5);
    EXPECT_EQ(top.x, bottom.x);
  }
  // The last step lies exactly on the first: no crack at the seam.
  EXPECT_EQ(v[5].x, v[1].x);
  EXPECT_EQ(v[5].y, v[1].y);
  // Vertex 20 is the top of the last side pair, 12 + 2 * 4. The exact compare matters: a sine
  // taken at a full turn in floats would be slightly off 0.
  EXPECT_EQ(v[20].nx, 1.0f);
  EXPECT_EQ(v[20].ny, 0.0f);
  const auto ix = Indices(cyl);
  ASSERT_EQ(ix.size(), 48u);
  // One segment's indices stand together: a top triangle, a bottom triangle wound the other way,
  // then two for the side.
  EXPECT_EQ(std::vector<uint16_t>(ix.begin(), ix.begin() + 12),
            (std::vector<uint16_t>{0, 1, 2, 6, 8, 7, 12, 13, 14, 14, 13, 15}));

  HGrMaterial mat = Keep(GrBuildSolidMaterialDefault(0xFF00FF00));
  HGrModel model = GrBuildPolygonModel({0, 0, 0}, 0, 1, 1, 3, mat);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(PartGeoset(model)->data->vertexCount, 18u);
  ExpectModelOwnsGeoset(model);

  // Two segments are too few. The 20000 below would need 4 * 20000 + 6 = 80006 vertices, above the
  // 65535 a 16-bit index can name.
  EXPECT_XQ_ASSERT((void)GrBuildCylinderGeoset({0, 0, 0}, 0, 1, 1, 2), "GrBuild");
  // More segments than 16-bit indices reach.
  EXPECT_XQ_ASSERT((void)GrBuildCylinderGeoset({0, 0, 0}, 0, 1, 1, 20000), "GrBuild");
}

TEST_F(GrBuildTest, QuadCoordinateModes) {
  struct Case {
    uint32_t mode;
    float uv[8];
  } cases[] = {{1, {0, 1, 0, 0, 1, 1, 1, 0}}, {0, {-1, -1, -1, 1, 1, -1, 1, 1}}, {2, {-1, -1, -1, 1, 1, -1, 1, 1}}};
  // In mode 1 u follows x from 0 to 1 and v runs against y; modes 0 and 2 give -1 to 1 on both
  // axes, with v following y.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    HGrGeoset q = Keep(GrBuildQuadGeoset(10, 20, 30, 40, c.mode, 7));
    const auto v = Vertices(q);
    ASSERT_EQ(v.size(), 4u);
    const float xy[8] = {10, 20, 10, 40, 30, 20, 30, 40};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(v[i].x, xy[2 * i]);
      EXPECT_EQ(v[i].y, xy[2 * i + 1]);
      EXPECT_EQ(v[i].z, 7.0f);
      EXPECT_EQ(v[i].nz, -1.0f);
      EXPECT_EQ(v[i].u, c.uv[2 * i]);
      EXPECT_EQ(v[i].v, c.uv[2 * i + 1]);
    }
    EXPECT_EQ(Indices(q), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  }
  HGrMaterial mat = Keep(GrBuildSolidMaterialDefault(0xFFFFFFFF));
  ExpectModelOwnsGeoset(GrBuildQuadModel(0, 0, 1, 1, 1, 0, mat));
  HGrTexture notMaterial = Keep(GrBuildSolidTexture(0xFFFFFFFF));
  EXPECT_XQ_ASSERT((void)GrBuildQuadModel(0, 0, 1, 1, 1, 0, notMaterial), "GrBuild");
  EXPECT_XQ_ASSERT((void)GrBuildModel(0, nullptr, 0, nullptr, nullptr), "GrBuild");
}

TEST_F(GrBuildTest, SolidColoursPickTheirFormatAndCombineCode) {
  struct Case {
    uint32_t argb;
    PixelFormat format;
    uint32_t code;
    uint32_t texel;  // decoded, ARGB
  } cases[] = {
      {0x00FF0000, PIXEL_DXT1, 7, 0x00000000},
      {0x80FF0000, PIXEL_DXT5, 7, 0x80FF0000},
      {0xFF00FF00, PIXEL_DXT1, 0, 0xFF00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argb);
    uint32_t block[4] = {};
    // Alpha picks the format: the fully opaque and the fully clear colour fit DXT1, the half-clear
    // one needs DXT5. Code 0 goes with the opaque colour, 7 with the other two.
    EXPECT_EQ(GrBuildSolidImage(c.argb, block), c.format);

    HGrTexture tex = Keep(GrBuildSolidTextureEx(c.argb, GR_TEX_TAKE_OVER));  // a take-over must not free the stack
    auto* d = static_cast<CIGrTexture2dData*>(GrTexFromHandle(tex)->data);
    EXPECT_EQ(d->format, c.format);
    EXPECT_EQ(d->size.width, 4u);
    EXPECT_EQ(d->levels, 3u);
    for (uint32_t level = 0; level < 3; ++level) {
      uint32_t texels[16] = {};
      void* dst[1] = {texels};
      // Compressed data comes in whole 4 by 4 blocks, so the 2 by 2 and 1 by 1 levels are also one
      // block and are decoded as 4 by 4.
      GrImageBlt(dst, nullptr, PIXEL_ARGB8888, d->pixels + level, nullptr, c.format, {4, 4}, 1, 0);
      // A transparent texel's colour does not matter.
      const uint32_t mask = c.texel >> 24 ? 0xFFFFFFFFu : 0xFF000000u;
      EXPECT_EQ(texels[0] & mask, c.texel) << "level " << level;
      EXPECT_EQ(texels[15] & mask, c.texel) << "level " << level;
    }

    HGrMaterial mat = Keep(GrBuildSolidMaterial(c.argb, 0x20, 0));
    CIGrMaterial* m = GrMaterialFromHandle(mat);
    ASSERT_EQ(m->state->codes.Count(), 1u);
    EXPECT_EQ(m->state->codes[0], c.code);
    EXPECT_EQ(m->creatorFlags, 0x20u);
    ASSERT_EQ(m->texList->textures.Count(), 1u);
    EXPECT_EQ(m->texList->textures[0]->RefCount(), 1);  // the material's own reference only
  }
  HGrTextureCube cube = Keep(GrBuildSolidCubeTexture(0x80FF0000, 0));
  EXPECT_EQ(GrTexFromHandle(cube)->data->GetType(), GR_TEX_TYPE_CUBE);
  EXPECT_EQ(GrTexFromHandle(cube)->data->format, PIXEL_DXT5);
  EXPECT_EQ(GrTexFromHandle(cube)->data->levels, 3u);
}

}  // namespace
