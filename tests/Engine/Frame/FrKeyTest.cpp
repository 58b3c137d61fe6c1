// Keyboard input driven by platform key, character and input-method events
// through the event system: which frame a press goes to (focus, hotkeys,
// their flags and draw depth, modal frames), the key map, repeats and
// releases, characters and listeners, the focus protocol, Escape, and the
// input-method records handed to the focus frame.
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Pr/PrInternal.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"
#include "support/frame/FrImeEventBytes.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kA = OS_KEY_A, kB = OS_KEY_A + 1, kC = OS_KEY_A + 2, kQ = OS_KEY_A + 16;
constexpr uint32_t kRepeat = 0x4000;
constexpr uint32_t kAlt = EVT_MOD_ALT, kCtrl = EVT_MOD_CTRL, kShift = EVT_MOD_SHIFT;

// One keyboard message as its handler saw it: the words of its record.
struct Seen {
  Seen(FrId f, uint32_t m, std::vector<uint32_t> w) : frame(f), msg(m), words(std::move(w)) {}
  FrId frame;
  uint32_t msg;
  std::vector<uint32_t> words;
  std::u16string text;  // the candidate strings' first, the reading, or the composition
  bool null = false;  // message 29: the clause pointer was null
  bool operator==(const Seen& o) const { return frame == o.frame && msg == o.msg && words == o.words; }
};

class FrKeyTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    Start();
  }
  void Start() {
    ScreenSize(1024, 768);
    for (uint32_t m = 22; m <= 32; ++m) Script(0, m, Recorder(m));
    Script(0, FR_MSG_CHAR, Recorder(FR_MSG_CHAR));
    seen.clear();
  }
  Action Recorder(uint32_t m) {
    return [this, m](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      Seen s(msg->frameId, m, {});
      const auto* w = reinterpret_cast<const uint32_t*>(p1);
      switch (m) {
        case 3: case 28: case 30: case 32: s.words.assign(w, w + 3); break;
        case 25: s.words.assign(w, w + 2); break;
        case 31: s.words = {uint32_t(p1)}; break;
        case 22: case 24: {
          const auto* r = reinterpret_cast<const FrImeCandidatesRec*>(p1);
          s.words.assign(w, w + 8);
          if (r->stringCount) s.text = r->strings;
          break;
        }
        case 27: {
          const auto* r = reinterpret_cast<const FrImeReadingRec*>(p1);
          s.words.assign(w, w + 4);
          const auto* c = static_cast<const uint8_t*>(r->chars);
          for (uint32_t i = 0; i < r->count; ++i) s.text += char16_t(c[i * 4] | c[i * 4 + 1] << 8);
          break;
        }
        case 29: {
          const auto* r = reinterpret_cast<const FrImeCompositionRec*>(p1);
          s.words = {r->start, r->end, r->caret, r->composing, r->korean, r->length, r->runCount};
          s.text.assign(r->text, r->length);
          s.null = r->runs == nullptr;
          if (r->runs) {
            uint32_t run[3];
            std::memcpy(run, r->runs, sizeof run);
            s.words.insert(s.words.end(), run, run + 3);
          }
          break;
        }
        default: break;
      }
      seen.push_back(s);
      return 0u;
    };
  }

  // A drawn frame of procedure 0 over part of the screen.
  FrId Add(FrId parent, uint32_t style = 0) {
    FrId f = Create(parent, 0, 0, style);
    FrSetRect(f, {10, 10}, {100, 100});
    FrSetTransparent(f, 0);
    return f;
  }
  void Down(uint32_t key, uint32_t mods = 0, uint32_t repeat = 0) { Event(EVT_KEY_DOWN, {key, repeat, mods}); }
  void Up(uint32_t key, uint32_t mods = 0) { Event(EVT_KEY_UP, {key, 0, mods}); }
  void Typed(uint32_t ch, uint32_t repeat = 0) { Event(EVT_CHAR, {ch, repeat, 0}); }

  // The frames that got message `msg`, in order.
  std::vector<FrId> Got(uint32_t msg) const {
    std::vector<FrId> out;
    for (const Seen& s : seen)
      if (s.msg == msg) out.push_back(s.frame);
    return out;
  }
  // (code, flags) of the frame's hotkey and listener entries.
  static std::vector<std::pair<int32_t, uint32_t>> Entries(FrId frame) {
    std::vector<std::pair<int32_t, uint32_t>> out;
    for (FrHotkeyEntry* e : FrFromId(frame)->key.entries) out.push_back({e->code, e->flags});
    return out;
  }

  std::vector<Seen> seen;
};

// ---- Which frame a press goes to ------------------------------------------------

TEST_F(FrKeyTest, PressGoesToTheBestOfFocusAndHotkeysAndItsReleaseFollows) {
  // Frames: 0 edit, 1 a, 2 b (a layer above a: drawn later), 3 c (a's
  // sibling in its layer: the same depth), 5 under a hidden parent, 6
  // disabled, 7 the modal frame.
  struct Hot {
    int frame;
    uint32_t code, flags;
  };
  struct Case {
    const char* what;
    int focus;   // -1: none
    bool modal;  // frame 7 open (before the focus is given)
    std::vector<Hot> hotkeys;
    uint32_t key, mods;
    int expected;  // -1: nobody
  };
  const uint32_t kF1 = OS_KEY_F1, kF12 = OS_KEY_F1 + 11;
  const Case cases[] = {
      {"the focus keeps an ordinary key against a plain hotkey", 0, false, {{1, kA, 0}}, kA, 0, 0},
      {"a hotkey with the priority flag takes it from the focus", 0, false, {{1, kA, 1}}, kA, 0, 1},
      {"on F1 a registered hotkey beats the focus", 0, false, {{1, kF1, 0}}, kF1, 0, 1},
      {"on F12 too", 0, false, {{1, kF12, 0}}, kF12, 0, 1},
      {"between hotkeys on F1 the priority flag decides", 0, false, {{1, kF1, 1}, {2, kF1, 0}}, kF1, 0, 1},
      {"without a focus a plain hotkey takes the key", -1, false, {{1, kA, 0}}, kA, 0, 1},
      {"any modifiers loses to exact modifiers even drawn on top", -1, false, {{2, kA, 4}, {1, kA, 8}}, kA,
       kCtrl, 1},
      {"equal entries: the frame drawn on top", -1, false, {{1, kA, 0}, {2, kA, 0}}, kA, 0, 2},
      {"equal entries: on top regardless of registration order", -1, false, {{2, kA, 0}, {1, kA, 0}}, kA, 0, 2},
      {"equal depth: the first registered", -1, false, {{1, kA, 0}, {3, kA, 0}}, kA, 0, 1},
      {"equal depth the other way round", -1, false, {{3, kA, 0}, {1, kA, 0}}, kA, 0, 3},
      {"a frame under a hidden parent never wins", 0, false, {{5, kA, 1}}, kA, 0, 0},
      {"a disabled frame never wins", 0, false, {{6, kA, 1}}, kA, 0, 0},
      {"nor a frame outside the top modal frame", -1, true, {{1, kA, 1}, {7, kA, 0}}, kA, 0, 7},
      {"outside the modal frame with nothing else: dropped", -1, true, {{1, kA, 1}}, kA, 0, -1},
      {"the focus outside the modal frame still takes keys", 0, true, {{7, kA, 0}}, kA, 0, 0},
      {"no focus and no matching hotkey: dropped", -1, false, {{1, kA, 8}}, kA, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Start();
    std::vector<FrId> f = {Add(0), Add(0), Add(0), Add(0), 0};
    FrSetLayer(f[2], 1);
    FrId hiddenParent = Add(0);
    f.push_back(Add(hiddenParent));
    FrShow(hiddenParent, 0);
    f.push_back(Add(0));
    FrEnable(f[6], 0);
    f.push_back(c.modal ? Add(0, FR_STYLE_MODAL) : 0);
    Frame();
    if (c.focus >= 0) FrSetFocus(f[c.focus]);
    for (const Hot& h : c.hotkeys) FrAddHotkey(f[h.frame], h.code, h.flags);
    seen.clear();
    Down(c.key, c.mods);
    Up(c.key, c.mods);
    std::vector<FrId> want;
    if (c.expected >= 0) want = {f[c.expected]};
    EXPECT_EQ(Got(FR_MSG_KEY_DOWN), want);
    EXPECT_EQ(Got(FR_MSG_KEY_UP), want);
  }
}

TEST_F(FrKeyTest, ModifiersMustMatchExactlyAndAModifierKeyNeedsItsOwnBit) {
  struct Case {
    uint32_t flags, key, mods;
    bool matches;
  };
  const Case cases[] = {
      {8, kA, kCtrl, true},           {8, kA, kCtrl | kShift, false}, {0, kA, kCtrl, false},
      {8, kA, 0, false},              {2 | 8, kA, kAlt | kCtrl, true}, {0x20, kA, kShift, true},
      {4, kA, kAlt | kCtrl, true},    {0, OS_KEY_SHIFT, kShift, true}, {0, OS_KEY_SHIFT, 0, false},
      {0, OS_KEY_ALT, kAlt, true},    {8, OS_KEY_CTRL, kCtrl, true},   {0, OS_KEY_CTRL, kCtrl | kAlt, false},
  };
  FrId f = Add(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " key " << c.key << " mods " << c.mods);
    FrClearHotkeys(f);
    FrAddHotkey(f, c.key, c.flags);
    seen.clear();
    Down(c.key, c.mods);
    Up(c.key);
    EXPECT_EQ(Got(FR_MSG_KEY_DOWN).size(), c.matches ? 1u : 0u);
  }
}

TEST_F(FrKeyTest, RegistrationKeepsOneEntryAndAnyModifiersReplacesTheOthers) {
  FrId f = Add(0), g = Add(0);
  FrAddHotkey(f, kA, 8);
  FrAddHotkey(f, kA, 8);
  EXPECT_EQ(Entries(f), (std::vector<std::pair<int32_t, uint32_t>>{{kA, 0x48}}));
  FrAddHotkey(f, kA, 0x20);
  FrAddHotkey(f, kB, 0);
  FrAddHotkey(g, kA, 0);
  FrAddHotkey(f, kA, 4);  // the frame's other entries for A go; B and g's stay
  EXPECT_EQ(Entries(f), (std::vector<std::pair<int32_t, uint32_t>>{{kB, 0x40}, {kA, 0x44}}));
  EXPECT_EQ(Entries(g), (std::vector<std::pair<int32_t, uint32_t>>{{kA, 0x40}}));
  FrAddHotkey(f, kA, 8);  // after a flag-4 entry nothing is added
  EXPECT_EQ(Entries(f).size(), 2u);

  FrRemoveHotkey(f, kA, 0x44);  // flags are compared without 0x40: no match
  EXPECT_EQ(Entries(f).size(), 2u);
  FrRemoveHotkey(f, kA, 4);
  FrRemoveHotkey(f, kB, 0);
  EXPECT_TRUE(Entries(f).empty());
  seen.clear();
  Down(kA);
  EXPECT_EQ(Got(FR_MSG_KEY_DOWN), std::vector<FrId>{g});

  FrSetKeyListener(f, 0);
  FrSetKeyListener(f, 0x10);  // replaces the first
  FrAddHotkey(f, kC, 0);
  EXPECT_EQ(Entries(f), (std::vector<std::pair<int32_t, uint32_t>>{{-1, 0x10}, {kC, 0x40}}));
  FrRemoveKeyListener(f);
  EXPECT_EQ(Entries(f), (std::vector<std::pair<int32_t, uint32_t>>{{kC, 0x40}}));
  FrSetKeyListener(f, 0);
  FrClearHotkeys(f);
  EXPECT_TRUE(Entries(f).empty());
  EXPECT_XQ_ASSERT(FrAddHotkey(0, kA, 0), "frame id 0");
}

// ---- Key map ---------------------------------------------------------------------

TEST_F(FrKeyTest, KeyMapSendsPhysicalKeysToLogicalHotkeys) {
  FrId edit = Add(0), action = Add(0), listener = Create(0, 1);
  FrListen(listener, FR_BCAST_KEY_MAP);
  uint32_t map[FR_KEY_COUNT];
  FrGetKeyMap(FR_KEY_COUNT, map);
  for (uint32_t i = 0; i < FR_KEY_COUNT; ++i) ASSERT_EQ(map[i], i);
  map[kQ] = map[OS_KEY_F1] = map[OS_KEY_PAD_0] = 130;
  map[OS_KEY_F1 + 1] = map[kC] = 131;
  map[kB] = 116;
  FrSetKeyMap(FR_KEY_COUNT, map);
  EXPECT_EQ(CallsOf({FR_BCAST_KEY_MAP}), (std::vector<std::pair<FrId, uint32_t>>{{listener, FR_BCAST_KEY_MAP}}));
  uint32_t back[FR_KEY_COUNT];
  FrGetKeyMap(FR_KEY_COUNT, back);
  EXPECT_EQ(std::vector<uint32_t>(back, back + FR_KEY_COUNT), std::vector<uint32_t>(map, map + FR_KEY_COUNT));

  std::vector<uint32_t> bound;
  uint32_t index = 0, physical = 0;
  while (FrFindKeyMapping(130, &index, &physical)) bound.push_back(physical);
  EXPECT_EQ(bound, (std::vector<uint32_t>{OS_KEY_F1, kQ, OS_KEY_PAD_0}));
  EXPECT_EQ(index, uint32_t(OS_KEY_PAD_0) + 1);
  index = 117;
  EXPECT_EQ(FrFindKeyMapping(kA, &index, &physical), 0);
  EXPECT_XQ_ASSERT(FrFindKeyMapping(130, nullptr, &physical), "null pointer");

  FrSetFocus(edit);
  FrAddHotkey(action, 130, 1);
  FrAddHotkey(action, 131, 0);
  seen.clear();
  Down(kQ);
  Down(kA);  // not remapped: the focus
  Up(kQ);
  Up(kA);
  EXPECT_EQ(seen, (std::vector<Seen>{{action, 30, {130, 0, 0}},
                                     {edit, 30, {kA, 0, 0}},
                                     {action, 32, {130, 0, 0}},
                                     {edit, 32, {kA, 0, 0}}}));
  // The F-key rule follows the physical key: F2 bound to a plain logical
  // hotkey beats the focus, C bound to the same one does not.
  seen.clear();
  Down(OS_KEY_F1 + 1);
  Down(kC);
  EXPECT_EQ(seen, (std::vector<Seen>{{action, 30, {131, 0, 0}}, {edit, 30, {kC, 0, 0}}}));

  // The preferences install the player's map through the host entry.
  map[kQ] = kQ;
  PrGetHost().setKeyMap(map);
  FrGetKeyMap(FR_KEY_COUNT, back);
  EXPECT_EQ(back[kQ], kQ);
  EXPECT_EQ(CallsOf({FR_BCAST_KEY_MAP}).size(), 2u);

  EXPECT_XQ_ASSERT(FrSetKeyMap(116, map), "key map");
  EXPECT_XQ_ASSERT(FrGetKeyMap(118, back), "key map");
  EXPECT_EQ(CallsOf({FR_BCAST_KEY_MAP}).size(), 2u);  // the refused maps broadcast nothing
}

TEST_F(FrKeyTest, ExtraMouseButtonsArriveAsKeys110And111) {
  FrId hot = Add(0);
  FrAddHotkey(hot, 110, 0);
  FrAddHotkey(hot, 111, 2);
  for (uint32_t type : {uint32_t(EVT_MOUSE_DOWN), uint32_t(EVT_MOUSE_UP)})
    for (uint32_t button : {3u, 4u}) {
      EvtMouseData m = {button, 0, 0.5f, 0.5f, type == EVT_MOUSE_DOWN ? 1u << button : 0u, kAlt};
      std::vector<uint32_t> w(6);
      std::memcpy(w.data(), &m, sizeof m);
      Event(type, w);
    }
  // Button 3 needs no modifier: with Alt held it matches nothing.
  EXPECT_EQ(seen, (std::vector<Seen>{{hot, 30, {111, 0, kAlt}}, {hot, 32, {111, 0, kAlt}}}));
}

// ---- Repeats, releases and characters --------------------------------------------

TEST_F(FrKeyTest, RepeatsReachTheFocusOrARepeatingHotkeyAndNothingElse) {
  FrId edit = Add(0), repeating = Add(0), plain = Add(0);
  FrSetFocus(edit);
  FrAddHotkey(repeating, kA, 1 | 0x10);
  FrAddHotkey(plain, kB, 1);
  seen.clear();
  for (uint32_t key : {kA, kB, kC}) {
    Down(key);
    Down(key, 0, kRepeat);
    Down(key, 0, kRepeat);
  }
  EXPECT_EQ(Got(FR_MSG_KEY_DOWN), (std::vector<FrId>{repeating, repeating, repeating, plain, edit, edit, edit}));
  EXPECT_EQ(seen[1].words, (std::vector<uint32_t>{kA, kRepeat, 0}));

  // A second press without the repeat mark while the key is down is ignored;
  // the release goes once to the frame that got the press.
  seen.clear();
  Down(kB);
  Up(kB, kShift);
  Up(kB);  // never pressed again: nothing
  EXPECT_EQ(seen, (std::vector<Seen>{{plain, 32, {kB, 0, kShift}}}));
}

TEST_F(FrKeyTest, CharactersGoToTheBestListenerOrToTheFocusWhileItHoldsAKey) {
  FrId edit = Add(0), hot = Add(0);
  FrSetFocus(edit);
  FrAddHotkey(hot, kB, 1);
  seen.clear();
  Typed('x');  // no key of the focus is down
  Down(kA);
  Typed('a');
  Up(kA);
  Down(kB);  // to the hotkey frame: its character does not reach the focus
  Typed('b');
  Down(kA);
  Typed('B');  // a key of the focus is down again
  Up(kA);
  Up(kB);
  EXPECT_EQ(CallsOf({FR_MSG_CHAR}), (std::vector<std::pair<FrId, uint32_t>>{{edit, 3}, {edit, 3}}));
  std::vector<uint32_t> chars;
  for (const Seen& s : seen)
    if (s.msg == FR_MSG_CHAR) chars.push_back(s.words[0]);
  EXPECT_EQ(chars, (std::vector<uint32_t>{'a', 'B'}));

  // Listeners come first, even without any key down; the best by priority.
  FrId low = Add(0), high = Add(0), hidden = Add(0);
  FrSetKeyListener(low, 0);
  FrSetKeyListener(high, 1);
  FrSetKeyListener(hidden, 1 | 0x10);
  FrShow(hidden, 0);
  seen.clear();
  Typed('c');
  Typed('c', kRepeat);  // consumed by the listener, which does not take repeats
  FrSetKeyListener(high, 1 | 0x10);
  Typed('d', kRepeat);
  EXPECT_EQ(seen, (std::vector<Seen>{{high, 3, {'c', 0, 0}}, {high, 3, {'d', kRepeat, 0}}}));
}

// ---- Focus and modal frames ------------------------------------------------------

TEST_F(FrKeyTest, FocusChangesSendLossThenGainAndAHandlerCanStopThem) {
  FrId a = Add(0), b = Add(0), c = Add(0);
  FrSetFocus(a);
  FrSetFocus(a);  // already the focus: nothing
  FrSetFocus(b);
  EXPECT_EQ(seen, (std::vector<Seen>{{a, 31, {1}}, {a, 31, {0}}, {b, 31, {1}}}));
  EXPECT_EQ(FrGetFocus(), b);
  EXPECT_TRUE(FrHasFocus(b));
  EXPECT_FALSE(FrHasFocus(a));

  // b's handler of the loss moves the focus to c: a never gets it.
  Script(0, FR_MSG_FOCUS, [c](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    if (p1 == 0) FrSetFocus(c);
    return 0u;
  }, b);
  seen.clear();
  FrSetFocus(a);
  EXPECT_EQ(FrGetFocus(), c);
  EXPECT_TRUE(FrHasFocus(c));
  EXPECT_FALSE(FrHasFocus(a));

  // Hidden frames are refused, disabled ones accepted; hiding the focus's parent clears it.
  FrId parent = Add(0), child = Add(parent), disabled = Add(0);
  FrShow(parent, 0);
  FrSetFocus(child);
  EXPECT_EQ(FrGetFocus(), c);
  FrShow(parent, 1);
  FrSetFocus(child);
  EXPECT_EQ(FrGetFocus(), child);
  FrShow(parent, 0);
  EXPECT_EQ(FrGetFocus(), 0u);
  FrEnable(disabled, 0);
  FrSetFocus(disabled);
  EXPECT_EQ(FrGetFocus(), disabled);
  FrSetFocus(0);
  EXPECT_EQ(FrGetFocus(), 0u);
}

TEST_F(FrKeyTest, ModalFramesSaveAndRestoreTheFocus) {
  FrId a = Add(0), b = Add(0);
  FrSetFocus(a);
  FrId m1 = Add(0, FR_STYLE_MODAL);
  EXPECT_EQ(FrGetFocus(), 0u);
  FrSetFocus(b);
  FrId m2 = Add(0, FR_STYLE_MODAL);
  EXPECT_EQ(FrGetFocus(), 0u);
  FrDestroy(m1);  // out of order: m1's saved focus comes back, m2 keeps b
  EXPECT_EQ(FrGetFocus(), a);
  FrDestroy(m2);
  EXPECT_EQ(FrGetFocus(), b);

  // The saved frame released meanwhile: none comes back.
  FrId m3 = Add(0, FR_STYLE_MODAL);
  FrId inside = Add(m3);
  FrSetFocus(inside);
  FrDestroy(b);
  FrDestroy(m3);
  EXPECT_EQ(FrGetFocus(), 0u);

  // The focus on the modal frame itself: restored past it.
  FrSetFocus(a);
  FrId m4 = Add(0, FR_STYLE_MODAL);
  FrSetFocus(m4);
  FrDestroy(m4);
  EXPECT_EQ(FrGetFocus(), a);

  // The loss reaches the old focus once the modal frame is created, so its
  // handler may end the modal frame; the focus then comes back.
  FrId holder = Add(0);
  Script(0, FR_MSG_FOCUS, [holder](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    if (p1 == 0) FrDestroy(holder);
    return 0u;
  }, a);
  ClearLog();
  FrId m5 = Create(holder, 0, 0, FR_STYLE_MODAL);
  EXPECT_FALSE(FrExists(holder));
  EXPECT_FALSE(FrExists(m5));
  EXPECT_EQ(CallsOf({FR_MSG_CREATED, FR_MSG_FOCUS}),
            (std::vector<std::pair<FrId, uint32_t>>{{a, FR_MSG_FOCUS}, {a, FR_MSG_FOCUS}}));
  EXPECT_EQ(FrGetFocus(), a);
}

TEST_F(FrKeyTest, HeldKeysAreReleasedWhenTheFrameIsDisabledOrGoes) {
  FrId a = Add(0), hot = Add(0);
  FrSetFocus(a);
  FrAddHotkey(hot, kB, 1);
  Down(kA, kShift);
  Down(kB);
  seen.clear();
  FrEnable(a, 0);
  EXPECT_EQ(seen, (std::vector<Seen>{{a, 32, {kA, 0, 0}}}));
  seen.clear();
  Up(kA);  // already released
  FrDestroy(hot);
  Up(kB);
  Down(kB);  // a fresh press after the frame went: no target left
  EXPECT_TRUE(Got(FR_MSG_KEY_UP).empty());
  EXPECT_TRUE(Got(FR_MSG_KEY_DOWN).empty());
}

// ---- Escape ----------------------------------------------------------------------

TEST_F(FrKeyTest, EscapeCancelsADragThenClosesThePopupThenIsRouted) {
  FrId edit = Add(0), source = Add(0);
  FrSetFocus(edit);
  FrId menu = Add(0, FR_STYLE_MENU);
  FrBeginDrag(source, 0, FR_DRAG_UNTIL_PRESS, 1, nullptr, 0);
  seen.clear();
  ClearLog();
  Down(OS_KEY_ESC);
  EXPECT_EQ(CallsOf({FR_MSG_DRAG_END}), (std::vector<std::pair<FrId, uint32_t>>{{source, FR_MSG_DRAG_END}}));
  EXPECT_TRUE(FrExists(menu));
  Up(OS_KEY_ESC);
  Down(OS_KEY_ESC);
  EXPECT_FALSE(FrExists(menu));
  Up(OS_KEY_ESC);
  EXPECT_TRUE(seen.empty());
  Down(OS_KEY_ESC);
  EXPECT_EQ(seen, (std::vector<Seen>{{edit, 30, {OS_KEY_ESC, 0, 0}}}));
}

// ---- Input-method events ---------------------------------------------------------

TEST_F(FrKeyTest, InputMethodEventsReachTheFocusAsTheirRecords) {
  FrId edit = Add(0);
  EventBytes(16, {});  // no focus: nobody
  EXPECT_TRUE(seen.empty());
  FrSetFocus(edit);
  seen.clear();

  const std::u16string strings(u"ab\0c\0", 5);
  EventBytes(15, FrImeEventBytes({1, 12, 0, 0xFFFFFFFF, 10, 2, 2, 10}, strings));
  EventBytes(17, FrImeEventBytes({1, 12, 0, 3, 10, 2, 2, 10}, strings));
  EventBytes(16, {});
  EventBytes(20, FrImeEventBytes({1, 2, 0xFFFFFFFF, 8}, std::u16string(u"x\0y\0", 4)));
  EventBytes(20, FrImeEventBytes({1, 0, 0, 0}, u""));
  EventBytes(21, {});
  Event(22, {4, 1, 3});
  Event(18, {'z', 0, kShift});
  EventBytes(23, FrImeEventBytes({0, 3, 2, 1, 0, 0, 8, 0}, std::u16string(u"abc\0", 4)));
  EventBytes(23, FrImeEventBytes({0, 2, 1, 1, 1, 1, 6, 12}, std::u16string(u"ko\0", 3), {0, 2, 3}));
  std::vector<Seen> want = {
      {edit, 22, {1, 12, 0, 0xFFFFFFFF, 10, 2, 2, 10}},
      {edit, 24, {1, 12, 0, 3, 10, 2, 2, 10}},
      {edit, 23, {}},
      {edit, 27, {1, 2, 0xFFFFFFFF, 8}},
      {edit, 26, {}},
      {edit, 26, {}},
      {edit, 28, {4, 1, 3}},
      {edit, 3, {'z', 0, kShift}},
      {edit, 29, {0, 3, 2, 1, 0, 4, 0}},
      {edit, 29, {0, 2, 1, 1, 1, 3, 1, 0, 2, 3}},
  };
  ASSERT_EQ(seen, want);
  EXPECT_EQ(seen[0].text, u"ab");
  EXPECT_EQ(seen[3].text, u"xy");
  EXPECT_EQ(seen[8].text, std::u16string(u"abc\0", 4));
  EXPECT_TRUE(seen[8].null);
  EXPECT_FALSE(seen[9].null);

  // Blocks that claim more bytes than the event holds are dropped.
  seen.clear();
  EventBytes(15, FrImeEventBytes({1, 12, 0, 0, 10, 2, 2, 11}, strings));
  EventBytes(15, FrImeEventBytes({1, 12, 0, 0}, u""));
  EventBytes(20, FrImeEventBytes({1, 3, 0, 8}, std::u16string(u"x\0y\0", 4)));  // three characters in 8 bytes
  EventBytes(23, FrImeEventBytes({0, 3, 2, 1, 0, 0, 10, 0}, std::u16string(u"abc\0", 4)));
  EventBytes(23, FrImeEventBytes({0, 2, 1, 1, 1, 2, 6, 12}, std::u16string(u"ko\0", 3), {0, 2, 3}));
  Event(22, {4, 1});
  EXPECT_TRUE(seen.empty());
}

TEST_F(FrKeyTest, StatusStoresTheLanguageClassWithoutAFocusAndBroadcastsOncePerChange) {
  FrId listener = Create(0, 1), edit = Add(0);
  FrListen(listener, FR_BCAST_INPUT_CLASS);
  std::vector<std::vector<uint32_t>> broadcasts;
  Script(1, FR_BCAST_INPUT_CLASS, [&broadcasts](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    const auto* w = reinterpret_cast<const uint32_t*>(p1);
    broadcasts.push_back({w[0], w[1]});
    return 0u;
  });
  Event(19, {0, 1, 2});
  Event(19, {0, 0, 2});
  FrSetFocus(edit);
  seen.clear();
  Event(19, {1, 1, 4});
  EXPECT_EQ(broadcasts, (std::vector<std::vector<uint32_t>>{{0, 2}, {2, 4}}));
  EXPECT_EQ(seen, (std::vector<Seen>{{edit, 25, {1, 4}}}));
}

}  // namespace
