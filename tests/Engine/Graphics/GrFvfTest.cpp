// Vertex formats: sizes, format construction, packing, the conversion (the
// registered fast paths against the generic path, and the generic path's
// rules), the texture-coordinate transform and the plane-depth callback.
#include "Engine/Graphics/GrGeoInternal.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Checks vertex formats as bit masks whose set bits name the components a vertex holds, laid out
// in ascending bit order. Sizes and masks are tested first; then random vertices go through
// ConvertFvf and through GrFvfConvertGeneric, and the two outputs must be equal byte for byte. The
// rules of the generic route are then pinned with hand-worked vertices, which makes it a sound
// reference for the fast paths. Expected vertices are written as 32-bit words, with floats given
// by their bit pattern through F, so comparisons are exact and tell -0 from +0.
uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }

TEST(GrFvf, SizeIsTheSumOfTheComponentsForEveryCode) {
  // Indexed by bit: position, palette index, normal, colour, tangent, binormal, packed frame, a
  // bit without data, then eight texture sets of two floats. 0x105 is thus 12 + 12 + 8 = 32 bytes.
  const uint32_t bytes[16] = {12, 4, 12, 4, 12, 12, 12, 0, 8, 8, 8, 8, 8, 8, 8, 8};
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    uint32_t sum = 0;
    for (uint32_t bit = 0; bit < 16; ++bit) sum += (code >> bit & 1) * bytes[bit];
    ASSERT_EQ(GrFvfVertexSize(code), sum) << std::hex << code;
  }
}

TEST(GrFvf, MakeFormatAndTexSets) {
  // One transform needs no palette index, more than one sets bit 1: three transforms give 0x3, one
  // gives 0x1. Two sets with a normal give 0x305 and 12 + 12 + 16 = 40 bytes; the last case is 12
  // + 4 + 12 + 64 = 92.
  struct Case {
    int normal;
    uint32_t sets, transforms, format, size;
  } cases[] = {{1, 2, 1, 0x305, 40}, {0, 0, 3, 0x3, 16}, {0, 0, 1, 0x1, 12}, {1, 8, 2, 0xFF07, 92}};
  for (const Case& c : cases) {
    uint32_t format = 0, size = 0;
    GrFvfMakeFormat(c.normal, c.sets, c.transforms, &format, &size);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(GrFvfTexSetCount(format), c.sets);
  }
  // A gap below the highest set still counts as a set and is laid out.
  EXPECT_EQ(GrFvfTexSetCount(0x401), 3u);
  // Bits above 15 are dropped and the gap is filled: the highest set in 0x401 is 2, so sets 0 to 2
  // appear in the result.
  EXPECT_EQ(GrFvfRunFormat(0x30401), 0x701u);
}

TEST(GrFvf, PackedVector) {
  struct Case {
    float c;
    uint32_t byte;
  } cases[] = {{-1, 0}, {0, 128}, {0.5f, 191}, {1, 255}};
  // The values fit (c + 1) x 127.5 rounded to nearest: 0.5 gives 191.25 and so 191. The
  // multiplication repeats the byte in the low three bytes and leaves the top one 0.
  for (const Case& c : cases) EXPECT_EQ(GrFvfPackVector({c.c, c.c, c.c}), c.byte * 0x010101u) << c.c;
  const uint32_t word = GrFvfPackVector({1, 0, 0});
  // Shifts take the word apart from the top, so the check does not depend on the byte order of the
  // machine. The first component ends up in bits 16 to 23.
  const uint8_t msbFirst[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
  EXPECT_EQ(std::vector<uint8_t>(msbFirst, msbFirst + 4), (std::vector<uint8_t>{0, 255, 128, 128}));
}

// ---- The fast paths against the generic path -------------------------------------------
struct Key {
  // The source comes first here, while GrFvfFindFastPath takes the destination first; swapping
  // them selects a different conversion.
  uint32_t src, dst, transform;
};
// Written out here, apart from the registry, so a missing or extra
// registration shows.
const Key kKeys[] = {
    {0x5, 0x1, 0},     {0x1, 0x5, 0},     {0x7, 0x5, 1},     {0x105, 0x101, 0}, {0x101, 0x105, 0},
    {0x105, 0x105, 1}, {0x103, 0x101, 1}, {0x107, 0x105, 1}, {0x305, 0x301, 0}, {0x705, 0x701, 0},
    {0xF05, 0xF01, 0}, {0x301, 0x305, 0}, {0x701, 0x705, 0}, {0xF01, 0xF05, 0}, {0x305, 0x305, 1},
    {0x705, 0x705, 1}, {0xF05, 0xF05, 1}, {0x307, 0x305, 1}, {0x707, 0x705, 1}, {0xF07, 0xF05, 1},
    {0x105, 0x5, 0},   {0x305, 0x5, 0},   {0x705, 0x5, 0},   {0xF05, 0x5, 0},   {0x107, 0x5, 1},
    {0x307, 0x5, 1},   {0x707, 0x5, 1},   {0xF07, 0x5, 1},   {0x105, 0x705, 0}, {0x105, 0x705, 1},
    {0x305, 0x705, 0}, {0x305, 0x705, 1}, {0x305, 0x105, 0}, {0x305, 0x105, 1}, {0x135, 0x141, 0},
    {0x335, 0x341, 0}, {0x337, 0x341, 1}, {0x337, 0x343, 0}, {0x735, 0x741, 0}, {0x737, 0x741, 1},
    {0x737, 0x743, 0}, {0xF35, 0xF41, 0}, {0xF37, 0xF41, 1}, {0xF37, 0xF43, 0},
};

// Random vertices of a format: directions in -1..1 (packing needs them),
// palette indices below 256, anything in the other words.
std::vector<uint8_t> RandomVertices(uint32_t format, uint32_t count, std::mt19937& rng) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; ++i) {
    // Components are written in ascending bit order, the order in which a vertex stores them. Bit
    // 7 has size 0 and adds no words.
    for (uint32_t bit = 0; bit < 16; ++bit) {
      if (!(format >> bit & 1)) continue;
      const uint32_t mask = 1u << bit;
      const uint32_t words = GrFvfVertexSize(mask) / 4;
      for (uint32_t w = 0; w < words; ++w) {
        uint32_t word = rng();
        // Indices stay below 256 because RandomTransforms makes exactly that many matrices.
        // Positions are spread over -50 to 50, while colours and packed frames keep arbitrary
        // bits.
        if (mask == GR_FVF_PALETTE) word %= 256;
        else if (mask != GR_FVF_COLOR && mask != GR_FVF_PACKED_FRAME) word = F(unit(rng) * (mask == 1 ? 50 : 1));
        out.insert(out.end(), reinterpret_cast<uint8_t*>(&word), reinterpret_cast<uint8_t*>(&word) + 4);
      }
    }
  }
  return out;
}

std::vector<GrMatrix> RandomTransforms(std::mt19937& rng) {
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  std::vector<GrMatrix> m(256);
  for (GrMatrix& t : m) {
    for (auto& row : t.m)
      for (float& x : row) x = value(rng);
    // The entries are random, so the flags must claim the general case; with fewer flags a
    // conversion could skip parts of the matrix.
    t.flags = GR_MAT_ROTATED | GR_MAT_SCALED | GR_MAT_NONUNIFORM;
  }
  return m;
}

class GrFvfFastPathTest : public ::testing::TestWithParam<Key> {};

TEST_P(GrFvfFastPathTest, WritesTheGenericBytesAndEndsOnTheEnd) {
  const Key k = GetParam();
  // Without this check an unregistered key would send ConvertFvf down the generic route, and the
  // comparison below would hold the generic path against itself.
  ASSERT_NE(GrFvfFindFastPath(k.dst, k.src, k.transform), nullptr);
  // The seed comes from the key, so a failing key meets the same random words on each run.
  std::mt19937 rng(k.src * 131 + k.dst * 7 + k.transform);
  const std::vector<GrMatrix> transforms = RandomTransforms(rng);
  const uint32_t size = GrFvfVertexSize(k.dst);
  // 300 vertices pick matrices of the whole palette, so prepared matrices are
  // replaced while in use.
  for (uint32_t count : {0u, 1u, 7u, 300u}) {
    const std::vector<uint8_t> src = RandomVertices(k.src, count, rng);
    // Two vertices in front and one behind show writes outside the range.
    std::vector<uint8_t> fast((count + 3) * size, 0xCD), generic = fast;
    // ConvertFvf takes the index of the first vertex to write, the generic function an address,
    // hence the offset of two vertices in the second call. A count of 0 has to leave the whole
    // 0xCD pattern as it is.
    ConvertFvf(fast.data(), 2, k.dst, src.data(), k.src, count, transforms.data(), int(k.transform));
    GrFvfConvertGeneric(generic.data() + 2 * size, k.dst, src.data(), k.src, count, transforms.data(),
                        int(k.transform));
    EXPECT_EQ(fast, generic) << "count " << count;
  }
}

INSTANTIATE_TEST_SUITE_P(AllKeys, GrFvfFastPathTest, ::testing::ValuesIn(kKeys), [](const auto& info) {
  // The first key is named s5_d1_t0. gtest needs unique names, and the three fields together
  // differ between the listed keys.
  char name[40];
  std::snprintf(name, sizeof name, "s%X_d%X_t%u", info.param.src, info.param.dst, info.param.transform);
  return std::string(name);
});

TEST(GrFvf, OnlyTheListedKeysAreRegistered) {
  for (const Key& k : kKeys) EXPECT_NE(GrFvfFindFastPath(k.dst, k.src, k.transform), nullptr);
  // Neighbours of listed keys take the generic route.
  EXPECT_EQ(GrFvfFindFastPath(0x5, 0x1, 1), nullptr);
  EXPECT_EQ(GrFvfFindFastPath(0x1FF05, 0xF05, 0), nullptr);
  EXPECT_EQ(GrFvfFindFastPath(0x141, 0x135, 1), nullptr);
  EXPECT_XQ_ASSERT(GrFvfFastPath(0x1, 0x3, 0, nullptr), "GrFvf");  // an index that step 3 always consumes
}

// ---- The generic conversion's rules ------------------------------------------------------
GrMatrix Translation(float x, float y, float z) {
  GrMatrix m{};
  GrMatrixIdentity(&m);
  m.m[0][3] = x, m.m[1][3] = y, m.m[2][3] = z;
  // Without flags a matrix may be handled as a pure translation, which is what these matrices are.
  m.flags = 0;
  return m;
}

TEST(GrFvf, GenericConversionRules) {
  const GrMatrix quarter = {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}, GR_MAT_ROTATED};  // x to y, y to -x
  const GrMatrix moves[2] = {Translation(1, 2, 3), Translation(0, 10, 0)};
  const uint32_t pxN = GrFvfPackVector({1, 0, 0}), pyN = GrFvfPackVector({0, 1, 0});
  const uint32_t pzN = GrFvfPackVector({0, 0, 1}), pNegX = GrFvfPackVector({-1, 0, 0});
  // In the first case index 1 picks the second matrix, so (1, 1, 1) becomes (1, 11, 1) although no
  // transform is asked for. In the fourth, index 0 picks the first and (4, 5, 6) becomes (5, 7,
  // 9). The same format on both sides keeps the index and leaves the position alone.
  struct Case {
    const char* name;
    uint32_t src, dst;
    int transform;
    const GrMatrix* transforms;
    std::vector<uint32_t> in, out;  // one vertex, word by word
  } cases[] = {
      {"palette index consumed by its matrix", 0x3, 0x1, 0, moves, {F(1), F(1), F(1), 1}, {F(1), F(11), F(1)}},
      {"same format with palette is a copy", 0x3, 0x3, 0, moves, {F(1), F(1), F(1), 1}, {F(1), F(1), F(1), 1}},
      {"destination-only components are zero", 0x1, 0x10F, 0, nullptr, {F(4), F(5), F(6)},
       {F(4), F(5), F(6), 0, 0, 0, 0, 0, 0, 0}},
      {"source-only components are skipped", 0x10F, 0x101, 0, moves,
       {F(4), F(5), F(6), 0, F(1), F(0), F(0), 0xFF00FF00u, F(0.25f), F(0.5f)}, {F(5), F(7), F(9), F(0.25f), F(0.5f)}},
      {"packed frame from normal, tangent, binormal", 0x35, 0x41, 0, nullptr,
       {F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(1)}, {F(0), F(0), F(0), pxN, pyN, pzN}},
      {"packed frame turned first under a transform", 0x35, 0x41, 1, &quarter,
       {F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(1)}, {F(0), F(0), F(0), pyN, pNegX, pzN}},
      {"packed frame without a binormal is zero", 0x15, 0x41, 0, nullptr,
       {F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(1), F(0)}, {F(0), F(0), F(0), 0, 0, 0}},
      {"packed frame in both is copied under a transform", 0x41, 0x41, 1, &quarter,
       {F(0), F(0), F(0), 7, 8, 9}, {F(0), F(0), F(0), 7, 8, 9}},
      {"texture sets are never transformed", 0x109, 0x109, 1, moves,
       {F(1), F(1), F(1), 0x80FF0000u, F(0.25f), F(0.75f)}, {F(2), F(3), F(4), 0x80FF0000u, F(0.25f), F(0.75f)}},
      {"normals turn without translation", 0x5, 0x5, 1, moves, {F(0), F(0), F(0), F(0), F(0), F(1)},
       {F(1), F(2), F(3), F(0), F(0), F(1)}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.in.size() * 4, GrFvfVertexSize(c.src)) << c.name;
    ASSERT_EQ(c.out.size() * 4, GrFvfVertexSize(c.dst)) << c.name;
    // The filler makes a word the conversion failed to write visible, above all where zeros are
    // expected.
    std::vector<uint32_t> out(c.out.size(), 0xDEADBEEF);
    // None of these conversions stands in kKeys, so ConvertFvf takes the generic route for them.
    ConvertFvf(out.data(), 0, c.dst, c.in.data(), c.src, 1, c.transforms, c.transform);
    EXPECT_EQ(out, c.out) << c.name;
  }
  // A palette index cannot survive a transform.
  const uint32_t in[4] = {0, 0, 0, 0};
  uint32_t out[4];
  EXPECT_XQ_ASSERT(ConvertFvf(out, 0, 0x3, in, 0x3, 1, moves, 1), "GrFvf");
}

TEST(GrFvf, TransformTexCoords) {
  // Format 0x301: position, then sets 0 and 1; set 1 is transformed.
  auto run = [](uint32_t flags, const float rows[2][4], float u, float v) {
    // Floats 3 and 4 are set 0, floats 5 and 6 are set 1. The call starts at vertex 1, so vertex 0
    // has to keep its values.
    float vertices[2][7] = {{0, 0, 0, 9, 9, u, v}, {0, 0, 0, 9, 9, u, v}};
    GrMatrix m{};
    std::memcpy(m.m[0], rows[0], 16);
    std::memcpy(m.m[1], rows[1], 16);
    m.m[2][2] = 1;
    m.flags = flags;
    GrFvfTransformTexCoords(vertices, 1, 0x301, 1, 1, m);
    EXPECT_EQ(vertices[0][5], u);  // before `first`
    EXPECT_EQ(vertices[1][3], 9.0f);
    return std::vector<uint32_t>{F(vertices[1][5]), F(vertices[1][6])};
  };
  // The rows stay the same and the flags decide how much of them counts. With u = v = 1 that is 1
  // + 10 and 1 + 20, then 2 + 10 and 7 + 20, then 2 + 3 + 10 and 5 + 7 + 20.
  const float rows[2][4] = {{2, 3, 0, 10}, {5, 7, 0, 20}};
  EXPECT_EQ(run(0, rows, 1, 1), (std::vector<uint32_t>{F(11), F(21)}));            // translation only
  EXPECT_EQ(run(GR_MAT_SCALED, rows, 1, 1), (std::vector<uint32_t>{F(12), F(27)}));  // scale and translation
  EXPECT_EQ(run(GR_MAT_ROTATED, rows, 1, 1), (std::vector<uint32_t>{F(15), F(32)}));  // the full form
  EXPECT_EQ(run(GR_MAT_ROTATED | GR_MAT_SCALED, rows, 1, 1), (std::vector<uint32_t>{F(15), F(32)}));
  // A zero translation does nothing at all: -0 + 0 would have become +0.
  const float still[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  EXPECT_EQ(run(0, still, -0.0f, -0.0f), (std::vector<uint32_t>{F(-0.0f), F(-0.0f)}));
  float vertex[7] = {};
  GrMatrix m{};
  EXPECT_XQ_ASSERT(GrFvfTransformTexCoords(vertex, 0, 0x301, 2, 1, m), "GrFvf");
}

TEST(GrFvf, OutputVerticesTakesThePlaneOfThePaletteIndex) {
  // The result is the dot product with the plane's first three values plus the fourth. Index 1
  // gives 2 x 5 - 1 = 9 and index 0 gives 3 + 0.5. Without an index the plane passed in serves for
  // both vertices.
  const float planes[2][4] = {{1, 0, 0, 0.5f}, {0, 0, 2, -1}};
  const uint32_t withIndex[2][4] = {{F(3), F(4), F(5), 1}, {F(3), F(4), F(5), 0}};
  float out[2];
  GrFvfOutputVertices(out, withIndex, 0x3, 2, &planes[0][0]);
  EXPECT_EQ(out[0], 9.0f);
  EXPECT_EQ(out[1], 3.5f);
  const float plain[2][5] = {{3, 4, 5, 0, 0}, {-1, 0, 0, 0, 0}};
  GrFvfOutputVertices(out, plain, 0x101, 2, &planes[1][0]);
  EXPECT_EQ(out[0], 9.0f);
  EXPECT_EQ(out[1], -1.0f);
  // Slot 15: no transform asked, yet the palette index is consumed.
  const GrMatrix moves[2] = {Translation(1, 0, 0), Translation(0, 0, 100)};
  float moved[2][3];
  g_grDdiCallbacks.fvfOutputVerticesSimple(moved, 0x1, withIndex, 0x3, 2, moves);
  // Index 1 of the first vertex moves z from 5 to 105, and index 0 of the second moves x from 3 to
  // 4.
  EXPECT_EQ(moved[0][2], 105.0f);
  EXPECT_EQ(moved[1][0], 4.0f);
}

}  // namespace
