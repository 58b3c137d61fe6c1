// The continent view: its pictures, the detail tile cache, the explored
// layer (the neighbourhood of an explored cell, its corners' shares, a
// detail tile's geometry and the explored picture's DXT3 alpha), markers,
// path dots, the border and the draw passes.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "AgentView/AvApi.h"
#include "Game/Windows/Map/GmMapViewApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Holds the explored-cell arithmetic and the continent view that draws from it. Each explored cell
// is blended with its neighbours into four corner shares, which feed both the detail tiles'
// vertices and the alpha of the coarser explored picture. Init builds the pictures and must run
// first; setting the visible rect asks for tiles, Tick loads, fades and evicts them, and Draw
// fills one list of models cut into batches. The marker is drawn by a separate call that uses the
// choice and alpha left by the last Draw. Render space is the map with y negated.
GmMapExploredGrid GmMapExploredOfCharacter() {
  GmMapExploredGrid g;
  const ChCliBits bits = ChCliGetMapCellBits();
  ChCliGetMapCellGridSize(&g.width, &g.height);
  g.words = bits.words;
  g.count = bits.count;
  return g;
}

bool GmMapExploredAt(const GmMapExploredGrid& g, int32_t x, int32_t y) {
  // The signed test comes first, since the neighbourhood of a border cell asks for column or row
  // -1, and as an unsigned number that would be a huge index.
  if (x < 0 || y < 0 || uint32_t(x) >= g.width || uint32_t(y) >= g.height || !g.words) return false;
  if (uint32_t(x) >= g.limitWidth || uint32_t(y) >= g.limitHeight) return false;
  // Rows are laid out by the grid's own width, not by the limit. The product is 64 bits wide so
  // that large sizes cannot wrap to a low bit.
  const uint64_t bit = uint64_t(uint32_t(y)) * g.width + uint32_t(x);
  // The words may stop short of the size they came with: past them, unexplored.
  return bit / 32 < g.count && (g.words[bit / 32] >> (bit % 32) & 1);
}

// Packs the three by three cells around (x, y) into nine bits, row by row from the top left. Bit 4
// is the cell itself, bit 1 the one above it and bit 3 the one to its left. Cells off the grid
// count as unexplored.
uint32_t GmMapExploredNeighbours(const GmMapExploredGrid& g, int32_t x, int32_t y) {
  uint32_t mask = 0;
  for (int32_t dy = 0; dy < 3; ++dy)
    for (int32_t dx = 0; dx < 3; ++dx)
      if (GmMapExploredAt(g, x - 1 + dx, y - 1 + dy)) mask |= 1u << (3 * dy + dx);
  return mask;
}

// A corner's share is the explored part of the four cells that meet there. Neighbouring cells
// average the same four for a common corner, so the shading has no seams. A lone explored cell
// (mask 16) gives 0.25 at each corner, a full mask (511) gives 1.
GmMapExploredCorners GmMapExploredCornerShares(uint32_t mask) {
  const auto b = [mask](uint32_t i) { return float(mask >> i & 1); };
  return {(b(0) + b(1) + b(3) + b(4)) / 4, (b(1) + b(2) + b(4) + b(5)) / 4, (b(3) + b(4) + b(6) + b(7)) / 4,
          (b(4) + b(5) + b(7) + b(8)) / 4};
}

void GmMapExploredTileGeometry(const GmMapExploredGrid& g, uint32_t col, uint32_t row,
                               std::vector<GmMapExploredVertex>* vertices, std::vector<uint16_t>* indices) {
  vertices->clear();
  indices->clear();
  vertices->reserve(GM_MAP_TILE_CELLS * GM_MAP_TILE_CELLS * 4);
  indices->reserve(GM_MAP_TILE_CELLS * GM_MAP_TILE_CELLS * 6);
  const float cell = float(GM_MAP_EXPLORED_CELL), step = 1.0f / float(GM_MAP_TILE_CELLS);
  for (uint32_t cy = 0; cy < GM_MAP_TILE_CELLS; ++cy)
    for (uint32_t cx = 0; cx < GM_MAP_TILE_CELLS; ++cx) {
      // Cell coordinates count over the whole continent while the texture coordinates start again
      // at each tile, so neighbours are also found across a tile's edge.
      const int32_t x = int32_t(col * GM_MAP_TILE_CELLS + cx), y = int32_t(row * GM_MAP_TILE_CELLS + cy);
      const GmMapExploredCorners c = GmMapExploredCornerShares(GmMapExploredNeighbours(g, x, y));
      const float left = float(x) * cell, top = float(y) * cell;
      const float u0 = float(cx) * step, v0 = float(cy) * step;
      // Indices are 16 bits wide, which holds for tiles of up to 128 cells a side: 128 * 128 * 4
      // vertices end at index 65535.
      const uint16_t first = uint16_t(vertices->size());
      // The share goes into both coordinates of the second texture set, where the tile material's
      // second texture is looked up.
      vertices->push_back({left, -top, 0, u0, v0, c.topLeft, c.topLeft});
      vertices->push_back({left + cell, -top, 0, u0 + step, v0, c.topRight, c.topRight});
      vertices->push_back({left, -(top + cell), 0, u0, v0 + step, c.bottomLeft, c.bottomLeft});
      vertices->push_back({left + cell, -(top + cell), 0, u0 + step, v0 + step, c.bottomRight, c.bottomRight});
      // The vertices are top left, top right, bottom left, bottom right, so this order splits the
      // cell along the same diagonal and winds both triangles the same way.
      for (uint16_t i : {0, 3, 2, 0, 1, 3}) indices->push_back(uint16_t(first + i));
    }
}

// Fills the eight alpha bytes of one DXT3 block, which covers one cell. Mask 16 has 0.25 at each
// corner, so each texel gets floor(15 * 0.25) = 3 and each byte is 0x33; the full mask gives 0xFF
// throughout.
void GmMapExploredAlphaBlock(uint32_t mask, uint8_t out[8]) {
  for (uint32_t i = 0; i < 8; ++i) out[i] = 0;
  if (mask == 0) return;
  const GmMapExploredCorners c = GmMapExploredCornerShares(mask);
  for (uint32_t ty = 0; ty < 4; ++ty)
    for (uint32_t tx = 0; tx < 4; ++tx) {
      // The steps run 0, 0.25, 0.5, 0.75 and stop short of the right and bottom corners. Those
      // values belong to the first texels of the next block, so the ramp runs on evenly across
      // blocks.
      const float u = float(tx) / 4, v = float(ty) / 4;
      const float top = c.topLeft + (c.topRight - c.topLeft) * u;
      const float bottom = c.bottomLeft + (c.bottomRight - c.bottomLeft) * u;
      const uint32_t alpha = uint32_t(std::floor(15.0f * (top + (bottom - top) * v)));
      // Four bits a texel, row by row, the lower nibble first.
      const uint32_t texel = ty * 4 + tx;
      // The nibbles are merged with an or, so the bytes must have been cleared beforehand.
      out[texel / 2] |= uint8_t(alpha << (4 * (texel % 2)));
    }
}

// ---- The continent view --------------------------------------------------------------------------
namespace {

constexpr uint32_t kGmMapViewTileSide = GM_MAP_TILE_SIDE;
constexpr uint32_t kGmMapViewDefaultTexture = 52024;
constexpr uint32_t kGmMapViewHashSeed = 0x325D1EAE;
constexpr uint32_t kGmMapViewTileFileFlags = FILE_OPEN_READ;
constexpr uint32_t kGmMapViewTileTextureFlags = GR_TEX_TAKE_OVER | GR_TEX_ONE_LEVEL;
constexpr uint32_t kGmMapViewBaseTextureFlags = GR_TEX_NO_LOD | GR_TEX_ONE_LEVEL;
constexpr uint32_t kGmMapViewMidSourceFlags = GR_TEX_KEEP_PIXELS;
constexpr uint32_t kGmMapViewMidTextureFlags = GR_TEX_MODIFIABLE | GR_TEX_ONE_LEVEL;
constexpr uint32_t kGmMapViewMaterialFlags = 992;
constexpr uint32_t kGmMapViewPictureCode = 7, kGmMapViewPictureStage = 410;
constexpr uint32_t kGmMapViewCloudCode = 7, kGmMapViewOverlayCode = 15, kGmMapViewOverlayStage = 3610;
constexpr uint32_t kGmMapViewCloudFiles[2] = {78881, 78880};
constexpr uint32_t kGmMapViewCloud2File = 72304, kGmMapViewPaperFile = 72168;
constexpr uint32_t kGmMapViewPathFile = 66630, kGmMapViewPathStage = 402;
constexpr uint32_t kGmMapViewMarkerFile = 111829, kGmMapViewMarkerStage = 2458;
constexpr uint32_t kGmMapViewOverlayLayer = 6;
constexpr float kGmMapViewPaperTexels = 192;
constexpr float kGmMapViewPathCell = 1152;       // world units: 12 terrain cells
constexpr float kGmMapViewPathHalf = 4;          // map pixels
// Four vertices a dot must stay within 16-bit indices: 16383 dots use indices up to 65531.
constexpr uint32_t kGmMapViewPathMaxDots = 65536 / 4 - 1;
constexpr float kGmMapViewMarkerSize = 24, kGmMapViewMarkerNear = 36;
constexpr float kGmMapViewMarkerSpin = 0.3926991f;  // pi / 8 a second
constexpr float kGmMapViewRefreshMargin = 128;
constexpr int32_t kGmMapViewTexelMargin = 16;
// Map points come from the server's agent positions and quest markers: a
// finite but huge one is held to a range no continent comes near before it
// becomes a cell or texel index, which leaves room for the margins added to
// it. A NaN counts as 0.
constexpr float kGmMapViewIndexLimit = 16777216.0f;
int32_t GmMapViewIndex(float value) {
  if (std::isnan(value)) return 0;
  return int32_t(std::clamp(value, -kGmMapViewIndexLimit, kGmMapViewIndexLimit));
}
int32_t GmMapViewFloor(float value) { return GmMapViewIndex(std::floor(value)); }
int32_t GmMapViewCeil(float value) { return GmMapViewIndex(std::ceil(value)); }
constexpr uint32_t kGmMapViewMapPerTexel = 8;
constexpr uint32_t kGmMapViewBlockBytes = 16;   // DXT3: 8 alpha, 8 colour
constexpr float kGmMapViewBandWide = 85, kGmMapViewBandNarrow = 16;
constexpr uint32_t kGmMapViewTileVertexFormat = GR_FVF_POSITION | GR_FVF_TEX0 | (GR_FVF_TEX0 << 1);
constexpr uint32_t kGmMapViewQuadFormat = GR_FVF_POSITION | GR_FVF_TEX0;

struct GmMapViewQuadVertex {
  float x, y, z, u, v;
};

HandleRec* GmMapViewFileTexture(uint32_t id, uint32_t flags) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return GrTextureLoad(name, flags);
}

HandleRec* GmMapViewMaterial(HandleRec* texture, uint32_t code, uint32_t stage) {
  return GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kGmMapViewMaterialFlags, 0);
}

// A quad over map-pixel rect r (render space (x, -y)), texture u0..u1 by v0..v1.
HandleRec* GmMapViewQuad(const GmMapRectF& r, float u0, float v0, float u1, float v1) {
  GmMapViewQuadVertex v[4] = {{r.left, -r.top, 0, u0, v0},
                              {r.right, -r.top, 0, u1, v0},
                              {r.right, -r.bottom, 0, u1, v1},
                              {r.left, -r.bottom, 0, u0, v1}};
  // Here the corners run around the rect, unlike a detail tile's row order, so a plain fan of two
  // triangles covers it.
  uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  return GrGeosetCreate(4, kGmMapViewQuadFormat, v, 6, indices, 0);
}

// The model is left as the sole holder of the geometry, since the geoset handle is closed here.
// The material stays the caller's, who may use it for several models and must close it.
HandleRec* GmMapViewQuadModel(const GmMapRectF& r, float u0, float v0, float u1, float v1, HandleRec* material) {
  const HandleRec* geoset = GmMapViewQuad(r, u0, v0, u1, v1);
  HandleRec* model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
  HandleCloseSafe(const_cast<HandleRec*>(geoset));
  return model;
}

// Clamps first and then cuts off the fraction: 0.5 becomes 127, which gives 0x7FFFFFFF. White with
// varying alpha leaves the picture's own colours as they are.
uint32_t GmMapViewColor(float alpha) {
  const uint32_t a = uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
  return a << 24 | 0xFFFFFFu;
}
// Fades by lowering the three colours along with the alpha: 0.5 gives 0x7F7F7F7F.
uint32_t GmMapViewGrey(float value) {
  const uint32_t b = uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f);
  return b << 24 | b << 16 | b << 8 | b;
}

// A tile's file name; none where the row's list has no entry for it.
const wchar* GmMapViewTileName(uint32_t grid, uint32_t region, uint32_t x, uint32_t y) {
  if (!ConstWorldMapHasTileText(grid, region, x, y)) return nullptr;
  switch (grid) {
    case 0: return ConstWorldMapDetailTileName(region, x, y);
    case 1: return ConstWorldMapBaseTileName(region, x, y);
    default: return ConstWorldMapMidTileName(region, x, y);
  }
}

uint32_t GmMapViewTileHash(uint32_t col, uint32_t row) {
  // The hash only narrows the search; the lookup still compares column and row, so two tiles with
  // equal hashes stay apart.
  const uint32_t key[2] = {col, row};
  return HashCalc(key, sizeof key, kGmMapViewHashSeed);
}

GmMapRectF GmMapViewContinent(const GmMapView* v) {
  return {0, 0, float(v->tileCols * kGmMapViewTileSide), float(v->tileRows * kGmMapViewTileSide)};
}

// ---- Tile cache
void GmMapTileClose(GmMapTile* t) {
  HandleReleaseIfSet(&t->file);
  HandleReleaseIfSet(&t->model);
}

void GmMapTileUnlist(std::vector<GmMapTile*>* list, GmMapTile* t) {
  list->erase(std::remove(list->begin(), list->end(), t), list->end());
}

void GmMapTileDestroy(GmMapTileCache* c, GmMapTile* t) {
  // The tile must leave both lists and the table before it is deleted: the lists hold bare
  // pointers, and the table's link lies inside the tile.
  if (t->pending) GmMapTileUnlist(&c->pendingList, t);
  if (t->fading) GmMapTileUnlist(&c->fadingList, t);
  c->tiles.Remove(t);
  GmMapTileClose(t);
  delete t;
}

HandleRec* GmMapTileGeoset(const GmMapExploredGrid& g, uint32_t col, uint32_t row) {
  std::vector<GmMapExploredVertex> vertices;
  std::vector<uint16_t> indices;
  GmMapExploredTileGeometry(g, col, row, &vertices, &indices);
  return GrGeosetCreate(uint32_t(vertices.size()), kGmMapViewTileVertexFormat, vertices.data(),
                        uint32_t(indices.size()), indices.data(), 0);
}

// Loads a pending tile whose file is ready (or, `forced`, waits for it);
// false while it must wait. A file that does not decode is closed and the
// tile stays without model.
bool GmMapTileLoad(GmMapView* v, GmMapTile* t, bool forced) {
  GmMapTileCache* c = v->tiles;
  // The switch has three states: 0 is off, 1 means on but not yet checked against the device, and
  // 2 means checked and accepted.
  if (!c->loadingEnabled) return false;
  EDASSERTMSG(t->file != nullptr, "GmMapTileLoad: a tile without file");
  EDASSERTMSG(t->model == nullptr, "GmMapTileLoad: a second model for a tile");
  if (!forced && !FileIsReady(t->file)) return false;
  uint32_t bytes = 0;
  const void* data = FileLockData(t->file, &bytes);
  ImgLevelTable mem = nullptr;
  PixelFormat format{};
  ImgSize size{};
  uint32_t levels = 0;
  const int decoded = data && bytes ? GrImageLoad(bytes, data, &mem, nullptr, &format, &size, &levels) : 0;
  // The data is unlocked before the file is released, because the lock belongs to the file handle.
  // The decoded image no longer needs either.
  if (data) FileUnlockData(t->file, data);
  HandleReleaseIfSet(&t->file);
  if (!decoded || !mem) {
    LogMsg(2, "Map view: detail tile %u,%u does not decode", t->col, t->row);
    // This path frees the decoded memory itself; on the good path the texture takes it over, so it
    // must not be freed there too.
    if (mem) GrImageFree(mem);
    return true;
  }
  HandleRec* texture = GrTextureCreate(mem, format, size, 1, kGmMapViewTileTextureFlags);
  HandleRec* material = GmMapTileMaterial(texture, c->defaultTexture);
  HandleCloseSafe(texture);
  if (c->loadingEnabled == 1) {
    // Asked once a view: a device that cannot blend the two pictures gets no detail tiles.
    if (GrDeviceExists() && !GrDeviceValidateMaterial(nullptr, material)) {
      LogMsg(2, "Map view: the device refuses the detail tile material; detail tiles are off");
      c->loadingEnabled = 0;
      HandleCloseSafe(material);
      // True means finished, not successful: the caller takes the tile off the pending list, and
      // it stays known without a model.
      return true;
    }
    c->loadingEnabled = 2;
  }
  // The geometry holds the explored state of this moment. Later changes reach it through the
  // explored refresh, which handles just the tiles that have a model by then.
  const HandleRec* geoset = GmMapTileGeoset(GmMapViewExploredGrid(v), t->col, t->row);
  t->model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
  HandleCloseSafe(const_cast<HandleRec*>(geoset));
  HandleCloseSafe(material);
  return true;
}

void GmMapTileRequest(GmMapView* v, uint32_t col, uint32_t row, bool loadNow) {
  GmMapTileCache* c = v->tiles;
  if (GmMapTile* known = GmMapTileFind(c, col, row)) {
    // Asking again is what keeps a tile alive, as eviction goes by this time.
    known->lastUse = v->time;
    return;
  }
  if (!c->loadingEnabled) return;
  auto* t = new GmMapTile;
  t->col = col, t->row = row, t->lastUse = v->time;
  // The tile enters the table before its name and file are checked. One without a picture is thus
  // remembered and not looked up again at each request, until it is evicted.
  c->tiles.Add(t, GmMapViewTileHash(col, row));
  const wchar* name = GmMapViewTileName(0, c->region, col, row);
  if (!name) return;
  uint32_t error = 0;
  t->file = FileOpen(name, kGmMapViewTileFileFlags, &error);
  if (!t->file) return;
  // The flag and the list must change together, since destroying a tile consults the flag to know
  // whether to clear the list.
  t->pending = 1;
  c->pendingList.push_back(t);
  if (loadNow) {
    // The first pass shows its tiles without fade; a file still arriving
    // loads later (the game thread never waits for a download).
    t->fadeLeft = 0;
    if (GmMapTileLoad(v, t, false)) {
      t->pending = 0;
      GmMapTileUnlist(&c->pendingList, t);
    }
  }
}

void GmMapTileCacheTick(GmMapView* v, float dt) {
  GmMapTileCache* c = v->tiles;
  for (GmMapTile* t : c->pendingList) {
    // A tile whose file has not arrived is passed over, so one slow file does not hold up the ones
    // behind it.
    if (!GmMapTileLoad(v, t, false)) continue;
    t->pending = 0;
    // This erases from the list being walked, which is allowed only because the break below leaves
    // the loop before its iterators are used again.
    GmMapTileUnlist(&c->pendingList, t);
    if (t->model && t->fadeLeft > 0) {
      t->fading = 1;
      c->fadingList.push_back(t);
    }
    break;  // one tile a tick
  }
  // The index moves on only when nothing was erased; after an erase the next tile already sits at
  // the same place. A tile added just above loses its first dt here as well.
  for (size_t i = 0; i < c->fadingList.size();) {
    GmMapTile* t = c->fadingList[i];
    t->fadeLeft -= dt;
    if (t->fadeLeft > 0) {
      ++i;
      continue;
    }
    t->fadeLeft = 0;
    t->fading = 0;
    c->fadingList.erase(c->fadingList.begin() + ptrdiff_t(i));
  }
}

void GmMapTileEvict(GmMapView* v) {
  GmMapTileCache* c = v->tiles;
  // The old tiles are gathered first, because destroying one removes it from the table that is
  // being walked.
  std::vector<GmMapTile*> old;
  for (GmMapTile* t = c->tiles.First(); t; t = c->tiles.Next(t))
    if (v->time - t->lastUse >= GM_MAP_TILE_KEEP) old.push_back(t);
  for (GmMapTile* t : old) GmMapTileDestroy(c, t);
}

bool GmMapViewTileInside(const GmMapView* v, int32_t col, int32_t row) {
  // Columns and rows may be negative when the window reaches past the continent, so the sign is
  // tested before the unsigned comparison.
  return col >= 0 && row >= 0 && uint32_t(col) < v->tileCols && uint32_t(row) < v->tileRows;
}

void GmMapViewRequestPass(GmMapView* v) {
  const bool loadNow = v->firstRequest != 0;
  for (uint32_t dy = 0; dy < v->visibleRows; ++dy)
    for (uint32_t dx = 0; dx < v->visibleCols; ++dx) {
      const int32_t col = v->firstCol + int32_t(dx), row = v->firstRow + int32_t(dy);
      if (GmMapViewTileInside(v, col, row)) GmMapTileRequest(v, uint32_t(col), uint32_t(row), loadNow);
    }
  // Init's tick asks before any rect is known: the first pass is the first with a block.
  if (v->visibleCols && v->visibleRows) v->firstRequest = 0;
}

// ---- Pictures
void GmMapViewBuildBase(GmMapView* v) {
  const uint32_t count = v->baseCols * v->baseRows;
  const uint32_t side = GmMapWorldOf(v->region).baseTextureSize();
  std::vector<HandleRec*> materials(count);
  uint32_t black[16];
  std::fill(std::begin(black), std::end(black), 0xFF000000u);
  for (uint32_t y = 0; y < v->baseRows; ++y)
    for (uint32_t x = 0; x < v->baseCols; ++x) {
      const wchar* name = GmMapViewTileName(1, v->region, x, y);
      HandleRec* texture = nullptr;
      if (name) {
        texture = GrTextureLoad(name, kGmMapViewBaseTextureFlags);
      } else {
        // A tile without a name becomes opaque black, so the grid model still gets a material for
        // each place.
        void* levels[1] = {black};
        texture = GrTextureCreate(levels, PIXEL_ARGB8888, ImgSize{4, 4}, 1, GR_TEX_ONE_LEVEL);
      }
      materials[x + v->baseCols * y] = GmMapViewMaterial(texture, kGmMapViewPictureCode, kGmMapViewPictureStage);
      HandleCloseSafe(texture);
    }
  const GmMapRectF all = GmMapViewContinent(v);
  // A row that gives no texture size is treated as having 512 texels a side.
  v->baseModel = GmMapGridModel(all, v->baseCols, v->baseRows, side ? side : 512, side ? side : 512, 1,
                                materials.data());
  for (HandleRec* m : materials) HandleCloseSafe(m);
}

void GmMapViewBuildExplored(GmMapView* v) {
  const uint32_t count = v->midCols * v->midRows;
  // Textures are powers of two: a row whose explored tiles are not has no explored picture.
  if (count == 0 || v->midTexels < 4 || (v->midTexels & (v->midTexels - 1))) {
    // The bit test clears the lowest set bit: 64 & 63 is 0 and passes, while 96 & 95 is 64 and is
    // refused. An empty grid is skipped without a message.
    if (count) LogMsg(2, "Map view: row %u's explored tiles of %u texels are no power of two", v->region, v->midTexels);
    return;
  }
  std::vector<HandleRec*> materials(count);
  v->midTextures.resize(count);
  for (uint32_t y = 0; y < v->midRows; ++y)
    for (uint32_t x = 0; x < v->midCols; ++x) {
      // These textures are written again whenever the explored area changes, so the view keeps
      // their handles in midTextures and closes only the materials below.
      HandleRec* texture = GrTextureCreateBlank(PIXEL_DXT3, ImgSize{v->midTexels, v->midTexels}, 1,
                                                kGmMapViewMidTextureFlags | GR_TEX_LEVEL_COUNT);
      if (const wchar* name = GmMapViewTileName(2, v->region, x, y)) {
        HandleRec* picture = GrTextureLoad(name, kGmMapViewMidSourceFlags);
        // This supplies the colours once. Later refreshes replace the alpha and keep the colour
        // blocks.
        GrTextureCopy(texture, ImgPoint{0, 0}, picture, 0);
        HandleCloseSafe(picture);
      }
      v->midTextures[x + v->midCols * y] = texture;
      materials[x + v->midCols * y] = GmMapViewMaterial(texture, kGmMapViewPictureCode, kGmMapViewPictureStage);
    }
  v->midModel = GmMapGridModel(GmMapViewContinent(v), v->midCols, v->midRows, v->midTexels, v->midTexels, 0,
                               materials.data());
  for (HandleRec* m : materials) HandleCloseSafe(m);
}

void GmMapViewBuildOverlays(GmMapView* v) {
  const GmMapRectF all = GmMapViewContinent(v);
  // With u running 0 to 1 across the width and v 0 to this ratio, a cloud texel covers the same
  // distance in both directions. No columns would divide by zero, hence the 1.
  const float aspect = v->tileCols ? float(v->tileRows) / float(v->tileCols) : 1.0f;
  if (v->withClouds) {
    HandleRec* textures[2] = {GmMapViewFileTexture(kGmMapViewCloudFiles[0], 0),
                              GmMapViewFileTexture(kGmMapViewCloudFiles[1], 0)};
    const uint32_t codes[2] = {kGmMapViewCloudCode, kGmMapViewCloudCode};
    const uint32_t stages[2] = {kGmMapViewOverlayStage, kGmMapViewOverlayStage};
    // The two cloud textures read separate transform slots, so Tick can drift them at different
    // speeds on one model.
    const int32_t transforms[2] = {0, 1};
    HandleRec* material =
        GrMaterialCreate(2, textures, codes, stages, nullptr, transforms, kGmMapViewMaterialFlags, 0);
    for (HandleRec* t : textures) HandleCloseSafe(t);
    v->cloudModel = GmMapViewQuadModel(all, 0, 0, 1, aspect, material);
    HandleCloseSafe(material);
    HandleRec* texture2 = GmMapViewFileTexture(kGmMapViewCloud2File, 0);
    const uint32_t stage2 = kGmMapViewOverlayStage | GR_STAGE_USE_TRANSFORM;
    const int32_t transform2 = 0;
    HandleRec* material2 = GrMaterialCreate(1, &texture2, &kGmMapViewOverlayCode, &stage2, nullptr, &transform2,
                                            kGmMapViewMaterialFlags, 0);
    HandleCloseSafe(texture2);
    v->cloudModel2 = GmMapViewQuadModel(all, 0, 0, 1, aspect, material2);
    HandleCloseSafe(material2);
  }
  HandleRec* paper = GmMapViewFileTexture(kGmMapViewPaperFile, 0);
  HandleRec* paperMaterial = GmMapViewMaterial(paper, kGmMapViewOverlayCode, kGmMapViewOverlayStage);
  HandleCloseSafe(paper);
  // The picture is laid once for each 192 map pixels of the shorter side, with the same count used
  // in both directions.
  const float repeat = float(std::min(v->tileCols, v->tileRows)) * float(kGmMapViewTileSide) / kGmMapViewPaperTexels;
  v->paperModel = GmMapViewQuadModel(all, 0, 0, repeat, repeat, paperMaterial);
  HandleCloseSafe(paperMaterial);

  // The dynaset is created empty and the model refers to it. When the path is rebuilt, its
  // vertices are written in place and the model needs no change.
  v->pathDynaset = GrDynasetCreate(kGmMapViewQuadFormat, 0);
  HandleRec* dot = GmMapViewFileTexture(kGmMapViewPathFile, 0);
  HandleRec* dotMaterial = GmMapViewMaterial(dot, kGmMapViewPictureCode, kGmMapViewPathStage);
  HandleCloseSafe(dot);
  const HandleRec* dynaset = v->pathDynaset;
  v->pathModel = GrModelCreate(1, &dynaset, &dotMaterial, nullptr, nullptr);
  HandleCloseSafe(dotMaterial);
  GrModelSetLayer(v->pathModel, kGmMapViewOverlayLayer);

  HandleRec* marker = GmMapViewFileTexture(kGmMapViewMarkerFile, 0);
  HandleRec* markerMaterial = GmMapViewMaterial(marker, kGmMapViewPictureCode, kGmMapViewMarkerStage);
  HandleCloseSafe(marker);
  for (uint32_t i = 0; i < 2; ++i) {
    // Marker 0 the picture's right half, marker 1 its left.
    const float u0 = i == 0 ? 0.5f : 0.0f;
    // The quad is one unit wide and centred on the origin, so that drawing can scale and turn it
    // around its own middle.
    v->markers[i].model = GmMapViewQuadModel({-0.5f, -0.5f, 0.5f, 0.5f}, u0, 0, u0 + 0.5f, 1, markerMaterial);
    GrModelSetLayer(v->markers[i].model, kGmMapViewOverlayLayer);
    // Markers start hidden and are shown once they have been given a point.
    GrModelSetVisible(v->markers[i].model, 0);
  }
  HandleCloseSafe(markerMaterial);
}

// ---- Border
GmMapRectF GmMapViewRenderOf(const GmMapRectI& r) {
  // Negating y swaps top and bottom, so that top stays the smaller number. Left 0, top 100, right
  // 200, bottom 300 becomes 0, -300, 200, -100.
  return {float(r.left), -float(r.bottom), float(r.right), -float(r.top)};
}
bool GmMapViewOverlaps(const GmMapRectF& a, const GmMapRectF& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void GmMapViewBuildBorder(GmMapView* v) {
  // The inset is four pixels for each base tile beyond the first along the longer side: 3 by 2
  // tiles give 4 * (3 - 1) = 8. The inner test keeps 0 tiles from wrapping below zero in unsigned
  // arithmetic.
  const float in = 4.0f * float(std::max(v->baseCols, v->baseRows) - (std::max(v->baseCols, v->baseRows) ? 1 : 0));
  const GmMapRectF c = v->contentRect;
  // Render space to the map-pixel rects the edge model takes.
  const GmMapRectF inner = {c.left + in, -(c.bottom) + in, c.right - in, -(c.top) - in};
  const GmMapRectF o = v->borderOuter;
  const GmMapRectF outer = {o.left, -o.bottom, o.right, -o.top};
  // The wide band is for a content rect that meets the region's own; rects that merely touch do
  // not count as meeting.
  const float band = GmMapViewOverlaps(GmMapViewRenderOf(GmMapWorldOf(v->region).contentRect()), c)
                         ? kGmMapViewBandWide
                         : kGmMapViewBandNarrow;
  if (v->borderModel) {
    // An existing model is changed in place, so its handle stays the same.
    GmMapEdgeModelRebuild(v->borderModel, inner, outer, band);
  } else {
    v->borderModel = GmMapEdgeModel(inner, outer, band);
  }
}

// ---- Path dots
void GmMapViewUpdatePath(GmMapView* v) {
  if (!v->pathEnabled) return;
  uint32_t cols = 0, rows = 0;
  const uint16_t* grid = AvGetPathGrid(&cols, &rows);
  if (!grid || cols == 0 || rows == 0) return;
  const GmMapRectI& a = v->currentArea;
  // World y grows upwards from the area's bottom edge while map y grows downwards, hence the
  // subtraction the other way round. The dots below are converted back by the same rule.
  const float wx = (v->playerPoint.x - float(a.left)) * GM_MAP_WORLD_PER_PIXEL;
  const float wy = (float(a.bottom) - v->playerPoint.y) * GM_MAP_WORLD_PER_PIXEL;
  const int32_t cx = std::clamp(GmMapViewFloor(wx / kGmMapViewPathCell), 0, int32_t(cols) - 1);
  const int32_t cy = std::clamp(GmMapViewFloor(wy / kGmMapViewPathCell), 0, int32_t(rows) - 1);
  // The dots are rebuilt only when the player enters another path cell. The cell is recorded after
  // the grid was found, so a missing grid is tried again at the next draw.
  if (cx == v->lastPathCell[0] && cy == v->lastPathCell[1]) return;
  v->lastPathCell[0] = cx, v->lastPathCell[1] = cy;
  uint32_t dots = 0;
  // Counting first lets the buffers be locked at their exact size; the loops below then stop at
  // the same count, even if it was capped.
  for (uint32_t i = 0; i < cols * rows; ++i) dots += grid[i] != 0;
  dots = std::min(dots, kGmMapViewPathMaxDots);
  auto* vertices = static_cast<GmMapViewQuadVertex*>(GrDynasetLockVertices(v->pathDynaset, dots * 4));
  uint16_t* indices = GrDynasetLockIndices(v->pathDynaset, dots * 6);
  uint32_t n = 0;
  for (uint32_t y = 0; y < rows && n < dots; ++y)
    for (uint32_t x = 0; x < cols && n < dots; ++x) {
      const uint16_t value = grid[x + cols * y];
      if (!value) continue;
      // The low six bits place the dot across its cell and the next six place it up the cell, from
      // 0 to 63 for edge to edge. A value of 2079 is 31 + 32 * 64, about the middle. Zero means
      // the cell has no dot.
      const float px = (float(x) + float(value & 63) / 63.0f) * kGmMapViewPathCell;
      const float py = (float(y) + float((value >> 6) & 63) / 63.0f) * kGmMapViewPathCell;
      const float mx = float(a.left) + px / GM_MAP_WORLD_PER_PIXEL;
      const float my = float(a.bottom) - py / GM_MAP_WORLD_PER_PIXEL;
      const float l = mx - kGmMapViewPathHalf, r = mx + kGmMapViewPathHalf;
      const float t = -(my - kGmMapViewPathHalf), b = -(my + kGmMapViewPathHalf);
      GmMapViewQuadVertex* q = vertices + 4 * n;
      q[0] = {l, t, 0, 0, 0}, q[1] = {r, t, 0, 1, 0}, q[2] = {r, b, 0, 1, 1}, q[3] = {l, b, 0, 0, 1};
      const uint16_t first = uint16_t(4 * n);
      const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
      for (uint32_t k = 0; k < 6; ++k) indices[6 * n + k] = uint16_t(first + quad[k]);
      ++n;
    }
  GrDynasetUnlockIndices(v->pathDynaset);
  const GmMapRectF all = GmMapViewContinent(v);
  // The bounds passed are those of the whole continent, so they hold for dots anywhere on it.
  GrDynasetUnlockVertices(v->pathDynaset, Vec3{all.left, -all.bottom, 0}, Vec3{all.right, -all.top, 0});
}

// ---- Draw lists
void GmMapViewBatch(GmMapView* v) { v->batchEnds.push_back(uint32_t(v->drawModels.size())); }
void GmMapViewAdd(GmMapView* v, HandleRec* model, uint32_t color) {
  // Lets callers pass a picture that was not built, such as the explored one of a row without
  // suitable tiles.
  if (!model) return;
  GrModelSetColor(model, color);
  v->drawModels.push_back(model);
}

void GmMapViewExploredPass(GmMapView* v, float f) {
  const float a = v->opacity;
  // At full strength nothing has been drawn underneath yet, so the base picture is added here.
  // During a blend Draw has already added it.
  if (f == 1.0f) {
    GmMapViewAdd(v, v->baseModel, GmMapViewColor(a));
    GmMapViewBatch(v);
  }
  GmMapViewAdd(v, v->midModel, GmMapViewColor(f * a));
  GmMapViewBatch(v);
  v->drawMarker = 1;
  v->markerAlpha = uint32_t(std::clamp(f * a, 0.0f, 1.0f) * 255.0f);
}

}  // namespace

GmMapTileCache::GmMapTileCache() : tiles(HASH_LINK_OFFSET(GmMapTile, link)) {}
// Each destroy takes its tile out of the table, so asking for the first one again ends when none
// is left.
GmMapTileCache::~GmMapTileCache() {
  while (GmMapTile* t = tiles.First()) GmMapTileDestroy(this, t);
  HandleReleaseIfSet(&defaultTexture);
}

GmMapTile* GmMapTileFind(GmMapTileCache* c, uint32_t col, uint32_t row) {
  return c->tiles.Find(GmMapViewTileHash(col, row),
                       [col, row](const GmMapTile& t) { return t.col == col && t.row == row; });
}

float GmMapTileAlpha(const GmMapTile& t, float alpha) {
  // The time left counts down to 0: with half of the fade time left the tile shows at half its
  // alpha, and at 0 the alpha passes through unchanged.
  return t.fadeLeft > 0 ? alpha * (1.0f - t.fadeLeft / GM_MAP_TILE_FADE) : alpha;
}

HandleRec* GmMapTileMaterial(HandleRec* picture, HandleRec* defaultTexture) {
  HandleRec* textures[2] = {picture, defaultTexture};
  const uint32_t codes[2] = {kGmMapViewPictureCode, kGmMapViewPictureCode};
  const uint32_t stages[2] = {kGmMapViewPictureStage, kGmMapViewPictureStage};
  // The picture uses the vertices' first texture coordinates and the default texture the second,
  // which carry the explored shares.
  const int32_t sets[2] = {0, 1};
  return GrMaterialCreate(2, textures, codes, stages, sets, nullptr, kGmMapViewMaterialFlags, 0);
}

GmMapExploredGrid GmMapViewExploredGrid(const GmMapView* v) {
  GmMapExploredGrid g = GmMapExploredOfCharacter();
  // The limits come from the continent on view, so cells of a larger character grid that lie
  // beyond it read as unexplored.
  g.limitWidth = v->tileCols * GM_MAP_TILE_CELLS;
  g.limitHeight = v->tileRows * GM_MAP_TILE_CELLS;
  return g;
}

float GmMapMarkerAngle(Vec2 mark, Vec2 player, const GmMapRectI& area) {
  const Vec2 c = {float(area.left + area.right) / 2, float(area.top + area.bottom) / 2};
  const Vec2 fromPlayer = {mark.x - player.x, mark.y - player.y};
  const Vec2 fromCentre = {mark.x - c.x, mark.y - c.y};
  // The direction from the area's centre is taken unless it points against the one from the
  // player. With the centre at (50, 50) and the mark at (90, 50), a player at (10, 50) gives (40,
  // 0); one at (95, 50) has already passed the mark and gives (-5, 0).
  const Vec2 d = fromPlayer.x * fromCentre.x + fromPlayer.y * fromCentre.y < 0 ? fromPlayer : fromCentre;
  return std::atan2(-d.y, d.x);
}

// Resets the whole view without releasing anything, so a view in use must be destroyed first. The
// order matters: the border needs the content rect, and the explored refresh needs the tile cache
// and the explored textures. The final tick has no visible tiles to ask for yet.
void GmMapViewInit(GmMapView* v, uint32_t region, uint32_t withClouds) {
  const GmMapWorld w = GmMapWorldOf(region);
  *v = GmMapView{};
  v->region = region;
  v->withClouds = withClouds;
  v->tileCols = uint32_t(w.detailTiles().x), v->tileRows = uint32_t(w.detailTiles().y);
  v->baseCols = uint32_t(w.baseTiles().x), v->baseRows = uint32_t(w.baseTiles().y);
  v->midCols = uint32_t(w.exploredTiles().x), v->midRows = uint32_t(w.exploredTiles().y);
  // One explored texel covers eight map pixels, so this is the continent's width in texels divided
  // among the columns. Without columns it stays 0, and no explored picture is built.
  v->midTexels = v->midCols ? v->tileCols * kGmMapViewTileSide / kGmMapViewMapPerTexel / v->midCols : 0;
  v->tiles = new GmMapTileCache;
  v->tiles->region = region;
  v->tiles->defaultTexture = GmMapViewFileTexture(kGmMapViewDefaultTexture, 0);
  v->contentRect = GmMapViewRenderOf(w.contentRect());
  const GmMapRectF all = GmMapViewContinent(v);
  v->borderOuter = {all.left, -all.bottom, all.right, -all.top};
  // The border must reach around both the continent and the content, as content may lie partly
  // outside it.
  v->borderOuter = {std::min(v->borderOuter.left, v->contentRect.left),
                    std::min(v->borderOuter.top, v->contentRect.top),
                    std::max(v->borderOuter.right, v->contentRect.right),
                    std::max(v->borderOuter.bottom, v->contentRect.bottom)};
  GmMapViewBuildOverlays(v);
  GmMapViewBuildBorder(v);
  GmMapViewBuildBase(v);
  GmMapViewBuildExplored(v);
  GmMapViewRefreshExplored(v, all);
  GmMapFrontierSetInit(&v->frontier, region);
  GmMapViewRefreshFrontier(v);
  GmMapViewTick(v, 0);
}

void GmMapViewDestroy(GmMapView* v) {
  for (HandleRec*& m : v->frontierModels) HandleCloseSafe(m);
  v->frontierModels.clear();
  GmMapFrontierSetDestroy(&v->frontier);
  delete v->tiles;
  // The cache is gone after this, and Tick or Draw would reach through the null pointer; the view
  // has to be initialised again first.
  v->tiles = nullptr;
  for (HandleRec** h : {&v->cloudModel, &v->cloudModel2, &v->paperModel, &v->borderModel, &v->pathModel,
                        &v->pathDynaset, &v->baseModel, &v->midModel, &v->markers[0].model, &v->markers[1].model})
    HandleReleaseIfSet(h);
  for (HandleRec*& t : v->midTextures) HandleReleaseIfSet(&t);
  v->midTextures.clear();
  v->drawModels.clear();
}

void GmMapViewRefreshFrontier(GmMapView* v) {
  // The old handles are closed before the list is filled again, because the view owns the ones it
  // collected.
  for (HandleRec*& m : v->frontierModels) HandleCloseSafe(m);
  v->frontierModels.clear();
  GmMapFrontierSetUpdate(&v->frontier);
  GmMapFrontierSetCollectModels(&v->frontier, &v->frontierModels);
}

void GmMapViewTick(GmMapView* v, float dt) {
  v->time += dt;
  GmMapTileCacheTick(v, dt);
  // Eviction runs before this tick's request pass, which renews the tiles still in view. A tile
  // dropped because of one very long dt is asked for again right away.
  GmMapTileEvict(v);
  GmMapViewRequestPass(v);
  if (v->withClouds && v->cloudModel && v->cloudModel2) {
    const float s = float(std::min(v->tileCols, v->tileRows)) / 12.0f;
    const auto place = [](HandleRec* model, uint32_t n, float t, float speed, float scale) {
      GrTransPush(GR_STACK_TEXCOORD);
      GrTransIdentity(GR_STACK_TEXCOORD);
      // The drift is the time multiplied by the speed: at 0.01 a layer has moved by one full
      // texture after 100 seconds.
      GrTransScaleTranslate(GR_STACK_TEXCOORD, Vec3{scale, scale, 1}, Vec3{-speed * t, speed * t, 0});
      GrModelSetTexTransform(model, n);
      GrTransPop(GR_STACK_TEXCOORD, 1);
    };
    place(v->cloudModel, 0, v->time, 0.01f, s);
    place(v->cloudModel2, 0, v->time, 0.01f, 3 * s);
    place(v->cloudModel, 1, v->time, 0.005f, 1.5f * s);
  }
  GmMapMarker& spin = v->markers[1];
  if (!GmMapIsNoPoint(spin.point)) {
    constexpr float kTurn = 6.28318531f;
    // The remainder keeps the sign of a negative angle, so a full turn is added to bring it back
    // to 0 or above. At pi / 8 a second one turn takes 16 seconds.
    spin.angle = std::fmod(spin.angle - dt * kGmMapViewMarkerSpin, kTurn);
    if (spin.angle < 0) spin.angle += kTurn;
  }
}

void GmMapViewSetVisibleRect(GmMapView* v, const GmMapRectF& rect) {
  const float w = rect.right - rect.left, h = rect.bottom - rect.top;
  v->visibleOrigin = {rect.left, rect.top};
  // The tile counts change with the size alone, so moving the view does not make them flicker
  // between two values.
  if (std::fabs(w - v->lastVisibleSize.x) > 0.01f || std::fabs(h - v->lastVisibleSize.y) > 0.01f) {
    v->lastVisibleSize = {w, h};
    // Wider than the continent asks for no more tiles than it has.
    const auto span = [](float size, uint32_t tiles) {
      // The extra one is for a rect that does not start on a tile's edge: 2.5 tiles give 3 + 1 =
      // 4, and from 0.9 to 3.4 it does touch columns 0 to 3.
      return std::min(uint32_t(std::max(0, GmMapViewCeil(size / float(kGmMapViewTileSide)))), tiles + 1) + 1;
    };
    v->visibleCols = span(w, v->tileCols);
    v->visibleRows = span(h, v->tileRows);
  }
  v->firstCol = GmMapViewFloor(rect.left / float(kGmMapViewTileSide));
  v->firstRow = GmMapViewFloor(rect.top / float(kGmMapViewTileSide));
  // Asking at once starts the files of newly shown tiles without waiting for the next tick.
  GmMapViewRequestPass(v);
}

void GmMapViewSetClip(GmMapView* v, const GmMapRectF& rect) {
  v->clipRect = rect;
  const GmMapRectF r = {rect.left, -rect.bottom, rect.right, -rect.top};
  GmMapRectF& o = v->borderOuter;
  // The border only grows here. A clip rect that stays inside the outer rect costs no rebuild, and
  // zooming back in keeps the larger border.
  if (r.left < o.left || r.top < o.top || r.right > o.right || r.bottom > o.bottom) {
    o = {std::min(o.left, r.left), std::min(o.top, r.top), std::max(o.right, r.right), std::max(o.bottom, r.bottom)};
    GmMapViewBuildBorder(v);
  }
}

void GmMapViewSetContent(GmMapView* v, const GmMapRectF& rect) {
  const GmMapRectF c = rect;
  const bool same = c.left == v->contentRect.left && c.top == v->contentRect.top && c.right == v->contentRect.right &&
                    c.bottom == v->contentRect.bottom;
  if (same) return;
  // The rect is kept as it comes and the border reads it as render space, with y negated, whereas
  // the clip rect is given in map pixels.
  v->contentRect = c;
  v->borderOuter = c;
  GmMapViewBuildBorder(v);
}

void GmMapViewSetMapArea(GmMapView* v, const GmMapRectI& area) { v->currentArea = area; }
void GmMapViewSetPathEnabled(GmMapView* v, uint32_t enabled) {
  v->pathEnabled = enabled;
  // No clamped path cell is negative, so -1 forces the dots to be rebuilt at the next draw.
  v->lastPathCell[0] = v->lastPathCell[1] = -1;
}
void GmMapViewSetZoomFade(GmMapView* v, float t) {
  EDASSERTMSG(t >= 0 && t <= 1, "GmMapViewSetZoomFade: outside 0..1");
  v->zoomFade = t;
}
void GmMapViewSetScale(GmMapView* v, float scale) { v->scale = scale; }
void GmMapViewSetOpacity(GmMapView* v, float opacity) {
  EDASSERTMSG(opacity >= 0 && opacity <= 1, "GmMapViewSetOpacity: outside 0..1");
  v->opacity = opacity;
}

void GmMapViewSetPlayerPoint(GmMapView* v, Vec2 point) {
  // The point (0, 0) stands for not yet set. The first real one runs the markers again, because
  // the first marker's angle depends on the player; later moves leave that angle alone.
  const bool wasUnset = v->playerPoint.x == 0 && v->playerPoint.y == 0;
  v->playerPoint = point;
  if (wasUnset) GmMapViewSetMarkers(v, v->markedAgent, v->markers[0].point, v->markers[1].point);
}

void GmMapViewSetMarkers(GmMapView* v, int32_t agent, Vec2 first, Vec2 second) {
  v->markedAgent = agent;
  v->markers[0].point = first;
  v->markers[1].point = second;
  v->markers[0].angle = 0;
  // The area must be set before the markers, or the angle stays 0; setting the area later does not
  // work it out again. The second marker's angle is not touched, as Tick turns it.
  if (!GmMapIsNoPoint(first) && !GmMapRectEmpty(v->currentArea))
    v->markers[0].angle = GmMapMarkerAngle(first, v->playerPoint, v->currentArea);
  for (GmMapMarker& m : v->markers)
    if (m.model) GrModelSetVisible(m.model, GmMapIsNoPoint(m.point) ? 0 : 1);
}

void GmMapViewClearMarkers(GmMapView* v) { GmMapViewSetMarkers(v, -1, GmMapNoPoint(), GmMapNoPoint()); }

// Cuts a texel rect of the whole continent down to one explored tile and widens it to whole blocks
// and power-of-two sides. False means the tile is not touched. The tile's side must itself be a
// power of two of at least 4, which the build of the explored picture checks.
bool GmMapExploredTileRect(uint32_t midTexels, uint32_t mx, uint32_t my, int32_t left, int32_t top, int32_t right,
                           int32_t bottom, GmMapTexelRect* out) {
  const int64_t tx = int64_t(mx) * midTexels, ty = int64_t(my) * midTexels, side = midTexels;
  int64_t x0 = std::max<int64_t>(left - tx, 0), y0 = std::max<int64_t>(top - ty, 0);
  const int64_t x1 = std::min<int64_t>(right - tx, side), y1 = std::min<int64_t>(bottom - ty, side);
  if (x0 >= x1 || y0 >= y1) return false;
  x0 &= ~int64_t(3), y0 &= ~int64_t(3);
  const auto raise = [side](int64_t n) {
    int64_t p = 4;
    while (p < n && p < side) p *= 2;
    return std::min(p, side);
  };
  const int64_t w = raise(x1 - x0), h = raise(y1 - y0);
  // The widened piece may stick out of the tile, so it is moved back. With a side of 128, texels
  // 100 to 120 need 20, which is raised to 32; the start moves from 100 to 96 and the piece still
  // covers them.
  x0 = std::min(x0, side - w), y0 = std::min(y0, side - h);
  *out = {uint32_t(x0), uint32_t(y0), uint32_t(w), uint32_t(h)};
  return true;
}

void GmMapExploredBlocks(const GmMapExploredGrid& g, uint32_t midTexels, uint32_t mx, uint32_t my,
                         const GmMapTexelRect& r, std::vector<uint8_t>* blocks) {
  EDASSERTMSG(r.x % 4 == 0 && r.y % 4 == 0 && r.w % 4 == 0 && r.h % 4 == 0, "GmMapExploredBlocks: misaligned");
  const uint32_t bw = r.w / 4, bh = r.h / 4;
  // The zeroes matter: only the first eight bytes of each block are written below, and the colour
  // half stays zero.
  blocks->assign(size_t(bw) * bh * kGmMapViewBlockBytes, 0);
  // Four texels make one cell, so the tile's offset is added before dividing: tile 1 of 128 texels
  // with x at 96 starts at cell 56.
  const int32_t cellX = int32_t((mx * midTexels + r.x) / 4), cellY = int32_t((my * midTexels + r.y) / 4);
  for (uint32_t by = 0; by < bh; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx) {
      uint8_t* block = blocks->data() + (size_t(by) * bw + bx) * kGmMapViewBlockBytes;
      GmMapExploredAlphaBlock(GmMapExploredNeighbours(g, cellX + int32_t(bx), cellY + int32_t(by)), block);
    }
}

void GmMapViewRefreshExplored(GmMapView* v, const GmMapRectF& rect) {
  const GmMapExploredGrid g = GmMapViewExploredGrid(v);
  // An empty grid is a character that has explored nothing yet, not a grid
  // of another continent.
  const bool empty = g.width == 0 || g.height == 0;
  if (!empty && (g.width != g.limitWidth || g.height != g.limitHeight) && !v->gridSizeLogged) {
    v->gridSizeLogged = 1;
    LogMsg(2, "Map view: explored grid %u x %u on a continent of %u x %u cells", g.width, g.height, g.limitWidth,
           g.limitHeight);
  }
  // Detail tiles around the rect: their geometry carries the shares.
  const float side = float(kGmMapViewTileSide);
  // A cell's state also changes the corners of its neighbours, so the work must reach past the
  // given rect. The margin of 128 map pixels is four cells of 32.
  const int32_t c0 = GmMapViewFloor((rect.left - kGmMapViewRefreshMargin) / side);
  const int32_t c1 = GmMapViewCeil((rect.right + kGmMapViewRefreshMargin) / side);
  const int32_t r0 = GmMapViewFloor((rect.top - kGmMapViewRefreshMargin) / side);
  const int32_t r1 = GmMapViewCeil((rect.bottom + kGmMapViewRefreshMargin) / side);
  for (GmMapTile* t = v->tiles->tiles.First(); t; t = v->tiles->tiles.Next(t)) {
    // Tiles still waiting for their file are left out; they take the current grid when they load.
    if (!t->model) continue;
    if (int32_t(t->col) < c0 || int32_t(t->col) >= c1 || int32_t(t->row) < r0 || int32_t(t->row) >= r1) continue;
    HandleRec* geoset = GmMapTileGeoset(g, t->col, t->row);
    GrModelSetPartGeoset(t->model, 0, geoset);
    HandleCloseSafe(geoset);
  }
  if (v->midTextures.empty()) return;
  const float per = float(kGmMapViewMapPerTexel);
  // Sixteen texels are the same four cells of margin in the explored picture's scale. A left edge
  // of 1000 gives 1000 / 8 - 16 = 109.
  const int32_t left = std::max(0, GmMapViewFloor(rect.left / per) - kGmMapViewTexelMargin);
  const int32_t top = std::max(0, GmMapViewFloor(rect.top / per) - kGmMapViewTexelMargin);
  const int32_t right = GmMapViewCeil(rect.right / per) + kGmMapViewTexelMargin;
  const int32_t bottom = GmMapViewCeil(rect.bottom / per) + kGmMapViewTexelMargin;
  std::vector<uint8_t> blocks;
  for (uint32_t my = 0; my < v->midRows; ++my)
    for (uint32_t mx = 0; mx < v->midCols; ++mx) {
      GmMapTexelRect r;
      if (!GmMapExploredTileRect(v->midTexels, mx, my, left, top, right, bottom, &r)) continue;
      GmMapExploredBlocks(g, v->midTexels, mx, my, r, &blocks);
      void* levels[1] = {blocks.data()};
      HandleRec* piece = GrTextureCreate(levels, PIXEL_DXT3, ImgSize{r.w, r.h}, 1, GR_TEX_ONE_LEVEL);
      // The piece carries alpha and no colour, so the copy has to keep the colours already in the
      // texture. The material uses this same texture, and the model needs no change.
      GrTextureCopy(v->midTextures[mx + v->midCols * my], ImgPoint{r.x, r.y}, piece, GR_BLT_PRESERVE_COLOR);
      HandleCloseSafe(piece);
    }
}

void GmMapViewDraw(GmMapView* v) {
  GmMapViewUpdatePath(v);
  v->drawModels.clear();
  v->batchEnds.clear();
  const float a = v->opacity, t = v->zoomFade;
  if (t > 0) {
    GmMapViewAdd(v, v->baseModel, GmMapViewColor(a));
    GmMapViewBatch(v);
    // The fourth root brings the tiles in early during a zoom: a fade of 0.0625 already gives half
    // the opacity.
    const float tileAlpha = std::pow(t, 0.25f) * a;
    for (uint32_t dy = 0; dy < v->visibleRows; ++dy)
      for (uint32_t dx = 0; dx < v->visibleCols; ++dx) {
        const int32_t col = v->firstCol + int32_t(dx), row = v->firstRow + int32_t(dy);
        if (!GmMapViewTileInside(v, col, row)) continue;
        GmMapTile* tile = GmMapTileFind(v->tiles, uint32_t(col), uint32_t(row));
        // A tile that is missing or has no model leaves the base picture to be seen in its place.
        if (tile && tile->model) GmMapViewAdd(v, tile->model, GmMapViewColor(GmMapTileAlpha(*tile, tileAlpha)));
      }
    GmMapViewBatch(v);
    v->drawMarker = GmMapIsNoPoint(v->markers[0].point) ? 1 : 0;
    v->markerAlpha = uint32_t(std::clamp(tileAlpha, 0.0f, 1.0f) * 255.0f);
    if (t < 1) GmMapViewExploredPass(v, 1 - t);
  } else {
    GmMapViewExploredPass(v, 1);
  }
  for (HandleRec* m : v->frontierModels) GmMapViewAdd(v, m, GmMapViewColor(a));
  GmMapViewBatch(v);
  GmMapViewAdd(v, v->paperModel, GmMapViewGrey(a * t));
  GmMapViewBatch(v);
  if (v->withClouds) {
    GmMapViewAdd(v, v->cloudModel2, GmMapViewGrey(a * t));
    GmMapViewBatch(v);
    // These clouds stay full up to a fade of 0.75 and are gone at 0.95; at 0.85 they are at half.
    GmMapViewAdd(v, v->cloudModel, GmMapViewColor(std::clamp(1 - (t - 0.75f) * 5, 0.0f, 1.0f) * a));
    GmMapViewBatch(v);
  }
  if (v->pathEnabled) {
    GmMapViewAdd(v, v->pathModel, GmMapViewGrey(a * t));
    GmMapViewBatch(v);
  }
  GmMapViewAdd(v, v->borderModel, GmMapViewGrey(a));
  GmMapViewBatch(v);

  // The camera shows clipRect: x to the right, map y downwards.
  const GmMapRectF& c = v->clipRect;
  const float cx = (c.left + c.right) / 2, cy = -(c.top + c.bottom) / 2;
  // The half sizes are at least 0.5, so an empty clip rect does not lead to a projection without
  // width or height.
  const float hw = std::max((c.right - c.left) / 2, 0.5f), hh = std::max((c.bottom - c.top) / 2, 0.5f);
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, Vec3{cx, cy, -500}, Vec3{cx, cy, 0}, Vec3{0, 1, 0});
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransOrtho(GR_STACK_PROJECTION, GrRect4{-hw, -hh, hw, hh}, 1000);
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  // The models share one identity transform because their vertices are already in render space. It
  // must be set while the object stack holds that identity.
  for (HandleRec* m : v->drawModels) GrModelSetTransform(m, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  if (!v->drawModels.empty()) GrModelSetCameraMany(uint32_t(v->drawModels.size()), v->drawModels.data());
  uint32_t begin = 0;
  for (uint32_t end : v->batchEnds) {
    // The batches are rendered one after another in the order they were added, which puts the
    // border over the clouds and these over the tiles.
    if (end > begin) GrDeviceRenderModels(nullptr, end - begin, v->drawModels.data() + begin, 0);
    begin = end;
  }
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
}

void GmMapViewDrawMarker(GmMapView* v) {
  // The choice and the alpha come from the last Draw, so this has to follow it. Marker 1 is chosen
  // when the first has no point, and whenever the explored picture is part of the draw.
  GmMapMarker& m = v->markers[v->drawMarker & 1];
  if (GmMapIsNoPoint(m.point) || !m.model) return;
  float alpha = float(v->markerAlpha) / 255.0f;
  if (v->zoomFade == 1.0f) {
    const float d = std::hypot(m.point.x - v->playerPoint.x, m.point.y - v->playerPoint.y);
    // At full zoom the marker fades out as the player comes near it: at 18 of the 36 map pixels it
    // has half its alpha, at 0 it is gone.
    if (d < kGmMapViewMarkerNear) alpha *= d / kGmMapViewMarkerNear;
  }
  const GmMapRectF& c = v->clipRect;
  const float cx = (c.left + c.right) / 2, cy = -(c.top + c.bottom) / 2;
  const float hw = std::max((c.right - c.left) / 2, 0.5f), hh = std::max((c.bottom - c.top) / 2, 0.5f);
  GrTransPush(GR_STACK_PROJECTION);
  GrTransPush(GR_STACK_VIEW);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, Vec3{cx, cy, -500}, Vec3{cx, cy, 0}, Vec3{0, 1, 0});
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransOrtho(GR_STACK_PROJECTION, GrRect4{-hw, -hh, hw, hh}, 1000);
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  // Moving comes first, then turning and scaling, so that the last two act on the unit quad around
  // its own centre and do not shift the marker's place.
  GrTransTranslate(GR_STACK_OBJECT, Vec3{m.point.x, -m.point.y, 0});
  GrTransRotate(GR_STACK_OBJECT, Vec3{0, 0, -1}, m.angle);
  GrTransScaleUniform(GR_STACK_OBJECT, kGmMapViewMarkerSize * v->scale);
  GrModelSetTransform(m.model, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
  GrModelSetColor(m.model, GmMapViewColor(alpha));
  GrModelSetCamera(m.model);
  GrDeviceRenderModels(nullptr, 1, &m.model, 0);
  GrTransPop(GR_STACK_VIEW, 1);
  GrTransPop(GR_STACK_PROJECTION, 1);
}
