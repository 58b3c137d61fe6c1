#pragma once
// The map forge's environment and cube map blocks, written from the stored
// layouts (always the packed form: an id byte per sub-chunk, no length).
#include "support/content/Content.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr uint16_t CONTENT_ENV_NO_NAME = 0xFFFF;

struct ContentEnvCloud {
  uint8_t opacity = 0, fade = 0;
  uint32_t altitude = 0;
  uint8_t scale = 0, scroll = 0;
  uint16_t texture = CONTENT_ENV_NO_NAME;
};
struct ContentEnvTint {
  uint8_t base = 0, saturation = 0, amount = 0;
  std::array<uint8_t, 3> color{};
};
struct ContentEnvFog {
  std::array<uint8_t, 3> color{};
  uint32_t start = 0, end = 0;
  int32_t range2Start = 0, range2End = 0;
};
struct ContentEnvLights {
  std::array<uint8_t, 3> ambient{};
  uint8_t ambientIntensity = 0;
  std::array<uint8_t, 3> sun{};
  uint8_t sunIntensity = 0;
};
struct ContentEnvSky {
  uint8_t a = 0;
  std::array<uint16_t, 3> textures{CONTENT_ENV_NO_NAME, CONTENT_ENV_NO_NAME, CONTENT_ENV_NO_NAME};
  uint16_t sunTexture = CONTENT_ENV_NO_NAME;
  uint8_t hazeWidth = 0;
  uint16_t scroll1 = 0, scroll2 = 0;
  uint8_t sunSize = 0, hazeOffset = 0;  // the offset only in the 16-byte form
};
struct ContentEnvWater {
  uint8_t kind = 0;
  uint32_t flags = 0;
  std::array<float, 10> params{};
  std::array<uint8_t, 4> colorA{}, colorB{};
  uint16_t textureA = CONTENT_ENV_NO_NAME, textureB = CONTENT_ENV_NO_NAME;
};
struct ContentEnvWind {
  uint8_t azimuth = 0, elevation = 0, gust = 0, speed = 0;
};

using ContentEnvSelection = std::array<uint16_t, 8>;  // cloud, tint, fog, lights, extra, sky, water, wind

struct ContentEnvRegion {
  ContentEnvSelection selection{};
  int32_t x = 0, y = 0;
  uint32_t inner = 0, outer = 0;
};
struct ContentEnvTag {
  uint16_t number = 0, region = 0xFFFF;
  uint8_t flags = 0;
};
struct ContentEnvOutline {
  uint16_t region = 0;
  std::vector<std::array<float, 2>> points;
};

// Every table starts with one entry (index 0), so an all-zero selection reads.
struct ContentEnv {
  uint32_t magic = 0x92991030;
  uint32_t version = 0x00000010;  // high half non-zero: 16-byte sky entries
  std::vector<ContentEnvCloud> clouds{1};
  std::vector<ContentEnvTint> tints{1};
  std::vector<ContentEnvFog> fogs{1};
  std::vector<ContentEnvLights> lights{1};
  std::vector<uint16_t> extraNames{CONTENT_ENV_NO_NAME};
  std::vector<ContentEnvSky> skies{1};
  std::vector<ContentEnvWater> waters{1};
  std::vector<ContentEnvWind> winds{1};
  ContentEnvSelection defaults{};
  uint8_t sunAngle = 0;
  std::vector<ContentEnvRegion> regions;
  std::vector<ContentEnvTag> tags;
  bool outlineChunk = false;  // sub-chunk 12, written even when empty
  std::vector<ContentEnvOutline> outlines;
  bool end = true;
};
ContentBytes ContentEnvBlock(const ContentEnv& env);

struct ContentCubeSample {
  float x = 0, y = 0, z = 0;
  uint32_t flags = 0;
  ContentBytes dds;  // the cube texture file
};
struct ContentCube {
  uint32_t version = 2;
  std::vector<ContentCubeSample> samples;
  bool end = true;
};
ContentBytes ContentCubeBlock(const ContentCube& cube);
// A DDS cube map of `edge` pixels a face, each face one ARGB colour.
ContentBytes ContentCubeDds(uint32_t edge, const std::array<uint32_t, 6>& faces);
// A DDS texture of `edge` x `edge` pixels of one ARGB colour, one level.
ContentBytes ContentSolidDds(uint32_t edge, uint32_t argb);
// The agents' blob shadow texture (archive file 9087), one level of `edge`
// pixels. The ground darkens by the colour laid on it, so the disc is white
// in the middle and falls off to black, and the outer ring of texels is
// black: overlays clamp, and a lit rim would streak past the disc.
constexpr uint32_t CONTENT_SHADOW_BLOB_ID = 9087;
ContentBytes ContentShadowBlobDds(uint32_t edge = 32);
// The selection rings under a hovered or targeted agent (archive files 9091
// and 9089), one level of `edge` pixels: a white band near the rim, its
// alpha and its colour alike, so that the colour the agent view lays on it
// shows whichever way it blends. The first (kind 0, turning) breaks the band
// at four places, so that its turn shows; the second is whole.
constexpr uint32_t CONTENT_SELECT_RING_IDS[2] = {9091, 9089};
ContentBytes ContentSelectRingDds(uint32_t kind, uint32_t edge = 64);
