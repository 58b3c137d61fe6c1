// Solid-colour textures and materials for the dimmer and the solid
// background, weak so that the renderer's own builders replace them.
#include "Engine/Frame/FrContentInternal.h"

[[gnu::weak]] HGrTexture GrBuildSolidTextureEx(uint32_t argb, uint32_t textureFlags) {
  ImgLevelTable image = GrImageAlloc(PIXEL_ARGB8888, {4, 4}, 3, nullptr);
  const uint32_t texels[3] = {16, 4, 1};
  for (uint32_t level = 0; level < 3; ++level)
    for (uint32_t i = 0; i < texels[level]; ++i) static_cast<uint32_t*>(image[level])[i] = argb;
  HGrTexture texture = GrTextureCreate(image, PIXEL_ARGB8888, {4, 4}, 3, textureFlags);
  GrImageFree(image);
  return texture;
}

[[gnu::weak]] HGrMaterial GrBuildSolidMaterial(uint32_t argb, uint32_t creatorFlags, uint32_t textureFlags) {
  HGrTexture texture = GrBuildSolidTextureEx(argb, textureFlags);
  const uint32_t op = (argb >> 24) == 255 ? 0 : 7;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, creatorFlags, 0);
  HandleClose(texture);
  return material;
}
