// The model module's shader programs: the checked-in file is what the program
// tool writes from its list, and the glow program is a pixel program the
// device accepts, computes what it is meant to and translates for the GL executor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Engine/Graphics/GrMatFileApi.h"
#include "Engine/Model/MdlTexInternal.h"
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Gfx/HostGfxShaderApi.h"
#include "gfxprograms/GfxPrograms.h"

namespace {

struct ShadedImage {
  const uint32_t* tokens;
  uint32_t words;
  const uint8_t* image;
  uint32_t bytes;
  const char* const* names;
  uint32_t nameCount;
  uint32_t textures;
  bool blended;
  const char* golden;
};
#define IMAGE(sym) sym, sym##Words, sym##Image, sym##ImageBytes, sym##Names, sym##NameCount
const ShadedImage kShadedImages[] = {
    {IMAGE(g_mdlOpaqueImage), 2, false,
     "ps_1_1\ndef c0, 1, 1, 1, 1\ntex t0\ntex t1\nmov_sat r1.w, t0.wwww_mod4\nmul r1.xyz, t1, r1.wwww\n"
     "mad r0.xyz, t0, v0, r1\nmov r0.w, c0.wwww\n"},
    {IMAGE(g_mdlOpaqueDoubledImage), 2, false,
     "ps_1_1\ndef c0, 1, 1, 1, 1\ntex t0\ntex t1\nmov_sat r1.w, t0.wwww_mod4\nmul r1.xyz, t1, r1.wwww\n"
     "mul_x2 r0.xyz, t0, v0\nadd r0.xyz, r0, r1\nmov r0.w, c0.wwww\n"},
    {IMAGE(g_mdlBlendedImage), 2, true,
     "ps_1_1\ntex t0\ntex t1\nmov_sat r1.w, t0.wwww_mod4\nmul r1.xyz, t1, r1.wwww\nmad r0.xyz, t0, v0, r1\n"
     "add_sat r0.w, t0.wwww, t0.wwww\nmul r0.w, r0.wwww, c0.wwww\n"},
    {IMAGE(g_mdlBlendedDoubledImage), 2, true,
     "ps_1_1\ntex t0\ntex t1\nmov_sat r1.w, t0.wwww_mod4\nmul r1.xyz, t1, r1.wwww\nmul_x2 r0.xyz, t0, v0\n"
     "add r0.xyz, r0, r1\nadd_sat r0.w, t0.wwww, t0.wwww\nmul r0.w, r0.wwww, c0.wwww\n"},
    {IMAGE(g_mdlThreeStageImage), 3, true,
     "ps_1_1\ntex t0\ntex t1\ntex t2\nmov_sat r1.w, t0.wwww_mod4\nmul r1.xyz, t1, r1.wwww\n"
     "mul_x2 r0.xyz, t0, v0\nadd r0.xyz, r0, r1\nmul_x2 r0.xyz, r0, t2\nadd_sat r0.w, t0.wwww, t0.wwww\n"
     "mul r0.w, r0.wwww, c0.wwww\n"},
};
#undef IMAGE

// Run from the source folder, as CTest runs the suites.
TEST(MdlTexPrograms, TheCheckedInFileIsWhatTheToolWrites) {
  EXPECT_EQ(GfxProgramStale("model", "."), "");
  // The arrays linked into the module are those of the list.
  const std::vector<GfxProgram> programs = GfxProgramFindModule("model")->programs();
  const size_t shaded = std::size(kShadedImages);
  ASSERT_EQ(programs.size(), shaded + 3);
  EXPECT_EQ(std::vector<uint32_t>(g_mdlGlowProgram, g_mdlGlowProgram + g_mdlGlowProgramWords), programs[0].tokens);
  ASSERT_EQ(g_mdlGlowProgramNameCount, programs[0].names.size());
  for (uint32_t k = 0; k < g_mdlGlowProgramNameCount; ++k) EXPECT_EQ(g_mdlGlowProgramNames[k], programs[0].names[k]);
  for (size_t i = 1; i <= shaded; ++i) {
    const ShadedImage& m = kShadedImages[i - 1];
    SCOPED_TRACE(programs[i].symbol);
    EXPECT_EQ(std::vector<uint32_t>(m.tokens, m.tokens + m.words), programs[i].tokens);
    EXPECT_EQ(std::vector<uint8_t>(m.image, m.image + m.bytes), programs[i].image);
  }
  const GfxProgram& vertex = programs[shaded + 1];
  const GfxProgram& impostor = programs[shaded + 2];
  EXPECT_EQ(std::vector<uint32_t>(g_mdlImpostorVertex, g_mdlImpostorVertex + g_mdlImpostorVertexWords), vertex.tokens);
  EXPECT_EQ(std::vector<uint8_t>(g_mdlImpostorImageImage, g_mdlImpostorImageImage + g_mdlImpostorImageImageBytes),
            impostor.image);
}

// The impostor image: one texture, one technique "medium" of one pass whose
// vertex and pixel programs are of shader model 1.1 and pass the validator;
// the pixel program blends the picture toward the haze colour c0 by the
// haze amount in the colour's alpha, premultiplied by the picture's alpha.
TEST(MdlTexPrograms, TheImpostorImageCarriesItsTwoPrograms) {
  const uint8_t* image = g_mdlImpostorImageImage;
  const uint32_t bytes = g_mdlImpostorImageImageBytes;
  EXPECT_EQ(GrMatCheckHeader(image, bytes), nullptr);
  GrMatSettings settings{};
  ASSERT_EQ(GrMatReadSettings(image, bytes, &settings), GR_CHUNK_OK);
  EXPECT_EQ(settings.textureCount, 1u);
  uint32_t available = 0;
  const uint8_t* chunk = GrMatFindChunk(image, bytes, GR_CHUNK_DX9S, &available);
  ASSERT_NE(chunk, nullptr);
  ASSERT_TRUE(GrMatValidateShaderChunk(chunk, available, 1, nullptr));
  EXPECT_EQ(GrMatShaderTechniqueLevel(chunk, 0), 'm');
  ASSERT_EQ(GrMatShaderPassCount(chunk, 0), 1u);
  uint32_t vertexVersion = 0, pixelVersion = 0;
  GrMatShaderTechniqueVersions(chunk, 0, &vertexVersion, &pixelVersion);
  EXPECT_EQ(vertexVersion, 0x101u);
  EXPECT_EQ(pixelVersion, 0x101u);

  const char* reason = nullptr;
  ASSERT_TRUE(HostGfxShaderValidate(g_mdlImpostorImage, g_mdlImpostorImageWords, true,
                                    HostGfxShaderLimitsFor(GFX_PS_1_1, 0), nullptr, &reason))
      << reason;
  EXPECT_EQ(HostGfxShaderDisassemble(g_mdlImpostorImage, g_mdlImpostorImageWords),
            "ps_1_1\ntex t0\nlrp r0.xyz, v0.wwww, c0, t0\nmul r0.xyz, r0, t0.wwww\nmov r0.w, t0.wwww\n");
  ASSERT_EQ(g_mdlImpostorImageNameCount, 1u);
  EXPECT_STREQ(g_mdlImpostorImageNames[0], "grHazeColor");
  ASSERT_TRUE(HostGfxShaderValidate(g_mdlImpostorVertex, g_mdlImpostorVertexWords, false,
                                    HostGfxShaderLimitsFor(GFX_VS_1_1, 96), nullptr, &reason))
      << reason;
  const std::vector<std::string> names(g_mdlImpostorVertexNames,
                                       g_mdlImpostorVertexNames + g_mdlImpostorVertexNameCount);
  EXPECT_EQ(names, (std::vector<std::string>{"grWorldViewProj", "grWorld", "grWorldView", "grTexTrans0",
                                             "grHazeHeight", "grHazeParams"}));
  EXPECT_FALSE(HostGfxGlShaderSource(g_mdlImpostorVertex, g_mdlImpostorVertexWords, false).empty());
  EXPECT_FALSE(HostGfxGlShaderSource(g_mdlImpostorImage, g_mdlImpostorImageWords, true).empty());
}

// Each image is a material file the renderer reads: the texture count, one
// technique "high" of one pass whose pixel program is of shader model 1.1,
// passes the validator with its limits and reads the model colour as c0 when
// blended.
TEST(MdlTexPrograms, TheShadedImagesAreMaterialFilesOfOnePixelProgram) {
  for (const ShadedImage& m : kShadedImages) {
    SCOPED_TRACE(m.golden);
    EXPECT_EQ(GrMatCheckHeader(m.image, m.bytes), nullptr);
    GrMatSettings settings{};
    ASSERT_EQ(GrMatReadSettings(m.image, m.bytes, &settings), GR_CHUNK_OK);
    EXPECT_EQ(settings.textureCount, m.textures);
    uint32_t available = 0;
    const uint8_t* chunk = GrMatFindChunk(m.image, m.bytes, GR_CHUNK_DX9S, &available);
    ASSERT_NE(chunk, nullptr);
    ASSERT_TRUE(GrMatValidateShaderChunk(chunk, available, m.textures, nullptr));
    EXPECT_EQ(GrMatShaderTechniqueLevel(chunk, 0), 'h');
    ASSERT_EQ(GrMatShaderPassCount(chunk, 0), 1u);
    uint32_t vertex = 0, pixel = 0;
    GrMatShaderTechniqueVersions(chunk, 0, &vertex, &pixel);
    EXPECT_EQ(pixel, 0x101u);

    const HostGfxShaderLimits limits = HostGfxShaderLimitsFor(GFX_PS_1_1, 0);
    const char* reason = nullptr;
    ASSERT_TRUE(HostGfxShaderValidate(m.tokens, m.words, true, limits, nullptr, &reason)) << reason;
    EXPECT_EQ(HostGfxShaderDisassemble(m.tokens, m.words), m.golden);
    EXPECT_FALSE(HostGfxGlShaderSource(m.tokens, m.words, true).empty());
    ASSERT_EQ(m.nameCount, m.blended ? 1u : 0u);
    if (m.blended) EXPECT_STREQ(m.names[0], "grModelColor");
    // The image carries the program as it is listed.
    const uint8_t* program = GrMatShaderProgram(chunk, 0);
    const auto* tokens = reinterpret_cast<const uint32_t*>(GrMatShaderFollow(program + 12));
    EXPECT_EQ(std::vector<uint32_t>(tokens, tokens + m.words), std::vector<uint32_t>(m.tokens, m.tokens + m.words));
  }
}

TEST(MdlTexPrograms, TheGlowProgramIsAPixelProgramOfShaderModel11) {
  const HostGfxShaderLimits limits = HostGfxShaderLimitsFor(GFX_PS_1_1, 0);
  HostGfxShaderInfo info{};
  const char* reason = nullptr;
  ASSERT_TRUE(HostGfxShaderValidate(g_mdlGlowProgram, g_mdlGlowProgramWords, true, limits, &info, &reason)) << reason;
  EXPECT_EQ(info.tokenCount, g_mdlGlowProgramWords);
  EXPECT_EQ(info.temporaries, 2u);
  EXPECT_EQ(HostGfxShaderDisassemble(g_mdlGlowProgram, g_mdlGlowProgramWords),
            "ps_1_1\n"
            "tex t0\n"
            "tex t1\n"
            "mov_sat r1.w, t1.wwww_mod4\n"
            "mul r1.xyz, t0, r1.wwww\n"
            "mad r0.xyz, t1, v0, r1\n"
            "add_sat r0.w, t1.wwww, t1.wwww\n"
            "mul r0.w, r0.wwww, c0.wwww\n");
  EXPECT_FALSE(HostGfxGlShaderSource(g_mdlGlowProgram, g_mdlGlowProgramWords, true).empty());
}

// The tool refuses what the device would: a list whose program breaks the
// limits is reported by name.
TEST(MdlTexPrograms, TheToolReportsAProgramTheValidatorRefuses) {
  static std::vector<GfxProgram> (*make)() = [] {
    GfxProgram p{"g_tooMany", "three temporaries", true, {GFX_PS_1_1}, {}};
    p.tokens.insert(p.tokens.end(),
                    {HOST_GFX_OP_MOV, HostGfxDst(HOST_GFX_REG_TEMP, 2), HostGfxSrc(HOST_GFX_REG_INPUT, 0), GFX_END});
    return std::vector<GfxProgram>{p};
  };
  const GfxProgramModule broken{"broken", "unused.cpp", "unused.h", "unused.cpp", make};
  EXPECT_EQ(GfxProgramCheck(broken), "g_tooMany: temporary beyond the limit\n");
}

// A checked-in file one byte off is stale; a missing one or an unknown module is said so.
TEST(MdlTexPrograms, AStaleOrMissingFileIsReported) {
  // The process's own home folder: no other test process writes there.
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home);
  const std::string root = std::string(home) + "/gfxprograms";
  std::filesystem::create_directories(root + "/src/Engine/Model");
  const std::string path = root + "/" + GfxProgramFindModule("model")->output;
  std::remove(path.c_str());
  EXPECT_EQ(GfxProgramStale("model", root), "cannot read " + path);
  std::string text = GfxProgramSource(*GfxProgramFindModule("model"));
  const size_t at = text.find("0xffff0101");
  ASSERT_NE(at, std::string::npos);
  text[at + 9] = '2';  // ps_1_2
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  EXPECT_EQ(GfxProgramStale("model", root), path + " is stale: run XqGfxProgramTool <source root> model");
  std::remove(path.c_str());
  EXPECT_EQ(GfxProgramStale("terrain", root), "no module named terrain");
}

}  // namespace
