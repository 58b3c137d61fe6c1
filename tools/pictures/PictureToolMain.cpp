// Draws the download windows' five pictures, codes them as DXT1 (BC1) blocks,
// compresses the blocks with CmpCompress and writes them as a source file:
//
//   XqPictureTool src/Archive/DnPictures.cpp
//
// The artwork is drawn here from shapes and gradients, so the pictures can be
// changed by changing this file and running it again.
#include "Base/compress/CmpApi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgba {
  float r, g, b, a;  // 0-255 each
};

struct Image {
  uint32_t width, height;
  std::vector<Rgba> pixels;
  Image(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h, Rgba{0, 0, 0, 0}) {}
  Rgba& at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
};

Rgba Lerp(Rgba a, Rgba b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Puts `c` over the pixel with coverage `cover` (0-1).
void Over(Image& img, uint32_t x, uint32_t y, Rgba c, float cover) {
  if (cover <= 0) return;
  Rgba& p = img.at(x, y);
  float a = std::clamp(cover, 0.0f, 1.0f) * c.a / 255, below = p.a / 255;
  float outA = a + below * (1 - a);
  if (outA <= 0) return;
  p.r = (c.r * a + p.r * below * (1 - a)) / outA;
  p.g = (c.g * a + p.g * below * (1 - a)) / outA;
  p.b = (c.b * a + p.b * below * (1 - a)) / outA;
  p.a = outA * 255;
}

// The emblem: a gold diamond with a dark inner diamond and a bar through it,
// in a box of the given size at (ox, oy). Used by both logos and the corner.
void DrawEmblem(Image& img, float ox, float oy, float w, float h, bool withBar) {
  const Rgba gold = {232, 184, 72, 255}, deep = {120, 70, 24, 255};
  const Rgba dark = {36, 40, 52, 255}, steel = {150, 160, 178, 255};
  float cx = ox + w / 2, cy = oy + h / 2;
  float rx = std::min(w, h * 1.2f) * 0.36f, ry = h * 0.46f;
  for (uint32_t y = 0; y < img.height; ++y) {
    for (uint32_t x = 0; x < img.width; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      // The bar: a rounded band across the whole box, behind the diamond.
      if (withBar && px >= ox && px < ox + w) {
        float dy = std::fabs(py - cy) - h * 0.12f;
        float edge = std::min(px - ox, ox + w - px) / (h * 0.2f);
        float cover = std::clamp(0.5f - dy, 0.0f, 1.0f) * std::clamp(edge, 0.0f, 1.0f);
        Over(img, x, y, Lerp(steel, dark, (py - (cy - h * 0.12f)) / (h * 0.24f)), cover);
      }
      float d = std::fabs(px - cx) / rx + std::fabs(py - cy) / ry;  // 1 on the diamond's edge
      float outer = std::clamp((1.0f - d) * ry, 0.0f, 1.0f);
      Over(img, x, y, Lerp(gold, deep, (py - (cy - ry)) / (2 * ry)), outer);
      float inner = std::clamp((0.62f - d) * ry, 0.0f, 1.0f);
      Over(img, x, y, Lerp(dark, Rgba{70, 78, 98, 255}, (px - (cx - rx)) / (2 * rx)), inner);
      float core = std::clamp((0.22f - d) * ry, 0.0f, 1.0f);
      Over(img, x, y, gold, core);
    }
  }
}

Image Logo(uint32_t w, uint32_t h) {
  Image img(w, h);
  DrawEmblem(img, 0, 0, float(w), float(h), true);
  return img;
}

// The band under the update window's texts: drawn multiplied, so white keeps
// the background and the darker middle shades it.
Image Band() {
  Image img(512, 84);
  for (uint32_t y = 0; y < img.height; ++y) {
    for (uint32_t x = 0; x < img.width; ++x) {
      float v = std::fabs((y + 0.5f) / img.height - 0.5f) * 2;  // 0 in the middle, 1 at the edges
      float across = std::fabs((x + 0.5f) / img.width - 0.5f) * 2;
      float shade = 150 + 105 * std::max(v * v, across * across * across);
      img.at(x, y) = {shade, shade, shade * 1.02f > 255 ? 255 : shade * 1.02f, 255};
    }
  }
  return img;
}

Image Folder() {
  Image img(16, 16);
  const Rgba light = {250, 214, 110, 255}, dark = {196, 146, 40, 255};
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      bool tab = y >= 2 && y < 4 && x >= 1 && x < 7;
      bool body = y >= 4 && y < 14 && x >= 1 && x < 15;
      if (tab || body) img.at(x, y) = Lerp(light, dark, (y - 2) / 12.0f);
      bool edge = body && (y == 13 || x == 1 || x == 14);
      if (edge) img.at(x, y) = {150, 104, 24, 255};
    }
  }
  return img;
}

Image Corner() {
  Image img(80, 64);
  DrawEmblem(img, 8, 4, 64, 56, false);
  return img;
}

// ---- BC1 ----------------------------------------------------------------------

uint16_t To565(const Rgba& c) {
  auto q = [](float v, int bits) {
    int max = (1 << bits) - 1;
    return std::clamp(int(std::lround(v / 255.0f * max)), 0, max);
  };
  return uint16_t(q(c.r, 5) << 11 | q(c.g, 6) << 5 | q(c.b, 5));
}

void From565(uint16_t c, int out[3]) {
  int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  out[0] = (r << 3) | (r >> 2);
  out[1] = (g << 2) | (g >> 4);
  out[2] = (b << 3) | (b >> 2);
}

// One block: end colours from the extremes along the block's brightest axis
// (a simple coder; the pictures are smooth), the mode with a transparent
// entry when any pixel is mostly transparent.
void EncodeBlock(const Rgba px[16], uint8_t out[8]) {
  bool transparent = false;
  int lo = -1, hi = -1;
  float loV = 1e9f, hiV = -1e9f;
  for (int i = 0; i < 16; ++i) {
    if (px[i].a < 128) {
      transparent = true;
      continue;
    }
    float v = px[i].r * 0.3f + px[i].g * 0.59f + px[i].b * 0.11f;
    if (v < loV) loV = v, lo = i;
    if (v > hiV) hiV = v, hi = i;
  }
  uint16_t a = lo >= 0 ? To565(px[hi]) : 0, b = lo >= 0 ? To565(px[lo]) : 0;
  int ca[3], cb[3];
  // Four colours need a > b; three colours and transparency need a <= b.
  if (transparent ? a > b : a < b) std::swap(a, b);
  if (!transparent && a == b) transparent = true;  // one colour: the three-colour mode holds it
  From565(a, ca);
  From565(b, cb);
  int table[4][3];
  for (int k = 0; k < 3; ++k) {
    table[0][k] = ca[k];
    table[1][k] = cb[k];
    if (!transparent) {
      table[2][k] = (2 * ca[k] + cb[k] + 1) / 3;
      table[3][k] = (ca[k] + 2 * cb[k] + 1) / 3;
    } else {
      table[2][k] = (ca[k] + cb[k] + 1) / 2;
      table[3][k] = 0;
    }
  }
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    uint32_t best = 3;
    if (!(transparent && px[i].a < 128)) {
      float bestD = 1e18f;
      for (uint32_t e = 0; e < (transparent ? 3u : 4u); ++e) {
        float dr = px[i].r - table[e][0], dg = px[i].g - table[e][1], db = px[i].b - table[e][2];
        float d = dr * dr + dg * dg + db * db;
        if (d < bestD) bestD = d, best = e;
      }
    }
    bits |= best << (2 * i);
  }
  out[0] = uint8_t(a);
  out[1] = uint8_t(a >> 8);
  out[2] = uint8_t(b);
  out[3] = uint8_t(b >> 8);
  for (int k = 0; k < 4; ++k) out[4 + k] = uint8_t(bits >> (8 * k));
}

std::vector<uint8_t> EncodeBc1(Image& img) {
  std::vector<uint8_t> blocks;
  for (uint32_t by = 0; by < img.height / 4; ++by) {
    for (uint32_t bx = 0; bx < img.width / 4; ++bx) {
      Rgba px[16];
      for (int i = 0; i < 16; ++i) px[i] = img.at(bx * 4 + i % 4, by * 4 + i / 4);
      uint8_t block[8];
      EncodeBlock(px, block);
      blocks.insert(blocks.end(), block, block + 8);
    }
  }
  return blocks;
}

void Write(FILE* f, const char* name, Image img) {
  std::vector<uint8_t> blocks = EncodeBc1(img);
  std::vector<uint8_t> packed(blocks.size());
  uint32_t packedSize = 0;
  CmpCompress(packed.data(), &packedSize, blocks.data(), uint32_t(blocks.size()), nullptr, 0, 0);
  std::fprintf(f, "\nconst uint8_t k%sData[] = {", name);
  for (uint32_t i = 0; i < packedSize; ++i) {
    std::fprintf(f, "%s0x%02X,", i % 16 ? " " : "\n    ", packed[i]);
  }
  std::fprintf(f, "\n};\n");
  std::fprintf(f, "const DnPicture k%s = {%u, %u, sizeof k%sData, k%sData, %zu};\n", name, img.width,
               img.height, name, name, blocks.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  FILE* f = std::fopen(argv[1], "w");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f,
               "// The download windows' pictures: DXT1 blocks compressed with CmpCompress.\n"
               "// Made by tools/pictures (XqPictureTool); change the tool, not this file.\n"
               "#include \"Archive/DnDlgApi.h\"\n\nnamespace {\n");
  Write(f, "Logo", Logo(460, 136));
  Write(f, "LogoLarge", Logo(512, 360));
  Write(f, "Band", Band());
  Write(f, "Folder", Folder());
  Write(f, "Corner", Corner());
  std::fprintf(f,
               "\n}  // namespace\n\n"
               "const DnPicture DN_PICTURE_LOGO = kLogo;\n"
               "const DnPicture DN_PICTURE_LOGO_LARGE = kLogoLarge;\n"
               "const DnPicture DN_PICTURE_BAND = kBand;\n"
               "const DnPicture DN_PICTURE_FOLDER = kFolder;\n"
               "const DnPicture DN_PICTURE_CORNER = kCorner;\n");
  return std::fclose(f) == 0 ? 0 : 1;
}
