/*
 * Sends UTF-16 text through the clipboard and reads it back into an array, checking truncation,
 * allocation and preconditions. Text is set first and then fetched with a maximum, and both that
 * maximum and the returned count include the terminating zero.
 */
#include "Platform/Os/OsClipboardApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OsClipboard, TextIsCutToTheMaximumWithItsTerminator) {
  struct Case {
    const wchar* text;
    uint32_t maximum;
    const wchar* expected;
  };
  const Case cases[] = {
      {u"abcdefg", 5, u"abcd"},
      {u"abcdefg", 1, u""},
      {u"abcdefg", 8, u"abcdefg"},
      {u"abcdefg", 100, u"abcdefg"},
      {u"", 5, u""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OsClipboardSetText(c.text), 1);
    StrCharArrayW out;
    // With maximum 5, "abcdefg" comes back as "abcd" plus the zero, so the count is 5.
    uint32_t count = OsClipboardGetText(c.maximum, &out);
    std::u16string expected(c.expected);
    EXPECT_EQ(count, expected.size() + 1) << c.maximum;
    ASSERT_EQ(out.Count(), count);
    EXPECT_EQ(out[count - 1], 0);
    EXPECT_EQ(std::u16string(&out[0]), expected);
  }
}

TEST(OsClipboard, TextIsReadIntoOneBlockThatNeverMoves) {
  // A block left behind by growing would hold the text (a password, maybe) unwiped.
  for (size_t length : {size_t(1), size_t(127), size_t(128), size_t(129), size_t(1000)}) {
    const std::u16string text(length, u'p');
    ASSERT_EQ(OsClipboardSetText(text.c_str()), 1);
    StrCharArrayW out(128);
    ASSERT_EQ(OsClipboardGetText(uint32_t(length) + 1, &out), length + 1);
    // Capacity equal to count shows the block was sized exactly to the text.
    EXPECT_EQ(out.Capacity(), out.Count()) << length;
  }
}

TEST(OsClipboard, MisuseIsFatal) {
  StrCharArrayW out;
  EXPECT_XQ_ASSERT(ClipboardGetText(0, &out), "maximum != 0");
  // One element breaks the empty-array rule while the maximum stays valid.
  out.Add(u'x');
  EXPECT_XQ_ASSERT(ClipboardGetText(5, &out), "Count() == 0");
  EXPECT_XQ_ASSERT(ClipboardSetText(nullptr), "text");
}

}  // namespace
