/*
 * Computes the compass textures texel by texel and returns them as pairs of art id and encoded
 * bytes. Each entry gives a colour function to one shared helper, which fixes the pixel format,
 * and most shapes are discs or rings cut out by a single circle test. The functions depend only on
 * the texel's position, so the entries can be built in any order.
 */
#include "support/content/ContentCompassArt.h"

#include "Ui/UiArtApi.h"
#include "support/content/ContentPartTexture.h"

#include <cmath>

namespace {

// Within a circle of radius r about (cx, cy).
bool In(uint32_t x, uint32_t y, float cx, float cy, float r) {
  // The half texel moves the test to the texel's centre, so a circle about 16 lies evenly between
  // texels 15 and 16.
  const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
  return dx * dx + dy * dy < r * r;
}

ContentBytes Art(uint32_t w, uint32_t h, const ContentTexelFn& f) {
  return ContentPartTexture(PIXEL_ARGB8888, w, h, 1, f);
}

uint32_t Arrow(uint32_t x, uint32_t y, uint32_t) {
  // The tip is at the top: two texels wide at row 3, widening to 26 at row 29.
  const float dx = std::fabs(float(x) - 15.5f);
  return y > 2 && y < 30 && dx < float(y) * 0.45f ? 0xFFFFFFFFu : 0u;
}

}  // namespace

std::vector<std::pair<uint32_t, ContentBytes>> ContentCompassArt() {
  std::vector<std::pair<uint32_t, ContentBytes>> art;
  art.push_back({UI_ART_COMPASS_FACE_0, Art(128, 128, [](uint32_t x, uint32_t y, uint32_t) {
                   return In(x, y, 64, 64, 52) ? 0x30405060u : 0u;
                 })});
  // A ring is the larger disc without the smaller; this one, from 50 to 54, straddles the rim of
  // the radius 52 disc above.
  art.push_back({UI_ART_COMPASS_FACE_1, Art(128, 128, [](uint32_t x, uint32_t y, uint32_t) {
                   return In(x, y, 64, 64, 54) && !In(x, y, 64, 64, 50) ? 0xFFC0C0C0u : 0u;
                 })});
  art.push_back({UI_ART_COMPASS_FACE_2, Art(128, 128, [](uint32_t x, uint32_t y, uint32_t) {
                   const float dy = std::fabs(float(y) - 63.5f), dx = float(x) - 63.5f;
                   // The needle lies along x, its red half to the left: 18 rows thick at the
                   // middle, narrowing to nothing near 46 texels out.
                   if (dx < 0 && dx > -46 && dy < (46 + dx) * 0.2f) return 0xFFFF2020u;  // north
                   if (dx >= 0 && dx < 46 && dy < (46 - dx) * 0.2f) return 0xFFFFFFFFu;
                   return 0xFF808080u;
                 })});
  art.push_back({UI_ART_COMPASS_DOTS, Art(64, 64, [](uint32_t x, uint32_t y, uint32_t) {
                   // The zero must stay unsigned: the lambda declares no return type, so a plain 0
                   // here would clash with its other returns.
                   if (y >= 32) return 0u;
                   if (x < 32) return In(x, y, 16, 16, 13) ? 0xFFFFFFFFu : 0u;
                   return In(x, y, 48, 16, 13) && !In(x, y, 48, 16, 8) ? 0xFFFFFFFFu : 0u;
                 })});
  art.push_back({UI_ART_COMPASS_RING, Art(32, 32, [](uint32_t x, uint32_t y, uint32_t) {
                   return In(x, y, 16, 16, 15) && !In(x, y, 16, 16, 12) ? 0xFFFFFFFFu : 0u;
                 })});
  art.push_back({UI_ART_COMPASS_ARROW, Art(32, 32, Arrow)});
  art.push_back({UI_ART_COMPASS_ARROW_OBSERVED, Art(32, 32, Arrow)});
  art.push_back({UI_ART_COMPASS_QUEST_MARKER, Art(64, 32, [](uint32_t x, uint32_t y, uint32_t) {
                   // The left cell holds a diamond, the right one a triangle whose tip points
                   // right.
                   if (x < 32) return std::fabs(float(x) - 15.5f) + std::fabs(float(y) - 15.5f) < 13 ? 0xFFFFD020u : 0u;
                   const float dy = std::fabs(float(y) - 15.5f);
                   return x > 36 && x < 62 && dy < float(62 - x) * 0.5f ? 0xFFFFD020u : 0u;
                 })});
  art.push_back({UI_ART_COMPASS_QUEST_STAR, Art(64, 64, [](uint32_t x, uint32_t y, uint32_t) {
                   const float dx = std::fabs(float(x) - 31.5f), dy = std::fabs(float(y) - 31.5f);
                   // Two upright bars reach almost to the edges; the shorter diagonals are where
                   // dx and dy nearly match.
                   return (dx < 3 && dy < 30) || (dy < 3 && dx < 30) || (std::fabs(dx - dy) < 2.5f && dx < 20)
                              ? 0xFFFFFFFFu
                              : 0u;
                 })});
  // Flags: cells of 32 x 32, four a row; the second row (near a marker) ringed in white.
  art.push_back({UI_ART_COMPASS_FLAGS, Art(128, 64, [](uint32_t x, uint32_t y, uint32_t) {
                   static const uint32_t kPennants[4] = {0xFFFFD020u, 0xFF30A0FFu, 0xFF40E040u, 0xFFE040E0u};
                   const uint32_t cx = x % 32, cy = y % 32;
                   // Tested before the pole, so the ring wins where the pole's foot touches it.
                   if (y >= 32 && In(cx, cy, 16, 16, 15) && !In(cx, cy, 16, 16, 13)) return 0xFFFFFFFFu;
                   if (cx >= 9 && cx <= 10 && cy >= 5 && cy <= 27) return 0xFF202020u;  // the pole
                   // The pennant is widest at row 11, reaching column 26, and the column picks its
                   // colour, so both rows share the same four.
                   if (cx > 10 && cy >= 5 && float(cx - 10) < (12 - std::fabs(float(cy) - 11)) * 1.4f) return kPennants[x / 32];
                   return 0u;
                 })});
  // Flag buttons: cells of 64 x 64, four a row, a disc by state (plain, hovered,
  // placed, placed or selected and hovered, selected, unavailable), then the clear
  // button (a cross: placed flags, hovered, none).
  art.push_back({UI_ART_COMPASS_FLAG_BUTTONS, Art(256, 512, [](uint32_t x, uint32_t y, uint32_t) {
                   static const uint32_t kStates[6] = {0xFF808080u, 0xFFC0C0C0u, 0xFF30C030u,
                                                       0xFF80FF80u, 0xFFFFD020u, 0xFF303030u};
                   // Texel (70, 130) falls in cell 9, which is row 2 and so the third state's
                   // colour.
                   const uint32_t cell = y / 64 * 4 + x / 64, cx = x % 64, cy = y % 64;
                   if (cell < 24) {
                     if (!In(cx, cy, 32, 32, 14)) return 0u;
                     return In(cx, cy, 32, 32, 5) ? 0xFF000000u : kStates[cell / 4];
                   }
                   static const uint32_t kClear[3] = {0xFFE03030u, 0xFFFF9090u, 0xFF505050u};
                   const float dx = float(cx) - 31.5f, dy = float(cy) - 31.5f;
                   const bool cross = std::fabs(std::fabs(dx) - std::fabs(dy)) < 3 && std::fabs(dx) < 10;
                   // Cells 27 to 31 stay clear; the bound is checked before the colour is looked
                   // up, which keeps the index within the three entries.
                   return cell < 27 && cross ? kClear[cell - 24] : 0u;
                 })});
  art.push_back({UI_ART_COMPASS_PING_RING, Art(32, 32, [](uint32_t x, uint32_t y, uint32_t) {
                   return In(x, y, 16, 16, 15) && !In(x, y, 16, 16, 11) ? 0xFFFFFFFFu : 0u;
                 })});
  art.push_back({UI_ART_COMPASS_PING_RIPPLE, Art(64, 64, [](uint32_t x, uint32_t y, uint32_t) {
                   // Clear at the edges: the scaled ripple reaches past the texture.
                   return In(x, y, 32, 32, 29) && !In(x, y, 32, 32, 24) ? 0xFFFFFFFFu : 0u;
                 })});
  // The line: opaque across the left half of the texture, soft at its edges.
  art.push_back({UI_ART_COMPASS_STROKE, Art(32, 32, [](uint32_t x, uint32_t, uint32_t) {
                   if (x >= 16) return 0u;
                   // Only the alpha drops in columns 0 and 15; the colour stays white there.
                   const uint32_t a = x == 0 || x == 15 ? 0x60u : 0xFFu;
                   return a << 24 | 0xFFFFFFu;
                 })});
  art.push_back({UI_ART_COMPASS_BUTTON_RING, Art(256, 256, [](uint32_t x, uint32_t y, uint32_t) {
                   return In(x, y, 128, 128, 123) && !In(x, y, 128, 128, 93) ? 0x60202020u : 0u;
                 })});
  return art;
}
