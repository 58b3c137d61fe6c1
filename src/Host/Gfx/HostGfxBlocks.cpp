// Compressed 4x4 blocks decoded to bytes R, G, B, A, for a renderer that
// samples them in software: decoded once, a texel costs a read, where the
// renderer would decode its block at every sample. Also the read-back
// picture's pixels packed to the window's three bytes.
#include "Host/Gfx/HostGfxInternal.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t HostGfxBlocksWord(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The four colours of a colour block (R, G, B, A each); `threeColour` keeps
// the rule of the one-bit-alpha layout, where a first end point not above the
// second gives a mid colour and transparent black.
void HostGfxBlocksColours(const uint8_t* block, bool threeColour, uint8_t out[4][4]) {
  const uint32_t c0 = HostGfxBlocksWord(block), c1 = HostGfxBlocksWord(block + 2);
  const auto expand = [](uint32_t c, uint8_t rgb[3]) {
    const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = uint8_t(r << 3 | r >> 2);
    rgb[1] = uint8_t(g << 2 | g >> 4);
    rgb[2] = uint8_t(b << 3 | b >> 2);
  };
  uint8_t a[3], b[3];
  expand(c0, a);
  expand(c1, b);
  const bool four = !threeColour || c0 > c1;
  for (uint32_t k = 0; k < 3; ++k) {
    out[0][k] = a[k];
    out[1][k] = b[k];
    out[2][k] = four ? uint8_t((2 * a[k] + b[k]) / 3) : uint8_t((a[k] + b[k]) / 2);
    out[3][k] = four ? uint8_t((a[k] + 2 * b[k]) / 3) : 0;
  }
  out[0][3] = out[1][3] = out[2][3] = 255;
  out[3][3] = four ? 255 : 0;
}

// The sixteen alphas of an interpolated alpha block.
void HostGfxBlocksAlphas(const uint8_t* block, uint8_t out[16]) {
  const uint32_t a0 = block[0], a1 = block[1];
  uint8_t table[8] = {uint8_t(a0), uint8_t(a1)};
  if (a0 > a1) {
    for (uint32_t i = 2; i < 8; ++i) table[i] = uint8_t((a0 * (8 - i) + a1 * (i - 1)) / 7);
  } else {
    for (uint32_t i = 2; i < 6; ++i) table[i] = uint8_t((a0 * (6 - i) + a1 * (i - 1)) / 5);
    table[6] = 0;
    table[7] = 255;
  }
  uint64_t bits = 0;
  for (uint32_t i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  for (uint32_t i = 0; i < 16; ++i) out[i] = table[(bits >> (3 * i)) & 7];
}

}  // namespace

bool HostGfxDecodeBlocks(uint32_t format, const uint8_t* blocks, uint32_t pitch, uint32_t width, uint32_t height,
                         uint8_t* rgba) {
  const bool one = format == HOST_GFX_FMT_DXT1;
  const bool explicitAlpha = format == HOST_GFX_FMT_DXT2 || format == HOST_GFX_FMT_DXT3;
  const bool interpolated = format == HOST_GFX_FMT_DXT4 || format == HOST_GFX_FMT_DXT5;
  if (!one && !explicitAlpha && !interpolated) return false;
  const uint32_t bytes = one ? 8 : 16;
  for (uint32_t by = 0; by * 4 < height; ++by) {
    const uint8_t* row = blocks + size_t(by) * pitch;
    for (uint32_t bx = 0; bx * 4 < width; ++bx) {
      const uint8_t* block = row + size_t(bx) * bytes;
      uint8_t colours[4][4];
      HostGfxBlocksColours(one ? block : block + 8, one, colours);
      uint8_t alphas[16];
      if (interpolated) HostGfxBlocksAlphas(block, alphas);
      const uint32_t codes = uint32_t(block[bytes - 4]) | uint32_t(block[bytes - 3]) << 8 |
                             uint32_t(block[bytes - 2]) << 16 | uint32_t(block[bytes - 1]) << 24;
      // A level smaller than a block keeps only the texels inside it.
      const uint32_t w = std::min(4u, width - bx * 4), h = std::min(4u, height - by * 4);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint32_t i = y * 4 + x;
          uint8_t* texel = rgba + (size_t(by * 4 + y) * width + bx * 4 + x) * 4;
          std::memcpy(texel, colours[(codes >> (2 * i)) & 3], 4);
          if (explicitAlpha) {
            const uint32_t nibble = (block[i / 2] >> (4 * (i & 1))) & 15;
            texel[3] = uint8_t(nibble * 17);
          } else if (interpolated) {
            texel[3] = alphas[i];
          }
        }
    }
  }
  return true;
}

void HostGfxGlPackBgr(const uint8_t* in, size_t pixels, bool rgba, uint8_t* out) {
  if (!rgba) {
    // Four bytes a pixel, the fourth overwritten by the next pixel's first.
    for (size_t i = 0; i + 1 < pixels; ++i, in += 4, out += 3) std::memcpy(out, in, 4);
    if (pixels) std::memcpy(out, in, 3);
    return;
  }
  // R, G, B, x words turned to B, G, R; four pixels make three words.
  const auto turned = [](const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v) >> 8;   // bytes B, G, R, 0
  };
  size_t i = 0;
  for (; i + 4 <= pixels; i += 4, in += 16, out += 12) {
    const uint32_t a = turned(in), b = turned(in + 4), c = turned(in + 8), d = turned(in + 12);
    const uint32_t words[3] = {a | b << 24, b >> 8 | c << 16, c >> 16 | d << 8};
    std::memcpy(out, words, 12);
  }
  for (; i < pixels; ++i, in += 4, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}
