// The built-in shaded materials: material images made here, once per form,
// holding the settings chunk and a shader chunk of one technique whose
// passes run the terrain's programs (the shading pass, and for the shine
// forms an added pass of the shine programs).
#include "Engine/Map/TrnTexInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrMatImageApi.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRsSrcBlend = 19, kRsDestBlend = 20, kRsAlphaBlendEnable = 27, kBlendOne = 2;
constexpr uint32_t kVersion11 = 0x101;

uint32_t Tag(const char (&s)[5]) {
  uint32_t v;
  std::memcpy(&v, s, 4);
  return v;
}

using Out = GrMatImageWriter;

using TrnTexShadedProgram = GrProgramSource;
#define XQ_TRN_PROGRAM(sym) GR_PROGRAM_SOURCE(sym)

struct Pass {
  uint32_t firstTexture, textures;
  int32_t pixel, vertex;  // program indices; vertex -1: the back end's
  bool added;
  std::vector<uint32_t> sets;  // per texture its coordinate set
};

std::vector<uint8_t> Image(uint32_t textureCount, const std::vector<TrnTexShadedProgram>& programs, const std::vector<Pass>& passes) {
  Out o;
  o.Put(Tag("AMAT"));
  o.Put(4);
  // Settings: texture array range, texture count, no transforms, sort code 1;
  // not lit: the programs take their light from the map's constants.
  o.Put(Tag("GRMT"));
  o.Put(24);
  const size_t settings = o.Reserve(24);
  o.b[settings] = uint8_t(textureCount);
  o.b[settings + 1] = uint8_t(textureCount);
  o.b[settings + 3] = 1;
  for (int i = 0; i < 4; ++i) o.Set(settings + 8 + 4 * i, ~0u);

  const size_t chunk = o.Put(Tag("DX9S"));
  o.Put(0);
  o.Put(textureCount);
  const size_t samplerField = o.Reserve(4);
  o.Put(uint32_t(programs.size()));
  const size_t programField = o.Reserve(4);
  o.Put(1);
  const size_t techniqueField = o.Reserve(4);
  o.Rel(samplerField, o.Table(textureCount, 12, [&](size_t rec, size_t i) { o.Set(rec, uint32_t(i)); }));
  o.Rel(programField, o.Table(programs.size(), 28, [&](size_t rec, size_t i) {
    const TrnTexShadedProgram& p = programs[i];
    o.Set(rec + 8, 1);
    o.Rel(rec + 12, o.Words(p.tokens, p.words));
    o.Set(rec + 16, p.nameCount);
    std::vector<uint32_t> registers(p.nameCount);
    for (uint32_t k = 0; k < p.nameCount; ++k) registers[k] = 0x10000u | k;
    o.Rel(rec + 20, o.Words(registers.data(), registers.size()));
    const size_t names = o.Reserve(4 * p.nameCount);
    o.Rel(rec + 24, names);
    for (uint32_t k = 0; k < p.nameCount; ++k) o.Rel(names + 4 * k, o.Text(p.names[k]));
    o.Set(rec + 4, uint32_t(o.b.size() - rec - 8));
  }));
  o.Rel(techniqueField, o.Table(1, 28, [&](size_t rec, size_t) {
    o.Set(rec, Tag("TECH"));
    o.Rel(rec + 8, o.Text("high"));
    o.Set(rec + 16, uint32_t(passes.size()));
    o.Set(rec + 24, kVersion11 | kVersion11 << 16);
    o.Rel(rec + 20, o.Table(passes.size(), 52, [&](size_t p, size_t k) {
      const Pass& pass = passes[k];
      o.Set(p, Tag("PASS"));
      if (pass.added) {
        const uint32_t mask = 1u << kRsSrcBlend | 1u << kRsDestBlend | 1u << kRsAlphaBlendEnable;
        const uint32_t block[5] = {mask, 0, kBlendOne, kBlendOne, 1};  // values in state order
        o.Set(p + 8, 5);
        o.Rel(p + 12, o.Words(block, 5));
      }
      std::vector<uint32_t> samplers, transforms;
      for (uint32_t s = 0; s < pass.textures; ++s) {
        samplers.push_back(pass.firstTexture + s);
        transforms.push_back(~0u);
      }
      const std::vector<uint32_t>& keys = pass.sets;
      o.Set(p + 16, pass.textures);
      o.Rel(p + 20, o.Words(samplers.data(), samplers.size()));
      o.Set(p + 24, uint32_t(pass.pixel));
      o.Set(p + 28, uint32_t(pass.vertex));
      o.Set(p + 32, pass.textures);
      o.Rel(p + 36, o.Words(keys.data(), keys.size()));
      o.Rel(p + 40, o.Words(transforms.data(), transforms.size()));
    }));
  }));
  o.Set(chunk + 4, uint32_t(o.b.size() - chunk - 8));
  return o.b;
}

std::vector<uint8_t> TrnTexShadedBuild(bool near, uint32_t variant, uint32_t shine) {
  static const TrnTexShadedProgram kShaded[2][2] = {
      {XQ_TRN_PROGRAM(g_trnShadedFar0), XQ_TRN_PROGRAM(g_trnShadedFar1)},
      {XQ_TRN_PROGRAM(g_trnShadedNear0), XQ_TRN_PROGRAM(g_trnShadedNear1)},
  };
  const uint32_t first = near ? 4 : 2;
  std::vector<TrnTexShadedProgram> programs = {kShaded[near][variant]};
  // Near vertices carry the three layers' and the light's coordinates;
  // far ones one set for both.
  std::vector<Pass> passes = {{0, first, 0, -1, false, near ? std::vector<uint32_t>{0, 1, 2, 3} : std::vector<uint32_t>{0, 0}}};
  // The shine programs make their own coordinates.
  if (shine == TRN_SHADED_BUMP) {
    programs.push_back(XQ_TRN_PROGRAM(g_trnBumpShinePixel));
    programs.push_back(XQ_TRN_PROGRAM(g_trnBumpShineVertex));
    passes.push_back({first, 4, 1, 2, true, {0, 0, 0, 0}});
  } else if (shine == TRN_SHADED_SHINE) {
    programs.push_back(XQ_TRN_PROGRAM(g_trnPlainShinePixel));
    programs.push_back(XQ_TRN_PROGRAM(g_trnPlainShineVertex));
    passes.push_back({first, 1, 1, 2, true, {0}});
  }
  const uint32_t textures = first + (shine == TRN_SHADED_BUMP ? 4 : shine == TRN_SHADED_SHINE ? 1 : 0);
  return Image(textures, programs, passes);
}
#undef XQ_TRN_PROGRAM

}  // namespace

TrnShadedImage TrnTexShadedImage(bool near, uint32_t variant, uint32_t shine) {
  EDASSERTMSG(variant <= 1 && shine <= TRN_SHADED_BUMP, "TrnTex");
  // Made on first use and kept: the renderer copies what it is given, and
  // equal images share one definition there.
  static std::vector<uint8_t> images[2][2][3];
  std::vector<uint8_t>& image = images[near][variant][shine];
  if (image.empty()) image = TrnTexShadedBuild(near, variant, shine);
  return {uint32_t(image.size()), image.data()};
}
