// The text context: builder results from the buffer pool, the caller's
// arrays, the checks on operands, and the per-block state.
#include "Engine/Text/TextTestSupport.h"
#include "Main/ExeStartupApi.h"
#include "support/TestAssert.h"

namespace {

// Drives the text builders and checks the encoded words they leave in memory, where an id or
// parameter is stored as its value plus 0x100 and 0 ends the string. Builders without a
// destination take a pooled buffer from the current context, and a flush makes those buffers
// reusable, so pointers from before it must not be read as the old text. Array builders write into
// storage the caller owns instead. Bad operands are expected to raise an assertion with a given
// text, and later calls must still work.
class TextApi : public TextTest {};

TEST_F(TextApi, ResultsStayValidUntilTheFlush) {
  const wchar* first = TextFromId(5);
  // Copied by value, so the comparison after 50 more builds would show an overwritten buffer.
  const Words kept = WordsOf(first);
  std::vector<const wchar*> others;
  for (uint32_t i = 0; i < 50; ++i) others.push_back(TextFormatId(i, 7, u"a longer literal to make buffers grow", 0));
  EXPECT_EQ(WordsOf(first), kept);
  // The first result plus the 50 in the loop, none of them released before the flush.
  EXPECT_EQ(Context()->usedCount, 51u);
  TextFlushBuffers();
  // The flushed buffer is handed out again.
  const wchar* again = TextFromId(6);
  // Which of the 51 buffers comes back is left open; it only has to be one of them.
  EXPECT_TRUE(again == first || std::find(others.begin(), others.end(), again) != others.end());
  EXPECT_EQ(WordsOf(again), (Words{0x0106, 0}));
}

TEST_F(TextApi, OneBufferReusedFrameAfterFrame) {
  const wchar* first = TextFromId(5);
  TextFlushBuffers();
  EXPECT_EQ(TextFromId(6), first);
  // The single idle buffer was taken again by the build above, which leaves none.
  EXPECT_EQ(Context()->freeCount, 0u);
}

TEST_F(TextApi, FlushKeepsSixteenIdleBuffers) {
  for (uint32_t i = 0; i < 40; ++i) TextFromId(i);
  EXPECT_EQ(Context()->usedCount, 40u);
  TextFlushBuffers();
  EXPECT_EQ(Context()->usedCount, 0u);
  EXPECT_EQ(Context()->freeCount, 16u);
  // A frame of ten leaves the sixteen; the next ten come from them.
  for (uint32_t i = 0; i < 10; ++i) TextFromId(i);
  // 16 idle less the ten just taken; the next flush returns those ten, which makes 16 again.
  EXPECT_EQ(Context()->freeCount, 6u);
  TextFlushBuffers();
  EXPECT_EQ(Context()->freeCount, 16u);
}

TEST_F(TextApi, BlocksKeepTheirOwnBuffersLanguageAndSex) {
  TextSetLanguage(3);
  TextSetPlayerSex(1);
  const wchar* mine = TextFromId(5);
  PropSet* other = PropCreate(0);
  ExeSetContext(other);
  EXPECT_EQ(TextGetLanguage(), 0u);
  const wchar* theirs = TextFromId(5);
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(Context()->sex, 0u);
  // Language and flush both act on the second block only. The checks after switching back would
  // fail if either reached the first.
  TextSetLanguage(17);
  TextFlushBuffers();
  // The first block becomes current again before the other is destroyed, so the current context
  // never refers to a destroyed block.
  ExeSetContext(m_block);
  PropDestroy(other);
  EXPECT_EQ(TextGetLanguage(), 3u);
  EXPECT_EQ(Context()->sex, 1u);
  EXPECT_EQ(Context()->usedCount, 1u);
  EXPECT_EQ(WordsOf(mine), (Words{0x0105, 0}));
}

TEST_F(TextApi, StateChecksItsArguments) {
  EXPECT_XQ_ASSERT(TextSetLanguage(TEXT_LANGUAGE_COUNT), "language < TEXT_LANGUAGE_COUNT");
  EXPECT_XQ_ASSERT(TextSetPlayerSex(2), "sex <= 1");
  // A count of 0 leaves the source unset, so a real count can still follow. Once 100298 is in
  // place, only the same count is accepted, and even 0 is refused.
  TextSetStringSource(0, nullptr);
  TextSetStringSource(100298, nullptr);
  TextSetStringSource(100298, nullptr);
  EXPECT_XQ_ASSERT(TextSetStringSource(100297, nullptr), "count == ctx->securedCount");
  EXPECT_XQ_ASSERT(TextSetStringSource(0, nullptr), "count == ctx->securedCount");
  EXPECT_EQ(Context()->securedCount, 100298u);
}

TEST_F(TextApi, TheDriverEntryReachesTheContext) {
  // Bit 9 of the first word marks id 9, which then builds as id 0 (0x0100) instead of 0x0109. The
  // context keeps this pointer, and one word covers only ids 0 to 31, so look up no higher id
  // here.
  uint32_t bits[1] = {1u << 9};
  ExeDriverDefaultServices()->textSetStringSource(EXE_STRING_SOURCE_ID, bits);
  EXPECT_EQ(Context()->securedCount, EXE_STRING_SOURCE_ID);
  EXPECT_EQ(Context()->securedBits, bits);
  EXPECT_EQ(WordsOf(TextFromId(9)), (Words{0x0100, 0}));
}

TEST_F(TextApi, BuildersRefuseBadOperands) {
  // 0x0004 follows a valid reference but is neither a parameter nor a terminator, so the fault
  // shows up only when the operand is walked past its first word.
  const Words bad = {0x0105, 0x0004, 0};
  EXPECT_XQ_ASSERT(TextConcat(TextFromId(5), nullptr), "second");
  EXPECT_XQ_ASSERT(TextConcat(TextFromId(5), u""), "*second != TERM_FINAL");
  EXPECT_XQ_ASSERT(TextConcat(bad.data(), TextFromId(5)), "IsParam(data)");
  EXPECT_XQ_ASSERT(TextConcat(TextFromId(5), bad.data()), "IsParam(data)");
  EXPECT_XQ_ASSERT(TextAppendId(bad.data(), 5), "IsParam(data)");
  EXPECT_XQ_ASSERT(TextFormatIdV(u"", 0), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
  // A well-formed string that starts with a literal segment has no reference to copy.
  EXPECT_XQ_ASSERT(TextFormatIdV(u"\x0003x\x0001", 0), "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
  // A segment parameter holding a string that ends early breaks the result.
  EXPECT_XQ_ASSERT(TextFormatId(5, 10, u"\x0105\x0001", 0), "TextParseCheck(text, term, TEXT_PARSE_ASSERT) == term");
  // Each fault ends its parse: the next builder works.
  EXPECT_EQ(WordsOf(TextFromId(5)), (Words{0x0105, 0}));
}

TEST_F(TextApi, EncodedOrLiteral) {
  const wchar* encoded = TextFormatId(5, 1, 2, 0);
  EXPECT_EQ(TextEncodedOrLiteral(encoded), encoded);
  const Words broken = {0x0105, 0x0107, 'x', 0};  // a literal run without its end
  struct Case {
    const char* what;
    const wchar* text;
    Words words;
  } cases[] = {
      {"plain", u"Bo", {0x0108, 0x0107, 'B', 'o', 1, 0}},
      {"empty", u"", {0x0108, 0x0107, 1, 0}},
      {"null", nullptr, {0x0108, 0x0107, 1, 0}},
      {"broken", broken.data(), {0x0108, 0x0107, 0x0105, 0x0107, 'x', 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Text that does not parse is wrapped as id 8 with a literal parameter: 0x0108, 0x0107, the
    // characters, 1, 0. The broken row's words are therefore copied as if they were characters.
    const wchar* shown = TextEncodedOrLiteral(c.text);
    EXPECT_EQ(WordsOf(shown), c.words);
    EXPECT_TRUE(TextIsEncoded(TextFormatId(9, 10, shown, 0))) << "usable as a segment";
  }
}

TEST_F(TextApi, CallerArrays) {
  TextArray array(TEXT_BUFFER_STEP);
  EXPECT_EQ(TextArrayAppendId(&array, 5), array.Data());
  EXPECT_EQ(WordsOf(array.Data()), (Words{0x0105, 0}));
  // Appending to a non-empty array replaces its terminator with the joining word 2, then adds id 6
  // and the parameter pair 2, 3 as 0x0106, 0x0102, 0x0103.
  TextArrayAppendIdFormat(&array, 6, 2, 3, 0);
  EXPECT_EQ(WordsOf(array.Data()), (Words{0x0105, 2, 0x0106, 0x0102, 0x0103, 0}));
  TextArrayAppend(&array, TextFormatId(7, 8, u"z", 0));
  EXPECT_EQ(WordsOf(array.Data()), (Words{0x0105, 2, 0x0106, 0x0102, 0x0103, 2, 0x0107, 0x0108, 'z', 1, 0}));
  // The count includes the final 0.
  EXPECT_EQ(array.Count(), 11u);
  // The Set forms discard the old content, so no joining word appears.
  TextArraySetIdFormat(&array, 9, 1, 1, 0);
  EXPECT_EQ(WordsOf(array.Data()), (Words{0x0109, 0x0101, 0x0101, 0}));
  TextArraySetId(&array, 4);
  EXPECT_EQ(WordsOf(array.Data()), (Words{0x0104, 0}));

  // An array holding only a terminator is empty.
  TextArray zero;
  zero.Add(TERM_FINAL);
  TextArrayAppend(&zero, TextFromId(3));
  EXPECT_EQ(WordsOf(zero.Data()), (Words{0x0103, 0}));
  EXPECT_XQ_ASSERT(TextArrayAppend(&zero, u""), "*text != TERM_FINAL");
  TextArray broken;
  broken.Append(u"\x0105\x0005", 3);
  // The array's existing content is checked too, not just what is being added.
  EXPECT_XQ_ASSERT(TextArrayAppendId(&broken, 1), "IsParam(data)");
}

TEST_F(TextApi, ArraysMayHoldTheirOwnOperands) {
  // Operands that live in the array's storage survive its growth.
  TextArray array(4);
  // Twelve words with the terminator, well past the 4 given at construction.
  TextArraySetIdFormat(&array, 5, 7, u"abcdefgh", 0);
  const Words once = WordsOf(array.Data());
  // Source and destination are the same storage, so growth could move the operand while it is
  // still being read. The result is 24 words.
  TextArrayAppend(&array, array.Data());
  Words twice = once;
  twice.back() = CONCAT_STRING;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(WordsOf(array.Data()), twice);
  // Here the operand is the very content being replaced, so it must be read before it is
  // overwritten.
  TextArraySetIdFormat(&array, 6, 10, array.Data(), 0);
  Words nested = {0x0106, 0x010A};
  // The inner terminator is dropped; the segment's closing 1 and a single final 0 follow instead.
  nested.insert(nested.end(), twice.begin(), twice.end() - 1);
  nested.insert(nested.end(), {1, 0});
  EXPECT_EQ(WordsOf(array.Data()), nested);
}

TEST(TextContextless, BuildersNeedATextContext) {
  // No fixture restores the context here, so the test saves it and puts it back itself for the
  // tests that run later.
  PropSet* previous = ExeGetContext();
  ExeSetContext(PROP_NO_CONTEXT);
  EXPECT_XQ_ASSERT(TextFromId(5), "no text context");
  // Walkers need none.
  EXPECT_TRUE(TextIsEncoded(u"\x0105"));
  ExeSetContext(previous);
}

}  // namespace
