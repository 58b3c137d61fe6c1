// The post-processing programs: the checked-in streams are what the program
// tool writes, and each program computes its pass formula, run through the
// ps_1_1 and vs_1_1 interpreters against CPU references of the formulas.
#include "Engine/Environment/PostProcInternal.h"
#include "Engine/Graphics/GrMatFileApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "gfxprograms/GfxPrograms.h"
#include "support/shader/Ps11Interpreter.h"
#include "support/shader/Vs11Interpreter.h"
#include "PostProcTestReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Alpha defaults to 1, so callers that care just about colour can leave it out; the copy and
// motion blur cases pass their own.
Ps11Vec Px(float r, float g, float b, float a = 1.0f) { return {{r, g, b, a}}; }
Ps11Vec Splat(float x) { return {{x, x, x, x}}; }

// One pixel program run: the test fills samples, constants and colours in io, calls Pixel, then
// reads the result. Samples are given as finished texture reads, so no texture, filter or
// coordinate takes part. Use a new PpRun for each program, or registers from the last run carry
// over.
struct PpRun {
  Ps11Io io;
  bool Pixel(const uint32_t* tokens, uint32_t words) { return Ps11Run(tokens, words, io); }
  // Drops alpha. A test that cares about it has to read io.result[3] itself.
  PpRgb Rgb() const { return {io.result[0], io.result[1], io.result[2]}; }
};

// The tolerance is about 1/400 of an 8-bit colour step, so it allows for float rounding but not
// for a wrong weight. The checks don't stop the test, so a table reports all its bad rows, told
// apart by the text in what.
void ExpectRgb(const PpRgb& got, const PpRgb& want, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, 1e-5f) << what;
  EXPECT_NEAR(got.g, want.g, 1e-5f) << what;
  EXPECT_NEAR(got.b, want.b, 1e-5f) << what;
}

TEST(PostProcProgramsTest, CheckedInStreamsAreWhatTheToolWrites) { EXPECT_EQ(GfxProgramStale("postproc", "."), ""); }

// Every constant name a program binds is one of the ten the module looks up.
TEST(PostProcProgramsTest, ProgramsBindOnlyTheModulesConstants) {
  const GfxProgramModule* module = GfxProgramFindModule("postproc");
  ASSERT_NE(module, nullptr);
  // n is a std::string, so the comparison with each table entry is by content and not by pointer.
  for (const GfxProgram& p : module->programs())
    for (const std::string& n : p.names)
      EXPECT_TRUE(std::find_if(std::begin(g_postProcConstantNames), std::end(g_postProcConstantNames),
                               [&](const char* c) { return n == c; }) != std::end(g_postProcConstantNames))
          << p.symbol << " binds " << n;
}

// Checks the reference helpers themselves, with no program run. The program tests below compare
// against these, so a wrong weight here would make their expectations wrong too.
TEST(PostProcProgramsTest, LuminanceWeights) {
  struct Row {
    PpRgb c;
    float want;
  };
  const Row rows[] = {{{1, 1, 1}, 1.0f}, {{1, 0, 0}, 0.2125f}, {{0, 1, 0}, 0.7154f}, {{0, 0, 1}, 0.0721f},
                      {{0.5f, 0.5f, 0.5f}, 0.5f}};
  for (const Row& r : rows) EXPECT_NEAR(PpLum(r.c), r.want, 1e-6f);
  // The blur weights must add up to 1, or blurring would brighten or darken the picture; the flat
  // case of the blur test depends on it.
  float sum = 0;
  for (float w : kPpBlurWeights) sum += w;
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

// The bright pass: the mean of the four taps times its luminance.
TEST(PostProcProgramsTest, DownsampleIsTheBrightPassOfTheMean) {
  // The second row tells the luminance of the mean from a per-tap luminance: the mean is 0.25 in
  // each channel, its luminance 0.25, the result 0.0625. Weighing each tap by its own luminance
  // first would give three unequal channels.
  const Ps11Vec taps[][4] = {
      {Px(1, 1, 1), Px(1, 1, 1), Px(1, 1, 1), Px(1, 1, 1)},
      {Px(1, 0, 0), Px(0, 1, 0), Px(0, 0, 1), Px(0, 0, 0)},
      {Px(0.2f, 0.4f, 0.6f), Px(0.8f, 0.6f, 0.4f), Px(0.5f, 0.5f, 0.5f), Px(0.1f, 0.9f, 0.3f)},
      {Px(0, 0, 0), Px(0, 0, 0), Px(0, 0, 0), Px(0, 0, 0)},
  };
  for (const auto& t : taps) {
    PpRun run;
    for (int i = 0; i < 4; ++i) run.io.samples[i] = t[i];
    ASSERT_TRUE(run.Pixel(g_postProcPsDownsample, g_postProcPsDownsampleWords));
    PpRgb a{};
    for (int i = 0; i < 4; ++i) a = {a.r + t[i][0] / 4, a.g + t[i][1] / 4, a.b + t[i][2] / 4};
    const float l = PpLum(a);
    ExpectRgb(run.Rgb(), {a.r * l, a.g * l, a.b * l}, "downsample");
  }
}

// The blur weighs its four taps in order; a flat source stays flat.
TEST(PostProcProgramsTest, BlurWeighsItsTapsInOrder) {
  for (int tap = 0; tap < 4; ++tap) {
    PpRun run;
    // Lighting a single tap isolates its weight, which relies on the untouched samples being zero.
    // The three unequal channels would show a swapped colour order.
    run.io.samples[size_t(tap)] = Px(1, 0.5f, 0.25f);
    ASSERT_TRUE(run.Pixel(g_postProcPsBlur, g_postProcPsBlurWords));
    const float w = kPpBlurWeights[tap];
    ExpectRgb(run.Rgb(), {w, 0.5f * w, 0.25f * w}, "tap " + std::to_string(tap));
  }
  PpRun flat;
  for (auto& s : flat.io.samples) s = Px(0.7f, 0.3f, 1.0f);
  ASSERT_TRUE(flat.Pixel(g_postProcPsBlur, g_postProcPsBlurWords));
  ExpectRgb(flat.Rgb(), {0.7f, 0.3f, 1.0f}, "flat");
}

// The composites against their references over a table of pixels.
TEST(PostProcProgramsTest, CompositesMatchTheirReferences) {
  struct Row {
    PpRgb scene, blurred;
    float bloom, saturation, tintAmount;
    PpRgb tint;
  };
  // Bloom 0.008 and 0.988 are what levels 0 and 1 give under level x 0.98 + 0.008, the mapping the
  // golden tests use. The rows also take in a black and a white scene, saturation 0 and above 1,
  // and tint amounts 0 and 1.
  const Row rows[] = {
      {{0.2f, 0.4f, 0.6f}, {0.5f, 0.5f, 0.5f}, 0.3f, 1.0f, 0.0f, {1, 1, 1}},
      {{0.9f, 0.8f, 0.1f}, {1.0f, 0.9f, 0.0f}, 0.988f, 0.5f, 0.5f, {1.0f, 0.5f, 0.0f}},
      {{0.0f, 0.0f, 0.0f}, {0.2f, 0.1f, 0.3f}, 0.5f, 0.0f, 1.0f, {0.2f, 0.8f, 0.4f}},
      {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 0.008f, 1.5f, 0.25f, {0.0f, 0.0f, 1.0f}},
      {{0.3f, 0.7f, 0.2f}, {0.05f, 0.1f, 0.8f}, 0.1f, 0.97f, 0.002f, {0.6f, 0.6f, 0.9f}},
  };
  for (const Row& r : rows) {
    const std::string what = "scene " + std::to_string(r.scene.r) + " bloom " + std::to_string(r.bloom);
    // Loads the inputs the four composites share: scene in sample 0, blurred picture in sample 1,
    // bloom level in constant 0, saturation in the diffuse colour. The tint program needs two more
    // constants, set after this call.
    auto setUp = [&](PpRun& run) {
      run.io.samples[0] = Px(r.scene.r, r.scene.g, r.scene.b);
      run.io.samples[1] = Px(r.blurred.r, r.blurred.g, r.blurred.b);
      run.io.constants[0] = Splat(r.bloom);
      // The vertex program's diffuse output, clamped by the interpolator.
      run.io.colours[0] = Splat(PpClamp(r.saturation));
    };
    PpRun bloom;
    setUp(bloom);
    ASSERT_TRUE(bloom.Pixel(g_postProcPsBloom, g_postProcPsBloomWords));
    ExpectRgb(bloom.Rgb(), PpBloom(r.scene, r.blurred, r.bloom), "bloom, " + what);

    PpRun screen;
    setUp(screen);
    ASSERT_TRUE(screen.Pixel(g_postProcPsBloomScreen, g_postProcPsBloomScreenWords));
    ExpectRgb(screen.Rgb(),
              {PpScreen(r.scene.r, r.blurred.r, r.bloom), PpScreen(r.scene.g, r.blurred.g, r.bloom),
               PpScreen(r.scene.b, r.blurred.b, r.bloom)},
              "base mode, " + what);

    PpRun sat;
    setUp(sat);
    ASSERT_TRUE(sat.Pixel(g_postProcPsBloomSaturation, g_postProcPsBloomSaturationWords));
    // The program gets no tint at all, so the reference is called with amount 0, where the tint
    // must drop out and leave bloom and saturation.
    ExpectRgb(sat.Rgb(), PpGrade(r.scene, r.blurred, r.bloom, r.saturation, {1, 1, 1}, 0.0f), "saturation, " + what);

    PpRun tint;
    setUp(tint);
    // Tint colour in rgb and amount in alpha; the next constant holds the complement with the same
    // amount. For the second row that is (1, 0.5, 0, 0.5) and (0, 0.5, 1, 0.5). The two must be
    // set from the same tint.
    tint.io.constants[1] = Px(r.tint.r, r.tint.g, r.tint.b, r.tintAmount);
    tint.io.constants[2] = Px(1 - r.tint.r, 1 - r.tint.g, 1 - r.tint.b, r.tintAmount);
    ASSERT_TRUE(tint.Pixel(g_postProcPsBloomTint, g_postProcPsBloomTintWords));
    ExpectRgb(tint.Rgb(), PpGrade(r.scene, r.blurred, r.bloom, r.saturation, r.tint, r.tintAmount),
              "tint, " + what);
  }
}

TEST(PostProcProgramsTest, CopyAndMotionBlurPixels) {
  PpRun copy;
  copy.io.samples[0] = Px(0.1f, 0.2f, 0.3f, 0.4f);
  ASSERT_TRUE(copy.Pixel(g_postProcPsCopy, g_postProcPsCopyWords));
  ExpectRgb(copy.Rgb(), {0.1f, 0.2f, 0.3f}, "copy");
  PpRun motion;
  motion.io.samples[0] = Px(0.5f, 0.6f, 0.7f, 1.0f);
  // The rgb values are deliberately unlike the sample's: the program must pass the sample's colour
  // through and take just its alpha, 0.35, from this constant. That alpha is the weight the
  // previous frame is blended with.
  motion.io.constants[0] = Px(0.1f, 0.8f, 0.0f, 0.35f);
  ASSERT_TRUE(motion.Pixel(g_postProcPsMotionBlur, g_postProcPsMotionBlurWords));
  ExpectRgb(motion.Rgb(), {0.5f, 0.6f, 0.7f}, "motion blur");
  EXPECT_FLOAT_EQ(motion.io.result[3], 0.35f);
}

// ---- Vertex programs ----

struct PpVertex {
  // Holds input, constant and output registers of one vertex. Constants have to be set before Run,
  // and the outputs are then read straight from io.
  Vs11Io io;
  // The corner goes in as (x, y, 0, 1) in input register 0, with x and y in 0..1 and y pointing
  // down the screen.
  explicit PpVertex(float x, float y) { io.inputs[0] = {{x, y, 0, 1}}; }
  void Const(uint32_t n, float x, float y, float z, float w) { io.constants[n] = {{x, y, z, w}}; }
  bool Run(const uint32_t* tokens, uint32_t words) { return Vs11Run(tokens, words, io); }
};

// Every program puts v at (2 v.x - 1, 1 - 2 v.y) and depth 0.
TEST(PostProcProgramsTest, VertexProgramsMapTheQuadToTheScreen) {
  struct Program {
    const char* name;
    const uint32_t* tokens;
    uint32_t words;
  };
  // The wave program isn't listed because it moves its vertices; its own test checks positions. No
  // constants are set for these runs, so the position must not depend on them.
  const Program programs[] = {
      {"screen", g_postProcVsScreen, g_postProcVsScreenWords},
      {"downsample", g_postProcVsDownsample, g_postProcVsDownsampleWords},
      {"blur A", g_postProcVsBlurA, g_postProcVsBlurAWords},
      {"blur B", g_postProcVsBlurB, g_postProcVsBlurBWords},
      {"motion blur", g_postProcVsMotionBlur, g_postProcVsMotionBlurWords},
  };
  // (0, 0) must land on (-1, 1), the top left in clip space, and (1, 1) on (1, -1). The inner
  // point (0.25, 0.75) goes to (-0.5, -0.5).
  const float corners[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.25f, 0.75f}};
  for (const Program& p : programs)
    for (const auto& c : corners) {
      PpVertex v(c[0], c[1]);
      ASSERT_TRUE(v.Run(p.tokens, p.words)) << p.name;
      EXPECT_FLOAT_EQ(v.io.pos[0], 2 * c[0] - 1) << p.name;
      EXPECT_FLOAT_EQ(v.io.pos[1], 1 - 2 * c[1]) << p.name;
      EXPECT_EQ(v.io.pos[2], 0.0f) << p.name;
      EXPECT_EQ(v.io.pos[3], 1.0f) << p.name;
    }
}

TEST(PostProcProgramsTest, TextureCoordinatesOfEachPass) {
  // Both the point and the texel size differ between the axes, so a program that mixes up x and y
  // fails.
  const float x = 0.25f, y = 0.5f, tw = 1.0f / 640, th = 1.0f / 480;
  PpVertex screen(x, y);
  screen.Const(0, tw, th, 0, 0);
  screen.Const(1, 1.3f, 1.3f, 1.3f, 1.3f);
  ASSERT_TRUE(screen.Run(g_postProcVsScreen, g_postProcVsScreenWords));
  // Direct3D 9 puts pixel centres on whole coordinates but texel centres on halves, so without the
  // half texel each pixel would read between texels.
  EXPECT_FLOAT_EQ(screen.io.texcoords[0][0], x + 0.5f * tw);
  EXPECT_FLOAT_EQ(screen.io.texcoords[0][1], y + 0.5f * th);
  EXPECT_FLOAT_EQ(screen.io.texcoords[1][0], x + 0.125f * tw);
  EXPECT_FLOAT_EQ(screen.io.texcoords[1][1], y + 0.125f * th);
  EXPECT_FLOAT_EQ(screen.io.colours[0][0], 1.3f);  // the interpolator clamps it to 1

  PpVertex down(x, y);
  down.Const(0, tw, th, 0, 0);
  ASSERT_TRUE(down.Run(g_postProcVsDownsample, g_postProcVsDownsampleWords));
  // Offsets in source texels. 1 and 3 fall on the borders between texels, so with bilinear
  // filtering each tap averages 2 x 2 texels and the four together cover the 4 x 4 block behind
  // one pixel of a quarter-size target.
  const float taps[4][2] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(down.io.texcoords[size_t(i)][0], x + taps[i][0] * tw) << i;
    EXPECT_FLOAT_EQ(down.io.texcoords[size_t(i)][1], y + taps[i][1] * th) << i;
  }

  // Texel size of the quarter-size picture: 640 x 480 becomes 160 x 120.
  const float sw = 1.0f / 160, sh = 1.0f / 120;
  for (int vertical = 0; vertical < 2; ++vertical) {
    PpVertex blur(x, y);
    blur.Const(0, sw, sh, 0, 1.0f);
    ASSERT_TRUE(vertical ? blur.Run(g_postProcVsBlurB, g_postProcVsBlurBWords)
                         : blur.Run(g_postProcVsBlurA, g_postProcVsBlurAWords));
    for (int i = 0; i < 4; ++i) {
      // The half texel applies on both axes in both passes, while the tap offsets spread along
      // one: A blurs across, B down.
      const float u = x + 0.5f * sw + (vertical ? 0 : kPpBlurOffsets[i] * sw);
      const float v = y + 0.5f * sh + (vertical ? kPpBlurOffsets[i] * sh : 0);
      // Floats just above 0.5 are about 6e-8 apart, so this allows little more than one rounding
      // step.
      EXPECT_NEAR(blur.io.texcoords[size_t(i)][0], u, 1e-7f) << vertical << " tap " << i;
      EXPECT_NEAR(blur.io.texcoords[size_t(i)][1], v, 1e-7f) << vertical << " tap " << i;
    }
  }

  // The previous frame magnified about the centre by 1 / (2 - factor).
  const float factor = 1.2f;
  PpVertex motion(x, y);
  // x is the shift and y the scale: for 1.2 they are 0.1 and 0.8, so the screen shows the range
  // 0.1 to 0.9 of the previous frame, magnified 1.25 times. Shift and scale must come from the
  // same factor, or the centre drifts.
  motion.Const(0, (factor - 1) / 2, 1 - (factor - 1), 0, 0.5f);
  motion.Const(1, tw, th, 0, 0);
  ASSERT_TRUE(motion.Run(g_postProcVsMotionBlur, g_postProcVsMotionBlurWords));
  // The half texel is added before scaling: 0.8 x (0.25 + 0.5 / 640) + 0.1 = 0.300625.
  EXPECT_NEAR(motion.io.texcoords[0][0], (2 - factor) * (x + 0.5f * tw) + (factor - 1) / 2, 1e-6f);
  EXPECT_NEAR(motion.io.texcoords[0][1], (2 - factor) * (y + 0.5f * th) + (factor - 1) / 2, 1e-6f);
  // Constant 1 is left unset, so no half texel is added and the centre maps to itself: 0.8 x 0.5 +
  // 0.1 = 0.5.
  PpVertex centre(0.5f, 0.5f);
  centre.Const(0, (factor - 1) / 2, 1 - (factor - 1), 0, 0.5f);
  ASSERT_TRUE(centre.Run(g_postProcVsMotionBlur, g_postProcVsMotionBlurWords));
  EXPECT_NEAR(centre.io.texcoords[0][0], 0.5f, 1e-6f);
}

// The wave moves fine-mesh vertices by offset x edge factor / 3 (the sine's
// polynomial is good to about 0.002 of the amplitude) while the texture
// coordinates stay at the undisplaced vertex; the border does not move.
TEST(PostProcProgramsTest, WaveDisplacementAgainstItsReference) {
  struct Wave {
    float a, f, p;
  };
  const Wave waves[] = {{0.05f, 10.0f * 3.14159265f, 0.0f}, {0.2f, 3.0f, 2.5f}, {0.01f, 40.0f, -7.0f},
                        {0.1f, 1.0f, 100.0f}};
  for (const Wave& w : waves)
    for (uint32_t row = 0; row < POSTPROC_FINE_SIZE; row += 3)
      for (uint32_t col = 0; col < POSTPROC_FINE_SIZE; col += 2) {
        // 39 is the last index along a side, so the mesh spans exactly 0..1. The border check
        // below uses the same number, and both must follow any change of POSTPROC_FINE_SIZE.
        const float x = float(col) / 39.0f, y = float(row) / 39.0f;
        PpVertex v(x, y);
        v.Const(0, 1.0f / 64, 1.0f / 64, 0, 0);
        v.Const(1, 0.5f, 0.5f, 0.5f, 0.5f);
        v.Const(2, w.a, w.f, w.p, 0);
        ASSERT_TRUE(v.Run(g_postProcVsWave, g_postProcVsWaveWords));
        const Vec2 off = PpWaveOffset(x, y, w.a, w.f, w.p);
        const float e = PpEdge(x, y);
        const float wantX = x + off.x * e / 3, wantY = y + off.y * e / 3;
        // Scales with the amplitude because the polynomial's error does, with 1e-6 for rounding.
        // It is doubled in the position checks, as clip space is 2 units wide where the mesh is 1.
        const float tolerance = 0.003f * w.a + 1e-6f;
        EXPECT_NEAR(v.io.pos[0], 2 * wantX - 1, 2 * tolerance) << x << "," << y;
        EXPECT_NEAR(v.io.pos[1], 1 - 2 * wantY, 2 * tolerance) << x << "," << y;
        EXPECT_FLOAT_EQ(v.io.texcoords[0][0], x + 0.5f / 64) << x << "," << y;
        EXPECT_FLOAT_EQ(v.io.texcoords[1][1], y + 0.125f / 64) << x << "," << y;
        // The edge factor is 0 here, so the position is compared without the sine's tolerance. A
        // border vertex that moved inwards would leave a strip of the screen uncovered.
        if (row == 0 || col == 0 || row == 39 || col == 39) {
          EXPECT_FLOAT_EQ(v.io.pos[0], 2 * x - 1);
          EXPECT_FLOAT_EQ(v.io.pos[1], 1 - 2 * y);
        }
      }
}

TEST(PostProcProgramsTest, EdgeFactorTable) {
  struct Row {
    float x, y, want;
  };
  // Each axis ramps from 0 at the border to 1 at a tenth of the way in, and the two ramps
  // multiply: (0.95, 0.02) gives 0.5 x 0.2 = 0.1. Very close to the border the factor is cut to 0,
  // as at 0.00005, while 0.0002 still gives 0.002.
  const Row rows[] = {{0.5f, 0.5f, 1.0f}, {0.05f, 0.5f, 0.5f}, {0.95f, 0.02f, 0.1f}, {0.0f, 0.5f, 0.0f},
                      {0.00005f, 0.5f, 0.0f}, {0.0002f, 0.5f, 0.002f}};
  for (const Row& r : rows) EXPECT_NEAR(PpEdge(r.x, r.y), r.want, 1e-5f) << r.x << "," << r.y;
}

}  // namespace

namespace {

// Callback for the shader chunk check: kind 0 is a render state, any other a sampler state. The
// default value itself is thrown away; what counts is whether the lookup finds one.
bool PostProcStateKnown(uint32_t kind, uint32_t state) {
  uint32_t value;
  return kind == 0 ? Dx9RenderStateDefault(state, &value) : Dx9SamplerStateDefault(state, &value);
}

// Each pass's material description passes the renderer's checks of its
// settings, stages and shader chunk.
TEST(PostProcProgramsTest, PassMaterialDescriptionsAreSound) {
  // The index is cast to the enum, so the passes have to be numbered from 0 without gaps.
  for (uint32_t k = 0; k < POSTPROC_PASS_COUNT; ++k) {
    const PostProcPass pass = PostProcPass(k);
    const std::vector<uint8_t>& image = PostProcPassImage(pass);
    const char* name = PostProcPassGetInfo(pass).name;
    EXPECT_EQ(GrMatCheckHeader(image.data(), uint32_t(image.size())), nullptr) << name;
    GrMatSettings settings{};
    // Stops the test on failure, since the stage and shader chunk checks below use these settings.
    ASSERT_EQ(GrMatReadSettings(image.data(), uint32_t(image.size()), &settings), GR_CHUNK_OK) << name;
    EXPECT_EQ(settings.textureCount, PostProcPassGetInfo(pass).textures) << name;
    GrMatStages stages;
    EXPECT_EQ(GrMatReadStages(image.data(), uint32_t(image.size()), settings, &stages), GR_CHUNK_OK) << name;
    uint32_t available = 0;
    const uint8_t* chunk = GrMatFindChunk(image.data(), uint32_t(image.size()), GR_CHUNK_DX9S, &available);
    ASSERT_NE(chunk, nullptr) << name;
    // Run first without a state callback, so that a failure in the next check alone points to an
    // unknown state and not to a malformed chunk.
    EXPECT_TRUE(GrMatValidateShaderChunk(chunk, available, settings.textureCount, nullptr)) << name;
    // Every render and sampler state it sets is one the back end knows.
    EXPECT_TRUE(GrMatValidateShaderChunk(chunk, available, settings.textureCount, PostProcStateKnown)) << name;
    // Asking again must return the same object, not a rebuilt copy, so a reference to the image
    // can be kept across calls.
    EXPECT_EQ(&PostProcPassImage(pass), &image) << name;
  }
}

}  // namespace
