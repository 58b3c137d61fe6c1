// Frame state and style: the state rule and who is told, enabling and
// showing, the effective tests up the tree, style and application value.
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

namespace {

// Tests of a frame's state word, its style word and its application value. They run on FrKit,
// which logs part hooks in `hooks` and messages in `calls`; a test creates frames, clears the log
// where earlier entries would count, changes a frame and compares the log and the record with what
// it expects.
class FrStateTest : public FrKit {
 protected:
  // The parts told of state changes since the log was cleared, in order.
  std::vector<FrPart> StateHooks(FrId frame) const {
    std::vector<FrPart> out;
    for (const FrKitHook& h : hooks)
      if (h.kind == FR_HOOK_STATE && h.frame == frame) out.push_back(h.part);
    return out;
  }
  // The full list for one state change. Its size also tells the enable and show test how many
  // parts must have been told before the message goes out.
  static inline const std::vector<FrPart> kToldInOrder = {FR_PART_CACHE, FR_PART_CONTENT, FR_PART_KEY,
                                                          FR_PART_MOUSE, FR_PART_TEXT_STYLE};
};

TEST_F(FrStateTest, SetFlagsStoresFirstThenTellsThePartsInOrder) {
  FrId f = Create(0, 0);
  FrameRec* rec = FrGetRecord(f);
  struct Case {
    uint32_t old, set, clear, toggle, expected;
  };
  // Each row follows ((old & ~clear) | set) ^ toggle. With old 0x30, set 0x1 and clear 0x20, the
  // clear leaves 0x10 and the set makes 0x11. Toggle comes last, so it undoes a bit set in the
  // same call and brings back one cleared in it.
  const Case cases[] = {
      {0x0, 0x10, 0, 0x10, 0x0},       // set and toggled: cleared
      {0x10, 0, 0x10, 0x10, 0x10},     // cleared and toggled: set
      {0x30, 0x1, 0x20, 0, 0x11},      // clear before set
      {0x30, 0x20, 0x20, 0, 0x30},     // set wins over clear
      {0x4000, 0, 0, 0, 0x4000},       // nothing changes, still told
  };
  // The loop overwrites the word with made-up values, so the real one is kept and put back before
  // the checks on a freshly created frame below.
  const uint32_t created = rec->state;
  // Static, so the hook below can write them without a capture.
  static uint32_t seenState, seenOld;
  // The kit's own hook for this part is what logs it. It must be back in the global table before
  // StateHooks is compared, or FR_PART_CACHE would be absent from the list.
  auto recorder = g_frPartHooks[FR_PART_CACHE].stateChange;
  // The first part told already sees the stored word, and the old one.
  g_frPartHooks[FR_PART_CACHE].stateChange = [](FrameRec* r, uint32_t old) { seenState = r->state, seenOld = old; };
  for (const Case& c : cases) {
    // Written directly, so a row starts from its old value without telling a part.
    rec->state = c.old;
    FrSetFlags(rec, c.set, c.clear, c.toggle);
    EXPECT_EQ(rec->state, c.expected) << std::hex << c.old << " " << c.set << " " << c.clear << " " << c.toggle;
    EXPECT_EQ(seenState, c.expected);
    EXPECT_EQ(seenOld, c.old);
  }
  g_frPartHooks[FR_PART_CACHE].stateChange = recorder;
  rec->state = created;
  ClearLog();
  // Empty masks change nothing, yet the five parts are told once, in order.
  FrSetFlags(rec, 0, 0, 0);
  EXPECT_EQ(StateHooks(f), kToldInOrder);
  // The result is the word under the mask, not 0 or 1: a new frame has both bits of 0x4004 and
  // lacks 0x10.
  EXPECT_EQ(FrTestFlags(rec, 0x4004), 0x4004u);
  EXPECT_EQ(FrTestFlags(rec, 0x10), 0u);
}

TEST_F(FrStateTest, EnableAndShowSendTheirMessageOnlyOnAChange) {
  struct Case {
    const char* what;
    void (*set)(FrId, int);
    int (*get)(FrId);
    // The bit has the opposite sense of the getter: it is set while the frame is disabled or
    // hidden, when `get` returns 0.
    uint32_t bit, msg;
  };
  const Case cases[] = {{"enable", FrEnable, FrIsEnabled, FR_STATE_DISABLED, FR_MSG_ENABLED_CHANGED},
                        {"show", FrShow, FrIsVisible, FR_STATE_HIDDEN, FR_MSG_SHOWN_CHANGED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrId f = Create(0, 0);
    size_t hooksBeforeMessage = 0;
    // Runs while the message is being sent, so it counts the hooks logged up to that moment. A
    // message sent before the parts were told would leave the count at 0.
    Script(0, c.msg, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
      hooksBeforeMessage = StateHooks(f).size();
      return 0u;
    });
    ClearLog();
    // A new frame is already enabled and visible, so this is no change: neither a message nor a
    // part hook.
    c.set(f, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(StateHooks(f).empty());
    c.set(f, 0);
    EXPECT_EQ(c.get(f), 0);
    EXPECT_EQ(FrGetRecord(f)->state & c.bit, c.bit);
    EXPECT_EQ(hooksBeforeMessage, kToldInOrder.size());  // the parts are told first
    // A second 0 changes nothing, so the two messages logged are those for the first 0 and for the
    // 7.
    c.set(f, 0);
    c.set(f, 7);  // any non-zero value, passed on as given
    EXPECT_EQ(c.get(f), 1);
    std::vector<uintptr_t> values;
    for (const FrKitCall& k : calls) {
      EXPECT_EQ(k.msg, c.msg);
      values.push_back(k.p1);
    }
    EXPECT_EQ(values, (std::vector<uintptr_t>{0, 7}));
    // The handler refers to locals of this pass and must not outlive them.
    Unscript(0, c.msg);
  }
  EXPECT_XQ_ASSERT(FrEnable(0, 1), "frame id 0");
}

TEST_F(FrStateTest, StartStylesSetStateWithoutMessages) {
  FrId hidden = Create(0, 0, 0, FR_STYLE_HIDDEN), disabled = Create(0, 0, 0, FR_STYLE_DISABLED);
  FrId plain = Create(0, 0, 0, 0x4);
  // The whole word is compared, so a stray bit from creation fails too.
  EXPECT_EQ(FrGetRecord(hidden)->state, FR_STATE_TRANSPARENT | FR_STATE_HIDDEN | FR_STATE_CREATED);
  EXPECT_EQ(FrGetRecord(disabled)->state, FR_STATE_TRANSPARENT | FR_STATE_DISABLED | FR_STATE_CREATED);
  EXPECT_EQ(FrGetRecord(plain)->state, FR_STATE_TRANSPARENT | FR_STATE_CREATED);
  EXPECT_TRUE(CallsOf({FR_MSG_ENABLED_CHANGED, FR_MSG_SHOWN_CHANGED}).empty());
  // The same query now finds one message for each frame, which shows that the empty result above
  // was not a matter of what the log can see.
  FrShow(hidden, 1);
  FrEnable(disabled, 1);
  EXPECT_EQ(CallsOf({FR_MSG_ENABLED_CHANGED, FR_MSG_SHOWN_CHANGED}),
            (std::vector<std::pair<FrId, uint32_t>>{{hidden, FR_MSG_SHOWN_CHANGED}, {disabled, FR_MSG_ENABLED_CHANGED}}));
}

TEST_F(FrStateTest, TransparencyIsOnlyAStateBit) {
  FrId f = Create(0, 0);
  uint32_t emptied = FrTestDrawListInvalidations();
  FrSetTransparent(f, 0);
  EXPECT_EQ(FrGetRecord(f)->state & FR_STATE_TRANSPARENT, 0u);
  FrSetTransparent(f, 2);
  EXPECT_EQ(FrGetRecord(f)->state & FR_STATE_TRANSPARENT, FR_STATE_TRANSPARENT);
  // The draw list counter has not moved: changing this bit empties no draw list.
  EXPECT_EQ(FrTestDrawListInvalidations(), emptied);
  EXPECT_TRUE(CallsOf({FR_MSG_ENABLED_CHANGED, FR_MSG_SHOWN_CHANGED}).empty());
}

TEST_F(FrStateTest, EffectivelyEnabledStopsAtPopupsAndOverlays) {
  FrId parent = Create(0, 0);
  FrId popup = Create(parent, 0, 0, FR_STYLE_POPUP), overlay = Create(parent, 0, 0, FR_STYLE_OVERLAY);
  FrId normal = Create(parent, 0), inPopup = Create(popup, 0), deep = Create(normal, 0);
  FrEnable(parent, 0);
  struct Case {
    FrId frame;
    int expected;
  };
  // The walk goes from the frame upwards and ends at the first popup or overlay. `inPopup` meets
  // `popup` and never sees the disabled parent, while `deep` goes through `normal` to `parent` and
  // gives 0.
  for (const Case& c : {Case{popup, 1}, Case{overlay, 1}, Case{inPopup, 1}, Case{normal, 0}, Case{deep, 0},
                        Case{parent, 0}})
    EXPECT_EQ(FrIsEffectivelyEnabled(c.frame), c.expected) << c.frame;
  // The popup itself counts: the walk stops after it.
  FrEnable(popup, 0);
  EXPECT_EQ(FrIsEffectivelyEnabled(inPopup), 0);
  // The frame's own bit is untouched; the popup above it is what disables it.
  EXPECT_EQ(FrIsEnabled(inPopup), 1);
}

TEST_F(FrStateTest, EffectivelyVisibleLooksUpToTheRoot) {
  for (uint32_t bit : {FR_STATE_HIDDEN, FR_STATE_CLIPPED, FR_STATE_INVISIBLE}) {
    SCOPED_TRACE(bit);
    FrId grand = Create(0, 0), popup = Create(grand, 0, 0, FR_STYLE_POPUP), child = Create(popup, 0);
    EXPECT_EQ(FrIsEffectivelyVisible(child), 1);
    FrSetFlags(FrGetRecord(grand), bit, 0, 0);
    // FrIsVisible looks at the frame's own hidden bit, so an ancestor's bit does not change it.
    EXPECT_EQ(FrIsVisible(child), 1);
    EXPECT_EQ(FrIsEffectivelyVisible(child), 0);  // popups do not stop this walk
    FrSetFlags(FrGetRecord(grand), 0, bit, 0);
    // The ancestor's bit is cleared first, so the child's own bit alone accounts for the result.
    // It hides the child but not the popup above it.
    FrSetFlags(FrGetRecord(child), bit, 0, 0);
    EXPECT_EQ(FrIsEffectivelyVisible(child), 0);
    EXPECT_EQ(FrIsEffectivelyVisible(popup), 1);
    FrDestroy(grand);
  }
  // Bits outside the mask do not hide.
  FrId f = Create(0, 0);
  FrSetFlags(FrGetRecord(f), ~FR_STATE_UNDRAWABLE, 0, 0);
  EXPECT_EQ(FrIsEffectivelyVisible(f), 1);
}

TEST_F(FrStateTest, StyleWordAndApplicationValue) {
  // The top bit is included to show that all 32 bits of the style are kept.
  const uint32_t style = 0x80000000u | FR_STYLE_CLIP | FR_STYLE_MENU;
  FrId f = Create(0, 0, 0, style);
  EXPECT_EQ(FrTestStyle(f, 0xFFFFFFFFu), style);
  // The answer is the part of the mask that the style has: the popup bit is asked for but not set,
  // so the clip bit alone comes back.
  EXPECT_EQ(FrTestStyle(f, FR_STYLE_CLIP | FR_STYLE_POPUP), FR_STYLE_CLIP);
  EXPECT_EQ(FrGetAppValue(f), 0u);
  FrSetAppValue(f, 0xDEADBEEF);
  EXPECT_EQ(FrGetAppValue(f), 0xDEADBEEFu);
  // The value belongs to one frame; a new frame starts at 0 again.
  EXPECT_EQ(FrGetAppValue(Create(0, 0)), 0u);
  EXPECT_XQ_ASSERT(FrTestStyle(0, 1), "frame id 0");
}

}  // namespace
