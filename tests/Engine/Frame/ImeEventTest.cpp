// The input-method layer end to end: the scripted input method posts its
// messages to the game window, the pump and the input layer turn them into
// records, and their blocks arrive at the interactive context as events 15
// to 23.
#include "Engine/Frame/ImeApi.h"
#include "Host/Ime/HostImeApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Evt/EvtQueueRead.h"
#include "Platform/Os/OsInputApi.h"
#include "support/frame/FrKit.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Follows one scripted message from the window queue to the event handlers. Post puts the message
// on the queue, lets EvtPumpInput fill a local EvtQueue, and passes each queued record to
// EventBytes, whose dispatch ends in Record. Record appends a copy to the shared g_arrived list,
// which Post empties first and returns at the end. GameProc offers window messages to the layer
// before the default procedure. Start has to run before Post, because it creates the layer's
// state, attaches the window and enables input.
constexpr uint32_t WS_POPUP = 0x80000000u;

struct Arrived {
  uint32_t type;
  std::vector<uint8_t> bytes;
  // Offsets are in bytes and the value is copied out, so `at` needs no alignment. A read past the
  // end gives 0, so check the size first where 0 is also the expected value.
  uint32_t U32(size_t at) const {
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  std::u16string Text(size_t at, size_t count) const {
    std::u16string s(count, 0);
    if (at + count * 2 <= bytes.size()) std::memcpy(s.data(), bytes.data() + at, count * 2);
    return s;
  }
};
std::vector<Arrived> g_arrived;

void Record(const EvtDispatchInfo* info, const void* data) {
  const auto* p = static_cast<const uint8_t*>(data);
  // The bytes are copied so that they can still be read after the dispatch returns. Null data
  // gives an empty range, whatever size the event names.
  g_arrived.push_back({info->type, std::vector<uint8_t>(p, p + (data ? info->size : 0))});
}

intptr_t GameProc(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A zero answer means the layer has taken the message, so it must not reach the default
  // procedure as well.
  if (!OsInputImeMessage(win, message, wParam, lParam)) return 0;
  return HostDefWindowProc(win, message, wParam, lParam);
}

class ImeEventTest : public FrKit {
 protected:
  HostImeScript script;
  ImeState* state = nullptr;
  HWin win = 0;

  void SetUp() override {
    FrKit::SetUp();
    HostWinDesc desc = {"ime", 0, 0, 64, 48, 0, GameProc, 0};
    win = HostWinCreate(&desc);
    ASSERT_NE(win, 0u);
    HostImeUseScript(&script);
    // One handler takes all nine types, so an unexpected extra event shows up in the count that
    // each test asserts first.
    for (uint32_t type = 15; type <= 23; type++) EvtRegister(type, Record, 100);
  }
  void TearDown() override {
    // The handlers go first, so nothing is recorded while the window is detached and destroyed.
    // The detach needs `win` and therefore comes before HostWinDestroy.
    for (uint32_t type = 15; type <= 23; type++) EvtUnregister(type, Record);
    if (state) ImeDetachWindow(win);
    HostImeUseScript(nullptr);
    HostWinDestroy(win);
    HostMsg msg;
    for (int i = 0; i < 1000 && HostPeekMessage(&msg, true); ++i) {
    }
    OsInputTestReset();
    g_arrived.clear();
    FrKit::TearDown();
  }
  void Start(uint32_t layout) {
    script.layout = layout;
    state = ImeInitialize();
    ImeAttachWindow(win);
    ImeEnable();
  }
  // The input method posts `message`; what arrives at the context of types 15 to 23.
  std::vector<Arrived> Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    g_arrived.clear();
    HostImeScriptPost(&script, message, wParam, lParam);
    EvtQueue q;
    EvtPumpInput(&q);
    EvtQueueReadAll(&q, [&](uint32_t type, uint32_t length, bool, const void* d) {
      const auto* p = static_cast<const uint8_t*>(d);
      EventBytes(type, std::vector<uint8_t>(p, p + (d ? length : 0)));
    });
    return g_arrived;
  }
};

TEST_F(ImeEventTest, CompositionAndResultArriveAsMirrorSnapshots) {
  Start(0xE0010411);  // Japanese
  ImeStateSetText(state, u"xy", 2);
  ImeStateSetSelection(state, 1, 1, 1);
  script.composition = u"ka";
  script.cursor = 1;
  auto shown = Post(IME_WM_COMPOSITION, 0, HOST_IME_COMP_STR);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].type, 23u);
  // The words are composition start and end, caret, composing flag, Korean flag, run count, text
  // bytes and run bytes. "ka" goes in at 1, so the range is 1 to 3 and the caret 1 + 1 = 2; "xkay"
  // with its terminator takes 10 bytes.
  const uint32_t head[] = {1, 3, 2, 1, 0, 0, 10, 0};
  for (int i = 0; i < 8; i++) EXPECT_EQ(shown[0].U32(i * 4), head[i]) << i;
  EXPECT_EQ(shown[0].Text(32, 4), u"xkay");

  script.result = u"KAN";
  auto done = Post(IME_WM_COMPOSITION, 0, HOST_IME_RESULT_STR);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].type, 23u);
  // "KAN" replaces the range 1 to 3, and start, end and caret all move to 1 + 3 = 4, with
  // composing back to 0.
  const uint32_t after[] = {4, 4, 4, 0};
  for (int i = 0; i < 4; i++) EXPECT_EQ(done[0].U32(i * 4), after[i]) << i;
  EXPECT_EQ(done[0].Text(32, 5), u"xKANy");

  auto ended = Post(IME_WM_ENDCOMPOSITION, 0, 0);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].type, 23u);
  EXPECT_EQ(ended[0].U32(12), 0u);
}

TEST_F(ImeEventTest, CandidateListsOpenChangeAndClose) {
  Start(0xE0010411);
  script.candidates = {u"one", u"two", u"three"};
  script.pageSize = 9;
  struct Step {
    uintptr_t notification;
    uint32_t type, size;
  } const steps[] = {
      {IMN_OPENCANDIDATE, 17, uint32_t(IME_CANDIDATE_BLOCK)},
      {IMN_CHANGECANDIDATE, 15, uint32_t(IME_CANDIDATE_BLOCK)},
      {IMN_CLOSECANDIDATE, 16, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.type);
    auto got = Post(IME_WM_NOTIFY, s.notification, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, s.type);
    ASSERT_EQ(got[0].bytes.size(), s.size);
    if (s.size) {
      // Word 24 counts the strings on the page, and the strings themselves start at byte 32. A
      // close event has no block, so it is not read.
      EXPECT_EQ(got[0].U32(24), 3u);
      EXPECT_EQ(got[0].Text(32, 3), u"one");
    }
  }
}

TEST_F(ImeEventTest, StatusReadingsAndCharactersArrive) {
  // A Traditional composition shows as a reading.
  script.open = 1;
  script.mode = 1;
  Start(0xE0030404);
  HostWinSetStyle(win, WS_POPUP, false);
  script.composition = u"ab";
  // The mirror, untouched, follows the reading.
  auto reading = Post(IME_WM_COMPOSITION, 0, HOST_IME_COMP_STR);
  ASSERT_EQ(reading.size(), 2u);
  EXPECT_EQ(reading[0].type, 20u);
  EXPECT_EQ(reading[1].type, 23u);
  // Two text bytes are the terminator alone: the mirror stays empty while the reading carries
  // "ab".
  EXPECT_EQ(reading[1].U32(24), 2u);
  EXPECT_EQ(reading[0].U32(4), 2u);
  EXPECT_EQ(reading[0].U32(16), uint32_t(u'a'));

  // Open status: path, open value with the mode number, language class.
  auto status = Post(IME_WM_NOTIFY, IMN_SETOPENSTATUS, 0);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].type, 19u);
  // The id 3 of layout 0xE0030404 goes into the high word and the open bit into the low one: (3 <<
  // 16) | 1.
  const uint32_t words[] = {0, 0x30001, IME_LANG_TRADITIONAL};
  for (int i = 0; i < 3; i++) EXPECT_EQ(status[0].U32(i * 4), words[i]) << i;
  ImeDetachWindow(win);

  // An old method's private reading.
  HostImeScript fresh;
  script = fresh;
  HostImeUseScript(&script);
  script.fileName = "other.ime";
  script.fileEntries = HOST_IME_HAS_READING;
  script.reading = u"r";
  Start(0xE0030804);
  auto priv = Post(IME_WM_NOTIFY, IMN_PRIVATE, 1);
  ASSERT_EQ(priv.size(), 1u);
  EXPECT_EQ(priv[0].type, 20u);
  EXPECT_EQ(priv[0].U32(16), uint32_t(u'r'));
  ImeDetachWindow(win);

  // A character an open Simplified method takes arrives a second time, as type 18.
  script = fresh;
  HostImeUseScript(&script);
  script.open = 1;
  script.mode = 1;
  Start(0xE0030804);
  auto chars = Post(IME_WM_CHAR, 'q', 1);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].type, 18u);
  EXPECT_EQ(chars[0].U32(0), uint32_t('q'));
}

}  // namespace
