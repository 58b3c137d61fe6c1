// The text context of each property block, and the builders: every operand
// that is not empty must be well formed, and every result is walked before
// it is handed out.
#include "Engine/Text/TextApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Text/TextInternal.h"
#include "Main/ExeStartupApi.h"

#include <new>
#include <utility>

namespace {

// The object is built in place in MEMALLOC memory, so DestroyContext must run the destructor by
// hand and then call MemFree; a plain delete would not match.
void* CreateContext() { return new (MEMALLOC(sizeof(TextContext), 0)) TextContext(); }

void DestroyContext(void* value) {
  auto* ctx = static_cast<TextContext*>(value);
  // The buffers and the cache are released while the context is still alive, since both calls work
  // through it; the destructor comes after them.
  TextBufferFreeAll(ctx);
  TextCacheDestroy(ctx);
  ctx->~TextContext();
  MemFree(ctx);
}

// Runs during static initialization, so the slot's constructor and destructor are registered
// before main begins.
const bool s_registered = [] {
  PropRegisterCtor(PROP_SLOT_TEXT_CACHE, CreateContext);
  PropRegisterDtor(PROP_SLOT_TEXT_CACHE, DestroyContext);
  // The start-up driver hands over the string table's count and its bitmap.
  ExeDriverGetServices()->textSetStringSource = [](uint32_t count, const void* table) {
    TextSetStringSource(count, static_cast<const uint32_t*>(table));
  };
  return true;
}();

bool IsEmpty(const wchar* text) { return !text || *text == TERM_FINAL; }

void CheckWellFormed(const wchar* text, const wchar* term) {
  // The walk must end exactly at term: a string that finishes early, with words left behind its
  // terminator, fails just as a broken one does.
  EDASSERT(TextParseCheck(text, term, TEXT_PARSE_ASSERT) == term);
}

void CheckOperand(const wchar* text) {
  if (!IsEmpty(text)) CheckWellFormed(text, TextTermOf(text));
}

const wchar* Result(const Array<wchar>& words) {
  // Count covers the terminator, so the end of the words is the bound the walker expects. The
  // returned pointer is the array's own storage and lasts only until that storage changes.
  CheckWellFormed(words.Data(), words.Data() + words.Count());
  return words.Data();
}

Array<wchar>* FreshWords(TextContext* ctx) {
  Array<wchar>* words = &TextBufferTake(ctx)->words;
  words->SetCount(0);
  return words;
}

// An appending builder's start: a copy of the operand, terminator included.
Array<wchar>* WordsOf(TextContext* ctx, const wchar* text) {
  Array<wchar>* words = FreshWords(ctx);
  // TextTermOf points just past the 0 word, so 0x108, 0 copies two words. An empty operand adds
  // nothing, not even its terminator, and the encoder then starts on zero words.
  if (!IsEmpty(text)) words->Append(text, uint32_t(TextTermOf(text) - text));
  return words;
}

// The caller's array as an operand: empty (no words, or a first word 0) or
// well formed to its last word.
void PrepareArray(TextArray* array) {
  EDASSERT(array);
  // An array holding just a 0 word has a count of 1; cutting it to 0 gives the encoder one form of
  // empty to handle.
  if (!array->Count() || array->Data()[0] == TERM_FINAL) {
    array->SetCount(0);
    return;
  }
  CheckWellFormed(array->Data(), array->Data() + array->Count());
}

bool Inside(const TextArray* array, const wchar* p) {
  // Tested against the capacity, not the count: words past the count, such as those PrepareArray
  // has just cut off, still lie in the block that may move.
  return p && array->Data() && p >= array->Data() && p < array->Data() + array->Capacity();
}

// True when a text operand lies in the array's own storage, which the
// encoder may move while it reads the operand.
bool ReadsArray(const TextArray* array, const TextParamList& list, const wchar* text) {
  if (Inside(array, text)) return true;
  for (uint32_t i = 0; i < list.count; ++i) {
    if (list.params[i].isText && Inside(array, list.params[i].text)) return true;
  }
  return false;
}

// Runs `encode` on the array, through a copy when it reads the array's storage.
template <typename F>
const wchar* EncodeIntoArray(TextArray* array, const TextParamList& list, const wchar* text, F encode) {
  if (!ReadsArray(array, list, text)) {
    encode(array);
    return Result(*array);
  }
  // The encoder grows the copy while the operand stays readable in the original array. After the
  // move, the caller's old pointers into the array must not be used.
  TextArray copy(*array);
  encode(&copy);
  *array = std::move(copy);
  // Taken from the array after the move, because the copy dies at the end of this function.
  return Result(*array);
}

}  // namespace

TextContext* TextFindContext() { return static_cast<TextContext*>(PropGet(PROP_SLOT_TEXT_CACHE)); }

TextContext* TextGetContext() {
  TextContext* ctx = TextFindContext();
  EDASSERTMSG(ctx, "TextApi: the current property block has no text context");
  return ctx;
}

// --- builders --------------------------------------------------------------------------

const wchar* TextFromId(uint32_t id) { return TextFormatId(id, 0); }

const wchar* TextEncodedOrLiteral(const wchar* text) {
  // An encoded text comes back as the caller's own pointer, not a pool copy, so it lives only as
  // long as the caller's memory.
  if (TextIsEncoded(text)) return text;
  // Null is not a valid parameter value, so it becomes an empty literal. The result has words even
  // then, which makes it usable where an empty operand is refused, as for TextConcat's second.
  return TextFormatId(TextIdLiteral, 7, text ? text : u"", 0);
}

const wchar* TextFormatIdList(uint32_t id, const TextParamList& list) {
  TextContext* ctx = TextGetContext();
  Array<wchar>* words = FreshWords(ctx);
  TextEncodeId(ctx, words, id, list);
  return Result(*words);
}

const wchar* TextFormatIdVList(const wchar* ref, const TextParamList& list) {
  EDASSERT(ref);
  CheckOperand(ref);
  Array<wchar>* words = FreshWords(TextGetContext());
  TextEncodeRef(words, ref, list);
  return Result(*words);
}

const wchar* TextAppendId(const wchar* text, uint32_t id) { return TextAppendIdFormat(text, id, 0); }

const wchar* TextAppendIdFormatList(const wchar* text, uint32_t id, const TextParamList& list) {
  CheckOperand(text);
  TextContext* ctx = TextGetContext();
  Array<wchar>* words = WordsOf(ctx, text);
  TextEncodeId(ctx, words, id, list);
  return Result(*words);
}

const wchar* TextConcat(const wchar* first, const wchar* second) {
  EDASSERT(second);
  EDASSERT(*second != TERM_FINAL);
  CheckOperand(first);
  CheckOperand(second);
  // The first operand is copied into a fresh buffer, so neither input changes and both may be the
  // same string.
  Array<wchar>* words = WordsOf(TextGetContext(), first);
  TextEncodeAppend(words, second);
  return Result(*words);
}

const wchar* TextSubstitute(const wchar* text, uint32_t first, uint32_t last, TextSubstituteFn fn) {
  EDASSERT(text);
  const wchar* term = TextTermOf(text);
  // Called directly rather than through CheckOperand, so an empty text gets no exemption from the
  // walk here.
  CheckWellFormed(text, term);
  Array<wchar>* words = FreshWords(TextGetContext());
  TextSubstituteCore(text, term, first, last, fn, words);
  // The checking mode is used because the callback's strings become part of the result: a bad one
  // leads to the fallback below instead of a fatal assertion.
  if (TextParseCheck(words->Data(), words->Data() + words->Count(), TEXT_PARSE_CHECK) !=
      words->Data() + words->Count()) {
    words->SetCount(0);
    // The fallback is the id 0 written as one digit word, 0x100, followed by the terminator.
    TextEncodeNumber(words, 0);
    words->Add(TERM_FINAL);
  }
  return words->Data();
}

const wchar* TextArraySetId(TextArray* array, uint32_t id) { return TextArraySetIdFormat(array, id, 0); }

const wchar* TextArraySetIdFormatList(TextArray* array, uint32_t id, const TextParamList& list) {
  EDASSERT(array);
  TextContext* ctx = TextGetContext();
  return EncodeIntoArray(array, list, nullptr, [&](TextArray* out) {
    // Emptied inside the callback, after the overlap test: when a parameter points into the array,
    // only the copy is emptied and the parameter's words survive until they are read. The old
    // contents are dropped, so they need no check.
    out->SetCount(0);
    TextEncodeId(ctx, out, id, list);
  });
}

const wchar* TextArrayAppendId(TextArray* array, uint32_t id) { return TextArrayAppendIdFormat(array, id, 0); }

const wchar* TextArrayAppendIdFormatList(TextArray* array, uint32_t id, const TextParamList& list) {
  // Must come before the encoding, because the new reference is joined to whatever words the array
  // holds.
  PrepareArray(array);
  TextContext* ctx = TextGetContext();
  return EncodeIntoArray(array, list, nullptr, [&](TextArray* out) { TextEncodeId(ctx, out, id, list); });
}

const wchar* TextArrayAppend(TextArray* array, const wchar* text) {
  EDASSERT(text);
  EDASSERT(*text != TERM_FINAL);
  // The operand is checked before PrepareArray, which may change the array's count, and the text
  // may lie in that array.
  CheckOperand(text);
  PrepareArray(array);
  // Passing the text on for the overlap test lets an array be appended to itself, as in
  // TextArrayAppend(a, a->Data()). The parameter list is empty.
  return EncodeIntoArray(array, TextParamList{nullptr, 0, 0}, text,
                         [&](TextArray* out) { TextEncodeAppend(out, text); });
}

// --- state ------------------------------------------------------------------------------------

void TextFlushBuffers() { TextBufferFlush(TextGetContext()); }

uint32_t TextGetLanguage() { return TextGetContext()->language; }

void TextSetLanguage(uint32_t language) {
  EDASSERT(language < TEXT_LANGUAGE_COUNT);
  TextContext* ctx = TextGetContext();
  // Decoded entries depend on the language, so a change drops them; setting the same language
  // again keeps them.
  if (ctx->language != language) ctx->decoded.Clear();
  ctx->language = language;
}

void TextSetPlayerSex(uint32_t sex) {
  EDASSERT(sex <= 1);
  TextContext* ctx = TextGetContext();
  if (ctx->sex != sex) ctx->decoded.Clear();
  ctx->sex = sex;
}

void TextSetStringSource(uint32_t count, const uint32_t* securedBits) {
  TextContext* ctx = TextGetContext();
  // A recorded count of 0 leaves the choice open: 0, then 500, then 500 again passes, but 500
  // followed by 600 or by 0 fails.
  EDASSERT(!ctx->securedCount || count == ctx->securedCount);
  ctx->securedCount = count;
  // Only the pointer is kept, so the bitmap must stay in place for as long as the context uses it.
  ctx->securedBits = securedBits;
  // Cleared even when the count is unchanged, since the bitmap may be a different one.
  ctx->decoded.Clear();
}
