#pragma once
// The text module's own parts: the text context in property slot 6, the
// buffer pool, the parser's record, the encoder, the template expander and
// the substitution core.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/ListApi.h"
#include "Engine/Text/TextApi.h"

#include <string>
#include <string_view>
#include <unordered_map>

constexpr uint32_t TEXT_BUFFER_STEP = 128;
constexpr uint32_t TEXT_BUFFER_FIRST = 32;  // words of a new pool buffer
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

// --- the string files and the text cache (TextCache.cpp) ---------------------------

constexpr uint32_t TEXT_RECORD_HEADER = 6;
constexpr uint32_t TEXT_PURGE_AFTER_MS = 60000;
constexpr uint32_t TEXT_PURGE_PER_UPDATE = 128;
// The size of a decode's buffer past which expansions are cut: templates that
// repeat their parameters cannot make a decode grow without bound.
constexpr uint32_t TEXT_DECODE_MAX_WORDS = 1u << 20;

struct TextStringFile {
  uint32_t callbackMade = 0;
  uint32_t polledMs = 0;
  Array<wchar> name{16};  // zero-terminated: a path, or an encoded archive id
  HFile file = nullptr;
  uint32_t language = 0;
  uint32_t firstId = 0;
  uint32_t endId = 0;
  ListLink pendingLink;
};

struct TextStringEntry {
  uint32_t id;
  uint32_t language;
  Array<TextDecodeRequest*> waiting{64};
  uint8_t* record = nullptr;  // the whole record, header included
  uint32_t lastUsed = 0;
  ListLink lruLink;
  ListLink readyLink;
};

// The entries by (id, language): an open-addressed table of keys beside
// their entries, so that a look-up reads the table only.
class TextEntryIndex {
 public:
  TextEntryIndex() = default;
  ~TextEntryIndex();
  TextEntryIndex(const TextEntryIndex&) = delete;
  TextEntryIndex& operator=(const TextEntryIndex&) = delete;

  TextStringEntry* Find(uint32_t id, uint32_t language) const {
    if (!m_slots) return nullptr;
    const uint64_t key = Key(id, language);
    for (uint32_t i = Home(key);; i = (i + 1) & m_mask) {
      const Slot& slot = m_slots[i];
      if (!slot.entry) return nullptr;
      if (slot.key == key) return slot.entry;
    }
  }
  void Add(TextStringEntry* entry);  // its (id, language) must not be there yet
  void Remove(const TextStringEntry* entry);
  uint32_t Count() const { return m_count; }

 private:
  struct Slot {
    uint64_t key;
    TextStringEntry* entry;  // null: free
  };
  static uint64_t Key(uint32_t id, uint32_t language) { return uint64_t(language) << 32 | id; }
  uint32_t Home(uint64_t key) const { return uint32_t((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
  void Grow();

  Slot* m_slots = nullptr;
  uint32_t m_mask = 0;  // slot count - 1
  uint32_t m_shift = 64;
  uint32_t m_count = 0;
};

// A decode waiting on a reference that expands to the empty text without a
// string file (TextIdNone, ids past the files, ids a bad file left out).
struct TextEmptyWait {
  TextDecodeRequest* request;
  uint32_t id;
};

// What a walk found about one reference of a decode's string.
struct TextRefInfo {
  uint32_t id;
  uint32_t parent;  // index of the reference whose segment holds it, or TEXT_NO_REF
  uint64_t key;
  bool leaf;        // no reference inside its segments
  bool innerReady;  // every reference inside is a leaf of the id being continued
};
constexpr uint32_t TEXT_NO_REF = 0xFFFFFFFF;

struct TextCache {
  TextCacheCallback callback = nullptr;
  List<TextStringEntry> ready{LIST_LINK_OFFSET(TextStringEntry, readyLink)};
  TextEntryIndex entries;
  List<TextStringEntry> lru{LIST_LINK_OFFSET(TextStringEntry, lruLink)};  // least recently used first
  TextStringFile* files[TEXT_LANGUAGE_COUNT] = {};
  uint32_t fileCounts[TEXT_LANGUAGE_COUNT] = {};
  List<TextStringFile> pending{LIST_LINK_OFFSET(TextStringFile, pendingLink)};
  uint32_t stringsPerFile = 0;
  uint32_t clock = 0;
  Array<uint8_t> payload{256};
  Array<uint32_t> ids{64};
  Array<wchar> chars{128};
  Array<TextRefInfo> refs{64};
  Array<uint32_t> refStack{64};
  Array<TextEmptyWait> emptyWaiting{16};
};

struct TextDecodeRequest {
  TextDecodeCallback callback = nullptr;  // null once cancelled
  uintptr_t user = 0;
  uint32_t current = 0;
  Array<wchar> buffers[2] = {Array<wchar>(TEXT_BUFFER_STEP), Array<wchar>(TEXT_BUFFER_STEP)};
  uint32_t language = 0;      // for the grammar fix-ups
  uint32_t sex = 0;
  uint32_t fileLanguage = 0;  // whose string files: a language without files reads language 0's
  uint32_t pending = 0;
  // The encoded string, while the result may be kept (see TextDecodedCache),
  // and the cache's generation when the decode began.
  bool keep = false;
  uint32_t keptGeneration = 0;
  Array<wchar> encoded{TEXT_BUFFER_STEP};
  HashLink hashLink;
  ListLink link;  // in the active or the free list
};

// Finished display texts by their encoded string: a window that shows the
// same texts again (a list's rows filled or regrouped, their numbers) skips
// the decode. Only what the current language, sex and string files give is
// kept: the context empties it when any of them changes, and a decode begun
// before that is not stored. Bounded: two generations of at most
// TEXT_DECODED_KEPT texts of at most TEXT_DECODED_MAX_WORDS words each; when
// the newer is full it becomes the older and the older goes.
constexpr uint32_t TEXT_DECODED_KEPT = 4096;
constexpr uint32_t TEXT_DECODED_MAX_WORDS = 128;

class TextDecodedCache {
 public:
  // The kept text of `encoded` (terminator excluded), or null.
  const std::u16string* Find(std::u16string_view encoded);
  void Store(std::u16string_view encoded, std::u16string_view text);
  void Clear();
  uint32_t Generation() const { return m_generation; }
  uint32_t Count() const { return uint32_t(m_newer.size() + m_older.size()); }
  // Off: nothing is looked up or stored (benchmarks of the decode itself).
  void SetEnabled(bool on) {
    m_enabled = on;
    Clear();
  }
  bool Enabled() const { return m_enabled; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
  };
  using Map = std::unordered_map<std::u16string, std::u16string, Hash, std::equal_to<>>;
  Map m_newer, m_older;
  uint32_t m_generation = 0;  // changes with every Clear
  bool m_enabled = true;
};

struct TextDecodeRequests {
  List<TextDecodeRequest> active{LIST_LINK_OFFSET(TextDecodeRequest, link)};
  List<TextDecodeRequest> free{LIST_LINK_OFFSET(TextDecodeRequest, link)};
  Hash<TextDecodeRequest> hash{HASH_LINK_OFFSET(TextDecodeRequest, hashLink)};
};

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
  TextDecodedCache decoded;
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

// --- the cache and the decodes (TextCache.cpp, TextDecode.cpp) ----------------------------
// Frees everything the cache and the decodes hold; an active decode that was
// not cancelled is a fatal assertion.
void TextCacheDestroy(TextContext* ctx);
// The entry of (id, language), or null. Inline: it is the cache's hot path.
inline TextStringEntry* TextCacheFind(TextCache* cache, uint32_t id, uint32_t language) {
  return cache->entries.Find(id, language);
}
// Asks for string `id` for the request (pending count plus one).
void TextCacheRequest(TextContext* ctx, TextDecodeRequest* request, uint32_t id);
// The template of a record as zero-terminated characters in the cache's work
// array; a null record gives the empty template. `key` 0: not enciphered.
const wchar* TextCacheTemplate(TextCache* cache, const uint8_t* record, uint64_t key);
// Steps of a decode, run by the cache once string `id` is known (a null
// record: the empty template), and the last step of every continuation.
void TextDecodeContinue(TextContext* ctx, TextDecodeRequest* request, uint32_t id, const uint8_t* record);
void TextDecodeFinish(TextContext* ctx, TextDecodeRequest* request);
// Frees every request; true when one was active and not cancelled.
bool TextDecodeFreeAll(TextContext* ctx);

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
// `out` is cut at `limit` words: no more template text or parameter is added.
const wchar* TextExpandTemplate(const wchar* params, const wchar* term, const wchar* tmpl, Array<wchar>* out,
                                uint32_t limit = UINT32_MAX);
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
