// Encoded strings from outside (server messages): any words. The checking
// walk and TextIsEncoded must never fail or read past the words (they live in
// a block of exactly their size); a string the checking walk accepts must
// pass the asserting walk and every reader that decoding uses, and its
// substitution must give a result of bounded size.
#include "Engine/Text/TextInternal.h"

#include <cstdlib>
#include <memory>

static void Check(bool ok) {
  if (!ok) abort();
}

// True when a nested string (at `data`) holds only literal segments, the
// form the expander takes once its references are decoded.
static bool LiteralOnly(const wchar* data, const wchar* term) {
  while (*data == CONCAT_LITERAL) data = TextSkipLiteral(data + 1, term, TEXT_PARSE_ASSERT);
  return *data == TERM_INTERMEDIATE;
}

constexpr int kMaxVisitDepth = 64;

// Reads a well-formed string with the readers; returns the word after its
// final terminator.
static const wchar* Visit(const wchar* data, const wchar* term, int depth) {
  if (depth > kMaxVisitDepth) return TextWalkString(data, term, TEXT_PARSE_ASSERT);
  for (;;) {
    if (*data == TERM_FINAL || *data == TERM_INTERMEDIATE) return data + 1;
    if (*data == CONCAT_LITERAL) {
      data = TextSkipLiteral(data + 1, term, TEXT_PARSE_ASSERT);
      continue;
    }
    if (*data == CONCAT_STRING) ++data;
    uint32_t id;
    uint64_t key;
    const wchar* params = TextParseStringRef(data, term, &id, &key);
    bool expandable = true;
    const wchar* p = params;
    while (*p > CONCAT_LITERAL) {
      Array<wchar> out;
      if (IsParamSegment(p)) {
        if (LiteralOnly(p + 1, term)) {
          Check(TextParseLiteralSegments(p + 1, term, &out) == TextWalkString(p + 1, term, TEXT_PARSE_ASSERT));
        } else {
          expandable = false;
        }
        p = Visit(p + 1, term, depth + 1);
      } else if (IsParamLiteral(p)) {
        p = TextSkipParam(p, term, TEXT_PARSE_ASSERT);
      } else {
        uint32_t value;
        Check(TextParseNumber(p + 1, term, &value) == TextFormatNumber(p + 1, term, &out));
        p = TextSkipParam(p, term, TEXT_PARSE_ASSERT);
      }
    }
    if (expandable) {
      Array<wchar> out;
      Check(TextExpandTemplate(params, term, u"%num1%%NUM6%%str1%%Str3% %% %num7% %x", &out) == p);
    }
    data = p;
  }
}

static const wchar* Substitute(uint32_t value) { return value & 1 ? nullptr : u"\x0105\x0107x\x0001"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t n = size / 2;
  std::unique_ptr<wchar[]> words(new wchar[n ? n : 1]);
  for (size_t i = 0; i < n; ++i) words[i] = wchar(data[2 * i] | data[2 * i + 1] << 8);
  const wchar* term = words.get() + n;

  const wchar* checked = n ? TextParseCheck(words.get(), term, TEXT_PARSE_CHECK) : nullptr;
  Check(!checked || (checked > words.get() && checked <= term));

  // TextIsEncoded reads up to the first 0 word, so it gets a terminated copy.
  std::unique_ptr<wchar[]> terminated(new wchar[n + 1]);
  for (size_t i = 0; i < n; ++i) terminated[i] = words[i];
  terminated[n] = TERM_FINAL;
  TextIsEncoded(terminated.get());

  if (checked != term) return 0;
  Check(TextParseCheck(words.get(), term, TEXT_PARSE_ASSERT) == term);
  Check(Visit(words.get(), term, 0) == term);
  Array<wchar> out;
  TextSubstituteCore(words.get(), term, 13, 15, Substitute, &out);
  Check(out.Count() > 0 && out.Count() <= 4 * n + 8);
  return 0;
}
