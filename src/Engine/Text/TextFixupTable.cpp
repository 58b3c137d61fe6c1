// The compiled-in table of grammar fix-up tags and its look-up. The rows are
// sorted by the case-insensitive hash of their names (StrHashIW), so a tag is
// found by a binary search and the few rows that share its name.
#include "Engine/Text/TextInternal.h"

#include <algorithm>

namespace {

// Maps the hash of a tag's name to the row that says how the fix-up pass treats the tag. One name
// can have several rows, so language and position choose among them. The pass asks for the
// decode's language first and for English if that finds nothing, then keeps the row pointer in the
// run. The table is constant, so look-ups share no changing state.
constexpr uint8_t ANY = TEXT_LANGUAGE_ANY;
constexpr uint8_t ENGLISH = TEXT_LANGUAGE_ENGLISH;
constexpr uint8_t KOREAN = TEXT_LANGUAGE_KOREAN;
constexpr uint8_t FRENCH = TEXT_LANGUAGE_FRENCH;
constexpr uint8_t GERMAN = TEXT_LANGUAGE_GERMAN;
constexpr uint8_t ITALIAN = TEXT_LANGUAGE_ITALIAN;
constexpr uint8_t SPANISH = TEXT_LANGUAGE_SPANISH;

// Breaks and articles end the sweeps on both sides, so a marker beyond one does not affect a tag
// before it.
constexpr uint8_t BREAK = TEXT_FIXUP_BREAK;
constexpr uint8_t CHAR = TEXT_FIXUP_CHAR;
constexpr uint8_t SEX = TEXT_FIXUP_SEX;
// For the rules FIXUP_SUFFIX and FIXUP_ITALIAN_VOWEL the row's name is also the text written, so
// respelling a name changes the output as well as the hash.
constexpr uint8_t SUFFIX = TEXT_FIXUP_SUFFIX;
constexpr uint8_t MARKER = TEXT_FIXUP_MARKER;
// The pass picks the article function by the row's language, not the decode's, so "the" found
// through the English fallback still gets English forms. An article row with ANY would write
// nothing.
constexpr uint8_t ARTICLE = TEXT_FIXUP_ARTICLE;
constexpr uint8_t PARTICLE = TEXT_FIXUP_PARTICLE;

// Position separates equal names: in German, "n" after a word is a plural ending, while elsewhere
// it is the neuter marker.
constexpr uint8_t AFTER = TEXT_FIXUP_AFTER_WORD;
constexpr uint8_t START = TEXT_FIXUP_WORD_START;
// Needed by plur and sing, which may follow a number: digits count as word characters, so the tag
// in "2[plur]" stands after a word.
constexpr uint8_t EITHER = TEXT_FIXUP_EITHER;

// language, kind, hash of the name, position, rule, name. Rows that share a
// name differ in language or position, so their order does not matter. The
// male and female markers, "male" and "female", are names no other row uses.
constexpr TextFixupRow kRows[] = {
    {ANY, MARKER, 0x0B81B762, START, FIXUP_M, u"m"},
    {ANY, MARKER, 0x0C5AEFEC, START, FIXUP_PROPER, u"proper"},
    {ANY, MARKER, 0x0EE05402, START, FIXUP_NO_ARTICLE, u"u"},
    {GERMAN, SUFFIX, 0x0EE05432, AFTER, FIXUP_SUFFIX, u"e"},
    {ITALIAN, SUFFIX, 0x0EE05432, AFTER, FIXUP_ITALIAN_VOWEL, u"e"},
    {KOREAN, PARTICLE, 0x0F42F2A2, EITHER, FIXUP_PARTICLE_GWA_WA, u"\uACFC\uC640"},
    {GERMAN, ARTICLE, 0x16B35BF5, EITHER, FIXUP_GERMAN_EINEM, u"einem"},
    {ANY, MARKER, 0x1BFFDE88, START, FIXUP_PN, u"pn"},
    {ANY, MARKER, 0x25A194EB, START, FIXUP_PF, u"pf"},
    {GERMAN, ARTICLE, 0x2BF9BD5E, EITHER, FIXUP_GERMAN_DEN, u"den"},
    {ENGLISH, ARTICLE, 0x2D1887E4, EITHER, FIXUP_INDEFINITE, u"an"},
    {ANY, MARKER, 0x2F8DE7BE, START, FIXUP_NO_SEP, u"nosep"},
    {ENGLISH, SUFFIX, 0x33A5EAC2, AFTER, FIXUP_SUFFIX, u"s"},
    {FRENCH, SUFFIX, 0x33A5EAC2, AFTER, FIXUP_SUFFIX, u"s"},
    {GERMAN, SUFFIX, 0x33A5EAC2, AFTER, FIXUP_SUFFIX, u"s"},
    {SPANISH, SUFFIX, 0x33A5EAC2, AFTER, FIXUP_SUFFIX, u"s"},
    {ITALIAN, SUFFIX, 0x37CA9163, AFTER, FIXUP_ITALIAN_NO_VOWEL, u"_"},
    {ANY, MARKER, 0x41CD9892, START, FIXUP_F, u"f"},
    {ANY, CHAR, 0x45FB21B0, EITHER, FIXUP_RBRACKET, u"rbracket"},
    {KOREAN, PARTICLE, 0x46E6B73D, EITHER, FIXUP_PARTICLE_EUN_NEUN, u"\uC740\uB294"},
    {GERMAN, SUFFIX, 0x47988030, AFTER, FIXUP_SUFFIX, u"en"},
    {FRENCH, ARTICLE, 0x47988080, EITHER, FIXUP_INDEFINITE, u"un"},
    {ITALIAN, ARTICLE, 0x47988080, EITHER, FIXUP_INDEFINITE, u"un"},
    {SPANISH, ARTICLE, 0x47988080, EITHER, FIXUP_INDEFINITE, u"un"},
    {ANY, MARKER, 0x48D633B8, EITHER, FIXUP_PLUR, u"plur"},
    {ANY, MARKER, 0x54BB3652, START, FIXUP_FEMALE, u"female"},
    {ITALIAN, SUFFIX, 0x5B0236BF, AFTER, FIXUP_ITALIAN_VOWEL, u"a"},
    {GERMAN, ARTICLE, 0x5EAF9055, EITHER, FIXUP_GERMAN_EINES, u"eines"},
    {SPANISH, ARTICLE, 0x66DDF346, EITHER, FIXUP_DEFINITE, u"el"},
    {ANY, CHAR, 0x69D5F712, EITHER, FIXUP_LBRACKET, u"lbracket"},
    {ITALIAN, SUFFIX, 0x6E0D3F25, AFTER, FIXUP_ITALIAN_VOWEL, u"hi"},
    {ITALIAN, SUFFIX, 0x6F0D9D1D, AFTER, FIXUP_ITALIAN_VOWEL, u"i"},
    {KOREAN, PARTICLE, 0x733972C1, EITHER, FIXUP_PARTICLE_EURO_RO, u"\uC73C\uB85C\uB85C"},
    {GERMAN, SUFFIX, 0x7754090C, AFTER, FIXUP_SUFFIX, u"er"},
    {ANY, CHAR, 0x782D2CF2, EITHER, FIXUP_SEP, u"sep"},
    {GERMAN, ARTICLE, 0x7A253792, EITHER, FIXUP_GERMAN_DER, u"der"},
    {ANY, SEX, 0x81FF8DB2, AFTER, FIXUP_SEX_ALTERNATIVE, u"f:\""},
    {GERMAN, ARTICLE, 0x820B988D, EITHER, FIXUP_GERMAN_DES, u"des"},
    {GERMAN, ARTICLE, 0x86A175A2, EITHER, FIXUP_GERMAN_EINEN, u"einen"},
    {ANY, CHAR, 0x9439A742, EITHER, FIXUP_NULL, u"null"},
    {ANY, MARKER, 0x9B3C6C0E, START, FIXUP_MALE, u"male"},
    {ANY, MARKER, 0x9BB7CEB3, START, FIXUP_N, u"n"},
    {GERMAN, SUFFIX, 0x9BB7CEB3, AFTER, FIXUP_SUFFIX, u"n"},
    {ANY, MARKER, 0x9F439ECD, EITHER, FIXUP_SING, u"sing"},
    {FRENCH, ARTICLE, 0x9FAFBBCC, EITHER, FIXUP_DEFINITE, u"le"},
    {ANY, MARKER, 0x9FFDDB59, START, FIXUP_P, u"p"},
    {SPANISH, SUFFIX, 0xAF66AC63, AFTER, FIXUP_SUFFIX, u"es"},
    {GERMAN, ARTICLE, 0xB3910700, EITHER, FIXUP_GERMAN_EIN, u"ein"},
    {ENGLISH, ARTICLE, 0xC067241E, EITHER, FIXUP_DEFINITE, u"the"},
    {FRENCH, SUFFIX, 0xCFDDB272, AFTER, FIXUP_FRENCH_AL, u"al"},
    {ANY, MARKER, 0xD2D31168, START, FIXUP_PM, u"pm"},
    {GERMAN, ARTICLE, 0xDBEFE72D, EITHER, FIXUP_GERMAN_DEM, u"dem"},
    {KOREAN, PARTICLE, 0xE55CD33A, EITHER, FIXUP_PARTICLE_I_GA, u"\uC774\uAC00"},
    {ITALIAN, ARTICLE, 0xE7DD7DAA, EITHER, FIXUP_DEFINITE, u"il"},
    {ANY, SUFFIX, 0xE87B47C7, AFTER, FIXUP_PLURAL_ALTERNATIVE, u"\""},
    {ANY, BREAK, 0xE87B47E7, EITHER, FIXUP_BREAK, u"b"},
    {KOREAN, PARTICLE, 0xF29C088E, EITHER, FIXUP_PARTICLE_EUL_REUL, u"\uC744\uB97C"},
    {ANY, SUFFIX, 0xF327AD12, AFTER, FIXUP_PLURAL_ALTERNATIVE, u"pl:\""},
    {FRENCH, SUFFIX, 0xF86832CC, AFTER, FIXUP_SUFFIX, u"x"},
};
// Catches a row added or lost by accident, but not one out of order. A new row must go where its
// hash sorts, or the binary search can miss it.
static_assert(CountOf(kRows) == 59);

bool Matches(const TextFixupRow& row, uint32_t language, uint32_t position) {
  // ANY is a wildcard on both sides, in the row and in the request; EITHER works the same way for
  // position.
  const bool languageOk = row.language == language || row.language == ANY || language == ANY;
  const bool positionOk = row.position == position || row.position == EITHER || position == EITHER;
  return languageOk && positionOk;
}

}  // namespace

// Returns the first row that fits, or null. For 0x9BB7CEB3 ("n"), German, after a word, the search
// lands on the neuter marker, whose START position fails, and the next row, the German ending, is
// returned. Asked with ANY, "un" gives the French row, as it stands first.
const TextFixupRow* TextFixupLookup(uint32_t hash, uint32_t language, uint32_t position) {
  const TextFixupRow* end = kRows + CountOf(kRows);
  const TextFixupRow* row =
      std::lower_bound(kRows, end, hash, [](const TextFixupRow& r, uint32_t h) { return r.hash < h; });
  // The end test must come first: a hash above the last row's leaves row at the end, where there
  // is nothing to read.
  for (; row != end && row->hash == hash; ++row) {
    if (Matches(*row, language, position)) return row;
  }
  return nullptr;
}

// Gives the whole table in hash order. The count is written without a check, so the pointer must
// not be null.
const TextFixupRow* TextFixupTable(uint32_t* count) {
  *count = uint32_t(CountOf(kRows));
  // The rows are static, so the pointer stays valid and the caller has nothing to free.
  return kRows;
}
