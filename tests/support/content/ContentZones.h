#pragma once
// The zone data block of a map's zones chunk, in its packed (Stripped) and
// expanded (Bloated) forms, and the file-name list its definitions take
// their model names from.
#include "support/content/Content.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ContentZnEntry {
  uint32_t fadeClass = 0;
  float size = 5;
  float exclusion = 10;
  float density = 0.5f;
  float scaleVariance = 0.25f;
  uint8_t noise = 0;
  std::vector<std::u16string> models;  // weights 1, 2, ... and flags 0 unless given
  std::vector<float> weights;
  std::vector<uint32_t> flags;
};

struct ContentZnDef {
  uint32_t id = 0;
  std::u16string name = u"def";  // the packed form only
  std::vector<ContentZnEntry> entries;
};

struct ContentZnZone {
  uint32_t defIndex = 0;
  uint8_t seed = 0;
  uint16_t heightCode = 32768;  // packed form
  float height = 0;             // expanded form
  std::vector<std::array<float, 2>> vertices;
  uint32_t rasterOffset = 0xFFFFFFFFu;  // expanded form: none stored
  std::array<int32_t, 4> rect{};
};

struct ContentZones {
  uint32_t magic = 0x59220320;
  uint32_t version = 10;
  std::vector<ContentZnDef> defs;
  std::vector<std::pair<uint32_t, uint8_t>> level0;  // name index, texture size code
  std::vector<ContentZnZone> zones;
  ContentBytes rasters;       // expanded form's chunk 4
  uint32_t unused1 = 0, unused3 = 0;  // packed chunks 1 and 3
  ContentBytes endPayload;    // of the end chunk
};

ContentBytes ContentZonesStripped(const ContentZones& z);
ContentBytes ContentZonesBloated(const ContentZones& z);
// The models' names, each ending with a 0, definitions and entries in order.
std::u16string ContentZonesNamePool(const ContentZones& z);
// A clockwise rectangle outline.
std::vector<std::array<float, 2>> ContentZnRect(float x0, float y0, float x1, float y1);
