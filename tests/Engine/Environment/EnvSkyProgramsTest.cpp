// The sky's programs: the checked-in streams are what the program tool
// writes, and run through the ps_1_1 and vs_1_1 interpreters they compute
// the sky's shading as the CPU references give it.
#include "Engine/Environment/EnvInternal.h"
#include "gfxprograms/GfxPrograms.h"
#include "support/shader/Ps11Interpreter.h"
#include "support/shader/Vs11Interpreter.h"
#include "EnvSkyTestReference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the sky's pixel and vertex programs in software interpreters and compares their outputs
// with reference functions written in C++. Each test loads the inputs, samples and constants of an
// interpreter state, runs one program on it and reads the results back from the same state. The
// register layout used here is the contract with the programs: changing which register or
// component carries a value means changing the program as well. The first test instead checks that
// the checked-in streams are up to date.
Ps11Vec SkyPx(const SkyRgba& c) { return {{c[0], c[1], c[2], c[3]}}; }

void ExpectRgba(const Ps11Vec& got, const SkyRgba& want, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " component " << i;
}

// The pixel constant that carries the blend weight of sky A, in its alpha component, for both
// two-sky programs.
constexpr uint32_t kWeights = 7;

TEST(EnvSkyPrograms, CheckedInFileIsWhatTheToolWrites) { EXPECT_EQ(GfxProgramStale("env", "."), ""); }

// Each case goes through both programs. The one-sky program sees only sky A and no weight, so in
// "only B" it still shows A while the two-sky program must drop it.
TEST(EnvSkyPrograms, MainDomePixelsMatchTheReference) {
  struct Case {
    const char* name;
    SkyRgba a1, a2, b1, b2;
    float w;
  };
  const Case cases[] = {
      {"opaque overlay", {0.2f, 0.4f, 0.6f, 1}, {0.9f, 0.8f, 0.7f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
      {"clear overlay", {0.2f, 0.4f, 0.6f, 0.5f}, {0.9f, 0.8f, 0.7f, 0}, {0.1f, 0.1f, 0.1f, 1}, {1, 1, 1, 0.25f}, 0.5f},
      {"half overlay", {1, 0.5f, 0.25f, 0.75f}, {0.3f, 0.6f, 0.9f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f},
       {0.2f, 0.2f, 0.8f, 1}, 0.3f},
      {"only B", {1, 1, 1, 1}, {1, 1, 1, 1}, {0.25f, 0.5f, 0.75f, 0.6f}, {0.6f, 0.3f, 0.1f, 0.4f}, 0},
  };
  for (const Case& c : cases) {
    Ps11Io one;
    one.samples[0] = SkyPx(c.a1), one.samples[1] = SkyPx(c.a2);
    ASSERT_TRUE(Ps11Run(g_envSkyPixel1, g_envSkyPixel1Words, one));
    ExpectRgba(one.result, SkyMainOne(c.a1, c.a2), std::string(c.name) + ", one sky");

    Ps11Io two;
    two.samples = {SkyPx(c.a1), SkyPx(c.a2), SkyPx(c.b1), SkyPx(c.b2)};
    // Only alpha holds the weight. With zero in the colour components, a program that read the
    // weight from those would give sky A no share and fail wherever w is above 0.
    two.constants[kWeights] = {{0, 0, 0, c.w}};
    ASSERT_TRUE(Ps11Run(g_envSkyPixel2, g_envSkyPixel2Words, two));
    ExpectRgba(two.result, SkyMainTwo(c.a1, c.a2, c.b1, c.b2, c.w), std::string(c.name) + ", two skies");
  }
}

TEST(EnvSkyPrograms, SecondDomePixelsMatchTheReference) {
  struct Case {
    SkyRgba a3, b3;
    float w, f;
    SkyRgba haze;
  };
  const Case cases[] = {
      {{0.8f, 0.6f, 0.4f, 1}, {0, 0, 0, 0}, 1, 1, {0.5f, 0.5f, 0.5f, 1}},
      {{0.8f, 0.6f, 0.4f, 0.5f}, {0.2f, 0.3f, 0.9f, 0.25f}, 0.5f, 0, {0.1f, 0.7f, 0.2f, 1}},
      {{0.1f, 0.9f, 0.5f, 0.75f}, {0.6f, 0.6f, 0.6f, 1}, 0.2f, 0.35f, {1, 0.5f, 0, 1}},
  };
  for (const Case& c : cases) {
    // The vertex colour brings the haze colour and f (clamped by the interpolator).
    const Ps11Vec colour{{c.haze[0], c.haze[1], c.haze[2], c.f}};
    Ps11Io one;
    one.samples[0] = SkyPx(c.a3);
    one.colours[0] = colour;
    ASSERT_TRUE(Ps11Run(g_envSkySecondPixel1, g_envSkySecondPixel1Words, one));
    ExpectRgba(one.result, SkySecondOne(c.a3, c.f, c.haze), "one sky");

    Ps11Io two;
    two.samples[0] = SkyPx(c.a3), two.samples[1] = SkyPx(c.b3);
    two.colours[0] = colour;
    two.constants[kWeights] = {{0, 0, 0, c.w}};
    ASSERT_TRUE(Ps11Run(g_envSkySecondPixel2, g_envSkySecondPixel2Words, two));
    ExpectRgba(two.result, SkySecondTwo(c.a3, c.b3, c.w, c.f, c.haze), "two skies");
  }
}

TEST(EnvSkyPrograms, VertexProgramsPlaceTheDomeOnTheFarPlaneWithItsHaze) {
  struct Case {
    float g;
    float hx, hy;
    float u, v;
    float scroll1, scroll2;
  };
  // The two hx values are the haze scales that EnvSkyDraw sets for widths of 0 and 0.5.
  const Case cases[] = {{0.1f, 1e8f, -0.5f, 0.25f, 0.75f, 0.125f, 0.5f}, {0.75f, 4, -0.25f, 1, 0, 0.9f, 0}};
  // The rows give x, y and w; there is no z row because the programs write w as the depth. For p
  // the third row gives 0.5 x -20 + 30 + 4 = 24.
  const float rows[3][4] = {{2, 0, 0, 1}, {0, 3, 0, -1}, {0, 0.5f, 1, 4}};
  const float p[3] = {10, -20, 30};
  for (const Case& c : cases) {
    Vs11Io io;
    io.inputs[0] = {{p[0], p[1], p[2], 1}};
    io.inputs[1] = {{c.g, c.g, c.g, 1}};
    io.inputs[2] = {{c.u, c.v, 0, 1}};
    for (int r = 0; r < 3; ++r) io.constants[r] = {{rows[r][0], rows[r][1], rows[r][2], rows[r][3]}};
    io.constants[3] = {{c.scroll1, 0, 0, 0}};
    io.constants[4] = {{c.hx, c.hy, 0, 0}};
    io.constants[5] = {{c.scroll2, 0, 0, 0}};
    io.constants[6] = {{0.3f, 0.4f, 0.5f, 1}};
    // Copied before the first run, which writes its outputs into `io`, so the second program
    // cannot pass on values left by the first.
    Vs11Io second = io;
    ASSERT_TRUE(Vs11Run(g_envSkyVertex, g_envSkyVertexWords, io));
    EXPECT_FLOAT_EQ(io.pos[0], 2 * 10 + 1);
    EXPECT_FLOAT_EQ(io.pos[1], 3 * -20 - 1);
    EXPECT_FLOAT_EQ(io.pos[2], io.pos[3]);  // depth 1 after the division
    EXPECT_FLOAT_EQ(io.pos[3], -10 + 30 + 4);
    EXPECT_FLOAT_EQ(io.fog[0], SkyHaze(c.g, c.hx, c.hy));
    // Coordinates 0 and 2 serve the two skies' first textures and stay still; 1 and 3 serve their
    // second textures and move with scroll1. This matches the sample order a1, a2, b1, b2.
    for (int t : {0, 2}) EXPECT_EQ(io.texcoords[t][0], c.u);
    for (int t : {1, 3}) {
      EXPECT_FLOAT_EQ(io.texcoords[t][0], c.u + c.scroll1);
      EXPECT_FLOAT_EQ(io.texcoords[t][1], c.v);
    }

    ASSERT_TRUE(Vs11Run(g_envSkySecondVertex, g_envSkySecondVertexWords, second));
    EXPECT_FLOAT_EQ(second.pos[2], second.pos[3]);
    for (int t : {0, 1}) EXPECT_FLOAT_EQ(second.texcoords[t][0], c.u + c.scroll2);
    EXPECT_FLOAT_EQ(second.colours[0][0], 0.3f);
    EXPECT_FLOAT_EQ(second.colours[0][2], 0.5f);
    // The second dome carries its haze in the alpha of the vertex colour, not in the fog output,
    // because its pixel program blends with it there. Constant 6 has an alpha of 1, so copying the
    // whole constant would fail here.
    EXPECT_FLOAT_EQ(second.colours[0][3], SkyHaze(c.g, c.hx, c.hy));
  }
}

}  // namespace
