#include "support/content/ContentCompassArt.h"

#include "Ui/UiArtApi.h"
#include "support/content/ContentPartTexture.h"

#include <cmath>

namespace {

// Within a circle of radius r about (cx, cy).
bool In(uint32_t x, uint32_t y, float cx, float cy, float r) {
  const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
  return dx * dx + dy * dy < r * r;
}

ContentBytes Art(uint32_t w, uint32_t h, const ContentTexelFn& f) {
  return ContentPartTexture(PIXEL_ARGB8888, w, h, 1, f);
}

uint32_t Arrow(uint32_t x, uint32_t y, uint32_t) {
  const float dx = std::fabs(float(x) - 15.5f);
  return y > 2 && y < 30 && dx < float(y) * 0.45f ? 0xFFFFFFFFu : 0u;
}

}  // namespace

std::vector<std::pair<uint32_t, ContentBytes>> ContentCompassArt() {
  std::vector<std::pair<uint32_t, ContentBytes>> art;
  art.push_back({UI_ART_COMPASS_FACE_0, Art(128, 128, [](uint32_t x, uint32_t y, uint32_t) {
                   return In(x, y, 64, 64, 52) ? 0x30405060u : 0u;
                 })});
  art.push_back({UI_ART_COMPASS_FACE_1, Art(128, 128, [](uint32_t x, uint32_t y, uint32_t) {
                   return In(x, y, 64, 64, 54) && !In(x, y, 64, 64, 50) ? 0xFFC0C0C0u : 0u;
                 })});
  art.push_back({UI_ART_COMPASS_FACE_2, Art(128, 128, [](uint32_t x, uint32_t y, uint32_t) {
                   const float dy = std::fabs(float(y) - 63.5f), dx = float(x) - 63.5f;
                   if (dx < 0 && dx > -46 && dy < (46 + dx) * 0.2f) return 0xFFFF2020u;  // north
                   if (dx >= 0 && dx < 46 && dy < (46 - dx) * 0.2f) return 0xFFFFFFFFu;
                   return 0xFF808080u;
                 })});
  art.push_back({UI_ART_COMPASS_DOTS, Art(64, 64, [](uint32_t x, uint32_t y, uint32_t) {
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
                   if (x < 32) return std::fabs(float(x) - 15.5f) + std::fabs(float(y) - 15.5f) < 13 ? 0xFFFFD020u : 0u;
                   const float dy = std::fabs(float(y) - 15.5f);
                   return x > 36 && x < 62 && dy < float(62 - x) * 0.5f ? 0xFFFFD020u : 0u;
                 })});
  art.push_back({UI_ART_COMPASS_QUEST_STAR, Art(64, 64, [](uint32_t x, uint32_t y, uint32_t) {
                   const float dx = std::fabs(float(x) - 31.5f), dy = std::fabs(float(y) - 31.5f);
                   return (dx < 3 && dy < 30) || (dy < 3 && dx < 30) || (std::fabs(dx - dy) < 2.5f && dx < 20)
                              ? 0xFFFFFFFFu
                              : 0u;
                 })});
  return art;
}
