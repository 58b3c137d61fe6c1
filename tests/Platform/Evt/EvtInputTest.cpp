/*
 * Feeds raw input records to EvtTranslateInput and checks the events it leaves in an EvtQueue.
 * Drain turns the queue into plain Event values with the payload as 32-bit words, so whole
 * sequences are compared at once. Translation depends on what came before (held keys and buttons,
 * client size, capture), so the order of records matters and the fixture resets that state around
 * each test. A table covers the single rules; the later tests cover attached data, mouse capture,
 * the position arithmetic and the path from injected window messages through EvtPumpInput.
 */
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Evt/EvtInternal.h"

#include "Host/Win/HostWinApi.h"
#include "Platform/Evt/EvtQueueRead.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Event {
  uint32_t type;
  std::vector<uint32_t> words;
  bool operator==(const Event& o) const { return type == o.type && words == o.words; }
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  os << "{" << e.type << ":";
  for (uint32_t w : e.words) os << " " << std::hex << w << std::dec;
  return os << "}";
}

// Gives the bit pattern of a float, so positions can sit among the integer words of an Event and
// are compared bit for bit.
uint32_t F(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

std::vector<Event> Drain(EvtQueue* q) {
  std::vector<Event> out;
  EvtQueueReadAll(q, [&](uint32_t type, uint32_t length, bool, const void* d) {
    Event e{type, std::vector<uint32_t>(length / 4)};
    // An event without data has an empty vector, whose data() may be null, and memcpy must not get
    // a null pointer even for 0 bytes.
    if (!e.words.empty()) std::memcpy(e.words.data(), d, e.words.size() * 4);
    out.push_back(e);
  });
  return out;
}

// Value comes before x and y here but after them in the record: Rec(OS_INPUT_MOVE, 0, -5, 7) has x
// -5 and y 7.
OsInputRecord Rec(uint32_t kind, int32_t value = 0, int32_t x = 0, int32_t y = 0, uint32_t flags = 0) {
  return {kind, x, y, value, flags, nullptr};
}

class EvtInputEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    EvtInputTranslateReset();
    EvtInputTestReset();
    OsInputTestReset();
  }
  void TearDown() override {
    EvtInputTranslateReset();
    EvtInputTestReset();
    OsInputTestReset();
  }
  std::vector<Event> Run(std::initializer_list<OsInputRecord> records) {
    EvtQueue q;
    for (const OsInputRecord& r : records) EvtTranslateInput(&r, &q);
    return Drain(&q);
  }
};

TEST_F(EvtInputEvents, RecordsBecomeEvents) {
  const uint32_t inf = F(INFINITY);
  (void)inf;
  // In key events the last word is the modifier mask, bit n for modifier key n: keys 2 and 1 down
  // give 4 + 2 = 6, and releasing 2 leaves 2. Button events carry the button, flags, x, y and the
  // mask of buttons still held. y is counted from the bottom: row 9 of 50 gives (50 - 1 - 9) / 50
  // = 0.8.
  struct Case {
    const char* name;
    std::vector<OsInputRecord> records;
    std::vector<Event> events;
  } cases[] = {
      {"print screen reports only its release",
       {Rec(OS_INPUT_KEY_UP, 16)},
       {{25, {16, 0, 0}}, {26, {16, 0, 0}}}},
      {"release of a key never pressed", {Rec(OS_INPUT_KEY_UP, 65)}, {}},
      {"modifier bits follow the modifier keys",
       {Rec(OS_INPUT_KEY_DOWN, 2), Rec(OS_INPUT_KEY_DOWN, 1), Rec(OS_INPUT_KEY_DOWN, 65, 0, 0, 0x4000),
        Rec(OS_INPUT_KEY_UP, 2), Rec(OS_INPUT_KEY_DOWN, 0)},
       {{25, {2, 0, 4}}, {25, {1, 0, 6}}, {25, {65, 0x4000, 6}}, {26, {2, 0, 2}}, {25, {0, 0, 3}}}},
      {"character with repeat and modifiers",
       {Rec(OS_INPUT_KEY_DOWN, 2), Rec(OS_INPUT_CHAR, 'A', 0, 0, 0x4000), Rec(OS_INPUT_CHAR2, 0x3042)},
       {{25, {2, 0, 4}}, {3, {'A', 0x4000, 4}}, {18, {0x3042, 0, 4}}}},
      {"before the first size every position is 0, 0",
       {Rec(OS_INPUT_BUTTON_DOWN, 0, 30, 40)},
       {{29, {0, 0, F(0), F(0), 1, 0}}}},
      {"a button pressed twice goes down once",
       {Rec(OS_INPUT_SIZE, 0, 100, 50), Rec(OS_INPUT_BUTTON_DOWN, 2, 10, 9, 1), Rec(OS_INPUT_BUTTON_DOWN, 2, 11, 9)},
       {{37, {100, 50}}, {29, {2, 1, F(0.1f), F(0.8f), 4, 0}}}},
      {"moves that keep the position make no event",
       {Rec(OS_INPUT_SIZE, 0, 100, 50), Rec(OS_INPUT_MOUSE_MOVE, 0, 10, 9), Rec(OS_INPUT_MOUSE_MOVE, 0, 10, 9),
        Rec(OS_INPUT_MOUSE_MOVE, 0, 11, 9)},
       {{37, {100, 50}}, {31, {0, 0, F(0.1f), F(0.8f), 0, 0}}, {31, {0, 0, F(0.11f), F(0.8f), 0, 0}}}},
      {"release of a button not held", {Rec(OS_INPUT_BUTTON_UP, 0)}, {}},
      {"button up takes its position",
       {Rec(OS_INPUT_SIZE, 0, 10, 10), Rec(OS_INPUT_BUTTON_DOWN, 1, 0, 9), Rec(OS_INPUT_BUTTON_UP, 1, 5, 4)},
       {{37, {10, 10}}, {29, {1, 0, F(0), F(0), 2, 0}}, {32, {1, 0, F(0.5f), F(0.5f), 0, 0}}}},
      {"losing the capture releases held buttons from 0 up",
       {Rec(OS_INPUT_BUTTON_DOWN, 2), Rec(OS_INPUT_BUTTON_DOWN, 0), Rec(OS_INPUT_CAPTURE_LOST)},
       {{29, {2, 0, 0, 0, 4, 0}}, {29, {0, 0, 0, 0, 5, 0}}, {32, {0, 0, 0, 0, 4, 0}}, {32, {2, 0, 0, 0, 0, 0}}}},
      {"deactivation releases every key, lowest first",
       {Rec(OS_INPUT_KEY_DOWN, 65), Rec(OS_INPUT_KEY_DOWN, 1), Rec(OS_INPUT_ACTIVATE, 1), Rec(OS_INPUT_ACTIVATE, 0),
        Rec(OS_INPUT_KEY_UP, 65)},
       {{25, {65, 0, 0}}, {25, {1, 0, 2}}, {26, {1, 0, 0}}, {26, {65, 0, 0}}}},
      {"wheel at a position, signed",
       {Rec(OS_INPUT_SIZE, 0, 100, 100), Rec(OS_INPUT_WHEEL, -120, 50, 49)},
       {{37, {100, 100}}, {33, {uint32_t(-120), 0, F(0.5f), F(0.5f), 0, 0}}}},
      {"window, focus and activation",
       {Rec(OS_INPUT_MOVE, 0, -5, 7), Rec(OS_INPUT_ACTIVATE_APP, 5), Rec(OS_INPUT_ACTIVATE_APP, 0),
        Rec(OS_INPUT_FOCUS_GAINED), Rec(OS_INPUT_FOCUS_LOST), Rec(OS_INPUT_MOUSE_LEAVE)},
       {{34, {uint32_t(-5), 7}}, {0, {1}}, {0, {0}}, {36, {}}, {27, {}}, {30, {}}}},
      {"records that make no event",
       {Rec(OS_INPUT_DEVICE, 1), Rec(OS_INPUT_TIMER), Rec(99), Rec(OS_INPUT_KEY_DOWN, 500)},
       {}},
      {"device notices of the back end",
       {Rec(OS_INPUT_PRESENTED), Rec(OS_INPUT_DEVICE_RESET), Rec(6), Rec(10)},
       {{8, {}}, {9, {}}, {16, {}}, {21, {}}}},
      {"input-method words", {Rec(8, 3, 1, 2), Rec(11, 6, 4, 5)}, {{19, {1, 2, 3}}, {22, {4, 5, 6}}}},
  };
  for (const Case& c : cases) {
    // The translator remembers held keys and the client size. Without this reset a size from one
    // row would change the positions expected in the next.
    EvtInputTranslateReset();
    EvtQueue q;
    for (const OsInputRecord& r : c.records) EvtTranslateInput(&r, &q);
    EXPECT_EQ(Drain(&q), c.events) << c.name;
  }
  // Left by the last row: Rec(8, 3, 1, 2) has value 3, x 1 and y 2, giving the words 1, 2, 3.
  EXPECT_EQ(EvtEditGetLayout(), 2u);  // record 8's last two words are kept
  EXPECT_EQ(EvtEditGetMode(), 3u);
}

TEST_F(EvtInputEvents, AttachedDataBecomesTheEventAndIsFreed) {
  // The translator frees this block once the event is queued, so it has to come from MEMALLOC and
  // the test must not free it. The 8 extra bytes hold the data behind the header.
  auto* a = static_cast<OsInputAttached*>(MEMALLOC(sizeof(OsInputAttached) + 8, 0));
  a->size = 8;
  std::memcpy(a->bytes, "\1\0\0\0\2\0\0\0", 8);
  OsInputRecord r = {4, 0, 0, 0, 0, a};
  EXPECT_EQ(Run({r}), (std::vector<Event>{{15, {1, 2}}}));  // a leak would fail the sanitizer run
}

TEST_F(EvtInputEvents, CaptureTurnsMovesIntoMovement) {
  HWin win = [] {
    HostWinDesc d = {"game", 0, 0, 200, 100, 0, [](HWin, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; }, 0};
    return HostWinCreate(&d);
  }();
  EvtQueue q;
  OsInputRecord size = Rec(OS_INPUT_SIZE, 0, 200, 100), down = Rec(OS_INPUT_BUTTON_DOWN, 2, 20, 29);
  EvtTranslateInput(&size, &q);
  EvtTranslateInput(&down, &q);
  // A capture asserts unless the tracked state has a button down, and translating the press only
  // queues it. So the state is fed by hand here.
  uint32_t held[6] = {2, 0, 0, 0, 4, 0};
  EvtTrackInput(EVT_MOUSE_DOWN, sizeof held, held);  // as its dispatch would
  EvtMouseCapture(2, &q);  // through the registered input layer: mouse look
  EXPECT_EQ(OsInputMouseCaptured(), 1);
  // While captured, a move arrives as a distance: 4 of 200 pixels is 0.02, and -2 of 100 is 0.02
  // as well, because y points up in events.
  OsInputRecord moved = Rec(OS_INPUT_MOUSE_MOVE, 0, 4, -2), left = Rec(OS_INPUT_BUTTON_DOWN, 0, 1, 1);
  EvtTranslateInput(&moved, &q);
  EvtTranslateInput(&left, &q);
  EvtMouseCapture(0, &q);
  OsInputRecord upRight = Rec(OS_INPUT_BUTTON_UP, 2, 9, 9), upLeft = Rec(OS_INPUT_BUTTON_UP, 0, 9, 9);
  EvtTranslateInput(&upRight, &q);  // the left button still holds the capture
  EXPECT_EQ(OsInputMouseCaptured(), 1);
  EvtTranslateInput(&upLeft, &q);
  EXPECT_EQ(OsInputMouseCaptured(), 0);
  const uint32_t inf = F(INFINITY), y = F(0.7f);
  // Under capture the buttons report x as infinity and keep the y of the press that began it, (100
  // - 1 - 29) / 100 = 0.7. Each capturing button posts its own event 5 with word 1 just before its
  // release, though the system capture ends only with the last one.
  EXPECT_EQ(Drain(&q), (std::vector<Event>{{37, {200, 100}},
                                            {29, {2, 0, F(0.1f), y, 4, 0}},
                                            {5, {0}},
                                            {28, {0, 0, F(0.02f), F(0.02f), 4, 0}},
                                            {29, {0, 0, inf, y, 5, 0}},
                                            {5, {0}},
                                            {5, {1}},
                                            {32, {2, 0, inf, y, 1, 0}},
                                            {5, {1}},
                                            {32, {0, 0, inf, y, 0, 0}}}));
  HostWinDestroy(win);
}

TEST_F(EvtInputEvents, PositionsAreFractionsOfTheClientArea) {
  OsInputRecord r = Rec(OS_INPUT_MOUSE_MOVE, 0, 0, 99);
  float x, y;
  // Row 99 is the last of 100, so (100 - 1 - 99) / 100 is 0. Row 0 gives 0.99, so 1.0 is not
  // reached inside the window.
  EvtMousePos(&r, 200, 100, &x, &y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);  // the bottom row
  r.y = 0;
  EvtMousePos(&r, 200, 100, &x, &y);
  EXPECT_FLOAT_EQ(y, 0.99f);
  // A zero width zeroes both coordinates, not just x: by the height alone y would be 0.99.
  EvtMousePos(&r, 0, 100, &x, &y);
  EXPECT_EQ(x + y, 0.0f);
  r.x = -20;
  r.y = 10;
  EvtMouseDelta(&r, 200, 100, &x, &y);
  EXPECT_FLOAT_EQ(x, -0.1f);
  // A distance only changes sign, without the minus one of a position: 10 rows down of 100 is
  // -0.1.
  EXPECT_FLOAT_EQ(y, -0.1f);
  EvtMouseDelta(&r, 200, 0, &x, &y);
  EXPECT_EQ(x + y, 0.0f);
}

// From the window's messages to events, through the pump the interactive
// context runs: the registration happened at start-up.
TEST_F(EvtInputEvents, InjectedInputReachesTheContextAsEvents) {
  HostWinDesc desc = {"game", 0, 0, 100, 100, 0,
                      [](HWin w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                        // The input layer sees each message first; only what it hands back goes on
                        // to the default procedure, and the close message never does.
                        if (!OsInputImeMessage(w, m, wp, lp) || m == HOST_MSG_CLOSE) return 0;
                        return HostDefWindowProc(w, m, wp, lp);
                      },
                      0};
  HWin win = HostWinCreate(&desc);
  int capsBefore = EvtKeyIsToggled(5);  // the host keeps the toggle of earlier tests
  HostInjectKey(win, 0x1E, false, true);  // A
  HostInjectChar(win, 'a', false);
  HostInjectKey(win, 0x3A, false, true);  // Caps Lock
  HostInjectKey(win, 0x38, false, true);  // Alt
  HostInjectKey(win, 0x1C, false, true);  // Alt+Enter: the window manager's
  // Posted last, so that the injected input is translated before it; it comes out as the closing
  // event 6.
  HostPostQuitMessage(0);
  EvtQueue q;
  EvtPumpInput(&q);
  std::vector<Event> got = Drain(&q);
  // Alt is key 0 and sets modifier bit 1. The Enter injected while it is held makes no event.
  std::vector<Event> want = {{25, {65, 0, 0}}, {3, {'a', 0, 0}}, {25, {5, 0, 0}}, {25, {0, 0, 1}}, {6, {}}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(EvtKeyIsToggled(5), !capsBefore);  // the Caps Lock query goes to the input layer
  HostInjectFocus(win, false);        // lets go of the keys
  HostWinDestroy(win);
}

}  // namespace
