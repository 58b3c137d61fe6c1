#pragma once
// The map forge's occluder and shore blocks, written from the stored
// layouts: the occluders always packed (an id byte per sub-chunk), the
// shores with an end sub-chunk that carries its length.
#include "support/content/Content.h"

#include <array>
#include <cstdint>
#include <vector>

struct ContentOccluder {
  uint32_t id = 0;
  std::vector<std::array<float, 3>> points;  // four for a quad; other counts for the mend
  int32_t declared = -1;                     // the point count written; -1: the number of points
};
struct ContentOccluders {
  uint32_t magic = 0x46554342;  // "BCUF"
  uint32_t version = 1;
  std::vector<ContentOccluder> occluders;
  int32_t count = -1;  // the count written; -1: the number of occluders
  bool end = true;     // the end sub-chunk
};
ContentBytes ContentOccludersBlock(const ContentOccluders& block);
// A square quad of side 2 x `half` in the plane z = 0 around (x, y).
ContentOccluder ContentOccluderQuad(uint32_t id, float x, float y, float half = 10);

struct ContentShoreChain {
  uint32_t flags = 0;  // bit 0: closed
  float height = 0, alpha = 1, frequency = 0;
  std::vector<std::array<float, 2>> points;
  uint32_t texture = 0;  // index into the shore texture names
  int32_t declared = -1;  // the point count written; -1: the number of points
};
struct ContentShores {
  uint32_t magic = 0x53484F52;  // "ROHS"
  uint32_t version = 3;
  std::vector<ContentShoreChain> chains;
  int32_t count = -1;  // -1: the number of chains
  bool end = true;     // the end sub-chunk, id 255 and a length of 0
};
ContentBytes ContentShoresBlock(const ContentShores& block);
