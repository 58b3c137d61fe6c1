// The terrain's shader programs: the checked-in file is what the program
// tool writes, every stream passes the validator with the vertex programs'
// constants in the agreed register order, and the programs compute the shading formulas (a
// small ps_1_1 evaluator and the vs_1_1 interpreter against CPU references).
// The built-in shaded material images pass the renderer's checks.
#include "Base/rtl/ByteReaderApi.h"
#include "Engine/Graphics/GrMatFileApi.h"
#include "Engine/Map/TrnTexInternal.h"
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Gfx/HostGfxShaderApi.h"
#include "gfxprograms/GfxPrograms.h"
#include "support/shader/ProgramStream.h"
#include "support/shader/Vs11Interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

const ProgramStream kStreams[] = {
    XQ_PROGRAM_STREAM(g_trnNearProgram, true),      XQ_PROGRAM_STREAM(g_trnFarProgram, true),
    XQ_PROGRAM_STREAM(g_trnBumpShinePixel, true),   XQ_PROGRAM_STREAM(g_trnBumpShineVertex, false),
    XQ_PROGRAM_STREAM(g_trnPlainShinePixel, true),  XQ_PROGRAM_STREAM(g_trnPlainShineVertex, false),
    XQ_PROGRAM_STREAM(g_trnShadedNear0, true),      XQ_PROGRAM_STREAM(g_trnShadedNear1, true),
    XQ_PROGRAM_STREAM(g_trnShadedFar0, true),       XQ_PROGRAM_STREAM(g_trnShadedFar1, true),
};

TEST(TrnTexPrograms, TheCheckedInFileIsWhatTheToolWrites) {
  EXPECT_EQ(GfxProgramStale("map", "."), "");
  const std::vector<GfxProgram> programs = GfxProgramFindModule("map")->programs();
  ASSERT_EQ(programs.size(), std::size(kStreams));
  for (size_t k = 0; k < programs.size(); ++k) {
    EXPECT_EQ(programs[k].symbol, kStreams[k].name);
    EXPECT_EQ(std::vector<uint32_t>(kStreams[k].tokens, kStreams[k].tokens + kStreams[k].words), programs[k].tokens);
  }
}

TEST(TrnTexPrograms, StreamsValidateAndBindTheirConstantsInOrder) {
  const std::vector<std::string> order = {
      "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
      "grWorldT1",         "grWorldT2",         "trnShinyHeight",    "trnShinyStep",      "grZhot",
      "trnShinyStrength",  "grCamera",          "trnShinyScale",     "trnConst0",         "trnNScale"};
  for (const ProgramStream& s : kStreams) {
    SCOPED_TRACE(s.name);
    const HostGfxShaderLimits limits = HostGfxShaderLimitsFor(s.pixel ? GFX_PS_1_1 : GFX_VS_1_1, 96);
    HostGfxShaderInfo info{};
    const char* reason = nullptr;
    EXPECT_TRUE(HostGfxShaderValidate(s.tokens, s.words, s.pixel, limits, &info, &reason)) << reason;
    EXPECT_EQ(info.tokenCount, s.words);
    EXPECT_FALSE(HostGfxGlShaderSource(s.tokens, s.words, s.pixel).empty());
    // The vertex programs bind theirs from c0 on; the built-in shaded forms
    // read P and Q as c0 and c1, the other pixel programs no constants.
    const bool shaded = std::string(s.name).starts_with("g_trnShaded");
    const std::vector<std::string> lights = {"lightDiffusePlusAmbient", "lightAmbient"};
    EXPECT_EQ(std::vector<std::string>(s.names, s.names + s.nameCount),
              !s.pixel ? order : shaded ? lights : std::vector<std::string>{});
  }
  EXPECT_EQ(HostGfxShaderDisassemble(g_trnNearProgram, g_trnNearProgramWords),
            "ps_1_1\n"
            "tex t0\n"
            "tex t1\n"
            "tex t2\n"
            "tex t3\n"
            "lrp r0, t1.wwww, t1, t0\n"
            "lrp r0, t2.wwww, t2, r0\n"
            "mul r1, v1, r0\n"
            "mul r0, v0, r0\n"
            "lrp r0, t3.wwww, r1, r0\n");
}

// ---- Pixel programs -----------------------------------------------------------------------
//
// Enough of ps_1_1 for these programs: tex, mov, mul, mad, lrp, with
// replicate swizzles, negation, bias x2 and complement sources, write masks,
// saturation, the x2, x4 and d2 result shifts and the registers' -1..1 range.

using Vec = std::array<float, 4>;

struct PixelIn {
  Vec t[4];   // what each texture stage samples
  Vec v[2];   // P and Q (v0 and v1, or c0 and c1)
};

Vec RunPixel(const uint32_t* tokens, uint32_t words, const PixelIn& in) {
  Vec r[2] = {}, t[4] = {};
  const auto src = [&](uint32_t token) {
    const uint32_t type = HostGfxRegType(token), n = HostGfxRegNumber(token);
    const Vec& base = type == HOST_GFX_REG_TEMP ? r[n] : type == HOST_GFX_REG_TEXTURE ? t[n] : in.v[n];
    Vec out;
    for (int c = 0; c < 4; ++c) {
      float x = base[token >> (16 + 2 * c) & 3];
      switch (token >> 24 & 15) {
        case 1: x = -x; break;
        case 4: x = 2 * x - 1; break;
        case 6: x = 1 - x; break;
      }
      out[c] = x;
    }
    return out;
  };
  const auto write = [&](uint32_t dst, const Vec& value) {
    const uint32_t mask = dst >> 16 & 15, shift = dst >> 24 & 15;
    Vec& d = r[HostGfxRegNumber(dst)];
    for (int c = 0; c < 4; ++c) {
      if (!(mask >> c & 1)) continue;
      float x = value[c] * (shift == 1 ? 2.0f : shift == 2 ? 4.0f : shift == 15 ? 0.5f : 1.0f);
      d[c] = (dst >> 20 & 1) ? std::clamp(x, 0.0f, 1.0f) : std::clamp(x, -1.0f, 1.0f);
    }
  };
  for (uint32_t i = 1; i < words;) {
    const uint32_t op = tokens[i++] & 0xFFFF;
    const uint32_t* a = tokens + i;
    Vec x{}, y{}, z{}, o{};
    switch (op) {
      case HOST_GFX_OP_TEX: t[HostGfxRegNumber(a[0])] = in.t[HostGfxRegNumber(a[0])]; i += 1; break;
      case HOST_GFX_OP_MOV: write(a[0], src(a[1])); i += 2; break;
      case HOST_GFX_OP_MUL:
        x = src(a[1]), y = src(a[2]);
        for (int c = 0; c < 4; ++c) o[c] = x[c] * y[c];
        write(a[0], o);
        i += 3;
        break;
      case HOST_GFX_OP_MAD:
      case HOST_GFX_OP_LRP:
        x = src(a[1]), y = src(a[2]), z = src(a[3]);
        for (int c = 0; c < 4; ++c) o[c] = op == HOST_GFX_OP_MAD ? x[c] * y[c] + z[c] : x[c] * y[c] + (1 - x[c]) * z[c];
        write(a[0], o);
        i += 4;
        break;
      case 0xFFFF: return r[0];
      default: ADD_FAILURE() << "op " << op; return r[0];
    }
  }
  return r[0];
}

Vec Lerp(const Vec& a, const Vec& b, float f) {
  Vec o;
  for (int c = 0; c < 4; ++c) o[c] = a[c] + (b[c] - a[c]) * f;
  return o;
}

// The references: L from the three layers, then each program's formula.
Vec Layers(const PixelIn& in) { return Lerp(Lerp(in.t[0], in.t[1], in.t[1][3]), in.t[2], in.t[2][3]); }
Vec Mixed(const Vec& base, const PixelIn& in, float a) {
  Vec o;
  for (int c = 0; c < 4; ++c) o[c] = base[c] * in.v[0][c] + (base[c] * in.v[1][c] - base[c] * in.v[0][c]) * a;
  return o;
}
Vec ShadedRef(const Vec& base, const PixelIn& in, float a, uint32_t variant) {
  Vec o;
  for (int c = 0; c < 4; ++c) {
    const float sum = (1 - a) * in.v[0][c] + in.v[1][c];
    o[c] = variant == 0 ? base[c] * std::clamp(sum, 0.0f, 1.0f) : std::clamp(2 * base[c] * sum, 0.0f, 1.0f);
  }
  return o;
}

TEST(TrnTexPrograms, PixelProgramsComputeTheirFormulas) {
  const PixelIn cases[] = {
      {{Vec{0.8f, 0.2f, 0.1f, 1}, Vec{0.1f, 0.9f, 0.3f, 0.5f}, Vec{0.3f, 0.3f, 0.9f, 0.25f}, Vec{0, 0, 0, 0.5f}},
       {Vec{0.9f, 0.8f, 0.7f, 1}, Vec{0.2f, 0.25f, 0.3f, 1}}},
      {{Vec{1, 1, 1, 1}, Vec{0, 0, 0, 0}, Vec{0.5f, 0.6f, 0.7f, 1}, Vec{0, 0, 0, 0}},
       {Vec{1, 1, 1, 1}, Vec{0.5f, 0.5f, 0.5f, 1}}},
      {{Vec{0.4f, 0.5f, 0.6f, 1}, Vec{0.9f, 0.1f, 0.1f, 0.75f}, Vec{0, 0, 0, 0}, Vec{0, 0, 0, 1}},
       {Vec{0.7f, 0.6f, 0.9f, 1}, Vec{0.1f, 0.0f, 0.3f, 1}}},
  };
  for (const PixelIn& in : cases) {
    // Far programs see the colour texture at stage 0 and the light at stage 1.
    PixelIn far = in;
    far.t[1] = in.t[3];
    const float a = in.t[3][3];
    const Vec l = Layers(in), c = in.t[0];
    struct Check {
      const char* what;
      Vec got, want;
    };
    const Check checks[] = {
        {"near", RunPixel(g_trnNearProgram, g_trnNearProgramWords, in), Mixed(l, in, a)},
        {"far", RunPixel(g_trnFarProgram, g_trnFarProgramWords, far), Mixed(c, in, a)},
        {"shaded near 0", RunPixel(g_trnShadedNear0, g_trnShadedNear0Words, in), ShadedRef(l, in, a, 0)},
        {"shaded near 1", RunPixel(g_trnShadedNear1, g_trnShadedNear1Words, in), ShadedRef(l, in, a, 1)},
        {"shaded far 0", RunPixel(g_trnShadedFar0, g_trnShadedFar0Words, far), ShadedRef(c, in, a, 0)},
        {"shaded far 1", RunPixel(g_trnShadedFar1, g_trnShadedFar1Words, far), ShadedRef(c, in, a, 1)},
    };
    for (const Check& k : checks)
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(std::clamp(k.got[ch], 0.0f, 1.0f), k.want[ch], 1e-5f) << k.what << " " << ch;
  }
}

// Variant 1's sum is not saturated: twice a dark layer under a bright sum
// comes out brighter than variant 0, which saturates the sum first.
TEST(TrnTexPrograms, SecondVariantDoesNotSaturateTheSum) {
  PixelIn in{{Vec{0.3f, 0.3f, 0.3f, 1}, Vec{}, Vec{}, Vec{0, 0, 0, 0}}, {Vec{0.9f, 0.9f, 0.9f, 1}, Vec{0.6f, 0.6f, 0.6f, 1}}};
  EXPECT_NEAR(RunPixel(g_trnShadedNear0, g_trnShadedNear0Words, in)[0], 0.3f, 1e-5f);
  EXPECT_NEAR(RunPixel(g_trnShadedNear1, g_trnShadedNear1Words, in)[0], 0.9f, 1e-5f);
}

// ---- Shine vertex programs ------------------------------------------------------------------

Vs11Io ShineIo(float height, float strength, float altitude) {
  Vs11Io io;
  for (int r = 0; r < 4; ++r) io.constants[r][r] = 1;       // world-view-projection
  for (int r = 0; r < 3; ++r) io.constants[4 + r][r] = 1;   // world
  io.constants[4][3] = 0;
  io.constants[7] = Vs11Vec{{-1.0f / (2 * height), 0, 0, 0}};
  io.constants[8] = Vs11Vec{{-0.472f, 17.857141f, -2, 3}};
  io.constants[9] = Vs11Vec{{0, 0, 1, 0}};  // grZhot: clamp bounds in x and z
  io.constants[10] = Vs11Vec{{strength, strength, strength, strength}};
  io.constants[11] = Vs11Vec{{0, 0, -5000, 1}};  // the camera, above
  io.constants[12] = Vs11Vec{{0.01f, 0.01f, 0.01f, 0.01f}};
  io.constants[13] = Vs11Vec{{1, 0, 0, 0}};
  io.constants[14] = Vs11Vec{{1, 0, 0, 0}};
  io.inputs[0] = Vs11Vec{{100, 200, -altitude, 1}};  // z points down
  io.inputs[3] = Vs11Vec{{0, 0, -1, 0}};             // facing up
  return io;
}

// The shine factor: full shine up to 0.944 x the height, none from 1.056 x,
// half way between, scaled by the strength; 1 - smoothstep.
TEST(TrnTexPrograms, ShineFactorFadesAroundTheHeight) {
  struct Case {
    float fraction, want;
  };
  const Case cases[] = {{0.0f, 1}, {0.5f, 1}, {0.944f, 1}, {1.0f, 0.5f}, {1.056f, 0}, {1.5f, 0}};
  for (const ProgramStream& s : {kStreams[3], kStreams[5]}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.name) + " " + std::to_string(c.fraction));
      Vs11Io io = ShineIo(400, 0.8f, 400 * c.fraction);
      ASSERT_TRUE(Vs11Run(s.tokens, s.words, io));
      EXPECT_NEAR(io.colours[0][0], 0.8f * c.want, 2e-3f);
      EXPECT_NEAR(io.pos[2], -400 * c.fraction, 1e-3f);
    }
  }
}

TEST(TrnTexPrograms, ShineCoordinates) {
  // Plain: the view vector reflected about the normal points back up to the camera side.
  Vs11Io io = ShineIo(400, 1, 0);
  ASSERT_TRUE(Vs11Run(g_trnPlainShineVertex, g_trnPlainShineVertexWords, io));
  const float e[3] = {100, 200, 5000};  // from the camera to the point
  EXPECT_NEAR(io.texcoords[0][0], e[0], 1e-2f);
  EXPECT_NEAR(io.texcoords[0][1], e[1], 1e-2f);
  EXPECT_NEAR(io.texcoords[0][2], -e[2], 1e-2f);
  // Bump: normal map coordinates p.xy x scale; the frame's third column is
  // the normal, the w components the unit vector to the camera.
  io = ShineIo(400, 1, 0);
  ASSERT_TRUE(Vs11Run(g_trnBumpShineVertex, g_trnBumpShineVertexWords, io));
  EXPECT_NEAR(io.texcoords[0][0], 1.0f, 1e-5f);
  EXPECT_NEAR(io.texcoords[0][1], 2.0f, 1e-5f);
  const float len = std::sqrt(100.0f * 100 + 200 * 200 + 5000 * 5000);
  const float toCamera[3] = {-100 / len, -200 / len, -5000 / len};
  const float normal[3] = {0, 0, -1};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(io.texcoords[1 + k][2], normal[k], 1e-5f) << k;
    EXPECT_NEAR(io.texcoords[1 + k][3], toCamera[k], 1e-5f) << k;
  }
}

// ---- Shaded material images -------------------------------------------------------------------

TEST(TrnTexPrograms, ShadedImagesPassTheRenderersChecks) {
  struct Case {
    bool near;
    uint32_t shine, textures, passes;
  };
  const Case cases[] = {{true, TRN_SHADED_PLAIN, 4, 1}, {true, TRN_SHADED_SHINE, 5, 2}, {true, TRN_SHADED_BUMP, 8, 2},
                        {false, TRN_SHADED_PLAIN, 2, 1}, {false, TRN_SHADED_SHINE, 3, 2}, {false, TRN_SHADED_BUMP, 6, 2}};
  for (uint32_t variant = 0; variant < 2; ++variant) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.near) + " " + std::to_string(c.shine) + " " + std::to_string(variant));
      const TrnShadedImage image = TrnTexShadedImage(c.near, variant, c.shine);
      const auto* bytes = static_cast<const uint8_t*>(image.data);
      EXPECT_EQ(GrMatCheckHeader(bytes, image.bytes), nullptr);
      GrMatSettings settings{};
      ASSERT_EQ(GrMatReadSettings(bytes, image.bytes, &settings), GR_CHUNK_OK);
      EXPECT_EQ(settings.textureCount, c.textures);
      EXPECT_FALSE(settings.stateFlags & GrMatStateFlagsFromFile(0x2));  // not lit: the map's constants light it
      uint32_t available = 0;
      const uint8_t* chunk = GrMatFindChunk(bytes, image.bytes, GR_CHUNK_DX9S, &available);
      ASSERT_TRUE(chunk);
      EXPECT_TRUE(GrMatValidateShaderChunk(chunk, available, c.textures, nullptr));
      EXPECT_EQ(GrMatShaderPassCount(chunk, 0), c.passes);
      uint32_t vs = 0, ps = 0;
      GrMatShaderTechniqueVersions(chunk, 0, &vs, &ps);
      EXPECT_EQ(ps, 0x101u);
      // The shading pass asks for no colour outputs and reads the vertex's
      // coordinate sets; its pixel program binds P and Q, the two constants
      // the map sets each frame.
      const uint8_t* pass = GrMatShaderPass(chunk, 0, 0);
      EXPECT_EQ(ByteGetU32(pass + 44), 0u);
      const uint8_t* keys = GrMatShaderFollow(pass + 36);
      std::vector<uint32_t> sets;
      for (uint32_t k = 0; k < ByteGetU32(pass + 32); ++k) sets.push_back(ByteGetU32(keys + 4 * k));
      EXPECT_EQ(sets, (c.near ? std::vector<uint32_t>{0, 1, 2, 3} : std::vector<uint32_t>{0, 0}));
      EXPECT_EQ(ByteGetU32(GrMatShaderProgram(chunk, ByteGetU32(pass + 24)) + 16), 2u);
      // The same image every time.
      EXPECT_EQ(TrnTexShadedImage(c.near, variant, c.shine).data, image.data);
    }
  }
}

}  // namespace
