#include "support/content/ContentStore.h"

#include "Base/rtl/FileApi.h"
#include "Client/Const/ConstApi.h"
#include "Game/Store/StoreApi.h"
#include "support/content/ContentFigure.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentSkImage.h"
#include "support/content/ContentUiPlainArt.h"
#include "support/fakes/MemArchive.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kContentStoreRim = 0xFFC8D2E6u, kContentStoreDark = 0xFF141A26u;
constexpr uint32_t kContentStoreGold = 0xFFE6B43Cu;
// Item 49 lists the skills of campaign 0, professions 0-6.
constexpr uint32_t kContentStoreSkillCampaign = 0, kContentStoreSkillProfessions = 7;

// A look of the store button: four 64 x 64 cells on a 128 x 128 page, each
// look with its own accent along the square's inner edge.
ContentBytes ContentStoreButtonLook(uint32_t look) {
  static constexpr uint32_t kAccent[5] = {0xFFE6B43Cu, 0xFF50B4E6u, 0xFF78D278u, 0xFFE67878u, 0xFFC8A0F0u};
  ContentPlainCanvas c(128, 128);
  for (uint32_t cell = 0; cell < 3; ++cell) {
    const int32_t x = int32_t(cell % 2) * 64, y = int32_t(cell / 2) * 64;
    c.Box(x + 2, y + 2, x + 62, y + 62, kContentStoreCellBodies[cell], kContentStoreRim, 1);
    c.Disc(float(x) + 32, float(y) + 32, 12, kAccent[look]);
  }
  // The glow: a soft ring in the last cell.
  c.Disc(96, 96, 30, 0x80FFF0C8u, 22);
  c.Disc(96, 96, 26, 0xC0FFF8E0u, 24);
  return c.Texture();
}

// The requirement line's cells: a box with a check mark in cell 1 (the
// requirement met), empty boxes in the others (cell 3: not met yet).
ContentBytes ContentStoreCheckCells() {
  ContentPlainCanvas c(64, 64);
  for (uint32_t cell = 0; cell < 4; ++cell) {
    const int32_t x = int32_t(cell % 2) * 32, y = int32_t(cell / 2) * 32;
    c.Box(x + 4, y + 4, x + 28, y + 28, kContentStoreDark, kContentStoreRim);
    if (cell == 1) {
      c.Line(float(x) + 9, float(y) + 16, float(x) + 14, float(y) + 22, 3, 0xFF64DC64u);
      c.Line(float(x) + 14, float(y) + 22, float(x) + 24, float(y) + 9, 3, 0xFF64DC64u);
    }
  }
  return c.Texture();
}

ContentBytes ContentStoreNineGrid(uint32_t size, uint32_t body, uint32_t border) {
  ContentPlainCanvas c(size, size);
  c.Box(0, 0, int32_t(size), int32_t(size), body, border, 1);
  c.Frame(2, 2, int32_t(size) - 2, int32_t(size) - 2, border);
  return c.Texture();
}

// A page's border: drawn well outside the page, so the panel keeps a clear
// band at the picture's edge and shows only a little past the page.
ContentBytes ContentStorePageBorder(uint32_t body, uint32_t border) {
  constexpr int32_t kSize = 64, kClear = kContentStorePageBorderClear;
  ContentPlainCanvas c(kSize, kSize);
  c.Box(kClear, kClear, kSize - kClear, kSize - kClear, body, border, 1);
  return c.Texture();
}

ContentBytes ContentStoreBadge() {
  ContentPlainCanvas c(128, 128);
  c.Disc(64, 64, 60, kContentStoreGold);
  c.Disc(64, 64, 52, 0xFFB4322Du);
  return c.Texture();
}

// A banner picture: a band of the kind's hue with a lighter stripe and the
// kind's number in the left corner.
ContentBytes ContentStoreBannerPicture(uint32_t kind) {
  const uint32_t hue = 0xFF000000u | ((40 + kind * 9) % 200) << 16 | ((60 + kind * 23) % 160) << 8 | (120 + kind * 5);
  ContentPlainCanvas c(512, 128, hue);
  c.Fill(0, 96, 512, 104, 0xFFE6DCC8u);
  c.Frame(0, 0, 512, 128, kContentStoreRim, 2);
  const std::string number = std::to_string(kind);
  for (size_t i = 0; i < number.size(); ++i) c.Glyph(number[i], 8 + int32_t(i) * 16, 8, 3, 0xFFFFFFFFu);
  return c.Texture();
}

// The payment form's pictures: three small cards side by side (always
// shown), and one card with a chip (payment kind 8).
ContentBytes ContentStorePayCards() {
  static constexpr uint32_t kCards[3] = {0xFF2850C8u, 0xFFD2A032u, 0xFFB42D37u};
  ContentPlainCanvas c(128, 32);
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t x = 4 + i * 42;
    c.Box(x, 3, x + 36, 29, kCards[i], kContentStoreRim, 1);
    c.Fill(x + 3, 20, x + 33, 23, 0xFFE6DCC8u);
  }
  return c.Texture();
}

ContentBytes ContentStorePayChipCard() {
  ContentPlainCanvas c(128, 32);
  c.Box(30, 2, 98, 30, 0xFF3C9646u, kContentStoreRim, 1);
  c.Box(38, 10, 52, 22, kContentStoreGold, 0xFF785014u, 1);
  c.Fill(58, 22, 92, 25, 0xFFE6DCC8u);
  return c.Texture();
}

// The link page's picture: a card with a key beside a linked chain.
ContentBytes ContentStoreLinkPicture() {
  ContentPlainCanvas c(256, 128, 0xFF1E283Cu);
  c.Frame(0, 0, 256, 128, kContentStoreRim, 2);
  c.Box(24, 28, 120, 100, 0xFF2850C8u, kContentStoreRim, 1);
  c.Fill(32, 80, 112, 86, 0xFFE6DCC8u);
  c.Disc(150, 64, 16, kContentStoreGold, 10);
  c.Disc(190, 64, 16, kContentStoreGold, 10);
  c.Line(206, 64, 236, 64, 6, kContentStoreGold);
  return c.Texture();
}

// The category tabs' strip: a dark band with a rim along its bottom.
ContentBytes ContentStoreTabStrip() {
  ContentPlainCanvas c(256, 64, 0xE0141A26u);
  c.Fill(0, 58, 256, 62, kContentStoreRim);
  return c.Texture();
}

ContentBytes ContentStoreSide() {
  ContentPlainCanvas c(64, 64, 0xFF1E283Cu);
  c.Fill(0, 48, 64, 52, 0xFF46506Eu);
  return c.Texture();
}

// The cart line's small picture: a golden coin.
ContentBytes ContentStoreLineCoin() {
  ContentPlainCanvas c(16, 16, 0x00000000u);
  c.Disc(8, 8, 7, 0xFF785014u);
  c.Disc(8, 8, 5, 0xFFF0C864u);
  return c.Texture();
}

// The pay-by-phone page's art: a route card's picture (a phone with a
// speech bubble or a bill), the provider's logo and banner, the panel's phone
// and the instructions' six step cells (83 x 60 each, side by side).
ContentBytes ContentStorePhoneCard(bool bill) {
  ContentPlainCanvas c(128, 128, 0xFF141A26u);
  c.Box(40, 16, 88, 112, 0xFF2D4164u, 0xFFDCDCDCu, 2);
  c.Fill(46, 30, 82, 92, 0xFF78B4E6u);
  if (bill) c.Box(70, 60, 120, 120, 0xFFF0F0E6u, 0xFF785014u, 1);
  else c.Disc(96, 96, 22, 0xFFF0C864u);
  return c.Texture();
}

ContentBytes ContentStorePhoneSteps() {
  ContentPlainCanvas c(512, 64, 0xFF141A26u);
  for (int32_t n = 0; n < 6; ++n) {
    c.Box(83 * n + 4, 4, 83 * n + 79, 56, 0xFF2D4164u, 0xFFDCDCDCu, 1);
    c.Glyph(char('1' + n), 83 * n + 30, 14, 4, 0xFFF0C864u);
  }
  return c.Texture();
}

ContentBytes ContentStorePhoneBand(int32_t w, int32_t h, uint32_t body) {
  ContentPlainCanvas c(w, h, body);
  c.Box(2, 2, w - 2, h - 2, body, 0xFFDCDCDCu, 1);
  return c.Texture();
}

// The store items' pictures: a chest, a scroll, a gem, a crown, a key, a
// potion, a shield or a star about (cx, cy), `s` its half size, in `ink`
// over a `shade` shadow.
constexpr uint32_t kContentStoreMotifs = 8;
void ContentStoreMotif(ContentPlainCanvas& c, uint32_t motif, float cx, float cy, float s, uint32_t ink,
                       uint32_t shade) {
  const auto box = [&](float x0, float y0, float x1, float y1, uint32_t argb) {
    c.Fill(int32_t(cx + x0 * s), int32_t(cy + y0 * s), int32_t(cx + x1 * s), int32_t(cy + y1 * s), argb);
  };
  const auto tri = [&](float ax, float ay, float bx, float by, float dx, float dy, uint32_t argb) {
    c.Triangle(cx + ax * s, cy + ay * s, cx + bx * s, cy + by * s, cx + dx * s, cy + dy * s, argb);
  };
  const auto line = [&](float x0, float y0, float x1, float y1, float width, uint32_t argb) {
    c.Line(cx + x0 * s, cy + y0 * s, cx + x1 * s, cy + y1 * s, width * s, argb);
  };
  switch (motif) {
    case 0:  // a chest: its body, the lid's seam and the lock
      box(-0.8f, -0.5f, 0.8f, 0.6f, ink);
      line(-0.8f, -0.1f, 0.8f, -0.1f, 0.08f, shade);
      box(-0.12f, -0.2f, 0.12f, 0.1f, shade);
      break;
    case 1:  // a scroll: the sheet between two rolls
      box(-0.55f, -0.6f, 0.55f, 0.6f, ink);
      c.Disc(cx - 0.6f * s, cy, 0.18f * s, ink);
      c.Disc(cx + 0.6f * s, cy, 0.18f * s, ink);
      for (float y : {-0.3f, 0.0f, 0.3f}) line(-0.35f, y, 0.35f, y, 0.06f, shade);
      break;
    case 2:  // a gem: a crown of facets over a point
      tri(-0.8f, -0.25f, 0.8f, -0.25f, 0.0f, 0.8f, ink);
      tri(-0.8f, -0.25f, -0.4f, -0.65f, 0.4f, -0.65f, ink);
      tri(-0.8f, -0.25f, 0.4f, -0.65f, 0.8f, -0.25f, ink);
      line(-0.8f, -0.25f, 0.8f, -0.25f, 0.05f, shade);
      break;
    case 3:  // a crown: a band under three points
      box(-0.75f, 0.1f, 0.75f, 0.5f, ink);
      for (float x : {-0.75f, -0.25f, 0.25f}) tri(x, 0.1f, x + 0.5f, 0.1f, x + 0.25f, -0.6f, ink);
      c.Disc(cx, cy + 0.3f * s, 0.1f * s, shade);
      break;
    case 4:  // a key: a ring, a shaft and two teeth
      c.Disc(cx - 0.45f * s, cy, 0.35f * s, ink, 0.16f * s);
      line(-0.1f, 0.0f, 0.8f, 0.0f, 0.16f, ink);
      box(0.45f, 0.0f, 0.58f, 0.3f, ink);
      box(0.66f, 0.0f, 0.8f, 0.35f, ink);
      break;
    case 5:  // a potion: a round flask with a neck and a cork
      c.Disc(cx, cy + 0.2f * s, 0.5f * s, ink);
      box(-0.15f, -0.6f, 0.15f, -0.2f, ink);
      box(-0.2f, -0.75f, 0.2f, -0.6f, shade);
      break;
    case 6:  // a shield: a square top over a point, a cross on it
      box(-0.6f, -0.65f, 0.6f, 0.1f, ink);
      tri(-0.6f, 0.1f, 0.6f, 0.1f, 0.0f, 0.8f, ink);
      line(0.0f, -0.5f, 0.0f, 0.45f, 0.1f, shade);
      line(-0.4f, -0.2f, 0.4f, -0.2f, 0.1f, shade);
      break;
    default:  // a star: two triangles
      tri(0.0f, -0.8f, 0.7f, 0.4f, -0.7f, 0.4f, ink);
      tri(0.0f, 0.8f, 0.7f, -0.4f, -0.7f, -0.4f, ink);
      break;
  }
}

// The store's logo plate (512 x 128), the window's name written over it, and
// the top bar's strip (256 x 8). The plate carries a crest at each end, a
// crown on a gold coin, and a gold rule under the name.
ContentBytes ContentStoreLogo() {
  ContentPlainCanvas c(512, 128);
  c.Box(4, 4, 508, 124, 0xE0141A26u, kContentStoreGold, 1);
  c.Fill(16, 14, 496, 18, kContentStoreGold);
  c.Fill(112, 104, 400, 107, kContentStoreGold);
  for (float x : {60.0f, 452.0f}) {
    c.Disc(x, 66, 40, 0xFF785014u);
    c.Disc(x, 66, 36, kContentStoreGold);
    ContentStoreMotif(c, 3, x, 66, 26, 0xFFFFF0B4u, 0xFF785014u);
  }
  return c.Texture();
}

ContentBytes ContentStoreTopBar() {
  ContentPlainCanvas c(256, 8, 0xC0141A26u);
  c.Fill(0, 6, 256, 8, kContentStoreRim);
  return c.Texture();
}

// The overlay over the scene: clear in the middle, darkening toward the
// edges, so the pages read over the background.
ContentBytes ContentStoreOverlay() {
  ContentPlainCanvas c(256, 256);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const int32_t edge = std::min(std::min(x, 255 - x), std::min(y, 255 - y));
      const uint32_t alpha = edge >= 48 ? 0u : uint32_t(160 - edge * 160 / 48);
      c.Put(x, y, alpha << 24 | 0x00080C14u);
    }
  return c.Texture();
}

// The five background models: shapes about the origin, seen from 60 units
// in front, each in a palette of its own.
struct ContentStoreSceneLook {
  ContentFigureColours colours;
  std::vector<ContentFigurePiece> pieces;
};

std::vector<ContentStoreSceneLook> ContentStoreSceneLooks() {
  using P = ContentFigurePiece;
  return {
      // 0: three pillars, blue.
      {{{0xFF2850C8u, 0xFF5078E6u, 0xFF1E3278u, 0xFFA0C8FFu}},
       {P{{20, -34, -18}, {28, -26, 18}, 0, 8}, P{{20, -4, -24}, {28, 4, 24}, 1, 8}, P{{20, 26, -18}, {28, 34, 18}, 0, 8}}},
      // 1: golden towers.
      {{{0xFFD2A032u, 0xFFF0C864u, 0xFF785014u, 0xFFFFF0B4u}},
       {P{{20, -30, -14}, {30, -18, 20}, 0, 8}, P{{20, 18, -14}, {30, 30, 20}, 0, 8},
        P{{24, -8, -2}, {32, 8, 20}, 1}, P{{18, -34, 20}, {32, 34, 24}, 2}}},
      // 2: a red gate.
      {{{0xFFB42D37u, 0xFFDC5A5Au, 0xFF5A141Eu, 0xFFFFB4A0u}},
       {P{{20, -26, -18}, {28, -18, 22}, 0}, P{{20, 18, -18}, {28, 26, 22}, 0}, P{{20, -32, -26}, {28, 32, -18}, 1}}},
      // 3: purple crystals.
      {{{0xFF8C3CA0u, 0xFFC878DCu, 0xFF46145Au, 0xFFF0C8FFu}},
       {P{{18, -30, -10}, {26, -16, 10}, 1, 6}, P{{18, -7, -20}, {26, 7, 20}, 0, 6}, P{{18, 16, -10}, {26, 30, 10}, 1, 6}}},
      // 4: green stones.
      {{{0xFF3C9646u, 0xFF78C878u, 0xFF1E4B23u, 0xFFC8F0B4u}},
       {P{{20, -36, -8}, {30, -20, 8}, 0, 10}, P{{20, -8, -12}, {30, 8, 12}, 1, 10}, P{{20, 20, -8}, {30, 36, 8}, 0, 10}}},
  };
}

std::u16string ContentStoreName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return std::u16string(name);
}

ContentModel ContentStoreSceneModel(uint32_t i) {
  const std::vector<ContentStoreSceneLook> looks = ContentStoreSceneLooks();
  return ContentFigureStill(looks[i].pieces, ContentStoreName(kContentStorePaletteFirst + i));
}

// Every file but the models.
std::vector<ContentUiFile> ContentStoreArt() {
  std::vector<ContentUiFile> files;
  for (uint32_t look = 0; look < 5; ++look) files.push_back({STORE_FILE_BUTTON_LOOKS[look], ContentStoreButtonLook(look)});
  files.push_back({STORE_FILE_CHECK_CELLS, ContentStoreCheckCells()});
  files.push_back({STORE_FILE_LABEL, ContentStoreNineGrid(64, 0xFF2D4164u, kContentStoreRim)});
  files.push_back({STORE_FILE_LABEL_HOVER, ContentStoreNineGrid(64, 0xFF46699Bu, 0xFFFFFFFFu)});
  files.push_back({STORE_FILE_BADGE, ContentStoreBadge()});
  files.push_back({STORE_FILE_BORDER, ContentStorePageBorder(0xC0141A26u, kContentStoreRim)});
  files.push_back({STORE_FILE_BORDER_ALT, ContentStorePageBorder(0xF0141A26u, kContentStoreGold)});
  files.push_back({STORE_FILE_HOVER_BORDER, ContentStoreNineGrid(32, 0x00000000u, 0xFFFFF0B4u)});
  files.push_back({STORE_FILE_CLICK_SOUND, ContentUiWave(60, 3)});
  files.push_back({STORE_FILE_BANNER_SIDE_LEFT, ContentStoreSide()});
  files.push_back({STORE_FILE_BANNER_SIDE_RIGHT, ContentStoreSide()});
  for (uint32_t kind = 0; kind < STORE_BANNER_KINDS; ++kind)
    if (kind != 3) files.push_back({STORE_FILE_BANNER_FIRST + kind, ContentStoreBannerPicture(kind)});
  files.push_back({STORE_FILE_PAY_PICTURE, ContentStorePayCards()});
  files.push_back({STORE_FILE_PAY_PICTURE_KIND8, ContentStorePayChipCard()});
  files.push_back({STORE_FILE_TAB_STRIP, ContentStoreTabStrip()});
  files.push_back({STORE_FILE_LINK_PICTURE, ContentStoreLinkPicture()});
  files.push_back({STORE_FILE_CART_LINE, ContentStoreLineCoin()});
  files.push_back({296979, ContentStorePhoneBand(32, 32, 0xFFB48C32u)});
  files.push_back({327193, ContentStoreTilePicture(17)});
  files.push_back({327191, ContentStorePhoneBand(32, 32, 0xFF3C9646u)});
  files.push_back({200548, ContentStorePhoneBand(256, 64, 0xFFF0C864u)});
  files.push_back({134737, ContentStoreLogo()});
  files.push_back({200563, ContentStoreTopBar()});
  files.push_back({341300, ContentStorePhoneBand(32, 32, 0xFF2D4164u)});
  files.push_back({327189, ContentStorePhoneBand(32, 32, 0xFFB42D37u)});
  files.push_back({329731, ContentStorePhoneCard(false)});
  files.push_back({329733, ContentStorePhoneCard(true)});
  files.push_back({329735, ContentStorePhoneBand(128, 64, 0xFF3C9646u)});
  files.push_back({329737, ContentStorePhoneBand(256, 32, 0xFFB48C32u)});
  files.push_back({329739, ContentStorePhoneCard(false)});
  files.push_back({327195, ContentStorePhoneSteps()});
  files.push_back({STORE_FILE_OVERLAY, ContentStoreOverlay()});
  const std::vector<ContentStoreSceneLook> looks = ContentStoreSceneLooks();
  for (uint32_t i = 0; i < STORE_SCENE_MODELS; ++i)
    files.push_back({kContentStorePaletteFirst + i, ContentFigurePalette(looks[i].colours)});
  return files;
}

}  // namespace

ContentBytes ContentStoreTilePicture(uint32_t item, int32_t size, int32_t shownWidth, int32_t shownHeight) {
  const uint32_t hue = 0xFF000000u | ((60 + item * 37) % 180 + 40) << 16 | ((90 + item * 53) % 160 + 40) << 8 |
                       ((30 + item * 71) % 170 + 50);
  const float k = float(size) / 256;
  const auto at = [k](float v) { return int32_t(v * k); };
  const float w = float(std::clamp(shownWidth, 64, 256)), h = float(std::clamp(shownHeight, 64, 256));
  const float r = std::min(w, h) / 256;
  ContentPlainCanvas c(size, size, 0xFF141A26u);
  c.Box(at(12), at(12), at(w - 12), at(h - 12), hue, kContentStoreRim, 2);
  // One thing, a pair or three of them, so that items eight apart differ too.
  const float cx = w / 2 * k, cy = h * 140 / 256 * k, s = 60 * r * k;
  const uint32_t motif = item % kContentStoreMotifs, ink = 0xFFF4ECD8u, shade = 0xFF2A2418u;
  switch (item / kContentStoreMotifs % 3) {
    case 0: ContentStoreMotif(c, motif, cx, cy, s, ink, shade); break;
    case 1:
      for (float side : {-1.0f, 1.0f}) ContentStoreMotif(c, motif, cx + side * s * 0.55f, cy, s * 0.5f, ink, shade);
      break;
    default:
      ContentStoreMotif(c, motif, cx, cy - s * 0.45f, s * 0.45f, ink, shade);
      for (float side : {-1.0f, 1.0f})
        ContentStoreMotif(c, motif, cx + side * s * 0.55f, cy + s * 0.45f, s * 0.45f, ink, shade);
      break;
  }
  return c.Texture();
}

std::vector<ContentUiFile> ContentStoreFiles() {
  std::vector<ContentUiFile> files = ContentStoreArt();
  // The shops' items: the tile picture (first file) and the large one (last).
  for (uint32_t shop = 0; shop < 2; ++shop) {
    const ConstStoreItemRec* const* first = nullptr;
    const ConstStoreItemRec* const* last = nullptr;
    ConstGetStoreShop(shop, &first, &last);
    for (auto e = first; e && e != last; ++e)
      for (uint32_t f : {0u, 3u}) {
        const uint32_t id = (*e)->pictureFiles[f];
        const auto same = [id](const ContentUiFile& x) { return x.id == id; };
        if (!id || std::any_of(files.begin(), files.end(), same)) continue;
        // A tile shows only part of its picture's square: the card fits that part.
        const uint32_t item = (*e)->index;
        int32_t w = 256, h = 256;
        if (f == 0 && item == 54) w = h = 230;
        else if (f == 0 && item != 56 && ((item >= 37 && item <= 42) || (*e)->layoutKind == 1 || (*e)->layoutKind == 3))
          w = 185;
        files.push_back({id, ContentStoreTilePicture(item, 128, w, h)});
      }
  }
  // The icons of the skills "Makeover 3" (item 49) lists, which the run's
  // start page offers (every skill item's would weigh tens of megabytes).
  for (uint32_t skill = 1; skill < CONST_SKILL_COUNT; ++skill) {
    const ConstSkillRec* rec = ConstGetSkill(skill);
    if (rec->usable == 1 && rec->campaign == kContentStoreSkillCampaign && rec->profession < kContentStoreSkillProfessions &&
        !(rec->flags & STORE_SKILL_EXCLUDED) && rec->iconFile)
      files.push_back({rec->iconFile, ContentSkImageIcon(rec->iconFile)});
  }
  for (uint32_t i = 0; i < STORE_SCENE_MODELS; ++i)
    files.push_back({STORE_FILE_SCENE_MODELS[i], ContentModelDelivered(ContentStoreSceneModel(i)).Bytes()});
  return files;
}

void ContentStorePutArchive(MemArchive* archive) {
  for (ContentUiFile& f : ContentStoreArt()) archive->Add(f.id, 0, std::move(f.bytes));
  for (uint32_t i = 0; i < STORE_SCENE_MODELS; ++i) {
    const ContentModel model = ContentStoreSceneModel(i);
    archive->Add(STORE_FILE_SCENE_MODELS[i], 2, ContentModelExpanded(model).Bytes());
    archive->Add(STORE_FILE_SCENE_MODELS[i], 11, ContentModelCollision(model).Bytes());
  }
}
