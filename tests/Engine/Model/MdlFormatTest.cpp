// Vertex formats of geosets, and record fields read and written in place.
#include "Engine/Model/MdlApi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MdlFormat, CompactVertexCodesGiveRendererCodesAndSizes) {
  struct Case {
    uint32_t compact;
    uint32_t renderer;
    uint32_t size;
  };
  const Case cases[] = {
      {0x0015, 0x0105, 32},  // position, normal, one texture set
      {0x0017, 0x0107, 36},  // with the group index
      {0x0035, 0x0305, 40},  // two sets
      {0x0FF5, 0xFF05, 88},  // all eight sets
      {0x1015, 0x0115, 44},  // second unit vector
      {0x3015, 0x0135, 56},  // and the third
      {0x0009, 0x0009, 16},  // the colour word models never produce
      {0xC015, 0x0105, 32},  // the two top bits are dropped
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.compact);
    EXPECT_EQ(MdlVertexFormat(k.compact), k.renderer);
    EXPECT_EQ(MdlVertexSize(k.compact), k.size);
    EXPECT_EQ(GrFvfVertexSize(k.renderer & ~0x8u) + ((k.renderer & 0x8) ? 4 : 0), k.size);
  }
  EXPECT_EQ(MdlCompactFormat(0, false, false, false), 0x0005u);
  EXPECT_EQ(MdlCompactFormat(1, false, false, false), 0x0015u);
  EXPECT_EQ(MdlCompactFormat(3, true, true, true), 0x3077u);
}

TEST(MdlFormat, FieldsAreReadAndWrittenAtTheirOffsetsUnaligned) {
  std::vector<uint8_t> rec(MdlSequence::SIZE + 1, 0);
  uint8_t* at = rec.data() + 1;  // the record starts on an odd address
  MdlPut(at, MdlSequence::id, 0x11223344u);
  MdlPut(at, MdlSequence::loopStart, 0xA0B0C0D0u);
  MdlPut(at, MdlSequence::extra, 7u);
  EXPECT_EQ(rec[2], 0x44);
  EXPECT_EQ(rec[5], 0x11);
  EXPECT_EQ(rec[16], 0xD0);
  EXPECT_EQ(rec[20], 7);
  EXPECT_EQ(MdlGet(at, MdlSequence::id), 0x11223344u);
}

TEST(MdlFormat, ClothHeadWithALargerReducedMeshIsRefused) {
  uint8_t head[MdlClothHead::SIZE] = {};
  MdlPut(head, MdlClothHead::vertexCount, uint16_t(4));
  MdlPut(head, MdlClothHead::reducedVertexCount, uint16_t(5));
  uint64_t size = 0;
  EXPECT_FALSE(MdlClothRecordSize(head, &size));
  // Without a reduced mesh the count is not used.
  MdlPut(head, MdlClothHead::flags, uint8_t(MDL_CLOTH_NO_REDUCED_MESH));
  ASSERT_TRUE(MdlClothRecordSize(head, &size));
  EXPECT_EQ(size, 46u + 4 * 12);
}

}  // namespace
