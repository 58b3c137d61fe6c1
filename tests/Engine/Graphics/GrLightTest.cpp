// Lights, zones and the light-slot cache, decoded through the capture back end.
#include "Engine/Graphics/GrLightInternal.h"

#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/graphics/GrFixture.h"

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A new point light already has this range and radius, so setting kInf again in the slot-cache
// test changes nothing.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds a cube-shaped bound. The sphere radius is half times the square root of 3, the distance
// from the centre to a corner, so half 10 gives about 17.32 with extents of 10.
GrBound BoundAt(float x, float y, float z, float half) { return {{x, y, z}, half * 1.7320508f, {half, half, half}}; }

// Owns the handles its helpers create, so a test that closes a light or zone itself has to create
// it directly. The mask helpers read live slot numbers from the light objects, which have a
// meaning only once a choice has given the light a slot.
class GrLightTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    device = GrDeviceFromHandle(MakeDevice());
  }
  // Takes things down in the reverse order: lights close before the zones they may have been
  // created in, the module's light state is reset next, and the base fixture goes last.
  void TearDown() override {
    for (HGrLight h : m_lights) HandleClose(h);
    for (HGrLightZone h : m_zones) HandleClose(h);
    GrLightTestReset();
    GrFixture::TearDown();
  }

  // A null zone puts the light in the default zone.
  HGrLight Light(uint32_t type, uint32_t color = 0x00FF8001, HGrLightZone zone = nullptr) {
    HGrLight h = zone ? GrLightCreateInZone(zone, type, &color, 1.0f) : GrLightCreate(type, &color, 1.0f);
    // A refused type gives a null handle, which is kept off the list so that TearDown does not
    // close it.
    if (h) m_lights.push_back(h);
    return h;
  }
  // The light is created with an infinite radius and bounded only by the range call at the end.
  // That call is what lets a zone with an area move it from the member list to its index.
  HGrLight Point(float x, float y, float radius, HGrLightZone zone) {
    HGrLight h = Light(GR_LIGHT_POINT, 0x00FFFFFF, zone);
    GrLightSetPosition(h, {x, y, 0}, 0);
    GrLightSetRange(h, radius, radius);
    return h;
  }
  HGrLightZone Zone(uint32_t flags) {
    m_zones.push_back(GrLightZoneCreate(flags));
    return m_zones.back();
  }
  CIGrLight* Obj(HGrLight h) { return static_cast<CIGrLight*>(HandleGetObject(h, HandleKey("grlt"))); }
  CIGrLightZone* ZoneObj(HGrLightZone h) { return static_cast<CIGrLightZone*>(HandleGetObject(h, HandleKey("grlz"))); }

  // The command-29 records waiting in the device's array 2, which must pass the stream checker.
  std::vector<GrTypedRecord> SetLights() {
    std::vector<GrTypedRecord> out;
    // Reading does not drain the array, so callers can compare the counts before and after a
    // choice.
    for (const GrTypedRecord& r : CheckedPending(device, 2)) {
      if (r.type == GR_CMD_SET_LIGHT) out.push_back(r);
    }
    return out;
  }
  // The light mask of one part choice (the batch mask carried along).
  int Choose(CIGrLightZone* zone, const GrBound& bound, uint32_t* partMask, uint32_t* batchMask) {
    // No extra zone is given, and the 1 allows point lights. Each choice overwrites the part mask,
    // while the batch mask gathers the slots of all parts until the caller sets it to 0.
    return GrLightChoose(device, zone, nullptr, bound, 1, partMask, batchMask);
  }
  // Starts a fresh batch on each call, so earlier calls hold no slots against this one, and
  // expects that every light found gets a slot.
  uint32_t MaskOf(CIGrLightZone* zone, const GrBound& bound) {
    uint32_t part = 0, batch = 0;
    EXPECT_EQ(Choose(zone, bound, &part, &batch), 1);
    return part;
  }
  // The slot is read at the moment of the call, so the light needs one from a choice first. Slots
  // run from 0 to 31 and fit the 32-bit mask.
  uint32_t Bit(HGrLight h) { return 1u << Obj(h)->slot; }
  // An empty scene is enough to make the device release every slot. The capture is then emptied so
  // that later checks start from nothing.
  void EndScene() {
    GrDeviceBeginScene(nullptr);
    GrDeviceEndScene(nullptr);
    capture->Clear();
  }

  CIGrDevice* device = nullptr;

 private:
  std::vector<HGrLight> m_lights;
  std::vector<HGrLightZone> m_zones;
};

// Record fields are 64 bits wide and hold a float's bit pattern in the low half, so the bits are
// reinterpreted, not converted: 0x3F800000 reads as 1.0.
float F(uint64_t field) { return std::bit_cast<float>(static_cast<uint32_t>(field)); }

TEST_F(GrLightTest, SetLightCarriesDiffuseAmbientPlaceRangeAndRadius) {
  HGrLight point = Light(GR_LIGHT_POINT, 0x7F0080FF);  // blue 0xFF, green 0x80, red 0x00
  uint32_t ambient = 0x00000033;
  // Sets the ambient colour with its own scale of 2 and leaves the diffuse colour and its scale of
  // 1 from creation alone.
  GrLightSetColor(point, &ambient, 2.0f);
  GrLightSetPosition(point, {1, 2, 3}, 0);
  GrLightSetRange(point, 500, 40);
  // A type that is neither directional nor point yields a null handle, not an assert.
  EXPECT_EQ(GrLightCreate(2, &ambient, 1.0f), nullptr);
  ASSERT_EQ(MaskOf(nullptr, BoundAt(0, 0, 0, 10)), Bit(point));
  std::vector<GrTypedRecord> set = SetLights();
  ASSERT_EQ(set.size(), 1u);
  const std::vector<uint64_t>& f = set[0].fields;
  // The fields are the slot, the type, three diffuse and three ambient components, three of
  // position, then range and radius.
  ASSERT_EQ(f.size(), 13u);
  EXPECT_EQ(f[0], Obj(point)->slot);
  EXPECT_EQ(f[1], GR_LIGHT_POINT);
  // Components go out lowest byte first, scaled by about 1/255. The comparison is exact, so the
  // factors are multiplied in this order to match to the last bit.
  EXPECT_EQ(F(f[2]), 255 * 1.0f * 0.003921569f);
  EXPECT_EQ(F(f[3]), 128 * 1.0f * 0.003921569f);
  EXPECT_EQ(F(f[4]), 0.0f);
  // 0x33 is 51, and 51 * 2 / 255 is about 0.4, so the scale is applied before the component is
  // sent.
  EXPECT_EQ(F(f[5]), 0x33 * 2.0f * 0.003921569f);
  EXPECT_EQ(F(f[6]), 0.0f);
  EXPECT_EQ((std::vector<float>{F(f[8]), F(f[9]), F(f[10]), F(f[11]), F(f[12])}),
            (std::vector<float>{1, 2, 3, 500, 40}));
  EndScene();
  for (const GrTypedRecord& r : capture->Records()) EXPECT_NE(r.type, GR_CMD_SET_LIGHT) << "flushed already";
}

TEST_F(GrLightTest, SlotCacheSendsALightOnlyWhenTheBackEndLacksIt) {
  HGrLight a = Light(GR_LIGHT_DIRECTIONAL), b = Light(GR_LIGHT_POINT);
  GrBound bound = BoundAt(0, 0, 0, 1);
  // Makes one choice in a fresh batch and returns the slots of the records it added. Older records
  // are still pending, so only those past the earlier count belong to this choice.
  auto sends = [&] {
    size_t before = SetLights().size();
    MaskOf(nullptr, bound);
    std::vector<GrTypedRecord> all = SetLights();
    std::vector<uint64_t> slots;
    for (size_t i = before; i < all.size(); ++i) slots.push_back(all[i].fields[0]);
    return slots;
  };
  EXPECT_EQ(sends().size(), 2u);
  EXPECT_TRUE(sends().empty()) << "both still own their slots";
  GrLightSetRange(b, kInf, kInf);  // unchanged: keeps the slot
  // A new point light lies at the origin and a is already enabled, so these calls change nothing
  // either and must not cost a slot.
  GrLightSetPosition(b, {0, 0, 0}, 0);
  GrLightEnable(a);
  EXPECT_TRUE(sends().empty());
  // A real change gives up the slot, and the next choice sends this light again but not the other
  // one.
  GrLightSetRange(b, 100, 100);
  EXPECT_EQ(sends(), (std::vector<uint64_t>{Obj(b)->slot}));
  uint32_t white = 0xFFFFFF;
  GrLightSetDiffuse(a, &white, 0.5f);
  EXPECT_EQ(sends(), (std::vector<uint64_t>{Obj(a)->slot}));
  EndScene();  // every slot released
  EXPECT_EQ(GrLightSlotOwner(Obj(a)->slot), nullptr);
  EXPECT_EQ(sends().size(), 2u);
  // A released entry goes to the front and is the next one taken by a light
  // whose previous slot another light owns.
  HGrLight c = Light(GR_LIGHT_DIRECTIONAL);
  GrLightDisable(b);
  // Sets up the clash by hand: c looks first at its last slot, finds a there, and has to take the
  // entry at the front, the one b has just given up. The owner a must not be pushed out.
  Obj(c)->slot = Obj(a)->slot;
  EXPECT_EQ(GrLightRecordSlot(device, Obj(c), 0), Obj(b)->slot);
  EXPECT_EQ(GrLightSlotOwner(Obj(a)->slot), Obj(a));
}

TEST_F(GrLightTest, BatchRunsOutAtTheThirtyThirdSlot) {
  std::vector<HGrLight> lights;
  // Directional lights have no place, so every part wants all 33 whatever its bound.
  for (int i = 0; i < 33; ++i) lights.push_back(Light(GR_LIGHT_DIRECTIONAL));
  GrBound bound = BoundAt(0, 0, 0, 1);
  uint32_t part = 0, batch = 0;
  // The batch's first part: 32 slots, then no slot for the 33rd.
  EXPECT_EQ(Choose(nullptr, bound, &part, &batch), 0);
  // A failed choice still fills both masks with the 32 lights that did get a slot.
  EXPECT_EQ(part, 0xFFFFFFFFu);
  EXPECT_EQ(batch, 0xFFFFFFFFu);
  EXPECT_EQ(SetLights().size(), 32u);
  // A second part fails in the same batch and sends nothing new.
  EXPECT_EQ(Choose(nullptr, bound, &part, &batch), 0);
  EXPECT_EQ(SetLights().size(), 32u);
  // With one light fewer, a fresh batch takes the light left out, once.
  GrLightDisable(lights[32]);
  // Clearing the batch mask starts a new batch, in which slots may be taken again.
  batch = 0;
  EXPECT_EQ(Choose(nullptr, bound, &part, &batch), 1);
  EXPECT_EQ(part, 0xFFFFFFFFu);
  // The 33 records are the earlier 32 plus one. So the disabled light was among those served
  // before, and the entry it gave up went to the light left out.
  std::vector<GrTypedRecord> set = SetLights();
  EXPECT_EQ(set.size(), 33u) << "the light left out before is sent once";
  EXPECT_EQ(GrLightFrameMaximum(), 32u) << "failed choices leave the maximum alone";
  // Present moves the frame's maximum into counter 5 as the last frame's value and starts the new
  // frame from 0.
  GrDevicePresent(nullptr);
  EXPECT_EQ(GrPerfGetCounter(5, GR_PERF_LAST_FRAME), 32u);
  EXPECT_EQ(GrLightFrameMaximum(), 0u);
}

TEST_F(GrLightTest, ZonesChooseOwnCurrentAndDefaultLights) {
  HGrLight def = Light(GR_LIGHT_DIRECTIONAL);
  // Flag 0 lets a zone add the default zone's lights to its own; the exclusive flag keeps them
  // out.
  HGrLightZone open = Zone(0), exclusive = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
  HGrLight inOpen = Light(GR_LIGHT_DIRECTIONAL, 1, open);
  HGrLight inExclusive = Light(GR_LIGHT_DIRECTIONAL, 2, exclusive);
  GrBound bound = BoundAt(0, 0, 0, 1);
  EXPECT_EQ(MaskOf(ZoneObj(exclusive), bound), Bit(inExclusive));
  EXPECT_EQ(MaskOf(ZoneObj(open), bound), Bit(inOpen) | Bit(def));
  EXPECT_EQ(MaskOf(nullptr, bound), Bit(def)) << "the current zone is the default zone";
  GrLightZoneSetCurrent(exclusive);
  EXPECT_EQ(MaskOf(nullptr, bound), Bit(inExclusive));
  GrLightZoneResetCurrent();
  EXPECT_EQ(MaskOf(nullptr, bound), Bit(def));
  // Point lights only where the part allows them, and only when their box reaches it.
  HGrLight near = Point(0, 0, 10, open), far = Point(100, 0, 10, open);
  uint32_t part = 0, batch = 0;
  // With 0 for point lights, near is left out even though its box, -10 to 10, holds the whole
  // part. The next choice allows them and finds near, but not far, whose box starts at x = 90.
  EXPECT_EQ(GrLightChoose(device, ZoneObj(open), nullptr, bound, 0, &part, &batch), 1);
  EXPECT_EQ(part, Bit(inOpen) | Bit(def));
  EXPECT_EQ(MaskOf(ZoneObj(open), bound), Bit(inOpen) | Bit(def) | Bit(near));
  (void)far;
  // An extra zone comes first.
  EXPECT_EQ(GrLightChoose(device, ZoneObj(exclusive), ZoneObj(open), bound, 1, &part, &batch), 1);
  // The default light is missing because the main zone is exclusive; the extra zone being open
  // does not bring it back. The mask left in part from the choices above is replaced, not added
  // to.
  EXPECT_EQ(part, Bit(inOpen) | Bit(near) | Bit(inExclusive));
}

TEST_F(GrLightTest, IndexedZoneFindsBoundedPointLightsByPlace) {
  HGrLightZone zone = Zone(0);
  const float area[4] = {0, 0, 9900, 9900};  // 7 x 7 cells of 1536, the last one partial
  HGrLight unbounded = Light(GR_LIGHT_POINT, 3, zone);  // infinite radius: stays listed
  HGrLight early = Point(500, 500, 100, zone);           // indexed when the area comes
  // Factor 16 makes cells of 1536, which is 96 per unit of the factor. 9900 / 1536 is about 6.4
  // and rounds up to 7 cells a side.
  GrLightZoneSetArea(zone, area, 16);
  CIGrLightZone* z = ZoneObj(zone);
  ASSERT_NE(z->index, nullptr);
  // A linked light is tested by every choice in the zone, while an unlinked one is reached through
  // the index cells. An infinite radius fits no set of cells, so that light has to stay linked.
  EXPECT_TRUE(ListLinkIsLinked(&Obj(unbounded)->listLink));
  EXPECT_FALSE(ListLinkIsLinked(&Obj(early)->listLink));
  HGrLight edge = Point(9700, 9700, 50, zone);  // in the last partial column and row
  // The expected lights are small flags rather than slot bits, since slots are not known until the
  // choice has run. In the second row the part starts at x = 630 and the early light's box ends at
  // 600, so sharing a cell is not enough.
  struct Row {
    GrBound bound;
    uint32_t lights;  // 1 early, 2 edge
  } rows[] = {
      {BoundAt(500, 500, 0, 20), 1},
      {BoundAt(650, 500, 0, 20), 0},   // same cell, box missed
      {BoundAt(9700, 9650, 0, 10), 2},
      {BoundAt(5000, 5000, 0, 10), 0},
  };
  for (const Row& row : rows) {
    uint32_t got = MaskOf(z, row.bound);  // first: the slots are given by the choice
    // An infinite radius reaches every box, so this light belongs to each row's result.
    uint32_t want = Bit(unbounded);
    if (row.lights & 1) want |= Bit(early);
    if (row.lights & 2) want |= Bit(edge);
    EXPECT_EQ(got, want) << row.bound.centre.x;
  }
  // Moved across cells, it is found at its new place only.
  GrLightSetPosition(early, {4000, 6000, 0}, 0);
  // The light went from cell (0, 0) to cell (2, 3), as 4000 / 1536 is 2.6 and 6000 / 1536 is 3.9.
  // An entry left in the old cell, or none in the new one, would fail one of these two checks.
  EXPECT_EQ(MaskOf(z, BoundAt(500, 500, 0, 20)), Bit(unbounded));
  EXPECT_EQ(MaskOf(z, BoundAt(4050, 6000, 0, 20)), Bit(unbounded) | Bit(early));
  // Disabled lights leave the index; enabled again, they return.
  GrLightDisable(early);
  EXPECT_EQ(MaskOf(z, BoundAt(4050, 6000, 0, 20)), Bit(unbounded));
  GrLightEnable(early);
  EXPECT_EQ(MaskOf(z, BoundAt(4050, 6000, 0, 20)), Bit(unbounded) | Bit(early));
  // A new area keeps every light: those of the old index too.
  const float moved[4] = {3000, 3000, 7000, 7000};
  // The new area still covers the early light at (4000, 6000), but no longer the edge light at
  // (9700, 9700).
  GrLightZoneSetArea(zone, moved, 8);
  EXPECT_EQ(MaskOf(z, BoundAt(4050, 6000, 0, 20)), Bit(unbounded) | Bit(early));
}

TEST_F(GrLightTest, OversizedAreaLogsAndKeepsLightsUnindexed) {
  HGrLightZone zone = Zone(0);
  HGrLight light = Point(100, 100, 50, zone);
  const float small[4] = {0, 0, 1000, 1000};
  // Cells are 192 wide with factor 2, so this area needs 6 a side and gets an index.
  GrLightZoneSetArea(zone, small, 2);
  ASSERT_NE(ZoneObj(zone)->index, nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first area needs 600 cells along x, above the limit of 512. The other two have no finite
  // cell count at all.
  const float refused[][4] = {{0, 0, 600 * 192.0f, 1000}, {0, 0, kInf, 1000}, {nan, 0, 1000, 1000}};
  for (const auto& area : refused) {
    // The index is built again for each row, so that finding none afterwards proves the refused
    // call dropped it.
    GrLightZoneSetArea(zone, small, 2);
    ASSERT_NE(ZoneObj(zone)->index, nullptr);
    // Empties the log so that exactly one line, from the refused call, is left to count.
    TakeLog();
    GrLightZoneSetArea(zone, area, 2);
    EXPECT_EQ(ZoneObj(zone)->index, nullptr);
    std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("keeps no index"), std::string::npos) << log[0];
    if (area[2] == 600 * 192.0f) EXPECT_NE(log[0].find("above 512"), std::string::npos) << log[0];
  }
  // A bad cell factor is fatal, unlike a bad area, which is only logged.
  EXPECT_XQ_ASSERT(GrLightZoneSetArea(zone, small, 24), "cell factor");
  EXPECT_EQ(MaskOf(ZoneObj(zone), BoundAt(100, 100, 0, 5)), Bit(light));
  // Without an index the light is back on the member list, where its box is still tested: it ends
  // at 150 and this part starts at 495.
  EXPECT_EQ(MaskOf(ZoneObj(zone), BoundAt(500, 500, 0, 5)), 0u);
}

TEST_F(GrLightTest, CloneCopiesEveryEnabledLight) {
  HGrLightZone zone = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
  const float area[4] = {0, 0, 3000, 3000};
  GrLightZoneSetArea(zone, area, 2);
  HGrLight dir = Light(GR_LIGHT_DIRECTIONAL, 0x102030, zone);
  HGrLight point = Point(200, 200, 30, zone);
  HGrLight off = Light(GR_LIGHT_DIRECTIONAL, 4, zone);
  GrLightDisable(off);
  // The clone comes back as a bare object with a reference the caller has to release, so it is not
  // put on the fixture's list.
  CIGrLightZone* clone = GrLightZoneClone(ZoneObj(zone));
  ASSERT_NE(clone->index, nullptr);
  EXPECT_EQ(clone->flags, GR_LIGHT_ZONE_EXCLUSIVE);
  // The member list counts the point light as well, although the area could hold it in the index.
  // The disabled light is not copied.
  uint32_t members = 0;
  for (CIGrLight* l : clone->members) {
    ++members;
    EXPECT_NE(GrLightSlotOwner(l->slot), l) << "a clone owns no cache entry";
  }
  EXPECT_EQ(members, 2u);
  size_t before = SetLights().size();
  // The clone's lights are given slots only now, so the test counts bits and reads the new records
  // instead of naming slots.
  EXPECT_EQ(std::popcount(MaskOf(clone, BoundAt(200, 200, 0, 5))), 2);
  std::vector<GrTypedRecord> set = SetLights();
  ASSERT_EQ(set.size(), before + 2);
  EXPECT_EQ(set[before].fields[1], GR_LIGHT_DIRECTIONAL);
  EXPECT_EQ(F(set[before + 1].fields[12]), 30.0f);
  clone->Release();
  // Owners are compared as pointers and not dereferenced, because an entry still naming a released
  // light would point at freed memory.
  for (uint32_t s = 0; s < GR_LIGHT_SLOTS; ++s) {
    CIGrLight* owner = GrLightSlotOwner(s);
    EXPECT_TRUE(owner == nullptr || owner == Obj(dir) || owner == Obj(point)) << "a destroyed clone in slot " << s;
  }
}

TEST_F(GrLightTest, DestroyedZonesAndLightsLeaveNothingBehind) {
  // Created without the fixture's helpers, since this test closes both handles itself and TearDown
  // would close them a second time.
  HGrLightZone zone = GrLightZoneCreate(0);
  GrLightZoneSetCurrent(zone);
  EXPECT_EQ(GrLightZoneGetCurrent(), ZoneObj(zone));
  uint32_t c = 0xFF;
  HGrLight light = GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, &c, 1);
  MaskOf(nullptr, BoundAt(0, 0, 0, 1));
  // Saved now because the light object must not be read once its handle is closed.
  uint32_t slot = Obj(light)->slot;
  HandleClose(light);
  EXPECT_EQ(GrLightSlotOwner(slot), nullptr);
  HandleClose(zone);  // the last reference: the current zone falls back
  EXPECT_EQ(GrLightZoneGetCurrent(), GrLightZoneGetDefault());
}

TEST_F(GrLightTest, CallerContractsAreFatal) {
  HGrLight dir = Light(GR_LIGHT_DIRECTIONAL), point = Light(GR_LIGHT_POINT);
  EXPECT_XQ_ASSERT(GrLightSetRange(dir, 1, 1), "not a point light");
  EXPECT_XQ_ASSERT(GrLightSetPosition(dir, {1, 1, 1}, 0), "not a point light");
  EXPECT_XQ_ASSERT(GrLightSetDirection(point, {1, 1, 1}, 0), "not a directional light");
  EXPECT_XQ_ASSERT(GrLightEnable(nullptr), "null light");
  // Directions are turned, positions moved, by the top of the object stack;
  // directions are stored normalised (the fast root: about 0.5 %).
  GrMatrix swap{{{0, 1, 0, 5}, {1, 0, 0, 6}, {0, 0, 1, 7}}, 0};
  GrTransPush(GR_STACK_OBJECT);
  GrTransLoadTop(GR_STACK_OBJECT, swap);
  GrLightSetDirection(dir, {3, 0, 0}, 1);
  GrLightSetPosition(point, {1, 2, 3}, 1);
  GrTransPop(GR_STACK_OBJECT, 1);
  // A directional light keeps its direction in the same member that holds a point light's
  // position.
  Vec3 d = Obj(dir)->position;
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_NEAR(d.y, 1, 6e-3);
  Vec3 p = Obj(point)->position;
  EXPECT_EQ((std::vector<float>{p.x, p.y, p.z}), (std::vector<float>{7, 7, 10}));
  GrLightSetDirection(dir, {0, 0, 0}, 0);  // no direction: zero, not a crash
  EXPECT_EQ(Obj(dir)->position.z, 0.0f);
}

// Moving lights, choices from an indexed zone and scene ends reuse what the
// first frame made.
TEST_F(GrLightTest, SteadyFramesAllocateNothing) {
  HGrLightZone zone = Zone(0);
  const float area[4] = {0, 0, 6000, 6000};
  GrLightZoneSetArea(zone, area, 4);
  std::vector<HGrLight> lights;
  // The lights start at x = 500 to 4700, well inside the area, and stay inside when an odd frame
  // adds 700.
  for (int i = 0; i < 8; ++i) lights.push_back(Point(500.0f + 600 * i, 3000, 400, zone));
  Light(GR_LIGHT_DIRECTIONAL);
  auto frame = [&](int n) {
    GrDeviceBeginScene(nullptr);
    // Cells are 384 wide with factor 4, so a shift of 700 takes each light to other cells and the
    // index has to relink it in every frame.
    for (int i = 0; i < 8; ++i) GrLightSetPosition(lights[i], {500.0f + 600 * i + (n % 2) * 700, 3000, 0}, 0);
    uint32_t part = 0, batch = 0;
    for (int k = 0; k < 40; ++k) {
      if (!Choose(ZoneObj(zone), BoundAt(150.0f * k, 3000, 0, 200), &part, &batch)) batch = 0;
    }
    GrDeviceEndScene(nullptr);
  };
  // One even and one odd frame visit both sets of places before counting starts.
  frame(0);
  frame(1);
  capture->Clear();
  AllocCounter counter;
  for (int n = 0; n < 6; ++n) frame(n);
  EXPECT_EQ(counter.Stop().allocs, 0u);
}

// Lights put in a zone's index after its first choice, many in one place:
// the next choice there gathers them all without a heap call.
TEST_F(GrLightTest, AChoiceAmongMoreIndexedLightsThanEverAllocatesNothing) {
  HGrLightZone zone = Zone(0);
  const float area[4] = {0, 0, 6000, 6000};
  GrLightZoneSetArea(zone, area, 4);
  // All 40 lights lie between x = 3000 and 3009 and reach the part below, but only 32 can get a
  // slot.
  for (int i = 0; i < 40; ++i) Point(3000.0f + float(i % 10), 3000, 400, zone);  // every slot taken
  uint32_t part = 0, batch = 0;
  const GrBound bound = BoundAt(3000, 3000, 0, 200);
  GrDeviceBeginScene(nullptr);
  // The result is not checked, because a choice among 40 lights cannot succeed. It is here to make
  // whatever a first choice makes.
  Choose(ZoneObj(zone), bound, &part, &batch);
  GrDeviceEndScene(nullptr);
  for (int i = 0; i < 400; ++i) Point(3000.0f + float(i % 10), 3000, 400, zone);
  GrDeviceBeginScene(nullptr);
  part = batch = 0;
  // Counting starts after the 400 extra lights are in, so their own allocations do not count, only
  // those of a choice among 440.
  AllocCounter counter;
  Choose(ZoneObj(zone), bound, &part, &batch);
  const MemTestCounts counts = counter.Stop();
  // Reallocations count too, since a gathering buffer that grows would show up there.
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  GrDeviceEndScene(nullptr);
}

}  // namespace
