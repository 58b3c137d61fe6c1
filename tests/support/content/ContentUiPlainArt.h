#pragma once
// The UI art table's plain pictures: what `make run` shows a person. Flat
// colours and a light border; buttons with a clear pressed, disabled and
// hover look; edit fields darker than panels; bars in a colour per kind;
// cell sheets (check marks, close boxes, arrows, digits) a simple icon per
// cell; cursors an arrow, a hand and centred marks. The patterned art
// (ContentAtex) stays the tests' default, where a picture must show which
// texels were taken.
#include "Ui/UiArtApi.h"
#include "support/content/Content.h"

#include <cstdint>
#include <vector>

// A texture or cursor row's plain picture at the row's size (an ARGB 8888
// texture file); empty for the other kinds.
ContentBytes ContentUiPlainArt(const UiArtRow& row);

// A small drawing surface of ARGB words, row 0 the picture's top: what the
// plain pictures and the game UI's plain placeholders are drawn on.
struct ContentPlainCanvas {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> texels;

  ContentPlainCanvas(uint32_t w, uint32_t h, uint32_t fill = 0) : width(w), height(h), texels(size_t(w) * h, fill) {}
  void Put(int32_t x, int32_t y, uint32_t argb);
  // [x0, x1) x [y0, y1), cut to the canvas.
  void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb);
  // A border `thick` texels wide inside the rectangle.
  void Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb, int32_t thick = 1);
  // A flat body with a border; `bevel` adds a light top-left and dark
  // bottom-right inner line (negative: the other way round, pressed in).
  void Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t body, uint32_t border, int32_t bevel = 0);
  // A disc (ring when inner > 0) about (cx, cy) in texel units.
  void Disc(float cx, float cy, float radius, uint32_t argb, float inner = 0);
  // A line `width` texels thick from (x0, y0) to (x1, y1).
  void Line(float x0, float y0, float x1, float y1, float width, uint32_t argb);
  // A filled triangle.
  void Triangle(float ax, float ay, float bx, float by, float cx, float cy, uint32_t argb);
  // A character of the small block font (digits, + - and a few capitals)
  // with its top left at (x, y), each font dot `scale` texels square.
  void Glyph(char c, int32_t x, int32_t y, int32_t scale, uint32_t argb);
  // The canvas as an ARGB 8888 texture file.
  ContentBytes Texture() const;
};
