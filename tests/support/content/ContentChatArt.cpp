/*
 * Paints the chat window's page background and its mode icons on two canvases and returns each
 * texture paired with its file id.
 */
#include "support/content/ContentChatArt.h"

#include "support/content/ContentUiPlainArt.h"

#include <cstdint>

std::vector<ContentUiFile> ContentChatArt() {
  ContentPlainCanvas page(32, 32, 0xC0182430u);
  page.Frame(0, 0, 32, 32, 0xFF6A7C90u, 2);
  ContentPlainCanvas mode(64, 64);
  // Each cell a rounded plate with its arrow, the plate 36 x 28 in the cell.
  for (int32_t cell = 0; cell < 2; ++cell) {
    // Cell 1 starts at 32, so its plate runs from 34 to 62 and its arrow moves with it.
    const int32_t top = cell * 32;
    mode.Box(2, top + 2, 38, top + 30, 0xFF2C3A4Cu, 0xFF8898ACu, 1);
    if (cell == 0)
      mode.Triangle(12, float(top) + 22, 28, float(top) + 22, 20, float(top) + 9, 0xFFF0E0A0u);
    else
      mode.Triangle(12, float(top) + 10, 28, float(top) + 10, 20, float(top) + 23, 0xFFF0E0A0u);
  }
  return {{kContentChatPageFile, page.Texture()}, {kContentChatModeFile, mode.Texture()}};
}
