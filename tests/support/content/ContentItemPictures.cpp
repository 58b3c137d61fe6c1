// The demo items' pictures, drawn texel by texel on a dark cell.
#include "support/content/ContentItemPictures.h"

#include "support/content/ContentModel.h"
#include "support/content/ContentPartTexture.h"

#include <cmath>
#include <utility>

namespace {

constexpr uint32_t kContentItemPictureSide = 64;
constexpr uint32_t kContentItemPictureBack = 0xFF202428;
// An item's picture is the left 52 x 64 cell of its texture, and an item slot
// (39 x 48) clips the cell's right few columns: the drawings, made on the
// whole 64 x 64 grid, are placed a tenth smaller around the cell's centre.
constexpr float kContentItemCellCentreX = 26, kContentItemCellCentreY = 32, kContentItemDrawScale = 1.1f;

// Inside the ellipse of centre (cx, cy) and radii (rx, ry).
bool ContentItemInEllipse(float x, float y, float cx, float cy, float rx, float ry) {
  const float dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1;
}
// Within `half` of the segment from (x0, y0) to (x1, y1).
bool ContentItemOnLine(float x, float y, float x0, float y0, float x1, float y1, float half) {
  const float vx = x1 - x0, vy = y1 - y0;
  float t = ((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const float dx = x - (x0 + t * vx), dy = y - (y0 + t * vy);
  return dx * dx + dy * dy <= half * half;
}

// A piece of starting armour: helm, tunic, trousers, gloves or boots, in the
// set's main colour with its trim.
uint32_t ContentItemArmourTexel(uint32_t piece, uint32_t set, float x, float y) {
  const uint32_t main = set ? 0xFF8A5A32 : 0xFF98A4B4, trim = set ? 0xFF4E7A3A : 0xFFD0A030;
  switch (piece) {
    case 0:  // a helm with its rim and a nose guard
      if (std::fabs(x - 32) < 2.5f && y >= 30 && y <= 46) return trim;
      if (y >= 32 && y <= 36 && x >= 12 && x <= 52) return trim;
      if (ContentItemInEllipse(x, y, 32, 34, 18, 20) && y <= 34) return main;
      return kContentItemPictureBack;
    case 1:  // a tunic: body, sleeves and a belt
      if (y >= 38 && y <= 42 && x >= 20 && x <= 44) return trim;
      if (x >= 20 && x <= 44 && y >= 14 && y <= 54) return main;
      if (ContentItemOnLine(x, y, 20, 16, 10, 34, 4.5f) || ContentItemOnLine(x, y, 44, 16, 54, 34, 4.5f)) return main;
      return kContentItemPictureBack;
    case 2:  // trousers: waist band and two legs
      if (x >= 18 && x <= 46 && y >= 10 && y <= 15) return trim;
      if (x >= 18 && x <= 46 && y > 15 && y <= 24) return main;
      if (((x >= 18 && x <= 30) || (x >= 34 && x <= 46)) && y > 24 && y <= 56) return main;
      return kContentItemPictureBack;
    case 3:  // a glove: palm, four fingers, thumb and cuff
      if (x >= 20 && x <= 42 && y >= 48 && y <= 56) return trim;
      if (x >= 20 && x <= 42 && y >= 28 && y < 48) return main;
      for (float f : {21.0f, 27.0f, 33.0f, 39.0f})
        if (x >= f - 0.5f && x <= f + 3.5f && y >= 12 && y < 28) return main;
      if (ContentItemOnLine(x, y, 42, 40, 52, 28, 3.5f)) return main;
      return kContentItemPictureBack;
    default:  // a boot: shaft, foot and sole
      if (x >= 14 && x <= 50 && y >= 50 && y <= 54) return trim;
      if (x >= 22 && x <= 36 && y >= 10 && y < 50) return main;
      if (x >= 22 && x <= 50 && y >= 38 && y < 50) return main;
      return kContentItemPictureBack;
  }
}

// The colour of texel (x, y) of the drawing of `file` (y down from the top).
uint32_t ContentItemDrawn(uint32_t file, float x, float y) {
  if (file >= CONTENT_ITEM_PICTURE_ARMOUR && file < CONTENT_ITEM_PICTURE_ARMOUR_END) {
    const uint32_t n = file - CONTENT_ITEM_PICTURE_ARMOUR;
    return ContentItemArmourTexel(n % CONTENT_ITEM_ARMOUR_PIECES, n / CONTENT_ITEM_ARMOUR_PIECES, x, y);
  }
  switch (file) {
    case CONTENT_ITEM_PICTURE_POTION:
      if (x >= 27 && x <= 37 && y >= 10 && y <= 24) return y <= 13 ? 0xFF8A6A40 : 0xFFB0D0E0;
      if (ContentItemInEllipse(x, y, 32, 40, 16, 15)) return y < 32 ? 0xFFB0D0E0 : 0xFFD02828;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_BAG:
      if (ContentItemOnLine(x, y, 22, 22, 32, 10, 2.5f) || ContentItemOnLine(x, y, 42, 22, 32, 10, 2.5f))
        return 0xFF5A3A1C;
      if (ContentItemInEllipse(x, y, 32, 38, 20, 18)) return y < 28 ? 0xFF6E4622 : 0xFF9A6432;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_SWORD:
      if (ContentItemOnLine(x, y, 18, 46, 14, 42, 4)) return 0xFF8A6A40;
      if (ContentItemOnLine(x, y, 14, 38, 26, 50, 2.5f)) return 0xFFD0A030;
      if (ContentItemOnLine(x, y, 22, 42, 52, 12, 3.5f)) return 0xFFD8DCE0;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_DYE:
      if (ContentItemInEllipse(x, y, 32, 40, 14, 14)) return 0xFF3060E0;
      if (ContentItemOnLine(x, y, 32, 12, 32, 30, 7 * (y - 12) / 18 + 1)) return 0xFF3060E0;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_BREAD:
      if (ContentItemInEllipse(x, y, 32, 34, 24, 14)) {
        const bool cut = std::fmod(x + y, 12.0f) < 2 && y < 34;
        return cut ? 0xFFE8C890 : 0xFFB07830;
      }
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_SHIELD:
      if (x >= 14 && x <= 50 && y >= 10 && y <= 34) return std::fabs(x - 32) < 3 ? 0xFFE0C040 : 0xFF2850A0;
      if (ContentItemInEllipse(x, y, 32, 34, 18, 22) && y > 34) return std::fabs(x - 32) < 3 ? 0xFFE0C040 : 0xFF2850A0;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_ARROWS:
      for (float o : {-8.0f, 0.0f, 8.0f}) {
        if (ContentItemOnLine(x, y, 20 + o, 52, 44 + o, 16, 1.5f)) return 0xFF9A7040;
        if (ContentItemInEllipse(x, y, 44 + o, 16, 3.5f, 3.5f)) return 0xFFC8CCD0;
        if (ContentItemOnLine(x, y, 17 + o, 50, 23 + o, 54, 2)) return 0xFFE0E0E0;
      }
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_BOW: {
      const float d = std::sqrt((x - 14) * (x - 14) + (y - 32) * (y - 32));
      if (x >= 14 && d >= 24 && d <= 29) return 0xFF8A5A2A;
      if (std::fabs(x - 18) < 1.2f && y >= 6 && y <= 58) return 0xFFE8E8E8;
      return kContentItemPictureBack;
    }
    case CONTENT_ITEM_PICTURE_CAP:  // a soft cap: crown, band and a button on top
      if (ContentItemInEllipse(x, y, 32, 17, 3, 3)) return 0xFF3E5A2A;
      if (y >= 34 && y <= 41 && x >= 11 && x <= 53) return 0xFF3E5A2A;
      if (ContentItemInEllipse(x, y, 32, 36, 20, 17) && y < 34) return y < 26 ? 0xFF6E9A48 : 0xFF5A8A3A;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_JERKIN: {  // a sleeveless leather vest: laced front, belt
      if (x < 18 || x > 46 || y < 12 || y > 54) return kContentItemPictureBack;
      if (y < 26 && (x < 22 || x > 42)) return kContentItemPictureBack;  // arm holes
      if (y < 24 && std::fabs(x - 32) < (24 - y) * 0.5f) return kContentItemPictureBack;  // neck
      if (y >= 40 && y <= 44) return 0xFF4A2E16;
      if (std::fabs(x - 32) < 1 && y >= 24 && std::fmod(y, 4.0f) < 2) return 0xFFE0C890;
      return x < 24 || x > 40 ? 0xFF7A4C28 : 0xFF946034;
    }
    case CONTENT_ITEM_PICTURE_IRON: {  // an ingot: its light top face over darker sides
      if (y < 22 || y > 46) return kContentItemPictureBack;
      const float inset = (46 - y) * 8 / 24;
      if (x < 10 + inset || x > 54 - inset) return kContentItemPictureBack;
      return y < 30 ? 0xFFC4C8D0 : 0xFF7E848E;
    }
    case CONTENT_ITEM_PICTURE_CLOTH:  // a bolt of cloth: the roll, its end and a loose fold
      if (ContentItemInEllipse(x, y, 48, 32, 5, 14)) return 0xFFE08098;
      if (x >= 14 && x <= 48 && y >= 18 && y <= 46) return std::fmod(x, 8.0f) < 2 ? 0xFF8A2840 : 0xFFB84060;
      if (x >= 14 && x <= 30 && y > 46 && y <= 54) return 0xFFB84060;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_WOOD:  // three logs seen end on: bark round light rings
      for (const auto& [cx, cy] : {std::pair{22.0f, 42.0f}, std::pair{42.0f, 42.0f}, std::pair{32.0f, 24.0f}}) {
        const float r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (r <= 10) return r > 8 ? 0xFF5A3A1C : std::fabs(r - 4.5f) < 0.8f ? 0xFFA07848 : 0xFFD8B478;
      }
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_SALVAGE_KIT:  // a red tool box with a handle and a latch
      if (ContentItemOnLine(x, y, 24, 26, 24, 17, 1.8f) || ContentItemOnLine(x, y, 40, 26, 40, 17, 1.8f) ||
          ContentItemOnLine(x, y, 24, 17, 40, 17, 1.8f))
        return 0xFFA0A4AA;
      if (x >= 29 && x <= 35 && y >= 31 && y <= 36) return 0xFFE0C040;
      if (x >= 12 && x <= 52 && y >= 26 && y <= 50) return y <= 33 ? 0xFF7E2418 : 0xFFB83A28;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_WHETSTONE:  // a long grey stone lying aslant, lit along its top
      if (ContentItemOnLine(x, y, 17, 39, 47, 25, 1.6f)) return 0xFFC4C8CE;
      if (ContentItemOnLine(x, y, 16, 44, 48, 30, 7)) return 0xFF82878E;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_HILT:  // a sword's hilt: the guard, the wrapped grip and the pommel
      if (ContentItemInEllipse(x, y, 32, 52, 4.5f, 4.5f)) return 0xFFD0A030;
      if (ContentItemOnLine(x, y, 16, 24, 48, 24, 3)) return 0xFFD0A030;
      if (ContentItemOnLine(x, y, 32, 27, 32, 47, 3)) return std::fmod(y, 4.0f) < 1.5f ? 0xFF5A4028 : 0xFF8A6A40;
      if (ContentItemOnLine(x, y, 32, 10, 32, 21, 2.5f)) return 0xFFD8DCE0;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_SCROLL:  // a sheet between two rolls, written on and sealed
      if (ContentItemInEllipse(x, y, 41, 45, 4, 4)) return 0xFFB02020;
      if (ContentItemInEllipse(x, y, 32, 15, 19, 3.5f) || ContentItemInEllipse(x, y, 32, 51, 19, 3.5f)) return 0xFFC0A468;
      if (x >= 16 && x <= 48 && y >= 15 && y <= 51) {
        for (float line : {23.0f, 29.0f, 35.0f, 41.0f})
          if (std::fabs(y - line) < 1 && x >= 21 && x <= (line > 40 ? 34 : 43)) return 0xFF6A5A40;
        return 0xFFEADCB0;
      }
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_GEM: {  // a cut gem: a flat crown over a pointed pavilion
      if (y >= 18 && y <= 28) {
        const float half = 10 + (y - 18) * 8 / 10;
        if (std::fabs(x - 32) <= half) return std::fabs(x - 32) < half / 3 ? 0xFFA0F0C0 : 0xFF40C078;
      }
      if (y > 28 && y <= 52) {
        const float half = 18 * (52 - y) / 24;
        if (std::fabs(x - 32) <= half) return x < 32 ? 0xFF20904E : 0xFF187040;
      }
      return kContentItemPictureBack;
    }
    case CONTENT_ITEM_PICTURE_BLADE:  // a loose blade: its edge, its fuller and the bare tang
      if (ContentItemOnLine(x, y, 15, 49, 22, 42, 1.8f)) return 0xFF6A6E74;
      if (ContentItemOnLine(x, y, 24, 40, 50, 14, 1.2f)) return 0xFFA8ACB2;
      if (ContentItemOnLine(x, y, 22, 42, 52, 12, 3.5f)) return 0xFFD8DCE0;
      return kContentItemPictureBack;
    default: return kContentItemPictureBack;
  }
}

// The colour of texel (x, y) of the picture: the drawing placed in the cell.
uint32_t ContentItemTexel(uint32_t file, float x, float y) {
  const float half = float(kContentItemPictureSide) / 2;
  return ContentItemDrawn(file, half + (x - kContentItemCellCentreX) * kContentItemDrawScale,
                          half + (y - kContentItemCellCentreY) * kContentItemDrawScale);
}

}  // namespace

uint32_t ContentItemDrawing(uint32_t file, float x, float y) {
  const uint32_t texel = ContentItemDrawn(file, x, y);
  return texel == kContentItemPictureBack ? 0 : texel;
}

std::vector<ContentUiFile> ContentItemPictureFiles() {
  std::vector<ContentUiFile> out;
  for (uint32_t file = CONTENT_ITEM_PICTURE_POTION; file < CONTENT_ITEM_PICTURE_END; ++file) {
    ContentModel model = ContentModelCube();
    model.type = 5;
    model.impostorPicture.file =
        ContentPartTexture(PIXEL_DXT3, kContentItemPictureSide, kContentItemPictureSide, 1,
                           [file](uint32_t x, uint32_t y, uint32_t) {
                             return ContentItemTexel(file, float(x) + 0.5f, float(y) + 0.5f);
                           });
    // The dye mask, the picture's size (the dyed copy takes it texel for
    // texel): opaque over the drawing, clear over the cell, so a dyed item
    // is tinted where drawn and its cell stays as it is.
    model.secondPicture.file =
        ContentPartTexture(PIXEL_ARGB8888, kContentItemPictureSide, kContentItemPictureSide, 1,
                           [file](uint32_t x, uint32_t y, uint32_t) {
                             const uint32_t texel = ContentItemTexel(file, float(x) + 0.5f, float(y) + 0.5f);
                             return texel == kContentItemPictureBack ? 0u : 0xFFFFFFFFu;
                           });
    out.push_back({file, ContentModelDelivered(model).Bytes()});
  }
  return out;
}
