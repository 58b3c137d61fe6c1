#pragma once
// The sight block of a map's sight chunk: the packed (Stripped) form the
// archive keeps and hand-made expanded (Bloated) data with its tree, object
// and shape chunks; and the records model files carry for props and sight
// (collision points of chunk 4004, sight volume planes of chunk 4011).
#include "support/content/Content.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr uint32_t CONTENT_MAP_SIGHT = 17;  // the map chunk type
constexpr uint32_t CONTENT_SIGHT_MAGIC = 0x53474854;

using ContentSightPlane = std::array<float, 4>;  // a, b, c, d: inside when a x + b y + c z + d <= 0

struct ContentSightVolume {
  uint32_t flags = 0xC;
  std::vector<ContentSightPlane> planes;
};

struct ContentSightObject {
  uint32_t volumeSet = 0;  // byte offset in the shapes
  // World to model rows; the identity by default.
  std::array<std::array<float, 4>, 3> rows{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
  int32_t key = -1;
};

struct ContentSight {
  uint32_t magic = CONTENT_SIGHT_MAGIC;
  uint32_t version = 2;
  ContentBytes tree;
  std::vector<ContentSightObject> objects;
  ContentBytes shapes;
  bool treeChunk = true, objectChunk = true, shapeChunk = true, end = true;
  ContentBytes objectTail;  // bytes after the object records in their chunk

  // Appends a volume set (count, offsets, then the volumes); answers its offset.
  uint32_t AddVolumeSet(const std::vector<ContentSightVolume>& volumes);
  // Appends a node; answers its offset.
  uint32_t AddNode(float split, const std::vector<uint32_t>& objectIndices, uint32_t low = 0, uint32_t high = 0);
  void SetChildren(uint32_t node, uint32_t low, uint32_t high);
};

ContentBytes ContentSightBloated(const ContentSight& s);
// Magic, version and the end byte, as the archive keeps the chunk.
ContentBytes ContentSightStripped(uint32_t magic = CONTENT_SIGHT_MAGIC, uint32_t version = 2, bool end = true);

// The six planes of a box of half sizes h around c.
std::vector<ContentSightPlane> ContentSightBox(const std::array<float, 3>& h, const std::array<float, 3>& c = {});

// A model's collision point (chunk 4004): plane, flags, link, other plane, position.
std::array<uint8_t, 16> ContentModelCollisionPoint(uint8_t plane, uint8_t flags, uint8_t link, uint8_t otherPlane,
                                                   const std::array<float, 3>& p);
// A plane of a model's sight volume (chunk 4011).
std::array<uint8_t, 16> ContentModelSightPlane(const ContentSightPlane& p);
