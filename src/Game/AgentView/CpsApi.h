#pragma once
// The composite items of the agent view: items whose look is drawn from
// several archive files. Null (AvNull.cpp) until the view's composite module
// is built.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdint>

void CpsItemChanged(uint32_t itemId);
// Appends the archive file ids of the listed composite items to `fileIds`.
void CpsCollectManifest(uint32_t count, const uint32_t* compositeIds, Array<uint32_t>* fileIds);
// Appends the archive file ids of every composite item to `fileIds`.
void CpsAddAllComposites(Array<uint32_t>* fileIds);
// Draws a composite data block onto a texture in a colour.
void CpsBlitTexture(HGrTexture texture, uint32_t zero, const void* dataBlock, uint32_t colourIndex);
