#include "support/content/ContentWorldMap.h"

#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Const/ConstDataInternal.h"
#include "Engine/Text/TextApi.h"
#include "support/content/ContentPartTexture.h"

namespace {

constexpr uint32_t kContentWorldMapGridWords[3][2] = {{1, 2}, {3, 4}, {6, 7}};
constexpr uint32_t kContentWorldMapTileSide = 512;  // map pixels of a detail tile

// The land at map pixel (x, y): fields of two greens and a field of wheat,
// crossed every 384 pixels by a road, a river along one diagonal.
uint32_t ContentWorldMapLand(uint32_t x, uint32_t y) {
  const uint32_t road = 384, half = 4;
  if (x % road < half || y % road < half) return 0xFFC8A878u;
  const int32_t river = int32_t(x) - int32_t(y) * 2 + 300;
  if (river > -10 && river < 10) return 0xFF4070C0u;
  switch ((x / 128 * 7 + y / 128 * 3) % 4) {
    case 0: return 0xFF4C8A3Cu;
    case 1: return 0xFF5FA048u;
    case 2: return 0xFFB8B050u;
    default: return 0xFF6E9A52u;
  }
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
                           return ContentWorldMapLand(x * span + tx * span / side, y * span + ty * span / side);
                         })});
      }
  }
  return files;
}
