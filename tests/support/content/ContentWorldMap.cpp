#include "support/content/ContentWorldMap.h"

#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Const/ConstDataInternal.h"
#include "Engine/Text/TextApi.h"
#include "support/content/ContentPartTexture.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kContentWorldMapGridWords[3][2] = {{1, 2}, {3, 4}, {6, 7}};
constexpr uint32_t kContentWorldMapTileSide = 512;  // map pixels of a detail tile

// Rolling ground at map pixel (x, y): a few long waves, roughly -1 to 1.
float ContentWorldMapRelief(float x, float y) {
  return 0.45f * std::sin(x * 0.0041f + 0.6f) * std::cos(y * 0.0057f - 0.4f) +
         0.30f * std::sin(x * 0.0093f - y * 0.0061f + 1.7f) + 0.20f * std::cos(x * 0.0171f + y * 0.0137f) +
         0.08f * std::sin(x * 0.041f + 2.3f) * std::sin(y * 0.047f + 0.9f);
}

// A continent of width x height map pixels seen from above: a sea round its
// coast (deep out at the edge, shallow near it) and a lake inland, a sandy
// shore, then meadows, woods and rocky hills as the ground rises, and a
// river across it to the sea.
uint32_t ContentWorldMapLand(uint32_t px, uint32_t py, uint32_t width, uint32_t height) {
  const float x = float(px), y = float(py);
  // 0 in the middle of the continent, 1 at its edge.
  const float ex = std::fabs(x / float(width) * 2 - 1), ey = std::fabs(y / float(height) * 2 - 1);
  const float edge = std::max(ex, ey);
  const float ground = 0.55f + 0.35f * ContentWorldMapRelief(x, y) - 1.6f * std::max(0.0f, edge - 0.62f) -
                       0.9f * std::max(0.0f, edge - 0.8f);
  const float lakeX = x / float(width) - 0.34f, lakeY = y / float(height) - 0.62f;
  const float lake = 0.0035f - (lakeX * lakeX + lakeY * lakeY * 0.5f);
  if (ground < 0 || lake > 0) {
    const float depth = ground < 0 ? -ground : lake * 100;
    if (depth < 0.06f) return 0xFF5C9CC8u;  // shallows
    return depth < 0.25f ? 0xFF3A78B4u : 0xFF24558Cu;
  }
  if (ground < 0.05f) return 0xFFD8C890u;  // the shore
  const float river = y - (0.5f * float(height) + 140 * std::sin(x * 0.006f));
  if (std::fabs(river) < 5 && ground < 0.85f) return 0xFF3A78B4u;
  const float grain = 0.03f * std::sin(x * 0.09f) * std::sin(y * 0.11f);
  const float g = ground + grain;
  if (g < 0.35f) return 0xFF6FAE4Cu;  // meadows
  if (g < 0.55f) return 0xFF5A9A40u;
  if (g < 0.75f) return 0xFF3E7A34u;  // woods
  if (g < 0.9f) return 0xFF7A7058u;   // hills
  return 0xFF9A9484u;                 // rock
}

}  // namespace

uint32_t ContentWorldMapTileFile(uint32_t grid, uint32_t row, uint32_t x, uint32_t y) {
  if (grid > 2 || !ConstWorldMapHasTileText(grid, row, x, y)) return 0;
  const uint32_t width = ConstGetWorld(row)->words[kContentWorldMapGridWords[grid][0]];
  const uint32_t text = kConstRegionTexts[row][grid].textIds[x + width * y];
  if (text == CONST_TEXT_NONE) return 0;
  // The name is the text id as the text system encodes it: its digits
  // (base WORD_VALUE_RANGE, most significant first, each but the last
  // marked), then the end.
  wchar digits[3];
  uint32_t count = 0, value = text;
  do {
    digits[count++] = wchar(value % WORD_VALUE_RANGE);
    value /= WORD_VALUE_RANGE;
  } while (value);
  wchar name[5] = {};
  uint32_t at = 0;
  while (count-- > 0) name[at++] = wchar(digits[count] + WORD_VALUE_BASE + (count ? WORD_BIT_MORE : 0));
  name[at] = TERM_FINAL;
  return FileNameToId(name);
}

uint32_t ContentWorldMapTileColour(uint32_t grid, uint32_t x, uint32_t y) {
  const uint32_t r = (40 + 50 * x + 90 * grid) % 256, g = (60 + 70 * y + 40 * grid) % 256;
  const uint32_t b = (90 + 30 * (x ^ y) + 120 * grid) % 256;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

std::vector<ContentUiFile> ContentWorldMapFiles(uint32_t row, bool painted, uint32_t detailSide) {
  std::vector<ContentUiFile> files;
  const ConstWorldRec* w = ConstGetWorld(row);
  const uint32_t tileCols = w->words[1];
  const uint32_t midCols = w->words[6] ? w->words[6] : 1;
  const uint32_t mapWidth = tileCols * kContentWorldMapTileSide, mapHeight = w->words[2] * kContentWorldMapTileSide;
  const uint32_t sides[3] = {detailSide, w->words[5], tileCols * kContentWorldMapTileSide / 8 / midCols};
  for (uint32_t grid = 0; grid < 3; ++grid) {
    const uint32_t cols = w->words[kContentWorldMapGridWords[grid][0]];
    const uint32_t rows = w->words[kContentWorldMapGridWords[grid][1]];
    const uint32_t side = sides[grid];
    if (cols == 0 || side < 4) continue;
    // Map pixels each tile of the grid covers.
    const uint32_t span = tileCols * kContentWorldMapTileSide / cols;
    const PixelFormat format = grid == 2 ? PIXEL_DXT3 : PIXEL_DXT1;
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x < cols; ++x) {
        const uint32_t id = ContentWorldMapTileFile(grid, row, x, y);
        if (!id) continue;
        const uint32_t flat = ContentWorldMapTileColour(grid, x, y);
        files.push_back({id, ContentPartTexture(format, side, side, 1, [=](uint32_t tx, uint32_t ty, uint32_t) {
                           if (!painted) return flat;
                           return ContentWorldMapLand(x * span + tx * span / side, y * span + ty * span / side, mapWidth,
                                                      mapHeight);
                         })});
      }
  }
  return files;
}
