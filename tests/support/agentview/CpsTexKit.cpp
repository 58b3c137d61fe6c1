/*
 * Makes textures and texture files with predictable texels, so that painted composites can be
 * compared with what went in. Picture functions compute a colour from a position alone; the
 * fixtures write such pictures to an in-memory archive, build models with blank composite
 * textures, and read results back. The painting fixture adds components that it owns and releases
 * before the renderer goes down. Pixel work runs without a frame budget during a test, and the
 * budget is restored afterwards for others.
 */
#include "support/agentview/CpsTexKit.h"

#include "Base/rtl/MemApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsTexInternal.h"
#include "support/content/ContentPartTexture.h"

#include <algorithm>

// Alpha counts as a channel too. 0xFF102030 and 0xFF122030 are near at tolerance 2 but not at 1.
bool CpsKitNear(uint32_t a, uint32_t b, uint32_t tolerance) {
  for (uint32_t sh = 0; sh < 32; sh += 8) {
    // The channels become signed before the subtraction, so a smaller first value gives a negative
    // difference instead of wrapping.
    const int d = int(a >> sh & 0xFF) - int(b >> sh & 0xFF);
    if (uint32_t(d < 0 ? -d : d) > tolerance) return false;
  }
  return true;
}

namespace {
const uint32_t kCpsKitPartHues[8] = {0xC87850, 0x5078C8, 0x50A050, 0xB0B040, 0xA050A0, 0x40A0A0, 0xC05050, 0x808080};
}  // namespace

uint32_t CpsKitPartTexel(uint32_t component, uint32_t blitId, uint32_t x, uint32_t y) {
  // Components eight apart share a hue: 0 and 8 look alike.
  const uint32_t hue = kCpsKitPartHues[component % 8];
  // Blit id 0 gets squares of 16 texels; the others get diagonal bands, light where x + y is 0 to
  // 11, dark from 12 to 23.
  const bool dark = blitId == 0 ? ((x / 16 + y / 16) & 1) : ((x + y) / 12 & 1);
  uint32_t out = 0xFF000000u;
  // Dark texels keep three quarters of each channel: hue 0xC87850 becomes 0x965A3C.
  for (uint32_t sh = 0; sh < 24; sh += 8) out |= ((hue >> sh & 0xFF) * (dark ? 3 : 4) / 4) << sh;
  return out;
}

uint32_t CpsKitRoundMask(uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
  // Offsets are scaled by the sides, so the mask is an ellipse on an oblong picture. The limit
  // 0.09 is 0.3 squared: on 64 x 64 the radius is 19.2 texels. Alpha is full inside and zero
  // outside, over the same grey.
  const float dx = (float(x) - width / 2.0f) / width, dy = (float(y) - height / 2.0f) / height;
  return (dx * dx + dy * dy < 0.09f ? 0xFF000000u : 0) | 0x808080u;
}

bool CpsKitPartSize(uint32_t sex, uint32_t blitId, uint32_t component, uint32_t* width, uint32_t* height) {
  uint32_t box[4];
  // On failure the outputs are left untouched, which lets a caller preset its own default.
  // Otherwise a box 100 wide gives 128, one of 64 stays 64, and one of 3 gives 4.
  if (!CpsComponentBounds(1, sex, blitId, component, box)) return false;
  *width = *height = 4;
  while (*width < box[2] - box[0]) *width <<= 1;
  while (*height < box[3] - box[1]) *height <<= 1;
  return true;
}

void CpsTexKit::SetUp() {
  GrFileFixture::SetUp();
  GrTextureSetUnpackBudget(0);
}

void CpsTexKit::TearDown() {
  EXPECT_EQ(GrTex2dTestPendingCount(), 0u);  // no work left waiting for another test's files
  // The caches hold textures, so they are emptied while the renderer is still up.
  CpsFreeTextureCaches();
  GrFileFixture::TearDown();
  GrTextureSetUnpackBudget(1);
  GrTex2dBudgetResetHook(0);  // the frame's budget as a frame starts it
}

void CpsTexKit::PutTexture(uint32_t id, PixelFormat format, uint32_t width, uint32_t height, uint32_t levels,
                           const ContentTexelFn& texel) {
  m_archive.Add(id, 0, ContentPartTexture(format, width, height, levels, texel));
}

HModel CpsTexKit::CompositeModel(uint32_t lowRes, uint32_t fill) {
  const float origin[3] = {0, 0, 0};
  HModel model = Keep(ModelCreateSimple(u"", origin));
  for (uint32_t blit = 0; blit < 3; ++blit) {
    HGrTexture t = CpsCreateCompositeTexture(blit, lowRes, GR_TEX_MODIFIABLE);
    uint32_t width, height;
    ConstCompositeTextureSize(blit, &width, &height);
    // Each step of lowRes halves the sides, matching the composite texture made above so that the
    // copy covers it whole.
    const ImgSize s{width >> lowRes, height >> lowRes};
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, s, 1, nullptr);
    std::fill_n(static_cast<uint32_t*>(mem[0]), size_t(s.width) * s.height, fill);
    HGrTexture solid = GrTextureCreate(mem, PIXEL_ARGB8888, s, 1, 0);
    MemFree(mem);
    GrTextureCopy(t, {0, 0}, solid, 0);
    HandleClose(solid);
    ModelSetSlotTexture(model, blit, t);
    // The model's slot keeps the texture from here on; this handle is no longer needed.
    HandleClose(t);
  }
  return model;
}

HGrTexture CpsTexKit::Slot(HModel model, uint32_t blitId) {
  HGrTexture t = nullptr;
  ModelGetSlot(model, blitId, &t, nullptr);
  return t ? Keep(t) : nullptr;
}

uint32_t CpsTexKit::Levels(HGrTexture texture) {
  uint32_t size[2], levels, flags;
  GrTexCbGetSize(GrTexGetId(GrTexFromHandle(texture)), size, &levels, &flags);
  return levels;
}

CpsKitPicture CpsTexKit::Read(HGrTexture texture, uint32_t level) {
  CpsKitPicture p;
  p.argb = TextureTexels(texture, &p.width, &p.height, level);
  return p;
}

// ---- Painting through the layout -------------------------------------------------------------
void CpsPaintKit::TearDown() {
  // Components let go of their textures before the base fixture counts pending work and shuts the
  // renderer down.
  DropComponents();
  CpsTexKit::TearDown();
}

CompositeComponent* CpsPaintKit::NewComponent() {
  auto* c = new CompositeComponent;
  CpsComponentInit(c);
  components_.push_back(c);
  return c;
}

// Pointers from NewComponent are dead after this. Components are reset before the caches are
// emptied, so a test can call it midway and have part files read afresh.
void CpsPaintKit::DropComponents() {
  for (CompositeComponent* c : components_) {
    CpsComponentReset(c);
    delete c;
  }
  components_.clear();
  CpsFreeTextureCaches();
}

void CpsPaintKit::PutParts(uint32_t sex, uint32_t blitId, uint32_t component, bool mask) {
  // Textures have sides of powers of two: the box at the picture's top left.
  uint32_t w = 64, h = 64;
  // The answer is ignored on purpose: a component without a box keeps the 64 x 64 set above.
  CpsKitPartSize(sex, blitId, component, &w, &h);
  const PixelFormat format = blitId == MODEL_TEX_BLITID_SKIN ? PIXEL_DXT1 : PIXEL_DXT5;
  for (uint32_t low = 0; low < 2; ++low) {
    // The seed differs for each component, blit id and resolution: component 2, blit id 1, low
    // resolution gives 16 + 2 + 1 = 19. Its files are 61090 and 61091, with masks at 61094 and
    // 61095.
    const uint32_t seed = component * 8 + blitId * 2 + low;
    PutTexture(CpsPaintPictureFile(component, blitId) + low, format, w >> low, h >> low, 1,
               [seed](uint32_t x, uint32_t y, uint32_t) { return ContentExactBlockColour(seed, x / 4, y / 4); });
    if (mask)
      PutTexture(CpsPaintMaskFile(component, blitId) + low, PIXEL_DXT5, w >> low, h >> low, 1,
                 [](uint32_t x, uint32_t y, uint32_t) { return CpsPaintMaskTexel(x, y); });
  }
}

HGrTexture CpsPaintKit::Part(uint32_t file, uint32_t lowRes) {
  return CpsCacheGetTexture(file, lowRes ? CPS_CACHE_LOW_RES : CPS_CACHE_SYNTHESIZE, nullptr);
}

CpsKitPicture CpsPaintKit::Coloured(HGrTexture source, const CpsColour* colour) {
  // The colour is applied to a duplicate, so the source, which the cache may share, keeps its
  // texels.
  HGrTexture copy = Keep(GrTextureDuplicate(source));
  colour->Apply(copy);
  return Read(copy);
}
