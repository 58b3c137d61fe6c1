// The input-method layer over the scripted input-method back end: the text
// mirror under compositions, the candidate and status blocks, the key filter,
// the message table and the commands reached through the graphics back end.
#include "Base/rtl/MemApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Frame/ImeApi.h"
#include "Host/Ime/HostImeApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/fixtures/ScratchRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Calls the input-method layer directly and checks its return values, the ImeState mirror, the
// messages it posts and the raw bytes of its blocks. Most tests fill the script, call Start, and
// then pass window messages through Send, which returns the handled flag and can hand the built
// buffer to a Block. The post hook diverts posted messages into g_posted and g_chars, which
// TearDown empties. Tests that switch to another method usually detach the window, refill the
// script and call Start again.
constexpr uint32_t WS_POPUP = 0x80000000u, WS_BORDER = 0x00800000u;

// Owns one buffer and frees it on destruction, so give each buffer to a single Block and do not
// copy a Block. The reads have no bounds check: a test asserts that `bytes` is not null and stays
// within the counts the block itself states. Values are copied out because some lie off a 4-byte
// boundary, such as the run attribute read at byte 70 of a snapshot.
struct Block {
  uint8_t* bytes = nullptr;
  ~Block() { MemFree(bytes); }
  uint32_t U32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  }
  // The zero-terminated 16-bit strings from byte `at`, `count` of them.
  std::vector<std::u16string> Strings(size_t at, uint32_t count) const {
    std::vector<std::u16string> out;
    // Each pass of the inner loop copies one unit, steps `at` by two bytes and then tests the
    // unit. The step therefore covers the terminator too, and `at` stands on the next string when
    // the loop ends.
    for (uint32_t i = 0; i < count; i++) {
      std::u16string s;
      char16_t c;
      while (std::memcpy(&c, bytes + at, 2), at += 2, c) s += c;
      out.push_back(s);
    }
    return out;
  }
};

intptr_t Proc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return HostDefWindowProc(win, message, wParam, lParam);
}

// Posted messages with their blocks. The test owns the blocks: TearDown frees what is still
// listed, so a test that takes a block over has to remove it from the list.
std::vector<std::pair<uint32_t, uint8_t*>> g_posted;
std::vector<std::pair<uint32_t, uint32_t>> g_chars;  // posted characters and their key flags

class ImeInputTest : public ::testing::Test {
 protected:
  HostImeScript script;
  ImeState* state = nullptr;
  HWin win = 0;

  void SetUp() override {
    HostWinDesc desc = {"ime", 0, 0, 64, 48, 0, Proc, 0};
    win = HostWinCreate(&desc);
    ASSERT_NE(win, 0u);
    HostImeUseScript(&script);
    ImeSetPostHook([](ImeWin, uint32_t message, uintptr_t wParam, intptr_t lParam) {
      // A character message carries key flags in lParam, not a pointer. It must stay out of
      // g_posted, whose second values TearDown passes to MemFree.
      if (message == IME_MSG_CHAR) g_chars.push_back({uint32_t(wParam), uint32_t(lParam)});
      else g_posted.push_back({message, reinterpret_cast<uint8_t*>(lParam)});
    });
  }
  void TearDown() override {
    // A non-null state means that the window is still attached. Tests that finish with their own
    // detach set `state` to null so that this one does not run again.
    if (state) ImeDetachWindow(win);
    for (auto& p : g_posted) MemFree(p.second);
    g_posted.clear();
    g_chars.clear();
    ImeSetPostHook(nullptr);
    HostImeUseScript(nullptr);
    HostWinDestroy(win);
    HostMsg msg;
    for (int i = 0; i < 1000 && HostPeekMessage(&msg, true); ++i) {
    }
  }
  // Starts the layer on `layout` with the window attached and input enabled.
  void Start(uint32_t layout) {
    // The layout is set before ImeInitialize so that start-up already works with the language and
    // method id of this layout.
    script.layout = layout;
    state = ImeInitialize();
    ImeAttachWindow(win);
    ImeEnable();
  }
  // Returns 1 when the layer handled the message and 0 when it is passed on. The block is a
  // separate result and is null if none was built. Use a new Block for each call, because the
  // assignment to `out->bytes` does not free an earlier buffer.
  uint32_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam, Block* out = nullptr) {
    uint8_t* block = nullptr;
    uint32_t handled = ImeHandleWindowMessage(win, message, wParam, lParam, &block);
    if (out) out->bytes = block;
    else MemFree(block);
    return handled;
  }
  std::u16string Text() const { return std::u16string(state->text.begin(), state->text.end()); }
};

constexpr uint32_t kUs = 0x04090409, kTraditional = 0x04040404;
// The low word is the language and a high word of the form 0xE0nn marks an input-method layout
// with id nn, so both of these have id 1. The two layouts above have no method id.
constexpr uint32_t kJapanese = 0xE0010411, kKorean = 0xE0010412;

TEST_F(ImeInputTest, LanguageClassAndLayoutFlagsFollowTheLayout) {
  struct Case {
    uint32_t layout, language, flagB;
  } const cases[] = {
      {kUs, IME_LANG_OTHER, 1},          {kTraditional, IME_LANG_TRADITIONAL, 1},
      {0xE0060404, IME_LANG_TRADITIONAL, 0},  // id 6 of a Traditional layout counts from 0
      {0xE0060804, IME_LANG_SIMPLIFIED, 1},   {0x0C040C04, IME_LANG_OTHER, 1},  // Hong Kong: sublanguage 3
      {kJapanese, IME_LANG_JAPANESE, 1},      {kKorean, IME_LANG_KOREAN, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(ImeLanguageClass(c.layout), c.language);
    EXPECT_EQ(ImeLayoutFlagB(c.layout), c.flagB);
  }
  // Flag A: rows for Chinese and Japanese, one line for Korean and old
  // Simplified methods, unchanged for other languages.
  EXPECT_EQ(ImeLayoutFlagA(IME_LANG_KOREAN, 1, false), 0u);
  EXPECT_EQ(ImeLayoutFlagA(IME_LANG_SIMPLIFIED, 1, true), 0u);
  EXPECT_EQ(ImeLayoutFlagA(IME_LANG_SIMPLIFIED, 0, false), 1u);
  EXPECT_EQ(ImeLayoutFlagA(IME_LANG_JAPANESE, 0, false), 1u);
  EXPECT_EQ(ImeLayoutFlagA(IME_LANG_OTHER, 0, false), 0u);
  EXPECT_EQ(ImeLayoutFlagA(IME_LANG_OTHER, 1, false), 1u);
}

// The expected value has the open bit at the bottom and a mode number in the high word. The number
// depends on language and id together: id 33 gives 7 for Simplified but none for Traditional.
// Korean and both Chinese classes also need mode bit 0, so mode 2 counts as closed, while the
// Japanese row is open with mode 0.
TEST_F(ImeInputTest, OpenValueCarriesTheChineseModeNumbers) {
  struct Case {
    uint32_t language, id, open, mode, expected;
  } const cases[] = {
      {IME_LANG_KOREAN, 0, 1, 0, 0},  {IME_LANG_KOREAN, 0, 1, 1, 1},  // closed without the native bit
      {IME_LANG_TRADITIONAL, 3, 1, 0, 0},  {IME_LANG_SIMPLIFIED, 3, 1, 2, 0},
      {IME_LANG_JAPANESE, 0, 1, 0, 1},     {IME_LANG_OTHER, 0, 1, 0, 1},
      {IME_LANG_JAPANESE, 0, 0, 1, 0},
      {IME_LANG_TRADITIONAL, 1, 1, 1, 0x10001}, {IME_LANG_TRADITIONAL, 9, 1, 1, 0x90001},
      {IME_LANG_TRADITIONAL, 10, 1, 1, 1},      {IME_LANG_TRADITIONAL, 31, 1, 1, 0xA0001},
      {IME_LANG_TRADITIONAL, 32, 1, 1, 0xB0001}, {IME_LANG_TRADITIONAL, 33, 1, 1, 1},
      {IME_LANG_SIMPLIFIED, 5, 1, 1, 0x50001},  {IME_LANG_SIMPLIFIED, 6, 1, 1, 1},
      {IME_LANG_SIMPLIFIED, 14, 1, 1, 0x60001}, {IME_LANG_SIMPLIFIED, 16, 1, 1, 0x40001},
      {IME_LANG_SIMPLIFIED, 33, 1, 1, 0x70001}, {IME_LANG_SIMPLIFIED, 34, 1, 1, 0x80001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << "/" << c.id << "/" << c.mode);
    EXPECT_EQ(ImeOpenValue(c.language, c.id, c.open, c.mode), c.expected);
  }
  // Through the context of a Simplified layout with id 14.
  script.open = 1;
  script.mode = 1;
  Start(0xE00E0804);
  ImeStatus s = ImeCurrentStatus();
  EXPECT_EQ(s.path, 0u);
  // Layout 0xE00E0804 has id 0x0E = 14, whose Simplified mode number is 6, so the value is (6 <<
  // 16) | 1.
  EXPECT_EQ(s.open, 0x60001u);
  EXPECT_EQ(s.language, uint32_t(IME_LANG_SIMPLIFIED));
}

TEST_F(ImeInputTest, OldInputMethodsAreRecognisedByFileAndVersion) {
  // File and id must fit together: "winabc.ime" turns id 6 into 0x10 but leaves id 5 alone. Case
  // does not matter, the shortened name "winab" is enough, and a null file name leaves the id as
  // it is.
  struct Remap {
    uint32_t id;
    const char* file;
    uint32_t expected;
  } const remaps[] = {
      {6, "WINABC.IME", 0x10}, {6, "winab", 0x10},  {9, "chenhu4.ime", 0x20}, {9, "pyjj4.ime", 0x21},
      {9, "unisp", 0x22},      {5, "winabc.ime", 5}, {9, "other.ime", 9},      {9, nullptr, 9},
  };
  for (const Remap& r : remaps) EXPECT_EQ(ImeRemapId(r.id, r.file), r.expected) << (r.file ? r.file : "null");

  struct Case {
    uint32_t language, id;
    // After the name come whether the file offers its own reading, the size of its version block,
    // and the major and minor version. Unlike the remapping above, the whole name has to match, as
    // the "IMEX" row shows. Offering a reading makes a Simplified method old under any file name,
    // but not with id 0, and the Japanese row stays false in spite of it.
    ImeMethodFile file;
    bool old;
  } const cases[] = {
      {IME_LANG_TRADITIONAL, 3, {"tintlgnt.ime", false, 100, 5, 1}, true},
      {IME_LANG_TRADITIONAL, 3, {"TINTLGNT.IME", false, 100, 4, 1}, false},  // 4.1 is Simplified only
      {IME_LANG_SIMPLIFIED, 3, {"MSSCIPYA.IME", false, 100, 4, 1}, true},
      {IME_LANG_SIMPLIFIED, 3, {"MSSCIPYA.IME", false, 100, 5, 0}, false},
      {IME_LANG_SIMPLIFIED, 3, {"IMSC40W.IME", false, 8192, 6, 0}, true},
      {IME_LANG_SIMPLIFIED, 3, {"IMSC40W.IME", false, 8193, 6, 0}, false},   // version block too large
      {IME_LANG_SIMPLIFIED, 3, {"IMSC40W.IMEX", false, 100, 6, 0}, false},
      {IME_LANG_SIMPLIFIED, 3, {"other.ime", true, 0, 0, 0}, true},          // offers its reading
      {IME_LANG_SIMPLIFIED, 0, {"other.ime", true, 0, 0, 0}, false},         // no input-method id
      {IME_LANG_JAPANESE, 3, {"MSSCIPYA.IME", true, 100, 4, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file.fileName << " " << c.file.major << "." << c.file.minor);
    EXPECT_EQ(ImeIsOldMethod(c.language, c.id, c.file), c.old);
  }
}

TEST_F(ImeInputTest, ResultReplacesTheCompositionRangeAndTheCaretFollows) {
  Start(kJapanese);
  ImeStateSetText(state, u"abcdef", 6);
  ImeStateSetSelection(state, 2, 2, 4);  // "cd" is being composed
  // The result takes the place of characters 2 to 4, so "ab" + "XYZ" + "ef" remains. Start, end
  // and caret then meet behind it at 2 + 3 = 5, and the composing flag is cleared.
  script.result = u"XYZ";
  EXPECT_EQ(Send(IME_WM_COMPOSITION, 0, HOST_IME_RESULT_STR), 1u);
  EXPECT_EQ(Text(), u"abXYZef");
  EXPECT_EQ(state->compStart, 5u);
  EXPECT_EQ(state->compEnd, 5u);
  EXPECT_EQ(state->caret, 5u);
  EXPECT_EQ(state->composing, 0u);

  // A result beyond the text's end, and one over 255 characters, stay in bounds.
  ImeStateSetSelection(state, 0, 100, 200);
  script.result = std::u16string(300, u'q');
  Send(IME_WM_COMPOSITION, 0, HOST_IME_RESULT_STR);
  // The range 100 to 200 is pulled back to the text's end at 7, so nothing is erased and the
  // result is appended. Of its 300 characters 255 are kept, which gives 262 in all.
  EXPECT_EQ(state->text.size(), 7u + 255u);
}

TEST_F(ImeInputTest, JapaneseClausesBecomeRunsAndKoreanSetsItsFlag) {
  Start(kJapanese);
  ImeStateSetText(state, u"<>", 2);
  ImeStateSetSelection(state, 1, 1, 1);
  script.composition = u"aabbcc";
  script.cursor = 4;
  script.attributes = std::string("\x01\x01\x09\x09\x02\x02", 6);
  script.clauses = {0, 2, 4, 6};
  EXPECT_EQ(Send(IME_WM_COMPOSITION, 0, HOST_IME_COMP_STR | HOST_IME_COMP_ATTR | HOST_IME_COMP_CLAUSE), 1u);
  EXPECT_EQ(Text(), u"<aabbcc>");
  EXPECT_EQ(state->caret, 5u);
  EXPECT_EQ(state->composing, 1u);
  EXPECT_EQ(state->korean, 0u);
  ASSERT_EQ(state->runCount, 3u);
  // Each row is start, end and attribute. The clause offsets 0, 2, 4 and 6 are moved by the
  // composition's start at 1, giving 1 to 3, 3 to 5 and 5 to 7. The attributes 1 and 2 pass
  // through unchanged, while 9 is stored as 6.
  const uint32_t expected[3][3] = {{1, 3, 1}, {3, 5, 6}, {5, 7, 2}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(state->runs[i].start, expected[i][0]);
    EXPECT_EQ(state->runs[i].end, expected[i][1]);
    EXPECT_EQ(state->runs[i].attribute, expected[i][2]);
  }
  // The snapshot carries header, text with terminator and the runs.
  Block snap;
  uint32_t size = 0;
  snap.bytes = ImeStateSnapshot(state, &size);
  // 32 bytes of header, eight characters and a terminator at two bytes each, and three runs of 12
  // bytes: 86 in all.
  EXPECT_EQ(size, 32u + 18u + 36u);
  const uint32_t head[8] = {1, 7, 5, 1, 0, 3, 18, 36};
  for (int i = 0; i < 8; i++) EXPECT_EQ(snap.U32(i * 4), head[i]) << i;
  EXPECT_EQ(snap.Strings(32, 1)[0], u"<aabbcc>");
  // The runs begin behind header and text at byte 50. Another 12 bytes skip the first run, and 8
  // more reach the attribute of the second.
  EXPECT_EQ(snap.U32(32 + 18 + 12 + 8), 6u);

  // Clause offsets past the string are clipped instead of read.
  script.clauses = {0, 900, 3};
  Send(IME_WM_COMPOSITION, 0, HOST_IME_COMP_STR | HOST_IME_COMP_CLAUSE);
  EXPECT_LE(state->runs[0].end, state->compEnd);
  ImeDetachWindow(win);

  Start(kKorean);
  script.composition = u"k";
  Send(IME_WM_COMPOSITION, 0, HOST_IME_COMP_STR);
  EXPECT_EQ(state->korean, 1u);
  EXPECT_EQ(state->runCount, 0u);
}

// A Traditional composition is handled without touching the mirror: it leaves the layer as a
// posted block instead. The test calls the layer directly, so the block stops in g_posted and is
// not turned into a record.
TEST_F(ImeInputTest, TraditionalCompositionIsPostedAsAReading) {
  Start(kTraditional);
  script.composition = u"ab";
  EXPECT_EQ(Send(IME_WM_COMPOSITION, 0, HOST_IME_COMP_STR), 1u);
  EXPECT_TRUE(state->text.empty());
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0].first, 0x8002u);
  Block b{g_posted[0].second};
  // The Block now owns the buffer. Clearing the list keeps TearDown from freeing it a second time.
  g_posted.clear();
  // The words are layout flag, character count, error position, character bytes, then the
  // characters. 0xFFFFFFFF stands for no error, and each character fills a whole word, so two of
  // them take 8 bytes.
  const uint32_t words[] = {1, 2, 0xFFFFFFFFu, 8, u'a', u'b'};
  for (int i = 0; i < 6; i++) EXPECT_EQ(b.U32(i * 4), words[i]) << i;
}

// Builds a block for `count` candidates named by their index.
struct Candidates {
  std::vector<std::u16string> text;
  // Points into the strings of `text`, so the two belong together. Do not copy a Candidates: the
  // copy's pointers would still lead to the strings of the source.
  std::vector<const char16_t*> ptrs;
  explicit Candidates(std::vector<std::u16string> t) : text(std::move(t)) {
    // Walks the member, because the parameter `t` has already been moved from. The reference
    // matters: c_str() of a loop copy would dangle after each pass.
    for (auto& s : text) ptrs.push_back(s.c_str());
  }
  static Candidates Numbered(uint32_t count) {
    std::vector<std::u16string> t;
    for (uint32_t i = 0; i < count; i++) {
      std::string s = std::to_string(i);
      t.emplace_back(s.begin(), s.end());
    }
    return Candidates(t);
  }
};

TEST_F(ImeInputTest, CandidatePagesAndSelection) {
  Candidates thirty = Candidates::Numbered(30);
  struct Case {
    uint32_t language, imeId, selection, listStart, listPageSize;
    // The expected page: its first candidate, the page size and the number of strings. For
    // Japanese the page follows the selection when that is not at the list's own start: selection
    // 17 with size 8 gives 17 / 8 * 8 = 16. The other languages keep the list's start. The string
    // count is cut at the list's end: from 24 with size 10, only 30 - 24 = 6 remain.
    uint32_t first, pageSize, strings;
    // The selection as the block shows it. The Korean and Traditional rows expect -1 although the
    // list has candidate 3 selected.
    int32_t selected;
  } const cases[] = {
      {IME_LANG_OTHER, 0, 0, 12, 12, 12, 10, 10, 0},       // page size capped at 10
      {IME_LANG_OTHER, 0, 29, 24, 12, 24, 10, 6, 29},      // the last page stops at the list's end
      {IME_LANG_JAPANESE, 0, 17, 10, 8, 16, 8, 8, 17},     // selection off the page start
      {IME_LANG_JAPANESE, 0, 17, 17, 8, 17, 8, 8, 17},     // selection at the page start
      {IME_LANG_JAPANESE, 0, 17, 10, 0, 10, 0, 0, 17},     // page size 0 keeps the start
      {IME_LANG_KOREAN, 0, 3, 0, 9, 0, 9, 9, -1},
      {IME_LANG_TRADITIONAL, 0, 3, 0, 9, 0, 9, 9, -1},
      {IME_LANG_OTHER, 0, 0, 40, 9, 40, 9, 0, 0},          // a page start past the list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " sel " << c.selection << " start " << c.listStart);
    // After the language and two flags come the old-method flag, the method id, the candidate
    // count of 30, the selection, and the list's own page start and page size.
    ImeCandidateInput in = {c.language, 1, 1, false, c.imeId, 30, c.selection, c.listStart, c.listPageSize,
                            thirty.ptrs.data()};
    Block b{ImeBuildCandidateBlock(in)};
    EXPECT_EQ(MemSize(b.bytes), IME_CANDIDATE_BLOCK);
    EXPECT_EQ(b.U32(4), 30u);
    EXPECT_EQ(int32_t(b.U32(12)), c.selected);
    EXPECT_EQ(b.U32(16), c.first);
    EXPECT_EQ(b.U32(20), c.pageSize);
    // The count is asserted before Strings is called, since Strings walks as many terminators as
    // it is told to.
    ASSERT_EQ(b.U32(24), c.strings);
    auto strings = b.Strings(32, c.strings);
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < c.strings; i++) {
      EXPECT_EQ(strings[i], thirty.text[c.first + i]);
      // Every string adds its terminator, and a character takes two bytes. The page from 24 holds
      // six two-digit names, so its byte count is 6 * 3 * 2 = 36.
      bytes += (strings[i].size() + 1) * 2;
    }
    EXPECT_EQ(b.U32(28), bytes);
  }
}

TEST_F(ImeInputTest, PagingByLengthCutsPagesAtTenStrings) {
  // Lengths 4, 4, 4 | 3, 3, 3, 3 | ...: a page ends once its characters pass 9.
  Candidates byLength({u"aaaa", u"bbbb", u"cccc", u"ddd", u"eee", u"fff", u"ggg", u"h"});
  // Id 4 with page start and size 0: the layer works out the page from the string lengths. Three
  // fours make 12, which passes 9 and ends the first page at index 3. Three threes make exactly 9,
  // so a fourth is still taken. Selection 4 lies on this second page, which holds candidates 3 to
  // 6.
  ImeCandidateInput in = {IME_LANG_SIMPLIFIED, 1, 1, false, 4, 8, 4, 0, 0, byLength.ptrs.data()};
  Block b{ImeBuildCandidateBlock(in)};
  EXPECT_EQ(b.U32(16), 3u);
  EXPECT_EQ(b.U32(24), 4u);
  EXPECT_EQ(b.Strings(32, 4), (std::vector<std::u16string>{u"ddd", u"eee", u"fff", u"ggg"}));

  // Empty candidates never add characters: pages still end at 10 strings.
  Candidates empty(std::vector<std::u16string>(25));
  in = {IME_LANG_SIMPLIFIED, 1, 1, true, 7, 25, 21, 0, 0, empty.ptrs.data()};
  Block e{ImeBuildCandidateBlock(in)};
  EXPECT_EQ(e.U32(12), 21u);  // an old method shows its selection
  EXPECT_EQ(e.U32(16), 20u);
  EXPECT_EQ(e.U32(24), 5u);
  // Each empty string still costs its two-byte terminator: candidates 20 to 24 take 5 * 2 = 10
  // bytes.
  EXPECT_EQ(e.U32(28), 10u);

  // Ten of the longest strings fill the block exactly; controls end a string early.
  std::vector<std::u16string> longest(12, std::u16string(400, u'x'));
  // The second string is made to stop at index 3, while its neighbours test the length limit.
  longest[1][3] = u' ';
  Candidates big(longest);
  in = {IME_LANG_OTHER, 1, 1, false, 0, 12, 0, 0, 10, big.ptrs.data()};
  Block l{ImeBuildCandidateBlock(in)};
  auto strings = l.Strings(32, 10);
  EXPECT_EQ(strings[0].size(), 255u);
  EXPECT_EQ(strings[1], u"xxx");
  // A string of 400 characters is cut to 255, so with its terminator it takes 512 bytes. Nine such
  // strings and "xxx" with 8 bytes make up the page of ten.
  EXPECT_EQ(l.U32(28), 9u * 512u + 8u);
}

TEST_F(ImeInputTest, NotificationsAttachCandidateBlocksAndFollowTheWindowStyle) {
  Start(kJapanese);
  Candidates five = Candidates::Numbered(5);
  script.candidates.assign(five.text.begin(), five.text.end());
  script.pageSize = 9;
  Block opened;
  // lParam is a set of bits, one for each candidate list. Bit 0 is the first list, so the value 2
  // used below names the second list and is passed on without being handled.
  EXPECT_EQ(Send(IME_WM_NOTIFY, IMN_OPENCANDIDATE, 1, &opened), 1u);
  ASSERT_NE(opened.bytes, nullptr);
  EXPECT_EQ(opened.U32(24), 5u);
  EXPECT_EQ(Send(IME_WM_NOTIFY, IMN_CHANGECANDIDATE, 2), 0u);  // only the first list
  EXPECT_EQ(Send(IME_WM_NOTIFY, IMN_CLOSECANDIDATE, 1), 1u);
  EXPECT_EQ(Send(IME_WM_NOTIFY, IMN_CLOSECANDIDATE, 2), 0u);
  EXPECT_EQ(Send(IME_WM_NOTIFY, 0x10, 0), 1u);
  script.noCandidates = true;
  EXPECT_EQ(Send(IME_WM_NOTIFY, IMN_OPENCANDIDATE, 1), 0u);

  // The window style decides about status messages. With the popup style, open status and context
  // changes are handled; with the border style, the same two messages are passed on. The start of
  // a composition is handled under the border style as well.
  HostWinSetStyle(win, WS_POPUP, false);
  EXPECT_EQ(Send(IME_WM_NOTIFY, IMN_SETOPENSTATUS, 0), 1u);
  EXPECT_EQ(Send(IME_WM_SETCONTEXT, 1, 0), 1u);
  HostWinSetStyle(win, WS_BORDER, false);
  EXPECT_EQ(Send(IME_WM_NOTIFY, IMN_SETOPENSTATUS, 0), 0u);
  EXPECT_EQ(Send(IME_WM_SETCONTEXT, 1, 0), 0u);
  EXPECT_EQ(Send(IME_WM_STARTCOMPOSITION, 0, 0), 1u);
  EXPECT_EQ(Send(IME_WM_CHAR, 'a', 0), 0u);

  // Without a context (input disabled) a composition is passed on.
  ImeDisable();
  script.composition = u"a";
  EXPECT_EQ(Send(IME_WM_COMPOSITION, 0, HOST_IME_COMP_STR), 0u);
}

// The table matches the exact pair of modifiers. Key 118 is consumed with Shift or with Ctrl but
// not with both, and 113 is in the table without modifiers but not with Ctrl.
TEST_F(ImeInputTest, KeyTableDecidesWhichProcessKeysAreConsumed) {
  struct Case {
    bool ctrl, shift;
    uint32_t vk;
    bool consumed;
  } const cases[] = {
      {true, false, 89, true},  {false, true, 89, false}, {false, false, 89, false},
      {false, false, 113, true}, {true, false, 113, false}, {true, true, 121, true},
      {false, true, 118, true},  {true, false, 118, true},  {true, true, 118, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ImeKeyTableHas(c.ctrl, c.shift, c.vk), c.consumed) << c.vk;

  Start(kJapanese);
  script.virtualKey = 113;  // F2, consumed without modifiers
  EXPECT_TRUE(ImeFilterKeyMessage(win, IME_WM_KEYDOWN, IME_VK_PROCESSKEY));
  EXPECT_TRUE(ImeFilterKeyMessage(win, IME_WM_SYSKEYDOWN, IME_VK_PROCESSKEY));
  // The filter looks only at key-down messages that carry the process key, and asks the input
  // method which key is really meant. A plain 113 is therefore left alone, and so is message 257,
  // a key release.
  EXPECT_FALSE(ImeFilterKeyMessage(win, IME_WM_KEYDOWN, 113));
  EXPECT_FALSE(ImeFilterKeyMessage(win, 257, IME_VK_PROCESSKEY));
  script.virtualKey = 89;  // Ctrl+Y, but Ctrl is not held
  EXPECT_FALSE(ImeFilterKeyMessage(win, IME_WM_KEYDOWN, IME_VK_PROCESSKEY));
}

TEST_F(ImeInputTest, CommandsThroughTheGraphicsTableReachTheInputMethod) {
  ImeFillGraphicsTable();  // again: graphics tests empty the table
  // The table hands the state out as a plain integer. Keeping it in `state` lets TearDown detach
  // the window that is attached on the next line.
  state = reinterpret_cast<ImeState*>(g_dx9Ime.initialize());
  g_dx9Ime.attachWindow(0, win);
  EXPECT_EQ(script.contextsCreated, 1u);
  // Attaching creates a context without giving it to the window. Command 1 makes the association,
  // and command 0 takes it away again further down.
  EXPECT_EQ(script.associated, 0u);
  g_dx9Ime.command[1](0, win, 0, 0);
  uintptr_t priv = script.associated;
  EXPECT_NE(priv, 0u);
  for (int i = 2; i <= 6; i++) EXPECT_EQ(g_dx9Ime.command[i](0, win, 1, 7), 1u) << i;
  // Each row is action, index and value. The five commands give six notices, so they do not match
  // one to one. The arguments 1 and 7 can be seen arriving as index and value in the middle rows.
  const std::vector<std::vector<uint32_t>> expected = {
      {17, 1, 0}, {18, 1, 7}, {18, 1, 7}, {22, 1, 7}, {21, 4, 0}, {21, 1, 0}};
  ASSERT_EQ(script.notices.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    const HostImeNotice& n = script.notices[i];
    EXPECT_EQ((std::vector<uint32_t>{n.action, n.index, n.value}), expected[i]) << i;
  }
  g_dx9Ime.command[0](0, win, 0, 0);
  EXPECT_EQ(script.associated, 0u);
  // Without an associated context the command answers 0, and the unchanged notice count below
  // shows that it sent nothing.
  EXPECT_EQ(g_dx9Ime.command[2](0, win, 1, 0), 0u);  // no context, nothing notified
  EXPECT_EQ(script.notices.size(), expected.size());

  // Page down and up arrive in the window's queue as key presses.
  HostMsg msg;
  for (int i = 0; i < 1000 && HostPeekMessage(&msg, true); ++i) {  // painting never runs dry
  }
  ImeSendPageDown();
  ImeSendPageUp();
  std::vector<uintptr_t> downs;
  for (int i = 0; i < 1000 && HostPeekMessage(&msg, true); ++i)
    if (msg.message == HOST_MSG_KEYDOWN) downs.push_back(msg.wParam);
  // 34 and 33 are the virtual keys for page down and page up.
  EXPECT_EQ(downs, (std::vector<uintptr_t>{34, 33}));
}

TEST_F(ImeInputTest, PlatformHooksTurnMessagesIntoRecordsWithTheirBlocks) {
  script.open = 1;
  script.mode = 1;
  Start(0xE0030404);  // Traditional, id 3
  script.candidates = {u"x", u"y"};
  script.pageSize = 9;
  HostWinSetStyle(win, WS_POPUP, false);
  // The candidate block built while the message is seen travels with its record.
  EXPECT_FALSE(OsInputImeMessage(win, IME_WM_NOTIFY, IMN_OPENCANDIDATE, 1));
  struct Row {
    // Each row gives the message and the record expected from it. Kind 8 carries the open value in
    // y, here id 3 with the open bit, and the language class in `value`. Kind 12 brings a snapshot
    // of an empty mirror: 32 header bytes and a two-byte terminator.
    OsMsgRecord msg;
    uint32_t kind, attachedSize;
    int32_t y;
  } const rows[] = {
      {{win, IME_WM_NOTIFY, IMN_OPENCANDIDATE, 1, 0}, 5, uint32_t(IME_CANDIDATE_BLOCK), 0},
      {{win, IME_WM_NOTIFY, IMN_CLOSECANDIDATE, 1, 0}, 6, 0, 0},
      {{win, IME_WM_NOTIFY, IMN_SETOPENSTATUS, 0, 0}, 8, 0, 0x30001},
      {{win, IME_WM_SETCONTEXT, 1, 0, 0}, 8, 0, 0x30001},
      {{win, IME_WM_ENDCOMPOSITION, 0, 0, 0}, 12, 32 + 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    OsInputRecord out = {};
    ASSERT_EQ(OsInputTranslate(&r.msg, &out), 1);
    EXPECT_EQ(out.kind, r.kind);
    if (r.kind == 8) EXPECT_EQ(out.y, r.y);
    if (r.kind == 8) EXPECT_EQ(out.value, int32_t(IME_LANG_TRADITIONAL));
    EXPECT_EQ(out.attached ? out.attached->size : 0u, r.attachedSize);
    // The translation hands the attached block to its caller, so each round frees its own.
    MemFree(out.attached);
  }
  // A candidate message whose block was never built gives no record.
  OsMsgRecord again = {win, IME_WM_NOTIFY, IMN_CHANGECANDIDATE, 1, 0};
  OsInputRecord out = {};
  EXPECT_EQ(OsInputTranslate(&again, &out), 0);
  // The posted reading of a composition becomes kind 9.
  uint32_t size = 0;
  // The block travels as a pointer in lParam. After the translation the test frees `out.attached`
  // and leaves the reading block it built alone.
  OsMsgRecord reading = {win, IME_MSG_READING, 0, reinterpret_cast<intptr_t>(ImeBuildReadingBlock(1, u"ab", 2, -1, &size)), 0};
  ASSERT_EQ(OsInputTranslate(&reading, &out), 1);
  EXPECT_EQ(out.kind, 9u);
  ASSERT_NE(out.attached, nullptr);
  EXPECT_EQ(out.attached->size, size);
  MemFree(out.attached);
}

TEST_F(ImeInputTest, ToolbarHiddenAtStartIsRestoredAtDetachOnlyWithBitZero) {
  for (uint32_t toolbar : {0x6u, 0x7u}) {
    SCOPED_TRACE(toolbar);
    script.toolbarState = toolbar;
    script.toolbarRestored = 0;
    // 0x55 plays the context that the window had before the layer came. Detaching must associate
    // this same value again.
    script.windowContext = 0x55;
    script.associated = 0x55;
    Start(kUs);
    EXPECT_EQ(script.textFrameDisabled > 0, true);
    // Without bit 0 the state is given back at once; with it, at detach.
    EXPECT_EQ(script.toolbarRestored, toolbar & 1 ? 0u : 1u);
    ImeDetachWindow(win);
    state = nullptr;
    EXPECT_EQ(script.toolbarRestored, 1u);
    EXPECT_EQ(script.restoredState, toolbar);
    EXPECT_EQ(script.associated, 0x55u);  // the window's own context back
    // The script is not reset between the rounds, so the count goes on: one context destroyed
    // after toolbar state 6, two after 7.
    EXPECT_EQ(script.contextsDestroyed, toolbar & 1 ? 2u : 1u);
  }
}

// With no input method behind the layer, the commands and the two composition and candidate
// messages must answer 0, and the language falls back to the class for other languages. The second
// part goes further and installs an operation table whose entries are all null.
TEST_F(ImeInputTest, NullBackEndAnswersZeroWithoutACrash) {
  HostImeUseScript(nullptr);
  state = ImeInitialize();
  ImeAttachWindow(win);
  EXPECT_EQ(ImeCurrentLanguage(), uint32_t(IME_LANG_OTHER));
  EXPECT_EQ(ImeEnable(), 0u);
  EXPECT_EQ(ImeCloseCandidates(0), 0u);
  EXPECT_EQ(ImeCancelComposition(), 0u);
  EXPECT_FALSE(ImeFilterKeyMessage(win, IME_WM_KEYDOWN, IME_VK_PROCESSKEY));
  EXPECT_EQ(Send(IME_WM_COMPOSITION, 0, HOST_IME_COMP_STR | HOST_IME_RESULT_STR), 0u);
  EXPECT_EQ(Send(IME_WM_NOTIFY, IMN_OPENCANDIDATE, 1), 0u);
  EXPECT_EQ(ImeCurrentStatus().open, 0u);
  ImeHideLanguageBar();
  ImeRestoreLanguageBar();
  // Every operation missing, not just the null back end's few.
  static const HostImeOps none = {};
  HostImeSetBackEnd(&none);
  EXPECT_EQ(ImeSelectCandidatePage(0, 0), 0u);
  EXPECT_EQ(Send(IME_WM_INPUTLANGCHANGE, 0, 0), 1u);
  ImeDetachWindow(win);
  state = nullptr;
}

// ---- Old input methods' readings ----------------------------------------------------

constexpr uint32_t kOldTraditional = 0xE0030404, kOldSimplified = 0xE0030804;

// Private data of one version: the context's block with the structure's
// pointer word, optionally an inner pointer, and the structure holding the
// count, error and text at their offsets.
struct PrivateLayout {
  // The units differ. `pointer` and `inner` are indexes of 4-byte words, so 7 means byte 28, while
  // the other members are byte counts and offsets. An `inner` of 0 means that the first block
  // leads straight to the structure. In the layouts used below, topSize ends right behind the
  // pointer word.
  uint32_t topSize, pointer, inner, countAt, errorAt, textAt;
};
// Links the blocks by number instead of by address: the pointer word holds 1 for blocks[1], and
// with an inner pointer that block holds 2 for blocks[2]. The last block is always the structure
// with count, error and text.
std::vector<std::vector<uint8_t>> BuildPrivate(const PrivateLayout& l, uint32_t count, uint32_t error,
                                               const std::vector<uint8_t>& text) {
  auto put = [](std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    std::memcpy(b.data() + at, &v, 4);
  };
  std::vector<std::vector<uint8_t>> blocks(l.inner ? 3 : 2);
  blocks[0].assign(l.topSize, 0);
  put(blocks[0], l.pointer * 4, 1);
  // This reference stays valid because the outer vector already has its final size; `put` only
  // resizes the vectors inside it.
  std::vector<uint8_t>& st = blocks.back();
  if (l.inner) put(blocks[1], l.inner * 4, 2);
  put(st, l.countAt, count);
  put(st, l.errorAt, error);
  // The text can lie before the count and the error, so the size may grow but must not shrink.
  // With the text at 56 and the error at 160, the structure keeps its 164 bytes.
  st.resize(std::max<size_t>(st.size(), l.textAt + text.size()));
  std::copy(text.begin(), text.end(), st.begin() + l.textAt);
  return blocks;
}
std::vector<uint8_t> Utf16Bytes(const std::u16string& s) {
  std::vector<uint8_t> b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}

TEST_F(ImeInputTest, ReadingsComeFromPrivateDataByVersion) {
  // The 5.0 case converts bytes through code page 950, so the test needs it on this system.
  ASSERT_TRUE(OsCodePageIsValid(950));
  // "a", U+4E00 as a two-byte character of code page 950, "b": the error at
  // byte 3 is the third character.
  const std::vector<uint8_t> ansi = {'a', 0xA4, 0x40, 'b'};
  struct Case {
    const char* name;
    uint32_t layout;
    const char* file;
    uint32_t major, minor, low;
    PrivateLayout layoutOf;
    bool isAnsi;
  } const cases[] = {
      {"4.1 S", kOldSimplified, "MSSCIPYA.IME", 4, 1, 1, {32, 7, 0, 156, 160, 56}, false},
      {"4.1 S build 2", kOldSimplified, "MSSCIPYA.IME", 4, 1, 2, {36, 8, 0, 156, 160, 56}, false},
      {"4.2 T", kOldTraditional, "TINTLGNT.IME", 4, 2, 0, {28, 6, 0, 156, 160, 56}, false},
      {"4.3 T", kOldTraditional, "TINTLGNT.IME", 4, 3, 0, {28, 6, 0, 156, 160, 56}, false},
      {"4.4 T", kOldTraditional, "TINTLGNT.IME", 4, 4, 0, {28, 6, 0, 156, 160, 56}, false},
      {"4.2 S", kOldSimplified, "MSSCIPYA.IME", 4, 2, 0, {36, 8, 0, 96, 100, 64}, false},
      {"5.0 T", kOldTraditional, "TINTLGNT.IME", 5, 0, 0, {16, 3, 8, 80, 84, 64}, true},
      {"5.1 T", kOldTraditional, "MSTCIPHA.IME", 5, 1, 0, {8, 1, 6, 96, 100, 64}, false},
      {"5.2 T", kOldTraditional, "MSTCIPHA.IME", 5, 2, 0, {8, 1, 6, 96, 100, 64}, false},
      {"5.3 S", kOldSimplified, "MSSCIPYA.IME", 5, 3, 0, {8, 1, 6, 96, 100, 64}, false},
      {"6.0 S", kOldSimplified, "MSSCIPYA.IME", 6, 0, 0, {8, 1, 6, 96, 100, 64}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostImeScript fresh;
    script = fresh;
    script.fileName = c.file;
    script.version = {100, c.major, c.minor, c.low};
    script.privateBlocks = c.isAnsi ? BuildPrivate(c.layoutOf, 4, 3, ansi)
                                    : BuildPrivate(c.layoutOf, 3, 1, Utf16Bytes(u"abc"));
    Start(c.layout);
    Block b;
    Send(IME_WM_NOTIFY, IMN_PRIVATE, 1, &b);
    ASSERT_NE(b.bytes, nullptr);
    // Simplified layouts show the reading in a row; Traditional ones without
    // a keyboard-mapping setting one under another.
    EXPECT_EQ(b.U32(0), c.layout == kOldSimplified ? 1u : 0u);
    EXPECT_EQ(b.U32(4), 3u);
    // The error is given in bytes for the two-byte text and in characters for the others. "a" is
    // byte 0 and the double-byte character fills bytes 1 and 2, so byte 3 is character 2. The four
    // bytes also shrink to three characters in the count above.
    EXPECT_EQ(b.U32(8), c.isAnsi ? 2u : 1u);
    EXPECT_EQ(b.U32(12), 12u);
    const char16_t want[3] = {u'a', c.isAnsi ? u'\u4E00' : u'b', c.isAnsi ? u'b' : u'c'};
    for (int i = 0; i < 3; i++) EXPECT_EQ(b.U32(16 + i * 4), uint32_t(want[i])) << i;

    // The private data no larger than the row's bound, or a structure whose
    // count runs past its end, reads no further than the data holds.
    std::vector<uint8_t> top = script.privateBlocks[0];
    // Cuts the first block just before its pointer word, so the structure cannot be reached. A
    // block still comes back, with a count of 0.
    script.privateBlocks[0].resize(c.layoutOf.pointer * 4);
    Block small;
    Send(IME_WM_NOTIFY, IMN_PRIVATE, 1, &small);
    ASSERT_NE(small.bytes, nullptr);
    EXPECT_EQ(small.U32(4), 0u);
    script.privateBlocks[0] = top;
    std::vector<uint8_t>& st = script.privateBlocks.back();
    uint32_t huge = 100000;
    // Replaces the count in the structure with one far beyond its size; the text and the links
    // between the blocks stay as they were.
    std::memcpy(st.data() + c.layoutOf.countAt, &huge, 4);
    Block cut;
    Send(IME_WM_NOTIFY, IMN_PRIVATE, 1, &cut);
    ASSERT_NE(cut.bytes, nullptr);
    // The text runs to the structure's end, no further.
    uint32_t avail = uint32_t(st.size()) - c.layoutOf.textAt;
    if (c.isAnsi) {
      // Here 88 - 64 = 24 bytes are left. How many characters they make depends on which bytes
      // pair up, so the test checks bounds instead of an exact count.
      EXPECT_GE(cut.U32(4), 3u);
      EXPECT_LE(cut.U32(4), avail);
    } else {
      // Two bytes make one character, and 255 is the upper limit. A structure of 164 bytes with
      // its text at 56 leaves 108 bytes, which makes 54 characters.
      EXPECT_EQ(cut.U32(4), std::min(avail / 2, 255u));
    }
    ImeDetachWindow(win);
    state = nullptr;
  }
}

TEST_F(ImeInputTest, PrivateNotificationsAndTheReadingEntry) {
  // Which notifications an old method's reading answers as handled.
  struct Case {
    uint32_t major, minor;
    intptr_t lParam;
    uint32_t handled;
  } const cases[] = {
      {4, 2, 1, 1}, {4, 2, 2, 1}, {4, 2, 3, 0}, {4, 2, 16, 0}, {5, 0, 16, 1}, {5, 1, 17, 1},
      {5, 2, 26, 1}, {6, 0, 27, 1}, {6, 0, 28, 1}, {6, 0, 1, 0}, {5, 0, 29, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " " << c.lParam);
    HostImeScript fresh;
    script = fresh;
    // The file name has to suit the version for the method to count as old: versions 5.1 and 5.2
    // use one file in this table, and 4.2, 5.0 and 6.0 the other.
    script.fileName = c.major == 5 && c.minor ? "MSTCIPHA.IME" : "TINTLGNT.IME";
    script.version = {100, c.major, c.minor, 0};
    Start(kOldTraditional);
    EXPECT_EQ(Send(IME_WM_NOTIFY, IMN_PRIVATE, c.lParam), c.handled);
    ImeDetachWindow(win);
    state = nullptr;
  }

  // A method that is not old: passed on, no reading.
  HostImeScript fresh;
  script = fresh;
  Start(kOldTraditional);
  Block none;
  EXPECT_EQ(Send(IME_WM_NOTIFY, IMN_PRIVATE, 1, &none), 0u);
  EXPECT_EQ(none.bytes, nullptr);
  ImeDetachWindow(win);

  // A method with its own reading entry: the text, error and vertical flag
  // come from it; none while the candidate list is open.
  script = fresh;
  script.fileName = "other.ime";
  script.fileEntries = HOST_IME_HAS_READING;
  script.reading = u"xyz";
  script.readingError = 1;
  script.readingVertical = 1;
  Start(kOldSimplified);
  Block r;
  Send(IME_WM_NOTIFY, IMN_PRIVATE, 1, &r);
  ASSERT_NE(r.bytes, nullptr);
  // The first word is the layout flag and runs against the method's vertical flag: vertical 1
  // gives 0 here, and vertical 0 gives 1 below. The rest is count 3, error 1, 12 bytes, and one
  // word for each character.
  const uint32_t words[] = {0, 3, 1, 12, u'x', u'y', u'z'};
  for (int i = 0; i < 7; i++) EXPECT_EQ(r.U32(i * 4), words[i]) << i;
  script.readingError = 7;  // beyond the reading: none
  script.readingVertical = 0;
  Block far;
  Send(IME_WM_NOTIFY, IMN_PRIVATE, 1, &far);
  ASSERT_NE(far.bytes, nullptr);
  EXPECT_EQ(far.U32(0), 1u);
  // Position 7 lies outside a reading of three characters, so it is stored as no error.
  EXPECT_EQ(far.U32(8), 0xFFFFFFFFu);
  script.candidates = {u"a"};
  Send(IME_WM_NOTIFY, IMN_OPENCANDIDATE, 1);
  Block hidden;
  Send(IME_WM_NOTIFY, IMN_PRIVATE, 1, &hidden);
  EXPECT_EQ(hidden.bytes, nullptr);
}

TEST_F(ImeInputTest, KeyboardMappingDecidesTheTraditionalReadingLayout) {
  ScratchRegistry registry;
  const wchar* kOld = u"software\\microsoft\\windows\\currentversion\\TINTLGNT";
  const wchar* kNew = u"software\\microsoft\\windows\\currentversion\\MSTCIPH";
  // Versions 4.2 and 5.0 read the first key, 5.1 and 5.2 the second, and the first character of
  // the value decides. Both defaults begin with "$", which gives 0 for the older versions and 1
  // for the newer ones.
  registry.SetUserString(kOld, u"keyboard mapping", u"$old");
  registry.SetUserString(kNew, u"keyboard mapping", u"$new");
  struct Case {
    uint32_t layout, major, minor;
    const wchar* key;  // where the value goes (null: left as set above)
    const wchar* value;
    uint32_t flag;
  } const cases[] = {
      {kOldTraditional, 4, 2, kOld, u"\"x", 1}, {kOldTraditional, 4, 2, kOld, u"#", 1},
      {kOldTraditional, 5, 0, kOld, u"$", 0},   {kOldTraditional, 5, 0, kOld, u"a#", 0},
      {kOldTraditional, 5, 1, kNew, u"$", 1},   {kOldTraditional, 5, 2, kNew, u"#", 1},
      {kOldTraditional, 5, 1, kNew, u"x", 0},
      {kOldTraditional, 4, 2, kNew, u"#", 0},   // the older methods' key holds "$old"
      {0xE0090404, 5, 0, kOld, u"x", 1},        // these layouts always show one row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.layout << " " << c.major << "." << c.minor);
    // Writes to one key while the other keeps its default. In the 4.2 row that puts "#" into the
    // newer key, reading the wrong key would give 1 instead of the expected 0.
    registry.SetUserString(c.key, u"keyboard mapping", c.value);
    HostImeScript fresh;
    script = fresh;
    script.fileName = c.major == 5 && c.minor ? "MSTCIPHA.IME" : "TINTLGNT.IME";
    script.version = {100, c.major, c.minor, 0};
    Start(c.layout);
    Block b;
    Send(IME_WM_NOTIFY, IMN_PRIVATE, 1, &b);
    ASSERT_NE(b.bytes, nullptr);
    EXPECT_EQ(b.U32(0), c.flag);
    ImeDetachWindow(win);
    state = nullptr;
    // Both defaults are put back, because the next row relies on the key it does not write.
    registry.SetUserString(kOld, u"keyboard mapping", u"$old");
    registry.SetUserString(kNew, u"keyboard mapping", u"$new");
  }
}

TEST_F(ImeInputTest, VersionRecordRemapsTheIdAndOldMethodsLayOutOneRow) {
  script.fileName = "winabc.ime";
  script.version = {100, 5, 3, 0x20001};
  script.candidates = {u"a", u"b"};
  script.pageSize = 9;
  Start(0xE0070804);
  ImeVersionRecord v = ImeCurrentVersion();
  // The key packs major version 5, minor version 3 and the language word 0x0804.
  EXPECT_EQ(v.key, 0x05030804u);
  EXPECT_EQ(v.low, 0x20001u);
  // Id 7 from the layout becomes 0x10 because the file is "winabc.ime".
  EXPECT_EQ(v.id, 0x10u);
  // Not among the old files: a Simplified method keeps candidates one under another.
  Block b;
  Send(IME_WM_NOTIFY, IMN_OPENCANDIDATE, 1, &b);
  ASSERT_NE(b.bytes, nullptr);
  EXPECT_EQ(b.U32(0), 1u);
  ImeDetachWindow(win);
  // Only the file name changes. Version 5.3 and the two candidates stay in the script, and with
  // this name they make the method an old one.
  script.fileName = "MSSCIPYA.IME";
  Start(kOldSimplified);
  Block old;
  Send(IME_WM_NOTIFY, IMN_OPENCANDIDATE, 1, &old);
  ASSERT_NE(old.bytes, nullptr);
  EXPECT_EQ(old.U32(0), 0u);
  EXPECT_EQ(old.U32(12), 0u);  // an old method's selection is shown
}

TEST_F(ImeInputTest, MethodFilesLoadWithTheLayoutAndHideTheirReadingWindow) {
  // Before start-up nothing reaches the input method.
  EXPECT_EQ(ImeEnable(), 0u);
  EXPECT_EQ(script.associated, 0u);
  script.fileName = "a.ime";
  script.fileEntries = HOST_IME_HAS_SHOW_READING;
  Start(kOldSimplified);
  EXPECT_EQ(script.filesLoaded, 1u);
  EXPECT_EQ(Send(IME_WM_INPUTLANGCHANGE, 0, 0), 1u);
  // A language change lets go of the old file and loads the one for the new layout, so the load
  // count stays one ahead while a method is in use.
  EXPECT_EQ(script.filesUnloaded, 1u);
  EXPECT_EQ(script.filesLoaded, 2u);
  // The reading window has been told to hide once, although the file has by now been loaded twice.
  EXPECT_EQ(script.readingShown, (std::vector<uint32_t>{0}));
  EXPECT_EQ(ImeShowReadingWindow(true), 1u);
  EXPECT_EQ(script.readingShown, (std::vector<uint32_t>{0, 1}));
  // A layout whose file lacks the entry.
  script.fileEntries = 0;
  Send(IME_WM_INPUTLANGCHANGE, 0, 0);
  // The file was loaded again without the entry, so the command has nothing to call and answers 0.
  EXPECT_EQ(ImeShowReadingWindow(true), 0u);
  ImeDetachWindow(win);
  state = nullptr;
  EXPECT_EQ(script.filesUnloaded, script.filesLoaded);
  // After detach the manager's entries are gone again.
  script.associated = 0;
  EXPECT_EQ(ImeEnable(), 0u);
  EXPECT_EQ(script.associated, 0u);
}

// A key held through the window's injected input for the life of the object.
struct HeldKey {
  HWin win;
  uint32_t scan;
  bool extended;
  // Keys are named by scan code, with `extended` telling apart keys that share one. The destructor
  // must release with the same pair, and it also runs when a failed assertion leaves the test
  // early. Do not copy the object, or the key is released twice.
  HeldKey(HWin w, uint32_t s, bool e = false) : win(w), scan(s), extended(e) { HostInjectKey(win, scan, extended, true); }
  ~HeldKey() { HostInjectKey(win, scan, extended, false); }
};

TEST_F(ImeInputTest, SimplifiedMethodsTakeCharactersByIdKeysAndMode) {
  // 0x37 without the extended flag is the star on the keypad. The character is the same as a typed
  // star, so only the held key tells the two id 4 rows apart.
  constexpr uint32_t kShift = 0x2A, kPadStar = 0x37, kCaps = 0x3A;
  struct Case {
    const char* name;
    uint32_t layout;
    const char* file;
    uint32_t open, mode, ch, heldScan;
    bool caps, taken;
  } const cases[] = {
      {"open", 0xE0030804, "", 1, 1, 'a', 0, false, true},
      {"closed", 0xE0030804, "", 0, 1, 'a', 0, false, false},
      {"mode 0x500", 0xE0030804, "", 1, 0x500, 'a', 0, false, false},
      {"no method", 0x08040804, "", 1, 1, 'a', 0, false, false},
      {"other language", 0xE0030404, "", 1, 1, 'a', 0, false, false},
      {"shift", 0xE0030804, "", 1, 1, 'a', kShift, false, false},
      {"remapped 0x21", 0xE0090804, "pyjj4.ime", 1, 1, 'a', 0, false, false},
      {"id 4 keypad *", 0xE0040804, "", 1, 1, '*', kPadStar, false, false},
      {"id 4 typed *", 0xE0040804, "", 1, 1, '*', 0, false, true},
      {"id 4 caps, closed", 0xE0040804, "", 0, 1, 'a', 0, true, true},
      {"id 5 keypad *", 0xE0050804, "", 1, 1, '*', kPadStar, false, false},
      {"id 5 caps, closed", 0xE0050804, "", 0, 1, 'a', 0, true, false},
      {"old method", kOldSimplified, "MSSCIPYA.IME", 1, 1, 'a', 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostImeScript fresh;
    script = fresh;
    script.fileName = c.file;
    // Version 6.0 applies to every row, but only the last row has a file name that makes the
    // method old, and there the character is not taken.
    script.version = {100, 6, 0, 0};
    script.open = c.open;
    script.mode = c.mode;
    Start(c.layout);
    std::unique_ptr<HeldKey> held(c.heldScan ? new HeldKey(win, c.heldScan) : nullptr);
    // Caps Lock is a toggle: one press and release turns it on. The same pair after the message
    // turns it off again, so the next row starts with it off.
    if (c.caps) HostInjectKey(win, kCaps, false, true), HostInjectKey(win, kCaps, false, false);
    // The answer is 0 whether or not the method takes the character, so the message goes on either
    // way. What shows the difference is the posted copy in g_chars, which must carry the same key
    // flags.
    EXPECT_EQ(Send(IME_WM_CHAR, c.ch, 0x1E0001), 0u);
    if (c.caps) HostInjectKey(win, kCaps, false, true), HostInjectKey(win, kCaps, false, false);
    held.reset();
    if (c.taken) {
      EXPECT_EQ(g_chars, (std::vector<std::pair<uint32_t, uint32_t>>{{c.ch, 0x1E0001}}));
    } else {
      EXPECT_TRUE(g_chars.empty());
    }
    // TearDown runs after the whole table, so each row has to empty the list for the next one.
    g_chars.clear();
    ImeDetachWindow(win);
    state = nullptr;
  }
}

TEST_F(ImeInputTest, ProcessKeysFollowTheHeldModifiers) {
  Start(kJapanese);
  script.virtualKey = 89;  // the method's key is Y
  {
    // The braces end the hold: Ctrl is released before Shift goes down below. Ctrl with Y is in
    // the key table, and Shift with Y is not.
    HeldKey ctrl(win, 0x1D);
    EXPECT_TRUE(ImeFilterKeyMessage(win, IME_WM_KEYDOWN, IME_VK_PROCESSKEY));
  }
  {
    HeldKey shift(win, 0x2A);
    EXPECT_FALSE(ImeFilterKeyMessage(win, IME_WM_KEYDOWN, IME_VK_PROCESSKEY));
  }
  // The pump's peek sees what the window was sent.
  HostMsg drop;
  // The held keys left messages of their own in the queue. They are drained first so that the peek
  // meets the message posted next.
  for (int i = 0; i < 1000 && HostPeekMessage(&drop, true); ++i) {
  }
  HostPostMessage(win, 0x400, 7, 9);
  OsMsgRecord m = {};
  // The first peek leaves the message in the queue, and the second, with true, takes it out. Both
  // must see the same one.
  ASSERT_TRUE(ImePeekMessage(&m, false));
  EXPECT_EQ(m.message, 0x400u);
  ASSERT_TRUE(ImePeekMessage(&m, true));
  EXPECT_EQ(m.wParam, 7u);
}

}  // namespace
