// The framework's flat models: quads, textured quads, nine-grids and
// patterned outlines, and the cache of textures named by file.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Graphics/GrTransApi.h"

#include <cmath>
#include <new>

namespace {

// Turns rectangles into flat models at z 0. Each builder fills vertex and index arrays on the
// stack, picks or makes a material, and hands all of it to FrModelBuildModel, which returns a
// model for the caller to own. FrBuildQuad leaves the caller's material open, while the other
// builders close the one they made once the model exists. Textures named by file come from a
// shared cache that holds their handles until FrModelFreeAll, so code that gets one must not close
// it.
constexpr uint32_t kFormat = 257;  // position and one texture-coordinate pair
constexpr uint32_t kTextureFlags = 48;
constexpr uint32_t kFrModelMaterialFlags = 0x3E0;

struct Vertex {
  float x, y, z, u, v;
};
// The vertices go to GrGeosetCreate as raw memory described only by kFormat, so padding or an
// extra field would shift what it reads.
static_assert(sizeof(Vertex) == 20);

// Owns its copy of the name and the texture handle; both are released in FrModelFreeAll.
struct CachedTexture {
  wchar* name;
  HGrTexture texture;
  HashLink link;
};
// Textures are kept for the framework's life: every repaint of a decoration
// asks for them again.
Hash<CachedTexture>& Cache() {
  static Hash<CachedTexture> cache(HASH_LINK_OFFSET(CachedTexture, link));
  return cache;
}

HGrModel FrModelBuildModel(const Vertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                    HGrMaterial material) {
  HGrGeoset geoset = GrGeosetCreate(vertexCount, kFormat, const_cast<Vertex*>(vertices), indexCount,
                                    const_cast<uint16_t*>(indices), 0);
  EDASSERTMSG(geoset, "FrModel: geoset not created");
  const HandleRec* geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  EDASSERTMSG(model, "FrModel: model not created");
  GrModelSetTag(model, FR_MODEL_TAG);
  GrModelSetLayer(model, FR_MODEL_RENDER_LAYER);
  GrTransIdentity(GR_STACK_OBJECT);
  GrModelSetTransform(model, 0);
  // Only the local handle is given up, after the model has been created from the geoset.
  HandleClose(geoset);
  return model;
}

// The hash and the comparison must agree on which names are equal, or a name would miss its record
// and load again.
HGrTexture CachedTextureOf(const wchar* name) {
  uint32_t hash = StrHashIW(name);
  Hash<CachedTexture>& cache = Cache();
  CachedTexture* rec = cache.Find(hash, [name](const CachedTexture& t) { return StrCmpIW(t.name, name) == 0; });
  if (rec) return rec->texture;
  HGrTexture texture = GrTextureLoad(name, kTextureFlags);
  EDASSERTMSG(texture, "FrModel: texture not loaded");
  rec = new (MEMALLOC(sizeof(CachedTexture), 0)) CachedTexture{StrDupW(name), texture, {}};
  cache.Add(rec, hash);
  return texture;
}

}  // namespace

// Texture coordinate a belongs to the top left corner and b to the bottom right: y grows upwards
// while v grows downwards, hence b.y at y0.
HGrModel FrBuildQuad(const FrRect& r, Vec2 a, Vec2 b, HGrMaterial material) {
  const Vertex v[4] = {{r.x0, r.y0, 0, a.x, b.y}, {r.x1, r.y0, 0, b.x, b.y},
                       {r.x0, r.y1, 0, a.x, a.y}, {r.x1, r.y1, 0, b.x, a.y}};
  static const uint16_t kIndices[6] = {0, 2, 1, 1, 2, 3};
  return FrModelBuildModel(v, 4, kIndices, 6, material);
}

HGrMaterial FrTextureMaterial(const wchar* texture, uint32_t stageOp, uint32_t stageFlags) {
  HGrTexture tex = CachedTextureOf(texture);
  // The bits 0x12 are added unless the caller passes GR_STAGE_EXTRA_BLEND_ALPHA; then its flags go
  // through unchanged.
  uint32_t flags = (stageFlags & GR_STAGE_EXTRA_BLEND_ALPHA) ? stageFlags : stageFlags | 0x12;
  return GrMaterialCreate(1, &tex, &stageOp, &flags, nullptr, nullptr, kFrModelMaterialFlags, stageOp >= 13 ? 12 : 0);
}

HGrModel FrBuildTexturedQuad(const FrRect& r, const wchar* texture, const uint32_t texSize[2], const uint32_t offset[2],
                             const uint32_t size[2], uint32_t stageOp, uint32_t stageFlags) {
  float tw = float(texSize[0]), th = float(texSize[1]);
  // Half a texel, taken off each side so that sampling stays within the chosen cell. With a
  // texture 64 wide, offset 16 and size 16, u runs from 0.2578 to 0.4922 instead of 0.25 to 0.5.
  // Both texture dimensions must be nonzero.
  float hu = 0.5f / tw, hv = 0.5f / th;
  float u0 = float(offset[0]) / tw + hu, u1 = float(offset[0] + size[0]) / tw - hu;
  float vt = float(offset[1]) / th + hv, vb = float(offset[1] + size[1]) / th - hv;
  const Vertex v[4] = {{r.x0, r.y0, 0, u0, vb}, {r.x1, r.y0, 0, u1, vb},
                       {r.x1, r.y1, 0, u1, vt}, {r.x0, r.y1, 0, u0, vt}};
  static const uint16_t kIndices[6] = {0, 2, 1, 0, 3, 2};
  HGrMaterial material = FrTextureMaterial(texture, stageOp, stageFlags | 0x180);
  HGrModel model = FrModelBuildModel(v, 4, kIndices, 6, material);
  HandleClose(material);
  return model;
}

HGrModel FrBuildNineGrid(const FrRect& r, const float m[4], const wchar* texture, const uint32_t texSize[2],
                         uint32_t stageOp, uint32_t stageFlags) {
  float tw = float(texSize[0]), th = float(texSize[1]);
  float hu = 0.5f / tw, hv = 0.5f / th;
  float x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
  // A rectangle given right to left or top to bottom is drawn mirrored; the margins then step the
  // other way, so the inner edges still lie between the outer ones.
  bool flippedX = x0 >= x1, flippedY = y0 >= y1;
  float xl = flippedX ? x0 - m[0] : x0 + m[0], xr = flippedX ? x1 + m[2] : x1 - m[2];
  float yb = flippedY ? y0 - m[1] : y0 + m[1], yt = flippedY ? y1 + m[3] : y1 - m[3];
  float ul, ur, vb, vt;
  // True while the inner edges keep the order of the outer ones. For x from 0 to 12 with margins 8
  // and 16, xl is 8 and xr is -4, so the other branch puts both at 4, with ul 4 / tw and ur 1 - 8
  // / tw. Two zero margins never get there, so the division has a nonzero sum.
  if ((xl >= xr) == flippedX) {
    ul = hu + (1 - 2 * hu) * m[0] / tw;
    ur = hu + (1 - 2 * hu) * (1 - m[2] / tw);
  } else {
    // Narrower than its borders: both inner edges meet where the margins
    // divide the width, and the border texels are cut, not squeezed.
    float f = x0 + m[0] / (m[0] + m[2]) * (x1 - x0);
    xl = xr = f;
    ul = std::fabs(f - x0) / tw;
    ur = 1 - std::fabs(x1 - f) / tw;
  }
  if ((yt <= yb) == flippedY) {
    vb = hv + (1 - 2 * hv) * (1 - m[3] / th);
    vt = hv + (1 - 2 * hv) * m[1] / th;
  } else {
    float g = y0 + m[1] / (m[1] + m[3]) * (y1 - y0);
    yb = yt = g;
    vb = 1 - std::fabs(y1 - g) / th;
    vt = std::fabs(g - y0) / th;
  }
  const float hu1 = 1 - hu, hv1 = 1 - hv;
  // Four vertices for each corner cell, in the order bottom left, bottom right, top right, top
  // left; the edge and centre cells reuse them.
  const Vertex v[16] = {
      {x0, y0, 0, hu, hv1}, {xl, y0, 0, ul, hv1}, {xl, yb, 0, ul, vb},  {x0, yb, 0, hu, vb},
      {xr, y0, 0, ur, hv1}, {x1, y0, 0, hu1, hv1}, {x1, yb, 0, hu1, vb}, {xr, yb, 0, ur, vb},
      {xr, yt, 0, ur, vt},  {x1, yt, 0, hu1, vt},  {x1, y1, 0, hu1, hv}, {xr, y1, 0, ur, hv},
      {x0, yt, 0, hu, vt},  {xl, yt, 0, ul, vt},   {xl, y1, 0, ul, hv},  {x0, y1, 0, hu, hv},
  };
  // Two triangles for each of the nine cells, so reordering the vertices means rewriting this
  // table.
  static const uint16_t kIndices[54] = {0, 2,  1,  0,  3,  2,  1,  7,  4,  1,  2,  7,  2,  8,  7,  2,  13, 8,
                                        3, 13, 2,  3,  12, 13, 4,  6,  5,  4,  7,  6,  7,  9,  6,  7,  8,  9,
                                        8, 10, 9,  8,  11, 10, 12, 14, 13, 12, 15, 14, 13, 11, 8,  13, 14, 11};
  HGrMaterial material = FrTextureMaterial(texture, stageOp, stageFlags | 0x180);
  HGrModel model = FrModelBuildModel(v, 16, kIndices, 54, material);
  HandleClose(material);
  return model;
}

HGrModel FrBuildOutline(const FrRect& r, uint32_t argb, uint32_t pattern) {
  ImgLevelTable image = GrImageAlloc(PIXEL_ARGB8888, {32, 32}, 1, nullptr);
  auto* texels = static_cast<uint32_t*>(image[0]);
  // Bit 0 of the pattern is the first texel along an edge; clear bits become fully transparent.
  for (uint32_t i = 0; i < 32; ++i) texels[i] = (pattern >> i) & 1 ? argb : 0;
  // Identical rows make the result independent of v, which stays 0 on every vertex.
  for (uint32_t row = 1; row < 32; ++row)
    for (uint32_t i = 0; i < 32; ++i) texels[row * 32 + i] = texels[i];
  HGrTexture texture = GrTextureCreate(image, PIXEL_ARGB8888, {32, 32}, 1, kTextureFlags);
  GrImageFree(image);
  const uint32_t op = 7, flags = 0x400312;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, kFrModelMaterialFlags, 0);
  HandleClose(texture);
  // One texel per unit of length: an edge 80 long runs u from 0 to 2.5.
  float w = (r.x1 - r.x0) / 32, h = (r.y1 - r.y0) / 32;
  // Bottom, top, left and right edge, two vertices each. Corners are not shared because u follows
  // x on one edge and y on the other.
  const Vertex v[8] = {{r.x0, r.y0, 0, 0, 0}, {r.x1, r.y0, 0, w, 0}, {r.x0, r.y1, 0, 0, 0}, {r.x1, r.y1, 0, w, 0},
                       {r.x0, r.y0, 0, 0, 0}, {r.x0, r.y1, 0, h, 0}, {r.x1, r.y0, 0, 0, 0}, {r.x1, r.y1, 0, h, 0}};
  // One degenerate triangle per edge, which the stage flags draw as its line.
  static const uint16_t kIndices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
  HGrModel model = FrModelBuildModel(v, 8, kIndices, 12, material);
  HandleClose(material);
  return model;
}

void FrModelFreeAll() {
  Hash<CachedTexture>& cache = Cache();
  // Takes the first record afresh each time, since the loop frees the one it holds. Removal comes
  // before the release because the hash link lives inside the record, and the destructor is called
  // by hand because the record was built with placement new in MEMALLOC memory. A later request
  // simply loads its texture again.
  while (CachedTexture* rec = cache.First()) {
    cache.Remove(rec);
    HandleClose(rec->texture);
    MemFree(rec->name);
    rec->~CachedTexture();
    MemFree(rec);
  }
}
