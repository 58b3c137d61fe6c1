// Shader objects: the stage shader (pass records compiled into state
// blocks, passes split to fit the device's stages), the binary object of a
// precompiled shader chunk, and the vertex shader and constants of a draw.
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Engine/Direct3D9/Dx9ShaderObjectInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "Host/Gfx/HostGfxShaderApi.h"
#include "support/TestAssert.h"
#include "support/graphics/AmatBuilder.h"
#include "support/graphics/GrScripted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Fills a record field that has no value, such as the texture or the transform of a stage without
// one.
constexpr int32_t N = -1;
// A stage gets texture 0 and coordinate set 0 unless told otherwise, so an untextured stage has to
// pass N for its texture. The last two fields stay N, as a stage record names no program.
GrPassRecord Stage(int32_t in, int32_t color, int32_t alpha, int32_t flags = 0, int32_t texture = 0,
                   int32_t coordSet = 0, int32_t transform = N) {
  return GrPassRecord{in, color, alpha, flags, texture, coordSet, transform, N, N};
}
// The end record carries the blend code where a stage has its colour code, and GR_PASS_END in the
// alpha field is what marks it as the end.
GrPassRecord End(int32_t blend, int32_t flags = 0) { return GrPassRecord{0, blend, GR_PASS_END, flags, N, N, N, N, N}; }

// A compiled pass read back, with every state a block leaves out at its default.
struct Decoded {
  // The three header words of a program, in the order they are stored.
  uint32_t blend, passFlags, vsFlags;
  // One entry per record, the end record included, so a pass of one stage gives two entries in
  // each list.
  std::vector<int32_t> descriptors, textures, transforms;
  // Maps from state number to value, one per record. A state is present just when the block wrote
  // it, so a test can tell a written default from an omitted state.
  std::vector<std::map<uint32_t, uint32_t>> stage, sampler;
  std::map<uint32_t, uint32_t> render;

  // Gives the block's value if it wrote the state, else the default the back end reports for this
  // stage. A state without a known default fails the test and reads as 0.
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

// Reads one block: mask words first, then one value per set bit, lowest bit first. With two masks,
// the words {0, 1 << 3, 80} give state 32 + 3 = 35 the value 80. The pointer is moved past the
// block, three words here, so the next read starts at the following block.
std::map<uint32_t, uint32_t> ReadBlock(const uint32_t*& p, uint32_t masks) {
  std::map<uint32_t, uint32_t> out;
  const uint32_t* value = p + masks;
  for (uint32_t m = 0; m < masks; ++m)
    for (uint32_t bits = p[m]; bits; bits &= bits - 1) out[32 * m + uint32_t(std::countr_zero(bits))] = *value++;
  p = value;
  return out;
}

// Undoes the layout of a compiled pass, where n counts the end record too. For n = 2 that is 3
// header words, 2 descriptors, 2 textures, 2 transforms, then a stage and a sampler block for each
// record and a render block at the end. The blocks vary in length, so they can only be read in
// this order.
Decoded Decode(const std::vector<uint32_t>& program, uint32_t n) {
  Decoded d;
  const uint32_t* p = program.data();
  d.blend = p[0];
  d.passFlags = p[1];
  d.vsFlags = p[2];
  p += 3;
  for (auto* field : {&d.descriptors, &d.textures, &d.transforms}) {
    // The words are stored unsigned; read as signed, 0xFFFFFFFF becomes -1 again and compares
    // equal to N.
    field->assign(reinterpret_cast<const int32_t*>(p), reinterpret_cast<const int32_t*>(p) + n);
    p += n;
  }
  for (uint32_t i = 0; i < n; ++i) {
    d.stage.push_back(ReadBlock(p, 1));
    d.sampler.push_back(ReadBlock(p, 1));
  }
  // Render states need two mask words, as their numbers go beyond 31; a stage or sampler block
  // gets by with one.
  d.render = ReadBlock(p, 2);
  // Ending exactly on the last word shows that no block was misread and that the compiler wrote
  // nothing extra.
  EXPECT_EQ(p, program.data() + program.size());
  return d;
}

// ---- Shader objects on a device, with the renderer's passes scripted ------------------------

// The material behind state id 9: its stage records (without end), split as
// the renderer's pass builder would for the record limit it is given.
std::vector<GrPassRecord> g_stages;
// What GetPass hands out besides the stages: the blend code of the end record, the material's
// state flags, and whether to report that there is no pass at all.
int32_t g_blend = 0;
uint32_t g_stateFlags = 0;
bool g_noPass = false;
// Device, kind and id of each MarkUsed call, in call order.
std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> g_marked;
// Counts GetPass calls, so a test can see whether a shader was compiled again or reused.
uint32_t g_calls = 0;

// Gives the records of one pass. On entry limits[pass] is the most records the pass may have, end
// record included; on return it is the number written. With two stages and limits of 2, pass 0
// takes the first stage, and pass 1 starts at stage 1, takes the second and reports itself as the
// last.
int GetPass(uint32_t, uint32_t pass, uint32_t* limits, void* buffer, uint32_t* stateFlags, int* lastPass) {
  ++g_calls;
  *stateFlags = g_stateFlags;
  *lastPass = 0;
  if (g_noPass) return 0;
  uint32_t first = 0;
  // Earlier passes must have been asked for first: their limits then hold real record counts, and
  // each less its end record says how many stages are already spent.
  for (uint32_t p = 0; p < pass; ++p) first += limits[p] - 1;
  // One place is kept for the end record, so the limit must be at least 1 or this subtraction
  // wraps around.
  uint32_t per = limits[pass] - 1;
  uint32_t left = uint32_t(g_stages.size()) - first;
  uint32_t take = left < per ? left : per;
  auto* out = static_cast<GrPassRecord*>(buffer);
  for (uint32_t i = 0; i < take; ++i) out[i] = g_stages[first + i];
  out[take] = End(g_blend);
  // Writing the count back is what lets the next pass find its first stage.
  limits[pass] = take + 1;
  *lastPass = take == left;
  return 1;
}
void MarkUsed(uint32_t device, uint32_t kind, uint32_t id) { g_marked.emplace_back(device, kind, id); }

// Keeps the real handler for creating a device while NoWork stands in for it.
Dx9Handler g_savedCreate;
// Reports success and does nothing, so a create command yields a device entry without a Direct3D
// device behind it.
uint32_t NoWork(Dx9Device*, const uint8_t*, uint32_t) { return GR_DDI_OK; }

// Gives each test device 1 with a recording Direct3D device attached and with GetPass and MarkUsed
// in its callback table. Shader objects are made on demand from the g_ variables, so a test sets
// these before it first asks for an id; a made object keeps what it was compiled from.
class Dx9ShaderObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XqInstallThrowingAssertHook();
    Dx9DdiTestReset();
    // These variables outlive a test, so they are put back here; leftover stages or flags would
    // change what the next test compiles.
    g_stages.clear();
    g_blend = 0;
    g_stateFlags = 0;
    g_noPass = false;
    g_marked.clear();
    g_calls = 0;
    // The table is copied before two entries are replaced, which leaves the scripted one as it
    // was. It is a member because the create record carries just its address, and it has to
    // outlive SetUp.
    table = *scripted.Table();
    table.matGetPass = GetPass;
    table.idMarkUsed = MarkUsed;
    // The handler is swapped just around the create command and put back right after it, so later
    // tests get the real one.
    g_savedCreate = Dx9SetHandler(GR_CMD_CREATE_DEVICE, NoWork);
    std::vector<uint8_t> create(GrRec::CREATE_BYTES);
    GrWr32(create.data(), GR_CMD_SIZE, GrRec::CREATE_BYTES);
    GrWr32(create.data(), GR_CMD_TYPE, GR_CMD_CREATE_DEVICE);
    GrWrAddr(create.data(), GrRec::CREATE_CALLBACKS, &table);
    ASSERT_EQ(DdiProcess(1, uint32_t(create.size()), create.data()), GR_DDI_OK);
    Dx9SetHandler(GR_CMD_CREATE_DEVICE, g_savedCreate);
    device = Dx9DeviceAt(1);
    ASSERT_NE(device, nullptr);
    // The recorder takes the place of the Direct3D device that NoWork did not make. Two texture
    // stages are the starting point; tests that need another number set it before the shader is
    // compiled.
    device->direct3d = recorded.dev;
    device->adapter.textureStages = 2;
    Dx9ResetStateCache(device);
  }
  // The shaders go first, while the device still has its Direct3D pointer. The pointer is then
  // cleared before the reset, because the recorder belongs to this fixture and not to the device.
  void TearDown() override {
    Dx9ReleaseShaders(device);
    device->direct3d = nullptr;
    Dx9DdiTestReset();
  }
  // Sends one command record to device 1 and returns its status; the step that DdiExecute reports
  // is not used.
  uint32_t Run(std::vector<uint8_t> record) {
    uint32_t step = 0;
    return DdiExecute(1, device, record.data(), uint32_t(record.size()), &step);
  }
  // Builds a zeroed command record: size at byte 0, type at byte 4, then the words from byte 8 on.
  // A forget command with {GR_ID_MAT_STATE, 9} thus has the kind at 8 and the id at 12. The byte
  // count must cover the header and the words.
  static std::vector<uint8_t> Record(uint32_t type, uint32_t bytes, std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> r(bytes);
    GrWr32(r.data(), GR_CMD_SIZE, bytes);
    GrWr32(r.data(), GR_CMD_TYPE, type);
    uint32_t at = 8;
    // The offset is advanced inside the call, and taking 4 off again gives the place before the
    // advance.
    for (uint32_t w : words) GrWr32(r.data(), (at += 4) - 4, w);
    return r;
  }
  // The cast is unchecked, so this is for tests in which id 9 has no shader file and is drawn by
  // the stage shader.
  Dx9StageShader* Object() { return static_cast<Dx9StageShader*>(Dx9GetShaderObject(device, 9)); }

  GrScripted scripted;
  DdiCallbacks table{};
  HostGfxRecordedDevice recorded;
  Dx9Device* device = nullptr;
};

// Compiles hand-written records directly, without GetPass or a shader object, so a test sees
// exactly the program one pass produces.
class Dx9StageCompileTest : public Dx9ShaderObjectTest {
 protected:
  void SetUp() override {
    Dx9ShaderObjectTest::SetUp();
    device->adapter.textureStages = 4;
  }
  bool Compile(std::vector<GrPassRecord> records, uint32_t stateFlags = 0, uint32_t pass = 0) {
    // Emptied before each compile, so that an empty program afterwards shows a refused pass wrote
    // nothing.
    program.clear();
    return Dx9StageCompileRecords(device, pass, stateFlags, records.data(), uint32_t(records.size()), &program);
  }
  Decoded Compiled(std::vector<GrPassRecord> records, uint32_t stateFlags = 0, uint32_t pass = 0) {
    // The count is taken before the records are moved away; Decode needs it, since the program
    // does not store its own record count.
    uint32_t n = uint32_t(records.size());
    EXPECT_TRUE(Compile(std::move(records), stateFlags, pass));
    return Decode(program, n);
  }
  std::vector<uint32_t> program;
};

TEST_F(Dx9StageCompileTest, EndRecordBlendCodesGiveBlendingAndAlphaTest) {
  // The values of the first row, 2, 1, 0 and 8, are defaults: blend code 0 writes none of these
  // states. Code 1 appears twice to show the cut-out flag at work: its alpha reference is 128
  // without the flag and 192 with it.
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
  // The case's flags go on the first of two stages. The second has alpha code 16, which passes the
  // alpha on, so the first is the last stage that makes an alpha.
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
  // An opaque pass without state flags writes just these two render states. Comparing the whole
  // map, not single values, also catches a default written needlessly.
  EXPECT_EQ(Compiled({Stage(0x3, 0, 0), End(0)}).render, (std::map<uint32_t, uint32_t>{
                                                               {HOST_GFX_RS_CULLMODE, HOST_GFX_CULL_NONE},
                                                               {HOST_GFX_RS_STENCILPASS, HOST_GFX_STENCILOP_REPLACE}}));
}

TEST_F(Dx9StageCompileTest, StateFlagsGiveCullStencilFillAndPassFlags) {
  // The two rows with 0x4000000 differ in the pass number alone: pass 1 gets the less-or-equal
  // depth function, pass 0 does not. The counting flags 0x800000 and 0x1000000 switch the stencil
  // on and colour writes off, while 0x2000000 tests the stencil and still draws colour.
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
  // X is the bit that complements an argument, so T | X is one minus the texture.
  const uint32_t T = HOST_GFX_TA_TEXTURE, D = HOST_GFX_TA_DIFFUSE, F = HOST_GFX_TA_TFACTOR,
                 C = HOST_GFX_TA_CURRENT, X = 0x10;
  // Each row gives the input bits with a colour and an alpha code, then the operation and two
  // arguments expected for colour and for alpha. In the third row 0x4 | 0x8 with code 15 becomes a
  // modulate of the complemented texture factor with the current value, the same for both.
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
  // Colour and alpha codes are checked apart: colour code 0 is accepted elsewhere in this test,
  // yet alpha code 8 alone refuses the pass.
  EXPECT_FALSE(Compile({Stage(0x3, 0, 8), End(0)}));
  // The first stage has no current value to take.
  EXPECT_XQ_ASSERT(Compile({Stage(0x100, 0, 16), End(0)}), "first stage");
}

TEST_F(Dx9StageCompileTest, SamplersFollowStageFlagsFeaturesAndOptions) {
  // Sampler states are 32-bit words, so a mip bias is passed as the bit pattern of its float and
  // not converted to an integer.
  const uint32_t bias = std::bit_cast<uint32_t>(-0.5f), up = std::bit_cast<uint32_t>(0.5f);
  // Flag 0x2000 asks for anisotropy, and the features set its level: 0x2 gives 4, with 0x4 it is
  // 8, with 0x8 it is 16, and 0x8 without 0x2 gives none. Flags 0x80 and 0x100 clamp U and V. When
  // both bias bits are set, as in 0xC000, the bias is -0.5.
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
    // The end record has a stage and a sampler block as well, and both must consist of an empty
    // mask.
    EXPECT_TRUE(d.sampler[1].empty());
    EXPECT_TRUE(d.stage[1].empty());
  }
  // Option 12 asks for anisotropic and linear mip filtering on every stage.
  scripted.SetOption(scripted.mode, 12, 1);
  // The stage below has no flags, so the anisotropy comes from the option alone, and feature 0x2
  // by itself limits it to 4.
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
  // Short names for the two stage flags that change the descriptor or the transform word.
  const int32_t G = int32_t(GR_STAGE_GENERATED), B = int32_t(GR_STAGE_BUMP);
  // A plain coordinate set is its own descriptor, and a transform adds 0x8000: set 2 becomes 2 |
  // 0x8000. Sets -1 to -3 stand for generated coordinates with descriptors of their own. A bump
  // stage marks its transform word with 0x100, so transform 3 is stored as 0x103. A stage without
  // a texture has no descriptor, even if it names a set.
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
    // The second entry belongs to the end record, which fills its places with N.
    EXPECT_EQ(d.descriptors, (std::vector<int32_t>{c.descriptor, N}));
    EXPECT_EQ(d.textures, (std::vector<int32_t>{c.texture, N}));
    EXPECT_EQ(d.transforms, (std::vector<int32_t>{c.transformWord, N}));
    EXPECT_EQ(d.passFlags, c.passFlags);
    EXPECT_EQ(d.Stage(0, HOST_GFX_TSS_TEXTURETRANSFORMFLAGS), c.projected);
  }
  // The vertex shader flag is set by input bit 0x10 or by stage flag 0x40; the third line, with
  // neither, shows that the plain stage does not set it.
  EXPECT_EQ(Compiled({Stage(0x3 | 0x10, 0, 16), End(0)}).vsFlags, 1u);
  EXPECT_EQ(Compiled({Stage(0x3, 0, 16, 0x40), End(0)}).vsFlags, 1u);
  EXPECT_EQ(Compiled({Stage(0x3, 0, 16), End(0)}).vsFlags, 0u);
  // Coordinate sets end at -3, so -4 is a programming error and asserts, unlike an operation the
  // device cannot do, which just returns false.
  EXPECT_XQ_ASSERT(Compile({Stage(0x3, 0, 16, 0, 5, -4), End(0)}), "coordinate set");
  EXPECT_XQ_ASSERT(Compile({Stage(0x3, 0, 16, 0x1000, 5, 1), End(0)}), "projection");
}

TEST_F(Dx9StageCompileTest, RefusedPassesLeaveNoProgramBehind) {
  // Says that the device cannot do bump environment mapping, which refuses colour code 23.
  device->adapter.compatFlags = DX9_COMPAT_NO_BUMP_ENV;
  EXPECT_FALSE(Compile({Stage(0x3, 23, 16), End(0)}));
  EXPECT_TRUE(program.empty());
  // A pass that names a program cannot be expressed as stage states, even though its stage record
  // would compile on its own.
  GrPassRecord programs = End(0);
  programs.programA = 3;
  EXPECT_FALSE(Compile({Stage(0x3, 0, 16), programs}));
  EXPECT_TRUE(program.empty());
  EXPECT_XQ_ASSERT(Compile({End(0)}), "without a stage");
}

TEST_F(Dx9ShaderObjectTest, PassesAreSplitToFitTheDevicesStages) {
  // The expected counts include the end record. Two stages on a one-stage device make two passes
  // of 2 records, on a two-stage device one pass of 3.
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
    // A shader object is kept per id, so the one from the row before has to go, or its passes
    // would be checked again.
    Dx9DestroyShaderObject(device, 9);
    Dx9StageShader* s = Object();
    // The first try holds both stages and is refused because of the bump stage; the retry with
    // fewer records compiles the first stage. The second pass then has nothing but the bump stage
    // and fails, which leaves no usable pass, though the first still shows its 2 records.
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
    // No program of its own, so the vertex shader is a generated one; it writes one output per
    // stage, the end record not counted.
    EXPECT_EQ(info.program, -1);
    EXPECT_EQ(info.outputCount, c.recordCounts[0] - 1);
  }
  // The object of the last row has compiled its first pass already, so compiling it again must
  // assert.
  EXPECT_XQ_ASSERT(Dx9StageShaderCompilePass(Object(), 0), "compiled twice");
}

TEST_F(Dx9ShaderObjectTest, ValidationMarkingAndForgetting) {
  g_stages = {Stage(0x3, 13, 13)};
  EXPECT_EQ(Run(Record(GR_CMD_VALIDATE_MATERIAL, GrRec::VALIDATE_BYTES, {9})), GR_DDI_OK);
  EXPECT_EQ(g_marked, (std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{{1, GR_ID_MAT_STATE, 9}}));
  // Made once, kept until the renderer forgets the state.
  uint32_t calls = g_calls;
  EXPECT_EQ(Run(Record(GR_CMD_VALIDATE_MATERIAL, GrRec::VALIDATE_BYTES, {9})), GR_DDI_OK);
  // No new GetPass call means that the second validation used the object made by the first.
  EXPECT_EQ(g_calls, calls);
  EXPECT_EQ(Run(Record(GR_CMD_FORGET_OBJECT, GrRec::FORGET_BYTES, {GR_ID_MAT_STATE, 9})), GR_DDI_OK);
  // Forgetting empties the slot but does not shorten the list, so an id stays a valid index.
  ASSERT_GT(device->shaderObjects.size(), 9u);
  EXPECT_EQ(device->shaderObjects[9], nullptr);
  // Forgetting a state the device never drew is no fault.
  EXPECT_EQ(Run(Record(GR_CMD_FORGET_OBJECT, GrRec::FORGET_BYTES, {GR_ID_MAT_STATE, 4000})), GR_DDI_OK);

  g_noPass = true;
  // The state was forgotten above, so it is compiled anew and now finds no pass. The object still
  // exists afterwards, but setting up its first pass returns 0.
  EXPECT_EQ(Run(Record(GR_CMD_VALIDATE_MATERIAL, GrRec::VALIDATE_BYTES, {9})), GR_DDI_UNAVAILABLE);
  Dx9PassParams params{};
  EXPECT_EQ(Object()->SetUpPass(0, &params), 0);
}

TEST_F(Dx9ShaderObjectTest, SettingPassesUpGoesThroughTheStateCache) {
  g_stages = {Stage(0x3, 13, 13, 0x80, 6), Stage(0x1, 3, 16, 0, 7)};
  g_blend = 7;
  Dx9StageShader* s = Object();
  ASSERT_EQ(s->GetPassCount(), 1u);
  // Cleared after the object is made, so that the counts below come from setting up the pass
  // alone.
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
  // The cache holds the same values by now, so the second setup sends no state to the device.
  EXPECT_EQ(recorded.rec.CountCalls(HostGfxOp::SetRenderState) + recorded.rec.CountCalls(HostGfxOp::SetStageState) +
                recorded.rec.CountCalls(HostGfxOp::SetSamplerState),
            0u);
  // A pass number past the last one returns 0 and does not assert.
  EXPECT_EQ(s->SetUpPass(1, &params), 0);
}

// A pass of fewer stages after one of more switches the stage after its
// last off: an earlier pass's stage left on would go on combining an unbound
// texture into every later draw.
TEST_F(Dx9ShaderObjectTest, APassSwitchesOffTheStageAfterItsLast) {
  Dx9PassParams params{};
  g_stages = {Stage(0x3, 13, 13), Stage(0x1, 14, 16)};
  // Every setup here uses an id of its own, because an object keeps the stages it was compiled
  // with and would not notice a change to g_stages.
  ASSERT_EQ(Dx9GetShaderObject(device, 1)->SetUpPass(0, &params), 1);
  EXPECT_EQ(device->states.stage[1][HOST_GFX_TSS_COLOROP], uint32_t(HOST_GFX_TOP_MODULATE2X));
  recorded.rec.ClearLog();
  g_stages = {Stage(0x3, 13, 13)};
  ASSERT_EQ(Dx9GetShaderObject(device, 2)->SetUpPass(0, &params), 1);
  uint32_t colorOp = 0;
  // Runs through the whole log and keeps the last value sent, since that is the one left in force
  // on the device.
  for (const HostGfxCall& c : recorded.rec.Calls())
    if (c.op == HostGfxOp::SetStageState && c.args[0] == 1 && c.args[1] == HOST_GFX_TSS_COLOROP) colorOp = c.args[2];
  EXPECT_EQ(colorOp, uint32_t(HOST_GFX_TOP_DISABLE));
  // A pass of every stage the cache holds has no stage after it.
  device->adapter.textureStages = DX9_CACHE_STAGES;
  // As many stages as the device reports, so they still fit into a single pass.
  g_stages.assign(DX9_CACHE_STAGES, Stage(0x3, 13, 13));
  EXPECT_EQ(Dx9GetShaderObject(device, 3)->SetUpPass(0, &params), 1);
}

TEST_F(Dx9ShaderObjectTest, StencilPassesSwitchTheTestOnAndOrdinaryPassesOff) {
  g_stages = {Stage(0x3, 13, 13)};
  // Takes a new id per call, so the current g_stateFlags are compiled in; an id already made would
  // keep its old flags.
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
  // Looks for the call itself: the device must be told to switch the test off, and a change in the
  // cache alone would leave it on.
  bool off = false;
  for (const HostGfxCall& c : recorded.rec.Calls())
    if (c.op == HostGfxOp::SetRenderState && c.args[0] == HOST_GFX_RS_STENCILENABLE) off = c.args[1] == 0;
  EXPECT_TRUE(off);
  // A cleared mask bit means the state is back at its default. States from 32 up live in the
  // second mask word, hence the 32 taken off.
  EXPECT_EQ(device->states.renderMask[1] & (1u << (HOST_GFX_RS_STENCILENABLE - 32)), 0u);
}

}  // namespace

// ---- Binary shader objects -------------------------------------------------------------------

namespace {

// A minimal program: the version word, then one move with its destination and source. The tests
// damage it by overwriting token 1, the move.
const std::vector<uint32_t> kVsTokens = {HostGfxVsVersion(1, 1), HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_RASTOUT, 0),
                                         HostGfxSrc(HOST_GFX_REG_CONST, 0)};
const std::vector<uint32_t> kPsTokens = {HostGfxPsVersion(1, 1), HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_TEMP, 0),
                                         HostGfxSrc(HOST_GFX_REG_CONST, 1)};

// A chunk with a pixel program (0) and a vertex program (1) and one "high"
// technique of one pass that uses both.
AmatShader TwoPrograms() {
  AmatShader sh;
  AmatProgram ps, vs;
  ps.tokens = kPsTokens;
  // The name lets the test look for the time constant in the pass's list; the vertex program below
  // asks for the combined matrix in four registers from 0 on.
  ps.constants = {"grTime"};
  vs.tokens = kVsTokens;
  vs.constants = {"grWorldViewProj"};
  vs.registers = {Dx9RegWord(0, 4)};
  sh.programs = {ps, vs};
  // The pixel program is left at its preset value, so just the vertex program has to be named.
  sh.techniques[0].passes[0].vertexProgram = 1;
  return sh;
}

// Runs the function with the log captured and returns the lines in order. Characters are narrowed
// one by one, which keeps ASCII text intact, as in the messages compared here.
std::vector<std::string> Logged(const std::function<void()>& run) {
  LogCapture* capture = LogCaptureBegin(0);
  run();
  std::vector<std::string> log;
  int level = 0;
  while (const wchar* t = LogCaptureNext(capture, &level)) log.emplace_back(t, t + std::char_traits<wchar>::length(t));
  LogCaptureEnd(capture);
  return log;
}

}  // namespace

// Adds materials with a precompiled shader chunk to the fixture. An id given to File is drawn by
// its chunk if that can be used; other ids, and chunks that cannot, fall back to the stage shader,
// which finds one plain stage in g_stages.
class Dx9ShaderBinaryObjectTest : public Dx9ShaderObjectTest {
 protected:
  void SetUp() override {
    Dx9ShaderObjectTest::SetUp();
    // Version 2.0 runs the 1.1 programs of TwoPrograms but not a technique that asks for 0x300.
    device->adapter.vsVersion = HostGfxVsVersion(2, 0);
    device->adapter.psVersion = HostGfxPsVersion(2, 0);
    g_stages = {Stage(0x3, 13, 13)};   // what the stage shader draws instead
  }
  // Has to come before the id is first used, or after it was forgotten, because a made object does
  // not look at its file again.
  void File(uint32_t id, const AmatShader& sh, uint32_t stateFlags = 0, std::vector<uint32_t> transforms = {}) {
    scripted.fileStates[id] = GrScripted::FileState{AmatBuilder::ShaderChunk(sh), stateFlags, std::move(transforms)};
  }
  // Null means that the stage shader draws this id, which is how the tests tell the two kinds
  // apart. The call makes the object if there is none yet.
  Dx9ShaderBinary* Binary(uint32_t id) { return dynamic_cast<Dx9ShaderBinary*>(Dx9GetShaderObject(device, id)); }
  Dx9PassParams SetUp(uint32_t id, uint32_t pass = 0) {
    Dx9PassParams params{};
    EXPECT_EQ(Dx9GetShaderObject(device, id)->SetUpPass(pass, &params), 1);
    return params;
  }
  // The value the device holds for a render state, as the cache knows it.
  uint32_t Render(uint32_t state) const {
    // The stored value counts just when its mask bit is set. Without the bit the device is at the
    // default, whatever the array still holds.
    uint32_t d = 0;
    if (device->states.renderMask[state / 32] >> (state % 32) & 1) return device->states.render[state];
    EXPECT_TRUE(Dx9RenderStateDefault(state, &d));
    return d;
  }
  // Counts the filled slots, as a released binary leaves an empty one behind.
  uint32_t LiveBinaries() const {
    uint32_t n = 0;
    for (const auto& b : device->shaderCache->binaries) n += b != nullptr;
    return n;
  }
};

TEST_F(Dx9ShaderBinaryObjectTest, FileFormsDrawTheirBinaryElseTheStageShader) {
  const std::string invalid = "Invalid shader data for 9.";
  // A log line is expected for bad data only; a chunk that is sound but not used, for its detail
  // level or its pixel version, falls back in silence. The vertex register row asks for four
  // registers from two before the end, which overruns by two; the pixel row starts right at the
  // end.
  struct Case {
    const char* what;
    std::function<void(AmatShader&)> change;
    uint32_t level;
    bool binary;
    std::vector<std::string> log;
  } cases[] = {
      {"usable", [](AmatShader&) {}, 3, true, {}},
      {"damaged chunk", [](AmatShader& s) { s.techniques[0].passes[0].pixelProgram = 7; }, 3, false, {invalid}},
      {"detail level 0", [](AmatShader&) {}, 0, false, {}},
      {"no technique runs here", [](AmatShader& s) { s.techniques[0].pixelVersion = 0x300; }, 3, false, {}},
      {"technique without passes", [](AmatShader& s) { s.techniques[0].passes.clear(); }, 3, false, {}},
      {"pixel program refused", [](AmatShader& s) { s.programs[0].tokens[1] = 0x77; }, 3, false, {invalid}},
      {"vertex program refused", [](AmatShader& s) { s.programs[1].tokens[1] = 0x77; }, 3, false, {invalid}},
      {"pixel slot names a vertex program", [](AmatShader& s) { s.techniques[0].passes[0].pixelProgram = 1; }, 3,
       false, {invalid}},
      {"generated outputs the generator can write",
       [](AmatShader& s) {
         // All ones in place of a vertex program asks for a generated vertex shader, so the stage
         // keys now have to be ones the generator can write.
         s.techniques[0].passes[0].vertexProgram = 0xFFFFFFFFu;
         s.techniques[0].passes[0].stageKeys = {0xFFFFFFFFu, 13, 0x2028};
       },
       3, true, {}},
      {"generated output of vector 14",
       [](AmatShader& s) {
         s.techniques[0].passes[0].vertexProgram = 0xFFFFFFFFu;
         s.techniques[0].passes[0].stageKeys = {0, 14};
       },
       3, false, {invalid}},
      {"vertex constant beyond the device's registers",
       [](AmatShader& s) { s.programs[1].registers = {Dx9RegWord(HOST_GFX_VS_CONSTANTS - 2, 4)}; }, 3, false,
       {invalid}},
      {"pixel constant beyond the device's registers",
       [](AmatShader& s) { s.programs[0].registers = {Dx9RegWord(HOST_GFX_PS_CONSTANTS, 1)}; }, 3, false,
       {invalid}},
      {"projected depth with more bits",
       [](AmatShader& s) {
         // Key 13 is accepted in the row of good outputs; it is the projection bit 0x100 on top
         // that makes this one invalid.
         s.techniques[0].passes[0].vertexProgram = 0xFFFFFFFFu;
         s.techniques[0].passes[0].stageKeys = {13 | 0x100};
       },
       3, false, {invalid}},
  };
  for (const Case& c : cases) {
    AmatShader sh = TwoPrograms();
    c.change(sh);
    File(9, sh);
    device->shaderLevel = c.level;
    g_marked.clear();
    // Making the object is what logs, so the first use of the id has to happen inside the capture.
    std::vector<std::string> log = Logged([&] {
      EXPECT_EQ(Run(Record(GR_CMD_VALIDATE_MATERIAL, GrRec::VALIDATE_BYTES, {9})), GR_DDI_OK) << c.what;
    });
    EXPECT_EQ(log, c.log) << c.what;
    EXPECT_EQ(Binary(9) != nullptr, c.binary) << c.what;
    // Marked once, by whichever object draws it.
    EXPECT_EQ(g_marked, (std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{{1, GR_ID_MAT_STATE, 9}})) << c.what;
    EXPECT_EQ(LiveBinaries() != 0, c.binary) << c.what << ": a fallback keeps no program";
    if (c.binary) {   // and it draws
      int32_t named[DDI_NAMED_CONSTANT_COUNT];
      // The vertex shader is bound here and not by validation, so a usable binary has to get
      // through this step as well.
      Dx9SetUpVertexShader(device, 9, 0, 0, 0x12, 1, 1, nullptr, 0, named);
      EXPECT_NE(device->states.vertexShader, nullptr);
    }
    // The next row uses id 9 again, so the object must go for the new chunk to be read.
    EXPECT_EQ(Run(Record(GR_CMD_FORGET_OBJECT, GrRec::FORGET_BYTES, {GR_ID_MAT_STATE, 9})), GR_DDI_OK);
    EXPECT_EQ(device->shaderObjects[9], nullptr);
    EXPECT_EQ(LiveBinaries(), 0u) << c.what;
  }
  // No chunk at all: the stage shader, without a log line.
  scripted.fileStates[9] = GrScripted::FileState{};
  device->shaderLevel = 3;
  EXPECT_TRUE(Logged([&] { EXPECT_EQ(Binary(9), nullptr); }).empty());
  // Damaged data and a material the stages cannot draw either.
  AmatShader damaged = TwoPrograms();
  // Id 10 is new, so it is made with g_noPass in force: the chunk is bad, the fallback has no
  // pass, and validation reports that it is unavailable.
  damaged.techniques[0].passes[0].pixelProgram = 7;
  File(10, damaged);
  g_noPass = true;
  Logged([&] { EXPECT_EQ(Run(Record(GR_CMD_VALIDATE_MATERIAL, GrRec::VALIDATE_BYTES, {10})), GR_DDI_UNAVAILABLE); });
}

TEST_F(Dx9ShaderBinaryObjectTest, PassStatesSamplersAndParametersGoThroughTheCache) {
  AmatShader sh = TwoPrograms();
  const uint32_t MIN = 1u << HOST_GFX_SAMP_MINFILTER;
  // Sampler 0 sets its own minification filter to 1, while sampler 1 sets nothing and leaves the
  // filters to the device's options.
  sh.samplers = {AmatSampler{0, MIN, {1}}, AmatSampler{1, 0, {}}};
  AmatPass& pass = sh.techniques[0].passes[0];
  pass.renderMasks[0] = 1u << HOST_GFX_RS_ALPHABLENDENABLE;
  // One value per bit set in the masks, lowest bit first, as in a compiled block.
  pass.renderValues = {1};
  pass.samplers = {0, 1};
  pass.stageKeys = {0x100 | 2, 3};    // stage 0 projected
  pass.transforms = {0x101, 0x7};     // the creator has two indices: 0x7 leads nowhere
  pass.flags = 0x2;
  pass.cullFog = 0x2;
  File(9, sh, 0x1000, {5, 6});
  // Option 12 switches anisotropy on, and option 19 holds the feature bits that decide how far it
  // goes; with the bits for 4 and 8 the result is 8.
  scripted.SetOption(2, 12, 1);
  scripted.SetOption(2, 19, DX9_FEATURE_ANISO_4 | DX9_FEATURE_ANISO_8);
  // Stage 1 holds something from an earlier pass.
  const uint32_t earlier[] = {1u << HOST_GFX_TSS_COLOROP, HOST_GFX_TOP_MODULATE};
  Dx9ApplyStageBlock(device, 1, 2, earlier);

  ASSERT_NE(Binary(9), nullptr);
  Dx9PassParams p = SetUp(9);
  EXPECT_EQ(p.textureCount, 2u);
  EXPECT_EQ(std::vector<int32_t>(p.textures, p.textures + 2), (std::vector<int32_t>{0, 1}));
  ASSERT_EQ(p.stageCount, 2u);
  EXPECT_EQ(std::vector<int32_t>(p.descriptors, p.descriptors + 2), (std::vector<int32_t>{0x102, 3}));
  // The low part of a transform word is an index into the material's transforms {5, 6}, and the
  // 0x100 is kept: 0x101 picks the second, giving 6 | 0x100. Index 7 has no entry and gives -1.
  EXPECT_EQ(std::vector<int32_t>(p.transforms, p.transforms + 2), (std::vector<int32_t>{6 | 0x100, -1}));
  EXPECT_EQ(p.cullFog, 0x2u);
  ASSERT_NE(p.pixelConstants, nullptr);
  // The list holds pairs of constant id and register word; the time constant takes one register
  // from 0 on.
  EXPECT_EQ(*p.pixelConstants, (std::vector<uint32_t>{DDI_CONST_TIME, Dx9RegWord(0, 1)}));
  EXPECT_NE(device->states.pixelShader, nullptr);

  EXPECT_EQ(Render(HOST_GFX_RS_ALPHABLENDENABLE), 1u);
  // The material has no cull bits, so the pass's own cull word 0x2 decides.
  EXPECT_EQ(Render(HOST_GFX_RS_CULLMODE), uint32_t(HOST_GFX_CULL_CW));
  EXPECT_EQ(device->states.stageMask[0], 1u << HOST_GFX_TSS_TEXTURETRANSFORMFLAGS);
  EXPECT_EQ(device->states.stage[0][HOST_GFX_TSS_TEXTURETRANSFORMFLAGS], 0x100u);
  EXPECT_EQ(device->states.stageMask[1], 0u) << "the other stage returns to its defaults";
  // Sampler 0 asked for point filtering and keeps it; sampler 1 gets the device's anisotropy.
  EXPECT_EQ(device->states.samplerMask[0], MIN);
  EXPECT_EQ(device->states.sampler[0][HOST_GFX_SAMP_MINFILTER], 1u);
  EXPECT_EQ(device->states.sampler[1][HOST_GFX_SAMP_MINFILTER], 3u);
  EXPECT_EQ(device->states.sampler[1][HOST_GFX_SAMP_MIPFILTER], 2u);
  EXPECT_EQ(device->states.sampler[1][HOST_GFX_SAMP_MAXANISOTROPY], 8u);

  Dx9VertexShaderInfo info{};
  Binary(9)->GetVertexShaderInfo(0, &info);
  EXPECT_GE(info.program, 0);
  // Pass flag 0x2 together with the 0x10 from the material's state makes 0x12.
  EXPECT_EQ(info.flags, 0x12u) << "state bit 0x1000 adds 0x10";
  EXPECT_EQ(info.outputCount, 2u);

  // The same pass again changes nothing on the device.
  recorded.rec.ClearLog();
  SetUp(9);
  EXPECT_TRUE(recorded.rec.Calls().empty()) << "not even the cull mode";
  Dx9PassParams none{};
  EXPECT_EQ(Binary(9)->SetUpPass(1, &none), 0);
}

TEST_F(Dx9ShaderBinaryObjectTest, CullModeFromStateBitsElseFromThePass) {
  // State bits win over the pass, and 0x4 wins over 0x8 when both are set. Bit 0x10 turns culling
  // off whatever the pass says. The two rows with a block show that its cull mode gives way as
  // well.
  struct Case {
    uint32_t stateFlags, cullFog, cull;
    bool blockCull;   // the pass's own block sets the cull mode to clockwise
  } cases[] = {
      {0x4, 0x2, HOST_GFX_CULL_CCW, false}, {0x8, 0x1, HOST_GFX_CULL_CW, false},
      {0x10, 0x1, HOST_GFX_CULL_NONE, false}, {0x4 | 0x8, 0, HOST_GFX_CULL_CCW, false},
      {0, 0x1, HOST_GFX_CULL_CCW, false}, {0, 0x2, HOST_GFX_CULL_CW, false},
      {0, 0, HOST_GFX_CULL_NONE, false}, {0, 0x1, HOST_GFX_CULL_CCW, true},
      {0x10, 0, HOST_GFX_CULL_NONE, true},
  };
  uint32_t id = 20;
  for (const Case& c : cases) {
    AmatShader sh = TwoPrograms();
    sh.techniques[0].passes[0].cullFog = c.cullFog;
    if (c.blockCull) {
      // Values follow the order of the state numbers, so the cull mode comes before the alpha
      // reference. The reference is there to show that the rest of the block survives when its
      // cull mode is replaced.
      sh.techniques[0].passes[0].renderMasks[0] = 1u << HOST_GFX_RS_CULLMODE | 1u << HOST_GFX_RS_ALPHAREF;
      sh.techniques[0].passes[0].renderValues = {HOST_GFX_CULL_CW, 80};   // states 22, 24
    }
    File(id, sh, c.stateFlags);
    SetUp(id++);
    EXPECT_EQ(Render(HOST_GFX_RS_CULLMODE), c.cull) << c.stateFlags << " " << c.cullFog << " " << c.blockCull;
    EXPECT_EQ(Render(HOST_GFX_RS_ALPHAREF), c.blockCull ? 80u : 0u);
  }
}

TEST_F(Dx9ShaderBinaryObjectTest, FogColourPerPassOnlyWhileFogIsOn) {
  device->fogColorWord = 0xFF112233u;
  // Word 0x180 has two of the colour bits, and 0x80, black, wins over the grey of 0x100. Words and
  // blend codes that ask for no colour of their own, such as 0x1 or 7, get the device's fog
  // colour.
  struct Case {
    bool binary;
    uint32_t word;   // cull-and-fog word, or the stage shader's blend code
    uint32_t color;
  } cases[] = {
      {true, 0x80, 0x00000000u},  {true, 0x100, 0xFF7F7F7Fu}, {true, 0x200, 0xFFFFFFFFu},
      {true, 0x180, 0x00000000u}, {true, 0x1, 0xFF112233u},   {false, 3, 0x00000000u},
      {false, 10, 0xFFFFFFFFu},   {false, 14, 0xFF7F7F7Fu},   {false, 7, 0xFF112233u},
      {false, 13, 0xFFFFFFFFu},   {false, 0, 0xFF112233u},
  };
  uint32_t id = 40;
  for (bool fog : {true, false}) {
    device->fogOn = fog;
    for (const Case& c : cases) {
      // A stage shader row sets no file for its id, which is enough to send it to the stage
      // shader, where the blend code picks the colour.
      if (c.binary) {
        AmatShader sh = TwoPrograms();
        sh.techniques[0].passes[0].cullFog = c.word;
        File(id, sh);
      }
      g_blend = int32_t(c.word);
      recorded.rec.ClearLog();
      SetUp(id++);
      // Without fog the pass's block only returns the colour to its default.
      EXPECT_EQ(Render(HOST_GFX_RS_FOGCOLOR), fog ? c.color : 0u) << c.binary << " " << c.word;
      // Setting the fog colour to 0 is allowed here, as it is the default; a call with another
      // value would mean that a colour was chosen although fog is off.
      if (!fog) {
        for (const HostGfxCall& call : recorded.rec.Calls())
          EXPECT_FALSE(call.op == HostGfxOp::SetRenderState && call.args[0] == HOST_GFX_RS_FOGCOLOR && call.args[1]);
      }
      // The same pass again: the colour is not returned to its default and set anew.
      recorded.rec.ClearLog();
      // The id was advanced by the setup above, so id - 1 is the same material again.
      SetUp(id - 1);
      EXPECT_TRUE(recorded.rec.Calls().empty()) << c.binary << " " << c.word;
    }
  }
}

TEST_F(Dx9ShaderBinaryObjectTest, ForgettingABinaryReleasesItsProgramsAndUnbindsThem) {
  File(9, TwoPrograms());
  SetUp(9);
  int32_t named[DDI_NAMED_CONSTANT_COUNT];
  // SetUp binds the pixel shader; the vertex shader is bound by this call, so both are needed
  // before the release is checked.
  Dx9SetUpVertexShader(device, 9, 0, 0, 0x2, 0, 0, nullptr, 0, named);
  ASSERT_NE(device->states.pixelShader, nullptr);
  ASSERT_NE(device->states.vertexShader, nullptr);
  EXPECT_EQ(Run(Record(GR_CMD_FORGET_OBJECT, GrRec::FORGET_BYTES, {GR_ID_MAT_STATE, 9})), GR_DDI_OK);
  EXPECT_EQ(device->shaderObjects[9], nullptr);
  EXPECT_EQ(LiveBinaries(), 0u);
  // Whatever is made next at the same address still reaches the device.
  EXPECT_EQ(device->states.pixelShader, nullptr);
  EXPECT_EQ(device->states.vertexShader, nullptr);
  recorded.rec.ClearLog();
  SetUp(9);
  // The object is made again from the same chunk, and since the cache was cleared its pixel shader
  // is sent once more.
  EXPECT_EQ(recorded.rec.CountCalls(HostGfxOp::SetPixelShader), 1u);
}

// ---- Vertex setup of a draw ---------------------------------------------------------------------

TEST_F(Dx9ShaderObjectTest, VertexShaderKeyFromFogPassFlagsAndLights) {
  g_stages = {Stage(0x3, 13, 13)};
  // Bits 6 and 7 of the key hold the fog mode: 2 without fog or with draw flag 0x100, 1 for fog
  // with fading, 0 for plain fog. The directional lights take the low three bits and the point
  // lights the next three, so 3 and 2 give 3 + 16 = 19, while a 9 comes out as 1 in both places.
  struct Case {
    uint32_t fogOn, fadeOn, drawFlags, directional, point, key;
  } cases[] = {
      {0, 0, 0, 0, 0, 2u << 6},      {0, 1, 0, 0, 0, 2u << 6},   {1, 0, 0, 0, 0, 0},
      {1, 1, 0, 0, 0, 1u << 6},      {1, 1, 0x100, 0, 0, 2u << 6},
      {1, 0, 0x800, 0, 0, 0x800},    // the squared half-Lambert term
      {1, 0, 0, 3, 2, 3 | 2 << 3},   {1, 0, 0, 9, 9, 1 | 1 << 3},
  };
  for (const Case& c : cases) {
    device->fogOn = c.fogOn;
    device->fadeOn = c.fadeOn;
    int32_t named[DDI_NAMED_CONSTANT_COUNT];
    Dx9SetUpVertexShader(device, 9, c.drawFlags, 0, 0x102, c.directional, c.point, nullptr, 0, named);
    // The key is not returned by the call, so it is read from the cache entry whose shader is now
    // bound. Entries without a shader are passed over.
    const Dx9VertexShaderEntry* used = nullptr;
    for (const auto& e : device->shaderCache->entries)
      if (e->shader && e->shader == device->states.vertexShader) used = e.get();
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->key.key, c.key) << c.fogOn << c.fadeOn << " " << c.drawFlags << " " << c.directional << c.point;
    // A constant the shader uses gets its register word, one it does not use gets -1.
    EXPECT_EQ(named[DDI_CONST_WORLD_VIEW_PROJ], int32_t(Dx9RegWord(0, 4)));
    EXPECT_EQ(named[DDI_CONST_BONES], -1);
  }
  // The vertex format and the shader reach the device only when they change.
  recorded.rec.ClearLog();
  int32_t named[DDI_NAMED_CONSTANT_COUNT];
  // Repeats the last row of the table, whose fog settings are still in force, so neither format
  // nor shader may be sent.
  Dx9SetUpVertexShader(device, 9, 0, 0, 0x102, 9, 9, nullptr, 0, named);
  EXPECT_EQ(recorded.rec.CountCalls(HostGfxOp::SetFvf), 0u);
  EXPECT_EQ(recorded.rec.CountCalls(HostGfxOp::SetVertexShader), 0u);
  Dx9SetUpVertexShader(device, 9, 0, 0, 0x142, 9, 9, nullptr, 0, named);
  EXPECT_EQ(recorded.rec.CountCalls(HostGfxOp::SetFvf), 1u);
  EXPECT_XQ_ASSERT(Dx9SetUpVertexShader(device, 9, 0, 1, 0x102, 0, 0, nullptr, 0, named), "no such pass");
}

TEST_F(Dx9ShaderBinaryObjectTest, MaterialConstantsFromTheModelTheDeviceOrZeroUploadedWhenChanged) {
  const uint32_t a = GrMatConstRegister("dx9SetupTestA", 1), b = GrMatConstRegister("dx9SetupTestB", 1),
                 d = GrMatConstRegister("dx9SetupTestD", 1), c = GrMatConstRegister("dx9SetupTestC", 1);
  // The test needs c to have the highest id, so that the device's vectors can end before it; this
  // depends on the order in which the names were registered.
  ASSERT_GT(c, std::max(b, d));
  AmatShader sh = TwoPrograms();
  // The names pair up with the registers below by position, so the last one, D, goes to register
  // 60.
  sh.programs[1].constants = {"grWorldViewProj", "dx9SetupTestA", "dx9SetupTestB", "dx9SetupTestC", "dx9SetupTestD"};
  sh.programs[1].registers = {Dx9RegWord(0, 4), Dx9RegWord(10, 1), Dx9RegWord(11, 1), Dx9RegWord(12, 1),
                              Dx9RegWord(60, 1)};
  File(9, sh);
  // Device vectors by constant id: b and d have one, c lies beyond them.
  scripted.vectors.assign(4 * (size_t(std::max(b, d)) + 1), 0.0f);
  for (uint32_t k = 0; k < 4; ++k) {
    scripted.vectors[4 * b + k] = 5.0f + float(k);
    scripted.vectors[4 * d + k] = 9.0f;
  }
  // The model's own values win over the device's; sorted by id.
  std::vector<Dx9ModelConstant> model = {{a, {1, 2, 3, 4}}, {d + 1000, {7, 7, 7, 7}}, {d + 2000, {8, 8, 8, 8}}};
  // Sets up the draw and returns the registers uploaded, in call order. The log is cleared first,
  // so the result covers this one draw.
  auto uploads = [&] {
    recorded.rec.ClearLog();
    int32_t named[DDI_NAMED_CONSTANT_COUNT];
    Dx9SetUpVertexShader(device, 9, 0, 0, 0x2, 0, 0, model.data(), uint32_t(model.size()), named);
    EXPECT_EQ(named[DDI_CONST_WORLD_VIEW_PROJ], int32_t(Dx9RegWord(0, 4)));
    EXPECT_EQ(named[DDI_CONST_TIME], -1);
    std::vector<uint64_t> registers;
    for (const HostGfxCall& call : recorded.rec.Calls()) {
      if (call.op != HostGfxOp::SetVertexConstants) continue;
      registers.push_back(call.args[0]);
      EXPECT_EQ(call.args[1], 1u);
    }
    return registers;
  };
  // c is zero, as the cache already holds: not uploaded. Register 60 lies beyond the cache.
  EXPECT_EQ(uploads(), (std::vector<uint64_t>{10, 11, 60}));
  EXPECT_EQ(device->states.vsConstants[11][0], 5.0f);
  // Registers 10 and 11 match the cache and are left out, while 60 cannot be remembered and is
  // sent again for each draw.
  EXPECT_EQ(uploads(), (std::vector<uint64_t>{60}));
  // Changing one component of a is enough to send register 10 again; b in register 11 stays as it
  // was.
  model[0].value[2] = -3.0f;
  EXPECT_EQ(uploads(), (std::vector<uint64_t>{10, 60}));
  EXPECT_EQ(device->states.vsConstants[10][2], -3.0f);
}

TEST_F(Dx9ShaderObjectTest, DeviceOptionsBehindShaderLevelFilteringAndAnisotropy) {
  // Option 9 is read again at every apply of option changes; unset is 3.
  struct Level {
    // With set false the option is removed and the value is not used, which tests the fallback to
    // 3.
    bool set;
    uint32_t value, level;
  } levels[] = {{true, 0, 0}, {true, 2, 2}, {false, 0, 3}};
  for (const Level& l : levels) {
    if (l.set)
      scripted.SetOption(2, 9, l.value);
    else
      scripted.ClearOption(2, 9);
    Dx9RunHook(DX9_HOOK_SHADER_LEVEL, device, 0);
    EXPECT_EQ(device->shaderLevel, l.level) << l.set << " " << l.value;
  }
  // Option 14 asks for linear mip filtering only where the adapter offers it.
  struct Option {
    uint32_t option, features, on;
  } options[] = {{1, DX9_FEATURE_MIP_LINEAR, 1}, {1, 0, 0}, {0, DX9_FEATURE_MIP_LINEAR, 0}};
  for (const Option& o : options) {
    scripted.SetOption(2, 14, o.option);
    device->adapter.features = o.features;
    Dx9RunHook(DX9_HOOK_SHADER_OPTION, device, 0);
    EXPECT_EQ(device->shaderOption, o.on) << o.option << " " << o.features;
  }
  // Precompiled samplers: option 12 with the reported feature bits.
  struct Aniso {
    // The strongest reported bit decides: 0x8 gives 16, else 0x4 gives 8, else 0x2 gives 4. Option
    // 12 has to be exactly 1, as the row with 2 gives no anisotropy.
    uint32_t option12, features, anisotropy;
  } anisos[] = {{1, 0x8 | 0x4 | 0x2, 16}, {1, 0x4 | 0x2, 8}, {1, 0x2, 4}, {1, 0, 0}, {0, 0x8, 0}, {2, 0x8, 0}};
  for (const Aniso& a : anisos) {
    scripted.SetOption(2, 12, a.option12);
    scripted.SetOption(2, 19, a.features);
    EXPECT_EQ(Dx9PrecompiledAnisotropy(device), a.anisotropy) << a.option12 << " " << a.features;
  }
}

TEST_F(Dx9ShaderObjectTest, PreparingAPassTellsTheLastAndSkipsMaterialsWithoutPasses) {
  device->adapter.textureStages = 1;
  g_stages = {Stage(0x3, 13, 13), Stage(0x1, 13, 16)};   // two passes on one stage
  Dx9PassParams params{};
  // Starts as true, so the false expected after the first pass must have been written by the call.
  bool last = true;
  ASSERT_TRUE(Dx9PreparePass(device, 9, 0, &last, &params));
  EXPECT_FALSE(last);
  EXPECT_EQ(params.textureCount, 1u);
  ASSERT_TRUE(Dx9PreparePass(device, 9, 1, &last, &params));
  EXPECT_TRUE(last);
  g_noPass = true;
  recorded.rec.ClearLog();
  // Id 9 already has its passes compiled, so a new id is needed for g_noPass to take effect.
  EXPECT_FALSE(Dx9PreparePass(device, 10, 0, &last, &params));
  EXPECT_EQ(recorded.rec.CountCalls(HostGfxOp::SetRenderState), 0u) << "a skipped draw sets nothing";
}

TEST_F(Dx9ShaderBinaryObjectTest, AGeneratedShaderNoDeviceTakesSkipsPrecompiledDrawsOnly) {
  AmatShader sh = TwoPrograms();
  // No vertex program in the file, so this pass depends on a generated one, which the fault below
  // keeps from being made.
  sh.techniques[0].passes[0].vertexProgram = 0xFFFFFFFFu;
  File(9, sh);
  ASSERT_NE(Binary(9), nullptr);
  g_stages = {Stage(0x3, 13, 13)};
  // Makes the stage shader for id 10 as well, before the fault is set.
  ASSERT_EQ(Binary(10), nullptr);   // the stage shader
  recorded.rec.AddFault(HOST_GFX_ERR_NOT_AVAILABLE, HostGfxWhenOp(HostGfxOp::CreateVertexShader), 0);
  int32_t named[DDI_NAMED_CONSTANT_COUNT];
  // The file's pass cannot be drawn here: skipped, and said once.
  std::vector<std::string> log = Logged([&] {
    // The first call logs the failure; the second must refuse the draw again without another line.
    EXPECT_FALSE(Dx9SetUpVertexShader(device, 9, 0, 0, 0x2, 0, 0, nullptr, 0, named));
    EXPECT_FALSE(Dx9SetUpVertexShader(device, 9, 0, 0, 0x2, 0, 0, nullptr, 0, named));
  });
  // Counts one exact message, so other lines in the log do not matter.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Invalid shader data for 9."), 1);
  // The back end's own shaders must always exist.
  Logged([&] { EXPECT_XQ_ASSERT(Dx9SetUpVertexShader(device, 10, 0, 0, 0x2, 0, 0, nullptr, 0, named), "no vertex shader"); });
}
