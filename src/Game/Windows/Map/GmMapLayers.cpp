// The area map's layer calls and the map's own picture layer: the DXT1
// picture cut into 256 x 256 tiles and the fade at its bounds.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Game/Windows/Map/GmMapLayersApi.h"

#include <algorithm>
#include <cstring>

// Forwards the window's calls to each layer's slot table and implements the layer that draws the
// map's own picture. Creating that layer loads the picture, cuts it into tiles, gives each tile a
// texture and material, and joins them into one grid model. Its update keeps a fade model around
// the projection's bounds and rebuilds it when the view moves past what it covers. Drawing submits
// both models together.
void GmMapLayerDestroy(GmMapLayer* layer) {
  if (!layer) return;
  if (layer->ops->destroy) {
    // The 1 asks the slot to free the layer itself as well as what it holds.
    layer->ops->destroy(layer, 1);
  } else {
    // Suits a plain GmMapLayer; a derived layer needs a destroy slot, since the base has no
    // virtual destructor.
    delete layer;
  }
}
void GmMapLayerUpdate(GmMapLayer* layer, float dt) {
  // Unlike destruction, this and the calls below need a non-null layer with its table set.
  if (layer->ops->update) layer->ops->update(layer, dt);
}
uint32_t GmMapLayerClick(GmMapLayer* layer, const void* mouse) {
  return layer->ops->click ? layer->ops->click(layer, mouse) : 0;
}
void GmMapLayerHover(GmMapLayer* layer, const void* mouse) {
  if (layer->ops->hover) layer->ops->hover(layer, mouse);
}
void GmMapLayerEvent(GmMapLayer* layer, uint32_t event, const void* record) {
  if (layer->ops->event) layer->ops->event(layer, event, record);
}
void GmMapLayerZoomChanged(GmMapLayer* layer) {
  if (layer->ops->zoomChanged) layer->ops->zoomChanged(layer);
}
void GmMapLayerDraw(GmMapLayer* layer) {
  if (layer->ops->draw) layer->ops->draw(layer);
}
void GmMapLayerDrawTop(GmMapLayer* layer) {
  if (layer->ops->drawTop) layer->ops->drawTop(layer);
}

// ---- The map's own picture -------------------------------------------------------------------
namespace {

constexpr uint32_t kGmMapTerrainBlockBytes = 8;  // DXT1
// A DXT1 block covers 4 x 4 pixels, so a 256 pixel tile is 64 blocks a side.
constexpr uint32_t kGmMapTerrainTileBlocks = GM_MAP_TERRAIN_TILE / 4;
constexpr uint32_t kGmMapTerrainCode = 7, kGmMapTerrainStage = 410, kGmMapTerrainFlags = 992;

GmMapRectF GmMapTerrainVisible(GmMapProjection* p) {
  const GmMapRectF r = GmMapProjectionVisibleRect(p);
  // Negating y swaps top and bottom, which keeps top the smaller value: 100..300 becomes
  // -300..-100.
  return {r.left, -r.bottom, r.right, -r.top};
}

void GmMapTerrainUpdate(GmMapLayer* layer, float) {
  auto* t = static_cast<GmMapLayerTerrain*>(layer);
  const GmMapRectF visible = GmMapTerrainVisible(t->projection);
  // The time step plays no part: the border depends on the rects alone, so most frames can end
  // here.
  if (!GmMapTerrainBorderStale(t->hasBorder, t->borderBuiltFor, visible)) return;
  const GmMapRectI& b = t->projection->bounds;
  const GmMapRectF inner{float(b.left), float(b.top), float(b.right), float(b.bottom)};
  // Turned back into map pixels, because the edge builder negates y itself.
  const GmMapRectF outer{visible.left, -visible.bottom, visible.right, -visible.top};
  if (t->border) {
    // Swaps the geometry and keeps the model with its texture and material.
    GmMapEdgeModelRebuild(t->border, inner, outer, GM_MAP_TERRAIN_BAND);
  } else {
    t->border = GmMapEdgeModel(inner, outer, GM_MAP_TERRAIN_BAND);
  }
  t->borderBuiltFor = visible;
  t->hasBorder = 1;
}

void GmMapTerrainDraw(GmMapLayer* layer) {
  auto* t = static_cast<GmMapLayerTerrain*>(layer);
  // Without a picture the border is not drawn either.
  if (!t->picture) return;
  HandleRec* models[2] = {t->picture, t->border};
  // The border comes second in the array, so a missing one is left out by the count.
  const uint32_t count = t->border ? 2 : 1;
  // Both are built in render space already: an identity transform (a model
  // without one is drawn nowhere).
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  for (uint32_t i = 0; i < count; ++i) GrModelSetTransform(models[i], 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrModelSetCameraMany(count, models);
  GrDeviceRenderModels(nullptr, count, models, 0);
}

void GmMapTerrainDestroy(GmMapLayer* layer, uint32_t free) {
  auto* t = static_cast<GmMapLayerTerrain*>(layer);
  // The handles are raw pointers, so deleting the layer would not release them.
  HandleReleaseIfSet(&t->border);
  HandleReleaseIfSet(&t->picture);
  if (free) delete t;
}

const GmMapLayerOps kGmMapTerrainOps = {GmMapTerrainDestroy, GmMapTerrainUpdate, nullptr, nullptr,
                                        nullptr, nullptr, GmMapTerrainDraw, nullptr};

HandleRec* GmMapTerrainPicture(uint32_t file) {
  if (!file) return nullptr;
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  ImgLevelTable mem = nullptr;
  PixelFormat format{};
  ImgSize size{};
  uint32_t levels = 0;
  if (!GrImageLoadFile(name, &mem, nullptr, &format, &size, &levels) || !mem) return nullptr;
  // The cutter copies 8-byte blocks, so any other format would be read with the wrong layout.
  if (format != PIXEL_DXT1 || size.width == 0 || size.height == 0) {
    LogMsg(2, "Area map: picture %u is not DXT1; no picture", file);
    GrImageFree(mem);
    return nullptr;
  }
  // Sides round up to whole blocks: 300 x 200 pixels give 75 * 50 * 8 = 30000 bytes.
  const size_t bytes = size_t((size.width + 3) / 4) * ((size.height + 3) / 4) * kGmMapTerrainBlockBytes;
  uint32_t cols = 0, rows = 0;
  std::vector<std::vector<uint8_t>> tiles;
  GmMapTerrainCut(static_cast<const uint8_t*>(mem[0]), bytes, size.width, size.height, &cols, &rows, &tiles);
  // The tiles hold their own copies by now, so the image can go.
  GrImageFree(mem);
  std::vector<HandleRec*> materials;
  for (std::vector<uint8_t>& tile : tiles) {
    void* level[1] = {tile.data()};
    HandleRec* texture = GrTextureCreate(level, PIXEL_DXT1, ImgSize{GM_MAP_TERRAIN_TILE, GM_MAP_TERRAIN_TILE}, 1,
                                         GR_TEX_ONE_LEVEL);
    const uint32_t code = kGmMapTerrainCode, stage = kGmMapTerrainStage;
    materials.push_back(GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kGmMapTerrainFlags, 0));
    HandleCloseSafe(texture);
  }
  // The rect spans whole tiles, not the picture: 300 x 200 pixels take 2 x 1 tiles and a 512 x 256
  // rect. One texel therefore stays one map pixel.
  const GmMapRectF rect{0, 0, float(cols * GM_MAP_TERRAIN_TILE), float(rows * GM_MAP_TERRAIN_TILE)};
  HandleRec* model =
      GmMapGridModel(rect, cols, rows, GM_MAP_TERRAIN_TILE, GM_MAP_TERRAIN_TILE, 0, materials.data());
  // Closes this function's handles once the model has been made from the materials.
  for (HandleRec* m : materials) HandleCloseSafe(m);
  return model;
}

}  // namespace

void GmMapTerrainCut(const uint8_t* blocks, size_t bytes, uint32_t width, uint32_t height, uint32_t* cols,
                     uint32_t* rows, std::vector<std::vector<uint8_t>>* tiles) {
  *cols = (width + GM_MAP_TERRAIN_TILE - 1) / GM_MAP_TERRAIN_TILE;
  *rows = (height + GM_MAP_TERRAIN_TILE - 1) / GM_MAP_TERRAIN_TILE;
  // A partial block at the right or bottom edge still counts as one: 301 pixels take 76 blocks.
  const uint32_t imageBlocksW = (width + 3) / 4, imageBlocksH = (height + 3) / 4;
  const size_t tileBytes = size_t(kGmMapTerrainTileBlocks) * kGmMapTerrainTileBlocks * kGmMapTerrainBlockBytes;
  // Every tile starts zeroed at 64 * 64 * 8 = 32768 bytes, so whatever the loops skip stays zero.
  tiles->assign(size_t(*cols) * *rows, std::vector<uint8_t>(tileBytes, 0));
  for (uint32_t ty = 0; ty < *rows; ++ty)
    for (uint32_t tx = 0; tx < *cols; ++tx) {
      std::vector<uint8_t>& tile = (*tiles)[size_t(ty) * *cols + tx];
      for (uint32_t by = 0; by < kGmMapTerrainTileBlocks; ++by) {
        const uint32_t y = ty * kGmMapTerrainTileBlocks + by;
        // The rows below lie past the picture too, so the tile is finished.
        if (y >= imageBlocksH) break;
        const uint32_t x0 = tx * kGmMapTerrainTileBlocks;
        if (x0 >= imageBlocksW) break;
        // The last column may be narrower: of 75 blocks, the second tile takes 75 - 64 = 11.
        const uint32_t n = std::min(kGmMapTerrainTileBlocks, imageBlocksW - x0);
        const size_t from = (size_t(y) * imageBlocksW + x0) * kGmMapTerrainBlockBytes;
        // Also keeps the unsigned bytes - from below from wrapping when the data ends early.
        if (from >= bytes) continue;
        const size_t copy = std::min(size_t(n) * kGmMapTerrainBlockBytes, bytes - from);
        // The target advances by a full tile row of 512 bytes even when fewer are copied, as with
        // 11 blocks or 88 bytes.
        std::memcpy(tile.data() + size_t(by) * kGmMapTerrainTileBlocks * kGmMapTerrainBlockBytes, blocks + from, copy);
      }
    }
}

bool GmMapTerrainBorderStale(uint32_t hasBorder, const GmMapRectF& built, const GmMapRectF& visible) {
  // Before the first build the stored rect has no meaning, so it is not read.
  if (!hasBorder) return true;
  // A rect that shrinks or moves within the built one keeps the border. Built for 0..500, a view
  // of 100..400 is covered, while -1..400 needs a rebuild.
  return visible.left < built.left || visible.top < built.top || visible.right > built.right ||
         visible.bottom > built.bottom;
}

GmMapLayerTerrain* GmMapLayerTerrainCreate(GmMapProjection* projection) {
  auto* t = new GmMapLayerTerrain;
  t->ops = &kGmMapTerrainOps;
  t->projection = projection;
  t->picture = GmMapTerrainPicture(GmMapMissionOf(MsCliGetMapId()).mapImage());
  // Builds the first border at once, so the layer can be drawn before its first update.
  GmMapTerrainUpdate(t, 0);
  return t;
}
