// Composite painting: the eight components of a full-resolution player
// composite (profession 1, sex 0) painted into its skin and armour textures
// until the texture queue is empty, against a plain pipeline over the same
// rectangles and pixels (libsquish decoding of each picture and mask, the
// colour applied in floats, the masked blend, stb_dxt coding each
// destination block); and the full-size stand-in synthesized from a 256 x 256
// DXT5 low-resolution file, against libsquish decoding, stb_image_resize to
// 512 x 512 and stb_dxt coding of the top level with the file's levels below.
// Beside them, for context: a full-resolution player composite with five
// items built from nothing, with the painting time of the same run
// (cps/build/player-vs-paint: the painting is one step of the build; no other
// code builds a player, so the row has no verdict).
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsApi.h"
#include "AgentView/CpsBaseInternal.h"
#include "AgentView/CpsDataInternal.h"
#include "AgentView/CpsPlayerInternal.h"
#include "AgentView/CpsTexInternal.h"
#include "support/BenchCompare.h"
#include "support/BenchMapScene.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentPartTexture.h"

#include <benchmark/benchmark.h>

#include <squish.h>
#include <stb_dxt.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// This libsquish build spreads DecompressImage over OpenMP threads; the
// comparison is of one thread against one thread.
extern "C" void omp_set_num_threads(int) __attribute__((weak));

namespace {

constexpr uint32_t kCpbProfession = 1, kCpbSex = 0;
constexpr uint32_t kCpbFiles = 0x3F800;     // part pictures and masks
constexpr uint32_t kCpbSynthFile = 0x3F900; // its low-resolution file at + 1
// The mean time of one painting in the last run of cps/paint/full/ours (the
// one the summary reports), in milliseconds; infinity until it ran. The
// figure beside cps/build/player-vs-paint.
double g_cpbPaintMs = std::numeric_limits<double>::infinity();
const float kCpbColours[2][5] = {{0.05f, 1.1f, 2.4f, 0.9f, 1.0f}, {-0.1f, 1.0f, 4.2f, 1.2f, 1.0f}};

uint32_t CpbFile(uint32_t component, uint32_t blitId, bool mask) {
  return kCpbFiles + component * 16 + blitId * 4 + mask * 2;
}

uint32_t CpbArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

uint32_t CpbPow2(uint32_t v) {
  uint32_t p = 4;
  while (p < v) p <<= 1;
  return p;
}

// One component's picture of a blit id: its file bytes, its box in the
// composite texture and whether it is tinted through a mask.
struct CpbPart {
  uint32_t component = 0, blitId = 0;
  uint32_t width = 0, height = 0;  // of the picture
  uint32_t box[4] = {};
  ContentBytes picture, mask;      // DDS files; mask empty when none
  const float* colour = nullptr;   // none: copied plainly
};

// The world of both sides: the parts and their files in an archive in memory.
struct CpbScene {
  BenchMapScene scene;
  std::vector<CpbPart> parts;

  CpbScene() {
    GrTextureSetUnpackBudget(0);
    for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) {
      for (uint32_t blit = 0; blit < 2; ++blit) {
        CpbPart p;
        p.component = c;
        p.blitId = blit;
        if (!CpsComponentBounds(kCpbProfession, kCpbSex, blit, c, p.box)) continue;
        p.width = CpbPow2(p.box[2] - p.box[0]);
        p.height = CpbPow2(p.box[3] - p.box[1]);
        const uint32_t seed = c * 2 + blit;
        p.picture = ContentPartTexture(blit ? PIXEL_DXT5 : PIXEL_DXT1, p.width, p.height, 1,
                                       [seed](uint32_t x, uint32_t y, uint32_t) {
                                         return CpbArgb(255, x * 7 + seed * 40, y * 5 + seed * 20, (x ^ y) + seed);
                                       });
        // Skin pictures tinted through a round mask, armour of items 1 and 4 dyed whole.
        if (blit == 0 || c == 1 || c == 4) p.colour = kCpbColours[blit];
        if (blit == 0) {
          const uint32_t w = p.width, h = p.height;
          p.mask = ContentPartTexture(PIXEL_DXT5, w, h, 1, [w, h](uint32_t x, uint32_t y, uint32_t) {
            const float dx = (float(x) - w / 2.0f) / w, dy = (float(y) - h / 2.0f) / h;
            return (dx * dx + dy * dy < 0.09f ? 0xFF000000u : 0) | 0x808080u;
          });
        }
        scene.archive.Add(CpbFile(c, blit, false), 0, p.picture);
        if (!p.mask.empty()) scene.archive.Add(CpbFile(c, blit, true), 0, p.mask);
        parts.push_back(std::move(p));
      }
    }
  }
  ~CpbScene() {
    CpsFreeTextureCaches();
    GrTextureSetUnpackBudget(1);
  }
};

// Runs the texture's queued work, reading the files it waits for, until the
// renderer's queue is empty.
void CpbRunQueue(HGrTexture texture) {
  const uint32_t id = GrTexGetId(GrTexFromHandle(texture));
  uint32_t size[2], levels, flags;
  for (int pass = 0; pass < 64; ++pass) {
    GrTexCbGetSize(id, size, &levels, &flags);
    if (!GrTex2dTestPendingCount()) return;
    GrTex2dUpkeepHook(0);
  }
}

void CpbPaintOurs(benchmark::State& state) {
  CpbScene s;
  const float origin[3] = {0, 0, 0};
  HModel model = ModelCreateSimple(u"", origin);
  for (uint32_t blit = 0; blit < 3; ++blit) {
    HGrTexture t = CpsCreateCompositeTexture(blit, 0, GR_TEX_MODIFIABLE);
    ModelSetSlotTexture(model, blit, t);
    HandleClose(t);
  }
  CompositeComponent comps[CPS_COMPONENT_COUNT];
  for (CompositeComponent& c : comps) CpsComponentInit(&c);
  for (const CpbPart& p : s.parts) {
    CompositeComponent& c = comps[p.component];
    const uint32_t picture = p.blitId ? CPS_TEX_ARMOUR : CPS_TEX_SKIN;
    c.textures[picture] = CpsCacheGetTexture(CpbFile(p.component, p.blitId, false), CPS_CACHE_SYNTHESIZE, nullptr);
    if (!p.mask.empty())
      c.textures[picture + 1] = CpsCacheGetTexture(CpbFile(p.component, p.blitId, true), CPS_CACHE_SYNTHESIZE, nullptr);
    if (p.colour) {
      c.flags |= p.blitId ? CPS_COMP_TINT_ARMOUR : CPS_COMP_TINT_SKIN;
      CpsColour*& slot = p.blitId ? c.colourA : c.colourB;
      delete slot;
      slot = CpsColourFromDye(p.colour);
    }
  }
  HGrTexture targets[2];
  for (uint32_t blit = 0; blit < 2; ++blit) ModelGetSlot(model, blit, &targets[blit], nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (uint32_t c = 0; c < CPS_COMPONENT_COUNT; ++c) CpsComponentBlit(&comps[c], model, kCpbProfession, kCpbSex, c, 0);
    for (HGrTexture t : targets) CpbRunQueue(t);
  }
  if (state.iterations()) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    g_cpbPaintMs = ms / double(state.iterations());
  }
  for (HGrTexture t : targets) HandleClose(t);
  for (CompositeComponent& c : comps) CpsComponentReset(&c);
  HandleClose(model);
}

// The colour record as the image library builds its matrix, applied in floats.
struct CpbMatrix {
  float m[12];
  explicit CpbMatrix(const float* v) {
    ImgColorMatrix x;
    ImgColorMatrixIdentity(&x);
    ImgColorMatrixBrightnessContrast(&x, v[0], v[1]);
    ImgColorMatrixHueSaturation(&x, v[2], v[3], v[4]);
    std::memcpy(m, x.m, sizeof m);
  }
  void Apply(const uint8_t* rgba, float out[3]) const {
    const float b = rgba[2], g = rgba[1], r = rgba[0];
    for (int row = 0; row < 3; ++row) {
      const float* k = m + row * 4;
      out[2 - row] = std::clamp(k[0] * b + k[1] * g + k[2] * r + k[3], 0.0f, 255.0f);  // r, g, b
    }
  }
};

void CpbPaintRef(benchmark::State& state) {
  CpbScene s;
  if (omp_set_num_threads) omp_set_num_threads(1);
  uint32_t sizes[2][2];
  for (uint32_t blit = 0; blit < 2; ++blit) ConstCompositeTextureSize(blit, &sizes[blit][0], &sizes[blit][1]);
  std::vector<uint8_t> dest[2] = {std::vector<uint8_t>(size_t(sizes[0][0]) * sizes[0][1] / 2),
                                  std::vector<uint8_t>(size_t(sizes[1][0]) * sizes[1][1])};
  std::vector<std::unique_ptr<CpbMatrix>> matrices;
  for (const CpbPart& p : s.parts) matrices.push_back(p.colour ? std::make_unique<CpbMatrix>(p.colour) : nullptr);
  std::vector<uint8_t> picture, mask;
  const size_t kDdsHeader = 128;
  for (auto _ : state) {
    for (size_t i = 0; i < s.parts.size(); ++i) {
      const CpbPart& p = s.parts[i];
      const int flags = p.blitId ? squish::kDxt5 : squish::kDxt1;
      picture.resize(size_t(p.width) * p.height * 4);
      squish::DecompressImage(picture.data(), int(p.width), int(p.height), p.picture.data() + kDdsHeader, flags);
      if (!p.mask.empty()) {
        mask.resize(picture.size());
        squish::DecompressImage(mask.data(), int(p.width), int(p.height), p.mask.data() + kDdsHeader, squish::kDxt5);
      }
      const uint32_t destWidth = sizes[p.blitId][0], blockBytes = p.blitId ? 16 : 8;
      uint32_t count = 0;
      const ConstRect* rects = ConstCompositeRects(kCpbProfession, kCpbSex, p.blitId, p.component, &count);
      for (uint32_t r = 0; r < count; ++r) {
        for (uint32_t by = rects[r].top; by < rects[r].bottom; by += 4) {
          for (uint32_t bx = rects[r].left; bx < rects[r].right; bx += 4) {
            uint8_t block[64];
            for (uint32_t t = 0; t < 16; ++t) {
              const size_t at = (size_t(by + t / 4 - p.box[1]) * p.width + (bx + t % 4 - p.box[0])) * 4;
              const uint8_t* src = &picture[at];
              uint8_t* out = &block[t * 4];
              std::memcpy(out, src, 4);
              if (!matrices[i]) continue;
              float c[3];
              matrices[i]->Apply(src, c);
              const float a = p.mask.empty() ? 1.0f : mask[at + 3] / 255.0f;
              for (int k = 0; k < 3; ++k) out[k] = uint8_t(src[k] + (c[k] - src[k]) * a + 0.5f);
            }
            uint8_t* d = &dest[p.blitId][(size_t(by / 4) * (destWidth / 4) + bx / 4) * blockBytes];
            stb_compress_dxt_block(d, block, p.blitId ? 1 : 0, STB_DXT_NORMAL);
          }
        }
      }
    }
    benchmark::DoNotOptimize(dest[0].data());
    benchmark::DoNotOptimize(dest[1].data());
  }
}

XQ_BENCH_PAIR("cps/paint/full", 0.25, CpbPaintOurs, CpbPaintRef);

// ---- Synthesis ------------------------------------------------------------------------------------

ContentBytes CpbSynthFile() {
  return ContentPartTexture(PIXEL_DXT5, 256, 256, 9, [](uint32_t x, uint32_t y, uint32_t k) {
    return CpbArgb(x * 3 + k * 50, x + y, y * 2 + k * 30, x ^ y);
  });
}

void CpbSynthOurs(benchmark::State& state) {
  CpbScene s;
  s.scene.archive.Add(kCpbSynthFile + 1, 0, CpbSynthFile());
  for (auto _ : state) {
    HGrTexture t = CpsCacheSynthesize(kCpbSynthFile + 1);
    if (!t) state.SkipWithError("no texture synthesized");
    HandleClose(t);
  }
}

void CpbSynthRef(benchmark::State& state) {
  if (omp_set_num_threads) omp_set_num_threads(1);
  const ContentBytes file = CpbSynthFile();
  const uint8_t* levels = file.data() + 128;
  const size_t levelBytes = file.size() - 128;
  std::vector<uint8_t> top(256 * 256 * 4), big(512 * 512 * 4), out(512 * 512 + levelBytes);
  for (auto _ : state) {
    squish::DecompressImage(top.data(), 256, 256, levels, squish::kDxt5);
    stbir_resize_uint8(top.data(), 256, 256, 0, big.data(), 512, 512, 0, 4);
    for (uint32_t by = 0; by < 512; by += 4)
      for (uint32_t bx = 0; bx < 512; bx += 4) {
        uint8_t block[64];
        for (uint32_t row = 0; row < 4; ++row) std::memcpy(&block[row * 16], &big[((by + row) * 512 + bx) * 4], 16);
        stb_compress_dxt_block(&out[(by / 4 * 128 + bx / 4) * 16], block, 1, STB_DXT_NORMAL);
      }
    std::memcpy(&out[512 * 512], levels, levelBytes);
    benchmark::DoNotOptimize(out.data());
  }
}

XQ_BENCH_PAIR("cps/synth/256", 0.25, CpbSynthOurs, CpbSynthRef);

// ---- A player built from nothing -----------------------------------------------------------------

// The content builder's catalogue for the profession in the scene's archive
// (models in both of the forms a download leaves), the catalogue loaded; the
// parts' texture files are the pictures (and skin masks) of their components
// that cps/paint/full paints. The catalogue's records hold armour pictures
// and masks for sex 0, no skin pictures.
struct CpbBuildScene : CpbScene {
  CpbBuildScene() {
    MsCliStartup();
    const ContentCompositeCatalogue c = ContentCompositeCatalogueForProfession(kCpbProfession);
    for (const ContentArchiveStream& f : ContentCompositeCatalogueStreams(c)) scene.archive.Add(f.id, f.stream, f.bytes);
    CpsLoadData();
    for (uint32_t id = 1; id < CONTENT_CATALOGUE_RECORDS; ++id) {
      const CompositeRecord* r = CpsDataGetRecord(id);
      if (!r || CpsComponentOf(id) >= CPS_COMPONENT_COUNT) continue;
      for (const CpbPart& p : parts) {
        if (p.component != CpsComponentOf(id)) continue;
        const uint32_t field = CPS_FIELD_TEXTURE_SEX0 + (p.blitId ? CPS_TEX_ARMOUR : CPS_TEX_SKIN);
        if (r->fields[field]) scene.archive.Add(r->fields[field], 0, p.picture);
        if (r->fields[field + 1] && !p.mask.empty()) scene.archive.Add(r->fields[field + 1], 0, p.mask);
      }
    }
  }
  ~CpbBuildScene() {
    CpsShutdown();
    MsCliShutdown();
  }
};

// Each build: the composite made, five items (kinds 14-18) put on, polled
// until complete and its composite textures' painting run; then released
// and the texture caches emptied (untimed), so the next build reads its
// part textures again. Model definitions stay cached, as in the program.
void CpbBuildPlayer(benchmark::State& state) {
  CpbBuildScene s;
  const float origin[3] = {0, 0, 0};
  const uint32_t appearance = ChCliPackField(3, kCpbProfession) | ChCliPackField(6, kCpbSex);
  const auto t0 = std::chrono::steady_clock::now();
  double paused = 0;
  for (auto _ : state) {
    HModel model = nullptr;
    HCompositePlayer player = CpsCreatePlayer(0, 0, appearance, origin, &model, nullptr);
    for (uint32_t k = 0; k < 5; ++k) CpsSetItem(player, CONTENT_CATALOGUE_ITEM + k, 0, 0);
    for (int poll = 0; poll < 64 && CpsPendingFirst(); ++poll) CpsPollComposites();
    if (CpsPendingFirst()) state.SkipWithError("the player is still pending after 64 polls");
    for (uint32_t blit = 0; blit < 2; ++blit) {
      HGrTexture t = nullptr;
      ModelGetSlot(model, blit, &t, nullptr);
      if (t) CpbRunQueue(t);
      HandleCloseSafe(t);
    }
    const auto p0 = std::chrono::steady_clock::now();
    state.PauseTiming();
    HandleClose(model);
    HandleClose(player);
    CpsFreeTextureCaches();
    state.ResumeTiming();
    paused += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0).count();
  }
  if (!state.iterations()) return;
  const double ms =
      (std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() - paused) /
      double(state.iterations());
  if (g_cpbPaintMs < std::numeric_limits<double>::infinity()) {
    BenchCompareFigures("cps/build/player-vs-paint", ms, g_cpbPaintMs, 0, false, "ms");
  } else {
    BenchShowFigure("cps/build/player-vs-paint", ms, "ms");
  }
}

// One run of a fixed count (the smoke run's too), so the row is the mean of all of them.
BENCHMARK(CpbBuildPlayer)->Name("cps/build/player-vs-paint/each")->Unit(benchmark::kMillisecond)->Iterations(16);

}  // namespace
