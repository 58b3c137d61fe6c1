#include "Base/rtl/MemApi.h"

#include <gtest/gtest.h>

TEST(Mem, CompareCopyFill) {
  const unsigned char a[] = {1, 2, 0x80}, b[] = {1, 2, 0x7F};
  EXPECT_EQ(MemCmp(a, b, 0), 0);
  EXPECT_EQ(MemCmp(a, b, 2), 0);
  EXPECT_EQ(MemCmp(a, b, 3), 1);  // unsigned bytes
  EXPECT_EQ(MemCmp(b, a, 3), -1);
  unsigned char buf[11];
  // MemWipe zeroes exactly what MemZero does; only the optimiser treats it differently.
  for (auto zero : {MemZero, MemWipe}) {
    for (size_t n = 0; n <= 11; ++n) {
      MemFill(buf, 0xAB, sizeof buf);
      zero(buf, n);
      for (size_t i = 0; i < sizeof buf; ++i) ASSERT_EQ(buf[i], i < n ? 0 : 0xAB) << n;
    }
    zero(nullptr, 0);  // nothing to touch: no dereference
  }
  char text[] = "abcdefgh";
  MemMove(text + 2, text, 5);
  EXPECT_STREQ(text, "ababcdeh");
  char out[4];
  EXPECT_EQ(MemCopy(out, "xyz", 4), 4u);
  EXPECT_STREQ(out, "xyz");
}
