#pragma once
// The present parameters tests and benchmarks open a device with: a windowed,
// discarding X8R8G8B8 back buffer, with or without an automatic depth buffer.
#include "Host/Gfx/HostGfxApi.h"

inline HostGfxPresentParams HostGfxTestParams(uint32_t width = 640, uint32_t height = 480,
                                              uint32_t depthFormat = HOST_GFX_FMT_D24S8) {
  HostGfxPresentParams p{};
  p.backBufferWidth = width;
  p.backBufferHeight = height;
  p.backBufferFormat = HOST_GFX_FMT_X8R8G8B8;
  p.swapEffect = HOST_GFX_SWAP_DISCARD;
  p.windowed = 1;
  p.enableAutoDepthStencil = depthFormat != HOST_GFX_FMT_UNKNOWN;
  p.autoDepthStencilFormat = depthFormat;
  return p;
}
