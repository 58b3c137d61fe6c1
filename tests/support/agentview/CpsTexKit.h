#pragma once
// The composite textures' fixture: the renderer fixture with an in-memory
// archive as the default archive, pixel work run at once (no per-frame
// budget), part texture files put into the archive, models carrying blank
// composite textures, and textures read back as ARGB 8888 after their
// pending work ran. Both texture caches are emptied at the end.
#include "Engine/Image/ImgApi.h"
#include "Engine/Model/MdlApi.h"
#include "support/content/ContentPartTexture.h"
#include "support/graphics/GrFileFixture.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

struct CpsKitPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
  uint32_t At(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x]; }
};

// Whether two colours differ by at most `tolerance` in every channel.
bool CpsKitNear(uint32_t a, uint32_t b, uint32_t tolerance);

// Part pictures to look at: checks of two shades of the component's hue on
// the skin (blit id 0), stripes on armour.
uint32_t CpsKitPartTexel(uint32_t component, uint32_t blitId, uint32_t x, uint32_t y);
// A round mask over the middle of a `width` x `height` picture.
uint32_t CpsKitRoundMask(uint32_t width, uint32_t height, uint32_t x, uint32_t y);
// The sides of a part picture: the powers of two (at least 4) over the
// component's box in profession 1's layout for the sex and blit id; false
// when the layout gives the component no box there.
bool CpsKitPartSize(uint32_t sex, uint32_t blitId, uint32_t component, uint32_t* width, uint32_t* height);

class CpsTexKit : public GrFileFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts a part texture file into the archive (replacing one of that id).
  void PutTexture(uint32_t id, PixelFormat format, uint32_t width, uint32_t height, uint32_t levels,
                  const ContentTexelFn& texel);
  // A model whose texture slots 0-2 hold composite textures (CpsCreateCompositeTexture
  // with flags 0x40) filled with `fill`; closed at the end.
  HModel CompositeModel(uint32_t lowRes, uint32_t fill);
  // The model's texture of a blit id (a new handle, closed at the end), null when none.
  HGrTexture Slot(HModel model, uint32_t blitId);
  // A texture's level as ARGB 8888, after its pending work ran (no texels
  // while it has no pixels; the size is then the one a device reads).
  static CpsKitPicture Read(HGrTexture texture, uint32_t level = 0);
  static uint32_t Levels(HGrTexture texture);
};

// Parts painted through the layout of profession 1: each component's picture
// and mask files of a blit id, and components released at the end.
struct CompositeComponent;
class CpsColour;
// A part's file ids: the picture and its mask of a component's blit id (each
// with its low-resolution file at id + 1).
inline uint32_t CpsPaintPictureFile(uint32_t component, uint32_t blitId) {
  return 61000 + component * 40 + blitId * 10;
}
inline uint32_t CpsPaintMaskFile(uint32_t component, uint32_t blitId) {
  return CpsPaintPictureFile(component, blitId) + 4;
}
// The mask lets the colour through on blocks whose x + y is odd.
inline uint32_t CpsPaintMaskTexel(uint32_t x, uint32_t y) {
  return ((x / 4 + y / 4) & 1 ? 0xFF000000u : 0) | 0x808080u;
}

class CpsPaintKit : public CpsTexKit {
 protected:
  void TearDown() override;
  // A new empty component, reset at the end.
  CompositeComponent* NewComponent();
  // Resets and forgets every component, and empties the texture caches.
  void DropComponents();
  // The component's picture (a block of its own colour every 4 x 4 texels,
  // DXT1 for the skin, DXT5 for the rest) and, when asked, mask files of a
  // blit id at full and low resolution; the picture's sides are the powers
  // of two over the component's box in profession 1's layout for the sex.
  void PutParts(uint32_t sex, uint32_t blitId, uint32_t component, bool mask);
  // A new reference to a part file's texture as a component takes it.
  static HGrTexture Part(uint32_t file, uint32_t lowRes);
  // What a texture looks like with a colour applied.
  CpsKitPicture Coloured(HGrTexture source, const CpsColour* colour);

 private:
  std::deque<CompositeComponent*> components_;
};
