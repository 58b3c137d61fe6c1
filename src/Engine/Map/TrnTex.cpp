// The terrain's texture set: its setters (a changed lighting value rebuilds
// the live chunks' lighting), the texture detail with the process-wide
// sampler flags, and texture task stage 5. The materials and the texture
// files come with the chunk texture work.
#include "Engine/Map/TrnLightApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexFileApi.h"

#include "Base/rtl/AssertApi.h"

#include <cmath>

namespace {
void CopyNames(const wchar* names, Array<wchar>* out) {
  out->SetCount(0);
  if (names) {
    const wchar* p = names;
    while (*p) {
      while (*p) ++p;
      ++p;
    }
    out->Append(names, uint32_t(p - names));
  }
  out->Add(0);
}
}  // namespace

namespace {
constexpr uint32_t kSamplerFlags = 384;
constexpr uint32_t kSamplerFlagsHigh = 8576;  // from detail 3 on
uint32_t g_samplerFlags = kSamplerFlags;

// The live chunks rebuild their lighting: light and texture tasks.
void RefreshLighting(TrnTex* tex) {
  if (tex->terrain) TrnRefresh(tex->terrain, tex->terrain->update.rect, 2);
}
}  // namespace

void TrnTexInit(TrnTex* tex, TrnTerrain* terrain) {
  *tex = TrnTex();
  tex->terrain = terrain;
  TrnTexSetDetail(tex, uint32_t(TrnPrefsGet(2)));
}

void TrnTexDestroy(TrnTex* tex) {
  TrnTexSetDestroy(tex->set);
  *tex = TrnTex();
}

void TrnTexSetDetail(TrnTex* tex, uint32_t detail) {
  EDASSERTMSG(detail <= 4, "TrnTex");
  tex->detail = detail;
  g_samplerFlags = detail >= 3 ? kSamplerFlagsHigh : kSamplerFlags;
}

uint32_t TrnTexSamplerFlags() { return g_samplerFlags; }

void TrnTexSetAmbient(TrnTex* tex, float level) {
  if (tex->ambient == level) return;
  tex->ambient = level;
  RefreshLighting(tex);
}

void TrnTexSetDiffuse(TrnTex* tex, float level) {
  if (tex->diffuse == level) return;
  tex->diffuse = level;
  RefreshLighting(tex);
}

void TrnTexSetElevation(TrnTex* tex, float radians) {
  if (tex->elevation == radians) return;
  tex->elevation = radians;
  tex->lightDir[0] = std::cos(radians);
  tex->lightDir[1] = 0.0f;
  tex->lightDir[2] = std::sin(radians);
  RefreshLighting(tex);
}

void TrnTexSetShadeColour(TrnTex* tex, uint32_t colour565) {
  colour565 &= 0xFFFF;
  const uint32_t both = colour565 | colour565 << 16;
  if (tex->shadeColour == both) return;
  tex->shadeColour = both;
  RefreshLighting(tex);
}

void ColourLimitBrightness(uint8_t bgr[3], float fraction) {
  uint8_t top = bgr[0];
  if (bgr[1] > top) top = bgr[1];
  if (bgr[2] > top) top = bgr[2];
  const float m = float(top) / 255.0f;
  if (!(fraction < m)) return;
  for (int i = 0; i < 3; ++i) bgr[i] = uint8_t(std::lround(float(bgr[i]) * fraction / m));
}

void TrnTexSetShadeColourRgb(TrnTex* tex, uint8_t b, uint8_t g, uint8_t r) {
  uint8_t bgr[3] = {b, g, r};
  ColourLimitBrightness(bgr, 0.15f);
  const uint32_t b5 = (bgr[0] * 31u + 128) / 255, g6 = (bgr[1] * 63u + 128) / 255, r5 = (bgr[2] * 31u + 128) / 255;
  TrnTexSetShadeColour(tex, r5 << 11 | g6 << 5 | b5);
}

void TrnTexSetVariant(TrnTex* tex, uint32_t variant) {
  EDASSERT(variant <= 1);
  tex->variant = variant;
}

void TrnTexSetShine(TrnTex* tex, const wchar* file, float strength, float scale, float nScale, float height) {
  tex->shineStrength = strength;
  tex->shineScale = scale;
  tex->shineNScale = nScale;
  tex->shineHeight = height;
  tex->shineFile.SetCount(0);
  if (file && *file) {
    const wchar* p = file;
    while (*p) ++p;
    tex->shineFile.Append(file, uint32_t(p - file));
    tex->shineFile.Add(0);
  }
}

void TrnTexSetFiles(TrnTex* tex, const wchar* names) {
  CopyNames(names, &tex->files);
  TrnTexLoadFiles(tex, names);
}

// ---- Stage 5 ---------------------------------------------------------------------------------
// The light and colour textures and the material come with the materials;
// until then the finish costs nothing and drops the work images.

int32_t TrnTexFinishNear(TrnTex* tex, TrnTerrain*, int64_t*) {
  TrnTexLightDrop(tex);
  return 1;
}
int32_t TrnTexFinishFar(TrnTex* tex, TrnTerrain*, int64_t*) {
  TrnTexAbandon(tex);
  return 1;
}
