#pragma once
// Small standard objects made in code rather than loaded: a box, a flat disc,
// a capped cylinder and a quad as geosets or one-part models (vertex format
// 0x105: position, normal, one coordinate pair; 16-bit triangle lists), solid
// colour textures and materials, and text models of one line in a font.
// Broken caller contracts (corners out of order, too few or too many
// segments, a handle that is not a material) are fatal and give null.
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <cstdint>

struct GrBuildVertexRec {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
void GrBuildVertex(GrBuildVertexRec* out, const Vec3& position, const Vec3& normal, float u, float v);

// 26 vertices, 16 triangles: fans on the bottom and top, the texture once around the sides.
HGrGeoset GrBuildBox(const Vec3& minimum, const Vec3& maximum);
// n + 1 vertices in the plane z = centre.z; mode 1 maps the disc into the unit square.
HGrModel GrBuildDiscModel(const Vec3& centre, uint32_t segments, float radius, uint32_t mode, HGrMaterial material);
// 4n + 6 vertices: caps at z0 and z1 around (centre.x, centre.y) and a closed side band.
HGrGeoset GrBuildCylinderGeoset(const Vec3& centre, float z0, float z1, float radius, uint32_t segments);
HGrModel GrBuildCylinderModel(const Vec3& centre, float z0, float z1, float radius, uint32_t segments,
                              HGrMaterial material);
inline HGrGeoset GrBuildPolygonGeoset(const Vec3& centre, float z0, float z1, float radius, uint32_t segments) {
  return GrBuildCylinderGeoset(centre, z0, z1, radius, segments);
}
inline HGrModel GrBuildPolygonModel(const Vec3& centre, float z0, float z1, float radius, uint32_t segments,
                                    HGrMaterial material) {
  return GrBuildCylinderModel(centre, z0, z1, radius, segments, material);
}
// Mode 1: coordinates 0 to 1 with v up; otherwise -1 to 1.
HGrGeoset GrBuildQuadGeoset(float x0, float y0, float x1, float y1, uint32_t mode, float z);
HGrModel GrBuildQuadModel(float x0, float y0, float x1, float y1, uint32_t mode, float z, HGrMaterial material);
// One part; the model holds the only reference on its geoset.
HGrModel GrBuildModel(uint32_t vertexCount, const GrBuildVertexRec* vertices, uint32_t indexCount,
                      const uint16_t* indices, HGrMaterial material);

// Colours are 0xAARRGGBB. One 4 x 4 block: "DXT1" when opaque or fully
// transparent, else "DXT5"; `block` takes 16 bytes (8 used for "DXT1").
PixelFormat GrBuildSolidImage(uint32_t argb, uint32_t block[4]);
HGrTexture GrBuildSolidTextureEx(uint32_t argb, uint32_t textureFlags);
inline HGrTexture GrBuildSolidTexture(uint32_t argb) { return GrBuildSolidTextureEx(argb, 0); }
HGrTextureCube GrBuildSolidCubeTexture(uint32_t argb, uint32_t textureFlags);
// Combine code 0 when opaque, 7 (blend by texture alpha) otherwise.
HGrMaterial GrBuildSolidMaterial(uint32_t argb, uint32_t creatorFlags, uint32_t textureFlags);
inline HGrMaterial GrBuildSolidMaterialDefault(uint32_t argb) { return GrBuildSolidMaterial(argb, 0, 0); }

// The model of one line of text set in `font` at `size` (the caller's units
// per line height): origin is the lower left corner and depth, clip is left,
// bottom, right, top, colour is blue, green, red, alpha. One part per glyph
// page, on render layer 6.
HGrModel GrFontBuildModel(HGrFont font, const wchar* text, unsigned length, float size, const float origin[3],
                          const float clip[4], const unsigned char colour[4], unsigned flags);
