/*
 * Tests a table built from token and id pairs, which is searched in two ways. Find matches a token
 * at the start of the text and moves the cursor past it, while Lookup needs the entire string to
 * match. Both report 1 or 0 and give the id through a pointer.
 */
#include "Base/rtl/TokenApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

namespace {

TEST(TokenTable, SizeIsTwiceTheCountRoundedUpToAPowerOfTwo) {
  static const TokenPair kPairs[] = {{u"a", 1}, {u"bb", 2}, {u"ccc", 3}, {u"dddd", 4}, {u"eeeee", 5}};
  // Each build takes the first count pairs of the same array, so the one-letter token is in all of
  // them and the shortest length stays 1. Three pairs double to 6 and round up to 8.
  for (auto [count, size] : {std::pair{1u, 2u}, {2u, 4u}, {3u, 8u}, {4u, 8u}, {5u, 16u}}) {
    TokenTable t;
    TokenTableBuild(&t, count, kPairs);
    EXPECT_EQ(t.size, size) << count;
    EXPECT_EQ(t.mask, size - 1);
    EXPECT_EQ(t.shortest, 1u);
  }
}

// Find answers with the first token in probe order that starts the text.
TEST(TokenTable, FindTakesTheFirstTokenInProbeOrder) {
  struct Case {
    TokenPair pairs[2];
    int32_t id;
    ptrdiff_t moved;
  };
  // With b listed first it wins over the longer bold, and the cursor moves one unit instead of
  // four.
  static const Case kCases[] = {
      {{{u"b", 1}, {u"bold", 2}}, 1, 1},
      {{{u"bold", 2}, {u"b", 1}}, 2, 4},
      {{{u"bold", 2}, {u"italic", 3}}, 2, 4},
  };
  for (const Case& c : kCases) {
    TokenTable t;
    TokenTableBuild(&t, 2, c.pairs);
    const wchar* text = u"bold text";
    const wchar* cursor = text;
    int32_t id = 0;
    EXPECT_EQ(TokenTableFind(&t, &cursor, &id), 1);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(cursor - text, c.moved);
  }
}

TEST(TokenTable, LookupMatchesTheWholeStringIgnoringAsciiCase) {
  static const TokenPair kPairs[] = {{u"bold", 7}, {u"italic", 9}, {u"br", 11}, {u"color", 13}};
  TokenTable t;
  TokenTableBuild(&t, 4, kPairs);
  struct Case {
    const wchar* text;
    int found;
    int32_t id;
  };
  static const Case kCases[] = {{u"BOLD", 1, 7},  {u"bold", 1, 7},   {u"Italic", 1, 9}, {u"bol", 0, -1},
                                {u"bolder", 0, -1}, {u"", 0, -1},     {u"bR", 1, 11},    {u"colour", 0, -1}};
  for (const Case& c : kCases) {
    int32_t id = 0;
    EXPECT_EQ(TokenTableLookup(&t, c.text, &id), c.found);
    EXPECT_EQ(id, c.id);
  }
  // The token sits one unit in, and Find does not scan ahead for it.
  const wchar* cursor = u"xbold";
  int32_t id = 0;
  EXPECT_EQ(TokenTableFind(&t, &cursor, &id), 0);
  EXPECT_EQ(id, -1);
  EXPECT_STREQ((const char*)nullptr, (const char*)TokenTableGetToken(&t, 8));
  // This compares pointers: the table hands back the caller's own token text, which must stay
  // valid while the table is used.
  EXPECT_EQ(TokenTableGetToken(&t, 13), kPairs[3].token);
  EXPECT_EQ(TokenTableGetToken(&t, 7), kPairs[0].token);
}

TEST(TokenTable, EmptyTableOrTokenIsAProgrammingError) {
  static const TokenPair kPairs[] = {{u"a", 1}, {u"", 2}};
  TokenTable t;
  EXPECT_XQ_ASSERT(TokenTableBuild(&t, 0, kPairs), "count");
  EXPECT_XQ_ASSERT(TokenTableBuild(&t, 2, kPairs), "len");
}

}  // namespace
