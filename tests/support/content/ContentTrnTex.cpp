/*
 * Paints one ARGB level texel by texel, converts it to the requested format, builds the smaller
 * levels from that result and returns the chain as DDS bytes.
 */
#include "support/content/ContentTrnTex.h"

#include "Engine/Graphics/GrTexApi.h"

#include <vector>

uint8_t ContentTrnTexAlpha(uint32_t side, uint32_t x, uint32_t y) {
  const uint32_t half = side / 2, qx = x % half, qy = y % half, q = (y >= half ? 2 : 0) + (x >= half ? 1 : 0);
  const uint32_t h = half / 2;
  bool in = false;
  switch (q) {
    case 0: in = qy >= h; break;
    // With side 256, h is 64: row qy = 0 is covered from qx 64 to 127, row 63 only at qx 127, and
    // rows from 64 on not at all.
    case 1: in = qx >= qy + h; break;
    case 2: in = qx < h; break;
    default: in = qx + qy >= 3 * h; break;
  }
  return in ? 255 : 0;
}

ContentBytes ContentTrnTexSourceBytes(const ContentTrnTexSource& s) {
  const ImgSize size{s.side, s.side};
  ImgLevelTable argb = GrImageAlloc(PIXEL_ARGB8888, size, 1, nullptr);
  auto* px = static_cast<uint32_t*>(argb[0]);
  for (uint32_t y = 0; y < s.side; ++y)
    for (uint32_t x = 0; x < s.side; ++x) {
      const uint32_t a = s.shapes ? ContentTrnTexAlpha(s.side, x, y) : 255;
      px[y * s.side + x] = a << 24 | uint32_t(s.r) << 16 | uint32_t(s.g) << 8 | s.b;
    }
  // Level count 0 stands for the full chain here, since the save below writes
  // GrImageLevelCount(size) levels from it.
  ImgLevelTable out = GrImageAlloc(s.format, size, 0, nullptr);
  GrImageBlt(out, nullptr, s.format, argb, nullptr, PIXEL_ARGB8888, size, 1, 0);
  GrImageBuildMips(out, nullptr, s.format, size, 1, 0, 1.0f);
  Array<uint8_t> bytes;
  GrImageSave(&bytes, u"dds", out, nullptr, s.format, size, GrImageLevelCount(size));
  GrImageFree(argb);
  GrImageFree(out);
  return ContentBytes(bytes.Data(), bytes.Data() + bytes.Count());
}
