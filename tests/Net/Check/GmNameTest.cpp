// Name normalisation, the account-name pattern check and the created-name
// checks of every script and form.
#include "Net/Check/GmNameApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Text = std::u16string;

// Ideographs whose class bits the ideograph table and the system agree on:
// 中 and 山 are in every set the checks read; 這 lacks the simplified set,
// 这 has only it.
constexpr char16_t kZhong = 0x4E2D, kShan = 0x5C71, kTian = 0x7530, kZheTraditional = 0x9019, kZheSimplified = 0x8FD9;

// ---- Normalisation ------------------------------------------------------------------

TEST(GmName, NormalizeJoinsWordsWithOneBlankAndFixesCase) {
  // The text is rewritten even when the result is NAME_INCOMPLETE: " a " becomes "A" and a text of
  // blanks becomes empty. Tabs and line ends count as blanks. In the last row the accented capital
  // stays and the ASCII letters after it go to lower case.
  struct Case {
    Text in, out;
    int result;
  } cases[] = {
      {u"  jOHN   smith ", u"John Smith", NAME_OK},
      {u" a ", u"A", NAME_INCOMPLETE},
      {u"", u"", NAME_INCOMPLETE},
      {u" \t\r\n", u"", NAME_INCOMPLETE},
      {u"\tab\v", u"Ab", NAME_OK},
      {u"x y", u"X Y", NAME_OK},                     // two characters, not one word, are enough
      {u"\u00C9COLE mARIE", u"\u00C9cole Marie", NAME_OK},  // only A-Z change case
  };
  for (const Case& c : cases) {
    Text s = c.in;
    EXPECT_EQ(NameNormalize(s.data()), c.result) << std::string(c.in.begin(), c.in.end());
    // s keeps its old size after the call, so the new text is read up to its terminator.
    EXPECT_EQ(Text(s.c_str()), c.out);
  }
}

// ---- Pattern check --------------------------------------------------------------------

Text Pattern(const Text& in, uint32_t capacity, uint32_t flags, int* result) {
  // Filled with '?', which no expected output contains, so places that the call skips can be seen.
  std::vector<wchar> out(capacity + 1, u'?');
  *result = NameCheckPattern(out.data(), in.c_str(), capacity, flags);
  return Text(out.data());
}

TEST(GmName, PatternCheckMarksAndReports) {
  // Without flags the text needs an '@' and a '.' after it. With the login flag one separator is
  // enough, '\\' or '@', and an '@' after a '\\' is refused.
  const uint32_t kMail = 0, kLogin = NAME_PATTERN_LOGIN | NAME_PATTERN_BACKSLASH;
  struct Case {
    uint32_t flags, capacity;
    Text in;
    int result;
    Text out;
  } cases[] = {
      {kMail, 64, u"ab1@cd.ef", NAME_OK, u"ab1@cd.ef"},
      {kMail, 64, u"@cd.ef", NAME_INCOMPLETE, u"@cd.ef"},
      {kMail, 64, u"ab@cdef", NAME_INCOMPLETE, u"ab@cdef"},
      {kMail, 64, u"ab.cd@ef", NAME_INCOMPLETE, u"ab.cd@ef"},  // the '.' must follow the '@'
      {kMail, 64, u"", NAME_INCOMPLETE, u""},
      {kMail, 64, u"ab@cd@ef.gh", NAME_BAD_CHAR, u"ab@cd#ef.gh"},
      {kMail, 64, u"aB@cd.ef", NAME_BAD_CHAR, u"a#@cd.ef"},
      {kMail, 64, u"ab.@cd.ef", NAME_BAD_CHAR, u"ab.#cd.ef"},
      {kMail, 64, u"ab@.cd.ef", NAME_BAD_CHAR, u"ab@#cd.ef"},
      {kMail, 64, u"a..b@c.d", NAME_BAD_CHAR, u"a.#b@c.d"},
      {kMail, 64, u"a+b@cd.ef", NAME_OK, u"a+b@cd.ef"},
      {kMail, 64, u"ab@c+d.ef", NAME_BAD_CHAR, u"ab@c#d.ef"},
      {kMail, 64, u"ab@cd.ef.", NAME_BAD_CHAR, u"ab@cd.ef#"},
      {kMail, 64, u"a-b_c@d.e.f", NAME_OK, u"a-b_c@d.e.f"},
      {kMail, 64, u"\u00E9@cd.ef", NAME_BAD_CHAR, u"#@cd.ef"},
      {kMail, 64, u"ab;c@d.e", NAME_BAD_CHAR, u"ab#c@d.e"},
      // The final 27 of an incomplete pattern wins over a refused character.
      {kMail, 64, u"ab\\cd.ef", NAME_INCOMPLETE, u"ab#cd.ef"},
      // A refused character later on wins over the 27 of a leading '@'.
      {kMail, 64, u"@cd.eF", NAME_BAD_CHAR, u"@cd.e#"},
      {kLogin, 64, u"ab\\cd", NAME_OK, u"ab\\cd"},
      {kLogin, 64, u"a;b@c", NAME_OK, u"a;b@c"},
      {kLogin, 64, u"ab@cd", NAME_OK, u"ab@cd"},
      {kLogin, 64, u"ab\\cd@ef", NAME_BAD_CHAR, u"ab\\cd#ef"},
      {kLogin, 64, u"abcd", NAME_INCOMPLETE, u"abcd"},
      {kMail, 8, u"abcdefghij@klmno.pqr", NAME_TOO_LONG, u"abcdefg"},
      {kMail, 7, u"ab@c.d", NAME_OK, u"ab@c.d"},  // the terminator fits exactly
      {kMail, 6, u"ab@c.d", NAME_TOO_LONG, u"ab@c."},
      {kMail, 1, u"a", NAME_TOO_LONG, u""},
  };
  for (const Case& c : cases) {
    int result = -1;
    Text out = Pattern(c.in, c.capacity, c.flags, &result);
    EXPECT_EQ(result, c.result) << std::string(c.in.begin(), c.in.end()) << " flags " << c.flags;
    EXPECT_EQ(out, c.out) << std::string(c.in.begin(), c.in.end());
  }
}

TEST(GmName, PatternCheckInPlace) {
  // Output goes place for place over the input, so one buffer can serve as both. Checking goes on
  // after the first refusal: the second '@' and the 'F' are both marked.
  Text s = u"ab@c@d.eF";
  EXPECT_EQ(NameCheckPattern(s.data(), s.c_str(), 64, 0), NAME_BAD_CHAR);
  EXPECT_EQ(Text(s.c_str()), u"ab@c#d.e#");
}

TEST(GmName, CharAllowed) {
  const Text always = u"az09+-.@_";
  for (char16_t c : always) {
    EXPECT_EQ(NameCharAllowed(c, 0), 1) << char(c);
  }
  // Both characters depend on the one flag. Text leaves out the literal's terminator, which a loop
  // over the bare literal would visit.
  for (char16_t c : Text(u";\\")) {
    EXPECT_EQ(NameCharAllowed(c, 0), 0) << char(c);
    EXPECT_EQ(NameCharAllowed(c, NAME_PATTERN_BACKSLASH), 1) << char(c);
  }
  // Upper case is refused even with the flag, and so are '/' and ':', the direct neighbours of the
  // digits, and full-width letters.
  for (char16_t c : Text(u"AZ !#/:\u007F\u00E9\uFF41")) {
    EXPECT_EQ(NameCharAllowed(c, NAME_PATTERN_BACKSLASH), 0) << int(c);
  }
}

// ---- Script checks --------------------------------------------------------------------

using FormCheck = void (*)(wchar*, const wchar*, uint32_t, uint32_t, uint32_t*, uint32_t*);
// The position is the form number used by the cases, so the order must stay.
constexpr FormCheck kForms[3] = {NameCheckForm0, NameCheckForm1, NameCheckForm2};

struct FormResult {
  Text out;
  uint32_t bits;
  // What is left of the length limit after the name's weight, and 0 once the name is too long.
  // Refused characters are counted too: "John  Smith" has 11 characters and leaves 19 - 11 = 8.
  uint32_t remaining;
};

// Runs one form on a buffer of its own. The 0xDEAD seeds are expected by no case, so an output
// that was not written fails.
FormResult Form(uint32_t form, uint32_t script, const Text& in, uint32_t capacity = NAME_CREATE_CAPACITY) {
  std::vector<wchar> out(capacity + 1, u'?');
  FormResult r{{}, 0xDEAD, 0xDEAD};
  kForms[form](out.data(), in.c_str(), capacity, script, &r.bits, &r.remaining);
  r.out = out.data();
  return r;
}

Text Repeat(char16_t c, size_t n) { return Text(n, c); }

// Cannot be mistaken for a real value, since the largest limit is 31.
constexpr uint32_t kAny = 0xFFFFFFFF;

// Because an empty out stands for the input, a row cannot expect an empty output from a text that
// has characters.
struct ScriptCase {
  uint32_t form, script;
  Text in;
  uint32_t bits;
  uint32_t remaining;  // kAny: not checked
  Text out;            // empty: the input unchanged
};

void RunScriptCases(const std::vector<ScriptCase>& cases) {
  for (const ScriptCase& c : cases) {
    FormResult r = Form(c.form, c.script, c.in);
    // The case number comes from the address of c, so c must stay a reference into the vector.
    std::string where = "form " + std::to_string(c.form) + " script " + std::to_string(c.script) + " case " +
                        std::to_string(&c - cases.data());
    EXPECT_EQ(r.bits, c.bits) << where;
    if (c.remaining != kAny) {
      EXPECT_EQ(r.remaining, c.remaining) << where;
    }
    EXPECT_EQ(r.out, c.out.empty() ? c.in : c.out) << where;
  }
}

TEST(GmName, LatinForms) {
  // A Latin name needs two words, each a capital followed by lower case. A refused digit sets its
  // own bit and not the bad-character one. The long row has 25 characters: 19 are kept and the
  // last 6 are marked.
  const uint32_t L = NAME_SCRIPT_LATIN;
  RunScriptCases({
      {0, L, u"John Smith", 0, 9, u""},
      {0, L, u"john Smith", NAME_BIT_BAD_CHAR, 9, u"#ohn Smith"},
      {0, L, u"John", NAME_BIT_ONE_WORD, 15, u""},
      {0, L, u"John  Smith", NAME_BIT_BAD_CHAR, 8, u"John #Smith"},
      // A blank after a refused blank is taken again: the mark breaks the run.
      {0, L, u"Jo   Smith", NAME_BIT_BAD_CHAR, kAny, u"Jo # Smith"},
      {0, L, u"John Smith2", NAME_BIT_DIGITS, 8, u"John Smith#"},
      {0, L, u"John 2Smith", NAME_BIT_DIGITS, kAny, u"John #Smith"},  // a refused digit counts as invalid before S
      {0, L, u"Jo", NAME_BIT_SHORT | NAME_BIT_ONE_WORD, 17, u""},
      {0, L, u"", NAME_BIT_SHORT | NAME_BIT_ONE_WORD, 19, u""},
      {0, L, u"John Smith ", NAME_BIT_BAD_CHAR, kAny, u"John Smith#"},
      {0, L, u"JOhn Smith", NAME_BIT_BAD_CHAR, kAny, u"J#hn Smith"},
      {0, L, u"Jos\u00E9 Smith", NAME_BIT_BAD_CHAR, kAny, u"Jos# Smith"},
      {0, L, u"Jos\u00E9e Smith", NAME_BIT_BAD_CHAR, kAny, u"Jos#e Smith"},  // lower case after an invalid one
      {0, L, u"Abcdefghijkl Mnopqrstuvwx", NAME_BIT_LONG, 0, u"Abcdefghijkl Mnopqr######"},
      {1, L, u"Abcdefghijklmno Pqrstuvwxyzabcd", 0, 0, u""},
      {1, L, u"Abcdefghijklmno Pqrstuvwxyzabcde", NAME_BIT_LONG, 0, u"Abcdefghijklmno Pqrstuvwxyzabcd#"},
  });
}

TEST(GmName, KoreanForms) {
  // At least one Hangul syllable is needed, or NAME_BIT_NO_OWN is set, as for "Kim". Each
  // character weighs 1, so three syllables and a digit leave 19 - 4 = 15. A blank at the end is a
  // bad character here, not a refused blank.
  const uint32_t K = NAME_SCRIPT_KOREAN;
  RunScriptCases({
      {0, K, u"\uD55C\uAD6D\uC778" u"1", 0, 15, u""},
      {0, K, u"Kim", NAME_BIT_NO_OWN, 16, u""},
      {0, K, u"", NAME_BIT_SHORT | NAME_BIT_NO_OWN, 19, u""},
      {0, K, u"\uD55C\uAD6D Kim", 0, kAny, u""},  // blanks allowed, no blank required
      {0, K, u"\uD55C\uAD6D ", NAME_BIT_BAD_CHAR, kAny, u"\uD55C\uAD6D#"},
      {0, K, u"\uD55C\uAD6D\u4E2D", NAME_BIT_BAD_CHAR, kAny, u"\uD55C\uAD6D#"},  // ideographs are invalid here
      {2, K, u"\uD55C1", NAME_BIT_DIGITS, kAny, u"\uD55C#"},                   // the short form refuses digits
  });
}

TEST(GmName, ChineseForms) {
  // In form 0 an ideograph weighs 2 and a letter 1: five ideographs leave 16 - 10 = 6, and the
  // ninth would reach 18 and is marked. The short form judges the length by characters, yet
  // remaining still takes 2 for each ideograph: one leaves 4 - 2 = 2, three leave 0 without being
  // too long, and five are too long.
  const uint32_t S = NAME_SCRIPT_CHINESE_SIMPLIFIED, T = NAME_SCRIPT_CHINESE_TRADITIONAL;
  // Nine is the smallest count over the form 0 limit, as eight ideographs fill the 16 exactly.
  const Text five = Repeat(kZhong, 5), nine = Repeat(kZhong, 9);
  RunScriptCases({
      {0, S, five, 0, 6, u""},
      {0, S, nine, NAME_BIT_LONG, 0, Repeat(kZhong, 8) + u"#"},
      {0, S, Text{kZhong, kZhong, kZheTraditional}, NAME_BIT_BAD_CHAR, kAny, Text{kZhong, kZhong, u'#'}},
      {0, S, Text{kZhong}, NAME_BIT_SHORT, 14, u""},
      {0, S, Text{kZhong, u' ', kZhong}, NAME_BIT_BLANKS, kAny, Text{kZhong, u'#', kZhong}},
      {0, S, Text{kZhong, kZhong, u'1'}, NAME_BIT_DIGITS, kAny, Text{kZhong, kZhong, u'#'}},
      {0, S, u"Li", NAME_BIT_SHORT | NAME_BIT_NO_OWN, kAny, u""},
      {0, S, Text{kZhong, u'l', u'i'}, 0, kAny, u""},  // lower case may follow an ideograph
      {0, S, Text{kZhong, u'L', u'i'}, NAME_BIT_BAD_CHAR, kAny, Text{kZhong, u'#', u'i'}},  // upper case may not
      {0, T, Text{kZhong, kZhong}, 0, 12, u""},
      {0, T, Text{kZhong, kZheSimplified}, NAME_BIT_BAD_CHAR, kAny, Text{kZhong, u'#'}},
      {2, S, Repeat(kZhong, 3), 0, 0, u""},  // weighted 3 under the short form's single weight
      {2, S, Repeat(kZhong, 5), NAME_BIT_LONG, 0, Repeat(kZhong, 4) + u"#"},
      {2, S, Text{kZhong}, NAME_BIT_SHORT, 2, u""},
  });
}

TEST(GmName, JapaneseForms) {
  // Kana, ideographs and the middle dot weigh 2 each, so two ideographs with a dot between them
  // leave 16 - 6 = 10. A dot may not stand last, and a prolonged mark may not stand first or after
  // a dot. A blank at the end sets two bits, the one for blanks and the one for bad characters.
  const uint32_t J = NAME_SCRIPT_JAPANESE;
  RunScriptCases({
      {0, J, u"\u30FC\u3042\u3044", NAME_BIT_BAD_CHAR, kAny, u"#\u3042\u3044"},
      {0, J, u"\u3042\u3044\u30FB", NAME_BIT_BAD_CHAR, 10, u"\u3042\u3044#"},
      {0, J, Text{kShan, kTian}, 0, 12, u""},
      {0, J, Text{kShan, u'\u30FB', kTian}, 0, 10, u""},
      {0, J, u"\u30AB\u30FC", 0, 12, u""},
      {0, J, u"\u30AB\u30FB\u30FC", NAME_BIT_BAD_CHAR, kAny, u"\u30AB\u30FB#"},  // no prolonged mark after a dot
      {0, J, Text{kShan, kTian, kZheSimplified}, NAME_BIT_BAD_CHAR, kAny, Text{kShan, kTian, u'#'}},
      {0, J, u"Taro", NAME_BIT_NO_OWN, kAny, u""},
      {0, J, u"\u3042\u3044 ", NAME_BIT_BLANKS | NAME_BIT_BAD_CHAR, kAny, u"\u3042\u3044#"},
      {0, J, Repeat(u'\u3042', 9), NAME_BIT_LONG, 0, Repeat(u'\u3042', 8) + u"#"},
  });
}

TEST(GmName, ShortFormIsTheSameForEveryScript) {
  // No script asks for a character of its own here, so Latin letters pass under all of them. After
  // a refused blank a capital is taken but a lower case letter is not: "AB C" gives "AB#C" and "A
  // b" gives "A##".
  for (uint32_t script = 0; script < NAME_SCRIPT_COUNT; ++script) {
    RunScriptCases({
        {2, script, u"Ab", 0, 2, u""},
        {2, script, u"aB", 0, 2, u""},  // either case may start and follow
        {2, script, u"AB C", NAME_BIT_BLANKS, 0, u"AB#C"},
        {2, script, u"A b", NAME_BIT_BLANKS | NAME_BIT_BAD_CHAR, 1, u"A##"},
        {2, script, u"ABCDE", NAME_BIT_LONG, 0, u"ABCD#"},
        {2, script, u"A", NAME_BIT_SHORT, 3, u""},
    });
  }
}

TEST(GmName, TextLongerThanTheCapacityIsCut) {
  // Capacity 8 keeps seven characters; the kept part is judged as the name.
  struct Case {
    uint32_t form, script;
    Text in;
    uint32_t bits;
    Text out;
  } cases[] = {
      {0, NAME_SCRIPT_LATIN, u"John Smithson", NAME_BIT_LONG, u"John Sm"},
      {0, NAME_SCRIPT_LATIN, u"John 2mithson", NAME_BIT_LONG | NAME_BIT_DIGITS, u"John #m"},
      {0, NAME_SCRIPT_KOREAN, u"\uD55C\uAD6D\uC778\uD55C\uAD6D\uC778\uD55C\uAD6D", NAME_BIT_LONG,
       u"\uD55C\uAD6D\uC778\uD55C\uAD6D\uC778\uD55C"},
      {2, NAME_SCRIPT_LATIN, u"Abcdefghij", NAME_BIT_LONG, u"Abcd###"},
  };
  // Being cut sets the length bit by itself: "John Smithson" has 13 characters, under the limit of
  // 19, but only seven fit. The form's own limit still applies to the kept part, so the short form
  // marks the last three of "Abcdefg".
  for (const Case& c : cases) {
    FormResult r = Form(c.form, c.script, c.in, 8);
    EXPECT_EQ(r.bits, c.bits) << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(r.out, c.out);
  }
  // A capacity of 1 has room for the terminator only, so the name is judged as empty and as cut.
  FormResult one = Form(0, NAME_SCRIPT_LATIN, u"John Smith", 1);
  EXPECT_EQ(one.out, u"");
  EXPECT_EQ(one.bits, NAME_BIT_LONG | NAME_BIT_SHORT | NAME_BIT_ONE_WORD);
}

// Over random texts of every script's characters: the output keeps the
// input's length (or the capacity's), differs only by '#', and every mark has
// its bit and every refusal bit its mark.
TEST(GmName, ScriptChecksMarksMatchBits) {
  // '7' is the only digit and ' ' the only blank in here; the loop below looks for exactly these
  // two, so a new digit or blank has to be added there as well.
  const Text alphabet = Text(u"aZ 7!\u00E9\uD55C\u30AB\u3042\u30FB\u30FC") + kZhong + kZheTraditional +
                        kZheSimplified + kShan;
  std::mt19937 rng(53);
  for (int round = 0; round < 4000; ++round) {
    Text in(rng() % 24, u'a');
    for (char16_t& c : in) c = alphabet[rng() % alphabet.size()];
    // Starts at 1 because a capacity of 0 asserts. Texts have up to 23 characters and capacities
    // go up to 30, so both cut and whole texts come up.
    const uint32_t capacity = 1 + rng() % 30;
    const uint32_t form = rng() % 3, script = rng() % NAME_SCRIPT_COUNT;
    FormResult r = Form(form, script, in, capacity);
    const size_t kept = std::min<size_t>(in.size(), capacity - 1);
    // Must stop the test on a mismatch, since the loop reads both texts up to kept.
    ASSERT_EQ(r.out.size(), kept) << round;
    bool marked = false, digitMarked = false, blankMarked = false;
    for (size_t i = 0; i < kept; ++i) {
      if (r.out[i] == in[i]) continue;
      ASSERT_EQ(r.out[i], u'#') << round;
      marked = true;
      digitMarked |= in[i] == u'7';
      blankMarked |= in[i] == u' ';
    }
    // The full limits: 4 for the short form, 19 or 31 for Latin and Korean in forms 0 and 1, and
    // 16 for the other scripts in both.
    const uint32_t max = form == 2 ? 4 : (script == NAME_SCRIPT_LATIN || script == NAME_SCRIPT_KOREAN) ? 19 + 12 * form : 16;
    EXPECT_LE(r.remaining, max);
    // Bits above the low seven must stay clear.
    EXPECT_EQ(r.bits & ~0x7Fu, 0u);
    // The length bit can explain a mark, but it can also come without one when the text was only
    // cut. That is why the reverse check below leaves it out.
    if (marked) {
      EXPECT_NE(r.bits & (NAME_BIT_LONG | NAME_BIT_BAD_CHAR | NAME_BIT_DIGITS | NAME_BIT_BLANKS), 0u) << round;
    }
    if (r.bits & (NAME_BIT_BAD_CHAR | NAME_BIT_DIGITS | NAME_BIT_BLANKS)) {
      EXPECT_TRUE(marked) << round;
    }
    if (r.bits & NAME_BIT_DIGITS) {
      EXPECT_TRUE(digitMarked) << round;
    }
    if (r.bits & NAME_BIT_BLANKS) {
      EXPECT_TRUE(blankMarked) << round;
    }
    // In a name that is too long a '7' may be marked just for its place past the limit, so the
    // digit bit is required only when the length bit is clear.
    if (digitMarked && !(r.bits & NAME_BIT_LONG)) {
      EXPECT_NE(r.bits & NAME_BIT_DIGITS, 0u) << round;
    }
  }
}

TEST(GmName, PatternMarksMatchResult) {
  const Text alphabet = u"ab9@.+-_;\\A\u00E9";
  std::mt19937 rng(54);
  for (int round = 0; round < 4000; ++round) {
    Text in(rng() % 20, u'a');
    for (char16_t& c : in) c = alphabet[rng() % alphabet.size()];
    // flags takes 0, 2, 4 or 6, so bit 0 is never passed.
    const uint32_t capacity = 1 + rng() % 24, flags = (rng() % 4) * 2;
    int result = -1;
    Text out = Pattern(in, capacity, flags, &result);
    ASSERT_EQ(out.size(), std::min<size_t>(in.size(), capacity - 1)) << round;
    bool marked = false;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] == in[i]) continue;
      ASSERT_EQ(out[i], u'#') << round;
      marked = true;
    }
    // Holds in one direction only: a text with marks may also report NAME_INCOMPLETE or
    // NAME_TOO_LONG, while NAME_BAD_CHAR always needs a mark.
    if (marked) {
      EXPECT_NE(result, NAME_OK) << round;
    }
    if (result == NAME_BAD_CHAR) {
      EXPECT_TRUE(marked) << round;
    }
    // The terminator needs a place of its own, so a text as long as the capacity is already too
    // long, and this result wins over all others.
    EXPECT_EQ(result == NAME_TOO_LONG, in.size() >= capacity) << round;
  }
}

// ---- Territories and faults -------------------------------------------------------------

TEST(GmName, ScriptsPerTerritory) {
  // The single script is the first entry of the list, and script 2 closes every list. Territories
  // from 7 up give the same as territory 0.
  struct Case {
    uint32_t territory;
    std::vector<uint32_t> scripts;
    uint32_t shortForm;
  } cases[] = {
      {0, {2}, 2},    {1, {4, 2}, 4}, {2, {2}, 2},    {3, {1, 2}, 1}, {4, {3, 2}, 3},
      {5, {0, 2}, 0}, {6, {0, 2}, 0}, {7, {2}, 2},    {0xFFFFFFFF, {2}, 2},
  };
  for (const Case& c : cases) {
    uint32_t count = 99;
    const uint32_t* list = NameTerritoryScripts(c.territory, &count);
    EXPECT_EQ(std::vector<uint32_t>(list, list + count), c.scripts) << c.territory;
    // count still holds the length of the list, so where two scripts are offered this call has to
    // bring it down to 1.
    const uint32_t* one = NameTerritoryScript(c.territory, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(one[0], c.shortForm) << c.territory;
  }
}

TEST(GmName, ProgrammingErrorsAssert) {
  wchar out[8];
  uint32_t bits, remaining;
  EXPECT_XQ_ASSERT(NameCheckPattern(nullptr, u"a", 8, 0), "");
  EXPECT_XQ_ASSERT(NameCheckPattern(out, nullptr, 8, 0), "");
  // A capacity of 0 leaves no room even for the terminator, so it counts as a programming error
  // and not as a text that is too long.
  EXPECT_XQ_ASSERT(NameCheckPattern(out, u"a", 0, 0), "");
  EXPECT_XQ_ASSERT(NameCheckForm0(out, u"a", 8, NAME_SCRIPT_COUNT, &bits, &remaining), "script");
  EXPECT_XQ_ASSERT(NameCheckForm1(out, u"a", 0, 0, &bits, &remaining), "");
  EXPECT_XQ_ASSERT(NameCheckForm2(out, u"a", 8, 0, nullptr, &remaining), "");
  EXPECT_XQ_ASSERT(NameCheckForm2(nullptr, u"a", 8, 0, &bits, &remaining), "");
}

}  // namespace
