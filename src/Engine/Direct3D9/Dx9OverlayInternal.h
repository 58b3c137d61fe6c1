#pragma once
// The performance overlay's records, for its code and its tests.
#include "Engine/Direct3D9/Dx9Internal.h"

#include <string>
#include <vector>

// Pre-transformed vertices: coloured (20 bytes) and textured (28 bytes).
struct Dx9OverlayVertex {
  float x, y, z, rhw;
  uint32_t color;
};
struct Dx9OverlayTexVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(Dx9OverlayVertex) == 20 && sizeof(Dx9OverlayTexVertex) == 28);

// Strings drawn into a texture 128 texels wide, 16 rows a string; height 0
// when never made, texture null when its creation failed.
struct Dx9OverlayText {
  HostGfxTexture* texture = nullptr;
  uint32_t height = 0;
};

// One graph that received samples.
struct Dx9OverlayView {
  uint32_t lastWidth = 0, lastHeight = 0;
  float left = 0, bottom = 0, right = 0, top = 0;
  Dx9OverlayText header;
  std::vector<Dx9OverlayTexVertex> headerQuads;
  uint32_t id = 0;
  Dx9OverlayText scale;
  std::vector<Dx9OverlayTexVertex> scaleQuads;
  Dx9OverlayText legend;
  std::vector<Dx9OverlayTexVertex> legendQuads;
  float minimum = 0, maximum = 0;
  std::vector<uint32_t> colors;
  uint32_t toggleMask = 0, relayout = 0;
  uint32_t toggleCount = 0;
  Dx9OverlayText toggles;
  std::vector<Dx9OverlayTexVertex> toggleQuads;
  float toggleRect[4] = {};   // left, top, right, bottom; empty without toggles
  std::vector<std::vector<Dx9OverlayVertex>> series;
  uint32_t write = 0;
  std::vector<Dx9OverlayVertex> lines;   // frames, grid and check marks
};

struct Dx9Overlay {
  ~Dx9Overlay();
  uint32_t current = 0;                  // graph id, 0 none
  std::vector<Dx9OverlayView*> views = std::vector<Dx9OverlayView*>(1, nullptr);   // by graph id
  uint32_t visible = 1;
};

// The strings' texture (a failed creation leaves it null, with its height).
void Dx9OverlayMakeText(HostGfxDevice* dev, const std::vector<std::u16string>& strings, Dx9OverlayText* out);
// The ten labels of the scale, from the first grid line up.
std::vector<std::u16string> Dx9OverlayScaleLabels(float minimum, float maximum);
// Command 30's work: the view made on the graph's first sample, then the sample.
void Dx9OverlaySample(Dx9Device* device, Dx9Overlay* overlay, uint32_t id, const float* samples);
// A key of the game window: a character, bit 16 Shift, bit 17 Alt.
void Dx9OverlayKey(Dx9Overlay* overlay, uint32_t key);
void Dx9OverlayForget(Dx9Overlay* overlay, uint32_t id);
