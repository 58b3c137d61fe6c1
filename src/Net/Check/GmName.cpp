// Name and e-mail checks: normalisation, the account-name pattern check and
// the created-name checks of the five scripts.
#include "Net/Check/GmNameApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CharApi.h"

// ---- Normalisation ------------------------------------------------------------------

static bool IsWhite(wchar c) { return c == ' ' || (c >= 9 && c <= 13); }

int NameNormalize(wchar* name) {
  EDASSERT(name);
  // The writer never passes the reader: a blank is written only after the
  // white space that separated the words has been read.
  wchar* w = name;
  const wchar* r = name;
  size_t count = 0;
  for (;;) {
    while (IsWhite(*r)) ++r;
    if (!*r) break;
    if (w != name) *w++ = ' ';
    *w++ = CharToUpperAscii(*r++);
    ++count;
    for (; *r && !IsWhite(*r); ++r, ++count) *w++ = CharToLowerAscii(*r);
  }
  *w = 0;
  return count < 2 ? NAME_INCOMPLETE : NAME_OK;
}

// ---- Account names ------------------------------------------------------------------

int NameCharAllowed(wchar c, uint32_t flags) {
  if (c >= 0x80) return 0;
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return 1;
  switch (c) {
    case '+':
    case '-':
    case '.':
    case '@':
    case '_':
      return 1;
    case ';':
    case '\\':
      return (flags & NAME_PATTERN_BACKSLASH) ? 1 : 0;
    default:
      return 0;
  }
}

static bool IsDigit(wchar c) { return c >= '0' && c <= '9'; }

// Index in the pattern of the first literal after `pos`, or -1.
static int NextLiteral(const char16_t* pattern, int pos) {
  for (int i = pos + 1; pattern[i]; ++i) {
    if (pattern[i] != '*') return i;
  }
  return -1;
}

int NameCheckPattern(wchar* out, const wchar* in, uint32_t capacity, uint32_t flags) {
  EDASSERT(out && in && capacity);
  const char16_t* pattern = (flags & NAME_PATTERN_LOGIN) ? u"*@*" : u"*@*.*";
  int pos = 0;  // the pattern's first '*'
  bool plusAllowed = true;
  size_t lastMatch = 0;
  wchar prev = 0;
  int result = NAME_OK;
  for (size_t i = 0;; ++i) {
    // Everything is read before out[i] is written: out may be in.
    const wchar raw = in[i];
    const wchar next = raw ? in[i + 1] : 0;
    out[i] = raw;
    if (!raw) {
      if (NextLiteral(pattern, pos) >= 0) result = NAME_INCOMPLETE;
      return result;
    }
    if (i == capacity - 1) {
      out[i] = 0;
      return NAME_TOO_LONG;
    }
    const wchar c = ((flags & NAME_PATTERN_BACKSLASH) && raw == '\\') ? wchar('@') : raw;

    const int literal = NextLiteral(pattern, pos);
    const bool matched = literal >= 0 && c == pattern[literal];
    if (matched) {
      // Only a literal at index 0 can repeat the starting index: an address
      // that begins with its '@'.
      if (i == lastMatch) result = NAME_INCOMPLETE;
      lastMatch = i;
      pos = literal;
    }

    bool ok = NameCharAllowed(c, flags) != 0;
    if (!next && !IsDigit(c) && !CharIsLetter(c)) ok = false;
    if (c == '+' && !plusAllowed) ok = false;
    if (c == '@') {
      if (pattern[pos] != '@') ok = false;
      plusAllowed = false;
    }
    if ((c == '.' || c == '@') && (prev == '.' || prev == '@')) ok = false;
    if (!ok) {
      out[i] = '#';
      result = NAME_BAD_CHAR;
    }
    if (matched) pos = literal + 1;
    prev = c;
  }
}

// ---- Created names ------------------------------------------------------------------

namespace {

// Character classes of the script checks, one bit each, and the mark of a
// character that broke the order rule.
enum : uint32_t {
  CLS_INVALID = 0x001,
  CLS_BLANK = 0x002,
  CLS_LOWER = 0x004,
  CLS_UPPER = 0x008,
  CLS_DIGIT = 0x010,
  CLS_HANGUL = 0x020,
  CLS_IDEOGRAPH = 0x040,
  CLS_KANA = 0x080,
  CLS_MIDDLE_DOT = 0x100,
  CLS_PROLONGED = 0x200,
  CLS_MARK = 0x400,
};
constexpr uint32_t CLS_COUNT = 10;

// Rule flags of the name table.
constexpr uint32_t RULE_NEEDS_OWN = 0x04;
constexpr uint32_t RULE_NO_DIGITS = 0x20;
constexpr uint32_t RULE_NO_BLANKS = 0x40;

// Options: a name may start with either case and an upper-case letter may
// follow a letter; ideographs and kana count once toward the limits.
constexpr uint32_t OPT_ANY_CASE = 2;
constexpr uint32_t OPT_SINGLE_WEIGHT = 4;

constexpr uint32_t ALL = 0xFFFFFFFF;
constexpr uint32_t ALL_BUT_BLANK = ~uint32_t(CLS_BLANK);
constexpr uint32_t REFUSED = 0;

enum class Kind { Latin, Korean, Chinese, Japanese };

struct Script {
  Kind kind;
  uint8_t cjkBit;  // class bit an ideograph needs; 0: ideographs are invalid
  uint32_t rules;
  uint32_t limits[3][2];  // minimum and maximum of forms 0, 1 and 2
  // Order masks by class index (invalid, blank, lower, upper, digit, Hangul,
  // ideograph, kana, middle dot, prolonged mark); 0 refuses the class.
  uint32_t masks[CLS_COUNT];
  uint32_t upperAnyCase;  // the upper-case mask under OPT_ANY_CASE
  uint32_t ownClasses;
  uint32_t doubleClasses;  // classes that count two
};

constexpr uint32_t kLatinMasks[CLS_COUNT] = {REFUSED, ALL_BUT_BLANK, 13, 3, REFUSED, 0, 0, 0, 0, 0};
constexpr uint32_t kKoreanMasks[CLS_COUNT] = {REFUSED, ALL_BUT_BLANK, 61, 3, ALL, ALL, 0, 0, 0, 0};
constexpr uint32_t kChineseMasks[CLS_COUNT] = {REFUSED, REFUSED, 77, 3, REFUSED, 0, ALL, 0, 0, 0};
// The middle dot follows a letter, a digit, Hangul, an ideograph or kana (the
// two high bits name no class); the prolonged sound mark follows an
// ideograph or kana.
constexpr uint32_t kJapaneseMasks[CLS_COUNT] = {REFUSED, REFUSED, 205, 3, REFUSED, 0, ALL, ALL, 0x30FC, 0xC0};

#define NAME_MASKS(m) {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9]}

constexpr Script kScripts[NAME_SCRIPT_COUNT] = {
    {Kind::Chinese, 0x40, 0x77, {{4, 16}, {4, 16}, {2, 4}}, NAME_MASKS(kChineseMasks), 79, CLS_IDEOGRAPH,
     CLS_IDEOGRAPH},
    {Kind::Chinese, 0x10, 0x77, {{3, 16}, {3, 16}, {2, 4}}, NAME_MASKS(kChineseMasks), 79, CLS_IDEOGRAPH,
     CLS_IDEOGRAPH},
    {Kind::Latin, 0, 0x3B, {{3, 19}, {3, 31}, {2, 4}}, NAME_MASKS(kLatinMasks), 15, 0, 0},
    {Kind::Japanese, 0x04, 0x77, {{4, 16}, {4, 16}, {2, 4}}, NAME_MASKS(kJapaneseMasks), 207,
     CLS_IDEOGRAPH | CLS_KANA, CLS_IDEOGRAPH | CLS_KANA | CLS_MIDDLE_DOT | CLS_PROLONGED},
    {Kind::Korean, 0, 0x17, {{3, 19}, {3, 31}, {2, 4}}, NAME_MASKS(kKoreanMasks), 47, CLS_HANGUL, 0},
};

#undef NAME_MASKS

constexpr uint32_t kShortFormRules = 0x73;
constexpr uint32_t kShortFormOptions = OPT_ANY_CASE | OPT_SINGLE_WEIGHT;

uint32_t Classify(const Script& s, wchar c) {
  if (c == ' ') return CLS_BLANK;
  if (c >= 'a' && c <= 'z') return CLS_LOWER;
  if (c >= 'A' && c <= 'Z') return CLS_UPPER;
  if (c >= '0' && c <= '9') return CLS_DIGIT;
  if (s.kind == Kind::Korean && c >= 0xAC00 && c <= 0xD7A3) return CLS_HANGUL;
  if (s.cjkBit && (CharCjkInfo(c) & s.cjkBit)) return CLS_IDEOGRAPH;
  if (s.kind == Kind::Japanese) {
    if (c == 0x30FB) return CLS_MIDDLE_DOT;
    if (c == 0x30FC) return CLS_PROLONGED;
    if ((c >= 0x3041 && c <= 0x3094) || (c >= 0x30A1 && c <= 0x30FA)) return CLS_KANA;
  }
  return CLS_INVALID;
}

uint32_t ClassIndex(uint32_t cls) { return (uint32_t)__builtin_ctz(cls); }

void CheckScript(wchar* out, const wchar* in, uint32_t capacity, const Script& s, uint32_t minimum,
                 uint32_t maximum, uint32_t rules, uint32_t options, uint32_t* bits, uint32_t* remaining) {
  switch (s.kind) {
    case Kind::Latin:
      EDASSERT((rules & 0x33) == 0x33);
      break;
    case Kind::Korean:
      EDASSERT(rules & 0x13);
      break;
    case Kind::Chinese:
    case Kind::Japanese:
      EDASSERT((rules & 0x73) == 0x73);
      break;
  }
  const bool latin = s.kind == Kind::Latin;
  const bool korean = s.kind == Kind::Korean;
  // Latin and Korean decide blanks by the rule; the ideographic scripts never take them.
  const bool blanksRefused = (latin || korean) ? (rules & RULE_NO_BLANKS) != 0 : true;
  const bool digitsRefused = korean ? (rules & RULE_NO_DIGITS) != 0 : true;

  uint32_t prev = (options & OPT_ANY_CASE) ? CLS_INVALID : CLS_BLANK;
  uint32_t seen = 0, last = 0;
  uint64_t weighted = 0;
  uint32_t left = maximum;
  size_t overAt = SIZE_MAX;  // first character that takes the weighted length over the maximum
  size_t length = 0;
  bool cut = false;
  for (;; ++length) {
    const wchar c = in[length];
    if (c && length == capacity - 1) {
      cut = true;
      break;
    }
    out[length] = c;
    if (!c) break;

    uint32_t cls = Classify(s, c);
    const uint32_t mask = cls == CLS_UPPER && (options & OPT_ANY_CASE) ? s.upperAnyCase : s.masks[ClassIndex(cls)];
    bool refused = mask == REFUSED;
    if (!refused && !(prev & mask)) {
      cls |= CLS_MARK;
      refused = true;
    }
    if ((cls & CLS_BLANK) && blanksRefused) refused = true;
    if ((cls & CLS_DIGIT) && digitsRefused) refused = true;
    if (refused) out[length] = '#';

    const uint32_t weight = (cls & s.doubleClasses) ? 2 : 1;
    left = left > weight ? left - weight : 0;
    weighted += (options & OPT_SINGLE_WEIGHT) ? 1 : weight;
    if (weighted > maximum && overAt == SIZE_MAX) overAt = length;
    seen |= cls;
    last = cls;
    // A refused digit separates Latin words like any invalid character.
    prev = latin && cls == CLS_DIGIT ? CLS_INVALID : cls;
  }
  // A text cut at the capacity is judged as the part that was kept.
  out[length] = 0;

  uint32_t result = cut ? NAME_BIT_LONG : 0;
  if (weighted < minimum) result |= NAME_BIT_SHORT;
  if (length == 0) {
    result |= latin ? NAME_BIT_ONE_WORD : NAME_BIT_NO_OWN;
  } else {
    if (weighted > maximum) result |= NAME_BIT_LONG;
    if (seen & (CLS_INVALID | CLS_MARK)) result |= NAME_BIT_BAD_CHAR;
    if ((seen & CLS_DIGIT) && digitsRefused) result |= NAME_BIT_DIGITS;
    if (!blanksRefused) {
      if (last & CLS_BLANK) {
        out[length - 1] = '#';
        result |= NAME_BIT_BAD_CHAR;
      }
      if (latin && !(seen & CLS_BLANK)) result |= NAME_BIT_ONE_WORD;
    } else if (seen & CLS_BLANK) {
      result |= NAME_BIT_BLANKS;
    }
    if (s.kind == Kind::Japanese && (last & (CLS_BLANK | CLS_MIDDLE_DOT))) {
      out[length - 1] = '#';
      result |= NAME_BIT_BAD_CHAR;
    }
    if ((rules & RULE_NEEDS_OWN) && !(seen & s.ownClasses)) result |= NAME_BIT_NO_OWN;
  }
  // Over the maximum: every character from the one that went over is marked,
  // so what stays unmarked fits; the text keeps its length.
  if ((result & NAME_BIT_LONG) && overAt != SIZE_MAX) {
    for (size_t i = overAt; i < length; ++i) out[i] = '#';
  }
  *bits = result;
  *remaining = left;
}

void CheckForm(uint32_t form, wchar* out, const wchar* in, uint32_t capacity, uint32_t script, uint32_t* bits,
               uint32_t* remaining) {
  EDASSERT(out && in && bits && remaining && capacity);
  EDASSERT(script < NAME_SCRIPT_COUNT);
  const Script& s = kScripts[script];
  const uint32_t rules = form == 2 ? kShortFormRules : s.rules;
  const uint32_t options = form == 2 ? kShortFormOptions : 0;
  CheckScript(out, in, capacity, s, s.limits[form][0], s.limits[form][1], rules, options, bits, remaining);
}

}  // namespace

void NameCheckForm0(wchar* out, const wchar* in, uint32_t capacity, uint32_t script, uint32_t* bits,
                    uint32_t* remaining) {
  CheckForm(0, out, in, capacity, script, bits, remaining);
}

void NameCheckForm1(wchar* out, const wchar* in, uint32_t capacity, uint32_t script, uint32_t* bits,
                    uint32_t* remaining) {
  CheckForm(1, out, in, capacity, script, bits, remaining);
}

void NameCheckForm2(wchar* out, const wchar* in, uint32_t capacity, uint32_t script, uint32_t* bits,
                    uint32_t* remaining) {
  CheckForm(2, out, in, capacity, script, bits, remaining);
}

void NameCheck(uint32_t use, wchar* out, const wchar* in, uint32_t capacity, uint32_t kind, uint32_t* bits,
               uint32_t* remaining) {
  EDASSERTMSG(use < NAME_USE_COUNT, "NameCheck: unknown use");
  CheckForm(use, out, in, capacity, kind, bits, remaining);
}

uint32_t NameKindLimit(uint32_t kind, uint32_t use) {
  if (kind >= NAME_SCRIPT_COUNT) return 0;
  return use == 2 ? kShortFormRules : kScripts[kind].rules;
}

void NameLengthLimits(uint32_t use, uint32_t kind, uint32_t* minimum, uint32_t* maximum) {
  EDASSERT(minimum && maximum);
  const bool known = use < NAME_USE_COUNT && kind < NAME_SCRIPT_COUNT;
  *minimum = known ? kScripts[kind].limits[use][0] : 0;
  *maximum = known ? kScripts[kind].limits[use][1] : 0;
}

// ---- Scripts per territory ------------------------------------------------------------

namespace {
struct TerritoryScripts {
  uint32_t count;
  uint32_t scripts[2];
  uint32_t shortForm;
};
constexpr TerritoryScripts kGmNameTerritories[] = {
    {1, {NAME_SCRIPT_LATIN, 0}, NAME_SCRIPT_LATIN},
    {2, {NAME_SCRIPT_KOREAN, NAME_SCRIPT_LATIN}, NAME_SCRIPT_KOREAN},
    {1, {NAME_SCRIPT_LATIN, 0}, NAME_SCRIPT_LATIN},
    {2, {NAME_SCRIPT_CHINESE_TRADITIONAL, NAME_SCRIPT_LATIN}, NAME_SCRIPT_CHINESE_TRADITIONAL},
    {2, {NAME_SCRIPT_JAPANESE, NAME_SCRIPT_LATIN}, NAME_SCRIPT_JAPANESE},
    {2, {NAME_SCRIPT_CHINESE_SIMPLIFIED, NAME_SCRIPT_LATIN}, NAME_SCRIPT_CHINESE_SIMPLIFIED},
    {2, {NAME_SCRIPT_CHINESE_SIMPLIFIED, NAME_SCRIPT_LATIN}, NAME_SCRIPT_CHINESE_SIMPLIFIED},
};

const TerritoryScripts& Territory(uint32_t territory) {
  return kGmNameTerritories[territory < CountOf(kGmNameTerritories) ? territory : 0];
}
}  // namespace

const uint32_t* NameTerritoryScripts(uint32_t territory, uint32_t* count) {
  EDASSERT(count);
  const TerritoryScripts& t = Territory(territory);
  *count = t.count;
  return t.scripts;
}

const uint32_t* NameTerritoryScript(uint32_t territory, uint32_t* count) {
  EDASSERT(count);
  *count = 1;
  return &Territory(territory).shortForm;
}
