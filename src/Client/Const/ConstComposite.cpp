// Composite textures: the body slot of each item kind, the textures' sizes
// and formats, and where each slot's picture goes.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

uint32_t ConstCompositeSlotOfKind(uint32_t kind) {
  EDASSERT(kind < 20);
  return kConstCompositeSlots[kind];
}

void ConstCompositeTextureSize(uint32_t region, uint32_t* width, uint32_t* height) {
  EDASSERT(region < 6);
  *width = kConstCompositeSizes[region][0];
  *height = kConstCompositeSizes[region][1];
}

uint32_t ConstCompositeFormat(uint32_t region) {
  EDASSERT(region < 6);
  return kConstCompositeFormats[region];
}

const ConstRect* ConstCompositeRects(uint32_t profession, uint32_t sex, uint32_t region, uint32_t slot,
                                     uint32_t* count) {
  EDASSERT(profession < CONST_PROFESSION_COUNT && sex < 2 && region < 6 && slot < 8);
  const ConstCompositeLayout& layout = kConstCompositeLayouts[profession][sex][region];
  *count = layout.offsets[slot + 1] - layout.offsets[slot];
  return layout.rects + layout.offsets[slot];
}
