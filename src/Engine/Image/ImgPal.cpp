// Palette queries and the inverse colour map that the encoders into P 8 use
// to find the entry to write for a colour.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Image/ImgInternal.h"

namespace {

constexpr int kCells = 15;  // per channel; cell k covers 16k to 16k + 31
constexpr int kGrid = kCells * kCells * kCells;
constexpr uint32_t kImgPalOpaque = 128;

uint32_t Alpha(uint32_t c) { return c >> 24; }
uint32_t Red(uint32_t c) { return (c >> 16) & 0xFF; }
uint32_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
uint32_t Blue(uint32_t c) { return c & 0xFF; }

uint32_t Distance(uint32_t r, uint32_t g, uint32_t b, uint32_t c) {
  const int dr = int(r) - int(Red(c)), dg = int(g) - int(Green(c)), db = int(b) - int(Blue(c));
  return uint32_t(dr * dr + dg * dg + db * db);
}

// The cells of a channel whose range holds v: one or two.
int FirstCell(uint32_t v) { return int(v / 16) - (v > 15 ? 1 : 0); }
int LastCell(uint32_t v) { return int(v / 16) - (v >= 240 ? 1 : 0); }

// The cell a colour is looked up in.
int LookupCell(uint32_t v) { return int((v + 8) >> 4) - (v > 7 ? 1 : 0) - (v > 247 ? 1 : 0); }

// Lists of palette entries per cell; a new entry goes to the front.
struct Grid {
  int16_t head[kGrid];
  int16_t next[256 * 8 + kGrid];
  uint8_t entry[256 * 8 + kGrid];
  int used = 0;

  void Insert(int cell, uint8_t index) {
    entry[used] = index;
    next[used] = head[cell];
    head[cell] = int16_t(used++);
  }
};

}  // namespace

bool ImgPaletteHasAlpha(const uint32_t* palette) {
  EDASSERTMSG(palette, "ImgPal: no palette");
  for (int i = 0; i < 256; ++i) {
    if (Alpha(palette[i]) != 255) return true;
  }
  return false;
}

uint8_t* ImgPalInverseMapCreate(const uint32_t* palette) {
  EDASSERTMSG(palette, "ImgPal: no palette");
  uint8_t* map = static_cast<uint8_t*>(MEMALLOC(IMG_PAL_INVERSE_MAP_BYTES, 0));

  // Transparent pixels take the first entry of the smallest alpha.
  int clearest = 0;
  bool anyOpaque = false;
  for (int i = 0; i < 256; ++i) {
    if (Alpha(palette[i]) < Alpha(palette[clearest])) clearest = i;
    anyOpaque |= Alpha(palette[i]) >= kImgPalOpaque;
  }
  map[65536] = uint8_t(clearest);
  if (!anyOpaque) {
    // No entry may stand for a colour: every colour is written as transparent.
    MemFill(map, uint8_t(clearest), 65536);
    return map;
  }

  Grid* grid = static_cast<Grid*>(MEMALLOC(sizeof(Grid), 0));
  grid->used = 0;
  for (int c = 0; c < kGrid; ++c) grid->head[c] = -1;
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = palette[i];
    if (Alpha(c) < kImgPalOpaque) continue;
    for (int r = FirstCell(Red(c)); r <= LastCell(Red(c)); ++r) {
      for (int g = FirstCell(Green(c)); g <= LastCell(Green(c)); ++g) {
        for (int b = FirstCell(Blue(c)); b <= LastCell(Blue(c)); ++b) {
          grid->Insert((r * kCells + g) * kCells + b, uint8_t(i));
        }
      }
    }
  }
  // Empty cells take the opaque entry nearest their centre (a later one wins a tie).
  for (int cell = kGrid - 1; cell >= 0; --cell) {
    if (grid->head[cell] >= 0) continue;
    const uint32_t r = 16 * (cell / (kCells * kCells)) + 16;
    const uint32_t g = 16 * (cell / kCells % kCells) + 16;
    const uint32_t b = 16 * (cell % kCells) + 16;
    int best = -1;
    uint32_t bestDist = ~0u;
    for (int i = 0; i < 256; ++i) {
      if (Alpha(palette[i]) < kImgPalOpaque) continue;
      const uint32_t d = Distance(r, g, b, palette[i]);
      if (d <= bestDist) {
        bestDist = d;
        best = i;
      }
    }
    grid->Insert(cell, uint8_t(best));
  }
  // Each RGB 565 colour: the nearest entry of its cell. Lists run from the
  // highest index down, so a later entry winning a tie gives the lowest index.
  for (uint32_t v = 0; v < 65536; ++v) {
    const uint32_t r = ((v >> 11) << 3) | (v >> 13);
    const uint32_t g = (((v >> 5) & 0x3F) << 2) | ((v >> 9) & 0x3);
    const uint32_t b = ((v & 0x1F) << 3) | ((v >> 2) & 0x7);
    const int cell = (LookupCell(r) * kCells + LookupCell(g)) * kCells + LookupCell(b);
    uint32_t bestDist = ~0u;
    uint8_t best = 0;
    for (int at = grid->head[cell]; at >= 0; at = grid->next[at]) {
      const uint32_t d = Distance(r, g, b, palette[grid->entry[at]]);
      if (d <= bestDist) {
        bestDist = d;
        best = grid->entry[at];
      }
    }
    map[v] = best;
  }
  MemFree(grid);
  return map;
}

void ImgPalInverseMapFree(uint8_t* map) {
  EDASSERTMSG(map, "ImgPal: no inverse map to free");
  MemFree(map);
}
