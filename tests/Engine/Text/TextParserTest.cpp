// The walkers: which strings are well formed, the rule each fault breaks in
// both forms, the parser's log, and random damage to built strings.
#include "Engine/Text/TextTestSupport.h"
#include "support/TestAssert.h"

#include <random>

namespace {

class TextParser : public TextTest {};

const wchar* End(const Words& w) { return w.data() + w.size(); }

TEST_F(TextParser, WellFormedStrings) {
  const Words deep = [] {
    // Segments nested 100,000 deep: the walk keeps a count, not a stack.
    Words w;
    for (int i = 0; i < 100000; ++i) w.insert(w.end(), {0x0100, 0x010A});
    w.push_back(0x0100);
    w.insert(w.end(), 100000, TERM_INTERMEDIATE);
    w.push_back(0);
    return w;
  }();
  struct Case {
    const char* what;
    Words text;
    bool displayable;
  } cases[] = {
      {"one reference", {0x0105, 0}, true},
      {"keyed reference", {0x0105, 0x8101, 0x0100, 0x0101, 0x0102, 0}, true},
      {"joined references", {0x0105, 0x0107, 'a', 1, 2, 0x8101, 0x0100, 0x010F, 0x0100, 0}, true},
      {"literal segments", {0x0105, 3, 'a', 1, 3, 1, 2, 0x0106, 0}, true},
      {"reference after a segment without a join", {0x0105, 3, 'a', 1, 0x0106, 0}, true},
      {"nested segments", {0x0105, 0x010A, 0x0106, 0x010B, 3, 'x', 1, 1, 0x0101, 0x0100, 1, 0x0102, 0x0101, 0}, true},
      {"empty segment", {0x0105, 0x010C, 1, 0}, true},
      {"leading literal segment", {3, 'a', 1, 0}, false},
      {"leading join", {2, 0x0105, 0}, false},
      {"nothing", {0}, false},
      {"deep nesting", deep, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TextParseCheck(c.text.data(), End(c.text), TEXT_PARSE_CHECK), End(c.text));
    EXPECT_EQ(TextParseCheck(c.text.data(), End(c.text), TEXT_PARSE_ASSERT), End(c.text));
    EXPECT_EQ(TextIsEncoded(c.text.data()), c.displayable);
  }
  EXPECT_FALSE(TextIsEncoded(nullptr));
}

// One small string per rule that a walker can break; the asserting form logs
// the string first, the checking form answers null and logs nothing.
TEST_F(TextParser, EachRuleFailsInBothForms) {
  using Walker = const wchar* (*)(const wchar*, const wchar*, TextParseMode);
  struct Case {
    const char* rule;
    Words text;
    Walker walker;
  } cases[] = {
      {"data < term", {0x8101}, TextParseCheck},
      {"data < term", {0x0100, 0x0107, 'a'}, TextParseCheck},
      {"data < term", {0x0100, 0x010A, 0x0101, 0}, TextParseCheck},  // word 0 inside a segment
      {"data + 1 < term", {1}, TextParseCheck},
      {"data + 1 < term", {0x0100, 0x010A, 0x0101, 1}, TextParseCheck},
      {"data + 1 == term", {0x0100, 0, 0x0100, 0}, TextParseCheck},
      {"checkData < term", {0x0100}, TextParseCheck},
      {"(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE", {0x0005, 0}, TextParseCheck},
      {"(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE", {0x0100, 2, 2, 0x0100, 0}, TextParseCheck},
      {"(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE", {0x0100, 0x8101, 0x00FF, 0}, TextParseCheck},
      {"(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)", {0x0100, 0x0107, 'a', 9, 1, 0},
       TextParseCheck},
      {"(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)", {0x0100, 3, 0, 1, 0}, TextParseCheck},
      {"IsParam(data)", {0x0100, 0x0110, 0x0100, 0}, TextParseCheck},
      {"IsParam(data)", {0x0100, 0x0004, 0}, TextParseCheck},
      {"!IsParamSegment(data)", {0x010A, 0x0100, 1, 0}, TextSkipParam},
      {"IsParam(data)", {0x0100, 0}, TextSkipParam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    LogLines();
    EXPECT_EQ(c.walker(c.text.data(), End(c.text), TEXT_PARSE_CHECK), nullptr);
    EXPECT_TRUE(LogLines().empty());
    // TextParseCheck records its own parse; the other walkers run inside one.
    auto walk = [&] {
      if (c.walker == TextParseCheck) return c.walker(c.text.data(), End(c.text), TEXT_PARSE_ASSERT);
      TextParseScope scope(c.text.data(), End(c.text));
      return c.walker(c.text.data(), End(c.text), TEXT_PARSE_ASSERT);
    };
    EXPECT_XQ_ASSERT(walk(), c.rule);
    const std::vector<std::string> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Text parser data string:");
    // The record ends with the parse, fault or not.
    EXPECT_EQ(Context()->parse.start, nullptr);
  }
}

TEST_F(TextParser, ReadersAssertOnWhatDecodingCannotUse) {
  const Words notParam = {0x0110, 0};
  const Words reference = {0x0100, 1, 0};
  Array<wchar> out;
  EXPECT_XQ_ASSERT(TextExpandTemplate(notParam.data(), End(notParam), u"%num1%", &out), "IsParamNumeric(checkData)");
  EXPECT_XQ_ASSERT(TextParseLiteralSegments(reference.data(), End(reference), &out), "*data == CONCAT_LITERAL");
  EXPECT_XQ_ASSERT(TextParseNumber(reference.data() + 1, End(reference), nullptr),
                   "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
  const Words cut = {0x0105};
  uint32_t id;
  uint64_t key;
  EXPECT_XQ_ASSERT(TextParseStringRef(cut.data(), End(cut), &id, &key), "checkData < term");
}

TEST_F(TextParser, DumpLogsEightWordsALine) {
  const Words text = {0x0105, 0x0101, 0x8102, 0x0103, 0x0107, 'a', 'b', 'c', 1, 0x0010, 0};
  LogLines();
  EXPECT_XQ_ASSERT(TextParseCheck(text.data(), End(text), TEXT_PARSE_ASSERT), "IsParam(data)");
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Text parser data string:",
                                                  "0105 0101 8102 0103 0107 0061 0062 0063 ",
                                                  "0001 0010 0000 ", ""}));
  // Outside a parse there is nothing to log.
  TextParserDump();
  EXPECT_TRUE(LogLines().empty());
  // During a substitution the substitute text follows.
  TextParseScope scope(text.data(), text.data() + 2);
  TextParseNoteSubstitute(42, u"\x0106\x0107x\x0001");
  TextParserDump();
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Text parser data string:", "0105 0101 ", "",
                                                  "Text parser substitute string 42:", "0106 0107 0078 0001 ", ""}));
}

TEST_F(TextParser, ParsesDoNotNest) {
  const Words text = {0x0105, 0};
  TextParseScope outer(text.data(), End(text));
  EXPECT_XQ_ASSERT(TextParseCheck(text.data(), End(text), TEXT_PARSE_ASSERT), "already under way");
  // The checking form keeps no record, so it may run inside a parse.
  EXPECT_EQ(TextParseCheck(text.data(), End(text), TEXT_PARSE_CHECK), End(text));
  {
    TextParseSuspend suspend;
    EXPECT_EQ(TextParseCheck(text.data(), End(text), TEXT_PARSE_ASSERT), End(text));
  }
  EXPECT_EQ(Context()->parse.start, text.data());
}

// Strings from the builders, damaged at random; the checking walk must never
// read past the bound (the words live in a block of exactly their size) and
// must answer null exactly where the asserting walk asserts.
TEST_F(TextParser, DamagedStringsCheckAsTheyAssert) {
  std::mt19937 rng(101);
  const Words nested = WordsOf(TextFormatId(40000, 7, u"[in]", 14, 5, 0));
  const Words seeds[] = {
      WordsOf(TextFormatId(5, 1, 0xFFFFFFFF, 7, u"a\\b", 0)),
      WordsOf(TextAppendIdFormat(TextFormatId(0x7F00, 10, nested.data(), 0), 9, 2, 7, 15, 3, 0)),
      WordsOf(TextFormatIdV(u"\x8101\x0102\x8105\x0100", 11, nested.data(), 12, u"", 8, u"", 0)),
      {0x0105, 3, 'l', 'i', 't', 1, 0x0106, 0x010A, 3, 'x', 1, 1, 0},
  };
  int accepted = 0, refused = 0;
  for (int round = 0; round < 4000; ++round) {
    Words w = seeds[round % CountOf(seeds)];
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits && !w.empty(); ++e) {
      const size_t at = rng() % w.size();
      switch (rng() % 4) {
        case 0: w.insert(w.begin() + long(at), wchar(rng() % 4 ? rng() % 0x112 : rng())); break;
        case 1: w.erase(w.begin() + long(at)); break;
        case 2: w[at] ^= wchar(1u << (rng() % 16)); break;
        case 3: w.resize(at); break;
      }
    }
    if (w.empty()) continue;
    std::unique_ptr<wchar[]> exact(new wchar[w.size()]);
    std::copy(w.begin(), w.end(), exact.get());
    const wchar* term = exact.get() + w.size();
    const wchar* checked = TextParseCheck(exact.get(), term, TEXT_PARSE_CHECK);
    const wchar* asserted = nullptr;
    bool asserts = false;
    try {
      asserted = TextParseCheck(exact.get(), term, TEXT_PARSE_ASSERT);
    } catch (const XqAssertion&) {
      asserts = true;
    }
    ASSERT_EQ(checked == nullptr, asserts) << "round " << round;
    if (!asserts) ASSERT_EQ(checked, asserted);
    (checked == term ? accepted : refused)++;
  }
  // Both outcomes occur, or the damage taught nothing.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
