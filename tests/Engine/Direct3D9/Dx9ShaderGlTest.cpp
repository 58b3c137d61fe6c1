// The generator's vertex shaders through the GL executor's translation,
// captured with transform feedback, against the vs_1_1 interpreter on the
// same random vertices and constants: what the generator writes is what the
// executor draws.
#include "Engine/Direct3D9/Dx9ShaderInternal.h"
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Gfx/HostGfxShaderApi.h"
#include "support/TestAssert.h"
#include "support/shader/Vs11Interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs each generated vertex shader twice on the same random vertices and constants, once through
// the GL executor and once through the vs_1_1 interpreter, and compares the outputs float by
// float. Cases supplies the key, vertex code and texture descriptors that the generator turns into
// tokens. Combinations that the generator or the validator refuses are skipped, and a final count
// makes sure that enough were really run.
struct Case {
  uint32_t key, code;
  std::vector<uint32_t> descriptors;
};

// Gives 61 cases: 48 of fog, colour bits and lights, 3 of other vertex codes, 8 that take the
// descriptors in threes, and 2 with a packed frame. The last group of three is cut short by
// std::min, since 11 descriptors do not divide evenly.
std::vector<Case> Cases() {
  const uint32_t pos = 0x2, normal = DX9_VC_NORMAL, skinned = 0x6, set1 = 1 << 8;
  std::vector<Case> cases;
  for (uint32_t fog = 0; fog < 3; ++fog)
    for (uint32_t bits : {0x100u, 0x300u, 0x500u, 0x1F00u})
      for (uint32_t lights : {0u, 1u, 3u | 2u << 3, 7u << 3})
        cases.push_back({bits | fog << 6 | lights, pos | normal, {}});
  for (uint32_t code : {pos, pos | DX9_VC_DIFFUSE, skinned | normal}) cases.push_back({0x300 | 2 | 1 << 3, code, {}});
  const uint32_t tc[] = {0, 0x38, 0x28, 0x39, 0x29, 0x0A, 0x3B | DX9_TC_REFLECT, 0x2B | DX9_TC_SPHERE,
                         0 | DX9_TC_MATRIX_2D, 0x3C | DX9_TC_MATRIX_3D | DX9_TC_THREE, 0x3C | DX9_TC_TO_COLOR};
  for (uint32_t code : {pos | normal | set1, skinned | normal | set1})
    for (size_t i = 0; i < std::size(tc); i += 3)
      cases.push_back({0x80, code, std::vector<uint32_t>(tc + i, tc + std::min(i + 3, std::size(tc)))});
  const uint32_t frame = DX9_VC_PACKED_FRAME | set1;
  for (uint32_t code : {pos | frame, skinned | frame})
    cases.push_back({0x380 | 1, code, {0x18, 0x19, 0x1A, 0x18 | DX9_TC_REFLECT, 0x1A | DX9_TC_SPHERE}});
  return cases;
}

TEST(Dx9ShaderGlTest, GeneratedShadersDrawAsTheInterpreterComputes) {
  XqInstallThrowingAssertHook();
  std::unique_ptr<HostGfxExecutor> exec = HostGfxGlCreate();
  ASSERT_NE(exec, nullptr) << "no OpenGL context (EGL surfaceless on Mesa)";
  // A fixed seed, so a failing case fails again on the next run.
  std::mt19937 rng(86);
  auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  constexpr uint32_t kVertices = 16;
  uint32_t tried = 0;
  for (const Case& c : Cases()) {
    std::vector<uint32_t> tokens, named;
    if (!Dx9ShaderGenEntry(tokens, named, c.key, c.code, uint32_t(c.descriptors.size()), c.descriptors.data(), 66))
      continue;
    const std::string name = "key " + std::to_string(c.key) + " code " + std::to_string(c.code);
    // What the device would refuse (more temporaries than vs_1_1 has) is never drawn.
    if (!HostGfxShaderValidate(tokens.data(), uint32_t(tokens.size()), false,
                               HostGfxShaderLimitsFor(tokens[0], HOST_GFX_VS_CONSTANTS), nullptr, nullptr))
      continue;
    ++tried;
    // A vertex is 64 floats, 16 input registers of four, so register r starts at v * 64 + r * 4.
    std::vector<float> constants(HOST_GFX_VS_CONSTANTS * 4), inputs(kVertices * 64);
    for (float& f : constants) f = uniform(-1.0f, 1.0f);
    for (uint32_t v = 0; v < kVertices; ++v)
      for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t q = 0; q < 4; ++q) inputs[v * 64 + r * 4 + q] = uniform(0.0f, 1.0f);
    // The bone byte picks a palette entry inside the constant file.
    for (uint32_t v = 0; v < kVertices; ++v)
      for (uint32_t q = 0; q < 4; ++q)
        inputs[v * 64 + 4 + q] = float(std::uniform_int_distribution<uint32_t>(0, 66)(rng)) / 255.0f;
    std::vector<float> got;
    ASSERT_TRUE(HostGfxGlRunVertexShader(exec.get(), tokens.data(), uint32_t(tokens.size()), inputs.data(),
                                         kVertices, constants.data(), &got))
        << name;
    for (uint32_t v = 0; v < kVertices; ++v) {
      Vs11Io io;
      for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t q = 0; q < 4; ++q) io.inputs[r][int(q)] = inputs[v * 64 + r * 4 + q];
      for (uint32_t r = 0; r < HOST_GFX_VS_CONSTANTS; ++r)
        for (uint32_t q = 0; q < 4; ++q) io.constants[r][int(q)] = constants[r * 4 + q];
      // A shader need not write every output, and the ones it leaves alone are compared too, so
      // they start from fixed defaults.
      io.pos = Vs11Vec{{0, 0, 0, 1}};
      io.fog = Vs11Vec{{1, 1, 1, 1}};
      for (Vs11Vec& t : io.texcoords) t = Vs11Vec{{0, 0, 0, 1}};
      ASSERT_TRUE(Vs11Run(tokens.data(), uint32_t(tokens.size()), io)) << name;
      std::vector<float> want;
      // The order of these pushes has to follow the captured layout: position, two colours,
      // texture coordinates, fog. Colours and fog are clamped to 0..1 before comparing, while
      // positions and coordinates keep their full range.
      auto add = [&](const Vs11Vec& x, bool saturate) {
        for (int q = 0; q < 4; ++q) want.push_back(saturate ? std::clamp(x[q], 0.0f, 1.0f) : x[q]);
      };
      add(io.pos, false);
      add(io.colours[0], true);
      add(io.colours[1], true);
      for (const Vs11Vec& t : io.texcoords) add(t, false);
      want.push_back(std::clamp(io.fog[0], 0.0f, 1.0f));
      for (size_t k = 0; k < want.size(); ++k) {
        // Relative to the size of the value, or to 1 for the small ones.
        float tolerance = 1e-5f * std::max(1.0f, std::fabs(want[k]));
        // Captured vertices are 48 floats apart; want may be shorter, and its size bounds the
        // loop.
        ASSERT_NEAR(got[v * 48 + k], want[k], tolerance) << name << " vertex " << v << " output float " << k;
      }
    }
  }
  // Without this, a generator that refused every case would pass.
  EXPECT_GT(tried, 20u);
}

}  // namespace
