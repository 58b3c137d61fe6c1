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
    uint32_t count = OsClipboardGetText(c.maximum, &out);
    std::u16string expected(c.expected);
    EXPECT_EQ(count, expected.size() + 1) << c.maximum;
    ASSERT_EQ(out.Count(), count);
    EXPECT_EQ(out[count - 1], 0);
    EXPECT_EQ(std::u16string(&out[0]), expected);
  }
}

TEST(OsClipboard, MisuseIsFatal) {
  StrCharArrayW out;
  EXPECT_XQ_ASSERT(ClipboardGetText(0, &out), "maximum != 0");
  out.Add(u'x');
  EXPECT_XQ_ASSERT(ClipboardGetText(5, &out), "Count() == 0");
  EXPECT_XQ_ASSERT(ClipboardSetText(nullptr), "text");
}

}  // namespace
