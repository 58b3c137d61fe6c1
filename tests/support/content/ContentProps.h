#pragma once
// The prop block of a map's props chunk in its packed (Stripped) and
// expanded (Bloated) forms, and the file-name lists its records name.
#include "support/content/Content.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t CONTENT_MAP_PROPS = 4;  // the map chunk type

struct ContentProp {
  uint16_t nameIndex = 0;
  std::array<float, 3> position{};
  uint8_t flags = 0;
  // Packed form: angle codes (2π / 256 steps), the scale code and the
  // outline points relative to the position.
  std::array<uint8_t, 3> angles{};
  uint8_t scaleCode = 0;
  std::vector<std::array<int16_t, 2>> offsets;
  // Expanded form: vectors, scale, radius and absolute outline points.
  std::array<float, 3> up{0, 0, -1};
  std::array<float, 3> forward{0, 1, 0};
  float scale = 1;
  float radius = 0;
  std::vector<std::array<float, 2>> points;
};

struct ContentPropVertex {
  float x = 0, y = 0, z = 0;
  uint32_t plane = 0, flags = 0;
  uint16_t link = 0, otherPlane = 0;
};

struct ContentProps {
  uint32_t magic = 0x39583392;
  uint8_t version = 17;
  std::vector<ContentProp> props;
  // Expanded form's outline chunks 1 to 3.
  std::vector<ContentPropVertex> vertices;
  std::vector<uint16_t> planeOwners;
  std::vector<std::array<float, 2>> edgePoints;
  bool keysChunk = true;
  std::vector<std::pair<uint16_t, uint16_t>> keys;  // key, prop index
  bool slotChunk = false;
  uint8_t slotZero = 0;
  std::vector<std::pair<uint16_t, uint16_t>> slots;  // prop index, file-name index
};

ContentBytes ContentPropsStripped(const ContentProps& p);
ContentBytes ContentPropsBloated(const ContentProps& p);
// The names, each ending with a 0, then the empty name.
std::u16string ContentPropsNameList(const std::vector<std::u16string>& names);
