#include "support/content/ContentDialogueArt.h"

#include "support/content/ContentUiPlainArt.h"

#include <cstdint>

namespace {

constexpr uint32_t kContentDlgIconsA = 144536, kContentDlgIconsB = 144537;
constexpr uint32_t kContentDlgFace = 134696, kContentDlgFaceHover = 134698;
constexpr uint32_t kContentDlgVote = 144535;

// One symbol per even cell, the odd cell after it the same symbol lit: a
// disc, a diamond or a bar by the cell, in one of four hues.
ContentBytes ContentDlgIconSheet(uint32_t width, uint32_t height, uint32_t side, uint32_t cells) {
  static constexpr uint32_t kHues[4] = {0xFFD8B040u, 0xFF58A8E0u, 0xFF70C060u, 0xFFD06050u};
  ContentPlainCanvas canvas(width, height);
  const uint32_t columns = width / side;
  for (uint32_t cell = 0; cell < cells; ++cell) {
    const int32_t x = int32_t(cell % columns * side), y = int32_t(cell / columns * side);
    const uint32_t symbol = cell / 2;
    const bool lit = cell % 2 == 1;
    const uint32_t hue = kHues[symbol % 4];
    const uint32_t colour = lit ? (hue | 0x00303030u) : hue;
    const float s = float(side), cx = float(x) + s / 2, cy = float(y) + s / 2;
    if (lit) canvas.Disc(cx, cy, s / 2 - 1, 0x60FFFFFFu);
    switch (symbol % 3) {
      case 0: canvas.Disc(cx, cy, s / 3, colour); break;
      case 1:
        canvas.Triangle(cx, cy - s / 3, cx + s / 3, cy, cx - s / 3, cy, colour);
        canvas.Triangle(cx, cy + s / 3, cx + s / 3, cy, cx - s / 3, cy, colour);
        break;
      default: canvas.Box(x + int32_t(side / 4), y + int32_t(side / 3), x + int32_t(side * 3 / 4),
                          y + int32_t(side * 2 / 3), colour, 0xFF202020u); break;
    }
  }
  return canvas.Texture();
}

// A dark plate with a rim, brighter while hovered.
ContentBytes ContentDlgFace(bool hovered) {
  ContentPlainCanvas canvas(64, 64);
  canvas.Box(0, 0, 64, 64, hovered ? 0xE0405870u : 0xD0283440u, hovered ? 0xFFE8D890u : 0xFF90A0B0u, 1);
  canvas.Frame(0, 0, 64, 64, hovered ? 0xFFE8D890u : 0xFF90A0B0u, 2);
  return canvas.Texture();
}

// The vote dialog's three pictures, 64 x 64 each: a scroll, a raised hand
// (the one it shows), a seal.
ContentBytes ContentDlgVoteSheet() {
  ContentPlainCanvas canvas(256, 64);
  canvas.Box(6, 10, 58, 54, 0xFFE8D8A8u, 0xFF806040u, 2);
  // The hand: four fingers with their outlines, the palm, the thumb and the cuff.
  constexpr uint32_t kSkin = 0xFFE0B890u, kLine = 0xFF604830u;
  for (const float fx : {21.0f, 28.0f, 35.0f, 42.0f}) {
    const float top = fx == 21.0f || fx == 42.0f ? 14 : 8;
    canvas.Line(64 + fx, top, 64 + fx, 34, 7, kLine);
    canvas.Line(64 + fx, top, 64 + fx, 34, 5, kSkin);
  }
  canvas.Line(64 + 44, 40, 64 + 54, 28, 7, kLine);
  canvas.Line(64 + 44, 40, 64 + 54, 28, 5, kSkin);
  canvas.Box(64 + 17, 30, 64 + 47, 52, kSkin, kLine);
  canvas.Box(64 + 19, 52, 64 + 45, 60, 0xFF4A6AA0u, 0xFF283850u);
  canvas.Disc(128 + 32, 32, 24, 0xFFC03030u);
  return canvas.Texture();
}

}  // namespace

std::vector<ContentUiFile> ContentDialogueArt() {
  std::vector<ContentUiFile> files;
  files.push_back({kContentDlgIconsA, ContentDlgIconSheet(256, 128, 32, 26)});
  files.push_back({kContentDlgIconsB, ContentDlgIconSheet(128, 64, 16, 22)});
  files.push_back({kContentDlgFace, ContentDlgFace(false)});
  files.push_back({kContentDlgFaceHover, ContentDlgFace(true)});
  files.push_back({kContentDlgVote, ContentDlgVoteSheet()});
  return files;
}
