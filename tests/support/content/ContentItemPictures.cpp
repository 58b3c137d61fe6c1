// The demo items' pictures, drawn texel by texel on a dark cell.
#include "support/content/ContentItemPictures.h"

#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentDraw.h"
#include "support/content/ContentMap.h"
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

// A piece of starting armour: helm, tunic, trousers, gloves or boots, in the
// set's main colour with its trim.
uint32_t ContentItemArmourTexel(uint32_t piece, uint32_t set, float x, float y) {
  const uint32_t main = kContentArmourColours[set].swatch[0], trim = kContentArmourColours[set].swatch[1];
  switch (piece) {
    case 0:  // a helm with its rim and a nose guard
      if (std::fabs(x - 32) < 2.5f && y >= 30 && y <= 46) return trim;
      if (y >= 32 && y <= 36 && x >= 12 && x <= 52) return trim;
      if (ContentDrawInEllipse(x, y, 32, 34, 18, 20) && y <= 34) return main;
      return kContentItemPictureBack;
    case 1:  // a tunic: body, sleeves and a belt
      if (y >= 38 && y <= 42 && x >= 20 && x <= 44) return trim;
      if (x >= 20 && x <= 44 && y >= 14 && y <= 54) return main;
      if (ContentDrawOnLine(x, y, 20, 16, 10, 34, 4.5f) || ContentDrawOnLine(x, y, 44, 16, 54, 34, 4.5f)) return main;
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
      if (ContentDrawOnLine(x, y, 42, 40, 52, 28, 3.5f)) return main;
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
      if (ContentDrawInEllipse(x, y, 32, 40, 16, 15)) return y < 32 ? 0xFFB0D0E0 : 0xFFD02828;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_BAG:
      if (ContentDrawOnLine(x, y, 22, 22, 32, 10, 2.5f) || ContentDrawOnLine(x, y, 42, 22, 32, 10, 2.5f))
        return 0xFF5A3A1C;
      if (ContentDrawInEllipse(x, y, 32, 38, 20, 18)) return y < 28 ? 0xFF6E4622 : 0xFF9A6432;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_SWORD:
      if (ContentDrawOnLine(x, y, 18, 46, 14, 42, 4)) return 0xFF8A6A40;
      if (ContentDrawOnLine(x, y, 14, 38, 26, 50, 2.5f)) return 0xFFD0A030;
      if (ContentDrawOnLine(x, y, 22, 42, 52, 12, 3.5f)) return 0xFFD8DCE0;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_DYE:
      if (ContentDrawInEllipse(x, y, 32, 40, 14, 14)) return 0xFF3060E0;
      if (ContentDrawOnLine(x, y, 32, 12, 32, 30, 7 * (y - 12) / 18 + 1)) return 0xFF3060E0;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_BREAD:
      if (ContentDrawInEllipse(x, y, 32, 34, 24, 14)) {
        const bool cut = std::fmod(x + y, 12.0f) < 2 && y < 34;
        return cut ? 0xFFE8C890 : 0xFFB07830;
      }
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_SHIELD:
      if (x >= 14 && x <= 50 && y >= 10 && y <= 34) return std::fabs(x - 32) < 3 ? 0xFFE0C040 : 0xFF2850A0;
      if (ContentDrawInEllipse(x, y, 32, 34, 18, 22) && y > 34) return std::fabs(x - 32) < 3 ? 0xFFE0C040 : 0xFF2850A0;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_ARROWS:
      for (float o : {-8.0f, 0.0f, 8.0f}) {
        if (ContentDrawOnLine(x, y, 20 + o, 52, 44 + o, 16, 1.5f)) return 0xFF9A7040;
        if (ContentDrawInEllipse(x, y, 44 + o, 16, 3.5f, 3.5f)) return 0xFFC8CCD0;
        if (ContentDrawOnLine(x, y, 17 + o, 50, 23 + o, 54, 2)) return 0xFFE0E0E0;
      }
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_BOW: {
      const float d = std::sqrt((x - 14) * (x - 14) + (y - 32) * (y - 32));
      if (x >= 14 && d >= 24 && d <= 29) return 0xFF8A5A2A;
      if (std::fabs(x - 18) < 1.2f && y >= 6 && y <= 58) return 0xFFE8E8E8;
      return kContentItemPictureBack;
    }
    case CONTENT_ITEM_PICTURE_CAP:  // a soft cap: crown, band and a button on top
      if (ContentDrawInEllipse(x, y, 32, 17, 3, 3)) return 0xFF3E5A2A;
      if (y >= 34 && y <= 41 && x >= 11 && x <= 53) return 0xFF3E5A2A;
      if (ContentDrawInEllipse(x, y, 32, 36, 20, 17) && y < 34) return y < 26 ? 0xFF6E9A48 : 0xFF5A8A3A;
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
      if (ContentDrawInEllipse(x, y, 48, 32, 5, 14)) return 0xFFE08098;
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
      if (ContentDrawOnLine(x, y, 24, 26, 24, 17, 1.8f) || ContentDrawOnLine(x, y, 40, 26, 40, 17, 1.8f) ||
          ContentDrawOnLine(x, y, 24, 17, 40, 17, 1.8f))
        return 0xFFA0A4AA;
      if (x >= 29 && x <= 35 && y >= 31 && y <= 36) return 0xFFE0C040;
      if (x >= 12 && x <= 52 && y >= 26 && y <= 50) return y <= 33 ? 0xFF7E2418 : 0xFFB83A28;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_WHETSTONE:  // a long grey stone lying aslant, lit along its top
      if (ContentDrawOnLine(x, y, 17, 39, 47, 25, 1.6f)) return 0xFFC4C8CE;
      if (ContentDrawOnLine(x, y, 16, 44, 48, 30, 7)) return 0xFF82878E;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_HILT:  // a sword's hilt: the guard, the wrapped grip and the pommel
      if (ContentDrawInEllipse(x, y, 32, 52, 4.5f, 4.5f)) return 0xFFD0A030;
      if (ContentDrawOnLine(x, y, 16, 24, 48, 24, 3)) return 0xFFD0A030;
      if (ContentDrawOnLine(x, y, 32, 27, 32, 47, 3)) return std::fmod(y, 4.0f) < 1.5f ? 0xFF5A4028 : 0xFF8A6A40;
      if (ContentDrawOnLine(x, y, 32, 10, 32, 21, 2.5f)) return 0xFFD8DCE0;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_SCROLL:  // a sheet between two rolls, written on and sealed
      if (ContentDrawInEllipse(x, y, 41, 45, 4, 4)) return 0xFFB02020;
      if (ContentDrawInEllipse(x, y, 32, 15, 19, 3.5f) || ContentDrawInEllipse(x, y, 32, 51, 19, 3.5f)) return 0xFFC0A468;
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
      if (ContentDrawOnLine(x, y, 15, 49, 22, 42, 1.8f)) return 0xFF6A6E74;
      if (ContentDrawOnLine(x, y, 24, 40, 50, 14, 1.2f)) return 0xFFA8ACB2;
      if (ContentDrawOnLine(x, y, 22, 42, 52, 12, 3.5f)) return 0xFFD8DCE0;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_BANNER: {  // a red swallow-tailed flag with a gold boss on a pole
      if (ContentDrawInEllipse(x, y, 19.5f, 7, 3.5f, 3.5f)) return 0xFFD0A030;
      if (x >= 17 && x <= 22 && y >= 9 && y <= 58) return 0xFF7A5230;
      const bool tail = x > 40 && std::fabs(y - 24) < (x - 40) * 0.9f;
      if (x > 22 && x <= 52 && y >= 10 && y <= 38 && !tail) {
        if (ContentDrawInEllipse(x, y, 34, 24, 5.5f, 5.5f)) return 0xFFE0C040;
        return y <= 13 ? 0xFF8A1E1E : 0xFFC02828;
      }
      return kContentItemPictureBack;
    }
    case CONTENT_ITEM_PICTURE_BOOK:  // a bound book: spine, cover with a gold band, page edges
      if (x >= 45 && x <= 49 && y >= 12 && y <= 52) return std::fmod(y, 3.0f) < 1 ? 0xFFC8B890 : 0xFFEEE4C8;
      if (x >= 15 && x <= 22 && y >= 10 && y <= 54) return 0xFF5A1E14;
      if (x > 22 && x <= 45 && y >= 10 && y <= 54) {
        if (y >= 20 && y <= 24 && x >= 27 && x <= 41) return 0xFFE0C040;
        if (ContentDrawInEllipse(x, y, 34, 36, 4.5f, 4.5f)) return 0xFFE0C040;
        return 0xFF8A3222;
      }
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_PAGE: {  // a loose sheet written on, its top corner folded down
      if (x < 17 || x > 47 || y < 8 || y > 56) return kContentItemPictureBack;
      const float corner = (x - 37) - (y - 8);  // the fold runs from (37, 8) to (47, 18)
      if (corner > 0) return kContentItemPictureBack;
      if (corner > -3) return 0xFFB8A878;
      for (float line : {22.0f, 28.0f, 34.0f, 40.0f, 46.0f})
        if (std::fabs(y - line) < 1 && x >= 21 && x <= (line > 45 ? 33 : 43)) return 0xFF5A4E3C;
      return 0xFFF0E8D0;
    }
    case CONTENT_ITEM_PICTURE_POUCH:  // a small pouch on a belt strap, its flap and stud
      if (y >= 14 && y <= 19 && x >= 8 && x <= 56) return 0xFF4A2E16;
      if (ContentDrawInEllipse(x, y, 32, 31, 3, 3)) return 0xFFE0C040;
      if (y >= 20 && y <= 30 && std::fabs(x - 32) <= 15 - (y - 20) * 0.4f) return 0xFF6E4622;
      if (ContentDrawInEllipse(x, y, 32, 38, 15, 14) && y >= 20) return 0xFFA87040;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_PELT:  // a grey hide stretched out: body, four legs and a tail
      if (ContentDrawInEllipse(x, y, 32, 34, 14, 17)) return std::fabs(x - 32) < 6 ? 0xFFB0AAA2 : 0xFF7E7870;
      for (const auto& [ex, ey] : {std::pair{12.0f, 16.0f}, std::pair{52.0f, 16.0f}, std::pair{12.0f, 50.0f},
                                   std::pair{52.0f, 50.0f}})
        if (ContentDrawOnLine(x, y, 32 + (ex - 32) * 0.4f, 34 + (ey - 34) * 0.5f, ex, ey, 3.5f)) return 0xFF7E7870;
      if (ContentDrawOnLine(x, y, 32, 50, 34, 60, 2.5f)) return 0xFF5E5850;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_DAGGER:  // a short dull blade pointing up-left, cross guard, leather grip
      if (ContentDrawOnLine(x, y, 44, 44, 52, 52, 3)) return 0xFF6A4424;
      if (ContentDrawOnLine(x, y, 36, 48, 48, 36, 2)) return 0xFF5E6268;
      if (ContentDrawOnTaper(x, y, 41, 41, 18, 18, 4, 1)) return 0xFFB4B8BE;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_HERB:  // a green sprig: stem, four leaves, a white flower
      if (ContentDrawInEllipse(x, y, 32, 14, 2, 2)) return 0xFFE8C030;
      if (ContentDrawInEllipse(x, y, 32, 14, 5.5f, 5.5f)) return 0xFFF4F4F0;
      if (ContentDrawOnLine(x, y, 32, 58, 32, 18, 1.5f)) return 0xFF2E6A26;
      for (const auto& [cx, cy] : {std::pair{23.0f, 28.0f}, std::pair{41.0f, 34.0f}, std::pair{23.0f, 42.0f},
                                   std::pair{41.0f, 48.0f}})
        if (ContentDrawInEllipse(x, y, cx, cy, 8, 4)) return 0xFF4EA844;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_RING: {  // a gold band with a red stone on top
      if (ContentDrawInEllipse(x, y, 32, 19, 6, 5.5f)) return x < 31 && y < 18 ? 0xFFF08090 : 0xFFC02040;
      const float r = std::sqrt((x - 32) * (x - 32) + (y - 38) * (y - 38));
      if (r >= 11 && r <= 16) return y < 36 ? 0xFFF0D060 : 0xFFC89428;
      return kContentItemPictureBack;
    }
    case CONTENT_ITEM_PICTURE_LANTERN: {  // an iron lantern: ring, cap, lit glass between two posts, base
      const float r = std::sqrt((x - 32) * (x - 32) + (y - 12) * (y - 12));
      if (r >= 4 && r <= 6.5f && y <= 13) return 0xFF4A4E54;
      if (y >= 13 && y <= 19 && std::fabs(x - 32) <= 4 + (y - 13) * 1.6f) return 0xFF4A4E54;
      if (y >= 46 && y <= 52 && x >= 20 && x <= 44) return 0xFF4A4E54;
      if (y > 19 && y < 46 && ((x >= 21 && x <= 24) || (x >= 40 && x <= 43))) return 0xFF4A4E54;
      if (y > 19 && y < 46 && x > 24 && x < 40) return ContentDrawInEllipse(x, y, 32, 33, 4, 7) ? 0xFFFFF4B0 : 0xFFE8B840;
      return kContentItemPictureBack;
    }
    case CONTENT_ITEM_PICTURE_CLOAK: {  // a cloak hanging from its clasp, flaring to the hem
      if (ContentDrawInEllipse(x, y, 32, 13, 3.5f, 3.5f)) return 0xFFE0C040;
      if (y < 10 || y > 56) return kContentItemPictureBack;
      const float half = 7 + (y - 10) * 16 / 46;
      if (std::fabs(x - 32) > half) return kContentItemPictureBack;
      if (y < 17) return 0xFF5A1E1E;
      return std::fabs(x - 32) < 1.5f || std::fabs(std::fabs(x - 32) - half * 0.55f) < 1.2f ? 0xFF6A2222 : 0xFF9A3030;
    }
    case CONTENT_ITEM_PICTURE_CHARM:  // a claw hung on a cord, a bead either side
      if (ContentDrawOnLine(x, y, 16, 8, 32, 28, 1.3f) || ContentDrawOnLine(x, y, 48, 8, 32, 28, 1.3f))
        return 0xFF9A7A50;
      if (ContentDrawInEllipse(x, y, 23, 18, 3, 3) || ContentDrawInEllipse(x, y, 41, 18, 3, 3)) return 0xFF3070C0;
      if (y >= 27 && y <= 56 && std::fabs(x - 32 + (y - 27) * 0.25f) <= 7 * (56 - y) / 29 + 0.5f)
        return x < 32 - (y - 27) * 0.25f ? 0xFFF0E8D4 : 0xFFC8BEA4;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_WOOL:  // a ball of yarn wound round, its loose end trailing
      if (ContentDrawOnLine(x, y, 44, 48, 56, 56, 1.5f)) return 0xFFE8E0D0;
      if (ContentDrawInEllipse(x, y, 32, 34, 18, 18)) return std::fmod(x * 0.6f + y, 7.0f) < 1.6f ? 0xFFB4A890 : 0xFFEAE2D2;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_THREAD:  // a wooden spool wound with pale thread
      if (x >= 16 && x <= 48 && ((y >= 10 && y <= 16) || (y >= 48 && y <= 54))) return 0xFF8A5A2A;
      if (x >= 22 && x <= 42 && y > 16 && y < 48) return std::fmod(y, 4.0f) < 1 ? 0xFFB0A480 : 0xFFDCD0AC;
      if (ContentDrawOnLine(x, y, 42, 40, 54, 50, 1.2f)) return 0xFFDCD0AC;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_RUNE:  // a grey stone carved with a glowing mark
      if (ContentDrawOnLine(x, y, 32, 20, 32, 48, 1.8f) || ContentDrawOnLine(x, y, 32, 24, 42, 32, 1.8f) ||
          ContentDrawOnLine(x, y, 32, 34, 22, 42, 1.8f))
        return ContentDrawInEllipse(x, y, 32, 34, 16, 20) ? 0xFF60D0F0 : kContentItemPictureBack;
      if (ContentDrawInEllipse(x, y, 32, 34, 16, 20)) return x < 26 && y < 28 ? 0xFF8E98A6 : 0xFF6A7482;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_SIGIL: {  // a plain bronze token: rim and a dot in the middle
      const float r = std::sqrt((x - 32) * (x - 32) + (y - 32) * (y - 32));
      if (r <= 3) return 0xFF6E4420;
      if (r <= 15) return 0xFFC89858;
      if (r <= 19) return 0xFF8A5A2A;
      return kContentItemPictureBack;
    }
    case CONTENT_ITEM_PICTURE_STAFF:  // a walking stick, a knob at its head
      if (ContentDrawInEllipse(x, y, 43, 10, 5, 5)) return 0xFF5A3A1C;
      if (ContentDrawOnLine(x, y, 20, 58, 42, 12, 2.5f)) return 0xFF9A6A38;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_INSIGNIA:  // a medal: a blue ribbon with a white stripe over a gold star disc
      if (y >= 8 && y <= 30 && x >= 24 && x <= 40) return std::fabs(x - 32) < 2 ? 0xFFF0F0F0 : 0xFF2850A0;
      if (ContentDrawInEllipse(x, y, 32, 42, 13, 13)) {
        const float a = std::atan2(y - 42, x - 32), r = std::sqrt((x - 32) * (x - 32) + (y - 42) * (y - 42));
        const float star = 4 + 5 * std::fabs(std::cos(2.5f * a + 1.5708f));
        return r <= star ? 0xFFFFF0A0 : 0xFFD0A030;
      }
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_AXE:  // a long haft with a broad bearded head
      if (ContentDrawInEllipse(x, y, 48, 22, 9, 14) && x >= 40) return x > 53 ? 0xFFE0E4E8 : 0xFF9AA0A8;
      if (x >= 34 && x <= 44 && y >= 14 && y <= 26) return 0xFF9AA0A8;
      if (ContentDrawOnLine(x, y, 24, 58, 38, 10, 2.5f)) return 0xFF8A5A2A;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_SPEAR:  // a long shaft, a leaf-shaped point and a red tassel
      if (ContentDrawOnLine(x, y, 14, 58, 44, 18, 1.8f)) return 0xFF9A6A38;
      if (ContentDrawOnTaper(x, y, 42, 21, 48, 14, 1.5f, 5) || ContentDrawOnTaper(x, y, 48, 14, 56, 4, 5, 0.5f))
        return 0xFFD8DCE0;
      if (ContentDrawInEllipse(x, y, 41, 24, 3, 3)) return 0xFFC02828;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_FOCUS:  // a glass orb glowing violet on a dark stand
      if (y >= 46 && y <= 54 && std::fabs(x - 32) <= 14 - (54 - y) * 0.6f) return 0xFF3A2E40;
      if (ContentDrawInEllipse(x, y, 27, 24, 4, 4)) return 0xFFF0E0FF;
      if (ContentDrawInEllipse(x, y, 32, 30, 16, 16)) return y < 30 ? 0xFFB080E0 : 0xFF8050C0;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_EDGE:  // a weapon's new edge: a sharp point and three sparks
      for (const auto& [cx, cy] : {std::pair{16.0f, 18.0f}, std::pair{24.0f, 10.0f}, std::pair{12.0f, 30.0f}})
        if (ContentDrawOnLine(x, y, cx - 3, cy, cx + 3, cy, 1.2f) || ContentDrawOnLine(x, y, cx, cy - 3, cx, cy + 3, 1.2f))
          return 0xFFFFD040;
      if (ContentDrawOnTaper(x, y, 50, 50, 22, 22, 7, 0.5f)) return 0xFFE8ECF0;
      return kContentItemPictureBack;
    case CONTENT_ITEM_PICTURE_POMMEL:  // a sword's pommel set with a blue stone
      if (ContentDrawInEllipse(x, y, 32, 38, 7, 7)) return x < 30 && y < 36 ? 0xFF90C0FF : 0xFF2860D0;
      if (ContentDrawInEllipse(x, y, 32, 38, 15, 15)) return 0xFFD0A030;
      if (x >= 28 && x <= 36 && y >= 8 && y < 24) return std::fmod(y, 4.0f) < 1.5f ? 0xFF5A4028 : 0xFF8A6A40;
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

ContentModel ContentItemPictureModel(uint32_t file) {
  ContentModel model = ContentModelCube();
  model.type = 5;
  // Worn or shown whole, the item is the world catalogue's stand-alone item
  // cube, in that item's texture: a name of no file loads nothing.
  model.textureNames = {ContentMapArchiveName(CONTENT_CATALOGUE_PART_TEXTURES + 6)};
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
  return model;
}

std::vector<ContentUiFile> ContentItemPictureFiles() {
  std::vector<ContentUiFile> out;
  for (uint32_t file = CONTENT_ITEM_PICTURE_POTION; file < CONTENT_ITEM_PICTURE_END; ++file)
    out.push_back({file, ContentModelDelivered(ContentItemPictureModel(file)).Bytes()});
  return out;
}
