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

// The string files and text cache, the display decode requests and the
// grammar fix-up runs keep their state here; their fields come with those parts.
struct TextCache {};
struct TextDecodeRequests {};
struct TextFixupRuns {};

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
