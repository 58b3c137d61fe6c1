#pragma once
// Checks of the names a user types before they go to a server: account
// e-mail addresses and login names (a pattern check), character names of the
// friends list and the roster (normalisation), and created names in three
// forms and five scripts. Every check copies its input, puts '#' in place of
// each refused character and reports the fault as a code or as bits; none
// keeps state.
#include "Base/rtl/BaseTypesApi.h"

// Results of NameNormalize and NameCheckPattern.
constexpr int NAME_OK = 0;
constexpr int NAME_INCOMPLETE = 27;  // too short, pattern not completed, or starts with '@'
constexpr int NAME_BAD_CHAR = 28;    // a refused character, marked '#'
constexpr int NAME_TOO_LONG = 30;    // no terminator within the capacity; the output is cut

// Flags of NameCheckPattern and NameCharAllowed.
constexpr uint32_t NAME_PATTERN_LOGIN = 2;      // "*@*" instead of "*@*.*"
constexpr uint32_t NAME_PATTERN_BACKSLASH = 4;  // '\' stands for '@'; ';' and '\' allowed

// Scripts of created names.
constexpr uint32_t NAME_SCRIPT_CHINESE_SIMPLIFIED = 0;
constexpr uint32_t NAME_SCRIPT_CHINESE_TRADITIONAL = 1;
constexpr uint32_t NAME_SCRIPT_LATIN = 2;
constexpr uint32_t NAME_SCRIPT_JAPANESE = 3;
constexpr uint32_t NAME_SCRIPT_KOREAN = 4;
constexpr uint32_t NAME_SCRIPT_COUNT = 5;

// Capacity the name-creation screen passes.
constexpr uint32_t NAME_CREATE_CAPACITY = 33;

// Result bits of the script checks.
constexpr uint32_t NAME_BIT_LONG = 0x01;      // over the maximum, or no terminator within the capacity
constexpr uint32_t NAME_BIT_SHORT = 0x02;     // under the minimum (an empty name too)
constexpr uint32_t NAME_BIT_NO_OWN = 0x04;    // none of the script's own characters; or empty (not Latin)
constexpr uint32_t NAME_BIT_ONE_WORD = 0x08;  // Latin: empty, or no blank while blanks are allowed
constexpr uint32_t NAME_BIT_BAD_CHAR = 0x10;  // invalid or out of order, or a trailing blank (or middle dot)
constexpr uint32_t NAME_BIT_DIGITS = 0x20;    // digits where the script refuses them
constexpr uint32_t NAME_BIT_BLANKS = 0x40;    // blanks where the rule refuses them

// Trims white space (9-13, 32), joins the words with one blank and writes
// each word with an upper-case first letter and the rest in lower case (A-Z
// only). NAME_INCOMPLETE when fewer than two non-blank characters remain.
int NameNormalize(wchar* name);

// Checks an e-mail address (flags 0) or a login name (NAME_PATTERN_LOGIN).
// Writes at most `capacity` characters (terminator included) to `out`, which
// may be `in` itself.
int NameCheckPattern(wchar* out, const wchar* in, uint32_t capacity, uint32_t flags);

// 1 when c may appear in an account name: a-z, 0-9, '+', '-', '.', '@', '_',
// and with NAME_PATTERN_BACKSLASH ';' and '\'.
int NameCharAllowed(wchar c, uint32_t flags);

// The created-name checks: form 0 and form 1 differ only in their limits;
// form 2 is the short form with its own rules. Each writes the marked copy to
// `out` (at most `capacity` characters, terminator included), the result bits
// and the count of characters still free (ideographs and kana count two).
void NameCheckForm0(wchar* out, const wchar* in, uint32_t capacity, uint32_t script, uint32_t* bits,
                    uint32_t* remaining);
void NameCheckForm1(wchar* out, const wchar* in, uint32_t capacity, uint32_t script, uint32_t* bits,
                    uint32_t* remaining);
void NameCheckForm2(wchar* out, const wchar* in, uint32_t capacity, uint32_t script, uint32_t* bits,
                    uint32_t* remaining);

// Scripts offered in an account territory (0-6; any other counts as 0):
// the list for forms 0 and 1 (one or two, in order), and the single script of
// form 2 (a list of one).
const uint32_t* NameTerritoryScripts(uint32_t territory, uint32_t* count);
const uint32_t* NameTerritoryScript(uint32_t territory, uint32_t* count);

// ---- The name screens' view: a use (0 and 1 character names, 2 guild tags)
// picks the form, a kind is a script -----------------------------------------------------

constexpr uint32_t NAME_USE_COUNT = 3;

// NameCheckForm0, 1 or 2 by the use (any other is fatal).
void NameCheck(uint32_t use, wchar* out, const wchar* in, uint32_t capacity, uint32_t kind, uint32_t* bits,
               uint32_t* remaining);
inline const uint32_t* NameKindsForTerritory(uint32_t use, uint32_t territory, uint32_t* count) {
  return use == 2 ? NameTerritoryScript(territory, count) : NameTerritoryScripts(territory, count);
}
// The rule bits a kind's names are checked by (use 2: the short form's);
// 0 for an unknown kind.
uint32_t NameKindLimit(uint32_t kind, uint32_t use = 0);
// The shortest and longest name of a use and kind; (0, 0) for an unknown
// kind or use.
void NameLengthLimits(uint32_t use, uint32_t kind, uint32_t* minimum, uint32_t* maximum);
