/*
 * Checks the log through what its sinks and captures receive: dropped repeats, formatting, the
 * sink table, the life of kept messages and the walk over them. The fixture installs a fake clock
 * and a sink that appends to g_seen, so a test logs, moves g_now where time matters and compares
 * the collected lines. Capture tests read through ReadAll instead and must close each capture,
 * because kept messages and sink slots are shared by the whole process. The last test works
 * without the fixture and uses a second thread to hold the log.
 */
#include "Base/rtl/LogApi.h"

#include "Platform/Exe/ExeTimeApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Line {
  int level;
  std::u16string text;
  bool operator==(const Line&) const = default;
};

// Collects what reaches a sink; one sink per test, removed at the end.
std::mutex g_seenLock;
// CollectSink appends under g_seenLock; the tests read and clear the list without it, between
// their own logging calls.
std::vector<Line> g_seen;
void CollectSink(int level, const wchar* text) {
  std::lock_guard<std::mutex> guard(g_seenLock);
  g_seen.push_back({level, text});
}

// Fake tick count in milliseconds. It keeps its value from one test to the next, so SetUp adds to
// it and does not set it.
std::atomic<uint32_t> g_now{0};
uint32_t FakeClock() { return g_now.load(); }

class LogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    // Far from anything an earlier test recorded: no repeat record survives.
    g_now += 1000000;
    ExeTimeTestSetTickSource(FakeClock);
    ExeTimeTestResetStart();
    LogAddSink(CollectSink);
  }
  // The sink must come out here: its slot would otherwise stay taken for the tests that fill the
  // table.
  void TearDown() override {
    LogRemoveSink(CollectSink);
    ExeTimeTestSetTickSource(nullptr);
    ExeTimeTestResetStart();
  }
};

// Reads until LogCaptureNext returns null and copies each text before asking for the next. The
// check after the loop also covers an empty capture: level has no value before the first call, so
// the null result itself must set it.
std::vector<Line> ReadAll(LogCapture* capture) {
  std::vector<Line> lines;
  int level;
  while (const wchar* text = LogCaptureNext(capture, &level)) lines.push_back({level, text});
  EXPECT_EQ(level, LOG_LEVEL_NONE);
  return lines;
}

using LogRepeat = LogFixture;

TEST_F(LogRepeat, SamePlaceAndTextWithinTenSecondsIsDropped) {
  // Two places in one file name string, and a second string with equal text:
  // file names are compared by address.
  static const char fileA[] = "Module.cpp";
  // Two named arrays have two addresses, whereas a compiler may merge equal string literals into
  // one.
  static const char fileB[] = "Module.cpp";
  struct Step {
    uint32_t at;  // ms after the first step
    const char* file;
    unsigned line;
    const char* text;
  };
  struct Case {
    const char* name;
    uint32_t start;  // clock at the first step; 0: wherever it is
    std::vector<Step> steps;
    size_t logged;
  } cases[] = {
      {"5 s apart", 0, {{0, fileA, 10, "x"}, {5000, fileA, 10, "x"}}, 1},
      {"9.999 s apart", 0, {{0, fileA, 10, "x"}, {9999, fileA, 10, "x"}}, 1},
      {"10 s apart", 0, {{0, fileA, 10, "x"}, {10000, fileA, 10, "x"}}, 2},
      {"other text", 0, {{0, fileA, 10, "x"}, {0, fileA, 10, "y"}}, 2},
      {"other line", 0, {{0, fileA, 10, "x"}, {0, fileA, 11, "x"}}, 2},
      {"other file string", 0, {{0, fileA, 10, "x"}, {0, fileB, 10, "x"}}, 2},
      // A repeat keeps the first time: without pause, once per window.
      {"every 6 s", 0, {{0, fileA, 10, "x"}, {6000, fileA, 10, "x"}, {12000, fileA, 10, "x"}}, 2},
      {"across the clock wrap", 0xFFFFF000u,
       {{0, fileA, 10, "x"}, {5000, fileA, 10, "x"}, {10000, fileA, 10, "x"}}, 2},
  };
  for (const auto& c : cases) {
    g_seen.clear();
    g_now += 1000000;
    // The clock adds a fixed offset to the tick source.
    uint32_t offset = ExeTimeGetMs() - g_now.load();
    // start is a value of ExeTimeGetMs, so the offset is taken off to get the tick that produces
    // it. 0xFFFFF000 lies 4096 ms before the wrap: the steps at 5000 and 10000 fall behind it, and
    // must still count as 5 s and 10 s after the first.
    uint32_t base = c.start ? c.start - offset : g_now.load();
    for (const auto& step : c.steps) {
      g_now = base + step.at;
      LogMsgAt(2, step.file, step.line, "%s", step.text);
    }
    EXPECT_EQ(g_seen.size(), c.logged) << c.name;
  }
}

// A per cent sign that comes in through an argument must reach the sink unchanged, which shows
// that the finished text is not used as a format again.
TEST_F(LogRepeat, TextIsSentAtItsOwnLevelAndNeverReformatted) {
  LogMsgAtW(3, "File.cpp", 1, u"%s", u"100%d %s");
  LogMsgAt(0, "File.cpp", 2, "%s", "50%x");
  LogMsgAt(2, "File.cpp", 3, "%s", "x");
  EXPECT_EQ(g_seen, (std::vector<Line>{{3, u"100%d %s"}, {0, u"50%x"}, {2, u"x"}}));
}

using LogFormat = LogFixture;

TEST_F(LogFormat, BothWidthsReachTheSinksAsSixteenBitText) {
  LogMsg(2, "%d %s", 7, "caf\xE9");  // 0xE9 is e-acute in the ANSI code page
  LogMsgW(0, u"%s=%u", u"\u4E2D", 5u);
  EXPECT_EQ(g_seen, (std::vector<Line>{{2, u"7 caf\u00E9"}, {0, u"\u4E2D=5"}}));
}

// The limit is the same for the 8-bit call, the 16-bit call and the call with a file and line. %S
// makes the 16-bit format take an 8-bit string.
TEST_F(LogFormat, LongTextIsCutTo1023Characters) {
  std::string longText(3000, 'a');
  LogMsg(0, "%s", longText.c_str());
  LogMsgW(0, u"%S", longText.c_str());
  LogMsgAt(0, "F", 1, "%s", longText.c_str());
  ASSERT_EQ(g_seen.size(), 3u);
  for (const auto& line : g_seen) EXPECT_EQ(line.text, std::u16string(1023, u'a'));
}

TEST_F(LogFormat, BadArgumentsAreProgrammingErrors) {
  EXPECT_XQ_ASSERT(LogMsg(4, "x"), "level");
  EXPECT_XQ_ASSERT(LogMsg(-1, "x"), "level");
  EXPECT_XQ_ASSERT(LogMsgW(0, nullptr), "format");
  EXPECT_XQ_ASSERT(LogMsgAt(7, "F", 1, "x"), "level");
  EXPECT_XQ_ASSERT(LogAddSink(nullptr), "sink");
  EXPECT_XQ_ASSERT(LogCaptureEnd(nullptr), "capture");
  // None of the refused calls may have reached a sink before its check.
  EXPECT_TRUE(g_seen.empty());
}

// One list for each ExtraSink instance. The template gives four functions with different
// addresses, so each can be added and removed as a sink of its own. There is no lock, as the tests
// that use them log from one thread.
std::vector<Line> g_extra[4];
template <int N>
void ExtraSink(int level, const wchar* text) {
  g_extra[N].push_back({level, text});
}

TEST_F(LogFormat, FourSinkSlots) {
  // CollectSink holds one slot; three more fit, a fourth extra is not registered.
  for (auto& v : g_extra) v.clear();
  LogAddSink(ExtraSink<0>);
  LogAddSink(ExtraSink<1>);
  LogAddSink(ExtraSink<2>);
  LogAddSink(ExtraSink<3>);
  LogRemoveSink(ExtraSink<3>);  // not in the table: ignored
  LogMsg(1, "one");
  EXPECT_EQ(g_seen.size(), 1u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g_extra[i].size(), 1u) << i;
  EXPECT_TRUE(g_extra[3].empty());
  // TearDown removes only CollectSink, so the extra sinks have to leave here.
  LogRemoveSink(ExtraSink<0>);
  LogRemoveSink(ExtraSink<1>);
  LogRemoveSink(ExtraSink<2>);
}

using LogCaptures = LogFixture;

TEST_F(LogCaptures, CaptureStartsNowOrAtTheOldestKeptMessage) {
  // No capture is open yet, so this message is not kept and no read below returns it.
  LogMsg(0, "before any capture");
  LogCapture* startup = LogCaptureBegin(0);
  LogMsg(0, "one");
  LogMsgW(3, u"two");

  // The crash report: everything the start-up capture keeps, oldest first.
  LogCapture* report = LogCaptureBegin(LOG_CAPTURE_FROM_OLDEST);
  EXPECT_EQ(ReadAll(report), (std::vector<Line>{{0, u"one"}, {3, u"two"}}));
  LogCaptureEnd(report);

  LogCapture* late = LogCaptureBegin(0);
  int level = 0;
  // Two messages are still kept for startup, but late began behind them and has nothing to read.
  // The level changes from 0 to LOG_LEVEL_NONE all the same.
  EXPECT_EQ(LogCaptureNext(late, &level), nullptr);
  EXPECT_EQ(level, LOG_LEVEL_NONE);
  LogMsg(2, "three");
  EXPECT_EQ(ReadAll(late), (std::vector<Line>{{2, u"three"}}));
  LogCaptureEnd(late);

  // Closing the captures further back freed nothing the start-up one needs.
  EXPECT_EQ(ReadAll(startup), (std::vector<Line>{{0, u"one"}, {3, u"two"}, {2, u"three"}}));
  LogCaptureEnd(startup);
}

TEST_F(LogCaptures, DispatchedLevelsAreKeptAsGiven) {
  LogCapture* c = LogCaptureBegin(0);
  // The same level marks the end of a capture, so a reader has to stop at the null text and not at
  // the level; otherwise it would miss the message that follows.
  LogDispatch(LOG_LEVEL_NONE, u"any level");  // LogDispatch does not check levels
  LogDispatch(0, u"after");
  EXPECT_EQ(ReadAll(c), (std::vector<Line>{{LOG_LEVEL_NONE, u"any level"}, {0, u"after"}}));
  LogCaptureEnd(c);
}

TEST_F(LogCaptures, TwoReadersInterleaved) {
  LogCapture* a = LogCaptureBegin(0);
  for (int i = 0; i < 4; ++i) LogMsg(0, "m%d", i);
  LogCapture* b = LogCaptureBegin(LOG_CAPTURE_FROM_OLDEST);
  int level;
  EXPECT_EQ(std::u16string(LogCaptureNext(a, &level)), u"m0");
  EXPECT_EQ(std::u16string(LogCaptureNext(b, &level)), u"m0");
  const wchar* held = LogCaptureNext(b, &level);  // m1, held by b only
  EXPECT_EQ(std::u16string(LogCaptureNext(a, &level)), u"m1");
  EXPECT_EQ(std::u16string(LogCaptureNext(a, &level)), u"m2");
  EXPECT_EQ(std::u16string(held), u"m1") << "a's reading must not free what b returned";
  // At this point a has read up to m2 and b up to m1. Closing a must leave m2 and m3 in place, as
  // b still has them to read.
  LogCaptureEnd(a);
  EXPECT_EQ(ReadAll(b), (std::vector<Line>{{0, u"m2"}, {0, u"m3"}}));
  LogCaptureEnd(b);
}

TEST_F(LogCaptures, NothingIsKeptAfterTheLastCaptureCloses) {
  LogCapture* a = LogCaptureBegin(0);
  LogCapture* b = LogCaptureBegin(0);
  LogMsg(0, "kept while open");
  LogCaptureEnd(a);
  LogCaptureEnd(b);
  LogMsg(0, "no capture open");

  // Finds nothing: the first message went when the last capture closed, and the second was logged
  // with none open.
  LogCapture* c = LogCaptureBegin(LOG_CAPTURE_FROM_OLDEST);
  EXPECT_TRUE(ReadAll(c).empty());
  LogCaptureEnd(c);

  // The capture sink left its slot: four other sinks fit again.
  for (auto& v : g_extra) v.clear();
  // Together with CollectSink these make four, the size of the table. A slot still held for
  // captures would leave ExtraSink<2> without its message.
  LogAddSink(ExtraSink<0>);
  LogAddSink(ExtraSink<1>);
  LogAddSink(ExtraSink<2>);
  LogMsg(0, "x");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g_extra[i].size(), 1u) << i;
  LogRemoveSink(ExtraSink<0>);
  LogRemoveSink(ExtraSink<1>);
  LogRemoveSink(ExtraSink<2>);
}

TEST_F(LogCaptures, KeptMessagesAreBoundedOldestFirst) {
  size_t oldLimit = LogTestSetCaptureLimit(16 * 1024);
  LogCapture* startup = LogCaptureBegin(0);
  LogCapture* reader = LogCaptureBegin(0);
  LogMsg(0, "first");
  int level;
  const wchar* held = LogCaptureNext(reader, &level);
  // Each line is 10 + 40 = 50 characters, so 2000 of them hold 100,000 characters, far more than
  // the limit lets the log keep.
  for (int i = 0; i < 2000; ++i) LogMsg(1, "line %04d %s", i, std::string(40, 'z').c_str());
  EXPECT_EQ(std::u16string(held), u"first") << "a returned text stays valid";

  auto lines = ReadAll(startup);
  ASSERT_FALSE(lines.empty());
  EXPECT_LT(lines.size(), 300u);
  EXPECT_EQ(lines.back().text.substr(0, 9), u"line 1999");
  // The number has four digits with leading zeros, so text order is message order: a rising text
  // means no line is repeated or out of place.
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_LT(lines[i - 1].text, lines[i].text) << i;
  LogCaptureEnd(reader);
  LogCaptureEnd(startup);
  LogTestSetCaptureLimit(oldLimit);
}

// Visitor for LogVisitKept; user is the list to fill. The text is copied, so the list can be
// compared after the walk has ended.
void CollectKept(void* user, int level, const wchar* text) {
  static_cast<std::vector<Line>*>(user)->push_back({level, text});
}

TEST_F(LogCaptures, CrashReportWalkSeesWhatACaptureFromTheOldestSees) {
  std::vector<Line> kept;
  // True means the log could be entered, not that it kept something: with no capture open the walk
  // succeeds and visits nothing.
  EXPECT_TRUE(LogVisitKept(CollectKept, &kept));
  EXPECT_TRUE(kept.empty());

  LogCapture* startup = LogCaptureBegin(0);
  LogMsg(0, "one");
  LogCapture* reader = LogCaptureBegin(0);
  LogMsgW(2, u"two");
  int level;
  ASSERT_NE(LogCaptureNext(reader, &level), nullptr);  // a reader's position sits among them
  LogMsg(1, "three");
  EXPECT_TRUE(LogVisitKept(CollectKept, &kept));
  LogCapture* oldest = LogCaptureBegin(LOG_CAPTURE_FROM_OLDEST);
  EXPECT_EQ(kept, ReadAll(oldest));
  EXPECT_EQ(kept, (std::vector<Line>{{0, u"one"}, {2, u"two"}, {1, u"three"}}));
  LogCaptureEnd(oldest);
  LogCaptureEnd(reader);
  LogCaptureEnd(startup);
}

TEST(LogCrashWalk, GivesUpAtOnceWhileAnotherThreadHoldsTheLog) {
  LogCapture* capture = LogCaptureBegin(0);
  // Exactly one message: for a second one the visitor would set stage back to 1 and wait for a 2
  // that is not stored again.
  LogMsg(0, "kept");
  // Handshake between the threads: 0 at the start, 1 once the visitor runs inside the log, 2 when
  // it may return.
  std::atomic<int> stage{0};
  // The visitor runs with the log held: it keeps it until told to go on.
  auto hold = [](void* user, int, const wchar*) {
    auto* s = static_cast<std::atomic<int>*>(user);
    s->store(1);
    while (s->load() != 2) std::this_thread::yield();
  };
  std::thread holder([&] { LogVisitKept(hold, &stage); });
  while (stage.load() != 1) std::this_thread::yield();
  std::vector<Line> kept;
  // Has to return false without waiting. The holder goes on only after the store of 2 below, so a
  // call that waited for the log would never come back.
  EXPECT_FALSE(LogVisitKept(CollectKept, &kept));
  EXPECT_TRUE(kept.empty());
  stage.store(2);
  holder.join();
  EXPECT_TRUE(LogVisitKept(CollectKept, &kept));
  EXPECT_EQ(kept, (std::vector<Line>{{0, u"kept"}}));
  LogCaptureEnd(capture);
}

}  // namespace
