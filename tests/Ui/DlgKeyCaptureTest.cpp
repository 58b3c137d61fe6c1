// The key capture box: which keys it takes (and names), which it passes on,
// the clearing key, swallowed characters and the hotkeys held while focused.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/DlgOptApi.h"
#include "support/ui/UiKit.h"

#include <set>
#include <utility>
#include <vector>

namespace {

// Feeds key, character and focus messages straight into the handlers of one capture box and checks
// what comes out: the text the box shows, the notifications the host noted and the hotkeys
// registered on the box's frame. A simulated key press clears the notes first and runs a frame
// afterwards, so the captured values read next belong to that press alone.
class DlgKeyCaptureTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    box = FrCreate(host, 0x1000, 8, UiCtlKeyCaptureProc, 0, u"KeyCapture");
    FrSetRect(box, {10, 10}, {200, 30});
    Frame();
  }
  void TearDown() override {
    FrDestroy(box);
    UiKit::TearDown();
  }
  // A framework message straight to the box's handlers.
  uint32_t Send(uint32_t msg, uintptr_t p1) { return FrSendToTop(&FrGetRecord(box)->handlers, msg, p1, 0); }
  uint32_t Key(uint32_t code) {
    UiKitNotes().clear();
    FrKeyMsgRec rec = {code, 0, 0};
    const uint32_t answer = Send(FR_MSG_KEY_DOWN, reinterpret_cast<uintptr_t>(&rec));
    Frame();
    return answer;
  }
  std::vector<int32_t> Captured() const {
    std::vector<int32_t> values;
    // The notes may hold other messages as well, so sender and code are matched too. The value is
    // read as signed because an emptied box reports -1.
    for (const UiKitNote& n : UiKitNotes())
      if (n.msg == 46 && n.from == box && n.code == DLG_KEY_NOTIFY_CAPTURED) values.push_back(int32_t(n.p1));
    return values;
  }
  std::u16string Shown() const {
    wchar text[64] = {};
    CtlEditGetText(box, 64, text);
    return text;
  }
  // The key's name as a text control shows it.
  std::u16string Name(uint32_t key) {
    // The name goes through a temporary text control, so the expected string is resolved in the
    // same way as a label on screen and can be compared with the box's plain text.
    const FrId text = FrCreate(host, 0, 99, CtlTextProc, reinterpret_cast<uintptr_t>(ConstGetKeyName(key)), nullptr);
    Frame();
    const std::u16string shown = UiKitControlText(text);
    FrDestroy(text);
    return shown;
  }
  std::set<std::pair<int32_t, uint32_t>> Hotkeys() const {
    std::set<std::pair<int32_t, uint32_t>> out;
    // The registered bit is masked off so that entries compare by the flags they were requested
    // with. The set makes their order irrelevant.
    for (FrHotkeyEntry* e : FrGetRecord(box)->key.entries) out.insert({e->code, e->flags & ~FR_HOTKEY_REGISTERED});
    return out;
  }
  FrId box = 0;
};

// Whether the box is full decides several outcomes. Key 18 empties a full box and reports -1, but
// is itself captured when the box is empty. Keys 9, 20 and 22 are captured only by an empty box,
// key 65 by either, and key 116 by neither.
TEST_F(DlgKeyCaptureTest, KeysAreTakenNamedOrPassedOn) {
  struct Case {
    const char* name;
    uint32_t key;
    bool full;  // the box holds a key's name already
    std::vector<int32_t> notified;
    bool emptied;  // the box is empty afterwards (else it names `key` or keeps its text)
  };
  const Case cases[] = {
      {"key 116 is swallowed", 116, false, {}, true},
      {"key 116 in a full box", 116, true, {}, false},
      {"the clearing key empties a full box", 18, true, {-1}, true},
      {"the clearing key is captured when empty", 18, false, {18}, false},
      {"Tab captured when empty", 9, false, {9}, false},
      {"Tab passed on when full", 9, true, {}, false},
      {"key 20 captured when empty", 20, false, {20}, false},
      {"key 20 passed on when full", 20, true, {}, false},
      {"key 22 captured when empty", 22, false, {22}, false},
      {"key 22 passed on when full", 22, true, {}, false},
      {"any other key, empty", 65, false, {65}, false},
      {"any other key replaces the name shown", 65, true, {65}, false},
  };
  // The filler is none of the keys under test, so a name that was replaced can be told from one
  // that was kept.
  const uint32_t filler = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one box, so the text left by the previous case has to go first.
    CtlEditSetText(box, u"");
    if (c.full) {
      Key(filler);
      ASSERT_FALSE(Shown().empty());
    }
    const std::u16string before = Shown();
    Key(c.key);
    EXPECT_EQ(Captured(), c.notified);
    // A case not marked as emptied must show the new key's name if it notified, or else the text
    // it had before the press.
    if (c.emptied) EXPECT_EQ(Shown(), u"");
    else if (!c.notified.empty()) EXPECT_EQ(Shown(), Name(c.key));
    else EXPECT_EQ(Shown(), before);
  }
}

TEST_F(DlgKeyCaptureTest, CharactersAreSwallowed) {
  FrKeyMsgRec rec = {'a', 0, 0};
  Send(FR_MSG_CHAR, reinterpret_cast<uintptr_t>(&rec));
  Frame();
  EXPECT_EQ(Shown(), u"");
}

TEST_F(DlgKeyCaptureTest, FocusHoldsTheHotkeysThatMustReachTheBox) {
  std::set<std::pair<int32_t, uint32_t>> wanted = {{9, FR_HOTKEY_PRIORITY}};
  // Both ends count, which makes twelve codes, held whatever modifiers are down; with key 9 the
  // set has thirteen entries.
  for (int32_t k = 32; k <= 43; ++k) wanted.insert({k, FR_HOTKEY_ANY_MODS});
  Send(FR_MSG_FOCUS, 1);
  EXPECT_EQ(Hotkeys(), wanted);
  // Losing the focus must release all of them, not just some.
  Send(FR_MSG_FOCUS, 0);
  EXPECT_TRUE(Hotkeys().empty());
}

}  // namespace
