// Map parameters and mission data read from payloads made by the map forge.
#include "Engine/Map/MapParamsApi.h"

#include "Engine/Model/MdlApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/ContentMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Most tests forge and import under this one name, because the stored guid is scrambled with the
// file name and reads back only when both sides agree on it.
const std::u16string kDiskName = u"maps/Quellbrook.map";

bool Import(MapParams* params, const ContentBytes& bytes, const std::u16string& name = kDiskName) {
  return MapParamsImport(params, name.c_str(), uint32_t(bytes.size()), bytes.data());
}

// Gives every byte a known non-zero pattern, so a field that an import wrongly touches, or that an
// initialiser forgets, shows up afterwards.
MapParams Sentinel() {
  MapParams p;
  std::memset(&p, 0xCD, sizeof p);
  return p;
}

// Compares raw bytes rather than fields, so a refused import that wrote even one member before
// giving up is caught.
bool SameBytes(const MapParams& a, const MapParams& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(MapParamsTest, ImportChecksSizeMagicAndVersion) {
  struct Case {
    const char* name;
    uint32_t magic, version;
    int trim;  // bytes cut from the end (negative: extra bytes)
    bool ok;
  };
  // trim counts back from the 41-byte payload: 1 leaves 40 bytes, 41 leaves none, and -3 appends
  // three bytes, giving 44. Extra bytes are accepted, missing ones are not, and only version 2
  // passes.
  const Case cases[] = {
      {"41 bytes, version 2", 0x5943EEEF, 2, 0, true},
      {"longer payload", 0x5943EEEF, 2, -3, true},
      {"40 bytes", 0x5943EEEF, 2, 1, false},
      {"empty", 0x5943EEEF, 2, 41, false},
      {"version 1", 0x5943EEEF, 1, 0, false},
      {"version 3", 0x5943EEEF, 3, 0, false},
      {"another magic", 0x5943EEEE, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentMapParams forged;
    forged.magic = c.magic;
    forged.version = c.version;
    // The four edges all differ, so a swapped pair would fail the comparison below. The map is
    // 15360 units, or five blocks of 3072, on each side.
    forged.x0 = -6144;
    forged.y0 = -3072;
    forged.x1 = 9216;
    forged.y1 = 12288;
    forged.guid = {1, 2, 3, 4};
    ContentBytes bytes = ContentMapParamsPayload(forged, kDiskName);
    // The trims in the table are only right for this size; if the forged payload grows, the "40
    // bytes" and "empty" cases no longer test what they say.
    ASSERT_EQ(bytes.size(), 41u);
    if (c.trim >= 0) bytes.resize(bytes.size() - size_t(c.trim));
    else bytes.insert(bytes.end(), size_t(-c.trim), 0xEE);
    // An exact-size copy: AddressSanitizer sees a read past the payload.
    std::vector<uint8_t> exact(bytes);
    MapParams params = Sentinel();
    EXPECT_EQ(MapParamsImport(&params, kDiskName.c_str(), uint32_t(exact.size()), exact.data()), c.ok);
    if (!c.ok) {
      // A refusal must leave the caller's struct as it was, not half filled.
      EXPECT_TRUE(SameBytes(params, Sentinel()));
      continue;
    }
    EXPECT_EQ(params.bounds, (MapRect{-6144, -3072, 9216, 12288}));
    EXPECT_EQ(params.guid, (MapGuid{{1, 2, 3, 4}}));
  }
}

// Bounds are read only when they can be a map's: numbers, ordered, at most
// 128 blocks across and within 128 blocks of the origin. The terrain, the
// partitions and the groundcover windows are sized from them.
TEST(MapParamsTest, ImportRefusesBoundsThatAreNoMaps) {
  // 128 blocks of 3072 units are 393216 units, which a float holds exactly, so a bound one unit
  // over the limit is still a distinct value.
  constexpr float kMax = 128 * 3072.0f, kNan = NAN, kInf = INFINITY;
  struct Case {
    const char* name;
    MapRect bounds;
    bool ok;
  };
  // Extent and distance are separate limits. "too tall" keeps both y edges on the 393216 limit but
  // spans 786432, while "far from the origin" is one block wide and fails because x1 is 396288.
  // "no area" shows that equal edges count as unordered.
  const Case cases[] = {
      {"the largest map, centred", {-kMax / 2, -kMax / 2, kMax / 2, kMax / 2}, true},
      {"the largest map, at the edge", {-kMax, 0, 0, kMax}, true},
      {"one block, not whole blocks", {10, 20, 3082.5f, 3092}, true},
      {"not a number", {-3072, kNan, 3072, 3072}, false},
      {"not a number, right", {-3072, -3072, kNan, 3072}, false},
      {"infinite", {-kInf, -3072, 3072, 3072}, false},
      {"inverted", {3072, -3072, -3072, 3072}, false},
      {"inverted in y", {-3072, 3072, 3072, -3072}, false},
      {"no area", {-3072, 0, 3072, 0}, false},
      {"one unit too wide", {-kMax / 2, 0, kMax / 2 + 1, 3072}, false},
      {"too tall", {0, -kMax, 3072, kMax}, false},
      {"far from the origin", {kMax, 0, kMax + 3072, 3072}, false},
      {"a float's largest", {-3.4e38f, -3072, 3072, 3072}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentMapParams forged;
    forged.x0 = c.bounds.x0;
    forged.y0 = c.bounds.y0;
    forged.x1 = c.bounds.x1;
    forged.y1 = c.bounds.y1;
    LogLines log;
    MapParams params = Sentinel();
    EXPECT_EQ(Import(&params, ContentMapParamsPayload(forged, kDiskName)), c.ok);
    if (c.ok) {
      EXPECT_EQ(params.bounds, c.bounds);
    } else {
      EXPECT_TRUE(SameBytes(params, Sentinel()));
      EXPECT_TRUE(log.Has("Map parameters: bounds")) << testing::PrintToString(log.Lines());
    }
  }
}

// The format sits in the top byte of the flags. With none stored the import puts in format 1, so
// 0x00000007 becomes 0x01000007. A stored format 3 gains bit 0x20, and the other stored values
// here pass unchanged.
TEST(MapParamsTest, FormatByteSetsTheFormatBitAndTheShaderMode) {
  struct Case {
    uint32_t stored, expected, shaderMode;
  };
  // The shader mode follows a format the import sets; a stored format is
  // left to the map loader, so the mode before the import stays.
  const Case cases[] = {
      {0x00000000, 0x01000000, 0},
      {0x00000007, 0x01000007, 0},
      {0x01000000, 0x01000000, 7},
      {0x02000001, 0x02000001, 7},
      {0x03000000, 0x03000020, 7},
      {0x04000020, 0x04000020, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.stored);
    // The mode outlives each import, so it is primed every time with 7, a value no case expects
    // the import to set. Reading 7 afterwards proves the import left it alone.
    MdlTexSetShaderMode(7);
    ContentMapParams forged;
    forged.flags = c.stored;
    MapParams params{};
    ASSERT_TRUE(Import(&params, ContentMapParamsPayload(forged, kDiskName)));
    EXPECT_EQ(params.flags, c.expected);
    EXPECT_EQ(MdlTexGetShaderMode(), c.shaderMode);
  }
  MapParams params{};
  // The order alternates between formats on either side of 3, so the expected mode flips 1, 0, 1,
  // 0 and a call that fails to update it cannot pass on a leftover value.
  for (uint32_t format : {3u, 1u, 4u, 0u}) {
    MapParamsSetFormat(&params, format);
    EXPECT_EQ(MapParamsGetFormat(params), format);
    EXPECT_EQ(MdlTexGetShaderMode(), format >= 3 ? 1u : 0u) << format;
  }
  // The mode is shared state outside the params; it is put back so that later tests do not inherit
  // it.
  MdlTexSetShaderMode(0);
}

TEST(MapParamsTest, GuidIsUnscrambledWithTheMapsFileName) {
  const std::array<uint32_t, 4> guid = {0x12345678, 0x9ABCDEF0, 0, 0xFFFFFFFF};
  const std::u16string archive = ContentMapArchiveName(0x00012345);
  // The payload is scrambled and read with the same name each time, down to a name of a single
  // character.
  for (const std::u16string& name : {archive, kDiskName, std::u16string(u"A")}) {
    ContentMapParams forged;
    forged.guid = guid;
    MapParams params{};
    ASSERT_TRUE(Import(&params, ContentMapParamsPayload(forged, name), name));
    EXPECT_EQ(params.guid, (MapGuid{{guid[0], guid[1], guid[2], guid[3]}}));
  }
  // One stored guid under two names reads as two guids.
  const ContentBytes stored = ContentMapParamsPayload({}, kDiskName);
  MapParams a{}, b{};
  ASSERT_TRUE(Import(&a, stored, kDiskName));
  ASSERT_TRUE(Import(&b, stored, u"maps/Other.map"));
  EXPECT_NE(a.guid, b.guid);
  // Names differing only in case are one map.
  MapParams c{};
  ASSERT_TRUE(Import(&c, stored, u"MAPS/QUELLBROOK.MAP"));
  EXPECT_EQ(a.guid, c.guid);
  // An empty name trips an assertion instead of returning false like a bad payload.
  EXPECT_XQ_ASSERT(Import(&c, stored, u""), "file name");
}

TEST(MapParamsTest, CenteredBoundsAndInit) {
  struct Case {
    float width, height;
    MapRect bounds;
  };
  // The split falls on whole blocks, with the odd block going to the positive side: 9216 is three
  // blocks, one below zero and two above, giving -3072 to 6144. Five blocks split into two and
  // three.
  const Case cases[] = {
      {6144, 6144, {-3072, -3072, 3072, 3072}},
      {9216, 9216, {-3072, -3072, 6144, 6144}},
      {3072, 15360, {0, -6144, 3072, 9216}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(MapParamsCenteredBounds(c.width, c.height), c.bounds) << c.width;
  EXPECT_XQ_ASSERT(MapParamsCenteredBounds(100, 6144), "whole number of blocks");
  EXPECT_XQ_ASSERT(MapParamsCenteredBounds(6144, 6145), "whole number of blocks");

  MdlTexSetShaderMode(0);
  // Starting from the filled pattern proves that the initialiser writes these fields itself rather
  // than relying on zeroed memory.
  MapParams params = Sentinel();
  MapParamsInit(&params, 6144, 6144);
  EXPECT_EQ(params.bounds, (MapRect{-3072, -3072, 3072, 3072}));
  // Format 3 in the top byte plus bit 0x20. Unlike an import of a stored format 3, this also moves
  // the shader mode, to 1.
  EXPECT_EQ(params.flags, 0x03000020u);
  EXPECT_EQ(params.guid, MapGuid{});
  EXPECT_EQ(MdlTexGetShaderMode(), 1u);
  MdlTexSetShaderMode(0);
}

// ---- Mission data ------------------------------------------------------------------

bool Import(MapMission* mission, const ContentBytes& bytes) {
  // The copy ends where the payload ends, so a memory checker can catch a read beyond it.
  std::vector<uint8_t> exact(bytes);
  return MapMissionImport(mission, uint32_t(exact.size()), exact.data());
}

// The lists hold three, one and two records, so mixing them up changes a count. The third list is
// filled from spots, which carry only x and y.
ContentMission ThreeLists() {
  ContentMission m;
  m.eye = {10, 20, -30};
  m.target = {1, 2, 3};
  m.lists[0] = {{100, -200, 127, 7}, {-5, 6, -127, 0xFFFFFFFF}, {0, 0, 0, 0}};
  m.lists[1] = {{1, 2, 63, 9}};
  m.spots = {{1.5f, -2.5f}, {3.25f, 4.0f}};
  return m;
}

TEST(MapMissionTest, ImportReadsCameraListsAndFacings) {
  MapMission mission;
  MapMissionInit(&mission);
  ASSERT_TRUE(Import(&mission, ContentMapMissionPayload(ThreeLists())));
  EXPECT_EQ(mission.eye.x, 10);
  EXPECT_EQ(mission.eye.z, -30);
  EXPECT_EQ(mission.target.y, 2);
  // The all-zero third record counts like the others; it does not end the list.
  ASSERT_EQ(mission.lists[0].Count(), 3u);
  const MapMissionEntry& first = mission.lists[0][0];
  EXPECT_EQ(first.x, 100);
  EXPECT_EQ(first.y, -200);
  EXPECT_NEAR(first.facing, 3.1416, 1e-4);
  EXPECT_EQ(first.value, 7u);
  EXPECT_NEAR(mission.lists[0][1].facing, -3.1416, 1e-4);
  EXPECT_EQ(mission.lists[0][1].value, 0xFFFFFFFFu);
  // A stored facing is scaled by 2 pi / 254, so 127 is half a turn and 63 is about 1.5584, just
  // under a quarter. The tight tolerance would expose a divisor of 256, which gives about 1.5463.
  EXPECT_NEAR(mission.lists[1][0].facing, 63 * 2 * std::numbers::pi / 254, 1e-6);
  ASSERT_EQ(mission.lists[2].Count(), 2u);
  EXPECT_EQ(mission.lists[2][1].x, 3.25f);
  EXPECT_EQ(mission.lists[2][1].y, 4.0f);
  // Spots store neither facing nor value, so the import has to supply zeros.
  EXPECT_EQ(mission.lists[2][1].facing, 0);
  EXPECT_EQ(mission.lists[2][1].value, 0u);
}

TEST(MapMissionTest, ListsCutShortKeepTheirWholeRecords) {
  const ContentBytes whole = ContentMapMissionPayload(ThreeLists());
  // 29 header bytes, list 0 (2 + 3 x 13), list 1 (2 + 13), list 2 (2 + 2 x 8).
  struct Case {
    size_t size;
    uint32_t counts[3];
  };
  // Each size is a prefix of the 103-byte payload. 31 + 13 holds list 0's count and one of its
  // three records, so one is kept. The 102-byte case loses a single byte and with it the whole
  // second spot.
  const Case cases[] = {
      {29, {0, 0, 0}},           // no list count at all
      {30, {0, 0, 0}},           // half a count
      {31 + 12, {0, 0, 0}},      // one byte short of the first record
      {31 + 13, {1, 0, 0}},
      {31 + 39 + 1, {3, 0, 0}},  // list 1's count cut
      {31 + 39 + 2 + 13 + 2 + 15, {3, 1, 1}},
      {whole.size(), {3, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    MapMission mission;
    MapMissionInit(&mission);
    // The 29 header bytes are enough for success; a cut inside the lists shortens them but does
    // not refuse the payload.
    ASSERT_TRUE(Import(&mission, ContentBytes(whole.begin(), whole.begin() + long(c.size))));
    EXPECT_EQ(mission.eye.y, 20);
    // Initialisation leaves one entry in each list, so a count of 0 shows that an accepted import
    // clears the default even where the list's own count is missing.
    for (uint32_t list = 0; list < 3; ++list) EXPECT_EQ(mission.lists[list].Count(), c.counts[list]) << list;
  }
}

TEST(MapMissionTest, RefusedPayloadsLeaveTheDefaults) {
  ContentMission wrongMagic = ThreeLists();
  // Flipping the lowest bit gives a wrong magic whatever the right one is.
  wrongMagic.magic ^= 1;
  ContentMission wrongVersion = ThreeLists();
  wrongVersion.version = 9;
  const ContentBytes whole = ContentMapMissionPayload(ThreeLists());
  // 28 bytes is one short of the header, the largest size still refused for its length.
  for (const ContentBytes& bytes : {ContentBytes(whole.begin(), whole.begin() + 28), ContentMapMissionPayload(wrongMagic),
                                    ContentMapMissionPayload(wrongVersion)}) {
    MapMission mission;
    MapMissionInit(&mission);
    EXPECT_FALSE(Import(&mission, bytes));
    for (const Array<MapMissionEntry>& list : mission.lists) {
      // The single zero entry is the default from initialisation. It must survive a refusal,
      // whereas an accepted payload replaces it.
      ASSERT_EQ(list.Count(), 1u);
      EXPECT_EQ(list[0].x, 0);
      EXPECT_EQ(list[0].facing, 0);
      EXPECT_EQ(list[0].value, 0u);
    }
    EXPECT_EQ(mission.eye.x, 0);
    EXPECT_EQ(mission.eye.y, 0);
    // The forged camera has other values, so these defaults also show that nothing was copied
    // before the refusal.
    EXPECT_EQ(mission.eye.z, -7000);
    EXPECT_EQ(mission.target.x, 0);
    EXPECT_EQ(mission.target.y, 1);
    EXPECT_EQ(mission.target.z, 0);
  }
}

}  // namespace
