// Event recordings: the recorder's bytes and limit, reading records and
// headers from outside bytes, and a context recorded and played back on the
// real event system with a fake clock.
#include "Platform/Evt/EvtRecApi.h"

#include "Base/rtl/AppApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Base/rtl/TimeApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Evt/EvtQueueRead.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "Base/rtl/FileSizeLimit.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Widens each char to one code unit without decoding UTF-8, so the text, here file paths, has to
// be ASCII.
std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A file that is missing or cannot be opened gives an empty result, the same as an empty file.
// Callers that care check existence or size themselves.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
// Replaces what the file held. The stream is a temporary, so it is flushed and closed before the
// function returns and the file can be read at once.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}
// Low byte first whatever the host's order: 0x1234 becomes 34 12 00 00.
void Put32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The 8 bytes a recording starts with: the magic, then the build id. Passing another build id
// makes a header that playback should refuse.
Bytes Header(uint32_t build = AppGetBuildId()) {
  Bytes b;
  Put32(&b, EVT_REC_MAGIC);
  Put32(&b, build);
  return b;
}

// Lines caught by LogSink. The cases of a table clear it between them, so that a message from one
// case cannot satisfy the next.
std::vector<std::string> g_log;
// Characters outside ASCII become '?', so the lines can be compared with plain string literals.
void LogSink(int, const wchar* text) {
  std::string line;
  for (; *text; ++text) line += static_cast<char>(*text < 0x80 ? *text : '?');
  g_log.push_back(line);
}

class EvtRecTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder. Tests
    // within one process use the same name in turn, which works because TearDown removes the
    // folder.
    dir_ = std::filesystem::temp_directory_path() / ("xq-evtrec-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    g_log.clear();
    LogAddSink(LogSink);
  }
  void TearDown() override {
    LogRemoveSink(LogSink);
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

// Where each record of a recording's bytes starts and ends, and its type, up
// to the first that does not parse.
struct RecordAt {
  size_t offset, end;
  uint32_t type;
};
// The bytes must hold at least the 8-byte header, because the cursor starts behind it without a
// check. A failed parse ends the loop, whether the input is used up, cut or invalid, so comparing
// the last `end` with the size tells whether all of it parsed.
std::vector<RecordAt> Records(const Bytes& bytes) {
  std::vector<RecordAt> out;
  const uint8_t* cursor = bytes.data() + EVT_REC_HEADER_BYTES;
  const uint8_t* end = bytes.data() + bytes.size();
  for (;;) {
    // The parse moves the cursor past the record, so its start has to be kept beforehand.
    const uint8_t* at = cursor;
    uint32_t type, length;
    bool mark;
    if (!EvtRecordParse(&cursor, end, &type, &length, &mark)) break;
    out.push_back({static_cast<size_t>(at - bytes.data()), static_cast<size_t>(cursor - bytes.data()), type});
  }
  return out;
}

// Writes the recorder to a file and returns the bytes.
Bytes Written(EvtRecorder* r, const std::string& path) {
  EXPECT_TRUE(EvtRecorderWriteFile(r, U16(path).c_str()));
  return ReadFile(path);
}

}  // namespace

// ---- Recorder ------------------------------------------------------------------------

TEST_F(EvtRecTest, EmptyRecordingIsTheHeader) {
  EvtRecorder r;
  EXPECT_EQ(Written(&r, Path("empty")), Header());
  Bytes header = Header();
  // Spells the magic out as file bytes, since Header() builds it from the same constant as the
  // recorder and could not show a changed value.
  EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "rtve");
}

TEST_F(EvtRecTest, RecordBytes) {
  EvtRecorder r;
  const uint8_t tick[4] = {1, 2, 3, 4};
  const uint8_t post[5] = {9, 8, 7, 6, 5};
  EXPECT_EQ(EvtRecorderAdd(&r, EVT_SHUTDOWN, 0, nullptr, false), 1);     // fixed 0: 1 byte
  EXPECT_EQ(EvtRecorderAdd(&r, EVT_POSTED, 0, nullptr, true), 1);        // variable 0: 3 bytes
  EXPECT_EQ(EvtRecorderAdd(&r, EVT_TICK, 4, tick, true), 1);
  EXPECT_EQ(EvtRecorderAdd(&r, EVT_POSTED, 5, post, false), 1);
  EXPECT_EQ(EvtRecorderAdd(&r, EVT_FRAME_CHECK, 8, "abcdefgh", false), 1);  // type 41, no handler list
  Bytes expected = Header();
  // The first byte is the type, with 0x80 added for a mark. Variable-size types such as 35 follow
  // it with a 16-bit length, low byte first, so 5 is written as 5, 0. Fixed-size types go straight
  // to their data.
  for (uint8_t b : {6, 35 | 0x80, 0, 0, 1 | 0x80, 1, 2, 3, 4, 35, 5, 0, 9, 8, 7, 6, 5, 41}) {
    expected.push_back(b);
  }
  for (char c : std::string("abcdefgh")) expected.push_back(static_cast<uint8_t>(c));
  // The total counts the records without the 8-byte file header.
  EXPECT_EQ(r.total, expected.size() - 8);
  EXPECT_EQ(Written(&r, Path("bytes")), expected);

  EXPECT_XQ_ASSERT(EvtRecorderAdd(&r, 42, 0, nullptr, false), "type");
  // A tick has a fixed size of 4 bytes. Its length is not stored, so any other size would make the
  // reader lose its place.
  EXPECT_XQ_ASSERT(EvtRecorderAdd(&r, EVT_TICK, 3, tick, false), "size");
}

TEST_F(EvtRecTest, BlocksHoldRecordsWholeAndInOrder) {
  EvtRecorder r;
  Bytes big(20000, 0xAB);
  Bytes expected = Header();
  // Records of 9,000 bytes each do not share the first 8,192-byte block.
  for (int i = 0; i < 3; ++i) {
    // Numbers the payloads, so that blocks written out of order would show in the comparison.
    big[0] = static_cast<uint8_t>(i);
    ASSERT_EQ(EvtRecorderAdd(&r, EVT_POSTED, 8997, big.data(), false), 1);
    expected.push_back(35);
    // 8,997 is 0x2325, stored as 0x25, 0x23. With the 3 bytes before the data each record is
    // exactly 9,000 bytes.
    expected.push_back(8997 & 0xFF);
    expected.push_back(8997 >> 8);
    expected.insert(expected.end(), big.begin(), big.begin() + 8997);
  }
  uint32_t blocks = 0;
  for (EvtRecBlock* b : r.blocks) {
    ++blocks;
    EXPECT_EQ(b->capacity, 9216u);  // 9,000 rounded up to 1,024
  }
  // A block of 9,216 bytes has 216 left after one record, so the next one has to open its own
  // instead of being split.
  EXPECT_EQ(blocks, 3u);
  EXPECT_EQ(Written(&r, Path("blocks")), expected);
}

// A recording that cannot be written whole (here at the process's file-size
// limit, as on a full disk) leaves the earlier recording as it was, not cut,
// and nothing beside it; an unwritable path is refused without a file.
TEST_F(EvtRecTest, FailedWriteKeepsTheEarlierRecording) {
  EvtRecorder small;
  ASSERT_EQ(EvtRecorderAdd(&small, EVT_SHUTDOWN, 0, nullptr, false), 1);
  const Bytes before = Written(&small, Path("rec"));
  EvtRecorder big;
  const Bytes data(9000, 0x77);
  // Three records of 9,003 bytes make 27,009, well over the 4,096-byte limit set below, so the
  // write is bound to fail part way.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(EvtRecorderAdd(&big, EVT_POSTED, 9000, data.data(), false), 1);
  {
    // The limit lasts for this scope. It has to be gone before the later write of the same
    // recorder, which must succeed.
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.Set());
    EXPECT_FALSE(EvtRecorderWriteFile(&big, U16(Path("rec")).c_str()));
  }
  EXPECT_EQ(ReadFile(Path("rec")), before);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
  // A leftover partial or temporary file would show up here as a second name.
  EXPECT_EQ(names, std::vector<std::string>{"rec"});
  // The failed attempt must not have used up the recorder's records: the same recorder now writes
  // all of them.
  EXPECT_EQ(Written(&big, Path("rec")).size(), 8u + 3 * 9003);

  EXPECT_FALSE(EvtRecorderWriteFile(&big, U16(Path("no/such/folder/rec")).c_str()));
  EXPECT_FALSE(std::filesystem::exists(Path("no")));
}

TEST_F(EvtRecTest, LimitIsKeptExactly) {
  EvtRecorder r;
  EvtRecorderSetLimit(&r, EVT_REC_FILE_LIMIT);
  Bytes data(65535, 0x5A);
  uint32_t total = 0;
  // 65,538 is the largest variable record: 3 bytes of type and length and 65,535 of data.
  while (EVT_REC_FILE_LIMIT - total >= 65538) {
    ASSERT_EQ(EvtRecorderAdd(&r, EVT_POSTED, 65535, data.data(), false), 1);
    total += 65538;
  }
  // Fill the rest with a variable record and one-byte records to the byte.
  uint32_t rest = EVT_REC_FILE_LIMIT - total;
  // Takes off 3 bytes for this record's own type and length and 2 for the one-byte records below.
  // If the limit is 5,242,880, 79 full records leave 65,378 bytes, so the data is 65,373 bytes
  // long.
  ASSERT_EQ(EvtRecorderAdd(&r, EVT_POSTED, rest - 3 - 2, data.data(), false), 1);
  ASSERT_EQ(EvtRecorderAdd(&r, EVT_SHUTDOWN, 0, nullptr, false), 1);
  ASSERT_EQ(EvtRecorderAdd(&r, EVT_SHUTDOWN, 0, nullptr, false), 1);
  EXPECT_EQ(r.total, EVT_REC_FILE_LIMIT);
  EXPECT_EQ(EvtRecorderAdd(&r, EVT_SHUTDOWN, 0, nullptr, false), 0);  // one byte more
  EXPECT_EQ(r.total, EVT_REC_FILE_LIMIT);
  // The limit applies to the records, so the file is longer by its 8-byte header.
  EXPECT_EQ(Written(&r, Path("limit")).size(), EVT_REC_FILE_LIMIT + 8u);

  // A total near the top of the range cannot wrap past an unlimited limit's neighbour.
  EvtRecorder top;
  EvtRecorderSetLimit(&top, 0xFFFFFFFF);
  // A tick needs 5 bytes, and 0xFFFFFFFE + 5 wraps to 3 in 32 bits. A check that adds first would
  // take that for a small total and accept the record.
  top.total = 0xFFFFFFFE;
  EXPECT_EQ(EvtRecorderAdd(&top, EVT_TICK, 4, "abcd", false), 0);
  // The made-up total matches no stored records, so it is taken back before the recorder is
  // destroyed.
  top.total = 0;
}

namespace {
// `base` has to stay the first member, because SinkWrite casts the EvtSink pointer it is given
// back to a SinkLog.
struct SinkLog {
  EvtSink base;
  Bytes bytes;
  int writes = 0;
};
void SinkWrite(EvtSink* sink, uint32_t size, const void* data) {
  auto* s = reinterpret_cast<SinkLog*>(sink);
  auto* p = static_cast<const uint8_t*>(data);
  s->bytes.insert(s->bytes.end(), p, p + size);
  ++s->writes;
}
// The sink lives on the test's stack, so there is nothing to release.
void SinkDestroy(EvtSink*) {}
const EvtSinkOps kSinkOps = {SinkDestroy, SinkWrite};
}  // namespace

TEST_F(EvtRecTest, StreamSendsTheHeaderOnceAndEmpties) {
  EvtRecorder r;
  SinkLog sink;
  sink.base.ops = &kSinkOps;
  EvtRecorderAdd(&r, EVT_TICK, 4, "\1\0\0\0", false);
  EvtRecorderStream(&r, &sink.base);
  EvtRecorderAdd(&r, EVT_SHUTDOWN, 0, nullptr, true);
  EvtRecorderStream(&r, &sink.base);
  EvtRecorderStream(&r, &sink.base);  // nothing new: nothing written
  Bytes expected = Header();
  for (uint8_t b : {1, 1, 0, 0, 0, 6 | 0x80}) expected.push_back(b);
  EXPECT_EQ(sink.bytes, expected);
  // The header and the tick make two writes, the shutdown the third. The last call has no records
  // and must not reach the sink, not even with a second header.
  EXPECT_EQ(sink.writes, 3);
  uint32_t blocks = 0;
  for (EvtRecBlock* b : r.blocks) blocks += b->used == 0;
  EXPECT_EQ(blocks, 1u);  // one block kept for reuse
  EXPECT_EQ(r.total, 0u);
}

// ---- Reading -------------------------------------------------------------------------

TEST_F(EvtRecTest, HeaderCheck) {
  // `moved` separates two kinds of refusal. A complete header with the wrong magic or build is
  // still consumed and its build reported, so the caller can name it in a message. Fewer than 8
  // bytes leave both the cursor and the build untouched.
  struct Case {
    const char* name;
    Bytes bytes;
    int result;
    bool moved;
    uint32_t build;
  } cases[] = {
      {"this build", Header(), 1, true, AppGetBuildId()},
      {"another build", Header(AppGetBuildId() + 1), 0, true, AppGetBuildId() + 1},
      {"bad magic", [] { Bytes b = Header(); b[0] = 'R'; return b; }(), 0, true, AppGetBuildId()},
      {"short", Bytes{'r', 't', 'v', 'e', 0, 0, 0}, 0, false, 0},
      {"empty", Bytes{}, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Larger than a header and zeroed, so the short cases have readable bytes after their end and
    // it is the end pointer alone that must stop the check.
    uint8_t buffer[16] = {};
    std::copy(c.bytes.begin(), c.bytes.end(), buffer);
    const uint8_t* cursor = buffer;
    uint32_t build = 0;
    EXPECT_EQ(EvtRecordCheckHeader(&cursor, buffer + c.bytes.size(), &build), c.result);
    EXPECT_EQ(cursor, c.moved ? buffer + 8 : buffer);
    EXPECT_EQ(build, c.build);
  }
}

TEST_F(EvtRecTest, RecordParseRefusesWhatDoesNotFit) {
  // `logged` separates input that merely stops too early, which is refused silently, from input
  // that cannot be valid, which is logged. A post holds a 12-byte body and then the number of
  // bytes the body announces: length 13 fits an announced 1 but not an announced 5.
  struct Case {
    const char* name;
    Bytes bytes;
    bool ok;
    uint32_t type, length;
    bool mark, logged;
  } cases[] = {
      {"fixed", {1 | 0x80, 4, 0, 0, 0}, true, 1, 4, true, false},
      {"fixed zero", {6}, true, 6, 0, false, false},
      {"variable zero", {23, 0, 0}, true, 23, 0, false, false},
      {"fixed cut", {1, 4, 0, 0}, false, 0, 0, false, false},
      {"length cut", {23, 1}, false, 0, 0, false, false},
      {"data cut", {23, 3, 0, 1, 2}, false, 0, 0, false, false},
      {"type 42", {42}, false, 0, 0, false, true},
      {"type 127 marked", {0xFF, 0, 0, 0, 0}, false, 0, 0, false, true},
      {"post shorter than its body", {35, 4, 0, 1, 2, 3, 4}, false, 0, 0, false, true},
      {"post announcing more than it holds",
       {35, 13, 0, 1, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 'x'}, false, 0, 0, false, true},
      {"post", {35, 13, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'x'}, true, 35, 13, false, false},
      {"start without its header", {4, 2, 0, 1, 2}, false, 0, 0, false, true},
      {"empty", {}, false, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    Bytes bytes = c.bytes;
    bytes.push_back(0xEE);  // a byte beyond the end must never be read
    const uint8_t* start = bytes.data();
    // Computed from the case's own size, which leaves the extra byte outside the range.
    const uint8_t* end = start + c.bytes.size();
    const uint8_t* cursor = start;
    uint32_t type = 0, length = 0;
    bool mark = false;
    const uint8_t* data = EvtRecordParse(&cursor, end, &type, &length, &mark);
    EXPECT_EQ(data != nullptr, c.ok);
    if (c.ok) {
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(mark, c.mark);
      EXPECT_EQ(cursor, end);
      EXPECT_EQ(data + length, end);
    } else {
      // A refused record must not move the cursor, since callers take its position as the end of
      // the good records.
      EXPECT_EQ(cursor, start);
    }
    EXPECT_EQ(!g_log.empty() && g_log.back() == "Event log file invalid", c.logged);
  }
}

TEST_F(EvtRecTest, QueueTakesRecordsUpToTheFirstBadOne) {
  EvtQueue queue;
  // A tick of 5 bytes and a marked one-byte record make 6 good bytes. The last 3 start a tick that
  // needs 5.
  Bytes bytes = {1, 7, 0, 0, 0, 27 | 0x80, 1, 9, 0};  // the last tick is cut
  uint32_t size = static_cast<uint32_t>(bytes.size());
  EXPECT_EQ(EvtQueueParseRecorded(&queue, bytes.data(), &size), 1);
  // The size goes in as the bytes offered and comes back as the bytes used, so a caller can tell
  // where to go on. A cut tail is no failure: the call still returns 1.
  EXPECT_EQ(size, 6u);
  std::string seen;
  EvtQueueReadAll(&queue, [&](uint32_t type, uint32_t length, bool marked, const void* data) {
    seen += std::to_string(type) + (marked ? "m" : "") + "/" + std::to_string(length) + " ";
    if (type == 1) {
      EXPECT_EQ(*static_cast<const uint8_t*>(data), 7);
    }
  });
  EXPECT_EQ(seen, "1/4 27m/0 ");

  // A recorded shutdown closes the queue: what follows is refused.
  EvtQueue closing;
  Bytes withEnd = {6, 27, 27};
  size = 3;
  // The result 0 reports the closed queue, and the size of 1 shows that the shutdown byte itself
  // was taken.
  EXPECT_EQ(EvtQueueParseRecorded(&closing, withEnd.data(), &size), 0);
  EXPECT_EQ(size, 1u);
}

// ---- Recording and playing back a context ----------------------------------------------

namespace {

// The fake clock is the process's tick source meanwhile, which other threads
// (the log's time stamps, timers) read too.
std::atomic<uint64_t> g_us;
// Derived from the same counter as FakeNowUs, so the millisecond and microsecond clocks cannot
// drift apart.
uint32_t FakeTickMs() { return static_cast<uint32_t>(g_us / 1000); }
// Each reading moves the time on by 5 microseconds, so code that polls the clock until a deadline
// gets there without a sleep.
uint64_t FakeNowUs() { return g_us += 5; }
// A sleep of 0 still costs 20 microseconds, for the same reason: a loop that merely yields has to
// see time pass.
void FakeSleepMs(uint32_t ms) { g_us += ms ? ms * 1000 : 20; }
void FakeService(ExeServiceFn) {}
void FakeQuit() {}

std::vector<std::string> g_seen;  // every dispatched event the handlers saw
EvtContext* g_ctx;
int g_pumpStep;

// Gives the type, a colon and each data byte in decimal, so a tick with the data 7, 0, 0, 0 reads
// "1:7,0,0,0,".
std::string Describe(const EvtDispatchInfo* info, const void* data) {
  std::string s = std::to_string(info->type) + ":";
  auto* p = static_cast<const uint8_t*>(data);
  // Real elapsed times differ between the runs only in the live run's clock,
  // which the recording carries, so every byte is compared.
  for (uint32_t i = 0; i < info->size; ++i) s += std::to_string(p[i]) + ",";
  return s;
}
void OnEvent(const EvtDispatchInfo* info, const void* data) { g_seen.push_back(Describe(info, data)); }
// Live run and playback both start here, so they register the same handlers and their logs can be
// compared. The context is fetched inside the handler, and g_ctx stays null until the start event
// has been dispatched.
void OnStart(const EvtDispatchInfo* info, const void* data) {
  g_ctx = EvtGetContext();
  g_seen.push_back("start " + std::to_string(info->size));
  (void)data;
  for (uint32_t type : {EVT_TICK, EVT_KEY_DOWN, EVT_KEY_UP, EVT_POSTED, EVT_FOCUS_GAINED,
                        EVT_MOUSE_MOVE}) {
    EvtRegister(type, OnEvent, 0);
  }
  // Frame check values that the replay must reproduce.
  EvtRegister(EVT_DRAW, [](const EvtDispatchInfo* info, const void* data) {
    OnEvent(info, data);
    // `extra` can be null, so it is checked before the value is stored.
    if (info->extra) static_cast<EvtFrameRecord*>(info->extra)->checkA = 77;
  }, 0);
}

// Scripted input: a key press and release, a mouse move and the focus.
void Pump(EvtQueue* posted) {
  ++g_pumpStep;
  uint32_t key[3] = {static_cast<uint32_t>(g_pumpStep), 0, 0};
  uint32_t mouse[6] = {1, 2, 3, 4, 0, static_cast<uint32_t>(g_pumpStep)};
  switch (g_pumpStep % 4) {
    case 1: EvtQueuePost(posted, EVT_KEY_DOWN, sizeof key, key); break;
    case 2: EvtQueuePost(posted, EVT_KEY_UP, sizeof key, key); break;
    case 3: EvtQueuePost(posted, EVT_MOUSE_MOVE, sizeof mouse, mouse); break;
    default: EvtQueuePost(posted, EVT_FOCUS_GAINED, 0, nullptr); break;
  }
}

class EvtRecContextTest : public EvtRecTest {
 protected:
  void SetUp() override {
    EvtRecTest::SetUp();
    // A fixed start gives each test the same clock. It is 9,000,000 ms, which still fits the
    // 32-bit tick.
    g_us = 9000000000ull;
    g_seen.clear();
    g_ctx = nullptr;
    g_pumpStep = 0;
    ExeTimeTestSetTickSource(FakeTickMs);
    EvtPlatform platform = {FakeService, FakeService, FakeQuit, FakeNowUs, FakeSleepMs, nullptr};
    EvtTestSetPlatform(&platform);
    EvtTestResetScheduler();
    EvtSetFrameRate(0);
  }
  void TearDown() override {
    // Goes first, so that the steps below bring no new input to contexts that are shutting down.
    EvtSetInputPump(nullptr);
    // A test that stopped early may leave a context running. It is wound down while the fake
    // platform is still installed, because its last steps use that clock.
    if (EvtTestContextCount()) {
      EvtQuit();
      RunUntilGone(20);
    }
    EvtTestResetScheduler();
    EvtTestSetPlatform(nullptr);
    ExeTimeTestSetTickSource(nullptr);
    ExeSetContext(nullptr);
    EvtRecTest::TearDown();
  }
  // What EvtContextClose does inside the context.
  static void CloseContext() { EvtQueuePost(&g_ctx->posted, EVT_SHUTDOWN, 0, nullptr); }
  // Moves the clock by 17 ms, then lets the contexts run at that time.
  static void Step() {
    g_us += 17000;
    EvtRunContexts(TimeGetRealMs(), 1);
  }
  // The step count is bounded so that a context that never ends fails a check instead of hanging
  // the run. The caller has to look at the context count afterwards.
  static void RunUntilGone(int steps) {
    for (int i = 0; i < steps && EvtTestContextCount(); ++i) Step();
  }
  // A live run with input and posts, recorded to `file`.
  void RecordRun(const std::string& file, int steps) {
    std::u16string name = U16(file);
    EvtSetInputPump(Pump);
    EvtRun(OnStart, 5, "conf", name.c_str());
    // Dispatches the start event, which sets g_ctx for the posts below.
    Step();
    for (int i = 0; i < steps; ++i) {
      std::string text = "post" + std::to_string(i);
      // Code and text both carry the index, so each post can be told from the others in the log.
      EvtPost(g_ctx, 0, 100 + i, text.data(), static_cast<uint32_t>(text.size()));
      Step();
    }
    EvtSetInputPump(nullptr);
    CloseContext();
    RunUntilGone(5);
    // A failed ASSERT leaves this helper but not the test that called it. The file is complete
    // once the context is gone, so callers read it after this.
    ASSERT_EQ(EvtTestContextCount(), 0u);
  }
  // The fake clock is not set back and runs on from the live run. Times in the replay can
  // therefore match the live ones when they come from the recording and not from the clock.
  void Replay(const std::string& file) {
    EvtTestResetScheduler();
    std::u16string name = U16(file);
    EvtPlaybackStart(OnStart, EvtPlaybackFileCreate(name.c_str()));
    RunUntilGone(200);
    EXPECT_EQ(EvtTestContextCount(), 0u);
  }
};

}  // namespace

TEST_F(EvtRecContextTest, ReplayDispatchesTheRecordedSequence) {
  std::string file = Path("run.rec");
  RecordRun(file, 12);
  std::vector<std::string> live = g_seen;
  // Guards the comparison below, which two nearly empty logs would pass as well.
  ASSERT_GT(live.size(), 40u);
  Bytes bytes = ReadFile(file);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), Header());

  g_seen.clear();
  Replay(file);
  EXPECT_EQ(g_seen, live);
  // The playback itself records nothing and writes no file.
  EXPECT_EQ(ReadFile(file), bytes);
}

TEST_F(EvtRecContextTest, CutFilePlaysItsCompleteRecords) {
  std::string file = Path("cut.rec");
  RecordRun(file, 6);
  std::vector<std::string> live = g_seen;
  Bytes bytes = ReadFile(file);
  std::vector<RecordAt> records = Records(bytes);
  ASSERT_GE(records.size(), 10u);
  ASSERT_EQ(records.back().end, bytes.size());  // the whole recording parses
  // Cut inside the tenth record: after its type byte, before its end.
  ASSERT_GT(records[9].end - records[9].offset, 1u);
  size_t cutAt = records[9].offset + 1;
  WriteFile(file, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cutAt)));
  g_seen.clear();
  Replay(file);
  // Every complete record the handlers listen to was played, in order.
  std::vector<std::string> expected;
  size_t handled = 0;
  // Each record of these types adds one entry to g_seen, so the number of them among the first
  // nine records is the length of the live log's prefix that the playback must repeat. Records of
  // other types are played but leave no entry.
  for (size_t i = 0; i < 9; ++i) {
    uint32_t t = records[i].type;
    if (t == EVT_START || t == EVT_TICK || t == EVT_DRAW || t == EVT_POSTED || t == EVT_KEY_DOWN ||
        t == EVT_KEY_UP || t == EVT_FOCUS_GAINED || t == EVT_MOUSE_MOVE) {
      ++handled;
    }
  }
  // Keeps the iterator below inside the live log.
  ASSERT_LE(handled, live.size());
  expected.assign(live.begin(), live.begin() + static_cast<long>(handled));
  EXPECT_EQ(g_seen, expected);
}

TEST_F(EvtRecContextTest, InvalidTypeStopsThePlaybackThere) {
  std::string file = Path("bad.rec");
  RecordRun(file, 4);
  std::vector<std::string> live = g_seen;
  Bytes bytes = ReadFile(file);
  // Replace the type byte of the record after the start event by 42.
  std::vector<RecordAt> records = Records(bytes);
  ASSERT_GE(records.size(), 2u);
  ASSERT_EQ(records[0].type, uint32_t(EVT_START));
  // Type 42 is the first past the last known type, 41. The rest of the file stays as recorded, so
  // valid records follow the bad one and must not be played.
  bytes[records[1].offset] = 42;
  WriteFile(file, bytes);
  g_seen.clear();
  g_log.clear();
  Replay(file);
  // The start event in front of the bad record is still dispatched, and nothing after it.
  EXPECT_EQ(g_seen, std::vector<std::string>{live[0]});
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "Event log file invalid"), g_log.end());
}

TEST_F(EvtRecContextTest, RefusedPlaybackFilesEndThePlaybackWithTheirMessage) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"foreign build", [] { Bytes b = Header(12345); b.push_back(6); return b; }(),
       "Incorrect build id for playback file '%s': found 12345, expected " +
           std::to_string(AppGetBuildId())},
      {"short", Bytes{'r', 't', 'v'}, "Invalid playback file '%s'"},
      {"not a recording", Bytes{'x', 't', 'v', 'e', 1, 2, 3, 4}, "Invalid playback file '%s'"},
      {"missing", Bytes{}, "Failed to open playback file '%s'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = Path(c.name);
    // Empty bytes stand for a file that does not exist, so none is written and the open itself
    // must fail.
    if (!c.bytes.empty()) WriteFile(file, c.bytes);
    g_seen.clear();
    g_log.clear();
    Replay(file);
    // Not even the start handler may run when the header is refused.
    EXPECT_TRUE(g_seen.empty());
    std::string message = c.message;
    message.replace(message.find("%s"), 2, file);
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), message), g_log.end()) << message;
  }
}

TEST_F(EvtRecContextTest, RecordingPastTheLimitIsAbandoned) {
  std::string file = Path("big.rec");
  std::u16string name = U16(file);
  EvtRun(OnStart, 0, nullptr, name.c_str());
  Step();
  ASSERT_TRUE(g_ctx);
  // 81 posts of 65,000 bytes pass 5,242,880 bytes of records.
  std::string big(65000, 'x');
  // Each post records 3 + 12 + 65,000 = 65,015 bytes. 80 of them make 5,201,200 and 81 make
  // 5,266,215, so the last one is sure to pass the limit whatever else was recorded.
  for (int i = 0; i < 81; ++i) {
    EvtPost(g_ctx, 0, 1, big.data(), static_cast<uint32_t>(big.size()));
    Step();
  }
  EXPECT_EQ(g_ctx->recordFile[0], 0);  // the context forgot the name
  CloseContext();
  RunUntilGone(5);
  // A recording given up at the limit leaves no file at all, not one cut at the limit.
  EXPECT_FALSE(std::filesystem::exists(file));
}

namespace {

// The key records of a recording file: the data of each, in order.
std::vector<std::vector<uint8_t>> EvtRecKeyRecords(const Bytes& bytes) {
  std::vector<std::vector<uint8_t>> keys;
  const uint8_t* cursor = bytes.data() + EVT_REC_HEADER_BYTES;
  const uint8_t* end = bytes.data() + bytes.size();
  uint32_t type = 0, size = 0;
  bool mark = false;
  while (const uint8_t* data = EvtRecordParse(&cursor, end, &type, &size, &mark))
    if (type == EVT_KEY_DOWN || type == EVT_KEY_UP) keys.emplace_back(data, data + size);
  return keys;
}

}  // namespace

TEST_F(EvtRecContextTest, HiddenInputIsRecordedAsZeros) {
  // The second pass without the mask is the control: Pump puts a step number of at least 1 into
  // each key, so zeros in the first pass come from the mask and not from the input.
  for (bool hidden : {true, false}) {
    EvtTestResetScheduler();
    g_ctx = nullptr;
    g_pumpStep = 0;
    if (hidden) EvtRecHideInput(true);
    const std::string file = Path(hidden ? "hidden.rec" : "shown.rec");
    RecordRun(file, 8);
    // The setting outlasts the context, so it is taken back after the run. Otherwise the second
    // pass would record zeros too.
    if (hidden) EvtRecHideInput(false);
    EXPECT_EQ(EvtRecInputHidden(), 0u);
    const std::vector<std::vector<uint8_t>> keys = EvtRecKeyRecords(ReadFile(file));
    // The loop below passes without checking anything when there are no keys, so some must have
    // been recorded.
    ASSERT_GE(keys.size(), 2u) << hidden;
    for (const std::vector<uint8_t>& key : keys) {
      bool zero = true;
      for (uint8_t b : key) zero = zero && b == 0;
      EXPECT_EQ(zero, hidden) << "a key record " << (hidden ? "with" : "without") << " the mask";
    }
  }
}
