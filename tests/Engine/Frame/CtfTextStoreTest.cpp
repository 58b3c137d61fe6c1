// The text-services path over the fake text service: the text store's locks,
// text, selection and compositions, the UI elements and statuses the module
// posts, the data object, UI-less mode and the switch between paths.
#include "Base/rtl/MemApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Frame/CtfInternal.h"
#include "Engine/Frame/ImeApi.h"
#include "Platform/Os/OsInputApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the module from both sides: scripted services play the system's part, and the fixture
// gives a test the store of an attached window with input enabled. Store calls that need a lock go
// through Locked, which leaves a callback in the service's script and then asks for the lock,
// while service events are raised directly on CtfEvents(). A hook catches what the module posts in
// g_posted, and the tests read the posted blocks as records or raw words. The list owns those
// blocks, so Clear both frees them and starts a new round of counting.
struct Posted {
  uint32_t message;
  // Carries the address of a block from the module's allocator. Once the hook has stored it, the
  // list owns it and Clear must free it with MemFree.
  intptr_t lParam;
};
// Has static storage because the post hook is a lambda without captures and could not reach a
// fixture member. Clear empties it in SetUp and TearDown, so no message carries over to the next
// test.
std::vector<Posted> g_posted;

// Adds no input handling of its own. Tests that want the module to see a window message pass it to
// ImeHandleWindowMessage or ImeFilterKeyMessage themselves.
intptr_t Proc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return HostDefWindowProc(win, message, wParam, lParam);
}

class CtfTextStoreTest : public ::testing::Test {
 protected:
  HostImeScript ime;
  // Tests change both scripts after SetUp and the fakes see the change, so the fakes keep pointers
  // to these members. TearDown has to take the scripts out before the fixture is destroyed.
  HostTsScript ts;
  HWin win = 0;
  // Borrowed from the module: the fixture never releases it. It is fetched after the window is
  // attached and input enabled.
  CoTextStoreACP* store = nullptr;

  // The scripts and the hook go in before ImeInitialize, so that start-up already talks to the
  // fakes and anything it posts is caught and later freed.
  void SetUp() override {
    HostWinDesc desc = {"ctf", 0, 0, 64, 48, 0, Proc, 0};
    win = HostWinCreate(&desc);
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_NE(win, 0u);
    HostImeUseScript(&ime);
    HostTsUseScript(&ts);
    ImeSetPostHook([](ImeWin, uint32_t message, uintptr_t, intptr_t lParam) {
      g_posted.push_back({message, lParam});
    });
    ime.layout = 0x08040804;  // Simplified Chinese, not a manager's input method
    // Names the same language as the low word of the layout above, so the service and the keyboard
    // layout agree at the start.
    ts.languageId = 0x0804;
    ImeInitialize();
    ImeAttachWindow(win);
    ImeEnable();
    store = CtfStore();
    ASSERT_NE(store, nullptr);
    // Drops whatever attaching and enabling posted, so a test's counts begin at zero.
    Clear();
  }
  // The window is detached while the hook and scripts are still in place, so blocks posted on the
  // way out land in the list and the following Clear frees them. Only then are the hook, the
  // scripts and the window removed.
  void TearDown() override {
    ImeDetachWindow(win);
    Clear();
    ImeSetPostHook(nullptr);
    HostTsUseScript(nullptr);
    HostImeUseScript(nullptr);
    HostWinDestroy(win);
    HostMsg msg;
    // Empties the host's queue so that leftover messages don't reach the next test. The bound of
    // 1000 ends the loop even if messages keep arriving.
    for (int i = 0; i < 1000 && HostPeekMessage(&msg, true); ++i) {
    }
  }
  // Emptying the list right after freeing makes a second call harmless. References obtained
  // through Record dangle from here on.
  static void Clear() {
    for (const Posted& p : g_posted) MemFree(reinterpret_cast<void*>(p.lParam));
    g_posted.clear();
  }
  static std::vector<uint32_t> Messages() {
    std::vector<uint32_t> out;
    for (const Posted& p : g_posted) out.push_back(p.message);
    return out;
  }
  // Fits only messages whose block is an OsInputRecord; the tests use it on 0x8004. The index
  // isn't checked, so assert the number of messages first.
  static const OsInputRecord& Record(size_t i) { return *reinterpret_cast<const OsInputRecord*>(g_posted[i].lParam); }
  // `at` is an offset in bytes. The copy through memcpy allows unaligned words: the runs of a
  // composition block, for instance, can start at byte 50.
  static uint32_t Word(size_t i, size_t at) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(g_posted[i].lParam) + at, 4);
    return v;
  }
  // Runs `fn` inside a lock the service is granted; answers the lock's result.
  int32_t Locked(uint32_t flags, std::function<void(HostTsStore*)> fn) {
    ts.inLock = std::move(fn);
    // A marker value: if the request left the result unwritten, 12345 would come back and a
    // comparison with 0 would fail.
    int32_t result = 12345;
    EXPECT_EQ(store->RequestLock(flags, &result), CTF_S_OK);
    return result;
  }
  // Replaces the current selection under a read-write lock. The three output pointers are
  // optional, hence the nulls.
  void Insert(const std::u16string& text) {
    Locked(HOST_TS_LF_READWRITE, [&](HostTsStore* s) {
      EXPECT_EQ(s->InsertTextAtSelection(0, text.data(), uint32_t(text.size()), nullptr, nullptr, nullptr),
                CTF_S_OK);
    });
  }
};

// Asks for a second lock from inside a granted one and compares the call's own code, the lock's
// outcome and the number of grants. Afterwards it checks which text changes are reported to the
// service as layout changes.
TEST_F(CtfTextStoreTest, LocksAreGrantedQueuedOrRefused) {
  // A store without a sink, and a null result pointer.
  auto* lone = new CoTextStoreACP(win);
  int32_t result = 0;
  // Without an advised sink there is nobody to grant the lock to, so the request fails as
  // unexpected.
  EXPECT_EQ(lone->RequestLock(HOST_TS_LF_READ, &result), CTF_E_UNEXPECTED);
  lone->Release();
  EXPECT_EQ(store->RequestLock(HOST_TS_LF_READ, nullptr), CTF_E_INVALIDARG);

  struct Case {
    const char* name;
    uint32_t held, asked;
    // `returned` is the code of the inner RequestLock call itself, `result` what that call wrote
    // as the lock's outcome.
    int32_t returned, result;
    uint32_t grants;  // grants in all, the held lock's included
  } const cases[] = {
      {"sync while held", HOST_TS_LF_READ, HOST_TS_LF_READ | HOST_TS_LF_SYNC, CTF_S_OK, CTF_TS_E_SYNCHRONOUS, 1},
      {"read-write during read", HOST_TS_LF_READ, HOST_TS_LF_READWRITE, CTF_S_OK, CTF_TS_S_ASYNC, 2},
      {"read during read-write", HOST_TS_LF_READWRITE, HOST_TS_LF_READ, CTF_E_FAIL, 0, 1},
      {"read during read", HOST_TS_LF_READ, HOST_TS_LF_READ, CTF_E_FAIL, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The service's counter runs on across cases, so it starts again for each row.
    ts.locksGranted = 0;
    int32_t returned = 0, inner = 0;
    // The inner request is made during the outer grant. For read-write during read it is answered
    // as asynchronous and granted once the read lock ends, still before Locked returns, which
    // makes two grants.
    int32_t outer = Locked(c.held, [&](HostTsStore* s) { returned = s->RequestLock(c.asked, &inner); });
    EXPECT_EQ(outer, 0);
    EXPECT_EQ(returned, c.returned);
    // A refused request is judged by its return code alone; what it leaves in `inner` is not
    // checked.
    if (c.returned == CTF_S_OK) EXPECT_EQ(inner, c.result);
    EXPECT_EQ(ts.locksGranted, c.grants);
  }

  // An insertion is reported as a layout change when the lock goes; the
  // edit control's own text is not.
  Insert(u"abc");
  EXPECT_EQ(ts.layoutChanges, (std::vector<uint32_t>{HOST_TS_LC_CHANGE}));
  ImeSetEditText(u"xyz", 3);
  // Still the one entry from the insertion, so setting the text through the edit control added
  // none.
  EXPECT_EQ(ts.layoutChanges.size(), 1u);
  int32_t end = 0;
  EXPECT_EQ(store->GetEndACP(&end), CTF_TS_E_NOLOCK);
  Locked(HOST_TS_LF_READ, [&](HostTsStore*) { EXPECT_EQ(store->GetEndACP(&end), CTF_S_OK); });
  // The three units of "xyz", which took the place of the earlier "abc".
  EXPECT_EQ(end, 3);
}

// Covers reading, the insertion query and the insertion itself, all within one read-write lock on
// "hello".
TEST_F(CtfTextStoreTest, TextIsReadQueriedAndInserted) {
  ImeSetEditText(u"hello", 5);
  // The selection covers 1 to 3, the letters "el", which the insertion further down replaces.
  ImeSetEditSelection(1, 1, 3);
  Locked(HOST_TS_LF_READWRITE, [&](HostTsStore* s) {
    char16_t buf[8] = {};
    uint32_t count = 99;
    int32_t next = 0;
    struct Case {
      int32_t start, end;
      uint32_t size;
      int32_t code;
      // A count of 99 means the call failed and left the caller's variable as it was.
      uint32_t count;
      std::u16string text;
    } const cases[] = {
        {5, -1, 8, CTF_S_OK, 0, u""},               // at the terminator
        {6, -1, 8, CTF_TS_E_INVALIDPOS, 99, u""},   // outside the text
        {-1, 2, 8, CTF_TS_E_INVALIDPOS, 99, u""},
        {1, 4, 8, CTF_S_OK, 3, u"ell"},
        {0, -1, 2, CTF_S_OK, 2, u"he"},              // capped by the buffer
        {0, -1, 0, CTF_S_OK, 5, u""},                // size 0: the whole count, nothing copied
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << "/" << c.size);
      // Fills the buffer with a marker, so that a unit written beyond the expected text shows up
      // below.
      std::fill(std::begin(buf), std::end(buf), u'#');
      count = 99;
      EXPECT_EQ(s->GetText(c.start, c.end, buf, c.size, &count, &next), c.code);
      EXPECT_EQ(count, c.count);
      EXPECT_EQ(std::u16string(buf, c.text.size()), c.text);
      // The unit after the copied text must still be the marker, which shows that GetText writes
      // no terminator. For 1..4 that is buf[3], after "ell".
      if (c.text.size() < 8) EXPECT_EQ(buf[c.text.size()], u'#');
    }
    int32_t a = 0, b = 0;
    // The start lies after the end, so the range is refused. The next call fails because 6 is past
    // the text's length of 5.
    EXPECT_EQ(store->QueryInsert(3, 2, 1, &a, &b), CTF_E_INVALIDARG);
    EXPECT_EQ(store->QueryInsert(3, 6, 1, &a, &b), CTF_E_INVALIDARG);
    // A valid range comes back unchanged, since the insertion would replace just those units.
    EXPECT_EQ(store->QueryInsert(2, 5, 1, &a, &b), CTF_S_OK);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 5);

    HostTsChange change = {};
    // The two flags contradict each other and are refused together.
    EXPECT_EQ(s->InsertTextAtSelection(HOST_TS_IAS_NOQUERY | HOST_TS_IAS_QUERYONLY, u"x", 1, &a, &b, &change),
              CTF_E_INVALIDARG);
    EXPECT_EQ(s->InsertTextAtSelection(HOST_TS_IAS_NOQUERY, nullptr, 0, &a, &b, &change), CTF_E_INVALIDARG);
    // A query reports the range an insertion would replace, here the selection 1 to 3, and leaves
    // the text alone: the real insertion below still finds 3 as the old end.
    EXPECT_EQ(s->InsertTextAtSelection(HOST_TS_IAS_QUERYONLY, u"x", 1, &a, &b, &change), CTF_S_OK);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
    // Four units replace the two at 1 to 3, so the new end is 1 + 4 = 5, while the change record
    // keeps 3 as the old end.
    EXPECT_EQ(s->InsertTextAtSelection(0, u"XYZW", 4, &a, &b, &change), CTF_S_OK);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(change.start, 1);
    EXPECT_EQ(change.oldEnd, 3);
    EXPECT_EQ(change.newEnd, 5);
  });
  EXPECT_EQ(std::u16string(store->Text().data()), u"hXYZWlo");
  // Outside a lock nothing is inserted.
  EXPECT_EQ(store->InsertTextAtSelection(0, u"q", 1, nullptr, nullptr, nullptr), CTF_TS_E_NOLOCK);
}

// Sets selections through the service's side and reads them back, then checks what was posted
// outside a composition and that nothing is posted during one.
TEST_F(CtfTextStoreTest, SelectionsReportTheirActiveEndAndPostOutsideCompositions) {
  ImeSetEditText(u"abcdef", 6);
  Locked(HOST_TS_LF_READWRITE, [&](HostTsStore* s) {
    HostTsSelection sel = {2, 9, HOST_TS_AE_START, false};  // the end is capped
    EXPECT_EQ(s->SetSelection(1, &sel), CTF_S_OK);
    HostTsSelection got[2] = {};
    uint32_t fetched = 0;
    EXPECT_EQ(s->GetSelection(CTF_DEFAULT_SELECTION, 1, got, &fetched), CTF_S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0].start, 2);
    EXPECT_EQ(got[0].end, 6);
    EXPECT_EQ(got[0].activeEnd, HOST_TS_AE_START);
    // There is a single selection, so index 2 is refused. SetSelection below likewise refuses a
    // count of 2.
    EXPECT_EQ(s->GetSelection(2, 1, got, &fetched), CTF_E_INVALIDARG);
    sel = {1, 3, HOST_TS_AE_START, true};  // interim: no active end, the caret at the end
    s->SetSelection(1, &sel);
    s->GetSelection(0, 1, got, &fetched);
    EXPECT_EQ(got[0].activeEnd, HOST_TS_AE_NONE);
    EXPECT_EQ(store->Caret(), 3);
    EXPECT_EQ(s->SetSelection(2, got), CTF_E_INVALIDARG);
  });
  // One message for each of the two accepted selections; the refused one posted nothing.
  ASSERT_EQ(Messages(), (std::vector<uint32_t>{0x8004, 0x8004}));
  EXPECT_EQ(Record(0).kind, 11u);
  // The active end was the start, so the caret is at 2. The end in `value` is the capped 6, not
  // the 9 that was asked for.
  EXPECT_EQ(Record(0).x, 2);  // caret, start, end
  EXPECT_EQ(Record(0).y, 2);
  EXPECT_EQ(Record(0).value, 6);
  Clear();

  // During a composition the service's selection posts nothing.
  Locked(HOST_TS_LF_READWRITE, [&](HostTsStore* s) {
    bool ok = false;
    s->OnStartComposition(&ok);
    EXPECT_TRUE(ok);
    HostTsSelection sel = {1, 1, HOST_TS_AE_END, false};
    s->SetSelection(1, &sel);
  });
  EXPECT_TRUE(g_posted.empty());
  HostTsSelection sel = {0, 0, 0, false};
  uint32_t fetched = 0;
  EXPECT_EQ(store->GetSelection(0, 1, &sel, &fetched), CTF_TS_E_NOLOCK);
}

// Guards the selection against ranges the service reports beyond the text, since a later insertion
// uses the selection as the range to replace.
TEST_F(CtfTextStoreTest, ACompositionUpdateBeyondTheTextKeepsTheSelectionInside) {
  ImeSetEditText(u"abcd", 4);
  ImeSetEditSelection(1, 1, 1);
  Locked(HOST_TS_LF_READWRITE, [&](HostTsStore* s) {
    bool ok = false;
    s->OnStartComposition(&ok);
    s->OnUpdateComposition(0, 1000, 500, 900);  // strictly inside, far past the end
    // The rule for an update strictly inside the previous range would raise the end to 500; it
    // stops at the text's length, 4.
    EXPECT_EQ(store->Selection().end, 4);
    // The next insertion replaces the selection, which must lie within the text.
    EXPECT_EQ(s->InsertTextAtSelection(0, u"Z", 1, nullptr, nullptr, nullptr), CTF_S_OK);
  });
  char16_t text[8] = {};
  uint32_t count = 0;
  Locked(HOST_TS_LF_READ, [&](HostTsStore* s) { s->GetText(0, -1, text, 8, &count, nullptr); });
  // The selection was 1 to 4, so "Z" replaced "bcd" and left "aZ".
  EXPECT_EQ(std::u16string(text, count), u"aZ");
}

// Follows one composition through updates, attribute ranges and its end, checking the posted block
// word by word.
TEST_F(CtfTextStoreTest, CompositionsAndDisplayAttributesMakeCompositionBlocks) {
  // The atom is the index: atom 1 gives 1 and atom 2 gives 7. Atom 3 belongs to the ranges of
  // other types, so a run with value 3 would show that one of those was not skipped.
  ts.attributes = {0, 1, 7, 3};  // by atom
  ImeSetEditText(u"abcdefgh", 8);
  ImeSetEditSelection(2, 2, 2);
  Locked(HOST_TS_LF_READWRITE, [&](HostTsStore* s) {
    bool ok = false;
    s->OnStartComposition(&ok);
    s->OnUpdateComposition(0, 0, 2, 6);  // composing "cdef"
    // Strictly inside the previous range: the selection end rises to its start.
    s->OnUpdateComposition(2, 6, 3, 5);
    EXPECT_EQ(store->Selection().end, 3);
    s->OnUpdateComposition(3, 5, 3, 5);  // unchanged
  });
  // Attributes over and beyond the composition [3, 5): atom 2 (value 7) becomes 6.
  const HostTsPropertyRange ranges[] = {
      {0, 4, HOST_TS_VT_I4, 1}, {4, 8, HOST_TS_VT_I4, 2}, {3, 4, HOST_TS_VT_EMPTY, 3}, {3, 5, HOST_TS_VT_BOOL, 3},
  };
  // The I4 ranges are cut to the composition 3 to 5: 0..4 becomes 3..4 and 4..8 becomes 4..5. The
  // empty and boolean ranges yield no run.
  CtfEvents()->OnEndEdit(ranges, 4);
  ASSERT_EQ(Messages(), (std::vector<uint32_t>{0x8005}));
  // Header: selection start and end, caret, composing, interim, runs, text bytes, run bytes.
  const uint32_t head[] = {2, 3, 0, 1, 0, 2, 18, 24};
  for (int i = 0; i < 8; i++) EXPECT_EQ(Word(0, i * 4), head[i]) << i;
  const uint32_t runs[] = {3, 4, 1, 4, 5, 6};
  // The runs follow the 32-byte header and the 18 bytes of text without padding, so they start at
  // byte 50.
  for (int i = 0; i < 6; i++) EXPECT_EQ(Word(0, 32 + 18 + i * 4), runs[i]) << i;
  Clear();

  // The end collapses the selection to its start.
  Locked(HOST_TS_LF_READWRITE, [&](HostTsStore* s) { s->OnEndComposition(3, 5); });
  EXPECT_FALSE(store->Composing());
  EXPECT_EQ(store->Selection().end, 2);
  // Ending an edit posts a block even with no ranges, which is how the end of the composition is
  // told.
  CtfEvents()->OnEndEdit(nullptr, 0);
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(Word(0, 12), 0u);  // no longer composing
}

// Walks candidate lists and a reading element through begin, update and end. Nothing is posted at
// the beginning of a list; its first update posts the opening.
TEST_F(CtfTextStoreTest, CandidateListsArePagedAndPostedOpenChangedAndClosed) {
  std::vector<std::u16string> strings;
  for (int i = 0; i < 25; i++) strings.push_back(u"c" + std::u16string(1, char16_t(u'A' + i)));
  ts.SetCandidates(strings, {0, 9, 18}, 1, 11);
  bool show = true;
  // Answers false for `show` because in UI-less mode the service must not draw its own window.
  CtfEvents()->BeginUIElement(1, &show);
  EXPECT_FALSE(show);
  CtfEvents()->BeginUIElement(2, &show);
  CtfEvents()->UpdateUIElement(1);
  // The module sets the page starts in the service. Pages of 9 over 25 strings start at 0, 9 and
  // 18.
  EXPECT_EQ(ts.pageIndex, (std::vector<uint32_t>{0, 9, 18}));
  CtfEvents()->UpdateUIElement(1);
  ts.element.currentPage = 2;
  CtfEvents()->UpdateUIElement(1);
  // Three updates gave one opening and two changes; beginning either element posted nothing.
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{0x8006, 0x8007, 0x8007}));
  // The last page: 7 strings, the page size field at least 9, from candidate 18.
  const uint32_t head[] = {1, 25, 1, 11, 18, 9, 7};
  for (int i = 0; i < 7; i++) EXPECT_EQ(Word(2, i * 4), head[i]) << i;
  Clear();

  // One of two lists ended: not closed yet.
  CtfEvents()->EndUIElement(2);
  EXPECT_TRUE(g_posted.empty());
  CtfEvents()->EndUIElement(1);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{0x8008}));
  Clear();

  // A service page of 10 or more: pages of 10.
  ts.SetCandidates(strings, {0, 12}, 0, 0);
  CtfEvents()->BeginUIElement(1, &show);
  CtfEvents()->UpdateUIElement(1);
  // The service's page of 12 is replaced by pages of 10, so 25 strings start pages at 0, 10 and
  // 20.
  EXPECT_EQ(ts.pageIndex, (std::vector<uint32_t>{0, 10, 20}));
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{0x8006}));
  EXPECT_EQ(Word(0, 24), 10u);
  CtfEvents()->EndUIElement(1);
  Clear();

  // A reading element.
  ts.element = {};
  ts.element.kind = HOST_TS_ELEMENT_READING;
  ts.element.reading = u"ni";
  ts.element.readingLength = 2;
  ts.element.error = 1;
  ts.element.vertical = true;
  CtfEvents()->BeginUIElement(3, &show);
  EXPECT_FALSE(show);
  CtfEvents()->UpdateUIElement(3);
  CtfEvents()->EndUIElement(3);
  ASSERT_EQ(Messages(), (std::vector<uint32_t>{0x8009, 0x800A}));
  // Each reading character fills a whole 32-bit word: "n" is at byte 16 and "i" at byte 20.
  const uint32_t reading[] = {0, 2, 1, 8, u'n', u'i'};
  for (int i = 0; i < 6; i++) EXPECT_EQ(Word(0, i * 4), reading[i]) << i;
}

// Opens a one-candidate list per row and reads the first word of the posted block. The two 0x0804
// rows differ only in the special flag, which turns the word from 1 to 0.
TEST_F(CtfTextStoreTest, LayoutFlagAFollowsTheLanguageAndTheSimplifiedException) {
  struct Case {
    uint32_t language;
    bool special;
    uint32_t flagA;
  } const cases[] = {
      {0x0404, false, 1}, {0x0411, false, 1}, {0x0804, false, 1}, {0x0804, true, 0}, {0x0412, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ts.languageId = c.language;
    ts.SetCandidates({u"a"}, {0}, 0, 0);
    ts.element.simplifiedSpecial = c.special;
    bool show = true;
    CtfEvents()->BeginUIElement(1, &show);
    CtfEvents()->UpdateUIElement(1);
    ASSERT_FALSE(g_posted.empty());
    EXPECT_EQ(Word(0, 0), c.flagA);
    CtfEvents()->EndUIElement(1);
    // Closing the list posted a block too. Dropping both keeps index 0 for the next row's opening.
    Clear();
  }
}

// Raises profile activations first, then compartment changes, and compares the statuses they post.
TEST_F(CtfTextStoreTest, StatusesFollowProfilesAndCompartments) {
  ts.openValue = 1;
  // A keyboard text service activated: its language's status; an inactive
  // or non-keyboard profile: nothing.
  CtfEvents()->OnActivated(true, true, 0x0411, true, false);
  CtfEvents()->OnActivated(false, true, 0x0411, true, false);
  CtfEvents()->OnActivated(true, false, 0x0411, true, false);
  CtfEvents()->OnActivated(true, true, 0x0409, false, true);
  ASSERT_EQ(Messages(), (std::vector<uint32_t>{0x8004, 0x8004}));
  EXPECT_EQ(Record(0).kind, 8u);
  EXPECT_EQ(Record(0).x, 1);
  EXPECT_EQ(Record(0).y, 1);
  EXPECT_EQ(Record(0).value, int32_t(IME_LANG_JAPANESE));
  // The second status comes from the 0x0409 activation, which posts as well but with a language
  // value of 0.
  EXPECT_EQ(Record(1).value, 0);
  EXPECT_EQ(ts.compartmentsAdvised, 3u);  // attach, then each activation
  Clear();

  // Korean: only the conversion mode counts, open when it is 1.
  ts.languageId = 0x0412;
  struct Case {
    uint32_t compartment, mode;
    bool posted;
    // Not looked at in a row that expects no message.
    int32_t open;
  } const cases[] = {
      {HOST_TS_COMPARTMENT_KOREAN_MODE, 1, true, 1},
      {HOST_TS_COMPARTMENT_KOREAN_MODE, 3, true, 0},
      {HOST_TS_COMPARTMENT_OPEN, 1, false, 0},
  };
  for (const Case& c : cases) {
    ts.koreanMode = c.mode;
    CtfEvents()->OnChange(c.compartment);
    ASSERT_EQ(g_posted.size(), c.posted ? 1u : 0u);
    // `y` carries the open state. A Korean mode of 3 therefore gives 0, as only exactly 1 counts
    // as open.
    if (c.posted) EXPECT_EQ(Record(0).y, c.open);
    if (c.posted) EXPECT_EQ(Record(0).value, int32_t(IME_LANG_KOREAN));
    Clear();
  }
  // Other languages post the open/close compartment on any change.
  ts.languageId = 0x0804;
  ts.openValue = 0;
  CtfEvents()->OnChange(HOST_TS_COMPARTMENT_KOREAN_MODE);
  ASSERT_EQ(g_posted.size(), 1u);
  // The changed compartment was the Korean mode, yet the status carries the open/close value of 0
  // set above.
  EXPECT_EQ(Record(0).y, 0);
}

// Requested attributes wait in the store until they are retrieved, in portions if the caller's
// array is short.
TEST_F(CtfTextStoreTest, RequestedAttributesAreRetrievedOnceWithDefaults) {
  // The third identifier is one the store doesn't support. The request still succeeds, and that
  // entry never comes back.
  const CtfGuid asked[] = {kCtfAttrVertical, kCtfAttrInputScope, CtfGuid{{1, 2, 3}}};
  EXPECT_EQ(store->RequestSupportedAttrs(0, 3, asked), CTF_S_OK);
  CtfAttrValue out[4] = {};
  uint32_t fetched = 0;
  EXPECT_EQ(store->RetrieveRequestedAttrs(1, out, &fetched), CTF_S_OK);
  EXPECT_EQ(fetched, 1u);
  // The input scope comes first although it was asked second, so callers can't rely on the order
  // of their request.
  EXPECT_EQ(out[0].id, kCtfAttrInputScope);
  EXPECT_EQ(out[0].value.type, HOST_TS_VT_I4);
  EXPECT_EQ(out[0].value.value, 7);  // the service's atom for the null identifier
  EXPECT_EQ(store->RetrieveRequestedAttrs(4, out, &fetched), CTF_S_OK);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(out[0].id, kCtfAttrVertical);
  EXPECT_EQ(out[0].value.type, HOST_TS_VT_BOOL);
  EXPECT_EQ(out[0].value.value, 0);
  // Everything was handed out by the two calls before, so this one succeeds with nothing.
  EXPECT_EQ(store->RetrieveRequestedAttrs(4, out, &fetched), CTF_S_OK);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(store->RequestAttrsAtPosition(1, 1, asked, 0), CTF_TS_E_INVALIDPOS);
  EXPECT_EQ(store->RequestAttrsAtPosition(0, 1, asked, 0), CTF_S_OK);
}

TEST_F(CtfTextStoreTest, FormattedTextComesAsADataObject) {
  ImeSetEditText(u"hello", 5);
  CtfDataObject* data = nullptr;
  // Refused without a lock and leaves the pointer null; the range is taken under the read lock
  // below.
  EXPECT_EQ(store->GetFormattedText(0, 2, &data), CTF_TS_E_NOLOCK);
  Locked(HOST_TS_LF_READ, [&](HostTsStore*) { EXPECT_EQ(store->GetFormattedText(1, 3, &data), CTF_S_OK); });
  ASSERT_NE(data, nullptr);
  const CtfFormat good = {CTF_CF_UNICODETEXT, CTF_DVASPECT_CONTENT, -1, CTF_TYMED_HGLOBAL};
  struct Case {
    CtfFormat format;
    int32_t code;
  } const cases[] = {
      {{1, CTF_DVASPECT_CONTENT, -1, CTF_TYMED_HGLOBAL}, CTF_DV_E_FORMATETC},
      {{CTF_CF_UNICODETEXT, CTF_DVASPECT_CONTENT, -1, 4}, CTF_DV_E_TYMED},
      {{CTF_CF_UNICODETEXT, 2, -1, CTF_TYMED_HGLOBAL}, CTF_DV_E_DVASPECT},
      {good, CTF_S_OK},
  };
  for (const Case& c : cases) {
    // The query and the retrieval must agree on the code for each format.
    EXPECT_EQ(data->QueryGetData(c.format), c.code);
    char16_t* block = nullptr;
    uint32_t bytes = 0;
    EXPECT_EQ(data->GetData(c.format, &block, &bytes), c.code);
    if (c.code == CTF_S_OK) {
      // Two letters and a terminator, two bytes each.
      ASSERT_EQ(bytes, 6u);
      EXPECT_EQ(std::u16string(block), u"el");
    }
    // The caller owns the block GetData hands out. In the refused rows the pointer is still null.
    MemFree(block);
  }
  char16_t small[2] = {}, room[3] = {};
  // Four bytes of room for six are refused; the next buffer of three units fits exactly.
  EXPECT_EQ(data->GetDataHere(good, small, sizeof small), CTF_STG_E_MEDIUMFULL);
  EXPECT_EQ(data->GetDataHere(good, room, sizeof room), CTF_S_OK);
  EXPECT_EQ(std::u16string(room), u"el");
  data->Release();
}

// Switches full-screen state through the graphics table with a composition open, and checks that a
// repeated value has no effect on the service.
TEST_F(CtfTextStoreTest, UiLessModeAndFullScreenReachTheServiceOnlyOnChange) {
  Locked(HOST_TS_LF_READWRITE, [&](HostTsStore* s) {
    bool ok;
    s->OnStartComposition(&ok);
  });
  ASSERT_TRUE(store->Composing());
  ImeFillGraphicsTable();
  g_dx9Ime.setFullScreen(0, 1);  // UI-less already: no change
  EXPECT_TRUE(ts.uiLessChanges.empty());
  g_dx9Ime.setFullScreen(0, 0);
  g_dx9Ime.setFullScreen(0, 0);
  // Two calls with 0 gave a single change, and leaving UI-less mode also ended the composition.
  EXPECT_EQ(ts.uiLessChanges, (std::vector<bool>{false}));
  EXPECT_EQ(ts.terminated, 1u);
  EXPECT_FALSE(store->Composing());
  // With UI-less mode off the service shows its own candidate window.
  ts.SetCandidates({u"a"}, {0}, 0, 0);
  bool show = false;
  CtfEvents()->BeginUIElement(1, &show);
  EXPECT_TRUE(show);
  CtfEvents()->UpdateUIElement(1);
  EXPECT_TRUE(g_posted.empty());
  g_dx9Ime.setFullScreen(0, 1);
  EXPECT_EQ(ts.uiLessChanges, (std::vector<bool>{false, true}));
}

// Sends commands and keys on the service's path and checks that the manager's script hears nothing
// of them.
TEST_F(CtfTextStoreTest, CommandsAndKeysGoToTheServiceOnItsPath) {
  ImeFillGraphicsTable();
  EXPECT_EQ(ImeCurrentStatus().path, 1u);
  // Attaching and enabling already moved the focus, so the counter starts again here.
  ts.focusCalls = 0;
  g_dx9Ime.command[0](0, win, 0, 0);
  EXPECT_FALSE(ts.focusedStore);
  g_dx9Ime.command[1](0, win, 0, 0);
  EXPECT_TRUE(ts.focusedStore);
  EXPECT_EQ(ts.focusCalls, 2u);
  ts.SetCandidates({u"a", u"b"}, {0}, 0, 0);
  bool show;
  // The element must have begun before the commands, because they act on the list in progress: the
  // choice and the abort below both name element 4.
  CtfEvents()->BeginUIElement(4, &show);
  g_dx9Ime.command[3](0, win, 0, 1);
  g_dx9Ime.command[2](0, win, 0, 0);
  EXPECT_EQ(ts.selected, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 1}}));
  EXPECT_EQ(ts.aborted, (std::vector<uint32_t>{4}));
  EXPECT_EQ(g_dx9Ime.command[4](0, win, 0, 9), 0u);
  g_dx9Ime.command[5](0, win, 0, 0);
  g_dx9Ime.command[6](0, win, 0, 0);
  EXPECT_EQ(ts.terminated, 2u);
  EXPECT_TRUE(ime.notices.empty());  // nothing went to the manager
  // Keys: eaten only when the service's test and the key both say so.
  ts.eatKeys = 65;
  EXPECT_TRUE(ImeFilterKeyMessage(win, IME_WM_KEYDOWN, 65));
  EXPECT_TRUE(ImeFilterKeyMessage(win, IME_WM_KEYDOWN + 1, 65));
  EXPECT_FALSE(ImeFilterKeyMessage(win, IME_WM_KEYDOWN, 66));
  // The window's messages are not the manager's on this path.
  ime.composition = u"a";
  uint8_t* block = nullptr;
  EXPECT_EQ(ImeHandleWindowMessage(win, IME_WM_COMPOSITION, 0, HOST_IME_COMP_STR, &block), 0u);
}

// Both layouts here have the low word 0x0411, so it is the high word that moves the window from
// one path to the other.
TEST_F(CtfTextStoreTest, LayoutsSwitchBetweenPaths) {
  ime.contextsCreated = 0;
  uint8_t* block = nullptr;
  ime.layout = 0xE0010411;  // an input method of the manager
  EXPECT_EQ(ImeHandleWindowMessage(win, IME_WM_INPUTLANGCHANGE, 0, 0, &block), 1u);
  EXPECT_EQ(ImeCurrentStatus().path, 0u);
  EXPECT_EQ(ime.contextsCreated, 1u);
  EXPECT_NE(ime.associated, 0u);  // input enabled: the private context
  ime.layout = 0x04110411;
  EXPECT_EQ(ImeHandleWindowMessage(win, IME_WM_INPUTLANGCHANGE, 0, 0, &block), 1u);
  EXPECT_EQ(ImeCurrentStatus().path, 1u);
  // Going back to the service destroys the context made for the manager, and the store regains the
  // focus.
  EXPECT_EQ(ime.contextsDestroyed, 1u);
  EXPECT_TRUE(ts.focusedStore);
  // The status of the store's language on focus.
  ASSERT_FALSE(g_posted.empty());
  EXPECT_EQ(g_posted.back().message, 0x8004u);
}

// A second sink that does nothing.
struct IdleSink : HostTsSink {
  // Never runs in these tests, because the store refuses this sink while another is advised.
  int32_t OnLockGranted(uint32_t) override { return 0; }
  void OnLayoutChange(uint32_t, uint32_t) override {}
};

// Checks the sink rules, the screen rectangles and the calls with a constant answer.
TEST_F(CtfTextStoreTest, SinksViewsAndFixedAnswers) {
  IdleSink other;
  EXPECT_EQ(store->AdviseSink(&ts, 1), CTF_S_OK);  // the same sink: the mask only
  // The store takes one sink at a time, and the refusal leaves `ts` advised; the later locks
  // depend on that.
  EXPECT_EQ(store->AdviseSink(&other, 1), CTF_CONNECT_E_ADVISELIMIT);
  EXPECT_EQ(store->AdviseSink(nullptr, 1), CTF_E_INVALIDARG);
  EXPECT_EQ(store->UnadviseSink(&other), CTF_CONNECT_E_NOCONNECTION);

  // The text rectangle on the screen, clipped when it leaves the client area.
  int32_t x = 0, y = 0;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(HostWinGetRect(win, &x, &y, &w, &h));
  HostWinRect rect = {};
  bool clipped = true;
  ImeSetEditRect(2, 3, 10, 12);
  EXPECT_EQ(store->GetTextExt(0, 0, 0, &rect, &clipped), CTF_TS_E_NOLOCK);
  Locked(HOST_TS_LF_READ, [&](HostTsStore*) {
    EXPECT_EQ(store->GetTextExt(1, 0, 0, &rect, &clipped), CTF_E_INVALIDARG);
    EXPECT_EQ(store->GetTextExt(0, 0, 0, &rect, &clipped), CTF_S_OK);
    // The edit rectangle is in client coordinates and the answer in screen coordinates, so the
    // window's corner is added.
    EXPECT_EQ(rect.left, x + 2);
    EXPECT_EQ(rect.bottom, y + 12);
    EXPECT_FALSE(clipped);
    // Reaches four units past the right edge: with a width of 64 it would run from 60 to 68.
    store->EditSetRect(int32_t(w) - 4, 3, int32_t(w) + 4, 12);
    EXPECT_EQ(store->GetTextExt(0, 0, 0, &rect, &clipped), CTF_S_OK);
    EXPECT_TRUE(clipped);
  });
  auto* windowless = new CoTextStoreACP(0);
  // A store without a window reports the missing layout even though no lock is held.
  EXPECT_EQ(windowless->GetTextExt(0, 0, 0, &rect, &clipped), CTF_TS_E_NOLAYOUT);
  windowless->Release();
  EXPECT_EQ(store->GetScreenExt(0, &rect), CTF_S_OK);
  EXPECT_EQ(rect.right - rect.left, int32_t(w));
  HWin got = 0;
  EXPECT_EQ(store->GetWnd(0, &got), CTF_S_OK);
  EXPECT_EQ(got, win);
  EXPECT_EQ(store->GetWnd(2, &got), CTF_E_INVALIDARG);
  uint32_t dyn = 9, stat = 0, view = 9;
  EXPECT_EQ(store->GetStatus(&dyn, &stat), CTF_S_OK);
  EXPECT_EQ(dyn, 0u);
  EXPECT_EQ(stat, CTF_SS_REGIONS);
  EXPECT_EQ(store->GetActiveView(&view), CTF_S_OK);
  EXPECT_EQ(view, 0u);
  bool insertable = true;
  EXPECT_EQ(store->QueryInsertEmbedded(&insertable), CTF_S_OK);
  EXPECT_FALSE(insertable);
  for (int32_t code : {store->GetEmbedded(), store->InsertEmbedded(), store->InsertEmbeddedAtSelection(),
                       store->RequestAttrsTransitioningAtPosition(), store->FindNextAttrTransition(),
                       store->GetACPFromPoint()})
    EXPECT_EQ(code, CTF_E_NOTIMPL);
}

// Runs without the fixture: with no script in place start-up fails, and initializing falls back to
// path 0.
TEST(CtfNullBackEnd, KeepsTheManagersPath) {
  HostTsUseScript(nullptr);
  EXPECT_FALSE(CtfStartup());
  ImeInitialize();
  EXPECT_EQ(ImeCurrentStatus().path, 0u);
  EXPECT_FALSE(CtfAvailable());
  ImeDetachWindow(0);
}

}  // namespace
