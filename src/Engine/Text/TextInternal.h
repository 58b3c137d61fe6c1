#pragma once
// The text module's own parts: the text context in property slot 6, the
// buffer pool, the parser's record, the encoder, the template expander and
// the substitution core.
#include "Base/rtl/ListApi.h"
#include "Engine/Text/TextApi.h"

constexpr uint32_t TEXT_BUFFER_STEP = 128;
constexpr uint32_t TEXT_FREE_BUFFERS_KEPT = 16;

struct TextBuffer {
  Array<wchar> words{TEXT_BUFFER_STEP};
  ListLink link;
};

// The string being parsed, kept only for TextParserDump.
struct TextParseRecord {
  const wchar* start;
  const wchar* end;
  uint32_t substituteId;
  const wchar* substituteText;
};

// The string files and text cache and the display decode requests keep their
// state here; their fields come with those parts.
struct TextCache {};
struct TextDecodeRequests {};

// --- grammar fix-ups (TextFixup.cpp, TextFixupTable.cpp) ------------------------------

// What a tag does; rows name one in TextFixupRow::rule. Related rules are
// consecutive, so a rule's offset from the first of its group indexes the
// group's table of forms.
enum TextFixupRule : uint8_t {
  FIXUP_BREAK,
  FIXUP_LBRACKET,
  FIXUP_RBRACKET,
  FIXUP_SEP,
  FIXUP_NULL,
  FIXUP_SEX_ALTERNATIVE,     // [f:"..."]
  FIXUP_PLURAL_ALTERNATIVE,  // ["..."] and [pl:"..."]
  // noun markers
  FIXUP_M,
  FIXUP_F,
  FIXUP_N,
  FIXUP_PM,
  FIXUP_PF,
  FIXUP_PN,
  FIXUP_P,
  FIXUP_PLUR,
  FIXUP_SING,
  FIXUP_NO_ARTICLE,
  FIXUP_NO_SEP,
  FIXUP_PROPER,
  FIXUP_MALE,
  FIXUP_FEMALE,
  // endings after a plural phrase
  FIXUP_SUFFIX,          // writes the tag's name
  FIXUP_FRENCH_AL,       // cheval -> chevaux
  FIXUP_ITALIAN_VOWEL,   // the final vowel becomes the tag's name
  FIXUP_ITALIAN_NO_VOWEL,  // the final vowel goes
  // articles
  FIXUP_INDEFINITE,  // an, un
  FIXUP_DEFINITE,    // the, le, il, el
  FIXUP_GERMAN_EIN,
  FIXUP_GERMAN_EINEN,
  FIXUP_GERMAN_EINEM,
  FIXUP_GERMAN_EINES,
  FIXUP_GERMAN_DER,
  FIXUP_GERMAN_DEN,
  FIXUP_GERMAN_DEM,
  FIXUP_GERMAN_DES,
  // Korean particles
  FIXUP_PARTICLE_I_GA,
  FIXUP_PARTICLE_EUN_NEUN,
  FIXUP_PARTICLE_EUL_REUL,
  FIXUP_PARTICLE_GWA_WA,
  FIXUP_PARTICLE_EURO_RO,
};

enum TextFixupRunKind : uint8_t { FIXUP_RUN_TAG, FIXUP_RUN_MARKUP, FIXUP_RUN_WORD, FIXUP_RUN_PLAIN };

// What the scans found around a tag (filled for tag runs only).
struct TextFixupScan {
  uint32_t followingWord;  // run index, or FIXUP_NO_RUN
  uint32_t precedingWord;
  uint8_t followingGender;        // FIXUP_M, FIXUP_F or FIXUP_N
  uint8_t followingGenderNumber;  // FIXUP_M to FIXUP_PN
  bool followingPlural;
  bool precedingPlural;
  bool noArticle;
  bool proper;
  bool noSep;
};
constexpr uint32_t FIXUP_NO_RUN = 0xFFFFFFFF;

struct TextFixupRun {
  const wchar* first;
  const wchar* end;  // just past the last character
  const TextFixupRow* row;  // tags only
  uint8_t kind;             // TextFixupRunKind; a tag that matches no row becomes plain
  bool dropSpace;           // the run's first character, a space, is not written
  TextFixupScan scan;
};

// The run array of the pass: empty between passes.
struct TextFixupRuns {
  Array<TextFixupRun> runs{16};
};

struct TextContext {
  uint32_t usedCount = 0;
  List<TextBuffer> usedBuffers{LIST_LINK_OFFSET(TextBuffer, link)};
  uint32_t freeCount = 0;
  List<TextBuffer> freeBuffers{LIST_LINK_OFFSET(TextBuffer, link)};
  TextParseRecord parse{};
  TextCache cache;
  TextDecodeRequests decodes;
  TextFixupRuns fixups;
  uint32_t sex = 0;
  uint32_t language = 0;
  uint32_t securedCount = 0;
  const uint32_t* securedBits = nullptr;
};

// The calling thread's text context; a block without one (or a thread that
// may not use properties) is a fatal assertion.
TextContext* TextGetContext();
// The same, or null.
TextContext* TextFindContext();

// --- buffers (TextBuffer.cpp) ---------------------------------------------------
// A buffer moved to the in-use list; its words are the caller's to set.
TextBuffer* TextBufferTake(TextContext* ctx);
void TextBufferFlush(TextContext* ctx);
void TextBufferFreeAll(TextContext* ctx);

// --- the parser's record -------------------------------------------------------------
// Records the string for the length of a parse; starting one while another is
// recorded is a fatal assertion. Without a text context nothing is recorded.
class TextParseScope {
 public:
  TextParseScope(const wchar* start, const wchar* end);
  ~TextParseScope();
  TextParseScope(const TextParseScope&) = delete;
  TextParseScope& operator=(const TextParseScope&) = delete;

 private:
  TextContext* m_ctx;
};
// Lifts the record while code outside the parser runs (a substitution's
// callback may build strings of its own), and puts it back afterwards.
class TextParseSuspend {
 public:
  TextParseSuspend();
  ~TextParseSuspend();
  TextParseSuspend(const TextParseSuspend&) = delete;
  TextParseSuspend& operator=(const TextParseSuspend&) = delete;

 private:
  TextContext* m_ctx;
  TextParseRecord m_saved;
};

// Notes the substitute text for the dump while a substitution is recorded.
void TextParseNoteSubstitute(uint32_t id, const wchar* text);

// --- the encoder (TextEncode.cpp) -------------------------------------------------------
// Each joins to a string already in `out` (its TERM_FINAL becomes
// CONCAT_STRING) and ends the result with TERM_FINAL.
void TextEncodeId(TextContext* ctx, Array<wchar>* out, uint32_t id, const TextParamList& list);
// Copies the leading reference (id and key) of `ref` instead of writing an id.
void TextEncodeRef(Array<wchar>* out, const wchar* ref, const TextParamList& list);
// Joins a whole encoded string (up to its first 0 word).
void TextEncodeAppend(Array<wchar>* out, const wchar* text);
// The digit words of a 32-bit number.
void TextEncodeNumber(Array<wchar>* out, uint32_t value);

// --- template expansion and substitution --------------------------------------------------
// Expands `tmpl` with the parameters of one reference (`params` is the word
// after its id and key) onto `out` (characters, no terminator); returns the
// reference's closing word (0 to 3). A template character below
// STRING_CHAR_FIRST (bad string-file content) becomes a space, so that the
// expansion can always stand in a literal segment.
const wchar* TextExpandTemplate(const wchar* params, const wchar* term, const wchar* tmpl, Array<wchar>* out);
// Copies the well-formed string [text, term) onto `out`, replacing numeric
// parameters numbered first..last by the callback's strings.
void TextSubstituteCore(const wchar* text, const wchar* term, uint32_t first, uint32_t last, TextSubstituteFn fn,
                        Array<wchar>* out);

// --- the grammar fix-up pass ------------------------------------------------------------
// Resolves the tags of an assembled display text (literal segments, up to its
// first 0 word) and writes the final text, zero-terminated, into `out`
// (emptied first). `sex` 1 selects female forms. A character below
// STRING_CHAR_FIRST other than TERM_INTERMEDIATE and CONCAT_LITERAL is a
// fatal assertion. The output holds at most the input's characters plus two
// for each '['.
void TextFixupApply(Array<wchar>* out, const wchar* text, uint32_t language, uint32_t sex);
