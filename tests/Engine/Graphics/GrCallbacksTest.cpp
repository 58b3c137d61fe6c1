// The back end's callback table and the id lookup its slots share.
#include "Base/rtl/RtlHelpersApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

namespace {

// Checks how ids and handles are turned into renderer objects, and that the callback table holds
// the expected function in each slot. A bare object is registered under a kind, which gives it an
// id, then found by that id or through a handle; a mismatch must assert, and the log shows what
// was reported before that. TakeLog empties the log as it reads it, so it is also called to drop
// earlier text before a check.
struct Obj : CIGrObject {};

using GrCallbacksTest = GrFixture;

TEST_F(GrCallbacksTest, LookupLogsItsTextBeforeTheFatalAssertion) {
  Obj geoset;
  GrObjectRegister(&geoset, GR_ID_GEOSET);
  EXPECT_EQ(GrCbLookup(GR_ID_GEOSET, geoset.id), &geoset);
  TakeLog();

  geoset.kind = GR_ID_MODEL;  // a broken object in the geoset table
  EXPECT_XQ_ASSERT(GrCbLookup(GR_ID_GEOSET, geoset.id), "grint");
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"Unexpected type on id object.  Expected 4, got 5.\n"});
  // Put back so that the release below meets the object as it was registered.
  geoset.kind = GR_ID_GEOSET;

  uint32_t id = geoset.id;
  GrObjectReleaseId(&geoset);
  // A released id, the id 0 and one far beyond those handed out here give the same null text.
  for (uint32_t stale : {id, 0u, 5000u}) {
    EXPECT_XQ_ASSERT(GrCbLookup(GR_ID_GEOSET, stale), "grint");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Dereferenced id object of type 4 is null.\n"});
  }
}

TEST_F(GrCallbacksTest, ObjectFromHandleChecksKeyAndKind) {
  // On the heap because the handle holds it: the test has no delete and leaves the object to
  // HandleClose. Its id is released first, while the object surely exists.
  Obj* geoset = new Obj;
  GrObjectRegister(geoset, GR_ID_GEOSET);
  HandleRec* handle = HandleCreate(geoset, "HGrGeometry", HandleKey("grgm"));
  EXPECT_EQ(GrObjectFromHandle(GR_ID_GEOSET, handle), geoset);
  TakeLog();
  // Geometry objects share the geosets' key; the kind tells them apart.
  EXPECT_XQ_ASSERT(GrObjectFromHandle(GR_ID_GEOMETRY, handle), "grint");
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"Unexpected type on id object.  Expected 2, got 4.\n"});
  EXPECT_XQ_ASSERT(GrObjectFromHandle(GR_ID_MODEL, handle), "");  // another key
  for (uint32_t kind : {uint32_t(GR_ID_CAMERA), uint32_t(GR_ID_TEXTURE), 11u}) EXPECT_XQ_ASSERT(GrObjectFromHandle(kind, handle), "grint");
  GrObjectReleaseId(geoset);
  HandleClose(handle);
}

// A keyless handle opens under every key, so only the object's own type tells
// a renderer object from anything else behind it.
TEST_F(GrCallbacksTest, ObjectFromKeylessHandleChecksTheObjectType) {
  struct Plain : CHandleObject {};
  Obj* model = new Obj;
  GrObjectRegister(model, GR_ID_MODEL);
  HandleRec* keyless = HandleCreate(model, "HAny", 0);
  HandleRec* plain = HandleCreate(new Plain, "HAny", 0);
  EXPECT_EQ(GrObjectFromHandle(GR_ID_MODEL, keyless), model);
  TakeLog();
  struct Case {
    uint32_t kind;
    HandleRec* handle;
    const char* log;  // null: nothing logged
  };
  // The plain object is refused without a log line, since it has no kind to report. The last row
  // passes the type check, being a renderer object of kind 5, and fails on the kind alone.
  const Case cases[] = {
      {GR_ID_MODEL, plain, nullptr},
      {GR_ID_DEVICE, plain, nullptr},
      {GR_ID_GEOSET, plain, nullptr},
      {GR_ID_GEOMETRY, keyless, "Unexpected type on id object.  Expected 2, got 5.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_XQ_ASSERT(GrObjectFromHandle(c.kind, c.handle), "grint");
    EXPECT_EQ(TakeLog(), c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{});
  }
  EXPECT_XQ_ASSERT(GrModelFromHandle(plain), "grint");
  GrObjectReleaseId(model);
  HandleClose(plain);
  HandleClose(keyless);
}

TEST_F(GrCallbacksTest, OwnSlotsAreSetAndMarkUsedReachesTheIdRows) {
  EXPECT_EQ(g_grDdiCallbacks.noOp, &NoOpB);
  ASSERT_EQ(g_grDdiCallbacks.idMarkUsed, &GrIdMarkUsed);
  // Slot order: the table is read by slot number on the other side.
  auto slots = reinterpret_cast<void (*const*)()>(&g_grDdiCallbacks);
  // The struct is viewed as an array of function pointers, so its member order is the slot order:
  // noOp is second and idMarkUsed nineteenth.
  EXPECT_EQ(slots[1], reinterpret_cast<void (*)()>(&NoOpB));
  EXPECT_EQ(slots[18], reinterpret_cast<void (*)()>(&GrIdMarkUsed));

  CIGrDevice device;
  GrDeviceStreamInit(&device, GR_BACKEND_D3D9);
  Obj tex;
  GrObjectRegister(&tex, GR_ID_TEXTURE);
  // Marking the texture as used by this device makes the later release queue one forget record in
  // its stream. A mark that did not reach the id rows would leave the stream empty.
  g_grDdiCallbacks.idMarkUsed(device.id, GR_ID_TEXTURE, tex.id);
  GrObjectReleaseId(&tex);
  ASSERT_EQ(device.commands[0].Count(), GrRec::FORGET_BYTES);
  EXPECT_EQ(GrRd32(device.commands[0].Data(), GrRec::FORGET_KIND), GR_ID_TEXTURE);
  device.commands[0].SetCount(0);
  GrDeviceStreamFree(&device);
}

// The back end reads the table by slot number: every slot must hold its
// operation at its own place, none left empty.
TEST_F(GrCallbacksTest, EverySlotHoldsItsOperationInSlotOrder) {
  using Proc = void (*)();
  // Brings functions of different signatures to one pointer type for comparing; none is called
  // through it.
  auto p = [](auto f) { return reinterpret_cast<Proc>(f); };
  // The trailing number is the slot of the row's first entry. An entry too many does not compile;
  // one too few leaves a null at the end.
  const Proc expected[DDI_CALLBACK_SLOTS] = {
      p(GrMatCbGetState),         p(NoOpB),                    p(GrDeviceCbGetVectors),    // 0
      p(GrDeviceCbGetOption),     p(GrDeviceCbGetMode),        p(GrDeviceCbGetWindowParam),  // 3
      p(GrDeviceCbGetTitle),      p(GrDeviceCbSetOption),      p(GrDeviceCbSetMode),       // 6
      p(GrDeviceOnReset),         p(GrGeomCbGet2),             p(GrGeomCbGet4),            // 9
      p(GrGeomCbGet5),            p(GrGeomCbOutput),           p(GrFvfOutputVertices),     // 12
      p(GrFvfOutputVerticesSimple), p(GrGeoCbGetIndices),      p(GrGeoCbGetStreams),       // 15
      p(GrIdMarkUsed),            p(GrModelCbGetInfo),         p(GrPerfAdd),               // 18
      p(GrPerfGraphCbGet),        p(GrPerfGraphCbSet),         p(GrMatCbGetPass),          // 21
      p(GrMatConstRegister),      p(GrMatConstLookup),         p(GrMatCbGetShaderData),    // 24
      p(GrMatCbGetProgramA),      p(GrMatCbGetProgramB),       p(GrMatCbIsReady),          // 27
      p(GrTexCbDiscardPixels),    p(DdiTextureBlt),            p(DdiTextureBltRect),       // 30
      p(DdiTextureCubeBlt),       p(GrTexCbGetSize),           p(GrTexCbGetUploadFormat),  // 33
      p(GrTexCbGetType),          p(GrTexCbExists),            p(GrTransCbCameraMatrices), // 36
      p(GrTransCbCameraParams),   p(GrModelCbGetTransforms),   p(GrModelCbGetTransformSet),  // 39
      p(GrModelCbGetBumpMatrices), p(GrModelCbGetTexTransforms),                           // 42
  };
  const auto* slots = reinterpret_cast<const Proc*>(&g_grDdiCallbacks);
  for (uint32_t slot = 0; slot < DDI_CALLBACK_SLOTS; ++slot) {
    // Needed beside the equality check, because a null left at the end of the expected list would
    // match an empty slot.
    EXPECT_NE(slots[slot], nullptr) << "slot " << slot;
    EXPECT_EQ(slots[slot], expected[slot]) << "slot " << slot;
  }
}

}  // namespace
