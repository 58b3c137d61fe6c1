// The grammar fix-up pass: the tag table, the cutting into runs, the rules
// of each language, escapes, unknown tags and the run array's life.
#include "Base/rtl/StrApi.h"
#include "Engine/Text/TextTestSupport.h"
#include "support/TestAssert.h"

#include <cstring>
#include <map>

namespace {

// Runs the pass that turns bracketed tags in expanded text into articles, endings, particles and
// number separators, and compares the result as UTF-8. Fix wraps a plain string in a literal
// segment and Expand first fills a template with the parameters of an encoded reference; both end
// in FixWords, which calls the pass and checks what it leaves behind. The table and its look-up
// are tested on their own before the language rules that rest on them. Tags the pass does not know
// stay in the text and are logged, so several tests also read the log.
constexpr uint32_t EN = TEXT_LANGUAGE_ENGLISH;
constexpr uint32_t KO = TEXT_LANGUAGE_KOREAN;
constexpr uint32_t FR = TEXT_LANGUAGE_FRENCH;
constexpr uint32_t DE = TEXT_LANGUAGE_GERMAN;
constexpr uint32_t IT = TEXT_LANGUAGE_ITALIAN;
constexpr uint32_t ES = TEXT_LANGUAGE_SPANISH;

// Characters in one literal segment, as a decode holds an expanded template.
template <typename Chars>
Words Segment(const Chars& chars) {
  // Gives the opening word, the characters, the segment's end and the closing 0. The pass stops at
  // its first 0 word, so one must be there.
  Words words = {CONCAT_LITERAL};
  words.insert(words.end(), chars.begin(), chars.end());
  words.insert(words.end(), {TERM_INTERMEDIATE, TERM_FINAL});
  return words;
}

std::u16string Utf16(const char* utf8) {
  // The byte count is room enough: no character takes more UTF-16 units than UTF-8 bytes. "é" goes
  // from two bytes to one unit, and a four-byte character to two units. The text is then cut to
  // the length returned.
  std::u16string text(std::strlen(utf8) + 1, u'\0');
  text.resize(StrUtf8ToUtf16(text.data(), utf8, text.size()));
  return text;
}

// One line of a language table: the text with its tags, the language to fix it up in, and what is
// displayed. These cases run with sex 0.
struct Case {
  const char* text;
  uint32_t language;
  const char* shown;
};

class TextFixup : public TextTest {
 protected:
  void ExpectCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      // Tables hold dozens of cases in one test, so a failure has to name its text and language.
      SCOPED_TRACE(std::string(c.text) + " in language " + std::to_string(c.language));
      EXPECT_EQ(Fix(c.text, c.language), c.shown);
    }
  }
  // The display text of the words up to their first 0 word.
  std::string FixWords(const Words& words, uint32_t language, uint32_t sex = 0) {
    Array<wchar> out;
    out.Add(u'x');  // the pass empties its output first
    TextFixupApply(&out, words.data(), language, sex);
    // The runs live in the context and are shared from pass to pass. The next pass asserts that
    // they are empty, so each one has to clear them.
    EXPECT_TRUE(Context()->fixups.runs.IsEmpty());
    // The output must carry its own closing 0, as the conversion below is given only a pointer.
    EXPECT_TRUE(out.Count() && out.Last() == 0);
    return StrUtf16ToUtf8(out.Data());
  }
  // The display text of `text` held in a literal segment.
  std::string Fix(const char* text, uint32_t language, uint32_t sex = 0) {
    return FixWords(Segment(Utf16(text)), language, sex);
  }
  // The first reference of `encoded` expanded with `tmpl`, then fixed up.
  std::string Expand(const wchar* encoded, const wchar* tmpl, uint32_t language) {
    const wchar* term = TextTermOf(encoded);
    uint32_t id;
    uint64_t key;
    // Steps over the id and key, leaving the start of the parameters. The id itself is not looked
    // up, since the template comes from the caller.
    const wchar* params = TextParseStringRef(encoded, term, &id, &key);
    Array<wchar> chars;
    // Fills in the parameters but leaves the template's tags alone, so the pass afterwards sees
    // them next to the inserted text, as it does in a real decode.
    TextExpandTemplate(params, term, tmpl, &chars);
    return FixWords(Segment(chars), language);
  }
};

// --- the table ---------------------------------------------------------------------------

TEST(TextFixupTable, RowsBySortedHashOfTheirNames) {
  uint32_t count;
  const TextFixupRow* rows = TextFixupTable(&count);
  std::map<uint32_t, int> byKind;
  std::map<uint32_t, int> byLanguage;
  for (uint32_t i = 0; i < count; ++i) {
    const TextFixupRow& row = rows[i];
    SCOPED_TRACE(StrUtf16ToUtf8(row.name));
    EXPECT_EQ(row.hash, StrHashIW(row.name));
    // Equal hashes are allowed side by side: a name such as "s" has rows for more than one
    // language.
    if (i) EXPECT_LE(rows[i - 1].hash, row.hash);
    // Each row is what the look-up finds for its own name, language and position.
    EXPECT_EQ(TextFixupLookup(row.hash, row.language, row.position), &row);
    ++byKind[row.kind];
    ++byLanguage[row.language];
  }
  // Both tallies add up to the same 59 rows. A row added to or taken from the table changes one
  // number in each of them.
  EXPECT_EQ(byKind, (std::map<uint32_t, int>{{0, 1}, {1, 4}, {2, 1}, {3, 18}, {4, 14}, {5, 16}, {6, 5}}));
  EXPECT_EQ(byLanguage,
            (std::map<uint32_t, int>{{EN, 3}, {KO, 5}, {FR, 5}, {DE, 13}, {IT, 7}, {ES, 4}, {TEXT_LANGUAGE_ANY, 22}}));
}

TEST(TextFixupTable, LookupMatchesLanguageAndPosition) {
  // An any-language row answers for languages without a row of their own, as "m" does for 17, and
  // a search in any language finds a row of one language, as "s" finds the English one. For German
  // "n", the position decides between the ending and the neuter marker.
  struct LookupCase {
    const char16_t* name;
    uint32_t language;
    uint32_t position;
    const char16_t* found;  // null: no row
    uint32_t foundLanguage;
  } cases[] = {
      {u"an", EN, TEXT_FIXUP_WORD_START, u"an", EN},
      {u"AN", EN, TEXT_FIXUP_AFTER_WORD, u"an", EN},  // either position; any case
      {u"an", FR, TEXT_FIXUP_WORD_START, nullptr, 0},  // the English retry is the pass's
      {u"s", DE, TEXT_FIXUP_AFTER_WORD, u"s", DE},
      {u"s", DE, TEXT_FIXUP_WORD_START, nullptr, 0},
      {u"s", DE, TEXT_FIXUP_EITHER, u"s", DE},
      {u"s", KO, TEXT_FIXUP_AFTER_WORD, nullptr, 0},
      {u"s", TEXT_LANGUAGE_ANY, TEXT_FIXUP_AFTER_WORD, u"s", EN},
      {u"n", DE, TEXT_FIXUP_AFTER_WORD, u"n", DE},  // the German ending
      {u"n", DE, TEXT_FIXUP_WORD_START, u"n", TEXT_LANGUAGE_ANY},  // the neuter marker
      {u"m", 17, TEXT_FIXUP_WORD_START, u"m", TEXT_LANGUAGE_ANY},
      {u"un", ES, TEXT_FIXUP_EITHER, u"un", ES},
      {u"zork", EN, TEXT_FIXUP_EITHER, nullptr, 0},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(StrUtf16ToUtf8(c.name));
    const TextFixupRow* row = TextFixupLookup(StrHashIW(c.name), c.language, c.position);
    if (!c.found) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    // Stops the test here, as the checks below read through the pointer.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::u16string(row->name), c.found);
    EXPECT_EQ(row->language, c.foundLanguage);
  }
}

// --- languages -----------------------------------------------------------------------------

TEST_F(TextFixup, English) {
  // An article looks ahead to the word it stands before, while an ending looks back for a plural
  // marker. In "3[plur] sword[s]" the 3 is marked plural, so the s is written; in "3[plur]
  // [b]sword[s]" the break hides the marker and the s is dropped. A unique name, marked [u], takes
  // the article away together with its space.
  ExpectCases({
                        {"[an] apple", EN, "an apple"},
                        {"[an] sword", EN, "a sword"},
                        {"[an] 8", EN, "an 8"},
                        {"[AN] Umbrella", EN, "an Umbrella"},
                        {"take [an]", EN, "take a(n)"},
                        {"[an] [b]apple", EN, "a(n) apple"},  // a phrase break ends the scan
                        {"[the] sword", EN, "the sword"},
                        {"[the] [u]Shrine", EN, "Shrine"},
                        {"[an] [u]Shrine", EN, "Shrine"},
                        {"[an] [proper]Gwen", EN, "Gwen"},
                        {"3[plur] sword[s]", EN, "3 swords"},
                        {"1[sing] sword[s]", EN, "1 sword"},
                        {"[p]Boot[s]", EN, "Boots"},
                        {"[an] sword[s]", EN, "a sword"},
                        {"3[plur] [b]sword[s]", EN, "3 sword"},
                    });
}

TEST_F(TextFixup, French) {
  // Gender comes from the marker on the noun, and both forms are shown when there is none, as in
  // "un(e) objet". Before a vowel "le" and "la" become "l'" and the space goes too. A proper name
  // turns "un" into the definite article. The ending [al] swaps a final l for "ux": "cheval" loses
  // its l and becomes "chevaux".
  ExpectCases({
                        {"[un] [m]arc", FR, "un arc"},
                        {"[un] [f]épée", FR, "une épée"},
                        {"[un] objet", FR, "un(e) objet"},
                        {"[un] [p]arcs", FR, "des arcs"},
                        {"[un] 2[plur] [m]arcs", FR, "des 2 arcs"},
                        {"[un] [m]arc de 2[plur] cordes", FR, "un arc de 2 cordes"},  // counts the strings
                        {"[un] [u]Excalibur", FR, "Excalibur"},
                        {"[un] [proper][f]Reine", FR, "la Reine"},
                        {"[un] [proper][m]arc", FR, "l'arc"},
                        {"[le] [m]arc", FR, "l'arc"},
                        {"[le] [f]Yole", FR, "l'Yole"},
                        {"[le] [m]bouclier", FR, "le bouclier"},
                        {"[le] [f]hache", FR, "la hache"},
                        {"[le] truc", FR, "le(la) truc"},
                        {"[le] [pm]arcs", FR, "les arcs"},
                        {"[le] [u]Excalibur", FR, "Excalibur"},
                        {"2[plur] arc[s]", FR, "2 arcs"},
                        {"2[plur] bijou[x]", FR, "2 bijoux"},
                        {"2[plur] cheval[al]", FR, "2 chevaux"},
                        {"[le] [pm]journal[al]", FR, "les journaux"},
                        {"1[sing] cheval[al]", FR, "1 cheval"},
                        {"2[plur] arc[al]", FR, "2 arc"},  // no final l: nothing to change
                    });
}

TEST_F(TextFixup, GermanArticlesByNumberAndGender) {
  // Each of the eight tags is tried with six markers, 48 texts in all. Both plural markers must
  // give the plural column, and a noun without a marker is treated as neuter.
  struct Row {
    const char* tag;
    const char* plural;  // "" writes nothing and drops the space
    const char* masculine;
    const char* feminine;
    const char* neuter;
  } rows[] = {
      {"ein", "", "ein", "eine", "ein"},       {"einen", "", "einen", "eine", "ein"},
      {"einem", "", "einem", "einer", "einem"}, {"eines", "", "eines", "einer", "eines"},
      {"der", "die", "der", "die", "das"},      {"den", "die", "den", "die", "das"},
      {"dem", "den", "dem", "der", "dem"},      {"des", "der", "des", "der", "des"},
  };
  for (const Row& row : rows) {
    const std::pair<const char*, const char*> columns[] = {
        {"[p]", row.plural}, {"[pm]", row.plural}, {"[m]", row.masculine},
        {"[f]", row.feminine}, {"[n]", row.neuter}, {"", row.neuter},
    };
    for (const auto& [marker, article] : columns) {
      const std::string text = std::string("[") + row.tag + "] " + marker + "Axt";
      SCOPED_TRACE(text);
      // An empty article must also remove the space after the tag, leaving "Axt" and not " Axt".
      EXPECT_EQ(Fix(text.c_str(), DE), *article ? std::string(article) + " Axt" : "Axt");
    }
  }
  // Before a proper name an indefinite tag takes the definite article of the same case: [einem]
  // with a feminine name uses the "dem" row and gives "der".
  ExpectCases({
                        {"[ein] [proper][m]Gott", DE, "der Gott"},
                        {"[einem] [proper][f]Stadt", DE, "der Stadt"},
                        {"[der] [u]Axt", DE, "Axt"},
                        {"[der] [p]Kind[er]", DE, "die Kinder"},
                        {"2[plur] Hund[e]", DE, "2 Hunde"},
                        {"2[plur] Frau[en]", DE, "2 Frauen"},
                        {"2[plur] Kugel[n]", DE, "2 Kugeln"},
                        {"2[plur] Auto[s]", DE, "2 Autos"},
                        {"1[sing] Hund[e]", DE, "1 Hund"},
                    });
}

TEST_F(TextFixup, ItalianArticlesByClassAndGender) {
  // The sound the noun begins with picks the form: "uno" and "lo" before gn, ps, x, z or s with a
  // consonant, and an elided form before a vowel. "iena" counts as starting with a consonant and
  // keeps "una". In "[un] 2[plur] [m]libri" the 2 makes the article plural, but gender and sound
  // still come from "libri". With nothing after it, [un] writes nothing.
  ExpectCases({
                        {"[un] [m]libro", IT, "un libro"},
                        {"[un] [m]albero", IT, "un albero"},
                        {"[un] [m]gnomo", IT, "uno gnomo"},
                        {"[un] [m]psicologo", IT, "uno psicologo"},
                        {"[un] [m]xilofono", IT, "uno xilofono"},
                        {"[un] [f]sciabola", IT, "una sciabola"},
                        {"[un] [f]iena", IT, "una iena"},
                        {"[un] [f]spada", IT, "una spada"},
                        {"[un] [f]ascia", IT, "un'ascia"},
                        {"[un] [f]Èlite", IT, "un'Èlite"},
                        {"[un] [pm]libri", IT, "dei libri"},
                        {"[un] [pm]alberi", IT, "degli alberi"},
                        {"[un] [pm]gnomi", IT, "degli gnomi"},
                        {"[un] [pf]spade", IT, "delle spade"},
                        {"[un] [pf]asce", IT, "delle asce"},
                        {"[un] [n]oggetto", IT, "un oggetto"},
                        {"[un] [pn]zaini", IT, "uno zaini"},
                        {"[un] 2[plur] [m]libri", IT, "dei 2 libri"},
                        {"[un] [proper][m]Marco", IT, "il Marco"},
                        {"[un] [u]Durendal", IT, "Durendal"},
                        {"prendi [un]", IT, "prendi "},
                        {"[il] [m]libro", IT, "il libro"},
                        {"[il] [m]albero", IT, "l'albero"},
                        {"[il] [f]ascia", IT, "l'ascia"},
                        {"[il] [n]hotel", IT, "l'hotel"},
                        {"[il] [m]gnomo", IT, "lo gnomo"},
                        {"[il] [f]spada", IT, "la spada"},
                        {"[il] [f]iena", IT, "la iena"},
                        {"[il] [pm]libri", IT, "i libri"},
                        {"[il] [pm]gnomi", IT, "gli gnomi"},
                        {"[il] [pm]alberi", IT, "gli alberi"},
                        {"[il] [pf]asce", IT, "le asce"},
                        {"[il] [n]zaino", IT, "lo zaino"},
                    });
}

TEST_F(TextFixup, ItalianEndingsReplaceTheFinalVowelAfterAPlural) {
  // The ending takes the place of the last vowel instead of being added: "fuoco" loses its o and
  // gains "hi", giving "fuochi". The ending [_] only removes the vowel, and "à" counts as one.
  // After [sing] the word stays as it is.
  ExpectCases({
                        {"[il] 2[plur] [m]libro[i]", IT, "i 2 libri"},
                        {"[il] 1[sing] [m]libro[i]", IT, "il 1 libro"},
                        {"2[plur] spada[e]", IT, "2 spade"},
                        {"2[plur] uovo[a]", IT, "2 uova"},
                        {"2[plur] fuoco[hi]", IT, "2 fuochi"},
                        {"2[plur] città[_]", IT, "2 citt"},
                        {"2[plur] sport[i]", IT, "2 sport"},  // no final vowel: unchanged
                    });
}

TEST_F(TextFixup, Spanish) {
  // Plural may come from the noun's own marker, from separate [p] and [f] tags, or from a number
  // in front of the noun. Neuter, neuter plural and unmarked nouns take the masculine singular
  // article.
  ExpectCases({
                        {"[un] [m]arco", ES, "un arco"},
                        {"[un] [f]espada", ES, "una espada"},
                        {"[un] [pm]arcos", ES, "unos arcos"},
                        {"[un] [pf]espadas", ES, "unas espadas"},
                        {"[un] [n]objeto", ES, "un objeto"},
                        {"[un] [pn]objetos", ES, "un objetos"},
                        {"[un] objeto", ES, "un objeto"},
                        {"[el] [m]arco", ES, "el arco"},
                        {"[el] [f]espada", ES, "la espada"},
                        {"[el] [pm]arcos", ES, "los arcos"},
                        {"[el] [pf]espadas", ES, "las espadas"},
                        {"[el] [p][f]espadas", ES, "las espadas"},
                        {"[un] 2[plur] [f]espadas", ES, "unas 2 espadas"},
                        {"[un] 1[sing] [f]espada", ES, "una 1 espada"},
                        {"[un] [proper][f]Reina", ES, "la Reina"},
                        {"[el] [u]Tizona", ES, "Tizona"},
                        {"2[plur] arco[s]", ES, "2 arcos"},
                        {"2[plur] flor[es]", ES, "2 flores"},
                        {"1[sing] flor[es]", ES, "1 flor"},
                        // A number after the noun counts something else.
                        {"[un] [f]espada de 2[plur] filos", ES, "una espada de 2 filos"},
                        {"[un] 2[plur] [f]espadas de 1[sing] filo", ES, "unas 2 espadas de 1 filo"},
                    });
}

TEST_F(TextFixup, KoreanParticlesByTheFinalSound) {
  struct Row {
    const char* tag;
    const char* consonant;
    const char* vowel;
    const char* undecided;
  } rows[] = {
      {"이가", "이", "가", "이(가)"}, {"은는", "은", "는", "은(는)"}, {"을를", "을", "를", "을(를)"},
      {"과와", "과", "와", "과(와)"}, {"으로로", "으로", "로", "(으)로"},
  };
  // 가 and 힣 are the first and last Hangul syllables in Unicode, so they test both ends of the
  // range. A digit counts by how it is read aloud: 3 ends in a consonant, 2 in a vowel. After
  // Latin letters or nothing at all, both forms are written.
  const struct {
    const char* word;
    int form;  // 0 consonant, 1 vowel, 2 undecided
  } words[] = {
      {"검", 0}, {"나", 1}, {"힣", 0}, {"가", 1}, {"3", 0}, {"0", 0}, {"8", 0},
      {"2", 1},  {"9", 1},  {"sword", 2}, {"", 2},
  };
  for (const Row& row : rows) {
    for (const auto& w : words) {
      const std::string text = std::string(w.word) + "[" + row.tag + "]";
      SCOPED_TRACE(text);
      // The order must match the numbers in `form`, which index this array.
      const char* forms[] = {row.consonant, row.vowel, row.undecided};
      EXPECT_EQ(Fix(text.c_str(), KO), std::string(w.word) + forms[w.form]);
    }
  }
  // A formatted number: the last group decides.
  EXPECT_EQ(Fix("1[sep]002[plur][이가]", KO), "1,002가");
  // A phrase break cuts off the view of the word before, so the undecided form is written although
  // 검 ends in a consonant.
  EXPECT_EQ(Fix("검 [b][이가]", KO), "검 이(가)");
}

// --- numbers, sex and plural alternatives -------------------------------------------------------

TEST_F(TextFixup, NumbersGetTheLanguagesGroupSeparator) {
  // The separator is not fixed when the number is expanded: one encoded string gives "1.000" in
  // French and German but "1,000" in English, Korean and language 7.
  const wchar* thousand = TextFormatId(5, 1, 1000, 0);
  EXPECT_EQ(Expand(thousand, u"%num1% gold", FR), "1.000 gold");
  EXPECT_EQ(Expand(thousand, u"%num1% gold", EN), "1,000 gold");
  EXPECT_EQ(Expand(thousand, u"%num1% gold", DE), "1.000 gold");
  EXPECT_EQ(Expand(thousand, u"%num1% gold", KO), "1,000 gold");
  EXPECT_EQ(Expand(thousand, u"%num1% gold", 7), "1,000 gold");
  EXPECT_EQ(Expand(thousand, u"[nosep]%num1% gold", EN), "1000 gold");
  // nosep holds only for the number right after it.
  EXPECT_EQ(Expand(thousand, u"[nosep] %num1%", EN), " 1,000");
  // The first number uses up the tag, so the second is grouped again.
  EXPECT_EQ(Expand(thousand, u"[nosep]%num1% %num1%", FR), "1000 1.000");
  EXPECT_EQ(Expand(TextFormatId(5, 1, 1234567, 0), u"[nosep]%num1%|%num1%", ES), "1234567|1.234.567");

  // The templates here carry no [plur] or [sing] of their own. The expansion has to mark the
  // number itself, 2 as plural and 1 as singular, for the article before it and the ending after
  // it to agree.
  EXPECT_EQ(Expand(TextFormatId(5, 1, 2, 0), u"[un] %num1% [f]espadas", ES), "unas 2 espadas");
  EXPECT_EQ(Expand(TextFormatId(5, 1, 1, 0), u"[un] %num1% [f]espada", ES), "una 1 espada");
  EXPECT_EQ(Expand(TextFormatId(5, 1, 3, 0), u"%num1% sword[s]", EN), "3 swords");
  EXPECT_EQ(Expand(TextFormatId(5, 1, 1, 0), u"%num1% sword[s]", EN), "1 sword");
}

TEST_F(TextFixup, SexAlternativeReplacesThePrecedingWord) {
  // The sex passed in decides only if the text has no marker of its own. With both markers the
  // first wins: [male][female] keeps "Warrior", and [female][male] gives "Warrioress". Only the
  // one word before the tag is replaced, so "Sir" stays, and an empty alternative removes that
  // word.
  const struct {
    const char* text;
    uint32_t sex;
    const char* shown;
  } cases[] = {
      {"Warrior[f:\"Warrioress\"]", 1, "Warrioress"},
      {"Warrior[f:\"Warrioress\"]", 0, "Warrior"},
      {"Sir Knight[F:\"Dame\"] of old", 1, "Sir Dame of old"},
      {"[female]Warrior[f:\"Warrioress\"]", 0, "Warrioress"},
      {"[male]Warrior[f:\"Warrioress\"]", 1, "Warrior"},
      {"[male][female]Warrior[f:\"Warrioress\"]", 0, "Warrior"},
      {"[female][male]Warrior[f:\"Warrioress\"]", 0, "Warrioress"},
      {"Warrior[f:\"Warrioress\"] [female]", 0, "Warrioress "},  // a marker anywhere counts
      {"Knight[f:\"Dame \\[x\\]\"]", 1, "Dame [x]"},             // escapes in the quoted text
      {"Knight[f:\"\"]", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Fix(c.text, EN, c.sex), c.shown);
  }
}

TEST_F(TextFixup, PluralAlternativeReplacesThePrecedingWord) {
  // The alternative is used only after a plural marker, whether it comes from a number or from [p]
  // on the noun itself; without one the word stays. The short form and the one with "pl:" act
  // alike, in capitals too.
  ExpectCases({
                        {"2[plur] Mouse[\"Mice\"]", EN, "2 Mice"},
                        {"1[sing] Mouse[\"Mice\"]", EN, "1 Mouse"},
                        {"2[plur] Field Mouse[\"Mice\"]", EN, "2 Field Mice"},
                        {"2[plur] Goose[pl:\"Geese\"]", EN, "2 Geese"},
                        {"[p]Goose[PL:\"Geese\"]", FR, "Geese"},
                        {"Mouse[\"Mice\"]", EN, "Mouse"},
                    });
}

// --- runs, escapes and unknown tags ------------------------------------------------------------

TEST_F(TextFixup, EscapedAndMarkedUpTextPassesThrough) {
  // A literal parameter's brackets come escaped and never form a tag.
  EXPECT_EQ(Expand(TextFormatId(5, 7, u"[b]", 0), u"%str1%", EN), "[b]");
  // Backslashes in a parameter are escaped as well, so the pass takes off exactly what the encoder
  // put on and the text comes back unchanged.
  EXPECT_EQ(Expand(TextFormatId(5, 7, u"[an] apple \\o/", 0), u"%str1%", EN), "[an] apple \\o/");
  EXPECT_TRUE(LogLines().empty());
  // Brackets inside markup in angle brackets are left alone, and a bracket written by [lbracket]
  // does not open a tag. A doubled backslash stands for one, so the [an] after it still works as a
  // tag.
  ExpectCases({
                        {"<c=@Warning>Run!</c>", EN, "<c=@Warning>Run!</c>"},
                        {"<c=[an]>apple", EN, "<c=[an]>apple"},
                        {"[lbracket]b[rbracket][null]", EN, "[b]"},
                        {"\\\\[an] apple", EN, "\\an apple"},
                        {"trailing \\", EN, "trailing "},
                    });
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(TextFixup, SegmentWordsAreNeverWritten) {
  // A '\' before a segment's end escapes nothing and is left out too.
  const Words joined = {CONCAT_LITERAL, u'a', TERM_INTERMEDIATE,
                        CONCAT_LITERAL, u'b', u'\\', TERM_INTERMEDIATE, TERM_FINAL};
  // The words 3, 1 and 0 frame the text and must not reach the screen, so the two segments run
  // together as "ab".
  EXPECT_EQ(FixWords(joined, EN), "ab");
  EXPECT_EQ(FixWords({u'x', 0, u'y', 0}, EN), "x");  // the text ends at its first 0 word
  // A tag that a segment's end cuts short is text.
  const Words cut = {CONCAT_LITERAL, u'[', u'a', u'n', TERM_INTERMEDIATE, CONCAT_LITERAL, u']', u' ', u'x',
                     TERM_INTERMEDIATE, TERM_FINAL};
  // The brackets still showing are the proof: had the two halves been joined into a tag, an
  // article would stand there instead.
  EXPECT_EQ(FixWords(cut, EN), "[an] x");
}

TEST_F(TextFixup, UnknownTagsAreShownAndLogged) {
  // Builds the first of the two lines logged for a tag. Position 1 is the start of a word and 0 is
  // after one, as "[zork] sword" and "sword[zork]" show.
  const auto logged = [](const char* tag, uint32_t hash, uint32_t language, uint32_t position) {
    return "Invalid text fixup " + std::string(tag) + " hash " + std::to_string(hash) + " language " +
           std::to_string(language) + " position " + std::to_string(position);
  };
  EXPECT_EQ(Fix("[zork] sword", EN), "[zork] sword");
  // The second line quotes the whole text including its segment words, which is why 3 and 1 appear
  // around it.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{logged("[zork]", StrHashIW(u"zork"), EN, 1),
                                                  "in text string \"\x03[zork] sword\x01\""}));
  EXPECT_EQ(Fix("sword[zork]", DE), "sword[zork]");
  EXPECT_EQ(LogLines()[0], logged("[zork]", StrHashIW(u"zork"), DE, 0));
  // Known, but not where it stands.
  EXPECT_EQ(Fix("[s]sword", EN), "[s]sword");
  EXPECT_EQ(LogLines()[0], logged("[s]", StrHashIW(u"s"), EN, 1));
  // The log shows at most 15 characters of the tag.
  EXPECT_EQ(Fix("[a\\]bcdefghijklmnop]", EN), "[a]bcdefghijklmnop]");
  // The 15 characters include the opening bracket and the backslash, but the hash is taken over
  // the whole name, backslash included. The screen shows the tag without the backslash.
  EXPECT_EQ(LogLines()[0], logged("[a\\]bcdefghijkl", StrHashIW(u"a\\]bcdefghijklmnop"), EN, 1));
  // An unclosed or empty tag is text too.
  EXPECT_EQ(Fix("take [an", EN), "take [an");
  EXPECT_EQ(LogLines()[0], logged("[an", StrHashIW(u"an"), EN, 1));
  EXPECT_EQ(Fix("[] x", EN), "[] x");
  EXPECT_EQ(LogLines().size(), 2u);
  // A tag shown as written is plain text for the tags after it.
  EXPECT_EQ(Fix("sword[zork][s]", EN), "sword[zork][s]");
  // Two lines for each of the two tags: [s] is known in English, but here it follows a tag shown
  // as text and not a word, so it is refused too.
  EXPECT_EQ(LogLines().size(), 4u);
}

TEST_F(TextFixup, OtherLanguagesFallBackToEnglishTags) {
  // The look-up finds no "an" for French; the pass then tries again with English. The log must
  // stay empty afterwards, since a first miss that the second try makes good is not an unknown
  // tag.
  ExpectCases({
                        {"[an] apple", FR, "an apple"},
                        {"[the] sword", KO, "the sword"},
                        {"3[plur] sword[s]", IT, "3 swords"},
                        {"[an] Axt", 9, "an Axt"},
                    });
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(TextFixup, ControlCharactersAndNestedPassesAreProgrammingErrors) {
  // The word 2 joins parts of an encoded string and has no place in expanded text. A tab is
  // refused too; the encoder already turns tabs in parameters into spaces.
  EXPECT_XQ_ASSERT(FixWords({u'a', 2, 0}, EN), "control character");
  EXPECT_XQ_ASSERT(FixWords({u'a', 9, 0}, EN), "control character");
  TextFixupRun stale{};
  // Leaves a run in the shared array, as if an outer pass were still working. A second pass would
  // mix its runs with those, so it must refuse to start.
  Context()->fixups.runs.Add(stale);
  Array<wchar> out;
  EXPECT_XQ_ASSERT(TextFixupApply(&out, u"x", EN, 0), "a pass is under way");
  // The refused pass does not clear the array, so the run added above is removed by hand.
  Context()->fixups.runs.SetCount(0);
}

}  // namespace
