// The skill icon's material images as tables, and the source file that
// carries their bytes.
#include "support/content/ContentSkImage.h"

#include "Client/Const/ConstApi.h"

#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentDraw.h"
#include "support/content/ContentItemPictures.h"
#include "support/content/ContentPartTexture.h"
#include "support/graphics/AmatBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

namespace {

// File op 0 replaces; op 6 (combine code 7) blends the stage's texture over
// what is below by its alpha.
constexpr uint32_t kContentSkOpReplace = 0;
constexpr uint32_t kContentSkOpBlendAlpha = 6;
// Sort code 3: the plain UI materials' order.
constexpr uint8_t kContentSkSortCode = 3;

struct ContentSkStageRow {
  uint32_t op;
  int32_t coordSet;
  int32_t texture;
};

// Texture 0 the icon, 1 the border sheet, 2 the grey overlay.
constexpr ContentSkStageRow kContentSkStages[3] = {
    {kContentSkOpReplace, 0, 0},
    {kContentSkOpBlendAlpha, 1, 1},
    {kContentSkOpBlendAlpha, 0, 2},
};

void ContentSkAppendArray(std::string* out, const char* name, const std::vector<uint8_t>& bytes) {
  char line[64];
  *out += "const uint8_t " + std::string(name) + "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) *out += "\n   ";
    snprintf(line, sizeof line, " 0x%02x,", bytes[i]);
    *out += line;
  }
  *out += "\n};\n";
  snprintf(line, sizeof line, "%zu;\n", bytes.size());
  *out += "const uint32_t " + std::string(name) + "Bytes = " + line;
}

// One sheet of the art: its size, cell size and how a cell is drawn.
enum ContentSkLook : uint32_t {
  kContentSkSolid,
  kContentSkFrame,
  kContentSkTint,
  kContentSkDot,
  kContentSkItemSlot,   // the item icon's backgrounds: a dark slot by state
  kContentSkItemLight,  // its highlights: none, the drop frame, faded, disabled
  kContentSkWeaponBadge,  // a solid strip whose top eighth stays clear
  kContentSkPanel,        // a dark panel darkening downwards inside a light rim
  kContentSkSlotSheet,    // empty slots with a faint emblem; cells 13 and 16 a rim drawn over an item
  kContentSkDigits,       // cells 0 to 9 the digits, light with a dark rim on clear; the rest solid
  kContentSkKeyLabels,    // cells 0 to 9 the number keys 1 to 9 and 0 as digits; the rest (no key) clear
  kContentSkBorders,      // the skill borders: a rim in the colour of the skill's type, a gold inner rim when elite
  kContentSkMaterials,    // the material kinds' icons: the demo's materials drawn small, the rest dots
  kContentSkStorageTabs,  // the account storage's tabs: a chest a storage pane, materials the last cell
  kContentSkVisibility,   // the equipment's visibility options: a house, an eye, crossed swords, a banner
};
struct ContentSkSheet {
  uint32_t file, width, height, cellWidth, cellHeight;
  ContentSkLook look;
  uint32_t alpha;
  // The width the program lays the cells out in when it is no power of two
  // (textures must be): the cells are drawn squeezed into `width`, where its
  // coordinates over the texture find them. 0: `width` itself.
  uint32_t layoutWidth = 0;
};

constexpr ContentSkSheet kContentSkSheets[] = {
    {265556, 256, 256, 56, 56, kContentSkBorders, 255},  // border sheet
    {265559, 64, 64, 64, 64, kContentSkSolid, 255},    // empty slot
    {157942, 64, 64, 32, 32, kContentSkDot, 255},      // small overlays
    {143772, 256, 256, 64, 64, kContentSkTint, 128},   // charge sweep
    {122685, 64, 64, 56, 56, kContentSkTint, 255},     // half-transparent overlay
    {265557, 64, 64, 56, 56, kContentSkTint, 128},
    {143032, 128, 128, 24, 24, kContentSkKeyLabels, 255},  // key labels
    {257172, 64, 64, 56, 56, kContentSkTint, 160},     // download placeholder
    {144753, 64, 64, 64, 64, kContentSkTint, 128},
    {143774, 256, 256, 64, 64, kContentSkTint, 128},   // animated overlay
    {143776, 64, 64, 64, 64, kContentSkFrame, 255},    // highlight
    {164476, 128, 64, 32, 32, kContentSkDot, 255},     // kind badges
    {164477, 128, 64, 32, 32, kContentSkDot, 255},     // target badges
    {158160, 128, 128, 21, 64, kContentSkWeaponBadge, 255},  // weapon badges
    {158162, 64, 64, 56, 56, kContentSkTint, 96},      // unmet tint
    {265562, 64, 64, 56, 56, kContentSkTint, 128},
    {85012, 64, 64, 64, 64, kContentSkDot, 255},       // capture burst
};

uint32_t ContentSkCellColour(uint32_t cell) {
  static constexpr uint32_t kColours[8] = {0xE04040u, 0x40C040u, 0x4060E0u, 0xE0C040u,
                                           0xC040C0u, 0x40C0C0u, 0xE08040u, 0xA0A0A0u};
  return kColours[cell % 8];
}

// An item icon's cell is drawn 64 texels to a height of nine tenths of
// that: the slot shows the cell's top 58 rows. The rows below lie over the
// next slot down and stay clear, as do the highlight's cells but the drop
// frame, so neighbouring slots never draw over one another.
constexpr uint32_t kContentSkItemRows = 58;

uint32_t ContentSkItemTexel(ContentSkLook look, uint32_t cell, uint32_t u, uint32_t v, uint32_t width) {
  if (v >= kContentSkItemRows) return 0;
  const uint32_t right = width - 1, bottom = kContentSkItemRows - 1;
  if (look == kContentSkItemLight) {
    const uint32_t edge = std::min(std::min(u, right - u), std::min(v, bottom - v));
    switch (cell) {
      case 1: return edge < 2 ? 0xFFE8C848u : 0;  // a drop would land here
      case 2: return 0x60101010u;                 // faded
      case 3: return 0x90202020u;                 // disabled
      default: return 0;
    }
  }
  // Lit from the top left: a light top and left edge, a dark bottom and right.
  static constexpr uint32_t kFill[4] = {0xD8262D3Cu, 0xD8262D3Cu, 0xD8181C26u, 0xD83A2A2Au};
  if (u == 0 || v == 0) return 0xF0606C86u;
  if (u == right || v == bottom) return 0xF0101218u;
  return kFill[cell & 3];
}

// An empty slot's cell: the item background's bevel with a faint diamond of
// the cell's colour; the two cells drawn over an item are a rim only, so the
// item stays visible under them.
uint32_t ContentSkSlotTexel(uint32_t cell, uint32_t u, uint32_t v, uint32_t width) {
  if (v >= kContentSkItemRows) return 0;
  const uint32_t right = width - 1, bottom = kContentSkItemRows - 1;
  const uint32_t edge = std::min(std::min(u, right - u), std::min(v, bottom - v));
  if (cell == 13 || cell == 16) return edge < 2 ? (cell == 13 ? 0xFFD0B050u : 0xFF50B0D0u) : 0;
  if (u == 0 || v == 0) return 0xF0606C86u;
  if (u == right || v == bottom) return 0xF0101218u;
  const int32_t dx = std::abs(int32_t(2 * u) - int32_t(right)), dy = std::abs(int32_t(2 * v) - int32_t(bottom));
  if (dx + dy < int32_t(width / 2)) return 0xD0000000u | (((ContentSkCellColour(cell) >> 2) & 0x3F3F3Fu) + 0x202020u);
  return 0xD8262D3Cu;
}

// A digit's 5 x 7 glyph, a row a byte (bit 4 the left column).
constexpr uint8_t kContentSkDigitRows[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

// A stack's digits are drawn over the item's picture, their cells a little
// apart and overlapping: each glyph, twice its size, stands in the middle of
// its cell with a dark rim, and the rest of the cell stays clear.
uint32_t ContentSkDigitTexel(uint32_t digit, uint32_t u, uint32_t v, uint32_t cellWidth, uint32_t cellHeight) {
  constexpr int kScale = 2;
  const int left = (int(cellWidth) - 5 * kScale) / 2, top = (int(cellHeight) - 7 * kScale) / 2;
  auto inked = [&](int x, int y) {
    const int column = (x - left) / kScale, row = (y - top) / kScale;
    if (x < left || y < top || column >= 5 || row >= 7) return false;
    return (kContentSkDigitRows[digit][row] >> (4 - column) & 1) != 0;
  };
  if (inked(int(u), int(v))) return 0xFFF8F4E8u;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (inked(int(u) + dx, int(v) + dy)) return 0xFF101010u;
  return 0;
}

// The material kinds the demo's storage holds (kind n in slot n), drawn as
// their items are: iron, cloth and wood.
constexpr struct {
  uint32_t kind, picture;
} kContentSkMaterialPictures[] = {
    {1, CONTENT_ITEM_PICTURE_IRON}, {4, CONTENT_ITEM_PICTURE_CLOTH}, {5, CONTENT_ITEM_PICTURE_WOOD}};

// The item's 64 x 64 drawing shrunk to the cell: each texel the mean of the
// drawn samples over its share of the drawing, clear where few are drawn.
uint32_t ContentSkMaterialTexel(uint32_t picture, uint32_t u, uint32_t v, uint32_t side) {
  const uint32_t step = 64 / side;
  uint32_t drawn = 0, sum[3] = {0, 0, 0};
  for (uint32_t dy = 0; dy < step; ++dy)
    for (uint32_t dx = 0; dx < step; ++dx) {
      const uint32_t c = ContentItemDrawing(picture, float(u * step + dx) + 0.5f, float(v * step + dy) + 0.5f);
      if (!c) continue;
      ++drawn;
      for (uint32_t k = 0; k < 3; ++k) sum[k] += c >> (8 * k) & 0xFF;
    }
  if (drawn * 8 < step * step * 3) return 0;
  uint32_t colour = 0xFF000000u;
  for (uint32_t k = 0; k < 3; ++k) colour |= (sum[k] / drawn) << (8 * k);
  return colour;
}

// The account storage's tab icons, drawn in the cell's top half (a tab
// shows no more of it): its panes' chests (their lids the cell's colour, so
// neighbouring tabs differ) and, in cell 17, the material storage's iron
// beside its wood.
constexpr uint32_t kContentSkMaterialTab = 17;
uint32_t ContentSkStorageTabTexel(uint32_t cell, uint32_t u, uint32_t v, uint32_t side, uint32_t rgb) {
  const uint32_t half = side / 2;
  if (v >= half) return 0;
  if (cell == kContentSkMaterialTab) {
    if (u < half) return ContentSkMaterialTexel(CONTENT_ITEM_PICTURE_IRON, u, v, half);
    return ContentSkMaterialTexel(CONTENT_ITEM_PICTURE_WOOD, u - half, v, half);
  }
  const uint32_t left = side / 5, right = side - 1 - side / 5, top = 2, bottom = half - 1;
  if (u < left || u > right || v < top || v > bottom) return 0;
  const uint32_t lid = top + (bottom - top) / 3;
  if (u + 1 >= half - 1 && u <= half && v + 1 >= lid && v <= lid + 2) return 0xFFE0C040u;
  if (u == left || u == right || v == top || v == bottom || v == lid) return 0xFF3A2410u;
  return v < lid ? 0xFF000000u | rgb : 0xFF8A5A2Au;
}

// The equipment visibility options' icons in a 24 x 24 cell. The pair file
// holds "in towns and outposts" (a house) and "always" (an eye); the sheet
// of eight, by drawing state (up, down, lit, disabled), "in guild halls" (a
// banner) and "in combat areas" (crossed swords).
constexpr uint32_t kContentSkVisibilityPair = 157732;
enum class ContentSkVisIcon { kHouse, kEye, kBanner, kSwords };
uint32_t ContentSkVisIconTexel(ContentSkVisIcon icon, float x, float y) {
  auto near = [x, y](float x0, float y0, float x1, float y1, float half) {
    const float vx = x1 - x0, vy = y1 - y0;
    float t = ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy);
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = x - (x0 + t * vx), dy = y - (y0 + t * vy);
    return dx * dx + dy * dy <= half * half;
  };
  switch (icon) {
    case ContentSkVisIcon::kHouse:
      if (x >= 10 && x <= 14 && y >= 14 && y <= 20) return 0xFF402818u;                        // door
      if (y >= 4 && y < 11 && std::fabs(x - 12) <= (y - 3) * 1.2f) return 0xFFB04030u;      // roof
      if (x >= 5 && x <= 19 && y >= 11 && y <= 20) return 0xFFD8CCB0u;                     // walls
      return 0;
    case ContentSkVisIcon::kEye: {
      const float dx = (x - 12) / 10, dy = (y - 12) / 5.5f, r = dx * dx + dy * dy;
      if ((x - 12) * (x - 12) + (y - 12) * (y - 12) <= 9) return 0xFF2860C0u;  // iris
      if (r <= 1) return 0xFFF0F0F0u;
      if (r <= 1.5f) return 0xFF202020u;
      return 0;
    }
    case ContentSkVisIcon::kBanner:
      if (near(6, 3, 6, 21, 1)) return 0xFF8A6A40u;                                         // pole
      if (x >= 7 && x <= 18 && y >= 4 && y <= 15 - (x - 7) * 0.25f) return y < 7 ? 0xFFE0C040u : 0xFF7040A0u;
      return 0;
    case ContentSkVisIcon::kSwords:
      if (near(5, 19, 8, 16, 1.5f) || near(19, 19, 16, 16, 1.5f)) return 0xFF8A6A40u;       // grips
      if (near(4, 14, 10, 20, 1.2f) || near(20, 14, 14, 20, 1.2f)) return 0xFFD0A030u;     // guards
      if (near(8, 16, 20, 4, 1.5f) || near(16, 16, 4, 4, 1.5f)) return 0xFFD8DCE0u;        // blades
      return 0;
  }
  return 0;
}

uint32_t ContentSkVisibilityTexel(uint32_t file, uint32_t cell, uint32_t u, uint32_t v) {
  const float x = float(u) + 0.5f, y = float(v) + 0.5f;
  if (file == kContentSkVisibilityPair)
    return cell < 2 ? ContentSkVisIconTexel(cell ? ContentSkVisIcon::kEye : ContentSkVisIcon::kHouse, x, y) : 0;
  if (cell >= 8) return 0;
  const uint32_t c =
      ContentSkVisIconTexel(cell & 1 ? ContentSkVisIcon::kSwords : ContentSkVisIcon::kBanner, x, y);
  if (!c) return 0;
  uint32_t out = 0xFF000000u;
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t b = c >> (8 * k) & 0xFF, grey = ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3;
    const uint32_t byState[4] = {b, b * 3 / 4, std::min(b + 0x30u, 0xFFu), (grey + 0x80) / 2};
    out |= byState[cell / 2] << (8 * k);
  }
  return out;
}

uint32_t ContentSkTexel(const ContentSkSheet& s, uint32_t x, uint32_t y) {
  const uint32_t layout = s.layoutWidth ? s.layoutWidth : s.width;
  x = (2 * x + 1) * layout / (2 * s.width);
  const uint32_t columns = layout / s.cellWidth, rows = s.height / s.cellHeight;
  const uint32_t cx = x / s.cellWidth, cy = y / s.cellHeight;
  if (cx >= columns || cy >= rows) return 0;
  const uint32_t cell = cy * columns + cx, u = x % s.cellWidth, v = y % s.cellHeight;
  const uint32_t edge = std::min(std::min(u, s.cellWidth - 1 - u), std::min(v, s.cellHeight - 1 - v));
  const uint32_t rgb = ContentSkCellColour(cell + s.file), dark = (rgb >> 1) & 0x7F7F7Fu;
  switch (s.look) {
    case kContentSkItemSlot:
    case kContentSkItemLight: return ContentSkItemTexel(s.look, cell, u, v, s.cellWidth);
    case kContentSkSlotSheet: return ContentSkSlotTexel(cell, u, v, s.cellWidth);
    case kContentSkMaterials:
      for (const auto& m : kContentSkMaterialPictures)
        if (m.kind == cell) return ContentSkMaterialTexel(m.picture, u, v, s.cellWidth);
      [[fallthrough]];
    case kContentSkDot: {
      const int32_t dx = int32_t(2 * u) - int32_t(s.cellWidth), dy = int32_t(2 * v) - int32_t(s.cellHeight);
      const int32_t r = int32_t(std::min(s.cellWidth, s.cellHeight)) - 4;
      return dx * dx + dy * dy < r * r ? 0xFF000000u | rgb : 0;
    }
    case kContentSkVisibility: return ContentSkVisibilityTexel(s.file, cell, u, v);
    case kContentSkStorageTabs: return ContentSkStorageTabTexel(cell, u, v, s.cellWidth, rgb);
    case kContentSkBorders: {
      // Cell to border index (the control's table run backwards); a pair of
      // indices a type, the odd one elite. The colours are the type colours
      // the skill controls tint with.
      static constexpr uint32_t kIndex[12] = {8, 9, 6, 7, 0, 1, 2, 3, 4, 5, 10, 11};
      static constexpr uint32_t kTypeRgb[6] = {0xDFB13Eu, 0xA8D438u, 0xE93DB5u, 0x4E9C49u, 0xC3C1BBu, 0xBE9F49u};
      if (cell >= 12) return 0;
      const uint32_t index = kIndex[cell], type = kTypeRgb[index / 2];
      if (edge < 1) return 0xFF000000u | ((type >> 1) & 0x7F7F7Fu);
      if (edge < 4) return 0xFF000000u | type;
      if ((index & 1) && edge < 6) return 0xFFF0D060u;
      return 0;
    }
    case kContentSkKeyLabels: return cell <= 9 ? ContentSkDigitTexel((cell + 1) % 10, u, v, s.cellWidth, s.cellHeight) : 0;
    case kContentSkDigits:
      if (cell <= 9) return ContentSkDigitTexel(cell, u, v, s.cellWidth, s.cellHeight);
      return 0xFF000000u | (edge < 3 ? dark : rgb);
    // The weapon badge is drawn eight sevenths the icon's height from its
    // bottom: the cell's top eighth lies over the slot above and stays clear,
    // so neighbouring slots never draw over one another.
    case kContentSkWeaponBadge:
      if (v < s.cellHeight / 8) return 0;
      return 0xFF000000u | (std::min(edge, v - s.cellHeight / 8) < 3 ? dark : rgb);
    case kContentSkFrame: return edge < 4 ? 0xFF000000u | (edge < 1 ? dark : rgb) : 0;
    case kContentSkPanel: {
      if (edge < 2) return 0xFF5A6478u;
      const uint32_t shade = 0x30 - v * 0x18 / s.cellHeight;
      return 0xFF000000u | shade << 16 | shade << 8 | (shade + 0x10);
    }
    case kContentSkTint: return s.alpha << 24 | (edge < 2 ? dark : rgb);
    case kContentSkSolid:
    default: return 0xFF000000u | (edge < 3 ? dark : rgb);
  }
}

// The item icon's, the colour pick's and the selection border's sheets.
constexpr ContentSkSheet kContentGmCtlSheets[] = {
    {108152, 128, 128, 52, 64, kContentSkItemSlot, 255},   // item backgrounds
    {108154, 128, 128, 52, 64, kContentSkItemLight, 255},  // item highlights
    {143031, 128, 128, 24, 24, kContentSkDot, 255},    // key hints
    {107278, 128, 64, 20, 20, kContentSkDigits, 255},  // digits and overlay A
    {337391, 64, 64, 64, 64, kContentSkDot, 255},      // overlay B
    {197730, 64, 64, 64, 64, kContentSkTint, 255},     // placeholder picture
    {175123, 128, 32, 32, 32, kContentSkFrame, 255},   // swatch frames
    {250022, 64, 64, 64, 64, kContentSkFrame, 255},    // selection borders
    {250023, 64, 64, 64, 64, kContentSkFrame, 255},
    {250024, 64, 64, 64, 64, kContentSkFrame, 255},
    // The inventory's bag background (a nine-grid).
    {134698, 32, 32, 32, 32, kContentSkFrame, 255},
    // The equipment pane's backgrounds (the player's, a hero's) and the
    // visibility options' icons (the eight by state, the pair).
    {134757, 256, 256, 256, 256, kContentSkPanel, 255},
    {229440, 256, 256, 256, 256, kContentSkPanel, 255},
    {157730, 128, 64, 24, 24, kContentSkVisibility, 255},
    {157732, 64, 32, 24, 24, kContentSkVisibility, 255},
    // The inventory slots' shared cells (empty equipment slots, bag-bar
    // cells), for either appearance: five cells a row, which the slots' list
    // lays out 260 wide over the 256 texels.
    {157726, 256, 256, 52, 64, kContentSkSlotSheet, 255, 260},
    {157728, 256, 256, 52, 64, kContentSkSlotSheet, 255, 260},
    // The material storage's element background and material icons, and the
    // account storage's tab icons.
    {199313, 16, 16, 16, 16, kContentSkPanel, 255},
    {143027, 128, 128, 16, 16, kContentSkMaterials, 255},
    {277149, 256, 256, 32, 32, kContentSkStorageTabs, 255},
    // The salvage rows' choice pictures (cell 3: a row without an item).
    {175137, 256, 256, 64, 64, kContentSkDot, 255},
};

constexpr ContentSkSheet kContentUiIconDecorations[] = {{104946, 256, 128, 56, 56, kContentSkFrame, 255}};

// The swatch template (cell 3 of the frames): the dyes' base colour, whose
// hue, brightness and saturation the colours change.
constexpr uint32_t kContentGmCtlFrames = 175123;

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ContentSkSheetsArt(const ContentSkSheet* sheets, size_t count) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
  for (size_t i = 0; i < count; ++i) {
    const ContentSkSheet& s = sheets[i];
    out.emplace_back(s.file, ContentPartTexture(PIXEL_ARGB8888, s.width, s.height, 1, [&s](uint32_t x, uint32_t y, uint32_t) {
                       if (s.file == kContentGmCtlFrames && x >= 96) return kContentDyeSwatchBase;
                       return ContentSkTexel(s, x, y);
                     }));
  }
  return out;
}

}  // namespace

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ContentSkImageArt() {
  return ContentSkSheetsArt(kContentSkSheets, std::size(kContentSkSheets));
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ContentGmControlsArt() {
  return ContentSkSheetsArt(kContentGmCtlSheets, std::size(kContentGmCtlSheets));
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ContentTabardArt() {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
  // The emblem frames: a gold rim, a light glow inside it, a dark ground.
  out.emplace_back(61201, ContentPartTexture(PIXEL_ARGB8888, 256, 64, 1, [](uint32_t x, uint32_t y, uint32_t) {
                     const uint32_t cell = x / 64, u = x % 64, edge = std::min({u, y, 63 - u, 63 - y});
                     if (cell == 0) return edge < 2 ? 0xFF6A4A18u : edge < 4 ? 0xFFD8B048u : 0u;
                     if (cell == 1) return edge < 8 ? (uint32_t(200 - edge * 20) << 24 | 0xFFF0A0u) : 0u;
                     if (cell == 2) return 0xFF000000u | (0x28 + y / 4) << 16 | (0x24 + y / 4) << 8 | (0x30 + y / 3);
                     return 0u;
                   }));
  // The buttons: an arrow (a double one for the large steps) or a lens on a
  // round face, darker while held.
  out.emplace_back(111776, ContentPartTexture(PIXEL_ARGB8888, 128, 64, 1, [](uint32_t x, uint32_t y, uint32_t) {
                     if (x >= 126 || y >= 42) return 0u;
                     const uint32_t cell = (y / 21) * 6 + x / 21;
                     if (cell > 9) return 0u;
                     const int u = int(x % 21) - 10, v = int(y % 21) - 10;
                     const bool held = cell & 1;
                     const uint32_t kind = cell / 2;  // 0 large left, 1 left, 2 right, 3 large right, 4 zoom
                     const int r2 = u * u + v * v;
                     if (r2 > 100) return 0u;
                     const uint32_t face = held ? 0xFF303848u : 0xFF485870u, ink = held ? 0xFFC0C8D0u : 0xFFF4F0E0u;
                     if (r2 > 81) return 0xFF182028u;
                     bool mark = false;
                     if (kind == 4) {
                       mark = (r2 >= 9 && r2 <= 20 && u <= 2 && v <= 2) || (u > 2 && v > 2 && u - v < 2 && v - u < 2 && u < 7);
                     } else {
                       const int dir = kind >= 2 ? 1 : -1;
                       auto tri = [&](int tip) {  // a triangle pointing along dir, its tip at u = tip
                         const int depth = (tip - u) * dir;
                         return depth >= 0 && depth <= 5 && (v < 0 ? -v : v) <= depth;
                       };
                       mark = (kind == 0 || kind == 3) ? tri(dir * 1) || tri(dir * 6) : tri(dir * 3);
                     }
                     return mark ? ink : face;
                   }));
  // The emblems: six shapes at a few sizes and with a hole or not.
  for (uint32_t n = 0; n < 172; ++n) {
    const uint32_t file = *ConstGetIconFileId(n);
    // 128 x 128 with a second level: the designer drops the first and uses 64 x 64.
    // Block-coded as a cape's icon must be: the cape's blits that keep its
    // colour have no way to take it from plain pixels.
    out.emplace_back(file, ContentPartTexture(PIXEL_DXT5, 128, 128, 2, [n](uint32_t x, uint32_t y, uint32_t level) {
                       const float half = float(64 >> level);
                       const float u = (float(x) + 0.5f - half) / half, v = (float(y) + 0.5f - half) / half;
                       const float size = 0.55f + 0.1f * float((n / 6) % 4), au = std::fabs(u), av = std::fabs(v);
                       bool in = false;
                       switch (n % 6) {
                         case 0: in = u * u + v * v < size * size; break;
                         case 1: in = au + av < size; break;
                         case 2: in = (au < size * 0.3f && av < size) || (av < size * 0.3f && au < size); break;
                         case 3: in = v > -size * 0.8f && au < (v + size * 0.8f) * 0.6f && v < size; break;
                         case 4: in = std::max(au, av) < size * 0.85f; break;
                         default: in = (au < size && av < size * 0.25f) || (std::fabs(u - v) < size * 0.25f && au < size); break;
                       }
                       if (in && (n / 24) % 2 == 1 && u * u + v * v < size * size * 0.12f) in = false;
                       return in ? 0xFFF8F8F8u : 0x00F8F8F8u;
                     }));
  }
  // The cape a guild's design draws on a figure: for each shape a red cloth
  // (its outline by the shape) and a pattern overlay, and the cape emblems
  // as masks, all 256 x 256 as the cape and block-coded as it is (a blit
  // that keeps the cape's colour or alpha writes only block-coded pictures). A design naming a file the content
  // lacks leaves the cape's texture waiting for it, and every copy sharing a
  // picture with the cape (the designer's emblem strip) waits behind it.
  auto add = [&out](uint32_t file, ContentBytes bytes) {
    if (!file || std::any_of(out.begin(), out.end(), [file](const auto& f) { return f.first == file; })) return;
    out.emplace_back(file, std::move(bytes));
  };
  for (uint32_t shape = 0; shape < ConstGetIconPairCount(); ++shape) {
    const uint32_t* files = ConstGetIconPair(shape);
    add(files[0], ContentPartTexture(PIXEL_DXT5, 256, 256, 1, [shape](uint32_t x, uint32_t y, uint32_t) {
          const int u = int(x) - 128, bottom = 255 - int(y);
          // Straight, pointed or swallow-tailed at the bottom; narrower at the top by the shape.
          const int taper = int(shape / 3) * 8, edge = 127 - taper * (255 - int(y)) / 255;
          const int cut = shape % 3 == 1 ? (128 - std::abs(u)) / 4 : shape % 3 == 2 ? std::abs(u) / 4 : 0;
          if (std::abs(u) > edge || bottom < 32 - cut) return 0u;
          // A red cloth in folds: colour records turn its hue to a team's or a guild's colour.
          const uint32_t fold = uint32_t((x / 16) % 2) * 0x14;
          return kContentCapeCloth + (fold << 16 | fold / 2 << 8 | fold / 2);
        }));
    add(files[1], ContentPartTexture(PIXEL_DXT5, 256, 256, 1, [shape](uint32_t x, uint32_t y, uint32_t) {
          bool in = false;
          switch (shape % 3) {
            case 0: in = y >= 96 && y < 144; break;             // a band across
            case 1: in = x >= 104 && x < 152; break;            // a band down
            default: in = ((x + y) / 32) % 2 == 0; break;       // diagonal stripes
          }
          return in ? 0xFFFFFFFFu : 0x00FFFFFFu;
        }));
  }
  for (uint32_t n = 0; n < ConstGetIcon32Count(); ++n) {
    add(*ConstGetIcon32(n), ContentPartTexture(PIXEL_DXT5, 256, 256, 1, [n](uint32_t x, uint32_t y, uint32_t) {
          const float u = (float(x) - 128) / 64, v = (float(y) - 128) / 64, au = std::fabs(u), av = std::fabs(v);
          const float size = 0.7f + 0.1f * float((n / 4) % 3);
          bool in = false;
          switch (n % 4) {
            case 0: in = u * u + v * v < size * size; break;
            case 1: in = au + av < size; break;
            case 2: in = (au < size * 0.3f && av < size) || (av < size * 0.3f && au < size); break;
            default: in = std::max(au, av) < size * 0.8f; break;
          }
          return in ? 0xFFFFFFFFu : 0x00FFFFFFu;
        }));
  }
  return out;
}

std::pair<uint32_t, std::vector<uint8_t>> ContentUiIconDecorations() {
  return ContentSkSheetsArt(kContentUiIconDecorations, 1).front();
}

namespace {

// ---- Skill icons ----
// A flat symbol in pale ink on a flat ground.
constexpr uint32_t kContentSkIconInk = 0xFFF4F0E0;
constexpr uint32_t kContentSkIconGrounds[] = {0xFF9A2A22, 0xFF24509A, 0xFF2E7A34, 0xFF6A3A8E, 0xFF9A6222, 0xFF1E7A7A,
                                              0xFF4A5A6E, 0xFF6E6E22, 0xFF8E2A5A, 0xFF2A6E9A, 0xFF5A7A2A, 0xFF7A4A2A,
                                              0xFF3A3A8E, 0xFF8E4A4A, 0xFF2A5A4A, 0xFF6A5A8E};
constexpr uint32_t kContentSkIconSymbols = 12;

// Whether (x, y) of the 64 x 64 icon is in symbol `n`: flame, drop, bolt,
// shield, sword, cross, star, arrow, leaf, eye, moon, sun.
std::function<bool(float, float)> ContentSkIconSymbol(uint32_t n) {
  switch (n) {
    case 0: return [](float x, float y) {
      if (ContentDrawInEllipse(x, y, 32, 46, 5, 6)) return false;  // the flame's hollow heart
      return ContentDrawInEllipse(x, y, 32, 43, 13, 11) || ContentDrawOnTaper(x, y, 32, 40, 38, 8, 12, 0.5f) ||
             ContentDrawOnTaper(x, y, 22, 40, 17, 22, 6, 0.5f);
    };
    case 1: return [](float x, float y) {
      return ContentDrawInEllipse(x, y, 32, 40, 11, 11) || ContentDrawOnTaper(x, y, 32, 38, 32, 12, 10.5f, 0.5f);
    };
    case 2: return [](float x, float y) {
      return ContentDrawOnLine(x, y, 40, 10, 24, 34, 3) || ContentDrawOnLine(x, y, 24, 34, 40, 30, 3) ||
             ContentDrawOnLine(x, y, 40, 30, 26, 54, 3);
    };
    case 3: return [](float x, float y) {
      return (x >= 18 && x <= 46 && y >= 12 && y <= 30) || (ContentDrawInEllipse(x, y, 32, 30, 14, 22) && y > 30);
    };
    case 4: return [](float x, float y) {
      return ContentDrawOnTaper(x, y, 32, 10, 32, 40, 1, 4) || ContentDrawOnLine(x, y, 21, 42, 43, 42, 2.5f) ||
             ContentDrawOnLine(x, y, 32, 44, 32, 53, 2.5f);
    };
    case 5: return [](float x, float y) {
      return (std::fabs(x - 32) < 5.5f && y >= 13 && y <= 51) || (std::fabs(y - 32) < 5.5f && x >= 13 && x <= 51);
    };
    case 6: return [](float x, float y) {
      // Folded into the half point from a tip (at 0) to the notch (at 36
      // degrees), inside when on the centre's side of their edge.
      const float step = 1.2566f, a = std::fabs(std::fmod(std::atan2(x - 32, 34 - y) + 6.2832f + step / 2, step) - step / 2);
      const float r = std::hypot(x - 32, y - 34), px = r * std::cos(a), py = r * std::sin(a);
      const float outer = 21, inner = 9, bx = inner * std::cos(step / 2), by = inner * std::sin(step / 2);
      return (bx - outer) * py - by * (px - outer) >= 0;
    };
    case 7: return [](float x, float y) {
      return ContentDrawOnLine(x, y, 14, 50, 38, 26, 2.5f) || ContentDrawOnTaper(x, y, 33, 31, 50, 14, 10, 0.2f);
    };
    case 8: return [](float x, float y) {
      if (ContentDrawOnLine(x, y, 16, 48, 44, 20, 1.2f)) return x < 20;  // the vein, the stalk drawn
      return ContentDrawOnTaper(x, y, 16, 48, 30, 34, 0.5f, 11) || ContentDrawOnTaper(x, y, 30, 34, 48, 16, 11, 0.5f);
    };
    case 9: return [](float x, float y) {
      const float r = std::hypot(x - 32, y - 32);
      if (r <= 5) return true;
      if (r <= 9) return false;
      return ContentDrawInEllipse(x, y, 32, 32, 21, 12);
    };
    case 10: return [](float x, float y) {
      return ContentDrawInEllipse(x, y, 32, 32, 19, 19) && !ContentDrawInEllipse(x, y, 41, 26, 16, 16);
    };
    default: return [](float x, float y) {
      const float r = std::hypot(x - 32, y - 32), a = std::atan2(y - 32, x - 32);
      if (r <= 10) return true;
      const float ray = std::fmod(a + 6.2832f + 0.3927f, 0.7854f);  // eight rays
      return r >= 14 && r <= 22 && ray < 0.26f;
    };
  }
}

}  // namespace

std::vector<uint8_t> ContentSkImageIcon(uint32_t file) {
  // The skill that shows the picture: its number picks the symbol and the
  // ground, so that skills less than 192 apart (a bar, a list) never share one.
  uint32_t skill = file;
  for (uint32_t id = 1; id < CONST_SKILL_COUNT; ++id) {
    const ConstSkillRec* rec = ConstGetSkill(id);
    if (rec && (rec->iconFile == file || (rec->altIconFile && rec->altIconFile == file))) {
      skill = id;
      break;
    }
  }
  const uint32_t ground =
      kContentSkIconGrounds[skill / kContentSkIconSymbols % std::size(kContentSkIconGrounds)];
  const auto symbol = ContentSkIconSymbol(skill % kContentSkIconSymbols);
  return ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [ground, symbol](uint32_t x, uint32_t y, uint32_t) {
    const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
    if (symbol(fx, fy)) return kContentSkIconInk;
    // A darker rim inside the border's crop, so that a bare icon keeps its edge.
    return x < 6 || y < 6 || x > 57 || y > 57 ? (ground >> 1 & 0x7F7F7F) | 0xFF000000u : ground;
  });
}

std::vector<uint8_t> ContentSkImageMaterial(bool dimmed) {
  const uint8_t count = dimmed ? 3 : 2;
  AmatSettings settings;
  settings.texArrayRange = count;
  settings.textureCount = count;
  settings.sortCode = kContentSkSortCode;
  std::vector<AmatStage> stages;
  for (uint8_t i = 0; i < count; ++i) {
    AmatStage s;
    s.op = kContentSkStages[i].op;
    s.coordSet = kContentSkStages[i].coordSet;
    s.texture = kContentSkStages[i].texture;
    stages.push_back(s);
  }
  return AmatBuilder().Settings(settings).Stages(stages).Bytes();
}

std::string ContentSkImageMaterialSource() {
  std::string out =
      "// Generated by XqContentTool skimage from tests/support/content/ContentSkImage.cpp: the skill\n"
      "// icon's material images. Do not edit; change the tables and run the tool again.\n"
      "#include \"Game/Controls/GmCtlSkImageInternal.h\"\n\n";
  ContentSkAppendArray(&out, "g_gmSkImgNormalImage", ContentSkImageMaterial(false));
  out += "\n";
  ContentSkAppendArray(&out, "g_gmSkImgDimmedImage", ContentSkImageMaterial(true));
  return out;
}
