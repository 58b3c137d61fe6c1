#pragma once
// The map forge: map files and the payloads of their chunks, written from
// the stored formats for the tests of the map module, never through the
// readers they test. Later map formats add their writers here. No
// GoogleTest: tests, benchmarks and fuzz seeds use it.
#include "support/content/Content.h"

#include "Engine/Services/MsChunkApi.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// ---- Map files ---------------------------------------------------------------------

constexpr uint32_t CONTENT_MAP_NAMES_BIT = 0x01000000;  // the type's file-name list
constexpr uint32_t CONTENT_MAP_HEADER_MAGIC = 0x39871124;
constexpr uint32_t CONTENT_MAP_NAMES_SIGNATURE = 0x29939830;
constexpr uint32_t CONTENT_MAP_NAMES_SIGNATURE_ALT = 0x76981124;  // also read

// Chunk types of this forge's payload writers.
enum : uint32_t {
  CONTENT_MAP_HEADER = 0,
  CONTENT_MAP_WATER = 6,
  CONTENT_MAP_MISSION = 7,
  CONTENT_MAP_PARAMS = 12,
  CONTENT_MAP_LIGHT = 15,
};

// A map chunk id: type in bits 0-23, the name-list bit, the form in bits 28-31.
uint32_t ContentMapChunkId(uint32_t type, MapDataForm form, bool names = false);

struct ContentMapChunk {
  uint32_t type = 0;
  MapDataForm form = MapDataForm::Bloated;
  ContentBytes data;  // empty: no data chunk
  // The type's file-name list, written when non-empty.
  std::vector<std::u16string> names;
  uint32_t namesSignature = CONTENT_MAP_NAMES_SIGNATURE;
};

struct ContentMapFile {
  uint32_t container = 3;  // 3 client maps, 1 the others
  MapDataForm form = MapDataForm::Bloated;
  bool header = true;         // the header chunk (type 0) in `form`
  uint32_t headerVersion = 3;
  std::vector<ContentMapChunk> chunks;
};

// A chunk of the packed (Stripped) form with its data and name list.
ContentMapChunk ContentMapPackedChunk(uint32_t type, ContentBytes data, std::vector<std::u16string> names = {});

// The chunked file. Empty on a container type the chunked-file writer refuses.
ContentBytes ContentMapFileBytes(const ContentMapFile& file);

// The header's payload: magic and version.
ContentBytes ContentMapHeaderPayload(uint32_t version);
// A file-name list's payload: signature, version 1, the zero-terminated names.
ContentBytes ContentMapNamesPayload(const std::vector<std::u16string>& names,
                                    uint32_t signature = CONTENT_MAP_NAMES_SIGNATURE);

// ---- Object blocks -----------------------------------------------------------------

// Writes an object's block of sub-chunks in one form: payloads of known size
// with their length up front, others between Begin and End with the length
// patched afterwards; Finish closes the block with the end sub-chunk.
class ContentMapBlock {
 public:
  explicit ContentMapBlock(MapDataForm form);
  void Sub(uint32_t id, const ContentBytes& payload);
  void Begin(uint32_t id);
  void Put(const ContentBytes& bytes);
  void End();
  ContentBytes Finish();

 private:
  MapDataForm form_;
  Array<uint8_t> out_;
  uint32_t lengthOffset_ = 0;
  bool open_ = false;
};

// ---- Map parameters, mission data and lights -----------------------------------------

// The name an archive map is loaded under: the file id's encoded name.
std::u16string ContentMapArchiveName(uint32_t fileId);

struct ContentMapParams {
  uint32_t magic = 0x5943EEEF;
  uint32_t version = 2;
  float x0 = -3072, y0 = -3072, x1 = 3072, y1 = 3072;
  uint32_t flags = 0x03000000;
  std::array<uint32_t, 4> guid{};  // as the map should read it
};
// The parameters payload, the guid scrambled for the map's file name (an
// archive map's encoded name or a disk path).
ContentBytes ContentMapParamsPayload(const ContentMapParams& params, const std::u16string& fileName);

struct ContentMissionPoint {
  int32_t x = 0, y = 0;
  int8_t facing = 0;  // steps of 2π / 254
  uint32_t value = 0;
};
struct ContentMission {
  uint32_t magic = 0x40010020;
  uint32_t version = 10;
  std::array<float, 3> eye{0, 0, -7000};
  std::array<float, 3> target{0, 1, 0};
  std::vector<ContentMissionPoint> lists[2];
  std::vector<std::array<float, 2>> spots;  // list 2
};
ContentBytes ContentMapMissionPayload(const ContentMission& mission);

struct ContentMapLight {
  int32_t x = 0, y = 0, z = 0;
  uint32_t range1 = 0, range2 = 0;
  std::array<uint8_t, 3> color{};  // blue, green, red
  uint8_t intensity = 128;          // code: code x 0.234375 - 30
};
struct ContentMapLights {
  uint32_t magic = 0x4554494C;
  uint32_t version = 2;
  std::vector<ContentMapLight> lights;
  int32_t count = -1;  // the count written; -1: the number of lights
};
ContentBytes ContentMapLightPayload(const ContentMapLights& lights);

// ---- Water -----------------------------------------------------------------------------

// The water chunk's payload: version, then the high-resolution reflection flag byte.
ContentBytes ContentMapWaterPayload(uint8_t highRes, uint32_t version = 1);
// `count` distinct pattern frame names for the water chunk's name list.
std::vector<std::u16string> ContentMapWaterNames(uint32_t count);

// ---- Whole maps ------------------------------------------------------------------------

// A client map (kind 0) in `form` as the map named `fileName` reads it: the
// header, the parameters, the mission data and a light chunk, each given or
// the forge's default; the other types are left to their chunk writers.
struct ContentClientMap {
  ContentMapParams params;
  ContentMission mission;
  ContentMapLights lights;
};
ContentMapFile ContentMapClient(MapDataForm form, const std::u16string& fileName, const ContentClientMap& map = {});

// The two streams of an archive map entry: 0 the packed map, 1 the map as
// its expansion writes it when every type is copied (no expansion step writes
// anything of its own for these chunks), both read under the id's name.
struct ContentMapEntry {
  ContentBytes packed, expanded;
};
ContentMapEntry ContentMapArchiveEntry(uint32_t fileId, const ContentClientMap& map = {});
