// Render lists over hand-made parts: sorts, draw batches, the light choice
// and the stream checker's rules, decoded from the device's array 2.
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrRenderListInternal.h"

#include "support/fakes/AllocCounter.h"
#include "support/graphics/GrFixture.h"

#include <bit>
#include <deque>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

enum Field { MODEL, PART, GEOMETRY, CAMERA, FLAGS, COLOUR, GROUP, LIGHTS };

class GrRenderListTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    device = GrDeviceFromHandle(MakeDevice());
    GrRenderListTestReset();
  }
  void TearDown() override {
    GrRenderListTestReset();
    device->commands[2].SetCount(0);  // the parts are gone; nothing reaches the back end
    for (HGrLight h : lights) HandleClose(h);
    GrLightTestReset();
    GrFixture::TearDown();
  }

  GrRenderPart* Part(uint32_t order, uint32_t state, uint32_t tex, float depth, uint32_t camera = 3) {
    parts.push_back(GrRenderPart{});
    GrRenderPart* p = &parts.back();
    p->modelId = uint32_t(parts.size());
    p->dynamicId = GR_ID_NONE;
    p->geosetId = 40;
    p->sortOrder = order;
    p->sortDepth = depth;
    p->stateId = state;
    p->texListId = tex;
    p->cameraId = camera;
    // Made in the order of their ids, unless a test says otherwise.
    p->stateSerial = state, p->texListSerial = tex, p->cameraSerial = camera;
    p->color = 0xFF336699;
    p->bound = {{0, 0, 0}, 1, {1, 1, 1}};
    p->lightMask = 0xDEAD;
    GrRenderListBuckets()[order].Add(p);
    return p;
  }

  // Records the lists; answers the records of array 2 and checks the stream's rules.
  std::vector<GrTypedRecord> Record(uint32_t flags = 0) {
    device->commands[2].SetCount(0);
    GrRenderListRecord(device, flags);
    return CheckedPending(device, 2);
  }
  // The parts' model ids in recorded order.
  static std::vector<uint64_t> Models(const std::vector<GrTypedRecord>& records) {
    std::vector<uint64_t> out;
    for (const GrTypedRecord& r : records) {
      if (r.type == GR_CMD_DRAW_GEOSET_PART || r.type == GR_CMD_DRAW_DYNASET_PART) out.push_back(r.fields[MODEL]);
    }
    return out;
  }
  static std::vector<uint32_t> Types(const std::vector<GrTypedRecord>& records) {
    std::vector<uint32_t> out;
    for (const GrTypedRecord& r : records) out.push_back(r.type);
    return out;
  }
  static std::vector<uint64_t> FieldOf(const std::vector<GrTypedRecord>& records, Field f) {
    std::vector<uint64_t> out;
    for (const GrTypedRecord& r : records) {
      if (r.type == GR_CMD_DRAW_GEOSET_PART || r.type == GR_CMD_DRAW_DYNASET_PART) out.push_back(r.fields[f]);
    }
    return out;
  }

  CIGrDevice* device = nullptr;
  std::deque<GrRenderPart> parts;  // stable addresses
  std::vector<HGrLight> lights;
};

TEST_F(GrRenderListTest, NoPartsRecordNothing) {
  EXPECT_TRUE(Record().empty());
  EXPECT_TRUE(Record(GR_RENDER_KEEP_DEPTHS).empty());
}

TEST_F(GrRenderListTest, EachModeSortsByItsKeys) {
  // Mode 2 (order 5): back to front; equal depths by state, texture list, camera.
  Part(5, 2, 1, 0.5f);   // 1
  Part(5, 1, 2, 0.5f);   // 2
  Part(5, 1, 1, 0.5f, 4);  // 3
  Part(5, 1, 1, 0.5f, 2);  // 4
  Part(5, 9, 9, 0.9f);   // 5: farthest first
  // Mode 1 (order 1): a state whose nearest part is nearer comes first, even with a higher id.
  Part(1, 8, 1, 0.7f);   // 6
  Part(1, 7, 1, 0.8f);   // 7
  Part(1, 8, 1, 0.9f, 4);  // 8: state 8's nearest is 0.2 (part 9), so with it
  Part(1, 8, 2, 0.2f);   // 9
  // Mode 3 (order 12): state, texture list, camera; depth ignored.
  Part(12, 3, 1, 0.1f);  // 10
  Part(12, 2, 5, 0.9f);  // 11
  std::vector<GrTypedRecord> r = Record();
  // Within state 8, texture list 1 (nearest 0.1, part 10's) before list 2
  // (nearest 0.2): the tables span every bucket.
  EXPECT_EQ(Models(r), (std::vector<uint64_t>{6, 8, 9, 7, 5, 4, 3, 2, 1, 11, 10}));
}

// See-through parts of one depth go by when their state, texture list and
// camera were made, whatever slots (ids) those took over, and then in the
// order they were gathered: the same picture whatever was made and freed
// before.
TEST_F(GrRenderListTest, SeeThroughTiesGoByCreationThenGathering) {
  struct Row {
    uint32_t state;
    uint64_t stateSerial, texSerial, cameraSerial;
  };
  const Row rows[] = {
      {2, 30, 1, 1},  // 1: its state made last
      {9, 10, 1, 1},  // 2: a later object in an earlier slot's id... made first
      {9, 20, 2, 1},  // 3
      {9, 20, 1, 5},  // 4: same state, an earlier texture list
      {9, 20, 1, 4},  // 5
      {1, 20, 1, 4},  // 6: the same serials as 5 under another id: gathered after it
  };
  for (const Row& r : rows) {
    GrRenderPart* p = Part(5, r.state, 1, 0.5f);
    p->stateSerial = r.stateSerial, p->texListSerial = r.texSerial, p->cameraSerial = r.cameraSerial;
  }
  EXPECT_EQ(Models(Record()), (std::vector<uint64_t>{2, 5, 6, 4, 3, 1}));
}

TEST_F(GrRenderListTest, RecordsShareStatesAndNumberGroups) {
  Part(1, 4, 6, 0.3f);
  Part(1, 4, 6, 0.4f);  // same state and list: no 25, no 22
  Part(1, 4, 7, 0.5f);  // new list only
  Part(12, 5, 8, 0.1f);  // new order: new group; new state and list
  Part(12, 5, 8, 0.1f, 5);
  Part(15, 5, 8, 0.6f);  // mode 2: a group per part, with no 25 or 22
  Part(15, 5, 8, 0.5f);
  std::vector<GrTypedRecord> r = Record();
  EXPECT_EQ(Types(r), (std::vector<uint32_t>{21, 25, 22, 24, 24, 22, 24, 25, 22, 24, 24, 24, 24}));
  EXPECT_EQ(FieldOf(r, GROUP), (std::vector<uint64_t>{1, 1, 1, 2, 2, 3, 4}));
  ASSERT_EQ(r[0].fields.size(), 2u);
  EXPECT_EQ(r[0].fields[0], 0u) << "ambient";
  EXPECT_EQ(r[0].fields[1], 16u + 2 * 16 + 3 * 16 + 7 * 52u) << "total length";
  EXPECT_EQ(r[1].fields, (std::vector<uint64_t>{4, 0}));
}

TEST_F(GrRenderListTest, HalvedColoursAndDynamicParts) {
  struct Row {
    uint32_t flags, color, want;
  } rows[] = {
      {0, 0xFF0180FE, 0xFF0180FE},
      {GR_CREATOR_HALF_COLOR, 0xFF0180FE, 0x7F00407F},
      {GR_CREATOR_HALF_COLOR, 0x01FF0100, 0x007F0000},
  };
  for (const Row& row : rows) {
    GrRenderPart* p = Part(3, 1, 1, 0.5f);
    p->creatorFlags = row.flags;
    p->color = row.color;
  }
  HGrDynaset dyn = GrDynasetCreate(GR_FVF_POSITION, 0);
  GrRenderPart* d = Part(4, 1, 1, 0.5f);
  d->dynamicId = GrGeometryFromHandle(dyn)->id;
  d->geosetId = GR_ID_NONE;
  std::vector<GrTypedRecord> r = Record();
  std::vector<uint64_t> colours = FieldOf(r, COLOUR);
  ASSERT_EQ(colours.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(colours[i], rows[i].want) << i;
  EXPECT_EQ(r.back().type, GR_CMD_DRAW_DYNASET_PART);
  EXPECT_EQ(r.back().fields[GEOMETRY], d->dynamicId);
  EXPECT_EQ(r.back().fields[FLAGS], 0u);
  GrRenderListClear();
  device->commands[2].SetCount(0);
  HandleClose(dyn);
}

TEST_F(GrRenderListTest, BatchesEndWhereLightsRunOut) {
  uint32_t white = 0xFFFFFF;
  for (int i = 0; i < 33; ++i) lights.push_back(GrLightCreate(GR_LIGHT_DIRECTIONAL, &white, 1));
  GrRenderPart* a = Part(1, 2, 3, 0.1f);
  GrRenderPart* b = Part(1, 2, 3, 0.2f);
  a->stateFlags = b->stateFlags = GR_STATE_LIT;
  std::vector<GrTypedRecord> r = Record();
  // 32 lights, a's batch, then b's batch: its own 25 and 22 though nothing changed.
  std::vector<uint32_t> types = Types(r);
  EXPECT_EQ(std::count(types.begin(), types.end(), GR_CMD_SET_LIGHT), 32);
  std::vector<uint32_t> draws(types.begin() + 32, types.end());
  EXPECT_EQ(draws, (std::vector<uint32_t>{21, 25, 22, 24, 21, 25, 22, 24}));
  EXPECT_EQ(FieldOf(r, LIGHTS), (std::vector<uint64_t>{0xFFFFFFFF, 0xFFFFFFFF}));
  EXPECT_EQ(FieldOf(r, GROUP), (std::vector<uint64_t>{1, 1})) << "groups count per batch";
}

TEST_F(GrRenderListTest, WhichPartsGetLights) {
  uint32_t white = 0xFFFFFF;
  lights.push_back(GrLightCreate(GR_LIGHT_DIRECTIONAL, &white, 1));
  HGrDynaset bare = GrDynasetCreate(GR_FVF_POSITION, 0);
  HGrDynaset normals = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_NORMAL, 0);
  GrRenderPart* unlit = Part(1, 1, 1, 0.1f);
  GrRenderPart* lit = Part(1, 2, 1, 0.2f);
  GrRenderPart* litBare = Part(1, 3, 1, 0.3f);
  GrRenderPart* litNormals = Part(1, 4, 1, 0.4f);
  lit->stateFlags = litBare->stateFlags = litNormals->stateFlags = GR_STATE_LIT;
  litBare->dynamicId = GrGeometryFromHandle(bare)->id;
  litNormals->dynamicId = GrGeometryFromHandle(normals)->id;
  Record();
  EXPECT_EQ(unlit->lightMask, 0u);
  EXPECT_EQ(lit->lightMask, 1u);
  EXPECT_EQ(litBare->lightMask, 0u) << "no normal";
  EXPECT_EQ(litNormals->lightMask, 1u);
  GrDeviceSetDebugView(nullptr, 2);  // a debug view object lights unlit states too
  Record();
  EXPECT_EQ(unlit->lightMask, 1u);
  EXPECT_EQ(litBare->lightMask, 0u);
  GrDeviceSetDebugView(nullptr, 0);
  GrRenderListClear();
  device->commands[2].SetCount(0);
  HandleClose(bare);
  HandleClose(normals);
}

TEST_F(GrRenderListTest, KeptDepthTablesFeedTheTwentyTwos) {
  Part(1, 1, 2, 0.25f);
  Part(1, 1, 3, 0.5f);
  Record();
  EXPECT_EQ(GrRenderListTexDepths()[2], 0.25f);
  GrRenderListClear();
  parts.clear();
  Part(1, 1, 3, 0.9f);   // listed in the last computing call: its old depth
  Part(1, 1, 0, 0.9f);   // an entry that call did not list: +infinity
  Part(1, 1, 60, 0.9f);  // beyond the tables: grown with 0
  std::vector<GrTypedRecord> r = Record(GR_RENDER_KEEP_DEPTHS);
  std::map<uint64_t, float> depth;
  for (const GrTypedRecord& rec : r) {
    if (rec.type == GR_CMD_DRAW_STATE) depth[rec.fields[0]] = std::bit_cast<float>(uint32_t(rec.fields[1]));
  }
  EXPECT_EQ(depth, (std::map<uint64_t, float>{{0, kInf}, {3, 0.5f}, {60, 0.0f}}));
  // Computing again: every entry +infinity unless a listed part lowers it.
  Record();
  EXPECT_EQ(GrRenderListTexDepths()[2], kInf);
  EXPECT_EQ(GrRenderListTexDepths()[60], 0.9f);
  EXPECT_EQ(GrRenderListStateDepths()[1], 0.9f);
}

TEST_F(GrRenderListTest, SteadyFramesAllocateNothing) {
  uint32_t white = 0xFFFFFF;
  lights.push_back(GrLightCreate(GR_LIGHT_DIRECTIONAL, &white, 1));
  for (uint32_t i = 0; i < 200; ++i) {
    GrRenderPart* p = Part(1 + i % 16, i % 7, i % 11, float(i % 13) / 16);
    p->stateFlags = i % 2 ? GR_STATE_LIT : 0;
  }
  auto frame = [&] {
    device->commands[2].SetCount(0);
    GrRenderListRecord(device, 0);
    GrLightSlotsReleaseHook(device->id);
  };
  frame();
  AllocCounter counter;
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(counter.Stop().allocs, 0u);
}

}  // namespace
