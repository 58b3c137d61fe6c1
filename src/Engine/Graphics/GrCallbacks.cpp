// The callback table handed to the back end, and the id lookup its slots share.
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RtlHelpersApi.h"

// Resolves a numeric id to its object through the id manager of the given kind, and builds the
// table of functions through which the back end reaches the graphics modules. A missing object, or
// one whose stored kind differs from the one asked for, is logged and then reported through
// EdAssertFail. The table is filled once by MakeCallbacks and is constant from then on.
CIGrObject* GrCbLookup(uint32_t kind, uint32_t id) {
  CIGrObject* object = GrIdManagerOf(kind)->Find(id);
  if (!object) {
    LogMsg(1, "Dereferenced id object of type %u is null.\n", kind);
    EdAssertFail("grint: id object is null", __FILE__, __LINE__);
  }
  // This test reads through the pointer, so it must stay after the null test.
  if (object->kind != kind) {
    LogMsg(1, "Unexpected type on id object.  Expected %u, got %u.\n", kind, object->kind);
    EdAssertFail("grint: id object of another kind", __FILE__, __LINE__);
  }
  return object;
}

// In slot order; the slots of modules not built yet stay null until they are.
static constexpr DdiCallbacks MakeCallbacks() {
  // Slots are assigned by member name, so the order here need not match the struct, and a slot
  // without an assignment remains null.
  DdiCallbacks c{};
  c.matGetState = GrMatCbGetState;
  c.noOp = NoOpB;
  c.deviceGetVectors = GrDeviceCbGetVectors;
  c.deviceGetOption = GrDeviceCbGetOption;
  c.deviceGetMode = GrDeviceCbGetMode;
  c.deviceGetWindowParam = GrDeviceCbGetWindowParam;
  c.deviceGetTitle = GrDeviceCbGetTitle;
  c.deviceSetOption = GrDeviceCbSetOption;
  c.deviceSetMode = GrDeviceCbSetMode;
  c.deviceOnReset = GrDeviceOnReset;
  c.geomGetFormat = GrGeomCbGet2;
  c.geomGetIndexCount = GrGeomCbGet4;
  c.geomGetVertexCount = GrGeomCbGet5;
  c.geomOutput = GrGeomCbOutput;
  c.fvfOutputVertices = GrFvfOutputVertices;
  c.fvfOutputVerticesSimple = GrFvfOutputVerticesSimple;
  c.geosetGetIndices = GrGeoCbGetIndices;
  c.geosetGetStreams = GrGeoCbGetStreams;
  c.idMarkUsed = GrIdMarkUsed;
  c.modelGetInfo = GrModelCbGetInfo;
  c.perfAdd = GrPerfAdd;
  c.perfGraphGet = GrPerfGraphCbGet;
  c.perfGraphSet = GrPerfGraphCbSet;
  c.matGetPass = GrMatCbGetPass;
  c.matConstRegister = GrMatConstRegister;
  c.matConstLookup = GrMatConstLookup;
  c.matGetShaderData = GrMatCbGetShaderData;
  c.matGetProgramA = GrMatCbGetProgramA;
  c.matGetProgramB = GrMatCbGetProgramB;
  c.matIsReady = GrMatCbIsReady;
  c.texDiscardPixels = GrTexCbDiscardPixels;
  c.texBlt = DdiTextureBlt;
  c.texBltRect = DdiTextureBltRect;
  c.texCubeBlt = DdiTextureCubeBlt;
  c.texGetSize = GrTexCbGetSize;
  c.texGetUploadFormat = GrTexCbGetUploadFormat;
  c.texGetType = GrTexCbGetType;
  c.texExists = GrTexCbExists;
  c.cameraMatrices = GrTransCbCameraMatrices;
  c.cameraParams = GrTransCbCameraParams;
  c.modelGetTransforms = GrModelCbGetTransforms;
  c.modelGetTransformSet = GrModelCbGetTransformSet;
  c.modelGetBumpMatrices = GrModelCbGetBumpMatrices;
  c.modelGetTexTransforms = GrModelCbGetTexTransforms;
  return c;
}
// constinit makes the build fail unless the table can be computed at compile time. Initialisers in
// other files can therefore read it, whatever order they run in.
constinit const DdiCallbacks g_grDdiCallbacks = MakeCallbacks();
