#include "support/agentview/CpsTexKit.h"

#include "Base/rtl/MemApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Model/MdlInstApi.h"
#include "Game/AgentView/CpsTexInternal.h"
#include "support/content/ContentPartTexture.h"

#include <algorithm>

bool CpsKitNear(uint32_t a, uint32_t b, uint32_t tolerance) {
  for (uint32_t sh = 0; sh < 32; sh += 8) {
    const int d = int(a >> sh & 0xFF) - int(b >> sh & 0xFF);
    if (uint32_t(d < 0 ? -d : d) > tolerance) return false;
  }
  return true;
}

void CpsTexKit::SetUp() {
  GrFileFixture::SetUp();
  GrTextureSetUnpackBudget(0);
}

void CpsTexKit::TearDown() {
  EXPECT_EQ(GrTex2dTestPendingCount(), 0u);  // no work left waiting for another test's files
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
    const ImgSize s{width >> lowRes, height >> lowRes};
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, s, 1, nullptr);
    std::fill_n(static_cast<uint32_t*>(mem[0]), size_t(s.width) * s.height, fill);
    HGrTexture solid = GrTextureCreate(mem, PIXEL_ARGB8888, s, 1, 0);
    MemFree(mem);
    GrTextureCopy(t, {0, 0}, solid, 0);
    HandleClose(solid);
    ModelSetSlotTexture(model, blit, t);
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

void CpsKitRunTextureQueue(HGrTexture texture) {
  // A device's read runs the texture's own work, reading the files it waits
  // for; work queued behind another texture's runs in the frame's upkeep.
  const uint32_t id = GrTexGetId(GrTexFromHandle(texture));
  uint32_t size[2], levels, flags;
  for (int pass = 0; pass < 64; ++pass) {
    GrTexCbGetSize(id, size, &levels, &flags);
    if (!GrTex2dTestPendingCount()) break;
    GrTex2dUpkeepHook(0);
  }
}

CpsKitPicture CpsTexKit::Read(HGrTexture texture, uint32_t level) {
  CpsKitRunTextureQueue(texture);
  const uint32_t id = GrTexGetId(GrTexFromHandle(texture));
  uint32_t size[2], levels, flags;
  GrTexCbGetSize(id, size, &levels, &flags);
  CpsKitPicture p;
  p.width = std::max(1u, size[0] >> level);
  p.height = std::max(1u, size[1] >> level);
  p.argb.resize(size_t(p.width) * p.height);
  DdiTextureBlt(id, p.argb.data(), PIXEL_ARGB8888, p.width * 4, level);
  return p;
}
