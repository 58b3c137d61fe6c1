// The vertex shader generator and the shader cache: generated streams by
// disassembly, their named-constant registers, the reductions of keys the
// device refuses, and the registration of precompiled binaries.
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "Host/Gfx/HostGfxShaderApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPosition = 0x2;             // device vertex code: position only
constexpr uint32_t kSkinned = 0x6;              // position with one blend index
constexpr uint32_t kNormal = DX9_VC_NORMAL;
// The last term is the same bit as Sets(1), so this code carries one texture coordinate set
// besides the packed frame and the blend index.
constexpr uint32_t kFrameSkinned = kSkinned | DX9_VC_PACKED_FRAME | (1 << 8);
constexpr uint32_t Sets(uint32_t n) { return n << 8; }
constexpr uint32_t Fog(uint32_t mode) { return mode << 6; }

// What one generator run leaves behind. constants is a flat list of id and register word pairs,
// the form that Pairs builds for comparison.
struct Generated {
  std::vector<uint32_t> tokens, constants;
  bool fits = false;
  std::string text;
  std::vector<std::string> log;
};

// Runs the generator inside a log capture, so its messages land in log, then disassembles whatever
// tokens it left, even when fits is false. The wide log text is narrowed one character at a time,
// which keeps only plain ASCII intact.
Generated Generate(uint32_t key, uint32_t code, std::vector<uint32_t> descriptors = {}, uint32_t bones = 20) {
  Generated g;
  LogCapture* capture = LogCaptureBegin(0);
  g.fits = Dx9ShaderGenEntry(g.tokens, g.constants, key, code, uint32_t(descriptors.size()), descriptors.data(), bones);
  int level = 0;
  while (const wchar* t = LogCaptureNext(capture, &level)) g.log.emplace_back(t, t + std::char_traits<wchar>::length(t));
  LogCaptureEnd(capture);
  g.text = HostGfxShaderDisassemble(g.tokens.data(), uint32_t(g.tokens.size()));
  return g;
}

// Each entry is {id, {first register, register count}} and becomes two words.
// {DDI_CONST_WORLD_VIEW_PROJ, {0, 4}} gives the id followed by Dx9RegWord(0, 4). Results are
// compared as whole vectors, so the order of the entries counts too.
std::vector<uint32_t> Pairs(std::initializer_list<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> list) {
  std::vector<uint32_t> out;
  for (auto& [id, reg] : list) {
    out.push_back(id);
    out.push_back(Dx9RegWord(reg.first, reg.second));
  }
  return out;
}

// Takes the limits from the version token, so the stream must hold at least one token.
bool Validates(const Generated& g, const char** reason) {
  return HostGfxShaderValidate(g.tokens.data(), uint32_t(g.tokens.size()), false, HostGfxShaderLimitsFor(g.tokens[0], 256),
                               nullptr, reason);
}

class Dx9ShaderTest : public ::testing::Test {
 public:
  void SetUp() override { XqInstallThrowingAssertHook(); }
};

// ---- Named constants -------------------------------------------------------------------

TEST_F(Dx9ShaderTest, NamedConstantLookupFindsEveryNameAndNothingElse) {
  // An id must equal its index in the table, and its name must lead back to it. Two entries
  // sharing a name would fail here, because the lookup can return only one of their ids.
  for (uint32_t id = 0; id < DDI_NAMED_CONSTANT_COUNT; ++id) {
    EXPECT_EQ(DdiNamedConstants[id].id, id);
    EXPECT_EQ(DdiNamedConstantLookup(DdiNamedConstants[id].name), id) << DdiNamedConstants[id].name;
  }
  // A miss returns the count, one past the last valid id. The near misses catch a comparison that
  // stops at the shorter string, accepts a prefix or ignores case.
  for (const char* name : {"grUnknown", "World", "xgrWorld", "grWorl", "grWorldX", "gr", "", "GRWORLD"})
    EXPECT_EQ(DdiNamedConstantLookup(name), DDI_NAMED_CONSTANT_COUNT) << name;
}

// ---- Generated streams -----------------------------------------------------------------

TEST_F(Dx9ShaderTest, PositionOnlyShaders) {
  Generated none = Generate(Fog(2), kPosition);
  EXPECT_TRUE(none.fits);
  // m4x4 reads four consecutive registers from c0, hence the {0, 4} in the constant list. Fog mode
  // 2 writes no oFog.
  EXPECT_EQ(none.text, "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n");
  EXPECT_EQ(none.constants, Pairs({{DDI_CONST_WORLD_VIEW_PROJ, {0, 4}}}));

  // Distance haze: the view depth from the third row of grWorldView.
  Generated haze = Generate(Fog(0), kPosition);
  EXPECT_EQ(haze.text,
            "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\ndp4 r0.z, v0, c7\n"
            "mad oFog.x, -r0.zzzz, c4.zzzz, c4.wwww\n");
  // The registers are packed without gaps: c0-c3, then c4, then c5-c7. The third row of
  // grWorldView is therefore c7, the register the dp4 above reads.
  EXPECT_EQ(haze.constants, Pairs({{DDI_CONST_WORLD_VIEW_PROJ, {0, 4}},
                                   {DDI_CONST_HAZE_PARAMS, {4, 1}},
                                   {DDI_CONST_WORLD_VIEW, {5, 3}}}));
}

TEST_F(Dx9ShaderTest, LiteralsArePooledAfterTheNamedConstants) {
  // Packed frame (2, -1), half-Lambert (0.5 twice), clamp (0), oD0.w (1):
  // five values in two registers after c0-c9.
  Generated g = Generate(DX9_KEY_D0 | DX9_KEY_HALF_LAMBERT | 1 | Fog(2), kPosition | DX9_VC_PACKED_FRAME);
  ASSERT_TRUE(g.fits);
  // A position of 0 means the text starts with this block, so the defs stand before the
  // declaration. The value 0.5 appears once although it is used twice, and the unused components
  // of c11 are filled with 0.
  EXPECT_EQ(g.text.find("vs_1_1\ndef c10, 2, -1, 0.5, 0\ndef c11, 1, 0, 0, 0\ndcl_position v0\n"), 0u) << g.text;
  // c10.z is the pooled 0.5, so this computes x * 0.5 + 0.5: -1 becomes 0, 0 becomes 0.5 and 1
  // stays 1.
  EXPECT_NE(g.text.find("mad r5.x, r5.xxxx, c10.zzzz, c10.zzzz\n"), std::string::npos) << g.text;
  const char* reason = nullptr;
  // The condition is evaluated before the streamed message, so reason has been passed to the
  // validator by the time it is printed.
  EXPECT_TRUE(Validates(g, &reason)) << reason;
}

TEST_F(Dx9ShaderTest, TextureCoordinateOutputs) {
  // Stage 2 without a descriptor writes oT2.xy = 0; stage 3 goes to oT3.
  Generated g = Generate(Fog(2), kPosition | Sets(1), {0, 0, DX9_TC_NONE, 0});
  // The vertex has a single set, in v7, which stages 1 and 3 both read. The 0 for stage 2 comes
  // from a literal in c4, the first register after the four of the matrix.
  EXPECT_NE(g.text.find("mov oT1.xy, v7\nmov oT2.xy, c4.xxxx\nmov oT3.xy, v7\n"), std::string::npos) << g.text;

  // The eye vector has no object-space form: logged, and 0.
  Generated eye = Generate(Fog(2), kPosition, {0x08});
  // This has to be an ASSERT, since the next line indexes the log.
  ASSERT_EQ(eye.log.size(), 1u);
  EXPECT_EQ(eye.log[0], "Unhandled vector / space combination 8, 0.");
  EXPECT_NE(eye.text.find("mov r0, c4.xxxx\nmov oT0.xy, r0\n"), std::string::npos) << eye.text;
  EXPECT_NE(eye.text.find("def c4, 0, 0, 0, 0"), std::string::npos);

  // A set the vertex lacks gives 0; a colour output with the w, y, z, x swizzle.
  Generated colour = Generate(Fog(2), kPosition, {3, 12 | 0x30 | DX9_TC_TO_COLOR | DX9_TC_SWIZZLE_WYZX});
  // The literal's register number is left out of the searched text, so the match does not depend
  // on how the pool is laid out.
  EXPECT_NE(colour.text.find("mov oT0.xy, c"), std::string::npos) << colour.text;
  EXPECT_NE(colour.text.find("mad oD0, r0.wyzx, c"), std::string::npos) << colour.text;
}

TEST_F(Dx9ShaderTest, SkinnedShadersAddressTheirBoneFromC53) {
  Generated g = Generate(Fog(2), kSkinned, {}, 20);
  ASSERT_TRUE(g.fits);
  // Twenty bones at three registers each take 60, from c53 to c112. The position leaves the bone
  // matrix already transformed, so the list holds the view-projection matrix and not the world
  // one.
  EXPECT_EQ(g.constants, Pairs({{DDI_CONST_BONES, {53, 60}}, {DDI_CONST_VIEW_PROJ, {0, 4}}}));
  EXPECT_NE(g.text.find("dcl_blendindices v1\nmul r0.x, v1.zzzz, c4.xxxx\nmov a0.x, r0.xxxx\n"
                        "m4x3 r0.xyz, v0, c[a0.x + 53]\nmov r0.w, c4.yyyy\nm4x4 oPos, r0, c0\n"),
            std::string::npos)
      << g.text;
  // Tokens 0 to 2 are the version, the def opcode and its destination, so token 3 holds the bits
  // of the first float. 765.01 is slightly more than 3 * 255: an index byte read as i / 255
  // becomes 3i plus a little. Bone 2 gives about 6.00008, which rounds down to 6 and addresses
  // c59; without the excess, a rounding error could land one register low.
  float scale;
  std::memcpy(&scale, &g.tokens[3], 4);   // def c4's first value
  EXPECT_FLOAT_EQ(scale, 765.01f);
}

TEST_F(Dx9ShaderTest, ShadersThatOverrunTheConstantsAreRefusedNotFatal) {
  // Both three-bit counts at their maximum, which asks for the most constants.
  const uint32_t lights = 7 | 7 << 3 | DX9_KEY_D0;
  // Unskinned: 61 named registers.
  std::vector<uint32_t> matrices(7, 0 | DX9_TC_MATRIX_2D);
  EXPECT_FALSE(Generate(lights | Fog(0), kNormal | kPosition | Sets(1), matrices).fits);
  // Skinned: 52 named registers fit, five literals would reach c53.
  std::vector<uint32_t> five(5, 0 | DX9_TC_MATRIX_3D);
  // Named constants fill c0-c51 and leave only c52 below the bones. One register holds four
  // literals, so the fifth would need c53, where the first bone matrix starts.
  Generated over = Generate(lights | Fog(0), kFrameSkinned, five);
  EXPECT_FALSE(over.fits);
  // Subtracting 8 lowers the count in bits 3-5 from 7 to 6 and leaves the low count at 7. That is
  // enough to make room for the literals.
  Generated fits = Generate((lights - 8) | Fog(0), kFrameSkinned, five);
  EXPECT_TRUE(fits.fits) << fits.text;
}

TEST_F(Dx9ShaderTest, GeneratedShadersPassTheValidator) {
  struct Case { uint32_t key, code; std::vector<uint32_t> descriptors; };
  const uint32_t frame = kPosition | DX9_VC_PACKED_FRAME | Sets(2);
  const Case cases[] = {
      {DX9_KEY_D0 | 2 | 2 << 3 | Fog(1), kPosition | kNormal, {}},
      {DX9_KEY_D0 | DX9_KEY_D1 | 3 | 1 << 3 | Fog(0) | DX9_KEY_NDOTE | DX9_KEY_HALVE, kPosition | kNormal, {}},
      {DX9_KEY_D1 | 2 | Fog(2), kNormal | kSkinned, {}},
      {DX9_KEY_D0 | DX9_KEY_D1 | Fog(0), kPosition | DX9_VC_DIFFUSE, {}},
      {Fog(0), frame, {0x18, 0x19 | DX9_TC_REFLECT, 0x1A, 0x2B | DX9_TC_SPHERE, 0x3C, 13, 1 | DX9_TC_MATRIX_2D}},
      {Fog(1), frame | (DX9_VC_POSITION_MASK & kSkinned), {0x38, 0x29, 0x0A, 0x0B | DX9_TC_REFLECT, 0x2C, 0x3B | DX9_TC_MATRIX_3D | DX9_TC_THREE}},
      {DX9_KEY_D0 | 1, frame, {0x3A | DX9_TC_TO_COLOR, 0x1B | DX9_TC_REFLECT | DX9_TC_FOUR}},
  };
  // fits and the validator are checked separately: the first is the generator's own verdict on
  // constant space, the second judges the finished token stream. The key and code are printed in
  // hex to identify a failing case.
  for (const Case& c : cases) {
    Generated g = Generate(c.key, c.code, c.descriptors, 8);
    const char* reason = nullptr;
    EXPECT_TRUE(g.fits) << std::hex << c.key;
    EXPECT_TRUE(Validates(g, &reason)) << std::hex << c.key << " " << c.code << ": " << reason;
  }
}

TEST_F(Dx9ShaderTest, GeneratorFatalChecks) {
  uint32_t bad14 = 14;
  std::vector<uint32_t> tokens, constants;
  // The direct call keeps a throwing assert from leaving Generate's log capture open. Unlike the
  // eye vector's unsupported space, which is logged and replaced by 0, this descriptor is fatal.
  EXPECT_XQ_ASSERT(Dx9ShaderGenEntry(tokens, constants, Fog(2), kPosition, 1, &bad14, 0), "");
  // The fog mode is a two-bit field, and 3 is the value the generator rejects.
  EXPECT_XQ_ASSERT(Dx9ShaderGenEntry(tokens, constants, Fog(3), kPosition, 0, nullptr, 0), "fog");
}

// ---- Cache ------------------------------------------------------------------------------

class Dx9ShaderCacheTest : public Dx9ShaderTest {
 public:
  // The base class comes first, so the assert hook is in place before the cache is made. A fatal
  // failure here keeps the test body from running.
  void SetUp() override {
    Dx9ShaderTest::SetUp();
    ASSERT_NE(recorded.dev, nullptr);
    cache = Dx9ShaderCacheNew(recorded.dev);
  }
  // Runs before the fixture's members are destroyed, so the cache goes while its device still
  // exists.
  void TearDown() override { Dx9ShaderCacheDelete(cache); }
  // An index of -1 asks for a generated shader instead of a registered binary. The call also
  // points constants at the shader's register list, which the test reads but does not own.
  HostGfxShader* Create(uint32_t key, uint32_t code = kPosition | kNormal, std::vector<uint32_t> d = {}) {
    return Dx9ShaderCacheCreate(cache, -1, key, code, uint32_t(d.size()), d.data(), 8, &constants);
  }

  HostGfxRecordedDevice recorded;
  // Refers into recorded, which is therefore declared above it.
  HostGfxRecorder& rec = recorded.rec;
  Dx9ShaderCache* cache = nullptr;
  const std::vector<uint32_t>* constants = nullptr;
};

TEST_F(Dx9ShaderCacheTest, RefusedKeysAreReducedStepByStep) {
  // A count of 0 makes the fault permanent, so every creation fails; the next test passes 2 to
  // have just two fail.
  rec.AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::CreateVertexShader), 0);
  const uint32_t key = DX9_KEY_D0 | 3 | 2 << 3 | Fog(0);
  LogCapture* capture = LogCaptureBegin(0);
  EXPECT_EQ(Create(key), nullptr);
  int level = 0;
  size_t lines = 0;
  while (const wchar* t = LogCaptureNext(capture, &level)) {
    EXPECT_EQ(std::u16string(t), u"Failed to create vertex shader, reducing complexity.\n");
    ++lines;
  }
  LogCaptureEnd(capture);
  // Each attempt's stream identifies its key.
  const uint32_t attempts[] = {3 | 2 << 3, 3 | 1 << 3, 3, 2, 1, 0, Fog(2)};
  std::vector<uint64_t> seen;
  for (const HostGfxCall& c : rec.Calls())
    if (c.op == HostGfxOp::CreateVertexShader) seen.push_back(c.args[0]);
  std::vector<uint64_t> expected;
  // The recorder's first argument is the token count, so attempts are told apart by stream length
  // and compared in order.
  for (uint32_t a : attempts) expected.push_back(Generate(DX9_KEY_D0 | a, kPosition | kNormal).tokens.size());
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(lines, std::size(attempts));
  // The caller's check of the missing shader is its fatal error; asking again repeats nothing.
  EXPECT_EQ(Create(key), nullptr);
  // The failure is remembered under the key: the second request returns null with the count still
  // at seven.
  EXPECT_EQ(rec.CountCalls(HostGfxOp::CreateVertexShader), std::size(attempts));
}

TEST_F(Dx9ShaderCacheTest, AReducedShaderIsKeptUnderTheKeyAskedFor) {
  rec.AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::CreateVertexShader), 2);
  const uint32_t key = DX9_KEY_D0 | 2 << 3 | Fog(2);
  HostGfxShader* s = Create(key);
  ASSERT_NE(s, nullptr);
  // The attempts have bits 3-5 at 2, 1 and 0, and the third succeeds. The returned list has to
  // describe that reduced shader, because its registers are the ones the caller fills.
  EXPECT_EQ(*constants, Generate(DX9_KEY_D0 | Fog(2), kPosition | kNormal).constants);
  EXPECT_EQ(Create(key), s);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::CreateVertexShader), 3u);

  // A skinned key whose literals would reach the bones is lowered without a device call.
  rec.ClearLog();
  std::vector<uint32_t> five(5, 0 | DX9_TC_MATRIX_3D);
  const uint32_t lights = 7 | 7 << 3 | DX9_KEY_D0 | Fog(0);
  ASSERT_NE(Create(lights, kFrameSkinned, five), nullptr);
  auto first = std::find_if(rec.Calls().begin(), rec.Calls().end(),
                            [](const HostGfxCall& c) { return c.op == HostGfxOp::CreateVertexShader; });
  ASSERT_NE(first, rec.Calls().end());
  // The first stream to reach the device already belongs to the lowered key, so the full key was
  // dropped by the generator's refusal alone.
  EXPECT_EQ(first->args[0], Generate(lights - 8, kFrameSkinned, five, 8).tokens.size());
}

TEST_F(Dx9ShaderCacheTest, KeysAreFoundAcrossBucketDoubling) {
  // Vertex codes that differ only above bit 20, which the generator ignores:
  // every hash falls into one bucket until the table stops doubling.
  std::vector<HostGfxShader*> made;
  auto code = [](uint32_t i) { return kPosition | kNormal | i << 20; };
  for (uint32_t i = 0; i < 40; ++i) {
    made.push_back(Dx9ShaderCacheCreate(cache, -1, Fog(2) | DX9_KEY_D0 | 1, code(i), 0, nullptr, 8, nullptr));
    ASSERT_NE(made.back(), nullptr);
  }
  // Doubling cannot split keys whose hashes agree in the bits that pick a bucket, so growth has to
  // end at the maximum and the chain simply gets longer.
  EXPECT_EQ(cache->buckets.size(), DX9_SHADER_BUCKETS_MAX);
  for (uint32_t i = 0; i < 40; ++i)
    EXPECT_EQ(Dx9ShaderCacheCreate(cache, -1, Fog(2) | DX9_KEY_D0 | 1, code(i), 0, nullptr, 8, nullptr), made[i]);
  // One creation per key and none for the 40 repeated lookups. It also shows that equal streams
  // under different keys are not merged.
  EXPECT_EQ(rec.CountCalls(HostGfxOp::CreateVertexShader), 40u);
  // The descriptors beyond the count are not part of the key.
  uint32_t a[2] = {0, 1}, b[2] = {0, 2};
  // a and b differ only in their second word. With a count of 1 both give the same key; with a
  // count of 2 the word takes part and a new shader is made.
  HostGfxShader* one = Dx9ShaderCacheCreate(cache, -1, Fog(2), kPosition | Sets(2), 1, a, 0, nullptr);
  EXPECT_EQ(Dx9ShaderCacheCreate(cache, -1, Fog(2), kPosition | Sets(2), 1, b, 0, nullptr), one);
  EXPECT_NE(Dx9ShaderCacheCreate(cache, -1, Fog(2), kPosition | Sets(2), 2, b, 0, nullptr), one);
  uint32_t eight[8] = {};
  EXPECT_XQ_ASSERT(Dx9ShaderCacheCreate(cache, -1, 0, kPosition, 8, eight, 0, nullptr), "7");
}

// A shader record: header, tokens, register words, name offsets, names.
std::vector<uint8_t> Record(const std::vector<uint32_t>& tokens, const std::vector<std::pair<std::string, uint32_t>>& consts) {
  // Seven header words, with each offset counted from its own field. For kVs and one constant, the
  // tokens start at 28, so the field at 12 holds 16; the register words start at 48, so the field
  // at 20 holds 28; the name table starts at 52, so the field at 24 holds 28.
  std::vector<uint8_t> r(28);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&r[at], &v, 4); };
  auto append = [&](uint32_t v) {
    // The old size is the new word's position and must be taken before the resize.
    size_t at = r.size();
    r.resize(at + 4);
    put(at, v);
  };
  put(8, 1);
  put(12, uint32_t(r.size() - 12));
  for (uint32_t t : tokens) append(t);
  put(16, uint32_t(consts.size()));
  put(20, uint32_t(r.size() - 20));
  for (auto& c : consts) append(c.second);
  put(24, uint32_t(r.size() - 24));
  size_t table = r.size();
  // The whole table is reserved before any name is added, so the names follow it and each entry
  // can be filled in as its name's position becomes known.
  r.resize(table + 4 * consts.size());
  for (size_t i = 0; i < consts.size(); ++i) {
    put(table + 4 * i, uint32_t(r.size() - (table + 4 * i)));
    r.insert(r.end(), consts[i].first.begin(), consts[i].first.end());
    r.push_back(0);
  }
  // Written last, when the final size is known; it does not count the first 8 bytes.
  put(4, uint32_t(r.size() - 8));
  return r;
}

// The smallest useful vertex stream, mov oPos, c0. Its pixel counterpart below is mov r0, c1.
const std::vector<uint32_t> kVs = {HostGfxVsVersion(1, 1), HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_RASTOUT, 0),
                                   HostGfxSrc(HOST_GFX_REG_CONST, 0), HOST_GFX_SHADER_END};
const std::vector<uint32_t> kPs = {HostGfxPsVersion(1, 1), HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_TEMP, 0),
                                   HostGfxSrc(HOST_GFX_REG_CONST, 1), HOST_GFX_SHADER_END};

TEST_F(Dx9ShaderCacheTest, BinariesAreSharedByContentAndFreedByReference) {
  auto a = Record(kVs, {{"grWorldViewProj", Dx9RegWord(0, 4)}});
  auto b = Record(kPs, {{"grTime", Dx9RegWord(1, 1)}});
  uint32_t ia = Dx9ShaderCacheRegister(cache, a.data(), uint32_t(a.size()));
  uint32_t ib = Dx9ShaderCacheRegister(cache, b.data(), uint32_t(b.size()));
  // Equal bytes return the existing index and add a reference, so each registration needs its own
  // release.
  EXPECT_EQ(Dx9ShaderCacheRegister(cache, a.data(), uint32_t(a.size())), ia);
  EXPECT_NE(ia, ib);
  EXPECT_EQ(cache->binaries[ia]->refs.load(), 2);

  HostGfxShader* vs = Dx9ShaderCacheCreate(cache, int32_t(ia), 0, 0, 0, nullptr, 0, &constants);
  ASSERT_NE(vs, nullptr);
  EXPECT_EQ(*constants, Pairs({{DDI_CONST_WORLD_VIEW_PROJ, {0, 4}}}));
  EXPECT_EQ(Dx9ShaderCacheCreate(cache, int32_t(ia), 5, 6, 0, nullptr, 0, nullptr), vs) << "key ignored for binaries";

  // Pixel shaders: made on the first request only.
  EXPECT_NE(Dx9ShaderCacheGetPixelShader(cache, ib, &constants), nullptr);
  EXPECT_EQ(*constants, Pairs({{DDI_CONST_TIME, {1, 1}}}));
  Dx9ShaderCacheGetPixelShader(cache, ib, nullptr);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::CreatePixelShader), 1u);

  Dx9ShaderCacheRelease(cache, ia);
  EXPECT_EQ(cache->binaries[ia]->refs.load(), 1);
  // The one entry is the vertex shader of ia. The pixel shader made from ib is not kept in
  // entries.
  EXPECT_EQ(cache->entries.size(), 1u);
  Dx9ShaderCacheRelease(cache, ia);
  // The slot is cleared and not erased, since removing it would shift ib and other indices still
  // in use.
  EXPECT_EQ(cache->binaries[ia], nullptr);
  EXPECT_TRUE(cache->entries.empty()) << "its vertex shaders go with it";
  // The tokens equal those of a but the constant list is empty. It takes the freed slot, so ia now
  // names a different binary, again a vertex shader.
  auto c = Record(kVs, {});
  EXPECT_EQ(Dx9ShaderCacheRegister(cache, c.data(), uint32_t(c.size())), ia) << "freed index reused";
  EXPECT_XQ_ASSERT(Dx9ShaderCacheRelease(cache, 9), "unregistered");
  EXPECT_XQ_ASSERT(Dx9ShaderCacheGetPixelShader(cache, ia, nullptr), "vertex-shader binary");
}

TEST_F(Dx9ShaderCacheTest, BinaryConstantNamesAndRefusedBinaries) {
  uint32_t material = GrMatConstRegister("dx9CacheTestGlow", 2);
  auto a = Record(kVs, {{"dx9CacheTestGlow", Dx9RegWord(8, 2)}, {"grView", Dx9RegWord(4, 3)}, {"grTime", Dx9RegWord(7, 1)}});
  uint32_t ia = Dx9ShaderCacheRegister(cache, a.data(), uint32_t(a.size()));
  ASSERT_NE(Dx9ShaderCacheCreate(cache, int32_t(ia), 0, 0, 0, nullptr, 0, &constants), nullptr);
  // The record lists the material constant first, yet it comes out last, after the named ones. Its
  // id is 54 plus the number returned by its registration.
  EXPECT_EQ(*constants, Pairs({{DDI_CONST_VIEW, {4, 3}}, {DDI_CONST_TIME, {7, 1}}, {54 + material, {8, 2}}}));

  // A stream the device refuses: a failed result, not a stop.
  std::vector<uint32_t> bad = kVs;
  // Only the opcode changes, so the version token still marks a vertex shader. No fault is set in
  // this test; the refusal comes from the stream itself.
  bad[1] = 0x77;
  auto b = Record(bad, {});
  uint32_t ib = Dx9ShaderCacheRegister(cache, b.data(), uint32_t(b.size()));
  EXPECT_EQ(Dx9ShaderCacheCreate(cache, int32_t(ib), 0, 0, 0, nullptr, 0, nullptr), nullptr);

  // Records whose offsets leave their bytes are not registered.
  auto cut = Record(kVs, {{"grView", Dx9RegWord(4, 3)}});
  // The three offset fields of the header: tokens, register words and name table.
  for (uint32_t field : {12u, 20u, 24u}) {
    auto broken = cut;
    // Positive even as a signed number, but adding 20 or 24 passes 0x7FFFFFFF, so a bounds check
    // done in signed 32-bit arithmetic could be fooled by the wrap.
    uint32_t far = 0x7FFFFFF0;
    std::memcpy(&broken[field], &far, 4);
    EXPECT_EQ(Dx9ShaderCacheRegister(cache, broken.data(), uint32_t(broken.size())), DX9_SHADER_INVALID) << field;
  }
  // One byte short cuts the terminator of the last name and leaves the size field claiming more
  // than was passed.
  EXPECT_EQ(Dx9ShaderCacheRegister(cache, cut.data(), uint32_t(cut.size()) - 1), DX9_SHADER_INVALID);
}

}  // namespace
