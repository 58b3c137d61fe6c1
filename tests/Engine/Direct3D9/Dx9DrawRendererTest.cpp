// Draw batches the real renderer records, drawn by the back end on the
// recording executor with the renderer's own callback table.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrRenderListInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/graphics/GrFixture.h"
#include "support/graphics/HostGfxParams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The opener lambda captures nothing, as a plain function pointer requires, so it finds the
// current test's recorder through this pointer.
HostGfxRecorder* g_rec = nullptr;

// Joins the two halves of drawing: the renderer records batches into capture through deviceHandle,
// and DrawRecorded hands them to dx, whose device calls land in rec.
class Dx9DrawRendererTest : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    deviceHandle = MakeDevice();
    grDevice = GrDeviceFromHandle(deviceHandle);
    GrRenderListTestReset();
    GrModelTestReset();
    GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 100, 1.5f);
    // Looks along +x from x = -20, so Triangle(5) and Triangle(8) lie 25 and 28 units ahead.
    GrTransLookAt(GR_STACK_VIEW, {-20, 0, 0}, {0, 0, 0}, {0, 0, 1});

    g_rec = &rec;
    HostGfxSetOpener([]() -> HostGfx* { return g_rec->Open(); });
    HostGfxPresentParams p = HostGfxTestParams();
    ASSERT_EQ(Dx9GetDirect3D()->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 1, HOST_GFX_CREATE_HARDWARE_VP, &p, &dx.direct3d),
              HOST_GFX_OK);
    dx.index = grDevice->id;
    dx.adapter.textureStages = 4;
    dx.adapter.features = DX9_FEATURE_HAL;
    dx.depthFormat = HOST_GFX_FMT_D24S8;
    dx.frameCounter = 1;
    dx.boneLimit = 20;
    dx.renderTarget = dx.cursorTexture = dx.planeCamera = DX9_NONE;
    // The back end gets the renderer's own table, so the ids in a recorded batch resolve to the
    // objects the test created.
    Dx9TestSetCallbacks(&g_grDdiCallbacks);
    Dx9TextureQueryFormats(&dx);
    Dx9ResetDrawState(&dx);
    Dx9ResetStateCache(&dx);
    ASSERT_EQ(Dx9BeginScene(&dx), GR_DDI_OK);
    // Drops the calls made by set-up, so a test sees only its own.
    rec.ClearLog();
  }
  void TearDown() override {
    dx.inBatch = 0;
    Dx9TexturesFree(&dx);
    Dx9BufferDestroyAll(&dx);
    Dx9ReleaseShaders(&dx);
    Dx9FvfReleaseCache(&dx);
    // The device goes only after the textures, buffers and shaders made on it.
    dx.direct3d->Release();
    dx.planes.FreeStorage();
    Dx9BindExit();
    HostGfxSetOpener(nullptr);
    Dx9TestSetCallbacks(nullptr);
    GrModelQueueClear(grDevice->id);
    // Closes in reverse order of creation: Mat() keeps its texture first and its material second,
    // so the material closes before the texture it uses.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) HandleClose(*it);
    GrRenderListTestReset();
    GrFixture::TearDown();
  }
  HandleRec* Keep(HandleRec* h) {
    handles.push_back(h);
    return h;
  }
  HGrMaterial Mat() {
    HGrTexture t = Keep(GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0));
    const uint32_t code = 0;
    return Keep(GrMaterialCreate(1, &t, &code, nullptr, nullptr, nullptr, 0, 0));
  }
  HGrGeoset Triangle(float x) {
    const float v[9] = {x, 1, -1, x, -1, -1, x, 0, 1};
    const uint16_t tri[3] = {0, 1, 2};
    return Keep(GrGeosetCreate(3, 0x1, const_cast<float*>(v), 3, const_cast<uint16_t*>(tri), 0));
  }
  // Ends the renderer's scene and draws every batch it recorded.
  uint32_t DrawRecorded() {
    GrDeviceEndScene(deviceHandle);
    uint32_t batches = 0;
    for (const GrCapturedBuffer& b : capture->Buffers()) {
      // Each record starts with its size and then its type, 4 bytes each; the bound keeps both
      // reads inside the buffer.
      for (size_t at = 0; at + 8 <= b.bytes.size();) {
        uint32_t size, type;
        std::memcpy(&size, &b.bytes[at], 4);
        std::memcpy(&type, &b.bytes[at + 4], 4);
        if (type == GR_CMD_DRAW_BATCH) {
          // A batch's total also covers the draw records that follow its header, so the step below
          // passes over them instead of reading them as records of their own.
          std::memcpy(&size, &b.bytes[at + GrRec::BATCH_TOTAL], 4);
          EXPECT_EQ(Dx9CmdDrawBatch(&dx, &b.bytes[at], size), GR_DDI_OK);
          ++batches;
        }
        // A zero size would never advance, so the rest of the buffer is given up.
        if (size == 0) break;
        at += size;
      }
    }
    capture->Clear();
    return batches;
  }

  HostGfxRecorder rec;
  Dx9Device dx{};
  HGrDevice deviceHandle = nullptr;
  CIGrDevice* grDevice = nullptr;
  std::vector<HandleRec*> handles;
};

TEST_F(Dx9DrawRendererTest, ARenderedModelReachesTheDeviceOneDrawAPart) {
  // The temporary arrays live until the end of this statement, long enough for the call. The model
  // is kept after its parts and so closes first.
  HGrModel m = Keep(GrModelCreate(2, std::vector<HandleRec*>{Triangle(5), Triangle(8)}.data(),
                                  std::vector<HGrMaterial>{Mat(), Mat()}.data(), nullptr, nullptr));
  GrTransLoadTop(GR_STACK_OBJECT, GrTestTranslation(0, 0, 3));
  GrModelSetTransform(m, 0);
  GrModelSetCamera(m);
  GrDeviceRenderModels(deviceHandle, 1, &m, 0);
  // Both parts share one batch, yet each makes its own draw.
  ASSERT_EQ(DrawRecorded(), 1u);
  const std::vector<HostGfxSnapshot>& draws = rec.Draws();
  ASSERT_EQ(draws.size(), 2u);
  for (const HostGfxSnapshot& s : draws) {
    EXPECT_EQ(s.draw.op, HostGfxOp::DrawIndexedPrimitive);
    EXPECT_EQ(s.draw.args[5], 1u);   // one triangle
    EXPECT_NE(s.state.vertexShader, 0u);
    EXPECT_NE(s.state.textures[0], 0u);
    EXPECT_EQ(s.state.renderStates[HOST_GFX_RS_ZFUNC], HOST_GFX_CMP_LESSEQUAL);
  }
  // The world-view-projection the shader reads is the renderer's camera by the part's transform.
  const int32_t word = dx.draw.named[DDI_CONST_WORLD_VIEW_PROJ];
  // Negative means the shader has no register for the constant. Otherwise the low 16 bits are the
  // first register and the count sits above: 10 | 2 << 16 is two registers from 10.
  ASSERT_GE(word, 0);
  // The executor's snapshot keeps only the registers it sees read; the
  // shadow holds what was sent.
  const float* wvp = dx.states.vsConstants[word & 0xFFFF];
  float view[16], projection[16], eye[3], viewProj[16], transposed[16];
  g_grDdiCallbacks.cameraMatrices(GrModelFromHandle(m)->parts[1].cameraId, view, projection, eye);
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1};   // row vectors: moved up by 3
  Dx9MatrixMultiply(viewProj, view, projection);
  // The output is also the second operand, so the multiply has to allow that overlap.
  Dx9MatrixMultiply(viewProj, world, viewProj);
  // Registers hold the matrix's columns, so the translation moves from elements 12 to 14 to
  // elements 3, 7 and 11.
  Dx9MatrixTranspose(transposed, viewProj);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_NEAR(wvp[i], transposed[i], 1e-5f) << i;
  // The snapshot is a flat float array, four to a register, so register 10 starts at float 40.
  // Only the first register is compared here.
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_NEAR(draws[1].state.vertexConstants[size_t(word & 0xFFFF) * 4 + i], transposed[i], 1e-5f) << i;
  EXPECT_EQ(dx.inBatch, 0u);
}

}  // namespace
