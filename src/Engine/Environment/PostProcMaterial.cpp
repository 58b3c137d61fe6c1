// The passes' material descriptions in the renderer's own format: settings,
// one fall-back texture stage and a shader chunk of one technique with one
// pass, whose vertex and pixel programs are the checked-in token streams.
// Each is made once and kept, so the pass cache can compare them by address.
#include "Base/rtl/AssertApi.h"
#include "Engine/Environment/PostProcInternal.h"
#include "Engine/Graphics/GrMatFileApi.h"
#include "Engine/Graphics/GrMatImageApi.h"
#include "Host/Gfx/HostGfxApi.h"

#include <array>
#include <cstring>

namespace {

using PostProcMaterialProgram = GrProgramSource;
#define POSTPROC_PROGRAM_OF(sym) GR_PROGRAM_SOURCE(sym)

// Pass flags: no depth test (0x20) and no depth write (0x40).
constexpr uint32_t kNoDepth = 0x60;

struct PassSpec {
  PostProcPassInfo info;
  PostProcMaterialProgram vertex, pixel;
  uint32_t samplers;            // each reads texture (i < textures ? i : 0)
  bool blend;                   // over the target by the pass's alpha
  // The first texture is read one texel to a pixel, at texel centres: point
  // sampling gives the same picture at a fraction of a software rasteriser's cost.
  bool pointFirst = false;
};

const PassSpec& Spec(PostProcPass pass) {
  static const PassSpec kSpecs[POSTPROC_PASS_COUNT] = {
      {{"motion blur", 10, 1, false}, POSTPROC_PROGRAM_OF(g_postProcVsMotionBlur),
       POSTPROC_PROGRAM_OF(g_postProcPsMotionBlur), 1, true},
      {{"blur A", 2, 1, false}, POSTPROC_PROGRAM_OF(g_postProcVsBlurA), POSTPROC_PROGRAM_OF(g_postProcPsBlur), 4,
       false},
      {{"blur B", 3, 1, false}, POSTPROC_PROGRAM_OF(g_postProcVsBlurB), POSTPROC_PROGRAM_OF(g_postProcPsBlur), 4,
       false},
      {{"downsample", 8, 1, false}, POSTPROC_PROGRAM_OF(g_postProcVsDownsample),
       POSTPROC_PROGRAM_OF(g_postProcPsDownsample), 4, false},
      {{"copy", 6, 1, false}, POSTPROC_PROGRAM_OF(g_postProcVsScreen), POSTPROC_PROGRAM_OF(g_postProcPsCopy), 1, false,
       true},
      {{"bloom", 0, 2, false}, POSTPROC_PROGRAM_OF(g_postProcVsScreen), POSTPROC_PROGRAM_OF(g_postProcPsBloom), 2,
       false, true},
      {{"bloom, base mode", 0, 2, false}, POSTPROC_PROGRAM_OF(g_postProcVsScreen),
       POSTPROC_PROGRAM_OF(g_postProcPsBloomScreen), 2, false, true},
      {{"bloom and saturation", 0, 2, false}, POSTPROC_PROGRAM_OF(g_postProcVsScreen),
       POSTPROC_PROGRAM_OF(g_postProcPsBloomSaturation), 2, false, true},
      {{"bloom, saturation and tint", 0, 2, false}, POSTPROC_PROGRAM_OF(g_postProcVsScreen),
       POSTPROC_PROGRAM_OF(g_postProcPsBloomTint), 2, false, true},
      {{"full grade with wave", 1, 2, true}, POSTPROC_PROGRAM_OF(g_postProcVsWave),
       POSTPROC_PROGRAM_OF(g_postProcPsBloomTint), 2, false},
  };
  EDASSERTMSG(pass < POSTPROC_PASS_COUNT, "PostProc: no such pass");
  return kSpecs[pass];
}

using Out = GrMatImageWriter;

void WriteProgram(Out& o, size_t record, const PostProcMaterialProgram& p) {
  o.Set(record + 8, 1);
  const size_t code = o.b.size();
  for (uint32_t i = 0; i < p.words; ++i) o.Put(p.tokens[i]);
  o.Rel(record + 12, code);
  o.Set(record + 16, p.nameCount);
  const size_t registers = o.b.size();
  for (uint32_t k = 0; k < p.nameCount; ++k) o.Put(0x10000u | k);  // one register each, from c0
  o.Rel(record + 20, registers);
  const size_t names = o.Reserve(4 * size_t(p.nameCount));
  o.Rel(record + 24, names);
  for (uint32_t k = 0; k < p.nameCount; ++k) o.Rel(names + 4 * size_t(k), o.Text(p.names[k]));
  o.Set(record + 4, uint32_t(o.b.size() - record - 8));
}

std::vector<uint8_t> MakeImage(const PassSpec& spec) {
  Out o;
  o.Put(GR_MAT_SIGNATURE);
  o.Put(GR_MAT_VERSION);
  const uint32_t textures = spec.info.textures;
  o.Chunk(GR_CHUNK_GRMT, [&] {
    o.b.insert(o.b.end(), {1, uint8_t(textures), 0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 4; ++i) o.Put(~0u);
  });
  // The stage a device without programs falls back on: the first texture.
  o.Chunk(GR_CHUNK_GRSN, [&] {
    o.Put(1);
    const size_t fields = o.Reserve(20);
    const uint32_t values[5] = {0, 0, 0xFFFFFFFFu, 0, 0};
    for (int a = 0; a < 5; ++a) {
      o.Rel(fields + 4 * a, o.b.size());
      o.Put(values[a]);
    }
  });
  o.Chunk(GR_CHUNK_DX9S, [&] {
    o.Put(spec.samplers);
    const size_t samplerField = o.Reserve(4);
    o.Put(2);
    const size_t programField = o.Reserve(4);
    o.Put(1);
    const size_t techniqueField = o.Reserve(4);
    // Samplers: clamped, bilinear (point where a pass reads texel centres), no mip levels.
    const size_t samplerTable = o.Reserve(4 * size_t(spec.samplers));
    o.Rel(samplerField, samplerTable);
    for (uint32_t i = 0; i < spec.samplers; ++i) {
      const size_t rec = o.Reserve(12);
      o.Rel(samplerTable + 4 * i, rec);
      o.Set(rec, i < textures ? i : 0);
      o.Set(rec + 4, 5);
      o.Rel(rec + 8, o.Put(1u << HOST_GFX_SAMP_ADDRESSU | 1u << HOST_GFX_SAMP_ADDRESSV | 1u << HOST_GFX_SAMP_MAGFILTER |
                           1u << HOST_GFX_SAMP_MINFILTER | 1u << HOST_GFX_SAMP_MIPFILTER));
      const uint32_t filter = i == 0 && spec.pointFirst ? 1u : 2u;
      for (uint32_t v : {3u, 3u, filter, filter, 0u}) o.Put(v);
    }
    const size_t programTable = o.Reserve(8);
    o.Rel(programField, programTable);
    const PostProcMaterialProgram* programs[2] = {&spec.vertex, &spec.pixel};
    for (uint32_t i = 0; i < 2; ++i) {
      const size_t rec = o.Reserve(28);
      o.Rel(programTable + 4 * i, rec);
      WriteProgram(o, rec, *programs[i]);
    }
    const size_t techniqueTable = o.Reserve(4);
    o.Rel(techniqueField, techniqueTable);
    const size_t tech = o.Reserve(28);
    o.Rel(techniqueTable, tech);
    o.Set(tech, GrMatFourCc("TECH"));
    o.Rel(tech + 8, o.Text("low"));  // any shader level from 1 up
    o.Set(tech + 16, 1);
    o.Set(tech + 24, 0x0101 | 0x0101u << 16);  // vertex and pixel programs of version 1.1
    const size_t passTable = o.Reserve(4);
    o.Rel(tech + 20, passTable);
    const size_t pass = o.Reserve(52);
    o.Rel(passTable, pass);
    o.Set(pass, GrMatFourCc("PASS"));
    // The motion blur blends by its alpha; the others replace.
    uint32_t mask = 1u << HOST_GFX_RS_ALPHABLENDENABLE;
    if (spec.blend) mask |= 1u << HOST_GFX_RS_SRCBLEND | 1u << HOST_GFX_RS_DESTBLEND;
    const size_t block = o.Put(mask);
    o.Put(0);
    if (spec.blend) {
      o.Put(5);  // SRCBLEND: source alpha
      o.Put(6);  // DESTBLEND: one minus source alpha
    }
    o.Put(spec.blend ? 1 : 0);
    o.Set(pass + 8, uint32_t((o.b.size() - block) / 4));
    o.Rel(pass + 12, block);
    o.Set(pass + 16, spec.samplers);
    const size_t list = o.b.size();
    for (uint32_t i = 0; i < spec.samplers; ++i) o.Put(i);
    o.Rel(pass + 20, list);
    o.Set(pass + 24, 1);  // pixel program
    o.Set(pass + 28, 0);  // vertex program
    o.Set(pass + 44, kNoDepth);
    o.Set(pass + 32, 0);
    o.Rel(pass + 36, o.b.size());
    o.Rel(pass + 40, o.b.size());
  });
  return o.b;
}

}  // namespace

const PostProcPassInfo& PostProcPassGetInfo(PostProcPass pass) { return Spec(pass).info; }

const std::vector<uint8_t>& PostProcPassImage(PostProcPass pass) {
  static std::array<std::vector<uint8_t>, POSTPROC_PASS_COUNT> images;
  const PassSpec& spec = Spec(pass);
  std::vector<uint8_t>& image = images[pass];
  if (image.empty()) image = MakeImage(spec);
  return image;
}
