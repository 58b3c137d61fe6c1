#include "support/content/ContentBookArt.h"

#include "Base/rtl/FileApi.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentPartTexture.h"
#include "support/gamedata/GameDataFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Parchment: warm paper with a faint grain, shaded toward the fold (fold 0
// at the left edge, 1 at the right, 2 none); `light` lifts it a little.
uint32_t Paper(uint32_t x, uint32_t y, uint32_t width, int fold, bool light) {
  const float u = float(x) / float(width);
  float shade = 0;
  if (fold == 0) shade = std::max(0.0f, 0.18f - u) * 1.6f;
  if (fold == 1) shade = std::max(0.0f, u - 0.82f) * 1.6f;
  const float grain = float(((x * 7 + y * 13) ^ (x * y)) % 9) / 255.0f;
  const float lift = light ? 0.04f : 0;
  auto c = [&](float base) { return uint32_t(std::clamp((base + lift - shade + grain) * 255.0f, 0.0f, 255.0f)); };
  return Argb(255, c(0.92f), c(0.85f), c(0.68f));
}

ContentBytes Sheet(uint32_t width, uint32_t height, int fold, bool light) {
  return ContentPartTexture(PIXEL_ARGB8888, width, height, 1, [=](uint32_t x, uint32_t y, uint32_t) {
    return Paper(x, y, width, fold, light);
  });
}

// A small scene per picture: a sky, a sun or moon, hills and a tree or a tower.
ContentBytes Scene(uint32_t seed) {
  static constexpr uint32_t kSkies[4] = {0xFF8CB8E0u, 0xFFE8B080u, 0xFF5A6C9Au, 0xFFB8D8C8u};
  const uint32_t sky = kSkies[seed % 4];
  const bool tower = seed % 2 == 1;
  return ContentPartTexture(PIXEL_ARGB8888, 256, 512, 1, [=](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    // The picture fills 240 x 330 texels from the top left.
    if (x >= 240 || y >= 330) return 0;
    if (x < 4 || y < 4 || x >= 236 || y >= 326) return 0xFF5A3A1Au;
    const float fx = float(x), fy = float(y);
    const float hill = 220 + 25 * std::sin(fx / 40.0f + float(seed)), hill2 = 250 + 18 * std::sin(fx / 23.0f);
    const float sx = 60.0f + float(seed * 37 % 120), sy = 70;
    if ((fx - sx) * (fx - sx) + (fy - sy) * (fy - sy) < 400) return 0xFFF8E060u;
    if (tower && x > 150 && x < 180 && fy > 120 && fy < hill) return (y / 12 + x / 10) % 2 ? 0xFF807868u : 0xFF908878u;
    if (tower && fy > 100 && fy <= 120 && std::abs(fx - 165) < (fy - 100) * 1.1f) return 0xFF8A3A2Au;
    if (!tower && std::abs(fx - 160) < 5 && fy > 150 && fy < hill) return 0xFF6A4A2Au;
    if (!tower && (fx - 160) * (fx - 160) + (fy - 140) * (fy - 140) < 1200) return 0xFF3A7A3Au;
    if (fy > hill2) return 0xFF4A7A3Au;
    if (fy > hill) return 0xFF6A9A4Au;
    return sky;
  });
}

// Icon cells: 32 x 32, fifteen cells of three states (plain, lit, pressed)
// per variant: variant 3 a green tick, variants 2 and 4 a gold plus.
ContentBytes Icons() {
  return ContentPartTexture(PIXEL_ARGB8888, 256, 64, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const uint32_t cell = (y / 32) * 8 + x / 32;
    if (cell >= 15) return 0;
    const uint32_t variant = cell / 3, state = cell % 3;
    const int32_t u = int32_t(x % 32) - 16, v = int32_t(y % 32) - 16;
    if (u * u + v * v > 100) return 0;
    const uint32_t lift = state == 1 ? 40 : 0, dim = state == 2 ? 60 : 0;
    if (variant == 3) {
      const bool tick = (v == -u / 2 + 2 || v == -u / 2 + 3) ? u > -2 : (v == u + 2 || v == u + 3) && u <= -1 && u > -7;
      return tick ? 0xFFFFFFFFu : Argb(255, 40 + lift, 140 + lift - dim, 60);
    }
    const bool plus = (std::abs(u) <= 1 && std::abs(v) <= 6) || (std::abs(v) <= 1 && std::abs(u) <= 6);
    return plus ? 0xFFFFFFFFu : Argb(255, 200 + lift / 2 - dim, 150 + lift - dim, 40);
  });
}

// Edge arrows: three cells of 64 x 36 (plain, lit, pressed): a tab with a
// cross (close) or a left arrow (back to the contents).
ContentBytes Arrows(bool close) {
  return ContentPartTexture(PIXEL_ARGB8888, 64, 128, 1, [close](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const uint32_t cell = y / 36;
    if (cell >= 3) return 0;
    const int32_t u = int32_t(x), v = int32_t(y % 36);
    if (u < 6 || u > 57 || v < 4 || v > 31) return 0;
    const uint32_t body = cell == 1 ? 0xFF8A5A2Au : cell == 2 ? 0xFF4A3010u : 0xFF6A4420u;
    if (u < 8 || u > 55 || v < 6 || v > 29) return 0xFFE0C080u;
    const int32_t cu = u - 32, cv = v - 18;
    bool mark;
    if (close) mark = (std::abs(cu - cv) <= 1 || std::abs(cu + cv) <= 1) && std::abs(cu) <= 8;
    else mark = (std::abs(cv) <= 1 && cu > -10 && cu < 12) || (std::abs(std::abs(cv) - (cu + 10)) <= 1 && cu < -2);
    return mark ? 0xFFF8F0D0u : body;
  });
}

// The scroll bar in brown ink: four 16 x 16 arrow cells (up, down, up
// pressed, down pressed), the track's groove and the thumb's rounded bar.
ContentBytes ScrollArrows() {
  return ContentPartTexture(PIXEL_ARGB8888, 64, 16, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const uint32_t cell = x / 16;
    const int32_t u = int32_t(x % 16) - 8, v = int32_t(y) - 8;
    const bool up = cell % 2 == 0, pressed = cell >= 2;
    // Texture rows run downward on screen: an up arrow widens with v.
    const int32_t w = up ? v + 4 : 4 - v;
    if (std::abs(v) <= 4 && std::abs(u) <= w) return pressed ? 0xFF3A2410u : 0xFF6A4420u;
    return 0;
  });
}
ContentBytes ScrollTrack() {
  return ContentPartTexture(PIXEL_ARGB8888, 16, 16, 1, [](uint32_t x, uint32_t, uint32_t) -> uint32_t {
    return x >= 6 && x <= 9 ? 0x50604020u : 0;
  });
}
ContentBytes ScrollThumb() {
  return ContentPartTexture(PIXEL_ARGB8888, 16, 16, 1, [](uint32_t x, uint32_t y, uint32_t) -> uint32_t {
    const int32_t u = int32_t(x) * 2 - 15, v = int32_t(y) * 2 - 15;
    if (std::abs(u) > 9 || (std::abs(v) > 9 && u * u + (std::abs(v) - 9) * (std::abs(v) - 9) > 81)) return 0;
    return std::abs(u) > 6 ? 0xFF5A3A1Au : 0xFF8A6030u;
  });
}

// Dark blue leather with two gold bands across: the model layout's strip,
// and the cover of its turning book.
ContentBytes Leather(uint32_t width, uint32_t height) {
  return ContentPartTexture(PIXEL_ARGB8888, width, height, 1, [height](uint32_t x, uint32_t y, uint32_t) {
    const uint32_t band = y * 8 / height;
    if ((band == 1 || band == 6) && y % (height / 8) < height / 40) return Argb(255, 190, 150, 60);
    const uint32_t grain = ((x * 7 + y * 13) ^ (x * y)) % 10;
    return Argb(255, 30 + grain, 40 + grain, 78 + grain);
  });
}

// The model layout's book, closed (the layout's eye looks down the y axis):
// two leather covers and the spine round a block of gilt-edged pages, a
// gold frame and star tooled on each cover, each a box of the sample cube's
// faces. A cover's face shows the whole leather
// with its two gold bands; every face of the page block takes one texel of
// a band's gold.
void BookAddBox(ContentModelGeoset* out, const ContentModelGeoset& cube, ContentVec3 lo, ContentVec3 hi, bool gilt) {
  const auto first = uint16_t(out->positions.size());
  for (size_t i = 0; i < cube.positions.size(); ++i) {
    const ContentVec3& p = cube.positions[i];
    out->positions.push_back({lo[0] + (p[0] + 1) / 2 * (hi[0] - lo[0]), lo[1] + (p[1] + 1) / 2 * (hi[1] - lo[1]),
                              lo[2] + (p[2] + 1) / 2 * (hi[2] - lo[2])});
    out->normals.push_back(cube.normals[i]);
    out->texSets[0].push_back(gilt ? ContentVec2{0.5f, 0.135f} : cube.texSets[0][i]);
  }
  for (uint16_t index : cube.levels[0]) out->levels[0].push_back(uint16_t(first + index));
}

ContentBytes BookModel(uint32_t texture) {
  ContentModel m = ContentModelCube();
  const ContentModelGeoset cube = m.geosets[0];
  ContentModelGeoset book;
  book.texSets.resize(1);
  BookAddBox(&book, cube, {-3, -0.6f, -4}, {3, -0.45f, 4}, false);        // front cover
  BookAddBox(&book, cube, {-3, 0.45f, -4}, {3, 0.6f, 4}, false);          // back cover
  BookAddBox(&book, cube, {-3, -0.6f, -4}, {-2.8f, 0.6f, 4}, false);      // spine
  BookAddBox(&book, cube, {-2.8f, -0.45f, -3.85f}, {2.9f, 0.45f, 3.85f}, true);  // the pages
  // On each cover, tooled in gold: a frame inset from its edges and a
  // four-pointed star with a dot between its points.
  for (const float side : {-1.0f, 1.0f}) {
    const float a = 0.6f * side, b = 0.66f * side, y0 = std::min(a, b), y1 = std::max(a, b);
    const float boxes[][4] = {
        {-2.6f, -3.6f, 2.6f, -3.45f}, {-2.6f, 3.45f, 2.6f, 3.6f},   // the frame's top and bottom
        {-2.6f, -3.6f, -2.45f, 3.6f}, {2.45f, -3.6f, 2.6f, 3.6f},   // its sides
        {-0.12f, -1.5f, 0.12f, 1.5f}, {-1.5f, -0.12f, 1.5f, 0.12f},  // the star's points
        {-0.35f, -0.35f, 0.35f, 0.35f},                               // its heart
        {-0.8f, -0.8f, -0.55f, -0.55f}, {0.55f, -0.8f, 0.8f, -0.55f},
        {-0.8f, 0.55f, -0.55f, 0.8f}, {0.55f, 0.55f, 0.8f, 0.8f},
    };
    for (const auto& r : boxes) BookAddBox(&book, cube, {r[0], y0, r[1]}, {r[2], y1, r[3]}, true);
  }
  m.geosets = {book};
  wchar name[FILE_NAME_CHARS];
  FileIdToName(texture, name);
  m.textureNames = {std::u16string(name)};
  return ContentModelDelivered(m).Bytes();
}

}  // namespace

std::vector<ContentUiFile> ContentBookArt() {
  std::vector<ContentUiFile> files;
  files.push_back({332762, Sheet(256, 512, 2, false)});
  files.push_back({329742, Sheet(256, 512, 1, false)});
  files.push_back({329744, Sheet(256, 512, 1, true)});
  files.push_back({329746, Sheet(256, 512, 0, false)});
  files.push_back({329768, Sheet(512, 512, 2, false)});
  // The missing page: a pale outline of a page with its corner turned, in
  // the 101 x 103 corner of the texture.
  files.push_back({329765, ContentPartTexture(PIXEL_ARGB8888, 128, 128, 1, [](uint32_t x, uint32_t y, uint32_t) {
                     if (x >= 101 || y >= 103) return 0u;
                     const bool rim = x < 14 || x > 86 || y < 8 || y > 94;
                     const bool corner = x + y > 160;
                     if (corner) return 0u;
                     if (rim || x + y == 160 || x + y == 159) return x > 10 && y > 4 && x < 90 ? 0xA0806040u : 0u;
                     return (y % 12 == 0 && x > 22 && x < 78) ? 0x60806040u : 0u;
                   })});
  // The shading strips: a shadow deepening toward one edge.
  for (uint32_t id : {332766u, 332768u})
    files.push_back({id, ContentPartTexture(PIXEL_ARGB8888, 128, 512, 1, [id](uint32_t x, uint32_t, uint32_t) {
                       const uint32_t t = id == 332766u ? x : 127 - x;
                       return Argb(t * 120 / 127, 40, 25, 10);
                     })});
  // The ornament: a curl of dots in dark ink.
  files.push_back({332770, ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [](uint32_t x, uint32_t y, uint32_t) {
                     const float u = float(x) - 32, v = float(y) - 32, r = std::sqrt(u * u + v * v);
                     const float a = std::atan2(v, u);
                     const float spiral = 6 + 3.5f * (a + 3.1416f);
                     return std::abs(r - spiral) < 1.5f && r < 28 ? 0xC0503010u : 0u;
                   })});
  // The grid layout's backdrop: dark leather in the texture's upper half
  // (the layout shows that half), a tooled border inset from its edge.
  files.push_back({332773, ContentPartTexture(PIXEL_ARGB8888, 256, 512, 1, [](uint32_t x, uint32_t y, uint32_t) {
                     if (y >= 256) return 0u;
                     const uint32_t edge = std::min(std::min(x, 255 - x), std::min(y, 255 - y));
                     if (edge == 6 || edge == 9) return Argb(255, 176, 132, 64);
                     const uint32_t grain = ((x * 5 + y * 11) ^ (x * y)) % 12;
                     return Argb(255, 92 + grain, 52 + grain / 2, 28 + grain / 3);
                   })});
  // A page cell: a parchment hollow with a dark rim and a lighter inner edge.
  files.push_back({332775, ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [](uint32_t x, uint32_t y, uint32_t) {
                     const uint32_t edge = std::min(std::min(x, 63 - x), std::min(y, 63 - y));
                     if (edge < 2) return Argb(255, 48, 28, 12);
                     if (edge < 4) return Argb(255, 150, 112, 60);
                     return Paper(x, y, 64, 2, false);
                   })});
  files.push_back({329763, Leather(128, 512)});
  files.push_back({329762, BookModel(329763)});
  // The match entry's backdrop: the page cell's hollow.
  files.push_back({335309, ContentPartTexture(PIXEL_ARGB8888, 64, 64, 1, [](uint32_t x, uint32_t y, uint32_t) {
                     const uint32_t edge = std::min(std::min(x, 63 - x), std::min(y, 63 - y));
                     if (edge < 2) return Argb(255, 48, 28, 12);
                     if (edge < 4) return Argb(255, 150, 112, 60);
                     return Paper(x, y, 64, 2, false);
                   })});
  files.push_back({329741, Icons()});
  files.push_back({329767, Arrows(true)});
  files.push_back({332772, Arrows(false)});
  files.push_back({329770, ScrollArrows()});
  files.push_back({329771, ScrollTrack()});
  files.push_back({329772, ScrollThumb()});
  // The pictures of the first books' pages (the run's books among them).
  for (uint32_t i = 0; i < 8; ++i)
    files.push_back({kGdIdsBookPictures.first + i, Scene(i)});
  return files;
}
