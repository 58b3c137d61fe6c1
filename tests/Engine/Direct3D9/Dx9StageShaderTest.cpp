// The stage shader: pass records compiled into state blocks, passes split
// to fit the device's stages, and the shader objects that hold them.
#include "Engine/Direct3D9/Dx9ShaderObject.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/TestAssert.h"
#include "support/graphics/GrScripted.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int32_t N = -1;
GrPassRecord Stage(int32_t in, int32_t color, int32_t alpha, int32_t flags = 0, int32_t texture = 0,
                   int32_t coordSet = 0, int32_t transform = N) {
  return GrPassRecord{in, color, alpha, flags, texture, coordSet, transform, N, N};
}
GrPassRecord End(int32_t blend, int32_t flags = 0) { return GrPassRecord{0, blend, GR_PASS_END, flags, N, N, N, N, N}; }

// A compiled pass read back, with every state a block leaves out at its default.
struct Decoded {
  uint32_t blend, passFlags, vsFlags;
  std::vector<int32_t> descriptors, textures, transforms;
  std::vector<std::map<uint32_t, uint32_t>> stage, sampler;
  std::map<uint32_t, uint32_t> render;

  uint32_t Stage(uint32_t s, uint32_t state) const {
    auto it = stage[s].find(state);
    uint32_t d = 0;
    if (it != stage[s].end()) return it->second;
    EXPECT_TRUE(Dx9StageStateDefault(s, state, &d));
    return d;
  }
  uint32_t Sampler(uint32_t s, uint32_t state) const {
    auto it = sampler[s].find(state);
    uint32_t d = 0;
    if (it != sampler[s].end()) return it->second;
    EXPECT_TRUE(Dx9SamplerStateDefault(state, &d));
    return d;
  }
  uint32_t Render(uint32_t state) const {
    auto it = render.find(state);
    uint32_t d = 0;
    if (it != render.end()) return it->second;
    EXPECT_TRUE(Dx9RenderStateDefault(state, &d));
    return d;
  }
};

std::map<uint32_t, uint32_t> ReadBlock(const uint32_t*& p, uint32_t masks) {
  std::map<uint32_t, uint32_t> out;
  const uint32_t* value = p + masks;
  for (uint32_t m = 0; m < masks; ++m)
    for (uint32_t bits = p[m]; bits; bits &= bits - 1) out[32 * m + uint32_t(std::countr_zero(bits))] = *value++;
  p = value;
  return out;
}

Decoded Decode(const std::vector<uint32_t>& program, uint32_t n) {
  Decoded d;
  const uint32_t* p = program.data();
  d.blend = p[0];
  d.passFlags = p[1];
  d.vsFlags = p[2];
  p += 3;
  for (auto* field : {&d.descriptors, &d.textures, &d.transforms}) {
    field->assign(reinterpret_cast<const int32_t*>(p), reinterpret_cast<const int32_t*>(p) + n);
    p += n;
  }
  for (uint32_t i = 0; i < n; ++i) {
    d.stage.push_back(ReadBlock(p, 1));
    d.sampler.push_back(ReadBlock(p, 1));
  }
  d.render = ReadBlock(p, 2);
  EXPECT_EQ(p, program.data() + program.size());
  return d;
}

// ---- Shader objects on a device, with the renderer's passes scripted ------------------------

// The material behind state id 9: its stage records (without end), split as
// the renderer's pass builder would for the record limit it is given.
std::vector<GrPassRecord> g_stages;
int32_t g_blend = 0;
uint32_t g_stateFlags = 0;
bool g_noPass = false;
std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> g_marked;
uint32_t g_calls = 0;

int GetPass(uint32_t, uint32_t pass, uint32_t* limits, void* buffer, uint32_t* stateFlags, int* lastPass) {
  ++g_calls;
  *stateFlags = g_stateFlags;
  *lastPass = 0;
  if (g_noPass) return 0;
  uint32_t first = 0;
  for (uint32_t p = 0; p < pass; ++p) first += limits[p] - 1;
  uint32_t per = limits[pass] - 1;
  uint32_t left = uint32_t(g_stages.size()) - first;
  uint32_t take = left < per ? left : per;
  auto* out = static_cast<GrPassRecord*>(buffer);
  for (uint32_t i = 0; i < take; ++i) out[i] = g_stages[first + i];
  out[take] = End(g_blend);
  limits[pass] = take + 1;
  *lastPass = take == left;
  return 1;
}
void MarkUsed(uint32_t device, uint32_t kind, uint32_t id) { g_marked.emplace_back(device, kind, id); }

Dx9Handler g_savedCreate, g_savedDestroy;
uint32_t NoWork(Dx9Device*, const uint8_t*, uint32_t) { return GR_DDI_OK; }

class Dx9ShaderObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XqInstallThrowingAssertHook();
    Dx9DdiTestReset();
    g_stages.clear();
    g_blend = 0;
    g_stateFlags = 0;
    g_noPass = false;
    g_marked.clear();
    g_calls = 0;
    table = *scripted.Table();
    table.matGetPass = GetPass;
    table.idMarkUsed = MarkUsed;
    g_savedCreate = Dx9SetHandler(GR_CMD_CREATE_DEVICE, NoWork);
    std::vector<uint8_t> create(GrRec::CREATE_BYTES);
    GrWr32(create.data(), GR_CMD_SIZE, GrRec::CREATE_BYTES);
    GrWr32(create.data(), GR_CMD_TYPE, GR_CMD_CREATE_DEVICE);
    GrWrAddr(create.data(), GrRec::CREATE_CALLBACKS, &table);
    ASSERT_EQ(DdiProcess(1, uint32_t(create.size()), create.data()), GR_DDI_OK);
    Dx9SetHandler(GR_CMD_CREATE_DEVICE, g_savedCreate);
    device = Dx9DeviceAt(1);
    ASSERT_NE(device, nullptr);
    device->direct3d = recorded.dev;
    device->adapter.textureStages = 2;
    Dx9ResetStateCache(device);
  }
  void TearDown() override {
    Dx9ReleaseShaders(device);
    device->direct3d = nullptr;
    Dx9DdiTestReset();
  }
  uint32_t Run(std::vector<uint8_t> record) {
    uint32_t step = 0;
    return DdiExecute(1, device, record.data(), uint32_t(record.size()), &step);
  }
  static std::vector<uint8_t> Record(uint32_t type, uint32_t bytes, std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> r(bytes);
    GrWr32(r.data(), GR_CMD_SIZE, bytes);
    GrWr32(r.data(), GR_CMD_TYPE, type);
    uint32_t at = 8;
    for (uint32_t w : words) GrWr32(r.data(), (at += 4) - 4, w);
    return r;
  }
  Dx9StageShader* Object() { return static_cast<Dx9StageShader*>(Dx9GetShaderObject(device, 9)); }

  GrScripted scripted;
  DdiCallbacks table{};
  HostGfxRecordedDevice recorded;
  Dx9Device* device = nullptr;
};

class Dx9StageCompileTest : public Dx9ShaderObjectTest {
 protected:
  void SetUp() override {
    Dx9ShaderObjectTest::SetUp();
    device->adapter.textureStages = 4;
  }
  bool Compile(std::vector<GrPassRecord> records, uint32_t stateFlags = 0, uint32_t pass = 0) {
    program.clear();
    return Dx9StageCompileRecords(device, pass, stateFlags, records.data(), uint32_t(records.size()), &program);
  }
  Decoded Compiled(std::vector<GrPassRecord> records, uint32_t stateFlags = 0, uint32_t pass = 0) {
    uint32_t n = uint32_t(records.size());
    EXPECT_TRUE(Compile(std::move(records), stateFlags, pass));
    return Decode(program, n);
  }
  std::vector<uint32_t> program;
};

TEST_F(Dx9StageCompileTest, EndRecordBlendCodesGiveBlendingAndAlphaTest) {
  struct Case {
    int32_t blend;
    uint32_t lastStageFlags;
    bool blending;
    uint32_t src, dst;
    bool test;
    uint32_t ref, func;
  } cases[] = {
      {0, 0, false, 2, 1, false, 0, 8},
      {7, 0, true, HOST_GFX_BLEND_SRCALPHA, HOST_GFX_BLEND_INVSRCALPHA, true, 1, HOST_GFX_CMP_GREATEREQUAL},
      {2, 0, true, 2, 1, true, 127, HOST_GFX_CMP_LESSEQUAL},
      {1, 0, true, 2, 1, true, 128, HOST_GFX_CMP_GREATEREQUAL},
      {5, 0x40000, true, 2, HOST_GFX_BLEND_SRCALPHA, true, 0, HOST_GFX_CMP_GREATEREQUAL},
      {1, 0x40000, true, 2, 1, true, 192, HOST_GFX_CMP_GREATEREQUAL},
      {8, 0x40000, true, HOST_GFX_BLEND_INVSRCALPHA, HOST_GFX_BLEND_SRCALPHA, true, 63, HOST_GFX_CMP_LESSEQUAL},
      {3, 0, true, 2, 2, false, 0, 8},
      {14, 0, true, HOST_GFX_BLEND_DESTCOLOR, HOST_GFX_BLEND_SRCCOLOR, false, 0, 8},
  };
  for (const Case& c : cases) {
    // The cut-out bit counts on the last stage that does not keep the alpha.
    Decoded d = Compiled({Stage(0x3, 13, 13, int32_t(c.lastStageFlags)), Stage(0x1, 13, 16), End(c.blend)});
    SCOPED_TRACE(c.blend);
    EXPECT_EQ(d.blend, uint32_t(c.blend));
    EXPECT_EQ(d.Render(HOST_GFX_RS_ALPHABLENDENABLE), c.blending ? 1u : 0u);
    EXPECT_EQ(d.Render(HOST_GFX_RS_SRCBLEND), c.src);
    EXPECT_EQ(d.Render(HOST_GFX_RS_DESTBLEND), c.dst);
    EXPECT_EQ(d.Render(HOST_GFX_RS_ALPHATESTENABLE), c.test ? 1u : 0u);
    EXPECT_EQ(d.Render(HOST_GFX_RS_ALPHAREF), c.ref);
    EXPECT_EQ(d.Render(HOST_GFX_RS_ALPHAFUNC), c.func);
  }
  EXPECT_EQ(Compiled({Stage(0x3, 0, 0), End(0)}).render, (std::map<uint32_t, uint32_t>{
                                                               {HOST_GFX_RS_CULLMODE, HOST_GFX_CULL_NONE},
                                                               {HOST_GFX_RS_STENCILPASS, HOST_GFX_STENCILOP_REPLACE}}));
}

TEST_F(Dx9StageCompileTest, StateFlagsGiveCullStencilFillAndPassFlags) {
  struct Case {
    uint32_t stateFlags, pass;
    int32_t endFlags;
    uint32_t cull, stencilOn, stencilPass, stencilFunc, fill, passFlags;
  } cases[] = {
      {0x4, 0, 0, HOST_GFX_CULL_CCW, 0, HOST_GFX_STENCILOP_REPLACE, 8, 3, 0},
      {0x8 | 0x40, 0, 0x400000, HOST_GFX_CULL_CW, 0, HOST_GFX_STENCILOP_REPLACE, 8, 2, DX9_PASS_ALPHA_ONLY},
      {0x800000, 0, 0, HOST_GFX_CULL_NONE, 1, HOST_GFX_STENCILOP_INCRSAT, 8, 3, DX9_PASS_NO_COLOR_WRITE},
      {0x1000000, 0, 0, HOST_GFX_CULL_NONE, 1, HOST_GFX_STENCILOP_DECRSAT, 8, 3, DX9_PASS_NO_COLOR_WRITE},
      {0x2000000, 0, 0, HOST_GFX_CULL_NONE, 1, 1, HOST_GFX_CMP_LESS, 3, 0},
      {0x4000000, 1, 0, HOST_GFX_CULL_NONE, 0, HOST_GFX_STENCILOP_REPLACE, 8, 3, DX9_PASS_DEPTH_LESSEQUAL},
      {0x40000000 | 0x20, 1, 0, HOST_GFX_CULL_NONE, 0, 3, 8, 3, DX9_PASS_DEPTH_LESSEQUAL | DX9_PASS_NO_COLOR_WRITE},
      {0x4000000, 0, 0, HOST_GFX_CULL_NONE, 0, HOST_GFX_STENCILOP_REPLACE, 8, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stateFlags);
    Decoded d = Compiled({Stage(0x3, 0, 0), End(0, c.endFlags)}, c.stateFlags, c.pass);
    EXPECT_EQ(d.Render(HOST_GFX_RS_CULLMODE), c.cull);
    EXPECT_EQ(d.Render(HOST_GFX_RS_STENCILENABLE), c.stencilOn);
    EXPECT_EQ(d.Render(HOST_GFX_RS_STENCILPASS), c.stencilPass);
    EXPECT_EQ(d.Render(HOST_GFX_RS_STENCILFUNC), c.stencilFunc);
    EXPECT_EQ(d.Render(HOST_GFX_RS_FILLMODE), c.fill);
    EXPECT_EQ(d.passFlags, c.passFlags);
  }
  // A lit texture stage takes back the later-pass depth function.
  EXPECT_EQ(Compiled({Stage(0x3, 0, 0, GR_STAGE_LIT), End(0)}, 0x4000000, 1).passFlags, 0u);
}

TEST_F(Dx9StageCompileTest, StageOperationsArgumentsComplementsAndExchange) {
  const uint32_t T = HOST_GFX_TA_TEXTURE, D = HOST_GFX_TA_DIFFUSE, F = HOST_GFX_TA_TFACTOR,
                 C = HOST_GFX_TA_CURRENT, X = 0x10;
  struct Case {
    int32_t in, color, alpha;
    uint32_t op, arg1, arg2, aop, aarg1, aarg2;
  } cases[] = {
      {0x1 | 0x2, 13, 13, HOST_GFX_TOP_MODULATE, T, C, HOST_GFX_TOP_MODULATE, T, C},
      {0x1 | 0x40 | 0x20 | 0x400, 13, 7, HOST_GFX_TOP_MODULATE, T | X, D, 13, D, C},
      {0x4 | 0x8, 15, 15, HOST_GFX_TOP_MODULATE, F | X, C, HOST_GFX_TOP_MODULATE, F | X, C},
      {0x4 | 0x40 | 0x1000 | 0x2, 15, 16, HOST_GFX_TOP_MODULATE, F, C | X, HOST_GFX_TOP_SELECTARG2, 2, 1},
      {0x10 | 0x100 | 0x2 | 0x200 | 0x2000, 19, 22, 18, F, D, 16, F | X, T},
      {0x1 | 0x800 | 0x2 | 0x80, 3, 3, HOST_GFX_TOP_ADD, T, C, HOST_GFX_TOP_ADD, T | X, D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // On the second stage, where the current value is a valid new layer.
    Decoded d = Compiled({Stage(0x3, 0, 0), Stage(c.in, c.color, c.alpha), End(0)});
    EXPECT_EQ(d.Stage(1, HOST_GFX_TSS_COLOROP), c.op);
    EXPECT_EQ(d.Stage(1, HOST_GFX_TSS_COLORARG1), c.arg1);
    EXPECT_EQ(d.Stage(1, HOST_GFX_TSS_COLORARG2), c.arg2);
    EXPECT_EQ(d.Stage(1, HOST_GFX_TSS_ALPHAOP), c.aop);
    EXPECT_EQ(d.Stage(1, HOST_GFX_TSS_ALPHAARG1), c.aarg1);
    EXPECT_EQ(d.Stage(1, HOST_GFX_TSS_ALPHAARG2), c.aarg2);
  }
  // Codes without a single-stage operation, and unknown codes, cannot be drawn this way.
  for (int32_t code : {1, 9, 17, 24, -1}) EXPECT_FALSE(Compile({Stage(0x3, code, 0), End(0)})) << code;
  EXPECT_FALSE(Compile({Stage(0x3, 0, 8), End(0)}));
  // The first stage has no current value to take.
  EXPECT_XQ_ASSERT(Compile({Stage(0x100, 0, 16), End(0)}), "first stage");
}

TEST_F(Dx9StageCompileTest, SamplersFollowStageFlagsFeaturesAndOptions) {
  const uint32_t bias = std::bit_cast<uint32_t>(-0.5f), up = std::bit_cast<uint32_t>(0.5f);
  struct Case {
    uint32_t features, shaderOption;
    int32_t flags, color;
    uint32_t min, aniso, mip, lodBias, u, v;
  } cases[] = {
      {0, 0, 0, 13, 2, 1, 1, 0, 1, 1},
      {0x2 | 0x8, 0, 0x2000, 13, 3, 16, 1, 0, 1, 1},
      {0x2 | 0x4, 0, 0x2000 | 0x80, 13, 3, 8, 1, 0, 3, 1},
      {0x2, 0, 0x2000 | 0x100 | 0x8000, 13, 3, 4, 1, bias, 1, 3},
      {0x8, 0, 0x2000, 13, 2, 1, 1, 0, 1, 1},          // no anisotropy at all
      {0x2 | 0x8, 0, 0x2000, 23, 2, 1, 1, 0, 1, 1},     // never for bump mapping
      {0, 1, 0x4000, 13, 2, 1, 2, up, 1, 1},
      {0, 0, 0x20000, 13, 2, 1, 2, 0, 1, 1},
      {0, 1, 0x10000 | 0xC000, 13, 2, 1, 1, bias, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    device->adapter.features = c.features;
    device->shaderOption = c.shaderOption;
    Decoded d = Compiled({Stage(0x3, c.color, 16, c.flags), End(0)});
    EXPECT_EQ(d.Sampler(0, HOST_GFX_SAMP_MAGFILTER), 2u);
    EXPECT_EQ(d.Sampler(0, HOST_GFX_SAMP_MINFILTER), c.min);
    EXPECT_EQ(d.Sampler(0, HOST_GFX_SAMP_MAXANISOTROPY), c.aniso);
    EXPECT_EQ(d.Sampler(0, HOST_GFX_SAMP_MIPFILTER), c.mip);
    EXPECT_EQ(d.Sampler(0, HOST_GFX_SAMP_MIPMAPLODBIAS), c.lodBias);
    EXPECT_EQ(d.Sampler(0, HOST_GFX_SAMP_ADDRESSU), c.u);
    EXPECT_EQ(d.Sampler(0, HOST_GFX_SAMP_ADDRESSV), c.v);
    EXPECT_TRUE(d.sampler[1].empty());
    EXPECT_TRUE(d.stage[1].empty());
  }
  // Option 12 asks for anisotropic and linear mip filtering on every stage.
  scripted.SetOption(scripted.mode, 12, 1);
  device->adapter.features = 0x2;
  device->shaderOption = 0;
  Decoded d = Compiled({Stage(0x3, 13, 16), End(0)});
  EXPECT_EQ(d.Sampler(0, HOST_GFX_SAMP_MINFILTER), 3u);
  EXPECT_EQ(d.Sampler(0, HOST_GFX_SAMP_MAXANISOTROPY), 4u);
  EXPECT_EQ(d.Sampler(0, HOST_GFX_SAMP_MIPFILTER), 2u);
  // Clamping is for textured stages only.
  EXPECT_TRUE(Compiled({Stage(0x10, 0, 16, 0x80 | 0x100, N), End(0)}).sampler[0].count(HOST_GFX_SAMP_ADDRESSU) == 0);
}

TEST_F(Dx9StageCompileTest, DescriptorsTexturesAndTransformWords) {
  const int32_t G = int32_t(GR_STAGE_GENERATED), B = int32_t(GR_STAGE_BUMP);
  struct Case {
    int32_t flags, texture, coordSet, transform;
    int32_t descriptor, transformWord;
    uint32_t passFlags, projected;
  } cases[] = {
      {0, 5, 1, N, 1, N, 0, 0},
      {0, 5, -3, N, 0x2228, N, 0, 0},
      {0, 5, -2, N, 43 | 0x200, N, 0, 0},
      {0, 5, -1, N, 44 | 0x200, N, 0, 0},
      {0, 5, 2, 4, 2 | 0x8000, 4, DX9_PASS_TRANSFORM, 0},
      {G | 0x1000, 5, -3, 4, 0x2028 | 0x100 | 0x10000, 4, DX9_PASS_TRANSFORM, 0x100},
      {B, 5, 0, 3, 0x8000, 0x103, DX9_PASS_TRANSFORM | DX9_PASS_BUMP, 0},
      {0, N, -3, N, N, N, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    Decoded d = Compiled({Stage(0x3, 13, 13, c.flags, c.texture, c.coordSet, c.transform), End(0)});
    EXPECT_EQ(d.descriptors, (std::vector<int32_t>{c.descriptor, N}));
    EXPECT_EQ(d.textures, (std::vector<int32_t>{c.texture, N}));
    EXPECT_EQ(d.transforms, (std::vector<int32_t>{c.transformWord, N}));
    EXPECT_EQ(d.passFlags, c.passFlags);
    EXPECT_EQ(d.Stage(0, HOST_GFX_TSS_TEXTURETRANSFORMFLAGS), c.projected);
  }
  EXPECT_EQ(Compiled({Stage(0x3 | 0x10, 0, 16), End(0)}).vsFlags, 1u);
  EXPECT_EQ(Compiled({Stage(0x3, 0, 16, 0x40), End(0)}).vsFlags, 1u);
  EXPECT_EQ(Compiled({Stage(0x3, 0, 16), End(0)}).vsFlags, 0u);
  EXPECT_XQ_ASSERT(Compile({Stage(0x3, 0, 16, 0, 5, -4), End(0)}), "coordinate set");
  EXPECT_XQ_ASSERT(Compile({Stage(0x3, 0, 16, 0x1000, 5, 1), End(0)}), "projection");
}

TEST_F(Dx9StageCompileTest, RefusedPassesLeaveNoProgramBehind) {
  device->adapter.compatFlags = DX9_COMPAT_NO_BUMP_ENV;
  EXPECT_FALSE(Compile({Stage(0x3, 23, 16), End(0)}));
  EXPECT_TRUE(program.empty());
  GrPassRecord programs = End(0);
  programs.programA = 3;
  EXPECT_FALSE(Compile({Stage(0x3, 0, 16), programs}));
  EXPECT_TRUE(program.empty());
  EXPECT_XQ_ASSERT(Compile({End(0)}), "without a stage");
}

TEST_F(Dx9ShaderObjectTest, PassesAreSplitToFitTheDevicesStages) {
  struct Case {
    uint32_t stages, compat;
    std::vector<GrPassRecord> material;
    std::vector<uint32_t> recordCounts;
  } cases[] = {
      {1, 0, {Stage(0x3, 13, 13), Stage(0x1, 13, 16)}, {2, 2}},
      {2, 0, {Stage(0x3, 13, 13), Stage(0x1, 13, 16)}, {3}},
      {7, 0, {Stage(0x3, 13, 13), Stage(0x1, 13, 16), Stage(0x1, 3, 16)}, {4}},
      // A bump stage the device refuses: retried with fewer records each pass.
      {2, DX9_COMPAT_NO_BUMP_ENV, {Stage(0x3, 13, 13), Stage(0x1, 23, 16)}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stages);
    device->adapter.textureStages = c.stages;
    device->adapter.compatFlags = c.compat;
    g_stages = c.material;
    Dx9DestroyShaderObject(device, 9);
    Dx9StageShader* s = Object();
    if (c.compat) {
      // The bump stage alone cannot be drawn either: nothing compiles after the first pass.
      EXPECT_EQ(s->GetPassCount(), 0u);
      EXPECT_EQ(s->recordCount[0], 2u);
      continue;
    }
    ASSERT_EQ(s->GetPassCount(), c.recordCounts.size());
    for (uint32_t p = 0; p < c.recordCounts.size(); ++p) EXPECT_EQ(s->recordCount[p], c.recordCounts[p]) << p;
    Dx9VertexShaderInfo info{};
    s->GetVertexShaderInfo(0, &info);
    EXPECT_EQ(info.program, -1);
    EXPECT_EQ(info.outputCount, c.recordCounts[0] - 1);
  }
  EXPECT_XQ_ASSERT(Dx9StageShaderCompilePass(Object(), 0), "compiled twice");
}

TEST_F(Dx9ShaderObjectTest, ValidationMarkingAndForgetting) {
  g_stages = {Stage(0x3, 13, 13)};
  EXPECT_EQ(Run(Record(GR_CMD_VALIDATE_MATERIAL, GrRec::VALIDATE_BYTES, {9})), GR_DDI_OK);
  EXPECT_EQ(g_marked, (std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{{1, GR_ID_MAT_STATE, 9}}));
  // Made once, kept until the renderer forgets the state.
  uint32_t calls = g_calls;
  EXPECT_EQ(Run(Record(GR_CMD_VALIDATE_MATERIAL, GrRec::VALIDATE_BYTES, {9})), GR_DDI_OK);
  EXPECT_EQ(g_calls, calls);
  EXPECT_EQ(Run(Record(GR_CMD_FORGET_OBJECT, GrRec::FORGET_BYTES, {GR_ID_MAT_STATE, 9})), GR_DDI_OK);
  ASSERT_GT(device->shaderObjects.size(), 9u);
  EXPECT_EQ(device->shaderObjects[9], nullptr);
  // Forgetting a state the device never drew is no fault.
  EXPECT_EQ(Run(Record(GR_CMD_FORGET_OBJECT, GrRec::FORGET_BYTES, {GR_ID_MAT_STATE, 4000})), GR_DDI_OK);

  g_noPass = true;
  EXPECT_EQ(Run(Record(GR_CMD_VALIDATE_MATERIAL, GrRec::VALIDATE_BYTES, {9})), GR_DDI_UNAVAILABLE);
  Dx9PassParams params{};
  EXPECT_EQ(Object()->SetUpPass(0, &params), 0);
}

TEST_F(Dx9ShaderObjectTest, SettingPassesUpGoesThroughTheStateCache) {
  g_stages = {Stage(0x3, 13, 13, 0x80, 6), Stage(0x1, 3, 16, 0, 7)};
  g_blend = 7;
  Dx9StageShader* s = Object();
  ASSERT_EQ(s->GetPassCount(), 1u);
  recorded.rec.ClearLog();
  Dx9PassParams params{};
  ASSERT_EQ(s->SetUpPass(0, &params), 1);
  EXPECT_EQ(params.textureCount, 2u);
  EXPECT_EQ(params.stageCount, 2u);
  EXPECT_EQ(params.textures[0], 6);
  EXPECT_EQ(params.textures[1], 7);
  EXPECT_EQ(params.pixelConstants, nullptr);
  size_t first = recorded.rec.CountCalls(HostGfxOp::SetRenderState) + recorded.rec.CountCalls(HostGfxOp::SetStageState) +
                 recorded.rec.CountCalls(HostGfxOp::SetSamplerState);
  EXPECT_GT(first, 0u);
  EXPECT_EQ(device->states.render[HOST_GFX_RS_SRCBLEND], HOST_GFX_BLEND_SRCALPHA);
  recorded.rec.ClearLog();
  ASSERT_EQ(s->SetUpPass(0, &params), 1);
  EXPECT_EQ(recorded.rec.CountCalls(HostGfxOp::SetRenderState) + recorded.rec.CountCalls(HostGfxOp::SetStageState) +
                recorded.rec.CountCalls(HostGfxOp::SetSamplerState),
            0u);
  EXPECT_EQ(s->SetUpPass(1, &params), 0);
}

TEST_F(Dx9ShaderObjectTest, StencilPassesSwitchTheTestOnAndOrdinaryPassesOff) {
  g_stages = {Stage(0x3, 13, 13)};
  auto setUp = [&](uint32_t id) {
    Dx9PassParams params{};
    ASSERT_EQ(Dx9GetShaderObject(device, id)->SetUpPass(0, &params), 1);
  };
  g_stateFlags = 0x800000;   // the counting pass
  setUp(1);
  g_stateFlags = 0x2000000;  // the pass drawn where it counted
  setUp(2);
  EXPECT_EQ(device->states.render[HOST_GFX_RS_STENCILENABLE], 1u);
  recorded.rec.ClearLog();
  g_stateFlags = 0;
  setUp(3);
  bool off = false;
  for (const HostGfxCall& c : recorded.rec.Calls())
    if (c.op == HostGfxOp::SetRenderState && c.args[0] == HOST_GFX_RS_STENCILENABLE) off = c.args[1] == 0;
  EXPECT_TRUE(off);
  EXPECT_EQ(device->states.renderMask[1] & (1u << (HOST_GFX_RS_STENCILENABLE - 32)), 0u);
}

}  // namespace
