// Debug displays of model instances: polygon clipping, convex volumes from
// planes, volume colours, the walls and paths of the collision shapes, the
// per-geoset displays over the main model's parts, bounds, the light marker,
// sound sources and the setter's removal and rebuild.
#include "Base/rtl/FileApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlDebugInternal.h"
#include "support/content/Content.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Make stores the model and its collision stream under this one id, so a test can take a single
// stream away again by id. A test that stores a second, different model under it calls
// ModelDefReleaseAll in between.
constexpr uint32_t kDbgModelId = 0x6A0;

// Packs a plane as the 16 bytes of a stream record: the normal in the first three floats, the
// distance in the fourth. CubeOfSixPlanesIsSixQuads copies these bytes unchanged into
// ModelStreamRecord words.
std::array<uint8_t, 16> DbgPlane(float x, float y, float z, float d) {
  std::array<uint8_t, 16> r{};
  const float v[4] = {x, y, z, d};
  std::memcpy(r.data(), v, 16);
  return r;
}

// Packs one collision shape: flags in byte 1, kind in byte 2, the position from byte 4, the other
// bytes zero. In the tests below flag 0 starts or continues a chain, 2 ends it and 1 marks a lone
// point. Kind 0 gives the high walls and paths, kind 1 the low ones.
std::array<uint8_t, 16> DbgShape(uint8_t flags, uint8_t kind, float x, float y, float z) {
  std::array<uint8_t, 16> r{};
  r[1] = flags;
  r[2] = kind;
  const float v[3] = {x, y, z};
  std::memcpy(r.data() + 4, v, 12);
  return r;
}

// Six unit planes at distance -1: the cube from -1 to 1.
std::vector<std::array<uint8_t, 16>> DbgCube() {
  // The order counts: CubeOfSixPlanesIsSixQuads changes entry 2 and relies on its normal lying
  // along y.
  return {DbgPlane(1, 0, 0, -1), DbgPlane(-1, 0, 0, -1), DbgPlane(0, 1, 0, -1),
          DbgPlane(0, -1, 0, -1), DbgPlane(0, 0, 1, -1), DbgPlane(0, 0, -1, -1)};
}

// Follows the handles without a check, so a test must first make sure that the model exists and
// has this part.
CIGrGeosetData* DbgGeo(const CIGrModel* model, uint32_t part) { return model->parts[part].geoset->data; }

// Reads the first 12 bytes of each vertex and steps by the geoset's own vertex size, so it serves
// every format used here as long as the position comes first. The bytes are copied, so the vertex
// data needs no particular alignment.
std::vector<Vec3> DbgPositions(const CIGrGeosetData* d) {
  std::vector<Vec3> out(d->vertexCount);
  for (uint32_t i = 0; i < d->vertexCount; ++i) std::memcpy(&out[i], d->vertices.Data() + i * d->vertexSize, 12);
  return out;
}

class MdlDebugTest : public ModelFixture {
 protected:
  // Stores the model with its collision stream and makes an instance.
  HModel Make(const ContentModel& model) {
    const std::u16string name = PutModel(model, kDbgModelId);
    // The wall, path and volume displays are built from this stream. NoCollisionStreamNoDisplay
    // skips this step and expects no display for kinds 1 to 4.
    mem.Add(kDbgModelId, MDL_STREAM_COLLISION, ContentModelCollision(model).Bytes());
    const float at[3] = {0, 0, 0};
    return ModelCreateFromFile(name.c_str(), at, 0, nullptr);
  }
  static ModelInstance* Inst(HModel h) { return ModelFromHandle(h); }
  // Gives null while the instance has no display, so tests assert on the result before they read
  // parts. Setting a display kind can remove or replace the secondary model, so it is looked up
  // again after each such call.
  static CIGrModel* Secondary(HModel h) {
    HGrModel s = Inst(h)->secondaryModel;
    return s ? GrModelFromHandle(s) : nullptr;
  }
};

// ---- Clipping and volumes -----------------------------------------------------------------

TEST(MdlDebugClip, ClipKeepsThePositiveSideAndInsertsCrossings) {
  const std::vector<Vec3> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  // The side of a point is the sign of n . p + d, and zero counts as kept. For the corner cut, x +
  // y - 3 gives -3, -1, 1 and -1 at the four corners: only (2, 2) stays, and the two edges that
  // meet there are cut halfway, at (2, 1) and (1, 2). When no point lies on the positive side the
  // result is empty, even if an edge touches the plane.
  struct Case {
    const char* what;
    Vec3 n;
    float d;
    std::vector<Vec3> expected;
  } cases[] = {
      {"wholly inside", {1, 0, 0}, 1, square},
      {"wholly outside", {1, 0, 0}, -3, {}},
      {"points on the plane kept", {1, 0, 0}, 0, square},
      {"on the plane from the other side", {-1, 0, 0}, 2, square},
      {"crossing at x = 1", {1, 0, 0}, -1, {{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2, 0}}},
      {"corner cut", {1, 1, 0}, -3, {{2, 1, 0}, {2, 2, 0}, {1, 2, 0}}},
      {"edge on the plane, rest outside", {-1, 0, 0}, 0, {}},
  };
  for (const Case& c : cases) {
    // The clip works in place, so each case starts from a fresh copy. The points are then compared
    // index by index, which also fixes their order and which point comes first.
    std::vector<Vec3> p = square;
    MdlTexClipPolygon(c.n, c.d, &p);
    ASSERT_EQ(p.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < p.size(); ++i) {
      EXPECT_NEAR(p[i].x, c.expected[i].x, 1e-5) << c.what << " " << i;
      EXPECT_NEAR(p[i].y, c.expected[i].y, 1e-5) << c.what << " " << i;
    }
  }
}

TEST_F(MdlDebugTest, CubeOfSixPlanesIsSixQuads) {
  std::vector<ModelStreamRecord> planes;
  for (const auto& raw : DbgCube()) {
    ModelStreamRecord r;
    std::memcpy(r.words, raw.data(), 16);
    planes.push_back(r);
  }
  HGrGeoset cube = ModelBuildConvexVolume(planes.data(), 6);
  ASSERT_TRUE(cube);
  const CIGrGeosetData* d = GrGeosetFromHandle(cube)->data;
  EXPECT_EQ(d->format, 0x105u);
  // Faces share no vertices: six faces of four corners make 24, and two triangles per face make 6
  // * 2 * 3 = 36 indices.
  EXPECT_EQ(d->vertexCount, 24u);
  EXPECT_EQ(d->indices.Count(), 36u);
  // A point with all three coordinates at distance 1 is a corner of the cube. This holds for every
  // vertex only if each face was cut by the four planes around it.
  for (const Vec3& p : DbgPositions(d)) {
    EXPECT_NEAR(std::fabs(p.x), 1.0f, 1e-3);
    EXPECT_NEAR(std::fabs(p.y), 1.0f, 1e-3);
    EXPECT_NEAR(std::fabs(p.z), 1.0f, 1e-3);
  }
  HandleClose(cube);

  // A normal that is not of unit length leaves the whole volume out.
  float half = 0.5f;
  // Word 1 is the y of the normal, so plane 2 becomes (0, 0.5, 0) with its distance unchanged. The
  // five planes that are still valid do not save the volume: the builder returns no geoset at all.
  std::memcpy(&planes[2].words[1], &half, 4);
  EXPECT_FALSE(ModelBuildConvexVolume(planes.data(), 6));
}

// The low bits win over the higher ones: 13 is 1 + 4 + 8 and gets the colour of 1, and 14 is 2 + 4
// + 8 and gets that of 2. Bits 4 and 8 have a colour each and a third one together. A mask with
// none of these four bits, such as 16, is black with the usual top byte 0x60, while mask 0 has
// 0xFF there.
TEST(MdlDebugClip, VolumeColoursFollowTheMask) {
  const struct {
    uint32_t mask, colour;
  } cases[] = {{0, 0xFF000000}, {1, 0x6000FF00}, {13, 0x6000FF00}, {2, 0x600000FF}, {14, 0x600000FF},
               {12, 0x60CF6060}, {4, 0x60FFFF00}, {8, 0x6000FFFF}, {16, 0x60000000}};
  for (const auto& c : cases) EXPECT_EQ(ModelVolumeColour(c.mask), c.colour) << c.mask;
}

// ---- Collision displays -------------------------------------------------------------------

TEST_F(MdlDebugTest, VolumesOfTheOutlinesWithTheirColours) {
  ContentModel model = ContentModelTriangle();
  model.outlines = {{1, DbgCube()}, {3, DbgCube()}};  // masks 13 and 4
  HModel h = Make(model);
  ModelSetDebugDisplay(h, MODEL_DEBUG_VOLUMES);
  CIGrModel* s = Secondary(h);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->partCount, 2u);
  EXPECT_EQ(s->parts[0].color, 0x6000FF00u);
  EXPECT_EQ(s->parts[1].color, 0x60FFFF00u);
  EXPECT_EQ(DbgGeo(s, 0)->indices.Count(), 36u);
  // The volume model carries the id of the model's file name besides the debug tag. The path
  // display in PathsAndPoints carries the debug tag alone.
  EXPECT_EQ(s->tag, FileNameGetId(ModelFileName(kDbgModelId).c_str()) | MODEL_DEBUG_TAG);
  EXPECT_TRUE(Inst(h)->state & MODEL_STATE_DIRTY);
  HandleClose(h);
}

TEST_F(MdlDebugTest, ChainOfThreeShapesGivesTwoWallQuads) {
  ContentModel model = ContentModelTriangle();
  // The first three shapes are one high chain, and each pair of neighbours gives a quad: 2 * 4 = 8
  // vertices and 2 * 6 = 12 indices. The low chain of two points gives one quad. The last two
  // shapes add nothing to either part.
  model.collisionShapes = {DbgShape(0, 0, 0, 0, 10), DbgShape(0, 0, 10, 0, 10), DbgShape(2, 0, 10, 10, 10),
                           DbgShape(0, 1, 0, 0, 0), DbgShape(2, 1, 5, 0, 0),  // one low wall
                           DbgShape(1, 0, 50, 50, 0),                          // a single point: no wall
                           DbgShape(0, 0, 7, 7, 7)};                           // chain without its end
  HModel h = Make(model);
  ModelSetDebugDisplay(h, MODEL_DEBUG_WALLS);
  CIGrModel* s = Secondary(h);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->partCount, 2u);  // no collision meshes: high walls, low walls
  const CIGrGeosetData* high = DbgGeo(s, 0);
  EXPECT_EQ(high->format, 1u);
  EXPECT_EQ(high->indices.Count(), 12u);
  const std::vector<Vec3> hp = DbgPositions(high);
  ASSERT_EQ(hp.size(), 8u);
  // Vertices come in pairs, bottom then top, for each point of the chain. A high wall reaches 100
  // below and above its points, so z = 10 gives -90 and 110.
  EXPECT_FLOAT_EQ(hp[0].z, -90);
  EXPECT_FLOAT_EQ(hp[1].z, 110);
  EXPECT_FLOAT_EQ(hp[2].x, 10);
  const std::vector<Vec3> lp = DbgPositions(DbgGeo(s, 1));
  ASSERT_EQ(lp.size(), 4u);
  // A low wall goes from 25 below its points up to the points themselves, here from -25 to 0.
  EXPECT_FLOAT_EQ(lp[0].z, -25);
  EXPECT_FLOAT_EQ(lp[1].z, 0);
  EXPECT_EQ(s->parts[0].color, 0xFFFFFFFFu);

  // Kind 3 adds the volumes; the model has no outlines, so the parts stay.
  ModelSetDebugDisplay(h, MODEL_DEBUG_COLLISION);
  ASSERT_TRUE(Secondary(h));
  EXPECT_EQ(Secondary(h)->partCount, 2u);
  HandleClose(h);
}

TEST_F(MdlDebugTest, PathsAndPoints) {
  ContentModel model = ContentModelTriangle();
  model.collisionShapes = {DbgShape(0, 0, 0, 0, 3), DbgShape(2, 0, 100, 0, 3), DbgShape(0, 1, 0, 0, 0),
                           DbgShape(2, 1, 0, 100, 0), DbgShape(1, 0, 50, 60, 7)};
  HModel h = Make(model);
  ModelSetDebugDisplay(h, MODEL_DEBUG_PATHS);
  CIGrModel* s = Secondary(h);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->partCount, 3u);
  EXPECT_EQ(s->tag, MODEL_DEBUG_TAG);
  const std::vector<Vec3> high = DbgPositions(DbgGeo(s, 0));
  // A path is a flat ribbon around its line. The offset w is the direction turned a quarter to the
  // left, 10 long for high paths and 5 for low ones, so direction +x gives (0, 10) and the first
  // two vertices lie at y = -10 and 10.
  EXPECT_NEAR(high[0].y, -10, 1e-4);  // p0 - w with w = (0, 10)
  EXPECT_NEAR(high[1].y, 10, 1e-4);
  const std::vector<Vec3> low = DbgPositions(DbgGeo(s, 1));
  EXPECT_NEAR(low[0].x, 5, 1e-4);  // direction +y: w = (-5, 0)
  const std::vector<Vec3> point = DbgPositions(DbgGeo(s, 2));
  ASSERT_EQ(point.size(), 4u);
  // A lone point becomes a square that reaches 20 to each side at the point's own height: from
  // (50, 60, 7), x starts at 30 and y ends at 80.
  EXPECT_FLOAT_EQ(point[0].x, 30);
  EXPECT_FLOAT_EQ(point[2].y, 80);
  EXPECT_FLOAT_EQ(point[2].z, 7);
  HandleClose(h);
}

TEST_F(MdlDebugTest, KindZeroRemovesAndTheSameKindRebuilds) {
  ContentModel model = ContentModelTriangle();
  model.outlines = {{0, DbgCube()}};
  HModel h = Make(model);
  ModelSetDebugDisplay(h, MODEL_DEBUG_VOLUMES);
  HGrModel first = Inst(h)->secondaryModel;
  ASSERT_TRUE(first);
  ModelSetDebugDisplay(h, 0);
  EXPECT_FALSE(Inst(h)->secondaryModel);
  EXPECT_EQ(Inst(h)->debugDisplayKind, 0u);
  ModelSetDebugDisplay(h, MODEL_DEBUG_VOLUMES);
  ASSERT_TRUE(Inst(h)->secondaryModel);
  // The geometry is cached on the definition: the rebuilt display shows the same geoset.
  EXPECT_EQ(Secondary(h)->parts[0].geoset->data->vertexCount, 24u);
  // The rebuild is passed no kind; the instance still holds the one last set in debugDisplayKind.
  ModelRebuildDebugDisplay(Inst(h));
  EXPECT_TRUE(Inst(h)->secondaryModel);
  // A model without a collision stream gets no collision display.
  mem.Remove(kDbgModelId, MDL_STREAM_COLLISION);
  HandleClose(h);
}

TEST_F(MdlDebugTest, NoCollisionStreamNoDisplay) {
  const std::u16string name = PutModel(ContentModelTriangle(), kDbgModelId);
  const float at[3] = {0, 0, 0};
  HModel h = ModelCreateFromFile(name.c_str(), at, 0, nullptr);
  // The delivered stream goes too, because a missing collision stream can be expanded from it.
  // With both gone there is nothing to build the four displays from.
  mem.Remove(kDbgModelId, MDL_STREAM_DELIVERED);
  for (uint32_t kind : {1u, 2u, 3u, 4u}) {
    ModelSetDebugDisplay(h, kind);
    EXPECT_FALSE(Inst(h)->secondaryModel) << kind;
  }
  HandleClose(h);
}

// ---- Displays over the main model ---------------------------------------------------------

TEST_F(MdlDebugTest, NormalDisplayPairsAlongTheVectors) {
  ContentModel model = ContentModelTriangle();
  model.geosets[0].normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  model.geosets[0].tangents = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  HModel h = Make(model);
  ModelSetDebugDisplay(h, MODEL_DEBUG_NORMALS);
  CIGrModel* s = Secondary(h);
  ASSERT_TRUE(s);
  EXPECT_TRUE(Inst(h)->state & MODEL_STATE_SECONDARY_TRANSFORMS);
  EXPECT_EQ(s->partCount, GrModelFromHandle(Inst(h)->mainModel)->partCount);
  const CIGrGeosetData* d = DbgGeo(s, 0);
  const std::vector<Vec3> p = DbgPositions(d);
  ASSERT_EQ(p.size(), 12u);  // 3 vertices, two pairs each
  const Vec3 v0{model.geosets[0].positions[0][0], model.geosets[0].positions[0][1], model.geosets[0].positions[0][2]};
  // Each vertex gives four points: its position and the tip of its normal, then its position again
  // and the tip of its tangent. Both lines are 4 long, so the first tip is 4 higher in z and the
  // second 4 further in x.
  EXPECT_FLOAT_EQ(p[0].z, v0.z);
  EXPECT_FLOAT_EQ(p[1].z, v0.z + 4);
  EXPECT_FLOAT_EQ(p[3].x, v0.x + 4);
  EXPECT_EQ(d->indices[0], 0);
  EXPECT_EQ(d->indices[1], 1);
  EXPECT_EQ(d->indices[2], 1);
  EXPECT_EQ(d->indices[3], 2);

  ModelSetDebugDisplay(h, 0);
  EXPECT_FALSE(Inst(h)->state & MODEL_STATE_SECONDARY_TRANSFORMS);
  HandleClose(h);
}

TEST_F(MdlDebugTest, PerGeosetDisplayIsPosedWithTheMainModel) {
  HModel h = Make(ContentModelArm());
  ModelPlaySequenceIndex(h, 0, 0);
  ModelSetDebugDisplay(h, MODEL_DEBUG_NORMALS);
  ASSERT_TRUE(Secondary(h));
  GrTransPush(GR_STACK_OBJECT);
  ModelDrawList list(4);
  // Marked dirty by hand, so that the update poses the instance anew before the two sets of
  // transforms are compared.
  Inst(h)->state |= MODEL_STATE_DIRTY;
  ModelUpdateForDraw(h, &list, 0.5f, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  EXPECT_EQ(list.Count(), 2u);  // drawn after the main model
  CIGrModel* main = GrModelFromHandle(Inst(h)->mainModel);
  CIGrModel* second = Secondary(h);
  uint32_t mainCount = 0, secondCount = 0;
  const GrMatrix* a = GrModelGetPartTransforms(main, 0, &mainCount);
  const GrMatrix* b = GrModelGetPartTransforms(second, 0, &secondCount);
  ASSERT_EQ(mainCount, secondCount);
  ASSERT_GT(mainCount, 1u);
  // Set once an entry in the first three columns differs from the identity by more than 0.001.
  // Without it the comparison would also pass if both models had kept their rest pose.
  bool bent = false;
  for (uint32_t k = 0; k < mainCount; ++k) {
    for (uint32_t i = 0; i < 3; ++i) {
      for (uint32_t j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(a[k].m[i][j], b[k].m[i][j]) << k << " " << i << " " << j;
        bent |= i != 3 && j < 3 && std::fabs(a[k].m[i][j] - (i == j ? 1.0f : 0.0f)) > 1e-3f;
      }
    }
  }
  EXPECT_TRUE(bent);  // the pose moved a bone, so equal transforms say something
  HandleClose(h);
}

TEST_F(MdlDebugTest, BoneDisplayColoursByGroupValue) {
  ContentModel model = ContentModelTriangle();
  ContentModelGeoset& g = model.geosets[0];
  // A group's value is its count of bones: 1 to 4 in a file the renderer takes.
  g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // These arrays hold one entry per vertex of the triangle and would not match the four vertices
  // set above.
  g.normals.clear();
  g.texSets.clear();
  g.vertexGroups = {0, 1, 2, 3};
  g.groupValues = {1, 2, 3, 4};
  // The group values add up to the number of bone indices: 1 + 2 + 3 + 4 = 10.
  g.boneIndices = std::vector<uint32_t>(10, 0);
  g.levels = {std::vector<uint16_t>{0, 1, 2, 1, 3, 2}, {}, {}};
  HModel h = Make(model);
  ModelSetDebugDisplay(h, MODEL_DEBUG_BONES);
  CIGrModel* s = Secondary(h);
  ASSERT_TRUE(s);
  const CIGrGeosetData* d = DbgGeo(s, 0);
  EXPECT_EQ(d->format, 11u);
  ASSERT_EQ(d->vertexCount, 4u);
  const uint32_t expected[] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000};
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t colour;
    // A vertex takes 20 bytes here: 12 of position, 4 of palette index, then the colour at 16.
    std::memcpy(&colour, d->vertices.Data() + i * 20 + 16, 4);
    EXPECT_EQ(colour, expected[i]) << i;
  }
  EXPECT_EQ(d->indices.Count(), 6u);
  HandleClose(h);
  // The colours repeat after four.
  for (uint32_t value = 1; value <= 6; ++value) EXPECT_EQ(ModelBoneGroupColour(value), expected[value - 1]) << value;
}

// ---- Drawn objects ------------------------------------------------------------------------

TEST_F(MdlDebugTest, BoundsCylindersForTheThreeCases) {
  // The heights come out negated. One cap lies at -u; the other lies at -l if u and l are both
  // positive, and at 0 otherwise. So u = 40 with l = 20 gives -40 and -20, l = -20 gives -40 and
  // 0, and u = -30 gives 30 and 0 whatever l is.
  struct Case {
    float r, u, l;
    float z0, z1;  // expected cap heights
  } cases[] = {{10, -30, 5, 0, 30}, {10, 40, 20, -40, -20}, {10, 40, -20, -40, 0}};
  for (const Case& c : cases) {
    ContentModel model = ContentModelTriangle();
    // Both points hold the same three values, so kinds 7 and 8 share one expected result.
    model.points = {{1, {c.r, c.u, c.l}}, {2, {c.r, c.u, c.l}}};
    HModel h = Make(model);
    for (uint32_t kind : {7u, 8u}) {
      ModelSetDebugDisplay(h, kind);
      CIGrModel* s = Secondary(h);
      ASSERT_TRUE(s) << c.u;
      float zMin = 1e9f, zMax = -1e9f, reach = 0;
      for (const Vec3& p : DbgPositions(DbgGeo(s, 0))) {
        zMin = std::min(zMin, p.z);
        zMax = std::max(zMax, p.z);
        reach = std::max(reach, std::sqrt(p.x * p.x + p.y * p.y));
      }
      EXPECT_FLOAT_EQ(zMin, std::min(c.z0, c.z1)) << c.u << " " << c.l;
      EXPECT_FLOAT_EQ(zMax, std::max(c.z0, c.z1)) << c.u << " " << c.l;
      EXPECT_NEAR(reach, c.r, 1e-3);
    }
    HandleClose(h);
    // The next case stores other points under the same id. Geometry is cached on the definition,
    // so a definition left alive could still show the bounds of this case.
    ModelDefReleaseAll();
  }
}

TEST_F(MdlDebugTest, LightMarkerOnlyWithLights) {
  HModel none = Make(ContentModelTriangle());
  ModelSetDebugDisplay(none, MODEL_DEBUG_LIGHT_MARKER);
  EXPECT_FALSE(Inst(none)->secondaryModel);
  // The kind is kept even though nothing was built for it, so the stored kind alone does not tell
  // whether a display exists.
  EXPECT_EQ(Inst(none)->debugDisplayKind, MODEL_DEBUG_LIGHT_MARKER);
  HandleClose(none);
  ModelDefReleaseAll();

  ContentModel lit = ContentModelTriangle();
  lit.lights.resize(1);
  HModel h = Make(lit);
  ModelSetDebugDisplay(h, MODEL_DEBUG_LIGHT_MARKER);
  ASSERT_TRUE(Secondary(h));
  EXPECT_EQ(Secondary(h)->partCount, 1u);
  HandleClose(h);
}

TEST_F(MdlDebugTest, SoundSourcesAsBoxesAndCylinders) {
  ContentModel model = ContentModelTriangle();
  model.animationNames = {u"a.wav"};
  // The range travels as the bits of a float in an integer word. The second trigger leaves that
  // word zero and gets a cylinder of radius 1080 instead.
  float range = 200;
  uint32_t word;
  std::memcpy(&word, &range, 4);
  model.soundTriggers = {{0, 0, 0, word, {10, 20, 30}}, {0, 0, 0, 0, {-10, 0, 0}}};
  HModel h = Make(model);
  ModelSetDebugDisplay(h, MODEL_DEBUG_SOUNDS);
  CIGrModel* s = Secondary(h);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->partCount, 4u);
  const std::vector<Vec3> box = DbgPositions(DbgGeo(s, 0));
  float minX = 1e9f, maxX = -1e9f;
  for (const Vec3& p : box) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  // Each source gives a box and then a cylinder, so two sources make four parts. The box reaches 5
  // to each side of the source at x = 10.
  EXPECT_FLOAT_EQ(minX, 5);
  EXPECT_FLOAT_EQ(maxX, 15);
  // Measures the largest distance from the centre in x and y only; the height of the centre plays
  // no part.
  auto reach = [&](uint32_t part, const Vec3& centre) {
    float r = 0;
    for (const Vec3& p : DbgPositions(DbgGeo(s, part)))
      r = std::max(r, std::hypot(p.x - centre.x, p.y - centre.y));
    return r;
  };
  EXPECT_NEAR(reach(1, {10, 20, 0}), 200, 1e-2);
  EXPECT_NEAR(reach(3, {-10, 0, 0}), 1080, 1e-1);
  HandleClose(h);
}

}  // namespace
