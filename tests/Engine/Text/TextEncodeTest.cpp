// The word format as the encoder writes it: numbers, references with keys,
// the four parameter kinds, joins and secured ids.
#include "Engine/Text/TextTestSupport.h"
#include "support/TestAssert.h"

namespace {

// Pins the exact words the encoder writes and checks that the parser reads them back. Numbers come
// first, since ids, keys, parameter kinds and numeric values are all built from them; then whole
// references with their parameters, joins of several references, and ids marked as secured.
// Expected strings are spelled out word by word, closing 0 included, so a change of the format
// shows here at once.
TEST(TextNumber, WordsAndBack) {
  // A word holds one digit in base 0x7F00 plus 0x0100, highest digit first, with bit 0x8000 set on
  // all but the last. 0x7F00 has the digits 1 and 0, hence 0x8101, 0x0100; 0xFFFFFFFF has 4, 0x808
  // and 0x7FF.
  struct Case {
    uint32_t value;
    Words words;
  } cases[] = {
      {0, {0x0100}},
      {1, {0x0101}},
      {0x7EFF, {0x7FFF}},
      {0x7F00, {0x8101, 0x0100}},
      {0x7F00 * 0x7F00u - 1, {0xFFFF, 0x7FFF}},
      {0x7F00 * 0x7F00u, {0x8101, 0x8100, 0x0100}},
      {0xFFFFFFFF, {0x8104, 0x8908, 0x08FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Array<wchar> out;
    TextEncodeNumber(&out, c.value);
    EXPECT_EQ(Words(out.begin(), out.end()), c.words);
    // Starts at a value other than 0, so that the case 0 shows the parser really writes its
    // result.
    uint32_t back = 1;
    const wchar* end = c.words.data() + c.words.size();
    EXPECT_EQ(TextParseNumber(c.words.data(), end, &back), end);
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(TextSkipNumber(c.words.data(), end, TEXT_PARSE_CHECK), end);
  }
}

TEST(TextNumber, KeysReadInSixtyFourBits) {
  // 0x7F00^4 + 5: five digit words, more than 32 bits can hold.
  const Words key = {0x8101, 0x8100, 0x8100, 0x8100, 0x0105};
  uint64_t value = 0;
  TextParseNumber64(key.data(), key.data() + key.size(), &value);
  // Held in 64 bits because as an int the product would overflow at the third factor.
  const uint64_t base = 0x7F00;
  EXPECT_EQ(value, base * base * base * base + 5);
}

TEST(TextNumber, ReferenceHasAKeyOnlyWhenTheNextWordContinues) {
  struct Case {
    Words text;
    uint32_t id;
    uint64_t key;
    // Index of the first word after the id and key. A parameter kind is a one-word number without
    // 0x8000, and that is how 0x0105 after the id is told from a key starting with 0x8101.
    size_t paramsAt;
  } cases[] = {
      // The id 7, then the numeric parameter 5 holding 2.
      {{0x0107, 0x0105, 0x0102, 0}, 7, 0, 1},
      // The id 7 with the key 0x7F00.
      {{0x0107, 0x8101, 0x0100, 0}, 7, 0x7F00, 3},
      // A two-word id, a key, a parameter.
      {{0x8101, 0x0102, 0x8105, 0x0100, 0x0101, 0x0109, 0}, 0x7F02, 5 * 0x7F00, 4},
  };
  for (const Case& c : cases) {
    // The end pointer lies past the closing 0 word, which the check counts as part of the string.
    const wchar* term = c.text.data() + c.text.size();
    uint32_t id = 0;
    uint64_t key = 1;
    EXPECT_EQ(TextParseStringRef(c.text.data(), term, &id, &key), c.text.data() + c.paramsAt);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(TextParseCheck(c.text.data(), term, TEXT_PARSE_CHECK), term);
  }
}

class TextEncode : public TextTest {};

TEST_F(TextEncode, ParameterKinds) {
  const Words nested = {0x0109, 0x0103, 0x0101, 0};
  // The table is filled before the first comparison, so the strings returned by the encoder must
  // stay valid through the calls that follow. Literal text is escaped and segments are copied as
  // they are; both end with the word 1. TextFormatIdV keeps the id and key of the reference it is
  // given and replaces its parameters.
  struct Case {
    const char* what;
    const wchar* text;
    Words words;
  } cases[] = {
      {"numbers", TextFormatId(5, 1, 0, 6, 0x7F00, 13, 9, 0),
       {0x0105, 0x0101, 0x0100, 0x0106, 0x8101, 0x0100, 0x010D, 0x0109, 0}},
      {"escapes", TextFormatId(5, 7, u"a[b]", 0), {0x0105, 0x0107, 'a', '\\', '[', 'b', '\\', ']', 1, 0}},
      {"backslash", TextFormatId(5, 9, u"\\", 0), {0x0105, 0x0109, '\\', '\\', 1, 0}},
      {"empty literal", TextFormatId(5, 8, u"", 0), {0x0105, 0x0108, 1, 0}},
      {"controls", TextFormatId(5, 7, u"a\tb\x01", 0), {0x0105, 0x0107, 'a', ' ', 'b', ' ', 1, 0}},
      {"line feed", TextFormatId(5, 7, u"a\nb", 0), {0x0105, 0x0107, 'a', '\n', 'b', 1, 0}},
      {"segment", TextFormatId(5, 11, nested.data(), 0), {0x0105, 0x010B, 0x0109, 0x0103, 0x0101, 1, 0}},
      {"empty segment", TextFormatId(5, 12, u"", 0), {0x0105, 0x010C, 1, 0}},
      {"reference and key", TextFormatIdV(u"\x8101\x0102\x8105\x0100\x0101\x0109", 2, 9, 0),
       {0x8101, 0x0102, 0x8105, 0x0100, 0x0102, 0x0109, 0}},
      {"reference without key", TextFormatIdV(u"\x0107\x0105\x0102", 7, u"x", 0),
       {0x0107, 0x0107, 'x', 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WordsOf(c.text), c.words);
    EXPECT_TRUE(TextIsEncoded(c.text));
  }
}

TEST_F(TextEncode, ParameterListsMustMatchTheirKinds) {
  const TextParam text{7, true, 0, u"x"};
  const TextParam number{1, false, 3, nullptr};
  const TextParam textAsNumber{2, true, 0, u"x"};
  const TextParam numberAsText{8, false, 3, nullptr};
  const TextParam nullText{10, true, 0, nullptr};
  const TextParam kind16{16, false, 3, nullptr};
  const TextParam kind0{0, false, 3, nullptr};
  // The third value of a list is the kind found at its end, which must be 0; the last case gives
  // 4.
  struct Case {
    TextParamList list;
    const char* text;
  } cases[] = {
      {{&textAsNumber, 1, 0}, "take a number"},
      {{&numberAsText, 1, 0}, "take a text"},
      {{&nullText, 1, 0}, "take a text"},
      {{&kind16, 1, 0}, "kinds are 1 to 15"},
      {{&kind0, 1, 0}, "kinds are 1 to 15"},
      {{&number, 1, 4}, "ends with a kind of 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_XQ_ASSERT(TextFormatIdList(5, c.list), c.text);
  }
  const TextParam both[] = {number, text};
  EXPECT_EQ(WordsOf(TextFormatIdList(5, {both, 2, 0})), (Words{0x0105, 0x0101, 0x0103, 0x0107, 'x', 1, 0}));
}

TEST_F(TextEncode, JoinsKeepEachReferenceWithItsParameters) {
  // The word 2 stands between two parts, and each part's parameters stay in front of it.
  const wchar* first = TextFormatId(5, 1, 2, 0);
  const wchar* joined = TextAppendIdFormat(first, 6, 7, u"x", 0);
  EXPECT_EQ(WordsOf(joined), (Words{0x0105, 0x0101, 0x0102, 2, 0x0106, 0x0107, 'x', 1, 0}));
  EXPECT_EQ(WordsOf(TextConcat(first, TextFromId(6))), (Words{0x0105, 0x0101, 0x0102, 2, 0x0106, 0}));
  EXPECT_EQ(WordsOf(TextAppendId(joined, 0x7F00)),
            (Words{0x0105, 0x0101, 0x0102, 2, 0x0106, 0x0107, 'x', 1, 2, 0x8101, 0x0100, 0}));
  // A string that starts with a literal segment joins like any other.
  const Words literal = {3, 'h', 'i', 1, 0};
  EXPECT_EQ(WordsOf(TextConcat(literal.data(), first)), (Words{3, 'h', 'i', 1, 2, 0x0105, 0x0101, 0x0102, 0}));
}

TEST_F(TextEncode, EmptyOperandsJoinNothing) {
  // With nothing on the left no joining 2 may be written, so the result equals the right operand
  // alone, for an empty string and for null.
  const Words expected = WordsOf(TextFormatId(9, 1, 4, 0));
  EXPECT_EQ(WordsOf(TextAppendIdFormat(u"", 9, 1, 4, 0)), expected);
  EXPECT_EQ(WordsOf(TextAppendIdFormat(nullptr, 9, 1, 4, 0)), expected);
  EXPECT_EQ(WordsOf(TextConcat(u"", expected.data())), expected);
  EXPECT_EQ(WordsOf(TextConcat(nullptr, expected.data())), expected);
}

TEST_F(TextEncode, SecuredIdsAreWrittenAsStringZero) {
  // One bit per id, 32 to a word: id 127 is bit 31 of word 3. The count given below is 100, so 127
  // is marked but lies beyond what is checked.
  uint32_t bits[4] = {};
  bits[0] = 1u << 7;   // id 7
  bits[3] = 1u << 31;  // id 127
  TextSetStringSource(100, bits);
  LogLines();
  // Only the id is replaced, by 0x0100 for string zero; the parameter 1 with its value 3 still
  // follows.
  EXPECT_EQ(WordsOf(TextFormatId(7, 1, 3, 0)), (Words{0x0100, 0x0101, 0x0103, 0}));
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{"Text: Encoding encrypted string (7). Check this string's security field."});
  // Unmarked ids, and ids at or above the count, are written as they are.
  EXPECT_EQ(WordsOf(TextFromId(6)), (Words{0x0106, 0}));
  EXPECT_EQ(WordsOf(TextFromId(127)), (Words{0x017F, 0}));
  EXPECT_TRUE(LogLines().empty());
  // A reference copied with its key is not checked.
  EXPECT_EQ(WordsOf(TextFormatIdV(u"\x0107\x8101\x0100", 0)), (Words{0x0107, 0x8101, 0x0100, 0}));
}

TEST_F(TextEncode, StringSourceWithoutBitmapChecksNothing) {
  // Without a bitmap id 7 is not looked up, although it lies below the count.
  TextSetStringSource(100298, nullptr);
  EXPECT_EQ(WordsOf(TextFromId(7)), (Words{0x0107, 0}));
}

}  // namespace
