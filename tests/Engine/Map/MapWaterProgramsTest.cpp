// The water's programs: the checked-in streams are what the program tool
// writes and pass the validator; run through the vs_1_1 and ps_1_1
// interpreters they compute the coordinates and colours the CPU references
// give (screen places, the stage mappings, the falloff's view angle, the
// bent look-ups and the surface and glint colours).
#include "Engine/Map/MapWaterInternal.h"
#include "Host/Gfx/HostGfxShaderApi.h"
#include "gfxprograms/GfxPrograms.h"
#include "support/shader/Ps11Interpreter.h"
#include "support/shader/ProgramStream.h"
#include "support/shader/Vs11Interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Compares four token streams with what the program tool holds, validates them, then executes them
// in software interpreters against the same arithmetic written out in plain C++. The vertex test
// feeds one set of constants to the surface and the glint program and checks that they agree where
// they share outputs. The pixel tests run a shared case list through one input builder, with a
// fake texture that returns the coordinates it was read at, so a wrong look-up shows as a wrong
// colour. The order of this table must be the tool's order, because the two are compared by index.
const ProgramStream kWaterStreams[] = {
    XQ_PROGRAM_STREAM(g_mapWaterVertex, false),
    XQ_PROGRAM_STREAM(g_mapWaterPixel, true),
    XQ_PROGRAM_STREAM(g_mapWaterGlintVertex, false),
    XQ_PROGRAM_STREAM(g_mapWaterGlintPixel, true),
};

TEST(MapWaterPrograms, CheckedInStreamsAreTheToolsAndValidate) {
  EXPECT_EQ(GfxProgramStale("water", "."), "");
  const std::vector<GfxProgram> programs = GfxProgramFindModule("water")->programs();
  // This has to stop the test on a mismatch, because the loop below runs over the tool's list and
  // uses the same index in kWaterStreams.
  ASSERT_EQ(programs.size(), std::size(kWaterStreams));
  for (size_t k = 0; k < programs.size(); ++k) {
    const ProgramStream& s = kWaterStreams[k];
    SCOPED_TRACE(s.name);
    EXPECT_EQ(programs[k].symbol, s.name);
    EXPECT_EQ(programs[k].pixel, s.pixel);
    EXPECT_EQ(std::vector<uint32_t>(s.tokens, s.tokens + s.words), programs[k].tokens);
    const HostGfxShaderLimits limits = HostGfxShaderLimitsFor(s.pixel ? GFX_PS_1_1 : GFX_VS_1_1, 96);
    HostGfxShaderInfo info{};
    const char* reason = nullptr;
    EXPECT_TRUE(HostGfxShaderValidate(s.tokens, s.words, s.pixel, limits, &info, &reason)) << reason;
  }
}

// ---- Vertex programs ------------------------------------------------------------------------

// Register order of both vertex programs' constants.
enum : uint32_t {
  // The gaps follow from the row counts: the clip matrix fills four registers, 0 to 3, and the
  // world matrix three, 4 to 6, so the camera comes at 7. The remaining constants take one
  // register each.
  kWaterWvp = 0, kWaterWorld = 4, kWaterCamera = 7, kWaterHalf = 8, kWaterBump = 9, kWaterBase = 10,
  kWaterFresnel = 11, kWaterGlint = 12
};

struct WaterVertexSetUp {
  float wvp[4][4];  // rows: clip = wvp x (x, y, z, 1)
  float level;      // the world transform moves the disc down to it
  float camera[3];
  float bump[4], base[4], glint[4];
  float fresnel;
};

// Fills the registers for either vertex program. Both get the full set, so one set-up can drive
// the two passes and their shared outputs can be compared.
Vs11Io WaterVertexIo(const WaterVertexSetUp& s, float x, float y) {
  Vs11Io io;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) io.constants[kWaterWvp + r][c] = s.wvp[r][c];
  // The world matrix is the identity with the level in the third row's last column, so a disc
  // point (x, y, 0) ends at (x, y, level).
  for (int r = 0; r < 3; ++r) io.constants[kWaterWorld + r][r] = 1;
  io.constants[kWaterWorld + 2][3] = s.level;
  io.constants[kWaterCamera] = Vs11Vec{{s.camera[0], s.camera[1], s.camera[2], 1}};
  io.constants[kWaterHalf] = Vs11Vec{{0.5f, 0.5f, 0.5f, 0.5f}};
  io.constants[kWaterBump] = Vs11Vec{{s.bump[0], s.bump[1], s.bump[2], s.bump[3]}};
  io.constants[kWaterBase] = Vs11Vec{{s.base[0], s.base[1], s.base[2], s.base[3]}};
  io.constants[kWaterGlint] = Vs11Vec{{s.glint[0], s.glint[1], s.glint[2], s.glint[3]}};
  io.constants[kWaterFresnel] = Vs11Vec{{s.fresnel, s.fresnel, s.fresnel, s.fresnel}};
  io.inputs[0] = Vs11Vec{{x, y, 0, 1}};
  return io;
}

TEST(MapWaterPrograms, VertexProgramsMakeScreenPlacesMappingsAndTheFalloffCoordinate) {
  // A plain perspective and a full matrix: the programs follow the matrix,
  // not a form of it.
  const WaterVertexSetUp setUps[] = {
      {{{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0}, {0, 0, 1.0002f, 39}, {0, 0, 1, 40}},
       40, {0, 0, -60}, {0.002f, 0.002f, 0.25f, -0.5f}, {0.04f, 0.04f, 0, 0}, {1.5f, 1.5f, -0.2f, 0.1f}, 0.5f},
      {{{0.8f, 0.3f, 0.1f, 5}, {-0.2f, 1.1f, 0.4f, -3}, {0.1f, 0.2f, 0.9f, 20}, {0.05f, 0.1f, 0.95f, 30}},
       -12, {300, -200, -500}, {0.001f, 0.003f, 0, 0.75f}, {0.5f, 0.25f, 0.1f, 0.2f}, {3, 3, -1, -1.25f}, 2},
  };
  const float points[][2] = {{0, 0}, {125, -40}, {-900, 350}, {5000, 7000}};
  for (const WaterVertexSetUp& s : setUps) {
    for (const auto& pt : points) {
      const float x = pt[0], y = pt[1];
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      float clip[4];
      // The disc's own z is 0 and its w is 1, so the matrix's third column drops out and the
      // fourth is added whole. In the first set-up the point (125, -40) gives clip x 150, y -64
      // and w 40.
      for (int r = 0; r < 4; ++r) clip[r] = s.wvp[r][0] * x + s.wvp[r][1] * y + s.wvp[r][3];
      // Maps -1..1 to 0..1 without turning v over: clip y of -1 gives v 0. Clip x 150 over w 40 is
      // 3.75, which becomes 2.375; places off the screen have to match as well.
      const float su = (clip[0] / clip[3] + 1) / 2, sv = (clip[1] / clip[3] + 1) / 2;
      const float to[3] = {s.camera[0] - x, s.camera[1] - y, s.camera[2] - s.level};
      // The view angle's cosine against the vertical, whichever side the camera is on. In the
      // first set-up the point (125, -40) sees the camera at (-125, 40, -100), 165 away, so the
      // cosine is 0.606 and the falloff coordinate 0.303.
      const float cosine = std::fabs(to[2]) / std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);

      Vs11Io surface = WaterVertexIo(s, x, y);
      ASSERT_TRUE(Vs11Run(g_mapWaterVertex, g_mapWaterVertexWords, surface));
      // The allowed error grows with w, since float error grows with the size of the terms. At
      // (5000, 7000) the second set-up has w 980, which allows 0.098.
      const float tol = 1e-4f * std::max(1.0f, std::fabs(clip[3]));
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(surface.pos[r], clip[r], tol) << r;
      const Vs11Vec& screen = surface.texcoords[1];
      EXPECT_NEAR(screen[3], clip[3], tol);
      EXPECT_NEAR(screen[2], clip[3], tol);
      // The program leaves the place multiplied by w, so that the division happens per pixel; the
      // test divides here to get back to 0..1.
      EXPECT_NEAR(screen[0] / screen[3], su, 1e-4f);
      EXPECT_NEAR(screen[1] / screen[3], sv, 1e-4f);
      EXPECT_NEAR(surface.texcoords[0][0], s.bump[0] * x + s.bump[2], 1e-4f);
      EXPECT_NEAR(surface.texcoords[0][1], s.bump[1] * y + s.bump[3], 1e-4f);
      EXPECT_NEAR(surface.texcoords[3][0], s.base[0] * x + s.base[2], 1e-3f);
      EXPECT_NEAR(surface.texcoords[3][1], s.base[1] * y + s.base[3], 1e-3f);
      EXPECT_NEAR(surface.texcoords[2][0], s.fresnel * cosine, 1e-4f);
      EXPECT_NEAR(surface.texcoords[2][1], 0.5f, 1e-6f);

      Vs11Io glint = WaterVertexIo(s, x, y);
      ASSERT_TRUE(Vs11Run(g_mapWaterGlintVertex, g_mapWaterGlintVertexWords, glint));
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(glint.pos[r], clip[r], tol) << r;
      const Vs11Vec& placed = glint.texcoords[1];
      EXPECT_NEAR(placed[3], clip[3], tol);
      // The glint's scale and offset apply to the place after the division. In the first set-up
      // the origin lies at 0.5, 0.5 and reads the glint texture at 1.5 x 0.5 - 0.2 = 0.55 and 1.5
      // x 0.5 + 0.1 = 0.85.
      EXPECT_NEAR(placed[0] / placed[3], s.glint[0] * su + s.glint[2], 1e-3f);
      EXPECT_NEAR(placed[1] / placed[3], s.glint[1] * sv + s.glint[3], 1e-3f);
      // Both passes must bend and fade alike, or the glint would slide against the reflection
      // under it.
      EXPECT_NEAR(glint.texcoords[0][0], surface.texcoords[0][0], 1e-6f);
      EXPECT_NEAR(glint.texcoords[2][0], surface.texcoords[2][0], 1e-6f);
    }
  }
}

// ---- Pixel programs ---------------------------------------------------------------------------

using WaterRgba = std::array<float, 4>;

// A texture whose colour tells where it was read: (u, v, b, a).
struct WaterSampled {
  float b, a;
};

struct WaterPixelCase {
  const char* what;
  float coords[2];      // the bent stage's coordinates
  float bump[4];        // its matrix (m00, m01, m10, m11)
  float offset[2];      // the bump texel (du, dv)
  WaterSampled bent;    // the reflection (or radial) texture
  float falloff;        // the falloff's alpha
  WaterRgba base;
  WaterRgba absorption, pattern, fog;
};

// Builds the inputs both pixel programs take: fixed samples for the bump, falloff and base stages,
// and a callback for stage 1, whose coordinates are known only once the program has bent them.
Ps11Io WaterPixelIo(const WaterPixelCase& c, uint32_t baseStage) {
  Ps11Io io;
  io.samples[0] = Ps11Vec{{c.offset[0], c.offset[1], 0, 1}};
  io.samples[2] = Ps11Vec{{0, 0, 0, c.falloff}};
  io.samples[baseStage] = Ps11Vec{{c.base[0], c.base[1], c.base[2], c.base[3]}};
  io.coords[1] = Ps11Vec{{c.coords[0], c.coords[1], 0, 1}};
  io.bump[1] = Ps11Vec{{c.bump[0], c.bump[1], c.bump[2], c.bump[3]}};
  const WaterSampled bent = c.bent;
  // The callback holds its own copy of the blue and alpha values, so it does not depend on the
  // case after this function returns.
  io.sample = [bent](uint32_t stage, float u, float v) {
    return stage == 1 ? Ps11Vec{{u, v, bent.b, bent.a}} : Ps11Vec{};
  };
  return io;
}

// Where the bent stage reads: its coordinates moved by the matrix times the bump texel.
std::array<float, 2> WaterBentAt(const WaterPixelCase& c) {
  // The matrix is applied by columns: du goes with m00 and m10's partner dv for u. In the second
  // case u is 0.5 + 0.05 x -0.75 + 0.03 x 0.25 = 0.47 and v is 0.5 + 0.015 + 0.02 = 0.535.
  return {c.coords[0] + c.bump[0] * c.offset[0] + c.bump[2] * c.offset[1],
          c.coords[1] + c.bump[1] * c.offset[0] + c.bump[3] * c.offset[1]};
}

// The falloff values 1, 0.6 and 0 cover pure reflection, a mix and pure colour A. Only the second
// case has off-diagonal matrix entries, so it is the one that catches a transposed matrix.
const WaterPixelCase kWaterPixelCases[] = {
    {"reflection drawn, grazing", {0.3f, 0.6f}, {0.1f, 0, 0, 0.1f}, {0.5f, -0.5f}, {0.25f, 1}, 1,
     {0.2f, 0.1f, 0.05f, 1}, {0.1f, 0.3f, 0.5f, 0.5f}, {0.5f, 0.5f, 1, 0.25f}, {0.9f, 0.8f, 0.7f, 1}},
    {"reflection empty: the fog colour", {0.5f, 0.5f}, {0.05f, -0.02f, 0.03f, 0.08f}, {-0.75f, 0.25f}, {0.0f, 0},
     0.6f, {0, 0, 0, 1}, {0.2f, 0.2f, 0.4f, 1}, {1, 1, 1, 0.5f}, {0.9f, 0.8f, 0.7f, 1}},
    {"steep: colour A", {0.1f, 0.9f}, {0, 0, 0, 0}, {1, 1}, {0.5f, 0.5f}, 0, {0.4f, 0.3f, 0.2f, 1},
     {0.15f, 0.35f, 0.45f, 0.75f}, {0.25f, 0.5f, 0.75f, 1}, {0.3f, 0.3f, 0.3f, 1}},
};

TEST(MapWaterPrograms, SurfacePixelMixesTheBentReflectionWithColourAByTheFalloff) {
  for (const WaterPixelCase& c : kWaterPixelCases) {
    SCOPED_TRACE(c.what);
    Ps11Io io = WaterPixelIo(c, 3);
    // The order here is the register order the surface program expects: c0 absorption, c1 pattern,
    // c2 fog.
    const WaterRgba* constants[3] = {&c.absorption, &c.pattern, &c.fog};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 4; ++i) io.constants[k][i] = (*constants[k])[i];
    ASSERT_TRUE(Ps11Run(g_mapWaterPixel, g_mapWaterPixelWords, io));
    const auto [u, v] = WaterBentAt(c);
    const float reflection[3] = {u, v, c.bent.b};
    for (int i = 0; i < 3; ++i) {
      // Every register holds -1 to 1 between the steps.
      const float r = std::min(reflection[i] + (1 - c.bent.a) * c.fog[i], 1.0f);
      // The reflection is capped before the mix. In the second case red is 0.47 + 0.9, capped to
      // 1, so the result is 0.6 x 1 + 0.4 x 0.2 = 0.68; a cap left to the end would give 0.902.
      const float want = c.falloff * r + (1 - c.falloff) * c.absorption[i] + c.base[i] * c.pattern[i];
      EXPECT_NEAR(io.result[i], std::clamp(want, -1.0f, 1.0f), 1e-5f) << i;
    }
    EXPECT_NEAR(io.result[3], c.pattern[3], 1e-6f);
  }
}

TEST(MapWaterPrograms, GlintPixelIsTheBentRadialInTheSunsColourByTheFalloff) {
  for (const WaterPixelCase& c : kWaterPixelCases) {
    SCOPED_TRACE(c.what);
    Ps11Io io = WaterPixelIo(c, 3);
    // The four channels get 0.25, 0.5, 0.75 and 1, so swapped channels show. In the first case red
    // is read at u 0.35 and comes out as 0.35 x 0.25 x 1 = 0.0875.
    for (int i = 0; i < 4; ++i) io.constants[0][i] = 0.25f * float(i + 1);
    ASSERT_TRUE(Ps11Run(g_mapWaterGlintPixel, g_mapWaterGlintPixelWords, io));
    const auto [u, v] = WaterBentAt(c);
    const float radial[4] = {u, v, c.bent.b, c.bent.a};
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(io.result[i], std::clamp(radial[i] * 0.25f * float(i + 1) * c.falloff, -1.0f, 1.0f), 1e-5f) << i;
  }
}

}  // namespace
