// Password digest and login proof against answers computed with Python's
// hashlib (digests in CptHash's word order), and the account tables.
#include "Net/Msg/AcctApi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes two lower-case digits per byte, high half first, so 0x0b becomes "0b" and the leading
// zero is kept. The expected strings below are in this form.
std::string Hex(const uint8_t* bytes, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

TEST(AcctCredentials, PasswordLengthNeedsMoreThanSixCharacters) {
  EXPECT_FALSE(AcctPasswordLengthOk(u""));
  EXPECT_FALSE(AcctPasswordLengthOk(u"abcdef"));
  EXPECT_TRUE(AcctPasswordLengthOk(u"abcdefg"));
}

TEST(AcctCredentials, DigestKnownAnswersAndLimits) {
  struct Case {
    const char16_t* password;
    const char16_t* name;
    const char* hex;
  };
  // Both strings are longer than the limits, so the last row matches only if the rest is cut off.
  // They are named variables because the rows keep bare pointers into them.
  const std::u16string longPass(150, u'a');
  const std::u16string longName(80, u'N');
  const Case cases[] = {
      {u"Secret7pass", u"player@example.com", "0b7b33497b7c5e14dcb6b9056aa629c3b769d3b6"},
      // Capitals in the name give the same digest.
      {u"Secret7pass", u"Player@Example.COM", "0b7b33497b7c5e14dcb6b9056aa629c3b769d3b6"},
      // Only 100 password and 63 name characters are hashed.
      {longPass.c_str(), longName.c_str(), "724a09368d5c83e41c0e6993f0a9a76c7795bb66"},
  };
  for (const Case& c : cases) {
    uint8_t digest[ACCT_DIGEST_SIZE];
    AcctPasswordDigest(c.password, c.name, digest);
    EXPECT_EQ(Hex(digest, sizeof(digest)), c.hex);
  }
}

TEST(AcctCredentials, LoginProofKnownAnswer) {
  uint8_t digest[ACCT_DIGEST_SIZE];
  AcctPasswordDigest(u"Secret7pass", u"player@example.com", digest);
  uint8_t proof[ACCT_DIGEST_SIZE];
  // The proof is built on the raw digest bytes from the call above, not on their hex text, so a
  // wrong digest fails this test too.
  AcctLoginProof(0x12345678, 0xCAFEBABE, digest, proof);
  EXPECT_EQ(Hex(proof, sizeof(proof)), "03d8a9c3433f4d676dabfc5c827648170af59f11");
}

TEST(AcctFeatureFlags, AdjustmentByAccountType) {
  // The one must be 64 bits wide before the shift, since shifting a plain int by 62 is undefined.
  constexpr uint64_t kBit62 = uint64_t{1} << 62;
  struct Case {
    uint64_t a, b;
    uint32_t type;
    uint64_t wantA, wantB;
  };
  // Flags are added to those already set: in the third row 0x40 | 0x2D gives 0x6D, and b keeps its
  // 0x1. Type 11 lies between 10 and 12 yet gets the general set, so the choice is not a range
  // check.
  const Case cases[] = {
      {0x100, 0x4, 3, 0x100, 0x4},                                   // bit 62 clear: unchanged
      {kBit62, 0, 10, kBit62 | 0x2D, 0},                             // types 10 and 12
      {kBit62 | 0x40, 0x1, 12, kBit62 | 0x6D, 0x1},
      {kBit62, 0, 0, kBit62 | 0x3F, 0x20000 | uint64_t{1} << 32},  // any other type
      {kBit62, 0, 11, kBit62 | 0x3F, 0x20000 | uint64_t{1} << 32},
  };
  for (const Case& c : cases) {
    // The call changes its arguments in place, so it works on copies of the const row.
    uint64_t a = c.a, b = c.b;
    AcctFeatureFlagsAdjust(&a, &b, c.type);
    EXPECT_EQ(a, c.wantA) << c.type;
    EXPECT_EQ(b, c.wantB) << c.type;
  }
}

TEST(District, SameGroup) {
  struct Case {
    int32_t a, b;
    bool want;
  };
  // Equal numbers are not enough: 5 matches itself, but 7 does not.
  const Case cases[] = {
      {3, 4, true},   {4, 5, false}, {6, DISTRICT_ANY, false}, {2, DISTRICT_ANY, true},
      {5, DISTRICT_ANY, false}, {5, 5, true}, {6, 5, false}, {7, 7, false},
      {0, 7, false},  {-1, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DistrictSameGroup(c.a, c.b), c.want) << c.a << "," << c.b;
}

TEST(District, DefaultsAndFilter) {
  uint32_t count = 0;
  const uint32_t* list = DistrictDefaults(2, &count);
  ASSERT_EQ(count, 7u);
  EXPECT_EQ(std::vector<uint32_t>(list, list + count), (std::vector<uint32_t>{0, 2, 3, 4, 5, 9, 10}));
  list = DistrictDefaults(1, &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0], 0u);

  struct Case {
    uint32_t territory, district, want;
  };
  // Districts 9 and 10 are in the list for territory 2 and pass unchanged, while 1 and 6 are not
  // and become 0. Territory 1 lists only 0, so 9 becomes 0 there.
  const Case cases[] = {{2, 9, 9}, {2, 10, 10}, {2, 1, 0}, {2, 6, 0}, {1, 9, 0}, {3, 2, 0}};
  for (const Case& c : cases) EXPECT_EQ(DistrictKindFilter(c.territory, c.district), c.want);
}

}  // namespace
