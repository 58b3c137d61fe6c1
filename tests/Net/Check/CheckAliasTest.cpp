// The name screens' and the game view's names for the checks: a use (0 and
// 1 character names, 2 guild tags) and a kind (a script) over the same
// script table, and the chat check under the game view's name.
#include "Net/Check/GmChatTextApi.h"
#include "Net/Check/GmNameApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Text = std::u16string;
using Kinds = std::vector<uint32_t>;

// Uses 0 and 1 must be offered the same kinds, so they share one expected table; use 2 has its
// own. Both tables are indexed by the position in territories, not by the territory number, so the
// three arrays have to grow together.
TEST(CheckAliases, KindsOfferedPerUseAndTerritory) {
  // Territories 0 to 6, then 7 and 99 read as 0.
  const Kinds names[] = {{2}, {4, 2}, {2}, {1, 2}, {3, 2}, {0, 2}, {0, 2}, {2}, {2}};
  // Each row here is the first entry of the names row at the same position: territory 1 offers {4,
  // 2} for names and only {4} for tags.
  const Kinds tags[] = {{2}, {4}, {2}, {1}, {3}, {0}, {0}, {2}, {2}};
  const uint32_t territories[] = {0, 1, 2, 3, 4, 5, 6, 7, 99};
  for (uint32_t use = 0; use < NAME_USE_COUNT; ++use) {
    for (size_t i = 0; i < std::size(territories); ++i) {
      // 9 is longer than any expected row, so a call that leaves count alone cannot match.
      uint32_t count = 9;
      const uint32_t* kinds = NameKindsForTerritory(use, territories[i], &count);
      EXPECT_EQ(Kinds(kinds, kinds + count), use == 2 ? tags[i] : names[i])
          << "use " << use << " territory " << territories[i];
    }
  }
}

TEST(CheckAliases, RuleMasksAndLengthLimitsOfEachKind) {
  struct Case {
    uint32_t kind;
    uint32_t rules;
    uint32_t limits[3][2];  // uses 0, 1 and 2
  };
  // Kind 5 lies past the script table: its rule mask and its limits read as 0 and nothing asserts.
  const Case cases[] = {
      {0, 119, {{4, 16}, {4, 16}, {2, 4}}}, {1, 119, {{3, 16}, {3, 16}, {2, 4}}},
      {2, 59, {{3, 19}, {3, 31}, {2, 4}}},  {3, 119, {{4, 16}, {4, 16}, {2, 4}}},
      {4, 23, {{3, 19}, {3, 31}, {2, 4}}},  {5, 0, {{0, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(NameKindLimit(c.kind), c.rules);
    EXPECT_EQ(NameKindLimit(c.kind, 2), c.kind < NAME_SCRIPT_COUNT ? 115u : 0u);  // guild tags
    for (uint32_t use = 0; use < NAME_USE_COUNT; ++use) {
      // 99 stands in no row, so a limit left unwritten fails, also for kind 5, where a 0 must
      // really be stored.
      uint32_t lo = 99, hi = 99;
      NameLengthLimits(use, c.kind, &lo, &hi);
      EXPECT_EQ(lo, c.limits[use][0]) << "use " << use;
      EXPECT_EQ(hi, c.limits[use][1]) << "use " << use;
    }
  }
  uint32_t lo = 99, hi = 99;
  // A use past the last one stores 0 in both outputs as well.
  NameLengthLimits(NAME_USE_COUNT, 0, &lo, &hi);
  EXPECT_EQ(lo + hi, 0u);
  EXPECT_XQ_ASSERT(NameLengthLimits(0, 0, nullptr, &hi), "");
}

// The use picks the form: a Latin name of 31 characters fits use 1 only.
TEST(CheckAliases, NameCheckUsesTheFormOfItsUse) {
  // 15 letters, a blank and 15 letters make 31 characters. The Latin limits are 19 for use 0, 31
  // for use 1 and 4 for use 2.
  const Text name = u"Abcdefghijklmno Pqrstuvwxyzabcd";
  struct Case {
    uint32_t use;
    uint32_t bits;
  };
  for (const Case c : {Case{0, NAME_BIT_LONG}, Case{1, 0}, Case{2, NAME_BIT_LONG}}) {
    wchar viaUse[NAME_CREATE_CAPACITY], viaForm[NAME_CREATE_CAPACITY];
    uint32_t bits = 0, remaining = 0, formBits = 0, formRemaining = 0;
    NameCheck(c.use, viaUse, name.c_str(), NAME_CREATE_CAPACITY, NAME_SCRIPT_LATIN, &bits, &remaining);
    // The position in this array is the use number, so the order of the forms matters.
    void (*const forms[])(wchar*, const wchar*, uint32_t, uint32_t, uint32_t*, uint32_t*) = {
        NameCheckForm0, NameCheckForm1, NameCheckForm2};
    forms[c.use](viaForm, name.c_str(), NAME_CREATE_CAPACITY, NAME_SCRIPT_LATIN, &formBits, &formRemaining);
    // Only the length bit is fixed per row, since use 2 has other complaints too, such as the
    // blank. The full set is compared with the form's own below.
    EXPECT_EQ(bits & NAME_BIT_LONG, c.bits) << "use " << c.use;
    EXPECT_EQ(bits, formBits) << "use " << c.use;
    EXPECT_EQ(remaining, formRemaining) << "use " << c.use;
    EXPECT_EQ(Text(viaUse), Text(viaForm)) << "use " << c.use;
  }
  wchar out[8];
  uint32_t bits, remaining;
  // Unlike NameLengthLimits, the check itself asserts on an unknown use or script.
  EXPECT_XQ_ASSERT(NameCheck(NAME_USE_COUNT, out, u"Ab", 8, 0, &bits, &remaining), "use");
  EXPECT_XQ_ASSERT(NameCheck(0, out, u"Ab", 8, NAME_SCRIPT_COUNT, &bits, &remaining), "script");
}

TEST(CheckAliases, ChatTextSanitizeIsTheChatCheck) {
  wchar out[CHAT_LINE_CAPACITY];
  uint32_t bits = 0;
  EXPECT_EQ(ChatTextSanitize(out, u"a\uAC00b", CHAT_LINE_CAPACITY, 0, 0, &bits), CHAT_TEXT_REFUSED);
  EXPECT_EQ(Text(out), u"a#b");
  EXPECT_EQ(bits, CHAT_REFUSED_SCRIPT);
  EXPECT_EQ(ChatTextSanitize(out, u"a\uAC00b", CHAT_LINE_CAPACITY, 0, 1, &bits), 0);  // scripts open
  EXPECT_EQ(Text(out), u"a\uAC00b");
}

}  // namespace
