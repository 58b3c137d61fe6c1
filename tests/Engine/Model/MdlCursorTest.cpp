// The model cursor: reads that end at the end, reads that do not fit, and
// record arrays whose byte size would wrap.
#include "Engine/Model/MdlApi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

TEST(MdlCursor, ReadEndingAtTheEndSucceedsAndOneByteMoreFails) {
  // Each read kind, on a block exactly its size and on one a byte short.
  struct Case {
    const char* what;
    size_t size;
    bool (*read)(MdlCursor*);
  };
  const Case cases[] = {
      {"F32", 4, [](MdlCursor* c) { float v; return c->F32(&v); }},
      {"I8", 1, [](MdlCursor* c) { int32_t v; return c->I8(&v); }},
      {"I16", 2, [](MdlCursor* c) { int32_t v; return c->I16(&v); }},
      {"I32", 4, [](MdlCursor* c) { int32_t v; return c->I32(&v); }},
      {"Count8", 1, [](MdlCursor* c) { uint64_t v; return c->Count8(&v); }},
      {"Count16", 2, [](MdlCursor* c) { uint64_t v; return c->Count16(&v); }},
      {"Count32", 4, [](MdlCursor* c) { uint64_t v; return c->Count32(&v); }},
      {"TakeArray 3x5", 15, [](MdlCursor* c) { return c->TakeArray(3, 5) != nullptr; }},
  };
  std::vector<uint8_t> bytes(32, 0xAB);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MdlCursor exact(bytes.data(), k.size);
    EXPECT_TRUE(k.read(&exact));
    EXPECT_TRUE(exact.AtEnd());

    MdlCursor shortBy1(bytes.data(), k.size - 1);
    EXPECT_FALSE(k.read(&shortBy1));
    EXPECT_EQ(shortBy1.pos, bytes.data());  // unchanged on failure

    // After a first byte taken, a read one byte past the end fails too.
    MdlCursor after(bytes.data(), k.size);
    ASSERT_TRUE(after.Take(1));
    EXPECT_FALSE(k.read(&after));
    EXPECT_EQ(after.pos, bytes.data() + 1);
  }
}

TEST(MdlCursor, SignedValuesFloatsAndWidenedCounts) {
  const uint8_t bytes[] = {0xFF, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0xC0, 0x3F,
                           0xFF, 0xFF, 0xFF, 0xFF, 0x80};
  MdlCursor c(bytes, sizeof bytes);
  int32_t i8 = 0, i16 = 0, i32 = 0;
  float f = 0;
  uint64_t n32 = 0, n8 = 0;
  ASSERT_TRUE(c.I8(&i8));
  ASSERT_TRUE(c.I16(&i16));
  ASSERT_TRUE(c.I32(&i32));
  ASSERT_TRUE(c.F32(&f));
  ASSERT_TRUE(c.Count32(&n32));
  ASSERT_TRUE(c.Count8(&n8));
  EXPECT_EQ(i8, -1);
  EXPECT_EQ(i16, -2);     // 0xFFFE
  EXPECT_EQ(i32, INT32_MIN);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(n32, 0xFFFFFFFFull);
  EXPECT_EQ(n8, 0x80u);
  // A count from the file times four still fits: no wrap at 32 bits.
  EXPECT_EQ(n32 * 4, 0x3FFFFFFFCull);
}

TEST(MdlCursor, ArrayOfRecordsIsRefusedWhenItsByteSizeReaches4GiB) {
  std::vector<uint8_t> bytes(64);
  struct Case {
    uint64_t count;
    uint64_t recordSize;
    bool fits;
  };
  const Case cases[] = {
      {0, 88, true},                  // no records: the current position
      {4, 16, true},                  // the whole block
      {5, 16, false},                 // a record past the end
      {0x40000000, 4, false},         // exactly 2^32: wraps to 0 in 32 bits
      {0x40000001, 4, false},         // 2^32 + 4: wraps to 4 in 32 bits
      {0x100000001ull, 16, false},    // wraps to 16 in 32 bits
      {UINT64_MAX, 2, false},         // overflows 64 bits
      {0x80000000, 0, true},          // records of no bytes take nothing
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.count << " x " << k.recordSize);
    MdlCursor c(bytes.data(), bytes.size());
    const uint8_t* at = c.TakeArray(k.count, k.recordSize);
    EXPECT_EQ(at != nullptr, k.fits);
    if (at) {
      EXPECT_EQ(at, bytes.data());
      EXPECT_EQ(c.pos, bytes.data() + k.count * k.recordSize);
    } else {
      EXPECT_EQ(c.pos, bytes.data());
    }
  }
}

}  // namespace
