// The map windows' model builders: a textured grid of tiles, the fade along a
// frame's edges, and a picture's icon quad.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Map/GmMapApi.h"

#include <vector>

namespace {
// Builds the models the map windows draw: flat quads at z 0 with one set of texture coordinates.
// The grid and edge builders take map pixels and negate y on the way to render space, so callers
// pass rects with y down. Each builder makes its texture or geometry, combines them into a model,
// then closes its own handles and returns the model to the caller. The icon builder is reached
// through a function table filled at static initialization.
constexpr uint32_t kGmMapModelFormat = GR_FVF_POSITION | GR_FVF_TEX0;  // x, y, z, u, v
constexpr uint32_t kGmMapMaterialFlags = 992;
constexpr uint32_t kGmMapPictureTextureFlags = GR_TEX_ONE_LEVEL;
constexpr uint32_t kGmMapEdgeCode = 15, kGmMapEdgeStage = 154, kGmMapEdgeSort = 15;
constexpr uint32_t kGmMapIconCode = 4, kGmMapIconStage = 2458, kGmMapIconSort = 11, kGmMapIconLayer = 6;

// The field order must match kGmMapModelFormat, position first and then the texture pair, as the
// arrays go to GrGeosetCreate raw.
struct GmMapModelVertex {
  float x, y, z, u, v;
};

// A quad from map-pixel corners (left, top) to (right, bottom), texture
// coordinates u0..u1 left to right and v0..v1 top to bottom.
HGrGeoset GmMapModelQuad(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1) {
  GmMapModelVertex v[4] = {{left, -top, 0, u0, v0},
                           {right, -top, 0, u1, v0},
                           {right, -bottom, 0, u1, v1},
                           {left, -bottom, 0, u0, v1}};
  // Two triangles share the diagonal from top left to bottom right.
  uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  return GrGeosetCreate(4, kGmMapModelFormat, v, 6, indices, 0);
}

// The edge's 16 vertices: the inner and outer corners on the full row, and
// each inner corner moved `width` inwards along x and along y on the empty row.
HGrGeoset GmMapEdgeGeoset(const GmMapRectF& in, const GmMapRectF& out, float width) {
  // Both values hit texel centres, the first row and the last, so filtering does not mix in a
  // neighbour. With a side of 8 they would be 0.0625 and 0.9375.
  constexpr float full = 0.5f / GM_MAP_EDGE_SIDE, none = (GM_MAP_EDGE_SIDE - 0.5f) / GM_MAP_EDGE_SIDE;
  // The ramp varies by row alone, so u can stay at the middle.
  const auto at = [](float x, float y, float v) { return GmMapModelVertex{x, -y, 0, 0.5f, v}; };
  // Corners run top left, top right, bottom right, bottom left: 0-3 inner, 4-7 outer. Inner corner
  // i has its point moved along x at 8 + 2i and along y at 9 + 2i; the index list relies on this
  // order.
  GmMapModelVertex v[16] = {
      at(in.left, in.top, full),             at(in.right, in.top, full),
      at(in.right, in.bottom, full),         at(in.left, in.bottom, full),
      at(out.left, out.top, full),           at(out.right, out.top, full),
      at(out.right, out.bottom, full),       at(out.left, out.bottom, full),
      at(in.left + width, in.top, none),     at(in.left, in.top + width, none),
      at(in.right - width, in.top, none),    at(in.right, in.top + width, none),
      at(in.right - width, in.bottom, none), at(in.right, in.bottom - width, none),
      at(in.left + width, in.bottom, none),  at(in.left, in.bottom - width, none),
  };
  // 16 triangles, two for each of the eight strips. A band runs from the full row at the edge to
  // the empty row `width` further in, while the frame's vertices all lie on the full row and so
  // keep one even value.
  uint16_t indices[48] = {
      // The band inside each inner edge: top, right, bottom, left.
      0, 1, 11, 0, 11, 9, 1, 2, 12, 1, 12, 10, 2, 3, 15, 2, 15, 13, 3, 0, 8, 3, 8, 14,
      // The frame between the outer and the inner rect.
      4, 5, 1, 4, 1, 0, 5, 6, 2, 5, 2, 1, 6, 7, 3, 6, 3, 2, 7, 4, 0, 7, 0, 3,
  };
  return GrGeosetCreate(16, kGmMapModelFormat, v, 48, indices, 0);
}
}  // namespace

GmMapModel GmMapGridModel(const GmMapRectF& rect, uint32_t cols, uint32_t rows, uint32_t texW, uint32_t texH,
                          uint32_t drop, const GmMapMaterial* materials) {
  // Refuses an empty grid and a drop that uses up the tile, since the unsigned texW - drop would
  // otherwise reach zero or wrap.
  if (cols == 0 || rows == 0 || texW <= drop || texH <= drop) return nullptr;
  // Map pixels per texel, taken from the width alone and used for the height too; rect.bottom is
  // not read. A 512 wide rect with 2 columns of 256 gives 1.
  const float unit = (rect.right - rect.left) / float(cols * texW);
  // `drop` texels are left out of each cell's size: with 256, a drop of 2 and unit 1, cells are
  // 254 apart.
  const float cellW = float(texW - drop) * unit, cellH = float(texH - drop) * unit;
  // Half a texel of inset keeps sampling off the tile's border, where filtering could show a seam.
  const float u0 = 0.5f / float(texW), v0 = 0.5f / float(texH);
  std::vector<const HandleRec*> geosets(size_t(cols) * rows);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < cols; ++x) {
      const float left = rect.left + float(x) * cellW, top = rect.top + float(y) * cellH;
      // Parts are numbered row by row, so `materials` must hold cols * rows entries in that same
      // order.
      geosets[x + cols * y] = GmMapModelQuad(left, top, left + cellW, top + cellH, u0, v0, 1 - u0, 1 - v0);
    }
  HGrModel model = GrModelCreate(cols * rows, geosets.data(), materials, nullptr, nullptr);
  for (const HandleRec* g : geosets) HandleCloseSafe(const_cast<HandleRec*>(g));
  return model;
}

GmMapModel GmMapEdgeModel(const GmMapRectF& inner, const GmMapRectF& outer, float width) {
  uint8_t texels[GM_MAP_EDGE_SIDE * GM_MAP_EDGE_SIDE];
  // Each row holds a single ramp value, so the fade runs along v.
  for (uint32_t row = 0; row < GM_MAP_EDGE_SIDE; ++row)
    for (uint32_t col = 0; col < GM_MAP_EDGE_SIDE; ++col) texels[row * GM_MAP_EDGE_SIDE + col] = GmMapEdgeRamp(row);
  void* levels[1] = {texels};
  // The texels live on this stack: the texture copies them.
  HGrTexture texture =
      GrTextureCreate(levels, PIXEL_L8, ImgSize{GM_MAP_EDGE_SIDE, GM_MAP_EDGE_SIDE}, 1, kGmMapPictureTextureFlags);
  const uint32_t code = kGmMapEdgeCode, stage = kGmMapEdgeStage;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kGmMapMaterialFlags, kGmMapEdgeSort);
  HandleCloseSafe(texture);
  const HandleRec* geoset = GmMapEdgeGeoset(inner, outer, width);
  HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
  HandleCloseSafe(const_cast<HandleRec*>(geoset));
  HandleCloseSafe(material);
  return model;
}

void GmMapEdgeModelRebuild(GmMapModel model, const GmMapRectF& inner, const GmMapRectF& outer, float width) {
  HGrGeoset geoset = GmMapEdgeGeoset(inner, outer, width);
  // Part 0 is the single part GmMapEdgeModel creates, so the model must come from there. Its
  // material stays, which spares a new ramp texture for each rebuild.
  GrModelSetPartGeoset(model, 0, geoset);
  HandleCloseSafe(geoset);
}

GmMapModel GmMapBuildIconModelOwn(const wchar* image) {
  HGrTexture texture = GrTextureLoad(image, kGmMapPictureTextureFlags);
  const uint32_t code = kGmMapIconCode, stage = kGmMapIconStage;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kGmMapMaterialFlags, kGmMapIconSort);
  HandleCloseSafe(texture);
  // One unit a side and centred on the origin, so a transform can place it by its middle and its
  // scale is the icon's size.
  const HandleRec* geoset = GrBuildQuadGeoset(-0.5f, -0.5f, 0.5f, 0.5f, 1, 0);
  HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
  HandleCloseSafe(const_cast<HandleRec*>(geoset));
  HandleCloseSafe(material);
  GrModelSetLayer(model, kGmMapIconLayer);
  return model;
}

namespace {
// The comma expression exists to run the registration during static initialization; the bool just
// gives it a variable to initialize.
const bool s_gmMapModelsFilled = (GmWindowsFill({.GmMapBuildIconModel = GmMapBuildIconModelOwn}), true);
}  // namespace
