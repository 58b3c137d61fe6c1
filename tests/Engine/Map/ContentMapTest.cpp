// The map forge's own checks: its files open with the chunked-file reader
// and hold every chunk under the id the map format gives it; its blocks and
// payloads put each field at its stored offset.
#include "support/content/ContentMap.h"

#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RiffApi.h"
#include "Base/rtl/StrApi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the bytes because many of the offsets read here are not multiples of 4. There is no
// bounds check; callers assert the size first.
uint32_t U32At(const ContentBytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Copies the chunk before releasing it. A missing chunk and one of length 0 both come back empty,
// so an empty result does not tell them apart.
ContentBytes ChunkOf(HRiff riff, uint32_t id) {
  uint32_t length = 0;
  const auto* data = static_cast<const uint8_t*>(RiffFindChunk(riff, id, &length));
  if (!data) return {};
  ContentBytes bytes(data, data + length);
  RiffReleaseChunk(riff, id);
  return bytes;
}

// A chunk id combines the form in the top digit (0 raw, 1 stripped, 2 bloated), the bit 0x01000000
// for names, and the type in the low bits. Names of the stripped type 0xF thus sit under
// 0x1100000F.
TEST(ContentMapTest, FilesHoldEveryChunkUnderItsMapId) {
  const ContentBytes params = ContentMapParamsPayload({}, u"maps/a.map");
  const ContentBytes mission = ContentMapMissionPayload({});
  const ContentBytes lights = ContentMapLightPayload({});
  for (uint32_t container : {3u, 1u}) {
    SCOPED_TRACE(container);
    ContentMapFile file;
    file.container = container;
    file.form = MapDataForm::Bloated;
    file.headerVersion = 5;
    file.chunks = {
        {CONTENT_MAP_PARAMS, MapDataForm::Bloated, params, {}},
        {CONTENT_MAP_MISSION, MapDataForm::Raw, mission, {u"a.tex", u"B"}, CONTENT_MAP_NAMES_SIGNATURE_ALT},
        {CONTENT_MAP_LIGHT, MapDataForm::Stripped, lights, {u"x"}},
        {2, MapDataForm::Bloated, {}, {u"only names"}},
    };
    const ContentBytes bytes = ContentMapFileBytes(file);
    ASSERT_EQ(RiffGetFileType(uint32_t(bytes.size()), bytes.data()), container);
    HRiff riff = RiffOpen(0, uint32_t(bytes.size()), bytes.data());
    ASSERT_NE(riff, nullptr);

    // The header is type 0 in the form of the file itself, here bloated.
    const ContentBytes header = ChunkOf(riff, 0x20000000);
    ASSERT_EQ(header.size(), 8u);
    EXPECT_EQ(U32At(header, 0), 0x39871124u);
    EXPECT_EQ(U32At(header, 4), 5u);
    EXPECT_EQ(ChunkOf(riff, 0x2000000C), params);
    EXPECT_EQ(ChunkOf(riff, 0x00000007), mission);
    EXPECT_EQ(ChunkOf(riff, 0x1000000F), lights);

    const ContentBytes names = ChunkOf(riff, 0x01000007);
    // Four signature bytes, low byte first, then a byte 1, then each name in 16-bit units with its
    // own terminator.
    const ContentBytes expectedNames = {0x24, 0x11, 0x98, 0x76, 1, 'a', 0, '.', 0, 't', 0, 'e', 0, 'x', 0, 0, 0, 'B', 0, 0, 0};
    EXPECT_EQ(names, expectedNames);
    const ContentBytes lightNames = ChunkOf(riff, 0x1100000F);
    EXPECT_EQ(lightNames, (ContentBytes{0x30, 0x98, 0x93, 0x29, 1, 'x', 0, 0, 0}));
    // The 10 characters and their terminator make 11 units of 2 bytes after the 5-byte prefix.
    EXPECT_EQ(ChunkOf(riff, 0x21000002).size(), 5u + 2 * 11);
    // Nothing under the other forms, the names bit of types without names, or a missing data chunk.
    for (uint32_t id : {0x0000000Cu, 0x1000000Cu, 0x2100000Cu, 0x20000007u, 0x20000002u, 0x00000000u}) {
      EXPECT_TRUE(ChunkOf(riff, id).empty()) << std::hex << id;
    }
    HandleClose(riff);
  }
  ContentMapFile bad;
  // An unknown container yields no bytes at all.
  bad.container = 9;
  EXPECT_TRUE(ContentMapFileBytes(bad).empty());
}

// A block is an id, a 4-byte length and the data, closed by id 255 with length 0. The stripped
// form leaves out every length, also the closing one.
TEST(ContentMapTest, BlocksInEveryForm) {
  struct Case {
    MapDataForm form;
    ContentBytes expected;
  };
  const Case cases[] = {
      {MapDataForm::Raw, {1, 2, 0, 0, 0, 0xA, 0xB, 9, 3, 0, 0, 0, 0xC, 0xD, 0xE, 255, 0, 0, 0, 0}},
      {MapDataForm::Bloated, {1, 2, 0, 0, 0, 0xA, 0xB, 9, 3, 0, 0, 0, 0xC, 0xD, 0xE, 255, 0, 0, 0, 0}},
      {MapDataForm::Stripped, {1, 0xA, 0xB, 9, 0xC, 0xD, 0xE, 255}},
  };
  for (const Case& c : cases) {
    ContentMapBlock block(c.form);
    block.Sub(1, {0xA, 0xB});
    // The two Put calls form one sub-block, so its length 3 is the sum of both.
    block.Begin(9);
    block.Put({0xC});
    block.Put({0xD, 0xE});
    block.End();
    EXPECT_EQ(block.Finish(), c.expected) << uint32_t(c.form);
  }
}

TEST(ContentMapTest, PayloadFieldsSitAtTheirOffsets) {
  ContentMapParams p;
  p.x0 = -1.5f;
  p.y1 = 2.0f;
  p.flags = 0x04000001;
  p.guid = {5, 6, 7, 8};
  const std::u16string name = ContentMapArchiveName(0x10203);
  ASSERT_EQ(name.size(), 2u);
  const ContentBytes params = ContentMapParamsPayload(p, name);
  // 4 + 1 bytes, four floats, the flags and the 16-byte guid add up to 41.
  ASSERT_EQ(params.size(), 41u);
  EXPECT_EQ(U32At(params, 0), 0x5943EEEFu);
  EXPECT_EQ(params[4], 2);
  float x0, y1;
  std::memcpy(&x0, params.data() + 5, 4);
  std::memcpy(&y1, params.data() + 17, 4);
  EXPECT_EQ(x0, -1.5f);
  EXPECT_EQ(y1, 2.0f);
  EXPECT_EQ(U32At(params, 21), 0x04000001u);
  // The guid is stored XORed with a key made from the archive name, so the same key undoes it. A
  // different name would give other stored bytes.
  const uint32_t key = StrHashIW(name.c_str()) ^ (StrHashIW(name.c_str() + 1) << 1);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(U32At(params, 25 + 4 * i) ^ key, 5 + i);

  ContentMission m;
  m.lists[1] = {{-2, 3, -127, 0xAABBCCDD}};
  m.spots = {{1.0f, 2.0f}};
  const ContentBytes mission = ContentMapMissionPayload(m);
  // 29 fixed bytes, then each list as a 2-byte count and its entries: an empty list, one entry of
  // 13 bytes, one spot of 8.
  ASSERT_EQ(mission.size(), 29u + 2 + (2 + 13) + (2 + 8));
  EXPECT_EQ(U32At(mission, 0), 0x40010020u);
  EXPECT_EQ(mission[4], 10);
  EXPECT_EQ(mission[29] | mission[30] << 8, 0);  // list 0 empty
  EXPECT_EQ(mission[31], 1);
  // The entry starts behind its count at 33; two 4-byte values put the single signed byte at 41
  // and the last field at 42.
  EXPECT_EQ(U32At(mission, 33), uint32_t(-2));
  EXPECT_EQ(mission[41], uint8_t(-127));
  EXPECT_EQ(U32At(mission, 42), 0xAABBCCDDu);
  EXPECT_EQ(mission[46], 1);

  ContentMapLights l;
  l.lights = {{-1, 2, 3, 10, 20, {0x11, 0x22, 0x33}, 0x44}};
  // Deliberately unlike the one light supplied: the payload must store the given count, not the
  // length of the list.
  l.count = 7;
  const ContentBytes light = ContentMapLightPayload(l);
  // A 7-byte head and 24 bytes per light: five 4-byte values, three colour bytes and a last byte.
  ASSERT_EQ(light.size(), 7u + 24);
  EXPECT_EQ(ContentBytes(light.begin(), light.begin() + 4), (ContentBytes{'L', 'I', 'T', 'E'}));
  EXPECT_EQ(light[5] | light[6] << 8, 7);
  EXPECT_EQ(U32At(light, 7), uint32_t(-1));
  EXPECT_EQ(U32At(light, 19), 10u);
  EXPECT_EQ(U32At(light, 23), 20u);
  EXPECT_EQ(ContentBytes(light.begin() + 27, light.end()), (ContentBytes{0x11, 0x22, 0x33, 0x44}));
}

}  // namespace
