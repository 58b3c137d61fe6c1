/*
 * Draws the UI's textures and cursors in code, from flat shapes, with no image files read here.
 * ContentUiPlainArt lets through rows of the two drawable kinds; ContentPlainArtOf then picks a
 * drawing by the row's name, and the row's width and height set the canvas. Each drawing fills a
 * canvas of its own and ends by turning it into texture bytes, so no state passes from one picture
 * to the next. Shapes replace texels, alpha included, and do not blend, so the order of the calls
 * decides what shows: rims and backgrounds first, marks after them.
 */
#include "support/content/ContentUiPlainArt.h"

#include "support/content/ContentPartTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// ---- The canvas ------------------------------------------------------------------

void ContentPlainCanvas::Put(int32_t x, int32_t y, uint32_t argb) {
  // The signs are tested before the casts: a negative coordinate turned unsigned would be a huge
  // number, and the comparisons are only meant for values from 0 up.
  if (x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height) return;
  texels[size_t(y) * width + uint32_t(x)] = argb;
}

// Fills the half-open rectangle from (x0, y0) up to but not including (x1, y1). The corners may
// lie off the canvas, as they are cut to it first; an empty or reversed rectangle leaves the loops
// without a step. Frame, Box and Glyph rely on this clipping.
void ContentPlainCanvas::Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, int32_t(width)), y1 = std::min(y1, int32_t(height));
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) texels[size_t(y) * width + uint32_t(x)] = argb;
}

// The border lies inside the rectangle, `thick` texels deep on each side. The strips overlap at
// the corners, which does no harm because Fill replaces and does not blend.
void ContentPlainCanvas::Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb, int32_t thick) {
  Fill(x0, y0, x1, y0 + thick, argb);
  Fill(x0, y1 - thick, x1, y1, argb);
  Fill(x0, y0, x0 + thick, y1, argb);
  Fill(x1 - thick, y0, x1, y1, argb);
}

// Only the sign of `bevel` counts: above 0 the face looks raised, below 0 pressed in, and 0 leaves
// it flat.
void ContentPlainCanvas::Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t body, uint32_t border,
                             int32_t bevel) {
  Fill(x0, y0, x1, y1, body);
  if (bevel) {
    // Inside the border: lighter above and left, darker below and right (the
    // other way round for a face pressed in).
    auto toward = [body](uint32_t to) {  // half way from the body's colour, its alpha kept
      // Each channel is averaged with its target on its own. The sum is at most 510, so its half
      // fits in 8 bits and cannot spill into the next channel. A channel of 0x3E (62) becomes 158
      // toward white and 31 toward black.
      uint32_t out = body & 0xFF000000u;
      for (int s = 0; s < 24; s += 8) out |= (((body >> s & 0xFF) + (to >> s & 0xFF)) / 2) << s;
      return out;
    };
    const uint32_t light = toward(0xFFFFFFu), dark = toward(0);
    const uint32_t top = bevel > 0 ? light : dark, bottom = bevel > 0 ? dark : light;
    // The bevel is one texel wide, just inside the border. The `bottom` strips come last, so they
    // win the two corners shared with `top`: upper right and lower left.
    Fill(x0 + 1, y0 + 1, x1 - 1, y0 + 2, top);
    Fill(x0 + 1, y0 + 1, x0 + 2, y1 - 1, top);
    Fill(x0 + 1, y1 - 2, x1 - 1, y1 - 1, bottom);
    Fill(x1 - 2, y0 + 1, x1 - 1, y1 - 1, bottom);
  }
  // The border goes on last, over the body's outer texels, so the body needs no inset of its own.
  Frame(x0, y0, x1, y1, border);
}

// Paints the texels whose centres lie from `inner` up to, but not at, `radius`; with `inner` above
// 0 that is a ring. It walks the whole canvas and tests each texel, so a centre off the canvas is
// fine and simply shows the part that reaches in.
void ContentPlainCanvas::Disc(float cx, float cy, float radius, uint32_t argb, float inner) {
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // The half steps measure from texel centres. A disc at 16 is therefore centred on the edge
      // between texels 15 and 16 and comes out symmetric.
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy, d = dx * dx + dy * dy;
      if (d < radius * radius && d >= inner * inner) texels[size_t(y) * width + x] = argb;
    }
}

// Paints the texels whose centres are within half of `lineWidth` of the segment, which gives the
// line round ends. The floor under `len2` keeps the division below defined when both ends are the
// same point; the result is then a dot.
void ContentPlainCanvas::Line(float x0, float y0, float x1, float y1, float lineWidth, uint32_t argb) {
  const float vx = x1 - x0, vy = y1 - y0, len2 = std::max(vx * vx + vy * vy, 1e-6f), half = lineWidth / 2;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const float px = float(x) + 0.5f - x0, py = float(y) + 0.5f - y0;
      // `t` is the place along the segment nearest to the texel, 0 at the start and 1 at the end.
      // For a line from (0, 0) to (10, 0), a texel centre at x = 12.5 gives 1.25, clamped to 1, so
      // its distance is taken from the end point.
      const float t = std::clamp((px * vx + py * vy) / len2, 0.0f, 1.0f);
      const float dx = px - t * vx, dy = py - t * vy;
      if (dx * dx + dy * dy <= half * half) texels[size_t(y) * width + x] = argb;
    }
}

// A texel is inside when its centre lies on the same side of the three edges. Both signs are
// accepted, so callers may give the corners in either turning direction, and centres exactly on an
// edge count as inside.
void ContentPlainCanvas::Triangle(float ax, float ay, float bx, float by, float cx, float cy, uint32_t argb) {
  auto side = [](float x0, float y0, float x1, float y1, float px, float py) {
    // The cross product of the edge and the way to the point: 0 on the edge's line, with opposite
    // signs on its two sides.
    return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
  };
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const float d0 = side(ax, ay, bx, by, px, py), d1 = side(bx, by, cx, cy, px, py), d2 = side(cx, cy, ax, ay, px, py);
      if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) texels[size_t(y) * width + x] = argb;
    }
}

namespace {
// The block font: 5 x 7 dots a character, rows from the top, '#' a dot.
struct ContentPlainGlyphRow {
  char c;
  // Each string must hold five characters, as Glyph reads columns 0 to 4 without looking for the
  // end.
  const char* rows[7];
};
// A character the pictures use must have an entry here, since Glyph draws nothing for one it
// cannot find. The order of the entries does not matter.
constexpr ContentPlainGlyphRow kContentPlainGlyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
};
}  // namespace

// (x, y) is the glyph's top left corner and `scale` the side of a dot, so a glyph covers 5 * scale
// by 7 * scale texels. At scale 4 that is 20 x 28, and the last dot spans 16 to 20 across and 24
// to 28 down. Texels between the dots keep what they had, which lets callers lay a dark copy
// beneath a bright one.
void ContentPlainCanvas::Glyph(char c, int32_t x, int32_t y, int32_t scale, uint32_t argb) {
  for (const ContentPlainGlyphRow& g : kContentPlainGlyphs) {
    if (g.c != c) continue;
    for (int32_t r = 0; r < 7; ++r)
      for (int32_t k = 0; k < 5; ++k)
        if (g.rows[r][k] == '#') Fill(x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, argb);
    return;
  }
}

// Hands the texels over through a callback that reads them row by row as Put stored them. The
// callback's third argument is ignored. Call this once the drawing is finished, as later shapes
// would not be part of the bytes returned.
ContentBytes ContentPlainCanvas::Texture() const {
  return ContentPartTexture(PIXEL_ARGB8888, width, height, 1,
                            [this](uint32_t x, uint32_t y, uint32_t) { return texels[size_t(y) * width + x]; });
}

// ---- The pictures ------------------------------------------------------------------

namespace {

// The palette: dark bodies under the UI's white text, light borders. Bodies
// are opaque: a window shows nothing of the world or the window behind it.
constexpr uint32_t kPlainBody = 0xFF222C3Au, kPlainBorder = 0xFF8FA3BFu, kPlainDark = 0xFF161C26u;
constexpr uint32_t kPlainCaption = 0xFF34507Au, kPlainGold = 0xFFE8C060u, kPlainWhite = 0xFFF4F4F4u;
// Button faces at rest, lit and held.
constexpr uint32_t kPlainFace = 0xFF3E5F8Au, kPlainFaceLit = 0xFF5478A8u, kPlainFaceDown = 0xFF22385Au;
// The greys of disabled controls: body, border, and the mark or arrow on it.
constexpr uint32_t kPlainGrey = 0xFF3A3E44u, kPlainGreyBorder = 0xFF6A6E74u, kPlainGreyMark = 0xFF80848Au;
constexpr uint32_t kPlainField = 0xFF0E1218u, kPlainClear = 0u;
constexpr uint32_t kPlainRed = 0xFFD84040u, kPlainGreen = 0xFF48B858u, kPlainBlue = 0xFF4878D8u;

using Canvas = ContentPlainCanvas;

// True also when the name is the prefix itself. Where a longer name needs its own picture, its
// test must come before the prefix test or be excluded from it.
bool ContentPlainNamed(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

// A hue of its own for each picture of a family (cards, offers, flags).
uint32_t ContentPlainHue(uint32_t seed) {
  static constexpr uint32_t kHues[8] = {0xFF3E6A9Au, 0xFF8A4A3Eu, 0xFF3E8A5Au, 0xFF7A5A9Au,
                                        0xFF9A7A3Eu, 0xFF3E8A8Au, 0xFF8A3E6Au, 0xFF5A6A7Au};
  // There are eight hues, so seeds that differ by a multiple of 8 share one: seed 10 gives entry
  // 2, as seed 2 does.
  return kHues[seed % 8];
}

// Points and stroke width are fractions of `size`, so the tick scales with its cell. The two
// strokes share the point (0.4, 0.8), where their round ends close the joint.
void ContentPlainTick(Canvas* c, float x, float y, float size, uint32_t argb) {
  c->Line(x + size * 0.15f, y + size * 0.55f, x + size * 0.4f, y + size * 0.8f, size * 0.14f, argb);
  c->Line(x + size * 0.4f, y + size * 0.8f, x + size * 0.85f, y + size * 0.2f, size * 0.14f, argb);
}

// Two diagonals that leave a quarter of the cell free on each side: in a cell of 16 they run
// between 4 and 12, before the stroke's own width.
void ContentPlainCross(Canvas* c, float x, float y, float size, uint32_t argb) {
  c->Line(x + size * 0.25f, y + size * 0.25f, x + size * 0.75f, y + size * 0.75f, size * 0.14f, argb);
  c->Line(x + size * 0.75f, y + size * 0.25f, x + size * 0.25f, y + size * 0.75f, size * 0.14f, argb);
}

// An arrow in a cell of `size` at (x, y): 0 up, 1 right, 2 down, 3 left.
void ContentPlainArrow(Canvas* c, float x, float y, float size, uint32_t direction, uint32_t argb) {
  // `m` is the cell's middle, `a` half the arrow's base and `b` half its length. In a cell of 16
  // the up arrow has its tip at y = 4.48 and its base at y = 11.52, from x = 3.52 to 12.48.
  const float m = size / 2, a = size * 0.28f, b = size * 0.22f;
  switch (direction) {
    case 0: c->Triangle(x + m, y + m - b, x + m - a, y + m + b, x + m + a, y + m + b, argb); break;
    case 1: c->Triangle(x + m + b, y + m, x + m - b, y + m - a, x + m - b, y + m + a, argb); break;
    case 2: c->Triangle(x + m, y + m + b, x + m - a, y + m - b, x + m + a, y + m - b, argb); break;
    // Any direction other than 0, 1 or 2 ends here and points left.
    default: c->Triangle(x + m - b, y + m, x + m + b, y + m - a, x + m + b, y + m + a, argb); break;
  }
}

// The pointer: an arrow from the top left, white with a dark rim.
void ContentPlainPointer(Canvas* c, uint32_t fill) {
  // The dark triangle and tail go first; the same shapes drawn a little smaller in `fill` then
  // leave the dark edge showing as the rim.
  c->Triangle(0, 0, 0, 22, 16, 16, 0xFF101010u);
  c->Line(4, 12, 10, 26, 5, 0xFF101010u);
  c->Triangle(1.5f, 2.5f, 1.5f, 19, 13, 14.5f, fill);
  c->Line(4.5f, 12, 9.5f, 24.5f, 2.5f, fill);
}

// The name alone selects the cursor, and its last character is read at once, so it must not be
// empty. Positions are fixed and reach to about 30, so a smaller canvas crops the picture.
ContentBytes ContentPlainCursor(const char* name, uint32_t w, uint32_t h) {
  Canvas c(w, h);
  const char last = name[std::strlen(name) - 1];
  if (std::strcmp(name, "cursor1") == 0) {
    // A hand: the finger at (8, 0), where the cursor's hot spot is.
    c.Fill(6, 0, 11, 14, 0xFF101010u), c.Fill(7, 1, 10, 14, kPlainWhite);
    // The palm goes over the finger's lower end, so its dark top row at 11 parts the two.
    c.Fill(4, 11, 22, 28, 0xFF101010u), c.Fill(5, 12, 21, 27, kPlainWhite);
    c.Fill(10, 12, 11, 18, 0xFF101010u), c.Fill(15, 12, 16, 18, 0xFF101010u);
  } else if (ContentPlainNamed(name, "cursor") && last >= '2') {
    // Centred marks (hot spot 16, 16): a cross-hair, an hourglass, a move
    // cross and a ring.
    switch (last) {
      case '2':
        // The white ring runs from 6 to 8 over a dark one from 5 to 9, which leaves a dark edge
        // one texel wide on both sides of it.
        c.Disc(16, 16, 9, 0xFF101010u, 5), c.Disc(16, 16, 8, kPlainWhite, 6);
        c.Fill(15, 2, 17, 30, kPlainWhite), c.Fill(2, 15, 30, 17, kPlainWhite);
        break;
      case '3':
        // The two triangles meet with their tips at (16, 16), the waist of the hourglass.
        c.Triangle(8, 4, 24, 4, 16, 16, kPlainGold), c.Triangle(8, 28, 24, 28, 16, 16, kPlainGold);
        c.Fill(7, 3, 25, 5, 0xFF101010u), c.Fill(7, 27, 25, 29, 0xFF101010u);
        break;
      case '4':
        c.Fill(14, 4, 18, 28, kPlainWhite), c.Fill(4, 14, 28, 18, kPlainWhite);
        for (uint32_t d = 0; d < 4; ++d) {
          // Each arrow sits in a cell of 12 at the end of one arm. The cells start at 10 on the
          // axis across the arm, so their middles fall on 16: up at (10, 0), right at (20, 10),
          // down at (10, 20), left at (0, 10).
          const float x = d == 1 ? 20 : d == 3 ? 0 : 10, y = d == 0 ? 0 : d == 2 ? 20 : 10;
          ContentPlainArrow(&c, x, y, 12, d, kPlainWhite);
        }
        break;
      default:
        // Taken by a last character above '4', letters included.
        c.Disc(16, 16, 12, kPlainRed, 8), c.Line(8, 8, 24, 24, 4, kPlainRed);
        break;
    }
  } else if (std::strcmp(name, "compassCursorNoDrop") == 0) {
    ContentPlainPointer(&c, kPlainWhite);
    c.Disc(24, 24, 7, kPlainRed, 4.5f), c.Line(19, 19, 29, 29, 2.5f, kPlainRed);
  } else {
    // The arrow; the compass's cursors each with a badge of their own colour.
    ContentPlainPointer(&c, kPlainWhite);
    // The seed is the name's length plus the code of its last character. A name of 14 characters
    // ending in 'N' (78) gives 92, and 92 % 8 picks hue 4. Names whose sums differ by a multiple
    // of 8 get the same badge.
    if (ContentPlainNamed(name, "compassCursor")) c.Disc(24, 24, 6, ContentPlainHue(uint32_t(std::strlen(name)) + last));
  }
  return c.Texture();
}

// A nine-grid body: flat, with a border (two texels on large pictures).
ContentBytes ContentPlainBody(uint32_t w, uint32_t h, uint32_t body, uint32_t border, int32_t bevel = 0) {
  Canvas c(w, h);
  c.Box(0, 0, int32_t(w), int32_t(h), body, border, bevel);
  // Both sides must reach 64; a 256 x 16 picture keeps the single border. This second line lies on
  // the texels a bevel uses, so on large pictures it covers the bevel.
  if (w >= 64 && h >= 64) c.Frame(1, 1, int32_t(w) - 1, int32_t(h) - 1, border);
  return c.Texture();
}

// A border alone, clear within.
ContentBytes ContentPlainRim(uint32_t w, uint32_t h, uint32_t border, int32_t thick) {
  Canvas c(w, h);
  c.Frame(0, 0, int32_t(w), int32_t(h), border, thick);
  return c.Texture();
}

// A button face of a state: lit border on the default button, darker and
// pressed in while held, grey while disabled.
ContentBytes ContentPlainButton(const std::string& name, uint32_t w, uint32_t h) {
  // The state is read from words anywhere in the name, matched with their capitals, so one name
  // can carry several at once.
  const bool down = name.find("Down") != std::string::npos, disabled = name.find("Disabled") != std::string::npos;
  const bool isDefault = name.find("Default") != std::string::npos, toggle = name.find("Toggle") != std::string::npos;
  Canvas c(w, h);
  // Disabled is tested first and wins over Down; it also drops the default button's gold border.
  // Toggle changes the colour only in the held state.
  if (disabled) c.Box(0, 0, int32_t(w), int32_t(h), kPlainGrey, kPlainGreyBorder);
  else if (down) c.Box(0, 0, int32_t(w), int32_t(h), toggle ? 0xFF2E6A48u : kPlainFaceDown, isDefault ? kPlainGold : kPlainBorder, -1);
  else c.Box(0, 0, int32_t(w), int32_t(h), kPlainFace, isDefault ? kPlainGold : 0xFFC8D8ECu, 1);
  return c.Texture();
}

// Cells of `cw` x `ch`, row by row, each drawn by `cell`.
template <class CellFn>
ContentBytes ContentPlainCells(uint32_t w, uint32_t h, uint32_t cw, uint32_t ch, uint32_t count, CellFn cell) {
  Canvas c(w, h);
  // A picture narrower than one cell would give 0 cells a row and a division by zero below, hence
  // the floor of 1.
  const uint32_t perRow = std::max(1u, w / cw);
  // Stops after `count` cells or at the first row that would not fit whole. With cells of 21 on a
  // picture of 63 x 42 there are 3 a row, and cell 5 lies in row 1, which ends at 42 and is still
  // drawn. Cells are not clipped to themselves, so `cell` must stay inside its own square.
  for (uint32_t i = 0; i < count && (i / perRow + 1) * ch <= h; ++i)
    cell(&c, float(i % perRow * cw), float(i / perRow * ch), i);
  return c.Texture();
}

// A bar's strip: the colour, lighter along the top, darker along the bottom,
// in the columns left of `filled`, and the empty trough right of them, so
// that a bar shows its value where it puts the strip's edge.
ContentBytes ContentPlainFillStrip(uint32_t w, uint32_t h, uint32_t colour, uint32_t filled) {
  // The canvas starts as the empty trough, and the coloured columns are laid over its left part.
  Canvas c(w, h, kPlainField);
  auto scale = [colour](float f) {
    uint32_t out = colour & 0xFF000000u;
    // Lightening can pass 255, so each channel is capped before it is shifted: 216 * 1.35 is 291.6
    // and becomes 255. Without the cap the excess would run into the next channel.
    for (int s = 0; s < 24; s += 8) out |= uint32_t(std::min(255.0f, float(colour >> s & 0xFF) * f)) << s;
    return out;
  };
  const int32_t x1 = int32_t(std::min(filled, w));
  // The factor falls from 1.35 in the top row toward 0.75. With 16 rows the last one gets 1.35 -
  // 0.6 * 15 / 16 = 0.7875.
  for (uint32_t y = 0; y < h; ++y) c.Fill(0, int32_t(y), x1, int32_t(y) + 1, scale(1.35f - 0.6f * float(y) / float(h)));
  return c.Texture();
}

ContentBytes ContentPlainStrip(uint32_t w, uint32_t h, uint32_t colour) { return ContentPlainFillStrip(w, h, colour, w); }

// A picture of a family (a card back, an offer, a flag): its hue, a border
// and a pale emblem in the middle.
ContentBytes ContentPlainPicture(uint32_t w, uint32_t h, uint32_t seed) {
  Canvas c(w, h);
  const uint32_t hue = ContentPlainHue(seed);
  c.Box(0, 0, int32_t(w), int32_t(h), hue, kPlainBorder);
  c.Frame(1, 1, int32_t(w) - 1, int32_t(h) - 1, kPlainBorder);
  // Taken from the shorter side so the ring fits both ways: a 64 x 128 picture gives a radius of
  // about 14.
  const float r = float(std::min(w, h)) * 0.22f;
  c.Disc(float(w) / 2, float(h) / 2, r, 0x60FFFFFFu, r * 0.6f);
  return c.Texture();
}

ContentBytes ContentPlainDigits(uint32_t w, uint32_t h, uint32_t colour) {
  // A character's place here is its cell in the sheet: the digits at their own value, minus at 10
  // and plus at 11.
  static const char kDigits[] = "0123456789-+";
  return ContentPlainCells(w, h, 32, 32, 12, [colour](Canvas* c, float x, float y, uint32_t i) {
    // Dots of 4: a 20 x 28 glyph, dark-rimmed so it reads over the world.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) c->Glyph(kDigits[i], int32_t(x) + 6 + dx, int32_t(y) + 2 + dy, 4, 0xFF101010u);
    // The coloured glyph comes after the nine dark copies, which reach one texel beyond it on each
    // side. It covers 6 to 26 across and 2 to 30 down, so even the rim stays inside the cell of
    // 32.
    c->Glyph(kDigits[i], int32_t(x) + 6, int32_t(y) + 2, 4, colour);
  });
}

// A chain of tests on the name in which the first match returns, so the order matters wherever an
// exact name and a prefix overlap. `n` serves the exact comparisons and `name` the prefix ones.
// Names that match nothing still get a picture, the plain body at the end.
ContentBytes ContentPlainArtOf(const UiArtRow& row) {
  const std::string n = row.name;
  const uint32_t w = row.width, h = row.height;
  const char* name = row.name;
  // Cursors leave before the texture names are tested, so a cursor's name cannot be caught by one
  // of the prefixes below.
  if (row.kind == UI_ART_KIND_CURSOR) return ContentPlainCursor(name, w, h);

  // Buttons and their glow.
  if (n == "btnGlow") return ContentPlainBody(w, h, 0x30FFFFFFu, 0x90FFFFFFu);
  // The sheet of check marks also starts with "btn" and has to be kept out here, or it would be
  // drawn as one button face.
  if (ContentPlainNamed(name, "btn") && n != "btnCheckMarks") return ContentPlainButton(n, w, h);
  if (n == "btnCheckMarks")
    // Unchecked, unchecked held, checked, checked held, disabled checked, disabled unchecked.
    return ContentPlainCells(w, h, 21, 21, 6, [](Canvas* c, float x, float y, uint32_t i) {
      const bool disabled = i >= 4, held = i == 1 || i == 3, checked = i == 2 || i == 3 || i == 4;
      // A box of 15 set in by 3 sits in the middle of the cell of 21.
      const int32_t x0 = int32_t(x) + 3, y0 = int32_t(y) + 3;
      c->Box(x0, y0, x0 + 15, y0 + 15, held ? kPlainFaceDown : kPlainField, disabled ? kPlainGreyBorder : 0xFFC8D8ECu);
      if (checked) ContentPlainTick(c, float(x0), float(y0), 15, disabled ? kPlainGreyMark : kPlainGold);
    });
  if (n == "squareCheck") {
    Canvas c(w, h);
    ContentPlainTick(&c, 2, 2, 28, kPlainGold);
    return c.Texture();
  }
  if (n == "expandCells")
    // Closed (pointing right) and open (pointing down), each plain and lit.
    return ContentPlainCells(w, h, 16, 16, 4, [](Canvas* c, float x, float y, uint32_t i) {
      // The cell's number holds both choices: cell 3 is open and lit, a gold arrow pointing down.
      ContentPlainArrow(c, x, y, 16, i >= 2 ? 2 : 1, i % 2 ? kPlainGold : kPlainWhite);
    });
  if (n == "smallButton")
    // Plain, lit, disabled.
    return ContentPlainCells(w, h, 32, 16, 3, [](Canvas* c, float x, float y, uint32_t i) {
      // Cell 2 is tested before the plain non-zero test, which would otherwise give the disabled
      // cell the lit face.
      c->Box(int32_t(x), int32_t(y), int32_t(x) + 32, int32_t(y) + 16, i == 2 ? kPlainGrey : i ? kPlainFaceLit : kPlainFace,
             i == 2 ? kPlainGreyBorder : 0xFFC8D8ECu, i == 2 ? 0 : 1);
    });
  if (n == "closeBox" || ContentPlainNamed(name, "hintCloseBox"))
    // Plain, hovered, pressed: a cross on a small square.
    return ContentPlainCells(w, h, 16, 16, w / 16, [](Canvas* c, float x, float y, uint32_t i) {
      // The cell count comes from the width, so only one row is filled. On a sheet wider than
      // three cells, those from 3 on take the hovered colours.
      c->Box(int32_t(x) + 1, int32_t(y) + 1, int32_t(x) + 15, int32_t(y) + 15, i == 2 ? kPlainFaceDown : i ? 0xFFA04040u : 0xFF703838u,
             0xFFE0C8C8u);
      ContentPlainCross(c, x, y, 16, kPlainWhite);
    });
  if (n == "titleButtons")
    // Close, restore and minimise, each plain then pressed.
    return ContentPlainCells(w, h, 21, 21, 6, [](Canvas* c, float x, float y, uint32_t i) {
      c->Box(int32_t(x) + 1, int32_t(y) + 1, int32_t(x) + 20, int32_t(y) + 20, i % 2 ? kPlainFaceDown : kPlainFace, 0xFFC8D8ECu,
             i % 2 ? -1 : 1);
      // Pairs of cells share a mark: 0 and 1 the cross, 2 and 3 the frame, 4 and 5 the low bar.
      // The odd one of each pair is pressed.
      if (i < 2) ContentPlainCross(c, x, y, 21, kPlainWhite);
      else if (i < 4) c->Frame(int32_t(x) + 6, int32_t(y) + 6, int32_t(x) + 15, int32_t(y) + 15, kPlainWhite, 2);
      else c->Fill(int32_t(x) + 6, int32_t(y) + 13, int32_t(x) + 15, int32_t(y) + 15, kPlainWhite);
    });

  // Edit fields and lists.
  if (n == "editFace") return ContentPlainBody(w, h, kPlainField, 0xFF7A8CA4u);
  if (n == "editFocused") return ContentPlainBody(w, h, kPlainField, kPlainGold);
  if (ContentPlainNamed(name, "dropList")) {
    // A field with its arrow button at the right end (a nine-grid's corner
    // keeps it whole).
    const bool disabled = n == "dropListDisabled";
    Canvas c(w, h);
    c.Box(0, 0, int32_t(w), int32_t(h), disabled ? kPlainGrey : kPlainField, disabled ? kPlainGreyBorder : 0xFF7A8CA4u);
    // The button is 24 wide and stops 2 short of the right edge. The arrow's cell is also 24 wide
    // and starts at the same x, so the arrow is centred on it; while the list is open it points
    // up.
    c.Box(int32_t(w) - 26, 2, int32_t(w) - 2, int32_t(h) - 2, disabled ? kPlainGrey : n == "dropListOpen" ? kPlainFaceDown : kPlainFace,
          disabled ? kPlainGreyBorder : 0xFFC8D8ECu);
    ContentPlainArrow(&c, float(w) - 26, float(h) / 2 - 12, 24, n == "dropListOpen" ? 0 : 2, disabled ? kPlainGreyMark : kPlainWhite);
    return c.Texture();
  }
  if (n == "dropPopup" || n == "editAutoPopup") return ContentPlainBody(w, h, 0xFF141A24u, kPlainBorder);
  if (n == "imeModes")
    return ContentPlainCells(w, h, 17, 17, 24, [](Canvas* c, float x, float y, uint32_t i) {
      // The 24 tiles run through the eight hues three times, so tile 9 looks like tile 1.
      c->Box(int32_t(x) + 1, int32_t(y) + 1, int32_t(x) + 16, int32_t(y) + 16, ContentPlainHue(i), kPlainBorder);
    });

  // Scroll bars and sliders.
  if (ContentPlainNamed(name, "scrollArrows")) {
    // Forward (down or right), back (up or left), then both pressed.
    const bool vertical = n == "scrollArrowsV";
    return ContentPlainCells(w, h, 16, 16, 4, [vertical](Canvas* c, float x, float y, uint32_t i) {
      // Even cells are forward and the last two pressed: cell 3 of the vertical sheet is the up
      // arrow held down.
      const bool pressed = i >= 2, forward = i % 2 == 0;
      c->Box(int32_t(x), int32_t(y), int32_t(x) + 16, int32_t(y) + 16, pressed ? kPlainFaceDown : kPlainFace, 0xFFC8D8ECu);
      ContentPlainArrow(c, x, y, 16, vertical ? (forward ? 2 : 0) : (forward ? 1 : 3), kPlainWhite);
    });
  }
  if (ContentPlainNamed(name, "scrollTrack")) return ContentPlainBody(w, h, 0xFF101620u, 0xFF485868u);
  if (ContentPlainNamed(name, "scrollThumb")) return ContentPlainBody(w, h, kPlainFace, 0xFFC8D8ECu, 1);
  if (ContentPlainNamed(name, "sliderTrack")) {
    Canvas c(w, h);
    const bool disabled = n == "sliderTrackDisabled";
    // The track is a groove 6 texels high across the middle; the rows above and below it are left
    // undrawn.
    c.Box(0, int32_t(h) / 2 - 3, int32_t(w), int32_t(h) / 2 + 3, disabled ? kPlainGrey : kPlainField,
          disabled ? kPlainGreyBorder : kPlainBorder);
    return c.Texture();
  }
  if (ContentPlainNamed(name, "sliderThumb")) {
    Canvas c(w, h);
    const bool disabled = n == "sliderThumbDisabled";
    c.Disc(float(w) / 2, float(h) / 2, float(w) * 0.4f, disabled ? kPlainGreyBorder : 0xFFC8D8ECu);
    // The smaller disc leaves a rim 2 texels wide. Both radii follow the width alone: 8 and 6 for
    // a thumb 20 wide.
    c.Disc(float(w) / 2, float(h) / 2, float(w) * 0.4f - 2, disabled ? kPlainGrey : kPlainFace);
    return c.Texture();
  }

  // Frames, panels and bodies.
  // Drawn above a frame's 3-D picture (a doll, a portrait): a rim that frames
  // it, clear within, so the picture shows in its own colours.
  if (n == "panelOverlay") return ContentPlainRim(w, h, kPlainBorder, 2);
  if (n == "panelRaised") return ContentPlainBody(w, h, 0xFF304058u, 0xFFB8C8DCu, 1);
  if (n == "panelSunken") return ContentPlainBody(w, h, 0xFF141A24u, 0xFF6A7C94u, -1);
  if (n == "panelDark") return ContentPlainBody(w, h, kPlainDark, 0xFF5A6A80u);
  // Body and border both have alpha 0, so nothing of it shows. Without this line the name would
  // fall through to the opaque body at the end.
  if (n == "tipTextBody") return ContentPlainBody(w, h, kPlainClear, kPlainClear);
  if (n == "hintBody") return ContentPlainBody(w, h, 0xFF203830u, 0xFF90C0A0u);
  if (n == "hintBodyAlt") return ContentPlainBody(w, h, 0xFF202C48u, 0xFF90A8D8u);
  if (n == "hintBodyWarn") return ContentPlainBody(w, h, 0xFF482420u, 0xFFE0A080u);
  if (n == "dlgCaption" || n == "captionStrip") return ContentPlainBody(w, h, kPlainCaption, kPlainBorder, 1);
  if (n == "chSelectHeader" || n == "banner" || n == "createBanner" || n == "chSelectorStrip") {
    // Bands across a screen: dark, see-through, a light line along each long edge.
    Canvas c(w, h, 0xA0141A24u);
    c.Fill(0, 0, int32_t(w), 2, kPlainBorder), c.Fill(0, int32_t(h) - 2, int32_t(w), int32_t(h), kPlainBorder);
    return c.Texture();
  }
  // The tinted bodies lie over a fill of the window's tint, which shows through.
  if (n == "dlgTintBody" || n == "tipTintBody") return ContentPlainBody(w, h, 0xC0222C3Au, kPlainBorder);
  if (n == "pageTab") return ContentPlainBody(w, h, 0xFF2A3648u, kPlainBorder);
  if (n == "pageTabSelected") return ContentPlainBody(w, h, kPlainCaption, kPlainGold);
  if (n == "labelPlateBack") return ContentPlainBody(w, h, 0xA0101418u, 0xA0101418u);
  if (n == "labelBubble") return ContentPlainBody(w, h, 0xE0202830u, 0xFFD0D8E0u);
  if (n == "selectionBand") return ContentPlainBody(w, h, 0x50E8C060u, 0x90E8C060u);
  if (n == "matrixCellBorder" || n == "cardBorder") return ContentPlainRim(w, h, kPlainBorder, 2);
  if (ContentPlainNamed(name, "selectBorder")) {
    // Highlighted, selected, both: a rim in the nine-grid's 16-texel corners.
    static constexpr uint32_t kBorders[3] = {0xFFA8BCD8u, kPlainGold, 0xFFFFEC90u};
    // The name's last character is the index, so it must be 0, 1 or 2.
    return ContentPlainRim(w, h, kBorders[name[std::strlen(name) - 1] - '0'], 3);
  }
  if (n == "bottomBar") {
    Canvas c(w, h, 0xE0141A24u);
    c.Fill(0, 0, int32_t(w), 2, kPlainBorder);
    return c.Texture();
  }
  if (ContentPlainNamed(name, "divider")) {
    Canvas c(w, h);
    c.Fill(0, int32_t(h) / 2 - 1, int32_t(w), int32_t(h) / 2 + 1, kPlainBorder);
    return c.Texture();
  }
  if (n == "loadingBand") {
    // Clear at the top, dark at the bottom.
    Canvas c(w, h);
    // The product is formed before the division, as y / h alone would be 0 in whole numbers. With
    // 64 rows the alpha climbs from 0 to 220 * 63 / 64 = 216.
    for (uint32_t y = 0; y < h; ++y) c.Fill(0, int32_t(y), int32_t(w), int32_t(y) + 1, uint32_t(220 * y / h) << 24 | 0x101820u);
    return c.Texture();
  }
  if (n == "logo") {
    // "XQ" in gold block letters, rimmed dark.
    Canvas c(w, h);
    // Two letters of 5 dots with a gap of 1 make 11 dots, placed one dot left of the middle. At
    // 256 x 64 the scale is 6, x is 89 and y is 11, so X covers 89 to 119 and Q 125 to 155. A
    // height below 10 gives scale 0 and no letters.
    const int32_t scale = int32_t(h) / 10, x = int32_t(w) / 2 - 11 * scale / 2 - scale, y = int32_t(h) / 2 - 7 * scale / 2;
    // Nine dark copies, shifted by -2, 0 and 2 each way, must come before the gold letters so that
    // just their edges remain as the rim.
    for (int32_t d = -2; d <= 2; d += 2)
      for (int32_t e = -2; e <= 2; e += 2) c.Glyph('X', x + d, y + e, scale, 0xFF101010u), c.Glyph('Q', x + 6 * scale + d, y + e, scale, 0xFF101010u);
    c.Glyph('X', x, y, scale, kPlainGold), c.Glyph('Q', x + 6 * scale, y, scale, kPlainGold);
    return c.Texture();
  }

  // Bars.
  if (ContentPlainNamed(name, "progressBarKind")) {
    // The large bars put the value's edge at column 183 of 256.
    static constexpr uint32_t kKinds[4] = {0xFF3C9C4Cu, 0xFF3C6CC8u, 0xFFC84040u, 0xFFD0A030u};
    // The last character must be 0 to 3. The edge scales with the picture: column 183 at a width
    // of 256, and 91 at 128.
    return ContentPlainFillStrip(w, h, kKinds[name[std::strlen(name) - 1] - '0'], w * 183 / 256);
  }
  if (n == "progressBarFrame" || ContentPlainNamed(name, "progressStatusFrame") || n == "progressMissionFrame")
    return ContentPlainRim(w, h, 0xFFC8D8ECu, w >= 32 ? 3 : 2);
  if (ContentPlainNamed(name, "progressBarFlash")) return ContentPlainRim(w, h, 0xC0FFFFFFu, 4);
  // The name must end in a decimal digit; the table has a colour for each of the ten.
  if (ContentPlainNamed(name, "progressStatusArt")) {
    // By the HUD's fill kinds: 3 energy blue, 4 experience purple, 5 health
    // red, 2, 7 and 8 (absent, reserve, unseen) greys, the others a colour each.
    static constexpr uint32_t kArts[10] = {0xFF40A850u, 0xFFD8A030u, 0xFF707880u, 0xFF3868D0u, 0xFF8850C8u,
                                           0xFFC83838u, 0xFF38A8B8u, 0xFF808890u, 0xFF606468u, 0xFFE0E0E0u};
    // The status bars put the value's edge at column 6 of 16.
    return ContentPlainFillStrip(w, h, kArts[name[std::strlen(name) - 1] - '0'], w * 6 / 16);
  }
  if (n == "progressStatusTinted") return ContentPlainFillStrip(w, h, 0xFFE8E8E8u, w * 6 / 16);
  if (n == "progressMissionFill") return ContentPlainStrip(w, h, 0xFFE8E8E8u);
  if (n == "progressMissionOverlay") return ContentPlainStrip(w, h, 0x80FFFFFFu);
  if (ContentPlainNamed(name, "progressStatusMark")) {
    // Gold ends: at the left, the right or both.
    Canvas c(w, h);
    // The two tests exclude one name each: progressStatusMark gets the left end,
    // progressStatusMarkAlt the right, and other names with this prefix get both.
    if (n != "progressStatusMarkAlt") c.Fill(0, 0, 3, int32_t(h), kPlainGold);
    if (n != "progressStatusMark") c.Fill(int32_t(w) - 3, 0, int32_t(w), int32_t(h), kPlainGold);
    return c.Texture();
  }
  if (n == "progressPips")
    return ContentPlainCells(w, h, 10, 16, 3, [](Canvas* c, float x, float y, uint32_t i) {
      c->Triangle(x + 1, y + 12, x + 9, y + 12, x + 5, y + 3, i == 0 ? kPlainGreen : i == 1 ? kPlainRed : kPlainGold);
    });

  // Icons.
  if (n == "accent") {
    Canvas c(w, h);
    // Two triangles that share the upright line at x = 8 make a diamond.
    c.Triangle(8, 1, 15, 8, 8, 15, kPlainGold), c.Triangle(8, 1, 1, 8, 8, 15, kPlainGold);
    return c.Texture();
  }
  if (n == "bullets")
    return ContentPlainCells(w, h, 13, 13, 2, [](Canvas* c, float x, float y, uint32_t i) {
      c->Disc(x + 6.5f, y + 6.5f, 4, i ? kPlainGold : 0xFFC8D8ECu);
    });
  if (n == "messageIcons")
    // Information, warning, error.
    return ContentPlainCells(w, h, 64, 64, 3, [](Canvas* c, float x, float y, uint32_t i) {
      static constexpr uint32_t kDiscs[3] = {kPlainBlue, 0xFFD8A028u, kPlainRed};
      // The coloured disc is 3 smaller in radius than the white one, which leaves a white ring
      // around it; the sign goes on last.
      c->Disc(x + 32, y + 32, 28, kPlainWhite), c->Disc(x + 32, y + 32, 25, kDiscs[i]);
      c->Glyph(i == 0 ? 'I' : i == 1 ? '!' : 'X', int32_t(x) + 22, int32_t(y) + 14, 4, kPlainWhite);
    });
  if (n == "reconnectIcons")
    return ContentPlainCells(w, h, 64, 64, 3, [](Canvas* c, float x, float y, uint32_t i) {
      c->Disc(x + 32, y + 32, 28, kPlainWhite), c->Disc(x + 32, y + 32, 25, i == 1 ? 0xFFD8A028u : kPlainBlue);
      c->Glyph('?', int32_t(x) + 22, int32_t(y) + 14, 4, kPlainWhite);
    });
  if (n == "nameRuleMarks" || n == "createMarks")
    // A rule not tried, passed, not tried, failed.
    return ContentPlainCells(w, h, 32, 32, 4, [](Canvas* c, float x, float y, uint32_t i) {
      // Cells 0 and 2 both fall to the grey dot.
      if (i == 1) ContentPlainTick(c, x, y, 32, kPlainGreen);
      else if (i == 3) ContentPlainCross(c, x, y, 32, kPlainRed);
      else c->Disc(x + 16, y + 16, 5, kPlainGreyMark);
    });
  if (n == "musicPluginStatus")
    return ContentPlainCells(w, h, 64, 64, 4, [](Canvas* c, float x, float y, uint32_t i) {
      static constexpr uint32_t kStates[4] = {kPlainGreyMark, kPlainGreen, 0xFFD8A028u, kPlainRed};
      c->Disc(x + 32, y + 32, 24, kStates[i]);
    });
  if (n == "statusQuality")
    // Signal bars: good, fair, poor.
    return ContentPlainCells(w, h, 16, 16, 3, [](Canvas* c, float x, float y, uint32_t i) {
      const uint32_t colour = i == 0 ? kPlainGreen : i == 1 ? 0xFFD8A028u : kPlainRed;
      // The bars stand on one base line at 14, 3 wide and 5 apart, with heights of 2, 6 and 10.
      // Cell 0 colours three of them, cell 1 two and cell 2 one. There are only three cells, so 2
      // - i stays at 0 or above.
      for (uint32_t b = 0; b < 3; ++b)
        c->Fill(int32_t(x) + 2 + int32_t(b) * 5, int32_t(y) + 12 - int32_t(b) * 4, int32_t(x) + 5 + int32_t(b) * 5, int32_t(y) + 14,
                b <= 2 - i ? colour : kPlainGreyMark);
    });
  if (n == "statusDownload") {
    Canvas c(w, h);
    c.Fill(6, 1, 10, 9, kPlainGreen), c.Triangle(2, 8, 14, 8, 8, 15, kPlainGreen);
    return c.Texture();
  }
  if (n == "labelMarker") {
    Canvas c(w, h);
    c.Triangle(4, 6, 28, 6, 16, 26, 0xFF101010u), c.Triangle(7, 8, 25, 8, 16, 23, kPlainGold);
    return c.Texture();
  }
  if (n == "labelPartyIcons") {
    Canvas c(w, h);
    c.Disc(8, 8, 7, kPlainWhite), c.Disc(8, 8, 5.5f, kPlainGreen);
    return c.Texture();
  }
  if (ContentPlainNamed(name, "floatDigits")) {
    // Exact names choose the colour; a floatDigits name not listed here gets the near-white one.
    const uint32_t colour = n == "floatDigitsGain"           ? 0xFF70F070u
                            : n == "floatDigitsKind2"        ? 0xFF80B0FFu
                            : n == "floatDigitsLossStance3"  ? 0xFFFFA040u
                            : n == "floatDigitsLoss"         ? 0xFFFF5050u
                                                             : 0xFFF0F0F0u;
    return ContentPlainDigits(w, h, colour);
  }
  if (n == "chSelectorBlankFace") {
    // An empty portrait: a grey head and shoulders.
    Canvas c(w, h, 0xFF202830u);
    c.Disc(float(w) / 2, float(h) * 0.38f, float(w) * 0.17f, 0xFF58606Au);
    // The centre lies just below the bottom edge, so only the top of this disc shows, as the
    // shoulders. At 100 x 100 it begins at about y = 64, below the head, which ends at 55.
    c.Disc(float(w) / 2, float(h) * 1.02f, float(w) * 0.38f, 0xFF58606Au);
    c.Frame(0, 0, int32_t(w), int32_t(h), kPlainBorder, 2);
    return c.Texture();
  }
  if (n == "playTypeCampaignFace" || n == "playTypePvpFace") {
    Canvas c(w, h);
    c.Box(0, 0, int32_t(w), int32_t(h), n == "playTypePvpFace" ? 0xFF6A2E2Eu : 0xFF2E5A3Eu, kPlainBorder);
    if (n == "playTypePvpFace") {
      c.Line(float(w) * 0.25f, float(h) * 0.25f, float(w) * 0.75f, float(h) * 0.75f, 10, kPlainWhite);
      c.Line(float(w) * 0.75f, float(h) * 0.25f, float(w) * 0.25f, float(h) * 0.75f, 10, kPlainWhite);
    } else {
      c.Triangle(float(w) * 0.2f, float(h) * 0.75f, float(w) * 0.5f, float(h) * 0.25f, float(w) * 0.8f, float(h) * 0.75f, kPlainWhite);
    }
    return c.Texture();
  }
  if (ContentPlainNamed(name, "pageDecor")) return ContentPlainBody(w, h, 0x30222C3Au, 0x608FA3BFu);
  // These pictures take their hue from the row's file id, so ids that differ by a multiple of 8
  // look the same at equal size.
  if (ContentPlainNamed(name, "chSelectorBack") || ContentPlainNamed(name, "purchase") || n == "ratingNotice" ||
      n == "inlineImageSheet")
    return ContentPlainPicture(w, h, row.fileId);

  // Every other body: a dialog's, a tip's, a panel's, a card's.
  return ContentPlainBody(w, h, kPlainBody, kPlainBorder);
}

}  // namespace

// A row of any other kind gives empty bytes before its name is looked at. For the two kinds drawn
// here, an unfamiliar name is no error: it gets the plain body, or the arrow if it is a cursor.
ContentBytes ContentUiPlainArt(const UiArtRow& row) {
  if (row.kind != UI_ART_KIND_TEXTURE && row.kind != UI_ART_KIND_CURSOR) return {};
  return ContentPlainArtOf(row);
}
