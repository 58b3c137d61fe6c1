// Display decodes: references resolved innermost first as their strings
// arrive, requests and their reuse, cancelling, and the answers to strings
// from outside that the cache cannot serve.
#include "Engine/Text/TextCacheTestSupport.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"

namespace {

// Runs encoded strings through the display decode against a fake archive, then checks the
// delivered texts, the log and the request lists. A test loads templates with Language, starts a
// decode through the fixture's Decode under a small user number, and reads what came back for that
// number with Got. If the string file is not ready, the decode waits until the archive says it is
// and TextCacheUpdate runs; otherwise the answer arrives inside the call. The log, the requested
// files, the recorded texts and the kept finished texts carry over between steps, so a test drains
// or clears them where a later comparison depends on it.
class TextDecode : public TextCacheTest {};

TEST_F(TextDecode, CachedStringsAnswerBeforeTheCallReturns) {
  Language(0, {FileWith({{5, Plain(u"Hello %str1%")}})}, false);
  const wchar* text = TextFormatId(5, 7, u"Bob", 0);
  Decode(text, 1);
  EXPECT_TRUE(Got(1).empty()) << "the file is not ready";
  // Readiness alone delivers nothing: the waiting decode goes on only in the TextCacheUpdate that
  // follows.
  m_archive.SetReady(StringFileId(0, 0), 0, true);
  TextCacheUpdate(16);
  EXPECT_EQ(Got(1), std::vector<std::u16string>{u"Hello Bob"});
  Decode(text, 2);
  EXPECT_EQ(Got(2), std::vector<std::u16string>{u"Hello Bob"});
  EXPECT_EQ(s_requested.size(), 1u);
  // Both requests went back to the free list; the second reused the first.
  EXPECT_EQ(ListCount(Context()->decodes.active), 0u);
  EXPECT_EQ(ListCount(Context()->decodes.free), 1u);
}

TEST_F(TextDecode, AWarmDecodeOfCachedStringsAllocatesNothing) {
  Language(0, {FileWith({{1, Plain(u"Hello %str1%, %num1% ")}, {2, Plain(u"and ")}, {3, Plain(u"more")}})});
  // The encoded string is built and copied here, before the counter starts, so that only the
  // decode itself is measured below.
  const Words text = WordsOf(TextAppendId(TextAppendId(TextFormatId(1, 7, u"Bob", 1, 42, 0), 2), 3));
  Decode(text, 1);
  EXPECT_EQ(Got(1), std::vector<std::u16string>{u"Hello Bob, 42 and more"});
  // Once with the finished text kept from the first, once decoded again.
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept" : "decoded");
    // With kept texts on, the answer is a look-up; switching them off forces the whole path of
    // parsing, expanding and fixing up, which must also manage without the heap once its buffers
    // have grown.
    Context()->decoded.SetEnabled(kept);
    if (!kept) Decode(text, 3);  // the request's buffers grown once more
    AllocCounter counter;
    // An empty callback takes the place of Decoded, so the test's own recording of results cannot
    // add to the count.
    TextDecodeForDisplay(text.data(), [](uintptr_t, const wchar*) {}, 2);
    const MemTestCounts counts = counter.Stop();
    EXPECT_EQ(counts.allocs + counts.reallocs + counts.frees, 0u);
  }
  Context()->decoded.SetEnabled(true);
}

TEST_F(TextDecode, InnerReferencesAreRequestedFirst) {
  // With 1024 strings to a file, ids 10, 1025 and 2050 fall into files 0, 1 and 2, so the order of
  // file requests shows the order in which references are resolved.
  Language(0, {FileWith({{10, Plain(u"Outer (%str1%) %str2%")}}), FileWith({{1, Plain(u"inner %num1%")}}),
               FileWith({{2, Plain(u"deep")}})},
           false);
  // 10 holds 1025 (which holds 2050) and a literal.
  const wchar* inner = TextFormatId(1024 + 1, 1, 7, 0);
  // Kind 10 fills %str1% with 2050 and kind 11 fills %str2% with 1025, whose own %num1% is 7. The
  // result is "Outer (deep) inner 7".
  const wchar* text = TextFormatId(10, 10, TextFormatId(2048 + 2, 0), 11, inner, 0);
  Decode(text, 1);
  // The leaves first: 2050 and 1025.
  EXPECT_EQ(s_requested, (std::vector<uint32_t>{StringFileId(0, 2), StringFileId(0, 1)}));
  m_archive.SetReady(StringFileId(0, 1), 0, true);
  m_archive.SetReady(StringFileId(0, 2), 0, true);
  TextCacheUpdate(32);
  EXPECT_EQ(s_requested.size(), 2u);
  // Only now is 10 a leaf; its file is polled from the next update on.
  TextCacheUpdate(16);
  EXPECT_EQ(s_requested.size(), 3u);
  EXPECT_EQ(s_requested.back(), StringFileId(0, 0));
  EXPECT_TRUE(Got(1).empty());
  m_archive.SetReady(StringFileId(0, 0), 0, true);
  TextCacheUpdate(32);
  EXPECT_EQ(Got(1), std::vector<std::u16string>{u"Outer (deep) inner 7"});
}

TEST_F(TextDecode, ANonLeafReferenceWaitsForItsInnerStringsOfTheSameId) {
  // 5 holds 5: the inner one is resolved, then the outer one asks again.
  Language(0, {FileWith({{5, Plain(u"<%str1%>")}})});
  // Three levels of one id. The innermost has no parameter, so its %str1% is empty and it gives
  // "<>"; the next wraps that to "<<>>" and the outermost to "<<<>>>".
  const wchar* text = TextFormatId(5, 10, TextFormatId(5, 10, TextFormatId(5, 0), 0), 0);
  Decode(text, 1);
  EXPECT_EQ(Got(1), std::vector<std::u16string>{u"<<<>>>"});
}

TEST_F(TextDecode, AStringReferencedTwiceCompletesOnce) {
  Language(0, {FileWith({{5, Plain(u"Hi")}, {6, Plain(u" and ")}})}, false);
  const wchar* text = TextAppendId(TextAppendId(TextFromId(5), 6), 5);
  Decode(text, 1);
  ASSERT_TRUE(Entry(5, 0));
  // The one request waits twice, once for each reference to 5. The single text in Got further down
  // shows that being continued twice does not call back twice.
  EXPECT_EQ(Entry(5, 0)->waiting.Count(), 2u);
  m_archive.SetReady(StringFileId(0, 0), 0, true);
  TextCacheUpdate(16);
  EXPECT_EQ(Got(1), std::vector<std::u16string>{u"Hi and Hi"});
  EXPECT_EQ(ListCount(Context()->decodes.free), 1u);
}

TEST_F(TextDecode, KeyedReferencesDecipherTheirRecords) {
  constexpr uint64_t kKey = 0x00C0FFEE12345678ull;
  Language(0, {FileWith({{9, TextFiles::PackText(u"Hidden", 0x20, 7, kKey)},
                         {8, TextFiles::PackText(u"Some longer text of a secured string", 0, 8, kKey)}})});
  Decode(TextFiles::KeyedReference(9, kKey), 1);
  EXPECT_EQ(Got(1), std::vector<std::u16string>{u"Hidden"});
  // A wrong key gives control characters, which are logged and not shown.
  LogLines();
  // Flipping bits 8 to 15 of the key is enough to spoil the record. The caller still gets its one
  // callback, with an empty text.
  Decode(TextFiles::KeyedReference(8, kKey ^ 0xFF00), 2);
  EXPECT_EQ(Got(2), std::vector<std::u16string>{u""});
  const auto lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Invalid string:");
}

TEST_F(TextDecode, CancelledDecodesMakeNoCallbackAndAreReused) {
  Language(0, {FileWith({{5, Plain(u"Hi")}})}, false);
  // The pointer is kept only to be compared at the end; by then the request has been cancelled and
  // put back on the free list.
  TextDecodeRequest* first = Decode(TextFromId(5), 1);
  Decode(TextFromId(5), 2);
  // Callback and user number together name the decode, so the second one, with the same text and
  // callback but user 2, goes on.
  TextCancelDecode(&Decoded, 1);
  m_archive.SetReady(StringFileId(0, 0), 0, true);
  TextCacheUpdate(16);
  EXPECT_TRUE(Got(1).empty());
  EXPECT_EQ(Got(2), std::vector<std::u16string>{u"Hi"});
  EXPECT_EQ(ListCount(Context()->decodes.active), 0u);
  EXPECT_EQ(ListCount(Context()->decodes.free), 2u);
  // Besides leaving the active list, finished and cancelled requests must be gone from the hash.
  EXPECT_EQ(Context()->decodes.hash.Count(), 0u);
  // Cancelling what is not there does nothing.
  TextCancelDecode(&Decoded, 99);
  // A text not decoded before (a decoded one is answered from those kept).
  EXPECT_EQ(Decode(TextAppendId(TextFromId(5), 5), 3), first) << "reused from the free list";
}

TEST_F(TextDecode, ACallbackMayStartAndCancelDecodes) {
  Language(0, {FileWith({{5, Plain(u"Hi")}, {6, Plain(u"Ho")}})}, false);
  // The lambda captures nothing, so it reaches the fixture through this static pointer, which
  // needs no capture.
  static TextDecode_ACallbackMayStartAndCancelDecodes_Test* self;
  self = this;
  // The entry's requests are continued last appended first: 2 is answered
  // first and cancels 1, which waits behind it, and itself (already done).
  s_onDecoded = [](uintptr_t user) {
    if (user == 2) {
      TextCancelDecode(&Decoded, 1);
      TextCancelDecode(&Decoded, 2);
      self->Decode(TextFromId(6), 10);  // cached by now: answered inside
    }
  };
  Decode(TextFromId(5), 1);
  Decode(TextFromId(5), 2);
  m_archive.SetReady(StringFileId(0, 0), 0, true);
  TextCacheUpdate(16);
  EXPECT_TRUE(Got(1).empty());
  EXPECT_EQ(Got(2), std::vector<std::u16string>{u"Hi"});
  EXPECT_EQ(Got(10), std::vector<std::u16string>{u"Ho"});
  EXPECT_EQ(ListCount(Context()->decodes.active), 0u);
  // Three separate requests were needed: neither 1, though cancelled, nor 2, though answered,
  // could be handed out again for 10 while the callback was still running.
  EXPECT_EQ(ListCount(Context()->decodes.free), 3u);
}

TEST_F(TextDecode, TheLanguageAndSexAtTheStartAreUsed) {
  Language(0, {FileWith({{5, Plain(u"Warrior[f:\"Warrioress\"]")}})}, false);
  Language(2, {FileWith({{5, Plain(u"Guerrier[f:\"Guerri\xE8re\"]")}})}, false);
  TextSetLanguage(2);
  TextSetPlayerSex(1);
  Decode(TextFromId(5), 1);
  // Both settings change while the first decode still waits. It must finish with language 2 and
  // sex 1, and the second, of the same encoded string, with language 0 and sex 0.
  TextSetLanguage(0);
  TextSetPlayerSex(0);
  Decode(TextFromId(5), 2);
  m_archive.SetReady(StringFileId(0, 0), 0, true);
  m_archive.SetReady(StringFileId(2, 0), 0, true);
  TextCacheUpdate(16);
  EXPECT_EQ(Got(1), std::vector<std::u16string>{u"Guerri\xE8re"});
  EXPECT_EQ(Got(2), std::vector<std::u16string>{u"Warrior"});
}

TEST_F(TextDecode, WhatTheCacheCannotServeIsShownEmpty) {
  // The literal is split after \x05 because b is a hex digit: written together, \x05b would be
  // read as one character.
  Language(0, {FileWith({{5, Plain(u"five")}, {6, Plain(u"a\x05" u"b")}}), FileWith({})});
  const Words illFormed = {0x0105, 0x0109, 0};  // a literal parameter without its end
  // Words of a number start at 0x0100, so 9 cannot begin an id.
  const Words noDigit = {0x0009, 0};
  using Lines = std::vector<std::string>;
  const struct {
    const char* name;
    Words text;
    uint32_t language;
    // Exactly one callback with this text is expected. A refused string is answered with an empty
    // text, not with silence.
    std::u16string shown;
    Lines log;  // the first lines logged
  } cases[] = {
      {"ill-formed", illFormed, 0, u"", {"Text: An invalid string was given for display", "Text parser data string:"}},
      {"no leading digit", noDigit, 0, u"", {"Text: An invalid string was given for display"}},
      {"the empty string, a caller's no text", Words{0}, 0, u"", {}},
      {"id past the files", WordsOf(TextAppendId(TextFromId(2048 + 3), 5)), 0, u"five",
       {"Text: String 2051 lies beyond the string files of language 0"}},
      {"a language without files", WordsOf(TextFromId(5)), 12, u"five", {}},
      {"no text", WordsOf(TextAppendId(TextFromId(5), TextIdNone)), 0, u"five", {}},
      {"a control character in the record", WordsOf(TextFromId(6)), 0, u"", {"Invalid string:", "0061 001a 0062 "}},
  };
  // Brings in file 0 before the cases, so that the list of requested files holds this one entry
  // and must still hold just that after each case.
  Decode(TextFromId(5), 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextSetLanguage(c.language);
    LogLines();
    Decode(c.text, 1);
    EXPECT_EQ(Got(1), std::vector<std::u16string>{c.shown});
    const Lines lines = LogLines();
    // Only as many lines as the case lists are compared, and the smaller size keeps the range
    // inside what was logged. An empty list would match whatever was logged, hence the separate
    // check after it.
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + std::min(lines.size(), c.log.size())), c.log);
    if (c.log.empty()) EXPECT_TRUE(lines.empty());
    EXPECT_EQ(s_requested, std::vector<uint32_t>{StringFileId(0, 0)}) << "no other file asked for";
    EXPECT_EQ(ListCount(Context()->decodes.active), 0u);
    // The cases share user number 1, so texts left over from one would show up in the next one's
    // Got.
    s_decoded.clear();
  }
}

// Finished texts are kept by their encoded string: asked again, the text
// comes without a decode (and without a request as token), until what it was
// made from changes.
TEST_F(TextDecode, AKeptTextGoesWhenWhatItWasMadeFromChanges) {
  using Self = std::remove_pointer_t<decltype(this)>;
  Language(0, {FileWith({{5, Plain(u"Warrior[f:\"Warrioress\"]")}})});
  Language(2, {FileWith({{5, Plain(u"Guerrier")}})});
  const struct {
    const char* name;
    // A plain function pointer, which the captureless lambdas convert to. The test is passed in
    // because Language and Decode are members of the fixture.
    void (*change)(Self* test);
    std::u16string after;
  } cases[] = {
      {"the language", [](Self*) { TextSetLanguage(2); }, u"Guerrier"},
      {"the sex", [](Self*) { TextSetPlayerSex(1); }, u"Warrioress"},
      // Language 12 has no files and reads language 0's until it has its own
      // (last: its files stay).
      {"a language's own files",
       [](Self* test) {
         TextSetLanguage(12);
         // Keeps "Warrior" for language 12, read from language 0's file. Loading language 12's own
         // file must drop it, or the decode after the change would still show it.
         test->Decode(TextFromId(5), 3);
         test->Language(12, {FileWith({{5, Plain(u"Krieger")}})});
       },
       u"Krieger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextSetLanguage(0);
    TextSetPlayerSex(0);
    s_decoded.clear();
    // A request comes back only when a real decode was started. In the later cases this also shows
    // that nothing kept before the previous change is still in use.
    EXPECT_NE(Decode(TextFromId(5), 1), nullptr);
    EXPECT_EQ(Decode(TextFromId(5), 1), nullptr) << "kept";
    EXPECT_EQ(Got(1), (std::vector<std::u16string>{u"Warrior", u"Warrior"}));
    c.change(this);
    Decode(TextFromId(5), 2);
    EXPECT_EQ(Got(2), std::vector<std::u16string>{c.after});
  }
}

TEST_F(TextDecode, ADecodeBegunBeforeAChangeIsNotKept) {
  Language(0, {FileWith({{5, Plain(u"five")}})}, false);
  Language(2, {FileWith({{5, Plain(u"cinq")}})});
  Decode(TextFromId(5), 1);
  // The language changes while the decode waits. Were its "five" kept on completion, the same
  // encoded string would give "five" under language 2 as well, instead of "cinq".
  TextSetLanguage(2);
  m_archive.SetReady(StringFileId(0, 0), 0, true);
  TextCacheUpdate(16);
  EXPECT_EQ(Got(1), std::vector<std::u16string>{u"five"}) << "the language at its start";
  Decode(TextFromId(5), 2);
  EXPECT_EQ(Got(2), std::vector<std::u16string>{u"cinq"});
}

TEST_F(TextDecode, WhatWasLoggedIsDecodedAndLoggedAgain) {
  Language(0, {FileWith({{5, Plain(u"five")}, {6, Plain(u"a\x05" u"b")}})});
  for (const Words& text : {WordsOf(TextAppendId(TextFromId(2048 + 3), 5)), WordsOf(TextFromId(6))}) {
    LogLines();
    Decode(text, 1);
    // Equal line counts in both rounds show that the second went through the decode again; a text
    // answered from those kept would have logged nothing.
    const size_t first = LogLines().size();
    EXPECT_GT(first, 0u);
    Decode(text, 1);
    EXPECT_EQ(LogLines().size(), first);
  }
  EXPECT_EQ(Context()->decoded.Count(), 0u);
}

TEST_F(TextDecode, KeptTextsAreBounded) {
  Language(0, {FileWith({{5, Plain(u"n %num1%")}, {7, Plain(u"%str1%")}})});
  // The last value, n - 1, is shown as 8,291, so n is 8292 and TEXT_DECODED_KEPT is 4096. Each i
  // makes a different encoded string and so a text of its own to keep.
  const uint32_t n = 2 * TEXT_DECODED_KEPT + 100;
  for (uint32_t i = 0; i < n; ++i) Decode(TextFormatId(5, 1, i, 0), 1);
  EXPECT_LE(Context()->decoded.Count(), 2 * TEXT_DECODED_KEPT);
  EXPECT_EQ(Got(1).back(), u"n 8,291");
  // The newest are kept; a text too long is not.
  EXPECT_EQ(Decode(TextFormatId(5, 1, n - 1, 0), 2), nullptr);
  // One character over the limit. The text is still delivered whole, but the count of kept texts
  // must not move.
  const std::u16string longName(TEXT_DECODED_MAX_WORDS + 1, u'x');
  const uint32_t before = Context()->decoded.Count();
  EXPECT_NE(Decode(TextFormatId(7, 7, longName.c_str(), 0), 3), nullptr);
  EXPECT_EQ(Got(3), std::vector<std::u16string>{longName});
  EXPECT_EQ(Context()->decoded.Count(), before);
}

TEST_F(TextDecode, RepeatedParametersCannotGrowADecodeWithoutBound) {
  std::u16string many;
  // 2000 uses of a parameter of 1000 characters ask for 2,000,000 characters from a template of
  // only 12,000, so a limit on the template's length alone would not help.
  for (int i = 0; i < 2000; ++i) many += u"%str1%";
  Language(0, {FileWith({{5, TextFiles::PackText(many, 0x20, 7)}})});
  const std::u16string thousand(1000, u'x');
  Decode(TextFormatId(5, 7, thousand.c_str(), 0), 1);
  ASSERT_EQ(Got(1).size(), 1u);
  EXPECT_LE(Got(1)[0].size(), TEXT_DECODE_MAX_WORDS);
  EXPECT_GE(Got(1)[0].size(), TEXT_DECODE_MAX_WORDS - 2000) << "cut where room is left for the source's rest";
}

TEST_F(TextDecode, TheIllFormedStringIsDumped) {
  Language(0, {FileWith({})});
  // Id 5 followed by the word 3, which opens a literal segment, without the word 2 that joins two
  // parts. The dump writes each word as four hex digits, the closing 0 included, and an empty line
  // ends it.
  const Words text = {0x0105, 0x0003, 0};
  Decode(text, 1);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Text: An invalid string was given for display",
                                                   "Text parser data string:", "0105 0003 0000 ", ""}));
}

TEST_F(TextDecode, CallerErrorsAreFatal) {
  EXPECT_XQ_ASSERT(TextDecodeForDisplay(nullptr, &Decoded, 1), "text");
  EXPECT_XQ_ASSERT(TextDecodeForDisplay(TextFromId(1), nullptr, 1), "callback");
  EXPECT_XQ_ASSERT(TextLoadLanguageFiles(TEXT_LANGUAGE_COUNT, 1, nullptr), "language < TEXT_LANGUAGE_COUNT");
  // Gives language 0 its files, so that the second load below meets a language that already has
  // some.
  Language(0, {FileWith({})});
  const wchar* name = u"x";
  EXPECT_XQ_ASSERT(TextLoadLanguageFiles(0, 1, &name), "cache->files[language] == nullptr");
  EXPECT_XQ_ASSERT(TextSetCacheCallback(&Requested, 512), "stringsPerFile == cache->stringsPerFile");
}

TEST_F(TextDecode, DestroyingTheContextWithAnActiveDecodeIsFatal) {
  Language(0, {FileWith({{5, Plain(u"five")}})}, false);
  // The statement runs in a child process. Started outside it, the decode would still be active
  // when the fixture destroys its own context, and the same assert would end the test run.
  EXPECT_DEATH(
      {
        XQ_REAL_ASSERTS();
        Decode(TextFromId(5), 1);
        PropSet* block = m_block;
        m_block = nullptr;
        PropDestroy(block);
      },
      "active");
}

}  // namespace
