// The map image under the compass. The window holds n x n cells of the map
// as DXT1 blocks; cell (col, row) lives at (col mod n, row mod n), so when
// the centre moves only the strips that come into range are copied in, whole
// blocks of 8 bytes at a time, from the mission's own image, the world
// minimap's tiles or the neutral pattern.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Game/Compass/CompassInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr uint32_t kMapPatternFile = 9153;
constexpr uint32_t kMapDiscSegments = 16;
constexpr uint32_t kMapDiscLayer = 6, kMapDiscContent = 4;
constexpr uint32_t kMapTextureFlags = 16;
constexpr uint32_t kMapStageFlags = 3584, kMapMaterialFlags = 992, kMapMaterialSort = 0;
constexpr float kMapCellUnits = 96;
constexpr int32_t kMapStep = 32;  // the needed window's edges fall on multiples of this
constexpr uint32_t kBlockBytes = 8;
constexpr uint32_t kWindowBlocks = CompassMap::kWindow / 4;
static_assert((kWindowBlocks & (kWindowBlocks - 1)) == 0, "rows wrap by a mask");
constexpr uint32_t kStripBytes = kMapStep / 4 * kBlockBytes;  // a row of a 32-cell strip
constexpr uint32_t kMissionNone = 877;
constexpr uint32_t kWorldRowsWithTiles = 7;
constexpr size_t kLoggedMax = 64;
// Cells beyond any map: a centre further out is held here, so the arithmetic stays in range.
constexpr double kCellLimit = double(1 << 24);

const ConstMissionRec* GameMission() {
  const uint32_t map = MsCliGetMapId();
  return map < kMissionNone ? ConstGetMission(map) : nullptr;
}

const wchar* GameTileName(uint32_t worldRow, uint32_t col, uint32_t row, bool* outside) {
  *outside = false;
  const ConstWorldRec* world = ConstGetWorld(worldRow);
  if (col >= world->words[1] || row >= world->words[2]) {
    *outside = true;
    return nullptr;
  }
  return ConstWorldMapRegionText(worldRow, col, row);
}

const CompassMapSources kGameSources = {GameMission, GameTileName};
const CompassMapSources* s_sources = &kGameSources;

int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int32_t Mod(int32_t a, int32_t b) { return a - FloorDiv(a, b) * b; }
int32_t DownTo(int32_t a, int32_t step) { return FloorDiv(a, step) * step; }
int32_t UpTo(int32_t a, int32_t step) { return -DownTo(-a, step); }
int32_t Cell(double v) { return int32_t(std::clamp(v, -kCellLimit, kCellLimit)); }

bool Empty(const CompassMap::CellRect& r) { return r.left >= r.right || r.top >= r.bottom; }
CompassMap::CellRect Meet(const CompassMap::CellRect& a, const CompassMap::CellRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
bool Inside(const CompassMap::CellRect& a, const CompassMap::CellRect& b) {
  return !Empty(b) && a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}
// The parts of r outside `inner` (which lies within r): above, below, left, right.
template <typename F>
void EachStrip(const CompassMap::CellRect& r, const CompassMap::CellRect& inner, F&& f) {
  if (Empty(inner)) {
    if (!Empty(r)) f(r);
    return;
  }
  const CompassMap::CellRect strips[4] = {{r.left, r.top, r.right, inner.top},
                                          {r.left, inner.bottom, r.right, r.bottom},
                                          {r.left, inner.top, inner.left, inner.bottom},
                                          {inner.right, inner.top, r.right, inner.bottom}};
  for (const CompassMap::CellRect& s : strips)
    if (!Empty(s)) f(s);
}

// A run of blocks (`bytes` a multiple of 8) in copies of fixed sizes, which
// the compiler makes a few vector moves: a strip's runs are short, and a
// call per run cost more than its bytes.
inline void CopyRun(uint8_t* dst, const uint8_t* src, uint32_t bytes) {
  for (; bytes >= 64; bytes -= 64, dst += 64, src += 64) std::memcpy(dst, src, 64);
  for (; bytes; bytes -= 8, dst += 8, src += 8) std::memcpy(dst, src, 8);
}

void FreeImage(CompassMap::Image* image) {
  if (image->mem) GrImageFree(image->mem);
  *image = {};
}

// Texture rows of the disc: its coordinates (the disc's own, -1 to 1 at the
// rim, y up) are scaled to the compass range in window units, turned back
// by the direction as the markers and dots are turned forth (CompassTurn),
// flipped to rows that grow southwards, and moved to the centre's texel; so
// every point's texel lies under that point's marker.
void MapTexRows(Vec2 t, Vec2 d) {
  const float r0[4] = {d.y, d.x, 0, t.x}, r1[4] = {d.x, -d.y, 0, t.y}, r2[4] = {0, 0, 1, 0};
  GrTransIdentity(GR_STACK_TEXCOORD);
  GrTransMultiply(GR_STACK_TEXCOORD, r0, r1, r2);
  GrTransScaleUniform(GR_STACK_TEXCOORD, kCompassRange / (kMapCellUnits * float(CompassMap::kWindow)));
}
}  // namespace

void CompassMapTestSetSources(const CompassMapSources* sources) { s_sources = sources ? sources : &kGameSources; }

CompassMap::Image CompassMapLoadTexture(const wchar* name) {
  ImgLevelTable mem = nullptr;
  PixelFormat format = PIXEL_NONE;
  ImgSize size{0, 0};
  uint32_t levels = 0;
  if (!GrImageLoadFile(name, &mem, nullptr, &format, &size, &levels) || !mem) return {};
  if (!size.width || !size.height) {
    GrImageFree(mem);
    return {};
  }
  if (format != PIXEL_DXT1) {
    LogMsg(1, "Converting world minimap texture to DXT1.\n");
    ImgLevelTable dxt = GrImageAlloc(PIXEL_DXT1, size, 1, nullptr);
    GrImageBlt(dxt, nullptr, PIXEL_DXT1, mem, nullptr, format, size, 1, 0);
    GrImageFree(mem);
    mem = dxt;
  }
  return {mem, size.width, size.height};
}

CompassMap::CompassMap(const CompassRect& rect) : rect_(rect) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kMapPatternFile, name);
  pattern_ = CompassMapLoadTexture(name);
  const auto pow2 = [](uint32_t v) { return v && !(v & (v - 1)); };
  if (pattern_.mem && !(pow2(pattern_.width) && pow2(pattern_.height))) FreeImage(&pattern_);
  if (!pattern_.mem) {
    // One block of all-ones bytes.
    pattern_.mem = GrImageAlloc(PIXEL_DXT1, ImgSize{4, 4}, 1, nullptr);
    std::memset(pattern_.mem[0], 0xFF, kBlockBytes);
    pattern_.width = pattern_.height = 4;
  }
  HGrMaterial black = GrBuildSolidMaterial(0xFF000000u, 0, 0);
  disc_ = GrBuildDiscModel(Vec3{0, 0, 0}, kMapDiscSegments, kCompassDisc, 0, black);
  HandleCloseSafe(black);
  GrModelSetLayer(disc_, kMapDiscLayer);
  SetRect(rect);
}

CompassMap::~CompassMap() {
  if (window_) GrImageFree(window_);
  FreeImage(&missionImage_);
  FreeImage(&pattern_);
  for (TileSlot& slot : tiles_) FreeImage(&slot.image);
  HandleCloseSafe(disc_);
}

void CompassMap::SetRect(const CompassRect& rect) {
  rect_ = rect;
  const float side = std::min(rect.width, rect.height);
  GrTransPush(GR_STACK_OBJECT);
  GrTransIdentity(GR_STACK_OBJECT);
  GrTransTranslate(GR_STACK_OBJECT, Vec3{rect.left + rect.width / 2, rect.base + rect.height / 2, 0});
  GrTransScaleUniform(GR_STACK_OBJECT, side > 0 ? side : 1e-4f);
  GrModelSetTransform(disc_, 0);
  GrTransPop(GR_STACK_OBJECT, 1);
}

void CompassMap::AddModels(FrId frame, uint32_t mask) const { CompassAddModel(frame, mask, disc_, kMapDiscContent); }

CompassMap::CellRect CompassMap::Needed(Vec2 c) const {
  const double x = double(c.x) - mapRect_.x0, y = double(mapRect_.y1) - c.y;
  return {DownTo(Cell(std::ceil((x - kCompassRange) / kMapCellUnits)), kMapStep),
          DownTo(Cell(std::ceil((y - kCompassRange) / kMapCellUnits)), kMapStep),
          UpTo(Cell(std::floor((x + kCompassRange) / kMapCellUnits)), kMapStep),
          UpTo(Cell(std::floor((y + kCompassRange) / kMapCellUnits)), kMapStep)};
}

void CompassMap::Update(Vec2 centre, Vec2 dir) {
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) return;
  if (!window_) {
    window_ = GrImageAlloc(PIXEL_DXT1, ImgSize{kWindow, kWindow}, 1, nullptr);
    std::memset(window_[0], 0, size_t(kWindowBlocks) * kWindowBlocks * kBlockBytes);
    mapRect_ = MapGetRect();
    // The map's record and instance stay while the compass lives.
    mission_ = s_sources->mission();
    rectWord_ = MsCliGetInstanceType() == 0 ? MISSION_W_RECT1 : MISSION_W_RECT2;
    mapCells_ = {0, 0, Cell(std::round((double(mapRect_.x1) - mapRect_.x0) / kMapCellUnits)),
                 Cell(std::round((double(mapRect_.y1) - mapRect_.y0) / kMapCellUnits))};
    // A map whose side is not a whole number of blocks takes its last block
    // from the map's sources as well.
    mapBlocks_ = {0, 0, UpTo(mapCells_.right, 4), UpTo(mapCells_.bottom, 4)};
  }
  const CellRect needed = Needed(centre);
  if (!Inside(needed, loaded_)) {
    ++reloads_;
    EachStrip(needed, Meet(needed, loaded_), [&](const CellRect& s) { Fill(s); });
    loaded_ = needed;
    NewTexture();
  }
  const float span = kMapCellUnits * float(kWindow);
  GrTransPush(GR_STACK_TEXCOORD);
  MapTexRows(Vec2{(centre.x - mapRect_.x0) / span, (mapRect_.y1 - centre.y) / span}, dir);
  GrModelSetTexTransform(disc_, 0);
  GrTransPop(GR_STACK_TEXCOORD, 1);
}

void CompassMap::NewTexture() {
  HGrTexture texture = GrTextureCreate(window_, PIXEL_DXT1, ImgSize{kWindow, kWindow}, 1, kMapTextureFlags);
  const uint32_t code = 0, stage = kMapStageFlags;
  const int32_t transform = 0;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &code, &stage, nullptr, &transform, kMapMaterialFlags, kMapMaterialSort);
  HandleCloseSafe(texture);
  GrModelSetMaterial(disc_, material);
  HandleCloseSafe(material);
  ++texturesMade_;
}

void CompassMap::Fill(const CellRect& r) {
  EDASSERTMSG(!(r.left & 3) && !(r.top & 3) && !(r.right & 3) && !(r.bottom & 3), "CompassMap");
  const CellRect inside = Meet(r, mapBlocks_);
  if (!Empty(inside)) FillMap(inside);
  // A crossing inside the map, the usual fill, leaves no strip outside.
  if (inside.left != r.left || inside.top != r.top || inside.right != r.right || inside.bottom != r.bottom)
    EachStrip(r, inside, [&](const CellRect& s) { FillPattern(s); });
}

void CompassMap::FillMap(const CellRect& r) {
  const ConstMissionRec* mission = mission_;
  if (!mission) return FillPattern(r);
  if (const uint32_t image = mission->words[MISSION_W_WORLD_IMAGE]) {
    if (!missionTried_) {
      missionTried_ = true;
      if (image <= FILE_ID_MAX) {
        wchar name[FILE_NAME_CHARS];
        FileIdToName(image, name);
        missionImage_ = CompassMapLoadTexture(name);
      }
    }
    return missionImage_.mem ? CopyBlocks(r, missionImage_, 0, 0, true) : FillPattern(r);
  }
  const uint32_t first = rectWord_;
  const int64_t left = mission->words[first], top = mission->words[first + 1], right = mission->words[first + 2];
  if (right <= left) return FillPattern(r);
  // The world map's cells of this map start at (left, top); an offset off
  // the block grid is taken to the block that holds it.
  const int64_t shiftCol = left & ~int64_t(3), shiftRow = top & ~int64_t(3);
  const int64_t side = kTileSide;
  for (int64_t row = r.top; row < r.bottom;) {
    const int64_t worldRow = row + shiftRow, tileRow = worldRow / side;
    const int64_t rowEnd = std::min<int64_t>(r.bottom, (tileRow + 1) * side - shiftRow);
    for (int64_t col = r.left; col < r.right;) {
      const int64_t worldCol = col + shiftCol, tileCol = worldCol / side;
      const int64_t colEnd = std::min<int64_t>(r.right, (tileCol + 1) * side - shiftCol);
      const CellRect part{int32_t(col), int32_t(row), int32_t(colEnd), int32_t(rowEnd)};
      const Image* tile = tileCol <= INT32_MAX && tileRow <= INT32_MAX ? TileImage(int32_t(tileCol), int32_t(tileRow))
                                                                      : nullptr;
      if (tile) CopyBlocks(part, *tile, int32_t(shiftCol - tileCol * side), int32_t(shiftRow - tileRow * side), false);
      else FillPattern(part);
      col = colEnd;
    }
    row = rowEnd;
  }
}

void CompassMap::FillPattern(const CellRect& r) { CopyBlocks(r, pattern_, 0, 0, true); }

// Copies the blocks of cell rectangle r from `source`, whose cell (col +
// shiftCol, row + shiftRow) lands at the window's (col, row), the source
// wrapping when `wrap` is set; a tile never needs it, and its rows are checked.
void CompassMap::CopyBlocks(const CellRect& r, const Image& source, int32_t shiftCol, int32_t shiftRow, bool wrap) {
  EDASSERTMSG(!(r.left & 3) && !(r.top & 3) && !(r.right & 3) && !(r.bottom & 3), "CompassMap");
  const int32_t sw = int32_t((source.width + 3) / 4), sh = int32_t((source.height + 3) / 4);
  // Whole blocks (asserted above): a shift divides them exactly, also below 0.
  const int32_t bx0 = r.left >> 2, bx1 = r.right >> 2, by0 = r.top >> 2, by1 = r.bottom >> 2;
  EDASSERTMSG(bx1 - bx0 <= int32_t(kWindowBlocks) && by1 - by0 <= int32_t(kWindowBlocks), "CompassMap");
  EDASSERTMSG(wrap || (by0 + shiftRow / 4 >= 0 && by1 + shiftRow / 4 <= sh), "CompassMap");
  EDASSERTMSG(wrap || (bx0 + shiftCol / 4 >= 0 && bx1 + shiftCol / 4 <= sw), "CompassMap");
  // Every row copies the same runs of columns: each ends where the window or
  // the source wraps.
  struct Run {
    uint32_t dst, src, count;
  } runs[2 * kWindowBlocks];
  uint32_t runCount = 0;
  for (int32_t bx = bx0; bx < bx1;) {
    const int32_t dx = bx & int32_t(kWindowBlocks - 1);
    const int32_t sx = wrap ? Mod(bx + shiftCol / 4, sw) : bx + shiftCol / 4;
    const int32_t run = std::min({bx1 - bx, int32_t(kWindowBlocks) - dx, sw - sx});
    runs[runCount++] = {uint32_t(dx) * kBlockBytes, uint32_t(sx) * kBlockBytes, uint32_t(run) * kBlockBytes};
    bx += run;
  }
  const auto* src = static_cast<const uint8_t*>(source.mem[0]);
  auto* dst = static_cast<uint8_t*>(window_[0]);
  const size_t srcPitch = size_t(sw) * kBlockBytes, dstPitch = size_t(kWindowBlocks) * kBlockBytes;
  int32_t sy = wrap ? Mod(by0 + shiftRow / 4, sh) : by0 + shiftRow / 4;
  if (runCount == 1) {
    // The usual strip: one run a row, copied in spans of rows over which
    // neither the window nor the source wraps, the rows' addresses stepped.
    const uint8_t* s = src + runs[0].src;
    uint8_t* d = dst + runs[0].dst;
    const uint32_t bytes = runs[0].count;
    for (int32_t by = by0; by < by1;) {
      const int32_t dy = by & int32_t(kWindowBlocks - 1);
      const int32_t span = std::min({by1 - by, int32_t(kWindowBlocks) - dy, sh - sy});
      uint8_t* to = d + size_t(dy) * dstPitch;
      const uint8_t* from = s + size_t(sy) * srcPitch;
      if (bytes == kStripBytes) {
        // A strip of 32 columns, what a crossing east or west brings.
        for (int32_t i = 0; i < span; ++i, to += dstPitch, from += srcPitch) std::memcpy(to, from, kStripBytes);
      } else {
        for (int32_t i = 0; i < span; ++i, to += dstPitch, from += srcPitch) CopyRun(to, from, bytes);
      }
      by += span;
      sy += span;
      if (sy == sh) sy = 0;
    }
  } else {
    for (int32_t by = by0; by < by1; ++by) {
      const uint8_t* srcRow = src + size_t(sy) * srcPitch;
      uint8_t* dstRow = dst + size_t(by & int32_t(kWindowBlocks - 1)) * dstPitch;
      for (uint32_t i = 0; i < runCount; ++i) CopyRun(dstRow + runs[i].dst, srcRow + runs[i].src, runs[i].count);
      if (++sy == sh) sy = 0;
    }
  }
  blocksCopied_ += uint64_t(bx1 - bx0) * uint64_t(by1 - by0);
}

const CompassMap::Image* CompassMap::TileImage(int32_t col, int32_t row) {
  TileSlot* slot = nullptr;
  for (TileSlot& s : tiles_)
    if (s.col == col && s.row == row) {
      slot = &s;
      break;
    }
  if (!slot) {
    slot = &tiles_[0];
    for (TileSlot& s : tiles_)
      if (s.stamp < slot->stamp) slot = &s;
    FreeImage(&slot->image);
    slot->col = col;
    slot->row = row;
    slot->stamp = reloads_;
    const uint32_t worldRow = mission_ ? mission_->words[MISSION_W_ZONE_CLASS] : kWorldRowsWithTiles;
    bool outside = false;
    const wchar* name = worldRow < kWorldRowsWithTiles
                            ? s_sources->tileName(worldRow, uint32_t(col), uint32_t(row), &outside)
                            : nullptr;
    const uint32_t key = outside ? 0x80000000u | uint32_t(col) << 16 | uint32_t(row) : 0;
    if (outside && std::find(logged_.begin(), logged_.end(), key) == logged_.end() && logged_.size() < kLoggedMax) {
      logged_.push_back(key);
      LogMsg(2, "CompassMap: tile (%d, %d) lies outside world-map row %u; the pattern shows instead\n", col, row,
             worldRow);
    }
    if (name) slot->image = CompassMapLoadTexture(name);
    if (slot->image.mem && (slot->image.width != kTileSide || slot->image.height != kTileSide)) {
      const uint32_t id = FileNameToId(name);
      if (std::find(logged_.begin(), logged_.end(), id) == logged_.end() && logged_.size() < kLoggedMax) {
        logged_.push_back(id);
        LogMsg(2, "CompassMap: tile file %u is %u x %u, not %u x %u; the pattern shows instead\n", id,
               slot->image.width, slot->image.height, kTileSide, kTileSide);
      }
      FreeImage(&slot->image);
    }
  }
  return slot->image.mem ? &slot->image : nullptr;
}
