// Walking, checking and reading encoded strings. Every read is bounded by
// `term`; nested strings are walked with a depth count instead of recursion,
// so deep nesting from a server message cannot exhaust the stack.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Text/TextInternal.h"

#include <cstdio>

namespace {

// A fault: in the asserting form the string is logged and the assertion
// fails with the rule's text; in the checking form the walk answers null.
const wchar* Fault(TextParseMode mode, const char* expr, unsigned line) {
  if (mode == TEXT_PARSE_ASSERT) {
    TextParserDump();
    EdAssertFail(expr, __FILE__, line);
  }
  return nullptr;
}

}  // namespace

// Returns from the enclosing function when the rule fails, so it fits only functions that return a
// word pointer. A caller that gets null from a helper must pass it on before reading further.
#define TEXT_RULE(mode, expr) \
  if (!(expr)) return Fault((mode), #expr, __LINE__)

// --- the parser's record ----------------------------------------------------------

TextParseScope::TextParseScope(const wchar* start, const wchar* end) : m_ctx(TextFindContext()) {
  if (!m_ctx) return;
  // A non-null start marks the record as taken. Code that may parse again during a parse must hold
  // a TextParseSuspend first.
  EDASSERTMSG(!m_ctx->parse.start, "TextParser: a parse is already under way");
  m_ctx->parse = TextParseRecord{start, end, 0, nullptr};
}

TextParseScope::~TextParseScope() {
  if (m_ctx) m_ctx->parse = TextParseRecord{};
}

TextParseSuspend::TextParseSuspend() : m_ctx(TextFindContext()), m_saved{} {
  if (!m_ctx) return;
  m_saved = m_ctx->parse;
  // With start null, a parse begun meanwhile passes the scope's assertion, and the dump and
  // TextParseNoteSubstitute do nothing. Each suspend holds its own copy, so they can nest.
  m_ctx->parse = TextParseRecord{};
}

TextParseSuspend::~TextParseSuspend() {
  if (m_ctx) m_ctx->parse = m_saved;
}

void TextParseNoteSubstitute(uint32_t id, const wchar* text) {
  TextContext* ctx = TextFindContext();
  if (!ctx || !ctx->parse.start) return;
  ctx->parse.substituteId = id;
  // Only the pointer is kept, so the text must stay alive for as long as a dump may read it.
  ctx->parse.substituteText = text;
}

static void DumpWords(const wchar* start, const wchar* end) {
  // Eight words of four hex digits and a space each, plus the terminator.
  char line[8 * 5 + 1];
  size_t used = 0;
  for (const wchar* p = start; p < end; ++p) {
    used += (size_t)snprintf(line + used, sizeof line - used, "%04x ", unsigned(*p));
    // Writes a line at eight words or at the last word: ten words give a line of eight and a line
    // of two.
    if (used == 8 * 5 || p + 1 == end) {
      LogMsg(2, "%s", line);
      used = 0;
    }
  }
  LogMsg(2, "%s", "");
}

void TextParserDump() {
  TextContext* ctx = TextFindContext();
  if (!ctx || !ctx->parse.start) return;
  LogMsg(2, "Text parser data string:");
  DumpWords(ctx->parse.start, ctx->parse.end);
  if (ctx->parse.substituteText) {
    LogMsg(2, "Text parser substitute string %u:", ctx->parse.substituteId);
    DumpWords(ctx->parse.substituteText, TextTermOf(ctx->parse.substituteText) - 1);
  }
}

// --- walkers ------------------------------------------------------------------------------

const wchar* TextSkipNumber(const wchar* data, const wchar* term, TextParseMode mode) {
  for (;;) {
    TEXT_RULE(mode, data < term);
    TEXT_RULE(mode, (*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
    TEXT_RULE(mode, (*data & ~WORD_BIT_MORE) < WORD_VALUE_BASE + WORD_VALUE_RANGE);
    // WORD_BIT_MORE says that another word of the same number follows, so the first word without
    // it is the last one.
    if (!(*data++ & WORD_BIT_MORE)) return data;
  }
}

const wchar* TextSkipLiteral(const wchar* data, const wchar* term, TextParseMode mode) {
  for (;;) {
    TEXT_RULE(mode, data < term);
    TEXT_RULE(mode, (*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST));
    if (*data++ == TERM_INTERMEDIATE) return data;
  }
}

const wchar* TextSkipParam(const wchar* data, const wchar* term, TextParseMode mode) {
  TEXT_RULE(mode, data < term);
  TEXT_RULE(mode, IsParam(data));
  // Segments hold whole strings of their own, which need the depth count in TextWalkString. That
  // function handles them before it calls this one.
  TEXT_RULE(mode, !IsParamSegment(data));
  if (IsParamLiteral(data)) return TextSkipLiteral(data + 1, term, mode);
  TEXT_RULE(mode, IsParamNumeric(data));
  return TextSkipNumber(data + 1, term, mode);
}

// The id and, when the next word has WORD_BIT_MORE, the key.
static const wchar* SkipReference(const wchar* data, const wchar* term, TextParseMode mode) {
  data = TextSkipNumber(data, term, mode);
  if (!data) return nullptr;
  const wchar* checkData = data;
  // Something must follow the id, at least a closing word. A word with WORD_BIT_MORE starts the
  // key, so a key takes at least two words; a word without the bit is left for the caller as a
  // parameter tag or closing word.
  TEXT_RULE(mode, checkData < term);
  if (*checkData & WORD_BIT_MORE) {
    data = TextSkipNumber(data, term, mode);
    if (!data) return nullptr;
  }
  TEXT_RULE(mode, data <= term);
  return data;
}

// Works in two states: expecting an element, or inside the parameters of the reference just read.
// For an id, a segment tag, a literal, 1, 0: the tag raises depth to 1 and expects elements, the
// literal consumes its own terminator, the 1 drops depth to 0 and returns to the parameters, and
// the 0 ends the walk.
const wchar* TextWalkString(const wchar* data, const wchar* term, TextParseMode mode) {
  // Open nested strings (segment parameters) below the string being walked.
  size_t depth = 0;
  bool inParams = false;
  for (;;) {
    if (!inParams) {
      // An element: a literal segment or a reference with its parameters.
      TEXT_RULE(mode, data < term);
      if (*data == CONCAT_LITERAL) {
        data = TextSkipLiteral(data + 1, term, mode);
        if (!data) return nullptr;
        continue;
      }
      // A reference may stand without CONCAT_STRING before it, as the first one of a string does.
      // After the step over that word, SkipReference checks the bound again before it reads.
      if (*data > CONCAT_LITERAL || *data == CONCAT_STRING) {
        if (*data == CONCAT_STRING) ++data;
        data = SkipReference(data, term, mode);
        if (!data) return nullptr;
        inParams = true;
        continue;
      }
      // A terminator where an element may stand: handled below.
    } else {
      TEXT_RULE(mode, data < term);
      if (*data > CONCAT_LITERAL) {
        if (IsParamSegment(data)) {
          ++data;
          ++depth;
          inParams = false;
        } else {
          TEXT_RULE(mode, IsParam(data));
          data = TextSkipParam(data, term, mode);
          if (!data) return nullptr;
        }
        continue;
      }
      // The joining word ends the parameters but is not consumed: the next round reads it again as
      // the start of an element.
      if (*data == CONCAT_STRING || *data == CONCAT_LITERAL) {
        inParams = false;
        continue;
      }
    }
    // Word 1 ends a nested string, word 0 the whole string.
    if (*data == TERM_INTERMEDIATE) {
      TEXT_RULE(mode, data + 1 < term);
    } else {
      // A 0 word must be the last one before term. If a segment is still open there, the walk goes
      // on at term and the next bound check fails, so an unclosed segment is refused.
      TEXT_RULE(mode, data + 1 == term);
    }
    ++data;
    // At depth 0 either terminator ends the walk. SkipAnyParam relies on this: it starts inside a
    // segment and gets back the word after that segment's 1.
    if (depth == 0) return data;
    // Back in the parameters of the reference that held the segment.
    --depth;
    inParams = true;
  }
}

const wchar* TextParseCheck(const wchar* data, const wchar* term, TextParseMode mode) {
  // The checking form leaves the record alone, so it can run while another parse is recorded.
  if (mode == TEXT_PARSE_CHECK) return TextWalkString(data, term, mode);
  TextParseScope scope(data, term);
  return TextWalkString(data, term, mode);
}

const wchar* TextTermOf(const wchar* text) { return text + StrLenW(text) + 1; }

bool TextIsEncoded(const wchar* text) {
  // Turns down null and text whose first word cannot begin a number, such as a string that opens
  // with a literal segment, before any walk.
  if (!text || (*text & ~WORD_BIT_MORE) < WORD_VALUE_BASE) return false;
  const wchar* term = TextTermOf(text);
  // Comparing with term matters because a 1 outside any segment makes the walk return early with a
  // non-null pointer.
  return TextParseCheck(text, term, TEXT_PARSE_CHECK) == term;
}

// --- readers ---------------------------------------------------------------------------------

template <typename T>
static const wchar* ParseNumber(const wchar* data, const wchar* term, T* value) {
  T v = 0;
  for (;;) {
    TEXT_RULE(TEXT_PARSE_ASSERT, data < term);
    TEXT_RULE(TEXT_PARSE_ASSERT, (*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
    const wchar word = *data++;
    // Words are digits in base WORD_VALUE_RANGE, most significant first, each stored with
    // WORD_VALUE_BASE added. Digits 2 and 5 give 2 * WORD_VALUE_RANGE + 5.
    v = v * WORD_VALUE_RANGE + T((word & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
    if (!(word & WORD_BIT_MORE)) break;
  }
  *value = v;
  return data;
}

const wchar* TextParseNumber(const wchar* data, const wchar* term, uint32_t* value) {
  return ParseNumber(data, term, value);
}

const wchar* TextParseNumber64(const wchar* data, const wchar* term, uint64_t* value) {
  return ParseNumber(data, term, value);
}

const wchar* TextParseStringRef(const wchar* data, const wchar* term, uint32_t* id, uint64_t* key) {
  data = ParseNumber(data, term, id);
  const wchar* checkData = data;
  TEXT_RULE(TEXT_PARSE_ASSERT, checkData < term);
  *key = 0;
  // Without a key the value stays 0, which TextCacheTemplate takes as not enciphered.
  if (*checkData & WORD_BIT_MORE) data = ParseNumber(data, term, key);
  return data;
}

static void AppendAscii(Array<wchar>* out, const char* text) {
  for (; *text; ++text) out->Add(wchar(*text));
}

const wchar* TextFormatNumber(const wchar* data, const wchar* term, Array<wchar>* out) {
  uint32_t value = 0;
  data = TextParseNumber(data, term, &value);
  // Ten digits are enough for the largest 32-bit value, 4294967295.
  char digits[10];
  uint32_t count = 0;
  uint32_t rest = value;
  // Digits come out lowest first. The body runs at least once, so that 0 still gives one digit.
  do {
    const uint32_t digit = rest % 10;
    TEXT_RULE(TEXT_PARSE_ASSERT, digit < 10);
    digits[count++] = char('0' + digit);
    rest /= 10;
  } while (rest);
  for (uint32_t i = count; i-- > 0;) {
    out->Add(wchar(digits[i]));
    // Here i is the number of digits still to write, so 1234567 becomes 1[sep]234[sep]567 and 123
    // gets no separator.
    if (i && i % 3 == 0) AppendAscii(out, "[sep]");
  }
  // The tags stay in the text for the grammar fix-up pass, which resolves them. Zero counts as
  // plural.
  AppendAscii(out, value == 1 ? "[sing]" : "[plur]");
  return data;
}

// Appends the characters of a literal run up to its TERM_INTERMEDIATE.
static const wchar* CopyLiteral(const wchar* data, const wchar* term, Array<wchar>* out) {
  const wchar* end = TextSkipLiteral(data, term, TEXT_PARSE_ASSERT);
  out->Append(data, uint32_t(end - 1 - data));
  return end;
}

const wchar* TextParseLiteralSegments(const wchar* data, const wchar* term, Array<wchar>* out) {
  for (;;) {
    TEXT_RULE(TEXT_PARSE_ASSERT, data < term);
    // This 1 closes the whole segment; the one ending each literal was already consumed by
    // CopyLiteral. A reference here breaks the next rule, so references inside a segment must be
    // expanded before it is read.
    if (*data == TERM_INTERMEDIATE) return data + 1;
    TEXT_RULE(TEXT_PARSE_ASSERT, *data == CONCAT_LITERAL);
    data = CopyLiteral(data + 1, term, out);
  }
}

// --- template expansion ---------------------------------------------------------------------

namespace {

// Placeholder names with their closing '%', and the parameter each reaches.
struct Placeholder {
  const wchar* name;
  uint32_t number;
};
constexpr Placeholder kPlaceholders[] = {
    {u"num1%", 1}, {u"num2%", 2}, {u"num3%", 3}, {u"num4%", 4}, {u"num5%", 5},
    {u"num6%", 6}, {u"str1%", 7}, {u"str2%", 8}, {u"str3%", 9},
};
// The length of every name in the table, closing '%' included. A new name must have the same
// length, or its hash will not match.
constexpr size_t kPlaceholderChars = 5;

uint32_t PlaceholderNumber(const wchar* name) {
  struct Hashes {
    uint32_t values[CountOf(kPlaceholders)];
    Hashes() {
      for (size_t i = 0; i < CountOf(kPlaceholders); ++i) values[i] = StrHashIW(kPlaceholders[i].name);
    }
  };
  static const Hashes hashes;
  const uint32_t hash = StrHashIW(name, kPlaceholderChars);
  for (size_t i = 0; i < CountOf(kPlaceholders); ++i) {
    if (hashes.values[i] == hash) return kPlaceholders[i].number;
  }
  // Parameter numbers start at 1, which leaves 0 to mean an unknown name.
  return 0;
}

// The number a parameter tag answers to: segments answer as literals.
uint32_t AnswersTo(const wchar* tag) {
  const uint32_t n = *tag - 0x100u;
  // A segment tag lies three above the literal tag it stands in for: segment 0x10A gives 10 - 3 =
  // 7, the same as literal 0x107, and both fill %str1%.
  return IsParamSegment(tag) ? n - 3 : n;
}

// Skips one parameter of any kind, segments as nested strings.
const wchar* SkipAnyParam(const wchar* checkData, const wchar* term) {
  if (IsParamSegment(checkData)) return TextWalkString(checkData + 1, term, TEXT_PARSE_ASSERT);
  if (IsParamLiteral(checkData)) return TextSkipLiteral(checkData + 1, term, TEXT_PARSE_ASSERT);
  TEXT_RULE(TEXT_PARSE_ASSERT, IsParamNumeric(checkData));
  return TextSkipNumber(checkData + 1, term, TEXT_PARSE_ASSERT);
}

// Appends what parameter `number` stands for; nothing when none answers.
void EmitParam(const wchar* params, const wchar* paramsEnd, const wchar* term, uint32_t number,
               Array<wchar>* out) {
  for (const wchar* checkData = params; checkData < paramsEnd; checkData = SkipAnyParam(checkData, term)) {
    // The first parameter that answers is used, and later ones with the same number are ignored.
    if (AnswersTo(checkData) != number) continue;
    if (IsParamSegment(checkData)) {
      TextParseLiteralSegments(checkData + 1, term, out);
    } else if (IsParamLiteral(checkData)) {
      CopyLiteral(checkData + 1, term, out);
    } else {
      TextFormatNumber(checkData + 1, term, out);
    }
    return;
  }
}

}  // namespace

const wchar* TextExpandTemplate(const wchar* params, const wchar* term, const wchar* tmpl, Array<wchar>* out,
                                uint32_t limit) {
  // Where the parameters end: the reference's closing word.
  const wchar* paramsEnd = params;
  for (;;) {
    TEXT_RULE(TEXT_PARSE_ASSERT, paramsEnd < term);
    // Parameters are skipped whole, so a low word inside a segment is not taken for the closing
    // word. The closing word is not consumed, and the caller reads from it what follows the
    // reference.
    if (*paramsEnd <= CONCAT_LITERAL) break;
    paramsEnd = SkipAnyParam(paramsEnd, term);
  }
  for (const wchar* p = tmpl; *p && out->Count() < limit;) {
    if (*p != u'%') {
      out->Add(*p >= STRING_CHAR_FIRST ? *p : wchar(u' '));
      ++p;
      continue;
    }
    ++p;
    if (*p == u'%') {
      out->Add(u'%');
      ++p;
      continue;
    }
    const uint32_t number = PlaceholderNumber(p);
    const wchar* close = StrChrW(p, u'%');
    // An opening '%' without a closing one drops the rest of the template. An unknown name is
    // skipped with both its signs: "a %foo% b" leaves "a", two spaces and "b".
    if (!close) break;
    p = close + 1;
    if (number) EmitParam(params, paramsEnd, term, number, out);
    // The loop tests the limit only between steps, and one parameter can add many words, so the
    // excess is cut here.
    if (out->Count() > limit) out->SetCount(limit);
  }
  return paramsEnd;
}
