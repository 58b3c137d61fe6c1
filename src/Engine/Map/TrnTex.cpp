// The terrain's texture set: its setters (a changed lighting value rebuilds
// the live chunks' lighting, a changed mode or variant their textures), the
// texture detail with the process-wide sampler flags, and the shine and
// light constants of the terrain programs.
#include "Engine/Map/TrnLightApi.h"
#include "Engine/Map/TrnTerrainApi.h"
#include "Engine/Map/TrnTexFileApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
// Keeps the lighting, shine and overlay settings of one terrain's texture set and passes their
// changes on. A lighting, mode or variant setter compares with the stored value first, so
// repeating a value costs nothing, and a change queues a refresh over terrain->update.rect.
// Without a terrain the values are just stored. TrnTexInit comes before the setters and
// TrnTexDestroy after them, since the TrnTex owns its handles and its set. Shine and light values
// go to the device as named vector constants, whose ids are cached in globals.
void CopyNames(const wchar* names, Array<wchar>* out) {
  out->SetCount(0);
  if (names) {
    const wchar* p = names;
    // Names stand back to back, each with its own terminator, and an empty name ends the list. p
    // stops on that last terminator: "a", "bc" gives 5 units here, and the Add below makes it 6.
    while (*p) {
      while (*p) ++p;
      ++p;
    }
    out->Append(names, uint32_t(p - names));
  }
  // Added for a null list too, so the result is a valid empty list and not an empty array.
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
void RefreshTextures(TrnTex* tex) {
  if (tex->terrain) TrnRefresh(tex->terrain, tex->terrain->update.rect, 1);
}
// A value the materials depend on changes between two flushes, so that no
// running texture task mixes the old and the new.
void ChangeFlushed(TrnTex* tex, uint32_t* field, uint32_t value) {
  // This return also spares the two flushes below, which a repeated value would otherwise cost.
  if (*field == value) return;
  if (tex->terrain) TrnFlushTasks(tex->terrain);
  *field = value;
  RefreshTextures(tex);
  // The refresh has just queued work for the new value; this second flush deals with it before the
  // setter returns.
  if (tex->terrain) TrnFlushTasks(tex->terrain);
}
}  // namespace

void TrnTexInit(TrnTex* tex, TrnTerrain* terrain) {
  *tex = TrnTex();
  // The assignment above overwrites handles without releasing them, so tex must be new or already
  // destroyed.
  tex->terrain = terrain;
  TrnTexSetDetail(tex, uint32_t(TrnPrefsGet(2)));
  if (PropIsInteractive()) tex->black = GrBuildSolidTexture(0x00000000);
}

void TrnTexDestroy(TrnTex* tex) {
  HandleReleaseIfSet(&tex->overlay);
  HandleReleaseIfSet(&tex->black);
  HandleReleaseIfSet(&tex->shineTexture);
  // Abandoning parks the colour image in one of the set's work slots or frees it, so it has to run
  // while the set still exists.
  TrnTexAbandon(tex);
  tex->lightWork.FreeStorage();
  TrnTexSetDestroy(tex->set);
  *tex = TrnTex();
}

void TrnTexSetDetail(TrnTex* tex, uint32_t detail) {
  EDASSERTMSG(detail <= 4, "TrnTex");
  tex->detail = detail;
  // The flags are one global: with several terrains the last call decides for all of them. Details
  // 0 to 2 take the lower value, 3 and 4 the higher.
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
  // The early return relies on lightDir already matching the stored elevation.
  if (tex->elevation == radians) return;
  tex->elevation = radians;
  // A unit vector in the x-z plane: 0 radians gives (1, 0, 0), a quarter turn about (0, 0, 1).
  tex->lightDir[0] = std::cos(radians);
  tex->lightDir[1] = 0.0f;
  tex->lightDir[2] = std::sin(radians);
  RefreshLighting(tex);
}

void TrnTexSetShadeColour(TrnTex* tex, uint32_t colour565) {
  // Masked before doubling, else stray high bits would mix into the upper copy. 0xF800 is stored
  // as 0xF800F800, and that doubled form is what the comparison uses.
  colour565 &= 0xFFFF;
  const uint32_t both = colour565 | colour565 << 16;
  if (tex->shadeColour == both) return;
  tex->shadeColour = both;
  RefreshLighting(tex);
}

// Scales the three channels by one factor so that the largest becomes fraction of 255, which keeps
// the hue. With fraction 0.15, (100, 200, 50) has m = 0.784 and becomes (19, 38, 10).
void ColourLimitBrightness(uint8_t bgr[3], float fraction) {
  uint8_t top = bgr[0];
  if (bgr[1] > top) top = bgr[1];
  if (bgr[2] > top) top = bgr[2];
  const float m = float(top) / 255.0f;
  // Colours already dark enough stay untouched. For a fraction of 0 or more this also returns on
  // black, where m is 0 and the division below would fail.
  if (!(fraction < m)) return;
  for (int i = 0; i < 3; ++i) bgr[i] = uint8_t(std::lround(float(bgr[i]) * fraction / m));
}

void TrnTexSetShadeColourRgb(TrnTex* tex, uint8_t b, uint8_t g, uint8_t r) {
  uint8_t bgr[3] = {b, g, r};
  ColourLimitBrightness(bgr, 0.15f);
  // Rescales 8 bits to 5 or 6 with rounding. After the limit a channel is at most 38, so blue and
  // red reach at most 5 of 31 and green 9 of 63; (19, 38, 10) packs to 0x0922.
  const uint32_t b5 = (bgr[0] * 31u + 128) / 255, g6 = (bgr[1] * 63u + 128) / 255, r5 = (bgr[2] * 31u + 128) / 255;
  TrnTexSetShadeColour(tex, r5 << 11 | g6 << 5 | b5);
}

void TrnTexSetMode(TrnTex* tex, uint32_t mode) {
  EDASSERTMSG(mode <= 1, "TrnTex");
  ChangeFlushed(tex, &tex->mode, mode);
}

void TrnTexSetVariant(TrnTex* tex, uint32_t variant) {
  EDASSERTMSG(variant <= 1, "TrnTex");
  ChangeFlushed(tex, &tex->variant, variant);
}

void TrnTexSetOverlay(TrnTex* tex, HandleRec* texture) {
  // Duplicated before the old handle is released, so that passing the texture already held cannot
  // end it in between. Null clears the overlay.
  HandleRec* held = texture ? HandleDuplicate(texture) : nullptr;
  HandleReleaseIfSet(&tex->overlay);
  tex->overlay = held;
  RefreshTextures(tex);
}

void TrnSetOverlayMode(TrnTerrain* terrain, uint32_t mode) {
  EDASSERTMSG(terrain && terrain->busy == 0, "TrnTex");
  TrnTexSetMode(&terrain->tex, mode);
}

void TrnSetOverlayTexture(TrnTerrain* terrain, HandleRec* texture) {
  EDASSERTMSG(terrain && terrain->busy == 0, "TrnTex");
  TrnTexSetOverlay(&terrain->tex, texture);
}

void TrnTexSetShine(TrnTex* tex, const wchar* file, float strength, float scale, float nScale, float height) {
  tex->shineStrength = strength;
  tex->shineScale = scale;
  tex->shineNScale = nScale;
  tex->shineHeight = height;
  // A null or empty name leaves the array empty, without even a terminator; the load below tests
  // the count for that.
  tex->shineFile.SetCount(0);
  if (file && *file) {
    const wchar* p = file;
    while (*p) ++p;
    tex->shineFile.Append(file, uint32_t(p - file));
    tex->shineFile.Add(0);
  }
  HandleReleaseIfSet(&tex->shineTexture);
  if (tex->shineFile.Count() && PropIsInteractive()) tex->shineTexture = GrTextureLoad(tex->shineFile.Data(), 0);
  // Without a device the values are just stored, and TrnTexSetShineConstants has to be called once
  // there is one.
  if (GrDeviceExists()) TrnTexSetShineConstants(tex);
}

namespace {
// Ids of named constants, looked up on first use and kept (game thread).
struct ConstantId {
  const char* name;
  uint32_t id = ~0u;
  uint32_t Get() {
    // ~0u marks an id not yet looked up. Waiting for first use keeps graphics calls out of the
    // construction of these globals.
    if (id == ~0u) id = GrMatConstGetId(name);
    return id;
  }
};
ConstantId g_shinyScale{"trnShinyScale"}, g_shinyStrength{"trnShinyStrength"}, g_shinyHeight{"trnShinyHeight"},
    g_nScale{"trnNScale"}, g_const0{"trnConst0"}, g_shinyStep{"trnShinyStep"}, g_lightAmbient{"lightAmbient"},
    g_lightLit{"lightDiffusePlusAmbient"};

void SetVector(ConstantId* id, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  GrDeviceSetVector(nullptr, id->Get(), v);
}
}  // namespace

void TrnTexSetShineConstants(const TrnTex* tex) {
  // The program gets the reciprocal, so a scale of 4 is sent as 0.25; 0 is sent as 0 to avoid the
  // division.
  const float scale = tex->shineScale != 0.0f ? 1.0f / tex->shineScale : 0.0f;
  SetVector(&g_shinyScale, scale, scale, scale, scale);
  const float s = tex->shineStrength;
  SetVector(&g_shinyStrength, s, s, s, s);
  // A height of 0 would divide by zero: the steepest finite step keeps the
  // shine on ground at or below 0 and off above it.
  const float height = tex->shineHeight != 0.0f ? -1.0f / (2.0f * tex->shineHeight) : -FLT_MAX;
  SetVector(&g_shinyHeight, height, 0, 0, 0);
  SetVector(&g_nScale, tex->shineNScale, 0, 0, 0);
  SetVector(&g_const0, 1, 0, 0, 0);
  SetVector(&g_shinyStep, -0.472f, 17.857141f, -2.0f, 3.0f);
}

namespace {
void LightConstantValues(const uint8_t diffuse[3], float diffuseScale, const uint8_t ambient[3], float ambientScale,
                         const float lightDir[3], float ambientOut[4], float litOut[4]) {
  // Colours are b, g, r; the constants r, g, b, 1.
  for (int c = 0; c < 3; ++c) {
    const float a = float(ambient[2 - c]) * ambientScale / 255.0f;
    ambientOut[c] = a;
    // Diffuse counts by the z part of the light direction alone, and the sum is capped at 1.
    // Ambient 128 at scale 0.5 gives 0.251; diffuse 200 at scale 1 with z 0.5 adds 0.392, so lit
    // is 0.643.
    litOut[c] = std::min(1.0f, a + float(diffuse[2 - c]) * diffuseScale * lightDir[2] / 255.0f);
  }
  ambientOut[3] = litOut[3] = 1.0f;
}
}  // namespace

void TrnTexSetLightConstants(const uint8_t diffuse[3], float diffuseScale, const uint8_t ambient[3],
                             float ambientScale, const float lightDir[3]) {
  float a[4], lit[4];
  LightConstantValues(diffuse, diffuseScale, ambient, ambientScale, lightDir, a, lit);
  GrDeviceSetVector(nullptr, g_lightAmbient.Get(), a);
  GrDeviceSetVector(nullptr, g_lightLit.Get(), lit);
}

void TrnTexSetFiles(TrnTex* tex, const wchar* names) {
  // The set keeps its own copy of the list, while loading reads the caller's. No chunk refresh is
  // queued here.
  CopyNames(names, &tex->files);
  TrnTexLoadFiles(tex, names);
}

