// Draw batches on the recording executor: runs drawn pass by pass, the
// chains of vertex codes, depth, fog, lights, cameras and constants, read
// from the state each draw took.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Engine/Direct3D9/Dx9ShaderObjectInternal.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Image/ImgApi.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "support/graphics/Dx9BoundDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kTexFactor = 0x20000, kLit = 0x80000;

// A material whose passes the test states.
class FakeShader final : public Dx9ShaderObject {
 public:
  struct Pass {
    uint32_t flags = 0;
    std::vector<int32_t> textures;
    std::vector<uint32_t> pixelConstants;
    bool fails = false;
  };
  std::vector<Pass> passes;
  std::vector<int32_t> descriptors = std::vector<int32_t>(2, -1), transforms = std::vector<int32_t>(2, -1);
  std::vector<int32_t> outputs;   // texture-coordinate outputs of the generated shader
  uint32_t setUps = 0;

  int SetUpPass(uint32_t pass, Dx9PassParams* out) override {
    ++setUps;
    if (pass >= passes.size() || passes[pass].fails) return 0;
    Pass& p = passes[pass];
    *out = {};
    out->pixelConstants = p.pixelConstants.empty() ? nullptr : &p.pixelConstants;
    out->textureCount = uint32_t(p.textures.size());
    out->textures = p.textures.data();
    out->stageCount = uint32_t(descriptors.size());
    out->descriptors = descriptors.data();
    out->transforms = transforms.data();
    out->passFlags = p.flags;
    return 1;
  }
  uint32_t GetPassCount() const override { return uint32_t(passes.size()); }
  // Diffuse output, so that lit shaders read the light constants.
  void GetVertexShaderInfo(uint32_t, Dx9VertexShaderInfo* out) const override {
    *out = {-1, 1, uint32_t(outputs.size()), outputs.data()};
  }
  int Validate() const override { return !passes.empty(); }
};

// A batch as typed records.
struct Batch {
  uint32_t ambient = 0;
  std::vector<GrTypedRecord> subs;
  Batch& Material(uint32_t state, uint32_t flags = kTexFactor) {
    subs.push_back({GR_CMD_DRAW_MATERIAL, {state, flags}, {}});
    return *this;
  }
  Batch& State(uint32_t list, float depth = 1.0f) {
    uint32_t bits;
    std::memcpy(&bits, &depth, 4);
    subs.push_back({GR_CMD_DRAW_STATE, {list, bits}, {}});
    return *this;
  }
  // A dynaset draw; its colour names it in the texture factor.
  Batch& Draw(uint32_t dynaset, uint32_t color, uint32_t flags = 0, uint32_t group = 0, uint32_t lights = 0,
              uint32_t camera = 1, const Dx9ModelConstant* constants = nullptr, uint32_t constantCount = 0) {
    subs.push_back({GR_CMD_DRAW_DYNASET_PART,
                    {5, 0, dynaset, camera, flags, color, group, lights, uint64_t(uintptr_t(constants)), constantCount},
                    {}});
    return *this;
  }
  // A geoset draw, with the dynaset draw's fields.
  Batch& Geoset(uint32_t geoset, uint32_t color) {
    subs.push_back({GR_CMD_DRAW_GEOSET_PART, {5, 0, geoset, 1, 0, color, 0, 0, 0, 0}, {}});
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> body = GrEncode(subs);
    std::vector<uint8_t> out = GrEncode(GrTypedRecord{GR_CMD_DRAW_BATCH, {ambient, GrRec::BATCH_BYTES + body.size()}, {}});
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

class Dx9DrawTest : public Dx9BoundDeviceTest {
 protected:
  void SetUp() override {
    Dx9BoundDeviceTest::SetUp();
    Open();
    Dx9ResetDrawState(&device);
    Dx9ResetStateCache(&device);
    device.boneLimit = 20;
    script.transforms.assign(16 * 8, 0.0f);
    for (uint32_t m = 0; m < 8; ++m)
      for (uint32_t d = 0; d < 4; ++d) script.transforms[16 * m + 5 * d] = 1.0f;
    for (uint32_t id = 1; id <= 6; ++id) {
      static const uint32_t kFormats[] = {GR_FVF_POSITION,
                                          GR_FVF_POSITION | GR_FVF_NORMAL,
                                          GR_FVF_POSITION | GR_FVF_TEX0,
                                          GR_FVF_POSITION | GR_FVF_TEX0 | GR_FVF_TEX0 << 1,
                                          GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEX0,
                                          GR_FVF_POSITION | GR_FVF_COLOR};
      script.dynasets[id] = {kFormats[id - 1], 3, 3, 0};
    }
    script.textureLists[1] = {100, 101};
    Dx9DrawTestSetTransforms(GrScripted::PartRows);
    ASSERT_EQ(Dx9BeginScene(&device), GR_DDI_OK);
    rec->ClearLog();
  }
  void TearDown() override {
    Dx9DrawTestSetTransforms(nullptr);
    device.inBatch = 0;
    if (device.direct3d) Dx9ReleaseShaders(&device);
    ExeTimeTestSetFileTimeSource(nullptr);
    Dx9BoundDeviceTest::TearDown();
  }
  FakeShader& Material(uint32_t state, uint32_t passes = 1) {
    auto* m = new FakeShader;
    m->passes.resize(passes);
    if (device.shaderObjects.size() <= state) device.shaderObjects.resize(state + 1, nullptr);
    delete device.shaderObjects[state];
    device.shaderObjects[state] = m;
    return *m;
  }
  uint32_t Run(const Batch& b) {
    std::vector<uint8_t> bytes = b.Bytes();
    return Dx9CmdDrawBatch(&device, bytes.data(), uint32_t(bytes.size()));
  }
  // The draws in order, each named by its texture factor.
  std::vector<uint32_t> Colors() const {
    std::vector<uint32_t> out;
    for (const HostGfxSnapshot& s : rec->Draws()) out.push_back(s.state.renderStates[HOST_GFX_RS_TEXTUREFACTOR]);
    return out;
  }
  std::vector<uint32_t> StateOf(uint32_t state) const {
    std::vector<uint32_t> out;
    for (const HostGfxSnapshot& s : rec->Draws()) out.push_back(s.state.renderStates[state]);
    return out;
  }
  // The value the current vertex shader's register of a named constant holds.
  std::vector<float> Named(uint32_t id) const {
    const int32_t word = device.draw.named[id];
    if (word < 0) return {};
    const float* v = device.states.vsConstants[word & 0xFFFF];
    return {v[0], v[1], v[2], v[3]};
  }
  void Light(uint32_t slot, uint32_t type, float ambient, float diffuse = 0.5f) {
    Dx9Light& l = device.lights[slot];
    l = {};
    l.type = type;
    l.position[0] = float(slot);
    l.position[2] = 1.0f;
    l.ambient[0] = ambient;
    l.diffuse[0] = diffuse;
    l.range = 64.0f;
    l.attenuation = 0.5f;
  }
};

TEST_F(Dx9DrawTest, RunsOfOneMaterialAreDrawnPassByPass) {
  FakeShader& m = Material(9, 2);
  Batch b;
  b.Material(9).State(1).Draw(1, 0xA1).Draw(1, 0xA2).Draw(1, 0xA3);
  ASSERT_EQ(Run(b), GR_DDI_OK);
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{0xA1, 0xA2, 0xA3, 0xA1, 0xA2, 0xA3}));
  const uint32_t le = HOST_GFX_CMP_LESSEQUAL, eq = HOST_GFX_CMP_EQUAL;
  EXPECT_EQ(StateOf(HOST_GFX_RS_ZFUNC), (std::vector<uint32_t>{le, le, le, eq, eq, eq}));
  EXPECT_EQ(m.setUps, 2u);
  EXPECT_EQ(script.perf[2], 6u);
}

TEST_F(Dx9DrawTest, AMaterialThatCannotBeSetUpSkipsItsEntriesOnly) {
  FakeShader& broken = Material(8, 1);
  broken.passes[0].fails = true;
  Material(9, 1);
  Material(7, 0);   // no pass at all
  Batch b;
  b.Material(8).State(1).Draw(1, 0xB1).Draw(1, 0xB2).Material(9).Draw(1, 0xB3).Material(7).Draw(1, 0xB4);
  b.Material(9).Draw(1, 0xB5);
  EXPECT_EQ(Run(b), GR_DDI_OK);
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{0xB3, 0xB5}));
  // Each skipped entry tried its material anew.
  EXPECT_EQ(broken.setUps, 2u);
}

TEST_F(Dx9DrawTest, ALaterPassThatFailsEndsItsRunWithoutDrawingItAgain) {
  FakeShader& m = Material(9, 2);
  m.passes[1].fails = true;
  Material(10, 1);
  Batch b;
  b.Material(9).State(1).Draw(1, 0xC1).Draw(1, 0xC2).Material(10).Draw(1, 0xC3);
  EXPECT_EQ(Run(b), GR_DDI_OK);
  EXPECT_EQ(Colors(), (std::vector<uint32_t>{0xC1, 0xC2, 0xC3}));
}

TEST_F(Dx9DrawTest, ABatchWithoutDrawsSetsOnlyTheAmbientColour) {
  Material(9);
  Batch b;
  b.ambient = 0x00203040;
  b.Material(9).State(1);
  b.subs.push_back(b.subs[0]);   // a batch may not end with a material or state record
  Batch empty;
  empty.ambient = 0x00203040;
  std::vector<uint8_t> head = empty.Bytes();
  EXPECT_EQ(Dx9CmdDrawBatch(&device, head.data(), uint32_t(head.size())), GR_DDI_OK);
  ASSERT_EQ(rec->Calls().size(), 1u);
  EXPECT_EQ(rec->Calls()[0].op, HostGfxOp::SetRenderState);
  EXPECT_EQ(rec->Calls()[0].args[0], HOST_GFX_RS_AMBIENT);
  EXPECT_EQ(rec->Calls()[0].args[1], 0x00203040u);
  EXPECT_XQ_ASSERT(Run(b), "ends with a material");
}

TEST_F(Dx9DrawTest, VertexCodesAreChainedWithinAGroup) {
  Material(9);
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> draws;   // dynaset, group
    std::vector<uint32_t> order;                        // indices into draws
  } cases[] = {
      // Codes a b c d a e b: chains (a a) (b b) (c) and the fourth takes d then e.
      {"five codes", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 0}, {5, 0}, {2, 0}}, {0, 4, 1, 6, 2, 3, 5}},
      // A new group closes the chains of the last one in order.
      {"groups", {{1, 0}, {2, 0}, {1, 0}, {2, 1}, {1, 1}, {2, 1}}, {0, 2, 1, 3, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec->ClearLog();
    Batch b;
    b.Material(9).State(1);
    for (size_t i = 0; i < c.draws.size(); ++i) b.Draw(c.draws[i].first, 0xD0 + uint32_t(i), 0, c.draws[i].second);
    ASSERT_EQ(Run(b), GR_DDI_OK);
    std::vector<uint32_t> expected;
    for (uint32_t i : c.order) expected.push_back(0xD0 + i);
    EXPECT_EQ(Colors(), expected);
  }
}

TEST_F(Dx9DrawTest, DepthRules) {
  const uint32_t LE = HOST_GFX_CMP_LESSEQUAL, EQ = HOST_GFX_CMP_EQUAL, AL = HOST_GFX_CMP_ALWAYS;
  struct Case {
    uint32_t material, passFlags, drawFlags, noDepth;
    uint32_t func, write, enable;   // of the second pass
  } cases[] = {
      {0, 0, 0, 0, EQ, 1, 1},
      {0, 0x10, 0, 0, LE, 1, 1},
      {0, 0, 0x40, 0, LE, 1, 1},
      {0, 0x10, 4, 0, EQ, 1, 1},
      {0x80, 0, 0, 0, EQ, 1, 0},
      {0, 0x20, 0, 0, EQ, 1, 0},
      {0x100, 0, 0, 0, EQ, 0, 1},
      {0, 0x40, 0, 0, EQ, 0, 1},
      {0x800000, 0, 0, 0, EQ, 0, 1},
      {0x1000000, 0, 0, 0, EQ, 0, 1},
      {0x2000000, 0, 0, 0, EQ, 0, 1},
      {0x4000000, 0, 0, 0, EQ, 0, 1},
      {0x4400000, 0, 0, 0, EQ, 1, 1},
      {0x4400000, 0, 0x20000, 0, EQ, 0, 1},
      {0, 0, 0, 1, AL, 0, 1},
      {0, 0, 4, 1, EQ, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.material << " " << c.passFlags << " " << c.drawFlags << " "
                                    << c.noDepth);
    FakeShader& m = Material(9, 2);
    m.passes[1].flags = c.passFlags;
    device.noDepth = c.noDepth;
    rec->ClearLog();
    Batch b;
    b.Material(9, kTexFactor | c.material).State(1).Draw(1, 0xE1, c.drawFlags);
    ASSERT_EQ(Run(b), GR_DDI_OK);
    ASSERT_EQ(rec->Draws().size(), 2u);
    const HostGfxDrawState& s = rec->Draws()[1].state;
    EXPECT_EQ(s.renderStates[HOST_GFX_RS_ZFUNC], c.func);
    EXPECT_EQ(s.renderStates[HOST_GFX_RS_ZWRITEENABLE], c.write);
    EXPECT_EQ(s.renderStates[HOST_GFX_RS_ZENABLE], c.enable);
  }
}

TEST_F(Dx9DrawTest, DepthStatesGoInOrderAndLaterPassesAreBiased) {
  Material(9, 3);
  device.noDepth = 1;
  Batch b;
  b.Material(9, kTexFactor | 0x40000080).State(1).Draw(1, 0xF1);
  ASSERT_EQ(Run(b), GR_DDI_OK);
  std::vector<uint64_t> order;
  std::vector<float> biases;
  for (const HostGfxCall& c : rec->Calls()) {
    if (c.op != HostGfxOp::SetRenderState) continue;
    if (c.args[0] == HOST_GFX_RS_ZFUNC || c.args[0] == HOST_GFX_RS_ZWRITEENABLE || c.args[0] == HOST_GFX_RS_ZENABLE)
      order.push_back(c.args[0]);
  }
  EXPECT_EQ(order, (std::vector<uint64_t>{HOST_GFX_RS_ZFUNC, HOST_GFX_RS_ZWRITEENABLE, HOST_GFX_RS_ZENABLE}));
  for (const HostGfxSnapshot& s : rec->Draws()) {
    float f;
    std::memcpy(&f, &s.state.renderStates[HOST_GFX_RS_DEPTHBIAS], 4);
    biases.push_back(f);
  }
  EXPECT_EQ(biases, (std::vector<float>{0.0f, -1.5259022e-5f, -2 * 1.5259022e-5f}));
}

TEST_F(Dx9DrawTest, SelectLightsTakesSevenOfAKindFromTheTopAndSumsEveryAmbient) {
  for (uint32_t slot = 0; slot < 9; ++slot) Light(slot, DX9_LIGHT_DIRECTIONAL, 1.0f);
  Light(20, DX9_LIGHT_POINT, 0.5f);
  Dx9LightSet set{};
  Dx9DrawSelectLights(&device, 0x1001FF, 0, &set);
  EXPECT_EQ(set.dirCount, 7u);
  EXPECT_EQ(std::vector<int32_t>(set.dir, set.dir + 8), (std::vector<int32_t>{8, 7, 6, 5, 4, 3, 2, -1}));
  EXPECT_EQ(set.pointCount, 1u);
  EXPECT_EQ(set.point[0], 20);
  EXPECT_FLOAT_EQ(set.ambient[0], 9.5f);
  EXPECT_EQ(set.ambient[3], 0.0f);

  Dx9DrawSelectLights(&device, 0x1001FF, 0x1000, &set);
  EXPECT_EQ(set.dirCount, 0u);
  EXPECT_EQ(set.pointCount, 1u);
  EXPECT_FLOAT_EQ(set.ambient[0], 9.5f);

  device.lights[3].type = 5;
  EXPECT_XQ_ASSERT(Dx9DrawSelectLights(&device, 0x8, 0, &set), "unknown kind");
}

TEST_F(Dx9DrawTest, LightConstantsFollowTheMaterialAndTheVertexFormat) {
  Light(2, DX9_LIGHT_DIRECTIONAL, 0.25f, 0.75f);
  Light(4, DX9_LIGHT_POINT, 0.5f);
  Material(9);
  struct Case {
    uint32_t dynaset, material, drawFlags;
    uint32_t dir, point;
  } cases[] = {
      {2, kLit, 0, 1, 1},
      {2, 0, 0, 0, 0},           // unlit material
      {6, kLit, 0, 0, 0},        // vertices with their own colour
      {2, kLit, 0x1000, 0, 1},   // directional lights ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dynaset << " " << c.material << " " << c.drawFlags);
    Batch b;
    b.Material(9, kTexFactor | c.material).State(1).Draw(c.dynaset, 1, c.drawFlags, 0, 0x14);
    ASSERT_EQ(Run(b), GR_DDI_OK);
    EXPECT_EQ(device.draw.lights.dirCount, c.dir);
    EXPECT_EQ(device.draw.lights.pointCount, c.point);
    if (!c.material || c.dynaset == 6) continue;
    EXPECT_EQ(Named(DDI_CONST_LIGHT_AMBIENT), (std::vector<float>{0.75f, 0, 0, 0}));
    EXPECT_EQ(Named(DDI_CONST_LIGHT_PT_POS0), (std::vector<float>{4, 0, 1, 2}));
    EXPECT_EQ(Named(DDI_CONST_LIGHT_PT_DIFFUSE0), (std::vector<float>{0.5f, 0, 0, 64}));
    if (c.dir) {
      EXPECT_EQ(Named(DDI_CONST_LIGHT_DIR_DIR0), (std::vector<float>{2, 0, 1, 0}));
      EXPECT_EQ(Named(DDI_CONST_LIGHT_DIR_DIFFUSE0), (std::vector<float>{0.75f, 0, 0, 0}));
    } else {
      // A shader without directional lights may not read them; if it does, they are zero.
      for (uint32_t id : {DDI_CONST_LIGHT_DIR_DIR0, DDI_CONST_LIGHT_DIR_DIFFUSE0})
        if (!Named(id).empty()) EXPECT_EQ(Named(id), (std::vector<float>{0, 0, 0, 0}));
    }
  }
}

TEST_F(Dx9DrawTest, FogIsSetByTheFirstDrawAndFollowsTheDrawFlagsAndTheDevice) {
  Material(9);
  device.fogOn = 1;
  auto fogCalls = [&] {
    std::vector<uint64_t> values;
    for (const HostGfxCall& c : rec->Calls())
      if (c.op == HostGfxOp::SetRenderState && c.args[0] == HOST_GFX_RS_FOGENABLE) values.push_back(c.args[1]);
    rec->ClearLog();
    return values;
  };
  Batch b;
  b.Material(9).State(1).Draw(1, 1).Draw(1, 2);
  ASSERT_EQ(Run(b), GR_DDI_OK);
  EXPECT_EQ(fogCalls(), (std::vector<uint64_t>{1}));   // the device starts with fog off
  Batch c;
  c.Material(9).State(1).Draw(1, 1, 0x100).Draw(1, 2, 0x100).Draw(1, 3);
  ASSERT_EQ(Run(c), GR_DDI_OK);
  EXPECT_EQ(fogCalls(), (std::vector<uint64_t>{0, 1}));
  device.fogOn = 0;
  ASSERT_EQ(Run(b), GR_DDI_OK);
  EXPECT_EQ(fogCalls(), (std::vector<uint64_t>{0}));
}

TEST_F(Dx9DrawTest, MultisamplingFollowsDrawFlagsOnlyOnAMultisampledDevice) {
  Material(9);
  Batch b;
  b.Material(9).State(1).Draw(1, 1).Draw(1, 2, 0x200);
  ASSERT_EQ(Run(b), GR_DDI_OK);
  for (const HostGfxCall& c : rec->Calls())
    EXPECT_FALSE(c.op == HostGfxOp::SetRenderState && c.args[0] == HOST_GFX_RS_MULTISAMPLEANTIALIAS);
  device.msType = 2;
  Dx9ResetDrawState(&device);
  rec->ClearLog();
  ASSERT_EQ(Run(b), GR_DDI_OK);
  EXPECT_EQ(StateOf(HOST_GFX_RS_MULTISAMPLEANTIALIAS), (std::vector<uint32_t>{1, 0}));
}

// A perspective projection (row vectors, depth 0 at near 1, 1 at far 100).
void Perspective(float out[16]) {
  const float n = 1, f = 100;
  const float p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0};
  std::memcpy(out, p, sizeof p);
}
void Transform(const float m[16], const float p[4], float out[4]) {
  for (uint32_t c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
}

TEST_F(Dx9DrawTest, ObliqueProjectionPutsTheNearPlaneOnTheClipPlaneUnderAnyView) {
  float projection[16];
  Perspective(projection);
  const float plain[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float mirrored[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The plane z = 10 in world space, facing away from the eye; its length
  // must not matter, nor may depths beyond it leave the range.
  for (const auto& [view, length] : {std::pair{plain, 1.0f}, std::pair{mirrored, 1.0f}, std::pair{plain, 10.0f}}) {
    SCOPED_TRACE(std::string(view == plain ? "plain " : "mirrored ") + std::to_string(length));
    const float plane[4] = {0, 0, length, -10 * length};
    float oblique[16], viewProj[16];
    Dx9ObliqueProjection(view, projection, plane, oblique);
    Dx9MatrixMultiply(viewProj, view, oblique);
    for (const float x : {-3.0f, 0.0f, 5.0f}) {
      const float onPlane[4] = {x, 2, 10, 1};
      float clip[4];
      Transform(viewProj, onPlane, clip);
      EXPECT_NEAR(clip[2], 0.0f, 1e-4f);
      EXPECT_GT(clip[3], 0.0f);
    }
    // Beyond the plane is inside, before it is clipped.
    const float beyond[4] = {0, 0, 50, 1}, before[4] = {0, 0, 5, 1};
    float a[4], b[4];
    Transform(viewProj, beyond, a);
    Transform(viewProj, before, b);
    EXPECT_GT(a[2], 0.0f);
    EXPECT_LE(a[2], a[3]);
    EXPECT_LT(b[2], 0.0f);
    // Up to the far plane every depth stays within range.
    const float far[4] = {0, 0, 99, 1};
    float d[4];
    Transform(viewProj, far, d);
    EXPECT_LE(d[2], d[3]);
  }
  // A plane the eye stands in front of cannot be a near plane: the
  // projection stays as it was.
  const float facing[4] = {0, 0, -1, 10};
  float kept[16];
  Dx9ObliqueProjection(plain, projection, facing, kept);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(kept[i], projection[i]) << i;
}

TEST_F(Dx9DrawTest, InverseOfSingularAndMirroredMatrices) {
  const float mirrored[16] = {-2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
  float inverse[16], product[16];
  Dx9MatrixInvert(inverse, mirrored);
  Dx9MatrixMultiply(product, mirrored, inverse);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << i;
  const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
  Dx9MatrixInvert(inverse, singular);
  for (float v : inverse) EXPECT_EQ(v, 0.0f);
}

TEST_F(Dx9DrawTest, CameraMatricesAreFetchedOnceACameraAndObliqueWithClipPlanes) {
  Material(9);
  Batch b;
  b.Material(9).State(1).Draw(1, 1, 0, 0, 0, 3).Draw(1, 2, 0, 0, 0, 3).Draw(1, 3, 0, 0, 0, 4);
  ASSERT_EQ(Run(b), GR_DDI_OK);
  EXPECT_EQ(script.log, (std::vector<std::string>{"camera 3", "camera 4"}));

  // One clip plane, no user clip planes on the device: the projection is oblique.
  Perspective(script.cameras[5].projection);
  device.planes.Add(Dx9Plane{{0, 0, 1, -10}});
  device.appliedPlanes = 1;
  device.adapter.compatFlags = DX9_COMPAT_NO_USER_CLIP;
  Batch c;
  c.Material(9).State(1).Draw(1, 1, 0, 0, 0, 5);
  ASSERT_EQ(Run(c), GR_DDI_OK);
  float expected[16];
  Dx9ObliqueProjection(script.cameras[5].view, script.cameras[5].projection, device.planes[0].v, expected);
  EXPECT_EQ(0, std::memcmp(device.draw.projection, expected, sizeof expected));
  EXPECT_EQ(device.planeCamera, DX9_NONE);

  // With user clip planes the planes follow the camera instead.
  device.adapter.compatFlags = 0;
  rec->ClearLog();
  ASSERT_EQ(Run(c), GR_DDI_OK);
  EXPECT_EQ(0, std::memcmp(device.draw.projection, script.cameras[5].projection, sizeof expected));
  EXPECT_EQ(device.planeCamera, 5u);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::SetClipPlane), 1u);
  device.planes.FreeStorage();
}

// An adapter with user clip planes and the near-plane flag: a plane the eye
// stands on the kept side of cannot be a near plane, so it goes to the
// device in clip space, and comes off for a plane the near plane serves.
TEST_F(Dx9DrawTest, APlaneNoNearPlaneCanStandForGoesToTheDevicesClipPlanes) {
  Material(9);
  Perspective(script.cameras[5].projection);
  device.adapter.compatFlags = DX9_COMPAT_NO_USER_CLIP;
  device.adapter.clipPlanes = 6;
  device.planes.Add(Dx9Plane{{0, 0, -1, 10}});   // keeps z <= 10, where the eye stands
  device.appliedPlanes = 1;
  Batch c;
  c.Material(9).State(1).Draw(1, 1, 0, 0, 0, 5);
  ASSERT_EQ(Run(c), GR_DDI_OK);
  EXPECT_EQ(0, std::memcmp(device.draw.projection, script.cameras[5].projection, sizeof device.draw.projection));
  EXPECT_EQ(device.planeCamera, 5u);
  ASSERT_EQ(rec->Draws().size(), 1u);
  const HostGfxDrawState& drawn = rec->Draws()[0].state;
  EXPECT_EQ(drawn.renderStates[HOST_GFX_RS_CLIPPLANEENABLE], 1u);
  // The device's plane tests clip-space positions as the world plane tests world ones.
  float viewProj[16];
  Dx9MatrixMultiply(viewProj, script.cameras[5].view, script.cameras[5].projection);
  for (const auto& [z, kept] : {std::pair{5.0f, true}, std::pair{20.0f, false}}) {
    const float world[4] = {1, 2, z, 1};
    float clip[4];
    Transform(viewProj, world, clip);
    const auto& plane = drawn.clipPlanes[0];
    const float d = plane[0] * clip[0] + plane[1] * clip[1] + plane[2] * clip[2] + plane[3] * clip[3];
    EXPECT_EQ(d > 0, kept) << z;
  }

  // A plane beyond the eye: the near plane takes it and the device's planes come off.
  device.planes[0] = Dx9Plane{{0, 0, 1, -10}};
  rec->ClearLog();
  ASSERT_EQ(Run(c), GR_DDI_OK);
  EXPECT_EQ(device.planeCamera, DX9_NONE);
  EXPECT_EQ(StateOf(HOST_GFX_RS_CLIPPLANEENABLE), (std::vector<uint32_t>{0}));
  EXPECT_NE(0, std::memcmp(device.draw.projection, script.cameras[5].projection, sizeof device.draw.projection));

  // Without user clip planes on the adapter the plane the eye stands behind clips nothing.
  device.adapter.clipPlanes = 0;
  device.planes[0] = Dx9Plane{{0, 0, -1, 10}};
  rec->ClearLog();
  ASSERT_EQ(Run(c), GR_DDI_OK);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::SetClipPlane), 0u);
  EXPECT_EQ(StateOf(HOST_GFX_RS_CLIPPLANEENABLE), (std::vector<uint32_t>{0}));
  device.planes.FreeStorage();
}

TEST_F(Dx9DrawTest, PixelConstantsOfAPass) {
  Light(1, DX9_LIGHT_DIRECTIONAL, 0.25f, 0.75f);
  device.fogColor[0] = 0.5f, device.fogColor[3] = 1.0f;
  FakeShader& m = Material(9);
  // Constants of this test's own names: an id handed out to one of the
  // renderer's derived names by an earlier test would read the derived value.
  const uint32_t vector = GrMatConstGetId("dx9DrawTestVector"), drawn = GrMatConstGetId("dx9DrawTestOwn"),
                 neither = GrMatConstGetId("dx9DrawTestNeither");
  // Register words carry a count of 1 above the register number, as the shader cache lists them.
  m.passes[0].pixelConstants = {6,  Dx9RegWord(0, 1), 7,  Dx9RegWord(1, 1), 15, Dx9RegWord(2, 1),
                                48, Dx9RegWord(3, 1), 50, Dx9RegWord(4, 1), 54 + vector, Dx9RegWord(5, 1),
                                54 + drawn, Dx9RegWord(6, 1), 54 + neither, Dx9RegWord(7, 1), 40, Dx9RegWord(0, 1)};
  script.vectors.assign(4 * size_t(std::max({vector, drawn, neither}) + 1), 0.0f);
  std::fill_n(script.vectors.begin() + 4 * vector, 4, 9.0f);
  std::fill_n(script.vectors.begin() + 4 * drawn, 4, 8.0f);
  const Dx9ModelConstant own[] = {{drawn, {7, 6, 5, 4}}};
  Batch b;
  b.Material(9, kTexFactor | kLit).State(1).Draw(2, 0x80FF0000, 0, 0, 0x2, 1, own, 1);
  ASSERT_EQ(Run(b), GR_DDI_OK);
  auto ps = [&](uint32_t r) {
    const float* v = device.states.psConstants[r];
    return std::vector<float>{v[0], v[1], v[2], v[3]};
  };
  EXPECT_EQ(ps(0), (std::vector<float>{0.25f, 0, 0, 0}));
  EXPECT_EQ(ps(1), (std::vector<float>{0.75f, 0, 0, 0}));
  EXPECT_EQ(ps(2), (std::vector<float>{1, 0, 1, 0}));
  EXPECT_EQ(ps(3), (std::vector<float>{1, 0, 0, 128 * 0.003921569f}));
  EXPECT_EQ(ps(4), (std::vector<float>{0.5f, 0, 0, 1}));
  EXPECT_EQ(ps(5), (std::vector<float>{9, 9, 9, 9}));   // the device vector
  EXPECT_EQ(ps(6), (std::vector<float>{7, 6, 5, 4}));   // the draw's own
  EXPECT_EQ(ps(7), (std::vector<float>{0, 0, 0, 0}));   // neither
}

// Programs read the renderer's matrices row by row, and a few fixed vectors,
// under names of their own: the back end fills them for each draw, over
// whatever the part or the device holds for the same name.
TEST_F(Dx9DrawTest, DerivedConstantsFollowTheWorldAndCamera) {
  GrScripted::Camera& camera = script.cameras[1];
  camera.view[14] = 5;   // translated along z
  const float projection[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 1, 0, 0, -1, 0};
  std::memcpy(camera.projection, projection, sizeof projection);
  camera.eye[0] = 1, camera.eye[1] = 2, camera.eye[2] = 3;
  script.partRows = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30};   // world: translated by (10, 20, 30)
  device.fogColor[0] = 0.25f, device.fogColor[3] = 1.0f;
  const struct {
    const char* name;
    std::vector<float> want;
  } kDerivedCases[] = {
      {"grWorldT0", {1, 0, 0, 10}},          {"grWorldT2", {0, 0, 1, 30}},
      {"grWorldViewT2", {0, 0, 1, 35}},      {"grWorldViewProjT1", {0, 3, 0, 60}},
      {"grWorldViewProjT2", {0, 0, 4, 139}}, {"grWorldViewProjT3", {0, 0, 1, 35}},
      {"grViewProjT2", {0, 0, 4, 19}},       {"grCamera", {1, 2, 3, 1}},
      {"grFogColor", {0.25f, 0, 0, 1}},      {"grOne", {1, 1, 1, 1}},
      {"grHalf", {0.5f, 0.5f, 0.5f, 0.5f}},  {"grZhot", {0, 0.5f, 1, 2}},
      {"grWorldT4", {0, 0, 0, 0}},           {"grWorldViewProjT", {0, 0, 0, 0}},
  };
  FakeShader& m = Material(9);
  // The part's own value for a derived name is not the one drawn.
  const Dx9ModelConstant own[] = {{GrMatConstGetId("grOne"), {7, 7, 7, 7}}};
  constexpr uint32_t kPixelRegisters = 8;
  for (uint32_t first = 0; first < std::size(kDerivedCases); first += kPixelRegisters) {
    const uint32_t end = std::min(first + kPixelRegisters, uint32_t(std::size(kDerivedCases)));
    m.passes[0].pixelConstants.clear();
    for (uint32_t i = first; i < end; ++i) {
      m.passes[0].pixelConstants.push_back(54 + GrMatConstGetId(kDerivedCases[i].name));
      m.passes[0].pixelConstants.push_back(Dx9RegWord(i - first, 1));
    }
    Batch b;
    b.Material(9).State(1).Draw(2, 0x80FF0000, 0, 0, 0, 1, own, 1);
    ASSERT_EQ(Run(b), GR_DDI_OK);
    for (uint32_t i = first; i < end; ++i) {
      const float* v = device.states.psConstants[i - first];
      EXPECT_EQ((std::vector<float>{v[0], v[1], v[2], v[3]}), kDerivedCases[i].want) << kDerivedCases[i].name;
    }
  }
}

TEST_F(Dx9DrawTest, ConstantRegistersAreSentOnlyWhenTheyChangeExceptTheBones) {
  const float a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Dx9SetVertexConstants(&device, 10 | 2 << 16, a);
  Dx9SetVertexConstants(&device, 10 | 2 << 16, a);
  Dx9SetVertexConstant(&device, 11, a + 4);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::SetVertexConstants), 1u);
  Dx9SetVertexConstants(&device, 53 | 2 << 16, a);
  Dx9SetVertexConstants(&device, 53 | 2 << 16, a);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::SetVertexConstants), 3u);
  Dx9SetPixelConstant(&device, 2, a);
  Dx9SetPixelConstant(&device, 2, a);
  Dx9SetPixelConstant(&device, 2, a + 4);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::SetPixelConstants), 2u);
}

// A part may have more transforms than the shader's bone array holds (the
// geometry picks shader skinning by the indices its vertices use): the upload
// keeps to the array instead of running past the constant file.
TEST_F(Dx9DrawTest, TheBonesUploadKeepsToTheShadersArray) {
  Material(9);
  GrScripted::Geoset& g = script.geosets[7];
  g.format = GR_FVF_POSITION | GR_FVF_PALETTE;
  g.vertexCount = g.verticesInUse = 3;
  g.vertices.assign(size_t(GrFvfVertexSize(g.format)) * 3, 0);
  g.indices = {0, 1, 2};
  const uint32_t transforms = 70;   // 210 registers from c53 would end beyond c255
  script.partRows.assign(12 * transforms, 0.0f);
  Batch b;
  b.Material(9).State(1).Geoset(7, 0xD1);
  ASSERT_EQ(Run(b), GR_DDI_OK);
  ASSERT_EQ(rec->Draws().size(), 1u);
  std::vector<uint64_t> bones;   // the register counts sent from the bone register
  for (const HostGfxCall& c : CallsOf(HostGfxOp::SetVertexConstants))
    if (c.args[0] == DX9_BONE_REGISTER) bones.push_back(c.args[1]);
  EXPECT_EQ(bones, (std::vector<uint64_t>{3 * device.boneLimit}));
}

TEST_F(Dx9DrawTest, TimeIsModuloEightHoursInSeconds) {
  ExeTimeTestSetFileTimeSource([]() -> uint64_t { return 3 * 288000000000ull + 12345678901ull; });
  Dx9DrawSetTime(&device, 30);
  const float* v = device.states.vsConstants[30];
  for (uint32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v[i], 1234.5678901f);
}

TEST_F(Dx9DrawTest, ALostDeviceEndsTheBatchWithTheDropResult) {
  Material(9);
  Batch b;
  b.Material(9).State(1).Draw(1, 1).Draw(1, 2).Draw(1, 3);
  rec->AddFault(HOST_GFX_ERR_DEVICE_LOST, HostGfxWhenNth(HostGfxOp::DrawIndexedPrimitive, 2));
  EXPECT_EQ(Run(b), GR_DDI_DROPPED);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::DrawIndexedPrimitive), 2u);
  EXPECT_EQ(device.drop, 1u);
  EXPECT_EQ(device.inBatch, 0u);

  // A drop flag from before: the list is built, nothing drawn.
  rec->ClearLog();
  EXPECT_EQ(Run(b), GR_DDI_DROPPED);
  EXPECT_EQ(rec->CountCalls(HostGfxOp::DrawIndexedPrimitive), 0u);
}

TEST_F(Dx9DrawTest, TexturesAreBoundFromTheListOncePerPassAndList) {
  FakeShader& m = Material(9, 2);
  m.passes[0].textures = {1, -1};
  m.passes[1].textures = {0};
  script.textureLists[2] = {102, 103};
  for (uint32_t id : {100u, 101u, 102u, 103u}) Script(id, 4, 4, 1, {{PIXEL_ARGB8888, 32}});
  Batch b;
  b.Material(9).State(1).Draw(1, 1).Draw(1, 2).State(2).Draw(1, 3);
  ASSERT_EQ(Run(b), GR_DDI_OK);
  // Pass 0: list 1 then list 2; pass 1: list 1 then list 2.
  EXPECT_EQ(script.perf[6], 2u);
  EXPECT_EQ(script.perf[7], 4u);
  ASSERT_EQ(rec->Draws().size(), 6u);
  EXPECT_NE(rec->Draws()[0].state.textures[0], 0u);
  EXPECT_EQ(rec->Draws()[0].state.textures[1], 0u);
  EXPECT_NE(rec->Draws()[2].state.textures[0], rec->Draws()[0].state.textures[0]);
  m.passes[0].textures = {2};
  EXPECT_XQ_ASSERT(Run(b), "texture index beyond");
}

TEST_F(Dx9DrawTest, BumpValuesOutOfRangeAreClampedNotFatal) {
  FakeShader& m = Material(9);
  m.passes[0].flags = DX9_PASS_BUMP;
  m.transforms = {0x100, 0x100};
  script.bumpValues = {0.5f, 2.0f, -3.0f, 0.25f, 0.125f, 0, 0, -1.0f};
  Batch b;
  b.Material(9).State(1).Draw(1, 1);
  ASSERT_EQ(Run(b), GR_DDI_OK);
  std::vector<std::vector<float>> stages(2);
  for (const HostGfxCall& c : CallsOf(HostGfxOp::SetStageState)) {
    if (c.args[1] < HOST_GFX_TSS_BUMPENVMAT00 || c.args[1] > HOST_GFX_TSS_BUMPENVMAT00 + 3) continue;
    float f;
    const auto bits = uint32_t(c.args[2]);
    std::memcpy(&f, &bits, 4);
    stages[c.args[0]].push_back(f);
  }
  EXPECT_EQ(stages[0], (std::vector<float>{0.5f, 1.0f, -1.0f, 0.25f}));
  EXPECT_EQ(stages[1], (std::vector<float>{0.125f, 0, 0, -1.0f}));
  // Logged once a run, not once a draw.
  TakeLog();
  ASSERT_EQ(Run(b), GR_DDI_OK);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(Dx9DrawTest, TextureMatricesGoToTheStagesThatAskForThem) {
  FakeShader& m = Material(9);
  m.passes[0].flags = DX9_PASS_TRANSFORM;
  m.outputs = {int32_t(DX9_TC_MATRIX_2D)};
  m.descriptors = {int32_t(DX9_TC_MATRIX_2D)};
  m.transforms = {0, -1};
  script.texTransforms.assign(32, 0.0f);
  for (uint32_t i = 0; i < 16; ++i) script.texTransforms[i] = float(i + 1);
  Batch b;
  b.Material(9).State(1).Draw(3, 1);
  ASSERT_EQ(Run(b), GR_DDI_OK);
  ASSERT_EQ(rec->Draws().size(), 1u);
  // Sent transposed: the first register is the matrix's first column.
  EXPECT_EQ(Named(DDI_CONST_TEX_TRANS0), (std::vector<float>{1, 5, 9, 13}));
  EXPECT_TRUE(Named(DDI_CONST_TEX_TRANS0 + 1).empty());
}

TEST_F(Dx9DrawTest, EveryRecordAndHookOfTheBackEndIsFilled) {
  // Types the dispatch answers itself or hands to hooks: 19, 22-25, 28, 31, 33, 34.
  for (uint32_t type = 0; type < GR_CMD_TYPE_COUNT; ++type) {
    if (type == 19 || (type >= 22 && type <= 25) || type == 28 || type == 31 || type == 33 || type == 34) continue;
    EXPECT_NE(Dx9GetHandler(type), nullptr) << type;
  }
  for (uint32_t slot = 0; slot < DX9_HOOK_COUNT; ++slot) EXPECT_NE(Dx9GetHook(slot), nullptr) << slot;
}

}  // namespace
