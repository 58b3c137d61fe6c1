// Models: the combine program and refresh, the model interface and its
// callbacks, the bad-transform test, the merged terrain model, the ray test,
// and the render queue decoded from the device's array 2.
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrRenderListInternal.h"
#include "Engine/Graphics/GrTexApi.h"

#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Serves three purposes here: the terminator in combine programs, an entry that asks for no bump
// matrix, and a layer mask with every bit set.
constexpr uint32_t kEnd = 0xFFFFFFFFu;

// A position followed by the index of the group that moves the vertex, laid out to match the
// vertex format 0x3 passed to the geoset.
struct PalVertex {
  float x, y, z;
  uint32_t group;
};

// Gives each test a device, a camera at x = -20 looking along +x, and empty render state. Handles
// passed to Keep are closed at the end of the test, so a test closes one itself only after taking
// it out of the list.
class GrModelTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    deviceHandle = MakeDevice();
    device = GrDeviceFromHandle(deviceHandle);
    GrRenderListTestReset();
    GrModelTestReset();
    GrPerfTestReset();
    // The default light zone outlives the lights that made it: a suite that
    // loaded a map before this one leaves it current.
    GrLightTestReset();
    // These stack tops are what GrModelSetCamera picks up later, so a test that calls Camera
    // without touching the stacks sees the origin from 20 units away.
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 100, 1.5f);
    GrTransLookAt(GR_STACK_VIEW, {-20, 0, 0}, {0, 0, 0}, {0, 0, 1});
  }
  void TearDown() override {
    // The queue has to be emptied before the handles are closed, because closing a model that is
    // still queued is fatal.
    GrModelQueueClear(device->id);
    device->commands[2].SetCount(0);
    // Closing newest first takes a model away before the geometry and materials it was built from.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) HandleClose(*it);
    GrRenderListTestReset();
    GrLightTestReset();
    GrFixture::TearDown();
  }
  // Returns its argument, so it can be wrapped around a create call.
  HandleRec* Keep(HandleRec* h) {
    handles.push_back(h);
    return h;
  }
  // Combine code 3 alone makes a translucent material.
  HGrMaterial Mat(uint32_t sortOrder = 0, uint32_t code = 0, uint32_t creator = 0) {
    // A new texture per call gives each material a texture list of its own, which the heap test
    // with fresh materials depends on.
    HGrTexture t = Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0));
    return Keep(GrMaterialCreate(1, &t, &code, nullptr, nullptr, nullptr, creator, sortOrder));
  }
  // One triangle per group near the origin; group g lies at x = g.
  HGrGeoset Geo(const std::vector<std::vector<uint32_t>>& groups) {
    std::vector<PalVertex> v;
    std::vector<uint16_t> idx;
    std::vector<uint32_t> counts, list;
    for (uint32_t g = 0; g < groups.size(); ++g) {
      const float x = float(g);
      // The triangle stands in the plane x = g, with y and z between -1 and 1. Its three vertices
      // carry the group number g.
      for (PalVertex p : {PalVertex{x, -1, -1, g}, PalVertex{x, 1, -1, g}, PalVertex{x, 0, 1, g}}) {
        idx.push_back(uint16_t(v.size()));
        v.push_back(p);
      }
      counts.push_back(uint32_t(groups[g].size()));
      // The bone lists are flattened and the counts say where each ends: {{0}, {0, 1}} gives
      // counts 1, 2 and the list 0, 0, 1.
      list.insert(list.end(), groups[g].begin(), groups[g].end());
    }
    return Keep(GrGeosetCreateEx(uint32_t(v.size()), 0x3, v.data(), uint32_t(idx.size()), idx.data(),
                                 uint32_t(groups.size()), counts.data(), uint32_t(list.size()), list.data(), 0));
  }
  // A material list shorter than the geometry is filled up with plain opaque materials, so tests
  // that do not care about materials can leave them out.
  HGrModel Model(std::vector<HandleRec*> geometry, std::vector<HGrMaterial> mats = {}) {
    while (mats.size() < geometry.size()) mats.push_back(Mat());
    return Keep(GrModelCreate(uint32_t(geometry.size()), geometry.data(), mats.data(), nullptr, nullptr));
  }
  static void SetTop(uint32_t stack, const GrMatrix& m) { GrTransLoadTop(stack, m); }
  // The model reads its public transform n from the top of the object stack, so the matrix is
  // loaded there first. It stays on the stack afterwards.
  static void SetPublic(HGrModel model, uint32_t n, const GrMatrix& m) {
    SetTop(GR_STACK_OBJECT, m);
    GrModelSetTransform(model, n);
  }
  static std::vector<uint32_t> Program(HGrModel m) {
    const Array<uint32_t>& p = GrModelFromHandle(m)->groups.program;
    return std::vector<uint32_t>(p.begin(), p.end());
  }
  static std::vector<uint32_t> Map(HGrModel m) {
    const Array<uint32_t>& p = GrModelFromHandle(m)->groups.publicMap;
    return std::vector<uint32_t>(p.begin(), p.end());
  }
  // The model's part records of array 2 as (model id, part index) pairs.
  std::vector<std::pair<uint64_t, uint64_t>> ListedParts() {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    // Geoset and dynaset parts both carry the model id in field 0 and the part index in field 1.
    // Records of other types are skipped.
    for (const GrTypedRecord& r : CheckedPending(device, 2))
      if (r.type == GR_CMD_DRAW_GEOSET_PART || r.type == GR_CMD_DRAW_DYNASET_PART)
        out.emplace_back(r.fields[0], r.fields[1]);
    return out;
  }
  void Camera(HGrModel m) { GrModelSetCamera(m); }
  // A lit material: its stage takes the diffuse (lit) colour.
  HGrMaterial LitMat() {
    HGrTexture t = Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0));
    const uint32_t code = 0, stage = GR_STAGE_EXTRA_MODULATE | GR_STAGE_EXTRA_COLOR_DIFFUSE;
    return Keep(GrMaterialCreate(1, &t, &code, &stage, nullptr, nullptr, 0, 0));
  }
  // A model at the origin, seen by the fixture's camera.
  HGrModel Placed(std::vector<HandleRec*> geometry, std::vector<HGrMaterial> mats = {}) {
    HGrModel m = Model(std::move(geometry), std::move(mats));
    // Only public transform 0 is set, which suffices because the models placed this way use bone 0
    // alone.
    SetPublic(m, 0, GrTestTranslation(0, 0, 0));
    Camera(m);
    return m;
  }
  // Ends the scene and answers what reached the capture back end, each
  // buffer having passed the stream checker.
  std::vector<GrTypedRecord> Flushed() {
    // Ending the scene is what sends the pending records on, so the capture is read only after it.
    GrDeviceEndScene(deviceHandle);
    std::map<uint32_t, bool> ready{{device->id, true}};
    for (const GrCapturedBuffer& b : capture->Buffers())
      for (const std::string& problem : GrCapture::Check(b.device, b.bytes, &ready, nullptr)) ADD_FAILURE() << problem;
    std::vector<GrTypedRecord> records = capture->Records();
    // Clearing the capture makes the next call answer only what was recorded since.
    capture->Clear();
    return records;
  }

  HGrDevice deviceHandle = nullptr;
  CIGrDevice* device = nullptr;
  std::vector<HandleRec*> handles;
};

// ---- Combiner -------------------------------------------------------------------------

TEST_F(GrModelTest, CombineProgramAndPublicMapFollowTheGroups) {
  // A program has four sections, each closed by the terminator: averages of four bones, of three,
  // of two, then single copies. An entry is the target slot followed by its source slots. For {0},
  // {0, 1} the third section reads 1, 0, 1: slot 1 becomes the average of slots 0 and 1. The
  // public map gives the slot in which each bone is stored.
  struct Case {
    const char* name;
    std::vector<std::vector<uint32_t>> groups;
    std::vector<uint32_t> program;
    std::vector<uint32_t> map;
    uint32_t slots;
  } cases[] = {
      {"one group of bone 0", {{0}}, {kEnd, kEnd, kEnd, kEnd}, {0}, 1},
      {"b0 then b0+b1", {{0}, {0, 1}}, {kEnd, kEnd, 1, 0, 1, kEnd, kEnd}, {0, 1}, 2},
      {"b2 and b3 only together", {{0}, {1}, {2, 3}}, {kEnd, kEnd, 2, 2, 3, kEnd, kEnd}, {0, 1, 2, 3}, 4},
      {"bone 1 in no group", {{0}, {2}}, {kEnd, kEnd, kEnd, kEnd}, {0, 2, 1}, 3},
      {"a shared single copies", {{0}, {0}}, {kEnd, kEnd, kEnd, 0, 1, kEnd}, {1}, 2},
      {"four and three bones", {{0, 1, 2, 3}, {1, 2, 3}},
       {0, 0, 1, 3, 2, kEnd, 1, 1, 3, 2, kEnd, kEnd, kEnd}, {0, 1, 3, 2}, 4},
  };
  // Sources are slots, not bone numbers. With the map {0, 1, 3, 2}, bone 2 is in slot 3 and bone 3
  // in slot 2, so the four-bone entry lists 0, 1, 3, 2. When two groups share bone 0, it is stored
  // in slot 1 and copied to slot 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGrModel m = Model({Geo(c.groups)});
    EXPECT_EQ(Program(m), c.program);
    EXPECT_EQ(Map(m), c.map);
    // There is one slot per group, plus extra ones for bones that find no group slot to be stored
    // in: {0}, {1}, {2, 3} needs three for the groups and a fourth for bone 3.
    EXPECT_EQ(GrModelFromHandle(m)->groups.transforms.Count(), c.slots);
  }
}

TEST_F(GrModelTest, RefreshAveragesBonesAndKeepsUnusedSlots) {
  // {b0}, {b0, b1}: bone 1 lives in the pair's slot, overwritten by the average.
  HGrModel pair = Model({Geo({{0}, {0, 1}})});
  SetPublic(pair, 0, GrTestTranslation(2, 0, 0));
  SetPublic(pair, 1, GrTestTranslation(4, 0, 0));
  uint32_t n;
  // Fetching the transforms also runs the pending refresh, so no explicit call is needed after
  // setting them. Slot 1 then holds (2 + 4) / 2 = 3.
  const GrMatrix* t = GrModelGetPartTransforms(GrModelFromHandle(pair), 0, &n);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(t[0].m[0][3], 2.0f);
  EXPECT_EQ(t[1].m[0][3], 3.0f);

  // A bone no group references keeps its value in an extra slot.
  HGrModel loose = Model({Geo({{0}, {2}})});
  SetPublic(loose, 1, GrTestTranslation(7, 8, 9));
  GrModelGroupsRefresh(GrModelFromHandle(loose));
  EXPECT_EQ(GrModelGetTransform(GrModelFromHandle(loose), 1)->m[1][3], 8.0f);

  // Every public transform M: every group draws with M.
  GrMatrix rot;
  GrMatrixRotation(&rot, {0, 0, 1}, 0.7f);
  rot.m[0][3] = 3;
  HGrModel mixed = Model({Geo({{0, 1, 2, 3}, {1, 2, 3}, {2, 3}, {3}})});
  // Averaging equal matrices must give the same matrix back, so a wrong divisor for two, three or
  // four bones would show at once. The flags have to survive the averaging as well.
  for (uint32_t b = 0; b < 4; ++b) SetPublic(mixed, b, rot);
  t = GrModelGetPartTransforms(GrModelFromHandle(mixed), 0, &n);
  ASSERT_EQ(n, 4u);
  for (uint32_t g = 0; g < n; ++g) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(t[g].m[r][c], rot.m[r][c], 1e-6f) << g;
    EXPECT_EQ(t[g].flags, rot.flags);
  }
}

TEST_F(GrModelTest, InvalidCombineIndexIsLoggedAndRebuilt) {
  HGrModel m = Model({Geo({{0}, {0, 1}})});
  CIGrModel* obj = GrModelFromHandle(m);
  SetPublic(m, 0, GrTestTranslation(2, 0, 0));
  TakeLog();
  // Entry 3 is the first source slot of the two-bone average. The model has two slots, so 99 is
  // out of range; it appears in the log as hexadecimal 63.
  obj->groups.program[3] = 99;
  GrModelGroupsRefresh(obj);
  std::vector<std::string> log = TakeLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("GrCombiner: Invalid combine instruction at 3 of 7 for model 0x0"), std::string::npos)
      << log[0];
  EXPECT_NE(log[1].find("GrCombiner: All instructions: ffffffff ffffffff 00000001 00000063 00000001 ffffffff "
                        "ffffffff"),
            std::string::npos)
      << log[1];
  EXPECT_EQ(Program(m), (std::vector<uint32_t>{kEnd, kEnd, 1, 0, 1, kEnd, kEnd}));
  EXPECT_EQ(GrModelGetTransform(obj, 0)->m[0][3], 2.0f);  // the public values survive the rebuild
  uint32_t n;
  // Bone 1 was never set and has a zero translation, hence 1. The empty log afterwards shows that
  // the rebuilt program is accepted.
  EXPECT_EQ(GrModelGetPartTransforms(obj, 0, &n)[1].m[0][3], 1.0f);  // (2 + 0) / 2
  EXPECT_TRUE(TakeLog().empty());
}

// ---- Refresh of bounds ---------------------------------------------------------------

TEST_F(GrModelTest, PartBoundsFollowTheirTransforms) {
  HGrModel rigid = Model({Geo({{0}})});
  CIGrModel* obj = GrModelFromHandle(rigid);
  // A copy, taken before the model moves, so the world bound can be compared with the local one.
  const GrBound local = obj->groups.localBounds[0];
  SetPublic(rigid, 0, GrTestTranslation(10, 20, 30));
  GrModelGroupsRefresh(obj);
  const GrBound& b = obj->parts[0].bound;
  // A pure translation shifts the centre and leaves the radius and the extents exactly as they
  // were.
  EXPECT_EQ(b.centre.x, local.centre.x + 10);
  EXPECT_EQ(b.centre.z, local.centre.z + 30);
  EXPECT_EQ(b.radius, local.radius);
  EXPECT_EQ(b.extents.y, local.extents.y);

  // A quarter turn about z times 2. The scaled flag has to be added by hand, because changing the
  // numbers does not change the flags.
  GrMatrix scaled;
  GrMatrixRotation(&scaled, {0, 0, 1}, 1.5707964f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) scaled.m[r][c] *= 2;
  scaled.flags |= GR_MAT_SCALED;
  scaled.m[0][3] = 5;
  SetPublic(rigid, 0, scaled);
  uint32_t n;
  const Vec4* s = GrModelGetSpheres(obj, &n);
  ASSERT_EQ(n, 1u);
  const Vec3 c = GrMatrixTransformPoint(scaled, local.centre);
  EXPECT_NEAR(s[0].x, c.x, 1e-5f);
  EXPECT_NEAR(s[0].y, c.y, 1e-5f);
  // The sphere's radius grows by the largest scale, here about 2, while its centre goes through
  // the full transform.
  EXPECT_NEAR(s[0].w, local.radius * GrMatrixMaxScale(scaled), 1e-5f);
  GrBound expect;
  GrBoundFromSpheres(&expect, 1, s);
  // Under a rotation the part's bound is not the turned local box but is built again from the
  // world spheres, so it must match that construction byte for byte.
  EXPECT_EQ(std::memcmp(&obj->parts[0].bound, &expect, sizeof expect), 0);

  // A dynamic part reads its geometry's bound at every refresh.
  HGrDynaset dyn = Keep(GrDynasetCreate(0x1, 0));
  GrDynasetLockVertices(dyn, 3);
  GrDynasetUnlockVertices(dyn, {-1, -1, -1}, {1, 1, 1});
  HGrModel dm = Model({dyn});
  SetPublic(dm, 0, GrTestTranslation(0, 0, 0));
  // Only the geometry's bound changes, from a box centred on 0 to one from 4 to 6. Neither the
  // model nor its transform is touched, yet the centre must become 5.
  GrDynasetLockVertices(dyn, 3);
  GrDynasetUnlockVertices(dyn, {4, 4, 4}, {6, 6, 6});
  GrModelGetSpheres(GrModelFromHandle(dm), &n);
  EXPECT_EQ(GrModelFromHandle(dm)->parts[0].bound.centre.x, 5.0f);
}

TEST_F(GrModelTest, GeometryChangeKeepsPublicTransforms) {
  HGrModel m = Model({Geo({{0}, {1}})});
  SetPublic(m, 0, GrTestTranslation(1, 0, 0));
  SetPublic(m, 1, GrTestTranslation(2, 0, 0));
  // The new geoset lists bone 1 before bone 0, so the bones change slots. Their values have to be
  // carried over by bone number; copying the slots in order would swap them.
  GrModelSetPartGeoset(m, 0, Geo({{1}, {0}, {2}}));
  CIGrModel* obj = GrModelFromHandle(m);
  EXPECT_EQ(GrModelGetTransform(obj, 0)->m[0][3], 1.0f);
  EXPECT_EQ(GrModelGetTransform(obj, 1)->m[0][3], 2.0f);
  uint32_t n;
  const GrMatrix* t = GrModelGetPartTransforms(obj, 0, &n);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(t[0].m[0][3], 2.0f);  // group 0 is bone 1
  EXPECT_EQ(t[2].m[0][3], 0.0f);  // bone 2 is new
}

// ---- Model interface -------------------------------------------------------------------

TEST_F(GrModelTest, CreateCloneAndSetters) {
  HGrModel m = Model({Geo({{0}}), Geo({{0}})});
  CIGrModel* obj = GrModelFromHandle(m);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(obj->parts[i].visible, 1u);
    EXPECT_EQ(obj->parts[i].color, 0xFFFFFFFFu);
  }
  GrModelSetTag(m, 'frme');
  GrModelSetLayer(m, 5);
  GrModelSetPartColor(m, 1, 0x11223344);
  // Replaces the top byte of each part's colour and keeps the other three, so 0x11223344 becomes
  // 0x80223344.
  GrModelSetAlpha(m, 0x80);
  EXPECT_EQ(obj->parts[0].color, 0x80FFFFFFu);
  EXPECT_EQ(obj->parts[1].color, 0x80223344u);
  SetPublic(m, 0, GrTestTranslation(3, 4, 5));

  HGrModel clone = Keep(GrModelCreateClone(m));
  CIGrModel* c = GrModelFromHandle(clone);
  EXPECT_NE(c->id, obj->id);
  // A clone takes over the part colours and the public transforms, but starts with no tag and
  // layer 0. Its parts must name the clone's own id, not that of the source.
  EXPECT_EQ(c->tag, 0u);
  EXPECT_EQ(c->layer, 0u);
  EXPECT_EQ(c->parts[1].color, 0x80223344u);
  EXPECT_EQ(c->parts[1].modelId, c->id);
  EXPECT_EQ(std::memcmp(GrModelGetTransform(c, 0), GrModelGetTransform(obj, 0), sizeof(GrMatrix)), 0);

  GrMatrix tex = GrTestTranslation(0.5f, 0.25f, 0);
  SetTop(GR_STACK_TEXCOORD, tex);
  // Setting index 3 on an empty list grows it to four entries. The skipped ones are filled with
  // zeros, not with the identity.
  GrModelSetTexTransform(m, 3);
  ASSERT_EQ(obj->texTransforms.Count(), 4u);
  const GrMatrix zero{};
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&obj->texTransforms[i], &zero, sizeof zero), 0) << i;
  EXPECT_EQ(std::memcmp(&obj->texTransforms[3], &tex, sizeof tex), 0);

  const float v[4] = {1, 2, 3, 4};
  // Constants are kept sorted by id, and setting an id again replaces its value. Ids 9, 2 and 9
  // therefore leave two entries, 2 and then 9, with the later value.
  GrModelSetPartConstant(m, 0, 9, v);
  GrModelSetPartConstant(m, 0, 2, v);
  GrModelSetPartConstant(m, 0, 9, (const float[]){5, 6, 7, 8});
  ASSERT_EQ(obj->parts[0].constantCount, 2u);
  const auto* k = static_cast<const GrModelConstant*>(obj->parts[0].constants);
  EXPECT_EQ(k[0].id, 2u);
  EXPECT_EQ(k[1].id, 9u);
  EXPECT_EQ(k[1].value[0], 5.0f);

  EXPECT_XQ_ASSERT(GrModelSetPartColor(m, 2, 0), "GrModel");
  // Releasing a model that nobody holds asserts.
  EXPECT_XQ_ASSERT(GrModelsCacheRelease(1, &m), "GrModel");
  GrModelsCacheHold(1, &m);
  GrModelsCacheHold(1, &m);
  // The result is the number of holds before the release, so two holds answer 2 and then 1.
  EXPECT_EQ(GrModelsCacheRelease(1, &m), 2u);
  EXPECT_EQ(GrModelsCacheRelease(1, &m), 1u);
}

TEST_F(GrModelTest, BumpAndTextureCallbacks) {
  HGrModel m = Model({Geo({{0}})});
  const uint32_t id = GrModelFromHandle(m)->id;
  GrMatrix bump{};
  bump.m[0][0] = 1;
  bump.m[0][1] = 2;
  bump.m[1][0] = 3;
  bump.m[1][1] = 4;
  SetTop(GR_STACK_BUMP, bump);
  GrModelSetBumpMatrix(m, 2);
  const float* out = nullptr;
  // The first entry asks for no matrix and the second picks bump matrix 2, so the bits above the
  // index do not take part in the choice.
  const uint32_t entries[2] = {kEnd, 0x102};
  g_grDdiCallbacks.modelGetBumpMatrices(id, 2, entries, &out);
  // The callback answers a buffer that it uses again on the next call. Filling the first slot with
  // -9 shows that an entry without a matrix writes nothing. The other slot receives the matrix
  // column by column: 1, 3, 2, 4.
  float* scratch = const_cast<float*>(out);
  for (int i = 0; i < 4; ++i) scratch[i] = -9;  // slot 0 must stay as it is
  g_grDdiCallbacks.modelGetBumpMatrices(id, 2, entries, &out);
  EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{-9, -9, -9, -9, 1, 3, 2, 4}));
  // Setting matrix 2 left indices 0 to 2 in existence, so asking for 3 asserts.
  EXPECT_XQ_ASSERT(g_grDdiCallbacks.modelGetBumpMatrices(id, 1, (const uint32_t[]){3}, &out), "GrModel");

  GrMatrix tex;
  GrMatrixFrom2dRows(&tex, (const float[]){1, 2, 5}, (const float[]){3, 4, 6});
  SetTop(GR_STACK_TEXCOORD, tex);
  GrModelSetTexTransform(m, 0);
  // Both entries name transform 0 and differ only in the projected flag. Without projection the
  // translation (5, 6) is in the third row, where it acts on coordinates (u, v, 1). With
  // projection the layout is the plain 4x4 with the translation in the fourth row.
  const uint32_t projected[2] = {0, 1}, texEntries[2] = {0, 0};
  g_grDdiCallbacks.modelGetTexTransforms(id, 2, texEntries, projected, &out);
  EXPECT_EQ(std::vector<float>(out, out + 16),
            (std::vector<float>{1, 3, 0, 0, 2, 4, 0, 0, 5, 6, 1, 0, 0, 0, 0, 1}));
  float plain[16];
  GrMatrixToPlain4x4(tex, plain);
  EXPECT_EQ(std::vector<float>(out + 16, out + 32), std::vector<float>(plain, plain + 16));

  GrModelSetTag(m, 'frme');
  EXPECT_EQ(g_grDdiCallbacks.modelGetInfo(id), uintptr_t('frme'));
  EXPECT_XQ_ASSERT(g_grDdiCallbacks.modelGetInfo(id + 1000), "null");
}

TEST_F(GrModelTest, TransformCallbacksReadThePartsGroups) {
  // The second part has two groups of its own, bone 1 and the average of bones 0 and 1. The
  // callbacks must answer these and not the first part's group.
  HGrModel m = Model({Geo({{0}}), Geo({{1}, {0, 1}})});
  GrMatrix a;
  GrMatrixRotation(&a, {1, 0, 0}, 0.3f);
  a.m[1][3] = 4;
  SetPublic(m, 0, a);
  SetPublic(m, 1, GrTestTranslation(2, 0, 0));
  CIGrModel* obj = GrModelFromHandle(m);
  const uint32_t id = obj->id;
  const void* first = nullptr;
  g_grDdiCallbacks.modelGetTransforms(id, 1, &first);
  uint32_t n;
  const GrMatrix* groups = GrModelGetPartTransforms(obj, 1, &n);
  ASSERT_EQ(n, 2u);
  // The callback hands out the model's own array and not a copy, so the pointers are equal.
  EXPECT_EQ(first, groups);
  EXPECT_EQ(groups[0].m[0][3], 2.0f);
  EXPECT_NEAR(groups[1].m[1][3], 2.0f, 1e-6f);  // (4 + 0) / 2

  uint32_t count = 0;
  const float* plain = nullptr;
  // Gives the same groups as 4x4 matrices with 16 floats each, in the transposed layout.
  g_grDdiCallbacks.modelGetTransformSet(id, 1, &count, &plain);
  ASSERT_EQ(count, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    float expect[16];
    GrMatrixToPlain4x4(groups[i], expect);
    EXPECT_EQ(std::vector<float>(plain + 16 * i, plain + 16 * i + 16), std::vector<float>(expect, expect + 16));
  }
  const float* rows = nullptr;
  GrModelCbGetTransformsB(id, 1, &count, &rows);
  ASSERT_EQ(count, 2u);
  // This variant gives three rows of four floats per group, so group 1 starts at float 12 and
  // takes 48 bytes.
  EXPECT_EQ(std::memcmp(rows + 12, groups[1].m, 48), 0);
  EXPECT_XQ_ASSERT(g_grDdiCallbacks.modelGetTransforms(id, 2, &first), "GrModel");

  // Loading a public transform puts it on the object stack.
  GrModelLoadTransform(m, 0);
  EXPECT_EQ(std::memcmp(GrTransGetTop(GR_STACK_OBJECT), &a, sizeof a), 0);
  EXPECT_XQ_ASSERT(GrModelLoadTransform(m, 2), "GrModel");
}

TEST_F(GrModelTest, BadTransformsBecomeTheIdentityAndAreLoggedEightTimes) {
  HGrModel m = Model({Geo({{0}})});
  GrMatrix good = GrTestTranslation(1, 2, 3);
  // Covers both ways to fail: a translation of a million or more in either direction, and a row
  // whose squared length is not a finite number. The value 1e20 is finite, but its square is
  // beyond the range of a float.
  struct Case {
    const char* name;
    int row, col;
    float value;
  } cases[] = {
      {"translation 1e6", 0, 3, 1000000.0f}, {"negative translation", 2, 3, -2000000.0f},
      {"NaN in row 0", 0, 1, kNaN},          {"NaN in the translation", 1, 3, kNaN},
      {"infinity in row 0", 0, 0, kInf},     {"overflowing row 2", 2, 2, 1e20f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting a sound transform first shows that a bad one is replaced by the identity, not merely
    // ignored with the old value left in place.
    SetPublic(m, 0, good);
    GrMatrix bad = good;
    bad.m[c.row][c.col] = c.value;
    SetPublic(m, 0, bad);
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    EXPECT_EQ(std::memcmp(GrModelGetTransform(GrModelFromHandle(m), 0), &identity, sizeof identity), 0);
    std::vector<std::string> log = TakeLog();
    // One bad transform logs four lines. The six cases use up six of the eight reports.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_NE(log[0].find("Bad transform (index 0) set on model 0x0."), std::string::npos) << log[0];
  }
  GrMatrix bad = good;
  bad.m[0][3] = kNaN;
  SetPublic(m, 0, bad);
  SetPublic(m, 0, bad);
  EXPECT_EQ(TakeLog().size(), 8u);  // the seventh and eighth
  // The ninth bad transform is still replaced but no longer logged.
  SetPublic(m, 0, bad);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(GrModelGetTransform(GrModelFromHandle(m), 0)->m[0][3], 0.0f);
  SetPublic(m, 0, GrTestTranslation(999999, 0, 0));  // below the limit
  EXPECT_EQ(GrModelGetTransform(GrModelFromHandle(m), 0)->m[0][3], 999999.0f);
  // Huge but sound: each row's squared length (3e36 at most) is still a number.
  GrMatrix huge = GrTestTranslation(1, 2, 3);
  huge.m[0][0] = huge.m[0][1] = huge.m[0][2] = 1e18f;
  huge.m[2][2] = -1e18f;
  SetPublic(m, 0, huge);
  EXPECT_EQ(std::memcmp(GrModelGetTransform(GrModelFromHandle(m), 0), &huge, sizeof huge), 0);
  EXPECT_TRUE(TakeLog().empty());
}

// ---- Merged terrain model ----------------------------------------------------------------

TEST_F(GrModelTest, CreateExMergesGeosetsAndFillsMissingTexSets) {
  // Geoset A: positions only; B: set 0; C: sets 0 and 1. Two triangles' worth each.
  const float a[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const float b[15] = {0, 0, 0, 0.1f, 0.2f, 1, 0, 0, 0.3f, 0.4f, 0, 1, 0, 0.5f, 0.6f};
  const float c[21] = {0, 0, 0, 1, 2, 3, 4, 1, 0, 0, 1, 2, 3, 4, 0, 1, 0, 1, 2, 3, 4};
  const uint16_t tri[3] = {0, 1, 2};
  // The formats grow from positions only to one and then two texture sets, so the vertices are 3,
  // 5 and 7 floats long.
  HGrGeoset g[3] = {Keep(GrGeosetCreate(3, 0x1, const_cast<float*>(a), 3, const_cast<uint16_t*>(tri), 0)),
                    Keep(GrGeosetCreate(3, 0x101, const_cast<float*>(b), 3, const_cast<uint16_t*>(tri), 0)),
                    Keep(GrGeosetCreate(3, 0x301, const_cast<float*>(c), 3, const_cast<uint16_t*>(tri), 0))};
  // Each array holds one row of the placement for all three geosets, four floats apiece. Geoset 0
  // thus has the translation (10, 11, 0), and geoset 1 has (20, 21, 0).
  float rows0[12] = {1, 0, 0, 10, 1, 0, 0, 20, 1, 0, 0, 30};
  float rows1[12] = {0, 1, 0, 11, 0, 1, 0, 21, 0, 1, 0, 31};
  float rows2[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  float tex0[9] = {1, 0, 0, 1, 0, 0, 1, 0, 0};
  float tex1[9] = {0, 1, 0, 0, 1, 0, 0, 1, 0};
  HGrModel m = Keep(GrModelCreateEx(3, g, Mat(), rows0, rows1, rows2, tex0, tex1, 0x21));
  ASSERT_NE(m, nullptr);
  CIGrModel* obj = GrModelFromHandle(m);
  ASSERT_EQ(obj->partCount, 1u);
  const CIGrGeosetData* d = obj->parts[0].geoset->data;
  ASSERT_EQ(d->vertexCount, 9u);
  // Each geoset's indices 0, 1, 2 are shifted by the number of vertices merged before it, so the
  // second becomes 3, 4, 5.
  EXPECT_EQ(std::vector<uint16_t>(d->indices.begin(), d->indices.end()),
            (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // The offsets come in bytes and are divided by 4 because the helper below counts in floats.
  const uint32_t s0 = GrFvfTexSetOffset(d->format, 0) / 4, s1 = GrFvfTexSetOffset(d->format, 1) / 4;
  auto at = [&](uint32_t v, uint32_t off) {
    const float* f = reinterpret_cast<const float*>(d->vertices.Data() + size_t(v) * d->vertexSize);
    return std::vector<float>{f[off], f[off + 1]};
  };
  EXPECT_EQ(at(0, 0), (std::vector<float>{10, 11}));  // placed
  EXPECT_EQ(at(1, s0), (std::vector<float>{10, 11}));  // A lacks set 0: the placement's (t0, t1)
  EXPECT_EQ(at(1, s1), (std::vector<float>{0, 0}));    // and set 1: zeros
  EXPECT_EQ(at(4, s0), (std::vector<float>{0.3f, 0.4f}));  // B's own set 0
  EXPECT_EQ(at(4, s1), (std::vector<float>{0, 0}));
  EXPECT_EQ(at(7, s0), (std::vector<float>{1, 2}));  // C keeps both
  EXPECT_EQ(at(7, s1), (std::vector<float>{3, 4}));
  EXPECT_EQ(obj->parts[0].color, 0xFFFFFFFFu);

  // Past 65,536 merged vertices the 16-bit indices would wrap: refused.
  std::vector<float> big(3 * 40000, 0.0f);
  // Two copies of 40,000 vertices make 80,000, although each geoset alone would fit 16-bit
  // indices.
  HGrGeoset large = Keep(GrGeosetCreate(40000, 0x1, big.data(), 3, const_cast<uint16_t*>(tri), 0));
  HGrGeoset two[2] = {large, large};
  TakeLog();
  // The refusal is a null model and one line in the log, not an assert.
  EXPECT_EQ(GrModelCreateEx(2, two, Mat(), rows0, rows1, rows2, tex0, tex1, 0), nullptr);
  EXPECT_EQ(TakeLog().size(), 1u);
}

// ---- Ray test ----------------------------------------------------------------------------

// A model given ray-test room beforehand is tested without a heap call,
// however many vertices its geosets hold.
TEST_F(GrModelTest, RayTestOfAModelGivenRoomMakesNoHeapCall) {
  constexpr uint32_t kVertices = 60000;
  std::vector<float> wall(3 * kVertices, 0.0f);
  // Only the first three vertices form a triangle, standing across the ray at x = 5. The rest
  // exist to make the vertex count large.
  const float tri[9] = {5, 1, -1, 5, -1, -1, 5, 0, 1};
  std::copy(tri, tri + 9, wall.begin());
  const uint16_t indices[3] = {0, 1, 2};
  HGrModel m = Model({Keep(GrGeosetCreate(kVertices, 0x1, wall.data(), 3, const_cast<uint16_t*>(indices), 0))},
                     {Mat()});
  SetPublic(m, 0, GrTestTranslation(0, 0, 0));
  // The room has to be reserved before the counter starts, since it is the test itself that may
  // not touch the heap.
  GrModelReserveRayTest(m);
  float d = kInf;
  AllocCounter counter;
  const int hit = GrModelIntersectRay(m, {0, 0, 0}, {1, 0, 0}, 0, &d, 0);
  // The counter is stopped before the first expectation, so that the test framework's own
  // allocations do not count.
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(hit, 1);
  EXPECT_NEAR(d, 5, 1e-4f);
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
}

TEST_F(GrModelTest, RayTestSkipsTranslucentPartsOnRequest) {
  // A wall at x = 5 and one at x = 8, each its own part.
  const float near[9] = {5, 1, -1, 5, -1, -1, 5, 0, 1};
  const float far[9] = {8, 1, -1, 8, -1, -1, 8, 0, 1};
  const uint16_t tri[3] = {0, 1, 2};
  HGrModel m = Model({Keep(GrGeosetCreate(3, 0x1, const_cast<float*>(near), 3, const_cast<uint16_t*>(tri), 0)),
                      Keep(GrGeosetCreate(3, 0x1, const_cast<float*>(far), 3, const_cast<uint16_t*>(tri), 0))},
                     {Mat(0, 3), Mat()});
  SetPublic(m, 0, GrTestTranslation(0, 0, 0));
  ASSERT_TRUE(GrModelFromHandle(m)->parts[0].stateFlags & GR_MSTATE_TRANSLUCENT);
  struct Case {
    uint32_t flags;
    float widening;
    int hit;
    // With flag 1 the translucent wall at 5 is passed over and the opaque one at 8 is hit. A small
    // widening must not change the distance.
    float distance;
  } cases[] = {{0, 0, 1, 5}, {1, 0, 1, 8}, {0, 0.01f, 1, 5}};
  for (const Case& c : cases) {
    // The distance is read as well as written: on entry it is the farthest hit that counts, so it
    // has to be set again for every ray.
    float d = kInf;
    EXPECT_EQ(GrModelIntersectRay(m, {0, 0, 0}, {1, 0, 0}, c.widening, &d, c.flags), c.hit);
    EXPECT_NEAR(d, c.distance, 1e-4f) << c.flags;
  }
  float d = 4;  // nothing nearer than 4
  EXPECT_EQ(GrModelIntersectRay(m, {0, 0, 0}, {1, 0, 0}, 0, &d, 0), 0);
  d = kInf;
  EXPECT_EQ(GrModelIntersectRay(m, {0, 0, 0}, {-1, 0, 0}, 0, &d, 0), 0);
  TakeLog();
  // The magnitude in the message is the squared length, 1.1 * 1.1 = 1.21.
  EXPECT_XQ_ASSERT(GrModelIntersectRay(m, {0, 0, 0}, {1.1f, 0, 0}, 0, &d, 0), "Invalid unit vector");
  std::vector<std::string> log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("(1.1, 0, 0) magnitude 1.21"), std::string::npos) << log[0];
}

// ---- Render queue --------------------------------------------------------------------------

TEST_F(GrModelTest, QueuedTwiceListsEveryPartTwiceUntilTheSceneEnds) {
  HGrModel m = Model({Geo({{0}}), Geo({{0}})});
  SetPublic(m, 0, GrTestTranslation(0, 0, 0));
  Camera(m);
  CIGrModel* obj = GrModelFromHandle(m);
  // The same model twice in one call counts as two uses, so it is queued twice and each of its two
  // parts has two records.
  const HGrModel twice[2] = {m, m};
  GrDeviceRenderModels(deviceHandle, 2, twice, 0);
  EXPECT_EQ(obj->queued, 2u);
  std::vector<std::pair<uint64_t, uint64_t>> listed = ListedParts();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), std::pair<uint64_t, uint64_t>(obj->id, 0)), 2);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), std::pair<uint64_t, uint64_t>(obj->id, 1)), 2);
  // While a model is queued its materials and camera may not change. The end of the scene takes
  // the count back to zero and lifts this.
  EXPECT_XQ_ASSERT(GrModelSetPartMaterial(m, 0, Mat()), "GrModel");
  EXPECT_XQ_ASSERT(GrModelSetCamera(m), "GrModel");
  GrDeviceEndScene(deviceHandle);
  EXPECT_EQ(obj->queued, 0u);
  GrModelSetPartMaterial(m, 0, Mat());  // allowed again
}

// The lists and commands have room for every live part, and the camera id
// table for a camera state held by every model, from when the models are
// made: a view of more parts, or more models holding a state of their own,
// than any before makes no heap call.
TEST_F(GrModelTest, AViewOfMorePartsOrCameraStatesThanBeforeMakesNoHeapCall) {
  constexpr uint32_t kWideParts = 1500, kCameraModels = 1500;
  const HGrGeoset geo = Geo({{0}});
  const HGrMaterial mat = Mat();
  // The model drawn once with its first part alone (what it needs of its own
  // is made then), then with all its parts: the heap calls of the second.
  const auto allAfterFirst = [&](HGrModel model, uint32_t count) {
    SetPublic(model, 0, GrTestTranslation(0, 0, 0));
    Camera(model);
    // Hiding all parts but the first lets the warm-up draw create what the model needs for itself
    // without growing anything to the full number of parts.
    for (uint32_t i = 1; i < count; ++i) GrModelSetPartVisible(model, i, 0);
    GrDeviceRenderModels(deviceHandle, 1, &model, 0);
    Flushed();
    for (uint32_t i = 1; i < count; ++i) GrModelSetPartVisible(model, i, 1);
    AllocCounter counter;
    GrDeviceRenderModels(deviceHandle, 1, &model, 0);
    const MemTestCounts counts = counter.Stop();
    // The records are counted only after the counter has stopped, because building the list of
    // pairs allocates.
    EXPECT_EQ(ListedParts().size(), count);
    Flushed();
    return counts.allocs + counts.reallocs;
  };
  // The same geoset and material fill all 1,500 parts, so the number of parts is the one thing
  // that is new to the lists.
  EXPECT_EQ(allAfterFirst(Model(std::vector<HandleRec*>(kWideParts, geo), std::vector<HGrMaterial>(kWideParts, mat)),
                          kWideParts),
            0u);
  // Parts of materials made since, whose texture lists have ids the depth
  // tables have not met.
  constexpr uint32_t kFreshMaterials = 300;
  std::vector<HGrMaterial> fresh;
  for (uint32_t i = 0; i < kFreshMaterials; ++i) fresh.push_back(Mat());
  EXPECT_EQ(allAfterFirst(Model(std::vector<HandleRec*>(kFreshMaterials, geo), fresh), kFreshMaterials), 0u);

  std::vector<HGrModel> models;
  for (uint32_t i = 0; i < kCameraModels; ++i) models.push_back(Model({geo}, {mat}));
  AllocCounter cameras;
  for (uint32_t i = 0; i < kCameraModels; ++i) {
    GrTransIdentity(GR_STACK_VIEW);
    // The y position differs for every model, so no two of them can share a camera state.
    GrTransLookAt(GR_STACK_VIEW, {-20, float(i), 0}, {0, float(i), 0}, {0, 0, 1});
    Camera(models[i]);
  }
  const MemTestCounts counts = cameras.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  std::set<uint32_t> ids;
  for (HGrModel m : models) ids.insert(GrModelFromHandle(m)->camera->id);
  EXPECT_EQ(ids.size(), kCameraModels);  // each holds a state of its own
}

TEST_F(GrModelTest, GatheringRulesAndCounters) {
  // The second part has sort order 16 and is translucent. The third is hidden below, so a single
  // model covers a listed, a waiting and an invisible part.
  HGrModel m = Model({Geo({{0}}), Geo({{0}}), Geo({{0}})}, {Mat(), Mat(16, 3), Mat()});
  SetPublic(m, 0, GrTestTranslation(0, 0, 0));
  Camera(m);
  CIGrModel* obj = GrModelFromHandle(m);
  GrModelSetPartVisible(m, 2, 0);
  // The value 0.5 is a marker: a part that still holds it afterwards was not touched by the
  // gathering.
  for (uint32_t i = 0; i < 3; ++i) obj->parts[i].sortDepth = 0.5f;

  GrDeviceRenderModels(deviceHandle, 1, &m, GR_RENDER_LAST_ORDER);
  EXPECT_EQ(ListedParts(), (std::vector<std::pair<uint64_t, uint64_t>>{{obj->id, 1}}));
  EXPECT_NE(obj->parts[0].sortDepth, 0.5f);  // tested, not listed, depth written
  EXPECT_EQ(obj->parts[0].cameraId, GR_ID_NONE);
  EXPECT_EQ(obj->parts[2].sortDepth, 0.5f);  // invisible: untouched
  EXPECT_EQ(obj->parts[2].cameraId, GR_ID_NONE);
  // Counter 10 stands at three, the number of parts in the model. Counters 12 and 13 hold the
  // triangles and vertices of the single listed part, 1 and 3.
  EXPECT_EQ(GrPerfGetCounter(10, GR_PERF_CURRENT), 3u);
  EXPECT_EQ(GrPerfGetCounter(11, GR_PERF_CURRENT), 1u);
  EXPECT_EQ(GrPerfGetCounter(12, GR_PERF_CURRENT), 1u);
  EXPECT_EQ(GrPerfGetCounter(13, GR_PERF_CURRENT), 3u);
  EXPECT_EQ(GrPerfGetCounter(1, GR_PERF_CURRENT), 1u);  // no texture transforms, one public
  EXPECT_EQ(GrPerfGetCounter(0, GR_PERF_CURRENT), 1u);
  EXPECT_EQ(GrPerfGetCounter(8, GR_PERF_CURRENT), 1u);
  GrDeviceEndScene(deviceHandle);
  GrDeviceRenderModels(deviceHandle, 1, &m, 0);
  EXPECT_EQ(ListedParts(), (std::vector<std::pair<uint64_t, uint64_t>>{{obj->id, 0}}))
      << "order 16 waits for its own call";
  GrDeviceEndScene(deviceHandle);

  // A part whose material is not ready keeps what it had.
  CIGrMaterial* material = obj->parts[1].material;
  // The flag is cleared for this one call and put back before the expectations. The part then
  // appears nowhere and keeps its marker depth of 0.25.
  material->valid = 0;
  obj->parts[1].sortDepth = 0.25f;
  GrDeviceRenderModels(deviceHandle, 1, &m, GR_RENDER_LAST_ORDER);
  material->valid = 1;
  EXPECT_TRUE(ListedParts().empty());
  EXPECT_EQ(obj->parts[1].sortDepth, 0.25f);
  GrDeviceEndScene(deviceHandle);

  // A layer outside the mask queues the model and gathers nothing.
  obj->parts[0].cameraId = GR_ID_NONE;
  GrDeviceBeginScene(deviceHandle);
  // There is one bucket per sort order. Calling the queue function directly shows what is gathered
  // before it becomes device commands.
  Array<GrRenderPart*>* buckets = GrRenderListBuckets();
  GrRenderListClear();
  GrModelSetLayer(m, 3);
  // The mask has every layer except 3. The model still counts as queued, so it would have to be
  // taken out of the queue even though it contributed no part.
  GrModelQueueForRender(device->id, obj, ~(1u << 3), 0, buckets);
  EXPECT_EQ(obj->queued, 1u);
  for (uint32_t b = 0; b < GR_SORT_ORDERS; ++b) EXPECT_TRUE(buckets[b].IsEmpty()) << b;
  // With its layer in the mask the part is gathered, which shows in the camera id that was reset
  // above.
  GrModelQueueForRender(device->id, obj, 1u << 3, 0, buckets);
  EXPECT_EQ(obj->parts[0].cameraId, obj->camera->id);
  GrModelQueueClear(device->id);
  EXPECT_EQ(obj->queued, 0u);

  // A model behind the eye lists nothing.
  SetPublic(m, 0, GrTestTranslation(-50, 0, 0));
  GrRenderListClear();
  GrModelQueueForRender(device->id, obj, kEnd, 0, buckets);
  for (uint32_t b = 0; b < GR_SORT_ORDERS; ++b) EXPECT_TRUE(buckets[b].IsEmpty()) << b;
  GrDeviceEndScene(deviceHandle);
  EXPECT_EQ(obj->queued, 0u);
}

TEST_F(GrModelTest, DynamicPartsCountTrianglesFromVertices) {
  HGrDynaset seven = Keep(GrDynasetCreate(0x1, 0));
  HGrDynaset two = Keep(GrDynasetCreate(0x1, 0));
  // Seven vertices make two whole triangles with one vertex left over; two vertices make none, and
  // that part is not listed at all.
  GrDynasetLockVertices(seven, 7);
  GrDynasetUnlockVertices(seven, {-1, -1, -1}, {1, 1, 1});
  GrDynasetLockVertices(two, 2);
  GrDynasetUnlockVertices(two, {-1, -1, -1}, {1, 1, 1});
  HGrModel m = Model({seven, two});
  SetPublic(m, 0, GrTestTranslation(0, 0, 0));
  Camera(m);
  GrPerfTestReset();
  CIGrModel* obj = GrModelFromHandle(m);
  GrDeviceBeginScene(deviceHandle);
  Array<GrRenderPart*>* buckets = GrRenderListBuckets();
  GrRenderListClear();
  GrModelQueueForRender(device->id, obj, kEnd, 0, buckets);
  uint32_t listed = 0;
  for (uint32_t b = 0; b < GR_SORT_ORDERS; ++b) listed += buckets[b].Count();
  EXPECT_EQ(listed, 1u);
  EXPECT_EQ(GrPerfGetCounter(12, GR_PERF_CURRENT), 2u);
  // All seven vertices of the listed part are counted, including the one left over, but not the
  // two of the part that was dropped: 7, not 9.
  EXPECT_EQ(GrPerfGetCounter(13, GR_PERF_CURRENT), 7u);
  GrDeviceEndScene(deviceHandle);
}

TEST_F(GrModelTest, LightZonesAreCountedAndReachTheGatheredParts) {
  HGrModel m = Model({Geo({{0}})});
  SetPublic(m, 0, GrTestTranslation(0, 0, 0));
  Camera(m);
  CIGrModel* obj = GrModelFromHandle(m);
  HGrLightZone zone = Keep(GrLightZoneCreate(0));
  auto* z = static_cast<CIGrLightZone*>(HandleGetObject(zone, HandleKey("grlz")));
  // The count is compared with its value before the call, so the test does not depend on how many
  // references the zone starts with.
  const int32_t before = z->RefCount();
  GrModelSetLightZone(1, &m, zone);
  EXPECT_EQ(obj->lightZone, z);
  EXPECT_EQ(z->RefCount(), before + 1);

  GrDeviceRenderModels(deviceHandle, 1, &m, 0);
  // The part receives the zone during the gathering, not when the zone is set on the model.
  EXPECT_EQ(obj->parts[0].lightZone, z);
  EXPECT_XQ_ASSERT(GrModelSetLightZone(1, &m, nullptr), "GrModel");
  GrDeviceEndScene(deviceHandle);

  // Allowed again once the scene has ended. The model gives back its reference at once, while the
  // part still points to the zone until its next gathering.
  GrModelSetLightZone(1, &m, nullptr);
  EXPECT_EQ(obj->lightZone, nullptr);
  EXPECT_EQ(z->RefCount(), before);
  EXPECT_EQ(obj->parts[0].lightZone, z);  // kept until the part is gathered again

  GrLightZoneSetCurrent(zone);
  GrModelsUseDefaultLightZone(1, &m);
  EXPECT_EQ(obj->lightZone, GrLightZoneGetCurrent());
  GrModelSetLightZone(1, &m, nullptr);
}

TEST_F(GrModelTest, AnEmptyModelArrayBeginsTheSceneAndRecordsNothing) {
  GrDeviceRenderModels(deviceHandle, 0, nullptr, 0);
  EXPECT_TRUE(device->inScene);
  EXPECT_EQ(GrPerfGetCounter(0, GR_PERF_CURRENT), 1u);
  EXPECT_EQ(GrPerfGetCounter(8, GR_PERF_CURRENT), 0u);
  EXPECT_TRUE(Pending(device, 2).empty());
  // A null device stands for the current one. Counter 0 counts render calls even when they bring
  // no models, so it rises to 2.
  GrDeviceRenderModels(nullptr, 0, nullptr, GR_RENDER_KEEP_DEPTHS);  // the current device
  EXPECT_EQ(GrPerfGetCounter(0, GR_PERF_CURRENT), 2u);
  for (const GrTypedRecord& r : Flushed()) EXPECT_NE(r.type, GR_CMD_DRAW_BATCH);
}

// The zone a model carries reaches the light choice of its parts: its own
// zone, the current zone when it has none (looked up at render time), and
// the zone current when GrModelsUseDefaultLightZone attached it. Lights are
// told apart by their blue byte in the 29s of the same scene.
TEST_F(GrModelTest, ModelsAreLitFromTheirOwnOrTheCurrentZone) {
  HGrModel exclusiveModel = Placed({Geo({{0}})}, {LitMat()});
  HGrModel openModel = Placed({Geo({{0}})}, {LitMat()});
  HGrModel bare = Placed({Geo({{0}})}, {LitMat()});
  HGrModel attached = Placed({Geo({{0}})}, {LitMat()});
  const HGrModel all[4] = {exclusiveModel, openModel, bare, attached};
  auto id = [](HGrModel m) { return uint64_t(GrModelFromHandle(m)->id); };
  // Per model id, the names of the lights of its part: D default, O open zone, X exclusive zone.
  auto lights = [&] {
    // All four models are drawn in one scene, so their lights share one set of slots and each
    // part's mask says which of these apply to it.
    GrDeviceRenderModels(deviceHandle, 4, all, 0);
    std::map<uint64_t, char> slotName;
    std::map<uint64_t, std::string> out;
    for (const GrTypedRecord& r : Flushed()) {
      // The blue channel arrives as the bits of a float. Scaled by 255 it gives back the byte 1, 2
      // or 3, which picks D, O or X.
      if (r.type == GR_CMD_SET_LIGHT)
        slotName[r.fields[0]] = " DOX"[std::lround(std::bit_cast<float>(uint32_t(r.fields[2])) * 255) & 3];
      if (r.type != GR_CMD_DRAW_GEOSET_PART) continue;
      std::string names;
      // Field 7 is a mask with one bit per light slot. A slot that no light record has filled
      // shows as a question mark, so a stray bit fails the comparison.
      for (uint32_t slot = 0; slot < 32; ++slot)
        if (r.fields[7] >> slot & 1) names += slotName.count(slot) ? slotName[slot] : '?';
      // Sorting makes the names independent of the order in which lights got their slots.
      std::sort(names.begin(), names.end());
      out[r.fields[0]] = names;
    }
    return out;
  };
  using Names = std::map<uint64_t, std::string>;

  // No zone at all: nothing to attach, and lit parts get no light.
  GrModelsUseDefaultLightZone(1, &attached);
  EXPECT_EQ(GrModelFromHandle(attached)->lightZone, nullptr);
  Names got = lights();
  EXPECT_EQ(got, (Names{{id(exclusiveModel), ""}, {id(openModel), ""}, {id(bare), ""}, {id(attached), ""}}));

  uint32_t blue[4] = {0, 1, 2, 3};
  Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, &blue[1], 1));  // makes the default zone
  HGrLightZone open = Keep(GrLightZoneCreate(0)), exclusive = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
  Keep(GrLightCreateInZone(open, GR_LIGHT_DIRECTIONAL, &blue[2], 1));
  Keep(GrLightCreateInZone(exclusive, GR_LIGHT_DIRECTIONAL, &blue[3], 1));
  GrModelsUseDefaultLightZone(1, &attached);
  EXPECT_EQ(GrModelFromHandle(attached)->lightZone, GrLightZoneGetDefault());
  auto* openObj = static_cast<CIGrLightZone*>(HandleGetObject(open, HandleKey("grlz")));
  const int32_t before = openObj->RefCount();
  // The open zone is current only while the model is attached to it. After the reset the model
  // must still hold that zone and a reference to it, not the default one.
  GrLightZoneSetCurrent(open);
  GrModelsUseDefaultLightZone(1, &attached);
  GrLightZoneResetCurrent();
  EXPECT_EQ(GrModelFromHandle(attached)->lightZone, openObj);
  EXPECT_EQ(openObj->RefCount(), before + 1);
  GrModelSetLightZone(1, &exclusiveModel, exclusive);
  GrModelSetLightZone(1, &openModel, open);

  got = lights();
  // A model in the open zone gets that zone's light and the default one as well. The exclusive
  // zone shuts the default light out.
  EXPECT_EQ(got, (Names{{id(exclusiveModel), "X"}, {id(openModel), "DO"}, {id(bare), "D"}, {id(attached), "DO"}}));
  GrLightZoneSetCurrent(exclusive);
  got = lights();
  EXPECT_EQ(got[id(bare)], "X") << "no zone: the current one, exclusive, so no default light";
  EXPECT_EQ(got[id(attached)], "DO") << "keeps the zone it was given";
  GrLightZoneResetCurrent();
}

// 33 lights in the default zone and a model of two lit parts: the first part
// takes 32 slots and is drawn with them, the second cannot fit its lights in
// what is left of the batch and begins the next one, which sends nothing new.
TEST_F(GrModelTest, LitPartsSplitBatchesAtTheThirtyThirdLight) {
  // All lights are alike; the number alone matters. A part can use at most 32 of the 33, which
  // already fills a batch.
  uint32_t white = 0xFFFFFF;
  for (int i = 0; i < 33; ++i) Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, &white, 1));
  HGrMaterial lit = LitMat();
  HGrModel m = Placed({Geo({{0}}), Geo({{0}})}, {lit, lit});
  GrDeviceRenderModels(deviceHandle, 1, &m, 0);
  std::vector<uint32_t> types;
  std::vector<uint64_t> masks;
  for (const GrTypedRecord& r : Flushed()) {
    if ((r.type >= GR_CMD_DRAW_BATCH && r.type <= GR_CMD_DRAW_MATERIAL) || r.type == GR_CMD_SET_LIGHT)
      types.push_back(r.type);
    if (r.type == GR_CMD_DRAW_GEOSET_PART) masks.push_back(r.fields[7]);
  }
  // The 32 light records come once, ahead of the first batch. Each of the two batches then has its
  // own material, state and part record, and the second repeats no light.
  std::vector<uint32_t> want(32, GR_CMD_SET_LIGHT);
  for (int batch = 0; batch < 2; ++batch)
    want.insert(want.end(), {GR_CMD_DRAW_BATCH, GR_CMD_DRAW_MATERIAL, GR_CMD_DRAW_STATE, GR_CMD_DRAW_GEOSET_PART});
  EXPECT_EQ(types, want);
  EXPECT_EQ(masks, (std::vector<uint64_t>{0xFFFFFFFF, 0xFFFFFFFF}));
}

// A fixed scene (lit and unlit, opaque and translucent parts, an indexed zone
// whose point lights move, the default zone's light) takes nothing from the
// heap once its first frame has grown every list.
TEST_F(GrModelTest, SteadyFramesOfModelsAllocateNothing) {
  uint32_t white = 0xFFFFFF;
  Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, &white, 1));
  HGrLightZone zone = Keep(GrLightZoneCreate(0));
  const float area[4] = {-200, -200, 200, 200};
  GrLightZoneSetArea(zone, area, 2);
  std::vector<HGrLight> points;
  for (int i = 0; i < 4; ++i) {
    points.push_back(Keep(GrLightCreateInZone(zone, GR_LIGHT_POINT, &white, 1)));
    GrLightSetRange(points.back(), 3, 3);
  }
  std::vector<HGrModel> models;
  for (int i = 0; i < 12; ++i) {
    HGrModel m = Model({Geo({{0}}), Geo({{0}}), Geo({{0}})}, {LitMat(), Mat(), Mat(0, 3)});
    // Places the twelve models in a grid of four by three, with y from -3 to 3 and z from -2 to 2,
    // all in front of the camera.
    SetPublic(m, 0, GrTestTranslation(0, float(i % 4) * 2 - 3, float(i / 4) * 2 - 2));
    Camera(m);
    models.push_back(m);
  }
  // Only the first six models get the zone with the moving lights. The others have none and use
  // the current zone.
  GrModelSetLightZone(6, models.data(), zone);
  auto frame = [&](int n) {
    // The lights change places over the columns and rows of the grid, so which light is nearest to
    // a model varies from frame to frame.
    for (int i = 0; i < 4; ++i) GrLightSetPosition(points[i], {0, float((i + n) % 4) * 2 - 3, float(n % 3) - 1}, 0);
    GrDeviceRenderModels(deviceHandle, uint32_t(models.size()), models.data(), 0);
    GrDeviceEndScene(deviceHandle);
    GrDevicePresent(deviceHandle);
    AdvanceMs(250);  // the counters' one-second history reaches its steady length
  };
  for (int n = 0; n < 8; ++n) frame(n);
  std::vector<GrTypedRecord> warm = Flushed();
  auto isPart = [](const GrTypedRecord& r) { return r.type == GR_CMD_DRAW_GEOSET_PART; };
  // Twelve models of three parts make 36 per frame, over eight frames. This confirms that
  // everything is drawn, as a scene that draws nothing would pass the heap test too easily.
  EXPECT_EQ(std::count_if(warm.begin(), warm.end(), isPart), 8 * 36);
  AllocCounter counter;
  // The same eight frames run again with the same light positions, so no list has a reason to grow
  // beyond the first round.
  for (int n = 0; n < 8; ++n) frame(n);
  EXPECT_EQ(counter.Stop().allocs, 0u);
  capture->Clear();
}

using GrModelDeathTest = GrModelTest;

TEST_F(GrModelDeathTest, DestroyingAQueuedOrCachedModelIsFatal) {
  // In this style the child process runs the test again from the start instead of continuing from
  // a fork in the middle.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HGrModel queued = Model({Geo({{0}})});
  SetPublic(queued, 0, GrTestTranslation(0, 0, 0));
  Camera(queued);
  GrDeviceRenderModels(deviceHandle, 1, &queued, 0);
  // The model is the newest handle, so this takes it out of the list. The fatal close happens in
  // the child process; here the model stays open and goes back into the list.
  handles.pop_back();
  EXPECT_DEATH(
      {
        XQ_REAL_ASSERTS();
        HandleClose(queued);
      },
      "Model closed while in render queue");
  handles.push_back(queued);
  GrDeviceEndScene(deviceHandle);

  HGrModel cached = Model({Geo({{0}})});
  GrModelsCacheHold(1, &cached);
  handles.pop_back();
  EXPECT_DEATH(
      {
        XQ_REAL_ASSERTS();
        HandleClose(cached);
      },
      "Model closed while cached");
  // Once the hold is released the model closes normally. It was taken out of the list before, so
  // the teardown does not close it a second time.
  GrModelsCacheRelease(1, &cached);
  HandleClose(cached);
}

// ---- Slot 39 and model ranges ------------------------------------------------------------

TEST_F(GrModelTest, CameraDepthRowsGiveTheProjectedW) {
  HGrModel m = Model({Geo({{0}, {1}})});
  // Two bones with different transforms, one turned and one only moved, show that the rows are
  // made per group and not once for the model.
  GrMatrix a, b = GrTestTranslation(3, -2, 1);
  GrMatrixRotation(&a, {0, 1, 0}, 0.4f);
  a.m[2][3] = 2;
  SetPublic(m, 0, a);
  SetPublic(m, 1, b);
  Camera(m);
  CIGrModel* obj = GrModelFromHandle(m);
  const float* rows = nullptr;
  // Answers four floats per group: a row that gives the projected depth directly from a point in
  // the group's own space, without going through world space.
  g_grDdiCallbacks.cameraParams(obj->camera->id, obj->id, 0, &rows);
  GrMatrix pv;
  // The view applies first, so the projection stands on the left.
  GrMatrixCompose(&pv, obj->camera->projection, obj->camera->view);
  const Vec3 p{0.5f, -1.5f, 2.5f};
  const GrMatrix* t[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const Vec3 world = GrMatrixTransformPoint(*t[i], p);
    const float expected = GrMatrixTransformPoint(pv, world).z;
    const float* r = rows + 4 * i;
    // The dot product with (p, 1) must agree with taking the point to world space and then through
    // the camera.
    EXPECT_NEAR(r[0] * p.x + r[1] * p.y + r[2] * p.z + r[3], expected, 1e-4f) << i;
  }
}

TEST_F(GrModelTest, ModelsRangeOverWorldSpheres) {
  HGrModel none = Model({Geo({{0}})});
  // A single point has radius 0: skipped.
  const float point[3] = {1, 1, 1};
  // The triangle uses one vertex three times, so its bounding sphere has no size.
  const uint16_t tri[3] = {0, 0, 0};
  HGrModel dot = Model({Keep(GrGeosetCreate(1, 0x1, const_cast<float*>(point), 3, const_cast<uint16_t*>(tri), 0))});
  SetPublic(dot, 0, GrTestTranslation(0, 0, 0));
  const float xy[2] = {0, 0};
  // The start values differ from the expected results, so the call must write all three even when
  // no sphere counts. The range is then empty, from infinity down to minus infinity.
  float reach = -1, range[2] = {0, 0};
  GrBoundModelsRange(1, &dot, xy, &reach, range);
  EXPECT_EQ(reach, 0.0f);
  EXPECT_EQ(range[0], kInf);
  EXPECT_EQ(range[1], -kInf);

  SetPublic(none, 0, GrTestTranslation(10, 0, 5));
  uint32_t n;
  const Vec4 s = GrModelGetSpheres(GrModelFromHandle(none), &n)[0];
  const HGrModel both[2] = {dot, none};
  GrBoundModelsRange(2, both, xy, &reach, range);
  // The reach is the horizontal distance from the given point to the sphere's centre plus its
  // radius. The range is the sphere's extent in z. The point-sized model adds nothing to either.
  EXPECT_NEAR(reach, std::sqrt(s.x * s.x + s.y * s.y) + s.w, 1e-4f);
  EXPECT_EQ(range[0], s.z - s.w);
  EXPECT_EQ(range[1], s.z + s.w);
}

}  // namespace
