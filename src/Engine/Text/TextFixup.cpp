// The last pass of a display decode. Templates are written once per language,
// but the words around a parameter depend on it: the article before a noun,
// plural endings, the Korean particle after a syllable, the female form of a
// title, the group separator of a number. Templates carry tags in square
// brackets for these and names carry tags that describe themselves; this pass
// cuts the assembled text into runs, resolves every tag against its
// neighbours and writes the final text.
//
// What each tag needs to know about its neighbours (the noun's gender and
// number, the word before or after it) is found by one sweep forwards and one
// backwards over the runs, so the pass stays linear however many tags a text
// holds.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Text/TextInternal.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr wchar kEscape = u'\\';
constexpr wchar kQuote = u'"';
constexpr wchar kApostrophe = u'\'';
constexpr size_t kLoggedTagChars = 15;

using Runs = Array<TextFixupRun>;

// A plural gender marker is its singular one plus 3.
static_assert(FIXUP_PM == FIXUP_M + 3 && FIXUP_PF == FIXUP_F + 3 && FIXUP_PN == FIXUP_N + 3);

// --- characters -------------------------------------------------------------------------

bool IsWordChar(wchar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 0xC0;
}

bool IsDigit(wchar c) { return c >= u'0' && c <= u'9'; }

// The words that open and close literal segments: plain, never written.
bool IsSegmentWord(wchar c) { return c == TERM_INTERMEDIATE || c == CONCAT_LITERAL; }

// A '\' makes the next character plain, but never a segment word or the end.
bool IsEscapable(wchar c) { return c >= STRING_CHAR_FIRST; }

wchar Lower(wchar c) { return wchar(StrFoldName(c)); }

bool IsItalianVowel(wchar c) {
  switch (c) {
    case u'a': case u'e': case u'i': case u'o': case u'u':
    case u'à': case u'ä': case u'è': case u'ë': case u'ì':
    case u'ï': case u'ò': case u'ö': case u'ù': case u'ü':
      return true;
    default:
      return false;
  }
}

// --- cutting the text into runs -------------------------------------------------------------

// The end of a tag or markup run opened at `p`: just past `close`, or at the
// segment word or text end that comes first (the run is then unclosed).
const wchar* BracketEnd(const wchar* p, wchar close, bool* closed) {
  for (++p; *p && !IsSegmentWord(*p); ++p) {
    if (*p == close) {
      *closed = true;
      return p + 1;
    }
    if (*p == kEscape && IsEscapable(p[1])) ++p;
  }
  *closed = false;
  return p;
}

struct TagName {
  const wchar* text;
  size_t length;
};

// The text between the brackets; for a tag holding a quoted text (its last
// character is a double quote) only the part up to and including the first
// double quote, so every [f:"..."] shares one name.
TagName NameOf(const TextFixupRun& run, bool closed) {
  const wchar* inner = run.first + 1;
  const wchar* innerEnd = closed ? run.end - 1 : run.end;
  if (innerEnd > inner && innerEnd[-1] == kQuote) innerEnd = std::find(inner, innerEnd, kQuote) + 1;
  return {inner, size_t(innerEnd - inner)};
}

void LogUnmatched(const TextFixupRun& run, uint32_t hash, uint32_t language, uint32_t position,
                  const wchar* text) {
  wchar shown[kLoggedTagChars + 1];
  const size_t n = std::min(size_t(run.end - run.first), kLoggedTagChars);
  std::memcpy(shown, run.first, n * sizeof(wchar));
  shown[n] = 0;
  LogMsg(2, "Invalid text fixup %S hash %u language %u position %u", shown, hash, language, position);
  // The log keeps no more of a message than this, and a text with many
  // unknown tags must not be read whole for each of them.
  wchar start[LOG_TEXT_CHARS];
  size_t length = 0;
  while (length + 1 < LOG_TEXT_CHARS && text[length]) {
    start[length] = text[length];
    ++length;
  }
  start[length] = 0;
  LogMsg(2, "in text string \"%S\"", start);
}

// The row of a tag, trying English when the decode's language has none.
const TextFixupRow* Resolve(const TextFixupRun& run, bool closed, uint32_t language, uint32_t position,
                            const wchar* text) {
  const TagName name = NameOf(run, closed);
  const uint32_t hash = StrHashIW(name.text, name.length);
  const TextFixupRow* row = nullptr;
  // An unclosed tag names nothing: "[an" at the end is text, not an article.
  if (closed) {
    row = TextFixupLookup(hash, language, position);
    if (!row && language != TEXT_LANGUAGE_ENGLISH) row = TextFixupLookup(hash, TEXT_LANGUAGE_ENGLISH, position);
  }
  if (!row) LogUnmatched(run, hash, language, position, text);
  return row;
}

// Tags start at '[' and markup at '<'; other characters gather into word and
// plain runs. A tag that matches no row stays as written, as plain text. A
// tag stands after a word when the last run before it that is not a tag is a
// word run.
void Cut(Runs* runs, const wchar* text, uint32_t language) {
  bool afterWord = false;
  bool lastIsChars = false;  // the last run may take further characters
  const wchar* p = text;
  while (*p) {
    TextFixupRun run{};
    run.first = p;
    if (*p == u'[' || *p == u'<') {
      const bool tag = *p == u'[';
      bool closed;
      p = BracketEnd(p, tag ? u']' : u'>', &closed);
      run.end = p;
      run.kind = FIXUP_RUN_MARKUP;
      if (tag) {
        const uint32_t position = afterWord ? TEXT_FIXUP_AFTER_WORD : TEXT_FIXUP_WORD_START;
        run.row = Resolve(run, closed, language, position, text);
        run.kind = run.row ? FIXUP_RUN_TAG : FIXUP_RUN_PLAIN;
      }
      if (run.kind != FIXUP_RUN_TAG) afterWord = false;
      runs->Add(run);
      lastIsChars = false;
      continue;
    }
    const uint8_t kind = IsWordChar(*p) ? FIXUP_RUN_WORD : FIXUP_RUN_PLAIN;
    p += (*p == kEscape && IsEscapable(p[1])) ? 2 : 1;
    afterWord = kind == FIXUP_RUN_WORD;
    if (lastIsChars && runs->Last().kind == kind) {
      runs->Last().end = p;
      continue;
    }
    run.end = p;
    run.kind = kind;
    runs->Add(run);
    lastIsChars = true;
  }
}

// --- what the tags find around them -------------------------------------------------------------

bool IsTag(const TextFixupRun& run) { return run.kind == FIXUP_RUN_TAG; }
bool Is(const TextFixupRun& run, uint8_t rule) { return IsTag(run) && run.row->rule == rule; }

// Articles and phrase breaks end every scan.
bool IsStop(const TextFixupRun& run) {
  return IsTag(run) && (run.row->kind == TEXT_FIXUP_ARTICLE || run.row->kind == TEXT_FIXUP_BREAK);
}

bool IsPluralMarker(const TextFixupRun& run) {
  return Is(run, FIXUP_P) || Is(run, FIXUP_PM) || Is(run, FIXUP_PF) || Is(run, FIXUP_PN);
}

// The gender marker's rule (FIXUP_M to FIXUP_PN), else 0.
uint8_t GenderMarker(const TextFixupRun& run) {
  return IsTag(run) && run.row->rule >= FIXUP_M && run.row->rule <= FIXUP_PN ? run.row->rule : 0;
}

// A word that is not a number: a noun phrase has begun.
bool IsNonDigitWord(const TextFixupRun& run) { return run.kind == FIXUP_RUN_WORD && !IsDigit(*run.first); }

// Walking back from each tag: the last word before it and the last number
// marker (both up to the last stop), and whether a nosep marker comes first
// before a plain run or a phrase break.
void SweepForward(Runs* runs) {
  uint32_t word = FIXUP_NO_RUN;
  bool plural = false;
  bool noSep = false;
  for (uint32_t i = 0; i < runs->Count(); ++i) {
    TextFixupRun& run = (*runs)[i];
    if (IsTag(run)) {
      run.scan.precedingWord = word;
      run.scan.precedingPlural = plural;
      run.scan.noSep = noSep;
    }
    if (IsStop(run)) {
      word = FIXUP_NO_RUN;
      plural = false;
    }
    if (run.kind == FIXUP_RUN_WORD) word = i;
    if (IsPluralMarker(run) || Is(run, FIXUP_PLUR)) plural = true;
    if (Is(run, FIXUP_SING)) plural = false;

    if (Is(run, FIXUP_NO_SEP)) noSep = true;
    if (run.kind == FIXUP_RUN_PLAIN || Is(run, FIXUP_BREAK)) noSep = false;
  }
}

// The number found by the gender-and-number scan.
enum : uint8_t { NUMBER_NONE, NUMBER_SINGULAR, NUMBER_PLURAL };

// Walking forward from each tag, up to the next stop: the first word, the
// first gender marker, the u and proper markers, and the noun's number.
//
// A plur or sing marker counts only until a word that is not a number has
// come: after the noun it counts something else ("[un] [f]espada de 1[sing]"
// must not undo "2[plur]" before the noun). Each state pair holds the answer
// for a walk that has met no such word yet ([0]) and for one that has ([1]).
void SweepBackward(Runs* runs) {
  uint32_t word = FIXUP_NO_RUN;
  uint8_t gender = 0;  // FIXUP_M to FIXUP_PN
  bool noArticle = false;
  bool proper = false;
  bool plural[2] = {false, false};                 // the first marker decides
  uint8_t number[2] = {NUMBER_NONE, NUMBER_NONE};  // the last marker decides
  for (uint32_t i = runs->Count(); i-- > 0;) {
    TextFixupRun& run = (*runs)[i];
    if (IsTag(run)) {
      const uint8_t g = gender ? gender : uint8_t(FIXUP_N);
      run.scan.followingWord = word;
      run.scan.followingGender = g >= FIXUP_PM ? uint8_t(g - 3) : g;
      run.scan.followingPlural = plural[0];
      run.scan.followingGenderNumber = number[0] == NUMBER_PLURAL && g < FIXUP_PM ? uint8_t(g + 3) : g;
      run.scan.noArticle = noArticle;
      run.scan.proper = proper;
    }
    if (IsStop(run)) {
      word = FIXUP_NO_RUN;
      gender = 0;
      noArticle = proper = false;
      plural[0] = plural[1] = false;
      number[0] = number[1] = NUMBER_NONE;
      continue;
    }
    if (run.kind == FIXUP_RUN_WORD) word = i;
    if (const uint8_t g = GenderMarker(run)) gender = g;
    noArticle = noArticle || Is(run, FIXUP_NO_ARTICLE);
    proper = proper || Is(run, FIXUP_PROPER);

    if (IsPluralMarker(run)) plural[0] = plural[1] = true;
    if (Is(run, FIXUP_SING)) plural[0] = plural[1] = false;
    if (Is(run, FIXUP_PLUR)) plural[0] = true;

    if (Is(run, FIXUP_P)) {
      for (uint8_t& n : number) n = n ? n : uint8_t(NUMBER_PLURAL);
    }
    if (Is(run, FIXUP_PLUR) && !number[0]) number[0] = NUMBER_PLURAL;
    if (Is(run, FIXUP_SING) && !number[0]) number[0] = NUMBER_SINGULAR;

    if (IsNonDigitWord(run)) {
      plural[0] = plural[1];
      number[0] = number[1];
    }
  }
}

// --- writing ----------------------------------------------------------------------------------

// Copies characters, leaving out segment words and every unescaped '\'.
void Copy(Array<wchar>* out, const wchar* p, const wchar* end) {
  for (; p < end; ++p) {
    if (IsSegmentWord(*p)) continue;
    if (*p == kEscape) {
      if (p + 1 < end && IsEscapable(p[1])) out->Add(*++p);
      continue;
    }
    out->Add(*p);
  }
}

void AppendText(Array<wchar>* out, const wchar* text) {
  out->Append(text, uint32_t(std::char_traits<wchar>::length(text)));
}

bool EndsWith(const Array<wchar>& out, wchar c) { return out.Count() && out.Data()[out.Count() - 1] == c; }

class Pass {
 public:
  Pass(Runs* runs, Array<wchar>* out, uint32_t language, uint32_t sex)
      : m_runs(*runs), m_out(*out), m_language(language), m_sex(sex) {}

  void Run() {
    ForceSex();
    for (uint32_t i = 0; i < m_runs.Count(); ++i) {
      const TextFixupRun& run = m_runs[i];
      if (IsTag(run)) {
        Apply(i);
      } else {
        Copy(&m_out, run.first + (run.dropSpace ? 1 : 0), run.end);
      }
    }
    m_out.Add(0);
  }

 private:
  // A male or female marker anywhere in the text decides every sex
  // alternative; the first one wins.
  void ForceSex() {
    for (const TextFixupRun& run : m_runs) {
      if (Is(run, FIXUP_MALE) || Is(run, FIXUP_FEMALE)) {
        m_sex = Is(run, FIXUP_FEMALE) ? 1 : 0;
        return;
      }
    }
  }

  void Emit(const wchar* text) { AppendText(&m_out, text); }

  // The space that starts the run after tag `i` is not written.
  void DropFollowingSpace(uint32_t i) {
    if (i + 1 >= m_runs.Count()) return;
    TextFixupRun& next = m_runs[i + 1];
    if (next.kind == FIXUP_RUN_PLAIN && *next.first == u' ') next.dropSpace = true;
  }

  // An article's text; null writes nothing and drops the following space, as
  // does a text ending in an apostrophe after writing it ("l'arc").
  void Article(uint32_t i, const wchar* text) {
    if (text) Emit(text);
    if (!text || EndsWith(m_out, kApostrophe)) DropFollowingSpace(i);
  }

  wchar FollowingInitial(const TextFixupScan& scan) const {
    return scan.followingWord == FIXUP_NO_RUN ? 0 : Lower(*m_runs[scan.followingWord].first);
  }

  // The word at the end of the output (back to its last non-word character)
  // gives way to the tag's quoted text.
  void ReplaceWord(const TextFixupRun& run) {
    uint32_t n = m_out.Count();
    while (n && IsWordChar(m_out.Data()[n - 1])) --n;
    m_out.SetCount(n);
    const wchar* inner = run.first + 1;
    const wchar* innerEnd = run.end - 1;
    const wchar* open = std::find(inner, innerEnd, kQuote);
    if (open == innerEnd) return;
    Copy(&m_out, open + 1, innerEnd[-1] == kQuote && innerEnd - 1 > open ? innerEnd - 1 : innerEnd);
  }

  void Apply(uint32_t i) {
    const TextFixupRun& run = m_runs[i];
    const TextFixupScan& scan = run.scan;
    switch (run.row->rule) {
      case FIXUP_LBRACKET: return Emit(u"[");
      case FIXUP_RBRACKET: return Emit(u"]");
      case FIXUP_SEP:
        if (!scan.noSep) Emit(m_language >= TEXT_LANGUAGE_FRENCH && m_language <= TEXT_LANGUAGE_SPANISH ? u"." : u",");
        return;
      case FIXUP_SEX_ALTERNATIVE:
        if (m_sex) ReplaceWord(run);
        return;
      case FIXUP_PLURAL_ALTERNATIVE:
        if (scan.precedingPlural) ReplaceWord(run);
        return;
      case FIXUP_SUFFIX:
        if (scan.precedingPlural) Emit(run.row->name);
        return;
      case FIXUP_FRENCH_AL:
        // cheval -> chevaux: the tag stands after a noun whose singular ends in "al".
        if (scan.precedingPlural && EndsWith(m_out, u'l')) {
          m_out.SetCount(m_out.Count() - 1);
          Emit(u"ux");
        }
        return;
      case FIXUP_ITALIAN_VOWEL:
      case FIXUP_ITALIAN_NO_VOWEL:
        if (scan.precedingPlural && m_out.Count() && IsItalianVowel(m_out.Data()[m_out.Count() - 1])) {
          m_out.SetCount(m_out.Count() - 1);
          if (run.row->rule == FIXUP_ITALIAN_VOWEL) Emit(run.row->name);
        }
        return;
      default:
        break;
    }
    if (run.row->kind == TEXT_FIXUP_ARTICLE) {
      switch (run.row->language) {
        case TEXT_LANGUAGE_ENGLISH: return English(i);
        case TEXT_LANGUAGE_FRENCH: return French(i);
        case TEXT_LANGUAGE_GERMAN: return German(i);
        case TEXT_LANGUAGE_ITALIAN: return Italian(i);
        case TEXT_LANGUAGE_SPANISH: return Spanish(i);
        default: return;
      }
    }
    if (run.row->kind == TEXT_FIXUP_PARTICLE) Korean(run);
    // Phrase breaks, null and the markers write nothing.
  }

  void English(uint32_t i) {
    const TextFixupScan& scan = m_runs[i].scan;
    if (scan.noArticle || scan.proper) return Article(i, nullptr);
    if (m_runs[i].row->rule == FIXUP_DEFINITE) return Article(i, u"the");
    const wchar c = FollowingInitial(scan);
    if (!c) return Article(i, u"a(n)");
    const bool vowel = c == u'8' || c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u';
    Article(i, vowel ? u"an" : u"a");
  }

  void French(uint32_t i) {
    const TextFixupScan& scan = m_runs[i].scan;
    if (scan.noArticle) return Article(i, nullptr);
    const uint8_t g = scan.followingGender;
    if (m_runs[i].row->rule == FIXUP_INDEFINITE && !scan.proper) {
      if (scan.followingPlural) return Article(i, u"des");
      return Article(i, g == FIXUP_M ? u"un" : g == FIXUP_F ? u"une" : u"un(e)");
    }
    if (scan.followingPlural) return Article(i, u"les");
    const wchar c = FollowingInitial(scan);
    if (c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u' || c == u'y') return Article(i, u"l'");
    Article(i, g == FIXUP_M ? u"le" : g == FIXUP_F ? u"la" : u"le(la)");
  }

  void German(uint32_t i) {
    struct Forms {
      const wchar* plural;  // null: nothing, and the following space dropped
      const wchar* masculine;
      const wchar* feminine;
      const wchar* neuter;
    };
    static constexpr Forms kForms[] = {
        {nullptr, u"ein", u"eine", u"ein"},       {nullptr, u"einen", u"eine", u"ein"},
        {nullptr, u"einem", u"einer", u"einem"},  {nullptr, u"eines", u"einer", u"eines"},
        {u"die", u"der", u"die", u"das"},         {u"die", u"den", u"die", u"das"},
        {u"den", u"dem", u"der", u"dem"},         {u"der", u"des", u"der", u"des"},
    };
    static_assert(FIXUP_GERMAN_DES - FIXUP_GERMAN_EIN + 1 == CountOf(kForms));
    const TextFixupScan& scan = m_runs[i].scan;
    if (scan.noArticle) return Article(i, nullptr);
    uint32_t form = m_runs[i].row->rule - FIXUP_GERMAN_EIN;
    // A proper name takes the definite article of the same case.
    if (scan.proper && form < 4) form += 4;
    const Forms& f = kForms[form];
    if (scan.followingPlural) return Article(i, f.plural);
    const uint8_t g = scan.followingGender;
    Article(i, g == FIXUP_M ? f.masculine : g == FIXUP_F ? f.feminine : f.neuter);
  }

  // 0, or 1 before a vowel, 'h' or 'y', or 2 before "gn", "pn", "ps", 's' and
  // a consonant, 'x', 'z' and 'i' and a vowel.
  uint32_t ItalianClass(const TextFixupRun& word) const {
    const wchar c0 = Lower(word.first[0]);
    const wchar c1 = word.end - word.first > 1 ? Lower(word.first[1]) : 0;
    const bool i = c0 == u'i' || c0 == u'ì' || c0 == u'ï';
    if (i && IsItalianVowel(c1)) return 2;
    if (IsItalianVowel(c0) || c0 == u'h' || c0 == u'y') return 1;
    if ((c0 == u'g' && c1 == u'n') || (c0 == u'p' && (c1 == u'n' || c1 == u's')) ||
        (c0 == u's' && c1 && !IsItalianVowel(c1)) || c0 == u'x' || c0 == u'z') {
      return 2;
    }
    return 0;
  }

  // The column of a gender-and-number result: m, f, pm, pf, then n and pn.
  static uint32_t Column(uint8_t genderNumber) {
    switch (genderNumber) {
      case FIXUP_M: return 0;
      case FIXUP_F: return 1;
      case FIXUP_PM: return 2;
      case FIXUP_PF: return 3;
      default: return 4;
    }
  }

  void Italian(uint32_t i) {
    static constexpr const wchar* kForms[2][3][5] = {
        {
            {u"un", u"una", u"dei", u"delle", u"un"},
            {u"un", u"un'", u"degli", u"delle", u"un"},
            {u"uno", u"una", u"degli", u"delle", u"uno"},
        },
        {
            {u"il", u"la", u"i", u"le", u"il"},
            {u"l'", u"l'", u"gli", u"le", u"l'"},
            {u"lo", u"la", u"gli", u"le", u"lo"},
        },
    };
    const TextFixupScan& scan = m_runs[i].scan;
    if (scan.noArticle) return Article(i, nullptr);
    if (scan.followingWord == FIXUP_NO_RUN) return;
    const bool definite = m_runs[i].row->rule == FIXUP_DEFINITE || scan.proper;
    const uint32_t cls = ItalianClass(m_runs[scan.followingWord]);
    Article(i, kForms[definite][cls][Column(scan.followingGenderNumber)]);
  }

  void Spanish(uint32_t i) {
    static constexpr const wchar* kForms[2][5] = {
        {u"un", u"una", u"unos", u"unas", u"un"},
        {u"el", u"la", u"los", u"las", u"el"},
    };
    const TextFixupScan& scan = m_runs[i].scan;
    if (scan.noArticle) return Article(i, nullptr);
    const bool definite = m_runs[i].row->rule == FIXUP_DEFINITE || scan.proper;
    Article(i, kForms[definite][Column(scan.followingGenderNumber)]);
  }

  // By the last character of the preceding word: a Hangul syllable with or
  // without a final consonant, or a digit as it is read.
  void Korean(const TextFixupRun& run) {
    static constexpr const wchar* kForms[][3] = {
        {u"이", u"가", u"이(가)"},
        {u"은", u"는", u"은(는)"},
        {u"을", u"를", u"을(를)"},
        {u"과", u"와", u"과(와)"},
        {u"으로", u"로", u"(으)로"},
    };
    static_assert(FIXUP_PARTICLE_EURO_RO - FIXUP_PARTICLE_I_GA + 1 == CountOf(kForms));
    enum { CONSONANT, VOWEL, UNDECIDED };
    int ending = UNDECIDED;
    if (run.scan.precedingWord != FIXUP_NO_RUN) {
      const wchar c = m_runs[run.scan.precedingWord].end[-1];
      if (c >= 0xAC00 && c <= 0xD7A3) {
        ending = (c - 0xAC00) % 28 ? CONSONANT : VOWEL;
      } else if (IsDigit(c)) {
        ending = (c == u'2' || c == u'4' || c == u'5' || c == u'9') ? VOWEL : CONSONANT;
      }
    }
    Emit(kForms[run.row->rule - FIXUP_PARTICLE_I_GA][ending]);
  }

  Runs& m_runs;
  Array<wchar>& m_out;
  const uint32_t m_language;
  uint32_t m_sex;
};

// Empties the run array when the pass ends, however it ends.
class RunsScope {
 public:
  explicit RunsScope(Runs* runs) : m_runs(runs) { EDASSERTMSG(runs->IsEmpty(), "TextFixup: a pass is under way"); }
  ~RunsScope() { m_runs->SetCount(0); }
  RunsScope(const RunsScope&) = delete;
  RunsScope& operator=(const RunsScope&) = delete;

 private:
  Runs* m_runs;
};

}  // namespace

void TextFixupApply(Array<wchar>* out, const wchar* text, uint32_t language, uint32_t sex) {
  EDASSERT(out && text);
  for (const wchar* p = text; *p; ++p) {
    EDASSERTMSG(*p >= STRING_CHAR_FIRST || IsSegmentWord(*p), "TextFixup: a control character in the display text");
  }
  Runs* runs = &TextGetContext()->fixups.runs;
  RunsScope scope(runs);
  out->SetCount(0);
  Cut(runs, text, language);
  SweepForward(runs);
  SweepBackward(runs);
  Pass(runs, out, language, sex).Run();
}
