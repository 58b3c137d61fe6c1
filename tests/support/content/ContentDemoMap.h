#pragma once
// The demo map: a whole client map (kind 0) made from a seed and a size in
// blocks of 3072 units, with every object the map module loads, written
// packed (stream 0) as a download delivers it, and the files it names
// (textures and models) as the file servers deliver them. The layout is
// fixed by the size; the seed moves the hills. Deterministic: no clock, no
// unordered container, only integer noise in the heights. No GoogleTest:
// tests, benchmarks and tools/content use it.
#include "support/content/Content.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ContentModel;

constexpr uint32_t CONTENT_DEMO_MAP_ID = 0x3D000;      // the map's file id
constexpr uint32_t CONTENT_DEMO_FILE_BASE = 0x3D800;   // the first id of the files it names (past the UI block)
constexpr float CONTENT_DEMO_BLOCK = 3072.0f;          // units a block, one terrain chunk
constexpr float CONTENT_DEMO_WATER_LEVEL = 0.0f;       // the lake's surface (z grows downward)
// The demo the tests and benchmarks share (4 x 4 blocks of seed 185) and
// the CRC-32 of its expansion (stream 1). The stored path checksum depends
// on these bytes: a change here is a change of the expansion (or of the
// generator) to be understood before it is accepted.
constexpr uint32_t CONTENT_DEMO_SEED = 185;
constexpr uint32_t CONTENT_DEMO_BLOCKS = 4;
constexpr uint32_t CONTENT_DEMO_EXPANDED_CRC = 0x48F37DCA;

// One stream of an archive entry.
struct ContentDemoFile {
  uint32_t id = 0;
  uint32_t stream = 0;
  ContentBytes bytes;
};

struct ContentDemoMap {
  uint32_t fileId = CONTENT_DEMO_MAP_ID;
  uint32_t blocks = 0;
  float half = 0;         // the map spans -half to half on both axes
  ContentBytes packed;    // the map file, stream 0
  // What the file servers deliver (stream 0 of each): the textures (solid
  // DDS images, terrain texture sources) and the models (delivered form).
  std::vector<ContentDemoFile> files;
  // What a client's archive holds besides once the models are expanded:
  // their expanded (stream 2) and collision (stream 11) forms, which the
  // map's expansion reads.
  std::vector<ContentDemoFile> expanded;

  // Where things are, for tests that walk and look at the map.
  std::array<float, 2> lakeCentre{};
  float lakeRadius = 0;      // of the basin; the shore lies inside it
  float shoreRadius = 0;     // where the ground crosses the water level
  std::vector<std::array<float, 3>> buildings;  // centres of the footprints, on the ground
  std::vector<std::array<float, 3>> trees;
  // The groundcover's models by name: grass everywhere, bushes along the
  // valley, trees in the wood (none of them but the trees has a collision radius).
  std::u16string grassModel, bushModel, woodTreeModel;
  std::vector<std::array<float, 2>> pathSeeds;  // in the valleys
  std::vector<std::array<float, 2>> soundSources;
};

// The map of `blocks` x `blocks` blocks (1 to 64) from `seed`, with the path
// checksum `pathChecksum` stored (0 when none was taken yet: the map then
// loads with its path data marked out of date; take the checksum from a
// first expansion with ContentPathBuiltChecksum and build again).
ContentDemoMap ContentDemoMapBuild(uint32_t seed, uint32_t blocks, uint32_t pathChecksum = 0,
                                   uint32_t fileId = CONTENT_DEMO_MAP_ID);

// The demo's house, standing on its origin: a stone keep of 400 units a side
// whose walls stand on the ground, a roof (model plane 1) with merlons round
// its edge, reached by a ramp (drawn as stairs) from the east that meets the
// ground 500 units from the centre, and a sight volume of its box; its faces
// take the swatches of `texture`, a palette (ContentFigurePalette: bark,
// leaves, stone, dark stone), or one colour from a plain texture. Other maps
// place it too.
constexpr float CONTENT_DEMO_HOUSE_HALF = 200.0f;
constexpr float CONTENT_DEMO_HOUSE_HEIGHT = 400.0f;
constexpr float CONTENT_DEMO_RAMP_REACH = 500.0f;
ContentModel ContentDemoHouse(const std::u16string& texture);

// The terrain height of the generator at a world point, before the 16-unit
// quantisation of the stored heights (negative is up).
float ContentDemoMapHeight(uint32_t seed, uint32_t blocks, float x, float y);
