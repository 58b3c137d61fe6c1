// The visibility debug display, a developer view: boxes over the level-0
// cells around the eye coloured by their bit, and a map of the window's
// top-left 256 x 256 cells in the screen's corner, darkened where hidden.
// The renderer draws triangle lists only, so a box's twelve edges are thin
// upright ribbons.
#include "Engine/Map/MapVisApi.h"

#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapTerrainApi.h"
#include "Engine/Map/TrnMapApi.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kReach = 16;              // cells around the eye's cell
constexpr float kCell = 192.0f;
constexpr float kEdge = 6.0f;               // a ribbon's width
constexpr uint32_t kPartIndexLimit = 60000;
constexpr uint16_t kDryColour = 0x3391;      // at or below height 0
constexpr uint16_t kUnknownColour = 0x8410;  // a texture without a colour in the set
constexpr int32_t kQuadPixels = 256;

struct DebugState {
  HGrModel boxes = nullptr;
  HGrModel quad = nullptr;
  HGrTexture texture = nullptr;
  uint16_t texels[MAPVIS_DEBUG_SIDE * MAPVIS_DEBUG_SIDE];
};
DebugState s_debug;

// Blue, green, red, alpha bytes as 0xAARRGGBB.
constexpr uint32_t kColours[3] = {0xFF00FF00u /* seen */, 0xFFFF0000u /* hidden */, 0xFF0000FFu /* eye */};

struct BoxPart {
  Array<GrBuildVertexRec> vertices;
  Array<uint16_t> indices;
};

void Ribbon(BoxPart* part, const Vec3& a, const Vec3& b, const Vec3& side) {
  const uint16_t base = uint16_t(part->vertices.Count());
  const Vec3 p[4] = {Vec3Sum(a, side), {a.x - side.x, a.y - side.y, a.z - side.z}, Vec3Sum(b, side),
                     {b.x - side.x, b.y - side.y, b.z - side.z}};
  for (const Vec3& q : p) GrBuildVertex(part->vertices.AddNew(), q, {0, 0, -1}, 0, 0);
  const uint16_t ix[6] = {base, uint16_t(base + 1), uint16_t(base + 2),
                          uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 3)};
  part->indices.Append(ix, 6);
}

// The twelve edges of the box over [x0, x1] x [y0, y1] from z0 to z1.
void Box(BoxPart* part, float x0, float y0, float x1, float y1, float z0, float z1) {
  const Vec3 upright{0, 0, kEdge * 0.5f}, across{kEdge * 0.5f, 0, 0};
  for (float z : {z0, z1}) {
    Ribbon(part, {x0, y0, z}, {x1, y0, z}, upright);
    Ribbon(part, {x1, y0, z}, {x1, y1, z}, upright);
    Ribbon(part, {x1, y1, z}, {x0, y1, z}, upright);
    Ribbon(part, {x0, y1, z}, {x0, y0, z}, upright);
  }
  for (float x : {x0, x1})
    for (float y : {y0, y1}) Ribbon(part, {x, y, z0}, {x, y, z1}, across);
}

bool Bit(const uint32_t* grid, int32_t level, int32_t c, int32_t r) {
  const int32_t words = ((MAPVIS_CELLS >> level) + 31) / 32;
  return grid[r * words + c / 32] >> (c % 32) & 1;
}

void BuildBoxes(const MapVisWindow& w) {
  HandleCloseSafe(s_debug.boxes);
  s_debug.boxes = nullptr;
  const uint32_t* grid = MapGetVisibleList(0, 0, nullptr);
  // Per colour the parts filled so far; a new part starts before 16-bit indices would run out.
  Array<BoxPart*> parts;
  Array<uint32_t> colours;
  BoxPart* open[3] = {};
  for (int32_t r = w.eyeRow - kReach; r <= w.eyeRow + kReach; ++r) {
    for (int32_t c = w.eyeCol - kReach; c <= w.eyeCol + kReach; ++c) {
      if (r < 0 || c < 0 || r >= MAPVIS_CELLS || c >= MAPVIS_CELLS) continue;
      const float* e = MapVisHeightAt(c, r);
      // Walls beyond the map and the border have no ground to span.
      if (!std::isfinite(e[0]) || !std::isfinite(e[1]) || e[1] == MAPVIS_WALL) continue;
      const uint32_t k = c == w.eyeCol && r == w.eyeRow ? 2 : Bit(grid, 0, c, r) ? 0 : 1;
      if (!open[k] || open[k]->indices.Count() + 72 > kPartIndexLimit) {
        open[k] = new BoxPart;
        parts.Add(open[k]);
        colours.Add(kColours[k]);
      }
      const float x0 = w.originX + float(c) * kCell, y1 = w.originY - float(r) * kCell;
      Box(open[k], x0, y1 - kCell, x0 + kCell, y1, e[0], e[1]);
    }
  }
  Array<HandleRec*> geosets;
  Array<HGrMaterial> materials;
  for (uint32_t i = 0; i < parts.Count(); ++i) {
    BoxPart* p = parts[i];
    HGrGeoset g = GrGeosetCreate(p->vertices.Count(), GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEX0,
                                 p->vertices.Data(), p->indices.Count(), p->indices.Data(), 0);
    HGrMaterial m = g ? GrBuildSolidMaterialDefault(colours[i]) : nullptr;
    if (g && m) {
      geosets.Add(g);
      materials.Add(m);
    } else {
      HandleCloseSafe(g);
      HandleCloseSafe(m);
    }
    delete p;
  }
  if (geosets.Count())
    s_debug.boxes = GrModelCreate(geosets.Count(), geosets.Data(), materials.Data(), nullptr, nullptr);
  for (HandleRec* g : geosets) HandleClose(g);
  for (HGrMaterial m : materials) HandleClose(m);
}

uint16_t Darken(uint16_t c) { return uint16_t((c >> 1) & 0x7BEF); }

void BuildTexels(const MapVisWindow& w) {
  uint32_t colourCount = 0;
  const uint16_t* colours = MapTerrainGetTexInfo(&colourCount);
  TrnMapIter heights;
  TrnMapTexIter tex;
  const bool terrain = MapTerrainIterInit(&heights, 0, 0, 1, 1) && MapTerrainTexIterInit(&tex, 0, 0, 1, 1);
  const int32_t lastX = terrain ? int32_t(heights.map->w) : -1, lastY = terrain ? int32_t(heights.map->h) : -1;
  const uint32_t* level0 = MapGetVisibleList(0, 0, nullptr);
  const uint32_t* level4 = MapGetVisibleList(0, 4, nullptr);
  for (int32_t ty = 0; ty < MAPVIS_DEBUG_SIDE; ++ty) {
    for (int32_t tx = 0; tx < MAPVIS_DEBUG_SIDE; ++tx) {
      // The first of the texel's 2 x 2 vertices; none beyond the terrain.
      const int32_t x = w.firstCol + 2 * tx, y = w.firstRow + 2 * ty;
      uint16_t colour = 0;
      if (x >= 0 && y >= 0 && x <= lastX && y <= lastY) {
        const uint32_t index = *TrnTiledAt(tex.map, uint32_t(x), uint32_t(y));
        if (TrnHeightAt(&heights, x, y) >= 0.0f) {
          colour = kDryColour;
        } else {
          colour = index < colourCount ? colours[index] : kUnknownColour;
        }
      }
      if (!Bit(level0, 0, tx, ty)) colour = Darken(colour);
      if (!Bit(level4, 4, tx / 16, ty / 16)) colour = Darken(colour);
      s_debug.texels[ty * MAPVIS_DEBUG_SIDE + tx] = colour;
    }
  }
}

void BuildQuad() {
  const ImgSize size{uint32_t(MAPVIS_DEBUG_SIDE), uint32_t(MAPVIS_DEBUG_SIDE)};
  ImgLevelTable mem = GrImageAlloc(PIXEL_RGB565, size, 1, nullptr);
  std::memcpy(mem[0], s_debug.texels, sizeof s_debug.texels);
  HGrTexture texture = GrTextureCreate(mem, PIXEL_RGB565, size, 1, GR_TEX_ONE_LEVEL);
  GrImageFree(mem);
  if (!texture) return;
  const uint32_t code = 0;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, nullptr, nullptr, nullptr, 0, 0);
  HandleCloseSafe(s_debug.texture);
  s_debug.texture = texture;
  if (!material) return;
  if (s_debug.quad) {
    GrModelSetMaterial(s_debug.quad, material);
  } else {
    // 256 x 256 pixels in the screen's top-left corner, in clip space.
    uint32_t width = GrDeviceExists() ? GrDeviceGetOption(nullptr, 10) : 0;
    uint32_t height = GrDeviceExists() ? GrDeviceGetOption(nullptr, 11) : 0;
    const float sx = width ? 2.0f * kQuadPixels / float(width) : 1.0f;
    const float sy = height ? 2.0f * kQuadPixels / float(height) : 1.0f;
    s_debug.quad = GrBuildQuadModel(-1.0f, 1.0f - sy, -1.0f + sx, 1.0f, 1, 0.0f, material);
  }
  HandleClose(material);
}

}  // namespace

bool MapVisDebugUpdate() {
  const MapVisWindow w = MapVisGetWindow();
  if (w.eyeCol < 0 || w.eyeRow < 0) return false;  // no update yet
  BuildBoxes(w);
  BuildTexels(w);
  BuildQuad();
  return s_debug.boxes && s_debug.quad;
}

void MapVisDebugDraw(Array<HGrModel>* list) {
  if (s_debug.boxes) list->Add(s_debug.boxes);
}

void MapVisDebugDrawPost(Array<HGrModel>* list) {
  if (!s_debug.quad) return;
  // Clip-space corners: drawn with identity view and projection.
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransIdentity(GR_STACK_VIEW);
  GrModelSetCamera(s_debug.quad);
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
  list->Add(s_debug.quad);
}

const uint16_t* MapVisDebugTexels() { return s_debug.texels; }
HGrTexture MapVisDebugTexture() { return s_debug.texture; }
HGrModel MapVisDebugBoxes() { return s_debug.boxes; }
HGrModel MapVisDebugQuad() { return s_debug.quad; }

void MapVisClear() {
  HandleCloseSafe(s_debug.boxes);
  HandleCloseSafe(s_debug.quad);
  HandleCloseSafe(s_debug.texture);
  s_debug.boxes = s_debug.quad = s_debug.texture = nullptr;
}
