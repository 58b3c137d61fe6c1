// Geometry objects and dynasets: construction forms, locks, bounds, and the
// back end's reads through callback slots 10 to 13.
#include "Engine/Graphics/GrGeoInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using GrDynasetTest = GrFixture;

// The cast gives null when the handle's geometry is of another kind, and the tests dereference the
// result unchecked, so pass only dynaset handles.
CIGrDynaset* Object(HGrDynaset h) { return dynamic_cast<CIGrDynaset*>(GrGeometryFromHandle(h)); }

// A kind with several groups, as the cloth builds itself.
struct MultiGroup : CIGrGeometry {
  using CIGrGeometry::CIGrGeometry;
  uint32_t VertexFormat() override { return 0x1; }
  // The test reads only group, bounds and id state, so the drawing overrides can stay empty.
  void Output(uint32_t, void*, uint32_t, uint32_t, uint16_t*, const GrMatrix*, const void*, int*,
              uint32_t) override {}
  uint32_t VertexCount() override { return 0; }
};

TEST_F(GrDynasetTest, ConstructionForms) {
  const uint32_t counts[2] = {1, 2}, list[3] = {4, 9, 2};
  // The counts split the list: the first group takes {4}, the second {9, 2}, so they must add up
  // to the list length, 3. The limit checked below is the highest entry plus one, 9 + 1 = 10.
  auto* multi = new MultiGroup(2, counts, 3, list);
  EXPECT_EQ(multi->groupCount, 2u);
  EXPECT_EQ(multi->transformLimit, 10u);
  EXPECT_EQ(multi->bounds.radius, 0.0f);
  EXPECT_EQ(multi->Value(), 0u);
  EXPECT_EQ(multi->IndexCount(), 0u);
  GrBound out[2] = {};
  out[1].radius = 5;
  multi->SetBounds({-1, -1, -1}, {1, 1, 1});
  multi->GroupBounds(out);
  // Reading the second entry shows that the single box given to SetBounds reaches groups beyond
  // the first.
  EXPECT_EQ(out[1].extents.x, 1.0f);
  // The id is copied now because the object is gone after the Release below.
  const uint32_t id = multi->id;
  EXPECT_EQ(GrCbLookup(GR_ID_GEOMETRY, id), multi);
  // A new object starts with a count of 0, so this one AddRef makes the next Release the last.
  multi->AddRef();
  multi->Release();  // destruction gives the id back
  EXPECT_FALSE(GrIdExists(GrIdManagerOf(GR_ID_GEOMETRY), id));

  // No group count means one; no lists mean one transform and index 0.
  auto* single = new MultiGroup(0, nullptr, 0, nullptr);
  const uint32_t *c, *l;
  single->TransformMap(&c, &l);
  EXPECT_EQ(single->groupCount, 1u);
  EXPECT_EQ(c[0], 1u);
  EXPECT_EQ(l[0], 0u);
  EXPECT_EQ(single->transformLimit, 1u);
  // No reference was ever taken, so the object is deleted directly.
  delete single;
  const uint32_t zero[2] = {1, 0};
  // Each group needs at least one transform; the 0 for the second group asserts.
  EXPECT_XQ_ASSERT(MultiGroup(2, zero, 0, nullptr), "GrGeom");
}

// One dynaset runs through the whole test, so each step relies on the lock state the previous one
// left.
TEST_F(GrDynasetTest, LocksCountsAndBounds) {
  HGrDynaset h = GrDynasetCreate(0x105, 0);
  const uint32_t id = Object(h)->id;
  EXPECT_EQ(g_grDdiCallbacks.geomGetFormat(id), 0x105u);
  EXPECT_EQ(g_grDdiCallbacks.geomGetVertexCount(id), 0u);
  EXPECT_EQ(g_grDdiCallbacks.geomGetIndexCount(id), 0u);
  EXPECT_EQ(Object(h)->bounds.radius, 0.0f);

  // Either lock first; each is independent of the other.
  uint16_t* idx = GrDynasetLockIndices(h, 300);
  float* v = static_cast<float*>(GrDynasetLockVertices(h, 10));
  idx[299] = 9;
  // A vertex of this format takes 32 bytes, or eight floats, so this is the first float of the
  // tenth and last vertex.
  v[9 * 8] = 1;
  GrDynasetUnlockIndices(h);
  EXPECT_EQ(GrDynasetUnlockVertices(h, {-1, -2, -3}, {1, 2, 3}), 0);
  EXPECT_EQ(g_grDdiCallbacks.geomGetVertexCount(id), 10u);
  EXPECT_EQ(g_grDdiCallbacks.geomGetIndexCount(id), 300u);
  EXPECT_EQ(Object(h)->bounds.extents.z, 3.0f);

  // A smaller lock keeps the capacity and the contents.
  const uint32_t capacity = Object(h)->vertexBytes.Capacity();
  v = static_cast<float*>(GrDynasetLockVertices(h, 2));
  // The count follows the new lock, falling from 320 bytes to 64.
  EXPECT_EQ(Object(h)->vertexBytes.Count(), 2u * 32);
  EXPECT_EQ(Object(h)->vertexBytes.Capacity(), capacity);
  // The refused second lock leaves the first one open, and the loop's first unlock closes it.
  EXPECT_XQ_ASSERT(GrDynasetLockVertices(h, 2), "GrGeom");
  // A corner beyond a million, or not a number, empties the bounds.
  for (Vec3 low : {Vec3{-2000000, 0, 0}, Vec3{NAN, 0, 0}}) {
    GrDynasetUnlockVertices(h, low, {1, 1, 1});
    EXPECT_EQ(Object(h)->bounds.radius, 0.0f);
    EXPECT_EQ(Object(h)->bounds.extents.x, 0.0f);
    // Locking again gives the next pass, and the unlock after the loop, an open lock to close.
    GrDynasetLockVertices(h, 2);
  }
  // The upper corner is checked too: one component just past a million empties the whole box.
  GrDynasetUnlockVertices(h, {0, 0, 0}, {1, 1, 1000001});
  EXPECT_EQ(Object(h)->bounds.extents.z, 0.0f);
  EXPECT_XQ_ASSERT(GrDynasetUnlockVertices(h, {0, 0, 0}, {1, 1, 1}), "GrGeom");
  EXPECT_XQ_ASSERT(GrDynasetUnlockIndices(h), "GrGeom");
  GrDynasetLockIndices(h, 1);
  EXPECT_XQ_ASSERT(GrDynasetLockIndices(h, 1), "GrGeom");
  GrDynasetUnlockIndices(h);

  // Setting no indices leaves a plain triangle list.
  const uint16_t three[3] = {0, 1, 0};
  GrDynasetSetIndices(h, 3, three);
  EXPECT_EQ(g_grDdiCallbacks.geomGetIndexCount(id), 3u);
  // A null pointer is accepted with a count of 0.
  GrDynasetSetIndices(h, 0, nullptr);
  EXPECT_EQ(g_grDdiCallbacks.geomGetIndexCount(id), 0u);
  HandleClose(h);
  EXPECT_FALSE(GrIdExists(GrIdManagerOf(GR_ID_GEOMETRY), id));
}

TEST_F(GrDynasetTest, OutputThroughTheCallbackTable) {
  HGrDynaset h = GrDynasetCreate(0x1, 0);
  const uint32_t id = Object(h)->id;
  float* v = static_cast<float*>(GrDynasetLockVertices(h, 3));
  for (int i = 0; i < 9; ++i) v[i] = float(i);
  GrDynasetUnlockVertices(h, {0, 0, 0}, {8, 8, 8});
  const uint16_t idx[3] = {2, 1, 0};
  GrDynasetSetIndices(h, 3, idx);

  MakeDevice();
  const CIGrCamera* camera = GrTransGetCamera();
  const DdiCallbacks& cb = g_grDdiCallbacks;
  const uint32_t n = cb.geomGetVertexCount(id), ni = cb.geomGetIndexCount(id), format = cb.geomGetFormat(id);
  // Format 0x1 takes three floats a vertex. Both buffers have one spare element, whose fill value
  // must survive to show that the output stops at the requested count.
  std::vector<float> vertices(n * 3 + 1, -1);
  std::vector<uint16_t> indices(ni + 1, 7);
  // Starting at -1 proves that the 0 expected below was written by the call.
  int pre = -1;
  cb.geomOutput(n, vertices.data(), format, ni, indices.data(), id, camera->id, nullptr, &pre, 0);
  EXPECT_EQ(pre, 0);
  EXPECT_EQ(vertices, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, -1}));
  EXPECT_EQ(indices, (std::vector<uint16_t>{2, 1, 0, 7}));

  // The request must match what the dynaset answered.
  EXPECT_XQ_ASSERT(cb.geomOutput(n + 1, vertices.data(), format, ni, indices.data(), id, camera->id, nullptr, &pre, 0),
                   "GrGeom");
  EXPECT_XQ_ASSERT(cb.geomOutput(n, vertices.data(), 0x5, ni, indices.data(), id, camera->id, nullptr, &pre, 0),
                   "GrGeom");
  EXPECT_XQ_ASSERT(cb.geomOutput(n, vertices.data(), format, 0, indices.data(), id, camera->id, nullptr, &pre, 0),
                   "GrGeom");
  // A missing camera state is logged, then fatal.
  TakeLog();
  EXPECT_XQ_ASSERT(cb.geomOutput(n, vertices.data(), format, ni, indices.data(), id, 4000, nullptr, &pre, 0), "grint");
  // The log was emptied just before the call, so only this failure's message is expected.
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"Dereferenced id object of type 3 is null.\n"});

  // A geoset's id is not a geometry object's.
  const float tri[9] = {};
  uint16_t three[3] = {0, 1, 2};
  CIGrGeoset* geoset = GrGeosetCreateObject(3, 0x1, const_cast<float*>(tri), 3, three, 0);
  HGrDynaset wrong = HandleCreate(geoset, "HGrGeoset", HandleKey("grgm"));
  // This drops the creator's reference, and the handle keeps the geoset alive until it is closed.
  geoset->Release();
  // The wrong kind is refused under the grint tag, whereas the lock state asserts use GrGeom.
  EXPECT_XQ_ASSERT(GrDynasetLockIndices(wrong, 1), "grint");
  HandleClose(wrong);
  HandleClose(h);
}

}  // namespace
