// Writing encoded strings: references, parameters, joins, and the
// substitution of ids by the strings a callback gives for them.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Text/TextInternal.h"

namespace {

// Appends encoded strings to an array, and copies one while swapping number parameters for the
// strings a callback gives. The encoders share one order of calls: BeginJoin turns the old
// terminator into a join word, the content is written, and Finish adds a new TERM_FINAL. Between
// calls the array is thus empty or one complete string, so calls can be chained. The substitution
// neither joins nor clears the array.
constexpr wchar kLiteralEscape = u'\\';
// Control characters cannot stand in a literal run (they would read as
// terminators); user text that holds them keeps a space in their place.
constexpr wchar kControlStandIn = u' ';

// A string in `out` gives up its TERM_FINAL for the join word.
void BeginJoin(Array<wchar>* out) {
  if (!out->Count()) return;
  EDASSERTMSG(out->Last() == TERM_FINAL, "TextEncode: the string being joined to has no TERM_FINAL");
  out->Last() = CONCAT_STRING;
}

// Whatever was added must end in content: appending an empty encoded string leaves the array empty
// or the join word last, and asserts here.
void Finish(Array<wchar>* out) {
  EDASSERT(out->Count() != 0);
  const wchar last = out->Last();
  EDASSERT(last != TERM_FINAL);
  EDASSERT(last != CONCAT_STRING);
  EDASSERT(last != CONCAT_LITERAL);
  out->Add(TERM_FINAL);
}

bool IsNumericKind(uint32_t kind) { return (kind >= 1 && kind <= 6) || (kind >= 13 && kind <= 15); }

void EncodeParams(Array<wchar>* out, const TextParamList& list) {
  EDASSERTMSG(list.end == 0, "TextEncode: a parameter list ends with a kind of 0");
  for (uint32_t i = 0; i < list.count; ++i) {
    const TextParam& p = list.params[i];
    EDASSERTMSG(p.kind >= 1 && p.kind <= 15, "TextEncode: parameter kinds are 1 to 15");
    const wchar tag = wchar(WORD_VALUE_BASE + p.kind);
    if (IsNumericKind(p.kind)) {
      EDASSERTMSG(!p.isText, "TextEncode: kinds 1 to 6 and 13 to 15 take a number");
      out->Add(tag);
      TextEncodeNumber(out, p.number);
      continue;
    }
    EDASSERTMSG(p.isText && p.text, "TextEncode: kinds 7 to 12 take a text that is not null");
    out->Add(tag);
    if (p.kind <= 9) {
      for (const wchar* c = p.text; *c; ++c) {
        // Escaped so that the fix-up pass writes these characters as they are: the user text
        // "a[m]" is stored as "a\[m\]" and is not read as a tag.
        if (*c == u'[' || *c == u'\\' || *c == u']') out->Add(kLiteralEscape);
        out->Add(*c >= STRING_CHAR_FIRST ? *c : kControlStandIn);
      }
    } else {
      out->Append(p.text, uint32_t(TextTermOf(p.text) - 1 - p.text));
    }
    out->Add(TERM_INTERMEDIATE);
  }
}

// Copies one number's digit words of a string reference.
const wchar* CopyDigits(Array<wchar>* out, const wchar* ref) {
  for (;;) {
    const wchar value = *ref++;
    EDASSERT((value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
    out->Add(value);
    if (!(value & WORD_BIT_MORE)) return ref;
  }
}

}  // namespace

void TextEncodeNumber(Array<wchar>* out, uint32_t value) {
  wchar digits[3];  // 0x7F00 cubed exceeds 32 bits
  uint32_t count = 0;
  // Digits come out least significant first, and the loop below writes them in reverse with
  // WORD_BIT_MORE on all but the last. With a range of 0x7F00 (32512), 32515 gives 3 and 1,
  // written as 1 with the bit, then 3 without. Testing after the body gives 0 its one digit.
  do {
    digits[count++] = wchar(value % WORD_VALUE_RANGE);
    value /= WORD_VALUE_RANGE;
  } while (value);
  while (count-- > 0) out->Add(wchar(digits[count] + WORD_VALUE_BASE + (count ? WORD_BIT_MORE : 0)));
}

void TextEncodeId(TextContext* ctx, Array<wchar>* out, uint32_t id, const TextParamList& list) {
  BeginJoin(out);
  // Id 37 is bit 5 of word 1. Ids at or past securedCount have no bit and are encoded unchanged. A
  // secured id becomes 0, but its parameters are still written.
  if (ctx->securedBits && id < ctx->securedCount && (ctx->securedBits[id / 32] >> (id % 32) & 1)) {
    LogMsg(2, "Text: Encoding encrypted string (%u). Check this string's security field.", id);
    id = 0;
  }
  TextEncodeNumber(out, id);
  EncodeParams(out, list);
  Finish(out);
}

void TextEncodeRef(Array<wchar>* out, const wchar* ref, const TextParamList& list) {
  EDASSERT(ref);
  BeginJoin(out);
  ref = CopyDigits(out, ref);
  // WORD_BIT_MORE on the word after the first number marks a second one; a parameter tag does not
  // carry it. Parameters already in ref are not copied.
  if (*ref & WORD_BIT_MORE) CopyDigits(out, ref);
  EncodeParams(out, list);
  Finish(out);
}

void TextEncodeAppend(Array<wchar>* out, const wchar* text) {
  EDASSERT(text);
  BeginJoin(out);
  out->Append(text, uint32_t(TextTermOf(text) - 1 - text));
  Finish(out);
}

// --- substitution --------------------------------------------------------------------

void TextSubstituteCore(const wchar* text, const wchar* term, uint32_t first, uint32_t last, TextSubstituteFn fn,
                        Array<wchar>* out) {
  EDASSERT(fn);
  EDASSERT(first >= 1 && first <= last && last <= 15);
  TextParseScope scope(text, term);
  const wchar* data = text;
  size_t depth = 0;  // open segment parameters
  // False where a reference or literal may start, true after a reference, where words are
  // parameter tags or end the list.
  bool inParams = false;
  for (;;) {
    EDASSERT(data < term);
    const wchar word = *data;
    const wchar* end = nullptr;
    if (!inParams && word == CONCAT_LITERAL) {
      end = TextSkipLiteral(data + 1, term, TEXT_PARSE_ASSERT);
    } else if (!inParams && word != TERM_FINAL && word != TERM_INTERMEDIATE) {
      uint32_t id;
      uint64_t key;
      end = TextParseStringRef(word == CONCAT_STRING ? data + 1 : data, term, &id, &key);
      inParams = true;
    } else if (inParams && word > CONCAT_LITERAL) {
      const uint32_t n = word - WORD_VALUE_BASE;
      // The walk enters a segment instead of skipping it, so numbers nested inside are replaced
      // too.
      if (IsParamSegment(data)) {
        out->Add(word);
        ++data;
        ++depth;
        inParams = false;
        continue;
      }
      if (IsParamNumeric(data) && n >= first && n <= last) {
        uint32_t value;
        end = TextParseNumber(data + 1, term, &value);
        const wchar* substitute;
        {
          TextParseSuspend suspend;
          substitute = fn(value);
        }
        TextParseNoteSubstitute(value, substitute);
        if (substitute) {
          // Tags count from first: with first 1, kind 2 becomes 0x10B, or 0x108 when fn gives
          // null. The substitute is copied unscanned, so numbers inside it stay.
          out->Add(wchar(0x10A + n - first));
          out->Append(substitute, uint32_t(TextTermOf(substitute) - 1 - substitute));
        } else {
          out->Add(wchar(0x107 + n - first));
        }
        out->Add(TERM_INTERMEDIATE);
        data = end;
        continue;
      }
      end = TextSkipParam(data, term, TEXT_PARSE_ASSERT);
    } else if (inParams && (word == CONCAT_STRING || word == CONCAT_LITERAL)) {
      // The join word is not consumed; the next round reads it as the start of a reference or
      // literal.
      inParams = false;
      continue;
    }
    if (end) {
      out->Append(data, uint32_t(end - data));
      data = end;
      continue;
    }
    // A terminator: of a segment, back to its reference's parameters.
    out->Add(word);
    ++data;
    if (depth == 0) return;
    --depth;
    inParams = true;
  }
}
