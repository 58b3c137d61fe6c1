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
#include <functional>
#include <vector>

struct CpsKitPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
  uint32_t At(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x]; }
};

// Whether two colours differ by at most `tolerance` in every channel.
bool CpsKitNear(uint32_t a, uint32_t b, uint32_t tolerance);

// Runs the renderer's queue of pixel work until it is empty (the budget
// off), reading the files that the texture's work waits for.
void CpsKitRunTextureQueue(HGrTexture texture);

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
  // A texture's level as ARGB 8888, after its pending work ran.
  static CpsKitPicture Read(HGrTexture texture, uint32_t level = 0);
  static uint32_t Levels(HGrTexture texture);
};
