#pragma once
// The text system's public face. User-visible text travels through the
// program as encoded strings: zero-terminated runs of 16-bit words that name
// strings of the per-language string files by number and carry the
// parameters their templates refer to (numbers, literal user text, nested
// encoded strings). They become characters only at display time.
//
// Builders return strings from a pool of text buffers owned by the calling
// context's text context: a result stays valid and unchanged until the next
// TextFlushBuffers on that context (once a frame); copy what you keep longer.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <cstddef>
#include <type_traits>

// --- the word format ---------------------------------------------------------

constexpr wchar TERM_FINAL = 0;          // ends the whole encoded string
constexpr wchar TERM_INTERMEDIATE = 1;   // ends a literal run or segment, or a nested string
constexpr wchar CONCAT_STRING = 2;       // joins a further string reference
constexpr wchar CONCAT_LITERAL = 3;      // opens a literal segment
constexpr wchar STRING_CHAR_FIRST = 0x0A;  // literal characters are at least this
constexpr wchar WORD_BIT_MORE = 0x8000;  // a digit that further digits follow
constexpr wchar WORD_VALUE_BASE = 0x100;  // digit word = digit + this
constexpr wchar WORD_VALUE_RANGE = 0x7F00;  // the number base

// Parameter tags are 0x100 + n: 1 to 6 and 13 to 15 numbers, 7 to 9 literal
// runs, 10 to 12 nested encoded strings (segments).
constexpr wchar TEXT_PARAM_TAG_FIRST = 0x101;
constexpr wchar TEXT_PARAM_TAG_LAST = 0x10F;
inline bool IsParam(const wchar* data) { return *data >= TEXT_PARAM_TAG_FIRST && *data <= TEXT_PARAM_TAG_LAST; }
inline bool IsParamLiteral(const wchar* data) { return *data >= 0x107 && *data <= 0x109; }
inline bool IsParamSegment(const wchar* data) { return *data >= 0x10A && *data <= 0x10C; }
inline bool IsParamNumeric(const wchar* data) {
  return (*data >= 0x101 && *data <= 0x106) || (*data >= 0x10D && *data <= 0x10F);
}

// Well-known string ids. The string files define 1, 3, 4 and 8; TextIdNone
// lies past the secured-string table and decodes to the empty text.
constexpr uint32_t TextIdEmpty = 1;
constexpr uint32_t TextIdPlaceholder = 3;
constexpr uint32_t TextIdNumber = 4;
constexpr uint32_t TextIdLiteral = 8;
constexpr uint32_t TextIdNone = 100298;

// Languages 0 to 17; 18 stands for any language in the fix-up table.
constexpr uint32_t TEXT_LANGUAGE_COUNT = 18;

// --- walkers ------------------------------------------------------------------
// Each takes the first word and the end bound `term` (just past the string's
// TERM_FINAL) and never reads at or past term. In the asserting form a fault
// logs the string (TextParserDump) and fails a fatal assertion; in the
// checking form it returns null and logs nothing.

enum TextParseMode : int { TEXT_PARSE_CHECK = 0, TEXT_PARSE_ASSERT = 1 };

const wchar* TextSkipNumber(const wchar* data, const wchar* term, TextParseMode mode);
// `data` is the first character; returns the word after the closing TERM_INTERMEDIATE.
const wchar* TextSkipLiteral(const wchar* data, const wchar* term, TextParseMode mode);
// `data` is the tag of a numeric or literal parameter; segments are refused.
const wchar* TextSkipParam(const wchar* data, const wchar* term, TextParseMode mode);
// Returns the word after the string's final terminator (TERM_FINAL, or the
// TERM_INTERMEDIATE that ends a nested string).
const wchar* TextWalkString(const wchar* data, const wchar* term, TextParseMode mode);
// Where the walk ended; a string is well formed exactly when this is term.
const wchar* TextParseCheck(const wchar* data, const wchar* term, TextParseMode mode);
// True for a displayable encoded string: its first word is a digit and the
// whole string, up to its first 0 word, walks to its end. Null gives false.
// Callers test strings from outside (server messages) with this before use.
bool TextIsEncoded(const wchar* text);
// The end bound of a zero-terminated string: just past its first 0 word.
const wchar* TextTermOf(const wchar* text);

// --- readers (asserting: for strings already known to be well formed) ---------

const wchar* TextParseNumber(const wchar* data, const wchar* term, uint32_t* value);
const wchar* TextParseNumber64(const wchar* data, const wchar* term, uint64_t* value);
// A string reference: the id and, when present, the key (0 when absent).
const wchar* TextParseStringRef(const wchar* data, const wchar* term, uint32_t* id, uint64_t* key);
// Appends the number's decimal digits with "[sep]" between groups of three
// and "[plur]" or "[sing]" after them; returns the word after the number.
const wchar* TextFormatNumber(const wchar* data, const wchar* term, Array<wchar>* out);
// Appends the characters of literal segments up to the closing
// TERM_INTERMEDIATE; returns the word after it.
const wchar* TextParseLiteralSegments(const wchar* data, const wchar* term, Array<wchar>* out);

// Logs the string being parsed (and the substitute text during a
// substitution) at level 2.
void TextParserDump();

// --- parameters -----------------------------------------------------------------
// A parameter list is pairs (kind, value) ended by a kind of 0, written as the
// trailing arguments of the builders: TextFormatId(id, 1, count, 7, u"name", 0).
// Kinds 1 to 6 and 13 to 15 take a 32-bit number, 7 to 9 a zero-terminated
// text (stored with '[', '\' and ']' escaped), 10 to 12 an encoded string.

struct TextParam {
  uint32_t kind;
  bool isText;
  uint32_t number;
  const wchar* text;
};

// A list of `count` pairs, then the ending kind `end`, which must be 0.
struct TextParamList {
  const TextParam* params;
  uint32_t count;
  uint32_t end;
};

namespace TextDetail {
template <typename T>
constexpr bool kIsNumber = std::is_integral_v<T> || std::is_enum_v<T>;
template <typename T>
constexpr bool kIsText = std::is_same_v<T, const wchar*> || std::is_same_v<T, wchar*>;

template <size_t N>
struct Pack {
  TextParam params[N ? N : 1];
  uint32_t end = 1;
  TextParamList List() const { return {params, uint32_t(N), end}; }
};

template <typename V>
void FillEnd(uint32_t* end, V last) {
  static_assert(kIsNumber<V>, "a parameter list ends with a kind of 0");
  *end = uint32_t(last);
}
template <typename K, typename V, typename... Rest>
void FillPairs(TextParam* out, uint32_t* end, K kind, V value, Rest... rest) {
  static_assert(kIsNumber<K>, "a parameter kind is a number");
  static_assert(kIsNumber<V> || kIsText<V>,
                "a parameter value is a number or a 16-bit text (null is never a value)");
  if constexpr (kIsText<V>) {
    *out = TextParam{uint32_t(kind), true, 0, value};
  } else {
    *out = TextParam{uint32_t(kind), false, uint32_t(value), nullptr};
  }
  if constexpr (sizeof...(Rest) == 1) {
    FillEnd(end, rest...);
  } else {
    FillPairs(out + 1, end, rest...);
  }
}
}  // namespace TextDetail

// The trailing arguments of a builder as a list; valid to the end of the
// full expression that made it.
template <typename... A>
TextDetail::Pack<sizeof...(A) / 2> TextParams(A... args) {
  static_assert(sizeof...(A) % 2 == 1, "parameters come in pairs (kind, value) ended by a kind of 0");
  TextDetail::Pack<sizeof...(A) / 2> pack;
  if constexpr (sizeof...(A) == 1) {
    TextDetail::FillEnd(&pack.end, args...);
  } else {
    TextDetail::FillPairs(pack.params, &pack.end, args...);
  }
  return pack;
}

// --- builders ---------------------------------------------------------------------

using TextArray = Array<wchar>;  // caller-owned word arrays (growth step 128 is usual)
using TextSubstituteFn = const wchar* (*)(uint32_t value);

const wchar* TextFormatIdList(uint32_t id, const TextParamList& list);
const wchar* TextFormatIdVList(const wchar* ref, const TextParamList& list);
const wchar* TextAppendIdFormatList(const wchar* text, uint32_t id, const TextParamList& list);
const wchar* TextArraySetIdFormatList(TextArray* array, uint32_t id, const TextParamList& list);
const wchar* TextArrayAppendIdFormatList(TextArray* array, uint32_t id, const TextParamList& list);

const wchar* TextFromId(uint32_t id);
template <typename... A>
const wchar* TextFormatId(uint32_t id, A... args) {
  return TextFormatIdList(id, TextParams(args...).List());
}
// A fresh string from the leading reference (id and key) of `ref`.
template <typename... A>
const wchar* TextFormatIdV(const wchar* ref, A... args) {
  return TextFormatIdVList(ref, TextParams(args...).List());
}
// `text` may be empty (first word 0) or null.
const wchar* TextAppendId(const wchar* text, uint32_t id);
template <typename... A>
const wchar* TextAppendIdFormat(const wchar* text, uint32_t id, A... args) {
  return TextAppendIdFormatList(text, id, TextParams(args...).List());
}
// `text` when it is an encoded string to show, else a fresh string showing it
// as a literal (null shows nothing). Texts from servers that should be encoded
// but may be plain or broken (names above all) pass through this before they
// become parameters or operands, which must be well formed.
const wchar* TextEncodedOrLiteral(const wchar* text);
// `first` may be empty or null; `second` must be neither.
const wchar* TextConcat(const wchar* first, const wchar* second);
// Numeric parameters numbered first..last (13 to 15 in practice) are replaced
// by the callback's string as segment parameters 10, 11, 12, or by empty
// literal parameters 7, 8, 9 when it returns null; an ill-formed result
// becomes string 0.
const wchar* TextSubstitute(const wchar* text, uint32_t first, uint32_t last, TextSubstituteFn fn);

// The caller's array emptied and filled; returns its data.
const wchar* TextArraySetId(TextArray* array, uint32_t id);
template <typename... A>
const wchar* TextArraySetIdFormat(TextArray* array, uint32_t id, A... args) {
  return TextArraySetIdFormatList(array, id, TextParams(args...).List());
}
// The array (may be empty) with the reference joined; returns its data.
const wchar* TextArrayAppendId(TextArray* array, uint32_t id);
template <typename... A>
const wchar* TextArrayAppendIdFormat(TextArray* array, uint32_t id, A... args) {
  return TextArrayAppendIdFormatList(array, id, TextParams(args...).List());
}
const wchar* TextArrayAppend(TextArray* array, const wchar* text);

// --- state of the calling context's text context -----------------------------------

void TextFlushBuffers();
uint32_t TextGetLanguage();
void TextSetLanguage(uint32_t language);  // below TEXT_LANGUAGE_COUNT
void TextSetPlayerSex(uint32_t sex);      // 0 or 1 (1 selects female forms)
// The number of string ids and the bitmap of secured ids (bit id mod 32 of
// word id / 32; not copied). Once a non-zero count is recorded, another count
// is a fatal assertion.
void TextSetStringSource(uint32_t count, const uint32_t* securedBits);

// --- display text: the string files and the text cache ---------------------------
// Strings' templates live in per-language string files, loaded on demand and
// kept while used. A display decode resolves an encoded string reference by
// reference, innermost first, and hands the corrected text to a callback,
// at once when every string is cached or during a later TextCacheUpdate.

// Called with a string file's archive id when the cache first needs it (the
// user interface asks the download layer for the file).
using TextCacheCallback = void (*)(uint32_t fileId);
// Receives the display text, zero-terminated and valid only during the call.
using TextDecodeCallback = void (*)(uintptr_t user, const wchar* text);
struct TextDecodeRequest;

constexpr uint32_t TEXT_STRINGS_PER_FILE = 1024;

void TextSetCacheCallback(TextCacheCallback callback, uint32_t stringsPerFile);
// Registers the `count` string files of a language (the names are copied):
// file i holds ids i * stringsPerFile up to the next file's first.
void TextLoadLanguageFiles(uint32_t language, uint32_t count, const wchar* const* names);
// Once a frame: advances the cache clock, frees records unused for a minute,
// polls pending files and continues the decodes whose strings arrived.
void TextCacheUpdate(uint32_t elapsedMs);
// Starts a display decode; the result is a token only. An ill-formed string
// (from a server message) is logged and answered with the empty text at once.
TextDecodeRequest* TextDecodeForDisplay(const wchar* text, TextDecodeCallback callback, uintptr_t user);
// No callback will be made for any decode started with this pair.
void TextCancelDecode(TextDecodeCallback callback, uintptr_t user);
// Whether the string id has a text in the current language, asked at once:
// false for no text, an id past the language's files or a file that cannot
// be opened; true while the id's file is not yet at hand (the display decode
// waits for it).
bool TextHasString(uint32_t id);

// --- grammar fix-up tags ------------------------------------------------------------
// Templates carry tags in square brackets ("[an]", "[der]", "[sep]") that the
// last pass of a display decode resolves against their neighbours. The tag
// table is compiled in, sorted by the case-insensitive hash of the tag names.

enum TextFixupKind : uint8_t {
  TEXT_FIXUP_BREAK = 0,     // ends every marker scan
  TEXT_FIXUP_CHAR = 1,      // stands for a character (or none)
  TEXT_FIXUP_SEX = 2,       // female form of the preceding word
  TEXT_FIXUP_SUFFIX = 3,    // plural ending or plural form of the preceding word
  TEXT_FIXUP_MARKER = 4,    // describes the noun or number that follows
  TEXT_FIXUP_ARTICLE = 5,   // article chosen by the noun that follows
  TEXT_FIXUP_PARTICLE = 6,  // Korean particle chosen by the preceding syllable
};

// Languages of the rows; TEXT_LANGUAGE_ANY matches every language.
constexpr uint8_t TEXT_LANGUAGE_ENGLISH = 0;
constexpr uint8_t TEXT_LANGUAGE_KOREAN = 1;
constexpr uint8_t TEXT_LANGUAGE_FRENCH = 2;
constexpr uint8_t TEXT_LANGUAGE_GERMAN = 3;
constexpr uint8_t TEXT_LANGUAGE_ITALIAN = 4;
constexpr uint8_t TEXT_LANGUAGE_SPANISH = 5;
constexpr uint8_t TEXT_LANGUAGE_ANY = 18;

// Where a tag stands; TEXT_FIXUP_EITHER matches both.
enum TextFixupPosition : uint8_t {
  TEXT_FIXUP_AFTER_WORD = 0,
  TEXT_FIXUP_WORD_START = 1,
  TEXT_FIXUP_EITHER = 2,
};

struct TextFixupRow {
  uint8_t language;
  uint8_t kind;      // TextFixupKind
  uint32_t hash;     // StrHashIW of the name
  uint8_t position;  // TextFixupPosition
  uint8_t rule;      // what the tag does, for the fix-up pass
  const wchar* name;
};

// The first row whose hash is `hash`, whose language is `language` (or either
// is TEXT_LANGUAGE_ANY) and whose position is `position` (or either is
// TEXT_FIXUP_EITHER); null when none matches.
const TextFixupRow* TextFixupLookup(uint32_t hash, uint32_t language, uint32_t position);
// The whole table, sorted by hash.
const TextFixupRow* TextFixupTable(uint32_t* count);
