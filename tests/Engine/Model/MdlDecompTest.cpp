// Codecs of the delivered model file and the vertex-format routines of the
// geoset expansion.
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Model/MdlDecompApi.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Delta-of-delta ---------------------------------------------------------------------

TEST(MdlDecompCodec, DeltaDeltaFollowsThePredictionAndRefusesADecrease) {
  // A code corrects the prediction 2 * p1 - p2, and bit 6 set means plus. 0x45 is +5 on 0, and
  // 0x40 is +0 on 2 * 5 - 0 = 10. 0x03 is -3 on 2 * 10 - 5 = 15, which gives 12. 0x0D is -13 on 2
  // * 12 - 10 = 14, which gives 1, less than the 12 before it, and is refused.
  const Bytes bytes = {0x45, 0x40, 0x03, 0x0D};
  MdlCursor c(bytes.data(), bytes.size());
  uint32_t p1 = 0, p2 = 0, value = 0;
  for (uint32_t expected : {5u, 10u, 12u}) {
    ASSERT_TRUE(ExpandUnsignedDeltaDeltaVLEToDword(&c, &value, p1, p2));
    EXPECT_EQ(value, expected);
    // p2 must take the old p1 before p1 is overwritten, or the next prediction would see two equal
    // values and lose the step between them.
    p2 = p1;
    p1 = value;
  }
  LogLines log;
  EXPECT_FALSE(ExpandUnsignedDeltaDeltaVLEToDword(&c, &value, p1, p2));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ExpandUnsignedDeltaDeltaVLEToDword() decomp error 1 12 10 13",
                                                   "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(5)"}));
  EXPECT_EQ(c.Left(), 1u);  // the refused code stays unread
}

TEST(MdlDecompCodec, DeltaDeltaLongCodesAndTheirErrors) {
  // The first byte holds 6 value bits and each later one 7, the top bit meaning that more follows,
  // so the shifts are 0, 6, 13, 20 and 27. {0xC1, 0x02} is 1 + (2 << 6) = 129. The fifth byte has
  // room for only 5 bits: 0x1F still fits in 32 bits, while 0x20 << 27 would be 2^32. The level is
  // the number of bytes accepted before the failure, and an empty input fails without a log line.
  struct Case {
    Bytes bytes;
    bool ok;
    uint32_t value;
    int level;  // of the logged parse error, -1 for none
  };
  const Case cases[] = {
      {{0xC1, 0x02}, true, 129, -1},
      {{0xC0, 0x80, 0x80, 0x80, 0x1F}, true, 31u << 27, -1},
      {{0xC0, 0x81, 0x01}, true, (1u << 6) | (1u << 13), -1},
      {{}, false, 0, -1},
      {{0xC0}, false, 0, 0},
      {{0xC0, 0x80}, false, 0, 1},
      {{0xC0, 0x80, 0x80}, false, 0, 2},
      {{0xC0, 0x80, 0x80, 0x80}, false, 0, 3},
      {{0xC0, 0x80, 0x80, 0x80, 0x20}, false, 0, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.bytes));
    LogLines log;
    MdlCursor c(k.bytes.data(), k.bytes.size());
    uint32_t value = 0;
    EXPECT_EQ(ExpandUnsignedDeltaDeltaVLEToDword(&c, &value, 0, 0), k.ok);
    if (k.ok) {
      EXPECT_EQ(value, k.value);
      EXPECT_TRUE(c.AtEnd());
    }
    const std::vector<std::string> lines = log.Lines();
    if (k.level < 0) {
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(" +
                                                std::to_string(k.level) + ")"});
    }
  }
}

// ---- Signed delta -----------------------------------------------------------------------

TEST(MdlDecompCodec, SignedDeltaValuesAndErrors) {
  // The sign bit is the reverse of the delta-of-delta code: bit 6 set means minus here, so 0x45 on
  // 100 gives 95 and 0x05 gives 105. A code has at most three bytes, and the third holds 3 bits at
  // shift 13, since 6 + 7 + 3 = 16. That is why 0x07 passes and 0x08 does not. An empty input does
  // log here, as level 0.
  struct Case {
    Bytes bytes;
    bool ok;
    uint16_t value;
    int level;
  };
  const Case cases[] = {
      {{0x45}, true, 95, -1},
      {{0x05}, true, 105, -1},
      {{0x81, 0x81, 0x07}, true, uint16_t(100 + 1 + 64 + 7 * 8192), -1},
      {{0x7F}, true, uint16_t(100 - 63), -1},
      {{}, false, 0, 0},
      {{0x81}, false, 0, 1},
      {{0x81, 0x81}, false, 0, 2},
      {{0x81, 0x81, 0x08}, false, 0, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.bytes));
    LogLines log;
    MdlCursor c(k.bytes.data(), k.bytes.size());
    uint16_t value = 0;
    EXPECT_EQ(ExpandSignedDeltaVLEToWord(&c, &value, 100), k.ok);
    if (k.ok) {
      EXPECT_EQ(value, k.value);
      EXPECT_TRUE(log.Lines().empty());
    } else {
      EXPECT_EQ(log.Lines(), std::vector<std::string>{"ExpandSignedDeltaVLEToWord() parse error lvl(" +
                                                      std::to_string(k.level) + ")"});
      // The bytes of a code count as read only once the whole code is accepted.
      EXPECT_EQ(c.Left(), k.bytes.size());
    }
  }
}

// The list readers take codes far from the end without a check per byte:
// each list must read, refuse and log alike with spare bytes after it. (A
// list cut short is no such case: the spare bytes would complete it.)
TEST(MdlDecompCodec, ListsReadAlikeNearAndFarFromTheEnd) {
  struct Case {
    bool rotations;  // else key times
    Bytes bytes;
    uint32_t count;
    bool ok;
  };
  const Case cases[] = {
      {false, {0x45, 0x40, 0x03}, 3, true},
      {false, {0x45, 0x40, 0x03, 0x0D}, 4, false},  // the fourth time goes back
      {false, {0xC1, 0x02, 0xC0, 0x80, 0x80, 0x80, 0x1F}, 2, true},
      {false, {0xC1, 0x02, 0xC0, 0x80, 0x80, 0x80, 0x20}, 2, false},  // fifth byte too large
      {true, {0x45, 0x81, 0x81, 0x07, 0x7F}, 1, true},
      {true, {0x45, 0x81, 0x81, 0x08, 0x7F}, 1, false},  // third byte too large
      {true, {0x45, 0x05, 0x7F, 0x01, 0x81, 0x81, 0x08}, 2, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.bytes));
    struct Result {
      bool ok;
      std::vector<uint32_t> values;
      std::vector<std::string> log;
      size_t read;
    };
    auto run = [&k](size_t spare) {
      Bytes bytes = k.bytes;
      // 0x80 is a continuation byte without value bits. A reader that ran on past the list would
      // take it for more of the same code, and the number of bytes read would then differ from the
      // run without spare bytes.
      bytes.resize(bytes.size() + spare, 0x80);
      MdlCursor c(bytes.data(), bytes.size());
      LogLines log;
      Result r;
      std::vector<uint32_t> times(k.count);
      // A key is four floats, but it takes three codes from the input, one for each angle word.
      std::vector<float> quaternions(4 * k.count);
      r.ok = k.rotations ? MdlExpandRotationKeys(&c, k.count, quaternions.data())
                         : MdlExpandKeyTimes(&c, k.count, times.data());
      if (r.ok && k.rotations) {
        // Floats are compared by their bits, so the two runs must agree exactly, down to the sign
        // of a zero. A refused list leaves the values empty, and whatever it had already written
        // is not compared.
        for (float q : quaternions) r.values.push_back(std::bit_cast<uint32_t>(q));
      } else if (r.ok) {
        r.values = times;
      }
      r.log = log.Lines();
      // Counted from the start, so the spare bytes do not enter into it and both runs can be held
      // to the same number.
      r.read = bytes.size() - c.Left();
      return r;
    };
    const Result near = run(0), far = run(8);
    EXPECT_EQ(near.ok, k.ok);
    EXPECT_EQ(far.ok, k.ok);
    EXPECT_EQ(far.values, near.values);
    EXPECT_EQ(far.log, near.log);
    EXPECT_EQ(far.read, near.read);
    EXPECT_EQ(near.read, k.ok ? k.bytes.size() : 0u);  // a refused list leaves the cursor
  }
}

// ---- Vectors and rotations --------------------------------------------------------------

TEST(MdlDecompCodec, PackedVectors) {
  // The whole first word gives x, with 0 as -1 and 0xFFFF as 1. The low 15 bits of the second give
  // y in the same way, and its top bit makes z negative: 0xBFFF is 0x3FFF with that bit set. z is
  // what the unit length leaves over, so x = y = -1 would need the root of -1 and gets 0. The
  // middle words are not exactly 0, hence the tolerance.
  struct Case {
    uint32_t a, b;
    float x, y, z;
  };
  const Case cases[] = {
      {0x7FFF, 0xBFFF, 0, 0, -1},
      {0xFFFF, 0x3FFF, 1, 0, 0},
      {0x7FFF, 0x3FFF, 0, 0, 1},
      {0x0000, 0x0000, -1, -1, 0},  // past the circle: clamped, z = 0
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.a);
    float v[3];
    MdlUnpackVector(k.a, k.b, v);
    EXPECT_NEAR(v[0], k.x, 1e-4);
    EXPECT_NEAR(v[1], k.y, 1e-4);
    EXPECT_NEAR(v[2], k.z, 1e-4);
  }
}

// Three signed-delta bytes per word, each against the same word of the key before.
Bytes RotationBytes(const std::vector<std::array<uint16_t, 3>>& keys) {
  // Each word is written in the long form of three bytes, even where one would do. Differences
  // wrap at 16 bits: from 52793 to 12742 is -40051, which becomes +25485 and leads back to 12742
  // in 16 bits. From 32767 to 52793 is 20026, written as 0xBA, 0xB8, 0x02: 58 + 56 * 64 + 2 *
  // 8192.
  Bytes bytes;
  uint16_t previous[3] = {0, 0, 0};
  for (const auto& key : keys) {
    for (int i = 0; i < 3; ++i) {
      const uint16_t d = uint16_t(key[i] - previous[i]);
      // Differences from 32768 up are sent as negative ones, so the size is never above 32768 and
      // the third byte never above 4, within the 7 the reader accepts.
      const bool minus = d >= 32768;
      const uint32_t c = minus ? 65536u - d : d;
      bytes.push_back(uint8_t((c & 0x3F) | 0x80 | (minus ? 0x40 : 0)));
      bytes.push_back(uint8_t(((c >> 6) & 0x7F) | 0x80));
      bytes.push_back(uint8_t(c >> 13));
      previous[i] = key[i];
    }
  }
  return bytes;
}

float Dot4(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

TEST(MdlDecompCodec, RotationKeysStayInOneHemisphere) {
  // The middle words are angles near 0: almost the identity.
  const uint16_t identity[3] = {32767, 32767, 32767};
  float q[4];
  MdlRotationFromWords(identity, q);
  EXPECT_NEAR(q[0], 0, 1e-4);
  EXPECT_NEAR(q[1], 0, 1e-4);
  EXPECT_NEAR(q[2], 0, 1e-4);
  EXPECT_NEAR(q[3], 1, 1e-4);

  // The identity, then about x by +110 and by -110 degrees: the last one's
  // own quaternion points away from the one before and comes out negated.
  const std::vector<std::array<uint16_t, 3>> words = {
      {32767, 32767, 32767}, {52793, 32767, 32767}, {12742, 32767, 32767}};
  const Bytes bytes = RotationBytes(words);
  MdlCursor c(bytes.data(), bytes.size());
  float keys[12];
  ASSERT_TRUE(MdlExpandRotationKeys(&c, 3, keys));
  EXPECT_TRUE(c.AtEnd());
  float raw[3][4];
  for (int k = 0; k < 3; ++k) MdlRotationFromWords(words[k].data(), raw[k]);
  // Checks the setup: the two quaternions are about (0.82, 0, 0, 0.57) and (-0.82, 0, 0, 0.57),
  // whose product is negative. Without this the negation expected below would not be needed.
  ASSERT_LT(Dot4(raw[1], raw[2]), 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(keys[i], raw[0][i]);
    EXPECT_FLOAT_EQ(keys[4 + i], raw[1][i]);
    // A quaternion and its negative are the same rotation, so the flip changes only the way that
    // blending between neighbouring keys takes.
    EXPECT_FLOAT_EQ(keys[8 + i], -raw[2][i]);
  }
  // A missing word fails the list and leaves the cursor.
  MdlCursor cut(bytes.data(), bytes.size() - 1);
  // Collects the parse error that the cut word logs; its text is checked in
  // SignedDeltaValuesAndErrors.
  LogLines log;
  EXPECT_FALSE(MdlExpandRotationKeys(&cut, 3, keys));
  EXPECT_EQ(cut.Left(), bytes.size() - 1);
}

TEST(MdlDecompCodec, FirstRotationKeyWithNegativeWIsNegated) {
  const std::vector<std::array<uint16_t, 3>> words = {{5461, 32767, 32767}};  // about x by -150 degrees
  float raw[4];
  MdlRotationFromWords(words[0].data(), raw);
  // The word 5461 is 5461 * 360 / 65535 - 180, about -150 degrees, and its quaternion comes out
  // with w near -0.26. The first key has none before it to compare with, so the sign of its own w
  // decides.
  ASSERT_LT(raw[3], 0);
  const Bytes bytes = RotationBytes(words);
  MdlCursor c(bytes.data(), bytes.size());
  float key[4];
  ASSERT_TRUE(MdlExpandRotationKeys(&c, 1, key));
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(key[i], -raw[i]);
}

// ---- Texture coordinates ----------------------------------------------------------------

// The rotation by its definition: the full products Rx * Ry * Rz of the
// table's sines and cosines, then the quaternion of that matrix.
void RotationByFullProducts(const uint16_t words[3], float q[4]) {
  // Maps the words 0 to 65535 onto -pi to pi. The caller compares bits, so the order of the float
  // operations in this function is part of what it checks: an expression rewritten to an equal one
  // in algebra may round differently.
  const float step = 2.0f * 3.14159265358979f / 65535.0f, pi = 3.14159265358979f;
  float c[3], s[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = std::cos(float(words[i]) * step - pi);
    s[i] = std::sin(float(words[i]) * step - pi);
  }
  const float rx[3][3] = {{1, 0, 0}, {0, c[0], s[0]}, {0, -s[0], c[0]}};
  const float ry[3][3] = {{c[1], 0, -s[1]}, {0, 1, 0}, {s[1], 0, c[1]}};
  const float rz[3][3] = {{c[2], s[2], 0}, {-s[2], c[2], 0}, {0, 0, 1}};
  float xy[3][3], m[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) xy[i][j] = rx[i][0] * ry[0][j] + rx[i][1] * ry[1][j] + rx[i][2] * ry[2][j];
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = xy[i][0] * rz[0][j] + xy[i][1] * rz[1][j] + xy[i][2] * rz[2][j];
  }
  const float trace = m[0][0] + m[1][1] + m[2][2];
  // The root is taken from the trace only while that is positive, so r is above 1 and the
  // divisions by it are well away from zero.
  if (trace > 0) {
    const float r = std::sqrt(trace + 1);
    q[3] = r / 2;
    q[0] = (m[1][2] - m[2][1]) * 0.5f / r;
    q[1] = (m[2][0] - m[0][2]) * 0.5f / r;
    q[2] = (m[0][1] - m[1][0]) * 0.5f / r;
    return;
  }
  // The largest diagonal entry picks the component taken by the root.
  const int big = m[1][1] < m[0][0] && m[2][2] < m[0][0] ? 0 : m[1][1] > m[2][2] ? 1 : 2;
  // j and k follow big in cyclic order, which keeps the signs of the differences below right for
  // each axis. About x by -150 degrees, big is 0 and r is the root of 1 + 1.732 + 1, about 1.93.
  // This gives q[0] near 0.97 and q[3] near -0.26.
  const int j = (big + 1) % 3, k = (big + 2) % 3;
  const float r = std::sqrt(m[big][big] - (m[j][j] + m[k][k]) + 1);
  // A zero root would divide by zero; the other three components then become 0 instead.
  const float f = r != 0 ? 0.5f / r : 0;
  q[big] = r / 2;
  q[3] = (m[j][k] - m[k][j]) * f;
  q[j] = (m[j][big] + m[big][j]) * f;
  q[k] = (m[k][big] + m[big][k]) * f;
}

TEST(MdlDecompCodec, RotationHasTheBitsOfTheFullMatrixProducts) {
  // Every word on each axis beside a few fixed ones, then spread triples.
  std::vector<std::array<uint16_t, 3>> triples;
  for (uint32_t w = 0; w < 65536; ++w) {
    triples.push_back({uint16_t(w), 32767, 12000});
    triples.push_back({40000, uint16_t(w), 0});
    triples.push_back({65535, 21845, uint16_t(w)});
  }
  uint32_t seed = 238;
  for (int i = 0; i < 50000; ++i) {
    std::array<uint16_t, 3> t;
    // A fixed seed gives the same triples in each run. The upper half of the state is used because
    // the low bits of such a generator repeat after short periods.
    for (uint16_t& w : t) w = uint16_t((seed = seed * 1664525u + 1013904223u) >> 16);
    triples.push_back(t);
  }
  for (const auto& t : triples) {
    float ours[4], full[4];
    MdlRotationFromWords(t.data(), ours);
    RotationByFullProducts(t.data(), full);
    // Compared by bytes, so even 0 and -0 count as different. The test stops at the first
    // mismatch, as nearly 250000 triples could otherwise fail one by one.
    ASSERT_EQ(std::memcmp(ours, full, sizeof ours), 0) << t[0] << " " << t[1] << " " << t[2];
  }
}

TEST(MdlDecompCodec, TextureRunsAddTheirOffsets) {
  // Four pairs; u-runs (3, +1), (1, -2); v-runs (4, 0).
  const Bytes fractions = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0, 0, 1, 0, 2, 0};
  const Bytes uLengths = {3, 0, 1, 0}, uOffsets = {1, 0, 0xFE, 0xFF};
  const Bytes vLengths = {4, 0}, vOffsets = {0, 0};
  float uv[8];
  // The fractions are little-endian words that alternate u and v: (0, 0), (0xFFFF, 0xFFFF),
  // (0x8000, 0), (1, 2). The first u run adds 1 to three pairs. The second adds 0xFFFE, which is
  // -2 as a signed word, to the last pair and gives 1 / 65535 - 2.
  ASSERT_TRUE(MdlExpandTexCoords(fractions.data(), 4, {2, uLengths.data(), uOffsets.data()},
                                 {1, vLengths.data(), vOffsets.data()}, uv));
  const float unit = 1.0f / 65535.0f;
  const float expected[8] = {1, 0, 2, 1, 32768 * unit + 1, 0, unit - 2, 2 * unit};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(uv[i], expected[i]) << i;
  // Runs that stop short of the pairs refuse.
  EXPECT_FALSE(MdlExpandTexCoords(fractions.data(), 4, {1, uLengths.data(), uOffsets.data()},
                                  {1, vLengths.data(), vOffsets.data()}, uv));
}

// ---- Vertex formats ---------------------------------------------------------------------

TEST(MdlFvf, FormatsFromGeosetCounts) {
  // The low four bits are the same in both formats. Texture sets start at bit 4 in the compact one
  // and at bit 8 in the renderer's, where the compact bits 0x1000 and 0x2000 become 0x10 and 0x20.
  // More than one group, or chunk flag 0x01, adds the palette bit and its 4 bytes. The size for
  // {1, 1, 0x18, 0} is 12 + 12 + 2 * 12 + 8 = 56.
  struct Case {
    uint32_t texSets, groups, geosetFlags, chunkFlags;
    uint32_t compact, renderer, size;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 0x15, 0x105, 32},
      {1, 1, 0x18, 0, 0x3015, 0x135, 56},
      {1, 2, 0, 0, 0x17, 0x107, 36},
      {1, 0, 0, 0x01, 0x17, 0x107, 36},
      {2, 1, 0x08, 0, 0x1035, 0x315, 52},
      {8, 1, 0, 0, 0xFF5, 0xFF05, 88},
      {0, 1, 0, 0, 0x05, 0x05, 24},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.compact);
    uint32_t compact = 0, size = 0;
    ASSERT_TRUE(MdlFvfMake(k.texSets, k.groups, k.geosetFlags, k.chunkFlags, &compact, &size));
    EXPECT_EQ(compact, k.compact);
    EXPECT_EQ(MdlVertexFormat(compact), k.renderer);
    EXPECT_EQ(size, k.size);
  }
  uint32_t compact = 0, size = 0;
  // Eight texture sets are the most a format can hold, so nine are refused.
  EXPECT_FALSE(MdlFvfMake(9, 1, 0, 0, &compact, &size));
  // The two top bits of the compact format have no counterpart in the renderer's and are dropped.
  EXPECT_EQ(MdlVertexFormat(0xC015), 0x105u);
}

TEST(MdlFvf, ComponentOffsetsOfAFullFormat) {
  const uint32_t format = 0x337;
  // Components lie in the order of their bits: position 12 bytes, palette index 4, normal, tangent
  // and binormal 12 each, then 8 for each texture set. The second set thus starts at 60 and the
  // vertex ends at 68.
  const std::pair<uint32_t, uint32_t> offsets[] = {
      {GR_FVF_POSITION, 0}, {GR_FVF_PALETTE, 12}, {GR_FVF_NORMAL, 16},       {GR_FVF_TANGENT, 28},
      {GR_FVF_BINORMAL, 40}, {GR_FVF_TEX0, 52},   {GR_FVF_TEX0 << 1, 60},
  };
  for (const auto& [component, offset] : offsets) EXPECT_EQ(MdlFvfComponentOffset(format, component), offset);
  EXPECT_EQ(GrFvfVertexSize(format), 68u);
}

TEST(MdlFvf, InterleaveWritesEachComponentAtItsOffset) {
  const uint32_t format = 0x337, size = 68;
  const float positions[6] = {1, 2, 3, 4, 5, 6}, normals[6] = {7, 8, 9, 10, 11, 12};
  const float tangents[6] = {13, 14, 15, 16, 17, 18}, binormals[6] = {19, 20, 21, 22, 23, 24};
  const float set0[4] = {25, 26, 27, 28}, set1[4] = {29, 30, 31, 32};
  // These are vertex counts for each group, not an index per vertex. One vertex in each of two
  // groups gives vertex 0 the index 0 and vertex 1 the index 1.
  const uint16_t groups[2] = {1, 1};
  MdlFvfStreams s{};
  s.positions = positions;
  s.normals = normals;
  s.tangents = tangents;
  s.binormals = binormals;
  s.texSets[0] = set0;
  s.texSets[1] = set1;
  s.groupCount = 2;
  s.groupVertexCounts = groups;
  std::vector<uint8_t> out(2 * size);
  MdlFvfInterleave(out.data(), format, size, 2, s);
  for (uint32_t v = 0; v < 2; ++v) {
    const uint8_t* p = out.data() + v * size;
    float f[16];
    std::memcpy(f, p, 12);
    // The index at 12 is an integer, so the floats are read around it: 12 bytes before it and 52
    // after it, which are the 13 floats from the normal to the second texture set.
    std::memcpy(f + 3, p + 16, 52);
    uint32_t group;
    std::memcpy(&group, p + 12, 4);
    EXPECT_EQ(group, v);
    const float expected[16] = {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2],
                                normals[3 * v], normals[3 * v + 1], normals[3 * v + 2],
                                tangents[3 * v], tangents[3 * v + 1], tangents[3 * v + 2],
                                binormals[3 * v], binormals[3 * v + 1], binormals[3 * v + 2],
                                set0[2 * v], set0[2 * v + 1], set1[2 * v], set1[2 * v + 1]};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f[i], expected[i]) << v << " " << i;
  }
}

TEST(MdlFvf, TextureCoordinatesEqualWithinOneStep) {
  const uint32_t format = 0x105;  // position, normal, one set: coordinates at 24
  float a[8] = {0, 0, 0, 0, 0, 1, 0.5f, 0.25f};
  float b[8];
  std::memcpy(b, a, sizeof a);
  // Floats 6 and 7 are the coordinates at byte 24. Both 0.5 and 0.5 + 1/256 are exact as floats,
  // so the difference is exactly one step, which still counts as equal. The next float above it
  // does not.
  b[6] = 0.5f + 1.0f / 256;
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  EXPECT_TRUE(MdlFvfUvEqual(format, 32, pa, pb));
  b[6] = std::nextafter(0.5f + 1.0f / 256, 1.0f);
  EXPECT_FALSE(MdlFvfUvEqual(format, 32, pa, pb));
  b[6] = a[6];
  b[0] = 99;  // positions do not count
  EXPECT_TRUE(MdlFvfUvEqual(format, 32, pa, pb));
}

}  // namespace
