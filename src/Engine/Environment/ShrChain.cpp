// Shore chains: the records made from the map block, and the texture size
// each reads once.
#include "Engine/Environment/ShrInternal.h"

#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Graphics/GrTexApi.h"

#include <algorithm>
#include <bit>

namespace {
// Fills a chain record from raw point bytes and leaves its texture size at 0 until a cell build
// asks for it. ShrBuildStrip asserts that the size is known, so ShrChainTextureSize has to run on
// a chain first.
constexpr uint32_t kFallbackSize = 128;
}

ShrChainRec* ShrChainCreate(const uint8_t* points, uint32_t n, bool closed, float height, float alpha,
                            float frequency, const wchar* texture) {
  auto* c = new ShrChainRec;
  c->points.Reserve(n);
  for (uint32_t i = 0; i < n; ++i, points += 8)
    c->points.Add({std::bit_cast<float>(ByteGetU32(points)), std::bit_cast<float>(ByteGetU32(points + 4))});
  // The box starts from the first point: growing it from a new record's zeros would stretch it to
  // the origin.
  if (n) {
    c->minX = c->maxX = c->points[0].x;
    c->minY = c->maxY = c->points[0].y;
  }
  for (const Vec2& p : c->points) {
    c->minX = std::min(c->minX, p.x), c->maxX = std::max(c->maxX, p.x);
    c->minY = std::min(c->minY, p.y), c->maxY = std::max(c->maxY, p.y);
  }
  c->closed = closed ? 1 : 0;
  c->height = height;
  c->alpha = alpha;
  c->frequency = frequency;
  c->texture.Append(texture, uint32_t(StrLenW(texture) + 1));
  return c;
}

void ShrChainDestroy(ShrChainRec* chain) { delete chain; }

void ShrChainTextureSize(ShrChainRec* chain) {
  // A nonzero width marks the size as read. The fall-back size sets it too, so an unreadable
  // texture is tried and logged once per chain.
  if (chain->texWidth) return;
  ImgSize size{0, 0};
  if (!GrImageLoadFile(chain->texture.Data(), nullptr, nullptr, nullptr, &size, nullptr) || !size.width ||
      !size.height) {
    LogMsg(2, "Could not get texture dimensions for shore texture.\n");
    size = {kFallbackSize, kFallbackSize};
  }
  chain->texWidth = size.width;
  chain->texHeight = size.height;
}
