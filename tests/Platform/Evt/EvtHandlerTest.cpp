// Handler lists, timers and the input state.
#include "Platform/Evt/EvtInternal.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Handlers are known by procedure alone, so each test case uses a few
// distinct procedures that log into one shared trace.
std::string g_trace;
// The set under test, for handlers that change it or dispatch on it in mid-walk. It points at a
// local of the running case.
EvtHandlerSet* g_set;
int g_nestDepth;

template <char Name>
void Log(const EvtDispatchInfo*, const void*) {
  g_trace += Name;
}
void Stopper(const EvtDispatchInfo* info, const void*) {
  g_trace += 'S';
  *info->stop = 1;
}
void RemovesSelf(const EvtDispatchInfo*, const void*) {
  g_trace += 'R';
  // Removes the entry the walk is standing on. The walk must still reach the next handler, hence
  // "aRb" at first and "ab" after.
  EvtHandlerRemove(g_set, 1, RemovesSelf);
}
void AddsBehind(const EvtDispatchInfo*, const void*) {
  g_trace += 'A';
  // Taking itself out first keeps the second dispatch from adding the pair again; that one meets
  // priorities 100, 3, 1, -100 and logs "yabz".
  EvtHandlerRemove(g_set, 1, AddsBehind);
  EvtHandlerAdd(g_set, 1, Log<'z'>, -100);  // behind the cursor: called now
  EvtHandlerAdd(g_set, 1, Log<'y'>, 100);   // in front of it: not called now
}
void Nests(const EvtDispatchInfo*, const void*) {
  g_trace += 'N';
  // The inner walk meets this handler again with the depth at 1, so the recursion ends there. The
  // inner walk also goes no further than where the outer one stands: it logs "aN", and only the
  // outer walk goes on to b.
  if (g_nestDepth++ == 0) {
    g_trace += '(';
    EvtHandlerDispatch(g_set, 0, 1, 0, nullptr, nullptr);
    g_trace += ')';
  }
}
void CheckInfo(const EvtDispatchInfo* info, const void* data) {
  g_trace += std::to_string(info->flags) + ":" + std::to_string(info->type) + ":" +
             std::to_string(info->size) + ":" + *static_cast<const char*>(data) +
             (info->extra ? "x" : "-");
}
}  // namespace

TEST(EvtHandler, WalkOrderAndChangesDuringTheWalk) {
  struct Case {
    const char* name;
    std::vector<std::pair<EvtHandlerFn, int32_t>> handlers;
    const char* first;   // trace of the first dispatch
    const char* second;  // and of a second one
  };
  // Higher priorities run first and equal ones in the order added: a at 5, b at 10, c at 5 gives
  // "bac". A change made during the first walk may show only in the second, so both traces are
  // listed.
  const Case cases[] = {
      {"priorities 5, 10, 5", {{Log<'a'>, 5}, {Log<'b'>, 10}, {Log<'c'>, 5}}, "bac", "bac"},
      {"negative and equal", {{Log<'a'>, -1}, {Log<'b'>, 0}, {Log<'c'>, -1}, {Log<'d'>, 0}}, "bdac", "bdac"},
      {"stop word", {{Log<'a'>, 3}, {Stopper, 2}, {Log<'b'>, 1}}, "aS", "aS"},
      {"self-removal", {{Log<'a'>, 3}, {RemovesSelf, 2}, {Log<'b'>, 1}}, "aRb", "ab"},
      {"added behind the cursor", {{Log<'a'>, 3}, {AddsBehind, 2}, {Log<'b'>, 1}}, "aAbz", "yabz"},
      {"nested dispatch stops at the outer walk", {{Log<'a'>, 3}, {Nests, 2}, {Log<'b'>, 1}}, "aN(aN)b", "aNb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EvtHandlerSet set;
    g_set = &set;
    g_nestDepth = 0;
    for (auto& h : c.handlers) EvtHandlerAdd(&set, 1, h.first, h.second);
    g_trace.clear();
    EvtHandlerDispatch(&set, 0, 1, 0, nullptr, nullptr);
    EXPECT_EQ(g_trace, c.first);
    g_trace.clear();
    EvtHandlerDispatch(&set, 0, 1, 0, nullptr, nullptr);
    EXPECT_EQ(g_trace, c.second);
    // Looks at the first entry alone, which exists because each case leaves at least two handlers
    // in list 1.
    EXPECT_TRUE(set.lists[1].First()->marker == 0);  // no cursor left behind
  }
}

TEST(EvtHandler, InfoRecordListsAndErrors) {
  EvtHandlerSet set;
  EvtHandlerAdd(&set, 39, CheckInfo, 0);
  EvtHandlerAdd(&set, 2, Log<'o'>, 0);
  g_trace.clear();
  char data = 'q';
  int frame = 0;
  // The marked flag arrives as 2 and the non-null frame as the extra pointer, shown as x. The
  // handler on list 2 must stay silent.
  EvtHandlerDispatch(&set, EVT_DISPATCH_MARKED, 39, 8, &data, &frame);
  EXPECT_EQ(g_trace, "2:39:8:qx");
  EvtHandlerRemove(&set, 39, CheckInfo);
  EvtHandlerRemove(&set, 39, CheckInfo);  // none left: nothing happens
  g_trace.clear();
  EvtHandlerDispatch(&set, 0, 39, 8, &data, nullptr);
  EXPECT_EQ(g_trace, "");
  // Type 39 was accepted above and 40 is refused, so 39 is the last valid list.
  EXPECT_XQ_ASSERT(EvtHandlerAdd(&set, 40, Log<'a'>, 0), "EvtHandlerAdd");
  EXPECT_XQ_ASSERT(EvtHandlerAdd(&set, 1, nullptr, 0), "EvtHandlerAdd");
}

// ---- Timers -----------------------------------------------------------------------------

namespace {
std::vector<std::pair<uintptr_t, uint32_t>> g_fired;
EvtTimerSet* g_timers;
void TimerA(const EvtDispatchInfo* info, const void* data) {
  auto* t = static_cast<const EvtTimerInfo*>(data);
  EXPECT_EQ(info->type, uint32_t(EVT_TIMER));
  EXPECT_EQ(t->zero, 0u);
  EXPECT_FLOAT_EQ(t->seconds, t->ms * 0.001f);
  g_fired.push_back({t->userData, t->ms});
}
void TimerB(const EvtDispatchInfo*, const void* data) {
  g_fired.push_back({1000 + static_cast<const EvtTimerInfo*>(data)->userData, 0});
}
void Rearms(const EvtDispatchInfo*, const void* data) {
  uintptr_t n = static_cast<const EvtTimerInfo*>(data)->userData;
  g_fired.push_back({n, 0});
  // Adds the next timer from inside the run, at the run's own time. The bound matters: a run goes
  // on while something is due, so without it each call would supply the next one.
  if (n < 3) EvtTimerAdd(g_timers, 0xFFFFFFF0u, 0.0f, Rearms, n + 1);  // due at once
}
}  // namespace

TEST(EvtTimer, DueOrderEqualTimesZeroDelayAndWrap) {
  EvtTimerSet set;
  g_fired.clear();
  // 256 ms before the 32-bit clock wraps: now + 250 is 0xFFFFFFFA, still before it, while now +
  // 500 comes out as 0xF4. Comparing times as plain unsigned numbers would make the 0.5 s timer
  // look due at once.
  const uint32_t now = 0xFFFFFF00u;  // the clock wraps within the test
  EvtTimerAdd(&set, now, 0.5f, TimerA, 3);
  EvtTimerAdd(&set, now, 0.25f, TimerA, 1);
  EvtTimerAdd(&set, now, 0.25f, TimerA, 2);  // same due time as 1
  EvtTimerAdd(&set, now, 0.0f, TimerA, 0);
  EvtTimerAdd(&set, now, 0.0019f, TimerA, 9);  // truncates to 1 ms
  uint32_t due;
  ASSERT_EQ(EvtTimerNextDue(&set, &due), 1);
  EXPECT_EQ(due, now);
  EvtTimerRunDue(&set, now);  // the 0.0 s timer fires at the next run
  ASSERT_EQ(g_fired.size(), 1u);
  EvtTimerRunDue(&set, now + 250);
  ASSERT_EQ(g_fired.size(), 4u);
  // The 1 ms timer leads this run. Its recorded time is 250, not 1, so the ms field counts from
  // when the timer was set up to the run that fires it.
  EXPECT_EQ(g_fired[1].first, 9u);
  EXPECT_EQ(g_fired[1].second, 250u);
  // Timers due at the same time may fire in either order; sorting keeps the test from demanding
  // one.
  std::vector<uintptr_t> equal = {g_fired[2].first, g_fired[3].first};
  std::sort(equal.begin(), equal.end());
  EXPECT_EQ(equal, (std::vector<uintptr_t>{1, 2}));
  EvtTimerRunDue(&set, now + 499);
  EXPECT_EQ(g_fired.size(), 4u);
  EvtTimerRunDue(&set, now + 500);  // past the wrap
  EXPECT_EQ(g_fired.size(), 5u);
  EXPECT_EQ(EvtTimerNextDue(&set, &due), 0);
}

TEST(EvtTimer, KillOneOfTwoDuplicatesAndTimersSetWhileRunning) {
  EvtTimerSet set;
  g_timers = &set;
  g_fired.clear();
  EvtTimerAdd(&set, 100, 1.0f, TimerB, 7);
  EvtTimerAdd(&set, 100, 1.0f, TimerB, 7);
  EvtTimerAdd(&set, 100, 1.0f, TimerB, 8);
  EvtTimerKillMatch(&set, TimerB, 7);
  EvtTimerKillMatch(&set, TimerA, 7);   // no such timer
  EvtTimerKillMatch(&set, TimerB, 99);  // no such timer
  EvtTimerRunDue(&set, 1100);
  ASSERT_EQ(g_fired.size(), 2u);
  // The sum leaves the order of equal times open: 1007 + 1008 is 2015, whereas two surviving 7s
  // would give 2014.
  EXPECT_EQ(g_fired[0].first + g_fired[1].first, 1007u + 1008u);
  g_fired.clear();
  EvtTimerAdd(&set, 0xFFFFFFF0u, 0.0f, Rearms, 1);
  EvtTimerRunDue(&set, 0xFFFFFFF0u);
  EXPECT_EQ(g_fired.size(), 3u);  // 1, 2, 3 in one run
  EvtTimerAdd(&set, 0, 5.0f, TimerB, 1);
  EvtTimerClearAll(&set);
  uint32_t due;
  EXPECT_EQ(EvtTimerNextDue(&set, &due), 0);
  EXPECT_XQ_ASSERT(EvtTimerAdd(&set, 0, 1.0f, nullptr, 0), "EvtTimerAdd");
}

TEST(EvtTimer, OutOfRangeDelaysStayOrdered) {
  EvtTimerSet set;
  g_fired.clear();
  EvtTimerAdd(&set, 1000, 1e30f, TimerA, 1);
  EvtTimerAdd(&set, 1000, -1e30f, TimerA, 2);
  // NaN compares false with every number, so it can slip through a plain range check; it has to
  // end up due at once, like the negative delay.
  EvtTimerAdd(&set, 1000, __builtin_nanf(""), TimerA, 3);
  EvtTimerRunDue(&set, 1000);
  ASSERT_EQ(g_fired.size(), 2u);  // the far-future one waits
  uint32_t due;
  ASSERT_EQ(EvtTimerNextDue(&set, &due), 1);
  // A delay too long for the clock is cut to 0x3FFFFFFF ms, about 12.4 days or a quarter of the
  // 32-bit range.
  EXPECT_EQ(due, 1000u + 0x3FFFFFFFu);
}

// ---- Input state ---------------------------------------------------------------------

namespace {
bool g_captureOk;
int g_releases;
bool FakeCapture() { return g_captureOk; }
void FakeRelease() { ++g_releases; }
int FakeCaps() { return 1; }
}  // namespace

TEST(EvtInput, KeysButtonsSizeCaptureAndIndicator) {
  EvtInputTestReset();
  uint32_t key[3] = {116, 0, 0};
  EXPECT_EQ(EvtKeyIsDown(116), 0);
  EvtTrackInput(EVT_KEY_DOWN, 12, key);
  EXPECT_EQ(EvtKeyIsDown(116), 1);
  EXPECT_EQ(EvtKeyIsDown(115), 0);
  EvtTrackInput(EVT_KEY_UP, 12, key);
  EXPECT_EQ(EvtKeyIsDown(116), 0);
  key[0] = 5000;  // out of range from a recording: ignored
  EvtTrackInput(EVT_KEY_DOWN, 12, key);
  // 116 was tracked and 117 asserts, so 116 is the highest key code. A query out of range is a
  // caller's error, while an event out of range is just ignored.
  EXPECT_XQ_ASSERT(EvtKeyIsDown(117), "EvtKeyIsDown");

  // Word 4 holds the mask of all buttons down, not just the one pressed: 0x5 is bits 0 and 2, so
  // button 1 reads as up.
  uint32_t mouse[6] = {0, 0, 0, 0, 0x5, 0};
  EvtTrackInput(EVT_MOUSE_DOWN, 24, mouse);
  EXPECT_EQ(EvtMouseIsDown(0), 1);
  EXPECT_EQ(EvtMouseIsDown(1), 0);
  EXPECT_EQ(EvtMouseIsDown(2), 1);
  EXPECT_XQ_ASSERT(EvtMouseIsDown(5), "EvtMouseIsDown");

  uint32_t w, h;
  EvtGetClientSize(&w, &h);
  EXPECT_EQ(w + h, 0u);
  uint32_t size[2] = {800, 600};
  EvtTrackInput(EVT_CLIENT_SIZE, 8, size);
  EvtGetClientSize(&w, &h);
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 600u);

  EvtEditSetIndicator(0x409, 3);
  EXPECT_EQ(ImeIndicatorValue(), 0x409u);
  EXPECT_EQ(EvtOsGetInputKind(), 3u);

  EvtInputLayer layer = {FakeCapture, FakeRelease, FakeCaps};
  // Saves the layer in use before the fakes go in and restores it however the test is left. It
  // must therefore stay ahead of EvtSetInputLayer.
  struct PutBack {
    EvtInputLayer saved = EvtGetInputLayer();
    ~PutBack() { EvtSetInputLayer(&saved); }
  } putBack;
  EvtSetInputLayer(&layer);
  EXPECT_EQ(EvtKeyIsToggled(5), 1);
  EXPECT_XQ_ASSERT(EvtKeyIsToggled(6), "Caps Lock");
  EvtQueue q;
  g_captureOk = false;
  EvtMouseCapture(0, &q);  // the input layer refuses
  EXPECT_TRUE(EvtQueueIsEmpty(&q));
  EvtMouseSetCaptureMask(0x4);
  g_captureOk = true;
  // Button 0 is down and the layer would now agree, so the mask 0x4, which has only bit 2, is the
  // one reason for the refusal.
  EvtMouseCapture(0, &q);  // button 0 may not capture
  EXPECT_TRUE(EvtQueueIsEmpty(&q));
  EvtMouseCapture(2, &q);
  EXPECT_EQ(EvtMouseGetCaptureBits(), 0x4u);
  EvtMouseRelease(&q);
  EXPECT_EQ(EvtMouseGetCaptureBits(), 0u);
  EXPECT_EQ(g_releases, 1);
  std::vector<uint32_t> values;
  EvtQueueReader reader;
  EvtQueueReadBegin(&reader, &q);
  uint32_t type, length;
  bool marked;
  while (const void* d = EvtQueueReadNext(&reader, &type, &length, &marked)) {
    EXPECT_EQ(type, uint32_t(EVT_CAPTURE));
    values.push_back(*static_cast<const uint32_t*>(d));
  }
  EvtQueueReadEnd(&reader);
  // The two refused captures posted nothing; the granted one posts 0 and the release posts 1.
  EXPECT_EQ(values, (std::vector<uint32_t>{0, 1}));
  // An empty mask in the up event leaves no button held, and a capture needs one.
  mouse[4] = 0;
  EvtTrackInput(EVT_MOUSE_UP, 24, mouse);
  EXPECT_XQ_ASSERT(EvtMouseCapture(2, &q), "no mouse button is down");
  EvtInputTestReset();
}
