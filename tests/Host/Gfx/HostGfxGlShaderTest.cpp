// vs_1_1 streams through their GLSL translation, captured with transform
// feedback on random vertices and constants, against the reference
// interpreter; and the program cache linking once per combination.
#include "HostGfxGlFixture.h"
#include "Host/Gfx/HostGfxShaderApi.h"
#include "support/shader/Vs11Interpreter.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds small vs_1_1 token streams, runs each through the OpenGL executor and through an
// interpreter on the same random data, and requires the outputs to agree. The short helpers encode
// operands, Cases strings them into instruction bodies, and Program wraps a body into a whole
// shader. The test validates a stream, captures the GL outputs for a batch of vertices, then
// interprets those vertices one by one and flattens each result into the order of the capture. The
// strides and output order written into the test must therefore match what the executor reads and
// returns.
constexpr uint32_t kVs = 0xFFFE0101u;
constexpr uint32_t X = HOST_GFX_MASK_X, XYZ = HOST_GFX_MASK_XYZ, ALL = HOST_GFX_MASK_XYZW;

uint32_t R(uint32_t n, uint32_t mask = ALL) { return HostGfxDst(HOST_GFX_REG_TEMP, n, mask); }
uint32_t Rs(uint32_t n, uint32_t swz = HOST_GFX_SWZ_XYZW, uint32_t mod = 0) {
  return HostGfxSrc(HOST_GFX_REG_TEMP, n, swz, mod);
}
uint32_t V(uint32_t n, uint32_t swz = HOST_GFX_SWZ_XYZW, uint32_t mod = 0) {
  return HostGfxSrc(HOST_GFX_REG_INPUT, n, swz, mod);
}
// Takes no modifier, unlike Rs and V; a relative read is made by OR-ing HOST_GFX_RELATIVE onto the
// returned token.
uint32_t C(uint32_t n, uint32_t swz = HOST_GFX_SWZ_XYZW) { return HostGfxSrc(HOST_GFX_REG_CONST, n, swz); }
uint32_t Pos() { return HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_POS); }
// Masked to x because the test compares only the first fog component.
uint32_t Fog() { return HostGfxDst(HOST_GFX_REG_RASTOUT, HOST_GFX_RASTOUT_FOG, X); }
uint32_t D(uint32_t n, uint32_t mask = ALL) { return HostGfxDst(HOST_GFX_REG_ATTROUT, n, mask); }
uint32_t T(uint32_t n, uint32_t mask = ALL) { return HostGfxDst(HOST_GFX_REG_TEXCRDOUT, n, mask); }
// DEF carries its values as raw float bits in the token stream, so the bits are copied, not
// converted: 0.5f becomes 0x3F000000, where a cast would give 0.
uint32_t F(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Position in v0, normal in v1, colour in v2, texture coordinates in v3.
std::vector<uint32_t> Program(std::vector<uint32_t> body) {
  // Each declaration takes three tokens, so the body starts at index 13. The registers declared
  // here are the four the test fills with random values.
  std::vector<uint32_t> t = {kVs,
                             HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_POSITION, 0), HostGfxDst(HOST_GFX_REG_INPUT, 0),
                             HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_NORMAL, 0), HostGfxDst(HOST_GFX_REG_INPUT, 1),
                             HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_COLOR, 0), HostGfxDst(HOST_GFX_REG_INPUT, 2),
                             HOST_GFX_OP_DCL, HostGfxDclUsage(HOST_GFX_DECLUSAGE_TEXCOORD, 0), HostGfxDst(HOST_GFX_REG_INPUT, 3)};
  t.insert(t.end(), body.begin(), body.end());
  t.push_back(HOST_GFX_SHADER_END);
  return t;
}

struct VsCase {
  const char* name;
  std::vector<uint32_t> body;
};

// Each case writes its results to outputs; together they use every
// instruction, both source forms (swizzle, negation), write masks, the
// matrix forms, relative addressing and def.
std::vector<VsCase> Cases() {
  const uint32_t xxxx = HostGfxReplicate(0), yyyy = HostGfxReplicate(1), wwww = HostGfxReplicate(3);
  const uint32_t wzyx = HostGfxSwizzle(3, 2, 1, 0);
  // A matrix form reads one constant per result row, so the blocks are spaced by row count: in
  // MatrixForms, M4X3 at c10 reads c10 to c12, M3X4 at c14 reads c14 to c17 and M3X3 at c18 reads
  // c18 to c20. In RelativeAndDef, an index of 3 turns the relative c27 into the def'd c30.
  return {
      {"Transform", {HOST_GFX_OP_M4X4, Pos(), V(0), C(0), HOST_GFX_OP_MOV, T(0), V(3)}},
      {"Arithmetic",
       {HOST_GFX_OP_ADD, R(0), V(0), V(1, wzyx), HOST_GFX_OP_SUB, R(1), V(1), C(4, yyyy),
        HOST_GFX_OP_MUL, R(2), Rs(0), Rs(1, HOST_GFX_SWZ_XYZW, HOST_GFX_SRCMOD_NEG),
        HOST_GFX_OP_MAD, D(0), Rs(2), C(5), V(2), HOST_GFX_OP_MOV, Pos(), Rs(2),
        HOST_GFX_OP_MOV, T(1, X | HOST_GFX_MASK_W), Rs(0), HOST_GFX_OP_MOV, T(2), Rs(1)}},
      {"DotsMinMaxAndSets",
       {HOST_GFX_OP_DP3, R(0, X), V(0), V(1), HOST_GFX_OP_DP4, R(0, HOST_GFX_MASK_Y), V(0), C(6),
        HOST_GFX_OP_MIN, T(0), V(0), V(1), HOST_GFX_OP_MAX, T(1), V(0), V(1),
        HOST_GFX_OP_SLT, T(2), V(0), V(1), HOST_GFX_OP_SGE, T(3), V(0), V(1),
        HOST_GFX_OP_MOV, Pos(), Rs(0), HOST_GFX_OP_MOV, D(1), V(2, wzyx)}},
      {"Scalars",
       {HOST_GFX_OP_RCP, R(0, X), V(0, xxxx), HOST_GFX_OP_RSQ, R(0, HOST_GFX_MASK_Y), V(1, yyyy),
        HOST_GFX_OP_EXP, R(0, HOST_GFX_MASK_Z), V(3, xxxx), HOST_GFX_OP_LOG, R(0, HOST_GFX_MASK_W), V(3, yyyy),
        HOST_GFX_OP_EXPP, T(0), V(3, xxxx), HOST_GFX_OP_LOGP, T(1), V(0, wwww), HOST_GFX_OP_FRC, T(2), V(0),
        HOST_GFX_OP_MOV, Pos(), Rs(0), HOST_GFX_OP_MOV, Fog(), V(3, yyyy)}},
      {"LightingForms",
       {HOST_GFX_OP_DP3, R(0, X), V(1), C(7), HOST_GFX_OP_DP3, R(0, HOST_GFX_MASK_Y), V(1), C(8),
        HOST_GFX_OP_MOV, R(0, HOST_GFX_MASK_W), C(9, xxxx), HOST_GFX_OP_LIT, T(0), Rs(0),
        HOST_GFX_OP_DST, T(1), V(0), V(1), HOST_GFX_OP_MOV, Pos(), V(0), HOST_GFX_OP_MOV, D(0), Rs(0)}},
      {"MatrixForms",
       {HOST_GFX_OP_M4X3, T(0, XYZ), V(0), C(10), HOST_GFX_OP_M3X4, T(1), V(1), C(14),
        HOST_GFX_OP_M3X3, T(2, XYZ), V(1), C(18), HOST_GFX_OP_M3X2, T(3, X | HOST_GFX_MASK_Y), V(0), C(21),
        HOST_GFX_OP_M4X4, Pos(), V(0), C(0)}},
      // The bone palette form: an index from the colour, rounded by the
      // address register's rule, then rows relative to it; a def'd constant
      // read both directly and through a0.
      {"RelativeAndDef",
       {HOST_GFX_OP_DEF, HostGfxDst(HOST_GFX_REG_CONST, 30), F(3.0f), F(0.5f), F(-2.0f), F(1.0f),
        HOST_GFX_OP_MUL, R(0, X), V(2, xxxx), C(30, xxxx),
        HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_ADDR, 0, X), Rs(0, xxxx),
        HOST_GFX_OP_M4X3, R(1, XYZ), V(0), C(40) | HOST_GFX_RELATIVE,
        HOST_GFX_OP_MOV, R(1, HOST_GFX_MASK_W), C(30, xxxx),
        HOST_GFX_OP_M4X4, Pos(), Rs(1), C(0),
        HOST_GFX_OP_MOV, T(0), C(27) | HOST_GFX_RELATIVE, HOST_GFX_OP_MOV, T(1), C(30)}},
  };
}

class HostGfxGlShaderTest : public HostGfxGlTest {};

// The tolerance is absolute up to a magnitude of 1 and relative above it: 0.00001 for a want of
// 0.5, 0.002 for 200. An infinity must be matched by one of the same sign, and a NaN want accepts
// anything but an infinity.
bool Near(float got, float want) {
  if (std::isinf(want) || std::isnan(want)) return std::isinf(got) == std::isinf(want) && (std::isinf(want) ? (got > 0) == (want > 0) : true);
  return std::fabs(got - want) <= 1e-5f * std::max(1.0f, std::fabs(want));
}

TEST_F(HostGfxGlShaderTest, TranslatedVertexShadersMatchTheInterpreter) {
  // The fixed seed repeats the same values on each run. The generator carries on from case to
  // case, so a case added in the middle changes the data of those after it.
  std::mt19937 rng(86);
  auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  constexpr uint32_t kVertices = 64;
  for (const VsCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> tokens = Program(c.body);
    const char* reason = nullptr;
    ASSERT_TRUE(HostGfxShaderValidate(tokens.data(), uint32_t(tokens.size()), false,
                                      HostGfxShaderLimitsFor(kVs, HOST_GFX_VS_CONSTANTS), nullptr, &reason))
        << reason;
    // The 64 here is floats per vertex, sixteen registers of four, and only happens to equal
    // kVertices. Registers past v3 stay zero.
    std::vector<float> constants(HOST_GFX_VS_CONSTANTS * 4), inputs(kVertices * 64, 0.0f);
    for (float& f : constants) f = uniform(-2.0f, 2.0f);
    for (uint32_t v = 0; v < kVertices; ++v)
      for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t k = 0; k < 4; ++k) {
          // The colour is 0-1 as a vertex colour is; it picks bones 0-3 above.
          float f = r == 2 ? uniform(0.0f, 1.0f) : uniform(-2.0f, 2.0f);
          inputs[v * 64 + r * 4 + k] = f;
        }
    std::vector<float> got;
    ASSERT_TRUE(HostGfxGlRunVertexShader(exec.get(), tokens.data(), uint32_t(tokens.size()), inputs.data(),
                                         kVertices, constants.data(), &got));
    for (uint32_t v = 0; v < kVertices; ++v) {
      // Made anew for each vertex, so no output written for one vertex can pass for a result of
      // the next.
      Vs11Io io;
      for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t k = 0; k < 4; ++k) io.inputs[r][int(k)] = inputs[v * 64 + r * 4 + k];
      // c30 gets a random value here too, so a side that skipped the def would read that instead
      // of 3, 0.5, -2, 1.
      for (uint32_t r = 0; r < HOST_GFX_VS_CONSTANTS; ++r)
        for (uint32_t k = 0; k < 4; ++k) io.constants[r][int(k)] = constants[r * 4 + k];
      // Unwritten outputs read as the translation starts them.
      io.pos = Vs11Vec{{0, 0, 0, 1}};
      // Only the Scalars case writes fog; the others compare this starting 1.
      io.fog = Vs11Vec{{1, 1, 1, 1}};
      // Partial writes depend on this: T(1) masked to x and w must keep 0 in y and z, and an xyz
      // write must keep 1 in w.
      for (Vs11Vec& t : io.texcoords) t = Vs11Vec{{0, 0, 0, 1}};
      ASSERT_TRUE(Vs11Run(tokens.data(), uint32_t(tokens.size()), io));
      std::vector<float> want;
      // The interpreter's colours and fog are clamped here to 0 to 1 before the comparison;
      // position and texture coordinates are compared unclamped.
      auto add = [&](const Vs11Vec& x, bool saturate) {
        for (int k = 0; k < 4; ++k) want.push_back(saturate ? std::clamp(x[k], 0.0f, 1.0f) : x[k]);
      };
      // The order of these calls is the layout of the capture: position at floats 0 to 3, the
      // colours at 4 to 11, texture coordinates from 12, then one fog float. A failure at output
      // float 9 is thus the second colour's y.
      add(io.pos, false);
      add(io.colours[0], true);
      add(io.colours[1], true);
      for (const Vs11Vec& t : io.texcoords) add(t, false);
      want.push_back(std::clamp(io.fog[0], 0.0f, 1.0f));
      // Captured vertices lie 48 floats apart, while the loop runs only to the length of want.
      for (size_t k = 0; k < want.size(); ++k)
        ASSERT_TRUE(Near(got[v * 48 + k], want[k])) << "vertex " << v << " output float " << k << ": got "
                                                    << got[v * 48 + k] << ", want " << want[k];
    }
  }
}

}  // namespace
