// Precompiled shader chunks: technique choice by detail level and versions,
// and the device's anisotropic filtering merged into sampler blocks.
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9ShaderObjectInternal.h"
#include "Engine/Graphics/GrMatFileApi.h"
#include "support/graphics/AmatBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

AmatTechnique Tech(const char* name, uint16_t vs, uint16_t ps) {
  AmatTechnique t;
  t.name = name;
  t.vertexVersion = vs;
  t.pixelVersion = ps;
  return t;
}

// The technique chosen and the log lines written.
std::pair<int32_t, std::vector<std::string>> Choose(const std::vector<AmatTechnique>& techniques, uint32_t level,
                                                    uint32_t vs, uint32_t ps) {
  AmatShader shader;
  shader.techniques = techniques;
  std::vector<uint8_t> chunk = AmatBuilder::ShaderChunk(shader);
  EXPECT_TRUE(GrMatValidateShaderChunk(chunk.data(), uint32_t(chunk.size()), 1, nullptr));
  LogCapture* capture = LogCaptureBegin(0);
  int32_t chosen = Dx9ChooseTechnique(chunk.data(), level, HostGfxVsVersion(vs >> 8, vs & 0xFF),
                                      HostGfxPsVersion(ps >> 8, ps & 0xFF), 42);
  std::vector<std::string> log;
  int lvl = 0;
  while (const wchar* t = LogCaptureNext(capture, &lvl)) log.emplace_back(t, t + std::char_traits<wchar>::length(t));
  LogCaptureEnd(capture);
  return {chosen, log};
}

TEST(Dx9ShaderBinaryTest, TechniqueByDetailLevelAndDeviceVersions) {
  const std::vector<AmatTechnique> hml = {Tech("high", 0x300, 0x300), Tech("medium", 0x200, 0x200),
                                          Tech("low", 0x101, 0x101)};
  struct Case {
    uint32_t level, vs, ps;
    int32_t chosen;
  } cases[] = {
      {3, 0x300, 0x300, 0}, {2, 0x300, 0x300, 1}, {1, 0x300, 0x300, 2},
      {3, 0x101, 0x104, 2},   // only "low" runs here
      {3, 0x200, 0x200, 1},   // "high" needs more; "medium" serves level 3 too
      {3, 0x300, 0x200, 1},   // the pixel version alone rules "high" out
      {3, 0x100, 0x300, -1},  // nothing runs
  };
  for (const Case& c : cases) {
    auto [chosen, log] = Choose(hml, c.level, c.vs, c.ps);
    EXPECT_EQ(chosen, c.chosen) << c.level << " " << c.vs << " " << c.ps;
    EXPECT_TRUE(log.empty());
  }
  // A name serves its level and every level above: file order decides, else the last that runs.
  EXPECT_EQ(Choose({Tech("low", 0x200, 0x200), Tech("high", 0x200, 0x200)}, 3, 0x200, 0x200).first, 0);
  EXPECT_EQ(Choose({Tech("high", 0x200, 0x200), Tech("medium", 0x200, 0x200)}, 1, 0x200, 0x200).first, 1);
  auto [chosen, log] = Choose({Tech("x", 0x200, 0x200), Tech("high", 0x200, 0x200)}, 3, 0x200, 0x200);
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"Invalid shader technique name for 42."}));
}

TEST(Dx9ShaderBinaryTest, AnisotropyJoinsSamplersThatDoNotRefuseIt) {
  using Block = std::vector<uint32_t>;
  const uint32_t MIN = 1u << 6, MIP = 1u << 7, ANISO = 1u << 10, U = 1u << 1;
  struct Case {
    uint32_t anisotropy;
    Block in, out;
  } cases[] = {
      {8, {0}, {MIN | MIP | ANISO, 3, 2, 8}},
      {8, {U, 3}, {U | MIN | MIP | ANISO, 3, 3, 2, 8}},
      {8, {MIN, 1}, {MIN, 1}},                              // point minification keeps its filters
      {8, {MIP, 0}, {MIP, 0}},                              // so does no or point mip filtering
      {8, {MIP, 1}, {MIP, 1}},
      {8, {ANISO, 16}, {ANISO, 16}},                        // asks for more than the device gives
      {16, {MIN | ANISO, 2, 4}, {MIN | MIP | ANISO, 3, 2, 16}},
      {0, {MIN, 2}, {MIN, 2}},                              // no anisotropy on this device
  };
  for (const Case& c : cases) {
    Block out;
    Dx9MergeAnisotropy(c.anisotropy, c.in.data(), &out);
    EXPECT_EQ(out, c.out) << c.anisotropy << " " << c.in[0];
  }
}

}  // namespace
