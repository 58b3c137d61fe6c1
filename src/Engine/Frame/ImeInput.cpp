// The input-method layer on the input method manager's path, and the switch
// between it and the text-services path (CtfTextStore.cpp).
#include "Engine/Frame/ImeApi.h"

#include "Engine/Frame/CtfInternal.h"

#include "Base/rtl/MemApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Host/Ime/HostImeApi.h"
#include "Host/Reg/HostRegApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t IME_CMODE_NATIVE = 1;
constexpr uint32_t VK_SHIFT = 16, VK_CONTROL = 17, VK_CAPITAL = 20, VK_PRIOR = 33, VK_NEXT = 34;
constexpr uint32_t IME_LAYOUT_IS_METHOD = 0x20000000u;  // handles from here on name an input method

// The state that the hooks, the edit controls' commands and the path switch share. A window
// message enters through HookMessage, which edits the mirror in state or parks a block in a
// pending slot. HookTranslate then turns the message into an input record and takes that block.
// The path field decides whether commands go to the manager through Ops() or to the Ctf functions,
// and ImeDetachWindow puts the whole record back to these defaults.
struct ImeModule {
  ImeState* state = nullptr;
  ImeWin win = 0;
  // windowContext is what the window had before SaveContexts took it away, and privateContext is
  // made and destroyed by this layer. Both are meaningful while contextsSaved is set and 0
  // otherwise.
  uintptr_t windowContext = 0, privateContext = 0;
  // flagA must keep its value between layouts, because ImeLayoutFlagA returns the previous one for
  // languages it has no rule for.
  uint32_t layout = 0, language = 0, flagA = 1, flagB = 1;
  bool oldMethod = false;  // a recognised old input method
  bool candidatesOpen = false;
  // The answer of the hideToolbar call at start-up, handed back to restoreToolbar later.
  // toolbarSaved is its lowest bit.
  uint32_t toolbarState = 0;
  bool toolbarSaved = false;
  bool immLoaded = false;
  uint32_t path = 0;            // 0 the manager's, 1 text services
  bool contextsSaved = false;   // the window's context saved and a private one made
  bool inputEnabled = false;
  uint32_t readingEntries = 0;  // HOST_IME_HAS_* of the loaded method file
  // Set even when the file offered no entries, so that UnloadMethodFile still releases it.
  bool methodFileLoaded = false;
  // The version record and recognition, cached per layout handle.
  uint32_t versionLayout = 0;
  // Cleared by ImeLoadReadingDll to force a new look at the same layout, since recognition also
  // depends on readingEntries.
  bool versionKnown = false;
  ImeVersionRecord version = {};
  uint32_t versionMajor = 0, versionMinor = 0;
  // Starts at 0, which ImeLayoutCodePage does not return, so the first UpdateLanguage builds the
  // lead-byte table.
  uint32_t codePage = 0;
  bool leadByte[256] = {};
  // Built by the message hook, taken by translation.
  uint8_t* pendingCandidates = nullptr;
  // Both pending blocks are heap blocks owned here. They are freed when a newer one replaces them,
  // when Attach copies them into a record, or on detach.
  uint8_t* pendingReading = nullptr;
};
ImeModule g_ime;

// The manager's entries answer only while loaded; a missing one answers 0.
const HostImeOps& Ops() {
  // A table of null entries stands in for the back end until ImeLoadImm32 has run. That is why
  // callers test the entry they need before calling it, and never the table.
  static const HostImeOps none = {};
  return g_ime.immLoaded ? *HostImeBackEnd() : none;
}

// Keeps bits 16 to 28 of the layout. For 0xE0040804 the upper half is 0xE004, and the mask leaves
// 4.
uint32_t ImeId(uint32_t layout) { return (layout >> 16) & 0x1FFF; }

// The layout is the system's to say, whichever path is in use.
uint32_t CurrentLayout() {
  // Asks the back end directly instead of through Ops(), because ImeInitialize needs the layout to
  // choose a path before the manager's entries count as loaded.
  const HostImeOps* ops = HostImeBackEnd();
  return ops->keyboardLayout ? ops->keyboardLayout() : 0;
}

// The layout's input method file name into `name`, terminated; its length (0: none).
uint32_t MethodFileName(uint32_t layout, char (&name)[260]) {
  // The parameter is a reference to the array, so sizeof gives the full 260 bytes. The terminator
  // goes at the reported length or, when that is 260 or more, on the last byte.
  uint32_t n = Ops().methodFileName ? Ops().methodFileName(layout, name, sizeof name) : 0;
  name[std::min<size_t>(n, sizeof name - 1)] = 0;
  return n;
}

void UnloadMethodFile() {
  // May be called with nothing loaded. The entries must be cleared along with the file, because
  // HandlePrivate and ImeShowReadingWindow decide by them which calls to make.
  if (g_ime.methodFileLoaded && Ops().unloadMethodFile) Ops().unloadMethodFile();
  g_ime.methodFileLoaded = false;
  g_ime.readingEntries = 0;
}

// Reads the version record of the layout's input method and whether it is a
// recognised old one; the answer stays until the layout changes.
void UpdateVersion(uint32_t layout) {
  if (g_ime.versionKnown && g_ime.versionLayout == layout) return;
  g_ime.versionKnown = true;
  g_ime.versionLayout = layout;
  char name[260] = {};
  uint32_t n = MethodFileName(layout, name);
  HostImeVersion v = {};
  // Without a file name or a version entry v stays all zero. Version 0.0 has no row in
  // kReadingRows, and only a reading entry can then make the method a recognised old one.
  if (n && Ops().methodVersion) Ops().methodVersion(name, &v);
  // An absent name is passed as null, not as an empty string, so that ImeRemapId returns the id
  // unchanged.
  uint32_t id = ImeRemapId(ImeId(layout), n ? name : nullptr);
  g_ime.versionMajor = v.major;
  g_ime.versionMinor = v.minor;
  // Version 5.1 on layout 0xE0090404 gives the key 0x05010404. The key holds the low byte of each
  // version part, while versionMajor and versionMinor keep the full numbers.
  g_ime.version = {(v.major & 0xFF) << 24 | (v.minor & 0xFF) << 16 | (layout & 0xFFFF), v.low, id};
  ImeMethodFile file = {n ? name : nullptr, (g_ime.readingEntries & HOST_IME_HAS_READING) != 0, v.infoBytes,
                        v.major, v.minor};
  g_ime.oldMethod = ImeIsOldMethod(ImeLanguageClass(layout), id, file);
}

// Loads the layout's language class, flags and code page.
void UpdateLanguage(uint32_t layout) {
  g_ime.layout = layout;
  g_ime.language = ImeLanguageClass(layout);
  // Must come before the flags: it sets oldMethod, which ImeLayoutFlagA reads. For the same reason
  // the manager's path loads the method file before calling UpdateLanguage.
  UpdateVersion(layout);
  g_ime.flagA = ImeLayoutFlagA(g_ime.language, g_ime.flagA, g_ime.oldMethod);
  g_ime.flagB = ImeLayoutFlagB(layout);
  uint32_t cp = ImeLayoutCodePage(layout);
  if (cp != g_ime.codePage) {
    g_ime.codePage = cp;
    // Marks the bytes that begin a two-byte character, for the byte-wise readings in
    // ReadPrivateReading. Page 932 has two lead ranges with a gap between them, the other three
    // East Asian pages have one, and page 1252 ends up with none.
    for (uint32_t b = 0; b < 256; b++) {
      bool lead = cp == 932 ? (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)
                            : (cp == 936 || cp == 949 || cp == 950) && b >= 0x81 && b <= 0xFE;
      g_ime.leadByte[b] = lead;
    }
  }
}

// A candidate's length: up to its first control or space character, capped.
uint32_t CandidateLength(const char16_t* s) {
  // The terminator is also below 33, so it ends the count. The cap is tested before the character
  // is read, so s[255] is not touched.
  uint32_t n = 0;
  if (!s) return 0;
  while (n < IME_STRING_MAX && s[n] > 32) n++;
  return n;
}

// Writes `with` over [start, end) of the mirror's text; answers the new end.
uint32_t Replace(ImeState* st, uint32_t start, uint32_t end, const char16_t* with, uint32_t count) {
  // The marks come unchecked from ImeStateSetSelection, so both ends are clamped to the text
  // before it is edited. Writing "xyz" over [1, 3) of "abcd" gives "axyzd" and answers 4.
  uint32_t size = static_cast<uint32_t>(st->text.size());
  start = std::min(start, size);
  end = std::clamp(end, start, size);
  st->text.erase(st->text.begin() + start, st->text.begin() + end);
  st->text.insert(st->text.begin() + start, with, with + count);
  return start + count;
}

// Reads a string part of at most IME_STRING_MAX characters.
uint32_t ReadString(uintptr_t ctx, uint32_t part, char16_t* out) {
  if (!Ops().compositionString) return 0;
  // The size passed and the answer are in bytes, two per character. Zero and negative answers both
  // count as an empty string, and no terminator is written to out.
  int32_t bytes = Ops().compositionString(ctx, part, out, IME_STRING_MAX * 2);
  if (bytes <= 0) return 0;
  return std::min<uint32_t>(static_cast<uint32_t>(bytes) / 2, IME_STRING_MAX);
}

void PostToInput(ImeWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  OsMsgRecord rec = {win, message, wParam, lParam, 0};
  OsInputPostMessage(&rec);
}
// The block carried in lParam belongs to whoever receives the message. For the default target,
// HookTranslate copies it into a record and frees it.
void (*g_post)(ImeWin, uint32_t, uintptr_t, intptr_t) = PostToInput;

uint32_t HandleComposition(ImeWin win, intptr_t lParam) {
  uintptr_t ctx = Ops().getContext ? Ops().getContext(win) : 0;
  ImeState* st = g_ime.state;
  if (!ctx || !st) return 0;
  char16_t buf[IME_STRING_MAX];
  // One message can carry a result and a new composition, and the result has to go first. It
  // overwrites the old composition and leaves both marks behind itself. With "ab" and the marks at
  // 2, the result "xy" moves them to 4, and a following composition "z" then occupies [4, 5).
  if (lParam & HOST_IME_RESULT_STR) {
    uint32_t n = ReadString(ctx, HOST_IME_RESULT_STR, buf);
    uint32_t end = Replace(st, st->compStart, st->compEnd, buf, n);
    st->compStart = st->compEnd = st->caret = end;
    st->composing = 0;
    st->runCount = 0;
  }
  if (lParam & HOST_IME_COMP_STR) {
    uint32_t n = ReadString(ctx, HOST_IME_COMP_STR, buf);
    // For newer Traditional Chinese methods the composition string is sent on as a reading block
    // and does not enter the mirror. A result in the same message has already been written by now.
    if (g_ime.language == IME_LANG_TRADITIONAL && !g_ime.oldMethod) {
      uint32_t size = 0;
      g_post(win, IME_MSG_READING, 0, reinterpret_cast<intptr_t>(ImeBuildReadingBlock(1, buf, n, -1, &size)));
      return 1;
    }
    // Clamped here as well as in Replace, because the same start is stored back and serves as the
    // base for the caret and the runs.
    uint32_t start = std::min<uint32_t>(st->compStart, static_cast<uint32_t>(st->text.size()));
    uint32_t end = Replace(st, start, st->compEnd, buf, n);
    int32_t cursor = Ops().compositionString ? Ops().compositionString(ctx, HOST_IME_CURSOR_POS, nullptr, 0) : 0;
    st->compStart = start;
    st->compEnd = end;
    // The cursor position counts from the start of the composition. A negative answer lands on its
    // start, and one past the end on its end.
    st->caret = start + std::clamp<int32_t>(cursor, 0, static_cast<int32_t>(n));
    st->korean = g_ime.language == IME_LANG_KOREAN;
    st->composing = 1;
    st->runCount = 0;
    if (g_ime.language == IME_LANG_JAPANESE) {
      uint8_t attr[IME_STRING_MAX] = {};
      // One more entry than there are runs, since the offsets include a closing one: 256 clauses
      // need 257 offsets.
      uint32_t clauses[IME_RUN_MAX + 1] = {};
      int32_t na = 0, nc = 0;
      if (Ops().compositionString) {
        na = std::max(0, Ops().compositionString(ctx, HOST_IME_COMP_ATTR, attr, sizeof attr));
        nc = std::max(0, Ops().compositionString(ctx, HOST_IME_COMP_CLAUSE, clauses, sizeof clauses));
      }
      // nc is a byte count and each offset takes 4 bytes.
      uint32_t offsets = std::min<uint32_t>(static_cast<uint32_t>(nc) / 4, IME_RUN_MAX + 1);
      for (uint32_t i = 0; i < offsets && st->runCount < IME_RUN_MAX; i++) {
        uint32_t from = std::min(clauses[i], n);
        // A clause runs to the next offset, or to the end of the string when there is none. With n
        // = 5 and offsets 0, 2, 5 the runs are [0, 2) and [2, 5), and the last offset yields an
        // empty range that is skipped. Clamping keeps disordered offsets from producing a reversed
        // run.
        uint32_t to = i + 1 < offsets ? std::clamp(clauses[i + 1], from, n) : n;
        if (from >= to) continue;  // the closing offset, or an empty clause
        // A run takes the attribute of its first character. Where none was read, or the value is
        // above 5, it becomes 6.
        uint32_t a = from < static_cast<uint32_t>(na) ? attr[from] : 6;
        st->runs[st->runCount++] = {start + from, start + to, a <= 5 ? a : 6};
      }
    }
  }
  return 1;
}

uint32_t HandleCandidates(ImeWin win, intptr_t lParam, uint8_t** block) {
  // The parameter has one bit per candidate list, so 1 means list 0 alone, the list requested
  // below.
  if (lParam != 1) return 0;
  // Set before the list is read, so that HandlePrivate holds readings back even when reading the
  // list fails.
  g_ime.candidatesOpen = true;
  uintptr_t ctx = Ops().getContext ? Ops().getContext(win) : 0;
  HostImeCandidates list = {};
  if (!ctx || !Ops().candidateList || !Ops().candidateList(ctx, 0, &list)) return 0;
  ImeCandidateInput in = {g_ime.language, g_ime.flagA, g_ime.flagB, g_ime.oldMethod, ImeId(g_ime.layout),
                          list.count, list.selection, list.pageStart, list.pageSize, list.strings};
  *block = ImeBuildCandidateBlock(in);
  return 1;
}

// The answer for set-context and status notifications: in a window with the popup style they count
// as handled and go no further, in others they are passed on.
bool IsPopup(ImeWin win) { return (HostWinGetStyle(win) & WS_POPUP) != 0; }

// ---- Readings of old input methods -------------------------------------------------

// A bounds-checked look at one block of the context's private data.
struct PrivateView {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  bool Word(uint32_t at, uint32_t* out) const {
    // Comparing at with size first keeps the subtraction from wrapping. The copy goes through
    // memcpy because the offset need not be aligned.
    if (!bytes || at > size || size - at < 4) return false;
    std::memcpy(out, bytes + at, 4);
    return true;
  }
};
PrivateView Private(uintptr_t ctx, uint32_t reference) {
  PrivateView v;
  if (Ops().privateData) v.bytes = Ops().privateData(ctx, reference, &v.size);
  // With the size forced to 0 each later Word call fails, so callers need no separate test for
  // missing data.
  if (!v.bytes) v.size = 0;
  return v;
}
// The block named by pointer word `n` of `from`.
PrivateView Follow(uintptr_t ctx, const PrivateView& from, uint32_t n) {
  // Word 8 is read at byte 32. A failed read or a zero reference gives an empty view, so a chain
  // of Follow calls can run to its end and be checked once, when the reading is fetched.
  uint32_t ref = 0;
  if (!from.Word(n * 4, &ref) || !ref) return {};
  return Private(ctx, ref);
}

// Where one version keeps its reading.
struct ReadingRow {
  // The text offset is in bytes for both kinds of row, and ansi says whether the text there is in
  // the code page or in 16-bit characters. In each row sizeAbove equals the byte offset of the
  // pointer word, so data that ends before that word is rejected. Traditional 5.0 goes through
  // word 3 of the private data, then through word 8 of that structure.
  uint32_t language, major, minor;
  uint32_t sizeAbove;   // the private data must be larger than this
  uint32_t pointer;     // word of the private data naming the structure
  uint32_t inner;       // then this word of that structure (0: none)
  uint32_t countAt, errorAt, textAt;
  bool ansi;
};
constexpr ReadingRow kReadingRows[] = {
    {IME_LANG_SIMPLIFIED, 4, 1, 28, 7, 0, 156, 160, 56, false},
    {IME_LANG_TRADITIONAL, 4, 2, 24, 6, 0, 156, 160, 56, false},
    {IME_LANG_TRADITIONAL, 4, 3, 24, 6, 0, 156, 160, 56, false},
    {IME_LANG_TRADITIONAL, 4, 4, 24, 6, 0, 156, 160, 56, false},
    {IME_LANG_SIMPLIFIED, 4, 2, 32, 8, 0, 96, 100, 64, false},
    {IME_LANG_TRADITIONAL, 5, 0, 12, 3, 8, 80, 84, 64, true},
    {IME_LANG_TRADITIONAL, 5, 1, 4, 1, 6, 96, 100, 64, false},
    {IME_LANG_TRADITIONAL, 5, 2, 4, 1, 6, 96, 100, 64, false},
    {IME_LANG_SIMPLIFIED, 5, 3, 4, 1, 6, 96, 100, 64, false},
    {IME_LANG_SIMPLIFIED, 6, 0, 4, 1, 6, 96, 100, 64, false},
};

// Reads the reading from the private data by version into `out` (at most
// IME_STRING_MAX characters); answers the count, the error index in *error.
uint32_t ReadPrivateReading(uintptr_t ctx, char16_t* out, int32_t* error) {
  *error = -1;
  const ReadingRow* row = nullptr;
  for (const ReadingRow& r : kReadingRows) {
    // No two rows share language, major and minor, so at most one matches and the scan can run on
    // without a break.
    if (r.language == g_ime.language && r.major == g_ime.versionMajor && r.minor == g_ime.versionMinor) row = &r;
  }
  if (!row) return 0;
  PrivateView top = Private(ctx, 0);
  if (top.size <= row->sizeAbove) return 0;
  // The 4.1 Simplified method moved its structure one word on from build 2.
  uint32_t pointer = row->pointer + (row->major == 4 && row->minor == 1 && g_ime.version.low >= 2);
  // The moved pointer lies at word 8, byte 32, which the size test above does not cover for this
  // row. The bounds check in Word does.
  PrivateView st = Follow(ctx, top, pointer);
  if (row->inner) st = Follow(ctx, st, row->inner);
  uint32_t count = 0, err = 0;
  // The test of textAt also keeps the subtraction for avail from wrapping.
  if (!st.Word(row->countAt, &count) || !st.Word(row->errorAt, &err) || row->textAt > st.size) return 0;
  const uint8_t* text = st.bytes + row->textAt;
  uint32_t avail = st.size - row->textAt;  // bytes of text the block holds
  uint32_t n = 0;
  if (!row->ansi) {
    // The count comes from the method's own memory, so it is limited both by the bytes the block
    // really holds and by the room in out.
    count = std::min({count, avail / 2, IME_STRING_MAX});
    std::memcpy(out, text, count * 2);
    n = count;
    // An error position outside the text leaves *error at -1, meaning none.
    if (err < n) *error = static_cast<int32_t>(err);
  } else {
    // Count and error position are bytes; a lead byte starts a two-byte character.
    count = std::min(count, avail);
    for (uint32_t at = 0; at < count && n < IME_STRING_MAX;) {
      // Turns the byte position into a character index by taking the first character that starts
      // at or after it. In four bytes forming two double-byte characters, error byte 2 becomes
      // index 1. If no character starts that late, the error stays -1.
      if (*error < 0 && at >= err) *error = static_cast<int32_t>(n);
      char bytes[3] = {static_cast<char>(text[at]), 0, 0};
      uint32_t len = 1;
      // A lead byte that is the last byte of the text has no partner and is converted alone.
      if (g_ime.leadByte[text[at]] && at + 1 < count) bytes[1] = static_cast<char>(text[at + 1]), len = 2;
      char16_t wide[2] = {};
      // A character that cannot be converted still takes one place, as a question mark, so the
      // error index keeps matching the text.
      out[n++] = OsCodePageToWide(wide, bytes, 2, g_ime.codePage) > 0 ? wide[0] : u'?';
      at += len;
    }
  }
  return n;
}

// The reading window's layout flag on the private-data path.
uint32_t PrivateReadingFlag() {
  uint32_t layout = g_ime.layout;
  if (layout == 0xE0040804u || layout == 0xE0090404u || layout == 0xE00E0804u) return 1;
  if (g_ime.language != IME_LANG_TRADITIONAL) return 1;
  // Major and minor are packed so that versions compare as one number: 5.0 is 0x500 and reads the
  // first key, while 5.1 is 0x501 and reads the second.
  uint32_t v = g_ime.versionMajor << 8 | g_ime.versionMinor;
  const wchar* path = v < 0x501 ? u"software\\microsoft\\windows\\currentversion\\TINTLGNT"
                                : u"software\\microsoft\\windows\\currentversion\\MSTCIPH";
  HostRegKey* key = nullptr;
  // Stays zero when the key cannot be opened, and ImeKeyboardMappingFlag answers 0 for that.
  wchar first[2] = {};
  if (HostRegOpenKey(HostRegRootKey(HOST_REG_USER), path, HOST_REG_READ, false, &key) == HOST_REG_OK) {
    HostRegGetString(key, u"keyboard mapping", first, 2);
    HostRegCloseKey(key);
  }
  return ImeKeyboardMappingFlag(g_ime.versionMajor, g_ime.versionMinor, first[0]);
}

// IMN_PRIVATE: the reading of an old method, and whether the notification is
// the method's reading one.
uint32_t HandlePrivate(ImeWin win, intptr_t lParam, uint8_t** block) {
  // The block and the answer are independent. A reading can be handed over while the answer is 0,
  // in which case HookMessage stores the block and still passes the notification on.
  if (!g_ime.oldMethod) return 0;
  uintptr_t ctx = Ops().getContext ? Ops().getContext(win) : 0;
  if (!ctx) return 0;
  // While a candidate list is open no reading block is built, but the notification is still
  // classified below.
  if (!g_ime.candidatesOpen) {
    char16_t text[IME_STRING_MAX] = {};
    int32_t error = -1;
    uint32_t n = 0, flag = 1;
    if ((g_ime.readingEntries & HOST_IME_HAS_READING) && Ops().readingString) {
      uint32_t vertical = 0;
      // The first call has no buffer and asks for the length, which is capped at the size of text.
      // The answer of the second call is capped again, since it decides how many characters are
      // copied into the block.
      uint32_t want = std::min(Ops().readingString(ctx, 0, nullptr, nullptr, nullptr), IME_STRING_MAX);
      n = std::min(Ops().readingString(ctx, want, text, &error, &vertical), want);
      if (error < 0 || static_cast<uint32_t>(error) >= n) error = -1;
      flag = !vertical;
    } else {
      n = ReadPrivateReading(ctx, text, &error);
      flag = PrivateReadingFlag();
    }
    uint32_t size = 0;
    *block = ImeBuildReadingBlock(flag, text, n, error, &size);
  }
  // Decides only whether this notification is the method's own reading one. The two version ranges
  // use different numbers, and a method outside both gets 0 even if its reading was read above.
  uint32_t v = g_ime.versionMajor << 8 | g_ime.versionMinor;
  if (v >= 0x401 && v <= 0x404) return lParam == 1 || lParam == 2;
  if (v >= 0x500 && v <= 0x600)
    return lParam == 16 || lParam == 17 || lParam == 26 || lParam == 27 || lParam == 28;
  return 0;
}

// Whether a typed character goes to an open Simplified Chinese method.
bool SimplifiedTakesChar(ImeWin win, uint32_t ch) {
  // The remapped id, unlike the plain layout id used for candidates and status. It distinguishes
  // methods by file name.
  uint32_t id = g_ime.version.id;
  if (g_ime.layout < IME_LAYOUT_IS_METHOD || g_ime.oldMethod || id == 0x21 || id == 0x22) return false;
  if (HostKeyIsDown(VK_SHIFT)) return false;
  // Adding 64 turns these characters into the keypad's virtual keys: '+' is 43 and keypad plus is
  // 107. This separates a keypad operator from the same character typed on the main keys.
  bool keypadOperator = ch >= 42 && ch <= 47 && HostKeyIsDown(ch + 64);
  if (id == 4) {
    if (keypadOperator) return false;
    // With caps lock on, this method takes the character without its open status or mode being
    // asked.
    if (HostKeyIsToggled(VK_CAPITAL)) return true;
  } else if (id == 5) {
    // The keypad digits lie 48 above their characters: '5' is 53 and its keypad key is 101.
    if (keypadOperator || (ch >= '0' && ch <= '9' && HostKeyIsDown(ch + 48))) return false;
  }
  uintptr_t ctx = Ops().getContext ? Ops().getContext(win) : 0;
  if (!ctx) return false;
  uint32_t open = Ops().openStatus ? Ops().openStatus(ctx) : 0;
  uint32_t mode = Ops().conversionMode ? Ops().conversionMode(ctx) : 0;
  return open && mode != 0x500;
}

uint32_t HandleNotify(ImeWin win, uintptr_t code, intptr_t lParam, uint8_t** block) {
  switch (code) {
    case IMN_CLOSESTATUSWINDOW: case IMN_OPENSTATUSWINDOW:
    case IMN_SETCONVERSIONMODE: case IMN_SETOPENSTATUS:
      return IsPopup(win);
    case IMN_CHANGECANDIDATE: case IMN_OPENCANDIDATE:
      return HandleCandidates(win, lParam, block);
    case IMN_CLOSECANDIDATE:
      if (lParam != 1) return 0;
      g_ime.candidatesOpen = false;
      // Closing the list counts as handled except for the Simplified method with id 16, where the
      // notification is passed on. candidatesOpen is cleared in both cases.
      return !(g_ime.language == IME_LANG_SIMPLIFIED && ImeId(g_ime.layout) == 16);
    case IMN_PRIVATE:
      return HandlePrivate(win, lParam, block);
    default:
      return 1;
  }
}

// Commands have no message to take a window from, so they act on the context of the attached one.
// Without a context or the entry the command answers 0.
uint32_t Notify(uint32_t action, uint32_t index, uint32_t value) {
  uintptr_t ctx = Ops().getContext ? Ops().getContext(g_ime.win) : 0;
  if (!ctx || !Ops().notify) return 0;
  return Ops().notify(ctx, action, index, value);
}

void SendKey(uint32_t vk) {
  uint32_t scan = HostKeyVkToScan(vk);
  HostInjectKey(g_ime.win, scan, true, true);
  HostInjectKey(g_ime.win, scan, true, false);
}

// ---- The platform input layer's hooks ----------------------------------------------

// Wraps `size` bytes of a layer block into the input record's attachment and
// frees the block.
OsInputAttached* Attach(uint8_t* block, uint32_t size) {
  // The size is not checked against the block and has to be its true length. Reading and
  // composition blocks carry it in their headers, and candidate blocks have one fixed size.
  if (!block) return nullptr;
  auto* a = static_cast<OsInputAttached*>(MEMALLOC(sizeof(OsInputAttached) + size, 0));
  a->size = size;
  std::memcpy(a->bytes, block, size);
  MemFree(block);
  return a;
}

// The second header word is the character count, as ImeBuildReadingBlock wrote it. Three
// characters give 16 + 12 = 28 bytes.
uint32_t ReadingSize(const uint8_t* block) {
  uint32_t count;
  std::memcpy(&count, block + 4, 4);
  return 16 + count * 4;
}

// Answers the opposite of ImeHandleWindowMessage: true lets the message go on to the window
// procedure. A block waits in its slot for HookTranslate, and if another arrives first the older
// one is freed, so just the latest is delivered.
bool HookMessage(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  uint8_t* block = nullptr;
  uint32_t handled = ImeHandleWindowMessage(win, message, wParam, lParam, &block);
  if (block) {
    bool reading = message == IME_WM_NOTIFY && wParam == IMN_PRIVATE;
    uint8_t*& slot = reading ? g_ime.pendingReading : g_ime.pendingCandidates;
    MemFree(slot);
    slot = block;
  }
  return !handled;
}

bool HookEatsKey(const OsMsgRecord* msg) { return ImeFilterKeyMessage(msg->win, msg->message, msg->wParam); }

void SetStatus(OsInputRecord* out) {
  ImeStatus s = ImeCurrentStatus();
  *out = {8, static_cast<int32_t>(s.path), static_cast<int32_t>(s.open), static_cast<int32_t>(s.language), 0,
          nullptr};
}

// Answers 1 when out holds a record to deliver and 0 when the message yields none. Blocks that
// arrive in lParam pass into this function's ownership: Attach copies and frees them, so each such
// message may be translated only once.
int HookTranslate(const OsMsgRecord* msg, OsInputRecord* out) {
  uint32_t size = 0;
  switch (msg->message) {
    case IME_WM_COMPOSITION:
    case IME_WM_ENDCOMPOSITION:
      if (!g_ime.state) return 0;
      // The composition ends here and not in the window message handler, which merely marks the
      // message as handled. The snapshot must follow the reset so that it shows the composition as
      // over.
      if (msg->message == IME_WM_ENDCOMPOSITION) ImeStateReset(g_ime.state);
      out->kind = 12;
      { uint8_t* b = ImeStateSnapshot(g_ime.state, &size); out->attached = Attach(b, size); }
      return 1;
    case IME_WM_INPUTLANGCHANGE:
      if (g_ime.path != 0) return 0;  // text services report their own status
      SetStatus(out);
      return 1;
    case IME_WM_SETCONTEXT:
      // A zero wParam means the window is losing activation, so no status is reported.
      if (!msg->wParam) return 0;
      SetStatus(out);
      return 1;
    case IME_WM_NOTIFY:
      switch (msg->wParam) {
        case IMN_CHANGECANDIDATE: case IMN_OPENCANDIDATE:
          // Nothing is pending when the list could not be read or was not list 0.
          if (!g_ime.pendingCandidates) return 0;
          out->kind = msg->wParam == IMN_CHANGECANDIDATE ? 4 : 5;
          out->attached = Attach(g_ime.pendingCandidates, IME_CANDIDATE_BLOCK);
          // Attach has freed the block, so the slot must be cleared or the next notification would
          // free it again.
          g_ime.pendingCandidates = nullptr;
          return 1;
        case IMN_CLOSECANDIDATE: out->kind = 6; return 1;
        case IMN_PRIVATE: {
          uint8_t* b = g_ime.pendingReading;
          if (!b) return 0;
          g_ime.pendingReading = nullptr;
          out->kind = 9;
          out->attached = Attach(b, ReadingSize(b));
          return 1;
        }
        case IMN_SETCONVERSIONMODE: case IMN_SETOPENSTATUS: SetStatus(out); return 1;
        default: return 0;
      }
    case 0x8004: {  // a ready record
      auto* rec = reinterpret_cast<OsInputRecord*>(msg->lParam);
      if (!rec) return 0;
      *out = *rec;
      // Frees just the carrier. The attachment pointer was copied with the record and now belongs
      // to out.
      MemFree(rec);
      return 1;
    }
    case 0x8005: {
      auto* b = reinterpret_cast<uint8_t*>(msg->lParam);
      if (!b) return 0;
      uint32_t words[2];
      // The words at bytes 24 and 28 are the text and run sizes, in the layout ImeStateSnapshot
      // writes. Three characters and one run give 8 and 12, so 52 bytes in all with the header.
      std::memcpy(words, b + 24, 8);
      out->kind = 12;
      out->attached = Attach(b, 32 + words[0] + words[1]);
      return 1;
    }
    case 0x8006: case 0x8007: {
      auto* b = reinterpret_cast<uint8_t*>(msg->lParam);
      if (!b) return 0;
      out->kind = msg->message == 0x8006 ? 5 : 4;
      out->attached = Attach(b, IME_CANDIDATE_BLOCK);
      return 1;
    }
    case 0x8008: out->kind = 6; return 1;
    case 0x800A: out->kind = 10; return 1;
    case 0x8009:
    case IME_MSG_READING: {
      auto* b = reinterpret_cast<uint8_t*>(msg->lParam);
      if (!b) return 0;
      out->kind = 9;
      out->attached = Attach(b, ReadingSize(b));
      return 1;
    }
    default:
      return 0;
  }
}

void HookFocus(bool restore) { restore ? ImeRestoreLanguageBar() : ImeHideLanguageBar(); }

const OsImeLayer g_hooks = {HookMessage, HookEatsKey, HookTranslate, HookFocus};

// The graphics back end reaches the layer through its table.
uintptr_t ProcInitialize() { return reinterpret_cast<uintptr_t>(ImeInitialize()); }
void ProcAttach(uintptr_t, HWin win) { ImeAttachWindow(win); }
void ProcDetach(uintptr_t, HWin win) { ImeDetachWindow(win); }
// The commands share one signature for the table. The handle and window are ignored, because the
// layer has a single g_ime that already knows its window.
uint32_t Cmd0(uintptr_t, HWin, uint32_t, uint32_t) { return ImeDisable(); }
uint32_t Cmd1(uintptr_t, HWin, uint32_t, uint32_t) { return ImeEnable(); }
uint32_t Cmd2(uintptr_t, HWin, uint32_t a, uint32_t) { return ImeCloseCandidates(a); }
uint32_t Cmd3(uintptr_t, HWin, uint32_t a, uint32_t b) { return ImeSelectCandidate(a, b); }
uint32_t Cmd4(uintptr_t, HWin, uint32_t a, uint32_t b) { return ImeSelectCandidatePage(a, b); }
uint32_t Cmd5(uintptr_t, HWin, uint32_t, uint32_t) { return ImeCancelComposition(); }
uint32_t Cmd6(uintptr_t, HWin, uint32_t, uint32_t) { return ImeCompleteComposition(); }

}  // namespace

void ImeFillGraphicsTable() {
  g_dx9Ime.initialize = ProcInitialize;
  g_dx9Ime.attachWindow = ProcAttach;
  g_dx9Ime.detachWindow = ProcDetach;
  g_dx9Ime.command[0] = Cmd0;
  g_dx9Ime.command[1] = Cmd1;
  g_dx9Ime.command[2] = Cmd2;
  g_dx9Ime.command[3] = Cmd3;
  g_dx9Ime.command[4] = Cmd4;
  g_dx9Ime.command[5] = Cmd5;
  g_dx9Ime.command[6] = Cmd6;
  g_dx9Ime.setFullScreen = [](uintptr_t, int fullScreen) { ImeSetFullScreen(fullScreen); };
}

namespace {
// The initialiser exists for its side effect: it fills the table during static initialisation, so
// no start-up code has to call the function.
const bool g_filled = (ImeFillGraphicsTable(), true);
}  // namespace

// ---- The mirror --------------------------------------------------------------------

void ImeStateSetText(ImeState* st, const char16_t* text, uint32_t count) {
  if (!st) return;
  // Null text counts as empty whatever the count. The marks are left as they are and may lie past
  // the new end, which is why HandleComposition clamps them.
  st->text.assign(text, text + (text ? count : 0));
}

void ImeStateSetSelection(ImeState* st, uint32_t caret, uint32_t start, uint32_t end) {
  if (!st) return;
  // Selection and composition share the same two marks, so the first composition string replaces
  // whatever was selected.
  st->caret = caret;
  st->compStart = start;
  st->compEnd = end;
}

void ImeStateReset(ImeState* st) {
  if (!st) return;
  // Text, caret and marks are kept, so the last written characters stay in the mirror and the next
  // composition begins at the same marks.
  st->composing = 0;
  st->korean = 0;
  st->runCount = 0;
}

uint8_t* ImeStateSnapshot(const ImeState* st, uint32_t* size) {
  // Includes the terminator. Two characters and one run give 6 + 12 bytes after the 32-byte
  // header, 50 in total. The state must not be null.
  uint32_t textBytes = static_cast<uint32_t>(st->text.size() + 1) * 2;
  uint32_t runBytes = st->runCount * 12;
  *size = 32 + textBytes + runBytes;
  auto* b = static_cast<uint8_t*>(MEMALLOC(*size, MEM_FLAG_ZERO));
  uint32_t head[8] = {st->compStart, st->compEnd, st->caret, st->composing,
                      st->korean, st->runCount, textBytes, runBytes};
  std::memcpy(b, head, 32);
  // Copies the characters alone; the terminator is already there because the block was allocated
  // zeroed.
  if (!st->text.empty()) std::memcpy(b + 32, st->text.data(), textBytes - 2);
  std::memcpy(b + 32 + textBytes, st->runs, runBytes);
  return b;
}

// ---- Layouts, status and keys ------------------------------------------------------

uint32_t ImeLanguageClass(uint32_t layout) {
  // The low 10 bits of the language are its primary part and the rest its variant. 0x0404 splits
  // into 4 and 1, Traditional, and 0x0804 into 4 and 2, Simplified. 0x0C04 has variant 3 and is
  // classed as other, although ImeLayoutCodePage still gives it 950.
  uint32_t lang = layout & 0xFFFF, primary = lang & 0x3FF, sub = lang >> 10;
  if (primary == 4) return sub == 1 ? IME_LANG_TRADITIONAL : sub == 2 ? IME_LANG_SIMPLIFIED : IME_LANG_OTHER;
  if (primary == 0x11) return IME_LANG_JAPANESE;
  if (primary == 0x12) return IME_LANG_KOREAN;
  return IME_LANG_OTHER;
}

uint32_t ImeLayoutFlagA(uint32_t language, uint32_t previous, bool oldMethod) {
  switch (language) {
    case IME_LANG_KOREAN: return 0;
    case IME_LANG_SIMPLIFIED: return oldMethod ? 0 : 1;
    case IME_LANG_TRADITIONAL: case IME_LANG_JAPANESE: return 1;
    default: return previous;
  }
}

uint32_t ImeLayoutFlagB(uint32_t layout) {
  return ImeLanguageClass(layout) == IME_LANG_TRADITIONAL && ImeId(layout) == 6 ? 0 : 1;
}

uint32_t ImeOpenValue(uint32_t language, uint32_t id, uint32_t open, uint32_t mode) {
  bool chinese = language == IME_LANG_TRADITIONAL || language == IME_LANG_SIMPLIFIED;
  // The range test relies on the order of the enum, with Korean, Traditional and Simplified as 1
  // to 3. For these an open method that is not in native mode counts as closed; Japanese is
  // exempt.
  if (language >= IME_LANG_KOREAN && language <= IME_LANG_SIMPLIFIED && !(mode & IME_CMODE_NATIVE)) open = 0;
  if (!open) return 0;
  if (!chinese) return 1;
  uint32_t number = 0;
  if (language == IME_LANG_TRADITIONAL) {
    number = id >= 1 && id <= 9 ? id : (id == 31 || id == 32) ? id - 21 : 0;
  } else {
    number = id >= 1 && id <= 5 ? id : id == 14 ? 6 : id == 16 ? 4 : id == 33 ? 7 : id == 34 ? 8 : 0;
  }
  // The upper half carries the method's number and the lower half is 1 for open. Traditional id 31
  // becomes number 10 and gives 0xA0001, and an id without a number gives plain 1.
  return (number << 16) + 1;
}

bool ImeKeyTableHas(bool ctrl, bool shift, uint32_t vk) {
  static constexpr uint8_t kTable[19][3] = {
      {1, 0, 8},   {1, 0, 56},  {1, 0, 89},  {1, 0, 32},  {1, 0, 46},  {0, 0, 93},  {0, 0, 113},
      {0, 0, 114}, {0, 0, 115}, {0, 0, 116}, {0, 1, 117}, {1, 0, 118}, {0, 1, 118}, {0, 1, 119},
      {1, 0, 120}, {1, 0, 121}, {1, 1, 121}, {1, 0, 122}, {1, 0, 123}};
  for (const auto& row : kTable) {
    // The modifiers must match exactly. Key 121 is listed with control both with and without
    // shift, but key 120 with control alone, so control, shift and 120 together do not match.
    if (row[0] == ctrl && row[1] == shift && row[2] == vk) return true;
  }
  return false;
}

// ---- Old input methods -------------------------------------------------------------

namespace {
bool SameIgnoringCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
    // Both strings ended together, so they are equal even if n is larger. When n is shorter than
    // the strings, only that prefix is compared.
    if (!x) return true;
  }
  return true;
}
}  // namespace

uint32_t ImeRemapId(uint32_t id, const char* fileName) {
  static constexpr struct {
    const char* name;
    uint32_t id;
  } kNames[] = {{"winabc.ime", 0x10}, {"chenhu4.ime", 0x20}, {"pyjj4.ime", 0x21},
                {"unispim.ime", 0x22}, {"unispim5.ime", 0x22}};
  if (id <= 5 || !fileName) return id;
  for (const auto& n : kNames) {
    // Only the first five characters count, so other releases of a method match as well: a file
    // named unispim2.ime also gets 0x22.
    if (SameIgnoringCase(fileName, n.name, 5)) return n.id;
  }
  return id;
}

bool ImeIsOldMethod(uint32_t language, uint32_t id, const ImeMethodFile& file) {
  if ((language != IME_LANG_TRADITIONAL && language != IME_LANG_SIMPLIFIED) || !id) return false;
  // A file that offers the reading entry is accepted whatever its name and version, which is why
  // the entries must be known before the version is judged.
  if (file.hasReadingEntry) return true;
  static constexpr const char* kFiles[] = {"TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME",
                                           "PINTLGNT.IME", "MSSCIPYA.IME", "IMSC40W.IME"};
  bool known = false;
  // 13 characters cover the longest of these names with its terminator, so here the whole name
  // must match, unlike the prefix test in ImeRemapId.
  for (const char* f : kFiles) known = known || (file.fileName && SameIgnoringCase(file.fileName, f, 13));
  if (!known || file.versionBytes > 8192) return false;
  uint32_t v = file.major << 8 | file.minor;
  if (language == IME_LANG_TRADITIONAL)
    return v == 0x402 || v == 0x403 || v == 0x404 || v == 0x500 || v == 0x501 || v == 0x502 || v == 0x600;
  return v == 0x401 || v == 0x402 || v == 0x503 || v == 0x600;
}

uint32_t ImeLayoutCodePage(uint32_t layout) {
  switch (layout & 0xFFFF) {
    case 0x0404: case 0x0C04: case 0x1404: return 950;
    case 0x0804: case 0x1004: return 936;
    case 0x0411: return 932;
    case 0x0412: return 949;
    default: return 1252;
  }
}

uint32_t ImeKeyboardMappingFlag(uint32_t major, uint32_t minor, char16_t first) {
  uint32_t v = major << 8 | minor;
  if (first == u'"' || first == u'#') return 1;
  return v >= 0x501 && first == u'$' ? 1 : 0;
}

ImeVersionRecord ImeCurrentVersion() { return g_ime.version; }

// ---- Blocks ------------------------------------------------------------------------

uint8_t* ImeBuildCandidateBlock(const ImeCandidateInput& in) {
  uint32_t first = 0, strings = 0, pageSize = 0;
  if (in.language == IME_LANG_SIMPLIFIED && (in.oldMethod || in.imeId == 4)) {
    // Pages by length: a page ends once its characters pass 9, or at 10
    // strings so that empty candidates cannot overflow the block.
    uint32_t chars = 0;
    // Walks the pages from the first candidate until it has closed the one holding the selection.
    // With candidates of 4 characters each, a page closes at 12 characters, after three strings.
    // For selection 4 the second page is built: first is 3 and strings is 3.
    for (uint32_t i = 0; i < in.count; i++) {
      if (chars > 9 || strings == IME_CANDIDATE_PAGE_MAX) {
        // The page just closed holds the selection, so first and strings already describe it.
        if (in.selection < i) break;
        first = i;
        chars = strings = 0;
      }
      chars += CandidateLength(in.strings ? in.strings[i] : nullptr);
      strings++;
    }
    pageSize = strings;
  } else {
    pageSize = std::min(in.pageSize, IME_CANDIDATE_PAGE_MAX);
    first = in.pageStart;
    // Aligns the page to the selection instead of the reported start. Selection 23 with pages of 9
    // gives 23 / 9 * 9 = 18. The test of pageSize prevents a division by zero.
    if (in.language == IME_LANG_JAPANESE && in.selection != in.pageStart && pageSize)
      first = in.selection / pageSize * pageSize;
    // A start at or past the end gives no strings, and the test also keeps the subtraction from
    // wrapping.
    strings = first < in.count ? std::min(pageSize, in.count - first) : 0;
  }
  int32_t selected = static_cast<int32_t>(in.selection);
  // These methods get -1, no selected entry. For the others the index counts from the start of the
  // whole list, not from the page.
  if (in.language == IME_LANG_KOREAN ||
      ((in.language == IME_LANG_TRADITIONAL || in.language == IME_LANG_SIMPLIFIED) && !in.oldMethod))
    selected = -1;

  // The fixed size fits the worst case exactly: 32 bytes of header and ten strings of 255
  // characters with their terminators, 10 * 512 = 5120.
  auto* b = static_cast<uint8_t*>(MEMALLOC(IME_CANDIDATE_BLOCK, MEM_FLAG_ZERO));
  uint32_t at = 32;
  for (uint32_t i = 0; i < strings; i++) {
    const char16_t* s = in.strings ? in.strings[first + i] : nullptr;
    uint32_t n = CandidateLength(s);
    if (n) std::memcpy(b + at, s, n * 2);
    // Steps over the terminator, which the zeroed block already holds. A missing string thus still
    // occupies one empty entry.
    at += (n + 1) * 2;
  }
  uint32_t head[8] = {in.flagA, in.count, in.flagB, static_cast<uint32_t>(selected),
                      first, pageSize, strings, at - 32};
  std::memcpy(b, head, 32);
  return b;
}

uint8_t* ImeBuildReadingBlock(uint32_t layoutFlag, const char16_t* text, uint32_t count, int32_t error,
                              uint32_t* size) {
  count = std::min(count, IME_STRING_MAX);
  *size = 16 + count * 4;
  auto* b = static_cast<uint8_t*>(MEMALLOC(*size, MEM_FLAG_ZERO));
  uint32_t head[4] = {layoutFlag, count, static_cast<uint32_t>(error), count * 4};
  std::memcpy(b, head, 16);
  // Each character fills the lower half of a 4-byte cell, and the upper half stays zero from the
  // allocation.
  for (uint32_t i = 0; i < count; i++) std::memcpy(b + 16 + i * 4, &text[i], 2);
  return b;
}

// ---- Module operations -------------------------------------------------------------

uint32_t ImeLoadImm32() {
  g_ime.immLoaded = true;
  return 1;
}

uint32_t ImeLoadReadingDll() {
  // The old file has to go first, since the load below overwrites the entries and the flag that
  // track it.
  UnloadMethodFile();
  uint32_t layout = Ops().keyboardLayout ? Ops().keyboardLayout() : 0;
  char name[260] = {};
  uint32_t n = MethodFileName(layout, name);
  if (n && Ops().loadMethodFile) {
    g_ime.readingEntries = Ops().loadMethodFile(name);
    g_ime.methodFileLoaded = true;
  }
  // Recognition depends on the reading entry: ask again.
  g_ime.versionKnown = false;
  return g_ime.readingEntries;
}

uint32_t ImeShowReadingWindow(bool show) {
  if (!(g_ime.readingEntries & HOST_IME_HAS_SHOW_READING) || !Ops().showReadingWindow) return 0;
  uintptr_t ctx = Ops().getContext ? Ops().getContext(g_ime.win) : 0;
  return Ops().showReadingWindow(ctx, show);
}

bool ImePeekMessage(OsMsgRecord* out, bool remove) {
  HostMsg msg;
  if (!HostPeekMessage(&msg, remove)) return false;
  *out = {msg.win, msg.message, msg.wParam, msg.lParam, 0};
  return true;
}

namespace {

// The manager's path for the window: its own context saved, a private one made.
void SaveContexts() {
  // Does nothing without a window, because ImeInitialize chooses the path before one is attached.
  // Repeating it would save the layer's own association as the window's, hence the flag.
  if (g_ime.contextsSaved || !g_ime.win) return;
  g_ime.windowContext = Ops().associate ? Ops().associate(g_ime.win, 0) : 0;
  g_ime.privateContext = Ops().createContext ? Ops().createContext() : 0;
  g_ime.contextsSaved = true;
}

void RestoreContexts() {
  if (!g_ime.contextsSaved) return;
  // The window gets its own context back before the private one is destroyed, so it is not left
  // with a context that no longer exists.
  if (Ops().associate) Ops().associate(g_ime.win, g_ime.windowContext);
  if (g_ime.privateContext && Ops().destroyContext) Ops().destroyContext(g_ime.privateContext);
  g_ime.privateContext = g_ime.windowContext = 0;
  g_ime.contextsSaved = false;
}

void SwitchToTextServices() {
  // The manager's resources are released only when leaving its path. A language change within text
  // services just sets the focus again.
  if (g_ime.path == 0) {
    RestoreContexts();
    UnloadMethodFile();
  }
  g_ime.path = 1;
  g_ime.inputEnabled ? CtfFocusTextStore() : CtfFocusEmptyDocument();
}

void SwitchToManager() {
  // Must precede SaveContexts. If the layer started on text services the entries are not loaded
  // yet, and saving would find no calls to make.
  ImeLoadImm32();
  if (g_ime.path == 1) {
    g_ime.path = 0;
    SaveContexts();
    // SaveContexts leaves the window without a context, so input that was enabled on the other
    // path has to be given the new private one here.
    if (g_ime.inputEnabled && Ops().associate) Ops().associate(g_ime.win, g_ime.privateContext);
  }
}

}  // namespace

void ImePost(uintptr_t win, uint32_t message, uintptr_t wParam, intptr_t lParam) { g_post(win, message, wParam, lParam); }

ImeState* ImeInitialize() {
  bool textServices = CtfStartup();
  uint32_t layout = CurrentLayout();
  // Text services need both a successful start and a plain keyboard layout. 0x04110411 qualifies,
  // while 0xE0040804 names an input method and goes to the manager.
  g_ime.path = textServices && layout < IME_LAYOUT_IS_METHOD ? 1 : 0;
  if (g_ime.path == 0) {
    ImeLoadImm32();
    if (!textServices) {
      if (Ops().disableTextFrameService) Ops().disableTextFrameService(0xFFFFFFFFu);
      uint32_t toolbar = Ops().hideToolbar ? Ops().hideToolbar() : 0;
      g_ime.toolbarSaved = (toolbar & 1) != 0;
      g_ime.toolbarState = toolbar;
      // When the lowest bit is clear the hiding is undone at once, and ImeHideLanguageBar and
      // ImeRestoreLanguageBar then leave the toolbar alone.
      if (!g_ime.toolbarSaved && Ops().restoreToolbar) Ops().restoreToolbar(toolbar);
    }
    // Comes before UpdateLanguage, whose recognition of old methods reads the entries found here.
    ImeLoadReadingDll();
  }
  UpdateLanguage(layout);
  if (!g_ime.state) g_ime.state = new ImeState();
  OsInputSetImeLayer(&g_hooks);
  return g_ime.state;
}

void ImeAttachWindow(ImeWin win) {
  g_ime.win = win;
  CtfAttach(win);
  // The window has to be stored first, because SaveContexts works on g_ime.win. On the
  // text-services path saving waits until SwitchToManager.
  if (g_ime.path == 0) SaveContexts();
}

void ImeDetachWindow(ImeWin win) {
  g_ime.win = win;
  // This and the other calls through Ops() must come before g_ime is reset, as the reset clears
  // immLoaded and the entries then answer nothing.
  RestoreContexts();
  CtfShutdown();
  delete g_ime.state;
  MemFree(g_ime.pendingCandidates);
  MemFree(g_ime.pendingReading);
  OsInputSetImeLayer(nullptr);
  if (g_ime.toolbarSaved && Ops().restoreToolbar) Ops().restoreToolbar(g_ime.toolbarState);
  UnloadMethodFile();
  g_ime = ImeModule();  // the manager's entries unloaded with the rest
}

uint32_t ImeHandleWindowMessage(ImeWin win, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                uint8_t** block) {
  *block = nullptr;
  // Handled before the path test below, because a language change is what moves the layer from one
  // path to the other. If the manager's path results, the message continues to its own case in the
  // switch.
  if (message == IME_WM_INPUTLANGCHANGE) {
    uint32_t layout = CurrentLayout();
    if (CtfAvailable() && layout < 0xE0000000u) {
      SwitchToTextServices();
      UpdateLanguage(layout);
      return 1;
    }
    SwitchToManager();
  }
  if (g_ime.path != 0) return 0;  // text services handle their own
  switch (message) {
    case IME_WM_CHAR:
      // The posted copy is an addition: the answer stays 0 and the window procedure still receives
      // the character.
      if (g_ime.language == IME_LANG_SIMPLIFIED && SimplifiedTakesChar(win, static_cast<uint32_t>(wParam)))
        g_post(win, IME_MSG_CHAR, wParam, lParam);
      return 0;
    case IME_WM_INPUTLANGCHANGE:
      ImeLoadReadingDll();
      UpdateLanguage(CurrentLayout());
      // Needs the entries loaded two lines above, and hides the method's own window.
      ImeShowReadingWindow(false);
      return 1;
    case IME_WM_STARTCOMPOSITION: case IME_WM_ENDCOMPOSITION:
      // Handled without further work, so the default procedure does not open the system's
      // composition window.
      return 1;
    case IME_WM_COMPOSITION:
      // A change of cursor or attributes alone leaves the mirror as it is but still counts as
      // handled.
      if (!(lParam & (HOST_IME_RESULT_STR | HOST_IME_COMP_STR))) return 1;
      return HandleComposition(win, lParam);
    case IME_WM_SETCONTEXT:
      return IsPopup(win);
    case IME_WM_NOTIFY:
      return HandleNotify(win, wParam, lParam, block);
    default:
      return 0;
  }
}

bool ImeFilterKeyMessage(ImeWin win, uint32_t message, uintptr_t wParam) {
  if (g_ime.path != 0) {
    bool down = message == IME_WM_KEYDOWN || message == IME_WM_SYSKEYDOWN;
    // The key-up messages are numbered one above their key-down messages.
    bool up = message == IME_WM_KEYDOWN + 1 || message == IME_WM_SYSKEYDOWN + 1;
    return (down || up) && CtfFilterKey(down, static_cast<uint32_t>(wParam));
  }
  // On the manager's path a key the input method has taken arrives as this placeholder. The real
  // key is asked for separately and checked against the table together with the modifiers.
  if ((message != IME_WM_KEYDOWN && message != IME_WM_SYSKEYDOWN) || wParam != IME_VK_PROCESSKEY) return false;
  uint32_t vk = Ops().virtualKey ? Ops().virtualKey(win) : 0;
  return vk && ImeKeyTableHas(HostKeyIsDown(VK_CONTROL), HostKeyIsDown(VK_SHIFT), vk);
}

void ImeSendPageDown() { SendKey(VK_NEXT); }
void ImeSendPageUp() { SendKey(VK_PRIOR); }

void ImeHideLanguageBar() {
  // Text services have no toolbar to hide here; their focus is set again according to
  // inputEnabled. ImeRestoreLanguageBar does nothing on that path.
  if (g_ime.path != 0) {
    g_ime.inputEnabled ? CtfFocusTextStore() : CtfFocusEmptyDocument();
    return;
  }
  if (g_ime.toolbarSaved && Ops().hideToolbar) Ops().hideToolbar();
}

void ImeRestoreLanguageBar() {
  if (g_ime.path == 0 && g_ime.toolbarSaved && Ops().restoreToolbar) Ops().restoreToolbar(g_ime.toolbarState);
}

ImeStatus ImeCurrentStatus() {
  // On the text-services path the open value is always 0 here.
  if (g_ime.path != 0) return {1, 0, g_ime.language};
  uintptr_t ctx = Ops().getContext ? Ops().getContext(g_ime.win) : 0;
  uint32_t open = ctx && Ops().openStatus ? Ops().openStatus(ctx) : 0;
  uint32_t mode = ctx && Ops().conversionMode ? Ops().conversionMode(ctx) : 0;
  return {0, ImeOpenValue(g_ime.language, ImeId(g_ime.layout), open, mode), g_ime.language};
}

uint32_t ImeCurrentLanguage() { return g_ime.language; }

uint32_t ImeDisable() {
  // Recorded before anything can fail, because the path switches and ImeHideLanguageBar read it to
  // choose what to focus or associate.
  g_ime.inputEnabled = false;
  if (g_ime.path != 0) {
    CtfFocusEmptyDocument();
    return 1;
  }
  if (!Ops().associate) return 0;
  Ops().associate(g_ime.win, 0);
  return 1;
}

uint32_t ImeEnable() {
  g_ime.inputEnabled = true;
  if (g_ime.path != 0) {
    CtfFocusTextStore();
    return 1;
  }
  if (!Ops().associate) return 0;
  // Gives the window the layer's private context, not its original one, which stays saved until
  // RestoreContexts.
  Ops().associate(g_ime.win, g_ime.privateContext);
  return 1;
}

uint32_t ImeCloseCandidates(uint32_t index) {
  // The text-services path has no use for the index and reports success without a result from the
  // call.
  if (g_ime.path != 0) return CtfCloseCandidates(), 1;
  return Notify(HOST_IME_NI_CLOSE_CANDIDATE, index, 0);
}
uint32_t ImeSelectCandidate(uint32_t index, uint32_t candidate) {
  if (g_ime.path != 0) return CtfSelectCandidate(candidate), 1;
  return Notify(HOST_IME_NI_SELECT_CANDIDATE, index, candidate);
}
uint32_t ImeSelectCandidatePage(uint32_t index, uint32_t pageStart) {
  if (g_ime.path != 0) return 0;
  // Selects the first candidate of the page before moving the page there. The result of this step
  // is dropped, and the page change alone decides the answer.
  Notify(HOST_IME_NI_SELECT_CANDIDATE, index, pageStart);
  return Notify(HOST_IME_NI_SET_PAGE_START, index, pageStart);
}
uint32_t ImeCancelComposition() {
  if (g_ime.path != 0) return CtfTerminateComposition(), 1;
  return Notify(HOST_IME_NI_COMPOSITION_STR, HOST_IME_CPS_CANCEL, 0);
}
uint32_t ImeCompleteComposition() {
  // Text services end the composition in the same way for cancel and complete; only the manager
  // distinguishes the two.
  if (g_ime.path != 0) return CtfTerminateComposition(), 1;
  return Notify(HOST_IME_NI_COMPOSITION_STR, HOST_IME_CPS_COMPLETE, 0);
}

void ImeSetEditText(const char16_t* text, uint32_t count) {
  if (g_ime.path != 0) CtfSetText(text, count);
  else ImeStateSetText(g_ime.state, text, count);
}
void ImeSetEditSelection(uint32_t caret, uint32_t start, uint32_t end) {
  if (g_ime.path != 0) CtfSetSelection(caret, start, end);
  else ImeStateSetSelection(g_ime.state, caret, start, end);
}
void ImeSetEditRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // The manager's path does not use the rectangle, so it is dropped there.
  if (g_ime.path != 0) CtfSetTextRect(left, top, right, bottom);
}

void ImeSetPostHook(void (*post)(ImeWin, uint32_t, uintptr_t, intptr_t)) { g_post = post ? post : PostToInput; }
