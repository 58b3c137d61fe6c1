/*
 * Tests the composite entry points over a loaded catalogue. SetUp puts the catalogue for
 * profession 1 into the archive and then loads it, after which Player can make composites. Read
 * and TakeTexel finish a texture's pending work before looking at its texels, and the picture
 * helpers supply solid colours and half masks whose results are easy to tell apart.
 */
#include "support/agentview/CpsApiKit.h"

#include "Client/Character/ChCliApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Model/MdlApi.h"
#include "support/agentview/CpsTexKit.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentPartTexture.h"

#include <gtest/gtest.h>

static_assert(CPS_API_KIT_ITEM == CONTENT_CATALOGUE_ITEM);

uint32_t CpsApiKitAppearance() { return ChCliPackField(3, 1); }

uint32_t CpsApiKitLiveCount() {
  uint32_t n = 0;
  for (CompositeBase* c = CpsLiveFirst(); c; c = CpsLiveNext(c)) ++n;
  return n;
}

bool CpsApiKitNear(uint32_t a, uint32_t b) { return CpsKitNear(a, b, 12); }

void CpsApiKit::SetUp() {
  CpsKit::SetUp();
  // The budget is global state, so TearDown sets it to 1 again.
  GrTextureSetUnpackBudget(0);
  PutCatalogue(ContentCompositeCatalogueForProfession(1));
  // Loading reads the archive, so the catalogue has to be there first.
  ASSERT_EQ(CpsLoadData(), 1);
}

void CpsApiKit::TearDown() {
  // The composite data goes while the fixture beneath it is still up.
  CpsShutdown();
  CpsKit::TearDown();
  GrTextureSetUnpackBudget(1);
  GrTex2dBudgetResetHook(0);
}

HCompositePlayer CpsApiKit::Player(HModel* model) {
  return CpsCreatePlayer(0, 0, CpsApiKitAppearance(), CPS_API_KIT_POSITION, model, nullptr);
}

std::vector<uint32_t> CpsApiKit::Read(HGrTexture t, uint32_t* width, uint32_t* height) {
  GrFixture::RunTextureWork(t);
  return Texels(t, width, height);
}

// Closes the caller's handle, so `t` must not be used afterwards. An empty read gives 0, the same
// as a texel of zero.
uint32_t CpsApiKit::TakeTexel(HGrTexture t, uint32_t* width) {
  const std::vector<uint32_t> texels = Read(t, width);
  HandleClose(t);
  return texels.empty() ? 0 : texels[0];
}

namespace {

ContentBytes CpsApiKitSolid(PixelFormat format, uint32_t argb) {
  return ContentPartTexture(format, 64, 64, 1, [argb](uint32_t, uint32_t, uint32_t) { return argb; });
}

ContentBytes CpsApiKitHalfMask(PixelFormat format) {
  // Columns 0 to 31 are opaque white and 32 to 63 are zero, so the edge falls on a border of the 4
  // x 4 blocks.
  return ContentPartTexture(format, 64, 64, 1,
                            [](uint32_t x, uint32_t, uint32_t) { return x < 32 ? 0xFFFFFFFFu : 0u; });
}

}  // namespace

void CpsApiKit::PutUiPictures() {
  archive.Add(54560, 0, CpsApiKitSolid(PIXEL_DXT3, CPS_API_KIT_DEFAULT_COLOUR));
  archive.Add(54561, 0, CpsApiKitHalfMask(PIXEL_DXT3));
  archive.Add(CPS_API_KIT_PICTURE_ONLY, MDL_STREAM_IMPOSTOR_IMAGE,
              CpsApiKitSolid(PIXEL_DXT3, CPS_API_KIT_PICTURE_COLOUR));
  PutMaskedPicture(CPS_API_KIT_MASKED, PIXEL_DXT3, PIXEL_DXT3);
}

void CpsApiKit::PutMaskedPicture(uint32_t file, PixelFormat pictureFormat, PixelFormat maskFormat) {
  archive.Add(file, MDL_STREAM_IMPOSTOR_IMAGE, CpsApiKitSolid(pictureFormat, CPS_API_KIT_PICTURE_COLOUR));
  archive.Add(file, MDL_STREAM_SECOND_PICTURE, CpsApiKitHalfMask(maskFormat));
}
