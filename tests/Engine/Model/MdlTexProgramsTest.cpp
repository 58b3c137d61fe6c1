// The model module's shader programs: the checked-in file is what the program
// tool writes from its list, and the glow program is a pixel program the
// device accepts, computes what it is meant to and translates for the GL executor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Engine/Model/MdlTexInternal.h"
#include "Host/Gfx/HostGfxGlApi.h"
#include "Host/Gfx/HostGfxShaderApi.h"
#include "gfxprograms/GfxPrograms.h"

namespace {

// Run from the source folder, as CTest runs the suites.
TEST(MdlTexPrograms, TheCheckedInFileIsWhatTheToolWrites) {
  EXPECT_EQ(GfxProgramStale("model", "."), "");
  // The arrays linked into the module are those of the list.
  const std::vector<GfxProgram> programs = GfxProgramFindModule("model")->programs();
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(std::vector<uint32_t>(g_mdlGlowProgram, g_mdlGlowProgram + g_mdlGlowProgramWords), programs[0].tokens);
  ASSERT_EQ(g_mdlGlowProgramNameCount, programs[0].names.size());
  for (uint32_t k = 0; k < g_mdlGlowProgramNameCount; ++k) EXPECT_EQ(g_mdlGlowProgramNames[k], programs[0].names[k]);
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
