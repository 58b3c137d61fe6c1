// Template expansion with a reference's parameters, number formatting, and
// the substitution of ids by the strings a callback gives.
#include "Engine/Text/TextTestSupport.h"
#include "support/TestAssert.h"

#include <map>

namespace {

class TextTemplate : public TextTest {
 protected:
  // The template expanded with the parameters of the first reference of `text`.
  std::string Expand(const wchar* text, const wchar* tmpl) {
    const wchar* term = TextTermOf(text);
    uint32_t id;
    uint64_t key;
    const wchar* params = TextParseStringRef(text, term, &id, &key);
    Array<wchar> out;
    const wchar* end = TextExpandTemplate(params, term, tmpl, &out);
    EXPECT_LE(*end, CONCAT_LITERAL);
    return Narrow(out.Data(), out.Count());
  }
};

TEST_F(TextTemplate, PlaceholdersReachTheirParameters) {
  const Words segment = {3, 's', 'e', 'g', 1, 3, '!', 1, 0};
  const wchar* text = TextFormatId(5, 1, 7, 3, 1000, 7, u"a[b]", 11, segment.data(), 1, 99, 0);
  struct Case {
    const wchar* tmpl;
    const char* expanded;
  } cases[] = {
      {u"n=%num1%.", "n=7[plur]."},
      {u"%NUM1%|%Num3%", "7[plur]|1[sep]000[plur]"},
      {u"%str1%", "a\\[b\\]"},
      {u"<%str2%>", "<seg!>"},
      {u"%num2%%str3%%num7%%nope%%num10%", ""},
      {u"100%%", "100%"},
      {u"%%%num1%%%", "%7[plur]%"},
      {u"cut %num1", "cut "},
      {u"cut %", "cut "},
      {u"tab\there", "tab here"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expanded);
    EXPECT_EQ(Expand(text, c.tmpl), c.expanded);
  }
}

TEST_F(TextTemplate, ParametersAfterTheFirstOfTheirNumberAreSkipped) {
  EXPECT_EQ(Expand(TextFormatId(5, 1, 10, 1, 20, 0), u"%num1%"), "10[plur]");
  // A literal and a segment both answer to str1; the first one wins.
  const Words segment = {3, 'S', 1, 0};
  EXPECT_EQ(Expand(TextFormatId(5, 10, segment.data(), 7, u"L", 0), u"%str1%"), "S");
  EXPECT_EQ(Expand(TextFormatId(5, 7, u"L", 10, segment.data(), 0), u"%str1%"), "L");
  // Parameters 13 to 15 have no placeholder.
  EXPECT_EQ(Expand(TextFormatId(5, 13, 4, 14, 4, 15, 4, 0), u"%num1%%str1%"), "");
  // The expansion stops at the reference's closing word, not at the string's end.
  const wchar* joined = TextAppendIdFormat(TextFormatId(5, 0), 6, 1, 3, 0);
  EXPECT_EQ(Expand(joined, u"[%num1%]"), "[]");
}

TEST(TextFormatNumber, DigitsGroupsAndNumber) {
  struct Case {
    uint32_t value;
    const char* text;
  } cases[] = {
      {0, "0[plur]"},
      {1, "1[sing]"},
      {2, "2[plur]"},
      {999, "999[plur]"},
      {1000, "1[sep]000[plur]"},
      {10001, "10[sep]001[plur]"},
      {1234567, "1[sep]234[sep]567[plur]"},
      {0xFFFFFFFF, "4[sep]294[sep]967[sep]295[plur]"},
  };
  for (const Case& c : cases) {
    Array<wchar> number;
    TextEncodeNumber(&number, c.value);
    Array<wchar> out;
    const wchar* end = number.Data() + number.Count();
    EXPECT_EQ(TextFormatNumber(number.Data(), end, &out), end);
    EXPECT_EQ(Narrow(out.Data(), out.Count()), c.text);
  }
}

TEST(TextLiteralSegments, CharactersOfEverySegment) {
  const Words text = {3, 'a', 'b', 1, 3, 1, 3, 'c', 1, 1, 0x0105};
  Array<wchar> out;
  EXPECT_EQ(TextParseLiteralSegments(text.data(), text.data() + text.size(), &out), text.data() + 10);
  EXPECT_EQ(Narrow(out.Data(), out.Count()), "abc");
}

// --- substitution ---------------------------------------------------------------------

std::map<uint32_t, const wchar*> g_names;
std::vector<uint32_t> g_asked;

// 42 is built while the substitution runs; the others come from g_names.
const wchar* NameOf(uint32_t value) {
  g_asked.push_back(value);
  if (value == 42) return TextFormatId(300, 7, u"Ann", 0);
  auto it = g_names.find(value);
  return it == g_names.end() ? nullptr : it->second;
}

class TextSubstitution : public TextTest {
 protected:
  void TearDown() override {
    g_names.clear();
    g_asked.clear();
    TextTest::TearDown();
  }
};

TEST_F(TextSubstitution, IdsBecomeSegmentsOrEmptyLiterals) {
  const wchar* text = TextFormatId(5, 1, 42, 13, 42, 14, 9, 15, 42, 0);
  const wchar* result = TextSubstitute(text, 13, 15, NameOf);
  EXPECT_EQ(WordsOf(result), (Words{0x0105, 0x0101, 0x012A,               // parameter 1 stays
                                    0x010A, 0x022C, 0x0107, 'A', 'n', 'n', 1, 1,  // 13: segment 10
                                    0x0108, 1,                                    // 14: empty literal 8
                                    0x010C, 0x022C, 0x0107, 'A', 'n', 'n', 1, 1,  // 15: segment 12
                                    0}));
  EXPECT_EQ(g_asked, (std::vector<uint32_t>{42, 9, 42}));
  EXPECT_EQ(Context()->parse.start, nullptr);
}

TEST_F(TextSubstitution, NestedParametersAndJoinedReferences) {
  g_names[7] = TextFromId(301);
  const wchar* inner = TextFormatId(6, 13, 7, 0);
  const Words literal = {3, 'x', 1, 0};
  const wchar* text = TextAppendIdFormat(TextConcat(literal.data(), TextFormatId(5, 10, inner, 0)), 8, 13, 3, 0);
  EXPECT_EQ(WordsOf(TextSubstitute(text, 13, 15, NameOf)),
            (Words{3, 'x', 1,                                         // the literal segment
                   2, 0x0105, 0x010A, 0x0106, 0x010A, 0x022D, 1, 1,  // nested: 13 holds 7
                   2, 0x0108, 0x0107, 1,                             // 13 holds 3: no name
                   0}));
}

TEST_F(TextSubstitution, IllFormedResultsBecomeStringZero) {
  g_names[1] = u"\x0105\x0005";  // a name that is not an encoded string
  EXPECT_EQ(WordsOf(TextSubstitute(TextFormatId(5, 13, 1, 0), 13, 15, NameOf)), (Words{0x0100, 0}));
  // A range wider than the three segment tags turns parameter 6 into the
  // numeric tag 15, which cannot hold a string.
  g_names[2] = TextFromId(6);
  EXPECT_EQ(WordsOf(TextSubstitute(TextFormatId(5, 6, 2, 0), 1, 6, NameOf)), (Words{0x0100, 0}));
  // Nothing in range: the copy is the string.
  const Words plain = WordsOf(TextFormatId(5, 1, 2, 7, u"x", 0));
  EXPECT_EQ(WordsOf(TextSubstitute(plain.data(), 13, 15, NameOf)), plain);
  EXPECT_XQ_ASSERT(TextSubstitute(plain.data(), 15, 13, NameOf), "first <= last");
}

}  // namespace
